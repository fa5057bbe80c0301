// The processing preview dialog on the X session, opened on the image of a
// child window (an image view in an MDI sub-window): for each page a
// control is moved with the real pointer or keyboard, the result view must
// show the page's operation on the reduced copy, OK must give the image the
// operation and Undo the old pixels; Cancel must leave the image alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QWindow>

#include <cstring>
#include <functional>
#include <memory>

#include "imaging/core/iebitmap.h"
#include "imaging/dialogs/iepreviews.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/view/ierulerbox.h"
#include "imaging/view/vivezuzview.h"
#include "tests/imaging/multi/MViewTestEnv.h"

namespace {

// Unlike the file-dialog helper, this one uses --sync and sends move and click in one Xdo call.
// The button defaults to 1 (left).
bool ClickAt(QWidget* w, QPoint local, int button = 1)
{
    const QPoint g = w->mapToGlobal(local);
    return Xdo({"mousemove", "--sync", QString::number(g.x()), QString::number(g.y()), "click",
                QString::number(button)});
}

// Clicks the centre of the widget.
bool Click(QWidget* w) { return ClickAt(w, w->rect().center()); }

// A bitmap in memory assigned from b, used as a before or after snapshot for the pixel
// comparisons.
std::unique_ptr<TIEBitmap> Copy(TIEBitmap* b)
{
    auto c = std::make_unique<TIEBitmap>();
    c->SetLocation(ieMemory);
    c->Assign(b);
    return c;
}

// Compares sizes, then the first width*3 bytes of each row, so it expects 24-bit pixels and
// ignores any row padding. A 160-wide image compares 480 bytes per row.
bool SamePixels(TIEBitmap* a, TIEBitmap* b)
{
    if (a->GetWidth() != b->GetWidth() || a->GetHeight() != b->GetHeight())
        return false;
    for (int32_t y = 0; y < a->GetHeight(); ++y)
        if (std::memcmp(a->GetScanLine(y), b->GetScanLine(y), size_t(a->GetWidth()) * 3) != 0)
            return false;
    return true;
}

// A child window: an image view in an MDI sub-window of a frame.
struct TChild {
    QMdiArea area;
    // addSubWindow below reparents the view into the area, which then deletes it.
    TVivezUzView* view = new TVivezUzView;
    TChild()
    {
        area.resize(700, 500);
        QMdiSubWindow* sub = area.addSubWindow(view);
        sub->resize(400, 300);
        TIEBitmap* b = view->GetIEBitmap();
        // The first component rises with x and the second with y; the third is a 10x10 checker of
        // 210 and 30. At x = 80, y = 50, for example, the components are 127, 127 and 30. With so
        // varied an image, each page's operation changes the pixels.
        b->Allocate(160, 100, ie24RGB);
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 160; ++x)
                b->SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 255 / 160), uint8_t(y * 255 / 100),
                                                uint8_t(((x / 10 + y / 10) & 1) ? 210 : 30)});
        view->Update();
        area.show();
        sub->show();
        // Keeps undo in memory with a limit of 5. Each case undoes and clears, so no more than one
        // entry is ever held.
        view->GetVivezUzProc()->SetUndoLocation(ieMemory);
        view->GetVivezUzProc()->SetUndoLimit(5);
    }
};

// How a page's control is moved with real input.
enum TMove { mvPageUp, mvUp, mvCheck, mvRow, mvSpectrum, mvGrip };

// A page, the key that TfPreviews::Control uses to find its control, and how that control is
// moved.
struct TCase {
    TPreviewEffect page;
    const char* key;
    TMove move;
};

