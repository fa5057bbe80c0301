/*
 * Hands out the pixels a painter writes into, but only when it paints into an unshared 32-bit
 * raster image through a whole-pixel translation (or a scale of exactly Ratio), with no clipping,
 * opacity or other composition mode. It fills in the image's bits, its stride, the
 * painter-to-image offset and the region the paint may touch. IsWidgetWindow then tells whether
 * that image is the widget's own backing store.
 */
#include "platform/gui/WindowPixels.h"

#include <QBackingStore>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <cmath>

bool PainterWindowPixels(QPainter& Painter, const QRect& R, TWindowPixels& Pixels, double Ratio)
{
    // Clipping, opacity and other composition modes all change what the painter would produce, so
    // a direct write could not match; such painters fall back.
    QPaintEngine* engine = Painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || Painter.hasClipping() || Painter.opacity() != 1.0 ||
        Painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format f = image->format();
    // An image shared with another QImage is refused, so that bits() returns its own buffer
    // without detaching it.
    if ((f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied) ||
        image->devicePixelRatio() != Ratio || !image->isDetached())
        return false;
    const QTransform t = Painter.deviceTransform();
    const bool scaled = Ratio != 1.0;
    // Offsets must be whole pixels: a dx of 10.5 is refused, because (DX, DY) has to map painter
    // pixels onto image pixels exactly.
    if (t.type() > (scaled ? QTransform::TxScale : QTransform::TxTranslate) || t.dx() != std::trunc(t.dx()) ||
        t.dy() != std::trunc(t.dy()))
        return false;
    if (scaled && (t.m11() != Ratio || t.m22() != Ratio))
        return false;
    Pixels.DX = int(t.dx());
    Pixels.DY = int(t.dy());
    // For example, R (0,0) 100x50 with DX 10 and DY 20 on an 80x60 image gives the rectangle at
    // (10,20), 70 wide and 40 high.
    const QRect target = R.translated(Pixels.DX, Pixels.DY) & image->rect();
    const QRegion system = engine->systemClip();
    // An empty system clip means no such limit, and the whole target may be painted.
    Pixels.Region = system.isEmpty() ? QRegion(target) : system & target;
    Pixels.Bits = image->bits();  // not shared (checked): no copy is made
    Pixels.Stride = image->bytesPerLine();
    Pixels.Device = device;
    return true;
}

bool IsWidgetWindow(QWidget& Widget, const TWindowPixels& Pixels)
{
    QBackingStore* store = Widget.backingStore();
    // The paint devices are compared by pointer, so a grab into some other image does not match.
    return store && Pixels.Device && store->paintDevice() == Pixels.Device;
}
