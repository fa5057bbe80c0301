// Gaussian blur (16.16 fixed-point kernel), sharpening against the local
// mean, and the Shen-Castan edge detector; TVivezUzProc::Blur, Sharpen and
// EdgeDetect_ShenCastan over them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "imaging/pixel/vivezuzproc_planes.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_blur.h"
#include "platform/base/CpuFeatures.h"
#include "platform/base/NumberText.h"
#include "platform/base/Numbers.h"

namespace {

// Forwards a percentage to the progress event only when one is set. Blur and sharpen report
// through it; the edge detector uses Progress below.
void Report(const TIEProgressEvent& progress, TObject* sender, int per)
{
    if (progress)
        progress(sender, per);
}

// One line of n samples of ch interleaved channels, in place. `ext` is
// scratch: the line with K copies of each end sample added.
void BlurLine(uint8_t* line, int32_t n, int32_t ch, const TIEGaussKernel& kernel, std::vector<uint8_t>& ext)
{
    const int32_t K = kernel.K;
    // The extended line holds n + 2K samples of ch bytes. With K = 2 and n = 5, sample i of the
    // line sits at ext index i + 2, and ext 0 and 1 repeat sample 0.
    ext.resize(static_cast<size_t>(n + 2 * K) * ch);
    for (int32_t i = 0; i < K; ++i) {
        std::memcpy(&ext[size_t(i) * ch], line, size_t(ch));
        std::memcpy(&ext[size_t(n + K + i) * ch], line + int64_t(n - 1) * ch, size_t(ch));
    }
    // All samples are copied into ext before any output is written, so the in-place writes below
    // never read an already blurred sample.
    std::memcpy(&ext[size_t(K) * ch], line, size_t(n) * ch);
    for (int32_t x = 0; x < n; ++x)
        for (int32_t c = 0; c < ch; ++c) {
            // ext index x is line position x - K. Tap k = -K .. K therefore reads position x + k,
            // with positions before 0 or past n - 1 held at the end values.
            const uint8_t* v = &ext[size_t(x) * ch + c];  // sample x - K
            // The weights sum to about 65536, so adding 32768 before the 16-bit shift rounds to
            // the nearest level. The min catches sums that the rounded weights push past 255.
            uint32_t acc = 32768;
            for (int32_t k = -K; k <= K; ++k)
                acc += static_cast<uint32_t>(kernel[k]) * v[(k + K) * ch];
            line[int64_t(x) * ch + c] = static_cast<uint8_t>(std::min<uint32_t>(acc >> 16, 255));
        }
}

// out[i] = min(255, (32768 + sum of w[k] src[k][i]) >> 16) for i < n: one
// weighted sum of shifted lines, which is both the horizontal pass (the
// lines are the extended row at each tap's offset) and the vertical one (the
// lines are rows). Returns how many leading samples it did; 0 where the
// processor lacks the instructions or a weight does not fit 15 bits.
int32_t WeightedLinesVector(const uint8_t* const* src, const int32_t* w, int32_t taps, uint8_t* out, int32_t n);

#ifdef IE_X86
// Works 16 samples per step. Each 16 bytes widen to 16-bit words, and _mm256_madd_epi16 multiplies
// word pairs by a packed pair of weights and adds both products into 32-bit sums.
__attribute__((target("avx2"))) int32_t WeightedLinesAVX2(const uint8_t* const* src, const int32_t* w, int32_t taps,
                                                          uint8_t* out, int32_t n)
{
    // Taps in pairs, so that one multiply-add takes two of them.
    const int32_t pairs = (taps + 1) / 2;
    std::vector<int32_t> weights(static_cast<size_t>(pairs));
    std::vector<const uint8_t*> lines(static_cast<size_t>(pairs) * 2);
    for (int32_t k = 0; k < pairs; ++k) {
        // Each pair's two 16-bit weights share one 32-bit value, with a in the low half. An odd
        // last tap is paired with weight 0 and its own line repeated, so the extra product adds
        // nothing.
        const int32_t a = w[2 * k], b = 2 * k + 1 < taps ? w[2 * k + 1] : 0;
        weights[size_t(k)] = int32_t(uint32_t(uint16_t(a)) | uint32_t(b) << 16);
        lines[size_t(2 * k)] = src[2 * k];
        lines[size_t(2 * k + 1)] = 2 * k + 1 < taps ? src[2 * k + 1] : src[2 * k];
    }
    const __m256i round = _mm256_set1_epi32(32768);
    int32_t i = 0;
    // Only whole groups of 16 are done here. The returned count tells WeightedLines where its
    // scalar loop starts.
    for (; i + 16 <= n; i += 16) {
        __m256i lo = round, hi = round;
        for (int32_t k = 0; k < pairs; ++k) {
            const __m256i wk = _mm256_set1_epi32(weights[size_t(k)]);
            const __m256i a =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[size_t(2 * k)] + i)));
            const __m256i b = _mm256_cvtepu8_epi16(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[size_t(2 * k + 1)] + i)));
            // unpacklo pairs samples 0-3 and 8-11 of the two lines, and unpackhi pairs 4-7 and
            // 12-15. This matches the packed weights, so each 32-bit sum gets a times the first
            // line plus b times the second.
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), wk));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), wk));
        }
        // Unpacking and packing both stay within 128-bit lanes, so the
        // samples come back in order; the packs saturate at 255.
        const __m256i words = _mm256_packus_epi32(_mm256_srli_epi32(lo, 16), _mm256_srli_epi32(hi, 16));
        // Control 0x08 moves the second lane's 8 result bytes up next to the first lane's, so the
        // low 128 bits hold samples i .. i + 15 in order.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(bytes));
    }
    return i;
}
#endif