// The FFT entry has an empty key because its move uses the spectrum view and never looks up a
// control.
const TCase kCases[] = {
    {peContrast, "CONTRAST_CONTRAST", mvPageUp}, {peHSV, "HSV_H", mvPageUp},
    {peHSL, "HSL_S", mvPageUp},                  {peRGB, "RGB_G", mvPageUp},
    {peUserFilt, "USERFILTER_VALUES01", mvUp},   {peEqualize, "ThresholdRuler", mvGrip},
    {peBumpMap, "BUMPMAP_SRC", mvUp},            {peLens, "LENS_REF", mvUp},
    {peWave, "WAVE_REFLECT", mvCheck},           {peMorph, "MORPH_FILTER", mvRow},
    {peRotate, "ROTATE_ANGLE", mvPageUp},        {peFFT, "", mvSpectrum},
    {peGamma, "GAMMACORRECTION_VALUE", mvPageUp}, {peSharpen, "SHARPEN_SHARPEN", mvPageUp},
};

void Move(TfPreviews& f, const TCase& c)
{
    // For FFT, drags from just below and right of the spectrum's centre to a point further out,
    // then presses FftClear.
    if (c.move == mvSpectrum) {
        TVivezUzView* s = f.SpectrumView;
        const QPoint a = s->mapToGlobal(QPoint(s->width() / 2 + 8, s->height() / 2 + 8));
        const QPoint b = s->mapToGlobal(QPoint(s->width() / 2 + 30, s->height() / 2 + 24));
        ASSERT_TRUE(Xdo({"mousemove", "--sync", QString::number(a.x()), QString::number(a.y()), "mousedown", "1",
                         "mousemove", "--sync", QString::number(b.x()), QString::number(b.y()), "mouseup", "1"}));
        ASSERT_TRUE(Click(f.findChild<QPushButton*>("FftClear")));
        return;
    }
    // The control is found by page and key. A missing one fails the case before any input is sent.
    QWidget* w = f.Control(c.page, c.key);
    ASSERT_NE(w, nullptr);
    switch (c.move) {
    case mvPageUp:
        // Focus by a click near the left end (the groove steps down), then
        // two page steps up.
        ASSERT_TRUE(ClickAt(w, QPoint(4, w->height() / 2)));
        ASSERT_TRUE(Xdo({"key", "Page_Up", "Page_Up", "Page_Up"}));
        break;
    case mvUp:
        // A centre click gives the control focus, then three Up keys change its value.
        ASSERT_TRUE(Click(w));
        ASSERT_TRUE(Xdo({"key", "Up", "Up", "Up"}));
        break;
    case mvCheck: ASSERT_TRUE(ClickAt(w, QPoint(8, w->height() / 2))); break;
    case mvRow: {
        auto* list = static_cast<QListWidget*>(w);
        // Clicks the third row of the list.
        ASSERT_TRUE(ClickAt(list->viewport(), list->visualItemRect(list->item(2)).center()));
        break;
    }
    case mvGrip: {
        // Drag the first grip a third of the way along.
        auto* r = static_cast<TRulerBox*>(w);
        // The grip's rectangle centre is where the drag starts, and it moves right by a third of
        // the ruler's width.
        const TRect g = r->GetGripRect(0);
        const QPoint a = r->mapToGlobal(QPoint((g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2));
        const QPoint b = a + QPoint(r->width() / 3, 0);
        ASSERT_TRUE(Xdo({"mousemove", "--sync", QString::number(a.x()), QString::number(a.y()), "mousedown", "1",
                         "mousemove", "--sync", QString::number(b.x()), QString::number(b.y()), "mouseup", "1"}));
        break;
    }
    // Handled before the switch; listed so that every enumerator has a case.
    case mvSpectrum: break;
    }
}

// Shows DoPreviews for one page and runs `act` once the dialog is on the screen.
bool Show(TVivezUzProc& proc, TPreviewEffect page, const std::function<void(TfPreviews&)>& act)
{
    bool acted = false;
    // DoPreviews calls this hook with the dialog. The zero-delay shot has f as its context, so the
    // action runs inside the dialog's modal loop and is dropped if the dialog goes away.
    proc.OnPreview = [&](TObject*, QObject* form) {
        auto* f = static_cast<TfPreviews*>(form);
        QTimer::singleShot(0, f, [&, f] {
            acted = true;
            // If the dialog is not exposed within 10 s, the case fails and is rejected so
            // DoPreviews can return.
            if (!WaitFor([&] { return f->windowHandle() && f->windowHandle()->isExposed(); }, 10000)) {
                ADD_FAILURE() << "the dialog never showed";
                f->reject();
                return;
            }
            f->activateWindow();
            f->raise();
            WaitFor([&] { return f->isActiveWindow(); }, 5000);
            act(*f);
        });
        // A 60 s guard rejects the dialog if the action never closes it, so the test cannot hang.
        QTimer::singleShot(60000, f, [f] { f->reject(); });
    };
    // DoPreviews returns true after OK and false after Cancel; the callers check both.
    const bool ok = proc.DoPreviews(IEPreviewBit(page));
    EXPECT_TRUE(acted);
    // Cleared so that later calls don't reach a hook capturing this frame's locals.
    proc.OnPreview = nullptr;
    return ok;
}

}  // namespace

