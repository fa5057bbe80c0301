// Colour models and tone operations: the worked values as tables, hues far
// outside the circle, the guards on hostile arguments, and the operations in
// the processing frame.
#include <gtest/gtest.h>

#include <QWidget>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/vivezuzproc_colormodels.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_tone.h"
#include "imaging/view/vivezuzview.h"
#include "tests/platform/TestFiles.h"

namespace {

// Takes red, green, blue in that order but fills the TRGB aggregate blue first, matching its
// member order, so the tests never depend on how the struct is laid out.
TRGB Rgb(int r, int g, int b)
{
    return TRGB{uint8_t(b), uint8_t(g), uint8_t(r)};
}

// One row of the given colours.
void Row(TIEBitmap& b, std::initializer_list<TRGB> colours)
{
    // The row is exactly as wide as the list and one pixel high, and x advances once per colour,
    // so the pixel at x is the list's x-th entry.
    b.Allocate(int32_t(colours.size()), 1, ie24RGB);
    int x = 0;
    for (const TRGB& c : colours)
        b.SetPixels_ie24RGB(x++, 0, c);
}

// Prints red, green, blue as six uppercase hex digits, so Rgb(255, 0, 44) gives "FF002C". A failed
// comparison then shows readable colours.
std::string Hex(TRGB c)
{
    char s[16];
    std::snprintf(s, sizeof s, "%02X%02X%02X", c.r, c.g, c.b);
    return s;
}

TEST(ColourModels, HSLAgainstPythonColorsysOverAGrid)
{
    // colorsys.hls_to_rgb(*rgb_to_hls(c)) rounds back to c on this grid; so
    // must our pair, and hue, lightness and saturation agree with it.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) {
                double h, s, l;
                RGB2HSL(Rgb(r, g, b), h, s, l);
                TRGB back;
                HSL2RGB(back, h, s, l);
                ASSERT_EQ(Hex(back), Hex(Rgb(r, g, b)));
                // Lightness is (max + min) / 2 on a 0..1 scale, so the byte sum is divided by 510.
                // For example, pure red gives (255 + 0) / 510 = 0.5.
                ASSERT_NEAR(l, (std::max({r, g, b}) + std::min({r, g, b})) / 510.0, 1e-12);
            }
    double h, s, l;
    // RGB2HSL reports hue as a fraction of a turn, so blue, at 240 degrees, gives 2/3.
    RGB2HSL(Rgb(0, 0, 255), h, s, l);
    EXPECT_NEAR(h, 2.0 / 3, 1e-12);
    EXPECT_NEAR(s, 1, 1e-12);
    EXPECT_NEAR(l, 0.5, 1e-12);
}

TEST(ColourModels, HSLEqualsPythonColorsys)
{
    // Python's colorsys.rgb_to_hls on the step-17 grid, as h l s lines.
    const std::string text = CommandOutput("/usr/bin/python3 -c \"import colorsys\n"
                                           "for r in range(0, 256, 17):\n"
                                           " for g in range(0, 256, 17):\n"
                                           "  for b in range(0, 256, 17):\n"
                                           "   print('%r %r %r' % colorsys.rgb_to_hls(r / 255, g / 255, b / 255))\"");
    std::istringstream in(text);
    int count = 0;
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) {
                double h, l, s, ours_h, ours_s, ours_l;
                // colorsys prints h, l, s while RGB2HSL fills h, s, l, so the Python values are
                // read in their own order and compared by name.
                ASSERT_TRUE(in >> h >> l >> s);
                RGB2HSL(Rgb(r, g, b), ours_h, ours_s, ours_l);
                ASSERT_NEAR(ours_h, h, 1e-9) << r << "," << g << "," << b;
                ASSERT_NEAR(ours_s, s, 1e-9);
                ASSERT_NEAR(ours_l, l, 1e-9);
                ++count;
            }
    // Step 17 gives 16 values per channel, and 16 cubed is 4096. This proves Python printed a line
    // for every grid point.
    EXPECT_EQ(count, 4096);
}

