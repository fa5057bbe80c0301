// The image view: content, zoom, scrolling, coordinates and what it paints.
#include <gtest/gtest.h>

#include <QBackingStore>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QWidget>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/multi/ieds.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/view/vivezuz.h"
#include "imaging/view/vivezuzview.h"
#include "platform/gui/Messages.h"

namespace {

// A colour every pixel of which tells where it came from.
TRGB PatternPixel(int32_t x, int32_t y)
{
    // Each channel mixes x and y differently and wraps to 8 bits through the cast. With blue
    // listed first in TRGB, pixel (1,2) gives blue 1×7+2×3=13, green 1^2=3 and red 2×5+1=11.
    return TRGB{static_cast<uint8_t>(x * 7 + y * 3), static_cast<uint8_t>(x ^ y), static_cast<uint8_t>(y * 5 + 1)};
}

// Builds a 24-bit bitmap of PatternPixel colours. The caller owns it and may free it as soon as a
// view has taken its pixels.
std::unique_ptr<TBitmap> PatternBitmap(int32_t w, int32_t h)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(w, h);
    for (int32_t y = 0; y < h; ++y) {
        // The cast to TRGB* relies on pf24bit rows holding three bytes per pixel in TRGB layout,
        // starting at ScanLine(y).
        auto* row = static_cast<TRGB*>(b->ScanLine(y));
        for (int32_t x = 0; x < w; ++x)
            row[x] = PatternPixel(x, y);
    }
    return b;
}

// A view filling a shown host window, without a frame so that its client
// area is the widget's.
class ViewTest : public ::testing::Test {
protected:
    // Each call replaces the host, and with it the previous view. The view is a Qt child of the
    // host, so the raw pointer is valid only while host lives. With the default ssNone and no
    // border, the client area is exactly w×h.
    void Make(int32_t w, int32_t h, TScrollStyle bars = ssNone)
    {
        host = std::make_unique<QWidget>();
        host->resize(w, h);
        // Ownership stays with the parent: resetting host deletes the view, which
        // BitmapChangeCallbacks relies on.
        view = new TVivezUzView(host.get());
        view->SetBorderStyle(bsNone);
        view->SetScrollBars(bars);
        view->setGeometry(0, 0, w, h);
        host->show();
    }
    // The temporary bitmap is freed on return, so the view's content must be a copy.
    void Show(int32_t w, int32_t h)
    {
        auto b = PatternBitmap(w, h);
        view->Assign(b.get());
    }
    // Converting to RGB32 makes every pixel opaque, so pixel() can be compared directly with qRgb
    // values.
    QImage Grab() { return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<QWidget> host;
    TVivezUzView* view = nullptr;
};

// Reads the fields by name, so comparisons do not depend on the byte order TRGB keeps in memory.
QRgb ToQRgb(TRGB p)
{
    return qRgb(p.r, p.g, p.b);
}

}  // namespace

// --------------------------------------------------------------- base view

TEST_F(ViewTest, BitmapChangeCallbacks)
{
    Make(100, 100);
    std::vector<std::pair<int, bool>> calls;
    const intptr_t a = view->RegisterBitmapChangeEvent([&](TObject*, bool d) { calls.push_back({1, d}); });
    // calls.size()==2 holds only in the first non-destroying round, after callbacks 1 and 2 have
    // both pushed. Callback 3 therefore joins the list but is reached only in the destroying
    // round.
    const intptr_t b = view->RegisterBitmapChangeEvent([&](TObject*, bool d) {
        calls.push_back({2, d});
        // Registered during the call: not called in this round.
        if (!d && calls.size() == 2)
            view->RegisterBitmapChangeEvent([&](TObject*, bool dd) { calls.push_back({3, dd}); });
    });
    EXPECT_GE(a, 0);
    EXPECT_NE(a, b);
    // Runs every registered callback with destroying false, in registration order.
    view->CallBitmapChangeEvents();
    EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{1, false}, {2, false}}));

    // Removing twice, a negative handle or one never given changes nothing more.
    const intptr_t c = view->RegisterBitmapChangeEvent([&](TObject*, bool d) { calls.push_back({4, d}); });
    view->RemoveBitmapChangeEvent(c);
    view->RemoveBitmapChangeEvent(c);
    view->RemoveBitmapChangeEvent(-1);
    view->RemoveBitmapChangeEvent(123456);
    // Three remain: a, b and the one b registered. Only c was really removed, and the repeated or
    // unknown handles had no effect.
    EXPECT_EQ(view->BitmapChangeEventCount(), 3);

    calls.clear();
    // Destroying the view calls each callback once with destroying true, in registration order,
    // including the one added late.
    host.reset();  // the view goes with its parent
    EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {3, true}}));
}

TEST_F(ViewTest, ResolutionZeroKeepsTheOldValue)
{
    Make(100, 100);
    EXPECT_EQ(view->DPIX(), gDefaultDPIX);
    // Zero means keep: the x resolution becomes 150, y stays at the default, and the following
    // SetDPIX(0) leaves 150 in place.
    view->SetDPI(150, 0);
    view->SetDPIX(0);
    EXPECT_EQ(view->DPIX(), 150);
    EXPECT_EQ(view->DPIY(), gDefaultDPIY);
}

// ------------------------------------------------------------------ content

