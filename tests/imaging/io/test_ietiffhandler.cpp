// The TIFF file editor: files of both byte orders read and written back keep
// their tags and strips (tiffinfo, Pillow); raw values, saved tags and
// deleted tags as tiffdump and tiffinfo see them; values set and read;
// missing pages; a self-linked IFD; hostile counts; the tag descriptions;
// pages from images, components and views.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/io/ietiffhandler.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

// Runs tiffinfo -D with stderr merged, then drops each "TIFF Directory at offset" line: a
// rewritten file places its directories elsewhere, so only the offset-free text can be compared
// with the source's.
std::string Info(const std::string& file)
{
    std::string out = CommandOutput("tiffinfo -D '" + file + "' 2>&1");
    return std::regex_replace(out, std::regex("TIFF Directory at offset[^\n]*\n"), "");
}

// Decodes one page through Pillow as raw RGB bytes, so two files compare by their pixels whatever
// their compression, byte order or strip/tile layout. Python's error text lands in the string too,
// so a failure shows up as a mismatch.
std::string Pixels(const std::string& file, int page)
{
    return CommandOutput("/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1]); "
                         "im.seek(int(sys.argv[2])); sys.stdout.buffer.write(im.convert('RGB').tobytes())\" '" +
                         file + "' " + std::to_string(page) + " 2>&1");
}

// One entry as tiffdump lists it.
struct TDumpEntry {
    // Dir is the number from the last Directory heading seen, Code the tag number, Type the TIFF
    // field type (3 SHORT, 4 LONG, 5 RATIONAL, 2 ASCII), and Values the whitespace-split tokens
    // between the angle brackets.
    int Dir, Code, Type;
    uint32_t Count;
    std::vector<std::string> Values;
};

std::vector<TDumpEntry> Dump(const std::string& file)
{
    // Parses tiffdump line by line. An entry line such as "ImageWidth (256) SHORT (3) 1<40>" gives
    // Code 256, Type 3, Count 1 and Values {"40"}. Lines matching neither pattern are skipped, and
    // an entry seen before any Directory line would get Dir -1.
    std::vector<TDumpEntry> out;
    std::istringstream in(CommandOutput("tiffdump '" + file + "' 2>&1"));
    const std::regex dir("^Directory (\\d+):.*"), entry("^.* \\((\\d+)\\) [A-Z]+ \\((\\d+)\\) (\\d+)<(.*)>$");
    int d = -1;
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, dir)) {
            d = std::stoi(m[1]);
        } else if (std::regex_match(line, m, entry)) {
            TDumpEntry e{d, std::stoi(m[1]), std::stoi(m[2]), uint32_t(std::stoul(m[3])), {}};
            std::istringstream values(m[4]);
            for (std::string v; values >> v;)
                e.Values.push_back(v);
            out.push_back(e);
        }
    }
    return out;
}

// The raw bytes of every strip or tile of each directory, in order, as
// tiffinfo -d -r prints them.
std::map<int, std::string> RawData(const std::string& file)
{
    // Keyed by directory number. Each hex line under a Strip or Tile heading is appended, so all
    // blocks of a directory end up as one string in file order.
    std::map<int, std::string> out;
    std::istringstream in(CommandOutput("tiffinfo -d -r '" + file + "' 2>&1"));
    const std::regex dir("^=== TIFF directory (\\d+) ===$"), block("^(Strip|Tile) \\d+:$"),
        hex("^  ([0-9a-f]{2} ?)+$");
    int d = -1;
    bool inBlock = false;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, dir)) {
            d = std::stoi(m[1]);
            inBlock = false;
        } else if (std::regex_match(line, block)) {
            inBlock = true;
            // Creates the key even if no hex line follows, so a directory with blocks still counts
            // toward the size check in the save test.
            out[d];
        } else if (inBlock && std::regex_match(line, hex)) {
            std::istringstream bytes(line);
            for (std::string b; bytes >> b;)
                out[d] += char(std::stoi(b, nullptr, 16));
        } else {
            // Any other line closes the block, so hex-looking text outside a Strip/Tile section is
            // not collected.
            inBlock = false;
        }
    }
    return out;
}

