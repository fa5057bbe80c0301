// Lens, waves, radial stretch, bump mapping, shadows, rounded corners,
// merge, fill, marks, the pen marker and the magic-wand casts.
#include <gtest/gtest.h>

#include <QWidget>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_blur.h"
#include "imaging/proc/vivezuzproc_distort.h"
#include "imaging/proc/vivezuzproc_shadow.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Numbers.h"
#include "platform/gui/Graphics.h"
#include "tests/imaging/proc/proc_op_fixture.h"

namespace {

// Takes red, green, blue and hands them to the TRGB brace initialiser as blue, green, red, so
// every expected colour in the tests reads as Rgb(r, g, b) and is checked through .r, .g and .b.
TRGB Rgb(int r, int g, int b)
{
    return TRGB{uint8_t(b), uint8_t(g), uint8_t(r)};
}

// Distinct-looking pixels: gradients, edges and noise.
void Pattern(TIEBitmap& b, int32_t w, int32_t h)
{
    // Every call reallocates the bitmap as 24-bit RGB, so a bitmap used before takes the new size
    // and format.
    b.Allocate(w, h, ie24RGB);
    // The fixed seed makes every run draw the same image, so exact pixel comparisons and worked
    // coordinates stay repeatable.
    uint32_t n = 777;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // One step of a linear congruential generator; the top bits feed the noise: n >> 28
            // adds 0 to 15 to red and n >> 29 adds 0 to 7 to blue.
            n = n * 1664525u + 1013904223u;
            // Red rises 7 per column and blue by x * y, each plus noise; green rises 5 per row and
            // gains 90 in alternate six-column bands, e.g. x = 6 gives (6 / 6) & 1 = 1. Each
            // channel is masked to 0..255, so nearby pixels differ and any shift shows.
            b.SetPixels_ie24RGB(x, y, Rgb((x * 7 + (n >> 28)) & 255, (y * 5 + ((x / 6) & 1) * 90) & 255,
                                          (x * y + (n >> 29)) & 255));
        }
}

void Solid(TIEBitmap& b, int32_t w, int32_t h, TRGB c)
{
    // Reallocates as 24-bit RGB before painting, so callers can reuse a bitmap of any earlier size
    // or format.
    b.Allocate(w, h, ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixels_ie24RGB(x, y, c);
}

bool SamePixels(TIEBitmap& a, TIEBitmap& b)
{
    // Size and format must match before any bytes are compared; otherwise the row length below
    // would not describe both bitmaps.
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetPixelFormat() != b.GetPixelFormat())
        return false;
    // Compares raw row bytes up to GetRowLen, so it serves for 8-bit alpha channels as well as
    // colour; the colour check never looks at the alpha channel, which callers compare on their
    // own.
    for (int y = 0; y < a.GetHeight(); ++y)
        if (std::memcmp(a.GetScanLine(y), b.GetScanLine(y), size_t(a.GetRowLen())) != 0)
            return false;
    return true;
}

uint8_t AlphaAt(TIEBitmap& b, int x, int y)
{
    // Reads through GetAlphaChannel, so callers use it only on bitmaps whose alpha channel they
    // expect to exist.
    return b.GetAlphaChannel()->GetPixels_ie8(x, y);
}

using DistortTest = ProcOpTest;

// ------------------------------------------------------------ exact values

TEST(DistortValues, LightTableAndShadowGrowth)
{
    // Static keeps the 256 by 256 table, 64 KiB, off the stack.
    static uint8_t t[256][256];
    IEBumpLightTable(t);
    // Full light at the table's middle, one level less one step off it on either axis, and nothing
    // at the far edge or corner.
    EXPECT_EQ(t[128][128], 255);
    EXPECT_EQ(t[128][129], 254);
    EXPECT_EQ(t[129][128], 254);
    EXPECT_EQ(t[0][128], 0);
    EXPECT_EQ(t[255][255], 0);
    // The growth is pinned for three cases; even zero radius and zero offsets still grow the
    // canvas by one.
    EXPECT_EQ(IEShadowGrowth(3, 5, 5), 25);
    EXPECT_EQ(IEShadowGrowth(0, 0, 0), 1);
    EXPECT_EQ(IEShadowGrowth(2.9, -7, 3), 14 + 14);
    // Radius 0 counts as 2: 2 max(|ox|, |oy|) + 10.
    TIEBitmap b;
    Solid(b, 30, 30, Rgb(255, 255, 255));
    // Following the rule above: max(|3|, |-4|) = 4, so 2 * 4 + 10 = 18; zero offsets leave only
    // the 10.
    EXPECT_EQ(_IEAddSoftShadowRect(&b, 0, 3, -4, 5, 5, 20, 20), 18);
    EXPECT_EQ(_IEAddSoftShadowRect(&b, 0, 0, 0, 5, 5, 20, 20), 10);
    // A black shadow down and right of an opaque square on a clear ground.
    TIEBitmap r;
    Solid(r, 40, 40, Rgb(255, 255, 255));
    // Clear every alpha pixel, then make only the square from (10, 10) to (29, 29) opaque, so the
    // shadow has a shape to follow.
    r.GetAlphaChannel()->Fill(0);
    r.GetAlphaChannel()->FillRect(10, 10, 29, 29, 255);
    // Radius 2 with offsets 3, 3 gives 2 * 3 + 10 = 16.
    EXPECT_EQ(_IEAddSoftShadowRect(&r, 2, 3, 3, 10, 10, 29, 29), 16);
    EXPECT_EQ(r.GetAlphaChannel()->GetPixels_ie8(20, 20), 255);
    EXPECT_EQ(r.GetPixels_ie24RGB(20, 20), Rgb(255, 255, 255));
    // (31, 31) lies just past the square's lower right corner, inside the offset shadow, so it is
    // dense and black; (3, 3) up-left and the far corner (0, 39) stay clear.
    EXPECT_GT(r.GetAlphaChannel()->GetPixels_ie8(31, 31), 100);
    EXPECT_EQ(r.GetPixels_ie24RGB(31, 31), Rgb(0, 0, 0));
    EXPECT_EQ(r.GetAlphaChannel()->GetPixels_ie8(3, 3), 0);
    EXPECT_EQ(r.GetAlphaChannel()->GetPixels_ie8(0, 39), 0);
}

