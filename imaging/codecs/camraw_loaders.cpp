// Sensor loaders for bit-packed and prefix-coded raw data, with the bit
// reader, the prefix-code pool and the tone curve they share.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "imaging/codecs/camraw_bits.h"

// ---------------------------------------------------------------------------
// Checked input

void camraw_fail(const char* reason)
{
    // Every check in the loaders stops the load this way, with the reason after a colon.
    throw Exception(std::string(": ") + reason);
}

void camraw_check_geometry(TCameraRawState& st)
{
    // Each dimension must lie in 0 to kCameraRawMaxSide, and width and height must be at least 1.
    // The crop offsets have the same upper bound.
    auto side = [](int32_t v) { return v >= 0 && v <= kCameraRawMaxSide; };
    if (!st.source || !side(st.raw_width) || !side(st.raw_height) || !side(st.width) || !side(st.height) ||
        st.width < 1 || st.height < 1 || st.crop_top < 0 || st.crop_left < 0 || st.crop_top > kCameraRawMaxSide ||
        st.crop_left > kCameraRawMaxSide || st.half_size < 0 || st.half_size > 1)
        camraw_fail("bad sensor geometry");
    // The sample store must hold exactly image_width * image_height values, multiplied in 64 bits
    // so large sides cannot wrap.
    if (st.image_width < 0 || st.image_height < 0 ||
        uint64_t(st.image_width) * uint64_t(st.image_height) != st.samples.size())
        camraw_fail("bad sensor geometry");
}

void camraw_read_exact(TCameraRawState& st, void* dest, int64_t count)
{
    // A count of zero or less reads nothing and passes. A short read fails the load.
    if (count > 0 && st.read_bytes(dest, count) != count)
        camraw_fail("raw data cut short");
}

uint8_t camraw_byte(TCameraRawState& st)
{
    // read_byte's negative result is taken as the end of the data.
    int32_t b = st.read_byte();
    if (b < 0)
        camraw_fail("raw data cut short");
    return uint8_t(b);
}

uint16_t camraw_word(TCameraRawState& st)
{
    uint8_t b[2];
    camraw_read_exact(st, b, 2);
    // 0x4949 means little-endian and anything else big-endian: bytes 12 34 give 0x3412 or 0x1234.
    return st.byte_order == 0x4949 ? uint16_t(b[0] | b[1] << 8) : uint16_t(b[0] << 8 | b[1]);
}

