// The PostScript writer: the run-length and ASCII85 coders, the DSC header
// and page lines byte for byte, the page count over several pages, and the
// pages as Ghostscript renders them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "imaging/codecs/bmpfilt_ps.h"
#include "imaging/codecs/pngfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"
#include "tests/imaging/codecs/CodecRun.h"
#include "tests/imaging/codecs/DocumentPictures.h"
#include "tests/platform/TestFiles.h"

namespace {

std::string RLE(const std::string& in)
{
    // Sized by IEPSRunLengthMax for the input length, then trimmed to the returned count, which
    // includes the end byte as the cases show.
    std::string out(size_t(IEPSRunLengthMax(int64_t(in.size()))), '\0');
    const int32_t n = IEPSRunLengthEncode(reinterpret_cast<const uint8_t*>(in.data()), int32_t(in.size()),
                                          reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size_t(n));
    return out;
}

// The PostScript RunLengthDecode filter.
std::string UnRLE(const std::string& in)
{
    std::string out;
    for (size_t i = 0; i < in.size();) {
        // A length byte below 128 copies the next n + 1 bytes, one above 128 repeats the next byte
        // 257 - n times, and 128 ends the data: 0xFC then 'a' gives five 'a'.
        const auto n = uint8_t(in[i++]);
        if (n == 128)
            break;
        if (n < 128) {
            out += in.substr(i, n + 1u);
            i += n + 1u;
        } else {
            out.append(257u - n, in[i++]);
        }
    }
    return out;
}

std::string A85(const std::string& in, int32_t* counter = nullptr)
{
    std::string out(size_t(IEASCII85Max(int64_t(in.size()))), '\0');
    const auto* s = reinterpret_cast<const uint8_t*>(in.data());
    char* d = out.data();
    int32_t c = 0;
    // Encode moves s and d forward by reference; the checks below require d to move by exactly the
    // returned count and s across the whole input. c starts at 0 and comes back 1 after a 'z', 2
    // after a one-byte group and 80 after sixteen full tuples.
    const int32_t n = IEASCII85EncodeBlock(s, int32_t(in.size()), d, c);
    EXPECT_EQ(d - out.data(), n);
    EXPECT_EQ(s - reinterpret_cast<const uint8_t*>(in.data()), int64_t(in.size()));
    if (counter)
        *counter = c;
    out.resize(size_t(n));
    return out;
}

std::string UnA85(const std::string& in, int32_t room = 1 << 20)
{
    // room caps the decoded bytes; the default is far above any input here.
    std::string out(size_t(room), '\0');
    const char* s = in.data();
    auto* d = reinterpret_cast<uint8_t*>(out.data());
    const int32_t n = IEASCII85DecodeBlock(s, int32_t(in.size()), d, room);
    out.resize(size_t(n));
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t p = 0;
    // Splits at each CRLF; text after the last one is dropped, so only whole lines are returned.
    for (size_t q; (q = text.find("\r\n", p)) != std::string::npos; p = q + 2)
        lines.push_back(text.substr(p, q - p));
    return lines;
}

std::string Document(TIEBitmap& b, TIOParamsVals& params, bool expectAbort = false)
{
    // Lives through the save, so the CreationDate line is the same every run.
    TFixedClock clock;
    TStringStream s;
    TCodecRun run;
    IEPostScriptSaveOneStep(s, &b, params, run.Progress);
    EXPECT_EQ(run.Abort.load(), expectAbort);
    return s.DataString();
}

class PSTest : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    // Page Page of the document as Ghostscript draws it at 72 dpi on paper of
    // the given size in points.
    bool Render(const std::string& ps, int paperW, int paperH, int page, TIEBitmap& out)
    {
        WriteWhole(File("in.ps"), ps);
        // -dFIXEDMEDIA with the point sizes holds the paper to the size given whatever the
        // document asks; page%d.png makes one file per page, and Messages keeps Ghostscript's
        // output to print on failure.
        const std::string cmd = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r72 -dDEVICEWIDTHPOINTS=" +
                                std::to_string(paperW) + " -dDEVICEHEIGHTPOINTS=" + std::to_string(paperH) +
                                " -dFIXEDMEDIA -sOutputFile='" + File("page%d.png") + "' '" + File("in.ps") +
                                "' 2>&1";
        Messages = CommandOutput(cmd);
        TStringStream png(ReadWhole(File("page" + std::to_string(page) + ".png")));
        if (png.Size() == 0)
            return false;
        TIOParamsVals params;
        TCodecRun run;
        ReadPNGStream(png, &out, params, run.Progress, false);
        return !run.Abort.load();
    }
    // The largest difference of a channel between the picture and the
    // rendering's top-left corner, and the mean.
    static void Compare(TIEBitmap& ours, TIEBitmap& theirs, int& maxDiff, double& meanDiff)
    {
        maxDiff = 0;
        double sum = 0;
        // Only ours' area is walked, so theirs must be at least as large; callers assert equal
        // sizes first. The mean is over three channels of every pixel.
        for (int y = 0; y < ours.GetHeight(); ++y)
            for (int x = 0; x < ours.GetWidth(); ++x) {
                const TRGB a = ours.GetPixels(x, y), b = theirs.GetPixels(x, y);
                for (int d : {a.r - b.r, a.g - b.g, a.b - b.b}) {
                    maxDiff = std::max(maxDiff, std::abs(d));
                    sum += std::abs(d);
                }
            }
        meanDiff = sum / (3.0 * ours.GetWidth() * ours.GetHeight());
    }
    TScratchDir Dir;
    std::string Messages;
};

} // namespace

