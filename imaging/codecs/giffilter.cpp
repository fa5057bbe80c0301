/*
 * Reads and writes GIF streams. ReadGIFStream walks the blocks in order and counts frames as their
 * descriptors go by; it hands only the frame at GIF_IMAGEINDEX to the LZW decoder as a
 * byte-per-pixel index buffer, and BuildBitmap turns that buffer into a 1-bit, palette or 24-bit
 * bitmap with an optional alpha mask. ReadGIF, GIFReadImageStream and EnumGIFIm wrap that reader
 * for a file, a stream or a frame count. For writing, TGIFFrameCode first reduces a bitmap to
 * indices and a palette, keeping one slot for transparency when there is alpha; its table, colour
 * lookups and control extension can only be used once it is built. WriteGIFStream then emits the
 * header, the table, the control extension, the descriptor, the encoded data, the comments and the
 * trailer.
 */
#include "imaging/codecs/giffilter.h"
#include "imaging/codecs/giffilter_frame.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "imaging/codecs/iecodecio.h"
#include "imaging/codecs/iereadcontext.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/core/ieutils_misc.h"
#include "imaging/core/ieutils_streams.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/pixel/iequantizer.h"
#include "imaging/pixel/vivezuzproc_convert.h"
#include "platform/base/SafeFileStream.h"
#include "platform/base/SystemInfo.h"

