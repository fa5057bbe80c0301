// A shown view over a plain bitmap, with what the selection and mouse tests
// need: masks counted, records built, mouse events sent to the viewport.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <memory>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/view/vivezuzview.h"

// Lets the tests read the state the mouse code keeps.
class SelTestView : public TVivezUzView {
public:
    using TVivezUzView::TVivezUzView;
    using TVivezUzView::FAnimPolys;
    using TVivezUzView::FOutlinePhase;
    using TVivezUzView::FPolyDrawing;
    using TVivezUzView::FRectResizing;
};

// Like the vector fixture, the host owns the view as its Qt child, but every mouse event also
// records its position in pointer.
struct SelView {
    std::unique_ptr<QWidget> host;
    SelTestView* view = nullptr;
    // Where the tests pretend the pointer is (automatic scrolling reads it).
    TPoint pointer{0, 0};

    SelView(int32_t clientW, int32_t clientH, int32_t bmpW, int32_t bmpH)
    {
        host = std::make_unique<QWidget>();
        host->resize(clientW, clientH);
        view = new SelTestView(host.get());
        view->SetBorderStyle(bsNone);
        view->SetScrollBars(ssNone);
        view->setGeometry(0, 0, clientW, clientH);
        host->show();
        QCoreApplication::processEvents();
        TIEBitmap* b = view->GetIEBitmap();
        b->Allocate(bmpW, bmpH, ie24RGB);
        b->Fill(0x336699);
        view->Update();
        view->Paint();  // places the layer's client box
        // Replaces the view's pointer query with the fixture's pointer; the lambda captures this,
        // so a SelView must stay where it was built, since a moved one would still feed the old
        // object's pointer.
        view->CursorPos = [this] { return pointer; };
    }

    TIEMask* Mask() { return view->SelectionMask(); }
    // Counts the nonzero mask pixels over the mask's full Width by Height, e.g. a selected 10 by 5
    // rectangle gives 50.
    int32_t Count()
    {
        int32_t n = 0;
        TIEMask* m = Mask();
        for (int32_t y = 0; y < m->Height; ++y)
            for (int32_t x = 0; x < m->Width; ++x)
                n += m->GetPixel(x, y) != 0;
        return n;
    }
    // The mask's bounds in the order X1, Y1, X2, Y2.
    std::vector<int32_t> Box() { return {Mask()->X1, Mask()->Y1, Mask()->X2, Mask()->Y2}; }
    std::vector<TPoint> Points()
    {
        std::vector<TPoint> p;
        // Copies the polygon selection's vertices in their stored order.
        for (int32_t i = 0; i < view->GetPolySelCount(); ++i)
            p.push_back(view->GetPolySel(i));
        return p;
    }
    // Client position of a bitmap pixel.
    QPoint At(int32_t bx, int32_t by) { return QPoint(view->XBmp2Scr(bx), view->YBmp2Scr(by)); }

    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Set before the event is sent, so any CursorPos call made while the view handles it
        // returns this event's position.
        pointer = TPoint{p.x(), p.y()};
        QMouseEvent e(type, QPointF(p), view->viewport()->mapToGlobal(QPointF(p)), button, buttons, mods);
        QApplication::sendEvent(view->viewport(), &e);
    }
    void Press(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton)
    {
        // The pressed button is also the only one held, whichever button b is.
        Mouse(QEvent::MouseButtonPress, p, b, b, mods);
    }
    void Move(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButtons held = Qt::LeftButton)
    {
        Mouse(QEvent::MouseMove, p, Qt::NoButton, held, mods);
    }
    void Release(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton)
    {
        Mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton, mods);
    }
    void Click(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton)
    {
        Press(p, mods, b);
        Release(p, mods, b);
    }
    // Qt's order: press, release, press, double click, release.
    void DoubleClick(QPoint p)
    {
        Click(p);
        Press(p);
        Mouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        Release(p);
    }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Press(from, mods);
        // One move at the integer midpoint, e.g. from (0, 0) to (9, 5) it goes through (4, 2).
        Move(QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2), mods);
        Move(to, mods);
        Release(to, mods);
    }
    void Wheel(int delta, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The angle delta is (0, delta) with no pixel delta; Wheel leaves pointer unchanged, so
        // CursorPos still gives the last mouse event's position.
        QWheelEvent e(QPointF(p), view->viewport()->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &e);
    }
};
