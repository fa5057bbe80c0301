// The IEV object block: round trips of every kind and field, an independent
// reading of a written block, blocks of older versions, refusal of damaged
// and hostile data, and the picture pool.
#include <gtest/gtest.h>

#include <cstring>

#include "../../platform/TestFiles.h"
#include "imaging/core/iebitmap.h"
#include "imaging/vect/ievect.h"
#include "imaging/vect/ievect_io.h"
#include "platform/base/Streams.h"
#include "vect_io_fixture.h"

namespace {

// Loads a block from an in-memory string through the stream reader.
bool Load(TVivezUzVect& v, const std::string& bytes)
{
    TStringStream s(bytes);
    return v.LoadFromStreamIEV(s);
}

// Reads an int32 at any byte offset in native byte order. memcpy avoids an unaligned access.
int32_t I32At(const std::string& b, size_t at)
{
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(VectIEV, EveryKindAndFieldRoundTripsAndWritesTheSameBytesAgain)
{
    TVivezUzVect a;
    AddEveryKind(a);
    const std::string block = Block(a);
    // The block starts with the magic "IEVK", followed by an int32 holding the length of the whole
    // block.
    EXPECT_EQ(block.substr(0, 4), "IEVK");
    EXPECT_EQ(I32At(block, 4), static_cast<int32_t>(block.size()));

    TVivezUzVect b;
    ASSERT_TRUE(Load(b, block));
    ASSERT_EQ(b.ObjectsCount(), a.ObjectsCount());
    for (int32_t i = 0; i < a.ObjectsCount(); ++i) {
        SCOPED_TRACE(i);
        ExpectSameRecord(*a.GetObj(a.GetObjFromIndex(i)), *b.GetObj(b.GetObjFromIndex(i)));
    }
    EXPECT_DOUBLE_EQ(b.Scale(), 2.5);
    TIEBitmap* pic = b.GetObjBitmap(b.GetObjFromIndex(1));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->GetWidth(), 5);
    EXPECT_EQ(pic->GetAlphaChannel()->GetPixels_ie8(0, 0), 90);
    // Writing the loaded view again must give the same bytes, so load followed by save loses
    // nothing.
    EXPECT_EQ(Block(b), block);
}

TEST(VectIEV, AnIndependentReaderFindsTheLayoutFieldByField)
{
    TScratchDir dir;
    TVivezUzVect v;
    AddEveryKind(v);
    v.SaveToFileIEV(dir.Path() + "/a.iev");
    // kTool's check command reads the file on its own and prints the fields it finds. The strings
    // below must appear in its output.
    const std::string out = CommandOutput("/usr/bin/python3 " + kTool + " check " + dir.Path() + "/a.iev");
    const std::string size = std::to_string(std::filesystem::file_size(dir.Path() + "/a.iev"));
    for (const std::string& want : {
             "version K\nlength " + size + " of " + size + "\nscale 2.5\npool 2\nentry 0\nentry 2 png 5x4\n",
             std::string("zlib level 2\nobjects 12\n"),
             std::string("h=0 rect=1,2,30,40 kind=2 shadow=1,5.5,4,6 name=obj2 id=102 pen=255,2,3 brush=65280,4 "
                         "style=13 transp=128 hilite=1 user=01020304 editable=0\n"),
             std::string("kind=11 "),
             std::string("label=16711680,6,0 shapes=1,2,11,21 align=3 autosize=1 text=label text "
                         "font=-17/700/Sans curve=0,0.5;1,0.25 charrot=450 editable=0\n"),
             std::string("arc=0.5,2 editable=0\n"),
             std::string("text=m1\nm2 font=-17/700/Sans index=0,1,1,0,0 formats=3:Serif:-12;2:Mono:20 "
                         "memo=0,1,3,255,1,2,40 memobmp=1,1,1 margins=1.5,2.5,3.5,4.5 editable=0\n"),
             std::string("ruler=4,2 font=-17/700/Sans\n"),
             std::string("points=0,0;10,10;20,0 base=0,0,20,10,1\n"),
             std::string("angle=1,2;3,4;5,6 font=-17/700/Sans\n"),
             std::string("rest 0 0\n"),
         })
        EXPECT_NE(out.find(want), std::string::npos) << want << "\nin\n" << out;

    // An empty view: the template's picture with r = 0 and no objects.
    TVivezUzVect empty;
    empty.SaveToFileIEV(dir.Path() + "/e.iev");
    const std::string e = CommandOutput("/usr/bin/python3 " + kTool + " check " + dir.Path() + "/e.iev");
    EXPECT_NE(e.find("scale 1\npool 1\nentry 0\nzlib level 2\nobjects 0\nrest 0 0\n"), std::string::npos) << e;
}

TEST(VectIEV, BlocksOfOlderVersionsLoadWithDefaultsForMissingParts)
{
    TScratchDir dir;
    // Each character names one block version. The expectations below compare it by character code,
    // so each part applies from its letter onward.
    for (const char v : std::string("17<=@IJK")) {
        SCOPED_TRACE(std::string(1, v));
        const std::string file = dir.Path() + "/old.iev";
        CommandOutput("/usr/bin/python3 " + kTool + " make '" + std::string(1, v) + "' " + file);
        TVivezUzVect view;
        ASSERT_TRUE(view.LoadFromFileIEV(file));
        // Blocks from '8' on carry a seventh object, the polyline.
        const int objects = v >= '8' ? 7 : 6;
        ASSERT_EQ(view.ObjectsCount(), objects);
        EXPECT_DOUBLE_EQ(view.Scale(), v == '1' ? 2.0 : 2.5);
        const int box = view.GetObjFromName("box"), ruler = view.GetObjFromName("ruler"),
                  text = view.GetObjFromName("text"), memo = view.GetObjFromName("memo"),
                  angle = view.GetObjFromName("angle"), bitmap = view.GetObjFromName("bitmap");
        const TIEVObject& b = *view.GetObj(box);
        EXPECT_EQ(b.Kind, iekBOX);
        EXPECT_EQ(b.x2, 30);
        EXPECT_EQ(b.SoftShadow.OffsetX, v >= '=' ? 4 : 2);
        EXPECT_EQ(b.SoftShadow.Enabled, v >= '=');
        EXPECT_EQ(b.Transparency, v >= '=' ? 128 : 255);
        EXPECT_EQ(b.BoxHighLight, v >= '@');
        EXPECT_EQ(view.GetObjUserDataLength(box), v >= 'I' ? 3 : 0);
        EXPECT_EQ(b.TextEditable, v < 'J');
        // A ruler or angle without a stored font: the template's at 12 or 10 points, "Arial".
        const TIEVObject& r = *view.GetObj(ruler);
        EXPECT_EQ(r.RulerUnit, v >= '5' ? ieuCENTIMETERS : view.NewObjTemplate().RulerUnit);
        if (v < 'A') {
            ASSERT_TRUE(r.LogFont.has_value());
            EXPECT_EQ(r.LogFont->lfHeight, 12);
            EXPECT_STREQ(r.LogFont->lfFaceName, "Arial");
        } else {
            EXPECT_FALSE(r.LogFont.has_value());
        }
        const TIEVObject& a = *view.GetObj(angle);
        EXPECT_EQ(a.AnglePoints[1].X, v >= ':' ? 3 : view.NewObjTemplate().AnglePoints[1].X);
        EXPECT_EQ(a.LogFont.has_value(), v < 'K');
        const TIEVObject& t = *view.GetObj(text);
        EXPECT_EQ(*t.Text, "hello");
        EXPECT_EQ(t.CurveCount(), v >= '?' ? 2 : 0);
        EXPECT_EQ(t.CurveCharRot, v >= '?' ? 900 : -10);
        const TIEVObject& m = *view.GetObj(memo);
        EXPECT_EQ(*m.Text, "ab");
        EXPECT_EQ(m.MemoFormats.size(), 1u);
        EXPECT_EQ(m.MemoMarginRight, v >= 'H' ? 3.0 : 0.0);
        if (v >= '8') {
            const TIEVObject& p = *view.GetObj(view.GetObjFromName("poly"));
            EXPECT_EQ(p.PolyPointsCount(), 3);
            EXPECT_EQ(p.PolylineClosed, v >= ';');
        }
        TIEBitmap* pic = view.GetObjBitmap(bitmap);
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(pic->GetWidth(), 4);
        EXPECT_EQ(pic->GetHeight(), 3);
        const TRGB px = pic->GetPixels_ie24RGB(0, 0);
        EXPECT_EQ(px.r, 255);
        EXPECT_EQ(px.b, 0);
        EXPECT_EQ(view.GetObjBitmapBorder(bitmap), v >= 'B');
        // Versions '7' through '<' expect 5 at the top and 25 at the bottom, versions up to '2'
        // expect 255, and others expect 200 in both rows. For '@', for example, both rows are 200.
        // The check runs only above '2'.
        const int alphaTop = v >= '7' && v <= '<' ? 5 : v <= '2' ? 255 : 200;
        const int alphaBottom = v >= '7' && v <= '<' ? 25 : alphaTop;
        if (v > '2') {
            EXPECT_EQ(pic->GetAlphaChannel()->GetPixels_ie8(0, 0), alphaTop);
            EXPECT_EQ(pic->GetAlphaChannel()->GetPixels_ie8(0, 2), alphaBottom);
        }
    }
}

TEST(VectIEV, ManyObjectsLoadFromMemoryAndFromAFileAndLeaveTheStreamAfterTheBlock)
{
    // Alike records deflate far better than usual: the inflated objects
    // outgrow any first guess at their size.
    TVivezUzVect a;
    TIEVObject box = a.NewObjTemplate();
    box.Kind = iekBOX;
    for (int i = 0; i < 1500; ++i) {
        box.ID = i;
        // ID and x1 make each record slightly different while keeping them alike enough to deflate
        // strongly.
        box.x1 = i % 7;
        a.AddVObject(box);
    }
    const std::string block = Block(a);
    const std::string tail = "after the block";
    TScratchDir dir;
    const std::string file = dir.Path() + "/many.iev";
    {
        // The block is closed here, so the file is complete before it is opened for reading.
        TFileStream f(file, fmCreate);
        f.WriteBuffer((block + tail).data(), int64_t(block.size() + tail.size()));
    }
    TStringStream memory(block + tail);
    TFileStream onDisk(file, fmOpenRead);
    // The same block is read from a memory stream and from a file stream.
    for (TStream* s : {static_cast<TStream*>(&memory), static_cast<TStream*>(&onDisk)}) {
        TVivezUzVect b;
        ASSERT_TRUE(b.LoadFromStreamIEV(*s));
        // The reader stops exactly at the block's end, leaving the tail for whoever reads next.
        EXPECT_EQ(s->Position(), int64_t(block.size()));
        ASSERT_EQ(b.ObjectsCount(), 1500);
        for (const int32_t i : {0, 777, 1499})
            ExpectSameRecord(*a.GetObj(a.GetObjFromIndex(i)), *b.GetObj(b.GetObjFromIndex(i)));
        // The array has the room adding the objects one by one leaves.
        EXPECT_EQ(b.ObjArrayCapacity(), a.ObjArrayCapacity());
        EXPECT_EQ(Block(b), block);
    }
}

TEST(VectIEV, WrongMagicOrVersionIsRefusedAndDamagedDataRaisesWithTheViewUnchanged)
{
    TVivezUzVect src;
    AddEveryKind(src);
    const std::string good = Block(src);
    TVivezUzVect v;
    AddEveryKind(v);
    for (const char* head : {"IEV0", "IEVL", "IEWK"}) {
        // A changed magic byte or version letter refuses the block with a false return, with no
        // exception, and keeps the 12 objects.
        EXPECT_FALSE(Load(v, head + good.substr(4))) << head;
        EXPECT_EQ(v.ObjectsCount(), 12);
    }
    EXPECT_FALSE(Load(v, ""));
    // Every truncation raises a clear error (or is refused) and keeps the objects.
    for (size_t cut = 4; cut < good.size(); cut += 3) {
        try {
            Load(v, good.substr(0, cut));
            ADD_FAILURE() << "cut " << cut << " loaded";
        } catch (const EIEVError& e) {
            EXPECT_NE(std::string(e.what()).find("Damaged vector object data"), std::string::npos);
        }
        ASSERT_EQ(v.ObjectsCount(), 12) << cut;
    }
    // After all the failed loads, the shared picture's reference count is still 2, so a refused
    // load neither adds nor drops references.
    EXPECT_EQ(v.BitmapPoolRefCount(v.GetObj(v.GetObjFromIndex(1))->BitmapIdx), 2);
}

TEST(VectIEV, HostileRecordsAreRefused)
{
    // One box record, then the same with a field replaced.
    TVivezUzVect src;
    const int h = src.AddNewObject();
    src.SetObjKind(h, iekBOX);
    TStringStream rec;
    src.SaveObj(rec, h);
    const std::string box = rec.DataString();
    // Copy of the box record with the int32 at offset at overwritten by value.
    auto with = [&](size_t at, int32_t value) {
        std::string b = box;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    // 100 one-object container heads in a row, each wrapping the next.
    std::string nested;  // containers nested far too deep
    for (int i = 0; i < 100; ++i)
        nested += ContainerHead(1);
    // Offsets are counted in bytes from the record start. The user data length lies at 38 + 4 + 4
    // + 9 + 5 + 1 + 4 + 1 = 66, and byte 20 is set to 42 for the kind.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"negative name length", with(38, -5)},
        {"huge name length", with(38, 0x7FFFFFF0)},
        {"huge user data", with(38 + 4 + 4 + 9 + 5 + 1 + 4 + 1, 0x40000000)},
        {"kind out of range", [&] { std::string b = box; b[20] = 42; return b; }()},
        {"container count beyond the data", ContainerHead(1000000) + box},
        {"nesting", nested + box},
        {"truncated", box.substr(0, box.size() - 1)},
    };
    for (const auto& c : cases) {
        TVivezUzVect v;
        TStringStream s(c.bytes);
        // Every case must raise EIEVError rather than allocate, recurse or read past the data.
        EXPECT_THROW(v.ReadObj(s, 'K', true), EIEVError) << c.what;
    }
}

TEST(VectIEV, MemoFormatIndicesFromAFileAlwaysNameAnExistingFormat)
{
    for (const size_t formats : {size_t(1), size_t(0)}) {
        TVivezUzVect src;
        const int h = src.AddNewObject();
        TIEVObject& m = *src.GetObj(h);
        m.Kind = iekMEMO;
        m.Text = "abc";
        // Indices 7 and -2 name no format. With one format every index is expected to become 0,
        // and with none the list is emptied.
        m.MemoCharInfo = {0, 7, -2, 0};
        m.MemoFormats.assign(formats, FixtureFormat(3, "Serif", 12));
        TStringStream rec;
        src.SaveObj(rec, h);
        rec.SetPosition(0);
        TVivezUzVect v;
        const int r = v.ReadObj(rec, 'K', true);
        const TIEVObject& o = *v.GetObj(r);
        if (formats)
            EXPECT_EQ(o.MemoCharInfo, (std::vector<int32_t>{0, 0, 0, 0}));
        else
            EXPECT_TRUE(o.MemoCharInfo.empty());
    }
}

TEST(VectIEV, ContainerRecordsAddTheirObjectsAndNoneKindObjectsAreNotWritten)
{
    TVivezUzVect src;
    for (int i = 0; i < 2; ++i) {
        const int h = src.AddNewObject();
        src.SetObjKind(h, iekBOX);
        src.SetObjLeft(h, 10 * i);
    }
    TStringStream recs;
    // Saving with handle -3 writes the records of both boxes back to back, which then follow a
    // container head of count 2.
    src.SaveObj(recs, -3);
    TVivezUzVect v;
    TStringStream s(ContainerHead(2) + recs.DataString());
    // A container record returns -4 instead of a handle, yet adds both boxes in order; the second
    // keeps left 10.
    EXPECT_EQ(v.ReadObj(s, 'K', true), -4);
    EXPECT_EQ(v.ObjectsCount(), 2);
    EXPECT_EQ(v.GetObjLeft(v.GetObjFromIndex(1)), 10);
    // The container's records are read to the last byte.
    EXPECT_EQ(s.Position(), s.Size());

    // AddNewObject makes an iekNONE object: it is left out, and the block loads.
    src.AddNewObject();
    TVivezUzVect back;
    ASSERT_TRUE(Load(back, Block(src)));
    EXPECT_EQ(back.ObjectsCount(), 2);
}

// The r of each pool entry of a block.
std::vector<int32_t> PoolCounts(const std::string& block)
{
    // The pool count is the int32 at byte 16, and the entries start at byte 20. Each entry is an
    // int32 r, followed by a picture only when r > 0.
    TStringStream in(block);
    in.SetPosition(20);
    std::vector<int32_t> counts;
    for (int32_t i = 0; i < I32At(block, 16); ++i) {
        int32_t r;
        in.ReadBuffer(&r, 4);
        counts.push_back(r);
        if (r > 0)
            IEVReadPicture(in);
    }
    return counts;
}

TEST(VectIEV, APictureSharedByTwoObjectsIsWrittenOnceAndReadBackShared)
{
    TVivezUzVect v;
    TIEBitmap red(6, 6, ie24RGB);
    red.Fill(clRed);
    const int a = v.AddNewObject(), b = v.AddNewObject();
    v.SetObjKind(a, iekBITMAP);
    v.SetObjKind(b, iekBITMAP);
    v.SetObjBitmap(a, &red);
    v.SetObjBitmap(b, &red);
    const std::string block = Block(v);
    // Entry 0 has r 0, and entry 1 is written once with r 2 for the two objects that share the red
    // picture.
    EXPECT_EQ(PoolCounts(block), (std::vector<int32_t>{0, 2}));
    TVivezUzVect back;
    ASSERT_TRUE(Load(back, block));
    const int32_t idx = back.GetObj(back.GetObjFromIndex(0))->BitmapIdx;
    // Both loaded objects point at one pool entry, holding the two references.
    EXPECT_EQ(back.GetObj(back.GetObjFromIndex(1))->BitmapIdx, idx);
    EXPECT_EQ(back.BitmapPoolRefCount(idx), 2);
}

TEST(VectIEV, AnObjectOnTheTemplatesPictureSharesItAfterLoadingOnlyWithSharingOn)
{
    for (const bool share : {true, false}) {
        SCOPED_TRACE(share);
        TVivezUzVect v;
        v.ShareBitmaps = share;
        const int t = v.AddNewObject();
        v.SetObjKind(t, iekBITMAP);
        // Handle -1 gives the template's picture, so the object's bitmap is set to that picture.
        v.SetObjBitmap(t, v.GetObjBitmap(-1));
        const std::string block = Block(v);
        // With sharing, one entry with r 1 holds the template's picture. Without it, the empty
        // entry 0 is followed by the object's own copy.
        EXPECT_EQ(PoolCounts(block), (share ? std::vector<int32_t>{1} : std::vector<int32_t>{0, 1}));
        TVivezUzVect back;
        back.ShareBitmaps = share;
        ASSERT_TRUE(Load(back, block));
        EXPECT_EQ(back.ShareBitmaps, share);
        const int32_t idx = back.GetObj(back.GetObjFromIndex(0))->BitmapIdx;
        // The loaded object uses the template's pool entry only when sharing is on, which makes 2
        // references against 1 without sharing.
        EXPECT_EQ(back.NewObjTemplate().BitmapIdx == idx, share);
        EXPECT_EQ(back.BitmapPoolRefCount(idx), share ? 2 : 1);
    }
}

}  // namespace
