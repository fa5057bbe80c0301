// Imaging annotations as vector objects and back, and drawn onto a bitmap.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/core/ieannot.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/vect/ievect.h"
#include "imaging/vect/ievect_annot.h"
#include "platform/base/Numbers.h"

namespace {

// Builds an object of the given type and rectangle and hands ownership to the annotation. The
// returned reference points at the heap object, which moving the unique_ptr does not relocate, so
// callers can keep setting its fields after the call.
TIEImagingObject& Add(TIEImagingAnnot& a, int32_t Type, TRect R)
{
    auto o = std::make_unique<TIEImagingObject>();
    o->SetType(Type);
    o->SetRect(R);
    TIEImagingObject& ref = *o;
    a.AddObject(std::move(o));
    return ref;
}

// One annotation of every kind the objects carry.
void AddEveryType(TIEImagingAnnot& a)
{
    // Points are relative to the rectangle's origin. Here (0,20) and (40,0) plus the origin
    // (10,10) give the end points (10,30) and (50,10) that the conversion test expects.
    TIEImagingObject& line = Add(a, ieiaStraightLine, Rect(10, 10, 50, 30));
    line.Points = {{0, 20}, {40, 0}};
    // The conversion test expects this colour as the line's clRed pen. With highlighting on, the
    // object gets Transparency 127; the freehand line below has no highlighting and stays at 255.
    line.SetColor1(TRGB{0, 0, 255});
    line.SetLineWidth(3);
    line.SetHighlighting(true);
    TIEImagingObject& free = Add(a, ieiaFreehandLine, Rect(5, 6, 25, 26));
    free.Points = {{0, 0}, {10, 20}, {20, 5}};
    free.SetLineWidth(1);
    TIEImagingObject& hollow = Add(a, ieiaHollowRect, Rect(0, 0, 10, 10));
    hollow.SetColor1(TRGB{0, 0, 255});
    hollow.SetLineWidth(2);
    TIEImagingObject& filled = Add(a, ieiaFilledRect, Rect(20, 20, 40, 40));
    filled.SetColor1(TRGB{0, 255, 0});
    filled.SetHighlighting(true);
    // The CR LF becomes a bare LF in the memo and CR LF again on the way back. The -12 height is
    // in points and turns into screen pixels, then back to -12.
    TIEImagingObject& text = Add(a, ieiaTypedText, Rect(30, 30, 90, 60));
    text.Text = "a\r\nb";
    TLogFont lf;
    lf.lfHeight = -12;
    lf.lfWeight = 700;
    std::strcpy(lf.lfFaceName, "Serif");
    text.SetLogFont(lf);
    TIEImagingObject& note = Add(a, ieiaAttachANote, Rect(40, 40, 80, 70));
    note.Text = "note";
    note.SetLogFont(lf);
    note.SetColor1(TRGB{0, 255, 255});
    note.SetColor2(TRGB{255, 0, 0});
    // A 4 x 3 solid blue bitmap, so the image annotation has real pixel data to turn into a bitmap
    // object.
    TIEImagingObject& image = Add(a, ieiaImage, Rect(1, 1, 4, 3));
    image.Image = std::make_unique<TIEBitmap>(4, 3, ie24RGB);
    image.Image->Fill(clBlue);
}

// Serialises the annotation. An annotation with no objects gives an empty vector, as the
// round-trip test checks at its end.
std::vector<uint8_t> Buffer(const TIEImagingAnnot& a)
{
    std::vector<uint8_t> b;
    a.SaveToStandardBuffer(b);
    return b;
}

TEST(VectAnnot, AnnotationsBecomeObjectsOfTheirKind)
{
    TIEImagingAnnot a;
    AddEveryType(a);
    TVivezUzVect v;
    CopyToTVivezUzVect(a, &v);
    ASSERT_EQ(v.ObjectsCount(), 7);
    // Copies the object at list index i, so the later checks read a snapshot and not the live
    // object.
    auto obj = [&](int i) { return *v.GetObj(v.GetObjFromIndex(i)); };
    const TIEVObject line = obj(0);
    EXPECT_EQ(line.Kind, iekLINE);
    EXPECT_EQ(std::tie(line.x1, line.y1, line.x2, line.y2), std::make_tuple(10, 30, 50, 10));
    EXPECT_EQ(line.PenColor, clRed);
    EXPECT_EQ(line.PenWidth, 3);
    EXPECT_EQ(line.Transparency, 127);
    // Freehand points are shifted by the rectangle's origin.
    EXPECT_EQ(obj(1).Kind, iekPOLYLINE);
    ASSERT_EQ(v.GetObjPolylinePointsCount(v.GetObjFromIndex(1)), 3);
    const TPoint p1 = v.GetObjPolylinePoints(v.GetObjFromIndex(1), 1);
    EXPECT_EQ(std::tie(p1.X, p1.Y), std::make_tuple(15, 26));
    EXPECT_EQ(obj(1).Transparency, 255);
    const TIEVObject hollow = obj(2), filled = obj(3);
    EXPECT_EQ(std::make_tuple(hollow.Kind, hollow.BrushStyle, hollow.PenWidth), std::make_tuple(iekBOX, bsClear, 2));
    EXPECT_EQ(std::make_tuple(filled.BrushStyle, filled.PenStyle, filled.BoxHighLight),
              std::make_tuple(bsSolid, psClear, true));
    EXPECT_EQ(filled.BrushColor, static_cast<TColor>(0x00FF00));
    const TIEVObject memo = obj(4);
    EXPECT_EQ(memo.Kind, iekMEMO);
    EXPECT_EQ(*memo.Text, "a\nb");
    // -12 points: a cell height in the screen's pixels.
    EXPECT_EQ(memo.LogFont->lfHeight, Round32(12.0 * gSystemDPIY / 72));
    EXPECT_EQ(memo.LogFont->lfWeight, 700);
    EXPECT_EQ(memo.MemoBorderStyle, psClear);
    const TIEVObject note = obj(5);
    EXPECT_EQ(std::make_tuple(note.PenColor, note.BrushColor, note.BrushStyle),
              std::make_tuple(static_cast<TColor>(0xFF0000), static_cast<TColor>(0x00FFFF), bsSolid));
    EXPECT_EQ(obj(6).Kind, iekBITMAP);
    ASSERT_NE(v.GetObjBitmap(v.GetObjFromIndex(6)), nullptr);
}

// The annotations are first saved and reloaded so that the conversion starts from buffer data.
// Only a second full round is compared byte for byte: the first round may normalise values, but
// after that the bytes must not change.
TEST(VectAnnot, ObjectsBecomeAnnotationsAndASecondRoundTripIsByteStable)
{
    TIEImagingAnnot a;
    AddEveryType(a);
    TIEImagingAnnot loaded;
    const std::vector<uint8_t> original = Buffer(a);
    loaded.LoadFromStandardBuffer(original.data(), static_cast<int64_t>(original.size()));
    TVivezUzVect v;
    CopyToTVivezUzVect(loaded, &v);
    TIEImagingAnnot back;
    CopyFromTVivezUzVect(back, &v);
    ASSERT_EQ(back.GetObjectsCount(), 7);
    // A hollow red rectangle of width 2: type 5, colour bytes 00 00 FF 00, width 2.
    const TIEImagingObject& hollow = *back.GetObject(2);
    EXPECT_EQ(hollow.GetType(), ieiaHollowRect);
    EXPECT_EQ(std::vector<uint8_t>(hollow.Attrib.begin() + 20, hollow.Attrib.begin() + 24),
              (std::vector<uint8_t>{0, 0, 0xFF, 0}));
    EXPECT_EQ(hollow.GetLineWidth(), 2);
    EXPECT_EQ(hollow.GetInt(116), -1);
    EXPECT_EQ(hollow.GetInt(120), 0xFF83F);
    EXPECT_EQ(back.GetObject(4)->Text, "a\r\nb");
    EXPECT_EQ(back.GetObject(4)->GetLogFont().lfHeight, -12);
    EXPECT_EQ(back.GetObject(5)->GetType(), ieiaAttachANote);
    EXPECT_EQ(back.GetObject(1)->Points.size(), 3u);
    EXPECT_EQ(back.GetObject(1)->Points[1].X, 10);

    // The bytes after one round are the reference for the second round.
    const std::vector<uint8_t> first = Buffer(back);
    TIEImagingAnnot again;
    again.LoadFromStandardBuffer(first.data(), static_cast<int64_t>(first.size()));
    TVivezUzVect w;
    CopyToTVivezUzVect(again, &w);
    TIEImagingAnnot second;
    CopyFromTVivezUzVect(second, &w);
    EXPECT_EQ(Buffer(second), first);

    // No objects: no annotations, an empty buffer.
    TVivezUzVect empty;
    // `second` still holds seven annotations here, so an empty result shows that the copy replaces
    // what is there instead of appending to it.
    CopyFromTVivezUzVect(second, &empty);
    EXPECT_TRUE(Buffer(second).empty());
}

TEST(VectAnnot, DrawToBitmapPaintsTheAnnotations)
{
    TIEImagingAnnot a;
    TIEImagingObject& filled = Add(a, ieiaFilledRect, Rect(2, 2, 7, 7));
    filled.SetColor1(TRGB{0, 255, 0});
    TIEBitmap page(10, 10, ie24RGB);
    page.Fill(clWhite);
    // A green filled rectangle covering pixels 2 to 7. The pixel at (4,4) inside it must turn
    // green, and the pixel at (0,0) outside it must keep the white fill.
    ImagingAnnotDrawToBitmap(a, &page, false);
    EXPECT_EQ(page.GetPixels_ie24RGB(4, 4).g, 255);
    EXPECT_EQ(page.GetPixels_ie24RGB(4, 4).r, 0);
    EXPECT_EQ(page.GetPixels_ie24RGB(0, 0).r, 255);
}

}  // namespace
