// The component's headerless raw pixel operations: the image the parameters
// describe, loaded and saved through files and streams, and ImageMagick's
// raw RGB files, interleaved and planar, read and written alike.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fuzz/fuzz_pixels.h"
#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

class BmpRawTest : public ::testing::Test {
protected:
    void SetUp() override { IEIOInitialize(); }
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    TScratchDir Dir;
};

// Raw data carries no header, so these four values are all a raw load has to interpret the bytes
// and must be set before each load.
void Describe(TVivezUzIO& io, int32_t w, int32_t h, int32_t bits, int32_t samples)
{
    io.Params().WIDTH = w;
    io.Params().HEIGHT = h;
    io.Params().BITSPERSAMPLE = bits;
    io.Params().SAMPLESPERPIXEL = samples;
}

} // namespace

TEST_F(BmpRawTest, ParametersDescribeTheImage)
{
    TVivezUzIO out;
    TIEBitmap& src = *out.IEBitmap();
    src.Allocate(7, 5, ie24RGB);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
            src.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 30), uint8_t(y * 50), uint8_t(x + y)});
    // Planar order writes all of one channel before the next, and the file is still exactly 7 * 5
    // * 3 = 105 bytes, with no header.
    out.Params().RAWPIXELS_PLANES = plPlanar;
    out.SaveToFileBMPRAW(File("a.raw"));
    ASSERT_FALSE(out.Aborting());
    EXPECT_EQ(ReadWhole(File("a.raw")).size(), 7u * 5 * 3);

    int finished = 0;
    TVivezUzIO in;
    in.OnFinishWork = [&](TObject*) { ++finished; };
    in.Params().RAWPIXELS_PLANES = plPlanar;
    // DPI is set to 1 with auto-adjust on, so any change the load made to it would show.
    in.Params().SetDpiX(1);
    in.SetAutoAdjustDPI(true);
    // 7 x 5 at 8 bits and 3 samples matches the saved image, so the bytes are read as they were
    // written.
    Describe(in, 7, 5, 8, 3);
    in.LoadFromFileBMPRAW(File("a.raw"));
    ASSERT_FALSE(in.Aborting());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(in.Params().FILETYPE, ioBMPRAW);
    EXPECT_EQ(in.Params().DPIX, 1);  // the stream carries no resolution: nothing checked or adjusted
    EXPECT_TRUE(SamePixels(*in.IEBitmap(), src));

    TStringStream s;
    // Both sides use interleaved order here, and a mismatched plane setting would scramble the
    // channels.
    out.Params().RAWPIXELS_PLANES = plInterleaved;
    out.SaveToStreamBMPRAW(s);
    // The description is set again so the stream load does not depend on what the file load left
    // in the parameters.
    Describe(in, 7, 5, 8, 3);
    in.Params().RAWPIXELS_PLANES = plInterleaved;
    s.SetPosition(0);
    in.LoadFromStreamBMPRAW(s);
    EXPECT_TRUE(SamePixels(*in.IEBitmap(), src));

    // An empty name does nothing; a depth no pixel format has fails.
    in.LoadFromFileBMPRAW("");
    out.SaveToFileBMPRAW("");
    EXPECT_EQ(finished, 2);
    // 5 bits with 3 samples matches no pixel format, so the load aborts, yet still raises one
    // finish event, making 3.
    Describe(in, 7, 5, 5, 3);
    s.SetPosition(0);
    in.LoadFromStreamBMPRAW(s);
    EXPECT_TRUE(in.Aborting());
    EXPECT_EQ(finished, 3);
}

TEST_F(BmpRawTest, ImageMagickRawRGBInterleavedAndPlanar)
{
    const std::string png = File("pic.png");
    // convert builds a 29 x 17 PNG, then writes its 8-bit RGB bytes twice, interleaved and
    // plane-interlaced, and each call must exit 0.
    ASSERT_EQ(std::system(("/usr/bin/convert -size 29x17 gradient:navy-gold -fill 'rgb(200,30,90)' "
                           "-draw 'rectangle 3,3 12,9' -depth 8 -type TrueColor PNG24:" + png).c_str()),
              0);
    ASSERT_EQ(std::system(("/usr/bin/convert " + png + " -depth 8 rgb:" + File("im.rgb")).c_str()), 0);
    ASSERT_EQ(std::system(("/usr/bin/convert " + png + " -depth 8 -interlace plane rgb:" + File("im-planar.rgb"))
                              .c_str()),
              0);
    // The PNG loaded by the component is the reference that each raw read must match pixel for
    // pixel.
    TVivezUzIO picture;
    picture.LoadFromFile(png);
    ASSERT_FALSE(picture.Aborting());
    for (const TIOBMPRAWPlanes planes : {plInterleaved, plPlanar}) {
        SCOPED_TRACE(planes);
        const std::string imFile = File(planes == plPlanar ? "im-planar.rgb" : "im.rgb");
        TVivezUzIO io;
        // Same width, height, depth and samples that convert used, since the raw files hold none
        // of them.
        Describe(io, 29, 17, 8, 3);
        io.Params().RAWPIXELS_PLANES = planes;
        io.LoadFromFileBMPRAW(imFile);
        ASSERT_FALSE(io.Aborting());
        EXPECT_TRUE(SamePixels(*io.IEBitmap(), *picture.IEBitmap()));
        // Writing back with the same plane setting must reproduce convert's file exactly, which
        // shows read and write agree on layout.
        io.SaveToFileBMPRAW(File("ours.rgb"));
        EXPECT_EQ(ReadWhole(File("ours.rgb")), ReadWhole(imFile));
    }
}
