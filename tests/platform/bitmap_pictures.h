// Test helpers: white framework bitmaps, and their pixels written out as text
// so that a drawing rule reads as a small picture.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "platform/gui/Graphics.h"

inline std::unique_ptr<TBitmap> WhiteBitmap(TPixelFormat Format, int Width, int Height)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(Format);
    b->SetSize(Width, Height);
    return b;
}

// One character per pixel, one line per row: '.' for white, the legend's
// character for its colours, Other for anything else.
inline std::string Picture(TBitmap& Bitmap, std::initializer_list<std::pair<TColor, char>> Legend, char Other)
{
    std::string s;
    for (int y = 0; y < Bitmap.Height(); y++) {
        for (int x = 0; x < Bitmap.Width(); x++) {
            TColor c = Bitmap.Canvas()->Pixels(x, y);
            char ch = c == clWhite ? '.' : Other;
            for (const auto& [colour, mark] : Legend)
                if (c == colour)
                    ch = mark;
            s += ch;
        }
        s += '\n';
    }
    return s;
}
