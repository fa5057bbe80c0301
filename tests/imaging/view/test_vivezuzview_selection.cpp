// The selection model: shapes, moving and resizing, the selection record
// and the saved-selection stack, copying through the selection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/Streams.h"
#include "selection_fixture.h"

namespace {

constexpr int32_t B = TIEMask::PolygonBreak;

bool Same(const std::vector<TPoint>& a, const std::vector<TPoint>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].X != b[i].X || a[i].Y != b[i].Y)
            return false;
    return true;
}

std::string Record(TVivezUzView* v)
{
    TStringStream s("");
    v->SaveSelectionToStream(s);
    return s.DataString();
}

bool Load(TVivezUzView* v, const std::string& bytes)
{
    TStringStream s(bytes);
    return v->LoadSelectionFromStreamEx(s);
}

void PutI32(std::string& s, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + size_t(i)] = static_cast<char>((uint32_t(v) >> (8 * i)) & 0xFF);
}

}  // namespace

TEST(ViewSelection, SelectRectangles)
{
    SelView s(300, 200, 200, 100);
    s.view->SetSelectionBase(iesbBitmap);
    s.view->Select(10, 10, 10, 50);  // no width: nothing
    EXPECT_FALSE(s.view->Selected());
    EXPECT_EQ(s.view->GetPolySelCount(), 0);

    s.view->Select(50, 40, 10, 10);  // corners in any order
    EXPECT_TRUE(s.view->Selected());
    EXPECT_TRUE(Same(s.Points(), {{10, 10}, {50, 10}, {50, 40}, {10, 40}}));
    EXPECT_EQ(s.Box(), (std::vector<int32_t>{10, 10, 49, 39}));
    EXPECT_EQ(s.Count(), 40 * 30);
    EXPECT_EQ(s.view->GetSelX2(), 49);

    // Adding: two outlines with a break between, both filled.
    s.view->Select(0, 0, 5, 5);
    s.view->Select(100, 50, 120, 60, iespAdd);
    ASSERT_EQ(s.view->GetPolySelCount(), 9);
    EXPECT_EQ(s.view->GetPolySel(4).X, B);
    EXPECT_EQ(s.Count(), 25 + 200);
    EXPECT_EQ(s.Box(), (std::vector<int32_t>{0, 0, 119, 59}));
    // Outside the points: (0, 0).
    EXPECT_EQ(s.view->GetPolySel(9).X, 0);
    EXPECT_EQ(s.view->GetPolySel(-1).Y, 0);

    // Corners beyond the bitmap are clamped into it.
    s.view->Select(-50, -50, 500, 500);
    EXPECT_EQ(s.Count(), 200 * 100);
}

TEST(ViewSelection, EllipsesAndRoundRectangles)
{
    SelView s(300, 200, 200, 100);
    s.view->SetSelectionBase(iesbBitmap);
    s.view->SelectEllipse(50, 50, 4, 4);
    EXPECT_EQ(s.view->GetPolySelCount(), 3);  // the minimum
    EXPECT_EQ(s.view->GetPolySel(s.view->GetPolySelCount()).X, 0);

    s.view->SelectEllipse(100, 50, 60, 40);
    // n = Trunc(min(30, 20) x 2 pi) div 4 = 125 div 4
    EXPECT_EQ(s.view->GetPolySelCount(), 31);
    EXPECT_TRUE(s.Mask()->IsPointInside(100, 50));
    EXPECT_FALSE(s.Mask()->IsPointInside(72, 32));  // corner of the box, outside the curve
    EXPECT_EQ(s.Mask()->X1, 70);
    EXPECT_EQ(s.Mask()->Y1, 30);

    s.view->SelectEllipse(10, 10, 0, 40);  // nothing
    EXPECT_EQ(s.view->GetPolySelCount(), 31);

    s.view->SelectRoundRect(10, 10, 60, 50, 10, 10);
    EXPECT_EQ(s.view->GetPolySelCount(), 4 * 100);
    EXPECT_TRUE(s.Mask()->IsPointInside(35, 30));
    EXPECT_FALSE(s.Mask()->IsPointInside(10, 10));  // the rounded corner
    EXPECT_TRUE(s.Mask()->IsPointInside(35, 10));
}

