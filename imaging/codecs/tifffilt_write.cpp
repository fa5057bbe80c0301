/*
 * Writes one bitmap as a little-endian TIFF page, either as a new file or linked into an existing
 * file at a chosen page index. TIFFWriteStream first settles the page layout (photometric, bits,
 * samples, compression, predictor, palette) into TWriteSettings, converting a copy of the bitmap
 * when that layout needs another pixel format. A TTagList then gathers the IFD entries while every
 * out-of-line value, the EXIF sub-IFD and the pixel data (TIFFWriteStrips with BuildRow and a
 * coder, or TIFFWriteOldJPEG) go to the stream as they come. The IFD is written last at an even
 * position; the header or the chosen earlier link is then patched to point at it, and the settings
 * actually used are written back to the parameters.
 */
#include "imaging/codecs/tifffilt_write.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imaging/codecs/iecodecio.h"
#include "imaging/codecs/jpegfilt.h"
#include "imaging/codecs/tiffccitt.h"
#include "imaging/codecs/tifffilt.h"
#include "imaging/core/ieannot.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieiptc.h"
#include "imaging/core/ietags.h"
#include "imaging/format/vivezuzio_defs.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/pixel/iebitmap_convert_rows.h"
#include "imaging/pixel/iequantizer.h"
#include "imaging/pixel/vivezuzio_colors.h"
#include "imaging/pixel/vivezuzproc_convert.h"
#include "platform/base/Numbers.h"
#include "platform/base/Streams.h"

namespace {

using iecodec::Aborted;
using iecodec::Report;
using iecodec::SetAbort;

// TIFF field type codes, as stored in an entry's Type field.
enum : uint16_t { tBYTE = 1, tASCII = 2, tSHORT = 3, tLONG = 4, tRATIONAL = 5, tUNDEFINED = 7, tSRATIONAL = 10 };

// Strips hold about this many bytes of the bitmap's rows.
constexpr int64_t kStripBytes = 524288;
// Uncompressed and PackBits data are handed to the stream in pieces of this size.
constexpr size_t kGatherBytes = size_t(1) << 16;
// Every offset is a 32-bit stream position.
constexpr int64_t kMaxOffset = 0xFFFFFFFFLL;

// Value holds either up to four inline bytes, packed as a little-endian number, or the offset of
// the data.
struct TTag {
    uint16_t Tag;
    uint16_t Type;
    uint32_t Count;
    uint32_t Value;
};

// The entries of one IFD under construction. Values longer than four bytes
// go to the stream at once (at an even position) and the entry points there.
class TTagList {
public:
    // Offsets count from Base, the position of the TIFF header.
    TTagList(TStream& s, TProgressRec& p, int64_t base) : Base(base), S(s), P(p) {}

    // Entries in the order added; WriteIFD sorts them by tag.
    std::vector<TTag> Tags;

    void Put(const void* data, int64_t n) { iecodec::Put(S, P, data, n); }

    // The stream position as an offset; past 4 GB the write cannot be
    // described and aborts.
    uint32_t Pos()
    {
        // Offsets are relative to Base, so a page appended to a file gets offsets that count from
        // that file's header.
        const int64_t pos = S.Position() - Base;
        if (pos < 0 || pos > kMaxOffset) {
            SetAbort(P);
            return 0;
        }
        return static_cast<uint32_t>(pos);
    }

    void AlignEven()
    {
        // Tests the absolute stream position, so offsets come out even only when Base is even.
        if (S.Position() & 1) {
            const uint8_t zero = 0;
            Put(&zero, 1);
        }
    }

    // Count values of Size bytes each: inline when they fit, else written.
    void AddRaw(uint16_t tag, uint16_t type, uint32_t count, const uint8_t* data, size_t size)
    {
        TTag t{tag, type, count, 0};
        // Inline bytes are read as a little-endian number that WriteIFD writes back with PutLE32,
        // so they land in their original order, left-justified: one SHORT 5 gives bytes 05 00 00
        // 00.
        if (size <= 4) {
            uint8_t inl[4] = {};
            if (size)
                std::memcpy(inl, data, size);
            t.Value = iecodec::GetLE32(inl);
        } else {
            // Out-of-line data is written at once, so it always precedes the IFD that lists it.
            AlignEven();
            t.Value = Pos();
            Put(data, static_cast<int64_t>(size));
        }
        Tags.push_back(t);
    }

    void AddLong(uint16_t tag, uint32_t v) { Tags.push_back({tag, tLONG, 1, v}); }
    // The mask keeps the value in the low two bytes, which become the first two bytes of the
    // field.
    void AddShort(uint16_t tag, uint32_t v) { Tags.push_back({tag, tSHORT, 1, v & 0xFFFF}); }

    void AddShortArray(uint16_t tag, const std::vector<uint32_t>& v)
    {
        std::vector<uint8_t> b(v.size() * 2);
        for (size_t i = 0; i < v.size(); ++i)
            iecodec::PutLE16(&b[i * 2], v[i]);
        AddRaw(tag, tSHORT, static_cast<uint32_t>(v.size()), b.data(), b.size());
    }

    void AddLongArray(uint16_t tag, const std::vector<uint32_t>& v)
    {
        std::vector<uint8_t> b(v.size() * 4);
        for (size_t i = 0; i < v.size(); ++i)
            iecodec::PutLE32(&b[i * 4], v[i]);
        AddRaw(tag, tLONG, static_cast<uint32_t>(v.size()), b.data(), b.size());
    }

    void AddRationalArray(uint16_t tag, const double* v, size_t n, bool isSigned = false)
    {
        std::vector<uint8_t> b(n * 8);
        for (size_t i = 0; i < n; ++i) {
            int32_t num, den;
            // Each value goes through IEDoubleToRational; e.g. 72 becomes 72000000/1000000.
            IEDoubleToRational(v[i], num, den);
            // Negative values only make sense as signed rationals.
            if (!isSigned && num < 0)
                num = 0;
            iecodec::PutLE32(&b[i * 8], static_cast<uint32_t>(num));
            iecodec::PutLE32(&b[i * 8 + 4], static_cast<uint32_t>(den));
        }
        AddRaw(tag, isSigned ? tSRATIONAL : tRATIONAL, static_cast<uint32_t>(n), b.data(), b.size());
    }

    void AddRational(uint16_t tag, double v) { AddRationalArray(tag, &v, 1); }
    void AddSRational(uint16_t tag, double v) { AddRationalArray(tag, &v, 1, true); }

    // Up to four characters inline, without a NUL.
    void AddMiniString(uint16_t tag, const std::string& s)
    {
        // Longer text is cut to four characters, e.g. "0230x" writes "0230".
        const size_t n = std::min<size_t>(s.size(), 4);
        AddRaw(tag, tASCII, static_cast<uint32_t>(n), reinterpret_cast<const uint8_t*>(s.data()), n);
    }

    void AddString(uint16_t tag, const std::string& s)
    {
        // An empty string writes no entry.
        if (s.empty())
            return;
        // Short strings go inline without a terminator: "abc" gets Count 3, while "Hello" is
        // stored out of line with its NUL, Count 6.
        if (s.size() <= 4) {
            AddMiniString(tag, s);
            return;
        }
        std::string z = s;
        z.push_back('\0');
        AddRaw(tag, tASCII, static_cast<uint32_t>(z.size()), reinterpret_cast<const uint8_t*>(z.data()), z.size());
    }

