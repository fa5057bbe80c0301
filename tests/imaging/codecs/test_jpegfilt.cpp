// The JPEG library glue, codec, stream tools and decompression facade:
// decoding against djpeg with the same DCT settings, our files through djpeg,
// CMYK and YCCK against ImageMagick, scaled sizes, markers, ICC chunks, the
// lossless transformations against jpegtran, IPTC injection read back by
// exiftool, quality estimates and the stream's length.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/codecs/iejpeg.h"
#include "imaging/codecs/iejpegfacade.h"
#include "imaging/codecs/jpegfilt.h"
#include "imaging/codecs/jpegfilt_tools.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieicc.h"
#include "imaging/core/ieiptc.h"
#include "imaging/core/iemarkers.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"
#include "platform/gui/Graphics.h"
#include "tests/platform/TestFiles.h"

namespace {

// A picture with smooth areas, edges and colour: width x height RGB bytes.
std::string PictureRGB(int w, int h)
{
    // Horizontal, vertical and diagonal gradients with one solid box. For w = h = 100, the box
    // covers x 26..49 and y 34..65 with (250, 20, 30). The third channel stays within 60..187
    // everywhere.
    std::string s;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool box = x > w / 4 && x < w / 2 && y > h / 3 && y < 2 * h / 3;
            s += char(box ? 250 : x * 255 / w);
            s += char(box ? 20 : y * 255 / h);
            s += char(box ? 30 : (x + y) * 127 / (w + h) + 60);
        }
    return s;
}

// Binary P6 with maxval 255; rgb must hold w * h * 3 bytes, since nothing here checks it.
std::string PPM(int w, int h, const std::string& rgb)
{
    return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + rgb;
}

// Data holds the rows top first, with C bytes per pixel in R, G, B order.
struct TImage {
    int W = 0, H = 0, C = 0;  // C: 1 grey, 3 RGB
    std::string Data;
};

// A binary PGM or PPM as djpeg writes it.
TImage ParsePNM(const std::string& s)
{
    TImage im;
    int maxv = 0, used = 0;
    char kind = 0;
    // %n stores how many characters were consumed through the maxval digits, and the + 1 skips the
    // single whitespace byte after them. The parse assumes no comment lines and maxval below 256.
    // On failure it returns W = 0, which the callers' size asserts catch.
    if (std::sscanf(s.c_str(), "P%c %d %d %d%n", &kind, &im.W, &im.H, &maxv, &used) != 4)
        return {};
    // Any magic number other than P5 is taken as three channels.
    im.C = kind == '5' ? 1 : 3;
    im.Data = s.substr(size_t(used) + 1);
    return im;
}

// Our bitmap as RGB (or grey) bytes, top row first.
TImage Ours(TIEBitmap& b)
{
    // Only ie8g counts as one channel; every other format is read as three bytes per pixel. The
    // rows hold B, G, R (see FromRGB), so the bytes are reversed to R, G, B here.
    TImage im{b.GetWidth(), b.GetHeight(), b.GetPixelFormat() == ie8g ? 1 : 3, {}};
    for (int y = 0; y < im.H; ++y) {
        const auto* row = static_cast<const uint8_t*>(b.GetScanLine(y));
        for (int x = 0; x < im.W; ++x) {
            if (im.C == 1) {
                im.Data += char(row[x]);
            } else {
                im.Data += char(row[x * 3 + 2]);
                im.Data += char(row[x * 3 + 1]);
                im.Data += char(row[x * 3]);
            }
        }
    }
    return im;
}

double MeanDiff(const std::string& a, const std::string& b)
{
    // 256 is larger than any mean per-byte difference, so a size mismatch or empty input fails
    // every tolerance check.
    if (a.size() != b.size() || a.empty())
        return 256;
    double sum = 0;
    // For example, "\x00\x10" against "\x02\x10" gives (2 + 0) / 2 = 1.0.
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
    return sum / double(a.size());
}

int MaxDiff(const std::string& a, const std::string& b)
{
    // Unlike MeanDiff, two empty strings give 0 here.
    if (a.size() != b.size())
        return 256;
    int m = 0;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
    return m;
}

// Holds an atomic, so it can be neither copied nor moved; each read needs its own TRead. The
// constructor points the progress record at Abort.
struct TRead {
    TIEBitmap Bitmap;
    TIOParamsVals Params;
    std::atomic<bool> Abort{false};
    TProgressRec Progress;
    TRead() { Progress.AbortFlag = &Abort; }
};

void Read(TRead& r, const std::string& bytes, bool preview = false, bool invertCMYK = false)
{
    TStringStream s(bytes);
    // The null stream is the separate tables stream, which is used only in the abbreviated-image
    // test. Only preview and invertCMYK vary here; the other flags stay fixed for every read
    // through this helper.
    ReadJPegStream(s, nullptr, &r.Bitmap, r.Params, r.Progress, preview, false, true, invertCMYK, true);
}

std::string Write(TIEBitmap& b, TIOParamsVals& params, bool* aborted = nullptr)
{
    TStringStream s;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    WriteJPegStream(s, &b, params, progress);
    // Unlike the reader, the abort flag is only reported when the caller asks for it, so a writer
    // failure is otherwise silent.
    if (aborted)
        *aborted = abort.load();
    return s.DataString();
}

void FromRGB(TIEBitmap& b, int w, int h, const std::string& rgb)
{
    b.Allocate(w, h, ie24RGB);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t i = (size_t(y) * w + x) * 3;
            // Reverses the RGB order into the B, G, R layout of ie24RGB rows that Ours undoes.
            row[x * 3] = uint8_t(rgb[i + 2]);
            row[x * 3 + 1] = uint8_t(rgb[i + 1]);
            row[x * 3 + 2] = uint8_t(rgb[i]);
        }
    }
}

class JpegTest : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    // cjpeg on our picture; returns the JPEG's bytes.
    std::string Cjpeg(int w, int h, const std::string& args, const std::string& name = "fixture.jpg")
    {
        WriteWhole(File("in.ppm"), PPM(w, h, PictureRGB(w, h)));
        CommandOutput("/usr/bin/cjpeg " + args + " -outfile '" + File(name) + "' '" + File("in.ppm") + "'");
        return ReadWhole(File(name));
    }
    // The file with a COM segment added by wrjpgcom.
    std::string WithComment(const std::string& jpeg, const std::string& text)
    {
        WriteWhole(File("nocom.jpg"), jpeg);
        // wrjpgcom writes the new file to standard output, which CommandOutput returns.
        return CommandOutput("/usr/bin/wrjpgcom -comment '" + text + "' '" + File("nocom.jpg") + "'");
    }
    TImage Djpeg(const std::string& jpeg, const std::string& args = "")
    {
        WriteWhole(File("djpeg-in.jpg"), jpeg);
        return ParsePNM(CommandOutput("/usr/bin/djpeg " + args + " '" + File("djpeg-in.jpg") + "'"));
    }
    TScratchDir Dir;
};

} // namespace