TEST(ViewSelection, DepthIntensityAndInversion)
{
    SelView s(300, 200, 40, 30);
    s.view->SetSelectionBase(iesbBitmap);
    s.view->Select(5, 5, 15, 15);
    s.view->SetSelectionMaskDepth(8);
    EXPECT_FALSE(s.view->Selected());
    EXPECT_EQ(s.view->SelectionIntensity(), 255);
    EXPECT_EQ(s.Mask()->BitsPerPixel, 8);
    s.view->Select(5, 5, 15, 15);
    EXPECT_EQ(s.Mask()->GetPixel(6, 6), 255);
    s.view->SetSelectionIntensity(100);
    EXPECT_EQ(s.Mask()->GetPixel(6, 6), 100);
    EXPECT_EQ(s.Mask()->GetPixel(20, 20), 0);
    s.view->SetSelectionMaskDepth(3);  // refused
    EXPECT_EQ(s.Mask()->BitsPerPixel, 8);

    // Inverting a partial selection selects the rest; a full one is removed.
    s.view->SetSelectionMaskDepth(1);
    s.view->Select(0, 0, 10, 30);
    s.view->InvertSelection();
    EXPECT_FALSE(s.Mask()->IsPointInside(5, 5));
    EXPECT_TRUE(s.Mask()->IsPointInside(20, 5));
    EXPECT_EQ(s.Count(), 30 * 30);
    s.view->Select(0, 0, 40, 30);
    s.view->InvertSelection();
    EXPECT_FALSE(s.view->Selected());
    EXPECT_TRUE(s.Mask()->IsEmpty());
}

TEST(ViewSelection, MovingKeepsTheShapeAndLeavesTheOldPlace)
{
    SelView s(300, 200, 100, 80);
    s.view->SetSelectionBase(iesbBitmap);
    s.view->Select(10, 10, 30, 20);
    s.view->MoveSelection(40, 5);
    EXPECT_EQ(s.Box(), (std::vector<int32_t>{50, 15, 69, 24}));
    EXPECT_EQ(s.Count(), 20 * 10);
    EXPECT_FALSE(s.Mask()->IsPointInside(10, 10));

    // An ellipse moves its mask; the move stops at the border.
    s.view->SelectEllipse(50, 40, 20, 20);
    const int32_t before = s.Count();
    s.view->MoveSelection(-1000, 0);
    EXPECT_EQ(s.Mask()->X1, 0);
    EXPECT_EQ(s.Count(), before);
}

TEST(ViewSelection, GripResizeFlipsPastTheOppositeEdge)
{
    SelView s(300, 200, 100, 80);
    s.view->SetSelectionBase(iesbBitmap);
    s.view->Select(10, 10, 50, 40);
    // The top-left grip dragged past the right edge carries on as top-right.
    EXPECT_EQ(s.view->SelectResizeEx(ieTopLeft, 60, 20, false), ieTopRight);
    EXPECT_TRUE(Same(s.Points(), {{50, 20}, {60, 20}, {60, 40}, {50, 40}}));
    EXPECT_EQ(s.view->SelectResizeEx(ieBottomSide, 55, 5, false), ieTopSide);
    // A shape that is not a rectangle keeps its grip and its points.
    s.view->SelectEllipse(50, 40, 20, 20);
    const std::vector<TPoint> ellipse = s.Points();
    EXPECT_EQ(s.view->SelectResizeEx(ieTopLeft, 0, 0, false), ieTopLeft);
    EXPECT_TRUE(Same(s.Points(), ellipse));
}

TEST(ViewSelectionRecord, RoundTripIsByteExact)
{
    for (int depth : {1, 8}) {
        SelView a(300, 200, 61, 37), b(300, 200, 61, 37);
        for (SelView* v : {&a, &b}) {
            v->view->SetSelectionBase(iesbBitmap);
            v->view->SetSelectionMaskDepth(depth);
        }
        a.view->Select(3, 4, 20, 30);
        a.view->SelectEllipse(40, 18, 30, 20, iespAdd);
        const std::string saved = Record(a.view);
        const int32_t n = a.view->GetPolySelCount();
        const int32_t rowLen = (61 * depth + 31) / 32 * 4;
        EXPECT_EQ(saved.size(), size_t(50 + 8 * n + 37 * rowLen)) << depth;
        // Little-endian header: width, height, count.
        EXPECT_EQ(saved[0], 61);
        EXPECT_EQ(saved[4], 37);
        EXPECT_EQ(static_cast<uint8_t>(saved[8]), n);

        ASSERT_TRUE(Load(b.view, saved)) << depth;
        EXPECT_TRUE(b.view->Selected());
        EXPECT_EQ(b.Box(), a.Box());
        EXPECT_EQ(Record(b.view), saved) << depth;
    }
}

