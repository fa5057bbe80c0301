// The colour and resolution defaults that the views, the parameters record
// and the codecs share. The screen's values are filled once by
// IEInitScreenMetrics (imaging/view/ieview.h) when the first view starts.
#pragma once

#include <cstdint>

extern int32_t gSystemColors;     // bits per pixel of the screen
extern int32_t gSystemDPIX;
extern int32_t gSystemDPIY;
extern int32_t gDefaultDPIX;      // 300: resolution of new views and parameter records
extern int32_t gDefaultDPIY;
