// The TGA codec: the writer's header, extension area and footer, hand-made
// files for orientation, run packets across rows, colour maps (also
// malformed ones) and the extension fields. The conformance files run
// through ieconvert.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "imaging/codecs/tgafilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"

namespace {

// Pairs an abort flag with a progress record that points at it, so a TRun has to outlive the call
// that uses it.
struct TRun {
    std::atomic<bool> Abort{false};
    TProgressRec Progress;
    TRun() { Progress.AbortFlag = &Abort; }
};

// The reader can set or reset the caller's mask pointer; without one, a local pointer takes the
// mask and drops it. The two false arguments are passed as they are.
bool Read(const std::string& data, TIEBitmap& b, TIOParamsVals& p, std::unique_ptr<TIEMask>* alpha = nullptr)
{
    TStringStream s(data);
    TRun run;
    std::unique_ptr<TIEMask> a;
    ReadTGAStream(s, &b, p, run.Progress, false, alpha ? *alpha : a, false);
    return !run.Abort.load();
}

std::string Bytes(std::initializer_list<int> v)
{
    // Each value keeps only its low 8 bits.
    std::string s;
    for (int b : v)
        s += char(b);
    return s;
}

std::string LE16(int v)
{
    // Low byte first; for example, 495 gives 0xEF then 0x01.
    return Bytes({v & 255, (v >> 8) & 255});
}

// Header: map type, image type, map first, map length, map bits, width,
// height, depth, descriptor.
std::string Header(int mapType, int type, int first, int length, int mapBits, int w, int h, int depth, int desc)
{
    // Builds the 18-byte TGA header with an ID length of 0. The two zero words are the x and y
    // origin.
    return Bytes({0, mapType, type}) + LE16(first) + LE16(length) + Bytes({mapBits}) + LE16(0) + LE16(0) + LE16(w) +
           LE16(h) + Bytes({depth, desc});
}

TDateTime FixedToday()
{
    return EncodeDate(2020, 6, 15);
}

} // namespace

TEST(TgaCodec, DefaultsGiveRunLengthTopDownWithExtensionAndFooter)
{
    TIEBitmap b(5, 3, ie24RGB);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            b.SetPixels_ie24RGB(x, y, x < 3 ? TRGB{1, 2, 3} : TRGB{uint8_t(x), uint8_t(y), 9});
    TIOParamsVals p;
    p.TGA_AUTHOR = std::string(60, 'a');
    p.TGA_DATE = EncodeDate(2005, 2, 27) + EncodeTime(13, 14, 15, 0);
    TStringStream s("");
    TRun run;
    WriteTGAStream(s, &b, p, run.Progress, nullptr);
    const std::string t = s.DataString();
    // ID length 1, no colour map, and type 10, which is run-length true colour.
    EXPECT_EQ(t.substr(0, 3), Bytes({1, 0, 10}));
    EXPECT_EQ(uint8_t(t[16]), 24);
    // Bit 5 of the descriptor puts the origin at the top.
    EXPECT_EQ(uint8_t(t[17]), 0x20);
    EXPECT_EQ(t[18], 0);  // the ID: one 0 byte
    // Row 0: a run of three, then two raw pixels.
    EXPECT_EQ(t.substr(19, 4), Bytes({0x82, 1, 2, 3}));
    // A raw packet header holds the count minus one, so 1 means two pixels; 0x82 is the run flag
    // plus 2, meaning three pixels.
    EXPECT_EQ(uint8_t(t[23]), 1);
    EXPECT_EQ(t.substr(t.size() - 18), std::string("TRUEVISION-XFILE.\0", 18));
    // The footer is a 4-byte extension offset, a 4-byte developer offset and the 18-byte
    // signature. Only the low 16 bits of the offset are read here.
    const size_t ext = size_t(uint8_t(t[t.size() - 26])) | size_t(uint8_t(t[t.size() - 25])) << 8;
    // The 495-byte extension area sits right before the footer.
    EXPECT_EQ(ext + 495 + 26, t.size());
    // At 474 sit the pixel aspect ratio and gamma, as numerator-denominator pairs: 1 and 2.2.
    EXPECT_EQ(t.substr(ext + 474, 8), LE16(10000) + LE16(10000) + LE16(22000) + LE16(10000));
    // The time stamp is six words: month, day, year, hour, minute and second.
    EXPECT_EQ(t.substr(ext + 367, 12), LE16(2) + LE16(27) + LE16(2005) + LE16(13) + LE16(14) + LE16(15));
    TIEBitmap back;
    TIOParamsVals q;
    ASSERT_TRUE(Read(t, back, q));
    EXPECT_TRUE(back.GetPixels(4, 2) == b.GetPixels(4, 2));
    EXPECT_TRUE(back.GetPixels(0, 0) == b.GetPixels(0, 0));
    // The author field is 41 bytes including its terminator, so 60 characters are cut to 40.
    EXPECT_EQ(q.TGA_AUTHOR, std::string(40, 'a'));
    EXPECT_EQ(q.TGA_DATE, p.TGA_DATE);
    EXPECT_TRUE(q.TGA_COMPRESSED);
}