int32_t WeightedLinesVector(const uint8_t* const* src, const int32_t* w, int32_t taps, uint8_t* out, int32_t n)
{
#ifdef IE_X86
    // Inputs shorter than one 16-sample group go entirely to the scalar loop.
    if (!IEHasAVX2() || n < 16)
        return 0;
    // _mm256_madd_epi16 reads weights as signed 16-bit values, so any weight outside 0 .. 32767
    // sends the whole line to the scalar path.
    for (int32_t k = 0; k < taps; ++k)
        if (w[k] < 0 || w[k] > 32767)
            return 0;
    return WeightedLinesAVX2(src, w, taps, out, n);
#else
    (void)src, (void)w, (void)taps, (void)out, (void)n;
    return 0;
#endif
}

// The scalar tail uses the same rounding and the same clamp at 255 as the vector prefix, so
// results match with or without AVX2.
void WeightedLines(const uint8_t* const* src, const int32_t* w, int32_t taps, uint8_t* out, int32_t n)
{
    for (int32_t i = WeightedLinesVector(src, w, taps, out, n); i < n; ++i) {
        uint32_t acc = 32768;
        for (int32_t k = 0; k < taps; ++k)
            acc += static_cast<uint32_t>(w[k]) * src[k][i];
        out[i] = static_cast<uint8_t>(std::min<uint32_t>(acc >> 16, 255));
    }
}

// Column x of a plane, rows y1..y2, into a line and back.
void GatherColumn(const TIEPlane& p, int32_t x, int32_t y1, int32_t y2, int32_t ch, std::vector<uint8_t>& line)
{
    // Each of the y2 - y1 + 1 rows contributes ch bytes at column x. The column becomes a
    // contiguous line that BlurLine treats like a row.
    line.resize(static_cast<size_t>(y2 - y1 + 1) * ch);
    for (int32_t y = y1; y <= y2; ++y)
        std::memcpy(&line[size_t(y - y1) * ch], p.Row(y) + int64_t(x) * ch, size_t(ch));
}

// Inverse of GatherColumn: line must hold the y2 - y1 + 1 samples that GatherColumn produced.
void ScatterColumn(TIEPlane& p, int32_t x, int32_t y1, int32_t y2, int32_t ch, const std::vector<uint8_t>& line)
{
    for (int32_t y = y1; y <= y2; ++y)
        std::memcpy(p.Row(y) + int64_t(x) * ch, &line[size_t(y - y1) * ch], size_t(ch));
}

}  // namespace

// ---------------------------------------------------------------------- blur

