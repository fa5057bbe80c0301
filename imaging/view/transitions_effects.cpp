// The thirty effects the transition engine draws itself, and the pan-zoom.
// They work on the row tables: blends in 10-bit fixed point, copies as runs
// of 3-byte pixels or whole rows.
#include <algorithm>
#include <cstring>

#include "imaging/core/iebitmap.h"
#include "imaging/core/vivezuzproc_helpers_colors.h"
#include "imaging/view/iextratransitions.h"
#include "imaging/view/transitions.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Numbers.h"

namespace {

// Each byte of n pixels: (x * wx + y * wy) >> 10, with wx + wy = 1024.
void Blend(uint8_t* d, const uint8_t* x, const uint8_t* y, uint32_t wx, uint32_t wy, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = static_cast<uint8_t>((x[i] * wx + y[i] * wy) >> 10);
}

// Each pixel: (x * wx + back * wy) >> 10 per channel.
void BlendColor(uint8_t* d, const uint8_t* x, TRGB back, uint32_t wx, uint32_t wy, int32_t w)
{
    const uint32_t bb = back.b * wy, bg = back.g * wy, br = back.r * wy;
    for (int32_t i = 0; i < w; ++i, d += 3, x += 3) {
        d[0] = static_cast<uint8_t>((x[0] * wx + bb) >> 10);
        d[1] = static_cast<uint8_t>((x[1] * wx + bg) >> 10);
        d[2] = static_cast<uint8_t>((x[2] * wx + br) >> 10);
    }
}

int32_t Shr10(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint64_t>(v) >> 10);
}

}  // namespace

// Puts the start image back into every current row, so the wipes that call this at a = 0 begin
// from a full start frame.
void TIETransitionEffects::CopyStart()
{
    for (int32_t y = 0; y < FFrameHeight; ++y)
        std::memcpy(FCurrentRows[size_t(y)], FStartRows[size_t(y)], size_t(FFrameWidth) * 3);
}

// Copies the W by H block at X, Y of Source to X + DX, Y + DY in the current rows. Both rectangles
// are clipped to the frame first, so boxes and shifted images may reach past any edge. Example, on
// a frame 640 wide with X = 0, W = 100 and DX = -30: x1 = 30 and x2 = 100, so source columns
// 30..99 land on columns 0..69.
void TIETransitionEffects::CopyRows(const std::vector<uint8_t*>& Source, int32_t X, int32_t Y, int32_t W, int32_t H,
                                    int32_t DX, int32_t DY)
{
    // Clip the source rectangle to the frame, then its moved copy to the frame.
    int64_t x1 = std::max<int64_t>({X, 0, -int64_t(DX)});
    int64_t y1 = std::max<int64_t>({Y, 0, -int64_t(DY)});
    int64_t x2 = std::min<int64_t>({int64_t(X) + W, FFrameWidth, int64_t(FFrameWidth) - DX});
    int64_t y2 = std::min<int64_t>({int64_t(Y) + H, FFrameHeight, int64_t(FFrameHeight) - DY});
    // Nothing left after clipping, for example an image shifted a whole frame away at a = 0.
    if (x1 >= x2 || y1 >= y2)
        return;
    for (int64_t y = y1; y < y2; ++y)
        std::memcpy(FCurrentRows[size_t(y + DY)] + 3 * (x1 + DX), Source[size_t(y)] + 3 * x1, size_t(x2 - x1) * 3);
}

// Draws a one-pixel solid red line on the current frame's canvas, over the rows the wipe has just
// copied.
void TIETransitionEffects::RedLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2)
{
    TCanvas* c = FCurrentFrame->Canvas();
    c->Pen.Color = clRed;
    c->Pen.Style = psSolid;
    c->Pen.Mode = pmCopy;
    c->Pen.Width = 1;
    c->MoveTo(X1, Y1);
    c->LineTo(X2, Y2);
}

// The weight a runs from 0 (all start) to 1024 (all end). The two weights always sum to 1024, so
// no byte exceeds 255. Example, a = 256 with start 200 and end 100: (200 * 768 + 100 * 256) >> 10
// = 175.
void TIETransitionEffects::CrossDissolve(int32_t a)
{
    const auto n = size_t(FFrameWidth) * 3;
    for (size_t y = 0; y < size_t(FFrameHeight); ++y)
        Blend(FCurrentRows[y], FStartRows[y], FEndRows[y], uint32_t(1024 - a), uint32_t(a), n);
}

