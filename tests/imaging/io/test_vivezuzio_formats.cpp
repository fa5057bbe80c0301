// The component's own format operations: every real format through
// detection, the load routes, the save routes (with the old file kept when a
// save fails) and the worker threads; the stream headers; GIF frame
// composition against an ImageMagick animation.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "fuzz/fuzz_pixels.h"
#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

// A picture every format keeps exactly: few colours.
void Picture(TIEBitmap& b, int32_t w, int32_t h)
{
    b.Allocate(w, h, ie24RGB);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x % 6 * 40), uint8_t(y % 5 * 50), uint8_t((x + y) % 3 * 100)});
}

// The real formats and how to make each one's writer fail. A lossy format's
// loads are compared with its first decode, and that with the picture.
struct TFormat {
    const char* Name;
    int32_t Id;
    const char* Ext;
    std::function<void(TVivezUzIO&)> BreakWriter;
    bool Lossy = false;
};

// What a load of the file must give: the picture itself, or for a lossy
// format its decode, checked to be near the picture.
void Expected(const TFormat& f, const std::string& path, TIEBitmap& picture, TIEBitmap& expected)
{
    if (!f.Lossy) {
        expected.Assign(&picture);
        return;
    }
    TVivezUzIO io;
    io.LoadFromFile(path);
    expected.Assign(io.IEBitmap());
    int64_t diff = 0;
    for (int32_t y = 0; y < picture.GetHeight(); ++y)
        for (int32_t x = 0; x < picture.GetWidth(); ++x) {
            const TRGB a = picture.GetPixels(x, y), b = expected.GetPixels(x, y);
            diff += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        }
    // The picture changes colour at every pixel, which chroma subsampling
    // smears; the codec's own tests check colours closely.
    EXPECT_LE(double(diff) / (3.0 * picture.GetWidth() * picture.GetHeight()), 60.0);
}

const std::vector<TFormat>& Formats()
{
    static const std::vector<TFormat> formats = {
        {"GIF", ioGIF, ".gif",
         [](TVivezUzIO& io) {
             io.Params().GIF_LZWCOMP = nullptr;
             DefGIF_LZWCOMPFUNC = nullptr;
         }},
        {"JPEG", ioJPEG, ".jpg", [](TVivezUzIO& io) { io.IEBitmap()->Allocate(5, 0, ie24RGB); }, true},
        {"PNG", ioPNG, ".png", [](TVivezUzIO& io) { io.IEBitmap()->Allocate(5, 0, ie24RGB); }},
        {"PCX", ioPCX, ".pcx", [](TVivezUzIO& io) { io.IEBitmap()->Allocate(5, 0, ie24RGB); }},
        {"DCX", ioDCX, ".dcx", [](TVivezUzIO& io) { io.IEBitmap()->Allocate(5, 0, ie24RGB); }},
        {"TGA", ioTGA, ".tga", [](TVivezUzIO& io) { io.IEBitmap()->Allocate(5, 0, ie24RGB); }},
        {"BMP", ioBMP, ".bmp", [](TVivezUzIO& io) { io.IEBitmap()->Allocate(5, 0, ie24RGB); }},
        {"TIFF", ioTIFF, ".tif", [](TVivezUzIO& io) { io.IEBitmap()->Allocate(5, 0, ie24RGB); }},
        {"PPM", ioPXM, ".ppm", [](TVivezUzIO& io) { io.IEBitmap()->Allocate(5, 0, ie24RGB); }},
    };
    return formats;
}

struct TFinish {
    int Count = 0;
    std::thread::id Thread;
    void Hook(TVivezUzIO& io)
    {
        io.OnFinishWork = [this](TObject*) {
            ++Count;
            Thread = std::this_thread::get_id();
        };
    }
};

class FormatsTest : public ::testing::Test {
protected:
    void SetUp() override { IEIOInitialize(); }
    void TearDown() override { IEIOInitialize(); }
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    TScratchDir Dir;
};

} // namespace

