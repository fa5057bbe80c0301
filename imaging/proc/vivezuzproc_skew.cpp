#include "imaging/proc/vivezuzproc_skew.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/vivezuzproc_convert.h"
#include "imaging/pixel/vivezuzproc_geom.h"
#include "imaging/pixel/vivezuzproc_resample.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_analysis.h"
#include "imaging/proc/vivezuzproc_blur.h"
#include "platform/base/CpuFeatures.h"
#include "platform/base/Numbers.h"

namespace {

constexpr int32_t FixBits = 17;
constexpr double FixOne = 131072.0;

// Drops the fraction bits, rounding to the nearest with halves toward zero.
template <class T>
inline T FixRound(T v)
{
    return (v + T(0xFFFF) + T(v < 0)) >> FixBits;
}

// Votes of the black pixels of one row into the accumulator rows (one per
// angle bin, `columns` wide, distance + R + 1 as the column: one column of
// margin each side, since two separately rounded products can reach -1 and
// 2R + 1). T is wide enough for the products.
template <class T>
void VoteRow(const uint8_t* row, int32_t width, int32_t cx, const int32_t* cosines, const T* sinTerms, int32_t bins,
             int32_t offset, int32_t columns, uint32_t* acc, T* rho)
{
    const int32_t bytes = (width + 7) / 8;
    for (int32_t i = 0; i < bytes; ++i) {
        const uint8_t b = row[i];
        if (b == 0xFF)
            continue;
        for (int32_t bit = 0; bit < 8; ++bit) {
            const int32_t x = i * 8 + bit;
            if (x >= width)
                break;
            if (b & (0x80 >> bit))
                continue;
            const T dx = T(x - cx);
            // Computed apart from the scatter so that the arithmetic vectorises.
            for (int32_t k = 0; k < bins; ++k)
                rho[k] = FixRound<T>(T(cosines[k]) * dx) + sinTerms[k] + T(offset);
            for (int32_t k = 0; k < bins; ++k) {
                const uint64_t c = uint64_t(int64_t(rho[k]));
                if (c < uint64_t(columns))
                    ++acc[size_t(k) * size_t(columns) + c];
            }
        }
    }
}

template <class T>
int32_t HoughVote(TIEBitmap* bitmap, TProgressRec& progress, int32_t first, int32_t bins, int32_t rows,
                  int32_t binsPerDegree)
{
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    const int32_t cx = w / 2, cy = h / 2;
    const int32_t R = int32_t(std::sqrt(double(w) * w + double(h) * h) / 2);
    const int32_t columns = 2 * R + 3;
    // Fixed-point sine and cosine of the bins that vote.
    const double step = 0.017453292519444445 / binsPerDegree;
    std::vector<int32_t> cosines(size_t(std::max(bins, 1))), sines(size_t(std::max(bins, 1)));
    for (int32_t k = 0; k < bins; ++k) {
        const double a = double(first + k) * step;
        cosines[size_t(k)] = int32_t(std::trunc(std::cos(a) * FixOne));
        sines[size_t(k)] = int32_t(std::trunc(std::sin(a) * FixOne));
    }
    // Only the searched rows are kept; the last of them gets no votes.
    std::vector<uint32_t> acc(size_t(rows) * size_t(columns), 0);
    std::vector<T> sinTerms(size_t(std::max(bins, 1))), rho(size_t(std::max(bins, 1)));
    const double factor = 100.0 / h;
    {
        TIEAccessScope scope(bitmap, iedRead);
        for (int32_t y = 0; y < h; ++y) {
            const T dy = T(y - cy);
            for (int32_t k = 0; k < bins; ++k)
                sinTerms[size_t(k)] = FixRound<T>(T(sines[size_t(k)]) * dy);
            VoteRow<T>(static_cast<const uint8_t*>(bitmap->GetScanLine(y)), w, cx, cosines.data(), sinTerms.data(),
                       bins, R + 1, columns, acc.data(), rho.data());
            if (progress.OnProgress)
                progress.OnProgress(progress.Sender, int(std::trunc(y * factor)));
        }
        bitmap->FreeAllMaps();
    }
    // The first cell above every earlier one, row by row.
    uint32_t best = 0;
    int32_t bestRow = -1;
    for (int32_t r = 0; r < rows; ++r) {
        const uint32_t* row = acc.data() + size_t(r) * size_t(columns);
        const uint32_t top = *std::max_element(row, row + columns);
        if (top > best) {
            best = top;
            bestRow = r;
        }
    }
    return bestRow < 0 ? 0 : first + bestRow;
}

}  // namespace

