// Texts, curved texts, memos and line labels drawn with fixed fake metrics
// (a glyph of height 20 is a 10 x 20 box above its baseline), checked by
// pixels; text curves; and in-place editing: start, zoom, Enter, Esc,
// auto-size, the memo's buffers and formats.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "fake_shaper.h"
#include "imaging/vect/ietextc.h"
#include "vect_fixture.h"

namespace {

struct Canvas {
    TBitmap b;
    Canvas(int w = 300, int h = 300)
    {
        b.SetPixelFormat(pf24bit);
        b.SetSize(w, h);
        b.Canvas()->Brush = TBrush{clWhite, bsSolid};
        b.Canvas()->FillRect(Rect(0, 0, w, h));
    }
    TColor At(int x, int y) { return b.Canvas()->Pixels(x, y) & 0xFFFFFF; }
    bool Ink(int x, int y) { return At(x, y) == clBlack; }
};

TIEVObject TextObj(const std::string& text, int32_t height)
{
    TIEVObject o;
    o.Kind = iekTEXT;
    o.Text = text;
    o.LogFont = TLogFont{};
    o.LogFont->lfHeight = height;
    o.PenColor = clBlack;
    o.PenStyle = psClear;
    o.BrushStyle = bsClear;
    return o;
}

// Draws a text object in the box (X1, Y1)-(X2, Y2) with the object's pen.
TRect DrawText(TVivezUzVect& v, Canvas& c, TIEVObject& o, int x1, int y1, int x2, int y2, int hobj = -3)
{
    TCanvas* cv = c.b.Canvas();
    cv->Pen = TPen{o.PenColor, 1, o.PenStyle, pmCopy};
    cv->Brush = TBrush{o.BrushColor, o.BrushStyle};
    TRect extent{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    v.DrawObjectText(cv, x1, y1, x2, y2, o, hobj, 1.0, 1.0, false, extent);
    return extent;
}

TEST(VectText, StraightTextPlacementAndClipping)
{
    FakeShaperGuard fake;
    TVivezUzVect v;
    struct Case {
        const char* name;
        std::string text;
        int32_t height;
        TIEAlignment align;
        int32_t esc;
        std::vector<std::pair<int, int>> ink, clear;
    };
    // Box (10, 10)-(110, 40), 30 high.
    const Case cases[] = {
        // Height 0: the font is as high as the box, glyphs 15 x 30.
        {"height 0", "ab", 0, iejLeft, 0, {{11, 11}, {39, 39}}, {{41, 20}}},
        // dy = (30 - 20) / 2 = 5.
        {"left", "ab", -20, iejLeft, 0, {{10, 15}, {29, 34}}, {{10, 14}, {10, 35}, {30, 20}}},
        {"right", "ab", -20, iejRight, 0, {{90, 20}, {109, 20}}, {{89, 20}}},
        {"centre", "ab", -20, iejCenter, 0, {{50, 20}, {69, 20}}, {{49, 20}, {70, 20}}},
        {"clipped at the box", "abcdefghijklmnop", -20, iejLeft, 0, {{109, 20}}, {{110, 20}, {115, 20}}},
        // Turned 90 degrees: dy = (30 + 20) / 2 = 25, dx = 20; the run goes
        // up from (30, 35).
        {"turned", "ab", -20, iejLeft, 900, {{31, 26}, {49, 16}}, {{31, 36}, {51, 20}, {25, 20}}},
    };
    for (const Case& k : cases) {
        Canvas c;
        TIEVObject o = TextObj(k.text, k.height);
        o.TextAlign = k.align;
        o.LogFont->lfEscapement = k.esc;
        DrawText(v, c, o, 10, 10, 110, 40);
        for (auto [x, y] : k.ink)
            EXPECT_TRUE(c.Ink(x, y)) << k.name << " at " << x << "," << y;
        for (auto [x, y] : k.clear)
            EXPECT_FALSE(c.Ink(x, y)) << k.name << " at " << x << "," << y;
        EXPECT_EQ(o.LogFont->lfQuality, 4) << k.name;
    }

    // A visible pen frames the box; the text being edited shows only a frame
    // one pixel outside it.
    Canvas f;
    TIEVObject o = TextObj("ab", -20);
    o.PenStyle = psSolid;
    DrawText(v, f, o, 10, 10, 110, 40);
    EXPECT_TRUE(f.Ink(60, 10));
    EXPECT_TRUE(f.Ink(110, 25));
    const int h = v.AddVObject(o);
    v.ObjTextEditMode = h;
    Canvas e;
    DrawText(v, e, *v.GetObj(h), 10, 10, 110, 40, h);
    EXPECT_TRUE(e.Ink(9, 25));
    EXPECT_TRUE(e.Ink(60, 9));
    EXPECT_FALSE(e.Ink(12, 20)) << "the editor shows the text";
    v.ObjTextEditMode = -1;
}

TEST(VectText, CurvedTextStepsAndTurns)
{
    FakeShaperGuard fake;
    TVivezUzVect v;
    // Straight across a 100-pixel box: characters centred at 0, 33 and 66.
    {
        Canvas c;
        TIEVObject o = TextObj("abc", -20);
        o.Curve = {{0, 0.5}, {1, 0.5}};
        const TRect ext = DrawText(v, c, o, 50, 50, 150, 90);
        for (int x : {50, 83, 116}) {
            EXPECT_TRUE(c.Ink(x - 5, 60)) << x;
            EXPECT_TRUE(c.Ink(x + 4, 69)) << x;
            EXPECT_FALSE(c.Ink(x + 6, 60)) << x;
            EXPECT_FALSE(c.Ink(x, 71)) << x << ": the baseline is at y 70";
        }
        EXPECT_EQ(ext.Left, 40);  // the point less the glyph box
        EXPECT_EQ(ext.Top, 50);
        EXPECT_EQ(ext.Right, 126);
        EXPECT_EQ(ext.Bottom, 90);
    }
    // Straight down: -10 follows the tangent (270 degrees: glyphs lie to the
    // right of the path); a fixed turn of 90 degrees puts them to its left.
    for (auto [rot, right] : {std::pair{-10, true}, std::pair{900, false}}) {
        Canvas c;
        TIEVObject o = TextObj("ab", -20);
        o.Curve = {{0.5, 0}, {0.5, 1}};
        o.CurveCharRot = rot;
        DrawText(v, c, o, 50, 50, 150, 130);  // path x = 100, y 50 .. 130, step 40
        for (int y : {50, 90}) {
            EXPECT_EQ(c.Ink(110, y), right) << rot << " at y " << y;
            EXPECT_EQ(c.Ink(90, y), !right) << rot << " at y " << y;
        }
    }
    // A curve shorter than the text still ends, non-finite curve points draw
    // nothing, and points far outside stay far outside.
    Canvas c;
    TIEVObject o = TextObj("abcdef", -20);
    o.Curve = {{0, 0}, {0.01, 0}};
    DrawText(v, c, o, 0, 0, 100, 100);
    o.Curve = {{0, 0}, {std::numeric_limits<double>::infinity(), 0}};
    DrawText(v, c, o, 0, 0, 100, 100);
    o.Curve = {{1e12, 1e12}, {-1e12, 1e12}};
    DrawText(v, c, o, 2000000000, 0, 2100000000, 100);
    for (int y = 0; y < 300; y += 7)
        ASSERT_FALSE(c.Ink(y, y)) << y;
}

TEST(VectText, LineLabelBesideItsEnd)
{
    FakeShaperGuard fake;
    TVivezUzVect v;
    struct Case {
        TIELabelPos pos;
        TRect box;
    };
    // A line (100, 100)-(200, 200): at its beginning the label's box ends at
    // (100, 100), at its end it starts at (200, 200).
    for (const Case& k : {Case{ielBegin, {80, 80, 101, 101}}, Case{ielEnd, {200, 200, 221, 221}}}) {
        Canvas c;
        TIEVObject o = TextObj("ab", -20);
        o.Kind = iekLINELABEL;
        o.LabelPos = k.pos;
        o.PenColor = clRed;
        o.LabelBrushColor = clLime;
        TCanvas* cv = c.b.Canvas();
        cv->Pen = TPen{clBlue, 1, psSolid, pmCopy};
        TRect ext{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        v.DrawObjectLineLabel(cv, 100, 100, 200, 200, o, 1.0, 1.0, ext);
        EXPECT_EQ(ext.Left, k.box.Left);
        EXPECT_EQ(ext.Top, k.box.Top);
        EXPECT_EQ(ext.Right, k.box.Right);
        EXPECT_EQ(ext.Bottom, k.box.Bottom);
        // The text is clipped to the box less its right and bottom frame lines.
        EXPECT_EQ(c.At(k.box.Right - 1, k.box.Top + 5), clBlue) << "frame";
        EXPECT_EQ(c.At(k.box.Left + 5, k.box.Bottom - 1), clBlue) << "frame";
        EXPECT_EQ(c.At(k.box.Left + 5, k.box.Top), clRed) << "text over the top frame line";
        EXPECT_EQ(c.At(k.box.Left + 5, k.box.Top + 5), clRed) << "text";
        EXPECT_EQ(c.At(k.box.Left - 1, k.box.Top + 5), clWhite);
    }
}

TEST(VectText, MemoDrawingAndFormattedText)
{
    FakeShaperGuard fake;
    TVivezUzVect v;
    const int h = v.AddNewObject();
    v.SetObjKind(h, iekMEMO);
    v.SetObjRect(h, TRect{0, 0, 99, 99});
    v.SetObjFontHeight(h, -20);
    v.SetObjPenColor(h, clRed);
    v.SetObjText(h, "aaaa bbbb cccc");
    EXPECT_EQ(v.GetMemoFormattedString(h), "aaaa bbbb \ncccc");
    // Drawing lays the text out in the object's own pixels at the zoom and
    // gives back the formats it made.
    Canvas c;
    TRect ext;
    v.DrawObjectText(c.b.Canvas(), 20, 20, 119, 119, *v.GetObj(h), h, 1.0, 1.0, false, ext);
    EXPECT_EQ(c.At(25, 30), clRed);
    EXPECT_EQ(c.At(25, 50), clRed) << "second line";
    EXPECT_EQ(c.At(25, 62), clWhite);
    EXPECT_EQ(v.GetObj(h)->MemoFormats.size(), 1u);
    EXPECT_EQ(v.GetObj(h)->MemoCharInfo.size(), 14u);
    // The memo being edited is left to its editor.
    v.ObjTextEditMode = h;
    Canvas e;
    v.DrawObjectText(e.b.Canvas(), 20, 20, 119, 119, *v.GetObj(h), h, 1.0, 1.0, false, ext);
    EXPECT_EQ(e.At(25, 30), clWhite);
    v.ObjTextEditMode = -1;
}

TEST(VectText, CurveShapes)
{
    TVivezUzVect v;
    const int h = v.AddNewObject();
    struct Case {
        TIECurve curve;
        bool inverted;
        std::vector<TDPoint> want;
    };
    const Case cases[] = {
        {iecHorizontal, false, {{1, 0.5}, {0, 0.5}}},
        {iecHorizontal, true, {{0, 0.5}, {1, 0.5}}},
        {iecVertical, false, {{0.5, 1}, {0.5, 0}}},
        {iecVertical, true, {{0.5, 0}, {0.5, 1}}},
        {iecNone, false, {}},
    };
    for (const Case& k : cases) {
        v.SetObjTextCurve(h, 9, 9);
        v.SetObjTextCurveShape(h, k.curve, 0, k.inverted);
        const auto& got = v.GetObj(h)->Curve;
        ASSERT_EQ(got.size(), k.want.size()) << int(k.curve);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].X, k.want[i].X) << int(k.curve) << " " << i;
            EXPECT_EQ(got[i].Y, k.want[i].Y) << int(k.curve) << " " << i;
        }
    }
    v.SetObjTextCurveShape(h, iecEllipse, 90, false);
    const auto& e = v.GetObj(h)->Curve;
    ASSERT_EQ(e.size(), 361u);
    EXPECT_NEAR(e[0].X, 1, 1e-12);
    EXPECT_NEAR(e[0].Y, 0.5, 1e-12);
    EXPECT_NEAR(e.back().X, 1, 1e-9);
    v.SetObjTextCurveShape(h, iecArc, 90, true);
    EXPECT_EQ(v.GetObj(h)->Curve.size(), 181u);
    EXPECT_NEAR(v.GetObj(h)->Curve[0].X, 0.5, 1e-12) << "inverted arcs start at a + 90 degrees";
    v.SetObjTextCurveShape(h, iecCosine, 0, false);
    EXPECT_EQ(v.GetObj(h)->Curve.size(), 361u);
    EXPECT_NEAR(v.GetObj(h)->Curve[0].X, 1.0 / 360, 1e-12);
    EXPECT_NEAR(v.GetObj(h)->Curve[0].Y, 1.0, 1e-12);