uint32_t Decode(const uint8_t* p, int bytes, bool bigEndian)
{
    // Builds an unsigned value from `bytes` bytes in the given order. For {0x00, 0x10} with bytes
    // = 2, big-endian reads p[1] at shift 0 and p[0] at shift 8, giving 16; little-endian gives
    // 0x1000 = 4096.
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[bigEndian ? bytes - 1 - i : i]) << (8 * i);
    return v;
}

// Two pages (40 x 20, 33 x 17) with a description, in the layouts the
// editor must hold: strips of either byte order, tiles.
std::string MakeFixture(const TScratchDir& dir, const std::string& tiffcpArgs)
{
    const std::string raw = dir.Path() + "/raw.tif", src = dir.Path() + "/src.tif";
    // The unconverted image is made once per scratch directory and reused for every layout.
    if (!std::filesystem::exists(raw))
        CommandOutput("/usr/bin/convert -size 40x20 gradient:red-blue -size 33x17 gradient:green-white "
                      "-set comment hello -compress none '" + raw + "' 2>&1");
    // Removed first so that if tiffcp fails, no file from an earlier layout is left to be read in
    // its place.
    std::filesystem::remove(src);
    CommandOutput("tiffcp " + tiffcpArgs + " '" + raw + "' '" + src + "' 2>&1");
    return src;
}

// tiffcp options: -L/-B pick little- or big-endian, -c the compression, -r the rows per strip, -t
// with -w/-l 16×16 tiles. With 6 rows, the 20-row page has 4 strips. With 16×16 tiles, the 40×20
// page has 3×2 tiles.
const char* const kLayouts[] = {"-L -c none -r 6", "-B -c lzw -r 8", "-B -t -w 16 -l 16 -c packbits"};

}  // namespace

TEST(TIFFHandler, RawValuesAreTheFileBytesTiffdumpShows)
{
    TScratchDir dir;
    for (const char* args : kLayouts) {
        SCOPED_TRACE(args);
        const std::string src = MakeFixture(dir, args), file = ReadWhole(src);
        const std::vector<TDumpEntry> dump = Dump(src);
        // More than 20 entries confirms that both pages were listed.
        ASSERT_GT(dump.size(), 20u);
        TIETIFFHandler h;
        ASSERT_TRUE(h.ReadFile(src));
        const bool mm = h.BigEndian();
        for (const TDumpEntry& e : dump) {
            SCOPED_TRACE(std::to_string(e.Dir) + "/" + std::to_string(e.Code));
            const int32_t at = h.FindTag(e.Dir, uint16_t(e.Code));
            ASSERT_GE(at, 0);
            const bool offsets = e.Code == 273 || e.Code == 324;
            uint16_t type = 0;
            ASSERT_NE(h.GetValueRAWEx(e.Dir, at, 0, type), nullptr);
            EXPECT_EQ(type, offsets ? 4 : e.Type);
            ASSERT_EQ(uint32_t(h.GetTagLength(e.Dir, at)), e.Count);
            // An index equal to the count, or a negative one, is outside the entry and must give
            // null.
            EXPECT_EQ(h.GetValueRAW(e.Dir, at, int32_t(e.Count)), nullptr);
            EXPECT_EQ(h.GetValueRAW(e.Dir, at, -1), nullptr);
            if (offsets) {
                // Each element is the data block itself, of its byte count's length.
                const int32_t lengths = h.FindTag(e.Dir, uint16_t(e.Code + 6));
                for (uint32_t i = 0; i < e.Count; ++i) {
                    const uint64_t length = uint64_t(h.GetInteger(e.Dir, lengths, int32_t(i)));
                    const auto* p = reinterpret_cast<const char*>(h.GetValueRAW(e.Dir, at, int32_t(i)));
                    ASSERT_NE(p, nullptr);
                    // Each block must equal the file's bytes starting at the offset tiffdump
                    // prints for that element.
                    EXPECT_EQ(std::string(p, length), file.substr(std::stoul(e.Values[i]), length));
                }
            } else if (e.Type == 3 || e.Type == 4) {
                // SHORT and LONG elements are 2 or 4 bytes held in the file's byte order. Decoding
                // with the handler's order must reproduce tiffdump's decimal.
                ASSERT_EQ(e.Values.size(), e.Count);
                for (uint32_t i = 0; i < e.Count; ++i)
                    EXPECT_EQ(Decode(h.GetValueRAW(e.Dir, at, int32_t(i)), e.Type == 3 ? 2 : 4, mm),
                              std::stoul(e.Values[i]));
            } else if (e.Type == 5) {
                for (uint32_t i = 0; i < e.Count; ++i) {
                    const uint8_t* p = h.GetValueRAW(e.Dir, at, int32_t(i));
                    // A RATIONAL element is two 4-byte halves, numerator then denominator. The
                    // 1e-6 tolerance covers tiffdump's rounded decimal print.
                    EXPECT_NEAR(double(Decode(p, 4, mm)) / Decode(p + 4, 4, mm), std::stod(e.Values[i]), 1e-6);
                }
            } else if (e.Type == 2) {
                // The test expects each ASCII entry to be the comment, six bytes with its NUL.
                // Index 4 addresses the fifth byte, so ASCII elements are stepped one byte at a
                // time.
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.GetValueRAW(e.Dir, at, 0)), e.Count),
                          std::string("hello\0", 6));
                EXPECT_EQ(*h.GetValueRAW(e.Dir, at, 4), 'o');
            }
        }
        // Missing pages and entries: no pointer, type unknown.
        uint16_t type = 99;
        EXPECT_EQ(h.GetValueRAWEx(2, 0, 0, type), nullptr);
        EXPECT_EQ(type, 0);
        type = 99;
        EXPECT_EQ(h.GetValueRAWEx(0, h.GetTagsCount(0), 0, type), nullptr);
        EXPECT_EQ(type, 0);
        // The pointer reaches the held value itself.
        const int32_t bps = h.FindTag(0, 258);
        uint8_t* p = h.GetValueRAW(0, bps, 1);
        // Writes 8 into the second BitsPerSample element in the file's order: the high byte goes
        // first when big-endian. GetInteger then returns 8, so the pointer aliases the stored
        // value.
        p[mm ? 1 : 0] = 8;
        p[mm ? 0 : 1] = 0;
        EXPECT_EQ(h.GetInteger(0, bps, 1), 8);
    }
}

