// Text, memo and line label drawing; in-place editing of texts and memos;
// text curves.
#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/vect/ietextc.h"
#include "imaging/vect/ievect_geom.h"
#include "platform/base/Numbers.h"
#include "platform/gui/GraphicsQt.h"
#include "platform/gui/GraphicsTextAngle.h"
#include "platform/gui/GraphicsTextShaper.h"

namespace {

// Clamps to plus or minus 2^30, leaving int32 headroom for the glyph box sizes added to the
// result; for example 5000000000 becomes 1073741824.
int32_t Far(int64_t V)
{
    return static_cast<int32_t>(std::clamp<int64_t>(V, -(int64_t(1) << 30), int64_t(1) << 30));
}

// Halves rounding towards minus infinity: 5 gives 2, -5 gives -((5+1)/2) = -3, where plain integer
// division would give -2.
int32_t FloorHalf(int32_t V)
{
    return V >= 0 ? V / 2 : -((-V + 1) / 2);
}

// Stops at the first NUL or at the end of the array, so a name filling the whole array is still
// read only within it.
std::string FaceName(const TLogFont& Lf)
{
    return std::string(Lf.lfFaceName, strnlen(Lf.lfFaceName, sizeof Lf.lfFaceName));
}

TFontStyles StylesOf(const TLogFont& Lf)
{
    // A weight of 700 or more counts as bold; italic, underline and strike-out map one to one from
    // their flags.
    return static_cast<TFontStyles>((Lf.lfWeight >= 700 ? FontStyleBit(fsBold) : 0) |
                                    (Lf.lfItalic ? FontStyleBit(fsItalic) : 0) |
                                    (Lf.lfUnderline ? FontStyleBit(fsUnderline) : 0) |
                                    (Lf.lfStrikeOut ? FontStyleBit(fsStrikeOut) : 0));
}

// The canvas font from the record's logical font at Height, in Color.
void SelectLogFont(TCanvas* Canvas, TIEVObject& Obj, int32_t Height, TColor Color)
{
    // A missing logical font is created on the record itself, so callers may dereference
    // Obj.LogFont afterwards; the quality is also written back into the record.
    if (!Obj.LogFont)
        Obj.LogFont = TLogFont{};
    Obj.LogFont->lfQuality = 4;  // antialiased
    // With an empty face name the canvas keeps its current font name.
    if (Obj.LogFont->lfFaceName[0])
        Canvas->Font.Name = FaceName(*Obj.LogFont);
    Canvas->Font.Height = Height;
    Canvas->Font.Style = StylesOf(*Obj.LogFont);
    Canvas->Font.Color = Color;
}

// The code points of UTF-8 text, one string each.
std::vector<std::string> Characters(const std::string& Text)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < Text.size();) {
        size_t n = 1;
        const auto c = static_cast<uint8_t>(Text[i]);
        // The lead byte alone sets the length: 0xF0 and up 4 bytes, 0xE0 up 3, 0xC0 up 2, anything
        // else (ASCII or a stray continuation byte) 1.
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        // A sequence cut short at the end keeps only the bytes left; "a" followed by a lone 0xE2
        // yields "a" and the 0xE2 byte.
        n = std::min(n, Text.size() - i);
        out.push_back(Text.substr(i, n));
        i += n;
    }
    return out;
}

// Horizontal and vertical offsets of a text of size (Tw, Th) turned by
// Theta in a box of (W, H).
void TextOffsets(TIEAlignment Align, int32_t W, int32_t H, int32_t Tw, int32_t Th, double Theta, int32_t& Dx,
                 int32_t& Dy)
{
    const double c = std::cos(Theta), s = std::sin(Theta);
    // Centres the turned text vertically; with no turn, H=40 and Th=20 give Dy=10.
    Dy = FloorHalf(Trunc32(H - Th * c + Tw * s));
    switch (Align) {
    // With no turn and W=100, Tw=60, left gives Dx=0, right 40 and centred 20; for left alignment
    // the Th*s term shifts the start so a turned text stays inside the box.
    case iejLeft: Dx = std::abs(Trunc32(Th * s)); break;
    case iejRight: Dx = Trunc32(W - Tw * c); break;
    default: Dx = FloorHalf(Trunc32(W - Tw * c - Th * s)); break;
    }
}

