// TVivezUzView: the selection model. The selection polygon (outlines in
// bitmap coordinates of the current layer, separated by breaks) and the mask
// it is filled into; the shape commands, moving and resizing, copying through
// the selection, and the selection record with the saved-selection stack.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/core/ieutils_values.h"
#include "imaging/pixel/vivezuzproc_dib.h"
#include "imaging/pixel/vivezuzproc_helpers_poly.h"
#include "imaging/proc/vivezuzproc_blur.h"
#include "imaging/proc/vivezuzproc_magicwand.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Numbers.h"
#include "platform/base/Streams.h"

namespace {

// Keeps the view's selection in two linked forms: a polygon of outline points in bitmap
// coordinates, with break points between separate outlines, and a mask that EndSelect fills from
// that polygon. The shape commands convert client coordinates when the selection base is the
// client area, either extend the polygon after a break or start it afresh, then draw into the mask
// and repaint. Moving and resizing edit the polygon: rectangles are filled into the mask again
// afterwards, while other shapes translate the mask straight away. The copy and colouring methods
// read the mask to choose the pixels they touch. The selection record writes the polygon, its box,
// the flags and the mask rows in little-endian order, is checked in full before it is applied, and
// is pushed and popped on a stack of memory streams.
constexpr int32_t Break = TIEMask::PolygonBreak;

bool IsBreak(const TPoint& P)
{
    // Only X is tested, so any point whose X equals the break value counts as a break whatever its
    // Y holds.
    return P.X == Break;
}

int32_t Clamp32(int64_t V, int64_t Lo, int64_t Hi)
{
    // std::clamp needs Lo <= Hi, so the upper bound is raised to Lo when the range is inverted.
    // With a zero-width bitmap, Clamp32(5, 0, -1) gives 0.
    return static_cast<int32_t>(std::clamp<int64_t>(V, Lo, std::max(Lo, Hi)));
}

// Round (half to even) of a value that may be anything: NaN gives 0 and the
// result stays within +-2^53, where doubles still hold every integer.
int64_t RoundSafe(double V)
{
    if (std::isnan(V))
        return 0;
    // 2^53, the largest magnitude below which every integer is exactly representable as a double.
    constexpr double limit = 9007199254740992.0;
    // nearbyint rounds in the current rounding mode. Under the default mode 2.5 gives 2 and 3.5
    // gives 4.
    return static_cast<int64_t>(std::nearbyint(std::clamp(V, -limit, limit)));
}

// The first V from Start on, stepping by Dir, for which Done(V) holds, when
// Done is monotone along the way: what a loop of single steps finds, reached
// by doubling steps and halving them again so that a tiny slope cannot make
// it loop for ever. Start itself when no value within 2^40 steps is done.
template <typename F>
int64_t FirstDone(int64_t Start, int Dir, F Done)
{
    // For example, if Done first holds at offset 5, hi runs 1, 2, 4, 8 with lo = 4. Then mid 6 is
    // done (hi = 6) and mid 5 is done (hi = 5), and Start + 5 * Dir comes back.
    if (Done(Start))
        return Start;
    // 2^40 steps is the cap on the exponential search.
    constexpr int64_t maxSteps = int64_t(1) << 40;
    int64_t lo = 0, hi = 1;  // Done(Start + Dir * lo) is false
    while (!Done(Start + Dir * hi)) {
        lo = hi;
        // Once the doubling reaches the cap without success, Start is returned rather than the
        // last offset tried.
        if (hi >= maxSteps)
            return Start;
        hi *= 2;
    }
    // Binary search keeps Done(lo) false and Done(hi) true, so hi ends on the first offset that is
    // done.
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (Done(Start + Dir * mid))
            hi = mid;
        else
            lo = mid;
    }
    return Start + Dir * hi;
}

// The selection record's fixed part after the points.
struct TSelRecordTail {
    // The polygon's box, clamped into the record's mask size after reading.
    int32_t PX1, PY1, PX2, PY2;
    // A nonzero byte restores the selected flag.
    uint8_t Selected;
    // Mask depth in bits per pixel; only 1 and 8 are accepted.
    int32_t Bits;
    // The mask's inclusive box; MX1 equal to TIEMask::EmptyBox marks an empty mask, and the other
    // three are then not checked.
    int32_t MX1, MY1, MX2, MY2;
    // The tail takes 4*4 + 1 + 4 + 4*4 + 1 = 38 bytes, which with the 12-byte header gives the
    // 50-byte minimum record.
    uint8_t Full;
};

void WriteI32(TStream& S, int32_t V)
{
    // Little-endian byte order whatever the host uses: 0x01020304 is written as 04 03 02 01.
    uint8_t b[4] = {static_cast<uint8_t>(V), static_cast<uint8_t>(V >> 8), static_cast<uint8_t>(V >> 16),
                    static_cast<uint8_t>(V >> 24)};
    S.WriteBuffer(b, 4);
}

