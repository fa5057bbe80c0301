// Rotation, flips, canvas size, crops and tiles of the processing component,
// with their undo entries and events; quarter turns and flips are checked
// against ImageMagick.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/vivezuzproc_geom.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "imaging/proc/vivezuzproc.h"
#include "platform/base/NumberText.h"
#include "tests/imaging/proc/proc_op_fixture.h"

namespace {

using GeomTest = ProcOpTest;

// Builds a test colour from a position, so most pixels differ from their neighbours and a moved
// pixel can be traced. Each channel wraps modulo 256 through the uint8_t cast. For example,
// Colour(5, 7) gives channels 35, 91 and 35 in brace order.
TRGB Colour(int x, int y, int seed = 0)
{
    return TRGB{uint8_t(x * 7 + seed), uint8_t(y * 13 + seed), uint8_t((x * y + seed) & 255)};
}

// Gives each pixel of b its Colour at that position, with the seed added to every channel.
// Different seeds make different images of the same size.
void Paint(TIEBitmap& b, int seed = 0)
{
    for (int y = 0; y < b.GetHeight(); ++y)
        for (int x = 0; x < b.GetWidth(); ++x)
            b.SetPixels_ie24RGB(x, y, Colour(x, y, seed));
}

// Fills the alpha channel with values from 1 to 250, so no painted pixel is ever 0. That keeps
// painted pixels apart from the transparent background that rotations put in the corners. For
// example, (5, 7) gets 1 + 50 % 250 = 51, the value MakeTile's test checks.
void PaintAlpha(TIEBitmap& b)
{
    TIEBitmap* a = b.GetAlphaChannel();
    for (int y = 0; y < a->GetHeight(); ++y)
        for (int x = 0; x < a->GetWidth(); ++x)
            a->SetPixels_ie8(x, y, uint8_t(1 + (x * 3 + y * 5) % 250));
}

// Raw bytes of pixel (x, y), any format.
std::vector<uint8_t> PixelBytes(TIEBitmap& b, int x, int y)
{
    // Works on the raw scanline, so it compares every pixel format byte by byte without converting
    // it.
    const auto* row = static_cast<const uint8_t*>(b.GetScanLine(y));
    // One-bit rows keep pixel 0 in the highest bit. For example, x = 9 reads bit 6 of byte 1.
    if (b.GetPixelFormat() == ie1g)
        return {uint8_t((row[x >> 3] >> (7 - (x & 7))) & 1)};
    // Formats of 8 bits or more take bitcount/8 bytes per pixel. The whole byte run is returned,
    // so no channel is left out of the comparison.
    const int bpp = b.GetBitCount() / 8;
    return std::vector<uint8_t>(row + x * bpp, row + (x + 1) * bpp);
}

// Compares size, format and every pixel's raw bytes. It does not look at the alpha channel, so
// tests that care about alpha compare it in a separate call.
bool Same(TIEBitmap& a, TIEBitmap& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetPixelFormat() != b.GetPixelFormat())
        return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (PixelBytes(a, x, y) != PixelBytes(b, x, y))
                return false;
    return true;
}

// ---- ImageMagick as the independent reference ----

std::string TempName(const char* suffix)
{
    // mkstemp replaces the XXXXXX with a name it creates. The file is closed and removed at once,
    // and only the name, with the suffix added, is used.
    char name[] = "/tmp/dc-geom-XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    unlink(name);
    return std::string(name) + suffix;
}

void WritePpm(TIEBitmap& b, const std::string& path)
{
    // Writes a binary PPM: a P6 header with width, height and maxval 255, then the pixels as r, g,
    // b bytes, row by row.
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << b.GetWidth() << " " << b.GetHeight() << "\n255\n";
    for (int y = 0; y < b.GetHeight(); ++y)
        for (int x = 0; x < b.GetWidth(); ++x) {
            const TRGB p = b.GetPixels_ie24RGB(x, y);
            out.put(char(p.r)).put(char(p.g)).put(char(p.b));
        }
}

