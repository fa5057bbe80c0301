// The library's picture classes: registration for their extensions, a
// picture loading a file through them, assignment from framework bitmaps,
// the clipboard's DIB form, and the form-data blocks kept in step.
#include <gtest/gtest.h>

#include <cstdlib>

#include "imaging/core/iebitmap.h"
#include "imaging/io/iegraphicadapters.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"
#include "platform/gui/Clipboard.h"
#include "tests/platform/TestFiles.h"

namespace {

// A 24-bit picture whose pixels depend on their place.
template <class T>
std::unique_ptr<T> Patterned(int32_t w, int32_t h)
{
    auto g = std::make_unique<T>();
    g->IEBitmap()->Allocate(w, h, ie24RGB);
    // Channels wrap modulo 256 through the uint8_t casts: x = 9 gives 270, stored as 14, and y = 6
    // gives 300, stored as 44. The x ^ y blue channel still tells neighbouring pixels apart, so a
    // shifted or mirrored copy fails the comparison.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            g->IEBitmap()->SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 30), uint8_t(y * 50), uint8_t(x ^ y)});
    return g;
}

// Only the second bitmap must be ie24RGB; the first is read through GetPixels_ie24RGB whatever its
// format. A failed ASSERT returns from this helper only, so the calling test goes on past a
// mismatch.
void ExpectSamePixels(TIEBitmap* a, TIEBitmap* b)
{
    ASSERT_EQ(a->GetWidth(), b->GetWidth());
    ASSERT_EQ(a->GetHeight(), b->GetHeight());
    ASSERT_EQ(b->GetPixelFormat(), ie24RGB);
    for (int32_t y = 0; y < a->GetHeight(); ++y)
        for (int32_t x = 0; x < a->GetWidth(); ++x) {
            const TRGB p = a->GetPixels_ie24RGB(x, y), q = b->GetPixels_ie24RGB(x, y);
            ASSERT_TRUE(p.r == q.r && p.g == q.g && p.b == q.b) << x << "," << y;
        }
}

// Keeps the format table filled for one scope and empties it at the end, so each test leaves
// nothing registered behind it.
struct Registered {
    Registered() { IERegisterFormats(); }
    ~Registered() { IEUnregisterFormats(); }
};

}  // namespace

TEST(GraphicAdapters, RegistrationTable)
{
    IEUnregisterFormats();  // nothing registered yet: no error
    {
        Registered reg;
        // A snapshot of the table: it stays as taken even after reg unregisters everything.
        const auto formats = TPicture::FileFormats();
        const struct {
            const char* Ext;
            const char* Description;
            std::type_index Type;
        } rows[] = {
            {"G3F", "TIFF Bitmap", typeid(TIETIFFImage)},
            {"GIF", "CompuServe Bitmap", typeid(TIEGIFImage)},
            {"JPE", "JPEG Bitmap", typeid(TIEJpegImage)},
            {"PCX", "PaintBrush", typeid(TIEPCXImage)},
            {"RLE", "Windows Bitmap", typeid(TIEBMPImage)},
            {"PNG", "Portable Network Graphics", typeid(TIEPNGImage)},
            {"PIX", "Targa Bitmap", typeid(TIETGAImage)},
            {"PBM", "Portable Pixmap, GreyMap, BitMap", typeid(TIEPXMImage)},
            {"JP2", "JPEG2000", typeid(TIEJP2Image)},
            {"J2C", "JPEG2000 Code Stream", typeid(TIEJ2KImage)},
        };
        // Each row names an extension, often a less common one such as G3F, RLE or PIX. The row
        // must map to the listed description and picture class.
        for (const auto& row : rows) {
            SCOPED_TRACE(row.Ext);
            auto it = std::find_if(formats.begin(), formats.end(), [&](const auto& f) { return f.Extension == row.Ext; });
            ASSERT_NE(it, formats.end());
            EXPECT_EQ(it->Description, row.Description);
            EXPECT_EQ(it->GraphicClass.Type, row.Type);
        }
        // The ten rows are a sample: the table holds 27 entries, so several extensions share one
        // class.
        EXPECT_EQ(formats.size(), 27u);
        // No entry claims BMP, and none uses the icon class.
        for (const auto& f : formats) {
            EXPECT_NE(f.Extension, "BMP");
            EXPECT_NE(f.GraphicClass.Type, std::type_index(typeid(TIEICOImage)));
        }
    }
    EXPECT_TRUE(TPicture::FileFormats().empty());
}

