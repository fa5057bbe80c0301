// The portable bitmap and WBMP codecs: a reader table over the six forms and
// their maximum values, the refusals, the probe, the writer's exact headers,
// the WBMP integers and crop, and short writes. Files of other programs run
// through ieconvert (tests/tools/pnm_wbmp_conformance.cmake).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "imaging/codecs/bmpfilt_pxm.h"
#include "imaging/codecs/iereadcontext.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"
#include "tests/imaging/codecs/CodecRun.h"

namespace {

using TRun = TCodecRun;

// Runs PXMReadStream over an in-memory copy of the data with a fresh run. Success is read only
// from the run's Abort flag staying false, because the reader reports a refusal through that flag
// rather than through a return value.
bool ReadPXM(const std::string& data, TIEBitmap& b, TIOParamsVals& p, bool preview = false)
{
    TStringStream s(data);
    TRun run;
    PXMReadStream(s, &b, p, run.Progress, preview);
    return !run.Abort.load();
}

// Writes into an empty in-memory stream and expects the run not to abort. It returns every byte
// the writer produced, so the tests compare whole files, headers included.
std::string WritePXM(TIEBitmap& b, TIOParamsVals& p)
{
    TStringStream s;
    TRun run;
    PXMWriteStream(s, &b, p, run.Progress);
    EXPECT_FALSE(run.Abort.load());
    return s.DataString();
}

// Writes succeed up to Room bytes in all.
class TFullStream : public TStringStream {
public:
    // Models a device that fills up: the stream accepts at most Room bytes in total, across all
    // writes.
    explicit TFullStream(int64_t room) : Room(room) {}
    // Passes on only min(Count, Room) bytes. With Room 10, a write of 16 stores 10 and every later
    // write stores nothing, so the codec sees fewer bytes written than it asked for.
    int64_t Write(const void* Buffer, int64_t Count) override
    {
        const int64_t n = std::min(Count, Room);
        Room -= n;
        return TStringStream::Write(Buffer, n);
    }

private:
    // Bytes still accepted; it only shrinks, by the amount each write passes on.
    int64_t Room;
};

// The row's pixels as red values (grey images have red = green = blue).
std::vector<int> Reds(TIEBitmap& b, int32_t y)
{
    // One red value per pixel across the row. For 1-bit images, white reads 255 and black reads 0,
    // as the table below relies on.
    std::vector<int> v;
    for (int32_t x = 0; x < b.GetWidth(); ++x)
        v.push_back(b.GetPixels(x, y).r);
    return v;
}

} // namespace