// The image after ImageMagick's operation, as ie24RGB.
bool Magick(TIEBitmap& in, const std::string& operation, TIEBitmap& out)
{
    // Writes the input to one temporary PPM, runs convert on it, and reads the result back from a
    // second one. Both files are removed before the result is checked.
    const std::string a = TempName(".ppm"), b = TempName(".ppm");
    WritePpm(in, a);
    // An empty operation, as in the -360 case, makes convert copy the image unchanged.
    const std::string command = "/usr/bin/convert " + a + " " + operation + " " + b;
    const int rc = std::system(command.c_str());
    std::ifstream file(b, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    // Reads the header tokens. The get() then takes the single whitespace byte after the maxval,
    // so the pixel data starts at the first data byte.
    file >> magic >> w >> h >> max;
    file.get();
    std::vector<char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    unlink(a.c_str());
    unlink(b.c_str());
    // Rejects a failed command, a format other than P6, a maxval other than 255, or a data size
    // other than w x h x 3.
    if (rc != 0 || magic != "P6" || max != 255 || data.size() != size_t(w) * h * 3)
        return false;
    out.Allocate(w, h, ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const char* p = &data[(size_t(y) * w + x) * 3];
            // TRGB's brace order is blue, green, red, as red written {0, 0, 255} shows. So the
            // PPM's r, g, b bytes p[0], p[1], p[2] go in reversed.
            out.SetPixels_ie24RGB(x, y, TRGB{uint8_t(p[2]), uint8_t(p[1]), uint8_t(p[0])});
        }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- rotation

TEST_F(GeomTest, QuarterTurnsMatchImageMagickAndUndo)
{
    // Positive angles turn counter-clockwise, ImageMagick's the other way.
    struct Case {
        // The ImageMagick operation gives the same turn with the opposite sign. 450 reduces to 90
        // and -360 to no turn, which the empty operation matches.
        double angle;
        const char* magick;
    } cases[] = {{90, "-rotate -90"}, {-90, "-rotate 90"}, {450, "-rotate -90"}, {270, "-rotate 90"},
                 {180, "-rotate 180"}, {-360, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        // Each case starts from a fresh 30 x 20 painted image. Otherwise the previous case's turn
        // and undo would be carried over.
        image.Allocate(30, 20, ie24RGB);
        Paint(image);
        TIEBitmap original, expected;
        original.Assign(&image);
        ASSERT_TRUE(Magick(image, c.magick, expected));
        // The tests expect finished to rise by one for each operation that completes, so it is
        // reset before each case.
        finished = 0;
        proc.Rotate(c.angle, false, ierFast, clRed);
        EXPECT_TRUE(Same(image, expected)) << "no background may show after whole quarter turns";
        EXPECT_EQ(finished, 1);
        // The caption carries the angle as passed, not reduced: 450 gives "Rotate 450".
        EXPECT_EQ(proc.GetUndoCaptions(0), "Rotate " + FloatToStr(c.angle));
        // Undo has to bring back the exact pixels, size and format of the original.
        proc.Undo();
        EXPECT_TRUE(Same(image, original));
    }
}

// A 100 x 100 image turned 45 degrees by shears comes out 143 x 141. The checks on size and alpha
// show that the alpha channel is turned into the same frame.
TEST_F(GeomTest, FortyFiveDegreesByShearsGrowsToTheTableSize)
{
    image.Allocate(100, 100, ie24RGB);
    image.Fill(clBlue);
    image.GetAlphaChannel()->Fill(200);
    proc.Rotate(45, false, ierFast, clRed);
    ASSERT_EQ(image.GetWidth(), 143);
    ASSERT_EQ(image.GetHeight(), 141);
    // These are written in blue, green, red order, so red is {0, 0, 255}.
    const TRGB red{0, 0, 255}, blue{255, 0, 0};
    // The four corners lie outside the turned square. They take the background colour, and their
    // alpha is 0.
    for (auto [x, y] : {std::pair{0, 0}, {142, 0}, {0, 140}, {142, 140}}) {
        EXPECT_EQ(image.GetPixels_ie24RGB(x, y), red) << x << "," << y;
        EXPECT_EQ(image.GetAlpha(x, y), 0) << "the corners are transparent";
    }
    // Near the middle, (71, 70) is inside the turned image, so it keeps blue and alpha 200.
    EXPECT_EQ(image.GetPixels_ie24RGB(71, 70), blue);
    ASSERT_EQ(image.GetAlphaChannel()->GetWidth(), 143);
    ASSERT_EQ(image.GetAlphaChannel()->GetHeight(), 141);
    EXPECT_EQ(image.GetAlpha(71, 70), 200);
    EXPECT_EQ(proc.GetUndoCaptions(0), "Rotate 45");
}

TEST_F(GeomTest, AntialiasedShearBlendsTheEdgesWithinRange)
{
    image.Allocate(60, 40, ie24RGB);
    image.Fill(clWhite);
    // With antialias on, the edge pixels are blended between white and the black background.
    proc.Rotate(20, true, ierFast, clBlack);
    // Same frame as without antialias; edge pixels take in-between greys.
    TIEBitmap plain(60, 40, ie24RGB);
    // The same turn with antialias off, used only to check that blending does not change the
    // output frame.
    plain.Fill(clWhite);
    _RotateEx(&plain, 20, false, TRGB{0, 0, 0});
    ASSERT_EQ(image.GetWidth(), plain.GetWidth());
    ASSERT_EQ(image.GetHeight(), plain.GetHeight());
    int between = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const TRGB p = image.GetPixels_ie24RGB(x, y);
            // White blended with black changes all three channels equally, so every pixel must
            // stay grey.
            EXPECT_TRUE(p.r == p.g && p.g == p.b);
            between += p.r > 0 && p.r < 255;
        }
    // A 60 x 40 rectangle has a long edge, so well over 100 pixels should come out as in-between
    // greys.
    EXPECT_GT(between, 100);
}

TEST_F(GeomTest, InterpolatingPathKeepsTheImageAndItsAlphaTogether)
{
    image.Allocate(100, 100, ie24RGB);
    image.Fill(clGreen);
    image.GetAlphaChannel()->Fill(255);
    // ierBilinear selects the interpolating rotator, not the shears. That gives a different frame,
    // worked out in the comment below.
    proc.Rotate(30, true, ierBilinear, clBlack);
    // The interpolating frame: round(|sin| x 106 + |cos| x 106) - 6; the
    // shears would give 138 x 137.
    EXPECT_EQ(image.GetWidth(), 139);
    // Worked: at 30 degrees, 106 x (0.5 + 0.866) = 144.8, which rounds to 145; minus 6 gives 139
    // for both sides.
    EXPECT_EQ(image.GetHeight(), 139);
    ASSERT_EQ(image.GetAlphaChannel()->GetWidth(), 139);
    // Corner (0, 0) lies outside the turned square, so it is transparent. The centre keeps full
    // alpha.
    EXPECT_EQ(image.GetAlpha(0, 0), 0);
    EXPECT_EQ(image.GetAlpha(69, 69), 255);
    // clGreen is {0, 128, 0}, the same in either channel order. So this checks that the colour is
    // not blended away in the middle.
    EXPECT_EQ(image.GetPixels_ie24RGB(69, 69), (TRGB{0, 128, 0}));

    // A turn by almost nothing loses no row or column, and a dot stays a dot.
    TIEBitmap dot(1, 1, ie24RGB);
    dot.Fill(clWhite);
    // A 1 x 1 image turned 1 degree must keep one row and one column, not shrink to nothing.
    _IEQRotate(&dot, 1, clBlack, ierBilinear);
    EXPECT_EQ(dot.GetWidth(), 1);
    EXPECT_EQ(dot.GetHeight(), 1);
    TIEBitmap same(7, 5, ie24RGB);
    Paint(same);
    TIEBitmap before;
    before.Assign(&same);
    // A zero angle with bicubic sampling must leave every pixel as it was.
    _IEQRotate(&same, 0, clBlack, ierBicubic);
    EXPECT_TRUE(Same(same, before));
}

TEST_F(GeomTest, BicubicUndershootComesOutAsItsSize)
{
    // A hard edge: next to it on the dark side the bicubic sum goes below 0
    // and is kept as its size, where bilinear sampling gives 0.
    auto turned = [](TIEAntialiasMode mode, TIEBitmap& b) {
        // The left half is 255 and the right half is 0, so the hard edge runs down column 20
        // before the 7 degree turn.
        b.Allocate(40, 40, ie8g);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                b.SetPixels_ie8(x, y, x < 20 ? 255 : 0);
        // Both modes start from the same image and angle. The two results have the same frame, so
        // pixels can be compared position by position.
        _IEQRotate8(&b, 7, 0, mode);
    };
    TIEBitmap linear, cubic;
    turned(ierBilinear, linear);
    turned(ierBicubic, cubic);
    ASSERT_EQ(linear.GetWidth(), cubic.GetWidth());
    int mirrored = 0;
    for (int y = 0; y < cubic.GetHeight(); ++y)
        for (int x = 0; x < cubic.GetWidth(); ++x)
            if (linear.GetPixels_ie8(x, y) == 0 && cubic.GetPixels_ie8(x, y) != 0) {
                ++mirrored;
                // The negative lobe weighs at most 4/27 of the bright side.
                EXPECT_LE(cubic.GetPixels_ie8(x, y), 38);
            }
    // More than 20 such pixels must appear along the turned edge.
    EXPECT_GT(mirrored, 20);
}

TEST_F(GeomTest, OneBitImagesTakeTheInverseMappingRotator)
{
    image.Allocate(20, 10, ie1g);
    image.Fill(0);
    // Two marked pixels in opposite corners, (0, 0) and (19, 9), show where the quarter turn sends
    // the corners.
    image.SetPixels_ie1g(0, 0, true);
    image.SetPixels_ie1g(19, 9, true);
    image.GetAlphaChannel()->Fill(255);
    // Exactly 90: a quarter turn (the top-left pixel goes to the bottom-left).
    proc.Rotate(90, true, ierBilinear, clWhite);
    ASSERT_EQ(image.GetPixelFormat(), ie1g);
    ASSERT_EQ(image.GetWidth(), 10);
    ASSERT_EQ(image.GetHeight(), 20);
    // After the turn the image is 10 x 20. The old (0, 0) is at (0, 19) and the old (19, 9) is at
    // (9, 0).
    EXPECT_TRUE(image.GetPixels_ie1g(0, 19));
    EXPECT_TRUE(image.GetPixels_ie1g(9, 0));
    // Each later case starts again from the untouched 20 x 10 image.
    proc.Undo();

    // 89.999 goes through the general formula: cosine truncated to 0 and
    // sine to -0.9999 give trunc(9.999) x trunc(19.998).
    proc.Rotate(89.999, true, ierBilinear, clWhite);
    EXPECT_EQ(image.GetWidth(), 9);
    EXPECT_EQ(image.GetHeight(), 19);
    // The alpha channel must come out in the same 9 x 19 frame as the pixels.
    ASSERT_EQ(image.GetAlphaChannel()->GetWidth(), 9);
    ASSERT_EQ(image.GetAlphaChannel()->GetHeight(), 19);
    proc.Undo();

    // 30 degrees: sine -0.4999, cosine 0.866.
    proc.Rotate(30, true, ierBilinear, clWhite);
    EXPECT_EQ(image.GetPixelFormat(), ie1g);
    EXPECT_EQ(image.GetWidth(), 22);   // trunc(10 x 0.4999 + 20 x 0.866)
    EXPECT_EQ(image.GetHeight(), 18);  // trunc(10 x 0.866 + 20 x 0.4999)
    EXPECT_EQ(image.GetAlphaChannel()->GetWidth(), 22);
    EXPECT_TRUE(image.GetPixels_ie1g(0, 0)) << "white background in the corner";
    // The corner is outside the turned image, so its alpha is 0 even though the pixel is set.
    EXPECT_EQ(image.GetAlpha(0, 0), 0);

    // trunc(0.9999) would leave a dot of an image no pixel at all.
    TIEBitmap dot(1, 1, ie1g);
    TProgressRec rec;
    // A 1 x 1 image passed straight to the one-bit worker.
    _rotate1bitEx(&dot, 89.999, 0, rec);
    EXPECT_EQ(dot.GetWidth(), 1);
    EXPECT_EQ(dot.GetHeight(), 1);
}

TEST_F(GeomTest, EightBitAndDeeperImagesKeepTheirPixels)
{
    // Grey and paletted images turn as bytes, alpha with them; deeper
    // formats turn as 24-bit colour.
    image.Allocate(40, 30, ie8g);
    // The grey value 100 in the middle and the white background at the corner each survive as one
    // byte, so 255 shows at (0, 0).
    image.Fill(100);
    image.GetAlphaChannel()->Fill(255);
    proc.Rotate(30, false, ierFast, clWhite);
    EXPECT_EQ(image.GetPixelFormat(), ie8g);
    EXPECT_EQ(image.GetPixels_ie8(image.GetWidth() / 2, image.GetHeight() / 2), 100);
    EXPECT_EQ(image.GetPixels_ie8(0, 0), 255);
    EXPECT_EQ(image.GetAlphaChannel()->GetWidth(), image.GetWidth());
    EXPECT_EQ(image.GetAlphaChannel()->GetHeight(), image.GetHeight());

    image.Allocate(4, 3, ie8p);
    image.SetPalette(0, TRGB{0, 0, 0});
    image.SetPalette(1, TRGB{255, 255, 255});
    image.SetPalette(7, TRGB{10, 20, 30});
    // Every pixel holds palette index 7. The check reads back its colour {10, 20, 30} after the
    // turn, so the palette must be kept with the indices.
    image.Fill(7);
    // Uses Rotate's default arguments.
    proc.Rotate(90);
    EXPECT_EQ(image.GetPixelFormat(), ie8p);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetPixels(1, 1), (TRGB{10, 20, 30}));

    image.Allocate(30, 20, ie48RGB);
    image.Fill(clYellow);
    // A 48-bit image comes back as 24-bit after the turn.
    proc.Rotate(90);
    EXPECT_EQ(image.GetPixelFormat(), ie24RGB);
    EXPECT_EQ(image.GetWidth(), 20);
    // clYellow written in blue, green, red order is {0, 255, 255}.
    EXPECT_EQ(image.GetPixels(5, 5), (TRGB{0, 255, 255}));
}

TEST_F(GeomTest, NothingForZeroAndHugeAnglesReduceByWholeTurns)
{
    image.Allocate(30, 20, ie24RGB);
    Paint(image);
    // A zero angle finishes no operation and records no undo entry.
    proc.Rotate(0);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(proc.GetUndoCount(), 0);

    // 1e10 degrees is 280 degrees past whole turns.
    TIEBitmap other;
    other.Assign(&image);
    // Worked: 1e10 - 27777777 x 360 = 280. So this must match a direct 280 degree turn with the
    // same background.
    proc.Rotate(1e10, false, ierFast, clBlack);
    _RotateEx(&other, 280, false, TRGB{0, 0, 0});
    EXPECT_TRUE(Same(image, other));
}

// ------------------------------------------------------------------- flips

TEST_F(GeomTest, FlipsMatchImageMagickAndTwiceIsTheIdentity)
{
    image.Allocate(9, 7, ie24RGB);
    // Seed 3 and the painted alpha make both the colour and the alpha channel uneven, so a mirror
    // shows in both.
    Paint(image, 3);
    PaintAlpha(image);
    TIEBitmap original, alpha, expected;
    original.Assign(&image);
    alpha.Assign(image.GetAlphaChannel());
    // -flop mirrors left to right and -flip top to bottom, matching fdHorizontal and fdVertical.
    for (auto [dir, op] : {std::pair{fdHorizontal, "-flop"}, {fdVertical, "-flip"}}) {
        ASSERT_TRUE(Magick(image, op, expected));
        proc.Flip(dir);
        EXPECT_TRUE(Same(image, expected)) << op;
        // After one flip, alpha (0, 0) holds what was at (8, 0) for the horizontal flip, or at (0,
        // 6) for the vertical one.
        EXPECT_EQ(image.GetAlpha(0, 0), alpha.GetPixels_ie8(dir == fdHorizontal ? 8 : 0, dir == fdVertical ? 6 : 0));
        EXPECT_EQ(proc.GetUndoCaptions(0), "Flip");
        // A second flip in the same direction must bring back both the pixels and the alpha
        // channel.
        proc.Flip(dir);
        EXPECT_TRUE(Same(image, original));
        EXPECT_TRUE(Same(*image.GetAlphaChannel(), alpha));
    }
    // Two flips for each of the two directions make four finished operations.
    EXPECT_EQ(finished, 4);
    // Undo gives back the image before the last flip: the flipped one.
    proc.Undo();
    // The last call was the second vertical flip. Undoing it leaves the original flipped top to
    // bottom.
    ASSERT_TRUE(Magick(original, "-flip", expected));
    EXPECT_TRUE(Same(image, expected));
}

TEST_F(GeomTest, HorizontalFlipMirrorsEveryFormatByItsPixelSize)
{
    // These formats cover 1-bit, 8-bit, 16-bit, 24-bit and wider pixels. The width of 13 is odd,
    // so the middle pixel maps to itself, and for 1-bit the row ends inside a byte.
    for (TIEPixelFormat f : {ie1g, ie8p, ie8g, ie16g, ie24RGB, ie32f, ieCMYK, ie48RGB, ieCIELab}) {
        SCOPED_TRACE(int(f));
        TIEBitmap b(13, 3, f);
        for (int y = 0; y < 3; ++y) {
            auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
            // Every byte of the row, including any bytes past the last pixel, gets a value from i
            // x 37 + y x 11 + 1. Bytes in the same pixel differ, so a pixel whose bytes were
            // reversed would fail.
            for (int i = 0; i < b.GetRowLen(); ++i)
                row[i] = uint8_t(i * 37 + y * 11 + 1);
        }
        TIEBitmap before;
        before.Assign(&b);
        _FlipEx(&b, fdHorizontal);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(PixelBytes(b, x, y), PixelBytes(before, 12 - x, y)) << x << "," << y;
        // Flipping vertically as well sends the original row 2, mirrored, to row 0.
        _FlipEx(&b, fdVertical);
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(PixelBytes(b, x, 0), PixelBytes(before, 12 - x, 2));
    }
}

TEST_F(GeomTest, OneBitFlipOfTenPixelsKeepsTheSpareBits)
{
    TIEBitmap b(10, 1, ie1g);
    auto* row = static_cast<uint8_t*>(b.GetScanLine(0));
    row[0] = 0b10000000;  // pixel 0
    row[1] = 0b00111111;  // pixel 9 clear, pixel 8 clear; spare bits set
    // The ten pixels take bits 7 to 0 of byte 0 and bits 7 and 6 of byte 1. The flip sends pixel 0
    // to pixel 9, which is bit 6 of byte 1.
    _FlipEx(&b, fdHorizontal);
    EXPECT_EQ(row[0], 0b00000000);
    EXPECT_EQ(row[1], 0b01111111) << "pixel 9 set, the six spare bits as they were";
}

// ------------------------------------------------------ canvas, crop, tiles

TEST_F(GeomTest, ImageResizePlacesTheImageByItsAlignments)
{
    image.Allocate(100, 100, ie24RGB);
    Paint(image);
    image.GetAlphaChannel()->Fill(77);
    proc.SetBackground(clRed);
    // Worked: centring gives left = (200 - 100) / 2 = 50, and bottom alignment gives top = 150 -
    // 100 = 50. So the old (0, 0) lands at (50, 50) and the old (99, 99) at (149, 149).
    proc.ImageResize(200, 150, iehCenter, ievBottom);
    ASSERT_EQ(image.GetWidth(), 200);
    ASSERT_EQ(image.GetHeight(), 150);
    EXPECT_EQ(proc.GetUndoCaptions(0), "ImageResize 200,150");
    EXPECT_EQ(image.GetPixels_ie24RGB(50, 50), Colour(0, 0));
    EXPECT_EQ(image.GetPixels_ie24RGB(149, 149), Colour(99, 99));
    // (49, 100) is just left of the image and (100, 49) just above it. Both are filled with the
    // red background.
    EXPECT_EQ(image.GetPixels_ie24RGB(49, 100), (TRGB{0, 0, 255}));
    EXPECT_EQ(image.GetPixels_ie24RGB(100, 49), (TRGB{0, 0, 255}));
    // The added area gets full alpha 255, while the image keeps its own alpha of 77.
    EXPECT_EQ(image.GetAlpha(49, 100), 255);
    EXPECT_EQ(image.GetAlpha(100, 100), 77);
    proc.Undo();
    EXPECT_EQ(image.GetWidth(), 100);

    // Sizes below 1: nothing at all.
    const int entries = proc.GetUndoCount();
    // A width or height of 0 or below leaves the image, the finished count and the undo count
    // unchanged.
    for (auto [w, h] : {std::pair{50, 0}, {0, 50}, {-5, 10}, {10, -5}}) {
        finished = 0;
        proc.ImageResize(w, h, iehLeft, ievTop);
        EXPECT_EQ(image.GetWidth(), 100);
        EXPECT_EQ(finished, 0);
        EXPECT_EQ(proc.GetUndoCount(), entries);
    }

    // A dot of an image is cleared to the background first.
    image.Allocate(1, 1, ie24RGB);
    image.Fill(clWhite);
    finished = 0;
    // The 1 x 1 white image becomes 3 x 2, and its old pixel at (0, 0) comes out red. The test
    // expects two finished operations here.
    proc.ImageResize(3, 2, iehLeft, ievTop);
    EXPECT_EQ(image.GetPixels_ie24RGB(0, 0), (TRGB{0, 0, 255}));
    EXPECT_EQ(finished, 2);
}

TEST_F(GeomTest, CropCutsTheInclusiveRectangleClippedToTheImage)
{
    struct Case {
        int x1, y1, x2, y2;
        // Each case gives the corners passed to Crop, then the expected left, top, width and
        // height of the result.
        int left, top, width, height;  // width 0: nothing happens
    } cases[] = {
        {10, 20, 19, 29, 10, 20, 10, 10},   // the inclusive rectangle
        {19, 29, 10, 20, 10, 20, 10, 10},   // corners in any order
        {-5, -3, 4, 6, 0, 0, 5, 7},         // clipped at the top-left
        {35, 25, 60, 90, 35, 25, 5, 15},    // clipped at the bottom-right
        {40, 0, 50, 10, 0, 0, 0, 0},        // wholly outside
        {-9, -9, -1, -1, 0, 0, 0, 0},
    };
    // Worked for the top-left clip: x from -5 to 4 and y from -3 to 6 are clipped to 0..4 and
    // 0..6, giving 5 x 7 at (0, 0).
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2);
        image.Allocate(40, 40, ie24RGB);
        Paint(image);
        PaintAlpha(image);
        TIEBitmap alpha;
        alpha.Assign(image.GetAlphaChannel());
        // Clearing the undo list first makes the count of 0 a meaningful check when nothing is
        // cut.
        proc.ClearAllUndo();
        finished = 0;
        proc.Crop(c.x1, c.y1, c.x2, c.y2);
        if (c.width == 0) {
            EXPECT_EQ(image.GetWidth(), 40);
            EXPECT_EQ(proc.GetUndoCount(), 0);
            EXPECT_EQ(finished, 0);
            continue;
        }
        ASSERT_EQ(image.GetWidth(), c.width);
        ASSERT_EQ(image.GetHeight(), c.height);
        ASSERT_EQ(image.GetAlphaChannel()->GetWidth(), c.width);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Each kept pixel and its alpha must be the source pixel offset by left and top.
                ASSERT_EQ(image.GetPixels_ie24RGB(x, y), Colour(x + c.left, y + c.top));
                ASSERT_EQ(image.GetAlpha(x, y), alpha.GetPixels_ie8(x + c.left, y + c.top));
            }
        EXPECT_EQ(proc.GetUndoCaptions(0), "Crop");
        EXPECT_EQ(finished, 1);
        proc.Undo();
        EXPECT_EQ(image.GetWidth(), 40);
    }
}

