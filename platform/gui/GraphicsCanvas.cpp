// The canvas: pens, brushes, lines, rectangles, polygons, pixels and copies,
// drawn by integer rules into the bitmap's pixel values.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/gui/GraphicsArc.h"
#include "platform/gui/GraphicsInternal.h"

namespace {

// The system's numbers of the binary raster operations, in TPenMode order;
// the number minus one is the truth table indexed by pen * 2 + destination.
constexpr uint8_t Rop2Codes[16] = {1, 16, 11, 6, 13, 4, 14, 5, 12, 3, 15, 2, 9, 8, 7, 10};

// Dash patterns of a thin pen, on and off lengths in pixels.
struct TDash {
    // Pattern length in use; entries at even indices are drawn lengths and entries at odd indices
    // are gaps, so len holds at most three on/off pairs.
    int n;
    int len[6];
};
// Returns null for every style without a pattern (solid, clear, inside frame and so on); DashOn
// treats null as always drawn.
const TDash* DashOf(TPenStyle s)
{
    static const TDash dash{2, {18, 6}}, dot{2, {3, 3}}, dashDot{4, {9, 6, 3, 6}}, dashDotDot{6, {9, 3, 3, 3, 3, 3}};
    switch (s) {
    case psDash:
        return &dash;
    case psDot:
        return &dot;
    case psDashDot:
        return &dashDot;
    case psDashDotDot:
        return &dashDotDot;
    default:
        return nullptr;
    }
}

// Decides whether step pos of a line falls on a drawn part of the pattern. pos counts from the
// segment's start point even when the segment is clipped, so clipping does not shift the dashes.
bool DashOn(const TDash* d, int64_t pos)
{
    if (!d)
        return true;
    int total = 0;
    for (int i = 0; i < d->n; i++)
        total += d->len[i];
    // pos wraps over the pattern's total length. For example, the dash pattern {18, 6} at pos 20
    // gives p = 20, which is past 18, leaving 2 inside the gap, so the pixel is off.
    int64_t p = pos % total;
    for (int i = 0; i < d->n; i++) {
        if (p < d->len[i])
            return (i & 1) == 0;
        p -= d->len[i];
    }
    return true;
}

// Hatch pattern bits of the brush styles, in brush (bitmap) coordinates.
bool HatchOn(TBrushStyle s, int32_t x, int32_t y)
{
    switch (s) {
    case bsHorizontal:
        return (y & 7) == 0;
    case bsVertical:
        return (x & 7) == 0;
    case bsFDiagonal:
        return ((x - y) & 7) == 0;
    case bsBDiagonal:
        return ((x + y) & 7) == 0;
    case bsCross:
        return (x & 7) == 0 || (y & 7) == 0;
    case bsDiagCross:
        return ((x - y) & 7) == 0 || ((x + y) & 7) == 0;
    default:
        return true;
    }
}

// C++ division truncates toward zero, and this rounds toward minus infinity instead. For example,
// -7 / 2 truncates to -3 with remainder -1; the signs differ, so the result becomes -4.
__int128 FloorDiv128(__int128 n, __int128 d)
{
    __int128 q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0)))
        q--;
    return q;
}

// The pixels of a thin line from (x0, y0) toward (x1, y1), end point left out:
// step k along the major axis puts the minor coordinate at the nearest pixel
// (halves toward the start). Only the steps that can land inside [0, W) x
// [0, H) are visited, so a line with far-away ends costs no more than one
// across the bitmap.
template <class F>
void LinePixels(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t W, int64_t H, F&& plot)
{
    // Works in 64-bit so callers can pass int32 ends padded by a pen width. The major axis is the
    // one with the larger extent, and x wins a tie.
    int64_t adx = std::llabs(x1 - x0), ady = std::llabs(y1 - y0);
    int64_t sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    bool xMajor = adx >= ady;
    int64_t n = xMajor ? adx : ady;  // steps; the end point (step n) is left out
    if (n == 0)
        return;
    // minorAt(k) is floor((2 k minor + major - 1) / (2 major)), the rounded minor offset. For
    // major 4 and minor 1, k = 2 gives 7 / 8 = 0 (the exact 0.5 rounds back toward the start), and
    // k = 3 gives 9 / 8 = 1.
    int64_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    auto minorAt = [&](int64_t k) {
        return static_cast<int64_t>(FloorDiv128(__int128(2) * k * minor + major - 1, __int128(2) * major));
    };
    // The k range where the major coordinate is inside.
    int64_t m0 = xMajor ? x0 : y0, ms = xMajor ? sx : sy, mLimit = xMajor ? W : H;
    // For a forward step the major coordinate m0 + k must lie in [0, limit - 1]; for a backward
    // step m0 - k must. Solving each for k gives these bounds before they are clamped to the
    // line's own steps [0, n - 1].
    int64_t kLo, kHi;  // inclusive
    if (ms > 0) {
        kLo = -m0;
        kHi = mLimit - 1 - m0;
    } else {
        kLo = m0 - (mLimit - 1);
        kHi = m0;
    }
    kLo = std::max<int64_t>(kLo, 0);
    kHi = std::min<int64_t>(kHi, n - 1);
    if (kLo > kHi)
        return;
    // Narrow by the minor coordinate too: it moves by at most one per step.
    int64_t n0 = xMajor ? y0 : x0, ns = xMajor ? sy : sx, nLimit = xMajor ? H : W;
    // A minor extent of zero means a horizontal or vertical line, so only the fixed minor
    // coordinate needs testing, in the else branch.
    if (minor > 0) {
        // Offsets along the minor axis that are inside: [oLo, oHi].
        int64_t oLo = ns > 0 ? -n0 : n0 - (nLimit - 1), oHi = ns > 0 ? nLimit - 1 - n0 : n0;
        if (oHi < 0)
            return;
        oLo = std::max<int64_t>(oLo, 0);
        // minorAt(k) >= oLo needs k >= about oLo * major / minor.
        auto kAt = [&](int64_t o) { return static_cast<int64_t>(std::min<__int128>(__int128(o) * major / minor, INT64_MAX / 2)); };
        // kAt is only approximate because of rounding, so two steps of slack go on each side. The
        // per-pixel bounds test in the loop still rejects anything outside.
        int64_t kA = std::max<int64_t>(kLo, kAt(oLo) - 2);
        int64_t kB = std::min<int64_t>(kHi, kAt(oHi + 1) + 2);
        kLo = kA;
        kHi = kB;
    } else if (n0 < 0 || n0 >= nLimit) {
        return;
    }
    if (kLo > kHi)
        return;
    // minorAt stepped along: o = floor(num / den) with remainder rem, num
    // growing by 2 * minor per step (never more than den, so o moves by at
    // most one).
    const int64_t den = 2 * major, step = 2 * minor;
    int64_t o = minorAt(kLo);
    // The starting remainder is computed once from the exact formula, which keeps the stepped o
    // identical to minorAt(k) for every later k.
    int64_t rem = static_cast<int64_t>(__int128(2) * kLo * minor + major - 1 - __int128(o) * den);
    for (int64_t k = kLo; k <= kHi; k++) {
        int64_t x = xMajor ? x0 + sx * k : x0 + sx * o;
        int64_t y = xMajor ? y0 + sy * o : y0 + sy * k;
        if (x >= 0 && x < W && y >= 0 && y < H)
            plot(x, y, k);
        rem += step;
        if (rem >= den) {
            rem -= den;
            o++;
        }
    }
}

}  // namespace

