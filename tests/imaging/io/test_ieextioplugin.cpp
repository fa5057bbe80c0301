// Formats from plug-in libraries: registration, the adapters between the
// registry and a plug-in (rows, parameters, EXIF, thumbnails, locks), and
// unloading. The plug-in is tests/imaging/io/plugin/testplugin.c.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/io/ieextioplugin.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Streams.h"
#include "tests/imaging/codecs/CamRawFixtures.h"
#include "tests/platform/TestFiles.h"

namespace {

// Tests that load the test plug-in library into the format registry and drive its three formats
// through the public load and save calls and through the adapter functions. Format index i of the
// library gets id ioUSER + i, and a successful load returns the last id it assigned. Expected
// files are built by hand as byte strings and compared whole. Round trips then check pixels,
// parameters, EXIF data and lock release against what the plug-in's C code does with those bytes.
constexpr int32_t Raster = ioUSER, WriteOnly = ioUSER + 1, Grey = ioUSER + 2;

// Plug-ins are freed before and after each test, so every test registers from ioUSER again and
// leaves no library loaded; dir is a scratch folder for files.
class PlugIns : public ::testing::Test {
protected:
    void SetUp() override { FreeExtIOPlugins(); }
    void TearDown() override { FreeExtIOPlugins(); }
    TScratchDir dir;
};

// RTLD_NOLOAD yields a handle only if the library is already loaded, without loading it; the
// dlclose drops the reference that this probe added, so probing never keeps a library mapped.
bool StillMapped(const char* path)
{
    void* h = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h)
        ::dlclose(h);
    return h != nullptr;
}

// Low byte first, matching the plug-in's Le32 reader: 5 gives the bytes 05 00 00 00.
std::string Le32(uint32_t v)
{
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// An XRST file: header, pixel format, rows.
std::string RasterFile(uint32_t w, uint32_t h, TIEPixelFormat pf, const std::string& rows)
{
    // Same layout the plug-in's ReadRaster expects: 12-byte header, the pixel format's enumerator
    // value as one byte, then the rows.
    return "XRST" + Le32(w) + Le32(h) + std::string(1, char(pf)) + rows;
}

// Returns the same stream moved back to its start so a single expression can read it again.
TStringStream& Rewound(TStringStream& s)
{
    s.SetPosition(0);
    return s;
}

TEST_F(PlugIns, ThreeFormatsRegisterFrom4096AndALibraryLoadsOnce)
{
    const int32_t before = IEFileFormatCount();
    // Returns Grey, the id of the library's third and last format.
    ASSERT_EQ(IEAddExtIOPlugin(DC_TEST_PLUGIN), Grey);
    ASSERT_EQ(IEFileFormatCount(), before + 3);
    struct Row {
        int32_t Id;
        const char* Name;
        const char* Extensions;
        bool Reads, Writes, Locked;
    };
    const Row rows[] = {{Raster, "Plug-in raster", "XRST", true, true, true},
                        {WriteOnly, "Plug-in write-only", "XWRT", false, true, true},
                        {Grey, "Plug-in grey", "XGRY;XGR", true, true, false}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].Name);
        const TIEIOPlugin* p = FindExtIOPlugin(rows[i].Id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Index, i);
        EXPECT_EQ(p->FileName, DC_TEST_PLUGIN);
        // Only formats without IEX_FLAG_THREADSAFE get a lock; XGRY declares that flag, so it has
        // none.
        EXPECT_EQ(p->Lock != nullptr, rows[i].Locked);
        const PIEFileFormatInfo e = IEFileFormatGetInfo(rows[i].Id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->FullName, rows[i].Name);
        EXPECT_EQ(e->Extensions, rows[i].Extensions);
        EXPECT_FALSE(e->InternalFormat);
        // Read and try functions come together from the read flag; write-only XWRT has neither.
        EXPECT_EQ(e->ReadFunction != nullptr, rows[i].Reads);
        EXPECT_EQ(e->TryFunction != nullptr, rows[i].Reads);
        EXPECT_EQ(e->WriteFunction != nullptr, rows[i].Writes);
    }
    // Lower case, a leading dot and the second extension in "XGRY;XGR" all map to the format.
    EXPECT_EQ(IEExtToFileFormat(".xgr"), Grey);
    EXPECT_EQ(FindExtIOPlugin(Grey + 1), nullptr);

    // The same library again, also from another folder: nothing more.
    const std::string copy = dir.Path() + "/" + std::filesystem::path(DC_TEST_PLUGIN).filename().string();
    std::filesystem::copy_file(DC_TEST_PLUGIN, copy);
    // Loading again returns 0, and a copy in another folder counts as the same library and is not
    // left mapped.
    EXPECT_EQ(IEAddExtIOPlugin(DC_TEST_PLUGIN), 0);
    EXPECT_EQ(IEAddExtIOPlugin(copy), 0);
    EXPECT_FALSE(StillMapped(copy.c_str()));
    EXPECT_EQ(IEFileFormatCount(), before + 3);
    // The name comparison is exact.
    EXPECT_TRUE(IEIsExtIOPluginLoaded("/elsewhere/ietestplugin.so"));
    EXPECT_FALSE(IEIsExtIOPluginLoaded("/elsewhere/IETESTPLUGIN.so"));
}

