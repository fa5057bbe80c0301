// The three-layer sensor: its difference loader and the integer
// reconstruction that replaces white balance for it. The arithmetic is the
// sensor maker's 32-bit integer arithmetic, so products are formed in
// unsigned 32 bits where they may wrap; the two ratios are kept in 64 bits
// so that bright pixels do not wrap.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/camraw_bits.h"

namespace {

const double kMultiplier[3] = {1.0321, 1.0, 1.1124};

// Indexed [output channel][term kind][term]: kind 0 multiplies the squares, 1 the products of two
// channels and 2 the cubes, all in units where 16384 stands for 1.
const int32_t kCrosstalk[3][3][3] = {
    {{4141, 37726, 11265}, {-30437, 16066, -41102}, {326, -413, 362}},
    {{1770, -1316, 3480}, {-2139, 213, -4998}, {-2381, 3496, -2008}},
    {{-3838, -24025, -12968}, {20144, -12195, 30272}, {-631, -2025, 822}},
};

// Each row gives one output channel from the three reconstructed ones in units of 1/8192.
const int32_t kOutput[3][3] = {{7576, -2933, 1279}, {-11594, 29911, -12394}, {4000, -18850, 20772}};

// Curves for foveon_curve: A and B serve step 4, and C, D and E serve step 7, one per channel,
// with these lengths.
const int16_t kCurveA[72] = {
    0, 1, 2, 2, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 11, 12, 13, 13, 14, 14, 15, 16, 16,
    17, 17, 18, 18, 18, 19, 19, 20, 20, 20, 21, 21, 21, 22, 22, 22, 23, 23, 23, 23, 23, 24, 24, 24,
    24, 24, 25, 25, 25, 25, 25, 25, 25, 25, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26};
const int16_t kCurveB[20] = {
    0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7};
const int16_t kCurveC[72] = {
    0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 8, 9, 9, 10, 10, 10, 10, 11,
    11, 11, 12, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 14, 14, 14, 14, 14, 14, 14, 14,
    14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14};
const int16_t kCurveD[36] = {
    0, 1, 1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7, 7, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11,
    11, 11, 11, 12, 12, 12, 12, 12, 12, 12, 12, 12};
const int16_t kCurveE[110] = {
    0, 1, 1, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 9, 9, 10, 11, 11, 12, 12, 13, 13, 14, 14,
    15, 15, 16, 16, 17, 17, 18, 18, 18, 19, 19, 19, 20, 20, 20, 21, 21, 21, 21, 22, 22, 22, 22, 22,
    23, 23, 23, 23, 23, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25,
    25, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26,
    26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26};

// The product wraps in unsigned 32 bits and the shift is unsigned, so no sign bits come back in:
// 16384 × 16384 >> 14 gives 16384.
int32_t umul_shr(int32_t a, int32_t b, int n)
{
    return int32_t((uint32_t(a) * uint32_t(b)) >> n);
}

// The pool tree of the 1,024 codes: a node is a leaf when a code equals its
// prefix so far, inner while the prefix is at most 26 bits long.
int32_t foveon_build(TCameraRawState& st, const std::vector<uint32_t>& codes, uint32_t k)
{
    // Each call takes one node, so a code table whose codes never end its branches grows the tree
    // until this check fails, not past the pool.
    if (st.huff_next >= kCameraRawPoolSize)
        camraw_fail("decoder table overflow");
    // The node is taken before its children, so a child's index is always above its parent's and 0
    // is never a child; the loader treats a zero branch0 as a leaf.
    int32_t cur = st.huff_next++;
    // k holds the prefix length in its top five bits and the prefix in its low 26, and a code is
    // matched in that same form; the root (k = 0) is never a leaf, and among duplicate codes the
    // lowest index wins.
    if (k) {
        for (size_t i = 0; i < codes.size(); i++)
            if (codes[i] == k) {
                st.huff_pool[cur].leaf = int32_t(i);
                return cur;
            }
    }
    // Prefixes stop growing at 27 bits; such a node gets no branches.
    if ((k >> 27) > 26)
        return cur;
    // Length plus one, prefix shifted left: from the root the children are 1 << 27 (prefix 0) and
    // (1 << 27) + 1 (prefix 1).
    uint32_t next = ((k >> 27) + 1) << 27 | (k & 0x3FFFFFF) << 1;
    st.huff_pool[cur].branch0 = foveon_build(st, codes, next);
    st.huff_pool[cur].branch1 = foveon_build(st, codes, next + 1);
    return cur;
}

}  // namespace

