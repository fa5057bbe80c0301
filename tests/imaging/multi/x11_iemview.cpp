// The multi-image view on the X session: a folder of mixed files shown as
// thumbnails (against our own full decoding), scrolling by wheel, keys and
// bars, and the selection table driven by the real pointer and keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_registry.h"
#include "imaging/multi/iemview.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Screen.h"
#include "tests/imaging/multi/MViewTestEnv.h"

namespace {

struct TempDir {
    std::string path;
    TempDir()
    {
        // mkdtemp fills in the six X characters and creates the directory; the destructor then
        // removes it and every file the test wrote into it.
        char tmpl[] = "/tmp/dc-mview-x11-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

// Waits up to 10 s for the native window to be exposed and up to 5 s for it to become active, so
// later pointer and key input from Xdo reaches this view; the final 100 ms pause lets pending
// events settle.
void ShowActive(QWidget& W)
{
    W.show();
    ASSERT_TRUE(WaitFor([&] { return W.windowHandle() && W.windowHandle()->isExposed(); }, 10000));
    W.activateWindow();
    W.raise();
    ASSERT_TRUE(WaitFor([&] { return W.isActiveWindow(); }, 5000)) << "the view never became active";
    Pause(100);
}

// Returns the mean absolute difference per channel, from 0 to 255: a 1 x 1 pair differing by 3 in
// each channel sums to 9, and 9 / 3 gives 3. A size mismatch returns 1e9, so any tolerance check
// fails.
double MeanDiff(TIEBitmap& A, TIEBitmap& B)
{
    if (A.GetWidth() != B.GetWidth() || A.GetHeight() != B.GetHeight())
        return 1e9;
    double sum = 0;
    for (int y = 0; y < A.GetHeight(); ++y)
        for (int x = 0; x < A.GetWidth(); ++x) {
            const TRGB a = A.GetPixels(x, y), b = B.GetPixels(x, y);
            sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        }
    return sum / (3.0 * A.GetWidth() * A.GetHeight());
}

// Six files: a JPEG, a PNG, a two-frame GIF written with PIL, a two-page TIFF, a BMP and a corrupt
// PNG. The checks below treat index 5 as the corrupt file, so they rely on the view listing files
// in name order.
TEST(MViewX11, MixedFolderShowsOneThumbnailPerFile)
{
    TempDir dir;
    const QString d = QString::fromStdString(dir.path);
    ASSERT_TRUE(Tool("/usr/bin/convert", {"-size", "640x480", "plasma:fractal", "-seed", "3", d + "/a.jpg"}));
    ASSERT_TRUE(Tool("/usr/bin/convert", {"-size", "300x200", "gradient:green-yellow", d + "/b.png"}));
    ASSERT_TRUE(Tool("/usr/bin/python3",
                     {"-c", "from PIL import Image\n"
                            "f=[Image.new('RGB',(120,90),c) for c in ('red','blue')]\n"
                            "f[0].save('" + d + "/c.gif',save_all=True,append_images=f[1:],duration=100)"}));
    ASSERT_TRUE(Tool("/usr/bin/convert", {"-size", "200x150", "xc:orange", "xc:purple", d + "/d.tif"}));
    ASSERT_TRUE(Tool("/usr/bin/convert", {"-size", "90x160", "gradient:white-navy", d + "/e.bmp"}));
    // The PNG signature followed by text: the file has a PNG's opening bytes but cannot be
    // decoded.
    std::ofstream(dir.path + "/f.png") << "\x89PNG\r\n\x1a\nnot a picture at all";

    TVivezUzMView v;
    v.resize(900, 400);
    v.StoreType = ietThumb;
    v.ThreadPoolSize = 2;
    v.ShowText = false;
    v.SetGridWidth(-1);
    v.FillFromDirectory(dir.path);
    v.DeselectNU();
    ASSERT_EQ(v.GetImageCount(), 6);
    ShowActive(v);
    ASSERT_TRUE(WaitFor(
        [&] {
            // Schedules a repaint on every poll; the wait gives up after 20 s if any image is
            // still missing.
            v.viewport()->update();
            for (int i = 0; i < 6; ++i)
                if (!v.IsImagePresent(i))
                    return false;
            return true;
        },
        20000))
        << "not every image was loaded";
    Pause(200);

    // One grab after loading; the viewport's offset inside the widget turns viewport coordinates
    // into window coordinates.
    const QImage window = v.screen()->grabWindow(v.winId()).toImage();
    const QPoint origin = v.viewport()->mapTo(&v, QPoint(0, 0));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(v.GetImageFileName(i));
        TIEBitmap shown;
        v.CopyToIEBitmap(i, &shown);
        if (i == 5) {
            // The corrupt file: the placeholder, white corners, a blue sign.
            const TRGB c = shown.GetPixels(0, 0);
            // 765 is 3 x 255, so the corner pixel is pure white.
            EXPECT_EQ(c.r + c.g + c.b, 765);
            bool blue = false;
            for (int y = 0; y < shown.GetHeight() && !blue; ++y)
                for (int x = 0; x < shown.GetWidth() && !blue; ++x) {
                    const TRGB p = shown.GetPixels(x, y);
                    blue = p.r == 0 && p.g == 0 && p.b == 255;
                }
            EXPECT_TRUE(blue);
        } else {
            // Our own full decoding, fitted to the cell by the view's filter.
            TVivezUzIO io;
            TIEBitmap full;
            io.SetAttachedIEBitmap(&full);
            io.LoadFromFileAuto(v.GetImageFileName(i));
            ASSERT_FALSE(io.Aborting());
            TIEMStoreSettings s;
            s.StoreType = ietThumb;
            // Same store settings as the view; a null result means no thumbnail was made, so the
            // full decoding itself is the expected image.
            auto own = IEMMakeThumbnail(&full, s);
            TIEBitmap* expected = own ? own.get() : &full;
            EXPECT_LE(MeanDiff(shown, *expected), 3.0);
        }
        // The cell on screen shows the thumbnail's middle.
        const int cx = v.GetImageX(i) - v.ViewX() + 50, cy = v.GetImageY(i) - v.ViewY() + 50;
        const QRgb s = window.pixel(origin.x() + cx, origin.y() + cy);
        const TRGB t = shown.GetPixels(shown.GetWidth() / 2, shown.GetHeight() / 2);
        EXPECT_NEAR(qRed(s), t.r, 24);
        EXPECT_NEAR(qGreen(s), t.g, 24);
        EXPECT_NEAR(qBlue(s), t.b, 24);
    }
}

TEST(MViewX11, WheelKeysAndBarsScrollByTheirSteps)
{
    TVivezUzMView v;
    v.resize(240, 200);
    v.SetGridWidth(2);
    v.StoreType = ietThumb;
    for (int i = 0; i < 12; ++i) {
        TIEBitmap b(50, 50, ie24RGB);
        v.SetIEBitmap(v.AppendImage(), &b);
    }
    v.SetSelectedItem(0);
    ShowActive(v);
    const int ch = v.GetClientHeight();
    const int maxY = v.GetMaximumViewY();
    // Both the wheel step of 104 and a page of one client height must fit below maxY, or the
    // clamped results would hide the step sizes.
    ASSERT_GT(maxY, 104 + ch) << "the content must be taller than a wheel step and a page";
    int changes = 0;
    v.OnViewChange = [&](TObject*, int32_t) { ++changes; };
    const QPoint mid = v.viewport()->mapToGlobal(QPoint(60, 60));
    // In X11, button 5 is wheel down and button 4 wheel up; one notch must scroll by 104 and
    // report one view change.
    ASSERT_TRUE(Xdo({"mousemove", QString::number(mid.x()), QString::number(mid.y()), "click", "5"}));
    EXPECT_EQ(v.ViewY(), 104);
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(Xdo({"click", "4"}));
    EXPECT_EQ(v.ViewY(), 0);

    // Down from image 0 selects image 2 (row 1) and scrolls it fully in.
    ASSERT_TRUE(Xdo({"key", "Down", "Down"}));
    // Grid width 2, so each Down moves one row of two: 0 to 2, then 2 to 4.
    EXPECT_EQ(v.SelectedImage(), 4);
    // The view scrolls only far enough that the image's lower extent meets the client's bottom,
    // never below 0.
    EXPECT_EQ(v.ViewY(), std::max(0, v.GetImageY(4) + 100 + 4 - ch));

    // A click in the bar's lower page area moves by one client height.
    v.SetViewY(0);
    changes = 0;
    QScrollBar* bar = v.verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // 30 pixels above the bar's bottom lies below the handle while ViewY is 0, so the click pages
    // instead of dragging the handle.
    const QPoint page = bar->mapToGlobal(QPoint(bar->width() / 2, bar->height() - 30));
    ASSERT_TRUE(Xdo({"mousemove", QString::number(page.x()), QString::number(page.y()), "click", "1"}));
    EXPECT_EQ(v.ViewY(), std::min(ch, maxY));
    EXPECT_EQ(changes, 0) << "bars do not report view changes";
}

// ------------------------------------------------------------- selection

struct SelRig {
    // Each rig owns its own view; selects and deselects record the indices the view's events
    // report, in order.
    std::unique_ptr<TVivezUzMView> v = std::make_unique<TVivezUzMView>();
    std::vector<int> selects, deselects;
    explicit SelRig(int Count, int Grid, bool Multi)
    {
        v->resize(470, 470);
        v->SetGridWidth(Grid);
        v->SetEnableMultiSelect(Multi);
        v->ShowText = false;
        for (int i = 0; i < Count; ++i)
            v->AppendImage();
        v->DeselectNU();
        // The handlers are installed only after setup, so nothing the setup itself triggers is
        // recorded.
        v->OnImageSelect = [this](TObject*, int32_t i) { selects.push_back(i); };
        v->OnImageDeselect = [this](TObject*, int32_t i) { deselects.push_back(i); };
    }
    QPoint At(int Index)
    {
        // The screen point 50 pixels into image Index's cell, corrected for the current scroll
        // position.
        return v->viewport()->mapToGlobal(QPoint(v->GetImageX(Index) - v->ViewX() + 50, v->GetImageY(Index) - v->ViewY() + 50));
    }
    // A click on image Index with the keys Mods held ("ctrl", "shift").
    bool Click(int Index, const QString& Mods = {})
    {
        const QPoint p = At(Index);
        QStringList a{"mousemove", QString::number(p.x()), QString::number(p.y())};
        // The modifier is pressed before the click and released after it in the same command, so
        // no key stays held for the following steps.
        if (!Mods.isEmpty())
            a << "keydown" << Mods;
        a << "click" << "1";
        if (!Mods.isEmpty())
            a << "keyup" << Mods;
        return Xdo(a);
    }
    // Returned in the view's own order; checks that do not care about order sort it first.
    std::vector<int> Listed() { return v->MultiSelectedImages(); }
};

TEST(MViewX11, SelectionByPointerAndKeys)
{
    {
        SCOPED_TRACE("single selection");
        SelRig r(16, 4, false);
        ShowActive(*r.v);
        ASSERT_TRUE(r.Click(3));
        ASSERT_TRUE(r.Click(5));
        EXPECT_EQ(r.v->SelectedImage(), 5);
        EXPECT_FALSE(r.v->IsSelected(3));
        // With multi-select off, the current image moves to 5 while IsSelected stays false for
        // both images.
        EXPECT_FALSE(r.v->IsSelected(5));
        EXPECT_EQ(r.selects, (std::vector<int>{3, 5}));
        EXPECT_TRUE(r.deselects.empty()) << "a single selection reports only the new image";
        // The second press of a double click changes nothing; a click in a gap selects nothing new.
        const QPoint p = r.At(7);
        // Two presses 60 ms apart on image 7: only the first adds a select event, so the count
        // rises from 2 to 3.
        ASSERT_TRUE(Xdo({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "--repeat", "2",
                         "--delay", "60", "1"}));
        EXPECT_EQ(r.v->SelectedImage(), 7);
        EXPECT_EQ(r.selects.back(), 7);
        EXPECT_EQ(r.selects.size(), 3u);
        // From the program: no event.
        r.v->SetSelectedItem(1);
        EXPECT_EQ(r.selects.size(), 3u);
    }
    {
        SCOPED_TRACE("Ctrl toggles, Shift ranges by index");
        SelRig r(16, 4, true);
        ShowActive(*r.v);
        ASSERT_TRUE(r.Click(2));
        ASSERT_TRUE(r.Click(5, "ctrl"));
        ASSERT_TRUE(r.Click(7, "ctrl"));
        EXPECT_EQ(r.Listed(), (std::vector<int>{2, 5, 7}));
        EXPECT_EQ(r.v->SelectedImage(), 7);
        ASSERT_TRUE(r.Click(5, "ctrl"));
        EXPECT_EQ(r.Listed(), (std::vector<int>{2, 7}));
        // Ctrl-clicking the current image off leaves 2 and 7 listed but no current image.
        EXPECT_EQ(r.v->SelectedImage(), -1);
        ASSERT_TRUE(r.Click(7));
        EXPECT_EQ(r.Listed(), (std::vector<int>{7}));
        EXPECT_EQ(r.v->SelectedImage(), 7);
        ASSERT_TRUE(r.Click(2));
        // The anchor is 2; a Shift-click on 6 takes every index from 2 to 6, across the row break
        // of the 4-column grid.
        ASSERT_TRUE(r.Click(6, "shift"));
        std::vector<int> listed = r.Listed();
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<int>{2, 3, 4, 5, 6}));
        EXPECT_EQ(r.v->SelectedImage(), 6);
    }
    {
        SCOPED_TRACE("Shift ranges by grid region; no anchor ranges from 0");
        SelRig r(16, 4, true);
        r.v->MultiSelectionOptions = IEMBit(iemoRegion);
        ShowActive(*r.v);
        // With no anchor the region starts at image 0: rows 0 to 1 and columns 0 to 1 of the
        // 4-wide grid give 0, 1, 4 and 5.
        ASSERT_TRUE(r.Click(5, "shift"));
        std::vector<int> listed = r.Listed();
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<int>{0, 1, 4, 5}));
        ASSERT_TRUE(r.Click(1));
        // Anchor 1 is row 0, column 1; image 10 is row 2, column 2; the rectangle covers columns 1
        // and 2 of rows 0 to 2: 1, 2, 5, 6, 9, 10.
        ASSERT_TRUE(r.Click(10, "shift"));
        listed = r.Listed();
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<int>{1, 2, 5, 6, 9, 10}));
        // Select all from the program: no event.
        const size_t events = r.selects.size();
        r.v->SelectAll();
        EXPECT_EQ(r.Listed().size(), 16u);
        // After SelectAll the current image is the last one, 15.
        EXPECT_EQ(r.v->SelectedImage(), 15);
        EXPECT_EQ(r.selects.size(), events);
    }
    {
        SCOPED_TRACE("keys in a 3-column grid of 9");
        SelRig r(9, 3, false);
        ShowActive(*r.v);
        // Each step sets the current image (-1 means none), presses one key, and checks the
        // result. Down from the last row goes to the last image, Up from the first row to image 0,
        // Right and Left wrap across rows, and Next and Prior reach the ends of the nine images.
        struct Step {
            const char* key;
            int from, expect;
        } steps[] = {
            {"End", -1, 8}, {"Home", -1, 0}, {"Down", 7, 8}, {"Down", 8, 8}, {"Down", 1, 4}, {"Up", 4, 1},
            {"Up", 1, 0},   {"Right", 2, 3}, {"Left", 3, 2}, {"Next", 0, 8}, {"Prior", 8, 0},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string(s.key) + " from " + std::to_string(s.from));
            if (s.from < 0)
                r.v->Deselect();
            else
                r.v->SetSelectedItem(s.from);
            ASSERT_TRUE(Xdo({"key", s.key}));
            EXPECT_EQ(r.v->SelectedImage(), s.expect);
        }
        // With grid width 0, Down from 4 moves to 5, one index on.
        r.v->SetGridWidth(0);
        r.v->SetSelectedItem(4);
        ASSERT_TRUE(Xdo({"key", "Down"}));
        EXPECT_EQ(r.v->SelectedImage(), 5);
        // Without the key setting the keys do nothing.
        r.v->KeyInteract = 0;
        ASSERT_TRUE(Xdo({"key", "Down"}));
        EXPECT_EQ(r.v->SelectedImage(), 5);
    }
    {
        SCOPED_TRACE("drag-scrolling follows the pointer; its release reports no view change");
        SelRig r(40, 4, false);
        // Only drag-scrolling is enabled for the mouse, so a press does not select.
        r.v->MouseInteract = IEMBit(mmiScroll);
        ShowActive(*r.v);
        std::vector<int> changes;
        r.v->OnViewChange = [&](TObject*, int32_t c) { changes.push_back(c); };
        const QPoint a = r.v->viewport()->mapToGlobal(QPoint(200, 300));
        // The button goes down at viewport (200, 300) and the pointer climbs 120 pixels in two
        // steps of 60, with pauses so each move is handled before the next.
        ASSERT_TRUE(Xdo({"mousemove", QString::number(a.x()), QString::number(a.y()), "mousedown", "1", "sleep",
                         "0.1", "mousemove", QString::number(a.x()), QString::number(a.y() - 60), "sleep", "0.1",
                         "mousemove", QString::number(a.x()), QString::number(a.y() - 120), "sleep", "0.1"}));
        const size_t during = changes.size();
        EXPECT_GT(during, 0u);
        ASSERT_TRUE(Xdo({"mouseup", "1"}));
        // The view follows the pointer exactly: a 120-pixel drag gives ViewY 120, and the release
        // adds no further view change.
        EXPECT_EQ(r.v->ViewY(), 120);
        EXPECT_EQ(changes.size(), during);
        // A press that selected nothing (mmiSelect off) selects on release.
        EXPECT_EQ(r.v->SelectedImage(), r.v->ImageAtPos(200, 180));
    }
}

}  // namespace

