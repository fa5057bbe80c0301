// The multi-image view without a display: list operations and their
// notification, storing, layout and scrolling, painting probes, and the
// synchronous and background loading paths.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QProcess>
#include <QScrollBar>
#include <QThread>
#include <QWheelEvent>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <tuple>

#include "../core/tempfolder_fixture.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio_registry.h"
#include "imaging/multi/iemio.h"
#include "imaging/multi/iemview.h"
#include "imaging/proc/vivezuzproc.h"
#include "tests/imaging/multi/MViewTestEnv.h"
#include "imaging/pixel/ievirtualimagelist.h"
#include "platform/base/Exceptions.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/GraphicsQt.h"

namespace {


// A view of the given outer size, shown (offscreen) so that it lays out.
std::unique_ptr<TVivezUzMView> MakeView(int W = 400, int H = 300)
{
    // The view is shown after resizing so that it lays itself out, and pending events are then
    // processed so that client sizes and layout are settled before any test reads them.
    auto v = std::make_unique<TVivezUzMView>();
    v->resize(W, H);
    v->show();
    QApplication::processEvents();
    return v;
}

// Writes every pixel through the 24-bit setter, so callers pass 24-bit bitmaps; the loops use the
// bitmap's own width and height, and an empty bitmap is left untouched.
void FillSolid(TIEBitmap& B, TRGB C)
{
    for (int32_t y = 0; y < B.GetHeight(); ++y)
        for (int32_t x = 0; x < B.GetWidth(); ++x)
            B.SetPixels_ie24RGB(x, y, C);
}

// Succeeds only when the program finishes within 30 seconds, exits normally and returns code 0. A
// missing program or a timeout gives false, so the caller's assertion fails instead of hanging.
bool RunTool(const QString& Program, const QStringList& Args)
{
    QProcess p;
    p.start(Program, Args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void WriteColorPng(const std::string& Name, int W, int H, QColor C)
{
    // The image starts as a solid fill of C. Every pixel with (x + y) divisible by 7 is then
    // overwritten with a colour that depends on its position; for W = H = 8, pixel (7, 0) gets red
    // 223, green 0, blue 40.
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(C);
    // A gradient so that resampling matters.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if ((x + y) % 7 == 0)
                img.setPixel(x, y, qRgb(x * 255 / W, y * 255 / H, 40));
    // This assertion is inside a void helper, so a failed save only leaves this function; the
    // calling test goes on and fails later when it looks for the file.
    ASSERT_TRUE(img.save(QString::fromStdString(Name), "PNG"));
}

// The fixture provides Folder, a scratch directory that the file-based tests below write into.
class MViewTest : public TempFolderTest {};

// ---------------------------------------------------------- list operations

TEST_F(MViewTest, ListOperationsKeepRecordsParamsAndSelectionTogether)
{
    auto v = MakeView();
    std::vector<std::tuple<int, int, int>> seen;
    // Only notifications outside destruction and with a nonzero operation are recorded, as
    // (operation, index, parameter). check() later expects GetLastOp() to be 0 again, so the view
    // resets it after notifying.
    v->RegisterBitmapChangeEvent([&](TObject*, bool destroying) {
        if (!destroying && v->GetLastOp() != 0)
            seen.emplace_back(v->GetLastOp(), v->GetLastOpIdx(), v->GetLastOpP1());
    });
    TVivezUzMIO* mio = v->GetVivezUzMIO();
    // IDs start at 100 and rise by one for each tagged image, so every image carries a distinct
    // tag.
    int nextID = 100;
    // Each new image gets an ID and its parameters record the same tag.
    auto tagNew = [&](int idx) {
        // The same number is stored twice, as the view's image ID and as the FILENAME of the
        // matching parameter record. check() compares the two, so any operation that reorders
        // images but not records fails.
        v->SetImageID(idx, nextID);
        mio->Params(idx).FILENAME = "id" + std::to_string(nextID);
        ++nextID;
    };
    auto check = [&](const char* step, int selected, std::tuple<int, int, int> op) {
        SCOPED_TRACE(step);
        EXPECT_EQ(v->SelectedImage(), selected);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), op);
        EXPECT_EQ(v->GetLastOp(), 0);
        // The parameter list must have exactly one record per image after every list operation.
        ASSERT_EQ(mio->GetParamsCount(), v->GetImageCount());
        for (int i = 0; i < v->GetImageCount(); ++i)
            EXPECT_EQ(mio->Params(i).FILENAME, "id" + std::to_string(v->GetImageID(i))) << "image " << i;
    };

    // Empty view: sorting does nothing, swapping raises the list's error.
    v->Sort([](int32_t, int32_t) { return 0; });
    // Sorting an empty view runs no comparison and sends no notification.
    EXPECT_TRUE(seen.empty());
    // Swapping indexes that do not exist raises the list's error rather than being ignored.
    EXPECT_THROW(v->SwapImages(0, 1), EListError);

    tagNew(v->AppendImage());
    tagNew(v->AppendImage());
    // With two images, index 5 lies past the end, so the new image lands at index 2 and becomes
    // selected; the notification is (1, 2, 0).
    v->InsertImage(5);  // appends and selects
    tagNew(2);
    check("InsertImage(5)", 2, {1, 2, 0});
    // Inserting at the front pushes every image back by one. The selection follows its image from
    // 2 to 3, and the notification is (1, 0, 0).
    v->InsertImageEx(0);  // no selection change: the selected image moves to 3
    tagNew(0);
    check("InsertImageEx(0)", 3, {1, 0, 0});
    // Moving an image onto its own index and moving from index -1 both do nothing and send no
    // notification, so the count of recorded notifications is unchanged.
    const size_t before = seen.size();
    v->MoveImage(2, 2);
    v->MoveImage(-1, 0);
    EXPECT_EQ(seen.size(), before);
    const int32_t movedID = v->GetImageID(0);
    // With 4 images, the target 9 is past the end, and the image ends up at the last index, 3. The
    // notification keeps the source 0 and the requested target 9 as given.
    v->MoveImage(0, v->GetImageCount() + 5);
    EXPECT_EQ(v->GetImageID(3), movedID);
    // The moved image was not the selected one: the index number stays.
    check("MoveImage(0, Count+5)", 3, {3, 0, 9});
    // A swap is reported as operation 4 with both indexes. Neither index is the selected 3, so the
    // selection is untouched.
    v->SwapImages(0, 1);
    check("SwapImages", 3, {4, 0, 1});
    // The comparator returns b's ID minus a's, which orders the images by descending ID; the loop
    // below checks that each ID is greater than the next.
    v->Sort([&](int32_t a, int32_t b) { return v->GetImageID(b) - v->GetImageID(a); });
    for (int i = 1; i < v->GetImageCount(); ++i)
        EXPECT_GT(v->GetImageID(i - 1), v->GetImageID(i));
    EXPECT_EQ(std::get<0>(seen.back()), 4);  // each exchange is a notified swap
    check("Sort", 3, seen.back());
    // Deleting the selected image selects its successor; the selected last
    // image gives way to the new last; the only image leaves nothing.
    v->SetSelectedItem(1);
    // Four images with 1 selected: after deleting it, index 1 holds its former successor and stays
    // selected. The notification is (2, 1, 0).
    v->DeleteImage(1);
    check("delete selected", 1, {2, 1, 0});
    v->SetSelectedItem(2);
    // Three images with the last (2) selected: deleting it leaves two images, and the selection
    // moves to the new last index, 1.
    v->DeleteImage(2);
    check("delete selected last", 1, {2, 2, 0});
    // Deleting an image before the selected one shifts the selection down by one, from 1 to 0.
    v->DeleteImage(0);
    check("delete before selected", 0, {2, 0, 0});
    // Deleting the only image leaves an empty view with no selection (-1).
    v->DeleteImage(0);
    check("delete only", -1, {2, 0, 0});
    EXPECT_EQ(v->GetImageCount(), 0);
}

// The records' qualities, in list order.
std::vector<int32_t> Qualities(TVivezUzMIO& Mio)
{
    // The records are read through GetParams by index, in list order.
    std::vector<int32_t> q;
    for (int32_t i = 0; i < Mio.GetParamsCount(); ++i)
        q.push_back(Mio.GetParams(i)->JPEG_QUALITY);
    return q;
}

TEST_F(MViewTest, ParamsRecordsTakeTheirNeighboursCompressionAndFollowTheTable)
{
    using Q = std::vector<int32_t>;
    TVivezUzMIO mio;
    // A record inserted into an empty list has no neighbour to copy from, so it keeps the default
    // JPEG quality of 80.
    mio.InsertIOParam(0);  // the first record keeps the defaults
    EXPECT_EQ(Qualities(mio), Q({80}));
    mio.GetParams(0)->JPEG_QUALITY = 10;
    mio.GetParams(0)->TIFF_COMPRESSION = ioTIFF_LZW;
    mio.GetParams(0)->FILENAME = "kept";
    // Index 9 is past the end of a one-record list, so the record is appended and copies the
    // compression settings of the last record, quality 10 and LZW.
    mio.InsertIOParam(9);  // appended: from the last record
    mio.GetParams(1)->JPEG_QUALITY = 20;
    // The new record takes index 1 and copies from the record it pushes back, quality 20. The list
    // becomes 10, 20, 20.
    mio.InsertIOParam(1);  // from the record now at 1
    EXPECT_EQ(Qualities(mio), Q({10, 20, 20}));
    EXPECT_EQ(mio.GetParams(1)->TIFF_COMPRESSION, ioTIFF_LZW);
    // Only compression settings are copied: the file name "kept" of record 0 did not travel to the
    // inserted records.
    EXPECT_TRUE(mio.GetParams(1)->FILENAME.empty());  // compression settings only
    // Indexes outside 0..count-1 give a null pointer rather than a record.
    EXPECT_EQ(mio.GetParams(-1), nullptr);
    EXPECT_EQ(mio.GetParams(3), nullptr);

    mio.GetParams(2)->JPEG_QUALITY = 30;
    // A move onto the same index and moves from or to a negative index change nothing.
    mio.MoveIOParams(0, 0);
    mio.MoveIOParams(-1, 1);
    mio.MoveIOParams(1, -1);
    EXPECT_EQ(Qualities(mio), Q({10, 20, 30}));
    // Target 7 lies past the end of three records, so record 0 moves to the last place: 10, 20, 30
    // becomes 20, 30, 10.
    mio.MoveIOParams(0, 7);  // to the end
    EXPECT_EQ(Qualities(mio), Q({20, 30, 10}));
    // Moving the last record to the front restores 10, 20, 30, and swapping 1 with 2 gives 10, 30,
    // 20. The swap with index 3, past the end, is ignored.
    mio.MoveIOParams(2, 0);
    mio.SwapIOParams(1, 2);
    mio.SwapIOParams(1, 3);
    EXPECT_EQ(Qualities(mio), Q({10, 30, 20}));
    // Removing index 1 leaves 10, 20; removing index 5, past the end, is ignored.
    mio.RemoveIOParam(1);
    mio.RemoveIOParam(5);
    EXPECT_EQ(Qualities(mio), Q({10, 20}));
    // The compression settings of record 0 are copied onto every other record, so quality and TIFF
    // compression of record 1 become those of record 0.
    mio.DuplicateCompressionInfo();
    EXPECT_EQ(Qualities(mio), Q({10, 10}));
    EXPECT_EQ(mio.GetParams(1)->TIFF_COMPRESSION, ioTIFF_LZW);

    TIOParamsVals p;
    p.SetDpiX(1);
    p.SetDpiY(72);
    // A horizontal resolution of 1 is replaced with 300, while a value of 72 is kept as it is.
    TVivezUzMIO::CheckDPI(p);
    EXPECT_EQ(p.DPIX, 300);
    EXPECT_EQ(p.DPIY, 72);

    // Attaching keeps the records and fills up to the view's count; the
    // view's inserts copy from their neighbour too.
    auto v = MakeView();
    for (int i = 0; i < 3; ++i)
        v->AppendImage();
    // The component has two records and the view three images. Attaching keeps both records,
    // including the file name of record 0, and appends a third that copies quality 10 from its
    // neighbour.
    mio.SetAttachedMView(v.get());
    EXPECT_EQ(Qualities(mio), Q({10, 10, 10}));
    EXPECT_EQ(mio.GetParams(0)->FILENAME, "kept");
    mio.GetParams(2)->JPEG_QUALITY = 40;
    // The view's inserts go through the same copying: the insert at 2 copies the 40 of the record
    // it pushes back, and the append copies 40 from the last record.
    v->InsertImage(2);
    v->AppendImage();
    EXPECT_EQ(Qualities(mio), Q({10, 10, 40, 40, 40}));
    TVivezUzMIO more;
    for (int i = 0; i < 7; ++i)
        more.InsertIOParam(0);
    // A component with 7 records attached to a view of 5 images keeps all 7; attaching adds
    // missing records but removes none.
    more.SetAttachedMView(v.get());
    EXPECT_EQ(more.GetParamsCount(), 7);  // surplus records stay

    std::vector<std::string> calls;
    mio.OnProgress = [&](TObject* s, int per) {
        EXPECT_EQ(s, &mio);
        calls.push_back("progress " + std::to_string(per));
    };
    mio.OnFinishWork = [&](TObject*) { calls.push_back("finish"); };
    // Finishing work first reports 100 percent progress, with the component itself as sender, and
    // then calls the finish handler.
    mio.DoFinishWork();
    EXPECT_EQ(calls, (std::vector<std::string>{"progress 100", "finish"}));
}

TEST_F(MViewTest, ProcessingComponentAndProgressHandlerAreShared)
{
    auto v = MakeView();
    int hits = 0;
    // The progress handler is set on the view before the processing component is requested. The
    // component picks it up once it is created.
    v->SetOnProgress([&](TObject*, int) { ++hits; });
    TVivezUzProc* proc = v->GetVivezUzProc();
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(v->GetVivezUzProc(), proc);
    // The processing component is attached back to the view through the view's TIEProcViewLink
    // base.
    EXPECT_EQ(proc->AttachedVivezUz(), static_cast<TIEProcViewLink*>(v.get()));
    ASSERT_TRUE(proc->OnProgress);
    // First handler: hits becomes 1. After the handler is replaced, one call through the
    // processing component and one through the I/O component add 10 each, giving 21.
    proc->OnProgress(proc, 5);
    // A handler set later reaches both existing components.
    TVivezUzMIO* mio = v->GetVivezUzMIO();
    v->SetOnProgress([&](TObject*, int) { hits += 10; });
    proc->OnProgress(proc, 5);
    mio->OnProgress(mio, 5);
    EXPECT_EQ(hits, 21);
    ASSERT_TRUE(v->GetOnProgress());
    v.reset();  // the component goes with the view
}

TEST_F(MViewTest, StoringMakesFittedThumbnailsOrKeepsTheImage)
{
    auto v = MakeView();
    v->StoreType = ietThumb;
    // Each case gives a source size, pixel format and resampling switch, and then the stored size,
    // bit count and expected original size.
    struct Case {
        int w, h;
        TIEPixelFormat pf;
        bool minor;
        int sw, sh, bits;
    } cases[] = {
        {400, 200, ie24RGB, true, 100, 50, 24},
        {50, 40, ie24RGB, true, 100, 80, 24},
        {50, 40, ie24RGB, false, 50, 40, 24},
        {300, 300, ie1g, true, 100, 100, 24},
    };
    // In this thumbnail mode, a 400 x 200 image is scaled by 0.25 to 100 x 50. With resampling of
    // small images on, 50 x 40 is enlarged by min(100/50, 100/40) = 2 to 100 x 80; with it off,
    // the image stays 50 x 40. A 1-bit 300 x 300 image becomes 100 x 100 at 24 bits. The original
    // size is recorded every time.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        v->SetEnableResamplingOnMinor(c.minor);
        const int idx = v->AppendImage();
        TIEBitmap b(c.w, c.h, c.pf);
        v->SetIEBitmap(idx, &b);
        EXPECT_EQ(v->GetImageWidth(idx), c.sw);
        EXPECT_EQ(v->GetImageHeight(idx), c.sh);
        EXPECT_EQ(v->GetImageBitCount(idx), c.bits);
        EXPECT_EQ(v->GetImageOriginalWidth(idx), c.w);
        EXPECT_EQ(v->GetImageOriginalHeight(idx), c.h);
    }
    // Fully transparent pixels turn mid grey before the alpha.
    TIEBitmap alpha(32, 32, ie24RGB);
    // The whole bitmap gets one colour. The alpha loop then makes columns 0..15 fully transparent
    // and columns 16..31 opaque.
    FillSolid(alpha, TRGB{0, 0, 255});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            alpha.SetAlpha(x, y, x < 16 ? 0 : 255);
    v->SetEnableResamplingOnMinor(true);
    const int ai = v->AppendImage();
    // A 32 x 32 image fits the 100-pixel cell at a scale of 100/32. Thumbnail columns 0, 20 and 45
    // map back to source columns 0, 6 and 14, all inside the transparent half, and they read as
    // grey 128.
    v->SetIEBitmap(ai, &alpha);
    TIEBitmap out;
    v->CopyToIEBitmap(ai, &out);
    ASSERT_EQ(out.GetWidth(), 100);
    for (int x : {0, 20, 45}) {
        const TRGB p = out.GetPixels_ie24RGB(x, 50);
        EXPECT_EQ(std::make_tuple(p.r, p.g, p.b), std::make_tuple(128, 128, 128)) << "x " << x;
    }
    // The alpha channel survives storing: transparent at the left end and opaque at the right end
    // of the thumbnail.
    ASSERT_TRUE(out.GetHasAlphaChannel());
    EXPECT_EQ(out.GetAlpha(5, 50), 0);
    EXPECT_EQ(out.GetAlpha(95, 50), 255);

