// Painting 10,000 mixed vector objects (lines thin and thick, boxes clear and
// filled, ellipses, arcs, open and closed polylines) over a 1920 x 1080 view
// in screen coordinates, the background image's own render not counted,
// against QPainter drawing the same shapes with the same pens and brushes on
// a Format_RGB32 image. Ratios, each to be at most 2:
//   direct path, antialias off, against QPainter without antialiasing;
//   direct path with the antialias switch on (which the direct path does not
//   use), against QPainter with antialiasing.
// For information also the off-screen path with twofold supersampling (the
// path that antialiases) against QPainter with antialiasing, on 1,000 objects.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "bench_reporter.h"
#include "imaging/core/iebitmap.h"
#include "imaging/vect/ievect.h"

namespace {

constexpr int kW = 1920, kH = 1080;

struct TSetup {
    std::unique_ptr<QWidget> host;
    TVivezUzVect* view = nullptr;
    TBitmap buffer;
    QImage image{kW, kH, QImage::Format_RGB32};
};

QColor Q(TColor c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The objects, made once with a fixed seed; the view shows a white image of
// the client's size at 100 %.
std::unique_ptr<TSetup> Make(int Count)
{
    auto s = std::make_unique<TSetup>();
    s->host = std::make_unique<QWidget>();
    s->host->resize(kW, kH);
    s->view = new TVivezUzVect(s->host.get());
    TVivezUzVect& v = *s->view;
    v.SetBorderStyle(bsNone);
    v.SetScrollBars(ssNone);
    v.SetCenter(false);
    v.setGeometry(0, 0, kW, kH);
    s->host->show();
    QApplication::processEvents();
    v.GetIEBitmap()->Allocate(kW, kH, ie24RGB);
    v.GetIEBitmap()->Fill(clWhite);
    v.Update();
    std::mt19937 rng(35);
    std::uniform_int_distribution<int> x(0, kW - 120), y(0, kH - 120), size(10, 110), colour(0, 0xFFFFFF);
    v.LockUpdate();
    for (int i = 0; i < Count; ++i) {
        const int h = v.AddNewObject();
        const int x1 = x(rng), y1 = y(rng), w = size(rng), hh = size(rng);
        static const TIEVObjectKind kinds[] = {iekLINE, iekLINE, iekBOX, iekBOX, iekELLIPSE, iekARC, iekPOLYLINE,
                                               iekPOLYLINE};
        const TIEVObjectKind k = kinds[i % 8];
        v.SetObjKind(h, k);
        v.SetObjPenColor(h, colour(rng));
        v.SetObjPenWidth(h, i % 16 == 0 ? 3 : 1);
        if (i % 4 == 3) {
            v.SetObjBrushStyle(h, bsSolid);
            v.SetObjBrushColor(h, colour(rng));
        }
        if (k == iekPOLYLINE) {
            const TPoint pts[] = {{x1, y1}, {x1 + w, y1 + hh / 3}, {x1 + w / 2, y1 + hh}, {x1, y1 + hh / 2},
                                  {x1 + w / 3, y1 + hh / 4}};
            v.SetObjPolylinePoints(h, pts);
            v.SetObjPolylineClosed(h, i % 16 == 14);
        } else {
            v.SetObjRect(h, Rect(x1, y1, x1 + w, y1 + hh));
        }
        if (k == iekARC) {
            v.SetObjArcStartingAngle(h, 0.3);
            v.SetObjArcEndingAngle(h, 4.0);
        }
    }
    v.UnLockUpdate();
    s->buffer.SetPixelFormat(pf24bit);
    s->buffer.SetSize(kW, kH);
    // One whole paint lays the view out and leaves the image in the buffer.
    v.PaintToEx(&s->buffer, nullptr, nullptr);
    return s;
}

void Ours(TSetup& s, bool Antialias)
{
    s.view->DrawObjectAll(s.view->GetIEBitmap(), false, &s.buffer, Antialias, -1);
}

// The same shapes through QPainter, from the same records.
void Peer(TSetup& s, bool Antialias)
{
    QPainter p(&s.image);
    p.setRenderHint(QPainter::Antialiasing, Antialias);
    TVivezUzVect& v = *s.view;
    for (int i = 0; i < v.ObjectsCount(); ++i) {
        const TIEVObject& o = *v.GetObj(v.GetObjFromIndex(i));
        QPen pen(Q(o.PenColor));
        pen.setWidth(o.PenWidth);
        if (o.PenWidth > 1) {
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
        }
        p.setPen(pen);
        p.setBrush(o.BrushStyle == bsSolid ? QBrush(Q(o.BrushColor)) : QBrush());
        const QRect r(o.x1, o.y1, o.x2 - o.x1, o.y2 - o.y1);
        switch (o.Kind) {
        case iekLINE:
            p.drawLine(o.x1, o.y1, o.x2, o.y2);
            break;
        case iekBOX:
            p.drawRect(r);
            break;
        case iekELLIPSE:
            p.drawEllipse(r);
            break;
        case iekARC:
            p.drawArc(r, int(0.3 * 180 / M_PI * 16), int((4.0 - 0.3) * 180 / M_PI * 16));
            break;
        case iekPOLYLINE: {
            QPoint pts[5];
            for (int k = 0; k < o.PolyPointsCount() && k < 5; ++k)
                pts[k] = QPoint(o.PolyPoints[size_t(k)].X, o.PolyPoints[size_t(k)].Y);
            if (o.PolylineClosed)
                p.drawPolygon(pts, o.PolyPointsCount());
            else
                p.drawPolyline(pts, o.PolyPointsCount());
            break;
        }
        default:
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto s = Make(10000);
    // Every object must really be drawn, none clipped away.
    Ours(*s, false);
    int drawn = 0;
    for (int i = 0; i < s->view->ObjectsCount(); ++i) {
        const TRect& r = s->view->GetObj(s->view->GetObjFromIndex(i))->DrawnRect;
        drawn += r.Left <= r.Right;
    }
    std::printf("objects drawn: %d of %d (image area %d, %d, %d x %d)\n", drawn, s->view->ObjectsCount(),
                s->view->OffX(), s->view->OffY(), s->view->ExtX(), s->view->ExtY());
    for (bool aa : {false, true}) {
        const TInterleaved t = BenchInterleaved([&] { Ours(*s, aa); }, [&] { Peer(*s, aa); }, 7);
        std::printf("direct path, antialias %s: objects %.1f ms, QPainter%s %.1f ms\n", aa ? "on" : "off", t.Ours,
                    aa ? " antialiased" : "", t.Peer);
        std::printf("ratio direct path antialias %s/QPainter: %.2f\n", aa ? "on" : "off", t.Ratio);
    }
    auto few = Make(1000);
    few->view->SetObjGraphicRender(true);
    const TInterleaved t = BenchInterleaved([&] { Ours(*few, true); }, [&] { Peer(*few, true); }, 3);
    std::printf("off-screen path, supersampled, 1,000 objects: %.1f ms, QPainter antialiased %.1f ms\n", t.Ours,
                t.Peer);
    std::printf("ratio off-screen path supersampled/QPainter antialiased (information): %.2f\n", t.Ratio);
    benchmark::Shutdown();
    return 0;
}