TEST(PSCoders, RunLengthCases)
{
    // Five 'a' give 257 - 5 = 252, 0xFC; "abc" is a literal with length byte 2; 130 'x' split into
    // runs of 128 (0x81) and 2 (0xFF); "abcc" keeps its final pair inside the literal, while
    // "abccc" ends the literal before three equal bytes and makes a run of 3 (0xFE).
    const struct {
        std::string In, Out;
    } cases[] = {
        {std::string(5, 'a'), "\xFC" "a\x80"},
        {"abc", std::string("\x02" "abc\x80", 5)},
        {"", "\x80"},
        {std::string(130, 'x'), "\x81x\xFFx\x80"},  // 128 and 2
        {"abcc", std::string("\x03" "abcc\x80", 6)},
        {"abccc", std::string("\x01" "ab\xFE" "c\x80", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(RLE(c.In), c.Out);
    }
}

// Pairs between single bytes and long stretches of distinct bytes stay in
// the worst-case size and decode back.
TEST(PSCoders, RunLengthKeepsItsWorstCaseAndRoundTrips)
{
    std::mt19937 rng(3);
    std::vector<std::string> inputs = {"abbccddeeffgg", "aabbaabbaabb"};
    std::string distinct;
    // 1000 bytes cycling through 251 values never repeat a neighbour, the all-literal case.
    for (int i = 0; i < 1000; ++i)
        distinct += char(i % 251);
    inputs.push_back(distinct);
    for (int i = 0; i < 50; ++i) {
        std::string s;
        const int n = int(rng() % 600);
        for (int k = 0; k < n; ++k)
            s += char(rng() % 3);
        inputs.push_back(s);
    }
    for (const std::string& in : inputs) {
        const std::string out = RLE(in);
        // Worst case: every byte in literals, one length byte per 128 and the end byte; 1000 bytes
        // allow 1000 + 8 + 1.
        EXPECT_LE(int64_t(out.size()), int64_t(in.size()) + (int64_t(in.size()) + 127) / 128 + 1);
        EXPECT_EQ(UnRLE(out), in);
    }
}

// The literal rule read plainly: a literal ends before three equal bytes.
// Stretches of random bytes with runs of 1 to 4 scattered at every offset.
TEST(PSCoders, RunLengthChoosesAsThePlainRule)
{
    // Reference encoder: two or more equal bytes at the current place, up to 128, make a run;
    // otherwise a literal grows to 128 bytes or until the next three bytes are equal.
    auto plain = [](const std::string& in) {
        std::string out;
        const auto* s = reinterpret_cast<const uint8_t*>(in.data());
        const int n = int(in.size());
        for (int j = 0; j < n;) {
            int run = 1;
            while (j + run < n && run < 128 && s[j + run] == s[j])
                ++run;
            if (run >= 2) {
                out += char(257 - run);
                out += char(s[j]);
                j += run;
                continue;
            }
            int k = 1;
            // Near the end no run of three fits, so a final pair stays in the literal, as with
            // "abcc".
            while (j + k < n && k < 128 && !(j + k + 2 < n && s[j + k] == s[j + k + 1] && s[j + k] == s[j + k + 2]))
                ++k;
            out += char(k - 1);
            out.append(in, size_t(j), size_t(k));
            j += k;
        }
        return out + char(128);
    };
    std::mt19937 rng(11);
    for (int i = 0; i < 200; ++i) {
        std::string in;
        const int n = int(rng() % 700);
        while (int(in.size()) < n) {
            const char c = char(rng());
            // One byte in eight is repeated 1 to 4 times, putting short runs at random offsets.
            in.append(rng() % 8 == 0 ? size_t(1 + rng() % 4) : 1, c);
        }
        EXPECT_EQ(RLE(in), plain(in)) << i;
    }
}

TEST(PSCoders, ASCII85Cases)
{
    int32_t counter = 0;
    // Four zero bytes are one 'z'; every encoding ends with "~>" and CRLF.
    EXPECT_EQ(A85(std::string(4, '\0'), &counter), "z~>\r\n");
    EXPECT_EQ(counter, 1);
    // A last group of k bytes gives k + 1 characters, so one zero byte gives two.
    EXPECT_EQ(A85(std::string(1, '\0'), &counter), "!!~>\r\n");
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(A85(""), "~>\r\n");
    EXPECT_EQ(A85("Man "), "9jqo^~>\r\n");
    EXPECT_EQ(A85("Man"), "9jqo~>\r\n");
    // 15 tuples fill a line of 75 characters; a line of "z" breaks after 75.
    const std::string text = A85(std::string(64, '\xFF'), &counter);
    EXPECT_EQ(counter, 80);
    std::string line;
    for (int i = 0; i < 15; ++i)
        line += "s8W-!";
    EXPECT_EQ(text, line + "\r\ns8W-!~>\r\n");
    // 320 zero bytes are 80 'z', broken after 75 like full tuples.
    const std::vector<std::string> zeros = Lines(A85(std::string(4 * 80, '\0')));
    ASSERT_EQ(zeros.size(), 2u);
    EXPECT_EQ(zeros[0], std::string(75, 'z'));
    EXPECT_EQ(zeros[1], std::string(5, 'z') + "~>");
}

TEST(PSCoders, ASCII85DecodesWhatItEncodes)
{
    std::mt19937 rng(11);
    // n grows by 1 + n / 10, so every size up to 10 is tried, then sparser ones; a quarter of the
    // bytes are zero to make 'z' groups.
    for (int n = 0; n < 300; n += 1 + n / 10) {
        std::string in;
        for (int k = 0; k < n; ++k)
            in += char(rng() % 4 == 0 ? 0 : rng());
        EXPECT_EQ(UnA85(A85(in)), in) << n;
    }
    // Other characters are skipped; "~>" ends the text.
    EXPECT_EQ(UnA85("9j qo\n^\r\nz~>9jqo^"), std::string("Man \0\0\0\0", 8));
    // A last group of k characters gives k - 1 bytes.
    EXPECT_EQ(UnA85("9jqo~>"), "Man");
    EXPECT_EQ(UnA85("9~>"), "");
    // Decoding stops at the room there is.
    EXPECT_EQ(UnA85("9jqo^9jqo^", 6), "Man ");
    EXPECT_EQ(UnA85("zz", 5), std::string(4, '\0'));
}

TEST_F(PSTest, HeaderAndBilevelPageLines)
{
    TIEBitmap b;
    DocumentBilevel(b, 1000, 500);
    TIOParamsVals params;
    // CR and LF are dropped from the title, keeping it on one comment line.
    params.PS_TITLE = "Two\r\nlines";
    const std::string doc = Document(b, params);
    const std::vector<std::string> lines = Lines(doc);
    // The origin moves to the top of the 842-point page and y is scaled negative so rows go down;
    // 1000 by 500 at the full 595 width is 297.5 points high, written 297. The page count is
    // padded with spaces so it can be rewritten in place as pages are added, and /K -1 selects
    // Group 4 coding.
    const std::vector<std::string> head = {
        "%!PS-Adobe-3.0",
        "%%Creator: Dolmarin Capture image library",
        "%%Title: Twolines",
        "%%CreationDate: Tue Mar 05 07:08:09 2024",
        "%%DocumentData: Clean7Bit",
        "%%LanguageLevel: 2",
        "%%Pages: 1     ",
        "%%BoundingBox: 0 0 594 841",
        "%%EndComments",
        "%%BeginProlog",
        "10 dict begin",
        "%%EndProlog",
        "%%Page: 1 1",
        "0 842 translate",
        "595 -297 scale",
        "1000 500 1",
        "[ 1000 0 0 500 0 0 ]",
        "currentfile /ASCII85Decode filter << /K -1 /BlackIs1 true /Columns 1000 /Rows 500 /EndOfLine false "
        "/Uncompressed true /EncodedByteAlign false /EndOfBlock false >> /CCITTFaxDecode filter",
    };
    ASSERT_GT(lines.size(), head.size() + 5);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(head.size())), head);
    // The writer records these in params for a bilevel page.
    EXPECT_EQ(params.BITSPERSAMPLE, 1);
    EXPECT_EQ(params.SAMPLESPERPIXEL, 1);

    // The data count covers every byte from the operator's line to %%EndData.
    const std::string begin = "%%BeginData:      ";
    const size_t at = doc.find(begin);
    ASSERT_NE(at, std::string::npos);
    // The count starts at the line after BeginData, which holds the operator.
    const size_t dataStart = doc.find("\r\n", at) + 2;
    const size_t dataEnd = doc.find("%%EndData\r\n", at);
    EXPECT_EQ(doc.substr(at, dataStart - at),
              begin + std::to_string(dataEnd - dataStart) + " ASCII Bytes\r\n");
    EXPECT_EQ(doc.substr(dataStart, 7), "image\r\n");
    EXPECT_EQ(doc.substr(dataEnd), "%%EndData\r\nshowpage\r\n%%Trailer\r\nend\r\n%%EOF\r\n");
}

