// The containers of the object block: a TIFF page's tag (read back by the
// system's TIFF tools), the layers-plus-objects stream, the object undo
// list and the object clipboard within one process.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "../../platform/TestFiles.h"
#include "imaging/core/iebitmap.h"
#include "imaging/vect/ievect.h"
#include "imaging/vect/ievect_io.h"
#include "platform/base/Streams.h"
#include "platform/gui/Clipboard.h"
#include "vect_io_fixture.h"

namespace {

// Adds a new object, makes it a box, sets its rectangle and returns the handle for later setters
// or selection.
int AddBox(TVivezUzVect& v, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const int h = v.AddNewObject();
    v.SetObjKind(h, iekBOX);
    v.SetObjRect(h, Rect(x1, y1, x2, y2));
    return h;
}

// The lines of one directory of `tiffinfo -d` without the offset line.
std::string Directory(const std::string& info, int page)
{
    // Takes one page's directory from tiffinfo output, from its heading up to the next heading or
    // the end. The offset line is removed so directories compared before and after a save do not
    // differ by file offsets alone.
    const std::string head = "=== TIFF directory " + std::to_string(page) + " ===";
    size_t at = info.find(head);
    // A missing page gives an empty string, which the ASSERT below uses to check that the file has
    // a page 1.
    if (at == std::string::npos)
        return {};
    size_t end = info.find("=== TIFF directory", at + head.size());
    std::string dir = info.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return std::regex_replace(dir, std::regex("TIFF Directory at offset[^\n]*\n"), "");
}

TEST(VectFile, ObjectsGoIntoTheTagOfOnePageAndComeBack)
{
    TScratchDir dir;
    const std::string tif = dir.Path() + "/two.tif";
    // kTool's tiff command writes the two-page file the test saves into.
    CommandOutput("/usr/bin/python3 " + kTool + " tiff " + tif);
    const std::string before = CommandOutput("tiffinfo -d " + tif + " 2>&1");
    ASSERT_NE(Directory(before, 1), "");

    TVivezUzVect v;
    AddEveryKind(v);
    // The block is captured before saving, so the bytes in the tag can be compared with it
    // exactly.
    const std::string block = Block(v);
    ASSERT_TRUE(v.SaveObjectsToTIFF(tif, 1));

    // tiffdump shows the block as the BYTE value of the tag on page 1 only.
    const std::string dump = CommandOutput("tiffdump -m 1000000 " + tif);
    const size_t dir1 = dump.find("Directory 1:");
    // This prefix is 25 characters long: newline 1, "40101" 5, space, "(0x9ca5)" 8, space, "BYTE"
    // 4, space, "(1)" 3, space. That is why the count is read starting at tag + 25.
    const size_t tag = dump.find("\n40101 (0x9ca5) BYTE (1) ");
    ASSERT_NE(tag, std::string::npos) << dump.substr(0, 2000);
    EXPECT_GT(tag, dir1);
    const size_t open = dump.find('<', tag), close = dump.find('>', tag);
    EXPECT_EQ(dump.substr(tag + 25, open - tag - 25), std::to_string(block.size()));
    std::string bytes;
    std::istringstream hex(dump.substr(open + 1, close - open - 1));
    // Each whitespace-separated hex word between '<' and '>' is one byte of the tag value.
    for (std::string word; hex >> word;)
        bytes.push_back(static_cast<char>(std::stoi(word, nullptr, 16)));
    EXPECT_EQ(bytes, block);
    // The other page is as it was; page 1 kept its pixels and tags.
    const std::string after = CommandOutput("tiffinfo -d " + tif + " 2>&1");
    EXPECT_EQ(Directory(after, 0), Directory(before, 0));
    // Page 1's strip still holds the pixel bytes the tool wrote.
    EXPECT_NE(Directory(after, 1).find("Strip 0:\n 64 65 66\n 67 68 69"), std::string::npos);

    TVivezUzVect back;
    ASSERT_TRUE(back.LoadObjectsFromTIFF(tif, 1));
    EXPECT_EQ(Block(back), block);
    // Page 0 has no tag: nothing changes.
    AddBox(back, 0, 0, 5, 5);
    // Loading from page 0 fails and leaves the view alone: 12 loaded objects plus the added box
    // make 13.
    EXPECT_FALSE(back.LoadObjectsFromTIFF(tif, 0));
    EXPECT_EQ(back.ObjectsCount(), 13);
}

TEST(VectFile, SavingIntoAFileThatIsNoTiffOrAPageItLacksLeavesTheFileAlone)
{
    TScratchDir dir;
    const std::string tif = dir.Path() + "/two.tif", text = dir.Path() + "/notes.txt";
    CommandOutput("/usr/bin/python3 " + kTool + " tiff " + tif);
    WriteWhole(text, "not a picture");
    const std::string original = ReadWhole(tif);
    TVivezUzVect v;
    AddBox(v, 1, 1, 9, 9);
    // A file that is not a TIFF is refused and its text stays as it was.
    EXPECT_FALSE(v.SaveObjectsToTIFF(text, 0));
    EXPECT_EQ(ReadWhole(text), "not a picture");
    // A two-page file has no page 2, and -1 is below the first page. Both are refused with the
    // file's bytes unchanged.
    for (int page : {2, -1}) {
        EXPECT_FALSE(v.SaveObjectsToTIFF(tif, page));
        EXPECT_EQ(ReadWhole(tif), original);
    }
    // Saving into a file that does not exist fails without creating it.
    EXPECT_FALSE(v.SaveObjectsToTIFF(dir.Path() + "/missing.tif", 0));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/missing.tif"));
}

TEST(VectFile, LayersPlusObjectsWrittenAtPosition100StoreTheAbsoluteOffsetAndReadBack)
{
    TVivezUzVect v;
    v.GetIEBitmap()->Allocate(8, 6, ie24RGB);
    v.GetIEBitmap()->Fill(clRed);
    AddEveryKind(v);
    TMemoryStream s;
    const std::string pad(100, 'x');
    s.WriteBuffer(pad.data(), 100);
    // The layer data starts at position 100. The int32 there is the absolute stream offset of the
    // IEVK object block, and the "VIVEZUZLAYERS" magic follows at 104.
    v.SaveToStreamAll(s);
    int32_t offset;
    // memcpy reads the int32 from an arbitrary byte position without an aligned access.
    std::memcpy(&offset, static_cast<const char*>(s.Memory()) + 100, 4);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(s.Memory()) + offset, "IEVK", 4), 0);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(s.Memory()) + 104, "VIVEZUZLAYERS", 13), 0);

    TVivezUzVect back;
    s.SetPosition(100);
    ASSERT_TRUE(back.LoadFromStreamAll(s));
    EXPECT_EQ(back.GetIEBitmap()->GetWidth(), 8);
    EXPECT_EQ(Block(back), Block(v));

    // A damaged layer part is refused before any object is touched.
    static_cast<char*>(s.Memory())[104] = 'X';
    s.SetPosition(100);
    EXPECT_FALSE(back.LoadFromStreamAll(s));
    EXPECT_EQ(back.ObjectsCount(), 12);
}