// ------------------------------------------------- identities of the effects

struct TIdentity {
    // Expected undo caption, compared by text with the one the operation records.
    const char* Caption;
    std::function<void(TVivezUzProc&)> Run;
};

// Parameterised by an index into Identities, so one test body runs every entry.
class DistortIdentity : public ProcOpTest, public ::testing::WithParamInterface<int> {};

// Each entry's arguments are expected to change no pixel: Lens with last argument 1.0 or 0.5, Wave
// with a zero first or second argument, RadialStretch with 1 on each group's last coefficient,
// BumpMapping with a white light, RoundImage with a zero first argument.
const TIdentity Identities[] = {
    {"Lens", [](TVivezUzProc& p) { p.Lens(25, 20, 40, 20, 1.0); }},
    {"Lens", [](TVivezUzProc& p) { p.Lens(25, 20, 40, 30, 0.5); }},
    {"Wave", [](TVivezUzProc& p) { p.Wave(0, 10, 0, false); }},
    {"Wave", [](TVivezUzProc& p) { p.Wave(5, 0, 0, false); }},
    {"RadialStretch", [](TVivezUzProc& p) { p.RadialStretch(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1); }},
    {"BumpMapping", [](TVivezUzProc& p) { p.BumpMapping(10, 10, 30, 30, 100, Rgb(255, 255, 255)); }},
    {"RoundImage", [](TVivezUzProc& p) { p.RoundImage(0, 10); }},
};

TEST_P(DistortIdentity, LeavesThePixelsButRecordsUndoAndFinishes)
{
    const TIdentity& op = Identities[GetParam()];
    Pattern(image, 51, 41);
    // One alpha value of 77 gives the alpha channel content that any rewrite of it would disturb.
    image.GetAlphaChannel()->SetPixels_ie8(3, 4, 77);
    TIEBitmap before;
    before.Assign(&image);
    op.Run(proc);
    EXPECT_TRUE(SamePixels(image, before));
    EXPECT_TRUE(SamePixels(*image.GetAlphaChannel(), *before.GetAlphaChannel()));
    // Even an effect that changes nothing records exactly one undo step with its caption and
    // reports finishing once through the fixture's counter.
    ASSERT_EQ(proc.GetUndoCount(), 1);
    EXPECT_EQ(proc.GetUndoCaptions(0), op.Caption);
    EXPECT_EQ(finished, 1);
}

// The range covers every entry of Identities, so an entry added there is tested with no other
// change.
INSTANTIATE_TEST_SUITE_P(Effects, DistortIdentity, ::testing::Range(0, int(std::size(Identities))));

// ------------------------------------------------------------ the effects

TEST_F(DistortTest, LensMagnifiesInsideTheEllipseOnly)
{
    Pattern(image, 60, 40);
    TIEBitmap before;
    before.Assign(&image);
    // The box reaches past the right edge: cut at column W - 1, which stays.
    proc.Lens(50, 20, 40, 30, 2.0);
    // The assertions take the box as centred at (50, 20), 40 wide and 30 high: columns 30 to 69
    // and rows 5 to 34 may change, and column 59 stays as the comment above says.
    int changed = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool same = image.GetPixels_ie24RGB(x, y) == before.GetPixels_ie24RGB(x, y);
            if (x < 30 || x == 59 || y < 5 || y >= 35) {
                ASSERT_TRUE(same) << x << "," << y;
            }
            changed += !same;
        }
    // More than 50 changed pixels shows the magnification acted rather than just being clipped
    // away.
    EXPECT_GT(changed, 50);
    EXPECT_FALSE(progress.empty());
    // The next-to-last progress report is pinned: 29 * 100 / 29.5 is about 98.3, which truncates
    // to 98.
    EXPECT_EQ(progress[progress.size() - 2], Trunc32(29 * 100 / 29.5));
}