    // UTF-16 text and a zero character, as BYTEs.
    void AddWideString(uint16_t tag, const std::u16string& s)
    {
        if (s.empty())
            return;
        // Two bytes per code unit plus the zero unit: u"Hi" gives six bytes, stored out of line.
        std::vector<uint8_t> b((s.size() + 1) * 2, 0);
        for (size_t i = 0; i < s.size(); ++i)
            iecodec::PutLE16(&b[i * 2], s[i]);
        AddRaw(tag, tBYTE, static_cast<uint32_t>(b.size()), b.data(), b.size());
    }

    // The handler's IFD as one UNDEFINED value; its out-of-line value
    // offsets become stream positions in the copy written.
    void AddTagsBlock(uint16_t tag, TIETagsHandler* h)
    {
        if (!h)
            return;
        TMemoryStream& ms = h->Stream();
        const int64_t size = ms.Size();
        // Blocks too small, beyond 32-bit offsets, or whose entry table overruns them are skipped.
        if (size < 12 || size > kMaxOffset)
            return;
        std::vector<uint8_t> b(static_cast<size_t>(size));
        std::memcpy(b.data(), ms.Memory(), b.size());
        const uint32_t n = iecodec::GetLE16(b.data());
        if (2 + uint64_t(n) * 12 > b.size())
            return;
        AlignEven();
        // base is where the copy starts; the block's out-of-line offsets are taken to count from
        // the block's own start, so adding base turns them into file offsets: a value at 40 in a
        // block written at 1000 points to 1040.
        const uint32_t base = Pos();
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t* e = &b[2 + i * 12];
            // Entries of four bytes or fewer hold their value inline and stay as they are; an
            // unknown type gives size 0 and is left too.
            const uint64_t bytes = uint64_t(IETagTypeSize(iecodec::GetLE16(e + 2))) * iecodec::GetLE32(e + 4);
            if (bytes > 4)
                iecodec::PutLE32(e + 8, iecodec::GetLE32(e + 8) + base);
        }
        Put(b.data(), static_cast<int64_t>(b.size()));
        Tags.push_back({tag, tUNDEFINED, static_cast<uint32_t>(b.size()), base});
    }

    // Count, sorted entries and the next link at an even position; returns
    // that position.
    uint32_t WriteIFD(uint32_t next)
    {
        AlignEven();
        const uint32_t at = Pos();
        // Readers expect ascending tags; the stable sort keeps entries with the same tag in the
        // order added.
        std::stable_sort(Tags.begin(), Tags.end(), [](const TTag& a, const TTag& b) { return a.Tag < b.Tag; });
        std::vector<uint8_t> b(2 + Tags.size() * 12 + 4);
        iecodec::PutLE16(b.data(), static_cast<uint32_t>(Tags.size()));
        for (size_t i = 0; i < Tags.size(); ++i) {
            uint8_t* e = &b[2 + i * 12];
            iecodec::PutLE16(e, Tags[i].Tag);
            iecodec::PutLE16(e + 2, Tags[i].Type);
            iecodec::PutLE32(e + 4, Tags[i].Count);
            iecodec::PutLE32(e + 8, Tags[i].Value);
        }
        // next is 0 for the last page or, for an inserted page, the offset of the page it now
        // precedes.
        iecodec::PutLE32(&b[b.size() - 4], next);
        Put(b.data(), static_cast<int64_t>(b.size()));
        return at;
    }

    int64_t Base;

private:
    TStream& S;
    TProgressRec& P;
};

// The settings of one call.
struct TWriteSettings {
    TTIFFLZWCompFunc Lzw = nullptr;
    // TIFF Compression code: 1 none, 2 to 4 CCITT, 5 LZW, 6 old-style JPEG, 7 JPEG, 32773
    // PackBits.
    int32_t Compression = 1;
    bool G32D = false;
    int32_t FillOrder = 1;
    // TIFF photometric code, except that 7 stands for CIE L*a*b*, written as 8 in tag 262.
    int32_t Photometric = 2;
    int32_t Predictor = 1;
    // Set only when 24-bit pixels become palette indexes or grey levels; BuildRow asks it for each
    // pixel's index.
    std::unique_ptr<TIEQuantizer> Quantizer;
    TRGB Palette[256]{};
    // Entries filled by the two-colour case or the quantizer; with 0 the ColorMap stays zero.
    int32_t PaletteCount = 0;
    // Bits and samples per pixel as written; they fix the file row size.
    int32_t Bits = 8;
    int32_t Samples = 3;
    bool Alpha = false;
};

// One strip's CCITT coder state. G3 one-dimensional lines start with an EOL:
// other readers synchronise on them and cannot read the lines without.
class TIEFaxEncoder {
public:
    TIEFaxEncoder(int32_t compression, bool g32d, int32_t fillOrder, int32_t width, std::atomic<bool>* abort)
        : FCompression(compression), FG32D(g32d), FFillOrder(fillOrder), FWidth(width), FAbort(abort)
    {
    }

    void PutRow(const uint8_t* row, TStream& s)
    {
        // Compression 2 codes each row on its own; 3 and 4 carry a partial byte (FByte, FBits)
        // and, for 2D coding, the previous row FRef from row to row.
        if (FCompression == 2)
            CCITTHuffmanPutLine(row, FWidth, s, FAbort, FFillOrder);
        else if (FCompression == 4)
            CCITTHuffmanPutLineG4(row, FWidth, s, FByte, FBits, FRef, FAbort, FFillOrder);
        else if (FG32D)
            CCITTHuffmanPutLineG32D(row, FWidth, s, FByte, FBits, FRef, FAbort, FFillOrder);
        else
            CCITTHuffmanPutLineG3(row, FWidth, s, FByte, FBits, FAbort, FFillOrder, true);
    }

    void EndStrip(TStream& s)
    {
        // Codings 3 and 4 get a null row to end the strip; the reset then makes the next strip
        // start on a fresh byte and without a reference row.
        if (FCompression != 2)
            PutRow(nullptr, s);
        FByte = 0;
        FBits = 0;
        FRef.clear();
    }

private:
    int32_t FCompression;
    bool FG32D;
    int32_t FFillOrder;
    int32_t FWidth;
    std::atomic<bool>* FAbort;
    uint8_t FByte = 0;
    int32_t FBits = 0;
    std::vector<uint8_t> FRef;
};