TEST(TIFFHandler, SavedTagsHoldTheStripsTilesAndValuesTiffinfoReads)
{
    TScratchDir dir;
    for (const char* args : kLayouts) {
        SCOPED_TRACE(args);
        const std::string src = MakeFixture(dir, args), out = dir.Path() + "/tag.bin";
        const std::map<int, std::string> raw = RawData(src);
        ASSERT_EQ(raw.size(), 2u);
        TIETIFFHandler h;
        ASSERT_TRUE(h.ReadFile(src));
        const bool tiled = std::string(args).find("-t") != std::string::npos;
        for (int page = 0; page < 2; ++page) {
            SCOPED_TRACE(page);
            const int32_t at = h.FindTag(page, tiled ? 324 : 273);
            // More than one block, so concatenating them is actually exercised.
            ASSERT_GT(h.GetTagLength(page, at), 1);
            h.SaveTagToFile(page, at, out);
            EXPECT_EQ(ReadWhole(out), raw.at(page));
        }
        // A value: its bytes in the file's order.
        h.SaveTagToFile(1, h.FindTag(1, 258), out);
        // Page 1's BitsPerSample is three SHORTs of 16. The saved bytes keep the file's order
        // rather than the machine's.
        EXPECT_EQ(ReadWhole(out), h.BigEndian() ? std::string("\0\x10\0\x10\0\x10", 6)
                                                : std::string("\x10\0\x10\0\x10\0", 6));
        h.SaveTagToFile(0, h.FindTag(0, 270), out);
        // A string value is saved with its terminating NUL.
        EXPECT_EQ(ReadWhole(out), std::string("hello\0", 6));
    }
    // No entry, no file.
    TIETIFFHandler h;
    ASSERT_TRUE(h.ReadFile(MakeFixture(dir, "-c none")));
    const std::string none = dir.Path() + "/none.bin";
    // A negative index, one past the end, and a nonexistent page must each write nothing, so the
    // file never appears.
    h.SaveTagToFile(0, -1, none);
    h.SaveTagToFile(0, h.GetTagsCount(0), none);
    h.SaveTagToFile(5, 0, none);
    EXPECT_FALSE(std::filesystem::exists(none));
}

