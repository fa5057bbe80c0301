// Thresholds, level tables, equalisation, channels (against Pillow's
// split), white balance, gain and offset and colour adjustment: the worked
// values as tables of cases and the guards on hostile arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_balance.h"
#include "imaging/proc/vivezuzproc_channels.h"
#include "imaging/proc/vivezuzproc_levels.h"
#include "tests/imaging/proc/proc_op_fixture.h"
#include "tests/platform/TestFiles.h"

namespace {

// Takes red, green and blue in reading order and stores them in TRGB's member order, blue first,
// so every expected value in this file can be written as red-green-blue. The uint8_t casts wrap
// out-of-range levels: 256 becomes 0.
TRGB Rgb(int r, int g, int b)
{
    // Swapping these braces would mirror red and blue in every case and in every Hex string below.
    return TRGB{uint8_t(b), uint8_t(g), uint8_t(r)};
}

TRGB Grey(int v)
{
    return Rgb(v, v, v);
}

// Prints red, green, blue as six uppercase hex digits, so Rgb(10, 20, 31) reads "0A141F"; the
// 16-byte buffer holds those six digits and the terminator.
std::string Hex(TRGB c)
{
    char s[16];
    std::snprintf(s, sizeof s, "%02X%02X%02X", c.r, c.g, c.b);
    return s;
}

// Gives b one row with one ie24RGB pixel per colour, left to right, setting every pixel so nothing
// from an earlier use of b remains.
void Row(TIEBitmap& b, std::initializer_list<TRGB> colours)
{
    b.Allocate(int32_t(colours.size()), 1, ie24RGB);
    int x = 0;
    for (const TRGB& c : colours)
        b.SetPixels_ie24RGB(x++, 0, c);
}

// A row of the 256 greys.
void Ramp(TIEBitmap& b)
{
    // Pixel x holds grey x, so an identity mapping leaves Level(b, x) equal to x for all 256
    // positions.
    b.Allocate(256, 1, ie24RGB);
    for (int x = 0; x < 256; ++x)
        b.SetPixels_ie24RGB(x, 0, Grey(x));
}

// Reads red alone, which stands for the pixel only when all three channels match, as in Grey and
// Ramp.
int Level(TIEBitmap& b, int x)
{
    return b.GetPixels_ie24RGB(x, 0).r;
}

// Each case thresholds a one-pixel row: 100 and 200 stay with limits 100..200, so both limits are
// inclusive, while 201 takes the high value.
TEST(Levels, ThresholdCases)
{
    struct Case {
        TRGB lowLimit, highLimit, lowValue, highValue;
        int in, out;
    } cases[] = {
        {Grey(0), Grey(255), Grey(77), Grey(99), 0, 0},  // black and white limits: nothing
        {Grey(100), Grey(200), Grey(0), Grey(255), 100, 0},
        {Grey(100), Grey(200), Grey(0), Grey(255), 150, 150},
        {Grey(100), Grey(200), Grey(0), Grey(255), 200, 200},
        {Grey(100), Grey(200), Grey(0), Grey(255), 201, 255},
        {Grey(100), Grey(200), Grey(230), Grey(7), 50, 7},  // a low value above the high limit
    };
    // The area 0, 0, 1, 1 passed below covers just the one pixel.
    for (const Case& c : cases) {
        TIEBitmap b;
        Row(b, {Grey(c.in)});
        _Threshold(&b, c.lowLimit, c.highLimit, c.lowValue, c.highValue, 0, 0, 1, 1, nullptr, nullptr);
        // In the last case pixel 50 lies below the low limit, yet the expected result is the high
        // value 7, not the low value 230.
        EXPECT_EQ(Level(b, 0), c.out) << c.in;
    }
}

TEST(Levels, Threshold2Tables)
{
    uint8_t t[256];
    // Limits 0 and 255 give the identity except entry 0, which is expected as 1.
    IEThreshold2Table(0, 255, t);
    EXPECT_EQ(t[0], 1);
    for (int i = 1; i < 256; ++i)
        ASSERT_EQ(t[i], i);
    // Upper 0 sends every entry to 0 except 255, which is expected as 1.
    IEThreshold2Table(0, 0, t);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(t[i], 0) << i;
    EXPECT_EQ(t[255], 1);
    // Lower 51 maps 0..255 onto 51..255; upper 255 keeps that.
    IEThreshold2Table(51, 255, t);
    EXPECT_EQ(t[0], 51);
    EXPECT_EQ(t[255], 255);
    // The three checks fit (255 - i) / 5 + i in integers: i = 0 gives 51, i = 255 gives 255.
    EXPECT_EQ(t[100], 131);  // (255 - 100) / 5 + 100
}

TEST(Levels, CastColorRangeAndHistEqualize)
{
    TIEBitmap b;
    Row(b, {Rgb(10, 20, 30), Rgb(10, 20, 31), Rgb(9, 20, 30)});
    // Only an exact match with the range colour (10, 20, 30) is recoloured; the neighbours one
    // level off in blue or red keep their values.
    _CastColorRange(&b, Rgb(10, 20, 30), Rgb(10, 20, 30), Rgb(1, 2, 3), 0, 0, 3, 1, nullptr, nullptr);
    EXPECT_EQ(Hex(b.GetPixels_ie24RGB(0, 0)), "010203");
    EXPECT_EQ(Hex(b.GetPixels_ie24RGB(1, 0)), "0A141F");
    EXPECT_EQ(Hex(b.GetPixels_ie24RGB(2, 0)), "09141E");
    // A first colour above the last selects nothing.
    _CastColorRange(&b, Rgb(255, 0, 0), Rgb(0, 255, 255), Rgb(0, 0, 0), 0, 0, 3, 1, nullptr, nullptr);
    EXPECT_EQ(Hex(b.GetPixels_ie24RGB(1, 0)), "0A141F");

    // Restores the ramp after CastColorRange reshaped b.
    Ramp(b);
    _HistEqualize(&b, Grey(0), Grey(255), 0, 0, 256, 1, nullptr, nullptr);
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(Level(b, x), x);
    // On the ramp this leaves 0 at 0 and pushes every level from 1 up to 255.
    _HistEqualize(&b, Grey(0), Grey(0), 0, 0, 256, 1, nullptr, nullptr);  // high black counts as 1
    EXPECT_EQ(Level(b, 0), 0);
    for (int x = 1; x < 256; ++x)
        ASSERT_EQ(Level(b, x), 255);
    // The previous call left only 0 and 255, so the ramp is rebuilt before testing the 100..128
    // bounds.
    Ramp(b);
    _HistEqualize(&b, Grey(100), Grey(128), 0, 0, 256, 1, nullptr, nullptr);
    EXPECT_EQ(Level(b, 100), 0);
    EXPECT_EQ(Level(b, 150), 163);  // round(50 / 155 * 255) = 82, then round(82 / 128 * 255)
    EXPECT_EQ(Level(b, 255), 255);
}

TEST(Levels, HistAutoEqualize)
{
    // A flat image stays; a 1 x 1 image is its own neighbourhood.
    for (auto [w, h] : {std::pair{7, 5}, {1, 1}}) {
        TIEBitmap b(w, h, ie24RGB);
        // Fill's 0x405060 reads back as red 60, green 50, blue 40, so the integer's low byte lands
        // in red; the equalisation must leave that flat colour as it is.
        b.Fill(0x405060);
        _HistAutoEqualize(&b, 0, 0, w, h, nullptr, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(Hex(b.GetPixels_ie24RGB(x, y)), "605040");
    }
    // An empty bitmap (a target count of 0) returns at once.
    TIEBitmap empty(0, 0, ie24RGB);
    _HistAutoEqualize(&empty, 0, 0, 0, 0, nullptr, nullptr);
    // Half black, half white: the bounds spread both to the ends.
    TIEBitmap b(16, 16, ie24RGB);
    b.Fill(0);
    // Whitens columns 8 to 15 inclusive, the right half of the 16 x 16 image.
    b.FillRect(8, 0, 15, 15, 0xFFFFFF);
    _HistAutoEqualize(&b, 0, 0, 16, 16, nullptr, nullptr);
    EXPECT_EQ(Hex(b.GetPixels_ie24RGB(0, 5)), "000000");
    EXPECT_EQ(Hex(b.GetPixels_ie24RGB(15, 5)), "FFFFFF");
    // Grey 0 spreads over 0..127 and 255 over 127..255: at the boundary the
    // neighbourhood mean lies inside and is taken.
    EXPECT_EQ(Hex(b.GetPixels_ie24RGB(8, 5)), "AAAAAA");
    // The 3 x 3 block at x = 7 holds three white columns' worth of samples in nine: 3 x 255 / 9 =
    // 85; at x = 8 it is 6 x 255 / 9 = 170.
    EXPECT_EQ(Hex(b.GetPixels_ie24RGB(7, 5)), "555555");
}

// The equalisation step by step as the pixel-at-a-time definition reads:
// the 3 x 3 tie-break on a copy of the source, borders clamped.
void ReferenceAutoEqualize(TIEBitmap& src, TIEBitmap& dst, int x1, int y1, int x2, int y2)
{
    const int w = src.GetWidth(), h = src.GetHeight();
    // The weights 21, 71 and 8 sum to 100, so integer division keeps the grey within 0..255: white
    // gives exactly 255.
    auto grey = [](int r, int g, int b) { return (r * 21 + g * 71 + b * 8) / 100; };
    // Grey levels are counted over the whole source, not just the area, so the mapping depends on
    // pixels outside the area.
    uint64_t count[256] = {};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TRGB p = src.GetPixels_ie24RGB(x, y);
            ++count[grey(p.r, p.g, p.b)];
        }
    // q is the number of pixels each output level would hold if the histogram were flat.
    const double q = double(w) * h / 256;
    int left[256], right[256], z = 0;
    double s = 0;
    // Walking the levels upward, z counts the whole quanta the running sum has passed; left[i] and
    // right[i] are the first and last output levels of grey i, both clamped to 255. For the half
    // black, half white 16 x 16 case q is 1, so the 128 black pixels move z from 0 to 127 and the
    // 128 white ones from 127 to 255.
    for (int i = 0; i < 256; ++i) {
        left[i] = std::min(z, 255);
        for (s += double(count[i]); s > q; s -= q)
            ++z;
        right[i] = std::min(z, 255);
    }
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) {
            // Averages each channel over the 3 x 3 block with coordinates clamped at the borders,
            // dividing by 9 in integers.
            int m[3] = {};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const TRGB p = src.GetPixels_ie24RGB(std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1));
                    m[0] += p.r, m[1] += p.g, m[2] += p.b;
                }
            for (int& v : m)
                v /= 9;
            const TRGB p = src.GetPixels_ie24RGB(x, y);
            const int g = grey(p.r, p.g, p.b), n = grey(m[0], m[1], m[2]);
            // A grey spread over several output levels is resolved by its neighbourhood grey:
            // above the span it maps through right, inside the span the neighbourhood mean is
            // written as it stands, and otherwise it maps through left.
            const int* t = left;
            if (left[g] != right[g] && n > right[g])
                t = right;
            else if (left[g] != right[g] && n >= left[g]) {
                // Reads come only from src, so these writes never feed a later pixel's
                // neighbourhood.
                dst.SetPixels_ie24RGB(x, y, Rgb(m[0], m[1], m[2]));
                continue;
            }
            // Each channel is looked up by its own level, not by the pixel's grey.
            dst.SetPixels_ie24RGB(x, y, Rgb(t[p.r], t[p.g], t[p.b]));
        }
}

