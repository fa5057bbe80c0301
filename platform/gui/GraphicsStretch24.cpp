// The copy of one 24-bit bitmap into another, the case behind most copies of
// the views and their transitions: whole runs of bytes when nothing is
// stretched, a column table when it is, and the halftone box mean read
// straight from the rows. The pixels are those of the general copy.
#include <cstring>

#include "platform/gui/GraphicsInternal.h"

namespace {

// Sum / N for a mean of bytes (at most 255): a multiplication by the
// inverse, corrected to the exact quotient.
uint8_t Quotient(uint64_t Sum, uint64_t N, double Inverse)
{
    auto q = static_cast<uint64_t>(double(Sum) * Inverse);
    if (q * N > Sum)
        --q;
    else if ((q + 1) * N <= Sum)
        ++q;
    return static_cast<uint8_t>(q);
}

}  // namespace

void StretchCopy24(TCanvas& Dest, const TBitmap& Source, int64_t DX0, int64_t DY0, int64_t DW, int64_t DH, int64_t SX0,
                   int64_t SY0, int64_t SW, int64_t SH, bool FlipX, bool FlipY, bool Halftone)
{
    TBitmap& db = *Dest.Bitmap();
    const int64_t sbw = Source.Width(), sbh = Source.Height();
    const int64_t x1 = std::max<int64_t>(DX0, 0), x2 = std::min<int64_t>(DX0 + DW, db.Width());
    if (x1 >= x2)
        return;
    auto at = [](int64_t k, int64_t num, int64_t den) { return static_cast<int64_t>(__int128(k) * num / den); };
    // Per visible destination column: the source column (nearest, centre
    // sampled), or the clipped source box of the halftone mean; -1 when the
    // column reads nothing.
    const auto cols = static_cast<size_t>(x2 - x1);
    // Same width, not mirrored: a run of destination pixels is a run of source bytes.
    const bool runs = !Halftone && !FlipX && SW == DW;
    std::vector<int32_t> c1(runs ? 0 : cols), c2(Halftone ? cols : 0);
    for (int64_t x = x1; x < x2 && !runs; x++) {
        const int64_t xi = x - DX0;
        const int64_t j = FlipX ? DW - 1 - xi : xi;
        const auto k = static_cast<size_t>(x - x1);
        if (Halftone) {
            int64_t b1 = SX0 + at(j, SW, DW), b2 = std::max(b1 + 1, SX0 + at(j + 1, SW, DW));
            b1 = std::max<int64_t>(b1, 0);
            b2 = std::min<int64_t>(b2, sbw);
            c1[k] = b1 < b2 ? static_cast<int32_t>(b1) : -1;
            c2[k] = static_cast<int32_t>(b2);
        } else {
            const int64_t s = SX0 + static_cast<int64_t>((__int128(2) * j + 1) * SW / (__int128(2) * DW));
            c1[k] = s >= 0 && s < sbw ? static_cast<int32_t>(s) : -1;
        }
    }

    // Halftone: per destination row, the box's source rows summed per column
    // once, then each destination pixel sums its columns.
    int32_t cmin = INT32_MAX, cmax = 0;
    if (Halftone)
        for (size_t k = 0; k < cols; k++)
            if (c1[k] >= 0) {
                cmin = std::min(cmin, c1[k]);
                cmax = std::max(cmax, c2[k]);
            }
    std::vector<uint32_t> sums(Halftone && cmin < cmax ? static_cast<size_t>(3 * (cmax - cmin)) : 0);

    for (int64_t yi = std::max<int64_t>(0, -DY0); yi < DH && DY0 + yi < db.Height(); yi++) {
        const int64_t y = DY0 + yi;
        const int64_t jy = FlipY ? DH - 1 - yi : yi;
        const int64_t syy =
            SH == DH ? SY0 + jy : SY0 + static_cast<int64_t>((__int128(2) * jy + 1) * SH / (__int128(2) * DH));
        if (syy < 0 || syy >= sbh)
            continue;
        int64_t by1 = 0, by2 = 0;
        bool summed = false;
        if (Halftone) {
            by1 = SY0 + at(jy, SH, DH);
            by2 = std::max(by1 + 1, SY0 + at(jy + 1, SH, DH));
            by1 = std::max<int64_t>(by1, 0);
            by2 = std::min<int64_t>(by2, sbh);
            if (by1 >= by2 || sums.empty())
                continue;
        }
        auto* drow = static_cast<uint8_t*>(db.ScanLine(static_cast<int32_t>(y)));
        const auto* srow = static_cast<const uint8_t*>(Source.ScanLine(static_cast<int32_t>(syy)));
        TCanvasDrawer::VisibleSpans(Dest, y, x1, x2, [&](int32_t a, int32_t e) {
            if (runs) {
                const int64_t s1 = SX0 + (a - DX0), s2 = s1 + (e - a);
                const int64_t lo = std::max<int64_t>(s1, 0), hi = std::min<int64_t>(s2, sbw);
                if (lo < hi)
                    std::memmove(drow + 3 * (a + (lo - s1)), srow + 3 * lo, static_cast<size_t>(3 * (hi - lo)));
                return;
            }
            if (!Halftone) {
                for (int32_t x = a; x < e; x++) {
                    const int32_t s = c1[static_cast<size_t>(x - x1)];
                    if (s < 0)
                        continue;
                    const uint8_t* p = srow + 3 * int64_t(s);
                    uint8_t* d = drow + 3 * int64_t(x);
                    d[0] = p[0];
                    d[1] = p[1];
                    d[2] = p[2];
                }
                return;
            }
            // The mean of each pixel's columns of Sums (bytes of one source
            // row, or the column sums of several, from column Origin), Rows
            // source rows deep.
            auto means = [&](const auto* Sums, int32_t Origin, uint64_t Rows) {
                uint64_t lastN = 0;
                double inverse = 0;
                for (int32_t x = a; x < e; x++) {
                    const auto k = static_cast<size_t>(x - x1);
                    const int32_t s = c1[k];
                    if (s < 0)
                        continue;
                    // 64 bits: a box may hold millions of pixels.
                    uint64_t b = 0, g = 0, r = 0;
                    const auto* p = Sums + 3 * (int64_t(s) - Origin);
                    for (int32_t u = s; u < c2[k]; u++, p += 3) {
                        b += p[0];
                        g += p[1];
                        r += p[2];
                    }
                    const uint64_t n = Rows * static_cast<uint64_t>(c2[k] - s);
                    if (n != lastN) {
                        lastN = n;
                        inverse = 1.0 / double(n);
                    }
                    uint8_t* d = drow + 3 * int64_t(x);
                    d[0] = Quotient(b, n, inverse);
                    d[1] = Quotient(g, n, inverse);
                    d[2] = Quotient(r, n, inverse);
                }
            };
            if (by2 - by1 == 1) {
                means(static_cast<const uint8_t*>(Source.ScanLine(static_cast<int32_t>(by1))), 0, 1);
                return;
            }
            if (!summed) {
                // Only once per row, and only for a row something is drawn on.
                std::fill(sums.begin(), sums.end(), 0u);
                const size_t n = sums.size();
                for (int64_t v = by1; v < by2; v++) {
                    const uint8_t* p =
                        static_cast<const uint8_t*>(Source.ScanLine(static_cast<int32_t>(v))) + 3 * int64_t(cmin);
                    for (size_t i = 0; i < n; i++)
                        sums[i] += p[i];
                }
                summed = true;
            }
            means(sums.data(), cmin, static_cast<uint64_t>(by2 - by1));
        });
    }
}
