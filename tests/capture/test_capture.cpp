// The capture component against a scripted screen: the frame of a capture,
// the monitor choice, the cursor rules and what each mode copies.
#include <QClipboard>
#include <QGuiApplication>
#include <QMetaProperty>
#include <gtest/gtest.h>

#include "ScriptedScreen.h"
#include "capture/CaptureForms.h"
#include "capture/ZOVCapture.h"
#include "platform/gui/Clipboard.h"

namespace {

uint32_t Pixel(const TBitmap& B, int32_t X, int32_t Y)
{
    return static_cast<const uint32_t*>(B.ScanLine(Y))[X] & 0xFFFFFF;
}

// A 4 x 3 cursor with its hot spot at (1, 1): opaque red, a transparent
// column on the right, and one half-covered pixel.
TCursorImage TestCursor()
{
    TCursorImage c;
    c.Width = 4;
    c.Height = 3;
    c.XHot = 1;
    c.YHot = 1;
    c.Pixels.assign(12, 0xFFFF0000u);
    for (int y = 0; y < 3; y++)
        c.Pixels[size_t(y) * 4 + 3] = 0;
    c.Pixels[0] = 0x80000080u;  // premultiplied: half-covered, blue 0x80
    return c;
}

// Replaces the overlay runner for one test.
class TFormsScope {
public:
    TFormsScope() : FOld(CaptureOverlayRunner()) {}
    ~TFormsScope() { CaptureOverlayRunner() = FOld; }

private:
    TOverlayRunner FOld;
};

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Screen.MonitorList = {{TRect{0, 0, 200, 100}, true}, {TRect{200, -20, 360, 100}, false}};
        Capture.SetDelay(7);
        Capture.SetAuto(false);
        Capture.OnCapture = [this](TObject* Sender) {
            EXPECT_EQ(Sender, static_cast<TObject*>(&Capture));
            Screen.Log.push_back("event");
        };
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &Capture,
                         [this] { Screen.Log.push_back("clipboard"); });
    }

    TScriptedScreen Screen;
    TScreenScope Scope{&Screen};
    TFormsScope Forms;
    ZADUDezizaDozudav Capture;
};

TEST_F(CaptureTest, PublishedDefaults)
{
    ZADUDezizaDozudav c;
    EXPECT_TRUE(c.Auto());
    EXPECT_EQ(c.Delay(), 500);
    EXPECT_TRUE(c.Minimize());
    EXPECT_FALSE(c.ShowCursor());
    EXPECT_TRUE(c.ShowHint());
    EXPECT_EQ(c.MonitorNum(), -1);
    EXPECT_EQ(c.ObjectLeft() | c.ObjectTop() | c.ObjectWidth() | c.ObjectHeight(), 0);
    EXPECT_EQ(c.SpecificWidth(), 32);
    EXPECT_EQ(c.SpecificHeight(), 32);
    // Version reads "4.2", ignores writes and is never stored.
    EXPECT_TRUE(c.setProperty("Version", "9.9"));
    EXPECT_EQ(c.property("Version").toString(), "4.2");
    const QMetaObject* mo = c.metaObject();
    EXPECT_FALSE(mo->property(mo->indexOfProperty("Version")).isStored());
    EXPECT_EQ(c.Bitmap().PixelFormat(), pf32bit);
}

TEST_F(CaptureTest, FrameOrderWithAndWithoutAuto)
{
    for (bool automatic : {false, true}) {
        SCOPED_TRACE(automatic);
        Screen.Log.clear();
        Capture.SetAuto(automatic);
        auto b = Capture.SpeedCaptureDesktop();
        ASSERT_TRUE(b);
        std::vector<std::string> expected{"minimize", "sleep 7", "grab"};
        if (automatic)
            expected.push_back("clipboard");
        expected.push_back("event");
        expected.push_back("restore");
        EXPECT_EQ(Screen.Log, expected);
    }
    // Without Minimize nothing is minimised or restored.
    Screen.Log.clear();
    Capture.SetMinimize(false);
    Capture.SetDelay(0);
    Capture.SetAuto(false);
    ASSERT_TRUE(Capture.CaptureWholeDesktop());
    EXPECT_EQ(Screen.Log, (std::vector<std::string>{"sleep 0", "grab", "event"}));
}

