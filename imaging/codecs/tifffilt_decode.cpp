// The TIFF strip and tile decoder: allocates the page's bitmap, decompresses
// each strip or tile row by row (none, CCITT, LZW, PackBits; JPEG through the
// JPEG reader), unpacks the samples, undoes the predictor and turns each row
// into the bitmap's pixels. Every row is clipped to the page, every read to
// the strip's bytes.
#include "imaging/codecs/tifffilt_decode.h"

#include <algorithm>
#include <cstring>

#include "imaging/codecs/iecodecio.h"
#include "imaging/codecs/iejpeg.h"
#include "imaging/codecs/jpegfilt.h"
#include "imaging/codecs/iereadcontext.h"
#include "imaging/codecs/jpegfilt_tools.h"
#include "imaging/codecs/tiffccitt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/pixel/vivezuzio_colors.h"
#include "platform/base/Streams.h"

namespace {

using iecodec::Aborted;
using iecodec::SetAbort;

// A read-only stream over a block the caller keeps.
class TBlockStream : public TCustomMemoryStream {
public:
    TBlockStream(const uint8_t* p, int64_t n) { SetPointer(const_cast<uint8_t*>(p), n); }
    // Write reports zero bytes written, so anything written through this stream is dropped; reads
    // come from the block passed to the constructor.
    int64_t Write(const void*, int64_t) override { return 0; }
};

// Picks the bitmap format for the page. One-bit, one-sample pages that are not palette pages
// always become ie1g, even when native formats are off; every other layout is ie24RGB unless
// native formats are on. With them on, 16-bit CMYK needs exactly 4 samples while 8-bit CMYK takes
// 4 or more, so ph 5, b 16, s 5 still falls through to ie24RGB.
TIEPixelFormat TargetFormat(const TTIFFVars& v)
{
    const bool native = v.Params && v.Params->ISNATIVEPIXELFORMAT;
    const int32_t s = v.SamplesPerPixel, b = v.BitsPerSample, ph = v.PhotometricInterpretation;
    if (b == 1 && s == 1 && ph != 3)
        return ie1g;
    if (!native)
        return ie24RGB;
    if (b == 8 && s == 1 && ph == 3)
        return ie8p;
    if (b == 8 && s == 1 && (ph == 0 || ph == 1))
        return ie8g;
    if (b == 16 && s == 1 && (ph == 0 || ph == 1))
        return ie16g;
    if (ph == 5 && ((b == 8 && s > 3) || (b == 16 && s == 4)))
        return ieCMYK;
    if (b == 16 && s == 3 && ph == 2)
        return ie48RGB;
    return ie24RGB;
}

// Bits per pixel of each target format. Anything not listed counts as 24, which matches ie24RGB.
// DecodeBlock sizes Out from it and PutRow turns it into a byte offset.
int32_t FormatBits(TIEPixelFormat f)
{
    switch (f) {
    case ie1g: return 1;
    case ie8p:
    case ie8g: return 8;
    case ie16g: return 16;
    case ieCMYK: return 32;
    case ie48RGB: return 48;
    default: return 24;
    }
}

// Read position inside one strip or tile. Cursor is a byte offset for stored, compression-2 and
// PackBits rows, and BitPos is a bit offset for compression 3 and 4. RefLine carries the previous
// row for 2D coding. LZW is the decoder's opaque state, kept between rows of the same block.
struct TRowState {
    const uint8_t* Data = nullptr;
    int64_t Count = 0;
    int64_t Cursor = 0;
    int64_t BitPos = 0;
    std::vector<uint8_t> RefLine;
    void* LZW = nullptr;
    TTIFFLZWDecompFunc LZWFunc = nullptr;

