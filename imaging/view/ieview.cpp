/*
 * Holds the screen metrics and the scroll view base that image views build on. IEInitScreenMetrics
 * fills globals once; TIEView keeps its frame in step with the border settings and calls
 * bitmap-change callbacks registered by handle. The scroll bars stay hidden but relay Qt slider
 * actions as SB_ codes to ScrollBarMessage, then show the position the view reports.
 * IEBlitToScreenImage copies a 24-bit bitmap straight into the painter's window pixels.
 */
#include "imaging/view/ieview.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QScreen>
#include <QStyle>

#include <algorithm>

#include "imaging/core/ieutils_sys.h"
#include "imaging/pixel/iebitmap_convert_rows.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/WindowPixels.h"

bool gIsRemoteSession = false;
bool gMMX = false;
int32_t gEdgeX = 2;
int32_t gEdgeY = 2;
int32_t gBorderX = 1;
int32_t gBorderY = 1;
int32_t gVScrollWidth = 16;
int32_t gHScrollHeight = 16;

void IEInitScreenMetrics()
{
    // The static flag makes later calls do nothing, so each view's constructor may call this.
    static bool done = false;
    if (done)
        return;
    done = true;
    gMMX = IEMMXSupported();
    // The values keep their defaults without a primary screen, or without a widget application for
    // the scroll bar extent.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        gSystemColors = screen->depth();
        gSystemDPIX = static_cast<int32_t>(screen->logicalDotsPerInchX());
        gSystemDPIY = static_cast<int32_t>(screen->logicalDotsPerInchY());
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // The names are swapped against their contents, as the system had them.
        gVScrollWidth = extent;
        gHScrollHeight = extent;
    }
}

TIEView::TIEView(QWidget* AParent) : QAbstractScrollArea(AParent)
{
    IEInitScreenMetrics();
    ApplyFrame();
}

TIEView::~TIEView()
{
    // Each callback hears of the end exactly once, in registration order; a
    // callback may remove other handles meanwhile.
    while (!FBitmapChangeEvents.empty()) {
        // The record leaves the list before its call, so a callback that removes its own or
        // another handle never sees a stale entry.
        TCallbackRec rec = std::move(FBitmapChangeEvents.front());
        FBitmapChangeEvents.erase(FBitmapChangeEvents.begin());
        if (rec.Callback)
            rec.Callback(this, true);
    }
}

void TIEView::SetBackGround(TColor Color)
{
    FBackground = Color;
}

void TIEView::SetDPIX(int32_t Value)
{
    // Zero is ignored and keeps the previous value; other values, negative ones included, are
    // stored.
    if (Value != 0)
        FDPIX = Value;
}

void TIEView::SetDPIY(int32_t Value)
{
    if (Value != 0)
        FDPIY = Value;
}

void TIEView::SetDPI(int32_t DPIX, int32_t DPIY)
{
    SetDPIX(DPIX);
    SetDPIY(DPIY);
}

void TIEView::CallBitmapChangeEvents()
{
    // Only the callbacks present at entry, looked up by handle each time so
    // that one removed by an earlier callback is skipped.
    std::vector<intptr_t> handles;
    handles.reserve(FBitmapChangeEvents.size());
    for (const TCallbackRec& rec : FBitmapChangeEvents)
        handles.push_back(rec.Handle);
    for (intptr_t h : handles) {
        auto it = std::find_if(FBitmapChangeEvents.begin(), FBitmapChangeEvents.end(),
                               [h](const TCallbackRec& r) { return r.Handle == h; });
        if (it == FBitmapChangeEvents.end() || !it->Callback)
            continue;
        // The callback is copied before the call, so removing its own record does not destroy the
        // function while it runs. Callbacks registered during the loop wait for the next call.
        TIEBitmapChangeEvent cb = it->Callback;
        cb(this, false);
    }
}

intptr_t TIEView::RegisterBitmapChangeEvent(TIEBitmapChangeEvent Callback)
{
    // Handles only increase, so a removed handle is never given out again.
    intptr_t h = FNextHandle++;
    FBitmapChangeEvents.push_back(TCallbackRec{h, std::move(Callback)});
    return h;
}

