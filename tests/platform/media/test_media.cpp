// The media layer: frames of video files by number and by time against
// ffmpeg's own decode, the figures of several containers against ffprobe,
// AVI files written and read back, and damaged files refused cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/media/MediaFile.h"
#include "platform/media/MediaWriter.h"
#include "tests/platform/media/MediaFixtures.h"

namespace {

// Frame Index of an open file as top-down rows.
std::string Frame(TMediaFile& M, int64_t Index)
{
    // Room for 64 × 48 × 3 = 9216 bytes on the raw fixture; the stride of Width × 3 packs rows
    // without padding.
    std::string px(static_cast<size_t>(M.Width()) * M.Height() * 3, '\0');
    // A refused read gives the empty string, which the tests expect for lost frames.
    if (!M.ReadFrame(Index, reinterpret_cast<uint8_t*>(px.data()), M.Width() * 3))
        return {};
    return px;
}

int MaxDiff(const std::string& A, const std::string& B)
{
    // 256 is beyond any byte difference, so a size mismatch or failed read fails every tolerance.
    if (A.size() != B.size())
        return 256;
    int d = 0;
    // Bytes pass through uint8_t so values above 127 count as 128 to 255, not negative.
    for (size_t i = 0; i < A.size(); ++i)
        d = std::max(d, std::abs(int(uint8_t(A[i])) - int(uint8_t(B[i]))));
    return d;
}

TEST(MediaFile, RawAviFiguresAndExactFramesInAnyOrder)
{
    const std::string file = TMediaFixtures::Get().RawAvi();
    TMediaFile m;
    ASSERT_TRUE(m.Open(file, TMediaFile::mdAviFrameReader)) << m.ErrorText();
    EXPECT_EQ(m.Width(), 64);
    EXPECT_EQ(m.Height(), 48);
    EXPECT_EQ(m.StatedFrameCount(), 250);
    // The fixture lasts 10 s, so these figures are in 100 ns units: 100000000 / 250 frames =
    // 400000 a frame.
    EXPECT_EQ(m.Duration(), 100000000);
    EXPECT_EQ(m.AverageTimePerFrame(), 400000);
    EXPECT_EQ(m.Rate(), 25);
    EXPECT_EQ(m.Scale(), 1);
    // Rate over Scale is 25 frames a second, so 1000 / 25 = 40 ms between frames.
    EXPECT_EQ(MediaFrameDelayMs(m.Rate(), m.Scale()), 40);
    EXPECT_EQ(m.ContainerName(), "avi");
    // Out of order, backwards and repeated: each the frame ffmpeg decodes.
    for (int n : {125, 3, 249, 124, 125, 0}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Frame(m, n), OracleFrame(file, n));
    }
    EXPECT_EQ(Frame(m, 250), "");
    EXPECT_EQ(Frame(m, -1), "");
    // By time: 5 s is frame 125.
    std::string px(64 * 48 * 3, '\0');
    // In the same units 5 s is 50000000, and 50000000 / 400000 = frame 125.
    ASSERT_TRUE(m.ReadFrameAtTime(50000000, reinterpret_cast<uint8_t*>(px.data()), 64 * 3));
    EXPECT_EQ(px, OracleFrame(file, 125));
}