    // LZWFunc is only set once a row went through LZW, so the state is handed back, with null data
    // and zero sizes, only for blocks that used it.
    ~TRowState()
    {
        if (LZW && LZWFunc)
            LZWFunc(nullptr, 0, 0, LZW);
    }
};

// rrEnd means the block has no data for another row. rrFail means the LZW decoder returned null;
// the caller then aborts the page.
enum TRowResult { rrOK, rrEnd, rrFail };

// Decompresses one row of BytesPerRow bytes into Out; Row points at it (or,
// for stored rows, straight at the strip's bytes). LZW rows with the 8-bit
// predictor have it undone on the way.
TRowResult DecompressRow(const TTIFFVars& v, TRowState& st, uint8_t* out, const uint8_t*& row, int64_t bytesPerRow,
                         int32_t width)
{
    // Row defaults to the caller's buffer; only stored rows repoint it.
    row = out;
    switch (v.Compression) {
    // Only whole rows are taken. With Count 100 and bytesPerRow 30, three rows are read (Cursor
    // 90), and the fourth gives rrEnd because 90 + 30 > 100.
    case 1:
        if (st.Cursor + bytesPerRow > st.Count)
            return rrEnd;
        row = st.Data + st.Cursor;
        st.Cursor += bytesPerRow;
        return rrOK;
    case 2:
        if (st.Cursor >= st.Count)
            return rrEnd;
        // The cursor moves on by the number the line decoder returns for this row.
        st.Cursor += CCITTHuffmanGetLine(out, st.Data + st.Cursor, st.Count - st.Cursor, width, v.FillOrder);
        return rrOK;
    case 3:
        if (st.BitPos >= st.Count * 8)
            return rrEnd;
        // T4Options bit 0 selects 2D coding. RefLine holds the previous decoded row between calls,
        // and the returned bit position is where the next row starts.
        if (v.T4Options & 1)
            st.BitPos = CCITT3_2D_GetLine(out, st.Data, st.Count, width, st.RefLine.data(), st.BitPos, v.FillOrder, true);
        else
            st.BitPos = _CCITTHuffmanGetLine(out, st.Data, st.Count, width, st.BitPos, v.FillOrder);
        return rrOK;
    case 4:
        if (st.BitPos >= st.Count * 8)
            return rrEnd;
        // Compression 4 is always 2D. The last argument comes from T4Options bit 2.
        st.BitPos = CCITT3_2D_GetLine(out, st.Data, st.Count, width, st.RefLine.data(), st.BitPos, v.FillOrder,
                                      (v.T4Options & 4) != 0);
        return rrOK;
    case 5: {
        // Each call passes the whole block and the wanted row length; st.LZW keeps the decoder's
        // place between rows. The byte count is clamped because the decoder takes 32-bit sizes.
        st.LZWFunc = v.LZWDecompFunc;
        const uint8_t* p = v.LZWDecompFunc(st.Data, int32_t(bytesPerRow),
                                           int32_t(std::min<int64_t>(st.Count, INT32_MAX)), st.LZW);
        if (!p)
            return rrFail;
        if (v.Predictor == 2 && v.BitsPerSample == 8) {
            // The decoder's buffer is its dictionary: the sums go to Out.
            const int64_t spp = std::min<int64_t>(v.SamplesPerPixel, bytesPerRow);
            // spp is capped at the row length so the first-pixel memcpy stays inside the row. With
            // spp 3, decoded bytes 10,20,30,1,2,3 become 10,20,30,11,22,33.
            if (spp == 3) {
                // One running sum a channel, so the three chains overlap.
                uint8_t r = 0, g = 0, b = 0;
                int64_t i = 0;
                for (; i + 3 <= bytesPerRow; i += 3) {
                    out[i] = r = uint8_t(r + p[i]);
                    out[i + 1] = g = uint8_t(g + p[i + 1]);
                    out[i + 2] = b = uint8_t(b + p[i + 2]);
                }
                // Any bytes after the last whole pixel add the output byte three places back.
                for (; i < bytesPerRow; ++i)
                    out[i] = uint8_t(p[i] + (i >= 3 ? out[i - 3] : 0));
            } else {
                // The first pixel is copied as is, and each later byte adds the output byte one
                // pixel back, wrapping at 256. With spp 1, decoded bytes 5,1,1 become 5,6,7.
                std::memcpy(out, p, size_t(spp));
                for (int64_t i = spp; i < bytesPerRow; ++i)
                    out[i] = uint8_t(p[i] + out[i - spp]);
            }
        } else {
            std::memcpy(out, p, size_t(bytesPerRow));
        }
        return rrOK;
    }
    // PackBits: a control byte c of 0 or more copies c + 1 literal bytes, -127..-1 repeats the
    // next byte 1 - c times, and -128 is skipped. Literals are clipped to the strip's end; bytes
    // that spill past the row's end are still consumed, not carried over to the next row.
    case 32773: {
        if (st.Cursor >= st.Count)
            return rrEnd;
        int64_t n = 0;
        while (n < bytesPerRow && st.Cursor < st.Count) {
            const int8_t c = int8_t(st.Data[st.Cursor++]);
            if (c >= 0) {
                // A control byte of 4 asks for 5 literal bytes, or fewer if the strip ends first.
                const int64_t k = std::min<int64_t>(c + 1, st.Count - st.Cursor);
                const int64_t put = std::min(k, bytesPerRow - n);
                std::memcpy(out + n, st.Data + st.Cursor, size_t(put));
                n += put;
                st.Cursor += k;
            } else if (c != -128) {
                if (st.Cursor >= st.Count)
                    break;
                // A control byte of -3 writes the next byte 4 times, clipped to the room left in
                // the row.
                const int64_t put = std::min<int64_t>(1 - c, bytesPerRow - n);
                std::memset(out + n, st.Data[st.Cursor++], size_t(put));
                n += put;
            }
        }
        // A strip that runs out mid-row leaves the rest of the row zero.
        if (n < bytesPerRow)
            std::memset(out + n, 0, size_t(bytesPerRow - n));
        return rrOK;
    }
    // Any other code leaves Out as it was and still reports success.
    default:
        return rrOK;
    }
}

// Unpacks samples of 2..7 bits to one byte each, undoes the predictor and
// spreads 4-bit grey. Row holds the decompressed bytes; the result is in Out.
const uint8_t* UnpackRow(const TTIFFVars& v, const uint8_t* row, std::vector<uint8_t>& out, int32_t width,
                         int32_t samples)
{
    // For 2..7-bit samples, and for 1-bit palette pages, the bits are read most-significant first
    // as one unbroken stream across the row, one sample per output byte. For example, 4-bit byte
    // 0xA3 gives 10 then 3. CCITT rows are never unpacked, since they stay 1-bit.
    const int32_t bits = v.BitsPerSample;
    const bool ccitt = v.Compression >= 2 && v.Compression <= 4;
    const uint8_t* r = row;
    const bool paletteBits = v.PhotometricInterpretation == 3 && bits == 1;
    if ((bits >= 2 && bits <= 7 && !ccitt) || paletteBits) {
        const int64_t n = int64_t(width) * samples;
        out.resize(size_t(n));
        int64_t bit = 0;
        for (int64_t i = 0; i < n; ++i) {
            uint32_t val = 0;
            for (int32_t k = 0; k < bits; ++k, ++bit)
                val = val << 1 | ((row[bit >> 3] >> (7 - (bit & 7))) & 1);
            out[size_t(i)] = uint8_t(val);
        }
        r = out.data();
    }
    // This only runs for LZW. Here r still points at the decompressed row in Raw, so the
    // const_cast writes into a buffer the caller owns.
    if (v.Predictor == 2 && v.Compression == 5) {
        // 8-bit samples had it undone while decompressing; 16-bit rows are
        // the decompressed copy.
        uint8_t* w = r == row ? const_cast<uint8_t*>(row) : out.data();
        if (bits == 16) {
            // Sums start at the second pixel. Each sample adds the one a pixel back (2 * samples
            // bytes earlier) and wraps at 16 bits in the file's byte order. For example,
            // little-endian 0x0100 followed by the difference 0x00FF gives 0x01FF.
            for (int64_t i = samples; i < int64_t(width) * samples; ++i) {
                uint8_t* a = w + 2 * i;
                const uint8_t* b = a - 2 * samples;
                if (v.Intel) {
                    const uint16_t s = uint16_t((a[0] | a[1] << 8) + (b[0] | b[1] << 8));
                    a[0] = uint8_t(s);
                    a[1] = uint8_t(s >> 8);
                } else {
                    const uint16_t s = uint16_t((a[0] << 8 | a[1]) + (b[0] << 8 | b[1]));
                    a[0] = uint8_t(s >> 8);
                    a[1] = uint8_t(s);
                }
            }
        }
    }
    // 4-bit grey spans the whole 8-bit range (15 is white), as other readers
    // show it.
    if (bits == 4 && !ccitt && (v.PhotometricInterpretation == 0 || v.PhotometricInterpretation == 1)) {
        // For 4-bit non-CCITT rows the unpack step above always ran, so this writes to the
        // Unpacked buffer. Every sample is scaled, so 8 becomes 136 and 15 becomes 255.
        uint8_t* w = r == row ? const_cast<uint8_t*>(row) : out.data();
        for (int64_t i = 0; i < int64_t(width) * samples; ++i)
            w[i] = uint8_t(w[i] * 17);
    }
    return r;
}

// Intel means little-endian: bytes 12 34 read as 0x3412, otherwise as 0x1234.
inline uint16_t Sample16(const uint8_t* p, bool intel)
{
    return intel ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
}

// Returns the most significant byte in the file's byte order, so 16-bit samples go down to 8 bits
// by dropping the low byte.
inline uint8_t High8(const uint8_t* p, bool intel)
{
    return intel ? p[1] : p[0];
}

// One unpacked row into Dst (Width pixels of the bitmap's format) and the
// alpha row (null without mask). False for layouts the decoder does not draw.
bool ConvertRow(const TTIFFVars& v, TIEPixelFormat fmt, const uint8_t* s, uint8_t* dst, uint8_t* alpha,
                int32_t width, std::vector<uint8_t>& work)
{
    // 8-bit output rows are in BGR order. Each branch writes Width pixels to dst, and writes alpha
    // only when the caller passed a row for it.
    const int32_t spp = v.SamplesPerPixel, bits = v.BitsPerSample, ph = v.PhotometricInterpretation;
    TIOParamsVals* params = v.Params;
    // Plain 3-sample RGB without alpha goes through the colour conversion function with the page's
    // parameters. Other layouts are swapped to BGR by hand, taking alpha from the fourth sample.
    if (ph == 2 && spp >= 3 && bits == 8) {
        if (spp == 3 && !alpha) {
            IEConvertColorFunction(const_cast<uint8_t*>(s), iecmsRGB, dst, iecmsBGR, width, params);
            return true;
        }
        for (int32_t x = 0; x < width; ++x, s += spp, dst += 3) {
            dst[0] = s[2];
            dst[1] = s[1];
            dst[2] = s[0];
            if (alpha)
                alpha[x] = s[3];
        }
        return true;
    }
    if (ph == 2 && spp >= 3 && bits == 16) {
        // ie48RGB keeps the full 16-bit samples in R, G, B order. Otherwise the high bytes are
        // written as BGR.
        if (fmt == ie48RGB) {
            auto* d = reinterpret_cast<uint16_t*>(dst);
            for (int32_t x = 0; x < width; ++x, s += 2 * spp)
                for (int k = 0; k < 3; ++k)
                    *d++ = Sample16(s + 2 * k, v.Intel);
            return true;
        }
        for (int32_t x = 0; x < width; ++x, s += 2 * spp, dst += 3) {
            dst[0] = High8(s + 4, v.Intel);
            dst[1] = High8(s + 2, v.Intel);
            dst[2] = High8(s, v.Intel);
            if (alpha && spp >= 4)
                alpha[x] = High8(s + 6, v.Intel);
        }
        return true;
    }
    // One 16-bit sample with RGB photometric is read as 5-5-5: 0x7C00 gives red 248 with green and
    // blue 0.
    if (ph == 2 && spp == 1 && bits == 16) {
        for (int32_t x = 0; x < width; ++x, s += 2, dst += 3) {
            const uint16_t c = Sample16(s, v.Intel);
            dst[2] = uint8_t(((c >> 10) & 31) << 3);
            dst[1] = uint8_t(((c >> 5) & 31) << 3);
            dst[0] = uint8_t((c & 31) << 3);
        }
        return true;
    }
    // Palette indexes are clamped to the last entry, so an index past the ColorMap shows the last
    // colour.
    if (ph == 3) {
        if (v.Palette.empty())
            return false;
        const size_t n = v.Palette.size();
        if (spp == 2 && bits == 8) {
            for (int32_t x = 0; x < width; ++x, s += 2, dst += 3) {
                const TRGB c = v.Palette[std::min<size_t>(s[0], n - 1)];
                std::memcpy(dst, &c, 3);
                if (alpha)
                    alpha[x] = uint8_t(255 - s[1]);
            }
            return true;
        }
        if (spp == 1 && bits <= 8) {
            // Indexes are copied straight into the bitmap; TIFFDecodePage loaded the bitmap's
            // palette from the parameters' COLORMAP.
            if (fmt == ie8p) {
                std::memcpy(dst, s, size_t(width));
                return true;
            }
            for (int32_t x = 0; x < width; ++x, dst += 3) {
                const TRGB c = v.Palette[std::min<size_t>(s[x], n - 1)];
                std::memcpy(dst, &c, 3);
            }
            return true;
        }
        return false;
    }
    if (ph == 0 || ph == 1) {
        // Photometric 0 (WhiteIsZero) is inverted so that 0 shows white; photometric 1 is copied
        // as is.
        const bool inv = ph == 0;
        if (spp == 1 && (bits == 8 || bits == 4)) {
            if (fmt == ie8g) {
                for (int32_t x = 0; x < width; ++x)
                    dst[x] = inv ? uint8_t(255 - s[x]) : s[x];
                return true;
            }
            for (int32_t x = 0; x < width; ++x, dst += 3)
                dst[0] = dst[1] = dst[2] = inv ? uint8_t(255 - s[x]) : s[x];
            return true;
        }
        if (spp == 2 && bits == 8) {
            for (int32_t x = 0; x < width; ++x, s += 2, dst += 3) {
                dst[0] = dst[1] = dst[2] = inv ? uint8_t(255 - s[0]) : s[0];
                if (alpha)
                    alpha[x] = s[1];
            }
            return true;
        }
        if (spp == 1 && bits == 16) {
            // Files whose Software string starts with that fixed prefix are scaled with a shift of
            // 4 instead of 8, so 0x0FF0 gives 0xFF rather than 0x0F.
            const int shift = v.Software.compare(0, 15, "Look@Molli v1.1") == 0 ? 4 : 8;
            if (fmt == ie16g) {
                auto* d = reinterpret_cast<uint16_t*>(dst);
                for (int32_t x = 0; x < width; ++x, s += 2)
                    d[x] = inv ? uint16_t(~Sample16(s, v.Intel)) : Sample16(s, v.Intel);
                return true;
            }
            for (int32_t x = 0; x < width; ++x, s += 2, dst += 3) {
                uint16_t g = Sample16(s, v.Intel);
                if (inv)
                    g = uint16_t(~g);
                dst[0] = dst[1] = dst[2] = uint8_t(g >> shift);
            }
            return true;
        }
        // One-bit rows are copied as whole bytes, rounded up. The inversion test is flipped for
        // CCITT rows, so WhiteIsZero inverts stored rows while BlackIsZero inverts CCITT ones.
        if (spp == 1 && bits == 1) {
            const int64_t n = (int64_t(width) + 7) / 8;
            const bool ccitt = v.Compression >= 2 && v.Compression <= 4;
            const bool invert = (ph == 0 && !ccitt) || (ph == 1 && ccitt);
            for (int64_t i = 0; i < n; ++i)
                dst[i] = invert ? uint8_t(~s[i]) : s[i];
            return true;
        }
        return false;
    }
    // Only the first four samples of each pixel are used; the stride skips the others. Each value
    // is stored as 255 minus the sample (the high byte for 16-bit). It is written straight into an
    // ieCMYK row, or staged in Work and converted to BGR.
    if (ph == 5 && spp >= 4 && (bits == 8 || bits == 16)) {
        const int32_t step = bits / 8;
        uint8_t* c = dst;
        if (fmt != ieCMYK) {
            work.resize(size_t(width) * 4);
            c = work.data();
        }
        for (int32_t x = 0; x < width; ++x, s += spp * step)
            for (int k = 0; k < 4; ++k)
                c[4 * x + k] = uint8_t(255 - (step == 2 ? High8(s + 2 * k, v.Intel) : s[k]));
        if (fmt != ieCMYK)
            IEConvertColorFunction(c, iecmsCMYK, dst, iecmsBGR, width, params);
        return true;
    }
    if (ph == 8 && spp == 3 && bits == 8) {
        IEConvertColorFunction(const_cast<uint8_t*>(s), iecmsCIELab, dst, iecmsBGR, width, params);
        return true;
    }
    // Returning false makes DecodeBlock abort the page.
    return false;
}

// Holds the page's shared state for all its blocks. Raw, Unpacked, Out, Work and AlphaRow are
// reused from row to row and block to block, and Rows accumulates over every strip or tile for
// progress.
struct TDecoder {
    TTIFFEnv& Env;
    TIEReadContext& In;
    TTIFFVars& V;
    TIEBitmap* Bitmap;
    TProgressRec& Progress;
    TIEPixelFormat Fmt;
    int32_t FmtBits;
    int32_t Rows = 0;  // done, for progress
    std::vector<uint8_t> Raw, Unpacked, Out, Work, AlphaRow;

