// The effect procedures that draw the end frame through a clipping region:
// curved and circular wipes, bars, crisscross bars, shreds, diagonal wipes,
// sweeps, speckles, blinds and rotating shapes, and the region builders they
// share. Regions are built from the rectangle of the frame; the unions are
// merged pairwise so that hundreds of bands stay cheap.
#include <cmath>
#include <utility>
#include <vector>

#include "imaging/pixel/vivezuzproc_helpers.h"
#include "imaging/view/iextratransitions.h"
#include "platform/base/Numbers.h"

// The view thread's pseudo-random numbers (xorshift64*), shared by the
// engine's random effects and the region builders.
namespace {
uint64_t gTransitionRandom = 0x9E3779B97F4A7C15ull;
}

// Returns a value in 0..Bound-1, and 0 for any Bound of 0 or below without advancing the state, so
// a zero bound draws nothing from the sequence. The top 32 bits of the scrambled state, v, are
// scaled by Bound with a 64-bit multiply and shift rather than a modulo. Because v is below 2^32,
// v * Bound >> 32 is always below Bound. Example: v = 2^31 and Bound = 10 gives 5.
int32_t IETransitionRandom(int32_t Bound)
{
    if (Bound <= 0)
        return 0;
    gTransitionRandom ^= gTransitionRandom >> 12;
    gTransitionRandom ^= gTransitionRandom << 25;
    gTransitionRandom ^= gTransitionRandom >> 27;
    const auto v = static_cast<uint32_t>((gTransitionRandom * 0x2545F4914F6CDD1Dull) >> 32);
    return static_cast<int32_t>((uint64_t(v) * uint32_t(Bound)) >> 32);
}

namespace {

constexpr double Pi = 3.14159265358979323846;

int32_t r(int32_t c)
{
    return IETransitionRandom(c);
}

// A union of rectangles and regions, merged pairwise when built.
class TUnion {
public:
    // Empty or inverted rectangles are dropped, so builders can pass edges computed without bounds
    // checks; Rect(5, 0, 5, 10) adds nothing.
    void Rect(int32_t L, int32_t T, int32_t R, int32_t B)
    {
        if (L < R && T < B)
            FParts.push_back(TRegion::FromRect(L, T, R, B));
    }
    void Add(TRegion&& Region)
    {
        if (!Region.IsEmpty())
            FParts.push_back(std::move(Region));
    }
    // Takes every part of Other and leaves it empty, so building Other afterwards gives an empty
    // region.
    void Add(TUnion&& Other)
    {
        for (TRegion& p : Other.FParts)
            FParts.push_back(std::move(p));
        Other.FParts.clear();
    }
    // Unites neighbours in rounds and halves the list each round, so n parts take about log2(n)
    // rounds of similar-sized unions instead of one ever-growing region. Example: 5 parts go 5 ->
    // 3 -> 2 -> 1. An empty union gives a default TRegion, and the union is left empty afterwards.
    TRegion Build()
    {
        if (FParts.empty())
            return TRegion();
        while (FParts.size() > 1) {
            std::vector<TRegion> next;
            next.reserve((FParts.size() + 1) / 2);
            for (size_t i = 0; i + 1 < FParts.size(); i += 2)
                next.push_back(TRegion::Combine(FParts[i], FParts[i + 1], RGN_OR));
            // With an odd count the last part waits unchanged for the next round.
            if (FParts.size() % 2)
                next.push_back(std::move(FParts.back()));
            FParts = std::move(next);
        }
        TRegion out = std::move(FParts.front());
        FParts.clear();
        return out;
    }

private:
    std::vector<TRegion> FParts;
};

// Clips the canvas to Region, draws the end frame at (0, 0) and removes the clip.
void DrawThrough(TCanvas* Canvas, TBitmap* Next, const TRegion& Region)
{
    // The clip is removed after the draw, so later drawing on this canvas is not limited to
    // Region.
    SelectClipRgn(Canvas, &Region);
    Canvas->Draw(0, 0, Next);
    SelectClipRgn(Canvas, nullptr);
}

TRegion Polygon(std::vector<TPoint> Points)
{
    // Points are taken by value, so a braced list or a moved vector can be passed straight in.
    return CreatePolygonRgn(Points.data(), static_cast<int32_t>(Points.size()), WINDING);
}

}  // namespace