double _iehough(TIEBitmap* bitmap, TProgressRec& progress, int32_t range, double precision)
{
    if (!bitmap || bitmap->GetPixelFormat() != ie1g || bitmap->GetWidth() < 1 || bitmap->GetHeight() < 1)
        return 0;
    const double p = std::trunc(precision * 10) / 10;
    if (!(p >= 0.1) || p > 1 || range < 0 || range > 180)
        return 0;
    const int32_t d = int32_t(Round(1 / p));
    const int32_t m = 180 * d / 2, half = range * d / 2;
    // Votes go to the bins m - half .. m + half - 2, the search covers one more.
    const int32_t first = m - half, bins = std::max(2 * half - 1, 0), rows = 2 * half;
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    // 32-bit products while |x - cx| * 2^17 stays clear of the sign bit.
    const int32_t b = w <= 32000 && h <= 32000 ? HoughVote<int32_t>(bitmap, progress, first, bins, rows, d)
                                               : HoughVote<int64_t>(bitmap, progress, first, bins, rows, d);
    return double(b) / d - 90;
}

double _IESkewDetection(TIEBitmap* bitmap, int32_t resampleWidth, int32_t range, double precision, bool edgeDetect,
                        const TIEProgressEvent& progress, TObject* sender)
{
    if (!bitmap || bitmap->GetWidth() < 1 || bitmap->GetHeight() < 1)
        return 0;
    const TIEPixelFormat format = bitmap->GetPixelFormat();
    // The edge detector takes 24-bit pixels and the transform 1-bit ones:
    // other formats never reach a 1-bit map.
    if (format != ie1g && format != ie24RGB)
        return 0;
    TProgressRec quiet;
    auto edges = [&quiet](TIEBitmap* b) { _IEEdgeDetect_ShenCastan(b, b, 0.99, 0.9, 7, 0, true, quiet); };
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    TIEBitmap* work = bitmap;
    std::unique_ptr<TIEBitmap> temp;
    if (resampleWidth < 1 || resampleWidth == w) {
        if (format != ie1g) {
            temp = std::make_unique<TIEBitmap>();
            _IEEdgeDetect_ShenCastan(bitmap, temp.get(), 0.99, 0.9, 7, 0, true, quiet);
            work = temp.get();
        } else if (edgeDetect) {
            temp = std::make_unique<TIEBitmap>();
            _Conv1to24Ex(bitmap, temp.get(), quiet);
            edges(temp.get());
            work = temp.get();
        }
    } else {
        const int32_t rh = int32_t(std::max<int64_t>(int64_t(resampleWidth) * h / w, 1));
        temp = std::make_unique<TIEBitmap>();
        if (format != ie1g) {
            temp->Allocate(resampleWidth, rh, format);
            _ResampleEx(bitmap, temp.get(), rfFastLinear);
        } else if (edgeDetect) {
            temp->Allocate(resampleWidth, rh, ie24RGB);
            _Resample1bitEx(bitmap, temp.get(), rfFastLinear);
        } else {
            temp->Allocate(resampleWidth, rh, ie1g);
            _IEBmpStretchEx(bitmap, temp.get());
        }
        if (edgeDetect)
            edges(temp.get());
        work = temp.get();
    }
    TProgressRec rec;
    rec.OnProgress = progress;
    rec.Sender = sender;
    return _iehough(work, rec, range, precision);
}

double _IESkewDetectionFine(TIEBitmap* bitmap, double start, double step, int32_t range, bool fullResolution)
{
    // A step of 0 would never leave the first offset.
    if (!bitmap || !(step > 0) || bitmap->GetWidth() < 1 || bitmap->GetHeight() < 1)
        return start;
    TIEBitmap work;
    if (fullResolution) {
        work.Assign(bitmap);
    } else {
        const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
        const int32_t c = std::max(w / 8, 256);
        work.Allocate(c, std::max(Trunc32(double(h) / w * c), 1), ie24RGB);
        if (bitmap->GetPixelFormat() == ie1g)
            _Resample1bitEx(bitmap, &work, rfFastLinear);
        else
            _ResampleEx(bitmap, &work, rfFastLinear);
    }
    const double r = range / 2.0;
    double bestOffset = 0;
    int32_t bestFitness = 0;
    TIEBitmap turned;
    auto attempt = [&](double offset) {
        turned.Assign(&work);
        _RotateEx(&turned, start + offset, false, TRGB{0, 0, 0});
        const int32_t fitness = _IECalcVertOrientationFitness(&turned);
        if (fitness > bestFitness) {
            bestFitness = fitness;
            bestOffset = offset;
        }
    };
    for (int64_t k = 0; std::fabs(double(k) * step) < r; ++k)
        attempt(-double(k) * step);
    for (int64_t k = 1; std::fabs(double(k) * step) < r; ++k)
        attempt(double(k) * step);
    return start + bestOffset;
}

