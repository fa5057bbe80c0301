// The processing component: format check, attachment, the frame with a
// selection, and the undo store with its snapshots in temporary files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QVariant>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/proc/vivezuzproc.h"
#include "platform/gui/Graphics.h"
#include "tests/imaging/core/tempfolder_fixture.h"

namespace {

// An image view as far as the component sees one.
class FakeView : public TComponent, public TIEProcViewLink {
public:
    // Each fake view owns a 40 x 40 black 24-bit image and a 1-bit selection mask of the same
    // size.
    explicit FakeView(bool announceDestruction = true) : FAnnounce(announceDestruction)
    {
        Bitmap.Allocate(40, 40, ie24RGB);
        Bitmap.Fill(0);
        Mask.AllocateBits(40, 40, 1);
    }
    ~FakeView() override
    {
        if (FAnnounce) {
            // The handlers are called on a copy, because a handler may call
            // RemoveBitmapChangeEvent and erase from Events during the loop.
            const auto events = Events;
            for (const auto& e : events)
                e.second(this, true);
        }
    }

    TComponent* ViewComponent() override { return this; }
    TBitmap* GetFBitmap() override { return FrameworkBitmap; }
    // Returning null here models a view that has no image bitmap of its own, so that the component
    // has to wrap GetFBitmap instead.
    TIEBitmap* GetIEBitmap() override { return HasIEBitmap ? &Bitmap : nullptr; }
    void Update() override { ++Updates; }
    void ImageChange() override { ++Changes; }
    TColor GetBackground() override { return Back; }
    void SetBackGround(TColor c) override { Back = c; }
    intptr_t RegisterBitmapChangeEvent(TIEBitmapChangeEvent e) override
    {
        Events[NextHandle] = std::move(e);
        // Handles start at 1 and grow, so each registration gets a handle of its own that
        // RemoveBitmapChangeEvent can erase.
        return NextHandle++;
    }
    void RemoveBitmapChangeEvent(intptr_t h) override { Events.erase(h); }
    // Always true, so whether a selection counts depends only on IsSelected through Selected.
    bool HasSelection() override { return true; }
    bool Selected() override { return IsSelected; }
    TIEMask* SelectionMask() override { return &Mask; }
    const TPoint* GetPolySelArray() override { return Poly.data(); }
    int32_t GetPolySelCount() override { return static_cast<int32_t>(Poly.size()); }
    void SaveSelectionToStream(TStream& s) override
    {
        // Writes the mask's bounding box as four 32-bit values; for one set pixel at (5, 6) this
        // is 5, 6, 5, 6.
        const int32_t box[4] = {Mask.X1, Mask.Y1, Mask.X2, Mask.Y2};
        s.Write(box, sizeof box);
    }
    void LoadSelectionFromStream(TStream& s) override
    {
        int32_t box[4] = {};
        s.Read(box, sizeof box);
        // Records the box read back, so a test can see which selection snapshot the view was
        // handed.
        LoadedBox.assign(box, box + 4);
    }

    TIEBitmap Bitmap;
    bool HasIEBitmap = true;
    TBitmap* FrameworkBitmap = nullptr;
    TIEMask Mask;
    bool IsSelected = false;
    std::vector<TPoint> Poly;
    std::vector<int32_t> LoadedBox;
    TColor Back = 0x123456;
    std::map<intptr_t, TIEBitmapChangeEvent> Events;
    intptr_t NextHandle = 1;
    int Updates = 0, Changes = 0;

private:
    bool FAnnounce;
};

void Paint(TIEBitmap& b, int seed)
{
    // The channel values wrap modulo 256 through the uint8_t casts.
    for (int y = 0; y < b.GetHeight(); ++y)
        for (int x = 0; x < b.GetWidth(); ++x)
            b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 7 + seed), uint8_t(y * 5 + seed), uint8_t(seed)});
}

bool SameImage(TIEBitmap& a, TIEBitmap& b)
{
    // Images with different sizes or formats never match; otherwise every pixel is compared.
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetPixelFormat() != b.GetPixelFormat())
        return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (!(a.GetPixels(x, y) == b.GetPixels(x, y)))
                return false;
    return true;
}

