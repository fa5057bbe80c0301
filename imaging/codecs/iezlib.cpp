/*
 * Wraps zlib's deflate and inflate as TStream classes and as one-call helpers. Both stream classes
 * share a base that remembers where they stand in the other stream and seeks back there before
 * each transfer. The compressor lets deflate fill a 64 KiB buffer and writes it out each time it
 * is full. The decompressor refills that buffer from the source whenever inflate has used it up.
 * The one-call forms either grow a vector or pump 32 KiB blocks between two streams, and every
 * zlib code goes through CCheck or DCheck, which turn negative codes into exceptions.
 */
#include "imaging/codecs/iezlib.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

const char* const InvalidOperation = "Invalid ZStream operation!";

// Codes not listed, non-negative ones included, give an empty message.
std::string ZMessage(int code)
{
    switch (code) {
    case Z_ERRNO: return "file error";
    case Z_STREAM_ERROR: return "stream error";
    case Z_DATA_ERROR: return "data error";
    case Z_MEM_ERROR: return "insufficient memory";
    case Z_BUF_ERROR: return "buffer error";
    case Z_VERSION_ERROR: return "incompatible version";
    default: return "";
    }
}

// Non-negative codes come back, so callers can test for Z_STREAM_END on the same line.
int CCheck(int code)
{
    if (code < 0)
        throw EZCompressionError(ZMessage(code));
    return code;
}

// A preset dictionary cannot be had here: such data is as good as corrupt
// (left alone, the read loops would wait for it for ever).
int DCheck(int code)
{
    if (code == Z_NEED_DICT)
        code = Z_DATA_ERROR;
    if (code < 0)
        throw EZDecompressionError(ZMessage(code));
    return code;
}

// zcDefault, and any value outside the enumeration, get zlib's default level.
int ZLevel(TZCompressionLevel level)
{
    switch (level) {
    case zcNone: return 0;
    case zcFastest: return 1;
    case zcMax: return 9;
    case zcDefault: break;
    }
    return Z_DEFAULT_COMPRESSION;
}

// avail_in and avail_out are uInt, so longer counts are fed in pieces: with a 32-bit uInt,
// 5,000,000,000 goes in as 4,294,967,295 and then 705,032,705.
uInt Chunk(int64_t n)
{
    return static_cast<uInt>(std::min<int64_t>(n, UINT_MAX));
}

} // namespace

// --- TCustomZStream ---------------------------------------------------------------

TCustomZStream::TCustomZStream(TStream& Strm)
    : FStrm(Strm), FStrmPos(Strm.Position()), FZRec(std::make_unique<z_stream_s>()),
      FBuffer(std::make_unique<uint8_t[]>(BufferSize))
{
}

TCustomZStream::~TCustomZStream() = default;

void TCustomZStream::DoProgress()
{
    if (OnProgress)
        OnProgress(*this);
}

// Seeks only when the stream has moved, so a stream used by a single wrapper is never sought.
void TCustomZStream::RestorePosition()
{
    if (FStrm.Position() != FStrmPos)
        FStrm.SetPosition(FStrmPos);
}

// --- TZCompressionStream --------------------------------------------------------------

TZCompressionStream::TZCompressionStream(TStream& Dest, TZCompressionLevel CompressionLevel) : TCustomZStream(Dest)
{
    FZRec->next_out = FBuffer.get();
    FZRec->avail_out = BufferSize;
    CCheck(deflateInit(FZRec.get(), ZLevel(CompressionLevel)));
}

// Finish raises no error here; deflateEnd runs only if Finish has not already ended the state, so
// it never runs twice.
TZCompressionStream::~TZCompressionStream()
{
    try {
        Finish();
    } catch (...) {
        // Nothing can be reported from here.
    }
    if (!FEnded)
        deflateEnd(FZRec.get());
}

// After the first Count bytes go out, the whole buffer is handed back to deflate.
void TZCompressionStream::WriteOut(int64_t Count)
{
    RestorePosition();
    FStrm.WriteBuffer(FBuffer.get(), Count);
    FStrmPos = FStrm.Position();
    FZRec->next_out = FBuffer.get();
    FZRec->avail_out = BufferSize;
    DoProgress();
}

int64_t TZCompressionStream::Read(void*, int64_t)
{
    throw EZCompressionError(InvalidOperation);
}

