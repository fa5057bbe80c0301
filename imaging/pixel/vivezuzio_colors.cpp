/*
 * Converts one row of pixels between colour layouts and is the default target of the process-wide
 * IEConvertColorFunction hook. When iegEnableCMS is set and the parameter record supplies valid
 * input and output ICC profiles, the profile transform handles the row. If profiles are missing,
 * invalid or the transform reports failure, the built-in conversions run instead. These turn BGR
 * into BGR, CMYK, CIE L*a*b* or grey, and RGB, CMYK, six-byte CMYK, L*a*b* or 48-bit RGB into BGR.
 */
#include "imaging/pixel/vivezuzio_colors.h"

#include <algorithm>
#include <cstring>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieicc.h"
#include "imaging/format/vivezuzio_params.h"

TIEConvertColorFunction IEConvertColorFunction = IEDefaultConvertColorFunction;
bool iegEnableCMS = false;

void IEDefaultConvertColorFunction(void* InputScanline, TIEColorSpace InputColorSpace, void* OutputScanline,
                                   TIEColorSpace OutputColorSpace, int32_t ImageWidth, TIOParamsVals* IOParams)
{
    // Zero or negative width converts nothing, even through the profiles.
    if (ImageWidth <= 0)
        return;
    // With colour management on, the record's profiles take over when both
    // are usable; the built-in conversions below are the fallback.
    if (iegEnableCMS && IOParams && IOParams->InputICCIfAny()) {
        // GetOutputICC may still return null, so it is checked before use.
        TIEICC* input = IOParams->InputICCIfAny();
        TIEICC* output = IOParams->GetOutputICC();
        if (input->IsValid() && output && output->IsValid() &&
            input->Transform(output, InputColorSpace, OutputColorSpace, 0, 0, InputScanline, OutputScanline,
                             ImageWidth))
            return;
    }
    auto* in = static_cast<uint8_t*>(InputScanline);
    auto* out = static_cast<uint8_t*>(OutputScanline);
    const size_t n = static_cast<size_t>(ImageWidth);
    switch (InputColorSpace) {
    case iecmsRGB:
        if (OutputColorSpace == iecmsBGR)
            for (size_t i = 0; i < n; ++i) {
                // All three bytes are read before any is written, so input and output may be the
                // same buffer.
                const uint8_t r = in[i * 3], g = in[i * 3 + 1], b = in[i * 3 + 2];
                out[i * 3] = b;
                out[i * 3 + 1] = g;
                out[i * 3 + 2] = r;
            }
        break;
    case iecmsBGR: {
        auto* src = reinterpret_cast<const TRGB*>(in);
        switch (OutputColorSpace) {
        case iecmsBGR:
            // memmove, so overlapping rows are allowed.
            std::memmove(out, in, n * 3);
            break;
        case iecmsCMYK:
            for (size_t i = 0; i < n; ++i)
                reinterpret_cast<TCMYK*>(out)[i] = IERGB2CMYK(src[i]);
            break;
        case iecmsCIELab:
            for (size_t i = 0; i < n; ++i)
                reinterpret_cast<TCIELab*>(out)[i] = IERGB2CIELAB(src[i]);
            break;
        case iecmsGray8:
            for (size_t i = 0; i < n; ++i)
                out[i] = static_cast<uint8_t>((src[i].r * gRedToGrayCoef + src[i].g * gGreenToGrayCoef +
                                               src[i].b * gBlueToGrayCoef) /
                                              100);
            break;
        default:
            break;
        }
        break;
    }
    case iecmsCMYK:
        if (OutputColorSpace == iecmsBGR)
            for (size_t i = 0; i < n; ++i)
                reinterpret_cast<TRGB*>(out)[i] = IECMYK2RGB(reinterpret_cast<const TCMYK*>(in)[i]);
        break;
    case iecmsCMYK6:
        if (OutputColorSpace == iecmsBGR)
            for (size_t i = 0; i < n; ++i) {
                // Six bytes per pixel: the first four are inverted in the caller's buffer and read
                // as CMYK; the last two are ignored.
                uint8_t* p = in + i * 6;
                for (int k = 0; k < 4; ++k)
                    p[k] = static_cast<uint8_t>(255 - p[k]);
                const TCMYK c{p[0], p[1], p[2], p[3]};
                reinterpret_cast<TRGB*>(out)[i] = IECMYK2RGB(c);
            }
        break;
    case iecmsCIELab:
        if (OutputColorSpace == iecmsBGR)
            for (size_t i = 0; i < n; ++i)
                reinterpret_cast<TRGB*>(out)[i] = IECIELAB2RGB(reinterpret_cast<const TCIELab*>(in)[i]);
        break;
    case iecmsRGB48:
        if (OutputColorSpace == iecmsBGR)
            for (size_t i = 0; i < n; ++i) {
                // Little-endian words: the high byte is the second of each.
                const uint8_t* p = in + i * 6;
                // Words come in red, green, blue order, so blue's high byte p[5] goes first in the
                // output.
                out[i * 3] = p[5];
                out[i * 3 + 1] = p[3];
                out[i * 3 + 2] = p[1];
            }
        break;
    case iecmsRGB48_SE:
        if (OutputColorSpace == iecmsBGR)
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* p = in + i * 6;
                // Byte-swapped words carry the high byte first, hence the even offsets.
                out[i * 3] = p[4];
                out[i * 3 + 1] = p[2];
                out[i * 3 + 2] = p[0];
            }
        break;
    default:
        break;
    }
}