bool ReadI32(TStream& S, int32_t& V)
{
    uint8_t b[4];
    // A short read returns false and leaves V as it was.
    if (S.Read(b, 4) != 4)
        return false;
    V = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

bool ReadU8(TStream& S, uint8_t& V)
{
    return S.Read(&V, 1) == 1;
}

// A selection record read and checked, not yet applied.
struct TSelRecord {
    // Width and Height are the size of the stored mask, not of any image.
    int32_t Width = 0, Height = 0;
    std::vector<TPoint> Points;
    TSelRecordTail Tail{};
    // Raw mask rows, each padded to a multiple of four bytes, copied into the mask as they are.
    std::vector<uint8_t> Rows;
};

// Reads one record. Everything is checked against what the stream holds
// before anything is allocated: a short or inconsistent record gives false.
bool ReadSelRecord(TStream& S, TSelRecord& R)
{
    // Sizes are measured from the current position, so a record can sit anywhere inside a longer
    // stream.
    const int64_t start = S.Position();
    const int64_t available = S.Size() - start;
    int32_t n = 0;
    // The 50 bytes are the 12-byte header plus the 38-byte tail, the smallest record possible (no
    // points, no rows).
    if (available < 50 || !ReadI32(S, R.Width) || !ReadI32(S, R.Height) || !ReadI32(S, n))
        return false;
    // Each point takes 8 bytes. The count is checked in 64 bits against the bytes left before
    // resize, so a count near 2^31 cannot make a large allocation.
    if (R.Width < 0 || R.Height < 0 || n < 0 || int64_t(n) * 8 > available - 50)
        return false;
    // A mask with one empty side stores no rows, so nothing would bound the
    // other side (nor the points kept within it).
    if ((R.Width == 0) != (R.Height == 0))
        return false;
    R.Points.resize(static_cast<size_t>(n));
    for (TPoint& p : R.Points)
        if (!ReadI32(S, p.X) || !ReadI32(S, p.Y))
            return false;
    TSelRecordTail& t = R.Tail;
    if (!ReadI32(S, t.PX1) || !ReadI32(S, t.PY1) || !ReadI32(S, t.PX2) || !ReadI32(S, t.PY2) ||
        !ReadU8(S, t.Selected) || !ReadI32(S, t.Bits) || !ReadI32(S, t.MX1) || !ReadI32(S, t.MY1) ||
        !ReadI32(S, t.MX2) || !ReadI32(S, t.MY2) || !ReadU8(S, t.Full))
        return false;
    if (t.Bits != 1 && t.Bits != 8)
        return false;
    // Rows are padded to 32 bits. A width of 10 gives (10 + 31) / 32 * 4 = 4 bytes at 1 bit and
    // (80 + 31) / 32 * 4 = 12 bytes at 8 bits.
    const int64_t rowLen = (int64_t(R.Width) * t.Bits + 31) / 32 * 4;
    const int64_t rowBytes = rowLen * R.Height;
    // This is the budget left after the header, the tail and the points.
    if (rowBytes > available - 50 - int64_t(n) * 8)
        return false;
    // The box is empty, or lies inside the mask.
    const bool emptyBox = t.MX1 == TIEMask::EmptyBox;
    if (!emptyBox && (t.MX1 < 0 || t.MY1 < 0 || t.MX1 > t.MX2 || t.MY1 > t.MY2 || t.MX2 >= R.Width ||
                      t.MY2 >= R.Height))
        return false;
    // Rows are read only after every size check has passed; with zero row bytes nothing is read.
    R.Rows.resize(static_cast<size_t>(rowBytes));
    if (rowBytes > 0 && S.Read(R.Rows.data(), rowBytes) != rowBytes)
        return false;
    // Points stay within the mask (breaks as they are), so that nothing drawn
    // from them can run far outside the image.
    for (TPoint& p : R.Points)
        if (!IsBreak(p))
            p = Point(Clamp32(p.X, 0, R.Width), Clamp32(p.Y, 0, R.Height));
        else
            p = Point(Break, Break);
    // The polygon box gets the same inclusive 0..Width and 0..Height range as the points.
    t.PX1 = Clamp32(t.PX1, 0, R.Width);
    t.PX2 = Clamp32(t.PX2, 0, R.Width);
    t.PY1 = Clamp32(t.PY1, 0, R.Height);
    t.PY2 = Clamp32(t.PY2, 0, R.Height);
    return true;
}

// The polygon and its box kept within the image the record is loaded into
// (breaks as they are): the record's own size can be far larger.
void ClampPolyToImage(TIEAnimPoly& P, int32_t W, int32_t H)
{
    // W and H are the bitmap size; points may reach them as exclusive edges.
    for (TPoint& q : P.Points)
        if (!IsBreak(q))
            q = Point(std::clamp(q.X, 0, W), std::clamp(q.Y, 0, H));
    P.X1 = std::clamp(P.X1, 0, W);
    P.X2 = std::clamp(P.X2, 0, W);
    P.Y1 = std::clamp(P.Y1, 0, H);
    P.Y2 = std::clamp(P.Y2, 0, H);
}

void MaskFromRecord(const TSelRecord& R, TIEMask& M)
{
    // The mask takes the record's size and depth, not the image's size; callers resize it
    // afterwards when needed.
    M.AllocateBits(R.Width, R.Height, R.Tail.Bits);
    if (M.Bits() && !R.Rows.empty())
        std::memcpy(M.Bits(), R.Rows.data(), std::min(R.Rows.size(), size_t(M.RowLen) * size_t(M.Height)));
    // The box is taken only when the record marks it as not empty.
    if (R.Tail.MX1 != TIEMask::EmptyBox) {
        M.X1 = R.Tail.MX1;
        M.Y1 = R.Tail.MY1;
        M.X2 = R.Tail.MX2;
        M.Y2 = R.Tail.MY2;
    }
    M.Full = R.Tail.Full != 0;
}

}  // namespace

bool IEIsRectangularPolygon(const std::vector<TPoint>& P)
{
    // Only four-point polygons qualify. A break point or a fifth point rules a polygon out.
    if (P.size() != 4)
        return false;
    // The first edge decides whether the edges start horizontal. After that they must alternate,
    // each with nonzero length, so (0,0),(5,0),(5,3),(0,3) passes in either winding.
    bool horizontal = P[0].Y == P[1].Y;
    for (size_t i = 0; i < 4; ++i) {
        const TPoint& a = P[i];
        const TPoint& b = P[(i + 1) % 4];
        const bool ok = horizontal ? (a.Y == b.Y && a.X != b.X) : (a.X == b.X && a.Y != b.Y);
        if (!ok)
            return false;
        horizontal = !horizontal;
    }
    return true;
}

// --- helpers ---------------------------------------------------------------------

TIEAnimPoly* TVivezUzView::SelPoly()
{
    // The selection polygon is the first record and lives as long as the view.
    return FAnimPolys.empty() || FAnimPolys.front()->Handle != FSelectionPolygon ? nullptr
                                                                                 : FAnimPolys.front().get();
}

int32_t TVivezUzView::SelBmpWidth() const
{
    // A zero size here makes every Clamp32 against it collapse to 0.
    return FIEBitmap ? FIEBitmap->GetWidth() : 0;
}

int32_t TVivezUzView::SelBmpHeight() const
{
    return FIEBitmap ? FIEBitmap->GetHeight() : 0;
}

int32_t TVivezUzView::SelConvX(int32_t X) const
{
    // The current layer does the conversion only when the base is the client area; otherwise the
    // coordinates are already in bitmap pixels.
    return FSelectionBase == iesbClientArea && FCurrentLayer ? FCurrentLayer->ConvXScr2Bmp(X) : X;
}

int32_t TVivezUzView::SelConvY(int32_t Y) const
{
    return FSelectionBase == iesbClientArea && FCurrentLayer ? FCurrentLayer->ConvYScr2Bmp(Y) : Y;
}

void TVivezUzView::StaleAndPaint()
{
    // This forces the whole back buffer to be rebuilt rather than only the band.
    FBackBufferStale = true;
    FBandOnly = false;
    Paint();
}

// --- polygon access ----------------------------------------------------------------

const TPoint* TVivezUzView::GetPolySelArray()
{
    TIEAnimPoly* p = SelPoly();
    // Null for an empty polygon, so callers must pair the result with GetPolySelCount.
    return p && !p->Points.empty() ? p->Points.data() : nullptr;
}

int32_t TVivezUzView::GetPolySelCount()
{
    TIEAnimPoly* p = SelPoly();
    return p ? static_cast<int32_t>(p->Points.size()) : 0;
}

TPoint TVivezUzView::GetPolySel(int32_t Index)
{
    TIEAnimPoly* p = SelPoly();
    // An index out of range gives (0,0) instead of failing; break points come back as they are
    // stored.
    if (!p || Index < 0 || Index >= static_cast<int32_t>(p->Points.size()))
        return Point(0, 0);
    return p->Points[static_cast<size_t>(Index)];
}

// --- options ---------------------------------------------------------------------------

void TVivezUzView::SetSelectionOptions(TIESelectionOptions Value)
{
    // The options are stored even when there is no polygon; the animated and sizeable bits are
    // mirrored onto it when there is one.
    FSelectionOptions = Value;
    if (TIEAnimPoly* p = SelPoly()) {
        p->Animated = (Value & IESelOpt(iesoAnimated)) != 0;
        p->Sizeable = (Value & IESelOpt(iesoSizeable)) != 0;
    }
    Update();
}

