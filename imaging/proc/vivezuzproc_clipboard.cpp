// TVivezUzProc: the clipboard exchange and the selection's erase and crop.
// Copies put a device-independent bitmap always and the raw bitmap block on
// request; pastes prefer the raw block. Pasted payloads come from any program,
// so each is read with its size and checked in full before the image or the
// undo store changes.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/pixel/vivezuzproc_dib.h"
#include "imaging/pixel/vivezuzproc_resample.h"
#include "imaging/proc/vivezuzproc.h"
#include "platform/gui/Clipboard.h"

const uint32_t IERAWCLIPFORMAT = RegisterClipboardFormat(IERAWCLIPFORMAT_NAME);

namespace {

// The clipboard open for the scope of an operation; closed on the way out,
// also when the operation raises.
class TClipboardScope {
public:
    TClipboardScope() : FOpen(Clipboard()->Open()) {}
    ~TClipboardScope()
    {
        if (FOpen)
            Clipboard()->Close();
    }
    TClipboardScope(const TClipboardScope&) = delete;
    TClipboardScope& operator=(const TClipboardScope&) = delete;
    bool IsOpen() const { return FOpen; }

private:
    bool FOpen;
};

std::vector<uint8_t> RawBlockOf(TIEBitmap* bitmap)
{
    std::vector<uint8_t> block(static_cast<size_t>(bitmap->CalcRAWSize()));
    bitmap->SaveRAWToBufferOrStream(block.data(), nullptr);
    return block;
}

void CopyPalette(TIEBitmap* source, TIEBitmap* dest)
{
    for (int32_t i = 0; i < source->GetPaletteLen() && i < dest->GetPaletteLen(); ++i)
        dest->SetPalette(i, source->GetPalette(i));
}

// A bitmap of `like`'s pixel format and palette, width x height.
void AllocateLike(TIEBitmap& dest, TIEBitmap* like, int32_t width, int32_t height)
{
    dest.Allocate(width, height, like->GetPixelFormat());
    CopyPalette(like, &dest);
}

// The raw block on the clipboard read into `dest`: false, with `dest` as it
// was, when there is none or it is refused.
bool ReadRawBlock(TIEBitmap& dest)
{
    const std::vector<uint8_t> block = Clipboard()->GetAsHandle(IERAWCLIPFORMAT);
    return !block.empty() && dest.LoadRAWFromBufferOrStream(block.data(), block.size(), nullptr);
}

// The clipboard's DIB read into `dest`: false when there is none or it is refused.
bool ReadDib(TIEBitmap& dest)
{
    const std::vector<uint8_t> dib = Clipboard()->GetDIB();
    return !dib.empty() && _CopyDIB2BitmapEx(dib.data(), dib.size(), &dest) != 0;
}

enum class TPasteSource { None, Raw, Dib };

// The clipboard's image into `pasted`, the raw block preferred; once it has
// been read, under AutoUndo, the undo entry. None when neither is there or
// the one there is refused (a refused raw block does not fall back to the DIB).
TPasteSource ReadPasted(TVivezUzProc& proc, TIEBitmap& pasted, const std::string& caption)
{
    TPasteSource source = TPasteSource::None;
    if (Clipboard()->HasFormat(IERAWCLIPFORMAT)) {
        if (ReadRawBlock(pasted))
            source = TPasteSource::Raw;
    } else if (Clipboard()->HasFormat(CF_DIB)) {
        if (ReadDib(pasted))
            source = TPasteSource::Dib;
    }
    if (source != TPasteSource::None && proc.AutoUndo())
        proc.SaveUndoCaptioned(caption, ieuImage);
    return source;
}

// Puts the DIB of the rectangle of `dibSource` (0, 0, 0, 0: all of it) and,
// when raw, the raw block of `rawSource` on the open clipboard, emptying it
// first. False when there is nothing to put.
bool PutBitmaps(TIEBitmap* dibSource, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TIEBitmap* rawSource,
                bool raw)
{
    if (dibSource->IsEmpty())
        return false;
    const TIEDIBBlock dib = _CopyBitmaptoDIBEx(dibSource, x1, y1, x2, y2);
    std::vector<uint8_t> block;
    if (raw)
        block = RawBlockOf(rawSource);
    Clipboard()->Clear();
    Clipboard()->SetDIB(dib.data(), dib.size());
    if (raw)
        Clipboard()->SetAsHandle(IERAWCLIPFORMAT, block);
    return true;
}

// What GetReSel gives of the attached view's selection.
struct TSelection {
    bool Selected = false;
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // X2, Y2 exclusive
    TIEMask* Mask = nullptr;
    // The mask when it holds pixels, else nullptr.
    TIEMask* Drawn() const { return Mask && !Mask->IsEmpty() ? Mask : nullptr; }
};

TSelection SelectionOf(TVivezUzProc& proc)
{
    TSelection s;
    const TPoint* polygon;
    int32_t count;
    s.Selected = proc.GetReSel(s.X1, s.Y1, s.X2, s.Y2, polygon, count, s.Mask);
    return s;
}

}  // namespace

