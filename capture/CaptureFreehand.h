// The free-hand overlay of CapturePolygon: the user traces an outline over a
// frozen picture of the primary screen, and the part inside it (by the
// winding rule) becomes the result.
#pragma once

#include <vector>

#include "capture/CaptureOverlay.h"

class TCaptureFreehandForm : public TCaptureOverlay {
    Q_OBJECT

public:
    explicit TCaptureFreehandForm(IScreen& Screen, QWidget* Parent = nullptr);
    ~TCaptureFreehandForm() override;

    TBitmap* DrawingPicture() const { return FPicture.get(); }
    TBitmap* CleanPicture() const { return FClean.get(); }
    TBitmap* Result() const { return FResult.get(); }
    bool Drawing() const { return FDrawing; }
    // The running bounding box of the traced points.
    TRect Bounds() const { return Rect(FMinX, FMinY, FMaxX, FMaxY); }

protected:
    void MouseDown(QMouseEvent* Event) override;
    void MouseMove(QMouseEvent* Event) override;
    void MouseUp(QMouseEvent* Event) override;

private:
    void CutOutline();

    std::unique_ptr<TBitmap> FPicture;
    std::unique_ptr<TBitmap> FClean;
    std::unique_ptr<TBitmap> FResult;
    bool FDrawing = false;
    bool FCompressedMoves = true;  // the application's setting, given back when the form goes
    int32_t FMinX = 0, FMinY = 0, FMaxX = 0, FMaxY = 0;
    TRect FLastPoints;
};

extern TCaptureFreehandForm* CaptureFreehandForm;
namespace CaptureFreehand {
// The traced points in order (x then y, 32 bits each); i of them are in use.
// Empty and without storage whenever no trace is held.
extern std::vector<TPoint> Memdat;
extern int32_t i;
// Gives the points' storage back.
void FreeMemdat();
}  // namespace CaptureFreehand

// Installs the program's cursor "CURSOR_2" under crAppStart (-19), where it
// stays for the rest of the run.
void InstallFreehandCursor();
