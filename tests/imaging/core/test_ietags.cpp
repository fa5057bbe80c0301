// The tag handler over a little-endian IFD in memory and the tag reader over
// pages and sub-IFDs of TIFF files made by libtiff, ImageMagick and exiftool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/core/ietags.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

void Put16(std::string& s, uint32_t v)
{
    s += char(v & 255);
    s += char(v >> 8 & 255);
}

void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

void Entry(std::string& s, uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
{
    Put16(s, tag);
    Put16(s, type);
    Put32(s, count);
    Put32(s, value);
}

}  // namespace

TEST(TagsHandler, TypedGettersOverTheStream)
{
    // Five entries, then their out-of-line values from offset 66.
    std::string ifd;
    Put16(ifd, 5);
    Entry(ifd, 1, 3, 1, 700);               // SHORT
    Entry(ifd, 2, 2, 3, 'a' | 'b' << 8);    // inline ASCII "ab\0"
    Entry(ifd, 3, 2, 12, 62);               // ASCII at 62
    Entry(ifd, 4, 5, 2, 74);                // two RATIONALs at 74
    Entry(ifd, 5, 4, 3, 90);                // three LONGs at 90
    ASSERT_EQ(ifd.size(), 62u);
    ifd += std::string("hello world", 11) + '\0';
    Put32(ifd, 3);
    Put32(ifd, 2);
    Put32(ifd, 10);
    Put32(ifd, 4);
    Put32(ifd, 7);
    Put32(ifd, 8);
    Put32(ifd, 9);
    TIETagsHandler h;
    h.Stream().WriteBuffer(ifd.data(), int64_t(ifd.size()));
    h.Update();
    EXPECT_EQ(h.GetTagsCount(), 5);
    EXPECT_EQ(h.GetInteger(1), 700);
    EXPECT_EQ(h.GetMiniString(2), std::string("ab\0", 3));
    EXPECT_EQ(h.GetString(3), "hello world");
    EXPECT_DOUBLE_EQ(h.GetRational(4), 1.5);
    EXPECT_DOUBLE_EQ(h.GetRationalIndexed(4, 1), 2.5);
    EXPECT_EQ(h.GetIntegerIndexed(5, 2), 9);
    std::vector<int32_t> values;
    EXPECT_EQ(h.GetIntegerArray(5, values), 3);
    EXPECT_EQ(values, (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(h.GetRawData(3).size(), 12u);
    EXPECT_EQ(h.TagLength(5), 3);
    EXPECT_FALSE(h.TagExists(6));
    EXPECT_EQ(h.GetInteger(6), 0);

    // Values pointing past the stream read as nothing; a copy reads alike.
    TIETagsHandler cut;
    cut.Stream().WriteBuffer(ifd.data(), 70);
    cut.Update();
    EXPECT_EQ(cut.GetString(3), "");
    EXPECT_EQ(cut.GetIntegerIndexed(5, 0), 0);
    TIETagsHandler copy;
    copy.Assign(&h);
    EXPECT_EQ(copy.GetString(3), "hello world");
    copy.Clear();
    EXPECT_EQ(copy.GetTagsCount(), 0);
}

TEST(TIFTagsReader, PagesSubIFDsAndMissingPages)
{
    TScratchDir dir;
    const std::string raw = dir.Path() + "/raw.tif", file = dir.Path() + "/mm.tif";
    CommandOutput("/usr/bin/convert -size 10x6 xc:red -size 13x7 xc:blue -compress none '" + raw + "' 2>&1");
    CommandOutput("tiffcp -B '" + raw + "' '" + file + "' 2>&1");
    CommandOutput("exiftool -q -overwrite_original -EXIF:ExposureTime=1/125 -EXIF:Software=Tester '" + file +
                  "' 2>&1");
    TIETIFTagsReader page1(file, 1);
    EXPECT_EQ(page1.GetPagesCount(), 2);
    EXPECT_EQ(page1.GetInteger(256), 13);
    EXPECT_EQ(page1.GetIntegerIndexed(257, 0), 7);
    TIETIFTagsReader page0(file, 0);
    EXPECT_EQ(page0.GetString(305), "Tester");
    TIETIFTagsReader exif(page0, 34665);
    EXPECT_DOUBLE_EQ(exif.GetRational(33434), 0.008);

    TIETIFTagsReader missing(file, 5);
    EXPECT_EQ(missing.GetPagesCount(), 2);
    EXPECT_EQ(missing.GetTagsCount(), 0);
    EXPECT_EQ(missing.GetInteger(256), 0);
    TIETIFTagsReader noFile(dir.Path() + "/none.tif", 0);
    EXPECT_EQ(noFile.GetTagsCount(), 0);

    // An IFD whose next link points to itself is one page.
    std::string self("II*\0\x08\0\0\0", 8);
    Put16(self, 1);
    Entry(self, 256, 3, 1, 5);
    Put32(self, 8);
    TStringStream s(self);
    TIETIFTagsReader once(s, 0);
    EXPECT_EQ(once.GetPagesCount(), 1);
    EXPECT_EQ(once.GetInteger(256), 5);
}
