// TIFF saving through the component: images in a row in one stream with
// stream headers (JPEG, TIFF, PCX) load back in order, the TIFF's offsets
// counting from its own header; a save leaves the image's pixel format; the
// saved file passes libtiff.
#include <gtest/gtest.h>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemeta_io.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

// Red is x*20, green y*30 and blue 90; at the largest sizes used (11 wide, 7 high) red tops out at
// 200 and green at 180, so no value wraps.
void Picture(TIEBitmap& b, int32_t w, int32_t h)
{
    b.Allocate(w, h, ie24RGB);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 20), uint8_t(y * 30), 90});
}

}  // namespace

TEST(TIFFSave, ThreeImagesInOneStreamWithHeaders)
{
    IEIOInitialize();
    TMemoryStream s;
    TVivezUzIO io;
    io.SetStreamHeaders(true);
    Picture(*io.IEBitmap(), 9, 7);
    io.SaveToStreamJpeg(s);
    // The position taken before each save marks where that image's header starts.
    const int64_t tiffAt = s.Position();
    Picture(*io.IEBitmap(), 11, 5);
    io.SaveToStreamTIFF(s);
    ASSERT_FALSE(io.Aborting());
    const int64_t pcxAt = s.Position();
    Picture(*io.IEBitmap(), 6, 4);
    io.SaveToStreamPCX(s);
    const auto* bytes = static_cast<const uint8_t*>(s.Memory());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + tiffAt), 8), std::string("TIFF\0\0\0\0", 8));
    // The length field is little-endian and excludes the 12-byte header: with tiffAt 400 and pcxAt
    // 1000 it reads 588.
    EXPECT_EQ(int64_t(iemeta::GetLE32(bytes + tiffAt + 8)), pcxAt - tiffAt - 12);
    // The TIFF's own byte-order mark follows the header directly, so its offsets count from there.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + tiffAt + 12), 2), "II");

    s.SetPosition(0);
    TVivezUzIO in;
    in.SetStreamHeaders(true);
    in.LoadFromStreamJpeg(s);
    EXPECT_EQ(in.IEBitmap()->GetWidth(), 9);
    // Each headed load must stop exactly at the next header for the following load to find it.
    EXPECT_EQ(s.Position(), tiffAt);
    EXPECT_EQ(in.LoadFromStreamTIFF(s), 1);
    EXPECT_FALSE(in.Aborting());
    EXPECT_EQ(in.IEBitmap()->GetWidth(), 11);
    TIEBitmap want;
    Picture(want, 11, 5);
    // All pixels are compared exactly for the TIFF, while the JPEG is checked only by its width.
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 11; ++x)
            EXPECT_TRUE(in.IEBitmap()->GetPixels(x, y) == want.GetPixels(x, y)) << x << "," << y;
    EXPECT_EQ(s.Position(), pcxAt);
    in.LoadFromStreamPCX(s);
    EXPECT_EQ(in.IEBitmap()->GetWidth(), 6);
}

TEST(TIFFSave, FileSaveKeepsThePixelFormatAndPassesLibtiff)
{
    IEIOInitialize();
    TScratchDir dir;
    TVivezUzIO io;
    io.IEBitmap()->Allocate(8, 3, ie8p);
    for (int i = 0; i < 4; ++i)
        io.IEBitmap()->SetPalette(i, TRGB{uint8_t(i * 60), 0, uint8_t(255 - i * 60)});
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 8; ++x)
            io.IEBitmap()->SetPixels_ie8(x, y, uint8_t((x + y) % 4));
    const std::string file = dir.Path() + "/p.tif";
    io.SaveToFile(file);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie8p);
    const std::string info = CommandOutput("tiffinfo -D '" + file + "' 2>&1");
    // Searching for "rror" catches both "Error" and "error" in the tiffinfo output.
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    TVivezUzIO back;
    back.LoadFromFile(file);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_TRUE(back.IEBitmap()->GetPixels(x, y) == io.IEBitmap()->GetPixels(x, y));
}
