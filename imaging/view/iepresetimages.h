// The preset frame pictures the library carries: a slide mount, a film strip,
// a notebook page and a picture frame, each a PNG file in the program's
// constant data with the rectangle where framed content belongs.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/Object.h"
#include "platform/gui/Graphics.h"

class TIEPresetImage : public TObject {
public:
    int32_t DataSize = 0;
    const uint8_t* Data = nullptr;  // not owned
    int32_t FileType = 0;
    TRect InnerRect;
};

// The four pictures in their fixed order, made on first use.
const std::vector<TIEPresetImage>& iegPresetImages();