// Text output clipped to Clip (Right and Bottom left out), within any clip
// the canvas already has.
void ClippedText(TCanvas* Canvas, const TRect& Clip, int32_t X, int32_t Y, const std::string& Text,
                 int32_t Escapement)
{
    // The old clip is copied before it is replaced so it can be restored afterwards; the new clip
    // is intersected with it rather than widening it.
    const TRegion* old = Canvas->ClipRegion();
    const TRegion saved = old ? *old : TRegion();
    const bool had = old != nullptr;
    TRegion r = TRegion::FromRect(Clip.Left, Clip.Top, Clip.Right, Clip.Bottom);
    if (had)
        r = TRegion::Combine(saved, r, RGN_AND);
    Canvas->SetClipRegion(&r);
    const TBrushStyle bs = Canvas->Brush.Style;
    // Clear brush so the text has no background fill over the box already drawn.
    Canvas->Brush.Style = bsClear;
    // Escapements that are whole turns, such as 0, 3600 or -7200, use the plain TextOut.
    if (Escapement % 3600 == 0)
        Canvas->TextOut(X, Y, Text);
    else
        TextOutTurned(Canvas, X, Y, Text, Escapement, false);
    Canvas->Brush.Style = bs;
    // Restores the previous clip, or removes clipping if there was none.
    Canvas->SetClipRegion(had ? &saved : nullptr);
}

}  // namespace

// ------------------------------------------------------------- drawing

