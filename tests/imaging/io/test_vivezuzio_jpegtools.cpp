// The component's JPEG tools and JPEG 2000 operations: lossless transforms
// byte for byte against jpegtran, the in-place transform's backup and its
// failures, the quality estimate against cjpeg's settings, IPTC injection
// into files, JPEG 2000 through the component, and the screen grab on a
// scripted screen.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "imaging/codecs/j2kfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieiptc.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_jpegtools.h"
#include "platform/base/Streams.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Graphics.h"
#include "tests/capture/ScriptedScreen.h"
#include "tests/platform/TestFiles.h"

namespace {

class JpegToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An odd size, so that -trim has edge blocks to drop.
        CommandOutput("/usr/bin/convert -size 301x203 gradient:navy-gold -fill red -draw 'circle 90,40 90,20' "
                      "-depth 8 '" + File("in.ppm") + "'");
        CommandOutput("/usr/bin/cjpeg -quality 85 -outfile '" + File("plain.jpg") + "' '" + File("in.ppm") + "'");
        // A comment and an APP marker to copy or drop.
        CommandOutput("/usr/bin/exiftool -q -o '" + File("a.jpg") + "' -Comment=note -XMP:Title=kept '" +
                      File("plain.jpg") + "'");
    }
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    TScratchDir Dir;
};

} // namespace

TEST_F(JpegToolsTest, TransformsEqualJpegtranByteForByte)
{
    const struct {
        TIEJpegTransform T;
        const char* Args;
    } ops[] = {
        {jtNone, ""},
        {jtHorizFlip, "-flip horizontal"},
        {jtVertFlip, "-flip vertical"},
        {jtTranspose, "-transpose"},
        {jtTransverse, "-transverse"},
        {jtRotate90, "-rotate 90"},
        {jtRotate180, "-rotate 180"},
        {jtRotate270, "-rotate 270"},
    };
    const struct {
        TIEJpegCopyMarkers M;
        const char* Copy;
    } copies[] = {{jcCopyNone, "none"}, {jcCopyComments, "comments"}, {jcCopyAll, "all"}};
    for (const auto& op : ops)
        for (const auto& c : copies)
            for (bool grey : {false, true}) {
                SCOPED_TRACE(std::string(op.Args) + " -copy " + c.Copy + (grey ? " -grayscale" : ""));
                CommandOutput("/usr/bin/jpegtran -trim -copy " + std::string(c.Copy) + (grey ? " -grayscale " : " ") +
                              op.Args + " -outfile '" + File("ref.jpg") + "' '" + File("a.jpg") + "'");
                ASSERT_TRUE(JpegLosslessTransform(File("a.jpg"), File("ours.jpg"), op.T, grey, c.M, TRect{}));
                const std::string ref = ReadWhole(File("ref.jpg"));
                ASSERT_GT(ref.size(), 100u);
                EXPECT_TRUE(ReadWhole(File("ours.jpg")) == ref);
            }
    // The cut: whole MCUs around the rectangle, as jpegtran's crop of them.
    CommandOutput("/usr/bin/jpegtran -copy none -crop 48x32+16+16 -outfile '" + File("ref.jpg") + "' '" +
                  File("a.jpg") + "'");
    ASSERT_TRUE(JpegLosslessTransform(File("a.jpg"), File("ours.jpg"), jtCut, false, jcCopyNone, TRect{20, 20, 60, 40}));
    EXPECT_TRUE(ReadWhole(File("ours.jpg")) == ReadWhole(File("ref.jpg")));
}

TEST_F(JpegToolsTest, InPlaceTransformKeepsOtherBackupsAndLeavesNone)
{
    CommandOutput("/usr/bin/jpegtran -trim -copy all -rotate 90 -outfile '" + File("ref.jpg") + "' '" +
                  File("a.jpg") + "'");
    WriteWhole(File("a.jpg0"), "someone else's");
    ASSERT_TRUE(JpegLosslessTransform2(File("a.jpg"), jtRotate90, false, jcCopyAll, TRect{}));
    EXPECT_TRUE(ReadWhole(File("a.jpg")) == ReadWhole(File("ref.jpg")));
    EXPECT_EQ(ReadWhole(File("a.jpg0")), "someone else's");
    EXPECT_FALSE(std::filesystem::exists(File("a.jpg1")));
}

