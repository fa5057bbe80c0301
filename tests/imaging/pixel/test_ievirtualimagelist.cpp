// The virtual image list: images kept in one temporary file come back as they
// went in, ranges are reused first-fit, at most ten images are mapped, lent
// bitmaps are shared and counted, and the file goes with the list.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/core/vivezuzio_defs_temp.h"
#include "imaging/pixel/ievirtualimagelist.h"
#include "platform/gui/Graphics.h"

namespace {

// The list's temporary files go to a folder of the test's own.
struct TempFolder {
    QTemporaryDir dir;
    // Captures the global temporary path before the constructor overwrites it, so the destructor
    // can put it back and later tests see the original value.
    std::string saved = DefTEMPPATH;
    // Points the list's temporary files at this directory; a list made before this object would
    // put its file elsewhere, so TempFolder must be declared first in each test.
    TempFolder() { DefTEMPPATH = dir.path().toStdString(); }
    ~TempFolder() { DefTEMPPATH = saved; }
    // Counts only plain files in the directory, which is how the tests see whether the list's file
    // exists.
    int Files() const { return int(QDir(dir.path()).entryList(QDir::Files).size()); }
};

// Allocates the bitmap and fills it with a position-dependent pattern so a misplaced byte shows:
// 1-bit pixels are set where (3x + y) mod 5 is 0 or 1, and colour channels take x*9, y*17 and
// x+3y, each wrapped to a byte. Alpha -1 adds nothing; 256 writes 11x + y; any other value is
// written as a constant.
void Fill(TIEBitmap* b, int w, int h, TIEPixelFormat format, int alpha /* -1 none, 256 ramp, else constant */)
{
    b->Allocate(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (format == ie1g)
                b->SetPixels_ie1g(x, y, (x * 3 + y) % 5 < 2);
            else
                b->SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 9), uint8_t(y * 17), uint8_t(x + y * 3)});
        }
    if (alpha < 0)
        return;
    TIEBitmap* a = b->GetAlphaChannel();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a->SetPixels_ie8(x, y, uint8_t(alpha == 256 ? x * 11 + y : alpha));
    // Only the constant 255 marks the channel as Full; the "full alpha" case relies on this,
    // expecting 257 bytes stored yet no alpha channel on the bitmap read back.
    a->Full = alpha == 255;
}

// Pixels and alpha equal.
void ExpectSame(TIEBitmap* a, TIEBitmap* b)
{
    ASSERT_EQ(a->GetWidth(), b->GetWidth());
    ASSERT_EQ(a->GetHeight(), b->GetHeight());
    ASSERT_EQ(a->GetPixelFormat(), b->GetPixelFormat());
    ASSERT_EQ(a->GetHasAlphaChannel(), b->GetHasAlphaChannel());
    // The bits after a 1-bit row's last pixel are nobody's.
    const int bits = a->GetWidth() * a->GetBitCount();
    // Width 37 at 1 bit: bits = 37, 37 % 8 = 5, shift (8 - 5) % 8 = 3, and 0xFF << 3 cast to a
    // byte is 0xF8, so the top five bits of byte 4 are checked after memcmp covers bytes 0 to 3.
    // For whole-byte rows the shift is 0 and the mask goes unused.
    const uint8_t lastMask = uint8_t(0xFF << ((8 - bits % 8) % 8));
    for (int y = 0; y < a->GetHeight(); ++y) {
        const auto* ra = static_cast<const uint8_t*>(a->GetScanLine(y));
        const auto* rb = static_cast<const uint8_t*>(b->GetScanLine(y));
        ASSERT_EQ(0, std::memcmp(ra, rb, size_t(bits / 8))) << "row " << y;
        if (bits % 8) {
            ASSERT_EQ(ra[bits / 8] & lastMask, rb[bits / 8] & lastMask) << "row " << y;
        }
        if (a->GetHasAlphaChannel()) {
            // Alpha rows hold one byte a pixel, so width bytes cover the row without its padding.
            ASSERT_EQ(0, std::memcmp(a->GetAlphaChannel()->GetScanLine(y), b->GetAlphaChannel()->GetScanLine(y),
                                     size_t(a->GetWidth())))
                << "alpha row " << y;
        }
    }
}

}  // namespace

