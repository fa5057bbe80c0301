// Thresholds, colour ranges and histogram equalisation, with the
// TVivezUzProc methods that run them in the processing frame.
#include "imaging/proc/vivezuzproc_levels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_pixels.h"
#include "platform/base/CpuFeatures.h"
#include "platform/base/Numbers.h"

namespace {

// Saturates a wide integer to a channel value, e.g. -3 gives 0 and 300 gives 255, so arithmetic
// that overshoots stays in range before the byte cast.
inline uint8_t Clamp8(int64_t v)
{
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// Area pixels through one table per channel (blue, green, red).
void ApplyTables(TIEBitmap* b, const uint8_t* blue, const uint8_t* green, const uint8_t* red, int32_t x1, int32_t y1,
                 int32_t x2, int32_t y2, const TIEProgressEvent& onProgress, TObject* sender)
{
    // Each channel indexes its own table by its current value; the TRGB brace order is blue,
    // green, red, which is why every caller passes the tables in that order.
    IEAreaPixels(b, x1, y1, x2, y2, onProgress, sender,
                 [&](TRGB& p) { p = TRGB{blue[p.b], green[p.g], red[p.r]}; });
}

}  // namespace

void _Threshold(TIEBitmap* bitmap, TRGB lowLimit, TRGB highLimit, TRGB lowValue, TRGB highValue, int32_t x1,
                int32_t y1, int32_t x2, int32_t y2, const TIEProgressEvent& onProgress, TObject* sender)
{
    // Without this return the tables below would still send level 0 of each channel to lowValue,
    // because 0 <= 0 passes the low test; only the exact black and white pair of limits is
    // skipped.
    if (lowLimit == TRGB{0, 0, 0} && highLimit == TRGB{255, 255, 255})
        return;
    // The low test then the high test, per channel: one table each.
    uint8_t t[3][256];
    // Limits and values are unpacked in blue, green, red order so that t[0..2] line up with the
    // table order ApplyTables takes.
    const uint8_t lo[3] = {lowLimit.b, lowLimit.g, lowLimit.r}, hi[3] = {highLimit.b, highLimit.g, highLimit.r};
    const uint8_t lv[3] = {lowValue.b, lowValue.g, lowValue.r}, hv[3] = {highValue.b, highValue.g, highValue.r};
    for (int c = 0; c < 3; ++c)
        for (int32_t i = 0; i < 256; ++i) {
            // With lo 50, hi 200, lv 0 and hv 255: level 30 becomes 0, 100 stays 100, 220 becomes
            // 255. The high test sees the low result, so a lowValue above the high limit ends as
            // highValue.
            const uint8_t v = i <= lo[c] ? lv[c] : uint8_t(i);
            t[c][i] = v > hi[c] ? hv[c] : v;
        }
    ApplyTables(bitmap, t[0], t[1], t[2], x1, y1, x2, y2, onProgress, sender);
}

// A zero level gets the factor 255, the same as a level of 1, which also keeps the divisions
// finite; a level of 255 gives the factor 1.
void IEThreshold2Table(int32_t lowerLevel, int32_t upperLevel, uint8_t table[256])
{
    const double a = lowerLevel == 0 ? 255 : 255.0 / lowerLevel, b = upperLevel == 0 ? 255 : 255.0 / upperLevel;
    for (int32_t i = 0; i < 256; ++i) {
        // (255 - i) / a + i equals i + (255 - i) * lowerLevel / 255; with lowerLevel 51, a is 5,
        // so level 0 gives 51, 100 gives 131 and 255 stays 255.
        int64_t v = Clamp8(Trunc((255 - i) / a + i));
        // Dividing by b multiplies by upperLevel / 255: with upperLevel 102, b is 2.5 and the 131
        // above becomes 52; values at or below lowerLevel are left as they are.
        if (v > lowerLevel)
            v = Trunc(v / b);
        table[i] = uint8_t(v);  // stored as a byte
    }
}

void _CastColorRange(TIEBitmap* bitmap, TRGB first, TRGB last, TRGB cast, int32_t x1, int32_t y1, int32_t x2,
                     int32_t y2, const TIEProgressEvent& onProgress, TObject* sender)
{
    // The box is inclusive on all three channels, and a channel whose first is above its last
    // matches nothing. With first (10,10,10) and last (20,20,20), red 15, green 12, blue 25 fails
    // on blue and stays.
    IEAreaPixels(bitmap, x1, y1, x2, y2, onProgress, sender, [&](TRGB& p) {
        if (p.r >= first.r && p.r <= last.r && p.g >= first.g && p.g <= last.g && p.b >= first.b && p.b <= last.b)
            p = cast;
    });
}

void _HistEqualize(TIEBitmap* bitmap, TRGB low, TRGB high, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   const TIEProgressEvent& onProgress, TObject* sender)
{
    // Raising each high channel to at least 1 keeps the division by hi[c] below finite; the
    // equality test that follows compares the raised value.
    high = TRGB{std::max<uint8_t>(high.b, 1), std::max<uint8_t>(high.g, 1), std::max<uint8_t>(high.r, 1)};
    if (low == high)
        return;
    const uint8_t lo[3] = {low.b, low.g, low.r}, hi[3] = {high.b, high.g, high.r};
    uint8_t t[3][256];
    for (int c = 0; c < 3; ++c) {
        // d is the width of low..255; a low of 255 would make it 0, so it becomes 1.
        const double d = 255 - lo[c] == 0 ? 1 : 255 - lo[c];
        uint8_t first[256], second[256];
        for (int32_t i = 0; i < 256; ++i) {
            // Levels below lo go negative and clamp to 0; with lo 55, d is 200 and level 105 gives
            // 50 / 200 * 255 = 63.75, rounded to 64.
            first[i] = Clamp8(Round((i - lo[c]) / d * 255));
            // Levels above hi clamp to 255; with hi 200, level 64 gives 81.6, rounded to 82, so in
            // this example t[105] ends as 82.
            second[i] = Clamp8(Round(double(i) / hi[c] * 255));
        }
        // Composing both steps into one table lets ApplyTables visit each pixel once.
        for (int32_t i = 0; i < 256; ++i)
            t[c][i] = second[first[i]];
    }
    ApplyTables(bitmap, t[0], t[1], t[2], x1, y1, x2, y2, onProgress, sender);
}

// ------------------------------------------------------- auto equalisation

namespace {

// The original rows a 3 x 3 neighbourhood needs, kept while the result
// overwrites the area row by row.
class TRowRing {
public:
    // All three slots take the bitmap's full row length, so any row fits any slot.
    TRowRing(TIEBitmap* b) : FBitmap(b), FLen(size_t(b->GetRowLen()))
    {
        for (auto& slot : FRows)
            slot.resize(FLen);
    }
    // Returns a copy of row y taken when it was first asked for; a cached copy is returned even
    // after the bitmap row itself has been rewritten, which is what lets the caller keep reading
    // original neighbours.
    const uint8_t* Row(int32_t y)
    {
        for (int i = 0; i < 3; ++i)
            if (FTags[i] == y)
                return FRows[i].data();
        // Rows are asked for in rising order: the lowest tag is no longer needed.
        int slot = 0;
        // With requests 0, 0, 1 then 0, 1, 2 then 1, 2, 3, row 3 evicts tag 0; one output row
        // needs at most three distinct rows, so they all fit at once.
        for (int i = 1; i < 3; ++i)
            if (FTags[i] < FTags[slot])
                slot = i;
        std::memcpy(FRows[size_t(slot)].data(), FBitmap->GetScanLine(y), FLen);
        FTags[slot] = y;
        return FRows[size_t(slot)].data();
    }

private:
    TIEBitmap* FBitmap;
    size_t FLen;
    std::vector<uint8_t> FRows[3];
    // -1 marks an empty slot; being below every row index, empty slots are filled first.
    int32_t FTags[3] = {-1, -1, -1};
};

#ifdef IE_X86
// Column sums of k..n - 1 sixteen at a time; returns where it stopped.
__attribute__((target("avx2"))) int32_t ColumnSumsAVX2(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                                      uint16_t* mid, int32_t n)
{
    // Each pass widens 16 bytes of each row to 16-bit lanes, where the largest sum, 765, fits; the
    // returned k is a multiple of 16 and the scalar loop in ColumnSums finishes from there.
    int32_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m256i va = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)));
        const __m256i vb = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k)));
        const __m256i vc = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + k), _mm256_add_epi16(_mm256_add_epi16(va, vb), vc));
    }
    return k;
}

