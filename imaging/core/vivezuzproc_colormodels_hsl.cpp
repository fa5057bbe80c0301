/*
 * Converts between 8-bit RGB and HSL doubles in 0..1. RGB2HSL scales the channels to 0..1, takes
 * lightness as the mid-range and hue from the largest channel. HSL2RGB normalises its inputs,
 * builds each channel with HueValue at the hue shifted by plus a third, zero and minus a third,
 * and turns the results into bytes with ToByte.
 */
#include "imaging/core/vivezuzproc_colormodels_hsl.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Numbers.h"

void RGB2HSL(TRGB colour, double& hue, double& saturation, double& lightness)
{
    const double r = colour.r / 255.0, g = colour.g / 255.0, b = colour.b / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    lightness = (mx + mn) / 2;
    // Grey has no hue: e.g. (128,128,128) gives hue 0, saturation 0 and lightness about 0.502.
    if (mx == mn) {
        saturation = 0;
        hue = 0;
        return;
    }
    const double d = mx - mn;
    saturation = lightness < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    // Red wins ties, then green.
    if (r == mx)
        hue = (g - b) / d;
    else if (g == mx)
        hue = (b - r) / d + 2;
    else
        hue = (r - g) / d + 4;
    // The hue is in sextants here, -1..5; e.g. (255,0,128) gives -0.502, which divides to -0.084
    // and wraps to 0.916.
    hue /= 6;
    if (hue < 0)
        hue += 1;
}

namespace {

double Wrap(double h)
{
    // One shift is enough, because callers pass a hue in 0..1 plus or minus a third.
    if (h < 0)
        return h + 1;
    if (h > 1)
        return h - 1;
    return h;
}

double HueValue(double m1, double m2, double h)
{
    h = Wrap(h);
    // The value rises from m1 to m2 over the first sixth, holds m2 up to one half, falls back to
    // m1 by two thirds, then stays at m1.
    if (6 * h < 1)
        return m1 + (m2 - m1) * 6 * h;
    if (2 * h < 1)
        return m2;
    if (3 * h < 2)
        return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6;
    return m1;
}

uint8_t ToByte(double v)
{
    return static_cast<uint8_t>(std::clamp<int64_t>(Round(v * 255), 0, 255));
}

}  // namespace

void HSL2RGB(TRGB& colour, double hue, double saturation, double lightness)
{
    // Any hue names a colour: reduced onto the circle, not wrapped once.
    if (std::isfinite(hue))
        hue -= std::floor(hue);
    else
        hue = 0;
    saturation = std::clamp(saturation, 0.0, 1.0);
    lightness = std::clamp(lightness, 0.0, 1.0);
    if (saturation == 0) {
        colour.r = colour.g = colour.b = ToByte(lightness);
        return;
    }
    // E.g. lightness 0.5 and saturation 1 give m2=1 and m1=0, and hue 0 then yields (255,0,0).
    const double m2 = lightness <= 0.5 ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
    const double m1 = 2 * lightness - m2;
    colour.r = ToByte(HueValue(m1, m2, hue + 1.0 / 3.0));
    colour.g = ToByte(HueValue(m1, m2, hue));
    colour.b = ToByte(HueValue(m1, m2, hue - 1.0 / 3.0));
}