// On a scaled screen (CTest runs HighDpi* again at QT_SCALE_FACTOR 1.5 and
// 2) the view counts device pixels: each thumbnail's pixels are the screen's
// pixels of its cell, the pointer hits the cell under it, and both hold
// after a scroll.
namespace {

// A checkerboard in which even (X + Y) pixels are white and odd ones encode the image index, X and
// Y: image 2 at (1, 0) gives r 12, g 6, b 0. Any resampling blends neighbours and breaks the exact
// match.
TRGB CellPattern(int I, int X, int Y)
{
    TRGB c;
    c.r = (X + Y) % 2 ? uint8_t(I * 6) : 255;
    c.g = (X + Y) % 2 ? uint8_t(X * 6) : 255;
    c.b = (X + Y) % 2 ? uint8_t(Y * 8) : 255;
    return c;
}

// True when image I's pattern lies unscaled somewhere in its cell of Shot
// (a pf32bit grab of the viewport); the cell's frame may cover its edge.
bool ShownSharp(TVivezUzMView& V, TBitmap& Shot, int I, int W, int H)
{
    // Every placement of a W x H image inside the thumbnail box is tried, and two pixels are
    // skipped on each side because the cell's frame may cover them.
    const int cx = V.GetImageX(I) - V.ViewX(), cy = V.GetImageY(I) - V.ViewY();
    for (int oy = 0; oy <= V.ThumbHeight() - H; ++oy)
        for (int ox = 0; ox <= V.ThumbWidth() - W; ++ox) {
            bool same = true;
            for (int y = 2; y < H - 2 && same; ++y) {
                // A pf32bit row stores each pixel as 4 bytes in blue, green, red order; the shot
                // starts at the client's top-left, so cell coordinates index it directly.
                const auto* row = static_cast<const uint8_t*>(Shot.ScanLine(cy + oy + y)) + 4 * (cx + ox);
                for (int x = 2; x < W - 2 && same; ++x) {
                    const TRGB c = CellPattern(I, x, y);
                    same = row[4 * x] == c.b && row[4 * x + 1] == c.g && row[4 * x + 2] == c.r;
                }
            }
            if (same)
                return true;
        }
    return false;
}

}  // namespace

