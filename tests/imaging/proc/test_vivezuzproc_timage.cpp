// The processing component on a framework image control: it works on the
// control's picture bitmap, marks it modified so the control repaints, and
// lets go of it when detached, replaced or destroyed.
#include <gtest/gtest.h>

#include <memory>

#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc.h"
#include "platform/gui/ImageControl.h"

namespace {

void Fill(TBitmap* b, TColor colour)
{
    b->SetPixelFormat(pf24bit);
    b->SetSize(6, 4);
    b->Canvas()->Brush.Color = colour;
    b->Canvas()->FillRect(TRect{0, 0, 6, 4});
}

}  // namespace

TEST(ProcImageControl, OperationsChangeThePictureAndMarkItModified)
{
    TImage image;
    TBitmap* b = image.Picture()->Bitmap();
    Fill(b, 0x102030);
    int changes = 0;
    image.Picture()->OnChange = [&](TObject*) { ++changes; };
    TVivezUzProc proc;
    proc.SetAutoUndo(false);
    proc.SetTImage(&image);
    EXPECT_EQ(proc.AttachedTImage(), &image);
    EXPECT_EQ(proc.AttachedBitmap(), b);
    EXPECT_EQ(proc.IEBitmap()->GetWidth(), 6);

    b->SetModified(false);
    changes = 0;
    proc.Negative();
    EXPECT_EQ(b->PixelColor(5, 3), TColor(0xEFDFCF));
    EXPECT_TRUE(b->Modified());
    EXPECT_GE(changes, 1);
}

TEST(ProcImageControl, OtherAttachmentsReplaceTheControl)
{
    TImage image;
    Fill(image.Picture()->Bitmap(), clRed);
    TVivezUzProc proc;
    proc.SetTImage(&image);
    // A nil bitmap while a control is attached changes nothing.
    proc.SetAttachedIEBitmap(nullptr);
    proc.SetAttachedBitmap(nullptr);
    EXPECT_EQ(proc.AttachedTImage(), &image);
    EXPECT_EQ(proc.IEBitmap()->GetWidth(), 6);

    TBitmap other;
    Fill(&other, clBlue);
    proc.SetAttachedBitmap(&other);
    EXPECT_EQ(proc.AttachedTImage(), nullptr);
    EXPECT_EQ(proc.AttachedBitmap(), &other);

    TIEBitmap bare(3, 3, ie24RGB);
    proc.SetTImage(&image);
    proc.SetAttachedIEBitmap(&bare);
    EXPECT_EQ(proc.AttachedTImage(), nullptr);
    EXPECT_EQ(proc.IEBitmap(), &bare);

    // Taking a control never overwrites the caller's bitmap it worked on.
    proc.SetTImage(&image);
    EXPECT_EQ(bare.GetWidth(), 3);
    EXPECT_NE(bare.GetLocation(), ieTBitmap);
    EXPECT_EQ(proc.IEBitmap()->GetWidth(), 6);
}

TEST(ProcImageControl, DetachingFreesOnlyTheControlsPixels)
{
    TImage image;
    Fill(image.Picture()->Bitmap(), clRed);
    TVivezUzProc proc;
    proc.SetTImage(&image);
    proc.SetTImage(nullptr);
    EXPECT_EQ(proc.AttachedTImage(), nullptr);
    EXPECT_EQ(proc.AttachedBitmap(), nullptr);
    EXPECT_EQ(proc.IEBitmap()->GetWidth(), 0);
    EXPECT_EQ(image.Picture()->Bitmap()->Width(), 6);  // the control keeps its picture

    // Without a control attached, nil leaves the image alone.
    TIEBitmap bare(3, 3, ie24RGB);
    proc.SetAttachedIEBitmap(&bare);
    proc.SetTImage(nullptr);
    EXPECT_EQ(bare.GetWidth(), 3);
}

TEST(ProcImageControl, DestroyedControlIsForgotten)
{
    auto image = std::make_unique<TImage>();
    Fill(image->Picture()->Bitmap(), clRed);
    TVivezUzProc proc;
    proc.SetTImage(image.get());
    image.reset();
    EXPECT_EQ(proc.AttachedTImage(), nullptr);
    EXPECT_EQ(proc.AttachedBitmap(), nullptr);
    // Nothing of the dead bitmap is touched.
    proc.Negative();
    EXPECT_EQ(proc.IEBitmap()->GetWidth(), 0);
}

TEST(ProcImageControl, UpdateMarksAnAttachedBitmapModified)
{
    TBitmap b;
    Fill(&b, clRed);
    b.SetModified(false);
    TVivezUzProc proc;
    proc.SetAttachedBitmap(&b);
    proc.Update();
    EXPECT_TRUE(b.Modified());
}
