// Animated GIF optimisation: every frame after the first keeps only the
// rectangle that differs from the frame before it, placed at its offset and
// drawn over the frame before, which stays in place; pixels inside the
// rectangle that show what is already there may be written transparent.
#pragma once

#include <string>

// Writes the optimised animation of InputFile to OutputFile (built beside it
// and renamed over it when complete; OutputFile may be InputFile). The
// output shows the same frames as the input, loops for ever and keeps each
// frame's delay. False, with OutputFile untouched, when InputFile holds no
// frame; a file that cannot be opened raises the stream's exception.
bool IEOptimizeGIF(const std::string& InputFile, const std::string& OutputFile);
