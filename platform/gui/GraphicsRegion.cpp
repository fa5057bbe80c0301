// Regions as rows of spans, and the polygon scan conversion behind polygon
// regions and filled polygons: a pixel belongs to a polygon when its centre
// lies inside, which leaves out the right and bottom edges of a rectangle.
#include "platform/gui/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Coordinates are clamped so that the exact 64-bit edge arithmetic cannot
// overflow, and rows are limited so that a wild point cannot make a region
// allocate without bound.
constexpr int64_t CoordLimit = int64_t(1) << 29;
// Row indices are confined to [-2^18, 2^18) by FromRect, AddSpan, FromPolygon and Offset.
constexpr int32_t RowLimit = 1 << 18;

int64_t ClampCoord(int64_t v)
{
    return std::clamp(v, -CoordLimit, CoordLimit);
}

// Floor and ceiling of n / d for d > 0.
int64_t FloorDiv(int64_t n, int64_t d)
{
    // C++ division truncates toward zero, so a negative inexact quotient is moved down. Example:
    // -7 / 2 gives -3 with remainder -1, so the result is -4.
    int64_t q = n / d;
    if ((n % d != 0) && (n < 0))
        q--;
    return q;
}

int64_t CeilDiv(int64_t n, int64_t d)
{
    // Ceiling through negation: CeilDiv(7, 2) = -FloorDiv(-7, 2) = 4.
    return -FloorDiv(-n, d);
}

// Row hands out a reference to this shared empty vector for any row outside every band.
const std::vector<TRegion::TSpan> EmptyRow;

// The spans of a row combined with another row's.
std::vector<TRegion::TSpan> CombineRow(const std::vector<TRegion::TSpan>& a, const std::vector<TRegion::TSpan>& b,
                                      TRegionCombine mode)
{
    std::vector<TRegion::TSpan> out;
    if (mode == RGN_COPY)
        return a;
    // Walk the boundaries of both rows in order, tracking membership.
    size_t i = 0, j = 0;
    bool inA = false, inB = false;
    auto keep = [&](bool x, bool y) {
        switch (mode) {
        case RGN_AND:
            return x && y;
        case RGN_OR:
            return x || y;
        case RGN_XOR:
            return x != y;
        case RGN_DIFF:
            return x && !y;
        default:
            return x;
        }
    };
    bool was = false;
    int32_t start = 0;
    // Boundary index i is X1 of span i/2 when even and X2 when odd; an exhausted row yields
    // INT32_MAX. Equal boundaries of both rows toggle in one step, so a shared edge makes no
    // zero-width span. Both rows must be sorted and non-overlapping.
    while (i < a.size() * 2 || j < b.size() * 2) {
        int32_t xa = i < a.size() * 2 ? (i % 2 ? a[i / 2].X2 : a[i / 2].X1) : INT32_MAX;
        int32_t xb = j < b.size() * 2 ? (j % 2 ? b[j / 2].X2 : b[j / 2].X1) : INT32_MAX;
        int32_t x = std::min(xa, xb);
        if (xa == x) {
            inA = !inA;
            i++;
        }
        if (xb == x) {
            inB = !inB;
            j++;
        }
        // Example for RGN_AND of [0,10) with [5,15): at 5 both are in and start is 5; at 10 A
        // leaves and [5,10) is kept; at 15 nothing is kept.
        bool now = keep(inA, inB);
        if (now && !was)
            start = x;
        else if (!now && was && x > start)
            out.push_back({start, x});
        was = now;
    }
    return out;
}

}  // namespace