void TVivezUzView::SetSelectionAspectRatio(double Value)
{
    // An exact comparison. Any nonzero ratio, including the -1 that SelectEx reads as square,
    // turns sizeable on; zero turns it off.
    if (Value == SelectionAspectRatio)
        return;
    SelectionAspectRatio = Value;
    if (Value != 0)
        SetSelectionOptions(FSelectionOptions | IESelOpt(iesoSizeable));
    else
        SetSelectionOptions(FSelectionOptions & static_cast<TIESelectionOptions>(~IESelOpt(iesoSizeable)));
}

void TVivezUzView::SetSelectionMaskDepth(int32_t Depth)
{
    // Only depths 1 and 8 are allowed. The current selection is dropped first, so that old bits
    // are not read at the new depth.
    if ((Depth != 1 && Depth != 8) || Depth == FSelectionMaskDepth)
        return;
    if (FSelected)
        DeSelect();
    FSelectionMaskDepth = Depth;
    FSelectionMask->AllocateBits(SelBmpWidth(), SelBmpHeight(), Depth);
    // The intensity is reset to the largest value of the new depth: 1 for a bit mask, 255 for a
    // byte mask.
    FSelectionIntensity = Depth == 1 ? 1 : 255;
}

void TVivezUzView::SetSelectionIntensity(int32_t Value)
{
    // The value is stored even when it cannot be applied now, and it is used by the next fill.
    FSelectionIntensity = Value;
    TIEMask* m = FSelectionMask.get();
    if (!FSelected || m->BitsPerPixel != 8 || m->IsEmpty())
        return;
    // Clamped to a byte, so 300 becomes 255. Only nonzero pixels inside the box are rewritten.
    const uint8_t v = static_cast<uint8_t>(std::clamp(Value, 0, 255));
    for (int32_t y = m->Y1; y <= m->Y2; ++y) {
        uint8_t* row = m->GetScanLine(y);
        for (int32_t x = m->X1; x <= m->X2; ++x)
            if (row[x] != 0)
                row[x] = v;
    }
    // A mask is full only at 255, so a lower intensity clears the flag.
    if (v != 255)
        m->Full = false;
}

void TVivezUzView::SetVisibleSelection(bool Value)
{
    FVisibleSelection = Value;
    // Showing needs a selection, while hiding happens whenever visibility is switched off.
    if (Value && FSelected)
        ShowSelectionEx(true);
    else if (!Value)
        HideSelectionEx(true);
    Update();
}

void TVivezUzView::ShowSelectionEx(bool DrawNow)
{
    TIEAnimPoly* p = SelPoly();
    if (!p)
        return;
    p->Visible = true;
    if (DrawNow)
        AniPolyFunc(this, true);
}

void TVivezUzView::HideSelectionEx(bool DoPaint)
{
    if (TIEAnimPoly* p = SelPoly())
        p->Visible = false;
    // No paint happens while the paint lock is held.
    if (DoPaint && FPaintLock == 0)
        Paint();
}

// --- events ----------------------------------------------------------------------------

void TVivezUzView::SwapSelectionBase()
{
    // Swapping twice restores both fields, so calls come in pairs.
    std::swap(FSelectionBase, FSavedSelectionBase);
}

void TVivezUzView::WithUserSelectionBase(const std::function<void()>& F)
{
    // The handler sees the user's selection base. The swap back also runs when F throws, so the
    // base is never left exchanged.
    SwapSelectionBase();
    try {
        F();
    } catch (...) {
        SwapSelectionBase();
        throw;
    }
    SwapSelectionBase();
}

void TVivezUzView::DoSelectionChanging()
{
    if (OnSelectionChanging)
        WithUserSelectionBase([this] { OnSelectionChanging(this); });
}

void TVivezUzView::DoBeforeSelectionChange()
{
    if (OnBeforeSelectionChange)
        WithUserSelectionBase([this] { OnBeforeSelectionChange(this); });
}

void TVivezUzView::DoSelectionChange()
{
    // Unlike the two events above, this one runs under the view's current base.
    if (OnSelectionChange)
        OnSelectionChange(this);
}

// --- shapes ----------------------------------------------------------------------------

void TVivezUzView::Select(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TIESelOp Op)
{
    // Square and KeepInside are off here. After SelectEx builds the rectangle outline, EndSelect
    // draws it into the mask.
    SelectEx(X1, Y1, X2, Y2, Op, false, false);
    if (Op == iespReplace)
        FSelectionMask->Empty();
    EndSelect();
    StaleAndPaint();
}

void TVivezUzView::SelectEx(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TIESelOp Op, bool Square,
                            bool KeepInside)
{
    // A zero-width or zero-height rectangle leaves both the polygon and the flags untouched.
    if (X1 == X2 || Y1 == Y2)
        return;
    TIEAnimPoly* p = SelPoly();
    if (!p)
        return;
    // Widened to 64 bits, so the differences, the shifts and the products with the ratio below
    // cannot overflow.
    int64_t x1 = SelConvX(X1), y1 = SelConvY(Y1), x2 = SelConvX(X2), y2 = SelConvY(Y2);
    FSelected = true;
    // Adding to an outline that already has points puts a break in first, so the new rectangle is
    // a separate outline; every other case starts a fresh polygon.
    if (Op == iespAdd && !p->Points.empty())
        AnimPolygonAddBreak(FSelectionPolygon);
    else
        AnimPolygonClear(FSelectionPolygon);
    if (Op == iespReplace)
        FSelectionMask->Empty();
    const int64_t w = SelBmpWidth(), h = SelBmpHeight();
    const double r = SelectionAspectRatio;
    // A ratio of -1 with Square makes the height equal the signed width: x from 10 to 30 gives y2
    // = y1 + 20.
    if (Square && r == -1) {
        y2 = y1 + (x2 - x1);
    } else if (r > 0) {
        // A positive ratio is height over width. With x1 = 0, x2 = 100, r = 0.5 and y1 = 10, y2
        // becomes 60.
        y2 = RoundSafe(double(x2 - x1) * r) + y1;
        if (y2 >= h)
            x2 = RoundSafe((double(h) - y1 - 1 + double(x1) * r) / r);
        if (y2 < 0)
            x2 = RoundSafe((double(x1) * r - y1) / r);
    }
    // KeepInside shifts the rectangle rather than shrinking it: x1 = -5, x2 = 20 becomes 0..25.
    if (KeepInside) {
        if (x1 < 0) {
            x2 -= x1;
            x1 = 0;
        }
        if (y1 < 0) {
            y2 -= y1;
            y1 = 0;
        }
        if (x2 >= w) {
            x1 -= x2 - (w - 1);
            x2 = w - 1;
        }
        if (y2 >= h) {
            y1 -= y2 - (h - 1);
            y2 = h - 1;
        }
    }
    // Ordering the corners lets a drag run in any direction.
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    // The top-left is clamped to the last pixel and the bottom-right to the exclusive edge: with w
    // = 100, x2 = 150 becomes 100.
    const int32_t cx1 = Clamp32(x1, 0, w - 1), cy1 = Clamp32(y1, 0, h - 1);
    const int32_t cx2 = Clamp32(x2, 0, w), cy2 = Clamp32(y2, 0, h);
    AnimPolygonAddPtEx(FSelectionPolygon, cx1, cy1);
    AnimPolygonAddPtEx(FSelectionPolygon, cx2, cy1);
    AnimPolygonAddPtEx(FSelectionPolygon, cx2, cy2);
    AnimPolygonAddPtEx(FSelectionPolygon, cx1, cy2);
    ShowSelectionEx(true);
}