TIEGaussKernel IEGaussKernel(double radius)
{
    TIEGaussKernel kernel{};
    // Each of the 201 offsets -100 .. 100 gets exp(-(i/radius)^2 / 2), normalised so the integer
    // weights sum to about 65536, which is 1.0 in 16.16.
    double g[201];
    double sum = 0;
    for (int32_t i = -100; i <= 100; ++i) {
        const double r = i / radius;
        g[i + 100] = std::exp(-r * r / 2);
        sum += g[i + 100];
    }
    for (int32_t i = 0; i < 201; ++i)
        kernel.Weights[i] = static_cast<int32_t>(Round(g[i] * 65536 / sum));
    kernel.K = 100;
    // Trims zero-weight tails. With radius 1 the sum is about 2.5065; offset 4 weighs 0.000335 x
    // 65536 / 2.5065, which rounds to 9, and offset 5 rounds to 0. K ends at 4, giving 9 taps. K
    // never drops below 1.
    while (kernel.K > 1 && kernel[kernel.K] == 0 && kernel[-kernel.K] == 0)
        --kernel.K;
    return kernel;
}

// Exported form of the same weighted-line sum, vector prefix included.
void IEWeightedLines(const uint8_t* const* src, const int32_t* w, int32_t taps, uint8_t* out, int32_t n)
{
    WeightedLines(src, w, taps, out, n);
}

void _IEGBlur(TIEBitmap* bitmap, double radius, const TIEProgressEvent& progress, TObject* sender)
{
    // Written as !(radius > 0) so that a NaN radius is rejected too.
    if (!bitmap || !(radius > 0))
        return;
    const TIEPixelFormat format = bitmap->GetPixelFormat();
    if (format != ie8g && format != ie24RGB)
        return;
    const int32_t W = bitmap->GetWidth(), H = bitmap->GetHeight();
    if (W < 1 || H < 1)
        return;
    const int32_t ch = format == ie24RGB ? 3 : 1;
    const TIEGaussKernel kernel = IEGaussKernel(radius);
    const int32_t K = kernel.K, taps = 2 * K + 1;
    // w points at the weight of offset -K, so w[k] is the weight of tap k (offset k - K), matching
    // src[k].
    const int32_t* w = &kernel[-K];
    // Progress runs 0 .. 100 over H row steps and then W column steps. With H = 100 and W = 300, F
    // = 0.25: rows report up to 24 and columns go on from 25.
    const double F = 100.0 / (H + W);
    TIEPlane plane = IEReadPlane(bitmap);
    // Rows: the row with K copies of each end sample, each tap a shifted view of it.
    std::vector<uint8_t> ext(static_cast<size_t>(W + 2 * K) * ch);
    std::vector<const uint8_t*> src(static_cast<size_t>(taps));
    for (int32_t y = 0; y < H; ++y) {
        uint8_t* row = plane.Row(y);
        for (int32_t i = 0; i < K; ++i) {
            std::memcpy(&ext[size_t(i) * ch], row, size_t(ch));
            std::memcpy(&ext[size_t(W + K + i) * ch], row + int64_t(W - 1) * ch, size_t(ch));
        }
        std::memcpy(&ext[size_t(K) * ch], row, size_t(W) * ch);
        // Tap k reads ext from sample k, so at output position i it sees the row sample at i + k -
        // K, held at the ends. Interleaved channels need no separate pass because each sample's
        // neighbours lie exactly ch bytes apart.
        for (int32_t k = 0; k < taps; ++k)
            src[size_t(k)] = &ext[size_t(k) * ch];
        // Writing straight into row is possible because the whole row was first copied into ext.
        WeightedLines(src.data(), w, taps, row, W * ch);
        Report(progress, sender, Trunc32(y * F));
    }
    // Columns, a whole row of them at a time: each tap is a row above or
    // below, the ends repeated. The reports still go column by column.
    TIEPlane out = plane;  // keeps the rows' padding bytes
    // Counts the columns already reported, across all rows.
    int32_t reported = 0;
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t k = 0; k < taps; ++k)
            src[size_t(k)] = plane.Row(std::clamp(y + k - K, 0, H - 1));
        // The column pass reads rows of plane and writes rows of out, because the next row still
        // needs the row-pass values of its own K rows above and below.
        WeightedLines(src.data(), w, taps, out.Row(y), W * ch);
        // Spreads the W column reports over the H row steps. With W = 10 and H = 4, the first row
        // reports columns 0 and 1, and the last row reaches 10.
        for (const int32_t upTo = int32_t(int64_t(W) * (y + 1) / H); reported < upTo; ++reported)
            Report(progress, sender, Trunc32((H + reported) * F));
    }
    IEWritePlane(out, bitmap);
}