uint32_t camraw_dword(TCameraRawState& st)
{
    uint8_t b[4];
    camraw_read_exact(st, b, 4);
    if (st.byte_order == 0x4949)
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

std::vector<uint8_t> camraw_row_buffer(size_t bytes, const char* routine)
{
    try {
        // The buffer is zero-filled. A failed allocation goes to camraw_out_of_memory with the
        // routine's name.
        return std::vector<uint8_t>(bytes, 0);
    } catch (const std::bad_alloc&) {
        camraw_out_of_memory(routine);
    }
}

void camraw_seek(TCameraRawState& st, int64_t pos)
{
    // A target equal to the size is allowed, as that is the end of the file. Anything beyond it,
    // or before the start, fails.
    int64_t size = st.source_size > 0 ? st.source_size : st.source->GetSize();
    if (pos < 0 || pos > size)
        camraw_fail("raw data offset outside the file");
    st.seek(pos);
}

// ---------------------------------------------------------------------------
// Bit reader

uint32_t read_bits(TCameraRawState& st, int32_t n)
{
    // A zero count returns without touching the buffer, so huff_diff with length 0 reads no bits.
    if (n == 0)
        return 0;
    // A negative count resets the buffer, refills it from the current position and returns 0.
    // Callers do this after each seek, so no bits left from the old position are used.
    if (n < 0) {
        st.bit_buffer = 0;
        st.bit_count = 0;
        st.bit_fill = 0;
    }
    if (!st.ff_stuffing && st.bit_count < 25) {
        // Without stuffing every byte is data: take them in one read.
        uint8_t b[4];
        // Takes whole bytes until 32 bits are held: 4 bytes when empty, and 1 byte when 20 bits
        // remain, giving 28. Afterwards bit_count is at least 25, so the loop below runs only when
        // stuffing is on.
        int32_t want = (32 - st.bit_count) / 8;
        int64_t got = st.read_bytes(b, want);
        for (int32_t i = 0; i < want; i++) {
            if (i >= got) {
                // Missing bytes become zeros and are counted in bit_fill, so the check below can
                // tell when they are actually used.
                b[i] = 0;
                st.bit_fill++;
            }
            st.bit_buffer = st.bit_buffer << 8 | b[i];
            st.bit_count += 8;
        }
    }
    while (st.bit_count < 25) {
        int32_t c = st.read_byte();
        if (c < 0) {
            c = 0;
            st.bit_fill++;
        } else if (c == 0xFF && st.ff_stuffing) {
            st.read_byte();
        }
        st.bit_buffer = st.bit_buffer << 8 | uint32_t(c);
        st.bit_count += 8;
    }
    if (n < 0)
        return 0;
    if (n > 25)
        camraw_fail("bad bit count");
    // Shifting left drops bits already used, and shifting right keeps the top n. With 30 bits held
    // and n = 12, this is a left shift of 2 and then a right shift of 20.
    uint32_t v = (st.bit_buffer << (32 - st.bit_count)) >> (32 - n);
    st.bit_count -= n;
    // The last bit_fill bytes of the buffer are padding, not file data.
    if (st.bit_fill > 0 && int64_t(st.bit_fill) * 8 > st.bit_count)
        camraw_fail("raw data cut short");
    return v;
}

// ---------------------------------------------------------------------------
// Prefix codes

void huff_clear(TCameraRawState& st)
{
    // Every node is zeroed, and building restarts at index 0.
    std::fill(std::begin(st.huff_pool), std::end(st.huff_pool), TRawHuffNode{});
    st.huff_next = 0;
    st.second_tree = 0;
}

namespace {

// Builds a tree in the pool from a count list, where counts[i] is the number of codes of length i
// + 1, and values in code order. leaf is the index of the next value to place.
struct THuffBuild {
    TCameraRawState& st;
    const uint8_t* counts;
    const uint8_t* values;
    size_t nvalues;
    int32_t leaf = 0;

    void node(int32_t level)
    {
        // Each node takes one pool slot; a table needing more than the pool holds fails.
        if (st.huff_next >= kCameraRawPoolSize)
            camraw_fail("decoder table overflow");
        int32_t cur = st.huff_next++;
        int32_t total = 0;
        int32_t n = 0;
        // Finds the shortest length whose running count passes leaf, which is the code length of
        // values[leaf]. With counts 0, 1, 4, leaf 0 gives length 2, and leaves 1 to 4 give length
        // 3.
        for (int32_t len = 1; len <= 16; len++) {
            total += counts[len - 1];
            if (total > leaf) {
                n = len;
                break;
            }
        }
        if (n == 0)
            return;  // nothing left to code: the node stays empty
        // Above that length the node branches. branch0 is recorded before its child is built, so
        // it names the slot the child takes. The 0-side is built first, so codes follow in count
        // order. Child slots are always above the root, so a branch0 of 0 marks a leaf.
        if (level < n) {
            st.huff_pool[cur].branch0 = st.huff_next;
            node(level + 1);
            st.huff_pool[cur].branch1 = st.huff_next;
            node(level + 1);
        } else {
            // The counts were checked against the source, so leaf < nvalues.
            st.huff_pool[cur].leaf = values[leaf++];
        }
    }
};

}  // namespace

// source holds 16 counts and then the values. The result is the number of bytes the table used: 16
// plus the values placed. The 30-byte table in nikon_compressed_load_raw has counts adding up to
// 14, so it returns 30.
size_t huff_build(TCameraRawState& st, const uint8_t* source, size_t avail)
{
    if (avail < 16)
        camraw_fail("bad code table");
    size_t total = 0;
    for (int i = 0; i < 16; i++)
        total += source[i];
    if (total > avail - 16)
        camraw_fail("bad code table");
    THuffBuild b{st, source, source + 16, total};
    b.node(0);
    return 16 + size_t(b.leaf);
}

int32_t huff_decode(TCameraRawState& st, int32_t root)
{
    // The root must be a branching node; a table that coded nothing fails here.
    if (root < 0 || root >= kCameraRawPoolSize || st.huff_pool[root].branch0 == 0)
        camraw_fail("bad code table");
    int32_t n = root;
    // One bit per level, where 1 takes branch1, until a node with no branch0, a leaf, is reached.
    while (st.huff_pool[n].branch0)
        n = read_bits(st, 1) ? st.huff_pool[n].branch1 : st.huff_pool[n].branch0;
    return st.huff_pool[n].leaf;
}

int32_t huff_diff(TCameraRawState& st, int32_t len)
{
    if (len < 0 || len > 16)
        camraw_fail("bad difference length");
    // Lengths 0 to 16 are accepted; a zero length reads no bits.
    return diff_rule(len, int32_t(read_bits(st, len)));
}

// ---------------------------------------------------------------------------
// Canon's tables

namespace {

// Each row is a huff_build source of 16 counts followed by the values; one row is picked by
// load_crw_tables.
const uint8_t kCrwFirst[3][29] = {
    {0, 1, 4, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x03, 0x05, 0x06, 0x02, 0x07, 0x01, 0x08, 0x09, 0x00, 0x0a, 0x0b, 0xff},
    {0, 2, 2, 3, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x02, 0x04, 0x01, 0x05, 0x00, 0x06, 0x07, 0x09, 0x08, 0x0a, 0x0b, 0xff},
    {0, 0, 6, 3, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x06, 0x05, 0x07, 0x04, 0x08, 0x03, 0x09, 0x02, 0x00, 0x0a, 0x01, 0x0b, 0xff},
};

// Same layout as above, for the tree used after the first coefficient of each block.
const uint8_t kCrwSecond[3][180] = {
    {0, 2, 2, 2, 1, 4, 2, 1, 2, 5, 1, 1, 0, 0, 0, 139,
     0x03, 0x04, 0x02, 0x05, 0x01, 0x06, 0x07, 0x08, 0x12, 0x13, 0x11, 0x14, 0x09, 0x15, 0x22, 0x00, 0x21, 0x16, 0x0a, 0xf0,
     0x23, 0x17, 0x24, 0x31, 0x32, 0x18, 0x19, 0x33, 0x25, 0x41, 0x34, 0x42, 0x35, 0x51, 0x36, 0x37, 0x38, 0x29, 0x79, 0x26,
     0x1a, 0x39, 0x56, 0x57, 0x28, 0x27, 0x52, 0x55, 0x58, 0x43, 0x76, 0x59, 0x77, 0x54, 0x61, 0xf9, 0x71, 0x78, 0x75, 0x96,
     0x97, 0x49, 0xb7, 0x53, 0xd7, 0x74, 0xb6, 0x98, 0x47, 0x48, 0x95, 0x69, 0x99, 0x91, 0xfa, 0xb8, 0x68, 0xb5, 0xb9, 0xd6,
     0xf7, 0xd8, 0x67, 0x46, 0x45, 0x94, 0x89, 0xf8, 0x81, 0xd5, 0xf6, 0xb4, 0x88, 0xb1, 0x2a, 0x44, 0x72, 0xd9, 0x87, 0x66,
     0xd4, 0xf5, 0x3a, 0xa7, 0x73, 0xa9, 0xa8, 0x86, 0x62, 0xc7, 0x65, 0xc8, 0xc9, 0xa1, 0xf4, 0xd1, 0xe9, 0x5a, 0x92, 0x85,
     0xa6, 0xe7, 0x93, 0xe8, 0xc1, 0xc6, 0x7a, 0x64, 0xe1, 0x4a, 0x6a, 0xe6, 0xb3, 0xf1, 0xd3, 0xa5, 0x8a, 0xb2, 0x9a, 0xba,
     0x84, 0xa4, 0x63, 0xe5, 0xc5, 0xf3, 0xd2, 0xc4, 0x82, 0xaa, 0xda, 0xe4, 0xf2, 0xca, 0x83, 0xa3, 0xa2, 0xc3, 0xea, 0xc2,
     0xe2, 0xe3},
    {0, 2, 2, 1, 4, 1, 4, 1, 3, 3, 1, 0, 0, 0, 0, 140,
     0x02, 0x03, 0x01, 0x04, 0x05, 0x12, 0x11, 0x06, 0x13, 0x07, 0x08, 0x14, 0x22, 0x09, 0x21, 0x00, 0x23, 0x15, 0x31, 0x32,
     0x0a, 0x16, 0xf0, 0x24, 0x33, 0x41, 0x42, 0x19, 0x17, 0x25, 0x18, 0x51, 0x34, 0x43, 0x52, 0x29, 0x35, 0x61, 0x39, 0x71,
     0x62, 0x36, 0x53, 0x26, 0x38, 0x1a, 0x37, 0x81, 0x27, 0x91, 0x79, 0x55, 0x45, 0x28, 0x72, 0x59, 0xa1, 0xb1, 0x44, 0x69,
     0x54, 0x58, 0xd1, 0xfa, 0x57, 0xe1, 0xf1, 0xb9, 0x49, 0x47, 0x63, 0x6a, 0xf9, 0x56, 0x46, 0xa8, 0x2a, 0x4a, 0x78, 0x99,
     0x3a, 0x75, 0x74, 0x86, 0x65, 0xc1, 0x76, 0xb6, 0x96, 0xd6, 0x89, 0x85, 0xc9, 0xf5, 0x95, 0xb4, 0xc7, 0xf7, 0x8a, 0x97,
     0xb8, 0x73, 0xb7, 0xd8, 0xd9, 0x87, 0xa7, 0x7a, 0x48, 0x82, 0x84, 0xea, 0xf4, 0xa6, 0xc5, 0x5a, 0x94, 0xa4, 0xc6, 0x92,
     0xc3, 0x68, 0xb5, 0xc8, 0xe4, 0xe5, 0xe6, 0xe9, 0xa2, 0xa3, 0xe3, 0xc2, 0x66, 0x67, 0x93, 0xaa, 0xd4, 0xd5, 0xe7, 0xf8,
     0x88, 0x9a, 0xd7, 0x77, 0xc4, 0x64, 0xe2, 0x98, 0xa5, 0xca, 0xda, 0xe8, 0xf3, 0xf6, 0xa9, 0xb2, 0xb3, 0xf2, 0xd2, 0x83,
     0xba, 0xd3},
    {0, 0, 6, 2, 1, 3, 3, 2, 5, 1, 2, 2, 8, 10, 0, 117,
     0x04, 0x05, 0x03, 0x06, 0x02, 0x07, 0x01, 0x08, 0x09, 0x12, 0x13, 0x14, 0x11, 0x15, 0x0a, 0x16, 0x17, 0xf0, 0x00, 0x22,
     0x21, 0x18, 0x23, 0x19, 0x24, 0x32, 0x31, 0x25, 0x33, 0x38, 0x37, 0x34, 0x35, 0x36, 0x39, 0x79, 0x57, 0x58, 0x59, 0x28,
     0x56, 0x78, 0x27, 0x41, 0x29, 0x77, 0x26, 0x42, 0x76, 0x99, 0x1a, 0x55, 0x98, 0x97, 0xf9, 0x48, 0x54, 0x96, 0x89, 0x47,
     0xb7, 0x49, 0xfa, 0x75, 0x68, 0xb6, 0x67, 0x69, 0xb9, 0xb8, 0xd8, 0x52, 0xd7, 0x88, 0xb5, 0x74, 0x51, 0x46, 0xd9, 0xf8,
     0x3a, 0xd6, 0x87, 0x45, 0x7a, 0x95, 0xd5, 0xf6, 0x86, 0xb4, 0xa9, 0x94, 0x53, 0x2a, 0xa8, 0x43, 0xf5, 0xf7, 0xd4, 0x66,
     0xa7, 0x5a, 0x44, 0x8a, 0xc9, 0xe8, 0xc8, 0xe7, 0x9a, 0x6a, 0x73, 0x4a, 0x61, 0xc7, 0xf4, 0xc6, 0x65, 0xe9, 0x72, 0xe6,
     0x71, 0x91, 0x93, 0xa6, 0xda, 0x92, 0x85, 0x62, 0xf3, 0xc5, 0xb2, 0xa4, 0x84, 0xba, 0x64, 0xa5, 0xb3, 0xd2, 0x81, 0xe5,
     0xd3, 0xaa, 0xc4, 0xca, 0xf2, 0xb1, 0xe4, 0xd1, 0x83, 0x63, 0xea, 0xc3, 0xe2, 0x82, 0xf1, 0xa3, 0xc2, 0xa1, 0xc1, 0xe3,
     0xa2, 0xe1},
};

}  // namespace

// The index is clamped to 0 to 2. The first tree starts at pool index 0, and the second starts
// where the first ended. canon_compressed_load_raw decodes a block's first coefficient from root 0
// and the rest from second_tree.
void load_crw_tables(TCameraRawState& st, int32_t index)
{
    if (index > 2)
        index = 2;
    if (index < 0)
        index = 0;
    huff_clear(st);
    huff_build(st, kCrwFirst[index], sizeof(kCrwFirst[index]));
    st.second_tree = st.huff_next;
    huff_build(st, kCrwSecond[index], sizeof(kCrwSecond[index]));
}

// Looks at bytes 540 to 16382 of the file start. The first 0xFF followed by a non-zero byte
// answers true. If every 0xFF is followed by zero, the answer is false, and if there is no 0xFF at
// all, it is true.
bool crw_has_low_bits(TCameraRawState& st)
{
    std::vector<uint8_t> head(16384, 0);
    st.seek(0);
    st.read_bytes(head.data(), 16384);
    bool any = false;
    for (size_t i = 540; i < 16383; i++) {
        if (head[i] != 0xFF)
            continue;
        if (head[i + 1])
            return true;
        any = true;
    }
    return !any;
}

// ---------------------------------------------------------------------------
// Tone curve

void kodak_tone_curve(TCameraRawState& st, uint16_t* curve)
{
    // Starts as the identity, which a make other than this one keeps.
    for (int i = 0; i < 4096; i++)
        curve[i] = uint16_t(i);
    if (strcasecmp(st.make, "KODAK") != 0)
        return;
    if (st.tone_curve_offset == 0) {
        // With no curve offset known, the directory at 12 is scanned: a word count, then 12-byte
        // entries. The last entry tagged 0x90D supplies the offset and count, each capped at the
        // int32 maximum.
        camraw_seek(st, 12);
        uint32_t entries = camraw_word(st);
        // Each entry is 12 bytes; more than the file could hold is garbage.
        if (int64_t(entries) * 12 > st.source_size)
            camraw_fail("bad directory");
        for (uint32_t e = 0; e < entries; e++) {
            uint32_t tag = camraw_word(st);
            camraw_word(st);  // type
            uint32_t count = camraw_dword(st);
            uint32_t value = camraw_dword(st);
            if (tag == 0x90D) {
                st.tone_curve_offset = int32_t(std::min<uint32_t>(value, 0x7FFFFFFF));
                st.tone_curve_count = int32_t(std::min<uint32_t>(count, 0x7FFFFFFF));
            }
        }
    }
    if (st.tone_curve_offset) {
        camraw_seek(st, st.tone_curve_offset);
        // At most 4096 values are read, and the rest repeat the last one. white_level is the last
        // value times 4, so a curve ending at 3500 gives 14000.
        int32_t n = std::clamp(st.tone_curve_count, 0, 4096);
        for (int32_t i = 0; i < n; i++)
            curve[i] = camraw_word(st);
        if (n > 0) {
            for (int32_t i = n; i < 4096; i++)
                curve[i] = curve[n - 1];
            st.white_level = curve[n - 1] << 2;
        }
    }
    // Leaves the stream at the raw data, where lossless_huffman_load_raw expects the 0xFFD8 word.
    camraw_seek(st, st.raw_data_offset);
}

// ---------------------------------------------------------------------------
// Prefix-coded loaders

namespace {

// The average of the values a loader counted outside the active width.
int32_t margin_black(uint64_t sum, int64_t count)
{
    // Sums over a zero count give 0, and a mean too large for int32 is capped.
    return count > 0 ? int32_t(std::min<uint64_t>(sum / uint64_t(count), 0x7FFFFFFF)) : 0;
}

}  // namespace

// Decodes bands of 8 rows, each laid out as raw_width / 8 blocks of 64 samples. In each block, a
// prefix code gives a zero run in its high nibble and a difference length in its low nibble.
// Samples come from two running predictors that alternate by column. Optional two-bit low parts,
// stored ahead of the coded data, are merged in.
void canon_compressed_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    if (st.raw_width < 8 || st.raw_width % 8 != 0 || st.raw_height < 1)
        camraw_fail("bad sensor geometry");
    std::vector<uint16_t> band;
    try {
        band.assign(size_t(st.raw_width) * 8, 0);
    } catch (const std::bad_alloc&) {
        camraw_out_of_memory("canon_compressed_load_raw()");
    }
    int32_t lowbits = crw_has_low_bits(st) ? 1 : 0;
    // Both paths end with 14-bit samples: 10 bits shifted by 4, or 12 bits, with low parts,
    // shifted by 2.
    int32_t shift = 4 - 2 * lowbits;
    // Low parts take two bits per sample, raw_height * raw_width / 4 bytes, before the coded data.
    camraw_seek(st, 540 + int64_t(lowbits) * st.raw_height * st.raw_width / 4);
    st.ff_stuffing = 1;
    read_bits(st, -1);
    int32_t carry = 0;
    int32_t base[2] = {0, 0};
    int64_t count = 0;
    uint64_t black = 0;
    for (int32_t row = 0; row < st.raw_height; row += 8) {
        st.report_row(row, st.raw_height);
        for (int32_t block = 0; block < st.raw_width / 8; block++) {
            int32_t diff[64] = {};
            int32_t tree = 0;
            for (int32_t i = 0; i < 64; i++) {
                int32_t s = huff_decode(st, tree);
                // The first coefficient uses the first tree, and all later ones use the second.
                if (i == 0)
                    tree = st.second_tree;
                // A zero symbol after the first coefficient ends the block, and the remaining
                // differences stay zero.
                if (s == 0 && i > 0)
                    break;
                if (s == 0xFF)
                    continue;
                // The zero run moves i forward. A difference that lands past 63 is read, to keep
                // the bits in step, and then dropped.
                i += s >> 4;
                int32_t len = s & 15;
                if (len) {
                    int32_t d = huff_diff(st, len);
                    if (i < 64)
                        diff[i] = d;
                }
            }
            // A block's first difference is relative to the previous block's first value, across
            // bands too.
            diff[0] = wrap_add(diff[0], carry);
            carry = diff[0];
            uint16_t* out = band.data() + size_t(block) * 64;
            for (int32_t j = 0; j < 64; j++) {
                // count runs over every sample decoded. Each raw row, every raw_width samples,
                // resets both predictors to 512.
                if (count++ % st.raw_width == 0)
                    base[0] = base[1] = 512;
                base[j & 1] = wrap_add(base[j & 1], diff[j]);
                out[j] = uint16_t(base[j & 1]);
            }
        }
        if (lowbits) {
            int64_t save = st.tell();
            // The low parts for these 8 rows, raw_width * 2 bytes, start at 26 + row * raw_width /
            // 4. The coded stream's position is put back afterwards.
            camraw_seek(st, 26 + int64_t(row) * st.raw_width / 4);
            std::vector<uint8_t> low(size_t(st.raw_width) * 2);
            camraw_read_exact(st, low.data(), int64_t(low.size()));
            uint16_t* p = band.data();
            for (uint8_t c : low) {
                // Each byte gives four samples their low two bits, lowest pair first: byte 0xE4
                // appends 0, 1, 2, 3.
                for (int k = 0; k < 8; k += 2) {
                    uint16_t v = uint16_t((*p << 2) + ((c >> k) & 3));
                    if (st.raw_width == 2672 && v < 512)
                        v += 2;
                    *p++ = v;
                }
            }
            st.seek(save);
        }
        // Band rows are mapped into the crop. Values in the active columns are stored, and those
        // outside are summed for the black level.
        for (int32_t r = 0; r < 8; r++) {
            int32_t ar = row + r - st.crop_top;
            if (ar < 0 || ar >= st.height)
                continue;
            const uint16_t* src = band.data() + size_t(r) * st.raw_width;
            for (int32_t col = 0; col < st.raw_width; col++) {
                int32_t c = col - st.crop_left;
                if (c >= 0 && c < st.width)
                    st.sample_at(ar, c) = uint16_t(src[col] << shift);
                else
                    black += src[col];
            }
        }
    }
    if (st.width < st.raw_width)
        st.black_level = margin_black(black << shift, int64_t(st.raw_width - st.width) * st.height);
}

