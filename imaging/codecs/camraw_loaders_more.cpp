// Sensor loaders whose data is not a plain bit stream: 45-degree layouts,
// curve-mapped, block-coded, YUV, predictive and JPEG-coded data, scrambled
// and key-mixed words, mirrored rows and split 10-bit samples.
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/codecs/camraw_bits.h"
#include "imaging/codecs/iejpegfacade.h"

namespace {

// Assembles a 16-bit value from two bytes with the first byte as the low half; for bytes 0x34,
// 0x12 it gives 0x1234.
inline uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
// Assembles a 16-bit value with the first byte as the high half; for bytes 0x12, 0x34 it gives
// 0x1234.
inline uint16_t be16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

// ---------------------------------------------------------------------------
// 45-degree layouts

// Marks the layout as 45 degrees and records the columns of the output's
// first row that Place (sensor row and column of input row i, column k)
// fills for i below Rows and k from K0 below K1: the upright conversion's
// geometry, the same for every file of the layout.
template <class TPlace>
void fuji_layout(TCameraRawState& st, int32_t Rows, int32_t K0, int32_t K1, TPlace Place)
{
    // The output starts after the border that interpolation leaves.
    const int32_t border = st.cfa_pattern && !st.half_size ? 1 : 0;
    // The output loses one column at each side when the border is kept, so cells must fall in 0 to
    // image_width - 3 then.
    const int32_t width = st.image_width - 2 * border;
    int32_t first = INT32_MAX, last = -1;
    for (int32_t i = 0; i < Rows; i++)
        for (int32_t k = K0; k < K1; k++) {
            const auto [row, col] = Place(i, k);
            // Only cells on the output's first row count: the sensor row, halved when half_size is
            // set, must equal the border. Negative positions lie off the sensor and are skipped.
            if (row < 0 || col < 0 || (row >> st.half_size) != border)
                continue;
            // In half-size mode the column is halved by the shift; for example, sensor column 7
            // becomes 3, and then one more is taken off when there is a border.
            const int32_t x = (col >> st.half_size) - border;
            if (x >= 0 && x < width) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    st.fuji_first_col = last < 0 ? -1 : first;
    st.fuji_last_col = last;
    st.fuji_diamond = 1;
}

// Reads rows of row_words little-endian words and uses the first last_column + 1 of each, placed
// along a diagonal. With last_column 1423, word 0 of input rows 0, 1 and 2 lands at (1423,0),
// (1423,1) and (1424,1), so successive input rows step alternately right and down.
void fuji_rotated_load_raw(TCameraRawState& st, int32_t row_words, int32_t last_column, int32_t rows)
{
    std::vector<uint8_t> data(size_t(row_words) * 2);
    for (int32_t i = 0; i < rows; i++) {
        st.report_row(i, rows);
        camraw_read_exact(st, data.data(), int64_t(data.size()));
        for (int32_t k = 0; k <= last_column; k++)
            st.sample_at(last_column + i / 2 - k, k + (i + 1) / 2) = uint16_t(le16(&data[size_t(k) * 2]) << 2);
    }
    // The mapping handed to fuji_layout must match the one used in the loop, or the recorded first
    // and last columns will not match the cells actually written.
    fuji_layout(st, rows, 0, last_column + 1,
                [&](int32_t i, int32_t k) { return std::pair{last_column + i / 2 - k, k + (i + 1) / 2}; });
}

}  // namespace

void fuji_s2pro_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    // Skips 141376 bytes from the current position before the first row.
    camraw_seek(st, st.tell() + 141376);
    // Each input row holds 2944 big-endian words, and only the first 2880 are placed.
    std::vector<uint8_t> data(2944 * 2);
    for (int32_t i = 0; i < 2144; i++) {
        st.report_row(i, 2144);
        camraw_read_exact(st, data.data(), int64_t(data.size()));
        for (int32_t k = 0; k < 2880; k++)
            st.sample_at(i + (k + 1) / 2, 2143 - i + k / 2) = uint16_t(be16(&data[size_t(k) * 2]) << 2);
    }
    fuji_layout(st, 2144, 0, 2880, [](int32_t i, int32_t k) { return std::pair{i + (k + 1) / 2, 2143 - i + k / 2}; });
}

void fuji_rows1472_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    camraw_seek(st, st.tell() + 11824);
    // After an 11824-byte skip, reads 2152 rows of 1472 words, of which the first 1424 are used
    // per row.
    fuji_rotated_load_raw(st, 1472, 1423, 2152);
}

void fuji_rows2048_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    // Reads 3080 rows of 2048 words and uses every word, since last_column is 2047.
    fuji_rotated_load_raw(st, 2048, 2047, 3080);
}

