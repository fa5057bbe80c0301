// Direct access to the pixels a paint goes into, so that a widget that
// renders its own frames writes them straight into its window image
// instead of copying them through QPainter::drawImage.
#pragma once

#include <QRect>
#include <QRegion>

#include <cstddef>
#include <cstdint>

class QPaintDevice;
class QPainter;
class QWidget;

// The 32-bit window image behind a painter.
struct TWindowPixels {
    uint8_t* Bits = nullptr;
    ptrdiff_t Stride = 0;  // bytes from one row to the next
    // The part of the asked rectangle the paint may touch, in the image's
    // coordinates; painter coordinates + (DX, DY) are image coordinates.
    QRegion Region;
    int DX = 0, DY = 0;
    const QPaintDevice* Device = nullptr;
};

// True, with Pixels filled, when the painter draws into a 32-bit raster
// image that is not shared, through a plain integer translation, without
// clipping, opacity or another composition mode (a widget's backing store on
// the raster platforms; R in the painter's coordinates); false for every
// other device, which then takes the general drawImage. With a Ratio other
// than 1, R counts device pixels from the painter's origin and the painter
// must scale by exactly Ratio, the image's device pixel ratio (a scaled
// screen's backing store).
bool PainterWindowPixels(QPainter& Painter, const QRect& R, TWindowPixels& Pixels, double Ratio = 1.0);

// True when Pixels are Widget's own window image, not a grab of it or any
// other device.
bool IsWidgetWindow(QWidget& Widget, const TWindowPixels& Pixels);