// Past this many points a curve gains nothing (the points are clamped into
// the bitmap anyway); it only keeps absurd sizes from allocating gigabytes.
static constexpr int64_t MaxCurvePoints = int64_t(1) << 20;

void TVivezUzView::SelectEllipse(int32_t CX, int32_t CY, int32_t W, int32_t H, TIESelOp Op)
{
    const int64_t cx = SelConvX(CX), cy = SelConvY(CY);
    if (FSelectionBase == iesbClientArea) {
        // In client coordinates the sizes are scaled by the inverse zoom factors, as the centre
        // was converted.
        W = Trunc32(W * FZoomXI);
        H = Trunc32(H * FZoomYI);
    }
    TIEAnimPoly* p = SelPoly();
    // The size is checked after scaling, so a zoom that shrinks it to zero selects nothing and
    // changes no state.
    if (W <= 0 || H <= 0 || !p)
        return;
    FSelected = true;
    if (Op == iespAdd && !p->Points.empty())
        AnimPolygonAddBreak(FSelectionPolygon);
    else
        AnimPolygonClear(FSelectionPolygon);
    // CX and CY are the centre, and W and H the full size, so each radius is half of it.
    const int32_t rx = W / 2, ry = H / 2;
    // About one point per four pixels of circumference, at least 3 and at most MaxCurvePoints.
    // With W = H = 40, trunc(20 * 2 * pi) = 125 and 125 / 4 = 31 points.
    const int64_t n = std::clamp<int64_t>(Trunc(std::min(rx, ry) * 2 * std::numbers::pi) / 4, 3, MaxCurvePoints);
    const int64_t w = SelBmpWidth(), h = SelBmpHeight();
    for (int64_t i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * double(i) / double(n);
        // Angles start at the rightmost point. Since bitmap y grows downward, the outline runs
        // clockwise on screen, and each point is clamped to the exclusive bitmap edges.
        AnimPolygonAddPtEx(FSelectionPolygon, Clamp32(RoundSafe(std::cos(a) * rx + double(cx)), 0, w),
                           Clamp32(RoundSafe(std::sin(a) * ry + double(cy)), 0, h));
    }
    // Replace clears the mask only now, after the outline is built, so EndSelect draws the new
    // shape alone.
    if (Op == iespReplace)
        FSelectionMask->Empty();
    EndSelect();
    ShowSelectionEx(true);
    StaleAndPaint();
}

void TVivezUzView::SelectRoundRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, int32_t RW, int32_t RH,
                                   TIESelOp Op)
{
    TIEAnimPoly* p = SelPoly();
    if (!p)
        return;
    // RW and RH are the sizes of the corner curves in the same units as the edges, and are scaled
    // by the zoom below.
    const int32_t l = SelConvX(Left), t = SelConvY(Top), r = SelConvX(Right), b = SelConvY(Bottom);
    if (FSelectionBase == iesbClientArea) {
        RW = Trunc32(RW * FZoomXI);
        RH = Trunc32(RH * FZoomYI);
    }
    FSelected = true;
    if (Op == iespAdd && !p->Points.empty())
        AnimPolygonAddBreak(FSelectionPolygon);
    else
        AnimPolygonClear(FSelectionPolygon);
    // Each corner gets RW * RH curve points, up to MaxCurvePoints: 10 by 10 gives 100 per corner
    // and 400 in all. A zero size gives no curve points.
    const int64_t n = std::clamp<int64_t>(int64_t(RW) * RH, 0, MaxCurvePoints);
    const int64_t w = SelBmpWidth(), h = SelBmpHeight();
    // The sums with RW and RH are computed in 64 bits and then clamped, so edges near the int32
    // limits do not wrap.
    auto pt = [](int64_t x, int64_t y) { return Point(Clamp32(x, INT32_MIN, INT32_MAX), Clamp32(y, INT32_MIN, INT32_MAX)); };
    // Each corner: from, control, the corner point twice (the third and
    // fourth control points coincide), clockwise from the top left.
    const TPoint corners[4][3] = {
        {pt(l, int64_t(t) + RH), pt(l, t), pt(int64_t(l) + RW, t)},
        {pt(int64_t(r) - RW, t), pt(r, t), pt(r, int64_t(t) + RH)},
        {pt(r, int64_t(b) - RH), pt(r, b), pt(int64_t(r) - RW, b)},
        {pt(int64_t(l) + RW, b), pt(l, b), pt(l, int64_t(b) - RH)},
    };
    // One buffer is reused for all four corners; each corner's points are clamped into the bitmap
    // before they are added.
    std::vector<TPoint> curve(static_cast<size_t>(n));
    for (const auto& c : corners) {
        IEBezier2D4Controls(c[0], c[1], c[2], c[2], curve.data(), static_cast<int32_t>(n));
        for (const TPoint& q : curve)
            AnimPolygonAddPtEx(FSelectionPolygon, Clamp32(q.X, 0, w), Clamp32(q.Y, 0, h));
    }
    if (Op == iespReplace)
        FSelectionMask->Empty();
    EndSelect();
    ShowSelectionEx(true);
    StaleAndPaint();
}

void TVivezUzView::SelectCustom()
{
    // The selection is judged from the mask alone, for masks filled directly; the polygon is left
    // as it is.
    FSelected = !FSelectionMask->IsEmpty();
    ShowSelectionEx(true);
    StaleAndPaint();
}

void TVivezUzView::AddSelPoint(int32_t X, int32_t Y)
{
    AddSelPointEx(X, Y);
    StaleAndPaint();
}

void TVivezUzView::AddSelPointEx(int32_t X, int32_t Y)
{
    // Only client coordinates are converted and clamped into 0..width; bitmap coordinates are
    // added unchanged.
    if (FSelectionBase == iesbClientArea) {
        X = Clamp32(SelConvX(X), 0, SelBmpWidth());
        Y = Clamp32(SelConvY(Y), 0, SelBmpHeight());
    }
    // The mask is not filled here; EndSelect does that once the outline is finished.
    AnimPolygonAddPtEx(FSelectionPolygon, X, Y);
    FSelected = true;
    if (FPaintLock == 0)
        RepaintOutlines();
    // This marks the outline as visible without drawing it now.
    ShowSelectionEx(false);
}

void TVivezUzView::AddSelBreakEx()
{
    AnimPolygonAddBreak(FSelectionPolygon);
}

void TVivezUzView::AddSelBreak()
{
    AddSelBreakEx();
    StaleAndPaint();
}

void TVivezUzView::EndSelect()
{
    TIEAnimPoly* p = SelPoly();
    if (!p)
        return;
    if (!p->Points.empty())
        FSelectionMask->DrawPolygon(FSelectionIntensity, p->Points.data(), static_cast<int32_t>(p->Points.size()));
    // If nothing ended up in the mask, both the flag and the polygon are cleared so that the two
    // views of the selection agree.
    if (FSelectionMask->IsEmpty()) {
        FSelected = false;
        AnimPolygonClear(FSelectionPolygon);
    }
}