TEST_F(DistortTest, WaveSamplesUpAndRightAndTheReflectiveCentreItself)
{
    Pattern(image, 41, 41);
    TIEBitmap before;
    before.Assign(&image);
    // Near the centre P is the amplitude: the centre reads 3 right and 3 up.
    proc.Wave(3, 1000, 90, false);
    // The centre (20, 20) must hold what was at (23, 17), three columns right and three rows up.
    EXPECT_EQ(image.GetPixels_ie24RGB(20, 20), before.GetPixels_ie24RGB(23, 17));
    // Undo must restore the image exactly before the reflective run starts from the same pixels.
    proc.Undo();
    ASSERT_TRUE(SamePixels(image, before));
    // In the reflective run the centre maps onto itself, so its pixel stays as it was.
    proc.Wave(5, 20, 90, true);
    EXPECT_EQ(image.GetPixels_ie24RGB(20, 20), before.GetPixels_ie24RGB(20, 20));
    // Where the sine is 0 (r = 10) the pixel collapses onto the centre.
    const TRGB ring = image.GetPixels_ie24RGB(30, 20), centre = before.GetPixels_ie24RGB(20, 20);
    // A tolerance of one level per channel leaves room for rounding when the sample is
    // interpolated.
    EXPECT_NEAR(ring.r, centre.r, 1);
    EXPECT_NEAR(ring.g, centre.g, 1);
    EXPECT_NEAR(ring.b, centre.b, 1);
}

// One pixel wide or high: no second column or row to interpolate with; the
// neighbour outside reads as 0 (the sanitiser catches a read outside).
TEST_F(DistortTest, WaveOnOnePixelWideOrHighImages)
{
    // A single column, a single row and a single pixel each leave the interpolation without a
    // second neighbour on at least one axis.
    for (auto [w, h] : {std::pair{1, 9}, std::pair{9, 1}, std::pair{1, 1}}) {
        for (bool reflective : {false, true}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " reflective " << reflective);
            Solid(image, w, h, Rgb(200, 200, 200));
            // On a flat 200 grey, reading the missing neighbour as 0 can only keep or lower a
            // value, so anything above 200 would mean a wrong read.
            proc.Wave(3, 4, 30, reflective);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    EXPECT_LE(image.GetPixels_ie24RGB(x, y).r, 200);
        }
    }
}

TEST_F(DistortTest, RadialStretchOfBlueOnlyKeepsTheOthersAndTheAlpha)
{
    // The twelve coefficients come in one group of four per channel, red, green then blue; only
    // blue's last coefficient differs from the identity set in Identities.
    Pattern(image, 64, 48);
    TIEBitmap* alpha = image.GetAlphaChannel();
    // A ramp of x * 4 reaches 252 at column 63 without wrapping, so each column's alpha is
    // distinct and any shift of the alpha would show.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            alpha->SetPixels_ie8(x, y, uint8_t(x * 4));
    TIEBitmap before;
    before.Assign(&image);
    proc.RadialStretch(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1.2);
    int blueChanged = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const TRGB a = image.GetPixels_ie24RGB(x, y), b = before.GetPixels_ie24RGB(x, y);
            ASSERT_EQ(a.r, b.r);
            ASSERT_EQ(a.g, b.g);
            blueChanged += a.b != b.b;
        }
    // Red and green must match at every pixel, while more than 100 blue values must move.
    EXPECT_GT(blueChanged, 100);
    // d above 1 reads from outside at the border: black there.
    EXPECT_EQ(image.GetPixels_ie24RGB(0, 0).b, 0);
    ASSERT_TRUE(image.GetHasAlphaChannel());
    EXPECT_TRUE(SamePixels(*image.GetAlphaChannel(), *before.GetAlphaChannel()));
}

TEST_F(DistortTest, BumpMappingOfAFlatImageIsASpotAtTheLight)
{
    // A flat image has no bumps, so what is left shows the light alone: white at (30, 30), black
    // at the corner, partly lit six pixels to the right.
    Solid(image, 60, 60, Rgb(90, 90, 90));
    proc.BumpMapping(30, 30, 20, 20, 0, Rgb(255, 255, 255));
    EXPECT_EQ(image.GetPixels_ie24RGB(30, 30), Rgb(255, 255, 255));
    EXPECT_EQ(image.GetPixels_ie24RGB(0, 0), Rgb(0, 0, 0));
    EXPECT_LT(image.GetPixels_ie24RGB(36, 30).r, 255);
    EXPECT_GT(image.GetPixels_ie24RGB(36, 30).r, 0);
    // A direct caller's corners before the image are taken up to 0.
    TProgressRec rec;
    // Calls the worker directly with corners at -20 and -7, before the image's first column and
    // row, and a light whose green is 0.
    _BumpMapping(&image, 5, 5, 10, 10, 50, Rgb(255, 0, 0), -20, -7, 100, 100, rec);
    EXPECT_EQ(image.GetPixels_ie24RGB(0, 0).g, 0);
}

