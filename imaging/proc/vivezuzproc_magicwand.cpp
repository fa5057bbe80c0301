// The magic wand: a 4-connected seed fill over the pixels close to the start
// colour, written into a mask or traced as an outline on a grid four times
// finer than the image.
#include "imaging/proc/vivezuzproc_magicwand.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"

namespace {

// The image's colours, row-major, whatever its pixel format.
struct TColours {
    int32_t W = 0, H = 0;
    std::vector<TRGB> P;
    const TRGB& operator()(int32_t x, int32_t y) const { return P[size_t(y) * W + x]; }
};

TColours ReadColours(TIEBitmap* bitmap)
{
    TColours c;
    c.W = bitmap->GetWidth();
    c.H = bitmap->GetHeight();
    c.P.resize(size_t(c.W) * c.H);
    TIEAccessScope scope(bitmap, iedRead);
    const bool rgb = bitmap->GetPixelFormat() == ie24RGB;
    for (int32_t y = 0; y < c.H; ++y) {
        TRGB* out = &c.P[size_t(y) * c.W];
        if (rgb)
            std::memcpy(out, bitmap->GetScanLine(y), size_t(c.W) * sizeof(TRGB));
        else
            for (int32_t x = 0; x < c.W; ++x)
                out[x] = bitmap->GetPixels(x, y);
    }
    bitmap->FreeAllMaps();
    return c;
}

inline bool Match(const TRGB& p, const TRGB& s, int32_t tolerance)
{
    return std::abs(p.r - s.r) <= tolerance && std::abs(p.g - s.g) <= tolerance && std::abs(p.b - s.b) <= tolerance;
}

bool Inside(TIEBitmap* bitmap, int32_t x, int32_t y)
{
    return bitmap && x >= 0 && y >= 0 && x < bitmap->GetWidth() && y < bitmap->GetHeight();
}

// The pixels reachable from the start through 4-neighbours that match it.
struct TRegion {
    int32_t W = 0, H = 0;
    std::vector<bool> Visited;
    int32_t X1 = 0, Y1 = 0, X2 = -1, Y2 = -1;
    bool At(int32_t x, int32_t y) const { return Visited[size_t(y) * W + x]; }
};

TRegion FillRegion(const TColours& img, int32_t x0, int32_t y0, int32_t tolerance)
{
    TRegion g;
    g.W = img.W;
    g.H = img.H;
    g.Visited.assign(size_t(img.W) * img.H, false);
    g.X1 = img.W;
    g.Y1 = img.H;
    const TRGB start = img(x0, y0);
    auto open = [&](int32_t x, int32_t y) { return !g.At(x, y) && Match(img(x, y), start, tolerance); };
    std::vector<std::pair<int32_t, int32_t>> seeds{{x0, y0}};
    while (!seeds.empty()) {
        const auto [sx, sy] = seeds.back();
        seeds.pop_back();
        if (!open(sx, sy))
            continue;
        int32_t l = sx, r = sx;
        while (l > 0 && open(l - 1, sy))
            --l;
        while (r + 1 < img.W && open(r + 1, sy))
            ++r;
        for (int32_t x = l; x <= r; ++x)
            g.Visited[size_t(sy) * g.W + x] = true;
        g.X1 = std::min(g.X1, l);
        g.X2 = std::max(g.X2, r);
        g.Y1 = std::min(g.Y1, sy);
        g.Y2 = std::max(g.Y2, sy);
        for (int32_t ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= img.H)
                continue;
            bool run = false;
            for (int32_t x = l; x <= r; ++x) {
                const bool o = open(x, ny);
                if (o && !run)
                    seeds.emplace_back(x, ny);
                run = o;
            }
        }
    }
    return g;
}

// Steps of the outline trace in the order they are tried, with their chain
// codes; a code moves by kCodeStep.
constexpr int32_t kDirX[8] = {1, 0, -1, 0, 1, -1, -1, 1};
constexpr int32_t kDirY[8] = {0, -1, 0, 1, -1, -1, 1, 1};
constexpr int32_t kDirCode[8] = {0, 2, 4, 6, 1, 3, 5, 7};
constexpr int32_t kCodeX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int32_t kCodeY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

}  // namespace

void _MakeMagicWandPointsEx(TIEBitmap* bitmap, int32_t x, int32_t y, bool grow, int32_t tolerance, TIEMask* mask,
                            int32_t value)
{
    if (!mask || !Inside(bitmap, x, y))
        return;
    const TColours img = ReadColours(bitmap);
    const TRegion g = FillRegion(img, x, y, tolerance);
    for (int32_t py = g.Y1; py <= g.Y2; ++py)
        for (int32_t px = g.X1; px <= g.X2; ++px) {
            if (!g.At(px, py))
                continue;
            if (!grow) {
                mask->SetPixel(px, py, value);
                continue;
            }
            for (int32_t v = std::max(py - 1, 0); v <= std::min(py + 1, img.H - 1); ++v)
                for (int32_t u = std::max(px - 1, 0); u <= std::min(px + 1, img.W - 1); ++u)
                    mask->SetPixel(u, v, value);
        }
}