void fuji_dual_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    std::vector<uint8_t> data(2944 * 2);
    // Each 2944-word row carries two frames side by side; fuji_second_frame selects the half
    // starting 1472 words in.
    int32_t frame = st.fuji_second_frame ? 1472 : 0;
    for (int32_t i = 0; i < 2168; i++) {
        st.report_row(i, 2168);
        camraw_read_exact(st, data.data(), int64_t(data.size()));
        for (int32_t k = 0; k < 1440; k++)
            st.sample_at(1439 - k + i / 2, k + (i + 1) / 2) = le16(&data[size_t(16 + frame + k) * 2]);
    }
    fuji_layout(st, 2168, 0, 1440, [](int32_t i, int32_t k) { return std::pair{1439 - k + i / 2, k + (i + 1) / 2}; });
}

// ---------------------------------------------------------------------------
// Curve-mapped and block-coded data

void kodak_easy_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    uint16_t curve[4096];
    // The curve has 4096 entries, but here it is indexed only by single bytes, so just the first
    // 256 are used.
    kodak_tone_curve(st, curve);
    // When masked columns exist, the black level is rebuilt from them below, so the sum starts at
    // zero.
    if (st.width < st.raw_width)
        st.black_level = 0;
    // One byte per sample, so a row is raw_width bytes.
    std::vector<uint8_t> data = camraw_row_buffer(size_t(st.raw_width), "kodak_easy_load_raw()");
    int64_t black = st.black_level;
    for (int32_t row = 0; row < st.height; row++) {
        st.report_row(row, st.height);
        camraw_read_exact(st, data.data(), int64_t(data.size()));
        for (int32_t col = 0; col < st.raw_width; col++) {
            uint16_t v = curve[data[size_t(col)]];
            // Columns outside the active window shifted by crop_left add their curve-mapped value
            // to the black sum instead of being stored.
            int32_t c = col - st.crop_left;
            if (c >= 0 && c < st.width)
                st.sample_at(row, c) = uint16_t(v << 2);
            else
                black += v;
        }
    }
    if (st.width < st.raw_width)
        st.black_level = int32_t(std::min<int64_t>(black * 4 / (int64_t(st.raw_width - st.width) * st.height), 0x7FFFFFFF));
    // Any model name starting with DC2 gets a zero black level, whatever the masked columns held.
    if (std::strncmp(st.model, "DC2", 3) == 0)
        st.black_level = 0;
}

namespace {

// The 64-bit bit buffer of the block and YUV coders: four bytes at a time,
// the two 16-bit halves' bytes swapped, consumed from the low end.
struct TKodakBits {
    // Pending bits are kept in the low end; count is how many of them are valid.
    uint64_t buf = 0;
    int32_t count = 0;

    void reset() { buf = 0, count = 0; }
    // Primes the buffer with two bytes, the first read in the higher byte, for blocks whose length
    // count leaves a half word over.
    void preload(TCameraRawState& st)
    {
        uint32_t a = camraw_byte(st);
        uint32_t b = camraw_byte(st);
        buf = a << 8 | b;
        count = 16;
    }
    // Returns the value that diff_rule makes of len bits taken from the low end, refilling first
    // when too few bits are held.
    int32_t diff(TCameraRawState& st, int32_t len)
    {
        if (count < len) {
            for (int k = 0; k < 4; k++)
                buf += uint64_t(camraw_byte(st)) << (count + ((8 * k) ^ 8));
            count += 32;
        }
        // A length of 0 makes the mask 0, so no bits are used and v is 0.
        int32_t v = int32_t(buf & (0xFFFFu >> (16 - len)));
        buf >>= len;
        count -= len;
        return diff_rule(len, v);
    }
};

}  // namespace

