/*
 * Reads and writes the portable bitmap forms P1 to P6 and type 0 wireless bitmaps. A portable
 * bitmap read runs through the header tokenizer into a THeader, which fills IOParams, then, unless
 * only a preview is wanted, checks the stream's size, allocates an ie1g, ie24RGB or ie48RGB bitmap
 * and hands it to one of five row readers that bring samples to 8 bits through TScaleTable. TryPXM
 * tokenizes the same header without keeping comments and rewinds the stream. The writer reduces
 * the bitmap to one of those formats, picks P4, P5 or P6 from the parameters and the format, and
 * writes rows through TRowBlockWriter. The wireless bitmap code moves ie1g rows as they stand,
 * with sizes as multi-byte integers.
 */
#include "imaging/codecs/bmpfilt_pxm.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/iecodecio.h"
#include "imaging/codecs/iereadcontext.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iedefs.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/core/ieutils_types.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/pixel/iebitmap_convert_rows.h"
#include "imaging/pixel/vivezuzio_colors.h"
#include "imaging/pixel/vivezuzproc_convert.h"
#include "platform/base/Numbers.h"
#include "platform/base/Strings.h"

using namespace iecodec;

namespace {

// A word longer than this is neither a magic nor a number any reader takes.
constexpr size_t kMaxWord = 32;
// TryPXM gives up after this many tokens, comments included, if the height has not turned up.
constexpr int kProbeTokens = 501;

inline bool IsAlnum(uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Kind stays None when the input ends before a comment or word starts; Overlong marks a word whose
// characters past kMaxWord were read and dropped.
struct TToken {
    enum TKind { None, Comment, Word };
    TKind Kind = None;
    std::string Text;  // a comment without its "#", trimmed; a word
    bool Overlong = false;
};

// The header's tokenizer: letters and digits make a word, "#" starts a
// comment to the line's end, anything else separates. The character that
// ends a word is consumed, so the raster starts right after it.
TToken NextToken(TIEReadContext& in, bool KeepComment)
{
    TToken t;
    uint8_t c;
    do {
        if (!in.Next(c))
            return t;
    } while (c != '#' && !IsAlnum(c));
    if (c == '#') {
        t.Kind = TToken::Comment;
        // The line end that closes the comment is consumed with it; TryPXM passes KeepComment
        // false and only skips the text.
        while (in.Next(c) && c != '\n' && c != '\r')
            if (KeepComment)
                t.Text.push_back(char(c));
        if (KeepComment)
            t.Text = Trim(t.Text);
        return t;
    }
    t.Kind = TToken::Word;
    t.Text.push_back(char(c));
    while (in.Next(c) && IsAlnum(c)) {
        if (t.Text.size() < kMaxWord)
            t.Text.push_back(char(c));
        else
            t.Overlong = true;
    }
    return t;
}

// An overlong word or a comment gives Default. Callers pass -1, so a word StrToIntDef rejects
// becomes a negative size that fails the size checks, while a "0" word leaves a field at 0.
int32_t Number(const TToken& t, int32_t Default)
{
    return t.Kind == TToken::Word && !t.Overlong ? StrToIntDef(t.Text, Default) : Default;
}

bool IsMagic(const TToken& t)
{
    return t.Kind == TToken::Word && t.Text.size() == 2 && t.Text[0] == 'P' && t.Text[1] >= '1' && t.Text[1] <= '6';
}

// A raster token of the plain forms as StrToIntDef(token, 0) takes it;
// 0 past the end.
int64_t NextSample(TIEReadContext& in)
{
    uint8_t c;
    do {
        if (!in.Next(c))
            return 0;
    } while (c != '#' && !IsAlnum(c));
    if (c == '#') {
        while (in.Next(c) && c != '\n' && c != '\r') {
        }
        return 0;
    }
    char text[kMaxWord];
    size_t n = 0;
    bool digits = true, overlong = false;
    uint64_t v = 0;
    for (;;) {
        if (n < kMaxWord)
            text[n++] = char(c);
        else
            overlong = true;
        // Digits build the value directly. Accumulation stops once v passes the int32 maximum:
        // "2147483648" reaches 2147483648 on its last digit and returns 0.
        if (c < '0' || c > '9')
            digits = false;
        else if (v <= uint64_t(std::numeric_limits<int32_t>::max()))
            v = v * 10 + uint64_t(c - '0');
        if (!in.Next(c) || !IsAlnum(c))
            break;
    }
    if (overlong)
        return 0;
    if (digits)
        return v > uint64_t(std::numeric_limits<int32_t>::max()) ? 0 : int64_t(v);
    // A word holding letters goes through StrToIntDef; one it rejects gives 0, and a negative
    // result is raised to 0.
    return std::max(StrToIntDef(std::string_view(text, n), 0), 0);
}

// Sample v of maximum MaxVal as 8 bits: Trunc(v / maxval x 255), v no more
// than the maximum (an ill-made file may exceed it).
inline uint8_t Scale(int64_t v, int64_t MaxVal)
{
    // With MaxVal 15, v 7 gives Trunc(7 / 15 x 255) = 119, and v 20 is first lowered to 15, giving
    // 255.
    return uint8_t(Trunc(double(std::min(v, MaxVal)) / double(MaxVal) * 255.0));
}

// Scale for every value up to the maximum (at most 65535), which callers
// look up with the sample clamped to it. The maximum 65535 gives the high
// byte.
class TScaleTable {
public:
    // The table has MaxVal + 1 entries. For 65535 the high byte differs slightly from Scale:
    // 0x8000 gives 128, where Scale gives Trunc(0.500008 x 255) = 127.
    explicit TScaleTable(int32_t MaxVal) : FMax(uint32_t(MaxVal)), FTable(size_t(MaxVal) + 1)
    {
        for (size_t v = 0; v < FTable.size(); ++v)
            FTable[v] = MaxVal == 65535 ? uint8_t(v >> 8) : Scale(int64_t(v), MaxVal);
    }
    // An index above the maximum reads the last entry, which is 255 for every maximum, so
    // oversized samples come out white.
    uint8_t operator[](uint32_t v) const { return FTable[std::min(v, FMax)]; }

private:
    uint32_t FMax;
    std::vector<uint8_t> FTable;
};

inline uint16_t BE16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

struct THeader {
    char Form = 0;
    int32_t Width = 0, Height = 0, MaxVal = 0;
};

// Every row reports Trunc(rows done x 100 / height).
struct TRowProgress {
    TProgressRec& P;
    double Factor;
    // Factor spreads 100 over the rows; with Height 3 the rows report 33, 66 and 100.
    TRowProgress(TProgressRec& p, int32_t Height) : P(p), Factor(100.0 / Height)
    {
        P.PerStep = Factor;
        P.Current = 0;
    }
    void Row()
    {
        ++P.Current;
        Report(P, int(Trunc(P.Current * Factor)));
    }
};

// Fills h from the magic, width, height and maximum in that order, adding each comment met on the
// way to PXM_COMMENTLIST. The word that completes the header has its ending character consumed, so
// the stream then stands at the raster.
bool ReadHeader(TIEReadContext& in, TIOParamsVals& params, THeader& h)
{
    while (in.Left() > 0) {
        const TToken t = NextToken(in, true);
        if (t.Kind == TToken::None)
            break;
        if (t.Kind == TToken::Comment) {
            params.PXM_COMMENTLIST.Add(t.Text);
            continue;
        }
        if (!h.Form) {
            if (!IsMagic(t))
                return in.Fail("not a portable bitmap");
            h.Form = t.Text[1];
            // P1 and P4 carry no maximum in the header; presetting 1 lets the height token end the
            // header.
            if (h.Form == '1' || h.Form == '4')
                h.MaxVal = 1;
            continue;
        }
        // A size token of 0 leaves the field to the next token.
        if (h.Width == 0) {
            h.Width = Number(t, -1);
            continue;
        }
        if (h.Height == 0) {
            h.Height = Number(t, -1);
            if (h.Height != 0 && h.MaxVal != 0)
                break;
            continue;
        }
        // Any word after the height is the maximum; a non-number gives -1 and fails the check
        // below.
        h.MaxVal = Number(t, -1);
        break;
    }
    if (!h.Form)
        return in.Fail("not a portable bitmap");
    if (h.Width < 1 || h.Height < 1)
        return in.Fail("portable bitmap without size");
    // Scaling divides by the maximum, so a missing or zero one is no image.
    if (h.MaxVal < 1)
        return in.Fail("portable bitmap without maximum value");
    // Only the binary forms are limited, since their samples are at most two bytes; the plain
    // forms may go higher and are scaled per sample.
    if ((h.Form == '5' || h.Form == '6') && h.MaxVal > 65535)
        return in.Fail("portable bitmap maximum value above 65535");
    return true;
}

void ReadPlainBits(TIEReadContext& in, TIEBitmap* b, const THeader& h, TRowProgress& progress)
{
    // The file's 0 is white and the bitmap's set bit is white, so the bitmap starts all clear and
    // each "0" sets its bit.
    b->Fill(0);
    int32_t x = 0, y = 0;
    uint8_t* row = static_cast<uint8_t*>(b->GetScanLine(0));
    uint8_t c;
    while (y < h.Height && in.Next(c)) {
        // Every other character is skipped, so separators are optional: "0110" gives four pixels.
        if (c != '0' && c != '1')
            continue;
        if (c == '0')
            row[x >> 3] |= iebitmask1[x & 7];
        if (++x < h.Width)
            continue;
        x = 0;
        // The row counter moves only while rows remain; the loop also ends when the input does,
        // leaving later rows clear.
        if (++y < h.Height) {
            progress.Row();
            row = static_cast<uint8_t*>(b->GetScanLine(y));
        }
    }
}

void ReadPlainSamples(TIEReadContext& in, TIEBitmap* b, const THeader& h, TRowProgress& progress)
{
    const int64_t maxVal = h.MaxVal;
    // Maximum values above 65535 would make too large a table, so those samples go through Scale
    // one at a time.
    const TScaleTable table(std::min(h.MaxVal, 65535));
    const auto next = [&] {
        const int64_t v = std::min(NextSample(in), maxVal);
        return maxVal > 65535 ? Scale(v, maxVal) : table[uint32_t(v)];
    };
    for (int32_t y = 0; y < h.Height; ++y) {
        auto* row = static_cast<TRGB*>(b->GetScanLine(y));
        for (int32_t x = 0; x < h.Width; ++x) {
            if (h.Form == '2') {
                const uint8_t g = next();
                row[x] = TRGB{g, g, g};
            } else {
                const uint8_t r = next(), g = next(), bl = next();
                // TRGB takes blue first, so the file's red, green, blue are stored reversed.
                row[x] = TRGB{bl, g, r};
            }
        }
        progress.Row();
    }
}

void ReadRawBits(TIEReadContext& in, TIEBitmap* b, const THeader& h, TRowProgress& progress)
{
    // A width of 10 takes 2 bytes per row; padding bits past the width are read into the row as
    // they stand.
    const int64_t bytes = (int64_t(h.Width) + 7) / 8;
    for (int32_t y = 0; y < h.Height; ++y) {
        in.Read(b->GetScanLine(y), bytes);
        progress.Row();
    }
    // The file's 1 is black, the bitmap's white.
    _Negative1BitEx(b);
}

void ReadRawGrey(TIEReadContext& in, TIEBitmap* b, const THeader& h, TRowProgress& progress)
{
    // Samples take two big-endian bytes once the maximum exceeds 255.
    const int bytes = h.MaxVal > 255 ? 2 : 1;
    const TScaleTable table(h.MaxVal);
    // One-byte samples through a table of grey pixels.
    uint32_t greys[256];
    // Each byte value maps to its scaled grey repeated in three bytes, for example a table entry
    // of 0x40 gives 0x404040; values above the maximum map to white through the table's clamp.
    for (uint32_t v = 0; v < 256; ++v)
        greys[v] = table[v] * 0x010101u;
    std::vector<uint8_t> raw(size_t(h.Width) * size_t(bytes));
    for (int32_t y = 0; y < h.Height; ++y) {
        in.Read(raw.data(), int64_t(raw.size()));
        auto* row = static_cast<TRGB*>(b->GetScanLine(y));
        auto* out = reinterpret_cast<uint8_t*>(row);
        // IEPaletteRow8 converts a leading run of pixels and returns how many; the loop finishes
        // the row, and does all of it for two-byte samples.
        const int32_t done = bytes == 1 ? IEPaletteRow8(raw.data(), out, h.Width, greys) : 0;
        for (int32_t x = done; x < h.Width; ++x) {
            const uint8_t g = table[bytes == 1 ? raw[size_t(x)] : BE16(&raw[size_t(x) * 2])];
            row[x] = TRGB{g, g, g};
        }
        progress.Row();
    }
}

void ReadRawRGB(TIEReadContext& in, TIEBitmap* b, const THeader& h, TRowProgress& progress)
{
    const size_t samples = size_t(h.Width) * 3;
    if (h.MaxVal < 256) {
        const TScaleTable table(h.MaxVal);
        // Rows come in blocks that stay in the cache and are swapped on
        // their way into the bitmap: one pass over the pixels, not two.
        const int32_t blockRows = int32_t(std::clamp<size_t>((size_t(256) << 10) / samples, 1, size_t(h.Height)));
        std::vector<uint8_t> block(samples * size_t(blockRows));
        for (int32_t y = 0; y < h.Height; y += blockRows) {
            const int32_t rows = std::min(blockRows, h.Height - y);
            in.Read(block.data(), int64_t(samples) * rows);
            for (int32_t i = 0; i < rows; ++i) {
                uint8_t* bytes = block.data() + samples * size_t(i);
                // At maximum 255 the bytes are already 8-bit and the table would map each to
                // itself.
                if (h.MaxVal != 255)
                    for (size_t k = 0; k < samples; ++k)
                        bytes[k] = table[bytes[k]];
                IESwapRedBlueRow24(bytes, static_cast<uint8_t*>(b->GetScanLine(y + i)), h.Width);
                progress.Row();
            }
        }
        return;
    }
    std::vector<uint8_t> raw(samples * 2);
    const bool wide = b->GetPixelFormat() == ie48RGB;
    // The wide path never looks up the table, so a one-entry table avoids building a 64K one.
    const TScaleTable table(wide ? 1 : h.MaxVal);
    const double to16 = 65535.0 / h.MaxVal;
    const auto wide16 = [&](const uint8_t* p) {
        const uint16_t v = BE16(p);
        // With maximum 1023, a sample of 512 gives Trunc(512 x 65535 / 1023) = 32799; at 65535 the
        // value passes unchanged.
        return h.MaxVal == 65535 ? v : uint16_t(Trunc(std::min<int32_t>(v, h.MaxVal) * to16));
    };
    for (int32_t y = 0; y < h.Height; ++y) {
        in.Read(raw.data(), int64_t(raw.size()));
        const uint8_t* p = raw.data();
        if (wide) {
            auto* row = static_cast<TRGB48*>(b->GetScanLine(y));
            for (int32_t x = 0; x < h.Width; ++x, p += 6)
                row[x] = TRGB48{wide16(p), wide16(p + 2), wide16(p + 4)};
        } else {
            auto* row = static_cast<TRGB*>(b->GetScanLine(y));
            for (int32_t x = 0; x < h.Width; ++x, p += 6)
                row[x] = TRGB{table[BE16(p + 4)], table[BE16(p + 2)], table[BE16(p)]};
        }
        progress.Row();
    }
}

} // namespace

bool TryPXM(TStream& Stream)
{
    const int64_t pos = Stream.Position();
    bool magic = false;
    int32_t width = 0, height = 0;
    {
        // The context reads in 4096-byte blocks and reports no progress; it ends with the block,
        // before the stream is put back where it started.
        TIEReadContext in(Stream, nullptr, 4096);
        for (int i = 0; i < kProbeTokens && height == 0; ++i) {
            const TToken t = NextToken(in, false);
            if (t.Kind == TToken::None)
                break;
            if (t.Kind == TToken::Comment)
                continue;
            if (!magic) {
                if (!IsMagic(t))
                    break;
                magic = true;
            } else if (width == 0) {
                // Width and height follow ReadHeader's rules: a "0" word leaves the field for the
                // next word, a non-number gives -1.
                width = Number(t, -1);
            } else {
                height = Number(t, -1);
            }
        }
    }
    Stream.SetPosition(pos);
    // The maximum value is not looked at here; ReadHeader checks it during the read.
    return magic && width > 0 && height > 0;
}

void PXMReadStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress, bool Preview)
{
    // Cleared first, since ReadHeader only adds, so comments from an earlier read would otherwise
    // remain.
    IOParams.PXM_COMMENTLIST.Clear();
    TIEReadContext in(Stream, &Progress);
    THeader h;
    if (!ReadHeader(in, IOParams, h))
        return;
    IOParams.FreeColorMap();
    IOParams.WIDTH = h.Width;
    IOParams.HEIGHT = h.Height;
    IOParams.SetDpiX(gDefaultDPIX);
    IOParams.SetDpiY(gDefaultDPIY);
    const bool bits = h.Form == '1' || h.Form == '4';
    const bool grey = h.Form == '2' || h.Form == '5';
    const int sampleBytes = h.MaxVal > 255 ? 2 : 1;
    // 16 only for P6 with two-byte samples; two-byte P5 still reports 8 because the grey is stored
    // in 8 bits.
    IOParams.BITSPERSAMPLE = bits ? 1 : h.Form == '6' && sampleBytes == 2 ? 16 : 8;
    IOParams.SAMPLESPERPIXEL = bits || grey ? 1 : 3;
    if (Preview || !Bitmap)
        return;

    // What the stream holds must be able to describe at least half the image
    // (a text sample takes a character at least).
    bool fits = false;
    switch (h.Form) {
    // The plain forms count one character per sample, the binary forms the bytes per row times
    // samples; the final 2 is the halving that makes half the image enough.
    case '1': case '2': fits = in.CheckSize(uint64_t(h.Width), uint64_t(h.Height), 1, 2); break;
    case '3': fits = in.CheckSize(uint64_t(h.Width), uint64_t(h.Height), 3, 2); break;
    case '4': fits = in.CheckSize((uint64_t(h.Width) + 7) / 8, uint64_t(h.Height), 1, 2); break;
    case '5': fits = in.CheckSize(uint64_t(h.Width), uint64_t(h.Height), uint64_t(sampleBytes), 2); break;
    default: fits = in.CheckSize(uint64_t(h.Width), uint64_t(h.Height), 3 * uint64_t(sampleBytes), 2); break;
    }
    if (!fits)
        return;
    const TIEPixelFormat format =
        bits ? ie1g : h.Form == '6' && sampleBytes == 2 && IOParams.ISNATIVEPIXELFORMAT ? ie48RGB : ie24RGB;
    // A row's bits plus 31 must fit in int32: ie24RGB at width 89,478,485 needs 2,147,483,640 + 31
    // bits, which is more, so that width fails.
    if (int64_t(h.Width) * IEPixelFormatBitCount[format] + 31 > std::numeric_limits<int32_t>::max()) {
        in.Fail("portable bitmap too wide");
        return;
    }
    Bitmap->Allocate(h.Width, h.Height, format);
    TRowProgress progress(Progress, h.Height);
    switch (h.Form) {
    case '1': ReadPlainBits(in, Bitmap, h, progress); break;
    case '2': case '3': ReadPlainSamples(in, Bitmap, h, progress); break;
    case '4': ReadRawBits(in, Bitmap, h, progress); break;
    case '5': ReadRawGrey(in, Bitmap, h, progress); break;
    default: ReadRawRGB(in, Bitmap, h, progress); break;
    }
}

void PXMWriteStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    // Writes P4, P5 or P6 only; an empty or missing bitmap sets the abort flag and writes nothing.
    if (!Bitmap || Bitmap->IsEmpty()) {
        SetAbort(Progress);
        return;
    }
    // Rows of other depths are reduced on copies of the bitmap.
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* src = Bitmap;
    const auto as = [&](TIEPixelFormat f) {
        if (src->GetPixelFormat() != f) {
            copy = OpaqueCopyAs(src, f);
            src = copy.get();
        }
    };
    TIEPixelFormat pf = src->GetPixelFormat();
    if (pf != ie1g && pf != ie24RGB && pf != ie48RGB) {
        as(ie24RGB);
        pf = ie24RGB;
    }
    const int32_t bps = IOParams.BITSPERSAMPLE, spp = IOParams.SAMPLESPERPIXEL;
    enum { P4, P5, P6x16, P6x8 } form;
    // An ie1g bitmap always becomes P4 whatever the parameters; 1 bit and 1 sample reduce any
    // other bitmap to ie1g.
    if ((bps == 1 && spp == 1) || pf == ie1g) {
        form = P4;
        as(ie1g);
    } else if (bps == 8 && spp == 1) {
        form = P5;
        as(ie24RGB);
    } else if ((bps == 16 && spp == 3 && pf == ie24RGB) || pf == ie48RGB) {
        form = P6x16;
    } else {
        form = P6x8;
    }

    const int32_t w = src->GetWidth(), h = src->GetHeight();
    // Each comment sits on its own line after the magic: "P4 \n# a\n640 480\n".
    std::string header = form == P4 ? "P4 " : form == P5 ? "P5 " : "P6 ";
    for (const std::string& comment : IOParams.PXM_COMMENTLIST)
        header += "\n# " + comment + "\n";
    header += std::to_string(w) + " " + std::to_string(h);
    // A single line end closes the header, which is the one separator the reader consumes before
    // the raster.
    header += form == P4 ? "\n" : form == P6x16 ? " 65535\n" : " 255\n";
    Put(Stream, Progress, header.data(), int64_t(header.size()));

    const size_t rowBytes = form == P4 ? (size_t(w) + 7) / 8
                            : form == P5 ? size_t(w)
                            : form == P6x8 ? size_t(w) * 3
                                           : size_t(w) * 6;
    Stream.Reserve(int64_t(rowBytes) * h);
    TRowBlockWriter out(Stream, Progress, rowBytes);
    TRowProgress progress(Progress, h);
    // The loop stops once the row writer reports a failure.
    for (int32_t y = 0; y < h && !out.Failed(); ++y) {
        uint8_t* o = out.Next();
        void* row = src->GetScanLine(y);
        switch (form) {
        case P4: {
            const auto* in = static_cast<const uint8_t*>(row);
            for (size_t i = 0; i < rowBytes; ++i)
                o[i] = uint8_t(~in[i]);
            break;
        }
        case P5: {
            // IEGreyRow24 converts a leading run with the grey coefficients and returns its
            // length; the colour conversion finishes the row from that pixel on.
            const int32_t done = IEGreyRow24(static_cast<const uint8_t*>(row), o, w, gRedToGrayCoef,
                                             gGreenToGrayCoef, gBlueToGrayCoef);
            IEDefaultConvertColorFunction(static_cast<uint8_t*>(row) + 3 * done, iecmsBGR, o + done, iecmsGray8,
                                          w - done, &IOParams);
            break;
        }
        case P6x8:
            IESwapRedBlueRow24(static_cast<const uint8_t*>(row), o, w);
            break;
        case P6x16:
            if (src->GetPixelFormat() == ie24RGB) {
                const auto* in = static_cast<const TRGB*>(row);
                for (int32_t x = 0; x < w; ++x, o += 6) {
                    // Writing a byte into both halves multiplies it by 257: 0xAB becomes 0xABAB,
                    // and 255 becomes 65535.
                    o[0] = o[1] = in[x].r;  // x 257
                    o[2] = o[3] = in[x].g;
                    o[4] = o[5] = in[x].b;
                }
            } else {
                const auto* in = static_cast<const uint16_t*>(row);
                for (size_t i = 0; i < size_t(w) * 3; ++i, o += 2) {
                    // Each 16-bit sample goes out big-endian, high byte first.
                    o[0] = uint8_t(in[i] >> 8);
                    o[1] = uint8_t(in[i]);
                }
            }
            break;
        }
        progress.Row();
    }
}

