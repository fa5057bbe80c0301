// Pixel formats, storage places, the enumerations shared by the bitmap code,
// the blend modes and the abstract bitmap interface.
#pragma once

#include <cstdint>

#include "imaging/core/iedefs.h"
#include "platform/base/Object.h"

// The ordinal is stored as one byte in the raw bitmap block.
enum TIEPixelFormat : uint8_t {
    ienull,
    ie1g,
    ie8p,
    ie8g,
    ie16g,
    ie24RGB,
    ie32f,
    ieCMYK,
    ie48RGB,
    ieCIELab,
};

constexpr int IEPixelFormatCount = 10;
// Bits per pixel and channels, indexed by the ordinal.
inline constexpr int32_t IEPixelFormatBitCount[IEPixelFormatCount] = {0, 1, 8, 8, 16, 24, 32, 32, 48, 24};
inline constexpr int32_t IEPixelFormatChannelCount[IEPixelFormatCount] = {0, 1, 1, 1, 1, 3, 1, 4, 3, 3};

enum TIELocation { ieMemory, ieFile, ieTBitmap };

// A set of iedRead (bit 0) and iedWrite (bit 1).
enum TIEDataAccessItem : uint8_t { iedRead = 1, iedWrite = 2 };
using TIEDataAccess = uint8_t;

enum TIEMemoryAllocator { iemaVCL, iemaSystem };
enum TIEDitherMethod { ieOrdered, ieThreshold };
enum TIEHAlign { iehLeft, iehCenter, iehRight };
enum TIEVAlign { ievTop, ievCenter, ievBottom };

enum TIERenderOperation {
    ielNormal,
    ielAdd,
    ielSub,
    ielDiv,
    ielMul,
    ielOR,
    ielAND,
    ielXOR,
    ielMAX,
    ielMIN,
    ielAverage,
    ielScreen,
    ielNegation,
    ielExclusion,
    ielOverlay,
    ielHardLight,
    ielSoftLight,
    ielXFader,
    ielColorEdge,
    ielColorBurn,
    ielInverseColorDodge,
    ielInverseColorBurn,
    ielSoftDodge,
    ielSoftBurn,
    ielReflect,
    ielGlow,
    ielFreeze,
    ielEat,
    ielSubtractive,
    ielInterpolation,
    ielStamp,
    ielRed,
    ielGreen,
    ielBlue,
    ielHue,
    ielSaturation,
    ielColor,
    ielLuminosity,
};
constexpr int IERenderOperationCount = 38;

// The interface of TIEBitmap and TIEDibbitmap. Row y of GetScanLine is the
// y-th row from the top whatever the storage order.
class TIEBaseBitmap : public TObject {
public:
    virtual void* GetScanLine(int32_t row) = 0;
    virtual int32_t GetBitCount() = 0;
    virtual int32_t GetHeight() = 0;
    virtual int32_t GetWidth() = 0;
    virtual TIEPixelFormat GetPixelFormat() = 0;
    virtual int32_t GetRowLen() = 0;
    virtual TRGB GetPalette(int32_t index) = 0;
    virtual void SetPalette(int32_t index, TRGB colour) = 0;
    virtual int32_t GetPaletteLen() = 0;
    virtual void Allocate(int32_t width, int32_t height, TIEPixelFormat format) = 0;
    virtual void Assign(TObject* source) = 0;

    // Used only by the temporary-file location of TIEBitmap.
    TIEDataAccess Access = iedRead | iedWrite;
};
