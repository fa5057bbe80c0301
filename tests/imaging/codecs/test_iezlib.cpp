// The compressed streams and the one-call forms over zlib.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "imaging/codecs/iezlib.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

// Runs of seven equal bytes: where i % 7 == 0 a fresh mt19937 draw gives the low byte, and the
// next six indices copy the byte before them. For example, indices 0 and 7 are new and indices 1
// to 6 repeat s[0]. The same seed always gives the same string.
std::string Random(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    // Compressible but not trivially: runs of random bytes.
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i % 7 == 0 ? rng() : s[i ? i - 1 : 0]) & 0xFF);
    return s;
}

std::string Compressed(const std::string& data, TZCompressionLevel level = zcDefault)
{
    // The braces end z's life before out is read, so the returned string holds everything Finish
    // and the destructor put into out.
    TStringStream out;
    {
        TZCompressionStream z(out, level);
        z.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
        z.Finish();
    }
    return out.DataString();
}

// Only an exception of type Ex is caught; any other type passes through. The fallback text makes a
// missing throw show up as a readable mismatch in EXPECT_EQ.
template <typename Ex>
std::string MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Ex& e) {
        return e.Message();
    }
    return "(nothing raised)";
}

// A destination that refuses every byte.
class TFullDisk : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    // Returning 0 for any count is how a refused write looks to a caller that checks the count;
    // the tests below expect EWriteError from it.
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
};

} // namespace

// A compression stream destroyed without any write and without Finish still leaves a complete
// stream in out, and ZCompress over a null pointer with length 0 must give those same eight bytes.
TEST(ZLibStreams, EmptyStreamIsCompleteAndEightBytes)
{
    TStringStream out;
    { TZCompressionStream z(out); }
    EXPECT_EQ(out.DataString(), std::string("\x78\x9C\x03\x00\x00\x00\x00\x01", 8));

    std::vector<uint8_t> buf;
    ZCompress(nullptr, 0, buf);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), out.DataString());
    std::vector<uint8_t> back;
    ZDecompress(buf.data(), static_cast<int64_t>(buf.size()), back);
    EXPECT_TRUE(back.empty());
}

// The decompressor starts at position 5, inside other bytes. It is asked for 100 bytes more than
// the data holds, so the count returned shows that it stops at the end of the zlib section.
TEST(ZLibStreams, SectionInsideOtherDataRoundTrips)
{
    const std::string data = Random(200000, 1);
    const std::string z = Compressed(data);
    TStringStream src("HEAD!" + z + "TAIL");
    src.SetPosition(5);
    TZDecompressionStream d(src);
    std::string back(data.size() + 100, '\0');
    EXPECT_EQ(d.Read(back.data(), static_cast<int64_t>(back.size())), static_cast<int64_t>(data.size()));
    back.resize(data.size());
    EXPECT_EQ(back, data);
    // The source stands on the first byte after the section.
    char tail[4];
    ASSERT_EQ(src.Read(tail, 4), 4);
    EXPECT_EQ(std::string(tail, 4), "TAIL");
    // Once the section has ended, further reads return 0 rather than raising.
    EXPECT_EQ(d.Read(tail, 4), 0);
}

// A section cut short: whatever the size of the reads, every byte inflate
// can still give comes out (it may hold output of input already taken).
// The fuzzer's file gives 12481 bytes in Python's zlib.
TEST(ZLibStreams, ShortSectionGivesTheSameBytesToAnyReadSize)
{
    const std::string cut = ReadWhole(DC_SOURCE_DIR "/fuzz/corpus/zstream_reader/broken-truncated-output-pending");
    // Chunk sizes range from 7 bytes up to 1 MiB, which is larger than the whole output. The total
    // must come out the same for each size.
    for (int64_t chunk : {int64_t(7), int64_t(4096), int64_t(8192), int64_t(1 << 20)}) {
        SCOPED_TRACE(chunk);
        TStringStream src(cut);
        TZDecompressionStream d(src);
        std::string buf(size_t(chunk), '\0');
        int64_t total = 0;
        // The loop ends at the first Read that returns 0.
        for (int64_t n; (n = d.Read(buf.data(), chunk)) > 0;)
            total += n;
        EXPECT_EQ(total, 12481);
    }
}

