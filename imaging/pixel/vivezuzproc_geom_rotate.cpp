// Rotation kernels: the quarter turns, the three-shear rotator (24-bit and
// 8-bit), the inverse-mapping rotators (1-bit and 8-bit) and the
// interpolating rotator (bilinear or bicubic); TVivezUzProc::Rotate over them
// is in imaging/proc/vivezuzproc_rotate.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/pixel/vivezuzproc_dib.h"
#include "imaging/pixel/vivezuzproc_geom.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "imaging/pixel/vivezuzproc_planes.h"
#include "platform/base/NumberText.h"
#include "platform/base/Numbers.h"

namespace {

// Forwards a percentage only when a callback is set, so the rotators can run with the default
// empty event and no sender.
void Report(const TIEProgressEvent& progress, TObject* sender, int per)
{
    if (progress)
        progress(sender, per);
}

// These are the formats the 8-bit rotators accept. Any other format makes them return with the
// bitmap unchanged.
bool IsByteFormat(TIEPixelFormat f)
{
    return f == ie8g || f == ie8p;
}

// Copies as many entries as the shorter of the two palettes holds, so nothing is copied when
// either side has no palette.
void CopyPalette(TIEBitmap* from, TIEBitmap* to)
{
    for (int32_t i = 0; i < from->GetPaletteLen() && i < to->GetPaletteLen(); ++i)
        to->SetPalette(i, from->GetPalette(i));
}

// After a turn through AssignImage the bitmap still has its old alpha
// channel. One of another size takes the new size, opaque, so that no later
// access runs past it (Rotate turns the channel itself).
void FitAlpha(TIEBitmap* bitmap)
{
    if (!bitmap->GetHasAlphaChannel())
        return;
    TIEBitmap* alpha = bitmap->GetAlphaChannel();
    if (alpha->GetWidth() == bitmap->GetWidth() && alpha->GetHeight() == bitmap->GetHeight())
        return;
    // Reallocating drops the stale channel's pixels. Filling with 255 then sets every pixel of the
    // new size.
    alpha->Allocate(bitmap->GetWidth(), bitmap->GetHeight(), ie8g);
    alpha->Fill(255);
}

// bpp bytes per pixel; source may be dest.
void QuarterTurn(TIEBitmap* source, TIEBitmap* dest, int32_t bpp, bool clockwise)
{
    if (!source || !dest)
        return;
    // The sizes swap: for W = 3 and H = 2 the destination is 2 wide and 3 high.
    const int32_t W = source->GetWidth(), H = source->GetHeight();
    const TIEPixelFormat format = source->GetPixelFormat();
    // The palette and the pixels are read out before dest is allocated, because dest may be the
    // source and Allocate can change both.
    TRGB palette[256];
    const int32_t paletteLen = std::min(source->GetPaletteLen(), 256);
    for (int32_t i = 0; i < paletteLen; ++i)
        palette[i] = source->GetPalette(i);
    const TIEPlane in = IEReadPlane(source);
    dest->Allocate(H, W, format);
    for (int32_t i = 0; i < paletteLen && i < dest->GetPaletteLen(); ++i)
        dest->SetPalette(i, palette[i]);
    // The turned pixels are gathered in a plane of the new size and row length. They are written
    // into dest in one step at the end.
    TIEPlane out(H, W, dest->GetRowLen());
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t* s = in.Row(y);
        for (int32_t x = 0; x < W; ++x) {
            // Clockwise, source (x, y) lands in row x at column H-1-y, so the top-left pixel of a
            // 3 x 2 image goes to the top-right of the 2 x 3 result. Counter-clockwise it lands in
            // row W-1-x at column y, the bottom-left.
            uint8_t* d = clockwise ? out.Row(x) + int64_t(H - 1 - y) * bpp : out.Row(W - 1 - x) + int64_t(y) * bpp;
            std::memcpy(d, s + int64_t(x) * bpp, size_t(bpp));
        }
    }
    IEWritePlane(out, dest);
}

// ---------------------------------------------------------------- three shears