namespace {

// Spans that overlap or merely touch are fused, so [0,5) and [5,8) become [0,8).
void SortAndMerge(std::vector<TRegion::TSpan>& row)
{
    if (row.size() < 2)
        return;
    std::sort(row.begin(), row.end(), [](const TRegion::TSpan& a, const TRegion::TSpan& b) { return a.X1 < b.X1; });
    size_t out = 0;
    for (size_t k = 1; k < row.size(); k++) {
        if (row[k].X1 <= row[out].X2)
            row[out].X2 = std::max(row[out].X2, row[k].X2);
        else
            row[++out] = row[k];
    }
    row.resize(out + 1);
}

bool SameSpans(const std::vector<TRegion::TSpan>& a, const std::vector<TRegion::TSpan>& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](const TRegion::TSpan& x, const TRegion::TSpan& y) { return x.X1 == y.X1 && x.X2 == y.X2; });
}

}  // namespace

// Empty spans or an empty row range are dropped, so no band is ever empty. A band that starts
// where the last one ends with identical spans extends it instead. Callers must append in
// ascending row order.
void TRegion::AppendBand(int32_t Top, int32_t Bottom, std::vector<TSpan>&& Spans)
{
    if (Spans.empty() || Top >= Bottom)
        return;
    if (!FBands.empty() && FBands.back().Bottom == Top && SameSpans(FBands.back().Spans, Spans)) {
        FBands.back().Bottom = Bottom;
        return;
    }
    FBands.push_back(TBand{Top, Bottom, std::move(Spans)});
}

// Corners may come in either order. Right and bottom are exclusive, rows are clamped to the row
// limit, and columns are left as given.
TRegion TRegion::FromRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom)
{
    if (Left > Right)
        std::swap(Left, Right);
    if (Top > Bottom)
        std::swap(Top, Bottom);
    Top = std::max(Top, -RowLimit);
    Bottom = std::min(Bottom, RowLimit);
    TRegion r;
    if (Left < Right && Top < Bottom)
        r.AppendBand(Top, Bottom, std::vector<TSpan>{TSpan{Left, Right}});
    return r;
}