TEST(PxmRead, EveryFormAndMaximum)
{
    // Scaled rows are v*255/maxval truncated: P2 maxval 15 gives 7 -> 119; P3 maxval 100 gives 25
    // -> 63; P5 maxval 100 gives 50 -> 127. Samples above maxval clamp to 255, and missing text
    // samples read 0. In P1 and P4 a set bit is black: 0x40 marks only pixel 1, and 0xc0 marks
    // pixels 8 and 9. Maxvals above 255 are two big-endian bytes, 0x01f4 = 500 -> 127, and report
    // 16 bits per sample.
    const struct {
        const char* Name;
        std::string Data;
        TIEPixelFormat Format;
        int Bits, Samples;
        std::vector<int> Row0;  // red of each pixel of row 0
    } cases[] = {
        {"P1", "P1\n2 1\n1 0", ie1g, 1, 1, {0, 255}},
        {"P1 with comment and no separators", "P1 # c\n3 1 101", ie1g, 1, 1, {0, 255, 0}},
        {"P2 maxval 15", "P2 3 1 15\n15 7 0\n", ie24RGB, 8, 1, {255, 119, 0}},
        {"P2 sample above maxval", "P2 2 1 15 20 16", ie24RGB, 8, 1, {255, 255}},
        {"P2 missing samples", "P2 3 1 255 9", ie24RGB, 8, 1, {9, 0, 0}},
        {"P2 maxval above 16 bits", "P2 2 1 100000 100000 50000", ie24RGB, 8, 1, {255, 127}},
        {"P3 maxval 100", "P3 2 1 100 100 50 0 25 0 0", ie24RGB, 8, 3, {255, 63}},
        {"P4", std::string("P4 10 1\n\x40\xc0", 10), ie1g, 1, 1, {255, 0, 255, 255, 255, 255, 255, 255, 0, 0}},
        {"P5 maxval 255", std::string("P5 3 1 255\n\x00\x80\xff", 14), ie24RGB, 8, 1, {0, 128, 255}},
        {"P5 maxval 100", std::string("P5 3 1 100\n\x00\x32\x64", 14), ie24RGB, 8, 1, {0, 127, 255}},
        {"P5 maxval 1000", std::string("P5 2 1 1000\n\x03\xe8\x01\xf4", 16), ie24RGB, 8, 1, {255, 127}},
        {"P6 maxval 255", std::string("P6 1 1 255\n\x01\x02\x03", 14), ie24RGB, 8, 3, {1}},
        // Scaled like P5, not taken as they are.
        {"P6 maxval 15", std::string("P6 2 1 15\n\x0f\x00\x00\x07\x00\x00", 16), ie24RGB, 8, 3, {255, 119}},
        {"P6 maxval 1000", std::string("P6 1 1 1000\n\x01\xf4\x00\x00\x03\xe8", 18), ie24RGB, 16, 3, {127}},
        {"P6 maxval 65535", std::string("P6 1 1 65535\n\xab\xcd\x00\x00\x00\x00", 19), ie24RGB, 16, 3, {0xab}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TIEBitmap b;
        TIOParamsVals p;
        // ASSERT ends the loop at the first form that fails to load, so later cases don't run on
        // an empty bitmap.
        ASSERT_TRUE(ReadPXM(c.Data, b, p));
        EXPECT_EQ(b.GetPixelFormat(), c.Format);
        EXPECT_EQ(p.BITSPERSAMPLE, c.Bits);
        EXPECT_EQ(p.SAMPLESPERPIXEL, c.Samples);
        // The WIDTH parameter must match the loaded bitmap, so the header's size reaches both
        // places.
        EXPECT_EQ(p.WIDTH, b.GetWidth());
        EXPECT_EQ(Reds(b, 0), c.Row0);
    }
}

TEST(PxmRead, ColourOrderSixteenBitsAndComments)
{
    TIEBitmap b;
    TIOParamsVals p;
    // Comments may fill whole lines between the magic and the size. Each is stored without its '#'
    // and without surrounding spaces, so "#  b " becomes "b". The pixel bytes 1,2,3 land as red,
    // green, blue.
    ASSERT_TRUE(ReadPXM(std::string("P6\n#a\n#  b \n1 1\n255\n\x01\x02\x03", 23), b, p));
    EXPECT_EQ(b.GetPixels(0, 0).g, 2);
    EXPECT_EQ(b.GetPixels(0, 0).b, 3);
    ASSERT_EQ(p.PXM_COMMENTLIST.Count(), 2);
    EXPECT_EQ(p.PXM_COMMENTLIST[0], "a");
    EXPECT_EQ(p.PXM_COMMENTLIST[1], "b");

    // With ISNATIVEPIXELFORMAT the samples stay 16-bit, scaled to 0..65535.
    TIEBitmap w;
    TIOParamsVals n;
    n.ISNATIVEPIXELFORMAT = true;
    // Two pixels: (0x1234, 0x5678, 0x9abc) and (0xffff, 0, 1). Only the first is checked, and its
    // samples must come through unscaled because maxval is 65535.
    ASSERT_TRUE(ReadPXM(std::string("P6 2 1 65535\n\x12\x34\x56\x78\x9a\xbc\xff\xff\x00\x00\x00\x01", 25), w, n));
    ASSERT_EQ(w.GetPixelFormat(), ie48RGB);
    const TRGB48 px = w.GetPixels_ie48RGB(0, 0);
    EXPECT_EQ(px.r, 0x1234);
    EXPECT_EQ(px.g, 0x5678);
    EXPECT_EQ(px.b, 0x9abc);
    // Reuses w and n, so this read replaces the previous image. With maxval 1000, 1000 -> 65535
    // and 500 -> 500*65535/1000 = 32767.5, truncated to 32767.
    ASSERT_TRUE(ReadPXM(std::string("P6 1 1 1000\n\x03\xe8\x01\xf4\x00\x00", 18), w, n));
    EXPECT_EQ(w.GetPixels_ie48RGB(0, 0).r, 65535);
    EXPECT_EQ(w.GetPixels_ie48RGB(0, 0).g, 32767);
}

TEST(PxmRead, RefusalsAndShortRasters)
{
    const struct {
        const char* Name;
        std::string Data;
    } bad[] = {
        {"empty", ""},
        {"other magic", "P7 1 1 255\n"},
        {"no size", "P5\n# only a comment"},
        {"invalid width", "P5 x 1 255\n"},
        {"maxval 0", "P2 1 1 0 5"},
        {"no maxval", "P2 1 1"},
        {"P5 maxval above 65535", "P5 1 1 65536\n\x00\x00\x00"},
        {"P6 maxval above 65535", "P6 1 1 70000\n\x00\x00\x00\x00\x00\x00"},
        {"size without data", "P6 100000 100000 255\n"},
        {"text size without data", "P3 40000 40000 255 1 2 3"},
        {"overflowing size", "P4 2147483647 2147483647\n"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.Name);
        TIEBitmap b;
        // A 2x2 8-bit grey bitmap is allocated first, so any reallocation by a refused read would
        // show as a changed width or format.
        b.Allocate(2, 2, ie8g);
        TIOParamsVals p;
        EXPECT_FALSE(ReadPXM(c.Data, b, p));
        // Nothing was allocated for a refused image.
        EXPECT_EQ(b.GetWidth(), 2);
        EXPECT_EQ(b.GetPixelFormat(), ie8g);
    }
    // A raster that ends early is no error: what is missing is black.
    TIEBitmap b;
    TIOParamsVals p;
    // A 2x2 raster needs four bytes but only three follow, so row 1 is 0x30 and then 0.
    ASSERT_TRUE(ReadPXM(std::string("P5 2 2 255\n\x10\x20\x30", 14), b, p));
    EXPECT_EQ(Reds(b, 1), (std::vector<int>{0x30, 0}));

    // Preview fills the parameters only.
    TIEBitmap untouched;
    TIOParamsVals q;
    // Preview with a header and no raster still succeeds, filling width and height while the
    // bitmap stays empty.
    ASSERT_TRUE(ReadPXM("P6 7 5 255\n", untouched, q, true));
    EXPECT_EQ(q.WIDTH, 7);
    EXPECT_EQ(q.HEIGHT, 5);
    EXPECT_TRUE(untouched.IsEmpty());
}

TEST(PxmProbe, MagicThenSizeWithinTheTokenLimit)
{
    std::string comments;
    // Each "# line\n" is 7 bytes, so substr(14) leaves 498 comment lines and substr(7) leaves 499.
    // The second case then exceeds the limit by one token.
    for (int i = 0; i < 500; ++i)
        comments += "# line\n";
    const struct {
        std::string Data;
        bool Expected;
    } cases[] = {
        {"P3\n# comment\n4 4 255\n", true},
        {"P4 0 3 2", true},  // a size of 0 leaves the field to the next token
        {"P5 4", false},
        {"P8 4 4 255", false},
        {"JFIF 4 4", false},
        {"\xff\xd8\xff\xe0", false},
        // At most 501 tokens: 498 comments leave room for the magic and the size.
        {comments.substr(14) + "P1 1 1", true},
        {comments.substr(7) + "P1 1 1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Data.substr(0, 20));
        // The "xx" prefix with the position set to 2 checks that the probe works from the current
        // position, not from the start, and puts the position back afterwards.
        TStringStream s("xx" + c.Data);
        s.SetPosition(2);
        EXPECT_EQ(TryPXM(s), c.Expected);
        EXPECT_EQ(s.Position(), 2);
    }
}

TEST(PxmWrite, HeadersOfEveryFormAndTheCommentBlock)
{
    TIEBitmap rgb(2, 1, ie24RGB);
    rgb.SetPixels_ie24RGB(0, 0, TRGB{3, 2, 1});
    rgb.SetPixels_ie24RGB(1, 0, TRGB{255, 0, 128});
    TIOParamsVals p;
    p.BITSPERSAMPLE = 8;
    p.SAMPLESPERPIXEL = 3;
    // TRGB is initialised blue, green, red, so TRGB{3,2,1} is written as the bytes 1,2,3. A header
    // of 8 bits and 3 samples selects P6 with maxval 255.
    EXPECT_EQ(WritePXM(rgb, p), std::string("P6 2 1 255\n\x01\x02\x03\x80\x00\xff", 17));

    p.PXM_COMMENTLIST.Add("a");
    p.PXM_COMMENTLIST.Add("b");
    // The first 21 bytes cover exactly the header, so the separator after the magic and every line
    // break around the two comments are fixed byte for byte.
    EXPECT_EQ(WritePXM(rgb, p).substr(0, 21), "P6 \n# a\n\n# b\n2 1 255\n");
    p.PXM_COMMENTLIST.Clear();

    p.BITSPERSAMPLE = 16;
    // At 16 bits each 8-bit value v becomes v*257, which repeats the byte (0x80 -> 0x80 0x80),
    // with maxval 65535.
    EXPECT_EQ(WritePXM(rgb, p), std::string("P6 2 1 65535\n\x01\x01\x02\x02\x03\x03\x80\x80\x00\x00\xff\xff", 25));
    TIEBitmap wide(1, 1, ie48RGB);
    wide.SetPixels_ie48RGB(0, 0, TRGB48{0x1234, 0x5678, 0x9abc});
    p.BITSPERSAMPLE = 8;  // a 48-bit image keeps its 16 bits
    // Samples are written high byte first, matching what the reader expects for maxvals above 255.
    EXPECT_EQ(WritePXM(wide, p), std::string("P6 1 1 65535\n\x12\x34\x56\x78\x9a\xbc", 19));

    p.SAMPLESPERPIXEL = 1;
    TIEBitmap grey(2, 1, ie24RGB);
    grey.SetPixels_ie24RGB(0, 0, TRGB{9, 9, 9});
    grey.SetPixels_ie24RGB(1, 0, TRGB{200, 200, 200});
    // One sample per pixel selects P5, and each pixel is written from its grey value: 9 and 200.
    EXPECT_EQ(WritePXM(grey, p), std::string("P5 2 1 255\n\x09\xc8", 13));
    // A 48-bit image written with one sample and BITSPERSAMPLE 8 gives an 11-byte header plus a
    // single 8-bit sample, 12 bytes in all.
    EXPECT_EQ(WritePXM(wide, p).substr(0, 11), "P5 1 1 255\n");
    EXPECT_EQ(WritePXM(wide, p).size(), 12u);

    p.BITSPERSAMPLE = 1;
    TIEBitmap bits(10, 1, ie1g);
    bits.Fill(1);
    bits.SetPixels_ie1g(1, 0, false);
    // All pixels are set except pixel 1, and the first data byte is 0x40. So cleared pixels become
    // 1 bits, packed from the high bit down.
    EXPECT_EQ(WritePXM(bits, p).substr(0, 9), std::string("P4 10 1\n\x40", 9));
    // The bitmap given is never changed.
    EXPECT_EQ(rgb.GetPixels_ie24RGB(1, 0).b, 255);
    EXPECT_EQ(wide.GetPixelFormat(), ie48RGB);
}

TEST(PxmWrite, RoundTripsAndShortWrites)
{
    TIEBitmap src(37, 9, ie24RGB);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 37; ++x)
            src.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 7), uint8_t(y * 29), uint8_t(x ^ y)});
    for (const int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        TIOParamsVals p;
        p.BITSPERSAMPLE = bits;
        p.SAMPLESPERPIXEL = 3;
        const std::string file = WritePXM(src, p);
        TIEBitmap back;
        TIOParamsVals q;
        ASSERT_TRUE(ReadPXM(file, back, q));
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 37; ++x)
                ASSERT_TRUE(back.GetPixels(x, y) == src.GetPixels(x, y));
        // One byte short of the whole file, so only the final write can fall short.
        TFullStream full(int64_t(file.size()) - 1);
        TRun run;
        PXMWriteStream(full, &src, p, run.Progress);
        EXPECT_TRUE(run.Abort.load());
        // Nine progress reports are still expected for the nine rows, and the shortfall is
        // reported through Abort.
        EXPECT_EQ(run.Reports.size(), 9u);
    }
}

