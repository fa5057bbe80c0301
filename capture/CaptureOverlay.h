// What the full-screen capture overlays share: a modal, frameless window that
// shows a picture of its own (a frozen copy of the screen, with whatever the
// overlay draws on it) and never lets the screen under it be cleared; and the
// marching dotted box of the rectangle overlays.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRegion>
#include <QTimer>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/Graphics.h"

class IScreen;
class QCursor;
class QMouseEvent;

// A cursor of the capture overlays' resources (false when it is missing).
bool LoadCaptureCursor(const std::string& Name, QCursor& Cursor);

class TCaptureOverlay : public QDialog {
    Q_OBJECT

public:
    enum TOverlayKind {
        okCoverAll,  // on top of everything, panels included, the keyboard held
        okNormal,    // an ordinary frameless window
    };
    TCaptureOverlay(IScreen& Screen, TOverlayKind Kind, QWidget* Parent = nullptr);
    ~TCaptureOverlay() override;

    // Shows the overlay modally; true when it ended with the modal result OK.
    bool Execute();
    bool ModalResultOK() const { return FModalResult == mrOK; }
    // True once the overlay has a modal result: input after it is ignored.
    bool Ended() const { return FModalResult != mrNone; }

    // The overlay's place on the desktop, taken whenever it is shown.
    void SetBoundsOnDesktop(const TRect& Bounds);
    TRect BoundsOnDesktop() const { return FBounds; }

    // What the paint handler shows.
    const QImage& Picture() const { return FPicture; }
    // The picture becomes a copy of Bitmap (pf32bit).
    void SetPicture(const TBitmap& Bitmap);
    // Copies Area (overlay coordinates) from Bitmap into the picture.
    void RestorePicture(const TBitmap& Bitmap, const QRegion& Area);
    // Sets one pixel of the picture; points outside it are dropped.
    void SetPicturePixel(int32_t X, int32_t Y, TColor Color);

    // The overlay works in device pixels (its bounds, picture, selections);
    // Qt's window and events use logical ones when a scale factor is set.
    // The device pixel under the mouse, and repaints of a device area.
    QPoint DevicePos(const QMouseEvent* Event) const;
    void UpdateDevice(const QRegion& Area);
    void RepaintDevice(const QRegion& Area);
    QRegion LogicalRegion(const QRegion& Area) const;

    bool ShowHint = true;

    // Runs an event handler's work; an exception ends the overlay and is
    // raised again by Execute, since it must not cross Qt's event loop.
    template <class F>
    void Guarded(F&& Work)
    {
        try {
            Work();
        } catch (...) {
            if (!FError)
                FError = std::current_exception();
            reject();
        }
    }

protected:
    enum TModalResult { mrNone, mrOK, mrCancel };
    void SetModalResultOK();
    // The size hint of the rectangle and free-hand overlays.
    void ShowHintText(const QString& Text, const QPoint& GlobalPos);
    void HideHintText();
    // Sends the overlay's repaints to the display and waits until they are
    // on the screen, so that a copy from the live screen shows no marks.
    void FlushToScreen();

    // The mouse handlers of an overlay; none is called once the overlay has
    // a modal result, and what they raise ends the overlay (Guarded).
    virtual void MouseDown(QMouseEvent* Event) { (void)Event; }
    virtual void MouseMove(QMouseEvent* Event) { (void)Event; }
    virtual void MouseUp(QMouseEvent* Event) { (void)Event; }

    void paintEvent(QPaintEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void done(int Result) override;
    void mousePressEvent(QMouseEvent* Event) final;
    void mouseMoveEvent(QMouseEvent* Event) final;
    void mouseReleaseEvent(QMouseEvent* Event) final;

    IScreen& FScreen;

private:
    void PlaceOnBounds();
    TOverlayKind FKind;
    TModalResult FModalResult = mrNone;
    TRect FBounds;
    QImage FPicture;
    std::exception_ptr FError;
};

// The monitor an overlay freezes: ForceMonitorNum when it exists, else the
// one nearest the cursor.
TRect ChooseOverlayMonitor(IScreen& Screen, int32_t ForceMonitorNum);
// The primary screen's size, placed at the desktop's origin.
TRect PrimaryScreenBounds(IScreen& Screen);

// Where a rectangle of an overlay at Bounds lies on the desktop (saturated at
// the ends of the coordinates).
TRect OverlayToDesktop(const TRect& Bounds, const TRect& R);

// The dot counters of one rectangle-overlay unit (one copy per unit, kept from
// one overlay to the next).
struct TDotCounters {
    uint8_t Counter = 0;       // pattern position of the next dot
    uint8_t CounterStart = 0;  // pattern position of the box's first dot
    int32_t Looper = 0;        // dots drawn since the overlay was created
};

// Traces the box with corners (StartX, StartY) and (EndX, EndY) edge by edge
// (top, right, bottom, left, each without its last point) and calls SetPixel
// with the colour of each dot: the counter moves one bit left per dot, so the
// dots run 5 white, 3 red.
void DrawTheRect(TDotCounters& Dots, int32_t StartX, int32_t StartY, int32_t EndX, int32_t EndY,
                 const std::function<void(int32_t X, int32_t Y, TColor Color)>& SetPixel);
// One timer tick: the first dot moves two places along the pattern.
void MarchTheRect(TDotCounters& Dots);
// The band that holds the box's dots: from one pixel outside the ordered
// corners to one pixel inside.
QRegion TheRectBand(int32_t StartX, int32_t StartY, int32_t EndX, int32_t EndY);

// A rectangle overlay: the frozen snapshot, the result picture, the box
// corners in the order the user made them, and the 100 ms marching timer.
class TCaptureBoxOverlay : public TCaptureOverlay {
    Q_OBJECT

public:
    TCaptureBoxOverlay(IScreen& Screen, TDotCounters& Dots, QWidget* Parent = nullptr);
    ~TCaptureBoxOverlay() override;

    TBitmap* Snapshot() const { return FSnapshot.get(); }
    TBitmap* Result() const { return FResult.get(); }
    int32_t StartX = 0, StartY = 0, EndX = 0, EndY = 0;
    TRect Selection;

    void DrawTheRect();
    void RemoveTheRect();

protected:
    // Replaces the snapshot with the screen's Area and shows it.
    void FreezeScreen(const TRect& Area);
    // Copies Area (overlay coordinates) of the live screen into Dest, after
    // the box has been removed from it.
    void CopyFromScreen(const TRect& Area, TBitmap& Dest);

    TDotCounters& FDots;
    std::unique_ptr<TBitmap> FSnapshot;
    std::unique_ptr<TBitmap> FResult;
    QTimer Timer1;
};
