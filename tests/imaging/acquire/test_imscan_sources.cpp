// Acquisitions through the source managers loaded from their shared
// objects: the test source (pages, brightness and contrast, failures) and
// SANE's test backend against scanimage.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QWidget>

#include "SaneTestBackend.h"
#include "imaging/acquire/imscan.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/ietwain_params.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/scan/ScanDevice.h"
#include "platform/scan/TwainManager.h"

namespace {

// The manager is pointed at the test library through the environment, and the same library is
// opened here only to reach its script and call-log functions; the script must be set before any
// Session loads the manager.
struct TestSource {
    void* Module;
    void (*Script)(const char*);
    const char* (*Calls)();
    explicit TestSource(const char* ScriptText)
    {
        setenv("DOLMARIN_TWAIN_DSM", DC_TWAIN_TEST, 1);
        Module = dlopen(DC_TWAIN_TEST, RTLD_NOW | RTLD_LOCAL);
        Script = reinterpret_cast<void (*)(const char*)>(dlsym(Module, "DolmarinTestSource_Script"));
        Calls = reinterpret_cast<const char* (*)()>(dlsym(Module, "DolmarinTestSource_Calls"));
        Script(ScriptText);
    }
    ~TestSource()
    {
        // The variable is removed so that later tests, including the "no source manager" case, do
        // not load this library.
        dlclose(Module);
        unsetenv("DOLMARIN_TWAIN_DSM");
    }
    int Count(const std::string& Call) const
    {
        const std::string all = Calls();
        int n = 0;
        // Searching again from at + 1 counts every occurrence, overlapping ones included, of the
        // text anywhere in the call log.
        for (size_t at = all.find(Call); at != std::string::npos; at = all.find(Call, at + 1))
            ++n;
        return n;
    }
};

struct Page {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Pixels;  // rows of the bitmap as stored
};

Page Snapshot(TIEBitmap* B)
{
    Page p{B->GetWidth(), B->GetHeight(), {}};
    // Only two layouts are expected: 1-bit rows pack eight pixels per byte rounded up (a width of
    // 50 gives 7 bytes), and any other format is read as 3 bytes per pixel.
    const int row = B->GetPixelFormat() == ie1g ? (p.Width + 7) / 8 : p.Width * 3;
    for (int y = 0; y < p.Height; ++y) {
        const auto* r = static_cast<const uint8_t*>(B->GetScanLine(y));
        p.Pixels.insert(p.Pixels.end(), r, r + row);
    }
    return p;
}

struct Session {
    TIETWainParams Params{nullptr};
    QWidget Window;
    TIOParamsVals IOParams;
    Session()
    {
        IETW_InstallDriver();
        Params.ShowSourceDialog = false;
        Window.show();
    }
    std::vector<Page> AcquirePages()
    {
        std::vector<Page> pages;
        // Pages are copied inside the callback, because the bitmap passed to it is not kept after
        // the call.
        IETW_Acquire(nullptr, true, [&](TIEBitmap* B, TObject*&) { pages.push_back(Snapshot(B)); }, &Params,
                     &IOParams, nullptr, Params.Shared(), &Window, false);
        return pages;
    }
    bool AcquireOne(TIEBitmap& B)
    {
        return IETW_Acquire(&B, false, {}, &Params, &IOParams, nullptr, Params.Shared(), &Window, false);
    }
};

}  // namespace

