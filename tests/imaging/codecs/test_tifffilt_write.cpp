// The TIFF writer: every compression and layout it offers, three pages a
// file, checked by libtiff (tiffinfo -D, tiff2rgba) and Pillow against our
// own pixels; the strip sizing, the alpha sample, the insert walk over a
// cyclic chain, rationals and PackBits.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/codecs/iecodecio.h"
#include "imaging/codecs/tifffilt.h"
#include "imaging/codecs/tifffilt_write.h"
#include "imaging/codecs/tifflzw.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/pixel/vivezuzproc_convert.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

// Pairs an abort flag with the progress record that points at it; the tests read Abort after
// TIFFWriteStream to see whether the writer gave up. std::atomic makes the struct non-copyable, so
// AbortFlag can only point at the flag of the object that holds it.
struct TWriteRun {
    std::atomic<bool> Abort{false};
    TProgressRec Progress;
    TWriteRun() { Progress.AbortFlag = &Abort; }
};

// A picture whose content depends on the page, in the asked format. Few
// colours for the palette cases (Colours > 0), else gradients.
void Fill(TIEBitmap& b, TIEPixelFormat pf, int w, int h, int page, int colours)
{
    // Every pixel of every row is written below, so the picture does not depend on what Allocate
    // left in the buffer.
    b.Allocate(w, h, pf);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int x = 0; x < w; ++x) {
            // The value mixes position and page so that pages differ, e.g. x=2, y=1, page=1 gives
            // 14+3+50 = 67; the mask keeps it in a byte.
            const int v = (x * 7 + y * 3 + page * 50) & 255;
            switch (pf) {
            case ie1g:
                // One-bit rows are packed most significant bit first (x=0 is 0x80). The bit is
                // cleared as well as set, so padding left by Allocate cannot leak in. The pattern
                // changes every 3 columns and 2 rows and flips with the page.
                if (((x / 3 + y / 2 + page) & 1) != 0)
                    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
                else
                    row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
                break;
            case ie8g:
                row[x] = uint8_t(v);
                break;
            case ie16g:
                // Multiplying by 257 copies the byte into both halves of the word (67 gives
                // 17219), and +x varies the low byte. The uint16_t cast wraps any sum above 65535.
                reinterpret_cast<uint16_t*>(row)[x] = uint16_t(v * 257 + x);
                break;
            case ieCMYK:
                // Four 8-bit samples per pixel, each 40 above the previous one, wrapping in the
                // byte.
                for (int c = 0; c < 4; ++c)
                    row[x * 4 + c] = uint8_t(v + c * 40);
                break;
            case ie48RGB:
                for (int c = 0; c < 3; ++c)
                    reinterpret_cast<uint16_t*>(row)[x * 3 + c] = uint16_t((v + c * 60) * 257);
                break;
            default:
                if (colours > 0) {
                    // k walks through 0..colours-1 over blocks of 5 columns by 4 rows, so the page
                    // holds at most `colours` distinct triplets (for k below 7 the red values k*40
                    // differ). The writer can then build a palette that small, e.g. 3 colours at 2
                    // bits.
                    const int k = (x / 5 + y / 4 + page) % colours;
                    row[x * 3] = uint8_t(k * 40);
                    row[x * 3 + 1] = uint8_t(255 - k * 30);
                    row[x * 3 + 2] = uint8_t(k * 13);
                } else if (colours < 0) {
                    // Colours < 0 makes R = G = B, a grey picture stored as RGB, for the
                    // grey8-from-rgb case.
                    row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = uint8_t(v);
                } else {
                    // Colours == 0: three independent gradients, so no palette fits and a layout
                    // error shows up in one channel.
                    row[x * 3] = uint8_t(v);
                    row[x * 3 + 1] = uint8_t(y * 5 + page);
                    row[x * 3 + 2] = uint8_t(x * 3);
                }
            }
        }
    }
}

