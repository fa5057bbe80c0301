// The convolution, morphology, noise, median and Wallis operations in the
// processing frame: an elliptic selection confines each, and Undo gives back
// the exact pixels.
#include <gtest/gtest.h>

#include <QWidget>

#include <functional>
#include <memory>
#include <random>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_filters.h"
#include "imaging/view/vivezuzview.h"
#include "tests/imaging/proc/proc_oracle.h"

namespace {

// Builds a view under a host widget with a 40 x 30 image and an elliptic selection. Host is
// declared before View, so it already exists when View's initialiser gives it as the Qt parent;
// destroying Host then also deletes the view.
struct TEllipseView {
    std::unique_ptr<QWidget> Host = std::make_unique<QWidget>();
    TVivezUzView* View = new TVivezUzView(Host.get());
    explicit TEllipseView(TIEPixelFormat format)
    {
        View->setGeometry(0, 0, 100, 100);
        View->SetLegacyBitmap(false);
        View->SetSelectionBase(iesbBitmap);
        TIEBitmap* b = View->GetIEBitmap();
        if (format == ie24RGB) {
            NoiseImage(*b, 40, 30, 21, false);
        } else {
            b->Allocate(40, 30, ie1g);
            // A fixed seed gives the same specks on every run. The specks on both halves give the
            // 1-bit morphology and noise operations something to change inside the ellipse.
            std::mt19937 rng(3);
            // Mostly black with white specks, white on the right with black ones.
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x)
                    b->SetPixels_ie1g(x, y, (x < 20) == (rng() % 9 == 0));
        }
        View->Update();
        View->SelectEllipse(20, 15, 24, 16);
    }
};

// Each case gets a fresh view and runs one operation through the view's processor. Every pixel
// outside the selection mask must be unchanged, at least one pixel must change, and Undo must give
// back every original pixel.
TEST(FilterFrame, SelectionConfinesAndUndoRestores)
{
    struct Case {
        const char* Name;
        TIEPixelFormat Format;
        std::function<void(TVivezUzProc&)> Run;
    };
    const Case cases[] = {
        {"ApplyFilter", ie24RGB, [](TVivezUzProc& p) { p.ApplyFilterPreset(2); }},
        {"Maximum", ie24RGB, [](TVivezUzProc& p) { p.Maximum(1); }},
        {"Minimum", ie24RGB, [](TVivezUzProc& p) { p.Minimum(2); }},
        {"Opening", ie24RGB, [](TVivezUzProc& p) { p.Opening(1); }},
        {"Closing", ie24RGB, [](TVivezUzProc& p) { p.Closing(1); }},
        {"MedianFilter", ie24RGB, [](TVivezUzProc& p) { p.MedianFilter(3, 3, 50, 0, 0, 0, mfMedianFilter); }},
        {"MedianFilter sharpen", ie24RGB, [](TVivezUzProc& p) { p.MedianFilter(5, 5, 50, 0, 30, 0, mfSharpen); }},
        {"MedianFilter edges", ie24RGB,
         [](TVivezUzProc& p) { p.MedianFilter(3, 3, 50, 40, 0, 50, mfEdgeExtract); }},
        {"WallisFilter", ie24RGB, [](TVivezUzProc& p) { p.WallisFilter(10, 10, 50, 50, 2, 50, 50, false); }},
        {"Maximum 1-bit", ie1g, [](TVivezUzProc& p) { p.Maximum(3); }},
        {"Closing 1-bit", ie1g, [](TVivezUzProc& p) { p.Closing(3); }},
        {"RemoveIsolatedPixels", ie1g, [](TVivezUzProc& p) { p.RemoveIsolatedPixels(1, 1); }},
        {"RemoveNoise", ie1g, [](TVivezUzProc& p) { p.RemoveNoise(4, false); }},
    };
    for (const Case& c : cases) {
        TEllipseView v(c.Format);
        TIEBitmap* b = v.View->GetIEBitmap();
        // The original pixels are copied in the case's own format, so GetPixels compares like with
        // like for 1-bit images as well as 24-bit ones.
        TIEBitmap before;
        before.Allocate(40, 30, c.Format);
        b->CopyRectTo(&before, 0, 0, 0, 0, 40, 30);
        TVivezUzProc* proc = v.View->GetVivezUzProc();
        // The limit is set before the run, so the operation's prior state is kept for the Undo
        // below.
        proc->SetUndoLimit(2);
        ASSERT_TRUE(v.View->Selected());
        TIEMask* mask = v.View->SelectionMask();
        // An empty mask would leave the confinement check with nothing to test against.
        ASSERT_FALSE(mask->IsEmpty());
        c.Run(*proc);
        // The operation must not change the format; otherwise the pixel comparisons against the
        // copy would mean nothing.
        ASSERT_EQ(b->GetPixelFormat(), c.Format) << c.Name;
        int changed = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool same = b->GetPixels(x, y) == before.GetPixels(x, y);
                if (!mask->IsPointInside(x, y)) {
                    ASSERT_TRUE(same) << c.Name << ": outside the selection at " << x << "," << y;
                }
                changed += same ? 0 : 1;
            }
        // Without this check, an operation that did nothing at all would pass the confinement
        // check.
        EXPECT_GT(changed, 0) << c.Name;
        proc->Undo();
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_TRUE(b->GetPixels(x, y) == before.GetPixels(x, y)) << c.Name << ": undo at " << x << "," << y;
        proc->ClearAllUndo();
    }
}

}  // namespace
