// 3 x 3 convolution: three unfiltered rows, each with its edge pixels
// repeated once on both sides, roll down the rectangle; every output byte is
// the weighted sum of the bytes at the same place in the three rows and one
// pixel to either side, so the channels of a 24-bit row need no separating.
// Sums are exact: 32-bit lanes where the kernel bounds them, 64-bit otherwise.
#include "imaging/proc/vivezuzproc_filters.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/vivezuzproc_planes.h"
#include "imaging/pixel/vivezuzproc_resample.h"
#include "imaging/proc/vivezuzproc.h"
#include "platform/base/CpuFeatures.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Numbers.h"
#include "platform/base/SafeFileStream.h"
#include "platform/base/Streams.h"

namespace {

// Pairs a kernel with the name shown for it; IEGetFilter hands out the address of Filter, so the
// record must not move once stored.
struct TPreset {
    TGraphFilter Filter;
    std::string Name;
};

// A deque: records handed out by IEGetFilter stay where they are while
// presets are added, until the library ends.
std::deque<TPreset>& Presets()
{
    // Built on the first call and then only added to. Each entry is {weights by row, divisor},
    // name. A flat area of value 90 stays 90 under "Blur" (9 x 90 / 9), and under "Edges" it
    // becomes 0 because that kernel's weights sum to 0.
    static std::deque<TPreset> presets = {
        {{{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 0}, "None"},
        {{{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 9}, "Blur"},
        {{{{1, 1, 1}, {1, -8, 1}, {1, 1, 1}}, 1}, "Edges"},
        {{{{-1, 0, 1}, {-1, 1, 1}, {-1, 0, 1}}, 1}, "Emboss"},
        {{{{0, -1, 0}, {-1, 5, -1}, {0, -1, 0}}, 1}, "High Pass 1"},
        {{{{-1, -1, -1}, {-1, 9, -1}, {-1, -1, -1}}, 1}, "High Pass 2"},
        {{{{1, -2, 1}, {-2, 5, -2}, {1, -2, 1}}, 1}, "High Pass 3"},
        {{{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 10}, "Low Pass 1"},
        {{{{1, 2, 1}, {2, 4, 2}, {1, 2, 1}}, 16}, "Low Pass 2"},
    };
    return presets;
}

// The kernel as nine weights in scan order and the divisor (0 read as 1).
struct TKernel {
    // Index r * 3 + c: r = 0 is the row above, c = 0 the pixel on the left.
    int32_t C[9];
    // 64-bit so that RowGeneric divides a 64-bit sum without narrowing it.
    int64_t D;
    // True when 32-bit lanes hold every sum and a float division of a sum
    // by D truncates exactly: |sum| < 2^24 and D <= 2^15.
    bool Narrow;
};

// Narrow needs three things. Every weight must fit an int16, because RowAVX2 packs weights into
// 16-bit halves for madd. Sum of |weights| x 255 must be below 2^24, which bounds |sum| for bytes
// 0..255. D must lie in 1..32768. For "Low Pass 2" the total is 16, 16 x 255 = 4080 and D = 16, so
// it is narrow.
TKernel KernelOf(const TGraphFilter& f)
{
    TKernel k{};
    int64_t total = 0;
    bool small = true;
    for (int32_t i = 0; i < 9; ++i) {
        k.C[i] = f.Values[i / 3][i % 3];
        total += std::abs(int64_t(k.C[i]));
        small = small && k.C[i] >= -32767 && k.C[i] <= 32767;
    }
    // Keeps both row workers from dividing by zero.
    k.D = f.Divisor == 0 ? 1 : f.Divisor;
    k.Narrow = small && total * 255 < (int64_t(1) << 24) && k.D >= 1 && k.D <= 32768;
    return k;
}

// Output bytes [from, to) of one row: ext rows hold the row's bytes from
// offset `ch` (one repeated pixel on the left).
void RowGeneric(const uint8_t* const ext[3], uint8_t* out, int32_t from, int32_t to, int32_t ch, const TKernel& k)
{
    // ext is shifted by one pixel, so ext[r][i + c * ch] is the left neighbour (c = 0), the pixel
    // itself (c = 1) or the right neighbour (c = 2). With ch = 3 and i = 5, the taps read ext[5],
    // ext[8] and ext[11], which is channel 2 of pixels 0, 1 and 2.
    for (int32_t i = from; i < to; ++i) {
        int64_t sum = 0;
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t c = 0; c < 3; ++c)
                sum += int64_t(k.C[r * 3 + c]) * ext[r][i + c * ch];
        // The absolute value comes before the division, so a strongly negative sum such as a dark
        // dot under "Edges" comes out bright. Integer division of a non-negative value truncates,
        // as the float path in RowAVX2 does.
        const int64_t v = (sum < 0 ? -sum : sum) / k.D;
        out[i] = uint8_t(std::clamp<int64_t>(v, 0, 255));
    }
}

#ifdef IE_X86
// Sixteen bytes, zero-extended to sixteen 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i Widen(const uint8_t* p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// 16 output bytes a step; pairs of taps go through one madd each. Reads up
// to 2 ch + 15 bytes past `to` in the ext rows.
__attribute__((target("avx2"))) void RowAVX2(const uint8_t* const ext[3], uint8_t* out, int32_t from, int32_t to,
                                             int32_t ch, const TKernel& k)
{
    // Each 32-bit element holds two weights, tap 2p in the low half and tap 2p + 1 in the high
    // half; the fifth pair gives tap 8 a partner weight of 0. The uint16 casts keep the
    // two's-complement bits of negative weights.
    __m256i w[5];
    for (int32_t p = 0; p < 5; ++p) {
        const int32_t a = k.C[2 * p], b = p < 4 ? k.C[2 * p + 1] : 0;
        w[p] = _mm256_set1_epi32(int32_t(uint32_t(uint16_t(a)) | uint32_t(uint16_t(b)) << 16));
    }
    // Exact for narrow kernels: a sum below 2^24 converts to float without loss.
    const __m256 d = _mm256_set1_ps(float(k.D));
    const bool divide = k.D != 1;
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(255);
    for (int32_t i = from; i < to; i += 16) {
        // v[9] is the zero partner of tap 8, matching the 0 weight in w[4].
        __m256i v[10];
        for (int32_t t = 0; t < 9; ++t)
            v[t] = Widen(ext[t / 3] + i + (t % 3) * ch);
        v[9] = zero;
        __m256i lo = zero, hi = zero;
        for (int32_t p = 0; p < 5; ++p) {
            // The unpacks interleave two taps word by word inside each 128-bit lane, so madd
            // yields a * tapA + b * tapB for each output byte. lo covers bytes 0-3 and 8-11 of the
            // step, hi covers bytes 4-7 and 12-15.
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(v[2 * p], v[2 * p + 1]), w[p]));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(v[2 * p], v[2 * p + 1]), w[p]));
        }
        lo = _mm256_abs_epi32(lo);
        hi = _mm256_abs_epi32(hi);
        if (divide) {
            // cvtt truncates toward zero, which matches the integer division in RowGeneric for the
            // non-negative sums left by abs.
            lo = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(lo), d));
            hi = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(hi), d));
        }
        // No lower clamp is needed because abs has already made every value non-negative.
        lo = _mm256_min_epi32(lo, top);
        hi = _mm256_min_epi32(hi, top);
        // The in-lane packs undo the in-lane unpacks: bytes come out in order.
        const __m256i words = _mm256_packs_epi32(lo, hi);
        // packus puts bytes 0-7 in the low quadword of lane 0 and bytes 8-15 in the low quadword
        // of lane 1. The permute 0x08 joins quadwords 0 and 2 into the low 128 bits.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
        // In the last step the byte count can be below 16; the tail buffer lets exactly to - i
        // bytes be copied.
        if (to - i >= 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(bytes));
        } else {
            alignas(16) uint8_t tail[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(tail), _mm256_castsi256_si128(bytes));
            std::memcpy(out + i, tail, size_t(to - i));
        }
    }
}
#endif

