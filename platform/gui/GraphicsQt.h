// Bridges from the framework's graphics objects to Qt, for widgets that paint
// with QPainter.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>

#include "platform/gui/Graphics.h"

// The Qt font of a framework font (pixel size from Height).
QFont TFontToQFont(const TFont& Font);
// A framework font of a Qt font: its character height in pixels (from the
// point size at 96 pixels per inch when it has no pixel size); Color is kept.
void QFontToTFont(const QFont& Source, TFont& Dest);
// A framework colour (system colours resolved) as a Qt colour.
QColor TColorToQColor(TColor Color);

// A framework bitmap as a Qt image (RGB32, or ARGB32 when WithAlpha takes
// the fourth byte of 32-bit pixels as alpha), and a Qt image as a pf32bit
// framework bitmap (alpha dropped, the fourth byte 0).
QImage TBitmapToQImage(const TBitmap& Bitmap, bool WithAlpha = false);
void QImageToTBitmap(const QImage& Image, TBitmap& Dest);