TEST_F(ViewTest, AssignFrameworkBitmapCopiesPixels)
{
    Make(200, 100);
    auto b = PatternBitmap(37, 23);
    view->Assign(b.get());
    b.reset();  // the caller frees its bitmap at once
    TIEBitmap* bmp = view->GetIEBitmap();
    // A pf24bit source becomes ie24RGB of the same size.
    ASSERT_EQ(bmp->GetPixelFormat(), ie24RGB);
    ASSERT_EQ(bmp->GetWidth(), 37);
    ASSERT_EQ(bmp->GetHeight(), 23);
    // ASSERT stops at the first wrong pixel, so a shifted copy reports one coordinate instead of
    // thousands.
    for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 37; ++x)
            ASSERT_TRUE(bmp->GetPixels_ie24RGB(x, y) == PatternPixel(x, y)) << x << "," << y;
    EXPECT_EQ(view->BitmapWidth(), 37);
}

TEST_F(ViewTest, AssignTable)
{
    Make(100, 100);
    TBitmap grey;
    // An 8-bit source is widened to ie24RGB, while a monochrome one keeps one bit per pixel as
    // ie1g.
    grey.SetPixelFormat(pf8bit);
    grey.SetSize(5, 4);
    view->Assign(&grey);
    EXPECT_EQ(view->GetIEBitmap()->GetPixelFormat(), ie24RGB);

    TBitmap mono;
    mono.SetMonochrome(true);
    mono.SetSize(9, 3);
    view->Assign(&mono);
    EXPECT_EQ(view->GetIEBitmap()->GetPixelFormat(), ie1g);
    EXPECT_EQ(view->GetIEBitmap()->GetWidth(), 9);

    // Another view: pixels, background and resolution.
    TVivezUzView other(host.get());
    auto b = PatternBitmap(6, 5);
    other.Assign(b.get());
    other.SetBackGround(0x123456);
    other.SetDPI(72, 96);
    // Assigning from another view takes its pixels, its background and both resolutions.
    view->Assign(&other);
    EXPECT_EQ(view->Background(), 0x123456);
    EXPECT_EQ(view->DPIX(), 72);
    EXPECT_EQ(view->DPIY(), 96);
    EXPECT_TRUE(view->GetIEBitmap()->GetPixels_ie24RGB(4, 3) == PatternPixel(4, 3));

    // Nothing: cleared to the background, alpha gone.
    view->GetAlphaChannel();
    ASSERT_TRUE(view->GetHasAlphaChannel());
    view->SetBackGround(0x0000FF);
    // A null source empties the content to the background colour and drops the alpha channel.
    view->Assign(nullptr);
    EXPECT_FALSE(view->GetHasAlphaChannel());
    // TColor keeps red in the low byte and TRGB lists blue first, so background 0x0000FF reads
    // back as {0,0,255}.
    const TRGB red{0, 0, 255};
    EXPECT_TRUE(view->GetIEBitmap()->GetPixels_ie24RGB(2, 2) == red);
}

TEST_F(ViewTest, RemoveAlphaChannelMergesRoundingDown)
{
    Make(100, 100);
    view->SetBackGround(0x646464);  // grey 100
    TIEBitmap* bmp = view->GetIEBitmap();
    // Four grey pixels, each with its own alpha, against a grey-100 background.
    bmp->Allocate(4, 1, ie24RGB);
    const uint8_t c[4] = {200, 10, 128, 200};
    const uint8_t a[4] = {0, 255, 255, 255};
    for (int32_t x = 0; x < 4; ++x) {
        bmp->SetPixels_ie24RGB(x, 0, TRGB{c[x], c[x], c[x]});
        bmp->SetAlpha(x, 0, a[x]);
    }
    // Traced through the formula below: alpha 0 leaves the background, 100. Colour 10 at 255 gives
    // 100+floor(-90×255/256)=100-90=10. Colour 128 gives 100+floor(27.89)=127, and colour 200
    // gives 100+floor(99.6)=199.
    view->RemoveAlphaChannel(true);
    EXPECT_FALSE(view->GetHasAlphaChannel());
    // bg + floor((c - bg) x alpha / 256): below the background it rounds away from it.
    const uint8_t expected[4] = {100, 10, 127, 199};
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(bmp->GetPixels_ie24RGB(x, 0).g, expected[x]) << x;
}

TEST_F(ViewTest, ExternalBitmapAndBackFireTheCallbacks)
{
    Make(100, 100);
    int calls = 0;
    TIEBitmap* seen = nullptr;
    view->RegisterBitmapChangeEvent([&](TObject*, bool destroying) {
        if (destroying)
            return;
        ++calls;
        seen = view->GetIEBitmap();
    });
    // The test owns this bitmap; the view only refers to it while it is set.
    auto external = std::make_unique<TIEBitmap>(8, 6, ie24RGB);
    view->SetExternalBitmap(external.get());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, external.get());
    EXPECT_EQ(view->BitmapWidth(), 8);
    // Null returns the view to its own bitmap, which is still empty because nothing was assigned.
    // The switch fires the callbacks a second time.
    view->SetExternalBitmap(nullptr);
    EXPECT_EQ(calls, 2);
    EXPECT_NE(seen, external.get());
    external.reset();  // the view no longer refers to it
    EXPECT_EQ(view->GetIEBitmap()->GetWidth(), 0);
}

TEST_F(ViewTest, ChangeResolutionResamples)
{
    Make(100, 100);
    Show(600, 400);
    view->SetDPI(300, 300);
    // Going from 300 to 150 dpi halves both sides, 600×400 to 300×200, without a filter. Both
    // resolutions are set to the new value.
    view->ChangeResolution(150, rfNone);
    EXPECT_EQ(view->GetIEBitmap()->GetWidth(), 300);
    EXPECT_EQ(view->GetIEBitmap()->GetHeight(), 200);
    EXPECT_EQ(view->DPIX(), 150);
    EXPECT_EQ(view->DPIY(), 150);
}

