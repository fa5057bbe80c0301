// Unit coefficients, value text, polygon and polyline measures and angles
// against values worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/vect/ievect_measure.h"

namespace {

constexpr TPoint Sep{IEPolySelSeparator, 0};

TEST(VectMeasure, UnitCoefficients)
{
    struct Case {
        int unit, dpi;
        double scale, coef;
        const char* name;
    } cases[] = {
        {0, 96, 1, 1, "pixels"},          {0, 96, 0.025, 0.025, "pixels"}, {1, 100, 1, 0.01, "inches"},
        {2, 254, 1, 1e-7, "km"},         {3, 254, 1, 1e-4, "mt"},          {4, 254, 1, 0.01, "cm"},
        {5, 254, 1, 0.1, "mm"},           {6, 254, 1, 100, "microns"},      {7, 254, 2, 2e5, "nanometers"},
    };
    for (const Case& c : cases) {
        double cx = 0, cy = 0;
        IEVCalcCoef(c.unit, c.dpi, c.dpi * 2, c.scale, cx, cy);
        EXPECT_NEAR(cx, c.coef, c.coef * 1e-12) << c.name;
        EXPECT_NEAR(cy, c.unit == 0 ? c.coef : c.coef / 2, c.coef * 1e-12) << c.name;
        EXPECT_STREQ(IEVUnitName(c.unit), c.name);
    }
    EXPECT_STREQ(IEVUnitName(8), "");
}

TEST(VectMeasure, ValueText)
{
    struct Case {
        double v;
        int precision, digits;
        char sep;
        const char* text;
    } cases[] = {
        {0, 15, 2, '.', "0.00"},
        {1234.5, 15, 2, '.', "1234.50"},
        {10, 15, 2, ',', "10,00"},
        {-2.345, 15, 2, '.', "-2.35"},       // halves away from zero
        {0.125, 15, 2, '.', "0.13"},
        {-0.001, 15, 2, '.', "0.00"},        // no minus on a zero
        {9.999, 15, 2, '.', "10.00"},        // the carry adds a digit
        {0.006, 15, 2, '.', "0.01"},
        {1e16, 15, 2, '.', "1E16"},          // more integer digits than the precision
        {123456.789, 4, 2, '.', "1.235E05"},
        {1234.5678, 6, 3, '.', "1234.570"},  // precision cuts before the decimals
        {2.5, 15, 0, '.', "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IEVFormatValue(c.v, c.precision, c.digits, c.sep), c.text) << c.v;
}

TEST(VectMeasure, SelectionPolygon)
{
    const std::vector<TPoint> rect{{0, 0}, {10, 0}, {10, 20}, {0, 20}};
    const TIEVDPoint mouse{0, 25};
    EXPECT_DOUBLE_EQ(IEVPolySelLen(rect.data(), 4, true, true, mouse, 1, 1), 60);
    // Still being drawn: no closing edge; the running edge to the mouse instead.
    EXPECT_DOUBLE_EQ(IEVPolySelLen(rect.data(), 4, false, false, mouse, 1, 1), 40);
    EXPECT_DOUBLE_EQ(IEVPolySelLen(rect.data(), 4, false, true, mouse, 1, 1), 45);
    EXPECT_DOUBLE_EQ(IEVPolySelArea(rect.data(), 4, 1, 1), 200);
    EXPECT_DOUBLE_EQ(IEVPolySelArea(rect.data(), 4, 0.1, 0.1), 2);
    EXPECT_EQ(IEVPolySelCentroid(rect.data(), 4).X, 5);
    EXPECT_EQ(IEVPolySelCentroid(rect.data(), 4).Y, 10);
    EXPECT_DOUBLE_EQ(IEVPolySelLen(rect.data(), 1, true, true, mouse, 1, 1), 0);

    // Two sub-polygons: the inner one, drawn the other way round, subtracts.
    const std::vector<TPoint> holed{{0, 0},  {10, 0}, {10, 10}, {0, 10}, Sep,
                                    {2, 2},  {2, 4},  {4, 4},   {4, 2}};
    EXPECT_DOUBLE_EQ(IEVPolySelArea(holed.data(), 9, 1, 1), 96);
    EXPECT_DOUBLE_EQ(IEVPolySelLen(holed.data(), 9, true, false, mouse, 1, 1), 48);
    EXPECT_EQ(IEVPolySelCentroid(holed.data(), 9).X, 5); // the first sub-polygon only

    // A sub-polygon just begun (trailing separator) neither measures from the
    // separator nor reads past the points.
    std::vector<TPoint> begun = rect;
    begun.push_back(Sep);
    EXPECT_DOUBLE_EQ(IEVPolySelLen(begun.data(), 5, false, true, mouse, 1, 1), 45);
    EXPECT_DOUBLE_EQ(IEVPolySelLen(begun.data(), 5, true, false, mouse, 1, 1), 60);
    EXPECT_DOUBLE_EQ(IEVPolySelArea(begun.data(), 5, 1, 1), 200);
}

TEST(VectMeasure, PolylineAndAngle)
{
    const std::vector<TIEVDPoint> tri{{0, 0}, {10, 0}, {10, 10}};
    EXPECT_DOUBLE_EQ(IEVPolylineLen(tri, 1, 1), 20);
    EXPECT_DOUBLE_EQ(IEVPolylineLen(tri, 0.1, 0.2), 3);
    EXPECT_DOUBLE_EQ(IEVPolylineArea(tri, 1, 1), 50);
    EXPECT_EQ(IEVPolylineCentroid(tri).X, 6);
    EXPECT_EQ(IEVPolylineCentroid(tri).Y, 3);
    EXPECT_EQ(IEVPolylineCentroid({{0, 0}, {5, 5}, {10, 10}}).X, 0); // no area

    struct Case {
        TPoint a, b, c;
        double deg;
    } cases[] = {
        {{0, 10}, {0, 0}, {10, 0}, 90},  {{10, 0}, {0, 0}, {0, 10}, 270}, {{10, 0}, {0, 0}, {10, 10}, 315},
        {{10, 0}, {0, 0}, {-10, 0}, 180},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(IEVAngleValue(c.a, c.b, c.c), c.deg, 1e-9) << c.deg;
}

} // namespace