TEST(ZLibStreams, DecompressionSeeks)
{
    const std::string data = Random(50000, 2);
    const std::string z = Compressed(data);
    // Each call consumes 16 decompressed bytes, so a case that calls at twice finds the stream 32
    // bytes further on.
    const auto at = [&](TZDecompressionStream& d, size_t offset) {
        char b[16];
        return d.Read(b, 16) == 16 && std::string(b, 16) == data.substr(offset, 16);
    };
    const struct {
        const char* Name;
        std::function<bool(TZDecompressionStream&)> Run;
    } cases[] = {
        {"forward from current", [&](TZDecompressionStream& d) { return d.Seek(10000, soCurrent) == 10000 && at(d, 10000); }},
        {"forward from beginning",
         [&](TZDecompressionStream& d) { return at(d, 0) && d.Seek(30000, soBeginning) == 30000 && at(d, 30000); }},
        // The compressed data starts at offset 3 of the source.
        {"restart from the beginning",
         [&](TZDecompressionStream& d) { return at(d, 0) && at(d, 16) && d.Seek(0, soBeginning) == 0 && at(d, 0); }},
        {"to where it already is",
         [&](TZDecompressionStream& d) { return at(d, 0) && d.Seek(16, soBeginning) == 16 && at(d, 16); }},
        {"to the end", [&](TZDecompressionStream& d) { return d.Seek(0, soEnd) == 50000; }},
    };
    // Each case gets a fresh source and stream. Seeking to the beginning has to return to offset 3
    // of the source, where the stream was opened, and not to the source's own start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TStringStream src("xyz" + z);
        src.SetPosition(3);
        TZDecompressionStream d(src);
        EXPECT_TRUE(c.Run(d));
    }
    TStringStream src("xyz" + z);
    src.SetPosition(3);
    TZDecompressionStream d(src);
    // At position 100, a seek back to 50, a seek of -1 from the current position and any seek from
    // the end other than 0 must raise. Seek(0, soEnd) above is allowed and returns the data size,
    // 50000.
    d.Seek(100, soCurrent);
    for (auto [offset, origin] : {std::pair{int64_t(50), soBeginning}, {int64_t(-1), soCurrent}, {int64_t(-5), soEnd}})
        EXPECT_EQ(MessageOf<EZDecompressionError>([&, o = offset, g = origin] { d.Seek(o, g); }),
                  "Invalid ZStream operation!");
    EXPECT_EQ(MessageOf<EZDecompressionError>([&] { d.Write("x", 1); }), "Invalid ZStream operation!");
}

TEST(ZLibStreams, CompressionStreamPositionAndForbiddenOperations)
{
    TStringStream out;
    TZCompressionStream z(out, zcMax);
    const std::string data(10000, 'a');
    z.WriteBuffer(data.data(), 10000);
    // Position counts the uncompressed bytes accepted, not the bytes written to out.
    EXPECT_EQ(z.Position(), 10000);
    EXPECT_EQ(MessageOf<EZCompressionError>([&] { z.SetPosition(0); }), "Invalid ZStream operation!");
    char b;
    EXPECT_EQ(MessageOf<EZCompressionError>([&] { z.Read(&b, 1); }), "Invalid ZStream operation!");
    z.Finish();
    // 10000 copies of one byte at zcMax shrink to very little, so the rate must exceed 90.
    EXPECT_GT(z.GetCompressionRate(), 90.0f);
    EXPECT_EQ(ZDecompressStr(out.DataString()), data);
}

