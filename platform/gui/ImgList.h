// The framework's image list: images of one size, each with a mask that
// marks its transparent pixels, drawn with the system's list drawing styles.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gui/Graphics.h"

// ImageList_Draw styles, in the system's numbering.
constexpr uint32_t ILD_NORMAL = 0x0, ILD_TRANSPARENT = 0x1, ILD_MASK = 0x10;

class TImageList : public TObject {
public:
    TImageList(int32_t AWidth = 16, int32_t AHeight = 16);
    ~TImageList() override;

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    int32_t Count() const { return static_cast<int32_t>(FImages.size()); }

    // Appends the images of a strip (its width divided by the list's width,
    // at least one); Mask, when given, marks transparent pixels in white.
    // Without Image one empty, wholly transparent image is appended. Returns
    // the index of the first.
    int32_t Add(TBitmap* Image, TBitmap* Mask);
    // The same with the pixels of MaskColor transparent.
    int32_t AddMasked(TBitmap* Image, TColor MaskColor);
    // Index outside the list: nothing happens.
    void Replace(int32_t Index, TBitmap* Image, TBitmap* Mask);
    void ReplaceMasked(int32_t Index, TBitmap* NewImage, TColor MaskColor);
    void Delete(int32_t Index);
    void Clear();

    // The framework's Draw: the image at (X, Y), its opaque pixels only.
    void Draw(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Index);
    // The image of Index as an opaque bitmap (transparent pixels black);
    // false outside the list.
    bool GetBitmap(int32_t Index, TBitmap* Image) const;
    // Whether pixel (X, Y) of image Index is transparent (true outside).
    bool IsTransparent(int32_t Index, int32_t X, int32_t Y) const;

private:
    friend bool ImageList_Draw(TImageList* List, int32_t Index, TCanvas* Dest, int32_t X, int32_t Y, uint32_t Style);
    struct TEntry {
        std::unique_ptr<TBitmap> Image;
        std::vector<uint8_t> Mask;  // 1 = transparent, row by row
    };
    // Image cell Cell of Source, its mask from Mask (white transparent) or by
    // MaskColor (when UseColor).
    TEntry MakeEntry(TBitmap* Source, int32_t Cell, TBitmap* Mask, bool UseColor, TColor MaskColor) const;
    int32_t FWidth;
    int32_t FHeight;
    std::vector<TEntry> FImages;
};

// ILD_NORMAL (and ILD_TRANSPARENT) draws the opaque pixels; ILD_MASK draws
// the mask: black where the image is opaque, white where it is transparent.
// False for an index outside the list.
bool ImageList_Draw(TImageList* List, int32_t Index, TCanvas* Dest, int32_t X, int32_t Y, uint32_t Style);
