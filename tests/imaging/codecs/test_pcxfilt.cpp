// The PCX and DCX codec: the writer's bytes, hand-made pictures for the
// reader's layouts and damaged headers, and the DCX page operations (read
// back by ImageMagick).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/codecs/pcxfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/view/ieview.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

struct TRun {
    std::atomic<bool> Abort{false};
    TProgressRec Progress;
    TRun() { Progress.AbortFlag = &Abort; }
};

std::string Write(TIEBitmap& b, TIOParamsVals& p)
{
    TStringStream s("");
    TRun run;
    WritePcxStream(s, &b, p, run.Progress);
    EXPECT_FALSE(run.Abort.load());
    return s.DataString();
}

bool Read(const std::string& data, TIEBitmap& b, TIOParamsVals& p)
{
    TStringStream s(data);
    TRun run;
    ReadPcxStream(s, &b, p, 0, run.Progress, false);
    return !run.Abort.load();
}

// A header: bits, planes, width, height, bytes per line, encoding; palette
// entries 0 .. 15 as given.
std::string Header(int bits, int planes, int w, int h, int bpl, int rle, std::vector<uint8_t> palette = {},
                   int dpiX = 0, int dpiY = 0)
{
    std::string d(128, '\0');
    d[0] = 10;
    d[1] = 5;
    d[2] = char(rle);
    d[3] = char(bits);
    d[8] = char((w - 1) & 255);
    d[9] = char((w - 1) >> 8);
    d[10] = char((h - 1) & 255);
    d[11] = char((h - 1) >> 8);
    d[12] = char(dpiX & 255);
    d[13] = char(dpiX >> 8);
    d[14] = char(dpiY & 255);
    d[15] = char(dpiY >> 8);
    for (size_t i = 0; i < palette.size() && i < 48; ++i)
        d[16 + i] = char(palette[i]);
    d[65] = char(planes);
    d[66] = char(bpl & 255);
    d[67] = char(bpl >> 8);
    return d;
}

std::string Bytes(std::initializer_list<int> v)
{
    std::string s;
    for (int b : v)
        s += char(b);
    return s;
}

} // namespace

TEST(PcxCodec, RunLengthEdges)
{
    uint8_t out[200];
    std::vector<uint8_t> run(64, 7);
    ASSERT_EQ(IEPCXEncodeLine(run.data(), 64, out), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), Bytes({0xFF, 7, 7}));
    const uint8_t single[] = {0xC5, 1};
    ASSERT_EQ(IEPCXEncodeLine(single, 2, out), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), Bytes({0xC1, 0xC5, 1}));
    // An odd line gets a 0 byte.
    ASSERT_EQ(IEPCXEncodeLine(single, 1, out), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), Bytes({0xC1, 0xC5, 0}));
}

TEST(PcxCodec, ThreePixelWide24BitLinesArePadded)
{
    TIEBitmap b(3, 2, ie24RGB);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(10 + x), uint8_t(20 + x), uint8_t(30 + x)});
    TIOParamsVals p;
    const std::string pcx = Write(b, p);
    EXPECT_EQ(uint8_t(pcx[65]), 3);
    EXPECT_EQ(uint8_t(pcx[66]), 4);  // bytes per line
    EXPECT_EQ(uint8_t(pcx[68]), 0);
    // Row 0: red, green and blue lines, three samples and a 0 byte each.
    EXPECT_EQ(pcx.substr(128, 12), Bytes({30, 31, 32, 0, 20, 21, 22, 0, 10, 11, 12, 0}));
    TIEBitmap back;
    TIOParamsVals q;
    ASSERT_TRUE(Read(pcx, back, q));
    EXPECT_TRUE(back.GetPixels(2, 1) == b.GetPixels(2, 1));
}

TEST(PcxCodec, OneBitFromBlackAndWhiteGetsABlackAndWhitePalette)
{
    TIEBitmap b(10, 2, ie1g);
    b.Fill(0);
    b.SetPixels_ie1g(3, 1, true);
    TIOParamsVals p;
    p.BITSPERSAMPLE = 1;
    p.SAMPLESPERPIXEL = 1;
    const std::string pcx = Write(b, p);
    EXPECT_EQ(pcx.substr(16, 6), Bytes({0, 0, 0, 255, 255, 255}));
    TIEBitmap back;
    TIOParamsVals q;
    ASSERT_TRUE(Read(pcx, back, q));
    EXPECT_EQ(back.GetPixelFormat(), ie1g);
    EXPECT_TRUE(back.GetPixels_ie1g(3, 1));
    EXPECT_FALSE(back.GetPixels_ie1g(4, 1));
}

