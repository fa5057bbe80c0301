// The PDF writer: a whole small document byte for byte, the object classes'
// text, and documents of every compression and image kind through qpdf,
// pdfimages and pdftoppm.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/codecs/bmpfilt_pdf.h"
#include "imaging/codecs/bmpfilt_ps.h"
#include "imaging/codecs/bmpfilt_pxm.h"
#include "imaging/codecs/pngfilt.h"
#include "imaging/codecs/tifflzw.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_defs.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"
#include "tests/imaging/codecs/CodecRun.h"
#include "tests/imaging/codecs/DocumentPictures.h"
#include "tests/platform/TestFiles.h"

namespace {

// Writes one object into a string stream and returns its bytes, so each object kind's exact text
// can be compared.
std::string Text(TIEPDFObject& o)
{
    TStringStream s;
    o.Write(s);
    return s.DataString();
}

// Allocates w by h at 24 bits and sets every pixel to c, so the box a page paints stands out
// plainly in a rendering.
void Solid(TIEBitmap& b, int w, int h, TRGB c)
{
    b.Allocate(w, h, ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixels_ie24RGB(x, y, c);
}

// Each test gets its own scratch directory; File joins a name to it, and the helpers write their
// files there and run the command-line tools on those paths.
class PDFTest : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    // Builds a document in the caller's order: one context from IEPDFCreate, one IEPDFSave per
    // page in turn, then IEPDFClose, which takes the context and writes the whole document to the
    // stream. The bytes are saved under name for the tools and also returned for text checks. An
    // abort during a save fails the calling test without stopping it.
    std::string Save(const std::vector<TIEBitmap*>& pages, TIOParamsVals& params, const std::string& name)
    {
        // Lives for the whole save; the byte-for-byte test expects one fixed CreationDate, so the
        // document's date must not follow the time of the run.
        TFixedClock clock;
        TCodecRun run;
        auto context = IEPDFCreate(params);
        for (TIEBitmap* b : pages)
            IEPDFSave(context.get(), b, params, run.Progress);
        TStringStream s;
        IEPDFClose(std::move(context), s, params);
        EXPECT_FALSE(run.Abort.load());
        WriteWhole(File(name), s.DataString());
        return s.DataString();
    }
    // Stderr is folded into the report; tests look for its "No syntax or stream encoding errors
    // found" line and print the whole report when it is missing.
    std::string Check(const std::string& name) { return CommandOutput("qpdf --check '" + File(name) + "' 2>&1"); }
    // The rows of "pdfimages -list": page, num, type, width, height, color,
    // comp, bpc, enc, ...
    std::vector<std::vector<std::string>> List(const std::string& name)
    {
        // Stderr joins the listing, so an error message would add rows and fail the row-count
        // checks.
        std::istringstream in(CommandOutput("pdfimages -list '" + File(name) + "' 2>&1"));
        std::vector<std::vector<std::string>> rows;
        std::string line;
        for (int i = 0; std::getline(in, line); ++i) {
            // The first two lines are the column header and its rule, skipped so that rows[0] is
            // the first image.
            if (i < 2)
                continue;
            std::istringstream fields(line);
            std::vector<std::string> row;
            // Fields split on white space, so the indexes follow the column order named above: 3
            // width, 5 color, 7 bpc, 8 enc.
            for (std::string f; fields >> f;)
                row.push_back(f);
            rows.push_back(row);
        }
        return rows;
    }
    // The first image pdfimages extracts, as PBM or PPM.
    bool Extract(const std::string& name, TIEBitmap& out)
    {
        // Only page 1 is extracted under the prefix "x", so its first image lands in x-000.ppm, or
        // x-000.pbm for a bilevel image.
        CommandOutput("pdfimages -f 1 -l 1 '" + File(name) + "' '" + File("x") + "' 2>&1");
        std::string data = ReadWhole(File("x-000.ppm"));
        // An empty read means there was no .ppm, so the bilevel name is tried.
        if (data.empty())
            data = ReadWhole(File("x-000.pbm"));
        // Both names are removed so the next case of a loop cannot read a file left by this one.
        std::filesystem::remove(File("x-000.ppm"));
        std::filesystem::remove(File("x-000.pbm"));
        TStringStream s(data);
        TIOParamsVals params;
        TCodecRun run;
        // Read with the PXM reader whichever extension it had; the result is false when neither
        // file existed or the reader aborted.
        PXMReadStream(s, &out, params, run.Progress, false);
        return !data.empty() && !run.Abort.load();
    }
    bool Render(const std::string& name, int page, TIEBitmap& out)
    {
        // At 72 dpi one point is one pixel, so a 595 by 842 point media box renders 595 by 842;
        // -singlefile names the output r.png with no page number.
        CommandOutput("pdftoppm -r 72 -png -f " + std::to_string(page) + " -l " + std::to_string(page) +
                      " -singlefile '" + File(name) + "' '" + File("r") + "' 2>&1");
        TStringStream s(ReadWhole(File("r.png")));
        std::filesystem::remove(File("r.png"));
        TIOParamsVals params;
        TCodecRun run;
        ReadPNGStream(s, &out, params, run.Progress, false);
        return s.Size() > 0 && !run.Abort.load();
    }
    TScratchDir Dir;
};

} // namespace