void TVivezUzVect::DrawObjectText(TCanvas* Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TIEVObject& Obj,
                                  int hobj, double, double Zy, bool DrawingAlpha, TRect& Extent)
{
    // Handles are non-negative, so an ObjTextEditMode of -1 never matches; an edited memo draws
    // nothing and an edited text draws only its frame, while the editing control shows the
    // content.
    const bool edited = hobj >= 0 && hobj == ObjTextEditMode;
    if (Obj.Kind == iekMEMO) {
        if (edited)
            return;
        TIETextMemo memo;
        memo.TextBuf = Obj.Text.value_or(std::string());
        // Formats and character info are moved into the memo and moved back after painting, so the
        // object holds them again before returning.
        memo.Formats = std::move(Obj.MemoFormats);
        memo.CharFormat = std::move(Obj.MemoCharInfo);
        memo.Zoom = Zy;
        memo.MarginLeft = Obj.MemoMarginLeft;
        memo.MarginTop = Obj.MemoMarginTop;
        memo.MarginRight = Obj.MemoMarginRight;
        memo.MarginBottom = Obj.MemoMarginBottom;
        if (Obj.LogFont) {
            if (Obj.LogFont->lfFaceName[0])
                memo.BaseFont.Name = FaceName(*Obj.LogFont);
            memo.BaseFont.Style = StylesOf(*Obj.LogFont);
            memo.BaseFont.Height = Obj.LogFont->lfHeight;
        }
        memo.BaseFont.Color = Obj.PenColor;
        memo.TextBrush = TBrush{Obj.BrushColor, Obj.BrushStyle};
        memo.FillBrush = memo.TextBrush;
        memo.Alignment = Obj.TextAlign;
        memo.DrawingAlpha = DrawingAlpha;
        memo.SetFontLocked(Obj.FontLocked);
        memo.AutoGrow = Obj.TextAutoSize;
        memo.LineSpace = Obj.MemoLineSpace;
        memo.BorderPen.Color = Obj.MemoBorderColor;
        memo.BorderPen.Style = Obj.MemoBorderStyle;
        memo.FixedHeight = Obj.MemoFixedHeight;
        // Set only while GetMemoFormattedString renders this handle; the memo's formatted text is
        // then kept in FLastFormattedText.
        memo.CaptureText = hobj >= 0 && hobj == FFormattedMemo;
        memo.Init();
        if (DrawingAlpha) {
            Canvas->Font.Color = Obj.PenColor;
            Canvas->Brush.Color = Obj.BrushColor;
        }
        // Size includes both corners: x1=10, x2=50 gives a width of 41.
        memo.PaintTo(Canvas, X1, Y1, std::abs(Obj.x2 - Obj.x1) + 1, std::abs(Obj.y2 - Obj.y1) + 1);
        // The text is written back only if the object had one, so an absent text stays absent.
        if (Obj.Text)
            Obj.Text = std::move(memo.TextBuf);
        Obj.MemoFormats = std::move(memo.Formats);
        Obj.MemoCharInfo = std::move(memo.CharFormat);
        if (memo.CaptureText)
            FLastFormattedText = memo.FormattedText;
        return;
    }
    if (edited) {
        const TBrushStyle bs = Canvas->Brush.Style;
        Canvas->Brush.Style = bsClear;
        Canvas->Rectangle(X1 - 1, Y1 - 1, X2 + 1, Y2 + 1);
        Canvas->Brush.Style = bs;
        return;
    }
    if (!Obj.Text)
        return;
    const TFont savedFont = Canvas->Font;
    const int32_t lfh = Obj.LogFont ? Obj.LogFont->lfHeight : 0;
    // A zero logical height makes the font fill the box height; otherwise it scales by Zy, e.g. 20
    // at Zy 1.5 gives 30.
    SelectLogFont(Canvas, Obj, lfh == 0 ? Y2 - Y1 : Trunc32(lfh * Zy), Obj.PenColor);
    // LogFont exists here because SelectLogFont creates it when missing.
    const int32_t esc = Obj.LogFont->lfEscapement;
    // Escapement is in tenths of a degree: 900 becomes pi/2 radians.
    const double theta = esc / 10.0 * M_PI / 180.0;
    if (Obj.Curve.empty()) {
        const TSize ext = Canvas->TextExtent(*Obj.Text);
        int32_t dx, dy;
        TextOffsets(Obj.TextAlign, X2 - X1, Y2 - Y1, ext.cx, ext.cy, theta, dx, dy);
        // The +1 makes the box cover X2 and Y2, since the rectangle leaves out its right and
        // bottom edges.
        Canvas->Rectangle(X1, Y1, X2 + 1, Y2 + 1);
        ClippedText(Canvas, Rect(X1, Y1, X2, Y2), X1 + dx, Y1 + dy, *Obj.Text, esc);
    } else {
        // Curve points are fractions of the box, scaled here to pixels relative to X1, Y1;
        // characters are then spaced at equal steps of the curve's total length.
        const std::vector<std::string> chars = Characters(*Obj.Text);
        const double w = std::abs(X2 - X1), h = std::abs(Y2 - Y1);
        std::vector<TDPoint> pts(Obj.Curve.size());
        for (size_t i = 0; i < pts.size(); ++i)
            pts[i] = TDPoint{w * Obj.Curve[i].X, h * Obj.Curve[i].Y};
        double len = 0;
        for (size_t i = 1; i < pts.size(); ++i)
            len += std::hypot(pts[i].X - pts[i - 1].X, pts[i].Y - pts[i - 1].Y);
        // Empty text or a non-finite length, possible with curve points read from files, draws
        // nothing along the curve.
        if (!chars.empty() && std::isfinite(len)) {
            // Step is the length per character, truncated: a length of 100 with 4 characters gives
            // 25.
            const double step = Trunc(len / double(chars.size()));
            TTextShaper* shaper = CurrentTextShaper();
            const TBrushStyle bs = Canvas->Brush.Style;
            Canvas->Brush.Style = bsClear;
            size_t next = 0;
            TDPoint c = pts[0];
            double a = 0;
            for (size_t k = 1; k < pts.size() && next < chars.size(); ++k) {
                const TDPoint v = pts[k];
                a += std::hypot(v.X - c.X, v.Y - c.Y);
                // Each character is drawn at the current point c before c advances one step
                // towards v; one 100-long segment with step 25 puts characters at 0, 25, 50 and
                // 75. With step 0 the remaining characters all land on c, and a zero a skips a
                // character undrawn.
                while (a >= step && next < chars.size()) {
                    if (a != 0) {
                        const TDPoint n{c.X + (v.X - c.X) * step / a, c.Y + (v.Y - c.Y) * step / a};
                        const double ddx = n.X - c.X, ddy = n.Y - c.Y;
                        int32_t r;
                        // -10 means follow the curve; any other value is a fixed angle in tenths
                        // of a degree.
                        if (Obj.CurveCharRot != -10) {
                            r = Obj.CurveCharRot;
                        } else if (std::abs(ddx) >= 0.01) {
                            // Y is negated because screen Y grows downwards; leftward steps add
                            // 180, so ddx=-1, ddy=0 gives 1800.
                            double deg = std::atan(-ddy / ddx) * 180.0 / M_PI;
                            if (ddx < 0)
                                deg += 180.0;
                            r = Trunc32(deg * 10 + 0.5);
                        } else {
                            r = ddy > 0 ? 2700 : 900;
                        }
                        // Curve points come from files: keep far points far, without overflow.
                        const int32_t px = Far(int64_t(X1) + Trunc32(c.X));
                        const int32_t py = Far(int64_t(Y1) + Trunc32(c.Y));
                        TextOutTurned(Canvas, px, py, chars[next], r, true);
                        const TSize box = shaper->GlyphBox(Canvas->Font, chars[next]);
                        // The glyph box is added on both sides of the point, since the turned
                        // glyph may extend in either direction.
                        IEVGrowRect(Extent, px, py);
                        IEVGrowRect(Extent, px - box.cx, py - box.cy);
                        IEVGrowRect(Extent, px + box.cx, py + box.cy);
                        c = n;
                    }
                    a -= step;
                    ++next;
                }
                // a keeps the leftover length, so spacing carries across segment joins.
                c = v;
            }
            Canvas->Brush.Style = bs;
        }
    }
    Canvas->Font = savedFont;
}

