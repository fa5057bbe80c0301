// The EXIF block of a JPEG APP1 segment: any bytes are read or refused
// without a stray access, a thumbnail page decodes within its bounds, and
// what a block yields survives our own write and a second read.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/codecs/ieexif.h"
#include "imaging/format/vivezuzio_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TIOParamsVals params;
    if (!LoadEXIFFromStandardBuffer(data, static_cast<int64_t>(size), params))
        return 0;
    std::vector<uint8_t> block;
    SaveEXIFToStandardBuffer(params, block);
    TIOParamsVals back;
    if (!LoadEXIFFromStandardBuffer(block.data(), static_cast<int64_t>(block.size()), back))
        std::abort();
    // Texts without NULs, written longer than the four inline characters,
    // and small integers come back as they were.
    auto plain = [](const std::string& s) { return s.size() > 4 && s.find('\0') == std::string::npos; };
    if (plain(params.EXIF_MAKE) && back.EXIF_MAKE != params.EXIF_MAKE)
        std::abort();
    if (plain(params.EXIF_MODEL) && back.EXIF_MODEL != params.EXIF_MODEL)
        std::abort();
    if (params.EXIF_ORIENTATION >= 0 && params.EXIF_ORIENTATION <= 0xFFFF &&
        back.EXIF_ORIENTATION != params.EXIF_ORIENTATION)
        std::abort();
    return 0;
}