// Reads big-endian marker segments, each at most 255 bytes, until 0xFFDA. 0xFFC3 gives the height
// and half the width, and 0xFFC4 holds code tables. Each coded sample is a length from the table
// for its column parity, then a difference. Values pass through the tone curve, and are placed row
// by row, or for width 5108 into three vertical slices.
void lossless_huffman_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    if (st.raw_width < 1)
        camraw_fail("bad sensor geometry");
    std::vector<uint16_t> curve(4096);
    kodak_tone_curve(st, curve.data());
    int32_t min = std::numeric_limits<int32_t>::max();
    st.byte_order = 0x4D4D;
    if (camraw_word(st) != 0xFFD8)
        camraw_fail("malformed lossless stream");
    int32_t jhigh = 0, jwide = 0;
    int32_t root[2] = {0, 0};
    bool tables = false;
    for (;;) {
        uint32_t tag = camraw_word(st);
        int32_t len = int32_t(camraw_word(st)) - 2;
        // Segment lengths are capped so d always holds the payload.
        if (tag <= 0xFF00 || len < 0 || len > 255)
            camraw_fail("malformed lossless stream");
        uint8_t d[256] = {};
        camraw_read_exact(st, d, len);
        if (tag == 0xFFC3) {
            if (len < 5)
                camraw_fail("malformed lossless stream");
            jhigh = d[1] << 8 | d[2];
            // The stored width is doubled, since columns alternate between two predictors and two
            // tables.
            jwide = (d[3] << 8 | d[4]) * 2;
        } else if (tag == 0xFFC4) {
            huff_clear(st);
            // Both roots default to the first table. Each table in the segment is introduced by a
            // byte below 2 that picks the root it sets.
            root[0] = root[1] = st.huff_next;
            size_t pos = 0;
            while (pos < size_t(len) && d[pos] < 2) {
                int32_t t = d[pos];
                root[t] = st.huff_next;
                pos += 1 + huff_build(st, d + pos + 1, size_t(len) - pos - 1);
            }
            tables = true;
        }
        if (tag == 0xFFDA)
            break;
    }
    if (!tables || jhigh < 1 || jwide < 1)
        camraw_fail("malformed lossless stream");
    st.ff_stuffing = 1;
    read_bits(st, -1);
    // The first two columns of a row continue from the previous row's first two values. Every
    // later column continues from the last value of its parity.
    int32_t vpred[2] = {2048, 2048};
    int32_t hpred[2] = {0, 0};
    uint64_t black = 0;
    // Nothing after the last active row can land anywhere.
    int64_t last = (int64_t(st.crop_top) + st.height) * st.raw_width;
    bool slices = st.raw_width == 5108;
    for (int32_t jrow = 0; jrow < jhigh; jrow++) {
        st.report_row(jrow, jhigh);
        for (int32_t jcol = 0; jcol < jwide; jcol++) {
            int32_t len = huff_decode(st, root[jcol & 1]);
            int32_t diff = huff_diff(st, len);
            if (jcol < 2) {
                vpred[jcol] = wrap_add(vpred[jcol], diff);
                hpred[jcol] = vpred[jcol];
            } else {
                hpred[jcol & 1] = wrap_add(hpred[jcol & 1], diff);
            }
            int32_t v = std::clamp(hpred[jcol & 1], 0, 4095);
            int32_t value = curve[size_t(v)];
            int64_t n = int64_t(jrow) * jwide + jcol;
            int64_t row, col;
            // 5108 = 1680 + 1680 + 1748. The first two slices are 1680 wide, and the third starts
            // at column 3360 and is 1748 wide. With jhigh 100, n = 200000 gives t = 1, row (200000
            // / 1680) % 100 = 19 and column 80 + 1680 = 1760.
            if (slices) {
                int64_t t = n / (int64_t(jhigh) * 1680);
                if (t > 1) {
                    row = (n - int64_t(jhigh) * 3360) / 1748;
                    col = (n - int64_t(jhigh) * 3360) % 1748 + 3360;
                } else {
                    row = (n / 1680) % jhigh;
                    col = n % 1680 + t * 1680;
                }
            } else {
                if (n >= last)
                    goto done;
                row = n / st.raw_width;
                col = n % st.raw_width;
            }
            int64_t r = row - st.crop_top;
            int64_t c = col - st.crop_left;
            // In rows before the crop's end, values in the active columns also lower min, and
            // those right of the width add to black.
            if (r < st.height) {
                if (c < st.width) {
                    if (r >= 0 && c >= 0)
                        st.sample_at(int32_t(r), int32_t(c)) = uint16_t(value << 2);
                    min = std::min(min, value);
                } else {
                    black += uint64_t(value);
                }
            }
        }
    }