namespace {

using TTable = std::array<TRGB, 256>;
// A frame's indices: a screen-sized buffer is taken from the kept large
// blocks, so that loading one picture after another does not fault in fresh
// pages every time.
using TIndices = std::vector<uint8_t, TPixelAllocator<uint8_t>>;

using iecodec::Aborted;
using iecodec::Report;

// Skips data sub-blocks up to the zero length or the end of the stream.
void SkipSubBlocks(TIEReadContext& in)
{
    // Each sub-block is a length byte followed by that many data bytes. A zero length ends the
    // run, and so does Next failing at the end of the stream.
    uint8_t len = 0;
    while (in.Next(len) && len != 0)
        in.Skip(len);
}

uint16_t Word(const uint8_t* p)
{
    // GIF stores every 16-bit field low byte first.
    return iecodec::GetLE16(p);
}

// A table of 2^(size + 1) entries from the file, swapped to TRGB; entries past
// it (and past the end of the stream) stay black. False when the stream ended.
bool ReadTable(TIEReadContext& in, int32_t sizeField, TTable& table)
{
    table.fill(TRGB{0, 0, 0});
    // A size field of 7 gives 1 << 8 = 256 entries, or 768 bytes, which is exactly raw's size. The
    // file stores red, green, blue, and TRGB takes them in the reverse order.
    const int32_t n = 1 << (sizeField + 1);
    uint8_t raw[256 * 3];
    const int64_t got = in.Read(raw, n * 3);
    // got / 3 drops a partly read last entry, so with 100 of 768 bytes read only entries 0 to 32
    // are filled.
    for (int32_t i = 0; i < got / 3; ++i)
        table[static_cast<size_t>(i)] = TRGB{raw[i * 3 + 2], raw[i * 3 + 1], raw[i * 3]};
    return got == n * 3;
}

// A frame with no colour table at all shows its indices as grey levels.
void GreyTable(TTable& table)
{
    // Index i becomes the grey (i, i, i), so index 0 is black and index 255 white.
    for (int32_t i = 0; i < 256; ++i)
        table[static_cast<size_t>(i)] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
}

// The frame's size comes from its image descriptor. Whether one index is transparent, and which,
// comes from the control extension met before it.
struct TFrameInfo {
    int32_t Width = 0;
    int32_t Height = 0;
    bool Transparent = false;
    uint8_t TransparentIndex = 0;
};

void BuildBitmap(TIEBitmap* bitmap, const TIndices& indices, const TFrameInfo& f, const TTable& map,
                 TIOParamsVals& params, std::unique_ptr<TIEMask>& alpha, bool noAlpha)
{
    const int32_t w = f.Width, h = f.Height;
    TIEPixelFormat format = params.ISNATIVEPIXELFORMAT ? ie8p : ie24RGB;
    // A one-bit frame whose table starts black then white becomes a 1-bit grey bitmap.
    // BITSPERSAMPLE must already hold this frame's depth when this runs.
    if (params.BITSPERSAMPLE == 1 && map[0] == TRGB{0, 0, 0} && map[1] == TRGB{255, 255, 255})
        format = ie1g;
    bitmap->Allocate(w, h, format);
    // A frame without a transparent colour has no alpha channel to give.
    const bool transparent = f.Transparent && !noAlpha;
    // The mask starts fully opaque, and only pixels of the transparent index are cleared below. A
    // mask the caller already holds is reused and reallocated to the frame's size.
    if (transparent) {
        if (!alpha)
            alpha = std::make_unique<TIEMask>();
        alpha->AllocateBits(w, h, 8);
        alpha->Fill(255);
    }
    // Indices are copied unchanged, so the palette takes the table entries at the same positions,
    // as many as the bitmap's palette length allows.
    if (format == ie8p)
        for (int32_t i = 0; i < 256 && i < bitmap->GetPaletteLen(); ++i)
            bitmap->SetPalette(i, map[static_cast<size_t>(i)]);
    bool anyTransparent = false;
    TIEAccessScope scope(bitmap, iedWrite);
    // indices holds Height rows of Width bytes each with no padding, so row y starts at y * Width.
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = indices.data() + static_cast<size_t>(y) * w;
        void* row = bitmap->GetScanLine(y);
        switch (format) {
        case ie1g: {
            auto* d = static_cast<uint8_t*>(row);
            // Bits are packed highest first: pixel 0 is bit 0x80 of byte 0, and pixel 9 is bit
            // 0x40 of byte 1.
            std::memset(d, 0, static_cast<size_t>((w + 7) / 8));
            // Indices past the two entries are black, as the table says.
            for (int32_t x = 0; x < w; ++x)
                if (src[x] == 1)
                    d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            break;
        }
        case ie8p:
            std::memcpy(row, src, static_cast<size_t>(w));
            break;
        default: {
            auto* d = static_cast<TRGB*>(row);
            for (int32_t x = 0; x < w; ++x)
                d[x] = map[src[x]];
            break;
        }
        }
        if (transparent) {
            uint8_t* a = alpha->GetScanLine(y);
            for (int32_t x = 0; x < w; ++x)
                if (src[x] == f.TransparentIndex) {
                    a[x] = 0;
                    anyTransparent = true;
                }
        }
    }
    bitmap->FreeAllMaps();
    // With noAlpha the caller's mask is left untouched. Otherwise the mask is kept only when at
    // least one pixel used the transparent index; it is dropped when the frame had no transparency
    // or none of its pixels used it.
    if (!noAlpha) {
        if (anyTransparent) {
            alpha->SyncRect();
            alpha->SyncFull();
        } else {
            alpha.reset();
        }
    }
}

} // namespace

// --- reading ---------------------------------------------------------------------

