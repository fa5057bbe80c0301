// ICC profiles as image files embed them: any bytes must be opened or
// refused, and an opened profile must transform a row of every layout without
// a stray access. The same bytes are also read in the length-prefixed form.
#include <cstdint>
#include <cstring>

#include "imaging/core/ieicc.h"
#include "platform/base/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    TIEICC icc, srgb;
    srgb.Assign_sRGBProfile();
    if (icc.LoadFromBuffer(data, static_cast<int32_t>(size))) {
        uint8_t row[16 * 6];
        for (size_t i = 0; i < sizeof row; ++i)
            row[i] = static_cast<uint8_t>(i * 37);
        uint8_t out[16 * 3];
        for (TIEColorSpace s : {iecmsRGB, iecmsBGR, iecmsCMYK, iecmsCMYK6, iecmsCIELab, iecmsGray8, iecmsRGB48,
                                iecmsRGB48_SE, iecmsYCBCR})
            icc.Transform(&srgb, s, iecmsBGR, 0, 0, row, out, 16);
        srgb.Transform(&icc, iecmsBGR, iecmsBGR, 0, 0, row, out, 16);
    }
    TMemoryStream ms;
    ms.WriteBuffer(data, static_cast<int64_t>(size));
    ms.SetPosition(0);
    TIEICC fromStream;
    fromStream.LoadFromStream(ms, false);
    return 0;
}