TEST(PDFObjects, TextOfEachKind)
{
    // Characters outside a plain name become '#' and two hex digits: space, '#', '/', '(' and ')'
    // here.
    TIEPDFNameObject name("a b#c/d(e)");
    EXPECT_EQ(Text(name), "/a#20b#23c#2Fd#28e#29");
    // Parentheses and backslash gain a backslash; CR, LF, tab, backspace and form feed take their
    // letter escapes.
    TIEPDFStringObject str("a(b)\\c\r\n\t\b\f");
    EXPECT_EQ(Text(str), "(a\\(b\\)\\\\c\\r\\n\\t\\b\\f)");
    // Text beyond ASCII becomes UTF-16BE with its byte-order mark.
    TIEPDFStringObject utf("\xC3\xA9(");
    // Nine bytes: the two parentheses, the two-byte mark, one UTF-16 unit for the two UTF-8 bytes,
    // then '(' as a zero byte and the escaped parenthesis; the explicit length keeps the zero
    // bytes.
    EXPECT_EQ(Text(utf), std::string("(\xFE\xFF\0\xE9\0\\()", 9));
    // An integer prints with no decimal point; 0.5 keeps its fraction.
    TIEPDFNumericObject whole(-297), part(0.5);
    EXPECT_EQ(Text(whole), "-297");
    EXPECT_EQ(Text(part), "0.5");
    TIEPDFArrayObject array;
    // Add returns the array so calls chain; each element is followed by one space, hence the space
    // before the bracket.
    array.Add(std::make_unique<TIEPDFBooleanObject>(true)).Add(std::make_unique<TIEPDFRefObject>(3, 0));
    EXPECT_EQ(Text(array), "[true 3 0 R ]");
    TIEPDFDictionaryObject dict;
    dict.Set("B", std::make_unique<TIEPDFNumericObject>(1));
    // Insert at index 0 puts A ahead of B, and the second Set of B replaces its value in place, so
    // one B with 3 follows A.
    dict.Insert(0, "A", std::make_unique<TIEPDFNumericObject>(2));
    dict.Set("B", std::make_unique<TIEPDFNumericObject>(3));
    EXPECT_EQ(Text(dict), "<< /A 2\n/B 3\n>>");
    TIEPDFStreamObject stream("xyz", 3);
    EXPECT_EQ(Text(stream), "<< /Length 3\n>>\nstream\nxyz\nendstream");
}