    // ietNormal keeps size and pixel format.
    v->StoreType = ietNormal;
    // In this mode the image keeps its size and pixel format, so a 1-bit image reports a bit count
    // of 1 and a 24-bit one reports 24.
    for (TIEPixelFormat pf : {ie1g, ie24RGB}) {
        const int idx = v->AppendImage();
        TIEBitmap b(333, 17, pf);
        v->SetIEBitmap(idx, &b);
        EXPECT_EQ(v->GetImageWidth(idx), 333);
        EXPECT_EQ(v->GetImageHeight(idx), 17);
        EXPECT_EQ(v->GetImageBitCount(idx), pf == ie1g ? 1 : 24);
    }
}

TEST_F(MViewTest, FileNameAndIdExcludeEachOther)
{
    auto v = MakeView();
    const int i = v->AppendImage();
    v->SetImageID(i, 7);
    // Setting a file name clears the ID to -1. Setting an ID afterwards clears the file name in
    // turn.
    v->SetImageFileName(i, "a.png");
    EXPECT_EQ(v->GetImageID(i), -1);
    v->SetImageID(i, 9);
    EXPECT_EQ(v->GetImageFileName(i), "");
    EXPECT_EQ(v->GetImageID(i), 9);
    // Outside the list: setters ignore, getters give their defaults.
    v->SetImageID(5, 1);
    // Index 5 is not in the list, so the setter above did nothing and the getter returns its
    // default, -1.
    EXPECT_EQ(v->GetImageID(5), -1);
    EXPECT_EQ(v->GetImageFileName(-1), "");
}

TEST_F(MViewTest, SetImageRectOrdersAndClampsCorners)
{
    auto v = MakeView();
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(40, 30);
    const int i = v->AppendImage();
    // The x corners 50 and 10 are put in order as 10..50 and clipped to the last column, 39: 30
    // columns. The y corners -10 and 5 become -10..5, clipped at row 0: 6 rows. Both corners are
    // inclusive.
    v->SetImageRect(i, &b, 50, -10, 10, 5);  // reversed and outside
    EXPECT_EQ(v->GetImageWidth(i), 30);      // columns 10..39
    EXPECT_EQ(v->GetImageHeight(i), 6);      // rows 0..5
    EXPECT_EQ(v->GetImageOriginalWidth(i), 40);
    // The rectangle lies entirely left of and above the bitmap, so nothing is copied and the
    // previous 30-column image stays.
    v->SetImageRect(i, &b, -20, -20, -5, -5);  // wholly outside: nothing changes
    EXPECT_EQ(v->GetImageWidth(i), 30);
}

TEST_F(MViewTest, FillFromDirectoryTakesKnownRegularFilesByName)
{
    const std::string dir = Folder + "/pics";
    // A directory named with an image extension must be skipped; only regular files are taken.
    std::filesystem::create_directories(dir + "/sub.png");
    WriteColorPng(dir + "/b.png", 8, 8, Qt::red);
    WriteColorPng(dir + "/A.PNG", 8, 8, Qt::green);
    // A file with an extension that is not an image format is not listed, which leaves exactly two
    // images.
    std::ofstream(dir + "/notes.txt") << "text";
    auto v = MakeView();
    v->FillFromDirectory(dir);
    ASSERT_EQ(v->GetImageCount(), 2);
    // Entries store the full path. A.PNG is accepted despite its upper-case extension and sorts
    // before b.png.
    EXPECT_EQ(v->GetImageFileName(0), dir + "/A.PNG");
    // The bottom caption shows the file name without its folder.
    EXPECT_EQ(v->GetImageBottomText(0)->Caption(), "A.PNG");
    EXPECT_EQ(v->GetImageBottomText(1)->Caption(), "b.png");
    v.reset();
    std::filesystem::remove_all(dir);
}

