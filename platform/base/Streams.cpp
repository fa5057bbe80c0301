/*
 * Implements the framework's streams over a file descriptor, a heap block and a std::string.
 * TStream supplies the whole-transfer helpers, which turn a short Read or Write into an exception,
 * and finds a size by seeking to the end and back; descendants supply Read, Write and Seek.
 * THandleStream retries calls interrupted by signals and stops at end of file or on error, leaving
 * callers to compare counts. TFileStream opens or creates the descriptor and closes it when
 * destroyed, and TMemoryStream grows its block in multiples of 8 KiB.
 */
#include "platform/base/Streams.h"

#include "platform/base/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Both seeks move the stream, so the old position is restored afterwards; on a descriptor that
// cannot seek, Seek gives -1 and that becomes the size.
int64_t TStream::GetSize()
{
    int64_t pos = Seek(0, soCurrent);
    int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

// Streams of fixed size ignore the request; the handle, memory and string streams override it.
void TStream::SetSize(int64_t)
{
}

void TStream::ReadBuffer(void* Buffer, int64_t Count)
{
    // A zero-byte transfer never calls Read, so it succeeds even at end of stream; any shorter
    // count raises.
    if (Count != 0 && Read(Buffer, Count) != Count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count)
{
    if (Count != 0 && Write(Buffer, Count) != Count)
        throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count)
{
    // Count 0 means the whole source, rewound first: a 100-byte source at position 40 still copies
    // all 100 bytes.
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.GetSize();
    }
    const int64_t result = Count;
    // Bytes move through a 60 KiB stack buffer, chunk by chunk; a short chunk raises, and earlier
    // chunks stay written.
    constexpr int64_t kBuf = 61440;
    char buf[kBuf];
    while (Count > 0) {
        int64_t n = std::min(Count, kBuf);
        Source.ReadBuffer(buf, n);
        WriteBuffer(buf, n);
        Count -= n;
    }
    return result;
}

// --- THandleStream ---------------------------------------------------------

int64_t THandleStream::Read(void* Buffer, int64_t Count)
{
    if (Count <= 0 || FHandle < 0)
        return 0;
    int64_t done = 0;
    auto* p = static_cast<char*>(Buffer);
    while (done < Count) {
        // Each call asks for at most 1 GiB; the loop ends at Count, at end of file (0) or on an
        // error other than EINTR, and returns what was gathered.
        ssize_t n = ::read(FHandle, p + done, static_cast<size_t>(std::min<int64_t>(Count - done, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t THandleStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0 || FHandle < 0)
        return 0;
    int64_t done = 0;
    auto* p = static_cast<const char*>(Buffer);
    while (done < Count) {
        // As in Read, a short count is returned rather than raised; WriteBuffer turns it into
        // EWriteError.
        ssize_t n = ::write(FHandle, p + done, static_cast<size_t>(std::min<int64_t>(Count - done, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    // lseek failures, including a handle of -1, come back as -1.
    int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(FHandle, static_cast<off_t>(Offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

void THandleStream::SetSize(int64_t NewSize)
{
    // ftruncate leaves the descriptor's offset alone, so it is moved back to the new end when it
    // would lie beyond it.
    int64_t pos = Seek(0, soCurrent);
    if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
        throw EStreamError("Stream write error");
    if (pos > NewSize)
        Seek(NewSize, soBeginning);
}

void THandleStream::Reserve(int64_t Count)
{
    // FALLOC_FL_KEEP_SIZE allocates blocks from the current offset without changing the file's
    // length, so GetSize is unaffected.
    const off_t pos = ::lseek(FHandle, 0, SEEK_CUR);
    // Only a hint: pipes, devices and file systems without the call refuse it.
    if (Count > 0 && pos >= 0)
        (void)::fallocate(FHandle, FALLOC_FL_KEEP_SIZE, pos, static_cast<off_t>(Count));
}

void THandleStream::ReadBufferAt(void* Buffer, int64_t Count, int64_t Position)
{
    auto* p = static_cast<uint8_t*>(Buffer);
    while (Count > 0) {
        // pread takes its own offset, so the descriptor's position stays put; the loop advances
        // Position after partial reads and treats 0 (end of file) as failure.
        ssize_t n = ::pread(FHandle, p, static_cast<size_t>(Count), static_cast<off_t>(Position));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EReadError("Stream read error");
        p += n;
        Count -= n;
        Position += n;
    }
}

void THandleStream::WriteBufferAt(const void* Buffer, int64_t Count, int64_t Position)
{
    auto* p = static_cast<const uint8_t*>(Buffer);
    while (Count > 0) {
        ssize_t n = ::pwrite(FHandle, p, static_cast<size_t>(Count), static_cast<off_t>(Position));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EWriteError("Stream write error");
        p += n;
        Count -= n;
        Position += n;
    }
}

int64_t THandleStream::KernelCopyTo(THandleStream& Dest, int64_t Count)
{
    // Both offsets start at 0 and are advanced by the kernel through these pointers, so bytes
    // 0..Count-1 are copied whatever either stream's position is.
    loff_t in = 0, out = 0;
    int64_t left = Count;
    while (left > 0) {
        ssize_t n = ::copy_file_range(FHandle, &in, Dest.FHandle, &out, static_cast<size_t>(left), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // A pair of files the kernel cannot copy between, or the end of the source, stops the
        // loop; the result then falls short of Count.
        if (n <= 0)
            break;
        left -= n;
    }
    return Count - left;
}

// --- TFileStream -----------------------------------------------------------

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode)
    : THandleStream(-1), FFileName(FileName)
{
    // fmCreate fills the high byte, so fmCreate | fmShareDenyWrite (0xFF20) still masks to 0xFF00
    // and creates; an existing file is truncated.
    if (Mode == fmCreate || (Mode & 0xFF00) == fmCreate) {
        FHandle = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (FHandle < 0)
            throw EFCreateError("Cannot create file \"" + FileName + "\". " + SysErrorMessage(errno));
    } else {
        // The low two bits pick the access; share flags lie outside this mask and change nothing.
        int access = (Mode & 3) == fmOpenWrite ? O_WRONLY : (Mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
        FHandle = ::open(FileName.c_str(), access | O_CLOEXEC);
        if (FHandle >= 0) {
            struct stat st;
            // Opening a directory read-only succeeds in POSIX, so it is refused here and reported
            // with the EISDIR message.
            if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
                ::close(FHandle);
                FHandle = -1;
                errno = EISDIR;
            }
        }
        if (FHandle < 0)
            throw EFOpenError("Cannot open file \"" + FileName + "\". " + SysErrorMessage(errno));
    }
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

// --- TCustomMemoryStream ---------------------------------------------------

int64_t TCustomMemoryStream::Read(void* Buffer, int64_t Count)
{
    if (Count <= 0 || FPosition < 0 || FPosition >= FSize)
        return 0;
    int64_t n = std::min(Count, FSize - FPosition);
    std::memcpy(Buffer, FMemory + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    // No clamping: the position may go negative or past FSize; Read then returns 0 and
    // TMemoryStream::Write refuses a negative position.
    switch (Origin) {
    case soBeginning: FPosition = Offset; break;
    case soCurrent: FPosition += Offset; break;
    case soEnd: FPosition = FSize + Offset; break;
    }
    return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream& Stream)
{
    if (FSize != 0)
        Stream.WriteBuffer(FMemory, FSize);
}

void TCustomMemoryStream::SaveToFile(const std::string& FileName)
{
    TFileStream f(FileName, fmCreate);
    SaveToStream(f);
}

// --- TMemoryStream ---------------------------------------------------------

TMemoryStream::~TMemoryStream()
{
    std::free(FMemory);
}

void TMemoryStream::SetCapacity(int64_t NewCapacity)
{
    // Callers pass sizes already rounded to 8 KiB, except Clear's 0, which frees the block.
    if (NewCapacity == FCapacity)
        return;
    if (NewCapacity == 0) {
        std::free(FMemory);
        FMemory = nullptr;
        FCapacity = 0;
        return;
    }
    void* p = std::realloc(FMemory, static_cast<size_t>(NewCapacity));
    if (!p)
        OutOfMemoryError();
    FMemory = static_cast<uint8_t*>(p);
    FCapacity = NewCapacity;
}

void TMemoryStream::SetSize(int64_t NewSize)
{
    if (NewSize < 0)
        NewSize = 0;
    // Capacity only grows here, rounded up to 8 KiB (10000 becomes 16384); shrinking keeps the
    // block and lowers FSize only.
    if (NewSize > FCapacity)
        SetCapacity((NewSize + 0x1FFF) & ~int64_t(0x1FFF));
    FSize = NewSize;
    if (FPosition > NewSize)
        FPosition = NewSize;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0 || FPosition < 0)
        return 0;
    int64_t end = FPosition + Count;
    if (end > FSize) {
        if (end > FCapacity) {
            // Growth is at least a quarter of the current capacity, then rounded: capacity 8192
            // and a write ending at 8200 give max(8200, 10240) = 10240, rounded to 16384.
            int64_t grow = std::max(end, FCapacity + FCapacity / 4);
            SetCapacity((grow + 0x1FFF) & ~int64_t(0x1FFF));
        }
        // A write past the end first zero-fills the gap between the old size and the position.
        if (FPosition > FSize)
            std::memset(FMemory + FSize, 0, static_cast<size_t>(FPosition - FSize));
        FSize = end;
    }
    std::memcpy(FMemory + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition = end;
    return Count;
}

void TMemoryStream::Clear()
{
    SetCapacity(0);
    FSize = 0;
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream)
{
    // Loads the whole source from its start, not from its current position, and leaves this stream
    // at 0.
    Stream.SetPosition(0);
    int64_t n = Stream.GetSize();
    SetSize(n);
    if (n != 0)
        Stream.ReadBuffer(FMemory, n);
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName)
{
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

// --- TStringStream ---------------------------------------------------------

int64_t TStringStream::Read(void* Buffer, int64_t Count)
{
    int64_t size = GetSize();
    if (Count <= 0 || FPosition < 0 || FPosition >= size)
        return 0;
    int64_t n = std::min(Count, size - FPosition);
    std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TStringStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0 || FPosition < 0)
        return 0;
    // resize pads with zero bytes, so writing past the end leaves zeros in the gap.
    if (FPosition + Count > GetSize())
        FData.resize(static_cast<size_t>(FPosition + Count));
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition += Count;
    return Count;
}

int64_t TStringStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    switch (Origin) {
    case soBeginning: FPosition = Offset; break;
    case soCurrent: FPosition += Offset; break;
    case soEnd: FPosition = GetSize() + Offset; break;
    }
    return FPosition;
}

void TStringStream::SetSize(int64_t NewSize)
{
    FData.resize(static_cast<size_t>(std::max<int64_t>(NewSize, 0)));
    if (FPosition > NewSize)
        FPosition = NewSize;
}