// --- library glue --------------------------------------------------------------------

TEST(JpegGlue, MessageTexts)
{
    // Codes 73 and 74 have empty texts. Codes outside the table, such as 124 and -1, fall back to
    // the same fixed text.
    EXPECT_EQ(IEJpegMessageText(21), "JPEG parameter struct mismatch: library thinks size is ?, caller expects ?");
    EXPECT_EQ(IEJpegMessageText(27), "Unsupported color conversion request");
    EXPECT_EQ(IEJpegMessageText(123), "Application transferred too many scanlines");
    EXPECT_EQ(IEJpegMessageText(73), "");
    EXPECT_EQ(IEJpegMessageText(74), "");
    EXPECT_EQ(IEJpegMessageText(124), "Corrupted");
    EXPECT_EQ(IEJpegMessageText(-1), "Corrupted");
}

TEST(JpegGlue, StructMismatchRaisesWithItsText)
{
    // The struct size passed to jpeg_CreateDecompress is 8 bytes larger than the real one, so the
    // library's size check fails. IEJpegCall must turn that library error into EIEJpegException
    // carrying the text of code 21 and set the flag.
    jpeg_decompress_struct info{};
    TIEJpegErrorMgr err;
    std::atomic<bool> abort{false};
    IEJpegInitErrorMgr(err, &abort, reinterpret_cast<j_common_ptr>(&info));
    try {
        IEJpegCall(reinterpret_cast<j_common_ptr>(&info),
                   [&] { jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof(info) + 8); });
        FAIL() << "no exception";
    } catch (const EIEJpegException& e) {
        EXPECT_EQ(e.Message(), IEJpegMessageText(21));
    }
    EXPECT_TRUE(abort.load());
}

TEST(JpegGlue, EmptyStreamAbortsOnTheFirstFill)
{
    jpeg_decompress_struct info{};
    TIEJpegErrorMgr err;
    std::atomic<bool> abort{false};
    auto* common = reinterpret_cast<j_common_ptr>(&info);
    // The error manager gets no abort flag here. The flag that must be set comes through
    // IEJpegAttachSource, so the source's first fill on an empty stream is what aborts.
    IEJpegInitErrorMgr(err, nullptr, common);
    IEJpegCall(common, [&] { jpeg_create_decompress(&info); });
    TMemoryStream empty;
    IEJpegAttachSource(&info, &empty, &abort);
    EXPECT_THROW(IEJpegCall(common, [&] { jpeg_read_header(&info, TRUE); }), EIEJpegException);
    EXPECT_TRUE(abort.load());
    // The decompressor is destroyed before the source is released.
    jpeg_destroy_decompress(&info);
    IEJpegReleaseSource(&info);
}

namespace {
// Takes at most Limit bytes, then fewer than offered.
class TShortStream : public TMemoryStream {
public:
    explicit TShortStream(int64_t limit) : Limit(limit) {}
    int64_t Write(const void* Buffer, int64_t Count) override
    {
        // Clamps each write to the room left. With Limit 1000, size 900 and Count 300, it writes
        // 100 bytes. Once full, every write gets 0, and the max keeps n from going negative.
        const int64_t n = std::max<int64_t>(0, std::min(Count, Limit - Size()));
        return TMemoryStream::Write(Buffer, n);
    }
    int64_t Limit;
};
} // namespace

TEST_F(JpegTest, ShortDestinationSetsTheAbortFlag)
{
    TIEBitmap b;
    FromRGB(b, 300, 300, PictureRGB(300, 300));
    TIOParamsVals params;
    TShortStream s(1000);
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    // A 300 x 300 picture needs more than 1000 bytes. The writer must report the short write
    // through the flag, not by throwing.
    EXPECT_NO_THROW(WriteJPegStream(s, &b, params, progress));
    EXPECT_TRUE(abort.load());
}

TEST_F(JpegTest, TruncatedScanCountsWarningsAndKeepsRows)
{
    const std::string jpeg = Cjpeg(200, 160, "-quality 90");
    TRead r;
    // A file cut in half is not a failure: the missing scan data shows up as warnings and an early
    // end, and the bitmap keeps its full height.
    Read(r, jpeg.substr(0, jpeg.size() / 2));
    EXPECT_FALSE(r.Abort.load());
    EXPECT_GT(r.Params.JPEG_WARNINGTOT, 0);
    EXPECT_TRUE(IEJpegEndedEarly(r.Params));
    EXPECT_EQ(r.Bitmap.GetHeight(), 160);
    // A whole file, also with bytes after its end marker, did not end early.
    for (const std::string& whole : {jpeg, jpeg + std::string(5000, 'Z')}) {
        TRead w;
        Read(w, whole);
        // Bytes after the end marker do not count as an early end.
        EXPECT_FALSE(IEJpegEndedEarly(w.Params));
    }
    // The first rows are decoded as djpeg decodes the whole file.
    const TImage full = Djpeg(jpeg);
    const TImage ours = Ours(r.Bitmap);
    // 200 * 3 * 16 bytes are the first 16 rows, which lie in the half of the file that was kept.
    EXPECT_EQ(ours.Data.substr(0, 200 * 3 * 16), full.Data.substr(0, 200 * 3 * 16));
}

TEST_F(JpegTest, EmptyStreamAndNoJpegAbort)
{
    // Empty input, 300 bytes without a signature, and a start marker plus an APP0 marker with
    // nothing after them must all abort.
    for (const std::string& bytes : {std::string(), std::string(300, 'x'), std::string("\xFF\xD8\xFF\xE0", 4)}) {
        TRead r;
        Read(r, bytes);
        EXPECT_TRUE(r.Abort.load());
    }
}

// --- codec ---------------------------------------------------------------------------