// Our pixels as Pillow gives them: RGB (or RGBA), raw CMYK samples, or
// 16-bit grey words.
std::string Expected(TIEBitmap& b, const std::string& mode)
{
    // Builds the bytes that the Pillow script below should print for this page, in the mode Pillow
    // reported.
    std::string out;
    const int w = b.GetWidth(), h = b.GetHeight();
    std::vector<TRGB> rgb(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        const auto* row = static_cast<const uint8_t*>(b.GetScanLine(y));
        if (mode == "CMYK") {
            // For CMYK the expected bytes are the complement of each stored sample, four per
            // pixel.
            for (int i = 0; i < w * 4; ++i)
                out += char(~row[i]);
            continue;
        }
        if (mode == "I;16") {
            // For I;16 the row is copied as it lies in memory, two bytes per pixel.
            out.append(reinterpret_cast<const char*>(row), size_t(w) * 2);
            continue;
        }
        // Every other mode goes through IERowToRGB, with the bitmap's alpha appended when Pillow
        // was asked for RGBA.
        IERowToRGB(&b, y, rgb.data());
        for (int x = 0; x < w; ++x) {
            out += char(rgb[x].r);
            out += char(rgb[x].g);
            out += char(rgb[x].b);
            if (mode == "RGBA")
                out += char(b.GetAlpha(x, y));
        }
    }
    return out;
}

// Page Page of the file through Pillow: "<mode>\n" then the bytes.
std::string Pillow(const std::string& file, int page, bool rgba = false)
{
    // The script seeks to the page. It keeps CMYK and I;16 as raw bytes and converts anything else
    // to RGB, or to RGBA when the third argument is 1. It prints the mode, a newline, then the
    // pixels.
    const std::string script =
        "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1]); im.seek(int(sys.argv[2]))\n"
        "m=im.mode\n"
        "if m in ('CMYK','I;16'): out=im.tobytes()\n"
        "else:\n m='RGBA' if sys.argv[3]=='1' else 'RGB'; out=im.convert(m).tobytes()\n"
        "sys.stdout.buffer.write(m.encode()+b'\\n'+out)\n";
    // The script sits in double quotes and the path in single quotes on the shell line. Because of
    // 2>&1, a Python error comes back instead of pixels and fails the mode or size checks.
    return CommandOutput("/usr/bin/python3 -c \"" + script + "\" '" + file + "' " + std::to_string(page) + " " +
                         (rgba ? "1" : "0") + " 2>&1");
}

int MaxDiff(const std::string& a, const std::string& b)
{
    // A length mismatch returns 256, more than any byte difference, so it always fails the exact
    // comparisons.
    if (a.size() != b.size())
        return 256;
    int m = 0;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
    return m;
}

double MeanDiff(const std::string& a, const std::string& b)
{
    // Mismatched or empty input returns 256: that avoids dividing by zero and fails every
    // tolerance in the table.
    if (a.size() != b.size() || a.empty())
        return 256;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
    return sum / double(a.size());
}

// One parameter case: the bitmap to fill, the TIFF parameters handed to the writer, and what
// libtiff and Pillow must then report.
struct TLayout {
    const char* Name;
    TIEPixelFormat Format;
    int Bits, Spp;
    TIOTIFFPhotometInterpret Photo;
    TIOTIFFCompression Compression;
    int Colours;     // see Fill
    bool Alpha;
    int Tolerance;   // mean difference allowed: JPEG is lossy
    const char* Mode;  // what Pillow answers
    // The expected values of tags 259 (Compression) and 262 (Photometric) as tiffdump prints them.
    // They can differ from the request: the palette1 rows ask for BLACKISZERO but expect 3, and
    // palette1-g4 asks for G4 but expects 1.
    int Compression259;
    int Photometric262;
};

