// Morphology and noise removal.
//
// The 24-bit rank filter is separable: the first sample in scan order with
// the best grey of a square window is the best of the per-row winners, each
// the first in its row. Greys travel with their position in one 32-bit key
// (grey in the top byte, the position below, reversed for the maximum) so
// that a plain maximum or minimum of keys picks both the grey and the tie.
#include "imaging/proc/vivezuzproc_morph.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iedefs.h"
#include "imaging/core/iemask.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/pixel/vivezuzproc_planes.h"
#include "imaging/proc/vivezuzproc.h"
#include "platform/base/CpuFeatures.h"
#include "platform/base/Numbers.h"

namespace {

// Low 24 bits of a key hold the position and the top byte holds the grey, so no row or column
// index above this value can be keyed.
constexpr uint32_t kPosMask = 0xFFFFFF;

// Element-wise best of acc and in, written into acc: the larger key when max is set, otherwise the
// smaller. The AVX2 loop handles whole groups of eight and leaves i at the first unhandled index,
// so the scalar loop below finishes the tail, or does all of it without AVX2.
void BestInto(uint32_t* acc, const uint32_t* in, size_t n, bool max)
{
    size_t i = 0;
#ifdef IE_X86
    if (IEHasAVX2()) {
        struct K {
            __attribute__((target("avx2"))) static void Run(uint32_t* a, const uint32_t* b, size_t n, bool max,
                                                            size_t& i)
            {
                for (; i + 8 <= n; i += 8) {
                    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
                    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + i),
                                        max ? _mm256_max_epu32(x, y) : _mm256_min_epu32(x, y));
                }
            }
        };
        K::Run(acc, in, n, max, i);
    }
#endif
    for (; i < n; ++i)
        acc[i] = max ? std::max(acc[i], in[i]) : std::min(acc[i], in[i]);
}

using TRowReader = std::function<void(int32_t r, uint8_t* rgb)>;
using TRowWriter = std::function<void(int32_t r, const uint8_t* colours)>;

// Pixels are stored blue, green, red (p[0] blue, p[2] red); the weighted sum is divided by 100 and
// truncated.
uint8_t GreyOf(const uint8_t* p)
{
    return uint8_t((p[2] * gRedToGrayCoef + p[1] * gGreenToGrayCoef + p[0] * gBlueToGrayCoef) / 100);
}