TEST(Levels, HistAutoEqualizeEqualsItsDefinition)
{
    // A gradient with noise and a flat patch (one crowded grey level),
    // wider than any vector step, whole and in an area with ragged edges.
    TIEBitmap src(211, 29, ie24RGB);
    uint32_t seed = 7;
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 211; ++x) {
            // A fixed seed makes the noise, and so the comparison, the same on every run.
            seed = seed * 1103515245 + 12345;
            const int noise = int(seed >> 16) % 23;
            const bool patch = x > 40 && x < 90 && y > 5 && y < 20;
            src.SetPixels_ie24RGB(x, y, patch ? Rgb(90, 140, 60)
                                              : Rgb((x + noise) % 256, (x / 2 + y * 3) % 256, (y * 8 + noise * 3) % 256));
        }
    struct Area {
        int X1, Y1, X2, Y2;
    };
    // The third area is the single pixel (70, 10), inside the flat patch.
    for (const Area a : {Area{0, 0, 211, 29}, Area{3, 1, 150, 27}, Area{70, 10, 71, 11}}) {
        TIEBitmap got(211, 29, ie24RGB), want(211, 29, ie24RGB);
        // Both results start as full copies of the source, and every pixel is compared below, so a
        // write outside the area also counts as wrong.
        src.CopyRectTo(&got, 0, 0, 0, 0, 211, 29);
        src.CopyRectTo(&want, 0, 0, 0, 0, 211, 29);
        ReferenceAutoEqualize(src, want, a.X1, a.Y1, a.X2, a.Y2);
        _HistAutoEqualize(&got, a.X1, a.Y1, a.X2, a.Y2, nullptr, nullptr);
        int wrong = 0;
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 211; ++x)
                wrong += got.GetPixels_ie24RGB(x, y) == want.GetPixels_ie24RGB(x, y) ? 0 : 1;
        EXPECT_EQ(wrong, 0) << a.X1 << "," << a.Y1 << " " << a.X2 << "," << a.Y2;
    }
}