done:
    if (st.width < st.raw_width)
        st.black_level = margin_black(black << 2, int64_t(st.raw_width - st.width) * st.height);
    // For this make, the smallest value decoded, times 4, replaces the margin average.
    if (strcasecmp(st.make, "KODAK") == 0 && min != std::numeric_limits<int32_t>::max())
        st.black_level = min << 2;
}

void nikon_compressed_load_raw(TCameraRawState& st)
{
    // Built into the pool as one tree at index 0; 14 values follow the 16 counts.
    static const uint8_t kNikonTree[] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0,
                                         5, 4, 3, 6, 2, 7, 1, 0, 8, 9, 11, 10, 12, 0};
    camraw_check_geometry(st);
    huff_clear(st);
    huff_build(st, kNikonTree, sizeof(kNikonTree));
    // The curve offset holds four starting predictors, one per row and column parity, then a word
    // count and that many curve values.
    camraw_seek(st, st.tone_curve_offset);
    int32_t vpred[4];
    for (int i = 0; i < 4; i++)
        vpred[i] = camraw_word(st);
    int32_t csize = camraw_word(st);
    std::vector<uint16_t> curve;
    try {
        curve.resize(size_t(csize));
    } catch (const std::bad_alloc&) {
        camraw_out_of_memory("nikon_compressed_load_raw()");
    }
    for (int32_t i = 0; i < csize; i++)
        curve[size_t(i)] = camraw_word(st);
    camraw_seek(st, st.raw_data_offset);
    read_bits(st, -1);
    int32_t hpred[2] = {0, 0};
    for (int32_t row = 0; row < st.height; row++) {
        st.report_row(row, st.height);
        // Every raw column is decoded so the bits stay in step, though only those inside the crop
        // are stored.
        for (int32_t col = 0; col < st.raw_width; col++) {
            int32_t len = huff_decode(st, 0);
            int32_t diff = huff_diff(st, len);
            if (col < 2) {
                int32_t i = 2 * (row & 1) + (col & 1);
                vpred[i] = wrap_add(vpred[i], diff);
                hpred[col] = vpred[i];
            } else {
                hpred[col & 1] = wrap_add(hpred[col & 1], diff);
            }
            int32_t c = col - st.crop_left;
            if (c < 0 || c >= st.width)
                continue;
            // An empty curve maps every value to itself.
            int32_t v = hpred[col & 1];
            // Values are clamped into the curve, so any predictor maps to an entry.
            int32_t value = csize > 0 ? curve[size_t(std::clamp(v, 0, csize - 1))] : std::clamp(v, 0, 0xFFFF);
            st.sample_at(row, c) = uint16_t(value << 2);
        }
    }
}

