/*
 * Tests the base64 encoder, the buffered read and write stream wrappers, the memory stream over a
 * caller's block, temporary file naming, system memory blocks and the defaults set by
 * IEInitialize. The TempDir fixture gives each test a fresh folder under /tmp and clears
 * DefTEMPPATH on teardown, so a test that points it at that folder leaves no trace. The encoder is
 * checked against the coreutils base64 command. The buffered streams are checked against plain
 * TStringStream reads of the same bytes.
 */
#include "imaging/core/iedefs.h"
#include "imaging/core/ieinit.h"
#include "imaging/core/ieutils_streams.h"
#include "imaging/format/vivezuzio_defs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Encode(const std::string& bytes, int lineLength)
{
    TStringStream in(bytes);
    TStringStream out;
    IEencode64(in, out, lineLength);
    return out.DataString();
}

// The same bytes through coreutils.
std::string CoreutilsBase64(const std::string& bytes, const fs::path& dir)
{
    // The inner scope ends the file stream before the command reads the file.
    const fs::path file = dir / "in.bin";
    {
        TFileStream f(file.string(), fmCreate);
        f.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    // -w 76 matches the line length that Encode is given, so the line breaks fall at the same
    // places.
    std::string cmd = "/usr/bin/base64 -w 76 '" + file.string() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    EXPECT_NE(p, nullptr);
    std::string out;
    char buf[512];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p) {
        // A zero from pclose means the command exited with success.
        EXPECT_EQ(::pclose(p), 0);
    }
    return out;
}

// Removes only one trailing newline, so both outputs compare on their content whatever their final
// break.
std::string StripFinalBreak(std::string s)
{
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place and creates the folder.
        char tmpl[] = "/tmp/dc-streams-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        DefTEMPPATH.clear();
        fs::remove_all(dir);
    }
    fs::path dir;
};

using Base64 = TempDir;

TEST_F(Base64, MatchesCoreutilsForEveryShortLength)
{
    ASSERT_TRUE(fs::exists("/usr/bin/base64"));
    // A fixed seed makes any failing length reproducible.
    std::mt19937 gen(7);
    std::string bytes;
    // Lengths 0 to 60 cover all three padding cases and the first line break after 57 bytes. The
    // byte is appended after the check, so the first round encodes empty input.
    for (int len = 0; len <= 60; ++len) {
        EXPECT_EQ(StripFinalBreak(Encode(bytes, 76)), StripFinalBreak(CoreutilsBase64(bytes, dir))) << len;
        bytes += static_cast<char>(gen());
    }
}

TEST(Base64Lines, PaddingAndLineBreaks)
{
    EXPECT_EQ(Encode("", 76), "");
    EXPECT_EQ(Encode("M", 76), "TQ==\n");
    EXPECT_EQ(Encode("Ma", 76), "TWE=\n");
    EXPECT_EQ(Encode("Man", 76), "TWFu\n");
    // 57 bytes are 19 groups, or 76 characters, followed by one newline.
    const std::string e57 = Encode(std::string(57, 'x'), 76);
    EXPECT_EQ(e57.size(), 77u);
    EXPECT_EQ(e57.find('\n'), 76u);
    const std::string e58 = Encode(std::string(58, 'x'), 76);
    EXPECT_EQ(e58.substr(0, 77), e57);
    // The 58th byte starts a new line on its own and is padded to a full group.
    EXPECT_EQ(e58.substr(77), "eA==\n");
    // Line length is rounded up to whole groups, and never below one group.
    EXPECT_EQ(Encode("abcdefghi", 5), "YWJjZGVm\nZ2hp\n");
    EXPECT_EQ(Encode("abcdef", 4), "YWJj\nZGVm\n");
    EXPECT_EQ(Encode("abcdef", 0), "YWJj\nZGVm\n");
}

