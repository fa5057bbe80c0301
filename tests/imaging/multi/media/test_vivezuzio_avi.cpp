// AVI files through the component: a frame loaded by name, frames written
// one by one (24-bit and palette) and checked by ffprobe and ffmpeg, and the
// frames of other video files with their counts and delays.
#include <gtest/gtest.h>

#include <filesystem>

#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_registry.h"
#include "platform/base/Exceptions.h"
#include "tests/platform/media/MediaFixtures.h"

namespace {

class AviIOTest : public ::testing::Test {
protected:
    // The formats are registered again before each test.
    void SetUp() override { IEIOInitialize(); }
    std::string File(const std::string& Name) const { return (TMediaFixtures::Get().Dir() / Name).string(); }
};

// The image's pixels as top-down BGR rows.
std::string Pixels(TIEBitmap& B)
{
    std::string s;
    for (int y = 0; y < B.GetHeight(); ++y)
        s.append(static_cast<const char*>(B.GetScanLine(y)), static_cast<size_t>(B.GetWidth()) * 3);
    return s;
}

// Largest difference between two bytes at the same place; when the sizes differ or A is empty it
// returns 256, above any real difference, so a missing image never passes a tolerance check.
int MaxDiff(const std::string& A, const std::string& B)
{
    if (A.size() != B.size() || A.empty())
        return 256;
    int d = 0;
    for (size_t i = 0; i < A.size(); ++i)
        d = std::max(d, std::abs(int(uint8_t(A[i])) - int(uint8_t(B[i]))));
    return d;
}

TEST_F(AviIOTest, LoadFromFileReadsTheIndexedFrameAndClosesTheFile)
{
    const std::string avi = TMediaFixtures::Get().RawAvi();
    TVivezUzIO io;
    int finished = 0;
    // Counts OnFinishWork calls: one for each finished load, including a load past the last frame.
    io.OnFinishWork = [&](TObject*) { ++finished; };
    // Index 125 chooses which frame LoadFromFile reads.
    io.Params().SetImageIndex(125);
    io.LoadFromFile(avi);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(Pixels(*io.IEBitmap()), OracleFrame(avi, 125));
    EXPECT_EQ(io.Params().FILETYPE, ioAVI);
    EXPECT_EQ(io.Params().FILENAME, avi);
    // 250 frames 40 ms apart, and 24 bits per pixel whatever the split between bits per sample and
    // samples per pixel.
    EXPECT_EQ(io.Params().AVI_FRAMECOUNT, 250);
    EXPECT_EQ(io.Params().AVI_FRAMEDELAYTIME, 40);
    EXPECT_EQ(io.Params().BITSPERSAMPLE * io.Params().SAMPLESPERPIXEL, 24);
    // LoadFromFile opens and closes the AVI by itself.
    EXPECT_FALSE(io.IsOpenAVI());
    EXPECT_EQ(finished, 1);

    // Past the last frame: nothing changes, no abort, the work finishes.
    ASSERT_EQ(io.OpenAVIFile(avi), 250);
    const std::string before = Pixels(*io.IEBitmap());
    io.LoadFromAVI(250);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(Pixels(*io.IEBitmap()), before);
    EXPECT_EQ(finished, 2);
    io.CloseAVIFile();

    // A missing file gives 0 frames and sets Aborting.
    EXPECT_EQ(io.OpenAVIFile(File("missing.avi")), 0);
    EXPECT_TRUE(io.Aborting());
    // IEGetFileFramesCount needs no file to be open.
    EXPECT_EQ(IEGetFileFramesCount(avi), 250);
}

TEST_F(AviIOTest, FramesWrittenOneByOneReadBackExactly)
{
    // format is how the frames are drawn, bps and spp are the params the file is created with, and
    // pixFmt is what ffprobe must report.
    struct Case {
        const char* name;
        TIEPixelFormat format;
        int bps, spp;
        const char* pixFmt;
    } cases[] = {
        {"rgb.avi", ie24RGB, 8, 3, "bgr24"},
        {"grey.avi", ie24RGB, 8, 1, "pal8"},
        {"bw.avi", ie1g, 1, 1, "bgr24"},  // 1-bit images become 24-bit frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVivezUzIO io;
        io.Params().WIDTH = 7;
        io.Params().HEIGHT = 5;
        io.Params().BITSPERSAMPLE = c.bps;
        io.Params().SAMPLESPERPIXEL = c.spp;
        // 15 frames a second with the uncompressed DIB code; WIDTH, HEIGHT and the depth are set
        // beforehand.
        io.CreateAVIFile(File(c.name), 15, "DIB ");
        ASSERT_FALSE(io.Aborting());
        std::vector<std::string> written;
        for (int f = 0; f < 3; ++f) {
            TIEBitmap& b = *io.IEBitmap();
            b.Allocate(7, 5, ie24RGB);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x) {
                    // Few colours, so that the palette holds them all.
                    const uint8_t v = uint8_t(((x + y + f) % 4) * 80);
                    // With spp 1 every channel equals v, giving four grey levels: 0, 80, 160 and
                    // 240.
                    b.SetPixels_ie24RGB(x, y, TRGB{v, c.spp == 1 ? v : uint8_t(255 - v), v});
                }
            if (c.format == ie1g)
                b.ConvertToPixelFormat(ie1g);
            // The expected bytes come from a 24-bit copy, so the 1-bit case compares what the
            // bitmap holds after its ie1g conversion.
            TIEBitmap copy;
            copy.Assign(&b);
            copy.ConvertToPixelFormat(ie24RGB);
            written.push_back(Pixels(copy));
            // Each call adds the current IEBitmap as the next frame.
            io.SaveToAVI();
            ASSERT_FALSE(io.Aborting());
        }
        // The file is checked only after CloseAVIFile has finished it.
        io.CloseAVIFile();
        ASSERT_FALSE(io.Aborting());
        EXPECT_EQ(ProbeField(File(c.name), "nb_read_frames", true), "3");
        EXPECT_EQ(ProbeField(File(c.name), "r_frame_rate"), "15/1");
        EXPECT_EQ(ProbeField(File(c.name), "pix_fmt"), c.pixFmt);
        TVivezUzIO back;
        // Read back both through the component and through OracleFrame.
        ASSERT_EQ(back.OpenAVIFile(File(c.name)), 3);
        for (int f = 0; f < 3; ++f) {
            back.LoadFromAVI(f);
            EXPECT_EQ(Pixels(*back.IEBitmap()), written[f]);
            EXPECT_EQ(OracleFrame(File(c.name), f), written[f]);
        }
    }
}

