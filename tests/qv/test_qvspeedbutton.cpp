// The QV speed button on offscreen widgets with synthesised mouse events:
// groups and down states, the release hit test, auto-repeat on a manual
// clock, drop-down menus, clicks from code, borders and looks, and its
// published properties through the component stream.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTimer>

#include <memory>
#include <vector>

#include "PublishedRoundTrip.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Timers.h"
#include "qv/QvSpeedButton.h"

using namespace qv;
using namespace QvCtrlTypes;

namespace {

void Mouse(QWidget* W, QEvent::Type Type, int X, int Y, Qt::MouseButton Button = Qt::LeftButton)
{
    const QPointF local(X + 0.5, Y + 0.5);
    const Qt::MouseButtons held = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Button);
    QMouseEvent e(Type, local, W->mapToGlobal(local), Type == QEvent::MouseMove ? Qt::NoButton : Button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(W, &e);
}

void Press(QWidget* W, int X = 5, int Y = 5)
{
    Mouse(W, QEvent::MouseButtonPress, X, Y);
}

void Release(QWidget* W, int X = 5, int Y = 5)
{
    Mouse(W, QEvent::MouseButtonRelease, X, Y);
}

struct TGroup {
    TForm Form;
    std::vector<TQvSpeedButton*> Buttons;
    std::vector<int> Clicks;
    explicit TGroup(int Count, int Group = 1)
    {
        Form.resize(200, 60);
        for (int i = 0; i < Count; i++) {
            auto* b = new TQvSpeedButton(&Form);
            b->move(30 * i, 0);
            b->SetGroupIndex(Group);
            Buttons.push_back(b);
            Clicks.push_back(0);
            b->OnClick = [this, i](QObject*) { Clicks[i]++; };
        }
        Form.show();
    }
};

TEST(QvSpeedButton, Defaults)
{
    TQvSpeedButton b;
    EXPECT_EQ(b.width(), 25);
    EXPECT_EQ(b.height(), 25);
    EXPECT_EQ(b.InitPause(), 500);
    EXPECT_EQ(b.RepeatInterval(), 100);
    EXPECT_EQ(b.Margin(), -1);
    EXPECT_EQ(b.Spacing(), 1);
    EXPECT_EQ(b.Layout(), blGlyphTop);
    EXPECT_EQ(b.Style(), bsAutoDetect);
    EXPECT_TRUE(b.MarkDropDown());
    EXPECT_TRUE(b.GrayedInactive());
    // NumGlyphs above 5 is 5; a margin below -1 is refused.
    b.SetNumGlyphs(7);
    EXPECT_EQ(b.NumGlyphs(), 5);
    b.SetMargin(3);
    b.SetMargin(-2);
    EXPECT_EQ(b.Margin(), 3);
    // Outside a group Down stays off.
    b.SetDown(true);
    EXPECT_FALSE(b.Down());
}

TEST(QvSpeedButton, GroupKeepsOneDown)
{
    TGroup g(3);
    auto& b = g.Buttons;
    // Clicking A puts it down; clicking B puts B down and A up.
    Press(b[0]);
    Release(b[0]);
    EXPECT_TRUE(b[0]->Down());
    EXPECT_EQ(b[0]->State(), rbsExclusive);
    Press(b[1]);
    Release(b[1]);
    EXPECT_TRUE(b[1]->Down());
    EXPECT_FALSE(b[0]->Down());
    EXPECT_EQ(b[0]->State(), rbsUp);
    EXPECT_EQ(g.Clicks, (std::vector<int>{1, 1, 0}));
    // The down button cannot be released, by click or by property.
    Press(b[1]);
    Release(b[1]);
    EXPECT_TRUE(b[1]->Down());
    b[1]->SetDown(false);
    EXPECT_TRUE(b[1]->Down());
    EXPECT_EQ(g.Clicks[1], 2);
    // AllowAllUp set on one button passes to the group; now it can.
    b[2]->SetAllowAllUp(true);
    EXPECT_TRUE(b[0]->AllowAllUp());
    EXPECT_TRUE(b[1]->AllowAllUp());
    b[1]->SetDown(false);
    EXPECT_FALSE(b[1]->Down());
    // Setting Down from code also releases the others.
    b[0]->SetDown(true);
    b[2]->SetDown(true);
    EXPECT_FALSE(b[0]->Down());
    EXPECT_TRUE(b[2]->Down());
    // Another group is left alone.
    auto* other = new TQvSpeedButton(&g.Form);
    other->SetGroupIndex(2);
    other->SetDown(true);
    EXPECT_TRUE(b[2]->Down());
}

TEST(QvSpeedButton, ReleaseHitTest)
{
    struct {
        int X, Y;
        bool Click;
    } cases[] = {{0, 0, true}, {24, 24, true}, {25, 10, false}, {10, 25, false}, {-1, 10, false}};
    for (auto& c : cases) {
        TGroup g(1, 0);
        TQvSpeedButton* b = g.Buttons[0];
        Press(b);
        EXPECT_EQ(b->State(), rbsDown);
        Mouse(b, QEvent::MouseMove, c.X, c.Y);
        EXPECT_EQ(b->State(), c.Click ? rbsDown : rbsUp) << c.X << "," << c.Y;
        Release(b, c.X, c.Y);
        EXPECT_EQ(g.Clicks[0], c.Click ? 1 : 0) << c.X << "," << c.Y;
        EXPECT_EQ(b->State(), rbsUp);
    }
}

TEST(QvSpeedButton, AutoRepeatOnTheClock)
{
    TManualClock clock;
    TGroup g(1, 0);
    TQvSpeedButton* b = g.Buttons[0];
    b->SetAllowTimer(true);
    Press(b);
    // The held button clicks after InitPause, then every RepeatInterval.
    struct {
        uint32_t Advance;
        int Clicks;
    } timeline[] = {{499, 0}, {1, 1}, {99, 1}, {1, 2}, {250, 4}};
    for (auto& t : timeline) {
        clock.Advance(t.Advance);
        EXPECT_EQ(g.Clicks[0], t.Clicks) << "at " << clock.Now();
    }
    // Moved off the button, the timer runs but does not click.
    Mouse(b, QEvent::MouseMove, 40, 5);
    clock.Advance(300);
    EXPECT_EQ(g.Clicks[0], 4);
    Mouse(b, QEvent::MouseMove, 5, 5);
    clock.Advance(100);
    EXPECT_EQ(g.Clicks[0], 5);
    // The release clicks once more and stops the repeat.
    Release(b);
    EXPECT_EQ(g.Clicks[0], 6);
    clock.Advance(2000);
    EXPECT_EQ(g.Clicks[0], 6);
    // A new press waits the initial pause again; switching the timer off frees it.
    Press(b);
    clock.Advance(400);
    Release(b);
    EXPECT_EQ(g.Clicks[0], 7);
    b->SetAllowTimer(false);
    EXPECT_EQ(b->RepeatTimer(), nullptr);
}

TEST(QvSpeedButton, FailingClicksLeaveTheButtonUsable)
{
    TManualClock clock;
    std::vector<std::string> shown;
    SetApplicationExceptionHandler([&](const std::exception& E) { shown.push_back(E.what()); });
    TGroup g(1, 0);
    TQvSpeedButton* b = g.Buttons[0];
    b->OnClick = [](QObject*) { throw EInvalidOperation("click failed"); };
    b->SetAllowTimer(true);
    // A failing repeat click stops the repeat; the failure is shown once.
    Press(b);
    clock.Advance(500);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(b->RepeatTimer()->Enabled());
    clock.Advance(1000);
    EXPECT_EQ(shown.size(), 1u);
    // The failing click of the release is shown and the button is up again.
    Release(b);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(b->State(), rbsUp);
    int clicks = 0;
    b->OnClick = [&](QObject*) { clicks++; };
    Press(b);
    Release(b);
    EXPECT_EQ(clicks, 1);
    SetApplicationExceptionHandler(nullptr);
}

TEST(QvSpeedButton, MouseEnterAndLeave)
{
    TGroup g(1, 0);
    TQvSpeedButton* b = g.Buttons[0];
    int enters = 0, leaves = 0;
    b->OnMouseEnter = [&](QObject*) { enters++; };
    b->OnMouseLeave = [&](QObject*) { leaves++; };
    auto enter = [b] {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(b, &e);
    };
    auto leave = [b] {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(b, &e);
    };
    // The pointer itself is elsewhere, for the tracking after a release.
    QCursor::setPos(b->mapToGlobal(QPoint(150, 150)));
    // Not counted while another program is in the foreground.
    QApplication::setActiveWindow(nullptr);
    enter();
    EXPECT_EQ(enters, 0);
    QApplication::setActiveWindow(&g.Form);
    ASSERT_EQ(QApplication::activeWindow(), &g.Form);
    enter();
    enter();
    EXPECT_EQ(enters, 1);
    EXPECT_TRUE(b->MouseInControl());
    leave();
    EXPECT_EQ(leaves, 1);
    // While the left button is held the pointer leaves without a report.
    enter();
    Press(b);
    leave();
    EXPECT_EQ(leaves, 1);
    Mouse(b, QEvent::MouseButtonRelease, 40, 5);
    EXPECT_FALSE(b->MouseInControl());
    // A disabled button counts nothing.
    b->setEnabled(false);
    enter();
    EXPECT_FALSE(b->MouseInControl());
    EXPECT_EQ(enters, 2);
    EXPECT_EQ(leaves, 1);
}

TEST(QvSpeedButton, ClickHandsModalResultToTheForm)
{
    TGroup g(1, 0);
    g.Form.setProperty("ModalResult", 3);
    g.Buttons[0]->Click();
    EXPECT_EQ(g.Form.property("ModalResult").toInt(), 0);
    g.Buttons[0]->SetModalResult(2);
    Press(g.Buttons[0]);
    Release(g.Buttons[0]);
    EXPECT_EQ(g.Form.property("ModalResult").toInt(), 2);
}

TEST(QvSpeedButton, ButtonClickFromCode)
{
    TManualClock clock;
    TGroup g(2);
    TQvSpeedButton* b = g.Buttons[0];
    std::vector<TQvButtonState> seen;
    b->OnClick = [&](QObject*) { seen.push_back(b->State()); };
    // In a group: pressed for 20 ms, then Down toggles and the click comes.
    const uint32_t before = clock.Now();
    b->ButtonClick();
    EXPECT_EQ(clock.Now() - before, 20u);
    EXPECT_TRUE(b->Down());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], rbsExclusive);
    // Outside a group the click comes while the button looks pressed.
    b->SetAllowAllUp(true);
    b->SetDown(false);
    b->SetGroupIndex(0);
    seen.clear();
    b->ButtonClick();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], rbsDown);
    EXPECT_EQ(b->State(), rbsUp);
    // Disabled: nothing.
    b->setEnabled(false);
    b->ButtonClick();
    EXPECT_EQ(seen.size(), 1u);
}

