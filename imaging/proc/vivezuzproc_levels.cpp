// Thresholds, colour ranges and histogram equalisation, with the
// TVivezUzProc methods that run them in the processing frame.
#include "imaging/proc/vivezuzproc_levels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_analysis.h"
#include "imaging/proc/vivezuzproc_pixels.h"
#include "platform/base/Numbers.h"

namespace {

inline uint8_t Clamp8(int64_t v)
{
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// Area pixels through one table per channel (blue, green, red).
void ApplyTables(TIEBitmap* b, const uint8_t* blue, const uint8_t* green, const uint8_t* red, int32_t x1, int32_t y1,
                 int32_t x2, int32_t y2, const TIEProgressEvent& onProgress, TObject* sender)
{
    IEAreaPixels(b, x1, y1, x2, y2, onProgress, sender,
                 [&](TRGB& p) { p = TRGB{blue[p.b], green[p.g], red[p.r]}; });
}

}  // namespace

void _Threshold(TIEBitmap* bitmap, TRGB lowLimit, TRGB highLimit, TRGB lowValue, TRGB highValue, int32_t x1,
                int32_t y1, int32_t x2, int32_t y2, const TIEProgressEvent& onProgress, TObject* sender)
{
    if (lowLimit == TRGB{0, 0, 0} && highLimit == TRGB{255, 255, 255})
        return;
    // The low test then the high test, per channel: one table each.
    uint8_t t[3][256];
    const uint8_t lo[3] = {lowLimit.b, lowLimit.g, lowLimit.r}, hi[3] = {highLimit.b, highLimit.g, highLimit.r};
    const uint8_t lv[3] = {lowValue.b, lowValue.g, lowValue.r}, hv[3] = {highValue.b, highValue.g, highValue.r};
    for (int c = 0; c < 3; ++c)
        for (int32_t i = 0; i < 256; ++i) {
            const uint8_t v = i <= lo[c] ? lv[c] : uint8_t(i);
            t[c][i] = v > hi[c] ? hv[c] : v;
        }
    ApplyTables(bitmap, t[0], t[1], t[2], x1, y1, x2, y2, onProgress, sender);
}

void IEThreshold2Table(int32_t lowerLevel, int32_t upperLevel, uint8_t table[256])
{
    const double a = lowerLevel == 0 ? 255 : 255.0 / lowerLevel, b = upperLevel == 0 ? 255 : 255.0 / upperLevel;
    for (int32_t i = 0; i < 256; ++i) {
        int64_t v = Clamp8(Trunc((255 - i) / a + i));
        if (v > lowerLevel)
            v = Trunc(v / b);
        table[i] = uint8_t(v);  // stored as a byte
    }
}

void _CastColorRange(TIEBitmap* bitmap, TRGB first, TRGB last, TRGB cast, int32_t x1, int32_t y1, int32_t x2,
                     int32_t y2, const TIEProgressEvent& onProgress, TObject* sender)
{
    IEAreaPixels(bitmap, x1, y1, x2, y2, onProgress, sender, [&](TRGB& p) {
        if (p.r >= first.r && p.r <= last.r && p.g >= first.g && p.g <= last.g && p.b >= first.b && p.b <= last.b)
            p = cast;
    });
}

void _HistEqualize(TIEBitmap* bitmap, TRGB low, TRGB high, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   const TIEProgressEvent& onProgress, TObject* sender)
{
    high = TRGB{std::max<uint8_t>(high.b, 1), std::max<uint8_t>(high.g, 1), std::max<uint8_t>(high.r, 1)};
    if (low == high)
        return;
    const uint8_t lo[3] = {low.b, low.g, low.r}, hi[3] = {high.b, high.g, high.r};
    uint8_t t[3][256];
    for (int c = 0; c < 3; ++c) {
        const double d = 255 - lo[c] == 0 ? 1 : 255 - lo[c];
        uint8_t first[256], second[256];
        for (int32_t i = 0; i < 256; ++i) {
            first[i] = Clamp8(Round((i - lo[c]) / d * 255));
            second[i] = Clamp8(Round(double(i) / hi[c] * 255));
        }
        for (int32_t i = 0; i < 256; ++i)
            t[c][i] = second[first[i]];
    }
    ApplyTables(bitmap, t[0], t[1], t[2], x1, y1, x2, y2, onProgress, sender);
}

// ------------------------------------------------------- auto equalisation

namespace {

// The original rows a 3 x 3 neighbourhood needs, kept while the result
// overwrites the area row by row.
class TRowRing {
public:
    TRowRing(TIEBitmap* b) : FBitmap(b), FLen(size_t(b->GetRowLen()))
    {
        for (auto& slot : FRows)
            slot.resize(FLen);
    }
    const uint8_t* Row(int32_t y)
    {
        for (int i = 0; i < 3; ++i)
            if (FTags[i] == y)
                return FRows[i].data();
        // Rows are asked for in rising order: the lowest tag is no longer needed.
        int slot = 0;
        for (int i = 1; i < 3; ++i)
            if (FTags[i] < FTags[slot])
                slot = i;
        std::memcpy(FRows[size_t(slot)].data(), FBitmap->GetScanLine(y), FLen);
        FTags[slot] = y;
        return FRows[size_t(slot)].data();
    }

private:
    TIEBitmap* FBitmap;
    size_t FLen;
    std::vector<uint8_t> FRows[3];
    int32_t FTags[3] = {-1, -1, -1};
};

// Sums of three rows of 3 * w bytes into a row of w + 2 pixels, the first
// and last pixel repeated on either side.
void ColumnSums(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint16_t* out, int32_t w)
{
    const int32_t n = 3 * w;
    uint16_t* mid = out + 3;
    for (int32_t k = 0; k < n; ++k)
        mid[k] = uint16_t(a[k] + b[k] + c[k]);
    for (int ch = 0; ch < 3; ++ch) {
        out[ch] = mid[ch];
        mid[n + ch] = mid[n - 3 + ch];
    }
}

// The 3 x 3 means (sum div 9) of pixels x1..x2 - 1 from the column sums;
// x / 9 is (x * 7282) >> 16 for every sum up to 2295.
void Means(const uint16_t* sums, uint8_t* out, int32_t x1, int32_t x2)
{
    const uint16_t* s = sums + 3 * x1;
    const int32_t n = 3 * (x2 - x1);
    for (int32_t k = 0; k < n; ++k)
        out[k] = uint8_t((uint32_t(s[k] + s[k + 3] + s[k + 6]) * 7282) >> 16);
}

}  // namespace

void _HistAutoEqualize(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const TIEProgressEvent& onProgress, TObject* sender)
{
    // An empty bitmap gives a target count of 0, for which the bounds
    // below would never stop growing.
    if (!IEIs24(bitmap))
        return;
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    const TIEArea a = IEClipArea(bitmap, x1, y1, x2, y2);
    if (a.Empty())
        return;
    THistogram hist;
    _GetHistogram(bitmap, &hist, 0, 0, w, h, nullptr);
    const double q = double(w) * h / 256;
    // bounds[0] the left, bounds[1] the right output level of each grey level.
    uint8_t bounds[2][256];
    double s = 0;
    int32_t z = 0;
    for (int32_t i = 0; i < 256; ++i) {
        bounds[0][i] = Clamp8(z);
        s += hist[size_t(i)].Gray;
        while (s > q) {
            s -= q;
            ++z;
        }
        bounds[1][i] = Clamp8(z);
    }
    const int32_t n = a.X2 - a.X1;
    TRowRing ring(bitmap);
    std::vector<uint16_t> sums(size_t(3 * (w + 2)));
    std::vector<uint8_t> means(static_cast<size_t>(3 * n)), meanGrey(static_cast<size_t>(n)), ownGrey(static_cast<size_t>(n)), out(static_cast<size_t>(3 * n));
    for (int32_t y = a.Y1; y < a.Y2; ++y) {
        const uint8_t* above = ring.Row(std::max(y - 1, 0));
        const uint8_t* row = ring.Row(y);
        const uint8_t* below = ring.Row(std::min(y + 1, h - 1));
        ColumnSums(above, row, below, sums.data(), w);
        Means(sums.data(), means.data(), a.X1, a.X2);
        const TRGB* own = reinterpret_cast<const TRGB*>(row) + a.X1;
        IEGreyRowOf(reinterpret_cast<const TRGB*>(means.data()), meanGrey.data(), n);
        IEGreyRowOf(own, ownGrey.data(), n);
        for (int32_t x = 0; x < n; ++x) {
            const uint8_t g = ownGrey[size_t(x)], ng = meanGrey[size_t(x)];
            const uint8_t left = bounds[0][g], right = bounds[1][g];
            uint8_t* o = &out[size_t(3 * x)];
            if (left != right && ng >= left && ng <= right) {
                o[0] = means[size_t(3 * x)];
                o[1] = means[size_t(3 * x + 1)];
                o[2] = means[size_t(3 * x + 2)];
            } else {
                const uint8_t* t = bounds[left != right && ng > right];
                o[0] = t[own[x].b];
                o[1] = t[own[x].g];
                o[2] = t[own[x].r];
            }
        }
        std::memcpy(static_cast<uint8_t*>(bitmap->GetScanLine(y)) + 3 * a.X1, out.data(), out.size());
        IEAreaProgress(onProgress, sender, y - a.Y1 + 1, a.Y2 - a.Y1);
    }
    bitmap->FreeAllMaps();
}

// ------------------------------------------------------------------ methods

void TVivezUzProc::Threshold(TRGB lowLimit, TRGB highLimit, TRGB lowValue, TRGB highValue)
{
    RunOperation({ie24RGB}, "Threshold", iepsSelection, [&](const TIEProcArea& a) {
        _Threshold(a.Bitmap, lowLimit, highLimit, lowValue, highValue, a.X1, a.Y1, a.X2, a.Y2, OnProgress, this);
    });
}

void TVivezUzProc::Threshold2(int32_t lowerLevel, int32_t upperLevel, bool red, bool green, bool blue)
{
    uint8_t t[256], id[256];
    IEThreshold2Table(lowerLevel, upperLevel, t);
    for (int32_t i = 0; i < 256; ++i)
        id[i] = uint8_t(i);
    RunOperation({ie24RGB}, "Threshold2", iepsSelection, [&](const TIEProcArea& a) {
        ApplyTables(a.Bitmap, blue ? t : id, green ? t : id, red ? t : id, a.X1, a.Y1, a.X2, a.Y2, OnProgress, this);
    });
}

void TVivezUzProc::CastColorRange(TRGB firstColour, TRGB lastColour, TRGB castColour)
{
    RunOperation({ie24RGB}, "CastColorRange", iepsSelection, [&](const TIEProcArea& a) {
        _CastColorRange(a.Bitmap, firstColour, lastColour, castColour, a.X1, a.Y1, a.X2, a.Y2, OnProgress, this);
    });
}

void TVivezUzProc::HistEqualize(TRGB lowColour, TRGB highColour)
{
    RunOperation({ie24RGB}, "HistEqualize", iepsSelection, [&](const TIEProcArea& a) {
        _HistEqualize(a.Bitmap, lowColour, highColour, a.X1, a.Y1, a.X2, a.Y2, OnProgress, this);
    });
}

void TVivezUzProc::HistAutoEqualize()
{
    RunOperation({ie24RGB}, "HistAutoEqualize", iepsSelection, [&](const TIEProcArea& a) {
        _HistAutoEqualize(a.Bitmap, a.X1, a.Y1, a.X2, a.Y2, OnProgress, this);
    });
}
