/*
 * Reads and writes icon and cursor files: a 6-byte header, a directory of 16-byte entries, and for
 * each entry either a whole PNG file or a bitmap-format image whose colour rows are followed by a
 * 1-bit AND mask. ReadImpl serves both types: it fills the parameters from the header and the
 * directory, then decodes the chosen entry into a bitmap and a separate mask. ReadIntoAlpha moves
 * that mask into the alpha channel for the registry entry points. On the writing side, WriteIcon
 * reserves the directory, has a callback write each image with WriteImage, then fills the
 * directory in. Only icons (type 1) are written.
 */
#include "imaging/codecs/icofilt.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "imaging/codecs/bmpfilt.h"
#include "imaging/codecs/iecodecio.h"
#include "imaging/codecs/iereadcontext.h"
#include "imaging/codecs/pngfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/pixel/iequantizer.h"
#include "imaging/pixel/vivezuzproc_resample.h"
#include "platform/base/Numbers.h"
#include "platform/base/SafeFileStream.h"
#include "platform/base/Streams.h"

using namespace iecodec;

namespace {

constexpr int kHeader = 6;
constexpr int kEntry = 16;
constexpr int kInfo = 40;
// The largest information header of the bitmap format (version 5).
constexpr uint32_t kLargestInfo = 124;
constexpr uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct TEntry {
    uint8_t Width, Height, Colors, Reserved;
    uint16_t Field1, Field2;  // icons: planes and bit count; cursors: hot spot x and y
    uint32_t Size, Offset;
};

TEntry ParseEntry(const uint8_t* e)
{
    // Every field is little-endian at a fixed offset in the 16-byte entry.
    return TEntry{e[0], e[1], e[2], e[3], GetLE16(e + 4), GetLE16(e + 6), GetLE32(e + 8), GetLE32(e + 12)};
}

// The bits of a colour count: its highest set bit's index, plus one when more
// bits are set (255 colours need 8 bits).
int BitsOfColors(uint32_t n)
{
    if (n == 0)
        return 0;
    // E.g. 16 gives 4, 255 gives 8, 3 gives 2.
    return std::bit_width(n) - 1 + (std::popcount(n) > 1 ? 1 : 0);
}

int32_t DpiOf(int32_t pixelsPerMetre, int32_t fallback)
{
    // Converts pixels per metre to dots per inch: 3780 gives 96. A value below 1 takes the
    // fallback.
    return pixelsPerMetre < 1 ? fallback : int32_t(Round(pixelsPerMetre / 100.0 * 2.54));
}

bool TryStream(TStream& s, uint16_t type)
{
    const int64_t pos = s.Position();
    bool ok = false;
    uint8_t h[kHeader];
    // Beyond the header checks, each entry must have reserved byte 0, a non-zero size and an
    // offset past its own directory entry. A stream of 22 bytes or fewer fails, since the header
    // and one entry already take 22. The position is restored in every case.
    if (s.Size() > 22 && s.Read(h, kHeader) == kHeader && GetLE16(h) == 0 && GetLE16(h + 2) == type &&
        GetLE16(h + 4) > 0) {
        const int count = GetLE16(h + 4);
        std::vector<uint8_t> dir(size_t(count) * kEntry);
        ok = s.Read(dir.data(), int64_t(dir.size())) == int64_t(dir.size());
        for (int i = 0; ok && i < count; ++i) {
            const TEntry e = ParseEntry(&dir[size_t(i) * kEntry]);
            const int64_t after = pos + kHeader + int64_t(i + 1) * kEntry;
            ok = e.Reserved == 0 && e.Size > 0 && pos + int64_t(e.Offset) >= after;
        }
    }
    s.SetPosition(pos);
    return ok;
}

// A PNG file stored as the image: decoded by the PNG codec within the
// entry's bytes, its alpha channel handed over as the mask.
void ReadPNGEntry(TIEReadContext& in, int64_t image, uint32_t size, TIEBitmap* bitmap, TIOParamsVals& params,
                  bool preview, TProgressRec& progress, std::unique_ptr<TIEMask>& maskOut, bool ignoreAlpha,
                  bool keepFull)
{
    in.Seek(image, soBeginning);
    // The sub-context ends at the entry's end or at the stream's end, whichever comes first.
    TIEReadContext entry(in, &progress, 0, std::min(in.End(), image + int64_t(size)));
    ReadPNGStream(entry, bitmap, params, progress, preview);
    if (preview || !bitmap || Aborted(progress) || !bitmap->GetHasAlphaChannel())
        return;
    if (!ignoreAlpha) {
        auto mask = std::make_unique<TIEMask>();
        bitmap->GetAlphaChannel()->CopyToTIEMask(mask.get());
        mask->SyncFull();
        // An all-opaque mask is dropped unless keepFull, which is true for cursors, asks for it.
        // The alpha channel is removed in any case, because the mask carries it.
        if (!mask->Full || keepFull) {
            mask->SyncRect();
            maskOut = std::move(mask);
        }
    }
    bitmap->RemoveAlphaChannel();
}

void ReadImpl(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, bool preview, TProgressRec& progress,
              std::unique_ptr<TIEMask>& maskOut, bool ignoreAlpha, bool cursor)
{
    // The mask is cleared first, so a failed or skipped read never leaves an earlier mask behind.
    maskOut.reset();
    TIEReadContext in(stream, &progress);
    const int64_t start = in.Pos();
    uint8_t h[kHeader];
    in.Read(h, kHeader);
    const int type = GetLE16(h + 2);
    if (in.Short()) {
        in.Fail("icon header truncated");
        return;
    }
    if (GetLE16(h) != 0 || (type != 1 && type != 2)) {
        in.Fail("not an icon or cursor header");
        return;
    }
    const int32_t count = GetLE16(h + 4);
    const int32_t index = cursor ? params.CUR_IMAGEINDEX : params.ICO_IMAGEINDEX;
    // An index outside the directory returns without a failure and without touching the bitmap.
    if (index < 0 || index >= count)
        return;
    // Cursors read the entries up to the chosen one. Icons read at least the first 16, or all if
    // there are fewer, to fill the size and bit-count tables.
    const int32_t listed = cursor ? index + 1 : std::max(index + 1, std::min(count, 16));
    std::vector<uint8_t> dir(size_t(listed) * kEntry);
    in.Read(dir.data(), int64_t(dir.size()));
    if (in.Short()) {
        in.Fail("icon directory truncated");
        return;
    }
    if (!cursor) {
        std::fill(std::begin(params.ICO_SIZETABLE), std::end(params.ICO_SIZETABLE), TIOICOSize{});
        std::fill(std::begin(params.ICO_BITCOUNTTABLE), std::end(params.ICO_BITCOUNTTABLE), 0);
        for (int32_t i = 0; i < std::min(count, 16); ++i) {
            const TEntry e = ParseEntry(&dir[size_t(i) * kEntry]);
            params.ICO_SIZETABLE[i] = TIOICOSize{e.Width, e.Height};
            // The bit count comes from the entry, else from its colour count, else it is 24.
            params.ICO_BITCOUNTTABLE[i] = e.Field2 ? e.Field2 : e.Colors ? BitsOfColors(e.Colors) : 24;
        }
    }
    const TEntry e = ParseEntry(&dir[size_t(index) * kEntry]);
    if (cursor) {
        params.CUR_XHOTSPOT = e.Field1;
        params.CUR_YHOTSPOT = e.Field2;
    }
    const int64_t image = start + int64_t(e.Offset);
    // At least the 8 bytes of a PNG signature must lie inside the stream.
    if (image + 8 > in.End()) {
        in.Fail("icon image outside the file");
        return;
    }
    // A file cut inside the image, also where a reader would not notice (a
    // PNG keeps the rows it got; 24- and 32-bit images skip their AND rows).
    if (image + int64_t(e.Size) > in.End()) {
        in.Fail("icon image truncated");
        return;
    }
    in.Seek(image, soBeginning);
    uint8_t sig[8];
    in.Read(sig, 8);
    // Large images of newer icons are whole PNG files.
    if (std::memcmp(sig, kPNGSignature, 8) == 0) {
        ReadPNGEntry(in, image, e.Size, bitmap, params, preview, progress, maskOut, ignoreAlpha, cursor);
        return;
    }
    in.Seek(image, soBeginning);
    uint8_t bi[kInfo];
    in.Read(bi, kInfo);
    const uint32_t infoSize = GetLE32(bi);
    // Header sizes from 40 to 124 are accepted. Only the first 40 bytes are read, and the colour
    // table begins right after infoSize.
    if (in.Short() || infoSize < kInfo || infoSize > kLargestInfo) {
        in.Fail("bad icon image header");
        return;
    }
    const int32_t headerWidth = int32_t(GetLE32(bi + 4)), headerHeight = int32_t(GetLE32(bi + 8));
    const int headerBits = GetLE16(bi + 14);
    params.SetDpiX(DpiOf(int32_t(GetLE32(bi + 24)), gDefaultDPIX));
    params.SetDpiY(DpiOf(int32_t(GetLE32(bi + 28)), gDefaultDPIY));

    // Cursors take the depth from the image header alone, because their entry fields hold the hot
    // spot. Icons fall back on the entry's bit count, and both fall back on the colour count.
    int bits = cursor ? headerBits : headerBits ? headerBits : e.Field2;
    if (bits == 0) {
        if (e.Colors == 0) {
            in.Fail("icon image without bit count");
            return;
        }
        bits = BitsOfColors(e.Colors);
    }
    if (bits > 32) {
        in.Fail("bad icon bit count");
        return;
    }
    if (bits > 8) {
        params.BITSPERSAMPLE = 8;
        params.SAMPLESPERPIXEL = bits == 32 ? 4 : 3;
    } else {
        params.BITSPERSAMPLE = bits;
        params.SAMPLESPERPIXEL = 1;
    }

    int64_t width = e.Width ? e.Width : headerWidth;
    // The header height counts both the colour rows and the AND rows, so it is halved.
    int64_t height = e.Height ? e.Height : headerHeight / 2;
    // An entry whose width disagrees with a plausible header: the header knows.
    if (!cursor && e.Width != 0 && e.Width != headerWidth && headerWidth != 0 && headerWidth < 2048 &&
        headerHeight < 2048) {
        width = headerWidth;
        height = headerHeight / 2;
    }
    if (width < 1 || height < 1) {
        in.Fail("bad icon image size");
        return;
    }

    // Cursors' tables are as long as the entry says; those shorter than the
    // indices reach read as black.
    TRGB table[256] = {};
    int32_t entries = 0;
    // Each table entry is 4 bytes. A cursor entry's colour count of 255 is read as 256.
    if (bits <= 8) {
        entries = 1 << bits;
        if (cursor && e.Colors != 0)
            entries = e.Colors == 255 ? 256 : e.Colors;
        uint8_t raw[256 * 4];
        in.Seek(image + infoSize, soBeginning);
        in.Read(raw, int64_t(entries) * 4);
        for (int32_t i = 0; i < entries; ++i)
            table[i] = TRGB{raw[4 * i], raw[4 * i + 1], raw[4 * i + 2]};
    }
    params.FreeColorMap();
    if (entries > 0)
        params.SetColorMap(table, entries);
    params.WIDTH = int32_t(width);
    params.HEIGHT = int32_t(height);
    // A preview stops here, with the size, depth, resolution and palette in the parameters.
    if (preview || !bitmap)
        return;

    const int32_t w = int32_t(width), ht = int32_t(height);
    // Cursors decode as icons do. Every depth below 32 has an AND mask; one
    // bit stays ie1g only for a black-and-white table, other pairs of
    // colours come out in their colours.
    const bool decoded = bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
    // One-bit data stays packed only for a table that is exactly black, then white.
    const bool mono = bits == 1 && table[0] == TRGB{0, 0, 0} && table[1] == TRGB{255, 255, 255};
    // Rows are padded to 4 bytes: 16 pixels at 4 bits take 8 bytes, and their AND row takes 4.
    const uint64_t xorRow = (uint64_t(w) * uint64_t(bits) + 31) / 32 * 4;
    const uint64_t andRow = (uint64_t(w) + 31) / 32 * 4;
    // A 24-bit image whose data ends after its colour rows keeps them,
    // without a mask.
    const int64_t rowsAt = image + int64_t(infoSize) + int64_t(entries) * 4;
    // andRows is true when the bytes after the colour table hold ht rows of both planes.
    const bool andRows = uint64_t(std::max<int64_t>(in.End() - rowsAt, 0)) / (xorRow + andRow) >= uint64_t(ht);
    // 32-bit images are never masked by AND rows; the fourth byte of each pixel gives their mask
    // instead.
    const bool masked = decoded && (bits <= 8 || (bits == 24 && andRows));
    // When this check fails the read stops before the bitmap is allocated.
    if (!in.CheckSize(xorRow + (masked ? andRow : 0), uint64_t(ht), 1, 1))
        return;
    bitmap->Allocate(w, ht, mono ? ie1g : ie24RGB);
    std::unique_ptr<TIEMask> mask;
    // The mask starts opaque (255) everywhere; AND bits and alpha bytes lower it.
    if (!ignoreAlpha) {
        mask = std::make_unique<TIEMask>();
        mask->AllocateBits(w, ht, 8);
        mask->Fill(255);
        mask->Full = false;
    }
    const TRGB back = cursor ? params.CUR_BACKGROUND : params.ICO_BACKGROUND;
    // In the black-and-white case a masked pixel keeps its bit against a background that is not
    // white, and has it flipped against a white one.
    const bool whiteBack = back.r == 255 && back.g == 255 && back.b == 255;
    in.Seek(rowsAt, soBeginning);
    // Other depths leave the allocated bitmap without pixel data.
    if (decoded) {
        TIEAccessScope scope(bitmap, iedWrite);
        std::vector<uint8_t> xorPlane(masked ? size_t(xorRow) * size_t(ht) : size_t(xorRow));
        std::vector<uint8_t> andPlane(masked ? size_t(andRow) * size_t(ht) : 0);
        // Masked images read both planes whole. Unmasked ones read one colour row at a time into a
        // one-row buffer.
        if (masked) {
            in.Read(xorPlane.data(), int64_t(xorPlane.size()));
            in.Read(andPlane.data(), int64_t(andPlane.size()));
        }
        for (int32_t r = 0; r < ht && !Aborted(progress); ++r) {
            // Rows are stored bottom-up, so the first row read is the bitmap's last row.
            const int32_t y = ht - 1 - r;
            uint8_t* m = mask ? mask->GetScanLine(y) : nullptr;
            const uint8_t* s = xorPlane.data();
            if (masked) {
                s += size_t(r) * size_t(xorRow);
            } else {
                in.Read(xorPlane.data(), int64_t(xorRow));
            }
            const uint8_t* a = masked ? andPlane.data() + size_t(r) * size_t(andRow) : nullptr;
            auto andBit = [a](int32_t x) { return (a[x >> 3] & (0x80 >> (x & 7))) != 0; };
            if (mono) {
                auto* d = static_cast<uint8_t*>(bitmap->GetScanLine(y));
                std::memcpy(d, s, size_t(w + 7) / 8);
                for (int32_t x = 0; x < w; ++x)
                    if (andBit(x)) {
                        if (m)
                            m[x] = 0;
                        if (whiteBack)
                            d[x >> 3] ^= uint8_t(0x80 >> (x & 7));
                    }
            } else {
                auto* d = static_cast<TRGB*>(bitmap->GetScanLine(y));
                if (bits == 24) {
                    std::memcpy(d, s, size_t(w) * 3);
                    // a is null when a 24-bit image had no AND rows, and then no pixel is masked.
                    for (int32_t x = 0; x < w && a; ++x)
                        if (andBit(x)) {
                            if (m)
                                m[x] = 0;
                            d[x] = back;
                        }
                } else if (bits == 32) {
                    for (int32_t x = 0; x < w; ++x, s += 4) {
                        d[x] = TRGB{s[0], s[1], s[2]};
                        if (m)
                            m[x] = s[3];
                    }
                } else {
                    for (int32_t x = 0; x < w; ++x) {
                        // 4-bit pixels take the high nibble first and 1-bit pixels the highest bit
                        // first. An index past the read entries gets a zero entry of table.
                        const int i = bits == 8   ? s[x]
                                      : bits == 4 ? ((x & 1) ? s[x >> 1] & 15 : s[x >> 1] >> 4)
                                                  : (s[x >> 3] >> (7 - (x & 7))) & 1;
                        if (andBit(x)) {
                            if (m)
                                m[x] = 0;
                            d[x] = back;
                        } else {
                            d[x] = table[i];
                        }
                    }
                }
            }
            Report(progress, int(Trunc((r + 1) * 100.0 / ht)));
        }
        bitmap->FreeAllMaps();
    }
    if (in.Short()) {
        in.Fail("icon image data truncated");
        return;
    }
    // Icons drop an all-opaque mask, while cursors always hand theirs over.
    if (mask) {
        mask->SyncFull();
        if (mask->Full && !cursor)
            return;
        mask->SyncRect();
        maskOut = std::move(mask);
    }
}

// --- writing ------------------------------------------------------------------------

int DepthOfPair(int32_t samples, int32_t bits)
{
    // Maps the sample pairs the writer knows to a depth; any other pair gives 8 bits.
    if (samples == 3 && bits == 8)
        return 24;
    if (samples == 4 && bits == 8)
        return 32;
    if (samples == 1 && bits == 1)
        return 1;
    if (samples == 1 && bits == 4)
        return 4;
    return 8;
}

uint32_t RowLen(int32_t width, int bits)
{
    // Bytes per row padded to 4: 10 pixels at 24 bits take 32 bytes.
    return uint32_t((uint64_t(width) * uint64_t(bits) + 31) / 32 * 4);
}

// One written image as its directory entry needs it; Offset counts from the start of the icon.
struct TWritten {
    int32_t Width, Height;
    int Depth;
    uint32_t Offset, Size;
};

// One image (header, colour table, colour rows, AND rows, all bottom-up) of
// Source at Depth; answers the bytes written. With Spare, the palettes keep
// index 0 (black) for the pixels whose alpha is not 255.
uint32_t WriteImage(TOutBuffer& out, TIEBitmap* source, int depth, int32_t dpiX, int32_t dpiY, bool spare)
{
    const int32_t w = source->GetWidth(), h = source->GetHeight();
    TIEBitmap* alpha = source->GetHasAlphaChannel() ? source->GetAlphaChannel() : nullptr;
    // 1 bit is written from ie1g pixels, every other depth from ie24RGB.
    const TIEPixelFormat needed = depth == 1 ? ie1g : ie24RGB;
    std::unique_ptr<TIEBitmap> converted;
    TIEBitmap* pixels = source;
    // Other formats are turned into an opaque copy, but the alpha is still read from the source's
    // own alpha channel.
    if (source->GetPixelFormat() != needed) {
        converted = OpaqueCopyAs(source, needed);
        pixels = converted.get();
    }
    const uint32_t xorRow = RowLen(w, depth), andRow = RowLen(w, 1);
    uint32_t imageSize = 0;
    // The image size field is filled only for paletted depths and stays 0 otherwise.
    if (depth <= 8)
        imageSize = uint32_t(int64_t(w) * h / 8) + xorRow * uint32_t(h);
    uint8_t bi[kInfo] = {};
    PutLE32(bi, kInfo);
    PutLE32(bi + 4, uint32_t(w));
    // The height is doubled to cover the colour rows and the AND rows; planes is 1.
    PutLE32(bi + 8, uint32_t(h) * 2);
    PutLE16(bi + 12, 1);
    PutLE16(bi + 14, uint32_t(depth));
    PutLE32(bi + 20, imageSize);
    // Dots per inch go back to pixels per metre: 96 gives 3780.
    PutLE32(bi + 24, uint32_t(Round(dpiX / 2.54 * 100)));
    PutLE32(bi + 28, uint32_t(Round(dpiY / 2.54 * 100)));
    out.Add(bi, kInfo);
    uint32_t written = kInfo;

    std::unique_ptr<TIEQuantizer> quantizer;
    // With spare the quantizer fills entries from 1 on, and index 0 stays black for pixels that
    // are not opaque.
    const int first = spare ? 1 : 0;
    if (depth == 1) {
        // Black, then white, at 4 bytes per entry.
        const uint8_t table[8] = {0, 0, 0, 0, 255, 255, 255, 0};
        out.Add(table, sizeof table);
        written += sizeof table;
    } else if (depth <= 8) {
        const int colours = 1 << depth;
        TRGB palette[256] = {};
        quantizer = std::make_unique<TIEQuantizer>(pixels, palette + first, colours - first, -1, 0);
        uint8_t table[256 * 4] = {};
        // Each entry is written blue, green, red, then a zero byte.
        for (int i = 0; i < colours; ++i) {
            table[4 * i] = palette[i].b;
            table[4 * i + 1] = palette[i].g;
            table[4 * i + 2] = palette[i].r;
        }
        out.Add(table, size_t(colours) * 4);
        written += uint32_t(colours) * 4;
    }

    TIEAccessScope pixelsRead(pixels, iedRead);
    std::unique_ptr<TIEAccessScope> alphaRead;
    if (alpha)
        alphaRead = std::make_unique<TIEAccessScope>(alpha, iedRead);
    std::vector<uint8_t> row(xorRow);
    for (int32_t y = h - 1; y >= 0; --y) {
        std::fill(row.begin(), row.end(), 0);
        const uint8_t* a = alpha ? static_cast<const uint8_t*>(alpha->GetScanLine(y)) : nullptr;
        if (depth == 1) {
            std::memcpy(row.data(), pixels->GetScanLine(y), std::min<size_t>(xorRow, size_t(pixels->GetRowLen())));
        } else {
            const auto* s = static_cast<const TRGB*>(pixels->GetScanLine(y));
            if (depth == 24) {
                std::memcpy(row.data(), s, size_t(w) * 3);
            } else if (depth == 32) {
                for (int32_t x = 0; x < w; ++x) {
                    uint8_t* d = row.data() + 4 * size_t(x);
                    d[0] = s[x].b;
                    d[1] = s[x].g;
                    d[2] = s[x].r;
                    d[3] = a ? a[x] : 255;
                }
            } else {
                for (int32_t x = 0; x < w; ++x) {
                    int i = 0;
                    // A failed lookup (a negative index) falls back on the first quantized entry.
                    if (!(spare && a && a[x] != 255))
                        i = std::max(0, quantizer->GetRGBIndex(s[x])) + first;
                    if (depth == 8)
                        row[size_t(x)] = uint8_t(i);
                    else
                        row[size_t(x) >> 1] |= uint8_t((x & 1) ? i : i << 4);
                }
            }
        }
        out.Add(row.data(), row.size());
    }
    written += xorRow * uint32_t(h);

    std::vector<uint8_t> mask(andRow);
    for (int32_t y = h - 1; y >= 0; --y) {
        std::fill(mask.begin(), mask.end(), 0);
        // AND bits mark pixels whose alpha is not 255. 24-bit images get all-clear AND rows.
        if (alpha && depth != 24) {
            const auto* a = static_cast<const uint8_t*>(alpha->GetScanLine(y));
            for (int32_t x = 0; x < w; ++x)
                if (a[x] != 255)
                    mask[size_t(x) >> 3] |= uint8_t(0x80 >> (x & 7));
        }
        out.Add(mask.data(), mask.size());
    }
    written += andRow * uint32_t(h);
    return written;
}

// Builds the entries from the written images and writes them over the zero placeholder after the
// header.
void WriteDirectory(TStream& stream, TProgressRec& progress, int64_t start, const std::vector<TWritten>& images)
{
    std::vector<uint8_t> dir(images.size() * kEntry);
    for (size_t i = 0; i < images.size(); ++i) {
        const TWritten& im = images[i];
        uint8_t* e = &dir[i * kEntry];
        // A side of 256 or more is given by the image header.
        e[0] = im.Width >= 256 ? 0 : uint8_t(im.Width);
        e[1] = im.Height >= 256 ? 0 : uint8_t(im.Height);
        const bool paletted = im.Depth <= 8;
        // Paletted entries give their colour count, with 256 written as 255, and zero planes and
        // bit count; other depths give planes 1 and the depth.
        e[2] = paletted ? uint8_t(std::min(1 << im.Depth, 255)) : 0;
        PutLE16(e + 4, paletted ? 0 : 1);
        PutLE16(e + 6, paletted ? 0 : uint32_t(im.Depth));
        PutLE32(e + 8, im.Size);
        PutLE32(e + 12, im.Offset);
    }
    const int64_t end = stream.Position();
    // The position is returned to the end of the file after the directory is written.
    stream.SetPosition(start + kHeader);
    Put(stream, progress, dir.data(), int64_t(dir.size()));
    stream.SetPosition(end);
}

// Writes the images Next makes, one per call with its index, as an icon
// file; Next answers false to stop.
template <class TNext>
void WriteIcon(TStream& stream, TProgressRec& progress, size_t count, TNext&& next)
{
    // The header's count is 16 bits, so no image or more than 65535 aborts before anything is
    // written.
    if (count == 0 || count > 65535) {
        SetAbort(progress);
        return;
    }
    const int64_t start = stream.Position();
    std::vector<TWritten> images;
    {
        // The buffer's scope closes before WriteDirectory writes over the placeholder.
        TOutBuffer out(stream, progress);
        uint8_t h[kHeader] = {};
        PutLE16(h + 2, 1);
        PutLE16(h + 4, uint32_t(count));
        out.Add(h, kHeader);
        const std::vector<uint8_t> dir(count * kEntry);  // filled in at the end
        out.Add(dir.data(), dir.size());
        // Image offsets start after the header and the whole directory; with two images the first
        // starts at 38.
        uint64_t offset = kHeader + count * kEntry;
        const double factor = 100.0 / double(count);
        for (size_t i = 0; i < count; ++i) {
            Report(progress, int(Trunc(double(i) * factor)));
            // An abort, a false from next or an offset past 32 bits leaves the images written so
            // far without a filled directory.
            if (Aborted(progress))
                return;
            TWritten im{};
            im.Offset = uint32_t(offset);
            if (!next(i, out, im))
                return;
            offset += im.Size;
            if (offset > UINT32_MAX) {
                SetAbort(progress);
                return;
            }
            images.push_back(im);
        }
    }
    if (!Aborted(progress))
        WriteDirectory(stream, progress, start, images);
}

} // namespace