    // With ImageHeight 200, the fiftieth row reports 25 percent.
    void Step()
    {
        ++Rows;
        if (Progress.OnProgress && V.ImageHeight > 0)
            iecodec::Report(Progress, int32_t(int64_t(Rows) * 100 / V.ImageHeight));
    }

    // Copies Width pixels of Out to row Y of the bitmap at pixel X, clipped.
    void PutRow(const uint8_t* out, const uint8_t* alpha, int32_t y, int32_t x, int32_t width)
    {
        // The right edge is clipped. A tile at x 96 and 16 pixels wide on a 100-pixel page copies
        // only 4 pixels.
        if (y < 0 || y >= V.ImageHeight || x >= V.ImageWidth)
            return;
        const int32_t w = std::min(width, V.ImageWidth - x);
        auto* row = static_cast<uint8_t*>(Bitmap->GetScanLine(y));
        // The one-bit copy starts at byte x / 8 and rounds its length up to whole bytes.
        if (Fmt == ie1g) {
            // Tiles are whole bytes wide (a multiple of 16 pixels).
            std::memcpy(row + x / 8, out, size_t((int64_t(w) + 7) / 8));
        } else {
            const int32_t bpp = FmtBits / 8;
            // When the row was converted straight into the bitmap, out already is the destination,
            // so the copy is skipped.
            if (row + int64_t(x) * bpp != out)
                std::memmove(row + int64_t(x) * bpp, out, size_t(int64_t(w) * bpp));
        }
        if (alpha && V.AlphaChannel) {
            // Any drawn alpha row marks the channel as not full.
            V.AlphaChannel->Full = false;
            std::memcpy(V.AlphaChannel->GetScanLine(y) + x, alpha, size_t(w));
        }
    }

