// The file-format registry and detection by content.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "imaging/format/vivezuzio_defs.h"
#include "imaging/io/vivezuzio_formattable.h"
#include "imaging/io/vivezuzio_registry.h"
#include "io_testformat.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

// Builds a string from ints so zero bytes and bytes above 127 can be written without escapes.
std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b)
        s.push_back(static_cast<char>(c));
    return s;
}

// Resizes to exactly size bytes, so the detection cases can sit one byte either side of a format's
// minimum length.
std::string Padded(std::string s, size_t size, char fill = 0)
{
    s.resize(size, fill);
    return s;
}

// A 12-byte stream header with its tag, followed by Tail bytes.
std::string Header(const char* tag, size_t tail)
{
    // The tag sits at the start of 12 zero bytes; "TIFFX" still fits, so only its fifth letter
    // tells it apart.
    std::string h(12, '\0');
    std::memcpy(h.data(), tag, std::strlen(tag));
    return h + std::string(tail, '\0');
}

// Every detection case also checks that FindStreamFormat puts the stream back at start.
int32_t Detect(const std::string& data, int64_t start = 0)
{
    TMemoryStream s;
    s.Write(data.data(), static_cast<int64_t>(data.size()));
    s.SetPosition(start);
    const int32_t id = FindStreamFormat(s);
    EXPECT_EQ(s.Position(), start) << "detection moved the stream";
    return id;
}

// Probes of the codecs are swapped for fakes in the rows in use; the table's
// come back after.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { IEIOInitialize(); }
    // TearDown reinitialises too, so fake probes, plug-ins and changed rows do not leak into the
    // next test.
    void TearDown() override { IEIOInitialize(); }
};

TIEFormatProbe& ProbeOf(int32_t id)
{
    // Returns the row's probe by reference, so a test can assign Test or Unless in place.
    return IEFormatRow(id)->Probe;
}

} // namespace

TEST_F(RegistryTest, BuiltInTableInRegistrationOrder)
{
    struct Row {
        int32_t Id;
        const char* Name;
        int32_t ExtCount;
        const char* FirstExt;
    };
    // Index order is not id order: WBMP (16) comes between PXM (12) and JPEG2000 (13), and id 15
    // has no row.
    const Row rows[] = {
        {1, "TIFF Bitmap", 6, "TIF"},
        {2, "CompuServe Bitmap", 1, "GIF"},
        {3, "JPEG Bitmap", 4, "JPG"},
        {4, "PaintBrush", 1, "PCX"},
        {5, "Windows Bitmap", 3, "BMP"},
        {6, "Windows Icon", 1, "ICO"},
        {7, "Windows Cursor", 1, "CUR"},
        {8, "Portable Network Graphics", 1, "PNG"},
        {9, "Windows Metafile", 1, "WMF"},
        {10, "Enhanced Windows Metafile", 1, "EMF"},
        {11, "Targa Bitmap", 6, "TGA"},
        {12, "Portable Pixmap, GrayMap, BitMap", 4, "PXM"},
        {16, "Wireless Bitmap", 1, "WBMP"},
        {13, "JPEG2000", 1, "JP2"},
        {14, "JPEG2000 Code Stream", 3, "J2K"},
        {17, "PostScript Level 2", 2, "PS"},
        {18, "Adobe PDF", 1, "PDF"},
        {19, "Multipage PCX", 1, "DCX"},
        {20, "Camera RAW", 12, "CRW"},
    };
    ASSERT_EQ(IEFileFormatCount(), 19);
    const std::set<int32_t> withCodec{ioGIF, ioBMP, ioJPEG, ioPNG, ioPCX, ioDCX, ioTGA, ioTIFF, ioPXM, ioWBMP, ioJP2, ioJ2K};
    const std::set<int32_t> documentWriters{ioPS, ioPDF};
    // Icons are read and written, cursors and camera RAW only read.
    const std::set<int32_t> readersToo{ioICO, ioCUR, ioRAW}, writersToo{ioICO};
    for (int i = 0; i < 19; ++i) {
        const PIEFileFormatInfo e = IEFileFormatByIndex(i);
        SCOPED_TRACE(rows[i].Name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->FileType, rows[i].Id);
        EXPECT_EQ(e->FullName, rows[i].Name);
        EXPECT_TRUE(e->InternalFormat);
        EXPECT_EQ(IEFileFormatGetExtCount(rows[i].Id), rows[i].ExtCount);
        EXPECT_EQ(IEFileFormatGetExt(rows[i].Id, 0), rows[i].FirstExt);
        // Only the formats whose codecs are part of the library read and
        // write; the detector, not the entry, probes the built-in formats.
        const bool codec = withCodec.count(rows[i].Id) > 0;
        // ICO is in readersToo and writersToo, so it has both functions; CUR and RAW read only, PS
        // and PDF only write, and WMF and EMF have neither.
        EXPECT_EQ(e->ReadFunction != nullptr, codec || readersToo.count(rows[i].Id) > 0);
        EXPECT_EQ(e->WriteFunction != nullptr,
                  codec || writersToo.count(rows[i].Id) > 0 || documentWriters.count(rows[i].Id) > 0);
        EXPECT_EQ(e->TryFunction, nullptr);
    }
    // TIFF's sixth extension is XIF; index 6 and the rowless id 15 both give an empty string.
    EXPECT_EQ(IEFileFormatGetExt(1, 5), "XIF");
    EXPECT_EQ(IEFileFormatGetExt(1, 6), "");
    EXPECT_EQ(IEFileFormatGetExt(15, 0), "");
    EXPECT_EQ(IEFileFormatGetInfo(15), nullptr);
    EXPECT_EQ(IEFileFormatGetInfo(21), nullptr);
    EXPECT_EQ(IEFileFormatGetInfo(ioTGA)->DialogPage, IEPreviewPage(ppTGA));
    EXPECT_EQ(IEFileFormatGetInfo(ioJ2K)->DialogPage, IEPreviewPage(ppJ2000));
}

