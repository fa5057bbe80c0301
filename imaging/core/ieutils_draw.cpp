/*
 * Draws on a TCanvas: a two-colour outline, right and bottom drop shadows, a hint box that first
 * saves what it covers, and DIB drawing. IERightShadow and IEBottomShadow both forward to one
 * Shadow routine that swaps the roles of x and y, so each shadow style is written once. The DIB
 * calls wrap StretchDIBits. Opening a session only yields a nonzero handle, and closing or
 * realising only checks it. IEDrawDibDraw saves the canvas stretch mode and restores it after
 * drawing.
 */
#include "imaging/core/ieutils_draw.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Numbers.h"

void IEDraw3DRect(TCanvas* Canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor TopLeftColor,
                  TColor BottomRightColor)
{
    if (!Canvas)
        return;
    Canvas->Pen.Mode = pmCopy;
    Canvas->Pen.Style = psSolid;
    Canvas->Pen.Color = TopLeftColor;
    Canvas->MoveTo(x1, y2);
    Canvas->LineTo(x1, y1);
    Canvas->LineTo(x2, y1);
    Canvas->Pen.Color = BottomRightColor;
    // The second colour's run also starts at (x1, y2), so it overwrites that corner pixel, which
    // the first run drew.
    Canvas->MoveTo(x1, y2);
    Canvas->LineTo(x2, y2);
    Canvas->LineTo(x2, y1);
}

namespace {

// Color's channels scaled by f, truncated.
TColor Darken(TColor Color, double f)
{
    // Each 8-bit channel is multiplied by f and truncated, and the mask keeps a factor above 1
    // from spilling into the next channel. For example, with f = 0.5 a channel of 200 becomes 100.
    auto c = static_cast<uint32_t>(ColorToRGB(Color));
    auto ch = [&](int shift) { return static_cast<uint32_t>(Trunc(((c >> shift) & 255) * f)) & 255; };
    return static_cast<TColor>(ch(0) | (ch(8) << 8) | (ch(16) << 16));
}

double Smooth1Factor(int32_t Extent, int32_t i)
{
    // With Extent 9, i = 0 gives v = 3 and a factor of exp(-1.6), about 0.20, while i = 9 gives v
    // = 0 and exp(-0.1), about 0.90. The step next to the image is therefore the darkest.
    double v = (Extent - i) / (Extent / 3.0);
    return std::exp(-0.1 - v * v / 6);
}

TColor Grey(int32_t g)
{
    // g must lie in 0..255 so the three copies do not overlap; Smooth2Grey and Smooth2Base keep it
    // there.
    return static_cast<TColor>(g | (g << 8) | (g << 16));
}

// The grey of smooth shadow 2 at step i of n across, with the floor base.
int32_t Smooth2Grey(int32_t i, int32_t n, int32_t base)
{
    // exp(i/n - 1) is at most 1 for i <= n. With n = 10, i = 0 gives 93 and i = 10 gives 255,
    // unless base is higher.
    return std::max(static_cast<int32_t>(Trunc(255 * std::exp(double(i) / n - 1))), base);
}

int32_t Smooth2Base(int32_t j, int32_t n)
{
    // j = 0 gives 255, so the first row along is entirely white, and j = n gives about 12.
    return std::clamp(static_cast<int32_t>(Trunc(255 * std::exp(-3.0 * j / n))), 0, 255);
}

}  // namespace

