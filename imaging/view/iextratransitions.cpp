// The effect table, the shared geometry and the procedures that copy
// rectangles of the end frame (expand, slide, wipe, unroll, shrink, push).
#include "imaging/view/iextratransitions.h"

#include <algorithm>

#include "platform/base/Numbers.h"
#include "platform/gui/Graphics.h"

// A and B are Progress percent of the sides, with B derived from A (or A from B when the frame is
// taller) so the growing rectangle keeps the frame's proportions and reaches exactly W by H at
// 100. With ARect (0, 0, 400, 300) and Progress 25: W = 400 and H = 300; A = 400 * 25 / 100 = 100;
// B = 100 * 300 / 400 = 75; S = 400 * 1 / 90 = 4. At Progress 0, A and B are 0, so every procedure
// below then draws an empty or zero-width rectangle.
void GetProgressExtents(const TRect& ARect, int32_t Step, int32_t Progress, int32_t& W, int32_t& H, int32_t& A,
                        int32_t& B, int32_t& S)
{
    W = ARect.Right - ARect.Left;
    H = ARect.Bottom - ARect.Top;
    if (W >= H) {
        A = MulDiv(W, Progress, 100);
        B = MulDiv(A, H, W);
        S = MulDiv(W, Step, 90);
    } else {
        B = MulDiv(H, Progress, 100);
        A = MulDiv(B, W, H);
        S = MulDiv(H, Step, 90);
    }
}

// The callers' source rectangles may run past the bitmap's edge (Effect014 reads beyond the
// revealed part), so the source is cut to the bitmap first.
void MirrorCopyRect(TCanvas* Canvas, const TRect& DestRect, TBitmap* Bitmap, const TRect& SrcRect, bool Horizontal,
                    bool Vertical)
{
    // Only the source is clipped; the destination keeps its size, so a cut source is stretched
    // over the whole of DestRect.
    const TRect s = Rect(std::max(SrcRect.Left, 0), std::max(SrcRect.Top, 0), std::min(SrcRect.Right, Bitmap->Width()),
                         std::min(SrcRect.Bottom, Bitmap->Height()));
    // Mirroring works by handing StretchBlt a destination whose left and right (or top and bottom)
    // are swapped, each moved one pixel outward, which gives a negative width or height.
    TRect d = DestRect;
    if (Horizontal)
        d = Rect(DestRect.Right + 1, d.Top, DestRect.Left - 1, d.Bottom);
    if (Vertical)
        d = Rect(d.Left, DestRect.Bottom + 1, d.Right, DestRect.Top - 1);
    // HALFTONE is set again here because this copy usually stretches and mirrors.
    Canvas->StretchMode = HALFTONE;
    StretchBlt(Canvas, d.Left, d.Top, d.Right - d.Left, d.Bottom - d.Top, Bitmap->Canvas(), s.Left, s.Top,
               s.Right - s.Left, s.Bottom - s.Top, cmSrcCopy);
}

namespace {

// Rectangle R of the end frame into D of the canvas (stretched when the sizes differ).
void Copy(TCanvas* Canvas, TBitmap* Next, const TRect& D, const TRect& R)
{
    // Used where the end frame is squeezed, magnified or slid; a destination partly outside the
    // canvas shows only its visible part.
    Canvas->CopyRect(D, Next->Canvas(), R);
}

// The end frame's rectangle R at its own place on the canvas, one to one: the reveal effects
// uncover the end frame in place.
void Same(TCanvas* Canvas, TBitmap* Next, const TRect& R)
{
    Canvas->CopyRect(R, Next->Canvas(), R);
}

// The canvas's own rectangle R into D (the copy reads a snapshot, so overlaps are safe).
void Self(TCanvas* Canvas, const TRect& D, const TRect& R)
{
    Canvas->CopyRect(D, Canvas, R);
}

}  // namespace

// Every procedure has the table's signature; the start frame is left unnamed because none of these
// procedures reads it: they draw over whatever the canvas already shows.
#define EFFECT(n)                                                                                                \
    void Effect##n(TCanvas* Canvas, TBitmap*, TBitmap* NextBitmap, const TRect& ARect, int32_t Step,             \
                   int32_t Progress)
