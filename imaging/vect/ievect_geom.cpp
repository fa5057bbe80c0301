// Point reduction and the straight-edge core of polyline outlines.
#include "imaging/vect/ievect_geom.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "imaging/proc/vivezuzproc_magicwand.h"
#include "imaging/vect/ievect.h"
#include "platform/base/Numbers.h"

namespace {

double Dist2(const TPoint& a, const TPoint& b)
{
    const double dx = double(a.X) - b.X, dy = double(a.Y) - b.Y;
    return dx * dx + dy * dy;
}

// Squared distance from c to the segment a-b.
double SegDist2(const TPoint& c, const TPoint& a, const TPoint& b)
{
    const double vx = double(b.X) - a.X, vy = double(b.Y) - a.Y;
    const double wx = double(c.X) - a.X, wy = double(c.Y) - a.Y;
    const double d = wx * vx + wy * vy;
    const double len2 = vx * vx + vy * vy;
    if (d <= 0)
        return Dist2(c, a);
    if (d >= len2)
        return Dist2(c, b);
    const double t = d / len2;
    const double px = a.X + vx * t - c.X, py = a.Y + vy * t - c.Y;
    return px * px + py * py;
}

// The range simplification over k with an explicit stack: magic-wand outlines
// of large regions have enough points to overflow the call stack when each
// split peels off one point.
void SimplifyPolylineRange(const std::vector<TPoint>& k, std::vector<uint8_t>& keep, double tol2)
{
    std::vector<std::pair<size_t, size_t>> ranges;
    ranges.emplace_back(0, k.size() - 1);
    while (!ranges.empty()) {
        const auto [first, last] = ranges.back();
        ranges.pop_back();
        if (last <= first + 1)
            continue;
        double best = 0;
        size_t at = first;
        for (size_t c = first + 1; c < last; ++c) {
            const double d = SegDist2(k[c], k[first], k[last]);
            if (d > best) {
                best = d;
                at = c;
            }
        }
        if (best > tol2) {
            keep[at] = 1;
            // The first half is worked first, as the recursion would.
            ranges.emplace_back(at, last);
            ranges.emplace_back(first, at);
        }
    }
}

} // namespace

std::vector<TPoint> IEVReducePolyline(const std::vector<TPoint>& pts, double tol)
{
    if (pts.size() < 3)
        return pts;
    const double tol2 = tol * tol;
    std::vector<TPoint> k;
    k.reserve(pts.size());
    k.push_back(pts[0]);
    size_t lastKept = 0;
    for (size_t i = 1; i < pts.size(); ++i)
        if (Dist2(pts[i], k.back()) >= tol2) {
            k.push_back(pts[i]);
            lastKept = i;
        }
    if (lastKept != pts.size() - 1)
        k.push_back(pts.back());
    std::vector<uint8_t> keep(k.size(), 0);
    keep.front() = keep.back() = 1;
    SimplifyPolylineRange(k, keep, tol2);
    std::vector<TPoint> out;
    for (size_t i = 0; i < k.size(); ++i)
        if (keep[i])
            out.push_back(k[i]);
    return out;
}

std::vector<TPoint> IEVSimplifyPoints(std::vector<TPoint> pts, int32_t MaxPoints)
{
    MaxPoints = std::max<int32_t>(MaxPoints, 2);
    double tol = 0.1;
    do {
        pts = IEVReducePolyline(pts, tol);
        tol += 0.1;
    } while (int64_t(pts.size()) > MaxPoints);
    return pts;
}

static constexpr int64_t kMaxOutlineSteps = int64_t(1) << 24;

std::vector<TPoint> IEVOutlineSteps(const std::vector<TPoint>& pts)
{
    std::vector<TPoint> chain;
    if (pts.empty())
        return chain;
    // An outline far longer than any image's is not a pixel staircase (and
    // would take gigabytes to walk): it gives no chain.
    int64_t total = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const TPoint& a = pts[i];
        const TPoint& b = pts[(i + 1) % pts.size()];
        total += std::llabs(int64_t(b.X) - a.X) + std::llabs(int64_t(b.Y) - a.Y);
    }
    if (total > kMaxOutlineSteps)
        return chain;
    chain.reserve(size_t(total) + 1);
    chain.push_back(pts[0]);
    auto walkTo = [&](const TPoint& to) {
        // 4-connected line: from the current point, step along the axis that
        // keeps closest to the straight segment.
        const TPoint from = chain.back();
        const int64_t dx = int64_t(to.X) - from.X, dy = int64_t(to.Y) - from.Y;
        const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
        const int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
        int64_t ix = 0, iy = 0;
        TPoint p = from;
        while (ix < ax || iy < ay) {
            // Compare (ix + 0.5) / ax against (iy + 0.5) / ay without division.
            if (iy >= ay || (ix < ax && (2 * ix + 1) * ay < (2 * iy + 1) * ax)) {
                p.X += sx;
                ++ix;
            } else {
                p.Y += sy;
                ++iy;
            }
            chain.push_back(p);
        }
    };
    for (size_t i = 1; i < pts.size(); ++i)
        walkTo(pts[i]);
    walkTo(pts[0]);
    // The walk ends back on the first point, which the chain already starts with.
    chain.pop_back();
    return chain;
}