void ReadGIFStream(TStream& Source, TIEBitmap* Bitmap, int32_t& NumFrames, TIOParamsVals& IOParams,
                   TProgressRec& Progress, bool Preview, std::unique_ptr<TIEMask>& AlphaChannel, bool NoAlpha)
{
    NumFrames = 0;
    Report(Progress, 0);
    if (Aborted(Progress))
        return;
    TIEReadContext s(Source, &Progress);

    // The 13-byte header holds the signature and version (6 bytes), the screen width and height, a
    // packed byte, the background index and the aspect byte.
    uint8_t header[13];
    if (s.Read(header, 13) != 13 || std::memcmp(header, "GIF", 3) != 0) {
        s.Fail("not a GIF stream");
        return;
    }
    IOParams.GIF_VERSION.assign(reinterpret_cast<const char*>(header), 6);
    IOParams.GIF_WINWIDTH = Word(header + 6);
    IOParams.GIF_WINHEIGHT = Word(header + 8);
    IOParams.GIF_RATIO = header[12];
    IOParams.DPIX = gDefaultDPIX;
    IOParams.DPIY = gDefaultDPIY;
    IOParams.SAMPLESPERPIXEL = 1;
    // Bit 7 of the packed byte flags a global table, and its low 3 bits give the table size as
    // 2^(size + 1) entries.
    const int32_t globalSize = header[10] & 7;
    const bool hasGlobal = (header[10] & 0x80) != 0;
    TTable global;
    if (hasGlobal) {
        if (!ReadTable(s, globalSize, global))
            s.Fail("colour table cut short");
        // The background index picks from the global table as read; entries beyond the file's
        // table are black.
        IOParams.GIF_BACKGROUND = global[header[11]];
    } else {
        GreyTable(global);
    }

    // Only the frame whose count equals wanted is decoded, and every other frame is skipped. The
    // loop still runs on to the trailer, so NumFrames ends as the number of frames in the stream.
    const int32_t wanted = IOParams.GIF_IMAGEINDEX;
    const TGIFLZWDecompFunc decode = IOParams.GIF_LZWDECOMP ? IOParams.GIF_LZWDECOMP : DefGIF_LZWDECOMPFUNC;
    // These hold the last control extension met while the count equalled wanted. They stay zero
    // when no such extension comes before the frame.
    uint8_t gcePacked = 0;
    uint16_t gceDelay = 0;
    uint8_t gceTransparent = 0;

    while (!Aborted(Progress)) {
        uint8_t intro = 0;
        if (!s.Next(intro))
            break;  // the end of the stream counts as the trailer
        if (intro == 0x3B)
            break;
        if (intro == 0x21) {
            uint8_t label = 0;
            if (!s.Next(label))
                break;
            // A control extension's block is four bytes: packed flags, the delay low byte first,
            // and the transparent index. data is zeroed first, so a shorter block reads as zeros.
            if (label == 0xF9 && NumFrames == wanted) {
                uint8_t len = 0;
                uint8_t data[255] = {};
                if (s.Next(len) && len > 0) {
                    s.Read(data, len);
                    gcePacked = data[0];
                    gceDelay = Word(data + 1);
                    gceTransparent = data[3];
                    SkipSubBlocks(s);
                }
            } else if (label == 0xFE) {
                uint8_t len = 0;
                char text[256];
                // Each sub-block of a comment extension is added as its own entry, cut at its
                // first zero byte; empty ones are left out.
                while (s.Next(len) && len != 0) {
                    const int64_t got = s.Read(text, len);
                    const size_t n = strnlen(text, static_cast<size_t>(got));
                    if (n > 0)
                        IOParams.GIF_COMMENTLIST.Add(std::string(text, n));
                }
            } else {
                SkipSubBlocks(s);
            }
            continue;
        }
        if (intro != 0x2C)
            continue;  // stray bytes between blocks

        // The image descriptor follows its 0x2C: left, top, width, height and a packed byte. Bit 7
        // of that byte flags a local table, bit 6 interlacing, and the low 3 bits give the table
        // size.
        uint8_t d[9];
        if (s.Read(d, 9) != 9)
            break;
        TFrameInfo f;
        f.Width = Word(d + 4);
        f.Height = Word(d + 6);
        const uint8_t packed = d[8];
        const bool hasLocal = (packed & 0x80) != 0;
        TTable local;
        // The local table is read even for frames that are skipped, so the stream stands at the
        // frame's data either way.
        if (hasLocal)
            ReadTable(s, packed & 7, local);
        if (NumFrames != wanted) {
            s.Skip(1);  // minimum code size
            SkipSubBlocks(s);
            ++NumFrames;
            continue;
        }
        Report(Progress, 30);
        if (Aborted(Progress))
            break;
        const TTable& map = hasLocal ? local : global;
        f.Transparent = (gcePacked & 1) != 0;
        f.TransparentIndex = gceTransparent;
        // The transparent colour is looked up whether or not the frame flags transparency.
        IOParams.GIF_TRANSPCOLOR = map[gceTransparent];
        IOParams.GIF_XPOS = Word(d);
        IOParams.GIF_YPOS = Word(d + 2);
        IOParams.WIDTH = f.Width;
        IOParams.HEIGHT = f.Height;
        IOParams.GIF_DELAYTIME = gceDelay;
        IOParams.GIF_TRANSPARENT = f.Transparent;
        IOParams.GIF_INTERLACED = (packed & 0x40) != 0;
        // Bits 2 to 4 of the control extension's packed byte hold the disposal method.
        IOParams.GIF_DISPOSAL = static_cast<TIEGIFAction>((gcePacked >> 2) & 7);

        TIndices indices;
        // A preview fills the parameters but skips the pixel data, so no indices are made and no
        // bitmap is built.
        if (Preview) {
            s.Skip(1);
            SkipSubBlocks(s);
        } else {
            const int64_t pixels = int64_t(f.Width) * f.Height;
            // One 12-bit code stands for at most 4096 pixels.
            if (!s.CheckSize(uint64_t(f.Width), uint64_t(f.Height), 1, 4096 * 8 / 12))
                break;
            // Zeros where the data ends early.
            indices.resize(static_cast<size_t>(pixels));
            std::fill(indices.begin(), indices.end(), uint8_t(0));
            // The position before decoding is kept so that a decoder which reads nothing from the
            // stream can be caught as a failure.
            const int64_t before = s.Position();
            if (decode)
                decode(s, f.Height, f.Width, IOParams.GIF_INTERLACED, indices.data());
            if (!decode || s.Position() == before) {
                s.Fail(decode ? "frame data not decoded" : "no LZW decoder");
                break;
            }
            Report(Progress, 70);
            if (Aborted(Progress))
                break;
        }
        // The depth follows the table the frame uses. A size field of 7 gives 8 bits and 256 map
        // entries; a size field of 0 gives 1 bit and 2 entries.
        IOParams.BITSPERSAMPLE = (hasLocal ? (packed & 7) : globalSize) + 1;
        IOParams.COLORMAPCOUNT = 1 << IOParams.BITSPERSAMPLE;
        IOParams.SetColorMap(map.data(), IOParams.COLORMAPCOUNT);
        if (!Preview) {
            // A huge frame whose data stopped right at the end of the stream
            // is a damaged file, not a picture.
            if (IOParams.BITSPERSAMPLE != 1 && (f.Width > 65000 || f.Height > 65000) &&
                s.Left() < 2000) {
                s.Fail("huge frame without its data");
                break;
            }
            if (Bitmap)
                BuildBitmap(Bitmap, indices, f, map, IOParams, AlphaChannel, NoAlpha);
        }
        ++NumFrames;
    }
    IOParams.SetImageCount(NumFrames);
    if (!Aborted(Progress))
        Report(Progress, 100);
}

