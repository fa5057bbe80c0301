/*
 * Opens a media file with the media libraries and decodes its best video stream with a single
 * decoder. Frames can be read by index, by time in 100-ns ticks, or in order, each as BGR24. TImpl
 * keeps the time stamp of the last decoded frame. Random access therefore decodes forward when the
 * wanted frame is near, and seeks otherwise. A seek that lands wrong is tried again further back,
 * and then from a reopened file. Open decodes the first frame at once and marks it Unread, so
 * ReadNextFrame hands that frame out before it decodes another.
 */
#include "platform/media/MediaFile.h"

#include "platform/media/MediaInternal.h"

namespace {

constexpr int64_t kTicks = 10000000;  // 100-nanosecond units a second

// These are the only codecs accepted in mdAviFrameReader mode.
bool AviFrameReaderDecodes(AVCodecID Id)
{
    return Id == AV_CODEC_ID_RAWVIDEO || Id == AV_CODEC_ID_MJPEG || Id == AV_CODEC_ID_MSRLE ||
           Id == AV_CODEC_ID_CINEPAK;
}

} // namespace

// Examples: Rate 25 and Scale 1 give 40 ms; Rate 30000 and Scale 1001 give 1000 * 1001 / 30000,
// which truncates to 33. Results that are too large are clamped to INT32_MAX.
int32_t MediaFrameDelayMs(int64_t Rate, int64_t Scale)
{
    if (Rate <= 0 || Scale <= 0)
        return 0;
    const int64_t ms = 1000 * Scale / Rate;
    return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

// Holds the decoder state of one open file, together with where the decoder stands in the stream.
struct TMediaFile::TImpl {
    AVFormatContext* Format = nullptr;
    AVCodecContext* Codec = nullptr;
    AVStream* Stream = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;  // the frame decoded last
    TMediaScaler Scaler;
    int64_t StartTs = 0;       // time stamp of frame 0
    int64_t FrameTs = 0;       // stream ticks a frame; 0 when unknown
    int64_t CurrentTs = AV_NOPTS_VALUE;  // time stamp of Frame
    bool HaveFrame = false;
    bool Drained = false;      // the decoder gave its last frame
    std::string FileName;
    bool Unread = false;       // Frame was decoded ahead and not handed out

    ~TImpl()
    {
        Av().av_frame_free(&Frame);
        Av().av_packet_free(&Packet);
        Av().avcodec_free_context(&Codec);
        Av().avformat_close_input(&Format);
    }

    // The next frame out of the decoder; false at the end or on an error.
    bool DecodeNext()
    {
        // Asks the decoder for a frame. On EAGAIN it feeds the decoder one packet of the stream
        // and asks again.
        for (;;) {
            const int r = Av().avcodec_receive_frame(Codec, Frame);
            if (r == 0) {
                HaveFrame = true;
                const int64_t ts = Frame->best_effort_timestamp;
                if (ts != AV_NOPTS_VALUE)
                    CurrentTs = ts;
                else if (CurrentTs != AV_NOPTS_VALUE && FrameTs > 0)
                    CurrentTs += FrameTs;
                return true;
            }
            // Once the end-of-stream packet has been sent, any answer other than a frame ends
            // decoding.
            if (r == AVERROR_EOF || Drained) {
                HaveFrame = false;
                return false;
            }
            if (r != AVERROR(EAGAIN))
                return false;
            // Feed packets of our stream until the decoder takes one.
            for (;;) {
                const int rr = Av().av_read_frame(Format, Packet);
                if (rr < 0) {
                    // The null packet asks the decoder to give up the frames it still holds, after
                    // which it reports AVERROR_EOF.
                    Av().avcodec_send_packet(Codec, nullptr);
                    Drained = true;
                    break;
                }
                const bool ours = Packet->stream_index == Stream->index;
                const int sent = ours ? Av().avcodec_send_packet(Codec, Packet) : 0;
                Av().av_packet_unref(Packet);
                // A damaged packet is skipped, as a player would.
                if (ours && sent != AVERROR(EAGAIN) && sent < 0 && sent != AVERROR_INVALIDDATA)
                    return false;
                // As soon as one packet of the stream has gone in, control goes back to asking for
                // a frame.
                if (ours)
                    break;
            }
        }
    }

    bool SeekTo(int64_t Ts)
    {
        // AVSEEK_FLAG_BACKWARD goes to a key frame at or before Ts. If that fails, the seek falls
        // back to the stream start, where any frame will do.
        const int flags = AVSEEK_FLAG_BACKWARD;
        if (Av().av_seek_frame(Format, Stream->index, Ts, flags) < 0 &&
            Av().av_seek_frame(Format, Stream->index, StartTs, flags | AVSEEK_FLAG_ANY) < 0)
            return false;
        // The buffered frames are dropped and the position becomes unknown, so NeedsSeek and
        // FrameAt treat the next frame as a fresh start.
        Av().avcodec_flush_buffers(Codec);
        Drained = false;
        HaveFrame = false;
        CurrentTs = AV_NOPTS_VALUE;
        return true;
    }

    // The decoder must go back for Ts: nothing of it decoded yet, it is past
    // Ts, or a key frame lies between where it is and Ts.
    bool NeedsSeek(int64_t Ts)
    {
        if (!HaveFrame || CurrentTs == AV_NOPTS_VALUE || Ts < CurrentTs)
            return true;
        // An index entry at or before Ts that lies after the current frame means a key frame in
        // between, so a seek lands closer than decoding forward would.
        const int e = Av().av_index_search_timestamp(Stream, Ts, AVSEEK_FLAG_BACKWARD);
        if (e >= 0) {
            const AVIndexEntry* entry = Av().avformat_index_get_entry(Stream, e);
            return entry && entry->timestamp > CurrentTs;
        }
        // Without an index: decoding forward over a few frames beats a seek.
        return FrameTs <= 0 || Ts - CurrentTs > 32 * FrameTs;
    }

    // Back to the first packet: the file opened again, the decoder kept (so
    // that what it learnt from the first packets, a palette, stays).
    bool Restart()
    {
        // The new context is opened before the old one is closed, so a failure leaves the current
        // one in place.
        AVFormatContext* format = nullptr;
        if (Av().avformat_open_input(&format, FileName.c_str(), nullptr, nullptr) < 0)
            return false;
        if (Av().avformat_find_stream_info(format, nullptr) < 0 ||
            static_cast<unsigned>(Stream->index) >= format->nb_streams) {
            Av().avformat_close_input(&format);
            return false;
        }
        const int index = Stream->index;
        Av().avformat_close_input(&Format);
        Format = format;
        Stream = Format->streams[index];
        // The other streams are discarded again, as in Open.
        for (unsigned i = 0; i < Format->nb_streams; ++i)
            if (static_cast<int>(i) != index)
                Format->streams[i]->discard = AVDISCARD_ALL;
        Av().avcodec_flush_buffers(Codec);
        Drained = false;
        HaveFrame = false;
        CurrentTs = AV_NOPTS_VALUE;
        return true;
    }

    // Frame at or after Ts (within half a frame) into Frame. A seek that
    // lands past the frame, or at the end, is tried again further back,
    // then from the first packet.
    bool FrameAt(int64_t Ts)
    {
        // For example, FrameTs 40 gives a slack of 20, so a frame at 100 answers any Ts from 80 to
        // 120.
        const int64_t slack = FrameTs > 1 ? FrameTs / 2 : 0;
        Unread = false;
        if (HaveFrame && CurrentTs != AV_NOPTS_VALUE && CurrentTs <= Ts + slack && CurrentTs >= Ts - slack)
            return true;
        int attempt = 0;
        // When even the fallback seek fails, attempt starts at 2, so no retry follows and decoding
        // goes on from where the stream stands.
        if (NeedsSeek(Ts) && !SeekTo(Ts))
            attempt = 2;
        bool decoded = false;
        // The first retry seeks two seconds before Ts; if that seek fails, or on the second retry,
        // the file is restarted. After that, nothing more is tried.
        const auto retry = [&]() {
            decoded = false;
            ++attempt;
            if (attempt == 1) {
                // Two seconds further back.
                const int64_t back = Av().av_rescale_q(2, AVRational{1, 1}, Stream->time_base);
                if (SeekTo(Ts - back))
                    return true;
                ++attempt;
            }
            return attempt == 2 && Restart();
        };
        for (;;) {
            if (!DecodeNext()) {
                // Running out of frames after some were decoded means Ts lies past the end, so
                // false is returned at once. A retry happens only when a seek yielded no frame at
                // all.
                if (decoded || attempt >= 2 || !retry())
                    return false;
                continue;
            }
            decoded = true;
            // Frames before the window, and frames without a time stamp, are decoded past.
            if (CurrentTs == AV_NOPTS_VALUE || CurrentTs < Ts - slack)
                continue;
            // A frame past the window is retried only while Ts is at or after the stream start and
            // retries remain. Otherwise the first frame after Ts is taken, and after a restart
            // that is the final answer.
            if (CurrentTs > Ts + slack && Ts >= StartTs && attempt < 2) {
                if (!retry())
                    return false;
                continue;
            }
            return true;
        }
    }
};

TMediaFile::TMediaFile() = default;
TMediaFile::~TMediaFile() = default;

void TMediaFile::Close()
{
    F.reset();
}

bool TMediaFile::IsOpen() const
{
    return F != nullptr;
}

bool TMediaFile::Open(const std::string& FileName, TDecoders Decoders)
{
    // Any file already open is closed first.
    Close();
    FError.clear();
    if (!MediaLibrariesReady(FError))
        return false;
    auto f = std::make_unique<TImpl>();
    if (Av().avformat_open_input(&f->Format, FileName.c_str(), nullptr, nullptr) < 0) {
        FError = "cannot open " + FileName;
        return false;
    }
    // mdAviFrameReader mode takes only AVI containers, only the codecs in AviFrameReaderDecodes,
    // and only streams with a frame rate.
    if (Decoders == mdAviFrameReader && std::string(f->Format->iformat->name) != "avi") {
        FError = "not an AVI file";
        return false;
    }
    if (Av().avformat_find_stream_info(f->Format, nullptr) < 0) {
        FError = "cannot read the streams";
        return false;
    }
    const int index = Av().av_find_best_stream(f->Format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        FError = "no video stream";
        return false;
    }
    f->Stream = f->Format->streams[index];
    // Discarding the other streams lets the reads in DecodeNext pass over their packets.
    for (unsigned i = 0; i < f->Format->nb_streams; ++i)
        if (static_cast<int>(i) != index)
            f->Format->streams[i]->discard = AVDISCARD_ALL;
    const AVCodecParameters* par = f->Stream->codecpar;
    if (Decoders == mdAviFrameReader && !AviFrameReaderDecodes(par->codec_id)) {
        FError = "no decompressor for this video";
        return false;
    }
    if (Decoders == mdAviFrameReader &&
        (f->Stream->time_base.num <= 0 || f->Stream->time_base.den <= 0 || f->Stream->r_frame_rate.num <= 0)) {
        FError = "the video has no frame rate";
        return false;
    }
    if (!MediaSizeAcceptable(par->width, par->height)) {
        FError = "unsupported frame size";
        return false;
    }
    const AVCodec* codec = Av().avcodec_find_decoder(par->codec_id);
    if (!codec) {
        FError = "no decoder for this video";
        return false;
    }
    f->Codec = Av().avcodec_alloc_context3(codec);
    if (!f->Codec || Av().avcodec_parameters_to_context(f->Codec, par) < 0) {
        FError = "cannot set up the decoder";
        return false;
    }
    f->Codec->thread_count = 1;
    if (Av().avcodec_open2(f->Codec, codec, nullptr) < 0) {
        FError = "cannot open the decoder";
        return false;
    }
    f->Packet = Av().av_packet_alloc();
    f->Frame = Av().av_frame_alloc();
    if (!f->Packet || !f->Frame) {
        FError = "out of memory";
        return false;
    }
    f->FileName = FileName;
    // Frame 0 is at the stream's start time, or at 0 when the stream does not state one.
    f->StartTs = f->Stream->start_time != AV_NOPTS_VALUE ? f->Stream->start_time : 0;
    AVRational rate = f->Stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = f->Stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0 && f->Stream->time_base.num > 0 && f->Stream->time_base.den > 0)
        f->FrameTs = Av().av_rescale_q(1, av_inv_q(rate), f->Stream->time_base);
    // The first frame at once: the packets read while the streams were
    // probed (which may carry the palette) go to the decoder before any seek.
    f->Unread = f->DecodeNext();
    F = std::move(f);
    return true;
}

