// Morphology, isolated pixels and kFill: the worked cases, Pillow's MinFilter
// and MaxFilter on grey images, the 1-bit guards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_morph.h"
#include "tests/imaging/proc/proc_oracle.h"
#include "tests/imaging/proc/proc_op_fixture.h"

namespace {

using MorphTest = ProcOpTest;

const TRGB kDark{10, 20, 30}, kBright{200, 180, 160};

void Speck(TIEBitmap& b, int w, int h, int x, int y)
{
    b.Allocate(w, h, ie24RGB);
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx)
            b.SetPixels_ie24RGB(xx, yy, kDark);
    b.SetPixels_ie24RGB(x, y, kBright);
}

int CountBright(TIEBitmap& b)
{
    int n = 0;
    for (int y = 0; y < b.GetHeight(); ++y)
        for (int x = 0; x < b.GetWidth(); ++x)
            n += b.GetPixels_ie24RGB(x, y) == kBright ? 1 : 0;
    return n;
}

// A 1-bit image from rows of '#' (black, clear bit) and '.' (white, set bit).
void Bits(TIEBitmap& b, const std::vector<std::string>& rows)
{
    b.Allocate(int32_t(rows[0].size()), int32_t(rows.size()), ie1g);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            b.SetPixels_ie1g(int32_t(x), int32_t(y), rows[y][x] == '.');
}

std::vector<std::string> Rows(TIEBitmap& b)
{
    std::vector<std::string> rows;
    for (int y = 0; y < b.GetHeight(); ++y) {
        std::string r;
        for (int x = 0; x < b.GetWidth(); ++x)
            r += b.GetPixels_ie1g(x, y) ? '.' : '#';
        rows.push_back(r);
    }
    return rows;
}

TEST_F(MorphTest, ABrightSpeck)
{
    struct Case {
        const char* Name;
        void (TVivezUzProc::*Op)(int32_t);
        int32_t WinSize;
        int Bright;
    };
    const Case cases[] = {
        {"Maximum 0", &TVivezUzProc::Maximum, 0, 1}, {"Minimum 0", &TVivezUzProc::Minimum, 0, 1},
        {"Maximum 1", &TVivezUzProc::Maximum, 1, 9}, {"Maximum 2", &TVivezUzProc::Maximum, 2, 25},
        {"Minimum 1", &TVivezUzProc::Minimum, 1, 0}, {"Opening 1", &TVivezUzProc::Opening, 1, 0},
        {"Closing 1", &TVivezUzProc::Closing, 1, 1}, {"Maximum -3", &TVivezUzProc::Maximum, -3, 1},
    };
    for (const Case& c : cases) {
        Speck(image, 9, 9, 4, 4);
        (proc.*c.Op)(c.WinSize);
        EXPECT_EQ(CountBright(image), c.Bright) << c.Name;
        EXPECT_EQ(proc.GetUndoCaptions(0), c.Name);
    }
    // Maximum(1): exactly the 3 x 3 block around the speck.
    Speck(image, 9, 9, 4, 4);
    proc.Maximum(1);
    for (int y = 3; y <= 5; ++y)
        for (int x = 3; x <= 5; ++x)
            EXPECT_TRUE(image.GetPixels_ie24RGB(x, y) == kBright);
    EXPECT_EQ(finished, int(std::size(cases)) + 1);
}

TEST(Morphology, TiesGoToTheFirstInScanOrderAndWindowsStayInTheRectangle)
{
    // Two colours of the same grey 92: (21 R + 71 G + 8 B) div 100.
    TIEBitmap b;
    b.Allocate(5, 5, ie24RGB);
    b.Fill(0);
    const TRGB a{50, 110, 50}, c{92, 92, 92};
    auto grey = [](TRGB p) { return (p.r * 21 + p.g * 71 + p.b * 8) / 100; };
    ASSERT_EQ(grey(a), grey(c));
    b.SetPixels_ie24RGB(3, 1, a);  // met first (upper row)
    b.SetPixels_ie24RGB(1, 2, c);
    _MorphFilter(&b, 1, 0, 0, 0, 5, 5);
    EXPECT_TRUE(b.GetPixels_ie24RGB(2, 2) == a);  // both in its window: the upper row wins
    EXPECT_TRUE(b.GetPixels_ie24RGB(1, 3) == c);  // only c reaches it
    EXPECT_TRUE(b.GetPixels_ie24RGB(2, 1) == a);  // same row: a at x 3 vs c at row 2
    // A rectangle of columns 0..1: the bright pixel at column 3 is outside
    // and never seen; the window repeats the rectangle's edges.
    TIEBitmap r;
    Speck(r, 5, 3, 3, 1);
    _MorphFilter(&r, 2, 0, 0, 0, 2, 3);
    EXPECT_EQ(CountBright(r), 1);
    _MorphFilter(&r, 1, 0, 2, 0, 5, 3);  // columns 2..4: the speck spreads over all of them
    EXPECT_EQ(CountBright(r), 9);
    EXPECT_TRUE(r.GetPixels_ie24RGB(1, 1) == kDark);
}