// One maximum (max) or minimum pass over a rectangle of rows x cols, row by
// row: the rows of the window are kept (unfiltered) in a ring of 2 R + 1, so
// a row is read just before the first output row that needs it and written
// as soon as it is done.
void MorphPass(int32_t rows, int32_t cols, int32_t R, bool max, const TRowReader& readRow,
               const TRowWriter& writeRow)
{
    // Keys compare first by grey, then by position. For the maximum the position is stored as
    // kPosMask - pos, so an earlier position gives a larger key: greys of 200 at columns 3 and 5
    // give low parts 0xFFFFFC and 0xFFFFFA, and column 3 wins. For the minimum the plain position
    // already makes the earlier one smaller. pos undoes either form.
    const auto enc = [max](uint32_t v, uint32_t pos) { return v << 24 | (max ? kPosMask - pos : pos); };
    const auto pos = [max](uint32_t key) { return max ? kPosMask - (key & kPosMask) : key & kPosMask; };
    // 2 R + 1 rows cover any window, but never more than the rectangle has; since hi - lo + 1 <=
    // K, each row of a window has its own slot r % K.
    const int32_t K = int32_t(std::min<int64_t>(2 * int64_t(R) + 1, rows));
    std::vector<uint8_t> rgb(size_t(K) * cols * 3), g(static_cast<size_t>(cols)), out(size_t(cols) * 3);
    // H holds each ring row's horizontal winner key per column; ext is one row of keys padded by R
    // clamped copies on either side, so shifted reads need no bounds checks.
    std::vector<uint32_t> H(size_t(K) * cols), ext(size_t(cols) + 2 * size_t(R));
    std::vector<uint32_t> acc(static_cast<size_t>(cols)), vk(static_cast<size_t>(cols));
    // Per row: the best key of each clamped horizontal window.
    auto load = [&](int32_t r) {
        // Row r replaces row r - K, which lies above every window from the current output row on.
        const size_t slot = size_t(r % K);
        uint8_t* colours = &rgb[slot * cols * 3];
        readRow(r, colours);
        for (int32_t c = 0; c < cols; ++c)
            g[size_t(c)] = GreyOf(colours + 3 * c);
        // ext[i] stands for column i - R clamped into 0..cols - 1 and carries that real column as
        // its position. Example: R = 2 gives keys for columns 0, 0, 0, 1, 2, ...
        for (int64_t i = 0; i < int64_t(ext.size()); ++i) {
            const int32_t c = int32_t(std::clamp<int64_t>(i - R, 0, cols - 1));
            ext[size_t(i)] = enc(g[size_t(c)], uint32_t(c));
        }
        uint32_t* h = &H[slot * cols];
        std::memcpy(h, ext.data(), size_t(cols) * 4);
        // After the memcpy h[c] holds ext[c]; folding in ext[c + d] for d = 1..2 R leaves the best
        // of ext[c..c + 2 R], which is columns c - R..c + R clamped.
        for (int64_t d = 1; d <= 2 * int64_t(R) && d < int64_t(ext.size()); ++d)
            BestInto(h, ext.data() + d, size_t(cols), max);
    };
    // A window whose best grey equals this value has no sample strictly better than the start of
    // the plain scan, which then keeps the centre pixel; the output below does the same.
    const uint8_t start = max ? 0 : 255;
    // Highest row read into the ring so far; rows are read in order, each once.
    int32_t loaded = -1;
    for (int32_t r = 0; r < rows; ++r) {
        // lo..hi are the real rows the clamped window covers. Each row j is read by the time
        // output row j - R (or row 0) is produced, before the writer stores row j, so the pass can
        // work in place.
        const int64_t lo = std::max<int64_t>(int64_t(r) - R, 0), hi = std::min<int64_t>(int64_t(r) + R, rows - 1);
        while (loaded < hi)
            load(++loaded);
        // Per output row: the best of the row winners, keyed by their row.
        // Rows clamped above the rectangle repeat row 0, which the first
        // real row already stands for in scan order; likewise at the bottom.
        for (int64_t rr = lo; rr <= hi; ++rr) {
            const uint32_t* h = &H[size_t(rr % K) * cols];
            // The first row of the window initialises acc; each further row is staged in vk and
            // folded in.
            uint32_t* dst = rr == lo ? acc.data() : vk.data();
            // The column part is replaced by the row number (reversed for the maximum), so ties
            // between rows go to the upper one; the column is looked up again in H below. The cast
            // is exact because rows <= kPosMask.
            const uint32_t rowPart = max ? kPosMask - uint32_t(rr) : uint32_t(rr);
            for (int32_t c = 0; c < cols; ++c)
                dst[c] = (h[c] & ~kPosMask) | rowPart;
            if (rr != lo)
                BestInto(acc.data(), vk.data(), size_t(cols), max);
        }
        for (int32_t c = 0; c < cols; ++c) {
            const uint32_t key = acc[size_t(c)];
            const uint8_t* from;
            // Every window grey is 0 (maximum) or 255 (minimum): keep the pixel's own colour, as
            // MorphPassPlain does.
            if (uint8_t(key >> 24) == start) {
                from = &rgb[(size_t(r % K) * cols + c) * 3];
            } else {
                // The row comes from acc and the column from that row's entry in H; the colour is
                // taken from the unfiltered ring copy, not the bitmap, which may already hold
                // filtered rows.
                const uint32_t wr = pos(key);
                const size_t slot = size_t(wr % uint32_t(K));
                const uint32_t wc = pos(H[slot * cols + c]);
                from = &rgb[(slot * cols + wc) * 3];
            }
            std::memcpy(&out[size_t(c) * 3], from, 3);
        }
        writeRow(r, out.data());
    }
}

// The scan of the window exactly as written, for rectangles too large for
// the positions of the keys.
void MorphPassPlain(const std::vector<uint8_t>& g, const std::vector<uint8_t>& rgb, int32_t rows, int32_t cols,
                    int32_t R, bool max, const std::function<void(int32_t r, const uint8_t* colours)>& writeRow)
{
    // g and rgb hold the whole rectangle row-major; each window is visited in full, so the cost
    // per pixel grows with (2 R + 1) squared.
    std::vector<uint8_t> out(size_t(cols) * 3);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            // Only a strictly better grey moves at, so ties keep the first sample in scan order
            // over clamped indices, and a window with no grey beyond the start keeps the centre
            // pixel.
            int32_t best = max ? 0 : 255;
            size_t at = size_t(r) * cols + c;
            for (int64_t dy = -int64_t(R); dy <= R; ++dy)
                for (int64_t dx = -int64_t(R); dx <= R; ++dx) {
                    const size_t p = size_t(std::clamp<int64_t>(r + dy, 0, rows - 1)) * cols +
                                     size_t(std::clamp<int64_t>(c + dx, 0, cols - 1));
                    if (max ? g[p] > best : g[p] < best) {
                        best = g[p];
                        at = p;
                    }
                }
            std::memcpy(&out[size_t(c) * 3], &rgb[at * 3], 3);
        }
        writeRow(r, out.data());
    }
}