TEST_F(CaptureTest, ResultIsANewCopyAndTheClipboardHoldsIt)
{
    Capture.SetAuto(true);
    Screen.Cursor = {50, 50};
    auto first = Capture.SpeedCaptureDesktop();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->PixelFormat(), pf32bit);
    EXPECT_EQ(first->Width(), 200);
    EXPECT_EQ(Pixel(*first, 3, 4), DesktopPixel(3, 4));
    TBitmap pasted;
    ASSERT_TRUE(Clipboard()->GetBitmap(pasted));
    ASSERT_EQ(pasted.Width(), 200);
    ASSERT_EQ(pasted.Height(), 100);
    EXPECT_EQ(Pixel(pasted, 199, 99), DesktopPixel(199, 99));
    // The next capture reuses the internal bitmap; the first result stays.
    Screen.Cursor = {300, 0};
    auto second = Capture.SpeedCaptureDesktop();
    EXPECT_EQ(second->Width(), 160);
    EXPECT_EQ(first->Width(), 200);
    EXPECT_EQ(Pixel(*second, 0, 0), DesktopPixel(200, -20));
}

TEST_F(CaptureTest, FailedGrabStillRestores)
{
    Capture.SetAuto(true);
    Screen.FailGrab = true;
    EXPECT_THROW(Capture.CaptureWholeDesktop(), EScreenError);
    EXPECT_EQ(Screen.Log, (std::vector<std::string>{"minimize", "sleep 7", "grab", "restore"}));
}

