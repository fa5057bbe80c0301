// Text export of images: the four layouts byte for byte, and the encodings
// decoded back by base64 and opened by Pillow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

// A format whose writer writes exactly gBytes, so the layouts are known.
constexpr int32_t BytesId = ioUSER + 21;
std::string gBytes;

void WriteBytes(TStream& s, TIEBitmap*, TIOParamsVals&, TProgressRec&)
{
    s.WriteBuffer(gBytes.data(), static_cast<int64_t>(gBytes.size()));
}

// Works in Folder until the end of the scope.
class TInFolder {
public:
    explicit TInFolder(const std::string& Folder) : FOld(std::filesystem::current_path())
    {
        std::filesystem::current_path(Folder);
    }
    ~TInFolder() { std::filesystem::current_path(FOld); }
    TInFolder(const TInFolder&) = delete;
    TInFolder& operator=(const TInFolder&) = delete;

private:
    std::filesystem::path FOld;
};

class TextExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!IEFileFormatGetInfo(BytesId)) {
            TIEFileFormatInfo info;
            info.FileType = BytesId;
            info.FullName = "Bytes";
            info.Extensions = "TXTBYTES";
            info.WriteFunction = WriteBytes;
            IEFileFormatAdd(info);
        }
        io.IEBitmap()->Allocate(1, 1, ie24RGB);
    }
    std::string Export(const std::string& bytes, TIETextFormat format, const std::string& name = "out.txt")
    {
        gBytes = bytes;
        const std::string file = name.starts_with("/") ? name : dir.Path() + "/" + name;
        io.SaveToText(file, BytesId, format);
        EXPECT_EQ(io.Params().FILENAME, file);
        return ReadWhole(file);
    }
    static std::string Count(int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char>(i));
        return s;
    }

    TScratchDir dir;
    TVivezUzIO io;
};

TEST_F(TextExport, PascalConstantIsNamedAfterTheFileAndWrapsPast70Characters)
{
    // Written into the current folder, so the identifier is the bare name.
    gBytes = Count(40);
    {
        TInFolder here(dir.Path());
        io.SaveToText("logo.png", BytesId, ietfPascal);
    }
    EXPECT_EQ(ReadWhole(dir.Path() + "/logo.png"),
              "const\r\n"
              "  logo_png_Size = 40;\r\n"
              "  logo_png : array [0..logo_png_Size-1] of byte = (\r\n"
              "    $00,$01,$02,$03,$04,$05,$06,$07,$08,$09,$0A,$0B,$0C,$0D,$0E,$0F,$10,$11,\r\n"
              "    $12,$13,$14,$15,$16,$17,$18,$19,$1A,$1B,$1C,$1D,$1E,$1F,$20,$21,$22,$23,\r\n"
              "    $24,$25,$26,$27);\r\n");

    // A path stays in the identifier; only its first "." changes.
    std::filesystem::create_directory(dir.Path() + "/my.pics");
    const std::string path = dir.Path() + "/my.pics/a.b";
    EXPECT_EQ(Export(std::string("\xFF\x10", 2), ietfPascal, path),
              "const\r\n"
              "  " + dir.Path() + "/my_pics/a.b_Size = 2;\r\n"
              "  " + dir.Path() + "/my_pics/a.b : array [0.." + dir.Path() + "/my_pics/a.b_Size-1] of byte = (\r\n"
              "    $FF,$10);\r\n");
}

TEST_F(TextExport, HexBytesWrapPast70CharactersWithoutATrailingComma)
{
    EXPECT_EQ(Export(Count(40), ietfHEX),
              "\\\\ Size=40\r\n"
              "0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x0A,0x0B,0x0C,0x0D,0x0E,\r\n"
              "0x0F,0x10,0x11,0x12,0x13,0x14,0x15,0x16,0x17,0x18,0x19,0x1A,0x1B,0x1C,0x1D,\r\n"
              "0x1E,0x1F,0x20,0x21,0x22,0x23,0x24,0x25,0x26,0x27\r\n");
    EXPECT_EQ(Export("\xAB\x01\xFE", ietfHEX), "\\\\ Size=3\r\n0xAB,0x01,0xFE\r\n");
    EXPECT_EQ(Export("\x7F", ietfHEX), "\\\\ Size=1\r\n0x7F\r\n");
}

TEST_F(TextExport, AnEmptyEncodingGivesTheHeadersAndAnEmptyList)
{
    // An id without a writer encodes to nothing: no byte may be made up.
    const std::string file = dir.Path() + "/e.txt";
    io.SaveToText(file, ioUSER + 999, ietfPascal);
    EXPECT_EQ(ReadWhole(file), "const\r\n"
                               "  " + dir.Path() + "/e_txt_Size = 0;\r\n"
                               "  " + dir.Path() + "/e_txt : array [0.." + dir.Path() + "/e_txt_Size-1] of byte = (\r\n"
                               "    );\r\n");
    io.SaveToText(file, ioUSER + 999, ietfHEX);
    EXPECT_EQ(ReadWhole(file), "\\\\ Size=0\r\n");
    io.SaveToText(file, ioUSER + 999, ietfBase64);
    EXPECT_EQ(ReadWhole(file), "");
}