TEST(Wbmp, IntegersRoundTripAndRefusals)
{
    TIEBitmap b(200, 2, ie1g);
    b.Fill(1);
    b.SetPixels_ie1g(199, 1, false);
    TIOParamsVals p;
    TStringStream s;
    TRun run;
    WBMPWriteStream(s, &b, p, run.Progress);
    ASSERT_FALSE(run.Abort.load());
    const std::string& file = s.DataString();
    // Type 0, fixed header 0, width 200 in two bytes, height 2.
    ASSERT_EQ(file.size(), 5u + 2 * 25);
    // The width uses 7 bits per byte with the high bit as "more follows": 0x81 0x48 is 1*128 + 72
    // = 200. Each 200-pixel row then packs into 25 bytes.
    EXPECT_EQ(file.substr(0, 5), std::string("\x00\x00\x81\x48\x02", 5));

    TIEBitmap back;
    TIOParamsVals q;
    s.SetPosition(0);
    TRun read;
    WBMPReadStream(s, &back, q, read.Progress, false);
    ASSERT_FALSE(read.Abort.load());
    EXPECT_EQ(back.GetWidth(), 200);
    EXPECT_EQ(q.BITSPERSAMPLE, 1);
    EXPECT_TRUE(back.GetPixels_ie1g(198, 1));
    // Pixel 199 of row 1 is the only cleared pixel, and it must read back cleared at the very end
    // of the row.
    EXPECT_FALSE(back.GetPixels_ie1g(199, 1));

    // The refused inputs are a type other than 0, a zero width, a width and height with no pixel
    // data after them, and an empty stream. Each must abort without allocating.
    for (const std::string& bad : {std::string("\x01\x00\x01\x01\xff", 5), std::string("\x00\x00\x00\x01", 4),
                                   std::string("\x00\x00\x8f\xff\xff\x7f\x8f\xff\xff\x7f", 10), std::string()}) {
        TIEBitmap none;
        TStringStream in(bad);
        TRun r;
        WBMPReadStream(in, &none, q, r.Progress, false);
        EXPECT_TRUE(r.Abort.load());
        EXPECT_TRUE(none.IsEmpty());
    }
}

