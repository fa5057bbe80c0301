/*
 * Tests the annotation block format. Expected bytes are built field by field with Block, compared
 * with SaveToStandardBuffer's output, and fed back through LoadFromStandardBuffer from an
 * exact-size heap copy. The fixture pins gSystemDPIX and gSystemDPIY to 96 for each test, since
 * loaded text heights depend on them. The cases cover a round trip of four kinds of object, empty
 * and short input, the old layout with its extra bytes, unknown or type-0 blocks, truncated and
 * oversized fields, a zero or negative text scale, and a deep Assign.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ieannot.h"
#include "imaging/core/iebitmap.h"
#include "imaging/pixel/vivezuzproc_dib.h"
#include "imaging/view/ieview.h"
#include "platform/base/Exceptions.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds annotation blocks by hand, field by field.
struct Block {
    Bytes b;
    // Appends the value little-endian whatever the host order: 164 gives A4 00 00 00, and -1 gives
    // FF FF FF FF.
    Block& I(int32_t v)
    {
        for (int k = 0; k < 4; ++k)
            b.push_back(uint8_t(uint32_t(v) >> (8 * k)));
        return *this;
    }
    Block& Raw(const void* p, size_t n)
    {
        const uint8_t* q = static_cast<const uint8_t*>(p);
        b.insert(b.end(), q, q + n);
        return *this;
    }
    Block& Str(const std::string& s) { return Raw(s.data(), s.size()); }
    // A named block: type, 12, the 8-byte name, the size, optionally 4 unused
    // bytes (old layout), the data.
    Block& Named(int32_t type, const std::string& name, const Bytes& data, bool oldLayout = false)
    {
        I(type).I(12);
        // The name is cut or padded with NULs to exactly 8 bytes: "OiAnoDat" fills them, and
        // "OiGroup" gets one NUL.
        std::string n = name;
        n.resize(8, '\0');
        Str(n).I(int32_t(data.size()));
        if (oldLayout)
            I(0);
        return Raw(data.data(), data.size());
    }
    // An attribute record: type 5, size 164, then the 164 bytes.
    Block& Record(const std::array<uint8_t, 164>& a) { return I(5).I(164).Raw(a.data(), a.size()); }
};

Bytes Ints(std::initializer_list<int32_t> v)
{
    Block b;
    for (int32_t x : v)
        b.I(x);
    return b.b;
}

Bytes Text(const std::string& s)
{
    // The terminating NUL is included, so Text("0") is two bytes.
    return Bytes(s.c_str(), s.c_str() + s.size() + 1);
}

std::unique_ptr<TIEImagingObject> NewAnnot(int32_t type, TRect rect)
{
    auto obj = std::make_unique<TIEImagingObject>();
    obj->SetType(type);
    obj->SetRect(rect);
    return obj;
}

class Annotations : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSavedX = gSystemDPIX;
        FSavedY = gSystemDPIY;
        gSystemDPIX = 96;
        gSystemDPIY = 96;
    }
    void TearDown() override
    {
        gSystemDPIX = FSavedX;
        gSystemDPIY = FSavedY;
    }
    static std::unique_ptr<TIEImagingAnnot> Load(const Bytes& b)
    {
        auto a = std::make_unique<TIEImagingAnnot>();
        // An exact-size heap copy, so that the sanitiser sees any over-read.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size()]);
        if (!b.empty())
            std::memcpy(exact.get(), b.data(), b.size());
        a->LoadFromStandardBuffer(exact.get(), int64_t(b.size()));
        return a;
    }

private:
    int32_t FSavedX = 0, FSavedY = 0;
};

}  // namespace

// One annotation of each kind, written byte for byte as the TIFF tag holds it.
TEST_F(Annotations, StandardBufferBytes)
{
    TIEImagingAnnot annot;
    auto rect = NewAnnot(ieiaHollowRect, {0, 0, 10, 10});
    rect->SetColor1({0, 0, 255});
    rect->SetLineWidth(2);
    auto line = NewAnnot(ieiaFreehandLine, {5, 6, 50, 60});
    line->Points = {{1, 2}, {3, 4}, {-5, 6}};
    auto text = NewAnnot(ieiaTypedText, {1, 1, 100, 20});
    TLogFont font;
    font.lfHeight = -12;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "Arial");
    text->SetLogFont(font);
    text->Text = "a\r\nb";
    auto image = NewAnnot(ieiaImage, {0, 0, 2, 1});
    image->Image = std::make_unique<TIEBitmap>(2, 1, ie24RGB);
    image->Image->SetPixels_ie24RGB(0, 0, {1, 2, 3});
    image->Image->SetPixels_ie24RGB(1, 0, {4, 5, 6});
    const TIEDIBBlock dib = _CopyBitmaptoDIBEx(image->Image.get());
    // The attribute records are copied before ownership of the objects passes to annot.
    const auto rectAttrib = rect->Attrib, lineAttrib = line->Attrib, textAttrib = text->Attrib,
               imageAttrib = image->Attrib;
    annot.AddObject(std::move(rect));
    annot.AddObject(std::move(line));
    annot.AddObject(std::move(text));
    annot.AddObject(std::move(image));

    // Colour bytes are blue, green, red, 0; the width sits at 36.
    EXPECT_EQ(Bytes(rectAttrib.begin() + 20, rectAttrib.begin() + 24), (Bytes{0, 0, 255, 0}));
    EXPECT_EQ(Bytes(rectAttrib.begin() + 36, rectAttrib.begin() + 40), (Bytes{2, 0, 0, 0}));
    // The font face name starts at byte 76 of the attribute record.
    EXPECT_EQ(Bytes(textAttrib.begin() + 76, textAttrib.begin() + 81), (Bytes{'A', 'r', 'i', 'a', 'l'}));

    Block e;
    // A second header value of 1 selects the current layout, with no unused bytes after
    // named-block sizes.
    e.I(0).I(1);
    e.Named(2, "OiGroup", Text("0")).Named(2, "OiIndex", Text("1"));
    // Each object is an attribute record and its data blocks, followed by OiGroup and an OiIndex
    // holding its position: "0" for the first object, up to "3" for the fourth.
    e.Record(rectAttrib).Named(6, "OiGroup", Text("0")).Named(6, "OiIndex", Text("0"));
    // After the two leading ints (the second is the point count) come X,Y pairs, the negative X
    // included.
    e.Record(lineAttrib).Named(6, "OiAnoDat", Ints({3, 3, 1, 2, 3, 4, -5, 6}));
    e.Named(6, "OiGroup", Text("0")).Named(6, "OiIndex", Text("1"));
    // Four ints precede the text: the third is the scale (750) and the fourth is the text length
    // without its NUL ("a\r\nb" is 4).
    Bytes textData = Ints({0, 1000, 750, 4});
    textData.insert(textData.end(), {'a', '\r', '\n', 'b', 0});
    e.Record(textAttrib).Named(6, "OiAnText", textData);
    e.Named(6, "OiGroup", Text("0")).Named(6, "OiIndex", Text("2"));
    // The image data block is zero-padded to 56 bytes and followed by the bitmap as a DIB.
    Bytes imageData = Ints({1, 1000, 96, 96, 96, 96, 0, 0});
    imageData.resize(56, 0);
    e.Record(imageAttrib).Named(6, "OiAnoDat", imageData).Named(6, "OiDIB", dib);
    e.Named(6, "OiGroup", Text("0")).Named(6, "OiIndex", Text("3"));

    Bytes out;
    annot.SaveToStandardBuffer(out);
    EXPECT_EQ(out, e.b);

    const auto back = Load(out);
    ASSERT_EQ(back->GetObjectsCount(), 4);
    EXPECT_EQ(back->GetObject(0)->Attrib, rectAttrib);
    EXPECT_EQ(back->GetObject(0)->GetType(), ieiaHollowRect);
    EXPECT_EQ(back->GetObject(0)->GetLineWidth(), 2);
    EXPECT_TRUE(back->GetObject(0)->GetColor1() == (TRGB{0, 0, 255}));
    ASSERT_EQ(back->GetObject(1)->Points.size(), 3u);
    EXPECT_EQ(back->GetObject(1)->Points[2].X, -5);
    EXPECT_EQ(back->GetObject(1)->Points[2].Y, 6);
    EXPECT_EQ(back->GetObject(2)->Text, "a\r\nb");
    EXPECT_EQ(back->GetObject(2)->GetLogFont().lfHeight, -12);  // scale 750 at 96 DPI is the identity
    EXPECT_EQ(back->GetObject(2)->Attrib, textAttrib);
    ASSERT_NE(back->GetObject(3)->Image, nullptr);
    EXPECT_EQ(back->GetObject(3)->Image->GetWidth(), 2);
    EXPECT_TRUE(back->GetObject(3)->Image->GetPixels_ie24RGB(1, 0) == (TRGB{4, 5, 6}));
}

TEST_F(Annotations, EmptyListAndShortBlocks)
{
    TIEImagingAnnot annot;
    Bytes out = {1, 2, 3};
    // Saving an empty list empties the output, which was pre-filled to show that it is replaced.
    annot.SaveToStandardBuffer(out);
    EXPECT_TRUE(out.empty());
    // No input, 7 bytes (short of the 8-byte header), and a bare header all load nothing.
    for (const Bytes& b : {Bytes{}, Bytes{0, 0, 0, 0, 1, 0, 0}, Ints({0, 1})})
        EXPECT_EQ(Load(b)->GetObjectsCount(), 0);
}

// The old layout: a second header value of 0 puts four unused bytes after
// every named-block size. Text heights are rescaled from the stored scale.
TEST_F(Annotations, OldLayoutAndTextScale)
{
    std::array<uint8_t, 164> line{}, text{};
    line[0] = ieiaStraightLine;
    text[0] = ieiaAttachANote;
    text[48] = 0xF4, text[49] = text[50] = text[51] = 0xFF;  // height -12
    Block b;
    b.I(0).I(0);
    b.Named(2, "OiGroup", Text("0"), true);
    // OiFilNam is stored among the line's blocks; the line still loads with its two points.
    b.Record(line).Named(6, "OiAnoDat", Ints({2, 2, 0, 0, 7, 8}), true).Named(6, "OiFilNam", Text("x.tif"), true);
    Bytes textData = Ints({0, 1000, 1000, 2});
    textData.insert(textData.end(), {'h', 'i', 0});
    b.Record(text).Named(6, "OiAnText", textData, true);

    const auto a = Load(b.b);
    ASSERT_EQ(a->GetObjectsCount(), 2);
    ASSERT_EQ(a->GetObject(0)->Points.size(), 2u);
    EXPECT_EQ(a->GetObject(0)->Points[1].X, 7);
    EXPECT_EQ(a->GetObject(1)->Text, "hi");
    // round(72000 / 1000 x -12 / 96) = -9
    EXPECT_EQ(a->GetObject(1)->GetLogFont().lfHeight, -9);
}

// Blocks of other types cost their eight header bytes; records of type 0
// are dropped; a few bytes of padding at the end are no damage; loading
// appends to what is there.
TEST_F(Annotations, ToleratedOddities)
{
    std::array<uint8_t, 164> rect{}, none{};
    rect[0] = ieiaFilledRect;
    Block b;
    b.I(0).I(1).I(99).I(1234).Record(none).Record(rect).Named(6, "Unknown", Text("skip me")).Str("\0\0\0");
    TIEImagingAnnot a;
    a.AddObject(NewAnnot(ieiaHollowRect, {}));
    a.LoadFromStandardBuffer(b.b.data(), int64_t(b.b.size()));
    // Two objects: the hollow rect added before loading, then the filled rect; the type-0 record
    // adds nothing.
    ASSERT_EQ(a.GetObjectsCount(), 2);
    EXPECT_EQ(a.GetObject(1)->GetType(), ieiaFilledRect);
}

// Hostile blocks: the parse stops at the first field that does not fit, keeps
// the annotations before it and drops the one it was in.
TEST_F(Annotations, DamagedBlocks)
{
    std::array<uint8_t, 164> first{}, second{};
    first[0] = ieiaHollowRect;
    second[0] = ieiaFreehandLine;
    Bytes textRecord(164, 0);
    textRecord[0] = ieiaTypedText;
    struct Case {
        const char* name;
        Block tail;
    };
    std::vector<Case> cases;
    // Each tail follows an intact first record, so only that record may survive.
    cases.push_back({"attribute record cut", Block().I(5).I(164).Raw(second.data(), 100)});
    cases.push_back({"named size past the end", Block().Record(second).I(6).I(12).Str("OiAnoDat").I(100).I(1)});
    // -1 is written as the size FFFFFFFF.
    cases.push_back({"named size 0xFFFFFFFF", Block().Record(second).I(6).I(12).Str("OiAnoDat").I(-1).I(1)});
    cases.push_back({"named header cut", Block().Record(second).I(6).I(12).Str("OiAn")});
    cases.push_back({"point count past the block", Block().Record(second).Named(6, "OiAnoDat", Ints({1, 0x20000000, 1, 1}))});
    cases.push_back({"point data shorter than its header", Block().Record(second).Named(6, "OiAnoDat", Ints({1}))});
    // The text record is built from raw bytes, the same bytes that Record writes.
    cases.push_back({"text length past the block",
                     Block().Raw(Ints({5, 164}).data(), 8).Raw(textRecord.data(), 164).Named(6, "OiAnText", Ints({0, 1000, 750, 100}))});
    cases.push_back({"text block too short",
                     Block().Raw(Ints({5, 164}).data(), 8).Raw(textRecord.data(), 164).Named(6, "OiAnText", Ints({0, 1000}))});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block b;
        b.I(0).I(1).Record(first);
        b.b.insert(b.b.end(), c.tail.b.begin(), c.tail.b.end());
        const auto a = Load(b.b);
        ASSERT_EQ(a->GetObjectsCount(), 1);
        EXPECT_EQ(a->GetObject(0)->GetType(), ieiaHollowRect);
    }
}

// A scale of zero or below leaves the height alone instead of dividing by it.
TEST_F(Annotations, TextScaleFromTheFileIsGuarded)
{
    for (int32_t scale : {0, -750}) {
        SCOPED_TRACE(scale);
        std::array<uint8_t, 164> text{};
        text[0] = ieiaTypedText;
        text[48] = 0xF4, text[49] = text[50] = text[51] = 0xFF;
        // The third int is the text scale under test; the height stored in the record is -12.
        Bytes data = Ints({0, 1000, scale, 1});
        data.insert(data.end(), {'t', 0});
        const auto a = Load(Block().I(0).I(1).Record(text).Named(6, "OiAnText", data).b);
        ASSERT_EQ(a->GetObjectsCount(), 1);
        EXPECT_EQ(a->GetObject(0)->GetLogFont().lfHeight, -12);
        EXPECT_EQ(a->GetObject(0)->Text, "t");
    }
}

TEST_F(Annotations, AssignIsDeep)
{
    TIEImagingAnnot src;
    auto obj = NewAnnot(ieiaImage, {1, 2, 3, 4});
    obj->Image = std::make_unique<TIEBitmap>(3, 2, ie24RGB);
    obj->Points = {{1, 1}};
    obj->Text = "t";
    obj->MarkFromVectorObject();
    src.AddObject(std::move(obj));
    TIEImagingAnnot copy;
    copy.AddObject(NewAnnot(ieiaHollowRect, {}));
    // Assign replaces the hollow rect already in copy, which is why the count is 1.
    copy.Assign(&src);
    // Clearing the source afterwards shows that copy holds its own image, points and text.
    src.Clear();
    ASSERT_EQ(copy.GetObjectsCount(), 1);
    const TIEImagingObject* c = copy.GetObject(0);
    EXPECT_EQ(c->GetRect().Bottom, 4);
    EXPECT_EQ(c->GetInt(116), -1);
    EXPECT_EQ(c->GetInt(120), 1046591);
    ASSERT_NE(c->Image, nullptr);
    EXPECT_EQ(c->Image->GetWidth(), 3);
    EXPECT_EQ(c->Text, "t");
    EXPECT_THROW(copy.GetObject(1), EListError);
    // Offset 161 would need bytes 161 to 164, one past the 164-byte record.
    EXPECT_THROW(c->GetInt(161), EInvalidArgument);
}
