/*
 * Storage for the shared screen and default colour and resolution values.
 */
#include "imaging/format/ieview_defaults.h"

int32_t gSystemColors = 24;
int32_t gSystemDPIX = 96;
int32_t gSystemDPIY = 96;
int32_t gDefaultDPIX = 300;
int32_t gDefaultDPIY = 300;
