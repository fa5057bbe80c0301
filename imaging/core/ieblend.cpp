/*
 * Combines a source pixel with a destination pixel by one of the blend modes. IEBlend sends the
 * channel-wise modes, ielNormal through ielStamp, to IEBlendChannel once for each of red, green
 * and blue, and handles the single-channel and HSL modes itself; IEBlendRGBA wraps it for 4-byte
 * pixels. The range test in IEBlend relies on those enum values being contiguous.
 */
#include "imaging/core/ieblend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/core/ieinit.h"
#include "imaging/core/vivezuzproc_colormodels_hsl.h"

namespace {

inline int Clamp255(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

}  // namespace

int IEBlendChannel(int s, int d, TIERenderOperation op)
{
    switch (op) {
    case ielNormal:
        return s;
    case ielAdd:
        return Clamp255(d + s);
    case ielSub:
        return std::abs(d - s);
    case ielDiv:
        // A zero source is treated as 1: d=200 with s=0 gives 200, with s=3 gives 66.
        return d / std::max(s, 1);
    case ielMul:
        // The shift by 8 divides by 256, so 255 x 255 gives 254.
        return (s * d) >> 8;
    case ielOR:
        return d | s;
    case ielAND:
        return d & s;
    case ielXOR:
        return d ^ s;
    case ielMAX:
        return std::max(d, s);
    case ielMIN:
        return std::min(d, s);
    case ielAverage:
        return (d + s) >> 1;
    case ielScreen:
        // Example: d=100, s=100 gives 255 - (155 x 155 >> 8) = 255 - 93 = 162.
        return 255 - (((255 - d) * (255 - s)) >> 8);
    case ielNegation:
        return 255 - std::abs(255 - s - d);
    case ielExclusion:
        // The mask wraps the sum into a byte: s=d=128 gives (256 - 128) & 255 = 128.
        return (s + d - ((s * d) >> 7)) & 255;
    case ielOverlay:
        // The destination picks the formula: d=100, s=200 gives 20000 >> 7 = 156.
        return d < 128 ? (s * d) >> 7 : 255 - (((255 - s) * (255 - d)) >> 7);
    case ielHardLight:
        return s < 128 ? (s * d) >> 7 : 255 - (((255 - s) * (255 - d)) >> 7);
    case ielSoftLight: {
        const double S = s / 255.0, D = d / 255.0;
        const double v = S < 0.5 ? D * D * (1 - 2 * S) + 2 * S * D : std::sqrt(D) * (2 * S - 1) + 2 * D * (1 - S);
        return static_cast<int>(v * 255);
    }
    case ielXFader: {
        const int m = (s * d) >> 8;
        const int k = 255 - (((255 - d) * (255 - s)) >> 8) - m;
        return m + ((k * d) >> 8);
    }
    case ielColorEdge:
        // The s==255 test keeps the divisor 255 - s from being zero; the paired dodge and burn
        // modes guard their divisors the same way.
        return s == 255 ? 255 : std::min(255, (d * 256) / (255 - s));
    case ielColorBurn:
        return s == 0 ? 0 : std::max(0, 255 - ((255 - d) * 256) / s);
    case ielInverseColorDodge:
        return d == 255 ? 255 : std::min(255, (s * 256) / (255 - d));
    case ielInverseColorBurn:
        return d == 0 ? 0 : std::max(0, 255 - ((255 - s) * 256) / d);
    case ielSoftDodge:
        if (s + d < 256)
            return s == 255 ? 255 : std::min(255, (d * 128) / (255 - s));
        return std::max(0, 255 - ((255 - s) * 128) / d);
    case ielSoftBurn:
        if (s + d < 256)
            return d == 255 ? 255 : std::min(255, (s * 128) / (255 - d));
        return std::max(0, 255 - ((255 - d) * 128) / s);
    case ielReflect:
        return s == 255 ? 255 : std::min(255, (d * d) / (255 - s));
    case ielGlow:
        return d == 255 ? 255 : std::min(255, (s * s) / (255 - d));
    case ielFreeze:
        return s == 0 ? 0 : std::max(0, 255 - ((255 - d) * (255 - d)) / s);
    case ielEat:
        return d == 0 ? 0 : std::max(0, 255 - ((255 - s) * (255 - s)) / d);
    case ielSubtractive:
        return Clamp255(d + s - 256);
    case ielInterpolation:
        // IECosTable comes from ieinit; the sum is capped at 255.
        return std::min(255, IECosTable[s] + IECosTable[d]);
    case ielStamp:
        return Clamp255(d + 2 * s - 256);
    default:
        // Modes outside the channel-wise range leave the destination channel unchanged.
        return d;
    }
}

void IEBlend(const TRGB& source, TRGB& dest, TIERenderOperation op)
{
    if (op <= ielStamp && op >= ielNormal) {
        dest.r = static_cast<uint8_t>(IEBlendChannel(source.r, dest.r, op));
        dest.g = static_cast<uint8_t>(IEBlendChannel(source.g, dest.g, op));
        dest.b = static_cast<uint8_t>(IEBlendChannel(source.b, dest.b, op));
        return;
    }
    switch (op) {
    case ielRed:
        dest.r = source.r;
        return;
    case ielGreen:
        dest.g = source.g;
        return;
    case ielBlue:
        dest.b = source.b;
        return;
    case ielHue:
    case ielSaturation:
    case ielColor:
    case ielLuminosity: {
        double hs, ss, ls, hd, sd, ld;
        RGB2HSL(source, hs, ss, ls);
        RGB2HSL(dest, hd, sd, ld);
        if (op == ielHue)
            HSL2RGB(dest, hs, sd, ld);
        else if (op == ielSaturation)
            HSL2RGB(dest, hd, ss, ld);
        else if (op == ielColor)
            HSL2RGB(dest, hs, ss, ld);
        else  // the source's hue with its lightness, as the mode was defined
            HSL2RGB(dest, hs, sd, ls);
        return;
    }
    default:
        return;
    }
}

void IEBlendRGBA(const TRGBA& source, TRGBA& dest, TIERenderOperation op)
{
    // Only the colour bytes go through IEBlend; the alpha bytes of both pixels stay as they are.
    const TRGB s{source.b, source.g, source.r};
    TRGB d{dest.b, dest.g, dest.r};
    IEBlend(s, d, op);
    dest.b = d.b;
    dest.g = d.g;
    dest.r = d.r;
}