// 1-bit rows as bytes (1 for a set bit) and back.
std::vector<uint8_t> Unpack1(TIEBitmap* b)
{
    // One byte per pixel, row-major over the whole bitmap; bit x of a row is tested with
    // iebitmask1[x & 7] in byte x >> 3.
    const int32_t w = b->GetWidth(), h = b->GetHeight();
    std::vector<uint8_t> v(size_t(w) * h);
    TIEAccessScope scope(b, iedRead);
    for (int32_t y = 0; y < h; ++y) {
        const auto* row = static_cast<const uint8_t*>(b->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x)
            v[size_t(y) * w + x] = (row[x >> 3] & iebitmask1[x & 7]) ? 1 : 0;
    }
    b->FreeAllMaps();
    return v;
}

// v must be laid out as Unpack1 produces it for this bitmap; only pixels in x1..x2, y1..y2 are
// written. The default x2 < 0 means the whole bitmap, and y2 is replaced only together with x2.
void Pack1(const std::vector<uint8_t>& v, TIEBitmap* b, int32_t x1 = 0, int32_t y1 = 0, int32_t x2 = -1,
           int32_t y2 = -1)
{
    const int32_t w = b->GetWidth(), h = b->GetHeight();
    if (x2 < 0) {
        x2 = w - 1;
        y2 = h - 1;
    }
    TIEAccessScope scope(b, iedRead | iedWrite);
    for (int32_t y = y1; y <= y2; ++y) {
        auto* row = static_cast<uint8_t*>(b->GetScanLine(y));
        for (int32_t x = x1; x <= x2; ++x) {
            if (v[size_t(y) * w + x])
                row[x >> 3] |= iebitmask1[x & 7];
            else
                row[x >> 3] &= uint8_t(~iebitmask1[x & 7]);
        }
    }
    b->FreeAllMaps();
}

}  // namespace

// ------------------------------------------------------------ 24-bit rank

void _MorphFilter(TIEBitmap* bitmap, int32_t WinSize, int32_t Op, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  const TIEProgressEvent& OnProgress, TObject* Sender)
{
    // Other pixel formats, ops outside 0..3 and negative sizes leave the bitmap untouched.
    if (!bitmap || bitmap->GetPixelFormat() != ie24RGB || Op < 0 || Op > 3 || WinSize < 0)
        return;
    int32_t lastCol, lastRow;
    if (!IEClipExclusive(x1, y1, x2, y2, bitmap->GetWidth(), bitmap->GetHeight(), lastCol, lastRow))
        return;
    const int32_t cols = lastCol - x1 + 1, rows = lastRow - y1 + 1;
    // A window wider than the rectangle reaches nothing more.
    const int32_t R = std::min<int64_t>(WinSize, std::max(cols, rows));
    // Whether pass 0 and pass 1 take the maximum, per Op: opening is minimum then maximum, closing
    // maximum then minimum; ops 0 and 1 run one pass, so their second entry is not used.
    const bool passMax[4][2] = {{true, true}, {false, false}, {false, true}, {true, false}};
    const int32_t passes = Op < 2 ? 1 : 2;
    // Progress spreads all passes over 0..100. Example: 100 rows in two passes give factor = 100 /
    // 99.5 / 2, about 0.5025, so the last row of pass 1 reports Trunc32(200 x 0.5025) = 100.
    const double factor = 100.0 / ((lastRow - y1) + 0.5) / passes;
    for (int32_t p = 0; p < passes; ++p) {
        TIEAccessScope scope(bitmap, iedRead | iedWrite);
        auto readRow = [&](int32_t r, uint8_t* rgb) {
            std::memcpy(rgb, static_cast<const uint8_t*>(bitmap->GetScanLine(y1 + r)) + size_t(x1) * 3,
                        size_t(cols) * 3);
        };
        auto writeRow = [&](int32_t r, const uint8_t* colours) {
            std::memcpy(static_cast<uint8_t*>(bitmap->GetScanLine(y1 + r)) + size_t(x1) * 3, colours,
                        size_t(cols) * 3);
            if (OnProgress)
                OnProgress(Sender, Trunc32((double(p) * rows + r + 1) * factor));
        };
        const bool max = passMax[Op][p];
        // Rows and columns must fit the 24 low bits of a key; larger rectangles use the plain
        // scan, which holds the whole rectangle's colours and greys in memory.
        if (uint32_t(cols) <= kPosMask && uint32_t(rows) <= kPosMask) {
            MorphPass(rows, cols, R, max, readRow, writeRow);
        } else {
            std::vector<uint8_t> g(size_t(cols) * rows), rgb(size_t(cols) * rows * 3);
            for (int32_t r = 0; r < rows; ++r) {
                readRow(r, &rgb[size_t(r) * cols * 3]);
                for (int32_t c = 0; c < cols; ++c)
                    g[size_t(r) * cols + c] = GreyOf(&rgb[(size_t(r) * cols + c) * 3]);
            }
            MorphPassPlain(g, rgb, rows, cols, R, max, writeRow);
        }
        // Each pass reads what the previous one wrote, so the second pass of opening or closing
        // filters the first pass's output.
        bitmap->FreeAllMaps();
    }
}

