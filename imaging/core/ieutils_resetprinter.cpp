/*
 * Asks the platform's printer object to reset its settings.
 */
#include "imaging/core/ieutils_ui.h"

#include "platform/gui/Printers.h"

void IEResetPrinter()
{
    Printer()->ResetSettings();
}