// Blend weights in 1/4096: prev x K + cur x (4096 - K), rounded, limited.
inline void Blend(uint8_t* d, const uint8_t* prev, const uint8_t* cur, int32_t K, int32_t n)
{
    // K is the weight of the previous pixel. With K = 1024, prev = 200 and cur = 100 the sum is
    // (204800 + 307200 + 2048) / 4096 = 125. K is the fraction left after rounding a shift and can
    // be negative; cur then weighs more than 1 and the sum can leave 0..255 before it is limited.
    for (int32_t c = 0; c < n; ++c)
        d[c] = static_cast<uint8_t>(blimit((prev[c] * K + cur[c] * (4096 - K) + 2048) / 4096));
}

// One line of a shear: `count` pixels `step` bytes apart in the source go to
// positions offset + i of a destination line of `size` pixels (`dstep` bytes
// apart), copied or blended with the previous one; with a positive K a
// trailing pixel blends the last one with the background.
void ShearLine(const uint8_t* s, int32_t sstep, int32_t count, uint8_t* d, int32_t dstep, int32_t size,
               int32_t offset, int32_t K, bool antialias, const uint8_t* bg, int32_t n)
{
    // The whole destination line starts as background. Positions the shifted run does not reach
    // keep it, and so does the whole line when the run falls entirely outside.
    for (int32_t i = 0; i < size; ++i)
        std::memcpy(d + int64_t(i) * dstep, bg, size_t(n));
    // The first pixel of the run blends with the background, which softens the leading edge as the
    // tail softens the trailing one.
    const uint8_t* prev = bg;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t p = offset + i;
        // Pixels shifted outside the line are dropped without becoming prev, so the next kept
        // pixel blends with the last one kept.
        if (p < 0 || p >= size)
            continue;
        const uint8_t* cur = s + int64_t(i) * sstep;
        uint8_t* out = d + int64_t(p) * dstep;
        if (antialias)
            Blend(out, prev, cur, K, n);
        else
            std::memcpy(out, cur, size_t(n));
        prev = cur;
    }
    // The position just past the run gets the last pixel blended with the background. A zero or
    // negative K skips it.
    const int32_t tail = offset + count;
    if (antialias && K > 0 && tail >= 0 && tail < size)
        Blend(d + int64_t(tail) * dstep, prev, bg, K, n);
}