bool ICOTryStream(TStream& Stream)
{
    return TryStream(Stream, 1);
}

bool CURTryStream(TStream& Stream)
{
    return TryStream(Stream, 2);
}

int32_t _EnumICOImStream(TStream& Stream)
{
    const int64_t pos = Stream.Position();
    uint8_t h[kHeader];
    int32_t count = 0;
    // Both icons and cursors are counted; anything else answers 0. The position is restored either
    // way.
    if (Stream.Read(h, kHeader) == kHeader && GetLE16(h) == 0 && (GetLE16(h + 2) == 1 || GetLE16(h + 2) == 2))
        count = GetLE16(h + 4);
    Stream.SetPosition(pos);
    return count;
}

int32_t EnumICOIm(const std::string& FileName)
{
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return _EnumICOImStream(f);
}

void ICOReadStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, bool Preview,
                   TProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha)
{
    const int64_t start = Stream.Position();
    char bm[2] = {};
    // Data that begins with BM is read as a bitmap file, with the stream's size passed along.
    const bool isBMP = Stream.Read(bm, 2) == 2 && bm[0] == 'B' && bm[1] == 'M';
    Stream.SetPosition(start);
    if (isBMP) {
        BMPReadStream(Stream, Bitmap, Stream.Size(), IOParams, Progress, Preview, false, AlphaMask, IgnoreAlpha);
        return;
    }
    ReadImpl(Stream, Bitmap, IOParams, Preview, Progress, AlphaMask, IgnoreAlpha, false);
}

void CURReadStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, bool Preview,
                   TProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha)
{
    ReadImpl(Stream, Bitmap, IOParams, Preview, Progress, AlphaMask, IgnoreAlpha, true);
}

void ICOWriteStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                    std::span<const TIOICOSize> Sizes, std::span<const int32_t> BitCounts)
{
    if (!Bitmap || Bitmap->IsEmpty() ||
        std::any_of(Sizes.begin(), Sizes.end(), [](const TIOICOSize& s) { return s.cx < 1 || s.cy < 1; })) {
        SetAbort(Progress);
        return;
    }
    IOParams.FreeColorMap();
    // The resampler paints transparent pixels of its source: it works on a
    // copy when there is an alpha channel, and on 24 bits unless 1-bit.
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* source = Bitmap;
    const TIEPixelFormat format = Bitmap->GetPixelFormat();
    if (Bitmap->GetHasAlphaChannel() || (format != ie24RGB && format != ie1g)) {
        copy = std::make_unique<TIEBitmap>();
        copy->Assign(Bitmap);
        if (format != ie24RGB && format != ie1g)
            copy->ConvertToPixelFormat(ie24RGB);
        source = copy.get();
    }
    // Only a 1-bit source reaches here; it sets the parameters' pair to 1 bit, which is the depth
    // taken by entries with bit count 0.
    if (source->GetPixelFormat() != ie24RGB) {
        IOParams.BITSPERSAMPLE = 1;
        IOParams.SAMPLESPERPIXEL = 1;
    }
    // 1-bit sources are resampled without a filter.
    const TResampleFilter filter = source->GetPixelFormat() == ie1g ? rfNone : rfFastLinear;
    WriteIcon(Stream, Progress, Sizes.size(), [&](size_t i, TOutBuffer& out, TWritten& im) {
        TIEBitmap work;
        work.Allocate(Sizes[i].cx, Sizes[i].cy, source->GetPixelFormat());
        _IEResampleIEBitmap(source, &work, filter);
        const int32_t bitCount = i < BitCounts.size() ? BitCounts[i] : 0;
        // Bit counts 1, 4, 8 and 32 are used as given, 0 takes the parameters' pair and any other
        // value gives 24.
        switch (bitCount) {
        case 1:
        case 4:
        case 8:
        case 32: im.Depth = bitCount; break;
        case 0: im.Depth = DepthOfPair(IOParams.SAMPLESPERPIXEL, IOParams.BITSPERSAMPLE); break;
        default: im.Depth = 24; break;
        }
        im.Width = work.GetWidth();
        im.Height = work.GetHeight();
        // With spare, pixels of paletted images that are not opaque take the black index 0 as well
        // as their AND bit.
        im.Size = WriteImage(out, &work, im.Depth, IOParams.DPIX, IOParams.DPIY, true);
        return true;
    });
}