TEST(TwainTestSource, FeederPagesInOrderWithBrightnessAndContrast)
{
    TestSource source("pages=3");
    Session s;
    TIETWSourceCaps& caps = s.Params.Capabilities();
    ASSERT_TRUE(s.Params.GetFromScanner());
    // Read: the options' constraints as containers.
    EXPECT_EQ(caps.XResolution.RangeMin(), 25);
    EXPECT_EQ(caps.XResolution.RangeMax(), 600);
    EXPECT_EQ(caps.Brightness.RangeMin(), -100);
    EXPECT_EQ(caps.Contrast.RangeMax(), 100);
    ASSERT_EQ(caps.PixelType.Count(), 3);
    EXPECT_EQ(caps.PixelType.CurrentValue(), TWPT_RGB);
    ASSERT_EQ(caps.BitDepth.Count(), 3);
    EXPECT_EQ(caps.BitDepth.CurrentValue(), 8);
    EXPECT_FALSE(caps.FeederEnabled);

    // Set and sent back.
    caps.XResolution.SetCurrentValue(25);
    caps.YResolution.SetCurrentValue(25);
    // Each brightness step adds 2.55, so 10 gives +25.5 on every channel after contrast.
    caps.Brightness.SetCurrentValue(10);   // +25.5
    caps.Contrast.SetCurrentValue(-50);    // halves the distance from 128
    s.Params.SetFeederEnabled(true);
    const std::vector<Page> pages = s.AcquirePages();
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(pages[i].Width, 50);
        ASSERT_EQ(pages[i].Height, 38);
        // Blue carries the page number; red the column (0 at the left).
        const int blue = int((int(i + 1) * 37 - 128) * 0.5 + 128 + 25.5 + 0.5);
        EXPECT_NEAR(pages[i].Pixels[0], blue, 1);
        // Column 0 has red 0, so it becomes -64 + 128 + 25.5 + 0.5 = 90 on every page.
        EXPECT_NEAR(pages[i].Pixels[2], int(-128 * 0.5 + 128 + 25.5 + 0.5), 1);
    }
    // The pages must really differ, not just be one page delivered three times.
    EXPECT_NE(pages[0].Pixels, pages[1].Pixels);
}

TEST(TwainTestSource, NativeMemoryAndFileGiveTheSamePixels)
{
    TestSource source("");
    const int loads = scan::TwainManagerLoads();
    std::vector<Page> got;
    Session s;
    s.Params.Capabilities().XResolution.SetCurrentValue(30);
    // Mode 0 is native, 1 memory and 2 file; one Session serves all three, which is what keeps the
    // library load count at one.
    for (int mode = 0; mode < 3; ++mode) {
        s.Params.SetBufferedTransfer(mode == 1);
        s.Params.SetFileTransfer(mode == 2);
        TIEBitmap b;
        ASSERT_TRUE(s.AcquireOne(b)) << mode;
        EXPECT_EQ(b.GetPixelFormat(), ie24RGB);
        got.push_back(Snapshot(&b));
    }
    EXPECT_EQ(got[0].Width, 60);
    EXPECT_EQ(got[0].Pixels, got[1].Pixels);
    EXPECT_EQ(got[0].Pixels, got[2].Pixels);
    EXPECT_EQ(source.Count("MEMORY"), got[1].Height / got[1].Height);  // one strip holds the page
    EXPECT_EQ(source.Count("FILE"), 1);
    // The library was loaded once for all three.
    EXPECT_EQ(scan::TwainManagerLoads(), loads + 1);
    EXPECT_EQ(s.IOParams.DPIX, 30);
}

TEST(TwainTestSource, SingleImageEndsTheBatchAndFailuresEndIt)
{
    {
        TestSource source("pages=10");
        Session s;
        s.Params.Capabilities().XResolution.SetCurrentValue(25);
        s.Params.SetFeederEnabled(true);
        TIEBitmap b;
        ASSERT_TRUE(s.AcquireOne(b));
        EXPECT_EQ(source.Count("IMAGEINFO"), 1);
        // One call each shows that the batch ended after the first page: a single image info, a
        // single reset and a single close.
        EXPECT_EQ(source.Count("RESET=0"), 1);  // the other pages are dropped
        EXPECT_EQ(source.Count("CLOSEDS=0"), 1);
    }
    {
        // A failed page of a modal batch ends it at the next page.
        TestSource source("pages=5;fail=MEMORY:1@2");
        Session s;
        s.Params.Capabilities().XResolution.SetCurrentValue(25);
        s.Params.SetFeederEnabled(true);
        s.Params.SetBufferedTransfer(true);
        std::atomic<bool> abort{false};
        TProgressRec progress;
        progress.AbortFlag = &abort;
        std::vector<Page> pages;
        IETW_Acquire(nullptr, true, [&](TIEBitmap* B, TObject*&) { pages.push_back(Snapshot(B)); }, &s.Params,
                     nullptr, &progress, s.Params.Shared(), &s.Window, false);
        EXPECT_EQ(pages.size(), 1u);
        EXPECT_TRUE(abort.load());
        EXPECT_EQ(s.Params.LastReturnCode, TWRC_FAILURE);
    }
    {
        // No source manager: nothing happens, nothing raises.
        unsetenv("DOLMARIN_TWAIN_DSM");
        Session s;
        TIEBitmap b;
        EXPECT_FALSE(s.AcquireOne(b));
        EXPECT_EQ(s.Params.GetSourceCount(), 0);
        int closed = 0;
        EXPECT_EQ(IETWAINAcquireOpen([&] { ++closed; }, {}, &s.Params, s.Params.Shared(), nullptr, &s.Window, false), nullptr);
        EXPECT_EQ(closed, 1);
    }
}

