#include "imaging/view/ieview.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include <algorithm>

#include "imaging/core/ieutils_sys.h"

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
    static bool done = false;
    if (done)
        return;
    done = true;
    gMMX = IEMMXSupported();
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
        TIEBitmapChangeEvent cb = it->Callback;
        cb(this, false);
    }
}

intptr_t TIEView::RegisterBitmapChangeEvent(TIEBitmapChangeEvent Callback)
{
    intptr_t h = FNextHandle++;
    FBitmapChangeEvents.push_back(TCallbackRec{h, std::move(Callback)});
    return h;
}

void TIEView::RemoveBitmapChangeEvent(intptr_t Handle)
{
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