    // One strip or tile of Count bytes: Rows x Width pixels at (X, FirstRow).
    void DecodeBlock(const uint8_t* data, int64_t count, int32_t firstRow, int32_t rows, int32_t width, int32_t x)
    {
        // JPEG blocks are decoded whole into a separate bitmap, not row by row.
        if (V.Compression == 7) {
            DecodeJpegBlock(data, count, firstRow, width, rows, x);
            return;
        }
        const int32_t spp = V.SamplesPerPixel;
        // For example, width 10, one 4-bit sample: (40 + 7) / 8 = 5 bytes.
        const int64_t bytesPerRow = (int64_t(width) * spp * V.BitsPerSample + 7) / 8;
        TRowState st;
        st.Data = data;
        st.Count = count;
        // The 2D reference line starts as all 0xFF bytes, one byte longer than a one-bit row.
        st.RefLine.assign(size_t((int64_t(width) + 7) / 8 + 1), 0xFF);
        // Raw must hold either a packed row or a one-bit CCITT row of the same width, whichever is
        // larger, plus 8 bytes to spare.
        Raw.resize(size_t(std::max<int64_t>(bytesPerRow, (int64_t(width) + 7) / 8)) + 8);
        Out.resize(size_t((int64_t(width) * FmtBits + 7) / 8) + 8);
        const bool wantAlpha = V.AlphaChannel != nullptr;
        if (wantAlpha)
            AlphaRow.resize(size_t(width));
        // A page abort, whether set here or by the progress handler, stops the block between rows.
        for (int32_t j = 0; j < rows && !Aborted(Progress); ++j) {
            const int32_t y = firstRow + j;
            if (y >= V.ImageHeight)
                break;
            const uint8_t* raw = nullptr;
            // raw may point into the block itself (stored rows) or into Raw.
            const TRowResult r = DecompressRow(V, st, Raw.data(), raw, bytesPerRow, width);
            if (r == rrFail) {
                SetAbort(Progress);
                break;
            }
            if (r == rrEnd)
                break;
            const uint8_t* s = UnpackRow(V, raw, Unpacked, width, spp);
            // A block that covers the page from x 0 is converted straight into the bitmap row.
            // One-bit rows always go through Out, and so does a block wider than the page, so that
            // converting Width pixels cannot run past the scanline.
            const bool direct = x == 0 && width >= V.ImageWidth && Fmt != ie1g;
            uint8_t* dst = direct ? static_cast<uint8_t*>(Bitmap->GetScanLine(y)) : Out.data();
            if (direct && width > V.ImageWidth) {
                dst = Out.data();  // the block is wider than the page: clip through the row buffer
            }
            if (!ConvertRow(V, Fmt, s, dst, wantAlpha ? AlphaRow.data() : nullptr, width, Work)) {
                // A layout the decoder does not draw (or a palette page without
                // its palette) fails the page: its rows would keep whatever
                // the memory held.
                SetAbort(Progress);
                return;
            }
            // Alpha reaches the bitmap only for layouts with an alpha sample. Otherwise the row
            // converted into AlphaRow is not used.
            PutRow(dst, wantAlpha && HasAlphaSample() ? AlphaRow.data() : nullptr, y, x, width);
            Step();
        }
    }

