/*
 * Reduces an image to at most Colours colours by median cut over a 32 x 32 x 32 histogram of 5-bit
 * channel values. A single box first covers the whole cube. The box with the largest variance is
 * then split repeatedly along whichever channel leaves the smallest summed child variance. This
 * stops when Colours boxes exist or no box can be split. The box means become the palette, and
 * Inverse maps every cell to its box so MedianCutFindIndex is a single table read. The caller owns
 * the returned handle and releases it with FreeMedianCutQuantizer.
 */
#include "imaging/pixel/stdquant.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/Numbers.h"

namespace {

constexpr int32_t MaxBoxes = 256;
// Score given to a channel whose split failed; Split only accepts scores below it.
constexpr double FailedSplitScore = 17523.6;

struct TBox {
    double variance = 0;
    double mean[3] = {0, 0, 0};  // red, green, blue in 5-bit units
    int32_t count = 0;
    int32_t hist[3][32] = {};
    int32_t lo[3] = {0, 0, 0};  // inclusive
    int32_t hi[3] = {0, 0, 0};  // exclusive
};

inline int32_t Cell(int32_t r5, int32_t g5, int32_t b5)
{
    // Blue takes the low five bits, so each (red, green) pair owns a contiguous run of 32 blue
    // cells.
    return (r5 << 10) | (g5 << 5) | b5;
}

}  // namespace

struct TIEMedianCut {
    std::vector<int32_t> Histogram = std::vector<int32_t>(32 * 32 * 32, 0);
    std::vector<TBox> Boxes = std::vector<TBox>(MaxBoxes);
    std::vector<uint8_t> Inverse = std::vector<uint8_t>(32768, 0);
    int64_t PixelCount = 0;
    int32_t Colours = 0;
    int32_t BoxesMade = 0;

    void Stats(TBox& box) const;
    bool TryChannel(const TBox& box, int32_t ch, TBox& a, TBox& b) const;
    bool Split(int32_t index, int32_t newIndex);
};

// Sums squared deviations from each channel's mean using the marginal histograms. The total is
// divided by the whole image's PixelCount so boxes of different sizes compare on one scale. An
// empty box gets 0 and keeps its old mean.
void TIEMedianCut::Stats(TBox& box) const
{
    if (box.count == 0) {
        box.variance = 0;
        return;
    }
    double var = 0;
    for (int32_t k = 0; k < 3; ++k) {
        double sum = 0, sum2 = 0;
        for (int32_t v = box.lo[k]; v < box.hi[k]; ++v) {
            sum += double(v) * box.hist[k][v];
            sum2 += double(v) * v * box.hist[k][v];
        }
        box.mean[k] = sum / box.count;
        var += sum2 - box.mean[k] * box.mean[k] * box.count;
    }
    box.variance = var / double(PixelCount);
}

bool TIEMedianCut::TryChannel(const TBox& box, int32_t ch, TBox& a, TBox& b) const
{
    const int32_t lo = box.lo[ch], hi = box.hi[ch];
    if (lo + 1 == hi)
        return false;
    const double m = box.mean[ch];
    const int32_t* h = box.hist[ch];
    // Cuts are tried only between the midpoints of the mean and each bound: lo 0, hi 32, mean 10
    // give 5..21.
    const int32_t start = static_cast<int32_t>(Round((lo + m) * 0.5));
    const int32_t end = static_cast<int32_t>(Round((hi + m) * 0.5));
    int64_t cumulative = 0;
    for (int32_t v = lo; v < start; ++v)
        cumulative += h[v];
    double s = 0, bestScore = -1;
    int32_t bestPos = start;
    int64_t bestCount = box.count;
    for (int32_t v = start; v <= end && v < 32; ++v) {
        cumulative += h[v];
        // Once every pixel lies at or below v the other half would be empty and the score would
        // divide by zero.
        if (cumulative == box.count)
            break;
        s += double(h[v]) * v / box.count;
        double score = double(cumulative) / double(box.count - cumulative) * (m - s) * (m - s);
        if (score > bestScore) {
            bestScore = score;
            bestPos = v;
            bestCount = cumulative;
        }
    }
    // The cut falls after bestPos. If no position scored, bestPos is start and bestCount the whole
    // box, so B is empty and the split fails.
    const int32_t split = bestPos + 1;
    a = box;
    b = box;
    a.hi[ch] = split;
    a.count = static_cast<int32_t>(bestCount);
    b.lo[ch] = split;
    b.count = box.count - a.count;
    if (a.count == 0 || b.count == 0)
        return false;
    // A's channel histograms recounted from the cube; B gets the rest.
    std::memset(a.hist, 0, sizeof(a.hist));
    for (int32_t r = a.lo[0]; r < a.hi[0]; ++r)
        for (int32_t g = a.lo[1]; g < a.hi[1]; ++g)
            for (int32_t bl = a.lo[2]; bl < a.hi[2]; ++bl) {
                int32_t c = Histogram[Cell(r, g, bl)];
                if (c) {
                    a.hist[0][r] += c;
                    a.hist[1][g] += c;
                    a.hist[2][bl] += c;
                }
            }
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t v = 0; v < 32; ++v)
            b.hist[k][v] = box.hist[k][v] - a.hist[k][v];
    // Bounds shrink to the first and last non-empty value per channel; a channel with no pixels
    // keeps its bounds.
    for (TBox* x : {&a, &b}) {
        for (int32_t k = 0; k < 3; ++k) {
            int32_t first = -1, last = -1;
            for (int32_t v = 0; v < 32; ++v)
                if (x->hist[k][v]) {
                    if (first < 0)
                        first = v;
                    last = v;
                }
            if (first >= 0) {
                x->lo[k] = first;
                x->hi[k] = last + 1;
            }
        }
        Stats(*x);
    }
    return true;
}

