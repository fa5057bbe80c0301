// TIEQuantizer: reduces a bitmap's colours to a palette and answers, for any
// colour, the index of its palette entry. Strategies, in order: the exact
// colours of a 24-bit image that has no more than asked, median cut below 128
// colours, NeuQuant from 128 on; the bitmap's own palette (ie8p) and a grey
// ramp (grey images and every other format).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/pixel/neurquant.h"
#include "imaging/pixel/stdquant.h"
#include "platform/base/Object.h"

class TIEBitmap;

class TIEQuantizer : public TObject {
public:
    // Writes up to Colours entries of Palette. Quality is -1 (automatic
    // sampling) or 0..100; Method is accepted and not used. The bitmap must
    // stay unchanged for the quantizer's life.
    TIEQuantizer(TIEBitmap* Bitmap, TRGB* Palette, int32_t Colours, int32_t Quality = -1, int32_t Method = 0);
    ~TIEQuantizer() override;

    // -1 when an exact palette lacks the colour.
    int32_t GetRGBIndex(TRGB Colour) const;

    int32_t Method = 0;  // 0 NeuQuant, 1 median cut; meaningful while one runs
    bool Grey = false;
    int32_t Colours = 0;
    TIEBitmap* Bitmap = nullptr;
    // The distinct colours in first-seen order, when the exact palette is used.
    const std::vector<TRGB>& ExactPalette() const { return FExact; }
    bool HasExactPalette() const { return FExactUsed; }

private:
    bool CollectExact(TRGB* Palette);
    int32_t ExactIndex(TRGB c) const;

    bool FExactUsed = false;
    std::vector<TRGB> FExact;
    std::vector<uint32_t> FExactKeys;  // open addressing: colour + 1, 0 empty
    std::vector<int32_t> FExactSlots;
    std::unique_ptr<TIENeuQuant> FNeuQuant;
    TIEMedianCut* FMedianCut = nullptr;
};

// A bitmap as a quantizer source (ie24RGB rows).
TIEQuantSource IEQuantSourceOf(TIEBitmap* Bitmap);
