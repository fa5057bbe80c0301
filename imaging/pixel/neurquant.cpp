/*
 * Builds a palette of Colours entries by training a chain of neurons on a stride-sampled subset of
 * the source pixels, then answers nearest-colour lookups. The constructor runs the whole pipeline
 * in a fixed order. First, Learn feeds samples to Contest, which picks a winner using per-neuron
 * frequency and bias state, and Learn then pulls the winner and its chain neighbours toward the
 * sample. Afterwards the network is scaled back to bytes and written to Palette. BuildIndex then
 * sorts it by green, and a direct-mapped cache is allocated for Search.
 */
#include "imaging/pixel/neurquant.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/Numbers.h"

namespace {

constexpr int32_t CacheBits = 14;
// Radius carries 6 fraction bits and alpha 10, so InitAlpha = 1024 is a full step that moves the
// winner all the way onto the sample.
constexpr int32_t RadiusBiasShift = 6;
constexpr int32_t AlphaBiasShift = 10;
constexpr int32_t InitAlpha = 1 << AlphaBiasShift;
constexpr int32_t RadBias = 1 << 8;
// FRadPower entries are alpha times a 0..256 falloff, so dividing by 2^18 = 1024 * 256 turns them
// back into a fraction of a full step.
constexpr int32_t AlphaRadBias = 1 << 18;

// Returns the first of 499, 491, 487 that does not divide lengthcount (three times the pixel
// count), else 503; for 998 it skips 499 and returns 491.
int32_t Prime(int64_t lengthcount)
{
    if (lengthcount % 499 != 0)
        return 499;
    if (lengthcount % 491 != 0)
        return 491;
    if (lengthcount % 487 != 0)
        return 487;
    return 503;
}

}  // namespace

// Quality 0..100 maps onto factors 30..1: 100 gives 1, 50 gives Trunc(14.5) + 1 = 15, and 0 gives
// 30. Any other quality uses the pixel count: under 2000 pixels every pixel is sampled, and 150000
// pixels give Round(13 + 2) = 15.
int32_t TIENeuQuant::SamplingFactorFor(int64_t Width, int64_t Height, int32_t Quality)
{
    if (Quality >= 0 && Quality <= 100)
        return static_cast<int32_t>(Trunc((100 - Quality) / 100.0 * 29)) + 1;
    int64_t pixels = Width * Height;
    if (pixels < 2000)
        return 1;
    // 64-bit so that huge images still saturate at 30 instead of wrapping.
    int64_t f = Round(static_cast<double>((pixels - 2000) * 13) / 148000.0 + 2);
    return static_cast<int32_t>(std::clamp<int64_t>(f, 1, 30));
}

TIENeuQuant::TIENeuQuant(const TIEQuantSource& Source, TRGB* Palette, int32_t Colours, int32_t Quality)
    : FNetSize(Colours), FSampleFac(SamplingFactorFor(Source.Width, Source.Height, Quality))
{
    // At least one neuron is kept so the divisions by n and the winner indexing in Contest stay
    // valid.
    if (FNetSize < 1)
        FNetSize = 1;
    const int32_t n = FNetSize;
    FNetwork.resize(n);
    FBias.assign(n, 0);
    FFreq.assign(n, static_cast<int32_t>(65536u / static_cast<uint32_t>(n)));
    FRadPower.assign(std::max(1, n >> 3), 0);
    for (int32_t i = 0; i < n; ++i) {
        // Neurons start evenly spaced on the grey diagonal in colour << 4 units, e.g. n = 256 puts
        // neuron 128 at (128 << 12) / 256 = 2048.
        int32_t v = (i << 12) / n;
        FNetwork[i] = {v, v, v, 0};
    }
    if (Source.Width > 0 && Source.Height > 0)
        Learn(Source);
    for (int32_t i = 0; i < n; ++i) {
        TNeuron& p = FNetwork[i];
        // Drops the 4 fraction bits back to 0..255; index records the palette slot before
        // BuildIndex reorders the network by green.
        p.b >>= 4;
        p.g >>= 4;
        p.r >>= 4;
        p.index = i;
        if (Palette) {
            Palette[i].b = static_cast<uint8_t>(p.b);
            Palette[i].g = static_cast<uint8_t>(p.g);
            Palette[i].r = static_cast<uint8_t>(p.r);
        }
    }
    BuildIndex();
    FCache.reset(new TCacheSlot[size_t(1) << CacheBits]());
}

