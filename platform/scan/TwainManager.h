// Finding and loading the TWAIN source manager: a shared object with the
// entry point DSM_Entry, at the path in $DOLMARIN_TWAIN_DSM or, without it,
// the path set here (empty at start: no source manager is installed).
#pragma once

#include <string>

#include "platform/scan/Twain.h"

namespace scan {

void SetTwainManagerPath(const std::string& Path);
std::string TwainManagerPath();

// Loads the source manager; false (and both null) when there is none or it
// has no entry point.
bool LoadTwainManager(void*& Module, DSMENTRYPROC& Entry);
void UnloadTwainManager(void* Module);
// Counts the loads that opened the library, for the "already loaded" paths.
int TwainManagerLoads();

}  // namespace scan
