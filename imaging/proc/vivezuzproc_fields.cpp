#include "imaging/proc/vivezuzproc_fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_geom.h"

namespace {

constexpr int32_t MaxLines = 100;
// The weight (|d|^P / (A + dist))^2.
constexpr double A = 0.001, P = 0.75;

// A line as doubles with its direction, squared length and length.
struct TFieldLine {
    double Px, Py, Qx, Qy, Dx, Dy, Len2, Len;
    // |d|^P, the same for every pixel of a frame.
    double Strength;
};

TFieldLine FieldLine(double px, double py, double qx, double qy)
{
    TFieldLine l{px, py, qx, qy, qx - px, qy - py, 0, 0, 0};
    l.Len2 = l.Dx * l.Dx + l.Dy * l.Dy;
    l.Len = std::sqrt(l.Len2);
    l.Strength = IEPower(l.Len, P);
    return l;
}

// The line of pair i, t of the way from the source to the destination.
TFieldLine Between(const TIELine& s, const TIELine& d, double t)
{
    return FieldLine(s.X1 + (double(d.X1) - s.X1) * t, s.Y1 + (double(d.Y1) - s.Y1) * t,
                     s.X2 + (double(d.X2) - s.X2) * t, s.Y2 + (double(d.Y2) - s.Y2) * t);
}

// trunc(v), limited to 0 .. last; v that is not a number gives fallback.
int32_t Limit(double v, int32_t last, int32_t fallback)
{
    if (std::isnan(v))
        return fallback;
    return int32_t(std::clamp(std::trunc(v), 0.0, double(last)));
}

// True when the pair has a line of zero length, at either end or in the
// frame k / steps that lands where a line turning to the opposite
// direction passes through a point.
bool Collapses(const TIELine& s, const TIELine& d, int32_t steps)
{
    const int64_t sx = int64_t(s.X2) - s.X1, sy = int64_t(s.Y2) - s.Y1;
    const int64_t dx = int64_t(d.X2) - d.X1, dy = int64_t(d.Y2) - d.Y1;
    if ((sx == 0 && sy == 0) || (dx == 0 && dy == 0))
        return true;
    if (steps <= 1)
        return false;
    using Wide = __int128;
    if (Wide(sx) * dy != Wide(sy) * dx || Wide(sx) * dx + Wide(sy) * dy > 0)
        return false;
    // (1 - t) a + t b = 0 at t = a / (a - b), on a component where a is not 0.
    const int64_t a = sx != 0 ? sx : sy, b = sx != 0 ? dx : dy;
    return Wide(a) * steps % (a - b) == 0;
}

}  // namespace

bool IEFields_warp(TIEBitmap* bitmap, const TIELine* sourceLines, const TIELine* destLines, int32_t lineCount,
                   int32_t steps, std::vector<std::unique_ptr<TIEBitmap>>& frames)
{
    if (!bitmap || bitmap->GetPixelFormat() != ie24RGB || bitmap->GetWidth() < 1 || bitmap->GetHeight() < 1 ||
        !sourceLines || !destLines || lineCount < 1 || lineCount > MaxLines)
        return false;
    const int32_t W = bitmap->GetWidth(), H = bitmap->GetHeight();
    std::vector<TFieldLine> source(static_cast<size_t>(lineCount)), lines(static_cast<size_t>(lineCount));
    for (int32_t i = 0; i < lineCount; ++i) {
        const TIELine& s = sourceLines[i];
        source[size_t(i)] = FieldLine(s.X1, s.Y1, s.X2, s.Y2);
    }
    // Every line the frames will use must have a length: u and v divide by it.
    for (int32_t i = 0; i < lineCount; ++i)
        if (Collapses(sourceLines[i], destLines[i], steps))
            return false;
    if (steps <= 1)
        return true;

    std::vector<TRGB> pixels(size_t(W) * size_t(H));
    {
        TIEAccessScope scope(bitmap, iedRead);
        for (int32_t y = 0; y < H; ++y)
            std::memcpy(&pixels[size_t(y) * size_t(W)], bitmap->GetScanLine(y), size_t(W) * sizeof(TRGB));
        bitmap->FreeAllMaps();
    }
    for (int32_t k = 1; k < steps; ++k) {
        const double t = double(k) / steps;
        for (int32_t i = 0; i < lineCount; ++i)
            lines[size_t(i)] = Between(sourceLines[i], destLines[i], t);
        auto frame = std::make_unique<TIEBitmap>();
        frame->Allocate(W, H, ie24RGB);
        TIEAccessScope scope(frame.get(), iedWrite);
        for (int32_t y = 0; y < H; ++y) {
            auto* row = static_cast<TRGB*>(frame->GetScanLine(y));
            for (int32_t x = 0; x < W; ++x) {
                double sumX = 0, sumY = 0, sumW = 0;
                for (int32_t i = 0; i < lineCount; ++i) {
                    const TFieldLine& l = lines[size_t(i)];
                    const TFieldLine& s = source[size_t(i)];
                    if (!(l.Len2 > 0))  // rounding can still shrink a line to a point
                        continue;
                    const double ex = x - l.Px, ey = y - l.Py;
                    const double u = (ex * l.Dx + ey * l.Dy) / l.Len2;
                    const double v = (ey * l.Dx - ex * l.Dy) / l.Len;
                    const double xs = s.Px + u * s.Dx - v * s.Dy / s.Len;
                    const double ys = s.Py + u * s.Dy + v * s.Dx / s.Len;
                    double dist;
                    if (u <= 0)
                        dist = std::sqrt(ex * ex + ey * ey);
                    else if (u >= 1)
                        dist = std::sqrt((x - l.Qx) * (x - l.Qx) + (y - l.Qy) * (y - l.Qy));
                    else
                        dist = std::fabs(v);
                    const double q = l.Strength / (A + dist);
                    const double w = q * q;
                    sumX += w * (xs - x);
                    sumY += w * (ys - y);
                    sumW += w;
                }
                int32_t sx = x, sy = y;
                if (sumW > 0) {
                    sx = Limit(x + sumX / sumW + 0.5, W - 1, x);
                    sy = Limit(y + sumY / sumW + 0.5, H - 1, y);
                }
                row[x] = pixels[size_t(sy) * size_t(W) + size_t(sx)];
            }
        }
        frame->FreeAllMaps();
        frames.push_back(std::move(frame));
    }
    return true;
}