TEST(VectFile, UndoKeepsExactSnapshotsWithinTheLimit)
{
    TVivezUzVect v;
    AddBox(v, 0, 0, 10, 10);
    const std::string one = Block(v);
    v.ObjSaveUndo();
    AddBox(v, 20, 20, 30, 30);
    const std::string two = Block(v);
    v.ObjSaveUndo();  // limit 1: replaces the first step
    AddBox(v, 40, 40, 50, 50);
    // Two saves with limit 1 leave a single entry.
    EXPECT_EQ(v.GetObjUndoCount(), 1);
    v.ObjUndo();
    EXPECT_EQ(Block(v), two);
    v.ObjUndo();  // the entry stays: the same state again
    EXPECT_EQ(Block(v), two);

    v.ObjUndoLimit = 3;
    v.ObjClearAllUndo();
    for (int i = 0; i < 3; ++i) {
        v.ObjSaveUndo();
        AddBox(v, i, i, i + 1, i + 1);
    }
    const std::string last = Block(v);
    // Index 5 is past the three entries, so nothing changes.
    v.ObjUndoAt(5);  // past the list: nothing
    EXPECT_EQ(Block(v), last);
    // The loop saved states with 2, 3 and 4 boxes before adding each box. Index 2 is the oldest,
    // so 2 boxes come back.
    v.ObjUndoAt(2);  // the oldest of three
    EXPECT_EQ(v.ObjectsCount(), 2);
    // Unlike ObjClearAllUndo, this leaves entries: two are expected to remain.
    v.ObjClearUndo();
    EXPECT_EQ(v.GetObjUndoCount(), 2);

    // A limit of 0 or less keeps nothing (and never loops or crashes).
    for (int32_t limit : {0, -3}) {
        v.ObjUndoLimit = limit;
        v.ObjSaveUndo();
        EXPECT_FALSE(v.GetObjCanUndo());
        v.ObjUndo();
    }

    // With automatic undo, cutting n selected objects records n + 1 steps.
    TVivezUzVect c;
    c.ObjUndoLimit = 10;
    c.ObjAutoUndo = true;
    for (int i = 0; i < 3; ++i)
        c.AddSelObjectNS(AddBox(c, i, i, i + 5, i + 5));
    // Three selected boxes give 3 + 1 = 4 recorded steps, per the comment above.
    c.ObjCutToClipboard();
    EXPECT_EQ(c.GetObjUndoCount(), 4);
    EXPECT_EQ(c.ObjectsCount(), 0);
    // Index 3 is the oldest of the four steps, the state before the cut, with all three boxes
    // back.
    c.ObjUndoAt(3);
    EXPECT_EQ(c.ObjectsCount(), 3);
    (void)one;
}