TEST_F(AviIOTest, WritingFailuresAreReported)
{
    TVivezUzIO io;
    io.IEBitmap()->Allocate(4, 4, ie24RGB);
    io.SaveToAVI();  // no file created
    EXPECT_TRUE(io.Aborting());

    io.Params().WIDTH = 4;
    io.Params().HEIGHT = 4;
    try {
        // An unknown compressor code throws EInvalidGraphic with this message.
        io.CreateAVIFile(File("bad.avi"), 15, "ZZZZ");
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "unable to create AVI file");
    }
    // The compressor chooser cancelled: nothing is created.
    auto saved = IEIODialogs().SelectVideoCodec;
    // An empty code makes CreateAVIFile ask the chooser, and an empty answer is a cancel; the old
    // hook is put back before any check.
    IEIODialogs().SelectVideoCodec = [] { return std::string(); };
    io.CreateAVIFile(File("cancel.avi"), 15, "");
    IEIODialogs().SelectVideoCodec = saved;
    EXPECT_TRUE(io.Aborting());
    // After the cancel, SaveToAVI and CloseAVIFile still leave no file behind.
    io.SaveToAVI();
    io.CloseAVIFile();
    EXPECT_FALSE(std::filesystem::exists(File("cancel.avi")));
}

TEST_F(AviIOTest, MediaFrameArithmetic)
{
    // The source counts no frames (both durations equal): times a frame apart.
    TIEMediaFrames f = IEMediaFrames(40000000, 40000000, 400000);
    EXPECT_EQ(f.Count, 100);
    EXPECT_TRUE(f.ByTime);
    EXPECT_EQ(10 * f.PosStep, 4000000);
    EXPECT_DOUBLE_EQ(f.Delay, 4.0);
    // Given a frame count of 100, positions step by one frame.
    f = IEMediaFrames(40000000, 100, 400000);
    EXPECT_EQ(f.Count, 100);
    EXPECT_FALSE(f.ByTime);
    EXPECT_EQ(f.PosStep, 1);
    // Untrusted zeros give no frames, never a division by zero.
    EXPECT_EQ(IEMediaFrames(40000000, 40000000, 0).Count, 0);
    EXPECT_EQ(IEMediaFrames(0, 0, 400000).Count, 0);
    EXPECT_EQ(IEMediaFrames(300000, 300000, 400000).Count, 0);
}

TEST_F(AviIOTest, MediaFilesGiveTheirFramesByNumber)
{
    auto& fx = TMediaFixtures::Get();
    const std::string src = "-f lavfi -i testsrc=size=96x64:rate=25:duration=2 ";
    for (const char* name : {"io.mp4", "io.mkv", "io.wmv"}) {
        SCOPED_TRACE(name);
        // wmv2 for the .wmv file and mjpeg for the others, each 2 s at 25 frames a second: 50
        // frames.
        const std::string file = fx.Make(name, src + (std::string(name) == "io.wmv" ? "-c:v wmv2" : "-c:v mjpeg") +
                                                   " -q:v 2");
        TVivezUzIO io;
        ASSERT_EQ(io.OpenMediaFile(file), 50);
        EXPECT_FALSE(io.Aborting());
        EXPECT_EQ(io.Params().WIDTH, 96);
        // Frame 31 by number: IMAGEINDEX follows it, and the pixels must be within 2 of the
        // oracle.
        io.LoadFromMediaFile(31);
        EXPECT_EQ(io.Params().MEDIAFILE_FRAMEDELAYTIME, 4);
        EXPECT_EQ(io.Params().IMAGEINDEX, 31);
        EXPECT_LE(MaxDiff(Pixels(*io.IEBitmap()), OracleFrame(file, 31)), 2);
        EXPECT_EQ(IEGetFileFramesCount(file), 50);
    }
    TVivezUzIO io;
    // A missing file gives 0 frames and sets Aborting.
    EXPECT_EQ(io.OpenMediaFile(File("missing.mp4")), 0);
    EXPECT_TRUE(io.Aborting());
}

} // namespace
