// The Fourier transform image. Lines are transformed 16 at a time, gathered
// into a small interleaved block (sample n of line l at n * 16 + l) that
// stays in the cache through every stage; each lane does exactly the scalar
// arithmetic of one line, so the result does not depend on the grouping.
#include "imaging/proc/vivezuzproc_ftimage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iedefs.h"
#include "platform/base/CpuFeatures.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Numbers.h"

namespace {

// Lines per block, two 8-float AVX2 vectors wide.
constexpr int32_t kLanes = 16;

// Sine[i] is sin(2 pi i / N); BitRev is the bit-reversal permutation of 0..N-1.
struct TFtTables {
    const double* Sine;
    const int32_t* BitRev;
    int32_t N;
};

// The butterfly stages on L interleaved lines, natural order in, bit-reversed
// order out. Block k of a stage turns by the angle 2 pi b / N, b being k
// bit-reversed (the table's entry for 2k).
void StagesGeneric(float* re, float* im, int32_t L, float s, const TFtTables& t)
{
    // Each stage halves h and pairs sample j with j + h in blocks of 2h, with one twiddle per
    // block. For N = 8, stage h = 4 uses b = 0; stage h = 2 uses b = 0 and 2 (a quarter turn);
    // stage h = 1 uses BitRev[0, 2, 4, 6] = 0, 2, 1, 3.
    const int32_t n = t.N;
    for (int32_t h = n / 2; h >= 1; h /= 2)
        for (int32_t k = 0, j0 = 0; j0 < n; ++k, j0 += 2 * h) {
            const int32_t b = t.BitRev[2 * k];
            // The cosine is read a quarter period ahead, since sin(theta + pi / 2) = cos theta. s
            // = -1 gives e^(-i theta) for the forward transform, and +1 gives the inverse.
            const float wr = float(t.Sine[(b + n / 4) % n]), wi = s * float(t.Sine[b]);
            for (int32_t j = j0; j < j0 + h; ++j) {
                // Sample j of lane l sits at j * L + l, so the L lanes of one sample are adjacent
                // in memory.
                float *ar = re + int64_t(j) * L, *ai = im + int64_t(j) * L;
                float *br = re + int64_t(j + h) * L, *bi = im + int64_t(j + h) * L;
                for (int32_t l = 0; l < L; ++l) {
                    // t = w x b as a complex product; then a + t and a - t replace a and b.
                    const float tr = br[l] * wr - bi[l] * wi;
                    const float ti = br[l] * wi + bi[l] * wr;
                    const float xr = ar[l], xi = ai[l];
                    ar[l] = xr + tr;
                    ai[l] = xi + ti;
                    br[l] = xr - tr;
                    bi[l] = xi - ti;
                }
            }
        }
}

#ifdef IE_X86
// The same on 16 lanes, without fused multiply-adds so that every lane
// rounds as the scalar code does.
__attribute__((target("avx2"))) void Stages16AVX2(float* re, float* im, float s, const TFtTables& t)
{
    const int32_t n = t.N;
    for (int32_t h = n / 2; h >= 1; h /= 2)
        for (int32_t k = 0, j0 = 0; j0 < n; ++k, j0 += 2 * h) {
            const int32_t b = t.BitRev[2 * k];
            const __m256 wr = _mm256_set1_ps(float(t.Sine[(b + n / 4) % n]));
            const __m256 wi = _mm256_set1_ps(s * float(t.Sine[b]));
            for (int32_t j = j0; j < j0 + h; ++j) {
                float *ar = re + int64_t(j) * kLanes, *ai = im + int64_t(j) * kLanes;
                float *br = re + int64_t(j + h) * kLanes, *bi = im + int64_t(j + h) * kLanes;
                for (int32_t l = 0; l < kLanes; l += 8) {
                    const __m256 vbr = _mm256_loadu_ps(br + l), vbi = _mm256_loadu_ps(bi + l);
                    // Separate multiply and subtract, so each lane rounds exactly as StagesGeneric
                    // does.
                    const __m256 tr = _mm256_sub_ps(_mm256_mul_ps(vbr, wr), _mm256_mul_ps(vbi, wi));
                    const __m256 ti = _mm256_add_ps(_mm256_mul_ps(vbr, wi), _mm256_mul_ps(vbi, wr));
                    const __m256 xr = _mm256_loadu_ps(ar + l), xi = _mm256_loadu_ps(ai + l);
                    _mm256_storeu_ps(ar + l, _mm256_add_ps(xr, tr));
                    _mm256_storeu_ps(ai + l, _mm256_add_ps(xi, ti));
                    _mm256_storeu_ps(br + l, _mm256_sub_ps(xr, tr));
                    _mm256_storeu_ps(bi + l, _mm256_sub_ps(xi, ti));
                }
            }
        }
}
#endif

void Stages(float* re, float* im, int32_t L, float s, const TFtTables& t)
{
#ifdef IE_X86
    // Only full 16-lane groups take the vector path; a small N gives fewer lanes (N = 16 gives L =
    // 8), and those run the scalar loop.
    if (L == kLanes && IEHasAVX2())
        return Stages16AVX2(re, im, s, t);
#endif
    StagesGeneric(re, im, L, s, t);
}

// Reverses the low `levels` bits of each index: with levels = 3, 1 maps to 4 and 3 maps to 6.
std::vector<int32_t> BitReversal(int32_t n, int32_t levels)
{
    std::vector<int32_t> r(static_cast<size_t>(n), 0);
    for (int32_t i = 0; i < n; ++i) {
        int32_t v = 0;
        for (int32_t b = 0; b < levels; ++b)
            v |= ((i >> b) & 1) << (levels - 1 - b);
        r[size_t(i)] = v;
    }
    return r;
}

std::vector<double> SineTable(int32_t n)
{
    std::vector<double> s(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        s[size_t(i)] = std::sin(2 * M_PI * i / n);
    return s;
}

// log2 rounded, so that a log ratio a hair below an integer still gives the full exponent: 1024
// gives 10.
int32_t LevelsOf(int32_t n)
{
    return Trunc32(std::log(double(n)) / std::log(2.0) + 0.5);
}

}  // namespace

// Transforms one line of n complex samples; direction is the twiddle sign s. The scratch copies
// take the transform, and the bit-reversed result is read back into natural order in re and im.
// Scaling by 1 / sqrt(n) makes a forward pass followed by an inverse pass return the input.
void IEFFT1D(float* re, float* im, int32_t n, float direction)
{
    const int32_t levels = LevelsOf(n);
    const std::vector<double> sine = SineTable(n);
    const std::vector<int32_t> rev = BitReversal(n, levels);
    std::vector<float> r(re, re + n), i(im, im + n);
    StagesGeneric(r.data(), i.data(), 1, direction, TFtTables{sine.data(), rev.data(), n});
    const float scale = float(1 / std::sqrt(double(n)));
    for (int32_t k = 0; k < n; ++k) {
        re[k] = r[size_t(rev[size_t(k)])] * scale;
        im[k] = i[size_t(rev[size_t(k)])] * scale;
    }
}

TIEFtImage::TIEFtImage() = default;
TIEFtImage::~TIEFtImage() = default;

// Only the planes are released; the tables stay for the next build.
void TIEFtImage::FreeAll()
{
    FRed.reset();
    FGreen.reset();
    FBlue.reset();
    FGray.reset();
}

void TIEFtImage::BuildTables(int32_t n)
{
    // The tables depend only on N, so they are rebuilt only when N changes.
    if (n == FN && !FSine.empty())
        return;
    FN = n;
    FLevels = LevelsOf(n);
    FSine = SineTable(n);
    FBitRev = BitReversal(n, FLevels);
    FScale = 1 / std::sqrt(double(n));
}

std::unique_ptr<TIEFtPlane> TIEFtImage::NewPlane() const
{
    auto plane = std::make_unique<TIEFtPlane>();
    plane->N = FN;
    // Real and imaginary floats for N x N samples. 64-bit arithmetic keeps the count exact: N =
    // 32768 needs 2^31 floats, 8 GiB.
    const uint64_t count = uint64_t(FN) * uint64_t(FN) * 2;
    try {
        // Zero-filled, so the padding around the image contributes 0.
        plane->Data.assign(size_t(count), 0.0f);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory: a " + std::to_string(FN) + " x " + std::to_string(FN) +
                           " Fourier plane needs " + std::to_string(count * sizeof(float)) + " bytes");
    }
    return plane;
}