// -------------------------------------------------------------- shadows

TEST_F(DistortTest, SoftShadowGrowsTheCanvasAndCastsDownRight)
{
    // IEShadowGrowth(3, 5, 5) is 25, so 100 grows to 125 on both axes.
    Solid(image, 100, 100, Rgb(255, 255, 255));
    proc.AddSoftShadow(3, 5, 5, true, clBlack);
    ASSERT_EQ(image.GetWidth(), 125);
    ASSERT_EQ(image.GetHeight(), 125);
    // The old image, opaque, from (12, 12).
    EXPECT_EQ(image.GetPixels_ie24RGB(12, 12), Rgb(255, 255, 255));
    EXPECT_EQ(image.GetPixels_ie24RGB(111, 111), Rgb(255, 255, 255));
    EXPECT_EQ(AlphaAt(image, 12, 12), 255);
    EXPECT_EQ(AlphaAt(image, 111, 111), 255);
    EXPECT_EQ(AlphaAt(image, 0, 0), 0);
    // Down and right of the image the shadow is dense, up and left thin.
    EXPECT_GT(AlphaAt(image, 113, 113), 150);
    EXPECT_EQ(image.GetPixels_ie24RGB(113, 113), Rgb(0, 0, 0));
    EXPECT_LT(AlphaAt(image, 10, 10), AlphaAt(image, 113, 113));
    // The grown margin holds transparent pixels, so the alpha channel must not be flagged Full.
    EXPECT_FALSE(image.GetAlphaChannel()->Full);
    // Undo must also undo the canvas growth.
    proc.Undo();
    EXPECT_EQ(image.GetWidth(), 100);
}

TEST_F(DistortTest, SoftShadowIsTheBlurredAlphaMovedUnderTheShape)
{
    // Offsets past the blur's reach too (radius 1 reaches 5 rows).
    for (auto [ox, oy, adapt, radius] : {std::tuple{4, -3, true, 2.5}, {-2, 5, false, 2.5}, {0, 0, true, 2.5},
                                         {3, 9, true, 1.0}, {-1, -8, false, 1.0}, {40, 0, false, 1.0}}) {
        Pattern(image, 37, 29);
        TIEBitmap* alpha = image.GetAlphaChannel();
        alpha->Fill(0);
        // An opaque rectangle with a transparent hole inside it, so shadow must also show through
        // the hole.
        alpha->FillRect(6, 5, 28, 21, 255);
        alpha->FillRect(9, 8, 12, 11, 0);
        // The reference: the canvas grown by Resize, the alpha blurred whole.
        TIEBitmap ref;
        ref.Assign(&image);
        const int g = IEShadowGrowth(radius, ox, oy);
        // Without growth the reference keeps the old size, and the shadow is clipped to it.
        if (adapt)
            ref.Resize(37 + g, 29 + g, 0, 0, iehCenter, ievCenter);
        TIEBitmap blurred;
        blurred.Assign(ref.GetAlphaChannel());
        // The reference alpha is blurred whole, then read shifted by the offset below.
        _IEGBlur(&blurred, radius);
        _IEAddSoftShadow(&image, radius, ox, oy, adapt, Rgb(10, 20, 30));
        ASSERT_EQ(image.GetWidth(), ref.GetWidth());
        ASSERT_EQ(image.GetHeight(), ref.GetHeight());
        const int W = ref.GetWidth(), H = ref.GetHeight();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The rule: where the shape's alpha is 0 and the blurred alpha read at (x - ox, y
                // - oy) is nonzero, the pixel takes the shadow colour and that alpha. Everywhere
                // else colour and alpha stay. With ox = 40 on the ungrown 37-wide image every read
                // falls left of column 0, so s is 0 and nothing changes.
                const int a = ref.GetAlpha(x, y);
                const bool inside = x - ox >= 0 && x - ox < W && y - oy >= 0 && y - oy < H;
                const int s = inside ? blurred.GetPixels_ie8(x - ox, y - oy) : 0;
                const bool shadow = a == 0 && s != 0;
                ASSERT_EQ(image.GetAlpha(x, y), shadow ? s : a) << x << "," << y;
                ASSERT_EQ(image.GetPixels_ie24RGB(x, y), shadow ? Rgb(10, 20, 30) : ref.GetPixels_ie24RGB(x, y))
                    << x << "," << y;
            }
    }
}