void TVivezUzVect::DrawObjectLineLabel(TCanvas* Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                                       TIEVObject& Obj, double, double Zy, TRect& Extent)
{
    if (!Obj.Text)
        return;
    // For ielEnd the corners are swapped so the label sits at the line's end instead of its start.
    if (Obj.LabelPos == ielEnd) {
        std::swap(X1, X2);
        std::swap(Y1, Y2);
    }
    const TFont savedFont = Canvas->Font;
    const TBrush savedBrush = Canvas->Brush;
    const int32_t lfh = Obj.LogFont ? Obj.LogFont->lfHeight : 0;
    // Unlike texts, a zero logical height is not replaced by the box height here.
    SelectLogFont(Canvas, Obj, Trunc32(lfh * Zy), Obj.PenColor);
    const int32_t esc = Obj.LogFont->lfEscapement;
    const TSize ext = Canvas->TextExtent(*Obj.Text);
    // The box lies on the side away from the other end: X1=10, X2=100 and a text 30 wide give
    // left=-20, right=10.
    const int32_t left = X1 < X2 ? X1 - ext.cx : X1;
    const int32_t top = Y1 < Y2 ? Y1 - ext.cy : Y1;
    const int32_t right = left + ext.cx, bottom = top + ext.cy;
    int32_t dx, dy;
    TextOffsets(Obj.TextAlign, right - left, bottom - top, ext.cx, ext.cy, esc / 10.0 * M_PI / 180.0, dx, dy);
    // The label colour is resolved to RGB before it becomes the brush colour.
    Canvas->Brush = TBrush{static_cast<TColor>(ColorToRGB(Obj.LabelBrushColor)), Obj.LabelBrushStyle};
    Canvas->Rectangle(left, top, right + 1, bottom + 1);
    IEVGrowRect(Extent, left, top);
    // The +1 matches the pixel the rectangle extends past right and bottom.
    IEVGrowRect(Extent, right + 1, bottom + 1);
    ClippedText(Canvas, Rect(left, top, right, bottom), left + dx, top + dy, *Obj.Text, esc);
    Canvas->Font = savedFont;
    Canvas->Brush = savedBrush;
}

