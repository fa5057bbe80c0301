// Imaging annotations as vector objects: each annotation type maps to one
// object kind and back; fonts convert between points and the screen's
// pixels.
#include "imaging/vect/ievect_annot.h"

#include <cstring>
#include <memory>

#include "imaging/core/ieannot.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_values.h"
#include "imaging/core/vivezuzproc_helpers_colors.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/vect/ievect.h"
#include "platform/base/Numbers.h"

namespace {

// Adds one memo object for a text or note annotation, copying its rectangle, font and text with
// the given pen, brush and brush style, no border and left-aligned text.
void AddMemo(TVivezUzVect& V, const TIEImagingObject& A, TColor Pen, TColor Brush, TBrushStyle BrushStyle)
{
    const int h = V.AddNewObject();
    V.SetObjKind(h, iekMEMO);
    V.SetObjRect(h, A.GetRect());
    const TLogFont lf = A.GetLogFont();
    TFont font;
    // Converts points to pixels at the screen's vertical DPI and turns the sign over: an lfHeight
    // of 12 at 96 DPI gives 12 / 72 * 96 = 16, so Height is -16.
    font.Height = -Round32(lf.lfHeight / 72.0 * gSystemDPIY);
    // strnlen is bounded by the array, so a face name that fills all of lfFaceName with no
    // terminating zero still gives a bounded string.
    font.Name = std::string(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
    font.Style = IEExtractStylesFromLogFont(&lf);
    font.Color = Pen;
    V.SetObjFont(h, font);
    V.SetObjPenColor(h, Pen);
    V.SetObjBrushColor(h, Brush);
    V.SetObjBrushStyle(h, BrushStyle);
    V.SetObjMemoBorderStyle(h, psClear);
    V.SetObjTextAlign(h, iejLeft);
    V.SetObjFontLocked(h, true);
    V.SetObjText(h, A.Text);
}

// Writes object h's font and text back into A, undoing AddMemo's font conversion.
void SetFontAndText(TIEImagingObject& A, TVivezUzVect& V, int h)
{
    TLogFont lf = A.GetLogFont();
    // Converts pixels back to points: a font height of 16 at 96 DPI gives 16 / 96 * 72 = 12,
    // stored as lfHeight -12.
    lf.lfHeight = -Round32(V.GetObjFontHeight(h) / static_cast<double>(gSystemDPIY) * 72);
    // The array is zeroed and at most one byte less than its size is copied, so the name stays
    // zero-terminated; a longer name is cut.
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::strncpy(lf.lfFaceName, V.GetObjFontName(h).c_str(), sizeof lf.lfFaceName - 1);
    const TFontStyles st = V.GetObjFontStyles(h);
    // 700 and 400 are the bold and normal LOGFONT weights, so any other weight the annotation had
    // is replaced.
    lf.lfWeight = st & FontStyleBit(fsBold) ? 700 : 400;
    lf.lfItalic = st & FontStyleBit(fsItalic) ? 1 : 0;
    lf.lfUnderline = st & FontStyleBit(fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = st & FontStyleBit(fsStrikeOut) ? 1 : 0;
    A.SetLogFont(lf);
    std::string text;
    // A carriage return goes before each newline, so "a\nb" is stored as "a\r\nb".
    for (char c : V.GetObjText(h)) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    A.Text = text;
}

}  // namespace

// Objects are added to whatever View already holds, without clearing it. A null View does nothing,
// and annotation types with no case below are skipped.
void CopyToTVivezUzVect(const TIEImagingAnnot& Annot, TVivezUzVect* View)
{
    if (!View)
        return;
    TVivezUzVect& v = *View;
    for (int32_t i = 0; i < Annot.GetObjectsCount(); ++i) {
        // Annotations keep their points relative to their rectangle's top-left corner, while view
        // objects take absolute coordinates, so the point cases add r.Left and r.Top.
        const TIEImagingObject& a = *Annot.GetObject(i);
        const TRect r = a.GetRect();
        const TColor c1 = TRGB2TColor(a.GetColor1()), c2 = TRGB2TColor(a.GetColor2());
        switch (a.GetType()) {
        case ieiaImage: {
            const int h = v.AddNewObject();
            v.SetObjKind(h, iekBITMAP);
            v.SetObjRect(h, r);
            if (a.Image)
                v.SetObjBitmap(h, a.Image.get());
            break;
        }
        case ieiaStraightLine:
        case ieiaFreehandLine: {
            const bool line = a.GetType() == ieiaStraightLine;
            // A freehand stroke without points shows nothing; a line without
            // them takes its rectangle's diagonal.
            if (!line && a.Points.empty())
                break;
            const int h = v.AddNewObject();
            v.SetObjKind(h, line ? iekLINE : iekPOLYLINE);
            if (line) {
                TRect lr = r;
                // With two or more points, the line runs from the first point to the second,
                // shifted to absolute: r at (10,20) with points (0,0),(30,40) gives
                // (10,20)-(40,60). Later points are ignored.
                if (a.Points.size() >= 2)
                    lr = Rect(r.Left + a.Points[0].X, r.Top + a.Points[0].Y, r.Left + a.Points[1].X,
                              r.Top + a.Points[1].Y);
                v.SetObjRect(h, lr);
                v.SetObjBeginShape(h, iesNONE);
                v.SetObjEndShape(h, iesNONE);
            } else {
                std::vector<TPoint> pts;
                pts.reserve(a.Points.size());
                for (const TPoint& p : a.Points)
                    pts.push_back({r.Left + p.X, r.Top + p.Y});
                v.SetObjPolylinePoints(h, pts);
            }
            v.SetObjPenColor(h, c1);
            v.SetObjPenStyle(h, psSolid);
            v.SetObjPenWidth(h, a.GetLineWidth());
            // Highlighting is stored as half transparency (127 of 255). CopyFromTVivezUzVect reads
            // any value below 200 back as highlighting.
            v.SetObjTransparency(h, a.GetHighlighting() ? 127 : 255);
            break;
        }
        case ieiaHollowRect:
        case ieiaFilledRect: {
            const int h = v.AddNewObject();
            v.SetObjKind(h, iekBOX);
            v.SetObjRect(h, r);
            // A hollow rectangle is a Color1 outline with a clear brush, and a filled one is a
            // Color1 fill with no pen. CopyFromTVivezUzVect tells them apart by the clear brush.
            if (a.GetType() == ieiaHollowRect) {
                v.SetObjPenColor(h, c1);
                v.SetObjPenWidth(h, a.GetLineWidth());
                v.SetObjPenStyle(h, psSolid);
                v.SetObjBrushStyle(h, bsClear);
            } else {
                v.SetObjBrushColor(h, c1);
                v.SetObjBrushStyle(h, bsSolid);
                v.SetObjPenStyle(h, psClear);
            }
            v.SetObjBoxHighLight(h, a.GetHighlighting());
            break;
        }
        case ieiaTypedText:
        case ieiaTextFromFile:
        case ieiaTextStamp:
            // Text annotations draw in Color1 over a clear brush, so the white brush colour is
            // kept only as a value.
            AddMemo(v, a, c1, clWhite, bsClear);
            break;
        case ieiaAttachANote:
            // A note shows its text in Color2 on a solid Color1 fill. CopyFromTVivezUzVect takes
            // any brush that is not clear as the sign of a note.
            AddMemo(v, a, c2, c1, bsSolid);
            break;
        default:
            break;
        }
    }
}

void CopyFromTVivezUzVect(TIEImagingAnnot& Annot, TVivezUzVect* View)
{
    // Annot is cleared before the null check, so a null View leaves it empty.
    Annot.Clear();
    if (!View)
        return;
    TVivezUzVect& v = *View;
    for (int32_t i = 0; i < v.ObjectsCount(); ++i) {
        const int h = v.GetObjFromIndex(i);
        const TIEVObjectKind k = v.GetObjKind(h);
        auto a = std::make_unique<TIEImagingObject>();
        a->MarkFromVectorObject();
        // The rectangle is normalised so that Left <= Right and Top <= Bottom; a line drawn
        // leftwards or upwards has its corners swapped here.
        TRect r = v.GetObjRect(h);
        if (r.Left > r.Right)
            std::swap(r.Left, r.Right);
        if (r.Top > r.Bottom)
            std::swap(r.Top, r.Bottom);
        a->SetRect(r);
        const TRGB pen = TColor2TRGB(v.GetObjPenColor(h)), brush = TColor2TRGB(v.GetObjBrushColor(h));
        const bool clearBrush = v.GetObjBrushStyle(h) == bsClear;
        switch (k) {
        case iekLINE:
        case iekPOLYLINE: {
            a->SetType(k == iekLINE ? ieiaStraightLine : ieiaFreehandLine);
            a->SetColor1(pen);
            a->SetLineWidth(v.GetObjPenWidth(h));
            a->SetHighlighting(v.GetObjTransparency(h) < 200);
            if (k == iekLINE) {
                // The line's points come from the rectangle before normalising, so its direction
                // survives: e = (100,50)-(20,10) gives r = (20,10)-(100,50) and the points (80,40)
                // then (0,0).
                const TRect e = v.GetObjRect(h);
                a->Points = {{e.Left - r.Left, e.Top - r.Top}, {e.Right - r.Left, e.Bottom - r.Top}};
            } else {
                for (int32_t p = 0; p < v.GetObjPolylinePointsCount(h); ++p) {
                    const TPoint pt = v.GetObjPolylinePoints(h, p);
                    // Polyline points are made relative to the normalised rectangle's top-left,
                    // undoing the shift in CopyToTVivezUzVect.
                    a->Points.push_back({pt.X - r.Left, pt.Y - r.Top});
                }
            }
            break;
        }
        case iekBOX:
            a->SetType(clearBrush ? ieiaHollowRect : ieiaFilledRect);
            a->SetColor1(clearBrush ? pen : brush);
            if (clearBrush)
                a->SetLineWidth(v.GetObjPenWidth(h));
            a->SetHighlighting(v.GetObjBoxHighLight(h));
            break;
        case iekBITMAP:
            a->SetType(ieiaImage);
            if (TIEBitmap* b = v.GetObjBitmap(h)) {
                a->Image = std::make_unique<TIEBitmap>();
                a->Image->Assign(b);
            }
            break;
        case iekTEXT:
        case iekMEMO:
            // A clear brush gives typed text in the pen colour; any other brush gives a note with
            // the fill as Color1 and the pen as Color2. File and stamp text therefore come back as
            // typed text.
            a->SetType(clearBrush ? ieiaTypedText : ieiaAttachANote);
            a->SetColor1(clearBrush ? pen : brush);
            if (!clearBrush)
                a->SetColor2(pen);
            SetFontAndText(*a, v, h);
            break;
        default:
            // continue skips AddObject, so the unique_ptr frees the unused object.
            continue;
        }
        Annot.AddObject(std::move(a));
    }
}

// Draws through a temporary view that lives only for this call; a null Bitmap does nothing.
void ImagingAnnotDrawToBitmap(const TIEImagingAnnot& Annot, TIEBitmap* Bitmap, bool Antialias)
{
    if (!Bitmap)
        return;
    TVivezUzVect view;
    CopyToTVivezUzVect(Annot, &view);
    view.SetObjGraphicRender(true);
    view.DrawObjectsToBitmap(Bitmap, Antialias);
}