TEST(PcxCodec, ReaderLayouts)
{
    const std::vector<uint8_t> pal16 = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 8, 8, 8, 7, 7, 7, 6, 6, 6,
                                        5, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1, 0, 0, 9, 0, 9, 0, 9, 0, 0};
    // 4 planes of 1 bit, 8 pixels: index 1, 2, 4, 8, 3, 0, 0, 15.
    std::string planes = Header(1, 4, 8, 1, 2, 0, pal16) + Bytes({0x89, 0, 0x49, 0, 0x21, 0, 0x11, 0});
    TIEBitmap b;
    TIOParamsVals p;
    ASSERT_TRUE(Read(planes, b, p));
    EXPECT_EQ(b.GetPixelFormat(), ie24RGB);
    EXPECT_EQ(p.BITSPERSAMPLE, 4);
    EXPECT_EQ(p.SAMPLESPERPIXEL, 1);
    EXPECT_EQ(p.COLORMAPCOUNT, 16);
    EXPECT_TRUE(b.GetPixels(0, 0) == (TRGB{0, 0, 255}));
    EXPECT_TRUE(b.GetPixels(1, 0) == (TRGB{0, 255, 0}));
    EXPECT_TRUE(b.GetPixels(3, 0) == (TRGB{5, 5, 5}));
    EXPECT_TRUE(b.GetPixels(4, 0) == (TRGB{255, 0, 0}));
    EXPECT_TRUE(b.GetPixels(7, 0) == (TRGB{0, 0, 9}));

    // A run that passes the end of a line goes on at the next one; the
    // resolutions 300 and 0 give the defaults.
    std::string run = Header(8, 1, 4, 2, 4, 1, {}, 300, 0) + Bytes({0xC6, 5, 1, 2});
    run += '\x0c';
    std::string palette(768, '\0');
    palette[15] = char(200);  // entry 5 red
    palette[6] = char(100);   // entry 2 red
    run += palette;
    ASSERT_TRUE(Read(run, b, p));
    EXPECT_EQ(p.DPIX, gDefaultDPIX);
    EXPECT_EQ(p.DPIY, gDefaultDPIY);
    EXPECT_TRUE(b.GetPixels(3, 0) == (TRGB{0, 0, 200}));
    EXPECT_TRUE(b.GetPixels(1, 1) == (TRGB{0, 0, 200}));
    EXPECT_TRUE(b.GetPixels(3, 1) == (TRGB{0, 0, 100}));
}

TEST(PcxCodec, DamagedHeadersStayInsideTheirBuffers)
{
    TIEBitmap b;
    TIOParamsVals p;
    // Two bytes per line for a 64-pixel 8-bit row: the rest of the row is
    // index 0; no palette fits in the data, so a grey ramp stands in.
    ASSERT_TRUE(Read(Header(8, 1, 64, 2, 2, 0) + Bytes({9, 9, 9, 9}), b, p));
    EXPECT_TRUE(b.GetPixels(1, 1) == (TRGB{9, 9, 9}));
    EXPECT_TRUE(b.GetPixels(63, 1) == (TRGB{0, 0, 0}));
    // The same for 4 planes and 24 bits.
    EXPECT_TRUE(Read(Header(1, 4, 200, 2, 1, 1) + Bytes({1, 2, 3}), b, p));
    EXPECT_TRUE(Read(Header(8, 3, 200, 2, 1, 1) + Bytes({1, 2, 3}), b, p));
    // Refused: no header, a bad encoding, more than 8 bits, a picture the
    // data cannot describe.
    EXPECT_FALSE(Read(Header(8, 1, 4, 4, 4, 0).substr(0, 100), b, p));
    EXPECT_FALSE(Read(Header(8, 1, 4, 4, 4, 2) + std::string(16, 'x'), b, p));
    EXPECT_FALSE(Read(Header(16, 1, 4, 4, 8, 0) + std::string(32, 'x'), b, p));
    EXPECT_FALSE(Read(Header(8, 3, 65000, 60000, 2, 1) + std::string(64, 'x'), b, p));
}

