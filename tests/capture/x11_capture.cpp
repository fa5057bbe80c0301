// The capture component on a real X display, checked against what xwd reads
// of the root window (converted by ImageMagick) and what xclip reads from
// the clipboard.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <thread>

#include "capture/CaptureForms.h"
#include "capture/ZOVCapture.h"
#include "X11Session.h"

// Xlib's Screen type would clash with our Screen().
#define Screen XlibScreen
#include <X11/Xlib.h>
#undef Screen

using namespace x11test;

namespace {

// A window showing a pattern that tells every pixel from its neighbours.
class TPatternWindow : public QWidget {
public:
    // Bare windows are frameless and bypass the window manager, so they sit exactly where moved
    // and never get a frame; the other kind is a normal managed window that gets a frame and can
    // become the active one.
    explicit TPatternWindow(bool Bare)
        : QWidget(nullptr, Bare ? Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint : Qt::Window)
    {
        // The image covers the whole widget, so Qt need not clear the background before each
        // paint.
        setAttribute(Qt::WA_OpaquePaintEvent);
        FImage = QImage(300, 200, QImage::Format_RGB32);
        // Red is 3x, green 5y and blue x xor y, each modulo 256; for example (7, 3) gives red 21,
        // green 15 and blue 4, the value the tests look for.
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 300; x++)
                FImage.setPixel(x, y, qRgb((x * 3) & 255, (y * 5) & 255, (x ^ y) & 255));
        // The fixed size equals the image size, so every widget pixel is painted and a capture of
        // the window is exactly 300 by 200.
        setFixedSize(300, 200);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, FImage);
    }

private:
    QImage FImage;
};

// Each test gets a fresh capture object and a bare pattern window on the screen at (100, 100).
class CaptureX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Captures happen at once and leave this application's windows on the screen; tests that
        // need other settings change them themselves.
        Capture.SetDelay(0);
        Capture.SetMinimize(false);
        Capture.SetAuto(false);
        // The screen rectangle {100, 100, 400, 300} then holds the pattern, so screen pixel (107,
        // 103) is pattern pixel (7, 3).
        Pattern.move(100, 100);
        Pattern.show();
        // The window must be mapped and painted before any test grabs the screen.
        Settle();
    }

    ZADUDezizaDozudav Capture;
    TPatternWindow Pattern{true};
    // Every reference bitmap read during a test is kept here until the fixture is destroyed.
    std::vector<std::unique_ptr<TBitmap>> XwdRootHeld;
};

TEST_F(CaptureX11, WholeMonitorModesEqualXwd)
{
    // The comparison assumes a 1920 by 1080 root window.
    const TRect root{0, 0, 1920, 1080};
    // The pointer is moved well away from the pattern window.
    Shell("xdotool mousemove 1000 700");
    struct Mode {
        const char* Name;
        std::function<std::unique_ptr<TBitmap>()> Capture;
    } modes[] = {{"SpeedCaptureDesktop", [&] { return Capture.SpeedCaptureDesktop(); }},
                 {"CaptureDesktop", [&] { return Capture.CaptureDesktop(); }},
                 {"CaptureWholeDesktop", [&] { return Capture.CaptureWholeDesktop(); }}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.Name);
        std::unique_ptr<TBitmap> b = m.Capture();
        // The reference is read right after each capture, so both see the same screen.
        TBitmap& reference = *XwdRootHeld.emplace_back(XwdRoot());
        ASSERT_TRUE(b);
        ASSERT_EQ(reference.Width(), 1920);
        // Every pixel of the capture must equal the reference.
        EXPECT_EQ(Differences(*b, reference, root), 0);
        // The pattern is really there.
        EXPECT_EQ(Pixel(*b, 100 + 7, 100 + 3), uint32_t(21 << 16 | 15 << 8 | (7 ^ 3)));
    }
}

TEST_F(CaptureX11, ActiveWindowWithItsFrame)
{
    TPatternWindow framed(false);
    framed.show();
    framed.activateWindow();
    framed.raise();
    TWindowHandle id = framed.winId();
    // The window manager may take a moment to activate the window; this waits up to 50 times 100
    // ms.
    for (int i = 0; i < 50 && Screen().ForegroundWindow() != id; i++)
        Settle(100);
    ASSERT_EQ(Screen().ForegroundWindow(), id);
    Settle();

    // The rectangle from xwininfo and the frame extents from xprop.
    std::string info = Shell("xwininfo -id " + std::to_string(id));
    // Returns the integer that follows the label in the xwininfo output, or -1 when the label is
    // absent.
    auto field = [&](const std::string& name) {
        size_t at = info.find(name);
        return at == std::string::npos ? -1 : std::stoi(info.substr(at + name.size()));
    };
    int x = field("Absolute upper-left X:"), y = field("Absolute upper-left Y:");
    int w = field("Width:"), h = field("Height:");
    int l = 0, r = 0, t = 0, bottom = 0;
    std::string extents = Shell("xprop -id " + std::to_string(id) + " _NET_FRAME_EXTENTS");
    // All four extents must be read, in the order left, right, top, bottom.
    ASSERT_EQ(std::sscanf(extents.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &l, &r, &t, &bottom), 4)
        << extents;
    // A top extent above zero shows that a title bar was drawn, so the frame really is part of
    // what is checked.
    EXPECT_GT(t, 0);
    // For example x 100, y 130, width 300, height 200, left, right and bottom 1 and top 30 give
    // {99, 100, 401, 331}, 302 by 231 pixels.
    TRect expected{x - l, y - t, x + w + r, y + h + bottom};

    std::unique_ptr<TBitmap> b = Capture.CaptureActiveWindow();
    TBitmap& reference = *XwdRootHeld.emplace_back(XwdRoot());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Width(), expected.Width());
    EXPECT_EQ(b->Height(), expected.Height());
    EXPECT_EQ(Differences(*b, reference, expected), 0);
}

