#include "imaging/codecs/bmpfilt_raw.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "imaging/codecs/iecodecio.h"
#include "imaging/codecs/iereadcontext.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/pixel/iebitmap_convert_rows.h"
#include "imaging/pixel/vivezuzproc_dib.h"
#include "platform/base/Numbers.h"

using namespace iecodec;

// The bitmap's own row length (IEBitmapRowLen) in 64 bits, for any alignment
// a caller may give: 0 or less is 8, others are whole bytes.
int64_t IERawRowLen(int32_t Width, int32_t BitsPerPixel, int32_t Alignment)
{
    const int64_t a = Alignment <= 0 ? 8 : (int64_t(Alignment) + 7) / 8 * 8;
    const int64_t bits = int64_t(std::max(Width, 0)) * std::max(BitsPerPixel, 0);
    return (bits + a - 1) / a * (a / 8);
}

namespace {

// How a bitmap's pixels lie in the stream.
struct TRawLayout {
    TIEPixelFormat Format = ienull;
    int32_t Width = 0, Height = 0;
    double Factor = 0;  // percent per row
    bool Planar = false;
    // Interleaved colour rows whose red and blue trade places on the way.
    bool Swap = false;
    int Samples = 1;      // planes
    int SampleBytes = 1;  // bytes of one plane sample
    // The bitmap channel of each plane, in stream order.
    std::array<int, 4> Channel{0, 1, 2, 3};
};

// False for a bitmap without pixels the streams hold (empty, ieCIELab); sets
// the progress record's step per row.
bool LayoutOf(TIEBitmap* bitmap, const TIOParamsVals& params, TProgressRec& progress, TRawLayout& l)
{
    if (!bitmap || bitmap->IsEmpty())
        return false;
    const TIEPixelFormat pf = bitmap->GetPixelFormat();
    if (pf == ieCIELab || pf == ienull)
        return false;
    l.Format = pf;
    l.Width = bitmap->GetWidth();
    l.Height = bitmap->GetHeight();
    l.Factor = 100.0 / l.Height;
    progress.PerStep = l.Factor;
    const bool rgb = pf == ie24RGB || pf == ie48RGB;
    const bool redFirst = params.RAWPIXELS_CHANNELORDER == coRGB;
    // ie24RGB holds blue first, ie48RGB red first.
    const bool bitmapRedFirst = pf == ie48RGB;
    l.Planar = params.RAWPIXELS_PLANES == plPlanar && (rgb || pf == ieCMYK);
    l.Swap = rgb && !l.Planar && redFirst != bitmapRedFirst;
    l.Samples = pf == ieCMYK ? 4 : 3;
    l.SampleBytes = pf == ie48RGB ? 2 : 1;
    if (rgb && redFirst != bitmapRedFirst)
        l.Channel = {2, 1, 0, 3};
    return true;
}

void SwapRow(TIEPixelFormat pf, void* row, int32_t width)
{
    if (pf == ie24RGB)
        _BGR2RGB(static_cast<TRGB*>(row), width);
    else
        _BGR2RGB48(static_cast<TRGB48*>(row), width);
}

// Red and blue of 48-bit pixels at any byte offset.
void SwapRow48Bytes(uint8_t* p, int32_t width)
{
    for (int32_t x = 0; x < width; ++x, p += 6) {
        std::swap(p[0], p[4]);
        std::swap(p[1], p[5]);
    }
}

int PlaneStep(const TRawLayout& l)
{
    return l.Samples == 4 ? 25 : 33;
}

} // namespace

void IERealRAWReadStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    TRawLayout l;
    if (!LayoutOf(Bitmap, IOParams, Progress, l))
        return;
    const TIEPixelFormat pf = l.Format;
    const int32_t w = l.Width, h = l.Height;
    const double factor = l.Factor;
    TIEReadContext in(Stream, &Progress);
    in.Skip(IOParams.RAWPIXELS_HEADERSIZE);
    if (!l.Planar) {
        const int64_t stored = IERawRowLen(w, Bitmap->GetBitCount(), IOParams.RAWPIXELS_ROWALIGN);
        const int64_t n = std::min<int64_t>(stored, Bitmap->GetRowLen());
        for (int32_t r = 0; r < h; ++r) {
            void* row = Bitmap->GetScanLine(r);
            // A stream that ends early leaves what it lacks as it was.
            if (in.Left() < n) {
                in.Read(row, in.Left());
                break;
            }
            in.Read(row, n);
            in.Skip(stored - n);
            if (l.Swap)
                SwapRow(pf, row, w);
            Report(Progress, int(Trunc(factor * r)));
        }
        return;
    }
    const int sb = l.SampleBytes, step = l.Samples * sb;
    const int64_t stored = IERawRowLen(w, 8 * sb, IOParams.RAWPIXELS_ROWALIGN);
    const int64_t samples = int64_t(w) * sb;
    std::vector<uint8_t> plane(static_cast<size_t>(samples));
    for (int p = 0; p < l.Samples; ++p) {
        Report(Progress, p * PlaneStep(l));
        const int c = l.Channel[size_t(p)] * sb;
        for (int32_t r = 0; r < h; ++r) {
            const int64_t got = in.Read(plane.data(), samples);
            in.Skip(stored - samples);
            auto* row = static_cast<uint8_t*>(Bitmap->GetScanLine(r)) + c;
            // Only the samples the stream gave.
            const int32_t count = int32_t(got / sb);
            if (sb == 1)
                for (int32_t x = 0; x < count; ++x)
                    row[size_t(x) * size_t(step)] = plane[size_t(x)];
            else
                for (int32_t x = 0; x < count; ++x)
                    std::memcpy(row + size_t(x) * size_t(step), &plane[size_t(x) * 2], 2);
        }
    }
    Report(Progress, 100);
}

void IERealRAWWriteStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    TRawLayout l;
    if (!LayoutOf(Bitmap, IOParams, Progress, l))
        return;
    const TIEPixelFormat pf = l.Format;
    const int32_t w = l.Width, h = l.Height;
    const double factor = l.Factor;
    if (!l.Planar) {
        const int64_t stored = IERawRowLen(w, Bitmap->GetBitCount(), IOParams.RAWPIXELS_ROWALIGN);
        const size_t n = size_t((int64_t(w) * Bitmap->GetBitCount() + 7) / 8);
        TRowBlockWriter out(Stream, Progress, size_t(stored));
        for (int32_t r = 0; r < h && !out.Failed(); ++r) {
            uint8_t* o = out.Next();
            const auto* row = static_cast<const uint8_t*>(Bitmap->GetScanLine(r));
            if (l.Swap && pf == ie24RGB) {
                IESwapRedBlueRow24(row, o, w);
            } else {
                std::memcpy(o, row, n);
                if (l.Swap)
                    SwapRow48Bytes(o, w);
            }
            // Padding is written, so the stream holds height x row length bytes.
            std::memset(o + n, 0, size_t(stored) - n);
            Report(Progress, int(Trunc(factor * r)));
        }
        return;
    }
    const int sb = l.SampleBytes, step = l.Samples * sb;
    const int64_t stored = IERawRowLen(w, 8 * sb, IOParams.RAWPIXELS_ROWALIGN);
    const size_t samples = size_t(w) * size_t(sb);
    TRowBlockWriter out(Stream, Progress, size_t(stored));
    for (int p = 0; p < l.Samples && !out.Failed(); ++p) {
        Report(Progress, p * PlaneStep(l));
        const int c = l.Channel[size_t(p)] * sb;
        for (int32_t r = 0; r < h && !out.Failed(); ++r) {
            uint8_t* o = out.Next();
            const auto* row = static_cast<const uint8_t*>(Bitmap->GetScanLine(r)) + c;
            if (sb == 1)
                for (int32_t x = 0; x < w; ++x)
                    o[x] = row[size_t(x) * size_t(step)];
            else
                for (int32_t x = 0; x < w; ++x)
                    std::memcpy(o + size_t(x) * 2, row + size_t(x) * size_t(step), 2);
            std::memset(o + samples, 0, size_t(stored) - samples);
        }
    }
    Report(Progress, 100);
}

// A stream shorter than the bytes a probe reads is no metafile: the smallest
// real ones (header and end record) are longer.
bool IEEMFTryStream(TStream& Stream)
{
    const int64_t pos = Stream.Position();
    uint8_t b[100] = {};
    const bool whole = Stream.Read(b, sizeof b) == int64_t(sizeof b);
    Stream.SetPosition(pos);
    return whole && GetLE32(b) == 1 && GetLE32(b + 40) == 0x464D4520;
}

bool IEWMFTryStream(TStream& Stream)
{
    const int64_t pos = Stream.Position();
    uint8_t placeable[20] = {};
    Stream.Read(placeable, sizeof placeable);
    Stream.SetPosition(GetLE32(placeable) == 0x9AC6CDD7 ? pos + 22 : pos);
    uint8_t header[18] = {};
    const bool whole = Stream.Read(header, sizeof header) == int64_t(sizeof header);
    Stream.SetPosition(pos);
    return whole && GetLE16(header) == 1 && GetLE16(header + 2) == 9 && GetLE16(header + 16) == 0;
}