// The image is placed at (FXOffset, FYOffset). Channel 0..2 selects one byte of the pixel; channel
// 3 selects the weighted grey, whose integer division by 100 truncates.
void TIEFtImage::FillPlane(TIEFtPlane& plane, TIEBitmap* source, int32_t channel)
{
    const int32_t w = FImageWidth, h = FImageHeight;
    // Starting at 1 keeps an all-black image from dividing by 0.
    float m = 1;
    {
        TIEAccessScope scope(source, iedRead);
        for (int32_t y = 0; y < h; ++y) {
            const auto* row = static_cast<const uint8_t*>(source->GetScanLine(y));
            float* re = plane.Re(y + FYOffset) + FXOffset;
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* p = row + 3 * x;
                const int32_t v = channel < 3 ? p[channel]
                                              : (p[2] * gRedToGrayCoef + p[1] * gGreenToGrayCoef +
                                                 p[0] * gBlueToGrayCoef) / 100;
                re[x] = float(v);
                m = std::max(m, float(v));
            }
        }
        source->FreeAllMaps();
    }
    // Normalised by the largest sample, then centred by the alternating sign.
    for (int32_t y = 0; y < FN; ++y) {
        float* re = plane.Re(y);
        for (int32_t x = 0; x < FN; ++x) {
            re[x] /= m;
            if ((x + y) & 1)
                re[x] = -re[x];
        }
    }
}

