// TVivezUzView: the layer list. The current layer is kept as an object, not
// an index: every list change writes the current bitmap back into that
// object, forgets it and selects again, so IEBitmap always belongs to a
// layer that is still in the list.
#include <algorithm>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/view/ielayer.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Numbers.h"

namespace {

// A point inside a rectangle whose right and bottom are exclusive.
bool Inside(const TRect& R, int32_t X, int32_t Y)
{
    // With Left 10 and Right 20, X 10 is inside and X 20 is outside; a rectangle whose Right is
    // not above Left contains no point.
    return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom;
}

}  // namespace

// --- conversions of a layer (they need the view's tables) ---------------------

int32_t TIELayer::ConvXScr2Bmp(int32_t X) const
{
    // Converts a client x to a column of the layer's own bitmap. It removes the layer's zoomed
    // offset, maps the result through the view's XScr2Bmp, then scales from the display width to
    // the bitmap width. Example: zoom 200 and PosX 10 give an offset of 20; if XScr2Bmp then
    // yields 40 with display width 100 and bitmap width 50, the column is 40*50/100 = 20.
    const int32_t dw = GetWidth();
    // A zero display width would divide by zero, and without an owner or a bitmap there is nothing
    // to map to, so these cases give 0.
    if (dw == 0 || !Owner || !Bitmap)
        return 0;
    const double zf = Owner->ZoomX() / 100.0;
    const int32_t bx = Owner->XScr2Bmp(Trunc32(double(X) - Trunc(PosX * zf)));
    return Trunc32(double(bx) * Bitmap->GetWidth() / dw);
}

// The vertical twin of ConvXScr2Bmp, using ZoomY, PosY and heights.
int32_t TIELayer::ConvYScr2Bmp(int32_t Y) const
{
    const int32_t dh = GetHeight();
    if (dh == 0 || !Owner || !Bitmap)
        return 0;
    const double zf = Owner->ZoomY() / 100.0;
    const int32_t by = Owner->YScr2Bmp(Trunc32(double(Y) - Trunc(PosY * zf)));
    return Trunc32(double(by) * Bitmap->GetHeight() / dh);
}

// The inverse of ConvXScr2Bmp. The bitmap column is scaled up to the display width, passed through
// the view's XBmp2Scr, and then the zoomed layer offset is added. Example: bitmap width 50,
// display width 100 and BX 20 give 40 before XBmp2Scr.
int32_t TIELayer::ConvXBmp2Scr(int32_t BX) const
{
    if (!Owner || !Bitmap)
        return 0;
    const int32_t bw = Bitmap->GetWidth();
    // A bitmap of width 0 maps every column to 0 instead of dividing by zero.
    const int32_t b = bw > 0 ? Trunc32(double(BX) * GetWidth() / bw) : 0;
    return Trunc32(double(Owner->XBmp2Scr(b)) + Trunc(PosX * Owner->ZoomX() / 100.0));
}

// The vertical twin of ConvXBmp2Scr.
int32_t TIELayer::ConvYBmp2Scr(int32_t BY) const
{
    if (!Owner || !Bitmap)
        return 0;
    const int32_t bh = Bitmap->GetHeight();
    const int32_t b = bh > 0 ? Trunc32(double(BY) * GetHeight() / bh) : 0;
    return Trunc32(double(Owner->YBmp2Scr(b)) + Trunc(PosY * Owner->ZoomY() / 100.0));
}

// --- the list ------------------------------------------------------------------

TIELayer* TVivezUzView::GetLayer(int32_t Index) const
{
    // Any index out of range, negatives included, gives null, so callers can test the result
    // instead of the index.
    if (Index < 0 || Index >= GetLayersCount())
        return nullptr;
    return FLayers[static_cast<size_t>(Index)].get();
}

// A mask belongs to the layer directly below it, so the mask of Index is the next layer when that
// layer is flagged IsMask. Index -1 would otherwise find layer 0, which is why Index is also
// tested.
TIELayer* TVivezUzView::MaskAbove(int32_t Index) const
{
    TIELayer* above = GetLayer(Index + 1);
    return Index >= 0 && above && above->IsMask ? above : nullptr;
}

// The index is searched for each time because the current layer is held by pointer. The result is
// -1 when FCurrentLayer is null or no longer in the list.
int32_t TVivezUzView::LayersCurrent() const
{
    return IndexOfLayer(FCurrentLayer);
}

int32_t TVivezUzView::IndexOfLayer(const TIELayer* Layer) const
{
    for (size_t i = 0; i < FLayers.size(); ++i)
        if (FLayers[i].get() == Layer)
            return static_cast<int32_t>(i);
    return -1;
}