TEST(MediaFile, ContainersReportWhatFfprobeCountsAndDecodeAlike)
{
    auto& fx = TMediaFixtures::Get();
    const std::string src = "-f lavfi -i testsrc=size=96x64:rate=25:duration=2 ";
    struct Case {
        const char* name;
        const char* codec;
        bool counted;  // the container states its frame count
    } cases[] = {
        {"c.mp4", "-c:v mpeg4 -q:v 2", true},
        {"c.mpg", "-c:v mpeg1video -q:v 2", false},
        {"c.wmv", "-c:v wmv2 -q:v 2", false},
        {"c.avi", "-c:v mjpeg -q:v 2", true},
        {"c.mkv", "-c:v mjpeg -q:v 2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = fx.Make(c.name, src + c.codec);
        TMediaFile m;
        ASSERT_TRUE(m.Open(file)) << m.ErrorText();
        // Counted by ffprobe reading the frames, so the figure does not rest on any header.
        const int64_t counted = std::stoll(ProbeField(file, "nb_read_frames", true));
        EXPECT_EQ(counted, 50);
        // Containers that state a count must match it; the others derive it: 20000000 / 400000 =
        // 50.
        if (c.counted)
            EXPECT_EQ(m.StatedFrameCount(), counted);
        else
            EXPECT_EQ(m.Duration() / m.AverageTimePerFrame(), counted);
        EXPECT_NEAR(m.Duration(), 20000000, 400000);
        for (int n : {0, 17, 49}) {
            SCOPED_TRACE(n);
            // Up to 2 per byte from ffmpeg's decode is allowed; a failed read scores 256 and
            // fails.
            EXPECT_LE(MaxDiff(Frame(m, n), OracleFrame(file, n)), 2);
        }
    }
}

TEST(MediaFile, AviFrameReaderRefusesOtherCodecsAndContainers)
{
    auto& fx = TMediaFixtures::Get();
    const std::string h = fx.Make("h.avi", "-f lavfi -i testsrc=size=32x32:rate=10:duration=1 -c:v mpeg4");
    const std::string mp4 = fx.Make("m.mp4", "-f lavfi -i testsrc=size=32x32:rate=10:duration=1 -c:v mjpeg");
    TMediaFile m;
    // The frame reader mode refuses an AVI holding mpeg4 and an MP4 holding mjpeg.
    EXPECT_FALSE(m.Open(h, TMediaFile::mdAviFrameReader));
    EXPECT_FALSE(m.Open(mp4, TMediaFile::mdAviFrameReader));
    // Without the mode the same mpeg4 AVI opens, so the refusal comes from the mode.
    EXPECT_TRUE(m.Open(h));
}

TEST(MediaFile, DamagedFilesGiveErrorsNotCrashes)
{
    const auto dir = TMediaFixtures::Get().Dir();
    const std::string raw = ReadWhole(TMediaFixtures::Get().RawAvi());
    TMediaFile m;
    EXPECT_FALSE(m.Open((dir / "missing.avi").string()));
    EXPECT_FALSE(m.ErrorText().empty());
    WriteWhole(dir / "empty.avi", "");
    EXPECT_FALSE(m.Open((dir / "empty.avi").string()));
    // Cut in the middle: the frames there are read, the rest refused.
    WriteWhole(dir / "cut.avi", raw.substr(0, raw.size() / 3));
    // The cut file may be refused; when it opens, frame 5 lies in the kept third and frame 240
    // past it.
    if (m.Open((dir / "cut.avi").string())) {
        EXPECT_NE(Frame(m, 5), "");
        EXPECT_EQ(Frame(m, 240), "");
    }
    // The stream header's rate (dwRate) set to 0.
    std::string zero = raw;
    const size_t strh = zero.find("strh");
    ASSERT_NE(strh, std::string::npos);
    ASSERT_EQ(zero.substr(strh + 8, 4), "vids");
    // The header's type sits 8 bytes into the chunk, after id and size; dwRate lies 24 bytes
    // further, after type, handler, flags, priority, language, initial frames and scale.
    std::memset(&zero[strh + 8 + 24], 0, 4);
    WriteWhole(dir / "rate0.avi", zero);
    // Opening may fail; if not, the rate must be non-negative and a frame read must return.
    if (m.Open((dir / "rate0.avi").string(), TMediaFile::mdAviFrameReader)) {
        EXPECT_GE(m.Rate(), 0);
        Frame(m, 1);
    }
    // A zero rate or scale gives 0 ms; 1000 / 30 = 33.3 is cut to 33.
    EXPECT_EQ(MediaFrameDelayMs(0, 1), 0);
    EXPECT_EQ(MediaFrameDelayMs(30, 0), 0);
    EXPECT_EQ(MediaFrameDelayMs(30, 1), 33);
}

// Three frames of 5 x 3 whose every pixel differs.
std::vector<std::string> Pattern(int Bytes)
{
    // Byte i of frame f is f × 70 + i × 5; within a frame bytes rise by 5 to at most 220, so none
    // repeat.
    std::vector<std::string> frames;
    for (int f = 0; f < 3; ++f) {
        std::string px(5 * 3 * Bytes, '\0');
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = static_cast<char>(f * 70 + i * 5);
        frames.push_back(px);
    }
    return frames;
}

TEST(MediaWriter, UncompressedAviRoundTripsExactly)
{
    const auto dir = TMediaFixtures::Get().Dir();
    for (int bits : {24, 8}) {
        SCOPED_TRACE(bits);
        const std::string file = (dir / ("w" + std::to_string(bits) + ".avi")).string();
        const auto frames = Pattern(bits / 8);
        uint8_t pal[1024];
        // Four bytes an entry, the first three read back as the BGR of that index, the fourth
        // zero.
        for (int i = 0; i < 256; ++i) {
            pal[4 * i] = uint8_t(i);
            pal[4 * i + 1] = uint8_t(255 - i);
            pal[4 * i + 2] = uint8_t(i * 3);
            pal[4 * i + 3] = 0;
        }
        TMediaWriter w;
        // 15 frames a second over a scale of 1, 5 × 3 pixels, and no FourCC for the uncompressed
        // form.
        ASSERT_TRUE(w.Create(file, "avi", 15, 1, 5, 3, bits, "")) << w.ErrorText();
        for (const auto& f : frames)
            ASSERT_TRUE(w.WriteFrame(reinterpret_cast<const uint8_t*>(f.data()), 5 * bits / 8, pal));
        ASSERT_TRUE(w.Close()) << w.ErrorText();
        EXPECT_EQ(ProbeField(file, "nb_read_frames", true), "3");
        EXPECT_EQ(ProbeField(file, "r_frame_rate"), "15/1");
        EXPECT_EQ(ProbeField(file, "pix_fmt"), bits == 8 ? "pal8" : "bgr24");
        TMediaFile m;
        ASSERT_TRUE(m.Open(file, TMediaFile::mdAviFrameReader)) << m.ErrorText();
        EXPECT_EQ(m.StatedFrameCount(), 3);
        for (int n = 0; n < 3; ++n) {
            std::string expected = frames[n];
            // At 8 bits each stored byte is a palette index: index 10 reads back as 10, 245, 30.
            if (bits == 8) {
                expected.clear();
                for (char c : frames[n])
                    expected.append(reinterpret_cast<const char*>(pal + 4 * uint8_t(c)), 3);
            }
            EXPECT_EQ(Frame(m, n), expected);
            // ffmpeg must decode the written file to the same pixels, not just the writer's own
            // reader.
            EXPECT_EQ(OracleFrame(file, n), expected);
        }
    }
}

TEST(MediaWriter, EncodersByFourCCAndFailuresKeepTheOldFile)
{
    const auto dir = TMediaFixtures::Get().Dir();
    const std::string file = (dir / "mjpg.avi").string();
    const auto frames = Pattern(3);
    TMediaWriter w;
    ASSERT_TRUE(w.Create(file, "avi", 25, 1, 5, 3, 24, "MJPG")) << w.ErrorText();
    for (const auto& f : frames)
        ASSERT_TRUE(w.WriteFrame(reinterpret_cast<const uint8_t*>(f.data()), 15));
    ASSERT_TRUE(w.Close());
    EXPECT_EQ(ProbeField(file, "codec_name"), "mjpeg");
    EXPECT_EQ(ProbeField(file, "nb_read_frames", true), "3");

    WriteWhole(dir / "keep.avi", "old");
    // An unknown FourCC and a zero rate are both expected to be refused at Create.
    EXPECT_FALSE(w.Create((dir / "keep.avi").string(), "avi", 25, 1, 5, 3, 24, "ZZZZ"));
    EXPECT_FALSE(w.Create((dir / "keep.avi").string(), "avi", 0, 1, 5, 3, 24, ""));
    {
        // Destroyed without Close: the old keep.avi is expected to stay as it was, with no .part
        // file left.
        TMediaWriter abandoned;
        ASSERT_TRUE(abandoned.Create((dir / "keep.avi").string(), "avi", 25, 1, 5, 3, 24, ""));
        abandoned.WriteFrame(reinterpret_cast<const uint8_t*>(frames[0].data()), 15);
    }
    EXPECT_EQ(ReadWhole(dir / "keep.avi"), "old");
    EXPECT_FALSE(std::filesystem::exists(dir / "keep.avi.part"));

    bool mjpg = false;
    for (const auto& e : MediaVideoEncoders())
        mjpg = mjpg || e.FourCC == "MJPG";
    EXPECT_TRUE(mjpg);
    // Characters pack from the low byte up: M is 0x4D lowest and G 0x47 highest; ab gives 0x6261.
    EXPECT_EQ(MediaFourCC("MJPG"), 0x47504A4Du);
    EXPECT_EQ(MediaFourCC("ab"), 0x6261u);
}

} // namespace