TEST_F(MViewTest, CaptionsWidenTheEffectiveGapsOnly)
{
    TBitmap m;
    m.SetSize(1, 1);
    TCanvas c(&m);
    // h is the text height of the canvas's default font, measured independently of the view.
    const int h = c.TextHeight("Caption");
    for (TIEMStyle style : {iemsACD, iemsFlat}) {
        auto v = MakeView();
        v->SetStyle(style);
        v->SetBottomGap(1);
        const int i = v->AppendImage();
        v->GetImageBottomText(i)->SetCaption("Caption");
        v->GetImageTopText(i)->SetCaption("Caption");
        v->GetImageInfoText(i)->SetCaption("Caption");
        // With all three captions set, the effective bottom gap is h + 4 in the ACD style and h +
        // 2 in the flat style, and the upper gap is h + 2. The user gaps still report 1 and 0 as
        // set.
        EXPECT_EQ(v->BottomGap(), style == iemsACD ? h + 4 : h + 2);
        EXPECT_EQ(v->UpperGap(), h + 2);
        EXPECT_EQ(v->UserBottomGap(), 1);
        EXPECT_EQ(v->UserUpperGap(), 0);
    }
}

// ------------------------------------------------------------------ layout

TEST(MViewLayout, CellsOfGridStripAndSingle)
{
    // The expected numbers use a cell pitch of 104 starting at 4, and content that ends one full
    // pitch after the last column or row. Three columns give 4 + 2 x 104 + 104 = 316.
    struct Case {
        const char* name;
        int grid;
        TIEMDisplayMode mode;
        int client, count;
        std::vector<int> rowLengths;
        int contentW, contentH;
    } cases[] = {
        {"empty", 3, mdGrid, 500, 0, {}, 104, 104},
        {"one row", 0, mdGrid, 500, 5, {5}, 4 + 4 * 104 + 104, 4 + 104},
        {"3 of 7", 3, mdGrid, 500, 7, {3, 3, 1}, 4 + 2 * 104 + 104, 4 + 2 * 104 + 104},
        {"automatic", -1, mdGrid, 250, 5, {2, 2, 1}, 4 + 104 + 104, 4 + 2 * 104 + 104},
        {"single", 3, mdSingle, 500, 4, {4}, 104, 104},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only grid width, display mode and client width are set; every other layout parameter
        // keeps its default.
        TIEMLayoutParams p;
        p.GridWidth = c.grid;
        p.DisplayMode = c.mode;
        p.ClientWidth = c.client;
        std::vector<TIEMCell> cells;
        int32_t cw = 0, ch = 0;
        // A grid width of 0 puts all five cells in one row. A width of -1 fits as many columns as
        // the client holds: at 250, two columns need 212 while three would need 316, so 5 images
        // form rows of 2, 2 and 1. An empty grid still reports one cell of content, 104 x 104.
        IEMLayout(p, c.count, cells, cw, ch);
        EXPECT_EQ(cw, c.contentW);
        EXPECT_EQ(ch, c.contentH);
        std::vector<int> rows;
        for (const TIEMCell& cell : cells) {
            // In single mode every cell sits at the origin and the row lengths are not checked.
            if (c.mode == mdSingle) {
                EXPECT_EQ(cell.Left, 0);
                EXPECT_EQ(cell.Top, 0);
                continue;
            }
            // Cells are assumed to arrive in row order, so a row index one past the rows seen so
            // far opens a new row.
            if (cell.Row >= static_cast<int>(rows.size()))
                rows.push_back(0);
            ++rows[cell.Row];
            EXPECT_EQ(cell.Left, 4 + cell.Col * 104);
            EXPECT_EQ(cell.Top, 4 + cell.Row * 104);
        }
        if (c.mode == mdGrid) {
            EXPECT_EQ(rows, c.rowLengths);
        }
    }
}

TEST_F(MViewTest, ScrollClampsAndHitTestsCellsOnly)
{
    auto v = MakeView(300, 250);
    v->SetGridWidth(5);
    // 23 images in 5 columns form rows of 5, 5, 5, 5 and 3.
    for (int i = 0; i < 23; ++i)
        v->AppendImage();
    int32_t maxX = 0, maxY = 0;
    // The scroll limits are the content size minus the client size in each direction.
    v->GetMaxViewXY(maxX, maxY);
    EXPECT_EQ(maxX, v->ContentWidth() - v->GetClientWidth());
    EXPECT_EQ(maxY, v->ContentHeight() - v->GetClientHeight());
    // Scroll positions below 0 are clamped to 0, and positions past the limit are clamped to the
    // limit.
    v->SetViewX(-5);
    EXPECT_EQ(v->ViewX(), 0);
    v->SetViewX(maxX + 100);
    EXPECT_EQ(v->ViewX(), maxX);
    v->SetViewY(maxY + 1);
    EXPECT_EQ(v->ViewY(), maxY);
    v->SetViewXY(0, 0);
    // Cell 0 spans 4..103; 104..107 is the gap; cell 1 starts at 108.
    EXPECT_EQ(v->ImageAtPos(4, 4), 0);
    EXPECT_EQ(v->ImageAtPos(103, 103), 0);
    // x = 105 falls in the gap between cells 0 and 1, and y = 2 lies in the border above the first
    // row, so both hit no image.
    EXPECT_EQ(v->ImageAtPos(105, 50), -1);
    EXPECT_EQ(v->ImageAtPos(50, 2), -1);
    EXPECT_EQ(v->ImageAtPos(108, 4), 1);
    v->SetViewY(v->GetMaximumViewY());
    // Row 4 holds 20..22: a point in column 4 of that row is past the end.
    const int y4 = 4 + 4 * 104 - v->ViewY() + 10;
    // Column 2 of row 4 is image 4 x 5 + 2 = 22. Column 4 of that row would be image 24, but only
    // 23 images exist.
    EXPECT_EQ(v->ImageAtPos(4 + 2 * 104 + 10, y4), 22);
    EXPECT_EQ(v->ImageAtPos(4 + 4 * 104 + 10 - v->ViewX(), y4), -1);
    v->SetViewXY(0, 0);
    // A point left of the content may give no image or image 0; either is accepted.
    EXPECT_LE(v->ImageAtPos(-5, 10), 0);
    // x = 4 + 104 x 9 is in column 9. The grid has only 5 columns, so the insertion point is index
    // 5, the start of row 1.
    EXPECT_EQ(v->InsertingPoint(4 + 104 * 9, 10), 5);  // the column is cut to the grid width
    // Image 0 is fully in view at the origin and reports 2. An index outside the list reports 0.
    EXPECT_EQ(v->GetImageVisibility(0), 2);
    EXPECT_EQ(v->GetImageVisibility(99), 0);
}

TEST_F(MViewTest, ScrollMessagesStepByCellOrPage)
{
    auto v = MakeView(200, 300);
    // One column of 30 images makes the content far taller than the 300-pixel client, so there is
    // room to scroll by lines and pages.
    v->SetGridWidth(1);
    for (int i = 0; i < 30; ++i)
        v->AppendImage();
    const int ch = v->GetClientHeight();
    const int maxY = v->GetMaximumViewY();
    ASSERT_GT(maxY, 1000);
    // A step of -1 means the default. A line is then one cell pitch: 500 ± 104 gives 604 and 396.
    // A page is the client height. Explicit steps of 7 and 33 are used as given. When thumb
    // tracking is off, a track message leaves the view at 500. A line up from 50 is clamped at 0.
    struct Case {
        int line, page;
        bool track;
        int from, code, pos, expect;
    } cases[] = {
        {-1, -1, true, 500, SB_LINEDOWN, 0, 604},
        {-1, -1, true, 500, SB_LINEUP, 0, 396},
        {7, -1, true, 500, SB_LINEDOWN, 0, 507},
        {-1, -1, true, 500, SB_PAGEDOWN, 0, 500 + ch},
        {-1, 33, true, 500, SB_PAGEUP, 0, 467},
        {-1, -1, true, 500, SB_TOP, 0, 0},
        {-1, -1, true, 500, SB_BOTTOM, 0, maxY},
        {-1, -1, false, 500, SB_THUMBTRACK, 1000, 500},
        {-1, -1, true, 50, SB_LINEUP, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " from " + std::to_string(c.from));
        v->VertScrollParams.LineStep = c.line;
        v->VertScrollParams.PageStep = c.page;
        v->VertScrollParams.TrackThumb = c.track;
        v->SetViewY(c.from);
        v->WMVScroll(c.code, c.pos);
        EXPECT_EQ(v->ViewY(), c.expect);
    }
    // The thumb position maps through the scale both ways.
    v->VertScrollParams.TrackThumb = true;
    // With tracking on, thumb position 1000 is multiplied by the scroll scale to give the view
    // position, and the scroll bar's value is that position divided by the same scale.
    v->WMVScroll(SB_THUMBTRACK, 1000);
    EXPECT_EQ(v->ViewY(), static_cast<int>(1000 * v->VScrollScale()));
    EXPECT_EQ(v->verticalScrollBar()->value(), static_cast<int>(v->ViewY() / v->VScrollScale()));
}

TEST_F(MViewTest, ViewChangeFiresForWheelAndKeysOnly)
{
    auto v = MakeView(200, 300);
    v->SetGridWidth(1);
    for (int i = 0; i < 30; ++i)
        v->AppendImage();
    int changes = 0;
    v->OnViewChange = [&](TObject*, int32_t) { ++changes; };
    // Scrolling through the message and through the setter does not fire the view-change event.
    v->WMVScroll(SB_LINEDOWN, 0);
    v->SetViewY(300);
    EXPECT_EQ(changes, 0);
    // One wheel notch downwards (delta -120) scrolls one cell pitch, from 300 to 404, and fires
    // the event once.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(v->viewport(), &wheel);
    EXPECT_EQ(v->ViewY(), 404);
    EXPECT_EQ(changes, 1);
    // A Down key sent to the view fires the view-change event a second time.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(v.get(), &down);
    EXPECT_EQ(changes, 2);
}

// ---------------------------------------------------------------- painting

