// Picture classes of the framework for the library's file formats: each
// subclass of TIEGraphicBase stands for one format id and lets a TPicture
// (and so a TImage) load, save, draw and copy images of that format.
// IERegisterFormats registers them for their file extensions; the program
// itself never does, so they serve a host that asks for them.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/ieutils_types.h"
#include "imaging/io/vivezuzio_registry.h"
#include "platform/gui/Picture.h"

class TIEBitmap;
class TVivezUzIO;

class TIEGraphicBase : public TGraphic {
public:
    ~TIEGraphicBase() override;

    // From another library picture (the bitmap is copied), or from a
    // framework bitmap, which is first made 24-bit unless it is 1- or 24-bit.
    void Assign(TObject* Source) override;
    void Draw(TCanvas* Canvas, const TRect& Rect) override;
    bool GetEmpty() const override { return false; }
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    void SetWidth(int32_t Value) override;
    void SetHeight(int32_t Value) override;
    // The form-data form: a 32-bit length, then the image in this format.
    // Reading takes exactly the block that the length announces (what a
    // codec leaves unread is skipped), so the rest of the stream stays in step.
    void ReadData(TStream& Stream) override;
    void WriteData(TStream& Stream) override;
    // Raises EInvalidGraphic when the image cannot be read.
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;
    // CF_DIB only; other formats are ignored.
    void LoadFromClipboardFormat(uint32_t Format, const std::vector<uint8_t>& Data, HPALETTE Palette) override;
    // The whole image as a packed DIB under CF_DIB; the palette is left alone.
    void SaveToClipboardFormat(uint32_t& Format, std::vector<uint8_t>& Data, HPALETTE& Palette) override;

    TIEBitmap* IEBitmap() const { return FBitmap.get(); }
    TVivezUzIO* IO() const { return FIO.get(); }
    int32_t FileFormat() const { return FFileFormat; }
    // The resampling filter of Draw (rfNone by default).
    TResampleFilter ResampleFilter = rfNone;

protected:
    explicit TIEGraphicBase(int32_t FileFormat);

private:
    std::unique_ptr<TIEBitmap> FBitmap;
    std::unique_ptr<TVivezUzIO> FIO;
    int32_t FFileFormat;
};

#define IE_GRAPHIC_CLASS(Name, Format)                    \
    class Name : public TIEGraphicBase {                  \
    public:                                               \
        Name() : TIEGraphicBase(Format) {}                \
    };

IE_GRAPHIC_CLASS(TIETIFFImage, ioTIFF)
IE_GRAPHIC_CLASS(TIEGIFImage, ioGIF)
IE_GRAPHIC_CLASS(TIEJpegImage, ioJPEG)
IE_GRAPHIC_CLASS(TIEPCXImage, ioPCX)
IE_GRAPHIC_CLASS(TIEBMPImage, ioBMP)
IE_GRAPHIC_CLASS(TIEICOImage, ioICO)
IE_GRAPHIC_CLASS(TIEPNGImage, ioPNG)
IE_GRAPHIC_CLASS(TIETGAImage, ioTGA)
IE_GRAPHIC_CLASS(TIEPXMImage, ioPXM)
IE_GRAPHIC_CLASS(TIEJP2Image, ioJP2)
IE_GRAPHIC_CLASS(TIEJ2KImage, ioJ2K)

#undef IE_GRAPHIC_CLASS

// Registers the picture classes for their file extensions ("BMP" stays the
// framework's own, and the icon class is never registered).
void IERegisterFormats();
// Removes them; never raises, registered or not.
void IEUnregisterFormats();
