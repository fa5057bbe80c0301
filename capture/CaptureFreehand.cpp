#include "capture/CaptureFreehand.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <algorithm>

#include "capture/PixelFormatFix.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Screen.h"

TCaptureFreehandForm* CaptureFreehandForm = nullptr;
namespace CaptureFreehand {
std::vector<TPoint> Memdat;
int32_t i = 0;

void FreeMemdat()
{
    // Nothing may reach the freed points again: the count goes with them.
    std::vector<TPoint>().swap(Memdat);
    i = 0;
}
}  // namespace CaptureFreehand

using CaptureFreehand::i;
using CaptureFreehand::Memdat;

void InstallFreehandCursor()
{
    QCursor cursor;
    if (LoadCaptureCursor("CURSOR_2", cursor))
        SetCursors(crAppStart, cursor);
}

TCaptureFreehandForm::TCaptureFreehandForm(IScreen& Screen, QWidget* Parent)
    : TCaptureOverlay(Screen, okNormal, Parent),
      FPicture(std::make_unique<TBitmap>()),
      FClean(std::make_unique<TBitmap>()),
      FResult(std::make_unique<TBitmap>())
{
    InstallFreehandCursor();
    setCursor(Cursors(crAppStart));
    const TRect bounds = PrimaryScreenBounds(FScreen);
    FScreen.Grab(bounds, *FPicture);
    DoPixelFormatFix(FPicture.get());
    DoPixelFormatFix(FResult.get());
    SetPicture(*FPicture);
    // Covering the primary screen stands for maximised: a window the manager
    // maximises is shown black here until something repaints all of it.
    SetBoundsOnDesktop(bounds);
    FDrawing = false;
    FClean->Assign(FPicture.get());
    FMinX = FMinY = 1000000;
    FMaxX = FMaxY = 0;
    Memdat.assign(1, TPoint{});
    i = 0;
    // Every position the pointer passes is a point of the outline: while the
    // trace is open, pointer moves are not merged when the program is busy.
    FCompressedMoves = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
}

TCaptureFreehandForm::~TCaptureFreehandForm()
{
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, FCompressedMoves);
    // A trace that never ended still holds its points.
    CaptureFreehand::FreeMemdat();
    if (CaptureFreehandForm == this)
        CaptureFreehandForm = nullptr;
    SetScreenCursor(crDefault);
}

void TCaptureFreehandForm::MouseDown(QMouseEvent* Event)
{
    FDrawing = true;
    if (ShowHint) {
        const QPoint p = DevicePos(Event);
        ShowHintText(QStringLiteral("%1 x %2 pixels").arg(p.x()).arg(p.y()), Event->globalPosition().toPoint());
    }
}

void TCaptureFreehandForm::MouseMove(QMouseEvent* Event)
{
    if (!FDrawing)
        return;
    const QPoint p = DevicePos(Event);
    const int32_t x = p.x(), y = p.y();
    TCanvas* canvas = FPicture->Canvas();
    canvas->Pen.Color = clWhite;
    canvas->Pen.Mode = pmNot;
    const TPoint from = i < 1 ? TPoint{x, y} : canvas->PenPos();
    if (i < 1)
        canvas->MoveTo(x, y);
    else
        canvas->LineTo(x, y);
    // The window shows what the line changed on the drawing picture.
    const QRect changed = QRect(QPoint(std::min(from.X, x), std::min(from.Y, y)),
                                QPoint(std::max(from.X, x), std::max(from.Y, y)));
    RestorePicture(*FPicture, changed);
    UpdateDevice(changed);

    FMinX = std::min(FMinX, x);
    FMinY = std::min(FMinY, y);
    FMaxX = std::max(FMaxX, x);
    FMaxY = std::max(FMaxY, y);
    if (Memdat.size() < size_t(i) + 1)
        Memdat.resize(size_t(i) + 1);
    Memdat[size_t(i)] = TPoint{x, y};
    ++i;
    FLastPoints = Rect(from.X, from.Y, x, y);

    if (ShowHint)
        ShowHintText(QStringLiteral("%1 x %2 pixels")
                         .arg(int64_t(FMaxY) - FMinY)
                         .arg(int64_t(FMaxX) - FMinX),
                     Event->globalPosition().toPoint());
    // Lets the line be painted while the mouse keeps moving; input waits, so
    // no handler of this overlay runs inside another.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TCaptureFreehandForm::MouseUp(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    if (i > 0)
        CutOutline();
    FDrawing = false;
    SetModalResultOK();
}

void TCaptureFreehandForm::CutOutline()
{
    FPicture->Assign(FClean.get());
    SetPicture(*FPicture);
    update();
    int32_t minX = 99999, minY = 99999, maxX = 0, maxY = 0;
    for (int32_t k = 0; k < i; ++k) {
        minX = std::min(minX, Memdat[size_t(k)].X);
        minY = std::min(minY, Memdat[size_t(k)].Y);
        maxX = std::max(maxX, Memdat[size_t(k)].X);
        maxY = std::max(maxY, Memdat[size_t(k)].Y);
    }
    for (int32_t k = 0; k < i; ++k) {
        Memdat[size_t(k)].X -= minX;
        Memdat[size_t(k)].Y -= minY;
    }
    TRegion region = CreatePolygonRgn(Memdat.data(), i, WINDING);
    // No +1: the outline's last column and row stay outside the picture.
    FResult->SetSize(maxX - minX, maxY - minY);
    TCanvas* canvas = FResult->Canvas();
    // Outside the outline the picture stays black.
    canvas->Brush.Color = clBlack;
    canvas->Brush.Style = bsSolid;
    canvas->FillRect(Rect(0, 0, FResult->Width(), FResult->Height()));
    SelectClipRgn(canvas, &region);
    BitBlt(canvas, 0, 0, FResult->Width(), FResult->Height(), FClean->Canvas(), minX, minY, GetBitBlt_RopMode());
    SelectClipRgn(canvas, nullptr);
    CaptureFreehand::FreeMemdat();
}