// --- pixel operations ------------------------------------------------------

uint32_t TCanvasDrawer::ValueMask(const TBitmap& Bitmap)
{
    // Masks a pixel value to the bits its format stores. Any format not listed, 24-bit included,
    // keeps 24 bits.
    switch (Bitmap.PixelFormat()) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 0x0F;
    case pf8bit:
        return 0xFF;
    case pf15bit:
        return 0x7FFF;
    case pf16bit:
        return 0xFFFF;
    default:
        return 0xFFFFFF;
    }
}

// Applies a binary raster operation to pen value P and destination D, bitwise across all 32 bits;
// callers mask the result afterwards.
uint32_t TCanvasDrawer::Rop2(TPenMode Mode, uint32_t P, uint32_t D)
{
    // Mode & 15 keeps the index inside Rop2Codes.
    unsigned table = Rop2Codes[Mode & 15] - 1u;
    switch (table) {
    case 12:
        return P;
    case 10:
        return D;
    case 6:
        return P ^ D;
    case 5:
        return ~D;
    default:
        break;
    }
    // General case: OR together the minterm of each truth-table bit that is set, where bit i
    // stands for pen (i & 2) and destination (i & 1). For example, table 12 sets bits 2 and 3, and
    // P&~D | P&D gives P, which is the first shortcut above.
    uint32_t r = 0;
    for (unsigned i = 0; i < 4; i++)
        if ((table >> i) & 1)
            r |= ((i & 2) ? P : ~P) & ((i & 1) ? D : ~D);
    return r;
}

// The ternary form of Rop2, with pattern, source and destination. Bit i of the table covers P = (i
// & 4), S = (i & 2) and D = (i & 1).
uint32_t TCanvasDrawer::Rop3(TCopyMode Rop, uint32_t P, uint32_t S, uint32_t D)
{
    // The truth table sits in bits 16 to 23 of the copy mode. The shortcuts are tables whose
    // minterm sum reduces to one operand, an XOR or a NOT.
    unsigned table = (Rop >> 16) & 0xFF;
    switch (table) {
    case 0xCC:
        return S;
    case 0x66:
        return S ^ D;
    case 0xF0:
        return P;
    case 0x55:
        return ~D;
    default:
        break;
    }
    uint32_t r = 0;
    for (unsigned i = 0; i < 8; i++)
        if ((table >> i) & 1)
            r |= ((i & 4) ? P : ~P) & ((i & 2) ? S : ~S) & ((i & 1) ? D : ~D);
    return r;
}

// Requires both the bitmap bounds and, when a clip is set, membership in the clip region. The
// bounds test comes first, so the int32 casts only see in-range values.
bool TCanvasDrawer::Visible(const TCanvas& Canvas, int64_t X, int64_t Y)
{
    const TBitmap* b = Canvas.FBitmap;
    if (X < 0 || Y < 0 || X >= b->Width() || Y >= b->Height())
        return false;
    return !Canvas.FHasClip || Canvas.FClip.Contains(static_cast<int32_t>(X), static_cast<int32_t>(Y));
}

TRect TCanvasDrawer::BitmapRect(const TCanvas& Canvas)
{
    return TRect{0, 0, Canvas.FBitmap->Width(), Canvas.FBitmap->Height()};
}