TEST(Channels, ExtractionEqualsPillowSplit)
{
    TIEBitmap b(23, 9, ie24RGB);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 23; ++x)
            b.SetPixels_ie24RGB(x, y, Rgb(x * 11, y * 29, (x * y * 7) & 255));
    // The process id keeps concurrent runs from sharing one temporary file.
    const std::string path = "/tmp/dc-channels-" + std::to_string(::getpid()) + ".rgb";
    std::string data;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 23; ++x) {
            const TRGB p = b.GetPixels_ie24RGB(x, y);
            // Bytes go row by row, red first, the raw layout frombytes expects for 'RGB'.
            data += {char(p.r), char(p.g), char(p.b)};
        }
    WriteWhole(path, data);
    // Python prints one line per band, red, green and blue in turn, each with the 207 pixel values
    // in row order; the stream then reads them as one sequence of whitespace-separated integers.
    const std::string out = CommandOutput(
        "/usr/bin/python3 -c \"from PIL import Image\nim = Image.frombytes('RGB', (23, 9), open('" + path +
        "', 'rb').read())\nfor band in im.split(): print(' '.join(str(v) for v in band.getdata()))\"");
    std::remove(path.c_str());
    std::istringstream in(out);
    TIEBitmap red, green, blue;
    _GetRGBChannelAll(&b, &red, &green, &blue, nullptr, nullptr);
    // Index 2 extracts red and 0 blue, so single[band] follows the red, green, blue band order;
    // the unique_ptrs delete the returned bitmaps.
    std::unique_ptr<TIEBitmap> single[3] = {std::unique_ptr<TIEBitmap>(_GetRGBChannel(&b, 2, nullptr, nullptr)),
                                            std::unique_ptr<TIEBitmap>(_GetRGBChannel(&b, 1, nullptr, nullptr)),
                                            std::unique_ptr<TIEBitmap>(_GetRGBChannel(&b, 0, nullptr, nullptr))};
    TIEBitmap* all[3] = {&red, &green, &blue};
    for (int band = 0; band < 3; ++band)
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 23; ++x) {
                int v;
                ASSERT_TRUE(in >> v);
                // Each extracted channel is expected as a grey, the band value in all three
                // channels.
                ASSERT_EQ(Hex(all[band]->GetPixels_ie24RGB(x, y)), Hex(Grey(v)));
                ASSERT_EQ(Hex(single[band]->GetPixels_ie24RGB(x, y)), Hex(Grey(v)));
            }
}