TEST(ColourModels, HSVAndHSBWorkedValues)
{
    struct Case {
        TRGB in;
        // HSV uses hue in degrees and saturation and value on a 0..99 scale, as the pure primaries
        // at 99, 99 show.
        int h, s, v;
    } toHsv[] = {
        {Rgb(255, 0, 0), 0, 99, 99},
        {Rgb(0, 0, 255), 240, 99, 99},
        {Rgb(0, 255, 0), 120, 99, 99},
        {Rgb(128, 128, 128), 0, 0, 50},
    };
    for (const Case& c : toHsv) {
        int h, s, v;
        RGB2HSV(c.in, h, s, v);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(v, c.v);
    }
    struct Back {
        int h, s, v;
        const char* rgb;
    } fromHsv[] = {
        {0, 0, 99, "FFFFFF"},     {0, 0, 50, "818181"},  // grey 128 comes back as 129
        {350, 99, 99, "FF002C"},  {-10, 99, 99, "FF002C"},  {710, 99, 99, "FF002C"},
        {-370, 99, 99, "FF002C"}, {100000, 99, 99, "AA00FF"}, {0, 200, -5, "000000"},
    };
    for (const Back& c : fromHsv) {
        SCOPED_TRACE(c.h);
        TRGB out;
        HSV2RGB(out, c.h, c.s, c.v);
        EXPECT_EQ(Hex(out), c.rgb);
    }
    // HSB: hue 360 is hue 0, and far hues wrap.
    uint8_t r, g, b, r0, g0, b0;
    // Hue 0 is the reference. 65520 is 182 full turns of 360, and is still within uint16_t.
    IEHSBtoRGB(0, 200, 180, r0, g0, b0);
    for (uint16_t hue : {360, 720, 65520}) {
        IEHSBtoRGB(hue, 200, 180, r, g, b);
        // Packs each colour into one int, so a single comparison covers all three channels.
        EXPECT_EQ(int(r) << 16 | g << 8 | b, int(r0) << 16 | g0 << 8 | b0) << hue;
    }
    uint16_t hh, ss, bb;
    // HSB reports saturation and brightness on a 0..255 scale, so pure red gives 0, 255, 255.
    IERGBtoHSB(255, 0, 0, hh, ss, bb);
    EXPECT_EQ(hh, 0);
    EXPECT_EQ(ss, 255);
    EXPECT_EQ(bb, 255);
    IERGBtoHSB(10, 20, 200, hh, ss, bb);
    IEHSBtoRGB(hh, ss, bb, r, g, b);
    // The round trip allows red to drift by up to 2 but requires blue to come back exactly.
    EXPECT_NEAR(r, 10, 2);
    EXPECT_EQ(b, 200);
    // HSL hues far outside 0..1 name a colour too.
    TRGB a, c;
    HSL2RGB(a, 0.25, 1, 0.5);
    // -7.75 + 8 = 0.25, so both hues name the same point on the circle.
    HSL2RGB(c, -7.75, 1, 0.5);
    EXPECT_EQ(Hex(a), Hex(c));
}

TEST(ColourModels, YCbCrReweighting)
{
    TIEBitmap b;
    Row(b, {Rgb(200, 40, 10), Rgb(3, 90, 250), Rgb(77, 77, 77), Rgb(255, 255, 255)});
    TIEBitmap orig;
    orig.Assign(&b);
    // The same weights give the same pixels; other weights keep greys grey.
    IEChangeYCbCrCoefficients(&b, 0.299, 0.587, 0.114, 0.299, 0.587, 0.114);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Hex(b.GetPixels(x, 0)), Hex(orig.GetPixels(x, 0)));
    // The target is the Rec. 709 luma weights. Since each set sums to 1, greys have no chroma and
    // keep their level, so 77 stays 4D. The saturated red pixel does shift.
    IEChangeYCbCrCoefficients(&b, 0.299, 0.587, 0.114, 0.2126, 0.7152, 0.0722);
    EXPECT_EQ(Hex(b.GetPixels(2, 0)), "4D4D4D");
    EXPECT_EQ(Hex(b.GetPixels(3, 0)), "FFFFFF");
    EXPECT_NE(Hex(b.GetPixels(0, 0)), Hex(orig.GetPixels(0, 0)));
}