void _ClearSelMaskEx(TIEBitmap* bitmap, TIEMask* mask, TColor colour)
{
    if (!bitmap || !mask || mask->IsEmpty())
        return;
    TIEBitmap fill;
    AllocateLike(fill, bitmap, mask->X2 - mask->X1 + 1, mask->Y2 - mask->Y1 + 1);
    fill.Fill(colour);
    mask->CopyIEBitmap(bitmap, &fill, false, true, false);
}

// ------------------------------------------------------------------- copies

bool TVivezUzProc::PutSelection(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TIEMask* mask, bool raw)
{
    if (FIEBitmap->IsEmpty() || x2 <= x1 || y2 <= y1)
        return false;
    if (!mask || mask->IsEmpty()) {
        // The rectangle, with its alpha channel in the raw block.
        TIEBitmap part;
        if (raw) {
            AllocateLike(part, FIEBitmap, x2 - x1, y2 - y1);
            FIEBitmap->CopyRectTo(&part, x1, y1, 0, 0, x2 - x1, y2 - y1);
            if (FIEBitmap->GetHasAlphaChannel()) {
                TIEBitmap* alpha = part.GetAlphaChannel();
                FIEBitmap->GetAlphaChannel()->CopyRectTo(alpha, x1, y1, 0, 0, x2 - x1, y2 - y1);
                alpha->SyncFull();
            }
        }
        return PutBitmaps(FIEBitmap, x1, y1, x2, y2, &part, raw);
    }
    // The mask's box: for other programs the unselected pixels in the
    // background colour; in the raw block black and transparent.
    TIEBitmap box;
    AllocateLike(box, FIEBitmap, mask->X2 - mask->X1 + 1, mask->Y2 - mask->Y1 + 1);
    box.Fill(Background());
    mask->CopyIEBitmap(&box, FIEBitmap, true, false, false);
    TIEBitmap masked;
    if (raw) {
        FIEBitmap->CopyWithMask1(&masked, mask, 0);
        CopyPalette(FIEBitmap, &masked);
    }
    return PutBitmaps(&box, 0, 0, 0, 0, &masked, raw);
}

void TVivezUzProc::CopyToClipboard(bool raw)
{
    if (!MakeConsistentBitmap({}))
        return;
    TClipboardScope clipboard;
    if (clipboard.IsOpen())
        PutBitmaps(FIEBitmap, 0, 0, 0, 0, FIEBitmap, raw);
}

void TVivezUzProc::SelCopyToClip(bool raw)
{
    if (!MakeConsistentBitmap({}))
        return;
    const TSelection sel = SelectionOf(*this);
    if (!sel.Selected) {
        CopyToClipboard(raw);
        return;
    }
    TClipboardScope clipboard;
    if (clipboard.IsOpen())
        PutSelection(sel.X1, sel.Y1, sel.X2, sel.Y2, sel.Mask, raw);
}

