/*
 * Converts between RGB and hue-based models at two scales: HSV on a 0..99 grid and HSB on bytes.
 * Both use HueOf going forward and Sextant going back. IEChangeYCbCrCoefficients re-encodes a
 * 24-bit bitmap from one set of luma weights to another. _HSLvar and _HSVvar shift the hue-model
 * channels over a rectangle, with ForArea doing the clipping, the 24-bit format check and the
 * progress reports.
 */
#include "imaging/pixel/vivezuzproc_colormodels.h"

#include <algorithm>
#include <cmath>

#include "imaging/core/iebitmap.h"
#include "platform/base/Numbers.h"

// ------------------------------------------------------------------ HSV, HSB

namespace {

// Wraps any hue into 0..359, negatives included: -30 gives 330; the 64-bit argument lets callers
// add offsets without overflow.
inline int32_t Degrees(int64_t hue)
{
    return static_cast<int32_t>(((hue % 360) + 360) % 360);
}

// The sextant table shared by HSV and HSB: (red, green, blue) from the
// brightness, the three derived levels and the sextant.
template <typename T>
void Sextant(int32_t i, T v, T p, T q, T t, T& r, T& g, T& b)
{
    // i is hue / 60, so 0..5; the default arm covers sextant 5.
    switch (i) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
}

// Hue from the three channels and their maximum and spread (red wins ties,
// then green); 0..359.
int32_t HueOf(int32_t r, int32_t g, int32_t b, int32_t mx, int32_t d)
{
    // Callers pass d only when saturation is non-zero, which needs d >= 1. Example r 99, g 50, b
    // 0: red is the maximum and h = 50 * 60 / 99 = 30.
    int32_t h;
    if (r == mx)
        h = (g - b) * 60 / d;
    else if (g == mx)
        h = (b - r) * 60 / d + 120;
    else
        h = (r - g) * 60 / d + 240;
    return h < 0 ? h + 360 : h;
}

}  // namespace

void RGB2HSV(TRGB colour, int32_t& hue, int32_t& saturation, int32_t& value)
{
    // Channels are first mapped onto a 0..99 grid, e.g. 128 gives Round(49.7) = 50, so value and
    // saturation also come out in 0..99.
    const auto grid = [](uint8_t c) { return static_cast<int32_t>(Round(c / 255.0 * 99)); };
    const int32_t r = grid(colour.r), g = grid(colour.g), b = grid(colour.b);
    const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    value = mx;
    saturation = mx == 0 ? 0 : d * 99 / mx;
    hue = saturation == 0 ? 0 : HueOf(r, g, b, mx, d);
}

void HSV2RGB(TRGB& colour, int32_t hue, int32_t saturation, int32_t value)
{
    const int32_t h = Degrees(hue);
    const int32_t s = std::clamp(saturation, 0, 99), v = std::clamp(value, 0, 99);
    int32_t r = v, g = v, b = v;
    if (s != 0) {
        const int32_t f = h % 60, i = h / 60;
        const int32_t p = v - s * v / 99;
        // 5940 is 99 * 60, turning s * f into the fractions s/99 and f/60 at once.
        const int32_t q = v - s * v * f / 5940;
        const int32_t t = v - s * v * (60 - f) / 5940;
        Sextant(i, v, p, q, t, r, g, b);
    }
    // Back from the 0..99 grid: 99 gives 255.
    const auto byte = [](int32_t c) { return static_cast<uint8_t>(std::clamp<int64_t>(Round(c / 99.0 * 255), 0, 255)); };
    colour.r = byte(r);
    colour.g = byte(g);
    colour.b = byte(b);
}

void IERGBtoHSB(uint8_t red, uint8_t green, uint8_t blue, uint16_t& hue, uint16_t& saturation, uint16_t& brightness)
{
    const int32_t mx = std::max({red, green, blue}), d = mx - std::min({red, green, blue});
    brightness = static_cast<uint16_t>(mx);
    // Same method on the raw 0..255 channels, with saturation as the spread scaled to 0..255 of
    // the maximum.
    saturation = static_cast<uint16_t>(mx == 0 ? 0 : d * 255 / mx);
    hue = static_cast<uint16_t>(saturation == 0 ? 0 : HueOf(red, green, blue, mx, d));
}