TEST(ColourModels, HueVariations)
{
    TIEBitmap b;
    Row(b, {Rgb(200, 40, 10), Rgb(3, 90, 250), Rgb(77, 77, 77)});
    TIEBitmap orig;
    orig.Assign(&b);
    _HSLvar(&b, 180, 0, 0, 0, 0, 3, 1, nullptr, nullptr);
    // Two half turns of hue make a full turn, so every pixel, the grey included, returns to its
    // original value.
    _HSLvar(&b, 180, 0, 0, 0, 0, 3, 1, nullptr, nullptr);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(Hex(b.GetPixels(x, 0)), Hex(orig.GetPixels(x, 0)));
    // Offsets past -360..360 wrap as often as needed.
    TIEBitmap w1, w2;
    w1.Assign(&orig);
    w2.Assign(&orig);
    _HSVvar(&w1, 30, 0, 0, 0, 0, 3, 1, nullptr, nullptr);
    // 3600 is ten full turns, so the offset wraps back to 30.
    _HSVvar(&w2, 30 + 3600, 0, 0, 0, 0, 3, 1, nullptr, nullptr);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(Hex(w1.GetPixels(x, 0)), Hex(w2.GetPixels(x, 0)));
    // There is no assertion here. The very large negative offset must simply run without faulting.
    _HSLvar(&w1, -100000, 0, 0, 0, 0, 3, 1, nullptr, nullptr);
    // HSVvar(0, 0, 0) puts every pixel on the 100-level grid.
    TIEBitmap g;
    Row(g, {Rgb(128, 128, 128)});
    _HSVvar(&g, 0, 0, 0, 0, 0, 1, 1, nullptr, nullptr);
    EXPECT_EQ(Hex(g.GetPixels(0, 0)), "818181");
    // Other formats are left alone.
    TIEBitmap grey;
    grey.Allocate(2, 1, ie8g);
    grey.SetPixels_ie8(0, 0, 40);
    // Only 24-bit RGB is varied, so the 8-bit grey pixel keeps 40 despite the hue and saturation
    // offsets.
    _HSVvar(&grey, 90, 10, 10, 0, 0, 2, 1, nullptr, nullptr);
    EXPECT_EQ(grey.GetPixels_ie8(0, 0), 40);
}

// Every row built below is grey, so the red channel alone stands for the pixel's level.
uint8_t Level(TIEBitmap& b, int x)
{
    return b.GetPixels(x, 0).r;
}