// ---------------------------------------------------------------------------
// Packed and unpacked loaders

namespace {

// The row of the i-th interlaced row read; heights below 2 have no halves.
int32_t interlaced_row(int32_t i, int32_t height)
{
    // Even rows first, then odd ones: height 6 gives 0, 2, 4, 1, 3, 5 for i = 0 to 5.
    return (i * 2) % height + i / (height / 2);
}

}  // namespace

// Each 1120-byte row is 112 blocks of 10 bytes. Eight bytes hold the high 8 bits of eight samples,
// and bytes 1 and 9 hold their low two bits, giving 896 columns. Rows are written two apart, and
// the output row restarts at 1 once it passes height.
void canon_ps600_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    std::vector<uint8_t> data(1120);
    uint64_t sum = 0;
    int32_t orow = 0;
    for (int32_t irow = 0; irow < st.height; irow++) {
        st.report_row(irow, st.height);
        camraw_read_exact(st, data.data(), 1120);
        for (int32_t blk = 0, col = 0; blk < 112; blk++) {
            const uint8_t* b = data.data() + blk * 10;
            int32_t v[8] = {b[0] << 2 | b[1] >> 6,        b[2] << 2 | (b[1] >> 4 & 3), b[3] << 2 | (b[1] >> 2 & 3),
                            b[4] << 2 | (b[1] & 3),        b[5] << 2 | (b[9] & 3),      b[6] << 2 | (b[9] >> 2 & 3),
                            b[7] << 2 | (b[9] >> 4 & 3),   b[8] << 2 | b[9] >> 6};
            for (int k = 0; k < 8; k++, col++) {
                if (col < st.width)
                    st.sample_at(orow, col) = uint16_t(v[k] << 4);
                else
                    sum += uint64_t(v[k]);
            }
        }
        if ((orow += 2) > st.height)
            orow = 1;
    }
    // Columns from width to 896 are summed and scaled by 16 like the stored samples.
    if (st.width < 896)
        st.black_level = margin_black(sum * 16, int64_t(896 - st.width) * st.height);
}

