// Printing of the component's image: the page layout and the drawing on a
// printer page, a framework canvas or a page preview.
#include "imaging/io/ieprint.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Numbers.h"
#include "platform/gui/GraphicsQt.h"
#include "platform/gui/Printers.h"

namespace {

// Device pixels of a length in inches, truncated toward zero and kept in a
// range that every later sum holds.
int32_t DevicePixels(double Dpi, double Inches)
{
    // Example: 300 dpi times 1.5 inches gives 450.0, which the cast truncates to 450; 100 dpi
    // times -0.7 inches gives -70.
    const double v = Dpi * Inches;
    // A NaN or infinite product, for example from an unset or damaged length, becomes 0 here,
    // because converting such a value to an integer is undefined.
    if (!std::isfinite(v))
        return 0;
    // A position plus a size (the rectangle's far edge) still fits 32 bits.
    constexpr double limit = 1 << 29;
    // Values are clamped to ±2^29 (536870912), so a position plus a size is at most 2^30 and still
    // fits in int32_t; the cast then truncates toward zero.
    return static_cast<int32_t>(std::clamp(v, -limit, limit));
}

// The device rectangle of a placement in inches; false when it is empty.
bool DeviceRect(int32_t DpiX, int32_t DpiY, double X, double Y, double Width, double Height, QRect& R)
{
    // QRect is built from x, y, width and height, so the size checked below is exactly the
    // truncated pixel size. A placement 0.002 inch wide at 300 dpi is 0.6 pixel, which truncates
    // to 0 and counts as empty.
    R = QRect(DevicePixels(DpiX, X), DevicePixels(DpiY, Y), DevicePixels(DpiX, Width), DevicePixels(DpiY, Height));
    return R.width() > 0 && R.height() > 0;
}

// A null bitmap, or one with a side of 0, has nothing to print. Every print path checks this after
// MakeConsistentBitmap and before DrawFilter divides by the image width.
bool HasImage(TIEBitmap* Bitmap)
{
    return Bitmap && Bitmap->GetWidth() >= 1 && Bitmap->GetHeight() >= 1;
}

// The filter of a drawing: the printing filter only when the image is reduced.
TResampleFilter DrawFilter(TResampleFilter PrintFilter, int32_t DeviceWidth, int32_t ImageWidth)
{
    // Only the horizontal ratio decides. For example, 1200 device pixels for a 2400-pixel image is
    // 0.5, so the print filter is used; at 1:1 or when enlarging, the drawing gets no filter.
    const double ratio = double(DeviceWidth) / double(ImageWidth);
    return PrintFilter != rfNone && ratio < 1.0 ? PrintFilter : rfNone;
}

} // namespace

