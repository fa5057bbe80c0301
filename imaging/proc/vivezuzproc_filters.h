// 3 x 3 integer convolution filters: the kernel record, the process-wide list
// of named presets, the 24-bit and grey workers and the 43-byte filter file.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/core/iedefs.h"

class TIEBitmap;
class TStream;

// Values[row][column]: row 0 weighs the row above, column 0 the pixel on the
// left; applied as written. A Divisor of 0 acts as 1.
struct TGraphFilter {
    int32_t Values[3][3];
    int32_t Divisor;
};
static_assert(sizeof(TGraphFilter) == 40, "the filter file stores the record as it is");

bool operator==(const TGraphFilter& a, const TGraphFilter& b);

// The preset list: "None", "Blur", "Edges", "Emboss", "High Pass 1" .. "3",
// "Low Pass 1", "Low Pass 2", then what the host adds. An index outside the
// list raises EListError (EStringListError for the name).
void IEAddNewFilter(const TGraphFilter& filter, const std::string& name);
TGraphFilter* IEGetFilter(int32_t index);
std::string IEGetFilterName(int32_t index);
int32_t IEGetFiltersCount();

// Each channel of the pixels x1..x2-1, y1..y2-1 becomes |sum of the weighted
// 3 x 3 neighbours| div Divisor, clamped to 0..255; neighbours come from the
// unfiltered image, the image's edges repeated. ie24RGB only; the grey twin
// ie8g only, without progress.
void _ApplyFilter(TIEBitmap* bitmap, const TGraphFilter& filter, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  TProgressRec& progress);
void _ApplyFilterGray(TIEBitmap* bitmap, const TGraphFilter& filter, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The filter file: the bytes 1, 3, 3, nine int32 values row by row and the
// divisor, little-endian, 43 bytes. A file that cannot be opened raises
// EFOpenError; a file of another kind or cut short raises EReadError and
// returns no kernel.
TGraphFilter LoadFilterFromStream(TStream& stream);
TGraphFilter LoadFilterFromFile(const std::string& fileName);
// Written through a temporary file in the target's folder.
void SaveFilterToFile(const std::string& fileName, const TGraphFilter& filter);
