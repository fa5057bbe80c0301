// TIEICC: one ICC colour profile as found in an image file (raw bytes), the
// open profile, and a cached transform from it to another profile.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/vivezuzio_colors_space.h"
#include "platform/base/ColorManagement.h"
#include "platform/base/Object.h"

class TIEBitmap;
class TStream;

class TIEICC : public TObject {
public:
    TIEICC() = default;
    ~TIEICC() override;
    TIEICC(const TIEICC&) = delete;
    TIEICC& operator=(const TIEICC&) = delete;

    void Clear();
    bool LoadFromBuffer(const void* Buffer, int32_t Length);
    // Unless Raw, a 32-bit little-endian length comes first.
    void SaveToStream(TStream& Stream, bool Raw);
    // Raw: everything from the position to the end. False (and empty) when the
    // stream holds fewer bytes than the length says or no profile.
    bool LoadFromStream(TStream& Stream, bool Raw);
    void Assign(TIEICC* Source);
    bool IsValid() const { return FProfile != nullptr; }

    bool OpenProfileFromRaw();
    void CloseProfileFromRaw();
    void FreeTransform();
    bool HasTransform() const { return FTransform != nullptr; }
    // Transforms made so far (the cache is reused while the key matches).
    int32_t TransformsMade() const { return FTransformsMade; }
    // Set by a successful Transform, cleared by Clear.
    bool GetTransformed() const { return FTransformed; }

    // The built-in sRGB profile; the raw bytes stay empty.
    bool Assign_sRGBProfile();
    // Not available on this platform: they leave the profile empty.
    void Assign_LabProfile(double WhitePointX, double WhitePointY, double WhitePointZ);
    void Assign_LabProfileFromTemp(int32_t Temperature);
    void Assign_LabProfileD50();
    void Assign_XYZProfile();

    // Converts Count pixels from this profile to DestProfile. Only iecmsBGR
    // destinations are written; others answer false. The source row is never
    // changed.
    bool Transform(TIEICC* DestProfile, TIEColorSpace SourceFormat, TIEColorSpace DestFormat, int32_t Option1,
                   int32_t Option2, const void* Source, void* Dest, int32_t Count);
    // Row by row into Dest (allocated ie24RGB at Source's size).
    bool Apply(TIEBitmap* Source, TIEColorSpace SourceFormat, TIEBitmap* Dest, TIEColorSpace DestFormat,
               TIEICC* DestProfile, int32_t Option1, int32_t Option2);
    // Row by row in place.
    bool Apply2(TIEBitmap* Bitmap, TIEColorSpace SourceFormat, TIEColorSpace DestFormat, TIEICC* DestProfile,
                int32_t Option1, int32_t Option2);

    const std::vector<uint8_t>& Raw() const { return FRaw; }
    TCMSProfile Profile() const { return FProfile; }

private:
    std::vector<uint8_t> FRaw;
    TCMSProfile FProfile = nullptr;
    bool FTransformed = false;
    // Cache key: formats, options and the destination profile.
    TIEColorSpace FKeySource = iecmsRGB, FKeyDest = iecmsRGB;
    int32_t FKeyOption1 = 0, FKeyOption2 = 0;
    TCMSProfile FKeyDestProfile = nullptr;
    TCMSTransform FTransform = nullptr;
    int32_t FTransformsMade = 0;
};

// Bytes of one pixel in a colour space.
int32_t IEColorSpaceBytes(TIEColorSpace Space);