// X and Y are how far the bars have advanced across and down, W and H the frame size, and S a snap
// distance; KindX and KindY pick the pattern per axis, and kind 0 adds no moving bar on that axis.
// Rows are 5-pixel bands every 10 pixels. While X <= W, the bands at i..i+5 move: kinds 1 and 5
// from the right edge, kinds 2 and 4 from the left, and kind 3 both ways on alternate bands. Once
// X exceeds W, those bands are full and the bands between them move.
TRegion BarsRegion(int32_t X, int32_t Y, int32_t W, int32_t H, int32_t S, int32_t KindX, int32_t KindY)
{
    TUnion u;
    // Once X exceeds W, i starts at 5, so Rect(0, i - 5, W, i) fills rows 0-5, 10-15 and so on,
    // the bands of the first phase. The in-between bands grow from the right for kinds 1 and 4
    // (left edge 2W - X) and from the left for kinds 2 and 5 (right edge X - W). Example: W = 100
    // and X = 130 gives kind 1 the range 70..100.
    for (int32_t i = W < X ? 5 : 0; i < H + 5; i += 10) {
        if (W < X) {
            u.Rect(0, i - 5, W, i);
            if (KindX == 1 || KindX == 4)
                u.Rect(2 * W - X, i, W, i + 5);
            else if (KindX == 2 || KindX == 5)
                u.Rect(0, i, X - W, i + 5);
            continue;
        }
        // Within S of the full width the bar jumps to W. With S = 0 this never fires, because X >
        // W already took the branch above.
        if (W < S + X)
            X = W;
        switch (KindX) {
        case 1: case 5: u.Rect(W - X, i, W, i + 5); break;
        case 2: case 4: u.Rect(0, i, X, i + 5); break;
        case 3:
            u.Rect(0, i + 5, X, i + 10);
            u.Rect(W - X, i, W, i + 5);
            break;
        default: break;
        }
    }
    // Columns mirror the rows: j, Y and H take the places of i, X and W.
    for (int32_t j = H < Y ? 5 : 0; j < W + 5; j += 10) {
        if (H < Y) {
            u.Rect(j - 5, 0, j, H);
            if (KindY == 1 || KindY == 4)
                u.Rect(j, 2 * H - Y, j + 5, H);
            else if (KindY == 2 || KindY == 5)
                u.Rect(j, 0, j + 5, Y - H);
            continue;
        }
        if (H < S + Y)
            Y = H;
        switch (KindY) {
        case 1: case 5: u.Rect(j, H - Y, j + 5, H); break;
        case 2: case 4: u.Rect(j, 0, j + 5, Y); break;
        case 3:
            u.Rect(j + 5, 0, j + 10, Y);
            u.Rect(j, H - Y, j + 5, H);
            break;
        default: break;
        }
    }
    return u.Build();
}

