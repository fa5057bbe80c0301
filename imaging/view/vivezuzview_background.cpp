// The view's background styles, shared with the thumbnail view and the open
// dialog: plain and hatched fills, two chessboards, diagonals, the sunken
// frame and the drop shadow around the image, a vertical gradient and the
// wallpaper over all of them.
#include <algorithm>
#include <cstring>

#include "imaging/core/ieutils_draw.h"
#include "imaging/view/ieview.h"
#include "imaging/view/vivezuzview.h"
#include "platform/gui/Graphics.h"

namespace {

// Inverts the low 24 colour bits and drops the top byte, so 0x0000FF becomes 0xFFFF00; the
// chessboards and diagonals use it as the second colour.
TColor Complement(TColor c)
{
    return ~c & 0xFFFFFF;
}

// The direct chessboard of a 24-bit bitmap: every row starts with the colour
// of its band, and a square is n + 1 pixels wide (high) before the first
// flip and n after it.
// Only pixels inside Clip are written, as the canvas path would.
void Chessboard24(TBitmap* Bitmap, const TRect& Clip, TColor Color, int32_t X, int32_t Y, int32_t Width,
                  int32_t Height, int32_t n)
{
    // The 64-bit sums keep X + Width and Y + Height from overflowing before they are compared with
    // the clip and the bitmap size.
    const int32_t x1 = std::max({X, Clip.Left, 0});
    const int32_t x2 = std::min<int64_t>({int64_t(X) + Width, Clip.Right, Bitmap->Width()});
    const int32_t y1 = std::max({Y, Clip.Top, 0});
    const int32_t y2 = std::min<int64_t>({int64_t(Y) + Height, Clip.Bottom, Bitmap->Height()});
    if (x1 >= x2 || y1 >= y2)
        return;
    auto bgr = [](TColor c) {
        return TRGB{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
    };
    // Index 0 is the base colour and index 1 its complement; band and c pick between them and are
    // toggled with ^= 1.
    const TRGB colors[2] = {bgr(Color), bgr(Complement(Color))};
    int band = 0, rowCounter = 0;
    // Rows start at Y rather than y1 so that rows above the clip still advance band and
    // rowCounter, keeping the pattern in the same phase as an unclipped draw.
    for (int32_t y = Y; y < int64_t(Y) + Height && y < y2; ++y) {
        if (y >= y1) {
            auto* row = static_cast<TRGB*>(Bitmap->ScanLine(y));
            int c = band, counter = 0;
            // Columns start at X for the same reason: skipped pixels still move counter, so
            // clipping never shifts the squares.
            for (int32_t x = X; x < x2; ++x) {
                if (x >= x1)
                    row[x] = colors[c];
                if (counter == n) {
                    c ^= 1;
                    counter = 0;
                }
                ++counter;
            }
        }
        // Rows follow the same count as columns. With n = 2, rows Y to Y+2 use band 0, rows Y+3
        // and Y+4 use band 1, then band 0 again.
        if (rowCounter == n) {
            band ^= 1;
            rowCounter = 0;
        }
        ++rowCounter;
    }
}

// Fills one n-by-n rectangle per square, cut at the right and bottom edges of the area. With Width
// 10 and n 4, squares start at X, X+4 and X+8, and the last is 2 wide. The top-left square takes
// the complement, and each row starts with the opposite colour of the row above.
void ChessboardCanvas(TCanvas* Canvas, TColor Color, TBrushStyle Style, int32_t X, int32_t Y, int32_t Width,
                      int32_t Height, int32_t n)
{
    const int64_t right = int64_t(X) + Width, bottom = int64_t(Y) + Height;
    Canvas->Brush.Style = Style;
    bool rowStartsComplement = true;
    for (int64_t y = Y; y < bottom; y += n) {
        bool complement = rowStartsComplement;
        for (int64_t x = X; x < right; x += n) {
            Canvas->Brush.Color = complement ? Complement(Color) : Color;
            Canvas->FillRect(Rect(static_cast<int32_t>(x), static_cast<int32_t>(y),
                                  static_cast<int32_t>(std::min(x + n, right)),
                                  static_cast<int32_t>(std::min(y + n, bottom))));
            complement = !complement;
        }
        rowStartsComplement = !rowStartsComplement;
    }
}

void HLine(TCanvas* Canvas, int32_t X1, int32_t X2, int32_t Y, TColor Color)
{
    Canvas->Pen.Color = Color;
    Canvas->MoveTo(X1, Y);
    Canvas->LineTo(X2, Y);
}

void VLine(TCanvas* Canvas, int32_t X, int32_t Y1, int32_t Y2, TColor Color)
{
    Canvas->Pen.Color = Color;
    Canvas->MoveTo(X, Y1);
    Canvas->LineTo(X, Y2);
}

// A sunken two-pixel edge along the inside of R.
void SunkenEdge(TCanvas* Canvas, const TRect& R)
{
    // Pen settings are forced here so that a dashed, wide or XOR pen left on the canvas cannot
    // change the edge.
    Canvas->Pen.Style = psSolid;
    Canvas->Pen.Mode = pmCopy;
    Canvas->Pen.Width = 1;
    const TColor shadow = ColorToRGB(clBtnShadow), highlight = ColorToRGB(clBtnHighlight);
    const TColor dark = ColorToRGB(cl3DDkShadow), light = ColorToRGB(cl3DLight);
    TRect r = R;
    // The outer ring uses shadow at the top and left and highlight at the bottom and right; the
    // inner ring uses the darker and lighter 3D colours. The loop stops early once the rectangle
    // has no width or height left.
    for (int ring = 0; ring < 2; ++ring) {
        if (r.Right - r.Left < 1 || r.Bottom - r.Top < 1)
            break;
        HLine(Canvas, r.Left, r.Right - 1, r.Top, ring ? dark : shadow);
        VLine(Canvas, r.Left, r.Top, r.Bottom - 1, ring ? dark : shadow);
        HLine(Canvas, r.Left, r.Right, r.Bottom - 1, ring ? light : highlight);
        VLine(Canvas, r.Right - 1, r.Top, r.Bottom, ring ? light : highlight);
        // Each ring moves one pixel inward on every side.
        r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    }
}

void Fill(TCanvas* Canvas, TColor Color, TBrushStyle Style, const TRect& R)
{
    Canvas->Brush.Color = Color;
    Canvas->Brush.Style = Style;
    Canvas->FillRect(R);
}

}  // namespace

bool IEDrawGradient(const TRect& R, TCanvas* Canvas, TColor Color1, bool Vertical, TColor Color2)
{
    // A null canvas is the only case that returns false; an empty rectangle returns true without
    // drawing.
    if (!Canvas)
        return false;
    const TColor a = ColorToRGB(Color1), b = ColorToRGB(Color2);
    const int64_t n = Vertical ? int64_t(R.Bottom) - R.Top : int64_t(R.Right) - R.Left;
    if (n <= 0 || R.IsEmpty())
        return true;
    auto channel = [&](int shift, int64_t i) {
        const int64_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        // Each channel is interpolated on its own. With ca = 0, cb = 255, n = 256 and i = 128, the
        // value is 0 + 255 * 128 / 256 = 127.
        return static_cast<TColor>(ca + (cb - ca) * i / n) << shift;
    };
    Canvas->Brush.Style = bsSolid;
    // Only the lines the canvas can show are filled.
    const TRect clip = Canvas->ClipRect();
    // first and last are line indices relative to R. A clip entirely outside R gives last <=
    // first, so nothing is filled.
    int64_t first = 0, last = n;
    if (Vertical) {
        first = std::max<int64_t>(0, int64_t(clip.Top) - R.Top);
        last = std::min<int64_t>(n, int64_t(clip.Bottom) - R.Top);
    } else {
        first = std::max<int64_t>(0, int64_t(clip.Left) - R.Left);
        last = std::min<int64_t>(n, int64_t(clip.Right) - R.Left);
    }
    for (int64_t i = first; i < last; ++i) {
        Canvas->Brush.Color = channel(0, i) | channel(8, i) | channel(16, i);
        // p is the screen coordinate of line i, one pixel thick along the gradient direction.
        const int32_t p = static_cast<int32_t>((Vertical ? R.Top : R.Left) + i);
        Canvas->FillRect(Vertical ? Rect(R.Left, p, R.Right, p + 1) : Rect(p, R.Top, p + 1, R.Bottom));
    }
    return true;
}

void IEDrawBackground(bool Designing, TCanvas* Canvas, TBitmap* Bitmap, TIEBackgroundStyle Style, TColor Color,
                      int32_t X, int32_t Y, int32_t Width, int32_t Height, int32_t ImgX1, int32_t ImgY1,
                      int32_t ImgX2, int32_t ImgY2, int32_t ChessboardSize, TBrushStyle ChessboardBrushStyle,
                      TColor GradientEndColor, TBitmap* WallPaper, TIEWallPaperStyle WallPaperStyle)
{
    if (!Canvas)
        return;
    const TColor color = ColorToRGB(Color);
    // The right and bottom edges are capped at INT32_MAX so that a large X + Width still fits in a
    // TRect.
    const TRect all = Rect(X, Y, static_cast<int32_t>(std::min<int64_t>(int64_t(X) + Width, INT32_MAX)),
                           static_cast<int32_t>(std::min<int64_t>(int64_t(Y) + Height, INT32_MAX)));
    // While designing, a cropped background becomes a crop-shadow one. That branch then skips the
    // shadows, so only the plain fill is drawn.
    if (Style == iebsCropped && Designing)
        Style = iebsCropShadow;
    switch (Style) {
    case iebsSolid:
    case iebsHorizontal:
    case iebsVertical:
    case iebsFDiagonal:
    case iebsBDiagonal:
    case iebsCross:
    case iebsDiagCross: {
        // The table is indexed by the style value, so these seven styles must occupy positions 0
        // to 6 of the enum in this order.
        static const TBrushStyle brushes[] = {bsSolid,     bsHorizontal, bsVertical, bsFDiagonal,
                                              bsBDiagonal, bsCross,      bsDiagCross};
        Fill(Canvas, color, brushes[Style], all);
        break;
    }
    case iebsChessboard: {
        // A size below 1 would never advance.
        const int32_t n = std::max(ChessboardSize, 1);
        // The direct pixel path is used only with a bitmap, a solid brush and 24-bit pixels; every
        // other combination goes through the canvas.
        if (Bitmap && ChessboardBrushStyle == bsSolid && Bitmap->PixelFormat() == pf24bit)
            Chessboard24(Bitmap, Canvas->ClipRect(), color, X, Y, Width, Height, n);
        else
            ChessboardCanvas(Canvas, color, ChessboardBrushStyle, X, Y, Width, Height, n);
        break;
    }
    case iebsDiagonals:
        Fill(Canvas, color, bsSolid, all);
        Canvas->Pen.Color = Complement(color);
        Canvas->Pen.Style = psSolid;
        Canvas->Pen.Mode = pmCopy;
        Canvas->Pen.Width = 1;
        Canvas->MoveTo(all.Left, all.Top);
        Canvas->LineTo(all.Right, all.Bottom);
        Canvas->MoveTo(all.Right, all.Top);
        Canvas->LineTo(all.Left, all.Bottom);
        break;
    case iebsCropped:
        Fill(Canvas, ColorToRGB(clBtnFace), bsSolid, all);
        // The edge is widened by gEdgeX and gEdgeY around the image bounds, and it is drawn only
        // when the image is at least 2 pixels in each direction.
        if (ImgX2 - ImgX1 >= 2 && ImgY2 - ImgY1 >= 2)
            SunkenEdge(Canvas, Rect(ImgX1 - gEdgeX, ImgY1 - gEdgeY, ImgX2 + gEdgeX, ImgY2 + gEdgeY));
        break;
    case iebsCropShadow:
        Fill(Canvas, color, bsSolid, all);
        if (!Designing && ImgX2 - ImgX1 > 1 && ImgY2 - ImgY1 > 1) {
            const auto type = static_cast<TIEShadowType>(2);
            // The right shadow strip runs 5 pixels past ImgX2, from ImgY1 down to 3 pixels below
            // ImgY2. The bottom strip runs from ImgX1 to 4 pixels past ImgX2 and is 5 pixels high.
            IERightShadow(Canvas, ImgX2, ImgY1, ImgX2 + 5, ImgY2 + 3, type, color);
            IEBottomShadow(Canvas, ImgX1, ImgY2, ImgX2 + 4, ImgY2 + 5, type, color);
        }
        break;
    case iebsGradient:
        // The gradient is always vertical and runs from the background colour at the top to
        // GradientEndColor at the bottom.
        IEDrawGradient(all, Canvas, color, true, GradientEndColor);
        break;
    }
    // The wallpaper is drawn after the style, so it covers whatever the style painted.
    if (!WallPaper || WallPaper->Empty())
        return;
    switch (WallPaperStyle) {
    case iewoNormal:
        // Wallpaper placement uses the canvas origin and Width and Height, not X and Y.
        Canvas->Draw(0, 0, WallPaper);
        break;
    case iewoStretch:
        Canvas->StretchDraw(Rect(0, 0, Width, Height), WallPaper);
        break;
    case iewoTile:
        // Tiles step by the wallpaper size until the whole Width by Height area is covered; edge
        // tiles may extend past it.
        for (int64_t y = 0; y < Height; y += WallPaper->Height())
            for (int64_t x = 0; x < Width; x += WallPaper->Width())
                Canvas->Draw(static_cast<int32_t>(x), static_cast<int32_t>(y), WallPaper);
        break;
    }
}

void IEAssignWallPaper(std::unique_ptr<TBitmap>& Dest, const TBitmap* Value)
{
    // A null or empty value releases the stored bitmap, so Dest is null whenever there is no
    // wallpaper.
    if (!Value || Value->Empty()) {
        Dest.reset();
        return;
    }
    // An existing bitmap is reused, and Assign copies the new wallpaper into it.
    if (!Dest)
        Dest = std::make_unique<TBitmap>();
    Dest->Assign(Value);
}
