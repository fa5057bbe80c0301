// Measures of the vector view that need no view: unit coefficients, value
// text, lengths, areas and centroids of polygons, and the angle at a vertex.
// Coordinates are bitmap pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/GraphicsTypes.h"

// x of a point of the view's selection polygon that separates two sub-polygons.
inline constexpr int32_t IEPolySelSeparator = 0xFFFFF;

// The name shown after values of a unit (an ordinal of TIEUnits); "" when out
// of range.
const char* IEVUnitName(int32_t Unit);

// Units per bitmap pixel of a unit (an ordinal of TIEUnits) at a resolution,
// Scale included: 1 x Scale for pixels, else inches per pixel times the unit's
// factor times Scale. A resolution of 0 counts as 1 dot per inch so that no
// coefficient becomes infinite.
void IEVCalcCoef(int32_t Unit, int32_t DpiX, int32_t DpiY, double Scale, double& cx, double& cy);

// Fixed-point text of a value with Precision significant digits and Digits
// decimals (halves away from zero), the general form with an exponent when
// the integer part has more digits than Precision; DecimalSeparator between
// the integer and the decimals.
std::string IEVFormatValue(double Value, int32_t Precision, int32_t Digits, char DecimalSeparator);

struct TIEVDPoint {
    double X = 0, Y = 0;
};

// Length of the view's selection polygon (sub-polygons split by separators).
// Closed: the polygon is complete, so the last sub-polygon's closing edge
// counts (with more than 2 points). Track: the running edge from the last
// point to Mouse counts instead (the polygon is still being drawn). A
// trailing separator only ends the polygon.
double IEVPolySelLen(const TPoint* Points, int32_t Count, bool Closed, bool Track, const TIEVDPoint& Mouse,
                     double cx, double cy);
// Area of the polygon, each sub-polygon closed, opposite orientations
// subtracting; 0 with fewer than 3 points.
double IEVPolySelArea(const TPoint* Points, int32_t Count, double cx, double cy);
// Centroid of the first sub-polygon, each axis truncated; (0, 0) for a zero area.
TPoint IEVPolySelCentroid(const TPoint* Points, int32_t Count);

// The same for a polyline given as real points: the length leaves out the
// closing edge; the area and centroid include it.
double IEVPolylineLen(const std::vector<TIEVDPoint>& P, double cx, double cy);
double IEVPolylineArea(const std::vector<TIEVDPoint>& P, double cx, double cy);
TPoint IEVPolylineCentroid(const std::vector<TIEVDPoint>& P);

// The angle at B from BA to BC in degrees, 0 to 360: turning one way gives
// the inner angle, the other way 360 minus it.
double IEVAngleValue(const TPoint& A, const TPoint& B, const TPoint& C);