void ICOWriteStream2(TStream& Stream, std::span<const TIEICOImageSource> Images, TProgressRec& Progress)
{
    for (const TIEICOImageSource& s : Images)
        if (!s.Bitmap || s.Bitmap->IsEmpty()) {
            SetAbort(Progress);
            return;
        }
    WriteIcon(Stream, Progress, Images.size(), [&](size_t i, TOutBuffer& out, TWritten& im) {
        TIEBitmap* b = Images[i].Bitmap;
        TIOParamsVals* p = Images[i].Params;
        // Bitmaps that are not ie24RGB are written at 1 bit, and their parameters are set to
        // match.
        if (b->GetPixelFormat() != ie24RGB) {
            im.Depth = 1;
            if (p) {
                p->SAMPLESPERPIXEL = 1;
                p->BITSPERSAMPLE = 1;
            }
        } else {
            im.Depth = p ? DepthOfPair(p->SAMPLESPERPIXEL, p->BITSPERSAMPLE) : 24;
        }
        im.Width = b->GetWidth();
        im.Height = b->GetHeight();
        // Without spare, pixels that are not opaque keep their quantized colour and are marked
        // only in the AND rows.
        im.Size = WriteImage(out, b, im.Depth, p ? p->DPIX : gDefaultDPIX, p ? p->DPIY : gDefaultDPIY, false);
        return true;
    });
}