void ReadGIF(const std::string& FileName, TIEBitmap* Bitmap, int32_t& NumFrames, TIOParamsVals& IOParams,
             TProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaChannel, bool NoAlpha)
{
    // A file read always decodes the pixels and never previews.
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    ReadGIFStream(f, Bitmap, NumFrames, IOParams, Progress, false, AlphaChannel, NoAlpha);
}

void GIFReadImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                        bool Preview)
{
    int32_t frames = 0;
    std::unique_ptr<TIEMask> alpha;
    // A preview also asks for no alpha, so no mask is made. Otherwise a mask made for the frame is
    // copied into the bitmap's own alpha channel.
    ReadGIFStream(Stream, Bitmap, frames, IOParams, Progress, Preview, alpha, Preview);
    if (alpha && Bitmap)
        Bitmap->GetAlphaChannel()->CopyFromTIEMask(alpha.get());
}

bool GIFTryStream(TStream& Stream, int32_t)
{
    char sig[3] = {};
    // Only the three signature bytes are checked, not the version. The stream is left three bytes
    // further on.
    return Stream.Read(sig, 3) == 3 && std::memcmp(sig, "GIF", 3) == 0;
}

int32_t EnumGIFIm(const std::string& FileName)
{
    try {
        TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
        TIOParamsVals params;
        // The frame count starts at 0 and only rises, so it never equals -1 and every frame is
        // skipped and counted. No bitmap is built, since the bitmap is null and the read is a
        // preview.
        params.GIF_IMAGEINDEX = -1;  // no frame is decoded, every frame counted
        std::atomic<bool> abort{false};
        TProgressRec progress;
        progress.AbortFlag = &abort;
        int32_t frames = 0;
        std::unique_ptr<TIEMask> alpha;
        ReadGIFStream(f, nullptr, frames, params, progress, true, alpha, true);
        return frames;
    } catch (...) {
        return 0;
    }
}

