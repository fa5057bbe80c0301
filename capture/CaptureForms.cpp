#include "capture/CaptureForms.h"

TCaptureForms& CaptureForms()
{
    static TCaptureForms forms;
    return forms;
}
