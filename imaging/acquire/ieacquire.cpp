/*
 * Shows the TWAIN source dialog and, only when a source is chosen, selects that source by name in
 * Params.
 */
#include "imaging/acquire/ieacquire.h"

#include <string>

#include "imaging/acquire/imscan.h"
#include "imaging/format/ietwain_params.h"

bool IEAcquireSelectTWainSource(TIETWainParams& Params, QWidget* Window)
{
    std::string name;
    const bool chosen = IETW_SelectImageSource(name, Params.Shared(), Window);
    if (chosen)
        Params.SelectSourceByName(name);
    return chosen;
}