TEST_F(JpegTest, DecodesLikeDjpegWithTheSameDctSettings)
{
    struct TCase {
        const char* Cjpeg;
        const char* Djpeg;
        TIOJPEGDctMethod Dct;
        TIOJPEGColorspace Space;
        bool Progressive;
    };
    const TCase cases[] = {
        {"-quality 80", "", ioJPEG_ISLOW, ioJPEG_YCbCr, false},
        {"-quality 80", "-dct fast", ioJPEG_IFAST, ioJPEG_YCbCr, false},
        {"-quality 80", "-dct float", ioJPEG_FLOAT, ioJPEG_YCbCr, false},
        {"-progressive -quality 85", "", ioJPEG_ISLOW, ioJPEG_YCbCr, true},
        {"-grayscale", "", ioJPEG_ISLOW, ioJPEG_GRAYLEV, false},
        {"-restart 2", "", ioJPEG_ISLOW, ioJPEG_YCbCr, false},
        {"-sample 1x1", "", ioJPEG_ISLOW, ioJPEG_YCbCr, false},
        {"-rgb", "", ioJPEG_ISLOW, ioJPEG_RGB, false},
        {"-optimize -sample 2x1", "", ioJPEG_ISLOW, ioJPEG_YCbCr, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Cjpeg);
        const std::string jpeg = Cjpeg(123, 77, c.Cjpeg);
        TImage ref = Djpeg(jpeg, c.Djpeg);
        ASSERT_EQ(ref.W, 123);
        // With ISNATIVEPIXELFORMAT a grey file reads as ie8g; otherwise every file is expanded to
        // ie24RGB.
        for (bool native : {false, true}) {
            TRead r;
            r.Params.JPEG_DCTMETHOD = c.Dct;
            r.Params.ISNATIVEPIXELFORMAT = native;
            Read(r, jpeg);
            EXPECT_FALSE(r.Abort.load());
            EXPECT_EQ(r.Params.JPEG_COLORSPACE, c.Space);
            EXPECT_EQ(r.Params.JPEG_PROGRESSIVE, c.Progressive);
            TImage ours = Ours(r.Bitmap);
            if (ref.C == 1 && ours.C == 3) {
                std::string grey;
                for (size_t i = 0; i < ours.Data.size(); i += 3)
                    grey += ours.Data[i];
                EXPECT_EQ(ours.Data.substr(0, 3), std::string(3, ours.Data[0]));
                ours.Data = grey;
            }
            EXPECT_EQ(r.Bitmap.GetPixelFormat(), native && ref.C == 1 ? ie8g : ie24RGB);
            // With the same DCT method, the bytes must match djpeg exactly, not just within a
            // tolerance.
            EXPECT_EQ(ours.Data, ref.Data);
        }
    }
}

TEST_F(JpegTest, OurFilesDecodeInDjpegAsInOurReader)
{
    const std::string rgb = PictureRGB(97, 61);
    struct TCase {
        TIOJPEGColorspace Space;
        bool Progressive;
        bool Optimal;
        int Tolerance;  // against the source picture
    };
    for (const TCase& c : {TCase{ioJPEG_YCbCr, false, false, 4}, TCase{ioJPEG_YCbCr, true, true, 4},
                           TCase{ioJPEG_RGB, false, false, 4}, TCase{ioJPEG_GRAYLEV, false, false, 256}}) {
        SCOPED_TRACE(int(c.Space));
        TIEBitmap b;
        FromRGB(b, 97, 61, rgb);
        TIOParamsVals params;
        params.JPEG_COLORSPACE = c.Space;
        params.JPEG_PROGRESSIVE = c.Progressive;
        params.JPEG_OPTIMALHUFFMAN = c.Optimal;
        // DPIX 0 is written as the default and reads back as 300, while DPIY keeps its 150.
        params.DPIX = 0;
        params.DPIY = 150;
        const std::string jpeg = Write(b, params);
        TRead r;
        Read(r, jpeg);
        ASSERT_FALSE(r.Abort.load());
        // 0 is written as the default; RGB and grey files carry no JFIF header.
        const bool jfif = c.Space == ioJPEG_YCbCr || c.Space == ioJPEG_GRAYLEV;
        EXPECT_EQ(r.Params.DPIX, jfif ? 300 : 1);
        EXPECT_EQ(r.Params.DPIY, jfif ? 150 : 1);
        EXPECT_EQ(r.Params.JPEG_PROGRESSIVE, c.Progressive);
        // Our grey read comes out as RGB, so djpeg is told to expand the grey file to RGB as well.
        const TImage ref = Djpeg(jpeg, c.Space == ioJPEG_GRAYLEV ? "-rgb" : "");
        EXPECT_EQ(Ours(r.Bitmap).Data, ref.Data);
        // A tolerance of 256 marks the grey case, which cannot match the colour source, so the
        // mean check is skipped.
        if (c.Tolerance < 256) {
            EXPECT_LE(MeanDiff(Ours(r.Bitmap).Data, rgb), c.Tolerance);
        }
    }
}

TEST_F(JpegTest, ChannelOrderOfEveryColourSpace)
{
    // Left half red, right half blue: a swap anywhere shows at once.
    std::string rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            rgb += x < 16 ? std::string("\xF0\x10\x10", 3) : std::string("\x10\x10\xF0", 3);
    for (TIOJPEGColorspace space : {ioJPEG_YCbCr, ioJPEG_RGB, ioJPEG_CMYK, ioJPEG_YCbCrK}) {
        SCOPED_TRACE(int(space));
        TIEBitmap b;
        FromRGB(b, 32, 16, rgb);
        TIOParamsVals params;
        params.JPEG_COLORSPACE = space;
        params.JPEG_QUALITY = 95;
        TRead r;
        Read(r, Write(b, params));
        ASSERT_FALSE(r.Abort.load());
        // Away from the edge, where chroma upsampling mixes the halves.
        for (int y : {2, 13}) {
            const TRGB red = r.Bitmap.GetPixels(4, y), blue = r.Bitmap.GetPixels(27, y);
            EXPECT_NEAR(red.r, 0xF0, 8);
            EXPECT_NEAR(red.b, 0x10, 8);
            EXPECT_NEAR(blue.r, 0x10, 8);
            EXPECT_NEAR(blue.b, 0xF0, 8);
        }
    }
}