int32_t TMediaFile::Width() const
{
    return F ? F->Stream->codecpar->width : 0;
}

int32_t TMediaFile::Height() const
{
    return F ? F->Stream->codecpar->height : 0;
}

int64_t TMediaFile::StatedFrameCount() const
{
    // 0 when the stream does not state its frame count.
    return F && F->Stream->nb_frames > 0 ? F->Stream->nb_frames : 0;
}

int64_t TMediaFile::Duration() const
{
    if (!F)
        return 0;
    const AVStream* s = F->Stream;
    // For example, a duration of 250 in a 1/25 time base is 10 s, which is 100000000 ticks. The
    // container's duration, counted in AV_TIME_BASE units, is used when the stream gives none.
    if (s->duration > 0 && s->time_base.num > 0 && s->time_base.den > 0)
        return Av().av_rescale_q(s->duration, s->time_base, AVRational{1, kTicks});
    if (F->Format->duration > 0)
        return Av().av_rescale(F->Format->duration, kTicks, AV_TIME_BASE);
    return 0;
}

int64_t TMediaFile::AverageTimePerFrame() const
{
    if (!F)
        return 0;
    AVRational r = F->Stream->avg_frame_rate;
    if (r.num <= 0 || r.den <= 0)
        r = F->Stream->r_frame_rate;
    if (r.num <= 0 || r.den <= 0)
        return 0;
    // For example, 25 frames a second gives 400000 ticks a frame.
    return Av().av_rescale(kTicks, r.den, r.num);
}