// Paints [X1, X2) on row Y. VisibleSpans hands over the visible pieces [a, e) after bitmap and
// clip limits, so every write below is in range.
void TCanvasDrawer::PaintSpan(TCanvas& Canvas, int64_t Y, int64_t X1, int64_t X2, uint32_t Value, TPenMode Mode)
{
    TBitmap& b = *Canvas.FBitmap;
    VisibleSpans(Canvas, Y, X1, X2, [&](int32_t a, int32_t e) {
        auto y = static_cast<int32_t>(Y);
        // Fast path for a plain copy into 24-bit rows. The three words repeat the value's three
        // bytes across four consecutive pixels, so one 12-byte memcpy fills four pixels.
        if (Mode == pmCopy && b.PixelFormat() == pf24bit) {
            // Four pixels are three 32-bit words.
            auto* p = static_cast<uint8_t*>(b.ScanLine(y)) + 3 * int64_t(a);
            const uint32_t v = Value & 0xFFFFFF;
            const uint32_t w[3] = {v | (v << 24), (v >> 8) | (v << 16), (v >> 16) | (v << 8)};
            int32_t x = a;
            for (; x + 4 <= e; x += 4, p += 12)
                std::memcpy(p, w, 12);
            for (; x < e; x++, p += 3) {
                p[0] = static_cast<uint8_t>(v);
                p[1] = static_cast<uint8_t>(v >> 8);
                p[2] = static_cast<uint8_t>(v >> 16);
            }
            return;
        }
        // Other modes and formats go pixel by pixel: read, combine with Rop2, then mask to the
        // format's width.
        uint32_t mask = ValueMask(b);
        for (int32_t x = a; x < e; x++)
            b.SetPixelValue(x, y, Rop2(Mode, Value, b.GetPixelValue(x, y)) & mask);
    });
}

void TCanvasDrawer::PaintRegion(TCanvas& Canvas, const TRegion& Region, uint32_t Value, TPenMode Mode)
{
    // Rows are limited to [0, Height) here; PaintSpan limits the columns.
    for (int32_t y = std::max(Region.Top(), 0); y < std::min(Region.Bottom(), Canvas.FBitmap->Height()); y++)
        for (const TRegion::TSpan& s : Region.Row(y))
            PaintSpan(Canvas, y, s.X1, s.X2, Value, Mode);
}

// Fills a region with the canvas brush, combining with Mode. A clear brush leaves the pixels
// untouched.
void TCanvasDrawer::BrushRegion(TCanvas& Canvas, const TRegion& Region, TPenMode Mode)
{
    const TBrush& br = Canvas.Brush;
    if (br.Style == bsClear)
        return;
    TBitmap& b = *Canvas.FBitmap;
    uint32_t value = b.ColorToPixel(br.Color);
    if (br.Style == bsSolid) {
        PaintRegion(Canvas, Region, value, Mode);
        return;
    }
    // Hatched brushes write only the pixels where HatchOn is true and leave the others as they
    // were. The test uses bitmap coordinates, so hatches line up across separate shapes.
    uint32_t mask = ValueMask(b);
    for (int32_t y = std::max(Region.Top(), 0); y < std::min(Region.Bottom(), b.Height()); y++)
        for (const TRegion::TSpan& s : Region.Row(y))
            VisibleSpans(Canvas, y, s.X1, s.X2, [&](int32_t a, int32_t e) {
                for (int32_t x = a; x < e; x++)
                    if (HatchOn(br.Style, x, y))
                        b.SetPixelValue(x, y, Rop2(Mode, value, b.GetPixelValue(x, y)) & mask);
            });
}

