// The level, channel, colour, enhancement and hidden-data operations in the
// processing frame: with an elliptic selection every pixel outside it stays
// as it was, the operation leaves one undo entry with its caption, and Undo
// gives back the exact previous pixels.
#include <gtest/gtest.h>

#include <QWidget>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/view/vivezuzview.h"

namespace {

TRGB Rgb(int r, int g, int b)
{
    return TRGB{uint8_t(b), uint8_t(g), uint8_t(r)};
}

// Fills a 48 x 36 24-bit image from a linear congruential sequence with a fixed seed, so every
// call gives the same pixels. Blue is 200 - 3x + noise, which stays between 59 and 215 for x up to
// 47, so no channel wraps except the masked red and green.
void Pattern(TIEBitmap& b)
{
    b.Allocate(48, 36, ie24RGB);
    uint32_t n = 12345;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 48; ++x) {
            // noise takes bits 27..30 of n, so it runs 0..15; in the bright corner red is then
            // 230..245 and green 225..232.
            n = n * 1664525u + 1013904223u;
            const int noise = (n >> 27) & 15;
            // A reddish bright area (red eyes, near white), edges and gradients.
            if (x > 30 && y < 12)
                b.SetPixels_ie24RGB(x, y, Rgb(230 + noise, 225 + noise / 2, 215));
            else
                b.SetPixels_ie24RGB(x, y, Rgb((x * 5 + noise) & 255, (y * 7 + (x / 8) * 40) & 255, 200 - x * 3 + noise));
        }
}

// A view showing the pattern, selecting in bitmap coordinates.
struct TPatternView {
    // Host is declared before View so it exists when View is constructed with it as parent, and
    // Image is read from the finished View.
    std::unique_ptr<QWidget> Host = std::make_unique<QWidget>();
    TVivezUzView* View = new TVivezUzView(Host.get());
    TIEBitmap* Image = View->GetIEBitmap();
    TPatternView()
    {
        View->setGeometry(0, 0, 120, 120);
        // Selection coordinates are taken as bitmap pixels, so the mask can be checked with the
        // same x, y as the pixel loops.
        View->SetSelectionBase(iesbBitmap);
        Pattern(*Image);
        View->Update();
    }
};

// Caption is both the undo caption the operation must leave and the name of its test instance.
struct TOperation {
    const char* Caption;
    std::function<void(TVivezUzProc&)> Run;
};

// Captions become gtest parameter names, so each must be unique and made only of letters, digits
// and underscores.
const TOperation Operations[] = {
    {"Threshold", [](TVivezUzProc& p) { p.Threshold(Rgb(80, 80, 80), Rgb(160, 160, 160), Rgb(0, 0, 0), Rgb(255, 255, 255)); }},
    {"Threshold2", [](TVivezUzProc& p) { p.Threshold2(40, 200); }},
    {"CastColorRange", [](TVivezUzProc& p) { p.CastColorRange(Rgb(0, 0, 0), Rgb(128, 255, 255), Rgb(1, 2, 3)); }},
    {"HistEqualize", [](TVivezUzProc& p) { p.HistEqualize(Rgb(30, 30, 30), Rgb(200, 200, 200)); }},
    {"HistAutoEqualize", [](TVivezUzProc& p) { p.HistAutoEqualize(); }},
    {"DisposeChannels", [](TVivezUzProc& p) { p.DisposeChannels("RGB"); }},
    {"ShiftChannel", [](TVivezUzProc& p) { p.ShiftChannel(3, 2, 1, -1); }},
    {"SetTransparentColors", [](TVivezUzProc& p) { p.SetTransparentColors(Rgb(0, 0, 0), Rgb(255, 128, 255), 0); }},
    {"Colorize", [](TVivezUzProc& p) { p.Colorize(200, 60, 1); }},
    {"WhiteBalance_coef", [](TVivezUzProc& p) { p.WhiteBalance_coef(1.3, 0.8, 1.1); }},
    {"WhiteBalance_GrayWorld", [](TVivezUzProc& p) { p.WhiteBalance_GrayWorld(); }},
    {"WhiteBalance_WhiteAt", [](TVivezUzProc& p) { p.WhiteBalance_WhiteAt(20, 18); }},
    {"WhiteBalance_AutoWhite", [](TVivezUzProc& p) { p.WhiteBalance_AutoWhite(); }},
    {"AdjustGainOffset", [](TVivezUzProc& p) { p.AdjustGainOffset(); }},
    {"RemoveRedEyes", [](TVivezUzProc& p) { p.RemoveRedEyes(); }},
    {"AdjustSaturation", [](TVivezUzProc& p) { p.AdjustSaturation(-60); }},
    {"AdjustTint", [](TVivezUzProc& p) { p.AdjustTint(90); }},
    {"AdjustLumSatHistogram", [](TVivezUzProc& p) { p.AdjustLumSatHistogram(0.5, 0.7); }},
    {"AutoVivezUzhance1", [](TVivezUzProc& p) { p.AutoVivezUzhance1(12, 60, 50, 2); }},
    {"AutoVivezUzhance2", [](TVivezUzProc& p) { p.AutoVivezUzhance2(3, 2, 1.5, 10, false); }},
    {"AutoSharp", [](TVivezUzProc& p) { p.AutoSharp(40, 0.99); }},
};

