/*
 * Decodes and encodes TIFF LZW, with codes packed most significant bit first, widths growing from
 * 9 to 12 bits, and Clear (256) and end-of-information (257) codes. Each side keeps its state in
 * an object behind the caller's opaque handle. The first call creates it, later calls continue the
 * same code stream, and a call with null data ends it; the encoder then writes its last code, the
 * end code and a padding byte. The decoder hands out its output one chunk of fixed size per call,
 * while the encoder takes rows of any length and writes them to the stream in blocks of about 8192
 * bytes.
 */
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
// Bound on one string's length and slack kept past the output's end, so a string, or the 8- or
// 16-byte copy of a short one, never runs past the buffer.
constexpr int32_t kLongestString = 4096;

// The decoder writes each string by copying it from where it was written
// before (a new entry's string starts where its prefix was last written), so
// decoding costs a copy, not a walk of the prefix chain. The output is kept
// as one buffer with the window of recent output that later strings copy
// from; a string whose bytes have left the window is rebuilt from its chain.
constexpr int64_t kWindow = int64_t(1) << 19;

struct TLZWDecoder {
    const uint8_t* Data = nullptr;
    int64_t DataBits = 0;
    int32_t Chunk = 0;
    std::vector<uint8_t> Out;
    int64_t Base = 0;     // output position of Out[0]
    int64_t Written = 0;  // output positions decoded
    int64_t Handed = 0;   // output positions handed out before the current chunk
    bool FirstChunk = true;
    bool Ended = false;
    bool Error = false;
    // Code width and next free code; after each added entry the width becomes 10, 11 or 12 once
    // Count reaches 511, 1023 or 2047.
    int32_t Width = 9;
    int32_t Count = kFirstFree;
    // The previous code and where its string starts, needed to add the next entry; -1 before the
    // first code.
    int32_t Prev = -1;
    int64_t PrevStart = 0;
    // Per code: where its string was last written (-1 for literals), the code of its string
    // without the last byte, that byte, its first byte and its length. Clear and EOI have length
    // 0, which makes them invalid as string codes.
    int64_t Pos[kTableSize];
    uint16_t Prefix[kTableSize];
    uint16_t Length[kTableSize];
    uint8_t Suffix[kTableSize];
    uint8_t First[kTableSize];

    TLZWDecoder(const uint8_t* data, int32_t chunk, int32_t dataSize)
        : Data(data), DataBits(int64_t(std::max(dataSize, 0)) * 8), Chunk(std::max(chunk, 0))
    {
        // Room for the chunk and the window, and then some, so that the window
        // moves down once in several of its lengths.
        Out.resize(size_t(Chunk) + kLongestString + 4 * size_t(kWindow) + 32);
        for (int32_t i = 0; i < 256; ++i) {
            Prefix[i] = 0;
            Length[i] = 1;
            Suffix[i] = uint8_t(i);
            First[i] = uint8_t(i);
            Pos[i] = -1;
        }
        Length[kClear] = Length[kEOI] = 0;
    }

    uint64_t Bits = 0;    // the next bits of the data, first in the top
    int32_t BitsHeld = 0;
    // Index of the next unread data byte.
    int64_t NextByte = 0;

    // Keeps everything from the chunk being handed out, or from a window's length before the end
    // if that is earlier, so both the caller's chunk and the bytes later strings copy from
    // survive. Pos values that fall below the new Base are rebuilt from the chain instead.
    void Compact()
    {
        const int64_t keep = std::min(Handed, Written - kWindow);
        if (keep <= Base)
            return;  // cannot happen: the buffer holds a chunk and the window
        std::memmove(Out.data(), Out.data() + (keep - Base), size_t(Written - keep));
        Base = keep;
    }