// Fill turns Colours into a picture of that many colours. The bilevel rows expect Photometric 1
// when uncompressed, PackBits or LZW, and 0 for the fax codings. The JPEG row expects Compression
// 7 with Photometric 6.
const TLayout kLayouts[] = {
    {"rgb-none", ie24RGB, 8, 3, ioTIFF_RGB, ioTIFF_UNCOMPRESSED, 0, false, 0, "RGB", 1, 2},
    {"rgb-packbits", ie24RGB, 8, 3, ioTIFF_RGB, ioTIFF_PACKBITS, 0, false, 0, "RGB", 32773, 2},
    {"rgb-lzw-predictor", ie24RGB, 8, 3, ioTIFF_RGB, ioTIFF_LZW, 0, false, 0, "RGB", 5, 2},
    {"rgba-none", ie24RGB, 8, 3, ioTIFF_RGB, ioTIFF_UNCOMPRESSED, 0, true, 0, "RGBA", 1, 2},
    {"rgba-lzw", ie24RGB, 8, 3, ioTIFF_RGB, ioTIFF_LZW, 0, true, 0, "RGBA", 5, 2},
    {"rgba-packbits", ie24RGB, 8, 3, ioTIFF_RGB, ioTIFF_PACKBITS, 0, true, 0, "RGBA", 32773, 2},
    {"palette8-none", ie24RGB, 8, 1, ioTIFF_RGBPALETTE, ioTIFF_UNCOMPRESSED, 6, false, 0, "RGB", 1, 3},
    {"palette4-lzw", ie24RGB, 4, 1, ioTIFF_RGBPALETTE, ioTIFF_LZW, 6, false, 0, "RGB", 5, 3},
    {"palette2-packbits", ie24RGB, 2, 1, ioTIFF_RGBPALETTE, ioTIFF_PACKBITS, 3, false, 0, "RGB", 32773, 3},
    {"grey8-from-rgb", ie24RGB, 8, 1, ioTIFF_BLACKISZERO, ioTIFF_UNCOMPRESSED, -1, false, 0, "RGB", 1, 1},
    {"grey8", ie8g, 8, 1, ioTIFF_BLACKISZERO, ioTIFF_LZW, 0, false, 0, "RGB", 5, 1},
    {"grey16", ie16g, 16, 1, ioTIFF_BLACKISZERO, ioTIFF_UNCOMPRESSED, 0, false, 0, "I;16", 1, 1},
    // Two colours, or one, at one bit: a two-entry palette, never fax coded.
    {"palette1-lzw", ie24RGB, 1, 1, ioTIFF_BLACKISZERO, ioTIFF_LZW, 2, false, 0, "RGB", 5, 3},
    {"palette1-g4-uncompressed", ie24RGB, 1, 1, ioTIFF_BLACKISZERO, ioTIFF_G4FAX, 2, false, 0, "RGB", 1, 3},
    {"palette1-one-colour", ie24RGB, 1, 1, ioTIFF_BLACKISZERO, ioTIFF_UNCOMPRESSED, 1, false, 0, "RGB", 1, 3},
    {"bilevel-none", ie1g, 1, 1, ioTIFF_BLACKISZERO, ioTIFF_UNCOMPRESSED, 0, false, 0, "RGB", 1, 1},
    {"bilevel-packbits", ie1g, 1, 1, ioTIFF_BLACKISZERO, ioTIFF_PACKBITS, 0, false, 0, "RGB", 32773, 1},
    {"bilevel-lzw", ie1g, 1, 1, ioTIFF_BLACKISZERO, ioTIFF_LZW, 0, false, 0, "RGB", 5, 1},
    {"bilevel-mh", ie1g, 1, 1, ioTIFF_BLACKISZERO, ioTIFF_CCITT1D, 0, false, 0, "RGB", 2, 0},
    {"bilevel-g3-1d", ie1g, 1, 1, ioTIFF_BLACKISZERO, ioTIFF_G3FAX1D, 0, false, 0, "RGB", 3, 0},
    {"bilevel-g3-2d", ie1g, 1, 1, ioTIFF_BLACKISZERO, ioTIFF_G3FAX2D, 0, false, 0, "RGB", 3, 0},
    {"bilevel-g4", ie1g, 1, 1, ioTIFF_BLACKISZERO, ioTIFF_G4FAX, 0, false, 0, "RGB", 4, 0},
    {"cmyk-none", ieCMYK, 8, 4, ioTIFF_CMYK, ioTIFF_UNCOMPRESSED, 0, false, 0, "CMYK", 1, 5},
    {"cmyk-lzw", ieCMYK, 8, 4, ioTIFF_CMYK, ioTIFF_LZW, 0, false, 0, "CMYK", 5, 5},
    {"rgb48-none", ie48RGB, 16, 3, ioTIFF_RGB, ioTIFF_UNCOMPRESSED, 0, false, 0, "RGB", 1, 2},
    // Pillow and libtiff turn CIELab into RGB by formulas of their own (white
    // point, gamma): only the layout and a loose likeness are checked.
    {"cielab-none", ie24RGB, 8, 3, ioTIFF_CIELAB, ioTIFF_UNCOMPRESSED, 0, false, 20, "RGB", 1, 8},
    {"jpeg-ycbcr", ie24RGB, 8, 3, ioTIFF_RGB, ioTIFF_JPEG, 0, false, 6, "RGB", 7, 6},
};

