// TIPDialogParams: the values of every page of the processing preview
// dialog, kept between two showings. Fields are read and written by textual
// key (case-insensitive) and saved as one fixed 221-byte little-endian block,
// padding bytes included as held.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/core/iedefs.h"
#include "imaging/proc/vivezuzproc_filters.h"
#include "platform/base/Object.h"

class TStream;

class TIPDialogParams : public TObject {
public:
    static constexpr int32_t BlockSize = 221;

    TIPDialogParams();

    int32_t CONTRAST_CONTRAST = 0;
    int32_t CONTRAST_BRIGHTNESS = 0;
    int32_t HSV_H = 0, HSV_S = 0, HSV_V = 0;
    int32_t HSL_H = 0, HSL_S = 0, HSL_L = 0;
    int32_t RGB_R = 0, RGB_G = 0, RGB_B = 0;
    // Values row by row and the divisor; the centre starts at 1.
    TGraphFilter USERFILTER{};
    TRGB EQUALIZATION_THRESHOLDDOWN{0, 0, 0};
    TRGB EQUALIZATION_THRESHOLDUP{255, 255, 255};
    TRGB EQUALIZATION_EQDOWN{0, 0, 0};
    TRGB EQUALIZATION_EQUP{255, 255, 255};
    int32_t BUMPMAP_LEFT = 0, BUMPMAP_TOP = 0, BUMPMAP_WIDTH = 150, BUMPMAP_HEIGHT = 150;
    TRGB BUMPMAP_COL{255, 255, 255};
    int32_t BUMPMAP_SRC = 0;
    bool BUMPMAP_AUTO = true;
    int32_t LENS_LEFT = 0, LENS_TOP = 0, LENS_WIDTH = 150, LENS_HEIGHT = 150;
    double LENS_REF = 1.7;
    bool LENS_AUTO = true;
    int32_t WAVE_AMPLITUDE = 10, WAVE_WAVELENGTH = 10, WAVE_PHASE = 0;
    bool WAVE_REFLECT = false;
    // 0 maximum, 1 minimum, 2 opening, 3 closing.
    int32_t MORPH_FILTER = 0;
    int32_t MORPH_WINSIZE = 1;
    double ROTATE_ANGLE = 0.0;
    double GAMMACORRECTION_VALUE = 1.0;
    int32_t SHARPEN_SHARPEN = 1, SHARPEN_SIZE = 4;
    // The cleared rectangle of the Fourier page, -1 when none.
    int32_t FFT_LEFT = -1, FFT_TOP = -1, FFT_RIGHT = -1, FFT_BOTTOM = -1;
    bool FFT_GRAYSCALE = true;

    // The value of a field as text; "INVALID PROPERTY" for an unknown key.
    std::string GetProperty(const std::string& Key) const;
    // Sets a field from text; an unknown key changes nothing.
    void SetProperty(const std::string& Key, const std::string& Value);

    // The 221-byte block at the stream's position.
    void SaveToStream(TStream& Stream) const;
    // Reads up to 221 bytes over the block: a short stream changes only the
    // fields (and padding) its bytes cover.
    void LoadFromStream(TStream& Stream);
    // Raises EFCreateError / EFOpenError when the file cannot be had.
    void SaveToFile(const std::string& FileName) const;
    void LoadFromFile(const std::string& FileName);

    void ToBlock(uint8_t (&Block)[BlockSize]) const;
    void FromBlock(const uint8_t (&Block)[BlockSize]);

private:
    // The padding bytes of the block, kept as loaded.
    uint8_t FPad115 = 0;
    uint8_t FPad121[3]{};
    uint8_t FPad149[3]{};
    uint8_t FPad165[3]{};
    uint8_t FPad176[4]{};
};