// Bands of 5 pixels across the other axis, each 5 + H % 5 (or W % 5) deep, so neighbours overlap
// rather than leave gaps. Their moving edges are ragged by rag(c). KindX 1 grows from the right, 2
// from the left, 3 outward from the middle, and any other nonzero kind inward from both edges,
// each half with its own rag.
TRegion ShredsRegion(int32_t X, int32_t Y, int32_t W, int32_t H, int32_t KindX, int32_t KindY)
{
    TUnion u;
    // The random ragging: r(c) - r(c), drawn in that order.
    auto rag = [](int32_t c) {
        // Two statements fix the order of the draws; inside a single expression r(c) - r(c), the
        // order in which the operands are evaluated would be unspecified.
        const int32_t p = r(c);
        return p - r(c);
    };
    if (KindX != 0)
        for (int32_t off = 0; off < H; off += 5) {
            // c is W / 7 until X reaches W, then 0. rag(0) is 0 because r(0) returns 0, so the
            // edge is straight once full. Example: W = 700 gives c = 100 and a rag in -99..99.
            const int32_t c = X < W ? W / 7 : 0, bottom = off + 5 + H % 5;
            switch (KindX) {
            case 1: u.Rect(W - X + rag(c), off, W, bottom); break;
            case 2: u.Rect(0, off, X + rag(c), bottom); break;
            case 3:
                u.Rect((W - X + rag(c)) / 2, off, W / 2, bottom);
                u.Rect(W / 2, off, (X + W + rag(c)) / 2, bottom);
                break;
            default:
                u.Rect(W - (X + rag(c)) / 2, off, W, bottom);
                u.Rect(0, off, (X + rag(c)) / 2, bottom);
                break;
            }
        }
    if (KindY != 0)
        for (int32_t off = 0; off < W; off += 5) {
            const int32_t c = Y < H ? H / 7 : 0, right = off + 5 + W % 5;
            switch (KindY) {
            case 1: u.Rect(off, H - Y + rag(c), right, H); break;
            case 2: u.Rect(off, 0, right, Y + rag(c)); break;
            case 3:
                u.Rect(off, (H - Y + rag(c)) / 2, right, H / 2);
                u.Rect(off, H / 2, right, (Y + H + rag(c)) / 2);
                break;
            default:
                u.Rect(off, H - (Y + rag(c)) / 2, right, H);
                u.Rect(off, 0, right, (Y + rag(c)) / 2);
                break;
            }
        }
    return u.Build();
}

// A solid band from the edge up to X, plus up to n blocks of f x f ahead of it, each kept at
// random. Once X reaches W, e is 0, so n is 0 and only the solid band remains. Rows step by f / 2,
// so block rows overlap by half. Kind 1 grows from the right and any other nonzero kind from the
// left.
TRegion SpeckleRegion(int32_t X, int32_t Y, int32_t W, int32_t H, int32_t KindX, int32_t KindY)
{
    TUnion u;
    // A block i steps ahead of the edge shows with probability 2 / i near it, 1 / i farther.
    auto blockShown = [](int32_t i, int32_t limit) { return r(i) <= (i <= limit ? 1 : 0); };
    if (KindX != 0) {
        // Example: W = 800 gives e = 80, f = 4 and n = 20 blocks, and limit = (240 / 4) / 4 = 15.
        // Blocks 1-15 use the nearer odds and 16-20 the farther ones.
        const int32_t e = X < W ? W / 10 : 0, f = std::max(e / 20, 2), n = e / f, limit = (3 * e / f) / 4;
        for (int32_t sum = 0; sum < H; sum += f / 2) {
            if (KindX == 1) {
                u.Rect(W - X, sum, W, sum + f);
                // Blocks are drawn from the farthest inward, which fixes the order in which the
                // random numbers are consumed.
                for (int32_t i = n; i >= 1; --i)
                    if (blockShown(i, limit))
                        u.Rect(W - X - i * f, sum, W - X - i * f + f, sum + f);
            } else {
                u.Rect(0, sum, X, sum + f);
                for (int32_t i = n; i >= 1; --i)
                    if (blockShown(i, limit))
                        u.Rect(X + i * f - f, sum, X + i * f, sum + f);
            }
        }
    }
    if (KindY != 0) {
        const int32_t e = Y < H ? H / 10 : 0, f = std::max(e / 20, 2), n = e / f, limit = (3 * e / f) / 4;
        for (int32_t sum = 0; sum < W; sum += f / 2) {
            if (KindY == 1) {
                u.Rect(sum, H - Y, sum + f, H);
                for (int32_t i = n; i >= 1; --i)
                    if (blockShown(i, limit))
                        u.Rect(sum, H - Y - i * f, sum + f, H - Y - i * f + f);
            } else {
                u.Rect(sum, 0, sum + f, Y);
                for (int32_t i = n; i >= 1; --i)
                    if (blockShown(i, limit))
                        u.Rect(sum, Y + i * f - f, sum + f, Y + i * f);
            }
        }
    }
    return u.Build();
}

TRegion TriangleRegion(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3)
{
    return Polygon({{X1, Y1}, {X2, Y2}, {X3, Y3}});
}