// Draws one pen segment from (X0, Y0) toward (X1, Y1). A thin pen leaves out the end point; a wide
// pen includes it.
void TCanvasDrawer::PenSegment(TCanvas& Canvas, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1)
{
    const TPen& pen = Canvas.Pen;
    if (pen.Style == psClear)
        return;
    TBitmap& b = *Canvas.FBitmap;
    uint32_t mask = ValueMask(b);
    uint32_t value = b.ColorToPixel(pen.Color);
    if (pen.Width <= 1) {
        const TDash* dash = DashOf(pen.Style);
        // The gaps of a dashed pen show the brush colour unless the brush is clear.
        bool gaps = dash && Canvas.Brush.Style != bsClear;
        // Gap pixels use the brush colour with the pen's mode. When gaps is false they are skipped
        // entirely.
        uint32_t gapValue = gaps ? b.ColorToPixel(Canvas.Brush.Color) : 0;
        // The direct-write path applies only to a solid copying pen with no clip region, because
        // it skips the Visible test and writes straight into the rows.
        if (!dash && pen.Mode == pmCopy && b.PixelFormat() == pf24bit && !Canvas.FHasClip) {
            // The common solid copy into 24-bit pixels, straight into the rows.
            const auto v0 = static_cast<uint8_t>(value), v1 = static_cast<uint8_t>(value >> 8),
                       v2 = static_cast<uint8_t>(value >> 16);
            if (b.Width() <= 0 || b.Height() <= 0)
                return;
            auto* rows = static_cast<uint8_t*>(b.ScanLine(0));
            // The row stride is the byte distance between row 0 and row 1. It is a signed pointer
            // difference, so it also holds when rows run backward in memory; a one-row bitmap
            // never needs it.
            const int64_t stride = b.Height() > 1 ? static_cast<uint8_t*>(b.ScanLine(1)) - rows : 0;
            LinePixels(X0, Y0, X1, Y1, b.Width(), b.Height(), [&](int64_t x, int64_t y, int64_t) {
                uint8_t* p = rows + y * stride + 3 * x;
                p[0] = v0;
                p[1] = v1;
                p[2] = v2;
            });
            return;
        }
        // k, the step from the segment start, drives the dash phase, so each segment starts its
        // pattern afresh.
        LinePixels(X0, Y0, X1, Y1, b.Width(), b.Height(), [&](int64_t x, int64_t y, int64_t k) {
            bool on = DashOn(dash, k);
            if ((!on && !gaps) || !Visible(Canvas, x, y))
                return;
            auto xi = static_cast<int32_t>(x), yi = static_cast<int32_t>(y);
            b.SetPixelValue(xi, yi, Rop2(pen.Mode, on ? value : gapValue, b.GetPixelValue(xi, yi)) & mask);
        });
        return;
    }
    // A wide pen: a disc of the pen's width at every point of the centre line,
    // end point included (round ends), gathered first so that each pixel is
    // combined once.
    int32_t w = std::min(pen.Width, 4096);
    // The disc is w rows tall, and each row is stored as a span offset by r so it sits around the
    // centre pixel. For example, w = 3 (r = 1) gives {-1, 2} on all three rows, a 3 x 3 block. w =
    // 2 gives {-1, 1} on rows y - 1 and y, so even widths extend up and to the left.
    int32_t r = w / 2;
    std::vector<TRegion::TSpan> disc(static_cast<size_t>(w));
    for (int32_t i = 0; i < w; i++) {
        // Row i of a w x w disc centred on the pixel: centre distance test.
        double dy = i - (w - 1) / 2.0;
        // half is the half-width of a circle of diameter w at this row's centre. Clamping at 0
        // avoids a negative square root at the top and bottom rows.
        double half = std::sqrt(std::max(0.0, (w / 2.0) * (w / 2.0) - dy * dy));
        auto x1 = static_cast<int32_t>(std::ceil((w - 1) / 2.0 - half));
        auto x2 = static_cast<int32_t>(std::floor((w - 1) / 2.0 + half)) + 1;
        disc[i] = {x1 - r, x2 - r};
    }
    // Copying the same value twice changes nothing, so a copying pen paints
    // each disc as it goes; other modes gather the shape first.
    const bool direct = pen.Mode == pmCopy;
    TRegion shape;
    auto stamp = [&](int64_t x, int64_t y) {
        for (int32_t i = 0; i < w; i++) {
            if (disc[i].X1 >= disc[i].X2)
                continue;
            if (direct)
                PaintSpan(Canvas, y + i - r, x + disc[i].X1, x + disc[i].X2, value, pmCopy);
            else
                shape.AddSpan(static_cast<int32_t>(y + i - r), static_cast<int32_t>(x + disc[i].X1),
                              static_cast<int32_t>(x + disc[i].X2));
        }
    };
    // Visit the centre line over a bitmap grown by the pen's width, offset back.
    int64_t pad = w;
    // LinePixels drops points outside its grid. Padding the grid by w lets centres just off the
    // bitmap still stamp discs that reach into it, and subtracting pad restores real coordinates.
    LinePixels(int64_t(X0) + pad, int64_t(Y0) + pad, int64_t(X1) + pad, int64_t(Y1) + pad, b.Width() + 2 * pad,
               b.Height() + 2 * pad, [&](int64_t x, int64_t y, int64_t) { stamp(x - pad, y - pad); });
    // LinePixels leaves out the end point, so its disc is stamped here, but only if the end is
    // within pad of the bitmap.
    if (X1 + pad >= 0 && Y1 + pad >= 0 && X1 < b.Width() + pad && Y1 < b.Height() + pad)
        stamp(X1, Y1);
    if (direct)
        return;
    // The gathered discs overlap where neighbours meet. The region is normalized before
    // PaintRegion reads its rows.
    shape.Normalize();
    PaintRegion(Canvas, shape, value, pen.Mode);
    (void)mask;
}

// --- the canvas ------------------------------------------------------------

namespace {

// The pixels of R that can be seen; shapes are built only there.
TRegion VisibleRect(const TCanvas& Canvas, int64_t L, int64_t T, int64_t R, int64_t B)
{
    // Clipping to the bitmap first keeps the int32 casts and the region's size bounded, whatever
    // the requested rectangle.
    TRect b = TCanvasDrawer::BitmapRect(Canvas);
    L = std::max<int64_t>(L, b.Left);
    T = std::max<int64_t>(T, b.Top);
    R = std::min<int64_t>(R, b.Right);
    B = std::min<int64_t>(B, b.Bottom);
    if (L >= R || T >= B)
        return TRegion();
    return TRegion::FromRect(static_cast<int32_t>(L), static_cast<int32_t>(T), static_cast<int32_t>(R),
                             static_cast<int32_t>(B));
}

}  // namespace

TCanvas::TCanvas(TBitmap* Bitmap) : FBitmap(Bitmap) {}
TCanvas::~TCanvas() = default;

// Runs the canvas's OnChange handler, if any, before notifying the bitmap. Each drawing method
// calls it once after all its pixels are written.
void TCanvas::Changed()
{
    if (OnChange)
        OnChange(this);
    FBitmap->Changed();
}

void TCanvas::MoveTo(int32_t X, int32_t Y)
{
    FPenPos = TPoint{X, Y};
}

// The pixel at (X, Y) is not drawn by a thin pen, yet it becomes the start of the next LineTo.
void TCanvas::LineTo(int32_t X, int32_t Y)
{
    TCanvasDrawer::PenSegment(*this, FPenPos.X, FPenPos.Y, X, Y);
    FPenPos = TPoint{X, Y};
    Changed();
}

// Fewer than two points draws nothing and reports no change. Shared vertices are drawn once for
// thin pens, because each segment leaves out its end and the next starts there.
void TCanvas::Polyline(const TPoint* Points, int32_t Count)
{
    if (!Points || Count < 2)
        return;
    // The last point is never drawn by a thin pen, since it is only ever an end point.
    for (int32_t i = 0; i + 1 < Count; i++)
        TCanvasDrawer::PenSegment(*this, Points[i].X, Points[i].Y, Points[i + 1].X, Points[i + 1].Y);
    Changed();
}

// The fill is built only within the bitmap, and edges are drawn afterwards over it. Two points
// still produce a closed pair of edges, back and forth.
void TCanvas::Polygon(const TPoint* Points, int32_t Count)
{
    if (!Points || Count < 2)
        return;
    TRect within = TCanvasDrawer::BitmapRect(*this);
    // The brush fill combines using the pen's mode, not pmCopy.
    TCanvasDrawer::BrushRegion(*this, TRegion::FromPolygon(Points, Count, PolyFillMode, &within), Pen.Mode);
    // The modulo closes the outline from the last point back to the first.
    for (int32_t i = 0; i < Count; i++) {
        const TPoint& a = Points[i];
        const TPoint& e = Points[(i + 1) % Count];
        TCanvasDrawer::PenSegment(*this, a.X, a.Y, e.X, e.Y);
    }
    Changed();
}