// Every list change calls this first, so the current layer holds the bitmap the view was working
// on before indexes move or layers are freed.
void TVivezUzView::WriteBackCurrentLayer()
{
    if (FCurrentLayer && FIEBitmap)
        FCurrentLayer->Bitmap = FIEBitmap;
}

void TVivezUzView::SetLayersCurrent(int32_t Index)
{
    // Asking for the layer that is already current does nothing. ReselectLayer clears
    // FCurrentLayer so that it always takes the full path.
    if (Index < 0 || Index >= GetLayersCount() || GetLayer(Index) == FCurrentLayer)
        return;
    WriteBackCurrentLayer();
    // A layer that cannot be selected hands the choice to the nearest selectable layer below it.
    // Layer 0 is taken even when it is not selectable.
    while (Index > 0 && !FLayers[static_cast<size_t>(Index)]->Selectable)
        --Index;
    TIELayer* layer = FLayers[static_cast<size_t>(Index)].get();
    FCurrentLayer = layer;
    FIEBitmap = layer->Bitmap;
    // FBitmap is set only when the layer's bitmap is stored as a framework bitmap; otherwise it is
    // null.
    FBitmap = FIEBitmap && FIEBitmap->GetLocation() == ieTBitmap ? FIEBitmap->GetVclBitmap() : nullptr;
    // The selection mask must have the new bitmap's size. When it does not, any selection is
    // dropped and the mask is reallocated at the same depth.
    if (FSelectionMask && FIEBitmap &&
        (FSelectionMask->Width != FIEBitmap->GetWidth() || FSelectionMask->Height != FIEBitmap->GetHeight())) {
        if (FSelected)
            DeSelect();
        FSelectionMask->AllocateBits(FIEBitmap->GetWidth(), FIEBitmap->GetHeight(), FSelectionMaskDepth);
    }
    CallBitmapChangeEvents();
    Update();
}

void TVivezUzView::ReselectLayer(const TIELayer* Layer)
{
    // With FCurrentLayer cleared, SetLayersCurrent skips both the write-back and the same-layer
    // shortcut. A layer that is no longer in the list (index -1) falls back to layer 0.
    FCurrentLayer = nullptr;
    SetLayersCurrent(std::max(IndexOfLayer(Layer), 0));
}

int32_t TVivezUzView::LayersAdd()
{
    WriteBackCurrentLayer();
    // The new layer starts from the current bitmap and is added on top. Because it is current once
    // ReselectLayer returns, Clear then acts on it.
    FLayers.push_back(std::make_unique<TIELayer>(this, FIEBitmap, false));
    const int32_t index = GetLayersCount() - 1;
    ReselectLayer(FLayers.back().get());
    Clear();
    return index;
}

void TVivezUzView::LayersInsert(int32_t Index)
{
    WriteBackCurrentLayer();
    // Index may equal the count, which puts the new layer on top.
    Index = std::clamp(Index, 0, GetLayersCount());
    // Never between a mask and the layer it masks.
    if (Index > 0 && Index < GetLayersCount() && FLayers[static_cast<size_t>(Index)]->IsMask)
        --Index;
    // Example: in [A, M], where M masks A, Index 1 becomes 0, so the new layer goes below A rather
    // than between A and its mask.
    auto layer = std::make_unique<TIELayer>(this, FIEBitmap, false);
    TIELayer* inserted = layer.get();
    FLayers.insert(FLayers.begin() + Index, std::move(layer));
    ReselectLayer(inserted);
}

void TVivezUzView::LayersRemove(int32_t Index)
{
    const int32_t count = GetLayersCount();
    // The last remaining layer and out-of-range indexes are refused.
    if (count <= 1 || Index < 0 || Index >= count)
        return;
    // The mask goes with its layer; the list never becomes empty.
    const bool withMask = MaskAbove(Index) != nullptr;
    // With only two layers, removing a layer together with its mask would leave the list empty.
    if (withMask && count <= 2)
        return;
    WriteBackCurrentLayer();
    // The current layer is remembered by pointer because erasing shifts the indexes.
    TIELayer* current = FCurrentLayer;
    // The removed layers stay alive in this vector until the function returns, after reselection.
    std::vector<std::unique_ptr<TIELayer>> removed;
    if (withMask) {
        // The mask at Index + 1 is erased first, so Index still names its layer afterwards.
        removed.push_back(std::move(FLayers[static_cast<size_t>(Index) + 1]));
        FLayers.erase(FLayers.begin() + Index + 1);
    }
    removed.push_back(std::move(FLayers[static_cast<size_t>(Index)]));
    FLayers.erase(FLayers.begin() + Index);
    bool currentRemoved = false;
    for (auto& l : removed)
        currentRemoved = currentRemoved || l.get() == current;
    // Select before the removed layers are freed: IEBitmap and the attached
    // components must never point at a freed bitmap.
    FCurrentLayer = nullptr;
    // Example: with four layers, removing index 3 while it is current selects min(3, 2) = 2, which
    // is the new top.
    if (currentRemoved)
        SetLayersCurrent(std::min(Index, GetLayersCount() - 1));
    else
        SetLayersCurrent(std::max(IndexOfLayer(current), 0));
}