// ------------------------------------------------------------------ 1-bit

void IEmorph1bit(TIEBitmap* bitmap, int32_t Passes, int32_t Op, int32_t WinSize, bool Invert,
                 const TIEProgressEvent& OnProgress, TObject* Sender)
{
    // Below 1 the window has no pixels to count and would reach outside.
    if (!bitmap || bitmap->GetPixelFormat() != ie1g || WinSize < 1 || Op < 1 || Op > 4)
        return;
    const int32_t W = bitmap->GetWidth(), H = bitmap->GetHeight();
    if (W < 1 || H < 1)
        return;
    // The window reaches half pixels on each side of its centre, 2 half + 1 in all.
    const int32_t half = WinSize / 2;
    std::vector<uint8_t> src = Unpack1(bitmap);
    if (Invert)
        for (uint8_t& v : src)
            v ^= 1;
    // After the optional inversion, pixels within half + 1 of any edge are cleared; those the loop
    // below never reaches stay 0 in every pass. Example: W = 10 and WinSize = 3 give half = 1 and
    // clear columns 0, 1, 8 and 9.
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            if (x <= half || x >= W - half - 1 || y <= half || y >= H - half - 1)
                src[size_t(y) * W + x] = 0;
    // Results go to work while sat is built from src, so every pixel of a pass sees that pass's
    // input; src = work then feeds the next pass.
    std::vector<uint8_t> work = src;
    // Counts over a window from a summed-area table of the source.
    std::vector<int64_t> sat(size_t(W + 1) * (H + 1));
    // For an odd WinSize, full is the window's pixel count, so erosion clears a pixel unless every
    // window pixel is set.
    const int64_t full = int64_t(WinSize) * WinSize;
    for (int32_t pass = 0; pass < Passes; ++pass) {
        // sat[(y + 1)(W + 1) + x + 1] counts set pixels with row <= y and column <= x; row 0 and
        // column 0 keep their initial 0, so windows touching the top or left edge need no special
        // case.
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                sat[size_t(y + 1) * (W + 1) + x + 1] = src[size_t(y) * W + x] + sat[size_t(y) * (W + 1) + x + 1] +
                                                      sat[size_t(y + 1) * (W + 1) + x] - sat[size_t(y) * (W + 1) + x];
        // Dilation only sets and erosion only clears, so where the test fails work keeps the
        // pixel's previous value.
        const bool dilate = Op == 1 || Op == 3;
        for (int32_t y = half; y <= H - half - 1; ++y) {
            for (int32_t x = half; x <= W - half - 1; ++x) {
                // a and b are the sat rows just above and just below the window; the four-corner
                // difference counts set pixels in rows y - half..y + half and columns x - half..x
                // + half.
                const size_t a = size_t(y - half) * (W + 1), b = size_t(y + half + 1) * (W + 1);
                const int64_t count =
                    sat[b + x + half + 1] - sat[b + x - half] - sat[a + x + half + 1] + sat[a + x - half];
                if (dilate && count > 0)
                    work[size_t(y) * W + x] = 1;
                else if (!dilate && count < full)
                    work[size_t(y) * W + x] = 0;
            }
            // Progress restarts from 0 in each pass.
            if (OnProgress)
                OnProgress(Sender, Trunc32(int64_t(y) * 100 / H));
        }
        src = work;
        // Ops 3 and 4 swap after each pass (7 - 3 = 4, 7 - 4 = 3), so with two passes op 3 dilates
        // then erodes and op 4 erodes then dilates.
        if (Op == 3 || Op == 4)
            Op = 7 - Op;
    }
    if (Invert)
        for (uint8_t& v : work)
            v ^= 1;
    Pack1(work, bitmap);
}