// Means of k..n - 1 sixteen at a time; x / 9 is the high half of x * 7282.
__attribute__((target("avx2"))) int32_t MeansAVX2(const uint16_t* s, uint8_t* out, int32_t n)
{
    // 7282 is 65536 / 9 rounded up: 9 gives 65538 >> 16 = 1, 8 gives 0, and 2295 gives 255.
    const __m256i ninth = _mm256_set1_epi16(7282);
    int32_t k = 0;
    for (; k + 16 <= n; k += 16) {
        // With interleaved channels, s + k, s + k + 3 and s + k + 6 are the same channel of three
        // neighbouring padded pixels; their total is at most 2295, so the 16-bit adds cannot wrap.
        const __m256i sum =
            _mm256_add_epi16(_mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + k)),
                                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + k + 3))),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + k + 6)));
        const __m256i m = _mm256_mulhi_epu16(sum, ninth);
        // The pack works within each 128-bit half, leaving results in 64-bit parts 0 and 2; the
        // 0x08 permute puts those side by side in the low half that is stored.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(m, m), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm256_castsi256_si128(packed));
    }
    return k;
}
#endif

// Sums of three rows of 3 * w bytes into a row of w + 2 pixels, the first
// and last pixel repeated on either side.
void ColumnSums(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint16_t* out, int32_t w)
{
    const int32_t n = 3 * w;
    uint16_t* mid = out + 3;
    int32_t k = 0;
#ifdef IE_X86
    if (IEHasAVX2())
        k = ColumnSumsAVX2(a, b, c, mid, n);
#endif
    for (; k < n; ++k)
        mid[k] = uint16_t(a[k] + b[k] + c[k]);
    // out[0..2] copies the first pixel's sums and mid[n..n + 2] the last pixel's, so padded pixel
    // i is original pixel i - 1 and both edges repeat.
    for (int ch = 0; ch < 3; ++ch) {
        out[ch] = mid[ch];
        mid[n + ch] = mid[n - 3 + ch];
    }
}