TEST_F(DistortTest, SoftShadowOnGreyKeepsTheShapeAlpha)
{
    // Grey 8-bit with an alpha channel, to check the shadow path for a format other than 24-bit.
    image.Allocate(40, 40, ie8g);
    image.Fill(200);
    TIEBitmap* alpha = image.GetAlphaChannel();
    alpha->Fill(0);
    alpha->FillRect(10, 10, 29, 29, 255);
    // Without growth the shape keeps its place: its alpha and grey stay, the offset shadow at (31,
    // 31) is black with some alpha, and (2, 2) up-left stays clear.
    proc.AddSoftShadow(2, 3, 3, false, clBlack);
    EXPECT_EQ(AlphaAt(image, 10, 10), 255);
    EXPECT_EQ(AlphaAt(image, 29, 29), 255);
    EXPECT_EQ(image.GetPixels_ie8(20, 20), 200);
    EXPECT_GT(AlphaAt(image, 31, 31), 0);
    EXPECT_EQ(image.GetPixels_ie8(31, 31), 0);
    EXPECT_EQ(AlphaAt(image, 2, 2), 0);
}

TEST_F(DistortTest, InnerShadowDarkensABorderBand)
{
    Solid(image, 60, 60, Rgb(255, 255, 255));
    proc.AddInnerShadow(3, 0, 0, clBlack);
    // The corner, with shadow from two sides, must fall below 200, the top edge's middle just
    // below 255, while the centre and the alpha stay untouched.
    EXPECT_LT(image.GetPixels_ie24RGB(0, 0).r, 200);
    EXPECT_LT(image.GetPixels_ie24RGB(30, 0).r, 255);
    EXPECT_EQ(image.GetPixels_ie24RGB(30, 30), Rgb(255, 255, 255));
    EXPECT_EQ(AlphaAt(image, 0, 0), 255);
    ASSERT_EQ(proc.GetUndoCount(), 1);
    EXPECT_EQ(proc.GetUndoCaptions(0), "AddInnerShadow");
    // Each channel moves by floor((shadow - c) (255 - a') / 256), a' being
    // the blurred alpha centred on a canvas grown by g = 15: toward black a
    // nearly opaque a' still takes one level off.
    TIEBitmap grown(75, 75, ie8g);
    grown.Fill(0);
    grown.FillRect(7, 7, 66, 66, 255);
    _IEGBlur(&grown, 3);
    int offByOne = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const int a = grown.GetPixels_ie8(x + 7, y + 7);
            // E.g. a' = 254 gives floor(-255 / 256) = -1, so 254; a' = 255 gives 255; a' = 0 gives
            // floor(-254.004) = -255, so 0.
            const int expected = 255 + int(std::floor(-255.0 * (255 - a) / 256));
            ASSERT_EQ(image.GetPixels_ie24RGB(x, y).g, expected) << x << "," << y;
            offByOne += a == 254;
        }
    // At least one pixel must have a' = 254, so the one-level drop toward black is tested, not
    // only the large cases.
    EXPECT_GT(offByOne, 0);
}

TEST_F(DistortTest, RoundImageClearsTheCorners)
{
    Pattern(image, 50, 50);
    // The four corners and (2, 1) must turn clear, while edge midpoints, (9, 9) and (40, 40) stay
    // opaque.
    proc.RoundImage(10, 10);
    for (auto [x, y] : {std::pair{0, 0}, {49, 0}, {0, 49}, {49, 49}, {2, 1}, {47, 48}})
        EXPECT_EQ(AlphaAt(image, x, y), 0) << x << "," << y;
    for (auto [x, y] : {std::pair{25, 25}, {25, 0}, {0, 25}, {49, 25}, {25, 49}, {9, 9}, {40, 40}})
        EXPECT_EQ(AlphaAt(image, x, y), 255) << x << "," << y;
    // Cleared corners mean the alpha channel must not be flagged Full.
    EXPECT_FALSE(image.GetAlphaChannel()->Full);

    TIEBitmap wide;
    Pattern(wide, 200, 50);
    // On a 200 by 50 image the test pins exact columns on the top row: 80 and 119 clear, 81 and
    // 100 opaque, with the bottom corners clear.
    _IERoundImage(&wide, 80, 20);
    EXPECT_EQ(AlphaAt(wide, 80, 0), 0);
    EXPECT_EQ(AlphaAt(wide, 119, 0), 0);
    EXPECT_EQ(AlphaAt(wide, 81, 0), 255);
    EXPECT_EQ(AlphaAt(wide, 100, 0), 255);
    EXPECT_EQ(AlphaAt(wide, 100, 25), 255);
    EXPECT_EQ(AlphaAt(wide, 0, 49), 0);
    EXPECT_EQ(AlphaAt(wide, 199, 49), 0);
}

// ------------------------------------------------------ merge, fill, marks