void _IERemoveIsolatedPixels1Bit(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Color,
                                 int32_t MaxCount)
{
    // With a negative MaxCount no pixel passes the n <= MaxCount test below.
    if (!bitmap || MaxCount == 0 || bitmap->GetPixelFormat() != ie1g)
        return;
    const int32_t W = bitmap->GetWidth();
    int32_t lastCol, lastRow;
    if (!IEClipExclusive(x1, y1, x2, y2, W, bitmap->GetHeight(), lastCol, lastRow))
        return;
    // Any nonzero Color stands for a set bit.
    const uint8_t colour = Color != 0 ? 1 : 0;
    std::vector<uint8_t> v = Unpack1(bitmap);
    // cells covers the clipped rectangle plus a one-pixel margin on every side, so each pixel of
    // the colour adds 1 to all nine cells of its 3 x 3 block without bounds checks; pixels outside
    // the rectangle are not counted.
    const int32_t cw = lastCol - x1 + 3, ch = lastRow - y1 + 3;
    std::vector<uint8_t> cells(size_t(cw) * ch, 0);
    for (int32_t y = y1; y <= lastRow; ++y)
        for (int32_t x = x1; x <= lastCol; ++x)
            if (v[size_t(y) * W + x] == colour)
                for (int32_t dy = 0; dy < 3; ++dy)
                    for (int32_t dx = 0; dx < 3; ++dx)
                        ++cells[size_t(y - y1 + dy) * cw + (x - x1 + dx)];
    for (int32_t y = y1; y <= lastRow; ++y)
        for (int32_t x = x1; x <= lastCol; ++x) {
            // n is the number of pixels of the colour in the 3 x 3 block around (x, y), itself
            // included, counted before any flip, so flips in this loop do not change later
            // decisions.
            const int32_t n = cells[size_t(y - y1 + 1) * cw + (x - x1 + 1)];
            // A pixel of the colour always has n >= 1, so each one with at most MaxCount of the
            // colour in its block is flipped: MaxCount = 1 removes pixels with no neighbour of the
            // colour. A pixel of the other colour is set to the value it already has.
            if (n >= 1 && n <= MaxCount)
                v[size_t(y) * W + x] = colour ^ 1;
        }
    Pack1(v, bitmap, x1, y1, lastCol, lastRow);
}

// ------------------------------------------------------------------ kFill

namespace {

// Ring indices of the four corners in the order Ring builds: top-left, top-right, bottom-right,
// bottom-left. Example: s = 3 gives 0, 2, 4 and 6.
bool IsCorner(int32_t i, int32_t s)
{
    return i == 0 || i == s - 1 || i == 2 * s - 2 || i == 3 * s - 3;
}

// The ring positions of an s x s window whose top-left is (0, 0), clockwise
// from the top-left corner, as (row, column).
std::vector<std::pair<int32_t, int32_t>> Ring(int32_t s)
{
    std::vector<std::pair<int32_t, int32_t>> ring;
    for (int32_t i = 0; i < s; ++i)
        ring.push_back({0, i});
    for (int32_t j = 1; j < s; ++j)
        ring.push_back({j, s - 1});
    for (int32_t j = 1; j < s; ++j)
        ring.push_back({s - 1, s - 1 - j});
    // The left column runs upwards and stops short of row 0, whose corner opened the ring, so the
    // ring holds 4 s - 4 positions.
    for (int32_t j = 1; j <= s - 2; ++j)
        ring.push_back({s - 1 - j, 0});
    return ring;
}

}  // namespace