TEST(TIFFHandler, SimpleDeleteTagLeavesTheDataForTheNextEntryDeleteTagFreesIt)
{
    TScratchDir dir;
    for (const char* args : kLayouts) {
        SCOPED_TRACE(args);
        const std::string src = MakeFixture(dir, args), out = dir.Path() + "/out.tif";
        const bool tiled = std::string(args).find("-t") != std::string::npos;
        const uint16_t code = tiled ? 324 : 273;
        TIETIFFHandler h;
        ASSERT_TRUE(h.ReadFile(src));
        const int32_t tags = h.GetTagsCount(0);
        // Page 0: the entry goes, its blocks stay and come back with an entry
        // of the same code and count, even of another type.
        int32_t at = h.FindTag(0, code);
        const uint32_t blocks = uint32_t(h.GetTagLength(0, at));
        // Keeps the first block's bytes to compare after the entry is recreated.
        const std::string first(reinterpret_cast<const char*>(h.GetValueRAW(0, at, 0)),
                                size_t(h.GetIntegerByCode(0, uint16_t(code + 6), 0)));
        h.SimpleDeleteTag(0, at);
        EXPECT_EQ(h.FindTag(0, code), -1);
        EXPECT_EQ(h.GetTagsCount(0), tags - 1);
        h.SetValueRAW(0, code, 3, blocks, nullptr);
        at = h.FindTag(0, code);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.GetValueRAW(0, at, 0)), first.size()), first);
        // Page 1: DeleteTag frees the blocks; the new entry's values are its own.
        at = h.FindTag(1, code);
        const uint32_t blocks1 = uint32_t(h.GetTagLength(1, at));
        h.DeleteTag(1, at);
        h.SetValueRAW(1, code, 4, blocks1, nullptr);
        at = h.FindTag(1, code);
        EXPECT_EQ(h.GetInteger(1, at, 0), 0);
        EXPECT_EQ(Decode(h.GetValueRAW(1, at, 0), 4, false), 0u);
        // An ordinary entry.
        h.SimpleDeleteTag(1, h.FindTag(1, 270));
        // An index of -1 must be ignored. The dump checks below would show any extra deletion.
        h.SimpleDeleteTag(1, -1);
        h.WriteFile(out);

        const std::vector<TDumpEntry> dump = Dump(out);
        // Returns the first dumped entry with the given directory and code, or null.
        auto entry = [&](int d, int c) -> const TDumpEntry* {
            for (const TDumpEntry& e : dump)
                if (e.Dir == d && e.Code == c)
                    return &e;
            return nullptr;
        };
        ASSERT_TRUE(entry(0, code) && entry(1, code));
        EXPECT_EQ(entry(0, code)->Type, 4);  // positions are LONGs
        EXPECT_EQ(entry(0, code)->Count, blocks);
        // Page 1's offsets are written as blocks1 zeros, since its data was freed.
        EXPECT_EQ(entry(1, code)->Values, std::vector<std::string>(blocks1, "0"));
        // Only page 1's ImageDescription was deleted.
        EXPECT_TRUE(entry(0, 270));
        EXPECT_FALSE(entry(1, 270));
        // Page 0 keeps its data; page 1 lost it.
        EXPECT_EQ(RawData(out).at(0), RawData(src).at(0));
    }
}

