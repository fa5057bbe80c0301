// Small pieces the codecs share: the progress record's abort flag and
// percentages, little-endian fields, buffered output and writers' copies.
// Input goes through TIEReadContext (iereadcontext.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iedefs.h"
#include "imaging/core/iemask.h"
#include "imaging/core/iemeta_io.h"
#include "platform/base/Streams.h"

namespace iecodec {

using iemeta::GetLE32;
using iemeta::PutLE32;

inline void SetAbort(TProgressRec& p)
{
    if (p.AbortFlag)
        p.AbortFlag->store(true);
}

inline bool Aborted(const TProgressRec& p)
{
    return p.AbortFlag && p.AbortFlag->load();
}

inline void Report(TProgressRec& p, int percent)
{
    if (p.OnProgress)
        p.OnProgress(p.Sender, percent);
}

inline uint16_t GetLE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline void PutLE16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Writes through the stream; a short write raises the abort flag and the
// writer goes on.
inline void Put(TStream& s, TProgressRec& p, const void* data, int64_t n)
{
    if (n > 0 && s.Write(data, n) < n)
        SetAbort(p);
}

// Collects a writer's small pieces and hands them to the stream in large
// blocks (a file stream writes each piece with a system call).
class TOutBuffer {
public:
    TOutBuffer(TStream& s, TProgressRec& p) : S(s), P(p) { Buf.reserve(Block); }
    ~TOutBuffer() { Flush(); }
    TOutBuffer(const TOutBuffer&) = delete;
    TOutBuffer& operator=(const TOutBuffer&) = delete;
    void Add(const void* data, size_t n)
    {
        if (Buf.size() + n > Block)
            Flush();
        if (n >= Block) {
            Put(S, P, data, int64_t(n));
            return;
        }
        const auto* b = static_cast<const uint8_t*>(data);
        Buf.insert(Buf.end(), b, b + n);
    }
    void Flush()
    {
        Put(S, P, Buf.data(), int64_t(Buf.size()));
        Buf.clear();
    }

private:
    static constexpr size_t Block = size_t(1) << 16;
    TStream& S;
    TProgressRec& P;
    std::vector<uint8_t> Buf;
};

// The bitmap's alpha channel as a writer's mask; null without one.
inline std::unique_ptr<TIEMask> AlphaMaskOf(TIEBitmap* bitmap)
{
    if (!bitmap || !bitmap->GetHasAlphaChannel())
        return nullptr;
    auto mask = std::make_unique<TIEMask>();
    bitmap->GetAlphaChannel()->CopyToTIEMask(mask.get());
    return mask;
}

// A writer's copy of the bitmap in Format, without its alpha channel.
inline std::unique_ptr<TIEBitmap> OpaqueCopyAs(TIEBitmap* source, TIEPixelFormat format)
{
    auto copy = std::make_unique<TIEBitmap>();
    copy->Assign(source);
    copy->RemoveAlphaChannel();
    copy->ConvertToPixelFormat(format);
    return copy;
}

// Rows built in place, handed to the stream in blocks of about a megabyte:
// Next gives room for one row of RowBytes. A short write raises the abort
// flag; Failed tells the writer to stop.
class TRowBlockWriter {
public:
    TRowBlockWriter(TStream& s, TProgressRec& p, size_t RowBytes)
        : S(s), P(p), Row(std::max<size_t>(RowBytes, 1)), Rows(std::max<size_t>((size_t(1) << 20) / Row, 1)),
          Buf(Row * Rows)
    {
    }
    ~TRowBlockWriter() { Flush(); }
    TRowBlockWriter(const TRowBlockWriter&) = delete;
    TRowBlockWriter& operator=(const TRowBlockWriter&) = delete;
    uint8_t* Next()
    {
        if (Used == Rows)
            Flush();
        return Buf.data() + Row * Used++;
    }
    void Flush()
    {
        Put(S, P, Buf.data(), int64_t(Row * Used));
        Used = 0;
    }
    bool Failed() const { return Aborted(P); }

private:
    TStream& S;
    TProgressRec& P;
    size_t Row, Rows, Used = 0;
    std::vector<uint8_t> Buf;
};

}  // namespace iecodec