// s marks the first byte not yet emitted, p the scan position. Runs of four or more equal bytes
// (at most 128) become a two-byte repeat, shorter ones stay in literal blocks of at most 128 bytes
// with header n - 1. Example: AAAAABC gives FC 41 (1 - 5 = -4) then 01 42 43.
void PackBits(const uint8_t* row, int32_t length, std::vector<uint8_t>& out)
{
    int32_t p = 0, s = 0;
    auto literal = [&](int32_t end) {
        while (s < end) {
            const int32_t n = std::min(end - s, 128);
            out.push_back(static_cast<uint8_t>(n - 1));
            out.insert(out.end(), row + s, row + s + n);
            s += n;
        }
    };
    while (p < length) {
        int32_t run = 1;
        while (p + run < length && run < 128 && row[p + run] == row[p])
            ++run;
        if (run >= 4) {
            // Pending literals go out first, so the output keeps the input's order.
            literal(p);
            out.push_back(static_cast<uint8_t>(1 - run));
            out.push_back(row[p]);
            p += run;
            s = p;
        } else {
            ++p;
            // A literal block is emitted as soon as it reaches 128 bytes, the most one header can
            // count.
            if (p - s == 128)
                literal(p);
        }
    }
    literal(length);
}

// Packs values of Bits bits (below 8) most significant bit first.
void PackLowBits(const std::vector<uint8_t>& values, int32_t bits, uint8_t* out, size_t outBytes)
{
    // Example at 4 bits: values 1 and 10 give the byte 0x1A; unused bits at the row's end stay
    // zero.
    std::memset(out, 0, outBytes);
    size_t bit = 0;
    const uint32_t mask = (1u << bits) - 1;
    for (uint8_t v : values) {
        const uint32_t x = v & mask;
        for (int32_t k = bits - 1; k >= 0; --k, ++bit)
            if (x >> k & 1)
                out[bit >> 3] |= static_cast<uint8_t>(0x80 >> (bit & 7));
    }
}

// One row of samples as the file stores it.
void BuildRow(TIEBitmap* img, int32_t y, TWriteSettings& ws, uint8_t* rowData, size_t rowBytes,
              std::vector<uint8_t>& tmp, TIOParamsVals& params)
{
    // A view over the caller's buffer, so the same code fills either the gather buffer or the row
    // buffer in place.
    struct {
        uint8_t* p;
        size_t n;
        uint8_t* data() { return p; }
        size_t size() const { return n; }
        uint8_t& operator[](size_t i) { return p[i]; }
        uint8_t* begin() { return p; }
        uint8_t* end() { return p + n; }
    } row{rowData, rowBytes};
    const int32_t w = img->GetWidth();
    const auto* src = static_cast<const uint8_t*>(img->GetScanLine(y));
    const int32_t bits = ws.Bits;
    // Writes one value per pixel: 8 bits as bytes, 16 bits little-endian, fewer bits packed
    // through tmp.
    auto putIndexes = [&](auto indexOf) {
        if (bits == 8) {
            for (int32_t x = 0; x < w; ++x)
                row[x] = static_cast<uint8_t>(indexOf(x));
        } else if (bits == 16) {
            for (int32_t x = 0; x < w; ++x)
                iecodec::PutLE16(&row[size_t(x) * 2], static_cast<uint32_t>(indexOf(x)));
        } else {
            tmp.resize(w);
            for (int32_t x = 0; x < w; ++x)
                tmp[x] = static_cast<uint8_t>(indexOf(x));
            PackLowBits(tmp, bits, row.data(), row.size());
        }
    };
    switch (img->GetPixelFormat()) {
    case ie1g:
        std::memcpy(row.data(), src, row.size());
        break;
    case ie8g:
        // 8-bit grey to 16 bits multiplies by 257 (255 gives 65535); to fewer bits keeps the top
        // bits, e.g. 200 at 4 bits gives 12.
        putIndexes([&](int32_t x) { return bits == 16 ? src[x] * 257 : src[x] >> (8 - std::min(bits, 8)); });
        break;
    case ie16g: {
        auto v = [&](int32_t x) { return iecodec::GetLE16(src + size_t(x) * 2); };
        // 16-bit grey at 8 bits keeps the high byte: 0xABCD gives 0xAB.
        putIndexes([&](int32_t x) { return bits == 16 ? v(x) : v(x) >> (16 - std::min(bits, 8)); });
        break;
    }
    case ieCMYK:
        // CMYK bytes are written inverted, four per pixel.
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<uint8_t>(~src[i]);
        break;
    case ie48RGB:
        std::memcpy(row.data(), src, row.size());
        break;
    case ie24RGB: {
        const auto* px = reinterpret_cast<const TRGB*>(src);
        if (ws.Photometric == 5) {
            // The converted CMYK bytes are inverted the same way as a CMYK bitmap's.
            IEConvertColorFunction(const_cast<uint8_t*>(src), iecmsBGR, row.data(), iecmsCMYK, w, &params);
            for (uint8_t& b : row)
                b = static_cast<uint8_t>(~b);
        } else if (ws.Photometric == 7) {
            IEConvertColorFunction(const_cast<uint8_t*>(src), iecmsBGR, row.data(), iecmsCIELab, w, &params);
        } else if (ws.Photometric == 1 || ws.Photometric == 3) {
            putIndexes([&](int32_t x) {
                const int32_t i = ws.Quantizer->GetRGBIndex(px[x]);
                // A negative index from the quantizer is written as 0.
                return bits == 16 ? std::max(i, 0) * 257 : std::max(i, 0);
            });
        } else {
            const int32_t n = ws.Alpha ? 4 : 3;
            uint8_t* d = row.data();
            if (ws.Alpha) {
                const auto* a = static_cast<const uint8_t*>(img->GetAlphaChannel()->GetScanLine(y));
                // With alpha each pixel becomes four bytes taken by channel name, red first and
                // alpha last.
                for (int32_t x = 0; x < w; ++x, d += 4) {
                    d[0] = px[x].r;
                    d[1] = px[x].g;
                    d[2] = px[x].b;
                    d[3] = a[x];
                }
            } else {
                IESwapRedBlueRow24(src, d, w);
            }
            // Differencing runs from the right so each pixel still subtracts its unchanged left
            // neighbour: 10, 12, 15 become 10, 2, 3, wrapping modulo 256.
            if (ws.Predictor == 2)
                for (int32_t x = w - 1; x > 0; --x)
                    for (int32_t c = 0; c < n; ++c)
                        row[size_t(x) * n + c] = static_cast<uint8_t>(row[size_t(x) * n + c] - row[size_t(x - 1) * n + c]);
        }
        break;
    }
    default:
        break;
    }
}

void WriteJpegInto(TStream& s, TIEBitmap* img, TIOParamsVals& params, TIOJPEGColorspace cs, TProgressRec& p)
{
    // The JPEG writer gets fresh parameters carrying only the TIFF quality and the colour space.
    TIOParamsVals tmp;
    tmp.JPEG_QUALITY = params.TIFF_JPEGQUALITY;
    tmp.JPEG_COLORSPACE = cs;
    try {
        WriteJPegStream(s, img, tmp, p);
    } catch (...) {
        // Any exception from the JPEG writer ends the page through the abort flag.
        SetAbort(p);
    }
}