void _IEGBlurRect8(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double radius)
{
    if (!bitmap || bitmap->GetPixelFormat() != ie8g || !(radius > 0))
        return;
    // Clipped: callers grow the rectangle by the radius and may pass the edge.
    if (!IEClipInclusive(x1, y1, x2, y2, bitmap->GetWidth(), bitmap->GetHeight()))
        return;
    const TIEGaussKernel kernel = IEGaussKernel(radius);
    // With one channel, a row segment from x1 is contiguous, so BlurLine runs on it directly.
    // Columns go through GatherColumn and ScatterColumn.
    TIEPlane plane = IEReadPlane(bitmap);
    std::vector<uint8_t> ext, line;
    // All rows of the rectangle are blurred before any column, so the column pass sees
    // horizontally blurred values. The ends repeat the rectangle's own edge samples, so nothing
    // outside it is read.
    for (int32_t y = y1; y <= y2; ++y)
        BlurLine(plane.Row(y) + x1, x2 - x1 + 1, 1, kernel, ext);
    for (int32_t x = x1; x <= x2; ++x) {
        GatherColumn(plane, x, y1, y2, 1, line);
        BlurLine(line.data(), y2 - y1 + 1, 1, kernel, ext);
        ScatterColumn(plane, x, y1, y2, 1, line);
    }
    IEWritePlane(plane, bitmap);
}

// ------------------------------------------------------------------- sharpen

void _Sharpen(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t intensity,
              int32_t neighbourhood, const TIEProgressEvent& progress, TObject* sender)
{
    if (!bitmap || bitmap->GetPixelFormat() != ie24RGB)
        return;
    const int32_t W = bitmap->GetWidth(), H = bitmap->GetHeight();
    // x2 and y2 are exclusive, so the last processed column and row are min(x2, W) - 1 and min(y2,
    // H) - 1.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    const int32_t lastCol = std::min(x2, W) - 1, lastRow = std::min(y2, H) - 1;
    if (lastCol < x1 || lastRow < y1)
        return;
    const double factor = 100.0 / ((lastRow - y1) + 0.5);
    // An intensity of 10 gives an amount of 1. A level of 100 with a neighbourhood mean of 80
    // becomes 100 + 20 x 1 = 120, then clamped to 0 .. 255.
    const double amount = intensity / 10.0;
    // half is the window's reach on each side: neighbourhood 5 reaches 2 pixels, and a negative
    // neighbourhood gives 0.
    const int32_t half = std::max(neighbourhood / 2, 0);
    const TIEPlane src = IEReadPlane(bitmap);
    // Writes go to dst while all window sums come from src, so sharpened pixels never feed their
    // neighbours.
    TIEPlane dst = src;

    // Sums of each column over the window rows e..f, kept as the window
    // slides down; per row, prefix sums of those and of the row itself.
    std::vector<int64_t> colSum(size_t(W) * 3, 0), colPrefix(size_t(W + 1) * 3), rowPrefix(size_t(W + 1) * 3);
    // Adds one source row to every column sum (sign 1) or removes it (sign -1).
    auto addRow = [&](int32_t y, int32_t sign) {
        const uint8_t* r = src.Row(y);
        for (int32_t i = 0; i < W * 3; ++i)
            colSum[i] += sign * r[i];
    };
    // e..f is the range of rows currently in colSum. Starting with f = e - 1 makes it empty.
    int32_t e = std::max(0, y1 - half), f = e - 1;
    // ne and nf never decrease as y grows, so each row enters and leaves colSum at most once over
    // the whole loop.
    for (int32_t y = y1; y <= lastRow; ++y) {
        const int32_t ne = std::max(0, y - half), nf = std::min(H - 1, y + half);
        while (f < nf)
            addRow(++f, 1);
        while (e < ne)
            addRow(e++, -1);
        const uint8_t* row = src.Row(y);
        for (int32_t c = 0; c < 3; ++c) {
            // Both prefix arrays start at 0, so prefix[x] is the sum over columns 0 .. x - 1.
            colPrefix[c] = rowPrefix[c] = 0;
            for (int32_t x = 0; x < W; ++x) {
                colPrefix[size_t(x + 1) * 3 + c] = colPrefix[size_t(x) * 3 + c] + colSum[size_t(x) * 3 + c];
                rowPrefix[size_t(x + 1) * 3 + c] = rowPrefix[size_t(x) * 3 + c] + row[x * 3 + c];
            }
        }
        uint8_t* out = dst.Row(y);
        for (int32_t x = x1; x <= lastCol; ++x) {
            // a..d is clipped to the image. The pixel's own row and column are dropped from the (d
            // - a + 1) x (f - e + 1) window, so a 5 x 5 window inside the image averages 16
            // pixels.
            const int32_t a = std::max(0, x - half), d = std::min(W - 1, x + half);
            const int64_t count = int64_t(d - a) * (f - e);
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t p = row[x * 3 + c];
                // The neighbourhood without row y and column x.
                const int64_t sum = colPrefix[size_t(d + 1) * 3 + c] - colPrefix[size_t(a) * 3 + c] -
                                    (rowPrefix[size_t(d + 1) * 3 + c] - rowPrefix[size_t(a) * 3 + c]) -
                                    colSum[size_t(x) * 3 + c] + p;
                // count is 0 when the clipped window is one row or one column wide, and the mean
                // is then taken as 0.
                const int64_t mean = count ? sum / count : 0;
                out[x * 3 + c] = static_cast<uint8_t>(std::clamp<int64_t>(Trunc((p - mean) * amount + p), 0, 255));
            }
        }
        Report(progress, sender, Trunc32((y - y1 + 1) * factor));
    }
    IEWritePlane(dst, bitmap);
}