TEST(ToneOperations, WorkedValues)
{
    // Contrast3(50, 0): pivot 100, factor 2.
    TIEBitmap b;
    Row(b, {Rgb(100, 100, 100), Rgb(150, 150, 150), Rgb(200, 200, 200)});
    // With pivot 100 and factor 2, 150 maps to 100 + 50 × 2 = 200. 200 maps to 300, which is
    // clamped to 255, and 100 sits on the pivot and stays.
    IEContrast3(&b, 50, 0, true, true, true, nullptr, nullptr);
    EXPECT_EQ(Level(b, 0), 100);
    EXPECT_EQ(Level(b, 1), 200);
    EXPECT_EQ(Level(b, 2), 255);

    // Intensity(0, 255, 50): 127 rises by 50, 0 stays.
    Row(b, {Rgb(127, 127, 127), Rgb(0, 0, 0), Rgb(255, 255, 255)});
    IEIntensity(&b, 0, 255, 50, false, true, true, true, nullptr, nullptr);
    EXPECT_EQ(Level(b, 0), 177);
    EXPECT_EQ(Level(b, 1), 0);
    EXPECT_EQ(Level(b, 2), 255);
    // Levels outside 0..255 are clamped, never indexed.
    Row(b, {Rgb(127, 127, 127)});
    // The row was rebuilt at 127. Clamping the levels to 0..255 gives the same 177 as the plain
    // call.
    IEIntensity(&b, -1000, 100000, 50, false, true, true, true, nullptr, nullptr);
    EXPECT_EQ(Level(b, 0), 177);
    IEIntensity(&b, -5, 300, -20, true, true, true, true, nullptr, nullptr);

    // Identities: contrast 0, brightness/contrast/saturation 0, gamma 1.
    TIEBitmap pic, orig;
    pic.Allocate(16, 16, ie24RGB);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pic.SetPixels_ie24RGB(x, y, Rgb(x * 16, y * 16, (x * y) & 255));
    orig.Assign(&pic);
    // Compares every pixel against the saved copy, and reports false at the first difference.
    auto same = [&] {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (!(pic.GetPixels(x, y) == orig.GetPixels(x, y)))
                    return false;
        return true;
    };
    _ContrastRGB(&pic, 0, 120, 120, 120, 0, 0, 16, 16, nullptr, nullptr);
    EXPECT_TRUE(same());
    IEAdjustBrightnessContrastSaturation(&pic, 256, 0, 256, nullptr, nullptr);
    EXPECT_TRUE(same());
    _IEGammaCorrect(&pic, 1, iecAll, nullptr, nullptr);
    EXPECT_TRUE(same());
    // Hostile arguments change nothing or stay within bytes.
    _IEGammaCorrect(&pic, 0, iecAll, nullptr, nullptr);
    _IEGammaCorrect(&pic, -2, iecAll, nullptr, nullptr);
    _IEGammaCorrect(&pic, 2, 0, nullptr, nullptr);
    IEContrast2(&pic, -1, nullptr, nullptr);
    EXPECT_TRUE(same());
    _ContrastRGB(&pic, 2000000000, 120, 120, 120, 0, 0, 16, 16, nullptr, nullptr);  // 64-bit product
    // Neither of these calls has an assertion, so each only has to finish without faulting.
    IEContrast2(&pic, 40, nullptr, nullptr);
    IEAdjustBrightnessContrastSaturation(&pic, -5000, 300, -900, nullptr, nullptr);

    // Contrast -100 paints the mean; ConvertToGray by 21/71/8.
    Row(b, {Rgb(10, 20, 30), Rgb(250, 100, 0)});
    // Contrast -100 collapses every pixel in the area onto the given means, 130, 60, 15, whatever
    // its own colour.
    _ContrastRGB(&b, -100, 130, 60, 15, 0, 0, 2, 1, nullptr, nullptr);
    EXPECT_EQ(Hex(b.GetPixels(0, 0)), Hex(Rgb(130, 60, 15)));
    Row(b, {Rgb(100, 200, 50)});
    // 100·21 + 200·71 + 50·8 = 16700, and divided by 100 that is 167 in all three channels.
    _ConvertToGray(&b, 0, 0, 1, 1, nullptr, nullptr);
    EXPECT_EQ(Hex(b.GetPixels(0, 0)), Hex(Rgb(167, 167, 167)));
    // Gamma 2 against ImageMagick's -gamma 2 on level 64: 128.
    Row(b, {Rgb(64, 64, 64)});
    // Only the red channel is corrected: 255·(64/255)^(1/2) ≈ 127.8, which rounds to 128. Green
    // and blue stay 64.
    _IEGammaCorrect(&b, 2, iecRed, nullptr, nullptr);
    EXPECT_EQ(Hex(b.GetPixels(0, 0)), Hex(Rgb(128, 64, 64)));
}

