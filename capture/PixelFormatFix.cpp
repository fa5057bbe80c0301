/*
 * Forces bitmaps to 32 bits, skipping null; screen copies use source copy.
 */
#include "capture/PixelFormatFix.h"

void DoPixelFormatFix(TBitmap* Bitmap)
{
    if (Bitmap)
        Bitmap->SetPixelFormat(pf32bit);
}

TCopyMode GetBitBlt_RopMode()
{
    return cmSrcCopy;
}