TEST(QvSpeedButton, DropDownMenu)
{
    TGroup g(1, 0);
    TQvSpeedButton* b = g.Buttons[0];
    b->move(20, 10);
    auto* menu = new TPopupMenu(&g.Form);
    menu->addAction("One");
    b->SetDropDownMenu(menu);
    // The drop-down point by position and alignment.
    struct {
        TQvDropDownMenuPos Pos;
        TPopupMenu::TPopupAlignment Align;
        QPoint Expected;
    } table[] = {
        {dmpBottom, TPopupMenu::paLeft, {-1, 25}},  {dmpBottom, TPopupMenu::paRight, {26, 25}},
        {dmpBottom, TPopupMenu::paCenter, {12, 25}}, {dmpRight, TPopupMenu::paLeft, {25, -1}},
        {dmpRight, TPopupMenu::paRight, {-1, -1}},   {dmpRight, TPopupMenu::paCenter, {12, 25}},
    };
    for (auto& t : table) {
        b->SetMenuPosition(t.Pos);
        menu->SetAlignment(t.Align);
        EXPECT_EQ(b->GetDropDownMenuPos(), t.Expected) << t.Pos << " " << t.Align;
    }
    b->SetMenuPosition(dmpBottom);
    menu->SetAlignment(TPopupMenu::paLeft);
    // A press pops the menu up under the button; once it closes the button
    // is up again and the press made no click.
    int shown = 0;
    menu->OnPopup = [&](QObject*) {
        if (++shown == 1) {
            EXPECT_EQ(b->State(), rbsDown);
        }
        QTimer::singleShot(0, menu, [menu] { menu->close(); });
    };
    Press(b);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(menu->PopupPoint(), b->mapToGlobal(QPoint(-1, 25)));
    EXPECT_EQ(menu->PopupComponent(), b);
    EXPECT_EQ(b->State(), rbsUp);
    Release(b);
    EXPECT_EQ(g.Clicks[0], 0);
    // With AutoPopup the click from code does nothing; the explicit drop-down works.
    b->ButtonClick();
    EXPECT_EQ(g.Clicks[0], 0);
    EXPECT_EQ(shown, 1);
    menu->SetAutoPopup(false);
    EXPECT_TRUE(b->CheckBtnMenuDropDown());
    EXPECT_EQ(shown, 2);
    // Without AutoPopup a press is an ordinary click.
    Press(b);
    Release(b);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(g.Clicks[0], 1);
    // The menu going away clears the property.
    delete menu;
    EXPECT_EQ(b->DropDownMenu(), nullptr);
}