TEST_F(RegistryTest, ExtensionLookupIgnoresCaseAndOneDot)
{
    const struct {
        const char* Ext;
        int32_t Id;
    } cases[] = {
        {"tif", 1},   {".TIF", 1}, {"Tif", 1},  {"..tif", 0}, {"", 0},     {".", 0},    {"jpeg", 3},
        {".JPE", 3},  {"pix", 11}, {"PIX", 11}, {"win", 0},   {"nef", 20}, {"XIF", 1},  {"wbmp", 16},
        {"eps", 17},  {"tiff ", 0}, {"avi", 0}, {"xyz", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ext);
        EXPECT_EQ(IEExtToFileFormat(c.Ext), c.Id);
        // The id, the row lookup and the internal flag must agree for every extension.
        const PIEFileFormatInfo e = IEFileFormatGetInfo2(c.Ext);
        EXPECT_EQ(e ? e->FileType : 0, c.Id);
        EXPECT_EQ(IEIsInternalFormat(c.Ext), c.Id != 0);
    }
}

TEST_F(RegistryTest, PlugInEntriesAddAndRemove)
{
    testformat::Register();
    const PIEFileFormatInfo e = IEFileFormatGetInfo(testformat::Id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(IEExtToFileFormat(".tstf"), testformat::Id);
    // A plug-in's row is not internal, even though its extension resolves.
    EXPECT_FALSE(IEIsInternalFormat("tst"));
    EXPECT_TRUE(IsKnownFormat("/a/b.TST"));
    // EMF has a row but no reader, so it is not known.
    EXPECT_FALSE(IsKnownFormat("/a/b.emf"));  // registered, imported without a registry reader
    EXPECT_FALSE(IsKnownFormat("/a/b"));

    TIEFileFormatInfo longNames;
    longNames.FileType = ioUSER + 99;
    longNames.FullName = std::string(200, 'n');
    longNames.Extensions = std::string(200, 'E');
    const int32_t index = IEFileFormatAdd(longNames);
    EXPECT_EQ(index, IEFileFormatCount() - 1);
    // Names and extensions over 80 characters are cut to 80.
    EXPECT_EQ(IEFileFormatGetInfo(ioUSER + 99)->FullName.size(), 80u);
    EXPECT_EQ(IEFileFormatGetInfo(ioUSER + 99)->Extensions.size(), 80u);

    IEFileFormatRemove(testformat::Id);
    EXPECT_EQ(IEFileFormatGetInfo(testformat::Id), nullptr);
    // A row pointer handed out before removal still reads the removed row's name.
    EXPECT_EQ(e->FullName, "Test Bitmap");  // a pointer handed out earlier stays readable
    IEFileFormatRemove(12345);              // no such id: nothing
    // The 19 built-ins plus the long-name row make 20, with the test format gone and the unknown
    // id ignored.
    EXPECT_EQ(IEFileFormatCount(), 20);
}

TEST_F(RegistryTest, DetectionBySignature)
{
    // A fixed seed keeps the random bytes the same on every run.
    std::mt19937 rng(7);
    std::string random(1000, '\0');
    for (char& c : random)
        c = static_cast<char>(rng() & 0xFF);
    random[0] = 'x';  // not 0x0A, so the old PCX test cannot take it

    const struct {
        const char* Name;
        std::string Data;
        int32_t Id;
    } cases[] = {
        {"empty", "", 0},
        {"one byte", "B", 0},
        {"short random", random.substr(0, 7), 0},
        {"random", random, 0},
        {"GIF89a in 10 bytes", "GIF89a\x01\x00\x01\x00", 0},
        {"GIF in 14 bytes", Padded("GIF89a", 14), ioGIF},
        {"GIF in 13 bytes", Padded("GIF89a", 13), 0},
        {"JFIF header and a byte", Header("JFIF", 1), ioJPEG},
        {"JFIF header alone", Header("JFIF", 0), 0},
        {"TIFF header and zeros", Header("TIFF", 20), ioTIFF},
        {"PCX2 header", Header("PCX2", 4), ioPCX},
        {"PCX tag", Padded(std::string("PCX\0", 4), 5), ioPCX},
        {"PCX tag in 4 bytes", std::string("PCX\0", 4), 0},
        {"BM in 15 bytes", Padded("BM", 15), ioBMP},
        {"BM in 14 bytes", Padded("BM", 14), 0},
        {"PCX version 5", Padded(Bytes({0x0A, 5}), 129), ioPCX},
        {"PCX version 6", Padded(Bytes({0x0A, 6}), 129), 0},
        {"PCX in 128 bytes", Padded(Bytes({0x0A, 5}), 128), 0},
        {"AVI", Padded(std::string("RIFF\0\0\0\0AVI ", 12), 40), ioAVI},
        {"WAVE", Padded(std::string("RIFF\0\0\0\0WAVE", 12), 40), 0},
        {"TIFF tag of five", Header("TIFFX", 4), 0},
        {"PNG signature in 9 bytes", Padded("\x89PNG\r\n\x1a\n", 9), ioPNG},
        {"PNG signature in 8 bytes", "\x89PNG\r\n\x1a\n", 0},
        {"TGA header", Padded(Bytes({0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0x20}), 30), ioTGA},
        {"TGA of depth 12", Padded(Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 12, 0}), 30), 0},
        {"TGA of width 0", Padded(Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 24, 0}), 30), 0},
        {"DCX table", Padded(Bytes({0xB1, 0x68, 0xDE, 0x3A, 12, 0, 0, 0}), 20), ioDCX},
        {"DCX page past the end", Padded(Bytes({0xB1, 0x68, 0xDE, 0x3A, 20, 0, 0, 0}), 20), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Detect(c.Data), c.Id);
    }
    // Detection starts at the current position, and sizes count the whole stream.
    EXPECT_EQ(Detect("xx" + Padded("BM", 20), 2), ioBMP);
    // The 12-byte JFIF header alone fails, but here the 40 bytes before it count toward the size
    // and it is detected.
    EXPECT_EQ(Detect(Padded("GIF89a", 40) + Header("JFIF", 0), 40), ioJPEG);
}