// Finds the neuron nearest to the sample and the one that wins once the
// frequency bias is taken off; updates the biases on the way.
int32_t TIENeuQuant::Contest(int32_t b, int32_t g, int32_t r)
{
    int32_t bestd = 0x7FFFFFFF, bestbiasd = 0x7FFFFFFF;
    int32_t bestpos = -1, bestbiaspos = -1;
    const int32_t n = FNetSize;
    TNeuron* net = FNetwork.data();
    int32_t* bias = FBias.data();
    int32_t* freq = FFreq.data();
    for (int32_t i = 0; i < n; ++i) {
        int32_t dist = std::abs(net[i].b - b) + std::abs(net[i].g - g) + std::abs(net[i].r - r);
        if (dist < bestd) {
            bestd = dist;
            bestpos = i;
        }
        int32_t biasdist = dist - (bias[i] >> (16 - 4));  // arithmetic shift
        if (biasdist < bestbiasd) {
            bestbiasd = biasdist;
            bestbiaspos = i;
        }
        // Each neuron's frequency loses a 1/1024 share that is added to its bias scaled by 1024,
        // so neurons that rarely win gain bias and can take the biased contest.
        int32_t betafreq = Shr(freq[i], 10);
        freq[i] -= betafreq;
        bias[i] += betafreq << 10;
    }
    // The nearest neuron, not the biased winner, is charged: frequency up, bias down by 65536,
    // making it less likely to win the biased contest next time.
    freq[bestpos] += 64;
    bias[bestpos] -= 65536;
    return bestbiaspos;
}

void TIENeuQuant::Learn(const TIEQuantSource& Source)
{
    const int32_t n = FNetSize;
    const int64_t pixels = int64_t(Source.Width) * Source.Height;
    const int64_t lengthcount = pixels * 3;
    // alphadec grows with the sampling factor, e.g. factor 10 gives 3 + 30 = 33, so alpha shrinks
    // by 1/33 at each of the roughly 100 stages delta marks.
    const int32_t alphadec = (FSampleFac - 1) / 3 + 30;
    const int64_t samplepixels = lengthcount / (3 * int64_t(FSampleFac));
    int64_t delta = samplepixels / 100;
    if (delta == 0)
        delta = 1;
    int32_t alpha = InitAlpha;
    // For 256 neurons the radius starts at 32 << 6 = 2048, i.e. 32 neighbours each side; a radius
    // of 1 or less turns neighbour updates off.
    int32_t radius = (n >> 3) << RadiusBiasShift;
    int32_t rad = radius >> RadiusBiasShift;
    if (rad <= 1)
        rad = 0;
    auto setRadPower = [&] {
        for (int32_t i = 0; i < rad; ++i)
            FRadPower[i] = alpha * (((rad * rad - i * i) * RadBias) / (rad * rad));
    };
    setRadPower();
    const int64_t step = Prime(lengthcount);
    int64_t pos = 0;
    int32_t lastRow = -1;
    const TRGB* row = nullptr;
    for (int64_t i = 0; i < samplepixels;) {
        int32_t y = static_cast<int32_t>(pos / Source.Width);
        int32_t x = static_cast<int32_t>(pos % Source.Width);
        if (y != lastRow) {
            row = Source.Row(y);
            lastRow = y;
        }
        const int32_t b = row[x].b << 4, g = row[x].g << 4, r = row[x].r << 4;
        const int32_t j = Contest(b, g, r);

        TNeuron& w = FNetwork[j];
        w.b -= (alpha * (w.b - b)) / InitAlpha;
        w.g -= (alpha * (w.g - g)) / InitAlpha;
        w.r -= (alpha * (w.r - r)) / InitAlpha;

        if (rad > 0) {
            // lo and hi are exclusive bounds clipped to the chain; s is the distance from the
            // winner, so the two neighbours at one distance share an FRadPower entry.
            const int32_t lo = std::max(j - rad, -1), hi = std::min(j + rad, n);
            int32_t k = j + 1, m = j - 1, s = 1;
            while (k < hi || m > lo) {
                const int64_t a = FRadPower[s++];
                if (k < hi) {
                    TNeuron& p = FNetwork[k++];
                    p.b -= static_cast<int32_t>((a * (p.b - b)) / AlphaRadBias);
                    p.g -= static_cast<int32_t>((a * (p.g - g)) / AlphaRadBias);
                    p.r -= static_cast<int32_t>((a * (p.r - r)) / AlphaRadBias);
                }
                if (m > lo) {
                    TNeuron& p = FNetwork[m--];
                    p.b -= static_cast<int32_t>((a * (p.b - b)) / AlphaRadBias);
                    p.g -= static_cast<int32_t>((a * (p.g - g)) / AlphaRadBias);
                    p.r -= static_cast<int32_t>((a * (p.r - r)) / AlphaRadBias);
                }
            }
        }

        pos += step;
        // A loop, because the stride can exceed the pixel count on small images: 10 pixels with
        // stride 499 wraps to 9.
        while (pos >= pixels)
            pos -= pixels;
        ++i;
        if (i % delta == 0) {
            alpha -= alpha / alphadec;
            radius -= radius / 30;
            rad = radius >> RadiusBiasShift;
            if (rad <= 1)
                rad = 0;
            setRadPower();
        }
    }
}