void TVivezUzView::DeSelect()
{
    // Hiding only runs when there was a selection, but the polygon, the mask and all drag state
    // are reset in every case.
    if (FSelected) {
        FSelected = false;
        HideSelectionEx(true);
    }
    AnimPolygonClear(FSelectionPolygon);
    FSelectionMask->Empty();
    FSelected = false;
    // Clearing every drag flag and grip ends any drag that is still running, so a later mouse move
    // does not resume it.
    FRectResizing = FPolyDrawing = FLassoDrawing = FCircleResizing = false;
    FResizingGrip = ieNone;
    FMovingGrip = -1;
    RestoreCursor();
    Update();
}

void TVivezUzView::InvertSelection()
{
    // Full is synchronised with the content first. A full mask would invert to nothing, so that
    // case simply deselects.
    FSelectionMask->SyncFull();
    if (FSelectionMask->Full) {
        DeSelect();
        return;
    }
    // The polygon is cleared because its outlines no longer describe the inverted mask.
    AnimPolygonClear(FSelectionPolygon);
    ShowSelectionEx(true);
    FSelectionMask->Negative(FSelectionIntensity);
    StaleAndPaint();
}

bool TVivezUzView::IsPointInsideSelection(int32_t X, int32_t Y)
{
    // Any nonzero mask value counts, whatever its intensity.
    return FSelectionMask->GetPixel(SelConvX(X), SelConvY(Y)) != 0;
}

// --- bounds ----------------------------------------------------------------------------

int32_t TVivezUzView::GetSelX1()
{
    TIEAnimPoly* p = SelPoly();
    // During a shape drag the polygon holds the live box, and the mask has not been filled yet.
    return p && ShapeDragInProgress() ? p->X1 : FSelectionMask->X1;
}

int32_t TVivezUzView::GetSelY1()
{
    TIEAnimPoly* p = SelPoly();
    return p && ShapeDragInProgress() ? p->Y1 : FSelectionMask->Y1;
}

int32_t TVivezUzView::GetSelX2()
{
    TIEAnimPoly* p = SelPoly();
    // The polygon's right and bottom edges are exclusive, so 1 is subtracted to match the mask's
    // inclusive box: a polygon from 10 to 50 reports 49.
    return p && ShapeDragInProgress() ? p->X2 - 1 : FSelectionMask->X2;
}

int32_t TVivezUzView::GetSelY2()
{
    TIEAnimPoly* p = SelPoly();
    return p && ShapeDragInProgress() ? p->Y2 - 1 : FSelectionMask->Y2;
}

// --- moving and resizing ------------------------------------------------------------------

int32_t TVivezUzView::SelectMoveEx(int32_t State, int32_t DX, int32_t DY)
{
    // State comes back unchanged on every path.
    TIEAnimPoly* p = SelPoly();
    if (!p)
        return State;
    const bool cut = (FSelectionOptions & IESelOpt(iesoCutBorders)) != 0;
    // Set on every call, so MoveSelection can read the shape of the last move.
    FMovingRectSelection = IEIsRectangularPolygon(p->Points);
    // A rectangle is refilled at the end of the move; other shapes move their
    // mask content now (which may shorten the move).
    if (!FMovingRectSelection)
        FSelectionMask->TranslateBitmap(DX, DY, cut);
    if (DX == 0 && DY == 0)
        return State;
    // The outline moves within the bitmap; the cut option is passed on as well.
    AnimPolygonMove(FSelectionPolygon, DX, DY, SelBmpWidth(), SelBmpHeight(), cut);
    AniPolyFunc(this, true);
    return State;
}

void TVivezUzView::MoveSelection(int32_t DX, int32_t DY)
{
    SelectMoveEx(0, DX, DY);
    // A rectangle's mask did not move with it: fill it afresh, or the old
    // place would stay selected too.
    if (FMovingRectSelection)
        FSelectionMask->Empty();
    FMovingRectSelection = false;
    EndSelect();
}