void canon_10bit_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    // Ten bytes per eight samples. The extra ten bytes let the last group read past a short row
    // without leaving the buffer.
    size_t bytes = size_t(st.raw_width) * 10 / 8;
    std::vector<uint8_t> data = camraw_row_buffer(bytes + 10, "canon_10bit_load_raw()");
    uint64_t sum = 0;
    for (int32_t row = 0; row < st.height; row++) {
        st.report_row(row, st.height);
        camraw_read_exact(st, data.data(), int64_t(bytes));
        for (int32_t col = 0; col < st.raw_width; col += 8) {
            const uint8_t* b = data.data() + size_t(col) / 8 * 10;
            int32_t v[8] = {b[1] << 2 | b[0] >> 6, b[0] << 4 | b[3] >> 4, b[3] << 6 | b[2] >> 2, b[2] << 8 | b[5],
                            b[4] << 2 | b[7] >> 6, b[7] << 4 | b[6] >> 4, b[6] << 6 | b[9] >> 2, b[9] << 8 | b[8]};
            for (int k = 0; k < 8 && col + k < st.raw_width; k++) {
                int32_t value = v[k] & 0x3FF;
                if (col + k < st.width)
                    st.sample_at(row, col + k) = uint16_t(value << 4);
                else
                    sum += uint64_t(value);
            }
        }
    }
    if (st.width < st.raw_width)
        st.black_level = margin_black(sum * 16, int64_t(st.raw_width - st.width) * st.height);
}

