// The tests' WMF and EMF drawings, written by the metafile_fixture program
// (tests/tools/metafile_fixture.cpp, with libuemf's writer): a red
// rectangle with a black frame, a green ellipse, a thick blue line and the
// word "Dolmarin" in bold purple on a 1000 x 500 design scaled to the
// drawing's own size.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

struct TMetafileFixture {
    // The drawing's own size in pixels, at 96 per inch.
    int32_t Width = 1000;
    int32_t Height = 500;
    // WMF: placeable units per inch.
    int32_t UnitsPerInch = 96;
    // A rectangle over the whole frame (red 250, green 240, blue 200), for
    // oracles that place the drawing on a page.
    bool Backdrop = false;
    // A square in the import's key colour (red 3, green 2, blue 1) at
    // (400, 380)-(480, 460) of the design.
    bool KeySquare = false;
};

#ifdef DC_METAFILE_FIXTURE
// False when the program failed.
inline bool WriteMetafileFixture(const char* Kind, const std::string& Path, const TMetafileFixture& f = {})
{
    const std::string cmd = std::string("'") + DC_METAFILE_FIXTURE + "' " + Kind + " '" + Path + "' " +
                            std::to_string(f.Width) + " " + std::to_string(f.Height) + " " +
                            std::to_string(f.UnitsPerInch) + " " + (f.Backdrop ? "1" : "0") + " " +
                            (f.KeySquare ? "1" : "0");
    return std::system(cmd.c_str()) == 0;
}
inline bool WriteWmfFixture(const std::string& Path, const TMetafileFixture& f = {})
{
    return WriteMetafileFixture("wmf", Path, f);
}
inline bool WriteEmfFixture(const std::string& Path, const TMetafileFixture& f = {})
{
    return WriteMetafileFixture("emf", Path, f);
}
#endif