// The whole of a one-page bilevel document, uncompressed, with a title.
TEST_F(PDFTest, OnePageDocumentByteForByte)
{
    // Four one-bit pixels fill the high half of each row's single byte; the two bytes appear
    // unchanged in the image stream.
    TIEBitmap b;
    b.Allocate(4, 2, ie1g);
    *static_cast<uint8_t*>(b.GetScanLine(0)) = 0xA0;
    *static_cast<uint8_t*>(b.GetScanLine(1)) = 0x5F;
    TIOParamsVals params;
    // Uncompressed so the image stream is the raw rows and the whole file can be spelled out.
    params.PDF_COMPRESSION = ioPDF_UNCOMPRESSED;
    params.PDF_TITLE = "T";
    const std::string doc = Save({&b}, params, "one.pdf");
    // The 4 by 2 image keeps its 2:1 shape at the full page width of 595, so its height is 595 * 2
    // / 4 = 297.5, written 297, and it sits at the top: 842 - 297 = 545. /Length 32 counts "q\n"
    // (2), the cm line (21), "/lm1 Do\n" (8) and "Q", not the newline before endstream.
    const std::string body = std::string("%PDF-1.4\n%\xC8\xD2\xF0\xFE\n") +
                             "1 0 obj\n<< /Type /Catalog\n/Pages 6 0 R\n>>\nendobj\n"
                             "2 0 obj\n<< /ProcSet [/PDF /ImageB ]\n/XObject << /lm1 3 0 R\n>>\n>>\nendobj\n"
                             "3 0 obj\n<< /Type /XObject\n/Subtype /Image\n/Length 2\n/ColorSpace /DeviceGray\n"
                             "/BitsPerComponent 1\n/Width 4\n/Height 2\n>>\nstream\n\xA0\x5F\nendstream\nendobj\n"
                             "4 0 obj\n<< /Length 32\n>>\nstream\nq\n595 0 0 297 0 545 cm\n/lm1 Do\nQ\nendstream\n"
                             "endobj\n"
                             "5 0 obj\n<< /Type /Page\n/Resources 2 0 R\n/MediaBox [0 0 595 842 ]\n/Contents 4 0 R\n"
                             "/Parent 6 0 R\n>>\nendobj\n"
                             "6 0 obj\n<< /Type /Pages\n/Kids [5 0 R ]\n/Count 1\n>>\nendobj\n"
                             "7 0 obj\n<< /Title (T)\n/CreationDate (D:20240305070809)\n>>\nendobj\n";
    // Entry 0 is the free head; the others are found by searching the expected body for "i 0
    // obj\n", so the offsets follow the text above.
    std::string xref = "xref\n0 8\n0000000000 65535 f \n";
    for (int i = 1; i <= 7; ++i) {
        // Each entry is exactly 20 bytes; the 21st holds snprintf's terminating zero.
        char entry[21];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", body.find(std::to_string(i) + " 0 obj\n"));
        xref += entry;
    }
    // startxref equals the body's size because the xref table begins right after the last object.
    const std::string expected = body + xref + "trailer\n<< /Size 8\n/Root 1 0 R\n/Info 7 0 R\n>>\nstartxref\n" +
                                 std::to_string(body.size()) + "\n%%EOF\n";
    EXPECT_EQ(doc, expected);
    EXPECT_NE(Check("one.pdf").find("No syntax or stream encoding errors found"), std::string::npos)
        << Check("one.pdf");
}

// Written after other bytes of a stream, the offsets count from the
// document's own start.
TEST_F(PDFTest, OffsetsCountFromTheDocumentsStart)
{
    TIEBitmap b;
    DocumentBilevel(b, 40, 20);
    TIOParamsVals params;
    // The stream already holds 100 bytes and is positioned at their end, so the document starts at
    // offset 100.
    TStringStream s(std::string(100, 'x'));
    s.SetPosition(100);
    TCodecRun run;
    IEPDFSaveOneStep(s, &b, params, run.Progress);
    // qpdf gets only the document's own bytes; offsets counted from the stream's start would point
    // 100 bytes too far and draw a report.
    WriteWhole(File("tail.pdf"), s.DataString().substr(100));
    const std::string out = Check("tail.pdf");
    EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
}