// Failures leave the user's file as it was and no backup behind: a file that
// is no JPEG, a missing file, and a rename that the system refuses (the
// backup's name is one character too long).
TEST_F(JpegToolsTest, FailedInPlaceTransformLeavesTheFile)
{
    WriteWhole(File("bad.jpg"), "\xFF\xD8\xFF\xE0 not really a JPEG");
    EXPECT_FALSE(JpegLosslessTransform2(File("bad.jpg"), jtRotate90, false, jcCopyAll, TRect{}));
    EXPECT_EQ(ReadWhole(File("bad.jpg")), "\xFF\xD8\xFF\xE0 not really a JPEG");
    EXPECT_FALSE(JpegLosslessTransform2(File("missing.jpg"), jtRotate90, false, jcCopyAll, TRect{}));

    const std::string longName = File(std::string(251, 'x') + ".jpg");  // 255 characters
    const std::string original = ReadWhole(File("a.jpg"));
    WriteWhole(longName, original);
    ASSERT_EQ(ReadWhole(longName), original);
    EXPECT_FALSE(JpegLosslessTransform2(longName, jtRotate90, false, jcCopyAll, TRect{}));
    EXPECT_EQ(ReadWhole(longName), original);

    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(Dir.Path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 5u);  // in.ppm, plain.jpg, a.jpg, bad.jpg and the long one
    // Between files: a failure leaves an existing destination as it was.
    WriteWhole(File("dest.jpg"), "old");
    EXPECT_FALSE(JpegLosslessTransform(File("bad.jpg"), File("dest.jpg"), jtNone, false, jcCopyAll, TRect{}));
    EXPECT_EQ(ReadWhole(File("dest.jpg")), "old");
}

TEST_F(JpegToolsTest, QualityEstimateIsWithinTwoOfCjpegs)
{
    for (int q = 10; q <= 100; ++q) {
        CommandOutput("/usr/bin/cjpeg -quality " + std::to_string(q) + " -outfile '" + File("q.jpg") + "' '" +
                      File("in.ppm") + "'");
        EXPECT_NEAR(IECalcJpegFileQuality(File("q.jpg")), q, 2) << q;
    }
    // No quantisation table at all: 0, not a division by zero.
    TStringStream none(std::string("\xFF\xD8\xFF\xD9", 4));
    EXPECT_EQ(IECalcJpegStreamQuality(none), 0);
    TStringStream empty;
    EXPECT_EQ(IECalcJpegStreamQuality(empty), 0);
}

TEST_F(JpegToolsTest, IptcInjectionReplacesTheFileOnlyOnSuccess)
{
    TVivezUzIO io;
    int finished = 0;
    io.OnFinishWork = [&](TObject*) { ++finished; };
    io.Params().IPTC_ITEMS->AddStringItem(2, 105, "Headline of ours");
    ASSERT_TRUE(io.InjectJpegIPTC(File("plain.jpg")));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(CommandOutput("/usr/bin/exiftool -s3 -IPTC:Headline '" + File("plain.jpg") + "'"), "Headline of ours\n");
    // The image data is untouched.
    EXPECT_EQ(CommandOutput("/usr/bin/djpeg '" + File("plain.jpg") + "' | md5sum"),
              CommandOutput("/usr/bin/cjpeg -quality 85 '" + File("in.ppm") + "' | /usr/bin/djpeg | md5sum"));

    WriteWhole(File("text.jpg"), "plain text, no JPEG at all");
    EXPECT_FALSE(io.InjectJpegIPTC(File("text.jpg")));
    EXPECT_FALSE(io.InjectJpegEXIF(File("text.jpg")));
    EXPECT_EQ(ReadWhole(File("text.jpg")), "plain text, no JPEG at all");
    EXPECT_EQ(finished, 3);
    EXPECT_ANY_THROW(io.InjectJpegIPTC(File("missing.jpg")));

    // Streams: the caller's positions, nothing else.
    TStringStream in(ReadWhole(File("a.jpg"))), out;
    EXPECT_TRUE(io.InjectJpegIPTCStream(in, out));
    EXPECT_NE(out.DataString().find("Headline of ours"), std::string::npos);
    EXPECT_EQ(finished, 3);
}

// JPEG 2000 through the component: by extension, by content and by stream,
// with the pixel format the save needs and the file type it read.
TEST_F(JpegToolsTest, Jpeg2000ThroughTheComponent)
{
    CommandOutput("/usr/bin/convert '" + File("in.ppm") + "' -type TrueColor 'BMP3:" + File("in.bmp") + "'");
    TVivezUzIO io;
    io.LoadFromFile(File("in.bmp"));
    ASSERT_EQ(io.IEBitmap()->GetWidth(), 301);
    // A paletted image is saved as 24-bit colour, its own pixel format changed.
    io.IEBitmap()->ConvertToPixelFormat(ie8p);
    TIEBitmap source;
    source.Assign(io.IEBitmap());
    source.ConvertToPixelFormat(ie24RGB);
    for (const char* name : {"c.jp2", "c.j2k"}) {
        SCOPED_TRACE(name);
        io.SaveToFile(File(name));
        ASSERT_FALSE(io.Aborting());
        EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie24RGB);
        TVivezUzIO back;
        back.LoadFromFileAuto(File(name));
        ASSERT_FALSE(back.Aborting());
        EXPECT_EQ(back.Params().FILETYPE, std::string(name) == "c.jp2" ? ioJP2 : ioJ2K);
        EXPECT_EQ(back.Params().FILENAME, File(name));
        EXPECT_EQ(back.IEBitmap()->GetWidth(), 301);
        for (int y = 0; y < 203; y += 7)
            for (int x = 0; x < 301; x += 5)
                ASSERT_TRUE(back.IEBitmap()->GetPixels(x, y) == source.GetPixels(x, y)) << x << "," << y;
    }
    TStringStream s;
    io.SaveToStreamJ2K(s);
    ASSERT_FALSE(io.Aborting());
    s.SetPosition(0);
    TVivezUzIO back;
    back.LoadFromStreamJ2K(s);
    EXPECT_FALSE(back.Aborting());
    EXPECT_EQ(back.Params().FILETYPE, ioJ2K);
    EXPECT_EQ(back.IEBitmap()->GetHeight(), 203);
    // Not JPEG 2000: the abort flag.
    TStringStream junk(std::string("\xFF\x4F\xFF\x51 and nothing more", 21));
    back.LoadFromStreamJ2K(junk);
    EXPECT_TRUE(back.Aborting());
}