class TIFFWriterLayouts : public testing::TestWithParam<TLayout> {};

// Writes three pages into one memory stream, then checks the file with tiffinfo, tiffdump, Pillow
// directly, and Pillow reading tiff2rgba's output.
TEST_P(TIFFWriterLayouts, ThreePagesPassLibtiffAndDecodeToOurPixels)
{
    const TLayout& c = GetParam();
    TScratchDir dir;
    const std::string file = dir.Path() + "/" + c.Name + ".tif";
    TMemoryStream ms;
    // A width of 61 is not a multiple of 8, so every one-bit row ends in a partly used byte (61
    // bits in 8 bytes).
    constexpr int W = 61, H = 37, Pages = 3;
    TIEBitmap pages[Pages];
    for (int p = 0; p < Pages; ++p) {
        Fill(pages[p], c.Format, W, H, p, c.Colours);
        if (c.Alpha)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    pages[p].SetAlpha(x, y, uint8_t(x * 4 + p));
        TIOParamsVals params;
        params.BITSPERSAMPLE = c.Bits;
        params.SAMPLESPERPIXEL = c.Spp;
        params.TIFF_PHOTOMETINTEPRET = c.Photo;
        params.TIFF_COMPRESSION = c.Compression;
        // The LZW encoder is passed in through the parameters.
        params.TIFF_LZWCOMP = TIFFLZWCompress;
        // Index p puts each page after the ones already written.
        params.TIFF_IMAGEINDEX = p;
        params.DPIX = params.DPIY = 150;
        TWriteRun run;
        // The writer gets the stream from its start each time; with append set (p > 0) it works on
        // the pages already there.
        ms.SetPosition(0);
        const int32_t result = TIFFWriteStream(ms, p > 0, &pages[p], params, run.Progress);
        ASSERT_FALSE(run.Abort.load()) << c.Name;
        // After writing page p the call is expected to return p + 1, the number of pages now
        // written.
        EXPECT_EQ(result, p + 1);
    }
    ms.SaveToFile(file);

    const std::string info = CommandOutput("tiffinfo -D '" + file + "' 2>&1");
    // "rror" and "arning" match both the capitalised and the lower-case forms of each word.
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    EXPECT_EQ(info.find("arning"), std::string::npos) << info;
    size_t dirs = 0;
    // Counts the directory headers; ++at moves past each hit so the next find does not match it
    // again.
    for (size_t at = 0; (at = info.find("TIFF Directory at offset", at)) != std::string::npos; ++at)
        ++dirs;
    EXPECT_EQ(dirs, size_t(Pages)) << info;
    EXPECT_NE(info.find("Compression Scheme: "), std::string::npos);
    const std::string dump = CommandOutput("tiffdump '" + file + "' 2>&1");
    // The strings follow tiffdump's "Name (tag) TYPE (type code) count<value>" form.
    EXPECT_NE(dump.find("Compression (259) SHORT (3) 1<" + std::to_string(c.Compression259) + ">"), std::string::npos)
        << dump;
    EXPECT_NE(dump.find("Photometric (262) SHORT (3) 1<" + std::to_string(c.Photometric262) + ">"),
              std::string::npos)
        << dump;
    if (c.Alpha) {
        // ExtraSamples value 2 is the TIFF code for unassociated alpha.
        EXPECT_NE(dump.find("ExtraSamples (338) SHORT (3) 1<2>"), std::string::npos) << dump;
    }

    // libtiff's own decoding, as RGBA pages Pillow reads without libtiff.
    const std::string rgbaFile = dir.Path() + "/rgba.tif";
    // The conversion's own output is not checked; a failure shows up when Pillow reads rgbaFile
    // below.
    CommandOutput("tiff2rgba -c none '" + file + "' '" + rgbaFile + "' 2>&1");
    for (int p = 0; p < Pages; ++p) {
        const std::string pil = Pillow(file, p, c.Alpha);
        const size_t nl = pil.find('\n');
        ASSERT_NE(nl, std::string::npos) << pil;
        const std::string mode = pil.substr(0, nl);
        EXPECT_EQ(mode, c.Mode) << c.Name << " page " << p << ": " << pil.substr(0, 300);
        const std::string ours = Expected(pages[p], mode);
        // The lossy layouts compare the mean difference against the tolerance; all others must
        // match byte for byte.
        if (c.Tolerance)
            EXPECT_LE(MeanDiff(pil.substr(nl + 1), ours), c.Tolerance) << c.Name << " page " << p;
        else
            EXPECT_EQ(MaxDiff(pil.substr(nl + 1), ours), 0) << c.Name << " page " << p;

        // Only the RGB and RGBA modes are compared with libtiff's decoding, because Expected gives
        // raw samples for CMYK and I;16.
        if (std::string(c.Mode) == "RGB" || std::string(c.Mode) == "RGBA") {
            const std::string lib = Pillow(rgbaFile, p, c.Alpha);
            const size_t lnl = lib.find('\n');
            ASSERT_NE(lnl, std::string::npos) << lib;
            // libtiff's RGBA interface premultiplies unassociated alpha and
            // Pillow divides it out again: compare premultiplied colours.
            std::string want = ours, got = lib.substr(lnl + 1);
            // Both sides are premultiplied with rounding, e.g. colour 200 at alpha 128 gives
            // (25600+127)/255 = 100. Rounding on both paths is why alpha cases allow a difference
            // of 2.
            if (c.Alpha)
                for (std::string* v : {&want, &got})
                    for (size_t i = 0; i + 3 < v->size(); i += 4)
                        for (int k = 0; k < 3; ++k)
                            (*v)[i + k] = char((uint8_t((*v)[i + k]) * uint8_t((*v)[i + 3]) + 127) / 255);
            if (c.Tolerance)
                EXPECT_LE(MeanDiff(got, want), c.Tolerance) << "libtiff " << c.Name << " page " << p;
            else
                EXPECT_LE(MaxDiff(got, want), c.Alpha ? 2 : 0) << "libtiff " << c.Name << " page " << p;
        }
    }
}