std::string TVivezUzVect::GetMemoFormattedString(int hobj)
{
    // Missing objects and non-memos give an empty string; so does a memo being edited, because
    // DrawObjectText returns before painting it.
    TIEVObject* o = GetObj(hobj);
    if (!o || o->Kind != iekMEMO)
        return std::string();
    const int32_t w = std::abs(o->x2 - o->x1) + 1, h = std::abs(o->y2 - o->y1) + 1;
    TBitmap scratch;
    scratch.SetPixelFormat(pf24bit);
    // The bitmap is kept between 1 and 4096 pixels per side, but the full box size is passed for
    // layout.
    scratch.SetSize(std::clamp(w, 1, 4096), std::clamp(h, 1, 4096));
    // Setting FFormattedMemo makes DrawObjectText capture the formatted text; it is reset to -1
    // right after so normal drawing does not capture.
    FFormattedMemo = hobj;
    FLastFormattedText.clear();
    TRect extent;
    DrawObjectText(scratch.Canvas(), 0, 0, w - 1, h - 1, *o, hobj, 1.0, 1.0, false, extent);
    FFormattedMemo = -1;
    return FLastFormattedText;
}

// ------------------------------------------------------- in-place editing

void TVivezUzVect::SetObjTextEditMode(int hobj)
{
    // Asking for the handle already being edited does nothing.
    if (hobj == ObjTextEditMode)
        return;
    // Any current edit ends before the new handle is checked, so an invalid handle still ends it.
    CancelInteracts();
    if (!IsValidObj(hobj) || hobj < 0)
        return;
    // The selection is replaced by the edited object alone.
    UnSelAllObjectsNU();
    AddSelObjectNS(hobj);
    ObjTextEditMode = hobj;
    ActivateTextEdit();
    Update();
}

void TVivezUzVect::ActivateTextEdit()
{
    TIEVObject* o = GetObj(ObjTextEditMode);
    // Objects that are not editable texts or memos reset the edit handle to -1, so nothing is
    // treated as being edited.
    if (!o || !o->TextEditable || (o->Kind != iekTEXT && o->Kind != iekMEMO)) {
        ObjTextEditMode = -1;
        return;
    }
    if (o->Kind == iekTEXT) {
        // The edit controls are created once, on first use, and reused for later edits.
        if (!FTextEdit) {
            FTextEdit = new TIEEdit(viewport());
            connect(FTextEdit, &QLineEdit::textChanged, this, [this] { TextEditOnChange(); });
            FTextEdit->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { TextEditKeyDown(Key, Shift); };
        }
        FEditKind = iekTEXT;
        // Geometry and font are set before the text is loaded.
        UpdateTextEdit();
        {
            // Signals are blocked so loading the text does not run TextEditOnChange and resize the
            // object.
            const QSignalBlocker quiet(FTextEdit);
            FTextEdit->setText(QString::fromStdString(o->Text.value_or(std::string())));
        }
        FTextEdit->show();
        FTextEdit->setFocus();
    } else {
        if (!FMemoEdit) {
            FMemoEdit = new TIETextControl(viewport());
            FMemoEdit->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { MemoEditKeyDown(Key, Shift); };
        }
        FMemoEdit->BackgroundSource = BackBuffer();
        FEditKind = iekMEMO;
        UpdateTextEdit();
        // The control edits copies; the object keeps valid data until the
        // edit is written back.
        FMemoEdit->TextBuf = o->Text.value_or(std::string());
        FMemoEdit->Formats = o->MemoFormats;
        FMemoEdit->CharFormat = o->MemoCharInfo;
        FMemoEdit->Init();
        FMemoEdit->OnCursorMoved = OnTextEditCursorMoved;
        FMemoEdit->show();
        FMemoEdit->setFocus();
        // The memo is initialised from the copied buffers before it is shown and painted.
        FMemoEdit->Paint();
    }
    if (OnActivateTextEdit)
        OnActivateTextEdit(this);
}

