/*
 * Builds one image per button state, either from a strip bitmap of one to five cells or from an
 * image list, and uses it to lay out and draw a glyph, a caption and a drop-down mark inside a
 * rectangle. TQvButtonGlyph keeps the strip in FOriginal, and every change to that bitmap goes
 * through GlyphChanged. GlyphChanged drops the cached state slots and works out the transparent
 * colour and the cell count again. State images are made lazily by CreateButtonGlyph or
 * CreateImageGlyph into a TGlyphList borrowed from SharedGlyphCache, and the cache frees a list
 * once its used count reaches zero. DrawEx runs CalcButtonLayout before drawing the glyph or
 * image, the text and the mark. TButtonImage wraps a glyph to paint a framed button face at a
 * point, and puts the canvas brush colour and font back afterwards.
 */
#include "qv/QvBtnGlyph.h"

#include <algorithm>

#include "platform/base/Strings.h"
#include "platform/gui/DrawText.h"
#include "qv/MaxMin.h"
#include "qv/qvVclutils_graphics.h"

namespace qv {

using namespace QvCtrlTypes;

// Made by a glyph constructor, or again by AcquireGlyphList if a destructor has reset it after its
// last list was freed.
std::unique_ptr<TGlyphCache> SharedGlyphCache;

uint32_t WordWrapFlag(bool WordWrap)
{
    return WordWrap ? DT_WORDBREAK : 0;
}

uint32_t AlignmentFlag(QvCtrlTypes::TAlignment Alignment)
{
    switch (Alignment) {
    case QvCtrlTypes::taRightJustify: return DT_RIGHT;
    case QvCtrlTypes::taCenter: return DT_CENTER;
    default: return DT_LEFT;
    }
}

// ---- TGlyphList ----

TGlyphList::TGlyphList(int32_t AWidth, int32_t AHeight) : TImageList(AWidth, AHeight) {}

// Reuses the first false entry. For example, {true, false, true} gives slot 1, while {true, true}
// appends an empty image through Add. FSlotUsed is then sized from the index that Add returns, so
// both stay in step.
int32_t TGlyphList::TakeFreeSlot()
{
    const auto it = std::find(FSlotUsed.begin(), FSlotUsed.end(), false);
    auto slot = static_cast<int32_t>(it - FSlotUsed.begin());
    if (slot >= static_cast<int32_t>(FSlotUsed.size())) {
        slot = Add(nullptr, nullptr);
        FSlotUsed.resize(static_cast<size_t>(slot) + 1, false);
    }
    FSlotUsed[static_cast<size_t>(slot)] = true;
    return slot;
}

// Each taken slot raises FUsedCount and ReleaseSlot lowers it; ReleaseList will only free a list
// while that count is zero.
int32_t TGlyphList::AddGlyph(TBitmap* Image, TBitmap* Mask)
{
    const int32_t slot = TakeFreeSlot();
    Replace(slot, Image, Mask);
    FUsedCount++;
    return slot;
}

int32_t TGlyphList::AddMaskedGlyph(TBitmap* Image, TColor MaskColor)
{
    const int32_t slot = TakeFreeSlot();
    ReplaceMasked(slot, Image, MaskColor);
    FUsedCount++;
    return slot;
}

// Out-of-range slots and slots that are already free are ignored, so releasing twice cannot push
// the count below the slots really in use.
void TGlyphList::ReleaseSlot(int32_t Slot)
{
    if (Slot >= 0 && Slot < static_cast<int32_t>(FSlotUsed.size()) && FSlotUsed[static_cast<size_t>(Slot)]) {
        FUsedCount--;
        FSlotUsed[static_cast<size_t>(Slot)] = false;
    }
}

// ---- TGlyphCache ----

TGlyphList* TGlyphCache::AcquireList(int32_t AWidth, int32_t AHeight)
{
    // Searches from the back, so the most recently added list of the requested size is returned.
    for (auto it = FGlyphLists.rbegin(); it != FGlyphLists.rend(); ++it)
        if ((*it)->Width() == AWidth && (*it)->Height() == AHeight)
            return it->get();
    FGlyphLists.push_back(std::make_unique<TGlyphList>(AWidth, AHeight));
    return FGlyphLists.back().get();
}

void TGlyphCache::ReleaseList(TGlyphList* List)
{
    // A null list or one with slots still in use is kept; erase_if destroys the owning unique_ptr,
    // so callers must drop their pointer afterwards, as Invalidate does.
    if (!List || List->UsedCount() != 0)
        return;
    std::erase_if(FGlyphLists, [List](const std::unique_ptr<TGlyphList>& L) { return L.get() == List; });
}

// ---- TQvButtonGlyph ----

TQvButtonGlyph::TQvButtonGlyph() : FOriginal(std::make_unique<TBitmap>())
{
    // Routes every change of the bitmap, including the Assign in SetGlyph, to GlyphChanged.
    FOriginal->OnChange = [this](TObject* Sender) { GlyphChanged(Sender); };
    if (!SharedGlyphCache)
        SharedGlyphCache = std::make_unique<TGlyphCache>();
}

TQvButtonGlyph::~TQvButtonGlyph()
{
    // OnChange is detached first, so resetting FOriginal below cannot call GlyphChanged on an
    // object that is being destroyed.
    FOriginal->OnChange = nullptr;
    Invalidate();
    FOriginal.reset();
    if (SharedGlyphCache && SharedGlyphCache->IsEmpty())
        SharedGlyphCache.reset();
}

void TQvButtonGlyph::Invalidate()
{
    // Each cached state slot is returned before the list itself is offered back to the cache.
    for (int32_t& slot : FIndexs) {
        if (FGlyphList && slot != -1)
            FGlyphList->ReleaseSlot(slot);
        slot = -1;
    }
    // The cache removes the list only if no other glyph still holds a slot in it.
    if (SharedGlyphCache)
        SharedGlyphCache->ReleaseList(FGlyphList);
    // Cleared so that the next Create call acquires a list matching the current cell size.
    FGlyphList = nullptr;
}

void TQvButtonGlyph::GlyphChanged(TObject* Sender)
{
    // Only changes of this glyph's own bitmap count.
    if (Sender != FOriginal.get())
        return;
    Invalidate();
    const int32_t w = FOriginal->Width(), h = FOriginal->Height();
    if (h > 0) {
        // The framework bitmap's automatic transparent colour: its bottom-left pixel.
        if (w > 0)
            FTransparentColor = FOriginal->PixelColor(0, h - 1) & ~0x02000000;
        // The cell count is only taken from a width that is an exact multiple of the height. A
        // 64x16 strip gives 4 cells, and 112x16 would give 7, which falls back to 1. A 50x16 strip
        // leaves FNumGlyphs unchanged.
        if (w % h == 0) {
            int32_t n = w / h;
            if (n > 5)
                n = 1;
            SetNumGlyphs(n);
        }
    }
    if (OnChange)
        OnChange(this);
}

void TQvButtonGlyph::SetGlyph(const TBitmap* Value)
{
    // Assign fires GlyphChanged, which invalidates again and works out the cell count from the new
    // size.
    Invalidate();
    FOriginal->Assign(Value);
}

void TQvButtonGlyph::SetNumGlyphs(int32_t Value)
{
    // Zero, negative and unchanged values are ignored; any other value changes the cell width, so
    // the cached images are dropped.
    if (Value != FNumGlyphs && Value > 0) {
        Invalidate();
        FNumGlyphs = Value;
    }
}

TColor TQvButtonGlyph::MapColor(TColor Color) const
{
    // These colours pass through unchanged so the later colour mask still removes them from the
    // grey image.
    if (Color == FTransparentColor || ColorToRGB(Color) == ColorToRGB(clBtnFace))
        return Color;
    const auto c = static_cast<uint32_t>(ColorToRGB(Color));
    // The weights add up to 256, so the shift keeps g in 0..255. For example, the low byte 0xFF
    // alone gives 77*255 >> 8 = 76.
    const uint32_t g = (77 * (c & 0xFF) + 150 * ((c >> 8) & 0xFF) + 29 * ((c >> 16) & 0xFF)) >> 8;
    return static_cast<TColor>(g | g << 8 | g << 16);
}

TGlyphList* TQvButtonGlyph::AcquireGlyphList(int32_t AWidth, int32_t AHeight)
{
    // The list is fixed on the first call; later calls return it whatever size is asked for, until
    // Invalidate clears it.
    if (!FGlyphList) {
        if (!SharedGlyphCache)
            SharedGlyphCache = std::make_unique<TGlyphCache>();
        FGlyphList = SharedGlyphCache->AcquireList(AWidth, AHeight);
    }
    return FGlyphList;
}

namespace {

// Only the brush colour is set; callers fill the bitmap themselves, by CopyRect, FillRect or
// per-pixel writes.
std::unique_ptr<TBitmap> FaceBitmap(int32_t W, int32_t H, TColor Brush)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf32bit);
    b->SetSize(W, H);
    b->Canvas()->Brush.Color = Brush;
    return b;
}

}  // namespace