// ------------------------------------------------- components and messages

TEST_F(ViewTest, ProcessingComponentCreatedOnceAndFollowsEvents)
{
    Make(100, 100);
    // The component is created on first request and then reused. It works on the view's current
    // bitmap.
    TVivezUzProc* proc = view->GetVivezUzProc();
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(view->GetVivezUzProc(), proc);
    EXPECT_EQ(proc->IEBitmap(), view->GetIEBitmap());
    int got = -1;
    // The handler is forwarded to the component, so progress it reports reaches the view's
    // listener.
    view->SetOnProgress([&](TObject*, int per) { got = per; });
    ASSERT_TRUE(proc->OnProgress);
    proc->OnProgress(proc, 33);
    EXPECT_EQ(got, 33);
    // Without the input/output part of the library there is no component yet.
    EXPECT_EQ(view->GetVivezUzIO(), nullptr);
}

TEST_F(ViewTest, MessagesPostedFromAThreadArriveOnTheUiThread)
{
    Make(100, 100);
    std::vector<int> progress;
    std::thread::id where;
    int finished = 0;
    view->SetOnProgress([&](TObject*, int per) {
        progress.push_back(per);
        where = std::this_thread::get_id();
    });
    view->SetOnFinishWork([&](TObject*) { ++finished; });
    // The worker only queues events. Nothing runs on it, which is why the list is still empty
    // after join.
    std::thread worker([this] {
        PostMessage(view, IEM_PROGRESS, 10, 0);
        PostMessage(view, IEM_PROGRESS, 90, 0);
        PostMessage(view, IEM_FINISHWORK, 0, 0);
    });
    worker.join();
    EXPECT_TRUE(progress.empty());
    // Delivery happens here, on the test's thread, in posting order: two progress values, then one
    // finish.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(progress, (std::vector<int>{10, 90}));
    EXPECT_EQ(where, std::this_thread::get_id());
    EXPECT_EQ(finished, 1);
}

TEST_F(ViewTest, MediaFrameMessagesNeedALiveGrabberWithAGraph)
{
    Make(100, 100);
    // The subclass exists only to set FGraphCreated, which decides whether a grabber counts as
    // having a graph.
    struct Grabber : TIEDirectShow {
        explicit Grabber(bool graph) { FGraphCreated = graph; }
    };
    int frames = 0, events = 0;
    view->OnDShowNewFrame = [&](TObject*) { ++frames; };
    view->OnDShowEvent = [&](TObject*) { ++events; };
    auto withGraph = std::make_unique<Grabber>(true);
    Grabber noGraph(false);
    // The handle is kept so it can be posted again after its grabber is gone.
    const intptr_t gone = withGraph->Handle();
    // Of these four posts only the grabber with a graph counts. A zero handle and a graphless
    // grabber are ignored, for frames and events alike.
    PostMessage(view, IEM_DSHOWNEWFRAME, 0, 0);
    PostMessage(view, IEM_DSHOWNEWFRAME, 0, noGraph.Handle());
    PostMessage(view, IEM_DSHOWNEWFRAME, 0, withGraph->Handle());
    PostMessage(view, IEM_DSHOWEVENT, 0, withGraph->Handle());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(events, 1);
    withGraph.reset();
    // A handle whose grabber was deleted is ignored, so the frame count stays at 1.
    PostMessage(view, IEM_DSHOWNEWFRAME, 0, gone);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(frames, 1);
}

// ------------------------------------------------------ limits and centring

TEST_F(ViewTest, UpdateAtZoom100SetsScrollLimits)
{
    // 300×150 exceeds 200×100 on both axes, so both bars appear and take room from the client
    // area.
    Make(200, 100, ssBoth);
    Show(300, 150);
    ASSERT_TRUE(view->HScrollShown());
    ASSERT_TRUE(view->VScrollShown());
    const int32_t cw = view->GetClientWidth();
    const int32_t ch = view->GetClientHeight();
    EXPECT_LT(cw, 200);  // the bars took their room
    EXPECT_LT(ch, 100);
    int32_t maxX = 0, maxY = 0;
    view->GetMaxViewXY(maxX, maxY);
    // The last origin shows one column and row past the image.
    EXPECT_EQ(maxX, 301 - cw);
    EXPECT_EQ(maxY, 151 - ch);
    // The bar works in units of 1/65536 of the scrollable length cw+maxX. Its value is therefore
    // ViewX divided by HScale, as the check below shows.
    EXPECT_DOUBLE_EQ(view->HScale(), (cw + maxX) / 65536.0);
    EXPECT_EQ(view->OffX(), 0);
    EXPECT_EQ(view->ExtW(), cw);

    // iescBottom goes to the last origin on each axis.
    view->DoHorizScroll(iescBottom, 0);
    view->DoVertScroll(iescBottom, 0);
    EXPECT_EQ(view->ViewX(), maxX);
    EXPECT_EQ(view->ViewY(), maxY);
    EXPECT_EQ(view->horizontalScrollBar()->value(), static_cast<int>(maxX / view->HScale()));
}

