// The JPEG 2000 codec: probes, our files through opj_dump and
// opj_decompress, files of opj_compress (12-bit, 1-bit, signed, subsampled
// sYCC) through our reader, the writer's options and failures, and damaged
// files.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/codecs/j2kfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

struct TRead {
    TIEBitmap Bitmap;
    TIOParamsVals Params;
    std::atomic<bool> Abort{false};
};

void Read(TRead& r, const std::string& data, bool preview = false)
{
    TStringStream s(data);
    TProgressRec p;
    p.AbortFlag = &r.Abort;
    J2KReadStream(s, &r.Bitmap, r.Params, p, preview);
}

std::string Write(TIEBitmap& b, TIOParamsVals& params, int32_t format, bool* aborted = nullptr)
{
    TStringStream s;
    std::atomic<bool> abort{false};
    TProgressRec p;
    p.AbortFlag = &abort;
    J2KWriteStream(s, &b, params, p, format);
    if (aborted)
        *aborted = abort.load();
    else
        EXPECT_FALSE(abort.load());
    return s.DataString();
}

// A picture with edges and gradients, as ie24RGB.
void Picture(TIEBitmap& b, int w, int h)
{
    b.Allocate(w, h, ie24RGB);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int x = 0; x < w; ++x) {
            const bool box = x > w / 4 && x < w / 2 && y > h / 3;
            row[3 * x] = uint8_t(box ? 30 : (x + y) * 255 / (w + h));
            row[3 * x + 1] = uint8_t(box ? 20 : y * 255 / h);
            row[3 * x + 2] = uint8_t(box ? 250 : x * 255 / w);
        }
    }
}

// Our 24-bit pixels as the RGB bytes of a PPM's raster.
std::string RGBBytes(TIEBitmap& b)
{
    std::string s;
    for (int y = 0; y < b.GetHeight(); ++y) {
        const auto* row = static_cast<const uint8_t*>(b.GetScanLine(y));
        for (int x = 0; x < b.GetWidth(); ++x)
            s += {char(row[3 * x + 2]), char(row[3 * x + 1]), char(row[3 * x])};
    }
    return s;
}

// The raster of a binary PNM (P5/P6) with maxval below 256; opj_decompress
// puts a comment line after the magic number.
std::string Raster(const std::string& pnm)
{
    size_t p = 2;
    for (int fields = 0; fields < 3 && p < pnm.size();) {
        if (pnm[p] == '#')
            p = pnm.find('\n', p);
        else if (std::isspace(uint8_t(pnm[p])))
            ++p;
        else {
            while (p < pnm.size() && !std::isspace(uint8_t(pnm[p])))
                ++p;
            ++fields;
        }
    }
    return p < pnm.size() ? pnm.substr(p + 1) : std::string();
}

class J2KTest : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    // Runs an OpenJPEG tool; its output file read back.
    std::string Tool(const std::string& args, const std::string& out)
    {
        CommandOutput(args + " >/dev/null 2>&1");
        return ReadWhole(File(out));
    }
    TScratchDir Dir;
};

} // namespace

TEST_F(J2KTest, ProbesTakeTheSignatureBoxAndTheCodeStreamStart)
{
    const std::string jp2("\0\0\0\x0CjP  \r\n\x87\n", 12);
    const struct {
        std::string Bytes;
        bool JP2, J2K;
    } cases[] = {
        {jp2, true, false},
        {std::string("\0\0\0\x0DjP  \r\n\x87\n", 12), false, false},  // box length 13
        {std::string("\0\0\0\x0CjP  \r\n\x87\x0B", 12), false, false},
        {jp2.substr(0, 11), false, false},
        {"\xFF\x4F\xFF\x51", false, true},
        {"\xFF\x4F\xFF\x52", false, false},  // second marker not SIZ
        {"\xFF\x4F\xFF", false, false},
    };
    for (const auto& c : cases) {
        TStringStream s(c.Bytes);
        EXPECT_EQ(J2KTryStreamJP2(s), c.JP2);
        EXPECT_EQ(s.Position(), 0);
        EXPECT_EQ(J2KTryStreamJ2K(s), c.J2K);
        EXPECT_EQ(s.Position(), 0);
    }
}