// gtest test names may only hold letters, digits and underscores, so each '-' in a case name
// becomes '_'.
INSTANTIATE_TEST_SUITE_P(All, TIFFWriterLayouts, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<TLayout>& i) {
                             std::string n = i.param.Name;
                             for (char& ch : n)
                                 if (ch == '-')
                                     ch = '_';
                             return n;
                         });

}  // namespace

namespace {

// Writes one 24-bit page per size, with default parameters, the same way as the layout test.
// Returns the whole file as bytes.
std::string WritePages(const std::vector<std::pair<int, int>>& sizes, const std::vector<int32_t>& indexes = {})
{
    TMemoryStream ms;
    for (size_t i = 0; i < sizes.size(); ++i) {
        TIEBitmap b;
        Fill(b, ie24RGB, sizes[i].first, sizes[i].second, int(i), 0);
        TIOParamsVals params;
        // If the list of indexes is shorter than the list of sizes, a page's index is its
        // position.
        params.TIFF_IMAGEINDEX = i < indexes.size() ? indexes[i] : int32_t(i);
        TWriteRun run;
        ms.SetPosition(0);
        TIFFWriteStream(ms, i > 0, &b, params, run.Progress);
        EXPECT_FALSE(run.Abort.load());
    }
    return std::string(static_cast<const char*>(ms.Memory()), size_t(ms.Size()));
}

// Reads one value of a tag from the given page; -1 means the tags could not be loaded.
int32_t Tag(const std::string& file, int32_t page, uint16_t tag, int32_t index = 0)
{
    TStringStream s(file);
    TTIFFEnv env;
    int32_t pages = 0;
    if (!TIFFLoadTags(s, pages, page, env))
        return -1;
    return TIFFReadIndexValN(env, tag, index);
}

}  // namespace

TEST(TIFFWriter, StripsHoldAboutHalfAMegabyteAndAtLeastOneRow)
{
    // 2,000 rows of 3,000 bytes: eleven strips of 181 rows and one of 9.
    const std::string tall = WritePages({{1000, 2000}});
    // Tag 278 is RowsPerStrip. A row is 1000 × 3 = 3000 bytes, and 181 rows make 543,000 bytes; 11
    // × 181 = 1991, which leaves 9 rows.
    EXPECT_EQ(Tag(tall, 0, 278), 181);
    TStringStream s(tall);
    TTIFFEnv env;
    int32_t pages = 0;
    ASSERT_TRUE(TIFFLoadTags(s, pages, 0, env));
    // Tag 273 (StripOffsets) holds one entry per strip, and tag 279 (StripByteCounts) holds the
    // length of each.
    EXPECT_EQ(TIFFGetDataLength(env, 273), 12);
    EXPECT_EQ(TIFFReadIndexValN(env, 279, 11), 9 * 3000);
    // One row of more than a megabyte still makes strips of one row.
    const std::string wide = WritePages({{349526, 1}});
    EXPECT_EQ(Tag(wide, 0, 278), 1);
}