TEST(QvSpeedButton, BorderTable)
{
    // The outer frame's top-left and bottom-right colours, then the inner
    // frame's, and how far in the returned rectangle lies.
    struct {
        bool Down, New, Flat;
        TColor OuterTL, OuterBR, InnerTL, InnerBR;
        int Inset;
    } table[] = {
        {false, true, true, clBtnHighlight, clBtnShadow, clWhite, clWhite, 2},
        {false, true, false, clBtnHighlight, clWindowFrame, clBtnFace, clBtnShadow, 3},
        {false, false, true, clBtnHighlight, clWindowFrame, clWhite, clWhite, 2},
        {false, false, false, clWindowFrame, clWindowFrame, clBtnHighlight, clBtnShadow, 3},
        {true, true, true, clWindowFrame, clBtnHighlight, clWhite, clWhite, 2},
        {true, true, false, clWindowFrame, clBtnHighlight, clBtnShadow, clBtnFace, 3},
        {true, false, true, clWindowFrame, clBtnHighlight, clWhite, clWhite, 2},
        {true, false, false, clWindowFrame, clWindowFrame, clBtnShadow, clWhite, 2},
    };
    for (auto& t : table) {
        TBitmap b;
        b.SetPixelFormat(pf32bit);
        b.SetSize(20, 20);
        TCanvas* c = b.Canvas();
        c->Brush.Color = clWhite;
        c->FillRect(Rect(0, 0, 20, 20));
        const TRect r = DrawButtonBorder(c, Rect(0, 0, 20, 20), t.Down, t.Flat, t.New ? bsNew : bsWin31);
        const std::string at = std::to_string(t.Down) + std::to_string(t.New) + std::to_string(t.Flat);
        EXPECT_EQ(c->Pixels(0, 5), ColorToRGB(t.OuterTL)) << at;
        EXPECT_EQ(c->Pixels(19, 5), ColorToRGB(t.OuterBR)) << at;
        EXPECT_EQ(c->Pixels(1, 5), ColorToRGB(t.InnerTL)) << at;
        EXPECT_EQ(c->Pixels(18, 5), ColorToRGB(t.InnerBR)) << at;
        EXPECT_EQ(r.Left, t.Inset) << at;
        EXPECT_EQ(r.Right, 20 - t.Inset) << at;
    }
}

