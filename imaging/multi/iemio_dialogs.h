// The multi-image component's dialogs, installed by imaging/dialogs when the
// program links it; an empty entry makes its call answer false or "".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "imaging/io/vivezuzio_registry.h"

class TIEBitmap;
class TIOParamsVals;
class TVivezUzMIO;

struct TIEMIODialogs {
    // The save-parameters dialog editing Params with Bitmap as its picture.
    std::function<bool(TVivezUzMIO& MIO, TIOParamsVals& Params, TIEBitmap& Bitmap, TPreviewParams Pages)> Previews;
    std::function<std::string(TVivezUzMIO& MIO, bool Save, const std::string& InitialDir,
                              const std::string& InitialFileName, bool AlwaysAnimate, int32_t FilterIndex,
                              const std::string& ExtendedFilters)>
        FileDialog;
    std::function<bool(TVivezUzMIO& MIO, const std::string& TaskName, bool PrintAnnotations,
                       const std::string& Caption)>
        PrintPreview;
};
TIEMIODialogs& IEMIODialogs();
