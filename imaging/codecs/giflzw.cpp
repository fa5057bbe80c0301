/*
 * Codes a GIF frame's index bytes as LZW data, with one decoder and two encoders: a hashing LZW
 * encoder and a run-length coder whose codes any LZW decoder accepts. TRowOrder gives rows in
 * stream order, top-down or the four interlace passes. TPixelReader walks the top-down buffer in
 * that order for both encoders, which send codes through TBitWriter into TBlockWriter, and
 * TBlockWriter frames them as sub-blocks. The decoder reads every sub-block into memory before
 * decoding. It then writes each code's string into the caller's buffer, copying from earlier
 * output when rows are not interlaced.
 */
#include "imaging/codecs/giflzw.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/base/Streams.h"

namespace {

// The table never grows past 4096 entries, so codes are at most 12 bits wide and the prefix,
// suffix, length and stack arrays are sized by it.
constexpr int32_t MaxCodes = 4096;  // 12-bit codes

// Rows in stream order: top to bottom, or the four interlace passes.
class TRowOrder {
public:
    TRowOrder(int32_t Height, bool Interlaced) : FHeight(Height), FInterlaced(Interlaced) {}
    int32_t Row() const { return FRow; }
    bool Done() const { return FRow >= FHeight; }
    void Next()
    {
        if (!FInterlaced) {
            ++FRow;
            return;
        }
        // Pass 1 starts at row 0 and steps 8, pass 2 starts at 4 and steps 8, pass 3 starts at 2
        // and steps 4, and pass 4 starts at 1 and steps 2. For a height of 3 the rows come as 0,
        // 2, 1, because the loop skips passes whose start lies past the last row.
        static constexpr int32_t Start[4] = {0, 4, 2, 1};
        static constexpr int32_t Step[4] = {8, 8, 4, 2};
        FRow += Step[FPass];
        // The loop stops at the last pass, where a row past the height means Done instead of
        // wrapping to another pass.
        while (FRow >= FHeight && FPass < 3) {
            ++FPass;
            FRow = Start[FPass];
        }
    }

private:
    int32_t FHeight;
    bool FInterlaced;
    int32_t FRow = 0;
    int32_t FPass = 0;
};

// Pixels in stream order from a top-down index buffer.
class TPixelReader {
public:
    TPixelReader(const uint8_t* Data, int32_t Width, int32_t Height, bool Interlaced)
        : FData(Data), FWidth(Width), FOrder(Height, Interlaced)
    {
        // With no columns Next would read a pixel from an empty row; a null row makes it answer
        // false at once.
        if (Width < 1)
            FRow = nullptr;
        else
            Seat();
    }
    bool Next(uint8_t& Pixel)
    {
        if (!FRow)
            return false;
        Pixel = FRow[FCol];
        if (++FCol == FWidth) {
            FCol = 0;
            FOrder.Next();
            Seat();
        }
        return true;
    }

private:
    // A null row pointer is the end signal that Next checks, and the offset is computed in size_t
    // so that large buffers do not overflow int.
    void Seat() { FRow = FOrder.Done() ? nullptr : FData + static_cast<size_t>(FOrder.Row()) * FWidth; }
    const uint8_t* FData;
    int32_t FWidth;
    TRowOrder FOrder;
    const uint8_t* FRow = nullptr;
    int32_t FCol = 0;
};

// Collects the coded bytes and writes them in sub-blocks of BlockSize, then
// the terminator; a short write raises.
class TBlockWriter {
public:
    // BlockSize is the count of data bytes per sub-block and must lie in 1..255, the size of
    // FBlock and the largest value of a length byte.
    TBlockWriter(TStream& Stream, int32_t BlockSize) : FStream(Stream), FBlockSize(BlockSize) {}
    void Byte(uint8_t b)
    {
        FBlock[FFill++] = b;
        if (FFill == FBlockSize)
            FlushBlock();
    }
    void FlushBlock()
    {
        if (FFill == 0)
            return;
        // Each sub-block is its length byte followed by that many data bytes.
        FOut.push_back(static_cast<uint8_t>(FFill));
        FOut.insert(FOut.end(), FBlock, FBlock + FFill);
        FFill = 0;
        // Coded bytes are gathered and written in chunks of at least 64 KiB instead of one write
        // per sub-block.
        if (FOut.size() >= 65536)
            FlushOut();
    }
    void Finish()
    {
        FlushBlock();
        // A zero-length sub-block ends the image data.
        FOut.push_back(0);
        FlushOut();
    }

private:
    void FlushOut()
    {
        FStream.WriteBuffer(FOut.data(), static_cast<int64_t>(FOut.size()));
        FOut.clear();
    }
    TStream& FStream;
    int32_t FBlockSize;
    uint8_t FBlock[255];
    int32_t FFill = 0;
    std::vector<uint8_t> FOut;
};

// Codes packed least significant bit first.
class TBitWriter {
public:
    explicit TBitWriter(TBlockWriter& Blocks) : FBlocks(Blocks) {}
    void Put(int32_t Code, int32_t Bits)
    {
        // FBits stays below 8 between calls, so a code of up to 12 bits shifted by it fits in 32
        // bits. E.g. a 3-bit code after 6 pending bits fills 9 bits: one byte goes out and 1 bit
        // stays.
        FAcc |= static_cast<uint32_t>(Code) << FBits;
        FBits += Bits;
        while (FBits >= 8) {
            FBlocks.Byte(static_cast<uint8_t>(FAcc));
            FAcc >>= 8;
            FBits -= 8;
        }
    }
    void Flush()
    {
        // The last partial byte goes out with zero bits above the code bits.
        if (FBits > 0)
            FBlocks.Byte(static_cast<uint8_t>(FAcc));
        FAcc = 0;
        FBits = 0;
    }

private:
    TBlockWriter& FBlocks;
    uint32_t FAcc = 0;
    int32_t FBits = 0;
};

} // namespace