namespace {

struct TV2 {
    int64_t x = 0, y = 0;
};

inline int64_t Cross(const TV2& u, const TV2& w)
{
    return u.x * w.y - u.y * w.x;
}

inline TV2 Sub(const TV2& a, const TV2& b)
{
    return {a.x - b.x, a.y - b.y};
}

// Step codes as the outline gives them: 1 / -1 horizontal (x grows / falls,
// a diagonal step included), 2 / -2 vertical.
struct TCrack {
    int32_t dir = 0;
    TV2 mid;
};

struct TCone {
    TV2 b1, b2;
};

inline bool Inside(const TCone& c, const TV2& d)
{
    return Cross(d, c.b1) < 0 && Cross(c.b2, d) < 0;
}

inline bool Horizontal(int32_t dir)
{
    return dir == 1 || dir == -1;
}

// The two ends of a window, as vectors from v, ordered like cone bounds;
// false when v lies on the window's line (no cone through it).
bool WindowEnds(const TV2& a, const TV2& b, const TV2& v, TV2& w1, TV2& w2)
{
    w1 = Sub(a, v);
    w2 = Sub(b, v);
    if (Cross(w2, w1) == 0)
        return false;
    if (Cross(w2, w1) > 0)
        std::swap(w1, w2);
    return true;
}

// A window of 32 units centred on m, across (or along) the main direction.
void Window(const TV2& m, bool alongX, TV2& a, TV2& b)
{
    if (alongX) {
        a = {m.x - 16, m.y};
        b = {m.x + 16, m.y};
    } else {
        a = {m.x, m.y - 16};
        b = {m.x, m.y + 16};
    }
}

// One unit from p towards q along the window's axis.
TV2 Toward(const TV2& p, const TV2& q)
{
    TV2 r = p;
    if (q.x != p.x)
        r.x += q.x > p.x ? 1 : -1;
    else if (q.y != p.y)
        r.y += q.y > p.y ? 1 : -1;
    return r;
}

struct TEdge {
    int32_t last = 0;          // last accepted crack
    std::vector<TV2> ends;     // end candidates, grid units
};

class TJaggedCore {
  public:
    explicit TJaggedCore(std::vector<TCrack> cracks) : c_(std::move(cracks)), cones_(c_.size()) {}

    // Runs the edge that starts at crack s from the point v.
    void Run(int32_t s, const TV2& v, TEdge& e)
    {
        const int32_t n = int32_t(c_.size());
        e.ends.clear();
        auto endAt = [&](int32_t last) {
            e.last = last;
            e.ends.push_back(c_[last].mid);
        };
        const int32_t e1 = c_[s].dir;
        if (s + 1 >= n)
            return endAt(s);
        const int32_t e2 = c_[s + 1].dir;
        if (e2 == -e1)
            return endAt(s);
        int32_t last = s + 1, i = s + 2;
        int32_t mainDir, secDir;
        if (e1 == e2) {
            while (i < n && c_[i].dir == e1)
                last = i++;
            if (i >= n || c_[i].dir == -e1)
                return endAt(last);
            mainDir = e1;
            secDir = c_[i].dir;
        } else {
            if (i >= n || c_[i].dir == -e1 || c_[i].dir == -e2)
                return endAt(last);
            mainDir = c_[i].dir;
            secDir = mainDir == e1 ? e2 : e1;
        }
        const int32_t third = i;
        const bool mainH = Horizontal(mainDir);
        // The window across the main direction runs along y for a horizontal
        // main direction; the first window of a straight run lies along it.
        TV2 a, b, w1, w2;
        Window(c_[third].mid, e1 == e2 ? mainH : !mainH, a, b);
        if (!WindowEnds(a, b, v, w1, w2))
            return endAt(third - 1);
        TCone cone{w1, w2};
        cones_[third] = cone;
        last = third;
        bool prevSec = c_[third].dir == secDir;
        for (i = third + 1; i < n; ++i) {
            const int32_t d = c_[i].dir;
            if ((d != mainDir && d != secDir) || (d == secDir && prevSec))
                break;
            Window(c_[i].mid, !mainH, a, b);
            if (!WindowEnds(a, b, v, w1, w2))
                break;
            TCone nc = cone;
            bool r1 = false, r2 = false;
            if (Cross(nc.b2, w2) < 0) {
                nc.b2 = w2;
                r2 = true;
            }
            if (Cross(w1, nc.b1) < 0) {
                nc.b1 = w1;
                r1 = true;
            }
            if (Cross(nc.b2, nc.b1) >= 0)
                break;
            // The cone must keep at least one unit of the window beside the
            // bound that the window just set.
            if (r1 && !Inside(nc, Toward(w1, w2)))
                break;
            if (r2 && !Inside(nc, Toward(w2, w1)))
                break;
            cone = nc;
            cones_[i] = cone;
            last = i;
            prevSec = d == secDir;
        }
        // End candidates, giving up cracks from the end while none qualifies.
        for (int32_t l = last; l >= third; --l) {
            const TCone& k = cones_[l];
            const TV2 m = c_[l].mid;
            auto at = [&](int32_t off) { return mainH ? TV2{m.x, m.y + off} : TV2{m.x + off, m.y}; };
            if (Inside(k, Sub(m, v)))
                e.ends.push_back(m);
            for (int32_t off = 1; off <= 15; ++off) {
                if (Inside(k, Sub(at(off), v)))
                    e.ends.push_back(at(off));
                else if (Inside(k, Sub(at(-off), v)))
                    e.ends.push_back(at(-off));
            }
            if (!e.ends.empty()) {
                e.last = l;
                return;
            }
        }
        endAt(third - 1);
    }

