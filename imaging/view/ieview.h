// TIEView: the base control of both image views. It keeps the border and 3-D
// look, the background colour, the resolution and the list of bitmap-change
// callbacks through which attached components follow the view's bitmap; its
// virtual operations are what a caller needs from any view. The unit also
// holds the screen metrics every view reads.
#pragma once

#include <QAbstractScrollArea>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/format/ieview_defaults.h"
#include "imaging/io/vivezuzio_viewlink.h"
#include "imaging/proc/vivezuzproc.h"
#include "platform/gui/Colors.h"

class TIEBitmap;
class QPainter;
class TBitmap;
class TCanvas;

// The framework's form border styles as the view uses them.
enum TBorderStyle : uint8_t { bsNone = 0, bsSingle = 1 };

// The system's scroll-bar codes, as the views' scroll messages take them.
constexpr int SB_LINEUP = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_ENDSCROLL = 8;
// The scroll-bar code of a Qt slider action (QAbstractSlider::SliderAction);
// false for actions without one.
bool IEScrollCodeOfSliderAction(int Action, int& Code);

// A soft drop shadow's settings.
struct TIEVSoftShadow {
    bool Enabled = false;
    double Radius = 3.0;
    int32_t OffsetX = 3;
    int32_t OffsetY = 3;
};

// Screen metrics, filled once by IEInitScreenMetrics (the first view does it);
// the colour and resolution defaults are in ieview_defaults.h.
extern bool gIsRemoteSession;     // always false here
extern bool gMMX;
extern int32_t gEdgeX;            // width of a sunken edge
extern int32_t gEdgeY;
extern int32_t gBorderX;          // width of a plain border
extern int32_t gBorderY;
extern int32_t gVScrollWidth;
extern int32_t gHScrollHeight;
// Reads the metrics from the primary screen; later calls do nothing.
void IEInitScreenMetrics();

// Puts the rectangle R of a 24-bit bitmap at the same place on the painter's
// device when that is a 32-bit window image (PainterWindowPixels), converting
// rows straight into it within the painter's clip; false, with nothing done,
// for every other device, which takes QPainter::drawImage.
bool IEBlitToScreenImage(QPainter& Painter, const TBitmap& Bitmap, const QRect& R);

class TIEView : public QAbstractScrollArea, public TObject, public TIEIOViewLink {
    Q_OBJECT
    Q_PROPERTY(int Background READ GetBackgroundQ WRITE SetBackgroundQ)
    Q_PROPERTY(int BorderStyle READ BorderStyleQ WRITE SetBorderStyleQ)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)

public:
    using TNotifyEvent = std::function<void(TObject* Sender)>;

    explicit TIEView(QWidget* AParent = nullptr);
    // Tells every registered callback, in order, that the view goes away.
    ~TIEView() override;

    // --- virtual operations, in the order descendants override them ---
    void SetBackGround(TColor Color) override;
    TBitmap* GetFBitmap() override { return nullptr; }
    TIEBitmap* GetIEBitmap() override { return nullptr; }
    virtual TIEBitmap* GetAlphaChannel() = 0;
    virtual bool GetHasAlphaChannel() = 0;
    virtual void RemoveAlphaChannel(bool Merge) = 0;
    virtual void LockPaint() = 0;
    virtual void UnLockPaint() = 0;
    virtual void NPUnLockPaint() = 0;
    // 0 keeps the old value.
    void SetDPIX(int32_t Value) override;
    void SetDPIY(int32_t Value) override;
    void SetDPI(int32_t DPIX, int32_t DPIY) override;
    void ImageChange() override {}
    // Calls (this, false) on as many callbacks as were registered at entry.
    virtual void CallBitmapChangeEvents();

    // --- the bitmap-change callbacks ---
    // The handle is an opaque id, never negative and never reused.
    intptr_t RegisterBitmapChangeEvent(TIEBitmapChangeEvent Callback) override;
    // A negative, unknown or already removed handle is ignored.
    void RemoveBitmapChangeEvent(intptr_t Handle) override;
    int32_t BitmapChangeEventCount() const { return static_cast<int32_t>(FBitmapChangeEvents.size()); }

    // --- properties ---
    TColor GetBackground() override { return FBackground; }
    TColor Background() const { return FBackground; }
    int32_t DPIX() const override { return FDPIX; }
    int32_t DPIY() const override { return FDPIY; }
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value);
    // The outer size of the control.
    int32_t Width() const { return width(); }
    int32_t Height() const { return height(); }
    // The canvas of the picture the view shows (the transition engine draws on it).
    virtual TCanvas* GetCanvas() { return nullptr; }
    // The transition engine drew a rectangle of GetCanvas while painting is locked: show it.
    virtual void CanvasPainted(const TRect&) {}

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

    // --- what the processing component asks of a view without a selection ---
    TComponent* ViewComponent() override { return nullptr; }
    bool HasSelection() override { return false; }
    bool Selected() override { return false; }
    TIEMask* SelectionMask() override { return nullptr; }
    const TPoint* GetPolySelArray() override { return nullptr; }
    int32_t GetPolySelCount() override { return 0; }
    void SaveSelectionToStream(TStream&) override {}
    void LoadSelectionFromStream(TStream&) override {}

    // --- what the input/output component asks of a view ---
    QObject* ViewObject() override { return this; }
    bool TakesMessages() override { return false; }

protected:
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    // The frame that stands for the border style and the 3-D look.
    void ApplyFrame();
    // Both scroll bars as the system's: range 0..65535, hidden until the
    // layout shows them; each action and a released thumb reach
    // ScrollBarMessage as a scroll code with the 16-bit position.
    void WireScrollBars();
    virtual void ScrollBarMessage(bool, int, int32_t) {}
    // Where the bar's thumb belongs after a step: the view's own position.
    virtual int32_t ScrollBarPosition(bool) { return 0; }
    // Set while the view moves its bars itself: their actions are not messages.
    bool FInScrollAction = false;

    TColor FBackground = clBtnFace;
    int32_t FDPIX = 0;
    int32_t FDPIY = 0;

private:
    int GetBackgroundQ() const { return FBackground; }
    void SetBackgroundQ(int Value) { SetBackGround(Value); }
    int BorderStyleQ() const { return FBorderStyle; }
    void SetBorderStyleQ(int Value) { SetBorderStyle(Value == bsNone ? bsNone : bsSingle); }

    struct TCallbackRec {
        intptr_t Handle;
        TIEBitmapChangeEvent Callback;
    };
    std::vector<TCallbackRec> FBitmapChangeEvents;
    intptr_t FNextHandle = 1;
    TBorderStyle FBorderStyle = bsSingle;
    bool FCtl3D = true;
};