void nikon_packed_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    // A model starting with 'E' has its rows interlaced, and the number after the 'E' decides
    // where the odd rows start.
    bool interlaced = st.model[0] == 'E';
    if (interlaced && st.height < 2)
        camraw_fail("bad sensor geometry");
    int32_t number = interlaced ? std::atoi(st.model + 1) : 0;
    read_bits(st, -1);
    for (int32_t i = 0; i < st.height; i++) {
        st.report_row(i, st.height);
        int32_t row = i;
        if (interlaced) {
            row = interlaced_row(i, st.height);
            // Below 5000, the odd rows form a second stream starting at the middle of the file.
            if (row == 1 && number < 5000) {
                camraw_seek(st, st.source_size / 2);
                read_bits(st, -1);
            }
        }
        for (int32_t col = 0; col < st.raw_width; col++) {
            uint32_t v = read_bits(st, 12);
            int32_t c = col - st.crop_left;
            if (c >= 0 && c < st.width)
                st.sample_at(row, c) = uint16_t(v << 2);
            // With this compression value, a byte is skipped after every ten 12-bit samples.
            if (st.raw_compression == 34713 && col % 10 == 9)
                read_bits(st, 8);
        }
    }
}

void coolpix_12bit_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    // Twelve bytes per eight 12-bit samples. The extra twelve let the last group read past a short
    // row.
    size_t bytes = size_t(st.width) * 3 / 2;
    std::vector<uint8_t> data = camraw_row_buffer(bytes + 12, "coolpix_12bit_load_raw()");
    int32_t row = 0;
    for (int32_t irow = 0; irow < st.height; irow++) {
        st.report_row(irow, st.height);
        camraw_read_exact(st, data.data(), int64_t(bytes));
        for (int32_t col = 0; col < st.width; col += 8) {
            const uint8_t* b = data.data() + size_t(col) / 8 * 12;
            int32_t v[8] = {b[2] >> 4 | b[3] << 4, b[2] << 8 | b[1], b[7] >> 4 | b[0] << 4, b[7] << 8 | b[6],
                            b[4] >> 4 | b[5] << 4, b[4] << 8 | b[11], b[9] >> 4 | b[10] << 4, b[9] << 8 | b[8]};
            for (int k = 0; k < 8 && col + k < st.width; k++)
                st.sample_at(row, col + k) = uint16_t((v[k] & 0xFFF) << 2);
        }
        // When row passes the height and is even, the even rows are done. For height 4, rows go 0,
        // 2, then the gap, then 1, 3.
        if ((row += 2) >= st.height && (row & 1) == 0) {
            // Even rows done: the odd ones follow a gap.
            st.seek(st.tell() + (st.width == 1616 ? 8792 : 424));
            row = 1;
        }
    }
}

void coolpix_10bit_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    read_bits(st, -1);
    for (int32_t i = 0; i < st.height; i++) {
        st.report_row(i, st.height);
        // Rows are taken two apart, wrapping at the height.
        int32_t row = (i * 2) % st.height;
        for (int32_t col = 0; col < st.width; col++)
            st.sample_at(row, col) = uint16_t(read_bits(st, 10) << 4);
        // Each row is followed by 28 bytes that are read and dropped.
        for (int k = 0; k < 28; k++)
            read_bits(st, 8);
    }
}

