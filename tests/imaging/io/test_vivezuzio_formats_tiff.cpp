// TIFF loading through the input/output component: detection, every load
// route of a three-page file (the page count answered, page TIFF_IMAGEINDEX
// shown), workers, "TIFF" stream headers one after another and a wrong tag,
// and a file whose IFD chain loops back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

// Each test gets a fresh scratch folder, which SetUp fills with three single-page TIFFs that
// tiffcp then joins into three.tif.
class TiffIOTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IEIOInitialize();
        // Pages of 30 x 20, 20 x 10 and 10 x 5: RGB, LZW grey, G4 bilevel.
        const std::string im = "/usr/bin/convert -size ";
        // The && chain makes the command return nonzero if any step fails, and the assertion then
        // stops the test before any load runs.
        ASSERT_EQ(std::system((im + "30x20 gradient:red-blue -depth 8 -compress none " + File("a.tif") + " && " + im +
                               "20x10 gradient:white-black -colorspace Gray -depth 8 -compress lzw " + File("b.tif") +
                               " && " + im + "10x5 pattern:checkerboard -monochrome -compress group4 " + File("c.tif") +
                               " && /usr/bin/tiffcp " + File("a.tif") + " " + File("b.tif") + " " + File("c.tif") +
                               " " + File("three.tif"))
                                  .c_str()),
                  0);
    }
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    TScratchDir Dir;
};

} // namespace

TEST_F(TiffIOTest, EveryLoadRouteReadsTheAskedPage)
{
    const std::string path = File("three.tif");
    EXPECT_EQ(FindFileFormat(path, true), ioTIFF);
    EXPECT_TRUE(IsKnownFormat(path));
    EXPECT_EQ(IEGetFileFramesCount(path), 3);
    // The same bytes under a name without a TIFF extension make the "by content" route detect the
    // format from the data alone.
    WriteWhole(File("noext.dat"), ReadWhole(path));
    const int widths[] = {30, 20, 10};
    // Only the two TIFF-specific routes return a value, the page count 3; the generic routes are
    // checked only through the component's state.
    const std::vector<std::pair<const char*, std::function<void(TVivezUzIO&)>>> loaders = {
        {"LoadFromFileTIFF", [&](TVivezUzIO& io) { EXPECT_EQ(io.LoadFromFileTIFF(path), 3); }},
        {"LoadFromStreamTIFF",
         [&](TVivezUzIO& io) {
             // The stream is opened inside the lambda, so every run starts at position 0 and
             // closes the file when it ends.
             TFileStream s(path, fmOpenRead);
             EXPECT_EQ(io.LoadFromStreamTIFF(s), 3);
         }},
        {"by extension", [&](TVivezUzIO& io) { io.LoadFromFile(path); }},
        {"by content", [&](TVivezUzIO& io) { io.LoadFromFileAuto(File("noext.dat")); }},
        {"stream by content",
         [&](TVivezUzIO& io) {
             TFileStream s(path, fmOpenRead);
             io.LoadFromStream(s);
         }},
    };
    // Every route is run for every page, 15 loads in all, each on a new component.
    for (int page = 0; page < 3; ++page)
        for (const auto& [name, load] : loaders) {
            SCOPED_TRACE(std::string(name) + " page " + std::to_string(page));
            TVivezUzIO io;
            int finished = 0;
            io.OnFinishWork = [&finished](TObject*) { ++finished; };
            // TIFF_IMAGEINDEX is set before the load because it chooses which page ends up in the
            // bitmap.
            io.Params().TIFF_IMAGEINDEX = page;
            load(io);
            EXPECT_FALSE(io.Aborting());
            // Exactly one finish event per load, whatever the route.
            EXPECT_EQ(finished, 1);
            EXPECT_EQ(io.Params().FILETYPE, ioTIFF);
            EXPECT_EQ(io.Params().TIFF_IMAGECOUNT, 3);
            EXPECT_EQ(io.IEBitmap()->GetWidth(), widths[page]);
        }
    TVivezUzIO params;
    params.Params().TIFF_IMAGEINDEX = 1;
    // ParamsFromFile reads the parameters of page 1, the LZW grey page 20 wide, without filling
    // the bitmap, which therefore stays 0 wide.
    params.ParamsFromFile(path);
    EXPECT_EQ(params.Params().FILETYPE, ioTIFF);
    EXPECT_EQ(params.Params().WIDTH, 20);
    EXPECT_EQ(params.Params().TIFF_COMPRESSION, ioTIFF_LZW);
    EXPECT_EQ(params.IEBitmap()->GetWidth(), 0);
}

