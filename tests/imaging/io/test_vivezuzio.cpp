// The input/output component: attachment, resolution fix-ups, progress and
// finish reporting, load and save dispatch, worker threads.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <sys/stat.h>

#include <filesystem>
#include <thread>
#include <utility>

#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/view/vivezuzview.h"
#include "io_testformat.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

// Records what a component reports.
struct TEvents {
    // Each value passed to OnProgress, in the order it arrived; workers can append from another
    // thread, hence the mutex.
    std::vector<int> Progress;
    // Count of OnFinishWork calls, and in FinishThread the thread of the latest one, compared with
    // the caller's id to tell worker from caller.
    int Finished = 0;
    std::thread::id FinishThread;
    std::mutex M;

    // Replaces both handlers of the component; the lambdas capture this, so the TEvents must stay
    // alive while the component can still report.
    void Hook(TVivezUzIO& io)
    {
        io.OnProgress = [this](TObject*, int p) {
            std::lock_guard<std::mutex> l(M);
            Progress.push_back(p);
        };
        io.OnFinishWork = [this](TObject*) {
            std::lock_guard<std::mutex> l(M);
            ++Finished;
            FinishThread = std::this_thread::get_id();
        };
    }
};

// Byte x of row y is seed + y*w*3 + x, cut to 8 bits; with w=3, seed 9, row 1 starts at 18. Only
// w*3 bytes per row are written, so row padding is left as allocated.
void Fill(TIEBitmap& b, int32_t w, int32_t h, uint8_t seed)
{
    b.Allocate(w, h, ie24RGB);
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int32_t x = 0; x < w * 3; ++x)
            row[x] = static_cast<uint8_t>(seed + y * w * 3 + x);
    }
}

// Size and pixel format are compared before any bytes; then GetRowLen bytes per row, which
// includes any padding at the end of a row.
bool SamePixels(TIEBitmap& a, TIEBitmap& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetPixelFormat() != b.GetPixelFormat())
        return false;
    for (int32_t y = 0; y < a.GetHeight(); ++y)
        if (std::memcmp(a.GetScanLine(y), b.GetScanLine(y), static_cast<size_t>(a.GetRowLen())) != 0)
            return false;
    return true;
}

// Sorted so the result can be compared with a fixed list whatever order the directory yields; a
// leftover temporary file shows up as an extra name.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class IOTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Global setup runs first so the test format is registered into a fresh table, and its
        // control block (failure rows, delays, gate, counters) starts cleared.
        IEIOInitialize();
        testformat::Register();
        testformat::Control().Reset();
    }
    void TearDown() override
    {
        // Resetting again here keeps row delays, failure settings and other global state changed
        // by one case from reaching the next.
        testformat::Control().Reset();
        IEIOInitialize();
    }
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    TScratchDir Dir;
};

} // namespace

// --- attachment -------------------------------------------------------------------

