// Shared inside platform/media only: the media libraries' headers and the
// conversion of decoded frames to 24-bit BGR.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstddef>
#include <cstdint>

// The libraries report only errors, and only once per process set up.
inline void MediaLibrariesReady()
{
    static const bool ready = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)ready;
}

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
    ~TMediaScaler() { sws_freeContext(FContext); }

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
        FContext = sws_getCachedContext(FContext, SrcW, SrcH, SrcFmt, DstW, DstH, DstFmt, SWS_BICUBIC, nullptr,
                                        nullptr, nullptr);
        if (!FContext)
            return false;
        return sws_scale(FContext, SrcData, SrcStride, 0, SrcH, DstData, DstStride) == DstH;
    }

private:
    SwsContext* FContext = nullptr;
};