TEST(QvSpeedButton, FlatLooks)
{
    TGroup g(1);
    TQvSpeedButton* b = g.Buttons[0];
    b->resize(30, 30);
    TBitmap glyph;
    glyph.SetPixelFormat(pf32bit);
    glyph.SetSize(16, 16);
    glyph.Canvas()->Brush.Color = clRed;
    glyph.Canvas()->FillRect(Rect(0, 0, 16, 16));
    glyph.Canvas()->Brush.Color = clFuchsia;
    glyph.Canvas()->FillRect(Rect(0, 15, 1, 16));
    b->SetGlyph(&glyph);
    b->SetCaption("");
    b->SetFlat(true);
    // Away from the mouse: no frame and the grey inactive image.
    b->PaintToBitmap();
    const TBitmap& img = b->DrawingBitmap();
    EXPECT_EQ(img.PixelColor(0, 0), ColorToRGB(clBtnFace));
    EXPECT_EQ(img.PixelColor(15, 15), 0x4C4C4C);
    // Held down in its group it keeps its frame.
    b->SetDown(true);
    b->PaintToBitmap();
    EXPECT_EQ(b->DrawingBitmap().PixelColor(0, 10), ColorToRGB(clWindowFrame));
    EXPECT_EQ(b->DrawingBitmap().PixelColor(29, 10), ColorToRGB(clBtnHighlight));
    // Without GrayedInactive the glyph keeps its colours.
    b->SetAllowAllUp(true);
    b->SetDown(false);
    b->SetGrayedInactive(false);
    b->PaintToBitmap();
    EXPECT_EQ(b->DrawingBitmap().PixelColor(15, 15), clRed);
}

