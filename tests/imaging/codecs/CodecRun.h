// The progress record a codec test hands to a reader or writer: its abort
// flag and the percentages reported.
#pragma once

#include <atomic>
#include <vector>

#include "imaging/core/iedefs.h"

struct TCodecRun {
    std::atomic<bool> Abort{false};
    TProgressRec Progress;
    std::vector<int> Reports;
    TCodecRun()
    {
        Progress.AbortFlag = &Abort;
        Progress.OnProgress = [this](TObject*, int percent) { Reports.push_back(percent); };
    }
};