void TVivezUzVect::UpdateTextEdit()
{
    const TIEVObject* o = GetObj(ObjTextEditMode);
    // Does nothing unless an edit is active.
    if (!o || FEditKind == iekNONE)
        return;
    // Min and max let boxes with reversed corners map to a proper screen rectangle.
    const int32_t l = XBmp2Scr(std::min(o->x1, o->x2)), t = YBmp2Scr(std::min(o->y1, o->y2));
    const int32_t r = XBmp2Scr(std::max(o->x1, o->x2)), b = YBmp2Scr(std::max(o->y1, o->y2));
    const TLogFont lf = o->LogFont.value_or(TLogFont{});
    if (FEditKind == iekTEXT && FTextEdit) {
        FTextEdit->setGeometry(l, t, r - l, b - t);
        FTextEditFont.Name = lf.lfFaceName[0] ? FaceName(lf) : FTextEditFont.Name;
        // The zoom is a percentage: height 20 at zoom 200 gives 40; a zero height fills the box.
        FTextEditFont.Height = lf.lfHeight != 0 ? Trunc32(lf.lfHeight * ZoomY() / 100.0) : b - t;
        FTextEditFont.Style = StylesOf(lf);
        FTextEditFont.Color = o->PenColor;
        FTextEdit->setFont(TFontToQFont(FTextEditFont));
        QPalette pal = FTextEdit->palette();
        pal.setColor(QPalette::Text, TColorToQColor(o->PenColor));
        // A non-solid brush shows the view's background behind the text instead of the brush
        // colour.
        pal.setColor(QPalette::Base, TColorToQColor(o->BrushStyle != bsSolid ? Background() : o->BrushColor));
        FTextEdit->setPalette(pal);
    } else if (FEditKind == iekMEMO && FMemoEdit) {
        FMemoEdit->setGeometry(l, t, r - l + 1, b - t + 1);
        FMemoEdit->MarginLeft = o->MemoMarginLeft;
        FMemoEdit->MarginTop = o->MemoMarginTop;
        FMemoEdit->MarginRight = o->MemoMarginRight;
        FMemoEdit->MarginBottom = o->MemoMarginBottom;
        if (lf.lfFaceName[0])
            FMemoEdit->BaseFont.Name = FaceName(lf);
        FMemoEdit->BaseFont.Style = StylesOf(lf);
        FMemoEdit->BaseFont.Color = o->PenColor;
        // The memo gets the unscaled height and applies its Zoom factor itself.
        FMemoEdit->BaseFont.Height = lf.lfHeight;
        FMemoEdit->TextBrush = TBrush{o->BrushColor, o->BrushStyle};
        FMemoEdit->FillBrush = FMemoEdit->TextBrush;
        FMemoEdit->Alignment = o->TextAlign;
        FMemoEdit->SetFontLocked(o->FontLocked);
        FMemoEdit->AutoGrow = o->TextAutoSize;
        FMemoEdit->LineSpace = o->MemoLineSpace;
        FMemoEdit->BorderPen.Color = o->MemoBorderColor;
        FMemoEdit->BorderPen.Style = o->MemoBorderStyle;
        FMemoEdit->FixedHeight = o->MemoFixedHeight;
        FMemoEdit->Zoom = ZoomY() / 100.0;
    }
}

void TVivezUzVect::TextEditOnChange()
{
    TIEVObject* o = GetObj(ObjTextEditMode);
    // Only texts with automatic size follow typing.
    if (!o || !FTextEdit || !o->TextAutoSize)
        return;
    TTextShaper* shaper = CurrentTextShaper();
    // Widths are measured in the edit font at screen scale, then divided by the zoom fraction to
    // get image units.
    const int32_t w = shaper->Width(FTextEditFont, FTextEdit->text().toStdString());
    const int32_t m = shaper->Width(FTextEditFont, "M");
    FTextEdit->resize(w, FTextEdit->height());
    // One "M" width is added as room for the next character: w=90, m=10 at zoom 200 give x2 = x1 +
    // 50.
    o->x2 = o->x1 + Trunc32((w + m) / (ZoomX() / 100.0));
    Update();
}