int64_t TZCompressionStream::Write(const void* Buffer, int64_t Count)
{
    if (FFinished)
        throw EZCompressionError(InvalidOperation);
    if (Count <= 0)
        return 0;
    auto* p = static_cast<const uint8_t*>(Buffer);
    int64_t left = Count;
    // Deflate runs until it has taken the whole chunk. Each full buffer is written out, and a
    // partly filled buffer waits for later writes or Finish.
    while (left > 0) {
        const uInt n = Chunk(left);
        FZRec->next_in = const_cast<Bytef*>(p);
        FZRec->avail_in = n;
        while (FZRec->avail_in > 0) {
            CCheck(deflate(FZRec.get(), Z_NO_FLUSH));
            if (FZRec->avail_out == 0)
                WriteOut(BufferSize);
        }
        p += n;
        left -= n;
    }
    return Count;
}

int64_t TZCompressionStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    // total_in, the bytes taken in so far, serves as the position.
    if (Offset == 0 && Origin == soCurrent)
        return static_cast<int64_t>(FZRec->total_in);
    throw EZCompressionError(InvalidOperation);
}

void TZCompressionStream::Finish()
{
    if (FFinished)
        return;
    // The flag is set before any work, so a Finish that fails is not tried again by the
    // destructor, and later writes still raise.
    FFinished = true;
    FZRec->next_in = nullptr;
    FZRec->avail_in = 0;
    try {
        // Z_FINISH is repeated until deflate reports the end, writing out each buffer it fills;
        // the partly filled rest follows after the loop.
        for (;;) {
            const int r = CCheck(deflate(FZRec.get(), Z_FINISH));
            if (FZRec->avail_out == 0)
                WriteOut(BufferSize);
            if (r == Z_STREAM_END)
                break;
        }
        const int64_t rest = BufferSize - FZRec->avail_out;
        if (rest > 0)
            WriteOut(rest);
    } catch (...) {
        // FEnded stops the destructor from ending the state a second time.
        deflateEnd(FZRec.get());
        FEnded = true;
        throw;
    }
    deflateEnd(FZRec.get());
    FEnded = true;
}

float TZCompressionStream::GetCompressionRate() const
{
    if (FZRec->total_in == 0)
        return 0;
    // For example, 1000 bytes in and 250 out give (1 - 0.25) x 100 = 75; output larger than the
    // input gives a negative rate.
    return static_cast<float>((1.0 - static_cast<double>(FZRec->total_out) / static_cast<double>(FZRec->total_in)) *
                              100.0);
}

// --- TZDecompressionStream --------------------------------------------------------------

TZDecompressionStream::TZDecompressionStream(TStream& Source) : TCustomZStream(Source), FStartPos(FStrmPos)
{
    FZRec->next_in = FBuffer.get();
    // An empty input makes the first Read fill the buffer from the source.
    FZRec->avail_in = 0;
    DCheck(inflateInit(FZRec.get()));
}

TZDecompressionStream::~TZDecompressionStream()
{
    inflateEnd(FZRec.get());
}

int64_t TZDecompressionStream::Read(void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(Buffer);
    int64_t left = Count;
    while (left > 0 && !FStreamEnd) {
        const uInt room = Chunk(left);
        FZRec->next_out = out;
        FZRec->avail_out = room;
        while (FZRec->avail_out > 0 && !FStreamEnd) {
            bool dry = false;
            // The source is read only when inflate has used up all input, and always from this
            // wrapper's own position.
            if (FZRec->avail_in == 0) {
                RestorePosition();
                const int64_t got = FStrm.Read(FBuffer.get(), BufferSize);
                if (got > 0) {
                    FZRec->next_in = FBuffer.get();
                    FZRec->avail_in = static_cast<uInt>(got);
                    FStrmPos = FStrm.Position();
                    DoProgress();
                } else {
                    dry = true;
                }
            }
            // With the source dry inflate may still hold output of the
            // input it has taken; it says so by making progress.
            const int r = inflate(FZRec.get(), Z_NO_FLUSH);
            // With no more input and no progress, Read returns what it has, so truncated data
            // gives a short read instead of an exception.
            if (dry && r == Z_BUF_ERROR)
                break;
            if (DCheck(r) == Z_STREAM_END)
                FStreamEnd = true;
        }
        // room - avail_out is what inflate wrote into the caller's buffer during this pass.
        const uInt done = room - FZRec->avail_out;
        out += done;
        left -= done;
        if (FZRec->avail_out > 0)
            break;  // the source ran dry or the data ended
    }
    // Leave the source right after the compressed data.
    if (FStreamEnd && FZRec->avail_in > 0) {
        RestorePosition();
        FStrm.Seek(-static_cast<int64_t>(FZRec->avail_in), soCurrent);
        FStrmPos = FStrm.Position();
        FZRec->avail_in = 0;
    }
    return Count - left;
}

