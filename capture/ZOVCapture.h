// The screen capture component: nine ways of grabbing the screen, each
// handing back a new 32-bit framework bitmap that the caller owns, with the
// delay, the minimising of the application around the capture, the cursor
// drawn into the picture, the clipboard copy and the capture event.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gui/Component.h"
#include "platform/gui/Graphics.h"
#include "capture/CaptureForms.h"
#include "platform/gui/Screen.h"

class QWidget;

class ZADUDezizaDozudav : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Auto READ Auto WRITE SetAuto)
    Q_PROPERTY(int Delay READ Delay WRITE SetDelay)
    Q_PROPERTY(bool Minimize READ Minimize WRITE SetMinimize)
    Q_PROPERTY(bool ShowCursor READ ShowCursor WRITE SetShowCursor)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
    Q_PROPERTY(QString Version READ VersionQ WRITE SetVersionQ STORED false)
    Q_PROPERTY(int MonitorNum READ MonitorNum WRITE SetMonitorNum)
    Q_PROPERTY(int ObjectLeft READ ObjectLeft WRITE SetObjectLeft)
    Q_PROPERTY(int ObjectTop READ ObjectTop WRITE SetObjectTop)
    Q_PROPERTY(int ObjectWidth READ ObjectWidth WRITE SetObjectWidth)
    Q_PROPERTY(int ObjectHeight READ ObjectHeight WRITE SetObjectHeight)

public:
    explicit ZADUDezizaDozudav(QObject* AOwner = nullptr);
    ~ZADUDezizaDozudav() override;

    // The monitor under the cursor (or MonitorNum), with the cursor only in
    // a placement run on a frozen picture when ShowCursor is set.
    std::unique_ptr<TBitmap> CaptureDesktop();
    // The monitor at once, the cursor drawn when ShowCursor is set.
    std::unique_ptr<TBitmap> SpeedCaptureDesktop();
    // Every monitor: the whole virtual desktop.
    std::unique_ptr<TBitmap> CaptureWholeDesktop();
    // The active window with its frame.
    std::unique_ptr<TBitmap> CaptureActiveWindow();
    // The interactive modes: no bitmap when the user cancels.
    std::unique_ptr<TBitmap> CaptureObject();
    std::unique_ptr<TBitmap> CaptureSelection();
    std::unique_ptr<TBitmap> CapturePolygon();
    std::unique_ptr<TBitmap> CaptureIcon();
    std::unique_ptr<TBitmap> CaptureSpecificSizeSelection(int32_t Width, int32_t Height);
    // A window's rectangle as the screen shows it (windows in front included).
    std::unique_ptr<TBitmap> CaptureObjectByHWND(TWindowHandle Window);
    // The window under the control's top-left client corner.
    std::unique_ptr<TBitmap> CaptureObjectByTControlp(QWidget* Control);
    // The internal bitmap onto the clipboard.
    void CopyToClipboard();

    bool Auto() const { return FAuto; }
    void SetAuto(bool Value) { FAuto = Value; }
    int Delay() const { return FDelay; }
    void SetDelay(int Value) { FDelay = Value; }
    bool Minimize() const { return FMinimize; }
    void SetMinimize(bool Value) { FMinimize = Value; }
    bool ShowCursor() const { return FShowCursor; }
    void SetShowCursor(bool Value) { FShowCursor = Value; }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value) { FShowHint = Value; }
    std::string Version() const { return "4.2"; }
    void SetVersion(const std::string&) {}
    int MonitorNum() const { return FMonitorNum; }
    void SetMonitorNum(int Value) { FMonitorNum = Value; }
    int ObjectLeft() const { return FObjectLeft; }
    void SetObjectLeft(int Value) { FObjectLeft = Value; }
    int ObjectTop() const { return FObjectTop; }
    void SetObjectTop(int Value) { FObjectTop = Value; }
    int ObjectWidth() const { return FObjectWidth; }
    void SetObjectWidth(int Value) { FObjectWidth = Value; }
    int ObjectHeight() const { return FObjectHeight; }
    void SetObjectHeight(int Value) { FObjectHeight = Value; }

    // The most recent picture (empty before the first capture).
    const TBitmap& Bitmap() const { return *FBitmap; }
    int32_t SpecificWidth() const { return FSpecificWidth; }
    int32_t SpecificHeight() const { return FSpecificHeight; }

    std::function<void(TObject* Sender)> OnCapture;

protected:
    virtual void DoCapture();

private:
    QString VersionQ() const { return QString::fromStdString(Version()); }
    void SetVersionQ(const QString&) {}

    // The frame every operation runs in: minimise, sleep, Grab (which fills
    // the internal bitmap and returns false for a cancelled overlay), the
    // result, clipboard, event, and the restore, which also follows a failure.
    std::unique_ptr<TBitmap> Frame(const std::function<bool(IScreen& S)>& Grab);
    TOverlayArgs OverlayArgs(IScreen& S) const;
    // Runs the installed overlay runner; false when the overlay is cancelled
    // or no runner is installed.
    bool RunOverlay(IScreen& S, TOverlayType Type, TOverlayOutcome& Outcome);
    // Runs an overlay; on OK the internal bitmap takes its result picture.
    bool TakeOverlayPicture(IScreen& S, TOverlayType Type, TOverlayOutcome& Outcome);
    // The foreground window's rectangle into the Object properties.
    void ReadForegroundRect(IScreen& S);
    // One monitor grabbed at once (SpeedCaptureDesktop, and CaptureDesktop
    // without the cursor).
    void GrabMonitor(IScreen& S, bool DrawCursor);
    // The cursor drawn with its hot spot at (X, Y) of the internal bitmap;
    // with EdgeRule only when it stands 1 to 16 pixels inside the edges.
    void DrawCursor(IScreen& S, int32_t X, int32_t Y, bool EdgeRule, int32_t Size = 0);

    bool FAuto = true;
    int FDelay = 500;
    bool FMinimize = true;
    bool FShowCursor = false;
    bool FShowHint = true;
    int FMonitorNum = -1;
    int FObjectLeft = 0;
    int FObjectTop = 0;
    int FObjectWidth = 0;
    int FObjectHeight = 0;
    int32_t FSpecificWidth = 32;
    int32_t FSpecificHeight = 32;
    std::unique_ptr<TBitmap> FBitmap;
};

// The cursor edge rule: a cursor at (X, Y) of a Width x Height picture is
// drawn only when it stands inside by more than 0 pixels at the top-left and
// 16 at the bottom-right.
bool CursorInsideEdges(int32_t X, int32_t Y, int32_t Width, int32_t Height);