TEST(TIFFHandler, FilesOfBothByteOrdersReadAndWrittenBackKeepTagsAndStrips)
{
    TScratchDir dir;
    const std::string raw = dir.Path() + "/raw.tif";
    // This test makes its own smaller two-page source, separate from MakeFixture's.
    CommandOutput("/usr/bin/convert -size 10x6 gradient:red-blue -size 13x7 gradient:green-white -compress none '" +
                  raw + "' 2>&1");
    for (const char* args : {"-c lzw", "-B -c packbits", "-t -w 16 -l 16 -c none"}) {
        SCOPED_TRACE(args);
        const std::string src = dir.Path() + "/src.tif", out = dir.Path() + "/out.tif";
        CommandOutput(std::string("tiffcp ") + args + " '" + raw + "' '" + src + "' 2>&1");
        TIETIFFHandler h;
        ASSERT_TRUE(h.ReadFile(src));
        ASSERT_EQ(h.GetPagesCount(), 2);
        h.WriteFile(out);
        // The first two bytes are the byte-order mark, so the rewritten file keeps the source's
        // order.
        EXPECT_EQ(ReadWhole(out).substr(0, 2), ReadWhole(src).substr(0, 2));
        EXPECT_EQ(Info(out), Info(src));
        for (int p = 0; p < 2; ++p)
            EXPECT_EQ(Pixels(out, p), Pixels(src, p));
        // Entries come sorted and values read in the file's order.
        EXPECT_EQ(h.GetIntegerByCode(1, 256, 0), 13);
        // Strictly increasing codes mean the entries are sorted with no duplicates.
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
    h.SetValue(0, 305, 2, std::string("abc"));
    const int32_t sw = h.FindTag(0, 305);
    // A count of 4 for "abc" includes the NUL that SetValue adds.
    EXPECT_EQ(h.GetTagLength(0, sw), 4);
    EXPECT_EQ(h.GetString(0, sw), std::string("abc\0", 4));
    h.SetValue(0, 282, 5, 1.5);
    const int32_t xr = h.FindTag(0, 282);
    // GetInteger yields 0 for a RATIONAL instead of truncating it. GetFloat divides the halves.
    EXPECT_EQ(h.GetInteger(0, xr, 0), 0);  // a rational is no integer
    EXPECT_DOUBLE_EQ(h.GetFloat(0, xr, 0), 1.5);
    // Type 12 is DOUBLE. GetValue returns a variant, so the double alternative is read directly.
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

    // Page 3 does not exist: its tag code is -1, its count 0, and SetValue on it or on -1 adds no
    // page.
    EXPECT_EQ(h.GetTagCode(3, 0), -1);
    EXPECT_EQ(h.GetTagsCount(3), 0);
    h.SetValue(3, 305, 2, std::string("x"));
    h.SetValue(-1, 305, 2, std::string("x"));
    EXPECT_EQ(h.GetPagesCount(), 1);
    EXPECT_EQ(h.GetTagDescription(0, h.FindTag(0, 256)), "ImageWidth");
    EXPECT_EQ(TIETIFFHandler::TagDescription(290), "GratResponseUnit");
    // A code without a description gives "Unknown".
    EXPECT_EQ(TIETIFFHandler::TagDescription(999), "Unknown");

    // An IFD linking to itself is read once; a foreign stream adds nothing.
    std::string self("II*\0\x08\0\0\0\x01\0\x00\x01\x03\0\x01\0\0\0\x05\0\0\0\x08\0\0\0", 26);
    TStringStream s(self);
    TIETIFFHandler once;
    EXPECT_TRUE(once.ReadStream(s));
    EXPECT_EQ(once.GetPagesCount(), 1);
    TStringStream gif(std::string("GIF89a......"));
    // A stream that is not TIFF is refused and leaves the page count unchanged.
    EXPECT_FALSE(once.InsertTIFFStream(gif, 0));
    EXPECT_EQ(once.GetPagesCount(), 1);
    EXPECT_FALSE(once.ReadFile(dir.Path() + "/missing.tif"));
    // Pages of the other byte order do not join.
    EXPECT_FALSE(once.InsertTIFFFile(src, 0));
    EXPECT_EQ(once.GetPagesCount(), 1);
}

TEST(TIFFHandler, OverlappingValuesAndStripsAreReadWithinABound)
{
    // 1000 entries, or 1000 strips, each claiming the same 100,000 bytes:
    // a 110 KB file that would otherwise take 100 MB.
    auto le = [](std::string& s, size_t at, uint32_t v, int n) {
        // Writes the low n bytes of v at `at`, least significant first.
        for (int i = 0; i < n; ++i)
            s[at + size_t(i)] = char(v >> (8 * i));
    };
    const uint32_t n = 1000, size = 110000;
    // Both buffers start zeroed, so every next-IFD offset and unwritten byte is 0.
    std::string values(size, '\0'), strips(size, '\0');
    for (std::string* s : {&values, &strips})
        s->replace(0, 4, "II*\0", 4);
    le(values, 4, 8, 4);
    le(values, 8, n, 2);
    for (uint32_t i = 0; i < n; ++i) {
        // Each 12-byte entry: code (2 bytes), type (2), count (4), value or offset (4). The codes
        // 1000+i ascend. Every entry claims 100,000 BYTEs at offset 0, each within the
        // 110,000-byte buffer on its own.
        const size_t e = 10 + size_t(i) * 12;
        le(values, e, 1000 + i, 2);
        le(values, e + 2, 1, 2);  // BYTE
        le(values, e + 4, 100000, 4);
        le(values, e + 8, 0, 4);
    }
    le(strips, 4, 8, 4);
    le(strips, 8, 3, 2);
    // Three entries: a width of 10 held inline, then 1000 strip offsets at byte 100 and 1000 byte
    // counts at 100 + 4n. The offsets area stays zero, so every strip starts at 0.
    const uint32_t entries[3][4] = {{256, 3, 1, 10}, {273, 4, n, 100}, {279, 4, n, 100 + 4 * n}};
    for (int i = 0; i < 3; ++i)
        for (int f = 0; f < 4; ++f)
            le(strips, 10 + size_t(i) * 12 + size_t(f == 0 ? 0 : f == 1 ? 2 : f == 2 ? 4 : 8), entries[i][f],
               f < 2 ? 2 : 4);
    for (uint32_t i = 0; i < n; ++i)
        le(strips, 100 + 4 * n + 4 * i, 100000, 4);

    TStringStream a(values), b(strips);
    TIETIFFHandler h;
    ASSERT_TRUE(h.ReadStream(a));
    EXPECT_GT(h.GetTagsCount(0), 0);
    // Only a few of the 1000 entries are kept: reading stops once the claimed bytes add up past a
    // limit.
    EXPECT_LT(h.GetTagsCount(0), 10);
    ASSERT_TRUE(h.ReadStream(b));
    // The strip entry is dropped entirely, yet the width before it survives.
    EXPECT_EQ(h.FindTag(0, 273), -1);
    EXPECT_EQ(h.GetIntegerByCode(0, 256, 0), 10);
}

TEST(TIFFHandler, PagesInsertedFromImagesOfAnyFormat)
{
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
    EXPECT_TRUE(h.InsertPageAsFile(png, 3));
    EXPECT_FALSE(h.InsertPageAsFile(dir.Path() + "/none.png", 0));
    // A view gives its image through its component, also when that saves on
    // a worker thread.
    IEInstallViewIO();
    TVivezUzView view;
    view.GetIEBitmap()->Allocate(6, 2, ie24RGB);
    view.GetIEBitmap()->Fill(0xFF00FF);
    view.GetVivezUzIO()->SetAsyncMode(true);
    EXPECT_TRUE(h.InsertPageAsImage(view, 4));
    TVivezUzView empty;
    // A view or component with no allocated image adds no page.
    EXPECT_FALSE(h.InsertPageAsImage(empty, 0));
    TVivezUzIO none;
    EXPECT_FALSE(h.InsertPageAsImage(none, 0));
    h.WriteFile(out);
    const std::string info = CommandOutput("tiffinfo '" + out + "' 2>&1");
    // "rror" matches both "Error" and "error".
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    const int widths[] = {10, 7, 11, 9, 6};
    ASSERT_EQ(h.GetPagesCount(), 5);
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ(h.GetIntegerByCode(p, 256, 0), widths[p]);
    EXPECT_EQ(Pixels(out, 3), Pixels(png, 0));
    std::string magenta;
    for (int i = 0; i < 6 * 2; ++i)
        magenta += std::string("\xFF\0\xFF", 3);
    // Six by two pixels of FF 00 FF, matching the view's fill as Pillow decodes it.
    EXPECT_EQ(Pixels(out, 4), magenta);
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
    // Written into an empty stream, then rewound so the second handler reads it from the start.
    h.WriteStream(out);
    out.SetPosition(0);
    TIETIFFHandler back;
    ASSERT_TRUE(back.ReadStream(out));
    const int32_t sw = back.FindTag(0, 305);
    ASSERT_GE(sw, 0);
    // An entry of count 0 survives the round trip as count 0.
    EXPECT_EQ(back.GetTagLength(0, sw), 0);
    EXPECT_EQ(back.GetIntegerByCode(0, 256, 0), 5);
}