TEST_F(ViewTest, SmallImageIsCentredWithoutBars)
{
    Make(200, 100, ssBoth);
    // 101×50 fits in 200×100, so no bar is needed. The image is centred with integer division:
    // (200-101)/2=49 and (100-50)/2=25.
    Show(101, 50);
    int32_t maxX = -1, maxY = -1;
    view->GetMaxViewXY(maxX, maxY);
    EXPECT_EQ(maxX, 0);
    EXPECT_EQ(maxY, 0);
    EXPECT_FALSE(view->HScrollShown());
    EXPECT_FALSE(view->VScrollShown());
    EXPECT_EQ(view->GetClientWidth(), 200);
    EXPECT_EQ(view->OffX(), (200 - 101) / 2);
    EXPECT_EQ(view->OffY(), 25);

    // The bars are forced into view, but they are disabled because there is nothing to scroll.
    view->SetScrollBarsAlwaysVisible(true);
    EXPECT_TRUE(view->HScrollShown());
    EXPECT_TRUE(view->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(view->horizontalScrollBar()->isEnabled());
}

TEST_F(ViewTest, UpdateWhileLoadingDoesNothing)
{
    Make(200, 100);
    Show(50, 50);
    // While loading, Update keeps the old layout, so the 120-wide bitmap still shows as 50 wide
    // until loading ends.
    view->SetLoading(true);
    view->GetIEBitmap()->Allocate(120, 60, ie24RGB);
    view->Update();
    EXPECT_EQ(view->ZoomedWidth(), 50);
    view->SetLoading(false);
    view->Update();
    EXPECT_EQ(view->ZoomedWidth(), 120);
}

// -------------------------------------------------------------- coordinates

TEST_F(ViewTest, CoordinateConversions)
{
    Make(200, 100);
    // One row per conversion: zoom, bitmap width and horizontal origin, then a single coordinate
    // converted either way.
    struct Case {
        double zoom;
        int32_t bitmapW;
        int32_t viewX;
        bool toBitmap;  // XScr2Bmp(in), else XBmp2Scr(in)
        int32_t in;
        int32_t out;
    };
    const Case cases[] = {
        // 300 %: origin 301 is quantised to 300, the first screen column of bitmap column 100.
        {300, 1000, 301, true, 0, 100},
        {300, 1000, 301, true, 2, 100},
        {300, 1000, 301, true, 3, 101},
        {300, 1000, 301, true, 199, 166},
        {300, 1000, 301, true, 200, 166},  // the partly visible column
        {300, 1000, 301, true, 201, 167},  // past the table: arithmetic
        {300, 1000, 301, true, -1, 99},
        {300, 1000, 301, false, 100, 0},
        {300, 1000, 301, false, 101, 3},
        {300, 1000, 301, false, 166, 198},
        {300, 1000, 301, false, 167, 201},
        {300, 1000, 301, false, 99, -3},
        // 50 %: two bitmap columns per screen column, the first one wins.
        {50, 1000, 101, true, 0, 202},
        {50, 1000, 101, true, 199, 600},
        {50, 1000, 101, true, 200, 602},
        {50, 1000, 101, true, -1, 200},
        {50, 1000, 101, false, 202, 0},
        {50, 1000, 101, false, 203, 0},
        {50, 1000, 101, false, 204, 1},
        {50, 1000, 101, false, 600, 199},
        {50, 1000, 101, false, 602, 200},
        // 100 %, scrolled.
        {100, 1000, 50, true, 0, 50},
        {100, 1000, 50, true, 199, 249},
        {100, 1000, 50, false, 249, 199},
        {100, 1000, 50, false, 40, -10},
        // 100 %, centred (OffX 50).
        {100, 100, 0, true, 50, 0},
        {100, 100, 0, true, 149, 99},
        {100, 100, 0, true, 49, -1},
        {100, 100, 0, false, 0, 50},
        {100, 100, 0, false, 99, 149},
    };
    for (const Case& c : cases) {
        // A fresh bitmap per case keeps one row's state from reaching the next. Paint coordinates
        // and the conversion table are rebuilt after zoom and origin change, before converting.
        Show(c.bitmapW, 100);
        view->SetZoom(c.zoom);
        view->SetViewX(c.viewX);
        view->CalcPaintCoords();
        view->CreateCoordConvLUT();
        const int32_t got = c.toBitmap ? view->XScr2Bmp(c.in) : view->XBmp2Scr(c.in);
        EXPECT_EQ(got, c.out) << "zoom " << c.zoom << " view " << c.viewX << (c.toBitmap ? " scr " : " bmp ")
                              << c.in;
        // Vertical conversions follow the same rules.
        if (c.zoom == 100 && c.bitmapW == 1000 && c.toBitmap) {
            EXPECT_EQ(view->YScr2Bmp(10), 10);
        }
    }
}

TEST_F(ViewTest, ZoomingKeepsTheCentrePixel)
{
    Make(200, 100);
    Show(1000, 1000);
    // (100,50) is the centre of the 200×100 client. The bitmap point under it should stay there
    // after zooming.
    view->SetViewXY(300, 200);
    const int32_t bx = view->XScr2Bmp(100);
    const int32_t by = view->YScr2Bmp(50);
    int changes = 0;
    view->OnViewChange = [&](TObject*, int) { ++changes; };
    view->SetZoom(200);
    EXPECT_NEAR(view->XScr2Bmp(100), bx, 1);
    EXPECT_NEAR(view->YScr2Bmp(50), by, 1);
    EXPECT_GT(changes, 0);

    changes = 0;
    // Zero and negative zooms are ignored. Setting 200 while already at 200 is no change, so no
    // view change is reported.
    view->SetZoom(0);
    view->SetZoom(-5);
    view->SetZoom(200);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(view->Zoom(), 200);
}

TEST_F(ViewTest, ZoomIsBoundedByTheTableBudget)
{
    Make(400, 300);
    Show(4000, 3000);
    // Extreme zooms on both sides must end up positive, with the coordinate tables that Paint
    // builds kept within CoordTableBudget.
    for (double z : {1e9, 1e-9, 5e5, 0.01}) {
        view->SetZoom(z);
        view->Paint();
        EXPECT_GT(view->Zoom(), 0);
        EXPECT_LE(view->CoordTableBytes(), TVivezUzView::CoordTableBudget) << z;
    }
}

// ---------------------------------------------------------- scroll commands

TEST_F(ViewTest, ScrollCommands)
{
    Make(200, 100, ssBoth);
    Show(3000, 3000);
    // At 400 %, a line step moves LineStep bitmap pixels times 4. The default step gives 4 screen
    // pixels, and LineStep 3 gives 12; a page moves one client width.
    view->SetZoom(400);
    view->SetViewXY(1000, 1000);
    view->WMHScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(view->ViewX(), 1004);
    view->WMVScroll(SB_LINEUP, 0);
    EXPECT_EQ(view->ViewY(), 996);
    view->WMHScroll(SB_PAGEDOWN, 0);
    EXPECT_EQ(view->ViewX(), 1004 + view->GetClientWidth());
    view->HScrollBarParams()->LineStep = 3;
    view->WMHScroll(SB_LINEUP, 0);
    EXPECT_EQ(view->ViewX(), 1004 + view->GetClientWidth() - 12);

    // With TrackThumb off, drag positions are ignored. Only the final thumb position moves the
    // origin, to value×HScale.
    view->HScrollBarParams()->TrackThumb = false;
    const int32_t before = view->ViewX();
    view->WMHScroll(SB_THUMBTRACK, 100);
    EXPECT_EQ(view->ViewX(), before);
    view->WMHScroll(SB_THUMBPOSITION, 100);
    EXPECT_EQ(view->ViewX(), static_cast<int32_t>(100 * view->HScale()));
    view->WMHScroll(SB_TOP, 0);
    EXPECT_EQ(view->ViewX(), 0);
}

// --------------------------------------------------------- fit and stretch

TEST_F(ViewTest, FitStretchAndFitToWidth)
{
    Make(200, 100, ssBoth);
    // Empty: nothing to fit, nothing divided by zero.
    view->Fit();
    view->Stretch();
    view->FitToWidth();
    view->FitToHeight();
    view->DisplayImageRect(Rect(0, 0, 0, 0));
    EXPECT_EQ(view->ZoomX(), 100);
    EXPECT_EQ(view->ZoomY(), 100);

    Show(400, 100);
    // Fit takes the smaller ratio for both axes: min(200/400, 100/100)=50 %. That fits, so no bar
    // appears.
    view->Fit();
    EXPECT_DOUBLE_EQ(view->ZoomX(), 50);
    EXPECT_DOUBLE_EQ(view->ZoomY(), 50);
    EXPECT_FALSE(view->HScrollShown());

    view->SetZoom(100);
    // Stretch scales each axis on its own, 200/400 and 100/100, so the image fills the client.
    view->Stretch();
    EXPECT_DOUBLE_EQ(view->ZoomX(), 50);
    EXPECT_DOUBLE_EQ(view->ZoomY(), 100);
    EXPECT_EQ(view->ExtW(), 200);
    EXPECT_EQ(view->ExtH(), 100);

    view->SetZoom(300);
    // FitToWidth ignores the earlier 300 % and takes 200/400 again.
    view->FitToWidth();
    EXPECT_DOUBLE_EQ(view->ZoomX(), 50);
}

TEST_F(ViewTest, AutoFit)
{
    Make(200, 100);
    view->SetAutoFit(true);
    // A 1×1 image is not enlarged, so the zoom stays at 100.
    Show(1, 1);
    EXPECT_EQ(view->ZoomX(), 100);
    Show(10000, 10);
    EXPECT_DOUBLE_EQ(view->ZoomX(), 2);
    // 200/100000 would be 0.2 %, yet the result is 1, so the fitted zoom stops there.
    Show(100000, 1);
    EXPECT_DOUBLE_EQ(view->ZoomX(), 1);
}

// ----------------------------------------------------------------- painting

TEST_F(ViewTest, GrabAtZoom100IsTheBitmapOverTheBackground)
{
    Make(200, 100);
    view->SetBackGround(0x336699);
    // 150×80 centred in 200×100 starts at (25,10). Red is the low byte of 0x336699, so the
    // background grabs as qRgb(0x99,0x66,0x33).
    Show(150, 80);
    const QImage shot = Grab();
    ASSERT_EQ(shot.width(), 200);
    ASSERT_EQ(shot.height(), 100);
    const QRgb bg = qRgb(0x99, 0x66, 0x33);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool inside = x >= 25 && x < 175 && y >= 10 && y < 90;
            const QRgb want = inside ? ToQRgb(PatternPixel(x - 25, y - 10)) : bg;
            ASSERT_EQ(shot.pixel(x, y), want) << x << "," << y;
        }
}