// Corners may come in either order and are ordered after clamping.
void TCanvas::Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2)
{
    X1 = ClampCoord(X1);
    Y1 = ClampCoord(Y1);
    X2 = ClampCoord(X2);
    Y2 = ClampCoord(Y2);
    if (X1 > X2)
        std::swap(X1, X2);
    if (Y1 > Y2)
        std::swap(Y1, Y2);
    // For example, Rectangle(0, 0, 10, 10) with a clear pen fills x and y from 0 to 8, which is 9
    // by 9 pixels.
    if (Pen.Style == psClear) {
        // Without a pen the fill stops one pixel short on the right and bottom.
        TCanvasDrawer::BrushRegion(*this, VisibleRect(*this, X1, Y1, X2 - 1, Y2 - 1), Pen.Mode);
        Changed();
        return;
    }
    // For width 1 or psInsideFrame the frame lies wholly inside the box, w pixels thick. Otherwise
    // the pen is centred on the lines x = X1, x = X2 - 1 and so on. For example, w = 3 on (0, 0,
    // 10, 10) gives outer {-1, -1, 11, 11} and inner {2, 2, 8, 8}.
    int32_t w = std::clamp(Pen.Width, 1, 4096);
    TRect outer, inner;
    if (Pen.Style == psInsideFrame || w == 1) {
        outer = TRect{X1, Y1, X2, Y2};
        inner = TRect{X1 + w, Y1 + w, X2 - w, Y2 - w};
    } else {
        outer = TRect{X1 - w / 2, Y1 - w / 2, X2 - 1 + (w + 1) / 2, Y2 - 1 + (w + 1) / 2};
        inner = TRect{X1 + (w + 1) / 2, Y1 + (w + 1) / 2, X2 - 1 - w / 2, Y2 - 1 - w / 2};
    }
    // An inverted inner rectangle, as in a frame thicker than half the box, leaves no inside to
    // fill.
    TRegion in = inner.IsEmpty() ? TRegion() : VisibleRect(*this, inner.Left, inner.Top, inner.Right, inner.Bottom);
    TCanvasDrawer::BrushRegion(*this, in, Pen.Mode);
    // Only a thin dashed pen goes through PenSegment. Each side leaves out its end, which the next
    // side starts on, so each corner is drawn once and the pattern restarts on each side.
    if (w == 1 && DashOf(Pen.Style)) {
        // A dashed frame runs as four lines, clockwise from the top-left.
        TCanvasDrawer::PenSegment(*this, X1, Y1, X2 - 1, Y1);
        TCanvasDrawer::PenSegment(*this, X2 - 1, Y1, X2 - 1, Y2 - 1);
        TCanvasDrawer::PenSegment(*this, X2 - 1, Y2 - 1, X1, Y2 - 1);
        TCanvasDrawer::PenSegment(*this, X1, Y2 - 1, X1, Y1);
    } else {
        // The frame is the outer rectangle minus the inside, so the two never overlap and each
        // pixel is combined once.
        TRegion frame =
            TRegion::Combine(VisibleRect(*this, outer.Left, outer.Top, outer.Right, outer.Bottom), in, RGN_DIFF);
        TCanvasDrawer::PaintRegion(*this, frame, FBitmap->ColorToPixel(Pen.Color), Pen.Mode);
    }
    Changed();
}

// Fills the rectangle minus its right/bottom edge in the brush's style, always copying and
// regardless of the pen.
void TCanvas::FillRect(const TRect& R)
{
    TCanvasDrawer::BrushRegion(*this, VisibleRect(*this, R.Left, R.Top, R.Right, R.Bottom), pmCopy);
    Changed();
}