TEST_F(IOTest, AttachmentFollowsTheTarget)
{
    TVivezUzIO io;
    // A fresh component has a bitmap of its own.
    EXPECT_TRUE(io.OwnsBitmap());
    TIEBitmap* own = io.IEBitmap();
    ASSERT_NE(own, nullptr);

    auto view = std::make_unique<TVivezUzView>();
    io.SetAttachedVivezUz(view.get());
    EXPECT_FALSE(io.OwnsBitmap());
    EXPECT_EQ(io.IEBitmap(), view->GetIEBitmap());
    // Attaching to a view is expected to register one bitmap-change callback on it; the count
    // taken here is the base for the checks below.
    const int32_t callbacks = view->BitmapChangeEventCount();

    // A nil bitmap while a view is attached: the callback goes, the view stays.
    io.SetAttachedIEBitmap(nullptr);
    EXPECT_EQ(io.AttachedVivezUz(), view.get());
    EXPECT_EQ(view->BitmapChangeEventCount(), callbacks - 1);

    // Reattaching then detaching must not leave a second callback: the count stays one below the
    // base, and the component goes back to a bitmap of its own.
    io.SetAttachedVivezUz(view.get());
    io.SetAttachedVivezUz(nullptr);
    EXPECT_TRUE(io.OwnsBitmap());
    EXPECT_NE(io.IEBitmap(), view->GetIEBitmap());
    EXPECT_EQ(view->BitmapChangeEventCount(), callbacks - 1);

    TIEBitmap bare(5, 5, ie24RGB);
    io.SetAttachedIEBitmap(&bare);
    EXPECT_EQ(io.IEBitmap(), &bare);
    EXPECT_FALSE(io.OwnsBitmap());
    EXPECT_EQ(io.AttachedVivezUz(), nullptr);

    // A framework bitmap goes into a bitmap of the component's own: the
    // caller's stays as it was, and a host that swaps its bitmap leaves
    // nothing dangling.
    {
        TBitmap framework;
        framework.SetPixelFormat(pf24bit);
        framework.SetSize(7, 3);
        io.SetAttachedBitmap(&framework);
        EXPECT_TRUE(io.OwnsBitmap());
        EXPECT_EQ(io.IEBitmap()->GetWidth(), 7);
        EXPECT_EQ(bare.GetWidth(), 5);
        EXPECT_EQ(bare.GetLocation(), ieMemory);
        io.SetAttachedBitmap(nullptr);
        EXPECT_TRUE(io.IEBitmap()->IsEmpty());
    }

    // A view that dies leaves a component that does nothing until attached anew.
    io.SetAttachedVivezUz(view.get());
    // Destroying the view must clear the attachment; afterwards MakeConsistentBitmap answers false
    // and a load of a missing file does nothing, with no exception.
    view.reset();
    EXPECT_EQ(io.AttachedVivezUz(), nullptr);
    EXPECT_FALSE(io.MakeConsistentBitmap({}));
    io.LoadFromFile(File("a.tst"));
    io.SetAttachedIEBitmap(&bare);
    // With a plain bitmap attached again the component works once more.
    EXPECT_TRUE(io.MakeConsistentBitmap({ie24RGB, ienull}));
}

TEST_F(IOTest, ViewCreatesItsComponentOnFirstUse)
{
    // Installed before the view is made, as the view's component is created through it on the
    // first GetVivezUzIO call.
    IEInstallViewIO();
    TVivezUzView view;
    int finished = 0;
    view.SetOnFinishWork([&](TObject*) { ++finished; });
    TVivezUzIO* io = view.GetVivezUzIO();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(view.GetVivezUzIO(), io);
    EXPECT_EQ(io->AttachedVivezUz(), &view);
    EXPECT_EQ(io->IEBitmap(), view.GetIEBitmap());
    io->DoFinishWork();
    EXPECT_EQ(finished, 1);
    // The view's resolution reaches the parameters through the callback.
    view.SetDPI(120, 60);
    view.CallBitmapChangeEvents();
    EXPECT_EQ(io->Params().DPIX, 120);
    EXPECT_EQ(io->Params().DPIY, 60);
}

TEST_F(IOTest, BackgroundWithAViewIsTheViews)
{
    TVivezUzIO io;
    io.SetReBackground(clRed);
    EXPECT_EQ(io.GetReBackground(), clRed);
    TVivezUzView view;
    view.SetBackGround(clBlue);
    io.SetAttachedVivezUz(&view);
    // With a view attached, the background lives in the view: the setter leaves it blue and the
    // getter reads blue from the view.
    io.SetReBackground(clGreen);
    EXPECT_EQ(view.Background(), clBlue);
    EXPECT_EQ(io.GetReBackground(), clBlue);
}

// --- resolution ---------------------------------------------------------------------