// Pixel data in strips, then RowsPerStrip, StripOffsets and StripByteCounts.
void TIFFWriteStrips(TStream& s, TIEBitmap* img, TTagList& tags, TProgressRec& p, TWriteSettings& ws,
                     TIOParamsVals& params, TIOJPEGColorspace jpegCS)
{
    const int32_t w = img->GetWidth(), h = img->GetHeight();
    std::vector<uint32_t> offsets, counts;
    int32_t rowsPerStrip = h;
    // Compression 7 puts the whole image in one JPEG stream: one strip holding all rows.
    if (ws.Compression == 7) {
        const uint32_t start = tags.Pos();
        WriteJpegInto(s, img, params, jpegCS, p);
        offsets.push_back(start);
        counts.push_back(tags.Pos() - start);
    } else {
        const int64_t n = std::max<int64_t>(int64_t(h) * img->GetRowLen() / kStripBytes, 1);
        // Leftover rows make a last short strip: 1000 rows with 3 strips give 333 rows per strip
        // and a fourth strip of one row.
        rowsPerStrip = static_cast<int32_t>(std::max<int64_t>(h / n, 1));
        // File row size: 100 pixels at 4 bits and one sample take 50 bytes; 1-bit bitmaps use (w +
        // 7) / 8.
        const int64_t rowBytes = img->GetPixelFormat() == ie1g ? (int64_t(w) + 7) / 8
                                                                : (int64_t(w) * ws.Bits * ws.Samples + 7) / 8;
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes)), tmp, pending;
        // Uncompressed and PackBits rows gather in a buffer small enough to
        // stay in the cache, written whenever it is full and at each strip's
        // end (a strip's bytes follow one another in the file).
        const bool gather = ws.Compression == 1 || ws.Compression == 32773;
        // chunk holds at least one row, so the room test before each uncompressed row always
        // leaves space for it.
        const size_t chunk = std::max<size_t>(size_t(rowBytes), kGatherBytes);
        if (gather) {
            // Uncompressed rows are built straight into pending at offset used, so it is sized to
            // a full chunk; PackBits appends its output, so it starts empty.
            pending.resize(ws.Compression == 1 ? chunk : 0);
            pending.reserve(chunk + size_t(rowBytes) + size_t(rowBytes) / 128 + 2);  // a PackBits row past it
        }
        size_t used = 0;  // uncompressed bytes gathered in pending
        auto flush = [&] {
            // Uncompressed data is the first used bytes of the fixed buffer; PackBits data is all
            // of pending, which is then emptied.
            tags.Put(pending.data(), static_cast<int64_t>(ws.Compression == 1 ? used : pending.size()));
            used = 0;
            if (ws.Compression != 1)
                pending.clear();
        };
        // lzw is handed to the LZW function with every row; a call with a null row and length 0
        // ends the strip, after which lzw is set back to null.
        void* lzw = nullptr;
        TIEFaxEncoder fax(ws.Compression, ws.G32D, ws.FillOrder, w, p.AbortFlag);
        // Strip offsets come from the stream position, so each strip's byte count is the distance
        // to the next boundary.
        uint32_t stripStart = tags.Pos();
        for (int32_t y = 0; y < h && !Aborted(p); ++y) {
            Report(p, static_cast<int>(int64_t(y) * 100 / h));
            if (ws.Compression == 1) {
                if (used + size_t(rowBytes) > chunk)
                    flush();
                BuildRow(img, y, ws, pending.data() + used, size_t(rowBytes), tmp, params);
                used += size_t(rowBytes);
            } else {
                BuildRow(img, y, ws, row.data(), row.size(), tmp, params);
            }
            switch (ws.Compression) {
            case 2: case 3: case 4:
                fax.PutRow(row.data(), s);
                break;
            case 5:
                ws.Lzw(row.data(), static_cast<int32_t>(rowBytes), s, lzw);
                break;
            case 32773:
                PackBits(row.data(), static_cast<int32_t>(rowBytes), pending);
                if (pending.size() >= chunk)
                    flush();
                break;
            default:
                break;
            }
            // A strip ends every rowsPerStrip rows and at the last row; the coder is finished
            // first so the byte count includes its tail.
            if ((y + 1) % rowsPerStrip == 0 || y == h - 1) {
                if (gather) {
                    flush();
                } else if (ws.Compression == 5) {
                    ws.Lzw(nullptr, 0, s, lzw);
                    lzw = nullptr;
                } else if (ws.Compression >= 2 && ws.Compression <= 4) {
                    fax.EndStrip(s);
                }
                const uint32_t end = tags.Pos();
                offsets.push_back(stripStart);
                counts.push_back(end - stripStart);
                stripStart = end;
            }
        }
        // If the loop stopped inside a strip, its LZW state is still open and is ended here.
        if (lzw)
            ws.Lzw(nullptr, 0, s, lzw);
    }
    tags.AddLong(278, static_cast<uint32_t>(rowsPerStrip));
    // A single strip keeps both values inline as single LONGs.
    if (offsets.size() == 1) {
        tags.AddLong(273, offsets[0]);
        tags.AddLong(279, counts[0]);
    } else {
        tags.AddLongArray(273, offsets);
        tags.AddLongArray(279, counts);
    }
}

// Compression 6: one JPEG interchange stream, with the strip at its scan.
void TIFFWriteOldJPEG(TIEBitmap* img, TTagList& tags, TProgressRec& p, TIOParamsVals& params,
                      TIOJPEGColorspace jpegCS)
{
    TMemoryStream ms;
    WriteJpegInto(ms, img, params, jpegCS, p);
    if (Aborted(p))
        return;
    // The first FF DA pair marks the scan: the strip runs from there to the end, while
    // JPEGInterchangeFormat covers the whole stream. Without such a pair sos stays at size and the
    // strip is empty.
    const auto* data = static_cast<const uint8_t*>(ms.Memory());
    const int64_t size = ms.Size();
    int64_t sos = size;
    for (int64_t i = 0; i + 1 < size; ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xDA) {
            sos = i;
            break;
        }
    tags.AlignEven();
    const uint32_t at = tags.Pos();
    tags.Put(data, size);
    tags.AddLong(513, at);
    tags.AddLong(514, static_cast<uint32_t>(size));
    tags.AddLong(278, static_cast<uint32_t>(img->GetHeight()));
    tags.AddLong(279, static_cast<uint32_t>(size - sos));
    tags.AddLong(273, at + static_cast<uint32_t>(sos));
    // JPEGProc 1 and YCbCr subsampling 2, 2 are written as fixed values.
    tags.AddShort(512, 1);
    tags.AddShortArray(530, {2, 2});
}