TEST_F(CaptureX11, ApplicationMinimisedAroundTheCapture)
{
    TPatternWindow framed(false);
    framed.move(900, 500);
    framed.show();
    for (int i = 0; i < 50 && Screen().ForegroundWindow() != framed.winId(); i++)
        Settle(100);
    Settle();
    // The screen point of pattern pixel (7, 3) in the framed window.
    QPoint at = framed.mapToGlobal(QPoint(7, 3));
    const uint32_t patternPixel = 21 << 16 | 15 << 8 | (7 ^ 3);
    {
        // Before minimising, a capture must show the pattern there, so the later difference comes
        // from minimising alone.
        std::unique_ptr<TBitmap> shown = Capture.SpeedCaptureDesktop();
        ASSERT_EQ(Pixel(*shown, at.x(), at.y()), patternPixel);
    }
    Capture.SetMinimize(true);
    Capture.SetDelay(500);
    // With minimising on and a 500 ms delay, the window must no longer be on the captured screen.
    std::unique_ptr<TBitmap> b = Capture.SpeedCaptureDesktop();
    ASSERT_TRUE(b);
    EXPECT_NE(Pixel(*b, at.x(), at.y()), patternPixel);
    // Back as it was, and on the screen again.
    Settle(500);
    EXPECT_TRUE(framed.isVisible());
    EXPECT_FALSE(framed.isMinimized());
    Capture.SetMinimize(false);
    Capture.SetDelay(0);
    b = Capture.SpeedCaptureDesktop();
    EXPECT_EQ(Pixel(*b, at.x(), at.y()), patternPixel);
}

TEST_F(CaptureX11, CursorDrawnAtPointerMinusHotSpot)
{
    Shell("xdotool mousemove 250 180");
    Settle();
    TCursorImage cursor;
    // The pointer position reported with the cursor image must match where xdotool put it.
    ASSERT_TRUE(Screen().CursorImage(cursor));
    ASSERT_EQ(cursor.Position.X, 250);
    Capture.SetShowCursor(true);
    std::unique_ptr<TBitmap> b = Capture.SpeedCaptureDesktop();
    TBitmap& reference = *XwdRootHeld.emplace_back(XwdRoot());
    ASSERT_TRUE(b);
    int opaque = 0;
    for (int32_t j = 0; j < cursor.Height; j++)
        for (int32_t i = 0; i < cursor.Width; i++) {
            // Rows are stored one after the other, each Width pixels long, with alpha in the top
            // byte.
            uint32_t c = cursor.Pixels[size_t(j) * cursor.Width + i];
            // The cursor's top-left sits at the pointer minus the hot spot; with a hot spot of (1,
            // 1), cursor pixel (0, 0) lands on (249, 179).
            int32_t x = 250 - cursor.XHot + i, y = 180 - cursor.YHot + j;
            // Opaque cursor pixels must show their colour without alpha and transparent ones must
            // show the screen; partly transparent pixels are blended, so they are not checked.
            if (c >> 24 == 255) {
                opaque++;
                EXPECT_EQ(Pixel(*b, x, y), c & 0xFFFFFF) << i << "," << j;
            } else if (c >> 24 == 0) {
                EXPECT_EQ(Pixel(*b, x, y), Pixel(reference, x, y)) << i << "," << j;
            }
        }
    // Keeps the loop from passing with a cursor that has no opaque pixel.
    EXPECT_GT(opaque, 0);
    // Away from the cursor the picture is the screen.
    EXPECT_EQ(Differences(*b, reference, TRect{0, 0, 1920, 1080}) <= cursor.Width * cursor.Height, true);
}

