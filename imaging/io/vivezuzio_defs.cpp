/*
 * Defines the process-wide temporary folder setting; it starts as an empty string.
 */
#include "imaging/io/vivezuzio_defs.h"

std::string DefTEMPPATH;