int32_t TQvButtonGlyph::CreateButtonGlyph(TQvButtonState State)
{
    // Without a down image the down button shows the up image.
    if (State == rbsDown && FNumGlyphs < 3)
        State = rbsUp;
    // Made images are cached per state until Invalidate.
    if (FIndexs[State] != -1)
        return FIndexs[State];
    if (FOriginal->Width() == 0 || FOriginal->Height() == 0 || FOriginal->Empty())
        return -1;
    const int32_t w = FOriginal->Width() / FNumGlyphs, h = FOriginal->Height();
    // The strip is narrower than its cell count, for example a width of 3 with 4 cells makes w 0.
    if (w <= 0)
        return -1;
    AcquireGlyphList(w, h);
    auto tmp = FaceBitmap(w, h, clBtnFace);
    // The cell number is the state's numeric value when the strip has that many cells, otherwise
    // cell 0. For a 64x16 strip of 4 cells, cell 2 is src {32, 0, 48, 16}.
    const int32_t index = State < FNumGlyphs ? State : 0;
    const TRect src{index * w, 0, (index + 1) * w, h};
    const TRect dst{0, 0, w, h};
    auto copyCell = [&] {
        tmp->Canvas()->CopyRect(dst, FOriginal->Canvas(), src);
        FIndexs[State] = FGlyphList->AddMaskedGlyph(tmp.get(), FTransparentColor);
    };
    switch (State) {
    case rbsUp:
    case rbsDown:
    case rbsExclusive: copyCell(); break;
    case rbsDisabled:
        if (FNumGlyphs > 1) {
            copyCell();
        } else {
            // With a single image the disabled look is generated from the whole strip, which is
            // that one cell, and the result is masked by the face colour rather than
            // FTransparentColor.
            auto disabled = CreateDisabledBitmap(FOriginal.get(), clBlack);
            FIndexs[State] = FGlyphList->AddMaskedGlyph(disabled.get(), ColorToRGB(clBtnFace));
        }
        break;
    case rbsInactive:
        if (FNumGlyphs == 5) {
            copyCell();
        } else {
            // A grey copy of the first image.
            for (int32_t x = 0; x < w; x++)
                for (int32_t y = 0; y < h; y++)
                    tmp->Canvas()->SetPixels(x, y, MapColor(FOriginal->PixelColor(x, y)));
            FIndexs[State] = FGlyphList->AddMaskedGlyph(tmp.get(), FTransparentColor);
        }
        break;
    }
    return FIndexs[State];
}