// A fan of the centre plus Count points, starting at StartAngle and spaced (EndAngle - StartAngle)
// / Count apart. The last point lies one step short of EndAngle. With Count 0 the polygon is only
// the centre point.
TRegion PieRegion(int32_t CX, int32_t CY, int32_t R, double StartAngle, double EndAngle, int32_t Count)
{
    std::vector<TPoint> pts;
    pts.push_back({CX, CY});
    for (int32_t k = 0; k < Count; ++k) {
        const double angle = StartAngle + k * (EndAngle - StartAngle) / Count;
        pts.push_back({CX + Round32(R * std::cos(angle)), CY + Round32(R * std::sin(angle))});
    }
    return Polygon(std::move(pts));
}

// Rotates Points[0..High] in place about (CX, CY); High is the last index, not the count. With y
// pointing down, a positive Angle turns clockwise on screen. Each coordinate is rounded on its
// own.
void RotatePoints(TPoint* Points, int32_t High, int32_t CX, int32_t CY, double Angle)
{
    const double c = std::cos(Angle), s = std::sin(Angle);
    for (int32_t k = 0; k <= High; ++k) {
        const double dx = Points[k].X - CX, dy = Points[k].Y - CY;
        Points[k].X = Round32(dx * c - dy * s) + CX;
        Points[k].Y = Round32(dx * s + dy * c) + CY;
    }
}

// The signature of a table proc; the start bitmap is unnamed because these effects only draw the
// end frame over what the canvas holds.
#define EFFECT(n)                                                                                                \
    void Effect##n(TCanvas* Canvas, TBitmap*, TBitmap* NextBitmap, const TRect& ARect, int32_t Step,             \
                   int32_t Progress)
// W, H, A, B and S come from GetProgressExtents; the casts to void silence unused-variable
// warnings in effects that ignore the centre.
#define EXTENTS                                    \
    int32_t W, H, A, B, S;                         \
    GetProgressExtents(ARect, Step, Progress, W, H, A, B, S); \
    const int32_t cx = W / 2, cy = H / 2;          \
    (void)cx;                                      \
    (void)cy
#define DRAW(region) DrawThrough(Canvas, NextBitmap, region)