// ------------------------------------------------------------ pattern search

namespace {

// A grey copy of the bitmap's pixels, rows packed.
struct TGreyPlane {
    int32_t W = 0, H = 0;
    std::vector<uint8_t> Pixels;
    const uint8_t* Row(int32_t y) const { return Pixels.data() + size_t(y) * size_t(W); }
};

TGreyPlane GreyPlane(TIEBitmap* bitmap)
{
    TIEBitmap copy;
    TIEBitmap* grey = bitmap;
    if (bitmap->GetPixelFormat() != ie8g) {
        copy.AssignImage(bitmap);
        copy.ConvertToPixelFormat(ie8g);
        grey = &copy;
    }
    TGreyPlane plane;
    plane.W = grey->GetWidth();
    plane.H = grey->GetHeight();
    plane.Pixels.resize(size_t(plane.W) * size_t(plane.H));
    TIEAccessScope scope(grey, iedRead);
    for (int32_t y = 0; y < plane.H; ++y)
        std::memcpy(plane.Pixels.data() + size_t(y) * size_t(plane.W), grey->GetScanLine(y), size_t(plane.W));
    grey->FreeAllMaps();
    return plane;
}

// Sums of |a - b| over the groups of 8 bytes of n bytes (n a multiple of 8).
inline void GroupSums(const uint8_t* a, const uint8_t* b, int32_t n, uint32_t* sums)
{
    int32_t i = 0;
#ifdef IE_X86
    for (; i + 16 <= n; i += 16) {
        const __m128i s = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
        sums[i / 8] = uint32_t(_mm_cvtsi128_si32(s));
        sums[i / 8 + 1] = uint32_t(_mm_extract_epi16(s, 4));
    }
#endif
    for (; i < n; i += 8) {
        uint32_t s = 0;
        for (int32_t j = 0; j < 8; ++j)
            s += uint32_t(std::abs(int32_t(a[i + j]) - int32_t(b[i + j])));
        sums[i / 8] = s;
    }
}

// The sum of |a - b| over n bytes.
using TRowSum = uint64_t (*)(const uint8_t* a, const uint8_t* b, int32_t n);

uint64_t RowSumPlain(const uint8_t* a, const uint8_t* b, int32_t n)
{
    uint64_t s = 0;
    for (int32_t i = 0; i < n; ++i)
        s += uint64_t(std::abs(int32_t(a[i]) - int32_t(b[i])));
    return s;
}

#ifdef IE_X86
uint64_t RowSumSSE2(const uint8_t* a, const uint8_t* b, int32_t n)
{
    __m128i acc = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 16 <= n; i += 16)
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
    acc = _mm_add_epi64(acc, _mm_unpackhi_epi64(acc, acc));
    return uint64_t(_mm_cvtsi128_si64(acc)) + RowSumPlain(a + i, b + i, n - i);
}

__attribute__((target("avx2"))) uint64_t RowSumAVX2(const uint8_t* a, const uint8_t* b, int32_t n)
{
    __m256i acc = _mm256_setzero_si256();
    int32_t i = 0;
    for (; i + 32 <= n; i += 32)
        acc = _mm256_add_epi64(acc, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i))));
    __m128i s = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    s = _mm_add_epi64(s, _mm_unpackhi_epi64(s, s));
    return uint64_t(_mm_cvtsi128_si64(s)) + RowSumSSE2(a + i, b + i, n - i);
}
#endif

TRowSum ChooseRowSum()
{
#ifdef IE_X86
    return IEHasAVX2() ? RowSumAVX2 : RowSumSSE2;
#else
    return RowSumPlain;
#endif
}

// The score of the pattern at (x, y), 0 as soon as the running mean
// difference passes the limit. Groups of eight pixels are summed at once;
// a group is walked pixel by pixel only where the running mean could pass
// the limit inside it and not at its end, and only in a row that could
// pass it.
class TScorer {
public:
    TScorer(const TGreyPlane& image, const TGreyPlane& pattern, double threshold)
        : FImage(image), FPattern(pattern), FLimit((1 - threshold) * 255), FGroups(size_t(pattern.W / 8 + 1)),
          FRowSum(ChooseRowSum())
    {
    }