TEST(PreviewsX11, EachPageMovedOkUndoAndCancel)
{
    TChild child;
    ASSERT_TRUE(WaitFor([&] { return child.area.windowHandle() && child.area.windowHandle()->isExposed(); },
                          10000));
    TVivezUzProc& proc = *child.view->GetVivezUzProc();
    proc.PreviewsParams = 1u << prppDefaultLockPreview;
    for (const TCase& c : kCases) {
        SCOPED_TRACE(IEPreviewPageCaption(IEPreviewPageTag(c.page)));
        auto before = Copy(child.view->GetIEBitmap());
        TIPDialogParams values;
        TIEPreviewExtras extras;
        int32_t ftRef = 0;
        const bool ok = Show(proc, c.page, [&](TfPreviews& f) {
            // The dialog's unprocessed reduced copy, compared with the result view after the move.
            auto plain = Copy(f.PlainPreview());
            Move(f, c);
            auto shown = Copy(f.VivezUz2->GetIEBitmap());
            EXPECT_FALSE(SamePixels(shown.get(), plain.get())) << "the preview did not change";
            if (c.page != peFFT) {
                // The page is reapplied to the plain copy with the dialog's values and the zoom
                // and origin of VivezUz1. The result must equal the shown preview, so the preview
                // is the operation on what the left view shows.
                TIEPreviewExtras x = f.Extras;
                x.Zoom = f.VivezUz1->Zoom();
                x.OriginX = f.VivezUz1->ViewX(), x.OriginY = f.VivezUz1->ViewY();
                TProgressRec progress;
                IEApplyPreviewPage(plain.get(), c.page, f.Values, x, progress);
                EXPECT_TRUE(SamePixels(shown.get(), plain.get()));
            } else {
                // FFT output can't be recomputed here. The test checks that the drag left FFT_LEFT
                // non-negative and uses a reference size of 128 for the full-size check.
                EXPECT_GE(f.Values.FFT_LEFT, 0);
                ftRef = 128;
            }
            // Values and extras are copied before OK, because the dialog no longer exists when the
            // checks below run.
            values = f.Values;
            extras = f.Extras;
            EXPECT_TRUE(Click(f.OkButton));
        });
        ASSERT_TRUE(ok);
        // FtRefSize stays 0 for pages other than FFT.
        extras.FtRefSize = ftRef;
        auto expect = Copy(before.get());
        TProgressRec progress;
        // The expected image is the page applied to the copy taken before the dialog opened.
        IEApplyPreviewPage(expect.get(), c.page, values, extras, progress);
        EXPECT_TRUE(SamePixels(child.view->GetIEBitmap(), expect.get()));
        // Undo must restore the old pixels. ClearUndo then empties the stack, so the count after
        // Cancel can be checked against 0.
        proc.Undo();
        proc.ClearUndo();
        EXPECT_TRUE(SamePixels(child.view->GetIEBitmap(), before.get()));

        // Cancel after a move: nothing changes.
        EXPECT_FALSE(Show(proc, c.page, [&](TfPreviews& f) {
            Move(f, c);
            EXPECT_TRUE(Click(f.CancelButton));
        }));
        EXPECT_TRUE(SamePixels(child.view->GetIEBitmap(), before.get()));
        // Cancel must push no undo entry.
        EXPECT_EQ(proc.GetUndoCount(), 0);
    }
}