// Reports one step per row from done up to upTo, continuing where the last call stopped. Example:
// with count 3, N 512, index 1 and done 256, the report is 100 x (256 + 512) / 1536 = 50.
void TIEFtImage::Progress(int32_t& done, int32_t upTo, int32_t index, int32_t count)
{
    const double F = 100.0 / (double(count) * FN);
    if (OnProgress)
        for (; done < upTo; ++done)
            OnProgress(this, Trunc32(F * done + F * index * FN));
}

// The input is real, so the spectrum is conjugate-symmetric: X[-y][-x] is
// the conjugate of X[y][x]. Rows go two to a complex line (a + i b) and are
// told apart after the transform; only columns 0..N/2 are transformed, the
// others are their mirror images.
void TIEFtImage::ForwardReal(TIEFtPlane& plane, int32_t index, int32_t count)
{
    // With n a power of two, (n - k) & mask is -k mod n; k = 0 gives 0 rather than n.
    const int32_t n = FN, half = n / 2, mask = n - 1;
    const TFtTables tables{FSine.data(), FBitRev.data(), n};
    const int32_t* rev = FBitRev.data();
    // Half the scale, so the / 2 in separating the two rows needs no extra pass.
    const float scale = float(FScale), h = 0.5f * scale;
    // L row pairs go through one pass and C columns through one block. For N = 8 this gives L = 4
    // (all eight rows) and C = 8.
    const int32_t L = std::min(half, kLanes), C = std::min(n, kLanes);
    std::vector<float> re(size_t(n) * kLanes), im(size_t(n) * kLanes);
    for (int32_t r0 = 0; r0 < n; r0 += 2 * L) {
        for (int32_t l = 0; l < L; ++l) {
            const float *a = plane.Re(r0 + 2 * l), *b = plane.Re(r0 + 2 * l + 1);
            for (int32_t x = 0; x < n; ++x) {
                // Row a becomes the real part and row b the imaginary part of one line Z = a + i
                // b.
                re[size_t(x) * L + l] = a[x];
                im[size_t(x) * L + l] = b[x];
            }
        }
        Stages(re.data(), im.data(), L, -1, tables);
        // Z[k] is at rev[k]: A[k] = (Z[k] + conj Z[-k]) / 2, B[k] = (Z[k] - conj Z[-k]) / 2i.
        for (int32_t l = 0; l < L; ++l) {
            float *ar = plane.Re(r0 + 2 * l), *ai = plane.Im(r0 + 2 * l);
            float *br = plane.Re(r0 + 2 * l + 1), *bi = plane.Im(r0 + 2 * l + 1);
            for (int32_t k = 0; k <= half; ++k) {
                // p holds Z[k] and m holds Z[-k], both at bit-reversed positions.
                const size_t p = size_t(rev[k]) * L + l, m = size_t(rev[(n - k) & mask]) * L + l;
                const float zr = re[p], zi = im[p], wr = re[m], wi = im[m];
                // Z[k] - conj Z[-k] = (zr - wr) + i (zi + wi); dividing by i gives B's real part
                // zi + wi and its imaginary part wr - zr. The rows can be overwritten because
                // scratch already holds them.
                ar[k] = (zr + wr) * h;
                ai[k] = (zi - wi) * h;
                br[k] = (zi + wi) * h;
                bi[k] = (wr - zr) * h;
            }
        }
    }
    // Covers columns 0..half. For N = 64 and C = 16 there are three blocks, and the last keeps
    // only column 32 (last = 1). Extra columns are transformed but never stored.
    const int32_t blocks = half / C + 1;
    int32_t reported = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        const int32_t c0 = b * C;
        for (int32_t y = 0; y < n; ++y) {
            // Gathers C adjacent columns so that sample y of column l sits at y * C + l.
            std::memcpy(&re[size_t(y) * C], plane.Re(y) + c0, size_t(C) * sizeof(float));
            std::memcpy(&im[size_t(y) * C], plane.Im(y) + c0, size_t(C) * sizeof(float));
        }
        Stages(re.data(), im.data(), C, -1, tables);
        const int32_t last = std::min(C, half + 1 - c0);
        for (int32_t y = 0; y < n; ++y) {
            const size_t from = size_t(rev[y]) * C;
            float *dr = plane.Re(y) + c0, *di = plane.Im(y) + c0;
            for (int32_t l = 0; l < last; ++l) {
                dr[l] = re[from + l] * scale;
                di[l] = im[from + l] * scale;
            }
        }
        Progress(reported, int32_t(int64_t(n) * (b + 1) / blocks), index, count);
    }
    // Columns half + 1..n - 1 come from conjugate symmetry: for N = 8, row 3 column 6 is the
    // conjugate of row 5 column 2. Columns read here are at most half and are not written by this
    // loop.
    for (int32_t y = 0; y < n; ++y) {
        float *dr = plane.Re(y), *di = plane.Im(y);
        const float *sr = plane.Re((n - y) & mask), *si = plane.Im((n - y) & mask);
        for (int32_t x = half + 1; x < n; ++x) {
            dr[x] = sr[n - x];
            di[x] = -si[n - x];
        }
    }
}