int64_t TZDecompressionStream::Write(const void*, int64_t)
{
    throw EZDecompressionError(InvalidOperation);
}

void TZDecompressionStream::Discard(int64_t Count)
{
    uint8_t buf[8192];
    while (Count > 0) {
        const int64_t n = std::min<int64_t>(Count, sizeof buf);
        // Data that ends before Count bytes raises EReadError.
        if (Read(buf, n) != n)
            throw EReadError("Stream read error");
        Count -= n;
    }
}

int64_t TZDecompressionStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    // total_out, the bytes delivered so far, is the position this stream reports.
    const int64_t delivered = static_cast<int64_t>(FZRec->total_out);
    if (Origin == soBeginning && Offset == 0) {
        DCheck(inflateReset(FZRec.get()));
        FZRec->next_in = FBuffer.get();
        FZRec->avail_in = 0;
        FStreamEnd = false;
        // Restarting resets inflate and reads the source again from where construction found it.
        FStrm.SetPosition(FStartPos);
        FStrmPos = FStartPos;
    } else if (Origin == soBeginning && Offset == delivered) {
        // Already there.
    } else if ((Origin == soCurrent && Offset >= 0) || (Origin == soBeginning && Offset > delivered)) {
        // Moves forward by decoding and dropping: with 1000 bytes delivered, Seek(1500,
        // soBeginning) discards 500. Seek(0, soCurrent) discards nothing and just gives the
        // position.
        Discard(Origin == soCurrent ? Offset : Offset - delivered);
    } else if (Origin == soEnd && Offset == 0) {
        uint8_t buf[8192];
        // Reads to the end of the data, so the result is the full decoded size.
        while (Read(buf, sizeof buf) > 0) {
        }
    } else {
        throw EZDecompressionError(InvalidOperation);
    }
    return static_cast<int64_t>(FZRec->total_out);
}

// --- one-call forms ----------------------------------------------------------------------

void ZCompress(const void* InBuf, int64_t InBytes, std::vector<uint8_t>& OutBuf, TZCompressionLevel Level)
{
    OutBuf.clear();
    InBytes = std::max<int64_t>(InBytes, 0);
    z_stream z{};
    // The starting size is the input plus a tenth plus 12, rounded up to 256: for 1000 bytes, 1112
    // rounds to 1280.
    size_t size = static_cast<size_t>((InBytes + InBytes / 10 + 12 + 255) / 256 * 256);
    OutBuf.resize(size);
    CCheck(deflateInit(&z, ZLevel(Level)));
    try {
        z.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(InBuf));
        z.avail_in = Chunk(InBytes);
        // Input beyond one uInt chunk is held back. Z_FINISH is asked for only once every byte has
        // been handed in.
        int64_t inLeft = InBytes - z.avail_in;
        z.next_out = OutBuf.data();
        z.avail_out = Chunk(static_cast<int64_t>(size));
        for (;;) {
            const int r = CCheck(deflate(&z, inLeft > 0 ? Z_NO_FLUSH : Z_FINISH));
            if (r == Z_STREAM_END)
                break;
            if (z.avail_in == 0 && inLeft > 0) {
                z.avail_in = Chunk(inLeft);
                inLeft -= z.avail_in;
            }
            if (z.avail_out == 0) {
                // When the output is full it grows by 256 bytes, and deflate goes on writing after
                // the bytes already produced.
                const size_t used = size;
                size += 256;
                OutBuf.resize(size);
                z.next_out = OutBuf.data() + used;
                z.avail_out = 256;
            }
        }
    } catch (...) {
        deflateEnd(&z);
        OutBuf.clear();
        throw;
    }
    // Cuts off the unused tail of the buffer.
    OutBuf.resize(static_cast<size_t>(z.total_out));
    CCheck(deflateEnd(&z));
}