namespace {

// The scripted desktop with a framed window: the client area is the window
// rectangle less a 5-pixel frame and a 20-pixel title.
class TFramedScreen : public TScriptedScreen {
public:
    bool Maximized = false;
    TRect ClientRect(TWindowHandle Window) override
    {
        const TRect r = WindowRect(Window);
        return TRect{r.Left + 5, r.Top + 20, r.Right - 5, r.Bottom - 5};
    }
    bool IsMaximized(TWindowHandle) override { return Maximized; }
};

uint32_t Grabbed(TIEBitmap& b, int x, int y)
{
    const TRGB c = b.GetPixels(x, y);
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

} // namespace

TEST(CaptureFromScreen, TakesTheScreenTheWindowOrItsClientArea)
{
    TFramedScreen screen;
    screen.MonitorList = {{TRect{0, 0, 200, 100}, true}, {TRect{200, 0, 320, 90}, false}};
    screen.Windows[7] = TRect{30, 10, 130, 80};
    TScreenScope scope(&screen);
    TVivezUzIO io;
    int finished = 0;
    io.OnFinishWork = [&](TObject*) { ++finished; };

    io.CaptureFromScreen(iecsScreen, -1);
    ASSERT_EQ(io.IEBitmap()->GetWidth(), 320);
    EXPECT_EQ(io.IEBitmap()->GetHeight(), 100);
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie24RGB);
    EXPECT_EQ(Grabbed(*io.IEBitmap(), 250, 40), DesktopPixel(250, 40));
    EXPECT_EQ(io.Params().DPIX, gSystemDPIX);
    EXPECT_EQ(io.Params().DPIY, gSystemDPIY);
    EXPECT_EQ(finished, 1);

    // No foreground window: the image stays, the finish event fires.
    io.CaptureFromScreen(iecsForegroundWindow, -1);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 320);
    EXPECT_EQ(finished, 2);

    screen.Foreground = 7;
    io.CaptureFromScreen(iecsForegroundWindow, -1);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 100);
    EXPECT_EQ(io.IEBitmap()->GetHeight(), 70);
    EXPECT_EQ(Grabbed(*io.IEBitmap(), 0, 0), DesktopPixel(30, 10));
    io.CaptureFromScreen(iecsForegroundWindowClient, -1);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 90);
    EXPECT_EQ(io.IEBitmap()->GetHeight(), 45);
    EXPECT_EQ(Grabbed(*io.IEBitmap(), 0, 0), DesktopPixel(35, 30));

    // A maximised window's frame beyond the desktop's top-left is cut.
    screen.Windows[7] = TRect{-4, -4, 204, 104};
    screen.Maximized = true;
    io.CaptureFromScreen(iecsForegroundWindow, -1);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 204);
    EXPECT_EQ(io.IEBitmap()->GetHeight(), 104);
    EXPECT_EQ(Grabbed(*io.IEBitmap(), 0, 0), DesktopPixel(0, 0));

    // The pointer with its hot spot at its place, unless the cursor is -1.
    screen.CursorPicture.Width = screen.CursorPicture.Height = 2;
    screen.CursorPicture.XHot = screen.CursorPicture.YHot = 1;
    screen.CursorPicture.Pixels.assign(4, 0xFF0000FF);
    screen.Cursor = TPoint{50, 60};
    io.CaptureFromScreen(iecsScreen, crArrow);
    EXPECT_EQ(Grabbed(*io.IEBitmap(), 49, 59), 0x0000FFu);
    EXPECT_EQ(Grabbed(*io.IEBitmap(), 51, 61), DesktopPixel(51, 61));
    io.CaptureFromScreen(iecsScreen, -1);
    EXPECT_EQ(Grabbed(*io.IEBitmap(), 49, 59), DesktopPixel(49, 59));
    // A screen that cannot be read leaves the image.
    screen.FailGrab = true;
    io.CaptureFromScreen(iecsScreen, -1);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 320);
    EXPECT_EQ(finished, 8);
}
