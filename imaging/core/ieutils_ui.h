// The library's scroll-bar calls (on the scroll bars of a
// scroll area, of a widget's own child bars, or on a scroll bar itself),
// window centring, the remote-session test and the search for a window among
// a component's owners.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>

#include "platform/gui/Graphics.h"

// Bars and flags of the scroll-bar calls, with the system's numbers.
constexpr int32_t SB_HORZ = 0;
constexpr int32_t SB_VERT = 1;
constexpr int32_t SB_CTL = 2;
constexpr int32_t SB_BOTH = 3;
constexpr uint32_t SIF_RANGE = 0x01;
constexpr uint32_t SIF_PAGE = 0x02;
constexpr uint32_t SIF_POS = 0x04;
constexpr uint32_t SIF_DISABLENOSCROLL = 0x08;
constexpr uint32_t SIF_TRACKPOS = 0x10;
constexpr uint32_t SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
constexpr uint32_t ESB_ENABLE_BOTH = 0;
constexpr uint32_t ESB_DISABLE_LTUP = 1;
constexpr uint32_t ESB_DISABLE_RTDN = 2;
constexpr uint32_t ESB_DISABLE_BOTH = 3;

struct TScrollInfo {
    uint32_t cbSize = 28;
    uint32_t fMask = 0;
    int32_t nMin = 0;
    int32_t nMax = 0;
    uint32_t nPage = 0;
    int32_t nPos = 0;
    int32_t nTrackPos = 0;
};

// The range is nMin..nMax with a page of nPage, so the position runs from
// nMin to nMax - (nPage - 1), as on the system. Flat selects the flat kind of
// scroll bar there; Qt's bars have one look, so it changes nothing here.
bool IESetScrollRange(QWidget* Window, int32_t Bar, int32_t Min, int32_t Max, bool Redraw, bool Flat);
// Returns the position afterwards.
int32_t IESetScrollInfo(QWidget* Window, int32_t Bar, const TScrollInfo& Info, bool Redraw, bool Flat);
int32_t IESetSBPageSize(QWidget* Window, int32_t Bar, int32_t Page, bool Redraw, bool Flat);
// Returns the previous position.
int32_t IESetScrollPos(QWidget* Window, int32_t Bar, int32_t Position, bool Redraw, bool Flat);
// A bar is disabled only when both arrows are.
bool IEEnableScrollBar(QWidget* Window, int32_t Bar, uint32_t Arrows, bool Flat);
bool IEShowScrollBar(QWidget* Window, int32_t Bar, bool Show, bool Flat);

// Through IEDefDialogCenter when set; otherwise moves the window to the
// middle of the screen horizontally and a third of the way down.
void IECenterWindow(QWidget* Window);
// True when the display is reached over a remote shell connection.
bool IEIsRemoteSession();
// Selects the program's current printer again with its driver's default
// settings.
void IEResetPrinter();
// The first widget among Component and its owners; it when its window has
// been created, else nullptr (nullptr also when there is none).
QWidget* IEFindHandle(QObject* Component);
