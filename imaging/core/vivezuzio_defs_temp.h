// The folder for temporary files, below everything that makes one (file
// buffers, temporary streams); the other input/output settings are in
// imaging/format/vivezuzio_defs.h.
#pragma once

#include <string>

// Empty means the system's temporary folder.
extern std::string DefTEMPPATH;
