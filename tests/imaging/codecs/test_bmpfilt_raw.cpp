// Headerless raw pixels: round trips over every layout the writer has, the
// exact bytes of each layout, padding, header skips, progress, short streams;
// and the metafile probes on hand-made bytes. ImageMagick's raw files are
// read through the component (tests/imaging/io).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/codecs/bmpfilt_raw.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"
#include "tests/imaging/codecs/CodecRun.h"

namespace {

using TRun = TCodecRun;

int PixelBytes(TIEBitmap& b)
{
    // Pixel bytes in a row, with bits rounded up to whole bytes. A 5-pixel ie1g row is (5+7)/8 = 1
    // byte, and a 5-pixel ie24RGB row is 15 bytes.
    return (b.GetWidth() * b.GetBitCount() + 7) / 8;
}

void Pattern(TIEBitmap& b)
{
    for (int32_t y = 0; y < b.GetHeight(); ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        // Fills only the pixel bytes and never any row padding. The values wrap modulo 256.
        for (int i = 0; i < PixelBytes(b); ++i)
            row[i] = uint8_t(y * 31 + i * 7 + 1);
    }
}

bool SameBytes(TIEBitmap& a, TIEBitmap& b)
{
    for (int32_t y = 0; y < a.GetHeight(); ++y)
        if (std::memcmp(a.GetScanLine(y), b.GetScanLine(y), size_t(PixelBytes(a))) != 0)
            return false;
    return true;
}

std::string Write(TIEBitmap& b, TIOParamsVals& p, std::vector<int>* reports = nullptr)
{
    TStringStream s;
    TRun run;
    // Writes the raw pixels with the layout in p. The run must not abort, and its progress reports
    // are handed back on request.
    IERealRAWWriteStream(s, &b, p, run.Progress);
    EXPECT_FALSE(run.Abort.load());
    if (reports)
        *reports = run.Reports;
    return s.DataString();
}

void Read(const std::string& data, TIEBitmap& b, TIOParamsVals& p, std::vector<int>* reports = nullptr)
{
    TStringStream s(data);
    TRun run;
    // The reader fills the bitmap the caller has already sized, so callers allocate the target
    // first.
    IERealRAWReadStream(s, &b, p, run.Progress);
    EXPECT_FALSE(run.Abort.load());
    if (reports)
        *reports = run.Reports;
}

// Returns p so a call can pass the layout straight into Write.
TIOParamsVals& Layout(TIOParamsVals& p, TIOBMPRAWPlanes planes, TIOBMPRAWChannelOrder order, int32_t align = 8)
{
    p.RAWPIXELS_PLANES = planes;
    p.RAWPIXELS_CHANNELORDER = order;
    p.RAWPIXELS_ROWALIGN = align;
    return p;
}

std::string Bytes(std::initializer_list<int> v)
{
    std::string s;
    for (int b : v)
        s += char(b);
    return s;
}

} // namespace

