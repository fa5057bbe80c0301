// Text turned about its top-left corner.
#pragma once

#include <cstdint>
#include <string>

class TCanvas;

// Draws Text with the canvas's font, its top-left at (X, Y), turned
// counter-clockwise by Escapement tenths of a degree; the background is left
// as it is.
void TextOutAngle(TCanvas* Canvas, int32_t X, int32_t Y, const std::string& Text, int32_t Escapement);
// Text turned counter-clockwise by Escapement tenths of a degree about
// (X, Y), which is the centre of its baseline when BaselineCentre, else its
// top-left; the background is left as it is.
void TextOutTurned(TCanvas* Canvas, int32_t X, int32_t Y, const std::string& Text, int32_t Escapement,
                   bool BaselineCentre);
