// Development of the loaded sensor samples: white balance, the bilinear
// fill of the channels a colour-filter pixel did not measure, and the
// conversion to RGB with the brightness value the output stage maps.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/codecs/camraw_bits.h"

namespace {

// Zero when either dimension is below one; otherwise height × width, capped at the samples
// actually stored, so the loops over it never index past the vector.
size_t pixel_count(const TCameraRawState& st)
{
    if (st.height < 1 || st.width < 1)
        return 0;
    return std::min(st.samples.size(), size_t(st.height) * size_t(st.width));
}

}  // namespace

// Gains come from one of two sources: the means of the image's own unclipped samples (auto, or
// camera balance when the camera gave no red gain, marked -1), or the 8 × 8 white sample block.
// Each non-zero sample then has black subtracted, is multiplied by its channel's gain and is
// clamped to the new white level.
void apply_white_balance(TCameraRawState& st)
{
    // From here white_level is measured above black, which is what the clipping test and the final
    // clamp compare against.
    st.white_level -= st.black_level;
    const int32_t colours = std::clamp(st.colour_count, 0, 4);
    const size_t n = pixel_count(st);
    if (st.use_auto_wb || (st.use_camera_wb && st.camera_red_gain == -1)) {
        double sum[4] = {0, 0, 0, 0};
        int64_t count[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < n; i++)
            for (int32_t c = 0; c < colours; c++) {
                int32_t v = st.samples[i][size_t(c)];
                // Zero samples count as unmeasured: they stay out of the means here, and the
                // scaling loop below leaves them at zero.
                if (v == 0)
                    continue;
                v -= st.black_level;
                // Samples within 100 of white may be clipped; with white 4000 above black, 3901 is
                // skipped and 3900 is kept.
                if (v > st.white_level - 100)
                    continue;
                // Samples below black still count, as zero.
                sum[c] += std::max(v, 0);
                count[c]++;
            }
        // A channel without counted samples (or only black ones) keeps its gain.
        double mean[4] = {0, 0, 0, 0}, m = 0;
        for (int32_t c = 0; c < colours; c++)
            if (count[c] > 0) {
                mean[c] = sum[c] / double(count[c]);
                // The largest mean is the target, so its channel gets gain 1 and the others are
                // raised: means 500, 1000 and 800 give gains 2, 1 and 1.25.
                m = std::max(m, mean[c]);
            }
        for (int32_t c = 0; c < colours; c++)
            if (mean[c] > 0)
                st.channel_gain[c] = float(m / mean[c]);
    }
    // Each of the 64 white samples is credited to the colour the filter pattern gives its
    // position; non-positive values add nothing to the sum but still raise the count.
    if (st.use_camera_wb && st.camera_red_gain != -1) {
        double sum[4] = {0, 0, 0, 0};
        int32_t count[4] = {0, 0, 0, 0};
        for (int row = 0; row < 8; row++)
            for (int col = 0; col < 8; col++) {
                int c = st.cfa_colour(row, col);
                int32_t v = int32_t(st.white_sample[row][col]) - st.black_level;
                if (v > 0)
                    sum[c] += v;
                count[c]++;
            }
        double mean[4] = {0, 0, 0, 0};
        double lo = 1.7e308, hi = 0;
        for (int32_t c = 0; c < colours; c++) {
            // A channel the pattern never names has no mean; it keeps its gain.
            if (count[c] == 0)
                continue;
            mean[c] = sum[c] / count[c];
            lo = std::min(lo, mean[c]);
            hi = std::max(hi, mean[c]);
        }
        // lo stays huge and hi stays 0 when no channel was counted, and lo is 0 when a counted
        // channel got no light; either way the camera's own red and blue gains are used instead,
        // if both are non-zero.
        if (lo > 0 && hi > 0) {
            for (int32_t c = 0; c < colours; c++)
                if (count[c] > 0)
                    st.channel_gain[c] = float(hi / mean[c]);
        } else if (st.camera_red_gain != 0 && st.camera_blue_gain != 0) {
            st.channel_gain[0] = st.camera_red_gain;
            st.channel_gain[1] = 1.0f;
            st.channel_gain[2] = st.camera_blue_gain;
            st.channel_gain[3] = 1.0f;
        }
    }
    // Without a colour matrix, the extra red and blue scales multiply the gains of channels 0 and
    // 2.
    if (!st.has_colour_matrix) {
        st.channel_gain[0] *= st.red_scale;
        st.channel_gain[2] *= st.blue_scale;
    }
    const double white = std::max(st.white_level, 0);
    double gain[4];
    for (int c = 0; c < 4; c++)
        gain[c] = st.channel_gain[c];
    for (size_t i = 0; i < n; i++) {
        TCameraRawState::TPixel& p = st.samples[i];
        for (int32_t c = 0; c < colours; c++) {
            if (p[size_t(c)] == 0)
                continue;
            // The scaled value is truncated toward zero and then clamped to [0, white], so a
            // sample below black becomes 0.
            double v = std::trunc(double(int32_t(p[size_t(c)]) - st.black_level) * gain[c]);
            p[size_t(c)] = uint16_t(std::clamp(v, 0.0, white));
        }
    }
}