// Computes the placement in inches. The image's own dpi matters only for iesNORMAL. For
// iesFITTOPAGE the device dpi is used only to get the proportions, and the scale factor fills the
// area.
bool IEPrintLayout(int32_t ImageWidth, int32_t ImageHeight, int32_t ImageDpiX, int32_t ImageDpiY,
                   int32_t DeviceDpiX, int32_t DeviceDpiY, double PageWidth, double PageHeight, double MarginLeft,
                   double MarginTop, double MarginRight, double MarginBottom, TIEVerticalPos VerticalPos,
                   TIEHorizontalPos HorizontalPos, TIESize Size, double SpecWidth, double SpecHeight,
                   TIEPrintPlacement& Placement)
{
    // A 0 x 0 image would divide by zero below.
    if (ImageWidth < 1 || ImageHeight < 1 || DeviceDpiX < 1 || DeviceDpiY < 1)
        return false;
    // A NaN would pass the W and H checks below, because comparisons with NaN are false, and would
    // reach the placement. So any non-finite page size or margin is refused here.
    for (double v : {PageWidth, PageHeight, MarginLeft, MarginTop, MarginRight, MarginBottom})
        if (!std::isfinite(v))
            return false;
    // An image resolution of 0 or 1 means none is known. For example, a 600-pixel image marked 1
    // dpi on a 300-dpi device is taken at 300 dpi, which gives 2 inches in iesNORMAL.
    const double dpix = ImageDpiX > 1 ? ImageDpiX : DeviceDpiX;
    const double dpiy = ImageDpiY > 1 ? ImageDpiY : DeviceDpiY;
    // W and H are the area inside the margins. An 8.5-inch page with 1-inch left and right margins
    // gives W = 6.5.
    const double W = PageWidth - (MarginLeft + MarginRight);
    const double H = PageHeight - (MarginTop + MarginBottom);
    // Margins that meet or cross leave no room: nothing is printed.
    if (W <= 0 || H <= 0)
        return false;
    double w = 0, h = 0;
    switch (Size) {
    case iesNORMAL:
        // Physical size from the image's dpi: 1200 x 900 pixels at 300 dpi is 4 x 3 inches, even
        // when that is larger than the area.
        w = ImageWidth / dpix;
        h = ImageHeight / dpiy;
        break;
    case iesFITTOPAGE: {
        // Keeps the proportions. Example: a 6.5 x 9-inch area and a 1200 x 900 image on a 300-dpi
        // device give a = 4, b = 3 and f = min(1.625, 3) = 1.625, so the image is 6.5 x 4.875
        // inches. A small image is enlarged the same way.
        const double a = double(ImageWidth) / DeviceDpiX;
        const double b = double(ImageHeight) / DeviceDpiY;
        const double f = std::min(W / a, H / b);
        w = a * f;
        h = b * f;
        break;
    }
    // Fills the whole area inside the margins and ignores the image's proportions.
    case iesFITTOPAGESTRETCH:
        w = W;
        h = H;
        break;
    // The caller's inches are used as given. The -1 "not set" value of the preview settings fails
    // the check below.
    case iesSPECIFIEDSIZE:
        w = SpecWidth;
        h = SpecHeight;
        break;
    }
    // Refuses a placement with no area or a non-number. This also catches a Size outside the
    // enumeration, because w and h then stay 0.
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
        return false;
    // Example: centred with W = 6.5, w = 4 and MarginLeft = 1 gives X = 1.25 + 1 = 2.25. A
    // placement wider than the area gets an X left of the margin when centred or right-aligned.
    switch (HorizontalPos) {
    case iehpLEFT: Placement.X = MarginLeft; break;
    case iehpCENTER: Placement.X = (W - w) / 2 + MarginLeft; break;
    case iehpRIGHT: Placement.X = MarginLeft + W - w; break;
    }
    // Same rule vertically: bottom puts the image's lower edge on the bottom margin.
    switch (VerticalPos) {
    case ievpTOP: Placement.Y = MarginTop; break;
    case ievpCENTER: Placement.Y = (H - h) / 2 + MarginTop; break;
    case ievpBOTTOM: Placement.Y = MarginTop + H - h; break;
    }
    Placement.Width = w;
    Placement.Height = h;
    return true;
}

double IEPreviewScale(int32_t MaxBitmapWidth, int32_t MaxBitmapHeight, int32_t PageWidth, int32_t PageHeight)
{
    // Guards the divisions below. A maximum of 5 pixels or less leaves no room, so the scale is 0.
    if (PageWidth < 1 || PageHeight < 1 || MaxBitmapWidth <= 5 || MaxBitmapHeight <= 5)
        return 0;
    // Whole percentages, so that 400 of 4000 is exactly a tenth.
    const int64_t px = int64_t(MaxBitmapWidth - 5) * 100 / PageWidth;
    // The product is taken in 64 bits because a maximum near 2^31 times 100 would overflow
    // int32_t. Example: 405 x 605 against a 4000 x 5000 page gives 400*100/4000 = 10 and
    // 600*100/5000 = 12, so the scale is 0.10.
    const int64_t py = int64_t(MaxBitmapHeight - 5) * 100 / PageHeight;
    return double(std::min(px, py)) / 100.0;
}

// --- the component's operations ---------------------------------------------

void TVivezUzIO::ImageDpi(int32_t& DpiX, int32_t& DpiY) const
{
    // A view attached to the component supplies the resolution instead of the parameters. A value
    // of 0 or 1 from either source is replaced by the device's in IEPrintLayout.
    if (FView) {
        DpiX = FView->DPIX();
        DpiY = FView->DPIY();
    } else {
        DpiX = FParams->DPIX;
        DpiY = FParams->DPIY;
    }
}