// The 3 x 3 means (sum div 9) of pixels x1..x2 - 1 from the column sums;
// x / 9 is (x * 7282) >> 16 for every sum up to 2295.
void Means(const uint16_t* sums, uint8_t* out, int32_t x1, int32_t x2)
{
    // Starting at padded pixel x1, i.e. original x1 - 1, s[k], s[k + 3] and s[k + 6] are the
    // columns left of, at and right of the pixel; at x1 = 0 the left column is pixel 0 again.
    const uint16_t* s = sums + 3 * x1;
    const int32_t n = 3 * (x2 - x1);
    int32_t k = 0;
#ifdef IE_X86
    if (IEHasAVX2())
        k = MeansAVX2(s, out, n);
#endif
    for (; k < n; ++k)
        out[k] = uint8_t((uint32_t(s[k] + s[k + 3] + s[k + 6]) * 7282) >> 16);
}

// The output of pixels [x, n): the neighbourhood mean where the neighbourhood
// grey lies within the bounds of the pixel's own grey level, else each
// channel through the left or the right bound.
void ChooseGeneric(const uint8_t (&bounds)[2][256], const uint8_t* own, const uint8_t* means, const uint8_t* ownGrey,
                   const uint8_t* meanGrey, uint8_t* out, int32_t x, int32_t n)
{
    for (; x < n; ++x) {
        const uint8_t g = ownGrey[x], ng = meanGrey[x];
        const uint8_t left = bounds[0][g], right = bounds[1][g];
        const uint8_t* m = means + 3 * x;
        const uint8_t* p = own + 3 * x;
        uint8_t* o = out + 3 * x;
        // left equal to right means the grey level lands on one output level; then, as when the
        // neighbourhood grey is below left, the table index below is 0 and each channel goes
        // through the left table.
        if (left != right && ng >= left && ng <= right) {
            o[0] = m[0];
            o[1] = m[1];
            o[2] = m[2];
        } else {
            // The bool picks bounds[1] only when the neighbourhood grey lies above the right
            // bound; the channels index the table by their own values, not by the grey.
            const uint8_t* t = bounds[left != right && ng > right];
            o[0] = t[p[0]];
            o[1] = t[p[1]];
            o[2] = t[p[2]];
        }
    }
}

