// Pixels between framework bitmaps and Qt images.
#include <cstring>

#include "platform/gui/GraphicsQt.h"

// Sources other than pf32bit or pfDevice are first converted to a pf32bit copy. Without WithAlpha,
// the top byte is forced to 0xFF so the RGB32 pixels are opaque. A null QImage, such as one of
// zero size, is returned unfilled.
QImage TBitmapToQImage(const TBitmap& Bitmap, bool WithAlpha)
{
    int32_t w = Bitmap.Width(), h = Bitmap.Height();
    QImage image(w, h, WithAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const TBitmap* source = &Bitmap;
    TBitmap converted;
    if (Bitmap.PixelFormat() != pf32bit && Bitmap.PixelFormat() != pfDevice) {
        converted.Assign(&Bitmap);
        converted.SetPixelFormat(pf32bit);
        source = &converted;
    }
    // With WithAlpha, the fourth byte is copied unchanged as alpha.
    uint32_t opaque = WithAlpha ? 0 : 0xFF000000u;
    for (int32_t y = 0; y < h; y++) {
        auto* s = static_cast<const uint32_t*>(source->ScanLine(y));
        auto* d = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int32_t x = 0; x < w; x++)
            d[x] = s[x] | opaque;
    }
    return image;
}

void QImageToTBitmap(const QImage& Image, TBitmap& Dest)
{
    // Any other format is converted to ARGB32 so that every pixel reads as one 32-bit word.
    QImage rgb = Image.format() == QImage::Format_RGB32 || Image.format() == QImage::Format_ARGB32
                     ? Image
                     : Image.convertToFormat(QImage::Format_ARGB32);
    Dest.SetPixelFormat(pf32bit);
    Dest.SetSize(rgb.width(), rgb.height());
    for (int32_t y = 0; y < rgb.height(); y++) {
        auto* s = reinterpret_cast<const uint32_t*>(rgb.constScanLine(y));
        auto* d = static_cast<uint32_t*>(Dest.ScanLine(y));
        // The mask clears the alpha byte, leaving the fourth byte 0.
        for (int32_t x = 0; x < rgb.width(); x++)
            d[x] = s[x] & 0xFFFFFF;
    }
}