TEST_F(TiffIOTest, WorkersAnswerMinusOneAndLoad)
{
    TIEBitmap target;
    TVivezUzIO io;
    io.SetAttachedIEBitmap(&target);
    // In async mode the TIFF loads return -1 instead of the page count, and the result shows in
    // the attached bitmap only after WaitThreads.
    io.SetAsyncMode(true);
    io.Params().TIFF_IMAGEINDEX = 2;
    EXPECT_EQ(io.LoadFromFileTIFF(File("three.tif")), -1);
    io.WaitThreads(false);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(target.GetWidth(), 10);
    // The stream is declared here and waited on before the scope ends, so it outlives the worker
    // reading it.
    TFileStream s(File("three.tif"), fmOpenRead);
    io.Params().TIFF_IMAGEINDEX = 1;
    EXPECT_EQ(io.LoadFromStreamTIFF(s), -1);
    io.WaitThreads(false);
    EXPECT_EQ(target.GetWidth(), 20);
}

TEST_F(TiffIOTest, StreamHeadersOneAfterAnotherAndAWrongTag)
{
    // Two headed TIFFs in one stream, then a header with another tag.
    TStringStream s;
    for (const char* name : {"a.tif", "c.tif"}) {
        // The header is reserved before the data and filled in afterwards, since the length it
        // carries is known only once the TIFF is written.
        const int64_t at = IEReserveStreamHeader(s);
        const std::string tiff = ReadWhole(File(name));
        s.Write(tiff.data(), int64_t(tiff.size()));
        IEFillStreamHeader(s, at, "TIFF");
    }
    // The third header, tagged "PCX2", has no data after it; its start is where the two TIFF loads
    // must leave the position.
    const int64_t pcx = s.Position();
    const int64_t at = IEReserveStreamHeader(s);
    IEFillStreamHeader(s, at, "PCX2");
    s.SetPosition(0);
    TVivezUzIO io;
    io.SetStreamHeaders(true);
    // Each embedded file has one page, so each load returns 1.
    EXPECT_EQ(io.LoadFromStreamTIFF(s), 1);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 30);
    EXPECT_EQ(io.LoadFromStreamTIFF(s), 1);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 10);
    EXPECT_EQ(s.Position(), pcx);
    int finished = 0;
    io.OnFinishWork = [&finished](TObject*) { ++finished; };
    // The wrong tag returns 0, sets Aborting and still fires one finish event, and the bitmap
    // keeps the previous page's width of 10.
    EXPECT_EQ(io.LoadFromStreamTIFF(s), 0);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 10);
}

TEST_F(TiffIOTest, ChainThatLoopsBackFailsCleanly)
{
    const std::string cyclic = File("cyclic.tif");
    // The fuzz-corpus file is copied into the scratch folder so that the test loads its own copy.
    WriteWhole(cyclic, ReadWhole(DC_SOURCE_DIR "/fuzz/corpus/tiff_reader/cyclic-two-ifds.tif"));
    TVivezUzIO io;
    io.LoadFromFileTIFF(cyclic);
    EXPECT_TRUE(io.Aborting());
    // The frame count of a looping chain reads 0 rather than a count of the pages visited.
    EXPECT_EQ(IEGetFileFramesCount(cyclic), 0);
}
