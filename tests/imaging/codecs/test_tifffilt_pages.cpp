// TIFF page editing against libtiff: deleting, extracting and inserting
// pages of files made by ImageMagick and tiffcp keep every page's tags
// (tiffinfo) and pixels (Pillow); SHORT strip offsets that outgrow 16 bits
// become LONG; the EXIF sub-IFD goes along; a cyclic chain fails cleanly.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "imaging/codecs/iecodecio.h"
#include "imaging/codecs/tifffilt_pages.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

// Pages of distinct widths (10, 11, 12, ...) and colours.
std::string MakeTiff(const TScratchDir& dir, const std::string& name, int pages, const std::string& tiffcpArgs)
{
    // Page i is (10 + i) x (6 + i), a gradient from the i-th colour to white, with the colours
    // repeating after six. convert writes the pages uncompressed, then tiffcp rewrites the file
    // with the given compression and byte-order options.
    std::string cmd = "/usr/bin/convert";
    const char* colours[] = {"red", "green", "blue", "orange", "purple", "gray50"};
    for (int i = 0; i < pages; ++i)
        cmd += " -size " + std::to_string(10 + i) + "x" + std::to_string(6 + i) + " gradient:" + colours[i % 6] +
               "-white";
    const std::string raw = dir.Path() + "/" + name + "-raw.tif", file = dir.Path() + "/" + name + ".tif";
    // Command output is ignored; a failed step shows up later as a wrong page count or wrong
    // pixels.
    CommandOutput(cmd + " -compress none '" + raw + "' 2>&1");
    CommandOutput("tiffcp " + tiffcpArgs + " '" + raw + "' '" + file + "' 2>&1");
    return file;
}

// tiffinfo of one directory without the lines that name offsets.
std::string Tags(const std::string& file, int page)
{
    // The tiffinfo dump is cut into one section per directory header, and page selects a section.
    std::string out = CommandOutput("tiffinfo -D -s -" + std::string("") + " '" + file + "' 2>&1");
    std::vector<std::string> dirs;
    size_t at = 0;
    while ((at = out.find("TIFF Directory at offset", at)) != std::string::npos) {
        const size_t next = out.find("TIFF Directory at offset", at + 1);
        dirs.push_back(out.substr(at, next == std::string::npos ? std::string::npos : next - at));
        // When no header follows, at moves to the end, so the next find fails and the loop stops.
        at = next == std::string::npos ? out.size() : next;
    }
    // A page past the last gives a marker text naming that page instead of a dump.
    if (page >= int(dirs.size()))
        return "missing page " + std::to_string(page);
    std::string d = dirs[size_t(page)];
    // Lines carrying offsets, the directory's number, the subfile type and the per-strip "N:
    // [offset, count]" pairs are removed. This lets pages from different files compare by their
    // remaining tags.
    d = std::regex_replace(d, std::regex("TIFF Directory at offset[^\n]*\n"), "");
    d = std::regex_replace(d, std::regex("=== TIFF directory [0-9]+ ===\n"), "");
    d = std::regex_replace(d, std::regex("  Subfile Type:[^\n]*\n"), "");
    d = std::regex_replace(d, std::regex("    [0-9]+: \\[ *[0-9]+, *[0-9]+\\]\n"), "");
    return d;
}

int Pages(const std::string& file)
{
    const std::string out = CommandOutput("tiffinfo '" + file + "' 2>&1");
    int n = 0;
    // at moves one past each header found, so each header is counted once.
    for (size_t at = 0; (at = out.find("TIFF Directory at offset", at)) != std::string::npos; ++at)
        ++n;
    return n;
}

std::string Pixels(const std::string& file, int page)
{
    // Pillow seeks to the page and writes its pixels as raw RGB bytes. Stderr joins the output, so
    // an error message compares unequal to real pixels.
    return CommandOutput("/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1]); "
                         "im.seek(int(sys.argv[2])); sys.stdout.buffer.write(im.convert('RGB').tobytes())\" '" +
                         file + "' " + std::to_string(page) + " 2>&1");
}

