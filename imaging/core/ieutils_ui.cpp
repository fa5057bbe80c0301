/*
 * Maps system-style scroll-bar calls onto Qt widgets. BarOf resolves the bar number, and Apply
 * keeps the system range and page as properties on the bar and derives Qt's range from them. The
 * setters read those properties back, so a call that changes only the page, the range or the
 * position keeps the rest.
 */
#include "imaging/core/ieutils_ui.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

#include "imaging/core/ieinit.h"
#include "platform/gui/GraphicsQt.h"

namespace {

// SB_CTL means the widget is itself a scroll bar. SB_HORZ and SB_VERT take a scroll area's own
// bar, or else the first direct child bar of that orientation. Any other number, SB_BOTH included,
// gives nullptr.
QScrollBar* BarOf(QWidget* Window, int32_t Bar)
{
    if (!Window)
        return nullptr;
    if (Bar == SB_CTL)
        return qobject_cast<QScrollBar*>(Window);
    if (Bar != SB_HORZ && Bar != SB_VERT)
        return nullptr;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(Window))
        return Bar == SB_HORZ ? area->horizontalScrollBar() : area->verticalScrollBar();
    Qt::Orientation o = Bar == SB_HORZ ? Qt::Horizontal : Qt::Vertical;
    for (QScrollBar* sb : Window->findChildren<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (sb->orientation() == o)
            return sb;
    return nullptr;
}

// The system's range and page are kept on the bar; Qt's range is derived.
void Apply(QScrollBar* sb, int32_t Min, int32_t Max, int32_t Page)
{
    sb->setProperty("ieMin", Min);
    sb->setProperty("ieMax", Max);
    sb->setProperty("iePage", Page);
    // Qt's maximum is the last position, not the last unit: Min 0, Max 99, Page 10 gives 99 - 9 =
    // 90, so the range is 0..90, while Page 0 leaves 0..99.
    int64_t top = int64_t(Max) - std::max(Page - 1, 0);
    // The 64-bit clamp makes a page larger than the range collapse it to Min..Min instead of
    // inverting it.
    sb->setRange(Min, static_cast<int32_t>(std::clamp<int64_t>(top, Min, INT32_MAX)));
    // A page of 0 keeps whatever page step the bar already had.
    if (Page > 0)
        sb->setPageStep(Page);
}

// SB_BOTH: the horizontal and the vertical bar; true when either was found.
template <class F>
bool BothBars(F&& Fn)
{
    // Both calls run before the results are combined, so the vertical bar is handled even when the
    // horizontal one succeeded.
    bool h = Fn(SB_HORZ);
    bool v = Fn(SB_VERT);
    return h || v;
}

int32_t Prop(QScrollBar* sb, const char* name, int32_t Default)
{
    QVariant v = sb->property(name);
    return v.isValid() ? v.toInt() : Default;
}

}  // namespace

bool IESetScrollRange(QWidget* Window, int32_t Bar, int32_t Min, int32_t Max, bool, bool)
{
    QScrollBar* sb = BarOf(Window, Bar);
    if (!sb)
        return false;
    // Reuses the page stored by an earlier call, so the derived range still subtracts it.
    Apply(sb, Min, Max, Prop(sb, "iePage", 0));
    return true;
}

int32_t IESetScrollInfo(QWidget* Window, int32_t Bar, const TScrollInfo& Info, bool, bool)
{
    QScrollBar* sb = BarOf(Window, Bar);
    if (!sb)
        return 0;
    // Starts from the stored values, or Qt's own when none were stored, so fields outside fMask
    // stay as they were.
    int32_t mn = Prop(sb, "ieMin", sb->minimum()), mx = Prop(sb, "ieMax", sb->maximum());
    int32_t page = Prop(sb, "iePage", 0);
    if (Info.fMask & SIF_RANGE) {
        mn = Info.nMin;
        mx = Info.nMax;
    }
    if (Info.fMask & SIF_PAGE)
        page = static_cast<int32_t>(std::min<uint32_t>(Info.nPage, INT32_MAX));
    Apply(sb, mn, mx, page);
    // Set after Apply, so Qt clamps the position into the new range and the returned value shows
    // the clamped position.
    if (Info.fMask & SIF_POS)
        sb->setValue(Info.nPos);
    return sb->value();
}

int32_t IESetSBPageSize(QWidget* Window, int32_t Bar, int32_t Page, bool Redraw, bool Flat)
{
    TScrollInfo si;
    si.cbSize = 28;
    si.fMask = SIF_PAGE;
    si.nPage = static_cast<uint32_t>(std::max(Page, 0));
    return IESetScrollInfo(Window, Bar, si, Redraw, Flat);
}

int32_t IESetScrollPos(QWidget* Window, int32_t Bar, int32_t Position, bool, bool)
{
    QScrollBar* sb = BarOf(Window, Bar);
    if (!sb)
        return 0;
    int32_t old = sb->value();
    sb->setValue(Position);
    return old;
}

bool IEEnableScrollBar(QWidget* Window, int32_t Bar, uint32_t Arrows, bool Flat)
{
    if (Bar == SB_BOTH)
        return BothBars([&](int32_t b) { return IEEnableScrollBar(Window, b, Arrows, Flat); });
    QScrollBar* sb = BarOf(Window, Bar);
    if (!sb)
        return false;
    // Only ESB_DISABLE_BOTH (3) disables the bar; disabling a single arrow leaves the whole bar
    // enabled.
    sb->setEnabled(Arrows != ESB_DISABLE_BOTH);
    return true;
}

bool IEShowScrollBar(QWidget* Window, int32_t Bar, bool Show, bool Flat)
{
    if (Bar == SB_BOTH)
        return BothBars([&](int32_t b) { return IEShowScrollBar(Window, b, Show, Flat); });
    // A scroll area shows and hides its own bars according to its policy, so the policy is set
    // rather than the bar's visibility.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(Window); area && Bar != SB_CTL) {
        Qt::ScrollBarPolicy p = Show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
        if (Bar == SB_HORZ)
            area->setHorizontalScrollBarPolicy(p);
        else
            area->setVerticalScrollBarPolicy(p);
        return true;
    }
    QScrollBar* sb = BarOf(Window, Bar);
    if (!sb)
        return false;
    sb->setVisible(Show);
    return true;
}

void IECenterWindow(QWidget* Window)
{
    if (!Window)
        return;
    if (IEDefDialogCenter) {
        IEDefDialogCenter(Window);
        return;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect s = screen->geometry();
    QRect w = Window->frameGeometry();
    // Uses the frame size so the title bar is included: a 1920x1080 screen and a 400x300 frame
    // give (760, 260).
    Window->move((s.width() - w.width()) / 2, (s.height() - w.height()) / 3);
}

bool IEIsRemoteSession()
{
    for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT"}) {
        const char* v = std::getenv(name);
        if (v && *v)
            return true;
    }
    return false;
}

QWidget* IEFindHandle(QObject* Component)
{
    for (QObject* o = Component; o; o = o->parent())
        if (auto* w = qobject_cast<QWidget*>(o))
            return w->testAttribute(Qt::WA_WState_Created) ? w : nullptr;
    return nullptr;
}