TEST_F(IOTest, AdjustDPIMakesPixelsSquare)
{
    // Resolutions are equalised to the lower one and the side with the higher one shrinks: taller
    // than wide, DPIX 300 and DPIY 150 turn width 100 into 100*150/300 = 50. A DPI below 1 changes
    // nothing. For 10x1 with DPIY 300 the height would become 0, so the size stays but both DPI
    // still become 150.
    const struct {
        const char* Name;
        int32_t BmpW, BmpH, ParW, ParH, DpiX, DpiY;
        int32_t W, H, NewDpiX, NewDpiY;
    } cases[] = {
        {"taller than wide", 100, 200, 100, 200, 300, 150, 50, 200, 150, 150},
        {"wider than tall", 200, 100, 200, 100, 150, 300, 200, 50, 150, 150},
        {"equal resolutions", 100, 200, 100, 200, 300, 300, 100, 200, 300, 300},
        {"resolution below 1", 100, 200, 100, 200, 0, 150, 100, 200, 0, 150},
        {"would shrink to nothing", 10, 1, 10, 1, 150, 300, 10, 1, 150, 150},
        // The size comes from the parameters, not the bitmap.
        {"parameters differ", 50, 50, 100, 200, 300, 150, 50, 200, 150, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TVivezUzIO io;
        Fill(*io.IEBitmap(), c.BmpW, c.BmpH, 1);
        // Alpha set to 7 everywhere so the resize can be seen to carry the alpha channel along.
        io.IEBitmap()->GetAlphaChannel()->Fill(7);
        TIOParamsVals& p = io.Params();
        p.WIDTH = c.ParW;
        p.HEIGHT = c.ParH;
        p.DPIX = c.DpiX;
        p.DPIY = c.DpiY;
        io.AdjustDPI();
        EXPECT_EQ(io.IEBitmap()->GetWidth(), c.W);
        EXPECT_EQ(io.IEBitmap()->GetHeight(), c.H);
        EXPECT_EQ(p.DPIX, c.NewDpiX);
        EXPECT_EQ(p.DPIY, c.NewDpiY);
        // The alpha channel follows the image.
        ASSERT_TRUE(io.IEBitmap()->GetHasAlphaChannel());
        EXPECT_EQ(io.IEBitmap()->GetAlphaChannel()->GetWidth(), c.W);
        EXPECT_EQ(io.IEBitmap()->GetAlpha(c.W - 1, c.H - 1), 7);
    }
}

TEST_F(IOTest, AdjustDPIKeepsThePaletteAndFilteredGives24Bits)
{
    TVivezUzIO io;
    TIEBitmap* b = io.IEBitmap();
    b->Allocate(4, 8, ie8p);
    // Palette entry 3 is the only colour used, so the resampled pixel must still read back as
    // 1,2,3 through the kept palette.
    b->SetPalette(3, TRGB{1, 2, 3});
    b->Fill(3);
    io.Params().WIDTH = 4;
    io.Params().HEIGHT = 8;
    io.Params().DPIX = 200;
    io.Params().DPIY = 100;
    io.AdjustDPI();
    EXPECT_EQ(b->GetWidth(), 2);
    EXPECT_EQ(b->GetPixelFormat(), ie8p);
    EXPECT_EQ(b->GetPixels(1, 7), (TRGB{1, 2, 3}));

    TIOParamsVals p;
    p.WIDTH = 4;
    p.HEIGHT = 8;
    p.DPIX = 200;
    p.DPIY = 100;
    // The filtered route returns a new 24-bit bitmap that the caller must delete; it also sets
    // p.DPIX to 100, which is why the second call below finds the resolution square and returns b
    // itself.
    TIEBitmap* r = IEAdjustDPI(b, p, true);
    ASSERT_NE(r, b);
    EXPECT_EQ(r->GetPixelFormat(), ie24RGB);
    EXPECT_EQ(r->GetWidth(), 2);
    delete r;
    EXPECT_EQ(IEAdjustDPI(b, p, true), b);  // now square: nothing to do
}

TEST_F(IOTest, CheckDPIFillsMissingResolution)
{
    TVivezUzIO io;
    // A resolution of 1 is treated as missing and replaced by the default; 72 is kept.
    io.Params().DPIX = 1;
    io.Params().DPIY = 72;
    io.CheckDPI();
    EXPECT_EQ(io.Params().DPIX, gDefaultDPIX);
    EXPECT_EQ(io.Params().DPIY, 72);
}

// --- reporting ------------------------------------------------------------------------

TEST_F(IOTest, FinishWorkReportsHundredFirst)
{
    TVivezUzIO io;
    std::vector<std::string> order;
    io.OnProgress = [&](TObject*, int p) { order.push_back(std::to_string(p)); };
    io.OnFinishWork = [&](TObject*) { order.push_back("finish"); };
    io.DoFinishWork();
    // Progress 100 is reported before the finish event.
    EXPECT_EQ(order, (std::vector<std::string>{"100", "finish"}));
}

TEST_F(IOTest, PreviewsHandlerTakesTheDialogsPlace)
{
    TVivezUzIO io;
    io.IEBitmap()->Allocate(2, 2, ie8g);
    // A handler that sets handled takes over: DoPreviews answers true and the 8-bit grey image is
    // left as it is.
    io.OnDoPreviews = [](TObject*, bool& handled) { handled = true; };
    EXPECT_TRUE(io.DoPreviews(IEPreviewPage(ppJPEG)));
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie8g);
    io.OnDoPreviews = nullptr;
    // Without the dialogs, the call answers false and leaves the image alone.
    const auto dialog = std::exchange(IEIODialogs().Previews, nullptr);
    EXPECT_FALSE(io.DoPreviews(IEPreviewPage(ppJPEG)));
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie8g);
    IEIODialogs().Previews = dialog;
}