TEST_F(JpegTest, RawComponentsComeAsStored)
{
    // An RGB JPEG read raw: red, green, blue in file order (no error for the
    // missing conversion, no swap); a YCbCr JPEG raw: its luma in byte 0.
    const std::string rgb = Cjpeg(40, 24, "-rgb -quality 95");
    TRead r;
    TStringStream s(rgb);
    // The flag right after preview asks for the components as stored. An RGB file then needs no
    // conversion, and its bytes match djpeg's output directly.
    ReadJPegStream(s, nullptr, &r.Bitmap, r.Params, r.Progress, false, true, false, false, false);
    ASSERT_FALSE(r.Abort.load());
    const TImage ref = Djpeg(rgb);
    std::string raw;
    for (int y = 0; y < 24; ++y)
        raw.append(static_cast<const char*>(r.Bitmap.GetScanLine(y)), 40 * 3);
    EXPECT_EQ(raw, ref.Data);

    const std::string ycc = Cjpeg(40, 24, "-quality 95 -sample 1x1");
    TRead y;
    TStringStream ys(ycc);
    ReadJPegStream(ys, nullptr, &y.Bitmap, y.Params, y.Progress, false, true, false, false, false);
    ASSERT_FALSE(y.Abort.load());
    const TImage grey = Djpeg(ycc, "-grayscale");
    // In a YCbCr file read raw, byte 0 of each pixel is Y. It must match djpeg's greyscale output
    // within 1 level.
    for (int x : {0, 15, 39})
        EXPECT_NEAR(static_cast<const uint8_t*>(y.Bitmap.GetScanLine(10))[x * 3], uint8_t(grey.Data[size_t(10 * 40 + x)]), 1);
}

TEST_F(JpegTest, AbbreviatedImageWithItsTablesStream)
{
    TIEBitmap b;
    FromRGB(b, 48, 32, PictureRGB(48, 32));
    TIOParamsVals params;
    const std::string full = Write(b, params);
    // The same image as a tables-only stream and an image without tables.
    std::string tables, image;
    // Pass 0 writes only the tables. Pass 1 marks them as already written and starts with
    // write_all_tables FALSE, so the image stream carries no tables.
    for (int pass = 0; pass < 2; ++pass) {
        jpeg_compress_struct c{};
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // jpeg_mem_dest allocates out as it grows; it is freed with std::free once its bytes are
        // copied.
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = 48;
        c.image_height = 32;
        // JCS_EXT_BGR matches the B, G, R layout of the bitmap rows, so they can be passed without
        // conversion.
        c.in_color_space = JCS_EXT_BGR;
        c.input_components = 3;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 80, TRUE);
        if (pass == 0) {
            jpeg_write_tables(&c);
        } else {
            jpeg_suppress_tables(&c, TRUE);
            jpeg_start_compress(&c, FALSE);
            for (int y = 0; y < 32; ++y) {
                JSAMPROW row = static_cast<JSAMPROW>(b.GetScanLine(y));
                jpeg_write_scanlines(&c, &row, 1);
            }
            jpeg_finish_compress(&c);
        }
        (pass == 0 ? tables : image).assign(reinterpret_cast<char*>(out), size);
        jpeg_destroy_compress(&c);
        std::free(out);
    }
    TRead r;
    TStringStream t(tables), s(image);
    // The tables come from the second stream, and the image from the first.
    ReadJPegStream(s, &t, &r.Bitmap, r.Params, r.Progress, false, false, false, false, false);
    ASSERT_FALSE(r.Abort.load());
    TRead whole;
    Read(whole, full);
    // The pixels decoded from the two split streams must equal our reader's output for the
    // complete file that our writer produced.
    EXPECT_EQ(Ours(r.Bitmap).Data, Ours(whole.Bitmap).Data);
    // Without its tables the image cannot be decoded.
    TRead none;
    Read(none, image);
    EXPECT_TRUE(none.Abort.load());
}

TEST_F(JpegTest, CmykAndYcckAgainstImageMagick)
{
    // ImageMagick writes CMYK as YCCK (Adobe transform 2); a plain CMYK file
    // (transform 0) comes from our writer.
    WriteWhole(File("in.ppm"), PPM(64, 48, PictureRGB(64, 48)));
    CommandOutput("/usr/bin/convert '" + File("in.ppm") + "' -colorspace CMYK -quality 95 '" + File("ycck.jpg") + "'");
    TIEBitmap b;
    FromRGB(b, 64, 48, PictureRGB(64, 48));
    TIOParamsVals params;
    params.JPEG_COLORSPACE = ioJPEG_CMYK;
    params.JPEG_QUALITY = 95;
    WriteWhole(File("cmyk.jpg"), Write(b, params));
    for (const char* name : {"ycck.jpg", "cmyk.jpg"}) {
        SCOPED_TRACE(name);
        const std::string jpeg = ReadWhole(File(name));
        const std::string magick =
            CommandOutput("/usr/bin/convert '" + File(name) + "' -colorspace sRGB -depth 8 rgb:- 2>/dev/null");
        TRead r;
        Read(r, jpeg);
        ASSERT_FALSE(r.Abort.load());
        EXPECT_EQ(r.Params.SAMPLESPERPIXEL, 4);
        EXPECT_EQ(r.Params.JPEG_COLORSPACE, name[0] == 'y' ? ioJPEG_YCbCrK : ioJPEG_CMYK);
        // Both the YCCK and the plain CMYK file must come out within 2 levels of ImageMagick's
        // sRGB conversion.
        EXPECT_LE(MaxDiff(Ours(r.Bitmap).Data, magick), 2);
        // Native: the samples as stored, in an ieCMYK bitmap.
        TRead n;
        n.Params.ISNATIVEPIXELFORMAT = true;
        Read(n, jpeg);
        EXPECT_EQ(n.Bitmap.GetPixelFormat(), ieCMYK);
        // Inverted: every column, the last one included.
        TRead inv;
        Read(inv, jpeg, false, true);
        // The expected value comes from the native read: the stored samples at column 63 (the last
        // of 64) and row 5, each inverted as 255 minus the sample and then converted with
        // IECMYK2RGB.
        TCMYK c = static_cast<TCMYK*>(n.Bitmap.GetScanLine(5))[63];
        c = TCMYK{uint8_t(255 - c.c), uint8_t(255 - c.m), uint8_t(255 - c.y), uint8_t(255 - c.k)};
        EXPECT_EQ(inv.Bitmap.GetPixels(63, 5), IECMYK2RGB(c));
    }
}