TEST(GraphicAdapters, PictureLoadsAPcxFileThroughTheRegistry)
{
    TScratchDir dir;
    const std::string file = dir.Path() + "/rose.pcx";
    // The built-in ImageMagick rose image is 70 x 46, the size checked below.
    ASSERT_EQ(std::system(("/usr/bin/convert rose: " + file).c_str()), 0);
    Registered reg;
    TPicture picture;
    // The .pcx extension alone picks the class, since the Graphic is then expected to be a
    // TIEPCXImage.
    picture.LoadFromFile(file);
    auto* pcx = dynamic_cast<TIEPCXImage*>(picture.Graphic());
    ASSERT_NE(pcx, nullptr);
    EXPECT_EQ(picture.Width(), 70);
    EXPECT_EQ(picture.Height(), 46);
    EXPECT_EQ(pcx->FileFormat(), ioPCX);

    // Garbage under the extension is a clear error.
    {
        TFileStream junk(dir.Path() + "/junk.pcx", fmCreate);
        junk.WriteBuffer("not an image at all", 19);
    }
    // A known extension over bytes that are no image raises EInvalidGraphic rather than leaving an
    // empty picture.
    EXPECT_THROW(picture.LoadFromFile(dir.Path() + "/junk.pcx"), EInvalidGraphic);
}

TEST(GraphicAdapters, AssignFromFrameworkBitmapsAndPictures)
{
    TBitmap b;
    b.SetPixelFormat(pf8bit);
    b.SetSize(5, 3);
    b.Canvas()->Brush.Color = clRed;
    b.Canvas()->FillRect(TRect{0, 0, 5, 3});
    TIEPNGImage png;
    int changes = 0;
    png.OnChange = [&](TObject*) { ++changes; };
    // Assign changes the source bitmap's own format to pf24bit before copying it.
    png.Assign(&b);
    EXPECT_EQ(b.PixelFormat(), pf24bit);  // the source itself is converted
    EXPECT_EQ(png.GetWidth(), 5);
    EXPECT_EQ(png.GetHeight(), 3);
    const TRGB p = png.IEBitmap()->GetPixels_ie24RGB(4, 2);
    // TColor keeps red in the low byte, so r | g << 8 | b << 16 rebuilds the colour PixelColor
    // reports.
    EXPECT_EQ(TColor(p.r | p.g << 8 | p.b << 16), b.PixelColor(4, 2));
    // One Assign fires OnChange exactly once and marks the picture modified.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(png.Modified());

    TBitmap mono;
    mono.SetMonochrome(true);
    mono.SetSize(8, 2);
    // A monochrome source is not widened to 24 bits: it stays pf1bit and arrives as a one-bit ie1g
    // bitmap.
    png.Assign(&mono);
    EXPECT_EQ(mono.PixelFormat(), pf1bit);
    EXPECT_EQ(png.IEBitmap()->GetPixelFormat(), ie1g);

    auto source = Patterned<TIETGAImage>(6, 4);
    TIEJpegImage jpeg;
    // Assigning between two of the library's picture classes copies the pixels, so a TGA source
    // fills a JPEG picture exactly.
    jpeg.Assign(source.get());
    ExpectSamePixels(source->IEBitmap(), jpeg.IEBitmap());

    TPicture other;
    // An empty TPicture has nothing to copy, and the failure surfaces as EConvertError.
    EXPECT_THROW(jpeg.Assign(&other), EConvertError);
}

