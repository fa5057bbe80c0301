// How the canvas measures and draws text. The default shaper follows the
// installed fonts; tests put a fixed one in place so that text positions do
// not depend on the fonts a machine has.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/Graphics.h"

class QPainter;

struct TTextMetrics {
    int32_t Height = 0;           // cell height
    int32_t Ascent = 0;           // top of the cell to the baseline
    int32_t InternalLeading = 0;  // the part of the cell above the characters
};

class TTextShaper {
public:
    virtual ~TTextShaper() = default;
    virtual int32_t Width(const TFont& Font, const std::string& Text) = 0;
    virtual TTextMetrics Metrics(const TFont& Font) = 0;
    // The size of the black box of one character (UTF-8).
    virtual TSize GlyphBox(const TFont& Font, const std::string& Ch) = 0;
    // Draws Text in black with the left end of its baseline at (X, Y); P
    // renders a coverage mask.
    virtual void Draw(QPainter& P, const TFont& Font, double X, double Y, const std::string& Text) = 0;
};

TTextShaper* CurrentTextShaper();
// Puts Shaper in place (nullptr: the default one) and returns the previous one.
TTextShaper* SetTextShaper(TTextShaper* Shaper);