namespace {
// gCalls records probe order, gMoveBy is how far each fake moves the stream, and gTrue holds the
// names whose probes answer yes.
std::vector<std::string> gCalls;
int64_t gMoveBy = 5;
std::set<std::string> gTrue;  // the probes that answer yes

// Each name gives a distinct function pointer that logs itself and moves the stream, so the test
// sees both the order of calls and whether the detector restores the position.
template <const char* Name>
bool FakeProbe(TStream& s)
{
    gCalls.push_back(Name);
    s.Seek(gMoveBy, soCurrent);
    return gTrue.count(Name) > 0;
}
bool PlugInProbe(TStream& s, int32_t id)
{
    gCalls.push_back("PlugIn" + std::to_string(id));
    s.Seek(gMoveBy, soCurrent);
    return gTrue.count("PlugIn") > 0;
}
// Moves and then throws, so detection must restore the position on the exception path too.
bool ThrowingProbe(TStream& s)
{
    s.Seek(3, soCurrent);
    throw std::runtime_error("bad probe");
}

// These have static storage so their addresses can be used as template arguments.
constexpr char kTIFF[] = "TIFF", kDNG[] = "DNG", kPNG[] = "PNG", kICO[] = "ICO", kCUR[] = "CUR", kTGA[] = "TGA",
               kPXM[] = "PXM", kJpeg[] = "Jpeg", kJP2[] = "JP2", kJ2K[] = "J2K", kDCX[] = "DCX", kWMF[] = "WMF",
               kEMF[] = "EMF", kRAW[] = "RAW";

void InstallFakes()
{
    ProbeOf(ioTIFF).Test = FakeProbe<kTIFF>;
    // Unless is asked only after TIFF answers yes, which is why DNG is missing from the full list
    // below.
    ProbeOf(ioTIFF).Unless = FakeProbe<kDNG>;
    ProbeOf(ioPNG).Test = FakeProbe<kPNG>;
    ProbeOf(ioICO).Test = FakeProbe<kICO>;
    ProbeOf(ioCUR).Test = FakeProbe<kCUR>;
    ProbeOf(ioTGA).Test = FakeProbe<kTGA>;
    ProbeOf(ioPXM).Test = FakeProbe<kPXM>;
    ProbeOf(ioJPEG).Test = FakeProbe<kJpeg>;
    ProbeOf(ioJP2).Test = FakeProbe<kJP2>;
    ProbeOf(ioJ2K).Test = FakeProbe<kJ2K>;
    ProbeOf(ioDCX).Test = FakeProbe<kDCX>;
    ProbeOf(ioWMF).Test = FakeProbe<kWMF>;
    ProbeOf(ioEMF).Test = FakeProbe<kEMF>;
    ProbeOf(ioRAW).Test = FakeProbe<kRAW>;
}
} // namespace