// The background colour is the owner's, or black when there is no owner. As a goes from 0 to 1024,
// the start image turns into that colour.
void TIETransitionEffects::FadeOut(int32_t a)
{
    const TRGB back = TColor2TRGB(FOwner ? FOwner->Background() : clBlack);
    for (size_t y = 0; y < size_t(FFrameHeight); ++y)
        BlendColor(FCurrentRows[y], FStartRows[y], back, uint32_t(1024 - a), uint32_t(a), FFrameWidth);
}

// The same blend as FadeOut, with the end image and the weights swapped, so that a = 1024 shows
// only the end image.
void TIETransitionEffects::FadeIn(int32_t a)
{
    const TRGB back = TColor2TRGB(FOwner ? FOwner->Background() : clBlack);
    for (size_t y = 0; y < size_t(FFrameHeight); ++y)
        BlendColor(FCurrentRows[y], FEndRows[y], back, uint32_t(a), uint32_t(1024 - a), FFrameWidth);
}

// Each half runs at double speed. Example: a = 256 is FadeOut(512), halfway to the background, and
// a = 768 is FadeIn(512).
void TIETransitionEffects::FadeOutIn(int32_t a)
{
    if (a < 512)
        FadeOut(2 * a);
    else
        FadeIn(2 * a - 1024);
}

// The end image's left columns 0 .. (a * W) >> 10 cover the start image. Example: W = 640 and a =
// 512 gives 320 columns. Columns to the right keep what the current rows already hold, so a run
// starts with a = 0.
void TIETransitionEffects::LeftRight1(int32_t a)
{
    if (a == 0)
        CopyStart();
    CopyRows(FEndRows, 0, 0, Shr10(int64_t(a) * FFrameWidth), FFrameHeight);
}

void TIETransitionEffects::LeftRight2(int32_t a)
{
    LeftRight1(a);
    // The line sits on the first column that is not yet copied.
    const int32_t x = Shr10(int64_t(a) * FFrameWidth);
    RedLine(x, 0, x, FFrameHeight);
}

void TIETransitionEffects::RightLeft1(int32_t a)
{
    if (a == 0)
        CopyStart();
    // The revealed strip starts at round(W * (1024 - a) / 1024) and is round(a * W / 1024) wide.
    // Example: W = 640 and a = 256 gives x = 480 and width 160, so the strip ends at the right
    // edge.
    const int32_t x = Round32(FFrameWidth * (1024 - a) / 1024.0);
    CopyRows(FEndRows, x, 0, Round32(a * FFrameWidth / 1024.0), FFrameHeight);
}

void TIETransitionEffects::RightLeft2(int32_t a)
{
    RightLeft1(a);
    const int32_t x = Round32(FFrameWidth * (1024 - a) / 1024.0);
    RedLine(x, 0, x, FFrameHeight);
}

void TIETransitionEffects::UpDown1(int32_t a)
{
    if (a == 0)
        CopyStart();
    // The top round(a * H / 1024) rows come from the end image; the rows below keep the start
    // image laid at a = 0.
    CopyRows(FEndRows, 0, 0, FFrameWidth, Round32(a * FFrameHeight / 1024.0));
}

void TIETransitionEffects::UpDown2(int32_t a)
{
    UpDown1(a);
    const int32_t y = Round32(a * FFrameHeight / 1024.0);
    RedLine(0, y, FFrameWidth, y);
}

void TIETransitionEffects::DownUp1(int32_t a)
{
    if (a == 0)
        CopyStart();
    // The strip grows up from the bottom edge: its top is round(H * (1024 - a) / 1024).
    const int32_t y = Round32(FFrameHeight * (1024 - a) / 1024.0);
    CopyRows(FEndRows, 0, y, FFrameWidth, Round32(a * FFrameHeight / 1024.0));
}

void TIETransitionEffects::DownUp2(int32_t a)
{
    DownUp1(a);
    const int32_t y = Round32(FFrameHeight * (1024 - a) / 1024.0);
    RedLine(0, y, FFrameWidth, y);
}

void TIETransitionEffects::FromUpLeft(int32_t a)
{
    if (a == 0)
        CopyStart();
    // b is the part still to go. The whole end image is shifted up and left by (b * W) >> 10 and
    // (b * H) >> 10. At a = 0 it lies fully off the frame and CopyRows draws nothing; at a = 1024
    // it covers the frame.
    const int64_t b = 1024 - a;
    CopyRows(FEndRows, 0, 0, FFrameWidth, FFrameHeight, -Shr10(b * FFrameWidth), -Shr10(b * FFrameHeight));
}