// Declares the five extents as locals of each procedure and fills them from ARect, Step and
// Progress.
#define EXTENTS                      \
    int32_t W, H, A, B, S;           \
    GetProgressExtents(ARect, Step, Progress, W, H, A, B, S)

// The whole end frame squeezed into the rightmost A columns: at A = 100 of W = 400 it fills
// columns 300..400.
EFFECT(001) { EXTENTS; Copy(Canvas, NextBitmap, Rect(W - A, 0, W, H), Rect(0, 0, W, H)); }
EFFECT(002) { EXTENTS; Copy(Canvas, NextBitmap, Rect(0, 0, A, H), Rect(0, 0, W, H)); }
// The end frame at full size with its left edge at W - A, so only its first A columns are on the
// canvas: at A = 100 the destination is 300..700, and columns 0..100 of the frame show at
// 300..400.
EFFECT(003) { EXTENTS; Copy(Canvas, NextBitmap, Rect(W - A, 0, 2 * W - A, H), Rect(0, 0, W, H)); }
EFFECT(004) { EXTENTS; Copy(Canvas, NextBitmap, Rect(A - W, 0, A, H), Rect(0, 0, W, H)); }
// The first A columns of the end frame magnified onto 2W - A columns; at A = 100 of 400, columns
// 0..100 are stretched over 0..700, of which 0..400 is visible, and at A = W the copy is one to
// one.
EFFECT(007) { EXTENTS; Copy(Canvas, NextBitmap, Rect(0, 0, 2 * W - A, H), Rect(0, 0, A, H)); }
EFFECT(008) { EXTENTS; Copy(Canvas, NextBitmap, Rect(A - W, 0, W, H), Rect(W - A, 0, W, H)); }
// The centre A columns of the end frame, magnified over A - W .. 2W - A (3W - 2A wide), so the
// middle grows outward until the copy is one to one at A = W.
EFFECT(009)
{
    EXTENTS;
    Copy(Canvas, NextBitmap, Rect(A - W, 0, 2 * W - A, H), Rect((W - A) / 2, 0, (W + A) / 2, H));
}
// The whole end frame squeezed into a centred strip A wide.
EFFECT(010) { EXTENTS; Copy(Canvas, NextBitmap, Rect((W - A) / 2, 0, (W + A) / 2, H), Rect(0, 0, W, H)); }
// The centred strip of the end frame uncovered in place.
EFFECT(011) { EXTENTS; Same(Canvas, NextBitmap, Rect((W - A) / 2, 0, (W + A) / 2, H)); }
// Each side strip is one column wider than A / 2, so at A = W the two overlap at the centre even
// for odd W: with W = A = 401 the left strip ends at 201 and the right one starts at 200.
EFFECT(012)
{
    EXTENTS;
    Same(Canvas, NextBitmap, Rect(0, 0, A / 2 + 1, H));
    Same(Canvas, NextBitmap, Rect(W - A / 2 - 1, 0, W, H));
}
// Like Effect012, but each half of the end frame is squeezed into its growing side strip.
EFFECT(013)
{
    EXTENTS;
    Copy(Canvas, NextBitmap, Rect(0, 0, A / 2 + 1, H), Rect(0, 0, W / 2 + 1, H));
    Copy(Canvas, NextBitmap, Rect(W - A / 2 - 1, 0, W, H), Rect(W / 2, 0, W, H));
}
// A rolled-back strip of the end frame lies mirrored just past the uncovered part. Its width x2 -
// x1 is A / 2 near the start (A < W / 5), half the remaining width near the end, and W / 10
// between: with W = 400 and A = 100 it is 40, so columns 140..180 are drawn flipped into 100..140.
EFFECT(014)
{
    EXTENTS;
    const int32_t x1 = A;
    const int32_t x2 = A < W / 5 ? A + A / 2 : W < A + W / 5 ? A + (W - A) / 2 : A + W / 10;
    MirrorCopyRect(Canvas, Rect(x1, 0, x2, H), NextBitmap, Rect(x2, 0, 2 * x2 - x1, H), true, false);
    // The uncovered part 0..A is drawn in place beside the roll; the two rectangles touch at A and
    // do not overlap.
    Same(Canvas, NextBitmap, Rect(0, 0, A, H));
}
// The right-to-left twin of Effect014: x2 is the edge of the uncovered part, x1 the far edge of
// the roll, and the mirrored source is the strip of equal width just left of x1.
EFFECT(015)
{
    EXTENTS;
    const int32_t x2 = W - A;
    const int32_t x1 = W < x2 + W / 5 ? x2 - A / 2 : x2 < W / 5 ? x2 - x2 / 2 : x2 - W / 10;
    MirrorCopyRect(Canvas, Rect(x1, 0, x2, H), NextBitmap, Rect(2 * x1 - x2, 0, x1, H), true, false);
    Same(Canvas, NextBitmap, Rect(W - A, 0, W, H));
}
// S is 0 below 45 pixels: a strip of the whole rest then.
EFFECT(016)
{
    EXTENTS;
    // Keeps W / S from dividing by zero.
    S = std::max(S, 1);
    Same(Canvas, NextBitmap, Rect(0, 0, A, H));
    Copy(Canvas, NextBitmap, Rect(A, 0, W, H), Rect(A, 0, std::min(W / S + A, W), H));
}
// The twin of Effect016: the uncovered part grows from the right, and the strip just left of it is
// stretched over the rest.
EFFECT(017)
{
    EXTENTS;
    S = std::max(S, 1);
    Same(Canvas, NextBitmap, Rect(W - A, 0, W, H));
    Copy(Canvas, NextBitmap, Rect(0, 0, W - A, H), Rect(std::max(W - A - W / S, 0), 0, W - A, H));
}
// The vertical counterpart of Effect001, with B and H in place of A and W; the procedures down to
// Effect034 mirror the horizontal ones above in the same way.
EFFECT(018) { EXTENTS; Copy(Canvas, NextBitmap, Rect(0, H - B, W, H), Rect(0, 0, W, H)); }
EFFECT(019) { EXTENTS; Copy(Canvas, NextBitmap, Rect(0, 0, W, B), Rect(0, 0, W, H)); }
EFFECT(020) { EXTENTS; Copy(Canvas, NextBitmap, Rect(0, H - B, W, 2 * H - B), Rect(0, 0, W, H)); }
EFFECT(021) { EXTENTS; Copy(Canvas, NextBitmap, Rect(0, B - H, W, B), Rect(0, 0, W, H)); }
EFFECT(024) { EXTENTS; Copy(Canvas, NextBitmap, Rect(0, 0, W, 2 * H - B), Rect(0, 0, W, B)); }
EFFECT(025) { EXTENTS; Copy(Canvas, NextBitmap, Rect(0, B - H, W, H), Rect(0, H - B, W, H)); }
EFFECT(026)
{
    EXTENTS;
    Copy(Canvas, NextBitmap, Rect(0, B - H, W, 2 * H - B), Rect(0, (H - B) / 2, W, (H + B) / 2));
}
EFFECT(027) { EXTENTS; Copy(Canvas, NextBitmap, Rect(0, (H - B) / 2, W, (H + B) / 2), Rect(0, 0, W, H)); }
EFFECT(028) { EXTENTS; Same(Canvas, NextBitmap, Rect(0, (H - B) / 2, W, (H + B) / 2)); }
EFFECT(029)
{
    EXTENTS;
    Same(Canvas, NextBitmap, Rect(0, 0, W, B / 2 + 1));
    Same(Canvas, NextBitmap, Rect(0, H - B / 2 - 1, W, H));
}
EFFECT(030)
{
    EXTENTS;
    Copy(Canvas, NextBitmap, Rect(0, 0, W, B / 2 + 1), Rect(0, 0, W, H / 2 + 1));
    Copy(Canvas, NextBitmap, Rect(0, H - B / 2 - 1, W, H), Rect(0, H / 2, W, H));
}
EFFECT(031)
{
    EXTENTS;
    const int32_t y1 = B;
    const int32_t y2 = B < H / 5 ? B + B / 2 : H < B + H / 5 ? B + (H - B) / 2 : B + H / 10;
    MirrorCopyRect(Canvas, Rect(0, y1, W, y2), NextBitmap, Rect(0, y2, W, 2 * y2 - y1), false, true);
    Same(Canvas, NextBitmap, Rect(0, 0, W, B));
}
EFFECT(032)
{
    EXTENTS;
    const int32_t y2 = H - B;
    const int32_t y1 = H < y2 + H / 5 ? y2 - B / 2 : y2 < H / 5 ? y2 - y2 / 2 : y2 - H / 10;
    MirrorCopyRect(Canvas, Rect(0, y1, W, y2), NextBitmap, Rect(0, 2 * y1 - y2, W, y1), false, true);
    Same(Canvas, NextBitmap, Rect(0, H - B, W, H));
}
EFFECT(033)
{
    EXTENTS;
    S = std::max(S, 1);
    Same(Canvas, NextBitmap, Rect(0, 0, W, B));
    Copy(Canvas, NextBitmap, Rect(0, B, W, H), Rect(0, B, W, std::min(H / S + B, H)));
}
EFFECT(034)
{
    EXTENTS;
    S = std::max(S, 1);
    Same(Canvas, NextBitmap, Rect(0, H - B, W, H));
    Copy(Canvas, NextBitmap, Rect(0, 0, W, H - B), Rect(0, std::max(H - B - H / S, 0), W, H - B));
}
// The whole end frame squeezed into the A by B corner at the bottom right; at 25% of 400 x 300
// that is 300..400 by 225..300.
EFFECT(035) { EXTENTS; Copy(Canvas, NextBitmap, Rect(W - A, H - B, W, H), Rect(0, 0, W, H)); }
EFFECT(036) { EXTENTS; Copy(Canvas, NextBitmap, Rect(W - A, 0, W, B), Rect(0, 0, W, H)); }
EFFECT(037) { EXTENTS; Copy(Canvas, NextBitmap, Rect(0, 0, A, B), Rect(0, 0, W, H)); }
EFFECT(038) { EXTENTS; Copy(Canvas, NextBitmap, Rect(0, H - B, A, H), Rect(0, 0, W, H)); }
// The top-left A by B corner of the end frame uncovered in place; the next three procedures do the
// same for the other corners.
EFFECT(043) { EXTENTS; Same(Canvas, NextBitmap, Rect(0, 0, A, B)); }
EFFECT(044) { EXTENTS; Same(Canvas, NextBitmap, Rect(0, H - B, A, H)); }
EFFECT(045) { EXTENTS; Same(Canvas, NextBitmap, Rect(W - A, H - B, W, H)); }
EFFECT(046) { EXTENTS; Same(Canvas, NextBitmap, Rect(W - A, 0, W, B)); }
// The top-left A by B corner of the end frame magnified onto (2W - A) by (2H - B): at 25% of 400 x
// 300, 100 x 75 pixels fill 700 x 525, and the copy is one to one at 100.
EFFECT(047) { EXTENTS; Copy(Canvas, NextBitmap, Rect(0, 0, 2 * W - A, 2 * H - B), Rect(0, 0, A, B)); }
EFFECT(048) { EXTENTS; Copy(Canvas, NextBitmap, Rect(0, B - H, 2 * W - A, H), Rect(0, H - B, A, H)); }
EFFECT(049) { EXTENTS; Copy(Canvas, NextBitmap, Rect(A - W, B - H, W, H), Rect(W - A, H - B, W, H)); }
EFFECT(050) { EXTENTS; Copy(Canvas, NextBitmap, Rect(A - W, 0, W, 2 * H - B), Rect(W - A, 0, W, B)); }
// The centred A by B part of the end frame magnified outward from the centre, as in Effect009 and
// Effect026 together.
EFFECT(051)
{
    EXTENTS;
    Copy(Canvas, NextBitmap, Rect(A - W, B - H, 2 * W - A, 2 * H - B),
         Rect((W - A) / 2, (H - B) / 2, (W + A) / 2, (H + B) / 2));
}
// Four corner blocks of the end frame, each half of A and B plus one so they overlap at the centre
// when A = W and B = H.
EFFECT(055)
{
    EXTENTS;
    const int32_t a = A / 2 + 1, b = B / 2 + 1;
    Same(Canvas, NextBitmap, Rect(0, 0, a, b));
    Same(Canvas, NextBitmap, Rect(0, H - b, a, H));
    Same(Canvas, NextBitmap, Rect(W - a, H - b, W, H));
    Same(Canvas, NextBitmap, Rect(W - a, 0, W, b));
}
// Each quarter of the end frame (split at w and h) squeezed into its growing corner block.
EFFECT(056)
{
    EXTENTS;
    const int32_t a = A / 2 + 1, b = B / 2 + 1, w = W / 2 + 1, h = H / 2 + 1;
    Copy(Canvas, NextBitmap, Rect(0, 0, a, b), Rect(0, 0, w, h));
    Copy(Canvas, NextBitmap, Rect(0, H - B / 2, a, H), Rect(0, h, w, H));
    Copy(Canvas, NextBitmap, Rect(W - A / 2, H - B / 2, W, H), Rect(w, h, W, H));
    Copy(Canvas, NextBitmap, Rect(W - A / 2, 0, W, b), Rect(w, 0, W, h));
}
// The four quarters slide in from four sides: the top-left one from the left, the top-right one
// down from the top, the bottom-right one from the right and the bottom-left one up from the
// bottom, each reaching its own place when A = W and B = H.
EFFECT(057)
{
    EXTENTS;
    Copy(Canvas, NextBitmap, Rect((A - W) / 2, 0, A / 2 + 1, H / 2 + 1), Rect(0, 0, W / 2 + 1, H / 2 + 1));
    Copy(Canvas, NextBitmap, Rect(W / 2 - 1, (B - H) / 2, W, B / 2 + 1), Rect(W / 2 - 1, 0, W, H / 2 + 1));
    Copy(Canvas, NextBitmap, Rect(W - A / 2, H / 2 - 1, W + (W - A) / 2, H), Rect(W / 2 + 1, H / 2 - 1, W, H));
    Copy(Canvas, NextBitmap, Rect(0, H - B / 2, W / 2 + 1, H + (H - B) / 2), Rect(0, H / 2 + 1, W / 2 + 1, H));
}
// Moves what the canvas shows A columns to the right, then puts the end frame's last A columns at
// the left: with W = 400 and A = 100, canvas columns 0..300 go to 100..400 and frame columns
// 300..400 fill 0..100. The shift must come first, or it would move the newly drawn strip too.
EFFECT(128)
{
    EXTENTS;
    Self(Canvas, Rect(A, 0, W, H), Rect(0, 0, W - A, H));
    Copy(Canvas, NextBitmap, Rect(0, 0, A, H), Rect(W - A, 0, W, H));
}
EFFECT(129)
{
    EXTENTS;
    Self(Canvas, Rect(0, 0, W - A, H), Rect(A, 0, W, H));
    Copy(Canvas, NextBitmap, Rect(W - A, 0, W, H), Rect(0, 0, A, H));
}
// Unlike Effect128, the canvas is not pushed but squeezed: all W columns it shows are compressed
// into A..W (400 into 300 at A = 100) before the end frame's last A columns fill the left.
EFFECT(130)
{
    EXTENTS;
    Self(Canvas, Rect(A, 0, W, H), Rect(0, 0, W, H));
    Copy(Canvas, NextBitmap, Rect(0, 0, A, H), Rect(W - A, 0, W, H));
}
EFFECT(131)
{
    EXTENTS;
    Self(Canvas, Rect(0, 0, W - A, H), Rect(0, 0, W, H));
    Copy(Canvas, NextBitmap, Rect(W - A, 0, W, H), Rect(0, 0, A, H));
}
// The vertical counterpart of Effect128: the canvas moves down B rows and the end frame's last B
// rows fill the top; the next three procedures follow Effect129 to Effect131.
EFFECT(132)
{
    EXTENTS;
    Self(Canvas, Rect(0, B, W, H), Rect(0, 0, W, H - B));
    Copy(Canvas, NextBitmap, Rect(0, 0, W, B), Rect(0, H - B, W, H));
}
EFFECT(133)
{
    EXTENTS;
    Self(Canvas, Rect(0, 0, W, H - B), Rect(0, B, W, H));
    Copy(Canvas, NextBitmap, Rect(0, H - B, W, H), Rect(0, 0, W, B));
}
EFFECT(134)
{
    EXTENTS;
    Self(Canvas, Rect(0, B, W, H), Rect(0, 0, W, H));
    Copy(Canvas, NextBitmap, Rect(0, 0, W, B), Rect(0, H - B, W, H));
}
EFFECT(135)
{
    EXTENTS;
    Self(Canvas, Rect(0, 0, W, H - B), Rect(0, 0, W, H));
    Copy(Canvas, NextBitmap, Rect(0, H - B, W, H), Rect(0, 0, W, B));
}