// The real part of the inverse is the inverse of the spectrum's
// conjugate-symmetric part (X[y][x] + conj X[-y][-x]) / 2, whose columns
// 0..N/2 are transformed first; each row is then the half spectrum of a real
// line, and two rows go to one complex line again.
void TIEFtImage::InverseReal(const TIEFtPlane& plane, float* out, int32_t index, int32_t count)
{
    // stride = half + 1: only columns 0..N/2 of each row are kept between the passes.
    const int32_t n = FN, half = n / 2, mask = n - 1, stride = half + 1;
    const TFtTables tables{FSine.data(), FBitRev.data(), n};
    const int32_t* rev = FBitRev.data();
    const float scale = float(FScale);
    const int32_t L = std::min(half, kLanes), C = std::min(n, kLanes);
    std::vector<float> re(size_t(n) * kLanes), im(size_t(n) * kLanes);
    // The columns' results: n rows of stride real parts, then as many imaginary.
    std::vector<float, TPixelAllocator<float>> g;
    try {
        g.resize(size_t(n) * 2 * stride);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory: the inverse of a " + std::to_string(n) + " x " + std::to_string(n) +
                           " Fourier plane");
    }
    auto gre = [&](int32_t y) { return g.data() + size_t(y) * 2 * stride; };
    const int32_t blocks = half / C + 1;
    int32_t reported = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        const int32_t c0 = b * C;
        for (int32_t y = 0; y < n; ++y) {
            // mx is -(c0 + l) mod n. Taking the symmetric part keeps the result real even when
            // edits have cleared only one side of the spectrum.
            const float *xr = plane.Re(y) + c0, *xi = plane.Im(y) + c0;
            const float *mr = plane.Re((n - y) & mask), *mi = plane.Im((n - y) & mask);
            float *dr = &re[size_t(y) * C], *di = &im[size_t(y) * C];
            for (int32_t l = 0; l < C; ++l) {
                const int32_t mx = (n - c0 - l) & mask;
                dr[l] = 0.5f * (xr[l] + mr[mx]);
                di[l] = 0.5f * (xi[l] - mi[mx]);
            }
        }
        // s = +1: the inverse direction.
        Stages(re.data(), im.data(), C, 1, tables);
        const int32_t last = std::min(C, half + 1 - c0);
        for (int32_t y = 0; y < n; ++y) {
            const size_t from = size_t(rev[y]) * C;
            float *dr = gre(y) + c0, *di = gre(y) + stride + c0;
            for (int32_t l = 0; l < last; ++l) {
                dr[l] = re[from + l] * scale;
                di[l] = im[from + l] * scale;
            }
        }
        Progress(reported, int32_t(int64_t(n) * (b + 1) / blocks), index, count);
    }
    for (int32_t r0 = 0; r0 < n; r0 += 2 * L) {
        for (int32_t l = 0; l < L; ++l) {
            const float *ar = gre(r0 + 2 * l), *ai = ar + stride;
            const float *br = gre(r0 + 2 * l + 1), *bi = br + stride;
            // Z = A + i B over the whole line, A[n - k] and B[n - k] being
            // the conjugates of A[k] and B[k]; A and B are real at 0 and n/2.
            for (int32_t k : {0, half}) {
                re[size_t(k) * L + l] = ar[k];
                im[size_t(k) * L + l] = br[k];
            }
            // Z[k] = A + i B gives (Ar - Bi) + i (Ai + Br); Z[n - k] = conj A + i conj B gives (Ar
            // + Bi) + i (Br - Ai).
            for (int32_t k = 1; k < half; ++k) {
                re[size_t(k) * L + l] = ar[k] - bi[k];
                im[size_t(k) * L + l] = ai[k] + br[k];
                re[size_t(n - k) * L + l] = ar[k] + bi[k];
                im[size_t(n - k) * L + l] = br[k] - ai[k];
            }
        }
        Stages(re.data(), im.data(), L, 1, tables);
        for (int32_t l = 0; l < L; ++l) {
            // The real part of the line is row r0 + 2l and the imaginary part is the next row,
            // each n floats in out.
            float* a = out + size_t(r0 + 2 * l) * n;
            float* b = a + n;
            for (int32_t x = 0; x < n; ++x) {
                const size_t from = size_t(rev[x]) * L + l;
                a[x] = re[from] * scale;
                b[x] = im[from] * scale;
            }
        }
    }
}