void _MakeMagicWandPointsEx2(TIEBitmap* bitmap, int32_t x, int32_t y, int32_t tolerance, TIEMask* mask,
                             int32_t value)
{
    // The start pixel is read here, so it must lie inside the image.
    if (!mask || !Inside(bitmap, x, y))
        return;
    const TColours img = ReadColours(bitmap);
    const TRGB start = img(x, y);
    for (int32_t py = 0; py < img.H; ++py)
        for (int32_t px = 0; px < img.W; ++px)
            if (Match(img(px, py), start, tolerance))
                mask->SetPixel(px, py, value);
}

std::vector<TPoint> _MakeMagicWandPoints(TIEBitmap* bitmap, int32_t x, int32_t y, bool grow, int32_t tolerance)
{
    if (!Inside(bitmap, x, y))
        return {};
    const TColours img = ReadColours(bitmap);
    const TRegion g = FillRegion(img, x, y, tolerance);
    if (g.X2 < g.X1)
        return {};
    const int32_t bl = g.X1, bt = g.Y1, bw = g.X2 - g.X1 + 1, bh = g.Y2 - g.Y1 + 1;

    // The region in its bounding box; growing stays inside the box.
    std::vector<uint8_t> region(size_t(bw) * bh, 0);
    for (int32_t py = 0; py < bh; ++py)
        for (int32_t px = 0; px < bw; ++px) {
            if (!g.At(px + bl, py + bt))
                continue;
            if (!grow) {
                region[size_t(py) * bw + px] = 1;
                continue;
            }
            for (int32_t v = std::max(py - 1, 0); v <= std::min(py + 1, bh - 1); ++v)
                for (int32_t u = std::max(px - 1, 0); u <= std::min(px + 1, bw - 1); ++u)
                    region[size_t(v) * bw + u] = 1;
        }

    // The grid: 4 x 4 cells per pixel and a margin of 2; cells 0 empty,
    // 1 region, 3 outline, 2 outline already traced.
    const int32_t rows = bh * 4 + 4, cols = bw * 4 + 4;
    std::vector<uint8_t> grid(size_t(rows) * cols, 0);
    auto cell = [&](int32_t c, int32_t r) -> uint8_t& { return grid[size_t(r) * cols + c]; };
    auto inGrid = [&](int32_t c, int32_t r) { return c >= 0 && r >= 0 && c < cols && r < rows; };
    for (int32_t py = 0; py < bh; ++py)
        for (int32_t px = 0; px < bw; ++px)
            if (region[size_t(py) * bw + px])
                for (int32_t r = 4 * py + 2; r <= 4 * py + 5; ++r)
                    std::memset(&cell(4 * px + 2, r), 1, 4);
    // The outline: the cells left, right, above and below the runs of 1s.
    for (int32_t r = 1; r < rows - 1; ++r)
        for (int32_t c = 1; c < cols - 1; ++c)
            if (cell(c, r) == 1)
                for (int32_t i = 0; i < 4; ++i) {
                    uint8_t& n = cell(c + kDirX[i], r + kDirY[i]);
                    if (n != 1)
                        n = 3;
                }

    // Start: the outline cell nearest the top-left corner of the outline's
    // box, the first in row-major order on a tie.
    int32_t minR = rows, minC = cols;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 1; c < cols; ++c)
            if (cell(c, r) == 3) {
                minR = std::min(minR, r);
                minC = std::min(minC, c);
            }
    int32_t startC = -1, startR = -1;
    int64_t best = INT64_MAX;
    for (int32_t r = minR; r < rows; ++r)
        for (int32_t c = std::max(minC, 1); c < cols; ++c)
            if (cell(c, r) == 3) {
                const int64_t d = int64_t(r - minR) * (r - minR) + int64_t(c - minC) * (c - minC);
                if (d < best) {
                    best = d;
                    startC = c;
                    startR = r;
                }
            }
    if (startC < 0)
        return {};
    cell(startC, startR) = 2;

    // Trace: keep going the same way when possible, then take the first
    // outline neighbour in table order; stop at a dead end.
    std::vector<uint8_t> codes;
    int32_t cc = startC, cr = startR, d = 4;
    auto step = [&](int32_t i) {
        const int32_t nc = cc + kDirX[i], nr = cr + kDirY[i];
        if (!inGrid(nc, nr) || cell(nc, nr) != 3)
            return false;
        cc = nc;
        cr = nr;
        cell(cc, cr) = 2;
        codes.push_back(static_cast<uint8_t>(kDirCode[i]));
        return true;
    };
    for (;;) {
        step(d);
        bool moved = false;
        for (int32_t i = 0; i < 8 && !moved; ++i)
            if (step(i)) {
                d = i;
                moved = true;
            }
        if (!moved)
            break;
    }
    // Close the outline when the start is one step away.
    for (int32_t i = 0; i < 8; ++i)
        if (cc + kDirX[i] == startC && cr + kDirY[i] == startR) {
            codes.push_back(static_cast<uint8_t>(kDirCode[i]));
            break;
        }

    // Vertices in quarter pixels where the code changes, then in pixels.
    std::vector<TPoint> points;
    int32_t px = startC + 4 * bl - 1, py = startR + 4 * bt - 1;
    points.push_back({px, py});
    int32_t previous = codes.empty() ? -1 : codes.front();
    for (uint8_t code : codes) {
        if (code != previous)
            points.push_back({px, py});
        previous = code;
        px += kCodeX[code];
        py += kCodeY[code];
    }
    for (TPoint& p : points) {
        p.X /= 4;
        p.Y /= 4;
    }
    return points;
}