TEST(PcxCodec, DCXPages)
{
    auto page = [](uint8_t v) {
        auto b = std::make_unique<TIEBitmap>(6, 4, ie24RGB);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                b->SetPixels_ie24RGB(x, y, TRGB{v, v, v});
        return b;
    };
    TStringStream dcx("");
    TIOParamsVals p;
    for (int i = 0; i < 3; ++i) {
        TRun run;
        p.DCX_IMAGEINDEX = i;
        IEDCXInsertStream(dcx, page(uint8_t(10 * (i + 1))).get(), p, run.Progress);
        ASSERT_FALSE(run.Abort.load());
    }
    // At a larger index nothing is added.
    TRun run;
    p.DCX_IMAGEINDEX = 9;
    IEDCXInsertStream(dcx, page(99).get(), p, run.Progress);
    EXPECT_TRUE(IEDCXTryStream(dcx));
    EXPECT_EQ(IEDCXCountStream(dcx), 3);
    EXPECT_EQ(dcx.DataString().substr(0, 4), Bytes({0xB1, 0x68, 0xDE, 0x3A}));
    // Inserted at 0: the new page first.
    p.DCX_IMAGEINDEX = 0;
    IEDCXInsertStream(dcx, page(5).get(), p, run.Progress);
    ASSERT_EQ(IEDCXCountStream(dcx), 4);
    IEDCXDeleteStream(dcx, 2);
    ASSERT_EQ(IEDCXCountStream(dcx), 3);
    const uint8_t expected[] = {5, 10, 30};
    for (int i = 0; i < 3; ++i) {
        TIEBitmap b;
        TIOParamsVals q;
        q.DCX_IMAGEINDEX = i;
        dcx.SetPosition(0);
        IEDCXReadStream(dcx, &b, q, run.Progress, false);
        EXPECT_EQ(b.GetPixels(2, 2).r, expected[i]);
    }
    // An index past the end reads the last page and says so.
    TIEBitmap last;
    TIOParamsVals q;
    q.DCX_IMAGEINDEX = 7;
    dcx.SetPosition(0);
    IEDCXReadStream(dcx, &last, q, run.Progress, false);
    EXPECT_EQ(q.DCX_IMAGEINDEX, 2);
    EXPECT_EQ(last.GetPixels(0, 0).r, 30);
    EXPECT_FALSE(run.Abort.load());
    // ImageMagick sees the same three pages.
    const std::filesystem::path f = std::filesystem::temp_directory_path() / "pages-test.dcx";
    WriteWhole(f, dcx.DataString());
    EXPECT_EQ(CommandOutput("/usr/bin/identify -format '%w %h %[fx:int(255*p{2,2}.r)]\\n' '" + f.string() + "'"),
              "6 4 5\n6 4 10\n6 4 30\n");
    std::filesystem::remove(f);
    // Not a container: reading and inserting refuse it.
    TStringStream junk(std::string(40, 'j'));
    EXPECT_FALSE(IEDCXTryStream(junk));
    TRun refused;
    IEDCXInsertStream(junk, page(1).get(), p, refused.Progress);
    EXPECT_TRUE(refused.Abort.load());
    EXPECT_EQ(junk.DataString(), std::string(40, 'j'));
}

TEST(PcxCodec, OtherOutputKindsAreWrittenAsTheNextKindThereIs)
{
    const struct {
        int Bits, Samples, FileBits, Planes;
    } cases[] = {{2, 1, 4, 1}, {8, 4, 8, 3}, {16, 1, 8, 3}, {5, 1, 8, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bits * 10 + c.Samples);
        TIEBitmap b(5, 3, ie24RGB);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 50), 0, uint8_t(y * 100)});
        TIOParamsVals p;
        p.BITSPERSAMPLE = c.Bits;
        p.SAMPLESPERPIXEL = c.Samples;
        const std::string pcx = Write(b, p);
        EXPECT_EQ(uint8_t(pcx[3]), c.FileBits);
        EXPECT_EQ(uint8_t(pcx[65]), c.Planes);
        TIEBitmap back;
        TIOParamsVals q;
        ASSERT_TRUE(Read(pcx, back, q));
        EXPECT_TRUE(back.GetPixels(4, 2) == b.GetPixels(4, 2));
    }
}

TEST(PcxCodec, WidthsTheBytesPerLineFieldCannotHoldAreRefused)
{
    // Lines are padded to an even byte count in 16 bits: 65535 pixels of a
    // byte each would be stored as 0 bytes per line.
    const struct {
        int Width, Bits, Samples;
        bool Written;
        int BytesPerLine;
    } cases[] = {{65534, 8, 3, true, 65534}, {65535, 8, 3, false, 0}, {65535, 8, 1, false, 0},
                 {65535, 4, 1, true, 32768}, {65535, 1, 1, true, 8192}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Width * 100 + c.Bits * 10 + c.Samples);
        TIEBitmap b(c.Width, 1, ie24RGB);
        b.Fill(0xFFFFFF);
        TIOParamsVals p;
        p.BITSPERSAMPLE = c.Bits;
        p.SAMPLESPERPIXEL = c.Samples;
        TStringStream s("");
        TRun run;
        WritePcxStream(s, &b, p, run.Progress);
        EXPECT_EQ(!run.Abort.load(), c.Written);
        if (!c.Written)
            continue;
        const std::string pcx = s.DataString();
        ASSERT_GE(pcx.size(), 128u);
        EXPECT_EQ(uint8_t(pcx[66]) | uint8_t(pcx[67]) << 8, c.BytesPerLine);
        TIEBitmap back;
        TIOParamsVals q;
        ASSERT_TRUE(Read(pcx, back, q));
        EXPECT_EQ(back.GetWidth(), c.Width);
    }
}