void TIETransitionEffects::FromUpRight(int32_t a)
{
    if (a == 0)
        CopyStart();
    const int64_t b = 1024 - a;
    // A positive DX moves the image in from the right, a negative DY from the top.
    CopyRows(FEndRows, 0, 0, FFrameWidth, FFrameHeight, Shr10(b * FFrameWidth), -Shr10(b * FFrameHeight));
}

void TIETransitionEffects::FromBottomLeft(int32_t a)
{
    if (a == 0)
        CopyStart();
    const int64_t b = 1024 - a;
    // Shifted left and down: the end image slides in from the bottom-left corner.
    CopyRows(FEndRows, 0, 0, FFrameWidth, FFrameHeight, -Shr10(b * FFrameWidth), Shr10(b * FFrameHeight));
}

void TIETransitionEffects::FromBottomRight(int32_t a)
{
    if (a == 0)
        CopyStart();
    const int64_t b = 1024 - a;
    // Both shifts are positive, so it slides in from the bottom-right corner.
    CopyRows(FEndRows, 0, 0, FFrameWidth, FFrameHeight, Shr10(b * FFrameWidth), Shr10(b * FFrameHeight));
}

namespace {

using TRows = std::vector<uint8_t*>;

// Per row: pixels 0 .. c - 1 from First (from pixel F0), the rest from Second (from pixel S0).
void TwoRuns(const TRows& Cur, const TRows& First, int32_t F0, const TRows& Second, int32_t S0, int32_t c, int32_t W)
{
    // The row count comes from Cur, so First and Second need at least that many rows. F0 + c and
    // S0 + W - c stay within a row for the callers' values.
    for (size_t y = 0; y < Cur.size(); ++y) {
        std::memcpy(Cur[y], First[y] + 3 * size_t(F0), 3 * size_t(c));
        std::memcpy(Cur[y] + 3 * size_t(c), Second[y] + 3 * size_t(S0), 3 * size_t(W - c));
    }
}

// Rows 0 .. n - 1 from First (from row F0), the rest from Second (from row S0).
void TwoBands(const TRows& Cur, const TRows& First, int32_t F0, const TRows& Second, int32_t S0, int32_t n, int32_t W)
{
    // Row y < n reads First row F0 + y; every later row reads Second row S0 + y - n.
    const auto h = static_cast<int32_t>(Cur.size());
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(Cur[size_t(y)], y < n ? First[size_t(F0 + y)] : Second[size_t(S0 + y - n)], size_t(W) * 3);
}

}  // namespace

void TIETransitionEffects::MoveLeftRight1(int32_t a)
{
    // c is clamped to W, so W - c is never negative. Example: W = 640 and a = 256 gives c = 160.
    // End pixels 480..639 fill columns 0..159 and start pixels 0..479 fill the rest, so both
    // images move right together.
    const int32_t W = FFrameWidth, c = std::min(Shr10(int64_t(a) * W), W);
    TwoRuns(FCurrentRows, FEndRows, W - c, FStartRows, 0, c, W);
}

void TIETransitionEffects::MoveLeftRight2(int32_t a)
{
    const int32_t W = FFrameWidth, c = std::min(Shr10(int64_t(a) * W), W);
    // The end image shows from its own column 0 and stays put, while the start image is pushed
    // right.
    TwoRuns(FCurrentRows, FEndRows, 0, FStartRows, 0, c, W);
}

void TIETransitionEffects::MoveRightLeft1(int32_t a)
{
    // c is the start's share, (1024 - a) * W >> 10. The start's right part sits at the left and
    // the end's left part follows it, so both move left.
    const int32_t W = FFrameWidth, c = std::min(Shr10(int64_t(1024 - a) * W), W);
    TwoRuns(FCurrentRows, FStartRows, W - c, FEndRows, 0, c, W);
}

void TIETransitionEffects::MoveRightLeft2(int32_t a)
{
    const int32_t W = FFrameWidth, c = std::min(Shr10(int64_t(1024 - a) * W), W);
    // The start image stays put while it shrinks, and the end image slides in from the right.
    TwoRuns(FCurrentRows, FStartRows, 0, FEndRows, 0, c, W);
}

