// Every capture mode with Qt's windows scaled: CTest runs these tests at
// QT_SCALE_FACTOR 1, 1.5 and 2. Captures hold the device pixels of the whole
// area chosen, as xwd reads them from the root window, and the overlays take
// the pointer's device position from xdotool.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include "capture/ZOVCapture.h"
#include "X11Session.h"

using namespace x11test;

namespace {

// A plain coloured window; Bare ones have no frame and no window manager.
class TColourWindow : public QWidget {
public:
    explicit TColourWindow(bool Bare)
        : QWidget(nullptr, Bare ? Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint : Qt::Window)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0x33, 0x66, 0xCC)); }
};

class HighDpi : public ::testing::Test {
protected:
    // The pattern on the root window, drawn by ImageMagick: nothing of Qt's
    // scaling is between it and xwd.
    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir();
        ASSERT_TRUE(Dir->isValid());
        const QString ppm = Dir->path() + "/pattern.ppm";
        std::string data = "P6\n1920 1080\n255\n";
        data.reserve(data.size() + 1920 * 1080 * 3);
        for (int32_t y = 0; y < 1080; y++)
            for (int32_t x = 0; x < 1920; x++) {
                const uint32_t c = Pattern(x, y);
                data += char(c >> 16);
                data += char(c >> 8);
                data += char(c);
            }
        QFile f(ppm);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data.data(), qint64(data.size()));
        f.close();
        Shell("/usr/bin/display -window root " + ppm.toStdString());
        std::unique_ptr<TBitmap> root = XwdRoot();
        ASSERT_EQ(root->Width(), 1920);
        ASSERT_EQ(Pixel(*root, 700, 300), Pattern(700, 300));
    }
    static void TearDownTestSuite()
    {
        // The other tests expect the bare black root window.
        const QString black = Dir->path() + "/black.png";
        Shell("/usr/bin/convert -size 8x8 xc:black " + black.toStdString());
        Shell("/usr/bin/display -window root " + black.toStdString());
        delete Dir;
        Dir = nullptr;
    }
    void SetUp() override
    {
        Capture.SetDelay(0);
        Capture.SetMinimize(false);
        Capture.SetAuto(false);
        ASSERT_GT(Ratio, 0);
    }

    static inline QTemporaryDir* Dir = nullptr;
    const double Ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    ZADUDezizaDozudav Capture;
};

// The window's rectangle (with its frame when Framed), in device pixels, as
// xwininfo and xprop tell it.
TRect WindowRectOf(WId Id, bool Framed)
{
    const std::string info = Shell("xwininfo -id " + std::to_string(Id));
    auto field = [&](const std::string& name) {
        const size_t at = info.find(name);
        return at == std::string::npos ? -1 : std::stoi(info.substr(at + name.size()));
    };
    const int x = field("Absolute upper-left X:"), y = field("Absolute upper-left Y:");
    const int w = field("Width:"), h = field("Height:");
    int l = 0, r = 0, t = 0, b = 0;
    if (!Framed)
        return TRect{x, y, x + w, y + h};
    const std::string extents = Shell("xprop -id " + std::to_string(Id) + " _NET_FRAME_EXTENTS");
    EXPECT_EQ(std::sscanf(extents.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &l, &r, &t, &b), 4)
        << extents;
    return TRect{x - l, y - t, x + w + r, y + h + b};
}

}  // namespace