// Draws a one-pixel border just inside Rc, right and bottom edges exclusive. An empty rectangle
// draws nothing.
void TCanvas::FrameRect(const TRect& Rc)
{
    if (Rc.IsEmpty())
        return;
    TRect R{ClampCoord(Rc.Left), ClampCoord(Rc.Top), ClampCoord(Rc.Right), ClampCoord(Rc.Bottom)};
    TRegion outer = VisibleRect(*this, R.Left, R.Top, R.Right, R.Bottom);
    TRegion inner = VisibleRect(*this, R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
    // The brush is swapped for a solid one of the same colour so that hatched brushes still give
    // an unbroken border. The second swap restores the caller's brush.
    TBrush solid{Brush.Color, bsSolid};
    std::swap(solid, Brush);
    TCanvasDrawer::BrushRegion(*this, TRegion::Combine(outer, inner, RGN_DIFF), pmCopy);
    std::swap(solid, Brush);
    Changed();
}

namespace {

// Qt's rasteriser, which renders curves, works in a narrower fixed-point range.
constexpr int64_t QtCoordLimit = int64_t(1) << 23;

// An ellipse's box within that range, corners ordered.
void CurveBox(int32_t& X1, int32_t& Y1, int32_t& X2, int32_t& Y2)
{
    // ClampCoord with QtCoordLimit keeps the ellipse's box inside the narrower range that
    // CurveBox's own comment attributes to the curve rasteriser.
    X1 = ClampCoord(X1, QtCoordLimit);
    Y1 = ClampCoord(Y1, QtCoordLimit);
    X2 = ClampCoord(X2, QtCoordLimit);
    Y2 = ClampCoord(Y2, QtCoordLimit);
    if (X1 > X2)
        std::swap(X1, X2);
    if (Y1 > Y2)
        std::swap(Y1, Y2);
}

}  // namespace

// The interior and the outline are built only within the bitmap rectangle.
void TCanvas::Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2)
{
    CurveBox(X1, Y1, X2, Y2);
    TRect within = TCanvasDrawer::BitmapRect(*this);
    const int32_t penWidth = std::clamp(Pen.Width, 1, 4096);
    // For copy mode with a solid or clear brush, spans go to PaintSpan as they are produced and no
    // regions are kept. The outline is painted after the interior, so it wins where they overlap.
    if (Pen.Mode == pmCopy && (Brush.Style == bsSolid || Brush.Style == bsClear)) {
        // Copied solid colours go straight from the shapes' spans into the
        // pixels, the outline over the inside.
        const uint32_t brush = FBitmap->ColorToPixel(Brush.Color), pen = FBitmap->ColorToPixel(Pen.Color);
        const TCanvasDrawer::TSpanSink fill = [&](int32_t Y, int32_t A, int32_t E) {
            TCanvasDrawer::PaintSpan(*this, Y, A, E, brush, pmCopy);
        };
        const TCanvasDrawer::TSpanSink outline = [&](int32_t Y, int32_t A, int32_t E) {
            TCanvasDrawer::PaintSpan(*this, Y, A, E, pen, pmCopy);
        };
        if (Brush.Style == bsSolid)
            TCanvasDrawer::EllipseInterior(X1, Y1, X2, Y2, within, &fill);
        if (Pen.Style != psClear)
            TCanvasDrawer::EllipseOutline(X1, Y1, X2, Y2, penWidth, within, &outline);
        Changed();
        return;
    }
    // A clear brush paints nothing inside.
    TRegion inside =
        Brush.Style == bsClear ? TRegion() : TCanvasDrawer::EllipseInterior(X1, Y1, X2, Y2, within);
    // With no pen, the brush combines using the pen's mode over the whole interior.
    if (Pen.Style == psClear) {
        TCanvasDrawer::BrushRegion(*this, inside, Pen.Mode);
    } else {
        TRegion outline = TCanvasDrawer::EllipseOutline(X1, Y1, X2, Y2, penWidth, within);
        // Copied pixels under the outline are overwritten by it anyway; other
        // modes must combine each pixel once.
        TCanvasDrawer::BrushRegion(*this, Pen.Mode == pmCopy ? inside : TRegion::Combine(inside, outline, RGN_DIFF),
                                   Pen.Mode);
        TCanvasDrawer::PaintRegion(*this, outline, FBitmap->ColorToPixel(Pen.Color), Pen.Mode);
    }
    Changed();
}

// Returns false only for a null canvas. A clear pen returns true without drawing or calling
// Changed.
bool Arc(TCanvas* Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4,
         int32_t Y4)
{
    if (!Canvas)
        return false;
    const TPen& Pen = Canvas->Pen;
    CurveBox(X1, Y1, X2, Y2);
    constexpr int64_t limit = QtCoordLimit;
    if (Pen.Style == psClear)
        return true;
    // Each pixel of the outline is combined once, so its spans go straight into the pixels.
    const uint32_t value = Canvas->Bitmap()->ColorToPixel(Pen.Color);
    const TCanvasDrawer::TSpanSink paint = [&](int32_t Y, int32_t A, int32_t E) {
        TCanvasDrawer::PaintSpan(*Canvas, Y, A, E, value, Pen.Mode);
    };
    // The two radial points are clamped to the same limit as the box before the outline is traced
    // within the bitmap.
    TCanvasDrawer::ArcOutline(X1, Y1, X2, Y2, ClampCoord(X3, limit), ClampCoord(Y3, limit), ClampCoord(X4, limit),
                              ClampCoord(Y4, limit), std::clamp(Pen.Width, 1, 4096), TCanvasDrawer::BitmapRect(*Canvas),
                              &paint);
    Canvas->Changed();
    return true;
}

// Returns -1 outside the bitmap. The clip region is not consulted, unlike in SetPixels.
TColor TCanvas::Pixels(int32_t X, int32_t Y) const
{
    if (X < 0 || Y < 0 || X >= FBitmap->Width() || Y >= FBitmap->Height())
        return -1;
    return FBitmap->PixelColor(X, Y);
}

// Points outside the bitmap or clip are ignored. The colour is written as a plain pixel value,
// without the pen mode.
void TCanvas::SetPixels(int32_t X, int32_t Y, TColor Color)
{
    if (!TCanvasDrawer::Visible(*this, X, Y))
        return;
    FBitmap->SetPixelValue(X, Y, FBitmap->ColorToPixel(Color));
    Changed();
}

// The region is copied, so later changes to the caller's region do not affect clipping. A null
// pointer removes the clip.
void TCanvas::SetClipRegion(const TRegion* Region)
{
    FHasClip = Region != nullptr;
    FClip = Region ? *Region : TRegion();
}

// Gives the bitmap rectangle, narrowed to the clip's bounds when a clip is set. An empty
// intersection comes back as TRect{} rather than an inverted rectangle.
TRect TCanvas::ClipRect() const
{
    TRect r = TCanvasDrawer::BitmapRect(*this);
    if (!FHasClip)
        return r;
    TRect c = FClip.Bounds();
    TRect out{std::max(r.Left, c.Left), std::max(r.Top, c.Top), std::min(r.Right, c.Right),
              std::min(r.Bottom, c.Bottom)};
    if (out.IsEmpty())
        return TRect{};
    return out;
}

// Returns RGN_ERROR for a null canvas. Clearing the clip reports SIMPLEREGION, otherwise the given
// region's kind.
TRegionKind SelectClipRgn(TCanvas* Canvas, const TRegion* Region)
{
    if (!Canvas)
        return RGN_ERROR;
    Canvas->SetClipRegion(Region);
    return Region ? Region->Kind() : SIMPLEREGION;
}

