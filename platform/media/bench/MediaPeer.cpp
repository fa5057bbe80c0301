// The media libraries' own decode loop, the peer of the media benchmark:
// open, find the stream, decode, convert with sws_scale. Built only into the
// benchmark, so that the libraries' interfaces stay inside this layer.
#include "platform/media/bench/MediaPeer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstdlib>

namespace {

// Set by both entry points before each run and read by Convert for every frame: the target size in
// pixels and the first row of the caller's 24-bit image.
int gWidth = 0, gHeight = 0;
uint8_t* gTop = nullptr;

[[noreturn]] void Fail(const char* What)
{
    std::fprintf(stderr, "%s\n", What);
    std::exit(1);
}

uint8_t* Top()
{
    return gTop;
}

// The plain loop: open, find the stream, decode, convert with sws_scale.
struct TPeer {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // The stream index from av_find_best_stream; packets of every other stream are dropped in
    // Next.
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
        // sws_getCachedContext builds the context on the first frame and keeps it while the source
        // size and format stay the same, so the frames of one stream share one context.
        sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), gWidth, gHeight,
                                   AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        uint8_t* dst[4] = {Top(), nullptr, nullptr, nullptr};
        // A negative stride makes each output row start Width * 3 bytes below the one before: with
        // Width 640, row 1 begins 1920 bytes before Top.
        int stride[4] = {-gWidth * 3, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
    }
    // The next frame decoded; false at the end.
    bool Next()
    {
        for (;;) {
            if (avcodec_receive_frame(dec, frame) == 0)
                return true;
            if (av_read_frame(fmt, pkt) < 0) {
                // At the end of the file a null packet puts the decoder into draining; since each
                // call tries to receive first, the frames it held come out one per call until none
                // is left and Next returns false.
                avcodec_send_packet(dec, nullptr);
                return avcodec_receive_frame(dec, frame) == 0;
            }
            if (pkt->stream_index == index)
                avcodec_send_packet(dec, pkt);
            av_packet_unref(pkt);
        }
    }
};

int PeerAllFrames(const std::string& File)
{
    TPeer p(File);
    int n = 0;
    while (p.Next()) {
        p.Convert();
        ++n;
    }
    return n;
}

int PeerSeekFrames(const std::string& File, const std::vector<int>& Seeks)
{
    TPeer p(File);
    AVStream* s = p.fmt->streams[p.index];
    int n = 0;
    for (int f : Seeks) {
        // Turns a frame number into the stream's time base through the average frame rate: frame
        // 50 at 25 fps with a time base of 1/12800 gives 50 × 12800 / 25 = 25600.
        const int64_t ts = av_rescale_q(f, av_inv_q(s->avg_frame_rate), s->time_base);
        // BACKWARD lands on a key frame at or before ts; flushing drops frames decoded before the
        // seek, and decoding then runs forward to the first frame at or past ts, which alone is
        // converted and counted.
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

int MediaPeerReadAll(const std::string& File, uint8_t* Top, int Width, int Height)
{
    gWidth = Width;
    gHeight = Height;
    gTop = Top;
    return PeerAllFrames(File);
}

int MediaPeerSeek(const std::string& File, const std::vector<int>& Frames, uint8_t* Top, int Width, int Height)
{
    gWidth = Width;
    gHeight = Height;
    gTop = Top;
    return PeerSeekFrames(File, Frames);
}
