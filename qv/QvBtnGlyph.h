// The glyph engine of the QV buttons: one image per button state made on
// demand from a strip of one to five images or from an image list (an
// embossed disabled image and a grey inactive image are made when the strip
// lacks them), kept in image lists shared by every glyph of the same size;
// the layout of glyph, caption and drop-down mark in a button, and drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Graphics.h"
#include "platform/gui/ImgList.h"
#include "qv/QvCtrlTypes.h"

namespace qv {

using QvCtrlTypes::TButtonLayout;
using QvCtrlTypes::TQvButtonState;

// DrawText flags of the word-wrap switch and of an alignment.
uint32_t WordWrapFlag(bool WordWrap);
uint32_t AlignmentFlag(QvCtrlTypes::TAlignment Alignment);

// An image list whose slots are freed and reused.
class TGlyphList : public TImageList {
public:
    TGlyphList(int32_t AWidth, int32_t AHeight);

    int32_t AddGlyph(TBitmap* Image, TBitmap* Mask);
    int32_t AddMaskedGlyph(TBitmap* Image, TColor MaskColor);
    // The image stays in the list for the next glyph.
    void ReleaseSlot(int32_t Slot);
    int32_t UsedCount() const { return FUsedCount; }

private:
    // The lowest free slot; the list grows by an empty image when none is free.
    int32_t TakeFreeSlot();
    std::vector<bool> FSlotUsed;
    int32_t FUsedCount = 0;
};

// The process's glyph lists, one per glyph size in use.
class TGlyphCache {
public:
    // The newest list of exactly this size, or a new one.
    TGlyphList* AcquireList(int32_t AWidth, int32_t AHeight);
    // Frees the list once no glyph uses a slot of it.
    void ReleaseList(TGlyphList* List);
    bool IsEmpty() const { return FGlyphLists.empty(); }
    int32_t ListCount() const { return static_cast<int32_t>(FGlyphLists.size()); }

private:
    std::vector<std::unique_ptr<TGlyphList>> FGlyphLists;
};

// Created by the first glyph object, freed with the last.
extern std::unique_ptr<TGlyphCache> SharedGlyphCache;

class TQvButtonGlyph : public TObject {
public:
    TQvButtonGlyph();
    ~TQvButtonGlyph() override;
    TQvButtonGlyph(const TQvButtonGlyph&) = delete;
    TQvButtonGlyph& operator=(const TQvButtonGlyph&) = delete;

    // Releases every state image (they are made again when next drawn).
    void Invalidate();
    TBitmap* Glyph() const { return FOriginal.get(); }
    // Takes a copy.
    void SetGlyph(const TBitmap* Value);
    int32_t NumGlyphs() const { return FNumGlyphs; }
    // Values of 0 are ignored.
    void SetNumGlyphs(int32_t Value);
    TColor TransparentColor() const { return FTransparentColor; }
    TGlyphList* GlyphList() const { return FGlyphList; }
    // The slot of a state's image, -1 before it is made.
    int32_t StateIndex(TQvButtonState State) const { return FIndexs[State]; }

    bool WordWrap = false;
    QvCtrlTypes::TAlignment Alignment = QvCtrlTypes::taCenter;
    std::function<void(TObject* Sender)> OnChange;

    // Grey for the inactive image: (77 R + 150 G + 29 B) shr 8; the
    // transparent colour and the button face stay.
    TColor MapColor(TColor Color) const;
    int32_t CreateButtonGlyph(TQvButtonState State);
    int32_t CreateImageGlyph(TQvButtonState State, TImageList* Images, int32_t ImageIndex);
    // Return the size drawn, (0, 0) for nothing.
    TPoint DrawButtonGlyph(TCanvas* Canvas, int32_t X, int32_t Y, TQvButtonState State);
    TPoint DrawButtonImage(TCanvas* Canvas, int32_t X, int32_t Y, TImageList* Images, int32_t ImageIndex,
                           TQvButtonState State);
    // The drop-down triangle, 7 pixels wide at row Y - 1 down to 1 at Y + 2.
    void DrawPopupMark(TCanvas* Canvas, int32_t X, int32_t Y, TQvButtonState State);
    // At most BufferLength bytes; without word wrap each line shortened to Width.
    std::string MinimizeCaption(TCanvas* Canvas, const std::string& Caption, int32_t BufferLength, int32_t Width);
    void DrawButtonText(TCanvas* Canvas, const std::string& Caption, TRect TextBounds, TQvButtonState State,
                        uint32_t Flags);
    // Margin and Spacing of -1 are computed. Caption becomes the shortened
    // caption that is drawn.
    void CalcButtonLayout(TCanvas* Canvas, const TRect& Client, std::string& Caption, TButtonLayout Layout,
                          int32_t Margin, int32_t Spacing, bool PopupMark, TPoint& GlyphPos, TRect& TextBounds,
                          uint32_t Flags, TImageList* Images, int32_t ImageIndex);
    // Return the text bounds.
    TRect Draw(TCanvas* Canvas, const TRect& Client, const std::string& Caption, TButtonLayout Layout,
               int32_t Margin, int32_t Spacing, bool PopupMark, TQvButtonState State, uint32_t Flags);
    TRect DrawEx(TCanvas* Canvas, const TRect& Client, const std::string& Caption, TButtonLayout Layout,
                 int32_t Margin, int32_t Spacing, bool PopupMark, TImageList* Images, int32_t ImageIndex,
                 TQvButtonState State, uint32_t Flags);

private:
    void GlyphChanged(TObject* Sender);
    TGlyphList* AcquireGlyphList(int32_t AWidth, int32_t AHeight);

    std::unique_ptr<TBitmap> FOriginal;
    TGlyphList* FGlyphList = nullptr;  // owned by the cache
    int32_t FIndexs[5] = {-1, -1, -1, -1, -1};
    TColor FTransparentColor = clFuchsia;
    int32_t FNumGlyphs = 1;
};

// A complete raised button (face, frame, glyph and caption) drawn at a point
// of any canvas, without a control.
class TButtonImage : public TObject {
public:
    TButtonImage();
    ~TButtonImage() override;

    void Invalidate() { FGlyph->Invalidate(); }
    int32_t NumGlyphs() const { return FGlyph->NumGlyphs(); }
    void SetNumGlyphs(int32_t Value) { FGlyph->SetNumGlyphs(Value); }
    bool WordWrap() const { return FGlyph->WordWrap; }
    void SetWordWrap(bool Value) { FGlyph->WordWrap = Value; }
    TBitmap* Glyph() const { return FGlyph->Glyph(); }
    void SetGlyph(const TBitmap* Value) { FGlyph->SetGlyph(Value); }
    QvCtrlTypes::TAlignment Alignment() const { return FGlyph->Alignment; }
    void SetAlignment(QvCtrlTypes::TAlignment Value) { FGlyph->Alignment = Value; }

    TPoint ButtonSize{24, 23};
    std::string Caption;

    void Draw(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Margin, int32_t Spacing, TButtonLayout Layout,
              const TFont* Font, uint32_t Flags);
    void DrawEx(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Margin, int32_t Spacing, TButtonLayout Layout,
                const TFont* Font, TImageList* Images, int32_t ImageIndex, uint32_t Flags);

private:
    std::unique_ptr<TQvButtonGlyph> FGlyph;
};

}  // namespace qv
