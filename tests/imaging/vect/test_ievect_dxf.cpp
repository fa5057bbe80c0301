// DXF import: hand-written drawings with CR LF line ends and right-aligned
// group codes, fitted to the image with the y axis turned over.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <numbers>
#include <sstream>

#include "../../platform/TestFiles.h"
#include "imaging/core/iebitmap.h"
#include "imaging/vect/ievect.h"
#include "imaging/vect/ievect_dxf.h"

namespace {

// Pairs of code and value lines, CR LF ended, codes right-aligned to three.
std::string Dxf(std::initializer_list<std::pair<int, std::string>> pairs)
{
    std::string s;
    for (const auto& [code, value] : pairs) {
        std::string c = std::to_string(code);
        // The code is padded with spaces to three characters, so 0 becomes "  0" and 40 becomes "
        // 40". Codes must therefore have at most three digits.
        s += std::string(3 - c.size(), ' ') + c + "\r\n" + value + "\r\n";
    }
    return s;
}

// $EXTMIN (0, 0) and $EXTMAX (100, 50) set the drawing's extents, which the first test traces into
// image coordinates. There is no EOF, so this section is always followed by others.
const std::string kHeader = Dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$EXTMIN"}, {10, "0.0"}, {20, "0.0"},
                                 {30, "0.0"}, {9, "$EXTMAX"}, {10, "100.0"}, {20, "50.0"}, {0, "ENDSEC"}});
// The LINE inside BLOCKS must be skipped, so only the three entities of kEntities count.
const std::string kBlocks = Dxf({{0, "SECTION"}, {2, "BLOCKS"}, {0, "LINE"}, {8, "0"}, {10, "1"}, {20, "1"},
                                 {11, "2"}, {21, "2"}, {0, "ENDSEC"}});