int32_t TQvButtonGlyph::CreateImageGlyph(TQvButtonState State, TImageList* Images, int32_t ImageIndex)
{
    // A down image is never made from an image list; it is folded into the up slot.
    if (State == rbsDown)
        State = rbsUp;
    // The cached slot does not depend on ImageIndex or Images, so a different image needs
    // Invalidate first.
    if (FIndexs[State] != -1)
        return FIndexs[State];
    if (!Images || Images->Width() == 0 || Images->Height() == 0 || Images->Count() == 0)
        return -1;
    const int32_t w = Images->Width(), h = Images->Height();
    AcquireGlyphList(w, h);
    auto tmp = FaceBitmap(w, h, clWhite);
    TCanvas* c = tmp->Canvas();
    switch (State) {
    case rbsUp:
    case rbsDown:
    case rbsExclusive: {
        // The colour image is drawn on white, and a separate monochrome mask is drawn with
        // ILD_MASK and passed to AddGlyph.
        c->FillRect(Rect(0, 0, w, h));
        ImageList_Draw(Images, ImageIndex, c, 0, 0, ILD_NORMAL);
        TBitmap mask;
        mask.SetMonochrome(true);
        mask.SetSize(w, h);
        mask.Canvas()->Brush.Color = clWhite;
        mask.Canvas()->FillRect(Rect(0, 0, w, h));
        ImageList_Draw(Images, ImageIndex, mask.Canvas(), 0, 0, ILD_MASK);
        FIndexs[State] = FGlyphList->AddGlyph(tmp.get(), &mask);
        break;
    }
    case rbsDisabled:
        // The embossed drawing sits on the face colour, which then becomes the mask colour.
        c->Brush.Color = clBtnFace;
        c->FillRect(Rect(0, 0, w, h));
        ImageListDrawDisabled(Images, c, 0, 0, ImageIndex, clBtnHighlight, clBtnShadow, true);
        FIndexs[State] = FGlyphList->AddMaskedGlyph(tmp.get(), ColorToRGB(clBtnFace));
        break;
    case rbsInactive:
        c->Brush.Color = clBtnFace;
        c->FillRect(Rect(0, 0, w, h));
        // The image is drawn over the face and greyed in place; face pixels survive MapColor, so
        // masking by the face colour removes the background.
        ImageList_Draw(Images, ImageIndex, c, 0, 0, ILD_NORMAL);
        for (int32_t x = 0; x < w; x++)
            for (int32_t y = 0; y < h; y++)
                c->SetPixels(x, y, MapColor(c->Pixels(x, y)));
        FIndexs[State] = FGlyphList->AddMaskedGlyph(tmp.get(), ColorToRGB(clBtnFace));
        break;
    }
    return FIndexs[State];
}