// Rows are split into blocks of up to 256 columns. Each block opens with one nibble of code length
// per sample, low nibble first. A block is either coded as differences against one predictor per
// column parity, or stored as packed 12-bit words.
void kodak_block_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    uint16_t curve[4096];
    kodak_tone_curve(st, curve);
    uint8_t blen[256];
    uint16_t raw[6] = {};
    TKodakBits bits;
    int32_t pred[2] = {0, 0};
    bool uncompressed = false;
    for (int32_t row = 0; row < st.height; row++) {
        st.report_row(row, st.height);
        for (int32_t col = 0; col < st.width; col++) {
            // For a block of n samples, n/2 bytes of lengths are read; a length above 12 marks the
            // whole block as uncompressed.
            if (col % 256 == 0) {
                int32_t n = std::min(256, st.width - col);
                int64_t save = st.tell();
                std::memset(blen, 0, sizeof(blen));
                uncompressed = false;
                for (int32_t j = 0; j < n / 2; j++) {
                    uint8_t b = camraw_byte(st);
                    blen[2 * j] = b & 15;
                    blen[2 * j + 1] = b >> 4;
                    if (blen[2 * j] > 12 || blen[2 * j + 1] > 12)
                        uncompressed = true;
                }
                bits.reset();
                pred[0] = pred[1] = 0;
                // An uncompressed block has no length header, so the bytes just read are rewound
                // and read again as pixel data.
                if (uncompressed)
                    st.seek(save);
                else if (n % 8 == 4)
                    bits.preload(st);
            }
            int32_t value;
            if (uncompressed) {
                // Every eight columns come from 12 bytes read as six big-endian words. Columns 2
                // to 7 are the words' low 12 bits. Column 0 joins the top nibbles of words 0, 2
                // and 4, so 0xA123, 0xB456 and 0xC789 give 0xABC; column 1 does the same with
                // words 1, 3 and 5.
                if ((col & 7) == 0) {
                    uint8_t b[12];
                    camraw_read_exact(st, b, 12);
                    for (int k = 0; k < 6; k++)
                        raw[k] = be16(b + 2 * k);
                    value = (raw[0] >> 12) << 8 | (raw[2] >> 12) << 4 | raw[4] >> 12;
                } else if ((col & 7) == 1) {
                    value = (raw[1] >> 12) << 8 | (raw[3] >> 12) << 4 | raw[5] >> 12;
                } else {
                    value = raw[(col & 7) - 2] & 0xFFF;
                }
            } else {
                // Even and odd columns keep separate running sums, reset at each block start.
                pred[col & 1] = wrap_add(pred[col & 1], bits.diff(st, blen[col % 256]));
                value = pred[col & 1];
            }
            // The decoded value is clamped to the curve's 0 to 4095 range before lookup, then
            // shifted left by two bits.
            st.sample_at(row, col) = uint16_t(curve[std::clamp(value, 0, 4095)] << 2);
        }
    }
}

