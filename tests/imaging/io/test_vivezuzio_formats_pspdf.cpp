// The component's PostScript and PDF operations: one-page saves by extension
// and id, and documents of several pages.
#include <gtest/gtest.h>

#include <filesystem>

#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

class PSPDFTest : public ::testing::Test {
protected:
    void SetUp() override { IEIOInitialize(); }
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    std::string Check(const std::string& name) { return CommandOutput("qpdf --check '" + File(name) + "' 2>&1"); }
    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
            ++n;
        return n;
    }
    TScratchDir Dir;
};

} // namespace

// Saves by extension and by id make the attached image 24-bit and write a
// one-page document; the registry lists the writers.
TEST_F(PSPDFTest, OnePageSaves)
{
    for (const char* name : {"a.ps", "a.eps", "a.pdf"}) {
        SCOPED_TRACE(name);
        TVivezUzIO io;
        io.IEBitmap()->Allocate(30, 20, ie8p);
        io.SaveToFile(File(name));
        EXPECT_FALSE(io.Aborting());
        EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie24RGB);
        EXPECT_EQ(io.Params().FILENAME, File(name));
        const std::string doc = ReadWhole(File(name));
        EXPECT_TRUE(doc.starts_with(std::string(name).ends_with("pdf") ? "%PDF-1.4\n" : "%!PS-Adobe-3.0\r\n"));
    }
    EXPECT_NE(Check("a.pdf").find("No syntax or stream encoding errors found"), std::string::npos);

    TVivezUzIO io;
    io.IEBitmap()->Allocate(8, 8, ie1g);
    TStringStream ps, pdf;
    io.SaveToStream(ps, ioPS);
    io.SaveToStream(pdf, ioPDF);
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie1g);
    EXPECT_NE(ps.DataString().find("%%Pages: 1     \r\n"), std::string::npos);
    EXPECT_NE(pdf.DataString().find("/Filter /CCITTFaxDecode"), std::string::npos);
    for (int32_t id : {ioPS, ioPDF}) {
        const TIEFileFormatInfo* info = IEFileFormatGetInfo(id);
        ASSERT_NE(info, nullptr);
        EXPECT_NE(info->WriteFunction, nullptr);
        EXPECT_EQ(info->ReadFunction, nullptr);
    }
}

// Three pages, added one at a time; the old file stays until the close.
TEST_F(PSPDFTest, DocumentsOfSeveralPages)
{
    WriteWhole(File("d.pdf"), "old");
    WriteWhole(File("d.ps"), "old");
    TVivezUzIO io;
    io.IEBitmap()->Allocate(40, 30, ie8g);
    io.CreatePDFFile(File("d.pdf"));
    io.CreatePSFile(File("d.ps"));
    for (int i = 0; i < 3; ++i) {
        io.SaveToPDF();
        EXPECT_FALSE(io.Aborting());
        io.SaveToPS();
        EXPECT_FALSE(io.Aborting());
    }
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie24RGB);
    EXPECT_EQ(ReadWhole(File("d.pdf")), "old");
    io.ClosePDFFile();
    io.ClosePSFile();
    const std::string pdf = ReadWhole(File("d.pdf")), ps = ReadWhole(File("d.ps"));
    EXPECT_EQ(Count(pdf, "/Type /Page\n"), 3u);
    EXPECT_NE(Check("d.pdf").find("No syntax or stream encoding errors found"), std::string::npos);
    EXPECT_NE(ps.find("%%Pages: 3     \r\n"), std::string::npos);
    EXPECT_EQ(Count(ps, "showpage\r\n"), 3u);
    EXPECT_TRUE(ps.ends_with("%%Trailer\r\nend\r\n%%EOF\r\n"));

    // Without an open document a page sets Aborting; closing again does nothing.
    io.SaveToPS();
    EXPECT_TRUE(io.Aborting());
    io.SaveToPDF();
    EXPECT_TRUE(io.Aborting());
    io.ClosePSFile();
    io.ClosePDFFile();
    EXPECT_EQ(ReadWhole(File("d.ps")), ps);
}

// Destruction closes open documents.
TEST_F(PSPDFTest, DestructionClosesOpenDocuments)
{
    {
        TVivezUzIO io;
        io.IEBitmap()->Allocate(10, 10, ie24RGB);
        io.CreatePDFFile(File("e.pdf"));
        io.CreatePSFile(File("e.ps"));
        io.SaveToPDF();
        io.SaveToPS();
    }
    EXPECT_NE(Check("e.pdf").find("No syntax or stream encoding errors found"), std::string::npos);
    EXPECT_TRUE(ReadWhole(File("e.ps")).ends_with("%%EOF\r\n"));
    // A folder that does not exist: the create raises and nothing stays open.
    TVivezUzIO io;
    EXPECT_ANY_THROW(io.CreatePDFFile(File("none/f.pdf")));
    io.SaveToPDF();
    EXPECT_TRUE(io.Aborting());
}