void TIEView::RemoveBitmapChangeEvent(intptr_t Handle)
{
    // Negative and unknown handles are ignored.
    if (Handle < 0)
        return;
    auto it = std::find_if(FBitmapChangeEvents.begin(), FBitmapChangeEvents.end(),
                           [Handle](const TCallbackRec& r) { return r.Handle == Handle; });
    if (it != FBitmapChangeEvents.end())
        FBitmapChangeEvents.erase(it);
}

void TIEView::SetBorderStyle(TBorderStyle Value)
{
    if (Value == FBorderStyle)
        return;
    FBorderStyle = Value;
    ApplyFrame();
}

void TIEView::SetCtl3D(bool Value)
{
    if (Value == FCtl3D)
        return;
    FCtl3D = Value;
    ApplyFrame();
}

void TIEView::ApplyFrame()
{
    // A style of bsNone gives no frame whatever Ctl3D says.
    if (FBorderStyle == bsNone) {
        setFrameStyle(QFrame::NoFrame);
    } else if (FCtl3D) {
        // The client edge: a sunken frame of gEdgeX pixels.
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(gEdgeX);
    } else {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(gBorderX);
    }
}

void TIEView::enterEvent(QEnterEvent* Event)
{
    QAbstractScrollArea::enterEvent(Event);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TIEView::leaveEvent(QEvent* Event)
{
    QAbstractScrollArea::leaveEvent(Event);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

bool IEScrollCodeOfSliderAction(int Action, int& Code)
{
    // Only the seven slider actions listed have an SB_ code; any other action returns false and
    // leaves Code unset.
    switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd: Code = SB_LINEDOWN; return true;
    case QAbstractSlider::SliderSingleStepSub: Code = SB_LINEUP; return true;
    case QAbstractSlider::SliderPageStepAdd: Code = SB_PAGEDOWN; return true;
    case QAbstractSlider::SliderPageStepSub: Code = SB_PAGEUP; return true;
    case QAbstractSlider::SliderToMinimum: Code = SB_TOP; return true;
    case QAbstractSlider::SliderToMaximum: Code = SB_BOTTOM; return true;
    case QAbstractSlider::SliderMove: Code = SB_THUMBTRACK; return true;
    default: return false;
    }
}

void TIEView::WireScrollBars()
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (bool horizontal : {true, false}) {
        QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
        // The bars are never shown, and their range of 0..65535 is the scale that slider positions
        // travel in.
        bar->setRange(0, 65535);
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, horizontal](int action) {
            int code;
            // The flag drops actions raised while ScrollBarMessage or the position update below is
            // still running.
            if (FInScrollAction || !IEScrollCodeOfSliderAction(action, code))
                return;
            FInScrollAction = true;
            ScrollBarMessage(horizontal, code, bar->sliderPosition());
            // The bar shows where the view went, not where Qt's own step
            // would go; a dragged thumb stays under the mouse.
            if (code != SB_THUMBTRACK)
                bar->setSliderPosition(ScrollBarPosition(horizontal));
            FInScrollAction = false;
        });
        connect(bar, &QAbstractSlider::sliderReleased, this, [this, bar, horizontal] {
            // When the thumb is released, its final position goes out as SB_THUMBPOSITION.
            ScrollBarMessage(horizontal, SB_THUMBPOSITION, bar->sliderPosition());
        });
    }
}

bool IEBlitToScreenImage(QPainter& Painter, const TBitmap& Bitmap, const QRect& R)
{
    // False means nothing was drawn: the bitmap is not 24-bit, or the painter gives no direct
    // pixel access to R clipped to the bitmap.
    if (Bitmap.PixelFormat() != pf24bit)
        return false;
    TWindowPixels px;
    if (!PainterWindowPixels(Painter, R & QRect(0, 0, Bitmap.Width(), Bitmap.Height()), px))
        return false;
    for (const QRect& r : px.Region) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            // Window pixels are offset from bitmap pixels by DX and DY. With DX 10 and DY 5,
            // window pixel (12, 7) reads bitmap pixel (2, 2), 3 bytes per source pixel into 32-bit
            // destination pixels.
            const auto* src = static_cast<const uint8_t*>(Bitmap.ScanLine(y - px.DY)) + 3 * size_t(r.left() - px.DX);
            IEOpaqueRow24To32(src, reinterpret_cast<uint32_t*>(px.Bits + px.Stride * y) + r.left(), r.width());
        }
    }
    return true;
}
