// Utility conversions: angles, fitting, colour and boolean text, GUIDs, YCbCr,
// grey colour tables, the Bezier and the index-driven quicksort.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <random>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_values.h"
#include "platform/base/NumberText.h"

TEST(IEUtilsValues, Geometry)
{
    constexpr double pi = std::numbers::pi;
    EXPECT_DOUBLE_EQ(IEArcCos(0), pi / 2);
    EXPECT_DOUBLE_EQ(IEArcCos(1), 0);
    EXPECT_DOUBLE_EQ(IEArcCos(-1), pi);  // a half turn, not 0
    // The expected values fit the angle between the step from the first point to the second and
    // the step from the second to the third: (1,0) then (0,1) is a quarter turn, (1,0) then (4,0)
    // is none, and (4,0) then (-4,0) is a half turn.
    EXPECT_DOUBLE_EQ(IEAngle(0, 0, 1, 0, 1, 1), pi / 2);
    EXPECT_DOUBLE_EQ(IEAngle(0, 0, 1, 0, 5, 0), 0);
    EXPECT_DOUBLE_EQ(IEAngle(0, 0, 4, 0, 0, 0), pi);  // a U-turn
    EXPECT_DOUBLE_EQ(IEAngle(0, 0, 0, 0, 5, 0), 0);   // zero-length vector

    // Each row is a source size, a bounding box and the expected size. The source is scaled by one
    // factor to fit the box: 200x100 into 50x50 by 0.25 gives 50x25, 10x20 into 100x100 is
    // enlarged by 5 to 50x100, and 1x1000 into 10x10 keeps a width of 1 rather than 0.01.
    struct Fit {
        int sw, sh, mw, mh, w, h;
    } fits[] = {{200, 100, 50, 50, 50, 25}, {1, 1000, 10, 10, 1, 10}, {10, 20, 100, 100, 50, 100}};
    for (const Fit& f : fits) {
        // -7 marks outputs that the call has not written.
        int32_t w = -7, h = -7;
        IEFitResample(f.sw, f.sh, f.mw, f.mh, w, h);
        EXPECT_EQ(w, f.w);
        EXPECT_EQ(h, f.h);
    }
    int32_t w = -7, h = -7;
    // A zero source width writes nothing, so the sentinel survives.
    IEFitResample(0, 10, 50, 50, w, h);
    EXPECT_EQ(w, -7);

    TRect r{5, 5, 6, 6};
    // The rectangle grows to take in the point (2, 9): its left drops from 5 to 2 and its bottom
    // rises from 6 to 9, while the other sides already cover the point.
    IESetplim(r, 2, 9);
    EXPECT_EQ(r, Rect(2, 5, 6, 9));

    // A straight Bezier: points at t = 1/3, 2/3, 1; the start is not among them.
    TPoint pts[3];
    // The controls are evenly spaced in x, so x runs as 30t and the points land on 10, 20 and 30.
    IEBezier2D4Controls(Point(0, 0), Point(10, 0), Point(20, 0), Point(30, 3), pts, 3);
    EXPECT_EQ(pts[0].X, 10);
    EXPECT_EQ(pts[1].X, 20);
    EXPECT_EQ(pts[2], Point(30, 3));
}

