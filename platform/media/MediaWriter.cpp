/*
 * Writes video through the media libraries' muxers. Create checks the settings, then builds the
 * output context, one stream and, for a named code, an encoder with a reusable picture, opens the
 * temporary file and writes the header. WriteFrame packs the rows into a bottom-up DIB packet or
 * converts them through TMediaScaler and drains the encoder; a failure sets Failed, and every
 * later write refuses. Close flushes, writes the trailer and renames the temporary file over the
 * target. TImpl's destructor frees what is left and removes the temporary file if it is still
 * named.
 */
#include "platform/media/MediaWriter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/media/MediaInternal.h"

// Characters go through uint8_t so bytes above 127 do not sign-extend into the higher bytes; "DIB
// " ('D' 0x44, 'I' 0x49, 'B' 0x42, ' ' 0x20) gives 0x20424944.
uint32_t MediaFourCC(const std::string& Text)
{
    uint32_t code = 0;
    for (size_t i = 0; i < 4 && i < Text.size(); ++i)
        code |= static_cast<uint32_t>(static_cast<uint8_t>(Text[i])) << (8 * i);
    return code;
}

namespace {

const AVCodecTag* const* RiffVideoTags()
{
    // The table list ends with a null entry, which av_codec_get_tag and av_codec_get_id need in
    // order to stop.
    static const AVCodecTag* const tags[] = {Av().avformat_get_riff_video_tags(), nullptr};
    return tags;
}

// The reverse of MediaFourCC: always four characters, zero bytes kept, so callers can spot codes
// that contain them.
std::string FourCCText(uint32_t Code)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((Code >> (8 * i)) & 0xFF);
    return s;
}

} // namespace

std::vector<TMediaEncoderInfo> MediaVideoEncoders()
{
    std::vector<TMediaEncoderInfo> list;
    std::string error;
    if (!MediaLibrariesReady(error))
        return list;
    std::set<std::string> seen;
    void* it = nullptr;
    while (const AVCodec* c = Av().av_codec_iterate(&it)) {
        if (!Av().av_codec_is_encoder(c) || c->type != AVMEDIA_TYPE_VIDEO || c->id == AV_CODEC_ID_RAWVIDEO)
            continue;
        const uint32_t tag = Av().av_codec_get_tag(RiffVideoTags(), c->id);
        if (tag == 0)
            continue;
        std::string cc = FourCCText(tag);
        // Several encoders can share a codec id and so a tag; only the first one met is listed,
        // and codes with a zero byte are dropped.
        if (cc.find('\0') != std::string::npos || !seen.insert(cc).second)
            continue;
        list.push_back({cc, c->long_name ? c->long_name : c->name});
    }
    return list;
}

struct TMediaWriter::TImpl {
    AVFormatContext* Format = nullptr;
    AVStream* Stream = nullptr;
    AVCodecContext* Encoder = nullptr;  // nil for uncompressed frames
    AVFrame* Picture = nullptr;
    AVPacket* Packet = nullptr;
    TMediaScaler Scaler;
    // Temp names the ".part" file only while it exists unrenamed, so the destructor removes only a
    // file this writer made.
    std::string Target, Temp;
    int32_t Width = 0, Height = 0, BitCount = 24;
    // The number of frames written, also the timestamp of the next one, since one tick of the time
    // base is one frame.
    int64_t Frames = 0;
    bool HeaderWritten = false;
    bool Failed = false;

    ~TImpl()
    {
        // The I/O context is closed before the format context is freed, because freeing the format
        // context does not close it.
        if (Format && Format->pb)
            Av().avio_closep(&Format->pb);
        Av().avformat_free_context(Format);
        Av().avcodec_free_context(&Encoder);
        Av().av_frame_free(&Picture);
        Av().av_packet_free(&Packet);
        // A Temp still set means Close never renamed the file, so the partial file goes and any
        // old target stays.
        if (!Temp.empty())
            std::remove(Temp.c_str());
    }

    // Every packet the encoder has ready into the file.
    bool Drain()
    {
        for (;;) {
            const int r = Av().avcodec_receive_packet(Encoder, Packet);
            // EAGAIN means the encoder wants more input and EOF follows the flush in Close; both
            // end the loop normally.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            // Timestamps leave the encoder in its time base and are rescaled, since writing the
            // header can change the stream's time base.
            Av().av_packet_rescale_ts(Packet, Encoder->time_base, Stream->time_base);
            Packet->stream_index = Stream->index;
            const int w = Av().av_write_frame(Format, Packet);
            Av().av_packet_unref(Packet);
            if (w < 0)
                return false;
        }
    }
};

TMediaWriter::TMediaWriter() = default;

TMediaWriter::~TMediaWriter() = default;

bool TMediaWriter::IsOpen() const
{
    return F != nullptr;
}

int64_t TMediaWriter::FramesWritten() const
{
    return F ? F->Frames : 0;
}