    std::vector<TPoint> Vertices()
    {
        const int32_t n = int32_t(c_.size());
        std::vector<TV2> starts;
        // First candidates: the first crack's midpoint and the points towards
        // smaller x (horizontal crack) or larger y (vertical crack).
        const TV2 m0 = c_[0].mid;
        for (int32_t off = 0; off <= 15; ++off)
            starts.push_back(Horizontal(c_[0].dir) ? TV2{m0.x - off, m0.y} : TV2{m0.x, m0.y + off});
        std::vector<TPoint> out;
        auto add = [&](const TV2& p) { out.push_back({int32_t(p.x), int32_t(p.y)}); };
        int32_t s = 0;
        TEdge best, trial;
        for (;;) {
            int32_t bestLen = -1;
            size_t bestAt = 0;
            for (size_t k = 0; k < starts.size(); ++k) {
                Run(s, starts[k], trial);
                if (trial.last - s > bestLen) {
                    bestLen = trial.last - s;
                    bestAt = k;
                    std::swap(best, trial);
                }
            }
            add(starts[bestAt]);
            if (int32_t(out.size()) >= n)
                return {};
            if (best.last == n - 1) {
                add(best.ends.front());
                return out;
            }
            starts = best.ends;
            s = best.last;
        }
    }

  private:
    std::vector<TCrack> c_;
    std::vector<TCone> cones_; // the cone after each accepted crack of the edge
};

} // namespace

std::vector<TPoint> RemoveJaggedEdgesCore(const std::vector<TPoint>& chain)
{
    const size_t n = chain.size();
    if (n < 2)
        return {};
    std::vector<TCrack> cracks(n);
    for (size_t i = 0; i < n; ++i) {
        const TPoint& p = chain[i];
        const TPoint& q = chain[(i + 1) % n];
        TCrack& c = cracks[i];
        if (p.X == q.X)
            c.dir = q.Y > p.Y ? 2 : -2;
        else
            c.dir = q.X > p.X ? 1 : -1;
        // The chain runs along the region's boundary (corners of pixels), so
        // each step is itself a crack between an inside and an outside pixel.
        c.mid = {(int64_t(p.X) + q.X) * 16, (int64_t(p.Y) + q.Y) * 16};
    }
    return TJaggedCore(std::move(cracks)).Vertices();
}

std::vector<TPoint> IEVStraightenOutline(const std::vector<TPoint>& pts)
{
    if (pts.size() < 3)
        return {};
    std::vector<TPoint> v = RemoveJaggedEdgesCore(IEVOutlineSteps(pts));
    if (v.size() <= 2)
        return {};
    for (TPoint& p : v) {
        p.X /= 32;
        p.Y /= 32;
    }
    return v;
}

// ---- the view's polyline members ----

