// White balance, levels and colour adjustment, and the TVivezUzProc methods
// that run them in the processing frame.
#include "imaging/proc/vivezuzproc_balance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/pixel/vivezuzproc_colormodels.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_pixels.h"

namespace {

// Saturates a 64-bit value into a byte, so -3 becomes 0 and 300 becomes 255; the colour rules
// below compute in wide types and narrow only here.
inline uint8_t Clamp8(int64_t v)
{
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// Every pixel through one table per byte position.
void ApplyByteTables(TIEBitmap* b, const uint8_t t[3][256], const TIEProgressEvent& onProgress, TObject* sender)
{
    // The tables are indexed by byte position inside each 3-byte pixel, so the bitmap must be
    // 24-bit; its one caller checks that. Progress is reported once per row, and FreeAllMaps runs
    // after the last row.
    const int32_t w = b->GetWidth(), h = b->GetHeight();
    for (int32_t y = 0; y < h; ++y) {
        auto* p = static_cast<uint8_t*>(b->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x, p += 3) {
            p[0] = t[0][p[0]];
            p[1] = t[1][p[1]];
            p[2] = t[2][p[2]];
        }
        IEWholeProgress(onProgress, sender, y, h);
    }
    b->FreeAllMaps();
}

}  // namespace

void IEApplyCoefficients(TIEBitmap* bitmap, const double coefficients[3], const TIEProgressEvent& onProgress,
                         TObject* sender)
{
    if (!IEIs24(bitmap))
        return;
    // Entry i is i times the coefficient, truncated and then clamped. With a coefficient of 1.2,
    // level 100 gives 120 and level 220 gives 264, stored as 255; a coefficient of 1 leaves every
    // level unchanged.
    uint8_t t[3][256];
    for (int c = 0; c < 3; ++c)
        for (int32_t i = 0; i < 256; ++i)
            t[c][i] = Clamp8(Trunc32(i * coefficients[c]));
    ApplyByteTables(bitmap, t, onProgress, sender);
}

void IEGetAverageValues(TIEBitmap* bitmap, double means[3])
{
    means[0] = means[1] = means[2] = 0;
    if (!IEIs24(bitmap))
        return;
    // Zero bytes add nothing to the sums and are not counted, so each mean is over the non-zero
    // bytes of that position only. For bytes 0, 100 and 200 the mean is 300 / 2 = 150. Because
    // each row starts on a pixel, k % 3 is the byte position.
    int64_t sums[3] = {}, counts[3] = {};
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    for (int32_t y = 0; y < h; ++y) {
        const auto* p = static_cast<const uint8_t*>(bitmap->GetScanLine(y));
        for (int32_t k = 0; k < 3 * w; ++k) {
            sums[k % 3] += p[k];
            counts[k % 3] += p[k] != 0;
        }
    }
    bitmap->FreeAllMaps();
    for (int c = 0; c < 3; ++c)
        means[c] = counts[c] ? double(sums[c]) / counts[c] : 0;
}

void IEWhiteBalance_grayworld(TIEBitmap* bitmap, const TIEProgressEvent& onProgress, TObject* sender)
{
    double m[3];
    IEGetAverageValues(bitmap, m);
    // Each channel is scaled up to the largest mean. For means 80, 100 and 120 the coefficients
    // are 1.5, 1.2 and 1.0, so all three means become about 120.
    const double top = std::max({m[0], m[1], m[2]});
    // A channel of zero bytes only has no mean to scale by.
    const double k[3] = {m[0] > 0 ? top / m[0] : 1, m[1] > 0 ? top / m[1] : 1, m[2] > 0 ? top / m[2] : 1};
    IEApplyCoefficients(bitmap, k, onProgress, sender);
}

void IEWhiteBalance_3(TIEBitmap* bitmap, int32_t x, int32_t y, const TIEProgressEvent& onProgress, TObject* sender)
{
    // A point outside the bitmap, or a bitmap that is not 24-bit, leaves it untouched.
    if (!IEIs24(bitmap) || x < 0 || y < 0 || x >= bitmap->GetWidth() || y >= bitmap->GetHeight())
        return;
    uint8_t top[3] = {};
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    for (int32_t r = 0; r < h; ++r) {
        const auto* p = static_cast<const uint8_t*>(bitmap->GetScanLine(r));
        for (int32_t k = 0; k < 3 * w; ++k)
            top[k % 3] = std::max(top[k % 3], p[k]);
    }
    // Byte 0 of a pixel pairs with .b, so top[0] is the blue maximum. Each coefficient is the
    // channel maximum over the chosen pixel's value. A blue maximum of 250 and a pixel blue of 200
    // give 1.25. A zero channel at the point divides by 1, so its coefficient equals the maximum.
    const TRGB at = static_cast<const TRGB*>(bitmap->GetScanLine(y))[x];
    bitmap->FreeAllMaps();
    const double k[3] = {double(top[0]) / std::max<uint8_t>(1, at.b), double(top[1]) / std::max<uint8_t>(1, at.g),
                         double(top[2]) / std::max<uint8_t>(1, at.r)};
    IEApplyCoefficients(bitmap, k, onProgress, sender);
}

void IEWhiteBalance_2(TIEBitmap* bitmap, const TIEProgressEvent& onProgress, TObject* sender)
{
    if (!IEIs24(bitmap))
        return;
    int64_t sums[3] = {}, count = 0;
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    for (int32_t y = 0; y < h; ++y) {
        const TRGB* px = static_cast<const TRGB*>(bitmap->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            double hue, sat, light;
            RGB2HSL(px[x], hue, sat, light);
            // Only bright pixels (lightness above 0.7) with low saturation (below 0.3), and with a
            // hue outside the three listed bands, count as white samples.
            const bool band = (hue >= 0.01 && hue <= 0.04) || (hue >= 0.35 && hue <= 0.50) ||
                              (hue >= 0.57 && hue <= 0.59);
            if (!band && sat < 0.3 && light > 0.7) {
                sums[0] += px[x].b;
                sums[1] += px[x].g;
                sums[2] += px[x].r;
                ++count;
            }
        }
    }
    bitmap->FreeAllMaps();
    double k[3];
    for (int c = 0; c < 3; ++c) {
        // With no samples, the mean is taken as 255, so every coefficient is 1 and the bitmap
        // keeps its values. A mean of 200 gives a coefficient of 1.275.
        const double mean = count ? double(sums[c]) / count : 255;
        k[c] = mean > 0 ? 255 / mean : 1;
    }
    IEApplyCoefficients(bitmap, k, onProgress, sender);
}

void IEAdjustGainOffset(TIEBitmap* bitmap, const TIEProgressEvent& onProgress, TObject* sender)
{
    if (!bitmap || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0)
        return;
    const TIEPixelFormat f = bitmap->GetPixelFormat();
    if (f != ie24RGB && f != ie48RGB)
        return;
    const bool wide = f == ie48RGB;
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight(), n = 3 * w;
    // Reads the k-th channel value of a row as a word for 48-bit and as a byte for 24-bit. The lo
    // starting value of 65535 covers both ranges.
    auto value = [wide](void* row, int32_t k) -> int32_t {
        return wide ? static_cast<uint16_t*>(row)[k] : static_cast<uint8_t*>(row)[k];
    };
    int32_t lo[3] = {65535, 65535, 65535}, hi[3] = {0, 0, 0};
    for (int32_t y = 0; y < h; ++y) {
        void* row = bitmap->GetScanLine(y);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t v = value(row, k);
            lo[k % 3] = std::min(lo[k % 3], v);
            hi[k % 3] = std::max(hi[k % 3], v);
        }
    }
    const double top = wide ? 65535 : 255;
    double gain[3];
    for (int c = 0; c < 3; ++c)
        gain[c] = hi[c] > lo[c] ? top / (hi[c] - lo[c]) : 1;  // one level: no stretch
    for (int32_t y = 0; y < h; ++y) {
        void* row = bitmap->GetScanLine(y);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t c = k % 3;
            const int64_t v = std::clamp<int64_t>(Trunc((value(row, k) - lo[c]) * gain[c]), 0, int64_t(top));
            if (wide)
                static_cast<uint16_t*>(row)[k] = uint16_t(v);
            else
                static_cast<uint8_t*>(row)[k] = uint8_t(v);
        }
        IEWholeProgress(onProgress, sender, y, h);
    }
    bitmap->FreeAllMaps();
}

