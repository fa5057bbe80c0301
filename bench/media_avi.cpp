// Frames of a 10-second 1280 x 720 Motion JPEG AVI (made with the ffmpeg
// program) read by the media layer into 24-bit bottom-up rows, as an image
// bitmap holds them, against a plain decode loop of the media libraries
// doing the same in the same process and thread: every frame in order, and
// seeking to frames spread over the file (back to the key frame, decoding
// forward to the frame). Ours and the peer alternate; the ratios are
// ours/peer.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_reporter.h"
#include "platform/media/MediaFile.h"

namespace {

constexpr int kW = 1280, kH = 720, kFrames = 250, kRounds = 5;
const int kSeeks[] = {200, 17, 125, 249, 3, 90, 160, 60};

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

// The plain loop: open, find the stream, decode, convert with sws_scale.
struct TPeer {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int index = -1;
    explicit TPeer(const std::string& File)
    {
        if (avformat_open_input(&fmt, File.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(fmt, nullptr) < 0)
            Fail("peer open failed");
        index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* c = avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id);
        dec = avcodec_alloc_context3(c);
        avcodec_parameters_to_context(dec, fmt->streams[index]->codecpar);
        dec->thread_count = 1;
        avcodec_open2(dec, c, nullptr);
    }
    ~TPeer()
    {
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
    }
    void Convert()
    {
        sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), kW, kH,
                                   AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        uint8_t* dst[4] = {Top(), nullptr, nullptr, nullptr};
        int stride[4] = {-kW * 3, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
    }
    // The next frame decoded; false at the end.
    bool Next()
    {
        for (;;) {
            if (avcodec_receive_frame(dec, frame) == 0)
                return true;
            if (av_read_frame(fmt, pkt) < 0) {
                avcodec_send_packet(dec, nullptr);
                return avcodec_receive_frame(dec, frame) == 0;
            }
            if (pkt->stream_index == index)
                avcodec_send_packet(dec, pkt);
            av_packet_unref(pkt);
        }
    }
};

int PeerAll(const std::string& File)
{
    TPeer p(File);
    int n = 0;
    while (p.Next()) {
        p.Convert();
        ++n;
    }
    return n;
}

int PeerSeek(const std::string& File)
{
    TPeer p(File);
    AVStream* s = p.fmt->streams[p.index];
    int n = 0;
    for (int f : kSeeks) {
        const int64_t ts = av_rescale_q(f, av_inv_q(s->avg_frame_rate), s->time_base);
        av_seek_frame(p.fmt, p.index, ts, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(p.dec);
        while (p.Next())
            if (p.frame->best_effort_timestamp >= ts) {
                p.Convert();
                ++n;
                break;
            }
    }
    return n;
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
