// For the high-DPI cases of the QV controls' tests, which CTest runs again
// with Qt's windows scaled by 1.5 and 2: what a grab of a widget shows
// against the back buffer the control drew.
#pragma once

#include <QImage>
#include <QWidget>

#include <cmath>
#include <cstdlib>

#include "platform/gui/Graphics.h"

namespace qvtest {

// The widget's device pixel ratio, which must be the scale factor the run
// was given (so that a scaled run that does not scale cannot pass).
inline double ScaledRatio(const QWidget* Widget)
{
    const char* factor = std::getenv("QT_SCALE_FACTOR");
    const double want = factor ? std::atof(factor) : 1.0;
    const double ratio = Widget->devicePixelRatioF();
    return std::abs(ratio - want) < 1e-9 ? ratio : -1.0;
}

// The number of pixels of Widget's grab that differ from Buffer; -1 when
// their sizes differ (the buffer was not drawn in device pixels).
inline int GrabMismatches(QWidget* Widget, const TBitmap& Buffer)
{
    const QImage grab = Widget->grab().toImage();
    if (grab.width() != Buffer.Width() || grab.height() != Buffer.Height())
        return -1;
    int mismatches = 0;
    for (int y = 0; y < grab.height(); y++)
        for (int x = 0; x < grab.width(); x++) {
            const TColor c = Buffer.PixelColor(x, y);
            mismatches += (grab.pixel(x, y) & 0xFFFFFF) != (qRgb(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF) & 0xFFFFFF);
        }
    return mismatches;
}

// A logical position as the controls take it to device pixels.
inline int Device(int Logical, double Ratio)
{
    return static_cast<int>(std::lround(Logical * Ratio));
}

}  // namespace qvtest
