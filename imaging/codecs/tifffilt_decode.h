// Inside the TIFF reader: the page state that the container fills from the
// tags, and the strip and tile decoder that turns it into pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/codecs/tifffilt.h"
#include "imaging/core/iedefs.h"
#include "imaging/format/vivezuzio_defs.h"

class TIEBitmap;
class TIEReadContext;
class TIEMask;
class TIOParamsVals;

struct TTIFFVars {
    int32_t ImageWidth = 0;
    int32_t ImageHeight = 0;
    int32_t SamplesPerPixel = 1;
    int32_t BitsPerSample = 1;
    int32_t RowsPerStrip = 0;
    int32_t TileWidth = -1;
    int32_t TileLength = -1;
    uint16_t PhotometricInterpretation = 2;
    uint16_t PlanarConfiguration = 1;
    uint16_t Orientation = 1;
    uint16_t Compression = 1;
    std::vector<int32_t> StripOffsets, StripByteCounts, TileOffsets, TileByteCounts;
    std::vector<TRGB> Palette;  // 2^BitsPerSample entries; empty without ColorMap
    double XResolution = 0, YResolution = 0;
    int32_t Predictor = 1;
    std::vector<uint8_t> JPEGTables;
    int32_t T4Options = 0;
    int32_t FillOrder = 1;
    double XPosition = 0, YPosition = 0;
    std::string DocumentName, ImageDescription, PageName;
    int32_t PageNumber[2] = {0, 0};
    std::string Software;
    int32_t JPEGProc = 0;
    int32_t JPEGInterchangeFormat = 0;
    int32_t ExtraSamples = 0;
    TTIFFLZWDecompFunc LZWDecompFunc = nullptr;
    bool Intel = true;
    bool IgnoreAlpha = false;
    bool Thumbnail = false;
    TIOParamsVals* Params = nullptr;
    TIEMask* AlphaChannel = nullptr;
};

// Allocates Bitmap for the page and decodes its strips or tiles (or its
// old-style JPEG stream), read through In, the context over Env's stream.
// Bad data sets the abort flag.
void TIFFDecodePage(TTIFFEnv& Env, TIEReadContext& In, TTIFFVars& Vars, TIEBitmap* Bitmap, TProgressRec& Progress);
