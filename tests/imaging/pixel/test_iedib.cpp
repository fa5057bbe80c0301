/*
 * Checks three pieces of the DIB layer. TIEDibbitmap allocates 1- and 24-bit sections with
 * top-down rows and exposes a canvas that draws into those rows, and its contents copy into other
 * sections and framework bitmaps. TIEWorkBitmap is a plain block with bottom-up rows and typed
 * pixel pointers, and it keeps its block when reallocated at the same size. IEBitmapMapXCopy moves
 * a rectangle between a raw buffer and a TBitmap in either direction, reversing row order and
 * expanding 1-bit pixels into 24-bit buffers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/pixel/iedib.h"
#include "platform/gui/Graphics.h"

TEST(IEDibbitmap, AllocatesOnlyOneAndTwentyFourBitSections)
{
    TIEDibbitmap dib;
    // An 8-bit grey request is refused: the object stays empty with format ienull.
    dib.Allocate(10, 10, ie8g);
    EXPECT_TRUE(dib.IsEmpty());
    EXPECT_EQ(dib.GetPixelFormat(), ienull);

    dib.Allocate(3, 2, ie24RGB);
    ASSERT_FALSE(dib.IsEmpty());
    EXPECT_EQ(dib.GetPixelFormat(), ie24RGB);
    // Three 24-bit pixels take 9 bytes, padded to 12 on a four-byte boundary; two rows make the
    // 24-byte image.
    EXPECT_EQ(dib.GetRowLen(), 12);
    // Rows are stored top-down, and the header says so.
    EXPECT_EQ(dib.GetBitmapInfo().bmiHeader.biHeight, -2);
    EXPECT_EQ(dib.GetBitmapInfo().bmiHeader.biSizeImage, 24u);
    EXPECT_EQ(static_cast<uint8_t*>(dib.GetScanLine(1)), dib.GetBits() + 12);
    // Row 2 is past the last row of a two-row image, so GetScanLine returns null.
    EXPECT_EQ(dib.GetScanLine(2), nullptr);

    // A zero size keeps the section that is there.
    uint8_t* bits = dib.GetBits();
    dib.AllocateBits(0, 5, 24);
    EXPECT_EQ(dib.GetBits(), bits);
    EXPECT_EQ(dib.GetWidth(), 3);

    dib.Allocate(17, 4, ie1g);
    EXPECT_EQ(dib.GetPixelFormat(), ie1g);
    // Seventeen 1-bit pixels need 3 bytes, padded to 4.
    EXPECT_EQ(dib.GetRowLen(), 4);
    // The 1-bit header carries a colour table whose entry 1 is white. GetPaletteLen still reports
    // 0, and an index past it reads red 0.
    EXPECT_EQ(dib.GetBitmapInfo().bmiColors[1].rgbRed, 255);
    EXPECT_EQ(dib.GetPaletteLen(), 0);
    EXPECT_EQ(dib.GetPalette(5).r, 0);

    // Freeing resets the width to 0 and drops the canvas.
    dib.FreeBits();
    EXPECT_TRUE(dib.IsEmpty());
    EXPECT_EQ(dib.GetWidth(), 0);
    EXPECT_EQ(dib.GetCanvas(), nullptr);
}

TEST(IEDibbitmap, CanvasDrawsIntoTheRowsAndCopiesFollow)
{
    TIEDibbitmap dib;
    dib.AllocateBits(6, 4, 24);
    TCanvas* canvas = dib.GetCanvas();
    ASSERT_NE(canvas, nullptr);
    canvas->Brush.Color = clBlack;
    // The second rectangle covers x 1 and 2 on row 2 only. In BGR order x 1 starts at byte 3, so
    // its red byte is byte 5 and its blue byte is byte 3, while row 1 stays black.
    canvas->FillRect(TRect{0, 0, 6, 4});
    canvas->Brush.Color = static_cast<TColor>(0x0000FF);  // red
    canvas->FillRect(TRect{1, 2, 3, 3});
    auto* row2 = static_cast<uint8_t*>(dib.GetScanLine(2));
    EXPECT_EQ(row2[3 + 2], 255);  // x = 1, red byte
    EXPECT_EQ(row2[3 + 0], 0);
    EXPECT_EQ(static_cast<uint8_t*>(dib.GetScanLine(1))[3 + 2], 0);

    TIEDibbitmap copy;
    copy.Assign(&dib);
    ASSERT_EQ(copy.GetHeight(), 4);
    // Twelve bytes per row times four rows compares the whole image.
    EXPECT_EQ(std::memcmp(copy.GetBits(), dib.GetBits(), 12u * 4), 0);
    TBitmap other;
    copy.Assign(&other);  // not a section: nothing
    EXPECT_EQ(copy.GetWidth(), 6);

    TBitmap fb;
    // The copy becomes a 24-bit framework bitmap of the same size, whose colours read back as
    // drawn.
    dib.CopyToTBitmap(&fb);
    EXPECT_EQ(fb.PixelFormat(), pf24bit);
    EXPECT_EQ(fb.Width(), 6);
    EXPECT_EQ(fb.PixelColor(1, 2), static_cast<TColor>(0x0000FF));
    EXPECT_EQ(fb.PixelColor(1, 1), clBlack);
}

TEST(IEWorkBitmap, RowsAreBottomUpAndTheBlockSurvivesTheSameSize)
{
    TIEWorkBitmap w(10, 3, 1);
    ASSERT_NE(w.Bits(), nullptr);
    // Ten 1-bit pixels need 2 bytes, padded to 4, so the three rows sit at offsets 0, 4 and 8.
    EXPECT_EQ(w.RowLen(), 4);
    std::memset(w.Bits(), 0, 12);
    w.SetBit(0, 9, 1);
    // The top row is the last in memory; bit 9 is mask 64 of its second byte.
    EXPECT_EQ(w.Bits()[8 + 1], 64);
    w.SetBit(0, 9, 0);
    EXPECT_EQ(w.Bits()[8 + 1], 0);

    // The GetP accessors take the row first and step by the size of their own type, not by the
    // bitmap's bit depth. With 12-byte rows and row 0 last in memory, byte (0, 0) is at 12, RGB
    // (1, 2) is at 2 x 3 = 6, and double (0, 1) is at 12 + 8.
    TIEWorkBitmap f(3, 2, 32);
    *f.GetPSingle(1, 2) = 0.25f;
    *f.GetPByte(0, 0) = 7;
    uint8_t* block = f.Bits();
    // The same size keeps the block and its contents, so the float written before is still there.
    f.AllocateBits(3, 2, 32);
    EXPECT_EQ(f.Bits(), block);
    EXPECT_EQ(*f.GetPSingle(1, 2), 0.25f);
    EXPECT_EQ(f.GetPByte(0, 0), f.Bits() + 12);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(f.GetPRGB(1, 2)), f.Bits() + 6);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(f.GetPDouble(0, 1)), f.Bits() + 12 + 8);

    // A zero width frees the block, and constructing with zero size allocates none.
    f.AllocateBits(0, 2, 8);
    EXPECT_EQ(f.Bits(), nullptr);
    EXPECT_EQ(f.Width(), 0);
    TIEWorkBitmap none(0, 0, 8);
    EXPECT_EQ(none.Bits(), nullptr);
}

TEST(IEBitmapMapXCopy, RoundTripsUpsideDownThroughEachFormat)
{
    for (TPixelFormat pf : {pf24bit, pf8bit, pf1bit}) {
        SCOPED_TRACE(pf);
        TBitmap b;
        b.SetPixelFormat(pf);
        b.SetSize(12, 5);
        const int32_t bpp = PixelFormatBits(pf);
        // A buffer of 10 x 4 with a pattern; rectangle of 6 x 3 from (2, 1).
        const uint32_t rowLen = 40;
        std::vector<uint8_t> data(rowLen * 4);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i * 37 + 11);
        // Direction 0 writes from buffer to bitmap: the buffer rectangle at (2, 1) goes to the
        // bitmap rectangle at (3, 1), 6 by 3, with rows reversed. At 24 bits bitmap x 3 is byte 9
        // and buffer x 2 is byte 6, with 18 bytes each. At 8 bits the offsets are 3 and 2, and at
        // 1 bit each pixel is compared bit by bit from the high bit.
        IEBitmapMapXCopy(data.data(), rowLen, bpp, &b, 2, 1, 3, 1, 6, 3, 0);
        // Buffer row 1 lands on bitmap row 1 + 3 - 1.
        auto* brow = static_cast<uint8_t*>(b.ScanLine(3));
        if (pf == pf24bit)
            EXPECT_EQ(std::memcmp(brow + 9, &data[rowLen + 6], 18), 0);
        else if (pf == pf8bit)
            EXPECT_EQ(std::memcmp(brow + 3, &data[rowLen + 2], 6), 0);
        else {
            for (int x = 0; x < 6; ++x) {
                EXPECT_EQ(bool(brow[(3 + x) / 8] & (0x80 >> ((3 + x) % 8))),
                          bool(data[rowLen + (2 + x) / 8] & (0x80 >> ((2 + x) % 8))));
            }
        }

        std::vector<uint8_t> back(data.size(), 0);
        // Direction 1 copies the same rectangle back, and rows 1 to 3 must match the original
        // bytes. For 1 bit, bytesFrom and count are 0, so pixels 2 to 7 of byte 0 are compared as
        // single bits.
        IEBitmapMapXCopy(back.data(), rowLen, bpp, &b, 2, 1, 3, 1, 6, 3, 1);
        for (int j = 1; j <= 3; ++j) {
            const int bytesFrom = bpp * 2 / 8, count = bpp * 6 / 8;
            if (pf != pf1bit) {
                EXPECT_EQ(std::memcmp(&back[j * rowLen + bytesFrom], &data[j * rowLen + bytesFrom], count), 0);
            } else {
                for (int x = 2; x < 8; ++x)
                    EXPECT_EQ(back[j * rowLen + x / 8] & (0x80 >> x), data[j * rowLen + x / 8] & (0x80 >> x));
            }
        }
        // Any other direction copies nothing.
        std::vector<uint8_t> untouched(data.size(), 0);
        IEBitmapMapXCopy(untouched.data(), rowLen, bpp, &b, 0, 0, 0, 0, 6, 3, 2);
        EXPECT_EQ(untouched, std::vector<uint8_t>(data.size(), 0));
    }
}

TEST(IEBitmapMapXCopy, OneBitIntoATwentyFourBitBufferExpands)
{
    TBitmap b;
    b.SetPixelFormat(pf1bit);
    b.SetSize(8, 2);
    static_cast<uint8_t*>(b.ScanLine(0))[0] = 0xA0;  // pixels 0 and 2 set
    static_cast<uint8_t*>(b.ScanLine(1))[0] = 0x00;
    std::vector<uint8_t> data(2 * 24, 7);
    // Direction 1 fills a 4 by 2 rectangle of a buffer with 24-byte rows. Each set bit becomes
    // three bytes of 255 and each clear bit three zeros, with bitmap row 0 landing in buffer row
    // 1.
    IEBitmapMapXCopy(data.data(), 24, 24, &b, 0, 0, 0, 0, 4, 2, 1);
    // Buffer row 1 is bitmap row 0.
    const std::vector<uint8_t> expect = {255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 24, data.begin() + 36), expect);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 12), std::vector<uint8_t>(12, 0));
    // Only 4 x 3 = 12 bytes of each row are written, so byte 12 keeps its fill of 7.
    EXPECT_EQ(data[12], 7);
}