TEST(MViewPaint, CaptionShortening)
{
    // Every character, dots included, counts 7 pixels in this measure, so a maximum of 49 allows 7
    // characters.
    auto width = [](const std::string& s) { return static_cast<int32_t>(s.size()) * 7; };
    struct Case {
        std::string text;
        int max;
        TIEMTruncSide side;
        std::string expect;
    } cases[] = {
        {"short", 35, iemtsRight, "short"},
        {"abcdefghij", 49, iemtsRight, "...ghij"},
        {"abcdefghij", 49, iemtsLeft, "abcd..."},
        {"x", 1, iemtsRight, "x"},
        {"abc", 1, iemtsRight, "...c"},  // the last candidate stays
        {"abc", 1, iemtsLeft, "a..."},
    };
    // "short" measures exactly 35 and is kept. "abcdefghij" loses characters until 7 remain with
    // the dots, and the side decides which end is kept. A one-character text comes back unchanged
    // even when too wide. "abc" never fits in 1 pixel, and the last candidate, with one character
    // kept, is returned.
    for (const Case& c : cases)
        EXPECT_EQ(IEMShortenCaption(c.text, c.max, c.side, width), c.expect) << c.text << " " << c.max;
}

// The colour of B at (X, Y) as 0xRRGGBB.
uint32_t Px(TBitmap& B, int X, int Y)
{
    // B must be a 24-bit bitmap. Bytes are stored blue, green, red, so p[2] is red.
    const uint8_t* p = static_cast<const uint8_t*>(B.ScanLine(Y)) + X * 3;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

struct PaintRig {
    // The rig's view is 300 x 200, created when the rig is constructed.
    std::unique_ptr<TVivezUzMView> v = MakeView(300, 200);
    TBitmap b;
    int x0 = 0, y0 = 0;  // the cell of image 0 in client coordinates
    PaintRig()
    {
        v->ShowText = false;
        // The colour is given in the $BBGGRR order, so 0x00FFFF is yellow and Px reads it back as
        // 0xFFFF00. The cell colour 0xFF00FF is magenta in both orders.
        v->SetBackGround(0x00FFFF);  // yellow
        v->ThumbnailsBackground = 0xFF00FF;
        v->SetThumbWidth(40);
        v->SetThumbHeight(40);
        v->SetHorizBorder(8);
        v->SetVertBorder(8);
        // In the 40 x 40 cell, the 20 x 40 image is centred and occupies cell columns 10..29. Cell
        // columns 0..9 and 30..39 are margin.
        TIEBitmap img(20, 40, ie24RGB);  // green, narrower than the cell
        FillSolid(img, TRGB{0, 255, 0});
        const int i = v->AppendImage();
        v->SetIEBitmap(i, &img);
        v->SetEnableResamplingOnMinor(false);
        v->DeselectNU();
        // The cell position is read once here, in client coordinates. Tests that change the layout
        // set x0 and y0 themselves.
        x0 = v->GetImageX(0);
        y0 = v->GetImageY(0);
        // The buffer matches the client size, so cell coordinates can be used as buffer
        // coordinates.
        b.SetPixelFormat(pf24bit);
        b.SetSize(v->GetClientWidth(), v->GetClientHeight());
    }
    void Paint() { v->PaintTo(&b); }
    // How many rings of Color lie just outside the cell's left edge.
    int Rings(uint32_t Color)
    {
        int n = 0;
        // Counting walks left from just outside the cell, on the row 20 pixels down, and stops at
        // the first other colour or at the buffer's left edge.
        while (x0 - n - 1 >= 0 && Px(b, x0 - n - 1, y0 + 20) == Color)
            ++n;
        return n;
    }
};

TEST(MViewPaint, SelectionFramesBordersAndFills)
{
    {
        SCOPED_TRACE("iessAround with and without focus");
        PaintRig r;
        r.Paint();
        // With nothing selected, no ring is drawn.
        EXPECT_EQ(r.Rings(0xFF0000), 0);
        r.v->SetSelectedItem(0);
        r.v->setFocus();
        // Focus on the offscreen platform may arrive later, so the test polls for up to 2 seconds
        // before painting.
        ASSERT_TRUE(WaitFor([&] { return r.v->hasFocus(); }, 2000));
        r.Paint();
        EXPECT_EQ(Px(r.b, r.x0 - 1, r.y0 + 20), 0xFF0000u);  // clRed is $0000FF
        // Selected with focus, the ring in this setup is 3 pixels wide. Without focus (below), it
        // is 1 pixel wide.
        EXPECT_EQ(r.Rings(0xFF0000), 3);
        r.v->clearFocus();
        r.Paint();
        EXPECT_EQ(r.Rings(0xFF0000), 1);
    }
    {
        SCOPED_TRACE("iessACD: highlight cell, no ring");
        PaintRig r;
        r.v->SetSelectionStyle(iessACD);
        r.v->SetStyle(iemsFlat);
        r.v->SetSelectedItem(0);
        r.Paint();
        EXPECT_EQ(r.Rings(0xFF0000), 0);
        // In the ACD selection style, the margin beside the image takes the system highlight
        // colour instead of a ring, compared as 0xRRGGBB.
        EXPECT_EQ(Px(r.b, r.x0 + 2, r.y0 + 20), TColorToQColor(clHighlight).rgb() & 0xFFFFFFu);
    }
    {
        SCOPED_TRACE("mdSingle: no ring");
        PaintRig r;
        r.v->SetSelectedItem(0);
        // Single mode draws the one image at the origin, so the rig's cell position is reset to 0,
        // 0.
        r.v->SetDisplayMode(mdSingle);
        r.x0 = 0;
        r.y0 = 0;
        r.Paint();
        // Column 40 is just right of the 40-pixel cell at the origin, and it still shows the
        // yellow control background.
        EXPECT_EQ(Px(r.b, 40, 20), 0xFFFF00u);  // where a ring would be
    }
    {
        SCOPED_TRACE("border width 2, fill off in flat style");
        PaintRig r;
        // Two pixels of the border colour lie directly outside the cell's left edge.
        r.v->SetThumbnailsBorderWidth(2);
        r.v->SetThumbnailsBorderColor(0x808080);
        r.v->SetStyle(iemsFlat);
        // With filling off, the margin at cell column 2 shows the control's yellow. With filling
        // on (below), it takes the cell colour, magenta.
        r.v->FillThumbnail = false;
        r.Paint();
        EXPECT_EQ(r.Rings(0x808080), 2);
        EXPECT_EQ(Px(r.b, r.x0 + 2, r.y0 + 20), 0xFFFF00u);   // margin shows the control
        EXPECT_EQ(Px(r.b, r.x0 + 20, r.y0 + 20), 0x00FF00u);  // the image
        r.v->FillThumbnail = true;
        r.Paint();
        EXPECT_EQ(Px(r.b, r.x0 + 2, r.y0 + 20), 0xFF00FFu);  // the cell colour
    }
    {
        SCOPED_TRACE("iemsACD frames: sunken image, raised cell");
        PaintRig r;
        // Without a style change the view uses its ACD frames: the cell's left edge is white and
        // its right edge black.
        r.v->SetUpperGap(2);
        r.Paint();
        EXPECT_EQ(Px(r.b, r.x0, r.y0 + 20), 0xFFFFFFu);       // cell left edge: white
        EXPECT_EQ(Px(r.b, r.x0 + 39, r.y0 + 20), 0x000000u);  // cell right edge: black
    }
}

// The repaint writes fills and one-pixel frames straight into the buffer and
// skips images out of view; the canvas's own drawing over every image must
// give the same picture, from the store and from the display cache.
TEST(MViewPaint, DirectPaintingMatchesTheCanvasOverEveryImage)
{
    auto v = MakeView(300, 200);
    v->SetThumbWidth(40);
    v->SetThumbHeight(30);
    // Eight cells of 40 pixels plus borders are wider than 300, and 60 images in rows of 8 are
    // taller than the client, so the view can scroll both ways.
    v->SetGridWidth(8);  // wider than the client: scrolls both ways
    v->SetUpperGap(2);
    v->SetThumbnailsBorderWidth(1);
    v->SetThumbnailsBorderColor(0x00FF00);
    v->SetThumbnailsInternalBorder(true);
    v->SetEnableResamplingOnMinor(false);
    // The unfocused selection width is set to 2, so a selection ring thicker than one pixel is
    // also compared.
    v->SelectionWidthNoFocus = 2;
    v->SetBackGround(0x00FFFF);
    for (int i = 0; i < 60; ++i) {
        // Sizes vary per image: width 10 + (7i mod 31) and height 5 + (5i mod 26). For i = 5 this
        // gives 14 x 30.
        TIEBitmap img(10 + (i * 7) % 31, 5 + (i * 5) % 26, ie24RGB);
        FillSolid(img, TRGB{uint8_t(i * 4), uint8_t(255 - i * 3), uint8_t(i * 11)});
        v->SetIEBitmap(v->AppendImage(), &img);
        // Every third image gets a bottom caption, so painting with and without text is mixed.
        if (i % 3 == 0)
            v->GetImageBottomText(i)->SetCaption("image " + std::to_string(i));
    }
    v->SetSelectedItem(12);
    v->Update();
    const int cw = v->GetClientWidth(), ch = v->GetClientHeight();
    // The lambda returns only the visible bytes, cw x 3 per row, so any row padding of the bitmap
    // takes no part in the comparison.
    auto paint = [&](bool canvas) {
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(cw, ch);
        if (canvas) {
            // A clip region sends every frame through the canvas; the events
            // make the view visit every image and fill the whole background.
            const TRegion all = CreateRectRgn(0, 0, cw, ch);
            // The clip region spans the whole buffer, so it hides nothing; it only switches frame
            // drawing to the canvas.
            b.Canvas()->SetClipRegion(&all);
            v->OnDrawProgress = [](TObject*, int32_t, int32_t) {};
            v->OnBeforeImageDraw = [](TObject*, int32_t, int32_t, int32_t, TCanvas*) {};
        }
        v->PaintTo(&b);
        // The handlers are cleared after every paint, so the next paint without the canvas path
        // goes the direct way again.
        v->OnDrawProgress = nullptr;
        v->OnBeforeImageDraw = nullptr;
        std::vector<uint8_t> pixels;
        for (int y = 0; y < ch; ++y) {
            const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
            pixels.insert(pixels.end(), row, row + cw * 3);
        }
        return pixels;
    };
    // The last position lies beyond both limits and is clamped, so the view is compared at the far
    // corner of the content.
    for (auto [x, y] : {std::pair{0, 0}, {13, 41}, {9999, 9999}}) {
        SCOPED_TRACE(testing::Message() << "view at " << x << "," << y);
        v->SetViewXY(x, y);
        v->ClearCache();
        // After the cache is cleared, the first paint comes from the stored images and the second
        // from the display cache that the first paint filled.
        const auto stored = paint(false), cached = paint(false);
        v->ClearCache();
        // Each direct picture must match a canvas picture byte for byte. The cache is cleared
        // first so that one of the canvas paints runs from the store.
        EXPECT_TRUE(stored == paint(true));
        EXPECT_TRUE(cached == paint(true));
    }
}

// Wide cached rows are copied in cache-line blocks: every byte must land
// where the first paint, made from the stored image, put it, whatever the
// alignment of the cell in the buffer.
TEST(MViewPaint, CachedWideRowsMatchTheFirstPaintAtEveryAlignment)
{
    auto v = MakeView(420, 140);
    // Cells 150 pixels wide hold images of 131 to 146 pixels, so each cached row is much wider
    // than a short block.
    v->SetThumbWidth(150);
    v->SetThumbHeight(40);
    v->SetGridWidth(6);
    v->SetEnableResamplingOnMinor(false);
    for (int i = 0; i < 6; ++i) {
        // Every pixel's colour depends on its position and on the image number, so a byte copied
        // to the wrong place changes the result.
        TIEBitmap img(131 + i * 3, 20, ie24RGB);
        for (int32_t y = 0; y < img.GetHeight(); ++y)
            for (int32_t x = 0; x < img.GetWidth(); ++x)
                img.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 7 + i), uint8_t(x + y * 13), uint8_t(x * 3 + y)});
        v->SetIEBitmap(v->AppendImage(), &img);
    }
    v->Update();
    const int cw = v->GetClientWidth(), ch = v->GetClientHeight();
    auto paint = [&] {
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(cw, ch);
        v->PaintTo(&b);
        std::vector<uint8_t> pixels;
        for (int y = 0; y < ch; ++y) {
            const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
            pixels.insert(pixels.end(), row, row + cw * 3);
        }
        return pixels;
    };
    // Each step shifts every cell by one pixel, 3 bytes. Over 22 steps the start of a cell moves
    // through 66 byte offsets in the buffer.
    for (int x = 0; x < 22; ++x) {
        SCOPED_TRACE(testing::Message() << "view at x " << x);
        v->SetViewXY(x, 0);
        v->ClearCache();
        // The cache is cleared at each position, so this paint comes from the store and the next
        // from the cache.
        const auto stored = paint();
        EXPECT_TRUE(stored == paint());
    }
}