// Every compression of both image kinds: qpdf finds no fault, pdfimages sees
// the filter and colour space asked for and extracts our pixels (lossless
// exactly, JPEG within a mean of 3 levels).
TEST_F(PDFTest, EachCompressionAndKind)
{
    TIEBitmap bilevel, colour;
    // 203 is not a multiple of 8, so each bilevel row ends in a partly used byte.
    DocumentBilevel(bilevel, 203, 61);
    DocumentColour(colour, 131, 47);
    // Filter must appear in qpdf's view of the image object, and an empty Filter means no /Filter
    // may appear; MeanDiff 0 demands exact pixels, a positive value bounds the mean, and a
    // negative one skips extraction. The "(stored)" rows ask for RLE or G4 on a colour page and
    // expect an unfiltered image.
    const struct {
        const char* Name;
        TIEBitmap* Image;
        TIOPDFCompression Compression;
        TIOJPEGColorspace Jpeg;
        const char* Filter;  // as qpdf shows the dictionary
        const char* Enc;     // as pdfimages lists it
        const char* Color;
        double MeanDiff;
    } cases[] = {
        {"bilevel none", &bilevel, ioPDF_UNCOMPRESSED, ioJPEG_YCbCr, "", "image", "gray", 0},
        {"bilevel RLE", &bilevel, ioPDF_RLE, ioJPEG_YCbCr, "/Filter [ /RunLengthDecode ]", "image", "gray", 0},
        {"bilevel G4", &bilevel, ioPDF_G4FAX, ioJPEG_YCbCr, "/Filter /CCITTFaxDecode", "ccitt", "gray", 0},
        {"bilevel G3", &bilevel, ioPDF_G3FAX2D, ioJPEG_YCbCr, "/Filter /CCITTFaxDecode", "ccitt", "gray", 0},
        {"bilevel LZW", &bilevel, ioPDF_LZW, ioJPEG_YCbCr, "/Filter /LZWDecode", "image", "gray", 0},
        {"colour none", &colour, ioPDF_UNCOMPRESSED, ioJPEG_YCbCr, "", "image", "rgb", 0},
        {"colour RLE (stored)", &colour, ioPDF_RLE, ioJPEG_YCbCr, "", "image", "rgb", 0},
        {"colour G4 (stored)", &colour, ioPDF_G4FAX, ioJPEG_YCbCr, "", "image", "rgb", 0},
        {"colour LZW", &colour, ioPDF_LZW, ioJPEG_YCbCr, "/Filter /LZWDecode", "image", "rgb", 0},
        {"colour JPEG", &colour, ioPDF_JPEG, ioJPEG_YCbCr, "/Filter /DCTDecode", "jpeg", "rgb", 3},
        {"colour JPEG from CMYK", &colour, ioPDF_JPEG, ioJPEG_CMYK, "/Filter /DCTDecode", "jpeg", "rgb", 3},
        {"grey JPEG", &colour, ioPDF_JPEG, ioJPEG_GRAYLEV, "/ColorSpace /DeviceGray", "jpeg", "gray", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TIOParamsVals params;
        params.PDF_COMPRESSION = c.Compression;
        params.JPEG_COLORSPACE = c.Jpeg;
        params.JPEG_QUALITY = 90;
        params.TIFF_LZWCOMP = TIFFLZWCompress;
        Save({c.Image}, params, "c.pdf");
        const std::string check = Check("c.pdf");
        EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
        // Object 3 is the first page's image, as in the one-page layout above.
        const std::string object = CommandOutput("qpdf --show-object=3 '" + File("c.pdf") + "' 2>&1");
        EXPECT_NE(object.find(c.Filter), std::string::npos) << object;
        // An empty Filter is always found, so this check is what tests the unfiltered cases.
        if (!*c.Filter) {
            EXPECT_EQ(object.find("/Filter"), std::string::npos) << object;
        }
        const auto rows = List("c.pdf");
        ASSERT_EQ(rows.size(), 1u);
        // At least nine fields, so index 8 below exists.
        ASSERT_GE(rows[0].size(), 9u);
        EXPECT_EQ(rows[0][3], std::to_string(c.Image->GetWidth()));
        EXPECT_EQ(rows[0][5], c.Color);
        EXPECT_EQ(rows[0][7], c.Image == &bilevel ? "1" : "8");
        EXPECT_EQ(rows[0][8], c.Enc);
        // Grey JPEG stops here: its grey pixels would not equal the colour source.
        if (c.MeanDiff < 0)
            continue;
        TIEBitmap out;
        ASSERT_TRUE(Extract("c.pdf", out));
        ASSERT_EQ(out.GetWidth(), c.Image->GetWidth());
        ASSERT_EQ(out.GetHeight(), c.Image->GetHeight());
        double sum = 0;
        for (int y = 0; y < out.GetHeight(); ++y)
            for (int x = 0; x < out.GetWidth(); ++x) {
                const TRGB a = c.Image->GetPixels(x, y), b = out.GetPixels(x, y);
                // Channel differences add up, and the division by 3 below makes a per-channel
                // mean: differences 3, 0 and 6 add 3.
                const int d = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
                if (c.MeanDiff == 0) {
                    ASSERT_EQ(d, 0) << x << "," << y;
                }
                sum += d / 3.0;
            }
        EXPECT_LE(sum / (out.GetWidth() * out.GetHeight()), c.MeanDiff);
    }
}

// DCT has no bilevel form: such a page is G3 two-dimensional, and the
// parameters say so. Without any LZW coder, LZW pages are stored.
TEST_F(PDFTest, FallbacksForJpegOfBilevelAndLzwWithoutCoder)
{
    TIEBitmap b;
    DocumentBilevel(b, 30, 10);
    TIOParamsVals params;
    params.PDF_COMPRESSION = ioPDF_JPEG;
    std::string doc = Save({&b}, params, "a.pdf");
    // Save writes back the compression it used: JPEG asked for a bilevel page comes back as G3
    // two-dimensional, and /K 1 is the CCITT value for mixed one- and two-dimensional coding.
    EXPECT_EQ(params.PDF_COMPRESSION, ioPDF_G3FAX2D);
    EXPECT_NE(doc.find("/DecodeParms << /K 1\n"), std::string::npos);

    const TTIFFLZWCompFunc library = DefTIFF_LZWCOMPFUNC;
    // With the default LZW function cleared and no TIFF_LZWCOMP in these params, no coder is
    // available.
    DefTIFF_LZWCOMPFUNC = nullptr;
    TIOParamsVals lzw;
    lzw.PDF_COMPRESSION = ioPDF_LZW;
    doc = Save({&b}, lzw, "b.pdf");
    // Restored right after the save so later tests keep the library's coder.
    DefTIFF_LZWCOMPFUNC = library;
    EXPECT_EQ(doc.find("/Filter"), std::string::npos);
    // 30 pixels take 4 bytes a row (30 bits rounded up to 32), and 10 rows make 40.
    EXPECT_NE(doc.find("/Length 40\n"), std::string::npos);  // 4 bytes a row
    EXPECT_NE(Check("b.pdf").find("No syntax or stream encoding errors found"), std::string::npos);

    // No context or no image: nothing is added.
    TCodecRun run;
    // A null context aborts through the progress.
    IEPDFSave(nullptr, &b, params, run.Progress);
    EXPECT_TRUE(run.Abort.load());
    TIEBitmap empty;
    TCodecRun run2;
    auto context = IEPDFCreate(params);
    // A bitmap never allocated is refused too, and the context gains no page.
    IEPDFSave(context.get(), &empty, params, run2.Progress);
    EXPECT_TRUE(run2.Abort.load());
    EXPECT_EQ(context->Pages.size(), 0u);
}

// Several pages: the object numbers run on, pdftoppm draws every page at the
// paper size with the image fitted at its top-left corner.
TEST_F(PDFTest, PagesAtTheirSizeAndPlace)
{
    TIEBitmap wide, tall, black;
    // 1000 by 500 fits the width at 595 by 297.5 points; 300 by 900 fits the height at 842 high
    // and 842 * 300 / 900 = 280.7 wide; the square is 595 by 595. These are the boxes below.
    Solid(wide, 1000, 500, TRGB{160, 0, 0});
    Solid(tall, 300, 900, TRGB{0, 120, 0});
    black.Allocate(64, 64, ie1g);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            black.SetPixels_ie1g(x, y, false);
    TIOParamsVals params;
    // The bilevel page cannot use JPEG and falls back as in the test above.
    params.PDF_COMPRESSION = ioPDF_JPEG;
    const std::string doc = Save({&wide, &tall, &black}, params, "p.pdf");
    // Thirteen objects plus free entry 0 make /Size 14, with the info object last.
    EXPECT_NE(doc.find("/Size 14\n/Root 1 0 R\n/Info 13 0 R\n"), std::string::npos);
    EXPECT_NE(doc.find("/Kids [5 0 R 8 0 R 11 0 R ]\n/Count 3\n"), std::string::npos);
    // The tall page spans the full 842 points, so it starts at y 0; its image is /lm2, the second
    // page's name.
    EXPECT_NE(doc.find("q\n280 0 0 842 0 0 cm\n/lm2 Do\nQ"), std::string::npos);
    const std::string check = Check("p.pdf");
    EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
    EXPECT_EQ(List("p.pdf").size(), 3u);

    const struct {
        int Right, Bottom;
    } boxes[] = {{595, 297}, {280, 842}, {595, 595}};
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        TIEBitmap out;
        ASSERT_TRUE(Render("p.pdf", page, out));
        EXPECT_EQ(out.GetWidth(), 595);
        EXPECT_EQ(out.GetHeight(), 842);
        // Extremes start out of range so the first drawn pixel sets all four.
        int right = 0, bottom = 0, left = 9999, top = 9999;
        for (int y = 0; y < out.GetHeight(); ++y)
            for (int x = 0; x < out.GetWidth(); ++x) {
                const TRGB c = out.GetPixels(x, y);
                // White sums to 765, while the test colours sum to 160, 120 and 0; edge pixels may
                // fall either side, hence the tolerance of 2.
                if (c.r + c.g + c.b < 600) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x + 1);
                    bottom = std::max(bottom, y + 1);
                }
            }
        EXPECT_LE(left, 2);
        EXPECT_LE(top, 2);
        EXPECT_NEAR(right, boxes[page - 1].Right, 2);
        EXPECT_NEAR(bottom, boxes[page - 1].Bottom, 2);
    }
}
