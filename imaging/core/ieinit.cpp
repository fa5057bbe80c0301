/*
 * Defines the process-wide defaults; the cosine table starts zeroed.
 */
#include "imaging/core/ieinit.h"

int32_t IEDefMinFileSize = -1;
TIEDialogCenter IEDefDialogCenter;
int32_t IECosTable[256];
void* IECMSModule = nullptr;