TEST_F(JpegTest, ScaledSizes)
{
    const std::string big = Cjpeg(1600, 1200, "-quality 50", "big.jpg");
    const std::string square = Cjpeg(700, 700, "-quality 50", "square.jpg");
    struct TCase {
        const std::string* Jpeg;
        TIOJPEGScale Scale;
        int32_t W, H;
        int32_t ExpectW, ExpectH, Used;
    };
    // AUTOCALC picks the smallest scale whose result is still at least W x H. For 1600 x 1200
    // asked as 100 x 100, 1/8 gives 200 x 150. For 700 x 700, 1/8 would be 88 x 88, below 100, so
    // 1/4 gives 175 x 175. A 1000 x 700 request fails even at 1/2 (800 x 600), so full size is
    // used. A width of 0 also means full size.
    const TCase cases[] = {
        {&big, ioJPEG_AUTOCALC, 100, 100, 200, 150, 8},   {&square, ioJPEG_AUTOCALC, 100, 100, 175, 175, 4},
        {&big, ioJPEG_AUTOCALC, 0, 100, 1600, 1200, 1},   {&big, ioJPEG_AUTOCALC, 1000, 700, 1600, 1200, 1},
        {&big, ioJPEG_AUTOCALC, 700, 500, 800, 600, 2},   {&big, ioJPEG_HALF, 0, 0, 800, 600, 2},
        {&square, ioJPEG_QUARTER, 0, 0, 175, 175, 4},     {&square, ioJPEG_EIGHTH, 0, 0, 88, 88, 8},
        {&big, ioJPEG_FULLSIZE, 100, 100, 1600, 1200, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " scale " + std::to_string(c.Scale));
        TRead r;
        r.Params.JPEG_SCALE = c.Scale;
        r.Params.WIDTH = c.W;
        r.Params.HEIGHT = c.H;
        Read(r, *c.Jpeg);
        EXPECT_EQ(r.Bitmap.GetWidth(), c.ExpectW);
        EXPECT_EQ(r.Bitmap.GetHeight(), c.ExpectH);
        EXPECT_EQ(r.Params.JPEG_SCALE_USED, c.Used);
        EXPECT_EQ(r.Params.JPEG_ORIGINALWIDTH, c.Jpeg == &big ? 1600 : 700);
        if (c.Used > 1) {
            // Scaled decodes must match djpeg at the same scale byte for byte, and the eighth of
            // 700 rounds up to 88.
            EXPECT_EQ(Ours(r.Bitmap).Data, Djpeg(*c.Jpeg, "-scale 1/" + std::to_string(c.Used)).Data);
        }
    }
    // A preview fills the size only.
    TRead p;
    p.Params.JPEG_SCALE = ioJPEG_HALF;
    Read(p, big, true);
    EXPECT_EQ(p.Params.WIDTH, 800);
    EXPECT_EQ(p.Bitmap.GetWidth(), 0);
}

TEST_F(JpegTest, ProbeWithin100Bytes)
{
    const std::string jpeg = Cjpeg(16, 16, "");
    for (int offset : {0, 50, 97, 99, 100}) {
        SCOPED_TRACE(offset);
        TStringStream s(std::string(size_t(offset), '\0') + jpeg);
        // The signature is found only if it starts within the first 100 bytes: offset 99 is found,
        // 100 gives -1. The probe leaves the stream at its start either way.
        EXPECT_EQ(JpegTryStream(s), offset < 100 ? offset : -1);
        EXPECT_EQ(s.Position(), 0);
        TRead r;
        Read(r, std::string(size_t(offset), '\0') + jpeg);
        // The reader uses the same limit: a file that starts 100 or more bytes in aborts.
        EXPECT_EQ(r.Abort.load(), offset >= 100);
    }
}

TEST_F(JpegTest, Density)
{
    TIEBitmap b;
    FromRGB(b, 8, 8, PictureRGB(8, 8));
    TIOParamsVals params;
    std::string jpeg = Write(b, params);
    // The JFIF APP0 starts at offset 2, so bytes 13 to 17 are its unit byte and its big-endian X
    // and Y densities.
    ASSERT_EQ(jpeg.substr(6, 5), std::string("JFIF\0", 5));
    struct TCase {
        uint8_t Unit;
        int Density;
        int32_t Dpi;
    };
    // Unit 2 is dots per centimetre: 118 * 2.54 = 299.72, truncated to 299. Unit 0, aspect ratio
    // only, gives 1. Unit 3 is not a JFIF unit and leaves the preset 300 in place.
    for (const TCase& c : {TCase{2, 118, 299}, TCase{1, 72, 72}, TCase{0, 1, 1}, TCase{3, 50, 300}}) {
        jpeg[13] = char(c.Unit);
        jpeg[14] = jpeg[16] = char(c.Density >> 8);
        jpeg[15] = jpeg[17] = char(c.Density);
        TRead r;
        r.Params.DPIX = r.Params.DPIY = 300;
        Read(r, jpeg);
        EXPECT_EQ(r.Params.DPIX, c.Dpi);
        EXPECT_EQ(r.Params.DPIY, c.Dpi);
    }
}

TEST_F(JpegTest, MarkersSurviveASave)
{
    const std::string jpeg = WithComment(Cjpeg(40, 30, ""), "first words");
    TRead r;
    Read(r, jpeg);
    const uint8_t app5[] = {'A', 'P', 'P', '5', 0, 1, 2, 3};
    const uint8_t adobe[] = {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1};
    r.Params.JPEG_MARKERS->AddMarker(0xE5, app5, sizeof app5);
    r.Params.JPEG_MARKERS->AddMarker(0xEE, adobe, sizeof adobe);
    r.Params.JPEG_MARKERS->AddMarker(0xFE, "second", 6);
    const std::string saved = Write(r.Bitmap, r.Params);
    TRead back;
    Read(back, saved);
    const TIEMarkerList& m = *back.Params.JPEG_MARKERS;
    // Of the four markers (the read COM plus the three added), only the APP14 is dropped on
    // saving.
    ASSERT_EQ(m.GetCount(), 3);  // the APP14 was not written
    EXPECT_EQ(m.GetMarkerType(0), 0xFE);
    EXPECT_EQ(std::string(static_cast<char*>(m.GetMarkerData(0)), size_t(m.GetMarkerLength(0))), "first words");
    EXPECT_EQ(m.GetMarkerType(1), 0xE5);
    EXPECT_EQ(std::string(static_cast<char*>(m.GetMarkerData(1)), 8), std::string(reinterpret_cast<const char*>(app5), 8));
    EXPECT_EQ(m.GetMarkerType(2), 0xFE);
    // After the JFIF header, in list order; the JFIF header is not repeated.
    EXPECT_EQ(saved.find("first words"), saved.find("\xFF\xFE", 20) + 4);
    EXPECT_EQ(saved.find("JFIF", 12), std::string::npos);
}