// Fills each inner pixel's missing channels with a weighted mean of its eight neighbours: an edge
// neighbour weighs 2 (shift 1) and a diagonal weighs 1. On an RGGB pattern a red pixel's green is
// four greens times 2 over 8, their plain mean. The tables assume the pattern repeats every 8 rows
// and every 2 columns.
void vng_interpolate(TCameraRawState& st)
{
    const int32_t width = st.width, height = st.height;
    if (width < 3 || height < 3 || size_t(width) * size_t(height) > st.samples.size())
        return;
    struct TNeighbour {
        // The neighbour's pixel distance times four channels, plus its colour index, so
        // pix[offset] reads that neighbour's own colour.
        ptrdiff_t offset;  // in 16-bit samples from the pixel's first channel
        int32_t shift;
        int32_t colour;
    };
    struct TTable {
        TNeighbour nb[8];
        int32_t fill[3];    // channels to compute
        int32_t weight[4];  // their divisors
        int32_t nfill;
    };
    const int32_t colours = std::clamp(st.colour_count, 1, 4);
    TTable tables[8][2];
    for (int32_t r = 0; r < 8; r++)
        for (int32_t col = 1; col <= 2; col++) {
            // Column 1 fills slot 1 and column 2 fills slot 0, so a table is indexed by col & 1.
            TTable& t = tables[r][col & 1];
            int32_t w[4] = {0, 0, 0, 0};
            int k = 0;
            for (int32_t dy = -1; dy <= 1; dy++)
                for (int32_t dx = -1; dx <= 1; dx++) {
                    if (dy == 0 && dx == 0)
                        continue;
                    int32_t shift = (dy == 0) + (dx == 0);
                    int32_t colour = st.cfa_colour(r + dy, col + dx);
                    t.nb[k++] = {(ptrdiff_t(width) * dy + dx) * 4 + colour, shift, colour};
                    w[colour] += 1 << shift;
                }
            t.nfill = 0;
            int32_t own = st.cfa_colour(r, col);
            // The pixel's own colour is never recomputed, and a colour with no neighbour of that
            // kind is left as it is.
            for (int32_t c = 0; c < colours; c++)
                if (c != own && w[c] > 0) {
                    t.fill[t.nfill] = c;
                    t.weight[t.nfill++] = w[c];
                }
        }
    // The walk treats samples as one flat run of four 16-bit channels per pixel, so TPixel must be
    // exactly four uint16 with no padding.
    uint16_t* base = st.samples.front().data();
    // The first and last rows and columns are skipped, since their neighbours would fall outside
    // the image.
    for (int32_t row = 1; row < height - 1; row++)
        for (int32_t parity = 0; parity < 2; parity++) {
            const TTable& t = tables[row & 7][parity];
            for (int32_t col = 1 + ((1 + parity) & 1); col < width - 1; col += 2) {
                // col & 1 == parity: start at 1 for odd, 2 for even.
                uint16_t* pix = base + (size_t(row) * size_t(width) + size_t(col)) * 4;
                int32_t s[4] = {0, 0, 0, 0};
                for (const TNeighbour& nb : t.nb)
                    s[nb.colour] += int32_t(pix[nb.offset]) << nb.shift;
                for (int32_t i = 0; i < t.nfill; i++)
                    pix[t.fill[i]] = uint16_t(s[t.fill[i]] / t.weight[i]);
            }
        }
}

