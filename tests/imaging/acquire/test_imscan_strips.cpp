// Memory-transfer strips into bitmaps: each depth, native or converted, and
// strips that do not fit the bitmap or their own buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/acquire/imscan.h"
#include "imaging/core/iebitmap.h"

namespace {

TW_IMAGEMEMXFER Strip(uint32_t BytesPerRow, uint32_t Columns, uint32_t Rows, uint32_t X, uint32_t Y, uint32_t Written)
{
    TW_IMAGEMEMXFER s{};
    s.BytesPerRow = BytesPerRow;
    s.Columns = Columns;
    s.Rows = Rows;
    s.XOffset = X;
    s.YOffset = Y;
    s.BytesWritten = Written;
    return s;
}

const uint8_t* Row(TIEBitmap& B, int Y)
{
    return static_cast<const uint8_t*>(B.GetScanLine(Y));
}

}  // namespace

TEST(TwainStrips, EachDepthNativeOrConverted)
{
    {
        // 1-bit at XOffset 3.
        TIEBitmap b(16, 1, ie1g);
        std::memset(b.GetScanLine(0), 0, 2);
        const uint8_t src[] = {0xF0};
        IETW_CopyStrip(&b, 1, false, Strip(1, 4, 1, 3, 0, 1), src, 1);
        EXPECT_EQ(Row(b, 0)[0], 0x1E);
    }
    {
        TIEBitmap b(2, 1, ie24RGB);
        const uint8_t src[] = {7, 200};
        IETW_CopyStrip(&b, 8, false, Strip(2, 2, 1, 0, 0, 2), src, 2);
        EXPECT_EQ(std::vector<uint8_t>(Row(b, 0), Row(b, 0) + 6), (std::vector<uint8_t>{7, 7, 7, 200, 200, 200}));
    }
    {
        // 16-bit 600: its high byte 2, or 600 kept in a 16-bit grey bitmap.
        const uint16_t v = 600;
        uint8_t src[2];
        std::memcpy(src, &v, 2);
        TIEBitmap b(1, 1, ie24RGB);
        IETW_CopyStrip(&b, 16, false, Strip(2, 1, 1, 0, 0, 2), src, 2);
        EXPECT_EQ(Row(b, 0)[0], 2);
        TIEBitmap n(1, 1, ie16g);
        IETW_CopyStrip(&n, 16, true, Strip(2, 1, 1, 0, 0, 2), src, 2);
        uint16_t got;
        std::memcpy(&got, Row(n, 0), 2);
        EXPECT_EQ(got, 600);
    }
    {
        // RGB arrives, BGR is stored.
        TIEBitmap b(1, 1, ie24RGB);
        const uint8_t src[] = {10, 20, 30};
        IETW_CopyStrip(&b, 24, false, Strip(3, 1, 1, 0, 0, 3), src, 3);
        EXPECT_EQ(std::vector<uint8_t>(Row(b, 0), Row(b, 0) + 3), (std::vector<uint8_t>{30, 20, 10}));
    }
    {
        // 48-bit: the high bytes, or the words unchanged.
        const uint16_t words[] = {0x1011, 0x2022, 0x3033};
        uint8_t src[6];
        std::memcpy(src, words, 6);
        TIEBitmap b(1, 1, ie24RGB);
        IETW_CopyStrip(&b, 48, false, Strip(6, 1, 1, 0, 0, 6), src, 6);
        EXPECT_EQ(std::vector<uint8_t>(Row(b, 0), Row(b, 0) + 3), (std::vector<uint8_t>{0x30, 0x20, 0x10}));
        TIEBitmap n(1, 1, ie48RGB);
        IETW_CopyStrip(&n, 48, true, Strip(6, 1, 1, 0, 0, 6), src, 6);
        EXPECT_EQ(std::memcmp(Row(n, 0), src, 6), 0);
    }
}