// The shape of a selection-aware operation: negates what the frame hands over.
int NegateOperation(TVivezUzProc& proc, TIEMask** seenMask = nullptr, int32_t* seen = nullptr,
                    uint8_t alphaAt00 = 255)
{
    int32_t x1, y1, x2, y2;
    TIEBitmap* work;
    TIEMask* mask;
    // A refusal, such as a format outside the set with conversion off or no image, returns 0
    // before anything is touched.
    if (!proc.BeginImageProcessing({ie24RGB}, x1, y1, x2, y2, "Negative", work, mask))
        return 0;
    if (seen) {
        seen[0] = x1, seen[1] = y1, seen[2] = x2, seen[3] = y2;
        // seen receives the box in work-bitmap coordinates, then the work bitmap's width and
        // height, so a test can tell a copied selection from the full image.
        seen[4] = work->GetWidth(), seen[5] = work->GetHeight();
    }
    if (seenMask)
        *seenMask = mask;
    // The box's right and bottom bounds are exclusive: the loop stops before x2 and y2.
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) {
            TRGB p = work->GetPixels_ie24RGB(x, y);
            work->SetPixels_ie24RGB(x, y, TRGB{uint8_t(255 - p.b), uint8_t(255 - p.g), uint8_t(255 - p.r)});
        }
    // Alpha at (0, 0) is written only when a value below 255 is asked for or the work bitmap
    // already has alpha, so the default run adds no alpha channel.
    if (alphaAt00 != 255 || work->GetHasAlphaChannel())
        work->SetAlpha(0, 0, alphaAt00);
    // The mask is handed back so the frame can copy the work bitmap into the image through it; the
    // finish event comes after.
    proc.EndImageProcessing(work, mask);
    proc.DoFinishWork();
    return 1;
}

// The base fixture gives each test an empty temporary folder, and Files() lists the undo snapshots
// left in it.
class ProcTest : public TempFolderTest {};

}  // namespace

TEST_F(ProcTest, CheckFormatWalksTheCandidatesThenTheOrdinals)
{
    struct Case {
        TIEPixelFormat current;
        TIEPixelFormatSet allowed;
        bool autoConvert;
        bool result;
        TIEPixelFormat after;
    };
    const Case cases[] = {
        {ie1g, {ie24RGB}, true, true, ie24RGB},
        {ie32f, {ie24RGB}, true, true, ie24RGB},          // third candidate
        {ie1g, {ie24RGB}, false, false, ie1g},
        {ie24RGB, {}, false, true, ie24RGB},               // empty set: any format
        {ieCMYK, {ie8g, ie16g}, true, true, ie8g},         // fourth candidate
        {ie24RGB, {ie1g}, true, true, ie1g},               // no candidate: by ordinal
        {ie48RGB, {ie8p, ie1g}, true, true, ie8p},         // the highest ordinal first
        {ie8p, {ie48RGB, ieCIELab}, true, true, ie48RGB},
        {ie16g, {ie24RGB, ie8g}, true, true, ie8g},
        {ie8g, {ie8g}, false, true, ie8g},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.current) << " auto " << c.autoConvert);
        TIEBitmap b(4, 4, c.current);
        // The image is filled so that any conversion works on defined pixels.
        b.Fill(0);
        TVivezUzProc proc;
        proc.SetAutoConvertFormat(c.autoConvert);
        proc.SetAttachedIEBitmap(&b);
        EXPECT_EQ(proc.CheckFormat(c.allowed), c.result);
        EXPECT_EQ(b.GetPixelFormat(), c.after);
    }
    // An empty image passes the empty set too.
    TVivezUzProc proc;
    // With nothing attached, the component's own bitmap stays empty (ienull), and the empty set
    // still accepts it.
    EXPECT_TRUE(proc.MakeConsistentBitmap({}));
    EXPECT_EQ(proc.IEBitmap()->GetPixelFormat(), ienull);
}

TEST_F(ProcTest, DefaultsAndPublishedProperties)
{
    TVivezUzProc proc;
    EXPECT_TRUE(proc.AutoUndo());
    EXPECT_TRUE(proc.AutoConvertFormat());
    EXPECT_EQ(proc.UndoLimit(), 1);
    EXPECT_EQ(proc.UndoLocation(), ieFile);
    EXPECT_EQ(proc.Background(), 0);
    EXPECT_EQ(proc.property("UndoLimit").toInt(), 1);
    // setProperty reports success, yet a limit of 0 is stored as 1.
    EXPECT_TRUE(proc.setProperty("UndoLimit", 0));
    EXPECT_EQ(proc.UndoLimit(), 1);
    EXPECT_TRUE(proc.setProperty("AutoUndo", false));
    EXPECT_FALSE(proc.AutoUndo());
    EXPECT_STREQ(IERAWCLIPFORMAT_NAME, "VIVEZUZ RAW FORMAT");

    FakeView view;
    proc.SetAttachedVivezUz(&view);
    // Once a view is attached, Background reads the view's colour, and SetBackground writes it to
    // the view.
    EXPECT_EQ(proc.Background(), 0x123456);
    proc.SetBackground(0xFF);
    EXPECT_EQ(view.Back, 0xFF);
    proc.SetAttachedVivezUz(nullptr);
}

