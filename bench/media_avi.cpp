// Frames of a 10-second 1280 x 720 Motion JPEG AVI (made with the ffmpeg
// program) read by the media layer into 24-bit bottom-up rows, as an image
// bitmap holds them, against a plain decode loop of the media libraries
// doing the same in the same process and thread: every frame in order, and
// seeking to frames spread over the file (back to the key frame, decoding
// forward to the frame). Ours and the peer alternate; the ratios are
// ours/peer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_reporter.h"
#include "platform/media/MediaFile.h"
#include "platform/media/bench/MediaPeer.h"

namespace {

constexpr int kW = 1280, kH = 720, kFrames = 250, kRounds = 5;
const std::vector<int> kSeeks{200, 17, 125, 249, 3, 90, 160, 60};

[[noreturn]] void Fail(const char* What)
{
    std::fprintf(stderr, "%s\n", What);
    std::exit(1);
}

std::vector<uint8_t> gRows(size_t(kW) * kH * 3);

// Bottom-up rows, as the bitmap stores them.
uint8_t* Top()
{
    return gRows.data() + size_t(kH - 1) * kW * 3;
}

int OursAll(const std::string& File)
{
    TMediaFile m;
    if (!m.Open(File))
        Fail("our open failed");
    int n = 0;
    while (n < kFrames && m.ReadFrame(n, Top(), -kW * 3))
        ++n;
    return n;
}

int OursSeek(const std::string& File)
{
    TMediaFile m;
    if (!m.Open(File))
        Fail("our open failed");
    int n = 0;
    for (int f : kSeeks)
        n += m.ReadFrame(f, Top(), -kW * 3);
    return n;
}

int PeerAll(const std::string& File)
{
    return MediaPeerReadAll(File, Top(), kW, kH);
}

int PeerSeek(const std::string& File)
{
    return MediaPeerSeek(File, kSeeks, Top(), kW, kH);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string file = BenchFolder() + "/clip.avi";
    const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=1280x720:rate=25:duration=10 -c:v mjpeg -q:v 3 '" +
                             file + "' </dev/null";
    if (std::system(make.c_str()) != 0)
        Fail("ffmpeg could not make the clip");
    if (OursAll(file) != kFrames || PeerAll(file) != kFrames)
        Fail("frame counts differ");
    const TInterleaved all = BenchInterleaved([&] { OursAll(file); }, [&] { PeerAll(file); }, kRounds);
    const TInterleaved seek = BenchInterleaved([&] { OursSeek(file); }, [&] { PeerSeek(file); }, kRounds * 4);
    std::printf("every frame: ours %.1f ms, decode loop %.1f ms, ratio %.3f\n", all.Ours, all.Peer, all.Ratio);
    std::printf("seek and read: ours %.1f ms, decode loop %.1f ms, ratio %.3f\n", seek.Ours, seek.Peer, seek.Ratio);
    return 0;
}