// Lossless by default: JP2 and J2K, colour and grey, read back exactly by us
// and by opj_decompress, and accepted by opj_dump.
TEST_F(J2KTest, LosslessFilesAgreeWithOpenJPEGTools)
{
    TIEBitmap source;
    Picture(source, 71, 53);
    for (int32_t format : {J2KFormatJP2, J2KFormatJ2K})
        for (bool grey : {false, true}) {
            SCOPED_TRACE(std::to_string(format) + (grey ? " grey" : " rgb"));
            TIOParamsVals params;
            params.J2000_COLORSPACE = grey ? ioJ2000_GRAYLEV : ioJ2000_RGB;
            const std::string name = format == J2KFormatJP2 ? "ours.jp2" : "ours.j2k";
            WriteWhole(File(name), Write(source, params, format));
            EXPECT_NE(CommandOutput("opj_dump -i '" + File(name) + "' 2>&1").find("numcomps=" + std::string(grey ? "1" : "3")),
                      std::string::npos);
            const std::string ext = grey ? "pgm" : "ppm";
            const std::string tool = Raster(Tool("opj_decompress -i '" + File(name) + "' -o '" + File("d." + ext) + "'",
                                                 "d." + ext));
            TRead r;
            Read(r, ReadWhole(File(name)));
            ASSERT_FALSE(r.Abort.load());
            ASSERT_EQ(r.Bitmap.GetPixelFormat(), ie24RGB);
            const std::string ours = RGBBytes(r.Bitmap);
            if (grey) {
                std::string g;
                for (size_t i = 0; i < ours.size(); i += 3)
                    g += ours[i];
                EXPECT_EQ(g, tool);
            } else {
                EXPECT_EQ(ours, tool);
                EXPECT_EQ(ours, RGBBytes(source));
            }
            EXPECT_EQ(r.Params.SAMPLESPERPIXEL, grey ? 1 : 3);
            EXPECT_EQ(r.Params.BITSPERSAMPLE, 8);
        }
}

// Twelve bits per sample: written from 8 bits they read back exactly; a
// 12-bit grey stream of opj_compress reads as its top eight bits.
TEST_F(J2KTest, OtherPrecisionsKeepTheirTopEightBits)
{
    TIEBitmap source;
    Picture(source, 40, 30);
    TIOParamsVals params;
    params.BITSPERSAMPLE = 12;
    TRead back;
    Read(back, Write(source, params, J2KFormatJ2K));
    ASSERT_FALSE(back.Abort.load());
    EXPECT_EQ(back.Params.BITSPERSAMPLE, 12);
    EXPECT_EQ(RGBBytes(back.Bitmap), RGBBytes(source));

    std::string pgm = "P5\n17 9\n4095\n", expected;
    for (int i = 0; i < 17 * 9; ++i) {
        const int v = (i * 97) % 4096;
        pgm += {char(v >> 8), char(v & 255)};
        expected += std::string(3, char(v >> 4));
    }
    WriteWhole(File("g12.pgm"), pgm);
    TRead r;
    Read(r, Tool("opj_compress -n 2 -i '" + File("g12.pgm") + "' -o '" + File("g12.j2k") + "'", "g12.j2k"));
    ASSERT_FALSE(r.Abort.load());
    EXPECT_EQ(r.Params.BITSPERSAMPLE, 12);
    EXPECT_EQ(r.Params.SAMPLESPERPIXEL, 1);
    EXPECT_EQ(RGBBytes(r.Bitmap), expected);

    // Fewer than eight bits are scaled to the full range: 4-bit white is 255.
    std::string raw4, expected4;
    for (int i = 0; i < 64; ++i) {
        raw4 += char(i % 16);
        expected4 += std::string(3, char(i % 16 * 17));
    }
    WriteWhole(File("g4.raw"), raw4);
    TRead r4;
    Read(r4, Tool("opj_compress -n 2 -F 16,4,1,4,u -i '" + File("g4.raw") + "' -o '" + File("g4.j2k") + "'", "g4.j2k"));
    ASSERT_FALSE(r4.Abort.load());
    EXPECT_EQ(r4.Params.BITSPERSAMPLE, 4);
    EXPECT_EQ(RGBBytes(r4.Bitmap), expected4);
}

