// The system's formatted text call on the framework canvas: lines, word
// breaks, alignment, accelerator prefixes, tab expansion and measuring; and
// the framework's one-pixel 3-D frame.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/Graphics.h"

// DrawText format flags, in the system's numbering.
constexpr uint32_t DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
                   DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100,
                   DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_RTLREADING = 0x20000;

// Draws the first Len bytes of Text (all of it when Len is negative or
// beyond its end, up to a zero byte) into R in the canvas's font; the brush
// fills behind each line unless its style is bsClear. "&x" underlines x and
// "&&" shows "&" unless DT_NOPREFIX. DT_VCENTER and DT_BOTTOM apply to
// DT_SINGLELINE only, as the system does. With DT_CALCRECT nothing is drawn:
// R's right and bottom become the text's extent from its top-left corner.
// Returns the text's height (with DT_VCENTER or DT_BOTTOM the offset from
// R's top to the bottom of the text).
int32_t DrawText(TCanvas* Canvas, const std::string& Text, int32_t Len, TRect& R, uint32_t Format);

// A one-pixel frame along the inside of Rect, Width times: the top and left
// edges in TopColor, the bottom and right edges (with the top-right and
// bottom-left corners) in BottomColor. Rect shrinks by one on every side per
// frame.
void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, int32_t Width);