TEST(MViewPaint, ThumbRectEventRoundedCornersShadowAndWallpaper)
{
    {
        SCOPED_TRACE("the before-draw event moves the thumbnail; no selection frame");
        PaintRig r;
        r.v->SetStyle(iemsFlat);
        r.v->SetSelectedItem(0);
        int calls = 0;
        // The event reports the thumbnail rectangle relative to the cell, with Right equal to the
        // 40-pixel thumb width, and it may rewrite the rectangle.
        r.v->OnBeforeImageDrawEx = [&](TObject*, int32_t idx, int32_t, int32_t, TBitmap* Dest, TRect& Thumb) {
            EXPECT_EQ(idx, 0);
            EXPECT_EQ(Dest, &r.b);
            EXPECT_EQ(Thumb.Right, 40);
            ++calls;
            // The rectangle is narrowed to cell columns 10..29, so the thumbnail is drawn only
            // there.
            Thumb = TRect{10, 0, 30, 40};
        };
        r.Paint();
        EXPECT_EQ(calls, 1);
        // Column 5 now lies outside the moved thumbnail and shows the control's yellow, while
        // column 20 still shows the image.
        EXPECT_EQ(Px(r.b, r.x0 + 5, r.y0 + 20), 0xFFFF00u);  // left of the moved cell: the control
        EXPECT_EQ(Px(r.b, r.x0 + 20, r.y0 + 20), 0x00FF00u);
        // The cell is selected, yet no ring is drawn once the event has moved the thumbnail.
        EXPECT_EQ(r.Rings(0xFF0000), 0);
    }
    {
        SCOPED_TRACE("rounded corners show the cell colour");
        PaintRig r;
        r.v->SetStyle(iemsFlat);
        // The corner radius comes from the 40-pixel thumb size divided by 4.
        r.v->RoundCornersDivisor = 4;  // radius 10
        r.v->Update();
        r.Paint();
        // dx is the image's left column: (40 - 20) / 2 = 10 into the cell.
        const int dx = r.x0 + 10;  // the 20-pixel image in the 40-pixel cell
        EXPECT_EQ(Px(r.b, dx, r.y0), 0xFF00FFu);
        // Only the high nibble of each channel is compared, since the image is drawn through an
        // alpha mask and its centre may differ slightly from pure green.
        EXPECT_EQ(Px(r.b, dx + 10, r.y0 + 20) & 0xF0F0F0u, 0x00F000u);  // drawn through its alpha
        // The second paint runs from the display cache, and its rounded corner must match the
        // first paint.
        r.Paint();  // from the display cache alike
        EXPECT_EQ(Px(r.b, dx, r.y0), 0xFF00FFu);
    }
    {
        SCOPED_TRACE("soft shadow: where the image lies in the squeezed picture");
        PaintRig r;
        // A 40 x 40 image fills the whole cell, so the shadow changes the image's placement
        // visibly.
        TIEBitmap img(40, 40, ie24RGB);
        FillSolid(img, TRGB{0, 255, 0});
        r.v->SetIEBitmap(0, &img);
        r.v->ThumbShadow.Enabled = true;
        r.v->Update();
        r.Paint();
        // 40 grows by 2 x 3 + trunc(5 x 3.0) = 21 to 61; the image starts at
        // 10 of it: trunc(10 x 40/61) = 6 and trunc(50 x 40/61) + 1 = 33.
        const TRect ir = r.v->ImageInfo(0)->ImageRect;
        // The image rectangle inside the squeezed picture is 6..33 on both axes, as the comment
        // above works out.
        EXPECT_EQ((std::tuple{ir.Left, ir.Top, ir.Right, ir.Bottom}), (std::tuple{6, 6, 33, 33}));
        EXPECT_EQ(Px(r.b, r.x0 + 20, r.y0 + 20) & 0xF0F0F0u, 0x00F000u);
    }
    // Each case gives a wallpaper style, a column on row 2, and whether that pixel shows the
    // wallpaper. The normal style paints one 10-pixel tile, so column 15 shows the yellow control
    // and column 5 the paper. Tiling also covers 15, and stretching covers 250.
    for (auto [style, x, wall] : {std::tuple{iewoNormal, 15, false}, {iewoNormal, 5, true}, {iewoTile, 15, true},
                                  {iewoStretch, 250, true}}) {
        SCOPED_TRACE(testing::Message() << "wallpaper style " << int(style) << " at x " << x);
        PaintRig r;
        TBitmap paper;
        paper.SetPixelFormat(pf24bit);
        // The 10 x 10 paper is filled with $BBGGRR colour 0x804000, which Px reads as 0x004080.
        paper.SetSize(10, 10);
        paper.Canvas()->Brush.Color = 0x804000;
        paper.Canvas()->FillRect(TRect{0, 0, 10, 10});
        r.v->SetWallPaper(&paper);
        r.v->SetWallPaperStyle(style);
        r.Paint();
        EXPECT_EQ(Px(r.b, x, 2), wall ? 0x004080u : 0xFFFF00u);
        EXPECT_EQ(Px(r.b, r.x0 + 20, r.y0 + 20), 0x00FF00u);  // cells are drawn over it
    }
}

TEST(MViewPaint, ScreenCopyIsDitheredOnlyOnShallowScreens)
{
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(33, 9);
    // 0x646464 is grey 100 in every channel, the value the single-colour check below expects.
    b.Canvas()->Brush.Color = 0x646464;  // grey 100: no 16-bit colour
    b.Canvas()->FillRect(TRect{0, 0, 33, 9});
    // Both globals are saved here and restored at the end. EXPECT failures do not return, so the
    // restore always runs.
    const int32_t savedColors = gSystemColors;
    const bool savedRemote = gIsRemoteSession;
    auto greys = [](const QImage& img) {
        std::set<QRgb> seen;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                seen.insert(img.pixel(x, y));
        return seen;
    };
    // At 24 bits the screen copy keeps a single colour.
    gSystemColors = 24;
    EXPECT_EQ(greys(IEMScreenImage(b)), (std::set<QRgb>{qRgb(100, 100, 100)}));
    // At 16 bits the copy uses a 16-bit format and is dithered: at least two colours, each with
    // red within 9 of 100.
    gSystemColors = 16;
    const QImage dithered = IEMScreenImage(b);
    EXPECT_EQ(dithered.format(), QImage::Format_RGB16);
    EXPECT_GE(greys(dithered).size(), 2u);
    for (QRgb c : greys(dithered))
        EXPECT_NEAR(qRed(c), 100, 9);
    // In a remote session, a 16-bit screen gives one colour again; dithering is skipped.
    gIsRemoteSession = true;
    EXPECT_EQ(greys(IEMScreenImage(b)).size(), 1u);
    gSystemColors = savedColors;
    gIsRemoteSession = savedRemote;
}

// The paint event converts the buffer straight into a 32-bit window image
// and draws it as an image on any other device: both show the same pixels.
TEST(MViewPaint, PaintEventShowsTheBufferOnEveryDevice)
{
    PaintRig r;
    r.Paint();
    // The expected picture is the buffer's screen copy converted to 32 bits.
    const QImage expected = IEMScreenImage(r.b).convertToFormat(QImage::Format_RGB32);
    QWidget* port = r.v->viewport();
    // The viewport is rendered into images of three formats. Converted to 32 bits, each must equal
    // the expected picture.
    for (QImage::Format f : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888}) {
        SCOPED_TRACE(int(f));
        QImage shown(port->size(), f);
        shown.fill(Qt::black);
        port->render(&shown);
        EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), expected);
    }
}

TEST(MViewPaint, PlaceholderHasAShadowOffsetByThree)
{
    TIEBitmap b;
    // The placeholder is drawn at the requested size, 100 x 100. All four corners are white, so
    // every channel sums to 3 x 255.
    IEMDrawWrongImage(&b, 100, 100);
    ASSERT_EQ(b.GetWidth(), 100);
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}}) {
        const TRGB p = b.GetPixels_ie24RGB(x, y);
        EXPECT_EQ(p.r + p.g + p.b, 3 * 255);
    }
    // The sign is drawn over its shadow: every grey pixel has the sign 3
    // pixels up and left, and every sign pixel whose shifted place is not
    // the sign has the shadow there.
    auto is = [&](int x, int y, TRGB c) {
        const TRGB p = b.GetPixels_ie24RGB(x, y);
        return p.r == c.r && p.g == c.g && p.b == c.b;
    };
    // The colours are compared channel by channel, exactly as written, through the comparison
    // lambda above.
    const TRGB blue{255, 0, 0}, grey{128, 128, 128};
    int greys = 0, blues = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            // A grey pixel is allowed only where the pixel 3 to the left and 3 up is the sign.
            // Rows and columns below 3 cannot hold grey.
            if (is(x, y, grey)) {
                ++greys;
                ASSERT_TRUE(x >= 3 && y >= 3 && is(x - 3, y - 3, blue)) << x << "," << y;
            } else if (is(x, y, blue)) {
                ++blues;
                // A sign pixel whose offset place is inside the image and not itself the sign must
                // have grey there. Offsets past the edge are not checked.
                if (x + 3 < 100 && y + 3 < 100 && !is(x + 3, y + 3, blue)) {
                    EXPECT_TRUE(is(x + 3, y + 3, grey)) << x << "," << y;
                }
            } else {
                // Besides the sign and its shadow, only white occurs.
                ASSERT_TRUE(is(x, y, TRGB{255, 255, 255})) << x << "," << y;
            }
        }
    // The minimum counts make sure the sign and its shadow were actually drawn and are not nearly
    // empty.
    EXPECT_GT(greys, 50);
    EXPECT_GT(blues, 500);
}