bool TMediaWriter::Create(const std::string& FileName, const std::string& Container, int32_t Rate, int32_t Scale,
                          int32_t Width, int32_t Height, int32_t BitCount, const std::string& FourCC)
{
    // A file still open is abandoned, not finished: its destructor removes the temporary file.
    F.reset();
    FError.clear();
    if (!MediaLibrariesReady(FError))
        return false;
    // Rate 30000 with Scale 1001 gives ticks of 1001/30000 s, 29.97 frames a second; zero or
    // negative values would make no time base.
    if (Rate <= 0 || Scale <= 0 || !MediaSizeAcceptable(Width, Height) || (BitCount != 8 && BitCount != 24)) {
        FError = "invalid video settings";
        return false;
    }
    // f becomes F only at the end, so each early return destroys it and leaves the writer closed.
    auto f = std::make_unique<TImpl>();
    f->Target = FileName;
    f->Width = Width;
    f->Height = Height;
    f->BitCount = BitCount;
    const AVOutputFormat* muxer = Av().av_guess_format(Container.c_str(), nullptr, nullptr);
    if (!muxer || Av().avformat_alloc_output_context2(&f->Format, muxer, nullptr, nullptr) < 0) {
        FError = "unknown container " + Container;
        return false;
    }
    f->Stream = Av().avformat_new_stream(f->Format, nullptr);
    f->Packet = Av().av_packet_alloc();
    if (!f->Stream || !f->Packet) {
        FError = "out of memory";
        return false;
    }
    f->Stream->time_base = AVRational{Scale, Rate};
    f->Stream->avg_frame_rate = AVRational{Rate, Scale};
    AVCodecParameters* par = f->Stream->codecpar;
    const bool raw = FourCC.empty() || FourCC == "DIB " || FourCC == "DIB";
    if (raw) {
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_RAWVIDEO;
        par->codec_tag = 0;
        par->width = Width;
        par->height = Height;
        par->format = BitCount == 8 ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_BGR24;
        par->bits_per_coded_sample = BitCount;
    } else {
        const AVCodecID id = Av().av_codec_get_id(RiffVideoTags(), MediaFourCC(FourCC));
        const AVCodec* codec = id != AV_CODEC_ID_NONE ? Av().avcodec_find_encoder(id) : nullptr;
        if (!codec) {
            FError = "no encoder for " + FourCC;
            return false;
        }
        f->Encoder = Av().avcodec_alloc_context3(codec);
        if (!f->Encoder) {
            FError = "out of memory";
            return false;
        }
        AVCodecContext* e = f->Encoder;
        e->width = Width;
        e->height = Height;
        e->time_base = AVRational{Scale, Rate};
        e->framerate = AVRational{Rate, Scale};
        e->gop_size = 1;  // every frame a key frame
        // The pixel format chosen is the one of the encoder's list that loses least from BGR24; an
        // encoder that lists none gets YUV420P.
        e->pix_fmt = codec->pix_fmts ? Av().avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_BGR24, 0, nullptr)
                                     : AV_PIX_FMT_YUV420P;
        if (e->pix_fmt == AV_PIX_FMT_YUVJ420P || e->pix_fmt == AV_PIX_FMT_YUVJ422P ||
            e->pix_fmt == AV_PIX_FMT_YUVJ444P)
            e->color_range = AVCOL_RANGE_JPEG;
        e->thread_count = 1;
        // Such containers carry the codec's setup data in the file header, so the encoder must put
        // it into the context.
        if (f->Format->oformat->flags & AVFMT_GLOBALHEADER)
            e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (Av().avcodec_open2(e, codec, nullptr) < 0 || Av().avcodec_parameters_from_context(par, e) < 0) {
            FError = "cannot open the encoder for " + FourCC;
            return false;
        }
        // Set after avcodec_parameters_from_context, which would overwrite it with the context's
        // tag.
        par->codec_tag = MediaFourCC(FourCC);
        f->Picture = Av().av_frame_alloc();
        if (!f->Picture) {
            FError = "out of memory";
            return false;
        }
        f->Picture->format = e->pix_fmt;
        f->Picture->width = Width;
        f->Picture->height = Height;
        if (Av().av_frame_get_buffer(f->Picture, 0) < 0) {
            FError = "out of memory";
            return false;
        }
    }
    // Written beside the target, renamed over it at the close.
    f->Temp = FileName + ".part";
    // Clearing Temp on failure keeps the destructor from removing a file that was never made.
    if (Av().avio_open(&f->Format->pb, f->Temp.c_str(), AVIO_FLAG_WRITE) < 0) {
        f->Temp.clear();
        FError = "cannot create " + FileName;
        return false;
    }
    // Uncompressed frames go bottom-up under a positive height, as DIBs do.
    AVDictionary* options = nullptr;
    // With this option the AVI muxer writes a positive height, which readers take as bottom-up
    // rows, the order WriteFrame stores.
    if (raw && std::string(muxer->name) == "avi")
        Av().av_dict_set(&options, "flipped_raw_rgb", "1", 0);
    const int header = Av().avformat_write_header(f->Format, &options);
    Av().av_dict_free(&options);
    if (header < 0) {
        FError = "cannot write the header of " + FileName;
        return false;
    }
    f->HeaderWritten = true;
    F = std::move(f);
    return true;
}

