/*
 * Defines each resampling entry point with an empty body. Each one receives its source and
 * destination bitmaps, filter, sizes or colour, and progress arguments, and returns without
 * reading or writing any of them.
 */
#include "imaging/proc/vivezuzproc_resample.h"

#include "imaging/core/iebitmap.h"

void _IEBmpStretchEx(TIEBaseBitmap*, TIEBaseBitmap*, const TIEProgressEvent&, TObject*) {}
void _ResampleLinearEx(TIEBaseBitmap*, TIEBaseBitmap*, const TIEProgressEvent&, TObject*) {}
void _ResampleLinearAlpha(TIEBitmap*, TIEBitmap*, const TIEProgressEvent&, TObject*) {}
void _ResampleLinear1BitEx(TIEBitmap*, TIEBitmap*, const TIEProgressEvent&, TObject*) {}
void _SubResample1bitFilteredEx(TIEBaseBitmap*, int32_t, int32_t, int32_t, int32_t, TIEBitmap*) {}
void _ResampleProject1Bit(TIEBaseBitmap*, TIEBaseBitmap*, bool, const TIEProgressEvent&, TObject*) {}
void _ResampleProject24Bit(TIEBaseBitmap*, TIEBaseBitmap*, bool, const TIEProgressEvent&, TObject*) {}
void _IEQResample(TIEBaseBitmap*, TIEBaseBitmap*, int32_t, const TIEProgressEvent&, TObject*) {}
void _ResampleEx(TIEBaseBitmap*, TIEBaseBitmap*, TResampleFilter, const TIEProgressEvent&, TObject*) {}
void _ResampleAlphaEx(TIEBitmap*, TIEBitmap*, TResampleFilter) {}
void _Resample1bitEx(TIEBitmap*, TIEBitmap*, TResampleFilter) {}
// TVivezUzProc::ResampleTo calls this after it has allocated dest at the target size and source
// pixel format, and it passes a copy when dest is the working bitmap.
void _IEResampleIEBitmap(TIEBitmap*, TIEBitmap*, TResampleFilter, const TIEProgressEvent&, TObject*) {}
void _IEResampleIEBitmap2(TIEBitmap*, TResampleFilter, int32_t, int32_t, const TIEProgressEvent&, TObject*) {}
void _IESetAlpha0Color(TIEBitmap*, TRGB) {}