TEST(Base64Lines, EncodesFromThePositionOnAndAcrossChunks)
{
    std::string bytes(10000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    TStringStream in(bytes);
    // Encoding starts at the stream's current position, not at byte 0.
    in.SetPosition(3);
    TStringStream out;
    IEencode64(in, out, 76);
    EXPECT_EQ(out.DataString(), Encode(bytes.substr(3), 76));
    // 9997 bytes: 3333 groups, 175 full lines and one of 8 groups.
    EXPECT_EQ(out.DataString().size(), 3333u * 4 + 176);
}

std::string TenBytes()
{
    return "0123456789";
}

TEST(BufferedReadStream, ReadsStopAtTheCapturedSize)
{
    TStringStream src(TenBytes());
    // The 4-byte buffer is smaller than the source, so one Read spans several refills.
    TIEBufferedReadStream s(&src, 4);
    char buf[20] = {};
    EXPECT_EQ(s.Read(buf, 20), 10);
    EXPECT_EQ(std::string(buf, 10), TenBytes());
    EXPECT_EQ(s.Read(buf, 1), 0);
    EXPECT_EQ(s.Size(), 10);
}

TEST(BufferedReadStream, SeekFromTheEndCountsBack)
{
    TStringStream src(TenBytes());
    TIEBufferedReadStream s(&src, 4);
    EXPECT_EQ(s.Seek(3, soEnd), 7);
    char c = 0;
    EXPECT_EQ(s.Read(&c, 1), 1);
    EXPECT_EQ(c, '7');
    // A relative seek back from 8 to 6 moves within what was already buffered.
    EXPECT_EQ(s.Seek(-2, soCurrent), 6);
    EXPECT_EQ(s.Read(&c, 1), 1);
    EXPECT_EQ(c, '6');
    EXPECT_EQ(s.Seek(1, soBeginning), 1);
    EXPECT_EQ(s.Read(&c, 1), 1);
    EXPECT_EQ(c, '1');
}

TEST(BufferedReadStream, StartsAtTheSourcePosition)
{
    TStringStream src(TenBytes());
    src.SetPosition(4);
    // The wrapper takes the source's position at construction, so its own position starts at 4.
    TIEBufferedReadStream s(&src, 3);
    EXPECT_EQ(s.Position(), 4);
    char buf[3];
    EXPECT_EQ(s.Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "456");
}

TEST(BufferedReadStream, HugeCountsAllocateNoMoreThanTheBytesLeft)
{
    for (int64_t count : {int64_t(0x7FFFFFFF), int64_t(1) << 62}) {
        TStringStream src(TenBytes());
        TIEBufferedReadStream s(&src, 4);
        std::vector<char> buf(16);
        // The destination only needs room for what is there.
        EXPECT_EQ(s.Read(buf.data(), count), 10) << count;
        EXPECT_EQ(std::string(buf.data(), 10), TenBytes());
    }
}

TEST(BufferedReadStream, MixedReadsAndSeeksEqualStraightReads)
{
    std::string data(5000, '\0');
    std::mt19937 gen(3);
    for (char& c : data)
        c = static_cast<char>(gen());
    TStringStream straight(data);
    TStringStream src(data);
    TIEBufferedReadStream s(&src, 64);
    // About one step in ten seeks to an absolute offset up to 5100, past the 5000-byte end; one in
    // ten seeks back up to 49 bytes; one in ten reads up to 299 bytes; the rest read up to 8.
    for (int step = 0; step < 2000; ++step) {
        const int what = gen() % 10;
        if (what == 0) {
            const int64_t to = gen() % 5100;
            EXPECT_EQ(s.Seek(to, soBeginning), straight.Seek(to, soBeginning));
        } else if (what == 1) {
            const int64_t back = gen() % 50;
            EXPECT_EQ(s.Seek(-back, soCurrent), straight.Seek(-back, soCurrent));
        } else {
            const int64_t n = what == 2 ? gen() % 300 : gen() % 9;
            char a[300], b[300];
            const int64_t na = s.Read(a, n);
            // ASSERT stops at the first mismatch, since every later step would differ anyway.
            ASSERT_EQ(na, straight.Read(b, n)) << step;
            ASSERT_EQ(std::string(a, na), std::string(b, na)) << step;
        }
    }
}

TEST(BufferedReadStream, WriteIsRefused)
{
    TStringStream src(TenBytes());
    TIEBufferedReadStream s(&src, 4);
    try {
        s.Write("x", 1);
        FAIL();
    } catch (const Exception& e) {
        // Write always throws an Exception with this message.
        EXPECT_EQ(e.Message(), "TIEBufferedReadStream cannot write!");
    }
}

TEST(BufferedWriteStream, FlushesOnSeekAndOnDestroy)
{
    TMemoryStream dest;
    {
        TIEBufferedWriteStream s(&dest, 8);
        EXPECT_EQ(s.Write("abcde", 5), 5);
        // The 5 bytes are held in the 8-byte buffer until something flushes them.
        EXPECT_EQ(dest.Size(), 0);
        // A seek flushes the pending bytes before reporting the position.
        EXPECT_EQ(s.Seek(0, soCurrent), 5);
        EXPECT_EQ(dest.Size(), 5);
        // Longer than the buffer: goes through in order.
        EXPECT_EQ(s.Write("0123456789ABCDEFGHIJ", 20), 20);
        EXPECT_EQ(s.Write("xyz", 3), 3);
        char c;
        try {
            s.Read(&c, 1);
            FAIL();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "TIEBufferedWriteStream cannot read!");
        }
    }
    // The destructor flushes the last "xyz", and every byte reaches dest in write order.
    EXPECT_EQ(std::string(static_cast<char*>(dest.Memory()), dest.Size()), "abcde0123456789ABCDEFGHIJxyz");
}

// Takes at most Limit bytes in all.
class TFullStream : public TMemoryStream {
public:
    int64_t Limit = 4;
    int64_t Write(const void* Buffer, int64_t Count) override
    {
        // Accepts only the bytes that still fit under Limit, so an 8-byte flush gets through just
        // 4.
        return TMemoryStream::Write(Buffer, std::min(Count, Limit - Size()));
    }
};