    // From a polyline, in units of its base box; a flat box gives 0 on that axis.
    const int p = v.AddNewObject();
    v.SetObjKind(p, iekPOLYLINE);
    TIEVObject* poly = v.GetObj(p);
    poly->PolyBaseX1 = 10;
    poly->PolyBaseY1 = 10;
    poly->PolyBaseX2 = 30;
    poly->PolyBaseY2 = 20;
    poly->PolyPoints = {{10, 10}, {20, 20}};
    v.SetObjTextCurveFromPolyline(h, p);
    ASSERT_EQ(v.GetObj(h)->Curve.size(), 2u);
    EXPECT_EQ(v.GetObj(h)->Curve[1].X, 0.5);
    EXPECT_EQ(v.GetObj(h)->Curve[1].Y, 1.0);
    poly->PolyBaseY2 = 10;
    v.SetObjTextCurveFromPolyline(h, p);
    EXPECT_EQ(v.GetObj(h)->Curve[1].Y, 0.0);
}

void Key(QWidget* w, Qt::Key k, const QString& text = QString(), Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, k, m, text);
    QApplication::sendEvent(w, &press);
}

void Type(QWidget* w, const QString& text)
{
    for (QChar ch : text)
        Key(w, Qt::Key_A, QString(ch));
}

TEST(VectTextEdit, SingleLineEditorFollowsAndEnds)
{
    FakeShaperGuard fake;
    VectView f(300, 240, 200, 160);
    TVivezUzVect& v = *f.view;
    const int h = v.AddNewObject();
    v.SetObjKind(h, iekTEXT);
    v.SetObjRect(h, TRect{20, 30, 80, 50});
    v.SetObjFontHeight(h, -20);
    v.SetObjText(h, "old");
    int changed = 0, activated = 0, deactivated = 0;
    v.OnVectorialChanged = [&](TObject*) { ++changed; };
    v.OnActivateTextEdit = [&](TObject*) { ++activated; };
    v.OnDeactivateTextEdit = [&](TObject*) { ++deactivated; };

    v.SetObjTextEditMode(h);
    ASSERT_EQ(v.GetObjTextEditMode(), h);
    TIEEdit* e = v.TextEditor();
    ASSERT_TRUE(e && e->isVisible());
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(v.SelObjectsCount(), 1);
    EXPECT_EQ(e->text(), "old");
    EXPECT_EQ(e->geometry(), QRect(v.XBmp2Scr(20), v.YBmp2Scr(30), v.XBmp2Scr(80) - v.XBmp2Scr(20),
                                   v.YBmp2Scr(50) - v.YBmp2Scr(30)));
    // The editor follows the zoom, font height included.
    v.SetZoom(200);
    ASSERT_TRUE(e->isVisible());
    EXPECT_EQ(e->width(), 120);
    EXPECT_EQ(e->height(), 40);
    EXPECT_EQ(e->font().pixelSize(), 40);
    v.SetZoom(100);

    // Enter writes the text back and says so once.
    changed = 0;
    e->setText("new");
    Key(e, Qt::Key_Return, "\r");
    EXPECT_EQ(v.GetObjText(h), "new");
    EXPECT_EQ(v.GetObjTextEditMode(), -1);
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(deactivated, activated);

    // Esc undoes the last change first.
    v.SetObjTextEditMode(h);
    Type(e, "xyz");
    EXPECT_EQ(e->text(), "newxyz");
    Key(e, Qt::Key_Escape);
    EXPECT_EQ(v.GetObjText(h), "new");
    EXPECT_EQ(v.GetObjTextEditMode(), -1);

    // Auto-size: text plus one "M" while typing, the text alone at the end.
    v.SetObjTextAutoSize(h, true);
    v.SetObjText(h, "");
    v.SetObjTextEditMode(h);
    Type(e, "abc");
    EXPECT_EQ(v.GetObjRect(h).Right, 20 + 40);
    Key(e, Qt::Key_Return, "\r");
    EXPECT_EQ(v.GetObjRect(h).Right, 20 + 30);

    // A text that may not be edited opens no editor.
    v.SetObjTextEditable(h, false);
    v.SetObjTextEditMode(h);
    EXPECT_EQ(v.GetObjTextEditMode(), -1);
    EXPECT_FALSE(e->isVisible());
}

