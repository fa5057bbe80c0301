// Video frames in YUV layouts (named by four-character codes) into 24-bit
// rows. Each copier fills an ie24RGB bitmap already allocated at the frame's
// size; TopDown true puts the first data row into bitmap row 0. A width that
// is not a multiple of the layout's group converts the partial last group's
// pixels only; odd chroma sizes repeat the last chroma sample.
#pragma once

#include <cstdint>

#include "imaging/core/ieutils_types.h"

void YUV2RGB(int32_t Y, int32_t U, int32_t V, TRGB& Pixel);

void _CopyYUY2ToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown);
void _CopyUYVYToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown);
void _CopyYVYUToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown);
void _CopyIYU1ToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown);
void _CopyIYU2ToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown);
void _CopyY41PToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown);
void _CopyY211ToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown);
void _CopyCLJRToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown);
void _CopyYVU9ToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown);
void _CopyYV12ToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown);
void _CopyI420ToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown);

using TIEYUVCopier = void (*)(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown);

constexpr uint32_t IEFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// What a device-independent bitmap reader needs to hand a frame to a copier.
struct TIEYUVLayout {
    TIEYUVCopier Copier = nullptr;
    // Row order of a header with a positive height (the sign reverses it).
    bool TopDownWhenPositive = true;
};

// nullptr copier for a code that is not a known YUV layout.
TIEYUVLayout IEYUVLayoutOf(uint32_t FourCC);
// Bytes a whole frame of that code and size occupies; -1 for an unknown code
// or a non-positive size, or a size that does not fit in 64 bits. Callers
// check their buffer against it.
int64_t IEYUVFrameSize(uint32_t FourCC, int32_t Width, int32_t Height);
