// Skew detection against pages of text rendered and rotated by Pillow at
// known angles (1-bit and grey, clean and noisy), its argument rules and
// hostile sizes, the fine search, the read-only frame; the pattern search
// against a plain reference of its score, at its places and sizes, and the
// marks it draws.
#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/vivezuzproc_geom.h"
#include "imaging/pixel/vivezuzproc_resample.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_skew.h"
#include "imaging/view/vivezuzview.h"
#include "tests/imaging/proc/proc_oracle.h"
#include "tests/platform/TestFiles.h"

namespace {

// A white 1-bit page with black lines one pixel thick of the given slope
// (degrees, counter-clockwise on the screen), `gap` pixels apart.
void LinesPage(TIEBitmap& b, int w, int h, double slope, int gap)
{
    b.Allocate(w, h, ie1g);
    const double t = std::tan(slope * M_PI / 180);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows fall as x grows for a counter-clockwise slope.
            const double base = y + t * (x - w / 2.0);
            const int k = int(std::floor(base / gap + 0.5));
            const bool black = x > w / 10 && x < w - w / 10 && std::fabs(base - k * gap) < 0.5;
            b.SetPixels_ie1g(x, y, !black);
        }
}

double Hough(TIEBitmap& b, int range, double precision)
{
    TProgressRec p;
    return _iehough(&b, p, range, precision);
}

TEST(SkewHough, LinesAndArgumentRules)
{
    TIEBitmap level, sloped, blank;
    // Lines 640 long: a turn of one bin (0.1 degree) moves their ends by a pixel.
    LinesPage(level, 800, 200, 0, 20);
    LinesPage(sloped, 800, 200, 2, 20);
    blank.Allocate(64, 48, ie1g);
    blank.Fill(1);
    EXPECT_DOUBLE_EQ(Hough(level, 20, 0.1), 0);
    EXPECT_NEAR(Hough(sloped, 20, 0.1), -2, 0.1);
    // 0.25 is cut to 0.2: 5 bins per degree.
    const double fifth = Hough(sloped, 20, 0.25);
    EXPECT_NEAR(fifth, -2, 0.2);
    EXPECT_NEAR(fifth * 5, std::round(fifth * 5), 1e-9);
    struct {
        int Range;
        double Precision;
    } refused[] = {{20, 0.05}, {20, 1.5}, {200, 0.1}, {-1, 0.1}, {20, std::nan("")}};
    for (auto c : refused)
        EXPECT_EQ(Hough(sloped, c.Range, c.Precision), 0) << c.Range << " " << c.Precision;
    // No votes: the first searched row wins.
    EXPECT_EQ(Hough(blank, 20, 0.1), -90);
    TIEBitmap grey;
    grey.Allocate(10, 10, ie8g);
    EXPECT_EQ(Hough(grey, 20, 0.1), 0);
}

// Distances rounded from two products can fall one column outside the
// 2R + 1 of the accumulator: corner pixels of these sizes reach -1 and 2R + 1.
TEST(SkewHough, CornerPixelsAtEveryAngle)
{
    const int sizes[][2] = {{100, 100}, {101, 37}, {1, 1}, {7, 300}};
    for (auto s : sizes) {
        TIEBitmap b;
        b.Allocate(s[0], s[1], ie1g);
        b.Fill(1);
        for (int x : {0, s[0] - 1})
            for (int y : {0, s[1] - 1})
                b.SetPixels_ie1g(x, y, false);
        const double a = Hough(b, 180, 0.1);
        EXPECT_GE(a, -90) << s[0] << "x" << s[1];
        EXPECT_LT(a, 90) << s[0] << "x" << s[1];
    }
}

// ------------------------------------------------------------ Pillow pages

