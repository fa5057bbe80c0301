// Colour management: ICC profiles and transforms between them, backed by
// LittleCMS 2. Colours travel as entries of four 16-bit words (unused words
// ignored), the layout the library's ICC code fills.
#pragma once

#include <cstddef>
#include <cstdint>

using TCMSProfile = void*;
using TCMSTransform = void*;

enum TCMSColorType { cmsctGray, cmsctRGB, cmsctCMYK, cmsctLab, cmsct3Channel };

// nullptr when the bytes are not a profile LittleCMS can read.
TCMSProfile CMSOpenProfileFromMem(const void* data, size_t size);
// The standard sRGB profile, built in.
TCMSProfile CMSCreate_sRGBProfile();
void CMSCloseProfile(TCMSProfile profile);
// Perceptual intent, highest precision. nullptr when the profiles do not fit
// the colour types or no transform can be made.
TCMSTransform CMSCreateTransform(TCMSProfile source, TCMSColorType sourceType, TCMSProfile dest,
                                 TCMSColorType destType);
void CMSDeleteTransform(TCMSTransform transform);
// `count` entries of four 16-bit words each.
void CMSTranslateColors(TCMSTransform transform, const uint16_t* input, uint16_t* output, uint32_t count);
// The 8-byte entry format of a colour type, for callers that drive LittleCMS
// themselves (tests compare against it).
uint32_t CMSEntryFormat(TCMSColorType type);