TEST_F(PlugIns, LibrariesThatAreIncompleteOrMissingRegisterNothing)
{
    const int32_t before = IEFileFormatCount();
    // The incomplete build lacks IEX_AddParameter and is rejected, as are a missing file and an
    // empty path.
    EXPECT_EQ(IEAddExtIOPlugin(DC_TEST_PLUGIN_INCOMPLETE), 0);
    EXPECT_EQ(IEAddExtIOPlugin(dir.Path() + "/missing.so"), 0);
    EXPECT_EQ(IEAddExtIOPlugin(""), 0);
    EXPECT_EQ(IEFileFormatCount(), before);
    EXPECT_EQ(FindExtIOPlugin(Raster), nullptr);
    EXPECT_FALSE(IEIsExtIOPluginLoaded(DC_TEST_PLUGIN_INCOMPLETE));
    EXPECT_FALSE(StillMapped(DC_TEST_PLUGIN_INCOMPLETE)) << "the incomplete library was not unloaded";

    // A library that reports no format count still registers its format 0,
    // and only that one.
    EXPECT_EQ(IEAddExtIOPlugin(DC_TEST_PLUGIN_NOCOUNT), Raster);
    EXPECT_EQ(IEFileFormatCount(), before + 1);
}

TEST_F(PlugIns, FinalisationUnregistersAndUnloads)
{
    ASSERT_EQ(IEAddExtIOPlugin(DC_TEST_PLUGIN), Grey);
    ASSERT_TRUE(StillMapped(DC_TEST_PLUGIN));
    // Finalisation drops the plug-in formats and releases the library; initialising again rebuilds
    // the registry so the checks below run against a usable one.
    IEIOFinalize();
    IEIOInitialize();
    for (int32_t id : {Raster, WriteOnly, Grey}) {
        EXPECT_EQ(FindExtIOPlugin(id), nullptr);
        EXPECT_EQ(IEFileFormatGetInfo(id), nullptr);
    }
    EXPECT_EQ(IEExtToFileFormat("xrst"), ioUnknown);
    EXPECT_FALSE(IEIsExtIOPluginLoaded(DC_TEST_PLUGIN));
    EXPECT_FALSE(StillMapped(DC_TEST_PLUGIN)) << "a load of the library is still held";
    // Loadable again, from the first id.
    EXPECT_EQ(IEAddExtIOPlugin(DC_TEST_PLUGIN), Grey);
}

