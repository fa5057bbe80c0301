// The format table drives the registry, the detection order, the component's
// operations and SaveToFile's extensions; a row with a codec and nothing else
// loads and saves through the common frame.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_formattable.h"
#include "io_testformat.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

class FormatTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IEIOInitialize();
        testformat::Control().Reset();
    }
    void TearDown() override
    {
        testformat::Control().Reset();
        IEIOInitialize();
    }
};

std::set<int32_t> IdsWith(bool (*has)(const TIEFormatOperations&))
{
    std::set<int32_t> ids;
    for (const TIEFormatRow& row : IEFormatTable())
        if (has(IEFormatOperationsOf(row.Id)))
            ids.insert(row.Id);
    return ids;
}

} // namespace

TEST_F(FormatTableTest, RegistryIsTheTablesRowsInOrder)
{
    std::vector<int32_t> table;
    for (const TIEFormatRow& row : IEFormatTable())
        if (row.InRegistry)
            table.push_back(row.Id);
    std::vector<int32_t> registry;
    for (int32_t i = 0; i < IEFileFormatCount(); ++i)
        registry.push_back(IEFileFormatByIndex(i)->FileType);
    EXPECT_EQ(registry, table);
    EXPECT_EQ(registry.size(), 19u);
}

// Every test of every row runs by its rank, which gives the fixed order of
// the signature tests and the codecs' probes, the plug-ins before camera raw.
TEST_F(FormatTableTest, DetectionOrderComesFromTheRanks)
{
    const std::vector<int32_t> expected{ioJPEG, ioGIF,  ioPCX, ioPCX, ioBMP,  ioPCX, ioTIFF, ioTIFF,
                                        ioPNG,  ioICO,  ioCUR, ioTGA, ioPXM,  ioJPEG, ioJP2, ioJ2K,
                                        ioAVI,  ioDCX,  ioWMF, ioEMF, ioUSER, ioRAW};
    EXPECT_EQ(IEDetectionOrder(), expected);
}

// Which of the component's operations each format has: the file loads of
// LoadFromFile, the stream loads of LoadFromStreamFormat, the stream saves of
// SaveToStream.
TEST_F(FormatTableTest, OperationsPerFormat)
{
    EXPECT_EQ(IdsWith([](const TIEFormatOperations& o) { return o.LoadFile != nullptr; }),
              (std::set<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 19, 20, 21}));
    EXPECT_EQ(IdsWith([](const TIEFormatOperations& o) { return o.LoadStream != nullptr; }),
              (std::set<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 16, 19, 20, 21}));
    EXPECT_EQ(IdsWith([](const TIEFormatOperations& o) { return o.SaveStream != nullptr; }),
              (std::set<int32_t>{1, 2, 3, 4, 5, 6, 8, 11, 12, 13, 14, 16, 17, 18, 19, 21}));
    EXPECT_EQ(IdsWith([](const TIEFormatOperations& o) { return o.SaveFile != nullptr; }),
              IdsWith([](const TIEFormatOperations& o) { return o.SaveStream != nullptr; }));
    const TIEFormatOperations none = IEFormatOperationsOf(12345);
    EXPECT_FALSE(none.LoadFile || none.LoadStream || none.SaveFile || none.SaveStream);
}

TEST_F(FormatTableTest, SaveExtensionsAreTheComponentsFixedList)
{
    const struct {
        const char* Ext;
        int32_t Id;
    } cases[] = {
        {".jpg", 3},  {".jpeg", 3},  {".jpe", 3},  {".jif", 3},  {".jp2", 13}, {".j2k", 14}, {".jpc", 14},
        {".j2c", 14}, {".pcx", 4},   {".dcx", 19}, {".gif", 2},  {".tif", 1},  {".tiff", 1}, {".fax", 1},
        {".g3f", 1},  {".g3n", 1},   {".png", 8},  {".bmp", 5},  {".dib", 5},  {".rle", 5},  {".tga", 11},
        {".targa", 11}, {".vda", 11}, {".icb", 11}, {".vst", 11}, {".win", 11}, {".pxm", 12}, {".pbm", 12},
        {".pgm", 12}, {".ppm", 12},  {".ico", 6},  {".wbmp", 16}, {".ps", 17}, {".eps", 17}, {".pdf", 18},
        // Registered, but saved through the registry or not at all.
        {".xif", 0},  {".pix", 0},   {".cur", 0},  {".wmf", 0},  {".nef", 0},  {".avi", 0},  {".xyz", 0},
        {"", 0},      {".", 0},
        // Any case, with or without the dot.
        {".JPG", 3},  {"Tif", 1},    {"..jpg", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ext);
        EXPECT_EQ(IESaveFormatOfExtension(c.Ext), c.Id);
    }
}

// A format that brings only its codec: one row, whose operations the
// component makes from the reader and the writer. The rows in use stand in
// for the table here; the test format's codec goes into the Wireless Bitmap
// row, with the Portable Pixmap row's place in the detection order.
TEST_F(FormatTableTest, RowWithOnlyACodecLoadsAndSaves)
{
    for (const int32_t id : {ioWBMP, ioPXM}) {
        TIEFormatRow& row = *IEFormatRow(id);
        row.Operations = nullptr;
        row.Read = testformat::Read;
        row.Write = testformat::Write;
        row.SaveConversion = iefcTo24Bit;
    }
    IEFormatRow(ioPXM)->Probe.Test = [](TStream& s) { return testformat::Try(s, ioPXM); };
    TScratchDir dir;
    const std::string file = dir.Path() + "/pic.wbmp";

    TVivezUzIO out;
    out.IEBitmap()->Allocate(4, 3, ie8g);
    out.IEBitmap()->Fill(0x40);
    out.SaveToFile(file);
    EXPECT_FALSE(out.Aborting());
    EXPECT_EQ(out.IEBitmap()->GetPixelFormat(), ie24RGB);  // the row's conversion
    EXPECT_EQ(ReadWhole(file).size(), 12u + 4 * 3 * 3);
    TMemoryStream saved;
    out.SaveToStream(saved, ioWBMP);
    EXPECT_EQ(saved.Size(), 12 + 4 * 3 * 3);

    const auto check = [](TVivezUzIO& in, int32_t id) {
        EXPECT_FALSE(in.Aborting());
        EXPECT_EQ(in.Params().FILETYPE, id);
        EXPECT_EQ(in.IEBitmap()->GetWidth(), 4);
        EXPECT_EQ(in.IEBitmap()->GetHeight(), 3);
    };
    {
        TVivezUzIO in;
        in.LoadFromFile(file);
        check(in, ioWBMP);
        EXPECT_EQ(in.Params().FILENAME, file);
    }
    {
        TVivezUzIO in;
        saved.SetPosition(0);
        in.LoadFromStreamFormat(saved, ioWBMP);
        check(in, ioWBMP);
    }
    {
        TVivezUzIO in;
        saved.SetPosition(0);
        in.LoadFromStream(saved);  // found by the probe of its row
        check(in, ioPXM);
    }
}