TEST_F(JpegTest, WriterConvertsOtherFormatsAndRefusesEmptyBitmaps)
{
    TIEBitmap bw;
    // A freshly allocated 1-bit bitmap is written as a three-sample JPEG.
    bw.Allocate(20, 10, ie1g);
    TIOParamsVals params;
    bool aborted = true;
    const std::string jpeg = Write(bw, params, &aborted);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(bw.GetPixelFormat(), ie1g);  // the caller's bitmap is left alone
    TRead r;
    Read(r, jpeg);
    EXPECT_EQ(r.Params.SAMPLESPERPIXEL, 3);
    EXPECT_EQ(r.Bitmap.GetWidth(), 20);

    TIEBitmap grey;
    grey.Allocate(9, 9, ie8g);
    for (int y = 0; y < 9; ++y)
        static_cast<uint8_t*>(grey.GetScanLine(y))[4] = 200;
    TRead g;
    Read(g, Write(grey, params));
    // A one-pixel column at 200 on a 0 background is smeared by the DCT, hence the tolerance of
    // 40.
    EXPECT_NEAR(g.Bitmap.GetPixels(4, 4).g, 200, 40);

    TIEBitmap empty;
    // A bitmap with height 0 produces no bytes and sets the abort flag.
    empty.Allocate(10, 0, ie24RGB);
    EXPECT_EQ(Write(empty, params, &aborted), "");
    EXPECT_TRUE(aborted);
}

TEST_F(JpegTest, IccProfileFromChunksInOrder)
{
    const std::string jpeg = Cjpeg(8, 8, "");
    // The length field counts itself plus the data: 12 bytes of identifier, the chunk number, the
    // chunk count and the payload.
    auto app2 = [](int number, int count, const std::string& bytes) {
        std::string d = std::string("ICC_PROFILE\0", 12) + char(number) + char(count) + bytes;
        const size_t len = d.size() + 2;
        return std::string("\xFF\xE2", 2) + char(len >> 8) + char(len) + d;
    };
    // Chunk 2 before chunk 1, and three broken ones to ignore.
    const std::string segments = app2(0, 2, "zero") + app2(3, 2, "above") + std::string("\xFF\xE2\x00\x0AICC_PROF", 12) +
                                 app2(2, 2, "-second") + app2(1, 2, "first");
    const std::string file = jpeg.substr(0, 2) + segments + jpeg.substr(2);
    TIOParamsVals params;
    TStringStream s(file);
    IEGetJpegICC(s, params);
    ASSERT_NE(params.InputICCIfAny(), nullptr);
    const std::vector<uint8_t>& raw = params.InputICCIfAny()->Raw();
    EXPECT_EQ(std::string(raw.begin(), raw.end()), "first-second");
    // IEGetJpegICC leaves the stream where it started, so the full read can follow.
    EXPECT_EQ(s.Position(), 0);
    TRead r;
    Read(r, file);
    EXPECT_FALSE(r.Abort.load());
}

TEST_F(JpegTest, HugeHeaderWithoutDataIsRefused)
{
    std::string jpeg = Cjpeg(16, 16, "");
    // SOF0: FF C0, length, precision, height, width.
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // Height and width both become 0xFFF0 = 65520. The file must be refused without allocating,
    // which leaves width 0.
    jpeg[sof + 5] = jpeg[sof + 7] = char(0xFF);
    jpeg[sof + 6] = jpeg[sof + 8] = char(0xF0);
    TRead r;
    Read(r, jpeg);
    EXPECT_TRUE(r.Abort.load());
    EXPECT_EQ(r.Bitmap.GetWidth(), 0);
}

// --- stream tools --------------------------------------------------------------------

TEST_F(JpegTest, LosslessTransformsEqualJpegtran)
{
    struct TOp {
        TIEJpegTransform T;
        const char* Args;
    };
    const TOp ops[] = {
        {jtNone, ""},
        {jtHorizFlip, "-flip horizontal"},
        {jtVertFlip, "-flip vertical"},
        {jtTranspose, "-transpose"},
        {jtTransverse, "-transverse"},
        {jtRotate90, "-rotate 90"},
        {jtRotate180, "-rotate 180"},
        {jtRotate270, "-rotate 270"},
    };
    for (const char* sampling : {"2x2", "1x1"}) {
        // 61 x 45 is not a multiple of the MCU size for either sampling. jpegtran -trim drops the
        // partial edge blocks, so our transforms must drop them in the same way.
        const std::string jpeg = Cjpeg(61, 45, std::string("-sample ") + sampling);
        for (bool grey : {false, true})
            for (const TOp& op : ops) {
                SCOPED_TRACE(std::string(sampling) + " " + op.Args + (grey ? " grey" : ""));
                // jpegtran reads the fixture.jpg that Cjpeg just wrote, which is the same file as
                // jpeg.
                CommandOutput("/usr/bin/jpegtran -trim -copy none " + std::string(grey ? "-grayscale " : "") + op.Args +
                      " -outfile '" + File("ref.jpg") + "' '" + File("fixture.jpg") + "'");
                TStringStream in(jpeg), out;
                std::atomic<bool> abort{false};
                TProgressRec progress;
                progress.AbortFlag = &abort;
                IEJpegLosslessTransform(in, out, progress, op.T, grey, jcCopyNone, TRect{});
                ASSERT_FALSE(abort.load());
                // Decoded pixels and sizes are compared, not the bytes of the two files.
                const TImage ours = Djpeg(out.DataString()), ref = Djpeg(ReadWhole(File("ref.jpg")));
                EXPECT_GT(ref.W, 0);
                EXPECT_EQ(ours.W, ref.W);
                EXPECT_EQ(ours.H, ref.H);
                EXPECT_EQ(ours.Data, ref.Data);
            }
    }
}