void TIEFtImage::BuildFT(TIEBitmap* source, TIEFtImageType type)
{
    // Cleared before any check, so a refused or throwing build leaves no planes and an unknown
    // type.
    FreeAll();
    FImageType = ieitUnknown;
    if (!source || source->GetPixelFormat() != ie24RGB || source->GetWidth() < 1 || source->GetHeight() < 1 ||
        type == ieitUnknown)
        return;
    FImageWidth = source->GetWidth();
    FImageHeight = source->GetHeight();
    // At least 4: the quarter-period twiddle index needs N div 4 > 0.
    int64_t n = 4;
    // The smallest power of two at or above both sides: a 300 x 200 image gives 512.
    while (n < std::max(FImageWidth, FImageHeight))
        n *= 2;
    if (n > (int64_t(1) << 30))
        throw EOutOfMemory("Out of memory: a Fourier square of " + std::to_string(n) + " samples a side");
    BuildTables(int32_t(n));
    // Centres the image: 300 wide in 512 gives an offset of 106.
    FXOffset = (FN - FImageWidth) / 2;
    FYOffset = (FN - FImageHeight) / 2;
    if (type == ieitRGB) {
        std::unique_ptr<TIEFtPlane>* planes[3] = {&FRed, &FGreen, &FBlue};
        // Byte 2 goes to the FRed plane, byte 1 to FGreen and byte 0 to FBlue.
        const int32_t channels[3] = {2, 1, 0};
        for (int32_t p = 0; p < 3; ++p) {
            *planes[p] = NewPlane();
            FillPlane(**planes[p], source, channels[p]);
            ForwardReal(**planes[p], p, 3);
        }
    } else {
        FGray = NewPlane();
        FillPlane(*FGray, source, 3);
        ForwardReal(*FGray, 0, 1);
    }
    // The type is set only after every plane is built.
    FImageType = type;
}