// ---------------------------------------------------------------- Shen-Castan

namespace {

// Row-major scratch image.
template <typename T>
struct TGrid {
    // Rows and Cols are fixed at construction, and V holds Rows x Cols values row after row.
    int32_t Rows, Cols;
    std::vector<T> V;
    TGrid(int32_t rows, int32_t cols, T fill = T()) : Rows(rows), Cols(cols), V(size_t(rows) * cols, fill) {}
    T& operator()(int32_t r, int32_t c) { return V[size_t(r) * Cols + c]; }
    // The tracer uses Inside before every neighbour access, because neighbours of pixels at the
    // grid's edge fall off the grid.
    bool Inside(int32_t r, int32_t c) const { return r >= 0 && r < Rows && c >= 0 && c < Cols; }
};

// The infinite symmetric exponential filter along one line of n samples
// `step` apart, into y.
void SmoothLine(const float* x, float* y, int32_t n, size_t step, double b, std::vector<double>& A,
                std::vector<double>& B)
{
    // b1 and b2 make the forward and backward passes add up to a gain of 1. With b = 0.5, b1 = 1/3
    // and b2 = 1/6; a constant input of 1 settles at A = 2/3 and B = 1/3, so flat areas keep their
    // level.
    const double b1 = (1 - b) / (1 + b), b2 = b * b1;
    A.resize(size_t(n));
    B.resize(size_t(n));
    A[0] = b1 * x[0];
    for (int32_t r = 1; r < n; ++r)
        A[r] = b1 * x[r * step] + b * A[r - 1];
    B[n - 1] = b2 * x[(n - 1) * step];
    for (int32_t r = n - 2; r >= 0; --r)
        B[r] = b2 * x[r * step] + b * B[r + 1];
    // B is taken from r + 1 so that the sample at r counts only once, through A. The last sample
    // has no backward term.
    for (int32_t r = 0; r < n - 1; ++r)
        y[r * step] = static_cast<float>(A[r] + B[r + 1]);
    y[(n - 1) * step] = static_cast<float>(A[n - 1]);
}

// Progress for the edge detector, which receives a TProgressRec rather than a bare event.
void Progress(TProgressRec& progress, int per)
{
    if (progress.OnProgress)
        progress.OnProgress(progress.Sender, per);
}

}  // namespace