TEST_F(MViewTest, ZeroSizeClientPaintsNothing)
{
    // A 0 x 0 client has no area to paint in.
    auto v = MakeView(0, 0);
    int calls = 0;
    v->OnDrawProgress = [&](TObject*, int32_t, int32_t) { ++calls; };
    v->OnAllDisplayed = [&](TObject*) { ++calls; };
    v->AppendImage();
    v->AppendImage();
    TBitmap b;
    b.SetSize(10, 10);
    // With no client area, the draw-progress and all-displayed events are not fired, even though
    // two images exist.
    v->PaintTo(&b);
    EXPECT_EQ(calls, 0);
}

// ----------------------------------------------------------------- loading

TEST(MViewLoad, DropAndLookAheadSets)
{
    std::vector<std::pair<int32_t, int32_t>> r;
    // Visible range 40..49 with a drop distance of 15 keeps 25..64. The dropped ranges are 0..24
    // and 65..99 of 100 images.
    IEMDropRanges(40, 49, 100, 15, r);
    EXPECT_EQ(r, (std::vector<std::pair<int32_t, int32_t>>{{0, 24}, {65, 99}}));
    // No visible range (-1, -1) and a negative distance both give no ranges to drop.
    IEMDropRanges(-1, -1, 100, 15, r);
    EXPECT_TRUE(r.empty());
    IEMDropRanges(40, 49, 100, -1, r);
    EXPECT_TRUE(r.empty());
    int32_t f = 0, l = 0;
    // Look-ahead starts after the last visible image 9 and takes 4: 10..13. With only 12 images it
    // stops at 11. From 11 of 12 nothing is left, which is reported as first greater than last.
    IEMLookAheadRange(9, 100, 4, f, l);
    EXPECT_EQ(std::make_pair(f, l), std::make_pair(10, 13));
    IEMLookAheadRange(9, 12, 4, f, l);
    EXPECT_EQ(std::make_pair(f, l), std::make_pair(10, 11));
    IEMLookAheadRange(11, 12, 4, f, l);
    EXPECT_GT(f, l);
    std::string file;
    int32_t frame = -1;
    // The name splits at "::" into file and frame number. A frame part that is not a number still
    // splits, with frame 0.
    EXPECT_TRUE(IEMSplitFrameName("a.gif::12", file, frame));
    EXPECT_EQ(file, "a.gif");
    EXPECT_EQ(frame, 12);
    EXPECT_TRUE(IEMSplitFrameName("a.gif::x", file, frame));
    EXPECT_EQ(frame, 0);
}

TEST_F(MViewTest, FramesOfAGifLoadSynchronouslyWithTheirDelays)
{
    const std::string gif = Folder + "/f.gif";
    // An external Python run with the imaging library writes a GIF of three 16 x 16 frames, red,
    // lime and blue, with delays of 200, 300 and 400 ms. The test fails if the tool is missing.
    ASSERT_TRUE(RunTool("/usr/bin/python3",
                        {"-c", "from PIL import Image\n"
                               "f=[Image.new('RGB',(16,16),c) for c in ('red','lime','blue')]\n"
                               "f[0].save('" + QString::fromStdString(gif) +
                                   "',save_all=True,append_images=f[1:],duration=[200,300,400],loop=0)"}));
    auto v = MakeView(400, 200);
    // No pool threads are used, and the images below are read straight after painting without
    // waiting.
    v->ThreadPoolSize = 0;
    // One image entry is created per frame, each named after the file with "::" and the frame
    // index.
    v->LoadFromFileOnDemand(gif);
    ASSERT_EQ(v->GetImageCount(), 3);
    EXPECT_EQ(v->GetImageFileName(2), gif + "::2");
    int all = 0;
    v->OnAllDisplayed = [&](TObject*) { ++all; };
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(v->GetClientWidth(), v->GetClientHeight());
    v->PaintTo(&b);
    v->PaintTo(&b);
    // Two paints fire the all-displayed event only once.
    EXPECT_EQ(all, 1);
    // The delays come from the file: 200 + 100 x i for frames 0, 1 and 2.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(v->GetImageDelayTime(i), 200 + 100 * i);
    TIEBitmap f2;
    // Frame 2 is the blue frame, read back as red 0, green 0, blue 255.
    v->CopyToIEBitmap(2, &f2);
    const TRGB p = f2.GetPixels_ie24RGB(5, 5);
    EXPECT_EQ(std::make_tuple(p.r, p.g, p.b), std::make_tuple(0, 0, 255));
    // "::x" loads frame 0; an ID without an event yields nothing and no failure.
    const int x = v->AppendImage();
    // "::x" is no frame number, so frame 0, red, is loaded.
    v->SetImageFileName(x, gif + "::x");
    EXPECT_TRUE(v->ObtainImageNow(x));
    v->CopyToIEBitmap(x, &f2);
    EXPECT_EQ(f2.GetPixels_ie24RGB(5, 5).r, 255);
    const int id = v->AppendImage();
    v->SetImageID(id, 4);
    // With no ID request handler set, obtaining reports success but no image is present.
    EXPECT_TRUE(v->ObtainImageNow(id));
    EXPECT_FALSE(v->IsImagePresent(id));
    v->OnImageIDRequestEx = [](TObject*, int32_t ID, TIEBitmap*& Bitmap) {
        // The static bitmap is created on the first call only, with the ID 4 as its size, and the
        // view is handed a pointer to it.
        static TIEBitmap b(ID, ID, ie24RGB);
        Bitmap = &b;
    };
    EXPECT_TRUE(v->ObtainImageNow(id));
    EXPECT_EQ(v->GetImageWidth(id), 4);
    v.reset();
    std::filesystem::remove(gif);
}

TEST_F(MViewTest, CorruptFileShowsThePlaceholderOrIsRemoved)
{
    const std::string bad = Folder + "/bad.png";
    // The data starts with the PNG signature but is not a valid PNG, so decoding fails.
    std::ofstream(bad) << "\x89PNG\r\n\x1a\n garbage that is no PNG";
    for (bool remove : {false, true}) {
        auto v = MakeView(300, 200);
        v->ThreadPoolSize = 0;
        v->SetRemoveCorrupted(remove);
        v->SetImageFileName(v->AppendImage(), bad);
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(v->GetClientWidth(), v->GetClientHeight());
        // Painting triggers the load and its failure.
        v->PaintTo(&b);
        if (remove) {
            EXPECT_EQ(v->GetImageCount(), 0);
        } else {
            ASSERT_EQ(v->GetImageCount(), 1);
            // Kept, the corrupt entry shows the placeholder at the thumb width of 100. With
            // removal on, the entry is deleted and the view is empty.
            EXPECT_EQ(v->GetImageWidth(0), 100);
        }
    }
    std::filesystem::remove(bad);
}

// ------------------------------------------------------ background loading

TEST_F(MViewTest, ImageFromStreamLoadsFromItsPositionOrShowsThePlaceholder)
{
    // The view holds one image, so only index 0 is valid below.
    auto v = MakeView();
    v->AppendImage();
    const std::string png = Folder + "/red.png";
    QImage red(30, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(png), "PNG"));
    TMemoryStream stream;
    // The stream is filled from the PNG file, and the file is removed at once; only the stream's
    // copy remains.
    stream.LoadFromFile(png);
    std::filesystem::remove(png);
    // Indexes 1 and -1 lie outside a one-image list, so both calls return false.
    EXPECT_FALSE(v->SetImageFromStream(1, stream));
    EXPECT_FALSE(v->SetImageFromStream(-1, stream));
    // The image is decoded from the stream at full size, 30 x 20, and pixel (3, 3) reads pure red.
    ASSERT_TRUE(v->SetImageFromStream(0, stream));
    EXPECT_EQ(v->GetImageWidth(0), 30);
    EXPECT_EQ(v->GetImageHeight(0), 20);
    TIEBitmap got;
    v->CopyToIEBitmap(0, &got);
    const TRGB p = got.GetPixels_ie24RGB(3, 3);
    EXPECT_EQ((std::tuple{p.r, p.g, p.b}), (std::tuple{255, 0, 0}));

    TMemoryStream garbage;
    const char junk[] = "not an image at all, not at all";
    garbage.WriteBuffer(junk, sizeof junk);
    // The position is rewound after writing, so decoding starts at the junk bytes.
    garbage.SetPosition(0);
    // Decoding fails and returns false, but the entry still gets the placeholder, as wide as a
    // thumbnail.
    EXPECT_FALSE(v->SetImageFromStream(0, garbage));
    EXPECT_TRUE(v->IsImagePresent(0));  // the "?" picture
    EXPECT_EQ(v->GetImageWidth(0), v->ThumbWidth());
}