TEST(Wbmp, LargeImagesAreCutToTheirTopLeftAndShortWritesReported)
{
    const struct {
        int32_t W, H, FileW, FileH;
    } cases[] = {{300, 100, 255, 85}, {100, 300, 85, 255}, {400, 400, 255, 255}, {1000, 2, 255, 1}};
    // Output sizes keep the aspect ratio, with the longer side set to 255 and the shorter side
    // truncated but kept at least 1: 300x100 -> 255x85, and 1000x2 -> 255x1 since 2*255/1000 =
    // 0.51.
    for (const auto& c : cases) {
        // Only W goes into the trace, which is enough because every case has a different width.
        SCOPED_TRACE(c.W);
        TIEBitmap b(c.W, c.H, ie24RGB);
        b.Fill(0xFFFFFF);  // white
        b.SetPixels_ie24RGB(0, 0, TRGB{0, 0, 0});
        TIOParamsVals p;
        TStringStream s;
        TRun run;
        WBMPWriteStream(s, &b, p, run.Progress);
        ASSERT_FALSE(run.Abort.load());
        TIEBitmap back;
        s.SetPosition(0);
        TRun read;
        WBMPReadStream(s, &back, p, read.Progress, false);
        EXPECT_EQ(back.GetWidth(), c.FileW);
        EXPECT_EQ(back.GetHeight(), c.FileH);
        EXPECT_FALSE(back.GetPixels_ie1g(0, 0));
        EXPECT_TRUE(back.GetPixels_ie1g(1, 0));
        // The caller's image keeps its size and format.
        EXPECT_EQ(b.GetWidth(), c.W);
        EXPECT_EQ(b.GetPixelFormat(), ie24RGB);
    }
    TIEBitmap b(16, 16, ie1g);
    b.Fill(0);
    TIOParamsVals p;
    // A 16x16 1-bit image needs more than 10 bytes, so the writer must notice the short write and
    // abort.
    TFullStream full(10);
    TRun run;
    WBMPWriteStream(full, &b, p, run.Progress);
    EXPECT_TRUE(run.Abort.load());
}

