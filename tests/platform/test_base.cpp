/*
 * Checks the platform base library against fixed cases: rounding and truncation of doubles,
 * integer division, shifts and MulDiv, locale-free number text, integer text and string lists. It
 * also covers memory and file streams, file names, dates, and page and large memory blocks,
 * including how large blocks behave in a forked child and during static destruction.
 */
#include "platform/base/DateTime.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Files.h"
#include "platform/base/Numbers.h"
#include "platform/base/NumberText.h"
#include "platform/base/Streams.h"
#include "platform/base/Strings.h"
#include "platform/base/SystemInfo.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Round takes halves to the even neighbour (2.5 gives 2, -1.5 gives -2); Trunc drops the fraction
// toward zero.
TEST(Numbers, RoundingTable)
{
    struct Case {
        double x;
        int64_t round, trunc;
    };
    const Case cases[] = {
        {0.5, 0, 0},   {1.5, 2, 1},    {2.5, 2, 2},     {-0.5, 0, 0},  {-1.5, -2, -1},
        {-2.5, -2, -2}, {2.4999, 2, 2}, {-2.6, -3, -2},  {1e10 + 0.5, 10000000000, 10000000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Round(c.x), c.round) << c.x;
        EXPECT_EQ(Trunc(c.x), c.trunc) << c.x;
    }
    // Round32 clamps to the int32 range instead of wrapping.
    EXPECT_EQ(Round32(3e10), INT32_MAX);
    EXPECT_EQ(Round32(-3e10), INT32_MIN);
    EXPECT_EQ(Trunc32(-7.9), -7);
}

TEST(Numbers, DivModShiftAndMulDiv)
{
    // div and mod of negatives truncate toward zero.
    EXPECT_EQ(-7 / 2, -3);
    EXPECT_EQ(-7 % 2, -1);
    EXPECT_EQ(7 % -2, 1);
    // Shr shifts as unsigned: -1 as 32 bits is 0xFFFFFFFF, and shifted by 28 it leaves 0xF = 15.
    EXPECT_EQ(Shr<int32_t>(-1, 28), 15);
    EXPECT_EQ(Shr<int16_t>(int16_t(-2), 1), int16_t(0x7FFF));
    EXPECT_EQ(Shl<int32_t>(1, 31), INT32_MIN);
    EXPECT_EQ(MulDiv(10, 3, 4), 8);    // 7.5 rounds away from zero
    EXPECT_EQ(MulDiv(-10, 3, 4), -8);
    // A zero divisor gives -1, and so does a result beyond int32: 65536 * 65536 / 1 = 2^32.
    EXPECT_EQ(MulDiv(5, 5, 0), -1);
    EXPECT_EQ(MulDiv(65536, 65536, 1), -1);
    // The product 2^32 is kept wide enough to be divided back to 65536.
    EXPECT_EQ(MulDiv(65536, 65536, 65536), 65536);
}

TEST(NumberText, FloatTextIgnoresCLocale)
{
    // FloatToStr writes the shortest form, with a capital E and no plus sign or leading zeros in
    // the exponent.
    EXPECT_EQ(FloatToStr(1.5), "1.5");
    EXPECT_EQ(FloatToStr(-3), "-3");
    EXPECT_EQ(FloatToStr(0.1), "0.1");
    EXPECT_EQ(FloatToStr(1e20), "1E20");
    TFormatSettings comma;
    comma.DecimalSeparator = ',';
    EXPECT_EQ(FloatToStr(1.25, comma), "1,25");
    EXPECT_DOUBLE_EQ(StrToFloat(" 1,25 ", comma), 1.25);
    double v = 0;
    // Without settings the separator is '.', so a comma fails; empty and non-numeric text fail
    // too.
    EXPECT_FALSE(TryStrToFloat("1,25", v));
    EXPECT_FALSE(TryStrToFloat("", v));
    EXPECT_FALSE(TryStrToFloat("x", v));
    EXPECT_TRUE(TryStrToFloat("-2.5e3", v));
    EXPECT_DOUBLE_EQ(v, -2500);
    EXPECT_THROW(StrToFloat("abc"), EConvertError);
}

