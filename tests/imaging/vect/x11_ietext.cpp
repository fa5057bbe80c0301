// Editing a memo in place with the real keyboard of the X session: typed
// characters, Enter, a shifted selection made bold, and Esc writing back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>

#include "imaging/core/iebitmap.h"
#include "imaging/vect/ietextc.h"
#include "tests/imaging/multi/MViewTestEnv.h"

// Needs a running X session: the real keyboard reaches only the focused window, so the view must
// be mapped and active before any key is sent.
TEST(VectTextX11, MemoTypedWithRealKeys)
{
    TVivezUzVect view;
    view.resize(300, 240);
    view.SetBorderStyle(bsNone);
    view.SetScrollBars(ssNone);
    view.GetIEBitmap()->Allocate(200, 160, ie24RGB);
    view.GetIEBitmap()->Fill(clWhite);
    view.show();
    // ASSERT ends the test if the window is not exposed within 10000 ms, so no keys go to another
    // window.
    ASSERT_TRUE(WaitFor([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }, 10000))
        << "the view was never mapped";
    view.activateWindow();
    view.raise();
    ASSERT_TRUE(WaitFor([&] { return view.isActiveWindow(); }, 10000)) << "the view never became active";

    const int h = view.AddNewObject();
    view.SetObjKind(h, iekMEMO);
    view.SetObjRect(h, TRect{20, 20, 180, 120});
    view.SetObjFontHeight(h, -16);
    view.SetObjTextEditMode(h);
    TIETextControl* memo = view.MemoEditor();
    ASSERT_TRUE(memo);
    // Keys are typed only once the memo editor itself has focus, not just the view.
    ASSERT_TRUE(WaitFor([&] { return memo->hasFocus(); }, 10000)) << "the memo editor never took the keys";

    ASSERT_TRUE(Xdo({"type", "--delay", "20", "hi"}));
    ASSERT_TRUE(Xdo({"key", "Return"}));
    ASSERT_TRUE(Xdo({"type", "--delay", "20", "yo"}));
    // Two shifted Left presses select "yo", and ctrl+b makes the selection bold.
    ASSERT_TRUE(Xdo({"key", "shift+Left", "shift+Left", "ctrl+b"}));
    // Keys arrive through the event loop, so the selection is awaited rather than read at once.
    ASSERT_TRUE(WaitFor([&] { return memo->SelEnd - memo->SelStart == 2; }, 10000)) << "the selection never came";
    ASSERT_TRUE(Xdo({"key", "Escape"}));
    // GetObjTextEditMode gives -1 once no object is being edited, which is when the text has been
    // written back.
    ASSERT_TRUE(WaitFor([&] { return view.GetObjTextEditMode() == -1; }, 10000)) << "Esc did not end the editing";

    const TIEVObject* o = view.GetObj(h);
    EXPECT_EQ(o->Text.value_or(""), "hi\nyo");
    // Five entries, one for each of h, i, newline, y and o: index 1 ("i") must not be bold,
    // indices 3 and 4 ("yo") must.
    ASSERT_EQ(o->MemoCharInfo.size(), 5u);
    EXPECT_FALSE(IECharInfo::Style(o->MemoFormats[o->MemoCharInfo[1]]) & FontStyleBit(fsBold));
    EXPECT_TRUE(IECharInfo::Style(o->MemoFormats[o->MemoCharInfo[3]]) & FontStyleBit(fsBold));
    EXPECT_TRUE(IECharInfo::Style(o->MemoFormats[o->MemoCharInfo[4]]) & FontStyleBit(fsBold));
}