    // True for RGB with 4 or more samples and for any 2-sample layout (grey or palette plus
    // alpha).
    bool HasAlphaSample() const
    {
        const int32_t s = V.SamplesPerPixel;
        return (V.PhotometricInterpretation == 2 && s >= 4) || s == 2;
    }

    void DecodeJpegBlock(const uint8_t* data, int64_t count, int32_t firstRow, int32_t width, int32_t rows, int32_t x)
    {
        // The strip and the shared JPEGTables are read through separate streams over blocks this
        // object keeps.
        TBlockStream strip(data, count);
        std::unique_ptr<TBlockStream> tables;
        if (!V.JPEGTables.empty())
            tables = std::make_unique<TBlockStream>(V.JPEGTables.data(), int64_t(V.JPEGTables.size()));
        // Each strip goes through its own parameters record, so the caller's
        // keeps the page's size and metadata.
        TIOParamsVals params;
        params.ISNATIVEPIXELFORMAT = V.Params ? V.Params->ISNATIVEPIXELFORMAT : false;
        TIEBitmap tmp;
        // The inner progress record starts from the page's abort flag.
        TProgressRec progress;
        progress.AbortFlag = Progress.AbortFlag;
        const bool rgb = V.PhotometricInterpretation == 2;
        try {
            ReadJPegStream(strip, tables.get(), &tmp, params, progress, false, rgb && tables, false, true, false);
        } catch (const EIEJpegException&) {
            SetAbort(Progress);  // damaged tables: the page fails like damaged data
        }
        // An empty result draws nothing and leaves Rows unchanged.
        if (Aborted(Progress) || tmp.IsEmpty())
            return;
        if (tmp.GetPixelFormat() != Fmt)
            tmp.ConvertToPixelFormat(Fmt);
        // For RGB strips that come with tables and a 24-bit page, the red and blue bytes of every
        // pixel are swapped.
        if (rgb && tables && Fmt == ie24RGB)
            for (int32_t y = 0; y < tmp.GetHeight(); ++y) {
                auto* r = static_cast<uint8_t*>(tmp.GetScanLine(y));
                for (int32_t i = 0; i < tmp.GetWidth(); ++i)
                    std::swap(r[3 * i], r[3 * i + 2]);
            }
        // The copy is clipped to the decoded size, the block's size and the page. A 256-pixel tile
        // at x 900 on a 1000-pixel page copies 100 columns.
        const int32_t w = std::min({width, tmp.GetWidth(), V.ImageWidth - x});
        const int32_t h = std::min({rows, tmp.GetHeight(), V.ImageHeight - firstRow});
        if (w > 0 && h > 0)
            tmp.CopyRectTo(Bitmap, 0, 0, x, firstRow, w, h);
        Rows += h;
        // A zero-height page reports 100 percent instead of dividing by zero.
        iecodec::Report(Progress, V.ImageHeight ? int32_t(int64_t(Rows) * 100 / V.ImageHeight) : 100);
    }