// --- WBMP -------------------------------------------------------------------------------

namespace {

// A multi-byte integer: 7 bits a byte, most significant first, bit 7 set
// while more follow; at most 4 bytes.
uint32_t ReadMultiByte(TIEReadContext& in)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = in.Byte();
        v = v * 128 + (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    return v;
}

// Groups are collected least significant first and emitted most significant first, with bit 7 set
// on every byte but the last: 300 gives 0x82 0x2C, and 0 gives a single 0x00.
void PutMultiByte(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1)
        out.push_back(uint8_t(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

} // namespace

void WBMPReadStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress, bool Preview)
{
    TIEReadContext in(Stream, &Progress);
    const uint32_t type = ReadMultiByte(in), fixed = ReadMultiByte(in);
    const uint32_t width = ReadMultiByte(in), height = ReadMultiByte(in);
    // Only type 0 with a zero fixed-header byte is taken; in.Short() catches a header cut off by
    // the end of the stream.
    if (type != 0 || fixed != 0 || width == 0 || height == 0 || in.Short()) {
        in.Fail("not a type 0 wireless bitmap");
        return;
    }
    IOParams.BITSPERSAMPLE = 1;
    IOParams.SAMPLESPERPIXEL = 1;
    IOParams.WIDTH = int32_t(width);
    IOParams.HEIGHT = int32_t(height);
    IOParams.SetDpiX(gDefaultDPIX);
    IOParams.SetDpiY(gDefaultDPIY);
    IOParams.FreeColorMap();
    if (Preview || !Bitmap)
        return;
    const int64_t rowBytes = (int64_t(width) + 7) / 8;
    if (!in.CheckSize(uint64_t(rowBytes), height, 1, 2))
        return;
    Bitmap->Allocate(int32_t(width), int32_t(height), ie1g);
    for (uint32_t i = 0; i < height; ++i) {
        // Rows are copied as stored, without inversion; the writer copies them the same way, so a
        // bit keeps its meaning both ways.
        in.Read(Bitmap->GetScanLine(int32_t(i)), rowBytes);
        Report(Progress, int(Trunc(i * 100.0 / height)));
    }
}

void WBMPWriteStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& /*IOParams*/, TProgressRec& Progress)
{
    if (!Bitmap || Bitmap->IsEmpty()) {
        SetAbort(Progress);
        return;
    }
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* src = Bitmap;
    if (src->GetPixelFormat() != ie1g) {
        copy = OpaqueCopyAs(src, ie1g);
        src = copy.get();
    }
    int32_t w = src->GetWidth(), h = src->GetHeight();
    // A side above 255 brings the longer side to 255 and the other in proportion: 1000 x 400 gives
    // 255 x Trunc(400 x 255 / 1000) = 255 x 102.
    if (w > 255 || h > 255) {
        const int32_t ow = w, oh = h;
        if (ow > oh) {
            w = 255;
            h = int32_t(Trunc(double(oh) * 255 / ow));
        } else {
            w = int32_t(Trunc(double(ow) * 255 / oh));
            h = 255;
        }
        // A thin strip keeps one row or column rather than none.
        w = std::max(w, 1);
        h = std::max(h, 1);
    }
    // The type 0 and fixed-header bytes the reader requires, then the width and height as
    // multi-byte integers.
    std::vector<uint8_t> header{0, 0};
    PutMultiByte(header, uint32_t(w));
    PutMultiByte(header, uint32_t(h));
    Put(Stream, Progress, header.data(), int64_t(header.size()));
    const size_t rowBytes = (size_t(w) + 7) / 8;
    // Bits past the last pixel are written as 0.
    const uint8_t lastMask = w % 8 ? uint8_t(0xFF << (8 - w % 8)) : 0xFF;
    TRowBlockWriter out(Stream, Progress, rowBytes);
    for (int32_t i = 0; i < h && !out.Failed(); ++i) {
        uint8_t* o = out.Next();
        std::memcpy(o, src->GetScanLine(i), rowBytes);
        o[rowBytes - 1] &= lastMask;
        Report(Progress, int(Trunc(i * 100.0 / h)));
    }
}
