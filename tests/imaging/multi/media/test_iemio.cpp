// The multi-image input/output component: its records kept in step with the
// view, multi-frame files of every kind loaded at the selected image (checked
// by pixels against independent tools), and the view's images written into
// one file that the tools read with the right frames and pages.
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>

#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_registry.h"
#include "imaging/multi/iemio.h"
#include "imaging/multi/iemview.h"
#include "tests/imaging/multi/MViewTestEnv.h"
#include "tests/platform/media/MediaFixtures.h"

namespace {

// A 300x200 view; each test makes its own, so images and records do not carry over between tests.
std::unique_ptr<TVivezUzMView> NewView()
{
    auto v = std::make_unique<TVivezUzMView>();
    v->resize(300, 200);
    return v;
}

// Path of Name in the fixture directory, where these tests write their files.
std::string F(const std::string& Name)
{
    return (TMediaFixtures::Get().Dir() / Name).string();
}

// Runs Command through the shell with all its output discarded; true only on exit status 0.
bool Sh(const std::string& Command)
{
    return std::system((Command + " >/dev/null 2>&1").c_str()) == 0;
}

// Image Index of the view as top-down BGR rows.
std::string Pixels(TVivezUzMView& V, int Index)
{
    TIEBitmap b;
    V.CopyToIEBitmap(Index, &b);
    // Converting to ie24RGB first makes images of any stored format comparable with the bgr:-
    // output of convert and with OracleFrame.
    b.ConvertToPixelFormat(ie24RGB);
    std::string s;
    for (int y = 0; y < b.GetHeight(); ++y)
        s.append(static_cast<const char*>(b.GetScanLine(y)), static_cast<size_t>(b.GetWidth()) * 3);
    return s;
}

// Appends an image of W x H in one colour.
void AppendSolid(TVivezUzMView& V, int W, int H, TRGB C)
{
    TIEBitmap b(W, H, ie24RGB);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(C.b + x), C.g, uint8_t(C.r + y)});
    // AppendImage returns the new index, which SetIEBitmap then fills.
    V.SetIEBitmap(V.AppendImage(), &b);
}

TEST(MultiIO, RecordsFollowTheViewWithTheirCompressionSettings)
{
    auto v = NewView();
    TVivezUzMIO mio;
    // From here on the component follows every AppendImage, InsertImage and DeleteImage of the
    // view.
    mio.SetAttachedMView(v.get());
    EXPECT_EQ(mio.GetParamsCount(), 0);
    v->AppendImage();
    EXPECT_EQ(mio.Params(0).TIFF_COMPRESSION, TIOParamsVals().TIFF_COMPRESSION);  // defaults
    v->AppendImage();
    v->AppendImage();
    mio.Params(1).TIFF_COMPRESSION = ioTIFF_LZW;
    mio.Params(1).FILENAME = "one";
    mio.Params(2).TIFF_COMPRESSION = ioTIFF_PACKBITS;
    // Inserting at 1 shifts the old records up by one; the new record takes the compression of the
    // record it displaced (LZW) but not its FILENAME, which moves on to record 2.
    v->InsertImage(1);
    ASSERT_EQ(mio.GetParamsCount(), 4);
    EXPECT_EQ(mio.Params(1).TIFF_COMPRESSION, ioTIFF_LZW);
    EXPECT_EQ(mio.Params(1).FILENAME, "");
    EXPECT_EQ(mio.Params(2).FILENAME, "one");
    v->AppendImage();
    EXPECT_EQ(mio.Params(4).TIFF_COMPRESSION, ioTIFF_PACKBITS);  // from the last
    // Deleting image 0 moves every record down by one, so "one" is now at 1, and 4 is past the
    // end; GetParams answers nullptr there and for -1.
    v->DeleteImage(0);
    EXPECT_EQ(mio.Params(1).FILENAME, "one");
    EXPECT_EQ(mio.GetParams(4), nullptr);
    EXPECT_EQ(mio.GetParams(-1), nullptr);
    // A second component attached later finds one record per image.
    TVivezUzMIO late;
    // Attaching to a view that already has images builds one record for each of them.
    late.SetAttachedMView(v.get());
    EXPECT_EQ(late.GetParamsCount(), v->GetImageCount());
}

