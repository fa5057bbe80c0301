/*
 * Holds the default grey weights and lazily builds the shared critical section.
 */
#include "imaging/core/iedefs.h"

#include "platform/base/Sync.h"

int32_t gRedToGrayCoef = 21;
int32_t gGreenToGrayCoef = 71;
int32_t gBlueToGrayCoef = 8;

TCriticalSection& gThreadCS()
{
    static TCriticalSection cs;
    return cs;
}