TEST_F(ProcTest, FrameNarrowsToTheSelectionAndCopiesBackThroughTheMask)
{
    FakeView view;
    Paint(view.Bitmap, 30);
    TIEBitmap before;
    before.Assign(&view.Bitmap);
    // The box (10, 20)-(19, 29), with its top-left pixel left out.
    for (int y = 20; y < 30; ++y)
        for (int x = 10; x < 20; ++x)
            if (x != 10 || y != 20)
                view.Mask.SetPixel(x, y, 1);
    // Pixels set in rows 21 to 29 from x = 10 and in row 20 from x = 11 give the bounding box (10,
    // 20)-(19, 29), so the work bitmap is the 10 x 10 copy expected below.
    view.Mask.SetPixel(19, 29, 1);
    view.IsSelected = true;

    TVivezUzProc proc;
    proc.SetAttachedVivezUz(&view);
    int progress = -1, finished = 0;
    proc.OnProgress = [&](TObject* s, int p) {
        EXPECT_EQ(s, &proc);
        progress = p;
    };
    proc.OnFinishWork = [&](TObject*) { ++finished; };

    int32_t seen[6];
    TIEMask* mask = nullptr;
    ASSERT_EQ(NegateOperation(proc, &mask, seen), 1);
    EXPECT_EQ(mask, &view.Mask);
    EXPECT_EQ(std::vector<int32_t>(seen, seen + 6), (std::vector<int32_t>{0, 0, 10, 10, 10, 10}));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const TRGB was = before.GetPixels_ie24RGB(x, y), now = view.Bitmap.GetPixels_ie24RGB(x, y);
            const bool inside = view.Mask.IsPointInside(x, y);
            // Only pixels inside the mask are negated; the corner left out of the mask keeps its
            // value, although the work bitmap covered it.
            ASSERT_EQ(now.r, inside ? 255 - was.r : was.r) << x << "," << y;
        }
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(view.Updates, 1);
    EXPECT_EQ(view.Changes, 1);
    // The undo entry is captioned with the name given to BeginImageProcessing; index 0 is the
    // newest entry.
    EXPECT_EQ(proc.GetUndoCaptions(0), "Negative");
    // An alpha channel that stays all 255 is not copied back...
    EXPECT_FALSE(view.Bitmap.GetHasAlphaChannel());

    // ...one with a lower value is, through the mask.
    view.Mask.SetPixel(10, 20, 1);
    // The value 100 written at work pixel (0, 0) is image pixel (10, 20), which is now in the
    // mask, so it is copied back while (11, 20) keeps 255.
    ASSERT_EQ(NegateOperation(proc, nullptr, nullptr, 100), 1);
    ASSERT_TRUE(view.Bitmap.GetHasAlphaChannel());
    EXPECT_FALSE(view.Bitmap.GetAlphaChannel()->Full);
    EXPECT_EQ(view.Bitmap.GetAlpha(10, 20), 100);
    EXPECT_EQ(view.Bitmap.GetAlpha(11, 20), 255);

    // Without a selection the whole image is the work bitmap.
    view.IsSelected = false;
    view.Mask.Empty();
    // With no selection the work bitmap is the whole 40 x 40 image.
    ASSERT_EQ(NegateOperation(proc, nullptr, seen), 1);
    EXPECT_EQ(std::vector<int32_t>(seen, seen + 6), (std::vector<int32_t>{0, 0, 40, 40, 40, 40}));
    proc.SetAttachedVivezUz(nullptr);
}