// Pages of a few lines of text at 300 dpi (10-point DejaVu Sans), rotated
// counter-clockwise by each angle with bicubic sampling onto white: a grey
// page, and a 1-bit page thresholded from it; noisy variants add Gaussian
// noise (sigma 20) to the grey page and flip 1 % of the 1-bit pixels.
const char* const kPageScript = R"PY(
import sys
import numpy as np
from PIL import Image, ImageDraw, ImageFont
out, angles = sys.argv[1], [float(a) for a in sys.argv[2].split(',')]
font = ImageFont.truetype('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', 42)
lines = ['The quick brown fox jumps over the lazy dog again.',
         'Scanned pages are seldom quite straight on the glass,',
         'so the text lines lean by a small angle that we measure',
         'and turn back before the page is read or printed.',
         'Numbers 0123456789 and CAPITALS ALSO COUNT HERE.',
         'A last short line.']
page = Image.new('L', (1240, 620), 255)
d = ImageDraw.Draw(page)
for i, t in enumerate(lines):
    d.text((50, 40 + i * 90), t, font=font, fill=0)
rng = np.random.default_rng(7)
for i, a in enumerate(angles):
    g = np.asarray(page.rotate(a, resample=Image.BICUBIC, expand=True, fillcolor=255), dtype=np.float64)
    for noisy in (0, 1):
        grey = g + rng.normal(0, 20, g.shape) if noisy else g
        grey = np.clip(grey, 0, 255).astype(np.uint8)
        bw = np.where(g < 128, 0, 255).astype(np.uint8)
        if noisy:
            flip = rng.random(g.shape) < 0.01
            bw = np.where(flip, 255 - bw, bw).astype(np.uint8)
        open('%s/grey%d_%d.raw' % (out, i, noisy), 'wb').write(grey.tobytes())
        open('%s/bw%d_%d.raw' % (out, i, noisy), 'wb').write(bw.tobytes())
        print(g.shape[1], g.shape[0])
)PY";

struct TPage {
    double Angle;
    bool Noisy;
    TIEBitmap Grey, Bw;
};

std::vector<std::unique_ptr<TPage>> RenderPages(const std::vector<double>& angles)
{
    TScratchDir dir;
    std::string list;
    for (double a : angles)
        list += (list.empty() ? "" : ",") + std::to_string(a);
    WriteWhole(dir.Path() + "/pages.py", kPageScript);
    std::istringstream sizes(CommandOutput("/usr/bin/python3 " + dir.Path() + "/pages.py " + dir.Path() + " " + list));
    std::vector<std::unique_ptr<TPage>> pages;
    for (size_t i = 0; i < angles.size(); ++i)
        for (int noisy = 0; noisy < 2; ++noisy) {
            int w = 0, h = 0;
            sizes >> w >> h;
            auto p = std::make_unique<TPage>();
            p->Angle = angles[i];
            p->Noisy = noisy;
            const std::string tag = std::to_string(i) + "_" + std::to_string(noisy) + ".raw";
            const std::string grey = ReadWhole(dir.Path() + "/grey" + tag), bw = ReadWhole(dir.Path() + "/bw" + tag);
            if (w < 1 || h < 1 || grey.size() != size_t(w) * h || bw.size() != grey.size())
                return {};
            p->Grey.Allocate(w, h, ie24RGB);
            p->Bw.Allocate(w, h, ie1g);
            for (int y = 0; y < h; ++y) {
                auto* g = static_cast<TRGB*>(p->Grey.GetScanLine(y));
                for (int x = 0; x < w; ++x) {
                    const uint8_t v = uint8_t(grey[size_t(y) * w + x]);
                    g[x] = TRGB{v, v, v};
                }
                for (int x = 0; x < w; ++x)
                    p->Bw.SetPixels_ie1g(x, y, bw[size_t(y) * w + x] != 0);
            }
            pages.push_back(std::move(p));
        }
    return pages;
}

// Range 40 at precision 0.1: bins of 0.1 degree from -20 up.
constexpr int kRange = 40;
constexpr double kPrecision = 0.1, kBin = 0.1;

