// Morphing frames between two vector views whose objects mark matching
// features.
#pragma once

#include <cstdint>

class TVivezUzMView;
class TVivezUzVect;

// Appends to View the source image, the blended warped steps from Source to
// Target and the target image. Each object gives one feature line (from its
// rectangle's top-left to its bottom-right), matched by drawing order. Frames
// is the number of warp steps (Frames - 1 blended images). Nothing changes
// unless both views have the same, non-zero number of objects and ie24RGB
// images, and every feature line has a length.
void CreateMorphingSequence(TVivezUzMView* View, TVivezUzVect* Source, TVivezUzVect* Target, int32_t Frames);