// With no canvas given, the canvas of Printer() is used. The page in inches is the device's pixel
// size over its logical dpi: 2480 x 3508 pixels at 300 dpi is about 8.27 x 11.69 inches.
void TVivezUzIO::PrintImage(QPainter* Canvas, double MarginLeft, double MarginTop, double MarginRight,
                            double MarginBottom, TIEVerticalPos VerticalPos, TIEHorizontalPos HorizontalPos,
                            TIESize Size, double SpecWidth, double SpecHeight, double GammaCorrection)
{
    if (!Canvas)
        Canvas = Printer()->Canvas();
    if (!Canvas || !Canvas->device())
        return;
    QPaintDevice* device = Canvas->device();
    const int32_t dpix = device->logicalDpiX();
    const int32_t dpiy = device->logicalDpiY();
    // A device that reports no resolution would divide by zero when the page size is computed.
    if (dpix < 1 || dpiy < 1)
        return;
    PrintImageEx(Canvas, dpix, dpiy, double(device->width()) / dpix, double(device->height()) / dpiy, MarginLeft,
                 MarginTop, MarginRight, MarginBottom, VerticalPos, HorizontalPos, Size, SpecWidth, SpecHeight,
                 GammaCorrection);
}

// Shared body of both PrintImageEx overloads. It checks the bitmap, computes the placement with
// IEPrintLayout and passes inches to the PrintImagePosEx overload for the canvas type. Each step
// returns quietly when there is nothing to print.
template <class TTarget>
void TVivezUzIO::PrintImageExOn(TTarget* Canvas, int32_t DeviceDpiX, int32_t DeviceDpiY, double PageWidth,
                                double PageHeight, double MarginLeft, double MarginTop, double MarginRight,
                                double MarginBottom, TIEVerticalPos VerticalPos, TIEHorizontalPos HorizontalPos,
                                TIESize Size, double SpecWidth, double SpecHeight, double GammaCorrection)
{
    // MakeConsistentBitmap runs before the bitmap's size is read. If it fails, or the image has no
    // pixels, nothing is drawn.
    if (!MakeConsistentBitmap({}) || !HasImage(FIEBitmap))
        return;
    int32_t dpix = 0, dpiy = 0;
    ImageDpi(dpix, dpiy);
    // A framework bitmap of another depth is drawn from its 24-bit form.
    if (FAttachedBitmap && FAttachedBitmap->PixelFormat() != pf1bit && FAttachedBitmap->PixelFormat() != pf24bit) {
        // The conversion changes the caller's attached bitmap in place, so it stays 24-bit after
        // printing.
        FAttachedBitmap->SetPixelFormat(pf24bit);
        FIEBitmap->EncapsulateTBitmap(FAttachedBitmap, false);
    }
    TIEPrintPlacement p;
    // The layout uses the bitmap's size after any conversion above.
    if (!IEPrintLayout(FIEBitmap->GetWidth(), FIEBitmap->GetHeight(), dpix, dpiy, DeviceDpiX, DeviceDpiY, PageWidth,
                       PageHeight, MarginLeft, MarginTop, MarginRight, MarginBottom, VerticalPos, HorizontalPos, Size,
                       SpecWidth, SpecHeight, p))
        return;
    // The placement is in inches from the printable page's top-left. PrintImagePosEx converts it
    // with the same device dpi.
    PrintImagePosEx(Canvas, DeviceDpiX, DeviceDpiY, p.X, p.Y, p.Width, p.Height, GammaCorrection);
}

void TVivezUzIO::PrintImageEx(QPainter* Canvas, int32_t DeviceDpiX, int32_t DeviceDpiY, double PageWidth,
                              double PageHeight, double MarginLeft, double MarginTop, double MarginRight,
                              double MarginBottom, TIEVerticalPos VerticalPos, TIEHorizontalPos HorizontalPos,
                              TIESize Size, double SpecWidth, double SpecHeight, double GammaCorrection)
{
    PrintImageExOn(Canvas, DeviceDpiX, DeviceDpiY, PageWidth, PageHeight, MarginLeft, MarginTop, MarginRight,
                   MarginBottom, VerticalPos, HorizontalPos, Size, SpecWidth, SpecHeight, GammaCorrection);
}

// Same path for a framework canvas; PreviewPrintImage draws its preview bitmap through this
// overload.
void TVivezUzIO::PrintImageEx(TCanvas* Canvas, int32_t DeviceDpiX, int32_t DeviceDpiY, double PageWidth,
                              double PageHeight, double MarginLeft, double MarginTop, double MarginRight,
                              double MarginBottom, TIEVerticalPos VerticalPos, TIEHorizontalPos HorizontalPos,
                              TIESize Size, double SpecWidth, double SpecHeight, double GammaCorrection)
{
    PrintImageExOn(Canvas, DeviceDpiX, DeviceDpiY, PageWidth, PageHeight, MarginLeft, MarginTop, MarginRight,
                   MarginBottom, VerticalPos, HorizontalPos, Size, SpecWidth, SpecHeight, GammaCorrection);
}