// Odd around zero, and one step past the last entry beyond either end: with kCurveB and n = 20, 5
// gives 3, -5 gives -3, 25 gives 8 and -25 gives -8.
int32_t foveon_curve(int32_t v, const int16_t* curve, int32_t n)
{
    if (v <= -n)
        return -curve[n - 1] - 1;
    if (v < 0)
        return -curve[-v];
    if (v < n)
        return curve[v];
    return curve[n - 1] + 1;
}

// Reads 1,024 signed differences and then 1,024 code words from byte 260, builds the tree, then
// decodes three differences per raw pixel, adding each to its channel's running prediction.
void foveon_diff_load_raw(TCameraRawState& st)
{
    camraw_check_geometry(st);
    camraw_seek(st, 260);
    int16_t diff[1024];
    for (int16_t& d : diff)
        d = int16_t(camraw_word(st));
    std::vector<uint32_t> codes(1024);
    for (uint32_t& c : codes)
        c = camraw_dword(st);
    huff_clear(st);
    foveon_build(st, codes, 0);
    if (!st.huff_pool[0].branch0)
        camraw_fail("bad code table");
    // -1 keeps the first row from skipping a word; after that, 0 marks an empty buffer, which the
    // next bit read refills with four bytes, most significant first.
    int32_t bit = -1;
    uint32_t buffer = 0;
    for (int32_t row = 0; row < st.raw_height; row++) {
        st.report_row(row, st.raw_height);
        int16_t pred[3] = {0, 0, 0};
        // A row that ended exactly on a word boundary is followed by one extra word, which is
        // skipped.
        if (bit == 0)
            camraw_dword(st);
        // Setting 0 drops any unused bits, so every row starts on a fresh 32-bit word.
        bit = 0;
        int32_t r = row - st.crop_top;
        for (int32_t col = 0; col < st.raw_width; col++) {
            for (int c = 0; c < 3; c++) {
                int32_t n = 0;
                while (st.huff_pool[n].branch0) {
                    if (bit == 0)
                        for (int k = 0; k < 4; k++)
                            buffer = buffer << 8 | camraw_byte(st);
                    // The bit index counts down from 31; (0 - 1) & 31 is 31.
                    bit = (bit - 1) & 31;
                    n = (buffer >> bit) & 1 ? st.huff_pool[n].branch1 : st.huff_pool[n].branch0;
                }
                // Predictions restart at 0 each row; the leaf index is masked to the table's 1,024
                // entries.
                pred[c] = int16_t(pred[c] + diff[st.huff_pool[n].leaf & 1023]);
            }
            TCameraRawState::TPixel* p = st.pixel_at(r, col - st.crop_left);
            // Rows above the crop and pixels outside the active image are decoded but not stored.
            if (!p || r >= st.height || col - st.crop_left >= st.width)
                continue;
            // A prediction of zero or less leaves the sample unchanged.
            for (int c = 0; c < 3; c++)
                if (pred[c] > 0)
                    (*p)[size_t(c)] = uint16_t(pred[c]);
        }
    }
}

