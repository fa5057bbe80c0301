// The line-pair field warp: the frames it appends and their t, frames equal
// to the image for equal line sets, a moved line moving the content, and
// the calls it refuses (no lines, too many, lines of zero length, also in
// between, other pixel formats) with no frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc_fields.h"

namespace {

void Picture(TIEBitmap& b, int w, int h)
{
    b.Allocate(w, h, ie24RGB);
    uint32_t n = 77;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            n = n * 1664525u + 1013904223u;
            b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 5), uint8_t(y * 7), uint8_t(n >> 24)});
        }
}

bool SameRows(TIEBitmap& a, TIEBitmap& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetPixelFormat() != b.GetPixelFormat())
        return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        if (std::memcmp(a.GetScanLine(y), b.GetScanLine(y), size_t(a.GetWidth()) * 3) != 0)
            return false;
    return true;
}

TEST(FieldsWarp, EqualLinesGiveTheImage)
{
    TIEBitmap image, before;
    Picture(image, 40, 30);
    before.Assign(&image);
    const TIELine lines[] = {{3, 4, 30, 6}, {10, 25, 12, 2}, {35, 28, 20, 15}};
    for (int count : {1, 3}) {
        std::vector<std::unique_ptr<TIEBitmap>> frames;
        ASSERT_TRUE(IEFields_warp(&image, lines, lines, count, 5, frames));
        ASSERT_EQ(frames.size(), 4u);
        for (auto& f : frames)
            EXPECT_TRUE(SameRows(*f, image)) << count;
    }
    EXPECT_TRUE(SameRows(image, before));
    // Steps of 1 or less add nothing; frames already in the list stay.
    std::vector<std::unique_ptr<TIEBitmap>> frames;
    frames.push_back(std::make_unique<TIEBitmap>());
    for (int steps : {1, 0, -4})
        EXPECT_TRUE(IEFields_warp(&image, lines, lines, 3, steps, frames));
    EXPECT_EQ(frames.size(), 1u);
}

// A line moved 10 pixels to the right: frame k of s takes the source pixel
// (trunc(x - 10 k / s + 0.5), y), the left border repeating column 0.
TEST(FieldsWarp, MovedLineMovesTheContent)
{
    TIEBitmap image;
    Picture(image, 50, 20);
    const TIELine from[] = {{10, 5, 30, 5}}, to[] = {{20, 5, 40, 5}};
    for (int s : {5, 3}) {
        std::vector<std::unique_ptr<TIEBitmap>> frames;
        ASSERT_TRUE(IEFields_warp(&image, from, to, 1, s, frames));
        ASSERT_EQ(frames.size(), size_t(s - 1));
        for (int k = 1; k < s; ++k)
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 50; ++x) {
                    const int sx = std::max(int(std::trunc(x - 10.0 * k / s + 0.5)), 0);
                    ASSERT_TRUE(frames[size_t(k - 1)]->GetPixels_ie24RGB(x, y) == image.GetPixels_ie24RGB(sx, y))
                        << "s " << s << " k " << k << " at " << x << "," << y;
                }
    }
}

TEST(FieldsWarp, RefusedCallsAddNoFrame)
{
    TIEBitmap image, grey, empty;
    Picture(image, 24, 16);
    grey.Allocate(24, 16, ie8g);
    std::vector<TIELine> many(101, TIELine{0, 0, 5, 5});
    const TIELine line[] = {{2, 2, 20, 3}}, point[] = {{7, 7, 7, 7}};
    // Reversed: the line passes through a point half way.
    const TIELine reversed[] = {{20, 3, 2, 2}};
    struct TCase {
        const char* Name;
        TIEBitmap* Image;
        const TIELine *Source, *Dest;
        int Count, Steps;
        bool Accepted;
    } cases[] = {
        {"no lines", &image, line, line, 0, 4, false},
        {"negative count", &image, line, line, -1, 4, false},
        {"101 lines", &image, many.data(), many.data(), 101, 4, false},
        {"100 lines", &image, many.data(), many.data(), 100, 2, true},
        {"source point", &image, point, line, 1, 4, false},
        {"destination point", &image, line, point, 1, 4, false},
        {"collapses in frame 1 of 2", &image, line, reversed, 1, 2, false},
        {"collapses in frame 2 of 4", &image, line, reversed, 1, 4, false},
        {"no frame at the collapse", &image, line, reversed, 1, 3, true},
        {"grey image", &grey, line, line, 1, 4, false},
        {"empty image", &empty, line, line, 1, 4, false},
        {"no lines given", &image, nullptr, line, 1, 4, false},
    };
    for (const TCase& c : cases) {
        std::vector<std::unique_ptr<TIEBitmap>> frames;
        EXPECT_EQ(IEFields_warp(c.Image, c.Source, c.Dest, c.Count, c.Steps, frames), c.Accepted) << c.Name;
        EXPECT_EQ(frames.size(), c.Accepted ? size_t(c.Steps - 1) : 0u) << c.Name;
    }
    std::vector<std::unique_ptr<TIEBitmap>> frames;
    EXPECT_FALSE(IEFields_warp(nullptr, line, line, 1, 4, frames));
    EXPECT_TRUE(frames.empty());
}

}  // namespace