bool TMediaWriter::WriteFrame(const uint8_t* Rows, ptrdiff_t Stride, const uint8_t* Palette)
{
    if (!F || !Rows || F->Failed)
        return false;
    TImpl& f = *F;
    const int bpp = f.BitCount / 8;
    bool ok = true;
    if (!f.Encoder) {
        // Uncompressed frames are stored as a DIB: rows bottom-up, each
        // padded to four bytes.
        const int rowLen = (f.Width * bpp + 3) & ~3;
        ok = Av().av_new_packet(f.Packet, rowLen * f.Height) == 0;
        if (ok) {
            // Zeroing fills the padding bytes, which the row copies never touch.
            std::memset(f.Packet->data, 0, f.Packet->size);
            // Source row y lands in packet row Height-1-y; with a negative Stride, Rows + y *
            // Stride steps back, so Rows must point at the top row.
            for (int y = 0; y < f.Height; ++y)
                std::memcpy(f.Packet->data + static_cast<ptrdiff_t>(f.Height - 1 - y) * rowLen, Rows + y * Stride,
                            static_cast<size_t>(f.Width) * bpp);
        }
        if (ok && f.BitCount == 8) {
            uint8_t* pal = Av().av_packet_new_side_data(f.Packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
            ok = pal != nullptr;
            for (int i = 0; ok && i < 256; ++i) {
                // An entry of B 0x10, G 0x20, R 0x30 becomes 0xFF302010; without a palette entry i
                // is grey, so 128 gives 0xFF808080.
                const uint32_t argb = Palette ? 0xFF000000u | (uint32_t{Palette[4 * i + 2]} << 16) |
                                                    (uint32_t{Palette[4 * i + 1]} << 8) | Palette[4 * i]
                                              : 0xFF000000u | (uint32_t(i) * 0x010101u);
                std::memcpy(pal + 4 * i, &argb, 4);
            }
        }
        if (ok) {
            f.Packet->pts = f.Packet->dts = f.Frames;
            f.Packet->duration = 1;
            f.Packet->flags |= AV_PKT_FLAG_KEY;
            f.Packet->stream_index = f.Stream->index;
            ok = Av().av_write_frame(f.Format, f.Packet) >= 0;
        }
        // The packet is emptied whether or not the write succeeded, so the next frame starts from
        // an empty packet.
        Av().av_packet_unref(f.Packet);
    } else {
        // The encoder may still hold the previous picture's buffers; this gives the picture
        // buffers of its own before they are overwritten.
        ok = Av().av_frame_make_writable(f.Picture) >= 0;
        if (ok) {
            const uint8_t* src[4] = {Rows, nullptr, nullptr, nullptr};
            const int srcStride[4] = {static_cast<int>(Stride), 0, 0, 0};
            ok = f.Scaler.Convert(src, srcStride, f.Width, f.Height, AV_PIX_FMT_BGR24, f.Width, f.Height,
                                  static_cast<AVPixelFormat>(f.Picture->format), f.Picture->data,
                                  f.Picture->linesize);
        }
        if (ok) {
            f.Picture->pts = f.Frames;
            f.Picture->pict_type = AV_PICTURE_TYPE_I;
            ok = Av().avcodec_send_frame(f.Encoder, f.Picture) >= 0 && f.Drain();
        }
    }
    // Frames counts only frames that succeeded; Failed makes every later WriteFrame refuse and
    // Close fail.
    if (!ok) {
        f.Failed = true;
        FError = "cannot write a frame";
        return false;
    }
    ++f.Frames;
    return true;
}

bool TMediaWriter::Close()
{
    if (!F)
        return false;
    TImpl& f = *F;
    bool ok = !f.Failed;
    if (ok && f.Encoder)
        ok = Av().avcodec_send_frame(f.Encoder, nullptr) >= 0 && f.Drain();
    ok = ok && Av().av_write_trailer(f.Format) >= 0;
    // The file is closed even after a failure, and its result counts toward ok.
    ok = Av().avio_closep(&f.Format->pb) >= 0 && ok;
    if (ok) {
        std::error_code ec;
        // The error_code form does not throw; on success Temp is cleared so the destructor leaves
        // the renamed file alone.
        std::filesystem::rename(f.Temp, f.Target, ec);
        ok = !ec;
        if (ok)
            f.Temp.clear();
    }
    // An earlier, more specific message from WriteFrame is kept.
    if (!ok && FError.empty())
        FError = "cannot finish " + f.Target;
    // The writer is closed whether or not Close succeeded; after a failure the destructor removes
    // the temporary file.
    F.reset();
    return ok;
}