bool Clean(const std::string& file)
{
    // Putting 2>&1 before >/dev/null sends tiffinfo's messages to the captured output and its
    // listing to /dev/null. A file is clean when libtiff reports no warning or error.
    const std::string out = CommandOutput("tiffinfo -D '" + file + "' 2>&1 >/dev/null");
    return out.empty();
}

std::string Load(const std::string& file)
{
    return ReadWhole(file);
}

// The first IFD's next link sent back to itself after the second IFD.
std::string MakeCyclic(const std::string& data)
{
    // Works on little-endian files with at least two pages. The first IFD's offset is read at byte
    // 4, and its next link sits after the 2-byte count and 12 bytes per entry. That link gives the
    // second IFD, whose own next link is set back to the first, closing a two-IFD cycle.
    std::string s = data;
    auto* p = reinterpret_cast<uint8_t*>(s.data());
    const uint32_t first = iecodec::GetLE32(p + 4);
    const uint32_t second = iecodec::GetLE32(p + first + 2 + iecodec::GetLE16(p + first) * 12);
    iecodec::PutLE32(p + second + 2 + iecodec::GetLE16(p + second) * 12, first);
    return s;
}

}  // namespace

TEST(TIFFPages, DeletingPagesZeroAndTwoOfFourLeavesOneAndThree)
{
    TScratchDir dir;
    const std::string src = MakeTiff(dir, "four", 4, "-c lzw");
    ASSERT_EQ(Pages(src), 4);
    TMemoryStream ms;
    ms.LoadFromFile(src);
    // Deleting pages 0 and 2 of four returns the 2 pages left, and page k of the result is page 2k
    // + 1 of the source.
    EXPECT_EQ(_DeleteTIFFImStreamGroup(ms, {0, 2}), 2);
    const std::string out = dir.Path() + "/deleted.tif";
    ms.SaveToFile(out);
    EXPECT_TRUE(Clean(out));
    ASSERT_EQ(Pages(out), 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(Tags(out, k), Tags(src, 2 * k + 1)) << k;
        EXPECT_EQ(Pixels(out, k), Pixels(src, 2 * k + 1)) << k;
    }
    // An unsorted list: the cursor moves on a match only, so page 2 goes and
    // page 0 stays.
    TMemoryStream again;
    again.LoadFromFile(src);
    // With {2, 0}, pages 0 and 1 do not match 2. Page 2 does, and the cursor moves on to 0. Page 3
    // does not match 0, so only page 2 goes and 3 pages remain.
    EXPECT_EQ(_DeleteTIFFImStreamGroup(again, {2, 0}), 3);
    const std::string out2 = dir.Path() + "/unsorted.tif";
    again.SaveToFile(out2);
    EXPECT_EQ(Tags(out2, 0), Tags(src, 0));
    EXPECT_EQ(Tags(out2, 2), Tags(src, 3));
}

TEST(TIFFPages, ExtractingKeepsTagsDataAndByteOrder)
{
    TScratchDir dir;
    // -B writes a big-endian ("MM") file, and tiffset gives directory 1 a DocumentName of abc.
    const std::string src = MakeTiff(dir, "mm", 3, "-B -c packbits");
    CommandOutput("tiffset -d 1 -s 269 abc '" + src + "' 2>&1");
    TMemoryStream in;
    in.LoadFromFile(src);
    TMemoryStream out;
    // Page 1 is copied alone into out, with its tags, its data and the file's byte order.
    ASSERT_TRUE(_ExtractTIFFImStream(in, 1, out));
    const std::string file = dir.Path() + "/page1.tif";
    out.SaveToFile(file);
    EXPECT_EQ(Load(file).substr(0, 2), "MM");
    EXPECT_TRUE(Clean(file));
    EXPECT_EQ(Pages(file), 1);
    EXPECT_EQ(Tags(file, 0), Tags(src, 1));
    EXPECT_NE(Tags(file, 0).find("DocumentName: abc"), std::string::npos) << Tags(file, 0);
    EXPECT_EQ(Pixels(file, 0), Pixels(src, 1));
    TMemoryStream none;
    // Asking for page 3 of a three-page file returns false and writes nothing.
    EXPECT_FALSE(_ExtractTIFFImStream(in, 3, none));
    EXPECT_EQ(none.Size(), 0);
}