#ifdef IE_X86
// A 256-byte table as four registers, looked up for 64 bytes at once.
struct TTable512 {
    __m512i Q[4];
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i Look(const TTable512& t, __m512i v)
{
    // The top bit of each index chooses the upper or lower register pair, and permutex2var uses
    // the low seven bits within that pair's 128 bytes, so lane i gets table[v[i]].
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), _mm512_permutex2var_epi8(t.Q[0], v, t.Q[1]),
                                  _mm512_permutex2var_epi8(t.Q[2], v, t.Q[3]));
}

// For byte k of the j-th 64 bytes of 64 interleaved pixels: its pixel,
// (64 j + k) / 3.
struct TSpreadIndex {
    alignas(64) uint8_t Of[3][64];
    constexpr TSpreadIndex() : Of{}
    {
        // Byte 64 of a run (j 1, k 0) gives pixel 21, whose bytes are 63, 64 and 65.
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 64; ++k)
                Of[j][k] = uint8_t((64 * j + k) / 3);
    }
};
constexpr TSpreadIndex SpreadIndex;

// ChooseGeneric 64 pixels at a time; returns the pixels done.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t ChooseVBMI(const uint8_t (&bounds)[2][256],
                                                                          const uint8_t* own, const uint8_t* means,
                                                                          const uint8_t* ownGrey,
                                                                          const uint8_t* meanGrey, uint8_t* out,
                                                                          int32_t n)
{
    TTable512 left, right;
    for (int q = 0; q < 4; ++q) {
        left.Q[q] = _mm512_loadu_si512(bounds[0] + 64 * q);
        right.Q[q] = _mm512_loadu_si512(bounds[1] + 64 * q);
    }
    __m512i spread[3];
    for (int j = 0; j < 3; ++j)
        spread[j] = _mm512_load_si512(SpreadIndex.Of[j]);
    int32_t x = 0;
    for (; x + 64 <= n; x += 64) {
        const __m512i g = _mm512_loadu_si512(ownGrey + x), ng = _mm512_loadu_si512(meanGrey + x);
        const __m512i l = Look(left, g), r = Look(right, g);
        // inside and above exclude each other (ng at most r against ng above r), matching the two
        // branches of ChooseGeneric.
        const __mmask64 spreadOver = _mm512_cmpneq_epu8_mask(l, r);
        const __mmask64 inside =
            spreadOver & _mm512_cmpge_epu8_mask(ng, l) & _mm512_cmple_epu8_mask(ng, r);
        const __mmask64 above = spreadOver & _mm512_cmpgt_epu8_mask(ng, r);
        // Expanding the per-pixel masks to 0x00/0xFF bytes lets permutexvar copy each decision
        // onto its pixel's three channel bytes; movepi8_mask then turns them back into masks.
        const __m512i takeMean = _mm512_movm_epi8(inside), takeRight = _mm512_movm_epi8(above);
        for (int j = 0; j < 3; ++j) {
            const size_t at = 3 * size_t(x) + 64 * size_t(j);
            const __m512i p = _mm512_loadu_si512(own + at);
            const __mmask64 mean = _mm512_movepi8_mask(_mm512_permutexvar_epi8(spread[j], takeMean));
            const __mmask64 high = _mm512_movepi8_mask(_mm512_permutexvar_epi8(spread[j], takeRight));
            // Each channel byte first goes through the left or right table, then the mean replaces
            // it where the neighbourhood grey was inside the bounds.
            __m512i o = _mm512_mask_blend_epi8(high, Look(left, p), Look(right, p));
            o = _mm512_mask_blend_epi8(mean, o, _mm512_loadu_si512(means + at));
            _mm512_storeu_si512(out + at, o);
        }
    }
    // x is a multiple of 64; ChooseGeneric finishes the remaining pixels from it.
    return x;
}
#endif