TEST(VectTextEdit, PuttingATextOpensItsEditor)
{
    VectView f(300, 240, 200, 160);
    TVivezUzVect& v = *f.view;
    v.SetMouseInteractVt(IEMouseVtBit(miPutText));
    f.Drag(f.At(20, 20), f.At(90, 50));
    ASSERT_EQ(v.ObjectsCount(), 1);
    const int h = v.GetObjFromIndex(0);
    EXPECT_EQ(v.GetObjTextEditMode(), h);
    ASSERT_TRUE(v.TextEditor() && v.TextEditor()->isVisible());
    // A mouse down on the view ends the editing.
    v.TextEditor()->setText("put");
    v.SetMouseInteractVt(IEMouseVtBit(miObjectSelect));
    f.Click(f.At(150, 140));
    EXPECT_EQ(v.GetObjTextEditMode(), -1);
    EXPECT_EQ(v.GetObjText(h), "put");
}

TEST(VectTextEdit, MemoEditorOwnsTheBuffersUntilItEnds)
{
    FakeShaperGuard fake;
    VectView f(300, 240, 200, 160);
    TVivezUzVect& v = *f.view;
    const int h = v.AddNewObject();
    v.SetObjKind(h, iekMEMO);
    v.SetObjRect(h, TRect{10, 10, 110, 90});
    v.SetObjFontHeight(h, -20);
    v.SetObjText(h, "q");
    // A stale format beside the one in use.
    TIEVObject* o = v.GetObj(h);
    TIETextMemo init;
    init.TextBuf = "q";
    init.Init();
    TIECharInfo stale = init.Formats[0];
    IECharInfo::SetColor(stale, clGreen);
    IECharInfo::SetCount(stale, 0);
    o->MemoFormats = {init.Formats[0], stale};
    o->MemoCharInfo = {0};

    v.SetObjTextEditMode(h);
    TIETextControl* m = v.MemoEditor();
    ASSERT_TRUE(m && m->isVisible());
    EXPECT_EQ(m->geometry(), QRect(v.XBmp2Scr(10), v.YBmp2Scr(10), 101, 81));
    m->CaretPos = 1;
    Key(m, Qt::Key_Return, "\r");
    Type(m, "ab");
    EXPECT_EQ(m->TextBuf, "q\nab");
    // The character format at the caret, read and set from outside.
    TIEMemoEditCharInfo info = v.MemoEditingGetCharInfo();
    EXPECT_EQ(info.Font.Height, -20);
    info.Font.Height = -30;
    info.Align = iejRight;
    v.MemoEditingSetCharInfo(info);
    EXPECT_EQ(IECharInfo::Height(m->CurFormat), -30);
    EXPECT_EQ(IECharInfo::Align(m->Formats[m->CharFormat[3]]), iejRight);
    Type(m, "c");

    Key(m, Qt::Key_Escape);
    EXPECT_EQ(v.GetObjTextEditMode(), -1);
    EXPECT_FALSE(m->isVisible());
    o = v.GetObj(h);
    EXPECT_EQ(o->Text.value_or(""), "q\nabc");
    ASSERT_EQ(o->MemoCharInfo.size(), 5u);
    for (const TIECharInfo& r : o->MemoFormats)
        EXPECT_NE(IECharInfo::Count(r), 0) << "unused formats are dropped";
    EXPECT_EQ(IECharInfo::Height(o->MemoFormats[o->MemoCharInfo[4]]), -30);
    EXPECT_TRUE(m->TextBuf.empty());

    // Replacing the text of the memo being edited ends the editing first, so
    // the editor cannot write its copy back over the new text.
    v.SetObjTextEditMode(h);
    Type(m, "zz");
    v.SetObjText(h, "fresh");
    EXPECT_EQ(v.GetObjTextEditMode(), -1);
    EXPECT_EQ(v.GetObjText(h), "fresh");
    EXPECT_TRUE(v.GetObj(h)->MemoFormats.empty());
}

}  // namespace