    // The block at Offset of Count bytes (0: to the end of the stream).
    bool ReadBlock(int64_t offset, int64_t count, std::vector<uint8_t>& block)
    {
        // Offsets are relative to Env.StreamBase. A count of zero or less, or one past the end,
        // reads to the end of the stream: at 900 with size 1000 and count 500, 100 bytes are read.
        // Returns false when nothing could be read.
        const int64_t size = In.End();
        const int64_t at = Env.StreamBase + offset;
        if (offset < 0 || at >= size)
            return false;
        if (count <= 0 || count > size - at)
            count = size - at;
        block.resize(size_t(count));
        In.Seek(at, soBeginning);
        block.resize(size_t(In.Read(block.data(), count)));
        return !block.empty();
    }

    void Strips()
    {
        std::vector<uint8_t> block;
        // Without RowsPerStrip the whole page is one strip.
        const int32_t rps = V.RowsPerStrip > 0 ? V.RowsPerStrip : V.ImageHeight;
        if (V.PlanarConfiguration == 2) {
            PlanarStrips(rps);
            return;
        }
        for (size_t i = 0; i < V.StripOffsets.size() && !Aborted(Progress); ++i) {
            const int64_t first = int64_t(i) * rps;
            if (first >= V.ImageHeight)
                break;
            // Offsets and counts are int32 values taken as unsigned, so negative entries read as
            // large values. A missing count becomes 0, which reads to the end of the stream.
            const int64_t count = i < V.StripByteCounts.size() ? uint32_t(V.StripByteCounts[i]) : 0;
            // A strip that cannot be read is skipped, and its rows keep whatever Allocate left in
            // them.
            if (!ReadBlock(uint32_t(V.StripOffsets[i]), count, block))
                continue;
            DecodeBlock(block.data(), int64_t(block.size()), int32_t(first),
                        int32_t(std::min<int64_t>(rps, V.ImageHeight - first)), V.ImageWidth, 0);
        }
    }

