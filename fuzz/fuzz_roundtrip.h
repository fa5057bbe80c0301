// The body the image-reader fuzz targets share: a preview read and a full
// read of any bytes must end without a stray access; what loads is written
// back as 24-bit colour by our own writer and must read back to the same
// pixels.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_pixels.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"

// Read(stream, bitmap, params, progress, preview) and Write(stream, bitmap,
// params, progress) call the codec; Writable tells whether the writer's
// fields can hold what was read.
template <typename TRead, typename TWrite, typename TWritable>
int FuzzReadWriteRead(const uint8_t* data, size_t size, TRead Read, TWrite Write, TWritable Writable)
{
    const auto read = [&Read](const std::string& bytes, TIEBitmap& bitmap, TIOParamsVals& params, bool preview) {
        TStringStream s(bytes);
        std::atomic<bool> abort{false};
        TProgressRec progress;
        progress.AbortFlag = &abort;
        Read(s, bitmap, params, progress, preview);
        return !abort.load();
    };
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        TIEBitmap bitmap;
        TIOParamsVals params;
        read(bytes, bitmap, params, true);
    }
    TIEBitmap bitmap;
    TIOParamsVals params;
    if (!read(bytes, bitmap, params, false) || bitmap.IsEmpty() || !Writable(bitmap))
        return 0;
    bitmap.RemoveAlphaChannel();
    if (bitmap.GetPixelFormat() != ie24RGB)
        bitmap.ConvertToPixelFormat(ie24RGB);
    params.SAMPLESPERPIXEL = 3;
    params.BITSPERSAMPLE = 8;
    TStringStream out;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    Write(out, bitmap, params, progress);
    if (abort.load())
        std::abort();
    TIEBitmap back;
    TIOParamsVals backParams;
    if (!read(out.DataString(), back, backParams, false) || !SamePixels(bitmap, back))
        std::abort();
    return 0;
}