bool TVivezUzProc::SelCutToClip(bool raw)
{
    if (!MakeConsistentBitmap({}))
        return false;
    const TSelection sel = SelectionOf(*this);
    if (!sel.Selected)
        return false;
    {
        // A cut erases only what it could copy: with the clipboard held by
        // someone else the pixels would otherwise survive nowhere.
        TClipboardScope clipboard;
        if (!clipboard.IsOpen() || !PutSelection(sel.X1, sel.Y1, sel.X2, sel.Y2, sel.Mask, raw))
            return false;
    }
    if (FAutoUndo)
        SaveUndoCaptioned("SelCutToClip", ieuImage);
    if (sel.Drawn())
        _ClearSelMaskEx(FIEBitmap, sel.Mask, Background());
    else
        FIEBitmap->FillRect(sel.X1, sel.Y1, sel.X2 - 1, sel.Y2 - 1, Background());
    Update();
    return true;
}

// ------------------------------------------------------------------- pastes

void TVivezUzProc::PasteFromClipboard()
{
    if (!MakeConsistentBitmap({}))
        return;
    TClipboardScope clipboard;
    if (!clipboard.IsOpen())
        return;
    if (Clipboard()->HasFormat(IERAWCLIPFORMAT)) {
        // Read aside first: a refused block leaves the image and the undo
        // store alone. A refused block does not fall back to the DIB.
        const std::vector<uint8_t> block = Clipboard()->GetAsHandle(IERAWCLIPFORMAT);
        {
            TIEBitmap probe;
            probe.SetLocation(ieMemory);
            if (block.empty() || !probe.LoadRAWFromBufferOrStream(block.data(), block.size(), nullptr))
                return;
        }
        if (FAutoUndo)
            SaveUndoCaptioned("PasteFromClipboard", ieuImage);
        FIEBitmap->LoadRAWFromBufferOrStream(block.data(), block.size(), nullptr);
        Update();
        return;
    }
    if (Clipboard()->HasFormat(CF_DIB)) {
        const std::vector<uint8_t> dib = Clipboard()->GetDIB();
        {
            TIEBitmap probe;
            probe.SetLocation(ieMemory);
            if (dib.empty() || _CopyDIB2BitmapEx(dib.data(), dib.size(), &probe) == 0)
                return;
        }
        if (FAutoUndo)
            SaveUndoCaptioned("PasteFromClipboard", ieuImage);
        _CopyDIB2BitmapEx(dib.data(), dib.size(), FIEBitmap);
        Update();
    }
}

void TVivezUzProc::PointPasteFromClip(int32_t x, int32_t y, bool mergeAlpha)
{
    if (!MakeConsistentBitmap({}))
        return;
    if (FView) {
        const TPoint p = FView->SelectionPointToBitmap(TPoint{x, y});
        x = p.X;
        y = p.Y;
    }
    TClipboardScope clipboard;
    if (!clipboard.IsOpen())
        return;
    const std::string caption = "PointPasteFromClip " + std::to_string(x) + "," + std::to_string(y);
    TIEBitmap pasted;
    pasted.SetLocation(ieMemory);
    const TPasteSource source = ReadPasted(*this, pasted, caption);
    if (source == TPasteSource::Dib) {
        pasted.CopyRectTo(FIEBitmap, 0, 0, x, y, pasted.GetWidth(), pasted.GetHeight());
    } else if (source == TPasteSource::Raw) {
        // Everything selected, with the box where the pasted image lands; the
        // copy skips what falls outside the image.
        const int64_t right = int64_t(x) + pasted.GetWidth() - 1, bottom = int64_t(y) + pasted.GetHeight() - 1;
        const bool lands = !pasted.IsEmpty() && x < FIEBitmap->GetWidth() && y < FIEBitmap->GetHeight() &&
                           right >= 0 && bottom >= 0 && right <= std::numeric_limits<int32_t>::max() &&
                           bottom <= std::numeric_limits<int32_t>::max();
        if (lands) {
            TIEMask mask;
            mask.AllocateBits(FIEBitmap->GetWidth(), FIEBitmap->GetHeight(), 1);
            mask.Fill(255);
            mask.X1 = x;
            mask.Y1 = y;
            mask.X2 = static_cast<int32_t>(right);
            mask.Y2 = static_cast<int32_t>(bottom);
            if (mergeAlpha && pasted.GetHasAlphaChannel())
                mask.CombineWithAlpha(pasted.GetAlphaChannel(), x, y, false);
            pasted.CopyWithMask2(FIEBitmap, &mask);
        }
    } else {
        return;
    }
    Update();
}