TEST(BufferedWriteStream, ShortWriteOfTheDestinationIsReported)
{
    TFullStream dest;
    TIEBufferedWriteStream s(&dest, 16);
    s.Write("abcdefgh", 8);
    // A short write by the destination turns into EWriteError on flush.
    EXPECT_THROW(s.FlushData(), EWriteError);
}

TEST(MemStream, ReadsTheCallersBlockAndNeverGrows)
{
    char block[4] = {'a', 'b', 'c', 'd'};
    TIEMemStream s(block, 4);
    // The stream reads the caller's block but refuses to write, and SetSize leaves its size at 4.
    EXPECT_EQ(s.Write("zz", 2), 0);
    s.SetSize(100);
    EXPECT_EQ(s.Size(), 4);
    // The change made here shows up in the next read, so the stream reads the block directly
    // rather than a copy.
    block[1] = 'B';
    char buf[8];
    EXPECT_EQ(s.Read(buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "aBcd");
}

using TempNames = TempDir;

TEST_F(TempNames, PatternModeAndFreshFiles)
{
    // Names are the prefix, a dash and 8 uppercase hex digits.
    const std::regex pattern("ietemp-[0-9A-F]{8}\\.tmp");
    DefTEMPPATH = dir.string();  // without the trailing "/"
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string name = IEGetTempFileName2();
        // A trailing slash is added to the folder taken from DefTEMPPATH.
        EXPECT_EQ(ExtractFilePath(name), dir.string() + "/");
        EXPECT_TRUE(std::regex_match(ExtractFileName(name), pattern)) << name;
        struct stat st;
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        // Each name comes back as a newly created, empty file with mode 0600.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_TRUE(seen.insert(name).second);
        // Mark it: a later name must never be this file again.
        TFileStream f(name, fmOpenWrite);
        f.WriteBuffer("x", 1);
    }
    for (const auto& name : seen)
        EXPECT_EQ(FileSizeOf(name), 1);

    // The first argument replaces the default ietemp prefix.
    const std::string named = IEGetTempFileName("IMG", dir.string() + "/");
    EXPECT_TRUE(std::regex_match(ExtractFileName(named), std::regex("IMG-[0-9A-F]{8}\\.tmp")));
}

TEST_F(TempNames, SystemFolderWhenNoneIsSet)
{
    DefTEMPPATH.clear();
    const std::string name = IEGetTempFileName2();
    // With DefTEMPPATH empty, the name falls in the system temporary folder.
    EXPECT_EQ(ExtractFilePath(name), GetTempPath());
    EXPECT_TRUE(std::regex_match(ExtractFileName(name), std::regex("ietemp-[0-9A-F]{8}\\.tmp")));
    EXPECT_TRUE(FileExists(name));
    // The file lies outside the fixture's folder, so TearDown would not remove it.
    DeleteFile(name);
}

TEST_F(TempNames, MissingFolderRaisesInsteadOfLooping)
{
    // A folder that does not exist throws EFCreateError.
    EXPECT_THROW(IEGetTempFileName("IMG", (dir / "absent").string() + "/"), EFCreateError);
}

TEST(Memory, SystemBlocksAreZeroedAndFreed)
{
    EXPECT_GT(IEGetFreeMemory(), 0);
    void* p = IESystemAlloc(10000);
    ASSERT_NE(p, nullptr);
    const auto* b = static_cast<const uint8_t*>(p);
    // The first and last bytes are checked for zero.
    EXPECT_EQ(b[0] | b[9999], 0);
    IESystemFree(p);
    // IESystemFree also sets the caller's pointer to null.
    EXPECT_EQ(p, nullptr);
}

TEST(LibraryStart, SetsTheProcessWideDefaults)
{
    // Each global is given a non-default value so the checks below show IEInitialize overwrites
    // it.
    IEDefMinFileSize = 5;
    IEDefDialogCenter = [](QWidget*) {};
    gRedToGrayCoef = gGreenToGrayCoef = gBlueToGrayCoef = 1;
    IECosTable[0] = IECosTable[255] = 77;
    IEInitialize();
    EXPECT_EQ(IEDefMinFileSize, -1);
    EXPECT_FALSE(IEDefDialogCenter);
    EXPECT_EQ(IECMSModule, nullptr);
    // The three gray coefficients add up to 100.
    EXPECT_EQ(gRedToGrayCoef, 21);
    EXPECT_EQ(gGreenToGrayCoef, 71);
    EXPECT_EQ(gBlueToGrayCoef, 8);
    EXPECT_EQ(IECosTable[0], 0);
    EXPECT_EQ(IECosTable[255], 128);
    EXPECT_EQ(IECosTable[128], 64);  // 64.39
    EXPECT_EQ(IECosTable[64], 19);   // 18.88
    // The table never decreases from index 0 to 255.
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(IECosTable[i], IECosTable[i - 1]) << i;
    IEFinalize();
}

}  // namespace