TEST(SkewPages, MeasuredWithinOneBinAndStraightenedToZero)
{
    const std::vector<double> angles = {-18.6, -9.3, -2.7, 0, 1.3, 6.55, 17.9};
    const auto pages = RenderPages(angles);
    ASSERT_EQ(pages.size(), angles.size() * 2) << "the Pillow pages were not made";
    std::printf("angle  noise   1-bit error   grey error\n");
    for (const auto& p : pages) {
        // The measured angle turns the page back: minus the rotation. The
        // grey page is measured on a copy 800 wide, through its edges.
        const double bw = _IESkewDetection(&p->Bw, 0, kRange, kPrecision, false);
        const double grey = _IESkewDetection(&p->Grey, 800, kRange, kPrecision, true);
        std::printf("%6.2f  %-5s  %+11.2f  %+11.2f\n", p->Angle, p->Noisy ? "yes" : "no", bw + p->Angle,
                    grey + p->Angle);
        EXPECT_LE(std::fabs(bw + p->Angle), kBin + 1e-9) << p->Angle << (p->Noisy ? " noisy" : "") << " 1-bit";
        EXPECT_LE(std::fabs(grey + p->Angle), kBin + 1e-9) << p->Angle << (p->Noisy ? " noisy" : "") << " grey";
        if (p->Noisy)
            continue;
        // Turned back by the measured angle onto white, the page measures 0.
        TIEBitmap straight;
        straight.Assign(&p->Bw);
        _RotateEx(&straight, bw, false, TRGB{255, 255, 255});
        EXPECT_LE(std::fabs(_IESkewDetection(&straight, 0, kRange, kPrecision, false)), kBin + 1e-9) << p->Angle;
        straight.Assign(&p->Grey);
        _RotateEx(&straight, grey, false, TRGB{255, 255, 255});
        EXPECT_LE(std::fabs(_IESkewDetection(&straight, 800, kRange, kPrecision, true)), kBin + 1e-9) << p->Angle;
    }
}

TEST(SkewPages, FineSearchAndResampledPages)
{
    const auto pages = RenderPages({4.2});
    ASSERT_EQ(pages.size(), 2u);
    TIEBitmap& bw = pages[0]->Bw;
    TIEBitmap& grey = pages[0]->Grey;
    // Resampled to 600 wide, with and without the edge map.
    EXPECT_NEAR(_IESkewDetection(&bw, 600, kRange, 0.2, false), -4.2, 0.2);
    EXPECT_NEAR(_IESkewDetection(&bw, 600, kRange, 0.2, true), -4.2, 0.2);
    EXPECT_NEAR(_IESkewDetection(&grey, 600, kRange, 0.2, true), -4.2, 0.2);
    // A 24-bit work bitmap without edges never becomes 1-bit.
    EXPECT_EQ(_IESkewDetection(&grey, 600, kRange, 0.2, false), 0);
    // From a coarse start the fine search lands within a step.
    EXPECT_NEAR(_IESkewDetectionFine(&bw, -3, 0.1, 4, true), -4.2, 0.1);
    EXPECT_NEAR(_IESkewDetectionFine(&grey, -5, 0.1, 4, false), -4.2, 0.15);
    // A step of 0 would never end: the start comes back.
    EXPECT_EQ(_IESkewDetectionFine(&bw, 1.25, 0, 4, true), 1.25);
    EXPECT_EQ(_IESkewDetectionFine(&bw, 1.25, -0.5, 4, true), 1.25);
}

// A 1-bit page of "words": black boxes of random length, 9 pixels high, on
// lines 22 pixels apart, turned counter-clockwise by the angle exactly (each
// pixel is black when the point it comes from lies in a word).
void WordsPage(TIEBitmap& b, int w, int h, double angle, uint32_t seed)
{
    constexpr int kMargin = 50, kPitch = 22, kHigh = 9;
    const int lines = (h - 2 * kMargin) / kPitch;
    std::vector<std::vector<bool>> ink(size_t(lines), std::vector<bool>(size_t(w), false));
    for (auto& line : ink)
        for (int u = kMargin; u < w - kMargin;) {
            seed = seed * 1664525u + 1013904223u;
            const int len = 12 + int(seed >> 27) * 2;
            for (int k = u; k < std::min(u + len, w - kMargin); ++k)
                line[size_t(k)] = true;
            u += len + 9;
        }
    b.Allocate(w, h, ie1g);
    const double a = angle * M_PI / 180, c = std::cos(a), s = std::sin(a), cx = w / 2.0, cy = h / 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = cx + (x + 0.5 - cx) * c - (y + 0.5 - cy) * s;
            const double v = cy + (x + 0.5 - cx) * s + (y + 0.5 - cy) * c - kMargin;
            const int line = int(std::floor(v / kPitch));
            const bool black = v >= 0 && line < lines && v - line * kPitch < kHigh && u >= 0 && u < w &&
                               ink[size_t(line)][size_t(u)];
            b.SetPixels_ie1g(x, y, !black);
        }
}