TEST(MultiIO, TIFFPagesGoInAtTheSelectedImage)
{
    const char* colours[] = {"red", "lime", "blue", "yellow"};
    std::string pages;
    for (int i = 0; i < 4; ++i) {
        const std::string p = F("page" + std::to_string(i) + ".tif");
        // Four solid 9x7 pages, each in its own file, joined by tiffcp into four.tif in page
        // order.
        ASSERT_TRUE(Sh("convert -size 9x7 xc:" + std::string(colours[i]) + " -depth 8 -type TrueColor '" + p + "'"));
        pages += " '" + p + "'";
    }
    ASSERT_TRUE(Sh("tiffcp" + pages + " '" + F("four.tif") + "'"));
    auto v = NewView();
    TVivezUzMIO& mio = *v->GetVivezUzMIO();
    // Five 3x3 images whose red starts at their index, so moved images can be recognised.
    for (int i = 0; i < 5; ++i)
        AppendSolid(*v, 3, 3, TRGB{uint8_t(i), 0, 0});
    const std::string old2 = Pixels(*v, 2), old4 = Pixels(*v, 4);
    // With image 2 selected the four pages go in at 2 to 5 and the old images 2 to 4 move to 6 to
    // 8: 5 + 4 = 9 images and as many records.
    v->SetSelectedItem(2);
    mio.LoadFromFile(F("four.tif"));
    EXPECT_FALSE(mio.Aborting());
    ASSERT_EQ(v->GetImageCount(), 9);
    ASSERT_EQ(mio.GetParamsCount(), 9);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const int at = 2 + k;
        // Each loaded page records its own position in the view as IMAGEINDEX and gets a delay of
        // 100.
        EXPECT_EQ(mio.Params(at).IMAGEINDEX, at);
        EXPECT_EQ(mio.Params(at).FILETYPE, ioTIFF);
        EXPECT_EQ(v->GetImageDelayTime(at), 100);
        const std::string expected = CommandOutput("convert '" + F("page" + std::to_string(k) + ".tif") +
                                                   "' -depth 8 bgr:-");
        EXPECT_EQ(Pixels(*v, at), expected);
    }
    // The old image 2 is now at 6 and the old image 4 at 8.
    EXPECT_EQ(Pixels(*v, 6), old2);
    EXPECT_EQ(Pixels(*v, 8), old4);

    // Names that load nothing.
    mio.LoadFromFile("  ");
    EXPECT_TRUE(mio.Aborting());
    mio.LoadFromFile("HTTP://example.invalid/a.tif");
    EXPECT_TRUE(mio.Aborting());
    EXPECT_EQ(v->GetImageCount(), 9);
}

