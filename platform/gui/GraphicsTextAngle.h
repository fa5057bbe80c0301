// Text turned about its top-left corner.
#pragma once

#include <cstdint>
#include <string>

class TCanvas;

// Draws Text with the canvas's font, its top-left at (X, Y), turned
// counter-clockwise by Escapement tenths of a degree; the background is left
// as it is.
void TextOutAngle(TCanvas* Canvas, int32_t X, int32_t Y, const std::string& Text, int32_t Escapement);