TEST_F(DistortTest, MergeBlendsByThePercentageOfTheImageKept)
{
    TIEBitmap white;
    Solid(white, 7, 5, Rgb(255, 255, 255));
    // Each pair is the percentage kept and the expected level, black kept over white: 25 keeps a
    // quarter, 255 * 0.75 = 191.25 gives 191, and 50 gives 127.5, expected as 128.
    for (auto [p, v] : {std::pair{50, 128}, {25, 191}, {100, 0}, {0, 255}}) {
        Solid(image, 20, 10, Rgb(0, 0, 0));
        proc.MergeIEBitmap(&white, p);
        EXPECT_EQ(image.GetPixels_ie24RGB(13, 7), Rgb(v, v, v)) << p;
        // The caption carries the percentage, e.g. "Merge 25".
        EXPECT_EQ(proc.GetUndoCaptions(0), "Merge " + std::to_string(p));
    }
    // At 0 the image becomes the other one, stretched by nearest pixel.
    TIEBitmap other;
    Pattern(other, 5, 4);
    Solid(image, 10, 8, Rgb(1, 2, 3));
    proc.MergeIEBitmap(&other, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(image.GetPixels_ie24RGB(x, y), other.GetPixels_ie24RGB(x / 2, y / 2)) << x << "," << y;
}

TEST_F(DistortTest, MergeReadsOtherFormatsThroughA24BitCopy)
{
    // Grey 8-bit, 48-bit RGB, 1-bit and float formats of a white image must all merge as white.
    for (TIEPixelFormat f : {ie8g, ie48RGB, ie1g, ie32f}) {
        TIEBitmap other;
        Solid(other, 9, 9, Rgb(255, 255, 255));
        other.ConvertToPixelFormat(f);
        Solid(image, 40, 30, Rgb(0, 0, 0));
        proc.MergeIEBitmap(&other, 0);
        EXPECT_EQ(image.GetPixels_ie24RGB(39, 29), Rgb(255, 255, 255)) << int(f);
    }
}

TEST_F(DistortTest, MergeOfAFrameworkBitmapFinishesTwice)
{
    // A 24-bit framework bitmap: 4 pixels of 3 bytes make the 12 bytes set per row.
    TBitmap other;
    other.SetPixelFormat(pf24bit);
    other.SetSize(4, 4);
    for (int y = 0; y < 4; ++y)
        std::memset(other.ScanLine(y), 255, 12);
    Solid(image, 8, 8, Rgb(0, 0, 0));
    proc.Merge(&other, 0);
    // Merging a framework bitmap reports finishing twice to the fixture's counter.
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(image.GetPixels_ie24RGB(7, 7), Rgb(255, 255, 255));
}

TEST_F(DistortTest, FillAndPaintMark)
{
    // On a 1-bit image, red fill must set every pixel and blue fill must clear it, checked along
    // the last row.
    image.Allocate(20, 6, ie1g);
    proc.Fill(Rgb(255, 0, 0));
    for (int x = 0; x < 20; ++x)
        ASSERT_TRUE(image.GetPixels_ie1g(x, 5));
    proc.Fill(Rgb(0, 0, 255));
    for (int x = 0; x < 20; ++x)
        ASSERT_FALSE(image.GetPixels_ie1g(x, 5));

    Solid(image, 10, 10, Rgb(0, 0, 0));
    // Marks must land only where x and y are both multiples of 4: 0, 4 and 8 on each axis, 3 by 3
    // = 9 dots.
    proc.PaintMark(3, Rgb(9, 8, 7));
    int dots = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            if (image.GetPixels_ie24RGB(x, y) == Rgb(9, 8, 7)) {
                ++dots;
                EXPECT_TRUE(x % 4 == 0 && y % 4 == 0) << x << "," << y;
            }
    EXPECT_EQ(dots, 9);
    EXPECT_EQ(proc.GetUndoCaptions(0), "PaintMark");
}

TEST_F(DistortTest, PenMarkerRecoloursOnlyMatchingPixelsNearThePoint)
{
    Solid(image, 30, 30, Rgb(255, 255, 255));
    // The one dark pixel stands for a letter, which the marker must not paint over.
    image.SetPixels_ie24RGB(16, 15, Rgb(0, 0, 0));  // a letter's pixel
    const int undo = proc.GetUndoCount();
    // The first call must paint exactly one pixel yellow.
    proc.PaintPenMarker(15, 15, 1, clYellow, clWhite, 0);
    int painted = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            painted += image.GetPixels_ie24RGB(x, y) == Rgb(255, 255, 0);
    EXPECT_EQ(painted, 1);
    // The wider call must paint nothing whose squared distance from (15, 15) exceeds 16, keep the
    // black pixel, and reach (18, 15).
    proc.PaintPenMarker(15, 15, 6, clYellow, clWhite, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool yellow = image.GetPixels_ie24RGB(x, y) == Rgb(255, 255, 0);
            if ((x - 15) * (x - 15) + (y - 15) * (y - 15) > 16) {
                ASSERT_FALSE(yellow) << x << "," << y;
            }
        }
    EXPECT_EQ(image.GetPixels_ie24RGB(16, 15), Rgb(0, 0, 0));
    EXPECT_EQ(image.GetPixels_ie24RGB(18, 15), Rgb(255, 255, 0));
    // The pen marker records no undo step and reports no finish.
    EXPECT_EQ(proc.GetUndoCount(), undo);
    EXPECT_EQ(finished, 0);
}

TEST_F(DistortTest, CastColorAndAlphaOverTheWandRegion)
{
    Solid(image, 20, 20, Rgb(200, 200, 200));
    // Columns 2 to 17 of row 10 are black, a line one pixel high.
    for (int x = 2; x < 18; ++x)
        image.SetPixels_ie24RGB(x, 10, Rgb(0, 0, 0));  // a one-pixel-high line
    TIEBitmap before;
    before.Assign(&image);
    // On the line alone the cast changes no pixel yet still records its undo caption.
    proc.CastColor(5, 10, Rgb(255, 0, 0), 5);
    EXPECT_TRUE(SamePixels(image, before));
    EXPECT_EQ(proc.GetUndoCaptions(0), "CastColor");
    // With (5, 11) also black, the cast colours the whole line and that pixel red, while the grey
    // ground stays.
    image.SetPixels_ie24RGB(5, 11, Rgb(0, 0, 0));
    proc.CastColor(5, 10, Rgb(255, 0, 0), 5);
    EXPECT_EQ(image.GetPixels_ie24RGB(5, 11), Rgb(255, 0, 0));
    EXPECT_EQ(image.GetPixels_ie24RGB(17, 10), Rgb(255, 0, 0));
    EXPECT_EQ(image.GetPixels_ie24RGB(0, 0), Rgb(200, 200, 200));

    // Starting on the grey ground, the cast clears its alpha out to the far corner, while the line
    // keeps 255.
    proc.CastAlpha(0, 0, 0, 10);
    EXPECT_EQ(AlphaAt(image, 0, 0), 0);
    EXPECT_EQ(AlphaAt(image, 19, 19), 0);
    EXPECT_EQ(AlphaAt(image, 5, 10), 255);
    EXPECT_FALSE(image.GetAlphaChannel()->Full);
}

// ------------------------------------------- the selection frame and undo

struct TFramed {
    // Same shape as TIdentity, but these entries carry arguments that do change pixels.
    const char* Caption;
    std::function<void(TVivezUzProc&)> Run;
};

// Each entry's caption is the undo caption expected; "Merge 30" carries the percentage.
const TFramed Framed[] = {
    {"Lens", [](TVivezUzProc& p) { p.Lens(15, 11, 30, 22, 1.8); }},
    {"Wave", [](TVivezUzProc& p) { p.Wave(4, 6, 30, false); }},
    {"RadialStretch", [](TVivezUzProc& p) { p.RadialStretch(0.1, 0, 0, 0.9, 0, 0.05, 0, 1, 0, 0, 0, 1.1); }},
    {"BumpMapping", [](TVivezUzProc& p) { p.BumpMapping(10, 8, 20, 20, 40, Rgb(255, 240, 200)); }},
    {"RoundImage", [](TVivezUzProc& p) { p.RoundImage(8, 6); }},
    {"Merge 30", [](TVivezUzProc& p) {
         TIEBitmap other;
         Pattern(other, 13, 9);
         p.MergeIEBitmap(&other, 30);
     }},
    {"Fill", [](TVivezUzProc& p) { p.Fill(Rgb(1, 2, 3)); }},
    {"PaintMark", [](TVivezUzProc& p) { p.PaintMark(2, Rgb(1, 2, 3)); }},
    {"CastColor", [](TVivezUzProc& p) { p.CastColor(8, 6, Rgb(1, 2, 3), 255); }},
    {"CastAlpha", [](TVivezUzProc& p) { p.CastAlpha(8, 6, 40, 255); }},
};

// Plain parameterised test: it builds its own view and processor instead of using the fixture.
class DistortFramed : public ::testing::TestWithParam<int> {};

TEST_P(DistortFramed, OutsideUnchangedAndUndoExact)
{
    const TFramed& op = Framed[GetParam()];
    QWidget host;
    // Parented to host, with no delete following.
    auto* view = new TVivezUzView(&host);
    view->setGeometry(0, 0, 120, 120);
    view->SetSelectionBase(iesbBitmap);
    TIEBitmap* image = view->GetIEBitmap();
    Pattern(*image, 48, 36);
    view->Update();
    view->SelectEllipse(26, 16, 30, 22);
    ASSERT_TRUE(view->Selected());
    TIEMask* mask = view->SelectionMask();
    TIEBitmap before;
    before.Assign(image);
    TVivezUzProc& proc = *view->GetVivezUzProc();
    op.Run(proc);
    ASSERT_EQ(proc.GetUndoCount(), 1);
    EXPECT_EQ(proc.GetUndoCaptions(0), op.Caption);
    int changedInside = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 48; ++x) {
            // A pixel counts as unchanged only if its colour matches and, when an alpha channel
            // exists, its alpha is 255, so alpha-only effects count as changes and transparency
            // outside the ellipse fails.
            const bool same = before.GetPixels_ie24RGB(x, y) == image->GetPixels_ie24RGB(x, y) &&
                              (!image->GetHasAlphaChannel() || image->GetAlpha(x, y) == 255);
            if (!mask->IsPointInside(x, y)) {
                ASSERT_TRUE(same) << x << "," << y;
            } else {
                changedInside += !same;
            }
        }
    // The rounded corners of the selection's box lie outside the ellipse.
    if (std::string(op.Caption) != "RoundImage") {
        EXPECT_GT(changedInside, 0);
    }
    proc.Undo();
    // Undo must restore every colour byte; the alpha must be gone, flagged Full, or equal to the
    // original.
    EXPECT_TRUE(SamePixels(*image, before));
    EXPECT_TRUE(!image->GetHasAlphaChannel() || image->GetAlphaChannel()->Full ||
                SamePixels(*image->GetAlphaChannel(), *before.GetAlphaChannel()));
}