TEST(ToneOperations, NegativeTwiceRestoresEveryFormat)
{
    for (TIEPixelFormat f : {ie1g, ie8p, ie8g, ie16g, ie24RGB, ie48RGB}) {
        SCOPED_TRACE(int(f));
        TIEBitmap b;
        b.Allocate(13, 3, f);
        for (int y = 0; y < 3; ++y) {
            // Writes raw bytes across the whole row length, so every format, from 1-bit to 48-bit,
            // gets varied data whatever its bits per pixel.
            auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
            for (int i = 0; i < b.GetRowLen(); ++i)
                row[i] = uint8_t(i * 37 + y * 11);
        }
        // Only the paletted format reads this palette. It is set so that inverting palette entries
        // changes the colours that GetPixels reports.
        for (int i = 0; i < 256; ++i)
            b.SetPalette(i, Rgb(i, 255 - i, i / 2));
        TIEBitmap orig;
        orig.Assign(&b);
        _Negative(&b, 0, 0, 13, 3, nullptr, nullptr);
        // The first inversion must change at least this pixel, so a do-nothing _Negative cannot
        // pass by restoring nothing.
        EXPECT_FALSE(b.GetPixels(1, 1) == orig.GetPixels(1, 1));
        _Negative(&b, 0, 0, 13, 3, nullptr, nullptr);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_TRUE(b.GetPixels(x, y) == orig.GetPixels(x, y));
    }
    // The palette, whatever the area; the indices stay.
    TIEBitmap p;
    p.Allocate(2, 1, ie8p);
    p.SetPalette(5, Rgb(10, 20, 30));
    p.SetPixels_ie8(0, 0, 5);
    // The area covers only column 1, yet palette entry 5, used by column 0, becomes 255 minus each
    // channel, and the index stays 5.
    _Negative(&p, 1, 0, 2, 1, nullptr, nullptr);
    EXPECT_EQ(p.GetPixels_ie8(0, 0), 5);
    EXPECT_EQ(Hex(p.GetPalette(5)), Hex(Rgb(245, 235, 225)));
}

TEST(ToneOperations, MethodsRunInTheFrame)
{
    TIEBitmap b;
    b.Allocate(2, 2, ie24RGB);
    for (int y = 0; y < 2; ++y) {
        b.SetPixels_ie24RGB(0, y, Rgb(10, 20, 30));
        b.SetPixels_ie24RGB(1, y, Rgb(200, 100, 50));
    }
    TVivezUzProc proc;
    proc.SetAttachedIEBitmap(&b);
    int finished = 0;
    // Counts one finish event per operation. Eleven methods are called below, so every method must
    // fire exactly one.
    proc.OnFinishWork = [&](TObject*) { ++finished; };
    proc.HSLvar(180, 0, 0);
    // The latest undo entry, at index 0, is the method name followed by its arguments joined by
    // commas.
    EXPECT_EQ(proc.GetUndoCaptions(0), "HSLvar 180,0,0");
    proc.IntensityRGBall(5, -5, 300);
    EXPECT_EQ(proc.GetUndoCaptions(0), "IntensityRGBall 5,-5,300");
    proc.Contrast(-100);
    EXPECT_EQ(proc.GetUndoCaptions(0), "Contrast -100");
    // The pivot is the image's mean: both pixels become it.
    EXPECT_TRUE(b.GetPixels(0, 0) == b.GetPixels(1, 0));
    proc.Negative();
    proc.ConvertToGray();
    proc.GammaCorrect(2.2);
    proc.Contrast2(1);
    proc.Contrast3(20, 0);
    proc.AdjustBrightnessContrastSaturation(10, 10, 10);
    proc.Intensity(0, 255, 10);
    proc.HSVvar(10, 0, 0);
    EXPECT_EQ(finished, 11);
    EXPECT_EQ(proc.GetUndoCaptions(0), "HSVvar 10,0,0");
}