// Each non-horizontal edge is stored top to bottom, with dir -1 when it was given bottom to top.
// Rows are scanned from minRow to maxRow, keeping the edges that cross each row's centre. Per row,
// their crossings are sorted and filled by the fill mode.
TRegion TRegion::FromPolygon(const TPoint* Points, int32_t Count, TPolyFillMode Mode, const TRect* Within)
{
    TRegion r;
    if (!Points || Count < 3)
        return r;
    struct TEdge {
        int64_t x0, y0, x1, y1;
        int dir;
        int32_t firstRow, lastRow;  // rows whose centre the edge crosses
    };
    std::vector<TEdge> edges;
    edges.reserve(static_cast<size_t>(Count));
    int32_t minRow = INT32_MAX, maxRow = INT32_MIN;
    for (int32_t k = 0; k < Count; k++) {
        const TPoint& p = Points[k];
        // The last point joins back to the first, closing the polygon.
        const TPoint& q = Points[(k + 1) % Count];
        int64_t x0 = ClampCoord(p.X), y0 = ClampCoord(p.Y), x1 = ClampCoord(q.X), y1 = ClampCoord(q.Y);
        // A horizontal edge crosses no row centre, so it adds no crossing.
        if (y0 == y1)
            continue;
        TEdge e{x0, y0, x1, y1, 1, 0, 0};
        if (y0 > y1) {
            std::swap(e.x0, e.x1);
            std::swap(e.y0, e.y1);
            e.dir = -1;
        }
        // Row y is crossed when y0 <= y + 0.5 < y1, that is y0 <= y < y1.
        int64_t first = std::max<int64_t>(e.y0, Within ? std::max(Within->Top, -RowLimit) : -RowLimit);
        // Within's Bottom, like the row limit, is exclusive, so the last row is one above it.
        int64_t last = std::min<int64_t>(e.y1, Within ? std::min(Within->Bottom, RowLimit) : RowLimit) - 1;
        if (first > last)
            continue;
        e.firstRow = static_cast<int32_t>(first);
        e.lastRow = static_cast<int32_t>(last);
        minRow = std::min(minRow, e.firstRow);
        maxRow = std::max(maxRow, e.lastRow);
        edges.push_back(e);
    }
    if (edges.empty())
        return r;
    // Sorted by first row, the edges join the active list in order through the index next.
    std::sort(edges.begin(), edges.end(), [](const TEdge& a, const TEdge& b) { return a.firstRow < b.firstRow; });

    std::vector<const TEdge*> active;
    struct TCross {
        int64_t x;  // first pixel whose centre is at or right of the crossing
        int dir;
    };
    std::vector<TCross> cross;
    std::vector<TSpan> row;
    size_t next = 0;
    for (int32_t y = minRow; y <= maxRow; y++) {
        while (next < edges.size() && edges[next].firstRow == y)
            active.push_back(&edges[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [y](const TEdge* e) { return e->lastRow < y; }),
                     active.end());
        cross.clear();
        for (const TEdge* e : active) {
            // x at the row centre: x0 + (y + 0.5 - y0) * (x1 - x0) / (y1 - y0);
            // the first pixel counted is ceil(x - 0.5).
            int64_t dy = e->y1 - e->y0;
            // Doubling everything keeps this exact in integers. Example: edge (0,0) to (4,4) at
            // row 1 gives num 3 * 4 - 4 = 8 and CeilDiv(8, 8) = 1, matching x = 1.5 at the centre
            // and ceil(1.0) = 1.
            int64_t num = 2 * e->x0 * dy + (2 * int64_t(y) + 1 - 2 * e->y0) * (e->x1 - e->x0) - dy;
            cross.push_back({CeilDiv(num, 2 * dy), e->dir});
        }
        std::sort(cross.begin(), cross.end(), [](const TCross& a, const TCross& b) { return a.x < b.x; });
        row.clear();
        int winding = 0;
        for (size_t k = 0; k < cross.size(); k++) {
            // ALTERNATE counts crossings and fills on odd parity; WINDING sums the directions and
            // fills wherever the sum is nonzero.
            winding += Mode == ALTERNATE ? 1 : cross[k].dir;
            bool inside = Mode == ALTERNATE ? (winding & 1) != 0 : winding != 0;
            // The span runs from this crossing to the next whenever the point just past this
            // crossing is inside.
            if (!inside || k + 1 >= cross.size())
                continue;
            int64_t a = cross[k].x, e = cross[k + 1].x;
            if (Within) {
                a = std::max<int64_t>(a, Within->Left);
                e = std::min<int64_t>(e, Within->Right);
            }
            if (e > a)
                row.push_back({static_cast<int32_t>(a), static_cast<int32_t>(e)});
        }
        // Under WINDING, consecutive inside spans can abut, and merging keeps the row canonical.
        SortAndMerge(row);
        // A row equal to the band above extends that band; an empty row is dropped by AppendBand,
        // so a later row cannot join across the gap.
        if (!r.FBands.empty() && r.FBands.back().Bottom == y && SameSpans(r.FBands.back().Spans, row))
            r.FBands.back().Bottom = y + 1;
        else
            r.AppendBand(y, y + 1, std::vector<TSpan>(row));
    }
    return r;
}

// Between two consecutive band edges of either input, both regions have constant rows. Combining
// the rows at each stretch's top is therefore enough. Empty results are dropped and equal
// neighbours fused by AppendBand.
TRegion TRegion::Combine(const TRegion& A, const TRegion& B, TRegionCombine Mode)
{
    if (Mode == RGN_COPY)
        return A;
    // Every band edge of either region starts a stretch of rows that combine alike.
    std::vector<int32_t> edges;
    edges.reserve(2 * (A.FBands.size() + B.FBands.size()));
    for (const TRegion* r : {&A, &B})
        for (const TBand& b : r->FBands) {
            edges.push_back(b.Top);
            edges.push_back(b.Bottom);
        }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    TRegion r;
    for (size_t i = 0; i + 1 < edges.size(); i++)
        r.AppendBand(edges[i], edges[i + 1], CombineRow(A.Row(edges[i]), B.Row(edges[i]), Mode));
    return r;
}