namespace {

// Both shadows in one: "across" runs away from the image (x for the right
// shadow, y for the bottom one) and "along" runs beside it. Extent A is the
// strip's width across, L its length along.
void Shadow(TCanvas* Canvas, bool Bottom, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TIEShadowType ShadowType,
            TColor Color)
{
    // a1/a2 are the bounds across and b1/b2 the bounds along. at() maps back to canvas x and y, so
    // the code below never branches on the direction.
    int32_t a1 = Bottom ? Y1 : X1, a2 = Bottom ? Y2 : X2, b1 = Bottom ? X1 : Y1, b2 = Bottom ? X2 : Y2;
    int32_t A = a2 - a1 + 1, L = b2 - b1 + 1;
    if (!Canvas || A <= 0 || L <= 0)
        return;
    auto at = [&](int32_t across, int32_t along) { return Bottom ? Point(along, across) : Point(across, along); };
    switch (ShadowType) {
    case iestNone:
        break;
    case iestSolid: {
        // Fills with the canvas's current brush, not Color, starting A steps along from b1.
        TPoint p1 = at(a1, b1 + A), p2 = at(a2, b2 + 1);
        Canvas->FillRect(Rect(p1.X, p1.Y, p2.X, p2.Y));
        break;
    }
    case iestSmooth1:
        Canvas->Pen.Style = psSolid;
        Canvas->Pen.Mode = pmCopy;
        // Column i runs along from b1 + A to b2 - A + i + 3, without that end point, so each
        // column one step farther out reaches one pixel farther along.
        for (int32_t i = 0; i < A; i++) {
            Canvas->Pen.Color = Darken(Color, Smooth1Factor(A, i));
            TPoint from = at(a1 + i, b1 + A), to = at(a1 + i, b2 - A + i + 3);
            Canvas->MoveTo(from.X, from.Y);
            Canvas->LineTo(to.X, to.Y);
        }
        break;
    case iestSmooth2: {
        // k counts the rows past L - A + 1, and each row starts at i = k, which cuts a diagonal
        // corner at the far end. For example, with L = 20 and A = 5, rows 17 to 20 start at i = 1
        // to 4.
        int32_t k = 0;
        for (int32_t j = 0; j <= L; j++) {
            int32_t base = Smooth2Base(j, L);
            if (j > L - A + 1)
                k++;
            for (int32_t i = k; i <= A; i++) {
                TPoint p = at(a1 + i, b1 + j);
                Canvas->SetPixels(p.X, p.Y, Grey(Smooth2Grey(i, A, base)));
            }
        }
        break;
    }
    }
}

}  // namespace

void IERightShadow(TCanvas* Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TIEShadowType ShadowType,
                   TColor Color)
{
    Shadow(Canvas, false, X1, Y1, X2, Y2, ShadowType, Color);
}

void IEBottomShadow(TCanvas* Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TIEShadowType ShadowType,
                    TColor Color)
{
    Shadow(Canvas, true, X1, Y1, X2, Y2, ShadowType, Color);
}

void IEDrawHint(TCanvas* Canvas, int32_t& X, int32_t& Y, const std::string& Text, const TFont& Font,
                const TBrush& Brush, TBitmap& Background, int32_t MaxWidth, int32_t MaxHeight, TColor Color1,
                TColor Color2)
{
    if (!Canvas)
        return;
    Canvas->Font.Assign(Font);
    Canvas->Brush = Brush;
    TSize ext = Canvas->TextExtent(Text);
    // 12 pixels of padding. For example, text 50 x 14 gives W = 62 and H = 26; the box itself
    // starts 6 pixels in and the text 9 pixels in.
    int32_t W = ext.cx + 12, H = ext.cy + 12;
    // With MaxWidth 100 and W 62, X is capped at 37. If W + 1 exceeds MaxWidth, the upper bound is
    // negative and wins over the 0 lower bound.
    X = std::min(std::max(X, 0), MaxWidth - W - 1);
    Y = std::min(std::max(Y, 0), MaxHeight - H - 1);
    Background.SetPixelFormat(pf24bit);
    Background.SetSize(W, H);
    Background.Canvas()->CopyMode = cmSrcCopy;
    Background.Canvas()->CopyRect(Rect(0, 0, W, H), Canvas, Rect(X, Y, X + W, Y + H));
    Canvas->FillRect(Rect(X + 6, Y + 6, X + W, Y + H));
    IEDraw3DRect(Canvas, X + 6, Y + 6, X + W - 1, Y + H - 1, Color1, Color2);
    Canvas->TextOut(X + 9, Y + 9, Text);
}

HDRAWDIB IEDrawDibOpen()
{
    // Any nonzero value marks an open session; no resource is made, so closing has nothing to
    // free.
    return 1;
}

