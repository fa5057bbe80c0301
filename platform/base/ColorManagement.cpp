/*
 * Wraps LittleCMS profile and transform calls behind void* handles, and each function that opens
 * or creates something first installs a silent error handler once per process. Every colour type
 * maps to a 16-bit format of four words per entry, so buffers hold count times four words. Close
 * and delete ignore null, and translating with a null transform or a zero count does nothing.
 */
#include "platform/base/ColorManagement.h"

#include <lcms2.h>

#include <mutex>

namespace {

// LittleCMS prints nothing by default in a library, but a context-free error
// handler would go to stderr in some builds: keep it quiet once for all.
void InstallQuietErrorHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { cmsSetLogErrorHandler([](cmsContext, cmsUInt32Number, const char*) {}); });
}

}  // namespace

uint32_t CMSEntryFormat(TCMSColorType type)
{
    switch (type) {
    case cmsctGray:
        // Channels plus extra words always total four: gray 1+3, RGB 3+1, CMYK 4, Lab and the
        // three-channel YCbCr 3+1, each two bytes wide.
        return COLORSPACE_SH(PT_GRAY) | EXTRA_SH(3) | CHANNELS_SH(1) | BYTES_SH(2);
    case cmsctRGB:
        return COLORSPACE_SH(PT_RGB) | EXTRA_SH(1) | CHANNELS_SH(3) | BYTES_SH(2);
    case cmsctCMYK:
        return COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(2);
    case cmsctLab:
        return COLORSPACE_SH(PT_Lab) | EXTRA_SH(1) | CHANNELS_SH(3) | BYTES_SH(2);
    case cmsct3Channel:
        return COLORSPACE_SH(PT_YCbCr) | EXTRA_SH(1) | CHANNELS_SH(3) | BYTES_SH(2);
    }
    return 0;
}

TCMSProfile CMSOpenProfileFromMem(const void* data, size_t size)
{
    InstallQuietErrorHandler();
    // LittleCMS takes a 32-bit length, so larger sizes are refused rather than truncated.
    if (!data || size == 0 || size > 0xFFFFFFFFu)
        return nullptr;
    return cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size));
}

TCMSProfile CMSCreate_sRGBProfile()
{
    InstallQuietErrorHandler();
    return cmsCreate_sRGBProfile();
}

void CMSCloseProfile(TCMSProfile profile)
{
    if (profile)
        cmsCloseProfile(profile);
}

TCMSTransform CMSCreateTransform(TCMSProfile source, TCMSColorType sourceType, TCMSProfile dest,
                                 TCMSColorType destType)
{
    InstallQuietErrorHandler();
    if (!source || !dest)
        return nullptr;
    return cmsCreateTransform(source, CMSEntryFormat(sourceType), dest, CMSEntryFormat(destType),
                              INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC);
}

void CMSDeleteTransform(TCMSTransform transform)
{
    if (transform)
        cmsDeleteTransform(transform);
}

void CMSTranslateColors(TCMSTransform transform, const uint16_t* input, uint16_t* output, uint32_t count)
{
    if (transform && count)
        cmsDoTransform(transform, input, output, count);
}