// Valid files cut at every length and with every byte flipped load what they
// hold or fail with a reason; nothing larger than the data can describe is
// ever allocated.
TEST(PxmAndWbmp, CutAndFlippedFilesEndCleanly)
{
    std::string raw6 = "P6 5 3 255\n", raw5 = "P5 5 3 1000\n", raw4 = "P4 9 3\n";
    for (int i = 0; i < 45; ++i)
        raw6 += char(i * 5);
    for (int i = 0; i < 30; ++i)
        raw5 += char(i % 4);
    raw4 += std::string("\xf0\x80\x0f\x00\xaa\x80", 6);
    const std::pair<std::string, bool> files[] = {
        {"P1 # bits\n3 2\n1 0 1\n0 1 0\n", false},
        {"P2 3 1 15\n0 7 15\n", false},
        {"P3 2 1 1000\n1000 0 500 0 250 999\n", false},
        {raw4, false},
        {raw5, false},
        {raw6, false},
        {std::string("\x00\x00\x0a\x03\xff\xc0\x00\x00\x81\x40", 10), true},
    };
    const auto check = [](const std::string& data, bool isWbmp) {
        TIEBitmap b;
        TIOParamsVals p;
        TStringStream s(data);
        TRun run;
        if (isWbmp)
            WBMPReadStream(s, &b, p, run.Progress, false);
        else
            PXMReadStream(s, &b, p, run.Progress, false);
        if (run.Abort.load()) {
            // Every abort must leave a failure reason behind.
            ASSERT_NE(IELastReadFailure(), nullptr);
        }
        // Caps the decoded area at 2^23 pixels, well above what the small inputs can describe.
        ASSERT_LE(int64_t(b.GetWidth()) * b.GetHeight(), int64_t(1) << 23);
    };
    for (const auto& [data, isWbmp] : files) {
        for (size_t cut = 0; cut <= data.size(); ++cut)
            check(data.substr(0, cut), isWbmp);
        for (size_t i = 0; i < data.size(); ++i)
            for (const char flip : {'\xff', '\x80', '0', '9', ' ', '#', '\n'}) {
                std::string bad = data;
                // 0xff and 0x80 are XORed in, flipping all bits or only the top bit. The other
                // characters replace the byte to create number, space, comment and line-break
                // damage.
                bad[i] = flip == '\xff' || flip == '\x80' ? char(bad[i] ^ flip) : flip;
                check(bad, isWbmp);
            }
    }
}
