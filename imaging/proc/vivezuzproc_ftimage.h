// TIEFtImage: the two-dimensional Fourier transform of a 24-bit image, one
// complex plane per colour channel or one for the grey level, with the
// spectrum as a viewable image, frequency clearing and the way back.
//
// The transform is a radix-2 one in single precision, scaled by 1/sqrt(N) on
// each axis. The image sits in the middle of an N x N square (N the smallest
// power of two that holds it, at least 4) and the samples are sign-alternated
// so that the zero frequency lands in the centre (N/2, N/2).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/core/ieutils_types.h"
#include "platform/base/Object.h"
#include "platform/base/SystemInfo.h"

class TIEBitmap;

enum TIEFtImageType { ieitUnknown, ieitRGB, ieitGrayscale };

// Pointers to one sample of each plane; nullptr for planes not held. The
// grey pair comes imaginary first.
struct TIEComplexColor {
    float* real_Red = nullptr;
    float* imag_Red = nullptr;
    float* real_Blue = nullptr;
    float* imag_Blue = nullptr;
    float* real_Green = nullptr;
    float* imag_Green = nullptr;
    float* imag_gray = nullptr;
    float* real_gray = nullptr;
};

// N rows of 2N floats: the row's N real parts, then its N imaginary parts.
// Large planes come from the pixel-buffer blocks, which are kept for reuse
// instead of being faulted in afresh for every transform.
struct TIEFtPlane {
    int32_t N = 0;
    std::vector<float, TPixelAllocator<float>> Data;
    float* Re(int32_t y) { return Data.data() + int64_t(y) * 2 * N; }
    float* Im(int32_t y) { return Re(y) + N; }
    const float* Re(int32_t y) const { return Data.data() + int64_t(y) * 2 * N; }
    const float* Im(int32_t y) const { return Re(y) + N; }
};

class TIEFtImage : public TObject {
public:
    TIEFtImage();
    ~TIEFtImage() override;

    // The forward transform of a 24-bit source (other formats, or an empty
    // source, leave nothing held). Raises EOutOfMemory when the planes do not fit.
    void BuildFT(TIEBitmap* source, TIEFtImageType type);
    // The log-magnitude spectrum, N x N ie24RGB.
    void GetFTImage(TIEBitmap* dest);
    // The inverse transform, image width x height ie24RGB, stretched from its
    // darkest to its brightest level.
    void BuildBitmap(TIEBitmap* dest);
    // Clear the samples within / beyond `radius` of the centre.
    void HiPass(int32_t radius);
    void LoPass(int32_t radius);
    // Clears x1..x2, y1..y2 inclusive, clipped to the square.
    void ClearZone(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // All nullptr outside the square.
    TIEComplexColor GetComplexImage(int32_t x, int32_t y);
    void Assign(const TIEFtImage& source);
    void FreeAll();

    int32_t ComplexWidth() const { return FN; }
    int32_t ComplexHeight() const { return FN; }
    int32_t XOffset() const { return FXOffset; }
    int32_t YOffset() const { return FYOffset; }
    int32_t ImageWidth() const { return FImageWidth; }
    int32_t ImageHeight() const { return FImageHeight; }
    TIEFtImageType ImageType() const { return FImageType; }

    TIEProgressEvent OnProgress;

private:
    void BuildTables(int32_t n);
    std::unique_ptr<TIEFtPlane> NewPlane() const;
    // One plane from the source's channel (0 blue, 1 green, 2 red, 3 grey).
    void FillPlane(TIEFtPlane& plane, TIEBitmap* source, int32_t channel);
    // The forward transform of a plane of real samples (the imaginary parts
    // are not read), and the real part of the inverse of a plane into N x N
    // floats; `index` and `count` for progress.
    void ForwardReal(TIEFtPlane& plane, int32_t index, int32_t count);
    void InverseReal(const TIEFtPlane& plane, float* out, int32_t index, int32_t count);
    // Reports the progress of columns done..upTo - 1.
    void Progress(int32_t& done, int32_t upTo, int32_t index, int32_t count);
    void ForEachPlane(const std::function<void(TIEFtPlane&)>& f);
    void ClearWhere(const std::function<bool(int64_t d2)>& cleared);

    std::vector<double> FSine;
    std::vector<int32_t> FBitRev;
    int32_t FN = 0;
    int32_t FLevels = 0;
    double FScale = 0;
    std::unique_ptr<TIEFtPlane> FRed, FGreen, FBlue, FGray;
    int32_t FXOffset = 0, FYOffset = 0;
    int32_t FImageWidth = 0, FImageHeight = 0;
    TIEFtImageType FImageType = ieitUnknown;
};

// The one-dimensional transform of n samples (a power of two, at least 4)
// in place: direction -1 forward, +1 inverse, scaled by 1/sqrt(n).
void IEFFT1D(float* re, float* im, int32_t n, float direction);
