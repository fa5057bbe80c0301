/*
 * Turns bitmaps of any pixel format into 24-bit rows and reduces their colour depth. IERowToRGB is
 * the common reader: the histogram, mean, threshold, two-colour and opacity routines all pull each
 * row through it into a TRGB buffer, so they accept every format it knows. The black-and-white
 * converters build a separate 1-bit bitmap and only then replace or fill the target with it. They
 * report progress per row, through a TProgressRec whose PerStep they set themselves or through a
 * bare event. Bits are packed most significant first throughout, so pixel x lives in byte x >> 3
 * under mask 0x80 >> (x & 7).
 */
#include "imaging/pixel/vivezuzproc_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/pixel/iequantizer.h"
#include "imaging/pixel/vivezuzio_colors.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "platform/base/Numbers.h"
#include "platform/gui/Graphics.h"

// Entries range over 0..63; _ConvertToBWOrdered sets a pixel when its level (0..64) exceeds the
// entry, so level 0 never sets a bit and level 64 always does.
const int32_t BWORDERPATTERN[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

namespace {

struct TC1TO24 {
    uint8_t t[256][24];
    // Filled at compile time by this constexpr constructor; C1TO24 below is a reference to the
    // same array, so the table and the exported name share one copy.
    constexpr TC1TO24() : t{}
    {
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i) {
                const uint8_t v = (b & (0x80 >> i)) ? 255 : 0;
                t[b][i * 3] = t[b][i * 3 + 1] = t[b][i * 3 + 2] = v;
            }
    }
};
constexpr TC1TO24 C1TO24Table;

// A missing handler makes reporting a no-op; the percentage is truncated, not rounded, before it
// is passed on.
inline void Report(TProgressRec& Progress, double value)
{
    if (Progress.OnProgress)
        Progress.OnProgress(Progress.Sender, static_cast<int>(Trunc(value)));
}

inline uint8_t FloatToByte(float v)
{
    // NaN and negative values fail v > 0 and give 0; values at or above 1 give 255; in between,
    // 0.5 gives Trunc(127.5) = 127.
    if (!(v > 0))
        return 0;
    if (v >= 1)
        return 255;
    return static_cast<uint8_t>(Trunc(v * 255.0));
}

}  // namespace

const uint8_t (&C1TO24)[256][24] = C1TO24Table.t;

// Every format is reduced to 8 bits per channel; formats not listed leave a black row rather than
// the buffer's old contents.
void IERowToRGB(TIEBitmap* Bitmap, int32_t y, TRGB* Out)
{
    const int32_t w = Bitmap->GetWidth();
    const void* row = Bitmap->GetScanLine(y);
    switch (Bitmap->GetPixelFormat()) {
    case ie1g: {
        auto* p = static_cast<const uint8_t*>(row);
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t v = (p[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            Out[x] = TRGB{v, v, v};
        }
        break;
    }
    case ie8p: {
        auto* p = static_cast<const uint8_t*>(row);
        for (int32_t x = 0; x < w; ++x)
            Out[x] = Bitmap->GetPalette(p[x]);
        break;
    }
    case ie8g: {
        auto* p = static_cast<const uint8_t*>(row);
        for (int32_t x = 0; x < w; ++x)
            Out[x] = TRGB{p[x], p[x], p[x]};
        break;
    }
    case ie16g: {
        auto* p = static_cast<const uint16_t*>(row);
        for (int32_t x = 0; x < w; ++x) {
            // Only the high byte is kept, so 0x12FF becomes 0x12; nothing is rounded.
            const uint8_t v = static_cast<uint8_t>(p[x] >> 8);
            Out[x] = TRGB{v, v, v};
        }
        break;
    }
    case ie24RGB:
        // 24-bit rows already have the TRGB layout and are copied as they are.
        std::memcpy(Out, row, size_t(w) * 3);
        break;
    case ie32f: {
        auto* p = static_cast<const float*>(row);
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t v = FloatToByte(p[x]);
            Out[x] = TRGB{v, v, v};
        }
        break;
    }
    case ieCMYK: {
        auto* p = static_cast<const TCMYK*>(row);
        for (int32_t x = 0; x < w; ++x)
            Out[x] = IECMYK2RGB(p[x]);
        break;
    }
    case ie48RGB: {
        auto* p = static_cast<const TRGB48*>(row);
        for (int32_t x = 0; x < w; ++x)
            Out[x] = TRGB{uint8_t(p[x].b >> 8), uint8_t(p[x].g >> 8), uint8_t(p[x].r >> 8)};
        break;
    }
    case ieCIELab: {
        auto* p = static_cast<const TCIELab*>(row);
        for (int32_t x = 0; x < w; ++x)
            Out[x] = IECIELAB2RGB(p[x]);
        break;
    }
    default:
        std::memset(Out, 0, size_t(w) * 3);
        break;
    }
}

