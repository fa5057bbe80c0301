// Small fixtures for the filter tests and their Python oracles (Pillow and
// NumPy through Debian's /usr/bin/python3): noise images, their bytes in the
// order the oracle reads them (BitmapBytes), and the numbers a script prints.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "tests/imaging/codecs/BitmapBytes.h"
#include "tests/platform/TestFiles.h"

// Deterministic noise; grey images have equal channels.
inline void NoiseImage(TIEBitmap& b, int32_t w, int32_t h, uint32_t seed, bool grey)
{
    b.Allocate(w, h, ie24RGB);
    uint32_t s = seed * 2654435761u + 1;
    auto next = [&s]() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return uint8_t(s >> 7);
    };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t r = next(), g = grey ? r : next(), bl = grey ? r : next();
            b.SetPixels_ie24RGB(x, y, TRGB{bl, g, r});
        }
}

// Runs `script` with the path of a file holding `data` as its argument and
// reads the numbers it prints.
template <typename T = double>
std::vector<T> PythonNumbers(const std::string& script, const std::string& data)
{
    TScratchDir dir;
    const std::string file = dir.Path() + "/in.raw", code = dir.Path() + "/oracle.py";
    WriteWhole(file, data);
    WriteWhole(code, script);
    std::istringstream in(CommandOutput("/usr/bin/python3 " + code + " " + file));
    std::vector<T> out;
    T v;
    while (in >> v)
        out.push_back(v);
    return out;
}