TEST(Strings, IntegerTextAndCase)
{
    EXPECT_EQ(StrToInt("-12"), -12);
    // A leading $ or 0x reads hex; 0xFFFFFFFF wraps to -1, but a decimal value beyond int32 gives
    // the default.
    EXPECT_EQ(StrToInt("$FF"), 255);
    EXPECT_EQ(StrToInt("0xFFFFFFFF"), -1);
    EXPECT_EQ(StrToIntDef("2147483648", 7), 7);
    EXPECT_THROW(StrToInt("12a"), EConvertError);
    EXPECT_EQ(IntToHex(0xABC, 8), "00000ABC");
    EXPECT_TRUE(SameText("TFormOptions", "tformoptions"));
    EXPECT_LT(CompareText("abc", "ABD"), 0);
}

TEST(Strings, StringListTextValuesAndSorting)
{
    TStringList l;
    // Lines may end in CRLF, LF or a lone CR, giving three lines here.
    l.SetText("a=1\r\nb=2\nc\r");
    ASSERT_EQ(l.Count(), 3);
    EXPECT_EQ(l.Values("B"), "2");
    l.SetValue("a", "9");
    EXPECT_EQ(l[0], "a=9");
    // Setting an empty value deletes the line.
    l.SetValue("b", "");
    EXPECT_EQ(l.Count(), 2);
    EXPECT_THROW(l[5], EStringListError);

    TStringList s;
    s.Sorted = true;
    s.Duplicates = false;
    s.Add("pear");
    s.Add("Apple");
    // With Duplicates off, "apple" matches "Apple" regardless of case: nothing is added and the
    // existing index 0 comes back.
    EXPECT_EQ(s.Add("apple"), 0);
    EXPECT_EQ(s.Count(), 2);
    EXPECT_EQ(s.IndexOf("PEAR"), 1);

    TStringList c;
    // Quoted items may hold commas and doubled quotes; a trailing comma adds an empty item, which
    // CommaText writes back as "".
    c.SetCommaText("one,\"two words\",\"say \"\"hi\"\"\",");
    ASSERT_EQ(c.Count(), 4);
    EXPECT_EQ(c[1], "two words");
    EXPECT_EQ(c[2], "say \"hi\"");
    EXPECT_EQ(c[3], "");
    EXPECT_EQ(c.CommaText(), "one,\"two words\",\"say \"\"hi\"\"\",\"\"");
}

TEST(Streams, MemoryStreamSeekConventionAndBounds)
{
    TMemoryStream m;
    const char data[] = "0123456789";
    m.WriteBuffer(data, 10);
    EXPECT_EQ(m.Size(), 10);
    EXPECT_EQ(m.Seek(-3, soEnd), 7);  // the framework counts soEnd forwards
    char buf[8] = {};
    EXPECT_EQ(m.Read(buf, 8), 3);
    EXPECT_EQ(std::string(buf, 3), "789");
    EXPECT_EQ(m.Read(buf, 8), 0);
    // A position past the end is allowed; reading there gives 0 bytes.
    m.SetPosition(20);
    EXPECT_EQ(m.Read(buf, 1), 0);
    m.SetPosition(0);
    char big[16];
    // ReadBuffer throws when fewer bytes are there than asked for, where Read returns a short
    // count.
    EXPECT_THROW(m.ReadBuffer(big, 11), EReadError);
    m.SetPosition(12);
    m.WriteBuffer("x", 1);  // writing past the end fills the gap with zeros
    EXPECT_EQ(m.Size(), 13);
    EXPECT_EQ(static_cast<char*>(m.Memory())[10], 0);
    // Shrinking the size pulls the position back to the new end.
    m.SetSize(4);
    EXPECT_EQ(m.Position(), 4);
}

