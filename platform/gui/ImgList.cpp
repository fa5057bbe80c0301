/*
 * Keeps fixed-size cells, each a 32-bit bitmap copy plus one transparency byte per pixel, cut from
 * source bitmaps that may hold several cells side by side. Transparency comes either from a key
 * colour or from a mask bitmap, where non-black marks transparent. ImageList_Draw writes a cell to
 * a canvas pixel by pixel, either its opaque pixels or a black-and-white mask.
 */
#include "platform/gui/ImgList.h"

#include <algorithm>

// Negative sizes become 0, which gives empty cells.
TImageList::TImageList(int32_t AWidth, int32_t AHeight)
    : FWidth(std::clamp(AWidth, 0, 32768)), FHeight(std::clamp(AHeight, 0, 32768))
{
}

TImageList::~TImageList() = default;

TImageList::TEntry TImageList::MakeEntry(TBitmap* Source, int32_t Cell, TBitmap* Mask, bool UseColor,
                                         TColor MaskColor) const
{
    TEntry e;
    e.Image = std::make_unique<TBitmap>();
    e.Image->SetPixelFormat(pf32bit);
    e.Image->SetSize(FWidth, FHeight);
    // Every pixel starts transparent; pixels beyond the source stay that way.
    e.Mask.assign(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight), 1);
    // A null Source gives a fully transparent cell.
    if (!Source)
        return e;
    // Only the low 24 colour bits are compared, on both sides.
    const TColor key = ColorToRGB(MaskColor) & 0xFFFFFF;
    // Cell i starts at column i * FWidth: with FWidth 16, cell 2 reads source columns 32 to 47.
    const int32_t x0 = Cell * FWidth;
    for (int32_t y = 0; y < FHeight; y++)
        for (int32_t x = 0; x < FWidth; x++) {
            const int32_t sx = x0 + x;
            if (sx >= Source->Width() || y >= Source->Height())
                continue;  // beyond the source: transparent
            const TColor c = Source->PixelColor(sx, y) & 0xFFFFFF;
            bool transparent = false;
            // The key colour wins; with neither a key nor a mask covering the pixel, it is opaque.
            if (UseColor)
                transparent = c == key;
            else if (Mask && sx < Mask->Width() && y < Mask->Height())
                transparent = (Mask->PixelColor(sx, y) & 0xFFFFFF) != 0;
            e.Mask[static_cast<size_t>(y) * FWidth + x] = transparent;
            // Transparent pixels store black, so no key colour is left in the image.
            e.Image->SetPixelValue(x, y, e.Image->ColorToPixel(transparent ? clBlack : c));
        }
    return e;
}

namespace {
// Whole cells across the image: 40 pixels with Width 16 gives 2, the remainder dropped; a null or
// narrower image still counts as one cell.
int32_t CellsOf(const TBitmap* Image, int32_t Width)
{
    if (!Image || Width <= 0)
        return 1;
    return std::max(1, Image->Width() / Width);
}
}  // namespace

// Returns the index of the first added cell; a null Image adds one transparent cell.
int32_t TImageList::Add(TBitmap* Image, TBitmap* Mask)
{
    const int32_t first = Count();
    for (int32_t i = 0, n = CellsOf(Image, FWidth); i < n; i++)
        FImages.push_back(MakeEntry(Image, i, Mask, false, 0));
    return first;
}

int32_t TImageList::AddMasked(TBitmap* Image, TColor MaskColor)
{
    const int32_t first = Count();
    for (int32_t i = 0, n = CellsOf(Image, FWidth); i < n; i++)
        FImages.push_back(MakeEntry(Image, i, nullptr, Image != nullptr, MaskColor));
    return first;
}

// Only the image's first cell is used.
void TImageList::Replace(int32_t Index, TBitmap* Image, TBitmap* Mask)
{
    if (Index >= 0 && Index < Count())
        FImages[static_cast<size_t>(Index)] = MakeEntry(Image, 0, Mask, false, 0);
}

void TImageList::ReplaceMasked(int32_t Index, TBitmap* NewImage, TColor MaskColor)
{
    if (Index >= 0 && Index < Count())
        FImages[static_cast<size_t>(Index)] = MakeEntry(NewImage, 0, nullptr, NewImage != nullptr, MaskColor);
}

void TImageList::Delete(int32_t Index)
{
    if (Index >= 0 && Index < Count())
        FImages.erase(FImages.begin() + Index);
}

void TImageList::Clear()
{
    FImages.clear();
}

void TImageList::Draw(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Index)
{
    ImageList_Draw(this, Index, Canvas, X, Y, ILD_NORMAL);
}

bool TImageList::GetBitmap(int32_t Index, TBitmap* Image) const
{
    if (Index < 0 || Index >= Count() || !Image)
        return false;
    Image->Assign(FImages[static_cast<size_t>(Index)].Image.get());
    return true;
}

bool TImageList::IsTransparent(int32_t Index, int32_t X, int32_t Y) const
{
    // Any index or point outside the list counts as transparent.
    if (Index < 0 || Index >= Count() || X < 0 || Y < 0 || X >= FWidth || Y >= FHeight)
        return true;
    return FImages[static_cast<size_t>(Index)].Mask[static_cast<size_t>(Y) * FWidth + X] != 0;
}

bool ImageList_Draw(TImageList* List, int32_t Index, TCanvas* Dest, int32_t X, int32_t Y, uint32_t Style)
{
    if (!List || !Dest || Index < 0 || Index >= List->Count())
        return false;
    const TImageList::TEntry& e = List->FImages[static_cast<size_t>(Index)];
    // With ILD_MASK every cell pixel is written, white where transparent and black elsewhere;
    // otherwise transparent pixels leave the canvas untouched.
    const bool mask = Style & ILD_MASK;
    for (int32_t y = 0; y < List->FHeight; y++)
        for (int32_t x = 0; x < List->FWidth; x++) {
            const bool transparent = e.Mask[static_cast<size_t>(y) * List->FWidth + x];
            if (mask)
                Dest->SetPixels(X + x, Y + y, transparent ? clWhite : clBlack);
            else if (!transparent)
                Dest->SetPixels(X + x, Y + y, e.Image->PixelColor(x, y));
        }
    return true;
}