// Every layout reads back what it wrote, leaves the source alone, and stores
// exactly height x row length bytes per plane with zero padding, also for
// alignments above 32 and for alignments of 0 or less (taken as 8).
TEST(RawPixels, EveryLayoutRoundTrips)
{
    for (const TIEPixelFormat f : {ie24RGB, ie48RGB, ieCMYK, ie8g, ie1g, ie16g, ie32f})
        for (const TIOBMPRAWPlanes planes : {plInterleaved, plPlanar})
            for (const TIOBMPRAWChannelOrder order : {coRGB, coBGR})
                for (const int32_t align : {8, 16, 32, 64, 0, -5}) {
                    // Only the three multi-channel formats have a planar layout. Planar
                    // combinations for the other formats are skipped rather than tested.
                    const bool planar = planes == plPlanar && (f == ie24RGB || f == ie48RGB || f == ieCMYK);
                    if (planes == plPlanar && !planar)
                        continue;
                    SCOPED_TRACE(testing::Message() << "format " << f << " planar " << planar << " order "
                                                    << order << " align " << align);
                    TIEBitmap src(5, 3, f), before(5, 3, f);
                    Pattern(src);
                    Pattern(before);
                    TIOParamsVals p;
                    Layout(p, planes, order, align);
                    const std::string data = Write(src, p);
                    EXPECT_TRUE(SameBytes(src, before));

                    const int planeCount = !planar ? 1 : f == ieCMYK ? 4 : 3;
                    const int32_t bits = !planar ? src.GetBitCount() : f == ie48RGB ? 16 : 8;
                    // Row alignment is in bits. For example, a 5-pixel 24-bit row is 120 bits,
                    // which stays 15 bytes at 8 and 16 but pads to 16 bytes at 32 and 64.
                    const int64_t row = IERawRowLen(5, bits, align);
                    // Alignments of 0 or below must give the same row length as 8.
                    EXPECT_EQ(row, IERawRowLen(5, bits, align <= 0 ? 8 : align));
                    ASSERT_EQ(int64_t(data.size()), planeCount * 3 * row);
                    // Everything from the used bytes to the row end is padding and must be zero.
                    const int64_t used = (5 * bits + 7) / 8;
                    for (int64_t r = 0; r < planeCount * 3; ++r)
                        for (int64_t i = used; i < row; ++i)
                            ASSERT_EQ(data[size_t(r * row + i)], 0);

                    // Read into a separate bitmap so the comparison shows what the data alone
                    // brings back.
                    TIEBitmap back(5, 3, f);
                    Read(data, back, p);
                    EXPECT_TRUE(SameBytes(back, src));
                }
}