TEST_F(MViewTest, DragArmsUntilTheThresholdAndEnds)
{
    auto v = MakeView();
    TIEBitmap img(20, 20, ie24RGB);
    FillSolid(img, TRGB{0, 0, 255});
    v->SetIEBitmap(v->AppendImage(), &img);
    // A point 5 pixels inside the cell of image 0, in viewport coordinates.
    const QPoint cell(v->GetImageX(0) + 5, v->GetImageY(0) + 5);
    // Events are sent to the viewport, which receives the mouse input. The global position is
    // mapped from the viewport.
    auto mouse = [&](QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons) {
        QMouseEvent e(Type, At, v->viewport()->mapToGlobal(At), Qt::LeftButton, Buttons, Qt::NoModifier);
        QApplication::sendEvent(v->viewport(), &e);
    };
    {
        SCOPED_TRACE("released before the threshold: no drag, no selection change");
        mouse(QEvent::MouseButtonPress, cell, Qt::LeftButton);
        // After the press, the drag is armed with a 10-pixel threshold, and the view reports
        // dragging at once.
        ASSERT_TRUE(v->IEBeginDrag(false, 10));
        EXPECT_TRUE(v->DraggingImages());
        // A 3-pixel move stays under the threshold: armed, no drag yet. The release then ends it.
        mouse(QEvent::MouseMove, cell + QPoint(3, 0), Qt::LeftButton);
        EXPECT_TRUE(v->DraggingImages());
        mouse(QEvent::MouseButtonRelease, cell + QPoint(3, 0), Qt::NoButton);
        EXPECT_FALSE(v->DraggingImages());
    }
    {
        SCOPED_TRACE("moved past the threshold: the drag runs and ends");
        mouse(QEvent::MouseButtonPress, cell, Qt::LeftButton);
        ASSERT_TRUE(v->IEBeginDrag(false, 10));
        // A 12-pixel move passes the 10-pixel threshold. The drag runs and is expected to end by
        // itself within 5 seconds.
        mouse(QEvent::MouseMove, cell + QPoint(12, 0), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return !v->DraggingImages(); }, 5000));
    }
    {
        SCOPED_TRACE("immediate, then ended by the program");
        // An immediate drag is ended by the program before its queued start runs.
        ASSERT_TRUE(v->IEBeginDrag(true));
        v->IEEndDrag();
        EXPECT_FALSE(v->DraggingImages());
        QApplication::processEvents();  // the queued start finds nothing armed
        EXPECT_FALSE(v->DraggingImages());
    }
    v->hide();
    // A hidden view refuses to start a drag, even an immediate one.
    EXPECT_FALSE(v->IEBeginDrag(true));
    EXPECT_FALSE(v->DraggingImages());
}

TEST_F(MViewTest, ThreadedAndSynchronousLoadsGiveTheSameThumbnails)
{
    const std::string dir = Folder + "/pics";
    std::filesystem::create_directories(dir);
    // Six PNGs with widths from 150 to 350, height 120, and different hues. A seventh image, a 300
    // x 200 JPEG made from p1, follows them in name order at index 6.
    for (int i = 0; i < 6; ++i)
        WriteColorPng(dir + "/p" + std::to_string(i) + ".png", 150 + 40 * i, 120, QColor::fromHsv(i * 50, 200, 200));
    ASSERT_TRUE(QImage(QString::fromStdString(dir + "/p1.png")).scaled(300, 200).save(QString::fromStdString(dir + "/q.jpg")));
    // Thumbnail bytes for pool size 0 at index 0 and for pool size 3 at index 1.
    std::vector<std::vector<uint8_t>> thumbs[2];
    for (int pool : {0, 3}) {
        auto v = MakeView(800, 600);
        v->StoreType = ietThumb;
        v->ThreadPoolSize = pool;
        TVivezUzMIO* mio = v->GetVivezUzMIO();
        v->FillFromDirectory(dir);
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(v->GetClientWidth(), v->GetClientHeight());
        v->PaintTo(&b);
        // Waits until no job runs or waits, for up to 20 seconds.
        ASSERT_TRUE(WaitFor([&] { return v->GetJobsRunning() == 0 && v->GetJobsWaiting() == 0; }, 20000));
        // Finished background results are moved into the list here, before the images are checked.
        v->StoreFinishedJobs();
        // The JPEG of 300 x 200 was decoded at half size for its 100 x 100 cell.
        ASSERT_EQ(v->GetImageFileName(6), dir + "/q.jpg");
        // The JPEG records scale 2 in its parameters, while its original width stays 300.
        EXPECT_EQ(mio->Params(6).JPEG_SCALE_USED, 2);
        EXPECT_EQ(v->GetImageOriginalWidth(6), 300);
        for (int i = 0; i < v->GetImageCount(); ++i) {
            ASSERT_TRUE(v->IsImagePresent(i)) << "pool " << pool << " image " << i;
            TIEBitmap t;
            v->CopyToIEBitmap(i, &t);
            std::vector<uint8_t> bytes;
            for (int y = 0; y < t.GetHeight(); ++y) {
                const uint8_t* row = static_cast<const uint8_t*>(t.GetScanLine(y));
                bytes.insert(bytes.end(), row, row + t.GetWidth() * 3);
            }
            thumbs[pool ? 1 : 0].push_back(bytes);
        }
    }
    // All seven images were read in the run without threads. Both runs must give identical
    // thumbnails.
    ASSERT_EQ(thumbs[0].size(), 7u);
    EXPECT_EQ(thumbs[0], thumbs[1]);
    std::filesystem::remove_all(dir);
}

// A loader that waits until it is cancelled or released.
struct SlowLoader {
    // Guards cancels and started, which loader threads write while the test reads them.
    std::mutex m;
    // Pointers to each job's cancel flag, kept so the test can check that a scroll set them.
    std::vector<const std::atomic<bool>*> cancels;
    std::vector<std::string> started;
    // Setting release lets every waiting load finish at once.
    std::atomic<bool> release{false};
    TIEMLoadFunction Function()
    {
        // Every call records its cancel flag and name, then waits in 1 ms steps until it is
        // cancelled, released, or 10 seconds have passed.
        return [this](const std::string& name, TIEBitmap& b, TIOParamsVals&, const std::atomic<bool>& cancel) {
            {
                std::lock_guard<std::mutex> lk(m);
                cancels.push_back(&cancel);
                started.push_back(name);
            }
            QElapsedTimer t;
            t.start();
            while (!cancel && !release && t.elapsed() < 10000)
                QThread::msleep(1);
            // The image's number in red, to tell whose result landed where.
            b.Allocate(10, 10, ie24RGB);
            // The digits of the name, for example 3 from "img3", give the fill colour of a 10 x 10
            // result. A name without digits gives 0.
            const size_t d = name.find_first_of("0123456789");
            FillSolid(b, TRGB{0, 0, static_cast<uint8_t>(d == std::string::npos ? 0 : std::stoi(name.substr(d)))});
            // The result reports success even when cancelled, so discarding a cancelled result is
            // left to the view.
            return true;
        };
    }
    // Reads the started count under the same lock the loader threads use.
    size_t Started()
    {
        std::lock_guard<std::mutex> lk(m);
        return started.size();
    }
};

std::unique_ptr<TVivezUzMView> SlowView(SlowLoader& L, int Count, int Pool)
{
    auto v = MakeView(240, 240);
    v->SetGridWidth(2);
    v->ThreadPoolSize = Pool;
    // The view's loading goes through the slow loader instead of decoding files.
    v->LoadFunction = L.Function();
    for (int i = 0; i < Count; ++i)
        v->SetImageFileName(v->AppendImage(), "img" + std::to_string(i));
    // Both calls leave no image selected before the first paint.
    v->SetSelectedItem(-1);
    v->DeselectNU();
    return v;
}

// Paints into a throwaway buffer the size of the client; painting is what queues loads for images
// in view.
void PaintOnce(TVivezUzMView& V)
{
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(V.GetClientWidth(), V.GetClientHeight());
    V.PaintTo(&b);
}

TEST_F(MViewTest, ScrollingAwayCancelsJobsAndDropsRequestsAtOnce)
{
    SlowLoader loader;
    // 1200 images with two loader threads: the first paint starts two loads and queues the rest of
    // the visible images.
    auto v = SlowView(loader, 1200, 2);
    PaintOnce(*v);
    // Both threads have entered the loader and are blocked in it.
    ASSERT_TRUE(WaitFor([&] { return loader.Started() == 2; }, 5000));
    EXPECT_GT(v->GetJobsWaiting(), 0);
    std::vector<const std::atomic<bool>*> first;
    {
        std::lock_guard<std::mutex> lk(loader.m);
        first = loader.cancels;
    }
    // Scrolling to the bottom moves images 0 and 1 far out of view.
    v->SetViewY(v->GetMaximumViewY());
    // Cancelled by the scroll itself, before any paint.
    for (const auto* c : first)
        EXPECT_TRUE(c->load());
    // The scroll itself sets the running loads' cancel flags and empties the waiting queue,
    // without any paint.
    EXPECT_EQ(v->GetJobsWaiting(), 0);
    loader.release = true;  // the images now in view may load
    // After release, the loads that were running finish; nothing new was queued, since no paint
    // ran.
    ASSERT_TRUE(WaitFor([&] { return v->GetJobsRunning() == 0; }, 5000));
    v->StoreFinishedJobs();
    // The results of the cancelled loads are discarded when stored, so images 0 and 1 stay empty.
    EXPECT_FALSE(v->IsImagePresent(0));
    EXPECT_FALSE(v->IsImagePresent(1));
    // The loader threads end as well, within 5 seconds.
    ASSERT_TRUE(WaitFor([&] { return v->GetLiveLoaderThreads() == 0; }, 5000));
}

TEST_F(MViewTest, ResultsOfJobsRunningAtClearOrListChangesNeverLand)
{
    SlowLoader loader;
    // 8 images and 4 threads: the first paint starts at least 4 loads.
    auto v = SlowView(loader, 8, 4);
    PaintOnce(*v);
    ASSERT_TRUE(WaitFor([&] { return loader.Started() >= 4; }, 5000));
    // Deleting image 0 while it loads: its result must not go to image 0's successor.
    v->DeleteImage(0);
    // Image 0 was deleted while its load was running. After release, "img1" is at index 0, so a
    // result stored by old index would land wrongly.
    loader.release = true;
    ASSERT_TRUE(WaitFor([&] { return v->GetJobsRunning() == 0; }, 5000));
    v->StoreFinishedJobs();
    EXPECT_EQ(v->GetImageFileName(0), "img1");
    int landed = 0;
    for (int i = 0; i < v->GetImageCount(); ++i)
        if (v->IsImagePresent(i)) {
            TIEBitmap t;
            v->CopyToIEBitmap(i, &t);
            // Each loaded image i holds the number i + 1 from its own name, so each result landed
            // on the image it was loaded for.
            EXPECT_EQ(t.GetPixels_ie24RGB(0, 0).r, i + 1) << "image " << i;
            ++landed;
        }
    EXPECT_GE(landed, 3);
    // Loads are held again, so the next jobs stay running until Clear.
    loader.release = false;
    v->Clear();
    for (int i = 0; i < 6; ++i)
        v->SetImageFileName(v->AppendImage(), "late" + std::to_string(i));
    v->DeselectNU();
    PaintOnce(*v);
    ASSERT_TRUE(WaitFor([&] { return v->GetJobsRunning() > 0; }, 5000));
    v->Clear();
    // Clear leaves no running job at once, without waiting for the loader to return.
    EXPECT_EQ(v->GetJobsRunning(), 0);
    ASSERT_TRUE(WaitFor([&] { return v->GetLiveLoaderThreads() == 0; }, 5000));
    // Destroying the view while loads run joins them first.
    for (int i = 0; i < 6; ++i)
        v->SetImageFileName(v->AppendImage(), "end" + std::to_string(i));
    // A third set of images starts loads that are still running when the view is destroyed.
    v->DeselectNU();
    PaintOnce(*v);
    ASSERT_TRUE(WaitFor([&] { return v->GetJobsRunning() > 0; }, 5000));
    v.reset();
}

}  // namespace