void _ConvRow1To24(const uint8_t* Source, uint8_t* Dest, int32_t Width)
{
    // Example: Width 10 gives one whole byte (24 output bytes) and a rest of 2, for which only the
    // first 6 bytes of Source[1]'s entry are copied; the unused low bits of that byte are ignored.
    const int32_t whole = Width / 8, rest = Width % 8;
    for (int32_t i = 0; i < whole; ++i, Dest += 24)
        std::memcpy(Dest, C1TO24Table.t[Source[i]], 24);
    if (rest)
        std::memcpy(Dest, C1TO24Table.t[Source[whole]], size_t(rest) * 3);
}

// Source must be 1-bit, since its rows are read as packed bits; Dest is reallocated as 24-bit at
// the source's size.
void _Conv1to24Ex(TIEBitmap* Source, TIEBitmap* Dest, TProgressRec& Progress)
{
    const int32_t w = Source->GetWidth(), h = Source->GetHeight();
    Dest->Allocate(w, h, ie24RGB);
    // The + 0.5 keeps the last report below 100: h = 3 gives 3 × 100 / 3.5 = 85.7, reported as 85.
    Progress.PerStep = 100.0 / (h + 0.5);
    for (int32_t y = 0; y < h; ++y) {
        _ConvRow1To24(static_cast<const uint8_t*>(Source->GetScanLine(y)), static_cast<uint8_t*>(Dest->GetScanLine(y)),
                      w);
        Report(Progress, (y + 1) * Progress.PerStep);
    }
}

void _Conv1to24(TBitmap* Source, TBitmap* Dest, TProgressRec& Progress)
{
    const int32_t w = Source->Width(), h = Source->Height();
    Dest->SetSize(1, 1);
    Dest->SetPixelFormat(pf24bit);
    Dest->SetSize(w, h);
    Progress.PerStep = 100.0 / (h + 0.5);
    for (int32_t y = 0; y < h; ++y) {
        _ConvRow1To24(static_cast<const uint8_t*>(Source->ScanLine(y)), static_cast<uint8_t*>(Dest->ScanLine(y)), w);
        Report(Progress, (y + 1) * Progress.PerStep);
    }
}

