// The capture component's call into its full-screen overlays: one runner
// that creates the overlay of the asked type, runs it modally, reads what it
// needs and frees it. The runner starts as the overlay units' own, and tests
// may replace it with a scripted one.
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

// The overlays of the capture component.
enum class TOverlayType {
    Object,        // window under the cursor at the click
    Rect,          // rubber band
    SpecificRect,  // box of Args.Width x Args.Height
    Icon,          // 32 x 32 box on the primary screen
    Freehand,      // outline traced with the mouse
    Desktop,       // cursor placement on a frozen monitor, with the prompt
};

// Runs the overlay of Type; true when it ended with OK (Outcome filled),
// false when it was cancelled.
using TOverlayRunner = std::function<bool(TOverlayType Type, const TOverlayArgs& Args, TOverlayOutcome& Outcome)>;

// The overlay units' runner.
bool RunCaptureOverlay(TOverlayType Type, const TOverlayArgs& Args, TOverlayOutcome& Outcome);

// The process-wide runner the component calls (one capture runs at a time);
// with none installed every interactive mode behaves as cancelled.
TOverlayRunner& CaptureOverlayRunner();