// What a repaint puts in the window's backing store: the bitmap over the
// background at the view's place in the window, only inside the repainted
// rectangle, and nothing of the window around the view.
TEST_F(ViewTest, RepaintPutsTheBackBufferIntoTheWindowOnlyWhereAsked)
{
    host = std::make_unique<QWidget>();
    host->resize(240, 130);
    view = new TVivezUzView(host.get());
    view->SetBorderStyle(bsNone);
    view->SetScrollBars(ssNone);
    // The view sits at (20,15) inside the host, so backing-store pixel (x,y) is viewport pixel
    // (x-20,y-15).
    view->setGeometry(20, 15, 200, 100);
    host->show();
    view->SetBackGround(0x336699);
    Show(150, 80);
    // Lets the host paint once, so a backing store exists before it is read.
    QCoreApplication::processEvents();
    ASSERT_NE(host->backingStore(), nullptr);
    // Pixels can only be read back when the store is a QImage.
    auto* store = dynamic_cast<QImage*>(host->backingStore()->paintDevice());
    if (!store)
        GTEST_SKIP() << "the platform's backing store is not an image";
    const QRgb bg = qRgb(0x99, 0x66, 0x33), marker = qRgb(1, 2, 3);
    auto want = [&](int x, int y) {
        const bool inside = x >= 25 && x < 175 && y >= 10 && y < 90;
        return inside ? ToQRgb(PatternPixel(x - 25, y - 10)) : bg;
    };
    // Any pixel the repaint leaves alone keeps this marker.
    store->fill(marker);
    const QRect part(10, 5, 60, 30);
    view->viewport()->repaint(part);
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 240; ++x) {
            const bool painted = part.contains(x - 20, y - 15);
            // The alpha byte is forced to 0xFF so only colour is compared, whatever the store's
            // format keeps there.
            ASSERT_EQ(store->pixel(x, y) | 0xFF000000u, painted ? want(x - 20, y - 15) : marker) << x << "," << y;
        }
    view->viewport()->repaint();
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(store->pixel(x + 20, y + 15), want(x, y)) << x << "," << y;
    // (5,5) lies left of and above the view's corner at (20,15), so even a full repaint must not
    // touch it.
    EXPECT_EQ(store->pixel(5, 5), marker);
}