TEST(MultiIO, GIFFramesComposedAsImageMagickCoalescesThem)
{
    // A full first frame, then partial frames with the "none" and
    // "background" disposals, one placed past the screen's edge, and delays
    // of 0 (the one before repeats; 100 ms first).
    const std::string gif = F("anim.gif");
    // Red 6x5 at (3,2), blue 5x5 at (12,4), and lime 6x6 at (17,9), which covers columns 17 to 22
    // and rows 9 to 14 and so runs past the 20x12 screen on both sides.
    ASSERT_TRUE(Sh("convert -size 20x12 -delay 0 -dispose none xc:white "
                   "-delay 20 -dispose background \\( -size 6x5 xc:red -repage 20x12+3+2 \\) "
                   "-delay 0 -dispose none \\( -size 5x5 xc:blue -repage 20x12+12+4 \\) "
                   "-delay 7 -dispose none \\( -size 6x6 xc:lime -repage 20x12+17+9 \\) '" +
                   gif + "'"));
    auto v = NewView();
    TVivezUzMIO& mio = *v->GetVivezUzMIO();
    mio.LoadFromFile(gif);
    ASSERT_FALSE(mio.Aborting());
    ASSERT_EQ(v->GetImageCount(), 4);
    // convert's -delay counts hundredths of a second, so 20 and 7 read as 200 and 70 ms.
    const int delays[] = {100, 200, 200, 70};
    // ImageMagick's coalesced frames as RGBA bytes: 4 frames of 20x12 pixels at 4 bytes each, 3840
    // bytes.
    const std::string all = CommandOutput("convert '" + gif + "' -coalesce -depth 8 rgba:-");
    ASSERT_EQ(all.size(), size_t(4 * 20 * 12 * 4));
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(v->GetImageDelayTime(k), delays[k]);
        EXPECT_EQ(mio.Params(k).FILETYPE, ioGIF);
        TIEBitmap b;
        v->CopyToIEBitmap(k, &b);
        ASSERT_EQ(b.GetWidth(), 20);
        ASSERT_EQ(b.GetHeight(), 12);
        b.ConvertToPixelFormat(ie24RGB);
        int wrong = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) {
                // Offset of pixel (x, y) in frame k; for k 1, y 2, x 3 that is ((12 + 2) * 20 + 3)
                // * 4 = 1132.
                const char* im = &all[((k * 12 + y) * 20 + x) * 4];
                const bool opaque = uint8_t(im[3]) == 255;
                const uint8_t a = b.GetHasAlphaChannel() ? b.GetAlphaChannel()->GetPixels_ie8(x, y) : 255;
                const TRGB c = b.GetPixels_ie24RGB(x, y);
                // A pixel is wrong when its opacity disagrees or, where opaque, its colour
                // differs; colours under transparent pixels are not compared, and a bitmap without
                // alpha counts as fully opaque.
                if (opaque != (a == 255) ||
                    (opaque && (c.r != uint8_t(im[0]) || c.g != uint8_t(im[1]) || c.b != uint8_t(im[2]))))
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(MultiIO, IconsAndDCXPagesLoadOneImageEach)
{
    auto v = NewView();
    TVivezUzMIO& mio = *v->GetVivezUzMIO();
    // One ICO with 32 and 16 pixel entries; their widths add up to 48 whichever order they load
    // in.
    ASSERT_TRUE(Sh("convert -size 32x32 xc:red -define icon:auto-resize=32,16 '" + F("two.ico") + "'"));
    mio.LoadFromFile(F("two.ico"));
    ASSERT_EQ(v->GetImageCount(), 2);
    EXPECT_EQ(mio.Params(1).FILETYPE, ioICO);
    EXPECT_EQ(v->GetImageOriginalWidth(0) + v->GetImageOriginalWidth(1), 48);

    // Written by us, read back, and counted by ImageMagick.
    auto w = NewView();
    for (int i = 0; i < 3; ++i)
        AppendSolid(*w, 5 + i, 4, TRGB{uint8_t(40 * i), 90, 10});
    TVivezUzMIO& wio = *w->GetVivezUzMIO();
    // The three images, 5, 6 and 7 wide, saved as one DCX; identify prints one width for each
    // page.
    wio.SaveToFile(F("three.dcx"));
    ASSERT_FALSE(wio.Aborting());
    EXPECT_EQ(CommandOutput("identify -format '%w\\n' '" + F("three.dcx") + "'"), "5\n6\n7\n");
    // The three pages land after the two icon images, at 2 to 4.
    mio.LoadFromFile(F("three.dcx"));
    ASSERT_EQ(v->GetImageCount(), 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Pixels(*v, 2 + i), Pixels(*w, i));
    EXPECT_EQ(mio.Params(4).FILETYPE, ioDCX);
}

TEST(MultiIO, VideosThroughTheAviReaderAndTheMediaPath)
{
    auto& fx = TMediaFixtures::Get();
    const std::string src = "-f lavfi -i testsrc=size=160x120:rate=25:duration=10 ";
    struct Case {
        const char* name;
        const char* codec;
    } cases[] = {
        {"v.avi", "-c:v mjpeg"},       // the AVI frame reader
        {"h.avi", "-c:v mpeg4"},       // a codec it refuses: the media path
        {"v.mkv", "-c:v mjpeg"},       // no frame count: stepping by time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 10 s at 25 frames a second is 250 frames.
        const std::string file = fx.Make(c.name, src + c.codec);
        auto v = NewView();
        TVivezUzMIO& mio = *v->GetVivezUzMIO();
        // One 2x2 image, selected, so the video goes in front of it: 250 + 1 = 251 images, with
        // the old one last at 250.
        AppendSolid(*v, 2, 2, TRGB{1, 2, 3});
        v->SetSelectedItem(0);
        mio.LoadFromFile(file);
        EXPECT_FALSE(mio.Aborting());
        ASSERT_EQ(v->GetImageCount(), 251);
        // 40 ms per frame at 25 frames a second.
        EXPECT_EQ(v->GetImageDelayTime(0), 40);
        EXPECT_EQ(v->GetImageDelayTime(249), 40);
        EXPECT_EQ(mio.Params(249).IMAGEINDEX, 249);
        // Each frame's record keeps the name of the source file.
        EXPECT_EQ(mio.Params(7).FILENAME, file);
        EXPECT_EQ(v->GetImageOriginalWidth(250), 2);  // the old image, moved behind
    }
    // Uncompressed frames arrive exact.
    auto v = NewView();
    TVivezUzMIO& mio = *v->GetVivezUzMIO();
    const std::string raw = fx.RawAvi();
    // The uncompressed fixture; frames 0, 125 and 249 must match OracleFrame byte for byte.
    mio.LoadFromFileAVI(raw);
    ASSERT_EQ(v->GetImageCount(), 250);
    for (int k : {0, 125, 249})
        EXPECT_EQ(Pixels(*v, k), OracleFrame(raw, k));
}

TEST(MultiIO, VideoFramesOnDemandAsTheOpenDialogShowsThem)
{
    const std::string file = TMediaFixtures::Get().Make(
        "demand.mpg", "-f lavfi -i testsrc=size=96x64:rate=25:duration=2 -c:v mpeg1video -q:v 2");
    auto v = NewView();
    // The view reports all 50 frames (2 s at 25 frames a second), and Pixels fetches them as
    // asked; asking for 40 before 3 makes the second fetch go backwards.
    v->LoadFromFileOnDemand(file);
    ASSERT_EQ(v->GetImageCount(), 50);
    for (int k : {40, 3}) {
        SCOPED_TRACE(k);
        const std::string expected = OracleFrame(file, k);
        const std::string got = Pixels(*v, k);
        ASSERT_EQ(got.size(), expected.size());
        int d = 0;
        for (size_t i = 0; i < got.size(); ++i)
            d = std::max(d, std::abs(int(uint8_t(got[i])) - int(uint8_t(expected[i]))));
        // Up to 2 levels of difference per byte are accepted between the two decodes.
        EXPECT_LE(d, 2);
        EXPECT_EQ(v->GetImageDelayTime(k), 40);
    }
}

TEST(MultiIO, WritersMakeFilesTheToolsRead)
{
    auto v = NewView();
    for (int i = 0; i < 3; ++i)
        AppendSolid(*v, 16, 12, TRGB{uint8_t(60 * i), uint8_t(200 - 50 * i), 30});
    // Only image 0 gets a delay of 40 ms, and the AVI's rate of 25/1 is 1000 / 40.
    v->SetImageDelayTime(0, 40);
    TVivezUzMIO& mio = *v->GetVivezUzMIO();
    for (const char* name : {"w.gif", "w.tif", "w.dcx", "w.eps", "w.pdf", "w.avi"}) {
        SCOPED_TRACE(name);
        // AVI goes through SaveToFileAVI with the uncompressed DIB code; each other file goes
        // through SaveToFile, with the name's extension as the only difference between them.
        if (std::string(name) == "w.avi")
            mio.SaveToFileAVI(F(name), "DIB ");
        else
            mio.SaveToFile(F(name));
        ASSERT_FALSE(mio.Aborting());
    }
    EXPECT_EQ(CommandOutput("identify -format '%w %h\\n' '" + F("w.gif") + "'"), "16 12\n16 12\n16 12\n");
    // gifsicle must report that the GIF loops forever.
    EXPECT_NE(CommandOutput("gifsicle --info '" + F("w.gif") + "'").find("loop forever"), std::string::npos);
    EXPECT_EQ(CommandOutput("tiffinfo '" + F("w.tif") + "' 2>/dev/null | grep -c 'TIFF Directory'"), "3\n");
    EXPECT_EQ(CommandOutput("identify -format '%w\\n' '" + F("w.dcx") + "'"), "16\n16\n16\n");
    EXPECT_EQ(CommandOutput("grep -c '^%%Page:' '" + F("w.eps") + "'"), "3\n");
    EXPECT_EQ(CommandOutput("pdfinfo '" + F("w.pdf") + "' | awk '/^Pages:/ {print $2}'"), "3\n");
    EXPECT_EQ(ProbeField(F("w.avi"), "nb_read_frames", true), "3");
    EXPECT_EQ(ProbeField(F("w.avi"), "r_frame_rate"), "25/1");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Page i of the TIFF and frame i of the AVI must both equal image i exactly.
        EXPECT_EQ(CommandOutput("convert '" + F("w.tif") + "[" + std::to_string(i) + "]' -depth 8 bgr:-"),
                  Pixels(*v, i));
        EXPECT_EQ(OracleFrame(F("w.avi"), i), Pixels(*v, i));
    }

    // No multi-image writer: nothing written, and the caller is told.
    mio.SaveToFile(F("w.jpg"));
    EXPECT_TRUE(mio.Aborting());
    EXPECT_FALSE(std::filesystem::exists(F("w.jpg")));
    // A first delay above a second still makes a valid file.
    v->SetImageDelayTime(0, 2500);
    // With a first delay of 2500 ms, ffprobe reports a rate of 1/1.
    mio.SaveToFileAVI(F("slow.avi"), "DIB ");
    EXPECT_EQ(ProbeField(F("slow.avi"), "r_frame_rate"), "1/1");
}

} // namespace