void _IERemoveRedEyes(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      const TIEProgressEvent& onProgress, TObject* sender)
{
    // Only the given rectangle changes. The red ratio is r / (g + b), with the sum at least 1,
    // weighted by sqrt(b / g) clamped to 0.5..1.5. When g is at most 1, q is b itself.
    IEAreaPixels(bitmap, x1, y1, x2, y2, onProgress, sender, [](TRGB& p) {
        const double s = std::max(p.g + p.b, 1);
        const double q = p.g > 1 ? double(p.b) / p.g : p.b;
        const double f = std::clamp(std::sqrt(q), 0.5, 1.5);
        const double ratio = p.r / s * f;
        if (ratio <= 0.7)
            return;
        // The darkening rule works as follows. With t = 1.525 − 0.75 × ratio, floored at 0, red is
        // scaled by t², blue by (1 + t²) / 2 and green by (3 + t²) / 4. For r = 200, g = 50, b =
        // 50, the ratio is 2 and t is 0.025, so red becomes 0, blue 25 and green 38.
        const double t = std::max(1.775 - (0.75 * ratio + 0.25), 0.0), t2 = t * t;
        p.r = Clamp8(Round(p.r * t2));
        p.b = Clamp8(Round(p.b * (1 - (1 - t2) / 2)));
        p.g = Clamp8(Round(p.g * (1 - (1 - t2) / 4)));
    });
}

