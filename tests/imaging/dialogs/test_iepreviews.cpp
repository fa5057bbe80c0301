/*
 * Drives the effects preview dialog through TVivezUzProc::DoPreviews. RunDialog installs an
 * OnPreview handler that queues each test's steps into the dialog's modal loop. The tests then
 * check the pages shown, the result view, and what OK, Cancel or "<<" leave in the attached image,
 * its undo entries and the stored IPDialogParams. IEApplyPreviewPage is the reference: a preview
 * or final image must equal that function applied to a copy of the same input. The helpers build a
 * patterned 24-bit picture, snapshot and compare bitmaps pixel by pixel, and set any kind of
 * control the pages use; Fixture attaches a 96×64 picture with in-memory undo.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/dialogs/iepreviews.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/view/iehistogrambox.h"
#include "imaging/view/iehsvbox.h"
#include "imaging/view/ierulerbox.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/AtomicFile.h"

namespace {

// A busy 24-bit picture: gradients with a few hard edges.
std::unique_ptr<TIEBitmap> Picture(int32_t w, int32_t h)
{
    // Red ramps across and green ramps down, and x*255/w stays below 255 because x < w (95*255/96
    // = 252 for the fixture). Blue alternates 200 and 40 on an 8-pixel checkerboard, giving hard
    // edges for filters to change.
    auto b = std::make_unique<TIEBitmap>();
    b->SetLocation(ieMemory);
    b->Allocate(w, h, ie24RGB);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b->SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 255 / w), uint8_t(y * 255 / h),
                                            uint8_t(((x / 8 + y / 8) & 1) ? 200 : 40)});
    return b;
}

// Different sizes count as unequal. Otherwise every pixel is read through the 24-bit accessors and
// compared channel by channel, so both bitmaps are expected in ie24RGB.
bool SamePixels(TIEBitmap* a, TIEBitmap* b)
{
    if (a->GetWidth() != b->GetWidth() || a->GetHeight() != b->GetHeight())
        return false;
    for (int32_t y = 0; y < a->GetHeight(); ++y)
        for (int32_t x = 0; x < a->GetWidth(); ++x) {
            const TRGB p = a->GetPixels_ie24RGB(x, y), q = b->GetPixels_ie24RGB(x, y);
            if (p.r != q.r || p.g != q.g || p.b != q.b)
                return false;
        }
    return true;
}

std::unique_ptr<TIEBitmap> Copy(TIEBitmap* b)
{
    // An in-memory snapshot taken with Assign, so later edits to b do not reach it.
    auto c = std::make_unique<TIEBitmap>();
    c->SetLocation(ieMemory);
    c->Assign(b);
    return c;
}

// Runs DoPreviews with `act` driving the shown form; a form still open after
// a while is cancelled so that a fault fails instead of hanging.
bool RunDialog(TVivezUzProc& proc, TPreviewEffects effects, const std::function<void(TfPreviews&)>& act)
{
    // acted proves the queued steps ran. The handler and the steps capture act and acted by
    // reference, so OnPreview is cleared before returning; this keeps a later DoPreviews from
    // reaching this frame.
    bool acted = false;
    proc.OnPreview = [&](TObject*, QObject* form) {
        auto* f = static_cast<TfPreviews*>(form);
        // Zero delay runs the steps once the modal loop is running. A form the steps left open is
        // rejected so that DoPreviews returns.
        QTimer::singleShot(0, f, [&, f] {
            acted = true;
            act(*f);
            if (f->isVisible())
                f->reject();
        });
        // After 20 s a form still open is rejected, failing the test instead of hanging it. The
        // timer is tied to f, so it goes with the form.
        QTimer::singleShot(20000, f, [f] { f->reject(); });
    };
    const bool ok = proc.DoPreviews(effects);
    EXPECT_TRUE(acted);
    proc.OnPreview = nullptr;
    return ok;
}

// Dispatches on the widget's type. A slider or spin box takes the value, a check box is ticked for
// any non-zero value, a list selects that row, and a ruler moves its grip 0. Any other widget
// fails the test.
void SetControl(QWidget* w, int value)
{
    if (auto* s = qobject_cast<QSlider*>(w))
        s->setValue(value);
    else if (auto* e = qobject_cast<QSpinBox*>(w))
        e->setValue(value);
    else if (auto* c = qobject_cast<QCheckBox*>(w))
        c->setChecked(value != 0);
    else if (auto* l = qobject_cast<QListWidget*>(w))
        l->setCurrentRow(value);
    else if (auto* r = qobject_cast<TRulerBox*>(w))
        r->SetGripsPos(0, value);
    else
        ADD_FAILURE() << "no control";
}

// image is declared before proc, so it exists for SetAttachedIEBitmap and is destroyed after the
// processor. Up to 10 undo entries are kept in memory.
struct Fixture {
    std::unique_ptr<TIEBitmap> image = Picture(96, 64);
    TVivezUzProc proc;
    Fixture()
    {
        proc.SetAttachedIEBitmap(image.get());
        proc.SetUndoLocation(ieMemory);
        proc.SetUndoLimit(10);
    }
};

}  // namespace

// A single effect bit shows one tab and activates it; peAll shows all 14 tabs and starts on
// peContrast.
TEST(Previews, EffectsChooseThePagesShown)
{
    Fixture f;
    int shown = 0;
    RunDialog(f.proc, IEPreviewBit(peLens), [&](TfPreviews& form) {
        for (int i = 0; i < form.PageControl1->count(); ++i)
            shown += form.PageControl1->isTabVisible(i);
        EXPECT_EQ(form.ActiveEffect(), peLens);
    });
    EXPECT_EQ(shown, 1);
    shown = 0;
    RunDialog(f.proc, IEPreviewBit(peAll), [&](TfPreviews& form) {
        for (int i = 0; i < form.PageControl1->count(); ++i)
            shown += form.PageControl1->isTabVisible(i);
        EXPECT_EQ(form.ActiveEffect(), peContrast);
    });
    EXPECT_EQ(shown, 14);
}

// For every page: a control moved gives the result view the page's
// operation on the reduced copy; OK gives the image the operation at full
// size with one undo entry captioned by the page; Undo restores the pixels.
TEST(Previews, EachPagePreviewsAndAppliesItsOperation)
{
    // key names the page's control for SetControl, value is where it is moved, and caption is the
    // undo caption OK must record.
    struct Case {
        TPreviewEffect page;
        const char* key;
        int value;
        const char* caption;
    };
    // peFFT has no control to move. Its case selects a rectangle on the spectrum and clears it
    // instead, so key and value are unused.
    const Case cases[] = {
        {peContrast, "CONTRAST_CONTRAST", 40, "Contrast/Brightness"},
        {peHSV, "HSV_H", 90, "HSV adjust"},
        {peHSL, "HSL_S", -60, "HSL adjust"},
        {peRGB, "RGB_G", 70, "RGB adjust"},
        {peUserFilt, "USERFILTER_VALUES01", 3, "Convolution Filter"},
        {peEqualize, "ThresholdRuler", 90, "Histogram adjust"},
        {peBumpMap, "BUMPMAP_SRC", 30, "Bump Map"},
        {peLens, "LENS_REF", 20, "Lens effect"},
        {peWave, "WAVE_AMPLITUDE", 6, "Wave effect"},
        {peMorph, "MORPH_WINSIZE", 3, "Morph"},
        {peRotate, "ROTATE_ANGLE", 3000, "Rotate"},
        {peFFT, "", 0, "FFT"},
        {peGamma, "GAMMACORRECTION_VALUE", 25, "Gamma Correction"},
        {peSharpen, "SHARPEN_SHARPEN", 30, "Sharpen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        Fixture f;
        auto before = Copy(f.image.get());
        TIPDialogParams values;
        TIEPreviewExtras extras;
        const bool ok = RunDialog(f.proc, IEPreviewBit(c.page), [&](TfPreviews& form) {
            // Locking makes each control change re-run the preview; plain is the reduced input the
            // page operation works on.
            form.LockPreview->setChecked(true);
            auto plain = Copy(form.PlainPreview());
            if (c.page == peFFT) {
                form.SpectrumView->SetSelectionBase(iesbBitmap);
                form.SpectrumView->Select(70, 60, 90, 70);
                form.findChild<QPushButton*>("FftClear")->click();
            } else {
                SetControl(form.Control(c.page, c.key), c.value);
            }
            auto shown = Copy(form.VivezUz2->GetIEBitmap());
            // The reference call gets the dialog's extras with the first view's zoom and origin,
            // the geometry the page uses when it runs.
            TIEPreviewExtras x = form.Extras;
            x.Zoom = form.VivezUz1->Zoom();
            x.OriginX = form.VivezUz1->ViewX(), x.OriginY = form.VivezUz1->ViewY();
            if (c.page == peFFT) {
                // The preview is the cleared reduced transform turned back.
                EXPECT_GE(form.Values.FFT_LEFT, 0);
                // For FFT only a change is required, since no reference is computed on the reduced
                // copy.
                EXPECT_FALSE(SamePixels(shown.get(), plain.get()));
            } else {
                auto expect = Copy(plain.get());
                TProgressRec progress;
                IEApplyPreviewPage(expect.get(), c.page, form.Values, x, progress);
                EXPECT_TRUE(SamePixels(shown.get(), expect.get()));
                EXPECT_FALSE(SamePixels(shown.get(), plain.get()));
            }
            // Values and extras are captured before OK closes the dialog.
            values = form.Values;
            extras = form.Extras;
            form.OkButton->click();
        });
        ASSERT_TRUE(ok);
        // OK records exactly one undo entry, captioned with the page's name.
        ASSERT_EQ(f.proc.GetUndoCount(), 1);
        EXPECT_EQ(f.proc.GetUndoCaptions(0), c.caption);
        auto expect = Copy(before.get());
        TProgressRec progress;
        if (c.page == peFFT) {
            // The rectangle was chosen on the 128-pixel transform of the copy.
            extras.FtRefSize = 128;
        }
        // The final image must equal the same operation applied at full size to the snapshot taken
        // before the dialog, and Undo must bring that snapshot back.
        IEApplyPreviewPage(expect.get(), c.page, values, extras, progress);
        EXPECT_TRUE(SamePixels(f.image.get(), expect.get()));
        f.proc.Undo();
        EXPECT_TRUE(SamePixels(f.image.get(), before.get()));
    }
}

// An undo entry made before the dialog and a byte image of the stored parameters let the test
// check Cancel. After a previewed brightness change, Cancel must leave the pixels, the undo count
// of 1, PreviewsParams and every stored parameter as they were.
TEST(Previews, CancelChangesNothing)
{
    Fixture f;
    auto before = Copy(f.image.get());
    f.proc.SaveUndoCaptioned("earlier");
    uint8_t stored[TIPDialogParams::BlockSize], after[TIPDialogParams::BlockSize];
    f.proc.IPDialogParams.ToBlock(stored);
    const bool ok = RunDialog(f.proc, IEPreviewBit(peAll), [&](TfPreviews& form) {
        form.LockPreview->setChecked(true);
        SetControl(form.Control(peContrast, "CONTRAST_BRIGHTNESS"), 50);
        form.CancelButton->click();
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(SamePixels(f.image.get(), before.get()));
    EXPECT_EQ(f.proc.GetUndoCount(), 1);
    EXPECT_EQ(f.proc.PreviewsParams, 0);
    f.proc.IPDialogParams.ToBlock(after);
    EXPECT_EQ(0, std::memcmp(stored, after, sizeof stored));
}

// A contrast page left untouched still records one captioned entry, while the pixels stay equal to
// the snapshot.
TEST(Previews, OkWithNeutralContrastStillRecordsOneEntry)
{
    Fixture f;
    auto before = Copy(f.image.get());
    ASSERT_TRUE(RunDialog(f.proc, IEPreviewBit(peContrast), [](TfPreviews& form) { form.OkButton->click(); }));
    EXPECT_EQ(f.proc.GetUndoCount(), 1);
    EXPECT_EQ(f.proc.GetUndoCaptions(0), "Contrast/Brightness");
    EXPECT_TRUE(SamePixels(f.image.get(), before.get()));
}

// "<<" commits one page to the source; OK then adds the next page's effect,
// and the pages' values are kept for the next showing while a page never
// opened keeps what it held.
TEST(Previews, ChainingCaptionsBothPagesAndStoresTheirValues)
{
    // WAVE_AMPLITUDE 33 is set for a page that is never opened, and the default-lock bit makes
    // LockPreview start checked.
    Fixture f;
    auto before = Copy(f.image.get());
    f.proc.IPDialogParams.WAVE_AMPLITUDE = 33;
    f.proc.PreviewsParams = 1u << prppDefaultLockPreview;
    ASSERT_TRUE(RunDialog(f.proc, IEPreviewBit(peAll), [&](TfPreviews& form) {
        EXPECT_TRUE(form.LockPreview->isChecked());
        form.SetActiveEffect(peHSL);
        SetControl(form.Control(peHSL, "HSL_H"), 45);
        // CopyButton commits the HSL change to the source before the RGB page is edited.
        form.CopyButton->click();
        form.SetActiveEffect(peRGB);
        SetControl(form.Control(peRGB, "RGB_R"), -80);
        form.OkButton->click();
    }));
    // The undo caption joins both pages with a comma. The stored values keep RGB_R, while HSL_H
    // reads 0.
    EXPECT_EQ(f.proc.GetUndoCaptions(0), "HSL adjust,RGB adjust");
    EXPECT_EQ(f.proc.IPDialogParams.RGB_R, -80);
    // The HSL page was refilled from the stored values after "<<".
    EXPECT_EQ(f.proc.IPDialogParams.HSL_H, 0);
    EXPECT_EQ(f.proc.IPDialogParams.WAVE_AMPLITUDE, 33);
    // Applying HSL and then RGB to the snapshot, with both values set, must reproduce the final
    // image.
    TIPDialogParams p;
    p.HSL_H = 45;
    p.RGB_R = -80;
    TIEPreviewExtras x;
    TProgressRec progress;
    IEApplyPreviewPage(before.get(), peHSL, p, x, progress);
    IEApplyPreviewPage(before.get(), peRGB, p, x, progress);
    EXPECT_TRUE(SamePixels(f.image.get(), before.get()));
}

// Unlocked, moving RGB_B leaves the result view as it was until PreviewButton applies the change.
TEST(Previews, WithoutLockThePreviewWaitsForThePreviewButton)
{
    Fixture f;
    RunDialog(f.proc, IEPreviewBit(peRGB), [&](TfPreviews& form) {
        form.LockPreview->setChecked(false);
        auto plain = Copy(form.VivezUz2->GetIEBitmap());
        SetControl(form.Control(peRGB, "RGB_B"), 100);
        EXPECT_TRUE(SamePixels(form.VivezUz2->GetIEBitmap(), plain.get()));
        form.PreviewButton->click();
        EXPECT_FALSE(SamePixels(form.VivezUz2->GetIEBitmap(), plain.get()));
    });
}

// A selection: only the masked pixels change; a page that changes the size
// (Rotate) copies what the box and the result share, never past them; a
// selection of the whole image is the whole-image path.
TEST(Previews, ResultGoesThroughTheSelection)
{
    // kind 0 adjusts RGB inside an ellipse, kind 1 rotates by 9000 inside a rectangle, and kind 2
    // rotates with the whole 80×60 image selected, ending at 60×80.
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        auto image = Picture(80, 60);
        TVivezUzView view;
        view.SetSelectionBase(iesbBitmap);
        view.GetIEBitmap()->Assign(image.get());
        view.Update();
        TVivezUzProc& proc = *view.GetVivezUzProc();
        proc.SetUndoLocation(ieMemory);
        if (kind == 0)
            view.SelectEllipse(40, 30, 40, 30);
        else if (kind == 1)
            view.Select(10, 10, 60, 30);
        else
            view.Select(0, 0, 80, 60);
        auto before = Copy(view.GetIEBitmap());
        const TPreviewEffect page = kind == 0 ? peRGB : peRotate;
        ASSERT_TRUE(RunDialog(proc, IEPreviewBit(page), [&](TfPreviews& form) {
            if (page == peRGB)
                SetControl(form.Control(peRGB, "RGB_R"), 120);
            else
                SetControl(form.Control(peRotate, "ROTATE_ANGLE"), 9000);
            form.OkButton->click();
        }));
        TIEBitmap* after = view.GetIEBitmap();
        TIEMask* mask = view.SelectionMask();
        if (kind == 2) {
            EXPECT_EQ(after->GetWidth(), 60);
            EXPECT_EQ(after->GetHeight(), 80);
            continue;
        }
        // With a partial selection the image keeps its 80-pixel width. Every pixel outside the
        // mask must match the snapshot, and at least one inside must differ.
        ASSERT_EQ(after->GetWidth(), 80);
        int changedInside = 0;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x) {
                const TRGB p = after->GetPixels_ie24RGB(x, y), q = before->GetPixels_ie24RGB(x, y);
                const bool same = p.r == q.r && p.g == q.g && p.b == q.b;
                if (!mask->IsPointInside(x, y))
                    EXPECT_TRUE(same) << x << "," << y;
                else
                    changedInside += !same;
            }
        EXPECT_GT(changedInside, 0);
    }
}

// Without a selection, -9000 turns the 96×64 picture into 64×96.
TEST(Previews, NoSelectionRotateGivesTheRotatedSize)
{
    Fixture f;
    ASSERT_TRUE(RunDialog(f.proc, IEPreviewBit(peRotate), [](TfPreviews& form) {
        SetControl(form.Control(peRotate, "ROTATE_ANGLE"), -9000);
        form.OkButton->click();
    }));
    EXPECT_EQ(f.image->GetWidth(), 64);
    EXPECT_EQ(f.image->GetHeight(), 96);
}

TEST(Previews, ABadFilterFileKeepsTheKernel)
{
    Fixture f;
    // The file holds 16 bytes, given by explicit length, that do not form a valid filter.
    const std::string name = ::testing::TempDir() + "previews_bad.flt";
    ReplaceFileContents(name, std::string("\x02\x03\x03 not a filter", 16));
    RunDialog(f.proc, IEPreviewBit(peUserFilt), [&](TfPreviews& form) {
        // After the kernel entry is set to 4, a bad file and a missing file both return a
        // non-empty message and leave the kernel and its spin box as they were.
        SetControl(form.Control(peUserFilt, "USERFILTER_VALUES22"), 4);
        const TGraphFilter held = form.Values.USERFILTER;
        EXPECT_NE(form.LoadFilterFile(name), "");
        EXPECT_NE(form.LoadFilterFile(name + ".missing"), "");
        EXPECT_TRUE(form.Values.USERFILTER == held);
        EXPECT_EQ(static_cast<QSpinBox*>(form.Control(peUserFilt, "USERFILTER_VALUES22"))->value(), 4);
    });
    std::remove(name.c_str());
}

// A filter file that cannot be read or written is said in a message under
// the file dialog's title, both in the dialog's language.
TEST(Previews, FilterFilesThatFailAreSaid)
{
    // Loading picks a file that is not a filter, and saving picks a path that cannot be written,
    // so both fail with German texts.
    Fixture f;
    f.proc.MsgLanguage = msGerman;
    const std::string bad = ::testing::TempDir() + "previews_not_a_filter.flt";
    ReplaceFileContents(bad, "not a filter at all, too long for one");
    std::vector<std::string> names{bad, "/proc/self/previews.flt"};
    std::vector<std::string> dialogs, boxes;
    RunDialog(f.proc, IEPreviewBit(peUserFilt), [&](TfPreviews& form) {
        const TGraphFilter held = form.Values.USERFILTER;
        // Polls every 20 ms for the current modal widget. A file dialog has its title recorded and
        // takes the next name; a message box has "title: text" recorded. Each is accepted so that
        // the button's click returns, and the timer stops when it leaves scope.
        QTimer script;
        script.setInterval(20);
        QObject::connect(&script, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (auto* d = qobject_cast<QFileDialog*>(w); d && !names.empty()) {
                dialogs.push_back(d->windowTitle().toStdString());
                d->selectFile(QString::fromStdString(names.front()));
                names.erase(names.begin());
                static_cast<QDialog*>(d)->accept();
            } else if (auto* b = qobject_cast<QMessageBox*>(w)) {
                boxes.push_back(b->windowTitle().toStdString() + ": " + b->text().toStdString());
                b->accept();
            }
        });
        script.start();
        form.findChild<QPushButton*>("LoadButton")->click();
        form.findChild<QPushButton*>("SaveButton")->click();
        EXPECT_TRUE(form.Values.USERFILTER == held);
    });
    std::remove(bad.c_str());
    // The file dialogs carry the load and save filter words as titles. Each message starts with
    // the matching title and ": " (rfind at position 0 tests the prefix) and names the file.
    EXPECT_EQ(dialogs, (std::vector{iemsg(IEMSG_LOADFILTER, msGerman), iemsg(IEMSG_SAVEFILTER, msGerman)}));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rfind(iemsg(IEMSG_LOADFILTER, msGerman) + ": ", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find(bad), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1].rfind(iemsg(IEMSG_SAVEFILTER, msGerman) + ": ", 0), 0u) << boxes[1];
    EXPECT_NE(boxes[1].find("previews.flt"), std::string::npos) << boxes[1];
}

// With automatic conversion off a grey image cannot take the dialog's
// 24-bit result: the dialog is not offered and nothing is recorded.
TEST(Previews, AGreyImageWithoutConversionIsRefused)
{
    TIEBitmap grey;
    grey.SetLocation(ieMemory);
    grey.Allocate(32, 24, ie8g);
    grey.Fill(100);
    TVivezUzProc proc;
    proc.SetAttachedIEBitmap(&grey);
    proc.SetUndoLocation(ieMemory);
    proc.SetAutoConvertFormat(false);
    bool shown = false;
    proc.OnPreview = [&](TObject*, QObject* form) {
        shown = true;
        QTimer::singleShot(0, form, [form] { static_cast<TfPreviews*>(form)->OkButton->click(); });
    };
    // DoPreviews returns false before the handler runs, so the queued OK never fires; no undo
    // entry is made and the format stays ie8g.
    EXPECT_FALSE(proc.DoPreviews(IEPreviewBit(peContrast)));
    EXPECT_FALSE(shown);
    EXPECT_EQ(proc.GetUndoCount(), 0);
    EXPECT_EQ(grey.GetPixelFormat(), ie8g);
}

// A zone stored by an earlier showing is selected in the spectrum when the
// FFT page opens again, the spectrum can be zoomed, and OK keeps the zone.
TEST(Previews, TheFourierPagesStoredZoneIsTheLiveSelection)
{
    Fixture f;
    TIPDialogParams& p = f.proc.IPDialogParams;
    // Zone 40,30 to 60,50 is stored as if by an earlier showing.
    p.FFT_LEFT = 40, p.FFT_TOP = 30, p.FFT_RIGHT = 60, p.FFT_BOTTOM = 50;
    RunDialog(f.proc, IEPreviewBit(peFFT), [&](TfPreviews& form) {
        form.LockPreview->setChecked(true);
        // Once the preview is updated, the spectrum allows zoom and selection and its mask bounds
        // equal the stored zone; OK keeps the zone unchanged.
        form.UpdatePreview();
        EXPECT_TRUE(form.SpectrumView->MouseInteract() & IEMouseBit(miZoom));
        EXPECT_TRUE(form.SpectrumView->MouseInteract() & IEMouseBit(miSelect));
        ASSERT_TRUE(form.SpectrumView->Selected());
        const TIEMask* m = form.SpectrumView->SelectionMask();
        EXPECT_EQ((std::array{m->X1, m->Y1, m->X2, m->Y2}), (std::array{40, 30, 60, 50}));
        form.OkButton->click();
    });
    EXPECT_EQ((std::array{p.FFT_LEFT, p.FFT_TOP, p.FFT_RIGHT, p.FFT_BOTTOM}), (std::array{40, 30, 60, 50}));
}

// With German set, the lock box, the first tab, the wave reflect box and a label ending in ":"
// carry German words, while the HSV tab keeps "HSV".
TEST(Previews, TextsFollowTheLanguage)
{
    Fixture f;
    f.proc.MsgLanguage = msGerman;
    RunDialog(f.proc, IEPreviewBit(peAll), [](TfPreviews& form) {
        EXPECT_EQ(form.LockPreview->text().toStdString(), iemsg(IEMSG_LOCKPREVIEW, msGerman));
        EXPECT_EQ(form.PageControl1->tabText(0).toStdString(), iemsg(IEMSG_CONTRAST, msGerman));
        EXPECT_EQ(form.PageControl1->tabText(1).toStdString(), "HSV");
        EXPECT_EQ(static_cast<QCheckBox*>(form.Control(peWave, "WAVE_REFLECT"))->text().toStdString(),
                  iemsg(IEMSG_REFLECTIVE, msGerman));
        bool refraction = false;
        for (QLabel* l : form.findChildren<QLabel*>())
            refraction |= l->text().toStdString() == iemsg(IEMSG_REFRACTION, msGerman) + ":";
        EXPECT_TRUE(refraction);
    });
}

// The colour boxes and clicks in the result view: the HSV offsets are the
// new colour less the base one, a left click takes the base colour from the
// result's pixel, a click on the lens page moves the lens there, and the
// equalization levels change only the ticked channels.
TEST(Previews, ColourBoxesClicksAndChannels)
{
    Fixture f;
    RunDialog(f.proc, IEPreviewBit(peAll), [&](TfPreviews& form) {
        // Base red has hue 0, so a new hue of 300 gives -60 rather than 300: the hue offset is
        // taken the short way round the circle. Saturation and value offsets are plain
        // differences. OnChange is called directly to run the handler.
        form.SetActiveEffect(peHSV);
        form.BaseColorBox->SetRGB(255, 0, 0);
        form.NewColorBox->SetHue(300);
        form.NewColorBox->SetSat(40);
        form.NewColorBox->SetVal(70);
        form.NewColorBox->OnChange(form.NewColorBox);
        EXPECT_EQ(form.Values.HSV_H, -60);
        EXPECT_EQ(form.Values.HSV_S, 40 - form.BaseColorBox->Sat());
        EXPECT_EQ(form.Values.HSV_V, 70 - form.BaseColorBox->Val());

        TVivezUzView* r = form.VivezUz2;
        // A click on the result at bitmap point (5,7) sets the base colour's hue and value to that
        // pixel's, as a probe box computes them.
        const int32_t sx = r->XBmp2Scr(5), sy = r->YBmp2Scr(7);
        form.ResultClick(sx, sy);
        const TRGB pixel = r->GetIEBitmap()->GetPixels_ie24RGB(r->XScr2Bmp(sx), r->YScr2Bmp(sy));
        THSVBox probe;
        probe.SetRGB(pixel.r, pixel.g, pixel.b);
        EXPECT_EQ(form.BaseColorBox->Hue(), probe.Hue());
        EXPECT_EQ(form.BaseColorBox->Val(), probe.Val());

        form.SetActiveEffect(peLens);
        TVivezUzView* s = form.VivezUz1;
        // On the lens page, a click 40,30 screen pixels past the first view's offset sets
        // LENS_LEFT to trunc(100/zoom*40) plus ViewX; at zoom 50 that is 80 plus ViewX.
        form.ResultClick(s->OffX() + 40, s->OffY() + 30);
        EXPECT_EQ(form.Values.LENS_LEFT, int32_t(std::trunc(100 / s->Zoom() * 40)) + s->ViewX());
        EXPECT_EQ(form.Values.LENS_TOP, int32_t(std::trunc(100 / s->Zoom() * 30)) + s->ViewY());

        // The histogram reads the result view's processor. Gray (index 3) starts ticked; with only
        // red ticked, grip 1 at 200 changes EQUP.r alone, leaving g and b at 255.
        form.SetActiveEffect(peEqualize);
        EXPECT_EQ(form.HistogramBox->AttachedVivezUzProc(), form.VivezUz2->GetVivezUzProc());
        EXPECT_TRUE(form.EqualizeChannels[3]->isChecked());
        form.EqualizeChannels[3]->setChecked(false);
        form.EqualizeChannels[0]->setChecked(true);
        form.EqualizeRuler->SetGripsPos(1, 200);
        EXPECT_EQ(form.Values.EQUALIZATION_EQUP.r, 200);
        EXPECT_EQ(form.Values.EQUALIZATION_EQUP.g, 255);
        EXPECT_EQ(form.Values.EQUALIZATION_EQUP.b, 255);
    });
}

// The equalization rulers: under the histogram's plot, the grips give the
// ticked channels' bytes of the low and high colours, the second grip never
// goes left of the first, and a move re-applies the locked preview.
TEST(Previews, EqualizationRulersSetTheLevels)
{
    // Both rulers span from the histogram's plot left to its right edge, and grip 0 is grey
    // 0x808080. The threshold grips start at the red bytes of the threshold values.
    Fixture f;
    RunDialog(f.proc, IEPreviewBit(peEqualize), [&](TfPreviews& form) {
        form.LockPreview->setChecked(true);
        TRulerBox* t = form.ThresholdRuler;
        TRulerBox* e = form.EqualizeRuler;
        THistogramBox* h = form.HistogramBox;
        ASSERT_GT(h->PlotLeft(), h->x());
        for (TRulerBox* r : {t, e}) {
            EXPECT_EQ(r->x(), h->PlotLeft());
            EXPECT_EQ(r->x() + r->width(), h->x() + h->width());
            EXPECT_EQ(r->GetGripsCol(0), 0x808080);
        }
        EXPECT_EQ(t->GetGripsKind(1), gkArrow2);
        EXPECT_EQ(t->GetGripsPos(0), form.Values.EQUALIZATION_THRESHOLDDOWN.r);
        EXPECT_EQ(t->GetGripsPos(1), form.Values.EQUALIZATION_THRESHOLDUP.r);

        // Gray ticked: all three channels, truncated.
        auto before = Copy(form.VivezUz2->GetIEBitmap());
        // With Gray ticked, 100.7 truncates to 100 in all three channels, and the locked preview
        // is re-applied to equal the reference on the plain copy.
        t->SetGripsPos(0, 100.7);
        EXPECT_EQ(form.Values.EQUALIZATION_THRESHOLDDOWN.r, 100);
        EXPECT_EQ(form.Values.EQUALIZATION_THRESHOLDDOWN.g, 100);
        EXPECT_EQ(form.Values.EQUALIZATION_THRESHOLDDOWN.b, 100);
        EXPECT_FALSE(SamePixels(form.VivezUz2->GetIEBitmap(), before.get()));
        auto expect = Copy(form.PlainPreview());
        TProgressRec progress;
        IEApplyPreviewPage(expect.get(), peEqualize, form.Values, form.Extras, progress);
        EXPECT_TRUE(SamePixels(form.VivezUz2->GetIEBitmap(), expect.get()));

        // Only green ticked; each grip dragged past the other pulls it along.
        form.EqualizeChannels[3]->setChecked(false);
        form.EqualizeChannels[1]->setChecked(true);
        const TRGB lo = form.Values.EQUALIZATION_EQDOWN;
        struct Move {
            int grip;
            double pos;
            int low, high;
        };
        // Traced with only green ticked: grip 1 to 120 gives 0 to 120. Grip 0 to 150 passes it and
        // pulls it up, giving 150 to 150. Grip 1 to 30 pulls grip 0 down, giving 30 to 30. Grip 0
        // to 10 leaves 10 to 30. Red and blue of the low colour stay as they were.
        for (const Move& m : {Move{1, 120, 0, 120}, Move{0, 150, 150, 150}, Move{1, 30, 30, 30}, Move{0, 10, 10, 30}}) {
            e->SetGripsPos(m.grip, m.pos);
            EXPECT_LE(e->GetGripsPos(0), e->GetGripsPos(1));
            EXPECT_EQ(form.Values.EQUALIZATION_EQDOWN.g, m.low) << m.grip << " " << m.pos;
            EXPECT_EQ(form.Values.EQUALIZATION_EQUP.g, m.high) << m.grip << " " << m.pos;
        }
        EXPECT_EQ(form.Values.EQUALIZATION_EQDOWN.r, lo.r);
        EXPECT_EQ(form.Values.EQUALIZATION_EQDOWN.b, lo.b);
        EXPECT_EQ(form.findChild<QLabel*>("EqualizeRulerValues")->text(), "10 - 30");
        form.OkButton->click();
    });
    // OK stores the last green low of 10 and the blue threshold of 100 set while Gray was ticked.
    EXPECT_EQ(f.proc.IPDialogParams.EQUALIZATION_EQDOWN.g, 10);
    EXPECT_EQ(f.proc.IPDialogParams.EQUALIZATION_THRESHOLDDOWN.b, 100);
}

// The component's preview font reaches the form's controls, the frames take
// their words between spaces, and the FFT page's bar follows the transform
// and is reset after it.
TEST(Previews, FontFramesAndFourierProgress)
{
    Fixture f;
    // Height -17 reaches the form as pixel size 17, and the italic style reaches its buttons and
    // labels.
    f.proc.PreviewFont.Height = -17;
    f.proc.PreviewFont.Style = FontStyleBit(fsItalic);
    RunDialog(f.proc, IEPreviewBit(peAll), [&](TfPreviews& form) {
        EXPECT_EQ(form.font().pixelSize(), 17);
        EXPECT_TRUE(form.OkButton->font().italic());
        EXPECT_EQ(form.findChild<QLabel*>()->font().pixelSize(), 17);

        const std::pair<TPreviewEffect, TMsgLanguageWords> frames[] = {
            {peUserFilt, IEMSG_FILTERVALUES}, {peUserFilt, IEMSG_PRESETS}, {peEqualize, IEMSG_HISTOGRAM},
            {peBumpMap, IEMSG_LIGHT},         {peLens, IEMSG_LENS},        {peWave, IEMSG_WAVE},
            {peMorph, IEMSG_MORPHFILTER},     {peRotate, IEMSG_FLIP},      {peFFT, IEMSG_SELECTTHEREGIONTOCLEAR},
        };
        // Each frame's title is the word padded with one space on each side, found exactly once on
        // its page.
        for (const auto& [page, word] : frames) {
            const QString title = QString::fromStdString(" " + iemsg(word, f.proc.MsgLanguage) + " ");
            int found = 0;
            for (QGroupBox* g : form.Page(page)->findChildren<QGroupBox*>())
                found += g->title() == title;
            EXPECT_EQ(found, 1) << title.toStdString();
        }

        // highest keeps the largest value the FFT bar reports while opening the page computes the
        // transform. The bar must have moved and must be back at 0 afterwards.
        int highest = 0;
        QObject::connect(form.FftProgress, &QProgressBar::valueChanged, [&](int v) { highest = std::max(highest, v); });
        form.SetActiveEffect(peFFT);
        ASSERT_NE(form.FourierImage(), nullptr);
        EXPECT_GT(highest, 0);
        EXPECT_EQ(form.FftProgress->value(), 0);
    });
}