// The shear rotation of `work` (W x H, n bytes per pixel) by c degrees,
// -45 <= c <= 45 and not 0, into `bitmap`, which takes the new size.
void ShearRotate(TIEBitmap* work, TIEBitmap* bitmap, double c, bool antialias, const uint8_t* bg, int32_t n,
                 const TIEProgressEvent& progress, TObject* sender)
{
    const int32_t W = work->GetWidth(), H = work->GetHeight();
    const double theta = c * M_PI / 180.0;
    // t is |tan(c/2)|, the factor of the two row shears; s is |sin c|, the factor of the column
    // shear.
    const double t = std::fabs(std::sin(theta / 2) / std::cos(theta / 2));
    const double s = std::fabs(std::sin(theta));
    // For W = 100, H = 50 and c = 30: t = 0.26795 and s = 0.5 give W1 = 114, k1 = 7, H2 = 108 - 14
    // = 94, k2 = 14 and W3 = 112. The result is therefore 112 x 94.
    const int32_t W1 = Round32(H * t + W + 1);
    const int32_t k1 = Round32((W1 - W) * s);
    int32_t H2 = Round32(s * W1 + H + 1);
    const int32_t k2 = Round32(t * (H2 - H - k1));
    H2 -= 2 * k1;
    const int32_t W3 = Round32(t * H2 + W1 + 1 - 2 * k2);
    // One progress scale covers all three passes, H + W1 + H2 lines together, so the reported
    // value rises once from 0 toward 100.
    const double f = 100.0 / (H + W1 + H2);
    // The sign decides which end stays put. For a positive angle row 0 is not shifted in the row
    // passes and the left columns move furthest in the column pass; a negative angle reverses
    // both.
    const bool positive = theta > 0;

    // Pass 1: rows of the work image into W1 x H.
    const TIEPlane in = IEReadPlane(work);
    TIEPlane buf1(W1, H, W1 * n);
    for (int32_t y = 0; y < H; ++y) {
        const double J = (positive ? y : H - y) * t;
        // Row y shifts by J rounded. K keeps the part rounded away, in 1/4096, for the blend to
        // spread over neighbours.
        const int32_t off = Round32(J);
        const int32_t K = Trunc32((J - off) * 4096);
        ShearLine(in.Row(y), n, W, buf1.Row(y), n, W1, off, K, antialias, bg, n);
        Report(progress, sender, Trunc32(y * f));
    }

    // Pass 2: columns into W1 x H2.
    TIEPlane buf2(W1, H2, W1 * n);
    for (int32_t x = 0; x < W1; ++x) {
        const double M = (positive ? W1 - x : x) * s;
        const int32_t N = Round32(M);
        const int32_t K = Round32((M - N) * 4096);
        // A column is walked with the plane's stride as the pixel step, so the same line routine
        // shears columns as well as rows.
        ShearLine(buf1.Row(0) + int64_t(x) * n, buf1.Stride, H, buf2.Row(0) + int64_t(x) * n, buf2.Stride, H2,
                  N - k1, K, antialias, bg, n);
        Report(progress, sender, Trunc32((H + x) * f));
    }

    // Pass 3: rows into the bitmap, W3 x H2.
    bitmap->SetHeight(H2);
    bitmap->SetWidth(W3);
    // out takes the bitmap's row length after the resize, so IEWritePlane writes rows in the
    // layout the bitmap now has.
    TIEPlane out(W3, H2, bitmap->GetRowLen());
    for (int32_t y = 0; y < H2; ++y) {
        const double M = (positive ? y : H2 - y) * t;
        const int32_t N = Round32(M);
        const int32_t K = Round32((M - N) * 4096);
        ShearLine(buf2.Row(y), n, W1, out.Row(y), n, W3, N - k2, K, antialias, bg, n);
        Report(progress, sender, Trunc32((H + W1 + y) * f));
    }
    IEWritePlane(out, bitmap);
}

// Quarter turns first, then the shears; n bytes per pixel (3 or 1).
void RotateShear(TIEBitmap* bitmap, double angle, bool antialias, const uint8_t* bg, int32_t n,
                 const TIEProgressEvent& progress, TObject* sender)
{
    // A zero, infinite or NaN angle, or an empty bitmap, returns with the image untouched.
    if (angle == 0 || !std::isfinite(angle) || bitmap->GetWidth() < 1 || bitmap->GetHeight() < 1)
        return;
    // Thousandths of a degree in (-360, 360); an angle too large for the
    // 32-bit product is reduced by whole turns first.
    const double scaled = angle * 1000;
    // An angle of 400.5 gives 400500, which reduces to 40500, a turn of 40.5 degrees. Fractions
    // below a thousandth are dropped, so 0.0004 becomes 0 and the image is only copied back
    // unchanged.
    const int64_t a = std::fabs(scaled) < 2147483647.0 ? Trunc(scaled) % 360000
                                                       : Trunc(std::fmod(angle, 360.0) * 1000) % 360000;
    double c = a / 1000.0;
    // A positive remainder is worked off with counter-clockwise quarter turns and a negative one
    // with clockwise turns. Each uses the 3-byte or 1-byte turner that matches n.
    auto turn = n == 3 ? (c > 0 ? _Rot90Ex : _Rot90oEx) : (c > 0 ? _Rot90Ex8 : _Rot90oEx8);
    TIEBitmap work;
    // With no quarter turn needed, the shears read from a copy of the image, because ShearRotate
    // writes its result into the bitmap.
    if (c >= -45 && c <= 45)
        work.AssignImage(bitmap);
    // Each turn goes from bitmap into work; when another turn follows, work is copied back so the
    // next turn starts from it. For c = 200, two turns leave c = 20, with work holding the image
    // turned by 180 and bitmap the one turned by 90 until the shears overwrite it.
    while (c > 45) {
        turn(bitmap, &work);
        c -= 90;
        if (c > 45)
            bitmap->AssignImage(&work);
    }
    // Negative remainders work the same way: c = -200 takes two clockwise turns to reach -20.
    while (c < -45) {
        turn(bitmap, &work);
        c += 90;
        if (c < -45)
            bitmap->AssignImage(&work);
    }
    // A multiple of 90 needs no shear. The turned image becomes the result, and the alpha channel
    // is refitted if its shape no longer matches.
    if (c == 0) {
        bitmap->AssignImage(&work);
        FitAlpha(bitmap);
        return;
    }
    // Here c lies in [-45, 45] and is not 0, as ShearRotate requires.
    ShearRotate(&work, bitmap, c, antialias, bg, n, progress, sender);
}