// Fills table[P] for every ring pattern P of an s x s window (bit i set when ring position i is
// on) with 1 when the core may be filled with the onFill colour; table must hold 2^(4 s - 4)
// bytes.
void IEKFillTable(int32_t s, bool onFill, bool CheckConnectivity, bool StrictOffFill, uint8_t* table)
{
    const int32_t L = 4 * s - 4;
    const uint32_t count = 1u << L;
    for (uint32_t P = 0; P < count; ++P) {
        // Indices wrap around the ring, so on(-1) is the last position and on(L) the first.
        auto on = [P, L](int32_t i) { return ((P >> ((i % L + L) % L)) & 1) != 0; };
        int32_t c = 0;
        // c counts runs of on pixels around the ring by their off-to-on steps. At a corner the
        // step is taken between its two neighbours and the loop skips past it; index 0 is a
        // corner, hence the start at 2 and the separate step between 1 and L - 1 below.
        for (int32_t i = 2; i <= L - 1; ++i) {
            if (IsCorner(i, s)) {
                if (i + 1 <= L - 1 && on(i + 1) && !on(i - 1))
                    ++c;
                ++i;
            } else if (on(i) && !on(i - 1)) {
                ++c;
            }
        }
        if (on(1) && !on(L - 1))
            ++c;
        int32_t r = 0;
        // r counts on corners; an on corner whose two ring neighbours are both off forms a run of
        // its own and adds to c.
        for (int32_t k : {0, s - 1, 2 * s - 2, 3 * s - 3})
            if (on(k)) {
                ++r;
                if (!on(k - 1) && !on(k + 1))
                    ++c;
            }
        // n counts ring pixels already of the fill colour.
        int32_t n = 0;
        for (int32_t i = 0; i < L; ++i)
            n += on(i) == onFill ? 1 : 0;
        bool fill;
        // Fill when more than 3 s - 4 ring pixels have the fill colour, or exactly 3 s - 4 with
        // two on corners; OFF fills with StrictOffFill need the whole ring off in the first case.
        // Example: s = 3, P = 255, filling ON: n = 8 > 5 and c = 0, so table[255] = 1.
        if (onFill || !StrictOffFill)
            fill = n > 3 * s - 4 || (n == 3 * s - 4 && r == 2);
        else
            fill = n == 4 * s - 4 || (n == 3 * s - 4 && r == 2);
        // With CheckConnectivity a fill also needs at most one run of on pixels on the ring.
        table[P] = (!CheckConnectivity || c <= 1) && fill ? 1 : 0;
    }
}

