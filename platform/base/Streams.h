// The framework's streams: an abstract TStream with 64-bit positions, a file
// stream and memory streams.
//
// Seek follows the framework: soEnd takes Size + Offset, so a negative offset
// moves back from the end. (Some library streams use the opposite sign on
// purpose; they say so.)
#pragma once

#include <cstdint>
#include <string>

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;

    // Copy up to Count bytes; return how many were moved. Count <= 0 moves nothing.
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

    virtual int64_t GetSize();
    virtual void SetSize(int64_t NewSize);
    int64_t GetPosition() { return Seek(0, soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
    int64_t Size() { return GetSize(); }
    int64_t Position() { return GetPosition(); }

    // Whole transfers: raise EReadError "Stream read error" / EWriteError
    // "Stream write error" when fewer bytes move.
    void ReadBuffer(void* Buffer, int64_t Count);
    void WriteBuffer(const void* Buffer, int64_t Count);

    // Copies Count bytes from Source's position (the whole of Source from its
    // start when Count is 0); returns the count copied.
    int64_t CopyFrom(TStream& Source, int64_t Count);

    // A hint that Count bytes are about to be written from the position; a
    // file takes its blocks for them at once instead of one page at a time.
    // Changes neither size nor contents; streams that cannot do it ignore it.
    virtual void Reserve(int64_t Count) { (void)Count; }
};

// A stream over an open POSIX file descriptor.
class THandleStream : public TStream {
public:
    explicit THandleStream(int Handle) : FHandle(Handle) {}
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;
    void Reserve(int64_t Count) override;
    int Handle() const { return FHandle; }

    // Whole transfers at Position that leave the stream's position alone:
    // raise EReadError "Stream read error" / EWriteError "Stream write error"
    // when fewer bytes move.
    void ReadBufferAt(void* Buffer, int64_t Count, int64_t Position);
    void WriteBufferAt(const void* Buffer, int64_t Count, int64_t Position);
    // Copies the first Count bytes to the same place in Dest inside the
    // kernel (sharing extents where the file system can); returns the count
    // copied, less when the kernel cannot copy between these files.
    int64_t KernelCopyTo(THandleStream& Dest, int64_t Count);

protected:
    int FHandle;
};

// File modes of the framework: an open mode or fmCreate, plus a share mode
// (accepted and ignored; POSIX files have no share locks).
enum : uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

// Raises EFCreateError "Cannot create file "%s". <reason>" or EFOpenError
// "Cannot open file "%s". <reason>" when the file cannot be had.
class TFileStream : public THandleStream {
public:
    TFileStream(const std::string& FileName, uint16_t Mode);
    ~TFileStream() override;
    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
};

// A stream over a block of memory that the descendant provides.
class TCustomMemoryStream : public TStream {
public:
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override { return FSize; }
    void* Memory() const { return FMemory; }
    void SaveToStream(TStream& Stream);
    void SaveToFile(const std::string& FileName);

protected:
    void SetPointer(void* Ptr, int64_t Size)
    {
        FMemory = static_cast<uint8_t*>(Ptr);
        FSize = Size;
    }
    uint8_t* FMemory = nullptr;
    int64_t FSize = 0;
    int64_t FPosition = 0;
};

// A growable memory stream that owns its block.
class TMemoryStream : public TCustomMemoryStream {
public:
    TMemoryStream() = default;
    ~TMemoryStream() override;
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;

    int64_t Write(const void* Buffer, int64_t Count) override;
    void SetSize(int64_t NewSize) override;
    void Clear();
    void LoadFromStream(TStream& Stream);
    void LoadFromFile(const std::string& FileName);

private:
    void SetCapacity(int64_t NewCapacity);
    int64_t FCapacity = 0;
};

// A stream over a std::string (bytes, not text).
class TStringStream : public TStream {
public:
    explicit TStringStream(std::string Data = {}) : FData(std::move(Data)) {}
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override { return static_cast<int64_t>(FData.size()); }
    void SetSize(int64_t NewSize) override;
    const std::string& DataString() const { return FData; }

private:
    std::string FData;
    int64_t FPosition = 0;
};
