// The TIFF file editor: files of both byte orders read and written back keep
// their tags and strips (tiffinfo, Pillow); values set and read; missing
// pages; a self-linked IFD; the tag descriptions.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ietiffhandler.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

// Dumps tags and data with tiffinfo, removing each directory-offset line so that two files whose
// IFDs sit at different offsets can still compare equal.
std::string Info(const std::string& file)
{
    std::string out = CommandOutput("tiffinfo -D '" + file + "' 2>&1");
    return std::regex_replace(out, std::regex("TIFF Directory at offset[^\n]*\n"), "");
}

// Decodes one page with Pillow as raw RGB bytes; error text is captured as well, so a page that
// fails to decode does not match one that decodes.
std::string Pixels(const std::string& file, int page)
{
    return CommandOutput("/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1]); "
                         "im.seek(int(sys.argv[2])); sys.stdout.buffer.write(im.convert('RGB').tobytes())\" '" +
                         file + "' " + std::to_string(page) + " 2>&1");
}

}  // namespace

TEST(TIFFHandler, FilesOfBothByteOrdersReadAndWrittenBackKeepTagsAndStrips)
{
    TScratchDir dir;
    const std::string raw = dir.Path() + "/raw.tif";
    CommandOutput("/usr/bin/convert -size 10x6 gradient:red-blue -size 13x7 gradient:green-white -compress none '" +
                  raw + "' 2>&1");
    // The three sets of tiffcp options make a little-endian LZW file, a big-endian PackBits file
    // and an uncompressed file of 16 x 16 tiles.
    for (const char* args : {"-c lzw", "-B -c packbits", "-t -w 16 -l 16 -c none"}) {
        SCOPED_TRACE(args);
        const std::string src = dir.Path() + "/src.tif", out = dir.Path() + "/out.tif";
        CommandOutput(std::string("tiffcp ") + args + " '" + raw + "' '" + src + "' 2>&1");
        TIETIFFHandler h;
        ASSERT_TRUE(h.ReadFile(src));
        ASSERT_EQ(h.GetPagesCount(), 2);
        h.WriteFile(out);
        // The first two bytes carry the byte order, so a rewrite must keep the source's order.
        EXPECT_EQ(ReadWhole(out).substr(0, 2), ReadWhole(src).substr(0, 2));
        EXPECT_EQ(Info(out), Info(src));
        for (int p = 0; p < 2; ++p)
            EXPECT_EQ(Pixels(out, p), Pixels(src, p));
        // Entries come sorted and values read in the file's order.
        EXPECT_EQ(h.GetIntegerByCode(1, 256, 0), 13);
        // Codes must strictly increase within the page, which also rules out duplicate entries.
        for (int i = 1; i < h.GetTagsCount(0); ++i)
            EXPECT_LT(h.GetTagCode(0, i - 1), h.GetTagCode(0, i));
    }
}