void _kf_kfill(TIEBitmap* bitmap, bool CheckConnectivity, bool StrictOffFill, int32_t Iterations, int32_t WindowSize,
               bool Invert)
{
    if (!bitmap || bitmap->GetPixelFormat() != ie1g || Iterations < 1)
        return;
    // Tables of 2^(4k-4) bytes: 7 is the largest that stays small; the tags
    // (OFF counting up from 1, ON down from 253) meet after about 125 passes.
    const int32_t k = std::clamp(WindowSize, 3, 7);
    Iterations = std::min(Iterations, 120);
    const int32_t W = bitmap->GetWidth(), H = bitmap->GetHeight();
    // Smaller images have no pixel away from the border and stay unchanged.
    if (W < 3 || H < 3)
        return;
    std::vector<uint8_t> bits = Unpack1(bitmap);
    if (Invert)
        for (uint8_t& v : bits)
            v ^= 1;
    std::vector<uint8_t> img(size_t(W) * H);
    // 255 is on and 0 off, with the outermost rows and columns always 0; filled pixels are later
    // overwritten by the tag of their pass.
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            img[size_t(y) * W + x] =
                (y == 0 || x == 0 || y == H - 1 || x == W - 1) ? 0 : (bits[size_t(y) * W + x] ? 255 : 0);

    // One ON table, one OFF table and one ring per window size from 3 to k; at k = 7 each table
    // holds 2^24 bytes.
    std::vector<std::vector<uint8_t>> onTable(size_t(k + 1)), offTable(size_t(k + 1));
    std::vector<std::vector<std::pair<int32_t, int32_t>>> rings(size_t(k + 1));
    for (int32_t s = 3; s <= k; ++s) {
        onTable[size_t(s)].resize(size_t(1) << (4 * s - 4));
        offTable[size_t(s)].resize(size_t(1) << (4 * s - 4));
        IEKFillTable(s, true, CheckConnectivity, StrictOffFill, onTable[size_t(s)].data());
        IEKFillTable(s, false, CheckConnectivity, StrictOffFill, offTable[size_t(s)].data());
        rings[size_t(s)] = Ring(s);
    }

    // Before each later pass offTag rises by 1 (OFF) or onTag falls by 1 (ON); a pass writes its
    // tag into what it fills, so comparing a byte with the current tag tells whether the pixel was
    // on when the pass began.
    int32_t offTag = 0, onTag = 254;
    bool fillOn = false;
    // As the pass found the pixel at its start.
    auto isOn = [&](uint8_t v) { return fillOn ? v > onTag : v >= offTag; };
    auto at = [&](int32_t y, int32_t x) -> uint8_t& { return img[size_t(y) * W + x]; };
    // The window of size s for the position: top-left corner.
    auto top = [](int32_t p, int32_t s) { return p - (s - 1) / 2; };

    // Tries to fill the core of a window around (y, x) with the current colour and reports whether
    // it did.
    auto visit = [&](int32_t y, int32_t x) -> bool {
        if (isOn(at(y, x)) == fillOn)
            return false;
        // L is the largest size from 4 to k whose window fits and whose core has no pixel of the
        // fill colour, sizes that fail not ending the search; size 3, whose core is the pixel
        // itself, is the fallback.
        int32_t L = 3;
        for (int32_t s = 4; s <= k; ++s) {
            const int32_t ty = top(y, s), tx = top(x, s);
            if (ty < 0 || tx < 0 || ty + s - 1 > H - 1 || tx + s - 1 > W - 1)
                continue;
            bool clean = true;
            for (int32_t cy = ty + 1; cy < ty + s - 1 && clean; ++cy)
                for (int32_t cx = tx + 1; cx < tx + s - 1; ++cx)
                    if (isOn(at(cy, cx)) == fillOn) {
                        clean = false;
                        break;
                    }
            if (clean)
                L = s;
        }
        // Only L and L - 1 (not below 3) are tried, larger first; the first table hit fills and
        // ends the visit.
        for (int32_t s = L; s >= std::max(3, L - 1); --s) {
            const int32_t ty = top(y, s), tx = top(x, s);
            uint32_t P = 0;
            const auto& ring = rings[size_t(s)];
            for (size_t i = 0; i < ring.size(); ++i)
                if (isOn(at(ty + ring[i].first, tx + ring[i].second)))
                    P |= 1u << i;
            if ((fillOn ? onTable : offTable)[size_t(s)][P]) {
                for (int32_t cy = ty + 1; cy < ty + s - 1; ++cy)
                    for (int32_t cx = tx + 1; cx < tx + s - 1; ++cx) {
                        uint8_t& v = at(cy, cx);
                        // Pixels already of the fill colour keep their bytes, so their tags still
                        // record when they changed.
                        if (fillOn ? v < onTag : v > offTag)
                            v = uint8_t(fillOn ? onTag : offTag);
                    }
                return true;
            }
        }
        return false;
    };

    // First pass: fill with OFF everywhere, noting the runs of ON pixels.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> runs(static_cast<size_t>(H));
    fillOn = false;
    offTag = 1;
    int32_t lastFills = 0, fills = 0;
    for (int32_t y = 1; y <= H - 2; ++y) {
        auto& rowRuns = runs[size_t(y)];
        for (int32_t x = 1; x <= W - 2; ++x) {
            if (isOn(at(y, x))) {
                // A gap of at most 4 columns extends the current run. isOn treats pixels filled in
                // this pass as still on, so runs record the pixels that were on before it.
                if (!rowRuns.empty() && x - rowRuns.back().second <= 4)
                    rowRuns.back().second = x;
                else
                    rowRuns.push_back({x, x});
            }
            fills += visit(y, x) ? 1 : 0;
        }
        // The last run of each row is stretched to the right edge.
        if (!rowRuns.empty())
            rowRuns.back().second = W - 1;
    }
    int32_t passes = 1;
    bool switchNext = true;
    // The colour flips only after a pass that filled something; the loop ends at Iterations passes
    // or once two passes in a row fill nothing.
    while (passes < Iterations && (fills > 0 || lastFills > 0)) {
        if (switchNext)
            fillOn = !fillOn;
        if (fillOn)
            --onTag;
        else
            ++offTag;
        lastFills = fills;
        fills = 0;
        for (int32_t y = 1; y <= H - 2; ++y) {
            int32_t next = 1;  // each column once
            for (const auto& run : runs[size_t(y)]) {
                // Later passes visit only columns within k - 2 of a run found in the first pass;
                // next keeps overlapping reaches of neighbouring runs from visiting a column twice
                // in a row.
                const int32_t from = std::max({1, run.first - k + 2, next});
                const int32_t to = std::min(run.second + k - 2, W - 2);
                for (int32_t x = from; x <= to; ++x)
                    fills += visit(y, x) ? 1 : 0;
                next = std::max(next, to + 1);
            }
        }
        ++passes;
        switchNext = fills > 0;
    }
    for (int32_t y = 1; y <= H - 2; ++y)
        for (int32_t x = 1; x <= W - 2; ++x) {
            const uint8_t v = at(y, x);
            // 255 and every ON tag are at or above onTag, 0 and every OFF tag at or below offTag;
            // any other value is split at 127.
            uint8_t bit = v >= onTag ? 1 : v <= offTag ? 0 : (v > 127 ? 1 : 0);
            if (Invert)
                bit ^= 1;
            bits[size_t(y) * W + x] = bit;
        }
    // The outermost rows and columns go back as they came.
    if (Invert)
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                if (y == 0 || x == 0 || y == H - 1 || x == W - 1)
                    bits[size_t(y) * W + x] ^= 1;
    Pack1(bits, bitmap);
}