TEST(RawPixels, BytesOfEachLayout)
{
    TIEBitmap rgb(3, 1, ie24RGB);
    for (int x = 0; x < 3; ++x)
        rgb.SetPixels_ie24RGB(x, 0, TRGB{uint8_t(3 * x + 1), uint8_t(3 * x + 2), uint8_t(3 * x + 3)});
    TIOParamsVals p;
    Layout(p, plInterleaved, coRGB, 32);
    // Red first, the row padded to 12 bytes.
    EXPECT_EQ(Write(rgb, p), Bytes({3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}));
    Layout(p, plInterleaved, coBGR);
    EXPECT_EQ(Write(rgb, p), Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    Layout(p, plPlanar, coRGB, 16);
    // Each 3-byte plane is padded to 32 bits at alignment 16.
    EXPECT_EQ(Write(rgb, p), Bytes({3, 6, 9, 0, 2, 5, 8, 0, 1, 4, 7, 0}));
    Layout(p, plPlanar, coBGR);
    EXPECT_EQ(Write(rgb, p), Bytes({1, 4, 7, 2, 5, 8, 3, 6, 9}));

    TIEBitmap wide(1, 1, ie48RGB);
    wide.SetPixels_ie48RGB(0, 0, TRGB48{0x0102, 0x0304, 0x0506});
    Layout(p, plInterleaved, coRGB);
    // TRGB48 runs red, green, blue, and each sample is stored low byte first, so 0x0102 gives 2,1.
    EXPECT_EQ(Write(wide, p), Bytes({2, 1, 4, 3, 6, 5}));
    Layout(p, plInterleaved, coBGR);
    EXPECT_EQ(Write(wide, p), Bytes({6, 5, 4, 3, 2, 1}));
    Layout(p, plPlanar, coBGR);
    // With a single pixel, planar output equals interleaved output.
    EXPECT_EQ(Write(wide, p), Bytes({6, 5, 4, 3, 2, 1}));

    TIEBitmap cmyk(2, 1, ieCMYK);
    cmyk.SetPixels_ieCMYK(0, 0, TCMYK{1, 2, 3, 4});
    cmyk.SetPixels_ieCMYK(1, 0, TCMYK{5, 6, 7, 8});
    Layout(p, plPlanar, coRGB);
    // The CMYK planes follow the field order C, M, Y, K, two bytes each.
    EXPECT_EQ(Write(cmyk, p), Bytes({1, 5, 2, 6, 3, 7, 4, 8}));
}

TEST(RawPixels, HeaderSkipProgressAndShortStreams)
{
    TIEBitmap src(4, 4, ie24RGB);
    Pattern(src);
    TIOParamsVals p;
    Layout(p, plInterleaved, coBGR);
    std::vector<int> reports;
    const std::string data = Write(src, p, &reports);
    // One report before each of the 4 rows, 100/4 apart.
    EXPECT_EQ(reports, (std::vector<int>{0, 25, 50, 75}));  // rows, no final 100

    p.RAWPIXELS_HEADERSIZE = 54;
    TIEBitmap back(4, 4, ie24RGB);
    // A 54-byte header is skipped before the pixel data starts.
    Read(std::string(54, 'H') + data, back, p);
    EXPECT_TRUE(SameBytes(back, src));

    // What the stream lacks stays as it was.
    TIEBitmap part(4, 4, ie24RGB);
    for (int32_t y = 0; y < 4; ++y)
        std::memset(part.GetScanLine(y), 238, 12);
    p.RAWPIXELS_HEADERSIZE = 0;
    // 18 bytes cover row 0's 12 bytes and 6 bytes of row 1. Everything after that keeps the 238
    // fill.
    Read(data.substr(0, 18), part, p);
    EXPECT_EQ(std::memcmp(part.GetScanLine(0), src.GetScanLine(0), 12), 0);
    EXPECT_EQ(std::memcmp(part.GetScanLine(1), src.GetScanLine(1), 6), 0);
    EXPECT_EQ(static_cast<uint8_t*>(part.GetScanLine(1))[6], 238);
    EXPECT_EQ(static_cast<uint8_t*>(part.GetScanLine(3))[0], 238);

    TIEBitmap cmyk(2, 8, ieCMYK);
    Pattern(cmyk);
    Layout(p, plPlanar, coRGB);
    std::vector<int> written, read;
    const std::string planes = Write(cmyk, p, &written);
    TIEBitmap cmykBack(2, 8, ieCMYK);
    Read(planes, cmykBack, p, &read);
    // Planar layout reports per plane and ends with 100. Four CMYK planes give steps of 25.
    EXPECT_EQ(written, (std::vector<int>{0, 25, 50, 75, 100}));
    EXPECT_EQ(read, written);
    Write(src, Layout(p, plPlanar, coRGB), &written);
    // Three planes give 100/3 truncated, so the reports are 0, 33, 66 and then 100.
    EXPECT_EQ(written, (std::vector<int>{0, 33, 66, 100}));
}

TEST(MetafileProbes, RecogniseOnlyWholeHeaders)
{
    // The enhanced header must be 100 bytes with type 1 at byte 0 and " EMF" at offset 40. Cutting
    // it to 99 bytes or changing the type to 2 is refused.
    std::string emf(100, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    std::string emfType2 = emf;
    emfType2[0] = 2;
    std::string wmf = Bytes({1, 0, 9, 0, 0, 3}) + std::string(12, '\0');
    std::string wmfParams = wmf;
    // The classic header is 18 bytes, and a nonzero byte 16 is refused.
    wmfParams[16] = 1;
    const std::string placeable = Bytes({0xD7, 0xCD, 0xC6, 0x9A}) + std::string(18, 'x');
    std::string placeableType2 = placeable + wmf;
    // Byte 22 is the first byte of the classic header after the 22-byte placeable header.
    placeableType2[22] = 2;
    const struct {
        const char* Name;
        std::string Data;
        bool Emf, Wmf;
    } cases[] = {
        {"enhanced", emf, true, false},
        {"enhanced of type 2", emfType2, false, false},
        {"enhanced cut to 99 bytes", emf.substr(0, 99), false, false},
        {"classic", wmf + "rest", false, true},
        {"classic with parameters", wmfParams, false, false},
        {"placeable", placeable + wmf, false, true},
        {"placeable of type 2", placeableType2, false, false},
        {"placeable cut short", placeable + wmf.substr(0, 17), false, false},
        {"empty", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The "ab" prefix checks that both probes start at the current position and restore it,
        // even when the data is empty.
        TStringStream s("ab" + c.Data);
        s.SetPosition(2);
        EXPECT_EQ(IEEMFTryStream(s), c.Emf);
        EXPECT_EQ(s.Position(), 2);
        EXPECT_EQ(IEWMFTryStream(s), c.Wmf);
        EXPECT_EQ(s.Position(), 2);
    }
}