INSTANTIATE_TEST_SUITE_P(Frame, DistortFramed, ::testing::Range(0, int(std::size(Framed))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = Framed[info.param].Caption;
                             return name.substr(0, name.find(' '));
                         });

TEST_F(DistortTest, WholeImageShadowsUndoExactly)
{
    // Pass 0 adds a soft shadow, pass 1 an inner shadow, both over the same shaped alpha.
    for (int k = 0; k < 2; ++k) {
        Pattern(image, 40, 30);
        TIEBitmap* alpha = image.GetAlphaChannel();
        alpha->Fill(0);
        alpha->FillRect(8, 6, 30, 22, 255);
        TIEBitmap before;
        before.Assign(&image);
        if (k == 0)
            proc.AddSoftShadow(2.5, 4, -3, true, clBlue);
        else
            proc.AddInnerShadow(2.5, 2, 2, clBlue);
        // The effect must change the colour or the alpha, so the undo check that follows is not
        // trivially met.
        EXPECT_FALSE(SamePixels(image, before) && SamePixels(*image.GetAlphaChannel(), *before.GetAlphaChannel()));
        proc.Undo();
        EXPECT_TRUE(SamePixels(image, before)) << k;
        EXPECT_TRUE(SamePixels(*image.GetAlphaChannel(), *before.GetAlphaChannel())) << k;
    }
}

}  // namespace

