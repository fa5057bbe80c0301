// DXF import from a stream (TVivezUzVect::ImportDXF reads a file with it).
#pragma once

#include <iosfwd>

class TVivezUzVect;

// False when the data is damaged; the objects added before stay. The view
// is updated in both cases.
bool IEImportDXF(TVivezUzVect& View, std::istream& In);