// --- writing -----------------------------------------------------------------------

namespace {

// Writes through SafeStreamWrite into the caller's abort flag (or one of our
// own when the record has none).
class TGIFOut {
public:
    // A caller without an abort flag gets FOwn, which nothing here ever sets.
    TGIFOut(TStream& s, TProgressRec& p) : FStream(s), FFlag(p.AbortFlag ? *p.AbortFlag : FOwn) {}
    void Bytes(const void* data, int64_t n) { SafeStreamWrite(FStream, FFlag, data, n); }
    void Byte(uint8_t b) { Bytes(&b, 1); }
    void Word(int32_t v)
    {
        const uint8_t w[2] = {uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF)};
        Bytes(w, 2);
    }

private:
    TStream& FStream;
    std::atomic<bool> FOwn{false};
    std::atomic<bool>& FFlag;
};

// Index of the colour, or -1: cached for runs of one colour.
class TIndexOf {
public:
    explicit TIndexOf(const TIEQuantizer& q) : FQ(q) {}
    int32_t operator()(TRGB c)
    {
        // FLastIndex starts at -2, so the first call always asks the quantizer. After that, a -1
        // answer for a missing colour is cached like any other index.
        if (c == FLast && FLastIndex >= -1)
            return FLastIndex;
        FLast = c;
        FLastIndex = FQ.GetRGBIndex(c);
        return FLastIndex;
    }

private:
    const TIEQuantizer& FQ;
    TRGB FLast{0, 0, 0};
    int32_t FLastIndex = -2;
};

} // namespace