    // Three planes of 8-bit RGB: strips i, n + i and 2n + i.
    void PlanarStrips(int32_t rps)
    {
        // Other planar layouts return without drawing anything and without aborting.
        if (V.PhotometricInterpretation != 2 || V.SamplesPerPixel != 3 || V.BitsPerSample != 8 || Fmt != ie24RGB)
            return;
        // Plane k of strip i is entry k * n + i: with 30 offsets, n is 10 and strip 2 uses entries
        // 2, 12 and 22.
        const size_t n = V.StripOffsets.size() / 3;
        std::vector<uint8_t> blocks[3];
        // A one-sample copy of the page's values makes DecompressRow and UnpackRow work on
        // single-plane rows of ImageWidth bytes.
        TTIFFVars plane = V;
        plane.SamplesPerPixel = 1;
        plane.Predictor = V.Predictor;
        const int64_t bytesPerRow = V.ImageWidth;
        for (size_t i = 0; i < n && !Aborted(Progress); ++i) {
            const int64_t first = int64_t(i) * rps;
            if (first >= V.ImageHeight)
                break;
            TRowState st[3];
            std::vector<uint8_t> rows[3], unpacked[3];
            bool ok = true;
            for (int k = 0; k < 3; ++k) {
                const size_t idx = k * n + i;
                const int64_t count = idx < V.StripByteCounts.size() ? uint32_t(V.StripByteCounts[idx]) : 0;
                // After one failed read the later planes are not read, and the whole strip is
                // skipped.
                ok = ok && ReadBlock(uint32_t(V.StripOffsets[idx]), count, blocks[k]);
                st[k].Data = blocks[k].data();
                st[k].Count = int64_t(blocks[k].size());
                st[k].RefLine.assign(size_t(bytesPerRow / 8 + 2), 0xFF);
                rows[k].resize(size_t(bytesPerRow) + 8);
            }
            if (!ok)
                continue;
            const int32_t nrows = int32_t(std::min<int64_t>(rps, V.ImageHeight - first));
            // The three planes are decoded in step, one row each. An end or failure in any plane
            // stops the planar decode altogether, not just this strip.
            for (int32_t j = 0; j < nrows && !Aborted(Progress); ++j) {
                const uint8_t* p[3];
                for (int k = 0; k < 3; ++k) {
                    const uint8_t* raw = nullptr;
                    const TRowResult r = DecompressRow(plane, st[k], rows[k].data(), raw, bytesPerRow, V.ImageWidth);
                    if (r == rrFail) {
                        SetAbort(Progress);
                        return;
                    }
                    if (r == rrEnd)
                        return;
                    p[k] = UnpackRow(plane, raw, unpacked[k], V.ImageWidth, 1);
                }
                // Plane 0 (red) goes to byte 2 of each pixel, giving BGR order.
                auto* d = static_cast<uint8_t*>(Bitmap->GetScanLine(int32_t(first) + j));
                for (int32_t x = 0; x < V.ImageWidth; ++x) {
                    d[3 * x] = p[2][x];
                    d[3 * x + 1] = p[1][x];
                    d[3 * x + 2] = p[0][x];
                }
                Step();
            }
        }
    }

    void Tiles(const std::vector<int32_t>& offsets, const std::vector<int32_t>& counts)
    {
        // Either tile size being zero or negative fails the page, as does planar tiling.
        if (V.TileWidth <= 0 || V.TileLength <= 0 || V.PlanarConfiguration == 2) {
            SetAbort(Progress);
            return;
        }
        if (Fmt != ie24RGB && Fmt != ie1g && Fmt != ie8g && Fmt != ie8p && Fmt != ie16g) {
            SetAbort(Progress);
            return;
        }
        // For example, a 100-pixel width with 16-pixel tiles gives 7 tiles across.
        const int64_t across = (int64_t(V.ImageWidth) + V.TileWidth - 1) / V.TileWidth;
        const int64_t down = (int64_t(V.ImageHeight) + V.TileLength - 1) / V.TileLength;
        // Only tiles that are both listed and inside the tile grid are decoded.
        const int64_t n = std::min<int64_t>(int64_t(offsets.size()), across * down);
        std::vector<uint8_t> block;
        for (int64_t i = 0; i < n && !Aborted(Progress); ++i) {
            // Tiles run row by row. With 7 across and 16-pixel tiles, tile 9 sits at x 32, y 16.
            const int64_t x = (i % across) * V.TileWidth;
            const int64_t y = (i / across) * V.TileLength;
            const int64_t count = size_t(i) < counts.size() ? uint32_t(counts[size_t(i)]) : 0;
            if (!ReadBlock(uint32_t(offsets[size_t(i)]), count, block))
                continue;
            // The full tile size is passed on: DecodeBlock stops at the page's bottom and PutRow
            // clips the right edge.
            DecodeBlock(block.data(), int64_t(block.size()), int32_t(y), V.TileLength, V.TileWidth, int32_t(x));
        }
    }