void TIEFtImage::ForEachPlane(const std::function<void(TIEFtPlane&)>& f)
{
    for (auto* p : {&FRed, &FGreen, &FBlue, &FGray})
        if (*p)
            f(**p);
}

// Draws each plane as log sqrt |X|, stretched per plane to 0..255. dest is resized to N x N even
// when nothing is built.
void TIEFtImage::GetFTImage(TIEBitmap* dest)
{
    if (!dest || FN < 1)
        return;
    dest->Allocate(FN, FN, ie24RGB);
    if (FImageType == ieitUnknown)
        return;
    std::vector<float, TPixelAllocator<float>> v(size_t(FN) * FN);
    auto render = [&](TIEFtPlane& plane, int32_t first, int32_t last) {
        float lo = 1e20f, hi = -1e20f;
        for (int32_t y = 0; y < FN; ++y) {
            const float *re = plane.Re(y), *im = plane.Im(y);
            float* out = &v[size_t(y) * FN];
            for (int32_t x = 0; x < FN; ++x) {
                const float a = std::sqrt(re[x] * re[x] + im[x] * im[x]);
                // log of sqrt(a) equals half of log a; a zero magnitude maps to 0.
                out[x] = a > 0 ? std::log(std::sqrt(a)) : 0;
                lo = std::min(lo, out[x]);
                hi = std::max(hi, out[x]);
            }
        }
        // A near-zero minimum counts as exactly 0.
        if (lo > -1e-5f && lo < 1e-5f)
            lo = 0;
        // A flat plane gives k = 0, so every pixel is 0.
        const float k = hi != lo ? 255 / (hi - lo) : 0;
        TIEAccessScope scope(dest, iedRead | iedWrite);
        for (int32_t y = 0; y < FN; ++y) {
            auto* row = static_cast<uint8_t*>(dest->GetScanLine(y));
            const float* in = &v[size_t(y) * FN];
            for (int32_t x = 0; x < FN; ++x) {
                const int64_t b = std::clamp<int64_t>(Trunc((in[x] - lo) * k), 0, 255);
                for (int32_t c = first; c <= last; ++c)
                    row[3 * x + c] = uint8_t(b);
            }
        }
        dest->FreeAllMaps();
    };
    if (FImageType == ieitRGB) {
        render(*FRed, 2, 2);
        render(*FGreen, 1, 1);
        render(*FBlue, 0, 0);
    } else {
        render(*FGray, 0, 2);
    }
}

void TIEFtImage::BuildBitmap(TIEBitmap* dest)
{
    if (!dest)
        return;
    // At least 1 x 1, so a transform never built still allocates.
    dest->Allocate(std::max(FImageWidth, 1), std::max(FImageHeight, 1), ie24RGB);
    if (FImageType == ieitUnknown)
        return;
    // Each plane's inverse reports progress as one of count parts.
    const int32_t count = FImageType == ieitRGB ? 3 : 1;
    std::vector<float, TPixelAllocator<float>> values;
    try {
        values.resize(size_t(FN) * FN);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory: the inverse of a " + std::to_string(FN) + " x " + std::to_string(FN) +
                           " Fourier plane");
    }
    auto back = [&](TIEFtPlane& source, int32_t index, int32_t first, int32_t last) {
        InverseReal(source, values.data(), index, count);
        // The range is taken over the whole N x N result, padding included, so the padding affects
        // the contrast of the image area.
        float lo = std::abs(values[0]), hi = lo;
        for (float& v : values) {
            v = std::abs(v);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        const float k = hi != lo ? 255 / (hi - lo) : 0;
        TIEAccessScope scope(dest, iedRead | iedWrite);
        for (int32_t y = 0; y < FImageHeight; ++y) {
            auto* row = static_cast<uint8_t*>(dest->GetScanLine(y));
            // Reads only the image's own area inside the square.
            const float* re = values.data() + size_t(y + FYOffset) * FN + FXOffset;
            for (int32_t x = 0; x < FImageWidth; ++x) {
                const uint8_t b = uint8_t(std::clamp<int64_t>(Trunc((re[x] - lo) * k), 0, 255));
                for (int32_t c = first; c <= last; ++c)
                    row[3 * x + c] = b;
            }
        }
        dest->FreeAllMaps();
    };
    if (FImageType == ieitRGB) {
        back(*FRed, 0, 2, 2);
        back(*FGreen, 1, 1, 1);
        back(*FBlue, 2, 0, 0);
    } else {
        back(*FGray, 0, 0, 2);
    }
}

