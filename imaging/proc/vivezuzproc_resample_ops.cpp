#include "imaging/proc/vivezuzproc.h"

#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc_resample.h"

void TVivezUzProc::Resample(int32_t, int32_t, TResampleFilter) {}
void TVivezUzProc::ResampleTo(TIEBitmap*, int32_t, int32_t, TResampleFilter) {}