TEST(ZLibStreams, BadDataFailsInsteadOfHanging)
{
    const std::string good = Compressed(Random(5000, 3));
    // Flipping bytes 10 to 39 leaves the two-byte header intact and damages the deflate data after
    // it.
    std::string corrupt = good;
    for (size_t i = 10; i < 40; ++i)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    // Header with the preset-dictionary flag: 78 BB, then a dictionary id.
    const std::string dict = std::string("\x78\xBB\x00\x00\x00\x01", 6) + good.substr(2);
    // Each bad input must fail with the same text through all three paths: the stream, the buffer
    // form and the stream-to-stream form.
    for (const std::string& bad : {corrupt, dict}) {
        TStringStream src(bad);
        TZDecompressionStream d(src);
        std::string buf(8000, '\0');
        EXPECT_EQ(MessageOf<EZDecompressionError>([&] { d.Read(buf.data(), 8000); }), "data error");
        std::vector<uint8_t> out;
        EXPECT_EQ(MessageOf<EZDecompressionError>([&] { ZDecompress(bad.data(), int64_t(bad.size()), out); }),
                  "data error");
        TStringStream in(bad), sink;
        EXPECT_EQ(MessageOf<EZDecompressionError>([&] { ZDecompressStream(in, sink); }), "data error");
    }
    // Truncated: a short read from the stream, "buffer error" from the one-call forms.
    const std::string cut = good.substr(0, good.size() / 2);
    TStringStream src(cut);
    TZDecompressionStream d(src);
    std::string buf(5000, '\0');
    // A truncated stream only gives a short count from Read and raises nothing; the one-call forms
    // below raise instead.
    EXPECT_LT(d.Read(buf.data(), 5000), 5000);
    std::vector<uint8_t> out;
    EXPECT_EQ(MessageOf<EZDecompressionError>([&] { ZDecompress(cut.data(), int64_t(cut.size()), out); }),
              "buffer error");
    TStringStream in(cut), sink;
    EXPECT_EQ(MessageOf<EZDecompressionError>([&] { ZDecompressStream(in, sink); }), "buffer error");
}

TEST(ZLibStreams, FailedWritesRaiseFromFinishNeverFromTheDestructor)
{
    TFullDisk disk;
    // Three bytes stay buffered, so WriteBuffer succeeds and the refusal first shows when Finish
    // pushes them to the disk.
    auto z = std::make_unique<TZCompressionStream>(disk);
    z->WriteBuffer("abc", 3);
    EXPECT_THROW(z->Finish(), EWriteError);
    // The assignment destroys the first stream after its Finish has failed. A destructor is
    // implicitly noexcept, so a throw from it would terminate the test run.
    z = std::make_unique<TZCompressionStream>(disk, zcNone);
    const std::string data(300000, 'x');
    // The destination fails once a buffer is full: Write raises, and the
    // destructor that follows swallows its own failure.
    EXPECT_THROW(z->WriteBuffer(data.data(), int64_t(data.size())), EWriteError);
    // This destroys a stream whose WriteBuffer has already raised; the test passes only if that
    // destruction does not throw.
    z.reset();
}

TEST(ZLibStreams, WholeStreamsAndPythonAgree)
{
    const std::string data = Random(100000, 5);
    for (TZCompressionLevel level : {zcNone, zcFastest, zcDefault, zcMax}) {
        TStringStream in(data), z, back;
        ZCompressStream(in, z, level);
        // ZCompressStream leaves z positioned at its end, so z is rewound before it is read back.
        z.SetPosition(0);
        ZDecompressStream(z, back);
        EXPECT_EQ(back.DataString(), data);
        EXPECT_EQ(ZDecompressStr(ZCompressStr(data, level)), data);
    }

    TScratchDir dir;
    WriteWhole(dir.Path() + "/ours.z", ZCompressStr(data));
    WriteWhole(dir.Path() + "/data", data);
    const std::string script = dir.Path() + "/check.py";
    // The script checks that Python's zlib decompresses our stream to the same data. It then
    // writes Python's level-9 stream so the reverse direction can be checked below.
    std::ofstream(script) << "import sys, zlib\n"
                             "d = sys.argv[1]\n"
                             "data = open(d + '/data', 'rb').read()\n"
                             "assert zlib.decompress(open(d + '/ours.z', 'rb').read()) == data\n"
                             "open(d + '/theirs.z', 'wb').write(zlib.compress(data, 9))\n";
    // std::system returns 0 only if Python ran and its assert held. ASSERT stops the test before
    // it reads a theirs.z that may not exist.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + dir.Path()).c_str()), 0);
    EXPECT_EQ(ZDecompressStr(ReadWhole(dir.Path() + "/theirs.z")), data);
}
