// A shown vector view over a plain bitmap, with mouse and key events sent to
// its viewport as Qt delivers them.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <memory>

#include "imaging/core/iebitmap.h"
#include "imaging/vect/ievect.h"

// Lets the tests read the interaction state.
class VectTestView : public TVivezUzVect {
public:
    using TVivezUzVect::TVivezUzVect;
    using TVivezUzVect::DragGrip;
    using TVivezUzVect::PutKind;
};

// Owns the host widget, and the view is created as its child, so the view is deleted with the host
// and must not be used once host is gone.
struct VectView {
    std::unique_ptr<QWidget> host;
    VectTestView* view = nullptr;

    VectView(int32_t clientW, int32_t clientH, int32_t bmpW, int32_t bmpH)
    {
        host = std::make_unique<QWidget>();
        host->resize(clientW, clientH);
        view = new VectTestView(host.get());
        // With no border and no scroll bars the viewport covers the whole clientW by clientH area,
        // so client positions from At need no offset.
        view->SetBorderStyle(bsNone);
        view->SetScrollBars(ssNone);
        view->setGeometry(0, 0, clientW, clientH);
        host->show();
        // The show and resize events are handled here, before the bitmap is allocated, so the
        // viewport already has its client size when Update and Paint run.
        QCoreApplication::processEvents();
        TIEBitmap* b = view->GetIEBitmap();
        b->Allocate(bmpW, bmpH, ie24RGB);
        b->Fill(clWhite);
        view->Update();
        view->Paint();
    }

    // Client position of a bitmap pixel.
    QPoint At(int32_t bx, int32_t by) { return QPoint(view->XBmp2Scr(bx), view->YBmp2Scr(by)); }

    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods)
    {
        // The global position is mapped from the viewport, and sendEvent delivers the event at
        // once, so the view's state has changed by the time Mouse returns.
        QMouseEvent e(type, QPointF(p), view->viewport()->mapToGlobal(QPointF(p)), button, buttons, mods);
        QApplication::sendEvent(view->viewport(), &e);
    }
    void Press(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
    }
    void Move(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButtons held = Qt::LeftButton)
    {
        // A move changes no button, so button is NoButton; held says which buttons are down, and
        // its default of the left button makes every move part of a drag.
        Mouse(QEvent::MouseMove, p, Qt::NoButton, held, mods);
    }
    void Release(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // After a release no button is held, so buttons is NoButton.
        Mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
    }
    void Click(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Press(p, mods);
        Release(p, mods);
    }
    // Qt's order: press, release, press, double click, release.
    void DoubleClick(QPoint p)
    {
        Click(p);
        Press(p);
        Mouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        Release(p);
    }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Press(from, mods);
        // One move at the integer midpoint comes between press and end, e.g. from (10, 10) to (31,
        // 20) it goes through (20, 15).
        Move(QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2), mods);
        Move(to, mods);
        Release(to, mods);
    }

    // A box object with these corners, solid or clear.
    int Box(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TBrushStyle brush = bsSolid)
    {
        // The handle from AddNewObject is what every later SetObj call takes.
        const int h = view->AddNewObject();
        view->SetObjKind(h, iekBOX);
        view->SetObjRect(h, TRect{x1, y1, x2, y2});
        view->SetObjBrushStyle(h, brush);
        return h;
    }
};

// ORs the bit of each item together; an empty list gives 0, no interaction.
inline TIEMouseInteractVt Vt(std::initializer_list<TIEMouseInteractVtItems> items)
{
    TIEMouseInteractVt s = 0;
    for (auto i : items)
        s |= IEMouseVtBit(i);
    return s;
}