// Decodes 2x2 cells. Each cell carries six differences: four lumas, then Cb and Cr. Every
// 128-column block of a row pair has its own nibble length header, and the lengths are consumed by
// a running cursor.
void kodak_yuv_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    uint16_t curve[4096];
    kodak_tone_curve(st, curve);
    uint8_t blen[384 + 8];
    TKodakBits bits;
    int32_t cursor = 0, y1 = 0, y3 = 0, cb = 0, cr = 0;
    for (int32_t row = 0; row < st.height; row += 2) {
        st.report_row(row, st.height);
        for (int32_t col = 0; col < st.width; col += 2) {
            if (col % 128 == 0) {
                // Three lengths are needed per column, rounded down to a multiple of 4 and capped
                // at 384. With 128 columns left, 387 becomes 384; with 10 left, 33 becomes 32.
                int32_t n = std::min(((st.width - col + 1) * 3) & ~3, 384);
                std::memset(blen, 0, sizeof(blen));
                for (int32_t j = 0; j < n / 2; j++) {
                    uint8_t b = camraw_byte(st);
                    blen[2 * j] = b & 15;
                    blen[2 * j + 1] = b >> 4;
                }
                bits.reset();
                cursor = 0;
                y1 = y3 = cb = cr = 0;
                if (n % 8 == 4)
                    bits.preload(st);
            }
            int32_t d[6];
            for (int k = 0; k < 6; k++) {
                // Past the 384 stored lengths the length is 0, which takes no bits from the
                // buffer.
                int32_t len = cursor < 384 ? blen[cursor] : 0;
                cursor++;
                d[k] = bits.diff(st, len);
            }
            int32_t y[4];
            // y1 carries the top-row luma and y3 the bottom-row luma from cell to cell. In each
            // row the second luma is predicted from the first.
            y[0] = wrap_add(d[0], y1);
            y[1] = y1 = wrap_add(d[1], y[0]);
            y[2] = wrap_add(d[2], y3);
            y[3] = y3 = wrap_add(d[3], y[2]);
            cb = wrap_add(cb, d[4]);
            cr = wrap_add(cr, d[5]);
            for (int i = 0; i < 4; i++) {
                // Cells that reach past the image edge give a null pixel, and that pixel is
                // skipped.
                TCameraRawState::TPixel* p = st.pixel_at(row + i / 2, col + (i & 1));
                if (!p)
                    continue;
                // Red is luma plus Cr, green is luma, and blue is luma plus Cb.
                int32_t rgb[3] = {wrap_add(y[i], cr), y[i], wrap_add(y[i], cb)};
                for (int c = 0; c < 3; c++)
                    if (rgb[c] > 0)
                        (*p)[size_t(c)] = uint16_t(curve[std::min(rgb[c], 4095)] << 2);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Predictive decoder

namespace {

struct TRadcEntry {
    // Code length in bits; a zero length ends a tree's list.
    int8_t len;
    int16_t value;
};

// The 18 token trees, each as (code length, value) in code order.
const TRadcEntry kRadcTrees[18][9] = {
    {{1, 1}, {2, 3}, {3, 4}, {4, 2}, {5, 7}, {6, 5}, {7, 6}, {7, 8}},
    {{1, 0}, {2, 1}, {3, 3}, {4, 4}, {5, 2}, {6, 7}, {7, 6}, {8, 5}, {8, 8}},
    {{2, 1}, {2, 3}, {3, 0}, {3, 2}, {3, 4}, {4, 6}, {5, 5}, {6, 7}, {6, 8}},
    {{2, 0}, {2, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 6}, {6, 7}, {7, 5}, {7, 8}},
    {{2, 1}, {2, 4}, {3, 0}, {3, 2}, {3, 3}, {4, 7}, {5, 5}, {6, 6}, {6, 8}},
    {{2, 3}, {3, 1}, {3, 2}, {3, 4}, {3, 5}, {3, 6}, {4, 7}, {5, 0}, {5, 8}},
    {{2, 3}, {2, 6}, {3, 0}, {3, 1}, {4, 4}, {4, 5}, {4, 7}, {5, 2}, {5, 8}},
    {{2, 4}, {2, 7}, {3, 3}, {3, 6}, {4, 1}, {4, 2}, {4, 5}, {5, 0}, {5, 8}},
    {{2, 6}, {3, 1}, {3, 3}, {3, 5}, {3, 7}, {3, 8}, {4, 0}, {5, 2}, {5, 4}},
    {{2, 0}, {2, 1}, {3, 2}, {3, 3}, {4, 4}, {4, 5}, {5, 6}, {5, 7}, {4, 8}},
    {{1, 0}, {2, 2}, {2, -2}},
    {{1, -3}, {1, 3}},
    {{2, -17}, {2, -5}, {2, 5}, {2, 17}},
    {{2, -7}, {2, 2}, {2, 9}, {2, 18}},
    {{2, -18}, {2, -9}, {2, -2}, {2, 7}},
    {{2, -28}, {2, 28}, {3, -49}, {3, -9}, {3, 9}, {4, 49}, {5, -79}, {5, 79}},
    {{2, -1}, {2, 13}, {2, 26}, {3, 39}, {4, -16}, {5, 55}, {6, -37}, {6, 76}},
    {{2, -26}, {2, -13}, {2, 1}, {3, -39}, {4, 16}, {5, -55}, {6, -76}, {6, 37}},
};

// Builds a canonical tree depth-first from lengths given in code order. When the next entry is
// deeper than this depth, the node gets two subtrees; otherwise it becomes a leaf holding that
// value. Tree 11, lengths 1 and 1, gives a root whose branch0 is leaf -3 and whose branch1 is leaf
// 3.
int32_t radc_build(TCameraRawState& st, const TRadcEntry* entries, int32_t count, int32_t& next, int32_t depth)
{
    if (st.huff_next >= kCameraRawPoolSize)
        camraw_fail("decoder table overflow");
    int32_t cur = st.huff_next++;
    // Once the entries run out, the node is allocated but nothing is assigned to it.
    if (next >= count)
        return cur;
    if (entries[next].len > depth) {
        st.huff_pool[cur].branch0 = radc_build(st, entries, count, next, depth + 1);
        st.huff_pool[cur].branch1 = radc_build(st, entries, count, next, depth + 1);
    } else {
        st.huff_pool[cur].leaf = entries[next++].value;
    }
    return cur;
}

int32_t radc_read_token(TCameraRawState& st, int32_t tree)
{
    // All 18 trees are built on the first call, when no pool node has been allocated yet. A root
    // is therefore the only node that can sit at index 0, so a zero branch0 below can mark a leaf.
    if (st.huff_next == 0) {
        for (int t = 0; t < 18; t++) {
            int32_t count = 0;
            while (count < 9 && kRadcTrees[t][count].len)
                count++;
            int32_t next = 0;
            st.radc_roots[t] = radc_build(st, kRadcTrees[t], count, next, 0);
        }
    }
    if (tree == 18) {
        // Index 18 is a fixed-width read, not a tree. If the third character of the model name is
        // '4', the value is 5 bits times 8 plus 4, so 3 gives 28; otherwise it is 6 bits times 4
        // plus 2. The first two checks make sure the string reaches its third character.
        if (st.model[0] && st.model[1] && st.model[2] == '4')
            return int32_t(read_bits(st, 5) * 8 + 4);
        return int32_t(read_bits(st, 6) * 4 + 2);
    }
    int32_t n = st.radc_roots[tree];
    while (st.huff_pool[n].branch0)
        n = read_bits(st, 1) ? st.huff_pool[n].branch1 : st.huff_pool[n].branch0;
    return st.huff_pool[n].leaf;
}

}  // namespace

void kodak_predictive_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    constexpr int32_t kEntries = 386;
    // Row 1 and 2 are written up to index width / 2 + 1.
    if (st.width / 2 + 2 > kEntries)
        camraw_fail("bad sensor geometry");
    huff_clear(st);
    read_bits(st, -1);
    // Each of the three colour planes keeps three context rows: row 0 holds the previous pair's
    // last row, and rows 1 and 2 hold the pair being decoded. Everything starts at 2048.
    int16_t buf[3][3][kEntries];
    for (auto& colour : buf)
        for (auto& r : colour)
            std::fill(std::begin(r), std::end(r), int16_t(2048));
    int32_t last[3] = {16, 16, 16};
    int32_t half = st.width / 2;
    // Columns just past either end of a row reach into the adjacent row, so the horizontal average
    // at 454 needs no edge case except at the very first sample.
    auto sample = [&](int32_t row, int32_t x) -> uint16_t& {
        // Beside the row start or end lies the neighbouring pixel in memory.
        if (x < 0 && row > 0)
            return st.sample_at(row - 1, st.width - 1);
        if (x >= st.width)
            return st.sample_at(row + 1, 0);
        return st.sample_at(row, x);
    };
    // The image is decoded in bands of four rows, each band opening with three 6-bit multipliers.
    for (int32_t row = 0; row < st.height; row += 4) {
        st.report_row(row, st.height);
        int32_t mul[3];
        for (int32_t& m : mul) {
            m = int32_t(read_bits(st, 6));
            // A zero multiplier would divide by zero below and in the next band.
            if (m == 0)
                camraw_fail("bad multiplier in raw data");
        }
        for (int c = 0; c < 3; c++) {
            // Rescales the context from the previous multiplier to the new one. With last 16 and
            // mul 32, v = 256*32 = 8192 and s stays 12, so each stored value e becomes (e*8192 +
            // 2047) >> 12, about 2e.
            uint32_t v = ((16777216u / uint32_t(last[c]) + 2047) >> 12) * uint32_t(mul[c]);
            int32_t s = v > 65564 ? 10 : 12;
            uint32_t bias = (1u << (s - 1)) - 1;
            v <<= 12 - s;
            for (auto& r : buf[c])
                for (int16_t& e : r)
                    e = int16_t(uint16_t((uint32_t(int32_t(e)) * v + bias) >> s));
            last[c] = mul[c];
        }
        for (int c = 0; c < 3; c++) {
            // Columns are decoded right to left. The green plane predicts from the upper-right,
            // twice the upper and the right neighbour, all over 4; the other planes average upper
            // and right.
            auto P = [&](int32_t y, int32_t x) -> int32_t {
                if (c == 0)
                    return (buf[c][y - 1][x + 1] + 2 * buf[c][y - 1][x] + buf[c][y][x + 1]) / 4;
                return (buf[c][y - 1][x] + buf[c][y][x + 1]) / 2;
            };
            // Green is decoded as two row pairs per band, while the other planes take one.
            for (int r = 0; r <= (c == 0 ? 1 : 0); r++) {
                // The entry just past the right edge is seeded with the multiplier times 128 as
                // context for the first prediction.
                buf[c][1][half] = buf[c][2][half] = int16_t(mul[c] << 7);
                int32_t tree = 1, col = half;
                while (col > 0) {
                    tree = radc_read_token(st, tree);
                    // Each token names the tree for the next token. A nonzero token codes the next
                    // two columns of both rows: tree 8 reads raw values from index 18 scaled by
                    // the multiplier, and any other tree reads a step from tree + 10, times 16,
                    // added to the prediction.
                    if (tree) {
                        col -= 2;
                        for (int y = 1; y < 3; y++)
                            for (int32_t x = col + 1; x >= col; x--) {
                                if (x < 0)
                                    continue;
                                int32_t v = tree == 8 ? wrap_mul(radc_read_token(st, 18), mul[c])
                                                      : wrap_add(radc_read_token(st, tree + 10) * 16, P(y, x));
                                buf[c][y][x] = int16_t(v);
                            }
                    } else {
                        int32_t nreps;
                        do {
                            // A zero token starts a run of predicted column pairs. Its length
                            // comes from tree 9 plus one, or is 1 when two or fewer columns
                            // remain. A run of 9 stops after 8 pairs, and another length is read.
                            nreps = col > 2 ? radc_read_token(st, 9) + 1 : 1;
                            for (int32_t rep = 0; rep < 8 && rep < nreps && col > 0; rep++) {
                                col -= 2;
                                for (int y = 1; y < 3; y++)
                                    for (int32_t x = col + 1; x >= col; x--)
                                        if (x >= 0)
                                            buf[c][y][x] = int16_t(P(y, x));
                                // Every second pair in a run gets a tree-10 step, times 16, added
                                // on top of the prediction.
                                if (rep & 1) {
                                    int32_t step = radc_read_token(st, 10) << 4;
                                    for (int y = 1; y < 3; y++)
                                        for (int32_t x = col + 1; x >= col; x--)
                                            if (x >= 0)
                                                buf[c][y][x] = int16_t(buf[c][y][x] + step);
                                }
                            }
                        } while (nreps == 9);
                    }
                }
                for (int y = 0; y < 2; y++)
                    for (int32_t x = 0; x < half; x++) {
                        // The stored value is scaled back by the multiplier, and negative results
                        // become 0.
                        int32_t v = (int32_t(buf[c][y + 1][x]) << 4) / mul[c];
                        if (v < 0)
                            v = 0;
                        // Green fills (even row, even column) and (odd row, odd column); for x =
                        // 3, r = 0 and y = 1 it writes row+1, column 7. Plane 1 fills even rows at
                        // odd columns, and plane 2 fills odd rows at even columns.
                        if (c == 0)
                            st.sample_at(row + 2 * r + y, 2 * x + y) = uint16_t(v);
                        else
                            st.sample_at(row + 2 * y + c - 1, 2 * x + 2 - c) = uint16_t(v);
                    }
                // The last decoded row becomes row 0 for the next pair; for green it is shifted
                // one entry right.
                if (c == 0)
                    std::memmove(&buf[c][0][1], &buf[c][2][0], (kEntries - 1) * sizeof(int16_t));
                else
                    std::memmove(&buf[c][0][0], &buf[c][2][0], kEntries * sizeof(int16_t));
            }
        }
        for (int32_t y = row; y < row + 4 && y < st.height; y++)
            for (int32_t x = (y + 1) & 1; x < st.width; x += 2) {
                int32_t v = (int32_t(sample(y, x)) - 2048) * 2 + (int32_t(sample(y, x - 1)) + sample(y, x + 1)) / 2;
                sample(y, x) = uint16_t(v < 0 ? 0 : v);
            }
    }
}

void kodak_shifted_rows_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    static const int32_t kMul[4] = {162, 192, 187, 92};
    static const int32_t kAdd[4] = {0, 636, 424, 212};
    uint8_t data[848];
    // Columns beyond 848 are never written.
    int32_t cols = std::min(st.width, 848);
    for (int32_t row = 0; row < st.height; row++) {
        st.report_row(row, st.height);
        camraw_read_exact(st, data, 848);
        // Each 848-byte row is rotated by an offset taken from the row number and the row's
        // position mod 4. Row 1 gives 192 + 636 = 828, so column 0 takes byte 828 and column 20
        // wraps to byte 0.
        int32_t shift = row * kMul[row & 3] + kAdd[row & 3];
        for (int32_t col = 0; col < cols; col++)
            st.sample_at(row, col) = uint16_t(data[(col + shift) % 848] << 6);
    }
}

// ---------------------------------------------------------------------------
// JPEG-coded data

void kodak_jpeg_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    void* cinfo = IEJPEG_CreateDecompStruct();
    void* err = IEJPEG_CreateErrMgr(cinfo);
    // created records whether the decompressor needs destroying on failure.
    bool created = false;
    bool ended = false;  // the file ran out before the image's end marker
    try {
        IEJPEG_CreateDecompress(cinfo);
        created = true;
        IEJPEG_SetReadStream(cinfo, st.source);
        // The data is stored with each byte pair swapped.
        IEJPEG_SetFillInputBuffer(cinfo, [&st, &ended](void* info) {
            int64_t n = st.read_bytes(st.jpeg_fill_buffer, sizeof(st.jpeg_fill_buffer));
            // A read of nothing is noted but still handed on, and the callback always returns
            // true, so the library carries on.
            if (n <= 0)
                ended = true;
            // An odd final byte stays where it is.
            for (int64_t i = 0; i + 1 < n; i += 2)
                std::swap(st.jpeg_fill_buffer[i], st.jpeg_fill_buffer[i + 1]);
            IEJPEG_SetNextInput(info, st.jpeg_fill_buffer, int32_t(n));
            return true;
        });
        IEJPEG_ReadHeader(cinfo, true);
        IEJPEG_StartDecompress(cinfo);
        // The JPEG is half the sensor's height, with three components: each line yields two sensor
        // rows.
        if (int64_t(IEJPEG_GetOutputWidth(cinfo)) != st.width ||
            int64_t(IEJPEG_GetOutputHeight(cinfo)) * 2 != st.height || IEJPEG_GetOutputComponents(cinfo) != 3)
            camraw_fail("incorrect JPEG dimensions");
        uint8_t** line = IEJPEG_AllocSArray(cinfo, 1, uint32_t(st.width) * 3, 1);
        int32_t rows = st.height / 2;
        for (int32_t j = 0; j < rows; j++) {
            st.report_row(j, rows);
            if (IEJPEG_ReadScanlines(cinfo, line, 1) != 1)
                camraw_fail("raw data cut short");
            const uint8_t* p = line[0];
            // Each pair of pixels a and b fills a 2x2 cell. Component 1 of a and of b gives the
            // two diagonal samples. Components 0 and 2 are summed across the pair and shifted by
            // 5, which is their mean shifted by 6: 100 and 110 give 6720, that is 105 << 6. With
            // an odd width the last column is not written.
            for (int32_t col = 0; col + 1 < st.width; col += 2) {
                const uint8_t* a = p + col * 3;
                const uint8_t* b = a + 3;
                st.sample_at(2 * j, col) = uint16_t(a[1] << 6);
                st.sample_at(2 * j + 1, col + 1) = uint16_t(b[1] << 6);
                st.sample_at(2 * j, col + 1) = uint16_t((a[0] + b[0]) << 5);
                st.sample_at(2 * j + 1, col) = uint16_t((a[2] + b[2]) << 5);
            }
        }
        IEJPEG_FinishDecompress(cinfo);
        // The facade ended a cut stream with a marker of its own; the rows
        // after the cut are not the file's.
        if (ended)
            camraw_fail("raw data cut short");
    } catch (...) {
        if (created)
            IEJPEG_DestroyDecompress(cinfo);
        IEJPEG_FreeErrMgr(err);
        IEJPEG_FreeDecompStruct(cinfo);
        throw;
    }
    IEJPEG_DestroyDecompress(cinfo);
    IEJPEG_FreeErrMgr(err);
    IEJPEG_FreeDecompStruct(cinfo);
}

