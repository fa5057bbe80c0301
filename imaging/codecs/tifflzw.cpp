#include "imaging/codecs/tifflzw.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/Streams.h"

namespace {

constexpr int32_t kClear = 256;
constexpr int32_t kEOI = 257;
constexpr int32_t kFirstFree = 258;
constexpr int32_t kTableSize = 4096;
constexpr int32_t kLongestString = 4096;

// The decoder's table keeps each string as its prefix code and last byte,
// with its length and first byte, so a string is written back to front
// straight into the output.
struct TLZWDecoder {
    const uint8_t* Data = nullptr;
    int64_t DataBits = 0;
    int64_t BitPos = 0;
    int32_t Chunk = 0;
    std::vector<uint8_t> Buffer;
    int32_t Buffered = 0;
    bool FirstChunk = true;
    bool Ended = false;
    bool Error = false;
    int32_t Width = 9;
    int32_t Count = kFirstFree;
    int32_t Prev = -1;
    uint16_t Prefix[kTableSize];
    uint16_t Length[kTableSize];
    uint8_t Suffix[kTableSize];
    uint8_t First[kTableSize];

    TLZWDecoder(const uint8_t* data, int32_t chunk, int32_t dataSize)
        : Data(data), DataBits(int64_t(std::max(dataSize, 0)) * 8), Chunk(std::max(chunk, 0)),
          Buffer(size_t(Chunk) + kLongestString + 8)
    {
        for (int32_t i = 0; i < 256; ++i) {
            Prefix[i] = 0;
            Length[i] = 1;
            Suffix[i] = uint8_t(i);
            First[i] = uint8_t(i);
        }
        Length[kClear] = Length[kEOI] = 0;
    }

    // The next code, or -1 at the end of the data.
    int32_t ReadCode()
    {
        if (BitPos + Width > DataBits)
            return -1;
        const int64_t byte = BitPos >> 3;
        const int64_t bytes = DataBits >> 3;
        uint32_t v = uint32_t(Data[byte]) << 16;
        if (byte + 1 < bytes)
            v |= uint32_t(Data[byte + 1]) << 8;
        if (byte + 2 < bytes)
            v |= Data[byte + 2];
        const int32_t shift = 24 - int32_t(BitPos & 7) - Width;
        BitPos += Width;
        return int32_t((v >> shift) & ((1u << Width) - 1));
    }

    void Reset()
    {
        Count = kFirstFree;
        Width = 9;
    }

    void Output(int32_t code)
    {
        if (code >= Count || Length[code] == 0) {
            Error = true;
            return;
        }
        const int32_t n = Length[code];
        uint8_t* p = Buffer.data() + Buffered + n;
        int32_t c = code;
        for (; c >= 256; c = Prefix[c])
            *--p = Suffix[c];
        *--p = uint8_t(c);
        Buffered += n;
    }

    void Add(int32_t prev, uint8_t last)
    {
        if (prev < 0 || prev >= Count || Length[prev] == 0 || Count >= kTableSize) {
            Error = true;
            return;
        }
        Prefix[Count] = uint16_t(prev);
        Suffix[Count] = last;
        First[Count] = First[prev];
        Length[Count] = uint16_t(Length[prev] + 1);
        ++Count;
        Width = Count >= 2047 ? 12 : Count >= 1023 ? 11 : Count >= 511 ? 10 : 9;
    }

    uint8_t* NextChunk()
    {
        if (Error)
            return nullptr;
        if (!FirstChunk) {
            if (Buffered > Chunk) {
                std::memmove(Buffer.data(), Buffer.data() + Chunk, size_t(Buffered - Chunk));
                Buffered -= Chunk;
            } else {
                Buffered = 0;
            }
        }
        FirstChunk = false;
        while (Buffered < Chunk && !Ended && !Error) {
            int32_t code = ReadCode();
            if (code < 0 || code == kEOI) {
                Ended = true;
                break;
            }
            if (code == kClear) {
                Reset();
                code = ReadCode();
                if (code < 0 || code == kEOI) {
                    Ended = true;
                    break;
                }
                Output(code);
                Prev = code;
                continue;
            }
            if (Prev < 0) {
                Output(code);
            } else if (code < Count) {
                Output(code);
                if (!Error)
                    Add(Prev, First[code]);
            } else if (code == Count) {
                Add(Prev, First[Prev]);
                if (!Error)
                    Output(code);
            } else {
                Error = true;
            }
            Prev = code;
        }
        return Error ? nullptr : Buffer.data();
    }
};

constexpr int32_t kHashSize = 5003;
constexpr int32_t kHashShift = 4;
constexpr int32_t kMaxFree = 4093;

struct TLZWEncoder {
    TStream* Stream = nullptr;
    int32_t Width = 9;
    int32_t MaxCode = 511;
    int32_t Next = kFirstFree;
    bool ClearPending = false;
    int32_t PrefixCode = -1;
    uint32_t Acc = 0;
    int32_t AccBits = 0;
    std::vector<uint8_t> Out;
    int32_t HashKeys[kHashSize];
    uint16_t HashCodes[kHashSize];

