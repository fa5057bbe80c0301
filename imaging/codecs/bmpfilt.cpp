/*
 * Reads and writes BMP images. Reading parses the file and info headers, any bit-field masks and
 * the colour table into a TReadState, then checks that the data can describe the picture. ReadBody
 * then allocates the bitmap and decodes plain rows, bit-field pixels or run-length data into it; a
 * per-pixel alpha goes to a TIEMask that BMPReadImageStream copies into the bitmap's alpha
 * channel. Writing picks a depth from the parameters, converts or quantizes the pixels and writes
 * the headers with their sizes left at zero. The rows follow bottom-up through a TOutput buffer,
 * after which the headers are written again with the real sizes. Both directions stop at the
 * shared abort flag.
 */
#include "imaging/codecs/bmpfilt.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/iecodecio.h"
#include "imaging/codecs/iereadcontext.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/core/ieutils_misc.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/pixel/iequantizer.h"
#include "imaging/pixel/vivezuzproc_convert.h"
#include "platform/base/Numbers.h"
#include "platform/base/Streams.h"

using namespace iecodec;

namespace {

// Values of the header's compression field.
constexpr uint32_t BI_RGB_ = 0, BI_RLE8_ = 1, BI_RLE4_ = 2, BI_BITFIELDS_ = 3, BI_ALPHABITFIELDS_ = 6;

inline uint64_t FileRowLen(uint64_t width, uint64_t bits)
{
    // Rows are padded to 4 bytes: 10 pixels at 24 bits are 30 bytes, written as 32; 33 pixels at 1
    // bit are 5 bytes, written as 8.
    return (width * bits + 31) / 32 * 4;
}

// Reports before row `done` and tells whether the caller asked to stop.
bool RowStep(TProgressRec& progress, int32_t done)
{
    // With 200 rows PerStep is 0.5, so before row 51 it reports Trunc(25.5) = 25.
    if (progress.OnProgress)
        progress.OnProgress(progress.Sender, static_cast<int>(Trunc(done * progress.PerStep)));
    return Aborted(progress);
}

// One channel of a bit-field pixel. The shift comes from the mask's lowest
// set bit. A field of up to 16 bits is scaled to 0..255 with rounding (a full
// field gives 255); a wider one keeps its top 8 bits.
struct TBitField {
    uint32_t Mask = 0;
    int32_t Shift = 0;
    // Only the first run counts: 0x03E0 gives Shift 5 and Bits 5, so Max is 31.
    int32_t Bits = 0;  // length of the mask's first run of set bits
    uint64_t Max = 0;
    explicit TBitField(uint32_t mask = 0) : Mask(mask)
    {
        if (!mask)
            return;
        // Ends because the mask is not zero.
        while (!((mask >> Shift) & 1))
            ++Shift;
        while (Shift + Bits < 32 && ((mask >> (Shift + Bits)) & 1))
            ++Bits;
        Max = (uint64_t(1) << Bits) - 1;
    }
    uint8_t operator()(uint32_t p) const
    {
        if (!Max)
            return 0;
        // Capping at Max matters when the mask has further set bits above its first run.
        const uint64_t v = std::min<uint64_t>((p & Mask) >> Shift, Max);
        // A 24-bit field keeps its top 8 bits, 16 fewer from the shift.
        if (Bits > 16)
            return static_cast<uint8_t>(v >> (Bits - 8));
        // In a 5-bit field v = 16 gives (8160 + 31) / 62 = 132, and v = 31 gives 255.
        return static_cast<uint8_t>((v * 255 * 2 + Max) / (2 * Max));
    }
};

struct THeader {
    int32_t Width = 0;
    int32_t Height = 0;
    // Height is stored positive; the sign the file gave is kept here.
    bool TopDown = false;
    int32_t Bits = 0;
    uint32_t Compression = 0;
    uint32_t SizeImage = 0;
    bool HasMasks = false;
    uint32_t Masks[4] = {};  // red, green, blue, alpha
};

// Black and white, or white and black: the two 1-bit tables ie1g can hold.
enum class TMonoTable { None, BlackWhite, WhiteBlack };

// Only the first two entries are checked and must match exactly; any other pair is None, and the
// 1-bit image is decoded as ie24RGB through its table.
TMonoTable MonoTable(const TRGB* map)
{
    const TRGB black{0, 0, 0}, white{255, 255, 255};
    if (map[0] == black && map[1] == white)
        return TMonoTable::BlackWhite;
    if (map[0] == white && map[1] == black)
        return TMonoTable::WhiteBlack;
    return TMonoTable::None;
}

// Stores decoded pixels into the bitmap: palette indices as ie8p indices or
// looked up into ie24RGB.
struct TIndexSink {
    TIEBitmap* Bitmap;
    const TRGB* Map;  // 256 entries
    bool Native;
    int32_t Width;
    uint8_t* Row = nullptr;
    // Row must have been set by the caller to the current scan line; Native means the bitmap is
    // ie8p.
    void Put(int32_t x, uint8_t index) const
    {
        if (Native)
            Row[x] = index;
        else
            reinterpret_cast<TRGB*>(Row)[x] = Map[index];
    }
};

// Decodes RLE8 or RLE4. A nonzero first byte is a run of the second byte (for RLE4 its two nibbles
// alternate). A zero first byte escapes: 0 ends the line, 1 ends the bitmap, 2 is a delta, and
// larger counts are literal pixels. Pixels the data skips keep their earlier value.
void DecodeRLE(TIEReadContext& in, int64_t length, const THeader& h, TIndexSink& sink, TProgressRec& progress)
{
    // All run-length data is read at once, but no more than the stream still holds.
    std::vector<uint8_t> data(static_cast<size_t>(std::min(length, in.Left())));
    in.Read(data.data(), static_cast<int64_t>(data.size()));
    const bool four = h.Compression == BI_RLE4_;
    const int64_t n = static_cast<int64_t>(data.size());
    const int32_t w = h.Width, rows = h.Height;
    int32_t k = 0;  // file row
    int64_t col = 0;
    // File row k is counted from the bottom unless the image is top-down.
    auto selectRow = [&] { sink.Row = static_cast<uint8_t*>(sink.Bitmap->GetScanLine(h.TopDown ? k : rows - 1 - k)); };
    // Pixels past the width are counted but dropped.
    auto put = [&](uint8_t index) {
        if (col < w)
            sink.Put(static_cast<int32_t>(col), index);
        ++col;
    };
    if (RowStep(progress, 0))
        return;
    selectRow();
    int64_t i = 0;
    while (i + 1 < n) {
        const uint8_t first = data[size_t(i)], second = data[size_t(i + 1)];
        i += 2;
        if (first) {
            for (int32_t j = 0; j < first && col < w; ++j)
                put(four ? ((j & 1) ? second & 15 : second >> 4) : second);
            continue;
        }
        if (second == 0) {  // end of line
            // Data past the last row is ignored.
            if (++k >= rows)
                break;
            col = 0;
            if (RowStep(progress, k))
                return;
            selectRow();
        } else if (second == 1) {  // end of bitmap
            break;
        } else if (second == 2) {  // delta
            if (i + 1 >= n)
                break;
            // The column may move past the width; later pixels of that row are then dropped, and
            // rows a delta skips are left as they were.
            col += data[size_t(i)];
            const int32_t dy = data[size_t(i + 1)];
            i += 2;
            if (dy) {
                k += dy;
                if (k >= rows)
                    break;
                if (RowStep(progress, k))
                    return;
                selectRow();
            }
        } else {  // literal pixels, padded to a whole 16-bit word
            // RLE4 with 5 pixels takes 3 bytes, padded to 4; RLE8 with 3 pixels takes 3 bytes,
            // also padded to 4.
            const int64_t bytes = four ? (second + 1) / 2 : second;
            // A literal cut short by the data's end stops at the last byte present.
            const int64_t avail = std::min(bytes, n - i);
            for (int32_t j = 0; j < second; ++j) {
                const int64_t at = four ? j / 2 : j;
                if (at >= avail)
                    break;
                const uint8_t b = data[size_t(i + at)];
                put(four ? ((j & 1) ? b & 15 : b >> 4) : b);
            }
            i += bytes + (bytes & 1);
        }
    }
}

struct TReadState {
    TIEReadContext& In;
    THeader H;
    TRGB Map[256] = {};
    int32_t MapCount = 0;
    // Bytes of pixel data the body may read, set by ReadHeaders.
    int64_t DataLength = 0;
};

// The headers and the colour table; false for a stream that is no BMP.
bool ReadHeaders(TReadState& st, int64_t blockSize, bool headerless, TIOParamsVals& params)
{
    TIEReadContext& in = st.In;
    THeader& h = st.H;
    // The offsets in the file header count from here.
    const int64_t start = in.Pos();
    uint32_t offBits = 0;
    int64_t fileSize;
    // Without a file header there is no data offset, and the stream's end stands in for the file
    // size.
    if (!headerless) {
        uint8_t fh[14];
        if (in.Read(fh, 14) != 14 || fh[0] != 'B' || fh[1] != 'M')
            return false;
        fileSize = GetLE32(fh + 2);
        offBits = GetLE32(fh + 10);
    } else {
        fileSize = in.End();
    }
    // The file's own size becomes the block size when the caller gave none.
    if (blockSize <= 0 && fileSize != 0)
        blockSize = fileSize;

    uint8_t b4[4];
    if (in.Read(b4, 4) != 4)
        return false;
    const uint32_t headerSize = GetLE32(b4);
    // The size is only peeked at, so each header branch reads the header from its start.
    in.Seek(-4, soCurrent);
    params.FreeColorMap();
    // Header sizes below 12 or longer than the stream are not BMP.
    if (headerSize < 12 || headerSize > uint64_t(in.Left()))
        return false;

    int32_t entrySize = 4, entries = 0;
    uint32_t colorsUsed = 0;
    // 12 bytes is the OS/2 version 1 header, with 16-bit size fields and 3-byte table entries.
    if (headerSize == 12) {
        uint8_t b[12];
        in.Read(b, 12);
        params.BMP_VERSION = ioBMP_BMOS2V1;
        h.Width = GetLE16(b + 4);
        h.Height = GetLE16(b + 6);
        h.Bits = GetLE16(b + 10);
        params.SetDpiX(gDefaultDPIX);
        params.SetDpiY(gDefaultDPIY);
        entrySize = 3;
        if (h.Bits <= 8)
            entries = 1 << h.Bits;
    } else {
        // At most 64 header bytes are parsed; the rest of a longer header is skipped.
        uint8_t b[64] = {};
        in.Read(b, std::min<int64_t>(64, headerSize));
        if (headerSize > 64)
            in.Skip(headerSize - 64);
        // 64 bytes gives OS/2 version 2, 40 gives BM3, and any other length, such as 108 or 124,
        // gives BM.
        params.BMP_VERSION = headerSize == 64 ? ioBMP_BMOS2V2 : headerSize == 40 ? ioBMP_BM3 : ioBMP_BM;
        h.Width = static_cast<int32_t>(GetLE32(b + 4));
        int32_t height = static_cast<int32_t>(GetLE32(b + 8));
        // INT32_MIN cannot be negated, and a negative width is refused.
        if (height == INT32_MIN || h.Width < 0)
            return false;
        if (height < 0) {
            height = -height;
            h.TopDown = true;
        }
        h.Height = height;
        h.Bits = GetLE16(b + 14);
        h.Compression = GetLE32(b + 16);
        h.SizeImage = GetLE32(b + 20);
        // Pixels per metre to dots per inch: 11811 gives 300; zero or negative values fall back to
        // the defaults.
        const int32_t dpiX = static_cast<int32_t>(Round(static_cast<int32_t>(GetLE32(b + 24)) / 100.0 * 2.54));
        const int32_t dpiY = static_cast<int32_t>(Round(static_cast<int32_t>(GetLE32(b + 28)) / 100.0 * 2.54));
        params.SetDpiX(dpiX > 0 ? dpiX : gDefaultDPIX);
        params.SetDpiY(dpiY > 0 ? dpiY : gDefaultDPIY);
        colorsUsed = GetLE32(b + 32);
        if (colorsUsed > 256)
            colorsUsed = 0;
        // A count above 256 is ignored; zero at 8 or fewer bits means the full table, 16 entries
        // for 4 bits.
        if (colorsUsed == 0 && h.Bits <= 8)
            colorsUsed = 1u << h.Bits;
        entries = static_cast<int32_t>(colorsUsed);
        if (h.Compression == BI_BITFIELDS_ || h.Compression == BI_ALPHABITFIELDS_) {
            h.HasMasks = true;
            // Long headers hold the masks at bytes 40-55; after a shorter one
            // they follow it, before the colour table.
            if (headerSize >= 52) {
                for (int i = 0; i < 3; ++i)
                    h.Masks[i] = GetLE32(b + 40 + 4 * i);
            } else {
                uint8_t m[16] = {};
                // Sixteen bytes when an alpha mask follows, else twelve.
                in.Read(m, h.Compression == BI_ALPHABITFIELDS_ ? 16 : 12);
                for (int i = 0; i < 4; ++i)
                    h.Masks[i] = GetLE32(m + 4 * i);
            }
        }
        // Headers of 56 bytes or more carry the alpha mask at byte 52, whatever the compression.
        if (headerSize >= 56)
            h.Masks[3] = GetLE32(b + 52);
    }

    // The table ends where the pixel data begins, and inside the stream.
    int64_t room = in.Left();
    // With the file header at 0, data at 1078 and the table starting at 54 there is room for 1024
    // bytes, or 256 four-byte entries.
    if (offBits)
        room = std::min(room, std::max<int64_t>(0, start + offBits - in.Pos()));
    entries = static_cast<int32_t>(std::min<int64_t>(entries, room / entrySize));
    if (entries > 0) {
        std::vector<uint8_t> table(static_cast<size_t>(entries * entrySize));
        in.Read(table.data(), static_cast<int64_t>(table.size()));
        for (int32_t i = 0; i < entries; ++i) {
            const uint8_t* e = &table[size_t(i * entrySize)];
            // TRGB takes the bytes in file order, blue first, the same order the writer puts back.
            st.Map[i] = TRGB{e[0], e[1], e[2]};
        }
        params.SetColorMap(st.Map, entries);
    }
    // Entries past MapCount stay zero.
    st.MapCount = entries;

    // Any compression other than RLE is reported as uncompressed.
    params.BMP_COMPRESSION =
        h.Compression == BI_RLE8_ || h.Compression == BI_RLE4_ ? ioBMP_RLE : ioBMP_UNCOMPRESSED;
    params.WIDTH = h.Width;
    params.HEIGHT = h.Height;
    switch (h.Bits) {
    case 1: case 4: case 8:
        params.BITSPERSAMPLE = h.Bits;
        params.SAMPLESPERPIXEL = 1;
        break;
    // 16-bit pixels are reported as three 5-bit samples.
    case 16:
        params.BITSPERSAMPLE = 5;
        params.SAMPLESPERPIXEL = 3;
        break;
    case 24:
        params.BITSPERSAMPLE = 8;
        params.SAMPLESPERPIXEL = 3;
        break;
    case 32:
        params.BITSPERSAMPLE = 8;
        params.SAMPLESPERPIXEL = 4;
        break;
    default:
        break;
    }

    // A data offset past the stream's end is refused.
    if (offBits) {
        if (start + int64_t(offBits) > in.End())
            return false;
        in.Seek(start + offBits, soBeginning);
    }
    // The block size minus what the headers took, else SizeImage; a zero, negative or oversized
    // result means the rest of the stream.
    int64_t length = blockSize > 0 ? blockSize - (in.Pos() - start) : int64_t(h.SizeImage);
    if (length <= 0 || length > in.Left())
        length = in.Left();
    st.DataLength = length;
    return true;
}

// Refuses an image whose pixels the data could not describe, before any
// allocation. Plain rows are all in the file: a file cut short still loads
// while at least half of them are there. Run-length data can hold far fewer
// bytes than the picture: a 2-byte run covers at most 255 pixels.
bool PlausibleSize(TReadState& st)
{
    const THeader& h = st.H;
    if (h.Compression == BI_RLE8_ || h.Compression == BI_RLE4_)
        return st.In.CheckSize(uint64_t(h.Width), uint64_t(h.Height), 1, 128, st.DataLength);
    // std::max keeps a zero depth from giving a zero row length.
    return st.In.CheckSize(FileRowLen(uint64_t(h.Width), uint64_t(std::max(h.Bits, 1))), uint64_t(h.Height), 1, 2);
}

void ReadBody(TReadState& st, TIEBitmap* bitmap, TIOParamsVals& params, TProgressRec& progress,
              std::unique_ptr<TIEMask>& alphaMask, bool ignoreAlpha)
{
    TIEReadContext& in = st.In;
    const THeader& h = st.H;
    const int32_t w = h.Width, rows = h.Height;
    const bool native = params.ISNATIVEPIXELFORMAT;
    const bool indexed = h.Bits == 1 || h.Bits == 4 || h.Bits == 8;
    // Only 1-bit images can have a mono table; ReadHeaders has already filled the map.
    const TMonoTable mono = h.Bits == 1 ? MonoTable(st.Map) : TMonoTable::None;

    // ie1g for black-and-white tables, ie8p for palette images read natively, and ie24RGB for
    // everything else, palette images included.
    TIEPixelFormat format = ie24RGB;
    if (mono != TMonoTable::None)
        format = ie1g;
    else if (indexed && native)
        format = ie8p;
    bitmap->Allocate(w, rows, format);
    // A failed allocation shows as a size other than the one asked for.
    if (bitmap->GetWidth() != w || bitmap->GetHeight() != rows) {
        SetAbort(progress);
        return;
    }
    if (format == ie8p) {
        // All 256 entries are copied; those past the file's table are zero. For example, 4 bits
        // give 16 palette colours.
        for (int32_t i = 0; i < 256; ++i)
            bitmap->SetPalette(i, st.Map[i]);
        bitmap->PaletteColors = 1 << h.Bits;
    }
    // Height is at least 1 here, since BMPReadStream returns early for zero.
    progress.PerStep = 100.0 / rows;

    const bool plainRows = (h.Compression == BI_RGB_ || h.Compression == BI_BITFIELDS_ ||
                            h.Compression == BI_ALPHABITFIELDS_);
    const bool rle = (h.Compression == BI_RLE8_ && h.Bits == 8) || (h.Compression == BI_RLE4_ && h.Bits == 4);
    // Decodable are palette depths uncompressed, RLE8 at 8 bits, RLE4 at 4 bits, and 16, 24 or 32
    // bits as plain rows or bit fields.
    const bool known = (indexed && h.Compression == BI_RGB_) || rle ||
                       ((h.Bits == 16 || h.Bits == 32) && plainRows) || (h.Bits == 24 && plainRows);
    // Run-length data leaves pixels alone, which must keep the zero they
    // were filled with; rows read whole are only written.
    TIEAccessScope access(bitmap, rle ? TIEDataAccess(iedRead | iedWrite) : TIEDataAccess(iedWrite));
    if (!known) {
        // A depth or compression we cannot decode is a failed load, not a
        // black picture that looks like one.
        bitmap->Fill(0);
        SetAbort(progress);
        return;
    }
    if (rle)
        bitmap->Fill(0);  // pixels the runs skip stay zero
    // The sink writes indices for ie8p and looks them up in the table otherwise.
    TIndexSink sink{bitmap, st.Map, format == ie8p, w};
    if (rle) {
        DecodeRLE(in, st.DataLength, h, sink, progress);
        return;
    }

    // Bit fields: the file's masks, else the defaults of the depth.
    TBitField red, green, blue, alpha;
    bool alphaFromFourthByte = false;
    // Masks from the file win. Without them 16 bits use 5-5-5 masks, and 32 bits take blue, green
    // and red from the first three bytes with alpha from the fourth.
    if (h.Bits == 16 || h.Bits == 32) {
        if (h.HasMasks) {
            red = TBitField(h.Masks[0]);
            green = TBitField(h.Masks[1]);
            blue = TBitField(h.Masks[2]);
            alpha = TBitField(h.Masks[3]);
        } else if (h.Bits == 16) {
            red = TBitField(0x7C00);
            green = TBitField(0x03E0);
            blue = TBitField(0x001F);
        } else {
            alphaFromFourthByte = true;
        }
    }
    // Alpha is read unless ignored, and only when the file can carry it.
    const bool wantAlpha = !ignoreAlpha && (alphaFromFourthByte || alpha.Mask);
    bool allZero = true;
    if (wantAlpha) {
        if (!alphaMask)
            alphaMask = std::make_unique<TIEMask>();
        alphaMask->AllocateBits(w, rows, 8);
        // The mask starts opaque, so rows never read stay opaque.
        alphaMask->Fill(255);
    }

    // Bits per pixel of the file's depth, rounded up to 4 bytes.
    const uint64_t rowLen = FileRowLen(uint64_t(w), uint64_t(h.Bits));
    // ie1g and 24-bit rows have the file's byte layout, so they are read straight into the bitmap
    // when its row is long enough.
    const bool direct = (format == ie1g || h.Bits == 24) && uint64_t(bitmap->GetRowLen()) >= rowLen;
    std::vector<uint8_t> buffer(direct ? 0 : static_cast<size_t>(rowLen));
    // A bottom-up file into memory rows of the same length lies in the file
    // as in memory: whole runs of rows are read in one go.
    const bool contiguous = direct && !h.TopDown && rows > 1 && bitmap->GetLocation() != ieTBitmap && !bitmap->FileBuffer() &&
                            uint64_t(bitmap->GetRowLen()) == rowLen &&
                            static_cast<uint8_t*>(bitmap->GetScanLine(0)) ==
                                static_cast<uint8_t*>(bitmap->GetScanLine(rows - 1)) + int64_t(rows - 1) * int64_t(rowLen);
    // A bottom-up file in contiguous memory rows of the file's length is read in runs of up to 1
    // MiB: 3000-byte rows give 349 rows per read.
    if (contiguous) {
        const int32_t run = static_cast<int32_t>(std::max<uint64_t>(1, (uint64_t(1) << 20) / rowLen));
        bool stop = false;
        for (int32_t k = 0; k < rows && !stop;) {
            const int32_t n = std::min(run, rows - k);
            // Progress is reported for each row of a run before the run is read.
            for (int32_t j = 0; j < n && !stop; ++j)
                stop = RowStep(progress, k + j);
            if (stop)
                break;
            // The run's first file row is the lowest in memory, so one read fills rows rows-1-k
            // down to rows-k-n.
            in.Read(bitmap->GetScanLine(rows - 1 - k), int64_t(n) * int64_t(rowLen));
            k += n;
        }
    }
    // After a contiguous read the loop starts at rows and does nothing.
    for (int32_t k = contiguous ? rows : 0; k < rows; ++k) {
        if (RowStep(progress, k))
            break;
        const int32_t y = h.TopDown ? k : rows - 1 - k;
        auto* d = static_cast<uint8_t*>(bitmap->GetScanLine(y));
        if (direct) {
            in.Read(d, static_cast<int64_t>(rowLen));
            continue;
        }
        in.Read(buffer.data(), static_cast<int64_t>(rowLen));
        const uint8_t* s = buffer.data();
        sink.Row = d;
        switch (h.Bits) {
        case 1:
            // The most significant bit is the leftmost pixel.
            for (int32_t x = 0; x < w; ++x)
                sink.Put(x, (s[x >> 3] >> (7 - (x & 7))) & 1);
            break;
        case 4:
            for (int32_t x = 0; x < w; ++x)
                sink.Put(x, (x & 1) ? s[x >> 1] & 15 : s[x >> 1] >> 4);
            break;
        case 8:
            for (int32_t x = 0; x < w; ++x)
                sink.Put(x, s[x]);
            break;
        case 16:
        case 32: {
            uint8_t* a = wantAlpha ? alphaMask->GetScanLine(y) : nullptr;
            TRGB* out = reinterpret_cast<TRGB*>(d);
            for (int32_t x = 0; x < w; ++x) {
                // Without masks the bytes are blue, green, red and alpha in file order.
                if (alphaFromFourthByte) {
                    const uint8_t* p = s + 4 * int64_t(x);
                    out[x] = TRGB{p[0], p[1], p[2]};
                    if (a) {
                        a[x] = p[3];
                        allZero = allZero && p[3] == 0;
                    }
                    continue;
                }
                // With the default 5-5-5 masks, 0x7FFF gives 255 for each colour.
                const uint32_t v = h.Bits == 16 ? GetLE16(s + 2 * int64_t(x)) : GetLE32(s + 4 * int64_t(x));
                out[x] = TRGB{blue(v), green(v), red(v)};
                if (a) {
                    a[x] = alpha(v);
                    allZero = allZero && a[x] == 0;
                }
            }
            break;
        }
        default:
            break;
        }
    }
    // A white-and-black table: set bits are black, ie1g's are white.
    if (mono == TMonoTable::WhiteBlack) {
        TIEAccessScope both(bitmap, iedRead | iedWrite);
        _Negative1BitEx(bitmap);
    }
    if (wantAlpha) {
        // An alpha that is zero everywhere, or fully opaque, is dropped, so an unused fourth byte
        // does not make the image transparent.
        alphaMask->SyncFull();
        if (allZero || alphaMask->Full) {
            alphaMask.reset();
        } else {
            alphaMask->SyncRect();
        }
    }
}

// ------------------------------------------------------------------ writing

// The writer's output: blocks gathered and written through SafeStreamWrite.
struct TOutput {
    // Writes go through a 1 MiB buffer; after an abort, flushed bytes are discarded.
    TStream& S;
    std::atomic<bool>& Abort;
    std::vector<uint8_t> Buffer = std::vector<uint8_t>(size_t(1) << 20);
    size_t Filled = 0;
    // Room for n more bytes, to be claimed with Commit.
    uint8_t* Reserve(size_t n)
    {
        // Full buffers are written first, and a single request larger than the buffer grows it.
        if (Filled + n > Buffer.size()) {
            Flush();
            if (n > Buffer.size())
                Buffer.resize(n);
        }
        return Buffer.data() + Filled;
    }
    void Commit(size_t n) { Filled += n; }
    void Put(const void* p, size_t n)
    {
        std::memcpy(Reserve(n), p, n);
        Commit(n);
    }
    void Flush()
    {
        // The buffer is emptied even when nothing was written.
        if (Filled && !Abort.load())
            SafeStreamWrite(S, Abort, Buffer.data(), static_cast<int64_t>(Filled));
        Filled = 0;
    }
};

// Writes up to 255 pending pixels. One pixel is a run of 1. Two pixels are one 4-bit run of both
// nibbles, or two 8-bit runs of 1, because literal counts 0 to 2 are escapes to the reader. Three
// or more are a literal.
void EmitPiece(const uint8_t* p, int32_t n, bool four, uint8_t*& out)
{
    if (n == 1) {
        *out++ = 1;
        *out++ = four ? uint8_t(p[0] << 4) : p[0];
    } else if (n == 2) {
        if (four) {
            *out++ = 2;
            *out++ = uint8_t(p[0] << 4 | (p[1] & 15));
        } else {
            *out++ = 1;
            *out++ = p[0];
            *out++ = 1;
            *out++ = p[1];
        }
    } else {
        *out++ = 0;
        *out++ = uint8_t(n);
        // A 4-bit literal of 5 pixels takes 3 bytes plus one pad byte, so every literal ends on a
        // 16-bit word.
        int32_t bytes;
        if (four) {
            bytes = (n + 1) / 2;
            for (int32_t i = 0; i < bytes; ++i) {
                const uint8_t hi = p[2 * i] & 15;
                const uint8_t lo = 2 * i + 1 < n ? p[2 * i + 1] & 15 : 0;
                *out++ = uint8_t(hi << 4 | lo);
            }
        } else {
            bytes = n;
            std::memcpy(out, p, size_t(n));
            out += n;
        }
        if (bytes & 1)
            *out++ = 0;
    }
}

// i scans the row and j marks the start of the pending literal pixels. Two equal pixels start a
// run of up to 255, after the pending literal is written; the row ends with 0,0. The row 5 5 5 7 8
// at 8 bits gives 3,5, 1,7, 1,8, 0,0: eight bytes.
int32_t EncodeRLERow(const uint8_t* row, int32_t w, uint8_t* out, bool four)
{
    uint8_t* const begin = out;
    int32_t i = 0, j = 0;
    auto flush = [&] {
        while (i - j > 0) {
            const int32_t n = std::min(i - j, 255);
            EmitPiece(row + j, n, four, out);
            j += n;
        }
    };
    while (i < w) {
        // A literal never grows past 255 pixels before it is written.
        if (i - j > 255)
            flush();
        if (i + 1 < w && row[i] == row[i + 1]) {
            flush();
            int32_t k = i + 2;
            // A run stops at 255 pixels or at the first different value.
            while (k < w && row[k] == row[i] && k - i < 255)
                ++k;
            *out++ = uint8_t(k - i);
            *out++ = four ? uint8_t((row[i] & 15) << 4 | (row[i] & 15)) : row[i];
            // Both indices move past the run, so the next literal starts after it.
            i = j = k;
        } else {
            ++i;
        }
    }
    flush();
    *out++ = 0;
    *out++ = 0;
    // The byte count includes the end-of-line pair.
    return static_cast<int32_t>(out - begin);
}

int32_t WriteDepth(TIEBitmap* bitmap, const TIOParamsVals& params)
{
    // A depth of 1 or 4 bits is kept; one sample gives 8 bits; otherwise the alpha channel chooses
    // between 32 and 24 bits.
    if (params.BITSPERSAMPLE == 1 || params.BITSPERSAMPLE == 4)
        return params.BITSPERSAMPLE;
    if (params.SAMPLESPERPIXEL == 1)
        return 8;
    return bitmap->GetHasAlphaChannel() ? 32 : 24;
}

// The grey levels of a grey 24-bit image as the table, darkest first, when
// there are no more than `colours`; the index of each level, else nothing.
std::vector<int16_t> ExactGreys(TIEBitmap* src, std::vector<TRGB>& table, int32_t colours)
{
    bool used[256] = {};
    const int32_t w = src->GetWidth(), h = src->GetHeight();
    for (int32_t y = 0; y < h; ++y) {
        const TRGB* px = static_cast<const TRGB*>(src->GetScanLine(y));
        // Only red is looked at, since the image is grey.
        for (int32_t x = 0; x < w; ++x)
            used[px[x].r] = true;
    }
    // Too many levels: the quantizer's own indices are used instead.
    if (std::count(used, used + 256, true) > colours)
        return {};
    // With 12 levels and 16 colours, the table holds the 12 greys in order and then four black
    // entries.
    std::vector<int16_t> index(256, 0);
    int16_t n = 0;
    for (int32_t v = 0; v < 256; ++v)
        if (used[v]) {
            table[size_t(n)] = TRGB{uint8_t(v), uint8_t(v), uint8_t(v)};
            index[size_t(v)] = n++;
        }
    for (size_t i = size_t(n); i < table.size(); ++i)
        table[i] = TRGB{0, 0, 0};
    return index;
}

// A converted copy with no alpha, leaving the source bitmap unchanged.
std::unique_ptr<TIEBitmap> CopyAs(TIEBitmap* source, TIEPixelFormat format)
{
    auto copy = std::make_unique<TIEBitmap>();
    copy->Assign(source);
    copy->RemoveAlphaChannel();
    copy->SetPixelFormat(format);
    return copy;
}

// Chooses the depth and the pixels to write, writes the headers with open sizes, then the table
// and the rows bottom-up, and finally rewrites the headers in place. The parameters are updated to
// describe what was written; an abort leaves them and the headers as they were.
void WriteImpl(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TProgressRec& progress,
               std::atomic<bool>& abort)
{
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    if (w < 1 || h < 1) {
        abort = true;
        return;
    }
    const int32_t bits = WriteDepth(bitmap, params);
    const bool os2v1 = params.BMP_VERSION == ioBMP_BMOS2V1;
    if (os2v1 && (w > 0xFFFF || h > 0xFFFF)) {
        abort = true;  // the 16-bit fields cannot hold the size
        return;
    }
    // RLE only for 4 and 8 bits, and never in OS/2 version 1 files.
    const bool rle = params.BMP_COMPRESSION == ioBMP_RLE && !os2v1 && (bits == 4 || bits == 8);
    const TIEPixelFormat sourceFormat = bitmap->GetPixelFormat();

    // The pixels as written: a bitmap in the format of the rows, its table.
    TIEBitmap* src = bitmap;
    std::unique_ptr<TIEBitmap> scratch;
    std::vector<TRGB> table;
    std::unique_ptr<TIEQuantizer> quantizer;
    std::vector<int16_t> greyIndex;  // when not empty: index of each grey level
    bool useIndices = false;  // src is ie8p whose indices are written as they are
    if (bits == 1) {
        // ie1g rows are already file rows, with a black and white table.
        if (sourceFormat == ie1g) {
            table = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
        } else {
            TRGB c0{0, 0, 0}, c1{255, 255, 255};
            // A threshold would turn a plain picture white or black at
            // random: its one colour becomes the table's first entry.
            scratch = IETwoColourBits(bitmap, c0, c1);
            if (scratch) {
                table = {c0, c1};
            } else {
                // Images with more than two colours are converted to ie1g.
                scratch = CopyAs(bitmap, ie1g);
                table = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
            }
            src = scratch.get();
        }
    } else if (bits == 4 || bits == 8) {
        const int32_t colours = 1 << bits;
        table.assign(size_t(colours), TRGB{0, 0, 0});
        // ie8p indices are written as they are when each fits the table; at 8 bits they always do.
        // The table is taken from the bitmap's palette.
        if (sourceFormat == ie8p) {
            // Indices the 16-entry table cannot hold are remapped by colour.
            bool fits = true;
            if (bits == 4) {
                TIEAccessScope read(bitmap, iedRead);
                for (int32_t y = 0; y < h && fits; ++y) {
                    const auto* r = static_cast<const uint8_t*>(bitmap->GetScanLine(y));
                    fits = std::all_of(r, r + w, [](uint8_t v) { return v < 16; });
                }
            }
            if (fits) {
                useIndices = true;
                for (int32_t i = 0; i < colours; ++i)
                    table[size_t(i)] = bitmap->GetPalette(i);
            }
        }
        // Other sources are quantized as ie24RGB, and the quantizer fills the table.
        if (!useIndices) {
            if (sourceFormat != ie24RGB) {
                scratch = CopyAs(bitmap, ie24RGB);
                src = scratch.get();
            }
            quantizer = std::make_unique<TIEQuantizer>(src, table.data(), colours, -1, 0);
            // The quantizer gives grey images a fixed ramp; greys that fit the
            // table are kept exactly, so a grey file saved again is unchanged.
            if (quantizer->Grey)
                greyIndex = ExactGreys(src, table, colours);
        }
    } else if (sourceFormat != ie24RGB) {
        scratch = CopyAs(bitmap, ie24RGB);
        src = scratch.get();
    }
    // Alpha is written only at 32 bits.
    TIEBitmap* alphaChannel = bits == 32 ? bitmap->GetAlphaChannel() : nullptr;

    // Headers with the sizes left open.
    const int64_t start = stream.Position();
    TOutput out{stream, abort};
    // The file size and the data offset stay zero until the end.
    uint8_t fileHeader[14] = {'B', 'M'};
    out.Put(fileHeader, 14);
    uint8_t info[64] = {};
    int32_t infoSize;
    if (os2v1) {
        infoSize = 12;
        PutLE32(info, 12);
        PutLE16(info + 4, uint32_t(w));
        PutLE16(info + 6, uint32_t(h));
        // One plane.
        PutLE16(info + 8, 1);
        PutLE16(info + 10, uint32_t(bits));
    } else {
        infoSize = params.BMP_VERSION == ioBMP_BMOS2V2 ? 64 : 40;
        PutLE32(info, uint32_t(infoSize));
        PutLE32(info + 4, uint32_t(w));
        PutLE32(info + 8, uint32_t(h));
        PutLE16(info + 12, 1);
        PutLE16(info + 14, uint32_t(bits));
        PutLE32(info + 16, rle ? (bits == 4 ? BI_RLE4_ : BI_RLE8_) : BI_RGB_);
        // Dots per inch to pixels per metre: 300 gives 11811.
        PutLE32(info + 24, uint32_t(Round32(params.DPIX / 2.54 * 100)));
        PutLE32(info + 28, uint32_t(Round32(params.DPIY / 2.54 * 100)));
        // Colours used: 2^bits up to 8 bits, else 0.
        PutLE32(info + 32, bits <= 8 ? 1u << bits : 0);
        PutLE32(info + 36, 1u << (bits % 32));
    }
    out.Put(info, size_t(infoSize));
    for (const TRGB& c : table) {
        const uint8_t e[4] = {c.b, c.g, c.r, 0};
        // OS/2 version 1 entries take 3 bytes; the others take 4 with a zero fourth byte.
        out.Put(e, os2v1 ? 3 : 4);
    }
    out.Flush();
    // For an 8-bit BM3 file this is 14 + 40 + 256*4 = 1078 bytes after the start.
    const int64_t dataPos = start + static_cast<int64_t>(14 + infoSize + table.size() * (os2v1 ? 3 : 4));

    progress.PerStep = 100.0 / h;
    // Row length with padding, as in FileRowLen.
    const size_t rowLen = static_cast<size_t>(FileRowLen(uint64_t(w), uint64_t(bits)));
    // Palette indices of a row, needed only for 4 and 8 bits.
    std::vector<uint8_t> indices(rle || bits == 4 || bits == 8 ? size_t(w) : 0);
    TIEAccessScope readSource(src, iedRead);
    for (int32_t k = 0; k < h; ++k) {
        if (RowStep(progress, k) || abort.load())
            break;
        // The file's first row is the bitmap's last.
        const int32_t y = h - 1 - k;
        const auto* s = static_cast<const uint8_t*>(src->GetScanLine(y));
        if (bits == 4 || bits == 8) {
            if (useIndices) {
                std::memcpy(indices.data(), s, size_t(w));
            } else {
                const TRGB* px = reinterpret_cast<const TRGB*>(s);
                const int32_t last = (1 << bits) - 1;
                // Exact greys map by red level; otherwise the quantizer's index is clamped to the
                // table.
                if (!greyIndex.empty()) {
                    for (int32_t x = 0; x < w; ++x)
                        indices[size_t(x)] = uint8_t(greyIndex[px[x].r]);
                } else {
                    for (int32_t x = 0; x < w; ++x)
                        indices[size_t(x)] = uint8_t(std::clamp(quantizer->GetRGBIndex(px[x]), 0, last));
                }
            }
            if (rle) {
                // Enough room for the largest encoded row.
                uint8_t* d = out.Reserve(size_t(2) * w + 4);
                out.Commit(size_t(bits == 8 ? IEBMPEncodeRLE8Row(indices.data(), w, d)
                                            : IEBMPEncodeRLE4Row(indices.data(), w, d)));
                continue;
            }
        }
        // The row is built in the output buffer itself.
        uint8_t* d = out.Reserve(rowLen);
        if (bits == 4 || bits == 8) {
            // Padding and unused nibbles are zero.
            std::memset(d, 0, rowLen);
            if (bits == 8) {
                std::memcpy(d, indices.data(), size_t(w));
            } else {
                // Even pixels go into the high nibble.
                for (int32_t x = 0; x < w; ++x)
                    d[size_t(x >> 1)] |= uint8_t((x & 1) ? indices[size_t(x)] & 15 : indices[size_t(x)] << 4);
            }
        } else if (bits == 32) {
            const TRGB* px = reinterpret_cast<const TRGB*>(s);
            const auto* a = static_cast<const uint8_t*>(alphaChannel->GetScanLine(y));
            // Blue, green and red from the pixel, then alpha as the fourth byte.
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* q = d + size_t(4) * x;
                q[0] = px[x].b;
                q[1] = px[x].g;
                q[2] = px[x].r;
                q[3] = a[x];
            }
        } else {
            // 1 and 24 bits: the bitmap's row is the file's row; padding zeroed.
            const size_t used = bits == 1 ? (size_t(w) + 7) / 8 : size_t(w) * 3;
            // Source rows are at least this long, and the padding is zeroed.
            std::memcpy(d, s, used);
            std::memset(d + used, 0, rowLen - used);
            // Bits past the width in the last byte are cleared: a width of 10 keeps mask 0xC0.
            if (bits == 1 && (w & 7))
                d[used - 1] &= uint8_t(0xFF << (8 - (w & 7)));
        }
        out.Commit(rowLen);
    }
    // End of bitmap, after the last row's end of line.
    if (rle && !abort.load()) {
        const uint8_t eob[2] = {0, 1};
        out.Put(eob, 2);
    }
    out.Flush();
    if (abort.load())
        return;