// --- copies ----------------------------------------------------------------

namespace {

// Compares each truth-table bit where S is 1 with the matching bit where S is 0, for every pattern
// and destination combination. If all pairs agree, the result does not depend on the source.
bool RopUsesSource(TCopyMode Rop)
{
    unsigned t = (Rop >> 16) & 0xFF;
    // 0x33 selects bits 0, 1, 4 and 5, the S = 0 bits; shifting by two lines them up with their S
    // = 1 partners.
    return ((t >> 2) & 0x33) != (t & 0x33);
}

}  // namespace

// Returns false for a null destination, or a null source when the operation reads one. Zero sizes
// draw nothing and return true.
bool StretchBlt(TCanvas* Dest, int32_t X, int32_t Y, int32_t Width, int32_t Height, TCanvas* Source, int32_t XSrc,
                int32_t YSrc, int32_t WidthSrc, int32_t HeightSrc, TCopyMode Rop)
{
    if (!Dest)
        return false;
    bool usesSource = RopUsesSource(Rop);
    if (usesSource && !Source)
        return false;
    if (Width == 0 || Height == 0 || (usesSource && (WidthSrc == 0 || HeightSrc == 0)))
        return true;
    TBitmap& db = *Dest->Bitmap();

    // A copy within one bitmap reads from a snapshot, so overlapping areas come out right.
    TBitmap snapshot;
    // sb stays null when the operation ignores the source, and every later read of it is guarded
    // by usesSource or by a path that only applies with a source.
    const TBitmap* sb = nullptr;
    if (usesSource) {
        sb = Source->Bitmap();
        if (sb == &db) {
            snapshot.Assign(sb);
            sb = &snapshot;
        }
    }

    // Mirroring: a negative size on one side only flips that axis.
    bool flipX = (Width < 0) != (usesSource && WidthSrc < 0);
    // Negative sizes on both sides cancel out, so there is no flip.
    bool flipY = (Height < 0) != (usesSource && HeightSrc < 0);
    // A negative size counts back from the given corner. For example, X = 10 with Width = -4 gives
    // dx0 = 7 and dw = 4, covering columns 7 to 10.
    int64_t dx0 = Width < 0 ? int64_t(X) + Width + 1 : X, dw = std::llabs(Width);
    int64_t dy0 = Height < 0 ? int64_t(Y) + Height + 1 : Y, dh = std::llabs(Height);
    int64_t sx0 = 0, sw = 1, sy0 = 0, sh = 1;
    if (usesSource) {
        sx0 = WidthSrc < 0 ? int64_t(XSrc) + WidthSrc + 1 : XSrc;
        sw = std::llabs(WidthSrc);
        sy0 = HeightSrc < 0 ? int64_t(YSrc) + HeightSrc + 1 : YSrc;
        sh = std::llabs(HeightSrc);
    }
    // Box averaging is used only when shrinking into a destination of at least 16 bits per pixel,
    // and only when the stretch mode is HALFTONE.
    bool halftone = usesSource && Dest->StretchMode == HALFTONE && (sw > dw || sh > dh) &&
                    PixelFormatBits(db.PixelFormat()) >= 16;

    // 24-bit source copies to a 24-bit destination are handed to StretchCopy24, which gets the
    // flips and the halftone choice.
    if (usesSource && Rop == cmSrcCopy && db.PixelFormat() == pf24bit && sb->PixelFormat() == pf24bit) {
        StretchCopy24(*Dest, *sb, dx0, dy0, dw, dh, sx0, sy0, sw, sh, flipX, flipY, halftone);
        Dest->Changed();
        return true;
    }

    uint32_t mask = TCanvasDrawer::ValueMask(db);
    uint32_t pattern = db.ColorToPixel(Dest->Brush.Color);
    // A byte copy is possible only with no scaling, flipping or averaging and with matching
    // formats of whole bytes per pixel.
    bool plainCopy = Rop == cmSrcCopy && !halftone && sw == dw && sh == dh && !flipX && !flipY &&
                     sb->PixelFormat() == db.PixelFormat() && PixelFormatBits(db.PixelFormat()) >= 8;
    // The cache maps source colours to destination pixel values, so repeated colours are converted
    // once.
    TPixelValueCache cache(db);
    auto sourceValue = [&](TColor c) { return cache.Map(c); };

    // Source coordinate of destination step i (nearest, centre sampled).
    auto mapX = [&](int64_t i) {
        // This is nearest-pixel sampling at destination pixel centres: source index = floor((2j +
        // 1) sw / (2 dw)). For example, sw = 3 and dw = 2 give j = 0 → 0 and j = 1 → 2.
        int64_t j = flipX ? dw - 1 - i : i;
        return sx0 + static_cast<int64_t>((__int128(2) * j + 1) * sw / (__int128(2) * dw));
    };
    auto mapY = [&](int64_t i) {
        int64_t j = flipY ? dh - 1 - i : i;
        return sy0 + static_cast<int64_t>((__int128(2) * j + 1) * sh / (__int128(2) * dh));
    };

    // Rows start at the first one on the bitmap, yi = -dy0 when dy0 is negative.
    for (int64_t yi = std::max<int64_t>(0, -dy0); yi < dh && dy0 + yi < db.Height(); yi++) {
        int64_t y = dy0 + yi;
        int64_t syy = usesSource ? mapY(yi) : 0;
        // Destination rows whose source row falls outside the source bitmap are skipped and left
        // unchanged.
        if (usesSource && (syy < 0 || syy >= sb->Height()))
            continue;
        TCanvasDrawer::VisibleSpans(*Dest, y, dx0, dx0 + dw, [&](int32_t a, int32_t e) {
            auto yy = static_cast<int32_t>(y);
            if (plainCopy) {
                // Same format, same size: whole runs of bytes.
                int64_t s1 = sx0 + (a - dx0), s2 = s1 + (e - a);
                // The visible span is mapped back to source columns and clipped to the source
                // width, and the destination start moves by whatever was cut from the left.
                int64_t lo = std::max<int64_t>(s1, 0), hi = std::min<int64_t>(s2, sb->Width());
                if (lo >= hi)
                    return;
                int bytes = PixelFormatBits(db.PixelFormat()) / 8;
                const auto* sp = static_cast<const uint8_t*>(sb->ScanLine(static_cast<int32_t>(syy))) + lo * bytes;
                auto* dp = static_cast<uint8_t*>(db.ScanLine(yy)) + (a + (lo - s1)) * bytes;
                std::memmove(dp, sp, static_cast<size_t>((hi - lo) * bytes));
                return;
            }
            for (int32_t x = a; x < e; x++) {
                int64_t xi = x - dx0;
                uint32_t S = 0;
                if (usesSource) {
                    if (halftone) {
                        // The mean colour of the source box under the destination pixel.
                        int64_t jx = flipX ? dw - 1 - xi : xi, jy = flipY ? dh - 1 - yi : yi;
                        // The box for destination step j runs from floor(j sw / dw) to floor((j +
                        // 1) sw / dw) and is at least one pixel wide. For example, sw = 10 and dw
                        // = 4 give j = 1 → columns 2 to 4.
                        auto at = [](int64_t k, int64_t num, int64_t den) {
                            return static_cast<int64_t>(__int128(k) * num / den);
                        };
                        int64_t bx1 = sx0 + at(jx, sw, dw), bx2 = std::max(bx1 + 1, sx0 + at(jx + 1, sw, dw));
                        int64_t by1 = sy0 + at(jy, sh, dh), by2 = std::max(by1 + 1, sy0 + at(jy + 1, sh, dh));
                        bx1 = std::max<int64_t>(bx1, 0);
                        by1 = std::max<int64_t>(by1, 0);
                        bx2 = std::min<int64_t>(bx2, sb->Width());
                        by2 = std::min<int64_t>(by2, sb->Height());
                        // A box lying entirely outside the source leaves the destination pixel
                        // untouched.
                        if (bx1 >= bx2 || by1 >= by2)
                            continue;
                        uint64_t r = 0, g = 0, bl = 0, n = 0;
                        for (int64_t v = by1; v < by2; v++)
                            for (int64_t u = bx1; u < bx2; u++, n++) {
                                auto c = static_cast<uint32_t>(
                                    sb->PixelColor(static_cast<int32_t>(u), static_cast<int32_t>(v)));
                                r += c & 255;
                                g += (c >> 8) & 255;
                                bl += (c >> 16) & 255;
                            }
                        // Each of the three colour bytes is averaged separately with integer
                        // division, then repacked and converted to a destination value.
                        S = sourceValue(static_cast<TColor>((r / n) | ((g / n) << 8) | ((bl / n) << 16)));
                    } else {
                        int64_t sxx = mapX(xi);
                        if (sxx < 0 || sxx >= sb->Width())
                            continue;
                        S = sourceValue(sb->PixelColor(static_cast<int32_t>(sxx), static_cast<int32_t>(syy)));
                    }
                }
                // Every pixel that is not byte-copied goes through Rop3 with the brush colour as
                // the pattern, then is masked to the format.
                uint32_t D = db.GetPixelValue(x, yy);
                db.SetPixelValue(x, yy, TCanvasDrawer::Rop3(Rop, pattern, S, D) & mask);
            }
        });
    }
    Dest->Changed();
    return true;
}