    double Score(int32_t x, int32_t y)
    {
        const int32_t pw = FPattern.W, whole = pw & ~7;
        uint64_t sum = 0, done = 0;
        for (int32_t r = 0; r < FPattern.H; ++r) {
            const uint8_t* a = FImage.Row(y + r) + x;
            const uint8_t* b = FPattern.Row(r);
            const uint64_t row = FRowSum(a, b, pw);
            // The whole row at its first pixel stays within the limit: so does every pixel of it.
            if (double(sum + row) <= FLimit * double(done + 1)) {
                sum += row;
                done += uint64_t(pw);
                continue;
            }
            if (double(sum + row) > FLimit * double(done + uint64_t(pw)))
                return 0;
            GroupSums(a, b, whole, FGroups.data());
            for (int32_t g = 0; g < whole / 8; ++g) {
                const uint64_t s = FGroups[size_t(g)];
                if (double(sum + s) > FLimit * double(done + 8))
                    return 0;
                if (double(sum + s) > FLimit * double(done + 1)) {
                    if (Walk(a + g * 8, b + g * 8, 8, sum, done))
                        return 0;
                } else {
                    sum += s;
                    done += 8;
                }
            }
            if (whole < pw && Walk(a + whole, b + whole, pw - whole, sum, done))
                return 0;
        }
        return 1 - double(sum) / 255 / (double(pw) * FPattern.H);
    }

private:
    // Adds n pixels one by one; true as soon as the running mean passes the limit.
    bool Walk(const uint8_t* a, const uint8_t* b, int32_t n, uint64_t& sum, uint64_t& done) const
    {
        for (int32_t j = 0; j < n; ++j) {
            sum += uint64_t(std::abs(int32_t(a[j]) - int32_t(b[j])));
            ++done;
            if (double(sum) > FLimit * double(done))
                return true;
        }
        return false;
    }

    const TGreyPlane& FImage;
    const TGreyPlane& FPattern;
    const double FLimit;
    std::vector<uint32_t> FGroups;
    const TRowSum FRowSum;
};

}  // namespace

std::vector<TIEPatternCandidate> _IEPatternCandidates(TIEBitmap* image, TIEBitmap* pattern, double threshold,
                                                      int32_t steps)
{
    std::vector<TIEPatternCandidate> found;
    if (!image || !pattern || image->GetPixelFormat() == ienull || pattern->GetPixelFormat() == ienull)
        return found;
    const int32_t pw = pattern->GetWidth(), ph = pattern->GetHeight();
    const int32_t L = std::min(image->GetWidth() - pw, image->GetHeight() - ph);
    if (L <= 0 || pw < 1 || ph < 1)
        return found;
    const TGreyPlane grey = GreyPlane(image);
    TIEBitmap greyPattern;
    if (pattern->GetPixelFormat() == ie8g) {
        greyPattern.AssignImage(pattern);
    } else {
        greyPattern.AssignImage(pattern);
        greyPattern.ConvertToPixelFormat(ie8g);
    }
    // Growth by L div steps; a step of 0 (steps 0, or above L) is one pass.
    const int32_t growth = steps > 0 ? L / steps : 0;
    for (int32_t g = 0;;) {
        TIEBitmap scaled;
        scaled.Allocate(pw + g, ph + g, ie8g);
        _IEResampleIEBitmap(&greyPattern, &scaled, rfNone);
        const TGreyPlane sp = GreyPlane(&scaled);
        TScorer scorer(grey, sp, threshold);
        for (int32_t y = 0; y < grey.H - sp.H; ++y)
            for (int32_t x = 0; x < grey.W - sp.W; ++x) {
                const double score = scorer.Score(x, y);
                if (score >= threshold)
                    found.push_back({score, x, y, g});
            }
        if (growth <= 0)
            break;
        g += growth;
        if (g >= L)
            break;
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const TIEPatternCandidate& a, const TIEPatternCandidate& b) { return a.Score > b.Score; });
    return found;
}