// The fine search at full resolution, in steps of 0.05 from a start a step
// or more away, lands on the page's angle (within 0.008 of a degree): the
// sharpest rows are those of the exact turn.
TEST(SkewPages, FineSearchFindsTheExactAngle)
{
    const struct {
        double Angle, Start;
    } cases[] = {{-2.7, 2.8}, {3.7, -3.55}, {8.15, -8.05}};
    uint32_t seed = 5;
    for (const auto& c : cases) {
        TIEBitmap page;
        WordsPage(page, 900, 640, c.Angle, seed++);
        EXPECT_NEAR(_IESkewDetectionFine(&page, c.Start, 0.05, 1, true), -c.Angle, 0.008) << c.Angle;
    }
}

// The component measures the selection's box and changes nothing.
TEST(SkewFrame, MeasuresTheSelectionReadOnly)
{
    QWidget host;
    auto* view = new TVivezUzView(&host);
    view->setGeometry(0, 0, 200, 200);
    view->SetSelectionBase(iesbBitmap);
    TIEBitmap* image = view->GetIEBitmap();
    // Level lines on the left, lines at 3 degrees in the box on the right.
    TIEBitmap left, right;
    LinesPage(left, 400, 300, 0, 16);
    LinesPage(right, 200, 300, 3, 16);
    image->Allocate(400, 300, ie1g);
    left.CopyRectTo(image, 0, 0, 0, 0, 400, 300);
    right.CopyRectTo(image, 0, 0, 200, 0, 200, 300);
    view->Update();
    TIEBitmap before;
    before.Assign(image);
    TVivezUzProc& proc = *view->GetVivezUzProc();
    int finished = 0;
    proc.OnFinishWork = [&](TObject*) { ++finished; };
    EXPECT_NEAR(proc.SkewDetection(0, 20, 0.1, false), 0, 0.1);
    view->Select(200, 0, 399, 299);
    ASSERT_TRUE(view->Selected());
    // Exactly what the box alone gives.
    const double boxAngle = _IESkewDetection(&right, 0, 20, 0.1, false);
    EXPECT_NEAR(boxAngle, -3, 0.1);
    EXPECT_EQ(proc.SkewDetection(0, 20, 0.1, false), boxAngle);
    EXPECT_EQ(proc.SkewDetectionFine(-2.5, 0.1, 2, true), _IESkewDetectionFine(&right, -2.5, 0.1, 2, true));
    EXPECT_EQ(finished, 3);
    EXPECT_EQ(proc.GetUndoCount(), 0);
    ASSERT_EQ(image->GetPixelFormat(), ie1g);
    for (int y = 0; y < 300; ++y)
        ASSERT_EQ(std::memcmp(before.GetScanLine(y), image->GetScanLine(y), size_t(image->GetRowLen())), 0) << y;
}

// --------------------------------------------------------- pattern search

void Noise8(TIEBitmap& b, int w, int h, uint32_t seed)
{
    NoiseImage(b, w, h, seed, true);
    b.ConvertToPixelFormat(ie8g);
}

// The score as the rule reads: a running sum of |a - b| / 255, 0 as soon as
// its mean passes 1 - threshold.
double ReferenceScore(TIEBitmap& image, TIEBitmap& pattern, int x0, int y0, double threshold)
{
    double e = 0;
    int k = 0;
    for (int y = 0; y < pattern.GetHeight(); ++y)
        for (int x = 0; x < pattern.GetWidth(); ++x) {
            e += std::abs(image.GetPixels_ie8(x0 + x, y0 + y) - pattern.GetPixels_ie8(x, y)) / 255.0;
            if (e / ++k > 1 - threshold)
                return 0;
        }
    return 1 - e / (pattern.GetWidth() * pattern.GetHeight());
}