TEST_F(GeomTest, AutoCropKeepsTheBoundingBoxOfTheDrawing)
{
    image.Allocate(30, 20, ie24RGB);
    image.Fill(clWhite);
    image.SetPixels_ie24RGB(7, 5, TRGB{0, 0, 0});
    // This pixel differs from white by 5 in each channel, so tolerance 5 treats it as background.
    image.SetPixels_ie24RGB(3, 9, TRGB{250, 250, 250});  // within tolerance 5
    image.SetPixels_ie24RGB(12, 14, TRGB{0, 0, 200});
    proc.AutoCrop(5, TRGB{255, 255, 255});
    // Worked: the pixels kept are (7, 5), (12, 14) and everything between, so the box spans
    // columns 7 to 12 and rows 5 to 14, giving 6 x 10.
    EXPECT_EQ(image.GetWidth(), 6);   // columns 7..12
    EXPECT_EQ(image.GetHeight(), 10);  // rows 5..14
    // The new (0, 0) is the old (7, 5), the black pixel.
    EXPECT_EQ(image.GetPixels_ie24RGB(0, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(proc.GetUndoCaptions(0), "Crop");
    proc.Undo();
    proc.AutoCrop(0, TRGB{255, 255, 255});
    // At tolerance 0 the near-white pixel at column 3 counts too, so the box spans columns 3 to
    // 12.
    EXPECT_EQ(image.GetWidth(), 10);  // columns 3..12 at tolerance 0

    // Nothing but the colour: a one-pixel column.
    image.Allocate(30, 20, ie24RGB);
    image.Fill(clWhite);
    proc.AutoCrop(0, TRGB{255, 255, 255});
    // An image of nothing but the colour comes out one column wide, at full height.
    EXPECT_EQ(image.GetWidth(), 1);
    EXPECT_EQ(image.GetHeight(), 20);
}

TEST_F(GeomTest, MakeTileRepeatsTheImageWithoutUndo)
{
    image.Allocate(40, 30, ie24RGB);
    Paint(image);
    PaintAlpha(image);
    // 3 x 2 copies of 40 x 30 give 120 x 60. MakeTile adds no undo entry but still counts as one
    // finished operation.
    proc.MakeTile(3, 2);
    ASSERT_EQ(image.GetWidth(), 120);
    ASSERT_EQ(image.GetHeight(), 60);
    EXPECT_EQ(proc.GetUndoCount(), 0);
    EXPECT_EQ(finished, 1);
    for (int e = 0; e < 3; ++e)
        for (int f = 0; f < 2; ++f) {
            // Every copy must hold the source pixel at the same offset, including the last pixel
            // (39, 29) of each tile.
            EXPECT_EQ(image.GetPixels_ie24RGB(40 * e + 39, 30 * f + 29), Colour(39, 29));
            EXPECT_EQ(image.GetPixels_ie24RGB(40 * e + 5, 30 * f + 7), Colour(5, 7));
            // Worked: 1 + (15 + 35) % 250 = 51, the alpha PaintAlpha gave (5, 7).
            EXPECT_EQ(image.GetAlpha(40 * e + 5, 30 * f + 7), 1 + (5 * 3 + 7 * 5) % 250);
        }
    // A count of 0 or below, on either side, leaves the image at 120 x 60.
    for (auto [n, m] : {std::pair{0, 2}, {2, 0}, {-1, 3}}) {
        proc.MakeTile(n, m);
        EXPECT_EQ(image.GetWidth(), 120);
        EXPECT_EQ(image.GetHeight(), 60);
    }
}

// ------------------------------------------------------ file-backed images

TEST_F(GeomTest, FileBackedImagesGiveTheSameResults)
{
    // Rows of a file-backed image are mapped one at a time; every operation
    // must give what it gives in memory. Temporaries go to files too (the
    // fixture puts the threshold back).
    IEDefMinFileSize = 0;
    using Op = std::function<void(TVivezUzProc&)>;
    // Each entry is a name and an operation run on a fresh processor. Entries with two calls,
    // joined by commas, run both in order.
    const std::pair<const char*, Op> ops[] = {
        {"rotate 90", [](TVivezUzProc& p) { p.Rotate(90); }},
        {"rotate 30", [](TVivezUzProc& p) { p.Rotate(30, true, ierFast, clRed); }},
        {"rotate 30 bicubic", [](TVivezUzProc& p) { p.Rotate(30, true, ierBicubic, clRed); }},
        {"flip", [](TVivezUzProc& p) { p.Flip(fdHorizontal), p.Flip(fdVertical); }},
        {"resize", [](TVivezUzProc& p) { p.ImageResize(40, 11, iehRight, ievCenter); }},
        {"crop", [](TVivezUzProc& p) { p.Crop(3, 2, 17, 12); }},
        {"autocrop", [](TVivezUzProc& p) { p.AutoCrop(40, Colour(0, 0)); }},
        {"tile", [](TVivezUzProc& p) { p.MakeTile(2, 3); }},
        {"blur", [](TVivezUzProc& p) { p.Blur(2); }},
        {"sharpen", [](TVivezUzProc& p) { p.Sharpen(10, 3); }},
        {"edges", [](TVivezUzProc& p) { p.EdgeDetect_ShenCastan(0.9, 0.8, 5, 0, true); }},
        {"one bit", [](TVivezUzProc& p) { p.ConvertToBWThreshold(128), p.Rotate(30); }},
    };
    for (const auto& [name, op] : ops) {
        SCOPED_TRACE(name);
        TIEBitmap inMemory, inFile;
        // This bitmap is forced to stay in memory, while the other is made file-backed by a
        // minimum file size of 0.
        inMemory.MinFileSize = INT32_MAX;
        inMemory.SetLocation(ieMemory);
        inFile.MinFileSize = 0;
        for (TIEBitmap* b : {&inMemory, &inFile}) {
            b->Allocate(23, 17, ie24RGB);
            Paint(*b, 5);
            PaintAlpha(*b);
            // A separate processor for each bitmap, with undo off, so the two runs share no state.
            TVivezUzProc p;
            p.SetAutoUndo(false);
            p.SetAttachedIEBitmap(b);
            op(p);
        }
        // Checks that the file-backed bitmap really ended up in a file.
        ASSERT_EQ(inFile.GetLocation(), ieFile);
        EXPECT_TRUE(Same(inMemory, inFile));
        EXPECT_TRUE(Same(*inMemory.GetAlphaChannel(), *inFile.GetAlphaChannel()));
    }
}

TEST_F(GeomTest, EmptyImagesAndAnglesThatAreNoNumberChangeNothing)
{
    // NaN and both infinities must act like an angle that does nothing.
    const double nan = std::nan(""), inf = HUGE_VAL;
    image.Allocate(20, 10, ie24RGB);
    Paint(image);
    TIEBitmap before;
    before.Assign(&image);
    for (double angle : {nan, inf, -inf}) {
        proc.Rotate(angle, true, ierBicubic);
        proc.Rotate(angle, false);
        _RotateEx(&image, angle, true, TRGB{0, 0, 0});
        _IEQRotate(&image, angle, clBlack, ierBilinear);
        TProgressRec rec;
        TIEBitmap bits(9, 9, ie1g);
        _rotate1bitEx(&bits, angle, 0, rec);
        // The one-bit worker must keep its 9 x 9 size for these angles.
        EXPECT_EQ(bits.GetWidth(), 9);
    }
    EXPECT_TRUE(Same(image, before));
    // None of the calls above completed an operation.
    EXPECT_EQ(finished, 0);

    // An attached image without pixels: every operation leaves it as it is.
    TIEBitmap empty;
    // A processor attached to a bitmap that was never allocated.
    TVivezUzProc p;
    p.SetAttachedIEBitmap(&empty);
    p.Rotate(30, true, ierBilinear);
    p.Rotate(30, false);
    p.Rotate(90);
    p.Flip(fdHorizontal);
    p.Crop(0, 0, 5, 5);
    p.AutoCrop(0, TRGB{0, 0, 0});
    p.MakeTile(2, 2);
    p.Blur(2);
    p.Sharpen(10, 3);
    p.EdgeDetect_ShenCastan(0.99, 0.9, 7, 0, true);
    // The bitmap must still be 0 x 0 after all of these calls.
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetHeight(), 0);
}

TEST_F(GeomTest, WorkersCalledDirectlyKeepTheAlphaChannelTheImagesSize)
{
    // Rotate turns the alpha channel itself; a direct call must still not
    // leave a channel of the old size behind.
    using Turn = std::function<void(TIEBitmap&)>;
    // Each entry calls a worker directly, without the processor. Some of them first convert the 30
    // x 20 bitmap to the worker's format.
    const std::pair<const char*, Turn> turns[] = {
        {"quarter", [](TIEBitmap& b) { _RotateEx(&b, 90, false, TRGB{0, 0, 0}); }},
        {"shear", [](TIEBitmap& b) { _RotateEx(&b, 30, true, TRGB{0, 0, 0}); }},
        {"interpolated", [](TIEBitmap& b) { _IEQRotate(&b, 30, clBlack, ierBicubic); }},
        {"8-bit", [](TIEBitmap& b) { b.SetPixelFormat(ie8g), _rotate8bit(&b, 30, 0); }},
        {"1-bit", [](TIEBitmap& b) {
             b.SetPixelFormat(ie1g);
             TProgressRec rec;
             _rotate1bitEx(&b, -90, 0, rec);
         }},
    };
    for (const auto& [name, turn] : turns) {
        SCOPED_TRACE(name);
        TIEBitmap b(30, 20, ie24RGB);
        Paint(b);
        PaintAlpha(b);
        turn(b);
        // Each turn changes the width, so a same-size alpha channel really shows that it was
        // resized.
        EXPECT_NE(b.GetWidth(), 30);
        EXPECT_EQ(b.GetAlphaChannel()->GetWidth(), b.GetWidth());
        EXPECT_EQ(b.GetAlphaChannel()->GetHeight(), b.GetHeight());
    }
}

TEST_F(GeomTest, EveryRotatorTurnsAboutTheCentreCounterClockwise)
{
    // A 3 x 3 mark right of and above the centre lands where the exact turn
    // about the centre puts it (y grows downwards, positive is counter-
    // clockwise on the screen), within the rounding of each rotator.
    using Turn = std::function<void(TIEBitmap&, double)>;
    struct Rotator {
        const char* name;
        TIEPixelFormat format;
        Turn turn;
    } rotators[] = {
        {"shears", ie24RGB, [](TIEBitmap& b, double a) { _RotateEx(&b, a, false, TRGB{0, 0, 0}); }},
        {"blended shears", ie24RGB, [](TIEBitmap& b, double a) { _RotateEx(&b, a, true, TRGB{0, 0, 0}); }},
        {"8-bit shears", ie8g, [](TIEBitmap& b, double a) { _RotateEx8(&b, a, true, 0); }},
        {"bilinear", ie24RGB, [](TIEBitmap& b, double a) { _IEQRotate(&b, a, clBlack, ierBilinear); }},
        {"bicubic", ie24RGB, [](TIEBitmap& b, double a) { _IEQRotate(&b, a, clBlack, ierBicubic); }},
        {"1-bit", ie1g, [](TIEBitmap& b, double a) {
             TProgressRec rec;
             _rotate1bitEx(&b, a, 0, rec);
         }},
        {"8-bit", ie8g, [](TIEBitmap& b, double a) { _rotate8bit(&b, a, 0); }},
    };
    // Worked: the 3 x 3 mark is centred at (45, 9). The image centre is (30, 20), so the mark sits
    // at offset (15, -11).
    const int W = 61, H = 41, mx = 45, my = 9;
    for (const Rotator& r : rotators)
        for (double angle : {30.0, -30.0, 100.0, -160.0, 215.0}) {
            SCOPED_TRACE(testing::Message() << r.name << " " << angle);
            // Formats other than ie1g are drawn in 24-bit and, for ie8g, converted to grey
            // afterwards.
            TIEBitmap b(W, H, r.format == ie1g ? ie1g : ie24RGB);
            b.Fill(0);
            for (int y = my - 1; y <= my + 1; ++y)
                for (int x = mx - 1; x <= mx + 1; ++x)
                    r.format == ie1g ? b.SetPixels_ie1g(x, y, true) : b.SetPixels_ie24RGB(x, y, TRGB{255, 255, 255});
            if (r.format == ie8g)
                b.SetPixelFormat(ie8g);
            r.turn(b, angle);
            double sx = 0, sy = 0, n = 0;
            for (int y = 0; y < b.GetHeight(); ++y)
                for (int x = 0; x < b.GetWidth(); ++x) {
                    const TRGB p = b.GetPixels(x, y);
                    // Brightness as a fraction from 0 to 1. It weights each pixel's position in
                    // the centroid of the mark.
                    const double v = (p.r + p.g + p.b) / 765.0;
                    sx += v * x, sy += v * y, n += v;
                }
            // The mark is nine full pixels before the turn. A total below 4 would mean most of it
            // was lost.
            ASSERT_GT(n, 4.0);
            const double t = angle * M_PI / 180, dx = mx - (W - 1) / 2.0, dy = my - (H - 1) / 2.0;
            // The exact turn about the new image's centre. Worked at 30 degrees: (15, -11) becomes
            // about (7.5, -17.0).
            const double ex = (b.GetWidth() - 1) / 2.0 + dx * std::cos(t) + dy * std::sin(t);
            const double ey = (b.GetHeight() - 1) / 2.0 - dx * std::sin(t) + dy * std::cos(t);
            // The centroid may be off by up to 2 pixels in each direction, to allow for each
            // rotator's rounding.
            EXPECT_NEAR(sx / n, ex, 2.0);
            EXPECT_NEAR(sy / n, ey, 2.0);
        }
}