// The region's right edge, at 2A, is curved by the 2W corner ellipse, and the -5 and H + 5 margins
// put its straight top and bottom outside the frame.
EFFECT(058) { EXTENTS; DRAW(CreateRoundRectRgn(-2 * W, -5, 2 * A, H + 5, 2 * W, 2 * W)); }
// The mirror image: the curved left edge sits at W - 2A.
EFFECT(059) { EXTENTS; DRAW(CreateRoundRectRgn(W - 2 * A, -5, 3 * W, H + 5, 2 * W, 2 * W)); }
EFFECT(060) { EXTENTS; DRAW(BarsRegion(2 * A, 0, W, H, S, 1, 0)); }
EFFECT(061) { EXTENTS; DRAW(BarsRegion(2 * A, 0, W, H, S, 2, 0)); }
EFFECT(062) { EXTENTS; DRAW(BarsRegion(2 * A, 0, W, H, S, 4, 0)); }
EFFECT(063) { EXTENTS; DRAW(BarsRegion(2 * A, 0, W, H, S, 5, 0)); }
// S = 0 turns off the snap to full width for the alternating bars.
EFFECT(064) { EXTENTS; DRAW(BarsRegion(A, 0, W, H, 0, 3, 0)); }
EFFECT(065) { EXTENTS; DRAW(ShredsRegion(A, 0, W, H, 1, 0)); }
EFFECT(066) { EXTENTS; DRAW(ShredsRegion(A, 0, W, H, 2, 0)); }
EFFECT(067) { EXTENTS; DRAW(ShredsRegion(A, 0, W, H, 3, 0)); }
EFFECT(068) { EXTENTS; DRAW(ShredsRegion(A, 0, W, H, 4, 0)); }
EFFECT(069) { EXTENTS; DRAW(CreateRoundRectRgn(-5, -2 * H, W + 5, 2 * B, 2 * H, 2 * H)); }
EFFECT(070) { EXTENTS; DRAW(CreateRoundRectRgn(-5, H - 2 * B, W + 5, 3 * H, 2 * H, 2 * H)); }
EFFECT(071) { EXTENTS; DRAW(BarsRegion(0, 2 * B, W, H, S, 0, 1)); }
EFFECT(072) { EXTENTS; DRAW(BarsRegion(0, 2 * B, W, H, S, 0, 2)); }
EFFECT(073) { EXTENTS; DRAW(BarsRegion(0, 2 * B, W, H, S, 0, 4)); }
EFFECT(074) { EXTENTS; DRAW(BarsRegion(0, 2 * B, W, H, S, 0, 5)); }
EFFECT(075) { EXTENTS; DRAW(BarsRegion(0, B, W, H, 0, 0, 3)); }
EFFECT(076) { EXTENTS; DRAW(ShredsRegion(0, B, W, H, 0, 1)); }
EFFECT(077) { EXTENTS; DRAW(ShredsRegion(0, B, W, H, 0, 2)); }
EFFECT(078) { EXTENTS; DRAW(ShredsRegion(0, B, W, H, 0, 3)); }
EFFECT(079) { EXTENTS; DRAW(ShredsRegion(0, B, W, H, 0, 4)); }
// Only the bottom-right corner of this rounded rectangle falls inside the frame, so a
// quarter-ellipse edge moves out from the top-left.
EFFECT(080) { EXTENTS; DRAW(CreateRoundRectRgn(-2 * W, -2 * H, 2 * A, 2 * B, 2 * W, 2 * H)); }
EFFECT(081) { EXTENTS; DRAW(CreateRoundRectRgn(W - 2 * A, -2 * H, 3 * W, 2 * B, 2 * W, 2 * H)); }
EFFECT(082) { EXTENTS; DRAW(CreateRoundRectRgn(-2 * W, H - 2 * B, 2 * A, 3 * H, 2 * W, 2 * H)); }
// The ellipse is 2H wide here where its three siblings take 2W.
EFFECT(083) { EXTENTS; DRAW(CreateRoundRectRgn(W - 2 * A, H - 2 * B, 3 * W, 3 * H, 2 * H, 2 * H)); }
// The corner ellipse is 9/10 of each side (9A/5 of 2A), so the shape is almost an ellipse growing
// from the centre.
EFFECT(084) { EXTENTS; DRAW(CreateRoundRectRgn(cx - A, cy - B, cx + A, cy + B, 9 * A / 5, 9 * B / 5)); }
EFFECT(085)
{
    EXTENTS;
    // The hole spans from A - W / 2 to 3W / 2 - A, a width of 2W - 2A that shrinks as A grows. XOR
    // with the frame leaves the frame outside the hole. Example: W = 200 and A = 50 gives a hole
    // from -50 to 250.
    const TRegion inner = CreateRoundRectRgn(A - W / 2, B - H / 2, 3 * W / 2 - A, 3 * H / 2 - B, 9 * (W - A) / 5,
                                             9 * (H - B) / 5);
    DRAW(TRegion::Combine(CreateRectRgn(0, 0, W, H), inner, RGN_XOR));
}
EFFECT(086) { EXTENTS; DRAW(BarsRegion(2 * A, 2 * B, W, H, S, 1, 1)); }
EFFECT(087) { EXTENTS; DRAW(BarsRegion(2 * A, 2 * B, W, H, S, 1, 2)); }
EFFECT(088) { EXTENTS; DRAW(BarsRegion(2 * A, 2 * B, W, H, S, 2, 1)); }
EFFECT(089) { EXTENTS; DRAW(BarsRegion(2 * A, 2 * B, W, H, S, 2, 2)); }
EFFECT(090) { EXTENTS; DRAW(BarsRegion(2 * A, 2 * B, W, H, S, 4, 4)); }
EFFECT(091) { EXTENTS; DRAW(BarsRegion(2 * A, 2 * B, W, H, S, 4, 5)); }
EFFECT(092) { EXTENTS; DRAW(BarsRegion(2 * A, 2 * B, W, H, S, 5, 4)); }
EFFECT(093) { EXTENTS; DRAW(BarsRegion(2 * A, 2 * B, W, H, S, 5, 5)); }
EFFECT(094) { EXTENTS; DRAW(BarsRegion(A, B, W, H, S, 1, 3)); }
EFFECT(095) { EXTENTS; DRAW(BarsRegion(A, B, W, H, S, 2, 3)); }
EFFECT(096) { EXTENTS; DRAW(BarsRegion(A, B, W, H, S, 3, 1)); }
EFFECT(097) { EXTENTS; DRAW(BarsRegion(A, B, W, H, S, 3, 2)); }
EFFECT(098) { EXTENTS; DRAW(BarsRegion(A, B, W, H, 0, 3, 3)); }
// Only where bars from the right and bottom meet bars from the left and top.
EFFECT(099)
{
    EXTENTS;
    DRAW(TRegion::Combine(BarsRegion(2 * A, 2 * B, W, H, S, 1, 1), BarsRegion(2 * A, 2 * B, W, H, S, 2, 2), RGN_AND));
}
EFFECT(100) { EXTENTS; DRAW(ShredsRegion(A, B, W, H, 1, 1)); }
EFFECT(101) { EXTENTS; DRAW(ShredsRegion(A, B, W, H, 1, 2)); }
EFFECT(102) { EXTENTS; DRAW(ShredsRegion(A, B, W, H, 2, 1)); }
EFFECT(103) { EXTENTS; DRAW(ShredsRegion(A, B, W, H, 2, 2)); }
EFFECT(104) { EXTENTS; DRAW(ShredsRegion(A, B, W, H, 1, 3)); }
EFFECT(105) { EXTENTS; DRAW(ShredsRegion(A, B, W, H, 2, 3)); }
EFFECT(106) { EXTENTS; DRAW(ShredsRegion(A, B, W, H, 3, 1)); }
EFFECT(107) { EXTENTS; DRAW(ShredsRegion(A, B, W, H, 3, 2)); }
EFFECT(108) { EXTENTS; DRAW(ShredsRegion(A, B, W, H, 3, 3)); }
EFFECT(109) { EXTENTS; DRAW(ShredsRegion(A, B, W, H, 4, 4)); }
// A right triangle in each corner whose legs of 2A and 2B grow along the two edges.
EFFECT(110) { EXTENTS; DRAW(TriangleRegion(0, 0, 2 * A, 0, 0, 2 * B)); }
EFFECT(111) { EXTENTS; DRAW(TriangleRegion(W, 0, W - 2 * A, 0, W, 2 * B)); }
EFFECT(112) { EXTENTS; DRAW(TriangleRegion(0, H, 2 * A, H, 0, H - 2 * B)); }
EFFECT(113) { EXTENTS; DRAW(TriangleRegion(W, H, W - 2 * A, H, W, H - 2 * B)); }
EFFECT(114)
{
    EXTENTS;
    TUnion u;
    // Two triangles, one growing from the left edge with its tip along the bottom and one from the
    // right edge with its tip along the top.
    u.Add(TriangleRegion(0, H, 0, 0, A, H));
    u.Add(TriangleRegion(W, H, W, 0, W - A, 0));
    DRAW(u.Build());
}
EFFECT(115)
{
    EXTENTS;
    TUnion u;
    u.Add(TriangleRegion(W, 0, 0, 0, W, B));
    u.Add(TriangleRegion(W, H, 0, H, 0, H - B));
    DRAW(u.Build());
}
EFFECT(116)
{
    EXTENTS;
    TUnion u;
    // Four triangles with their apex at the centre, each sweeping along one edge, like a pinwheel.
    u.Add(TriangleRegion(cx, cy, 0, H, 0, H - B));
    u.Add(TriangleRegion(0, 0, A, 0, cx, cy));
    u.Add(TriangleRegion(W - A, H, cx, cy, W, H));
    u.Add(TriangleRegion(cx, cy, W, 0, W, B));
    DRAW(u.Build());
}
// S is 0 below 45 pixels: one cell then.
EFFECT(117)
{
    EXTENTS;
    // n is S / 2 above 1 and at least 1, so S = 1 or 0 gives n = 1. Example: S = 8 gives n = 4, a
    // 5 x 5 grid of triangles on points W / 4 apart.
    const int32_t n = std::max(S > 1 ? S / 2 : S, 1);
    const int32_t a = A / n, b = B / n, w = W / n, h = H / n;
    TUnion u;
    for (int32_t c = n; c >= 0; --c)
        for (int32_t d = n; d >= 0; --d)
            u.Add(TriangleRegion(d * w - a, c * h - b, d * w + a, c * h - b, d * w - a, c * h + b));
    DRAW(u.Build());
}
EFFECT(123) { EXTENTS; DRAW(SpeckleRegion(A, B, W, H, 1, 0)); }
EFFECT(124) { EXTENTS; DRAW(SpeckleRegion(A, B, W, H, 2, 0)); }
EFFECT(125) { EXTENTS; DRAW(SpeckleRegion(A, B, W, H, 0, 1)); }
EFFECT(126) { EXTENTS; DRAW(SpeckleRegion(A, B, W, H, 0, 2)); }