TEST(TIFFPages, InsertingTwoPagesAtTheFrontGivesFiveMultiPagePages)
{
    TScratchDir dir;
    const std::string a = MakeTiff(dir, "three", 3, "-c none");
    const std::string b = MakeTiff(dir, "two", 2, "-c lzw -p contig");
    TMemoryStream first, second, target;
    first.LoadFromFile(a);
    second.LoadFromFile(b);
    // The second file's pages go before page 0 of the first, giving b0, b1, a0, a1, a2. A positive
    // result means success.
    EXPECT_GT(_InsertTIFFImStream(first, second, 0, target), 0);
    const std::string file = dir.Path() + "/five.tif";
    target.SaveToFile(file);
    EXPECT_TRUE(Clean(file));
    ASSERT_EQ(Pages(file), 5);
    const std::pair<std::string, int> order[] = {{b, 0}, {b, 1}, {a, 0}, {a, 1}, {a, 2}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(Tags(file, k), Tags(order[k].first, order[k].second)) << k;
        EXPECT_EQ(Pixels(file, k), Pixels(order[k].first, order[k].second)) << k;
    }
    const std::string info = CommandOutput("tiffinfo '" + file + "' 2>&1");
    // No page of the result may be listed with subfile type 0.
    EXPECT_EQ(info.find("Subfile Type: (0 = 0x0)"), std::string::npos) << info;

    // At the page count: appended; past it: nothing inserted.
    TMemoryStream appended, unchanged;
    _InsertTIFFImStream(first, second, 3, appended);
    _InsertTIFFImStream(first, second, 9, unchanged);
    appended.SaveToFile(dir.Path() + "/appended.tif");
    unchanged.SaveToFile(dir.Path() + "/unchanged.tif");
    // Inserting at 3, the page count, makes b's first page the fourth page.
    EXPECT_EQ(Tags(dir.Path() + "/appended.tif", 3), Tags(b, 0));
    EXPECT_EQ(Pages(dir.Path() + "/unchanged.tif"), 3);
}

TEST(TIFFPages, ShortStripOffsetsBecomeLongWhenTheyOutgrowSixteenBits)
{
    // A hand-made page whose StripOffsets is a SHORT: 4 x 2 grey pixels.
    std::string small("II*\0\x08\0\0\0", 8);
    auto entry = [](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        std::string e(12, '\0');
        auto* p = reinterpret_cast<uint8_t*>(e.data());
        iecodec::PutLE16(p, tag);
        iecodec::PutLE16(p + 2, type);
        iecodec::PutLE32(p + 4, count);
        iecodec::PutLE32(p + 8, value);
        return e;
    };
    // The data follows the header (8 bytes), the entry count (2), seven 12-byte entries and the
    // next link (4), so it starts at offset 98.
    const uint32_t dataAt = 8 + 2 + 7 * 12 + 4;
    // The entries are in ascending tag order, with StripOffsets (273) and StripByteCounts (279) as
    // SHORTs. The eight pixel bytes follow the zero next link.
    small += std::string("\x07\0", 2) + entry(256, 3, 1, 4) + entry(257, 3, 1, 2) + entry(258, 3, 1, 8) +
             entry(259, 3, 1, 1) + entry(262, 3, 1, 1) + entry(273, 3, 1, dataAt) + entry(279, 3, 1, 8) +
             std::string(4, '\0') + "\x10\x20\x30\x40\x50\x60\x70\x80";
    TScratchDir dir;
    WriteWhole(dir.Path() + "/short.tif", small);
    ASSERT_TRUE(Clean(dir.Path() + "/short.tif"));
    // 70,000 bytes of another file before it push its strip past 65,535.
    CommandOutput("/usr/bin/convert -size 200x120 gradient:red-blue -compress none '" + dir.Path() + "/big.tif'");
    TMemoryStream first, second, target;
    first.WriteBuffer(small.data(), int64_t(small.size()));
    second.LoadFromFile(dir.Path() + "/big.tif");
    ASSERT_GT(second.Size(), 65536);
    // big.tif's pages go in front, so the small page becomes page 1 and its strip moves past
    // 65,535, an offset a SHORT cannot hold.
    _InsertTIFFImStream(first, second, 0, target);
    const std::string file = dir.Path() + "/joined.tif";
    target.SaveToFile(file);
    EXPECT_TRUE(Clean(file));
    EXPECT_EQ(Pixels(file, 1), Pixels(dir.Path() + "/short.tif", 0));
    const std::string dump = CommandOutput("tiffdump '" + file + "'");
    // tiffdump must list StripOffsets with type LONG (4) and count 1.
    EXPECT_NE(dump.find("StripOffsets (273) LONG (4) 1<"), std::string::npos) << dump;
}