void TVivezUzVect::RecalcPolylineBox(TIEVObject& Obj)
{
    double zx, zy;
    CalcZxZyPolyline(Obj, zx, zy);
    int32_t x1 = IEVEmptyLow, y1 = IEVEmptyLow, x2 = IEVEmptyHigh, y2 = IEVEmptyHigh;
    int32_t bx1 = IEVEmptyLow, by1 = IEVEmptyLow, bx2 = IEVEmptyHigh, by2 = IEVEmptyHigh;
    for (const TPoint& p : Obj.PolyPoints) {
        const int32_t x = Round32((p.X - Obj.PolyBaseX1) * zx) + Obj.x1;
        const int32_t y = Round32((p.Y - Obj.PolyBaseY1) * zy) + Obj.y1;
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x);
        y2 = std::max(y2, y);
        bx1 = std::min(bx1, p.X);
        by1 = std::min(by1, p.Y);
        bx2 = std::max(bx2, p.X);
        by2 = std::max(by2, p.Y);
    }
    Obj.x1 = x1;
    Obj.y1 = y1;
    Obj.x2 = x2;
    Obj.y2 = y2;
    Obj.PolyBaseX1 = bx1;
    Obj.PolyBaseY1 = by1;
    Obj.PolyBaseX2 = bx2;
    Obj.PolyBaseY2 = by2;
}

void TVivezUzVect::DrawPolylinePoints(TCanvas* Canvas)
{
    if (!Canvas || FSelList.size() != 1)
        return;
    const TIEVObject* o = GetObj(FSelList.front());
    if (!o || o->Kind != iekPOLYLINE)
        return;
    Canvas->Brush.Color = static_cast<TColor>(0x0000FF);
    Canvas->Brush.Style = bsSolid;
    Canvas->Pen.Color = clBlack;
    Canvas->Pen.Style = psSolid;
    Canvas->Pen.Mode = pmCopy;
    Canvas->Pen.Width = 1;
    for (const TPoint& p : o->DrawnPoints)
        Canvas->Ellipse(p.X - 3, p.Y - 3, p.X + 3, p.Y + 3);
}

std::vector<TIEVDPoint> IEVPolylinePoints(const TVivezUzVect& View, const TIEVObject& Obj)
{
    double zx, zy;
    View.CalcZxZyPolyline(Obj, zx, zy);
    std::vector<TIEVDPoint> pts;
    pts.reserve(Obj.PolyPoints.size());
    for (const TPoint& p : Obj.PolyPoints)
        pts.push_back({(p.X - Obj.PolyBaseX1) * zx + Obj.x1, (p.Y - Obj.PolyBaseY1) * zy + Obj.y1});
    return pts;
}

namespace {

// The same points rounded to pixels.
std::vector<TPoint> MappedPoints(const TVivezUzVect& v, const TIEVObject& o)
{
    std::vector<TPoint> pts;
    for (const TIEVDPoint& p : IEVPolylinePoints(v, o))
        pts.push_back({Round32(p.X), Round32(p.Y)});
    return pts;
}

} // namespace

int TVivezUzVect::CreatePolygonFromEdge(int32_t X, int32_t Y, bool MaxFilter, int32_t Tolerance)
{
    TIEBitmap* image = GetIEBitmap();
    if (!image)
        return -1;
    const std::vector<TPoint> pts = _MakeMagicWandPoints(image, XScr2Bmp(X), YScr2Bmp(Y), MaxFilter, Tolerance);
    if (pts.empty())
        return -1;
    const int h = AddNewObject();
    if (TIEVObject* o = GetObj(h))
        o->Kind = iekPOLYLINE;
    SetObjPolylinePoints(h, pts);
    AddPolyLinePoint(h, pts.front().X, pts.front().Y);
    Update();
    return h;
}

void TVivezUzVect::SimplifyPolygon(int hobj, int32_t MaxPoints)
{
    const TIEVObject* o = GetObj(hobj);
    if (o && o->Kind == iekPOLYLINE) {
        const std::vector<TPoint> pts = IEVSimplifyPoints(MappedPoints(*this, *o), MaxPoints);
        SetObjPolylinePoints(hobj, pts);
    }
    Update();
}

bool TVivezUzVect::RemovePolygonJaggedEdges(int hobj)
{
    bool done = false;
    const TIEVObject* o = GetObj(hobj);
    if (o && o->Kind == iekPOLYLINE) {
        const std::vector<TPoint> v = IEVStraightenOutline(MappedPoints(*this, *o));
        if (!v.empty()) {
            SetObjPolylinePoints(hobj, v);
            done = true;
        }
    }
    Update();
    return done;
}

void IEVGrowRect(TRect& R, int32_t X, int32_t Y)
{
    R.Left = std::min(R.Left, X);
    R.Top = std::min(R.Top, Y);
    R.Right = std::max(R.Right, X);
    R.Bottom = std::max(R.Bottom, Y);
}
