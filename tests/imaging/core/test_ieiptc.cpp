/*
 * Tests the IPTC dataset list in several forms. It covers the standard IIM byte form with and
 * without the Photoshop resource wrapper, and the parsing of that form, including junk, damaged
 * and wrapped blocks. It also covers the Edited flag, list editing, and a separate stream form
 * whose loader must reject malformed input. The last test writes a JPEG with the block in APP13
 * and has exiftool read it back, so it needs exiftool at /usr/bin.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ieiptc.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the standard buffer into a fresh vector; header selects whether the Photoshop wrapper and
// its size field lead it.
Bytes StandardBuffer(const TIEIPTCInfoList& list, bool header)
{
    Bytes b;
    list.SaveToStandardBuffer(b, header);
    return b;
}

// Joins byte pieces in order, so an expected buffer can be spelled in readable parts.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The Photoshop signature with its terminating zero, then an 8BIM resource of type 0x0404 with an
// empty name padded to two bytes; in each buffer a 4-byte big-endian size follows it.
const Bytes PhotoshopPrefix = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0',
                               0,   '8', 'B', 'I', 'M', 4,   4,   0,   0};

// Runs a shell command and returns everything it printed, or an empty string if the command could
// not be started.
std::string Output(const std::string& cmd)
{
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

}  // namespace

TEST(IPTC, StandardBufferBytes)
{
    TIEIPTCInfoList list;
    list.AddStringItem(2, 5, "ABC");
    // Without the header: record version, one dataset, one pad byte.
    EXPECT_EQ(StandardBuffer(list, false), (Bytes{0x1C, 2, 0, 0, 2, 0, 2, 0x1C, 2, 5, 0, 3, 'A', 'B', 'C', 0}));
    // With it: the size counts the IIM bytes only; 34 is even, so no pad.
    EXPECT_EQ(StandardBuffer(list, true),
              Concat({PhotoshopPrefix, {0, 0, 0, 8}, {0x1C, 2, 5, 0, 3, 'A', 'B', 'C'}}));

    // 2:00 and empty items are never written; the size leaves the pad out.
    list.AddStringItem(2, 0, "\x00\x04");
    list.AddStringItem(2, 25, "");
    list.AddStringItem(2, 25, "k");
    EXPECT_EQ(StandardBuffer(list, true),
              Concat({PhotoshopPrefix, {0, 0, 0, 14}, {0x1C, 2, 5, 0, 3, 'A', 'B', 'C', 0x1C, 2, 25, 0, 1, 'k'}}));
    // Without the header: the 7-byte record version, the same 14 bytes of items, and a pad because
    // 21 is odd.
    EXPECT_EQ(StandardBuffer(list, false).size(), 7u + 14u + 1u);

    list.Clear();
    // An empty list writes nothing at all, not even the record version.
    EXPECT_TRUE(StandardBuffer(list, true).empty());
    EXPECT_TRUE(StandardBuffer(list, false).empty());
}

TEST(IPTC, LengthsAroundTheExtendedForm)
{
    // 32767 is the largest length the 2-byte field takes; 32768 and 40000 need the extended form.
    for (size_t length : {size_t(32767), size_t(32768), size_t(40000)}) {
        SCOPED_TRACE(length);
        TIEIPTCInfoList list;
        const std::string data(length, 'x');
        list.AddStringItem(2, 120, data);
        list.AddStringItem(2, 5, "after");
        for (bool header : {false, true}) {
            const Bytes b = StandardBuffer(list, header);
            // The first item follows the 7-byte record version, or the 22-byte prefix and 4-byte
            // size, since the header form writes no record version.
            const size_t at = header ? 26 : 7;
            if (length < 32768) {
                EXPECT_EQ(Bytes(b.begin() + at, b.begin() + at + 5), (Bytes{0x1C, 2, 120, 0x7F, 0xFF}));
            } else {
                // 0x80 0x04 announces a 4-byte length; 40000 is 0x9C40, so the last two bytes are
                // 0x9C and 0x40.
                const Bytes ext = {0x1C, 2, 120, 0x80, 4, 0, 0, uint8_t(length >> 8), uint8_t(length)};
                EXPECT_EQ(Bytes(b.begin() + at, b.begin() + at + 9), ext);
            }
            TIEIPTCInfoList back;
            // Reading the buffer back must restore both items, the long one whole, and leave the
            // list unedited.
            back.LoadFromStandardBuffer(b.data(), int64_t(b.size()));
            EXPECT_FALSE(back.Edited);
            const int32_t i = back.IndexOf(2, 120);
            ASSERT_GE(i, 0);
            EXPECT_EQ(back.GetStrings(i), data);
            EXPECT_EQ(back.GetStrings(back.IndexOf(2, 5)), "after");
        }
    }
}

TEST(IPTC, ParseSkipsLeadingJunk)
{
    // Thirteen junk bytes precede the first 0x1C tag; the parser finds it and reads both items.
    const Bytes b = Concat({Bytes(13, 'j'), {0x1C, 2, 5, 0, 2, 'h', 'i', 0x1C, 2, 25, 0, 1, 'k'}});
    TIEIPTCInfoList list;
    list.LoadFromStandardBuffer(b.data(), int64_t(b.size()));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetRecordNumber(0), 2);
    EXPECT_EQ(list.GetDataSet(0), 5);
    EXPECT_EQ(list.GetStrings(0), "hi");
    EXPECT_EQ(list.GetStrings(1), "k");
    EXPECT_FALSE(list.Edited);
}

// Damaged blocks keep the items before the damage and never read past the end.
TEST(IPTC, DamagedBlocks)
{
    const Bytes good = {0x1C, 2, 5, 0, 1, 'a'};
    struct Case {
        const char* name;
        Bytes tail;
    };
    const Case cases[] = {
        {"length past the end", {0x1C, 2, 6, 0x00, 0x10, 'x', 'y'}},
        {"extended 0x80000000", {0x1C, 2, 6, 0x80, 4, 0x80, 0, 0, 0, 'x'}},
        {"extended 0xFFFFFFFF", {0x1C, 2, 6, 0x80, 4, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}},
        {"extended one past the end", {0x1C, 2, 6, 0x80, 4, 0, 0, 0, 2, 'x'}},
        {"extended header cut", {0x1C, 2, 6, 0x80, 4, 0, 0}},
        {"header cut", {0x1C, 2, 6, 0}},
        {"other byte where a tag belongs", {0x1D, 2, 6, 0, 1, 'x'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each tail follows one sound item, which must survive whatever the tail does.
        const Bytes b = Concat({good, c.tail});
        // An exact-size heap copy, so that the sanitiser sees any over-read.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size()]);
        std::copy(b.begin(), b.end(), exact.get());
        TIEIPTCInfoList list;
        list.LoadFromStandardBuffer(exact.get(), int64_t(b.size()));
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_EQ(list.GetStrings(0), "a");
        EXPECT_FALSE(list.Edited);
    }

    // An extended item that fits exactly is read.
    const Bytes fits = {0x1C, 2, 6, 0x80, 4, 0, 0, 0, 2, 'x', 'y'};
    TIEIPTCInfoList list;
    list.LoadFromStandardBuffer(fits.data(), int64_t(fits.size()));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetStrings(0), "xy");
}

// In a Photoshop block only the IPTC resource is parsed: a 0x1C byte in its
// size field or in a resource before it is no dataset.
TEST(IPTC, PhotoshopResources)
{
    TIEIPTCInfoList list;
    // 5 bytes of tag and length plus 23 of data make 28, which is 0x1C; it lands in the last size
    // byte, at offset 25.
    list.AddStringItem(2, 5, std::string(23, 'n'));  // 28 IIM bytes: size 00 00 00 1C
    const Bytes own = StandardBuffer(list, true);
    ASSERT_EQ(own[25], 0x1C);
    TIEIPTCInfoList back;
    back.LoadFromStandardBuffer(own.data(), int64_t(own.size()));
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(back.GetStrings(0), std::string(23, 'n'));

    // A thumbnail-like resource with a name and an odd size comes first.
    const Bytes other = Concat({{'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0},
                                {'8', 'B', 'I', 'M', 4, 0x0C, 3, 't', 'h', 'b', 0, 0, 0, 5, 0x1C, 1, 2, 0, 9, 0},
                                {'8', 'B', 'I', 'M', 4, 4, 0, 0, 0, 0, 0, 6, 0x1C, 2, 5, 0, 1, 'z'},
                                {'8', 'B', 'I', 'M', 4, 0x0D, 0, 0, 0, 0, 0, 4, 0x1C, 2, 6, 0}});
    // The first resource's name is a length byte and three letters, 4 bytes in all, and its 5 data
    // bytes get one pad byte. The last resource, type 0x040D, also holds a dataset-shaped run,
    // which must be ignored, so only 2:05 "z" is read.
    back.LoadFromStandardBuffer(other.data(), int64_t(other.size()));
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(back.GetDataSet(0), 5);
    EXPECT_EQ(back.GetStrings(0), "z");
}

TEST(IPTC, EditedFlag)
{
    TIEIPTCInfoList list;
    EXPECT_FALSE(list.Edited);
    const Bytes b = {0x1C, 2, 5, 0, 1, 'a'};
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"add", [&] { list.AddStringItem(2, 5, "x"); }},
        {"add buffer", [&] { list.AddBufferItem(2, 5, "xy", 2); }},
        {"insert", [&] { list.InsertStringItem(0, 2, 5, "x"); }},
        {"set record", [&] { list.SetRecordNumber(0, 1); }},
        {"set dataset", [&] { list.SetDataSet(0, 1); }},
        {"set strings", [&] { list.SetStrings(0, "z"); }},
        {"delete", [&] { list.DeleteItem(0); }},
        {"clear", [&] { list.Clear(); }},
        {"assign", [&] {
             TIEIPTCInfoList other;
             list.Assign(&other);
         }},
        {"stream load", [&] {
             TMemoryStream s;
             list.SaveToStream(s);
             s.SetPosition(0);
             list.LoadFromStream(s);
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Loading a standard buffer resets the flag, so each change starts from unedited.
        list.LoadFromStandardBuffer(b.data(), int64_t(b.size()));
        ASSERT_FALSE(list.Edited);
        change();
        EXPECT_TRUE(list.Edited);
    }
    // An empty block, or one without any dataset, leaves the flag from the clear.
    list.LoadFromStandardBuffer(b.data(), 0);
    EXPECT_TRUE(list.Edited);
    const Bytes junk = {'n', 'o', 'n', 'e'};
    list.LoadFromStandardBuffer(junk.data(), int64_t(junk.size()));
    EXPECT_TRUE(list.Edited);
    // The junk block also leaves the list empty.
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(IPTC, ListOperations)
{
    TIEIPTCInfoList list;
    // Add returns the new item's index.
    EXPECT_EQ(list.AddStringItem(2, 5, "five"), 0);
    EXPECT_EQ(list.AddBufferItem(2, 25, "\0b", 2), 1);
    // Inserting at 0 moves the two items to indices 1 and 2.
    list.InsertStringItem(0, 2, 80, "first");
    EXPECT_EQ(list.IndexOf(2, 25), 2);
    EXPECT_EQ(list.IndexOf(2, 26), -1);
    EXPECT_EQ(list.GetStrings(2), std::string("\0b", 2));
    // GetStrings answers an empty string for an index outside the list, whereas GetRecordNumber
    // and SetStrings throw.
    EXPECT_EQ(list.GetStrings(3), "");
    EXPECT_EQ(list.GetStrings(-1), "");
    EXPECT_THROW(list.GetRecordNumber(3), EListError);
    EXPECT_THROW(list.SetStrings(-1, "x"), EListError);
    // With three items, 5 is beyond the count and is refused.
    EXPECT_THROW(list.InsertStringItem(5, 2, 5, "x"), EListError);
    list.DeleteItem(0);
    EXPECT_EQ(list.GetStrings(0), "five");

    TIEIPTCInfoList copy;
    copy.AddStringItem(1, 1, "gone");
    // Assign replaces the copy's old item; changing the source afterwards leaves the copy as it
    // was.
    copy.Assign(&list);
    list.SetStrings(0, "changed");
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.GetStrings(0), "five");
    // A null source changes nothing.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.GetCount(), 2);
}

TEST(IPTC, StreamForm)
{
    TIEIPTCInfoList list;
    list.AddStringItem(2, 5, "ABC");
    // A negative record and a dataset above 255 are kept as given in the stream form.
    list.AddStringItem(-1, 300, "");
    TMemoryStream s;
    list.SaveToStream(s);
    const uint8_t* m = static_cast<const uint8_t*>(s.Memory());
    // Four zero bytes first, then the count and each item's record, dataset and length as 4-byte
    // little-endian integers, each followed by the item's bytes; -1 is FF FF FF FF and 300 is
    // 0x012C.
    EXPECT_EQ(Bytes(m, m + s.Size()), (Bytes{0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0,
                                             'A', 'B', 'C', 0xFF, 0xFF, 0xFF, 0xFF, 0x2C, 1, 0, 0, 0, 0, 0, 0}));
    s.SetPosition(0);
    TIEIPTCInfoList back;
    back.AddStringItem(9, 9, "replaced");
    // Loading replaces the existing item rather than appending to it.
    back.LoadFromStream(s);
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.GetStrings(0), "ABC");
    EXPECT_EQ(back.GetRecordNumber(1), -1);
    EXPECT_EQ(back.GetDataSet(1), 300);
}

TEST(IPTC, HostileStreamsRaiseReadErrors)
{
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"negative count", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"count beyond the bytes", {0, 0, 0, 0, 0, 0, 0, 0x10}},
        {"negative length", {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"length beyond the bytes", {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0x40, 'x'}},
        {"cut short", {0, 0, 0}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Each case is a stream that is malformed in one way; the read must throw rather than
        // allocate or read beyond it.
        TStringStream s(std::string(bytes.begin(), bytes.end()));
        TIEIPTCInfoList list;
        EXPECT_THROW(list.LoadFromStream(s), EReadError);
    }
}

// exiftool reads what the JPEG writer will put in APP13.
TEST(IPTC, ExiftoolReadsTheBlock)
{
    TIEIPTCInfoList list;
    list.AddStringItem(2, 5, "ABC");
    list.AddStringItem(2, 25, "one");
    list.AddStringItem(2, 25, "two");
    list.AddStringItem(2, 120, std::string(40000, 'x'));
    const Bytes block = StandardBuffer(list, true);
    // SOI, then an APP13 marker whose big-endian length counts its own two bytes plus the block;
    // even with the 40000-byte item this fits in 16 bits.
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xED, uint8_t((block.size() + 2) >> 8), uint8_t(block.size() + 2)};
    jpeg.insert(jpeg.end(), block.begin(), block.end());
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});

    // mkstemp replaces the six X's with a unique suffix and creates the file.
    char name[] = "/tmp/dc-iptc-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, jpeg.data(), jpeg.size()), ssize_t(jpeg.size()));
    close(fd);
    const std::string file = name;
    // Each -s shortens the output, and three leave bare values, one tag per line; the two 2:25
    // keywords come back joined by a comma.
    EXPECT_EQ(Output("/usr/bin/exiftool -s -s -s -ObjectName -Keywords " + file + " 2>/dev/null"), "ABC\none, two\n");
    // -b prints the value as raw bytes with no newline, so the extended-length item must come back
    // whole.
    EXPECT_EQ(Output("/usr/bin/exiftool -b -Caption-Abstract " + file + " 2>/dev/null"), std::string(40000, 'x'));
    unlink(name);
}