TEST_F(TextExport, Base64LinesOf76Characters)
{
    // 57 bytes fill one line exactly; one more starts a second one.
    std::string bytes(58, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 37);
    const std::string text = Export(bytes, ietfBase64);
    const size_t eol = text.find("\r\n");
    ASSERT_EQ(eol, 76u);
    EXPECT_EQ(text.substr(eol + 2), text.substr(eol + 2, 4) + "\r\n");
    EXPECT_EQ(text.substr(eol + 4, 2), "==");
}

TEST_F(TextExport, EncodingsDecodeToTheImageThatPillowOpens)
{
    // A real PNG: Base64 through base64 -d, the Pascal constant compiled by
    // Free Pascal into a program that writes it out, the hexadecimal bytes
    // parsed by Python; each gives the bytes SaveToStream writes, and Pillow
    // opens them.
    TIEBitmap* b = io.IEBitmap();
    b->Allocate(23, 7, ie24RGB);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 23; ++x)
            b->SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 11), uint8_t(y * 30), uint8_t(x ^ y)});
    TMemoryStream ref;
    io.SaveToStream(ref, ioPNG);
    const std::string png(static_cast<const char*>(ref.Memory()), static_cast<size_t>(ref.Size()));
    ASSERT_GT(png.size(), 60u);

    const std::string d = dir.Path();
    io.SaveToText(d + "/b64.txt", ioPNG, ietfBase64);
    io.SaveToText(d + "/h.txt", ioPNG, ietfHEX);
    {
        // Named in the current folder, the constant is a Pascal identifier.
        TInFolder here(d);
        io.SaveToText("img.inc", ioPNG, ietfPascal);
    }
    ASSERT_EQ(std::system(("tr -d '\\r' < " + d + "/b64.txt | base64 -d > " + d + "/b64.png").c_str()), 0);

    WriteWhole(d + "/dump.pas", "program dump;\n"
                                "{$I img.inc}\n"
                                "var f: file;\n"
                                "begin\n"
                                "  Assign(f, '" + d + "/p.png'); Rewrite(f, 1);\n"
                                "  BlockWrite(f, img_inc, img_inc_Size); Close(f);\n"
                                "end.\n");
    ASSERT_EQ(std::system(("fpc -FE" + d + " " + d + "/dump.pas > " + d + "/fpc.log 2>&1 && " + d + "/dump").c_str()), 0)
        << ReadWhole(d + "/fpc.log");

    WriteWhole(d + "/check.py", "import re, sys\n"
                                "from PIL import Image\n"
                                "hexes = re.findall(r'0x([0-9A-F]{2})', open(sys.argv[1]).read())\n"
                                "open(sys.argv[2], 'wb').write(bytes(int(h, 16) for h in hexes))\n"
                                "for f in sys.argv[2:]:\n"
                                "    im = Image.open(f); im.load(); print(im.size, im.getpixel((5, 3)))\n");
    const std::string out = CommandOutput("/usr/bin/python3 " + d + "/check.py " + d + "/h.txt " + d + "/h.png " + d +
                                          "/p.png " + d + "/b64.png");
    EXPECT_EQ(out, "(23, 7) (6, 90, 55)\n(23, 7) (6, 90, 55)\n(23, 7) (6, 90, 55)\n");
    for (const char* f : {"/b64.png", "/p.png", "/h.png"})
        EXPECT_EQ(ReadWhole(d + f), png) << f;
}

TEST_F(TextExport, AsciiArtDrawsA24BitImageOverTheRamp)
{
    TIEBitmap* b = io.IEBitmap();
    b->Allocate(3, 2, ie24RGB);
    // White, black, mid grey; red, green, blue (grey 53, 180, 20 with the
    // library's weights 21, 71, 8).
    const TRGB px[2][3] = {{{255, 255, 255}, {0, 0, 0}, {128, 128, 128}}, {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            b->SetPixels_ie24RGB(x, y, px[y][x]);
    EXPECT_EQ(Export("", ietfASCIIArt), " W+\r\n@.W\r\n");

    // Any other pixel format: an empty file, also over an old one.
    b->Allocate(3, 2, ie8g);
    EXPECT_EQ(Export("", ietfASCIIArt), "");
}

TEST_F(TextExport, AFileThatCannotBeCreatedRaises)
{
    EXPECT_THROW(io.SaveToText(dir.Path() + "/no/such/folder/x.txt", BytesId, ietfHEX), Exception);
}

} // namespace
