/*
 * Counts nested calls: only the first QvInitialize runs the units' start-up, only the QvFinalize
 * balancing the last one frees the text bitmap, and finalizes at zero are ignored.
 */
#include "qv/QvInit.h"

#include "qv/DateUtil.h"
#include "qv/QvConst.h"
#include "qv/qvVclutils_graphics.h"

namespace qv {

namespace {
int GInitCount = 0;
}  // namespace

void QvInitialize()
{
    if (GInitCount++ != 0)
        return;
    QvConstInitialize();
    DateUtilInitialize();
}

void QvFinalize()
{
    if (GInitCount == 0 || --GInitCount != 0)
        return;
    FreeWriteTextBitmap();
}

}  // namespace qv