namespace {

// Luma and the rounded chroma differences of the saturation and tint rules.
struct TLumaChroma {
    int64_t Y, dR, dG, dB;
    explicit TLumaChroma(TRGB p)
    {
        const int32_t r = p.r, g = p.g, b = p.b;
        // Y is the 30/59/11 luma, and each d term is that channel minus Y; for example, 70r − 59g
        // − 11b equals 100r minus the luma sum. For r = 200, g = 100, b = 0, this gives Y 119, dR
        // 81, dG −19 and dB −119. Each term is rounded separately, so Y + dR can miss r by one.
        Y = Round((30 * r + 59 * g + 11 * b) / 100.0);
        dR = Round((70 * r - 59 * g - 11 * b) / 100.0);
        dG = Round((-30 * r + 41 * g - 11 * b) / 100.0);
        dB = Round((-30 * r - 59 * g + 89 * b) / 100.0);
    }
};

}  // namespace

void IEAdjustSaturation(TIEBitmap* bitmap, int32_t k, const TIEProgressEvent& onProgress, TObject* sender)
{
    if (!IEIs24(bitmap))
        return;
    // The factor is a percentage of chroma. 100 keeps each pixel up to the rounding of
    // TLumaChroma, 0 sets all three channels to the luma, and 200 doubles the distance from grey.
    // The 64-bit product keeps factor × d from overflowing.
    const int64_t factor = k;
    IEWholePixels(bitmap, onProgress, sender, [factor](TRGB& p) {
        const TLumaChroma c(p);
        p.r = Clamp8(c.Y + Round(double(factor * c.dR) / 100));
        p.g = Clamp8(c.Y + Round(double(factor * c.dG) / 100));
        p.b = Clamp8(c.Y + Round(double(factor * c.dB) / 100));
    });
}

void IEAdjustTint(TIEBitmap* bitmap, int32_t degrees, const TIEProgressEvent& onProgress, TObject* sender)
{
    if (!IEIs24(bitmap))
        return;
    // The angle is converted with 3.14159. The cosine and sine are scaled by 256 so that the
    // rotation below divides by 256 again.
    const float theta = float(degrees) * 3.14159f / 180;
    const float cs = 256 * std::cos(theta), sn = 256 * std::sin(theta);
    IEWholePixels(bitmap, onProgress, sender, [cs, sn](TRGB& p) {
        const TLumaChroma c(p);
        // The rotation turns the (dB, dR) pair by the angle, rebuilds green's difference as
        // −0.51·dR − 0.19·dB, and keeps luma. At 180 degrees, dB and dR are roughly negated.
        const int64_t dB = Round((c.dB * double(cs) - c.dR * double(sn)) / 256);
        const int64_t dR = Round((c.dB * double(sn) + c.dR * double(cs)) / 256);
        const int64_t dG = Round((-51 * dR - 19 * dB) / 100.0);
        p.r = Clamp8(c.Y + dR);
        p.g = Clamp8(c.Y + dG);
        p.b = Clamp8(c.Y + dB);
    });
}