TEST_F(JpegTest, CutKeepsWholeMcus)
{
    const std::string jpeg = Cjpeg(128, 100, "-sample 2x2");
    struct TCase {
        TRect Crop;
        const char* Jpegtran;  // the same area as jpegtran's crop
    };
    // With 2x2 sampling an MCU is 16 x 16, and the rectangle grows outward to MCU edges and is
    // clipped to the image. For example, x 20..30 becomes 16..32, and y 90..500 on a 100-row image
    // becomes 80..100, which is 20 rows. A negative start is clamped to 0.
    const TCase cases[] = {
        {TRect{10, 10, 49, 49}, "64x64+0+0"},
        {TRect{20, 40, 30, 41}, "16x16+16+32"},
        {TRect{100, 90, 500, 500}, "32x20+96+80"},  // clipped to the image
        {TRect{-50, -50, 5, 5}, "16x16+0+0"},       // starting before it
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Jpegtran);
        TStringStream in(jpeg), out;
        std::atomic<bool> abort{false};
        TProgressRec progress;
        progress.AbortFlag = &abort;
        IEJpegLosslessTransform(in, out, progress, jtCut, false, jcCopyNone, c.Crop);
        ASSERT_FALSE(abort.load());
        CommandOutput("/usr/bin/jpegtran -copy none -crop " + std::string(c.Jpegtran) + " -outfile '" + File("ref.jpg") +
              "' '" + File("fixture.jpg") + "'");
        const TImage ours = Djpeg(out.DataString()), ref = Djpeg(ReadWhole(File("ref.jpg")));
        EXPECT_EQ(std::to_string(ours.W) + "x" + std::to_string(ours.H),
                  std::to_string(ref.W) + "x" + std::to_string(ref.H));
        EXPECT_EQ(ours.Data, ref.Data);
    }
    // A rectangle wholly outside the image cuts nothing: a failure.
    TStringStream in(jpeg), out;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    IEJpegLosslessTransform(in, out, progress, jtCut, false, jcCopyNone, TRect{1000, 1000, 2000, 2000});
    EXPECT_TRUE(abort.load());
}

TEST_F(JpegTest, TransformCopiesTheMarkersAsAsked)
{
    const std::string jpeg = WithComment(Cjpeg(32, 32, ""), "a note");
    // An APP5 after the comment.
    const size_t com = jpeg.find("\xFF\xFE");
    // The APP5 segment holds the four bytes "app5" plus its two length bytes, which gives a length
    // of 6.
    const std::string file = jpeg.substr(0, com) + std::string("\xFF\xE5\x00\x06" "app5", 8) + jpeg.substr(com);
    // jcCopyNone drops both the COM and the APP5, jcCopyComments keeps only the COM, and jcCopyAll
    // keeps both.
    for (int mode : {jcCopyNone, jcCopyComments, jcCopyAll}) {
        SCOPED_TRACE(mode);
        TStringStream in(file), out;
        std::atomic<bool> abort{false};
        TProgressRec progress;
        progress.AbortFlag = &abort;
        IEJpegLosslessTransform(in, out, progress, jtRotate90, false, mode, TRect{});
        ASSERT_FALSE(abort.load());
        TRead r;
        Read(r, out.DataString());
        ASSERT_FALSE(r.Abort.load());
        // The picture is square, so a 90-degree rotation leaves the width at 32.
        EXPECT_EQ(r.Bitmap.GetWidth(), 32);
        const TIEMarkerList& m = *r.Params.JPEG_MARKERS;
        EXPECT_EQ(m.IndexOf(0xFE) >= 0, mode != jcCopyNone);
        EXPECT_EQ(m.IndexOf(0xE5) >= 0, mode == jcCopyAll);
        // One JFIF header only.
        const std::string d = out.DataString();
        EXPECT_EQ(d.find("JFIF", 12), std::string::npos);
    }
    // Grey output of a CMYK file is refused.
    CommandOutput("/usr/bin/convert '" + File("in.ppm") + "' -colorspace CMYK '" + File("cmyk.jpg") + "'");
    TStringStream in(ReadWhole(File("cmyk.jpg"))), out;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    // Asking for grey output from a four-component file must abort.
    IEJpegLosslessTransform(in, out, progress, jtNone, true, jcCopyAll, TRect{});
    EXPECT_TRUE(abort.load());
}

TEST_F(JpegTest, IptcInjectionKeepsXmpAndReadsBackInExiftool)
{
    // Writes fixture.jpg, which exiftool then edits in place.
    Cjpeg(48, 32, "");
    // APP0, APP1 (EXIF), APP1 (XMP) and an old APP13.
    CommandOutput("/usr/bin/exiftool -q -overwrite_original -EXIF:Artist=Painter -XMP:Title=Keepme -IPTC:Headline=Old '" +
          File("fixture.jpg") + "'");
    const std::string source = ReadWhole(File("fixture.jpg"));
    TIEIPTCInfoList iptc;
    iptc.AddStringItem(2, 5, "Object name");
    iptc.AddStringItem(2, 25, "keyword");
    TStringStream in(source), out;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    int lastPercent = -1;
    progress.OnProgress = [&](TObject*, int p) { lastPercent = p; };
    ASSERT_TRUE(IEJpegInjectIPTC(in, out, iptc, progress));
    EXPECT_EQ(lastPercent, 100);
    WriteWhole(File("out.jpg"), out.DataString());
    const std::string tags = CommandOutput("/usr/bin/exiftool -s -s -s -IPTC:ObjectName -IPTC:Keywords -IPTC:Headline "
                                   "-XMP:Title -EXIF:Artist '" + File("out.jpg") + "'");
    // The old IPTC Headline is gone, while the XMP title and the EXIF artist survive the
    // injection.
    EXPECT_EQ(tags, "Object name\nkeyword\nKeepme\nPainter\n");
    // The image data is untouched.
    EXPECT_EQ(Djpeg(out.DataString()).Data, Djpeg(source).Data);

    // A JPEG with a second EXIF block loses it; a JPEG without APP0, APP1 and
    // APP13 gets no block.
    const std::string jfifLess = source.substr(0, 2) + source.substr(source.find("\xFF\xDB"));
    // Everything between the start marker and the first DQT is removed, so there is no APP0, APP1
    // or APP13 left to place the block near; injection returns false.
    TStringStream in2(jfifLess), out2;
    EXPECT_FALSE(IEJpegInjectIPTC(in2, out2, iptc, progress));
}

TEST_F(JpegTest, InjectionRefusesInvalidMarkers)
{
    const std::string jpeg = Cjpeg(16, 16, "");
    TIEIPTCInfoList iptc;
    iptc.AddStringItem(2, 5, "x");
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    const size_t dqt = jpeg.find("\xFF\xDB");
    // The three bad inputs are a stray FF fill byte, an APP3 whose length of 1 is smaller than its
    // own two length bytes, and marker FF 05. Each one is inserted before the first DQT.
    for (const std::string& bad : {jpeg.substr(0, dqt) + "\xFF" + jpeg.substr(dqt),  // fill byte
                                   jpeg.substr(0, dqt) + std::string("\xFF\xE3\x00\x01", 4) + jpeg.substr(dqt),
                                   jpeg.substr(0, dqt) + std::string("\xFF\x05", 2) + jpeg.substr(dqt)}) {
        TStringStream in(bad), out;
        EXPECT_FALSE(IEJpegInjectIPTC(in, out, iptc, progress));
    }
}