TEST_F(ProcTest, RunOperationHandsOverTheScopesAreaAndRefusesAFormatItMayNotConvert)
{
    FakeView view;
    Paint(view.Bitmap, 30);
    for (int y = 5; y < 9; ++y)
        for (int x = 2; x < 5; ++x)
            view.Mask.SetPixel(x, y, 1);
    // The set pixels span columns 2 to 4 and rows 5 to 8, which gives the 3 x 4 box in the cases
    // below.
    view.IsSelected = true;
    TVivezUzProc proc;
    proc.SetAttachedVivezUz(&view);
    proc.SetUndoLimit(5);
    int finished = 0;
    proc.OnFinishWork = [&](TObject*) { ++finished; };

    struct Case {
        TIEProcScope scope;
        int32_t width, height;
        int32_t undos;
    };
    // With a selection: its 3 x 4 box as a copy; the whole-image scopes see
    // the image itself, one of them without an undo entry.
    for (const Case c : {Case{iepsSelection, 3, 4, 1}, Case{iepsImage, 40, 40, 1}, Case{iepsImageNoUndo, 40, 40, 0}}) {
        SCOPED_TRACE(int(c.scope));
        proc.ClearAllUndo();
        finished = 0;
        const int updates = view.Updates;
        TIEProcArea seen;
        EXPECT_TRUE(proc.RunOperation({ie24RGB}, "step", c.scope, [&](const TIEProcArea& a) { seen = a; }));
        EXPECT_EQ(std::vector<int32_t>({seen.X1, seen.Y1, seen.X2, seen.Y2}),
                  (std::vector<int32_t>{0, 0, c.width, c.height}));
        // Only the selection scope hands over a copy; the whole-image scopes pass the view's own
        // bitmap.
        EXPECT_EQ(seen.Bitmap == &view.Bitmap, c.scope != iepsSelection);
        EXPECT_EQ(proc.GetUndoCount(), c.undos);
        EXPECT_EQ(proc.GetUndoCaptions(0), c.undos ? "step" : "");
        // Each scope updates the view exactly once, whether or not it makes an undo entry.
        EXPECT_EQ(view.Updates, updates + 1);
        EXPECT_EQ(finished, 1);
    }

    // A format outside the set with AutoConvertFormat off: the operation does
    // not run and nothing fires, but the snapshot taken first stays.
    proc.ClearAllUndo();
    finished = 0;
    proc.SetAutoConvertFormat(false);
    for (TIEProcScope scope : {iepsSelection, iepsImage}) {
        bool ran = false;
        EXPECT_FALSE(proc.RunOperation({ie8g}, "refused", scope, [&](const TIEProcArea&) { ran = true; }));
        EXPECT_FALSE(ran);
    }
    EXPECT_EQ(finished, 0);
    // Each of the two refused calls left its snapshot, so two entries remain although nothing ran.
    EXPECT_EQ(proc.GetUndoCount(), 2);
    EXPECT_EQ(view.Bitmap.GetPixelFormat(), ie24RGB);
    proc.SetAttachedVivezUz(nullptr);
}

TEST_F(ProcTest, GetReSelWithoutASelectionGivesTheWholeImageAndTheMask)
{
    FakeView view;
    view.Mask.SetPixel(3, 4, 1);
    TVivezUzProc proc;
    proc.SetAttachedVivezUz(&view);
    int32_t x1, y1, x2, y2, count;
    const TPoint* poly;
    TIEMask* mask;
    // Without a selection the result is false, the box is the whole image, and the mask is still
    // handed out.
    EXPECT_FALSE(proc.GetReSel(x1, y1, x2, y2, poly, count, mask));
    EXPECT_EQ(mask, &view.Mask);
    EXPECT_EQ(std::vector<int32_t>({x1, y1, x2, y2}), (std::vector<int32_t>{0, 0, 40, 40}));
    view.IsSelected = true;
    view.Poly = {{3, 4}, {5, 4}, {5, 6}};
    EXPECT_TRUE(proc.GetReSel(x1, y1, x2, y2, poly, count, mask));
    // The box comes from the mask's single pixel at (3, 4), with exclusive ends, not from the
    // polygon; the polygon pointer and count are passed on from the view.
    EXPECT_EQ(std::vector<int32_t>({x1, y1, x2, y2}), (std::vector<int32_t>{3, 4, 4, 5}));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(poly, view.Poly.data());
}

