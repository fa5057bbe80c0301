// The date edit on the X session with the real mouse and keys: a date picked
// in the drop-down calendar, and dates typed into the mask.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QWindow>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

#include "qv/PickDate.h"
#include "qv/ToolEdit.h"

#include "FixedDates.h"

using namespace qv;

namespace {

// Runs the event loop in 10 ms slices, with a 2 ms sleep after each, until Ready holds (true) or
// more than Ms have passed (false); the default bound is 20 s.
bool WaitFor(const std::function<bool()>& Ready, int Ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!Ready()) {
        if (t.elapsed() > Ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// xdotool run to its end while the event loop goes on.
bool Xdo(const QStringList& Args)
{
    QProcess p;
    p.start("xdotool", Args);
    if (!p.waitForStarted(5000))
        return false;
    // Waiting through WaitFor instead of blocking keeps the widgets handling events while xdotool
    // works; success needs the start within 5 s, the end within 30 s, a normal exit and exit code
    // 0.
    const bool done = WaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000);
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A click at a widget's point, in the screen's device pixels.
bool ClickAt(QWidget* W, const QPoint& At)
{
    // mapToGlobal gives logical pixels, which are scaled by the device pixel ratio and rounded:
    // the global point (100, 50) at ratio 1.5 becomes (150, 75).
    const QPoint g = W->mapToGlobal(At);
    const qreal dpr = W->devicePixelRatioF();
    return Xdo({"mousemove", "--sync", QString::number(qRound(g.x() * dpr)), QString::number(qRound(g.y() * dpr)),
                "click", "1"});
}

class DateEditX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        Form.setWindowTitle("Date edit test");
        Form.resize(260, 120);
        Edit = new TDateEdit(&Form);
        Edit->SetYearDigits(TCustomDateEdit::dyFour);
        Edit->setGeometry(20, 20, 160, 26);
        Form.show();
        Form.activateWindow();
        // An assertion failing in SetUp stops the test before its body runs.
        ASSERT_TRUE(WaitFor([&] { return Form.isVisible() && QApplication::activeWindow() == &Form; }))
            << "the form was not mapped and active within 20 s";
    }
    qvtest::TFixedDates FDates;
    QWidget Form;
    TDateEdit* Edit = nullptr;
};

}  // namespace

TEST_F(DateEditX11, DatePickedInTheDropDownCalendar)
{
    ASSERT_TRUE(ClickAt(Edit->Button(), Edit->Button()->rect().center()));
    // The calendar must be visible without becoming the active window.
    ASSERT_TRUE(WaitFor([&] { return Edit->PopupVisible() && Edit->Popup()->isActiveWindow() == false; }))
        << "the calendar did not drop down";
    auto* popup = static_cast<TPopupCalendar*>(Edit->Popup());
    ASSERT_TRUE(WaitFor([&] { return popup->windowHandle() && popup->windowHandle()->isExposed(); }));
    EXPECT_EQ(QApplication::activeWindow(), &Form) << "the pop-up leaves the form active";
    // The calendar's top may sit at most one pixel above the edit's bottom edge.
    EXPECT_GE(popup->geometry().top(), Edit->mapToGlobal(QPoint(0, Edit->height())).y() - 1);

    // The next-month button, then 20 June.
    TLocCalendar* cal = popup->Calendar();
    ASSERT_TRUE(ClickAt(popup->Buttons(2), popup->Buttons(2)->rect().center()));
    ASSERT_TRUE(WaitFor([&] { return cal->Month() == 6; }));
    QPoint day;
    // Row 0 is skipped; of the cells showing "20", the last one found is clicked.
    for (int row = 1; row < 7; ++row)
        for (int col = 0; col < 7; ++col)
            if (cal->CellDayText(col, row) == "20")
                day = cal->CellRect(col, row).center();
    ASSERT_TRUE(ClickAt(cal, day));
    ASSERT_TRUE(WaitFor([&] { return !Edit->PopupVisible(); })) << "a day closes the calendar";
    EXPECT_EQ(Edit->Text(), "20/06/2024");
    EXPECT_TRUE(Edit->hasFocus());
}

TEST_F(DateEditX11, TypingIntoTheDateEdit)
{
    ASSERT_TRUE(ClickAt(Edit, QPoint(5, Edit->height() / 2)));
    ASSERT_TRUE(WaitFor([&] { return Edit->hasFocus(); }));
    Xdo({"key", "Home"});
    // Only the digits are typed; the mask supplies the separators, day first, so 07032024 reads
    // 07/03/2024.
    ASSERT_TRUE(Xdo({"type", "--delay", "20", "07032024"}));
    ASSERT_TRUE(WaitFor([&] { return Edit->Text() == "07/03/2024"; })) << Edit->Text();
    EXPECT_EQ(Edit->Date(), EncodeDate(2024, 3, 7));

    // Keypad plus moves the date on by one day, from 7 to 8 March.
    ASSERT_TRUE(Xdo({"key", "KP_Add"}));
    ASSERT_TRUE(WaitFor([&] { return Edit->Date() == EncodeDate(2024, 3, 8); })) << Edit->Text();
    ASSERT_TRUE(Xdo({"key", "t"}));
    ASSERT_TRUE(WaitFor([&] { return Edit->Date() == EncodeDate(2024, 5, 12); })) << Edit->Text();

    // Alt+Down drops the calendar; Escape closes it keeping the text.
    ASSERT_TRUE(Xdo({"key", "alt+Down"}));
    ASSERT_TRUE(WaitFor([&] { return Edit->PopupVisible(); }));
    // Right is pressed inside the open calendar, yet Escape closes it without changing the text.
    ASSERT_TRUE(Xdo({"key", "Right", "Escape"}));
    ASSERT_TRUE(WaitFor([&] { return !Edit->PopupVisible(); }));
    EXPECT_EQ(Edit->Text(), "12/05/2024");
}