TEST(VectFile, ClipboardCopyAndPasteMoveThePastedObjectsAndReplaceTheSelection)
{
    TVivezUzVect a;
    TIEBitmap pic(4, 4, ie24RGB);
    pic.Fill(clRed);
    const int bmp = AddBox(a, 10, 10, 20, 20);
    a.SetObjKind(bmp, iekBITMAP);
    a.SetObjBitmap(bmp, &pic);
    const int memo = AddBox(a, 30, 30, 60, 50);
    a.SetObjKind(memo, iekMEMO);
    a.SetObjText(memo, "hi");
    a.SetObjMemoHasBitmap(memo, true);
    a.SetObjBitmap(memo, &pic);
    const int poly = a.AddNewObject();
    a.SetObjKind(poly, iekPOLYLINE);
    const TPoint pts[] = {{5, 5}, {15, 25}, {25, 5}};
    a.SetObjPolylinePoints(poly, pts);
    const int angle = a.AddNewObject();
    a.SetObjKind(angle, iekANGLE);
    // All four objects are selected, so the copy holds a bitmap, a memo with a picture, a polyline
    // and an angle in that order.
    for (int h : {bmp, memo, poly, angle})
        a.AddSelObjectNS(h);
    a.ObjCopyToClipboard();
    ASSERT_TRUE(Clipboard()->HasFormat(IEVectClipboardFormatId()));

    TVivezUzVect b;
    const int keep = AddBox(b, 0, 0, 3, 3);
    const int sel1 = AddBox(b, 1, 1, 4, 4), sel2 = AddBox(b, 2, 2, 5, 5);
    b.AddSelObjectNS(sel1);
    b.AddSelObjectNS(sel2);
    // Pasting at (10, 10) replaces the selection. The two selected boxes go, so 3 - 2 + 4 = 5
    // objects remain and only the pasted four are selected.
    b.ObjPasteFromClipboard(10, 10);
    ASSERT_EQ(b.ObjectsCount(), 5);
    EXPECT_TRUE(b.IsValidObj(keep));
    EXPECT_EQ(b.SelObjectsCount(), 4);
    const int pb = b.GetSelObjects(0), pm = b.GetSelObjects(1), pp = b.GetSelObjects(2), pa = b.GetSelObjects(3);
    // The bitmap box's left moves from 10 to 20, and the memo's bottom moves from 50 to 60.
    EXPECT_EQ(b.GetObjRect(pb).Left, 20);
    EXPECT_EQ(b.GetObjRect(pm).Bottom, 60);
    ASSERT_NE(b.GetObjBitmap(pb), nullptr);
    EXPECT_EQ(b.GetObjBitmap(pb)->GetPixels_ie24RGB(1, 1).r, 255);
    EXPECT_NE(b.GetObjBitmap(pm), nullptr);
    EXPECT_EQ(b.GetObjText(pm), "hi");
    // The polyline moves with its rectangle; the angle's points stay.
    EXPECT_EQ(b.GetObjPolylinePoints(pp, 1).X, a.GetObjPolylinePoints(poly, 1).X + 10);
    EXPECT_EQ(b.GetObj(pa)->AnglePoints[2].X, a.GetObj(angle)->AnglePoints[2].X);

    // Copying with nothing selected leaves a block of only the count 0.
    a.UnSelAllObjects();
    a.ObjCopyToClipboard();
    // An empty copy is just the int32 object count 0, which is four zero bytes.
    EXPECT_EQ(Clipboard()->GetAsHandle(IEVectClipboardFormatId()), std::vector<uint8_t>(4, 0));
}

TEST(VectFile, DamagedClipboardBlocksRaiseAndKeepWhatWasPasted)
{
    TVivezUzVect a;
    for (int i = 0; i < 2; ++i)
        a.AddSelObjectNS(AddBox(a, i, i, i + 5, i + 5));
    a.ObjCopyToClipboard();
    std::vector<uint8_t> bytes = Clipboard()->GetAsHandle(IEVectClipboardFormatId());
    // Dropping the last three bytes cuts the second box record short.
    bytes.resize(bytes.size() - 3);  // the second record ends early
    Clipboard()->SetAsHandle(IEVectClipboardFormatId(), bytes);
    TVivezUzVect b;
    EXPECT_THROW(b.ObjPasteFromClipboard(0, 0), EIEVError);
    // The first record was pasted before the error and stays.
    EXPECT_EQ(b.ObjectsCount(), 1);
    // A count beyond the data.
    const int32_t huge = 0x7FFFFFFF;
    std::memcpy(bytes.data(), &huge, 4);
    Clipboard()->SetAsHandle(IEVectClipboardFormatId(), bytes);
    EXPECT_THROW(b.ObjPasteFromClipboard(0, 0), EIEVError);
}

}  // namespace