void TVivezUzVect::TextEditKeyDown(uint16_t& Key, TShiftState Shift)
{
    // The handler runs first and may change Key; setting it to 0 keeps Enter and Escape from
    // ending the edit.
    if (OnTextKeyDown)
        OnTextKeyDown(this, Key, Shift);
    if (Key == 13) {
        // Ending the editing announces the change, once.
        Key = 0;
        CancelInteracts();
    } else if (Key == 27) {
        Key = 0;
        // Escape first undoes on the edit control, then ends editing.
        FTextEdit->undo();
        CancelInteracts();
    }
}

void TVivezUzVect::MemoEditKeyDown(uint16_t& Key, TShiftState Shift)
{
    if (OnTextKeyDown)
        OnTextKeyDown(this, Key, Shift);
    // Only Escape ends memo editing; Enter stays with the memo.
    if (Key == 27) {
        Key = 0;
        CancelInteracts();
    }
}

void TVivezUzVect::RemoveTextEdit()
{
    if (ObjTextEditMode < 0 || FEditKind == iekNONE)
        return;
    const TIEVObjectKind kind = FEditKind;
    // The edit kind is cleared before anything else, so a nested call while writing back returns
    // at the check above.
    FEditKind = iekNONE;
    TIEVObject* o = GetObj(ObjTextEditMode);
    if (kind == iekTEXT && FTextEdit) {
        const std::string text = FTextEdit->text().toStdString();
        if (o) {
            o->Text = text;
            if (!FVectDestroying && o->TextAutoSize)
                o->x2 = o->x1 + Trunc32(CurrentTextShaper()->Width(FTextEditFont, text) / (ZoomX() / 100.0));
        }
        FTextEdit->hide();
    } else if (kind == iekMEMO && FMemoEdit) {
        // Unreferenced format entries are dropped before formats are moved into the object.
        FMemoEdit->RemoveUnreferenced();
        if (o) {
            if (!FVectDestroying && o->TextAutoSize)
                o->y2 = o->y1 + Trunc32(FMemoEdit->height() / (ZoomY() / 100.0));
            // An object without text and an empty buffer stays without text.
            if (o->Text || !FMemoEdit->TextBuf.empty())
                o->Text = std::move(FMemoEdit->TextBuf);
            o->MemoFormats = std::move(FMemoEdit->Formats);
            o->MemoCharInfo = std::move(FMemoEdit->CharFormat);
        }
        // The control's buffers are emptied after the move so the next edit starts from a known
        // empty state.
        FMemoEdit->TextBuf.clear();
        FMemoEdit->Formats.clear();
        FMemoEdit->CharFormat.clear();
        FMemoEdit->hide();
    }
    // While the view is being destroyed, sizes, callback and focus are skipped, but the change
    // notice is still sent.
    if (OnDeactivateTextEdit && !FVectDestroying)
        OnDeactivateTextEdit(this);
    if (!FVectDestroying)
        setFocus();
    DoVectorialChanged();
}

TIEMemoEditCharInfo TVivezUzVect::MemoEditingGetCharInfo()
{
    TIEMemoEditCharInfo info;
    // Outside memo editing a default-constructed info is returned.
    if (FEditKind == iekMEMO && FMemoEdit) {
        const TIECharInfo& f = FMemoEdit->CurFormat;
        info.Font.Name = IECharInfo::FontName(f);
        info.Font.Height = IECharInfo::Height(f);
        info.Font.Style = IECharInfo::Style(f);
        info.Font.Color = IECharInfo::Color(f);
        info.Align = IECharInfo::Align(f);
    }
    return info;
}