TEST_F(PlugIns, ImagesTravelAsTopDownRgbRowsAndComeBackByContent)
{
    ASSERT_EQ(IEAddExtIOPlugin(DC_TEST_PLUGIN), Grey);
    struct Case {
        TIEPixelFormat Format;
        int32_t Width, Height;
    };
    // 24-bit rows hold three bytes per pixel; 1-bit rows are packed from the top bit and padded to
    // a whole byte, so width 11 needs two bytes per row.
    for (const Case c : {Case{ie24RGB, 5, 3}, Case{ie1g, 11, 2}}) {
        SCOPED_TRACE(c.Format);
        TVivezUzIO io;
        TIEBitmap* b = io.IEBitmap();
        b->Allocate(c.Width, c.Height, c.Format);
        std::string rows;
        for (int32_t y = 0; y < c.Height; ++y) {
            uint8_t bits = 0;
            for (int32_t x = 0; x < c.Width; ++x) {
                if (c.Format == ie24RGB) {
                    const TRGB p{uint8_t(10 * x), uint8_t(100 + y), uint8_t(200 + x + y)};
                    b->SetPixels_ie24RGB(x, y, p);
                    rows += {char(p.r), char(p.g), char(p.b)};
                } else {
                    const bool on = (x + y) % 3 == 0;
                    b->SetPixels_ie1g(x, y, on);
                    // x = 0 sets bit 0x80; the byte is flushed after x = 7 and at the last column,
                    // leaving columns 8 to 10 in the top three bits of the second byte.
                    bits |= on ? 0x80 >> (x % 8) : 0;
                    if (x % 8 == 7 || x == c.Width - 1) {
                        rows.push_back(char(bits));
                        bits = 0;
                    }
                }
            }
        }
        TStringStream s;
        // The plug-in copies the rows it is handed unchanged after its header and pixel-format
        // byte, so the whole output can be predicted.
        io.SaveToStream(s, Raster);
        ASSERT_FALSE(io.Aborting());
        EXPECT_EQ(s.DataString(), RasterFile(c.Width, c.Height, c.Format, rows));

        TVivezUzIO back;
        // No format given: detection runs each try function and XRST's magic picks Raster.
        back.LoadFromStream(Rewound(s));
        ASSERT_FALSE(back.Aborting());
        EXPECT_EQ(back.Params().FILETYPE, Raster);
        TIEBitmap* r = back.IEBitmap();
        ASSERT_EQ(r->GetPixelFormat(), c.Format);
        ASSERT_EQ(r->GetWidth(), c.Width);
        ASSERT_EQ(r->GetHeight(), c.Height);
        for (int32_t y = 0; y < c.Height; ++y)
            for (int32_t x = 0; x < c.Width; ++x)
                ASSERT_EQ(r->GetPixels(x, y), b->GetPixels(x, y)) << x << "," << y;
    }
}

TEST_F(PlugIns, OtherPixelFormatsAreConvertedUnlessNativeIsAsked)
{
    ASSERT_EQ(IEAddExtIOPlugin(DC_TEST_PLUGIN), Grey);
    // Grey rows, and 48-bit rows of big-endian samples.
    TStringStream grey(RasterFile(3, 1, ie8g, std::string("\x00\x64\xFF", 3)));
    TStringStream deep(RasterFile(1, 1, ie48RGB, "\x12\x34\x56\x78\x9A\xBC"));
    TVivezUzIO io;
    io.LoadFromStream(grey);
    // Without native format the grey row becomes 24-bit RGB with all three channels equal: 100
    // becomes (100, 100, 100).
    ASSERT_EQ(io.IEBitmap()->GetPixelFormat(), ie24RGB);
    EXPECT_EQ(io.IEBitmap()->GetPixels(1, 0), (TRGB{100, 100, 100}));
    EXPECT_EQ(io.IEBitmap()->GetPixels(2, 0), (TRGB{255, 255, 255}));
    io.LoadFromStream(deep);
    ASSERT_EQ(io.IEBitmap()->GetPixelFormat(), ie24RGB);
    // Each 16-bit sample is read big-endian and only its high byte is kept: 0x1234, 0x5678 and
    // 0x9ABC become 0x12, 0x56 and 0x9A.
    EXPECT_EQ(io.IEBitmap()->GetPixels(0, 0), (TRGB{0x9A, 0x56, 0x12}));

    // Native format keeps ie8g and ie48RGB as delivered, and the parameters report 16 bits times 3
    // samples.
    io.SetNativePixelFormat(true);
    io.LoadFromStream(Rewound(grey));
    ASSERT_EQ(io.IEBitmap()->GetPixelFormat(), ie8g);
    EXPECT_EQ(io.IEBitmap()->GetPixels_ie8(1, 0), 100);
    io.LoadFromStream(Rewound(deep));
    ASSERT_EQ(io.IEBitmap()->GetPixelFormat(), ie48RGB);
    const TRGB48 p = io.IEBitmap()->GetPixels_ie48RGB(0, 0);
    EXPECT_EQ(p.r, 0x1234);
    EXPECT_EQ(p.g, 0x5678);
    EXPECT_EQ(p.b, 0x9ABC);
    EXPECT_EQ(io.Params().BITSPERSAMPLE, 16);
    EXPECT_EQ(io.Params().SAMPLESPERPIXEL, 3);
}

TEST_F(PlugIns, AFileThePlugInCannotDecodeFailsTheLoad)
{
    ASSERT_EQ(IEAddExtIOPlugin(DC_TEST_PLUGIN), Grey);
    TVivezUzIO io;
    io.IEBitmap()->Allocate(2, 2, ie24RGB);
    // Rows cut short: the plug-in delivers nothing.
    TStringStream s(RasterFile(4, 4, ie24RGB, std::string(40, '\x01')));
    // 4 rows of 12 bytes need 48 bytes but only 40 follow; ReadRaster checks the remaining size
    // first and fails, and the earlier 2x2 bitmap stays in place.
    io.LoadFromStreamFormat(s, Raster);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 2);
}