TEST_F(ProcTest, AttachmentFollowsEachSetterAndSurvivesTheViewsDestruction)
{
    TVivezUzProc proc;
    TIEBitmap* own = proc.IEBitmap();
    ASSERT_NE(own, nullptr);

    auto view = std::make_unique<FakeView>();
    proc.SetAttachedVivezUz(view.get());
    EXPECT_EQ(proc.IEBitmap(), &view->Bitmap);
    // Attaching subscribes to the view's bitmap changes with exactly one handler, and detaching
    // removes it.
    EXPECT_EQ(view->Events.size(), 1u);

    proc.SetAttachedVivezUz(nullptr);
    EXPECT_TRUE(view->Events.empty());
    EXPECT_NE(proc.IEBitmap(), &view->Bitmap);
    // After a detach the component falls back to a bitmap of its own, never to null.
    EXPECT_NE(proc.IEBitmap(), nullptr);

    TIEBitmap bare(5, 5, ie24RGB);
    proc.SetAttachedIEBitmap(&bare);
    EXPECT_EQ(proc.IEBitmap(), &bare);

    TBitmap framework;
    framework.SetPixelFormat(pf24bit);
    framework.SetSize(7, 3);
    proc.SetAttachedBitmap(&framework);
    EXPECT_EQ(proc.AttachedBitmap(), &framework);
    // A framework bitmap is wrapped: IEBitmap reports its size, 7 wide, through a separate image
    // object.
    EXPECT_EQ(proc.IEBitmap()->GetWidth(), 7);
    // The bitmap attached before is the caller's and stays as it was.
    EXPECT_NE(proc.IEBitmap(), &bare);
    EXPECT_EQ(bare.GetWidth(), 5);
    EXPECT_EQ(bare.GetLocation(), ieMemory);
    // The host changes its bitmap; the next operation sees the new size.
    framework.SetSize(9, 4);
    // MakeConsistentBitmap reads the host bitmap again, so the wrapper picks up the new width of
    // 9.
    EXPECT_TRUE(proc.MakeConsistentBitmap({}));
    EXPECT_EQ(proc.IEBitmap()->GetWidth(), 9);
    int changed = 0;
    framework.OnChange = [&](TObject*) { ++changed; };
    // With AutoUndo off, no undo snapshot is taken around this operation.
    proc.SetAutoUndo(false);
    ASSERT_EQ(NegateOperation(proc), 1);
    EXPECT_EQ(changed, 1);  // marked modified so its owner repaints

    proc.SetAttachedVivezUz(view.get());
    // Attaching a view drops the framework bitmap that was attached before.
    EXPECT_EQ(proc.AttachedBitmap(), nullptr);
    EXPECT_EQ(proc.IEBitmap(), &view->Bitmap);
    view.reset();
    EXPECT_EQ(proc.AttachedVivezUz(), nullptr);
    // The view's destruction reached the component through its change handler, so both the view
    // and its bitmap are forgotten.
    EXPECT_EQ(proc.IEBitmap(), nullptr);
    int finished = 0;
    proc.OnFinishWork = [&](TObject*) { ++finished; };
    // Without an image, operations, conversions and Undo all do nothing and fire no finish event.
    EXPECT_EQ(NegateOperation(proc), 0);
    proc.ConvertTo24Bit();
    proc.Undo();
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(proc.MakeConsistentBitmap({}));

    // A view that does not announce its end is forgotten through free
    // notification alike.
    auto quiet = std::make_unique<FakeView>(false);
    proc.SetAttachedVivezUz(quiet.get());
    EXPECT_EQ(proc.IEBitmap(), &quiet->Bitmap);
    quiet.reset();
    EXPECT_EQ(proc.AttachedVivezUz(), nullptr);
    EXPECT_EQ(NegateOperation(proc), 0);
}

TEST_F(ProcTest, AViewWithoutABitmapOfItsOwnIsWrapped)
{
    TBitmap shown;
    shown.SetPixelFormat(pf24bit);
    shown.SetSize(6, 5);
    FakeView view;
    view.HasIEBitmap = false;
    view.FrameworkBitmap = &shown;
    TVivezUzProc proc;
    // The view has no image bitmap, so the component wraps the view's framework bitmap instead.
    proc.SetAttachedVivezUz(&view);
    ASSERT_NE(proc.IEBitmap(), nullptr);
    EXPECT_NE(proc.IEBitmap(), &view.Bitmap);
    EXPECT_EQ(proc.IEBitmap()->GetWidth(), 6);
    EXPECT_EQ(proc.AttachedBitmap(), &shown);

    // The view replaces its bitmap and says so.
    TBitmap next;
    next.SetPixelFormat(pf24bit);
    next.SetSize(3, 2);
    view.FrameworkBitmap = &next;
    for (auto& e : view.Events)
        e.second(&view, false);
    EXPECT_EQ(proc.AttachedBitmap(), &next);
    EXPECT_EQ(proc.IEBitmap()->GetWidth(), 3);
    proc.SetAttachedVivezUz(nullptr);
}

