/*
 * Provides memory and temporary-file helpers, buffered read and write streams over another stream,
 * and a base64 encoder. The read stream keeps a window of the source's bytes starting where it was
 * last loaded and refills it whenever the position leaves it. The write stream gathers small
 * writes and passes whole-buffer runs straight through, flushing before seeks and on destruction.
 * The encoder reads its input in chunks and writes text in pieces of about 16 KiB.
 */
#include "imaging/core/ieutils_streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "imaging/core/vivezuzio_defs_temp.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/base/SystemInfo.h"

int32_t IEGetFreeMemory()
{
    // Memory above the 32-bit signed range reports as 0x7FFFFFFF.
    return static_cast<int32_t>(std::clamp<int64_t>(AvailablePhysicalMemory(), 0, 0x7FFFFFFF));
}

void* IESystemAlloc(size_t Size)
{
    return PageAlloc(Size);
}

void IESystemFree(void*& P)
{
    PageFree(P);
    // Clears the caller's pointer so it does not keep the freed address.
    P = nullptr;
}

std::string IEGetTempFileName(const std::string& Prefix, const std::string& Folder)
{
    // 2^31 names: a thousand collisions in a row mean something else is wrong.
    for (int attempt = 0;; ++attempt) {
        // Plain concatenation: Folder must already end with a path delimiter.
        std::string name = Folder + Prefix + "-" + IntToHex(TempRandom(), 8) + ".tmp";
        if (CreateFileExclusive(name))
            return name;
        // errno is read before any other call could change it. Only a name that already exists is
        // retried, up to 1001 attempts; any other error throws at once.
        const int err = errno;  // left by the failed open
        if (err != EEXIST || attempt >= 1000)
            throw EFCreateError("Cannot create file \"" + name + "\". " + SysErrorMessage(err));
    }
}

std::string IEGetTempFileName2()
{
    // A folder set without its trailing "/" still means that folder.
    const std::string folder = DefTEMPPATH.empty() ? GetTempPath() : IncludeTrailingPathDelimiter(DefTEMPPATH);
    return IEGetTempFileName("ietemp", folder);
}

namespace {

int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

int64_t SaturatingSub(int64_t a, int64_t b)
{
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r))
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

}  // namespace

// --- TIEBufferedReadStream -------------------------------------------------

TIEBufferedReadStream::TIEBufferedReadStream(TStream* Source, int32_t BufferSize) : FStream(Source)
{
    // Size and position are read once; later changes to the source's size show only as short
    // reads.
    FStreamSize = FStream->GetSize();
    FPosition = FStream->GetPosition();
    AllocBufferSize(BufferSize);
}

void TIEBufferedReadStream::AllocBufferSize(int32_t Size)
{
    Size = std::max<int32_t>(Size, 1);
    // The bytes are left uninitialised; only the first FBufferFill are valid.
    FBuffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(Size));
    FBufferSize = Size;
    LoadData();
}

void TIEBufferedReadStream::LoadData()
{
    FBufferStart = FPosition;
    FBufferFill = 0;
    // A window outside the source, or one whose seek fails, stays empty, which makes Read stop.
    if (FPosition < 0 || FPosition >= FStreamSize)
        return;
    const int64_t want = std::min<int64_t>(FBufferSize, FStreamSize - FPosition);
    if (FStream->Seek(FPosition, soBeginning) != FPosition)
        return;
    // A source that shrank since construction gives fewer bytes; reads stop there.
    FBufferFill = static_cast<int32_t>(std::clamp<int64_t>(FStream->Read(FBuffer.get(), want), 0, want));
}

int64_t TIEBufferedReadStream::Read(void* Buffer, int64_t Count)
{
    if (Count <= 0 || FPosition < 0 || FPosition >= FStreamSize)
        return 0;
    const int64_t n = std::min(Count, FStreamSize - FPosition);
    // A request larger than the buffer grows it so the copy needs one source read; growing reloads
    // the window at the current position.
    if (n > FBufferSize)
        AllocBufferSize(static_cast<int32_t>(std::min<int64_t>(n, std::numeric_limits<int32_t>::max())));
    auto* dst = static_cast<uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < n) {
        // Refill whenever the position leaves the window. Example: 4096-byte window at 0, position
        // 4000, 200 wanted: 96 bytes are copied, then the window reloads at 4096 and gives the
        // other 104.
        if (FPosition < FBufferStart || FPosition >= FBufferStart + FBufferFill) {
            LoadData();
            if (FBufferFill == 0)
                break;
        }
        const int64_t off = FPosition - FBufferStart;
        const int64_t k = std::min(n - done, FBufferFill - off);
        std::memcpy(dst + done, FBuffer.get() + off, static_cast<size_t>(k));
        done += k;
        FPosition += k;
    }
    return done;
}

int64_t TIEBufferedReadStream::Write(const void*, int64_t)
{
    throw Exception("TIEBufferedReadStream cannot write!");
}

