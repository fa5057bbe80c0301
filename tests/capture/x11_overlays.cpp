// The overlays on a real display, driven by xdotool as a user would drive
// them, over a full-screen window with a known pattern.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <memory>

#include "capture/CaptureFreehand.h"
#include "capture/PromptDialog.h"
#include "capture/ZOVCapture.h"
#include "platform/gui/Screen.h"

#include "X11Session.h"

using namespace x11test;

namespace {

// The desktop under test: a window filled with the pattern that the window
// manager keeps below the others (the free-hand overlay is a managed window).
class TPatternDesktop : public QWidget {
public:
    TPatternDesktop(const QRect& Bounds, const QImage& Picture) : FPicture(Picture)
    {
        // It stays below the overlays and test windows and has no frame to cover the pattern.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(Bounds);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, FPicture); }

private:
    QImage FPicture;
};

// Shows the widget and waits up to 5 s for its window to be exposed, then paints at once, flushes
// and runs events for 200 ms more so the pattern is on the screen before anyone grabs it.
void WaitShown(QWidget* W)
{
    W->show();
    QElapsedTimer t;
    t.start();
    while (!(W->windowHandle() && W->windowHandle()->isExposed()) && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    W->repaint();
    Screen().Flush();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

::testing::AssertionResult ShowsPattern(const TBitmap& B, int32_t Left, int32_t Top)
{
    // Checks each pixel against the pattern shifted by (Left, Top) and reports the first mismatch
    // with its position and value.
    for (int32_t y = 0; y < B.Height(); y++)
        for (int32_t x = 0; x < B.Width(); x++)
            if (Pixel(B, x, y) != Pattern(Left + x, Top + y))
                return ::testing::AssertionFailure()
                       << "differs at " << x << "," << y << ": " << std::hex << Pixel(B, x, y);
    return ::testing::AssertionSuccess();
}

class OverlaysOnTheDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QRect bounds = QGuiApplication::primaryScreen()->geometry();
        QImage picture(bounds.size(), QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); y++)
            for (int x = 0; x < picture.width(); x++)
                picture.setPixel(x, y, 0xFF000000u | Pattern(x, y));
        FPattern = new TPatternDesktop(bounds, picture);
        WaitShown(FPattern);
        TBitmap shown;
        // Confirms the pattern is really on the screen before any test relies on it.
        Screen().Grab(TRect{0, 0, 600, 400}, shown);
        ASSERT_TRUE(ShowsPattern(shown, 0, 0));
    }
    static void TearDownTestSuite()
    {
        delete FPattern;
        FPattern = nullptr;
        Screen().Flush();
    }
    void SetUp() override
    {
        // The tests use screen coordinates as pattern coordinates, so the screen must start at (0,
        // 0).
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().topLeft(), QPoint(0, 0));
        FCapture.SetMinimize(false);
        FCapture.SetDelay(0);
        FCapture.SetAuto(false);
    }

    static QWidget* FPattern;
    ZADUDezizaDozudav FCapture;
};
QWidget* OverlaysOnTheDisplay::FPattern = nullptr;

}  // namespace

TEST_F(OverlaysOnTheDisplay, RubberBandDragGivesExactlyThatArea)
{
    std::unique_ptr<TBitmap> b;
    {
        TDriver d("mousemove 10 10 sleep 0.1 mousedown 1 sleep 0.1 mousemove 60 30 sleep 0.1 "
                  "mousemove 110 60 sleep 0.3 mouseup 1");
        b = FCapture.CaptureSelection();
    }
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Width(), 100);
    ASSERT_EQ(b->Height(), 50);
    EXPECT_TRUE(ShowsPattern(*b, 10, 10));
}

TEST_F(OverlaysOnTheDisplay, FixedSizeAndIconBoxesGiveTheirSizes)
{
    std::unique_ptr<TBitmap> fixed, icon;
    {
        // The fixed box is placed with its top-left at the click.
        TDriver d("mousemove 200 300 sleep 0.3 click 1");
        fixed = FCapture.CaptureSpecificSizeSelection(64, 48);
    }
    {
        TDriver d("mousemove 500 400 sleep 0.3 click 1");
        icon = FCapture.CaptureIcon();
    }
    ASSERT_NE(fixed, nullptr);
    ASSERT_EQ(fixed->Width(), 64);
    ASSERT_EQ(fixed->Height(), 48);
    EXPECT_TRUE(ShowsPattern(*fixed, 200, 300));
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->Width(), 32);
    ASSERT_EQ(icon->Height(), 32);
    EXPECT_TRUE(ShowsPattern(*icon, 500, 400));
}