TEST(ViewSelectionRecord, SmallerBitmapMovesTheSelectionInside)
{
    SelView a(300, 200, 200, 50), b(300, 200, 150, 50);
    a.view->SetSelectionBase(iesbBitmap);
    a.view->Select(100, 10, 200, 30);
    ASSERT_EQ(a.Mask()->X2, 199);
    ASSERT_TRUE(Load(b.view, Record(a.view)));
    EXPECT_EQ(b.Mask()->Width, 150);
    EXPECT_EQ(b.Box(), (std::vector<int32_t>{50, 10, 149, 29}));
    EXPECT_EQ(b.Count(), 100 * 20);

    // An empty stored mask of another size still takes the bitmap's size.
    SelView c(300, 200, 80, 20);
    a.view->DeSelect();
    ASSERT_TRUE(Load(c.view, Record(a.view)));
    EXPECT_EQ(c.Mask()->Width, 80);
    EXPECT_EQ(c.Mask()->Height, 20);
}

TEST(ViewSelectionRecord, HostileRecordsAreRefused)
{
    SelView a(300, 200, 40, 30);
    a.view->SetSelectionBase(iesbBitmap);
    a.view->Select(2, 3, 12, 13);
    const std::string good = Record(a.view);  // n = 4: tail at 44, rows at 82
    const std::vector<int32_t> box = a.Box();

    SelView v(300, 200, 40, 30);
    v.view->SetSelectionBase(iesbBitmap);
    v.view->Select(20, 20, 30, 25);
    const std::string mine = Record(v.view);
    auto unchanged = [&](const std::string& what) { EXPECT_EQ(Record(v.view), mine) << what; };

    // Every truncation.
    for (size_t len = 0; len < good.size(); ++len) {
        EXPECT_FALSE(Load(v.view, good.substr(0, len))) << len;
        unchanged("short " + std::to_string(len));
    }
    struct Case {
        const char* name;
        size_t at;
        int32_t value;
    };
    const Case cases[] = {
        {"negative width", 0, -1},
        {"negative height", 4, -5},
        {"huge width", 0, 0x7FFFFFFF},
        {"huge height", 4, 0x40000000},
        {"negative count", 8, -1},
        {"count past the end", 8, 0x10000000},
        {"depth 0", 12 + 32 + 17, 0},
        {"depth 24", 12 + 32 + 17, 24},
        {"box right outside", 12 + 32 + 21 + 8, 40},
        {"box bottom outside", 12 + 32 + 21 + 12, 30},
        {"box reversed", 12 + 32 + 21, 20},
        {"box negative", 12 + 32 + 21 + 4, -3},
    };
    for (const Case& c : cases) {
        std::string bad = good;
        PutI32(bad, c.at, c.value);
        EXPECT_FALSE(Load(v.view, bad)) << c.name;
        unchanged(c.name);
    }
    // The merge refuses the same records.
    std::string bad = good;
    PutI32(bad, 8, -1);
    TStringStream s(bad);
    EXPECT_FALSE(v.view->MergeSelectionFromStream(s));
    unchanged("merge");

    // Points far outside are kept within the mask, so nothing drawn from
    // them runs across the screen.
    std::string far = good;
    PutI32(far, 12, 2000000000);
    PutI32(far, 16, -2000000000);
    ASSERT_TRUE(Load(v.view, far));
    EXPECT_EQ(v.view->GetPolySel(0).X, 40);
    EXPECT_EQ(v.view->GetPolySel(0).Y, 0);
    EXPECT_EQ(v.Box(), box);
}

TEST(ViewSelectionRecord, PointsStayWithinTheImageWhateverTheRecordsSize)
{
    // Width, height, points, polygon box, selected, depth 1, mask box, full, rows.
    auto record = [](int32_t w, int32_t h, const std::vector<TPoint>& points, bool emptyBox) {
        std::string r;
        auto i32 = [&r](int32_t v) {
            r.resize(r.size() + 4);
            PutI32(r, r.size() - 4, v);
        };
        i32(w);
        i32(h);
        i32(int32_t(points.size()));
        for (const TPoint& p : points) {
            i32(p.X);
            i32(p.Y);
        }
        for (int i = 0; i < 4; ++i)
            i32(0);
        r += '\1';
        i32(1);
        for (int32_t v : emptyBox ? std::vector<int32_t>{TIEMask::EmptyBox, 0, -1, -1} : std::vector<int32_t>{0, 0, 0, 0})
            i32(v);
        r += '\0';
        r.append(size_t((int64_t(w) + 31) / 32 * 4 * h), '\xff');
        return r;
    };
    SelView v(300, 200, 40, 30);
    const std::vector<TPoint> wide = {Point(0, 0), Point(100000000, 0), Point(100000000, 1), Point(0, 1)};
    // A mask of no rows bounds nothing: a width without a height is refused.
    EXPECT_FALSE(Load(v.view, record(100000000, 0, wide, true)));
    EXPECT_FALSE(Load(v.view, record(0, 100000000, wide, true)));
    // A record wider than the image keeps its points inside the image.
    ASSERT_TRUE(Load(v.view, record(4000, 1, {Point(0, 0), Point(4000, 0), Point(4000, 1), Point(0, 1)}, false)));
    for (int32_t i = 0; i < v.view->GetPolySelCount(); ++i) {
        const TPoint p = v.view->GetPolySel(i);
        EXPECT_TRUE(p.X >= 0 && p.X <= 40 && p.Y >= 0 && p.Y <= 30) << i << ": " << p.X << "," << p.Y;
    }
    (void)v.view->viewport()->grab();
}