TEST(VirtualImageList, ImagesRoundTripAndTheFileGoesWithTheList)
{
    TempFolder temp;
    struct Case {
        const char* name;
        int w, h;
        TIEPixelFormat format;
        int alpha;
        int64_t size;
        bool alphaBack;
    };
    // Sizes are bytes in the file and follow rows rounded up to four bytes: 8*8*3 = 192; with
    // alpha 192 + 64 + 1 = 257; width 13 gives 39 bytes, rounded to 40, times 5 rows = 200; width
    // 37 at 1 bit gives 5 bytes, rounded to 8, times 6 = 48; the 9x3 case is 3 rows of 4, 3 alpha
    // rows of 12, plus 1.
    const Case cases[] = {
        {"24-bit", 8, 8, ie24RGB, -1, 192, false},
        {"24-bit with alpha", 8, 8, ie24RGB, 256, 257, true},
        {"24-bit, full alpha", 8, 8, ie24RGB, 255, 257, false},
        {"24-bit, odd width", 13, 5, ie24RGB, -1, 5 * 40, false},
        {"1-bit", 37, 6, ie1g, -1, 6 * 8, false},
        {"1-bit with alpha", 9, 3, ie1g, 256, 3 * 4 + 3 * 12 + 1, true},
    };
    {
        TIEVirtualImageList list("ILIST");
        // The list creates its temporary file at this initial size as soon as it is constructed,
        // before any image is added.
        EXPECT_EQ(list.FileSize(), 262144);
        EXPECT_EQ(list.GetImageCount(), 0);
        EXPECT_EQ(temp.Files(), 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TIEBitmap in;
            Fill(&in, c.w, c.h, c.format, c.alpha);
            PIEVirtualImageInfo image = list.AddIEBitmap(&in);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->Size, c.size);
            // ie1g images report 1 bit; the 24-bit cases report 24 whether or not they carry
            // alpha.
            EXPECT_EQ(list.GetImageBitCount(image), c.format == ie1g ? 1 : 24);
            TIEBitmap out;
            list.CopyToIEBitmap(image, &out);
            // Cases that get no alpha back, including the constant-255 one, are compared against
            // the input with its alpha channel dropped.
            if (!c.alphaBack)
                in.RemoveAlphaChannel();
            ExpectSame(&in, &out);
        }
        // Read back after every image has been unmapped and mapped again.
        list.DiscardAll();
        // Image i is expected to match cases[i], so images must stay indexed in the order they
        // were added.
        for (int i = 0; i < list.GetImageCount(); ++i) {
            SCOPED_TRACE(cases[i].name);
            TIEBitmap in, out;
            Fill(&in, cases[i].w, cases[i].h, cases[i].format, cases[i].alpha);
            if (!cases[i].alphaBack)
                in.RemoveAlphaChannel();
            list.CopyToIEBitmap(list.GetImage(i), &out);
            ExpectSame(&in, &out);
        }
    }
    EXPECT_EQ(temp.Files(), 0) << "the temporary file is deleted with the list";
}

TEST(VirtualImageList, OtherFormatsAreStoredAsColourOrRefused)
{
    TempFolder temp;
    TIEVirtualImageList list("ICACHE");
    TIEBitmap grey;
    // A grey source is neither 24-bit nor 1-bit; the list stores it as 24-bit rather than refusing
    // it.
    grey.Allocate(5, 4, ie8g);
    grey.Fill(77);
    PIEVirtualImageInfo image = list.AddIEBitmap(&grey);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(list.GetImageBitCount(image), 24);
    TIEBitmap out;
    list.CopyToIEBitmap(image, &out);
    ASSERT_EQ(out.GetPixelFormat(), ie24RGB);
    const TRGB c = out.GetPixels_ie24RGB(4, 3);
    // Only the sum is checked, so any conversion that spreads grey 77 over the three channels with
    // a total of 231 passes.
    EXPECT_EQ(c.r + c.g + c.b, 3 * 77);

    TBitmap paletted;
    paletted.SetPixelFormat(pf8bit);
    paletted.SetSize(6, 6);
    // An 8-bit paletted framework bitmap is refused.
    EXPECT_EQ(list.AddBitmapRect(&paletted, 0, 0, 4, 4), nullptr);
    TBitmap colour;
    colour.SetPixelFormat(pf24bit);
    colour.SetSize(6, 6);
    // This colour value is expected to read back as red 255 and blue 0.
    colour.Canvas()->Brush.Color = 0x0000FF;
    colour.Canvas()->FillRect(TRect{0, 0, 6, 6});
    // The rectangle starts at (1,1) and is 4 wide and 3 high, so pixel (3,2) of the copy comes
    // from inside the filled source.
    PIEVirtualImageInfo rect = list.AddBitmapRect(&colour, 1, 1, 4, 3);
    ASSERT_NE(rect, nullptr);
    list.CopyToIEBitmap(rect, &out);
    ASSERT_EQ(out.GetWidth(), 4);
    EXPECT_EQ(out.GetPixels_ie24RGB(3, 2).r, 255);
    EXPECT_EQ(out.GetPixels_ie24RGB(3, 2).b, 0);
    // Zero width is refused, and so is an 8-bit grey blank image, though 24-bit blank images are
    // accepted.
    EXPECT_EQ(list.AddBlankImage(0, 5, 24, ie24RGB, false), nullptr);
    EXPECT_EQ(list.AddBlankImage(5, 5, 8, ie8g, false), nullptr);
}

