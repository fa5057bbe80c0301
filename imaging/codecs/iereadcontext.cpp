/*
 * Reads a stream through a buffer up to an end offset no later than the stream's size, and puts
 * the source back at the reader's position when the reader is destroyed. The buffer holds source
 * bytes from FBufStart, with FPos the next byte and FFill the count held; seeks inside those bytes
 * keep them, others drop them. A read that runs past the end zeroes the rest of the destination
 * and sets FShort instead of failing. Size checks weigh a picture's pixel bytes against the bytes
 * left, and Fail records its reason on the reader and in a per-thread slot that IELastReadFailure
 * returns.
 */
#include "imaging/codecs/iereadcontext.h"

#include <algorithm>
#include <limits>

#include "imaging/core/iedefs.h"

namespace {

// The reason given to the last Fail on this thread; nothing here clears it, so it stays until the
// next failure.
thread_local const char* gLastReadFailure = nullptr;

// Pictures whose pixels take no more than this are let through whatever the
// stream holds: a file cut short still shows what it has.
constexpr uint64_t kAllowance = uint64_t(1) << 20;

}  // namespace

const char* IELastReadFailure()
{
    return gLastReadFailure;
}

TIEReadContext::TIEReadContext(TStream& Source, TProgressRec* Progress, int32_t BufferSize, int64_t End)
    : FSource(Source), FProgress(Progress), FBufSize(size_t(std::max<int32_t>(BufferSize, 0)))
{
    FBufStart = Source.Position();
    const int64_t size = Source.Size();
    // A negative End means the stream's size, and the end is kept no earlier than the start
    // position, so the window is never inverted.
    FEnd = End < 0 ? size : std::min(End, size);
    FEnd = std::max(FEnd, FBufStart);
}

TIEReadContext::~TIEReadContext()
{
    try {
        // The source is left after the bytes actually consumed, not after the last block buffered
        // ahead.
        FSource.SetPosition(Pos());
    } catch (...) {
        // A destructor cannot report; the reader's result stands.
    }
}

// Others may move the source between two reads (a TIFF's tags are read
// beside its strips), so every read says where it starts.
int64_t TIEReadContext::SourceRead(int64_t At, void* Dest, int64_t Count)
{
    FSource.SetPosition(At);
    // A count below 0 or above Count from the source is taken as 0 or Count.
    return std::clamp<int64_t>(FSource.Read(Dest, Count), 0, Count);
}

bool TIEReadContext::Refill()
{
    const int64_t at = Pos();
    FBufStart = at;
    FPos = FFill = 0;
    // At the end nothing is read and false comes back, leaving an empty buffer at the current
    // position.
    const int64_t want = std::min<int64_t>(int64_t(FBufSize), FEnd - at);
    if (want <= 0)
        return false;
    if (!FBuf)
        FBuf = std::make_unique_for_overwrite<uint8_t[]>(FBufSize);
    FFill = size_t(SourceRead(at, FBuf.get(), want));
    return FFill > 0;
}

int64_t TIEReadContext::Read(void* Dest, int64_t Count)
{
    if (Count <= 0)
        return 0;
    auto* d = static_cast<uint8_t*>(Dest);
    int64_t done = std::min<int64_t>(Count, int64_t(FFill - FPos));
    if (done > 0) {
        std::memcpy(d, FBuf.get() + FPos, size_t(done));
        FPos += size_t(done);
    }
    while (done < Count && Left() > 0) {
        const int64_t rest = Count - done;
        if (rest >= int64_t(FBufSize)) {
            // Large reads go straight to their place; the buffer starts again after them.
            const int64_t at = Pos();
            const int64_t want = std::min(rest, FEnd - at);
            const int64_t got = SourceRead(at, d + done, want);
            // After a direct read the buffer is empty and starts at at + got, so the position is
            // just past the copied bytes; a short source read ends the loop.
            FBufStart = at + got;
            FPos = FFill = 0;
            done += got;
            if (got < want)
                break;
            continue;
        }
        if (!Refill())
            break;
        const int64_t k = std::min<int64_t>(rest, int64_t(FFill));
        std::memcpy(d + done, FBuf.get(), size_t(k));
        FPos = size_t(k);
        done += k;
    }
    // Reading 10 bytes with 4 left copies 4, zeroes the other 6, returns 4 and marks the reader
    // short.
    if (done < Count) {
        std::memset(d + done, 0, size_t(Count - done));
        FShort = true;
    }
    return done;
}

bool TIEReadContext::ReadAt(int64_t At, void* Dest, int64_t Count)
{
    // An offset past the end is refused; At equal to the end with Count 0 succeeds.
    if (At < 0 || Count < 0 || At > FEnd)
        return false;
    Seek(At, soBeginning);
    return Read(Dest, Count) == Count;
}