// ------------------------------------------------------------------ methods

namespace {
// Op of the 24-bit worker and of the 1-bit one, and the 1-bit passes: two for
// opening and closing, as on 24-bit images, so that the 1-bit worker's
// alternation does its part.
struct TMorphOp {
    const char* Caption;
    int32_t Op24, Op1, Passes1;
};
// Captions end in a space so that RunMorph can append the window size, as in "Maximum 5". Op1 1
// dilates and 2 erodes; 3 and 4 alternate, starting with dilation and erosion respectively.
constexpr TMorphOp kMaximum{"Maximum ", 0, 1, 1}, kMinimum{"Minimum ", 1, 2, 1}, kOpening{"Opening ", 2, 4, 2},
    kClosing{"Closing ", 3, 3, 2};
}  // namespace

// 24-bit areas get the rank filter inside the area's rectangle, 1-bit areas get the 1-bit worker
// over the whole area bitmap with Invert set, and other formats are left alone.
static void RunMorph(TVivezUzProc& proc, const TMorphOp& op, int32_t WinSize)
{
    proc.RunOperation({}, op.Caption + std::to_string(WinSize), iepsSelection, [&](const TIEProcArea& area) {
        if (area.Bitmap->GetPixelFormat() == ie24RGB)
            _MorphFilter(area.Bitmap, WinSize, op.Op24, area.X1, area.Y1, area.X2, area.Y2, proc.OnProgress, &proc);
        else if (area.Bitmap->GetPixelFormat() == ie1g)
            IEmorph1bit(area.Bitmap, op.Passes1, op.Op1, WinSize, true, proc.OnProgress, &proc);
    });
}

void TVivezUzProc::Maximum(int32_t WinSize)
{
    RunMorph(*this, kMaximum, WinSize);
}

void TVivezUzProc::Minimum(int32_t WinSize)
{
    RunMorph(*this, kMinimum, WinSize);
}

void TVivezUzProc::Opening(int32_t WinSize)
{
    RunMorph(*this, kOpening, WinSize);
}

void TVivezUzProc::Closing(int32_t WinSize)
{
    RunMorph(*this, kClosing, WinSize);
}

void TVivezUzProc::RemoveIsolatedPixels(int32_t Color, int32_t MaxCount)
{
    // A zero MaxCount returns before RunOperation is called.
    if (MaxCount == 0)
        return;
    RunOperation({ie1g}, "RemoveIsolatedPixels", iepsSelection, [&](const TIEProcArea& area) {
        _IERemoveIsolatedPixels1Bit(area.Bitmap, area.X1, area.Y1, area.X2, area.Y2, Color, MaxCount);
    });
}

void TVivezUzProc::RemoveNoise(int32_t Iterations, bool Invert)
{
    // MakeConsistentBitmap is called before Iterations is checked, so a zero count still goes
    // through it; a false result ends the call.
    if (!MakeConsistentBitmap({ie1g}) || Iterations == 0)
        return;
    // Undo is saved before the image changes.
    if (AutoUndo())
        SaveUndoCaptioned("RemoveNoise", ieuImage);
    int32_t x1, y1, x2, y2, count;
    const TPoint* polygon;
    TIEMask* mask;
    GetReSel(x1, y1, x2, y2, polygon, count, mask);
    // Without a mask, or with an empty one, the whole bitmap is filtered with 3 x 3 windows,
    // connectivity checks and strict OFF fills.
    if (!mask || mask->IsEmpty()) {
        _kf_kfill(IEBitmap(), true, true, Iterations, 3, Invert);
    } else {
        // With a mask, only its bounding box is copied into a temporary bitmap of the same pixel
        // format, filtered there, and passed with the image to mask->CopyIEBitmap.
        TIEBitmap box;
        const int32_t w = mask->X2 - mask->X1 + 1, h = mask->Y2 - mask->Y1 + 1;
        box.Allocate(w, h, IEBitmap()->GetPixelFormat());
        IEBitmap()->CopyRectTo(&box, mask->X1, mask->Y1, 0, 0, w, h);
        _kf_kfill(&box, true, true, Iterations, 3, Invert);
        mask->CopyIEBitmap(IEBitmap(), &box, false, true, false);
    }
    Update();
    DoFinishWork();
}