// The palette entry nearest to a colour.
int32_t NearestIndex(TIEBitmap* bitmap, TRGB colour)
{
    // Uses squared distance over red, green and blue. The lowest index wins a tie, and an empty
    // palette gives 0.
    int32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int32_t i = 0; i < bitmap->GetPaletteLen(); ++i) {
        const TRGB p = bitmap->GetPalette(i);
        const int64_t d = int64_t(p.r - colour.r) * (p.r - colour.r) + int64_t(p.g - colour.g) * (p.g - colour.g) +
                          int64_t(p.b - colour.b) * (p.b - colour.b);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// ------------------------------------------------------------ inverse mapping

// The 1-bit and 8-bit inverse-mapping rotator; bits: ie1g.
void RotateInverse(TIEBitmap* bitmap, double angle, int32_t background, bool bits, TProgressRec* progress)
{
    const int32_t W = bitmap->GetWidth(), H = bitmap->GetHeight();
    if (W < 1 || H < 1 || !std::isfinite(angle))
        return;
    const TIEPixelFormat format = bitmap->GetPixelFormat();
    const TIEPlane in = IEReadPlane(bitmap);
    auto get = [&](int32_t x, int32_t y) -> int32_t {
        const uint8_t* row = in.Row(y);
        // In 1-bit rows, pixel x is the bit under the mask for x & 7 in byte x >> 3, read as 0 or
        // 1. 8-bit rows give the byte itself.
        return bits ? (row[x >> 3] & iebitmask1[x & 7]) != 0 : row[x];
    };
    // The 1-bit background is 1 for any non-zero value. The 8-bit one keeps the low byte.
    const int32_t bg = bits ? background != 0 : background & 255;

    int32_t Wn, Hn;
    // Only these exact values take the direct paths. Values such as 90.0001, 450 or -270 go
    // through general sampling.
    int kind;  // 1: 90, 2: -90 / 270, 3: 180, 0: any other
    if (angle == 90)
        kind = 1;
    else if (angle == -90 || angle == 270)
        kind = 2;
    else if (angle == 180 || angle == -180)
        kind = 3;
    else
        kind = 0;
    double cs = 0, sn = 0, cxd = 0, cyd = 0, cxs = 0, cys = 0;
    if (kind == 1 || kind == 2) {
        Wn = H;
        Hn = W;
    } else if (kind == 3) {
        Wn = W;
        Hn = H;
    } else {
        const double theta = -angle / (180.0 / M_PI);
        cs = Trunc(std::cos(theta) * 10000) / 10000.0;
        sn = Trunc(std::sin(theta) * 10000) / 10000.0;
        // At least one pixel: a tiny image must not vanish.
        Wn = std::max(1, Trunc32(std::fabs(H * sn) + std::fabs(W * cs)));
        Hn = std::max(1, Trunc32(std::fabs(H * cs) + std::fabs(W * sn)));
        // Centres lie on pixel centres: an image 4 wide turns about x = 1.5.
        cxd = Wn / 2.0 - 0.5;
        cyd = Hn / 2.0 - 0.5;
        cxs = W / 2.0 - 0.5;
        cys = H / 2.0 - 0.5;
    }

    TIEBitmap result;
    result.SetLocation(ieMemory);
    result.Allocate(Wn, Hn, format);
    CopyPalette(bitmap, &result);
    TIEPlane out(Wn, Hn, result.GetRowLen());
    auto put = [&](int32_t x, int32_t y, int32_t v) {
        uint8_t* row = out.Row(y);
        if (!bits)
            row[x] = static_cast<uint8_t>(v);
        else if (v)
            row[x >> 3] |= iebitmask1[x & 7];
    };
    // Counter-clockwise, like _Rot90Ex: source (x, y) goes to column y, row W-1-x.
    if (kind == 1) {
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                put(y, W - 1 - x, get(x, y));
    } else if (kind == 2) {
        // Clockwise: source (x, y) goes to column H-1-y, row x.
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                put(H - 1 - y, x, get(x, y));
    } else if (kind == 3) {
        // A half turn mirrors both coordinates and keeps the size.
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                put(W - 1 - x, H - 1 - y, get(x, y));
    } else {
        if (progress)
            progress->PerStep = 100.0 / Hn;
        // The column terms of the source position depend only on the destination column. They are
        // worked out once, and each row adds its own offsets e and f.
        std::vector<int32_t> a(static_cast<size_t>(Wn)), b(static_cast<size_t>(Wn));
        // Rounded down, not toward zero: truncation would repeat the centre
        // row and column of the source, tearing every turned line by a
        // pixel there (and tilting the fine skew search's sharpest angle).
        auto down = [](double v) { return static_cast<int32_t>(std::floor(v)); };
        for (int32_t i = 0; i < Wn; ++i) {
            a[i] = down((i - cxd) * cs);
            b[i] = down(-(i - cxd) * sn);
        }
        for (int32_t y = 0; y < Hn; ++y) {
            const int32_t e = down((y - cyd) * sn + cxs);
            const int32_t f = down((y - cyd) * cs + cys);
            for (int32_t i = 0; i < Wn; ++i) {
                const int32_t sx = a[i] + e, sy = b[i] + f;
                // A destination pixel whose source falls outside W x H takes the background.
                put(i, y, sx >= 0 && sx < W && sy >= 0 && sy < H ? get(sx, sy) : bg);
            }
            if (progress && progress->OnProgress)
                progress->OnProgress(progress->Sender, Trunc32(y * 100.0 / Hn));
        }
    }
    IEWritePlane(out, &result);
    // The result replaces the image. The alpha channel is only refitted, not turned.
    bitmap->AssignImage(&result);
    FitAlpha(bitmap);
}

// -------------------------------------------------------------- interpolating

// Bilinear or bicubic sampling of n bytes per pixel; bg holds n bytes.
void RotateInterpolated(TIEBitmap* bitmap, double angle, const uint8_t* bg, int32_t n, TIEAntialiasMode mode,
                        const TIEProgressEvent& progress, TObject* sender)
{
    const int32_t W = bitmap->GetWidth(), H = bitmap->GetHeight();
    // ierFast, an empty bitmap or a non-finite angle returns with the image untouched.
    if (W < 1 || H < 1 || mode == ierFast || !std::isfinite(angle))
        return;
    // A 3-pixel frame of background all round.
    const int32_t Wb = W + 6, Hb = H + 6;
    // The bicubic neighbourhood reaches one pixel back and two ahead, so near the edges it reads
    // the frame and the borders blend into the background.
    TIEPlane src(Wb, Hb, Wb * n);
    for (int32_t y = 0; y < Hb; ++y)
        for (int32_t x = 0; x < Wb; ++x)
            std::memcpy(src.Row(y) + int64_t(x) * n, bg, size_t(n));
    {
        const TIEPlane in = IEReadPlane(bitmap);
        for (int32_t y = 0; y < H; ++y)
            std::memcpy(src.Row(y + 3) + 3 * n, in.Row(y), size_t(W) * n);
    }
    const double theta = angle * M_PI / 180.0;
    const double sn = std::sin(theta), cs = std::cos(theta);
    // The frame is measured on the whole bordered size, so that a turn by
    // nothing keeps every pixel and no image shrinks to nothing.
    const int32_t Wd = Round32(std::fabs(sn * Hb) + std::fabs(cs * Wb));
    const int32_t Hd = Round32(std::fabs(cs * Hb) + std::fabs(sn * Wb));
    const double cxs = (Wb - 1) / 2.0, cys = (Hb - 1) / 2.0, cxd = (Wd - 1) / 2.0, cyd = (Hd - 1) / 2.0;
    auto pixel = [&](int32_t x, int32_t y) -> const uint8_t* {
        return x >= 0 && x < Wb && y >= 0 && y < Hb ? src.Row(y) + int64_t(x) * n : bg;
    };
    // The column parts of the inverse map are computed once. Each row adds its own term scaled by
    // sn and cs.
    std::vector<double> colCos(static_cast<size_t>(Wd)), colSin(static_cast<size_t>(Wd));
    for (int32_t x = 0; x < Wd; ++x) {
        colCos[x] = (x - cxd) * cs + cxs;
        colSin[x] = (x - cxd) * sn + cys;
    }
    // Three pixels are cropped from each side, but at least 1 x 1 remains.
    const int32_t Wf = std::max(1, Wd - 6), Hf = std::max(1, Hd - 6);
    TIEBitmap result(Wf, Hf, bitmap->GetPixelFormat());
    CopyPalette(bitmap, &result);
    TIEPlane out(Wf, Hf, result.GetRowLen());
    for (int32_t y = 0; y < Hd; ++y) {
        // Rows and columns in the cropped margin are skipped, yet their rows still count for
        // progress.
        const bool keepRow = y >= 3 && y - 3 < Hf;
        for (int32_t x = 3; keepRow && x - 3 < Wf && x < Wd; ++x) {
            // Inverse map: the destination pixel is turned back about the destination centre into
            // the bordered source around its centre.
            const double sx = colCos[x] - (y - cyd) * sn;
            const double sy = colSin[x] + (y - cyd) * cs;
            const int32_t ix = Trunc32(sx), iy = Trunc32(sy);
            uint8_t* d = out.Row(y - 3) + int64_t(x - 3) * n;
            if (mode == ierBilinear) {
                // Blends across x on the top and bottom pairs, then across y; the value is
                // truncated and clamped to a byte.
                const double fx = sx - std::floor(sx), fy = sy - std::floor(sy);
                const uint8_t *p00 = pixel(ix, iy), *p10 = pixel(ix + 1, iy);
                const uint8_t *p01 = pixel(ix, iy + 1), *p11 = pixel(ix + 1, iy + 1);
                for (int32_t c = 0; c < n; ++c) {
                    const double top = p00[c] + (p10[c] - p00[c]) * fx;
                    const double bottom = p01[c] + (p11[c] - p01[c]) * fx;
                    d[c] = static_cast<uint8_t>(std::clamp(Trunc32(top + (bottom - top) * fy), 0, 255));
                }
            } else {
                const double fx = sx - ix, fy = sy - iy;
                // At f = 0 the weights are 0, 1, 0, 0, so a whole-pixel position copies the pixel.
                // They sum to 1 for any f; at f = 0.5 they are -0.125, 0.625, 0.625, -0.125.
                auto weights = [](double f, double* w) {
                    w[0] = -f * (1 - f) * (1 - f);
                    w[1] = 1 - 2 * f * f + f * f * f;
                    w[2] = f + f * f - f * f * f;
                    w[3] = f * f * f - f * f;
                };
                double wx[4], wy[4];
                weights(fx, wx);
                weights(fy, wy);
                for (int32_t c = 0; c < n; ++c) {
                    double sum = 0;
                    for (int32_t j = 0; j < 4; ++j) {
                        double row = 0;
                        for (int32_t i = 0; i < 4; ++i)
                            row += pixel(ix - 1 + i, iy - 1 + j)[c] * wx[i];
                        sum += row * wy[j];
                    }
                    // An undershoot comes out as its size.
                    const int32_t v = std::abs(Trunc32(sum));
                    // A sum of -3 gives 3, and anything over 255 is cut to 255.
                    d[c] = static_cast<uint8_t>(std::min(v, 255));
                }
            }
        }
        // Progress counts every destination row, cropped ones included.
        Report(progress, sender, Trunc32(y * 100.0 / Hd));
    }
    IEWritePlane(out, &result);
    // The result replaces the image. The alpha channel is only refitted, not turned.
    bitmap->AssignImage(&result);
    FitAlpha(bitmap);
}

}  // namespace

