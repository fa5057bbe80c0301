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