#undef EXTENTS
#undef EFFECT

// The row index, not the procedure number, fixes each transition type (row r is type r + 1):
// "Expand from Left" is row 30 and so type 31, drawn by Effect002. Adding, removing or moving a
// row changes the type of every row after it.
const TEffect IETransitionList[IETransitionCount] = {
    {"Cross Fade", nullptr},
    {"Fade Out", nullptr},
    {"Fade In", nullptr},
    {"Fade Out then In", nullptr},
    {"Wipe Left to Right", nullptr},
    {"Wipe Left to Right 2", nullptr},
    {"Wipe Right to Left", nullptr},
    {"Wipe Right to Left 2", nullptr},
    {"Wipe Top to Bottom", nullptr},
    {"Wipe Top to Bottom 2", nullptr},
    {"Wipe Bottom to Top", nullptr},
    {"Wipe Bottom to Top 2", nullptr},
    {"Slide from Top Left", nullptr},
    {"Slide from Top Right", nullptr},
    {"Slide from Bottom Left", nullptr},
    {"Slide from Bottom Right", nullptr},
    {"Push Left to Right", nullptr},
    {"Slide Out Left to Right", nullptr},
    {"Push Right to Left", nullptr},
    {"Slide Out Right to Left", nullptr},
    {"Push Top to Bottom", nullptr},
    {"Slide Out Top to Bottom", nullptr},
    {"Push Bottom to Top", nullptr},
    {"Slide Out Bottom to Top", nullptr},
    {"Random Points", nullptr},
    {"Random Boxes", nullptr},
    {"Wipe Out from Center", nullptr},
    {"Wipe In to Center", nullptr},
    {"Expand Out from Center", nullptr},
    {"Expand In to Center", nullptr},
    {"Expand from Left", Effect002},
    {"Expand from Right", Effect001},
    {"Expand from Top", Effect019},
    {"Expand from Bottom", Effect018},
    {"Expand from Top Left", Effect037},
    {"Expand from Top Right", Effect036},
    {"Expand from Bottom Left", Effect038},
    {"Expand from Bottom Right", Effect035},
    {"Expand in from Left", Effect008},
    {"Expand in from Right", Effect007},
    {"Expand in from Top", Effect025},
    {"Expand in from Bottom", Effect024},
    {"Expand in to Vertical Center", Effect009},
    {"Expand in to Horizon", Effect026},
    {"Expand in from Sides", Effect013},
    {"Expand in from Top and Bottom", Effect030},
    {"Expand out from Horizon", Effect027},
    {"Expand out from Vertical Center", Effect010},
    {"Wipe from Top Left", Effect043},
    {"Wipe from Top Right", Effect046},
    {"Wipe from Bottom Left", Effect044},
    {"Wipe from Bottom Right", Effect045},
    {"Wipe from Horizon", Effect028},
    {"Wipe in from Sides", Effect012},
    {"Wipe out from Vertical Center", Effect011},
    {"Build up from Left", Effect017},
    {"Build up from Right", Effect016},
    {"Build up from Top", Effect034},
    {"Build up from Bottom", Effect033},
    {"Unroll from Left", Effect014},
    {"Unroll from Right", Effect015},
    {"Unroll from Top", Effect031},
    {"Unroll from Bottom", Effect032},
    {"Slide in from Left", Effect004},
    {"Slide in from Right", Effect003},
    {"Slide in from Top", Effect021},
    {"Slide in from Bottom", Effect020},
    {"Slide in from Top and Bottom", Effect029},
    {"Shrink to Top Left", Effect047},
    {"Shrink to Top Right", Effect050},
    {"Shrink to Bottom Left", Effect048},
    {"Shrink to Bottom Right", Effect049},
    {"Shrink to Center", Effect051},
    {"Quarters Wipe in to Center", Effect055},
    {"Quarters Expand to Center", Effect056},
    {"Quarters Slide in to Center", Effect057},
    {"Curved Wipe from Left", Effect058},
    {"Curved Wipe from Right", Effect059},
    {"Curved Wipe from Top", Effect069},
    {"Curved Wipe from Bottom", Effect070},
    {"Bars in from Left", Effect061},
    {"Bars in from Right", Effect060},
    {"Bars from Top", Effect072},
    {"Bars from Bottom", Effect071},
    {"Bars Left then Right", Effect062},
    {"Bars Right then Left", Effect063},
    {"Bars Top then Bottom", Effect073},
    {"Bars Bottom then Top", Effect074},
    {"Bars from both Sides", Effect064},
    {"Bars from Top and Bottom", Effect075},
    {"Shredded from Left", Effect066},
    {"Shredded from Right", Effect065},
    {"Shredded from Top", Effect077},
    {"Shredded from Bottom", Effect076},
    {"Shredded from Top and Left", Effect103},
    {"Shredded from Top and Right", Effect101},
    {"Shredded from Bottom and Left", Effect102},
    {"Shredded from Bottom and Right", Effect100},
    {"Shredded from Horizon and Left", Effect105},
    {"Shredded from Horizon and Right", Effect104},
    {"Shredded from Top and Vertical Center", Effect107},
    {"Shredded from Bottom and Vertical Center", Effect106},
    {"Shredded to Center", Effect109},
    {"Shredded from Center", Effect108},
    {"Shredded in to Horizon", Effect079},
    {"Shredded in to Vertical Center", Effect068},
    {"Shredded out from Horizon", Effect078},
    {"Shredded out from Vertical Center", Effect067},
    {"Rectangular Shred", Effect142},
    {"Triangular Shred to Top Left", Effect117},
    {"Curved Wipe from Top Left", Effect080},
    {"Curved Wipe from Top Right", Effect081},
    {"Curved Wipe from Bottom Left", Effect082},
    {"Curved Wipe from Bottom Right", Effect083},
    {"Circular Wipe from Center", Effect084},
    {"Circular Wipe to Center", Effect085},
    {"Crisscross Wipe from Top Left", Effect089},
    {"Crisscross Wipe from Top Right", Effect087},
    {"Crisscross Wipe from Bottom Left", Effect088},
    {"Crisscross Wipe from Bottom Right", Effect086},
    {"Crisscross Wipe Bounce from Top Left", Effect090},
    {"Crisscross Wipe Bounce from Top Right", Effect092},
    {"Crisscross Wipe Bounce from Bottom Left", Effect091},
    {"Crisscross Wipe Bounce from Bottom Right", Effect093},
    {"Crisscross Wipe from Left Right and Top", Effect097},
    {"Crisscross Wipe from Left Right and Bottom", Effect096},
    {"Crisscross Wipe from Left Top and Bottom", Effect095},
    {"Crisscross Wipe from Top Left Right and Bottom", Effect098},
    {"Crisscross Wipe from Right Top and Bottom", Effect094},
    {"Crisscross Wipe from Bottom Left Top Right", Effect099},
    {"Wipe diagonal from Top Left", Effect110},
    {"Wipe diagonal from Top Right", Effect111},
    {"Wipe diagonal from Bottom Left", Effect112},
    {"Wipe diagonal from Bottom Right", Effect113},
    {"Diagonal Sweep Clockwise", Effect115},
    {"Diagonal Sweep Counter-Clockwise", Effect114},
    {"Sweep Clockwise", Effect143},
    {"Sweep Counter-Clockwise", Effect144},
    {"Starburst Clockwise from Center", Effect116},
    {"Rotational Rectangle", Effect149},
    {"Rotational Star", Effect150},
    {"Speckled Wipe from Left", Effect124},
    {"Speckled Wipe from Right", Effect123},
    {"Speckled Wipe from Top", Effect126},
    {"Speckled Wipe from Bottom", Effect125},
    {"Push Left and Slide out", Effect129},
    {"Push Right and Slide out", Effect128},
    {"Push up and Slide out", Effect133},
    {"Push down and Slide out", Effect132},
    {"Push and Squeeze Left", Effect131},
    {"Push and Squeeze Right", Effect130},
    {"Push and Squeeze up", Effect135},
    {"Push and Squeeze down", Effect134},
    {"Horizontal Blinds", Effect137},
    {"Vertical Blinds", Effect136},
    {"Uneven Blinds from Left", Effect138},
    {"Uneven Blinds from Right", Effect139},
    {"Uneven Blinds from Top", Effect140},
    {"Uneven Blinds from Bottom", Effect141},
    {"Rectangles from the Left", Effect145},
    {"Rectangles from the Right", Effect146},
    {"Rectangles from the Top", Effect147},
    {"Rectangles from the Bottom", Effect148},
};