TEST(TIFFHandler, ValuesPagesAndDescriptions)
{
    TScratchDir dir;
    const std::string src = dir.Path() + "/mm.tif", out = dir.Path() + "/set.tif";
    CommandOutput("/usr/bin/convert -size 4x3 xc:gray -compress none '" + dir.Path() + "/raw.tif' 2>&1");
    CommandOutput("tiffcp -B '" + dir.Path() + "/raw.tif' '" + src + "' 2>&1");
    TIETIFFHandler h;
    ASSERT_TRUE(h.ReadFile(src));
    EXPECT_TRUE(h.BigEndian());
    // Type 2 is ASCII; the stored value gains a terminating NUL, so "abc" has length 4.
    h.SetValue(0, 305, 2, std::string("abc"));
    const int32_t sw = h.FindTag(0, 305);
    EXPECT_EQ(h.GetTagLength(0, sw), 4);
    EXPECT_EQ(h.GetString(0, sw), std::string("abc\0", 4));
    h.SetValue(0, 282, 5, 1.5);
    const int32_t xr = h.FindTag(0, 282);
    // GetInteger gives 0 for a RATIONAL entry, while GetFloat reads its value.
    EXPECT_EQ(h.GetInteger(0, xr, 0), 0);  // a rational is no integer
    EXPECT_DOUBLE_EQ(h.GetFloat(0, xr, 0), 1.5);
    // A code with no known name, stored with type 12 (DOUBLE), must survive the write and the
    // reread.
    h.SetValue(0, 65000, 12, -2.25);
    EXPECT_DOUBLE_EQ(std::get<double>(h.GetValue(0, h.FindTag(0, 65000), 0)), -2.25);
    h.WriteFile(out);
    EXPECT_NE(CommandOutput("tiffdump '" + out + "'").find("XResolution (282) RATIONAL (5) 1<1.5>"),
              std::string::npos);
    EXPECT_NE(Info(out).find("Software: abc"), std::string::npos) << Info(out);
    TIETIFFHandler back;
    ASSERT_TRUE(back.ReadFile(out));
    EXPECT_DOUBLE_EQ(back.GetFloat(0, back.FindTag(0, 282), 0), 1.5);
    EXPECT_DOUBLE_EQ(back.GetFloat(0, back.FindTag(0, 65000), 0), -2.25);

    // Page 3 does not exist, so the code lookup returns -1 and the page has 0 tags.
    EXPECT_EQ(h.GetTagCode(3, 0), -1);
    EXPECT_EQ(h.GetTagsCount(3), 0);
    EXPECT_EQ(h.GetTagDescription(0, h.FindTag(0, 256)), "ImageWidth");
    EXPECT_EQ(TIETIFFHandler::TagDescription(290), "GratResponseUnit");
    EXPECT_EQ(TIETIFFHandler::TagDescription(999), "Unknown");

    // An IFD linking to itself is read once; a foreign stream adds nothing.
    std::string self("II*\0\x08\0\0\0\x01\0\x00\x01\x03\0\x01\0\0\0\x05\0\0\0\x08\0\0\0", 26);
    TStringStream s(self);
    TIETIFFHandler once;
    // The stream's single IFD names itself as the next IFD; reading must stop after one page
    // instead of looping.
    EXPECT_TRUE(once.ReadStream(s));
    EXPECT_EQ(once.GetPagesCount(), 1);
    TStringStream gif(std::string("GIF89a......"));
    // A stream that is not TIFF is rejected and leaves the page count at 1.
    EXPECT_FALSE(once.InsertTIFFStream(gif, 0));
    EXPECT_EQ(once.GetPagesCount(), 1);
    EXPECT_FALSE(once.ReadFile(dir.Path() + "/missing.tif"));
    // Pages of the other byte order do not join.
    EXPECT_FALSE(once.InsertTIFFFile(src, 0));
    EXPECT_EQ(once.GetPagesCount(), 1);
}

TEST(TIFFHandler, PagesInsertedFromImagesOfAnyFormat)
{
    // Format I/O is initialized before any image file is opened for a page.
    IEIOInitialize();
    TScratchDir dir;
    const std::string src = dir.Path() + "/two.tif", png = dir.Path() + "/p.png", out = dir.Path() + "/out.tif";
    CommandOutput("/usr/bin/convert -size 10x6 xc:red -size 11x6 xc:blue -compress none '" + src + "' 2>&1");
    CommandOutput("/usr/bin/convert -size 9x4 gradient:green-yellow '" + png + "' 2>&1");
    TIETIFFHandler h;
    ASSERT_TRUE(h.ReadFile(src));
    TVivezUzIO io;
    io.IEBitmap()->Allocate(7, 5, ie24RGB);
    io.IEBitmap()->Fill(0x00FFFF);
    EXPECT_TRUE(h.InsertPageAsImage(io, 1));
    // Inserting the 7-wide image at 1 and then the PNG at 3 gives pages of widths 10, 7, 11 and 9.
    EXPECT_TRUE(h.InsertPageAsFile(png, 3));
    EXPECT_FALSE(h.InsertPageAsFile(dir.Path() + "/none.png", 0));
    h.WriteFile(out);
    const std::string info = CommandOutput("tiffinfo '" + out + "' 2>&1");
    // "rror" matches both "Error" and "error" in tiffinfo's output.
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    const int widths[] = {10, 7, 11, 9};
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(h.GetIntegerByCode(p, 256, 0), widths[p]);
    EXPECT_EQ(Pixels(out, 3), Pixels(png, 0));
}

TEST(TIFFHandler, EntriesWithoutValuesAreReadAndWrittenBack)
{
    // ImageWidth 5, and Compression and Software entries of count 0.
    const std::string file("II*\0\x08\0\0\0\x03\0"
                           "\x00\x01\x03\0\x01\0\0\0\x05\0\0\0"
                           "\x03\x01\x03\0\0\0\0\0\0\0\0\0"
                           "\x31\x01\x02\0\0\0\0\0\0\0\0\0"
                           "\0\0\0\0",
                           50);
    TStringStream in(file);
    TIETIFFHandler h;
    ASSERT_TRUE(h.ReadStream(in));
    TStringStream out("");
    h.WriteStream(out);
    out.SetPosition(0);
    TIETIFFHandler back;
    ASSERT_TRUE(back.ReadStream(out));
    const int32_t sw = back.FindTag(0, 305);
    ASSERT_GE(sw, 0);
    // The count-0 Software entry is still written out and read back with length 0.
    EXPECT_EQ(back.GetTagLength(0, sw), 0);
    EXPECT_EQ(back.GetIntegerByCode(0, 256, 0), 5);
}