// ---------------------------------------------------------------------------
// Scrambled, key-mixed, mirrored and split words

void sony_pad_xor(TCameraRawState& st, uint8_t* words, size_t count, uint32_t key, bool start)
{
    // Indexes are masked with 127, so the pad spans 128 words.
    uint32_t* pad = st.sony_pad;
    if (start) {
        // Four seed words come from a linear congruential step on the key.
        for (int p = 0; p < 4; p++)
            pad[p] = key = key * 48828125u + 1;
        pad[3] = pad[3] << 1 | (pad[0] ^ pad[2]) >> 31;
        // A shift-and-XOR recurrence fills entries 4 to 126. Entry 127 is written by the first
        // word's step before it is ever read.
        for (int p = 4; p < 127; p++)
            pad[p] = (pad[p - 4] ^ pad[p - 2]) << 1 | (pad[p - 3] ^ pad[p - 1]) >> 31;
        for (int p = 0; p < 127; p++)
            pad[p] = __builtin_bswap32(pad[p]);
        // Starting at 127 makes the first word regenerate entry 127 from entries 0 and 64.
        st.sony_pad_index = 127;
    }
    for (size_t i = 0; i < count; i++) {
        uint32_t p = uint32_t(st.sony_pad_index);
        // Each word first refreshes one pad entry from the entries 1 and 65 places ahead, mod 128,
        // and then is XORed with that fresh entry.
        pad[p & 127] = pad[(p + 1) & 127] ^ pad[(p + 65) & 127];
        uint32_t w;
        std::memcpy(&w, words + i * 4, 4);
        w ^= pad[p & 127];
        std::memcpy(words + i * 4, &w, 4);
        // The index wraps at 2^31, a multiple of 128, so the pad sequence carries on unbroken.
        st.sony_pad_index = int32_t((p + 1) & 0x7FFFFFFF);
    }
}

