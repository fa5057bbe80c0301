// Bridges from the framework's graphics objects to Qt, for widgets that paint
// with QPainter.
#pragma once

#include <QColor>
#include <QFont>

#include "platform/gui/Graphics.h"

// The Qt font of a framework font (pixel size from Height).
QFont TFontToQFont(const TFont& Font);
// A framework colour (system colours resolved) as a Qt colour.
QColor TColorToQColor(TColor Color);