TEST(ViewSelectionRecord, MergeTakesTheLargerValueWithinBothMasks)
{
    // A record of a larger image merged into a small view writes only inside it.
    SelView big(300, 200, 120, 90), small(300, 200, 40, 30);
    for (SelView* v : {&big, &small}) {
        v->view->SetSelectionBase(iesbBitmap);
        v->view->SetSelectionMaskDepth(8);
    }
    big.view->Select(30, 20, 120, 90);
    small.view->Select(0, 0, 10, 10);
    TStringStream s(Record(big.view));
    ASSERT_TRUE(small.view->MergeSelectionFromStream(s));
    EXPECT_TRUE(small.view->Selected());
    EXPECT_EQ(small.view->GetPolySelCount(), 0);
    EXPECT_EQ(small.Count(), 100 + 10 * 10);
    EXPECT_EQ(small.Box(), (std::vector<int32_t>{0, 0, 39, 29}));
}

TEST(ViewSelectionRecord, SavedSelectionStack)
{
    SelView s(300, 200, 60, 40);
    s.view->SetSelectionBase(iesbBitmap);
    EXPECT_FALSE(s.view->RestoreSelection());
    EXPECT_FALSE(s.view->DiscardSavedSelection());
    s.view->Select(1, 1, 10, 10);
    s.view->SaveSelection();
    s.view->Select(20, 20, 30, 30);
    s.view->SaveSelection();
    s.view->DeSelect();
    EXPECT_EQ(s.view->GetSavedSelectionsCount(), 2);
    EXPECT_TRUE(s.view->DiscardSavedSelection());
    EXPECT_TRUE(s.view->RestoreSelection());
    EXPECT_EQ(s.Box(), (std::vector<int32_t>{1, 1, 9, 9}));
    EXPECT_TRUE(s.view->Selected());
    EXPECT_EQ(s.view->GetSavedSelectionsCount(), 0);
}

TEST(ViewSelection, CopyThroughTheSelection)
{
    SelView s(300, 200, 40, 30);
    s.view->SetSelectionBase(iesbBitmap);
    TIEBitmap* b = s.view->GetIEBitmap();
    b->SetPixels_ie24RGB(12, 7, TRGB{1, 2, 3});
    s.view->SelectEllipse(15, 10, 10, 10);
    TIEBitmap out;
    s.view->CopySelectionToIEBitmap(&out);
    EXPECT_EQ(out.GetWidth(), s.Mask()->X2 - s.Mask()->X1 + 1);
    const TRGB inside = out.GetPixels(12 - s.Mask()->X1, 7 - s.Mask()->Y1);
    EXPECT_EQ(inside.r, 3);
    EXPECT_EQ(inside.b, 1);

    // Selected pixels take a colour; the rest keep theirs.
    s.view->SetSelectedPixelsColor(TRGB{0, 0, 255});
    EXPECT_EQ(b->GetPixels(15, 10).r, 255);
    EXPECT_NE(b->GetPixels(0, 0).r, 255);

    // The alpha of the selected area only.
    s.view->SetSelectedAreaAlpha(7);
    EXPECT_EQ(b->GetAlpha(15, 10), 7);
    EXPECT_EQ(b->GetAlpha(0, 0), 255);

    // Another view gets the selected part, with the background.
    SelView t(300, 200, 5, 5);
    s.view->AssignSelTo(t.view);
    EXPECT_EQ(t.view->GetIEBitmap()->GetWidth(), out.GetWidth());
    // So does a framework bitmap; without a selection, the whole image.
    TBitmap framework;
    s.view->AssignSelTo(&framework);
    EXPECT_EQ(framework.Width(), out.GetWidth());
    EXPECT_EQ(framework.Height(), out.GetHeight());
    s.view->DeSelect();
    s.view->AssignSelTo(&framework);
    EXPECT_EQ(framework.Width(), 40);
    EXPECT_EQ(framework.Height(), 30);
}