TEST(HighDpiMView, ThumbnailsSharpAndHitTestsInDevicePixels)
{
    const int W = 40, H = 30;
    TVivezUzMView v;
    // With no border the viewport sits at the widget's origin, which the assert below confirms.
    v.SetBorderStyle(bsNone);
    v.ShowText = false;
    v.SetThumbWidth(64);
    v.SetThumbHeight(48);
    v.SetHorizBorder(6);
    v.SetVertBorder(6);
    // The 40 x 30 images are smaller than the 64 x 48 cells, and the test expects them to be drawn
    // unscaled.
    v.SetEnableResamplingOnMinor(false);
    for (int i = 0; i < 40; ++i) {
        TIEBitmap img(W, H, ie24RGB);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                img.SetPixels_ie24RGB(x, y, CellPattern(i, x, y));
        v.SetIEBitmap(v.AppendImage(), &img);
    }
    v.DeselectNU();
    v.resize(200, 150);
    ShowActive(v);
    ASSERT_EQ(v.viewport()->mapTo(&v, QPoint(0, 0)), QPoint(0, 0));
    const double f = v.devicePixelRatioF();
    EXPECT_EQ(f, QGuiApplication::primaryScreen()->devicePixelRatio());
    // The viewport on the desktop: the window's top-left, the client's size
    // (beside the scroll bars).
    const TRect window = Screen().ClientRect(v.winId());
    ASSERT_GE(window.Width(), v.GetClientWidth());
    ASSERT_GE(window.Height(), v.GetClientHeight());
    // The client's desktop rectangle, used for both the grab and the clicks, so each cell's
    // position maps straight to desktop pixels.
    const TRect client{window.Left, window.Top, window.Left + v.GetClientWidth(), window.Top + v.GetClientHeight()};

    // Every cell fully inside the client shows its image pixel for pixel.
    auto allSharp = [&](std::vector<int>& Shown) {
        // Retried for up to 10 s until every qualifying cell matches and at least two do, which
        // proves something was actually checked.
        return WaitFor(
            [&] {
                Screen().Flush();
                TBitmap shot;
                Screen().Grab(client, shot);
                Shown.clear();
                for (int i = 0; i < v.GetImageCount(); ++i)
                    if (v.GetImageVisibility(i) == 2) {
                        if (!ShownSharp(v, shot, i, W, H))
                            return false;
                        Shown.push_back(i);
                    }
                return Shown.size() >= 2;
            },
            10000);
    };
    auto clickSelects = [&](int I) {
        // The centre of image I's cell in desktop coordinates: client origin plus cell position
        // minus scroll, plus half a thumbnail.
        const int x = client.Left + v.GetImageX(I) - v.ViewX() + v.ThumbWidth() / 2;
        const int y = client.Top + v.GetImageY(I) - v.ViewY() + v.ThumbHeight() / 2;
        EXPECT_TRUE(Xdo({"mousemove", QString::number(x), QString::number(y), "click", "1"}));
        return WaitFor([&] { return v.SelectedImage() == I; }, 5000);
    };

    std::vector<int> shown;
    ASSERT_TRUE(allSharp(shown)) << "scale " << f << ": a thumbnail is not shown in device pixels";
    EXPECT_TRUE(clickSelects(shown.back())) << "selected " << v.SelectedImage();
    v.DeselectNU();
    // A column and a bit further along the strip.
    v.SetViewX(v.ViewX() + v.ThumbWidth() + v.HorizBorder() + 10);
    ASSERT_GT(v.ViewX(), 0);
    ASSERT_TRUE(allSharp(shown)) << "scale " << f << ": not sharp after the scroll";
    EXPECT_TRUE(clickSelects(shown.front())) << "selected " << v.SelectedImage();
}