TEST_F(ProcTest, UndoStoreKeepsTheNewestUpToTheLimit)
{
    struct Case {
        int32_t limit;
        int saves;
        int32_t count;
    };
    // Each case is a limit, a number of saves and the entry count left, which is the smaller of
    // the two.
    for (const Case c : {Case{1, 2, 1}, Case{3, 5, 3}, Case{1, 5, 1}}) {
        SCOPED_TRACE(c.limit);
        TIEBitmap image(8, 8, ie8g);
        TVivezUzProc proc;
        proc.SetAttachedIEBitmap(&image);
        proc.SetUndoLimit(c.limit);
        for (int i = 1; i <= c.saves; ++i) {
            image.Fill(i);
            proc.SaveUndoCaptioned("step " + std::to_string(i));
        }
        ASSERT_EQ(proc.GetUndoCount(), c.count);
        // One temporary file per image snapshot, readable by its owner only.
        const auto files = Files();
        EXPECT_EQ(static_cast<int32_t>(files.size()), c.count);
        for (const std::string& f : files) {
            struct stat st;
            ASSERT_EQ(stat((Folder + "/" + f).c_str(), &st), 0);
            // Only the owner may read or write each snapshot file.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
        for (int32_t pos = 0; pos <= c.count; ++pos) {
            image.Fill(99);
            proc.UndoAt(pos);
            // Position 0 is the newest entry. With limit 3 and 5 saves, positions 0, 1 and 2
            // restore fills 5, 4 and 3; at position 3 nothing is restored and the fill of 99
            // stays.
            const int expected = pos < c.count ? c.saves - pos : 99;  // past the end: nothing
            EXPECT_EQ(image.GetPixels_ie8(3, 3), expected) << "position " << pos;
            EXPECT_EQ(proc.GetUndoCaptions(pos), pos < c.count ? "step " + std::to_string(expected) : "");
        }
        // Undo keeps the entry: twice restores the same image.
        image.Fill(50);
        proc.Undo();
        image.Fill(51);
        proc.Undo();
        // Undo restores the newest entry without removing it, so both calls bring back the last
        // saved fill.
        EXPECT_EQ(image.GetPixels_ie8(0, 0), c.saves);
        EXPECT_EQ(proc.GetUndoCount(), c.count);
        EXPECT_FALSE(proc.GetCanRedo());
        proc.Redo();  // nothing was saved to redo
        EXPECT_EQ(image.GetPixels_ie8(0, 0), c.saves);

        proc.ClearUndo();
        // ClearUndo drops one entry and its file; ClearAllUndo then drops the rest.
        EXPECT_EQ(proc.GetUndoCount(), c.count - 1);
        EXPECT_EQ(static_cast<int32_t>(Files().size()), c.count - 1);
        proc.ClearAllUndo();
        EXPECT_TRUE(Files().empty());
        EXPECT_FALSE(proc.GetCanUndo());
    }
}

TEST_F(ProcTest, UndoLimitLoweredTrimsOnlyAtTheNextSave)
{
    TIEBitmap image(4, 4, ie8g);
    TVivezUzProc proc;
    proc.SetAttachedIEBitmap(&image);
    proc.SetUndoLimit(5);
    for (int i = 0; i < 5; ++i)
        proc.SaveUndo(ieuImage);
    proc.SetUndoLimit(2);
    // Lowering the limit leaves existing entries in place; the next save trims the store down to
    // the new limit.
    EXPECT_EQ(proc.GetUndoCount(), 5);
    proc.SaveUndo(ieuImage);
    EXPECT_EQ(proc.GetUndoCount(), 2);
    proc.SetUndoLimit(0);
    EXPECT_EQ(proc.UndoLimit(), 1);
    proc.ClearUndoAt(1);
    // With one entry left, index 5 is out of range and leaves the store as it is.
    proc.ClearUndoAt(5);
    EXPECT_EQ(proc.GetUndoCount(), 1);
}

TEST_F(ProcTest, SmallImagesAndUnknownKindsGetNoEntry)
{
    // A 1 x 100 image gets no undo entry, nor do an unknown kind or a selection entry without a
    // view.
    TIEBitmap line(1, 100, ie24RGB);
    TVivezUzProc proc;
    proc.SetAttachedIEBitmap(&line);
    proc.SetUndoLimit(3);
    proc.SaveUndoCaptioned("Negative", ieuImage);
    proc.SaveUndo(ieuUnknown);
    proc.SaveUndo(ieuSelection);  // no view
    EXPECT_EQ(proc.GetUndoCount(), 0);
    EXPECT_EQ(proc.GetUndoCaptions(0), "");
    // Setting a caption on an empty store has no effect, and peeking past the end gives
    // ieuUnknown.
    proc.SetUndoCaptions(0, "x");
    EXPECT_EQ(proc.UndoPeekAt(0), ieuUnknown);
}

TEST_F(ProcTest, SelectionEntriesPeeksCaptionsAndUndoRect)
{
    FakeView view;
    Paint(view.Bitmap, 1);
    // The snapshots hold alpha 200, so the restored rectangle can be told from the later fill with
    // alpha 255.
    view.Bitmap.GetAlphaChannel()->Fill(200);
    view.Mask.SetPixel(5, 6, 1);
    TVivezUzProc proc;
    proc.SetAttachedVivezUz(&view);
    proc.SetUndoLimit(5);
    proc.SaveUndoCaptioned("first", ieuImage);
    proc.SaveUndoCaptioned("sel", ieuSelection);
    proc.SaveUndoCaptioned("last", ieuImage);
    EXPECT_EQ(proc.UndoPeekAt(0), ieuImage);
    EXPECT_EQ(proc.UndoPeekAt(1), ieuSelection);
    EXPECT_EQ(proc.UndoPeekAt(3), ieuUnknown);
    EXPECT_EQ(proc.GetUndoCaptions(0), "last");
    EXPECT_EQ(proc.GetUndoCaptions(2), "first");
    proc.SetUndoCaptions(1, "selection");
    EXPECT_EQ(proc.GetUndoCaptions(1), "selection");

    // UndoRect with reversed corners restores just that inclusive rectangle.
    view.Bitmap.Fill(0);
    view.Bitmap.GetAlphaChannel()->Fill(255);
    // The corners are put in order, giving the inclusive rectangle x 10..30 and y 12..30, which is
    // restored from the newest image entry ("last").
    proc.UndoRect(30, 30, 10, 12);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x <= 30 && y >= 12 && y <= 30;
            ASSERT_EQ(view.Bitmap.GetPixels_ie24RGB(x, y).r, inside ? 1 : 0) << x << "," << y;
            ASSERT_EQ(view.Bitmap.GetAlpha(x, y), inside ? 200 : 255) << x << "," << y;
        }
    // Only part of the alpha is restored, so the channel no longer counts as full.
    EXPECT_FALSE(view.Bitmap.GetAlphaChannel()->Full);

    // The selection entry is read back by the view.
    proc.UndoAt(1);
    // A selection entry is handed to the view's LoadSelectionFromStream, which receives the box
    // the view saved: the single mask pixel (5, 6).
    EXPECT_EQ(view.LoadedBox, (std::vector<int32_t>{5, 6, 5, 6}));

    // A newest selection entry: UndoRect does nothing.
    proc.SaveUndo(ieuSelection);
    view.Bitmap.Fill(0);
    // When the newest entry is a selection, UndoRect restores no pixels.
    proc.UndoRect(0, 0, 39, 39);
    EXPECT_EQ(view.Bitmap.GetPixels_ie24RGB(20, 20).r, 0);
    proc.SetAttachedVivezUz(nullptr);
}