void _IEEdgeDetect_ShenCastan(TIEBitmap* source, TIEBitmap* dest, double ratio, double smoothing,
                              int32_t windowSize, int32_t thinFactor, bool doHysteresis, TProgressRec& progress)
{
    // Outside (0, 1) the smoothing recursion diverges.
    if (!source || !dest || source->GetPixelFormat() != ie24RGB || !(smoothing > 0 && smoothing < 1))
        return;
    const int32_t w = source->GetWidth(), h = source->GetHeight();
    if (w < 1 || h < 1)
        return;
    // The grid adds Wrap = 27 pixels on every side. Only pixels at least Border = 25 from the
    // grid's edge are classified, so the image itself and a margin around it are covered, and the
    // ±1 neighbour reads stay in the grid.
    constexpr int32_t Border = 25, Wrap = 27;
    const int32_t nr = h + 2 * Wrap, nc = w + 2 * Wrap;

    // Grey, embedded with wrap-around.
    std::vector<uint8_t> gray(size_t(w) * h);
    {
        // The source is read completely into gray before dest is touched. That is what lets source
        // and dest be the same bitmap.
        TIEAccessScope scope(source, iedRead);
        for (int32_t y = 0; y < h; ++y) {
            const auto* row = static_cast<const TRGB*>(source->GetScanLine(y));
            for (int32_t x = 0; x < w; ++x)
                gray[size_t(y) * w + x] = static_cast<uint8_t>(_RGBToGray(row[x]));
        }
        source->FreeAllMaps();
    }
    // Maps any integer, negative ones included, into 0 .. size - 1.
    auto wrap = [](int32_t v, int32_t size) { return ((v % size) + size) % size; };
    TGrid<float> X(nr, nc), Y(nr, nc);
    for (int32_t r = 0; r < nr; ++r) {
        // Grid row r shows image row (r - 27) mod h. With h = 10, grid row 0 shows row 3, grid
        // rows 27 .. 36 show rows 0 .. 9, and grid row 37 starts again at row 0.
        const int32_t gy = wrap(r + h - Wrap, h);
        for (int32_t c = 0; c < nc; ++c)
            X(r, c) = gray[size_t(gy) * w + wrap(c + w - Wrap, w)];
    }
    Progress(progress, 16);

    // Smoothing: down the columns, then along the rows.
    {
        std::vector<double> A, B;
        // Columns are smoothed from X into Y with a stride of nc floats, which leaves X holding
        // the unsmoothed grey for the Laplacian.
        for (int32_t c = 0; c < nc; ++c)
            SmoothLine(&X(0, c), &Y(0, c), nr, size_t(nc), smoothing, A, B);
        std::vector<float> line(static_cast<size_t>(nc));
        for (int32_t r = 0; r < nr; ++r) {
            // Each row of Y is copied into line and smoothed back into place, so the row pass
            // works on the column pass's output.
            std::memcpy(line.data(), &Y(r, 0), line.size() * sizeof(float));
            SmoothLine(line.data(), &Y(r, 0), nc, 1, smoothing, A, B);
        }
    }
    Progress(progress, 33);

    // Band-limited Laplacian.
    TGrid<uint8_t> L(nr, nc, 0);
    // L is 1 where the smoothed value exceeds the grey value and 0 otherwise. Entries within
    // Border of the grid's edge stay 0.
    for (int32_t r = Border; r < nr - Border; ++r)
        for (int32_t c = Border; c < nc - Border; ++c)
            L(r, c) = Y(r, c) - X(r, c) > 0 ? 1 : 0;
    Progress(progress, 50);

    // Zero crossings with the adaptive gradient, into X.
    std::fill(X.V.begin(), X.V.end(), 0.0f);
    const int32_t wh = windowSize / 2;
    for (int32_t r = Border; r < nr - Border; ++r)
        for (int32_t c = Border; c < nc - Border; ++c) {
            bool candidate;
            // A candidate is a 1 with a 0 below, right, above or left, tested in that order. Only
            // the first matching direction decides, through the sign of the smoothed gradient
            // across it.
            if (L(r, c) == 1 && L(r + 1, c) == 0)
                candidate = Y(r + 1, c) - Y(r - 1, c) > 0;
            else if (L(r, c) == 1 && L(r, c + 1) == 0)
                candidate = Y(r, c + 1) - Y(r, c - 1) > 0;
            else if (L(r, c) == 1 && L(r - 1, c) == 0)
                candidate = Y(r + 1, c) - Y(r - 1, c) < 0;
            else if (L(r, c) == 1 && L(r, c - 1) == 0)
                candidate = Y(r, c + 1) - Y(r, c - 1) < 0;
            else
                candidate = false;
            if (!candidate)
                continue;
            // Over the windowSize square around the pixel, clipped to the grid, Y is averaged
            // separately over L's 0 and 1 pixels. The difference is the edge strength stored in X;
            // non-candidates stay 0.
            double sum0 = 0, sum1 = 0;
            int64_t n0 = 0, n1 = 0;
            for (int32_t i = std::max(0, r - wh); i <= std::min(nr - 1, r + wh); ++i)
                for (int32_t j = std::max(0, c - wh); j <= std::min(nc - 1, c + wh); ++j) {
                    if (L(i, j) == 0) {
                        sum0 += Y(i, j);
                        ++n0;
                    } else {
                        sum1 += Y(i, j);
                        ++n1;
                    }
                }
            const double avg0 = sum0 != 0 && n0 ? sum0 / n0 : 0;
            const double avg1 = sum1 != 0 && n1 ? sum1 / n1 : 0;
            X(r, c) = static_cast<float>(avg0 - avg1);
        }
    Progress(progress, 66);

    // Thresholds from the histogram of the gradients.
    double vmin = std::fabs(X(20, 20)), vmax = vmin;
    for (int32_t r = Border; r < nr - Border; ++r)
        for (int32_t c = Border; c < nc - Border; ++c) {
            vmin = std::min<double>(vmin, X(r, c));
            vmax = std::max<double>(vmax, X(r, c));
        }
    // The histogram spans vmin .. vmax in 256 bins. The + 1 keeps scale finite when every gradient
    // is equal.
    const double scale = 256.0 / (vmax - vmin + 1);
    int64_t histogram[256] = {};
    for (int32_t r = Border; r < nr - Border; ++r)
        for (int32_t c = Border; c < nc - Border; ++c) {
            const int32_t bin = std::clamp(Trunc32((X(r, c) - vmin) * scale), 0, 255);
            ++histogram[bin];
        }
    // wanted is ratio times the whole grid's nr x nc pixels. Bins are summed downward from 255
    // until they hold that many, so ratio 0.1 on a 100 x 100 grid stops at the first bin whose
    // tail reaches 1000.
    const double wanted = std::trunc(double(nr) * ratio * nc);
    int32_t bin = 255;
    int64_t count = histogram[255];
    while (count < wanted) {
        if (--bin < 0)
            break;
        count += histogram[bin];
    }
    // high is the lower edge of that bin in gradient units. Without hysteresis, low equals high.
    const double high = bin / scale + vmin;
    const double low = doHysteresis ? high / 2 : high;

    // Hysteresis tracing with thinning, on an explicit stack in the order a
    // recursive trace would visit (chains can be as long as the image).
    TGrid<uint8_t> E(nr, nc, 0);
    // The eight neighbour offsets in the order tried: right, left, the three below, then the three
    // above.
    static constexpr int32_t dr[8] = {0, 0, 1, 1, 1, -1, -1, -1};
    static constexpr int32_t dc[8] = {1, -1, 1, 0, -1, -1, 0, 1};
    // One frame per pixel on the trace. next is the next neighbour index to try, and found records
    // that a neighbour was entered.
    struct TFrame {
        int32_t r, c, level, next;
        bool found;
    };
    std::vector<TFrame> stack;
    // Marks a non-zero, unvisited pixel 1 when its gradient exceeds low and 255 otherwise, so no
    // pixel is entered twice. The 255 marks are cleared after tracing.
    auto enter = [&](int32_t r, int32_t c, int32_t level) {
        if (!E.Inside(r, c) || E(r, c) != 0 || X(r, c) == 0)
            return false;
        E(r, c) = X(r, c) > low ? 1 : 255;
        stack.push_back({r, c, level, 0, false});
        return true;
    };
    for (int32_t r = Border; r < nr - Border; ++r)
        for (int32_t c = Border; c < nc - Border; ++c) {
            // Traces start only from pixels above high; a pixel already reached by an earlier
            // trace is skipped.
            if (!(X(r, c) > high) || !enter(r, c, 0))
                continue;
            while (!stack.empty()) {
                TFrame& t = stack.back();
                // A frame tries neighbours until it enters one. When that child's trace returns,
                // found is still true and the frame finishes, so each pixel extends the chain
                // through one neighbour only.
                if (!t.found && t.next < 8) {
                    const int32_t i = t.next++;
                    const int32_t r2 = t.r + dr[i], c2 = t.c + dc[i], level = t.level + 1;
                    t.found = E.Inside(r2, c2) && E(r2, c2) == 0 && X(r2, c2) != 0;
                    if (t.found)
                        enter(r2, c2, level);  // t may move: not used after this
                    continue;
                }
                // Thinning clears a pixel that has a successor unless its level is a multiple of
                // thinFactor. With thinFactor 3, the start, levels 3, 6, 9 .. and the chain's last
                // pixel remain; a thinFactor of 0 or less keeps them all.
                if (t.found && t.level > 0 && thinFactor > 0 && t.level % thinFactor != 0)
                    E(t.r, t.c) = 255;
                stack.pop_back();
            }
        }
    // After this, only pixels marked 1 count as edges.
    for (uint8_t& v : E.V)
        if (v == 255)
            v = 0;
    Progress(progress, 83);

    // Edges (traced pixels) become clear bits; column 0 and the last row
    // stay set.
    dest->Allocate(w, h, ie1g);
    {
        TIEAccessScope scope(dest, iedWrite);
        for (int32_t y = 0; y < h; ++y) {
            auto* row = static_cast<uint8_t*>(dest->GetScanLine(y));
            // Each row is cleared first, padding bits included, and then the bits of non-edge
            // pixels are set.
            std::memset(row, 0, size_t(dest->GetRowLen()));
            for (int32_t x = 0; x < w; ++x) {
                // E is read at the offset Wrap, where the image sits in the grid.
                const bool white = x == 0 || y == h - 1 || E(y + Wrap, x + Wrap) == 0;
                if (white)
                    row[x >> 3] |= iebitmask1[x & 7];
            }
        }
        dest->FreeAllMaps();
    }
    Progress(progress, 100);
}