uint8_t TIEReadContext::SlowByte()
{
    uint8_t b;
    // At the end Read zeroes b, so this returns 0.
    Read(&b, 1);
    return b;
}

bool TIEReadContext::SlowNext(uint8_t& B)
{
    return Left() > 0 && Read(&B, 1) == 1;
}

void TIEReadContext::Skip(int64_t Count)
{
    if (Count <= 0)
        return;
    if (Count > Left())
        FShort = true;
    // Skipping beyond the end stops at FEnd.
    Seek(Count > Left() ? FEnd : Pos() + Count, soBeginning);
}

bool TIEReadContext::SkipPast(uint8_t Value, TStream* Copy)
{
    for (;;) {
        if (FPos == FFill && !Refill())
            return false;
        const uint8_t* from = FBuf.get() + FPos;
        const void* hit = std::memchr(from, Value, FFill - FPos);
        const size_t end = hit ? size_t(static_cast<const uint8_t*>(hit) - FBuf.get()) : FFill;
        // Copy gets the bytes before Value but never Value itself; on a hit the position is left
        // just past Value.
        if (Copy && end > FPos)
            Copy->WriteBuffer(from, int64_t(end - FPos));
        if (hit) {
            FPos = end + 1;
            return true;
        }
        FPos = FFill;
    }
}

int64_t TIEReadContext::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t to = Offset;
    if (Origin == soCurrent)
        to = Offset > FEnd - Pos() ? FEnd : Pos() + Offset;
    else if (Origin == soEnd)
        to = Offset > 0 ? FEnd : FEnd + std::max<int64_t>(Offset, -FEnd);
    // With the buffer at 100 holding 50 bytes, seeking to 120 sets FPos to 20 and keeps the bytes;
    // seeking to 151 drops them.
    to = std::clamp<int64_t>(to, 0, FEnd);
    // Moves inside the held bytes keep them.
    if (to >= FBufStart && to <= FBufStart + int64_t(FFill)) {
        FPos = size_t(to - FBufStart);
    } else {
        FBufStart = to;
        FPos = FFill = 0;
    }
    return to;
}

namespace {

enum class TSizeCheck { Fits, Overflows, TooLarge };

TSizeCheck SizeCheck(uint64_t Width, uint64_t Height, uint64_t BytesPerPixel, uint64_t Ratio, int64_t Stored)
{
    uint64_t need;
    // Width x height x bytes per pixel must fit in int64_t, else the size is refused as
    // overflowing.
    if (__builtin_mul_overflow(Width, Height, &need) || __builtin_mul_overflow(need, BytesPerPixel, &need) ||
        need > uint64_t(std::numeric_limits<int64_t>::max()))
        return TSizeCheck::Overflows;
    if (Ratio == 0)
        return TSizeCheck::Fits;
    uint64_t room;
    // Ratio bounds the pixel bytes each stored byte may yield, plus 1 MiB: 1000 x 1000 x 3 =
    // 3,000,000 against 100,000 stored at ratio 10 gives room 2,048,576, so too large. A room that
    // overflows passes.
    if (__builtin_mul_overflow(uint64_t(std::max<int64_t>(Stored, 0)), Ratio, &room) ||
        __builtin_add_overflow(room, kAllowance, &room))
        return TSizeCheck::Fits;
    return need <= room ? TSizeCheck::Fits : TSizeCheck::TooLarge;
}

}  // namespace

bool TIEReadContext::Fits(uint64_t Width, uint64_t Height, uint64_t BytesPerPixel, uint64_t Ratio,
                          int64_t Stored) const
{
    // Same test as CheckSize without recording a reason; a negative Stored means the bytes left.
    return SizeCheck(Width, Height, BytesPerPixel, Ratio, Stored < 0 ? Left() : Stored) == TSizeCheck::Fits;
}

bool TIEReadContext::CheckSize(uint64_t Width, uint64_t Height, uint64_t BytesPerPixel, uint64_t Ratio,
                               int64_t Stored)
{
    switch (SizeCheck(Width, Height, BytesPerPixel, Ratio, Stored < 0 ? Left() : Stored)) {
    case TSizeCheck::Fits: return true;
    case TSizeCheck::Overflows: return Fail("image size overflows");
    default: return Fail("image larger than its data");
    }
}

bool TIEReadContext::Fail(const char* Reason)
{
    FReason = Reason;
    gLastReadFailure = Reason;
    // Also raises the progress abort flag, if any, so the caller stops; returns false for return
    // Fail(...).
    if (FProgress && FProgress->AbortFlag)
        FProgress->AbortFlag->store(true);
    return false;
}