TEST(VirtualImageList, AtMostTenMappedTheLeastRecentlyUsedGoingFirst)
{
    TempFolder temp;
    TIEVirtualImageList list("ILIST");
    // Ten blank images fill the mapped set exactly; the two added later force two unmaps.
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(list.AddBlankImage(8, 8, 24, ie24RGB, false), nullptr);
    EXPECT_EQ(list.MappedCount(), 10);
    // Mapping image 0 again makes it the most recently used, so the two unmaps that follow take
    // images 1 and 2 instead.
    ASSERT_NE(list.GetImageBits(list.GetImage(0)), nullptr);  // now the most recent
    list.AddBlankImage(8, 8, 24, ie24RGB, false);
    list.AddBlankImage(8, 8, 24, ie24RGB, false);
    EXPECT_EQ(list.MappedCount(), 10);
    // Bits is null for an image that is not mapped; image 3 and the newest, 11, stay mapped.
    EXPECT_NE(list.GetImage(0)->Bits, nullptr);
    EXPECT_EQ(list.GetImage(1)->Bits, nullptr);
    EXPECT_EQ(list.GetImage(2)->Bits, nullptr);
    EXPECT_NE(list.GetImage(3)->Bits, nullptr);
    EXPECT_NE(list.GetImage(11)->Bits, nullptr);
}

// Images larger than the growth step grow the file while earlier ones stay
// mapped: their pixels survive the growth and their write-back; the file
// shrinks again when the last image goes.
TEST(VirtualImageList, GrowingTheFileKeepsMappedImages)
{
    TempFolder temp;
    TIEVirtualImageList list("ILIST");
    // Each image is about 400 * 300 * 3 = 360000 bytes, more than the initial file size, so each
    // add grows the file while the earlier images stay mapped.
    for (int i = 0; i < 3; ++i) {
        TIEBitmap in;
        Fill(&in, 400 + i, 300, ie24RGB, -1);
        ASSERT_NE(list.AddIEBitmap(&in), nullptr);
    }
    const int64_t grown = list.FileSize();
    // 3 * 400 * 300 * 3 = 1080000 bytes, a lower bound for three images of width 400 or more.
    EXPECT_GT(grown, 3 * 400 * 300 * 3);
    EXPECT_EQ(list.MappedCount(), 3);
    // Unmapping everything makes the later reads come from the file, including pixels written
    // before and during growth.
    list.DiscardAll();
    for (int i = 0; i < 3; ++i) {
        TIEBitmap in, out;
        Fill(&in, 400 + i, 300, ie24RGB, -1);
        list.CopyToIEBitmap(list.GetImage(i), &out);
        ExpectSame(&in, &out);
    }
    while (list.GetImageCount() > 0)
        list.Delete(list.GetImage(0));
    EXPECT_LT(list.FileSize(), grown);
}

