// NeuQuant: a self-organising network of Colours neurons learns the image's
// colours from a sample of its pixels, in integer fixed point.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/pixel/iequantsource.h"

class TIENeuQuant {
public:
    // Learns from Source and writes entries 0 .. Colours - 1 of Palette.
    // Quality -1 picks the sampling factor from the image size, else 0..100.
    TIENeuQuant(const TIEQuantSource& Source, TRGB* Palette, int32_t Colours, int32_t Quality);
    // Palette index of the nearest neuron.
    int32_t Search(TRGB Colour) const;
    int32_t SamplingFactor() const { return FSampleFac; }

    static int32_t SamplingFactorFor(int64_t Width, int64_t Height, int32_t Quality);

private:
    struct TNeuron {
        int32_t b, g, r, index;
    };
    void Learn(const TIEQuantSource& Source);
    void BuildIndex();
    int32_t Contest(int32_t b, int32_t g, int32_t r);
    int32_t SearchUncached(int32_t b, int32_t g, int32_t r) const;

    int32_t FNetSize;
    int32_t FSampleFac;
    std::vector<TNeuron> FNetwork;
    std::vector<int32_t> FBias, FFreq, FRadPower;
    int32_t FNetIndex[256] = {};
    // Exact lookups repeat heavily on screen images; remember recent answers.
    struct TCacheSlot {
        uint32_t key;  // colour + 1, 0 = empty
        int32_t index;
    };
    mutable std::unique_ptr<TCacheSlot[]> FCache;
};
