// The vector view's object store: handles, drawing order, selection, the
// shared picture pool, the template and the field accessors.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/core/iebitmap.h"
#include "imaging/vect/ievect.h"

namespace {

// Returns an owned W x H 24-bit picture filled with one colour; the view's picture setters are
// given its raw pointer.
std::unique_ptr<TIEBitmap> Picture(int W, int H, TColor C)
{
    auto b = std::make_unique<TIEBitmap>(W, H, ie24RGB);
    b->Fill(C);
    return b;
}

// Adds an object from the template, makes it a box with the given corners and returns its handle.
int AddBox(TVivezUzVect& v, int x1, int y1, int x2, int y2)
{
    int h = v.AddNewObject();
    v.SetObjKind(h, iekBOX);
    v.SetObjRect(h, Rect(x1, y1, x2, y2));
    return h;
}

TEST(VectStore, HandlesStayValidAcrossRemovals)
{
    TVivezUzVect v;
    const int a = AddBox(v, 0, 0, 1, 1), b = AddBox(v, 2, 2, 3, 3), c = AddBox(v, 4, 4, 5, 5);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(c, 2);
    v.RemoveObject(b);
    EXPECT_EQ(v.ObjectsCount(), 2);
    // ObjectsCount counts live objects, while ObjCount counts slots, including the dead one left
    // by b.
    EXPECT_EQ(v.ObjCount(), 3);
    EXPECT_EQ(v.GetObj(b), nullptr);
    EXPECT_EQ(v.GetObjRect(c).Left, 4);
    // GetObjFromIndex walks the drawing order, so with b gone, position 1 holds c.
    EXPECT_EQ(v.GetObjFromIndex(1), c);
    v.RemoveObject(c);
    EXPECT_EQ(v.ObjCount(), 2);  // only the last slot goes, and only one
    // Slot 1 stays dead, so the new box takes slot 2 instead of reusing the free slot.
    EXPECT_EQ(AddBox(v, 0, 0, 1, 1), 2);
    v.RemoveObject(b);  // a dead slot again: nothing happens
    EXPECT_EQ(v.ObjectsCount(), 2);
}

TEST(VectStore, ArrayGrowsInSteps)
{
    TVivezUzVect v;
    for (int i = 0; i < 512; ++i)
        v.AddVObject(v.NewObjTemplate());
    // 512 additions leave a capacity of 522, and the 513th grows it by 512 to 1034; the
    // drawing-order array grows in step.
    EXPECT_EQ(v.ObjArrayCapacity(), 522);
    v.AddVObject(v.NewObjTemplate());
    EXPECT_EQ(v.ObjArrayCapacity(), 1034);
    EXPECT_EQ(v.ZOrderCapacity(), 1034);
    v.AddVObject(v.NewObjTemplate());
    EXPECT_EQ(v.ObjArrayCapacity(), 1034);
}

TEST(VectStore, AddingARecordOfTheSameArrayWhileItGrows)
{
    TVivezUzVect v;
    for (int i = 0; i < 512; ++i)
        v.AddVObject(v.NewObjTemplate());
    // The 513th addition grows the array, so `last` points into the storage that is about to be
    // replaced.
    TIEVObject* last = v.GetObj(511);
    last->Kind = iekTEXT;
    last->Text = "grow";
    const int h = v.AddVObject(*last);  // the array moves during this call
    EXPECT_EQ(v.GetObjText(h), "grow");
}

TEST(VectStore, DeepCopyIsIndependent)
{
    TVivezUzVect v;
    TIEVObject rec;
    rec.Kind = iekTEXT;
    rec.Text = "source";
    rec.LogFont = TLogFont{};
    rec.Curve = {{0.5, 0.5}, {1, 1}};
    rec.SoftShadow.Enabled = true;
    rec.x1 = 10;
    rec.x2 = 0;  // normalised for boxes and texts
    const int h = v.AddVObject(rec);
    TIEVObject* o = v.GetObj(h);
    ASSERT_NE(o, nullptr);
    // x1 and x2 are swapped so that x1 is not greater than x2.
    EXPECT_EQ(o->x1, 0);
    EXPECT_EQ(o->x2, 10);
    EXPECT_EQ(o->CurveCount(), 2);
    EXPECT_TRUE(o->SoftShadow.Enabled);
    // Name is stored as an empty string, not left without a value.
    EXPECT_EQ(o->Name.value_or("x"), "");
    o->Text = "copy";
    o->Curve[0].X = 9;
    o->SoftShadow.Radius = 8;
    // Changes to the stored copy leave the source record untouched; 3.0 is the record's own shadow
    // radius.
    EXPECT_EQ(*rec.Text, "source");
    EXPECT_EQ(rec.Curve[0].X, 0.5);
    EXPECT_EQ(rec.SoftShadow.Radius, 3.0);

    // Kinds take only what belongs to them; a memo's formats follow its text.
    TIEVObject memo;
    memo.Kind = iekMEMO;
    memo.Text = "ab";
    memo.MemoCharInfo = {1, 2};
    memo.MemoFormats.resize(3);
    memo.MemoFormats[2].Bytes[279] = 7;
    memo.UserDataLen = 4;
    memo.UserDataBytes = {1, 2, 3, 4};
    const int m = v.AddVObject(memo);
    // The memo's character info is padded with zeros to one entry past the two-character text,
    // while the memo formats, including their bytes, are copied as they are.
    EXPECT_EQ(v.GetObj(m)->MemoCharInfo, (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(v.GetObj(m)->MemoFormats[2].Bytes[279], 7);
    // User data is not carried by AddVObject, so the length is reset to 0.
    EXPECT_EQ(v.GetObj(m)->UserDataLen, 0);
    TIEVObject line = memo;
    line.Kind = iekLINE;
    line.PolyPoints = {{1, 1}};
    const int l = v.AddVObject(line);
    // The same fields under the line kind are dropped: no text, no memo formats and no polyline
    // points.
    EXPECT_FALSE(v.GetObj(l)->Text.has_value());
    EXPECT_TRUE(v.GetObj(l)->MemoFormats.empty());
    EXPECT_TRUE(v.GetObj(l)->PolyPoints.empty());
}

TEST(VectStore, DrawingOrderAndLookups)
{
    TVivezUzVect v;
    const int a = AddBox(v, 0, 0, 1, 1), b = AddBox(v, 0, 0, 1, 1), c = AddBox(v, 0, 0, 1, 1);
    v.SetObjName(a, "n");
    v.SetObjName(c, "n");
    v.SetObjID(b, 42);
    // Both a and c are named "n"; the lookup returns c, the later one. The match is
    // case-sensitive, so "N" finds nothing.
    EXPECT_EQ(v.GetObjFromName("n"), c);
    EXPECT_EQ(v.GetObjFromID(42), b);
    EXPECT_EQ(v.GetObjFromName("N"), -1);
    struct Case {
        bool Front;
        int Obj, Ref;
        std::vector<int> Order;
    };
    // SetObjFrontOf with ref -1 moves the object to the end of the drawing order, and SetObjBackTo
    // with -1 moves it to the start. With a reference, it lands just after or just before that
    // object. An unknown object or reference leaves the order unchanged.
    const Case cases[] = {
        {true, a, -1, {b, c, a}},  {false, a, -1, {a, b, c}}, {true, a, b, {b, a, c}},
        {false, c, a, {c, a, b}}, {true, b, 99, {a, b, c}},  {true, 99, -1, {a, b, c}},
    };
    for (const Case& k : cases) {
        // start each case from a, b, c
        for (int h : {c, b, a})
            v.SetObjBackTo(h, -1);
        if (k.Front)
            v.SetObjFrontOf(k.Obj, k.Ref);
        else
            v.SetObjBackTo(k.Obj, k.Ref);
        std::vector<int> got;
        for (int i = 0; i < v.ObjectsCount(); ++i)
            got.push_back(v.GetObjFromIndex(i));
        EXPECT_EQ(got, k.Order) << "obj " << k.Obj << " ref " << k.Ref;
    }
    EXPECT_EQ(v.GetObjFromIndex(3), -1);
    EXPECT_EQ(v.GetObjPos(99), -1);
}

TEST(VectStore, NotFoundIsTheTemplateHandle)
{
    // -1 from a lookup is the template's handle: a setter given it edits the
    // template, which the next new object carries.
    TVivezUzVect v;
    const int missing = v.GetObjFromName("nothing");
    EXPECT_EQ(missing, -1);
    v.SetObjPenWidth(missing, 7);
    EXPECT_EQ(v.NewObjTemplate().PenWidth, 7);
    EXPECT_EQ(v.GetObjPenWidth(v.AddNewObject()), 7);
}

TEST(VectStore, Selection)
{
    TVivezUzVect v;
    int events = 0;
    // Counts every selection event so that the test can check which calls raise one.
    v.OnSelectObject = [&](TObject*) { ++events; };
    const int a = AddBox(v, 0, 0, 1, 1), b = AddBox(v, 0, 0, 1, 1);
    v.AddSelObject(a);
    v.AddSelObject(a);  // already selected
    EXPECT_EQ(v.SelObjectsCount(), 1);
    // The second AddSelObject(a) neither adds the object again nor raises an event.
    EXPECT_EQ(events, 1);
    v.AddSelObject(-2);  // the last slot
    EXPECT_TRUE(v.IsSelObject(b));
    EXPECT_EQ(v.GetSelObjects(1), b);
    // An index past the selection returns 0.
    EXPECT_EQ(v.GetSelObjects(5), 0);
    v.UnSelObject(77);
    EXPECT_EQ(events, 2);
    // Clearing the selectable bit drops a from the selection and makes later AddSelObject calls on
    // it do nothing.
    v.SetObjStyle(a, ievsAll & ~IEVStyleBit(ievsSelectable));
    EXPECT_FALSE(v.IsSelObject(a));
    v.AddSelObject(a);
    EXPECT_FALSE(v.IsSelObject(a));
    v.RemoveObject(b);
    // Removing a selected object also removes it from the selection.
    EXPECT_EQ(v.SelObjectsCount(), 0);
}

TEST(VectStore, PicturePoolSharing)
{
    TVivezUzVect v;
    const int base = v.BitmapPoolCount();  // the template's picture
    auto red = Picture(4, 4, clRed);
    auto redToo = Picture(4, 4, clRed);
    const int a = v.AddNewObject(), b = v.AddNewObject();
    v.SetObjKind(a, iekBITMAP);
    v.SetObjKind(b, iekBITMAP);
    v.SetObjBitmap(a, red.get());
    v.SetObjBitmap(b, redToo.get());
    const int idx = v.GetObj(a)->BitmapIdx;
    // Two distinct but equal pictures share one pool entry: its count is 2 and the pool grows by
    // only one entry.
    EXPECT_EQ(v.GetObj(b)->BitmapIdx, idx);
    EXPECT_EQ(v.BitmapPoolRefCount(idx), 2);
    EXPECT_EQ(v.BitmapPoolCount(), base + 1);
    // Setting an object's own picture again keeps it alive.
    v.SetObjBitmap(a, v.GetObjBitmap(a));
    EXPECT_EQ(v.BitmapPoolRefCount(idx), 2);
    v.RemoveObject(a);
    EXPECT_EQ(v.BitmapPoolRefCount(idx), 1);
    v.RemoveObject(b);
    // Each removal lowers the count by one; at zero the entry is freed and its index yields
    // nullptr.
    EXPECT_EQ(v.GetBitmap(idx), nullptr);

    // A later picture lands after the free entry; packing closes the gap.
    auto blue = Picture(2, 2, clBlue);
    const int c = v.AddNewObject();
    v.SetObjKind(c, iekBITMAP);
    v.SetObjBitmap(c, blue.get());
    EXPECT_EQ(v.GetObj(c)->BitmapIdx, idx);  // the free entry is reused
    // This frees idx again, so d's red picture takes idx and c's green one is appended after it.
    v.SetObjBitmap(c, nullptr);
    auto green = Picture(3, 3, clGreen);
    const int d = v.AddNewObject();
    v.SetObjBitmap(d, red.get());
    v.SetObjBitmap(c, green.get());
    const int before = v.BitmapPoolCount();
    // Freeing d leaves a gap at idx before the green entry. PackBMP removes it, and c's index is
    // renumbered so that it still finds the 3-pixel picture; the template's 64-pixel picture
    // survives.
    v.SetObjBitmap(d, nullptr);
    v.PackBMP();
    EXPECT_EQ(v.BitmapPoolCount(), before - 1);
    EXPECT_EQ(v.GetObjBitmap(c)->GetWidth(), 3);
    EXPECT_EQ(v.GetObjBitmap(-1)->GetWidth(), 64);

    // Without sharing every object holds its own copy.
    v.ShareBitmaps = false;
    const int e = v.AddNewObject(), f = v.AddNewObject();
    v.SetObjBitmap(e, red.get());
    v.SetObjBitmap(f, red.get());
    EXPECT_NE(v.GetObj(e)->BitmapIdx, v.GetObj(f)->BitmapIdx);
}

TEST(VectStore, PoolIndicesFromOutsideAreChecked)
{
    TVivezUzVect v;
    const int h = v.AddNewObject();
    // The pool holds only the template's entry 0, so -5, 1 and 1000 are all out of range and are
    // stored as -1.
    for (int bad : {-5, 1, 1000}) {
        v.SetObjBitmapIdxNU(h, bad);
        EXPECT_EQ(v.GetObj(h)->BitmapIdx, -1) << bad;
    }
    TIEVObject rec;
    rec.Kind = iekBITMAP;
    rec.BitmapIdx = 12345;  // as a damaged file would give it
    EXPECT_EQ(v.GetObj(v.AddVObject(rec))->BitmapIdx, -1);
    // A valid index taken from the template is shared, so the count of that entry rises to 2.
    rec.BitmapIdx = v.NewObjTemplate().BitmapIdx;
    const int shared = v.AddVObject(rec);
    EXPECT_EQ(v.BitmapPoolRefCount(v.GetObj(shared)->BitmapIdx), 2);
}

TEST(VectStore, RemoveAllKeepsTheTemplatePicture)
{
    TVivezUzVect v;
    auto red = Picture(4, 4, clRed);
    const int h = v.AddNewObject();
    v.SetObjKind(h, iekBITMAP);
    v.SetObjBitmap(h, red.get());
    int changed = 0;
    v.OnVectorialChanged = [&](TObject*) { ++changed; };
    // This clears every slot, fires OnVectorialChanged once and shrinks the pool back to the
    // template's entry at index 0.
    v.RemoveAllObjects();
    EXPECT_EQ(v.ObjCount(), 0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(v.BitmapPoolCount(), 1);
    EXPECT_EQ(v.NewObjTemplate().BitmapIdx, 0);
    EXPECT_EQ(v.GetObjBitmap(-1)->GetWidth(), 64);
}

TEST(VectStore, CopyingCarriesPicturesIntoTheDestinationPool)
{
    TVivezUzVect src, dst;
    auto red = Picture(4, 4, clRed);
    auto blue = Picture(5, 5, clBlue);
    // Pools of different layouts, so that a source index means something
    // else (or nothing) in the destination.
    src.SetObjBitmap(src.AddNewObject(), blue.get());
    const int h = src.AddNewObject();
    src.SetObjKind(h, iekBITMAP);
    src.SetObjBitmap(h, red.get());
    src.AddSelObject(h);
    src.CopySelectedObjectsTo(&dst);
    src.CopyObjectTo(h, &dst);
    // The selected copy and the single-object copy each get their own entry, with a count of 1.
    ASSERT_EQ(dst.ObjectsCount(), 2);
    for (int i = 0; i < 2; ++i) {
        TIEBitmap* b = dst.GetObjBitmap(dst.GetObjFromIndex(i));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetWidth(), 4);
        EXPECT_EQ(dst.BitmapPoolRefCount(dst.GetObj(dst.GetObjFromIndex(i))->BitmapIdx), 1);
    }
    src.RemoveAllObjects();
    // The copies in dst are unaffected by clearing src.
    EXPECT_EQ(dst.GetObjBitmap(0)->GetWidth(), 4);
}

TEST(VectStore, Accessors)
{
    TVivezUzVect v;
    const int h = v.AddNewObject();
    v.SetObjKind(h, iekTEXT);
    // Setting the text kind gives the object a font, whose default face is Arial.
    EXPECT_TRUE(v.GetObj(h)->LogFont.has_value());
    EXPECT_EQ(v.GetObjText(h), "");
    EXPECT_EQ(v.GetObjFontName(h), "Arial");
    v.SetObjText(h, "a\rb\nc");
    // Carriage returns are dropped and line feeds are kept.
    EXPECT_EQ(v.GetObjText(h), "ab\nc");

    v.SetObjRect(h, Rect(5, 5, 20, 20));
    v.SetObjWidth(h, 10);
    // SetObjWidth keeps the left edge and sets right = left + width - 1, that is 5 + 10 - 1 = 14;
    // SetObjLeft then moves the box and keeps that width.
    EXPECT_EQ(v.GetObjRect(h), Rect(5, 5, 14, 20));
    v.SetObjLeft(h, 0);
    EXPECT_EQ(v.GetObjRect(h), Rect(0, 5, 9, 20));
    EXPECT_EQ(v.GetObjWidth(h), 10);

    v.SetObjFontName(h, std::string(40, 'x'));
    // Face names are cut to 31 characters.
    EXPECT_EQ(v.GetObjFontName(h), std::string(31, 'x'));
    v.SetObjFontStyles(h, FontStyleBit(fsBold) | FontStyleBit(fsStrikeOut));
    // Bold sets the weight to 700; clearing the styles sets it back to 400.
    EXPECT_EQ(v.GetObj(h)->LogFont->lfWeight, 700);
    EXPECT_EQ(v.GetObjFontStyles(h), FontStyleBit(fsBold) | FontStyleBit(fsStrikeOut));
    v.SetObjFontStyles(h, 0);
    EXPECT_EQ(v.GetObj(h)->LogFont->lfWeight, 400);
    v.SetObjFontAngle(h, 12.34);
    // Angles are stored in tenths of a degree: 12.34 becomes 123 and reads back as 12.3.
    EXPECT_EQ(v.GetObj(h)->LogFont->lfEscapement, 123);
    EXPECT_DOUBLE_EQ(v.GetObjFontAngle(h), 12.3);
    v.SetObjTextCurveCharRot(h, -1.05);
    // Character rotation is stored in tenths as well: -1.05 becomes -10.5 and is kept as -10.
    EXPECT_EQ(v.GetObj(h)->CurveCharRot, -10);

    // Without a font the font setters change nothing.
    const int box = AddBox(v, 0, 0, 1, 1);
    v.SetObjFontName(box, "Other");
    v.SetObjFontHeight(box, 30);
    EXPECT_FALSE(v.GetObj(box)->LogFont.has_value());
    // A box has no font, so its font height reads 0.
    EXPECT_EQ(v.GetObjFontHeight(box), 0);

    // Owned user data is a copy of the caller's bytes.
    char bytes[4] = {1, 2, 3, 4};
    v.SetObjUserData(box, bytes);
    v.SetObjUserDataLength(box, 4);
    bytes[0] = 9;
    // Changing the caller's byte after the setters does not reach the stored data.
    EXPECT_EQ(static_cast<char*>(v.GetObjUserData(box))[0], 1);
}

TEST(VectStore, TemplateChangesWithoutRepaintAndCarriesOver)
{
    TVivezUzVect v;
    // Handle -1 edits the template, which the next AddNewObject copies.
    v.SetObjPenColor(-1, clRed);
    v.SetObjKind(-1, iekELLIPSE);
    const int h = v.AddNewObject();
    EXPECT_EQ(v.GetObjPenColor(h), clRed);
    EXPECT_EQ(v.GetObjKind(h), iekELLIPSE);
    EXPECT_EQ(v.NewObjTemplate().PenColor, clRed);
    TIEVObject fresh;
    EXPECT_EQ(fresh.PenColor, clWindowText);  // resolved only when drawn
}

TEST(VectStore, PolylinePoints)
{
    TVivezUzVect v;
    const int h = v.AddNewObject();
    v.SetObjKind(h, iekPOLYLINE);
    const TPoint pts[] = {{10, 10}, {10, 10}, {30, 20}};
    v.SetObjPolylinePoints(h, pts);
    // The repeated point (10, 10) is dropped, which leaves two points whose bounds become the
    // rectangle.
    EXPECT_EQ(v.GetObjPolylinePointsCount(h), 2);
    EXPECT_EQ(v.GetObjRect(h), Rect(10, 10, 30, 20));
    // PolyBaseX2 keeps the base extent that later rectangles are mapped from.
    EXPECT_EQ(v.GetObj(h)->PolyBaseX2, 30);
    v.SetObjRect(h, Rect(0, 0, 40, 20));
    // The base (10, 10)-(30, 20) is mapped onto (0, 0)-(40, 20): x = (30 - 10) * 40 / 20 = 40 and
    // y = (20 - 10) * 20 / 10 = 20.
    EXPECT_EQ(v.GetObjPolylinePoints(h, 1), Point(40, 20));
    EXPECT_EQ(v.GetObjPolylinePoints(h, 0), Point(0, 0));
    // An index past the last point reads (0, 0).
    EXPECT_EQ(v.GetObjPolylinePoints(h, 2), Point(0, 0));
    // Halves go to the even neighbour: base width 4 mapped onto width 2.
    const TPoint row[] = {{0, 0}, {1, 0}, {3, 0}, {4, 0}};
    v.SetObjPolylinePoints(h, row);
    v.SetObjRect(h, Rect(0, 0, 2, 0));
    EXPECT_EQ(v.GetObjPolylinePoints(h, 1).X, 0);  // 0.5
    EXPECT_EQ(v.GetObjPolylinePoints(h, 2).X, 2);  // 1.5
}

}  // namespace