TGIFFrameCode::TGIFFrameCode(TIEBitmap* Bitmap, TIOParamsVals& IOParams, bool WideWhenColourful)
{
    HasAlpha = Bitmap->GetHasAlphaChannel();
    TIEBitmap* alpha = HasAlpha ? Bitmap->GetAlphaChannel() : nullptr;
    // Whatever an earlier file left in BITSPERSAMPLE, a GIF holds 1 to 8 bits.
    // One bit keeps a picture's two colours, or its one opaque colour and
    // transparency; more opaque colours beside transparency take two bits.
    int32_t b = std::clamp(IOParams.BITSPERSAMPLE, 1, 8);
    bool oneBit = b == 1;
    TRGB two[2] = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
    bool keyedColour = false;  // index 0 the opaque colour, 1 transparent
    // With transparency, one bit leaves room for just one opaque colour beside the transparent
    // slot. two[0] is handed to IEOpaqueColours and becomes index 0's colour when it reports at
    // most one. Two or more opaque colours widen the depth to 8 bits, or to 2 bits.
    if (oneBit && HasAlpha) {
        if (IEOpaqueColours(Bitmap, [alpha](int32_t y) { return static_cast<const uint8_t*>(alpha->GetScanLine(y)); },
                            two[0]) <= 1)
            keyedColour = true;
        else
            b = WideWhenColourful ? 8 : 2;
        oneBit = false;
    }

    // The bitmap to encode: the caller's, or a converted copy of it.
    TIEBitmap* src = Bitmap;
    const TIEPixelFormat format = Bitmap->GetPixelFormat();
    // A one-bit picture not stored as 1-bit is reduced to two colours by IETwoColourBits. When
    // that gives nothing, the frame either goes to 8 bits or is converted to 1-bit black and
    // white.
    if (oneBit && format != ie1g) {
        FCopy = IETwoColourBits(Bitmap, two[0], two[1]);
        if (FCopy) {
            src = FCopy.get();
        } else if (WideWhenColourful) {
            oneBit = false;
            b = 8;
        } else {
            two[0] = TRGB{0, 0, 0};
            two[1] = TRGB{255, 255, 255};
            FCopy = std::make_unique<TIEBitmap>();
            FCopy->Assign(Bitmap);
            FCopy->SetPixelFormat(ie1g);
            src = FCopy.get();
        }
    }
    if (!oneBit && !keyedColour &&
        (format == ie1g || format == ieCMYK || format == ie48RGB || format == ieCIELab)) {
        // Colour formats the quantizer would take for grey go through 24 bits.
        FCopy = std::make_unique<TIEBitmap>();
        FCopy->Assign(Bitmap);
        FCopy->ConvertToPixelFormat(ie24RGB);
        src = FCopy.get();
    }
    FSourceFormat = src->GetPixelFormat();
    const int32_t w = src->GetWidth(), h = src->GetHeight();
    Width = w;
    Height = h;

    // E is the number of entries colours may use. With alpha, the last of the 2^b entries is kept
    // for transparency: b = 2 gives E = 3 with index 3 transparent, and the keyed one-bit case
    // gives E = 1 with index 1 transparent.
    int32_t E = 1 << b;
    if (HasAlpha) {
        --E;
        IOParams.GIF_TRANSPARENT = true;
    }
    IOParams.BITSPERSAMPLE = b;
    Bits = b;
    Entries = E;

    // There is one index byte per pixel in rows of w bytes, followed by nine more bytes; assign
    // zeroes every byte.
    Indices.assign(static_cast<size_t>(w) * h + 9, 0);
    // In the keyed case, any pixel whose alpha is below 255 gets index 1 and every other pixel
    // index 0.
    if (keyedColour) {
        Palette[0] = two[0];
        for (int32_t y = 0; y < h; ++y) {
            const auto* a = static_cast<const uint8_t*>(alpha->GetScanLine(y));
            uint8_t* out = Indices.data() + static_cast<size_t>(y) * w;
            for (int32_t x = 0; x < w; ++x)
                out[x] = a[x] < 255 ? 1 : 0;
        }
    } else if (FSourceFormat != ie1g) {
        // The quantizer fills Palette with at most E colours taken from src.
        FQuantizer = std::make_unique<TIEQuantizer>(src, Palette, E, -1, 0);
        TIndexOf indexOf(*FQuantizer);
        // Indices of a palette longer than the table go to the nearest entry
        // that is in it.
        uint8_t remap[256];
        // For a palette bitmap with E = 3, palette index 7 maps to whichever of entries 0 to 2 is
        // nearest its colour. remap is built for every format but only read for ie8p.
        for (int32_t i = 0; i < 256; ++i)
            remap[i] = static_cast<uint8_t>(
                i < E ? i
                      : _GetSimilColor(Palette, E, FSourceFormat == ie8p ? src->GetPalette(i) : TRGB{0, 0, 0}));
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* out = Indices.data() + static_cast<size_t>(y) * w;
            const uint8_t* a = alpha ? static_cast<const uint8_t*>(alpha->GetScanLine(y)) : nullptr;
            if (FSourceFormat == ie8p) {
                const auto* row = static_cast<const uint8_t*>(src->GetScanLine(y));
                for (int32_t x = 0; x < w; ++x)
                    out[x] = remap[row[x]];
            } else if (FSourceFormat == ie24RGB) {
                const auto* row = static_cast<const TRGB*>(src->GetScanLine(y));
                // A colour the quantizer cannot place gives -1, which the clamp turns into entry
                // 0.
                for (int32_t x = 0; x < w; ++x)
                    out[x] = static_cast<uint8_t>(std::clamp(indexOf(row[x]), 0, E - 1));
            } else {
                for (int32_t x = 0; x < w; ++x)
                    out[x] = static_cast<uint8_t>(std::clamp(indexOf(src->GetPixels(x, y)), 0, E - 1));
            }
            // Any pixel that is not fully opaque takes index E, the slot kept past the colours,
            // whatever colour index it got above.
            if (a)
                for (int32_t x = 0; x < w; ++x)
                    if (a[x] < 255)
                        out[x] = static_cast<uint8_t>(E);
        }
    } else {
        // A 1-bit source keeps its bits as indices 0 and 1, shown in two's colours.
        Palette[0] = two[0];
        Palette[1] = two[1];
        for (int32_t y = 0; y < h; ++y) {
            const auto* row = static_cast<const uint8_t*>(src->GetScanLine(y));
            uint8_t* out = Indices.data() + static_cast<size_t>(y) * w;
            for (int32_t x = 0; x < w; ++x)
                out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
    }
    // When the quantizer found an exact palette, FUsed is the count of its distinct colours, so
    // entries from FUsed on hold no pixel's colour. Otherwise FUsed is E and no entry counts as
    // free.
    FUsed = FQuantizer && FQuantizer->HasExactPalette() ? static_cast<int32_t>(FQuantizer->ExactPalette().size())
                                                        : E;
}