TEST(GraphicAdapters, ClipboardDibRoundTrip)
{
    auto source = Patterned<TIEPNGImage>(7, 5);
    uint32_t format = 0;
    std::vector<uint8_t> data;
    // Preset to a marker value: it comes back as 77, so saving leaves the palette handle
    // untouched.
    HPALETTE palette = 77;
    source->SaveToClipboardFormat(format, data, palette);
    EXPECT_EQ(format, CF_DIB);
    EXPECT_EQ(palette, 77u);

    ASSERT_TRUE(Clipboard()->Open());
    Clipboard()->SetDIB(data.data(), data.size());
    Clipboard()->Close();
    const std::vector<uint8_t> pasted = Clipboard()->GetDIB();
    ASSERT_FALSE(pasted.empty());

    TIEBMPImage target;
    target.LoadFromClipboardFormat(CF_BITMAP, pasted, 0);  // not the DIB form: ignored
    EXPECT_EQ(target.GetWidth(), 0);
    target.LoadFromClipboardFormat(CF_DIB, pasted, 0);
    ExpectSamePixels(source->IEBitmap(), target.IEBitmap());

    // Ten zero bytes are too short for a DIB and raise EInvalidGraphic.
    EXPECT_THROW(target.LoadFromClipboardFormat(CF_DIB, std::vector<uint8_t>(10, 0), 0), EInvalidGraphic);
}

TEST(GraphicAdapters, FormDataBlocksStayInStep)
{
    auto first = Patterned<TIEPNGImage>(4, 3);
    auto second = Patterned<TIEPNGImage>(9, 2);
    TMemoryStream stream;
    // WriteData writes one block: a four-byte length, then the image bytes.
    first->WriteData(stream);
    // A block that announces more than the image: the reader must skip the rest.
    {
        TMemoryStream image;
        second->SaveToStream(image);
        // The 16 spare bytes count in the length, so ReadData must skip them to reach "END!".
        const uint32_t length = uint32_t(image.Size() + 16);
        stream.WriteBuffer(&length, 4);
        stream.WriteBuffer(image.Memory(), image.Size());
        stream.WriteBuffer("sixteen spare by", 16);
    }
    stream.WriteBuffer("END!", 4);

    stream.SetPosition(0);
    TIEPNGImage a, b;
    a.ReadData(stream);
    b.ReadData(stream);
    ExpectSamePixels(first->IEBitmap(), a.IEBitmap());
    ExpectSamePixels(second->IEBitmap(), b.IEBitmap());
    char tail[4] = {};
    // Reading "END!" here proves the second ReadData consumed its whole announced block.
    ASSERT_EQ(stream.Read(tail, 4), 4);
    EXPECT_EQ(std::string(tail, 4), "END!");

    // A length past the end takes what is there and leaves the stream at its end.
    TMemoryStream cut;
    first->WriteData(cut);
    // Keeps the four-byte length and 20 image bytes, while the length still announces the whole
    // image.
    cut.SetSize(4 + 20);  // the signature and part of the header
    cut.SetPosition(0);
    TIEPNGImage c;
    EXPECT_THROW(c.ReadData(cut), EInvalidGraphic);
    EXPECT_EQ(cut.Position(), cut.Size());

    // A zero or negative length, or fewer than four bytes, read nothing more.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{0, 0, 0, 0, 9}, {0xFF, 0xFF, 0xFF, 0xFF, 9}, {1, 0}}) {
        TMemoryStream s;
        s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        s.SetPosition(0);
        TIEPNGImage d;
        d.ReadData(s);
        EXPECT_EQ(d.GetWidth(), 0);
        // The position is 4 after a whole length field and 2 for the two-byte stream, so only the
        // length is consumed.
        EXPECT_EQ(s.Position(), std::min<int64_t>(4, int64_t(bytes.size())));
    }
}

TEST(GraphicAdapters, DrawsIntoACanvas)
{
    auto g = Patterned<TIEBMPImage>(3, 3);
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(10, 10);
    // The rectangle (2, 2)-(5, 5) is 3 x 3, the image's own size, so target pixel (4, 3) shows
    // source pixel (2, 1).
    g->Draw(target.Canvas(), TRect{2, 2, 5, 5});
    const TRGB p = g->IEBitmap()->GetPixels_ie24RGB(2, 1);
    EXPECT_EQ(target.PixelColor(4, 3), TColor(p.r | p.g << 8 | p.b << 16));
    // Outside the rectangle the target keeps its white.
    EXPECT_EQ(target.PixelColor(0, 0), clWhite);
}
