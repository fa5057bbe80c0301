// Multi-image files through the input/output component and its free
// functions: frames and pages inserted, replaced, deleted and counted in real
// GIF, TIFF and DCX files, judged by ImageMagick, libtiff's tiffinfo and
// Pillow; failed edits leave the old file byte for byte as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "imaging/codecs/giffilter.h"
#include "imaging/codecs/pcxfilt.h"
#include "imaging/codecs/tifffilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/vivezuzproc_helpers_colors.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_multi.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"
#include "tests/platform/FileSizeLimit.h"
#include "tests/platform/TestFiles.h"

namespace {

void Solid(TIEBitmap& b, int32_t w, int32_t h, TRGB c)
{
    b.Allocate(w, h, ie24RGB);
    b.Fill(TRGB2TColor(c));
}

class MultiImageTest : public ::testing::Test {
protected:
    void SetUp() override { IEIOInitialize(); }
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    bool Shell(const std::string& command) const { return std::system(command.c_str()) == 0; }
    // The widths of the pages or frames, as ImageMagick lists them.
    static std::string Widths(const std::string& file)
    {
        return CommandOutput("/usr/bin/identify -format '%w ' " + file + " 2>/dev/null");
    }
    // The same from libtiff.
    static std::string TiffWidths(const std::string& file)
    {
        return CommandOutput("tiffinfo " + file + " 2>/dev/null | sed -n 's/.*Image Width: \\([0-9]*\\).*/\\1/p' | "
                             "tr '\\n' ' '");
    }
    // "disposal box colour-at-(x,y)" of every frame, as Pillow composes them.
    std::string PillowFrames(const std::string& file, int x, int y) const
    {
        const std::string script = File("frames.py"), out = File("frames.txt");
        std::ofstream(script) << "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nlines = []\n"
                                 "for i in range(im.n_frames):\n"
                                 "    im.seek(i)\n"
                                 "    lines.append('%s %s' % (im.tile[0][1] if im.tile else '-', "
                                 "im.convert('RGB').getpixel(("
                              << x << ", " << y << "))))\nopen(sys.argv[2], 'w').write('\\n'.join(lines))\n";
        std::remove(out.c_str());
        Shell("/usr/bin/python3 " + script + " " + file + " " + out);
        return ReadWhole(out);
    }
    TScratchDir Dir;
};

} // namespace

