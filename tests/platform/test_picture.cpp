// The picture classes: the bitmap's modified flag, the extension registry
// and what a picture holds, and the image control painting its picture.
#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"
#include "platform/gui/ImageControl.h"
#include "platform/gui/Picture.h"
#include "tests/platform/TestFiles.h"

namespace {

// A graphic that is one solid colour of a given size; its stream form is
// three 32-bit values.
class TSolidGraphic : public TGraphic {
public:
    // Fills the whole Rect with Colour, whatever W and H are. The image control test reads pixels
    // that rely on this.
    void Draw(TCanvas* Canvas, const TRect& Rect) override
    {
        Canvas->Brush.Color = Colour;
        Canvas->FillRect(Rect);
    }
    bool GetEmpty() const override { return W == 0 || H == 0; }
    int32_t GetWidth() const override { return W; }
    int32_t GetHeight() const override { return H; }
    void SetWidth(int32_t Value) override { W = Value; }
    void SetHeight(int32_t Value) override { H = Value; }
    // Reads the three 4-byte fields in the order SaveToStream writes them. It then calls Changed,
    // so the owner hears of the new content.
    void LoadFromStream(TStream& Stream) override
    {
        Stream.ReadBuffer(&W, 4);
        Stream.ReadBuffer(&H, 4);
        Stream.ReadBuffer(&Colour, 4);
        Changed();
    }
    void SaveToStream(TStream& Stream) override
    {
        Stream.WriteBuffer(&W, 4);
        Stream.WriteBuffer(&H, 4);
        Stream.WriteBuffer(&Colour, 4);
    }
    // The clipboard forms do nothing; only the stream form is needed.
    void LoadFromClipboardFormat(uint32_t, const std::vector<uint8_t>&, HPALETTE) override {}
    void SaveToClipboardFormat(uint32_t&, std::vector<uint8_t>&, HPALETTE&) override {}

    int32_t W = 0, H = 0;
    TColor Colour = clBlack;
};
// This class behaves the same but has its own type, so the registry test can tell which class
// loaded the file.
class TOtherGraphic : public TSolidGraphic {};

}  // namespace

// SetModified(true) fires OnChange once. SetModified(false) clears the flag without a notice, and
// Changed() sets it again.
TEST(Picture, BitmapModifiedFlag)
{
    TBitmap b;
    int changes = 0;
    b.OnChange = [&](TObject*) { ++changes; };
    EXPECT_FALSE(b.Modified());
    b.SetModified(true);
    EXPECT_TRUE(b.Modified());
    EXPECT_EQ(changes, 1);
    b.SetModified(false);
    EXPECT_FALSE(b.Modified());
    EXPECT_EQ(changes, 1);
    b.Changed();
    EXPECT_TRUE(b.Modified());
}

TEST(Picture, RegistryPicksTheClassByExtension)
{
    TScratchDir scratch;
    const std::string dir = scratch.Path();
    TSolidGraphic saved;
    saved.W = 6;
    saved.H = 4;
    saved.Colour = clRed;
    // The file is saved with an upper-case extension, while the first registration uses lower
    // case.
    saved.SaveToFile(dir + "/solid.SLD");

    TPicture p;
    // Before any registration the extension is unknown, so loading throws.
    EXPECT_THROW(p.LoadFromFile(dir + "/solid.SLD"), EInvalidGraphic);

    TPicture::RegisterFileFormat("sld", "Solid", GraphicClassOf<TSolidGraphic>());
    TPicture::RegisterFileFormat("SL2", "Solid too", GraphicClassOf<TSolidGraphic>());
    int changes = 0;
    p.OnChange = [&](TObject*) { ++changes; };
    p.LoadFromFile(dir + "/solid.SLD");  // registered as "sld": compared without case
    ASSERT_NE(dynamic_cast<TSolidGraphic*>(p.Graphic()), nullptr);
    EXPECT_EQ(p.Width(), 6);
    EXPECT_EQ(p.Height(), 4);
    EXPECT_GE(changes, 1);

    // A later class for an extension takes its place.
    TPicture::RegisterFileFormat("SLD", "Other", GraphicClassOf<TOtherGraphic>());
    p.LoadFromFile(dir + "/solid.SLD");
    EXPECT_NE(dynamic_cast<TOtherGraphic*>(p.Graphic()), nullptr);

    // Unregistering a class drops every extension still mapped to it. After "SLD" was replaced,
    // that leaves "SL2" to remove.
    TPicture::UnregisterGraphicClass(GraphicClassOf<TSolidGraphic>());
    for (const TPicture::TFileFormat& f : TPicture::FileFormats())
        EXPECT_NE(f.GraphicClass.Type, std::type_index(typeid(TSolidGraphic))) << f.Extension;
    TPicture::UnregisterGraphicClass(GraphicClassOf<TOtherGraphic>());
    TPicture::UnregisterGraphicClass(GraphicClassOf<TOtherGraphic>());  // nothing left: no error
    // With both classes gone, the file again has no class to load it.
    EXPECT_THROW(p.LoadFromFile(dir + "/solid.SLD"), EInvalidGraphic);
}

TEST(Picture, BitmapReplacesTheGraphic)
{
    TPicture p;
    auto g = std::make_unique<TSolidGraphic>();
    g->W = 3;
    g->H = 2;
    p.SetGraphic(std::move(g));
    EXPECT_EQ(p.Width(), 3);
    // Asking for the bitmap replaces the other graphic. Graphic() turns null, the width falls to
    // the empty bitmap's 0, and later calls return the same bitmap.
    TBitmap* b = p.Bitmap();
    EXPECT_EQ(p.Graphic(), nullptr);
    EXPECT_EQ(p.Width(), 0);
    EXPECT_EQ(p.Bitmap(), b);
    // Changes of the bitmap are the picture's.
    int changes = 0;
    p.OnChange = [&](TObject*) { ++changes; };
    // The picture passes on the bitmap's change notice as its own.
    b->SetModified(true);
    EXPECT_EQ(changes, 1);
}

TEST(Picture, ImageControlPaintsItsPicture)
{
    TImage image;
    image.resize(20, 10);
    TBitmap* b = image.Picture()->Bitmap();
    b->SetPixelFormat(pf24bit);
    b->SetSize(4, 3);
    b->Canvas()->Brush.Color = clBlue;
    b->Canvas()->FillRect(TRect{0, 0, 4, 3});
    QImage shown = image.grab().toImage();
    // In the 20x10 control, (3,2) is the last pixel of the 4x3 bitmap, so without stretching the
    // bitmap is drawn from the top-left corner.
    EXPECT_EQ(shown.pixel(3, 2), qRgb(0, 0, 255));

    image.SetStretch(true);
    shown = image.grab().toImage();
    // With stretching, the control's bottom-right pixel is blue too, so the bitmap is scaled over
    // the whole control.
    EXPECT_EQ(shown.pixel(19, 9), qRgb(0, 0, 255));

    auto g = std::make_unique<TSolidGraphic>();
    g->W = 5;
    g->H = 5;
    g->Colour = clLime;
    image.Picture()->SetGraphic(std::move(g));
    image.SetStretch(false);
    shown = image.grab().toImage();
    // Setting a graphic replaces the bitmap. The 5x5 lime square covers (4,4) when shown
    // unstretched.
    EXPECT_EQ(shown.pixel(4, 4), qRgb(0, 255, 0));
}
