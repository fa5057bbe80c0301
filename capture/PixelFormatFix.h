// Helpers that every screen copy of the capture code shares.
#pragma once

#include "platform/gui/Graphics.h"

// Makes a framework bitmap 32 bits per pixel, the format every captured
// picture is kept in.
void DoPixelFormatFix(TBitmap* Bitmap);

// The raster operation of every screen copy: a plain source copy here, since
// the screen's pixels already include every visible window.
TCopyMode GetBitBlt_RopMode();
