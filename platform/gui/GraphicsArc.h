// The system's Arc call on a canvas.
#pragma once

#include "platform/gui/Graphics.h"

// The outline of the ellipse inscribed in (X1, Y1)-(X2, Y2) (right and
// bottom left out, as Ellipse) from the radial through (X3, Y3)
// counter-clockwise, as seen on the screen, to the radial through (X4, Y4),
// with the canvas's pen; equal radials give the whole outline.
bool Arc(TCanvas* Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4,
         int32_t Y4);