TEST(TgaCodec, OrientationsAndPacketsAcrossRows)
{
    const TRGB a{1, 1, 1}, b{2, 2, 2}, c{3, 3, 3}, d{4, 4, 4};
    // Pixels in file order a b / c d.
    const std::string raw = Bytes({1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4});
    const struct {
        int Desc;
        TRGB TopLeft, BottomRight;
    } cases[] = {{0x00, c, b}, {0x20, a, d}, {0x30, b, c}, {0x10, d, a}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Desc);
        TIEBitmap bm;
        TIOParamsVals p;
        ASSERT_TRUE(Read(Header(0, 2, 0, 0, 0, 2, 2, 24, k.Desc) + raw, bm, p));
        EXPECT_TRUE(bm.GetPixels(0, 0) == k.TopLeft);
        EXPECT_TRUE(bm.GetPixels(1, 1) == k.BottomRight);
    }
    // A run of three crossing into the next row, then a raw packet of one.
    TIEBitmap bm;
    TIOParamsVals p;
    // The run of three 7s fills row 0 and the first pixel of row 1. Header 0 is a raw packet of
    // one pixel.
    ASSERT_TRUE(Read(Header(0, 10, 0, 0, 0, 2, 2, 24, 0x20) + Bytes({0x82, 7, 7, 7, 0, 9, 9, 9}), bm, p));
    EXPECT_TRUE(bm.GetPixels(0, 1) == (TRGB{7, 7, 7}));
    EXPECT_TRUE(bm.GetPixels(1, 1) == (TRGB{9, 9, 9}));
}

TEST(TgaCodec, ColourMapsStayInsideThePalette)
{
    // 16-bit entries from 254 on, 300 of them: entries past 255 are read and
    // dropped, the count says 256 at most, the pixels follow the map.
    std::string map;
    for (int i = 0; i < 300; ++i)
        map += LE16(i == 0 ? 0x7C00 : i == 1 ? 0x001F : 0x03E0);
    TIEBitmap b;
    TIOParamsVals p;
    // Index 254 is map entry 0 and index 255 is entry 1. Index 7 lies below the first entry and is
    // not checked.
    ASSERT_TRUE(Read(Header(1, 1, 254, 300, 16, 3, 1, 8, 0x20) + map + Bytes({254, 255, 7}), b, p));
    EXPECT_EQ(p.COLORMAPCOUNT, 256);
    EXPECT_TRUE(b.GetPixels(0, 0) == (TRGB{0, 0, 255}));
    EXPECT_TRUE(b.GetPixels(1, 0) == (TRGB{255, 0, 0}));
    EXPECT_FALSE(b.GetHasAlphaChannel());

    // 32-bit entries give a mask from their alpha bytes.
    std::unique_ptr<TIEMask> alpha;
    // Each 32-bit entry's fourth byte is its alpha: 0 for entry 0 and 200 for entry 1.
    ASSERT_TRUE(Read(Header(1, 1, 0, 2, 32, 2, 1, 8, 0x20) + Bytes({1, 2, 3, 0, 4, 5, 6, 200}) + Bytes({0, 1}), b,
                     p, &alpha));
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->GetPixel(0, 0), 0);
    EXPECT_EQ(alpha->GetPixel(1, 0), 200);
    // 32-bit pixels whose alpha is all 0: no mask.
    ASSERT_TRUE(Read(Header(0, 2, 0, 0, 0, 1, 1, 32, 0x28) + Bytes({1, 2, 3, 0}), b, p, &alpha));
    EXPECT_FALSE(alpha);
}

TEST(TgaCodec, ExtensionFieldsAreBoundedAndDatesChecked)
{
    // The reader takes today's date from this hook; it is set back to Date at the end.
    IETGAToday = FixedToday;
    auto file = [](int month, int day) {
        std::string ext(495, '\0');
        ext.replace(0, 2, LE16(495));
        // The 41 bytes end with no closing zero and are followed by text, so the field has to stop
        // at its own length.
        ext.replace(2, 41, std::string(41, 'x'));  // no closing zero byte
        ext.replace(43, 5, "after");
        ext.replace(367, 6, LE16(month) + LE16(day) + LE16(2005));
        ext.replace(379, 41, std::string(41, 'j'));
        const std::string image = Header(0, 2, 0, 0, 0, 1, 1, 24, 0) + Bytes({1, 2, 3});
        // The image is 18 + 3 = 21 bytes, so the extension starts at 21.
        return image + ext + LE16(int(image.size())) + LE16(0) + LE16(0) + LE16(0) + "TRUEVISION-XFILE." +
               std::string(1, '\0');
    };
    TIEBitmap b;
    TIOParamsVals p;
    // The 30th of February is not a valid date, so the hook's date replaces it.
    ASSERT_TRUE(Read(file(2, 30), b, p));
    EXPECT_EQ(p.TGA_AUTHOR, std::string(41, 'x'));
    EXPECT_EQ(p.TGA_IMAGENAME, std::string(41, 'j'));
    EXPECT_EQ(p.TGA_DATE, FixedToday());
    ASSERT_TRUE(Read(file(2, 28), b, p));
    EXPECT_EQ(p.TGA_DATE, EncodeDate(2005, 2, 28));
    IETGAToday = Date;
}

