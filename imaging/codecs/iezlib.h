// Deflate and inflate over other streams (plain zlib streams: header, deflate
// data, checksum), plus one-call forms for buffers, strings and whole streams.
// zlib failures raise EZCompressionError or EZDecompressionError with zlib's
// message for the code; operations a one-way stream cannot do raise "Invalid
// ZStream operation!".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

struct z_stream_s;

enum TZCompressionLevel { zcNone, zcFastest, zcDefault, zcMax };

DC_EXCEPTION_KIND(EZLibError, Exception)
DC_EXCEPTION_KIND(EZCompressionError, EZLibError)
DC_EXCEPTION_KIND(EZDecompressionError, EZLibError)

// Shared bookkeeping: the other stream (not owned) and the last position
// known in it, so several z-streams may take turns on one stream.
class TCustomZStream : public TStream {
public:
    ~TCustomZStream() override;
    TCustomZStream(const TCustomZStream&) = delete;
    TCustomZStream& operator=(const TCustomZStream&) = delete;

    // Fired after each buffer moved to or from the other stream.
    std::function<void(TCustomZStream& Sender)> OnProgress;

protected:
    explicit TCustomZStream(TStream& Strm);
    virtual void DoProgress();
    // Puts the other stream back where this one left it.
    void RestorePosition();

    static constexpr int32_t BufferSize = 65536;
    TStream& FStrm;
    int64_t FStrmPos;
    std::unique_ptr<z_stream_s> FZRec;
    std::unique_ptr<uint8_t[]> FBuffer;
};

// Write-only. The data is complete only after Finish (or the destructor,
// which finishes too but swallows a failure: call Finish when it matters).
class TZCompressionStream : public TCustomZStream {
public:
    TZCompressionStream(TStream& Dest, TZCompressionLevel CompressionLevel = zcDefault);
    ~TZCompressionStream() override;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    // Only Seek(0, soCurrent), giving the bytes taken in so far.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    // Flushes everything to the destination; later writes raise.
    void Finish();
    // (1 - out / in) x 100; 0 before any input.
    float GetCompressionRate() const;

private:
    void WriteOut(int64_t Count);
    bool FFinished = false;
    bool FEnded = false;
};

// Read-only, from the source's position at construction.
class TZDecompressionStream : public TCustomZStream {
public:
    explicit TZDecompressionStream(TStream& Source);
    ~TZDecompressionStream() override;

    // Reads until Count bytes or the end of the compressed data; at the end
    // the source stands right after it.
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    // Forward moves read and discard; Seek(0, soBeginning) restarts at the
    // position the stream started from; a move to where it already is does
    // nothing; anything backwards raises. Gives the bytes delivered.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

private:
    void Discard(int64_t Count);
    int64_t FStartPos;
    bool FStreamEnd = false;
};

// One-call forms. ZDecompress's estimate is the first output size (0: none).
void ZCompress(const void* InBuf, int64_t InBytes, std::vector<uint8_t>& OutBuf,
               TZCompressionLevel Level = zcDefault);
void ZDecompress(const void* InBuf, int64_t InBytes, std::vector<uint8_t>& OutBuf, int64_t OutEstimate = 0);
std::string ZCompressStr(const std::string& s, TZCompressionLevel Level = zcDefault);
std::string ZDecompressStr(const std::string& s);
// From the input's position to its end.
void ZCompressStream(TStream& InStream, TStream& OutStream, TZCompressionLevel Level = zcDefault);
void ZDecompressStream(TStream& InStream, TStream& OutStream);