// Applies one kernel to a rectangle with ch bytes per pixel. Three slots hold unfiltered copies of
// the rows above, at and below the current row; each filtered row is written back into the bitmap
// at once.
void ApplyFilterCh(TIEBitmap* bitmap, const TGraphFilter& filter, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   int32_t ch, TProgressRec* progress)
{
    const int32_t W = bitmap->GetWidth(), H = bitmap->GetHeight();
    int32_t lastCol, lastRow;
    // x2 and y2 are exclusive. After clipping to the bitmap, lastCol and lastRow are inclusive; a
    // false return leaves the bitmap untouched.
    if (!IEClipExclusive(x1, y1, x2, y2, W, H, lastCol, lastRow))
        return;
    const TKernel k = KernelOf(filter);
    // Percent per row. For rows 0..99, factor = 100 / 99.5, and the last row reports Trunc32(100 x
    // 100 / 99.5) = 100.
    const double factor = 100.0 / ((lastRow - y1) + 0.5);
    // Each slot holds W + 2 pixels, with 64 spare bytes for the up to 2 ch + 15 bytes RowAVX2
    // reads past `to`; out has 16 spare bytes too.
    const size_t extLen = size_t(W + 2) * ch + 64;
    std::vector<uint8_t> store(extLen * 3), out(size_t(W) * ch + 16);
    uint8_t* slot[3] = {store.data(), store.data() + extLen, store.data() + 2 * extLen};
    TIEAccessScope scope(bitmap, iedRead | iedWrite);
    // Clamping y repeats the first and last rows, and the two single-pixel copies repeat the left
    // and right columns.
    auto load = [&](uint8_t* ext, int32_t y) {
        const auto* row = static_cast<const uint8_t*>(bitmap->GetScanLine(std::clamp(y, 0, H - 1)));
        std::memcpy(ext, row, size_t(ch));
        std::memcpy(ext + ch, row, size_t(W) * ch);
        std::memcpy(ext + size_t(W + 1) * ch, row + size_t(W - 1) * ch, size_t(ch));
    };
    load(slot[0], y1 - 1);
    load(slot[1], y1);
    load(slot[2], y1 + 1);
    // Byte offsets in the row: pixel x1 starts at x1 * ch, and `to` ends just after lastCol.
    const int32_t from = x1 * ch, to = (lastCol + 1) * ch;
    for (int32_t y = y1; y <= lastRow; ++y) {
        const uint8_t* ext[3] = {slot[0], slot[1], slot[2]};
#ifdef IE_X86
        // The vector path is used only when every sum fits 32-bit lanes and float division
        // truncates exactly; otherwise the 64-bit scalar loop runs.
        if (k.Narrow && IEHasAVX2())
            RowAVX2(ext, out.data(), from, to, ch, k);
        else
#endif
            RowGeneric(ext, out.data(), from, to, ch, k);
        // Overwriting row y does not disturb later rows: its unfiltered bytes are still in a slot,
        // and row y + 2 has not been written yet when it is loaded.
        std::memcpy(static_cast<uint8_t*>(bitmap->GetScanLine(y)) + from, out.data() + from, size_t(to - from));
        if (y < lastRow) {
            // The oldest slot takes the row below the next one, still unfiltered.
            std::rotate(slot, slot + 1, slot + 3);
            load(slot[2], y + 2);
        }
        if (progress && progress->OnProgress)
            progress->OnProgress(progress->Sender, Trunc32((y - y1 + 1) * factor));
    }
    // Called once after all rows, while the write scope is still open.
    bitmap->FreeAllMaps();
}

}  // namespace