void sony_pad_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    camraw_seek(st, 200896);
    // A byte at 200896 locates the key: it is read from 200896 + 4*b - 1, big-endian.
    int32_t b = camraw_byte(st);
    camraw_seek(st, 200896 + 4 * int64_t(b) - 1);
    st.byte_order = 0x4D4D;
    uint32_t key = camraw_dword(st);
    camraw_seek(st, 164600);
    uint8_t head[40];
    camraw_read_exact(st, head, 40);
    // The 40-byte header is unscrambled with a fresh pad from the first key, and its bytes 22 to
    // 25 form the key used for the pixels.
    sony_pad_xor(st, head, 10, key, true);
    key = uint32_t(head[22]) << 24 | uint32_t(head[23]) << 16 | uint32_t(head[24]) << 8 | head[25];
    camraw_seek(st, 862144);
    std::vector<uint8_t> data = camraw_row_buffer(size_t(st.raw_width) * 2 + 4, "sony_pad_load_raw()");
    int32_t cols = std::min(st.raw_width, 3343);
    uint64_t sum = 0;
    for (int32_t row = 0; row < st.height; row++) {
        st.report_row(row, st.height);
        camraw_read_exact(st, data.data(), int64_t(st.raw_width) * 2);
        // The pad restarts only on row 0, so the stream carries on across rows.
        sony_pad_xor(st, data.data(), size_t(st.raw_width / 2), key, row == 0);
        // At most 3343 columns are read. Those outside the crop window are summed for the black
        // level, which is their mean over 3343 - width columns per row.
        for (int32_t col = 0; col < cols; col++) {
            uint16_t w = be16(&data[size_t(col) * 2]);
            int32_t c = col - st.crop_left;
            if (c >= 0 && c < st.width)
                st.sample_at(row, c) = w;
            else
                sum += w;
        }
    }
    if (st.width < 3343)
        st.black_level = int32_t(std::min<uint64_t>(sum / uint64_t(int64_t(3343 - st.width) * st.height), 0x7FFFFFFF));
}