TEST(TIFFWriter, InsertPlacesThePageAtTheIndexAndFailsCleanlyOnACycle)
{
    // Widths tell the pages apart: 10, then 20 inserted before it, then 30
    // past the end.
    const std::string file = WritePages({{10, 4}, {20, 4}, {30, 4}}, {0, 0, 9});
    EXPECT_EQ(Tag(file, 0, 256), 20);
    EXPECT_EQ(Tag(file, 1, 256), 10);
    EXPECT_EQ(Tag(file, 2, 256), 30);
    TScratchDir dir;
    WriteWhole(dir.Path() + "/p.tif", file);
    const std::string info = CommandOutput("tiffinfo '" + dir.Path() + "/p.tif' 2>&1");
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;

    // The second IFD's link sent back to the first: the walk stops there.
    std::string cyclic = WritePages({{10, 4}, {20, 4}});
    // A little-endian TIFF keeps the first IFD offset in bytes 4-7. An IFD is a 2-byte entry
    // count, 12 bytes per entry, then the 4-byte offset of the next IFD.
    const uint32_t first = iecodec::GetLE32(reinterpret_cast<const uint8_t*>(cyclic.data()) + 4);
    const uint16_t n = iecodec::GetLE16(reinterpret_cast<const uint8_t*>(cyclic.data()) + first);
    const uint32_t second = iecodec::GetLE32(reinterpret_cast<const uint8_t*>(cyclic.data()) + first + 2 + n * 12);
    const uint16_t n2 = iecodec::GetLE16(reinterpret_cast<const uint8_t*>(cyclic.data()) + second);
    // Pointing the second IFD's next link at the first makes the chain a loop with no end.
    iecodec::PutLE32(reinterpret_cast<uint8_t*>(cyclic.data()) + second + 2 + n2 * 12, first);
    TMemoryStream ms;
    ms.WriteBuffer(cyclic.data(), int64_t(cyclic.size()));
    ms.SetPosition(0);
    TIEBitmap b;
    Fill(b, ie24RGB, 5, 5, 0, 0);
    TIOParamsVals params;
    params.TIFF_IMAGEINDEX = 7;
    TWriteRun run;
    // Index 7 makes the writer follow the chain past both pages. On the loop it returns 0 and
    // raises the abort flag, and the stream keeps its length.
    EXPECT_EQ(TIFFWriteStream(ms, true, &b, params, run.Progress), 0);
    EXPECT_TRUE(run.Abort.load());
    EXPECT_EQ(ms.Size(), int64_t(cyclic.size()));
    // A big-endian target is refused likewise.
    TStringStream mm(std::string("MM\0*\0\0\0\0", 8));
    TWriteRun run2;
    EXPECT_EQ(TIFFWriteStream(mm, true, &b, params, run2.Progress), 0);
}

TEST(TIFFWriter, RationalsAndPackBits)
{
    struct {
        double Value;
        int32_t Num, Den;
    } const cases[] = {
        {0.5, 500000, 1000000},
        {3000.25, 300025000, 100000},
        {-1.5, -1500000, 1000000},
        {3e9, 2147483647, 1},
    };
    for (const auto& c : cases) {
        int32_t num, den;
        IEDoubleToRational(c.Value, num, den);
        EXPECT_EQ(num, c.Num) << c.Value;
        EXPECT_EQ(den, c.Den) << c.Value;
    }
    // A run of 130 equal bytes, then 3 different ones: a 128-run, and the
    // last two equal bytes go with the literal.
    std::vector<uint8_t> row(130, 7);
    row.insert(row.end(), {1, 2, 3});
    TStringStream s;
    TWriteRun run;
    TIFFPackBitsEncode(row.data(), int32_t(row.size()), s, run.Progress);
    // 0x81 is -127 as a signed byte, meaning the next byte repeated 1 + 127 = 128 times. 0x04
    // starts a literal of 5 bytes: 7, 7, 1, 2, 3.
    const std::string want("\x81\x07\x04\x07\x07\x01\x02\x03", 8);
    EXPECT_EQ(s.DataString(), want);
}