TEST_F(PSTest, ThreePagesCountAndNumber)
{
    TFixedClock clock;
    TIEBitmap b;
    DocumentBilevel(b, 16, 8);
    TIOParamsVals params;
    TStringStream s;
    TCodecRun run;
    // Create writes the header, each Save appends a page and raises the count, and Close writes
    // the trailer.
    auto context = IEPostScriptCreate(s, params);
    for (int i = 0; i < 3; ++i)
        IEPostScriptSave(context.get(), s, &b, params, run.Progress);
    IEPostScriptClose(std::move(context), s);
    EXPECT_FALSE(run.Abort.load());
    const std::string doc = s.DataString();
    EXPECT_NE(doc.find("\r\n%%Pages: 3     \r\n"), std::string::npos);
    size_t p = 0;
    for (int page = 1; page <= 3; ++page) {
        // Each search starts where the last one matched, so the pages must appear in order.
        p = doc.find("%%Page: " + std::to_string(page) + " " + std::to_string(page) + "\r\n", p);
        EXPECT_NE(p, std::string::npos) << page;
    }
    EXPECT_TRUE(doc.ends_with("showpage\r\n%%Trailer\r\nend\r\n%%EOF\r\n"));
    // A null context, and a document whose count field is full, take no page.
    TCodecRun refused;
    IEPostScriptSave(nullptr, s, &b, params, refused.Progress);
    EXPECT_TRUE(refused.Abort.load());
    std::string full = doc;
    // Same 15 characters with no room left in the count field.
    full.replace(full.find("%%Pages: 3     "), 15, "%%Pages: 999999");
    TStringStream fs(full);
    // A context made of just two numbers, the offset of "%%Pages:" and the document's size.
    TIEPSContext at{int64_t(full.find("%%Pages:")), int64_t(full.size())};
    TCodecRun fullRun;
    IEPostScriptSave(&at, fs, &b, params, fullRun.Progress);
    EXPECT_TRUE(fullRun.Abort.load());
    // The refused save leaves the stream byte for byte as it was.
    EXPECT_EQ(fs.DataString(), full);
}