namespace {

// ------------------------------------------------------------------ playing

std::unique_ptr<TVivezUzMView> FramesView(std::vector<int> Delays)
{
    // The frames are 20 x 20 bitmaps with the given delays in ms.
    auto v = MakeView(300, 200);
    for (int d : Delays) {
        const int i = v->AppendImage();
        TIEBitmap b(20, 20, ie24RGB);
        v->SetIEBitmap(i, &b);
        v->SetImageDelayTime(i, d);
    }
    return v;
}

TEST_F(MViewTest, PlayingArmsEachFrameDelayAndWraps)
{
    auto v = FramesView({100, 0, 50});
    // Starting to play switches to single mode and arms the timer with 100, the delay of frame 0.
    // The visible frame is already 1.
    v->SetPlaying(true);
    EXPECT_EQ(v->DisplayMode(), mdSingle);
    EXPECT_EQ(v->PlayTimerInterval(), 100);
    EXPECT_EQ(v->VisibleFrame(), 1);
    v->PlayFrame();  // what the timer does
    // A frame delay of 0 arms the timer with 10 instead.
    EXPECT_EQ(v->PlayTimerInterval(), 10);
    v->PlayFrame();
    // After the last frame the play wraps to frame 0 and arms 50.
    EXPECT_EQ(v->PlayTimerInterval(), 50);
    EXPECT_EQ(v->VisibleFrame(), 0);
    EXPECT_TRUE(v->Playing());

    // Once through without looping: the view stays in single mode.
    v->SetPlaying(false);
    // Without looping, two timer steps reach the end of the three frames. Playing stops on frame
    // 0, the timer interval becomes 0, and single mode remains.
    v->LoopPlaying = false;
    v->SetPlaying(true);
    v->PlayFrame();
    v->PlayFrame();
    EXPECT_FALSE(v->Playing());
    EXPECT_EQ(v->VisibleFrame(), 0);
    EXPECT_EQ(v->DisplayMode(), mdSingle);
    EXPECT_EQ(v->PlayTimerInterval(), 0);
}

TEST_F(MViewTest, StoppingRestoresModeAndSelection)
{
    auto v = FramesView({10, 10, 10, 10, 10, 10});
    // The selection made before playing is saved and comes back when playing stops.
    v->SetSelectedItem(4);
    v->SetPlaying(true);
    EXPECT_EQ(v->SelectedImage(), -1);
    v->SetSelectedItem(2);  // no selection while playing
    EXPECT_EQ(v->SelectedImage(), -1);
    // Display mode changes while playing are not applied, but the last one, grid, is used when
    // playing stops.
    v->SetDisplayMode(mdGrid);
    v->SetDisplayMode(mdSingle);
    v->SetDisplayMode(mdGrid);  // remembered for the end
    EXPECT_EQ(v->DisplayMode(), mdSingle);
    v->SetPlaying(false);
    EXPECT_EQ(v->DisplayMode(), mdGrid);
    EXPECT_EQ(v->SelectedImage(), 4);

    // An empty view plays nothing until it has images.
    auto e = MakeView();
    // An empty view accepts playing but arms no timer.
    e->SetPlaying(true);
    EXPECT_TRUE(e->Playing());
    EXPECT_EQ(e->PlayTimerInterval(), 0);
    for (int i = 0; i < 2; ++i) {
        TIEBitmap b(8, 8, ie24RGB);
        e->SetIEBitmap(e->AppendImage(), &b);
    }
    // Adding images is a list operation, and it ends playing.
    EXPECT_FALSE(e->Playing()) << "a list operation stops playing";
    e->SetPlaying(true);
    // The images were added without a delay, so the timer uses 10.
    EXPECT_EQ(e->PlayTimerInterval(), 10);
}

TEST_F(MViewTest, VisibleFrameRunsItsTransition)
{
    auto v = FramesView({0, 0, 0});
    v->SetDisplayMode(mdSingle);
    // Frame 5 does not exist among the three, so the visible frame stays 0.
    v->SetVisibleFrame(5);  // outside: nothing
    EXPECT_EQ(v->VisibleFrame(), 0);
    v->SetVisibleFrame(1);
    EXPECT_EQ(v->VisibleFrame(), 1);
    // With no transition effect set, the change of frame is immediate and nothing keeps running.
    EXPECT_FALSE(v->GetTransitionRunning());
    v->TransitionEffect = iettCrossDissolve;
    v->TransitionDuration = 200;
    // With a 200 ms cross dissolve, the new frame is set at once while the transition runs on, and
    // it ends within 5 seconds.
    v->SetVisibleFrame(2);
    EXPECT_EQ(v->VisibleFrame(), 2);
    EXPECT_TRUE(v->GetTransitionRunning());
    EXPECT_TRUE(WaitFor([&] { return !v->GetTransitionRunning(); }, 5000));
}

}  // namespace

namespace {

TEST_F(MViewTest, ScrollingAFolderWhileLoadsRunThenDestroyingMidLoad)
{
    const std::string dir = Folder + "/many";
    std::filesystem::create_directories(dir);
    WriteColorPng(dir + "/src.png", 200, 150, Qt::darkGreen);
    // A JPEG of the same picture is written next to the PNG, so both decoders are used.
    ASSERT_TRUE(QImage(QString::fromStdString(dir + "/src.png")).save(QString::fromStdString(dir + "/src.jpg")));
    // 500 hard links alternate between the JPEG (even i) and the PNG (odd i), named f1000 to
    // f1499. With the two sources the folder holds 502 images.
    for (int i = 0; i < 500; ++i)
        std::filesystem::create_hard_link(dir + (i % 2 ? "/src.png" : "/src.jpg"),
                                          dir + "/f" + std::to_string(1000 + i) + (i % 2 ? ".png" : ".jpg"));
    auto v = MakeView(500, 400);
    v->StoreType = ietThumb;
    v->ThreadPoolSize = 4;
    // Six images beyond the visible ones are loaded ahead.
    v->LookAheadCount = 6;
    v->SetGridWidth(-1);
    v->FillFromDirectory(dir);
    v->DeselectNU();
    ASSERT_EQ(v->GetImageCount(), 502);
    // Twelve page-downs, each after a paint and an event pass, keep loads being queued and
    // cancelled while the view moves.
    for (int step = 0; step < 12; ++step) {
        PaintOnce(*v);
        QApplication::processEvents();
        v->WMVScroll(SB_PAGEDOWN, 0);
    }
    PaintOnce(*v);
    // Waits until all jobs are done, for up to 30 seconds. The next paint stores their results.
    ASSERT_TRUE(WaitFor([&] { return v->GetJobsRunning() == 0 && v->GetJobsWaiting() == 0; }, 30000));
    PaintOnce(*v);
    // The visible images all arrived.
    int visible = 0;
    for (int i = 0; i < v->GetImageCount(); ++i)
        if (v->IsVisible(i)) {
            ++visible;
            // A visible image counts as arrived when it is in the list or has a display cache
            // entry.
            EXPECT_TRUE(v->IsImagePresent(i) || v->ImageInfo(i)->CacheHandle) << i;
        }
    EXPECT_GT(visible, 0);
    v->SetViewY(0);
    PaintOnce(*v);
    // The scroll and paint above start new loads, so the view is destroyed while they run.
    v.reset();  // with loads under way
    std::filesystem::remove_all(dir);
}

// A bitmap borrowed with GetTIEBitmap stays the caller's until
// ReleaseBitmap, however far the view scrolls from it.
TEST_F(MViewTest, ABorrowedBitmapSurvivesScrollingFarAway)
{
    auto v = MakeView(300, 250);
    // No pool threads, no look-ahead and a drop distance of 0, so images out of view are dropped
    // as soon as a paint runs with them out of view.
    v->ThreadPoolSize = 0;
    v->LookAheadCount = 0;
    v->OnDemandDropDistance = 0;
    v->SetGridWidth(1);
    TIEBitmap src(40, 30, ie24RGB);
    FillSolid(src, TRGB{10, 20, 30});
    // Every ID request is answered with the same 40 x 30 source bitmap.
    v->OnImageIDRequestEx = [&src](TObject*, int32_t, TIEBitmap*& Bitmap) { Bitmap = &src; };
    for (int i = 0; i < 60; ++i)
        v->SetImageID(v->AppendImage(), i);
    v->DeselectNU();
    PaintOnce(*v);
    ASSERT_TRUE(v->IsImagePresent(1));
    // The bitmap of image 0 is lent to the caller and must stay valid until it is released.
    TIEBitmap* lent = v->GetTIEBitmap(0);
    ASSERT_NE(lent, nullptr);
    v->SetViewY(v->GetMaximumViewY());
    PaintOnce(*v);
    // Far from the top, image 1 was dropped by the paint.
    EXPECT_FALSE(v->IsImagePresent(1));  // dropped, being far away
    // The lent bitmap still holds the source colours after the drop.
    EXPECT_EQ(lent->GetPixels_ie24RGB(5, 5), (TRGB{10, 20, 30}));
    // Once released, image 0 can be dropped like any other, and the next paint far away drops it.
    v->ReleaseBitmap(0);
    v->SetViewY(v->GetMaximumViewY() - 1);
    PaintOnce(*v);
    EXPECT_FALSE(v->IsImagePresent(0));
}

// Thumbnails and borders of 0 (or less) through the published setters:
// layout, hit tests, the insertion point and page seeks divide by a pitch
// of at least 1.
TEST_F(MViewTest, ZeroPitchLaysOutAndHitTests)
{
    // Five images are enough to need several cells in any layout.
    auto v = MakeView(300, 250);
    for (int i = 0; i < 5; ++i)
        v->AppendImage();
    // Size 0 with border 0, then size -3 with border 3: the pitch may come out 0 or negative
    // unless it is raised to at least 1.
    for (int32_t size : {0, -3}) {
        SCOPED_TRACE(size);
        v->SetThumbWidth(size);
        v->SetThumbHeight(size);
        v->SetHorizBorder(-size);
        v->SetVertBorder(-size);
        // An automatic grid width and a fixed width of 2 are both laid out with each pitch.
        for (int32_t gw : {-1, 2}) {
            v->SetGridWidth(gw);
            v->Update();
            PaintOnce(*v);
            // Hit testing and the insertion point must stay within the image count.
            EXPECT_LT(v->ImageAtPos(10, 10), v->GetImageCount());
            EXPECT_LE(v->InsertingPoint(10, 10), v->GetImageCount());
            // Page seeks in both directions also divide by the pitch; they must return without
            // failing.
            v->SelectSeek(iskPagDown);
            v->SelectSeek(iskPagUp);
        }
    }
}

}  // namespace