void phase_one_keyed_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    // The stored row must hold the active columns after the crop.
    if (int64_t(st.crop_left) + st.width > st.raw_width)
        camraw_fail("bad sensor geometry");
    // Skips 8 bytes, reads a length, and skips that many plus 296 bytes to reach the two 16-bit
    // keys.
    camraw_seek(st, st.tell() + 8);
    int64_t skip = camraw_dword(st);
    camraw_seek(st, st.tell() + skip + 296);
    uint16_t akey = camraw_word(st);
    uint16_t bkey = camraw_word(st);
    // Pixel rows begin 12 bytes past raw_data_offset, and crop_top rows of 2 bytes per sample are
    // skipped.
    camraw_seek(st, int64_t(st.raw_data_offset) + 12 + int64_t(st.crop_top) * st.raw_width * 2);
    std::vector<uint8_t> data = camraw_row_buffer(size_t(st.raw_width) * 2, "phase_one_keyed_load_raw()");
    std::vector<uint16_t> word(size_t(st.raw_width));
    for (int32_t row = 0; row < st.height; row++) {
        st.report_row(row, st.height);
        camraw_read_exact(st, data.data(), int64_t(data.size()));
        for (int32_t col = 0; col < st.raw_width; col++)
            word[size_t(col)] = be16(&data[size_t(col) * 2]);
        // Each word pair is XORed with its key, and then the odd bit positions (mask 0xAAAA) are
        // exchanged between the two words. Unkeyed values 0xFFFF and 0x0000 become 0x5555 and
        // 0xAAAA. An odd final word is left unkeyed.
        for (int32_t col = 0; col + 1 < st.raw_width; col += 2) {
            uint16_t a = word[size_t(col)] ^ akey;
            uint16_t b = word[size_t(col) + 1] ^ bkey;
            word[size_t(col)] = uint16_t((b & 0xAAAA) | (a & 0x5555));
            word[size_t(col) + 1] = uint16_t((a & 0xAAAA) | (b & 0x5555));
        }
        for (int32_t col = 0; col < st.width; col++)
            st.sample_at(row, col) = word[size_t(col + st.crop_left)];
    }
}