// The count on the BeginData line is the bytes from the operator's line to
// %%EndData for every kind of page; the colour run-length page is wide and
// tall enough to be written in several pieces (of 64 KB), with runs of zero
// bytes.
TEST(PSDocument, DataCountForEveryKindOfPage)
{
    TIEBitmap bilevel, colour;
    DocumentBilevel(bilevel, 300, 40);
    DocumentColour(colour, 700, 90);
    // Rows 60 to 89 alternate all-zero rows, long runs, with ramps.
    for (int y = 60; y < 90; ++y)
        for (int x = 0; x < 700; ++x)
            colour.SetPixels_ie24RGB(x, y, y % 2 ? TRGB{0, 0, 0} : TRGB{uint8_t(x), uint8_t(x * 7), 0});
    const struct {
        const char* Name;
        TIEBitmap* Image;
        TIOPSCompression Compression;
    } cases[] = {{"bilevel RLE", &bilevel, ioPS_RLE},  {"bilevel G4", &bilevel, ioPS_G4FAX},
                 {"colour RLE", &colour, ioPS_RLE},    {"colour JPEG", &colour, ioPS_JPEG}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TIOParamsVals params;
        params.PS_COMPRESSION = c.Compression;
        const std::string doc = Document(*c.Image, params);
        const std::string begin = "%%BeginData:      ";
        const size_t at = doc.find(begin);
        ASSERT_NE(at, std::string::npos);
        const size_t dataStart = doc.find("\r\n", at) + 2;
        const size_t dataEnd = doc.find("%%EndData\r\n", at);
        ASSERT_NE(dataEnd, std::string::npos);
        EXPECT_EQ(doc.substr(at, dataStart - at), begin + std::to_string(dataEnd - dataStart) + " ASCII Bytes\r\n");
        if (c.Image == &colour && c.Compression == ioPS_RLE) {
            // More than 64 KB of text, so the writer had to emit it in several pieces.
            EXPECT_GT(dataEnd - dataStart, size_t(1) << 16);
            // Three blocks a row, each decoding to its plane.
            const std::string data = doc.substr(dataStart, dataEnd - dataStart);
            // Skips the operator's line; each row then holds three blocks, red, green and blue
            // planes.
            size_t p = data.find("\r\n") + 2, blocks = 0;
            for (int y = 0; y < colour.GetHeight(); ++y)
                for (int ch = 0; ch < 3; ++ch, ++blocks) {
                    const size_t end = data.find("~>", p);
                    ASSERT_NE(end, std::string::npos) << y;
                    // Room 4096 is ample for one 700-byte plane.
                    const std::string plane = UnRLE(UnA85(data.substr(p, end + 2 - p), 4096));
                    ASSERT_EQ(plane.size(), 700u) << y;
                    const TRGB px = colour.GetPixels(345, y);
                    EXPECT_EQ(uint8_t(plane[345]), ch == 0 ? px.r : ch == 1 ? px.g : px.b) << y;
                    // end + 4 skips "~>" and its CRLF.
                    p = end + 4;
                }
            // The 270 blocks fill the data exactly.
            EXPECT_EQ(p, data.size());
        }
    }
}

