// The library's streams, temporary-file names, memory figures and Base64 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Streams.h"

// Available physical memory in bytes, clamped to 0 .. 0x7FFFFFFF so that a
// 32-bit count never wraps to zero or below on a machine with more memory.
int32_t IEGetFreeMemory();

// Zero-filled whole pages for bitmap memory; null when the system refuses.
void* IESystemAlloc(size_t Size);
// Frees a block of IESystemAlloc and clears the pointer.
void IESystemFree(void*& P);

// Folder + Prefix + "-" + eight upper-case hex digits + ".tmp". The file is
// created empty with mode 0600 before the name is returned, so no other
// process can take it between naming and use; an existing name is drawn
// again. Raises EFCreateError when the folder does not accept new files.
std::string IEGetTempFileName(const std::string& Prefix, const std::string& Folder);
// IEGetTempFileName("ietemp", ...) in DefTEMPPATH, or the system's
// temporary folder when that is empty.
std::string IEGetTempFileName2();

// A read-only buffered view of another stream (not owned), for codecs that
// read a few bytes at a time. The source's size is taken at construction and
// reads stop there.
//
// Seek from the end counts back: Seek(3, soEnd) over 10 bytes moves to 7,
// i.e. captured size - Offset. This is the opposite of TStream's soEnd and
// the codecs rely on it.
//
// The buffer grows to the largest single request, but never beyond the bytes
// left, so a huge count from a damaged file allocates nothing extra.
class TIEBufferedReadStream : public TStream {
public:
    TIEBufferedReadStream(TStream* Source, int32_t BufferSize);
    TIEBufferedReadStream(const TIEBufferedReadStream&) = delete;
    TIEBufferedReadStream& operator=(const TIEBufferedReadStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    // Raises Exception "TIEBufferedReadStream cannot write!".
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override { return FStreamSize; }

    // Replaces the buffer and refills it at the position.
    void AllocBufferSize(int32_t Size);
    // Refills the buffer at the position.
    void LoadData();

private:
    TStream* FStream;
    std::unique_ptr<uint8_t[]> FBuffer;
    int32_t FBufferSize = 0;
    int64_t FPosition = 0;
    // Source offset of the buffer's first byte and how many bytes it holds.
    int64_t FBufferStart = 0;
    int32_t FBufferFill = 0;
    int64_t FStreamSize = 0;
};

// A write-only buffered stream over a destination (not owned). Destroy or
// FlushData it before using the destination.
class TIEBufferedWriteStream : public TStream {
public:
    TIEBufferedWriteStream(TStream* Destination, int32_t BufferSize);
    // Flushes; a failure there cannot be reported, so call FlushData first
    // when it matters.
    ~TIEBufferedWriteStream() override;
    TIEBufferedWriteStream(const TIEBufferedWriteStream&) = delete;
    TIEBufferedWriteStream& operator=(const TIEBufferedWriteStream&) = delete;

    // Raises Exception "TIEBufferedWriteStream cannot read!".
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    // Flushes, then seeks the destination (TStream's own convention).
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    // Writes the held bytes; raises EWriteError when the destination takes fewer.
    void FlushData();
    // The held bytes come before the Count announced.
    void Reserve(int64_t Count) override { FStream->Reserve(int64_t(FBufferPos) + Count); }

private:
    TStream* FStream;
    std::unique_ptr<uint8_t[]> FBuffer;
    int32_t FBufferSize = 0;
    int32_t FBufferPos = 0;
};

// A memory stream over a caller's block, neither copied nor owned. It cannot
// grow: Write writes nothing and SetSize does nothing.
class TIEMemStream : public TCustomMemoryStream {
public:
    TIEMemStream(void* Buffer, int64_t Size) { SetPointer(Buffer, Size); }
    int64_t Write(const void*, int64_t) override { return 0; }
    void SetSize(int64_t) override {}
};

// Standard Base64 of the bytes from Stream's position to its end, written to
// Text in lines of ceil(LineLength / 4) groups (at least one). Each non-empty
// line ends with LF; the text export of images relies on that line break.
void IEencode64(TStream& Stream, TStream& Text, int32_t LineLength);