// Large flat pictures compress to a few thousand bytes and still open: our
// lossless save of a plain 3840 x 2160 desktop, and opj_compress's 6000 x
// 6000 flat grey file.
TEST_F(J2KTest, LargeFlatPicturesOpen)
{
    TIEBitmap desktop;
    desktop.Allocate(3840, 2160, ie24RGB);
    desktop.Fill(0x00305070);
    for (int y = 2100; y < 2160; ++y) {
        auto* row = static_cast<uint8_t*>(desktop.GetScanLine(y));
        std::memset(row, 0xC0, 3840 * 3);
    }
    TIOParamsVals params;
    const std::string file = Write(desktop, params, J2KFormatJP2);
    EXPECT_LT(file.size(), 20000u);
    TRead r;
    Read(r, file);
    ASSERT_FALSE(r.Abort.load());
    ASSERT_EQ(r.Bitmap.GetWidth(), 3840);
    ASSERT_EQ(r.Bitmap.GetHeight(), 2160);
    for (int y = 0; y < 2160; y += 1)
        ASSERT_EQ(std::memcmp(r.Bitmap.GetScanLine(y), desktop.GetScanLine(y), 3840 * 3), 0) << y;

    std::string pgm = "P5\n6000 6000\n255\n";
    pgm.append(size_t(6000) * 6000, char(200));
    WriteWhole(File("flat.pgm"), pgm);
    TRead flat;
    Read(flat, Tool("opj_compress -i '" + File("flat.pgm") + "' -o '" + File("flat.j2k") + "'", "flat.j2k"));
    ASSERT_FALSE(flat.Abort.load());
    ASSERT_EQ(flat.Bitmap.GetWidth(), 6000);
    ASSERT_EQ(flat.Bitmap.GetHeight(), 6000);
    const std::string row(size_t(6000) * 3, char(200));
    for (int y = 0; y < 6000; ++y)
        ASSERT_EQ(std::memcmp(flat.Bitmap.GetScanLine(y), row.data(), row.size()), 0) << y;
}

// An ie1g bitmap is written as a 1-bit grey code stream (and makes the
// parameters 1-bit grey), which reads back as ie1g.
TEST_F(J2KTest, OneBitGreyRoundTrips)
{
    TIEBitmap source;
    source.Allocate(13, 5, ie1g);
    for (int i = 0; i < 13 * 5; ++i)
        source.SetPixels_ie1g(i % 13, i / 13, i % 3 == 0);
    TIOParamsVals params;
    params.J2000_COLORSPACE = ioJ2000_RGB;
    const std::string j2k = Write(source, params, J2KFormatJ2K);
    EXPECT_EQ(params.BITSPERSAMPLE, 1);
    EXPECT_EQ(params.J2000_COLORSPACE, ioJ2000_GRAYLEV);
    WriteWhole(File("b.j2k"), j2k);
    const std::string dump = CommandOutput("opj_dump -i '" + File("b.j2k") + "' 2>&1");
    EXPECT_NE(dump.find("prec=1\n"), std::string::npos);
    EXPECT_NE(dump.find("numcomps=1\n"), std::string::npos);
    TRead back;
    Read(back, j2k);
    ASSERT_FALSE(back.Abort.load());
    ASSERT_EQ(back.Bitmap.GetPixelFormat(), ie1g);
    for (int i = 0; i < 13 * 5; ++i)
        EXPECT_EQ(back.Bitmap.GetPixels_ie1g(i % 13, i / 13), i % 3 == 0) << i;
}

// Signed samples are offset by half their range before the top bits are taken.
TEST_F(J2KTest, SignedSamplesAreOffset)
{
    std::string raw, expected;
    for (int i = 0; i < 30 * 20; ++i) {
        const int8_t v = int8_t(i * 7);
        raw += char(v);
        expected += std::string(3, char(v + 128));
    }
    WriteWhole(File("s.raw"), raw);
    TRead r;
    Read(r, Tool("opj_compress -n 3 -F 30,20,1,8,s@1x1 -i '" + File("s.raw") + "' -o '" + File("s.j2k") + "'",
                 "s.j2k"));
    ASSERT_FALSE(r.Abort.load());
    EXPECT_EQ(RGBBytes(r.Bitmap), expected);
}

// A 4:2:0 sYCC file through the YCbCr tables, against opj_decompress's
// own conversion (which rounds differently: within 2 levels).
TEST_F(J2KTest, SubsampledSYCCIsConvertedToRGB)
{
    std::string raw;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            raw += char((x * 3 + y) % 256);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 32; ++x)
            raw += char(90 + x * 2);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 32; ++x)
            raw += char(170 - y * 2);
    WriteWhole(File("y.raw"), raw);
    const std::string jp2 = Tool("opj_compress -mct 0 -F 64,40,3,8,u@1x1:2x2:2x2 -i '" + File("y.raw") + "' -o '" +
                                     File("y.jp2") + "'",
                                 "y.jp2");
    const std::string tool = Raster(Tool("opj_decompress -i '" + File("y.jp2") + "' -o '" + File("y.ppm") + "'", "y.ppm"));
    TRead r;
    Read(r, jp2);
    ASSERT_FALSE(r.Abort.load());
    EXPECT_EQ(r.Params.SAMPLESPERPIXEL, 3);
    const std::string ours = RGBBytes(r.Bitmap);
    ASSERT_EQ(ours.size(), tool.size());
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::abs(int(uint8_t(ours[i])) - int(uint8_t(tool[i]))));
    EXPECT_LE(worst, 2);
}