void TVivezUzView::LayersClear()
{
    WriteBackCurrentLayer();
    std::vector<std::unique_ptr<TIELayer>> removed;
    // Every layer except layer 0 is taken out, and the base layer stays.
    while (FLayers.size() > 1) {
        removed.push_back(std::move(FLayers.back()));
        FLayers.pop_back();
    }
    // Layer 0 is selected only when something was removed, and always before the removed layers
    // are freed.
    if (!removed.empty()) {
        FCurrentLayer = nullptr;
        SetLayersCurrent(0);
    }
    removed.clear();
    // Clear runs once layer 0 is current again.
    Clear();
}

void TVivezUzView::LayersMove(int32_t CurIndex, int32_t NewIndex)
{
    const int32_t count = GetLayersCount();
    // Both indexes must be in range; nothing is clamped.
    if (NewIndex < 0 || NewIndex >= count || CurIndex < 0 || CurIndex >= count)
        return;
    WriteBackCurrentLayer();
    TIELayer* current = FCurrentLayer;
    // Each step erases before it inserts, so to is an index in the shortened list. It is clamped
    // so that it may append at the top.
    auto move = [this](int32_t from, int32_t to) {
        auto item = std::move(FLayers[static_cast<size_t>(from)]);
        FLayers.erase(FLayers.begin() + from);
        to = std::clamp(to, 0, GetLayersCount());
        FLayers.insert(FLayers.begin() + to, std::move(item));
    };
    TIELayer* layer = FLayers[static_cast<size_t>(CurIndex)].get();
    if (TIELayer* mask = MaskAbove(CurIndex)) {
        // A masked layer moved up by one would land between itself and its own mask. One more step
        // puts it above the mask.
        if (NewIndex == CurIndex + 1)
            ++NewIndex;  // past its own mask
        // Example: [A, M, B] with A moved to 1 becomes a move to 2. After the erase the list is
        // [M, B] and the insert at 2 gives [M, B, A]; M then follows, giving [B, A, M].
        move(CurIndex, NewIndex);
        // The mask follows to just above the layer (the top when it is last).
        move(IndexOfLayer(mask), IndexOfLayer(layer) + (IndexOfLayer(mask) > IndexOfLayer(layer) ? 1 : 0));
    } else {
        move(CurIndex, NewIndex);
    }
    // Whichever layer was current before the move stays current at its new index.
    ReselectLayer(current);
}

void TVivezUzView::DoLayersSync()
{
    if (FLegacyBitmap && FBitmap && FIEBitmap && FIEBitmap->GetLocation() == ieTBitmap)
        FIEBitmap->UpdateFromTBitmap();  // a caller may have resized the framework bitmap
    WriteBackCurrentLayer();
    if (FLayers.empty() || !FLayers[0]->Bitmap)
        return;
    // Without sync, the view's bitmap size is that of layer 0.
    FBitmapWidth = FLayers[0]->Bitmap->GetWidth();
    FBitmapHeight = FLayers[0]->Bitmap->GetHeight();
    if (!FLayersSync || FLayers.size() < 2)
        return;
    // With sync, the largest width and the largest height over all layers become the common size.
    // Example: layers of 100x50 and 80x120 both become 100x120.
    int32_t w = 0, h = 0;
    for (auto& l : FLayers)
        if (l->Bitmap) {
            w = std::max(w, l->Bitmap->GetWidth());
            h = std::max(h, l->Bitmap->GetHeight());
        }
    FBitmapWidth = w;
    FBitmapHeight = h;
    for (auto& l : FLayers) {
        TIEBitmap* b = l->Bitmap;
        // Only layers of another size are resized, filled with the background and anchored left
        // and top.
        if (b && (b->GetWidth() != w || b->GetHeight() != h))
            b->Resize(w, h, Background(), 0, iehLeft, ievTop);
    }
}

void TVivezUzView::SetLayersSync(bool Value)
{
    if (Value == FLayersSync)
        return;
    FLayersSync = Value;
    if (Value)
        DoLayersSync();
}

void TVivezUzView::SetLayersDrawBox(bool Value)
{
    if (Value == FLayersDrawBox)
        return;
    FLayersDrawBox = Value;
    Update();
}