// ------------------------------------------------------------------ quarters

void _Rot90Ex(TIEBitmap* source, TIEBitmap* dest)
{
    QuarterTurn(source, dest, 3, false);
}

void _Rot90oEx(TIEBitmap* source, TIEBitmap* dest)
{
    QuarterTurn(source, dest, 3, true);
}

void _Rot90Ex8(TIEBitmap* source, TIEBitmap* dest)
{
    QuarterTurn(source, dest, 1, false);
}

void _Rot90oEx8(TIEBitmap* source, TIEBitmap* dest)
{
    QuarterTurn(source, dest, 1, true);
}

// ------------------------------------------------------------------ rotators

void _RotateEx(TIEBitmap* bitmap, double angle, bool antialias, TRGB background, const TIEProgressEvent& progress,
               TObject* sender)
{
    // A zero angle returns before the format switch.
    if (!bitmap || angle == 0)
        return;
    switch (bitmap->GetPixelFormat()) {
    case ie24RGB: {
        // The background bytes are copied straight into pixels, so they are laid out blue first,
        // the order the shears copy pixels in.
        const uint8_t bg[3] = {background.b, background.g, background.r};
        RotateShear(bitmap, angle, antialias, bg, 3, progress, sender);
        break;
    }
    case ie1g: {
        TProgressRec rec;
        rec.OnProgress = progress;
        rec.Sender = sender;
        // The 1-bit background is set only when all three channels are non-zero, so (255, 0, 255)
        // gives 0.
        _rotate1bitEx(bitmap, angle, background.r != 0 && background.g != 0 && background.b != 0, rec);
        break;
    }
    case ie8g:
        // A grey image takes the grey level of the colour; a paletted one takes the nearest
        // palette entry.
        _RotateEx8(bitmap, angle, antialias, _RGBToGray(background), progress, sender);
        break;
    case ie8p:
        _RotateEx8(bitmap, angle, antialias, NearestIndex(bitmap, background), progress, sender);
        break;
    default:
        // The rotators have no form for deeper pixels; the image stays whole.
        break;
    }
}