// The grey histogram of the whole bitmap, as _GetHistogram counts it.
void GreyCounts(TIEBitmap* b, uint64_t (&counts)[256])
{
    const int32_t w = b->GetWidth(), h = b->GetHeight();
    std::vector<uint8_t> grey(static_cast<size_t>(w));
    // Four tables, so that runs of one level do not wait on each other.
    std::vector<uint32_t> part(4 * 256, 0);
    uint32_t* t = part.data();
    TIEAccessScope scope(b, iedRead);
    auto flush = [&] {
        for (int32_t i = 0; i < 256; ++i) {
            // Folds the four partial tables into the 64-bit counts and zeroes them for the next
            // stretch of rows.
            counts[i] += uint64_t(t[i]) + t[256 + i] + t[512 + i] + t[768 + i];
            t[i] = t[256 + i] = t[512 + i] = t[768 + i] = 0;
        }
    };
    // counts must start at zero because flush only adds to them.
    std::fill(counts, counts + 256, 0);
    int64_t pending = 0;
    for (int32_t y = 0; y < h; ++y) {
        IEGreyRowOf(static_cast<const TRGB*>(b->GetScanLine(y)), grey.data(), w);
        const uint8_t* g = grey.data();
        int32_t x = 0;
        for (; x + 4 <= w; x += 4) {
            ++t[g[x]];
            ++t[256 + g[x + 1]];
            ++t[512 + g[x + 2]];
            ++t[768 + g[x + 3]];
        }
        for (; x < w; ++x)
            ++t[g[x]];
        // 32-bit counters: emptied before they could overflow.
        pending += w;
        if (pending > (int64_t(1) << 30)) {
            flush();
            pending = 0;
        }
    }
    flush();
    b->FreeAllMaps();
}

}  // namespace

void _HistAutoEqualize(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const TIEProgressEvent& onProgress, TObject* sender)
{
    // An empty bitmap gives a target count of 0, for which the bounds
    // below would never stop growing.
    if (!IEIs24(bitmap))
        return;
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    const TIEArea a = IEClipArea(bitmap, x1, y1, x2, y2);
    if (a.Empty())
        return;
    uint64_t hist[256];
    // The histogram covers the whole bitmap, not just the clipped area, so the bounds do not
    // depend on the area.
    GreyCounts(bitmap, hist);
    // q is the share of pixels each of the 256 output levels should take; a 100 x 100 bitmap gives
    // 39.0625.
    const double q = double(w) * h / 256;
    // bounds[0] the left, bounds[1] the right output level of each grey level.
    uint8_t bounds[2][256];
    double s = 0;
    int32_t z = 0;
    // With q 39.0625 and 100 pixels at grey 0, left is 0, q is taken off twice and right is 2; 10
    // pixels at grey 1 then give left 2, s 31.875 and right 2, one output level.
    for (int32_t i = 0; i < 256; ++i) {
        bounds[0][i] = Clamp8(z);
        s += double(hist[i]);
        while (s > q) {
            s -= q;
            ++z;
        }
        bounds[1][i] = Clamp8(z);
    }
    const int32_t n = a.X2 - a.X1;
    TRowRing ring(bitmap);
    std::vector<uint16_t> sums(size_t(3 * (w + 2)));
    std::vector<uint8_t> means(static_cast<size_t>(3 * n)), meanGrey(static_cast<size_t>(n)), ownGrey(static_cast<size_t>(n)), out(static_cast<size_t>(3 * n));
    for (int32_t y = a.Y1; y < a.Y2; ++y) {
        // Neighbour rows clamp to the image, and max(y - 1, 0), y, min(y + 1, h - 1) never
        // decrease, as TRowRing::Row requires.
        const uint8_t* above = ring.Row(std::max(y - 1, 0));
        const uint8_t* row = ring.Row(y);
        const uint8_t* below = ring.Row(std::min(y + 1, h - 1));
        // Sums cover the full width so that the column left of a.X1 is there for the first mean.
        ColumnSums(above, row, below, sums.data(), w);
        Means(sums.data(), means.data(), a.X1, a.X2);
        // own points into the ring's copy, so it holds original pixels even where earlier rows are
        // already rewritten.
        const TRGB* own = reinterpret_cast<const TRGB*>(row) + a.X1;
        IEGreyRowOf(reinterpret_cast<const TRGB*>(means.data()), meanGrey.data(), n);
        IEGreyRowOf(own, ownGrey.data(), n);
        int32_t x = 0;
#ifdef IE_X86
        if (IEHasAVX512VBMI())
            x = ChooseVBMI(bounds, reinterpret_cast<const uint8_t*>(own), means.data(), ownGrey.data(),
                           meanGrey.data(), out.data(), n);
#endif
        ChooseGeneric(bounds, reinterpret_cast<const uint8_t*>(own), means.data(), ownGrey.data(), meanGrey.data(),
                      out.data(), x, n);
        // Written only after rows y - 1 to y + 1 were copied into the ring, so the next row still
        // reads original neighbours.
        std::memcpy(static_cast<uint8_t*>(bitmap->GetScanLine(y)) + 3 * a.X1, out.data(), out.size());
        IEAreaProgress(onProgress, sender, y - a.Y1 + 1, a.Y2 - a.Y1);
    }
    bitmap->FreeAllMaps();
}