// A plain image filling the view goes to the window without the back
// buffer: the same pixels the back buffer shows, at every zoom and scroll
// position, and the back buffer is still right when it is asked for.
TEST_F(ViewTest, RepaintOfAPlainImageMatchesTheBackBuffer)
{
    Make(120, 80);
    Show(300, 200);
    QCoreApplication::processEvents();
    auto* store = dynamic_cast<QImage*>(host->backingStore()->paintDevice());
    if (!store)
        GTEST_SKIP() << "the platform's backing store is not an image";
    TBitmap buffer;
    buffer.SetPixelFormat(pf24bit);
    buffer.SetSize(120, 80);
    for (double zoom : {100.0, 50.0, 233.0, 37.5, 150.0, 400.0}) {
        view->SetZoom(zoom);
        // Scrolling to a third and a quarter of the zoomed size makes each zoom show an inner part
        // of the image.
        view->SetViewXY(view->ZoomedWidth() / 3, view->ZoomedHeight() / 4);
        store->fill(qRgb(1, 2, 3));
        view->UpdateRect(Rect(0, 0, 120, 80));  // a render, not a copy of what the scroll rendered
        view->viewport()->repaint();
        // Renders the same view into a 24-bit bitmap, which serves as the reference for the
        // window's pixels.
        view->PaintToEx(&buffer, nullptr, nullptr);
        for (int y = 0; y < 80; ++y) {
            const auto* row = static_cast<const TRGB*>(buffer.ScanLine(y));
            for (int x = 0; x < 120; ++x)
                ASSERT_EQ(store->pixel(x, y), ToQRgb(row[x])) << zoom << "%: " << x << "," << y;
        }
        // The back buffer the repaint skipped is rendered when asked for.
        TBitmap* back = view->BackBuffer();
        for (int y = 0; y < 80; ++y)
            ASSERT_EQ(std::memcmp(back->ScanLine(y), buffer.ScanLine(y), 120 * 3), 0) << zoom << "%: row " << y;
        // Grab is checked on a grid of every fifth column and seventh row, enough to show it
        // agrees with the window.
        const QImage shot = Grab();
        for (int y = 0; y < 80; y += 7)
            for (int x = 0; x < 120; x += 5)
                ASSERT_EQ(shot.pixel(x, y), store->pixel(x, y)) << zoom << "%: " << x << "," << y;
    }
}

TEST_F(ViewTest, ScrollingRendersOnlyTheBandThatScrolledIn)
{
    Make(200, 100);
    Show(300, 300);
    view->VScrollBarParams()->LineStep = 7;
    view->HScrollBarParams()->LineStep = 5;
    // Called for its side effect: it renders, so the back buffer holds the pattern before the
    // bitmap changes.
    Grab();  // the back buffer is now up to date

    // New pixels that only a render can bring to the screen.
    const TRGB marker{3, 2, 1};  // blue first: the colour 0x030201
    // Every bitmap pixel becomes the marker. Pixels that were only moved keep the pattern, while
    // rendered ones show the marker.
    view->GetIEBitmap()->Fill(0x030201);

    view->DoVertScroll(iescLineDown, 0);
    QImage shot = Grab();
    int rendered = 0;
    for (int y = 0; y < 100; ++y)
        if (shot.pixel(0, y) == ToQRgb(marker) && shot.pixel(199, y) == ToQRgb(marker))
            ++rendered;
    // A rendered row is marker at both ends. A 7-row step must render exactly 7 rows, the bottom
    // band.
    EXPECT_EQ(rendered, 7);
    EXPECT_EQ(shot.pixel(10, 93), ToQRgb(marker));
    // What was there moved up by the step.
    EXPECT_EQ(shot.pixel(10, 0), ToQRgb(PatternPixel(10, 7)));
    // Row 92 is the last moved row and shows bitmap row 99, the former bottom row.
    EXPECT_EQ(shot.pixel(10, 92), ToQRgb(PatternPixel(10, 99)));

    view->DoHorizScroll(iescLineDown, 0);
    shot = Grab();
    int columns = 0;
    for (int x = 0; x < 200; ++x)
        if (shot.pixel(x, 0) == ToQRgb(marker))
            ++columns;
    EXPECT_EQ(columns, 5);
    // After steps of 5 columns and 7 rows, the top-left pixel shows bitmap (5,7) moved from the
    // earlier frame.
    EXPECT_EQ(shot.pixel(0, 0), ToQRgb(PatternPixel(5, 7)));

    // A zoom renders everything again.
    view->SetZoom(200);
    view->SetZoom(100);
    shot = Grab();
    EXPECT_EQ(shot.pixel(0, 0), ToQRgb(marker));
}