// Paper of the image's own size: Ghostscript's pixels are ours, exactly for
// the lossless codings; three pages of one document each render.
TEST_F(PSTest, GhostscriptDrawsOurPixels)
{
    TIEBitmap bilevel, colour;
    DocumentBilevel(bilevel, 203, 61);
    DocumentColour(colour, 131, 47);
    const struct {
        const char* Name;
        TIEBitmap* Image;
        TIOPSCompression Compression;
        // 255 lets the JPEG case be bounded by its mean alone.
        int MaxDiff;
        double MeanDiff;
    } cases[] = {
        {"bilevel RLE", &bilevel, ioPS_RLE, 0, 0},
        {"bilevel G4", &bilevel, ioPS_G4FAX, 0, 0},
        {"bilevel G3", &bilevel, ioPS_G3FAX2D, 0, 0},
        {"bilevel JPEG (as G3)", &bilevel, ioPS_JPEG, 0, 0},
        {"colour RLE", &colour, ioPS_RLE, 0, 0},
        {"colour G4 (as RLE)", &colour, ioPS_G4FAX, 0, 0},
        {"colour JPEG", &colour, ioPS_JPEG, 255, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TIOParamsVals params;
        params.PS_COMPRESSION = c.Compression;
        // Paper the image's size puts one pixel per point at 72 dpi, so the rendering matches the
        // image pixel for pixel.
        params.PS_PAPERWIDTH = c.Image->GetWidth();
        params.PS_PAPERHEIGHT = c.Image->GetHeight();
        TFixedClock clock;
        TStringStream s;
        TCodecRun run;
        auto context = IEPostScriptCreate(s, params);
        for (int i = 0; i < 3; ++i)
            IEPostScriptSave(context.get(), s, c.Image, params, run.Progress);
        IEPostScriptClose(std::move(context), s);
        ASSERT_FALSE(run.Abort.load());
        // Pages 1 and 3, the first and last of the document.
        for (int page = 1; page <= 3; page += 2) {
            TIEBitmap out;
            ASSERT_TRUE(Render(s.DataString(), params.PS_PAPERWIDTH, params.PS_PAPERHEIGHT, page, out)) << Messages;
            ASSERT_EQ(out.GetWidth(), c.Image->GetWidth());
            ASSERT_EQ(out.GetHeight(), c.Image->GetHeight());
            int maxDiff;
            double meanDiff;
            Compare(*c.Image, out, maxDiff, meanDiff);
            EXPECT_LE(maxDiff, c.MaxDiff) << Messages;
            EXPECT_LE(meanDiff, c.MeanDiff);
        }
    }
}

// On the default paper the image fills the width at the top: 1000 x 500
// covers 595 x 297 points from the top-left corner.
TEST_F(PSTest, PageLayoutOnDefaultPaper)
{
    TIEBitmap b;
    b.Allocate(1000, 500, ie24RGB);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 1000; ++x)
            b.SetPixels_ie24RGB(x, y, TRGB{0, 0, 255});  // red
    TIOParamsVals params;
    params.PS_COMPRESSION = ioPS_RLE;
    TIEBitmap out;
    ASSERT_TRUE(Render(Document(b, params), 595, 842, 1, out)) << Messages;
    ASSERT_EQ(out.GetWidth(), 595);
    ASSERT_EQ(out.GetHeight(), 842);
    // -1 means nothing drawn yet; a pixel counts as drawn unless its r and g are both 255.
    int right = -1, bottom = -1;
    for (int y = 0; y < out.GetHeight(); ++y)
        for (int x = 0; x < out.GetWidth(); ++x)
            if (out.GetPixels(x, y).r != 255 || out.GetPixels(x, y).g != 255) {
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    // 595 by 297 points covered puts the last drawn pixel at 594, 296.
    EXPECT_NEAR(right, 594, 2);
    EXPECT_NEAR(bottom, 296, 2);
    EXPECT_EQ(out.GetPixels(0, 0).r, 255);
    EXPECT_EQ(out.GetPixels(0, 0).g, 0);
}

// Grey JPEG draws one component; CMYK and YCbCrK JPEG are written as YCbCr,
// three components, so every kind renders the picture.
TEST_F(PSTest, JpegColourSpacesMatchTheirOperands)
{
    TIEBitmap b;
    DocumentColour(b, 64, 32);
    const struct {
        TIOJPEGColorspace Space;
        // The second operand before the data is the component count: CMYK and YCbCrK requests come
        // out with three.
        const char* Operands;
    } cases[] = {{ioJPEG_GRAYLEV, "false 1"}, {ioJPEG_CMYK, "false 3"}, {ioJPEG_YCbCrK, "false 3"},
                 {ioJPEG_RGB, "false 3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Operands);
        TIOParamsVals params;
        params.PS_COMPRESSION = ioPS_JPEG;
        params.JPEG_COLORSPACE = c.Space;
        params.JPEG_QUALITY = 95;
        params.PS_PAPERWIDTH = 64;
        params.PS_PAPERHEIGHT = 32;
        const std::string doc = Document(b, params);
        // params keep the requested space even when the data is written otherwise.
        EXPECT_EQ(params.JPEG_COLORSPACE, c.Space);
        EXPECT_NE(doc.find("/DCTDecode filter\r\n" + std::string(c.Operands) + "\r\n%%BeginData:"), std::string::npos);
        TIEBitmap out;
        ASSERT_TRUE(Render(doc, 64, 32, 1, out)) << Messages;
        double sum = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                const TRGB o = b.GetPixels(x, y), r = out.GetPixels(x, y);
                const double grey = (o.r * 0.299 + o.g * 0.587 + o.b * 0.114);
                // The grey case is compared with the source's luma; the others compare the green
                // channel only.
                sum += c.Space == ioJPEG_GRAYLEV ? std::abs(grey - r.g) : std::abs(int(o.g) - int(r.g));
            }
        EXPECT_LT(sum / (64 * 32), 12) << Messages;
    }
}