TEST_F(HighDpi, EveryModeCapturesTheDevicePixelsOfItsArea)
{
    // Sizes in logical pixels: their device sizes depend on the factor. The
    // framed window is the active one; the bare one is the object clicked, as
    // the overlays take the focus and the frame's look may change with it.
    // Neither lies in the other areas below.
    TColourWindow bare(true);
    bare.setGeometry(100, 80, 150, 100);
    bare.show();
    TColourWindow window(false);
    window.setGeometry(650, 320, 200, 150);
    window.show();
    window.activateWindow();
    for (int i = 0; i < 50 && Screen().ForegroundWindow() != window.winId(); i++)
        Settle(100);
    ASSERT_EQ(Screen().ForegroundWindow(), window.winId());
    Settle();
    const TRect framed = WindowRectOf(window.winId(), true);
    ASSERT_GT(framed.Width(), int32_t(200 * Ratio)) << "the frame adds to the window";
    const TRect object = WindowRectOf(bare.winId(), false);
    ASSERT_EQ(object.Width(), std::lround(150 * Ratio));
    const int32_t insideX = object.Left + 7, insideY = object.Top + 5;

    const TRect screen{0, 0, 1920, 1080};
    // Odd device coordinates, so that a fractional factor must round back exactly.
    const struct {
        const char* Name;
        std::string Input;  // xdotool commands once the overlay is up; none for the direct modes
        std::function<std::unique_ptr<TBitmap>(ZADUDezizaDozudav&)> Run;
        TRect Area;
    } modes[] = {
        {"active window", "", [](ZADUDezizaDozudav& c) { return c.CaptureActiveWindow(); }, framed},
        {"speed desktop", "", [](ZADUDezizaDozudav& c) { return c.SpeedCaptureDesktop(); }, screen},
        {"desktop", "", [](ZADUDezizaDozudav& c) { return c.CaptureDesktop(); }, screen},
        {"whole desktop", "", [](ZADUDezizaDozudav& c) { return c.CaptureWholeDesktop(); }, screen},
        {"rectangle drag",
         "mousemove 101 103 sleep 0.1 mousedown 1 sleep 0.1 mousemove 350 250 sleep 0.1 mousemove 601 404 "
         "sleep 0.3 mouseup 1",
         [](ZADUDezizaDozudav& c) { return c.CaptureSelection(); }, TRect{101, 103, 601, 404}},
        {"object under the pointer",
         "mousemove " + std::to_string(insideX) + " " + std::to_string(insideY) + " sleep 0.3 click 1",
         [](ZADUDezizaDozudav& c) { return c.CaptureObject(); }, object},
        {"specific rectangle", "mousemove 201 301 sleep 0.3 click 1",
         [](ZADUDezizaDozudav& c) { return c.CaptureSpecificSizeSelection(65, 47); }, TRect{201, 301, 266, 348}},
        {"icon", "mousemove 1001 101 sleep 0.3 click 1", [](ZADUDezizaDozudav& c) { return c.CaptureIcon(); },
         TRect{1001, 101, 1033, 133}},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.Name);
        std::unique_ptr<TBitmap> b;
        {
            std::unique_ptr<TDriver> driver;
            if (!m.Input.empty())
                driver = std::make_unique<TDriver>(QString::fromStdString(m.Input));
            b = m.Run(Capture);
        }
        ASSERT_NE(b, nullptr);
        Settle();
        std::unique_ptr<TBitmap> reference = XwdRoot();
        EXPECT_EQ(b->Width(), m.Area.Width());
        EXPECT_EQ(b->Height(), m.Area.Height());
        EXPECT_EQ(Differences(*b, *reference, m.Area), 0);
    }
}

TEST_F(HighDpi, DesktopWithTheCursorPlacedOnTheFrozenMonitor)
{
    Capture.SetShowCursor(true);
    std::unique_ptr<TBitmap> b;
    {
        TDriver d("mousemove 701 501 sleep 0.3 click 3");
        b = Capture.CaptureDesktop();
    }
    ASSERT_NE(b, nullptr);
    Settle();
    std::unique_ptr<TBitmap> reference = XwdRoot();
    ASSERT_EQ(b->Width(), 1920);
    ASSERT_EQ(b->Height(), 1080);
    TCursorImage cursor;
    ASSERT_TRUE(Screen().CursorImage(cursor));
    // Only the cursor's pixels differ, and they are at the pointer.
    const int64_t n = Differences(*b, *reference, TRect{0, 0, 1920, 1080});
    EXPECT_GT(n, 0);
    EXPECT_LE(n, int64_t(cursor.Width) * cursor.Height);
    const TRect around{701 - cursor.XHot, 501 - cursor.YHot, 701 - cursor.XHot + cursor.Width,
                       501 - cursor.YHot + cursor.Height};
    TBitmap outside;
    outside.Assign(b.get());
    for (int32_t y = around.Top; y < around.Bottom; y++)
        for (int32_t x = around.Left; x < around.Right; x++)
            static_cast<uint32_t*>(outside.ScanLine(y))[x] = Pixel(*reference, x, y);
    EXPECT_EQ(Differences(outside, *reference, TRect{0, 0, 1920, 1080}), 0);
}

TEST_F(HighDpi, FreehandOutlineInDevicePixels)
{
    std::unique_ptr<TBitmap> b;
    {
        // A five-pointed star in one stroke; its corners are device pixels.
        TDriver d("mousemove 301 121 sleep 0.3 mousedown 1 sleep 0.3 mousemove 359 301 sleep 0.3 "
                  "mousemove 205 189 sleep 0.3 mousemove 395 189 sleep 0.3 mousemove 241 301 sleep 0.3 "
                  "mousemove 301 121 sleep 0.3 mouseup 1");
        b = Capture.CapturePolygon();
    }
    ASSERT_NE(b, nullptr);
    Settle();
    std::unique_ptr<TBitmap> reference = XwdRoot();
    // The outline's last column and row stay out.
    ASSERT_EQ(b->Width(), 395 - 205);
    ASSERT_EQ(b->Height(), 301 - 121);
    int64_t inside = 0, wrong = 0;
    for (int32_t y = 0; y < b->Height(); y++)
        for (int32_t x = 0; x < b->Width(); x++) {
            const uint32_t p = Pixel(*b, x, y);
            if (p == 0)
                continue;
            inside++;
            wrong += p != Pixel(*reference, 205 + x, 121 + y);
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Pixel(*b, 96, 100), Pixel(*reference, 301, 221));  // the centre
    EXPECT_EQ(Pixel(*b, 2, 2), 0u);
    // A star covers about 40 % of its box; a magnified or shrunk trace would not.
    EXPECT_GT(inside, int64_t(b->Width()) * b->Height() / 4);
    EXPECT_LT(inside, int64_t(b->Width()) * b->Height() / 2);
}
