/*
 * Builds a palette for a bitmap once, then maps colours to indices of that palette. The
 * constructor picks one strategy and leaves its state in the object: the exact-colour hash table
 * (FExactKeys, FExactSlots, FExact), a median-cut handle that the destructor frees, a NeuQuant
 * instance, or only Grey and the bitmap pointer. GetRGBIndex checks that state in a fixed order,
 * so it answers by whatever the constructor set up. IEQuantSourceOf and the
 * CreateMedianCutQuantizer overloads turn bitmaps into row-by-row sources.
 */
#include "imaging/pixel/iequantizer.h"

#include "imaging/core/iebitmap.h"
#include "platform/base/Numbers.h"
#include "platform/gui/Graphics.h"

namespace {

inline uint32_t ColourKey(TRGB c)
{
    // Adding 1 keeps every key nonzero, because 0 marks an empty slot in FExactKeys. For example,
    // black (0,0,0) becomes 1 and white becomes 0x1000000.
    return (uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b) + 1;
}

inline uint32_t HashSlot(uint32_t key, uint32_t mask)
{
    // The mask is the table size minus one, and the size is a power of two, so the slot always
    // falls inside the table.
    return (key * 2654435761u >> 8) & mask;
}

}  // namespace

TIEQuantSource IEQuantSourceOf(TIEBitmap* Bitmap)
{
    TIEQuantSource s;
    s.Width = Bitmap->GetWidth();
    s.Height = Bitmap->GetHeight();
    // The lambda holds the bitmap pointer, so the bitmap must outlive any use of the source.
    s.Row = [Bitmap](int32_t y) { return static_cast<const TRGB*>(Bitmap->GetScanLine(y)); };
    return s;
}

TIEMedianCut* CreateMedianCutQuantizer(TIEBitmap* Source, TRGB* Palette, int32_t Colours)
{
    return CreateMedianCutQuantizer(IEQuantSourceOf(Source), Palette, Colours);
}

TIEMedianCut* CreateMedianCutQuantizer(TBitmap* Source, TRGB* Palette, int32_t Colours)
{
    TIEQuantSource s;
    // A bitmap that is not 24-bit leaves the source at zero width and height with no Row function.
    if (Source->PixelFormat() == pf24bit) {
        s.Width = Source->Width();
        s.Height = Source->Height();
        s.Row = [Source](int32_t y) { return static_cast<const TRGB*>(Source->ScanLine(y)); };
    }
    return CreateMedianCutQuantizer(s, Palette, Colours);
}

TIEQuantizer::TIEQuantizer(TIEBitmap* Bitmap_, TRGB* Palette, int32_t Colours_, int32_t Quality, int32_t)
    : Colours(Colours_), Bitmap(Bitmap_)
{
    // The palette is left unwritten, and no strategy is set up.
    if (!Bitmap || Colours < 1)
        return;
    Grey = Bitmap->IsGrayScale();
    const TIEPixelFormat format = Bitmap->GetPixelFormat();
    if (!Grey && format == ie24RGB) {
        if (CollectExact(Palette))
            return;
        // Below 128 colours median cut is used, so 64 gives method 1 and 256 gives method 0
        // (NeuQuant).
        Method = Colours < 128 ? 1 : 0;
        if (Method == 1)
            FMedianCut = CreateMedianCutQuantizer(Bitmap, Palette, Colours);
        else
            FNeuQuant = std::make_unique<TIENeuQuant>(IEQuantSourceOf(Bitmap), Palette, Colours, Quality);
    } else if (format == ie8p) {
        for (int32_t i = 0; i < Colours; ++i)
            Palette[i] = Bitmap->GetPalette(i);
    } else if (Grey) {
        // The ramp ends on white: 0 and 255 are both in every grey palette.
        for (int32_t i = 0; i < Colours; ++i) {
            // The ramp spreads over 0..255. For example, Colours 4 gives 0, 85, 170 and 255, and
            // Colours 1 gives a single black entry.
            uint8_t v = static_cast<uint8_t>(Colours > 1 ? i * 255 / (Colours - 1) : 0);
            Palette[i] = TRGB{v, v, v};
        }
    }
}

TIEQuantizer::~TIEQuantizer()
{
    if (FMedianCut)
        FreeMedianCutQuantizer(FMedianCut);
}

// Collects the distinct colours in first-seen order; gives up at Colours + 1.
// A hash table keeps this linear in the pixel count.
bool TIEQuantizer::CollectExact(TRGB* Palette)
{
    uint32_t size = 16;
    // The size is a power of two of at least 16 and at least twice Colours, so the table is never
    // more than half full. For example, 256 colours give 512 slots and 5 colours give 16.
    while (size < uint32_t(Colours) * 2)
        size <<= 1;
    const uint32_t mask = size - 1;
    FExactKeys.assign(size, 0);
    FExactSlots.assign(size, 0);
    FExact.clear();
    FExact.reserve(Colours);
    const int32_t w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
    uint32_t lastKey = 0;
    for (int32_t y = 0; y < h; ++y) {
        const TRGB* row = static_cast<const TRGB*>(Bitmap->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t key = ColourKey(row[x]);
            // Runs of one colour skip the lookup. lastKey starts at 0, which no key equals.
            if (key == lastKey)
                continue;
            lastKey = key;
            uint32_t slot = HashSlot(key, mask);
            // Linear probing: this stops at the colour's own slot or at the first empty one.
            while (FExactKeys[slot] && FExactKeys[slot] != key)
                slot = (slot + 1) & mask;
            if (FExactKeys[slot])
                continue;
            // This would be one distinct colour more than allowed, so the tables are emptied and
            // FExactUsed stays false.
            if (int32_t(FExact.size()) == Colours) {
                FExact.clear();
                FExactKeys.clear();
                FExactSlots.clear();
                return false;
            }
            FExactKeys[slot] = key;
            FExactSlots[slot] = static_cast<int32_t>(FExact.size());
            FExact.push_back(row[x]);
        }
    }
    // Only as many entries as there are distinct colours are written, and the rest of Palette is
    // left alone.
    for (size_t i = 0; i < FExact.size(); ++i)
        Palette[i] = FExact[i];
    FExactUsed = true;
    return true;
}

int32_t TIEQuantizer::ExactIndex(TRGB c) const
{
    const uint32_t key = ColourKey(c);
    const uint32_t mask = static_cast<uint32_t>(FExactKeys.size()) - 1;
    uint32_t slot = HashSlot(key, mask);
    // The loop ends because the table always keeps empty slots.
    while (FExactKeys[slot]) {
        if (FExactKeys[slot] == key)
            return FExactSlots[slot];
        slot = (slot + 1) & mask;
    }
    return -1;
}

int32_t TIEQuantizer::GetRGBIndex(TRGB Colour) const
{
    if (FExactUsed)
        return ExactIndex(Colour);
    if (Grey)
        return Colours > 1 ? (int32_t(Colour.r) * (Colours - 1) + 127) / 255 : 0;
    if (FNeuQuant || FMedianCut) {
        if (Method == 0 && FNeuQuant)
            return FNeuQuant->Search(Colour);
        if (Method == 1 && FMedianCut)
            return MedianCutFindIndex(FMedianCut, Colour);
        return 0;
    }
    // Here the bitmap's own palette is searched, and a colour that is not found answers len, one
    // past the last entry.
    if (Bitmap && Bitmap->GetPixelFormat() == ie8p) {
        const int32_t len = Bitmap->GetPaletteLen();
        for (int32_t i = 0; i < len; ++i)
            if (Bitmap->GetPalette(i) == Colour)
                return i;
        return len;
    }
    return 0;
}
