// The component's screen grab on the X session, against what xwd reads of
// the root window (converted by ImageMagick).
#include <gtest/gtest.h>

#include <QWidget>

#include "imaging/core/iebitmap.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/io/vivezuzio.h"
#include "tests/capture/X11Session.h"

using namespace x11test;

TEST(CaptureFromScreenX11, EqualsXwdOfTheRootWindow)
{
    // Something on the screen besides the background.
    QWidget w;
    w.setStyleSheet("background: rgb(20, 140, 230)");
    w.setGeometry(40, 50, 160, 90);
    w.show();
    Settle(500);

    TVivezUzIO io;
    bool finished = false;
    io.OnFinishWork = [&](TObject*) { finished = true; };
    io.CaptureFromScreen(iecsScreen, -1);
    const std::unique_ptr<TBitmap> xwd = XwdRoot();
    EXPECT_TRUE(finished);
    TIEBitmap& b = *io.IEBitmap();
    ASSERT_EQ(b.GetWidth(), xwd->Width());
    ASSERT_EQ(b.GetHeight(), xwd->Height());
    EXPECT_EQ(b.GetPixelFormat(), ie24RGB);
    EXPECT_EQ(io.Params().DPIX, gSystemDPIX);
    int64_t differing = 0;
    for (int32_t y = 0; y < b.GetHeight(); ++y) {
        const auto* row = static_cast<const uint8_t*>(b.GetScanLine(y));
        for (int32_t x = 0; x < b.GetWidth(); ++x, row += 3)
            differing += (uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0]) != Pixel(*xwd, x, y);
    }
    EXPECT_EQ(differing, 0);
}

// The active window under the window manager: its client area is the
// widget alone, in its colour; the whole window adds the frame around it.
TEST(CaptureFromScreenX11, ForegroundWindowAndItsClientArea)
{
    QWidget w;
    w.setStyleSheet("background: rgb(200, 30, 90)");
    w.setGeometry(300, 200, 170, 110);
    w.show();
    w.activateWindow();
    w.raise();
    QElapsedTimer t;
    t.start();
    while (Screen().ForegroundWindow() != TWindowHandle(w.winId()) && t.elapsed() < 10000)
        Settle(100);
    ASSERT_EQ(Screen().ForegroundWindow(), TWindowHandle(w.winId())) << "the window never became active";
    Settle(300);

    TVivezUzIO io;
    io.CaptureFromScreen(iecsForegroundWindowClient, -1);
    TIEBitmap& b = *io.IEBitmap();
    ASSERT_EQ(b.GetWidth(), 170);
    ASSERT_EQ(b.GetHeight(), 110);
    int64_t other = 0;
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        for (int32_t x = 0; x < b.GetWidth(); ++x) {
            const TRGB c = b.GetPixels(x, y);
            other += !(c.r == 200 && c.g == 30 && c.b == 90);
        }
    EXPECT_EQ(other, 0);

    io.CaptureFromScreen(iecsForegroundWindow, -1);
    const TRect frame = Screen().WindowRect(TWindowHandle(w.winId()));
    EXPECT_EQ(b.GetWidth(), frame.Width());
    EXPECT_EQ(b.GetHeight(), frame.Height());
    EXPECT_GT(b.GetHeight(), 110);  // the title bar
}
