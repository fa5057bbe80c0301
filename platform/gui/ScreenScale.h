// Qt places windows and reports pointer positions in logical pixels: within a
// screen, device pixels divided by the screen's scale factor (QT_SCALE_FACTOR,
// a high-DPI setting), each screen keeping its device top-left corner. The
// screen layer, its grabs and every capture count device pixels; these turn
// one into the other.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>

#include "platform/gui/Graphics.h"

class QScreen;

// A screen's rectangle in device pixels.
TRect DeviceRectOf(const QScreen* Screen);

// The logical rectangle of a window that Qt puts at R's top-left device pixel
// (the nearest one it can reach) and that covers all of R, on a screen whose
// top-left corner is Origin and whose scale factor is Ratio.
QRect DeviceToLogical(const TRect& R, const QPoint& Origin, double Ratio);
// The same on the screen that holds R's top-left corner (else the primary).
QRect DeviceToLogical(const TRect& R);
// A desktop point in device pixels as a logical one, and back.
QPoint DeviceToLogical(TPoint P);
TPoint LogicalToDevice(const QPointF& P);

// The logical window rectangle holding every device pixel of R.
QRect LocalToLogical(const QRect& R, double Ratio);