// Compares the 40 raw bytes, so a Divisor of 0 and one of 1 compare unequal although both divide
// by 1.
bool operator==(const TGraphFilter& a, const TGraphFilter& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Names are not checked, so a duplicate name gets a second entry. Appending to the deque does not
// move earlier entries.
void IEAddNewFilter(const TGraphFilter& filter, const std::string& name)
{
    Presets().push_back({filter, name});
}

// The returned pointer stays valid while more presets are added.
TGraphFilter* IEGetFilter(int32_t index)
{
    if (index < 0 || index >= IEGetFiltersCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return &Presets()[size_t(index)].Filter;
}

std::string IEGetFilterName(int32_t index)
{
    if (index < 0 || index >= IEGetFiltersCount())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    return Presets()[size_t(index)].Name;
}

int32_t IEGetFiltersCount()
{
    return int32_t(Presets().size());
}

void _ApplyFilter(TIEBitmap* bitmap, const TGraphFilter& filter, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  TProgressRec& progress)
{
    if (bitmap && bitmap->GetPixelFormat() == ie24RGB)
        ApplyFilterCh(bitmap, filter, x1, y1, x2, y2, 3, &progress);
}

void _ApplyFilterGray(TIEBitmap* bitmap, const TGraphFilter& filter, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (bitmap && bitmap->GetPixelFormat() == ie8g)
        ApplyFilterCh(bitmap, filter, x1, y1, x2, y2, 1, nullptr);
}

// ---------------------------------------------------------------- the file

namespace {
// The first three bytes of every filter file.
constexpr uint8_t kFilterHeader[3] = {1, 3, 3};
// 3 header bytes + 9 x 4 weight bytes + 4 divisor bytes.
constexpr int32_t kFilterFileSize = 43;

// Assembled byte by byte, so the result does not depend on the host's byte order.
int32_t ReadLE32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void WriteLE32(uint8_t* p, int32_t v)
{
    for (int32_t i = 0; i < 4; ++i)
        p[i] = uint8_t(uint32_t(v) >> (8 * i));
}
}  // namespace

TGraphFilter LoadFilterFromStream(TStream& stream)
{
    uint8_t bytes[kFilterFileSize];
    // Read can return fewer bytes than asked for; got is the count actually read.
    const int64_t got = stream.Read(bytes, kFilterFileSize);
    // The header is checked first, so a short file of another kind is reported as "Not a filter
    // file" rather than as truncated.
    if (got < 3 || std::memcmp(bytes, kFilterHeader, 3) != 0)
        throw EReadError("Not a filter file");
    // For example, "Filter file truncated: 20 of 43 bytes".
    if (got < kFilterFileSize)
        throw EReadError("Filter file truncated: " + std::to_string(got) + " of " +
                         std::to_string(kFilterFileSize) + " bytes");
    TGraphFilter f;
    for (int32_t i = 0; i < 9; ++i)
        f.Values[i / 3][i % 3] = ReadLE32(bytes + 3 + 4 * i);
    // The divisor follows the nine weights: 3 + 36 = 39.
    f.Divisor = ReadLE32(bytes + 39);
    return f;
}

TGraphFilter LoadFilterFromFile(const std::string& fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    try {
        return LoadFilterFromStream(file);
    } catch (EReadError& e) {
        e.SetMessage(e.Message() + " (\"" + fileName + "\")");
        throw;
    }
}

void SaveFilterToFile(const std::string& fileName, const TGraphFilter& filter)
{
    uint8_t bytes[kFilterFileSize];
    std::memcpy(bytes, kFilterHeader, 3);
    for (int32_t i = 0; i < 9; ++i)
        WriteLE32(bytes + 3 + 4 * i, filter.Values[i / 3][i % 3]);
    WriteLE32(bytes + 39, filter.Divisor);
    // The buffer is written completely before Commit is called.
    TSafeFileStream file(fileName);
    file.WriteBuffer(bytes, kFilterFileSize);
    file.Commit();
}

// ------------------------------------------------------------------ methods

void TVivezUzProc::ApplyFilter(const TGraphFilter& filter)
{
    RunOperation(
        {ie24RGB}, "ApplyFilter", iepsSelection,
        [&](const TIEProcArea& area) {
            TProgressRec progress = ProgressRec();
            _ApplyFilter(area.Bitmap, filter, area.X1, area.Y1, area.X2, area.Y2, progress);
        },
        false);
}

void TVivezUzProc::ApplyFilterPreset(int32_t index)
{
    // An out-of-range index throws from IEGetFilter before any operation starts.
    ApplyFilter(*IEGetFilter(index));
}

// With both sizes negative, the image is transformed as it is. If only one side is negative, it is
// derived from the other to keep the aspect ratio: a 400 x 300 image with NewWidth 200 and
// NewHeight -1 gives nh = 300 x 200 / 400 = 150.
std::unique_ptr<TIEFtImage> TVivezUzProc::FTCreateImage(TIEFtImageType ImageType, int32_t NewWidth,
                                                        int32_t NewHeight)
{
    if (!MakeConsistentBitmap({ie24RGB}))
        return nullptr;
    // int64 keeps products such as w * nh from overflowing.
    const int64_t w = FIEBitmap->GetWidth(), h = FIEBitmap->GetHeight();
    TIEBitmap* source = FIEBitmap;
    std::unique_ptr<TIEBitmap> copy;
    if (NewWidth < 0 && NewHeight < 0) {
        if (w < 1 || h < 1)
            return nullptr;
    } else {
        int64_t nw = NewWidth, nh = NewHeight;
        if (nw < 0)
            nw = h > 0 ? w * nh / h : 0;
        else if (nh < 0)
            nh = w > 0 ? h * nw / w : 0;
        // A zero side would make a transform of nothing.
        if (nw < 1 || nh < 1 || nw > INT32_MAX || nh > INT32_MAX || w < 1 || h < 1)
            return nullptr;
        copy = std::make_unique<TIEBitmap>();
        copy->Allocate(int32_t(nw), int32_t(nh), FIEBitmap->GetPixelFormat());
        // The stretched copy is only the input to the transform; FIEBitmap is not resized.
        _IEBmpStretchEx(FIEBitmap, copy.get());
        source = copy.get();
    }
    auto ft = std::make_unique<TIEFtImage>();
    ft->OnProgress = OnProgress;
    ft->BuildFT(source, ImageType);
    // BuildFT has already copied the pixels into its planes, so the copy can go.
    copy.reset();
    DoFinishWork();
    return ft;
}

void TVivezUzProc::FTConvertFrom(TIEFtImage* ft)
{
    if (!ft || !MakeConsistentBitmap({}))
        return;
    // Writes the inverse into FIEBitmap at the size of the image the transform was built from.
    ft->BuildBitmap(FIEBitmap);
    Update();
    DoFinishWork();
}

void TVivezUzProc::FTDisplayFrom(TIEFtImage* ft)
{
    if (!ft || !MakeConsistentBitmap({}))
        return;
    // Replaces FIEBitmap with the N x N picture of the spectrum magnitudes.
    ft->GetFTImage(FIEBitmap);
    Update();
    DoFinishWork();
}