void IEAutoSBHist(TIEBitmap* bitmap, float saturationExponent, float brightnessExponent,
                  const TIEProgressEvent& onProgress, TObject* sender)
{
    if (!IEIs24(bitmap))
        return;
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    // These hold saturation and brightness histograms. Levels above 255 share the last bin, both
    // here and in the mapping pass.
    std::vector<double> hs(256), hb(256);
    for (int32_t y = 0; y < h; ++y) {
        const TRGB* px = static_cast<const TRGB*>(bitmap->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            uint16_t hue, sat, bright;
            IERGBtoHSB(px[x].r, px[x].g, px[x].b, hue, sat, bright);
            hs[std::min<uint16_t>(sat, 255)] += 1;
            hb[std::min<uint16_t>(bright, 255)] += 1;
        }
    }
    bitmap->FreeAllMaps();
    // Counts as fractions of the pixels: a count raised to a large exponent
    // overflows, and the common factor cancels in cumulative / total.
    const double pixels = double(w) * h;
    float cs[256], cb[256], ts = 0, tb = 0;
    for (int32_t i = 0; i < 256; ++i) {
        ts += float(IEPower(hs[size_t(i)] / pixels, saturationExponent));
        tb += float(IEPower(hb[size_t(i)] / pixels, brightnessExponent));
        cs[i] = ts;
        cb[i] = tb;
    }
    // If either total is not a positive finite number, the function returns before any pixel is
    // written.
    if (!(ts > 0) || !(tb > 0) || !std::isfinite(ts) || !std::isfinite(tb))
        return;
    IEWholePixels(bitmap, onProgress, sender, [&](TRGB& p) {
        uint16_t hue, sat, bright;
        IERGBtoHSB(p.r, p.g, p.b, hue, sat, bright);
        // Each level maps to 255 × its cumulative weight over the total, and hue is kept. With
        // exponent 1 this is plain equalisation: a level at or below which half the pixels lie
        // maps to about 127. Larger exponents favour crowded levels.
        sat = Clamp8(Trunc32(255 / ts * cs[std::min<uint16_t>(sat, 255)]));
        bright = Clamp8(Trunc32(255 / tb * cb[std::min<uint16_t>(bright, 255)]));
        IEHSBtoRGB(hue, sat, bright, p.r, p.g, p.b);
    });
}

void IEAdjustColors(TIEBitmap* reference, TIEBitmap* target)
{
    if (!IEIs24(reference) || !target || target->GetWidth() <= 0 || target->GetHeight() <= 0)
        return;
    const TIEPixelFormat tf = target->GetPixelFormat();
    if (tf != ie24RGB && tf != ie48RGB)
        return;
    // Histograms and cumulative fractions in 64 bits and doubles: count x 255
    // passes 32 bits above about 8.4 million pixels.
    int64_t ref[3][256] = {};
    const int32_t rw = reference->GetWidth(), rh = reference->GetHeight();
    for (int32_t y = 0; y < rh; ++y) {
        const auto* p = static_cast<const uint8_t*>(reference->GetScanLine(y));
        for (int32_t k = 0; k < 3 * rw; ++k)
            ++ref[k % 3][p[k]];
    }
    reference->FreeAllMaps();
    const bool wide = tf == ie48RGB;
    const int32_t tw = target->GetWidth(), th = target->GetHeight(), n = 3 * tw;
    // Byte-order channel c (0 blue) is word 2 - c of a 48-bit pixel.
    auto channelOf = [wide](int32_t k) { return wide ? 2 - k % 3 : k % 3; };
    int64_t tgt[3][256] = {};
    for (int32_t y = 0; y < th; ++y) {
        void* row = target->GetScanLine(y);
        for (int32_t k = 0; k < n; ++k) {
            // 48-bit target words are binned by their high byte only.
            const int32_t v = wide ? static_cast<uint16_t*>(row)[k] >> 8 : static_cast<uint8_t*>(row)[k];
            ++tgt[channelOf(k)][v];
        }
    }
    const double refCount = double(rw) * rh, tgtCount = double(tw) * th;
    // Per channel: the equalising step E, then the inverse of the
    // reference's distribution F, as one table.
    uint8_t table[3][256];
    for (int c = 0; c < 3; ++c) {
        double e[256], f[256];
        int64_t ce = 0, cf = 0;
        for (int32_t i = 0; i < 256; ++i) {
            ce += tgt[c][i];
            cf += ref[c][i];
            e[i] = double(ce) * 255 / tgtCount;
            f[i] = 255 / refCount * double(cf);
        }
        uint8_t inverse[256];
        // For each level i, this picks the reference level whose scaled cumulative fraction is
        // nearest i. The strict < keeps the lowest level on ties.
        for (int32_t i = 0; i < 256; ++i) {
            int32_t best = 0;
            for (int32_t j = 1; j < 256; ++j)
                if (std::fabs(f[j] - i) < std::fabs(f[best] - i))
                    best = j;
            inverse[i] = uint8_t(best);
        }
        for (int32_t i = 0; i < 256; ++i)
            table[c][i] = inverse[Clamp8(Trunc(e[i]))];
    }
    for (int32_t y = 0; y < th; ++y) {
        void* row = target->GetScanLine(y);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t c = channelOf(k);
            if (wide) {
                uint16_t& v = static_cast<uint16_t*>(row)[k];
                // The matched byte is written back times 257, so 0xAB becomes 0xABAB and 255
                // becomes 65535.
                v = uint16_t(table[c][v >> 8] * 257);
            } else {
                uint8_t& v = static_cast<uint8_t*>(row)[k];
                v = table[c][v];
            }
        }
    }
    target->FreeAllMaps();
}