    // Decodes until Chunk bytes past Handed exist or the data ends. A string may cross the chunk
    // end; its excess stays decoded and starts the next chunk, which is why Handed advances by
    // Chunk but never past Written. Returns null once an error was seen.
    uint8_t* NextChunk()
    {
        if (Error)
            return nullptr;
        if (!FirstChunk)
            Handed = std::min(Handed + Chunk, Written);
        FirstChunk = false;
        // The chunk handed out must lie inside the buffer.
        if (Handed - Base + Chunk + kLongestString > int64_t(Out.size()))
            Compact();
        // The loop keeps the state in locals: the output bytes it writes
        // could otherwise alias every field.
        const int64_t want = Handed + Chunk;
        int64_t written = Written;
        int32_t prev = Prev;
        int64_t prevStart = PrevStart;
        int32_t count = Count;
        int32_t width = Width;
        uint64_t bits = Bits;
        int32_t held = BitsHeld;
        int64_t next = NextByte;
        const int64_t bytes = DataBits >> 3;
        const uint8_t* const data = Data;
        uint8_t* out = Out.data() - Base;  // indexed by output position
        // Past this position a string might not fit, so output compacts first.
        const int64_t limit = Base + int64_t(Out.size()) - kLongestString;
        bool error = false;
        // Refills whole bytes while 8 bits of room remain, then takes the top Width bits; -1 when
        // the data cannot supply a full code, which ends decoding.
        auto readCode = [&]() -> int32_t {
            if (held < width) {
                while (held <= 56 && next < bytes) {
                    bits |= uint64_t(data[next++]) << (56 - held);
                    held += 8;
                }
                if (held < width)
                    return -1;
            }
            const int32_t code = int32_t(bits >> (64 - width));
            bits <<= width;
            held -= width;
            return code;
        };
        // Writes the string of Code at the output's end.
        auto output = [&](int32_t code) {
            if (code >= count || Length[code] == 0) {
                error = true;
                return;
            }
            // Written is stored before Compact, which reads it, and out is rebased after it,
            // because Base moved.
            if (written > limit) {
                Written = written;
                Compact();
                out = Out.data() - Base;
            }
            const int32_t n = Length[code];
            uint8_t* dst = out + written;
            prevStart = written;
            if (code < 256) {
                *dst = uint8_t(code);
            } else if (Pos[code] >= Base) {
                const uint8_t* src = out + Pos[code];
                const int64_t gap = dst - src;
                // Example: a 5-byte string whose copy lies at least 8 bytes back is copied as 8
                // bytes; the 3 extra bytes land where the next string goes, inside the
                // kLongestString slack.
                if (n <= 8 && gap >= 8) {
                    std::memcpy(dst, src, 8);  // the slack after the string is written over later
                } else if (n <= 16 && gap >= 16) {
                    std::memcpy(dst, src, 16);
                } else if (gap >= n) {
                    std::memcpy(dst, src, size_t(n));
                } else {
                    for (int32_t i = 0; i < n; ++i)
                        dst[i] = src[i];  // overlapping: the string repeats its own start
                }
            } else {
                // Its earlier copy was compacted away, so the chain is walked from the last byte
                // back, filling the string right to left.
                uint8_t* p = dst + n;
                int32_t c = code;
                for (; c >= 256; c = Prefix[c])
                    *--p = Suffix[c];
                *--p = uint8_t(c);
            }
            // The string now also sits here, the nearest copy for later strings.
            Pos[code] = prevStart;
            written += n;
        };
        // The new entry is from's string plus last. It already lies in the output at fromStart,
        // where from's string was followed by a string starting with last. A full table (4096
        // entries without a Clear) is an error.
        auto add = [&](int32_t from, uint8_t last, int64_t fromStart) {
            if (from < 0 || from >= count || Length[from] == 0 || count >= kTableSize) {
                error = true;
                return;
            }
            Prefix[count] = uint16_t(from);
            Suffix[count] = last;
            First[count] = First[from];
            Length[count] = uint16_t(Length[from] + 1);
            Pos[count] = fromStart;
            ++count;
            width = count >= 2047 ? 12 : count >= 1023 ? 11 : count >= 511 ? 10 : 9;
        };
        while (written < want && !Ended && !error) {
            int32_t code = readCode();
            if (code < 0 || code == kEOI) {
                Ended = true;
                break;
            }
            // Clear resets the table, and the count check makes codes above 257 undefined again;
            // the next code is output alone, with no entry added.
            if (code == kClear) {
                count = kFirstFree;
                width = 9;
                code = readCode();
                if (code < 0 || code == kEOI) {
                    Ended = true;
                    break;
                }
                output(code);
                prev = code;
                continue;
            }
            // Start of prev's string, taken before output overwrites prevStart.
            const int64_t before = prevStart;
            if (prev < 0) {
                output(code);
            } else if (code < count) {
                output(code);
                if (!error)
                    add(prev, First[code], before);
            } else if (code == count) {
                add(prev, First[prev], before);
                if (!error)
                    output(code);
            } else {
                error = true;
            }
            prev = code;
        }
        Written = written;
        Prev = prev;
        PrevStart = prevStart;
        Count = count;
        Width = width;
        Bits = bits;
        BitsHeld = held;
        NextByte = next;
        Error = error;
        return Error ? nullptr : Out.data() + (Handed - Base);
    }
};

// Open-addressed hash from (prefix code, next byte) to the code of that string; the first slot,
// (byte << 4) ^ prefix, stays below 4096 and so inside the 5003 slots.
constexpr int32_t kHashSize = 5003;
constexpr int32_t kHashShift = 4;
// Codes up to 4093 are assigned; when the next would be 4094, a Clear is written instead.
constexpr int32_t kMaxFree = 4093;

struct TLZWEncoder {
    TStream* Stream = nullptr;
    int32_t Width = 9;
    int32_t MaxCode = 511;
    int32_t Next = kFirstFree;
    // Lets Clear still go out at the old width, with the width returning to 9 only after it.
    bool ClearPending = false;
    // Code of the string matched so far, -1 before the first byte; it is kept across Encode calls,
    // so strings span rows.
    int32_t PrefixCode = -1;
    // Pending bits, the first in the top; fewer than 8 are left after each code.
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

    // Places the code just below the pending bits, then sends whole bytes. Example: with 3 bits
    // pending and width 9, the code fills bits 28 to 20, 12 bits are pending, one byte goes out
    // and 4 remain.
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
            // Packs the byte above the 12-bit prefix code, so each pair has its own key; free
            // slots hold -1.
            const int32_t key = (c << 12) + PrefixCode;
            int32_t slot = (c << kHashShift) ^ PrefixCode;
            if (HashKeys[slot] == key) {
                PrefixCode = HashCodes[slot];
                continue;
            }
            if (HashKeys[slot] >= 0) {
                // Probes downward by kHashSize - slot, wrapping around, until the key or a free
                // slot is found; the free slot is where the new pair goes.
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
            // No entry exists, so the match is emitted and matching restarts from this byte, with
            // match plus byte added at the free slot.
            WriteCode(PrefixCode);
            PrefixCode = c;
            // Table full: it is cleared instead of adding, the Clear goes out at 12 bits and the
            // next code at 9.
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

    // The last partial byte is padded with zero bits.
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

// Data, Length (the chunk size) and DataSize are taken on the first call only; later calls only
// need non-null Data. Null Data frees the decoder and resets the handle. The returned bytes may
// move on the next call, which can compact the buffer.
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

// The first call creates the encoder on this Stream and starts the data with Clear, and later
// calls write to that same stream. Null Data finishes and frees the encoder; the handle is reset
// first, and the unique_ptr frees the encoder even if writing throws.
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
