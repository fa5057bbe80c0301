/*
 * Copies polygon-shaped regions between framework bitmaps by clipping the destination canvas to
 * each sub-polygon and running one copy or draw per run. PolygonBox gives the bounding box that
 * sizes the copied rectangle. Clamp32 keeps shifted coordinates inside 32 bits. ForEachRun splits
 * the point list at break markers and sets and clears the clip region around each callback.
 */
#include "imaging/pixel/vivezuzproc_helpers_poly.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "imaging/pixel/vivezuzproc_helpers.h"
#include "platform/gui/Graphics.h"

namespace {

struct TBox {
    int32_t MinX, MinY, MaxX, MaxY;
};

// The first two points are the initial corners (a break marker there is not
// excluded); every later vertex widens the box.
TBox PolygonBox(const TPoint* Points, int32_t Count)
{
    TBox b{Points[0].X, Points[0].Y, Points[1].X, Points[1].Y};
    OrdCor(b.MinX, b.MinY, b.MaxX, b.MaxY);
    for (int32_t i = 2; i < Count; i++) {
        if (Points[i].X == IEPolygonBreak)
            continue;
        b.MinX = imin(b.MinX, Points[i].X);
        b.MinY = imin(b.MinY, Points[i].Y);
        b.MaxX = imax(b.MaxX, Points[i].X);
        b.MaxY = imax(b.MaxY, Points[i].Y);
    }
    return b;
}

int32_t Clamp32(int64_t v)
{
    // The sums are done in 64 bits and then saturated, so a shift past the int32 range pins at its
    // limit instead of wrapping.
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Runs Copy once per sub-polygon with the destination canvas clipped to it.
// A run without points (two markers in a row, a marker at the end) is skipped
// rather than copied unclipped.
template <class F>
void ForEachRun(TCanvas* Canvas, const TPoint* Points, int32_t Count, F&& Copy)
{
    int32_t start = 0;
    // i runs up to Count inclusive so that the last run, which has no trailing marker, is flushed
    // at i == Count. Points[Count] is never read because i < Count is tested first.
    for (int32_t i = 0; i <= Count; i++) {
        if (i < Count && Points[i].X != IEPolygonBreak)
            continue;
        if (i > start) {
            TRegion rgn = CreatePolygonRgn(Points + start, i - start, ALTERNATE);
            SelectClipRgn(Canvas, &rgn);
            Copy();
            // Clearing the clip after each copy leaves the canvas unclipped for the next run and
            // for the caller.
            SelectClipRgn(Canvas, nullptr);
        }
        start = i + 1;
    }
}

}  // namespace

void _CopyPolygonToPoint(TBitmap* Source, const TPoint* Points, int32_t Count, TBitmap* Dest, TPoint DestPoint)
{
    if (!Source || !Dest || !Points || Count < 3)
        return;
    TBox box = PolygonBox(Points, Count);
    std::vector<TPoint> moved(Points, Points + Count);
    // Points are shifted so the box's top-left lands on DestPoint, and markers stay in place for
    // ForEachRun. With box.MinX 10 and DestPoint.X 100, X 15 becomes 105.
    for (TPoint& p : moved)
        if (p.X != IEPolygonBreak)
            p = TPoint{Clamp32(int64_t(p.X) + DestPoint.X - box.MinX), Clamp32(int64_t(p.Y) + DestPoint.Y - box.MinY)};
    TRect dest{DestPoint.X, DestPoint.Y, Clamp32(int64_t(DestPoint.X) + box.MaxX - box.MinX),
               Clamp32(int64_t(DestPoint.Y) + box.MaxY - box.MinY)};
    if (dest.Right >= Dest->Width())
        Dest->SetWidth(dest.Right);
    if (dest.Bottom >= Dest->Height())
        Dest->SetHeight(dest.Bottom);
    TCanvas* canvas = Dest->Canvas();
    ForEachRun(canvas, moved.data(), Count, [&] {
        canvas->CopyRect(dest, Source->Canvas(), TRect{box.MinX, box.MinY, box.MaxX, box.MaxY});
    });
}

void _CopyPointToPolygon(TBitmap* Source, const TPoint* Points, int32_t Count, TBitmap* Dest, TPoint SourcePoint)
{
    if (!Source || !Dest || !Points || Count < 3)
        return;
    TBox box = PolygonBox(Points, Count);
    // Here the polygon keeps its own coordinates, so Dest only has to reach box.MaxX and box.MaxY.
    if (Dest->Width() < box.MaxX)
        Dest->SetWidth(box.MaxX);
    if (Dest->Height() < box.MaxY)
        Dest->SetHeight(box.MaxY);
    TRect source{SourcePoint.X, SourcePoint.Y, Clamp32(int64_t(SourcePoint.X) + box.MaxX - box.MinX),
                 Clamp32(int64_t(SourcePoint.Y) + box.MaxY - box.MinY)};
    TCanvas* canvas = Dest->Canvas();
    ForEachRun(canvas, Points, Count, [&] {
        canvas->CopyRect(TRect{box.MinX, box.MinY, box.MaxX, box.MaxY}, Source->Canvas(), source);
    });
}

void _CopyPolygonBitmap(TBitmap* Dest, TBitmap* Source, int32_t X, int32_t Y, const TPoint* Points, int32_t Count)
{
    if (!Source || !Dest || !Points || Count <= 0)
        return;
    TCanvas* canvas = Dest->Canvas();
    ForEachRun(canvas, Points, Count, [&] {
        canvas->PolyFillMode = ALTERNATE;
        canvas->Draw(X, Y, Source);
    });
}