TEST_F(J2KTest, WriterOptions)
{
    TIEBitmap source;
    Picture(source, 120, 90);
    TIOParamsVals rgb, ycc;
    ycc.J2000_COLORSPACE = ioJ2000_YCbCr;
    EXPECT_EQ(Write(source, rgb, J2KFormatJ2K), Write(source, ycc, J2KFormatJ2K));

    // A rate is the share of the uncompressed size kept.
    TIOParamsVals rated;
    rated.J2000_RATE = 0.05;
    const std::string small = Write(source, rated, J2KFormatJ2K);
    EXPECT_LE(small.size(), size_t(120 * 90 * 3 * 0.05) + 64);
    EXPECT_GT(small.size(), size_t(120 * 90 * 3 * 0.03));

    // The progression order by quality layers or by resolution.
    for (auto [by, prg] : {std::pair{ioJ2000_Rate, "prg=0\n"}, std::pair{ioJ2000_Resolution, "prg=0x1\n"}}) {
        TIOParamsVals p;
        p.J2000_SCALABLEBY = by;
        WriteWhole(File("p.j2k"), Write(source, p, J2KFormatJ2K));
        EXPECT_NE(CommandOutput("opj_dump -i '" + File("p.j2k") + "' 2>&1").find(prg), std::string::npos) << prg;
    }
}

namespace {

// A stream that takes no bytes: every write fails.
class TFullStream : public TStringStream {
public:
    int64_t Write(const void*, int64_t) override { return 0; }
};

} // namespace

TEST_F(J2KTest, FailuresSetTheAbortFlag)
{
    TIEBitmap source;
    Picture(source, 64, 64);
    TIOParamsVals params;
    TFullStream full;
    std::atomic<bool> abort{false};
    TProgressRec p;
    p.AbortFlag = &abort;
    J2KWriteStream(full, &source, params, p, J2KFormatJP2);
    EXPECT_TRUE(abort.load());

    // Three components needed for RGB: a grey JP2 that says sRGB.
    TIOParamsVals grey;
    grey.J2000_COLORSPACE = ioJ2000_GRAYLEV;
    std::string jp2 = Write(source, grey, J2KFormatJP2);
    const size_t colr = jp2.find("colr");
    ASSERT_NE(colr, std::string::npos);
    jp2[colr + 10] = 16;  // enumerated colour space: sRGB
    TRead r;
    Read(r, jp2);
    EXPECT_TRUE(r.Abort.load());
}

// Cut and flipped bytes end in a failure or a picture, never a stray access;
// a header claiming a huge picture is refused before anything is allocated.
TEST_F(J2KTest, DamagedFilesAreRefused)
{
    TIEBitmap source;
    Picture(source, 48, 40);
    TIOParamsVals params;
    for (int32_t format : {J2KFormatJP2, J2KFormatJ2K}) {
        const std::string good = Write(source, params, format);
        for (size_t cut : {size_t(5), size_t(12), size_t(40), size_t(90), good.size() / 2, good.size() - 2}) {
            TRead r;
            Read(r, good.substr(0, cut));
            EXPECT_TRUE(r.Abort.load() || r.Bitmap.GetWidth() == 48) << cut;
        }
        for (size_t at = 0; at < std::min<size_t>(good.size(), 400); at += 3) {
            std::string bad = good;
            bad[at] = char(bad[at] ^ 0x5A);
            TRead r;
            Read(r, bad);
        }
    }
    // SIZ of a code stream: the reference grid's size at offsets 8 and 12.
    std::string huge = Write(source, params, J2KFormatJ2K);
    for (int i = 0; i < 2; ++i)
        huge.replace(size_t(8 + 4 * i), 4, std::string("\x00\x00\xEA\x60", 4));  // 60000
    TRead r;
    Read(r, huge);
    EXPECT_TRUE(r.Abort.load());
    EXPECT_EQ(r.Bitmap.GetWidth() * r.Bitmap.GetHeight(), 0);
}

TEST_F(J2KTest, PreviewGivesTheParametersOnly)
{
    TIEBitmap source;
    Picture(source, 33, 21);
    TIOParamsVals params;
    TRead r;
    Read(r, Write(source, params, J2KFormatJP2), true);
    ASSERT_FALSE(r.Abort.load());
    EXPECT_EQ(r.Params.WIDTH, 33);
    EXPECT_EQ(r.Params.HEIGHT, 21);
    EXPECT_EQ(r.Params.SAMPLESPERPIXEL, 3);
    EXPECT_EQ(r.Bitmap.GetWidth(), 0);
}