// Copies at the same size, so the source and destination sizes are equal.
bool BitBlt(TCanvas* Dest, int32_t X, int32_t Y, int32_t Width, int32_t Height, TCanvas* Source, int32_t XSrc,
            int32_t YSrc, TCopyMode Rop)
{
    return StretchBlt(Dest, X, Y, Width, Height, Source, XSrc, YSrc, Width, Height, Rop);
}

// Rejects any operation that would read a source and returns false. Otherwise it draws with the
// brush alone.
bool PatBlt(TCanvas* Dest, int32_t X, int32_t Y, int32_t Width, int32_t Height, TCopyMode Rop)
{
    if (RopUsesSource(Rop))
        return false;
    return StretchBlt(Dest, X, Y, Width, Height, nullptr, 0, 0, 0, 0, Rop);
}

// Scales the Source rectangle onto Dest using the canvas's CopyMode; the sizes come from the
// rectangles' widths and heights.
void TCanvas::CopyRect(const TRect& Dest, TCanvas* SourceCanvas, const TRect& Source)
{
    StretchBlt(this, Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), SourceCanvas, Source.Left, Source.Top,
               Source.Width(), Source.Height(), CopyMode);
}

// A null or empty graphic draws nothing. Otherwise the whole graphic is placed at (X, Y) at its
// own size.
void TCanvas::Draw(int32_t X, int32_t Y, TBitmap* Graphic)
{
    if (!Graphic || Graphic->Empty())
        return;
    StretchBlt(this, X, Y, Graphic->Width(), Graphic->Height(), Graphic->Canvas(), 0, 0, Graphic->Width(),
               Graphic->Height(), CopyMode);
}

// Stretches the whole graphic into Dest, sampled or averaged according to StretchBlt's rules.
void TCanvas::StretchDraw(const TRect& Dest, TBitmap* Graphic)
{
    if (!Graphic || Graphic->Empty())
        return;
    StretchBlt(this, Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), Graphic->Canvas(), 0, 0, Graphic->Width(),
               Graphic->Height(), CopyMode);
}