void TVivezUzProc::SelPasteInto(bool stretch, bool mergeAlpha)
{
    if (!MakeConsistentBitmap({}))
        return;
    const TSelection sel = SelectionOf(*this);
    if (!sel.Selected) {
        PasteFromClipboard();
        return;
    }
    const int32_t x1 = sel.X1, y1 = sel.Y1, x2 = sel.X2, y2 = sel.Y2;
    TIEMask* mask = sel.Drawn();
    if (x2 <= x1 || y2 <= y1)
        return;
    TClipboardScope clipboard;
    if (!clipboard.IsOpen())
        return;
    const std::string caption = stretch ? "SelPasteFromClipStretch" : "SelPasteFromClip";
    TIEBitmap pasted;
    pasted.SetLocation(ieMemory);
    const TPasteSource source = ReadPasted(*this, pasted, caption);
    if (source == TPasteSource::None)
        return;
    TIEBitmap fitted;
    AllocateLike(fitted, &pasted, x2 - x1, y2 - y1);
    _IEBmpStretchEx(&pasted, &fitted);
    if (source == TPasteSource::Dib) {
        if (mask && !stretch)
            mask->CopyIEBitmap(FIEBitmap, &fitted, false, true, false);
        else
            fitted.CopyRectTo(FIEBitmap, 0, 0, x1, y1, x2 - x1, y2 - y1);
    } else {
        // The raw block goes in through the mask with its alpha channel,
        // whichever of the two operations asked.
        if (pasted.GetHasAlphaChannel()) {
            TIEBitmap* alpha = fitted.GetAlphaChannel();
            _IEBmpStretchEx(pasted.GetAlphaChannel(), alpha);
            alpha->SyncFull();
            // The view's own selection keeps this narrowing.
            if (mergeAlpha && mask)
                mask->CombineWithAlpha(alpha, x1, y1, false);
        }
        if (mask) {
            fitted.CopyWithMask2(FIEBitmap, mask);
        } else {
            fitted.CopyRectTo(FIEBitmap, 0, 0, x1, y1, x2 - x1, y2 - y1);
            if (fitted.GetHasAlphaChannel())
                fitted.GetAlphaChannel()->CopyRectTo(FIEBitmap->GetAlphaChannel(), 0, 0, x1, y1, x2 - x1, y2 - y1);
        }
    }
    Update();
}

void TVivezUzProc::SelPasteFromClip(bool mergeAlpha)
{
    SelPasteInto(false, mergeAlpha);
}

void TVivezUzProc::SelPasteFromClipStretch(bool mergeAlpha)
{
    SelPasteInto(true, mergeAlpha);
}

// ---------------------------------------------------------- erase and crop

void TVivezUzProc::Clear()
{
    RunOperation({}, "Clear", iepsImage, [&](const TIEProcArea& area) { area.Bitmap->Fill(Background()); });
}

void TVivezUzProc::ClearSel()
{
    // An empty mask changes no pixel.
    RunOperation({}, "ClearSel", iepsImage, [&](const TIEProcArea& area) {
        _ClearSelMaskEx(area.Bitmap, SelectionOf(*this).Drawn(), Background());
    });
}

void TVivezUzProc::CropSel()
{
    // The undo entry comes before the selection is looked at.
    RunOperation({}, "CropSel", iepsImage, [&](const TIEProcArea& area) {
        TIEBitmap* b = area.Bitmap;
        const TSelection sel = SelectionOf(*this);
        if (TIEMask* mask = sel.Drawn(); sel.Selected && mask) {
            TIEBitmap box;
            AllocateLike(box, b, mask->X2 - mask->X1 + 1, mask->Y2 - mask->Y1 + 1);
            box.Fill(Background());
            // Unselected pixels become transparent.
            mask->CopyIEBitmap(&box, b, true, false, true);
            b->Assign(&box);
            if (b->GetHasAlphaChannel()) {
                TIEBitmap* alpha = b->GetAlphaChannel();
                alpha->SyncFull();
                if (alpha->Full)
                    b->RemoveAlphaChannel();
            }
        }
    });
}