TEST_F(PlugIns, PreviewFillsOnlyTheParameters)
{
    ASSERT_EQ(IEAddExtIOPlugin(DC_TEST_PLUGIN), Grey);
    TVivezUzIO io;
    io.IEBitmap()->Allocate(2, 2, ie24RGB);
    TStringStream s(RasterFile(7, 4, ie8g, std::string(28, '\x40')));
    // The preview read stops after the header and pixel-format byte, so only the parameters
    // change: ie8g gives 8 bits and 1 sample.
    io.ParamsFromStream(s);
    EXPECT_EQ(io.Params().FILETYPE, Raster);
    EXPECT_EQ(io.Params().WIDTH, 7);
    EXPECT_EQ(io.Params().HEIGHT, 4);
    EXPECT_EQ(io.Params().BITSPERSAMPLE, 8);
    EXPECT_EQ(io.Params().SAMPLESPERPIXEL, 1);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 2);
    EXPECT_EQ(io.IEBitmap()->GetHeight(), 2);
}

TEST_F(PlugIns, ParametersPassThroughTheCallbacksWithinTheGivenRoom)
{
    ASSERT_EQ(IEAddExtIOPlugin(DC_TEST_PLUGIN), Grey);
    TVivezUzIO io;
    io.IEBitmap()->Allocate(2, 1, ie24RGB);
    io.IEBitmap()->SetPixels_ie24RGB(0, 0, TRGB{0, 0, 200});
    io.IEBitmap()->SetPixels_ie24RGB(1, 0, TRGB{100, 50, 0});
    // The plug-in asks for the description into 16 bytes of room.
    io.Params().TIFF_IMAGEDESCRIPTION = "A description longer than its room";
    const std::string file = dir.Path() + "/g.xgry";
    // The .xgry extension chooses the Grey format.
    io.SaveToFile(file);
    ASSERT_FALSE(io.Aborting());
    // Grey bytes follow the plug-in's 30/59/11 weighting of the three bytes it gets per pixel:
    // 200*30/100 = 60 and (50*59 + 100*11)/100 = 40.
    const std::string pixels{char(200 * 30 / 100), char((50 * 59 + 100 * 11) / 100)};
    // The length byte 0x0F is the 16-byte room less one, and the text is cut to those 15
    // characters.
    EXPECT_EQ(ReadWhole(file), "XGRY" + Le32(2) + Le32(1) + std::string("\x0F\x00", 2) + "A description l" + pixels);

    TVivezUzIO back;
    back.LoadFromFile(file);
    ASSERT_FALSE(back.Aborting());
    // The plug-in hands the comment back through its setParameter callback, and the grey byte 60
    // comes back as (60, 60, 60).
    EXPECT_EQ(back.Params().TIFF_IMAGEDESCRIPTION, "A description l");
    EXPECT_EQ(back.IEBitmap()->GetPixels(0, 0), (TRGB{60, 60, 60}));
}

TEST_F(PlugIns, EmbeddedExifGivesTheResolutionAndTheThumbnailWhenAsked)
{
    ASSERT_EQ(IEAddExtIOPlugin(DC_TEST_PLUGIN), Grey);
    // An XRST file followed by a small TIFF of our own at 150 dpi: its page
    // is the EXIF thumbnail.
    TVivezUzIO tiff;
    tiff.IEBitmap()->Allocate(6, 4, ie24RGB);
    tiff.IEBitmap()->Fill(0x3080F0);
    tiff.Params().SetDpi(150);
    TStringStream t;
    tiff.SaveToStream(t, ioTIFF);
    ASSERT_FALSE(tiff.Aborting());
    // XRST asks the library to search for EXIF data, and the plug-in ignores bytes after its rows,
    // so the TIFF appended here is where the EXIF data is found.
    TStringStream s(RasterFile(3, 3, ie24RGB, std::string(27, '\x11')) + t.DataString());

    for (bool thumbnail : {false, true}) {
        SCOPED_TRACE(thumbnail);
        TVivezUzIO io;
        int rows = 0;
        // Counts progress reports below 100: three rows report 33, 66 and 100, giving 2.
        io.OnProgress = [&](TObject*, int percent) { rows += percent < 100; };
        io.Params().SetGetThumbnail(thumbnail);
        io.LoadFromStreamFormat(Rewound(s), Raster);
        ASSERT_FALSE(io.Aborting());
        EXPECT_EQ(io.Params().DPIX, 150);
        // With the thumbnail asked for, the 6x4 TIFF page replaces the 3x3 raster.
        EXPECT_EQ(io.IEBitmap()->GetWidth(), thumbnail ? 6 : 3);
        // Progress comes from the plug-in's decoding, which the thumbnail spares.
        EXPECT_EQ(rows, thumbnail ? 0 : 2);
        EXPECT_TRUE(io.Params().GETTHUMBNAIL == thumbnail);
    }
}