TEST_F(OverlaysOnTheDisplay, FreehandStarIsFilledByTheWindingRuleAndBlackOutside)
{
    std::unique_ptr<TBitmap> b;
    {
        // One stroke through the five points: the centre is wound twice.
        TDriver d("mousemove 300 120 sleep 0.2 mousedown 1 sleep 0.1 mousemove 359 301 sleep 0.1 "
                  "mousemove 205 189 sleep 0.1 mousemove 395 189 sleep 0.1 mousemove 241 301 sleep 0.1 "
                  "mousemove 300 120 sleep 0.2 mouseup 1");
        b = FCapture.CapturePolygon();
    }
    ASSERT_NE(b, nullptr);
    // The points span x 205 to 395 and y 120 to 301, giving 190 by 181.
    ASSERT_EQ(b->Width(), 190);
    ASSERT_EQ(b->Height(), 181);
    // Box pixel (95, 100) is screen (300, 220); the nonzero winding rule fills the centre, which
    // an even-odd fill would leave empty.
    EXPECT_EQ(Pixel(*b, 95, 100), Pattern(300, 220));  // the centre
    EXPECT_EQ(Pixel(*b, 95, 30), Pattern(300, 150));   // the top point
    EXPECT_EQ(Pixel(*b, 2, 2), 0u);
    // Screen (300, 298) lies between the two lower points, outside the star.
    EXPECT_EQ(Pixel(*b, 95, 178), 0u);
    // CaptureFreehand::Memdat must hold no storage once the capture is done.
    EXPECT_EQ(CaptureFreehand::Memdat.capacity(), 0u);
}

TEST_F(OverlaysOnTheDisplay, EscapeCancelsWithoutABitmap)
{
    const struct {
        const char* Mode;
        std::function<std::unique_ptr<TBitmap>(ZADUDezizaDozudav&)> Run;
    } modes[] = {
        {"selection", [](ZADUDezizaDozudav& c) { return c.CaptureSelection(); }},
        {"object", [](ZADUDezizaDozudav& c) { return c.CaptureObject(); }},
        {"polygon", [](ZADUDezizaDozudav& c) { return c.CapturePolygon(); }},
    };
    for (const auto& m : modes) {
        std::unique_ptr<TBitmap> b;
        bool fired = false;
        // The handler records whether a capture event was raised despite the cancel.
        FCapture.OnCapture = [&](TObject*) { fired = true; };
        {
            TDriver d("mousemove 400 300 sleep 0.2 key Escape");
            b = m.Run(FCapture);
        }
        EXPECT_EQ(b, nullptr) << m.Mode;
        EXPECT_FALSE(fired) << m.Mode;
        // No modal window may be left open after a cancel.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << m.Mode;
    }
    // The handler refers to locals of this test, so it is cleared before they go.
    FCapture.OnCapture = nullptr;
}

TEST_F(OverlaysOnTheDisplay, DesktopPlacementFreezesTheMonitorWithoutThePrompt)
{
    FCapture.SetShowCursor(true);
    std::unique_ptr<TBitmap> b;
    {
        // The right click at (700, 500) places the desktop capture.
        TDriver d("mousemove 700 500 sleep 0.3 click 3");
        b = FCapture.CaptureDesktop();
    }
    FCapture.SetShowCursor(false);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Width(), 1920);
    ASSERT_EQ(b->Height(), 1080);
    // The placement prompt no longer exists after the capture.
    EXPECT_EQ(frmPosition, nullptr);
    // The prompt stood at the top-right corner; the cursor is drawn near (700, 500).
    TBitmap corner;
    corner.SetPixelFormat(pf32bit);
    corner.SetSize(420, 160);
    // The 420 by 160 block at the top-right, from x 1500 to 1920, must show the pattern and no
    // trace of the prompt.
    BitBlt(corner.Canvas(), 0, 0, 420, 160, b->Canvas(), 1500, 0, cmSrcCopy);
    EXPECT_TRUE(ShowsPattern(corner, 1500, 0));
    // (600, 400) is 100 pixels from the pointer, so it shows the pattern rather than the cursor.
    EXPECT_EQ(Pixel(*b, 600, 400), Pattern(600, 400));
}