// The parameter is an index into Operations.
class SelectedOps : public ::testing::TestWithParam<int> {};

TEST_P(SelectedOps, OutsideUnchangedAndUndoExact)
{
    const TOperation& op = Operations[GetParam()];
    SCOPED_TRACE(op.Caption);
    // A fresh view per instance means the undo list starts empty, so exactly one entry can be
    // required below.
    TPatternView v;
    TVivezUzView* view = v.View;
    TIEBitmap* image = v.Image;
    view->SelectEllipse(26, 16, 30, 22);
    ASSERT_TRUE(view->Selected());
    TIEMask* mask = view->SelectionMask();
    TIEBitmap before;
    // The copy is taken after selecting and before the operation, so it holds the pixels Undo must
    // give back.
    before.Assign(image);
    TVivezUzProc& proc = *view->GetVivezUzProc();
    op.Run(proc);
    ASSERT_EQ(proc.GetUndoCount(), 1);
    EXPECT_EQ(proc.GetUndoCaptions(0), op.Caption);
    ASSERT_EQ(image->GetWidth(), 48);
    int changedInside = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 48; ++x) {
            const bool same = before.GetPixels_ie24RGB(x, y) == image->GetPixels_ie24RGB(x, y);
            if (!mask->IsPointInside(x, y)) {
                ASSERT_TRUE(same) << x << "," << y;
            } else {
                // Counted only to prove the operation did something inside the ellipse.
                changedInside += !same;
            }
        }
    // This operation writes the alpha channel instead of the colours, so pixels outside the mask
    // must stay fully opaque at 255.
    if (std::string(op.Caption) == "SetTransparentColors") {
        ASSERT_TRUE(image->GetHasAlphaChannel());
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 48; ++x)
                ASSERT_TRUE(mask->IsPointInside(x, y) || image->GetAlphaChannel()->GetPixels_ie8(x, y) == 255)
                    << x << "," << y;
    } else {
        // Without this an operation that did nothing would pass the outside and Undo checks.
        EXPECT_GT(changedInside, 0) << "the operation changed nothing";
    }
    proc.Undo();
    // Each row is compared over exactly 48 * 3 bytes, the pixel data of a 24-bit row.
    for (int y = 0; y < 36; ++y)
        ASSERT_EQ(std::memcmp(before.GetScanLine(y), image->GetScanLine(y), 48 * 3), 0) << y;
}

// One instance per entry of Operations, from index 0 up to its size.
INSTANTIATE_TEST_SUITE_P(Frame, SelectedOps, ::testing::Range(0, int(std::size(Operations))),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(Operations[info.param].Caption); });

TEST(SelectedOpsWhole, HiddenDataUndoesExactly)
{
    TIEBitmap image;
    Pattern(image);
    TIEBitmap before;
    before.Assign(&image);
    TVivezUzProc proc;
    proc.SetAttachedIEBitmap(&image);
    // The return value is the length of the 7-character text.
    ASSERT_EQ(proc.WriteHiddenText("undo me"), 7);
    EXPECT_EQ(proc.GetUndoCaptions(0), "WriteHiddenData");
    proc.Undo();
    for (int y = 0; y < 36; ++y)
        ASSERT_EQ(std::memcmp(before.GetScanLine(y), image.GetScanLine(y), 48 * 3), 0) << y;
    proc.ClearAllUndo();
}

TEST(SelectedOpsWhole, WhiteAtOutsideTheSelectionChangesNothing)
{
    // The point is moved into the selection's box; one outside it (or
    // outside the image) picks no pixel.
    TPatternView v;
    TVivezUzView* view = v.View;
    TIEBitmap* image = v.Image;
    view->Select(10, 10, 20, 20);
    TIEBitmap before;
    before.Assign(image);
    // The points lie above and left of the box, right of it, far left of the image and far beyond
    // both edges; none may change a pixel.
    for (auto [x, y] : {std::pair{5, 5}, {30, 15}, {-100000, 7}, {2000000000, 2000000000}})
        view->GetVivezUzProc()->WhiteBalance_WhiteAt(x, y);
    for (int y = 0; y < 36; ++y)
        ASSERT_EQ(std::memcmp(before.GetScanLine(y), image->GetScanLine(y), 48 * 3), 0) << y;
    // Inside the box: the pixel at (15, 15) of the image becomes the brightest.
    view->GetVivezUzProc()->WhiteBalance_WhiteAt(15, 15);
    // (15, 15) lies inside the 10..20 box, so here the image must change.
    EXPECT_FALSE(before.GetPixels_ie24RGB(15, 15) == image->GetPixels_ie24RGB(15, 15));
    view->GetVivezUzProc()->ClearAllUndo();
}

}  // namespace