void _RotateEx8(TIEBitmap* bitmap, double angle, bool antialias, int32_t background, const TIEProgressEvent& progress,
                TObject* sender)
{
    if (!bitmap || !IsByteFormat(bitmap->GetPixelFormat()))
        return;
    // Only the low byte of the background is used.
    const uint8_t bg = static_cast<uint8_t>(background);
    RotateShear(bitmap, angle, antialias, &bg, 1, progress, sender);
}

void _rotate1bitEx(TIEBitmap* bitmap, double angle, int32_t background, TProgressRec& progress)
{
    // Only ie1g reaches the inverse mapper; any other format is left unchanged.
    if (bitmap && bitmap->GetPixelFormat() == ie1g)
        RotateInverse(bitmap, angle, background, true, &progress);
}

void _rotate8bit(TIEBitmap* bitmap, double angle, int32_t background)
{
    // Only ie8g and ie8p are turned here.
    if (bitmap && IsByteFormat(bitmap->GetPixelFormat()))
        RotateInverse(bitmap, angle, background, false, nullptr);
}

void _IEQRotate(TIEBitmap* bitmap, double angle, TColor background, TIEAntialiasMode mode,
                const TIEProgressEvent& progress, TObject* sender)
{
    if (!bitmap || bitmap->GetPixelFormat() != ie24RGB)
        return;
    const TRGB c = TColor2TRGB(background);
    // The background is laid out blue first, like the pixel bytes it is copied among.
    const uint8_t bg[3] = {c.b, c.g, c.r};
    RotateInterpolated(bitmap, angle, bg, 3, mode, progress, sender);
}

void _IEQRotate8(TIEBitmap* bitmap, double angle, int32_t background, TIEAntialiasMode mode)
{
    if (!bitmap || !IsByteFormat(bitmap->GetPixelFormat()))
        return;
    const uint8_t bg = static_cast<uint8_t>(background);
    // This form runs without progress reports.
    RotateInterpolated(bitmap, angle, &bg, 1, mode, {}, nullptr);
}
