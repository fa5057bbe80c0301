/*
 * Checks the YUV frame decoders against frames built here byte by byte: Packed and Planar lay out
 * one frame per code, giving each pixel its own luma and each chroma cell its own U and V, and
 * return a lambda with the RGB that each pixel of data row y should decode to through YUV2RGB. The
 * table test checks, for each code, the frame size, the layout lookup, its row-order flag and that
 * the copier writes rows either in order or flipped. Further tests cover sizes at the largest
 * dimensions, I420 plane offsets, and groups or chroma planes cut short at the end of a row.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/vivezuzproc_yuv.h"

namespace {

TRGB Yuv(int y, int u, int v)
{
    // YUV2RGB fills p in place; returning it lets the expectations compare whole pixels with
    // EXPECT_EQ.
    TRGB p;
    YUV2RGB(y, u, v, p);
    return p;
}

TEST(YUV, ConversionEdgeValues)
{
    EXPECT_EQ(Yuv(16, 128, 128), (TRGB{0, 0, 0}));
    EXPECT_EQ(Yuv(235, 128, 128), (TRGB{255, 255, 255}));  // 254.916 rounds up
    EXPECT_EQ(Yuv(255, 128, 128), (TRGB{255, 255, 255}));
    // Only V is off-centre, so this pins how far V alone moves each channel.
    const TRGB p = Yuv(128, 128, 255);
    EXPECT_EQ(p.r, 255);  // 333.06 clamped
    EXPECT_EQ(p.g, 27);
    EXPECT_EQ(p.b, 130);
}

// Every pixel gets its own luma (index-dependent) so that a layout slip shows.
struct TFrame {
    std::vector<uint8_t> bytes;
    std::function<TRGB(int x, int y)> expected;  // by data row y
};

// Different steps along x and y make neighbouring pixels and rows differ, e.g. Luma(1, 1) = 20 + 7
// + 29 = 56; the mask keeps the value a byte.
int Luma(int x, int y)
{
    return (20 + x * 7 + y * 29) & 255;
}

// U and V of chroma cell (cx, cy).
int Ucell(int cx, int cy)
{
    return (60 + cx * 11 + cy * 40) & 255;
}
// V falls as the cell index rises while U rises, so a swapped U and V byte gives a different
// colour.
int Vcell(int cx, int cy)
{
    return (200 - cx * 13 - cy * 30) & 255;
}

// Each row gets its own chroma, because the cell row is y and g counts groups within the row.
// YUY2, UYVY and YVYU put 2 pixels in 4 bytes, IYU1 puts 4 pixels in 6, IYU2 puts 1 pixel in 3,
// Y41P puts 8 pixels in 12 with two U/V pairs, and Y211 puts 4 pixels in 4.
TFrame Packed(const char* code, int w, int h)
{
    TFrame f;
    const std::string c = code;
    for (int y = 0; y < h; ++y) {
        auto Y = [&](int x) { return uint8_t(Luma(x, y)); };
        auto U = [&](int g) { return uint8_t(Ucell(g, y)); };
        auto V = [&](int g) { return uint8_t(Vcell(g, y)); };
        auto& b = f.bytes;
        // These three codes differ only in the order of the same four bytes.
        if (c == "YUY2" || c == "UYVY" || c == "YVYU") {
            for (int g = 0; g * 2 < w; ++g) {
                const uint8_t y0 = Y(2 * g), y1 = Y(2 * g + 1), u = U(g), v = V(g);
                if (c == "YUY2")
                    b.insert(b.end(), {y0, u, y1, v});
                else if (c == "UYVY")
                    b.insert(b.end(), {u, y0, v, y1});
                else
                    b.insert(b.end(), {y0, v, y1, u});
            }
        } else if (c == "IYU1") {
            for (int g = 0; g * 4 < w; ++g)
                b.insert(b.end(), {U(g), Y(4 * g), Y(4 * g + 1), V(g), Y(4 * g + 2), Y(4 * g + 3)});
        } else if (c == "IYU2") {
            for (int x = 0; x < w; ++x)
                b.insert(b.end(), {U(x), Y(x), V(x)});
        } else if (c == "Y41P") {
            for (int g = 0; g * 8 < w; ++g) {
                const int p = g * 8;
                // The first U/V pair serves pixels p to p + 3 and the second serves p + 4 to p +
                // 7, which matches x / 4 in the expectation.
                b.insert(b.end(), {U(2 * g), Y(p), V(2 * g), Y(p + 1), U(2 * g + 1), Y(p + 2), V(2 * g + 1),
                                   Y(p + 3), Y(p + 4), Y(p + 5), Y(p + 6), Y(p + 7)});
            }
        } else if (c == "Y211") {
            // Y211 stores luma only for the even pixels of each group.
            for (int g = 0; g * 4 < w; ++g)
                b.insert(b.end(), {Y(4 * g), U(g), Y(4 * g + 2), V(g)});
        }
    }
    // c is captured by value so that the lambda still holds the code after Packed returns.
    f.expected = [c](int x, int y) {
        if (c == "IYU2")
            return Yuv(Luma(x, y), Ucell(x, y), Vcell(x, y));
        if (c == "IYU1")
            return Yuv(Luma(x, y), Ucell(x / 4, y), Vcell(x / 4, y));
        if (c == "Y41P")
            return Yuv(Luma(x, y), Ucell(x / 4, y), Vcell(x / 4, y));
        // An odd pixel takes the luma of its even left neighbour, e.g. x = 5 uses Luma(4, y), with
        // chroma from cell 5 / 4 = 1.
        if (c == "Y211")
            return Yuv(Luma(x & ~1, y), Ucell(x / 4, y), Vcell(x / 4, y));
        return Yuv(Luma(x, y), Ucell(x / 2, y), Vcell(x / 2, y));
    };
    return f;
}

// Planar: Y plane, then the two chroma planes in the code's order.
TFrame Planar(int sub, bool vFirst, int w, int h)
{
    TFrame f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.bytes.push_back(uint8_t(Luma(x, y)));
    for (int plane = 0; plane < 2; ++plane) {
        // With vFirst set, the V plane comes first (YVU9, YV12); otherwise U comes first (I420,
        // IYUV).
        const bool isV = (plane == 0) == vFirst;
        // Each chroma plane is w / sub by h / sub; for 4 x 4 with sub 2 that is 4 bytes, so the
        // frame is 16 + 4 + 4 = 24 bytes.
        for (int cy = 0; cy < h / sub; ++cy)
            for (int cx = 0; cx < w / sub; ++cx)
                f.bytes.push_back(uint8_t(isV ? Vcell(cx, cy) : Ucell(cx, cy)));
    }
    f.expected = [sub](int x, int y) { return Yuv(Luma(x, y), Ucell(x / sub, y / sub), Vcell(x / sub, y / sub)); };
    return f;
}

TEST(YUV, EveryCodeByLayoutAndRowOrder)
{
    struct Case {
        const char* code;
        int w, h;
        TFrame frame;
    };
    std::vector<Case> cases = {
        {"YUY2", 4, 2, Packed("YUY2", 4, 2)},   {"YUNV", 4, 2, Packed("YUY2", 4, 2)},
        {"UYVY", 4, 2, Packed("UYVY", 4, 2)},   {"UYNV", 4, 2, Packed("UYVY", 4, 2)},
        {"cyuv", 4, 2, Packed("UYVY", 4, 2)},   {"YVYU", 4, 2, Packed("YVYU", 4, 2)},
        {"IYU1", 8, 2, Packed("IYU1", 8, 2)},   {"IYU2", 3, 2, Packed("IYU2", 3, 2)},
        {"Y41P", 8, 2, Packed("Y41P", 8, 2)},   {"Y211", 8, 2, Packed("Y211", 8, 2)},
        {"YVU9", 8, 8, Planar(4, true, 8, 8)},  {"YV12", 4, 4, Planar(2, true, 4, 4)},
        {"I420", 4, 4, Planar(2, false, 4, 4)}, {"IYUV", 6, 4, Planar(2, false, 6, 4)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.code);
        const uint32_t fourcc = IEFourCC(c.code[0], c.code[1], c.code[2], c.code[3]);
        EXPECT_EQ(IEYUVFrameSize(fourcc, c.w, c.h), int64_t(c.frame.bytes.size()));
        const TIEYUVLayout layout = IEYUVLayoutOf(fourcc);
        ASSERT_NE(layout.Copier, nullptr);
        // Only Y41P and cyuv are expected to report bottom-up rows for a positive height.
        const bool bottomUpCode = std::string(c.code) == "Y41P" || std::string(c.code) == "cyuv";
        EXPECT_EQ(layout.TopDownWhenPositive, !bottomUpCode);
        // When topDown is false, data row y must land on bitmap row h - 1 - y.
        for (bool topDown : {true, false}) {
            TIEBitmap bmp(c.w, c.h, ie24RGB);
            layout.Copier(c.frame.bytes.data(), &bmp, topDown);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    ASSERT_EQ(bmp.GetPixels_ie24RGB(x, topDown ? y : c.h - 1 - y), c.frame.expected(x, y))
                        << x << "," << y << " topDown " << topDown;
        }
    }
    // A code that is not YUV has no copier, and its frame size is -1.
    EXPECT_EQ(IEYUVLayoutOf(IEFourCC('R', 'G', 'B', ' ')).Copier, nullptr);
    EXPECT_EQ(IEYUVFrameSize(IEFourCC('R', 'G', 'B', ' '), 4, 4), -1);
}

TEST(YUV, FrameSizesOfTheLargestHeadersAreExactOrRefused)
{
    // Header sizes come from files and the clipboard; the largest either
    // give the exact byte count or -1, never a wrapped product.
    const int32_t big = 0x7FFFFFFF;
    const __int128 limit = INT64_MAX;
    struct Case {
        const char* code;
        int group, bytes;  // packed: pixels and bytes a group; planar: bytes 0
    };
    const Case cases[] = {{"YUY2", 2, 4}, {"IYU1", 4, 6}, {"IYU2", 1, 3}, {"Y41P", 8, 12},
                          {"YVU9", 4, 0}, {"I420", 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Packed frames need rows times groups per row, rounded up, times bytes per group, e.g.
        // YUY2 is big x ceil(big / 2) x 4. Planar frames need the luma plane plus two chroma
        // planes of (big / sub) squared. The 128-bit product cannot wrap.
        const __int128 exact = c.bytes ? __int128(big) * ((int64_t(big) + c.group - 1) / c.group) * c.bytes
                                       : __int128(big) * big + 2 * __int128(big / c.group) * (big / c.group);
        EXPECT_EQ(IEYUVFrameSize(IEFourCC(c.code[0], c.code[1], c.code[2], c.code[3]), big, big),
                  exact > limit ? -1 : int64_t(exact));
    }
}

TEST(YUV, I420PlaneOffsets)
{
    // 4 x 4: U at 16, V at 20; rows 0 and 1 share the first chroma row.
    std::vector<uint8_t> f(24, 128);
    // In a 4 x 4 I420 frame the Y plane holds 16 bytes, followed by a 2 x 2 U plane and then a 2 x
    // 2 V plane.
    f[16] = 10;   // U of chroma (0, 0)
    f[20] = 240;  // V of chroma (0, 0)
    TIEBitmap bmp(4, 4, ie24RGB);
    _CopyI420ToBitmap(f.data(), &bmp, true);
    // Pixel (1, 1) lies in chroma cell (0, 0), while pixel (0, 2) lies in cell (0, 1), which still
    // holds 128.
    EXPECT_EQ(bmp.GetPixels_ie24RGB(1, 1), Yuv(128, 10, 240));
    EXPECT_EQ(bmp.GetPixels_ie24RGB(0, 2), Yuv(128, 128, 128));
}

TEST(YUV, PartialGroupsStayInsideTheRow)
{
    // Width 6 with 4-pixel groups: the second group is cut at the row's end
    // (the frame holds two groups a row) and nothing past the bitmap is written.
    const int w = 6, h = 3;
    std::vector<uint8_t> f(size_t(IEYUVFrameSize(IEFourCC('I', 'Y', 'U', '1'), w, h)), 128);
    // Six pixels need two 6-byte groups per row, so 3 rows take 36 bytes.
    EXPECT_EQ(f.size(), size_t(h * 2 * 6));
    TIEBitmap bmp(w, h, ie24RGB);
    _CopyIYU1ToBitmap(f.data(), &bmp, true);
    // Pixel 5 is the last pixel written from the cut second group.
    EXPECT_EQ(bmp.GetPixels_ie24RGB(5, 2), Yuv(128, 128, 128));
    // Odd planar sizes repeat the last chroma sample instead of reading past the plane.
    std::vector<uint8_t> p(size_t(IEYUVFrameSize(IEFourCC('I', '4', '2', '0'), 5, 3)), 100);
    TIEBitmap odd(5, 3, ie24RGB);
    _CopyI420ToBitmap(p.data(), &odd, false);
    // Every byte is 100, so the expected colour is the same whichever chroma sample the last
    // column repeats.
    EXPECT_EQ(odd.GetPixels_ie24RGB(4, 0), Yuv(100, 100, 100));
}

}  // namespace