TEST_F(ProcOpTest, ChannelWorkedValues)
{
    Row(image, {Rgb(255, 0, 0)});
    std::unique_ptr<TIEBitmap> c(proc.GetRGBChannel(2));
    EXPECT_EQ(Hex(c->GetPixels_ie24RGB(0, 0)), "FFFFFF");
    c.reset(proc.GetRGBChannel(0));
    EXPECT_EQ(Hex(c->GetPixels_ie24RGB(0, 0)), "000000");
    c.reset(proc.GetRGBChannel(9));  // above 2 counts as red
    EXPECT_EQ(Hex(c->GetPixels_ie24RGB(0, 0)), "FFFFFF");
    Row(image, {Rgb(0, 0, 255)});  // hue 240
    c.reset(proc.GetHSVChannel(7));
    // 240 / 359 x 255 = 170.47, truncated to 170.
    EXPECT_EQ(c->GetPixels_ie24RGB(0, 0).r, int(240 / 359.0 * 255));
    // The four channel calls each count one finished event and add no undo entry.
    EXPECT_EQ(finished, 4);
    EXPECT_EQ(proc.GetUndoCount(), 0);
    // A paletted image that may not be converted: nil.
    image.Allocate(2, 2, ie8p);
    proc.SetAutoConvertFormat(false);
    EXPECT_EQ(proc.GetRGBChannel(0), nullptr);
    proc.SetAutoConvertFormat(true);

    struct Dispose {
        const char* order;
        const char* out;
    } orders[] = {{"BGR", "102030"}, {"bgr", "102030"}, {"RGB", "302010"}, {"R", "102010"}, {"", "102030"},
                  {"x?G", "202030"}};
    // The i-th letter picks the source of the i-th channel in blue, green, red order: "RGB" writes
    // red into blue and blue into red, "R" copies red into blue, and characters other than R, G
    // and B, or a short string, leave that channel.
    for (const Dispose& d : orders) {
        Row(image, {Rgb(0x10, 0x20, 0x30)});
        proc.DisposeChannels(d.order);
        EXPECT_EQ(Hex(image.GetPixels_ie24RGB(0, 0)), d.out) << d.order;
    }
    // ShiftChannel(5, 0, red): clamped edge, or the fill value.
    for (int fill : {-1, 0}) {
        image.Allocate(10, 1, ie24RGB);
        for (int x = 0; x < 10; ++x)
            image.SetPixels_ie24RGB(x, 0, Rgb(100 + x, 7, 7));
        // Shifts red 5 pixels right; fill -1 repeats the edge level 100 into the uncovered columns
        // and fill 0 writes 0 there, while green stays 7.
        proc.ShiftChannel(5, 0, 2, fill);
        for (int x = 0; x < 10; ++x) {
            const int expected = x >= 5 ? 100 + x - 5 : (fill < 0 ? 100 : 0);
            EXPECT_EQ(image.GetPixels_ie24RGB(x, 0).r, expected) << fill << " " << x;
            EXPECT_EQ(image.GetPixels_ie24RGB(x, 0).g, 7);
        }
    }
    // Far shifts stay inside the image.
    proc.ShiftChannel(2000000000, -2000000000, 1, -1);
    // Transparent whites.
    Row(image, {Rgb(255, 255, 255), Rgb(254, 255, 255)});
    // With both limits exact white, only the first pixel turns transparent; the 254-red pixel
    // stays at alpha 255.
    proc.SetTransparentColors(Grey(255), Grey(255), 0);
    EXPECT_EQ(image.GetAlphaChannel()->GetPixels_ie8(0, 0), 0);
    EXPECT_EQ(image.GetAlphaChannel()->GetPixels_ie8(1, 0), 255);
    EXPECT_FALSE(image.GetAlphaChannel()->Full);
    // Colorize with luminosity 1: white to value 99, black to 0.
    Row(image, {Grey(255), Grey(0)});
    proc.Colorize(0, 0, 1);
    EXPECT_EQ(Hex(image.GetPixels_ie24RGB(0, 0)), "FFFFFF");
    EXPECT_EQ(Hex(image.GetPixels_ie24RGB(1, 0)), "000000");
    proc.Colorize(0, 50, 1e300);  // a huge luminosity is value 99
}