// With the frame painted straight into the window, a one-step scroll moves
// the window's pixels and renders only the band that scrolled in (the
// window's own rows tell: only a render brings the new colour); the back
// buffer, when asked for, is the current frame, not the one before.
TEST_F(ViewTest, WindowScrollRendersOnlyTheBandThatScrolledIn)
{
    Make(200, 100);
    Show(300, 300);
    view->VScrollBarParams()->LineStep = 7;
    view->HScrollBarParams()->LineStep = 5;
    QCoreApplication::processEvents();
    auto* store = dynamic_cast<QImage*>(host->backingStore()->paintDevice());
    if (!store)
        GTEST_SKIP() << "the platform's backing store is not an image";
    // A full repaint first puts the pattern into the window, which the scroll will then move.
    view->viewport()->repaint();
    ASSERT_EQ(store->pixel(10, 20), ToQRgb(PatternPixel(10, 20)));

    const TRGB marker{3, 2, 1};
    view->GetIEBitmap()->Fill(0x030201);
    view->DoVertScroll(iescLineDown, 0);
    // Delivers the repaint the scroll requested, so the store reflects it before it is read.
    QCoreApplication::processEvents();
    int rendered = 0;
    for (int y = 0; y < 100; ++y)
        if (store->pixel(0, y) == ToQRgb(marker) && store->pixel(199, y) == ToQRgb(marker))
            ++rendered;
    EXPECT_EQ(rendered, 7);
    EXPECT_EQ(store->pixel(10, 93), ToQRgb(marker));
    EXPECT_EQ(store->pixel(10, 0), ToQRgb(PatternPixel(10, 7)));
    EXPECT_EQ(store->pixel(10, 92), ToQRgb(PatternPixel(10, 99)));

    view->DoHorizScroll(iescLineDown, 0);
    QCoreApplication::processEvents();
    int columns = 0;
    for (int x = 0; x < 200; ++x)
        if (store->pixel(x, 0) == ToQRgb(marker))
            ++columns;
    EXPECT_EQ(columns, 5);
    EXPECT_EQ(store->pixel(0, 0), ToQRgb(PatternPixel(5, 7)));

    // The back buffer is rendered from the current bitmap, now all marker, at both the corner and
    // the middle.
    TBitmap* back = view->BackBuffer();
    ASSERT_EQ(back->Width(), 200);
    EXPECT_EQ(back->PixelColor(0, 0), TColor(0x030201));
    EXPECT_EQ(back->PixelColor(100, 50), TColor(0x030201));
}

// Layers over the image go straight into the window band by band: the same
// pixels as the back buffer, at several zooms.
TEST_F(ViewTest, WindowRepaintOfLayersMatchesTheBackBuffer)
{
    Make(160, 90);
    Show(300, 200);
    // Adds a layer above the image and makes it current.
    view->LayersAdd();
    TIELayer* top = view->GetCurrentLayer();
    top->Bitmap->Allocate(50, 40, ie24RGB);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            top->Bitmap->SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 5), uint8_t(200 - y), 90});
    // The 50×40 layer sits at (40,60) in the 300×200 image, blended with Transparency 140.
    top->PosX = 40;
    top->PosY = 60;
    top->Transparency = 140;
    // Recomputes the layout after the layer change, before anything is painted.
    view->Update();
    QCoreApplication::processEvents();
    auto* store = dynamic_cast<QImage*>(host->backingStore()->paintDevice());
    if (!store)
        GTEST_SKIP() << "the platform's backing store is not an image";
    TBitmap buffer;
    buffer.SetPixelFormat(pf24bit);
    buffer.SetSize(160, 90);
    for (double zoom : {100.0, 50.0, 233.0}) {
        view->SetZoom(zoom);
        view->SetViewXY(view->ZoomedWidth() / 5, view->ZoomedHeight() / 5);
        view->UpdateRect(Rect(0, 0, 160, 90));
        view->viewport()->repaint();
        view->PaintToEx(&buffer, nullptr, nullptr);
        for (int y = 0; y < 90; ++y) {
            const auto* row = static_cast<const TRGB*>(buffer.ScanLine(y));
            for (int x = 0; x < 160; ++x)
                ASSERT_EQ(store->pixel(x, y), ToQRgb(row[x])) << zoom << "%: " << x << "," << y;
        }
        TBitmap* back = view->BackBuffer();
        for (int y = 0; y < 90; ++y)
            ASSERT_EQ(std::memcmp(back->ScanLine(y), buffer.ScanLine(y), 160 * 3), 0) << zoom << "%: row " << y;
    }
}

// ------------------------------------------------------------------ Qt glue

TEST_F(ViewTest, ScrollBarActionsScrollTheView)
{
    Make(200, 100, ssBoth);
    Show(3000, 3000);
    QScrollBar* bar = view->verticalScrollBar();
    view->VScrollBarParams()->LineStep = 9;
    // One single step moves by LineStep, 9. The bar shows ViewY/VScale, truncated.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view->ViewY(), 9);
    EXPECT_EQ(bar->value(), static_cast<int>(9 / view->VScale()));
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    int32_t maxX = 0, maxY = 0;
    view->GetMaxViewXY(maxX, maxY);
    EXPECT_EQ(view->ViewY(), maxY);
    // A page step back moves one client height up from the last origin.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(view->ViewY(), maxY - view->GetClientHeight());

    // Dragging the thumb follows it while TrackThumb is on.
    bar->setSliderDown(true);
    bar->setSliderPosition(1000);
    EXPECT_EQ(view->ViewY(), static_cast<int32_t>(1000 * view->VScale()));
    bar->setSliderDown(false);
}