// The EXIF set: the main IFD's tags and the EXIF sub-IFD, written at once.
void AddExifTags(TTagList& tags, TStream& s, TProgressRec& p, TIOParamsVals& pr)
{
    tags.AddString(270, pr.EXIF_IMAGEDESCRIPTION);
    if (Trunc(pr.EXIF_XRESOLUTION) != 0)
        tags.AddRational(282, Trunc(pr.EXIF_XRESOLUTION));
    if (Trunc(pr.EXIF_YRESOLUTION) != 0)
        tags.AddRational(283, Trunc(pr.EXIF_YRESOLUTION));
    tags.AddShort(274, static_cast<uint32_t>(pr.TIFF_ORIENTATION));
    // ResolutionUnit 2, inches.
    tags.AddShort(296, 2);
    tags.AddString(305, pr.EXIF_SOFTWARE);
    tags.AddWideString(40091, pr.EXIF_XPTITLE);
    tags.AddWideString(40092, pr.EXIF_XPCOMMENT);
    tags.AddWideString(40093, pr.EXIF_XPAUTHOR);
    tags.AddWideString(40094, pr.EXIF_XPKEYWORDS);
    tags.AddWideString(40095, pr.EXIF_XPSUBJECT);
    tags.AddString(315, pr.EXIF_ARTIST);
    tags.AddString(271, pr.EXIF_MAKE);
    tags.AddString(272, pr.EXIF_MODEL);
    tags.AddString(306, pr.EXIF_DATETIME);
    tags.AddRationalArray(318, pr.EXIF_WhitePoint, 2);
    tags.AddShort(531, static_cast<uint32_t>(pr.EXIF_YCBCRPOSITIONING));
    tags.AddRationalArray(319, pr.EXIF_PrimaryChromaticities, 6);
    tags.AddRationalArray(529, pr.EXIF_YCbCrCoefficients, 3);
    tags.AddRationalArray(532, pr.EXIF_ReferenceBlackWhite, 6);
    tags.AddString(33432, pr.EXIF_COPYRIGHT);

    // The EXIF sub-IFD shares the stream and Base: its values and its IFD are written now, after
    // the main IFD's values and before the pixel data, and the main IFD gets only its offset in
    // 34665.
    TTagList sub(s, p, tags.Base);
    sub.AddRational(33434, pr.EXIF_EXPOSURETIME);
    sub.AddRational(33437, pr.EXIF_FNUMBER);
    sub.AddShort(34850, static_cast<uint32_t>(pr.EXIF_EXPOSUREPROGRAM));
    // A second speed only when there is one: other readers show both.
    if (pr.EXIF_ISOSpeedRatings[1] != 0)
        sub.AddShortArray(34855, {static_cast<uint32_t>(pr.EXIF_ISOSpeedRatings[0]),
                                  static_cast<uint32_t>(pr.EXIF_ISOSpeedRatings[1])});
    else
        sub.AddShort(34855, static_cast<uint32_t>(pr.EXIF_ISOSpeedRatings[0]));
    sub.AddMiniString(36864, pr.EXIF_EXIFVERSION);
    sub.AddString(36867, pr.EXIF_DATETIMEORIGINAL);
    sub.AddString(36868, pr.EXIF_DATETIMEDIGITIZED);
    sub.AddRational(37122, pr.EXIF_COMPRESSEDBITSPERPIXEL);
    // APEX values below 1 are negative: signed rationals, as EXIF has them.
    sub.AddSRational(37377, pr.EXIF_SHUTTERSPEEDVALUE);
    sub.AddRational(37378, pr.EXIF_APERTUREVALUE);
    sub.AddSRational(37379, pr.EXIF_BRIGHTNESSVALUE);
    sub.AddSRational(37380, pr.EXIF_EXPOSUREBIASVALUE);
    sub.AddRational(37381, pr.EXIF_MAXAPERTUREVALUE);
    sub.AddRational(37382, pr.EXIF_SUBJECTDISTANCE);
    sub.AddShort(37383, static_cast<uint32_t>(pr.EXIF_METERINGMODE));
    sub.AddShort(37384, static_cast<uint32_t>(pr.EXIF_LIGHTSOURCE));
    sub.AddShort(37385, static_cast<uint32_t>(pr.EXIF_FLASH));
    sub.AddRational(37386, pr.EXIF_FOCALLENGTH);
    sub.AddString(37520, pr.EXIF_SUBSECTIME);
    sub.AddString(37521, pr.EXIF_SUBSECTIMEORIGINAL);
    sub.AddString(37522, pr.EXIF_SUBSECTIMEDIGITIZED);
    if (!pr.EXIF_FLASHPIXVERSION.empty())
        sub.AddMiniString(40960, pr.EXIF_FLASHPIXVERSION);
    sub.AddShort(40961, static_cast<uint32_t>(pr.EXIF_COLORSPACE));
    sub.AddShort(40962, static_cast<uint32_t>(pr.EXIF_EXIFIMAGEWIDTH));
    sub.AddShort(40963, static_cast<uint32_t>(pr.EXIF_EXIFIMAGEHEIGHT));
    sub.AddString(40964, pr.EXIF_RELATEDSOUNDFILE);
    sub.AddRational(41486, pr.EXIF_FOCALPLANEXRESOLUTION);
    sub.AddRational(41487, pr.EXIF_FOCALPLANEYRESOLUTION);
    sub.AddShort(41488, static_cast<uint32_t>(pr.EXIF_FOCALPLANERESOLUTIONUNIT));
    sub.AddRational(41493, pr.EXIF_EXPOSUREINDEX);
    sub.AddShort(41495, static_cast<uint32_t>(pr.EXIF_SENSINGMETHOD));
    sub.AddShort(41728, static_cast<uint32_t>(pr.EXIF_FILESOURCE));
    sub.AddShort(41729, static_cast<uint32_t>(pr.EXIF_SCENETYPE));
    if (!pr.EXIF_USERCOMMENT.empty())
        sub.AddString(37510, pr.EXIF_USERCOMMENTCODE + pr.EXIF_USERCOMMENT);
    if (pr.EXIF_TAGS && pr.EXIF_TAGS->GetTagsCount() > 0)
        sub.AddTagsBlock(37500, pr.EXIF_TAGS.get());
    // A sub-IFD has no following IFD, hence link 0.
    tags.AddLong(34665, sub.WriteIFD(0));
}

uint32_t ReadLE32At(TStream& s, int64_t pos, bool& ok)
{
    uint8_t b[4];
    s.SetPosition(pos);
    // ok tells whether all four bytes were read.
    ok = s.Read(b, 4) == 4;
    return iecodec::GetLE32(b);
}

// The insert walk: finds the link to redirect for page Index and counts the
// pages. Every IFD visited is remembered, so a cycle ends the walk as an
// error instead of looping.
bool FindInsertLink(TStream& s, int64_t start, int32_t index, int64_t& linkPos, uint32_t& oldValue, int32_t& pages)
{
    // Offsets count from start, the position of the file's header; the walk begins with its first
    // link at start + 4, reading little-endian.
    const int64_t size = s.Size();
    std::set<uint32_t> visited;
    int64_t at = start + 4;
    int32_t i = 0;
    linkPos = -1;
    for (;;) {
        bool ok;
        const uint32_t link = ReadLE32At(s, at, ok);
        if (!ok)
            return false;
        // The link chosen is the one met at step index, which points at page index, or the closing
        // 0 link when index is past the last page. Three pages, index 1: the link after page 0,
        // old value page 1; index 5: the 0 link after page 2. A negative index matches nothing and
        // the call fails.
        if (linkPos < 0 && (i == index || (link == 0 && i < index))) {
            linkPos = at;
            oldValue = link;
        }
        if (link == 0)
            break;
        // A repeated offset or an IFD beyond the stream ends the walk as a failure.
        if (!visited.insert(link).second || start + int64_t(link) + 2 > size)
            return false;
        uint8_t c[2];
        s.SetPosition(start + link);
        if (s.Read(c, 2) != 2)
            return false;
        // The next link follows the count and its 12-byte entries.
        at = start + int64_t(link) + 2 + int64_t(iecodec::GetLE16(c)) * 12;
        if (at + 4 > size)
            return false;
        ++i;
    }
    // pages counts the IFDs passed before the closing 0 link.
    pages = i;
    return linkPos >= 0;
}

}  // namespace

