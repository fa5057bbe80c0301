/*
 * Holds one ICC profile as raw bytes, its opened colour-management handle and one cached transform
 * toward another profile. Loading copies the bytes into FRaw and reopens the profile from them.
 * Clear and CloseProfileFromRaw free the transform before the profile. Transform widens each pixel
 * to four 16-bit words, runs the cached transform and narrows the result to three bytes in reverse
 * channel order. Apply and Apply2 call it once per scan line.
 */
#include "imaging/core/ieicc.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/core/iebitmap.h"
#include "platform/base/Streams.h"

namespace {

// Maps a pixel layout to the channel model used to create a transform. The default covers RGB, BGR
// and both 48-bit forms. YCbCr goes over as a generic three-channel type.
TCMSColorType ColorTypeOf(TIEColorSpace space)
{
    switch (space) {
    case iecmsCMYK:
    case iecmsCMYK6:
        return cmsctCMYK;
    case iecmsCIELab:
        return cmsctLab;
    case iecmsGray8:
        return cmsctGray;
    case iecmsYCBCR:
        return cmsct3Channel;
    default:
        return cmsctRGB;
    }
}

// One pixel of `space` into an entry of four 16-bit words.
void ReadEntry(TIEColorSpace space, const uint8_t* p, uint16_t* e)
{
    // Widens 8 bits to 16 by multiplying by 257: 0 stays 0, 128 becomes 32896 and 255 becomes
    // 65535.
    auto w8 = [](uint8_t v) { return static_cast<uint16_t>(v * 257); };
    switch (space) {
    case iecmsRGB:
    case iecmsYCBCR:
        e[0] = w8(p[0]);
        e[1] = w8(p[1]);
        e[2] = w8(p[2]);
        break;
    case iecmsBGR:
        e[0] = w8(p[2]);
        e[1] = w8(p[1]);
        e[2] = w8(p[0]);
        break;
    case iecmsCMYK:  // stored inverted
        for (int k = 0; k < 4; ++k)
            e[k] = static_cast<uint16_t>(65535 - 257 * p[k]);
        break;
    case iecmsCMYK6:
        for (int k = 0; k < 4; ++k)
            e[k] = w8(p[k]);
        break;
    case iecmsCIELab:  // a and b are signed: 0 sits at the middle of the word range
        e[0] = w8(p[0]);
        // Example: a stored a of 0x80 reads as -128 and becomes 0, while an a of 0 becomes 128 *
        // 257 = 32896.
        e[1] = static_cast<uint16_t>((static_cast<int8_t>(p[1]) + 128) * 257);
        e[2] = static_cast<uint16_t>((static_cast<int8_t>(p[2]) + 128) * 257);
        break;
    case iecmsGray8:
        e[0] = w8(p[0]);
        break;
    case iecmsRGB48:
        // Low byte first: bytes 34 12 give 0x1234. The _SE case below reads the high byte first.
        for (int k = 0; k < 3; ++k)
            e[k] = static_cast<uint16_t>(p[k * 2] | p[k * 2 + 1] << 8);
        break;
    case iecmsRGB48_SE:
        for (int k = 0; k < 3; ++k)
            e[k] = static_cast<uint16_t>(p[k * 2] << 8 | p[k * 2 + 1]);
        break;
    }
}

}  // namespace

// Transform uses this as the source step per pixel. The default of 3 covers RGB, BGR, YCbCr and
// Lab.
int32_t IEColorSpaceBytes(TIEColorSpace Space)
{
    switch (Space) {
    case iecmsCMYK:
        return 4;
    case iecmsCMYK6:
    case iecmsRGB48:
    case iecmsRGB48_SE:
        return 6;
    case iecmsGray8:
        return 1;
    default:
        return 3;
    }
}

TIEICC::~TIEICC()
{
    Clear();
}

// Closing the profile also frees the transform and resets the cache key, and shrink_to_fit
// releases the raw bytes' memory. FTransformsMade is not reset.
void TIEICC::Clear()
{
    CloseProfileFromRaw();
    FRaw.clear();
    FRaw.shrink_to_fit();
    FTransformed = false;
}