void _ConvertToBWOrdered(TIEBitmap* Bitmap, TProgressRec& Progress)
{
    if (Bitmap->GetPixelFormat() != ie24RGB)
        return;
    const int32_t w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
    Progress.PerStep = 100.0 / (h + 0.5);
    TIEBitmap bw;
    bw.Allocate(w, h, ie1g);
    for (int32_t y = 0; y < h; ++y) {
        auto* src = static_cast<const TRGB*>(Bitmap->GetScanLine(y));
        auto* dst = static_cast<uint8_t*>(bw.GetScanLine(y));
        // Each row is cleared first because only set bits are written; this also zeroes the
        // padding bits past the width.
        std::memset(dst, 0, size_t(bw.GetRowLen()));
        for (int32_t x = 0; x < w; ++x) {
            const TRGB& c = src[x];
            // Near-white pixels (every channel above 250) get level 64, above every pattern entry,
            // so they are always set; other pixels take their grey shifted down by 2.
            const int32_t level = (c.r > 250 && c.g > 250 && c.b > 250) ? 64 : (_RGBToGray(c) >> 2);
            if (level > BWORDERPATTERN[x & 7][y & 7])
                dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
        Report(Progress, (y + 1) * Progress.PerStep);
    }
    // The 1-bit image replaces the source only after every row is done.
    Bitmap->AssignImage(&bw);
}

// Each row's sum is divided by the width (truncating), then the row means are averaged over the
// height: a row summing to 5 over width 3 contributes 1, not 1.67.
void _GetMediaContrastRGB(TIEBitmap* Bitmap, int32_t& Red, int32_t& Green, int32_t& Blue)
{
    Red = Green = Blue = 0;
    const int32_t w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
    if (Bitmap->GetPixelFormat() == ienull || w <= 0 || h <= 0)
        return;
    std::vector<TRGB> row(static_cast<size_t>(w));
    int64_t tr = 0, tg = 0, tb = 0;
    for (int32_t y = 0; y < h; ++y) {
        IERowToRGB(Bitmap, y, row.data());
        int64_t sr = 0, sg = 0, sb = 0;
        for (const TRGB& c : row) {
            sr += c.r;
            sg += c.g;
            sb += c.b;
        }
        tr += sr / w;
        tg += sg / w;
        tb += sb / w;
    }
    Red = static_cast<int32_t>(tr / h);
    Green = static_cast<int32_t>(tg / h);
    Blue = static_cast<int32_t>(tb / h);
}

void _GetLumHistogram(TIEBitmap* Bitmap, int32_t* Counters)
{
    // Counters must hold 256 entries; they are cleared even when the bitmap turns out to be empty.
    std::fill(Counters, Counters + 256, 0);
    const int32_t w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
    const TIEPixelFormat f = Bitmap->GetPixelFormat();
    if (f == ienull || w <= 0)
        return;
    std::vector<TRGB> rgb(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
        switch (f) {
        case ie1g: {
            auto* p = static_cast<const uint8_t*>(Bitmap->GetScanLine(y));
            for (int32_t x = 0; x < w; ++x)
                ++Counters[(p[x >> 3] & (0x80 >> (x & 7))) ? 1 : 0];
            break;
        }
        case ie8g: {
            auto* p = static_cast<const uint8_t*>(Bitmap->GetScanLine(y));
            for (int32_t x = 0; x < w; ++x)
                ++Counters[p[x]];
            break;
        }
        case ie16g: {
            auto* p = static_cast<const uint16_t*>(Bitmap->GetScanLine(y));
            for (int32_t x = 0; x < w; ++x)
                ++Counters[p[x] >> 8];
            break;
        }
        case ie32f: {
            auto* p = static_cast<const float*>(Bitmap->GetScanLine(y));
            for (int32_t x = 0; x < w; ++x)
                ++Counters[FloatToByte(p[x])];
            break;
        }
        default:
            // ie48RGB: the weighted high bytes, the same as their colour's grey.
            IERowToRGB(Bitmap, y, rgb.data());
            for (const TRGB& c : rgb)
                ++Counters[blimit(_RGBToGray(c))];
            break;
        }
    }
}

namespace {

// Maximum entropy threshold; -2 when the histogram has a single level.
int32_t MaxEntropyThreshold(TIEBitmap* Source)
{
    int32_t hist[256];
    _GetLumHistogram(Source, hist);
    // The pixel count is taken in double, so large sizes cannot overflow it; an empty bitmap
    // returns -2.
    const double total = double(Source->GetWidth()) * Source->GetHeight();
    if (total <= 0)
        return -2;
    double p[256], H = 0;
    // p holds each level's share of the pixels and H the entropy of the whole histogram.
    for (int i = 0; i < 256; ++i) {
        p[i] = hist[i] / total;
        if (p[i] > 0)
            H -= p[i] * std::log(p[i]);
    }
    // Starting below every score: an image of exactly two levels scores 0 for
    // every split and would otherwise get no threshold at all (a white page).
    double best = -std::numeric_limits<double>::infinity(), score = best;
    int32_t threshold = -2;
    double P = 0, Hb = 0;
    // Candidate t splits levels 0..t-1 from t..255: P is the lower class's share and Hb its
    // unnormalised entropy, both grown by one level each step.
    for (int t = 1; t < 256; ++t) {
        P += p[t - 1];
        if (p[t - 1] > 0)
            Hb -= p[t - 1] * std::log(p[t - 1]);
        // A split where either class is empty keeps the previous score, which cannot beat best
        // under the strict test, so it never becomes the threshold.
        if (P > 0 && P < 1)
            score = std::log(P * (1 - P)) + Hb / P + (H - Hb) / (1 - P);
        // Strict > keeps the first of equal scores: an image half at 0 and half at 255 scores the
        // same for every t, so t = 1 wins and only the 255 pixels are set.
        if (score > best) {
            best = score;
            threshold = t;
        }
    }
    return threshold;
}

}  // namespace

void _ConvertToBWThresholdEx(TIEBitmap* Source, TIEBitmap* Dest, int32_t Threshold, TProgressRec& Progress)
{
    // A 1-bit source is copied whole into Dest instead of being thresholded.
    if (Source->GetPixelFormat() == ie1g) {
        Dest->AssignImage(Source);
        return;
    }
    const int32_t w = Source->GetWidth(), h = Source->GetHeight();
    Progress.PerStep = 100.0 / (h + 0.5);
    // A -2 returned for a single-level image stays -2, below every grey, so every pixel is set.
    if (Threshold == -2)
        Threshold = MaxEntropyThreshold(Source);
    else if (Threshold == -1) {
        int32_t r, g, b;
        _GetMediaContrastRGB(Source, r, g, b);
        // The mean channel levels are weighted by the grey coefficients and divided by 100.
        Threshold = (r * gRedToGrayCoef + g * gGreenToGrayCoef + b * gBlueToGrayCoef) / 100;
    }
    // max(0, w) stops a negative width from turning into a huge vector size.
    std::vector<TRGB> rgb(static_cast<size_t>(std::max(0, w)));
    for (int32_t y = 0; y < h; ++y) {
        IERowToRGB(Source, y, rgb.data());
        auto* dst = static_cast<uint8_t*>(Dest->GetScanLine(y));
        std::memset(dst, 0, size_t(Dest->GetRowLen()));
        // A pixel is set when its grey reaches the threshold; equal counts as set.
        for (int32_t x = 0; x < w; ++x)
            if (_RGBToGray(rgb[x]) >= Threshold)
                dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        Report(Progress, (y + 1) * Progress.PerStep);
    }
}

void _ConvertToBWThreshold(TIEBitmap* Bitmap, int32_t Threshold, TProgressRec& Progress)
{
    // The thresholded result replaces a 24-bit image; other formats are left untouched.
    if (Bitmap->GetPixelFormat() != ie24RGB)
        return;
    TIEBitmap bw;
    bw.Allocate(Bitmap->GetWidth(), Bitmap->GetHeight(), ie1g);
    _ConvertToBWThresholdEx(Bitmap, &bw, Threshold, Progress);
    Bitmap->AssignImage(&bw);
}

void _IEfsdither(TIEBitmap* Bitmap, const TIEProgressEvent& OnProgress, TObject* Sender)
{
    if (Bitmap->GetPixelFormat() != ie24RGB)
        return;
    const int32_t w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
    TIEBitmap bw;
    bw.Allocate(w, h, ie1g);
    // One double per column for the current and next row, so fractional errors carry over instead
    // of being rounded away.
    std::vector<double> current(static_cast<size_t>(w), 0.0), next(static_cast<size_t>(w), 0.0);
    // d is the scan direction: +1 (left to right) on even rows and -1 on odd rows.
    int32_t d = 1;
    for (int32_t y = 0; y < h; ++y) {
        std::fill(next.begin(), next.end(), 0.0);
        auto* src = static_cast<const TRGB*>(Bitmap->GetScanLine(y));
        auto* dst = static_cast<uint8_t*>(bw.GetScanLine(y));
        std::memset(dst, 0, size_t(bw.GetRowLen()));
        for (int32_t i = 0; i < w; ++i) {
            const int32_t x = d > 0 ? i : w - 1 - i;
            const double v = _RGBToGray(src[x]) + current[x];
            // v is rounded before the test against 128, so 127.5 becomes 128 and gives white.
            const int32_t out = IEFloor(v + 0.5) >= 128 ? 255 : 0;
            if (out == 255)
                dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            const double e = v - out;
            // Error spread: 7/16 ahead in this row, 5/16 straight below, 1/16 below-ahead and 3/16
            // below-behind, where ahead follows d; shares that would fall outside the row are
            // dropped.
            next[x] += e * 5 / 16;
            if (x + d >= 0 && x + d < w) {
                current[x + d] += e * 7 / 16;
                next[x + d] += e * 1 / 16;
            }
            if (x - d >= 0 && x - d < w)
                next[x - d] += e * 3 / 16;
        }
        d = -d;
        // next becomes current; the old current buffer is cleared at the top of the following row.
        std::swap(current, next);
        if (OnProgress)
            OnProgress(Sender, static_cast<int>(Trunc(double(y) * 100 / h)));
    }
    Bitmap->Assign(&bw);
}

void _ConvertToEx(TIEBitmap* Bitmap, int32_t Colours, TRGB* Palette, const TIEProgressEvent& OnProgress,
                  TObject* Sender)
{
    if (Bitmap->GetPixelFormat() != ie24RGB || Colours < 1)
        return;
    std::vector<TRGB> own;
    // Without a caller palette, a local one of Colours entries receives the quantizer's colours
    // and is freed on return.
    if (!Palette) {
        own.resize(static_cast<size_t>(Colours));
        Palette = own.data();
    }
    TIEQuantizer q(Bitmap, Palette, Colours, -1, 0);
    const int32_t w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<TRGB*>(Bitmap->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            const int32_t i = q.GetRGBIndex(row[x]);
            // An index outside the palette leaves the pixel unchanged.
            if (i >= 0 && i < Colours)
                row[x] = Palette[i];
        }
        if (OnProgress)
            OnProgress(Sender, static_cast<int>(Trunc((y + 1) * 100 / (h + 0.5))));
    }
}