bool IEWriteICOImages(const std::string& FileName, std::span<const TIEICOImageSource> Images)
{
    // The file is committed only when no abort was flagged.
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    TSafeFileStream f(FileName);
    ICOWriteStream2(f, Images, progress);
    if (abort.load())
        return false;
    f.Commit();
    return true;
}

namespace {

// The registry's reading: the mask into the bitmap's alpha channel.
template <auto Reader>
void ReadIntoAlpha(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress, bool Preview)
{
    std::unique_ptr<TIEMask> mask;
    // The alpha channel is removed first, so the bitmap ends up with one only when the reader
    // hands a mask over. Previews ignore alpha.
    if (Bitmap && !Preview)
        Bitmap->RemoveAlphaChannel();
    Reader(Stream, Bitmap, IOParams, Preview, Progress, mask, Preview);
    if (mask && Bitmap && !Preview)
        Bitmap->GetAlphaChannel()->CopyFromTIEMask(mask.get());
}

} // namespace

void ICOReadImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                        bool Preview)
{
    ReadIntoAlpha<ICOReadStream>(Stream, Bitmap, IOParams, Progress, Preview);
}

void CURReadImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                        bool Preview)
{
    ReadIntoAlpha<CURReadStream>(Stream, Bitmap, IOParams, Progress, Preview);
}

void ICOWriteImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    size_t n = 0;
    // The size table ends at its first entry with zero width, after at most 16 entries, and the
    // bit counts are taken for the same entries.
    while (n < 16 && IOParams.ICO_SIZETABLE[n].cx > 0)
        ++n;
    ICOWriteStream(Stream, Bitmap, IOParams, Progress, std::span(IOParams.ICO_SIZETABLE, n),
                   std::span<const int32_t>(IOParams.ICO_BITCOUNTTABLE, n));
}