void TIETransitionEffects::MoveUpDown1(int32_t a)
{
    const int32_t H = FFrameHeight, n = std::min(Shr10(int64_t(a) * H), H);
    // The row form of MoveLeftRight1: the end's bottom n rows on top, then the start's top rows,
    // so both move down.
    TwoBands(FCurrentRows, FEndRows, H - n, FStartRows, 0, n, FFrameWidth);
}

void TIETransitionEffects::MoveUpDown2(int32_t a)
{
    const int32_t H = FFrameHeight, n = std::min(Shr10(int64_t(a) * H), H);
    // The end image stays put and the start image is pushed down.
    TwoBands(FCurrentRows, FEndRows, 0, FStartRows, 0, n, FFrameWidth);
}

void TIETransitionEffects::MoveDownUp1(int32_t a)
{
    const int32_t H = FFrameHeight, n = std::min(Shr10(int64_t(1024 - a) * H), H);
    // n is the start's share of the rows. The start's bottom n rows are drawn first, then the
    // end's top rows, so both move up.
    TwoBands(FCurrentRows, FStartRows, H - n, FEndRows, 0, n, FFrameWidth);
}

void TIETransitionEffects::MoveDownUp2(int32_t a)
{
    const int32_t H = FFrameHeight, n = std::min(Shr10(int64_t(1024 - a) * H), H);
    // With S0 = n, row y >= n reads end row y. The end image stays put while the start slides up
    // and out.
    TwoBands(FCurrentRows, FStartRows, H - n, FEndRows, n, n, FFrameWidth);
}

void TIETransitionEffects::RandomPoints(int32_t a)
{
    // a = 0 only lays the start image.
    if (a == 0) {
        CopyStart();
        return;
    }
    // FDrawnCount holds the points per row drawn so far in the run. Each call draws only the
    // difference, so a call whose a is not above the last one adds none.
    const auto total = static_cast<int32_t>(Round(FFrameWidth * a * (a / 180.0) / 1024));
    const int32_t n = total - FDrawnCount;
    FDrawnCount = total;
    for (size_t y = 0; y < size_t(FFrameHeight); ++y)
        for (int32_t k = 0; k < n; ++k) {
            // The random result is used as a pixel column. The same pixel may be picked twice.
            const auto x = 3 * size_t(IETransitionRandom(FFrameWidth));
            std::memcpy(FCurrentRows[y] + x, FEndRows[y] + x, 3);
        }
}

void TIETransitionEffects::RandomBoxes(int32_t a)
{
    if (a == 0) {
        CopyStart();
        return;
    }
    // The number of 8x8 cells in the frame.
    const int64_t boxes = int64_t(FFrameWidth) * FFrameHeight / 64;
    const auto total = static_cast<int32_t>(Round(double(boxes) * a * (a / 180.0) / 1024));
    const int32_t n = total - FDrawnCount;
    FDrawnCount = total;
    for (int32_t k = 0; k < n; ++k) {
        // Clearing the low three bits puts the box on the 8-pixel grid. Boxes at the right or
        // bottom edge are clipped by CopyRows.
        const int32_t x = IETransitionRandom(FFrameWidth) & ~7;
        const int32_t y = IETransitionRandom(FFrameHeight) & ~7;
        CopyRows(FEndRows, x, y, 8, 8);
    }
}

void TIETransitionEffects::Center1(int32_t a)
{
    if (a == 0)
        CopyStart();
    const int32_t W = FFrameWidth, H = FFrameHeight;
    // A centred rectangle of size (a * W) >> 10 by (a * H) >> 10. Example: W = 640, H = 480 and a
    // = 512 gives a 320x240 rectangle at (160, 120).
    const int32_t x = W / 2 - Shr10(int64_t(a) * (W / 2)), y = H / 2 - Shr10(int64_t(a) * (H / 2));
    CopyRows(FEndRows, x, y, Shr10(int64_t(a) * W), Shr10(int64_t(a) * H));
}

void TIETransitionEffects::Center2(int32_t a)
{
    const int32_t W = FFrameWidth, H = FFrameHeight, b = 1024 - a;
    // The whole end image goes first. Then the start image's centre, shrinking with b = 1024 - a,
    // is drawn over it.
    CopyRows(FEndRows, 0, 0, W, H);
    const int32_t x = W / 2 - Shr10(int64_t(b) * (W / 2)), y = H / 2 - Shr10(int64_t(b) * (H / 2));
    CopyRows(FStartRows, x, y, Shr10(int64_t(b) * W), Shr10(int64_t(b) * H));
}