void TVivezUzVect::MemoEditingSetCharInfo(const TIEMemoEditCharInfo& Info)
{
    if (FEditKind != iekMEMO || !FMemoEdit)
        return;
    FMemoEdit->SetXFont(Info.Font);
    // Alignment is inserted only when it differs from the current format.
    if (Info.Align != IECharInfo::Align(FMemoEdit->CurFormat))
        FMemoEdit->InsertAlign(Info.Align);
    FMemoEdit->Paint();
    FMemoEdit->setFocus();
}

// ---------------------------------------------------------------- curves

void TVivezUzVect::SetObjTextCurve(int hobj, double X, double Y)
{
    // A handle ObjForSet rejects is ignored; points are fractions of the object's box.
    if (TIEVObject* o = ObjForSet(hobj))
        o->Curve.push_back(TDPoint{X, Y});
}

void TVivezUzVect::SetObjTextCurveShape(int hobj, TIECurve Curve, int32_t Phase, bool Inverted)
{
    TIEVObject* o = ObjForSet(hobj);
    if (!o)
        return;
    o->Curve.clear();
    // Phase is in degrees; step is one degree in radians.
    const double a = Phase * M_PI / 180.0, step = 0.01745329252;
    // Appends points from From towards To, one step at a time, the last one
    // on or past To.
    auto walk = [&](double From, double To, auto&& Point) {
        const bool up = To >= From;
        for (double r = From;; r += up ? step : -step) {
            Point(r);
            if (up ? r >= To : r <= To)
                break;
        }
    };
    // sin/2+0.5 and cos/2+0.5 map the circle into the unit box; r=0 is bottom centre (0.5, 1)
    // since Y grows downwards.
    auto round = [&](double r) { o->Curve.push_back(TDPoint{std::sin(r) / 2 + 0.5, std::cos(r) / 2 + 0.5}); };
    switch (Curve) {
    case iecNone: break;
    case iecEllipse:
        Inverted ? walk(a + 2 * M_PI, a, round) : walk(a, a + 2 * M_PI, round);
        break;
    case iecArc:
        // A half circle centred on the phase: phase 0 runs from the left (0, 0.5) through the
        // bottom to the right (1, 0.5); Inverted runs it the other way.
        Inverted ? walk(a + M_PI / 2, a - M_PI / 2, round) : walk(a - M_PI / 2, a + M_PI / 2, round);
        break;
    case iecCosine: {
        double s = 0;
        walk(a + 2 * M_PI, a, [&](double r) {
            // X advances 1/360 per point, about 0 to 1 over a full turn; Inverted has no effect on
            // this shape.
            s += 1.0 / 360;
            o->Curve.push_back(TDPoint{s, std::cos(r) / 2 + 0.5});
        });
        break;
    }
    case iecVertical:
        // Both straight shapes are two points across the box centre; Inverted swaps their
        // direction.
        o->Curve = Inverted ? std::vector<TDPoint>{{0.5, 0}, {0.5, 1}} : std::vector<TDPoint>{{0.5, 1}, {0.5, 0}};
        break;
    case iecHorizontal:
        o->Curve = Inverted ? std::vector<TDPoint>{{0, 0.5}, {1, 0.5}} : std::vector<TDPoint>{{1, 0.5}, {0, 0.5}};
        break;
    }
    Update();
}

void TVivezUzVect::SetObjTextCurveFromPolyline(int hobj, int hpoly)
{
    TIEVObject* o = ObjForSet(hobj);
    const TIEVObject* p = GetObj(hpoly);
    if (!o || !p)
        return;
    o->Curve.clear();
    // Points map into fractions of the polyline's base box: a base from 10 to 110 puts X=60 at
    // 0.5.
    const double w = std::abs(p->PolyBaseX2 - p->PolyBaseX1), h = std::abs(p->PolyBaseY2 - p->PolyBaseY1);
    // A flat base box gives 0 on that axis.
    for (const TPoint& q : p->PolyPoints)
        o->Curve.push_back(TDPoint{w > 0 ? (q.X - p->PolyBaseX1) / w : 0.0, h > 0 ? (q.Y - p->PolyBaseY1) / h : 0.0});
}