TPoint TQvButtonGlyph::DrawButtonGlyph(TCanvas* Canvas, int32_t X, int32_t Y, TQvButtonState State)
{
    if (FOriginal->Width() == 0 || FOriginal->Height() == 0 || FOriginal->Empty())
        return TPoint{};
    const int32_t slot = CreateButtonGlyph(State);
    if (slot < 0)
        return TPoint{};
    ImageList_Draw(FGlyphList, slot, Canvas, X, Y, ILD_NORMAL);
    // The size comes from the list, which is sized to one cell.
    return TPoint{FGlyphList->Width(), FGlyphList->Height()};
}

TPoint TQvButtonGlyph::DrawButtonImage(TCanvas* Canvas, int32_t X, int32_t Y, TImageList* Images, int32_t ImageIndex,
                                       TQvButtonState State)
{
    if (!Images || ImageIndex < 0 || ImageIndex >= Images->Count())
        return TPoint{};
    // Only the inactive state goes through the cache; the disabled and normal states draw straight
    // from Images.
    if (State == rbsDisabled) {
        ImageListDrawDisabled(Images, Canvas, X, Y, ImageIndex, clBtnHighlight, clBtnShadow, true);
    } else if (State == rbsInactive) {
        const int32_t slot = CreateImageGlyph(State, Images, ImageIndex);
        if (slot >= 0)
            ImageList_Draw(FGlyphList, slot, Canvas, X, Y, ILD_NORMAL);
    } else {
        ImageList_Draw(Images, ImageIndex, Canvas, X, Y, ILD_NORMAL);
    }
    // The image-list size is returned even when the inactive slot could not be made.
    return TPoint{Images->Width(), Images->Height()};
}