// Works on a 32-bit copy so that values may go negative or past 16 bits, runs the seven steps in
// order, each on the previous one's output, and does nothing unless samples hold the whole image.
void foveon_interpolate(TCameraRawState& st)
{
    const int32_t height = st.height, width = st.width;
    if (height < 1 || width < 1 || size_t(height) * size_t(width) > st.samples.size())
        return;
    struct TP {
        int32_t c[3];
    };
    std::vector<TP> img;
    try {
        img.resize(size_t(height) * size_t(width));
    } catch (const std::bad_alloc&) {
        camraw_out_of_memory("foveon_interpolate()");
    }
    for (size_t i = 0; i < img.size(); i++)
        for (int c = 0; c < 3; c++)
            img[i].c[c] = st.samples[i][size_t(c)];
    auto at = [&](int32_t row, int32_t col) -> int32_t* { return img[size_t(row) * size_t(width) + size_t(col)].c; };

    // 1. Crosstalk between the layers.
    for (int32_t row = 0; row < height; row++) {
        int32_t prev[3];
        std::memcpy(prev, at(row, 0), sizeof(prev));
        for (int32_t col = 0; col < width; col++) {
            int32_t* p = at(row, col);
            int32_t q[3], t[3][3];
            for (int c = 0; c < 3; c++) {
                // d is the change from the left pixel's value before this step (prev is saved
                // before p changes); the first column gives 0.
                int32_t d = p[c] - prev[c];
                prev[c] = p[c];
                int32_t dd = int32_t((uint32_t(d) * uint32_t(d)) >> 14);
                // Adds (d + d²/16384) × 13107/16384, about 0.8 of that sum, to the pixel.
                q[c] = wrap_add(p[c], foveon_shr(wrap_mul(wrap_add(d, dd), 13107), 14));
            }
            for (int c = 0; c < 3; c++) {
                // t[0] holds squares, t[2] cubes and t[1][2 - c] the product of the other two
                // channels, each scaled back by 16384.
                t[0][c] = umul_shr(q[c], q[c], 14);
                t[2][c] = umul_shr(q[c], t[0][c], 14);
                t[1][2 - c] = umul_shr(q[(c + 1) % 3], q[(c + 2) % 3], 14);
            }
            for (int c = 0; c < 3; c++) {
                int32_t v = 0;
                for (int i = 0; i < 3; i++)
                    for (int j = 0; j < 3; j++)
                        v = wrap_add(v, wrap_mul(kCrosstalk[c][i][j], t[i][j]));
                double r = double(wrap_add(q[c], foveon_shr(v, 14))) * kMultiplier[c];
                p[c] = int32_t(std::clamp(std::trunc(r), 0.0, 32000.0));
            }
        }
    }

    // 2. Red sharpening: a 5 x 5 smoothing of channel 0, pushed away from.
    if (width >= 5 && height >= 5) {
        // h is a separate buffer for the horizontal 1-4-6-4-1 over 16 smoothing of channel 0, so
        // the changes below never feed back into it.
        std::vector<int32_t> h(size_t(height) * size_t(width), 0);
        for (int32_t row = 0; row < height; row++)
            for (int32_t col = 2; col < width - 2; col++) {
                auto P = [&](int32_t x) { return at(row, x)[0]; };
                h[size_t(row) * width + col] =
                    (6 * P(col) + 4 * (P(col - 1) + P(col + 1)) + P(col - 2) + P(col + 2) + 8) >> 4;
            }
        for (int32_t row = 2; row < height - 2; row++) {
            int32_t last = 0;
            for (int32_t col = 2; col < width - 2; col++) {
                auto H = [&](int32_t r) { return h[size_t(r) * width + col]; };
                int32_t s = foveon_shr(4 * (H(row - 1) + H(row + 1)) + 6 * H(row) + H(row - 2) + H(row + 2) + 8, 4);
                if (col == 2)
                    last = s;
                // m blends this column's vertical smoothing 7 : 1 with the previous column's.
                int32_t m = foveon_shr(7 * s + last, 3);
                int32_t* p = at(row, col);
                // The pixel moves away from m by a quarter of the gap, so 1000 against m = 900
                // becomes 1025; it is then clamped to [0, 10000].
                p[0] = std::clamp(p[0] + foveon_shr(p[0] - m, 2), 0, 10000);
                last = s;
            }
        }
    }

    // 3. Outliers: each channel within the range of its neighbours.
    for (int32_t row = 1; row < height - 1; row++) {
        // left keeps the left pixel's value from before its clamp, while the row above has already
        // been clamped.
        int32_t left[3];
        std::memcpy(left, at(row, 0), sizeof(left));
        for (int32_t col = 1; col < width - 1; col++) {
            int32_t* p = at(row, col);
            for (int c = 0; c < 3; c++) {
                int32_t lo = left[c], hi = left[c];
                const int32_t nb[7] = {at(row - 1, col - 1)[c], at(row - 1, col)[c], at(row - 1, col + 1)[c],
                                       at(row, col + 1)[c],     at(row + 1, col - 1)[c], at(row + 1, col)[c],
                                       at(row + 1, col + 1)[c]};
                for (int32_t v : nb) {
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
                left[c] = p[c];
                p[c] = std::clamp(p[c], lo, hi);
            }
        }
    }

    // 4. Colour smoothing against the 5 x 5 box sums.
    if (width >= 5 && height >= 5) {
        // hs holds horizontal five-pixel sums; adding five rows of them below gives each channel's
        // 5 × 5 box total.
        std::vector<TP> hs(size_t(height) * size_t(width), TP{{0, 0, 0}});
        for (int32_t row = 0; row < height; row++)
            for (int32_t col = 2; col < width - 2; col++)
                for (int c = 0; c < 3; c++) {
                    int32_t s = 0;
                    for (int32_t x = col - 2; x <= col + 2; x++)
                        s += at(row, x)[c];
                    hs[size_t(row) * width + col].c[c] = s;
                }
        for (int32_t row = 2; row < height - 2; row++)
            for (int32_t col = 2; col < width - 2; col++) {
                int32_t* p = at(row, col);
                int64_t total[3] = {0, 0, 0};
                for (int32_t r = row - 2; r <= row + 2; r++)
                    for (int c = 0; c < 3; c++)
                        total[c] += hs[size_t(r) * width + col].c[c];
                // ratio is the pixel's brightness over the box's, in 16-bit fixed point; 1500 is
                // 25 × 60, matching the pixel's offset over the 25 box pixels.
                int64_t sum = 60 + int64_t(p[0]) + p[1] + p[2];
                int64_t sum2 = 1500 + total[0] + total[1] + total[2];
                int64_t ratio = (sum << 16) / sum2;
                int32_t e[3];
                for (int c = 0; c < 3; c++) {
                    // The box total, scaled to this pixel's brightness, less the pixel, passes
                    // through curve A; the result is lowered by 13, and by one more for channel 1.
                    int32_t v = foveon_curve(foveon_shr(total[c] * ratio, 16) - p[c], kCurveA, 72) + p[c] - 13 -
                                (c == 1 ? 1 : 0);
                    e[c] = v - foveon_curve(v, kCurveB, 20);
                }
                // m weighs the three channels 1 : 2 : 1.
                int32_t m = foveon_shr(e[0] + 2 * e[1] + e[2], 2);
                for (int c = 0; c < 3; c++)
                    p[c] = std::max(0, e[c] - foveon_curve(e[c] - m, kCurveB, 20));
            }
    }

    // 5. The output matrix.
    for (TP& px : img) {
        int32_t o[3];
        for (int c = 0; c < 3; c++) {
            // 4096 is half of 8192, so it rounds the shift by 13.
            int32_t v = 4096;
            for (int j = 0; j < 3; j++)
                v = wrap_add(v, wrap_mul(kOutput[c][j], px.c[j]));
            o[c] = std::clamp(foveon_shr(v, 13), 0, 24000);
        }
        std::memcpy(px.c, o, sizeof(o));
    }

    // 6. A quarter-size image, smoothed upwards.
    const int32_t qh = height / 4, qw = width / 4;
    std::vector<TP> quarter(size_t(qh) * size_t(qw), TP{{0, 0, 0}});
    for (int32_t br = qh - 1; br >= 0; br--)
        for (int32_t bc = 0; bc < qw; bc++) {
            int32_t s[3] = {0, 0, 0};
            for (int32_t y = 0; y < 4; y++)
                for (int32_t x = 0; x < 4; x++)
                    for (int c = 0; c < 3; c++)
                        s[c] += at(br * 4 + y, bc * 4 + x)[c];
            TP& q = quarter[size_t(br) * qw + bc];
            for (int c = 0; c < 3; c++)
                q.c[c] = br == qh - 1 ? s[c] >> 4
                                      : int16_t(foveon_shr(int64_t(quarter[size_t(br + 1) * qw + bc].c[c]) * 1840 +
                                                               int64_t(s[c]) * 141,
                                                           12));
        }

    // 7. Chroma restored from the smoothed quarter image.
    const int32_t rows = height & ~3, cols = width & ~3;
    std::vector<TP> r0(size_t(cols), TP{{0, 0, 0}}), r1 = r0, r2 = r0;
    for (int32_t row = 0; row < rows; row++) {
        // Every fourth row, r0 is rebuilt from the quarter row by a right-to-left running blend,
        // 1485/8192 new and 6707/8192 carried, the two adding to 8192.
        if ((row & 3) == 0) {
            int32_t a[3] = {0, 0, 0};
            for (int32_t col = cols - 1; col >= 0; col--)
                for (int c = 0; c < 3; c++)
                    r0[size_t(col)].c[c] = a[c] =
                        foveon_shr(int64_t(quarter[size_t(row / 4) * qw + col / 4].c[c]) * 1485 + int64_t(a[c]) * 6707, 13);
        }
        // r1 runs the same blend left to right over r0, and r2 blends each column down the rows,
        // starting from r1 on row 0.
        int32_t a[3] = {0, 0, 0};
        for (int32_t col = 0; col < cols; col++)
            for (int c = 0; c < 3; c++)
                r1[size_t(col)].c[c] = a[c] = foveon_shr(int64_t(r0[size_t(col)].c[c]) * 1485 + int64_t(a[c]) * 6707, 13);
        for (int32_t col = 0; col < cols; col++)
            for (int c = 0; c < 3; c++)
                r2[size_t(col)].c[c] =
                    row == 0 ? r1[size_t(col)].c[c]
                             : foveon_shr(int64_t(r2[size_t(col)].c[c]) * 6707 + int64_t(r1[size_t(col)].c[c]) * 1485, 13);
        for (int32_t col = 0; col < cols; col++) {
            int32_t* p = at(row, col);
            const int32_t* s2 = r2[size_t(col)].c;
            // As in step 4, ratio scales the smoothed colour to this pixel's brightness, with 60
            // added to both sums.
            int64_t sum = 60 + int64_t(p[0]) + p[1] + p[2];
            int64_t sum2 = 60 + int64_t(s2[0]) + s2[1] + s2[2];
            int64_t ratio = (sum << 16) / sum2;
            static const int16_t* const kCurves[3] = {kCurveC, kCurveD, kCurveE};
            static const int32_t kSizes[3] = {72, 36, 110};
            int32_t f[3];
            for (int c = 0; c < 3; c++)
                f[c] = foveon_curve(foveon_shr(ratio * s2[c], 16) - p[c], kCurves[c], kSizes[c]);
            // One eighth of the three corrections' sum is taken back from each, and results below
            // 0 become 0.
            int32_t m = foveon_shr(f[0] + f[1] + f[2], 3);
            for (int c = 0; c < 3; c++)
                p[c] = std::max(0, p[c] + f[c] - m);
        }
    }

    // Values are clamped to 16 bits on the way back; channel 3 of each sample is not touched.
    for (size_t i = 0; i < img.size(); i++)
        for (int c = 0; c < 3; c++)
            st.samples[i][size_t(c)] = uint16_t(std::clamp(img[i].c[c], 0, 65535));
}