// The codecs' probes run in a fixed order after the signature tests, each
// from the same position, and the stream comes back where it was.
TEST_F(RegistryTest, ProbesRunInOrderAndNeverMoveTheStream)
{
    InstallFakes();
    TIEFileFormatInfo plugIn;
    plugIn.FileType = ioUSER + 1;
    plugIn.Extensions = "PLG";
    plugIn.TryFunction = PlugInProbe;
    IEFileFormatAdd(plugIn);

    // No signature matches "ab" followed by 300 z's, so every probe runs; reading starts at 2.
    const std::string data = "ab" + std::string(300, 'z');
    // The plug-in's probe runs between EMF and RAW, and it is logged with its id, ioUSER + 1.
    const std::vector<std::string> all = {"TIFF", "PNG",  "ICO", "CUR", "TGA", "PXM",          "Jpeg",
                                          "JP2",  "J2K",  "DCX", "WMF", "EMF", "PlugIn4097", "RAW"};
    gTrue.clear();
    gCalls.clear();
    EXPECT_EQ(Detect(data, 2), 0);
    EXPECT_EQ(gCalls, all);

    const struct {
        const char* Winner;
        int32_t Id;
    } winners[] = {{"PNG", ioPNG}, {"ICO", ioICO}, {"CUR", ioCUR}, {"TGA", ioTGA},   {"PXM", ioPXM},
                   {"Jpeg", ioJPEG}, {"JP2", ioJP2}, {"J2K", ioJ2K}, {"DCX", ioDCX}, {"WMF", ioWMF},
                   {"EMF", ioEMF}, {"PlugIn", ioUSER + 1}, {"RAW", ioRAW}};
    // Each winner alone answers yes, and detection returns its id.
    for (const auto& w : winners) {
        SCOPED_TRACE(w.Winner);
        gTrue = {w.Winner};
        gCalls.clear();
        EXPECT_EQ(Detect(data, 2), w.Id);
    }
    // A TIFF container that is a DNG is left to the raw probe.
    gTrue = {"TIFF", "DNG"};
    gCalls.clear();
    // TIFF and DNG both say yes, so detection goes on to PNG and, with RAW saying no, ends with 0.
    EXPECT_EQ(Detect(data), 0);
    EXPECT_EQ(std::vector<std::string>(gCalls.begin(), gCalls.begin() + 3),
              (std::vector<std::string>{"TIFF", "DNG", "PNG"}));
    // The PNG probe needs more than 8 bytes.
    gTrue = {"PNG"};
    gCalls.clear();
    // With only 8 bytes the PNG probe is skipped, so ICO follows TIFF.
    EXPECT_EQ(Detect("12345678"), 0);
    EXPECT_EQ(gCalls[1], "ICO");
    // A probe that raises ends detection with 0, the stream put back.
    ProbeOf(ioTGA).Test = ThrowingProbe;
    gTrue.clear();
    // The TGA probe moves 3 bytes and throws; Detect still finds the position restored and gets 0.
    EXPECT_EQ(Detect(data, 1), 0);
}

