// Lens, waves, radial stretch and bump mapping, and the TVivezUzProc methods
// that run them in the selection frame. The workers read a whole copy of the
// rows once (a file-backed bitmap maps one row at a time) and write the
// result back in one pass, which also keeps the alpha channel as it was.
#include "imaging/proc/vivezuzproc_distort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "imaging/pixel/vivezuzproc_planes.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_pixels.h"
#include "platform/base/Numbers.h"

namespace {

void Report(TProgressRec& progress, int32_t per)
{
    if (progress.OnProgress)
        progress.OnProgress(progress.Sender, per);
}

// c' of the refraction of the offset c on a surface of height z > 0:
// theta = atan(c / z) is the incidence, tau = asin(sin theta / n) the
// refracted angle, and c' = c - z tan(theta - tau), with tan(theta - tau)
// written through the tangents to spare the trigonometric calls.
inline double Refract(double c, double z, double n)
{
    if (c == 0)
        return 0;
    const double s = c / std::sqrt(c * c + z * z);
    const double st = s / n;
    const double tTheta = c / z;
    const double tTau = st / std::sqrt(1 - st * st);
    return c - z * (tTheta - tTau) / (1 + tTheta * tTau);
}

}  // namespace

// ---------------------------------------------------------------------- lens

void _lens(TIEBitmap* bitmap, int32_t cx, int32_t cy, int32_t w, int32_t h, double refraction,
           TProgressRec& progress)
{
    if (!IEIs24(bitmap))
        return;
    const int32_t W = bitmap->GetWidth(), H = bitmap->GetHeight();
    const int32_t x1 = ilimit(cx - w / 2, 0, W - 1), x2 = ilimit(cx + w / 2, 0, W - 1);
    const int32_t y1 = ilimit(cy - h / 2, 0, H - 1), y2 = ilimit(cy + h / 2, 0, H - 1);
    const int32_t bw = x2 - x1, bh = y2 - y1;
    if (bw <= 0 || bh <= 0)
        return;
    const double n = refraction < 1 || std::isnan(refraction) ? 1.0 : refraction;
    const double A = bw / 2.0, B = bh / 2.0, zScale = std::min(A, B);
    const TIEPlane src = IEReadPlane(bitmap);
    TIEPlane dst = src;
    // Columns in strips, so that rows stay in the cache and the progress
    // still comes column by column.
    constexpr int32_t Strip = 64;
    for (int32_t o1 = 0; o1 < bw; o1 += Strip) {
        const int32_t o2 = std::min(o1 + Strip, bw);
        for (int32_t i = 0; i < bh; ++i) {
            const double V = B - i - 0.5;
            const double vv = V * V / (B * B);
            uint8_t* out = dst.Row(y1 + i) + int64_t(x1) * 3;
            for (int32_t O = o1; O < o2; ++O) {
                const double U = O - A + 0.5;
                if (B * B - B * B * U * U / (A * A) <= V * V)
                    continue;  // outside the ellipse: the copy already holds it
                const double z = zScale * std::sqrt(1 - U * U / (A * A) - vv);
                const double u2 = Refract(U, z, n), v2 = Refract(V, z, n);
                const int32_t sx = std::min(x1 + ilimit(Trunc32(u2 + A), 0, W - 1), W - 1);
                const int32_t sy = std::min(y1 + ilimit(Trunc32(B - v2), 0, H - 1), H - 1);
                std::memcpy(out + int64_t(O) * 3, src.Row(sy) + int64_t(sx) * 3, 3);
            }
        }
        for (int32_t O = o1; O < o2; ++O)
            Report(progress, Trunc32((O + 1) * 100 / (bw + 0.5)));
    }
    IEWritePlane(dst, bitmap);
}

// ---------------------------------------------------------------------- wave