TIEGrip TVivezUzView::SelectResizeEx(TIEGrip Grip, int32_t X, int32_t Y, bool KeepAspect)
{
    TIEAnimPoly* p = SelPoly();
    // Only rectangular outlines can be resized; any other shape returns the grip untouched.
    if (!p || !IEIsRectangularPolygon(p->Points))
        return Grip;
    const int64_t w = SelBmpWidth(), h = SelBmpHeight();
    int64_t px = SelConvX(X), py = SelConvY(Y);
    // The box as it was at mouse-down, which fixes the aspect and the opposite edges.
    const int64_t bx1 = FSelBoxAtDown.Left, by1 = FSelBoxAtDown.Top, bx2 = FSelBoxAtDown.Right,
                  by2 = FSelBoxAtDown.Bottom;
    TIEGrip g = Grip;  // the grip steps 2 and 3 work with
    double s = 0;
    if (KeepAspect) {
        if (by2 - by1 + 1 == 0)
            return Grip;
        // s is width over height. A box from 0..99 by 0..49 with no ratio set gives 100 / 50 = 2.
        s = SelectionAspectRatio > 0 ? 1.0 / SelectionAspectRatio : double(bx2 - bx1 + 1) / double(by2 - by1 + 1);
        if (!(s > 0) || !std::isfinite(s))
            return Grip;
        auto rnd = [](double v) { return RoundSafe(v); };
        switch (Grip) {
        case ieTopLeft:
        case ieLeftSide: {
            // f gives the top y for a new left x with the bottom-right corner fixed. FirstDone
            // moves x right until that y is not above row 0: for a square box 0..49, s = 1 and
            // f(x) = x, so a drag to x = -10 is pulled back to 0,0.
            auto f = [&](int64_t x) { return rnd(((by2 + 1) * s + double(x) - bx2 - 1) / s); };
            px = FirstDone(px, 1, [&](int64_t x) { return f(x) >= 0; });
            py = f(px);
            // The left side is resized as the top-left corner, so the bottom-right corner stays
            // fixed.
            g = ieTopLeft;
            break;
        }
        case ieTopRight: {
            // Top y for a new right x with the bottom-left fixed; x is moved left until that y is
            // not negative.
            auto f = [&](int64_t x) { return rnd((by2 * s + bx1 - double(x) - 1) / s); };
            px = FirstDone(px, -1, [&](int64_t x) { return f(x) >= 0; });
            py = f(px);
            break;
        }
        case ieBottomRight:
        case ieRightSide:
            // With s = 2 and the box at 0,0, dragging the right edge to px = 199 gives (0 + 199 +
            // 1 - 2) / 2 = 99, a 200 by 100 box.
            py = rnd((by1 * s + double(px) - bx1 + 1 - s) / s);
            g = ieBottomRight;
            break;
        case ieBottomLeft: {
            auto f = [&](int64_t x) { return rnd(((by1 + 1) * s + bx2 - double(x) + 1) / s); };
            // Bottom y for a new left x with the top-right fixed; x is moved right until the
            // bottom fits within h.
            px = FirstDone(px, 1, [&](int64_t x) { return f(x) <= h; });
            py = f(px);
            break;
        }
        case ieTopSide: {
            // For the top side, x follows the dragged y and is pushed down until that x is not
            // negative; the side then acts as the top-left corner.
            auto f = [&](int64_t y) { return rnd(-s * by2 + s * double(y) - s + bx2 + 1); };
            py = FirstDone(py, 1, [&](int64_t y) { return f(y) >= 0; });
            px = f(py);
            g = ieTopLeft;
            break;
        }
        case ieBottomSide: {
            auto f = [&](int64_t y) { return rnd(s + double(y) * s - s * by1 + bx1 - 1); };
            // For the bottom side, y is moved up until the derived right x fits within w.
            py = FirstDone(py, -1, [&](int64_t y) { return f(y) <= w; });
            px = f(py);
            g = ieBottomRight;
            break;
        }
        case ieNone: break;
        }
    }
    // Right and bottom edges are exclusive.
    if (g == ieTopRight || g == ieBottomRight || g == ieRightSide)
        ++px;
    if (g == ieBottomRight || g == ieBottomLeft || g == ieBottomSide)
        ++py;
    // The edges not under the grip keep the polygon's current values.
    int64_t x1 = p->X1, y1 = p->Y1, x2 = p->X2, y2 = p->Y2;
    if (g == ieTopRight || g == ieBottomRight || g == ieRightSide)
        x2 = px == x1 ? px + 1 : px;
    if (g == ieTopLeft || g == ieBottomLeft || g == ieLeftSide)
        x1 = px == x2 ? px - 1 : px;
    if (g == ieTopLeft || g == ieTopRight || g == ieTopSide)
        y1 = py == y2 ? py - 1 : py;
    if (g == ieBottomRight || g == ieBottomLeft || g == ieBottomSide)
        y2 = py == y1 ? py + 1 : py;
    // When the drag crosses the opposite edge, the returned grip becomes the mirrored one, so the
    // caller goes on dragging the handle that is now under the mouse.
    TIEGrip result = Grip;
    if (x2 < x1) {
        switch (result) {
        case ieTopLeft: result = ieTopRight; break;
        case ieTopRight: result = ieTopLeft; break;
        case ieBottomLeft: result = ieBottomRight; break;
        case ieBottomRight: result = ieBottomLeft; break;
        case ieLeftSide: result = ieRightSide; break;
        case ieRightSide: result = ieLeftSide; break;
        default: break;
        }
    }
    if (y2 < y1) {
        switch (result) {
        case ieTopRight: result = ieBottomRight; break;
        case ieBottomRight: result = ieTopRight; break;
        case ieTopLeft: result = ieBottomLeft; break;
        case ieBottomLeft: result = ieTopLeft; break;
        case ieTopSide: result = ieBottomSide; break;
        case ieBottomSide: result = ieTopSide; break;
        default: break;
        }
    }
    AnimPolygonClear(FSelectionPolygon);
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    // If the aspect-kept box sticks out of the image, one coordinate is worked out again from the
    // aspect; only the first edge found outside is handled.
    if (KeepAspect) {
        const double c = 1.0 / s;
        if (y2 >= h)
            x2 = RoundSafe(double(x1) + (double(h) - y1 - 1) / c);
        else if (y1 < 0)
            x1 = RoundSafe(double(x2) - double(y2) / c);
        else if (x2 >= w)
            y2 = RoundSafe(c * (double(w) - x1 - 1) + double(y1));
        else if (x1 < 0)
            y1 = RoundSafe(double(y2) - c * double(x2));
    }
    // Clamped into the exclusive bitmap range and ordered again before the four corners are added.
    int32_t cx1 = Clamp32(x1, 0, w), cy1 = Clamp32(y1, 0, h), cx2 = Clamp32(x2, 0, w), cy2 = Clamp32(y2, 0, h);
    if (cx1 > cx2)
        std::swap(cx1, cx2);
    if (cy1 > cy2)
        std::swap(cy1, cy2);
    AnimPolygonAddPtEx(FSelectionPolygon, cx1, cy1);
    AnimPolygonAddPtEx(FSelectionPolygon, cx2, cy1);
    AnimPolygonAddPtEx(FSelectionPolygon, cx2, cy2);
    AnimPolygonAddPtEx(FSelectionPolygon, cx1, cy2);
    ShowSelectionEx(true);
    return result;
}

// --- magic wand and feathering ---------------------------------------------------------

void TVivezUzView::SelectMagicWand(int32_t X, int32_t Y, TIESelOp Op)
{
    X = SelConvX(X);
    Y = SelConvY(Y);
    // The region starts at a pixel of the image: a point just right of or
    // below it (the client conversion can give one) selects nothing.
    if (X < 0 || Y < 0 || X >= SelBmpWidth() || Y >= SelBmpHeight() || !FIEBitmap)
        return;
    TIEAnimPoly* p = SelPoly();
    // Inclusive mode traces outline points; the other modes write straight into the mask with the
    // current intensity.
    if (MagicWandMode == iewInclusive) {
        std::vector<TPoint> pts;
        pts = _MakeMagicWandPoints(FIEBitmap, X, Y, MagicWandMaxFilter, MagicWandTolerance);
        if (!pts.empty() && p) {
            FSelected = true;
            if (Op == iespAdd && !p->Points.empty()) {
                AnimPolygonAddBreak(FSelectionPolygon);
            } else {
                AnimPolygonClear(FSelectionPolygon);
                // In inclusive mode the mask is cleared for every operation except adding.
                FSelectionMask->Empty();
            }
            const int64_t w = SelBmpWidth(), h = SelBmpHeight();
            for (const TPoint& q : pts)
                AnimPolygonAddPtEx(FSelectionPolygon, Clamp32(q.X, 0, w), Clamp32(q.Y, 0, h));
            if (Op == iespReplace)
                FSelectionMask->Empty();
            EndSelect();
            ShowSelectionEx(true);
        }
    } else {
        // In the mask modes only Replace clears first, and other operations draw onto the current
        // mask.
        if (Op == iespReplace) {
            AnimPolygonClear(FSelectionPolygon);
            FSelectionMask->Empty();
        }
        if (MagicWandMode == iewExclusive) {
            _MakeMagicWandPointsEx(FIEBitmap, X, Y, MagicWandMaxFilter, MagicWandTolerance, FSelectionMask.get(),
                                   FSelectionIntensity);
        } else {
            _MakeMagicWandPointsEx2(FIEBitmap, X, Y, MagicWandTolerance, FSelectionMask.get(), FSelectionIntensity);
        }
        // The flag follows the mask, since these modes build no polygon.
        FSelected = !FSelectionMask->IsEmpty();
        ShowSelectionEx(true);
    }
    StaleAndPaint();
}