    // File size, data offset and image size are now known; OS/2 version 1 headers have no image
    // size field.
    const int64_t end = stream.Position();
    PutLE32(fileHeader + 2, uint32_t(end - start));
    PutLE32(fileHeader + 10, uint32_t(dataPos - start));
    if (!os2v1)
        PutLE32(info + 20, uint32_t(end - dataPos));
    // The headers are written again in place, then the position goes back to the end.
    stream.SetPosition(start);
    SafeStreamWrite(stream, abort, fileHeader, 14);
    SafeStreamWrite(stream, abort, info, infoSize);
    stream.SetPosition(end);

    // The parameters describe what was written: 32 bits give 8 bits by 4 samples, palette depths
    // one sample.
    params.BITSPERSAMPLE = bits == 24 || bits == 32 ? 8 : bits;
    params.SAMPLESPERPIXEL = bits == 24 ? 3 : bits == 32 ? 4 : 1;
    params.BMP_COMPRESSION = rle ? ioBMP_RLE : ioBMP_UNCOMPRESSED;
    params.SetColorMap(table.data(), static_cast<int32_t>(table.size()));
}

}  // namespace

// Headers are read first; a preview, a missing bitmap or a zero size ends after them. A header
// that is not BMP sets the abort flag.
void BMPReadStream(TStream& Stream, TIEBitmap* Bitmap, int64_t BlockSize, TIOParamsVals& IOParams,
                   TProgressRec& Progress, bool Preview, bool Headerless, std::unique_ptr<TIEMask>& AlphaMask,
                   bool IgnoreAlpha)
{
    try {
        TIEReadContext in(Stream, &Progress);
        TReadState st{in, {}};
        if (!ReadHeaders(st, BlockSize, Headerless, IOParams)) {
            SetAbort(Progress);
            return;
        }
        if (Preview || !Bitmap || st.H.Width == 0 || st.H.Height == 0)
            return;
        // Sizes the data could not describe stop before any allocation.
        if (!PlausibleSize(st))
            return;
        ReadBody(st, Bitmap, IOParams, Progress, AlphaMask, IgnoreAlpha);
    } catch (...) {
        // A stream or an allocation that failed: the file cannot be read.
        AlphaMask.reset();
        SetAbort(Progress);
    }
}

void BMPWriteStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    std::atomic<bool> own{false};
    // The progress's abort flag when there is one, else a local flag.
    std::atomic<bool>& abort = Progress.AbortFlag ? *Progress.AbortFlag : own;
    if (!Bitmap) {
        abort = true;
        return;
    }
    WriteImpl(Stream, Bitmap, IOParams, Progress, abort);
}

// A preview reads only the headers, with the stream's size as the block size. A full read first
// removes any alpha channel the bitmap has, then copies a read alpha into a new one unless the
// load was aborted.
void BMPReadImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                        bool Preview)
{
    std::unique_ptr<TIEMask> alpha;
    if (Preview) {
        BMPReadStream(Stream, Bitmap, Stream.Size(), IOParams, Progress, true, false, alpha, true);
        return;
    }
    if (Bitmap)
        Bitmap->RemoveAlphaChannel();
    BMPReadStream(Stream, Bitmap, 0, IOParams, Progress, false, false, alpha, false);
    if (alpha && Bitmap && !Aborted(Progress))
        Bitmap->GetAlphaChannel()->CopyFromTIEMask(alpha.get());
}

void BMPWriteImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    BMPWriteStream(Stream, Bitmap, IOParams, Progress);
}

// The out buffer must hold the encoded row and its end-of-line pair; the return value is the
// number of bytes written.
int32_t IEBMPEncodeRLE8Row(const uint8_t* Row, int32_t Width, uint8_t* Out)
{
    return EncodeRLERow(Row, Width, Out, false);
}

int32_t IEBMPEncodeRLE4Row(const uint8_t* Row, int32_t Width, uint8_t* Out)
{
    return EncodeRLERow(Row, Width, Out, true);
}