// Places the image at explicit inches and skips the layout. A device reporting 0 dpi gives an
// empty rectangle in DeviceRect, so nothing is drawn.
void TVivezUzIO::PrintImagePos(QPainter* Canvas, double X, double Y, double Width, double Height,
                               double GammaCorrection)
{
    if (!Canvas)
        Canvas = Printer()->Canvas();
    if (!Canvas || !Canvas->device())
        return;
    PrintImagePosEx(Canvas, Canvas->device()->logicalDpiX(), Canvas->device()->logicalDpiY(), X, Y, Width, Height,
                    GammaCorrection);
}

void TVivezUzIO::PrintImagePosEx(QPainter* Canvas, int32_t DeviceDpiX, int32_t DeviceDpiY, double X, double Y,
                                 double Width, double Height, double GammaCorrection)
{
    if (!Canvas || !MakeConsistentBitmap({}) || !HasImage(FIEBitmap))
        return;
    QRect device;
    // Example: X = 1.25 and Width = 4 inches at 300 dpi give pixel 375 and 1200 pixels.
    if (!DeviceRect(DeviceDpiX, DeviceDpiY, X, Y, Width, Height, device))
        return;
    const int32_t width = device.width(), height = device.height();
    const int32_t iw = FIEBitmap->GetWidth(), ih = FIEBitmap->GetHeight();
    const TResampleFilter filter = DrawFilter(PrintResampleFilter, width, iw);
    // A page takes seconds for a large image: progress by its two steps.
    DoIntProgress(this, 0);
    // Rendered at no more than the image's own size on each side (so a page
    // of device pixels is never held in memory), then laid on the page.
    const int32_t rw = std::min(width, iw), rh = std::min(height, ih);
    // Example: a 1200 x 900 image placed in 2400 x 1800 device pixels is rendered at 1200 x 900
    // and enlarged by drawImage. Placed in 600 x 450, it is rendered at 600 x 450 through the
    // filter.
    TBitmap rendered;
    rendered.SetPixelFormat(pf24bit);
    rendered.SetSize(rw, rh);
    // RenderToCanvas does any reduction with the chosen filter and also takes the gamma. The
    // enlargement is left to the painter.
    FIEBitmap->RenderToCanvas(rendered.Canvas(), 0, 0, rw, rh, filter, GammaCorrection);
    DoIntProgress(this, 50);
    Canvas->save();
    // With smooth transformation off, the enlargement repeats pixels instead of blending them.
    // save and restore give the caller back its painter state.
    Canvas->setRenderHint(QPainter::SmoothPixmapTransform, false);
    Canvas->drawImage(device, TBitmapToQImage(rendered));
    Canvas->restore();
    DoIntProgress(this, 100);
}

void TVivezUzIO::PrintImagePosEx(TCanvas* Canvas, int32_t DeviceDpiX, int32_t DeviceDpiY, double X, double Y,
                                 double Width, double Height, double GammaCorrection)
{
    if (!Canvas || !MakeConsistentBitmap({}) || !HasImage(FIEBitmap))
        return;
    QRect device;
    if (!DeviceRect(DeviceDpiX, DeviceDpiY, X, Y, Width, Height, device))
        return;
    const int32_t width = device.width(), height = device.height();
    const int32_t iw = FIEBitmap->GetWidth(), ih = FIEBitmap->GetHeight();
    const TResampleFilter filter = DrawFilter(PrintResampleFilter, width, iw);
    // Direct rendering is used only when neither side grows. For example, 1200 x 900 into 600 x
    // 450 is rendered straight onto the canvas. 1200 x 900 into 1300 x 800 takes the stretch path:
    // it is rendered at 1200 x 800 and stretched to 1300 x 800.
    if (width <= iw && height <= ih) {
        FIEBitmap->RenderToCanvas(Canvas, device.x(), device.y(), width, height, filter, GammaCorrection);
        return;
    }
    // An enlargement is rendered at no more than the image's own size and
    // stretched onto the canvas, which keeps only what it shows: a placement
    // far larger than the page allocates nothing of its size.
    const int32_t rw = std::min(width, iw), rh = std::min(height, ih);
    TBitmap rendered;
    rendered.SetPixelFormat(pf24bit);
    rendered.SetSize(rw, rh);
    FIEBitmap->RenderToCanvas(rendered.Canvas(), 0, 0, rw, rh, filter, GammaCorrection);
    const TStretchMode mode = Canvas->StretchMode;
    // COLORONCOLOR drops or repeats rows and columns instead of blending them. The caller's
    // stretch mode is restored after the copy.
    Canvas->StretchMode = COLORONCOLOR;
    StretchBlt(Canvas, device.x(), device.y(), width, height, rendered.Canvas(), 0, 0, rw, rh, cmSrcCopy);
    Canvas->StretchMode = mode;
}