// ------------------------------------------------------------------ methods

void TVivezUzProc::Blur(double radius)
{
    // The lambda captures radius by reference, and the operation's name carries the radius as
    // text.
    RunOperation({ie8g, ie24RGB}, "Blur " + FloatToStr(radius), iepsSelection,
                 [&](const TIEProcArea& area) { _IEGBlur(area.Bitmap, radius, OnProgress, this); });
}

void TVivezUzProc::Sharpen(int32_t intensity, int32_t neighbourhood)
{
    RunOperation({ie24RGB}, "Sharpen", iepsSelection, [&](const TIEProcArea& area) {
        _Sharpen(area.Bitmap, area.X1, area.Y1, area.X2, area.Y2, intensity, neighbourhood, OnProgress, this);
    });
}

void TVivezUzProc::EdgeDetect_ShenCastan(double ratio, double smoothing, int32_t windowSize, int32_t thinFactor,
                                         bool doHysteresis)
{
    // Checked here as well, so an invalid smoothing returns before RunOperation is reached.
    if (!(smoothing > 0 && smoothing < 1))
        return;
    RunOperation({ie24RGB}, "EdgeDetect", iepsImage, [&](const TIEProcArea& area) {
        // A progress record is built from ProgressRec() for each call. area.Bitmap is passed as
        // both source and dest, which the worker allows.
        TProgressRec progress = ProgressRec();
        _IEEdgeDetect_ShenCastan(area.Bitmap, area.Bitmap, ratio, smoothing, windowSize, thinFactor, doHysteresis,
                                 progress);
    });
}