// --- decoder --------------------------------------------------------------------

void GIFLZWDecompress(TStream& Stream, int32_t Height, int32_t Width, bool Interlaced, uint8_t* Data)
{
    // The start is kept so that a failing stream can be put back where its data began.
    const int64_t start = Stream.Position();
    uint8_t m = 0;
    // A bad minimum code size leaves Data untouched.
    if (Stream.Read(&m, 1) != 1 || m < 2 || m > 9) {
        Stream.SetPosition(start);
        return;
    }
    // All sub-blocks first; only what the stream really holds is kept.
    std::vector<uint8_t> bytes;
    // Reading stops at the terminator or at the first short read. On success the stream is left
    // just past the terminator.
    for (;;) {
        uint8_t len = 0;
        if (Stream.Read(&len, 1) != 1 || len == 0)
            break;
        const size_t old = bytes.size();
        bytes.resize(old + len);
        const int64_t got = Stream.Read(bytes.data() + old, len);
        if (got < len) {
            bytes.resize(old + static_cast<size_t>(std::max<int64_t>(got, 0)));
            break;
        }
    }
    // The sub-blocks are already consumed here, so the stream is past the frame's data even when
    // nothing is decoded.
    if (bytes.empty() || Width < 1 || Height < 1 || !Data)
        return;

    // For m = 2, clear is 4, end is 5 and the first table code is 6; codes start 3 bits wide with
    // a limit of 8.
    const int32_t clear = 1 << m;
    const int32_t end = clear + 1;
    int32_t codeSize = m + 1;
    int32_t nextFree = clear + 2;
    int32_t limit = 1 << codeSize;

    const int64_t total = static_cast<int64_t>(bytes.size());
    bytes.resize(bytes.size() + 8, 0);  // a code read at the end needs no bounds check
    const uint8_t* in = bytes.data();
    int64_t pos = 0;
    // bitsLeft counts the real data bits only, so the zero padding can never be read as a whole
    // code.
    int64_t bitsLeft = total * 8;
    uint64_t acc = 0;
    int32_t accBits = 0;
    // Whole codes left in the data.
    const auto usedUp = [&] { return bitsLeft < codeSize; };
    const auto readCode = [&] {
        while (accBits < codeSize) {
            acc |= static_cast<uint64_t>(in[pos++]) << accBits;
            accBits += 8;
        }
        // Codes are taken least significant bit first, the order TBitWriter packs them.
        const auto code = static_cast<int32_t>(acc & ((1u << codeSize) - 1));
        acc >>= codeSize;
        accBits -= codeSize;
        bitsLeft -= codeSize;
        return code;
    };

    std::array<uint16_t, MaxCodes> prefix{};
    std::array<uint8_t, MaxCodes> suffix{};
    // stack holds a string with its last byte first, filled by walking the prefix chain.
    std::array<uint8_t, MaxCodes> stack{};

    // row and col are used only for interlaced frames: row is the buffer row of the current stream
    // row and col the next column in it.
    TRowOrder order(Height, Interlaced);
    uint8_t* row = Data;
    int32_t col = 0;
    // Writes the string of stack[0..n) backwards; false once every row is full.
    const auto emit = [&](int32_t n) {
        // A string can span several rows, which are not adjacent in memory in interlaced order, so
        // it is copied in pieces of at most the columns left in the current row.
        while (n > 0) {
            const int32_t k = std::min(n, Width - col);
            for (int32_t i = 0; i < k; ++i)
                row[col + i] = stack[static_cast<size_t>(n - 1 - i)];
            n -= k;
            col += k;
            if (col == Width) {
                col = 0;
                order.Next();
                if (order.Done())
                    return false;
                row = Data + static_cast<size_t>(order.Row()) * Width;
            }
        }
        return true;
    };
    // String lengths and first bytes, so that rows in stream order can be
    // written straight into the buffer.
    std::array<uint16_t, MaxCodes> length{};
    std::array<uint8_t, MaxCodes> firstByte{};
    // Roots are one byte long and begin with themselves; table entries get their length and first
    // byte when they are added.
    for (int32_t i = 0; i < clear; ++i) {
        length[static_cast<size_t>(i)] = 1;
        firstByte[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    const size_t pixels = static_cast<size_t>(Width) * static_cast<size_t>(Height);
    size_t outPos = 0;
    // Rows in stream order: each code's string is where it was last written
    // (its prefix's string followed by its suffix), so it is copied from
    // there instead of walking the prefix chain.
    std::vector<uint32_t> where(Interlaced ? 0 : MaxCodes, 0);
    // lastStart is where the previous code's string began. The next table entry is that string
    // plus one byte, so it records this position.
    size_t lastStart = 0;
    // Writes the string of code c; false once the buffer is full.
    const auto put = [&](int32_t c) {
        const size_t n = length[static_cast<size_t>(c)];
        // The fast path needs the whole string to fit; otherwise the chain walk below writes the
        // part that fits.
        if (!Interlaced && outPos + n <= pixels) {
            lastStart = outPos;
            if (c < clear) {
                Data[outPos++] = static_cast<uint8_t>(c);
            } else {
                // where[c] holds the start of the prefix string, which is n - 1 bytes long, and
                // the suffix byte is added after it. For a code one past the table, the source
                // ends exactly where the destination starts, so the two ranges never overlap.
                const uint8_t* src = Data + where[static_cast<size_t>(c)];
                uint8_t* dst = Data + outPos;
                if (n <= 17) {
                    for (size_t i = 0; i + 1 < n; ++i)
                        dst[i] = src[i];
                } else {
                    std::memcpy(dst, src, n - 1);
                }
                dst[n - 1] = suffix[static_cast<size_t>(c)];
                outPos += n;
            }
            // The result is false once the buffer is exactly full, and that ends decoding.
            return outPos < pixels;
        }
        int32_t k = 0;
        // The count bound keeps k inside stack whatever the prefix chain holds.
        while (c >= clear && k < MaxCodes - 1) {
            stack[static_cast<size_t>(k++)] = suffix[static_cast<size_t>(c)];
            c = prefix[static_cast<size_t>(c)];
        }
        stack[static_cast<size_t>(k++)] = static_cast<uint8_t>(c);
        if (Interlaced)
            return emit(k);
        // The last string runs past the end of the buffer: what fits.
        for (int32_t i = k - 1; i >= 0 && outPos < pixels; --i)
            Data[outPos++] = stack[static_cast<size_t>(i)];
        return false;
    };

    // prev is -1 until a first string is written. Without a previous string no table entry is
    // added, and a code equal to nextFree fails.
    int32_t prev = -1;
    if (usedUp())
        return;
    int32_t code = readCode();
    for (;;) {
        if (code == end)
            return;
        // A clear code resets the width and the table, then skips any further clear codes.
        if (code == clear) {
            codeSize = m + 1;
            nextFree = clear + 2;
            limit = 1 << codeSize;
            do {
                if (usedUp())
                    return;
                code = readCode();
            } while (code == clear);
            if (code == end) {
                // An end code right after a clear, with at least one more byte of data, puts the
                // stream back to its start. With fewer than 8 bits left it is a normal end.
                if (bitsLeft >= 8)
                    Stream.SetPosition(start);
                return;
            }
            // After a clear the table is empty. Any code past end is then read as root 0 instead
            // of failing.
            if (code >= nextFree)
                code = 0;
            if (!put(code))
                return;
            prev = code;
        } else if (code < nextFree || (code == nextFree && prev >= 0)) {
            // A code one past the table is the previous string plus its
            // own first byte.
            const bool known = code < nextFree;
            // The first byte of an unknown code comes from prev, because its string is prev's
            // string followed by prev's own first byte.
            const uint8_t first = firstByte[static_cast<size_t>(known ? code : prev)];
            // A full table stays as it is until the next clear code.
            if (prev >= 0 && nextFree < MaxCodes) {
                const auto nf = static_cast<size_t>(nextFree);
                prefix[nf] = static_cast<uint16_t>(prev);
                suffix[nf] = first;
                // The cap keeps lengths inside uint16_t.
                length[nf] = static_cast<uint16_t>(std::min<int32_t>(length[static_cast<size_t>(prev)] + 1, MaxCodes));
                firstByte[nf] = firstByte[static_cast<size_t>(prev)];
                if (!Interlaced)
                    where[nf] = static_cast<uint32_t>(lastStart);
                ++nextFree;
                // The width grows as soon as nextFree reaches the limit, up to 12 bits. E.g. with
                // m = 2, adding entry 7 makes nextFree 8, equal to the limit, so the next code is
                // read with 4 bits.
                if (nextFree == limit && codeSize < 12) {
                    ++codeSize;
                    limit <<= 1;
                }
            }
            // The new entry is exactly the unknown code's string.
            if (!put(code))
                return;
            prev = code;
        } else {
            // A code more than one past the table puts the stream back where the data began; rows
            // already written stay in Data.
            Stream.SetPosition(start);
            return;
        }
        if (usedUp())
            return;
        code = readCode();
    }
}

// --- LZW encoder ------------------------------------------------------------------

void GIFLZWCompress(TStream& Stream, int32_t Height, int32_t Width, bool Interlaced, const uint8_t* Data,
                    int32_t BitsPerPixel)
{
    // The table holds at most 4096 - (clear + 2) keys in HSize slots, so it never fills up.
    constexpr int32_t HSize = 5003;
    // One-bit data is coded with m = 2. Pixel values must be below 1 << m to be root codes.
    const int32_t m = std::clamp(BitsPerPixel, 2, 8);
    const uint8_t mb = static_cast<uint8_t>(m);
    Stream.WriteBuffer(&mb, 1);

    const int32_t b0 = m + 1;
    const int32_t clear = 1 << m;
    const int32_t end = clear + 1;
    int32_t nBits = b0;
    int32_t maxCode = (1 << nBits) - 1;
    int32_t freeEnt = clear + 2;
    bool clearPending = false;
    std::vector<int32_t> htab(HSize, -1);
    std::vector<uint16_t> codetab(HSize, 0);

    TBlockWriter blocks(Stream, 254);
    TBitWriter bits(blocks);
    // The width changes only after a code is written, so a clear code still goes out at the old
    // width. E.g. with m = 2 and new strings, entries 6 and 7 follow the first two codes, and the
    // third code is written with 3 bits before nBits becomes 4. At 12 bits maxCode becomes 4096,
    // which freeEnt never passes.
    const auto output = [&](int32_t code) {
        bits.Put(code, nBits);
        if (freeEnt > maxCode || clearPending) {
            if (clearPending) {
                nBits = b0;
                maxCode = (1 << nBits) - 1;
                clearPending = false;
            } else {
                ++nBits;
                maxCode = nBits == 12 ? MaxCodes : (1 << nBits) - 1;
            }
        }
    };

    TPixelReader pixels(Data, Width, Height, Interlaced);
    uint8_t px = 0;
    output(clear);
    if (pixels.Next(px)) {
        int32_t prefixCode = px;
        while (pixels.Next(px)) {
            const int32_t c = px;
            // prefixCode is below 4096 and c below 256, so each pair has its own key. The first
            // probe (c << 4) ^ prefixCode stays below 4096.
            const int32_t key = (c << 12) + prefixCode;
            int32_t i = (c << 4) ^ prefixCode;
            if (htab[static_cast<size_t>(i)] == key) {
                prefixCode = codetab[static_cast<size_t>(i)];
                continue;
            }
            bool found = false;
            if (htab[static_cast<size_t>(i)] >= 0) {
                // Probing steps backward by HSize - i with wraparound until it finds the key or an
                // empty slot. When the key is absent, i is left on the empty slot, where the new
                // entry is then stored.
                const int32_t disp = i == 0 ? 1 : HSize - i;
                do {
                    i -= disp;
                    if (i < 0)
                        i += HSize;
                    if (htab[static_cast<size_t>(i)] == key) {
                        found = true;
                        break;
                    }
                } while (htab[static_cast<size_t>(i)] >= 0);
            }
            if (found) {
                prefixCode = codetab[static_cast<size_t>(i)];
                continue;
            }
            // The longest known string ends here: its code goes out, and that string plus c
            // becomes the next table entry.
            output(prefixCode);
            if (freeEnt < MaxCodes) {
                codetab[static_cast<size_t>(i)] = static_cast<uint16_t>(freeEnt++);
                htab[static_cast<size_t>(i)] = key;
            } else {
                std::fill(htab.begin(), htab.end(), -1);
                freeEnt = clear + 2;
                clearPending = true;
                output(clear);
            }
            prefixCode = c;
        }
        // The string still pending at the end goes out here. An image without pixels sends only
        // clear and end.
        output(prefixCode);
    }
    output(end);
    bits.Flush();
    blocks.Finish();
}

// --- run-length coder ---------------------------------------------------------------

namespace {

// Integer square root by Newton's method, starting from n and answering the floor. E.g. 10 goes
// 10, 5, 3, then stops at 3.
int32_t ISqrt(int32_t n)
{
    if (n < 2)
        return n;
    int32_t r = n;
    for (;;) {
        const int32_t next = (r + n / r) / 2;
        if (next >= r)
            return r;
        r = next;
    }
}

// Codes needed to send a run of n with table runs up to K long.
int32_t RunCost(int32_t n, int32_t K)
{
    // Runs of 1..K take K codes for K(K+1)/2 pixels, so whole rounds of those are counted first.
    // The remainder needs the least t with t(t+1)/2 >= n. E.g. n = 10 with a large K: ISqrt gives
    // 3, 3*4 < 20, so t = 4, since 1+2+3+4 = 10.
    const int32_t c = K * (K + 1) / 2;
    int32_t cost = 0;
    while (n >= c) {
        cost += K;
        n -= c;
    }
    if (n > 0) {
        int32_t t = ISqrt(n);
        while (t * (t + 1) < 2 * n)
            ++t;
        cost += t;
    }
    return cost;
}

// Sends runs of one index while it follows the decoder's table without storing it. After a clear
// it sends p, then FBase, FBase+1 and so on. Each new entry is the previous string plus p, so the
// decoder defines FBase + k - 2 as a run of k pixels p. FTableMax is the longest such run and
// FTablePixel its pixel. FCount counts codes since the clear, and the width and the clear points
// follow from it.
class TRunCoder {
public:
    TRunCoder(TStream& Stream, int32_t m) : FBlocks(Stream, 255), FBits(FBlocks)
    {
        FB0 = m + 1;
        FClear = 1 << m;
        FEnd = FClear + 1;
        FBase = FClear + 2;
        // The decoder's nextFree is FClear + 1 + FCount. It reaches 2 * FClear, the first width
        // step, after FClear - 1 codes.
        FBumpStart = FClear - 1;
        // For m above 2 the limit FClear - 2 lies below FBumpStart, so runs sent as plain codes
        // clear before the width grows.
        FClearStart = FB0 <= 3 ? 9 : FClear - 2;
        // Keeping FCount at or below FMax keeps the decoder's nextFree at or below 4094, so its
        // table never fills and its width stays within 12 bits.
        FMax = 4093 - FClear;
        Reset();
        Emit(FClear);
    }

    void Run(int32_t n, int32_t p)
    {
        if (n == 1) {
            Plain(p);
        } else if (FJustCleared) {
            FromClear(n, p);
        } else if (FTableMax < 2 || FTablePixel != p) {
            ClearOrRepeat(n, p);
        } else {
            WithTable(n, p);
        }
    }

    void Finish()
    {
        Emit(FEnd);
        FBits.Flush();
        FBlocks.Finish();
    }

private:
    void Reset()
    {
        FSize = FB0;
        FBump = FBumpStart;
        FClearLimit = FClearStart;
        FCount = 0;
        FTableMax = 0;
        FJustCleared = true;
    }
    void Emit(int32_t code) { FBits.Put(code, FSize); }
    void Plain(int32_t code)
    {
        FJustCleared = false;
        Emit(code);
        ++FCount;
        // This mirrors the decoder's width growth. With m = 2 it gives 4 bits after 3 codes and 5
        // bits after 11, as the bump moves by 1 << (FSize - 1).
        if (FCount >= FBump) {
            ++FSize;
            FBump += 1 << (FSize - 1);
        }
        // Reaching the clear limit sends a clear and resets the model; FCount 0 then tells
        // FromClear to start its runs over.
        if (FCount >= FClearLimit) {
            Emit(FClear);
            Reset();
        }
    }
    void RestoreClearLimit()
    {
        FClearLimit = FClearStart;
        if (FCount >= FClearLimit) {
            Emit(FClear);
            Reset();
        }
    }
    void FromClear(int32_t n, int32_t p)
    {
        // The clear limit is raised to FMax while the runs are built; RestoreClearLimit lowers it
        // again.
        FClearLimit = FMax;
        FTablePixel = p;
        int32_t k = 1;
        while (n > 0) {
            // k is the length of the run the next code would define, and n >= k sends that run. A
            // shorter remainder uses an existing run, or p for a single pixel, and the decoder
            // then adds a run one longer than FTableMax. E.g. n = 7: p, FBase and FBase+1 cover
            // 1+2+3, and a last p makes FTableMax 4.
            if (k == 1) {
                FTableMax = 1;
                Plain(p);
                --n;
            } else if (n >= k) {
                FTableMax = k;
                Plain(FBase + k - 2);
                n -= k;
            } else if (n == 1) {
                ++FTableMax;
                Plain(p);
                n = 0;
            } else {
                ++FTableMax;
                Plain(FBase + n - 2);
                n = 0;
            }
            k = FCount == 0 ? 1 : k + 1;
        }
        RestoreClearLimit();
    }
    void ClearOrRepeat(int32_t n, int32_t p)
    {
        // Clearing and rebuilding costs one clear plus RunCost codes. It is chosen only when that
        // is fewer than n plain codes: for n = 10, 1 + 4 < 10, so it clears.
        if (1 + RunCost(n, FMax) < n) {
            Emit(FClear);
            Reset();
            FromClear(n, p);
        } else {
            for (int32_t i = 0; i < n; ++i)
                Plain(p);
        }
    }
    void WithTable(int32_t n, int32_t p)
    {
        const int32_t max = FTableMax;
        // The run is sent as whole runs of the longest table run plus one code for the remainder.
        // E.g. FTableMax 5 and n = 12 give FBase + 3 twice, then FBase for the last 2.
        int32_t r = n / max;
        int32_t left = n % max;
        int32_t rl = left > 0 ? 1 : 0;
        // If that would pass FMax codes, only the codes up to FMax come from the table, and the
        // code that reaches FMax sends a clear. The rest then costs that clear plus a rebuild.
        if (FCount + r + rl > FMax) {
            r = FMax - FCount;
            left = n - r * max;
            rl = 1 + RunCost(left, FMax);
        }
        // Starting over with a clear wins when it takes fewer codes than using the table.
        if (1 + RunCost(n, FMax) < r + rl) {
            Emit(FClear);
            Reset();
            FromClear(n, p);
            return;
        }
        FClearLimit = FMax;
        for (int32_t i = 0; i < r; ++i)
            Plain(FBase + max - 2);
        if (left > 0) {
            // FJustCleared is set when the code that reached FMax cleared the table, so the
            // remainder is sent from a fresh start.
            if (FJustCleared)
                FromClear(left, p);
            else if (left == 1)
                Plain(p);
            else
                Plain(FBase + left - 2);
        }
        RestoreClearLimit();
    }

    TBlockWriter FBlocks;
    TBitWriter FBits;
    int32_t FB0 = 0, FClear = 0, FEnd = 0, FBase = 0, FBumpStart = 0, FClearStart = 0, FMax = 0;
    int32_t FSize = 0, FBump = 0, FClearLimit = 0, FCount = 0, FTablePixel = 0, FTableMax = 0;
    bool FJustCleared = true;
};

} // namespace

void GIFNONLZWCompress(TStream& Stream, int32_t Height, int32_t Width, bool Interlaced, const uint8_t* Data,
                       int32_t BitsPerPixel)
{
    // One-bit data also uses m = 2.
    const int32_t m = std::clamp(BitsPerPixel == 1 ? 2 : BitsPerPixel, 2, 8);
    const uint8_t mb = static_cast<uint8_t>(m);
    Stream.WriteBuffer(&mb, 1);
    TRunCoder coder(Stream, m);
    TPixelReader pixels(Data, Width, Height, Interlaced);
    uint8_t px = 0;
    int32_t run = 0;
    int32_t runPixel = 0;
    // Equal neighbours in stream order form one run; each run goes to the coder when a different
    // pixel or the end arrives.
    while (pixels.Next(px)) {
        if (run > 0 && px != runPixel) {
            coder.Run(run, runPixel);
            run = 0;
        }
        runPixel = px;
        ++run;
    }
    if (run > 0)
        coder.Run(run, runPixel);
    coder.Finish();
}