// The edge-stamped shadow: an opaque square keeps its alpha inside, its
// shadow reaches down and right by the offset, transparent pixels turn black;
// offsets that push the stamps past the grown rectangle or the image are
// clipped, not written outside.
TEST(DistortValues, SoftShadowRect2StampsTheEdgesAndClips)
{
    TIEBitmap r;
    Solid(r, 40, 40, Rgb(255, 255, 255));
    r.GetAlphaChannel()->Fill(0);
    r.GetAlphaChannel()->FillRect(10, 10, 29, 29, 255);
    // Offsets 3, 3 over the square from (10, 10) to (29, 29): inside keeps alpha and colour, (31,
    // 31) gets dense black shadow, and (7, 7) and (39, 39) stay clear.
    _IEAddSoftShadowRect2(&r, 9, 100, 3, 3, 10, 10, 29, 29);
    EXPECT_EQ(AlphaAt(r, 20, 20), 255);
    EXPECT_EQ(r.GetPixels_ie24RGB(20, 20), Rgb(255, 255, 255));
    EXPECT_GT(AlphaAt(r, 31, 31), 0);
    EXPECT_EQ(r.GetPixels_ie24RGB(31, 31), Rgb(0, 0, 0));
    EXPECT_EQ(AlphaAt(r, 7, 7), 0);
    EXPECT_EQ(AlphaAt(r, 39, 39), 0);  // outside the grown rectangle
    // Each offset pushes the stamps far past the 24 by 16 image, yet the shape's alpha and the
    // clear corner must stay.
    for (auto [ox, oy] : {std::pair{60, 60}, std::pair{-60, 5}, std::pair{0, -45}}) {
        TIEBitmap c;
        Solid(c, 24, 16, Rgb(10, 20, 30));
        c.GetAlphaChannel()->Fill(0);
        c.GetAlphaChannel()->FillRect(1, 1, 22, 14, 255);
        _IEAddSoftShadowRect2(&c, 31, 80, ox, oy, 0, 0, 23, 15);
        EXPECT_EQ(AlphaAt(c, 12, 8), 255) << ox << "," << oy;
        EXPECT_EQ(AlphaAt(c, 0, 0), 0) << ox << "," << oy;
    }
    // Not 24-bit: left alone.
    TIEBitmap g;
    g.Allocate(8, 8, ie8g);
    g.Fill(7);
    _IEAddSoftShadowRect2(&g, 5, 100, 1, 1, 0, 0, 7, 7);
    EXPECT_FALSE(g.GetHasAlphaChannel());
}