void IEDoubleToRational(double Value, int32_t& Numerator, int32_t& Denominator)
{
    // NaN and infinities become 0/1000000.
    if (!std::isfinite(Value))
        Value = 0;
    int64_t den = 1000000;
    // The denominator starts at 10^6 and shrinks tenfold until the numerator fits: 0.5 gives
    // 500000/1000000, 3000.25 gives 300025000/100000, and 1e10 gets denominator 1 with the
    // numerator clamped to 2147483647.
    while (den > 1 && std::fabs(Value) * double(den) > 2147483640.0)
        den /= 10;
    const double num = std::clamp(std::nearbyint(Value * double(den)), -2147483647.0, 2147483647.0);
    Numerator = static_cast<int32_t>(num);
    Denominator = static_cast<int32_t>(den);
}

void TIFFPackBitsEncode(const uint8_t* Row, int32_t Length, TStream& Stream, TProgressRec& Progress)
{
    std::vector<uint8_t> out;
    // Encodes one row and writes it at the stream's position.
    PackBits(Row, Length, out);
    iecodec::Put(Stream, Progress, out.data(), static_cast<int64_t>(out.size()));
}

// Returns 1 for a new file, the page count after insertion when Insert is set, and 0 when the page
// was not written.
int32_t TIFFWriteStream(TStream& Stream, bool Insert, TIEBitmap* Bitmap, TIOParamsVals& Params,
                        TProgressRec& Progress)
{
    // A bitmap without pixels has nothing to write; no bitmap at all writes
    // the descriptive tags only (an EXIF block).
    if (Bitmap && (Bitmap->IsEmpty() || Bitmap->GetWidth() < 1 || Bitmap->GetHeight() < 1)) {
        SetAbort(Progress);
        return 0;
    }
    TWriteSettings ws;
    TIEBitmap* img = Bitmap;
    std::unique_ptr<TIEBitmap> own;
    // The caller's bitmap is never converted: the copy is owned here and img points at it from
    // then on.
    auto copyAs = [&](TIEPixelFormat pf) {
        auto c = std::make_unique<TIEBitmap>();
        c->Assign(img);
        if (c->GetPixelFormat() != pf)
            c->ConvertToPixelFormat(pf);
        own = std::move(c);
        img = own.get();
    };

    TIOTIFFCompression compression = Params.TIFF_COMPRESSION;
    TIOTIFFPhotometInterpret photo = Params.TIFF_PHOTOMETINTEPRET;
    int32_t bits = Params.BITSPERSAMPLE;
    int32_t spp = Params.SAMPLESPERPIXEL;
    const bool jpeg = compression == ioTIFF_JPEG || compression == ioTIFF_OLDJPEG;

    // 1. The image to write. One bit keeps a picture's two colours as a
    // two-entry palette; only black and white make a bilevel page.
    bool twoColours = false;
    if (img) {
        const TIEPixelFormat pf = img->GetPixelFormat();
        const bool bilevel = bits == 1 && spp == 1;
        if (jpeg) {
            if (pf != ie24RGB)
                copyAs(ie24RGB);
        } else if (bilevel && pf != ie1g) {
            TRGB c0, c1;
            // When IETwoColourBits gives a bitmap, its colours c0 and c1 become palette entries 0
            // and 1; anything other than black then white counts as two colours and keeps that
            // palette.
            auto bw = IETwoColourBits(img, c0, c1);
            if (bw) {
                own = std::move(bw);
                img = own.get();
                twoColours = !(c0 == TRGB{0, 0, 0} && c1 == TRGB{255, 255, 255});
                ws.Palette[0] = c0;
                ws.Palette[1] = c1;
                ws.PaletteCount = twoColours ? 2 : 0;
            } else {
                copyAs(ie1g);
            }
        } else if (!bilevel && pf == ie1g) {
            copyAs(ie24RGB);
        } else if (pf == ie8p || pf == ie32f || pf == ieCIELab) {
            // Paletted and other formats go through the 24-bit road, where
            // the quantizer builds the palette the indexes refer to.
            copyAs(ie24RGB);
        }
        if (img->GetPixelFormat() == ie8g || img->GetPixelFormat() == ie16g) {
            // Grey bitmaps are written as grey samples.
            spp = 1;
            // Grey bitmaps keep a requested depth of 1 to 8 or 16; any other depth becomes their
            // own, 8 or 16.
            if (bits != 16 && (bits < 1 || bits > 8))
                bits = img->GetPixelFormat() == ie16g ? 16 : 8;
            if (photo != ioTIFF_RGBPALETTE)
                photo = ioTIFF_BLACKISZERO;
        }
    }
    const TIEPixelFormat pf = img ? img->GetPixelFormat() : ienull;

    // 2. Palette and grey reduction.
    if (img && !jpeg && spp == 1 && ((bits >= 2 && bits <= 8) || bits == 16) && pf == ie24RGB) {
        // 4 bits give a 16-colour palette; 16 bits ask for 256 entries.
        ws.PaletteCount = std::min(1 << std::min(bits, 8), 256);
        ws.Quantizer = std::make_unique<TIEQuantizer>(img, ws.Palette, ws.PaletteCount, -1, 0);
        // Quantized indexes keep only LZW or PackBits; any other compression becomes none.
        if (compression != ioTIFF_LZW && compression != ioTIFF_PACKBITS)
            compression = ioTIFF_UNCOMPRESSED;
        if (ws.Quantizer->Grey) {
            photo = ioTIFF_BLACKISZERO;
        } else {
            photo = ioTIFF_RGBPALETTE;
            // Palette indexes go up to 8 bits, so a 16-bit request writes 8; grey levels from the
            // quantizer keep 16 bits.
            if (bits == 16)
                bits = 8;
        }
    } else if ((pf == ie8g || pf == ie16g) && compression >= ioTIFF_CCITT1D && compression <= ioTIFF_G4FAX) {
        // Grey bitmaps are not fax coded; they are written uncompressed.
        compression = ioTIFF_UNCOMPRESSED;
    }

    // 3. Normalisation.
    if (photo == ioTIFF_RGBPALETTE && spp > 1)
        photo = ioTIFF_RGB;
    if (pf == ie48RGB) {
        spp = 3;
        bits = 16;
        photo = ioTIFF_RGB;
    }
    // More than 8 bits with several samples stays only for ie48RGB, restored below.
    if (bits > 8 && spp > 1) {
        spp = 3;
        bits = 8;
        photo = ioTIFF_RGB;
    }
    if ((photo == ioTIFF_WHITEISZERO || photo == ioTIFF_BLACKISZERO) && bits == 8 && spp == 3)
        photo = ioTIFF_RGB;
    if (photo == ioTIFF_RGB && spp == 1 && bits == 1)
        photo = ioTIFF_BLACKISZERO;
    if (photo == ioTIFF_YCBCR && compression != ioTIFF_JPEG)
        photo = ioTIFF_RGB;
    if (photo == ioTIFF_RGB && spp > 3)
        spp = 3;
    // Repeated because the rule above set an ie48RGB page to 8 bits.
    if (pf == ie48RGB) {
        spp = 3;
        bits = 16;
        photo = ioTIFF_RGB;
    }
    if (pf == ieCMYK) {
        spp = 4;
        bits = 8;
        photo = ioTIFF_CMYK;
    }
    switch (photo) {
    // Both grey interpretations are written as 1, black is zero.
    case ioTIFF_WHITEISZERO: case ioTIFF_BLACKISZERO: ws.Photometric = 1; break;
    case ioTIFF_RGBPALETTE: ws.Photometric = 3; break;
    case ioTIFF_CMYK: ws.Photometric = 5; spp = 4; break;
    case ioTIFF_CIELAB: ws.Photometric = 7; break;
    default: ws.Photometric = 2; break;
    }
    // Index and grey rows of a 24-bit image need the quantizer; without one
    // (an odd depth) the page is written as RGB.
    if (pf == ie24RGB && (ws.Photometric == 1 || ws.Photometric == 3) && !ws.Quantizer && !jpeg) {
        ws.Photometric = 2;
        spp = 3;
        bits = 8;
    }
    if (pf == ie1g)
        ws.Photometric = twoColours ? 3 : 1;

    // 4. Compression.
    bool invert = false;
    TIOJPEGColorspace jpegCS = Params.TIFF_JPEGCOLORSPACE;
    switch (compression) {
    case ioTIFF_CCITT1D: case ioTIFF_G3FAX1D: case ioTIFF_G3FAX2D: case ioTIFF_G4FAX:
        ws.Compression = compression == ioTIFF_CCITT1D ? 2 : compression == ioTIFF_G4FAX ? 4 : 3;
        ws.G32D = compression == ioTIFF_G3FAX2D;
        // 5. Only bilevel images are fax coded.
        if (pf == ie1g && !twoColours) {
            // Fax pages are written as WhiteIsZero (0), with the bits inverted below.
            ws.Photometric = 0;
            invert = true;
        } else {
            ws.Compression = 1;
        }
        break;
    case ioTIFF_LZW:
        // LZW needs a coder function, the caller's or the default; without either the page is
        // written uncompressed.
        ws.Lzw = Params.TIFF_LZWCOMP ? Params.TIFF_LZWCOMP : DefTIFF_LZWCOMPFUNC;
        ws.Compression = ws.Lzw ? 5 : 1;
        ws.Predictor = ws.Lzw ? 2 : 1;
        break;
    case ioTIFF_OLDJPEG: case ioTIFF_JPEG:
        ws.Compression = compression == ioTIFF_OLDJPEG ? 6 : 7;
        switch (jpegCS) {
        case ioJPEG_RGB: ws.Photometric = 2; break;
        case ioJPEG_GRAYLEV: ws.Photometric = 1; break;
        case ioJPEG_CMYK: ws.Photometric = 5; break;
        // YCbCrK is written as an RGB JPEG; colour spaces not listed are declared YCbCr (6).
        case ioJPEG_YCbCrK: ws.Photometric = 2; jpegCS = ioJPEG_RGB; break;
        default: ws.Photometric = 6; break;
        }
        break;
    case ioTIFF_PACKBITS:
        ws.Compression = 32773;
        break;
    default:
        ws.Compression = 1;
        break;
    }
    // Any FillOrder other than 2 becomes 1.
    ws.FillOrder = Params.TIFF_FILLORDER == 2 ? 2 : 1;

    // Samples written, and the alpha sample.
    if (ws.Photometric == 0 || ws.Photometric == 1 || ws.Photometric == 3)
        spp = 1;
    else if (ws.Photometric == 5)
        spp = 4;
    else
        spp = 3;
    if (img && pf == ie24RGB && ws.Photometric == 2 && img->GetHasAlphaChannel() &&
        (ws.Compression == 1 || ws.Compression == 5 || ws.Compression == 32773)) {
        TIEBitmap* a = img->GetAlphaChannel();
        // Alpha goes out only when the channel's Full flag is clear after SyncFull, and only with
        // RGB uncompressed, LZW or PackBits data.
        a->SyncFull();
        if (!a->Full) {
            ws.Alpha = true;
            spp = 4;
        }
    }
    // 1-bit pages write one bit, and 24-bit pages that are not grey or palette write 8 bits per
    // sample, whatever was requested.
    if (pf == ie1g)
        bits = 1;
    else if (pf == ie24RGB && ws.Photometric != 1 && ws.Photometric != 3)
        bits = 8;
    ws.Bits = bits;
    ws.Samples = spp;

    // 6. Predictor.
    if (!(ws.Compression == 5 && ws.Photometric == 2 && bits == 8 && spp == 3 && pf == ie24RGB &&
          !(img && img->GetHasAlphaChannel())))
        ws.Predictor = 1;

    // 7. Fax coders take 0 as white.
    if (invert) {
        // A bitmap still owned by the caller is copied first, so negating leaves it unchanged.
        if (!own)
            copyAs(ie1g);
        _Negative1BitEx(img);
    }

    // 8. Header or insert point.
    const int64_t start = Stream.Position();
    TTagList tags(Stream, Progress, start);
    int64_t linkPos = -1;
    uint32_t oldLink = 0;
    int32_t result = 1;
    if (Insert) {
        uint8_t head[4];
        int32_t pages = 0;
        // Insertion needs a little-endian ("II") file at the stream's position and a link for the
        // index; otherwise nothing is written.
        if (Stream.Read(head, 4) != 4 || head[0] != 'I' || head[1] != 'I' ||
            !FindInsertLink(Stream, start, Params.TIFF_IMAGEINDEX, linkPos, oldLink, pages)) {
            SetAbort(Progress);
            return 0;
        }
        // The page count after insertion; the new data is appended at the end of the file.
        result = pages + 1;
        Stream.Seek(0, soEnd);
    } else {
        const uint8_t zero[8] = {};
        // Eight zero bytes hold the header's place until the IFD offset is known.
        tags.Put(zero, 8);
    }

    // 9. Descriptive tags.
    if (Params.EXIF_HASEXIF) {
        AddExifTags(tags, Stream, Progress, Params);
    } else {
        tags.AddString(270, Params.TIFF_IMAGEDESCRIPTION);
        // Plain pages get the DPI values as resolutions, in inches (296 = 2).
        tags.AddRational(282, Params.DPIX);
        tags.AddRational(283, Params.DPIY);
        tags.AddShort(296, 2);
    }

    // 10.-11. Image tags and pixel data.
    if (img) {
        tags.AddLong(256, static_cast<uint32_t>(img->GetWidth()));
        tags.AddLong(257, static_cast<uint32_t>(img->GetHeight()));
        switch (pf) {
        // One BitsPerSample value for one-sample pages, one per sample otherwise.
        case ie1g: case ie8g: case ie16g: tags.AddShort(258, static_cast<uint32_t>(bits)); break;
        case ieCMYK: tags.AddShortArray(258, {8, 8, 8, 8}); break;
        case ie48RGB: tags.AddShortArray(258, {16, 16, 16}); break;
        default:
            if (ws.Photometric == 1 || ws.Photometric == 3)
                tags.AddShort(258, static_cast<uint32_t>(bits));
            else
                tags.AddShortArray(258, std::vector<uint32_t>(static_cast<size_t>(spp), 8));
            break;
        }
        tags.AddShort(259, static_cast<uint32_t>(ws.Compression));
        tags.AddShort(262, static_cast<uint32_t>(ws.Photometric == 7 ? 8 : ws.Photometric));
        tags.AddString(269, Params.TIFF_DOCUMENTNAME);
        if (ws.Compression >= 2 && ws.Compression <= 4) {
            // Fax pages also carry FillOrder and CleanFaxData 0.
            tags.AddShort(266, static_cast<uint32_t>(ws.FillOrder));
            tags.AddShort(327, 0);
        }
        // PlanarConfiguration 1: the samples of a pixel lie together, as BuildRow writes them.
        tags.AddShort(284, 1);
        {
            // Pixel data is read under a read access scope, and the bitmap's maps are freed
            // afterwards.
            TIEAccessScope scope(img, iedRead);
            if (ws.Compression == 6)
                TIFFWriteOldJPEG(img, tags, Progress, Params, jpegCS);
            else
                TIFFWriteStrips(Stream, img, tags, Progress, ws, Params, jpegCS);
            img->FreeAllMaps();
        }
    }

    // 12. An abort leaves the page without IFD.
    if (Aborted(Progress))
        return 0;

    // 13. Further tags.
    if (img) {
        tags.AddShort(277, static_cast<uint32_t>(spp));
        if (ws.Alpha)
            tags.AddShort(338, 2);  // unassociated alpha
        if (ws.Predictor == 2)
            tags.AddShort(317, 2);
        // The fax options only with their codings: other readers do not
        // know T4Options on other pages.
        if (ws.Compression == 3)
            tags.AddLong(292, ws.G32D ? 1 : 0);
        if (ws.Compression == 4)
            tags.AddLong(293, 0);
        tags.AddLong(254, 0);
        // Written when either value is set; a negative one becomes 0, so page 2 with count -1
        // gives 2, 0.
        if (Params.TIFF_PAGENUMBER >= 0 || Params.TIFF_PAGECOUNT >= 0)
            tags.AddShortArray(297, {static_cast<uint32_t>(std::max(Params.TIFF_PAGENUMBER, 0)),
                                     static_cast<uint32_t>(std::max(Params.TIFF_PAGECOUNT, 0))});
        if (ws.Photometric == 3) {
            // ColorMap holds 3 × 2^bits SHORTs, all reds, then greens, then blues, each 8-bit
            // component times 257; entries past PaletteCount stay 0. 1 bit gives six values.
            const int32_t n = 1 << bits;
            std::vector<uint32_t> map(size_t(n) * 3, 0);
            for (int32_t i = 0; i < n && i < ws.PaletteCount; ++i) {
                map[i] = ws.Palette[i].r * 257u;
                map[n + i] = ws.Palette[i].g * 257u;
                map[2 * n + i] = ws.Palette[i].b * 257u;
            }
            tags.AddShortArray(320, map);
        }
    }
    tags.AddString(285, Params.TIFF_PAGENAME);
    if (Params.TIFF_XPOS != 0)
        tags.AddRational(286, Params.TIFF_XPOS);
    if (Params.TIFF_YPOS != 0)
        tags.AddRational(287, Params.TIFF_YPOS);
    if (Params.IPTC_ITEMS && Params.IPTC_ITEMS->GetCount() > 0) {
        std::vector<uint8_t> block;
        Params.IPTC_ITEMS->SaveToStandardBuffer(block, false);
        if (!block.empty()) {
            // The IPTC block is zero-padded to a multiple of four and declared as LONGs: 10 bytes
            // become 12, Count 3.
            block.resize((block.size() + 3) / 4 * 4, 0);
            tags.AddRaw(33723, tLONG, static_cast<uint32_t>(block.size() / 4), block.data(), block.size());
        }
    }
    if (TIEImagingAnnot* annot = Params.ImagingAnnotIfAny()) {
        std::vector<uint8_t> block;
        annot->SaveToStandardBuffer(block);
        if (!block.empty())
            tags.AddRaw(32932, tBYTE, static_cast<uint32_t>(block.size()), block.data(), block.size());
    }
    if (Aborted(Progress))
        return 0;

    // 14.-16. The IFD and the link to it.
    tags.AlignEven();
    const uint32_t ifd = tags.Pos();
    // Inserting redirects the chosen link to the new IFD; a new file overwrites its eight-byte
    // placeholder with the header and the IFD offset.
    if (Insert) {
        uint8_t b[4];
        iecodec::PutLE32(b, ifd);
        Stream.SetPosition(linkPos);
        tags.Put(b, 4);
    } else {
        uint8_t b[8] = {'I', 'I', 42, 0};
        iecodec::PutLE32(b + 4, ifd);
        Stream.SetPosition(start);
        tags.Put(b, 8);
    }
    // Back to the end, where the offset was taken; the new IFD links to the page it now precedes,
    // or ends the chain.
    Stream.SetPosition(start + ifd);
    tags.WriteIFD(Insert ? oldLink : 0);

    if (img) {
        // The caller's parameters receive what was actually written.
        Params.BITSPERSAMPLE = pf == ie48RGB ? 16 : bits;
        Params.SAMPLESPERPIXEL = spp;
        static const TIOTIFFPhotometInterpret photos[] = {ioTIFF_WHITEISZERO, ioTIFF_BLACKISZERO, ioTIFF_RGB,
                                                          ioTIFF_RGBPALETTE, ioTIFF_TRANSPMASK, ioTIFF_CMYK,
                                                          ioTIFF_YCBCR,      ioTIFF_CIELAB};
        // Indexed by the chosen TIFF photometric code; slot 7 is CIE L*a*b*.
        Params.TIFF_PHOTOMETINTEPRET = photos[ws.Photometric];
        switch (ws.Compression) {
        case 2: Params.TIFF_COMPRESSION = ioTIFF_CCITT1D; break;
        case 3: Params.TIFF_COMPRESSION = ws.G32D ? ioTIFF_G3FAX2D : ioTIFF_G3FAX1D; break;
        case 4: Params.TIFF_COMPRESSION = ioTIFF_G4FAX; break;
        case 5: Params.TIFF_COMPRESSION = ioTIFF_LZW; break;
        case 6: Params.TIFF_COMPRESSION = ioTIFF_OLDJPEG; break;
        case 7: Params.TIFF_COMPRESSION = ioTIFF_JPEG; break;
        case 32773: Params.TIFF_COMPRESSION = ioTIFF_PACKBITS; break;
        default: Params.TIFF_COMPRESSION = ioTIFF_UNCOMPRESSED; break;
        }
    }
    // The stream is left at its end.
    Stream.Seek(0, soEnd);
    Report(Progress, 100);
    return result;
}

void TIFFWriteImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    // A new file; the returned page count is dropped.
    TIFFWriteStream(Stream, false, Bitmap, IOParams, Progress);
}
