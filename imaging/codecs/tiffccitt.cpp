/*
 * Codes bilevel rows after ITU-T T.4 and T.6 from bit-string code lists that are turned once into
 * lookup tables. Decoding peeks a 32-bit window at any bit position (mirroring bytes for FillOrder
 * 2), matches codes against 13-bit tables, and clears the black spans of a row that starts all
 * white. Encoding finds run boundaries with FindColour and appends codes to a growable bit buffer
 * through PutRun and PutCode. The G3 and G4 encoders carry a partial byte and the reference line
 * from one call to the next, and a call with a null Row flushes them.
 */
#include "imaging/codecs/tiffccitt.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/base/Streams.h"

namespace {

// --- code tables (T.4 tables 2 and 3, and the extended makeup codes) -----------------

struct TCodeText {
    // Run length in pixels; Bits is the code as '0' and '1' characters, the first code bit first.
    int32_t Run;
    const char* Bits;
};

// Runs 0..63 must stand before the multiples of 64, because TTables files each code by its Run:
// below 64 as terminating, up to 1728 as makeup.
const TCodeText kWhiteCodes[] = {
    {0, "00110101"}, {1, "000111"}, {2, "0111"}, {3, "1000"}, {4, "1011"}, {5, "1100"}, {6, "1110"},
    {7, "1111"}, {8, "10011"}, {9, "10100"}, {10, "00111"}, {11, "01000"}, {12, "001000"}, {13, "000011"},
    {14, "110100"}, {15, "110101"}, {16, "101010"}, {17, "101011"}, {18, "0100111"}, {19, "0001100"},
    {20, "0001000"}, {21, "0010111"}, {22, "0000011"}, {23, "0000100"}, {24, "0101000"}, {25, "0101011"},
    {26, "0010011"}, {27, "0100100"}, {28, "0011000"}, {29, "00000010"}, {30, "00000011"}, {31, "00011010"},
    {32, "00011011"}, {33, "00010010"}, {34, "00010011"}, {35, "00010100"}, {36, "00010101"},
    {37, "00010110"}, {38, "00010111"}, {39, "00101000"}, {40, "00101001"}, {41, "00101010"},
    {42, "00101011"}, {43, "00101100"}, {44, "00101101"}, {45, "00000100"}, {46, "00000101"},
    {47, "00001010"}, {48, "00001011"}, {49, "01010010"}, {50, "01010011"}, {51, "01010100"},
    {52, "01010101"}, {53, "00100100"}, {54, "00100101"}, {55, "01011000"}, {56, "01011001"},
    {57, "01011010"}, {58, "01011011"}, {59, "01001010"}, {60, "01001011"}, {61, "00110010"},
    {62, "00110011"}, {63, "00110100"},
    {64, "11011"}, {128, "10010"}, {192, "010111"}, {256, "0110111"}, {320, "00110110"}, {384, "00110111"},
    {448, "01100100"}, {512, "01100101"}, {576, "01101000"}, {640, "01100111"}, {704, "011001100"},
    {768, "011001101"}, {832, "011010010"}, {896, "011010011"}, {960, "011010100"}, {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"},
    {1344, "011011010"}, {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"},
    {1600, "010011010"}, {1664, "011000"}, {1728, "010011011"},
};

// Laid out like the white list, and read into Decode[1], Term[1] and Makeup[1].
const TCodeText kBlackCodes[] = {
    {0, "0000110111"}, {1, "010"}, {2, "11"}, {3, "10"}, {4, "011"}, {5, "0011"}, {6, "0010"},
    {7, "00011"}, {8, "000101"}, {9, "000100"}, {10, "0000100"}, {11, "0000101"}, {12, "0000111"},
    {13, "00000100"}, {14, "00000111"}, {15, "000011000"}, {16, "0000010111"}, {17, "0000011000"},
    {18, "0000001000"}, {19, "00001100111"}, {20, "00001101000"}, {21, "00001101100"},
    {22, "00000110111"}, {23, "00000101000"}, {24, "00000010111"}, {25, "00000011000"},
    {26, "000011001010"}, {27, "000011001011"}, {28, "000011001100"}, {29, "000011001101"},
    {30, "000001101000"}, {31, "000001101001"}, {32, "000001101010"}, {33, "000001101011"},
    {34, "000011010010"}, {35, "000011010011"}, {36, "000011010100"}, {37, "000011010101"},
    {38, "000011010110"}, {39, "000011010111"}, {40, "000001101100"}, {41, "000001101101"},
    {42, "000011011010"}, {43, "000011011011"}, {44, "000001010100"}, {45, "000001010101"},
    {46, "000001010110"}, {47, "000001010111"}, {48, "000001100100"}, {49, "000001100101"},
    {50, "000001010010"}, {51, "000001010011"}, {52, "000000100100"}, {53, "000000110111"},
    {54, "000000111000"}, {55, "000000100111"}, {56, "000000101000"}, {57, "000001011000"},
    {58, "000001011001"}, {59, "000000101011"}, {60, "000000101100"}, {61, "000001011010"},
    {62, "000001100110"}, {63, "000001100111"},
    {64, "0000001111"}, {128, "000011001000"}, {192, "000011001001"}, {256, "000001011011"},
    {320, "000000110011"}, {384, "000000110100"}, {448, "000000110101"}, {512, "0000001101100"},
    {576, "0000001101101"}, {640, "0000001001010"}, {704, "0000001001011"}, {768, "0000001001100"},
    {832, "0000001001101"}, {896, "0000001110010"}, {960, "0000001110011"}, {1024, "0000001110100"},
    {1088, "0000001110101"}, {1152, "0000001110110"}, {1216, "0000001110111"}, {1280, "0000001010010"},
    {1344, "0000001010011"}, {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Makeup codes of both colours.
const TCodeText kExtendedCodes[] = {
    {1792, "00000001000"}, {1856, "00000001100"}, {1920, "00000001101"}, {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

// A code right-aligned in Value with its bit count in Len; 16 bits hold any code here, since none
// is longer than kPeek.
struct TBits {
    uint16_t Value = 0;
    uint8_t Len = 0;
};

// Any character other than '1' counts as a 0 bit; for example, "101" gives Value 5 and Len 3.
TBits Parse(const char* s)
{
    TBits b;
    for (; *s; ++s) {
        b.Value = uint16_t(b.Value << 1 | (*s == '1'));
        ++b.Len;
    }
    return b;
}

// Decode tables have 2^13 = 8192 entries per colour, and LookCode indexes them with the top 13
// bits of the peeked window.
constexpr int32_t kPeek = 13;  // the longest run code

struct TDecodeEntry {
    int16_t Run = 0;
    // Index into the table is the next 13 bits; Len is how many of them the matched code takes.
    uint8_t Len = 0;  // 0: no code
};

// Decoding tables indexed by the next 13 bits, encoding tables by run.
struct TTables {
    // Index 0 is white and 1 black, which is the order LookCode and PutRun use when they index
    // with a bool.
    std::array<TDecodeEntry, 1 << kPeek> Decode[2];
    TBits Term[2][64];
    // Index run / 64 − 1: 64 goes to 0 and 1728 to 26.
    TBits Makeup[2][27];  // 64..1728
    // Index (run − 1792) / 64: 1792 goes to 0 and 2560 to 12; one set shared by both colours.
    TBits Ext[13];        // 1792..2560
    // Each byte with its bit order mirrored, used for FillOrder 2 on both read and write.
    uint8_t Reverse[256];

    TTables()
    {
        // A code of Len L fills all 2^(13−L) entries whose top L bits equal it, so a lookup
        // succeeds whatever bits follow the code; a 10-bit code fills 8 entries starting at Value
        // << 3. When ranges overlap, a later code overwrites an earlier one.
        auto add = [this](int colour, const TCodeText& c) {
            const TBits b = Parse(c.Bits);
            const uint32_t first = uint32_t(b.Value) << (kPeek - b.Len);
            for (uint32_t i = 0; i < (1u << (kPeek - b.Len)); ++i)
                Decode[colour][first + i] = {int16_t(c.Run), b.Len};
            if (c.Run < 64)
                Term[colour][c.Run] = b;
            else if (c.Run <= 1728)
                Makeup[colour][c.Run / 64 - 1] = b;
            else
                Ext[(c.Run - 1792) / 64] = b;
        };
        for (const auto& c : kWhiteCodes)
            add(0, c);
        for (const auto& c : kBlackCodes)
            add(1, c);
        // The extended makeup codes go into both decode tables, so either colour can decode runs
        // past 1728.
        for (const auto& c : kExtendedCodes) {
            add(0, c);
            add(1, c);
        }
        // Bit k of i moves to bit 7 − k.
        for (int i = 0; i < 256; ++i) {
            uint8_t r = 0;
            for (int k = 0; k < 8; ++k)
                if (i & (1 << k))
                    r |= uint8_t(0x80 >> k);
            Reverse[i] = r;
        }
    }
};

// Built on the first call; a function-local static is initialised once, even with concurrent
// callers.
const TTables& Tables()
{
    static const TTables t;
    return t;
}

// --- reading bits ------------------------------------------------------------------------

struct TBitReader {
    // Not owned; Size bounds every access, and Rev, when set, mirrors each byte as it is read.
    const uint8_t* Data;
    int64_t Size;
    const uint8_t* Rev;  // null for FillOrder 1

    int64_t Bits() const { return Size * 8; }

    // Indices outside 0..Size−1 read as 0, so the decoders see zero bits past the end instead of
    // reading out of bounds.
    uint32_t Byte(int64_t i) const
    {
        if (i < 0 || i >= Size)
            return 0;
        return Rev ? Rev[Data[i]] : Data[i];
    }
    // 32 bits from Pos on, the first in the most significant bit.
    uint32_t Peek(int64_t pos) const
    {
        const int64_t b = pos >> 3;
        uint64_t v = 0;
        for (int k = 0; k < 5; ++k)
            v = v << 8 | Byte(b + k);
        return uint32_t(v >> (8 - (pos & 7)));
    }
    uint32_t Bit(int64_t pos) const { return Peek(pos) >> 31; }
};

enum TCodeKind { ckTerm, ckMakeup, ckEOL, ckIgnored, ckNoMatch };

// Len is the number of bits the code takes, which is what callers add to the bit position.
struct TCode {
    TCodeKind Kind;
    int32_t Run;
    int32_t Len;
};

// Classifies by leading zeros first. Eleven or more zeros followed by a one is an EOL, and its Len
// takes in all the zeros, so fill bits before an EOL are consumed with it. A window of 32 zeros is
// a no-match that advances 1 bit. Eight to ten zeros is ignored. Anything else is looked up in the
// colour's table. __builtin_clz is undefined for 0, hence the guard.
TCode LookCode(const TBitReader& r, int64_t pos, bool black)
{
    const uint32_t w = r.Peek(pos);
    const int32_t zeros = w ? __builtin_clz(w) : 32;
    if (zeros >= 11)
        return zeros == 32 ? TCode{ckNoMatch, 0, 1} : TCode{ckEOL, 0, zeros + 1};
    if (zeros >= 8)
        return {ckIgnored, 0, zeros + 1};
    const TDecodeEntry e = Tables().Decode[black][w >> (32 - kPeek)];
    if (!e.Len)
        return {ckNoMatch, 0, 1};
    // Runs of 64 and up come only from makeup codes, so the run value alone decides the kind.
    return {e.Run >= 64 ? ckMakeup : ckTerm, e.Run, e.Len};
}

// --- rows --------------------------------------------------------------------------------

inline int64_t RowBytes(int32_t width)
{
    // Negative widths count as 0; width 10 gives 2 bytes.
    return (int64_t(std::max(width, 0)) + 7) / 8;
}

// Clears the bits of [from, to) clipped to the row.
void PaintBlack(uint8_t* row, int64_t from, int64_t to, int32_t width)
{
    // Decoder polarity, where a cleared bit is black. Whole bytes are zeroed when x is
    // byte-aligned and 8 pixels remain; for [3, 20) that means bits 3..7 one by one, byte 1 whole,
    // then bits 16..19.
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, width);
    for (int64_t x = from; x < to;) {
        if ((x & 7) == 0 && x + 8 <= to) {
            row[x >> 3] = 0;
            x += 8;
        } else {
            row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
            ++x;
        }
    }
}

// First x >= from whose pixel is (black == Black), or width. Pixels are black
// where the bit equals BlackBit.
int64_t FindColour(const uint8_t* row, int64_t from, int32_t width, bool black, int blackBit)
{
    // wantSet says whether the searched colour is stored as a 1 bit. Aligned bytes made up only of
    // the other colour are skipped 8 pixels at a time.
    const bool wantSet = black == (blackBit == 1);
    const uint8_t skip = wantSet ? 0x00 : 0xFF;
    for (int64_t x = std::max<int64_t>(from, 0); x < width;) {
        if ((x & 7) == 0 && row[x >> 3] == skip) {
            x += 8;
            continue;
        }
        const bool set = row[x >> 3] & (0x80 >> (x & 7));
        if (set == wantSet)
            return x;
        ++x;
    }
    // Also the result when a skip jumps past width, so the result never exceeds width.
    return width;
}

// b1 and b2 of the reference line for a0 and the colour of a0.
void FindB1B2(const uint8_t* ref, int64_t a0, bool black, int32_t width, int blackBit, int64_t& b1, int64_t& b2)
{
    // a0 = −1 (before the row) starts at 0 with an imaginary white pixel before it. If the
    // reference pixel before start differs from the current colour, the search first moves to a
    // pixel of the current colour. That way b1 is a change from the current colour to the opposite
    // one, and b2 the next change back. Either is width when none is found.
    const int64_t start = a0 + 1 < 0 ? 0 : a0 + 1;
    int64_t y = start;
    const bool prevBlack = start == 0 ? false
                                      : ((ref[(start - 1) >> 3] & (0x80 >> ((start - 1) & 7))) != 0) == (blackBit == 1);
    if (start < width && prevBlack != black)
        y = FindColour(ref, start, width, black, blackBit);
    b1 = FindColour(ref, y, width, !black, blackBit);
    b2 = FindColour(ref, b1, width, black, blackBit);
}

// A run of makeup codes and one terminating code; -1 when an EOL, ignored or
// unknown code stands in its place (the bits are consumed).
int64_t ReadRun(const TBitReader& r, int64_t& p, bool black)
{
    // Makeup codes add up until a terminating code ends the run; makeup 128 followed by
    // terminating 5 gives 133. p is left after every code read, even when −1 is returned.
    int64_t run = 0;
    while (p < r.Bits()) {
        const TCode c = LookCode(r, p, black);
        p += c.Len;
        if (c.Kind == ckMakeup) {
            run += c.Run;
            continue;
        }
        if (c.Kind == ckTerm)
            return run + c.Run;
        return -1;
    }
    return -1;
}

// --- writing bits ------------------------------------------------------------------------

void PutBits(std::vector<uint8_t>& buf, int64_t& count, uint32_t value, int32_t len)
{
    // Writes the low len bits of value, most significant first. A bit is cleared as well as set,
    // so stale buffer contents past count do not matter. The buffer grows 64 bytes beyond the byte
    // in use.
    for (int32_t i = len - 1; i >= 0; --i) {
        const int64_t byte = count >> 3;
        if (byte >= int64_t(buf.size()))
            buf.resize(size_t(byte) + 64, 0);
        if (value >> i & 1)
            buf[size_t(byte)] |= uint8_t(0x80 >> (count & 7));
        else
            buf[size_t(byte)] &= uint8_t(~(0x80 >> (count & 7)));
        ++count;
    }
}

void PutCode(std::vector<uint8_t>& buf, int64_t& count, TBits b)
{
    PutBits(buf, count, b.Value, b.Len);
}

// run must be at least 0. Makeup codes take the largest multiple of 64 up to 2560 each time, then
// a terminating code takes the rest (0..63). Run 3000: extended 2560, then makeup 384 (index 5),
// then terminating 56. Run 64: makeup 64, then terminating 0.
void PutRun(std::vector<uint8_t>& buf, int64_t& count, int64_t run, bool black)
{
    const TTables& t = Tables();
    while (run >= 64) {
        const int64_t m = std::min<int64_t>(run, 2560) / 64 * 64;
        if (m <= 1728)
            PutCode(buf, count, t.Makeup[black][m / 64 - 1]);
        else
            PutCode(buf, count, t.Ext[(m - 1792) / 64]);
        run -= m;
    }
    PutCode(buf, count, t.Term[black][run]);
}

// Twelve bits of value 1, matching LookCode's EOL test of eleven or more zeros followed by a one.
constexpr TBits kEOL{1, 12};
constexpr TBits kPass{1, 4};
constexpr TBits kHorizontal{1, 3};
// Indexed by a1 − b1 + 3, so offsets −3..3 map to 0..6 and index 3 is the vertical code for a1 =
// b1.
constexpr TBits kVertical[7] = {{2, 7}, {2, 6}, {2, 3}, {1, 1}, {3, 3}, {3, 6}, {3, 7}};

// Encoder polarity: a set bit is black.
void Encode2D(const uint8_t* row, const uint8_t* ref, int32_t width, std::vector<uint8_t>& buf, int64_t& count)
{
    // a0 = −1 is the imaginary white pixel before the row. The reference line must be in the same
    // polarity (set = black), since FindB1B2 is called with blackBit 1.
    int64_t a0 = -1;
    bool black = false;
    for (;;) {
        const int64_t a1 = FindColour(row, a0 + 1, width, !black, 1);
        int64_t b1, b2;
        FindB1B2(ref, a0, black, width, 1, b1, b2);
        // Pass mode: b2 lies before the next change on the coding line, so a0 jumps to b2 and the
        // colour stays.
        if (b2 < a1) {
            PutCode(buf, count, kPass);
            a0 = b2;
        } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
            PutCode(buf, count, kVertical[a1 - b1 + 3]);
            a0 = a1;
            black = !black;
        } else {
            const int64_t a2 = FindColour(row, a1, width, black, 1);
            PutCode(buf, count, kHorizontal);
            PutRun(buf, count, a1 - std::max<int64_t>(a0, 0), black);
            PutRun(buf, count, a2 - a1, !black);
            a0 = a2;
        }
        // Every branch moves a0 forward by at least one pixel, and the line ends once a0 reaches
        // width.
        if (a0 >= width)
            break;
    }
}

void WriteBytes(TStream& stream, std::atomic<bool>* abort, std::vector<uint8_t>& buf, int64_t n, int32_t fillOrder)
{
    if (n <= 0)
        return;
    // Mirrors the first n bytes in place, so buf holds file order afterwards and cannot take new
    // bits.
    if (fillOrder == 2) {
        const uint8_t* rev = Tables().Reverse;
        for (int64_t i = 0; i < n; ++i)
            buf[size_t(i)] = rev[buf[size_t(i)]];
    }
    // A short write only sets Abort when an abort flag is given; nothing is thrown.
    if (stream.Write(buf.data(), n) < n && abort)
        abort->store(true);
}

// Starts a bit buffer with the pending bits.
std::vector<uint8_t> StartBuffer(uint8_t pending, int32_t pendingBits, int64_t& count)
{
    std::vector<uint8_t> buf(64, 0);
    // The pending bits are the top pendingBits bits of pending, and new bits continue right after
    // them. With 3 pending bits the mask 0xFF00 >> 3 truncates to 0xE0.
    count = std::clamp(pendingBits, 0, 7);
    buf[0] = count ? uint8_t(pending & (0xFF00 >> count)) : 0;
    return buf;
}

// Writes the whole bytes and keeps the rest pending.
void KeepPending(TStream& stream, std::atomic<bool>* abort, std::vector<uint8_t>& buf, int64_t count,
                 uint8_t& pending, int32_t& pendingBits, int32_t fillOrder)
{
    // The partial byte is saved before WriteBytes mirrors the whole bytes. It stays in MSB-first
    // order, so StartBuffer can append to it on the next call, and FillOrder is applied only when
    // it is finally written.
    const int64_t whole = count >> 3;
    pendingBits = int32_t(count & 7);
    pending = pendingBits ? buf[size_t(whole)] : 0;
    WriteBytes(stream, abort, buf, whole, fillOrder);
}

void FlushPadded(TStream& stream, std::atomic<bool>* abort, std::vector<uint8_t>& buf, int64_t count,
                 uint8_t& pending, int32_t& pendingBits, int32_t fillOrder)
{
    // Zero bits pad to a byte boundary, then everything is written and nothing stays pending.
    while (count & 7)
        PutBits(buf, count, 0, 1);
    WriteBytes(stream, abort, buf, count >> 3, fillOrder);
    pending = 0;
    pendingBits = 0;
}

}  // namespace

// --- decoders ----------------------------------------------------------------------------

int64_t _CCITTHuffmanGetLine(uint8_t* Row, const uint8_t* Data, int64_t Size, int32_t Width, int64_t BitPos,
                             int32_t FillOrder)
{
    // The row starts white, and only black runs are painted.
    std::memset(Row, 0xFF, size_t(RowBytes(Width)));
    const TBitReader r{Data, std::max<int64_t>(Size, 0), FillOrder == 2 ? Tables().Reverse : nullptr};
    int64_t p = BitPos;
    // start marks where the line's own codes begin. Unknown, ignored and EOL codes met before the
    // first run move start along, so leading fill and EOLs are skipped. An EOL after runs ends the
    // line and is consumed with it.
    int64_t start = p;
    int64_t a0 = 0;
    bool black = false;
    bool makeup = false;
    // After a makeup code the loop goes on even at Width, because a terminating code, perhaps of
    // run 0, must follow.
    while (a0 < Width || makeup) {
        // Data ran out: a line cut short while black is painted black to its end.
        if ((p >> 3) >= r.Size) {
            if (black)
                PaintBlack(Row, a0, Width, Width);
            break;
        }
        const TCode c = LookCode(r, p, black);
        // Unknown and ignored codes inside a line are skipped too, 1 bit at a time for unknown
        // ones.
        if (c.Kind == ckNoMatch || c.Kind == ckIgnored) {
            if (p == start)
                start += c.Len;
            p += c.Len;
            continue;
        }
        if (c.Kind == ckEOL) {
            p += c.Len;
            if (p - c.Len == start) {
                start = p;
                continue;
            }
            if (black)
                PaintBlack(Row, a0, Width, Width);
            break;
        }
        if (black)
            PaintBlack(Row, a0, a0 + c.Run, Width);
        a0 += c.Run;
        p += c.Len;
        // The colour changes only after a terminating code; makeup codes add to the same run.
        makeup = c.Kind == ckMakeup;
        if (!makeup)
            black = !black;
    }
    return p;
}

int64_t CCITTHuffmanGetLine(uint8_t* Row, const uint8_t* Data, int64_t Size, int32_t Width, int32_t FillOrder)
{
    // Each line starts at a byte, so the bits are rounded up: 21 bits give 3 bytes.
    const int64_t bits = _CCITTHuffmanGetLine(Row, Data, Size, Width, 0, FillOrder);
    return (bits + 7) / 8;
}

int64_t CCITT3_2D_GetLine(uint8_t* Row, const uint8_t* Data, int64_t Size, int32_t Width, uint8_t* RefLine,
                          int64_t BitPos, int32_t FillOrder, bool G3)
{
    // RefLine is read and written in decoder polarity, with 0 as black, which is why FindB1B2 gets
    // blackBit 0 below.
    const int64_t rowBytes = RowBytes(Width);
    std::memset(Row, 0xFF, size_t(rowBytes));
    const TBitReader r{Data, std::max<int64_t>(Size, 0), FillOrder == 2 ? Tables().Reverse : nullptr};
    int64_t p = BitPos;
    int64_t a0 = -1;
    bool black = false;
    bool started = false;
    while (a0 < Width && p < r.Bits()) {
        const int64_t at = p;
        // The mode comes from the prefix of the next 12 bits; 12 zero bits is mode 0.
        const uint32_t t = r.Peek(p) >> 20;  // 12 bits
        int mode;                             // 1 pass, 2 horizontal, 3..9 vertical, 10 extension, 12 EOL, 0 other
        int32_t len;
        if (t == 0) {
            mode = 0;
            len = 12;
        } else if (t >> 8 == 0x1) {
            mode = 1;
            len = 4;
        } else if (t >> 9 == 0x1) {
            mode = 2;
            len = 3;
        } else if (t >> 5 == 0x2) {
            mode = 3;
            len = 7;
        } else if (t >> 6 == 0x2) {
            mode = 4;
            len = 6;
        } else if (t >> 9 == 0x2) {
            mode = 5;
            len = 3;
        } else if (t >> 11 == 0x1) {
            mode = 6;
            len = 1;
        } else if (t >> 9 == 0x3) {
            mode = 7;
            len = 3;
        } else if (t >> 6 == 0x3) {
            mode = 8;
            len = 6;
        } else if (t >> 5 == 0x3) {
            mode = 9;
            len = 7;
        } else if (t >> 2 == 0xF) {
            mode = 10;
            len = 10;
        } else if (t == 0xF) {
            mode = 10;
            len = 12;
        } else if (t == 0x1) {
            mode = 12;
            len = 12;
        } else {
            mode = 0;
            len = 12;
        }
        p += len;
        // G3 only: an unknown code or zero bits count as fill, so the reader skips to the next one
        // bit and treats what it consumed as an EOL, which resynchronises on the next line.
        if (mode == 0 && G3) {
            while (p < r.Bits() && !r.Bit(p))
                ++p;
            ++p;  // the one bit
            mode = 12;
        }
        switch (mode) {
        case 0:
            break;
        case 1: {
            int64_t b1, b2;
            FindB1B2(RefLine, a0, black, Width, 0, b1, b2);
            if (black)
                PaintBlack(Row, a0, b2, Width);
            // Pass mode paints the stretch to b2 when black, and a0 never moves back.
            a0 = std::max(a0, b2);
            started = true;
            break;
        }
        // Horizontal mode reads two runs, the current colour first, and paints only the black one.
        // The colour stays the same afterwards. If either run is bad, a0 stays where it was and
        // decoding goes on.
        case 2: {
            const int64_t r1 = ReadRun(r, p, black);
            const int64_t r2 = r1 < 0 ? -1 : ReadRun(r, p, !black);
            started = true;
            if (r1 < 0 || r2 < 0)
                break;
            const int64_t s = std::max<int64_t>(a0, 0);
            if (black)
                PaintBlack(Row, s, s + r1, Width);
            else
                PaintBlack(Row, s + r1, s + r1 + r2, Width);
            a0 = s + r1 + r2;
            break;
        }
        case 10: {
            // Uncompressed mode: the pixels stay white, a0 moves on.
            int64_t x = std::max<int64_t>(a0, 0);
            while (p < r.Bits() && x < Width) {
                const uint32_t w = r.Peek(p);
                const int32_t k = (w ? __builtin_clz(w) : 32) + 1;
                if (k > 11) {
                    p += 11;
                    break;
                }
                p += k;
                if (k <= 5) {
                    x += k;
                } else if (k == 6) {
                    x += 5;
                } else {
                    x += k - 7;
                    black = r.Bit(p) != 0;
                    ++p;
                    break;
                }
            }
            a0 = x;
            started = true;
            break;
        }
        // An EOL before any code is read together with its tag bit. Under G3, tag 1 decodes the
        // rest as a one-dimensional line, which becomes the reference; otherwise two-dimensional
        // decoding goes on.
        case 12:
            if (!started) {
                const bool oneD = r.Bit(p) != 0;
                ++p;
                if (oneD && G3) {
                    p = _CCITTHuffmanGetLine(Row, Data, Size, Width, p, FillOrder);
                    std::memcpy(RefLine, Row, size_t(rowBytes));
                    return p;
                }
                break;
            }
            // An EOL after codes ends the line. p goes back to the EOL, so the next call meets it
            // as a leading EOL and reads its tag bit.
            if (black)
                PaintBlack(Row, a0, Width, Width);
            p = at;
            std::memcpy(RefLine, Row, size_t(rowBytes));
            return p;
        default: {
            // Vertical: a1 = b1 + (mode - 6); a backward move paints nothing.
            int64_t b1, b2;
            FindB1B2(RefLine, a0, black, Width, 0, b1, b2);
            // The vertical target is clamped to a0, so a1 never lies before a0.
            const int64_t a1 = std::max<int64_t>(b1 + (mode - 6), a0);
            if (black)
                PaintBlack(Row, a0, a1, Width);
            a0 = a1;
            black = !black;
            started = true;
            break;
        }
        }
    }
    // The row also becomes the reference line when the loop ends at Width or at the end of data;
    // then p stands before any following EOL.
    std::memcpy(RefLine, Row, size_t(rowBytes));
    return p;
}

// --- encoders ----------------------------------------------------------------------------

void _CCITTHuffmanPutLine(const uint8_t* Row, int32_t Width, std::vector<uint8_t>& Buffer, int64_t& BitCount)
{
    // Lines always begin with a white run, which is 0 when the row starts black. The do-while
    // makes a width-0 row still emit one white run of 0. Runs alternate colour until x reaches
    // Width.
    int64_t x = 0;
    bool black = false;
    do {
        const int64_t next = FindColour(Row, x, Width, !black, 1);
        PutRun(Buffer, BitCount, next - x, black);
        x = next;
        black = !black;
    } while (x < Width);
}

void CCITTHuffmanPutLine(const uint8_t* Row, int32_t Width, TStream& Stream, std::atomic<bool>* Abort,
                         int32_t FillOrder)
{
    // No pending state survives the call: each line starts on a fresh byte and ends padded.
    uint8_t pending = 0;
    int32_t pendingBits = 0;
    int64_t count = 0;
    std::vector<uint8_t> buf = StartBuffer(0, 0, count);
    _CCITTHuffmanPutLine(Row, Width, buf, count);
    FlushPadded(Stream, Abort, buf, count, pending, pendingBits, FillOrder);
}

void CCITTHuffmanPutLineG3(const uint8_t* Row, int32_t Width, TStream& Stream, uint8_t& PendingByte,
                           int32_t& PendingBits, std::atomic<bool>* Abort, int32_t FillOrder, bool EOL)
{
    int64_t count = 0;
    // The previous call's partial byte continues in this buffer, so G3 lines follow each other
    // without padding.
    std::vector<uint8_t> buf = StartBuffer(PendingByte, PendingBits, count);
    if (!Row) {
        FlushPadded(Stream, Abort, buf, count, PendingByte, PendingBits, FillOrder);
        return;
    }
    if (EOL)
        PutCode(buf, count, kEOL);
    _CCITTHuffmanPutLine(Row, Width, buf, count);
    KeepPending(Stream, Abort, buf, count, PendingByte, PendingBits, FillOrder);
}

void CCITTHuffmanPutLineG32D(const uint8_t* Row, int32_t Width, TStream& Stream, uint8_t& PendingByte,
                             int32_t& PendingBits, std::vector<uint8_t>& RefLine, std::atomic<bool>* Abort,
                             int32_t FillOrder)
{
    int64_t count = 0;
    std::vector<uint8_t> buf = StartBuffer(PendingByte, PendingBits, count);
    const size_t rowBytes = size_t(RowBytes(Width));
    // End of strip: a final EOL, then padding. RefLine is emptied so the next strip's first row is
    // coded one-dimensionally.
    if (!Row) {
        PutCode(buf, count, kEOL);
        FlushPadded(Stream, Abort, buf, count, PendingByte, PendingBits, FillOrder);
        RefLine.clear();
        return;
    }
    PutCode(buf, count, kEOL);
    // A RefLine shorter than a row (empty at strip start) selects tag 1 and one-dimensional code;
    // otherwise tag 0 and code against the previous row.
    if (RefLine.size() < rowBytes) {
        PutBits(buf, count, 1, 1);
        _CCITTHuffmanPutLine(Row, Width, buf, count);
    } else {
        PutBits(buf, count, 0, 1);
        Encode2D(Row, RefLine.data(), Width, buf, count);
    }
    // The row in encoder polarity becomes the next reference.
    RefLine.assign(Row, Row + rowBytes);
    KeepPending(Stream, Abort, buf, count, PendingByte, PendingBits, FillOrder);
}

void CCITTHuffmanPutLineG4(const uint8_t* Row, int32_t Width, TStream& Stream, uint8_t& PendingByte,
                           int32_t& PendingBits, std::vector<uint8_t>& RefLine, std::atomic<bool>* Abort,
                           int32_t FillOrder)
{
    int64_t count = 0;
    std::vector<uint8_t> buf = StartBuffer(PendingByte, PendingBits, count);
    const size_t rowBytes = size_t(RowBytes(Width));
    if (!Row) {
        PutCode(buf, count, kEOL);
        PutCode(buf, count, kEOL);
        FlushPadded(Stream, Abort, buf, count, PendingByte, PendingBits, FillOrder);
        RefLine.clear();
        return;
    }
    // An all-zero reference is all white in encoder polarity, as the first G4 row needs.
    if (RefLine.size() < rowBytes)
        RefLine.assign(rowBytes, 0);
    Encode2D(Row, RefLine.data(), Width, buf, count);
    RefLine.assign(Row, Row + rowBytes);
    KeepPending(Stream, Abort, buf, count, PendingByte, PendingBits, FillOrder);
}