// The freshly made two-frame file is not reported as animated, though EnumGIFIm counts both
// frames; after the insert below, CheckAniGIF answers true.
TEST_F(MultiImageTest, GIFFramesInsertedReplacedDeletedAndCounted)
{
    const std::string gif = File("anim.gif");
    ASSERT_TRUE(Shell("/usr/bin/convert -size 100x40 xc:red xc:blue " + gif));
    EXPECT_FALSE(CheckAniGIF(gif));
    EXPECT_EQ(EnumGIFIm(gif), 2);

    // A 200 x 50 frame at x 10 widens the logical screen to 210 x 50.
    TVivezUzIO io;
    Solid(*io.IEBitmap(), 200, 50, TRGB{0, 255, 0});
    // The logical screen starts at the old file's 100 x 40; after the insert it must read back as
    // XPOS plus width, 10 + 200 = 210, by the larger height, 50.
    io.Params().GIF_WINWIDTH = 100;
    io.Params().GIF_WINHEIGHT = 40;
    io.Params().GIF_XPOS = 10;
    // Index 2 equals the frame count, so the frame is appended; the return value is the new count,
    // 3.
    io.Params().GIF_IMAGEINDEX = 2;
    int finished = 0;
    io.OnFinishWork = [&finished](TObject*) { ++finished; };
    EXPECT_EQ(io.InsertToFileGIF(gif), 3);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(io.Params().GIF_WINWIDTH, 210);
    EXPECT_EQ(io.Params().GIF_WINHEIGHT, 50);
    EXPECT_TRUE(CheckAniGIF(gif));
    // %W %H are the logical screen size, the same on every frame, so head keeps one line.
    EXPECT_EQ(CommandOutput("/usr/bin/identify -format '%W %H\\n' " + gif + " | head -1"), "210 50\n");
    EXPECT_EQ(CommandOutput("/usr/bin/identify -verbose " + gif + " | grep -c 'Iterations: 0'"), "3\n");
    EXPECT_EQ(Widths(gif), "100 100 200 ");
    EXPECT_EQ(IEGetFileFramesCount(gif), 3);

    // Frame 1 replaced by a yellow one of its own size.
    io.Params().GIF_IMAGEINDEX = 1;
    io.Params().GIF_XPOS = 0;
    Solid(*io.IEBitmap(), 100, 40, TRGB{0, 255, 255});
    EXPECT_EQ(io.ReplaceFileGIF(gif), 3);
    EXPECT_FALSE(io.Aborting());
    // The replaced frame keeps the box of the frame it replaces; only the third frame sits at x
    // 10.
    EXPECT_EQ(PillowFrames(gif, 20, 20),
              "(0, 0, 100, 40) (255, 0, 0)\n(0, 0, 100, 40) (255, 255, 0)\n(10, 0, 210, 50) (0, 255, 0)");

    // DeleteGIFIm returns the frames left, so deleting the first red frame leaves the widths "100
    // 200".
    EXPECT_EQ(DeleteGIFIm(gif, 0), 2);
    EXPECT_EQ(Widths(gif), "100 200 ");
    EXPECT_EQ(EnumGIFIm(gif), 2);

    // A missing file: the counter and the check answer, the edits raise.
    EXPECT_EQ(EnumGIFIm(File("missing.gif")), 0);
    EXPECT_FALSE(CheckAniGIF(File("missing.gif")));
    EXPECT_THROW(io.InsertToFileGIF(File("missing.gif")), EFOpenError);
    EXPECT_THROW(DeleteGIFIm(File("missing.gif"), 0), EFOpenError);
}

