// Folder and file-size routines, the processor test, and the scroll-bar and
// mouse-wheel settings objects of the views.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/Object.h"

bool IEDirectoryExists(const std::string& Name);
// Creates a folder and each missing parent of a "/"-separated path. An empty
// name raises "Cannot Create Directory"; a failure to create is not
// reported (the caller checks whether the folder exists).
void IEForceDirectories(const std::string& Dir);
// The size of an existing regular file; -1 when there is none to open.
int64_t _getfilesize(const std::string& FileName);
bool IEMMXSupported();

class TIEScrollBarParams : public TObject {
public:
    int32_t LineStep = -1;   // -1: one unit per line
    int32_t PageStep = -1;   // -1: one client extent per page
    bool TrackThumb = true;  // the view follows the thumb while it is dragged
};

enum TIEMouseWheelParamsAction { iemwNone, iemwVScroll, iemwZoom };
enum TIEMouseWheelParamsVariation { iemwAbsolute, iemwPercentage };
enum TIEMouseWheelParamsZoomPosition { iemwCenter, iemwMouse };

class TIEMouseWheelParams : public TObject {
public:
    bool InvertWheel = false;
    TIEMouseWheelParamsAction Action = iemwZoom;
    TIEMouseWheelParamsVariation Variation = iemwPercentage;
    int32_t Value = 8;
    TIEMouseWheelParamsZoomPosition ZoomPosition = iemwCenter;
};
