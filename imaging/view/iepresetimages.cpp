// The preset frame pictures. Their PNG bytes are drawn by iepresetgen at build
// time and compiled in back to back.
#include "imaging/view/iepresetimages.h"

#include "imaging/io/vivezuzio_registry.h"

extern const uint8_t IEPresetFrameData[];
extern const int32_t IEPresetFrameSizes[4];

const std::vector<TIEPresetImage>& iegPresetImages()
{
    static const std::vector<TIEPresetImage> list = [] {
        const TRect inner[4] = {{18, 29, 140, 119}, {13, 1, 95, 98}, {30, 14, 147, 92}, {17, 17, 131, 131}};
        std::vector<TIEPresetImage> images(4);
        const uint8_t* data = IEPresetFrameData;
        for (size_t i = 0; i < images.size(); ++i) {
            images[i].DataSize = IEPresetFrameSizes[i];
            images[i].Data = data;
            images[i].FileType = ioPNG;
            images[i].InnerRect = inner[i];
            data += IEPresetFrameSizes[i];
        }
        return images;
    }();
    return list;
}