TEST_F(ProcTest, AutoUndoOffLeavesTheStoreAlone)
{
    TIEBitmap image(6, 6, ie24RGB);
    TVivezUzProc proc;
    proc.SetAttachedIEBitmap(&image);
    proc.SetAutoUndo(false);
    ASSERT_EQ(NegateOperation(proc), 1);
    EXPECT_EQ(proc.GetUndoCount(), 0);
    proc.SetAutoUndo(true);
    ASSERT_EQ(NegateOperation(proc), 1);
    EXPECT_EQ(proc.GetUndoCount(), 1);
}

TEST_F(ProcTest, UndoGivesBackTheOriginalFormatAfterAConversion)
{
    // A paletted image converted (to 24 bits by the format check, then to
    // black and white): Undo brings back the paletted original.
    TIEBitmap image(6, 4, ie8p);
    for (int i = 0; i < 256; ++i)
        image.SetPalette(i, TRGB{uint8_t(i), uint8_t(i / 2), uint8_t(255 - i)});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            image.SetPixels_ie8(x, y, static_cast<uint8_t>(x * 40 + y));
    TIEBitmap original;
    original.Assign(&image);
    TVivezUzProc proc;
    proc.SetAttachedIEBitmap(&image);
    // The conversion saves an undo entry of the original before converting, so Undo restores the
    // palette as well as the pixels.
    proc.ConvertToBWOrdered();
    EXPECT_EQ(image.GetPixelFormat(), ie1g);
    EXPECT_EQ(proc.GetUndoCaptions(0), "ConvertToBWOrdered");
    proc.Undo();
    EXPECT_EQ(image.GetPixelFormat(), ie8p);
    EXPECT_TRUE(SameImage(image, original));
}