TEST(Morphology, GreyEqualsPillowMinAndMaxFilter)
{
    TIEBitmap src;
    NoiseImage(src, 31, 19, 8, true);
    for (int radius : {1, 2}) {
        const std::string size = std::to_string(2 * radius + 1);
        const std::vector<int> pillow = PythonNumbers<int>(
            "import sys\nfrom PIL import Image, ImageFilter\n"
            "im = Image.frombytes('RGB', (31, 19), open(sys.argv[1], 'rb').read()).convert('L')\n"
            "for f in (ImageFilter.MaxFilter(" + size + "), ImageFilter.MinFilter(" + size + ")):\n"
            "    print(' '.join(str(v) for v in im.filter(f).tobytes()))\n",
            BitmapBytes(src));
        ASSERT_EQ(pillow.size(), size_t(31 * 19 * 2));
        for (int op = 0; op < 2; ++op) {
            TIEBitmap b;
            b.Allocate(31, 19, ie24RGB);
            src.CopyRectTo(&b, 0, 0, 0, 0, 31, 19);
            _MorphFilter(&b, radius, op, 0, 0, 31, 19);
            for (int y = radius; y < 19 - radius; ++y)
                for (int x = radius; x < 31 - radius; ++x)
                    ASSERT_EQ(b.GetPixels_ie24RGB(x, y).g, pillow[size_t(op * 31 * 19 + y * 31 + x)])
                        << "radius " << radius << " op " << op << " at " << x << "," << y;
        }
    }
}

TEST_F(MorphTest, OneBitGrowsAndShrinksBlack)
{
    Bits(image, {"........",
                 "........",
                 "........",
                 "...#....",
                 "........",
                 "........",
                 "........"});
    proc.Maximum(3);
    EXPECT_EQ(Rows(image), (std::vector<std::string>{"........",
                                                     "........",
                                                     "..###...",
                                                     "..###...",
                                                     "..###...",
                                                     "........",
                                                     "........"}));
    proc.Minimum(3);
    EXPECT_EQ(Rows(image), (std::vector<std::string>{"........",
                                                     "........",
                                                     "........",
                                                     "...#....",
                                                     "........",
                                                     "........",
                                                     "........"}));
    // The outermost row and column come out white; Opening removes a speck
    // (erosion, then dilation), Closing fills a one-pixel hole.
    Bits(image, {"########",
                 "########",
                 "########",
                 "########",
                 "########",
                 "########"});
    proc.Maximum(3);
    EXPECT_EQ(Rows(image), (std::vector<std::string>{"........",
                                                     ".######.",
                                                     ".######.",
                                                     ".######.",
                                                     ".######.",
                                                     "........"}));
    Bits(image, {"......",
                 "......",
                 "..#...",
                 "......",
                 "......"});
    proc.Opening(3);
    EXPECT_EQ(Rows(image)[2], "......");
    Bits(image, std::vector<std::string>(10, "##########"));
    image.SetPixels_ie1g(5, 5, true);
    proc.Closing(3);
    EXPECT_EQ(Rows(image)[5], "..######..");
    // A window below 1 would reach outside the image: nothing happens.
    Bits(image, {"#.#", ".#.", "#.#"});
    for (int32_t size : {0, -1, -5}) {
        IEmorph1bit(&image, 1, 1, size, true);
        EXPECT_EQ(Rows(image), (std::vector<std::string>{"#.#", ".#.", "#.#"})) << size;
    }
}