void TVivezUzView::MakeSelectionFeather(double Radius)
{
    TIEMask* m = FSelectionMask.get();
    if (!FSelected || m->BitsPerPixel != 8 || m->IsEmpty() || !m->Bits())
        return;
    // Feathered edges have no polygon outline, so the outline is dropped.
    AnimPolygonClear(FSelectionPolygon);
    // The blur area grows by five times the radius, at least 1 pixel. A box of 10..20 with Radius
    // 2 gives r = 10 and an area of 0..30, clamped to the mask.
    const int32_t r = std::max(Trunc32(std::clamp(Radius * 5, -1e9, 1e9)), 1);
    const int32_t x1 = Clamp32(int64_t(m->X1) - r, 0, m->Width - 1), y1 = Clamp32(int64_t(m->Y1) - r, 0, m->Height - 1);
    const int32_t x2 = Clamp32(int64_t(m->X2) + r, 0, m->Width - 1), y2 = Clamp32(int64_t(m->Y2) + r, 0, m->Height - 1);
    // The mask rows seen as an 8-bit grey bitmap, without a copy.
    TIEBitmap grey;
    grey.EncapsulateMemory(m->Bits(), m->Width, m->Height, ie8g, false);
    // The blur writes straight into the mask's own rows through the wrapper.
    _IEGBlurRect8(&grey, x1, y1, x2, y2, Radius);
    m->Full = false;
    // The box is recomputed because the blur spreads values past the old edges.
    m->SyncRect();
    ShowSelectionEx(true);
    StaleAndPaint();
}

// --- copying through the selection -------------------------------------------------------

void TVivezUzView::CopySelectionToIEBitmap(TIEBitmap* Dest)
{
    if (!Dest || !FIEBitmap)
        return;
    // During a resize or a rectangle move the mask still holds the old shape, so it is refilled
    // from the polygon before copying.
    if (FResizingGrip != ieNone || FMovingRectSelection || FRectResizing) {
        FSelectionMask->Empty();
        EndSelect();
    }
    FIEBitmap->CopyWithMask1(Dest, FSelectionMask.get(), Background());
}

void TVivezUzView::CopySelectionToBitmap(TBitmap* Dest)
{
    if (!Dest)
        return;
    // A 1-bit destination keeps its format; any other is turned into 24-bit.
    if (Dest->PixelFormat() != pf1bit)
        Dest->SetPixelFormat(pf24bit);
    TIEBitmap wrap;
    wrap.EncapsulateTBitmap(Dest, false);
    CopySelectionToIEBitmap(&wrap);
}

void TVivezUzView::AssignSelTo(TObject* Dest)
{
    if (!FIEBitmap)
        return;
    if (auto* view = dynamic_cast<TVivezUzView*>(Dest)) {
        // Assigning to itself does nothing.
        if (view == this)
            return;
        // An empty mask copies the whole image; otherwise only the selection is copied.
        if (FSelectionMask->IsEmpty())
            view->GetIEBitmap()->Assign(FIEBitmap);
        else
            CopySelectionToIEBitmap(view->GetIEBitmap());
        // Background and DPI travel with the pixels, then the target repaints and reports the
        // image change.
        view->FBackground = FBackground;
        view->SetDPI(FDPIX, FDPIY);
        view->Update();
        view->ImageChange();
    } else if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
        if (FSelectionMask->IsEmpty()) {
            // A plain bitmap is preferred as the source when the view has one.
            if (FBitmap)
                IECopyBitmap(FBitmap, bitmap);
            else
                FIEBitmap->CopyToTBitmap(bitmap);
        } else {
            CopySelectionToBitmap(bitmap);
        }
    }
}

void TVivezUzView::CopyToBitmapWithAlpha(TBitmap* Dest, int32_t X, int32_t Y)
{
    if (!Dest || !FIEBitmap)
        return;
    // The format is set before the alpha check, so an image without alpha leaves Dest changed only
    // in format.
    Dest->SetPixelFormat(pf24bit);
    if (!FIEBitmap->GetHasAlphaChannel())
        return;
    const int32_t w = FIEBitmap->GetWidth(), h = FIEBitmap->GetHeight();
    FIEBitmap->RenderToTBitmapEx(Dest, X, Y, w, h, 0, 0, w, h, 255, rfNone, ielNormal);
}

void TVivezUzView::SetSelectedPixelsColor(TRGB Color)
{
    // Only 24-bit RGB images are recoloured.
    if (!FIEBitmap || FIEBitmap->GetPixelFormat() != ie24RGB)
        return;
    TIEMask* m = FSelectionMask.get();
    if (!m->IsEmpty()) {
        // The loop covers the mask box clipped to the image, and any nonzero mask value, whatever
        // its intensity, takes the colour.
        const int32_t x2 = std::min(m->X2, FIEBitmap->GetWidth() - 1), y2 = std::min(m->Y2, FIEBitmap->GetHeight() - 1);
        for (int32_t y = m->Y1; y <= y2; ++y) {
            auto* row = static_cast<TRGB*>(FIEBitmap->GetScanLine(y));
            for (int32_t x = m->X1; x <= x2; ++x)
                if (m->GetPixel(x, y) != 0)
                    row[x] = Color;
        }
    }
    Update();
}

void TVivezUzView::SetAlphaRangePixelsColor(int32_t Min, int32_t Max, TRGB Color)
{
    if (!FIEBitmap || !FIEBitmap->GetHasAlphaChannel() || FIEBitmap->GetPixelFormat() != ie24RGB)
        return;
    TIEBitmap* alpha = FIEBitmap->GetAlphaChannel();
    // The loop uses the smaller of the two sizes, so neither the image nor the alpha rows are
    // overrun.
    const int32_t w = std::min(FIEBitmap->GetWidth(), alpha->GetWidth());
    const int32_t h = std::min(FIEBitmap->GetHeight(), alpha->GetHeight());
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<TRGB*>(FIEBitmap->GetRow(y));
        const auto* a = static_cast<const uint8_t*>(alpha->GetRow(y));
        for (int32_t x = 0; x < w; ++x)
            if (a[x] >= Min && a[x] <= Max)
                row[x] = Color;
        // Each row fetched with GetRow is released before the next one is fetched.
        alpha->FreeRow(y);
        FIEBitmap->FreeRow(y);
    }
    Update();
}

void TVivezUzView::SetSelectedAreaAlpha(int32_t Alpha)
{
    if (!FIEBitmap)
        return;
    TIEBitmap* alpha = FIEBitmap->GetAlphaChannel();
    const uint8_t v = static_cast<uint8_t>(std::clamp(Alpha, 0, 255));
    TIEMask* m = FSelectionMask.get();
    // With no selection the whole alpha plane takes the value, and Full is true only for 255.
    if (m->IsEmpty()) {
        alpha->Fill(v);
        alpha->Full = v == 255;
    } else {
        const int32_t x2 = std::min(m->X2, alpha->GetWidth() - 1), y2 = std::min(m->Y2, alpha->GetHeight() - 1);
        for (int32_t y = m->Y1; y <= y2; ++y)
            for (int32_t x = m->X1; x <= x2; ++x)
                if (m->GetPixel(x, y) != 0)
                    alpha->SetPixels_ie8(x, y, v);
        // Only a partial write below 255 can clear Full; writing 255 into part of a plane that was
        // not full leaves the flag false.
        if (v != 255)
            alpha->Full = false;
    }
    Update();
}

void TVivezUzView::CopyFromPolygon(TBitmap* Source, const TPoint* Points, int32_t Count, TPoint Position)
{
    // Both polygon copies work on the plain bitmap only, and do nothing without one.
    if (!FBitmap || !Source)
        return;
    _CopyPolygonToPoint(Source, Points, Count, FBitmap, Position);
    Update();
}