TEST(Balance, WorkedValues)
{
    struct Coef {
        double k[3];  // blue, green, red
        TRGB in;
        const char* out;
    } coefficients[] = {
        {{1, 1, 1}, Rgb(200, 100, 50), "C86432"},
        {{1, 1, 2}, Rgb(200, 100, 50), "FF6432"},  // red doubled, clamped
        {{1, 1, 2}, Rgb(100, 100, 50), "C86432"},
        {{0.5, 1, 1}, Rgb(0, 0, 51), "000019"},  // trunc(25.5)
        {{-3, 1e300, 1}, Rgb(9, 9, 9), "09FF00"},
    };
    for (const Coef& c : coefficients) {
        TIEBitmap b;
        Row(b, {c.in});
        // The three coefficients scale blue, green and red; products clamp at both ends, so -3
        // gives 0 and 1e300 gives 255 in the last case.
        IEApplyCoefficients(&b, c.k, nullptr, nullptr);
        EXPECT_EQ(Hex(b.GetPixels_ie24RGB(0, 0)), c.out);
    }
    // Gain and offset: each channel spans 10..95 (gain 3): 10, 50, 95 -> 0, 120, 255.
    TIEBitmap b;
    Row(b, {Grey(10), Grey(50), Grey(95)});
    // Levels 10..95 span 85, so the gain is 255 / 85 = 3 and 50 becomes (50 - 10) x 3 = 120.
    IEAdjustGainOffset(&b, nullptr, nullptr);
    EXPECT_EQ(Level(b, 0), 0);
    EXPECT_EQ(Level(b, 1), 120);
    EXPECT_EQ(Level(b, 2), 255);
    TIEBitmap wide(3, 1, ie48RGB);
    for (int x = 0; x < 3; ++x)
        wide.SetPixels_ie48RGB(x, 0, TRGB48{uint16_t(1000 + 500 * x), 7, uint16_t(65535 - x)});
    // Red 1000..2000 spreads to 0..65535, and its middle 1500 gives 500 / 1000 x 65535 = 32767.5,
    // kept as 32767.
    IEAdjustGainOffset(&wide, nullptr, nullptr);
    EXPECT_EQ(wide.GetPixels_ie48RGB(0, 0).r, 0);
    EXPECT_EQ(wide.GetPixels_ie48RGB(1, 0).r, 32767);
    EXPECT_EQ(wide.GetPixels_ie48RGB(2, 0).r, 65535);
    EXPECT_EQ(wide.GetPixels_ie48RGB(1, 0).g, 0);  // one level: gain 1, offset to 0
    EXPECT_EQ(wide.GetPixels_ie48RGB(0, 0).b, 65535);
    // Grey world: means 100 (red), 50 (green), blue none: blue keeps its levels.
    Row(b, {Rgb(100, 50, 0), Rgb(100, 50, 0)});
    // Green's mean 50 is raised to 100 while red keeps its 100.
    IEWhiteBalance_grayworld(&b, nullptr, nullptr);
    EXPECT_EQ(Hex(b.GetPixels_ie24RGB(0, 0)), "646400");
    // White at a point: that pixel becomes the brightest colour; a channel of 0 divides by 1.
    Row(b, {Rgb(200, 100, 0), Rgb(250, 200, 40)});
    // Pixel 0 is 200, 100, 0 and the brightest is 250, 200, 40: red 200 x 250 / 200 = 250, green
    // 100 x 200 / 100 = 200, blue 0 stays 0.
    IEWhiteBalance_3(&b, 0, 0, nullptr, nullptr);
    EXPECT_EQ(Hex(b.GetPixels_ie24RGB(0, 0)), "FAC800");
    IEWhiteBalance_3(&b, 5, 0, nullptr, nullptr);  // outside: nothing
    IEWhiteBalance_3(&b, -1, 0, nullptr, nullptr);
    EXPECT_EQ(Hex(b.GetPixels_ie24RGB(0, 0)), "FAC800");
    // Automatic white without near-white pixels: 1, 1, 1.
    Row(b, {Rgb(200, 10, 10), Rgb(10, 10, 10)});
    // Neither pixel is near white, so all channels keep their levels.
    IEWhiteBalance_2(&b, nullptr, nullptr);
    EXPECT_EQ(Hex(b.GetPixels_ie24RGB(0, 0)), "C80A0A");
    Row(b, {Rgb(240, 240, 230), Rgb(10, 10, 10)});  // near white: scaled to 255
    IEWhiteBalance_2(&b, nullptr, nullptr);
    EXPECT_GE(b.GetPixels_ie24RGB(0, 0).b, 254);
    EXPECT_EQ(b.GetPixels_ie24RGB(0, 0).r, 255);
    EXPECT_EQ(b.GetPixels_ie24RGB(1, 0).r, 10);
    // Red eyes: grey alone, red reduced.
    Row(b, {Grey(120), Rgb(200, 40, 40)});
    _IERemoveRedEyes(&b, 0, 0, 2, 1, nullptr, nullptr);
    EXPECT_EQ(Hex(b.GetPixels_ie24RGB(0, 0)), "787878");
    EXPECT_LT(b.GetPixels_ie24RGB(1, 0).r, 100);
    // Saturation -100 (k 0): grey Y; 0 (k 100): unchanged within rounding.
    Row(b, {Rgb(200, 100, 50)});
    IEAdjustSaturation(&b, 0, nullptr, nullptr);
    // The single grey expected is 124, from a luminance of 124.5.
    EXPECT_EQ(Hex(b.GetPixels_ie24RGB(0, 0)), Hex(Grey(124)));  // 124.5 rounds to even
    // The step 51 tries the 216 colours of levels 0, 51, ..., 255; tint 0 allows green to move by
    // 2, the others by 1.
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int bl = 0; bl < 256; bl += 51) {
                Row(b, {Rgb(r, g, bl)});
                IEAdjustSaturation(&b, 100, nullptr, nullptr);
                const TRGB s = b.GetPixels_ie24RGB(0, 0);
                ASSERT_NEAR(s.r, r, 1);
                ASSERT_NEAR(s.b, bl, 1);
                Row(b, {Rgb(r, g, bl)});
                IEAdjustTint(&b, 0, nullptr, nullptr);
                const TRGB t = b.GetPixels_ie24RGB(0, 0);
                ASSERT_NEAR(t.r, r, 1);
                ASSERT_NEAR(t.b, bl, 1);
                ASSERT_NEAR(t.g, g, 2);
            }
    // Exponents 0 and 0: only the HSB round trip; huge ones change nothing.
    Row(b, {Rgb(200, 100, 50), Rgb(10, 20, 30)});
    TIEBitmap orig;
    orig.Assign(&b);
    // Exponents this large are expected to leave the pixels exactly as they were.
    IEAutoSBHist(&b, -1e30f, 1e30f, nullptr, nullptr);
    EXPECT_EQ(Hex(b.GetPixels_ie24RGB(0, 0)), Hex(orig.GetPixels_ie24RGB(0, 0)));
    IEAutoSBHist(&b, 0, 0, nullptr, nullptr);
    EXPECT_NEAR(b.GetPixels_ie24RGB(0, 0).r, 200, 2);
}