namespace {

// Sets the outline of the inclusive rectangle to the pixel `mark` of
// `bytes` bytes (0: one bit, `set` telling its value).
void StampOutline(TIEBitmap* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const uint8_t* mark,
                  int32_t bytes, bool set)
{
    auto put = [&](uint8_t* row, int32_t x) {
        if (bytes == 0) {
            const uint8_t bit = uint8_t(0x80 >> (x & 7));
            row[x >> 3] = set ? uint8_t(row[x >> 3] | bit) : uint8_t(row[x >> 3] & ~bit);
        } else {
            std::memcpy(row + size_t(x) * size_t(bytes), mark, size_t(bytes));
        }
    };
    for (int32_t y = y1; y <= y2; ++y) {
        auto* row = static_cast<uint8_t*>(image->GetScanLine(y));
        if (y == y1 || y == y2) {
            for (int32_t x = x1; x <= x2; ++x)
                put(row, x);
        } else {
            put(row, x1);
            put(row, x2);
        }
    }
}

// Every candidate outlined on the image's canvas in red (the canvas picks
// the nearest colour a grey or 1-bit image holds). The canvas draws the
// first; the others take the pixel it left, which is what it would draw
// again, so that a search with a great many candidates is not held up by
// them. The storage moves back where it was; formats a framework bitmap
// cannot hold get no marks.
void DrawMarks(TIEBitmap* image, const std::vector<TIEPatternCandidate>& found, int32_t pw, int32_t ph)
{
    const TIEPixelFormat format = image->GetPixelFormat();
    if (format == ie32f || format == ieCMYK || format == ie48RGB || format == ieCIELab)
        return;
    const TIELocation location = image->GetLocation();
    TCanvas* canvas = image->GetCanvas();
    canvas->Pen.Color = 255;
    canvas->Pen.Style = psSolid;
    canvas->Pen.Mode = pmCopy;
    canvas->Pen.Width = 1;
    canvas->Brush.Style = bsClear;
    const bool stamp = format == ie1g || format == ie8g || format == ie8p || format == ie24RGB;
    for (const TIEPatternCandidate& c : found) {
        canvas->Rectangle(c.X, c.Y, c.X + pw + c.Growth, c.Y + ph + c.Growth);
        if (stamp)
            break;
    }
    image->SetLocation(location);
    if (!stamp || found.size() < 2)
        return;
    const int32_t bytes = format == ie1g ? 0 : format == ie24RGB ? 3 : 1;
    const TIEPatternCandidate& first = found.front();
    TIEAccessScope scope(image, TIEDataAccess(iedRead | iedWrite));
    uint8_t mark[3] = {};
    const auto* row = static_cast<const uint8_t*>(image->GetScanLine(first.Y));
    const bool set = format == ie1g && (row[first.X >> 3] & (0x80 >> (first.X & 7)));
    if (bytes)
        std::memcpy(mark, row + size_t(first.X) * size_t(bytes), size_t(bytes));
    for (size_t i = 1; i < found.size(); ++i) {
        const TIEPatternCandidate& c = found[i];
        StampOutline(image, c.X, c.Y, c.X + pw + c.Growth - 1, c.Y + ph + c.Growth - 1, mark, bytes, set);
    }
    image->FreeAllMaps();
}

}  // namespace

bool IEPatternSearch(TIEBitmap* image, TIEBitmap* pattern, TRect& rectangle, double threshold, int32_t steps)
{
    rectangle = TRect{};
    const std::vector<TIEPatternCandidate> found = _IEPatternCandidates(image, pattern, threshold, steps);
    if (found.empty())
        return false;
    const int32_t pw = pattern->GetWidth(), ph = pattern->GetHeight();
    DrawMarks(image, found, pw, ph);
    const TIEPatternCandidate& best = found.front();
    rectangle = TRect{best.X, best.Y, best.X + pw + best.Growth, best.Y + ph + best.Growth};
    return true;
}

// ------------------------------------------------------------------ methods

namespace {

// The read-only frame around a measurement of the image (or the selection's
// box): 0 and no event when it refuses.
template <class F>
double Analysis(TVivezUzProc& proc, F measure)
{
    int32_t x1, y1, x2, y2;
    TIEBitmap* work;
    TIEMask* mask;
    if (!proc.BeginImageAnalysis({ie1g, ie24RGB}, x1, y1, x2, y2, work, mask))
        return 0;
    const double angle = measure(work);
    proc.EndImageAnalysis(work);
    proc.DoFinishWork();
    return angle;
}

}  // namespace

double TVivezUzProc::SkewDetection(int32_t resampleWidth, int32_t angleRange, double precision, bool edgeDetect)
{
    return Analysis(*this, [&](TIEBitmap* work) {
        return _IESkewDetection(work, resampleWidth, angleRange, precision, edgeDetect, OnProgress, this);
    });
}

double TVivezUzProc::SkewDetectionFine(double startAngle, double step, int32_t range, bool fullResolution)
{
    return Analysis(*this, [&](TIEBitmap* work) {
        return _IESkewDetectionFine(work, startAngle, step, range, fullResolution);
    });
}