const std::vector<TRegion::TSpan>& TRegion::Row(int32_t Y) const
{
    // Binary search for the last band whose Top is at most Y; bands must be sorted by Top and must
    // not overlap.
    auto it = std::upper_bound(FBands.begin(), FBands.end(), Y, [](int32_t y, const TBand& b) { return y < b.Top; });
    if (it == FBands.begin())
        return EmptyRow;
    --it;
    return Y < it->Bottom ? it->Spans : EmptyRow;
}

// Spans are only queued here; Row, Contains and Bounds see them after Normalize.
void TRegion::AddSpan(int32_t Y, int32_t X1, int32_t X2)
{
    if (X1 >= X2 || Y < -RowLimit || Y >= RowLimit)
        return;
    FPending.push_back(TPending{Y, X1, X2});
}

// Every existing band is unrolled into one pending span per row, so the cost grows with rows times
// spans. The rows are then rebuilt one by one; overlapping spans are merged and equal adjacent
// rows fused by AppendBand.
void TRegion::Normalize()
{
    if (FPending.empty())
        return;
    // Fold the existing bands into the pending spans, then rebuild row by row.
    for (const TBand& b : FBands)
        for (int32_t y = b.Top; y < b.Bottom; y++)
            for (const TSpan& s : b.Spans)
                FPending.push_back(TPending{y, s.X1, s.X2});
    // Spans gathered row by row, left to right, need no sorting.
    auto before = [](const TPending& a, const TPending& b) { return a.Y != b.Y ? a.Y < b.Y : a.X1 < b.X1; };
    if (!std::is_sorted(FPending.begin(), FPending.end(), before))
        std::sort(FPending.begin(), FPending.end(), before);
    FBands.clear();
    size_t i = 0;
    while (i < FPending.size()) {
        int32_t y = FPending[i].Y;
        std::vector<TSpan> row;
        for (; i < FPending.size() && FPending[i].Y == y; i++)
            row.push_back(TSpan{FPending[i].X1, FPending[i].X2});
        SortAndMerge(row);
        AppendBand(y, y + 1, std::move(row));
    }
    FPending.clear();
    // Releases the pending buffer's memory, not just its contents.
    FPending.shrink_to_fit();
}