TEST_F(CaptureTest, MonitorChoice)
{
    // Two monitors; the cursor over the second one or near it.
    struct Case {
        int32_t MonitorNum;
        TPoint Cursor;
        TRect Expected;
    } cases[] = {
        {-1, {10, 10}, {0, 0, 200, 100}},       {-1, {250, 50}, {200, -20, 360, 100}},
        {0, {250, 50}, {0, 0, 200, 100}},       {1, {10, 10}, {200, -20, 360, 100}},
        {5, {250, 50}, {200, -20, 360, 100}},   {5, {-40, 30}, {0, 0, 200, 100}},
        {2, {500, -50}, {200, -20, 360, 100}},  {-7, {199, 99}, {0, 0, 200, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.MonitorNum << " at " << c.Cursor.X << "," << c.Cursor.Y);
        Screen.Grabs.clear();
        Screen.Cursor = c.Cursor;
        Capture.SetMonitorNum(c.MonitorNum);
        auto b = Capture.SpeedCaptureDesktop();
        ASSERT_EQ(Screen.Grabs.size(), 1u);
        EXPECT_EQ(Screen.Grabs[0], c.Expected);
        EXPECT_EQ(b->Width(), c.Expected.Width());
        Screen.Grabs.clear();
        Capture.CaptureDesktop();
        ASSERT_EQ(Screen.Grabs.size(), 1u);
        EXPECT_EQ(Screen.Grabs[0], c.Expected);
    }
}

TEST_F(CaptureTest, ForegroundRectangleRelativeToTheCapturedArea)
{
    Screen.Foreground = 42;
    Screen.Windows[42] = TRect{230, 10, 330, 60};
    Screen.Cursor = {250, 50};
    Capture.SpeedCaptureDesktop();
    EXPECT_EQ(Capture.ObjectLeft(), 30);
    EXPECT_EQ(Capture.ObjectTop(), 30);
    EXPECT_EQ(Capture.ObjectWidth(), 100);
    EXPECT_EQ(Capture.ObjectHeight(), 50);
    Capture.CaptureWholeDesktop();  // desktop from (0, -20)
    EXPECT_EQ(Capture.ObjectLeft(), 230);
    EXPECT_EQ(Capture.ObjectTop(), 30);
    // The modes without the rule leave the values alone.
    Capture.SetObjectLeft(-1);
    Capture.CaptureActiveWindow();
    EXPECT_EQ(Capture.ObjectLeft(), -1);
}

TEST_F(CaptureTest, CursorEdgeRule)
{
    // The first monitor is 200 x 100: drawn only for 0 < x < 184 and 0 < y < 84.
    Screen.CursorPicture = TestCursor();
    Capture.SetShowCursor(true);
    Screen.MonitorList.resize(1);
    struct Case {
        int32_t X, Y;
        bool Drawn;
    } cases[] = {
        {0, 50, false}, {1, 50, true},  {183, 50, true}, {184, 50, false},
        {50, 0, false}, {50, 1, true},  {50, 83, true},  {50, 84, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.X << "," << c.Y);
        Screen.Cursor = {c.X, c.Y};
        auto speed = Capture.SpeedCaptureDesktop();
        auto whole = Capture.CaptureWholeDesktop();
        // The cursor's opaque pixel (1, 1) lands on the pointer itself.
        uint32_t expected = c.Drawn ? 0xFF0000u : DesktopPixel(c.X, c.Y);
        EXPECT_EQ(Pixel(*speed, c.X, c.Y), expected);
        EXPECT_EQ(Pixel(*whole, c.X, c.Y), expected);
    }
}

TEST_F(CaptureTest, CursorDrawnAtPointerMinusHotSpot)
{
    Screen.CursorPicture = TestCursor();
    Screen.Cursor = {240, 30};  // second monitor, (40, 50) inside it
    Capture.SetShowCursor(true);
    auto b = Capture.SpeedCaptureDesktop();
    ASSERT_EQ(b->Width(), 160);
    for (int32_t y = 0; y < 3; y++)
        for (int32_t x = 0; x < 4; x++) {
            int32_t bx = 39 + x, by = 49 + y;
            uint32_t under = DesktopPixel(200 + bx, -20 + by);
            uint32_t expected = x == 3 ? under : 0xFF0000u;
            if (x == 0 && y == 0) {
                // Half of what was there, plus the cursor's own premultiplied blue.
                uint32_t r = ((under >> 16 & 255) * 127 + 127) / 255, g = ((under >> 8 & 255) * 127 + 127) / 255,
                         bl = 0x80 + ((under & 255) * 127 + 127) / 255;
                expected = r << 16 | g << 8 | bl;
            }
            EXPECT_EQ(Pixel(*b, bx, by), expected) << x << "," << y;
        }
    // Without ShowCursor the picture is the screen alone.
    Capture.SetShowCursor(false);
    b = Capture.SpeedCaptureDesktop();
    EXPECT_EQ(Pixel(*b, 40, 50), DesktopPixel(240, 30));
}

TEST_F(CaptureTest, CaptureDesktopWithoutShowCursorNeverDrawsIt)
{
    Screen.CursorPicture = TestCursor();
    Screen.Cursor = {50, 50};
    auto b = Capture.CaptureDesktop();
    EXPECT_EQ(Pixel(*b, 50, 50), DesktopPixel(50, 50));
}

TEST_F(CaptureTest, ActiveWindowCursorIs32x32AndClipped)
{
    Screen.Foreground = 5;
    Screen.Windows[5] = TRect{20, 10, 60, 40};
    Screen.CursorPicture = TestCursor();
    Capture.SetShowCursor(true);
    // The cursor's top-left lands at (-1, -1) of the window: stretched 8x
    // across and about 10x down, the opaque part covers what is inside.
    Screen.Cursor = {20, 10};
    auto b = Capture.CaptureActiveWindow();
    ASSERT_EQ(b->Width(), 40);
    ASSERT_EQ(b->Height(), 30);
    EXPECT_EQ(Screen.Grabs.back(), (TRect{20, 10, 60, 40}));
    EXPECT_EQ(Pixel(*b, 10, 10), 0xFF0000u);
    EXPECT_EQ(Pixel(*b, 22, 30 - 1), 0xFF0000u);
    // Column 3 of the cursor (transparent) spans x 23..30 of the window.
    EXPECT_EQ(Pixel(*b, 25, 5), DesktopPixel(45, 15));
    EXPECT_EQ(Pixel(*b, 35, 5), DesktopPixel(55, 15));
    // A cursor far outside changes nothing.
    Screen.Cursor = {-500, 900};
    b = Capture.CaptureActiveWindow();
    EXPECT_EQ(Pixel(*b, 0, 29), DesktopPixel(20, 39));
    // No active window: an empty picture, not a failure.
    Screen.Foreground = 0;
    b = Capture.CaptureActiveWindow();
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->Empty());
}

