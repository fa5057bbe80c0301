/*
 * Holds the process-wide temporary folder setting, empty until assigned.
 */
#include "imaging/core/vivezuzio_defs_temp.h"

std::string DefTEMPPATH;
