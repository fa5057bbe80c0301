// Shared inside platform/media only: the media libraries' headers, the
// libraries themselves, and the conversion of decoded frames to 24-bit BGR.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstddef>
#include <cstdint>
#include <string>

// The media libraries' functions we call. The libraries are loaded when a
// video is first opened, written or captured, not with the program: they and
// what they stand on are over a hundred shared libraries, which would slow
// the start of every program of ours, most of which never touch a video.
#define DC_MEDIA_FUNCTIONS(X) \
    X(av_codec_get_id) \
    X(av_codec_get_tag) \
    X(av_codec_is_encoder) \
    X(av_codec_iterate) \
    X(av_dict_free) \
    X(av_dict_set) \
    X(av_find_best_stream) \
    X(av_find_input_format) \
    X(av_frame_alloc) \
    X(av_frame_free) \
    X(av_frame_get_buffer) \
    X(av_frame_make_writable) \
    X(av_guess_format) \
    X(av_index_search_timestamp) \
    X(av_log_set_level) \
    X(av_new_packet) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_new_side_data) \
    X(av_packet_rescale_ts) \
    X(av_packet_unref) \
    X(av_read_frame) \
    X(av_rescale) \
    X(av_rescale_q) \
    X(av_seek_frame) \
    X(av_write_frame) \
    X(av_write_trailer) \
    X(avcodec_alloc_context3) \
    X(avcodec_find_best_pix_fmt_of_list) \
    X(avcodec_find_decoder) \
    X(avcodec_find_encoder) \
    X(avcodec_flush_buffers) \
    X(avcodec_free_context) \
    X(avcodec_open2) \
    X(avcodec_parameters_from_context) \
    X(avcodec_parameters_to_context) \
    X(avcodec_receive_frame) \
    X(avcodec_receive_packet) \
    X(avcodec_send_frame) \
    X(avcodec_send_packet) \
    X(avdevice_register_all) \
    X(avformat_alloc_output_context2) \
    X(avformat_close_input) \
    X(avformat_find_stream_info) \
    X(avformat_free_context) \
    X(avformat_get_riff_audio_tags) \
    X(avformat_get_riff_video_tags) \
    X(avformat_index_get_entry) \
    X(avformat_new_stream) \
    X(avformat_open_input) \
    X(avformat_write_header) \
    X(avio_closep) \
    X(avio_open) \
    X(sws_freeContext) \
    X(sws_getCachedContext) \
    X(sws_scale)

struct TMediaLibraries {
#define DC_MEDIA_POINTER(name) decltype(&::name) name = nullptr;
    DC_MEDIA_FUNCTIONS(DC_MEDIA_POINTER)
#undef DC_MEDIA_POINTER
};

// Loads the libraries once (and makes them report errors only); false, with
// the reason in Error, when a library or a function of the list is missing.
bool MediaLibrariesReady(std::string& Error);

// The loaded functions: only after MediaLibrariesReady returned true.
const TMediaLibraries& Av();

// Frames larger than this are refused as damaged data.
inline bool MediaSizeAcceptable(int Width, int Height)
{
    return Width > 0 && Height > 0 && Width <= 16384 && Height <= 16384 &&
           static_cast<int64_t>(Width) * Height <= (int64_t{1} << 28);
}

// Converts frames of any pixel format and size to BGR24 of a fixed size,
// keeping its conversion context between frames.
class TMediaScaler {
public:
    TMediaScaler() = default;
    TMediaScaler(const TMediaScaler&) = delete;
    TMediaScaler& operator=(const TMediaScaler&) = delete;
    ~TMediaScaler()
    {
        if (FContext)
            Av().sws_freeContext(FContext);
    }

    bool ToBGR24(const AVFrame* Frame, int Width, int Height, uint8_t* Dest, ptrdiff_t Stride)
    {
        return Convert(Frame->data, Frame->linesize, Frame->width, Frame->height,
                       static_cast<AVPixelFormat>(Frame->format), Width, Height, AV_PIX_FMT_BGR24, Dest, Stride);
    }

    // Any conversion of one packed or planar picture into a packed one
    // (Dest with one plane) or into Frame's planes.
    bool Convert(const uint8_t* const* SrcData, const int* SrcStride, int SrcW, int SrcH, AVPixelFormat SrcFmt,
                 int DstW, int DstH, AVPixelFormat DstFmt, uint8_t* Dest, ptrdiff_t Stride)
    {
        if (!Dest || !MediaSizeAcceptable(SrcW, SrcH) || !MediaSizeAcceptable(DstW, DstH) ||
            Stride > INT32_MAX || Stride < -INT32_MAX)
            return false;
        uint8_t* data[4] = {Dest, nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(Stride), 0, 0, 0};
        return Convert(SrcData, SrcStride, SrcW, SrcH, SrcFmt, DstW, DstH, DstFmt, data, strides);
    }

    bool Convert(const uint8_t* const* SrcData, const int* SrcStride, int SrcW, int SrcH, AVPixelFormat SrcFmt,
                 int DstW, int DstH, AVPixelFormat DstFmt, uint8_t* const* DstData, const int* DstStride)
    {
        if (SrcFmt < 0 || !MediaSizeAcceptable(SrcW, SrcH))
            return false;
        FContext = Av().sws_getCachedContext(FContext, SrcW, SrcH, SrcFmt, DstW, DstH, DstFmt, SWS_BICUBIC, nullptr,
                                        nullptr, nullptr);
        if (!FContext)
            return false;
        return Av().sws_scale(FContext, SrcData, SrcStride, 0, SrcH, DstData, DstStride) == DstH;
    }

private:
    SwsContext* FContext = nullptr;
};
