// Polygon-shaped copies between framework bitmaps, used by the image view's
// copy-from-polygon and copy-to-polygon. A point list may hold several closed
// sub-polygons separated by break markers; each is clipped by itself with the
// even-odd rule.
#pragma once

#include <cstdint>

#include "platform/gui/GraphicsTypes.h"

class TBitmap;

// A point whose X is this value separates one sub-polygon from the next.
constexpr int32_t IEPolygonBreak = 0xFFFFF;

// Copies the polygon-shaped part of Source so that the polygon's bounding box
// lands with its top-left corner at DestPoint; Dest grows to hold it. Lists
// of fewer than 3 points copy nothing.
void _CopyPolygonToPoint(TBitmap* Source, const TPoint* Points, int32_t Count, TBitmap* Dest, TPoint DestPoint);
// The reverse: the box-sized rectangle of Source at SourcePoint goes to the
// polygon's own place in Dest, clipped to the polygon; Dest grows to the box.
void _CopyPointToPolygon(TBitmap* Source, const TPoint* Points, int32_t Count, TBitmap* Dest, TPoint SourcePoint);
// Draws all of Source at (X, Y) on Dest, clipped to the polygon.
void _CopyPolygonBitmap(TBitmap* Dest, TBitmap* Source, int32_t X, int32_t Y, const TPoint* Points, int32_t Count);