bool IEDrawDibClose(HDRAWDIB Handle)
{
    return Handle != 0;
}

bool IEDrawDibRealize(HDRAWDIB Handle, TCanvas* DC, bool)
{
    // No palettes to realise on a true-colour display.
    return Handle != 0 && DC != nullptr;
}

bool IEDrawDibDraw(HDRAWDIB Handle, TCanvas* DC, int32_t XDst, int32_t YDst, int32_t DXDst, int32_t DYDst,
                   const TBitmapInfoHeader* Header, const void* Bits, int32_t XSrc, int32_t YSrc, int32_t DXSrc,
                   int32_t DYSrc, uint32_t Flags)
{
    if (!Handle || !DC || !Header || !Bits)
        return false;
    // A negative biHeight marks a top-down DIB, and the row count is its magnitude.
    int32_t height = Header->biHeight < 0 ? -Header->biHeight : Header->biHeight;
    if (DXSrc == -1)
        DXSrc = Header->biWidth;
    if (DYSrc == -1)
        DYSrc = height;
    if (DXDst == -1)
        DXDst = DXSrc;
    if (DYDst == -1)
        DYDst = DYSrc;
    // StretchDIBits counts a bottom-up source from its bottom row.
    int32_t ySys = Header->biHeight < 0 ? YSrc : static_cast<int32_t>(int64_t(height) - YSrc - DYSrc);
    // For example, a bottom-up DIB of height 100 with YSrc 10 and DYSrc 20 gives ySys = 70. The
    // previous stretch mode is put back after the call, so the caller's canvas setting is kept.
    TStretchMode old = DC->StretchMode;
    DC->StretchMode = (Flags & DDF_HALFTONE) ? HALFTONE : COLORONCOLOR;
    int32_t rows =
        StretchDIBits(DC, XDst, YDst, DXDst, DYDst, XSrc, ySys, DXSrc, DYSrc, Bits, Header, DIB_RGB_COLORS, cmSrcCopy);
    DC->StretchMode = old;
    // StretchDIBits returns the number of scan lines copied, so zero counts as a failure.
    return rows > 0;
}

void DrawDibDrawEmu(HDRAWDIB Handle, TCanvas* DC, int32_t XDst, int32_t YDst, int32_t DXDst, int32_t DYDst,
                    const TBitmapInfoHeader* Header, const void* Bits, int32_t XSrc, int32_t YSrc, int32_t DXSrc,
                    int32_t DYSrc, uint32_t Flags)
{
    if (!Header)
        return;
    // Without a handle, a 24-bit DIB gets a temporary session, while other bit counts go straight
    // to StretchDIBits with YSrc as given and no -1 size expansion.
    if (Header->biBitCount == 24 && !Handle) {
        HDRAWDIB h = IEDrawDibOpen();
        IEDrawDibDraw(h, DC, XDst, YDst, DXDst, DYDst, Header, Bits, XSrc, YSrc, DXSrc, DYSrc, Flags);
        IEDrawDibClose(h);
    } else if (Handle) {
        IEDrawDibDraw(Handle, DC, XDst, YDst, DXDst, DYDst, Header, Bits, XSrc, YSrc, DXSrc, DYSrc, Flags);
    } else {
        StretchDIBits(DC, XDst, YDst, DXDst, DYDst, XSrc, YSrc, DXSrc, DYSrc, Bits, Header, DIB_RGB_COLORS,
                      cmSrcCopy);
    }
}

void DrawDib(TCanvas* DC, int32_t XDst, int32_t YDst, int32_t DXDst, int32_t DYDst, const TBitmapInfoHeader* Header,
             const void* Bits, int32_t XSrc, int32_t YSrc, int32_t DXSrc, int32_t DYSrc)
{
    if (!DC)
        return;
    // The canvas is left in halftone mode afterwards.
    DC->StretchMode = HALFTONE;
    StretchDIBits(DC, XDst, YDst, DXDst, DYDst, XSrc, YSrc, DXSrc, DYSrc, Bits, Header, DIB_RGB_COLORS, cmSrcCopy);
}