void TQvButtonGlyph::DrawPopupMark(TCanvas* Canvas, int32_t X, int32_t Y, TQvButtonState State)
{
    auto mark = [Canvas](int32_t X, int32_t Y, TColor Color) {
        // Row r spans X+r to X+6-r at Y-1+r, which gives widths of 7, 5, 3 and 1.
        for (int32_t row = 0; row < 4; row++)
            for (int32_t x = X + row; x <= X + 6 - row; x++)
                Canvas->SetPixels(x, Y - 1 + row, Color);
    };
    if (State == rbsDisabled) {
        // The highlight copy, offset by one pixel, is drawn before the shadow copy over it, to
        // give an etched look.
        mark(X + 1, Y + 1, clBtnHighlight);
        mark(X, Y, clBtnShadow);
    } else {
        mark(X, Y, clBtnText);
    }
}

std::string TQvButtonGlyph::MinimizeCaption(TCanvas* Canvas, const std::string& Caption, int32_t BufferLength,
                                            int32_t Width)
{
    // A negative BufferLength is treated as 0.
    const size_t limit = static_cast<size_t>(std::max(0, BufferLength));
    if (WordWrap)
        return Caption.substr(0, limit);
    TStringList lines;
    lines.SetText(Caption);
    std::string s;
    for (int32_t i = 0; i < lines.Count(); i++) {
        if (i > 0)
            s += sLineBreak;
        s += MinimizeText(lines.Strings(i), Canvas, Width);
    }
    // Strips trailing bytes up to and including space, which covers the line break left by the
    // last line.
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.pop_back();
    return s.substr(0, limit);
}

void TQvButtonGlyph::DrawButtonText(TCanvas* Canvas, const std::string& Caption, TRect TextBounds,
                                    TQvButtonState State, uint32_t Flags)
{
    // Clear brush so the text does not paint its own background over the glyph or face.
    Canvas->Brush.Style = bsClear;
    // Drawn from a copy of at most 255 characters, in both states.
    const std::string text = Caption.substr(0, 255);
    const uint32_t format = Flags | WordWrapFlag(WordWrap) | DT_VCENTER;
    if (State == rbsDisabled) {
        // The disabled text is drawn twice, first in highlight one pixel down and right, then in
        // shadow at the bounds.
        TRect r{TextBounds.Left + 1, TextBounds.Top + 1, TextBounds.Right + 1, TextBounds.Bottom + 1};
        Canvas->Font.Color = clBtnHighlight;
        DrawText(Canvas, text, static_cast<int32_t>(text.size()), r, format);
        Canvas->Font.Color = clBtnShadow;
        DrawText(Canvas, text, static_cast<int32_t>(text.size()), TextBounds, format);
    } else {
        DrawText(Canvas, text, -1, TextBounds, format);
    }
}