TEST_F(CaptureTest, CancelledInteractiveModes)
{
    // Every overlay cancels: no bitmap, no clipboard, no event, but the
    // application comes back.
    std::vector<TOverlayType> asked;
    CaptureOverlayRunner() = [&](TOverlayType Type, const TOverlayArgs&, TOverlayOutcome&) {
        asked.push_back(Type);
        return false;
    };
    Capture.SetAuto(true);
    Capture.SetShowCursor(true);
    using Op = std::function<std::unique_ptr<TBitmap>()>;
    std::vector<Op> ops{[&] { return Capture.CaptureObject(); },   [&] { return Capture.CaptureSelection(); },
                        [&] { return Capture.CapturePolygon(); },  [&] { return Capture.CaptureIcon(); },
                        [&] { return Capture.CaptureDesktop(); },
                        [&] { return Capture.CaptureSpecificSizeSelection(10, 20); }};
    for (size_t i = 0; i < ops.size(); i++) {
        SCOPED_TRACE(i);
        Screen.Log.clear();
        EXPECT_FALSE(ops[i]());
        EXPECT_EQ(Screen.Log, (std::vector<std::string>{"minimize", "sleep 7", "restore"}));
    }
    // Each mode asks for its own overlay.
    using T = TOverlayType;
    const std::vector<TOverlayType> expected{T::Object, T::Rect, T::Freehand, T::Icon, T::Desktop, T::SpecificRect};
    EXPECT_EQ(asked, expected);
    // With no overlay runner installed at all the modes behave as cancelled.
    CaptureOverlayRunner() = nullptr;
    EXPECT_FALSE(Capture.CaptureIcon());
}

TEST_F(CaptureTest, OverlayFailureStillRestores)
{
    CaptureOverlayRunner() = [](TOverlayType Type, const TOverlayArgs&, TOverlayOutcome&) -> bool {
        if (Type == TOverlayType::Rect)
            throw EInvalidOperation("no window");
        return false;
    };
    EXPECT_THROW(Capture.CaptureSelection(), EInvalidOperation);
    EXPECT_EQ(Screen.Log.back(), "restore");
}

TEST_F(CaptureTest, PictureOverlaysHandTheirResultBack)
{
    TOverlayArgs seen;
    // A 3 x 2 result, or an empty one for a click without a drag.
    int32_t resultWidth = 3;
    CaptureOverlayRunner() = [&](TOverlayType Type, const TOverlayArgs& a, TOverlayOutcome& o) {
        if (Type == TOverlayType::Object || Type == TOverlayType::Desktop)
            return false;
        seen = a;
        o.Picture = std::make_unique<TBitmap>();
        o.Picture->SetPixelFormat(pf24bit);
        o.Picture->SetSize(resultWidth, resultWidth ? 2 : 0);
        o.Monitor = TRect{200, -20, 360, 100};
        o.Selection = TRect{10, 5, 13, 7};
        return true;
    };
    Capture.SetMonitorNum(1);
    Capture.SetShowHint(false);
    Screen.Foreground = 3;
    Screen.Windows[3] = TRect{250, 40, 300, 90};

    auto b = Capture.CaptureSelection();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Width(), 3);
    EXPECT_EQ(b->PixelFormat(), pf32bit);
    EXPECT_EQ(seen.ForceMonitorNum, 1);
    EXPECT_FALSE(seen.ShowHint);
    EXPECT_EQ(Capture.ObjectLeft(), 250 - 200 - 10);
    EXPECT_EQ(Capture.ObjectTop(), 40 + 20 - 5);
    EXPECT_EQ(Capture.ObjectWidth(), 50);

    b = Capture.CaptureSpecificSizeSelection(70, 15);
    EXPECT_EQ(seen.Width, 70);
    EXPECT_EQ(seen.Height, 15);
    EXPECT_EQ(Capture.SpecificWidth(), 70);
    EXPECT_EQ(Capture.SpecificHeight(), 15);

    // The free-hand mode copies and reports like the others.
    Capture.SetAuto(true);
    Screen.Log.clear();
    ASSERT_TRUE(Capture.CapturePolygon());
    EXPECT_EQ(Screen.Log, (std::vector<std::string>{"minimize", "sleep 7", "clipboard", "event", "restore"}));
    ASSERT_TRUE(Capture.CaptureIcon());

    // A click without dragging: a new 0 x 0 bitmap, not nothing.
    resultWidth = 0;
    b = Capture.CaptureSelection();
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->Empty());
}