void imacon_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    if (st.width > 4090)
        camraw_fail("bad sensor geometry");
    camraw_seek(st, 49384);
    std::vector<uint8_t> data(4090 * 2);
    // Rows are stored bottom-up and mirrored, each padded to 4090 little-endian words; with width
    // 4000, column 0 takes word 3999.
    for (int32_t row = st.height - 1; row >= 0; row--) {
        st.report_row(st.height - 1 - row, st.height);
        camraw_read_exact(st, data.data(), int64_t(data.size()));
        for (int32_t col = 0; col < st.width; col++)
            st.sample_at(row, col) = le16(&data[size_t(st.width - 1 - col) * 2]);
    }
}

void rollei_10bit_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    if (st.raw_width < 1)
        camraw_fail("bad sensor geometry");
    uint64_t first = 0;
    // Each 10-byte group holds five samples for the first stream and three for the second, so the
    // second stream starts 5/8 of the way into the sample grid; with an 8x1 grid it starts at
    // index 5.
    uint64_t second = uint64_t(st.raw_width) * uint64_t(st.raw_height) * 5 / 8;
    uint32_t buffer = 0;
    // Maps a stored-grid index to the cropped image, drops anything outside it, and keeps the low
    // 10 bits shifted left by 4.
    auto put = [&](uint64_t index, uint32_t value) {
        int64_t row = int64_t(index / uint64_t(st.raw_width)) - st.crop_top;
        int64_t col = int64_t(index % uint64_t(st.raw_width)) - st.crop_left;
        if (row >= 0 && row < st.height && col >= 0 && col < st.width)
            st.sample_at(int32_t(row), int32_t(col)) = uint16_t((value & 0x3FF) << 4);
    };
    uint8_t b[10];
    // A short final group ends the loop and its bytes are dropped.
    while (st.read_bytes(b, 10) == 10) {
        for (int k = 0; k < 10; k += 2) {
            put(first++, uint32_t(b[k] << 8 | b[k + 1]));
            // The top 6 bits of each pair's first byte collect in buffer; five pairs give 30 bits,
            // which are split at 20, 10 and 0 into three more 10-bit samples.
            buffer = buffer << 6 | b[k] >> 2;
        }
        put(second++, buffer >> 20);
        put(second++, buffer >> 10);
        put(second++, buffer);
    }
}