TEST_F(RegistryTest, FindFileFormatVerifiesTheExtension)
{
    TScratchDir dir;
    const std::string bmp = Padded("BM", 64);
    const std::string tiffHeader = Header("TIFF", 40);
    const std::string icon = Padded("icon", 64);
    // This ICO probe accepts a stream only if its first four bytes read as "icon".
    ProbeOf(ioICO).Test = [](TStream& s) {
        char b[4] = {};
        return s.Read(b, 4) == 4 && std::memcmp(b, "icon", 4) == 0;
    };
    const struct {
        const char* Name;
        std::string Data;
        bool Verify;
        int32_t Id;
    } cases[] = {
        {"a.bmp", bmp, true, ioBMP},      {"a.jpg", bmp, true, 0},         {"a.jpg", bmp, false, ioBMP},
        {"a.xyz", bmp, true, 0},          {"a.xyz", bmp, false, ioBMP},    {"a.nef", tiffHeader, false, ioRAW},
        {"a.nef", tiffHeader, true, ioRAW}, {"a.tif", tiffHeader, true, ioTIFF}, {"a.cur", icon, true, ioCUR},
        {"a.ico", icon, true, ioICO},     {"a.ico", "", true, 0},          {"a.ico", "x", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + (c.Verify ? " verified" : ""));
        const std::string path = dir.Path() + "/" + c.Name;
        WriteWhole(path, c.Data);
        EXPECT_EQ(FindFileFormat(path, c.Verify), c.Id);
    }
    // An empty name, a missing file and a folder all give 0 without an exception.
    EXPECT_EQ(FindFileFormat("", false), 0);
    EXPECT_EQ(FindFileFormat(dir.Path() + "/missing.bmp", false), 0);
    EXPECT_EQ(FindFileFormat(dir.Path(), false), 0);  // a folder
}

TEST_F(RegistryTest, FramesCountByExtension)
{
    // Formats without a counter count 1 without opening the file.
    EXPECT_EQ(IEGetFileFramesCount("/no/such/file.png"), 1);
    EXPECT_EQ(IEGetFileFramesCount("/no/such/file.pcx"), 1);
    // TIFF has a counter, which cannot open the file, so the count is 0; PNG and PCX have none and
    // count 1 unopened.
    EXPECT_EQ(IEGetFileFramesCount("/no/such/file.tif"), 0);  // the counter cannot read it
    EXPECT_EQ(IEGetFileFramesCount("/no/such/file.avi"), 0);
    EXPECT_EQ(IEGetFileFramesCount("/no/such/file.xyz"), 0);
    // The replaced counter needs no real file, and "x.TIFF" reaches it through a case-insensitive
    // extension.
    IEFormatRow(ioTIFF)->CountFrames = [](const std::string& name) { return name == "x.TIFF" ? 3 : -1; };
    EXPECT_EQ(IEGetFileFramesCount("x.TIFF"), 3);
}

TEST_F(RegistryTest, GIFIsOfferedOnlyWithItsLZWHooks)
{
    // The hooks are globals, saved here and restored at the end.
    const TGIFLZWDecompFunc savedDec = DefGIF_LZWDECOMPFUNC;
    const TGIFLZWCompFunc savedComp = DefGIF_LZWCOMPFUNC;
    DefGIF_LZWDECOMPFUNC = [](TStream&, int32_t, int32_t, bool, uint8_t*) {};
    DefGIF_LZWCOMPFUNC = nullptr;
    ASSERT_TRUE(IERegisterBuiltInCodec(ioGIF, testformat::Read, testformat::Write));
    EXPECT_TRUE(IsKnownFormat("a.gif"));
    // With only the decompressor set, GIF is readable but its writer is withheld.
    EXPECT_EQ(IEFileFormatGetInfo(ioGIF)->WriteFunction, nullptr);

    DefGIF_LZWDECOMPFUNC = nullptr;
    // IEUpdateGIFStatus recomputes the row from the current hooks: without a decompressor GIF is
    // no longer known.
    IEUpdateGIFStatus();
    EXPECT_FALSE(IsKnownFormat("a.gif"));
    DefGIF_LZWCOMPFUNC = [](TStream&, int32_t, int32_t, bool, const uint8_t*, int32_t) {};
    IEUpdateGIFStatus();
    // Once the compressor is set, the writer registered earlier comes back.
    EXPECT_EQ(IEFileFormatGetInfo(ioGIF)->WriteFunction, testformat::Write);

    // AVI cannot take a built-in codec, so registration fails.
    EXPECT_FALSE(IERegisterBuiltInCodec(ioAVI, testformat::Read, nullptr));
    // Clears GIF's reader and writer before the hooks are restored; TearDown rebuilds the table.
    IERegisterBuiltInCodec(ioGIF, nullptr, nullptr);
    DefGIF_LZWDECOMPFUNC = savedDec;
    DefGIF_LZWCOMPFUNC = savedComp;
}
