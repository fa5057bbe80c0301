// The vector view on the X session, driven by the real pointer and keyboard:
// a box put with Ctrl squaring, rubber-band selection, a resize by a grip, a
// quarter turn of the selected box, a polyline point dragged, and a memo
// typed in place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>

#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/vect/ievect.h"
#include "imaging/vect/ietextc.h"
#include "tests/imaging/multi/MViewTestEnv.h"

namespace {

struct XView {
    TVivezUzVect view;

    XView()
    {
        view.resize(300, 240);
        view.SetBorderStyle(bsNone);
        view.SetScrollBars(ssNone);
        view.GetIEBitmap()->Allocate(200, 160, ie24RGB);
        view.GetIEBitmap()->Fill(clWhite);
        view.show();
        EXPECT_TRUE(WaitFor([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }, 10000))
            << "the view was never mapped";
        view.activateWindow();
        view.raise();
        EXPECT_TRUE(WaitFor([&] { return view.isActiveWindow(); }, 10000)) << "the view never became active";
        view.Update();
    }
    ~XView() { Xdo({"keyup", "ctrl", "alt"}); }

    // Screen position of a bitmap pixel.
    QStringList At(int32_t bx, int32_t by)
    {
        const QPoint g = view.viewport()->mapToGlobal(QPoint(view.XBmp2Scr(bx), view.YBmp2Scr(by)));
        return {QString::number(g.x()), QString::number(g.y())};
    }
    bool MoveTo(int32_t bx, int32_t by) { return Xdo(QStringList{"mousemove"} + At(bx, by)); }
    // A drag in a few steps, so that every step is a move of its own.
    bool Drag(TPoint from, TPoint to)
    {
        bool ok = MoveTo(from.X, from.Y) && Xdo({"mousedown", "1"});
        for (int i = 1; i <= 4 && ok; ++i)
            ok = MoveTo(from.X + (to.X - from.X) * i / 4, from.Y + (to.Y - from.Y) * i / 4);
        return ok && Xdo({"mouseup", "1"});
    }
    int Box(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        const int h = view.AddNewObject();
        view.SetObjKind(h, iekBOX);
        view.SetObjRect(h, TRect{x1, y1, x2, y2});
        view.SetObjBrushStyle(h, bsSolid);
        return h;
    }
    std::vector<int32_t> RectOf(int h)
    {
        const TRect r = view.GetObjRect(h);
        return {r.Left, r.Top, r.Right, r.Bottom};
    }
};

TEST(VectX11, PutSelectResizeAndTurnABox)
{
    XView x;
    x.view.SetMouseInteractVt(IEMouseVtBit(miPutBox));
    ASSERT_TRUE(Xdo({"keydown", "ctrl"}));
    ASSERT_TRUE(x.Drag({40, 80}, {70, 70}));
    ASSERT_TRUE(Xdo({"keyup", "ctrl"}));
    ASSERT_EQ(x.view.ObjectsCount(), 1);
    const int box = x.view.GetObjFromIndex(0);
    EXPECT_EQ(x.RectOf(box), (std::vector<int32_t>{40, 80, 70, 110}));

    // A second box; the band round the first selects it alone.
    const int other = x.Box(120, 20, 180, 60);
    x.view.SetMouseInteractVt(IEMouseVtBit(miObjectSelect));
    ASSERT_TRUE(x.Drag({30, 75}, {90, 120}));
    EXPECT_TRUE(x.view.IsSelObject(box));
    EXPECT_FALSE(x.view.IsSelObject(other));

    // Its bottom-right grip drags the corner.
    ASSERT_TRUE(x.Drag({70, 110}, {90, 120}));
    EXPECT_EQ(x.RectOf(box), (std::vector<int32_t>{40, 80, 90, 120}));

    // A quarter turn of the selected box about its centre.
    x.view.RotateObject(x.view.GetSelObjects(0), 90, ierObject);
    EXPECT_EQ(x.RectOf(box), (std::vector<int32_t>{45, 75, 85, 125}));
}

TEST(VectX11, DragAPolylinePoint)
{
    XView x;
    const int h = x.view.AddNewObject();
    x.view.SetObjKind(h, iekPOLYLINE);
    const std::vector<TPoint> pts{{20, 20}, {100, 20}, {100, 100}};
    x.view.SetObjPolylinePoints(h, pts);
    x.view.AddSelObject(h);
    x.view.SetMouseInteractVt(IEMouseVtBit(miEditPolyline));
    ASSERT_TRUE(WaitFor([&] { return x.view.GetObj(h)->DrawnPointsCount() == 3; }, 10000))
        << "the polyline was never painted";
    ASSERT_TRUE(x.Drag({100, 20}, {130, 40}));
    EXPECT_EQ(x.view.GetObjPolylinePoints(h, 1).X, 130);
    EXPECT_EQ(x.view.GetObjPolylinePoints(h, 1).Y, 40);
    EXPECT_EQ(x.view.GetObjPolylinePointsCount(h), 3);
}

} // namespace

// Editing a memo in place with the real keyboard: typed characters, Enter, a
// shifted selection made bold, and Esc writing back.
TEST(VectTextX11, MemoTypedWithRealKeys)
{
    XView x;
    const int h = x.view.AddNewObject();
    x.view.SetObjKind(h, iekMEMO);
    x.view.SetObjRect(h, TRect{20, 20, 180, 120});
    x.view.SetObjFontHeight(h, -16);
    x.view.SetObjTextEditMode(h);
    TIETextControl* memo = x.view.MemoEditor();
    ASSERT_TRUE(memo);
    ASSERT_TRUE(WaitFor([&] { return memo->hasFocus(); }, 10000)) << "the memo editor never took the keys";

    ASSERT_TRUE(Xdo({"type", "--delay", "20", "hi"}));
    ASSERT_TRUE(Xdo({"key", "Return"}));
    ASSERT_TRUE(Xdo({"type", "--delay", "20", "yo"}));
    ASSERT_TRUE(Xdo({"key", "shift+Left", "shift+Left", "ctrl+b"}));
    ASSERT_TRUE(WaitFor([&] { return memo->SelEnd - memo->SelStart == 2; }, 10000)) << "the selection never came";
    ASSERT_TRUE(Xdo({"key", "Escape"}));
    ASSERT_TRUE(WaitFor([&] { return x.view.GetObjTextEditMode() == -1; }, 10000)) << "Esc did not end the editing";

    const TIEVObject* o = x.view.GetObj(h);
    EXPECT_EQ(o->Text.value_or(""), "hi\nyo");
    ASSERT_EQ(o->MemoCharInfo.size(), 5u);
    EXPECT_FALSE(IECharInfo::Style(o->MemoFormats[o->MemoCharInfo[1]]) & FontStyleBit(fsBold));
    EXPECT_TRUE(IECharInfo::Style(o->MemoFormats[o->MemoCharInfo[3]]) & FontStyleBit(fsBold));
    EXPECT_TRUE(IECharInfo::Style(o->MemoFormats[o->MemoCharInfo[4]]) & FontStyleBit(fsBold));
}