// Rows wide enough for the vector kernels, ending at the bitmap's last byte
// (row 0 ends the pixel block): each pixel where the plain rule puts it.
TEST(TwainStrips, WideRowsConvertedPixelByPixel)
{
    constexpr int kX = 5, kCols = 203, kWidth = kX + kCols;
    std::vector<uint8_t> src(size_t(kCols) * 6);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i * 7 + 3);
    for (const int bpp : {8, 24, 48}) {
        SCOPED_TRACE(bpp);
        const uint32_t bpr = uint32_t(kCols * bpp / 8);
        TIEBitmap b(kWidth, 1, ie24RGB);
        std::memset(b.GetScanLine(0), 0xEE, size_t(kWidth) * 3);
        IETW_CopyStrip(&b, bpp, false, Strip(bpr, kCols, 1, kX, 0, bpr), src.data(), bpr);
        const uint8_t* row = Row(b, 0);
        EXPECT_EQ(row[kX * 3 - 1], 0xEE);  // left of XOffset untouched
        for (int i = 0; i < kCols; ++i) {
            uint8_t want[3];
            if (bpp == 8)
                want[0] = want[1] = want[2] = src[size_t(i)];
            else if (bpp == 24)
                want[0] = src[size_t(i) * 3 + 2], want[1] = src[size_t(i) * 3 + 1], want[2] = src[size_t(i) * 3];
            else
                want[0] = src[size_t(i) * 6 + 5], want[1] = src[size_t(i) * 6 + 3], want[2] = src[size_t(i) * 6 + 1];
            ASSERT_EQ(std::memcmp(row + (kX + i) * 3, want, 3), 0) << "pixel " << i;
        }
    }
}

TEST(TwainStrips, StripsAreClippedToTheBitmapAndTheirBytes)
{
    TIEBitmap b(4, 3, ie24RGB);
    for (int y = 0; y < 3; ++y)
        std::memset(b.GetScanLine(y), 0xEE, 12);
    const std::vector<uint8_t> src(64 * 3 * 8, 0x11);
    // Columns past the width, rows past the height.
    IETW_CopyStrip(&b, 24, false, Strip(64 * 3, 64, 8, 2, 1, uint32_t(src.size())), src.data(), src.size());
    EXPECT_EQ(Row(b, 0)[6], 0xEE);
    EXPECT_EQ(Row(b, 1)[5], 0xEE);
    EXPECT_EQ(Row(b, 1)[6], 0x11);
    EXPECT_EQ(Row(b, 2)[11], 0x11);
    // A relative offset before row 0 skips those rows: the strip at 100
    // with base 101 starts one row up.
    std::memset(b.GetScanLine(0), 0xEE, 12);
    IETW_CopyStrip(&b, 24, false, Strip(12, 4, 2, 0, 100, 24), src.data(), 24, 101);
    EXPECT_EQ(Row(b, 0)[0], 0x11);
    // A first strip at YOffset 100 lands on row 0.
    std::memset(b.GetScanLine(0), 0xEE, 12);
    IETW_CopyStrip(&b, 24, false, Strip(12, 4, 1, 0, 100, 12), src.data(), 12, 100);
    EXPECT_EQ(Row(b, 0)[0], 0x11);
    // BytesWritten and the buffer bound what is read: only whole rows that
    // were written.
    for (int y = 0; y < 3; ++y)
        std::memset(b.GetScanLine(y), 0xEE, 12);
    IETW_CopyStrip(&b, 24, false, Strip(12, 4, 3, 0, 0, 20), src.data(), 64);
    EXPECT_EQ(Row(b, 0)[0], 0x11);
    EXPECT_EQ(Row(b, 1)[0], 0xEE);
    IETW_CopyStrip(&b, 24, false, Strip(12, 4, 3, 0, 0, 36), src.data(), 12);
    EXPECT_EQ(Row(b, 1)[0], 0xEE);
    // A row shorter than its columns copies what the row holds; an offset
    // past the width, an unknown depth or a bitmap of another format nothing.
    IETW_CopyStrip(&b, 24, false, Strip(3, 4, 1, 0, 2, 3), src.data(), 3);
    EXPECT_EQ(Row(b, 2)[0], 0x11);
    std::memset(b.GetScanLine(2), 0xEE, 12);
    IETW_CopyStrip(&b, 24, false, Strip(3, 4, 1, 0, 2, 3), src.data(), 3);
    EXPECT_EQ(Row(b, 2)[3], 0xEE);
    IETW_CopyStrip(&b, 24, false, Strip(12, 4, 1, 9, 2, 12), src.data(), 12);
    IETW_CopyStrip(&b, 32, false, Strip(16, 4, 1, 0, 2, 16), src.data(), 16);
    IETW_CopyStrip(&b, 1, false, Strip(1, 4, 1, 0, 2, 1), src.data(), 1);
    EXPECT_EQ(Row(b, 2)[6], 0xEE);
}