namespace {

// The blinds' strips; a period of at least 1 keeps every loop moving, also
// for frames far thinner than long.
TUnion StripsFromLeft(int32_t W, int32_t H, int32_t P, int32_t Period)
{
    TUnion u;
    // k is 64-bit so that k * Period cannot overflow. Each strip starts at k * Period and is P
    // percent of a period wide. Example: Period 50 and P 40 gives 0..20, 50..70 and so on.
    for (int64_t k = 0; k * Period < W; ++k)
        u.Rect(int32_t(k * Period), 0, int32_t(k * Period + P * Period / 100), H);
    return u;
}

TUnion StripsFromRight(int32_t W, int32_t H, int32_t P, int32_t Period)
{
    TUnion u;
    // Strips end at W - k * Period. The last one may start left of 0, which the clip hides.
    for (int64_t k = 0; W - k * Period >= 0; ++k)
        u.Rect(int32_t(W - P * Period / 100 - k * Period), 0, int32_t(W - k * Period), H);
    return u;
}

TUnion StripsFromTop(int32_t W, int32_t H, int32_t P, int32_t Period)
{
    TUnion u;
    for (int64_t k = 0; k * Period < H; ++k)
        u.Rect(0, int32_t(k * Period), W, int32_t(k * Period + P * Period / 100));
    return u;
}

TUnion StripsFromBottom(int32_t W, int32_t H, int32_t P, int32_t Period)
{
    TUnion u;
    for (int64_t k = 0; H - k * Period >= 0; ++k)
        u.Rect(0, int32_t(H - P * Period / 100 - k * Period), W, int32_t(H - k * Period));
    return u;
}

// Bands of 145-148 growing from the middle of each period.
TUnion HorizontalBands(int32_t W, int32_t H, int32_t P, int32_t Period)
{
    TUnion u;
    // d is half a band. Bands are centred at Period / 2 + k * Period. Example: Period 40 and P 50
    // gives d = 10 and bands 10..30, 50..70.
    const int32_t d = P * Period / 200;
    for (int64_t k = 0; Period / 2 - d + k * Period < H; ++k)
        u.Rect(0, int32_t(Period / 2 - d + k * Period), W, int32_t(Period / 2 + d + k * Period));
    return u;
}

TUnion VerticalBands(int32_t W, int32_t H, int32_t P, int32_t Period)
{
    TUnion u;
    const int32_t d = P * Period / 200;
    for (int64_t k = 0; Period / 2 - d + k * Period < W; ++k)
        u.Rect(int32_t(Period / 2 - d + k * Period), 0, int32_t(Period / 2 + d + k * Period), H);
    return u;
}

}  // namespace