TEST_F(CaptureTest, ObjectIsCopiedFromTheFrozenMonitor)
{
    // The overlay froze the second monitor; the window under the cursor
    // sticks out of it on the left, where the picture is black.
    CaptureOverlayRunner() = [&](TOverlayType Type, const TOverlayArgs& a, TOverlayOutcome& o) {
        if (Type != TOverlayType::Object)
            return false;
        o.Picture = std::make_unique<TBitmap>();
        a.Screen->Grab(TRect{200, -20, 360, 100}, *o.Picture);
        o.Monitor = TRect{200, -20, 360, 100};
        return true;
    };
    Screen.UnderPoint = 9;
    Screen.Windows[9] = TRect{190, 0, 230, 30};
    Screen.Cursor = {215, 15};
    auto b = Capture.CaptureObject();
    ASSERT_TRUE(b);
    ASSERT_EQ(b->Width(), 40);
    ASSERT_EQ(b->Height(), 30);
    EXPECT_EQ(Pixel(*b, 9, 5), 0u);
    EXPECT_EQ(Pixel(*b, 10, 0), DesktopPixel(200, 0));
    EXPECT_EQ(Pixel(*b, 39, 29), DesktopPixel(229, 29));
}

TEST_F(CaptureTest, DesktopPlacementDrawsTheCursorWithoutTheEdgeRule)
{
    Screen.CursorPicture = TestCursor();
    Capture.SetShowCursor(true);
    Capture.SetAuto(true);
    Screen.Foreground = 1;
    Screen.Windows[1] = TRect{210, 0, 260, 50};
    CaptureOverlayRunner() = [&](TOverlayType Type, const TOverlayArgs& a, TOverlayOutcome& o) {
        if (Type != TOverlayType::Desktop)
            return false;
        o.Picture = std::make_unique<TBitmap>();
        a.Screen->Grab(TRect{200, -20, 360, 100}, *o.Picture);
        o.Monitor = TRect{200, -20, 360, 100};
        a.Screen->Sleep(500);
        // The user leaves the pointer on the monitor's top edge.
        Screen.Cursor = {300, -20};
        return true;
    };
    auto b = Capture.CaptureDesktop();
    ASSERT_TRUE(b);
    EXPECT_EQ(Screen.Log, (std::vector<std::string>{"minimize", "sleep 7", "grab", "sleep 500", "sleep 7", "cursor",
                                                    "clipboard", "event", "restore"}));
    EXPECT_EQ(Pixel(*b, 100, 0), 0xFF0000u);
    EXPECT_EQ(Capture.ObjectLeft(), 10);
    EXPECT_EQ(Capture.ObjectTop(), 20);
}

TEST(CursorEdges, Table)
{
    struct Case {
        int32_t X, Y, W, H;
        bool Inside;
    } cases[] = {{1, 1, 18, 18, true}, {0, 1, 18, 18, false}, {1, 0, 18, 18, false}, {2, 1, 18, 18, false},
                 {1, 2, 18, 18, false}, {5, 5, 10, 10, false}, {INT32_MAX, 5, INT32_MAX, 100, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CursorInsideEdges(c.X, c.Y, c.W, c.H), c.Inside) << c.X << "," << c.Y << " in " << c.W << "x" << c.H;
}

}  // namespace
