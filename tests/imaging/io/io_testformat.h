// A format for the input/output tests, registered like a plug-in: "TSTF",
// width and height as little-endian int32, then 24-bit rows top-down. Its
// reader and writer report progress per row, watch the abort flag, and can be
// told to stall, fail or raise, so that the dispatch, the worker threads and
// the safe save can be driven without any real codec.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio_registry.h"
#include "platform/base/Streams.h"

namespace testformat {

constexpr int32_t Id = ioUSER + 7;

// A gate the reader or writer waits at (while Closed) before each row.
struct TGate {
    std::mutex M;
    std::condition_variable C;
    bool Closed = false;
    std::atomic<int> Waiting{0};
    void Close()
    {
        std::lock_guard<std::mutex> l(M);
        Closed = true;
    }
    void Open()
    {
        std::lock_guard<std::mutex> l(M);
        Closed = false;
        C.notify_all();
    }
    void Pass()
    {
        std::unique_lock<std::mutex> l(M);
        ++Waiting;
        C.wait(l, [this] { return !Closed; });
        --Waiting;
    }
};

struct TControl {
    TGate Gate;
    std::atomic<int> RowDelayMs{0};
    std::atomic<int> FailAtRow{-1};   // set the abort flag there
    std::atomic<int> ThrowAtRow{-1};  // raise there
    std::atomic<int> RowsDone{0};
    std::atomic<int> Reads{0};
    std::atomic<int> Writes{0};
    void Reset()
    {
        Gate.Open();
        RowDelayMs = 0;
        FailAtRow = -1;
        ThrowAtRow = -1;
        RowsDone = 0;
        Reads = 0;
        Writes = 0;
    }
};
inline TControl& Control()
{
    static TControl c;
    return c;
}

inline void Row(int32_t y, int32_t height, TProgressRec& progress)
{
    TControl& c = Control();
    c.Gate.Pass();
    if (c.RowDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(c.RowDelayMs.load()));
    if (y == c.ThrowAtRow)
        throw std::runtime_error("test format failure");
    if (y == c.FailAtRow)
        *progress.AbortFlag = true;
    ++c.RowsDone;
    if (progress.OnProgress)
        progress.OnProgress(progress.Sender, (y + 1) * 100 / height);
}

inline bool Try(TStream& s, int32_t)
{
    char magic[4] = {};
    return s.Read(magic, 4) == 4 && std::memcmp(magic, "TSTF", 4) == 0;
}

inline void Read(TStream& s, TIEBitmap* bitmap, TIOParamsVals& params, TProgressRec& progress, bool preview)
{
    ++Control().Reads;
    int32_t wh[2] = {};
    if (!Try(s, Id) || s.Read(wh, 8) != 8 || wh[0] < 1 || wh[1] < 1 || wh[0] > 4096 || wh[1] > 4096) {
        *progress.AbortFlag = true;
        return;
    }
    params.WIDTH = wh[0];
    params.HEIGHT = wh[1];
    if (preview)
        return;
    bitmap->Allocate(wh[0], wh[1], ie24RGB);
    for (int32_t y = 0; y < wh[1]; ++y) {
        if (*progress.AbortFlag)
            return;
        if (s.Read(bitmap->GetScanLine(y), int64_t(wh[0]) * 3) != int64_t(wh[0]) * 3) {
            *progress.AbortFlag = true;
            return;
        }
        Row(y, wh[1], progress);
    }
}

inline void Write(TStream& s, TIEBitmap* bitmap, TIOParamsVals&, TProgressRec& progress)
{
    ++Control().Writes;
    const int32_t wh[2] = {bitmap->GetWidth(), bitmap->GetHeight()};
    s.Write("TSTF", 4);
    s.Write(wh, 8);
    for (int32_t y = 0; y < wh[1]; ++y) {
        if (*progress.AbortFlag)
            return;
        s.Write(bitmap->GetScanLine(y), int64_t(wh[0]) * 3);
        Row(y, wh[1], progress);
    }
}

// Registers the format under the extensions "TST;TSTF" unless it is there.
inline void Register()
{
    if (IEFileFormatGetInfo(Id))
        return;
    TIEFileFormatInfo info;
    info.FileType = Id;
    info.FullName = "Test Bitmap";
    info.Extensions = "TST;TSTF";
    info.ReadFunction = Read;
    info.WriteFunction = Write;
    info.TryFunction = Try;
    IEFileFormatAdd(info);
}

inline std::string FileBytes(int32_t w, int32_t h, uint8_t seed)
{
    std::string d = "TSTF";
    d.append(reinterpret_cast<const char*>(&w), 4);
    d.append(reinterpret_cast<const char*>(&h), 4);
    for (int32_t i = 0; i < w * h * 3; ++i)
        d.push_back(static_cast<char>(seed + i));
    return d;
}

} // namespace testformat