TGIFFrameCode::~TGIFFrameCode() = default;

std::vector<uint8_t> TGIFFrameCode::FileTable() const
{
    // The file's table always has 2^Bits entries, the transparent slot included. For example, Bits
    // = 2 writes 4 entries, or 12 bytes, in red, green, blue order.
    const int32_t entries = 1 << Bits;
    std::vector<uint8_t> table(static_cast<size_t>(entries) * 3);
    for (int32_t i = 0; i < entries; ++i) {
        table[size_t(i) * 3] = Palette[i].r;
        table[size_t(i) * 3 + 1] = Palette[i].g;
        table[size_t(i) * 3 + 2] = Palette[i].b;
    }
    return table;
}

// Its own entry, else an entry no pixel uses, else the nearest one; the
// nearest one straight away for bitmaps the quantizer did not index by colour.
int32_t TGIFFrameCode::IndexOfColour(TRGB Colour) const
{
    if (FSourceFormat != ie24RGB)
        return _GetSimilColor(Palette, Entries, Colour);
    // A colour not in Palette gives a negative or out-of-range index. Then the first unused entry
    // is taken; for example, 5 exact colours among 256 entries give index 5.
    int32_t i = FQuantizer ? FQuantizer->GetRGBIndex(Colour) : -1;
    if (i < 0 || i >= Entries)
        i = FUsed < Entries ? FUsed : _GetSimilColor(Palette, Entries, Colour);
    return i;
}

int32_t TGIFFrameCode::TransparentIndex(const TIOParamsVals& IOParams) const
{
    // With alpha, the transparent slot is the entry just past the colours. Without alpha, the
    // stored transparent colour is matched like any other colour.
    return HasAlpha ? Entries : IndexOfColour(IOParams.GIF_TRANSPCOLOR);
}

std::vector<uint8_t> TGIFFrameCode::ControlExtension(const TIOParamsVals& IOParams) const
{
    const int32_t delay = IOParams.GIF_DELAYTIME;
    // The graphic control extension is: introducer, label, block size 4, packed flags (bit 0
    // transparency, bits 2 to 4 disposal), the delay low byte first, the transparent index, and a
    // terminating zero block.
    return {0x21,
            0xF9,
            0x04,
            static_cast<uint8_t>((IOParams.GIF_TRANSPARENT ? 1 : 0) |
                                 ((static_cast<int32_t>(IOParams.GIF_DISPOSAL) & 7) << 2)),
            static_cast<uint8_t>(delay & 0xFF),
            static_cast<uint8_t>((delay >> 8) & 0xFF),
            static_cast<uint8_t>(TransparentIndex(IOParams)),
            0};
}

void WriteGIFStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    Report(Progress, 0);
    if (Aborted(Progress) || !Bitmap)
        return;
    // The whole bitmap is reduced to indices up front. Passing false keeps a one-bit request from
    // widening to 8 bits when it has more colours.
    auto frame = std::make_unique<TGIFFrameCode>(Bitmap, IOParams, false);
    Report(Progress, 30);
    if (Aborted(Progress))
        return;

    const int32_t w = frame->Width, h = frame->Height, b = frame->Bits;
    TGIFOut out(Stream, Progress);
    char sig[6];
    // The first six characters of GIF_VERSION become the signature when it has that many;
    // otherwise GIF89a is used.
    std::memcpy(sig, IOParams.GIF_VERSION.size() >= 6 ? IOParams.GIF_VERSION.data() : "GIF89a", 6);
    out.Bytes(sig, 6);
    out.Word(w);
    out.Word(h);
    // The packed byte flags a global table and sets both the colour resolution and the table size
    // to Bits - 1. Bits = 8 gives 0xF7, and Bits = 1 gives 0x80.
    out.Byte(static_cast<uint8_t>(0x80 | ((b - 1) << 4) | (b - 1)));
    out.Byte(static_cast<uint8_t>(frame->IndexOfColour(IOParams.GIF_BACKGROUND)));
    // An aspect byte of 0 gives no pixel ratio.
    out.Byte(0);
    const std::vector<uint8_t> table = frame->FileTable();
    // The picture uses only this global table; the image descriptor's packed byte never flags a
    // local one.
    out.Bytes(table.data(), static_cast<int64_t>(table.size()));
    const std::vector<uint8_t> gce = frame->ControlExtension(IOParams);
    out.Bytes(gce.data(), static_cast<int64_t>(gce.size()));

    out.Byte(0x2C);
    out.Word(IOParams.GIF_XPOS);
    out.Word(IOParams.GIF_YPOS);
    out.Word(w);
    out.Word(h);
    out.Byte(IOParams.GIF_INTERLACED ? 0x40 : 0);
    Report(Progress, 70);
    if (Aborted(Progress))
        return;

    // With no encoder at all, the write stops after marking the progress record through SetAbort.
    const TGIFLZWCompFunc encode = IOParams.GIF_LZWCOMP ? IOParams.GIF_LZWCOMP : DefGIF_LZWCOMPFUNC;
    if (!encode) {
        iecodec::SetAbort(Progress);
        return;
    }
    // The encoder writes straight to Stream, not through out. The frame is dropped afterwards to
    // free the indices before the comments are written.
    encode(Stream, h, w, IOParams.GIF_INTERLACED, frame->Indices.data(), b);
    frame.reset();

    // Each comment in sub-blocks of at most 255 bytes; empty ones would end
    // the extension early.
    out.Byte(0x21);
    // The comment extension is written even when there are no comments, as just its label and the
    // zero terminator.
    out.Byte(0xFE);
    for (int32_t i = 0; i < IOParams.GIF_COMMENTLIST.Count(); ++i) {
        const std::string& c = IOParams.GIF_COMMENTLIST[i];
        // A 600-byte comment goes out as sub-blocks of 255, 255 and 90 bytes.
        for (size_t p = 0; p < c.size(); p += 255) {
            const size_t n = std::min<size_t>(255, c.size() - p);
            out.Byte(static_cast<uint8_t>(n));
            out.Bytes(c.data() + p, static_cast<int64_t>(n));
        }
    }
    out.Byte(0);
    // 0x3B is the trailer that the reader stops at.
    out.Byte(0x3B);
    Report(Progress, 100);
}

void WriteGIF(const std::string& FileName, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    TSafeFileStream f(FileName);
    WriteGIFStream(f, Bitmap, IOParams, Progress);
    // The file is committed only when nothing aborted the write.
    if (!Aborted(Progress))
        f.Commit();
}
