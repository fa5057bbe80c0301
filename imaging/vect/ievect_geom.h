// Polyline geometry of the vector view that needs no view: reducing the points
// of an outline within a tolerance, and replacing the staircase outline of a
// pixel region by straight edges. Points are bitmap coordinates.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/vect/ievect_measure.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/GraphicsTypes.h"

struct TIEVObject;
class TVivezUzVect;

// One reduction pass with tolerance tol (pixels): a radial pass that drops
// points closer than tol to the last kept one, then the range simplification
// that keeps the farthest point of each range while it lies more than tol off
// the chord. The first and last points always survive; the outline is an open
// sequence.
std::vector<TPoint> IEVReducePolyline(const std::vector<TPoint>& pts, double tol);

// The reduction repeated with the tolerance raised by 0.1 per pass, starting
// at 0.1, until at most MaxPoints points remain. MaxPoints below 2 counts as 2
// (the two end points always survive, so a smaller target would never be met).
std::vector<TPoint> IEVSimplifyPoints(std::vector<TPoint> pts, int32_t MaxPoints);

// The outline as a closed chain of 4-connected unit steps: every edge between
// consecutive points (and from the last back to the first) walked pixel by
// pixel, repeated points dropped. The first point starts the chain; the
// closing step back to it is implied. Empty for an outline of more than
// 2^24 steps.
std::vector<TPoint> IEVOutlineSteps(const std::vector<TPoint>& pts);

// The straight-edge core over a closed chain of neighbouring pixels (as
// IEVOutlineSteps makes it): the vertices in grid units (32 to the pixel), or
// empty when it fails (as many vertices as pixels, or a chain that turns back
// on itself).
std::vector<TPoint> RemoveJaggedEdgesCore(const std::vector<TPoint>& chain);

// The polygon of a staircase outline: the core's vertices in pixels; empty
// (leave the outline as it is) for fewer than 3 points or when the core gives
// 2 vertices or fewer.
std::vector<TPoint> IEVStraightenOutline(const std::vector<TPoint>& pts);

// A polyline object's stored points mapped onto its rectangle, unrounded.
std::vector<TIEVDPoint> IEVPolylinePoints(const TVivezUzVect& View, const TIEVObject& Obj);

// Widens R to take in the point (X, Y).
void IEVGrowRect(TRect& R, int32_t X, int32_t Y);