void IEHSBtoRGB(uint16_t hue, uint16_t saturation, uint16_t brightness, uint8_t& red, uint8_t& green, uint8_t& blue)
{
    const int32_t bright = brightness, s = saturation;
    if (s == 0) {
        red = green = blue = static_cast<uint8_t>(bright);
        return;
    }
    const int32_t h = Degrees(hue);
    const int32_t f = h % 60, i = h / 60;
    const int32_t p = bright - s * bright / 255;
    // 15300 is 255 * 60, the byte-range counterpart of 5940 in HSV2RGB; saturation and brightness
    // are not clamped here.
    const int32_t q = bright - s * bright * f / 15300;
    const int32_t t = bright - s * bright * (60 - f) / 15300;
    int32_t r, g, b;
    Sextant(i, bright, p, q, t, r, g, b);
    // The low byte of each result, as stored.
    red = static_cast<uint8_t>(r);
    green = static_cast<uint8_t>(g);
    blue = static_cast<uint8_t>(b);
}

void IEChangeYCbCrCoefficients(TIEBitmap* bitmap, double oldRed, double oldGreen, double oldBlue, double newRed,
                               double newGreen, double newBlue)
{
    // Skips inputs that would divide by zero below: newGreen 0, or oldRed or oldBlue equal to 1.
    if (!bitmap || bitmap->GetPixelFormat() != ie24RGB || newGreen == 0 || oldRed == 1 || oldBlue == 1)
        return;
    const auto byte = [](double v) { return static_cast<uint8_t>(std::clamp<int64_t>(Round(v * 255), 0, 255)); };
    for (int32_t y = 0; y < bitmap->GetHeight(); ++y) {
        TRGB* px = static_cast<TRGB*>(bitmap->GetScanLine(y));
        for (int32_t x = 0; x < bitmap->GetWidth(); ++x) {
            const double r = px[x].r / 255.0, g = px[x].g / 255.0, b = px[x].b / 255.0;
            // Each pixel is split into luma and chroma with the old weights and rebuilt with the
            // new ones, solving green from the luma equation.
            const double luma = oldRed * r + oldGreen * g + oldBlue * b;
            const double cb = (b - luma) / (2 - 2 * oldBlue), cr = (r - luma) / (2 - 2 * oldRed);
            const double r2 = luma + (2 - 2 * newRed) * cr, b2 = luma + (2 - 2 * newBlue) * cb;
            const double g2 = (luma - newRed * r2 - newBlue * b2) / newGreen;
            px[x] = TRGB{byte(b2), byte(g2), byte(r2)};
        }
    }
}

// ------------------------------------------------------------ hue variation

namespace {

// Runs `pixel` over the area of a 24-bit bitmap with the area workers'
// progress.
template <typename F>
void ForArea(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TIEProgressEvent& onProgress,
             TObject* sender, F pixel)
{
    // x2 and y2 are exclusive and clipped to the bitmap; any format but 24-bit leaves the bitmap
    // untouched.
    if (!bitmap || bitmap->GetPixelFormat() != ie24RGB)
        return;
    x2 = std::min(x2, bitmap->GetWidth());
    y2 = std::min(y2, bitmap->GetHeight());
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    const int32_t rows = y2 - y1;
    for (int32_t y = y1; y < y2; ++y) {
        TRGB* px = static_cast<TRGB*>(bitmap->GetScanLine(y));
        for (int32_t x = x1; x < x2; ++x)
            pixel(px[x]);
        if (onProgress)
            onProgress(sender, static_cast<int>(Trunc((y - y1 + 1) * 100 / (rows - 0.5))));
    }
}

}  // namespace

void _HSLvar(TIEBitmap* bitmap, int32_t hue, int32_t saturation, int32_t lightness, int32_t x1, int32_t y1, int32_t x2,
             int32_t y2, const TIEProgressEvent& onProgress, TObject* sender)
{
    ForArea(bitmap, x1, y1, x2, y2, onProgress, sender, [&](TRGB& c) {
        double h, s, l;
        RGB2HSL(c, h, s, l);
        // The hue offset is divided by 360 and the other two by 100 before being added to the
        // values RGB2HSL returns.
        HSL2RGB(c, h + hue / 360.0, s + saturation / 100.0, l + lightness / 100.0);
    });
}

void _HSVvar(TIEBitmap* bitmap, int32_t hue, int32_t saturation, int32_t value, int32_t x1, int32_t y1, int32_t x2,
             int32_t y2, const TIEProgressEvent& onProgress, TObject* sender)
{
    ForArea(bitmap, x1, y1, x2, y2, onProgress, sender, [&](TRGB& c) {
        int32_t h, s, v;
        RGB2HSV(c, h, s, v);
        // Sums are clamped to ±1000 in 64 bits so large offsets cannot overflow; HSV2RGB then
        // clamps them to 0..99 and Degrees wraps the hue.
        const auto sum = [](int64_t a, int64_t b) { return static_cast<int32_t>(std::clamp<int64_t>(a + b, -1000, 1000)); };
        HSV2RGB(c, Degrees(int64_t(h) + hue), sum(s, saturation), sum(v, value));
    });
}