TEST(QvSpeedButton, PublishedPropertiesRoundTrip)
{
    TForm source, target;
    source.setObjectName("FormA");
    target.setObjectName("FormA");
    auto* menu = new TPopupMenu(&source);
    menu->setObjectName("Menu1");
    auto* targetMenu = new TPopupMenu(&target);
    targetMenu->setObjectName("Menu1");
    auto* a = new TQvSpeedButton(&source);
    a->setObjectName("Btn");
    auto* b = new TQvSpeedButton(&target);
    b->setObjectName("Btn");
    a->SetCaption("&Open");
    a->SetAlignment(QvCtrlTypes::taRightJustify);
    a->SetGroupIndex(4);
    a->SetAllowAllUp(true);
    a->SetAllowTimer(true);
    a->SetDown(true);
    a->SetDropDownMenu(menu);
    a->SetMenuPosition(dmpRight);
    a->SetFlat(true);
    a->SetGrayedInactive(false);
    a->SetInitPause(300);
    a->SetLayout(blGlyphRight);
    a->SetMargin(2);
    a->SetMarkDropDown(false);
    a->SetModalResult(6);
    TBitmap glyph;
    qvtest::PaintGlyphStrip(glyph);
    a->SetGlyph(&glyph);
    a->SetNumGlyphs(3);
    a->SetRepeatInterval(50);
    a->SetSpacing(-1);
    a->SetStyle(bsNew);
    a->SetTransparent(true);
    a->SetWordWrap(true);
    const TStringList paths = qvtest::OwnPropertyPaths(*a, QWidget::staticMetaObject, "Btn");
    qvtest::TRoundTrip t;
    try {
        qvtest::WriteAndReadBack(&source, paths, &target, t);
    } catch (const std::exception& E) {
        FAIL() << E.what() << "\n" << t.Text;
    }
    EXPECT_NE(t.Text.find("Layout = blGlyphRight"), std::string::npos) << t.Text;
    EXPECT_NE(t.Text.find("DropDownMenu = Menu1"), std::string::npos) << t.Text;
    EXPECT_NE(t.Text.find("Glyph.Data = {"), std::string::npos) << t.Text;
    const QMetaObject* m = a->metaObject();
    for (int i = QWidget::staticMetaObject.propertyCount(); i < m->propertyCount(); i++) {
        const char* name = m->property(i).name();
        if (QByteArray(name) == "DropDownMenu")
            EXPECT_EQ(b->DropDownMenu(), targetMenu);
        else if (QByteArray(name) == "Glyph")
            EXPECT_TRUE(qvtest::SamePicture(*b->Glyph(), glyph));
        else
            EXPECT_EQ(a->property(name), b->property(name)) << name;
    }
}

}  // namespace