bool TIEMedianCut::Split(int32_t index, int32_t newIndex)
{
    TBox& box = Boxes[index];
    // Failure zeroes the variance, so the selection loop never picks this box again and always
    // terminates.
    if (box.variance == 0 || box.count == 0) {
        box.variance = 0;
        return false;
    }
    TBox pairs[3][2];
    double score[3];
    for (int32_t ch = 0; ch < 3; ++ch)
        score[ch] = TryChannel(box, ch, pairs[ch][0], pairs[ch][1])
                        ? pairs[ch][0].variance + pairs[ch][1].variance
                        : FailedSplitScore;
    int32_t chosen = -1;
    // Lowest total child variance wins, ties going to red, then green.
    if (score[0] < FailedSplitScore && score[0] <= score[1] && score[0] <= score[2])
        chosen = 0;
    else if (score[1] < FailedSplitScore && score[1] <= score[0] && score[1] <= score[2])
        chosen = 1;
    else if (score[2] < FailedSplitScore)
        chosen = 2;
    if (chosen < 0) {
        box.variance = 0;
        return false;
    }
    Boxes[index] = pairs[chosen][0];
    Boxes[newIndex] = pairs[chosen][1];
    return true;
}

TIEMedianCut* CreateMedianCutQuantizer(const TIEQuantSource& Source, TRGB* Palette, int32_t Colours)
{
    auto* q = new TIEMedianCut;
    // Clamped to 1..256 because box indices are stored as bytes in Inverse.
    q->Colours = std::clamp(Colours, 1, MaxBoxes);
    q->PixelCount = int64_t(std::max(0, Source.Width)) * std::max(0, Source.Height);
    TBox& box0 = q->Boxes[0];
    for (int32_t y = 0; y < Source.Height && Source.Width > 0; ++y) {
        const TRGB* row = Source.Row(y);
        for (int32_t x = 0; x < Source.Width; ++x) {
            const int32_t r5 = row[x].r >> 3, g5 = row[x].g >> 3, b5 = row[x].b >> 3;
            ++q->Histogram[Cell(r5, g5, b5)];
            ++box0.hist[0][r5];
            ++box0.hist[1][g5];
            ++box0.hist[2][b5];
        }
    }
    for (int32_t k = 0; k < 3; ++k) {
        box0.lo[k] = 0;
        box0.hi[k] = 32;
    }
    box0.count = static_cast<int32_t>(std::min<int64_t>(q->PixelCount, 0x7FFFFFFF));
    q->Stats(box0);

    q->BoxesMade = 1;
    while (q->BoxesMade < q->Colours) {
        // best starts at 0, so only boxes with positive variance qualify; when none remain the
        // loop ends with fewer than Colours boxes.
        int32_t pick = -1;
        double best = 0;
        for (int32_t i = 0; i < q->BoxesMade; ++i)
            if (q->Boxes[i].variance > best) {
                best = q->Boxes[i].variance;
                pick = i;
            }
        if (pick < 0)
            break;
        if (q->Split(pick, q->BoxesMade))
            ++q->BoxesMade;
    }

    for (int32_t i = 0; i < q->BoxesMade; ++i) {
        const TBox& b = q->Boxes[i];
        if (Palette) {
            // Means are in 5-bit units, e.g. 12.6 rounds to 13 and becomes 104.
            Palette[i].r = static_cast<uint8_t>(Round(b.mean[0]) << 3);
            Palette[i].g = static_cast<uint8_t>(Round(b.mean[1]) << 3);
            Palette[i].b = static_cast<uint8_t>(Round(b.mean[2]) << 3);
        }
        // Each box marks its cells with its index; cells outside every box hold colours absent
        // from the image and stay at 0, mapping to box 0.
        for (int32_t r = b.lo[0]; r < b.hi[0]; ++r)
            for (int32_t g = b.lo[1]; g < b.hi[1]; ++g)
                std::memset(&q->Inverse[Cell(r, g, b.lo[2])], i, std::max(0, b.hi[2] - b.lo[2]));
    }
    return q;
}

int32_t MedianCutFindIndex(const TIEMedianCut* Handle, TRGB Colour)
{
    // Handle must be a live quantizer; only the top five bits of each channel matter.
    return Handle->Inverse[Cell(Colour.r >> 3, Colour.g >> 3, Colour.b >> 3)];
}

void FreeMedianCutQuantizer(TIEMedianCut* Handle)
{
    delete Handle;
}

int32_t MedianCutBoxCount(const TIEMedianCut* Handle)
{
    return Handle->BoxesMade;
}