TEST_F(FormatsTest, DetectLoadAndSaveEveryWay)
{
    for (const TFormat& f : Formats()) {
        SCOPED_TRACE(f.Name);
        const std::string path = File(std::string("pic") + f.Ext);
        TVivezUzIO out;
        TFinish saved;
        saved.Hook(out);
        Picture(*out.IEBitmap(), 37, 23);
        out.SaveToFile(path);
        ASSERT_FALSE(out.Aborting());
        EXPECT_EQ(saved.Count, 1);
        EXPECT_EQ(out.Params().FILENAME, path);
        EXPECT_EQ(FindFileFormat(path, true), f.Id);
        EXPECT_EQ(IEFileFormatGetInfo2(f.Ext)->FileType, f.Id);
        EXPECT_TRUE(IsKnownFormat(path));
        TMemoryStream stream;
        out.SaveToStream(stream, f.Id);
        EXPECT_FALSE(out.Aborting());
        EXPECT_EQ(std::string(static_cast<const char*>(stream.Memory()), size_t(stream.Size())), ReadWhole(path));
        TIEBitmap expected;
        Expected(f, path, *out.IEBitmap(), expected);

        WriteWhole(File("noext.dat"), ReadWhole(path));
        const std::vector<std::pair<const char*, std::function<void(TVivezUzIO&)>>> loaders = {
            {"by extension", [&](TVivezUzIO& io) { io.LoadFromFile(path); }},
            {"by content", [&](TVivezUzIO& io) { io.LoadFromFileAuto(File("noext.dat")); }},
            {"by id", [&](TVivezUzIO& io) { io.LoadFromFileFormat(File("noext.dat"), f.Id); }},
            {"stream by content",
             [&](TVivezUzIO& io) {
                 TFileStream s(path, fmOpenRead);
                 io.LoadFromStream(s);
             }},
            {"stream by id",
             [&](TVivezUzIO& io) {
                 TFileStream s(path, fmOpenRead);
                 io.LoadFromStreamFormat(s, f.Id);
             }},
            {"buffer",
             [&](TVivezUzIO& io) {
                 std::string d = ReadWhole(path);
                 io.LoadFromBuffer(d.data(), int32_t(d.size()), 0);
             }},
        };
        for (const auto& [name, load] : loaders) {
            SCOPED_TRACE(name);
            TVivezUzIO in;
            TFinish loaded;
            loaded.Hook(in);
            load(in);
            EXPECT_FALSE(in.Aborting());
            EXPECT_EQ(loaded.Count, 1);
            EXPECT_EQ(in.Params().FILETYPE, f.Id);
            EXPECT_TRUE(SamePixels(*in.IEBitmap(), expected));
        }
        TVivezUzIO params;
        params.ParamsFromFile(path);
        EXPECT_EQ(params.Params().FILETYPE, f.Id);
        EXPECT_EQ(params.Params().WIDTH, 37);
        EXPECT_EQ(params.IEBitmap()->GetWidth(), 0);

        // A writer that fails leaves the old file and no temporary one.
        WriteWhole(path, "old contents");
        TVivezUzIO broken;
        Picture(*broken.IEBitmap(), 5, 5);
        f.BreakWriter(broken);
        broken.SaveToFile(path);
        EXPECT_TRUE(broken.Aborting());
        EXPECT_EQ(ReadWhole(path), "old contents");
        IEIOInitialize();
        EXPECT_THROW(out.SaveToFile(File("no/such") + f.Ext), EFCreateError);
        EXPECT_TRUE(out.Aborting());
    }
    // Nothing but the files made on purpose.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Dir.Path()))
        ++entries;
    EXPECT_EQ(entries, int(Formats().size()) + 1);
}

TEST_F(FormatsTest, WorkersLoadAndSaveEveryFormat)
{
    for (const TFormat& f : Formats()) {
        SCOPED_TRACE(f.Name);
        TIEBitmap target;
        Picture(target, 19, 11);
        TVivezUzIO io;
        TFinish finish;
        finish.Hook(io);
        io.SetAttachedIEBitmap(&target);
        io.SetAsyncMode(true);
        const std::string path = File(std::string("async") + f.Ext);
        io.SaveToFile(path);
        io.WaitThreads(false);
        EXPECT_FALSE(io.Aborting());
        EXPECT_EQ(finish.Count, 1);
        EXPECT_NE(finish.Thread, std::this_thread::get_id());

        TIEBitmap loaded;
        TVivezUzIO in;
        in.SetAttachedIEBitmap(&loaded);
        in.SetAsyncMode(true);
        in.LoadFromFile(path);
        in.WaitThreads(false);
        EXPECT_FALSE(in.Aborting());
        TIEBitmap expected;
        Expected(f, path, target, expected);
        EXPECT_TRUE(SamePixels(loaded, expected));

        TMemoryStream s;
        io.SaveToStream(s, f.Id);
        io.WaitThreads(false);
        s.SetPosition(0);
        loaded.Allocate(1, 1, ie24RGB);
        in.LoadFromStream(s);
        in.WaitThreads(false);
        EXPECT_TRUE(SamePixels(loaded, expected));
    }
    // The GIF operations that answer a count answer -1 when a worker runs.
    TIEBitmap target;
    TVivezUzIO io;
    io.SetAttachedIEBitmap(&target);
    io.SetAsyncMode(true);
    EXPECT_EQ(io.LoadFromFileGIF(File("async.gif")), -1);
    io.WaitThreads(false);
    EXPECT_EQ(target.GetWidth(), 19);
}

