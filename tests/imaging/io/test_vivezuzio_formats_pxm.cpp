// The component's PBM/PGM/PPM and WBMP operations: what each save does to the
// attached image, and the loads by extension, by id and from streams. The
// routes every format shares are in test_vivezuzio_formats.cpp.
#include <gtest/gtest.h>

#include "imaging/core/iebitmap.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

class PxmWbmpTest : public ::testing::Test {
protected:
    void SetUp() override { IEIOInitialize(); }
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    TScratchDir Dir;
};

} // namespace

// A file keeps 48 bits, a stream takes 24; other formats become 24-bit.
TEST_F(PxmWbmpTest, SavesConvertTheImageAsEachOperationSays)
{
    TVivezUzIO io;
    io.IEBitmap()->Allocate(3, 2, ie48RGB);
    io.IEBitmap()->SetPixels_ie48RGB(0, 0, TRGB48{0x1234, 0, 0xffff});
    io.SaveToFile(File("a.ppm"));
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie48RGB);
    EXPECT_EQ(ReadWhole(File("a.ppm")).substr(0, 19), std::string("P6 3 2 65535\n\x12\x34\x00\x00\xff\xff", 19));

    TStringStream s;
    io.SaveToStreamPXM(s);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie24RGB);
    EXPECT_EQ(s.DataString().substr(0, 11), "P6 3 2 255\n");

    io.IEBitmap()->Allocate(3, 2, ie8g);
    io.SaveToFile(File("b.pgm"));
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie24RGB);

    io.IEBitmap()->Allocate(300, 100, ie8p);
    io.SaveToFile(File("c.wbmp"));
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie24RGB);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 300);
}

TEST_F(PxmWbmpTest, LoadsByExtensionIdAndStream)
{
    WriteWhole(File("a.pgm"), "P2\n# made by hand\n2 1 15\n15 7\n");
    WriteWhole(File("b.wbmp"), std::string("\x00\x00\x0a\x01\xff\xc0", 6));
    TVivezUzIO io;
    io.Params().SetDpiX(1);
    io.LoadFromFile(File("a.pgm"));
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, ioPXM);
    EXPECT_EQ(io.Params().FILENAME, File("a.pgm"));
    EXPECT_EQ(io.IEBitmap()->GetPixels(1, 0).g, 119);
    EXPECT_EQ(io.Params().DPIX, gDefaultDPIX);
    ASSERT_EQ(io.Params().PXM_COMMENTLIST.Count(), 1);
    EXPECT_EQ(io.Params().PXM_COMMENTLIST[0], "made by hand");
    // The comments go back out with the next save.
    io.SaveToFile(File("c.pgm"));
    EXPECT_EQ(ReadWhole(File("c.pgm")).substr(0, 21), "P5 \n# made by hand\n2 ");

    io.LoadFromFile(File("b.wbmp"));
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, ioWBMP);
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie1g);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 10);
    EXPECT_TRUE(io.IEBitmap()->GetPixels_ie1g(9, 0));

    TFileStream wbmp(File("b.wbmp"), fmOpenRead);
    TVivezUzIO byId;
    byId.LoadFromStreamFormat(wbmp, ioWBMP);
    EXPECT_FALSE(byId.Aborting());
    EXPECT_EQ(byId.IEBitmap()->GetWidth(), 10);

    // A damaged file fails and keeps the picture.
    WriteWhole(File("bad.ppm"), "P6 0 0 0\n");
    byId.LoadFromFile(File("bad.ppm"));
    EXPECT_TRUE(byId.Aborting());
    EXPECT_EQ(byId.IEBitmap()->GetWidth(), 10);
}