bool TIEICC::LoadFromBuffer(const void* Buffer, int32_t Length)
{
    Clear();
    // A null buffer or a non-positive length leaves FRaw empty, so OpenProfileFromRaw answers
    // false.
    if (Buffer && Length > 0)
        FRaw.assign(static_cast<const uint8_t*>(Buffer), static_cast<const uint8_t*>(Buffer) + Length);
    return OpenProfileFromRaw();
}

void TIEICC::SaveToStream(TStream& Stream, bool Raw)
{
    if (!Raw) {
        const uint32_t len = static_cast<uint32_t>(FRaw.size());
        // Built byte by byte, so the prefix is little-endian on any host: a length of 300 gives 2C
        // 01 00 00.
        const uint8_t le[4] = {uint8_t(len), uint8_t(len >> 8), uint8_t(len >> 16), uint8_t(len >> 24)};
        Stream.WriteBuffer(le, 4);
    }
    if (!FRaw.empty())
        Stream.WriteBuffer(FRaw.data(), static_cast<int64_t>(FRaw.size()));
}

bool TIEICC::LoadFromStream(TStream& Stream, bool Raw)
{
    Clear();
    const int64_t remaining = Stream.Size() - Stream.Position();
    int64_t len;
    if (Raw)
        len = remaining;
    else {
        uint8_t le[4];
        if (remaining < 4 || Stream.Read(le, 4) != 4)
            return false;
        // Example: bytes 10 02 00 00 give 0x210 = 528, which must fit in the bytes after the
        // prefix.
        len = int64_t(le[0]) | int64_t(le[1]) << 8 | int64_t(le[2]) << 16 | int64_t(le[3]) << 24;
        if (len > remaining - 4)
            return false;
    }
    if (len <= 0 || len > 0x7FFFFFFF)
        return false;
    FRaw.resize(static_cast<size_t>(len));
    if (Stream.Read(FRaw.data(), len) != len) {
        FRaw.clear();
        return false;
    }
    return OpenProfileFromRaw();
}

void TIEICC::Assign(TIEICC* Source)
{
    // Without this return, Clear would empty the very bytes about to be copied.
    if (Source == this)
        return;
    Clear();
    if (Source)
        FRaw = Source->FRaw;
    // Only the raw bytes are copied. A source whose profile came from Assign_sRGBProfile has none,
    // so the copy ends with no profile.
    OpenProfileFromRaw();
}

bool TIEICC::OpenProfileFromRaw()
{
    if (FProfile)
        CloseProfileFromRaw();
    if (FRaw.empty())
        return false;
    FProfile = CMSOpenProfileFromMem(FRaw.data(), FRaw.size());
    return FProfile != nullptr;
}

void TIEICC::CloseProfileFromRaw()
{
    FreeTransform();
    // Together with the reset key and the null FTransform, this makes the next Transform build a
    // new transform.
    CMSCloseProfile(FProfile);
    FProfile = nullptr;
    FKeySource = FKeyDest = iecmsRGB;
    FKeyOption1 = FKeyOption2 = 0;
    FKeyDestProfile = nullptr;
}

void TIEICC::FreeTransform()
{
    CMSDeleteTransform(FTransform);
    FTransform = nullptr;
}

bool TIEICC::Assign_sRGBProfile()
{
    Clear();
    // FRaw stays empty after Clear, so SaveToStream writes no profile bytes for this profile.
    FProfile = CMSCreate_sRGBProfile();
    return FProfile != nullptr;
}

void TIEICC::Assign_LabProfile(double, double, double)
{
    Clear();
}

void TIEICC::Assign_LabProfileFromTemp(int32_t)
{
    Clear();
}

void TIEICC::Assign_LabProfileD50()
{
    Clear();
}

void TIEICC::Assign_XYZProfile()
{
    Clear();
}