TEST(VirtualImageList, FreeRangesAreReusedFirstFit)
{
    TempFolder temp;
    TIEVirtualImageList list("ILIST");
    PIEVirtualImageInfo a = list.AddBlankImage(8, 8, 24, ie24RGB, false);      // 192 bytes
    PIEVirtualImageInfo b = list.AddBlankImage(16, 16, 24, ie24RGB, false);    // 768
    PIEVirtualImageInfo keep = list.AddBlankImage(8, 8, 24, ie24RGB, false);
    ASSERT_TRUE(a && b && keep);
    // With the three images packed back to back, the used end is their sum, 1152.
    const int64_t posA = a->Position, posB = b->Position, end = list.UsedEnd();
    EXPECT_EQ(end, 192 + 768 + 192);
    // Deleting A and B leaves two free ranges below keep, so the used end does not move back.
    list.Delete(a);
    list.Delete(b);
    EXPECT_EQ(list.AddBlankImage(8, 8, 24, ie24RGB, false)->Position, posA);    // the first that fits
    // 12*12*3 = 432 does not fit A's 192, which is taken anyway, so it goes to the start of B's
    // range.
    EXPECT_EQ(list.AddBlankImage(12, 12, 24, ie24RGB, false)->Position, posB);  // 432 in B's 768
    // B's leftover 768 - 432 = 336 bytes is not offered to this 192-byte image; it goes to the old
    // end instead.
    EXPECT_EQ(list.AddBlankImage(8, 8, 24, ie24RGB, false)->Position, end);     // nothing free is left
    EXPECT_EQ(list.UsedEnd(), end + 192);
    while (list.GetImageCount() > 0)
        list.Delete(list.GetImage(0));
    // Once the last image goes, the used end falls to zero and the file returns to its initial
    // size without being removed.
    EXPECT_EQ(list.UsedEnd(), 0);
    EXPECT_EQ(list.FileSize(), 262144);
    EXPECT_EQ(temp.Files(), 1);
}

TEST(VirtualImageList, LentBitmapsAreSharedCountedAndWrittenBack)
{
    TempFolder temp;
    TIEVirtualImageList list("ILIST");
    TIEBitmap in;
    // Large enough that a bitmap of the library's default placement would be
    // file-backed: the lent one must still hold its rows in one block.
    Fill(&in, 600, 400, ie24RGB, -1);
    // 600 * 3 = 1800 bytes a row, already a multiple of four, so the rows in the list's block lie
    // without gaps.
    PIEVirtualImageInfo image = list.AddIEBitmap(&in);
    ASSERT_NE(image, nullptr);
    // GetBitmap lends a bitmap over the image's pixels; a second call returns the same object, and
    // each call is matched by one ReleaseBitmap.
    TIEBitmap* lent = list.GetBitmap(image);
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(list.GetBitmap(image), lent);
    EXPECT_TRUE(image->Lent);
    // Rows are stored bottom-up: row i of the block is row 399 - i of the input.
    const auto* bits = static_cast<const uint8_t*>(list.GetImageBits(image));
    ASSERT_NE(bits, nullptr);
    for (int i = 0; i < 400; ++i)  // bottom row first, 1800 bytes a row
        ASSERT_EQ(0, std::memcmp(bits + 1800 * i, in.GetScanLine(399 - i), 1800)) << "row " << i;

    lent->SetPixels_ie24RGB(0, 0, TRGB{1, 2, 3});
    list.ReleaseBitmap(lent, true);
    EXPECT_TRUE(image->Lent) << "one release of two";
    // After both releases the change made through the lent bitmap reads back from the list, while
    // the neighbouring pixel keeps its input value.
    list.ReleaseBitmap(lent, false);
    EXPECT_FALSE(image->Lent);
    TIEBitmap out;
    list.CopyToIEBitmap(image, &out);
    EXPECT_EQ(out.GetPixels_ie24RGB(0, 0).g, 2);
    EXPECT_EQ(out.GetPixels_ie24RGB(1, 0).g, in.GetPixels_ie24RGB(1, 0).g);
}

TEST(VirtualImageList, AnImageThatCannotBeMappedSharesNoBytes)
{
    TempFolder temp;
    // A folder that does not exist under the test directory makes file creation fail; TempFolder
    // still restores the original path at the end.
    DefTEMPPATH = temp.dir.path().toStdString() + "/missing";  // the file cannot be made
    TIEVirtualImageList list("ILIST");
    EXPECT_EQ(list.AddBlankImage(8, 8, 24, ie24RGB, false), nullptr);
    // The failed add still claims its 192 bytes, so the next image starts after them.
    EXPECT_EQ(list.UsedEnd(), 192);
    EXPECT_EQ(list.AddBlankImage(16, 8, 24, ie24RGB, false), nullptr);
    // 16 * 8 * 3 = 384.
    EXPECT_EQ(list.UsedEnd(), 192 + 384) << "the failed image keeps its range";
    EXPECT_EQ(list.GetImageCount(), 0);
}