TEST(Streams, FileStreamErrorsAndCopy)
{
    // A random name so that runs don't collide.
    std::string dir = GetTempPath() + "dc-stream-" + std::to_string(TempRandom());
    ASSERT_TRUE(ForceDirectories(dir + "/sub"));
    std::string name = dir + "/sub/a.bin";
    {
        TFileStream f(name, fmCreate);
        f.WriteBuffer("hello", 5);
        // Reserving blocks changes neither the size nor what is written next.
        f.Reserve(1 << 20);
        EXPECT_EQ(f.Size(), 5);
        TStringStream src("world");
        // A count of 0 copies the whole source.
        f.CopyFrom(src, 0);
        EXPECT_EQ(f.Size(), 10);
    }
    {
        TFileStream f(name, fmOpenRead);
        TMemoryStream m;
        m.LoadFromStream(f);
        EXPECT_EQ(std::string(static_cast<char*>(m.Memory()), 10), "helloworld");
        EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
    }
    try {
        TFileStream f(dir + "/missing", fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        // The message must begin with this text; more may follow after it.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + dir + "/missing\". ", 0), 0u) << e.what();
    }
    EXPECT_THROW(TFileStream(dir + "/nofolder/x", fmCreate), EFCreateError);
    EXPECT_THROW(TFileStream(dir, fmOpenRead), EFOpenError);
    EXPECT_TRUE(DeleteFile(name));
    std::filesystem::remove_all(dir);
}

TEST(Streams, PositionedTransfersAndKernelCopy)
{
    std::string dir = GetTempPath() + "dc-at-" + std::to_string(TempRandom());
    ASSERT_TRUE(ForceDirectories(dir));
    {
        TFileStream a(dir + "/a", fmCreate);
        a.SetSize(8);
        // Positioned writes and reads leave Position alone.
        a.WriteBufferAt("xyz", 3, 2);
        a.WriteBufferAt("!", 1, 9);  // past the end: the file grows
        EXPECT_EQ(a.Position(), 0);
        char got[4] = {};
        a.ReadBufferAt(got, 3, 2);
        EXPECT_EQ(std::string(got, 3), "xyz");
        // Reading two bytes at offset 9 of a 10-byte file throws.
        EXPECT_THROW(a.ReadBufferAt(got, 2, 9), EReadError);
        TFileStream b(dir + "/b", fmCreate);
        b.SetSize(10);
        EXPECT_EQ(a.KernelCopyTo(b, 10), 10);
        char all[10];
        b.ReadBufferAt(all, 10, 0);
        // Bytes never written read as zero: offsets 0 and 1, and 5 to 8.
        EXPECT_EQ(std::string(all, 10), std::string("\0\0xyz\0\0\0\0!", 10));
    }
    EXPECT_EQ(FileSizeOf(dir + "/a"), 10);
    // A folder gives -1, as does the size of anything that isn't a regular file.
    EXPECT_EQ(FileSizeOf(dir), -1);  // not a regular file
    EXPECT_GT(DiskFreeSpace(dir), 0);
    EXPECT_EQ(DiskFreeSpace(dir + "/missing/x"), -1);
    EXPECT_EQ(ExtractFileName(ExecutablePath()), "platform_tests");
    std::filesystem::remove_all(dir);
}

TEST(Files, NamesAndExclusiveCreate)
{
    // Only the last part of the path is searched for an extension.
    EXPECT_EQ(ExtractFilePath("/a/b.c/d.txt"), "/a/b.c/");
    EXPECT_EQ(ExtractFileName("/a/b.c/d.txt"), "d.txt");
    EXPECT_EQ(ExtractFileExt("/a/b.c/d"), "");
    EXPECT_EQ(ExtractFileExt("d.TIF"), ".TIF");
    EXPECT_EQ(ChangeFileExt("/a/b.c/d", ".png"), "/a/b.c/d.png");
    EXPECT_EQ(GetTempPath().back(), '/');

    std::string name = GetTempPath() + "dc-excl-" + std::to_string(TempRandom());
    ASSERT_TRUE(CreateFileExclusive(name));
    EXPECT_FALSE(CreateFileExclusive(name));
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    // The file is created with mode 0600, and a second create of the same name fails.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    DeleteFile(name);
}

TEST(DateTime, EncodeDecodeAndFormat)
{
    TDateTime d = EncodeDate(2026, 12, 12) + EncodeTime(16, 5, 9, 7);
    int y, m, dd, h, mi, s, ms;
    DecodeDate(d, y, m, dd);
    DecodeTime(d, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, m, dd, h, mi, s, ms}), (std::vector<int>{2026, 12, 12, 16, 5, 9, 7}));
    // Day 0 is 1899-12-30, and whole days count up from there.
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
    // 2000 is a leap year, so 28 February to 1 March is two days.
    EXPECT_DOUBLE_EQ(EncodeDate(2000, 3, 1) - EncodeDate(2000, 2, 28), 2.0);
    // DayOfWeek counts Sunday as 1, so Saturday is 7.
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 12)), 7);  // a Saturday
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", d), "2026-12-12 16:05:09");
    // Quoted text is copied as is, and a single h gives the hour without padding.
    EXPECT_EQ(FormatDateTime("ddmmyy'_'h", d), "121226_16");
    // 2025 is not a leap year, so 29 February is refused.
    EXPECT_THROW(EncodeDate(2025, 2, 29), EConvertError);
}