// ------------------------------------------------------------------ methods

void TVivezUzProc::Threshold(TRGB lowLimit, TRGB highLimit, TRGB lowValue, TRGB highValue)
{
    // The area's bitmap and bounds go straight through, with OnProgress and this as the progress
    // sender.
    RunOperation({ie24RGB}, "Threshold", iepsSelection, [&](const TIEProcArea& a) {
        _Threshold(a.Bitmap, lowLimit, highLimit, lowValue, highValue, a.X1, a.Y1, a.X2, a.Y2, OnProgress, this);
    });
}

void TVivezUzProc::Threshold2(int32_t lowerLevel, int32_t upperLevel, bool red, bool green, bool blue)
{
    // id leaves the channels not chosen unchanged.
    uint8_t t[256], id[256];
    IEThreshold2Table(lowerLevel, upperLevel, t);
    for (int32_t i = 0; i < 256; ++i)
        id[i] = uint8_t(i);
    RunOperation({ie24RGB}, "Threshold2", iepsSelection, [&](const TIEProcArea& a) {
        ApplyTables(a.Bitmap, blue ? t : id, green ? t : id, red ? t : id, a.X1, a.Y1, a.X2, a.Y2, OnProgress, this);
    });
}

void TVivezUzProc::CastColorRange(TRGB firstColour, TRGB lastColour, TRGB castColour)
{
    RunOperation({ie24RGB}, "CastColorRange", iepsSelection, [&](const TIEProcArea& a) {
        _CastColorRange(a.Bitmap, firstColour, lastColour, castColour, a.X1, a.Y1, a.X2, a.Y2, OnProgress, this);
    });
}

void TVivezUzProc::HistEqualize(TRGB lowColour, TRGB highColour)
{
    RunOperation({ie24RGB}, "HistEqualize", iepsSelection, [&](const TIEProcArea& a) {
        _HistEqualize(a.Bitmap, lowColour, highColour, a.X1, a.Y1, a.X2, a.Y2, OnProgress, this);
    });
}

void TVivezUzProc::HistAutoEqualize()
{
    RunOperation({ie24RGB}, "HistAutoEqualize", iepsSelection, [&](const TIEProcArea& a) {
        _HistAutoEqualize(a.Bitmap, a.X1, a.Y1, a.X2, a.Y2, OnProgress, this);
    });
}