TEST_F(CaptureX11, ClipboardReadByAnotherProcess)
{
    // Auto is on for this capture only, and the clipboard is then read by another process.
    Capture.SetAuto(true);
    std::unique_ptr<TBitmap> b = Capture.CaptureObjectByHWND(Pattern.winId());
    ASSERT_TRUE(b);
    ASSERT_EQ(b->Width(), 300);
    ASSERT_EQ(b->Height(), 200);

    // xclip asks us for the data: keep the event loop running meanwhile.
    QProcess xclip;
    // A blocking wait would stop this process from answering xclip's request, so an event loop
    // runs until xclip ends or 15 s pass.
    xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
    QEventLoop loop;
    QObject::connect(&xclip, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    // Not running means xclip ended rather than the 15 s timer.
    ASSERT_EQ(xclip.state(), QProcess::NotRunning);
    QByteArray png = xclip.readAllStandardOutput();
    // A PNG signature alone is 8 bytes, so there must be image data after it.
    ASSERT_GT(png.size(), 8);
    QProcess convert;
    // ImageMagick turns the PNG on standard input into a PPM on standard output for ReadPpm.
    convert.start("/usr/bin/convert", {"png:-", "ppm:-"});
    convert.write(png);
    convert.closeWriteChannel();
    ASSERT_TRUE(convert.waitForFinished(15000));
    QByteArray ppm = convert.readAllStandardOutput();
    TBitmap pasted;
    ASSERT_TRUE(ReadPpm(ppm.toStdString(), pasted));
    EXPECT_EQ(Differences(pasted, *b, TRect{0, 0, 300, 200}), 0);
}

TEST_F(CaptureX11, ObjectPickedThroughTheOverlay)
{
    ASSERT_TRUE(CaptureOverlayRunner());
    // The pointer starts inside the pattern window.
    Shell("xdotool mousemove 150 150");
    Settle();
    std::unique_ptr<TBitmap> b;
    {
        // The click comes from another process once the overlay is on the screen.
        TDriver d("mousemove 160 170 sleep 0.3 click 1");
        // The click at (160, 170) falls in the pattern window, so the picked object is that
        // window's rectangle {100, 100, 400, 300}.
        b = Capture.CaptureObject();
    }
    // The overlay must be gone before the reference is read.
    Settle();
    TBitmap& reference = *XwdRootHeld.emplace_back(XwdRoot());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Width(), 300);
    EXPECT_EQ(b->Height(), 200);
    EXPECT_EQ(Differences(*b, reference, TRect{100, 100, 400, 300}), 0);
}

// Without a window manager there is no active-window property and no
// frame: the window with the keyboard focus is the active one, captured with
// its own rectangle. Runs on a private display with no window manager.
TEST(CaptureWithoutWindowManager, ActiveWindowIsTheFocusedOneWithoutAFrame)
{
    QProcess xvfb;
    // With -displayfd 1 the server writes its display number on standard output once it is ready.
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted(10000));
    QByteArray number;
    // Reads until a full line has arrived, or until 10 s pass with no output.
    while (!number.contains('\n') && xvfb.waitForReadyRead(10000))
        number += xvfb.readAllStandardOutput();
    // An output of 99 and a newline becomes ":99".
    std::string name = ":" + number.trimmed().toStdString();
    Display* d = XOpenDisplay(name.c_str());
    ASSERT_TRUE(d) << name;
    {
        // A 120 by 90 window at (30, 40), with no border and background 0x3366CC.
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 30, 40, 120, 90, 0, 0, 0x3366CC);
        XMapWindow(d, w);
        // The map request must reach the server before the focus is set.
        XSync(d, False);
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        XSync(d, False);
        std::unique_ptr<IScreen> screen = CreateX11Screen(d);
        EXPECT_EQ(screen->ForegroundWindow(), w);
        // Right and bottom are exclusive: 30 + 120 = 150 and 40 + 90 = 130.
        EXPECT_EQ(screen->WindowRect(w), (TRect{30, 40, 150, 130}));
        EXPECT_EQ(screen->WindowFromPoint(TPoint{35, 45}), w);
        // No window covers (5, 5), so the result is 0.
        EXPECT_EQ(screen->WindowFromPoint(TPoint{5, 5}), 0u);
        EXPECT_EQ(screen->WindowRect(0xDEAD0), TRect{});  // no such window: no failure

        // The capture uses the global screen, so it is pointed at the private display and set back
        // right after the capture.
        IScreen* old = SetScreen(screen.get());
        ZADUDezizaDozudav capture;
        capture.SetDelay(0);
        capture.SetMinimize(false);
        capture.SetAuto(false);
        std::unique_ptr<TBitmap> b = capture.CaptureActiveWindow();
        SetScreen(old);
        ASSERT_TRUE(b);
        ASSERT_EQ(b->Width(), 120);
        ASSERT_EQ(b->Height(), 90);
        EXPECT_EQ(Pixel(*b, 0, 0), 0x3366CCu);
        EXPECT_EQ(Pixel(*b, 119, 89), 0x3366CCu);
        // A grab reaching past the screen is black there, also in a bitmap
        // of the same size that holds an earlier grab.
        TBitmap edge;
        // A 60 by 20 grab inside the window: pixel (59, 19) is screen (89, 59), still the window's
        // colour.
        screen->Grab(TRect{30, 40, 90, 60}, edge);
        EXPECT_EQ(Pixel(edge, 59, 19), 0x3366CCu);
        // The screen is 640 by 480, so pixel (59, 19) maps to (659, 489), off the screen, and must
        // be black.
        screen->Grab(TRect{600, 470, 660, 490}, edge);
        EXPECT_EQ(Pixel(edge, 59, 19), 0u);
    }
    // The connection is closed before the server is stopped.
    XCloseDisplay(d);
    xvfb.terminate();
    xvfb.waitForFinished(10000);
}

}  // namespace