void TVivezUzView::CopyToPolygon(TBitmap* Dest, const TPoint* Points, int32_t Count, TPoint Position)
{
    if (!FBitmap || !Dest)
        return;
    _CopyPointToPolygon(FBitmap, Points, Count, Dest, Position);
}

// --- the selection record ---------------------------------------------------------------

TPoint TVivezUzView::SelectionPointToBitmap(TPoint Point)
{
    // This uses the view's own screen conversion rather than the current layer's one that SelConvX
    // uses.
    if (SelectionBase() == iesbClientArea)
        return TPoint{XScr2Bmp(Point.X), YScr2Bmp(Point.Y)};
    return Point;
}

void TVivezUzView::SaveSelectionToStream(TStream& Stream)
{
    const TIEMask* m = FSelectionMask.get();
    TIEAnimPoly* p = SelPoly();
    // With no polygon the record still holds a point count of zero and a zero box, so it reads
    // back.
    const int32_t n = p ? static_cast<int32_t>(p->Points.size()) : 0;
    // The fields are written in the same order ReadSelRecord reads them: size, count, points,
    // polygon box, selected byte, depth, mask box, full byte, rows.
    WriteI32(Stream, m->Width);
    WriteI32(Stream, m->Height);
    WriteI32(Stream, n);
    for (int32_t i = 0; i < n; ++i) {
        WriteI32(Stream, p->Points[size_t(i)].X);
        WriteI32(Stream, p->Points[size_t(i)].Y);
    }
    WriteI32(Stream, p ? p->X1 : 0);
    WriteI32(Stream, p ? p->Y1 : 0);
    WriteI32(Stream, p ? p->X2 : 0);
    WriteI32(Stream, p ? p->Y2 : 0);
    const uint8_t selected = FSelected ? 1 : 0;
    Stream.WriteBuffer(&selected, 1);
    // A mask without a plane (an empty image) still records its depth.
    WriteI32(Stream, m->BitsPerPixel == 1 || m->BitsPerPixel == 8 ? m->BitsPerPixel : FSelectionMaskDepth);
    WriteI32(Stream, m->X1);
    WriteI32(Stream, m->Y1);
    WriteI32(Stream, m->X2);
    WriteI32(Stream, m->Y2);
    const uint8_t full = m->Full ? 1 : 0;
    Stream.WriteBuffer(&full, 1);
    // The rows are written padded, exactly as the mask stores them.
    if (m->Bits())
        Stream.WriteBuffer(m->Bits(), int64_t(m->RowLen) * m->Height);
}

void TVivezUzView::LoadSelectionFromStream(TStream& Stream)
{
    // The result is discarded; a record that fails to read leaves the selection as it was.
    LoadSelectionFromStreamEx(Stream);
}

bool TVivezUzView::LoadSelectionFromStreamEx(TStream& Stream)
{
    TSelRecord r;
    // Nothing is applied until the whole record has read and passed its checks.
    if (!ReadSelRecord(Stream, r))
        return false;
    TIEAnimPoly* p = SelPoly();
    if (!p)
        return false;
    // The polygon, the flag and the mask come from the record as stored, at the record's own size.
    p->Points = std::move(r.Points);
    p->X1 = r.Tail.PX1;
    p->Y1 = r.Tail.PY1;
    p->X2 = r.Tail.PX2;
    p->Y2 = r.Tail.PY2;
    FSelected = r.Tail.Selected != 0;
    MaskFromRecord(r, *FSelectionMask);
    FSelectionMaskDepth = r.Tail.Bits;
    ShowSelectionEx(true);
    Update();
    // The mask still has the record's size, which may differ from the current image.
    const int32_t w = SelBmpWidth(), h = SelBmpHeight();
    TIEMask* m = FSelectionMask.get();
    if (w != m->Width || h != m->Height) {
        if (!m->IsEmpty()) {
            // Keep the selection inside a smaller image: its box ends at the
            // last column (row) of the bitmap.
            const int32_t dx = m->X2 >= w ? Clamp32(int64_t(w) - (int64_t(m->X2) - m->X1 + 1) - m->X1, INT32_MIN, INT32_MAX) : 0;
            const int32_t dy = m->Y2 >= h ? Clamp32(int64_t(h) - (int64_t(m->Y2) - m->Y1 + 1) - m->Y1, INT32_MIN, INT32_MAX) : 0;
            if (dx != 0 || dy != 0)
                MoveSelection(dx, dy);
        }
        // The mask always takes the image's size, an empty one too.
        m->Resize(w, h);
        // A mask left empty by the resize is filled again from the polygon, and if it stays empty
        // EndSelect deselects.
        if (m->IsEmpty() && FSelected)
            EndSelect();
    }
    // The polygon is clamped last, after any move, so that it lies inside the current image.
    if (TIEAnimPoly* q = SelPoly())
        ClampPolyToImage(*q, w, h);
    return true;
}

bool TVivezUzView::MergeSelectionFromStream(TStream& Stream)
{
    TSelRecord r;
    if (!ReadSelRecord(Stream, r))
        return false;
    TIEAnimPoly* p = SelPoly();
    if (p) {
        p->Points = std::move(r.Points);
        p->X1 = r.Tail.PX1;
        p->Y1 = r.Tail.PY1;
        p->X2 = r.Tail.PX2;
        p->Y2 = r.Tail.PY2;
        ClampPolyToImage(*p, SelBmpWidth(), SelBmpHeight());
    }
    FSelected = r.Tail.Selected != 0;
    AnimPolygonClear(FSelectionPolygon);
    TIEMask stored;
    MaskFromRecord(r, stored);
    TIEMask* m = FSelectionMask.get();
    // The merged mask is full only when both masks were.
    const bool bothFull = m->Full && stored.Full;
    if (!stored.IsEmpty()) {
        // Both masks clip their own coordinates: a stored box larger than
        // this mask writes nothing outside it.
        for (int32_t y = stored.Y1; y <= stored.Y2; ++y)
            for (int32_t x = stored.X1; x <= stored.X2; ++x) {
                const int32_t a = m->GetPixel(x, y), b = stored.GetPixel(x, y);
                if (b > a)
                    m->SetPixel(x, y, b);
            }
    }
    m->Full = bothFull;
    // SelectCustom judges the selected flag from the merged mask, replacing the record's own flag.
    SelectCustom();
    return true;
}

void TVivezUzView::SaveSelection()
{
    auto s = std::make_unique<TMemoryStream>();
    // Each saved selection is a complete record in its own stream, pushed onto a stack.
    SaveSelectionToStream(*s);
    FSavedSelections.push_back(std::move(s));
}

bool TVivezUzView::RestoreSelection()
{
    if (FSavedSelections.empty())
        return false;
    // The entry is popped even when loading it fails, so a bad record is not retried.
    std::unique_ptr<TMemoryStream> s = std::move(FSavedSelections.back());
    FSavedSelections.pop_back();
    // The stream is rewound because saving left its position at the end.
    s->SetPosition(0);
    return LoadSelectionFromStreamEx(*s);
}

bool TVivezUzView::DiscardSavedSelection()
{
    if (FSavedSelections.empty())
        return false;
    // Drops the newest saved selection without applying it; an empty stack returns false.
    FSavedSelections.pop_back();
    return true;
}