int32_t TMediaFile::Rate() const
{
    // Rate and Scale are the time base's denominator and numerator: a time base of 1/25 gives Rate
    // 25 and Scale 1, and MediaFrameDelayMs(25, 1) is 40.
    return F && F->Stream->time_base.num > 0 ? F->Stream->time_base.den : 0;
}

int32_t TMediaFile::Scale() const
{
    return F && F->Stream->time_base.den > 0 ? F->Stream->time_base.num : 0;
}

std::string TMediaFile::CodecTag() const
{
    std::string tag;
    if (!F)
        return tag;
    // The tag is read low byte first and ends at the first zero byte.
    const uint32_t t = F->Stream->codecpar->codec_tag;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((t >> (8 * i)) & 0xFF);
        if (c == 0)
            break;
        tag += c;
    }
    return tag;
}

std::string TMediaFile::ContainerName() const
{
    return F ? F->Format->iformat->name : "";
}

bool TMediaFile::ReadFrame(int64_t Index, uint8_t* Dest, ptrdiff_t Stride)
{
    // Without FrameTs an index cannot be turned into a time stamp.
    if (!F || Index < 0 || F->FrameTs <= 0)
        return false;
    const int64_t count = StatedFrameCount();
    if (count > 0 && Index >= count)
        return false;
    // Refuses any index for which StartTs + Index * FrameTs would not fit in int64_t.
    if (Index > INT64_MAX / F->FrameTs - F->StartTs - 1)
        return false;
    // For example, StartTs 0, FrameTs 3600 and Index 10 ask for the frame at 36000.
    return F->FrameAt(F->StartTs + Index * F->FrameTs) &&
           F->Scaler.ToBGR24(F->Frame, Width(), Height(), Dest, Stride);
}

bool TMediaFile::ReadFrameAtTime(int64_t Time, uint8_t* Dest, ptrdiff_t Stride)
{
    if (!F || Time < 0)
        return false;
    // Time is in 100-ns ticks: 10000000 ticks (1 s) in a 1/90000 time base becomes 90000, plus
    // StartTs.
    const int64_t ts = F->StartTs + Av().av_rescale_q(Time, AVRational{1, kTicks}, F->Stream->time_base);
    return F->FrameAt(ts) && F->Scaler.ToBGR24(F->Frame, Width(), Height(), Dest, Stride);
}

bool TMediaFile::ReadNextFrame(uint8_t* Dest, ptrdiff_t Stride)
{
    if (!F)
        return false;
    // The frame decoded ahead by Open is handed out without decoding another. FrameAt clears
    // Unread, so after a random read the next call gives the frame that follows.
    const bool ahead = F->Unread;
    F->Unread = false;
    return (ahead || F->DecodeNext()) && F->Scaler.ToBGR24(F->Frame, Width(), Height(), Dest, Stride);
}