// The period is W / S, with S and the period both kept at least 1.
EFFECT(136) { EXTENTS; DRAW(StripsFromLeft(W, H, Progress, std::max(W / std::max(S, 1), 1)).Build()); }
EFFECT(137) { EXTENTS; DRAW(StripsFromTop(W, H, Progress, std::max(H / std::max(S, 1), 1)).Build()); }
EFFECT(138) { EXTENTS; DRAW(StripsFromLeft(W, H, Progress, std::max(A, 1)).Build()); }
EFFECT(139) { EXTENTS; DRAW(StripsFromRight(W, H, Progress, std::max(A, 1)).Build()); }
EFFECT(140) { EXTENTS; DRAW(StripsFromTop(W, H, Progress, std::max(B, 1)).Build()); }
EFFECT(141) { EXTENTS; DRAW(StripsFromBottom(W, H, Progress, std::max(B, 1)).Build()); }
EFFECT(142)
{
    EXTENTS;
    S = std::max(S, 1);
    // Each rectangle is centred on a grid point (d*w, c*h) and is 2a x 2b. a divides by S but the
    // grid by n, so S = 10 gives 36 rectangles of A / 5 on points W / 5 apart.
    const int32_t a = A / S, b = B / S, n = S > 1 ? S / 2 : S, w = W / n, h = H / n;
    TUnion u;
    for (int32_t c = n; c >= 0; --c)
        for (int32_t d = n; d >= 0; --d)
            u.Rect(d * w - a, c * h - b, d * w + a, c * h + b);
    DRAW(u.Build());
}
EFFECT(143)
{
    EXTENTS;
    // Progress 0 draws nothing and leaves the current frame as it is.
    if (Progress == 0)
        return;
    // The radius is the half-diagonal rounded up, so the fan reaches the corners.
    const int32_t R = IECeil(std::sqrt(double(cx) * cx + double(cy) * cy));
    // The fan starts straight up. The angular step is always Pi / 50, since the span and the count
    // both scale with Progress; 100 is a full turn clockwise.
    DRAW(PieRegion(cx, cy, R, -Pi / 2, Progress * Pi / 50 - Pi / 2, Progress));
}
EFFECT(144)
{
    EXTENTS;
    if (Progress == 0)
        return;
    const int32_t R = IECeil(std::sqrt(double(cx) * cx + double(cy) * cy));
    // The negative span turns the fan counter-clockwise.
    DRAW(PieRegion(cx, cy, R, -Pi / 2, -Progress * Pi / 50 - Pi / 2, Progress));
}
EFFECT(145)
{
    EXTENTS;
    TUnion u = HorizontalBands(W, H, Progress, std::max(H / std::max(S, 1), 1));
    u.Add(StripsFromLeft(W, H, Progress, std::max(A, 1)));
    DRAW(u.Build());
}
EFFECT(146)
{
    EXTENTS;
    TUnion u = HorizontalBands(W, H, Progress, std::max(H / std::max(S, 1), 1));
    u.Add(StripsFromRight(W, H, Progress, std::max(A, 1)));
    DRAW(u.Build());
}
EFFECT(147)
{
    EXTENTS;
    TUnion u = VerticalBands(W, H, Progress, std::max(W / std::max(S, 1), 1));
    u.Add(StripsFromTop(W, H, Progress, std::max(B, 1)));
    DRAW(u.Build());
}
EFFECT(148)
{
    EXTENTS;
    TUnion u = VerticalBands(W, H, Progress, std::max(W / std::max(S, 1), 1));
    u.Add(StripsFromBottom(W, H, Progress, std::max(B, 1)));
    DRAW(u.Build());
}
EFFECT(149)
{
    EXTENTS;
    // A rectangle of A x B around the centre, turned Progress * Pi / 50 radians, so a full turn at
    // 100.
    const int32_t a = A / 2, b = B / 2;
    TPoint p[4] = {{cx - a, cy - b}, {cx + a, cy - b}, {cx + a, cy + b}, {cx - a, cy + b}};
    RotatePoints(p, 3, cx, cy, Progress * Pi / 50);
    DRAW(CreatePolygonRgn(p, 4, WINDING));
}
EFFECT(150)
{
    EXTENTS;
    // A four-pointed star with tips 2A and 2B from the centre and inner corners at A / 2 and B /
    // 2, turned like the rectangle.
    TPoint p[8] = {{cx - 2 * A, cy}, {cx - A / 2, cy - B / 2}, {cx, cy - 2 * B}, {cx + A / 2, cy - B / 2},
                   {cx + 2 * A, cy}, {cx + A / 2, cy + B / 2}, {cx, cy + 2 * B}, {cx - A / 2, cy + B / 2}};
    RotatePoints(p, 7, cx, cy, Progress * Pi / 50);
    DRAW(CreatePolygonRgn(p, 8, WINDING));
}