// Turns each pixel inside the border into RGB and puts a brightness into channel 3, counting it in
// the histogram; the histogram is cleared even when the size check returns early.
void colour_convert(TCameraRawState& st)
{
    std::memset(st.luminance_histogram, 0, sizeof(st.luminance_histogram));
    const int32_t width = st.width, height = st.height;
    if (width < 1 || height < 1 || size_t(width) * size_t(height) > st.samples.size())
        return;
    const int32_t colours = std::clamp(st.colour_count, 1, 4);
    const double white = std::max(st.white_level, 0);
    double m[3][4];
    for (int k = 0; k < 3; k++)
        for (int g = 0; g < 4; g++)
            m[k][g] = st.colour_matrix[k][g];
    for (int32_t row = st.border; row < height - st.border; row++)
        for (int32_t col = st.border; col < width - st.border; col++) {
            TCameraRawState::TPixel& p = st.samples[size_t(row) * size_t(width) + size_t(col)];
            // Without a matrix, a four-colour pixel's channels 1 and 3 are averaged into channel 1
            // before the RGB step.
            if (colours == 4 && !st.has_colour_matrix)
                p[1] = uint16_t((p[1] + p[3]) >> 1);
            double rgb[3];
            bool convert = true;
            if (colours == 1) {
                rgb[0] = rgb[1] = rgb[2] = p[0];
            } else if (st.has_colour_matrix) {
                for (int k = 0; k < 3; k++) {
                    double v = 0;
                    for (int32_t g = 0; g < colours; g++)
                        v += p[size_t(g)] * m[k][g];
                    rgb[k] = v;
                }
            } else if (st.cmy_sensor) {
                double c0 = p[0], c1 = p[1], c2 = p[2];
                rgb[0] = c0 + c1 - c2;
                rgb[1] = c1 + c2 - c0;
                rgb[2] = c2 + c0 - c1;
            } else {
                // Otherwise the channels are taken as RGB already, and only the brightness is
                // computed.
                convert = false;
            }
            if (convert)
                for (int k = 0; k < 3; k++)
                    p[size_t(k)] = uint16_t(std::trunc(std::clamp(rgb[k], 0.0, white)));
            // Half the Euclidean length of RGB: 30000 in each channel gives about 25981, which
            // lands in histogram bucket 25981 >> 3.
            double v = std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]) / 2;
            p[3] = uint16_t(std::min(v, 65535.0));
            st.luminance_histogram[p[3] >> 3]++;
        }
}

// For each of the four colours, drops that row of the response table, inverts the 3 × 3 formed by
// the other three, and adds the inverse's columns into the matrix columns of those colours. Every
// output row is then scaled to sum to 1.
void derive_cmyg_matrix(TCameraRawState& st)
{
    static const double kResponse[4][3] = {
        {0.11, 0.86, 0.08}, {0.50, 0.29, 0.51}, {0.11, 0.92, 0.75}, {0.81, 0.98, 0.08}};
    double out[3][4] = {};
    for (int x = 0; x < 4; x++) {
        double a[3][6];
        for (int j = 0; j < 3; j++) {
            // Row x is skipped: for x = 1 the system uses table rows 0, 2 and 3.
            const double* row = kResponse[j < x ? j : j + 1];
            for (int i = 0; i < 3; i++) {
                a[j][i] = row[i];
                a[j][3 + i] = i == j ? 1.0 : 0.0;
            }
        }
        // Gauss-Jordan without pivoting: the table's minors have non-zero
        // diagonals in this order.
        for (int i = 0; i < 3; i++) {
            double d = a[i][i];
            for (int k = 0; k < 6; k++)
                a[i][k] /= d;
            for (int j = 0; j < 3; j++) {
                if (j == i)
                    continue;
                double f = a[j][i];
                for (int k = 0; k < 6; k++)
                    a[j][k] -= f * a[i][k];
            }
        }
        for (int j = 0; j < 3; j++) {
            // Column j of the inverse belongs to the colour that supplied row j.
            int g = j < x ? j : j + 1;
            for (int r = 0; r < 3; r++)
                out[r][g] += a[r][3 + j];
        }
    }
    for (int r = 0; r < 3; r++) {
        // With each row summing to 1, a pixel whose four channels are equal keeps that value in R,
        // G and B.
        double s = out[r][0] + out[r][1] + out[r][2] + out[r][3];
        for (int g = 0; g < 4; g++)
            st.colour_matrix[r][g] = float(out[r][g] / s);
    }
    // The flag makes apply_white_balance skip the red and blue scales and makes colour_convert use
    // this matrix.
    st.has_colour_matrix = 1;
}