TEST_F(ViewTest, ResizingRecomputes)
{
    Make(200, 100);
    Show(1000, 1000);
    EXPECT_EQ(view->ExtW(), 200);
    // The 1000×1000 image is larger than the view, so the shown extent follows the new client
    // size.
    view->resize(300, 150);
    EXPECT_EQ(view->ExtW(), 300);
    EXPECT_EQ(view->ExtH(), 150);
}

TEST(VivezUz, ComesWithItsProcessingComponent)
{
    QWidget host;
    // Owned by the stack host, which deletes it when the test ends.
    auto* view = new TVivezUz(&host);
    EXPECT_NE(view->findChild<TVivezUzProc*>(), nullptr);
}

TEST_F(ViewTest, LegacyBitmapSwitchKeepsPixels)
{
    Make(100, 100);
    Show(20, 10);
    int calls = 0;
    view->RegisterBitmapChangeEvent([&](TObject*, bool d) { calls += d ? 0 : 1; });
    // Leaving legacy storage drops the TBitmap but keeps the pixels, and fires one change
    // callback.
    view->SetLegacyBitmap(false);
    EXPECT_EQ(view->GetFBitmap(), nullptr);
    EXPECT_NE(view->GetIEBitmap()->GetLocation(), ieTBitmap);
    EXPECT_TRUE(view->GetIEBitmap()->GetPixels_ie24RGB(19, 9) == PatternPixel(19, 9));
    EXPECT_EQ(calls, 1);
    // Going back rebuilds a TBitmap of the same size holding the same pixels, with one more
    // callback.
    view->SetLegacyBitmap(true);
    ASSERT_NE(view->GetFBitmap(), nullptr);
    EXPECT_EQ(view->GetIEBitmap()->GetLocation(), ieTBitmap);
    EXPECT_EQ(view->GetFBitmap()->Width(), 20);
    EXPECT_TRUE(view->GetIEBitmap()->GetPixels_ie24RGB(19, 9) == PatternPixel(19, 9));
    EXPECT_EQ(calls, 2);
}

TEST_F(ViewTest, NavigatorFollowsTheView)
{
    Make(200, 100);
    Show(1000, 500);
    auto* nav = new TVivezUzView(host.get());
    nav->setGeometry(0, 0, 100, 50);
    // The navigator shares the view's bitmap, fits it, and marks the visible area with its
    // selection.
    view->SetNavigator(nav);
    EXPECT_EQ(nav->GetIEBitmap(), view->GetIEBitmap());
    EXPECT_TRUE(nav->AutoFit());
    EXPECT_TRUE(nav->Selected());
    EXPECT_EQ(nav->GetSelX1(), 0);

    // The selection follows the view's origin.
    view->SetViewXY(300, 100);
    EXPECT_EQ(nav->GetSelX1(), 300);
    EXPECT_EQ(nav->GetSelY1(), 100);

    // Moving the navigator's frame scrolls the view.
    nav->Select(500, 200, 700, 300);
    ASSERT_TRUE(nav->OnSelectionChanging);
    // Calls the handler the view installed. The selection's top-left becomes the view's origin.
    nav->OnSelectionChanging(nav);
    EXPECT_EQ(view->ViewX(), 500);
    EXPECT_EQ(view->ViewY(), 200);

    // A new current bitmap reaches the navigator, which never shows a freed one.
    auto other = std::make_unique<TIEBitmap>(30, 20, ie24RGB);
    // The navigator follows the current bitmap. Returning to the view's own bitmap detaches it
    // from the external one before that is freed.
    view->SetExternalBitmap(other.get());
    EXPECT_EQ(nav->GetIEBitmap(), other.get());
    view->SetExternalBitmap(nullptr);
    EXPECT_NE(nav->GetIEBitmap(), other.get());
    other.reset();

    // Once detached, the navigator no longer shares the view's bitmap.
    view->SetNavigator(nullptr);
    EXPECT_NE(nav->GetIEBitmap(), view->GetIEBitmap());

    // A navigator that goes first is forgotten.
    view->SetNavigator(nav);
    // The view forgets a navigator that is deleted. The scroll that follows runs with no navigator
    // set.
    delete nav;
    EXPECT_EQ(view->Navigator(), nullptr);
    view->SetViewXY(0, 0);
}

TEST(VivezUzViewAlone, WithoutAParentTheClientIs50By50)
{
    // Without a parent window, the client area is taken as 50×50.
    TVivezUzView view;
    EXPECT_FALSE(view.HasParentWindow());
    EXPECT_EQ(view.GetClientWidth(), 50);
    EXPECT_EQ(view.GetClientHeight(), 50);
    auto b = PatternBitmap(80, 30);
    view.Assign(b.get());
    int32_t maxX = 0, maxY = 0;
    view.GetMaxViewXY(maxX, maxY);
    // 80 wide exceeds 50, so the extent is the full 50. 30 rows fit and are centred: (50-30)/2=10.
    EXPECT_EQ(view.ExtW(), 50);
    EXPECT_EQ(view.ExtH(), 30);
    EXPECT_EQ(view.OffY(), 10);
    view.Paint();  // nothing to paint on: no window
}
