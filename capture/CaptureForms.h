// The capture component's calls into its full-screen overlays. Each entry
// creates its overlay, runs it modally, reads what it needs and frees it; the
// table starts with the overlay units' entries, and tests may replace an
// entry with a scripted one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gui/Graphics.h"

class IScreen;

// What the component hands to an overlay.
struct TOverlayArgs {
    IScreen* Screen = nullptr;    // where the overlay grabs from
    int32_t ForceMonitorNum = -1;  // the unit's ForceMonitorNum (rule of ChooseMonitor)
    bool ShowHint = true;
    int32_t Width = 32;            // the fixed-size box
    int32_t Height = 32;
};

// What an overlay that ended with OK hands back.
struct TOverlayOutcome {
    // The result picture (rectangle, fixed-size, icon, free-hand), or the
    // frozen snapshot of the monitor (object and desktop overlays).
    std::unique_ptr<TBitmap> Picture;
    // The overlay's monitor on the desktop.
    TRect Monitor;
    // The rectangle overlay's selection, corners ordered, in monitor coordinates.
    TRect Selection;
};

// Runs an overlay; true when it ended with OK (Outcome filled), false when
// it was cancelled or no overlay is installed.
using TOverlayRunner = std::function<bool(const TOverlayArgs& Args, TOverlayOutcome& Outcome)>;

struct TCaptureForms {
    TOverlayRunner Object;        // window under the cursor at the click
    TOverlayRunner Rect;          // rubber band
    TOverlayRunner SpecificRect;  // box of Args.Width x Args.Height
    TOverlayRunner Icon;          // 32 x 32 box on the primary screen
    TOverlayRunner Freehand;      // outline traced with the mouse
    TOverlayRunner Desktop;       // cursor placement on a frozen monitor, with the prompt
};

// The process-wide table (one capture runs at a time).
TCaptureForms& CaptureForms();
