/*
 * Adapts the library's bitmap and reader/writer to the platform's graphic class, so that pictures
 * of one fixed file format can be drawn, streamed, copied through the clipboard and registered by
 * file extension. Each object owns a bitmap and an I/O object attached to it, so a load through
 * the I/O object fills the same bitmap that drawing, the size accessors and the clipboard calls
 * use. Streamed property data is a four-byte little-endian length followed by the image coded in
 * the object's format. Registration and unregistration cover the same ten classes.
 */
#include "imaging/io/iegraphicadapters.h"

#include <algorithm>
#include <limits>

#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/pixel/vivezuzproc_dib.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"
#include "platform/gui/Clipboard.h"

// The format is fixed for the object's life and is the one LoadFromStream and SaveToStream pass to
// the I/O object.
TIEGraphicBase::TIEGraphicBase(int32_t FileFormat)
    : FBitmap(std::make_unique<TIEBitmap>()), FIO(std::make_unique<TVivezUzIO>()), FFileFormat(FileFormat)
{
    // Attaching makes the I/O object read into and write from FBitmap; without it, loads would not
    // reach the picture that is drawn.
    FIO->SetAttachedIEBitmap(FBitmap.get());
}

TIEGraphicBase::~TIEGraphicBase() = default;

void TIEGraphicBase::Assign(TObject* Source)
{
    if (auto* other = dynamic_cast<TIEGraphicBase*>(Source)) {
        // Only the pixels are copied: this object keeps its own file format for later saves.
        FBitmap->Assign(other->FBitmap.get());
        Changed();
    } else if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
        // The library keeps 1-bit and 24-bit pixels only: the source itself is converted.
        if (bitmap->PixelFormat() != pf24bit && bitmap->PixelFormat() != pf1bit)
            bitmap->SetPixelFormat(pf24bit);
        FBitmap->Assign(bitmap);
        Changed();
    } else {
        // Any other source gets the base class's handling.
        TGraphic::Assign(Source);
    }
}

void TIEGraphicBase::Draw(TCanvas* Canvas, const TRect& Rect)
{
    // The whole bitmap is scaled into Rect with the ResampleFilter setting.
    FBitmap->RenderToCanvas(Canvas, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), ResampleFilter, 1.0);
}

int32_t TIEGraphicBase::GetWidth() const
{
    return FBitmap->GetWidth();
}

int32_t TIEGraphicBase::GetHeight() const
{
    return FBitmap->GetHeight();
}

void TIEGraphicBase::SetWidth(int32_t Value)
{
    FBitmap->SetWidth(Value);
}

void TIEGraphicBase::SetHeight(int32_t Value)
{
    FBitmap->SetHeight(Value);
}

void TIEGraphicBase::ReadData(TStream& Stream)
{
    uint8_t lengthBytes[4];
    if (Stream.Read(lengthBytes, 4) != 4)
        return;
    // Assembled low byte first, so the result does not depend on the host's byte order; bytes 10
    // 00 00 00 give 16.
    const int32_t length = int32_t(uint32_t(lengthBytes[0]) | uint32_t(lengthBytes[1]) << 8 |
                                   uint32_t(lengthBytes[2]) << 16 | uint32_t(lengthBytes[3]) << 24);
    // A zero length, or one with the top bit set (negative here), reads nothing more and leaves
    // the bitmap unchanged.
    if (length <= 0)
        return;
    // The codec sees the announced block and nothing after it; a length past
    // the stream's end takes what is there.
    const int64_t start = Stream.Position();
    // With a length of 100 and only 60 bytes left in the stream, 60 are read.
    const int64_t present = std::min<int64_t>(length, std::max<int64_t>(Stream.Size() - start, 0));
    TMemoryStream block;
    block.SetSize(present);
    const int64_t got = present > 0 ? Stream.Read(block.Memory(), present) : 0;
    // A short read shrinks the block to what actually arrived.
    block.SetSize(std::max<int64_t>(got, 0));
    // Leaves the outer stream just past the bytes taken, whatever position Read left behind.
    Stream.SetPosition(start + block.Size());
    LoadFromStream(block);
}

