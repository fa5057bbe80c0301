// Start-up and shutdown of the QV library's units, in their link order. The
// program calls QvInitialize once at start (after the image library's
// start-up) and QvFinalize at the end; each runs its work once.
#pragma once

namespace qv {

void QvInitialize();
void QvFinalize();

}  // namespace qv
