// Process-wide settings of the input/output unit.
#pragma once

#include <string>

// Folder for temporary files; empty means the system's temporary folder.
extern std::string DefTEMPPATH;