TEST(Balance, AdjustColorsAtCameraSizes)
{
    // Reference = target leaves a ramp (almost) unchanged; at 4000 x 3000
    // the cumulative count x 255 passes 32 bits.
    for (auto [w, h] : {std::pair{256, 4}, {4000, 3000}}) {
        TIEBitmap ref(w, h, ie24RGB);
        for (int y = 0; y < h; ++y) {
            auto* row = static_cast<TRGB*>(ref.GetScanLine(y));
            for (int x = 0; x < w; ++x)
                row[x] = Grey(x * 256 / w);
        }
        TIEBitmap target;
        target.Assign(&ref);
        IEAdjustColors(&ref, &target);
        int worst = 0;
        // The step w / 512 samples the last row at about 512 columns, every 7th at width 4000.
        for (int x = 0; x < w; x += std::max(1, w / 512))
            worst = std::max(worst, std::abs(int(target.GetPixels_ie24RGB(x, h - 1).g) - int(ref.GetPixels_ie24RGB(x, h - 1).g)));
        EXPECT_LE(worst, 1) << w;
    }
    // No reference pixels: nothing.
    TIEBitmap empty(0, 0, ie24RGB), target(2, 1, ie24RGB);
    target.Fill(0x123456);
    // With no reference pixels the target keeps its fill, which reads back as "563412".
    IEAdjustColors(&empty, &target);
    EXPECT_EQ(Hex(target.GetPixels_ie24RGB(1, 0)), "563412");
}

}  // namespace