// An image view with a selection in bitmap coordinates.
struct TSelectedView {
    // The host widget owns the view as its Qt child, so destroying the host also destroys the view
    // made with new.
    std::unique_ptr<QWidget> Host = std::make_unique<QWidget>();
    TVivezUzView* View = new TVivezUzView(Host.get());
    TSelectedView(TIEPixelFormat format)
    {
        View->setGeometry(0, 0, 100, 100);
        View->SetLegacyBitmap(false);
        // The selection is then given in bitmap pixels, which makes Select(0, 0, 3, 3) refer to
        // the bitmap's left columns.
        View->SetSelectionBase(iesbBitmap);
        TIEBitmap* b = View->GetIEBitmap();
        b->Allocate(8, 4, format);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                // Index 1 (black) fills the left four columns and index 2 the right four,
                // mirroring the RGB case.
                if (format == ie8p)
                    b->SetPixels_ie8(x, y, uint8_t(x < 4 ? 1 : 2));
                else
                    b->SetPixels_ie24RGB(x, y, x < 4 ? Rgb(0, 0, 0) : Rgb(200, 100, 40));
            }
        if (format == ie8p) {
            b->SetPalette(1, Rgb(0, 0, 0));
            b->SetPalette(2, Rgb(200, 100, 40));
        }
        View->Update();
        View->Select(0, 0, 3, 3);  // the black left half
    }
};

TEST(ToneOperations, ContrastPivotsOnTheWholeImageWithASelection)
{
    TSelectedView v(ie24RGB);
    ASSERT_TRUE(v.View->Selected());
    v.View->GetVivezUzProc()->Contrast(-100);
    // The selected pixels take the whole image's mean, the others stay.
    EXPECT_EQ(Hex(v.View->GetIEBitmap()->GetPixels(0, 0)), Hex(Rgb(100, 50, 20)));
    EXPECT_EQ(Hex(v.View->GetIEBitmap()->GetPixels(7, 3)), Hex(Rgb(200, 100, 40)));
}

TEST(ToneOperations, NegativeOfAPalettedSelectionIsVisible)
{
    TSelectedView v(ie8p);
    ASSERT_TRUE(v.View->Selected());
    v.View->GetVivezUzProc()->Negative();
    TIEBitmap* b = v.View->GetIEBitmap();
    // Inside the selection, black inverts to white. At column 6, outside it, the original colour
    // stays.
    EXPECT_EQ(Hex(b->GetPixels(1, 1)), Hex(Rgb(255, 255, 255)));
    EXPECT_EQ(Hex(b->GetPixels(6, 1)), Hex(Rgb(200, 100, 40)));
    // Without a selection the palette itself is inverted.
    TSelectedView w(ie8p);
    w.View->DeSelect();
    w.View->GetVivezUzProc()->Negative();
    EXPECT_EQ(w.View->GetIEBitmap()->GetPixelFormat(), ie8p);
    // 255 minus 200, 100, 40 gives 55, 155, 215. The format staying ie8p shows that the palette
    // entry was inverted, not the pixels converted.
    EXPECT_EQ(Hex(w.View->GetIEBitmap()->GetPixels(6, 1)), Hex(Rgb(55, 155, 215)));
}

TEST(ToneOperations, NegativeOfAPalettedSelectionKeepsThePaletteWhenConversionIsOff)
{
    // Inverting a paletted selection needs 24 bits; the setting forbids it.
    TSelectedView v(ie8p);
    TVivezUzProc* proc = v.View->GetVivezUzProc();
    proc->SetAutoConvertFormat(false);
    proc->Negative();
    TIEBitmap* b = v.View->GetIEBitmap();
    // With conversion off, the bitmap stays paletted and the selected black pixel is not inverted.
    EXPECT_EQ(b->GetPixelFormat(), ie8p);
    EXPECT_EQ(Hex(b->GetPixels(1, 1)), Hex(Rgb(0, 0, 0)));
}

}  // namespace