// Draws a scaled copy of the printed page into DestBitmap. The page is the printer's printable
// area, and the margins are outlined on top.
void TVivezUzIO::PreviewPrintImage(TBitmap* DestBitmap, int32_t MaxBitmapWidth, int32_t MaxBitmapHeight,
                                   TPrinter* APrinter, double MarginLeft, double MarginTop, double MarginRight,
                                   double MarginBottom, TIEVerticalPos VerticalPos, TIEHorizontalPos HorizontalPos,
                                   TIESize Size, double SpecWidth, double SpecHeight, double GammaCorrection)
{
    if (!DestBitmap)
        return;
    if (!APrinter)
        APrinter = Printer();
    const int32_t pageW = APrinter->GetDeviceCaps(HORZRES), pageH = APrinter->GetDeviceCaps(VERTRES);
    // Example: a 4000 x 5000-pixel printable area with a 405 x 605 maximum gives s = 0.1, so the
    // bitmap is 400 x 500.
    const double s = IEPreviewScale(MaxBitmapWidth, MaxBitmapHeight, pageW, pageH);
    // When the scale is 0 (no room, or the printer reports no page), the bitmap is still 1 x 1.
    const int32_t bw = std::max<int32_t>(1, static_cast<int32_t>(pageW * s));
    const int32_t bh = std::max<int32_t>(1, static_cast<int32_t>(pageH * s));
    // A tiny preview still has a resolution of at least 1 (it divides below).
    const int32_t dx = std::max<int32_t>(1, static_cast<int32_t>(APrinter->GetDeviceCaps(LOGPIXELSX) * s));
    // Example: a 600-dpi printer at s = 0.1 gives 60 preview pixels per inch, so a 1-inch margin
    // is 60 pixels.
    const int32_t dy = std::max<int32_t>(1, static_cast<int32_t>(APrinter->GetDeviceCaps(LOGPIXELSY) * s));
    DestBitmap->SetSize(1, 1);
    DestBitmap->SetPixelFormat(pf24bit);
    DestBitmap->SetSize(bw, bh);
    TCanvas* canvas = DestBitmap->Canvas();
    // The page is filled white first. The image is drawn over it, and anything it does not cover
    // stays white.
    canvas->Brush.Color = clWhite;
    canvas->Brush.Style = bsSolid;
    canvas->FillRect(TRect{0, 0, bw, bh});
    // The page in preview inches is bw / dx, for example 400 / 60 ≈ 6.67 inches, close to the
    // printer's 4000 / 600. So the layout places the image as it would on paper.
    PrintImageEx(canvas, dx, dy, double(bw) / dx, double(bh) / dy, MarginLeft, MarginTop, MarginRight, MarginBottom,
                 VerticalPos, HorizontalPos, Size, SpecWidth, SpecHeight, GammaCorrection);
    // The margins, outlined by inverting what lies under a dashed line.
    canvas->Brush.Style = bsClear;
    canvas->Pen.Color = clBlack;
    canvas->Pen.Mode = pmNot;
    canvas->Pen.Style = psDash;
    canvas->Pen.Width = 1;
    // A margin that is not a number (from a damaged record) puts its edge at 0.
    auto edge = [](double v) { return std::isnan(v) ? 0 : static_cast<int32_t>(std::clamp(v, -1e9, 1e9)); };
    // Left and top edges use DevicePixels. Right and bottom edges are counted back from the
    // bitmap's edges: bw = 400, dx = 60 and a 1-inch right margin put that edge at 340. The clamp
    // keeps the cast within int32_t.
    canvas->Rectangle(DevicePixels(dx, MarginLeft), DevicePixels(dy, MarginTop), edge(bw - dx * MarginRight),
                      edge(bh - dy * MarginBottom));
}