void TIEGraphicBase::WriteData(TStream& Stream)
{
    TMemoryStream image;
    SaveToStream(image);
    // The length must fit the signed 32-bit field that ReadData reads back.
    if (image.Size() > std::numeric_limits<int32_t>::max())
        throw EWriteError("Stream write error");
    const uint32_t length = uint32_t(image.Size());
    const uint8_t lengthBytes[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                                    uint8_t(length >> 24)};
    Stream.WriteBuffer(lengthBytes, 4);
    Stream.WriteBuffer(image.Memory(), image.Size());
}

void TIEGraphicBase::LoadFromStream(TStream& Stream)
{
    FIO->LoadFromStreamFormat(Stream, FFileFormat);
    // Read before Changed so that listeners are told even of a failed load, and the error is
    // raised afterwards.
    const bool failed = FIO->Aborting();
    Changed();
    if (failed)
        throw EInvalidGraphic("The image could not be read");
}

void TIEGraphicBase::SaveToStream(TStream& Stream)
{
    FIO->SaveToStream(Stream, FFileFormat);
    if (FIO->Aborting())
        throw EInvalidGraphic("The image could not be written");
}

void TIEGraphicBase::LoadFromClipboardFormat(uint32_t Format, const std::vector<uint8_t>& Data, HPALETTE)
{
    // Clipboard formats other than DIB are ignored without an error.
    if (Format != CF_DIB)
        return;
    if (_CopyDIB2BitmapEx(Data.data(), Data.size(), FBitmap.get()) == 0)
        throw EInvalidGraphic("The clipboard holds no readable bitmap");
    Changed();
}

void TIEGraphicBase::SaveToClipboardFormat(uint32_t& Format, std::vector<uint8_t>& Data, HPALETTE&)
{
    // A DIB is offered whatever this object's file format is.
    Data = _CopyBitmaptoDIBEx(FBitmap.get());
    Format = CF_DIB;
}

void IERegisterFormats()
{
    const auto reg = [](std::initializer_list<const char*> extensions, const char* description,
                        const TGraphicClass& graphicClass) {
        // Each extension is registered separately with the same description and class.
        for (const char* e : extensions)
            TPicture::RegisterFileFormat(e, description, graphicClass);
    };
    reg({"TIF", "TIFF", "FAX", "G3N", "G3F"}, "TIFF Bitmap", GraphicClassOf<TIETIFFImage>());
    reg({"GIF"}, "CompuServe Bitmap", GraphicClassOf<TIEGIFImage>());
    reg({"JPG", "JPEG", "JPE"}, "JPEG Bitmap", GraphicClassOf<TIEJpegImage>());
    reg({"PCX"}, "PaintBrush", GraphicClassOf<TIEPCXImage>());
    reg({"DIB", "RLE"}, "Windows Bitmap", GraphicClassOf<TIEBMPImage>());
    reg({"PNG"}, "Portable Network Graphics", GraphicClassOf<TIEPNGImage>());
    reg({"TGA", "TARGA", "VDA", "ICB", "VST", "PIX"}, "Targa Bitmap", GraphicClassOf<TIETGAImage>());
    reg({"PXM", "PPM", "PGM", "PBM"}, "Portable Pixmap, GreyMap, BitMap", GraphicClassOf<TIEPXMImage>());
    reg({"JP2"}, "JPEG2000", GraphicClassOf<TIEJP2Image>());
    reg({"J2K", "JPC", "J2C"}, "JPEG2000 Code Stream", GraphicClassOf<TIEJ2KImage>());
}

void IEUnregisterFormats()
{
    // Any exception is swallowed, so this never raises to its caller.
    try {
        TPicture::UnregisterGraphicClass(GraphicClassOf<TIETIFFImage>());
        TPicture::UnregisterGraphicClass(GraphicClassOf<TIEGIFImage>());
        TPicture::UnregisterGraphicClass(GraphicClassOf<TIEJpegImage>());
        TPicture::UnregisterGraphicClass(GraphicClassOf<TIEPCXImage>());
        TPicture::UnregisterGraphicClass(GraphicClassOf<TIEBMPImage>());
        TPicture::UnregisterGraphicClass(GraphicClassOf<TIEPNGImage>());
        TPicture::UnregisterGraphicClass(GraphicClassOf<TIETGAImage>());
        TPicture::UnregisterGraphicClass(GraphicClassOf<TIEPXMImage>());
        TPicture::UnregisterGraphicClass(GraphicClassOf<TIEJP2Image>());
        TPicture::UnregisterGraphicClass(GraphicClassOf<TIEJ2KImage>());
    } catch (...) {
    }
}
