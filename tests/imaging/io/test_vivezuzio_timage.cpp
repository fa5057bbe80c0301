// The input/output component on a framework image control: a load fills the
// control's picture bitmap and marks it modified; detaching, replacing and
// destroying the control let go of it.
#include <gtest/gtest.h>

#include <memory>

#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "platform/gui/ImageControl.h"
#include "tests/platform/TestFiles.h"

TEST(IOImageControl, LoadFillsThePictureAndSaveWritesIt)
{
    TScratchDir dir;
    const std::string file = dir.Path() + "/rose.png";
    ASSERT_EQ(std::system(("/usr/bin/convert rose: " + file).c_str()), 0);

    TImage image;
    TBitmap* b = image.Picture()->Bitmap();
    int changes = 0;
    image.Picture()->OnChange = [&](TObject*) { ++changes; };
    TVivezUzIO io;
    io.SetTImage(&image);
    EXPECT_EQ(io.AttachedTImage(), &image);
    EXPECT_EQ(io.AttachedBitmap(), b);
    io.LoadFromFile(file);
    EXPECT_EQ(b->Width(), 70);
    EXPECT_EQ(b->Height(), 46);
    EXPECT_TRUE(b->Modified());
    EXPECT_GE(changes, 1);

    // The control's pixels are what a save writes.
    b->Canvas()->Brush.Color = clLime;
    b->Canvas()->FillRect(TRect{0, 0, 70, 46});
    io.SaveToFile(dir.Path() + "/lime.png");
    TVivezUzIO reader;
    reader.LoadFromFile(dir.Path() + "/lime.png");
    const TRGB p = reader.IEBitmap()->GetPixels_ie24RGB(69, 45);
    EXPECT_TRUE(p.r == 0 && p.g == 255 && p.b == 0);
}

TEST(IOImageControl, AttachmentsDetachingAndDestruction)
{
    auto image = std::make_unique<TImage>();
    TBitmap* b = image->Picture()->Bitmap();
    b->SetPixelFormat(pf24bit);
    b->SetSize(5, 5);
    TVivezUzIO io;
    io.SetTImage(image.get());
    io.SetAttachedIEBitmap(nullptr);  // nil with a control attached: nothing
    EXPECT_EQ(io.AttachedTImage(), image.get());

    TIEBitmap bare(3, 3, ie24RGB);
    io.SetAttachedIEBitmap(&bare);
    EXPECT_EQ(io.AttachedTImage(), nullptr);
    io.SetTImage(nullptr);  // no control: the bare bitmap keeps its image
    EXPECT_EQ(bare.GetWidth(), 3);

    io.SetTImage(image.get());
    EXPECT_EQ(bare.GetWidth(), 3);  // the caller's bitmap is not overwritten
    EXPECT_NE(bare.GetLocation(), ieTBitmap);
    io.SetTImage(nullptr);
    EXPECT_EQ(io.AttachedBitmap(), nullptr);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 0);
    EXPECT_EQ(b->Width(), 5);

    io.SetTImage(image.get());
    image.reset();
    EXPECT_EQ(io.AttachedTImage(), nullptr);
    EXPECT_EQ(io.AttachedBitmap(), nullptr);
    TBitmap* left = io.GetBitmap();  // whatever is left is the component's own and empty
    EXPECT_TRUE(!left || left->Empty());
}