void TQvButtonGlyph::CalcButtonLayout(TCanvas* Canvas, const TRect& Client, std::string& Caption,
                                      TButtonLayout Layout, int32_t Margin, int32_t Spacing, bool PopupMark,
                                      TPoint& GlyphPos, TRect& TextBounds, uint32_t Flags, TImageList* Images,
                                      int32_t ImageIndex)
{
    const TPoint C{Client.Right - Client.Left, Client.Bottom - Client.Top};
    TPoint G{};
    if (Images && Images->Width() > 0 && ImageIndex >= 0 && ImageIndex < Images->Count())
        G = TPoint{Images->Width(), Images->Height()};
    else
        G = TPoint{FOriginal->Width() / FNumGlyphs, FOriginal->Height()};
    const bool horizontal = Layout == blGlyphLeft || Layout == blGlyphRight;
    TPoint M{};
    if (horizontal) {
        // Room for the text along the layout axis. For example, a 100-wide client with a 16-wide
        // glyph, Margin -1, Spacing 4 and a mark gives 100-16-0-4-9 = 71.
        M.X = C.X - G.X - (Margin != -1 ? Margin : 0) - (Spacing != -1 ? Spacing : 0) - (PopupMark ? 9 : 0);
        M.Y = C.Y;
    } else {
        M.X = C.X;
        M.Y = C.Y - G.Y - (Margin != -1 ? Margin : 0) - (Spacing != -1 ? Spacing : 0);
    }
    M = TPoint{Max(0, M.X), Max(0, M.Y)};
    Caption = MinimizeCaption(Canvas, Caption, 255, M.X);
    TPoint T{};
    if (Caption.empty()) {
        TextBounds = TRect{};
    } else {
        TextBounds = TRect{0, 0, M.X, 0};
        // DT_CALCRECT only measures, giving the text size inside the width limit; the next two
        // lines clamp it to the room in M.
        DrawText(Canvas, Caption, -1, TextBounds, DT_CALCRECT | DT_CENTER | DT_VCENTER | WordWrapFlag(WordWrap) | Flags);
        TextBounds.Bottom = Max(TextBounds.Top, TextBounds.Top + Min(M.Y, HeightOf(TextBounds)));
        TextBounds.Right = Max(TextBounds.Left, TextBounds.Left + Min(M.X, WidthOf(TextBounds)));
        T = TPoint{WidthOf(TextBounds), HeightOf(TextBounds)};
    }
    // The mark goes beside the text, or beside a glyph that is not left of it.
    if (PopupMark) {
        // Without a glyph, or with the glyph on the left, the text is widened by 9 for the mark;
        // otherwise the glyph is widened by 6.
        if (G.X == 0 || G.Y == 0 || Layout == blGlyphLeft)
            T.X += 9;
        else if (G.X > 0)
            G.X += 6;
    }
    TPoint textPos{};
    if (horizontal) {
        GlyphPos.Y = C.Y / 2 - G.Y / 2;
        textPos.Y = C.Y / 2 - T.Y / 2;
    } else {
        GlyphPos.X = C.X / 2 - G.X / 2;
        textPos.X = C.X / 2 - T.X / 2;
    }
    // This comes after M was computed, so it only affects placement.
    if (T.X == 0 || G.X == 0)
        Spacing = 0;
    auto axis = [horizontal](const TPoint& P) { return horizontal ? P.X : P.Y; };
    if (Margin == -1 && Spacing == -1) {
        // For example, with C=100, G=16 and T=40, Margin = 44/3 = 14, which equals Spacing. The
        // glyph goes at 14 and the text at 44.
        Margin = (axis(C) - (axis(G) + axis(T))) / 3;
        Spacing = Margin;
    } else if (Margin == -1) {
        // This centres glyph, spacing and text as one group. With Spacing 4, Margin = 50-30 = 20.
        Margin = axis(C) / 2 - (axis(G) + Spacing + axis(T)) / 2;
    } else if (Spacing == -1) {
        // This centres the text in the room after the glyph. With Margin 4, Spacing = 80/2-20 =
        // 20.
        Spacing = (axis(C) - (Margin + axis(G))) / 2 - axis(T) / 2;
    }
    switch (Layout) {
    case blGlyphLeft:
        GlyphPos.X = Margin;
        textPos.X = GlyphPos.X + G.X + Spacing;
        break;
    case blGlyphRight:
        GlyphPos.X = C.X - Margin - G.X;
        textPos.X = GlyphPos.X - Spacing - T.X;
        break;
    case blGlyphTop:
        GlyphPos.Y = Margin;
        textPos.Y = GlyphPos.Y + G.Y + Spacing;
        break;
    case blGlyphBottom:
        GlyphPos.Y = C.Y - Margin - G.Y;
        textPos.Y = GlyphPos.Y - Spacing - T.Y;
        break;
    }
    // Positions so far are relative to the client. The measured bounds start at the origin, so
    // they are shifted by textPos plus the client offset.
    GlyphPos.X += Client.Left;
    GlyphPos.Y += Client.Top;
    const int32_t dx = textPos.X + Client.Left, dy = textPos.Y + Client.Top;
    TextBounds = TRect{TextBounds.Left + dx, TextBounds.Top + dy, TextBounds.Right + dx, TextBounds.Bottom + dy};
}