// Grouped sums and early exits keep exactly the candidates of the plain rule,
// on a smooth image where many places come close to the threshold.
TEST(PatternSearch, CandidatesMatchThePlainRule)
{
    TIEBitmap image, pattern;
    image.Allocate(90, 70, ie8g);
    uint32_t n = 99;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x) {
            n = n * 1664525u + 1013904223u;
            image.SetPixels_ie8(x, y, uint8_t(std::clamp(int(x * 2 + y + (n >> 28)), 0, 255)));
        }
    for (int pw : {19, 24}) {
        pattern.Allocate(pw, 13, ie8g);
        image.CopyRectTo(&pattern, 30, 20, 0, 0, pw, 13);
        for (double threshold : {0.9, 0.95, 0.985}) {
            const auto found = _IEPatternCandidates(&image, &pattern, threshold, 0);
            std::vector<std::pair<int, int>> expected;
            for (int y = 0; y < 70 - 13; ++y)
                for (int x = 0; x < 90 - pw; ++x)
                    if (ReferenceScore(image, pattern, x, y, threshold) >= threshold)
                        expected.push_back({x, y});
            std::vector<std::pair<int, int>> got;
            for (const auto& c : found) {
                got.push_back({c.X, c.Y});
                EXPECT_NEAR(c.Score, ReferenceScore(image, pattern, c.X, c.Y, threshold), 1e-12);
            }
            std::sort(got.begin(), got.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(got, expected) << pw << " " << threshold;
            ASSERT_FALSE(found.empty());
            EXPECT_EQ(found[0].Score, 1);
            EXPECT_EQ(found[0].X, 30);
            EXPECT_EQ(found[0].Y, 20);
            for (size_t i = 1; i < found.size(); ++i)
                EXPECT_GE(found[i - 1].Score, found[i].Score);
        }
    }
}

// A patch cut from a noise image is the one candidate, at its place with
// score 1, outlined on the image itself: in red on a colour image, in the
// canvas's nearest grey on a grey one; no other pixel changes.
TEST(PatternSearch, FoundAtItsPlaceAndOutlined)
{
    struct {
        TIEPixelFormat Format;
        int X, Y, W, H;
    } cases[] = {{ie8g, 37, 21, 16, 12}, {ie24RGB, 61, 40, 10, 14}};
    for (auto c : cases) {
        TIEBitmap image, pattern, before;
        NoiseImage(image, 120, 90, 5, c.Format == ie8g);
        image.ConvertToPixelFormat(c.Format);
        pattern.Allocate(c.W, c.H, c.Format);
        image.CopyRectTo(&pattern, c.X, c.Y, 0, 0, c.W, c.H);
        before.Assign(&image);
        const auto found = _IEPatternCandidates(&image, &pattern, 0.9, 0);
        ASSERT_EQ(found.size(), 1u) << c.Format;
        EXPECT_EQ(found[0].Score, 1);
        TRect r;
        ASSERT_TRUE(IEPatternSearch(&image, &pattern, r, 0.9, 0));
        EXPECT_EQ(r.Left, c.X);
        EXPECT_EQ(r.Top, c.Y);
        EXPECT_EQ(r.Right, c.X + c.W);
        EXPECT_EQ(r.Bottom, c.Y + c.H);
        ASSERT_EQ(image.GetPixelFormat(), c.Format);
        EXPECT_EQ(image.GetLocation(), before.GetLocation());
        const size_t bytes = c.Format == ie8g ? 1 : 3;
        const auto* corner = static_cast<const uint8_t*>(image.GetScanLine(c.Y)) + c.X * bytes;
        const std::vector<uint8_t> mark(corner, corner + bytes);
        if (c.Format == ie24RGB) {
            EXPECT_EQ(mark, (std::vector<uint8_t>{0, 0, 255}));  // blue, green, red
        }
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x) {
                const bool outline = (x >= c.X && x < c.X + c.W && (y == c.Y || y == c.Y + c.H - 1)) ||
                                     (y >= c.Y && y < c.Y + c.H && (x == c.X || x == c.X + c.W - 1));
                const auto* now = static_cast<const uint8_t*>(image.GetScanLine(y)) + x * bytes;
                const auto* was = static_cast<const uint8_t*>(before.GetScanLine(y)) + x * bytes;
                ASSERT_EQ(std::memcmp(now, outline ? mark.data() : was, bytes), 0) << c.Format << " " << x << "," << y;
            }
    }
}