// d2 is the squared distance from (N / 2, N / 2), the zero frequency after the centring in
// FillPlane.
void TIEFtImage::ClearWhere(const std::function<bool(int64_t d2)>& cleared)
{
    const int32_t c = FN / 2;
    ForEachPlane([&](TIEFtPlane& plane) {
        for (int32_t y = 0; y < FN; ++y) {
            float *re = plane.Re(y), *im = plane.Im(y);
            for (int32_t x = 0; x < FN; ++x)
                if (cleared(int64_t(x - c) * (x - c) + int64_t(y - c) * (y - c)))
                    re[x] = im[x] = 0;
        }
    });
}

namespace {
// truncated(sqrt(d2)) for a non-negative integer.
int64_t Distance(int64_t d2)
{
    // Float sqrt can round either way; the loops make d x d <= d2 < (d + 1)^2. For example, d2 =
    // 24 gives 4.
    int64_t d = int64_t(std::sqrt(double(d2)));
    while (d * d > d2)
        --d;
    while ((d + 1) * (d + 1) <= d2)
        ++d;
    return d;
}
}  // namespace

void TIEFtImage::HiPass(int32_t radius)
{
    // Clears every point whose truncated distance is within radius. Radius 0 clears only the
    // centre; radius 1 clears d2 of 0..3, which includes the diagonal neighbours.
    ClearWhere([radius](int64_t d2) { return Distance(d2) <= radius; });
}

void TIEFtImage::LoPass(int32_t radius)
{
    // Keeps only points whose truncated distance is within radius.
    ClearWhere([radius](int64_t d2) { return Distance(d2) > radius; });
}

// The bounds are inclusive; an inverted rectangle does nothing.
void TIEFtImage::ClearZone(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (x2 < x1 || y2 < y1 || FN < 1)
        return;
    // Clipped: callers scale selections from another size and may reach N.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, FN - 1);
    y2 = std::min(y2, FN - 1);
    if (x2 < x1 || y2 < y1)
        return;
    ForEachPlane([&](TIEFtPlane& plane) {
        for (int32_t y = y1; y <= y2; ++y) {
            std::fill(plane.Re(y) + x1, plane.Re(y) + x2 + 1, 0.0f);
            std::fill(plane.Im(y) + x1, plane.Im(y) + x2 + 1, 0.0f);
        }
    });
}

// Returns pointers into the planes' storage; BuildFT, FreeAll and Assign destroy those planes.
// Out-of-range coordinates return c as default-constructed.
TIEComplexColor TIEFtImage::GetComplexImage(int32_t x, int32_t y)
{
    TIEComplexColor c;
    if (x < 0 || y < 0 || x >= FN || y >= FN)
        return c;
    if (FRed) {
        c.real_Red = FRed->Re(y) + x;
        c.imag_Red = FRed->Im(y) + x;
    }
    if (FBlue) {
        c.real_Blue = FBlue->Re(y) + x;
        c.imag_Blue = FBlue->Im(y) + x;
    }
    if (FGreen) {
        c.real_Green = FGreen->Re(y) + x;
        c.imag_Green = FGreen->Im(y) + x;
    }
    if (FGray) {
        c.imag_gray = FGray->Im(y) + x;
        c.real_gray = FGray->Re(y) + x;
    }
    return c;
}

// Each existing plane of source is copied into a new plane object by its copy constructor; the
// tables are rebuilt unless N is already the same.
void TIEFtImage::Assign(const TIEFtImage& source)
{
    if (&source == this)
        return;
    FreeAll();
    FXOffset = source.FXOffset;
    FYOffset = source.FYOffset;
    FImageWidth = source.FImageWidth;
    FImageHeight = source.FImageHeight;
    OnProgress = source.OnProgress;
    FImageType = source.FImageType;
    if (source.FN > 0)
        BuildTables(source.FN);
    auto copy = [](const std::unique_ptr<TIEFtPlane>& p) {
        return p ? std::make_unique<TIEFtPlane>(*p) : nullptr;
    };
    FRed = copy(source.FRed);
    FGreen = copy(source.FGreen);
    FBlue = copy(source.FBlue);
    FGray = copy(source.FGray);
}