// SIMPLEREGION means one band with one span, that is a rectangle.
TRegionKind TRegion::Kind() const
{
    if (FBands.empty())
        return NULLREGION;
    return FBands.size() == 1 && FBands[0].Spans.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The leftmost and rightmost extents come from each band's first and last span, relying on sorted
// spans. An empty region gives a default TRect.
TRect TRegion::Bounds() const
{
    if (FBands.empty())
        return TRect{};
    int32_t l = INT32_MAX, r = INT32_MIN;
    for (const TBand& b : FBands) {
        l = std::min(l, b.Spans.front().X1);
        r = std::max(r, b.Spans.back().X2);
    }
    return TRect{l, Top(), r, Bottom()};
}

// X2 is exclusive, and so is each band's Bottom through Row.
bool TRegion::Contains(int32_t X, int32_t Y) const
{
    for (const TSpan& s : Row(Y))
        if (X >= s.X1 && X < s.X2)
            return true;
    return false;
}

// Columns shift within the coordinate clamp and rows within the row limit, and anything pushed
// flat against a limit is removed below.
void TRegion::Offset(int32_t DX, int32_t DY)
{
    for (TBand& b : FBands) {
        for (TSpan& s : b.Spans) {
            s.X1 = static_cast<int32_t>(ClampCoord(int64_t(s.X1) + DX));
            s.X2 = static_cast<int32_t>(ClampCoord(int64_t(s.X2) + DX));
        }
        b.Top = static_cast<int32_t>(std::clamp<int64_t>(int64_t(b.Top) + DY, -RowLimit, RowLimit));
        b.Bottom = static_cast<int32_t>(std::clamp<int64_t>(int64_t(b.Bottom) + DY, -RowLimit, RowLimit));
    }
    // Spans and bands pushed against the limits collapse.
    for (TBand& b : FBands) {
        b.Spans.erase(std::remove_if(b.Spans.begin(), b.Spans.end(), [](const TSpan& s) { return s.X1 >= s.X2; }),
                      b.Spans.end());
        // Clamping preserves order, but spans squeezed onto the same limit now touch and are
        // merged.
        SortAndMerge(b.Spans);
    }
    FBands.erase(std::remove_if(FBands.begin(), FBands.end(),
                                [](const TBand& b) { return b.Top >= b.Bottom || b.Spans.empty(); }),
                 FBands.end());
}

int64_t TRegion::Area() const
{
    int64_t a = 0;
    for (const TBand& b : FBands)
        for (const TSpan& s : b.Spans)
            a += (int64_t(s.X2) - s.X1) * (int64_t(b.Bottom) - b.Top);
    return a;
}

TRegion CreateRectRgn(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom)
{
    return TRegion::FromRect(Left, Top, Right, Bottom);
}

TRegion CreatePolygonRgn(const TPoint* Points, int32_t Count, TPolyFillMode Mode)
{
    return TRegion::FromPolygon(Points, Count, Mode);
}

TRegion CreateRoundRectRgn(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, int32_t EllipseWidth,
                           int32_t EllipseHeight)
{
    const double l = std::min(Left, Right), r = std::max(Left, Right);
    const double t = std::min(Top, Bottom), b = std::max(Top, Bottom);
    // Each radius is half the corner ellipse's size, capped at half the rectangle. Under one
    // pixel, the region is the plain rectangle.
    const double rx = std::min(std::abs(double(EllipseWidth)), r - l) / 2;
    const double ry = std::min(std::abs(double(EllipseHeight)), b - t) / 2;
    if (rx < 1 || ry < 1)
        return TRegion::FromRect(Left, Top, Right, Bottom);
    // Segments per quarter so that a chord strays at most a quarter pixel
    // from the arc (sagitta r * a^2 / 8).
    const double pi = 3.14159265358979323846;
    // A chord's sagitta of at most a quarter pixel allows an angle of sqrt(2 / r). Example: r = 50
    // gives 0.2, and (pi / 2) / 0.2 = 7.85 rounds up to 8 segments.
    const int n = static_cast<int>(std::clamp(std::ceil(pi / 2 / std::sqrt(2 / std::max(rx, ry))), 1.0, 1024.0));
    const struct {
        double cx, cy, from;
    } corners[4] = {{l + rx, t + ry, pi}, {r - rx, t + ry, 1.5 * pi}, {r - rx, b - ry, 0}, {l + rx, b - ry, 0.5 * pi}};
    std::vector<TPoint> pts;
    pts.reserve(static_cast<size_t>(4 * (n + 1)));
    for (const auto& c : corners)
        for (int k = 0; k <= n; k++) {
            const double a = c.from + (pi / 2) * k / n;
            pts.push_back(TPoint{static_cast<int32_t>(std::lround(c.cx + rx * std::cos(a))),
                                 static_cast<int32_t>(std::lround(c.cy + ry * std::sin(a)))});
        }
    // The joins along the top and bottom are horizontal edges and are skipped. The pixel-centre
    // rule leaves out the right column and bottom row as FromRect does.
    return TRegion::FromPolygon(pts.data(), static_cast<int32_t>(pts.size()), WINDING);
}

TRegionKind CombineRgn(TRegion& Dest, const TRegion& A, const TRegion& B, TRegionCombine Mode)
{
    // Combine builds the result before the assignment, so Dest may be the same region as A or B.
    Dest = TRegion::Combine(A, B, Mode);
    return Dest.Kind();
}

bool PtInRegion(const TRegion& Region, int32_t X, int32_t Y)
{
    // Right and bottom edges are exclusive, as in Contains.
    return Region.Contains(X, Y);
}
