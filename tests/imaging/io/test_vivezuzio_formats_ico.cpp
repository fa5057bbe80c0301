// Icons and cursors through the input/output component: the images a save
// writes from the size table, loading one by index with its transparency,
// detection by content, the frame count, cursors and a failed save.
#include <gtest/gtest.h>

#include <string>

#include "imaging/codecs/icofilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

// 40 x 30, the left half transparent.
void Picture(TIEBitmap& b)
{
    // Red x * 6 reaches at most 234 and green y * 8 at most 232, so every value fits a byte, and
    // blue stays fixed at 200.
    b.Allocate(40, 30, ie24RGB);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 6), uint8_t(y * 8), 200});
            // Alpha is 0 for columns 0 to 19 and 255 from 20 on, so column 0 stays transparent and
            // the last column opaque after scaling to any icon size.
            b.GetAlphaChannel()->SetPixels_ie8(x, y, x < 20 ? 0 : 255);
        }
    b.GetAlphaChannel()->Full = false;
}

class IcoIOTest : public ::testing::Test {
protected:
    void SetUp() override { IEIOInitialize(); }
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    TScratchDir Dir;
};

} // namespace

TEST_F(IcoIOTest, SizeTableGivesTheImagesAndLoadsPickOneByIndex)
{
    TVivezUzIO out;
    Picture(*out.IEBitmap());
    TIOParamsVals& p = out.Params();
    // Every entry is cleared first so that only the ones set below count.
    std::fill(std::begin(p.ICO_SIZETABLE), std::end(p.ICO_SIZETABLE), TIOICOSize{});
    p.ICO_SIZETABLE[0] = {32, 32};
    p.ICO_SIZETABLE[1] = {16, 16};
    p.ICO_SIZETABLE[3] = {48, 48};  // after the first empty entry: not written
    p.ICO_BITCOUNTTABLE[0] = 32;
    p.ICO_BITCOUNTTABLE[1] = 8;
    out.SaveToFile(File("two.ico"));
    ASSERT_FALSE(out.Aborting());
    // Only entries 0 and 1 are written, so both the icon count and the frame count are 2.
    EXPECT_EQ(EnumICOIm(File("two.ico")), 2);
    EXPECT_EQ(IEGetFileFramesCount(File("two.ico")), 2);

    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        TVivezUzIO in;
        // The index picks which stored image loads: 0 gives the 32-wide one and 1 the 16-wide one.
        in.Params().ICO_IMAGEINDEX = index;
        in.LoadFromFile(File("two.ico"));
        ASSERT_FALSE(in.Aborting());
        TIEBitmap* b = in.IEBitmap();
        EXPECT_EQ(b->GetWidth(), index ? 16 : 32);
        EXPECT_EQ(in.Params().FILETYPE, ioICO);
        // Whichever image loads, the parameters report the whole table, so entry 1 reads back as
        // 16 wide at 8 bits.
        EXPECT_EQ(in.Params().ICO_SIZETABLE[1].cx, 16);
        EXPECT_EQ(in.Params().ICO_BITCOUNTTABLE[1], 8);
        ASSERT_TRUE(b->GetHasAlphaChannel());
        // Transparency survives the scaling: column 0 keeps alpha 0 and the last column 255.
        EXPECT_EQ(b->GetAlpha(0, 0), 0);
        EXPECT_EQ(b->GetAlpha(b->GetWidth() - 1, 0), 255);
    }
}

TEST_F(IcoIOTest, StreamsAreDetectedByContent)
{
    TVivezUzIO out;
    Picture(*out.IEBitmap());
    // The conversion to ie8p here is what the pixel-format check after the save sees reversed.
    out.IEBitmap()->ConvertToPixelFormat(ie8p);
    TMemoryStream s;
    out.SaveToStream(s, ioICO);
    ASSERT_FALSE(out.Aborting());
    // Icons are written from 24 bits.
    EXPECT_EQ(out.IEBitmap()->GetPixelFormat(), ie24RGB);
    s.SetPosition(0);
    EXPECT_EQ(FindStreamFormat(s), ioICO);
    TVivezUzIO in;
    // FindStreamFormat left the position at 0, so this load, given no format, starts at the
    // header.
    in.LoadFromStream(s);
    EXPECT_FALSE(in.Aborting());
    EXPECT_EQ(in.IEBitmap()->GetWidth(), 64);  // the default size table
    EXPECT_EQ(in.Params().FILETYPE, ioICO);
}

TEST_F(IcoIOTest, CursorsLoadWithTheirHotSpot)
{
    // An 8 x 8 cursor of 1 bit, hot spot (3, 6), all white and opaque.
    std::string cur = std::string("\0\0\2\0\1\0", 6) + std::string("\x08\x08\x02\0\x03\0\x06\0", 8);
    std::string image = std::string("\x28\0\0\0\x08\0\0\0\x10\0\0\0\x01\0\x01\0", 16) + std::string(24, '\0') +
                        std::string("\0\0\0\0\xff\xff\xff\0", 8) + std::string(32, '\xff') + std::string(32, '\0');
    // The length is appended as four bytes, low byte first, with the top two zero, so the image
    // part must stay under 65536 bytes.
    const uint32_t size = uint32_t(image.size());
    cur += std::string{char(size), char(size >> 8), 0, 0} + std::string("\x16\0\0\0", 4) + image;
    WriteWhole(File("arrow.cur"), cur);
    TVivezUzIO in;
    in.LoadFromFile(File("arrow.cur"));
    ASSERT_FALSE(in.Aborting());
    EXPECT_EQ(in.Params().FILETYPE, ioCUR);
    EXPECT_EQ(in.Params().CUR_XHOTSPOT, 3);
    EXPECT_EQ(in.Params().CUR_YHOTSPOT, 6);
    // The 1-bit image keeps ie1g rather than being expanded, and pixel (7, 7) reads as set.
    EXPECT_EQ(in.IEBitmap()->GetPixelFormat(), ie1g);
    EXPECT_TRUE(in.IEBitmap()->GetPixels_ie1g(7, 7));
    // Detection from a stream of the same bytes reaches the same ioCUR as the file load.
    TStringStream s(cur);
    EXPECT_EQ(FindStreamFormat(s), ioCUR);
}

TEST_F(IcoIOTest, AFailedSaveLeavesTheOldFile)
{
    WriteWhole(File("old.ico"), "old");
    TVivezUzIO out;
    Picture(*out.IEBitmap());
    // With every size entry empty there is nothing to write, so the save aborts and old.ico keeps
    // its three bytes.
    std::fill(std::begin(out.Params().ICO_SIZETABLE), std::end(out.Params().ICO_SIZETABLE), TIOICOSize{});
    out.SaveToFile(File("old.ico"));
    EXPECT_TRUE(out.Aborting());
    EXPECT_EQ(ReadWhole(File("old.ico")), "old");
}