void TVivezUzView::DoLayerNotify(int32_t Layer, TIELayerEvent Event)
{
    if (!OnLayerNotify)
        return;
    // Handlers see the user's selection base, not the client-area base that the mouse handlers set
    // up; the base in use is restored afterwards.
    const TIESelectionBase inUse = FSelectionBase;
    FSelectionBase = FSavedSelectionBase;
    OnLayerNotify(this, Layer, Event);
    FSelectionBase = inUse;
}

int32_t TVivezUzView::FindLayerAt(int32_t X, int32_t Y)
{
    // The search runs from the top layer down, so the topmost hit wins.
    for (int32_t i = GetLayersCount() - 1; i >= 0; --i) {
        TIELayer* l = FLayers[static_cast<size_t>(i)].get();
        if (!l->Selectable || !Inside(l->ClientAreaBox, X, Y) || !l->Bitmap)
            continue;
        TIEBitmap* b = l->Bitmap;
        // A hit anywhere in the box counts when the layer has no alpha channel, when the options
        // allow transparent layers or when the bitmap is empty. Otherwise the pixel under the
        // point must have a nonzero alpha.
        if (!b->GetHasAlphaChannel() || (FSelectionOptions & IESelOpt(iesoSelectTranspLayers)) || b->IsEmpty())
            return i;
        // The converted point is clamped into the bitmap, since the box edges can map one pixel
        // past it.
        const int32_t bx = std::clamp(l->ConvXScr2Bmp(X), 0, b->GetWidth() - 1);
        const int32_t by = std::clamp(l->ConvYScr2Bmp(Y), 0, b->GetHeight() - 1);
        if (b->GetAlpha(bx, by) != 0)
            return i;
    }
    return -1;
}

void TVivezUzView::CalcLayerGripCoords(int32_t Index, TRect (&Rects)[8])
{
    TIELayer* l = GetLayer(Index);
    const TRect box = l ? l->ClientAreaBox : TRect{};
    // The midpoints are computed in 64 bits so that Left + Right cannot overflow.
    const int32_t mx = static_cast<int32_t>((int64_t(box.Left) + box.Right) / 2);
    const int32_t my = static_cast<int32_t>((int64_t(box.Top) + box.Bottom) / 2);
    const TPoint centres[8] = {{box.Left, box.Top},    {box.Right, box.Top}, {box.Right, box.Bottom},
                               {box.Left, box.Bottom}, {box.Left, my},       {box.Right, my},
                               {mx, box.Top},          {mx, box.Bottom}};
    // Each grip is an 8x8 square centred on a corner (top-left, top-right, bottom-right,
    // bottom-left) or on a side midpoint (left, right, top, bottom). A missing layer yields grips
    // around an empty rectangle at the origin.
    for (int i = 0; i < 8; ++i)
        Rects[i] = Rect(centres[i].X - 4, centres[i].Y - 4, centres[i].X + 4, centres[i].Y + 4);
}

int32_t TVivezUzView::FindLayerGrip(int32_t X, int32_t Y)
{
    const int32_t current = LayersCurrent();
    if (current < 0)
        return 0;
    TRect grips[8];
    CalcLayerGripCoords(current, grips);
    // The grips are numbered 1 to 8 in that order, and 0 means none. On a small layer the grips
    // overlap, and the first one that matches wins.
    for (int i = 0; i < 8; ++i)
        if (Inside(grips[i], X, Y))
            return i + 1;
    return 0;
}

int32_t TVivezUzView::LayersCreateFromSelection()
{
    // The source is captured before LayersAdd changes the current layer and FIEBitmap.
    TIELayer* source = FCurrentLayer;
    TIEBitmap* sourceBitmap = FIEBitmap;
    const bool selection = FSelected && FSelectionMask && !FSelectionMask->IsEmpty();
    // LayersAdd leaves the new layer current, so the source is made current again to read the
    // selection below.
    LayersAdd();
    TIELayer* added = FLayers.back().get();
    ReselectLayer(source);
    if (selection && sourceBitmap) {
        // With a non-empty selection, only the masked pixels are copied, and the new layer sits at
        // the selection's origin plus the source's position. Example: a selection starting at (30,
        // 40) on a layer at (5, 5) places the new layer at (35, 45).
        sourceBitmap->CopyWithMask1(added->Bitmap, FSelectionMask.get(), Background());
        added->PosX = GetSelX1() + (source ? source->PosX : 0);
        added->PosY = GetSelY1() + (source ? source->PosY : 0);
    } else if (sourceBitmap) {
        // Without a selection, the whole source bitmap is copied and the new layer takes the
        // source's position.
        added->Bitmap->Assign(sourceBitmap);
        added->PosX = source ? source->PosX : 0;
        added->PosY = source ? source->PosY : 0;
    }
    // The new layer ends up current, and its index is searched again because ReselectLayer may
    // have reordered nothing but the pointer is what is kept.
    ReselectLayer(added);
    return IndexOfLayer(added);
}