// ------------------------------------------------------------------ methods

void TVivezUzProc::WhiteBalance_coef(double red, double green, double blue)
{
    // IEApplyCoefficients indexes by byte position, blue first, so the caller's red, green and
    // blue are reordered here.
    const double k[3] = {blue, green, red};
    RunOperation({ie24RGB}, "WhiteBalance_coef", iepsSelection,
                 [&](const TIEProcArea& a) { IEApplyCoefficients(a.Bitmap, k, OnProgress, this); });
}

void TVivezUzProc::WhiteBalance_GrayWorld()
{
    RunOperation({ie24RGB}, "WhiteBalance_GrayWorld", iepsSelection,
                 [&](const TIEProcArea& a) { IEWhiteBalance_grayworld(a.Bitmap, OnProgress, this); });
}

void TVivezUzProc::WhiteBalance_WhiteAt(int32_t x, int32_t y)
{
    // The frame hands over a copy of the selection's box: the point is
    // moved into it, and one outside it picks nothing.
    int32_t x1 = 0, y1 = 0, x2, y2, count;
    const TPoint* polygon;
    TIEMask* mask;
    GetReSel(x1, y1, x2, y2, polygon, count, mask);
    RunOperation({ie24RGB}, "WhiteBalance_WhiteAt", iepsSelection, [&](const TIEProcArea& a) {
        // The point is offset by the selection origin in 64 bits, so the subtraction cannot
        // overflow. It is then checked against the area's X2 and Y2 before narrowing.
        // IEWhiteBalance_3 checks the bitmap bounds again.
        const int64_t bx = int64_t(x) - x1, by = int64_t(y) - y1;
        if (bx >= 0 && by >= 0 && bx < a.X2 && by < a.Y2)
            IEWhiteBalance_3(a.Bitmap, int32_t(bx), int32_t(by), OnProgress, this);
    });
}

void TVivezUzProc::WhiteBalance_AutoWhite()
{
    RunOperation({ie24RGB}, "WhiteBalance_AutoWhite", iepsSelection,
                 [&](const TIEProcArea& a) { IEWhiteBalance_2(a.Bitmap, OnProgress, this); });
}

void TVivezUzProc::AdjustGainOffset()
{
    RunOperation({ie24RGB, ie48RGB}, "AdjustGainOffset", iepsSelection,
                 [&](const TIEProcArea& a) { IEAdjustGainOffset(a.Bitmap, OnProgress, this); });
}

void TVivezUzProc::RemoveRedEyes()
{
    RunOperation({ie24RGB}, "RemoveRedEyes", iepsSelection, [&](const TIEProcArea& a) {
        // Unlike the other methods, this one passes the area's rectangle, so only x1..x2, y1..y2
        // of the bitmap are changed.
        _IERemoveRedEyes(a.Bitmap, a.X1, a.Y1, a.X2, a.Y2, OnProgress, this);
    });
}

void TVivezUzProc::AdjustSaturation(int32_t amount)
{
    // Amount 0 becomes factor 100, which keeps colours; −100 becomes 0, which gives grey. The sum
    // is formed in 64 bits and clamped, so INT32_MAX does not overflow.
    const int32_t k = int32_t(std::clamp<int64_t>(int64_t(amount) + 100, INT32_MIN, INT32_MAX));
    RunOperation({ie24RGB}, "AdjustSaturation", iepsSelection,
                 [&](const TIEProcArea& a) { IEAdjustSaturation(a.Bitmap, k, OnProgress, this); });
}

void TVivezUzProc::AdjustTint(int32_t degrees)
{
    RunOperation({ie24RGB}, "AdjustTint", iepsSelection,
                 [&](const TIEProcArea& a) { IEAdjustTint(a.Bitmap, degrees, OnProgress, this); });
}

void TVivezUzProc::AdjustLumSatHistogram(double saturationExponent, double brightnessExponent)
{
    RunOperation({ie24RGB}, "AdjustLumSatHistogram", iepsSelection, [&](const TIEProcArea& a) {
        IEAutoSBHist(a.Bitmap, float(saturationExponent), float(brightnessExponent), OnProgress, this);
    });
}