void TIENeuQuant::BuildIndex()
{
    const int32_t n = FNetSize;
    int32_t previouscol = 0, startpos = 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t smallpos = i, smallval = FNetwork[i].g;
        for (int32_t j = i + 1; j < n; ++j)
            if (FNetwork[j].g < smallval) {
                smallpos = j;
                smallval = FNetwork[j].g;
            }
        if (smallpos != i)
            std::swap(FNetwork[i], FNetwork[smallpos]);
        // FNetIndex[g] becomes the middle of the run with green g, and missing greens point at the
        // first neuron of the next one: sorted greens 0, 0, 5 give 1 for green 0 and 2 for every
        // other green.
        if (smallval != previouscol) {
            FNetIndex[previouscol] = (startpos + i) >> 1;
            for (int32_t j = previouscol + 1; j < smallval; ++j)
                FNetIndex[j] = i;
            previouscol = smallval;
            startpos = i;
        }
    }
    FNetIndex[previouscol] = (startpos + n - 1) >> 1;
    for (int32_t j = previouscol + 1; j < 256; ++j)
        FNetIndex[j] = n - 1;
}

int32_t TIENeuQuant::SearchUncached(int32_t b, int32_t g, int32_t r) const
{
    const int32_t n = FNetSize;
    const TNeuron* net = FNetwork.data();
    // bestd starts at 1000, above the largest possible distance of 765.
    int32_t bestd = 1000, best = -1;
    int32_t i = FNetIndex[g], j = i - 1;
    // dg: the green distance on this side; false once it alone is too far.
    auto probe = [&](const TNeuron& p, int32_t dg) {
        // Neurons are sorted by green, so once the green distance alone reaches bestd every
        // further neuron on that side is farther too and the walk on that side stops.
        if (dg >= bestd)
            return false;
        int32_t dist = std::abs(dg) + std::abs(p.b - b);
        if (dist < bestd) {
            dist += std::abs(p.r - r);
            if (dist < bestd) {
                bestd = dist;
                best = p.index;
            }
        }
        return true;
    };
    while (i < n || j >= 0) {
        if (i < n) {
            if (probe(net[i], net[i].g - g))
                ++i;
            else
                i = n;
        }
        if (j >= 0) {
            if (probe(net[j], g - net[j].g))
                --j;
            else
                j = -1;
        }
    }
    return best;
}

int32_t TIENeuQuant::Search(TRGB Colour) const
{
    const uint32_t key = (uint32_t(Colour.r) << 16 | uint32_t(Colour.g) << 8 | Colour.b) + 1;
    // Adding 1 keeps black apart from an empty slot; a colliding colour overwrites the slot, so
    // const Search still changes the cache.
    TCacheSlot& slot = FCache[(key * 2654435761u) >> (32 - CacheBits)];
    if (slot.key == key)
        return slot.index;
    slot.key = key;
    slot.index = SearchUncached(Colour.b, Colour.g, Colour.r);
    return slot.index;
}