TEST(TwainSane, ScansEqualScanimage)
{
    // The backend must keep its option values while loaded, so the device opened here can set the
    // test picture before the TWAIN session reads it.
    UseSaneTestBackend();
    {
        // The test backend keeps its option values while loaded.
        std::unique_ptr<scan::Device> d;
        ASSERT_EQ(scan::OpenDevice("test:0", d), scan::Status::Good);
        ASSERT_EQ(d->SetText("test-picture", "Color pattern"), scan::Status::Good);
    }
    setenv("DOLMARIN_TWAIN_DSM", DC_TWAIN_SANE, 1);
    struct Case {
        const char* What;
        uint16_t PixelType;
        bool Memory;
        QStringList Args;
    } cases[] = {
        {"colour, memory", TWPT_RGB, true, {"--mode", "Color", "--depth", "8"}},
        {"lineart, native", TWPT_BW, false, {"--mode", "Gray", "--depth", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Session s;
        ASSERT_TRUE(s.Params.SelectSourceByName("test:0"));
        s.Params.GetFromScanner();
        TIETWSourceCaps& caps = s.Params.Capabilities();
        caps.XResolution.SetCurrentValue(25);
        caps.PixelType.SetCurrentValue(c.PixelType);
        s.Params.SetFeederEnabled(false);
        s.Params.SetBufferedTransfer(c.Memory);
        TIEBitmap b;
        ASSERT_TRUE(s.AcquireOne(b));
        // The device is read while it scans; its resolution still arrives.
        EXPECT_EQ(s.IOParams.DPIX, 25);
        std::vector<uint8_t> expected = ScanimagePixels("test:0", QStringList{"--test-picture", "Color pattern",
                                                                              "--resolution", "25"} + c.Args);
        const Page got = Snapshot(&b);
        ASSERT_EQ(got.Pixels.size(), expected.size());
        // scanimage writes pixels as red, green, blue, while the bitmap rows start with blue, so
        // the first and third byte of each triple are swapped.
        if (c.PixelType == TWPT_RGB)
            for (size_t i = 0; i + 2 < expected.size(); i += 3)
                std::swap(expected[i], expected[i + 2]);
        else  // PBM writes 1 for black; our 1-bit bitmaps 1 for white
            for (uint8_t& v : expected)
                v = uint8_t(~v);
        // Padding bits of the last byte of a row are not compared.
        const int row = (got.Width + 7) / 8, spare = row * 8 - got.Width;
        for (size_t i = 0; i < expected.size(); ++i) {
            // Pixels are packed from the high bit, so the last byte keeps only its top bits; a
            // width of 50 would give 7 bytes, 6 spare bits and a mask of 0xC0.
            const uint8_t mask = c.PixelType == TWPT_BW && int(i % row) == row - 1 ? uint8_t(0xFF << spare) : 0xFF;
            ASSERT_EQ(got.Pixels[i] & mask, expected[i] & mask) << i;
        }
    }
    // The variable is removed so that no later test loads the SANE manager.
    unsetenv("DOLMARIN_TWAIN_DSM");
}