TEST(TgaCodec, BadHeadersAndHugeClaims)
{
    TIEBitmap b;
    TIOParamsVals p;
    EXPECT_FALSE(Read(Header(0, 5, 0, 0, 0, 2, 2, 24, 0) + std::string(12, 'x'), b, p));
    EXPECT_FALSE(Read(Header(0, 2, 0, 0, 0, 2, 2, 12, 0) + std::string(12, 'x'), b, p));
    EXPECT_FALSE(Read(Header(0, 2, 0, 0, 0, 2, 2, 24, 0).substr(0, 10), b, p));
    // 65535 × 65535 pixels at 4 bytes each would be about 17 GB, backed by only 50 bytes of data.
    EXPECT_FALSE(Read(Header(0, 10, 0, 0, 0, 65535, 65535, 32, 0) + std::string(50, 'x'), b, p));
    // Data that ends early leaves the rest black.
    ASSERT_TRUE(Read(Header(0, 2, 0, 0, 0, 2, 2, 24, 0x20) + Bytes({5, 5, 5}), b, p));
    EXPECT_TRUE(b.GetPixels(0, 0) == (TRGB{5, 5, 5}));
    EXPECT_TRUE(b.GetPixels(1, 1) == (TRGB{0, 0, 0}));
    TStringStream s(Header(0, 2, 0, 0, 0, 2, 2, 24, 0x20));
    // A bare header is enough for the probe, which leaves the position at 0.
    EXPECT_TRUE(TryTGA(s));
    EXPECT_EQ(s.Position(), 0);
}

TEST(TgaCodec, GreyAndPalettedOutput)
{
    TIEBitmap b(4, 2, ie24RGB);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 60), uint8_t(x * 60), uint8_t(x * 60)});
    TIOParamsVals p;
    p.SAMPLESPERPIXEL = 1;
    p.BITSPERSAMPLE = 8;
    p.TGA_GRAYLEVEL = true;
    TStringStream s("");
    TRun run;
    WriteTGAStream(s, &b, p, run.Progress, nullptr);
    const std::string t = s.DataString();
    // No colour map, and type 11, which is run-length grey.
    EXPECT_EQ(t.substr(1, 2), Bytes({0, 11}));
    TIEBitmap back;
    TIOParamsVals q;
    ASSERT_TRUE(Read(t, back, q));
    EXPECT_TRUE(q.TGA_GRAYLEVEL);
    // x = 3 gives 3 × 60 = 180.
    EXPECT_TRUE(back.GetPixels(3, 1) == (TRGB{180, 180, 180}));

    p.TGA_GRAYLEVEL = false;
    TStringStream m("");
    WriteTGAStream(m, &b, p, run.Progress, nullptr);
    // A colour map, and type 9, which is a run-length colour-mapped image.
    EXPECT_EQ(m.DataString().substr(1, 2), Bytes({1, 9}));
    ASSERT_TRUE(Read(m.DataString(), back, q));
    EXPECT_TRUE(back.GetPixels(2, 0) == (TRGB{120, 120, 120}));
}

TEST(TgaCodec, WriterConvertsFormatsItDoesNotTake)
{
    for (TIEPixelFormat f : {ie8p, ie8g, ie48RGB}) {
        SCOPED_TRACE(int(f));
        TIEBitmap b(3, 2, ie24RGB);
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 2; ++y)
                b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 90), uint8_t(x * 90), uint8_t(x * 90)});
        b.ConvertToPixelFormat(f);
        TIOParamsVals p;
        TStringStream s("");
        TRun run;
        WriteTGAStream(s, &b, p, run.Progress, nullptr);
        // The writer converts internally and leaves the caller's bitmap in its format.
        EXPECT_EQ(b.GetPixelFormat(), f);
        TIEBitmap back;
        TIOParamsVals q;
        ASSERT_TRUE(Read(s.DataString(), back, q));
        EXPECT_EQ(back.GetWidth(), 3);
        // The reference is the already converted bitmap, so any conversion loss counts on both
        // sides.
        EXPECT_TRUE(back.GetPixels(2, 1) == b.GetPixels(2, 1));
    }
}