TEST_F(ProcTest, ConvertTo24BitExpandsOnlyOneBitImages)
{
    TIEBitmap colour(5, 3, ie24RGB);
    Paint(colour, 9);
    TIEBitmap before;
    before.Assign(&colour);
    TVivezUzProc proc;
    proc.SetAttachedIEBitmap(&colour);
    int finished = 0;
    proc.OnFinishWork = [&](TObject*) { ++finished; };
    // A 24-bit image is left as it is, with no undo entry and no finish event.
    proc.ConvertTo24Bit();
    EXPECT_TRUE(SameImage(colour, before));
    EXPECT_EQ(proc.GetUndoCount(), 0);
    EXPECT_EQ(finished, 0);

    TIEBitmap bw(9, 2, ie1g);
    for (int x = 0; x < 9; ++x) {
        bw.SetPixels_ie1g(x, 0, x % 2);
        bw.SetPixels_ie1g(x, 1, x % 3 == 0);
    }
    TIEBitmap bwBefore;
    bwBefore.Assign(&bw);
    proc.SetAttachedIEBitmap(&bw);
    proc.ConvertTo24Bit();
    ASSERT_EQ(bw.GetPixelFormat(), ie24RGB);
    // In the first row odd x holds 1, which expands to 255, and even x holds 0, which stays 0.
    EXPECT_EQ(bw.GetPixels_ie24RGB(1, 0).g, 255);
    EXPECT_EQ(bw.GetPixels_ie24RGB(0, 0).g, 0);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(proc.GetUndoCaptions(0), "ConvertTo24Bit");
    proc.Undo();
    EXPECT_TRUE(SameImage(bw, bwBefore));
}

TEST_F(ProcTest, ConvertToCaptionsAndPalettes)
{
    TIEBitmap image(16, 16, ie24RGB);
    Paint(image, 3);
    TVivezUzProc proc;
    proc.SetAttachedIEBitmap(&image);
    // ConvertTo with 16 colours captions the entry with its count and keeps the 24-bit format.
    proc.ConvertTo(16, ieThreshold);
    EXPECT_EQ(proc.GetUndoCaptions(0), "ConvertTo 16");
    EXPECT_EQ(image.GetPixelFormat(), ie24RGB);
    proc.ConvertToBWThreshold(128);
    EXPECT_EQ(proc.GetUndoCaptions(0), "ConvertToBWThreshold 128");
    EXPECT_EQ(image.GetPixelFormat(), ie1g);
    proc.Undo();
    proc.ConvertToBW_FloydSteinberg();
    EXPECT_EQ(proc.GetUndoCaptions(0), "ConvertToBW_FloyedSteinberg");
    proc.Undo();

    TRGB palette[4] = {};
    // A palette size of 0 does nothing: no conversion and no new entry.
    proc.ConvertToPalette(0, palette, ieOrdered);  // nothing at all
    EXPECT_EQ(proc.GetUndoCaptions(0), "ConvertToBW_FloyedSteinberg");
    proc.ConvertToPalette(2, palette, ieOrdered);
    EXPECT_EQ(proc.GetUndoCaptions(0), "ConvertToPalette");
    EXPECT_EQ(palette[1].g, 255);
    proc.Undo();
    TRGB found[2] = {};
    TIEBitmap two(4, 4, ie24RGB);
    two.Fill(0x0000FF);
    two.SetPixels_ie24RGB(1, 1, TRGB{255, 0, 0});
    proc.SetAttachedIEBitmap(&two);
    // The two colours may be found in either order, so both orders are accepted.
    proc.CalcImagePalette(found, 2);
    EXPECT_TRUE((found[0] == TRGB{0, 0, 255} && found[1] == TRGB{255, 0, 0}) ||
                (found[1] == TRGB{0, 0, 255} && found[0] == TRGB{255, 0, 0}));
}
