// A child window's image as 24-bit pixels, to compare with what other
// programs read; failures print a picture's size and first pixels.
#pragma once

#include <QImage>

#include <algorithm>
#include <ostream>

#include "app/ChildForm.h"
#include "imaging/core/iebitmap.h"
#include "imaging/view/vivezuzview.h"

inline QImage ChildPixels(TMDIChild* C)
{
    TIEBitmap* b = C->VivezUzView->GetIEBitmap();
    TIEBitmap rgb;
    if (b->GetPixelFormat() != ie24RGB) {
        rgb.Assign(b);
        rgb.ConvertToPixelFormat(ie24RGB);
        b = &rgb;
    }
    QImage img(b->GetWidth(), b->GetHeight(), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++) {
            const TRGB p = b->GetPixels_ie24RGB(x, y);
            img.setPixel(x, y, qRgb(p.r, p.g, p.b));
        }
    return img;
}

inline void PrintTo(const QImage& Image, std::ostream* Out)
{
    *Out << Image.width() << "x" << Image.height() << std::hex;
    for (int i = 0; i < std::min(4, Image.width()); i++)
        *Out << " " << (Image.pixel(i, 0) & 0xFFFFFF);
    *Out << std::dec;
}