    explicit TLZWEncoder(TStream& s) : Stream(&s)
    {
        Out.reserve(8192);
        ClearHash();
    }

    void ClearHash() { std::fill(std::begin(HashKeys), std::end(HashKeys), -1); }

    void Flush()
    {
        if (!Out.empty())
            Stream->WriteBuffer(Out.data(), int64_t(Out.size()));
        Out.clear();
    }

    void WriteCode(int32_t code)
    {
        Acc |= uint32_t(code) << (32 - AccBits - Width);
        AccBits += Width;
        while (AccBits >= 8) {
            Out.push_back(uint8_t(Acc >> 24));
            Acc <<= 8;
            AccBits -= 8;
        }
        if (Out.size() >= 8192)
            Flush();
        if (ClearPending) {
            Width = 9;
            MaxCode = 511;
            ClearPending = false;
        } else if (Next >= MaxCode && Width < 12) {
            ++Width;
            MaxCode = (1 << Width) - 1;
        }
    }

    void Encode(const uint8_t* data, int32_t n)
    {
        int32_t i = 0;
        if (PrefixCode < 0 && n > 0)
            PrefixCode = data[i++];
        for (; i < n; ++i) {
            const int32_t c = data[i];
            const int32_t key = (c << 12) + PrefixCode;
            int32_t slot = (c << kHashShift) ^ PrefixCode;
            if (HashKeys[slot] == key) {
                PrefixCode = HashCodes[slot];
                continue;
            }
            if (HashKeys[slot] >= 0) {
                const int32_t step = slot == 0 ? 1 : kHashSize - slot;
                bool found = false;
                do {
                    slot -= step;
                    if (slot < 0)
                        slot += kHashSize;
                    if (HashKeys[slot] == key) {
                        found = true;
                        break;
                    }
                } while (HashKeys[slot] >= 0);
                if (found) {
                    PrefixCode = HashCodes[slot];
                    continue;
                }
            }
            WriteCode(PrefixCode);
            PrefixCode = c;
            if (Next > kMaxFree) {
                ClearHash();
                Next = kFirstFree;
                ClearPending = true;
                WriteCode(kClear);
            } else {
                HashKeys[slot] = key;
                HashCodes[slot] = uint16_t(Next++);
            }
        }
    }

    void Finish()
    {
        if (PrefixCode >= 0)
            WriteCode(PrefixCode);
        WriteCode(kEOI);
        if (AccBits > 0)
            Out.push_back(uint8_t(Acc >> 24));
        Acc = 0;
        AccBits = 0;
        Flush();
    }
};

}  // namespace

uint8_t* TIFFLZWDecompress(const uint8_t* Data, int32_t Length, int32_t DataSize, void*& Handle)
{
    if (!Data) {
        delete static_cast<TLZWDecoder*>(Handle);
        Handle = nullptr;
        return nullptr;
    }
    if (!Handle)
        Handle = new TLZWDecoder(Data, Length, DataSize);
    return static_cast<TLZWDecoder*>(Handle)->NextChunk();
}

void TIFFLZWCompress(const uint8_t* Data, int32_t Length, TStream& Stream, void*& Handle)
{
    auto* e = static_cast<TLZWEncoder*>(Handle);
    if (!Data) {
        if (e) {
            Handle = nullptr;
            std::unique_ptr<TLZWEncoder> owned(e);
            owned->Finish();
        }
        return;
    }
    if (!e) {
        e = new TLZWEncoder(Stream);
        Handle = e;
        e->WriteCode(kClear);
    }
    e->Encode(Data, std::max(Length, 0));
}