TEST_F(PlugIns, ACameraHeapStandsInForAMissingExifBlock)
{
    using namespace camrawfix;
    ASSERT_EQ(IEAddExtIOPlugin(DC_TEST_PLUGIN), Grey);
    // A camera file with no TIFF-structured block: its heap header, an XRST
    // raster inside the header's room, then the heap with the camera's names.
    const std::string raster = RasterFile(3, 2, ie24RGB, std::string(18, '\x22'));
    std::string file = HeapFile(Heap({{0x080A, std::string("Canon\0Canon PowerShot G2\0", 25)},
                                      {0x0805, std::string("A plug-in camera\0", 17)}}),
                                uint32_t(14 + raster.size() - 26));
    // The raster overwrites the bytes right after the 14-byte heap header, which the plug-in
    // checks for "II" and "HEAPCCDR" and then skips.
    file.replace(14, raster.size(), raster);
    TStringStream s(file);
    TVivezUzIO io;
    io.LoadFromStreamFormat(s, Raster);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 3);
    EXPECT_EQ(io.IEBitmap()->GetPixels(2, 1), (TRGB{0x22, 0x22, 0x22}));
    // With no TIFF block, make, model and description come from the heap entries, each
    // NUL-terminated string giving one value.
    EXPECT_EQ(io.Params().EXIF_MAKE, "Canon");
    EXPECT_EQ(io.Params().EXIF_MODEL, "Canon PowerShot G2");
    EXPECT_EQ(io.Params().EXIF_IMAGEDESCRIPTION, "A plug-in camera");
}

// A stream whose reads fail from the given one on, and whose writes fail.
class TFailingStream : public TStringStream {
public:
    // FailAtRead counts Read calls from 0: 0 fails the first read, 1 lets exactly one through.
    TFailingStream(std::string Data, int FailAtRead) : TStringStream(std::move(Data)), FFailAt(FailAtRead) {}
    int64_t Read(void* Buffer, int64_t Count) override
    {
        if (FReads++ >= FFailAt)
            throw std::runtime_error("read failed");
        return TStringStream::Read(Buffer, Count);
    }
    // Every write throws, whatever the data.
    int64_t Write(const void*, int64_t) override { throw std::runtime_error("write failed"); }

private:
    int FFailAt;
    int FReads = 0;
};

TEST_F(PlugIns, AFailingStreamReachesTheCallerAndFreesTheLock)
{
    ASSERT_EQ(IEAddExtIOPlugin(DC_TEST_PLUGIN), Grey);
    TIEIOPlugin* p = FindExtIOPlugin(Raster);
    ASSERT_NE(p->Lock, nullptr);
    // The lock is free when try_lock succeeds; it is released at once so later checks start from
    // the same state.
    auto unlocked = [p] {
        if (!p->Lock->try_lock())
            return false;
        p->Lock->unlock();
        return true;
    };
    // Larger than the read buffer, so the read meets the failure mid-way.
    const std::string data = RasterFile(100, 100, ie24RGB, std::string(30000, '\x22'));
    TIEBitmap b(2, 2, ie24RGB);
    TIOParamsVals params;
    params.FILETYPE = Raster;
    TProgressRec progress;
    std::atomic<bool> abort{false};
    progress.AbortFlag = &abort;

    TFailingStream probe(data, 0);
    // The probe's first read throws, and the exception must leave the adapter after the lock is
    // released.
    EXPECT_THROW(ExtIOPluginTry(probe, Raster), std::runtime_error);
    EXPECT_TRUE(unlocked()) << "the probe left the lock held";
    TFailingStream read(data, 1);
    // The header read passes and the next read throws mid-way through the rows.
    EXPECT_THROW(ExtIOPluginRead(read, &b, params, progress, false), std::runtime_error);
    EXPECT_TRUE(unlocked()) << "the read left the lock held";
    TFailingStream write("", 0);
    EXPECT_THROW(ExtIOPluginWrite(write, &b, params, progress), std::runtime_error);
    EXPECT_TRUE(unlocked()) << "the write left the lock held";
    // After all three failures the bitmap still has its original size.
    EXPECT_EQ(b.GetWidth(), 2);
}

} // namespace