TEST_F(FormatsTest, StreamHeaders)
{
    TStringStream s;
    s.Write("ab", 2);
    const int64_t at = IEReserveStreamHeader(s);
    s.Write("0123456789", 10);
    IEFillStreamHeader(s, at, "PCX2");
    EXPECT_EQ(s.Position(), 24);
    EXPECT_EQ(s.DataString(), std::string("abPCX2\0\0\0\0\x0A\0\0\0" "0123456789", 24));
    s.SetPosition(2);
    std::string tag;
    int32_t length = 0;
    ASSERT_TRUE(IEReadStreamHeader(s, tag, length));
    EXPECT_EQ(tag, "PCX2");
    EXPECT_EQ(length, 10);
    EXPECT_EQ(s.Position(), 14);
    s.SetPosition(20);
    EXPECT_FALSE(IEReadStreamHeader(s, tag, length));
    EXPECT_EQ(s.Position(), 20);
}

TEST_F(FormatsTest, HostileGIFHeaders)
{
    // No frames at all: a failure, and the picture stays.
    const std::string path = File("empty.gif");
    WriteWhole(path, std::string("GIF89a\x0A\x00\x0A\x00\x00\x00\x00;", 14));
    TVivezUzIO io;
    TFinish finish;
    finish.Hook(io);
    Picture(*io.IEBitmap(), 3, 3);
    EXPECT_EQ(io.LoadFromFileGIF(path), 0);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(finish.Count, 1);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 3);

    // Two 2 x 2 frames, the second at (60000, 60000), on a 65535 x 65535
    // screen: the canvas stays the size the data can justify.
    TVivezUzIO big;
    big.Params().GIF_IMAGEINDEX = 1;
    EXPECT_EQ(big.LoadFromFileGIF(DC_SOURCE_DIR "/fuzz/corpus/gif_reader/broken-huge-screen-two-frames.gif"), 2);
    EXPECT_FALSE(big.Aborting());
    EXPECT_EQ(big.IEBitmap()->GetWidth(), 2);
    EXPECT_EQ(big.IEBitmap()->GetHeight(), 2);
}