void _wave(TIEBitmap* bitmap, int32_t amplitude, int32_t wavelength, int32_t phase, bool reflective,
           TProgressRec& progress)
{
    if (!IEIs24(bitmap) || amplitude == 0 || wavelength == 0)
        return;
    const int32_t W = bitmap->GetWidth(), H = bitmap->GetHeight();
    const double cx = (W - 1) / 2.0, cy = (H - 1) / 2.0;
    const double hw = W / 2.0, hh = H / 2.0;
    double kx = 1, ky = 1;
    if (hw > hh)
        ky = hw / hh;
    else if (hw < hh)
        kx = hh / hw;
    const double phi = phase * std::numbers::pi / 180;
    const double L = 2.0 * wavelength;
    const double amp = amplitude;
    const TIEPlane src = IEReadPlane(bitmap);
    TIEPlane dst = src;  // keeps the rows' padding bytes
    // The row numbered y from the bottom.
    auto row = [&](int32_t y) { return src.Row(H - 1 - y); };
    auto channel = [&](int32_t q, int32_t s, int32_t c) -> double {
        if (q < 0 || q >= W || s < 0 || s >= H)
            return 0;
        return row(s)[int64_t(q) * 3 + c];
    };
    // dx and dy only change sign between mirrored pixels, so each sine
    // serves the four pixels of a quadrant.
    const int32_t halfW = (W + 1) / 2;
    std::vector<double> waveOf(static_cast<size_t>(halfW));
    auto sample = [&](int32_t x, int32_t y, double P) {
        const double dx = (x - cx) * kx, dy = (y - cy) * ky;
        double sx, sy;
        if (reflective) {
            sx = cx + dx * P / kx;
            sy = cy + dy * P / ky;
        } else {
            sx = (P + dx) / kx + cx;
            sy = (P + dy) / ky + cy;
        }
        const double tx = std::trunc(sx), ty = std::trunc(sy);
        // An image one pixel wide or high has no second column or row: the
        // neighbour outside reads as 0 below.
        const int32_t Q = ilimit(Trunc32(tx), 0, std::max(W - 2, 0)), S = ilimit(Trunc32(ty), 0, std::max(H - 2, 0));
        double fx = sx - tx, fy = sy - ty;
        if (fx < 0)
            fx += 1;
        if (fy < 0)
            fy += 1;
        uint8_t* out = dst.Row(H - 1 - y) + int64_t(x) * 3;
        if (Q + 1 < W && S + 1 < H) {
            const uint8_t* a = row(S) + int64_t(Q) * 3;
            const uint8_t* b = row(S + 1) + int64_t(Q) * 3;
            for (int32_t c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(Trunc32((1 - fy) * ((1 - fx) * a[c] + fx * a[c + 3]) +
                                                      fy * ((1 - fx) * b[c] + fx * b[c + 3])));
        } else {
            for (int32_t c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(Trunc32(
                    (1 - fy) * ((1 - fx) * channel(Q, S, c) + fx * channel(Q + 1, S, c)) +
                    fy * ((1 - fx) * channel(Q, S + 1, c) + fx * channel(Q + 1, S + 1, c))));
        }
    };
    for (int32_t y = 0; y < H; ++y) {
        const int32_t mirror = H - 1 - y;
        if (y <= mirror) {
            const double dy = (y - cy) * ky;
            for (int32_t x = 0; x < halfW; ++x) {
                const double dx = (x - cx) * kx;
                const double s = std::sin(std::sqrt(dx * dx + dy * dy) / L * 2 * std::numbers::pi + phi);
                waveOf[size_t(x)] = (reflective ? std::fabs(s) : s) * amp;
            }
            for (int32_t x = 0; x < W; ++x)
                sample(x, y, waveOf[size_t(std::min(x, W - 1 - x))]);
            if (mirror != y)
                for (int32_t x = 0; x < W; ++x)
                    sample(x, mirror, waveOf[size_t(std::min(x, W - 1 - x))]);
        }
        Report(progress, Trunc32(double(y) * 100 / H));
    }
    IEWritePlane(dst, bitmap);
}

// ------------------------------------------------------------ radial stretch

void _IERadialStretch(TIEBitmap* bitmap, double ra, double rb, double rc, double rd, double ga, double gb, double gc,
                      double gd, double ba, double bb, double bc, double bd, const TIEProgressEvent& progress,
                      TObject* sender)
{
    if (!IEIs24(bitmap))
        return;
    const int32_t W = bitmap->GetWidth(), H = bitmap->GetHeight();
    const int32_t cx = W / 2, cy = H / 2;
    const double R = std::min(W, H) / 2.0;
    // Byte order of the pixel: blue, green, red.
    const double k[3][4] = {{ba, bb, bc, bd}, {ga, gb, gc, gd}, {ra, rb, rc, rd}};
    const TIEPlane src = IEReadPlane(bitmap);
    TIEPlane dst = src;  // keeps the rows' padding bytes
    for (int32_t c = 0; c < 3; ++c) {
        const double a = k[c][0], b = k[c][1], cc = k[c][2], d = k[c][3];
        for (int32_t y = 0; y < H; ++y) {
            const int32_t dy = y - cy;
            uint8_t* out = dst.Row(y);
            for (int32_t x = 0; x < W; ++x) {
                const int32_t dx = x - cx;
                const double rho = std::sqrt(double(dx) * dx + double(dy) * dy) / R;
                const double m = ((a * rho + b) * rho + cc) * rho + d;
                const int64_t sx = Round32(dx * m) + int64_t(cx), sy = Round32(dy * m) + int64_t(cy);
                out[int64_t(x) * 3 + c] =
                    sx >= 0 && sx < W && sy >= 0 && sy < H ? src.Row(int32_t(sy))[sx * 3 + c] : 0;
            }
            if (progress)
                progress(sender, Trunc32((double(c) * H + y) * 100 / (3.0 * H)));
        }
    }
    IEWritePlane(dst, bitmap);
}

// ------------------------------------------------------------- bump mapping

void IEBumpLightTable(uint8_t table[256][256])
{
    for (int32_t i = 0; i < 256; ++i)
        for (int32_t j = 0; j < 256; ++j) {
            const double u = (i - 128) / 128.0, v = (j - 128) / 128.0;
            const double cone = std::max(0.0, 1 - std::sqrt(u * u + v * v));
            table[i][j] = static_cast<uint8_t>(std::min<int64_t>(255, Trunc(cone * 256)));
        }
}

void _BumpMapping(TIEBitmap* bitmap, int32_t lx, int32_t ly, int32_t lw, int32_t lh, int32_t share, TRGB colour,
                  int32_t x1, int32_t y1, int32_t x2, int32_t y2, TProgressRec& progress)
{
    if (!IEIs24(bitmap) || lw == 0 || lh == 0)
        return;
    const int32_t W = bitmap->GetWidth(), H = bitmap->GetHeight();
    // Negative corners from a direct caller would index before the rows.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, W);
    y2 = std::min(y2, H);
    if (x1 >= x2 || y1 >= y2)
        return;
    const double factor = 100.0 / ((y2 - 1 - y1) + 0.5);
    static uint8_t table[256][256];
    static const bool built = (IEBumpLightTable(table), true);
    (void)built;
    const int32_t rw = x2 - x1;
    TIEPlane plane = IEReadPlane(bitmap);
    std::vector<uint8_t> height(size_t(rw) * size_t(y2 - y1));
    auto heightRow = [&](int32_t y) { return height.data() + size_t(y - y1) * rw; };
    for (int32_t y = y1; y < y2; ++y)
        IEGreyRowOf(reinterpret_cast<const TRGB*>(plane.Row(y)) + x1, heightRow(y), rw);
    // The light's offset in the slope plane depends on the column alone for
    // nx and on the row alone for ny.
    std::vector<int32_t> offX(static_cast<size_t>(rw));
    for (int32_t x = x1; x < x2; ++x)
        offX[size_t(x - x1)] = Trunc32(double(x - lx) / lw * 128);
    // Each channel of the light through the share, for every light value.
    double lit[3][256];
    const uint8_t cl[3] = {colour.b, colour.g, colour.r};
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t l = 0; l < 256; ++l)
            lit[c][l] = double(int64_t(l) * (100 - int64_t(share))) / 100 * cl[c] / 255;
    for (int32_t y = y1; y < y2; ++y) {
        const int32_t offY = Trunc32(double(y - ly) / lh * 128);
        const uint8_t* g = heightRow(y);
        const uint8_t* up = heightRow(std::max(y - 1, y1));
        const uint8_t* down = heightRow(std::min(y + 1, y2 - 1));
        uint8_t* px = plane.Row(y) + int64_t(x1) * 3;
        for (int32_t i = 0; i < rw; ++i) {
            const int32_t dx = g[std::min(i + 1, rw - 1)] - g[std::max(i - 1, 0)];
            const int32_t dy = down[i] - up[i];
            const int32_t nx = blimit(dx - offX[size_t(i)] + 128), ny = blimit(dy - offY + 128);
            const uint8_t light = table[nx][ny];
            for (int32_t c = 0; c < 3; ++c) {
                uint8_t& v = px[i * 3 + c];
                v = static_cast<uint8_t>(blimit(Round32(double(int64_t(v) * share) / 100 + lit[c][light])));
            }
        }
        Report(progress, Trunc32((y - y1 + 1) * factor));
    }
    IEWritePlane(plane, bitmap);
}

// ------------------------------------------------------------------ methods

void TVivezUzProc::Lens(int32_t cx, int32_t cy, int32_t width, int32_t height, double refraction)
{
    RunOperation({ie24RGB}, "Lens", iepsSelection, [&](const TIEProcArea& a) {
        TProgressRec rec = ProgressRec();
        _lens(a.Bitmap, cx, cy, width, height, refraction, rec);
    });
}

void TVivezUzProc::Wave(int32_t amplitude, int32_t wavelength, int32_t phase, bool reflective)
{
    RunOperation({ie24RGB}, "Wave", iepsSelection, [&](const TIEProcArea& a) {
        TProgressRec rec = ProgressRec();
        _wave(a.Bitmap, amplitude, wavelength, phase, reflective, rec);
    });
}

void TVivezUzProc::RadialStretch(double ra, double rb, double rc, double rd, double ga, double gb, double gc,
                                 double gd, double ba, double bb, double bc, double bd)
{
    RunOperation({ie24RGB}, "RadialStretch", iepsSelection, [&](const TIEProcArea& a) {
        _IERadialStretch(a.Bitmap, ra, rb, rc, rd, ga, gb, gc, gd, ba, bb, bc, bd, OnProgress, this);
    });
}

void TVivezUzProc::BumpMapping(int32_t lx, int32_t ly, int32_t lw, int32_t lh, int32_t share, TRGB colour)
{
    RunOperation({ie24RGB}, "BumpMapping", iepsSelection, [&](const TIEProcArea& a) {
        TProgressRec rec = ProgressRec();
        _BumpMapping(a.Bitmap, lx, ly, lw, lh, share, colour, a.X1, a.Y1, a.X2, a.Y2, rec);
    });
}