void ZDecompress(const void* InBuf, int64_t InBytes, std::vector<uint8_t>& OutBuf, int64_t OutEstimate)
{
    OutBuf.clear();
    InBytes = std::max<int64_t>(InBytes, 0);
    // The growth step is the input size rounded up to 256, at least 256: 1000 bytes give 1024.
    // Without an estimate, the first size is that step.
    const size_t step = static_cast<size_t>(std::max<int64_t>((InBytes + 255) / 256 * 256, 256));
    size_t size = OutEstimate > 0 ? static_cast<size_t>(OutEstimate) : step;
    OutBuf.resize(size);
    z_stream z{};
    z.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(InBuf));
    z.avail_in = Chunk(InBytes);
    DCheck(inflateInit(&z));
    try {
        z.next_out = OutBuf.data();
        z.avail_out = Chunk(static_cast<int64_t>(size));
        for (;;) {
            // Truncated data makes inflate answer "buffer error".
            if (DCheck(inflate(&z, Z_NO_FLUSH)) == Z_STREAM_END)
                break;
            if (z.avail_out == 0) {
                const size_t used = size;
                size += step;
                OutBuf.resize(size);
                z.next_out = OutBuf.data() + used;
                z.avail_out = Chunk(static_cast<int64_t>(step));
            }
        }
    } catch (...) {
        inflateEnd(&z);
        OutBuf.clear();
        throw;
    }
    // Cuts off the unused tail of the buffer.
    OutBuf.resize(static_cast<size_t>(z.total_out));
    DCheck(inflateEnd(&z));
}

std::string ZCompressStr(const std::string& s, TZCompressionLevel Level)
{
    std::vector<uint8_t> out;
    ZCompress(s.data(), static_cast<int64_t>(s.size()), out, Level);
    // Each byte is copied, zeros included, so the string may hold embedded nulls.
    return std::string(out.begin(), out.end());
}

std::string ZDecompressStr(const std::string& s)
{
    std::vector<uint8_t> out;
    ZDecompress(s.data(), static_cast<int64_t>(s.size()), out);
    return std::string(out.begin(), out.end());
}

namespace {

constexpr int32_t StreamBufferSize = 32768;

// Runs one direction of a whole-stream conversion: Step(flush) is deflate or
// inflate, each produced block goes to Out.
template <typename Step, typename Check>
void PumpStream(z_stream& z, TStream& In, TStream& Out, Step step, Check check)
{
    std::vector<uint8_t> inBuf(StreamBufferSize), outBuf(StreamBufferSize);
    bool ended = false;
    // First phase: each block read from In is run with Z_NO_FLUSH. When inflate reports the end,
    // the function returns and the rest of the block is dropped, since it has already been read.
    for (;;) {
        const int64_t got = In.Read(inBuf.data(), StreamBufferSize);
        if (got <= 0)
            break;
        z.next_in = inBuf.data();
        z.avail_in = static_cast<uInt>(got);
        do {
            z.next_out = outBuf.data();
            z.avail_out = StreamBufferSize;
            int r = step(&z, Z_NO_FLUSH);
            // No progress possible without more input: not an error here.
            if (r != Z_BUF_ERROR)
                check(r);
            Out.WriteBuffer(outBuf.data(), StreamBufferSize - z.avail_out);
            if (r == Z_BUF_ERROR)
                break;
            if (r == Z_STREAM_END) {
                ended = true;
                break;
            }
        } while (z.avail_in > 0 || z.avail_out == 0);
        if (ended)
            return;
    }
    z.next_in = nullptr;
    z.avail_in = 0;
    for (;;) {
        z.next_out = outBuf.data();
        z.avail_out = StreamBufferSize;
        // On incomplete data, inflate answers Z_FINISH with Z_BUF_ERROR, which DCheck raises.
        const int r = check(step(&z, Z_FINISH));
        Out.WriteBuffer(outBuf.data(), StreamBufferSize - z.avail_out);
        if (r == Z_STREAM_END)
            return;
    }
}

} // namespace

void ZCompressStream(TStream& InStream, TStream& OutStream, TZCompressionLevel Level)
{
    z_stream z{};
    CCheck(deflateInit(&z, ZLevel(Level)));
    try {
        // deflate is the step and CCheck the check. On a failure the state is ended before the
        // exception goes on.
        PumpStream(z, InStream, OutStream, deflate, CCheck);
    } catch (...) {
        deflateEnd(&z);
        throw;
    }
    // deflateEnd's result is checked too, so it can still raise after all the output is written.
    CCheck(deflateEnd(&z));
}

void ZDecompressStream(TStream& InStream, TStream& OutStream)
{
    z_stream z{};
    DCheck(inflateInit(&z));
    try {
        PumpStream(z, InStream, OutStream, inflate, DCheck);
    } catch (...) {
        inflateEnd(&z);
        throw;
    }
    DCheck(inflateEnd(&z));
}