TEST_F(MultiImageTest, TIFFPagesInsertedReplacedDeletedCopiedAndCounted)
{
    const std::string im = "/usr/bin/convert -size ";
    const std::string tif = File("three.tif");
    // The three pages differ in layout and compression (plain RGB, LZW grey, Group 4 bilevel);
    // tiffcp joins them so each page is known by its width.
    ASSERT_TRUE(Shell(im + "30x20 gradient:red-blue -depth 8 -compress none " + File("a.tif") + " && " + im +
                      "20x10 gradient:white-black -colorspace Gray -depth 8 -compress lzw " + File("b.tif") + " && " +
                      im + "10x5 pattern:checkerboard -monochrome -compress group4 " + File("c.tif") +
                      " && tiffcp " + File("a.tif") + " " + File("b.tif") + " " + File("c.tif") + " " + tif));
    ASSERT_EQ(TiffWidths(tif), "30 20 10 ");

    TVivezUzIO io;
    Solid(*io.IEBitmap(), 40, 30, TRGB{0, 0, 255});
    io.Params().TIFF_IMAGEINDEX = 1;
    // Replacing a page keeps the page count, so 3 comes back.
    EXPECT_EQ(io.ReplaceFileTIFF(tif), 3);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(TiffWidths(tif), "30 40 10 ");
    // libtiff and ImageMagick must both read the rewritten directory chain the same way.
    EXPECT_EQ(Widths(tif), "30 40 10 ");

    Solid(*io.IEBitmap(), 7, 7, TRGB{0, 255, 0});
    io.Params().TIFF_IMAGEINDEX = 3;
    // Index 3 equals the page count, so the green page is appended and the count rises to 4.
    EXPECT_EQ(io.InsertToFileTIFF(tif), 4);
    EXPECT_EQ(TiffWidths(tif), "30 40 10 7 ");
    EXPECT_EQ(Widths(tif), "30 40 10 7 ");
    EXPECT_EQ(EnumTIFFIm(tif), 4);
    EXPECT_EQ(IEGetFileFramesCount(tif), 4);

    // On a stream, in place.
    TMemoryStream s;
    s.LoadFromFile(tif);
    // The position is left at 17, not 0, and the insert still succeeds with 5; the count
    // afterwards is taken from an explicit rewind.
    s.SetPosition(17);
    io.Params().TIFF_IMAGEINDEX = 0;
    EXPECT_EQ(io.InsertToStreamTIFF(s), 5);
    s.SetPosition(0);
    EXPECT_EQ(EnumTIFFStream(s), 5);

    // Pages copied between files; the destination may be the source.
    EXPECT_TRUE(ExtractTIFFImageFile(tif, File("page2.tif"), 2));
    EXPECT_EQ(TiffWidths(File("page2.tif")), "10 ");
    // Index 9 is past the last page, so the call fails and creates no file.
    EXPECT_FALSE(ExtractTIFFImageFile(tif, File("none.tif"), 9));
    EXPECT_FALSE(std::filesystem::exists(File("none.tif")));
    // The stream insert above changed only the memory copy, so the file still has four pages;
    // inserting the 10-wide page at index 1 gives five.
    EXPECT_GT(InsertTIFFImageFile(tif, File("page2.tif"), tif, 1), 0);
    EXPECT_EQ(TiffWidths(tif), "30 10 40 10 7 ");
    EXPECT_EQ(Widths(tif), "30 10 40 10 7 ");

    EXPECT_EQ(DeleteTIFFIm(tif, 0), 4);
    // The group's indices refer to the file as it was before this call: from "10 40 10 7", indices
    // 0 and 2 remove both 10-wide pages and leave "40 7". Deleting them one after another would
    // have left "40 10".
    EXPECT_EQ(DeleteTIFFImGroup(tif, {0, 2}), 2);
    EXPECT_EQ(TiffWidths(tif), "40 7 ");
    EXPECT_EQ(Widths(tif), "40 7 ");

    // A missing file raises; the frame counter of the registry answers 0.
    EXPECT_THROW(EnumTIFFIm(File("missing.tif")), EFOpenError);
    // EnumTIFFIm throws, but the registry's counter returns 0 for the same missing file.
    EXPECT_EQ(IEGetFileFramesCount(File("missing.tif")), 0);
    EXPECT_THROW(DeleteTIFFIm(File("missing.tif"), 0), EFOpenError);
}

TEST_F(MultiImageTest, DCXPagesInsertedDeletedAndCounted)
{
    const std::string dcx = File("pages.dcx");
    TVivezUzIO io;
    Solid(*io.IEBitmap(), 12, 8, TRGB{0, 0, 255});
    // Saving by the .dcx extension makes a one-page file that the inserts below extend.
    io.SaveToFile(dcx);
    ASSERT_FALSE(io.Aborting());
    Solid(*io.IEBitmap(), 6, 4, TRGB{255, 0, 0});
    io.Params().DCX_IMAGEINDEX = 0;
    // Index 0 puts the 6-wide page before the 12-wide one; index 2 then appends, giving "6 12 9".
    io.InsertToFileDCX(dcx);
    EXPECT_FALSE(io.Aborting());
    Solid(*io.IEBitmap(), 9, 3, TRGB{0, 255, 0});
    io.Params().DCX_IMAGEINDEX = 2;
    io.InsertToFileDCX(dcx);
    EXPECT_EQ(EnumDCXIm(dcx), 3);
    EXPECT_EQ(IEGetFileFramesCount(dcx), 3);
    EXPECT_EQ(Widths(dcx), "6 12 9 ");
    // Index 1 removes the 12-wide page from the middle.
    DeleteDCXIm(dcx, 1);
    EXPECT_EQ(EnumDCXIm(dcx), 2);
    EXPECT_EQ(Widths(dcx), "6 9 ");
    EXPECT_THROW(EnumDCXIm(File("missing.dcx")), EFOpenError);
}

