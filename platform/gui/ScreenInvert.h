// Inverting pixels straight on the screen, over every window, so that the
// same drawing done again removes it (rubber bands and drag frames). The X11
// root window with its children included; coordinates are device pixels of
// the desktop.
#pragma once

#include <vector>

#include "platform/gui/GraphicsTypes.h"

// Inverts the pixels (x, y) with Left <= x < Right and Top <= y < Bottom;
// false without an X display.
bool InvertScreenRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
bool InvertScreenPoints(const std::vector<TPoint>& Points);