TRect TQvButtonGlyph::Draw(TCanvas* Canvas, const TRect& Client, const std::string& Caption, TButtonLayout Layout,
                           int32_t Margin, int32_t Spacing, bool PopupMark, TQvButtonState State, uint32_t Flags)
{
    return DrawEx(Canvas, Client, Caption, Layout, Margin, Spacing, PopupMark, nullptr, -1, State, Flags);
}

TRect TQvButtonGlyph::DrawEx(TCanvas* Canvas, const TRect& Client, const std::string& Caption, TButtonLayout Layout,
                             int32_t Margin, int32_t Spacing, bool PopupMark, TImageList* Images, int32_t ImageIndex,
                             TQvButtonState State, uint32_t Flags)
{
    // Copied because CalcButtonLayout replaces the caption with its shortened form.
    std::string caption = Caption;
    TPoint glyphPos{};
    TRect bounds{};
    CalcButtonLayout(Canvas, Client, caption, Layout, Margin, Spacing, PopupMark, glyphPos, bounds, Flags, Images,
                     ImageIndex);
    // The same test as in CalcButtonLayout, so the size used for layout matches the size that is
    // drawn.
    const bool useImage = Images && ImageIndex >= 0 && ImageIndex < Images->Count() && Images->Width() > 0;
    const TPoint P = useImage ? DrawButtonImage(Canvas, glyphPos.X, glyphPos.Y, Images, ImageIndex, State)
                              : DrawButtonGlyph(Canvas, glyphPos.X, glyphPos.Y, State);
    DrawButtonText(Canvas, caption, bounds, State, Flags);
    if (PopupMark) {
        TPoint at;
        if (Layout != blGlyphLeft && (FOriginal->Width() > 0 || useImage)) {
            at = TPoint{glyphPos.X + P.X + 1, glyphPos.Y + P.Y / 2};
        } else {
            // With no caption, subtracting the mark's 7-pixel width centres it in the client.
            at.X = !caption.empty() ? bounds.Right + 3 : (Client.Left + Client.Right - 7) / 2;
            at.Y = bounds.Top + HeightOf(bounds) / 2;
        }
        DrawPopupMark(Canvas, at.X, at.Y, State);
    }
    return bounds;
}

// ---- TButtonImage ----

TButtonImage::TButtonImage() : FGlyph(std::make_unique<TQvButtonGlyph>()) {}

TButtonImage::~TButtonImage() = default;

void TButtonImage::Draw(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Margin, int32_t Spacing, TButtonLayout Layout,
                        const TFont* Font, uint32_t Flags)
{
    DrawEx(Canvas, X, Y, Margin, Spacing, Layout, Font, nullptr, -1, Flags);
}

void TButtonImage::DrawEx(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Margin, int32_t Spacing,
                          TButtonLayout Layout, const TFont* Font, TImageList* Images, int32_t ImageIndex,
                          uint32_t Flags)
{
    const TColor brushColor = Canvas->Brush.Color;
    // The restorer below holds a reference to this copy, which is declared first and so outlives
    // it.
    const TFont savedFont = Canvas->Font;
    struct TRestore {
        TCanvas* C;
        TColor Brush;
        const TFont& Font;
        // Restores the brush colour and font on every way out of DrawEx.
        ~TRestore()
        {
            C->Brush.Color = Brush;
            C->Font = Font;
        }
    } restore{Canvas, brushColor, savedFont};
    TRect r{X, Y, X + ButtonSize.X, Y + ButtonSize.Y};
    Canvas->Brush.Color = clBtnFace;
    Canvas->Brush.Style = bsSolid;
    Canvas->FillRect(r);
    Frame3D(Canvas, r, clBtnShadow, clWindowFrame, 1);
    Frame3D(Canvas, r, clBtnHighlight, clBtnShadow, 1);
    if (Font)
        Canvas->Font = *Font;
    // Always drawn in the up state, with no drop-down mark.
    FGlyph->DrawEx(Canvas, r, Caption, Layout, Margin, Spacing, false, Images, ImageIndex, rbsUp, Flags);
}

}  // namespace qv