TEST(IEUtilsValues, TextForms)
{
    // Blanks around the numbers are skipped, and the text written back has no blanks.
    TRGB c = IEstr2rgb(" 10 , 20 ,30");
    EXPECT_EQ(c.r, 10);
    EXPECT_EQ(c.g, 20);
    EXPECT_EQ(c.b, 30);
    EXPECT_EQ(IErgb2str(c), "10,20,30");
    struct Case {
        const char* text;
        int r, g, b;
    } cases[] = {{"5", 5, 0, 0}, {"a,300,-4", 0, 255, 0}, {"", 0, 0, 0}, {"1,2,3,4", 1, 2, 3}, {",,9", 0, 0, 9}};
    for (const Case& k : cases) {
        TRGB v = IEstr2rgb(k.text);
        EXPECT_EQ(v.r, k.r) << k.text;
        EXPECT_EQ(v.g, k.g) << k.text;
        EXPECT_EQ(v.b, k.b) << k.text;
    }
    // Only these exact forms read as true; a longer text such as "11" or another word such as
    // "yes" is false.
    for (const char* t : {"t", "T", "true", "TRUE", "1"})
        EXPECT_TRUE(IEstr2bool(t)) << t;
    for (const char* t : {"yes", "0", "", "f", "11"})
        EXPECT_FALSE(IEstr2bool(t)) << t;
    EXPECT_EQ(IEbool2str(true), "1");
    EXPECT_EQ(IEbool2str(false), "0");

    // Tab, DEL and 0x01 are dropped while the two bytes of the UTF-8 é stay. The literal is split
    // after \x7f so that the following c is not read as another hex digit.
    EXPECT_EQ(IERemoveCtrlChars(std::string("a\tb\x7f" "c\x01\xc3\xa9", 8)), "abc\xc3\xa9");
    // The decimal separator is process-wide, so it is saved and put back; the output uses '.' even
    // when the setting says ','.
    TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = ',';
    EXPECT_EQ(IEFloatToStr(1.5), "1.5");
    FormatSettings() = saved;
    // The flag chooses whether the bytes are swapped; without it the value comes back as given.
    EXPECT_EQ(IECSwapWord(0x1234, true), 0x3412);
    EXPECT_EQ(IECSwapWord(0x1234, false), 0x1234);
    EXPECT_EQ(IECSwapDWord(0x12345678, true), 0x78563412u);

    // A weight of 700 maps to bold and a set underline flag to underline; a null pointer gives no
    // styles.
    TLogFont lf;
    lf.lfWeight = 700;
    lf.lfUnderline = 1;
    EXPECT_EQ(IEExtractStylesFromLogFont(&lf), FontStyleBit(fsBold) | FontStyleBit(fsUnderline));
    EXPECT_EQ(IEExtractStylesFromLogFont(nullptr), 0);
}