TEST(SystemInfo, MemoryAndPages)
{
    EXPECT_GT(AvailablePhysicalMemory(), 0);
    // The block is page aligned and zero-filled up to its last asked-for byte.
    auto* p = static_cast<unsigned char*>(PageAlloc(10000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
    EXPECT_EQ(p[9999], 0);
    p[9999] = 1;
    PageFree(p);
    // A null pointer must be accepted.
    PageFree(nullptr);
}

// Built before the library's own statics (this file comes first in the
// link), so destroyed after them: a bitmap in static storage does the same.
struct TBlockHeldToExit {
    void* Block = nullptr;
    size_t Size = 0;
    ~TBlockHeldToExit() { LargeBlockFree(Block, Size); }
} gBlockHeldToExit;

TEST(SystemInfo, LargeBlockGivenBackDuringStaticDestruction)
{
    // Runs in a child process; std::exit runs static destructors, so the block is given back after
    // the library's own statics are gone, and exit code 0 shows the child got through that.
    EXPECT_EXIT(
        {
            // One block given back before, so that the kept list is in use.
            LargeBlockFree(LargeBlockAlloc(size_t(5) << 20), size_t(5) << 20);
            gBlockHeldToExit.Size = size_t(3) << 20;
            gBlockHeldToExit.Block = LargeBlockAlloc(gBlockHeldToExit.Size);
            std::exit(gBlockHeldToExit.Block ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SystemInfo, LargeBlocksAreAlignedReusedAndNotInForkedChildren)
{
    constexpr size_t size = (size_t(5) << 20) + 3;
    auto* p = static_cast<unsigned char*>(LargeBlockAlloc(size));
    ASSERT_NE(p, nullptr);
    // Aligned to 2 MiB.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (size_t(2) << 20), 0u);
    p[0] = p[size - 1] = 7;
    // A child that only starts another program has no use for the pixels:
    // the block is not mapped there, so the parent's writes stay cheap.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsigned char v = 0;
        // mincore fails on a range that isn't mapped, so the child exits with 0 only when the
        // block is absent there.
        bool mapped = ::mincore(p, 4096, &v) == 0;
        ::_exit(mapped ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(p[size - 1], 7);
    LargeBlockFree(p, size);
    // A freed block serves the next request of its length.
    EXPECT_EQ(LargeBlockAlloc(size - 5), p);
    LargeBlockFree(p, size - 5);
    LargeBlockFree(nullptr, 0);
    // A zero size and a size no allocation can give both return null.
    EXPECT_EQ(LargeBlockAlloc(0), nullptr);
    EXPECT_EQ(LargeBlockAlloc(SIZE_MAX - 100), nullptr);
}

}  // namespace