    void OldJpeg()
    {
        // The interchange offset is used when set; otherwise the first strip offset is.
        int64_t start = uint32_t(V.JPEGInterchangeFormat);
        if (start == 0 && !V.StripOffsets.empty())
            start = uint32_t(V.StripOffsets[0]);
        const int64_t at = Env.StreamBase + start;
        if (at < 0 || at >= In.End())
            return;
        In.Seek(at, soBeginning);
        // The JPEG's length is measured from the current position, so the seek must come first.
        const int64_t length = IEGetJpegLength(In);
        if (length <= 0 || at + length > In.End())
            return;
        std::vector<uint8_t> block;
        if (!ReadBlock(start, length, block))
            return;
        TBlockStream js(block.data(), int64_t(block.size()));
        TIOParamsVals params;
        try {
            // The stream decodes straight into the page's bitmap, using the page's progress and a
            // fresh parameters record.
            ReadJPegStream(js, nullptr, Bitmap, params, Progress, false, false, false, false, true);
        } catch (const EIEJpegException&) {
            SetAbort(Progress);
        }
    }
};

}  // namespace

void TIFFDecodePage(TTIFFEnv& Env, TIEReadContext& In, TTIFFVars& V, TIEBitmap* Bitmap, TProgressRec& Progress)
{
    // The whole-stream JPEG path is taken when JPEGProc is at most 1 and either Compression is 6
    // or an interchange offset is set. For example, Compression 6 with JPEGProc 1 goes there,
    // while Compression 6 with JPEGProc 2 falls through and is refused below. This path runs
    // before any of the checks that follow.
    const bool oldJpeg = !(V.JPEGProc > 1 || (V.Compression != 6 && V.JPEGInterchangeFormat == 0));
    TDecoder d{Env, In, V, Bitmap, Progress, TargetFormat(V), 0, 0, {}, {}, {}, {}, {}};
    d.FmtBits = FormatBits(d.Fmt);
    if (oldJpeg) {
        d.OldJpeg();
        return;
    }
    if (V.ImageWidth <= 0 || V.ImageHeight <= 0) {
        SetAbort(Progress);
        return;
    }
    // Thumbnails larger than 400 pixels on a side are refused.
    if (V.Thumbnail && (V.ImageWidth > 400 || V.ImageHeight > 400)) {
        SetAbort(Progress);
        return;
    }
    // Sample layouts beyond any the decoder draws are refused before any row
    // size is computed from them.
    if (V.SamplesPerPixel < 1 || V.SamplesPerPixel > 16 || V.BitsPerSample < 1 || V.BitsPerSample > 32) {
        SetAbort(Progress);
        return;
    }
    // A compression the decoder does not know would give rows of nothing that
    // look loaded.
    switch (V.Compression) {
    case 1: case 2: case 3: case 4: case 5: case 7: case 32773:
        break;
    default:
        SetAbort(Progress);
        return;
    }
    if (V.PhotometricInterpretation == 3 && V.Palette.empty()) {
        // A palette page without a ColorMap has nothing to show.
        SetAbort(Progress);
        return;
    }
    // The page must be one its data could describe.
    const uint64_t rowBytes = (uint64_t(V.ImageWidth) * uint64_t(std::max(V.SamplesPerPixel, 1)) *
                                   uint64_t(std::clamp(V.BitsPerSample, 1, 64)) + 7) / 8;
    // Stored data is checked with ratio 1 and every compressed kind with 4096. If the check fails,
    // the function returns without allocating and without setting the abort.
    const uint64_t ratio = V.Compression == 1 ? 1 : 4096;
    if (!In.CheckSize(std::max<uint64_t>(rowBytes, (uint64_t(V.ImageWidth) * d.FmtBits + 7) / 8 / 24 + 1),
                      uint64_t(V.ImageHeight), 1, ratio, In.End()))
        return;
    Bitmap->Allocate(V.ImageWidth, V.ImageHeight, d.Fmt);
    // At most 256 ColorMap entries are copied into the bitmap's palette.
    if (d.Fmt == ie8p && V.Params)
        for (int32_t i = 0; i < std::min<int32_t>(V.Params->COLORMAPCOUNT, 256); ++i)
            Bitmap->SetPalette(i, V.Params->COLORMAP[i]);
    // Thumbnails start all zero, so rows that are never decoded show as that fill.
    if (V.Thumbnail)
        Bitmap->Fill(0);
    // The bitmap stays open for writing until the function returns, across all strips and tiles.
    TIEAccessScope scope(Bitmap, iedWrite);
    // One tile dimension is enough to choose tiling; Tiles then fails the page if the other is
    // missing. Without TileOffsets, tiles are looked for at the strip offsets.
    const bool tiled = V.TileWidth > 0 || V.TileLength > 0;
    if (tiled) {
        if (!V.TileOffsets.empty())
            d.Tiles(V.TileOffsets, V.TileByteCounts);
        else if (!V.StripOffsets.empty())
            d.Tiles(V.StripOffsets, V.StripByteCounts);
    } else if (!V.StripOffsets.empty()) {
        d.Strips();
    }
}