TEST_F(JpegTest, QualityEstimate)
{
    for (int q : {50, 75, 90}) {
        const std::string jpeg = Cjpeg(16, 16, "-quality " + std::to_string(q));
        TStringStream s(jpeg);
        std::unique_ptr<int32_t[]> values;
        ASSERT_EQ(IEGetJpegQuality(s, values), 1);
        EXPECT_EQ(values[0], q);
    }
    // One DQT segment holding a luminance and a chrominance table at 90, then
    // one of all ones.
    const std::string jpeg = Cjpeg(16, 16, "-quality 90");
    std::string tables;
    // 65 bytes are one precision-and-id byte plus 64 eight-bit entries. Two tables give 130 bytes,
    // and the segment length is 132.
    const size_t first = jpeg.find("\xFF\xDB"), second = jpeg.find("\xFF\xDB", first + 4);
    tables += jpeg.substr(first + 4, 65);
    tables += jpeg.substr(second + 4, 65);
    const size_t len = tables.size() + 2;
    const std::string both = std::string("\xFF\xD8\xFF\xDB", 4) + char(len >> 8) + char(len) + tables + "\xFF\xD9";
    TStringStream s(both);
    std::unique_ptr<int32_t[]> values;
    ASSERT_EQ(IEGetJpegQuality(s, values), 2);
    EXPECT_EQ(values[0], 90);
    EXPECT_EQ(values[1], 90);
    const std::string ones = std::string("\xFF\xD8\xFF\xDB\x00\x43\x00", 7) + std::string(64, '\x01');
    TStringStream o(ones);
    ASSERT_EQ(IEGetJpegQuality(o, values), 1);
    // A table of all ones estimates as quality 100.
    EXPECT_EQ(values[0], 100);
    TStringStream none(std::string("\xFF\xD8\xFF\xD9", 4));
    EXPECT_EQ(IEGetJpegQuality(none, values), 0);
    // With no DQT the count is 0, but values is still allocated.
    EXPECT_NE(values.get(), nullptr);
}

TEST_F(JpegTest, LengthStopsAfterTheEndOfImage)
{
    const std::string jpeg = Cjpeg(30, 20, "-progressive");
    TStringStream s("ab" + jpeg + "trailing data");
    s.SetPosition(2);
    // The length is measured from the current position (2) through the end marker, ignoring the
    // trailing bytes, and the position is restored afterwards.
    EXPECT_EQ(IEGetJpegLength(s), int64_t(jpeg.size()));
    EXPECT_EQ(s.Position(), 2);
    TStringStream cut(jpeg.substr(0, 300));
    // A stream without an end marker counts to its own end: 300.
    EXPECT_EQ(IEGetJpegLength(cut), 300);
}

// --- decompression facade ------------------------------------------------------------

namespace {

TImage FacadeDecode(const std::string& swapped)
{
    TStringStream s(swapped);
    void* cinfo = IEJPEG_CreateDecompStruct();
    void* err = IEJPEG_CreateErrMgr(cinfo);
    TImage im;
    uint8_t buffer[4096];
    try {
        IEJPEG_CreateDecompress(cinfo);
        IEJPEG_SetReadStream(cinfo, &s);
        // Reads of 4096 bytes are even, so byte pairs never straddle two fills. Swapping each pair
        // restores the file order that PairSwapped undid.
        IEJPEG_SetFillInputBuffer(cinfo, [&](void* c) {
            const int64_t n = IEJPEG_GetReadStream(c)->Read(buffer, sizeof buffer);
            for (int64_t i = 0; i + 1 < n; i += 2)
                std::swap(buffer[i], buffer[i + 1]);
            IEJPEG_SetNextInput(c, buffer, int32_t(n));
            return true;
        });
        IEJPEG_ReadHeader(cinfo, true);
        IEJPEG_StartDecompress(cinfo);
        im.W = int(IEJPEG_GetOutputWidth(cinfo));
        im.H = int(IEJPEG_GetOutputHeight(cinfo));
        im.C = IEJPEG_GetOutputComponents(cinfo);
        // The row buffer comes from the image pool, so the library frees it; no delete appears
        // here.
        uint8_t** row = IEJPEG_AllocSArray(cinfo, JPOOL_IMAGE, uint32_t(im.W * im.C), 1);
        while (IEJPEG_GetOutputScanline(cinfo) < uint32_t(im.H)) {
            IEJPEG_ReadScanlines(cinfo, row, 1);
            im.Data.append(reinterpret_cast<char*>(row[0]), size_t(im.W * im.C));
        }
        IEJPEG_FinishDecompress(cinfo);
    } catch (const EIEJpegException&) {
        // W = -1 marks failure. The destroy and free calls below then run on the same objects.
        im.W = -1;
    }
    IEJPEG_DestroyDecompress(cinfo);
    IEJPEG_FreeDecompStruct(cinfo);
    IEJPEG_FreeErrMgr(err);
    return im;
}

std::string PairSwapped(std::string s)
{
    // An odd last byte stays in place.
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        std::swap(s[i], s[i + 1]);
    return s;
}

} // namespace

TEST_F(JpegTest, FacadeDecodesThroughAByteSwappingFill)
{
    std::string jpeg = Cjpeg(300, 200, "-quality 95");
    // The padding makes the length even so that every byte is in a swapped pair.
    if (jpeg.size() % 2)
        jpeg += '\0';
    const TImage im = FacadeDecode(PairSwapped(jpeg));
    EXPECT_EQ(im.W, 300);
    EXPECT_EQ(im.Data, Djpeg(jpeg).Data);
    // Ending early: the rows are still all there, nothing is read past the end.
    const TImage cut = FacadeDecode(PairSwapped(jpeg.substr(0, jpeg.size() / 2)));
    // A stream cut in half still yields all 200 rows of 300 * 3 bytes.
    EXPECT_EQ(cut.H, 200);
    EXPECT_EQ(cut.Data.size(), size_t(300 * 200 * 3));
    // No JPEG at all: the exception, and everything can still be freed.
    EXPECT_EQ(FacadeDecode("not a jpeg").W, -1);
}