int64_t TIEBufferedReadStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t np = FPosition;
    switch (Origin) {
    case soBeginning: np = Offset; break;
    // Saturating, so a huge offset pins the position at the extreme instead of wrapping; Read then
    // returns 0.
    case soCurrent: np = SaturatingAdd(FPosition, Offset); break;
    // Counts back from the end, as TNulStream does; the position is not clamped.
    case soEnd: np = SaturatingSub(FStreamSize, Offset); break;
    }
    if (np != FPosition) {
        FPosition = np;
        // Moves inside the held bytes need no refill.
        if (FPosition < FBufferStart || FPosition >= FBufferStart + FBufferFill)
            LoadData();
    }
    return FPosition;
}

// --- TIEBufferedWriteStream ------------------------------------------------

TIEBufferedWriteStream::TIEBufferedWriteStream(TStream* Destination, int32_t BufferSize)
    : FStream(Destination), FBufferSize(std::max<int32_t>(BufferSize, 1))
{
    FBuffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(FBufferSize));
}

TIEBufferedWriteStream::~TIEBufferedWriteStream()
{
    try {
        FlushData();
    } catch (...) {
        // A destructor cannot report; callers that care flush first.
    }
}

int64_t TIEBufferedWriteStream::Read(void*, int64_t)
{
    throw Exception("TIEBufferedWriteStream cannot read!");
}

int64_t TIEBufferedWriteStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    auto* src = static_cast<const uint8_t*>(Buffer);
    int64_t left = Count;
    while (left > 0) {
        // Bypassing only an empty buffer keeps the bytes in order. Example with a 1000-byte
        // buffer: writing 2500 sends 2000 directly and buffers 500.
        if (FBufferPos == 0 && left >= FBufferSize) {
            // Whole buffers' worth goes straight through; same bytes, one copy less.
            const int64_t k = left - left % FBufferSize;
            FStream->WriteBuffer(src, k);
            src += k;
            left -= k;
            continue;
        }
        const int64_t k = std::min<int64_t>(left, FBufferSize - FBufferPos);
        std::memcpy(FBuffer.get() + FBufferPos, src, static_cast<size_t>(k));
        FBufferPos += static_cast<int32_t>(k);
        src += k;
        left -= k;
        if (FBufferPos == FBufferSize)
            FlushData();
    }
    // Always the full count; a failure can only surface from the destination's calls.
    return Count;
}

void TIEBufferedWriteStream::FlushData()
{
    if (FBufferPos == 0)
        return;
    const int32_t n = FBufferPos;
    // Cleared before writing, so if the write throws, those bytes are dropped rather than written
    // again by a later flush.
    FBufferPos = 0;
    FStream->WriteBuffer(FBuffer.get(), n);
}

int64_t TIEBufferedWriteStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    // Pending bytes go to the old position before the destination moves.
    FlushData();
    return FStream->Seek(Offset, Origin);
}

// --- Base64 ----------------------------------------------------------------

void IEencode64(TStream& Stream, TStream& Text, int32_t LineLength)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Groups of four characters per line, at least one: LineLength 76 gives 19 groups; 0 or a
    // negative length gives 1.
    const int64_t groupsPerLine = std::max<int64_t>(1, (static_cast<int64_t>(LineLength) + 3) / 4);
    int64_t groups = 0;  // groups on the current line
    std::string out;

    auto emit = [&](const uint8_t* p, int n) {
        // Missing bytes count as zero and their characters become '=': the single byte 0x4D
        // encodes as "TQ==".
        const uint32_t v = (uint32_t(p[0]) << 16) | (n > 1 ? uint32_t(p[1]) << 8 : 0) | (n > 2 ? p[2] : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[v & 63] : '=';
        if (++groups == groupsPerLine) {
            out += '\n';
            groups = 0;
        }
        // Text goes out in pieces, so memory stays bounded for any input size.
        if (out.size() >= 16384) {
            Text.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
            out.clear();
        }
    };

    // Bytes are taken in chunks; up to two left over wait for the next chunk
    // so that groups stay whole when a read returns a count not divisible by 3.
    uint8_t buf[3072];
    int64_t have = 0;
    for (;;) {
        // New bytes land after the leftovers; the buffer size is a multiple of 3.
        const int64_t got = Stream.Read(buf + have, static_cast<int64_t>(sizeof buf) - have);
        if (got <= 0)
            break;
        have += got;
        int64_t i = 0;
        for (; i + 3 <= have; i += 3)
            emit(buf + i, 3);
        // At most two bytes remain, moved to the front for the next chunk.
        std::memmove(buf, buf + i, static_cast<size_t>(have - i));
        have -= i;
    }
    if (have > 0)
        emit(buf, static_cast<int>(have));
    // A nonempty output always ends with a newline; empty input writes nothing.
    if (groups > 0)
        out += '\n';
    if (!out.empty())
        Text.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}