bool TIEICC::Transform(TIEICC* DestProfile, TIEColorSpace SourceFormat, TIEColorSpace DestFormat, int32_t Option1,
                       int32_t Option2, const void* Source, void* Dest, int32_t Count)
{
    if (DestFormat != iecmsBGR || !DestProfile || !DestProfile->FProfile || !FProfile)
        return false;
    // Any differing part of the key rebuilds the transform. The key is stored even when creation
    // fails, and the null transform then makes the next call try again.
    if (!FTransform || FKeySource != SourceFormat || FKeyDest != DestFormat || FKeyOption1 != Option1 ||
        FKeyOption2 != Option2 || FKeyDestProfile != DestProfile->FProfile) {
        FreeTransform();
        FTransform = CMSCreateTransform(FProfile, ColorTypeOf(SourceFormat), DestProfile->FProfile,
                                        ColorTypeOf(DestFormat));
        if (FTransform)
            ++FTransformsMade;
        FKeySource = SourceFormat;
        FKeyDest = DestFormat;
        FKeyOption1 = Option1;
        FKeyOption2 = Option2;
        FKeyDestProfile = DestProfile->FProfile;
    }
    if (!FTransform)
        return false;
    if (Count > 0) {
        const size_t n = static_cast<size_t>(Count);
        // Each pixel gets four zeroed words, so channels a format does not fill stay 0. Every
        // pixel is read before any is written, which lets Apply2 pass the same row as Source and
        // Dest.
        std::unique_ptr<uint16_t[]> in(new uint16_t[n * 4]()), out(new uint16_t[n * 4]());
        const int32_t step = IEColorSpaceBytes(SourceFormat);
        const auto* src = static_cast<const uint8_t*>(Source);
        for (size_t i = 0; i < n; ++i)
            ReadEntry(SourceFormat, src + i * step, &in[i * 4]);
        CMSTranslateColors(FTransform, in.get(), out.get(), static_cast<uint32_t>(n));
        auto* dst = static_cast<uint8_t*>(Dest);
        for (size_t i = 0; i < n; ++i) {
            // Keeps the top byte of each output word and reverses the channels: words 65535,
            // 32896, 0 give bytes 0, 128, 255.
            dst[i * 3] = static_cast<uint8_t>(out[i * 4 + 2] >> 8);
            dst[i * 3 + 1] = static_cast<uint8_t>(out[i * 4 + 1] >> 8);
            dst[i * 3 + 2] = static_cast<uint8_t>(out[i * 4] >> 8);
        }
    }
    // A Count of zero or less converts nothing but still counts as success.
    FTransformed = true;
    return true;
}

bool TIEICC::Apply(TIEBitmap* Source, TIEColorSpace SourceFormat, TIEBitmap* Dest, TIEColorSpace DestFormat,
                   TIEICC* DestProfile, int32_t Option1, int32_t Option2)
{
    if (!Source || !Dest || DestFormat != iecmsBGR)
        return false;
    const int32_t w = Source->GetWidth(), h = Source->GetHeight();
    if (w <= 0 || h <= 0 || int64_t(w) * IEColorSpaceBytes(SourceFormat) > Source->GetRowLen())
        return false;
    if (Source == Dest)
        return Apply2(Source, SourceFormat, DestFormat, DestProfile, Option1, Option2);
    // Dest is allocated before any row is converted. Conversion stops at the first failing row, so
    // earlier rows stay converted and later ones stay as allocated.
    Dest->Allocate(w, h, ie24RGB);
    bool result = false;
    for (int32_t y = 0; y < h; ++y) {
        result = Transform(DestProfile, SourceFormat, DestFormat, Option1, Option2, Source->GetScanLine(y),
                           Dest->GetScanLine(y), w);
        if (!result)
            break;
    }
    return result;
}

bool TIEICC::Apply2(TIEBitmap* Bitmap, TIEColorSpace SourceFormat, TIEColorSpace DestFormat, TIEICC* DestProfile,
                    int32_t Option1, int32_t Option2)
{
    if (!Bitmap || DestFormat != iecmsBGR)
        return false;
    const int32_t w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
    // The row must hold the larger of the two forms: 100 RGB48 pixels need 600 bytes, not the 300
    // bytes of the BGR output.
    const int64_t need = int64_t(w) * std::max(IEColorSpaceBytes(SourceFormat), IEColorSpaceBytes(DestFormat));
    if (w <= 0 || h <= 0 || need > Bitmap->GetRowLen())
        return false;
    bool result = false;
    for (int32_t y = 0; y < h; ++y) {
        void* row = Bitmap->GetScanLine(y);
        result = Transform(DestProfile, SourceFormat, DestFormat, Option1, Option2, row, row, w);
        if (!result)
            break;
    }
    return result;
}