TEST(IEUtilsValues, GuidText)
{
    // The text form is lower-case hex in braces, grouped 8-4-4-4-12, with the last eight bytes
    // split two and six; parsing accepts upper case too.
    TGUID g{0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
    std::string s = IEConvertGUIDToString(g);
    EXPECT_EQ(s, "{0123abcd-4567-89ef-fedc-ba9876543210}");
    TGUID back;
    ASSERT_TRUE(IEConvertStringToGUID(s, back));
    EXPECT_TRUE(back == g);
    ASSERT_TRUE(IEConvertStringToGUID("{0123ABCD-4567-89EF-FEDC-BA9876543210}", back));
    EXPECT_TRUE(back == g);
    // Malformed texts are refused before anything is read.
    for (const char* bad : {"", "{0123abcd-4567-89ef-fedc-ba98765432}", "{0123abcd-4567-89ef-fedc-ba98765432100}",
                            "{0123abcg-4567-89ef-fedc-ba9876543210}", "{0123abcd+4567-89ef-fedc-ba9876543210}",
                            "(0123abcd-4567-89ef-fedc-ba9876543210)"}) {
        // D1 staying 1 shows that a refused text writes nothing into the output.
        TGUID untouched{1, 2, 3, {}};
        EXPECT_FALSE(IEConvertStringToGUID(bad, untouched)) << bad;
        EXPECT_EQ(untouched.D1, 1u);
    }
}

TEST(IEUtilsValues, YCbCrRoundTrip)
{
    uint8_t y, cb, cr;
    TRGB white{255, 255, 255};
    // White has full luma and neutral chroma at the mid value 128.
    IERGB2YCbCr(white, y, cb, cr);
    EXPECT_EQ(y, 255);
    EXPECT_EQ(cb, 128);
    EXPECT_EQ(cr, 128);
    // A fixed seed keeps the 2000 random colours the same on each run.
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; i++) {
        TRGB c{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
        IERGB2YCbCr(c, y, cb, cr);
        TRGB back;
        IEYCbCr2RGB(back, y, cb, cr);
        // Both ways truncate, and blue and red carry Cb and Cr scaled by up
        // to 1.772, so a channel may come back up to 3 levels off.
        EXPECT_LE(std::abs(back.r - c.r), 3);
        EXPECT_LE(std::abs(back.g - c.g), 3);
        EXPECT_LE(std::abs(back.b - c.b), 3);
    }
    TRGB clamped;
    // Maximum Y, Cb and Cr would push red and blue past 255; the result is clamped to 255.
    IEYCbCr2RGB(clamped, 255, 255, 255);
    EXPECT_EQ(clamped.r, 255);
    EXPECT_EQ(clamped.b, 255);
}

TEST(IEUtilsValues, QuickSortSortsRandomArrays)
{
    std::mt19937 rng(42);
    // IEQuickSort sees only a count and two index callbacks: a three-way compare returning -1, 0
    // or 1, and a swap. It therefore sorts whatever the indices refer to, and each result is
    // checked against std::sort.
    auto check = [](std::vector<int> v) {
        std::vector<int> expected = v;
        std::sort(expected.begin(), expected.end());
        IEQuickSort(
            static_cast<int32_t>(v.size()), [&](int32_t a, int32_t b) { return v[a] < v[b] ? -1 : v[a] > v[b]; },
            [&](int32_t a, int32_t b) { std::swap(v[a], v[b]); });
        EXPECT_EQ(v, expected);
    };
    check({4, 5, 2, 0});  // the order that a fixed-index pivot leaves unsorted
    check({});
    // Sizes 1 to 60, alternating between values under 5, which are full of duplicates, and values
    // under 1000.
    for (int n = 1; n <= 60; n++)
        for (int rep = 0; rep < 30; rep++) {
            std::vector<int> v(static_cast<size_t>(n));
            for (int& x : v)
                x = static_cast<int>(rng() % (rep % 2 ? 5 : 1000));
            check(v);
        }
    // Already sorted and reversed large inputs stay within the stack.
    std::vector<int> big(100000);
    for (size_t i = 0; i < big.size(); i++)
        big[i] = static_cast<int>(big.size() - i);
    check(big);
}

TEST(IEUtilsValues, GreyColourTables)
{
    TBitmap b;
    b.SetPixelFormat(pf8bit);
    b.SetSize(2, 2);
    // A new 8-bit bitmap's table is not grey. After IESetGrayPalette it is, and changing one entry
    // (200 to 9,9,9) makes it not grey again.
    EXPECT_FALSE(IEIsGrayPalette(&b));
    IESetGrayPalette(&b);
    EXPECT_TRUE(IEIsGrayPalette(&b));
    TPaletteEntry e{9, 9, 9, 0};
    b.SetPaletteEntries(200, 1, &e);
    EXPECT_FALSE(IEIsGrayPalette(&b));

    TBitmap rgb;
    rgb.SetPixelFormat(pf24bit);
    EXPECT_TRUE(IEIsGrayPalette(&rgb));  // no table at all

    TIEBitmap ie(2, 2, ie8p);
    // The copy takes every entry: the changed entry 200 arrives as 9 and the untouched entry 100
    // as grey 100.
    IECopyTBitmapPaletteToTIEBitmap(&b, &ie);
    EXPECT_EQ(ie.GetPalette(200).r, 9);
    EXPECT_EQ(ie.GetPalette(100).g, 100);
    // Only pf8bit into ie8p.
    TIEBitmap grey(2, 2, ie8g);
    IECopyTBitmapPaletteToTIEBitmap(&b, &grey);
    // An ie8g target is left as it was, so its entry 200 is not 9.
    EXPECT_NE(grey.GetPalette(200).r, 9);
}