// The drawing has a LINE from (0, 0) to (100, 50), a CIRCLE at (50, 25) with radius 10, and an ARC
// on that circle from 0 to 90 degrees. It ends with EOF, so it also works on its own as a whole
// file.
const std::string kEntities =
    Dxf({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {8, "layer"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"},
         {11, "100.0"}, {21, "50.0"}, {31, "0.0"}, {0, "CIRCLE"}, {10, "50"}, {20, "25"}, {40, "10"},
         {0, "ARC"}, {10, "50"}, {20, "25"}, {40, "10"}, {50, "0"}, {51, "90"}, {0, "ENDSEC"}, {0, "EOF"}});

// Wraps a vector view whose bitmap is allocated to the given size, because the import fits the
// drawing to that size.
struct View {
    TVivezUzVect v;
    View(int w, int h) { v.GetIEBitmap()->Allocate(w, h, ie24RGB); }
    bool Import(const std::string& text)
    {
        std::istringstream in(text);
        // The text is read from a string stream, so each test builds its drawing in memory without
        // a file.
        return IEImportDXF(v, in);
    }
    // Rectangle of the i-th object in object order, reached through its handle.
    TRect Rect(int i) { return v.GetObjRect(v.GetObjFromIndex(i)); }
};

TEST(VectDXF, LinesCirclesAndArcsOfTheEntitiesSectionFitTheImage)
{
    View w(1001, 501);
    ASSERT_TRUE(w.Import(kHeader + kBlocks + kEntities));
    ASSERT_EQ(w.v.ObjectsCount(), 3);  // the BLOCKS line is not imported
    // s = 501/51, o = 10: (0, 0)-(100, 50) becomes (0, 491)-(982, 0), truncated.
    const TIEVObject& line = *w.v.GetObj(w.v.GetObjFromIndex(0));
    EXPECT_EQ(line.Kind, iekLINE);
    EXPECT_EQ(std::tie(line.x1, line.y1, line.x2, line.y2), std::make_tuple(0, 491, 982, 0));
    const TIEVObject& circle = *w.v.GetObj(w.v.GetObjFromIndex(1));
    EXPECT_EQ(circle.Kind, iekELLIPSE);
    EXPECT_LT(circle.x1, circle.x2);
    EXPECT_LT(circle.y1, circle.y2);
    // x: Trunc(40 s) = 392, Trunc(60 s) = 589; y: 501 - Trunc(35 s) - 10 = 148 and
    // 501 - Trunc(15 s) - 10 = 344: square but for the truncation.
    EXPECT_EQ(std::tie(circle.x1, circle.y1, circle.x2, circle.y2), std::make_tuple(392, 148, 589, 344));
    const TIEVObject& arc = *w.v.GetObj(w.v.GetObjFromIndex(2));
    EXPECT_EQ(arc.Kind, iekARC);
    EXPECT_EQ(std::tie(arc.x1, arc.y1, arc.x2, arc.y2), std::make_tuple(392, 148, 589, 344));
    // The stored 0 and 90 degrees come back as 2π and 1.5π radians, not 0 and π/2, because the y
    // axis is turned over.
    EXPECT_DOUBLE_EQ(arc.ArcStartingAngle, 2 * std::numbers::pi);
    EXPECT_DOUBLE_EQ(arc.ArcEndingAngle, 1.5 * std::numbers::pi);
    // The template's look, with plain line ends and pen width 1.
    EXPECT_EQ(line.PenColor, w.v.NewObjTemplate().PenColor);
    EXPECT_EQ(line.PenWidth, 1);
    EXPECT_EQ(line.EndShape, iesNONE);
}

TEST(VectDXF, WithoutExtentsTheDrawingMapsFrom0To1000)
{
    // With no extents the range is 0..1000, so a 1001-pixel image gives scale 1.
    View w(1001, 1001);
    ASSERT_TRUE(w.Import(kEntities));
    // s = 1, o = 1001 - 1000 = 1: (0, 0) -> (0, 1000), (100, 50) -> (100, 950).
    const TRect r = w.Rect(0);
    EXPECT_EQ(std::tie(r.Left, r.Top, r.Right, r.Bottom), std::make_tuple(0, 1000, 100, 950));
}

TEST(VectDXF, BadNumbersAndDegenerateExtentsFailKeepingWhatCameBefore)
{
    const std::string line2 =
        Dxf({{0, "LINE"}, {10, "1,5"}, {20, "0"}, {11, "1"}, {21, "1"}, {0, "ENDSEC"}});
    // Records the LC_NUMERIC setting so the check after the import can show that it is unchanged.
    const char* locale = std::setlocale(LC_NUMERIC, nullptr);
    const std::string before = locale ? locale : "";
    {
        View w(1001, 501);
        std::string text = kHeader + kEntities;
        // Inserts the bad LINE, without its own ENDSEC, just before the ENDSEC of ENTITIES. The
        // three good entities are read first and "1,5" comes last.
        text.insert(text.find("  0\r\nENDSEC", text.find("ENTITIES")), line2.substr(0, line2.find("  0\r\nENDSEC")));
        EXPECT_FALSE(w.Import(text));  // a decimal comma
        // The three objects read before the bad number are kept despite the failure.
        EXPECT_EQ(w.v.ObjectsCount(), 3);
    }
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), before);

    // Each case must fail with no objects added. width gives both sides of the image, and 0 leaves
    // the image empty.
    const struct {
        const char* what;
        std::string text;
        int width;
    } cases[] = {
        {"max = min - 1",
         Dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$EXTMIN"}, {10, "5"}, {20, "5"}, {9, "$EXTMAX"}, {10, "4"},
              {20, "4"}}) + kEntities, 100},
        {"reversed", Dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$EXTMAX"}, {10, "-50"}, {20, "-50"}}) + kEntities, 100},
        {"no image", kEntities, 0},
        {"coordinate beyond int32",
         Dxf({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {10, "1e300"}, {20, "0"}, {11, "0"}, {21, "0"}}), 100},
        {"section name code not a number", Dxf({{0, "SECTION"}}) + "x\r\nENTITIES\r\n", 100},
        {"line too long", "  0\r\n" + std::string(100000, 'A') + "\r\n", 100},
    };
    for (const auto& c : cases) {
        View w(c.width, c.width);
        EXPECT_FALSE(w.Import(c.text)) << c.what;
        EXPECT_EQ(w.v.ObjectsCount(), 0) << c.what;
    }
}

TEST(VectDXF, AMissingFileFails)
{
    TScratchDir dir;
    TVivezUzVect v;
    v.GetIEBitmap()->Allocate(10, 10, ie24RGB);
    // The path overload fails on a missing file. The same entities written to disk then import
    // their three objects.
    EXPECT_FALSE(v.ImportDXF(dir.Path() + "/none.dxf"));
    WriteWhole(dir.Path() + "/a.dxf", kEntities);
    EXPECT_TRUE(v.ImportDXF(dir.Path() + "/a.dxf"));
    EXPECT_EQ(v.ObjectsCount(), 3);
}

}  // namespace
