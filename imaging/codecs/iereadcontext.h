// The one way the codecs read their input. A context is a window of a stream,
// from the source's position to its end, read through a buffer: it knows how
// many bytes are left, a read past the end gives zeros and sets the
// short-read flag instead of touching anything it should not, a size claimed
// by a file is checked against the bytes that could describe it before
// anything is allocated, and a failure keeps a short reason and raises the
// progress record's abort flag.
//
// It is a stream itself, so that hooks taking a TStream (the GIF LZW decoder)
// read through it too. Positions are those of the source; reads stop at the
// end of the window and Seek keeps to 0 .. End. When the context goes, the
// source is left right after the last byte taken.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/base/Streams.h"

struct TProgressRec;

class TIEReadContext : public TStream {
public:
    static constexpr int32_t DefaultBuffer = 65536;

    // Reads Source from its position to End (its size when End < 0). Reads of
    // at least BufferSize bytes go straight to Dest; 0: every read does.
    explicit TIEReadContext(TStream& Source, TProgressRec* Progress = nullptr, int32_t BufferSize = DefaultBuffer,
                            int64_t End = -1);
    ~TIEReadContext() override;
    TIEReadContext(const TIEReadContext&) = delete;
    TIEReadContext& operator=(const TIEReadContext&) = delete;

    int64_t Pos() const { return FBufStart + int64_t(FPos); }
    int64_t End() const { return FEnd; }
    int64_t Left() const { return FEnd > Pos() ? FEnd - Pos() : 0; }
    // Some read or skip asked for bytes past the end.
    bool Short() const { return FShort; }

    // Count bytes into Dest; those past the end are zeros and set Short.
    // Returns the bytes the stream gave.
    int64_t Read(void* Dest, int64_t Count) override;
    // Count bytes at Pos; false when they are not all there.
    bool ReadAt(int64_t Pos, void* Dest, int64_t Count);
    uint8_t Byte()
    {
        if (FPos < FFill)
            return FBuf[FPos++];
        return SlowByte();
    }
    // The next byte; false at the end (nothing is zero-filled).
    bool Next(uint8_t& B)
    {
        if (FPos < FFill) {
            B = FBuf[FPos++];
            return true;
        }
        return SlowNext(B);
    }
    uint16_t LE16()
    {
        uint8_t b[2];
        Read(b, 2);
        return uint16_t(b[0] | b[1] << 8);
    }
    // Moves Count bytes on; moving past the end stops there and sets Short.
    void Skip(int64_t Count);
    // Moves past the next byte equal to Value (false when the end comes
    // first); with Copy, the bytes passed over before it are written there.
    bool SkipPast(uint8_t Value, TStream* Copy = nullptr);

    // Width x Height x BytesPerPixel bytes, multiplied without overflow, must
    // be what Stored bytes (default: those left) could describe at Ratio
    // decoded bytes per stored byte, plus a small allowance for pictures so
    // small that their cost does not matter. Ratio 0: the format gives no
    // bound, only the overflow is checked. Fails with a reason otherwise.
    bool CheckSize(uint64_t Width, uint64_t Height, uint64_t BytesPerPixel, uint64_t Ratio, int64_t Stored = -1);
    // The same check without failing the read.
    bool Fits(uint64_t Width, uint64_t Height, uint64_t BytesPerPixel, uint64_t Ratio, int64_t Stored = -1) const;
    // Keeps Reason (a literal), raises the abort flag; returns false.
    bool Fail(const char* Reason);
    // Why the read failed; null while it has not.
    const char* Reason() const { return FReason; }

    // TStream: Seek keeps to 0 .. End; Size is End; nothing can be written.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override { return FEnd; }
    int64_t Write(const void*, int64_t) override { return 0; }

private:
    uint8_t SlowByte();
    bool SlowNext(uint8_t& B);
    // Refills the buffer at the position; false when nothing is left.
    bool Refill();
    int64_t SourceRead(int64_t At, void* Dest, int64_t Count);

    TStream& FSource;
    TProgressRec* FProgress;
    std::unique_ptr<uint8_t[]> FBuf;
    size_t FBufSize;
    int64_t FEnd;
    int64_t FBufStart;   // stream position of the buffer's first byte
    size_t FPos = 0;     // next byte in the buffer
    size_t FFill = 0;    // bytes the buffer holds
    bool FShort = false;
    const char* FReason = nullptr;
};

// The reason of the last read that failed on this thread (null when none
// has), for callers whose reader gave only the abort flag.
const char* IELastReadFailure();