// Many candidates: every outline is what the canvas draws for it, in each
// format the marks go on.
TEST(PatternSearch, ManyMarksAsTheCanvasDrawsThem)
{
    for (TIEPixelFormat format : {ie24RGB, ie8g, ie1g}) {
        TIEBitmap image, pattern, expected;
        image.Allocate(60, 50, ie24RGB);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 60; ++x) {
                const uint8_t v = uint8_t(x * 2 + y);
                image.SetPixels_ie24RGB(x, y, TRGB{v, uint8_t(v / 2), uint8_t(255 - v)});
            }
        image.ConvertToPixelFormat(format);
        pattern.Allocate(9, 7, format);
        image.CopyRectTo(&pattern, 20, 15, 0, 0, 9, 7);
        const auto found = _IEPatternCandidates(&image, &pattern, 0.9, 2);
        ASSERT_GT(found.size(), 10u) << format;
        expected.Assign(&image);
        TCanvas* canvas = expected.GetCanvas();
        canvas->Pen.Color = 255;
        canvas->Brush.Style = bsClear;
        for (const auto& c : found)
            canvas->Rectangle(c.X, c.Y, c.X + 9 + c.Growth, c.Y + 7 + c.Growth);
        expected.SetLocation(image.GetLocation());
        TRect r;
        ASSERT_TRUE(IEPatternSearch(&image, &pattern, r, 0.9, 2));
        ASSERT_EQ(image.GetPixelFormat(), format);
        for (int y = 0; y < 50; ++y)
            ASSERT_EQ(std::memcmp(image.GetScanLine(y), expected.GetScanLine(y), size_t(image.GetRowLen())), 0)
                << format << " row " << y;
    }
}

TEST(PatternSearch, GrowthStepsAndHostileSizes)
{
    TIEBitmap image, pattern, grown;
    Noise8(image, 48, 40, 11);
    Noise8(pattern, 8, 8, 12);
    // The pattern stretched as the search stretches it, by 8 (L = 32, 4 steps).
    grown.Allocate(16, 16, ie8g);
    _IEResampleIEBitmap(&pattern, &grown, rfNone);
    grown.CopyRectTo(&image, 0, 0, 20, 9, 16, 16);
    auto found = _IEPatternCandidates(&image, &pattern, 0.95, 4);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].Score, 1);
    EXPECT_EQ(found[0].X, 20);
    EXPECT_EQ(found[0].Y, 9);
    EXPECT_EQ(found[0].Growth, 8);
    TRect r;
    ASSERT_TRUE(IEPatternSearch(&image, &pattern, r, 0.95, 4));
    EXPECT_EQ(r.Right - r.Left, 16);
    // Steps 0, and steps above L (a growth of 0), search the pattern's size only.
    for (int steps : {0, 33, 1000})
        for (const auto& c : _IEPatternCandidates(&image, &pattern, 0.5, steps))
            ASSERT_EQ(c.Growth, 0) << steps;
    // No room, an empty pattern, nothing above the threshold: no rectangle.
    TIEBitmap big, empty, before;
    Noise8(big, 48, 41, 1);
    before.Assign(&image);
    for (TIEBitmap* p : {&big, &empty}) {
        r = TRect{1, 2, 3, 4};
        EXPECT_FALSE(IEPatternSearch(&image, p, r, 0.9, 0));
        EXPECT_EQ(r.Right, 0);
    }
    EXPECT_FALSE(IEPatternSearch(&image, &pattern, r, 1.5, 0));
    for (int y = 0; y < 40; ++y)
        ASSERT_EQ(std::memcmp(before.GetScanLine(y), image.GetScanLine(y), 48), 0);
}

}  // namespace