// An ImageMagick animation on a 60 x 40 screen: a red frame, a blue 20 x 10
// frame at (5, 5) with a transparent left edge and disposal "background",
// a green 10 x 10 frame at (30, 20).
TEST_F(FormatsTest, GIFFramesComposeOnTheLogicalScreen)
{
    const std::string anim = File("anim.gif");
    const std::string cmd = "/usr/bin/convert -dispose none -size 60x40 xc:red -dispose background -page +5+5 "
                            "\\( -size 20x10 xc:blue -fill none -draw 'color 0,0 reset' -fill blue "
                            "-draw 'rectangle 4,0 19,9' \\) -dispose none -page +30+20 -size 10x10 xc:lime " +
                            anim;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (int32_t n = 0; n < 3; ++n) {
        TVivezUzIO io;
        io.Params().GIF_IMAGEINDEX = n;
        EXPECT_EQ(io.LoadFromFileGIF(anim), 3);
        EXPECT_FALSE(io.Aborting());
        EXPECT_EQ(io.Params().GIF_IMAGEINDEX, n);
        TIEBitmap& b = *io.IEBitmap();
        ASSERT_EQ(b.GetWidth(), 60);
        ASSERT_EQ(b.GetHeight(), 40);
        std::string rgba;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 60; ++x) {
                const TRGB c = b.GetPixels(x, y);
                rgba += {char(c.r), char(c.g), char(c.b), char(b.GetHasAlphaChannel() ? b.GetAlpha(x, y) : 255)};
            }
        WriteWhole(File(std::to_string(n) + ".rgba"), rgba);
        // Frame 1's rectangle is cleared to transparent before frame 2.
        if (n == 2) {
            EXPECT_EQ(b.GetAlpha(10, 10), 0);
            EXPECT_EQ(b.GetAlpha(24, 14), 0);
            EXPECT_EQ(b.GetAlpha(25, 15), 255);
        }
    }
    // Pillow composes the same, except that it paints a disposed rectangle
    // in an opaque colour where the rule here leaves it transparent.
    const std::string script = File("compare.py");
    std::ofstream(script) << "import sys\nfrom PIL import Image\n"
                             "d = sys.argv[1]\n"
                             "im = Image.open(d + '/anim.gif')\n"
                             "for n in range(3):\n"
                             "    im.seek(n)\n"
                             "    theirs = im.convert('RGBA').tobytes()\n"
                             "    ours = open('%s/%d.rgba' % (d, n), 'rb').read()\n"
                             "    for k in range(0, len(ours), 4):\n"
                             "        x, y = (k // 4) % 60, (k // 4) // 60\n"
                             "        if n == 2 and 5 <= x < 25 and 5 <= y < 15:\n"
                             "            continue\n"
                             "        if ours[k:k+4] != theirs[k:k+4]:\n"
                             "            sys.exit('frame %d differs at %d,%d: %r %r' % (n, x, y, ours[k:k+4], theirs[k:k+4]))\n";
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script + " " + Dir.Path()).c_str()), 0);

    EXPECT_EQ(IEGetFileFramesCount(anim), 3);
    EXPECT_EQ(IEGetFileFramesCount(File("missing.gif")), 0);

    // Past the last frame: the last one, with the index asked for kept.
    TVivezUzIO io;
    io.Params().GIF_IMAGEINDEX = 9;
    EXPECT_EQ(io.LoadFromFileGIF(anim), 3);
    EXPECT_EQ(io.Params().GIF_IMAGEINDEX, 9);
    EXPECT_EQ(ReadWhole(File("2.rgba")).substr(0, 4), std::string("\xFF\x00\x00\xFF", 4));
    EXPECT_EQ(io.IEBitmap()->GetPixels(35, 25), (TRGB{0, 255, 0}));
}

// A grey picture saved through a palette of fewer than 256 greys keeps
// black at 0 and white at 255, in every writer that quantizes.
TEST_F(FormatsTest, GreyPalettesKeepBlackAndWhite)
{
    const auto icon = [](int32_t bits) {
        return [bits](TIOParamsVals& p) {
            std::fill(std::begin(p.ICO_SIZETABLE), std::end(p.ICO_SIZETABLE), TIOICOSize{});
            p.ICO_SIZETABLE[0] = {16, 16};
            p.ICO_BITCOUNTTABLE[0] = bits;
        };
    };
    struct Case {
        const char* Name;
        const char* Ext;
        std::function<void(TIOParamsVals&)> Set;
        bool Alpha;
    } cases[] = {
        {"4-bit icon", ".ico", icon(4), false},
        {"8-bit icon", ".ico", icon(8), false},
        {"4-bit GIF", ".gif", [](TIOParamsVals& p) { p.BITSPERSAMPLE = 4; }, false},
        {"1-bit PNG with alpha", ".png",
         [](TIOParamsVals& p) {
             p.SAMPLESPERPIXEL = 1;
             p.BITSPERSAMPLE = 1;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TVivezUzIO out;
        TIEBitmap* b = out.IEBitmap();
        b->Allocate(16, 16, ie24RGB);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                const uint8_t v = x < 6 ? 0 : x < 10 ? 100 : 255;
                b->SetPixels_ie24RGB(x, y, TRGB{v, v, v});
                if (c.Alpha)
                    b->GetAlphaChannel()->SetPixels_ie8(x, y, y < 2 ? 0 : 255);
            }
        if (c.Alpha)
            b->GetAlphaChannel()->Full = false;
        c.Set(out.Params());
        const std::string path = File(std::string("grey") + c.Ext);
        out.SaveToFile(path);
        ASSERT_FALSE(out.Aborting());
        TVivezUzIO in;
        in.LoadFromFile(path);
        ASSERT_FALSE(in.Aborting());
        EXPECT_EQ(in.IEBitmap()->GetPixels(0, 8), (TRGB{0, 0, 0}));
        EXPECT_EQ(in.IEBitmap()->GetPixels(15, 8), (TRGB{255, 255, 255}));
    }
}