void _Negative1BitEx(TIEBitmap* Bitmap)
{
    if (Bitmap->GetPixelFormat() != ie1g)
        return;
    const int32_t h = Bitmap->GetHeight(), len = Bitmap->GetRowLen();
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(Bitmap->GetScanLine(y));
        // Whole bytes are inverted, including the padding bits past the width.
        for (int32_t i = 0; i < len; ++i)
            row[i] = static_cast<uint8_t>(~row[i]);
    }
}

std::unique_ptr<TIEBitmap> _ConvertTo1bitEx(TIEBitmap* Bitmap, TRGB& Colour0, TRGB& Colour1)
{
    const int32_t w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
    auto bw = std::make_unique<TIEBitmap>();
    bw->Allocate(w, h, ie1g);
    int32_t distinct = 0;
    std::vector<TRGB> rgb(static_cast<size_t>(std::max(0, w)));
    // Scanning stops after the row in which a third colour appears, since the copy is then
    // discarded.
    for (int32_t y = 0; y < h && distinct <= 2; ++y) {
        IERowToRGB(Bitmap, y, rgb.data());
        auto* dst = static_cast<uint8_t*>(bw->GetScanLine(y));
        std::memset(dst, 0, size_t(bw->GetRowLen()));
        for (int32_t x = 0; x < w; ++x) {
            const TRGB& c = rgb[x];
            if (distinct == 0) {
                Colour0 = c;
                distinct = 1;
            } else if (!(c == Colour0)) {
                if (distinct == 1) {
                    Colour1 = c;
                    distinct = 2;
                } else if (!(c == Colour1))
                    distinct = 3;
            }
            // Every pixel other than Colour0 is set, so with exactly two colours the set bits mark
            // Colour1.
            if (!(c == Colour0))
                dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
    if (distinct != 2)
        return nullptr;
    // Weights of 21, 71 and 8 hundredths: black scores 0 and white 255, so a white first pixel
    // followed by black gets its bits inverted and the colours swapped. Equal greys keep the order
    // in which they were met.
    auto grey = [](const TRGB& c) { return Round((c.r * 21 + c.g * 71 + c.b * 8) / 100.0); };
    if (grey(Colour1) < grey(Colour0)) {
        _Negative1BitEx(bw.get());
        std::swap(Colour0, Colour1);
    }
    return bw;
}

std::unique_ptr<TIEBitmap> IETwoColourBits(TIEBitmap* Bitmap, TRGB& Colour0, TRGB& Colour1)
{
    if (auto bits = _ConvertTo1bitEx(Bitmap, Colour0, Colour1))
        return bits;
    const int32_t w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
    // An empty bitmap has no colour to report.
    if (w < 1 || h < 1)
        return nullptr;
    std::vector<TRGB> row(static_cast<size_t>(w));
    // _ConvertTo1bitEx left the first pixel's colour in Colour0.
    for (int32_t y = 0; y < h; ++y) {
        IERowToRGB(Bitmap, y, row.data());
        // This succeeds only if every pixel equals the first one; with three or more colours the
        // first row that differs returns nullptr.
        if (!std::all_of(row.begin(), row.end(), [&](const TRGB& c) { return c == Colour0; }))
            return nullptr;
    }
    auto bits = std::make_unique<TIEBitmap>();
    bits->Allocate(w, h, ie1g);
    bits->Fill(0);
    Colour1 = TRGB{255, 255, 255};
    return bits;
}

int32_t IEOpaqueColours(TIEBitmap* Bitmap, const std::function<const uint8_t*(int32_t)>& AlphaRow, TRGB& Colour)
{
    const int32_t w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
    std::vector<TRGB> row(static_cast<size_t>(std::max(0, w)));
    int32_t n = 0;
    for (int32_t y = 0; y < h; ++y) {
        IERowToRGB(Bitmap, y, row.data());
        // AlphaRow(y) must point to at least width bytes; only an alpha of 255 counts as opaque.
        const uint8_t* a = AlphaRow(y);
        for (int32_t x = 0; x < w; ++x) {
            if (a[x] < 255)
                continue;
            if (n == 0) {
                Colour = row[size_t(x)];
                n = 1;
            } else if (!(row[size_t(x)] == Colour)) {
                // Returns as soon as a second opaque colour appears, without reading further rows.
                return 2;
            }
        }
    }
    return n;
}

int32_t _ConvertXBitsToYBits(const uint8_t* Source, uint8_t* Dest, uint16_t SourceBits, uint16_t DestBits,
                             uint16_t Width, const TRGB* Palette, const TIEQuantizer* Quantizer)
{
    const int32_t w = Width;
    // Sample i of a packed row: 1-bit rows are read most significant bit first, 4-bit rows high
    // nibble first.
    auto bit = [Source](int32_t i) { return (Source[i >> 3] >> (7 - (i & 7))) & 1; };
    auto nibble = [Source](int32_t i) { return (i & 1) ? Source[i >> 1] & 15 : Source[i >> 1] >> 4; };
    auto orNibble = [Dest](int32_t i, int32_t v) {
        Dest[i >> 1] |= static_cast<uint8_t>((i & 1) ? (v & 15) : (v & 15) << 4);
    };
    auto* rgbOut = reinterpret_cast<TRGB*>(Dest);
    auto* rgbIn = reinterpret_cast<const TRGB*>(Source);
    // Without a quantizer every 24-bit pixel maps to index 0.
    auto qIndex = [Quantizer](const TRGB& c) { return Quantizer ? Quantizer->GetRGBIndex(c) : 0; };
    switch (SourceBits) {
    case 1:
        switch (DestBits) {
        case 1:
            std::memcpy(Dest, Source, size_t(w + 7) / 8);
            break;
        case 4:
            for (int32_t i = 0; i < w; ++i)
                orNibble(i, bit(i));
            break;
        case 8:
            for (int32_t i = 0; i < w; ++i)
                Dest[i] = static_cast<uint8_t>(bit(i));
            break;
        case 24:
            for (int32_t i = 0; i < w; ++i)
                rgbOut[i] = Palette[bit(i)];
            break;
        }
        break;
    case 4:
        switch (DestBits) {
        case 4:
            std::memcpy(Dest, Source, size_t(w + 1) / 2);
            break;
        case 8:
            for (int32_t i = 0; i < w; ++i)
                Dest[i] = static_cast<uint8_t>(nibble(i));
            break;
        case 24:
            for (int32_t i = 0; i < w; ++i)
                rgbOut[i] = Palette[nibble(i)];
            break;
        }
        break;
    case 8:
        switch (DestBits) {
        case 1:
            std::memset(Dest, 0, size_t(w + 7) / 8);
            for (int32_t i = 0; i < w; ++i)
                Dest[i >> 3] |= static_cast<uint8_t>(Source[i] << (7 - (i & 7)));
            break;
        case 8:
            std::memcpy(Dest, Source, size_t(w));
            break;
        case 24:
            for (int32_t i = 0; i < w; ++i)
                rgbOut[i] = Palette[Source[i]];
            break;
        }
        break;
    case 24:
        switch (DestBits) {
        case 4:
            for (int32_t i = 0; i < w; ++i)
                orNibble(i, qIndex(rgbIn[i]));
            break;
        case 8:
            for (int32_t i = 0; i < w; ++i)
                Dest[i] = static_cast<uint8_t>(qIndex(rgbIn[i]));
            break;
        case 24:
            std::memcpy(Dest, Source, size_t(w) * 3);
            break;
        }
        break;
    case 32:
        if (DestBits == 24)
            for (int32_t i = 0; i < w; ++i)
                std::memcpy(&rgbOut[i], Source + size_t(i) * 4, 3);
        break;
    }
    // Example: width 10 gives 2 bytes at 1 bit, 5 at 4 bits, 10 at 8 bits and 30 at 24 bits.
    switch (DestBits) {
    case 1:
        return (w + 7) / 8;
    case 4:
        return (w + 1) / 2;
    case 8:
        return w;
    case 24:
        return 3 * w;
    default:
        return 0;
    }
}

int32_t _GetSimilColor(const TRGB* Palette, int32_t Count, TRGB Colour)
{
    // best starts at 1000, above the largest possible distance 3 × 255 = 765, so the first entry
    // is always taken when Count is positive.
    int32_t best = 1000, result = 0;
    for (int32_t i = 0; i < Count; ++i) {
        const int32_t d = std::abs(Palette[i].r - Colour.r) + std::abs(Palette[i].g - Colour.g) +
                          std::abs(Palette[i].b - Colour.b);
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

std::unique_ptr<TIELogPalette> _CreateWinPalette(const TRGB* Palette, int32_t Count)
{
    auto pal = std::make_unique<TIELogPalette>();
    // A negative Count gives an empty palette.
    Count = std::clamp(Count, 0, 256);
    pal->palPalEntry.resize(static_cast<size_t>(Count));
    for (int32_t i = 0; i < Count; ++i)
        pal->palPalEntry[i] = {Palette[i].r, Palette[i].g, Palette[i].b, 0};
    return pal;
}