void TIETransitionEffects::CenterZoom1(int32_t a)
{
    if (a == 0)
        CopyStart();
    const int32_t W = FFrameWidth, H = FFrameHeight;
    const int32_t x = W / 2 - Shr10(int64_t(a) * (W / 2)), y = H / 2 - Shr10(int64_t(a) * (H / 2));
    TCanvas* c = FCurrentFrame->Canvas();
    // HALFTONE gives a smoothed scale-down. The whole end frame is squeezed into the growing
    // centred rectangle, through the frame canvases rather than the row tables.
    c->StretchMode = HALFTONE;
    StretchBlt(c, x, y, Shr10(int64_t(a) * W), Shr10(int64_t(a) * H), FEndFrame->Canvas(), 0, 0, W, H, cmSrcCopy);
}

void TIETransitionEffects::CenterZoom2(int32_t a)
{
    const int32_t W = FFrameWidth, H = FFrameHeight, b = 1024 - a;
    CopyRows(FEndRows, 0, 0, W, H);
    const int32_t x = W / 2 - Shr10(int64_t(b) * (W / 2)), y = H / 2 - Shr10(int64_t(b) * (H / 2));
    TCanvas* c = FCurrentFrame->Canvas();
    c->StretchMode = HALFTONE;
    // The whole start frame is squeezed into a centred rectangle that shrinks to nothing at a =
    // 1024.
    StretchBlt(c, x, y, Shr10(int64_t(b) * W), Shr10(int64_t(b) * H), FStartFrame->Canvas(), 0, 0, W, H, cmSrcCopy);
}

void TIETransitionEffects::PanZoom(int32_t a)
{
    // Nothing to show, and the clipping below divides by the bitmap's size.
    if (!PanZoomBitmap || PanZoomBitmap->GetWidth() <= 0 || PanZoomBitmap->GetHeight() <= 0)
        return;
    const int32_t W = FFrameWidth, H = FFrameHeight;
    const int32_t BW = PanZoomBitmap->GetWidth(), BH = PanZoomBitmap->GetHeight();
    // Linear interpolation from the start value to the end value, truncated. Example: s = 0, e =
    // 100 and a = 512 gives 50.
    auto at = [a](int32_t s, int32_t e) { return Trunc32(s - a * ((double(s) - e) / 1024)); };
    int32_t x = at(StartRect.Left, EndRect.Left), y = at(StartRect.Top, EndRect.Top);
    // x, y, w and h form the source rectangle in the bitmap; t is where it lands in the frame.
    int32_t w = at(StartRect.Right, EndRect.Right) - x, h = at(StartRect.Bottom, EndRect.Bottom) - y;
    TRect t = Rect(0, 0, W, H);
    bool clipped = false;
    // When the source rectangle runs off the bitmap, the outside part is cut and the matching edge
    // of t moves inward in proportion.
    if (x < 0) {
        w += x;
        t.Left = Round32(-double(x) * H / BH);
        x = 0;
        clipped = true;
    }
    if (w > BW) {
        t.Right = Round32(W - double(w - BW) * H / BH);
        w = BW;
        clipped = true;
    }
    if (y < 0) {
        h += y;
        t.Top = Round32(-double(y) * W / BW);
        y = 0;
        clipped = true;
    }
    if (h > BH) {
        t.Bottom = Round32(H - double(h - BH) * W / BW);
        h = BH;
        clipped = true;
    }
    // A clipped target no longer fills the frame, so the frame is cleared first: to the view's own
    // background when the owner is a TVivezUzView, else to a solid colour.
    if (clipped) {
        TCanvas* c = FCurrentFrame->Canvas();
        if (auto* view = dynamic_cast<TVivezUzView*>(FOwner)) {
            view->DrawBackgroundToCanvas(c);
        } else {
            c->Brush.Color = FOwner ? FOwner->Background() : clBlack;
            c->Brush.Style = bsSolid;
            c->FillRect(Rect(0, 0, W, H));
        }
    }
    // Nothing visible is left after clipping.
    if (w <= 0 || h <= 0 || t.IsEmpty())
        return;
    PanZoomBitmap->RenderToTBitmapEx(FCurrentFrame.get(), t.Left, t.Top, t.Width(), t.Height(), x, y, w, h, 255, rfNone,
                                     ielNormal);
}