TEST_F(MorphTest, RemoveIsolatedPixels)
{
    struct Case {
        int32_t Color, MaxCount;
        std::vector<std::string> In, Out;
    };
    const Case cases[] = {
        // Set (white) pixels without a white neighbour turn black.
        {1, 1, {"#####", "#.###", "###..", "#####"}, {"#####", "#####", "###..", "#####"}},
        // Clear (black) pixels with at most one black neighbour turn white;
        // all counts come from the image before any change.
        {0, 2, {".....", ".#...", "..##.", "....#"}, {".....", ".....", "..##.", "....."}},
        {0, 1, {".....", ".#...", "...##", "....."}, {".....", ".....", "...##", "....."}},
    };
    for (const Case& c : cases) {
        Bits(image, c.In);
        proc.RemoveIsolatedPixels(c.Color, c.MaxCount);
        EXPECT_EQ(Rows(image), c.Out) << c.Color << "," << c.MaxCount;
    }
    const int undos = proc.GetUndoCount();
    proc.RemoveIsolatedPixels(1, 0);
    EXPECT_EQ(proc.GetUndoCount(), undos);
}

TEST_F(MorphTest, RemoveNoiseFillsSpecksButNeverTheBorder)
{
    struct Case {
        int32_t Iterations;
        bool Invert;
        std::vector<std::string> In, Out;
    };
    const Case cases[] = {
        // One pass fills with OFF only: a white speck goes, black stays.
        {1, false, {"#####", "#.###", "###.#", "##..#", "#####"}, {"#####", "#####", "###.#", "##..#", "#####"}},
        // Inverted: a black speck on white goes.
        {1, true, {".....", ".#...", ".....", "....."}, {".....", ".....", ".....", "....."}},
        // The border never changes.
        {5, false, {".####", "#####", "####."}, {".####", "#####", "####."}},
        // The first pass fills the white speck with OFF, the second the black
        // one with ON.
        {2,
         false,
         {"####.....", "####.....", "#.##..#..", "####.....", "####....."},
         {"####.....", "####.....", "####.....", "####.....", "####....."}},
    };
    for (const Case& c : cases) {
        Bits(image, c.In);
        proc.RemoveNoise(c.Iterations, c.Invert);
        EXPECT_EQ(Rows(image), c.Out) << c.Iterations << (c.Invert ? " inverted" : "");
        EXPECT_EQ(proc.GetUndoCaptions(0), "RemoveNoise");
    }
    const int undos = proc.GetUndoCount();
    proc.RemoveNoise(0, false);
    EXPECT_EQ(proc.GetUndoCount(), undos);
}

TEST(KFill, RingTablesOfThreeByThree)
{
    // Ring positions of a 3 x 3 window: 0 1 2 / 7 . 3 / 6 5 4.
    uint8_t on[256], off[256], offLoose[256], onFree[256];
    IEKFillTable(3, true, true, true, on);
    IEKFillTable(3, false, true, true, off);
    IEKFillTable(3, false, true, false, offLoose);
    IEKFillTable(3, true, false, true, onFree);
    struct Case {
        uint32_t Pattern;
        int On, Off, OffLoose, OnFree;
    };
    const Case cases[] = {
        {0x00, 0, 1, 1, 0},         // all OFF
        {0xFF, 1, 0, 0, 1},         // all ON
        {0xFE, 1, 0, 0, 1},         // one corner OFF: n 7
        {0x7F, 1, 0, 0, 1},         // one edge OFF
        {0x3E, 1, 0, 0, 1},         // T, TR, R, BR, B ON: n 5 = 3s-4 with two ON corners
        {0x22, 0, 0, 0, 0},         // top and bottom middle: two components
        {0xDD, 0, 0, 0, 1},         // all but the two middles 1 and 5: 6 ON, two components
        {0x01, 0, 0, 1, 0},         // one ON corner: 7 OFF, loose OFF fill
        {0x02, 0, 0, 1, 0},         // one ON edge: 7 OFF
        {0x05, 0, 0, 0, 0},         // two isolated ON corners: c 2
    };
    for (const Case& c : cases) {
        EXPECT_EQ(on[c.Pattern], c.On) << std::hex << c.Pattern;
        EXPECT_EQ(off[c.Pattern], c.Off) << std::hex << c.Pattern;
        EXPECT_EQ(offLoose[c.Pattern], c.OffLoose) << std::hex << c.Pattern;
        EXPECT_EQ(onFree[c.Pattern], c.OnFree) << std::hex << c.Pattern;
    }
}

}  // namespace
