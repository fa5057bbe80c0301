/*
 * Builds the view, then fetches its input/output and processing components at once, so they exist
 * from construction on.
 */
#include "imaging/view/vivezuz.h"

TVivezUz::TVivezUz(QWidget* AParent) : TVivezUzView(AParent)
{
    GetVivezUzIO();
    GetVivezUzProc();
}