void packed_12bit_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    // raw_width is this layout's row length in bytes. Width 2000 packs into 3000 bytes, so a
    // raw_width of 3040 leaves 40 bytes of padding per row.
    int32_t pad = st.raw_width - st.width * 3 / 2;
    read_bits(st, -1);
    for (int32_t row = 0; row < st.height; row++) {
        st.report_row(row, st.height);
        for (int32_t col = 0; col < st.width; col++)
            st.sample_at(row, col) = uint16_t(read_bits(st, 12) << 2);
        for (int32_t k = 0; k < pad; k++)
            read_bits(st, 8);
    }
}

void olympus_interlaced_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    if (st.height < 2)
        camraw_fail("bad sensor geometry");
    for (int32_t i = 0; i < st.height; i++) {
        st.report_row(i, st.height);
        int32_t row = interlaced_row(i, st.height);
        if (row < 2) {
            // Each half of the rows is its own stream, restarted when row 0 or row 1 comes up. Odd
            // rows start 3 * width * height / 4 bytes on, rounded up to 2048: 2000 by 1500 gives
            // 2250000, rounded to 2250752.
            int64_t at = st.raw_data_offset;
            if (row == 1)
                at += (int64_t(3) * st.width * st.height / 4 + 2047) & ~int64_t(2047);
            camraw_seek(st, at);
            read_bits(st, -1);
        }
        for (int32_t col = 0; col < st.width; col++)
            st.sample_at(row, col) = uint16_t(read_bits(st, 12) << 2);
    }
}

namespace {

void unpacked_load_raw(TCameraRawState& st, bool big_endian, int32_t shift)
{
    camraw_check_geometry(st);
    // Reads raw_width two-byte words per row but stores at most width of them.
    std::vector<uint8_t> data = camraw_row_buffer(size_t(st.raw_width) * 2, "unpacked_load_raw()");
    int32_t cols = std::min(st.width, st.raw_width);
    for (int32_t row = 0; row < st.height; row++) {
        st.report_row(row, st.height);
        camraw_read_exact(st, data.data(), int64_t(data.size()));
        const uint8_t* p = data.data();
        for (int32_t col = 0; col < cols; col++, p += 2) {
            uint32_t w = big_endian ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[0] | p[1] << 8);
            // A positive shift moves right, and a negative one moves left by its size: word 0x0FFF
            // with shift -2 gives 0x3FFC. The cast keeps the low 16 bits.
            st.sample_at(row, col) = uint16_t((w << 8) >> (8 + shift));
        }
    }
}

}  // namespace

void unpacked_be0_load_raw(TCameraRawState& st)
{
    unpacked_load_raw(st, true, 0);
}
void unpacked_be2_load_raw(TCameraRawState& st)
{
    unpacked_load_raw(st, true, 2);
}
void unpacked_bem2_load_raw(TCameraRawState& st)
{
    unpacked_load_raw(st, true, -2);
}
void unpacked_bem4_load_raw(TCameraRawState& st)
{
    unpacked_load_raw(st, true, -4);
}
void unpacked_le2_load_raw(TCameraRawState& st)
{
    unpacked_load_raw(st, false, 2);
}

void eight_bit_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    std::vector<uint8_t> data = camraw_row_buffer(size_t(st.raw_width), "eight_bit_load_raw()");
    int32_t cols = std::min(st.width, st.raw_width);
    for (int32_t row = 0; row < st.height; row++) {
        st.report_row(row, st.height);
        camraw_read_exact(st, data.data(), int64_t(data.size()));
        for (int32_t col = 0; col < cols; col++)
            st.sample_at(row, col) = uint16_t(data[size_t(col)] << 6);
    }
}

void casio_10bit_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    std::vector<uint8_t> data(3232);
    for (int32_t row = 0; row < st.height; row++) {
        st.report_row(row, st.height);
        camraw_read_exact(st, data.data(), 3232);
        // Each 3232-byte row yields up to 646 groups of four 10-bit samples, 2584 columns. Bytes
        // 0xFF, 0xC0 make the first sample 0x3FF.
        for (int32_t blk = 0, col = 0; blk + 5 <= 3232 && col < st.width; blk += 5) {
            const uint8_t* b = data.data() + blk;
            int32_t v[4] = {b[0] << 2 | b[1] >> 6, b[1] << 4 | b[2] >> 4, b[2] << 6 | b[3] >> 2, b[3] << 8 | b[4]};
            for (int k = 0; k < 4 && col < st.width; k++, col++)
                st.sample_at(row, col) = uint16_t((v[k] & 0x3FF) << 4);
        }
    }
}

void nucore_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    std::vector<uint8_t> data = camraw_row_buffer(size_t(st.width) * 2, "nucore_load_raw()");
    // For this model and width, reads alternate between the two halves of the image, written
    // bottom-up.
    bool split = st.model[0] == 'B' && st.width == 2598;
    for (int32_t i = 0; i < st.height; i++) {
        st.report_row(i, st.height);
        camraw_read_exact(st, data.data(), int64_t(data.size()));
        // Height 4 gives rows 3, 1, 2, 0 for i = 0 to 3: even reads fill the lower half and odd
        // reads the upper.
        int32_t row = split ? st.height - 1 - i / 2 - ((i & 1) ? st.height / 2 : 0) : i;
        for (int32_t col = 0; col < st.width; col++)
            st.sample_at(row, col) = uint16_t((data[size_t(col) * 2] | data[size_t(col) * 2 + 1] << 8) << 2);
    }
}