// Each failed edit: the component's Aborting (or an exception) and the old
// file untouched.
TEST_F(MultiImageTest, FailedEditsLeaveTheOldFileAsItWas)
{
    ASSERT_TRUE(Shell("/usr/bin/convert -size 30x20 xc:red xc:blue " + File("two.gif") +
                      " && /usr/bin/convert -size 30x20 xc:red -define tiff:endian=msb " + File("motorola.tif") +
                      " && /usr/bin/convert -size 30x20 xc:red " + File("one.tif")));
    // damaged.dcx is these four bytes, eight more and 20 filler bytes; the case below calls it a
    // damaged table, and the insert must refuse it.
    std::string damagedDcx = "\xB1\x68\xDE\x3A";
    damagedDcx += std::string("\x00\x10\x00\x00\x00\x00\x00\x00", 8) + std::string(20, 'x');
    WriteWhole(File("damaged.dcx"), damagedDcx);
    WriteWhole(File("text.tif"), "plain text, not a TIFF");

    const struct {
        const char* Name;
        std::string FileName;
        std::function<void(TVivezUzIO&, const std::string&)> Edit;
    } cases[] = {
        {"GIF frame index past the end", File("two.gif"),
         [](TVivezUzIO& io, const std::string& f) {
             // The two-frame file has no index 5, so the insert must abort rather than append.
             io.Params().GIF_IMAGEINDEX = 5;
             io.InsertToFileGIF(f);
         }},
        {"GIF replaced in a file that is no GIF", File("text.tif"),
         [](TVivezUzIO& io, const std::string& f) { io.ReplaceFileGIF(f); }},
        {"TIFF insert into a big-endian file", File("motorola.tif"),
         [](TVivezUzIO& io, const std::string& f) { io.InsertToFileTIFF(f); }},
        {"TIFF replaced in a file that is no TIFF", File("text.tif"),
         [](TVivezUzIO& io, const std::string& f) { io.ReplaceFileTIFF(f); }},
        {"DCX insert into a damaged table", File("damaged.dcx"),
         [](TVivezUzIO& io, const std::string& f) { io.InsertToFileDCX(f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The file is read before the edit so the comparison after it is byte for byte.
        const std::string before = ReadWhole(c.FileName);
        TVivezUzIO io;
        Solid(*io.IEBitmap(), 8, 8, TRGB{10, 20, 30});
        c.Edit(io, c.FileName);
        // Edit has no try around it, so any exception would fail the test; each of these failures
        // must show only through Aborting.
        EXPECT_TRUE(io.Aborting());
        EXPECT_TRUE(ReadWhole(c.FileName) == before);
    }
    // A write that fails half way: the disk allows the copy and little more.
    for (const std::string name : {"two.gif", "one.tif"}) {
        SCOPED_TRACE(name);
        const std::string file = File(name);
        const std::string before = ReadWhole(file);
        TVivezUzIO io;
        // At 300 x 300 the new frame needs far more than the 100 spare bytes the limit allows.
        Solid(*io.IEBitmap(), 300, 300, TRGB{10, 20, 30});
        io.Params().GIF_IMAGEINDEX = 2;
        // Both indices are set so one setup serves either branch: GIF index 2 appends after two
        // frames, TIFF index 1 after one page.
        io.Params().TIFF_IMAGEINDEX = 1;
        try {
            // The limit lasts only for the try block, and the write may fail with EWriteError or
            // fail quietly.
            FileSizeLimit limit(before.size() + 100);
            if (name == "two.gif")
                io.InsertToFileGIF(file);
            else
                io.InsertToFileTIFF(file);
        } catch (const EWriteError&) {
        }
        EXPECT_TRUE(io.Aborting());
        // The loop below also fails on any name that starts with a dot, which is how a leftover
        // working copy would appear.
        EXPECT_TRUE(ReadWhole(file) == before);
        // No copy is left beside it.
        for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
            EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    }
}