TEST_F(IOTest, AssignParamsTakesComponentsAndRecords)
{
    TVivezUzIO a, b;
    a.Params().DPIX = 123;
    b.AssignParams(&a);
    EXPECT_EQ(b.Params().DPIX, 123);
    TIOParamsVals p;
    p.DPIX = 77;
    b.AssignParams(&p);
    EXPECT_EQ(b.Params().DPIX, 77);
    TIEBitmap other;
    // A bitmap is not a parameter source, so the values from the previous call stay.
    b.AssignParams(&other);
    EXPECT_EQ(b.Params().DPIX, 77);
}

// --- dispatch ---------------------------------------------------------------------------

TEST_F(IOTest, DispatchWithoutReaderOrWriter)
{
    WriteWhole(File("pic.ps"), "%!PS-Adobe-3.0\n");
    WriteWhole(File("pic.bmp"), std::string("BM") + std::string(60, '\0'));
    // BMP content under a JPEG extension, for the parameters check at the end.
    WriteWhole(File("bmp.jpg"), std::string("BM") + std::string(60, '\0'));
    const auto load = [](const std::string& name) { return [name](TVivezUzIO& io) { io.LoadFromFile(name); }; };
    const auto save = [](const std::string& name) { return [name](TVivezUzIO& io) { io.SaveToFile(name); }; };
    // Aborting and Finished per route: loads that reach a reader and fail abort and finish once;
    // an unknown extension on load neither aborts nor finishes; failed saves abort without
    // finishing, except an empty save name, which does neither.
    const struct {
        const char* Name;
        std::function<void(TVivezUzIO&)> Call;
        bool Aborting;
        int Finished;
    } cases[] = {
        {"load empty name", load(""), true, 1},
        {"save empty name", save(""), false, 0},
        {"load unknown extension", load(File("x.xyz")), false, 0},
        {"save unknown extension", save(File("x.xyz")), true, 0},
        {"save cursor", save(File("x.cur")), true, 0},
        {"save metafile", save(File("x.wmf")), true, 0},
        {"load PostScript", load(File("pic.ps")), true, 1},
        {"load bitmap", load(File("pic.bmp")), true, 1},
        {"load internet address", load("HTTP://example.invalid/a.png"), true, 1},
        {"load video", load(File("clip.AVI")), true, 1},
        {"stream of unknown content",
         [](TVivezUzIO& io) {
             TMemoryStream s;
             s.Write("hello, world", 12);
             s.SetPosition(0);
             io.LoadFromStream(s);
         },
         false, 0},
        {"stream of a bitmap",
         [](TVivezUzIO& io) {
             TMemoryStream s;
             s.Write("BM", 2);
             s.SetSize(40);
             s.SetPosition(0);
             io.LoadFromStream(s);
         },
         true, 1},
        {"stream save without writer",
         [](TVivezUzIO& io) {
             TMemoryStream s;
             io.SaveToStream(s, ioCUR);
             EXPECT_EQ(s.Size(), 0);
         },
         true, 0},
        {"load by unregistered id", [this](TVivezUzIO& io) { io.LoadFromFileFormat(File("pic.bmp"), ioAVI); }, false,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TVivezUzIO io;
        TEvents ev;
        ev.Hook(io);
        Fill(*io.IEBitmap(), 3, 2, 9);
        // Marks the parameters so a case that never reached a reader can be seen to leave them
        // untouched.
        io.Params().FILENAME = "before";
        c.Call(io);
        EXPECT_EQ(io.Aborting(), c.Aborting);
        EXPECT_EQ(ev.Finished, c.Finished);
        if (!c.Aborting) {
            EXPECT_EQ(io.Params().FILENAME, "before");
        }
        // No failed route may replace or clear the 3x2 picture.
        EXPECT_EQ(io.IEBitmap()->GetWidth(), 3);
    }
    // Nothing was written, not even an empty file.
    EXPECT_EQ(FolderEntries(Dir.Path()), (std::vector<std::string>{"bmp.jpg", "pic.bmp", "pic.ps"}));

    // Parameters of a file whose content contradicts its extension.
    TVivezUzIO io;
    TEvents ev;
    ev.Hook(io);
    // Content that matches no reader for the extension gives FILETYPE 0, yet the file name is
    // stored and the finish event still runs once.
    io.ParamsFromFile(File("bmp.jpg"));
    EXPECT_EQ(io.Params().FILETYPE, 0);
    EXPECT_EQ(io.Params().FILENAME, File("bmp.jpg"));
    EXPECT_EQ(ev.Finished, 1);
}

TEST_F(IOTest, LoadAndSaveThroughARegisteredFormat)
{
    TVivezUzIO out;
    TEvents saved;
    saved.Hook(out);
    Fill(*out.IEBitmap(), 5, 4, 3);
    out.SaveToFile(File("pic.TST"));
    EXPECT_FALSE(out.Aborting());
    EXPECT_EQ(saved.Finished, 1);
    ASSERT_FALSE(saved.Progress.empty());
    // Progress never goes back and ends at 100.
    EXPECT_TRUE(std::is_sorted(saved.Progress.begin(), saved.Progress.end()));
    EXPECT_EQ(saved.Progress.back(), 100);
    EXPECT_EQ(out.Params().FILETYPE, testformat::Id);
    // 12 header bytes plus 5*4*3 = 60 pixel bytes, 72 in all.
    EXPECT_EQ(ReadWhole(File("pic.TST")).size(), 12u + 5 * 4 * 3);
    // A new file gets the usual permissions, not those of a temporary file.
    struct stat st;
    ASSERT_EQ(stat(File("pic.TST").c_str(), &st), 0);
    // 0044 is read permission for group and others.
    EXPECT_NE(st.st_mode & 0044, 0u);

    const auto loaders = std::vector<std::pair<const char*, std::function<void(TVivezUzIO&)>>>{
        {"by extension", [&](TVivezUzIO& io) { io.LoadFromFile(File("pic.TST")); }},
        {"by content", [&](TVivezUzIO& io) { io.LoadFromFileAuto(File("pic.dat")); }},
        {"by id", [&](TVivezUzIO& io) { io.LoadFromFileFormat(File("pic.dat"), testformat::Id); }},
        {"stream by content",
         [&](TVivezUzIO& io) {
             TFileStream s(File("pic.TST"), fmOpenRead);
             io.LoadFromStream(s);
         }},
        {"buffer",
         [&](TVivezUzIO& io) {
             std::string d = ReadWhole(File("pic.TST"));
             io.LoadFromBuffer(d.data(), static_cast<int32_t>(d.size()), 0);
         }},
    };
    // A copy under an extension no reader claims, so the content and id routes cannot lean on the
    // name.
    WriteWhole(File("pic.dat"), ReadWhole(File("pic.TST")));
    for (const auto& [name, load] : loaders) {
        SCOPED_TRACE(name);
        TVivezUzIO in;
        TEvents ev;
        ev.Hook(in);
        load(in);
        EXPECT_FALSE(in.Aborting());
        EXPECT_EQ(ev.Finished, 1);
        EXPECT_EQ(in.Params().FILETYPE, testformat::Id);
        EXPECT_TRUE(SamePixels(*in.IEBitmap(), *out.IEBitmap()));
    }

    TVivezUzIO params;
    // A missing file gives no parameters and no exception.
    params.ParamsFromFile(File("pic.tstf"));  // missing: nothing read
    EXPECT_EQ(params.Params().FILETYPE, 0);
    params.ParamsFromFile(File("pic.TST"));
    EXPECT_EQ(params.Params().FILETYPE, testformat::Id);
    EXPECT_EQ(params.Params().WIDTH, 5);
    // ParamsFromFile reads only the header: the bitmap stays empty.
    EXPECT_EQ(params.IEBitmap()->GetWidth(), 0);  // parameters only

    // A file that cannot be opened passes its exception on after the finish event.
    TVivezUzIO missing;
    TEvents ev;
    ev.Hook(missing);
    // The open error leaves the call only after the finish event has run and the abort flag is
    // set.
    EXPECT_THROW(missing.LoadFromFile(File("none.tst")), EFOpenError);
    EXPECT_EQ(ev.Finished, 1);
    EXPECT_TRUE(missing.Aborting());
}

TEST_F(IOTest, FailedOrAbortedSaveLeavesTheOldFile)
{
    // Every case saves over this file and must leave its contents and no other entry in the
    // folder.
    const std::string target = File("keep.tst");
    WriteWhole(target, "old contents");
    const struct {
        const char* Name;
        std::function<void(TVivezUzIO&)> Arrange;
        bool Throws;
    } cases[] = {
        {"writer sets abort", [](TVivezUzIO&) { testformat::Control().FailAtRow = 2; }, false},
        {"writer raises", [](TVivezUzIO&) { testformat::Control().ThrowAtRow = 1; }, true},
        {"user aborts from progress",
         [](TVivezUzIO& io) {
             // Captures io by reference; abort is requested from the first report at or above 50
             // percent.
             io.OnProgress = [&io](TObject*, int p) {
                 if (p >= 50)
                     io.SetAborting(true);
             };
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        testformat::Control().Reset();
        TVivezUzIO io;
        int finished = 0;
        io.OnFinishWork = [&](TObject*) { ++finished; };
        Fill(*io.IEBitmap(), 4, 6, 1);
        c.Arrange(io);
        if (c.Throws)
            EXPECT_ANY_THROW(io.SaveToFile(target));
        else
            io.SaveToFile(target);
        // Whether the writer failed, threw or was stopped, the component ends aborting with
        // exactly one finish event.
        EXPECT_TRUE(io.Aborting());
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(ReadWhole(target), "old contents");
        EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{"keep.tst"}) << "temporary file left";
    }
    // A folder that does not exist: nothing is created, the failure passes on.
    TVivezUzIO io;
    Fill(*io.IEBitmap(), 2, 2, 1);
    // Creating in a missing folder raises EFCreateError out of SaveToFile, and the abort flag is
    // set.
    EXPECT_THROW(io.SaveToFile(File("no/such.tst")), EFCreateError);
    EXPECT_TRUE(io.Aborting());
    // And a save that succeeds replaces it.
    io.SaveToFile(target);
    EXPECT_FALSE(io.Aborting());
    // The test format's files begin with TSTF.
    EXPECT_EQ(ReadWhole(target).substr(0, 4), "TSTF");
}

TEST_F(IOTest, SaveConvertsToWhatWritersTake)
{
    TVivezUzIO io;
    io.IEBitmap()->Allocate(3, 3, ie8g);
    io.SaveToFile(File("g.tst"));
    // The writer takes 24-bit only, so the 8-bit grey image is converted in place and stays
    // converted.
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie24RGB);
    TMemoryStream s;
    io.SaveToStream(s, testformat::Id);
    EXPECT_FALSE(io.Aborting());
    // 12 header bytes plus 3*3*3 = 27 pixel bytes.
    EXPECT_EQ(s.Size(), 12 + 27);
}

// --- worker threads ------------------------------------------------------------------------

namespace {

// A component on a caller's bitmap with AsyncMode on: every operation runs
// on a worker.
struct TAsyncIO {
    // Declared before IO, so it is destroyed after IO, whose worker may still be writing to it.
    TIEBitmap Target;
    TVivezUzIO IO;
    TEvents Events;
    TAsyncIO()
    {
        Events.Hook(IO);
        IO.SetAttachedIEBitmap(&Target);
        IO.SetAsyncMode(true);
    }
};

// Polls done, handling Qt events between tries so messages posted by workers get delivered; false
// once ms milliseconds have passed.
bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST_F(IOTest, OwnedBitmapKeepsEverythingSynchronous)
{
    WriteWhole(File("a.tst"), testformat::FileBytes(3, 3, 1));
    TVivezUzIO io;
    TEvents ev;
    ev.Hook(io);
    // With the component's own bitmap AsyncMode has no effect: the load completes before
    // returning, on the caller's thread, with no worker left.
    io.SetAsyncMode(true);
    testformat::Control().RowDelayMs = 5;
    io.LoadFromFile(File("a.tst"));
    EXPECT_EQ(testformat::Control().RowsDone, 3);
    EXPECT_EQ(ev.FinishThread, std::this_thread::get_id());
    EXPECT_EQ(io.GetThreadsCount(), 0);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 3);
}

TEST_F(IOTest, AsynchronousLoadAndSave)
{
    WriteWhole(File("a.tst"), testformat::FileBytes(6, 5, 2));
    TAsyncIO a;
    TIEBitmap& target = a.Target;
    TVivezUzIO& io = a.IO;
    TEvents& ev = a.Events;

    // The closed gate holds the worker inside the reader, so the counts below are seen while it
    // still runs.
    testformat::Control().Gate.Close();
    io.LoadFromFile(File("a.tst"));
    EXPECT_EQ(io.GetThreadsCount(), 1);  // the worker waits at the gate
    EXPECT_EQ(io.GetAsyncRunning(), 1);
    testformat::Control().Gate.Open();
    // WaitThreads(false) joins the worker without asking it to stop.
    io.WaitThreads(false);
    EXPECT_EQ(io.GetThreadsCount(), 0);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(target.GetWidth(), 6);
    EXPECT_EQ(ev.Finished, 1);
    // Without a view the events run on the worker.
    EXPECT_NE(ev.FinishThread, std::this_thread::get_id());
    EXPECT_EQ(ev.Progress.back(), 100);

    io.SaveToFile(File("b.tst"));
    io.WaitThreads(false);
    EXPECT_EQ(ev.Finished, 2);
    EXPECT_EQ(ReadWhole(File("b.tst")), ReadWhole(File("a.tst")));

    TMemoryStream s;
    io.SaveToStream(s, testformat::Id);
    io.WaitThreads(false);
    // 12 + 6*5*3 = 102 bytes.
    EXPECT_EQ(s.Size(), 12 + 6 * 5 * 3);
    s.SetPosition(0);
    // Shrunk to 1x1 so the stream load must visibly bring back the 6-pixel width.
    target.Allocate(1, 1, ie24RGB);
    io.LoadFromStream(s);
    io.WaitThreads(false);
    EXPECT_EQ(target.GetWidth(), 6);
    // Four finished operations: two loads and two saves.
    EXPECT_EQ(ev.Finished, 4);
}

TEST_F(IOTest, WorkerFailuresSetAbortAndEmptyTheList)
{
    TAsyncIO a;
    TVivezUzIO& io = a.IO;
    // The missing file is opened on the worker, so the failure shows only as the abort flag; no
    // exception reaches the caller.
    io.LoadFromFile(File("missing.tst"));  // the worker's open raises
    io.WaitThreads(false);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(io.GetThreadsCount(), 0);
    EXPECT_EQ(a.Events.Finished, 1);

    // WaitThreads(true) raises the flag the reader watches.
    WriteWhole(File("slow.tst"), testformat::FileBytes(4, 200, 1));
    // 200 rows at 2 ms each gives roughly 0.4 s, time enough to stop the reader midway.
    testformat::Control().RowDelayMs = 2;
    io.LoadFromFileFormat(File("slow.tst"), testformat::Id);
    ASSERT_TRUE(WaitFor([] { return testformat::Control().RowsDone > 0; }));
    // WaitThreads(true) sets the abort flag the reader checks per row, then joins; fewer than 200
    // rows done shows the stop.
    io.WaitThreads(true);
    EXPECT_TRUE(io.Aborting());
    EXPECT_LT(testformat::Control().RowsDone, 200);
}

TEST_F(IOTest, DestroyingWaitsForTheWorker)
{
    WriteWhole(File("a.tst"), testformat::FileBytes(4, 30, 1));
    TIEBitmap target;
    std::atomic<int> finished{0};
    {
        // Leaving this scope destroys io while the worker reads; the checks after it show the
        // destructor waited for all 30 rows and the finish event.
        TVivezUzIO io;
        io.OnFinishWork = [&](TObject*) { ++finished; };
        io.SetAttachedIEBitmap(&target);
        io.SetAsyncMode(true);
        testformat::Control().RowDelayMs = 1;
        io.LoadFromFile(File("a.tst"));
    }
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(testformat::Control().RowsDone, 30);
    EXPECT_EQ(target.GetHeight(), 30);
}

// With a view in a window, a worker reports through posted messages: the
// view's own events then run on the user-interface thread.
TEST_F(IOTest, WorkerReportsToAViewThroughMessages)
{
    WriteWhole(File("a.tst"), testformat::FileBytes(7, 3, 1));
    QWidget window;
    // Owned by the window through the Qt parent, so it is deleted with the window.
    auto* view = new TVivezUzView(&window);
    std::vector<int> progress;
    std::vector<std::thread::id> threads;
    int finished = 0;
    view->SetOnProgress([&](TObject*, int p) {
        progress.push_back(p);
        threads.push_back(std::this_thread::get_id());
    });
    view->SetOnFinishWork([&](TObject* sender) {
        EXPECT_EQ(sender, view);
        ++finished;
        threads.push_back(std::this_thread::get_id());
    });
    TVivezUzIO io;
    io.SetAttachedVivezUz(view);
    // The component gets the view's handlers; with the view in a window they are expected to run
    // only via posted messages.
    io.OnProgress = view->GetOnProgress();
    io.OnFinishWork = view->GetOnFinishWork();
    io.SetAsyncMode(true);
    io.LoadFromFile(File("a.tst"));
    io.WaitThreads(false);
    // The worker is joined but its messages are not yet handled, so no finish event has run.
    EXPECT_EQ(finished, 0);  // nothing ran on the worker
    // WaitFor handles events, which delivers the posted progress and finish messages on this
    // thread.
    ASSERT_TRUE(WaitFor([&] { return finished == 1; }));
    EXPECT_EQ(progress.back(), 100);
    for (const std::thread::id& t : threads)
        EXPECT_EQ(t, std::this_thread::get_id());
    EXPECT_EQ(view->GetIEBitmap()->GetWidth(), 7);
}