TEST(TIFFPages, TheExifSubIFDGoesAlong)
{
    TScratchDir dir;
    const std::string src = MakeTiff(dir, "exif", 2, "-c none");
    // ExposureTime 1/125 reads back as 0.008 with -n.
    CommandOutput("exiftool -q -overwrite_original -EXIF:ExposureTime=1/125 -EXIF:FNumber=4 '" + src + "' 2>&1");
    TMemoryStream in, out;
    in.LoadFromFile(src);
    // The extracted page 0 must keep its EXIF sub-IFD, which is read back through exiftool.
    ASSERT_TRUE(_ExtractTIFFImStream(in, 0, out));
    const std::string file = dir.Path() + "/x.tif";
    out.SaveToFile(file);
    EXPECT_EQ(CommandOutput("exiftool -s3 -n -EXIF:ExposureTime '" + file + "'"), "0.008\n");
    EXPECT_EQ(CommandOutput("exiftool -s3 -n -EXIF:FNumber '" + file + "'"), "4\n");
}

TEST(TIFFPages, ACyclicChainFailsCleanly)
{
    TScratchDir dir;
    const std::string src = MakeTiff(dir, "cyc", 3, "-c none");
    const std::string cyclic = MakeCyclic(Load(src));
    TMemoryStream del;
    del.WriteBuffer(cyclic.data(), int64_t(cyclic.size()));
    // Deleting from a cyclic chain returns 0 and leaves every byte of the stream as it was.
    EXPECT_EQ(_DeleteTIFFImStreamGroup(del, {1}), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(del.Memory()), size_t(del.Size())), cyclic);

    TMemoryStream a, b, target;
    a.WriteBuffer(cyclic.data(), int64_t(cyclic.size()));
    b.LoadFromFile(src);
    // Insert returns -1 whichever of the two streams is cyclic, and writes nothing to target.
    EXPECT_EQ(_InsertTIFFImStream(a, b, 1, target), -1);
    EXPECT_EQ(_InsertTIFFImStream(b, a, 1, target), -1);
    EXPECT_EQ(target.Size(), 0);
    EXPECT_FALSE(_ExtractTIFFImStream(a, 0, target));
    EXPECT_EQ(target.Size(), 0);

    // A stream without a TIFF header also gives 0 from delete and stays unchanged.
    TStringStream notTiff(std::string("GIF89a and more"));
    EXPECT_EQ(_DeleteTIFFImStreamGroup(notTiff, {0}), 0);
    EXPECT_EQ(notTiff.DataString(), "GIF89a and more");
}
