// PNG, PCX, DCX and TGA through the input/output component beyond the shared
// format table: the pixel format a save leaves, PCX stream headers (several
// images in one stream, the older tag, a wrong tag), a DCX saved over a
// stream that held data, the PNG background and the alpha channel.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "imaging/codecs/pcxfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

// Red is seed + x*40 taken modulo 256 (seed 90 at x 5 gives 290, stored as 34), green is y*60 and
// blue is seed everywhere, so a later read of blue at (0,0) tells the two seeds apart.
void Paletted(TIEBitmap& b, uint8_t seed)
{
    b.Allocate(6, 4, ie24RGB);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(seed + x * 40), uint8_t(y * 60), uint8_t(seed)});
    // The image starts as 8-bit palette, so the pixel format after a save shows whether that
    // format converted it.
    b.ConvertToPixelFormat(ie8p);
}

class PcxIOTest : public ::testing::Test {
protected:
    void SetUp() override { IEIOInitialize(); }
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    TScratchDir Dir;
};

} // namespace

TEST_F(PcxIOTest, SavesLeaveThePixelFormatTheFormatAsks)
{
    const struct {
        const char* Ext;
        TIEPixelFormat After;
    } cases[] = {{".png", ie8p}, {".dcx", ie8p}, {".pcx", ie24RGB}, {".tga", ie24RGB}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ext);
        TVivezUzIO io;
        Paletted(*io.IEBitmap(), 10);
        io.SaveToFile(File(std::string("fmt") + c.Ext));
        EXPECT_FALSE(io.Aborting());
        EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), c.After);
        TVivezUzIO in;
        in.LoadFromFile(File(std::string("fmt") + c.Ext));
        EXPECT_FALSE(in.Aborting());
        // The reloaded corner pixel is compared with the saved component's bitmap, that is, after
        // any conversion the save did.
        EXPECT_TRUE(in.IEBitmap()->GetPixels(5, 3) == io.IEBitmap()->GetPixels(5, 3));
    }
}

TEST_F(PcxIOTest, PcxStreamHeaders)
{
    TMemoryStream s;
    TVivezUzIO out;
    // With stream headers on, each save writes a 12-byte header before its image, so two saves in
    // a row can be read back one at a time.
    out.SetStreamHeaders(true);
    for (uint8_t seed : {10, 90}) {
        Paletted(*out.IEBitmap(), seed);
        out.SaveToStream(s, ioPCX);
        ASSERT_FALSE(out.Aborting());
    }
    const std::string data(static_cast<const char*>(s.Memory()), size_t(s.Size()));
    // The header is the tag "PCX2" and four zero bytes; its image length starts at offset 8, and
    // the test reads only its low two bytes, little-endian (0x34, 0x01 gives 308, so the second
    // tag sits at 320).
    EXPECT_EQ(data.substr(0, 8), std::string("PCX2\0\0\0\0", 8));
    const uint32_t first = uint8_t(data[8]) | uint32_t(uint8_t(data[9])) << 8;
    EXPECT_EQ(data.substr(12 + first, 4), "PCX2");

    TVivezUzIO in;
    in.SetStreamHeaders(true);
    s.SetPosition(0);
    for (uint8_t seed : {10, 90}) {
        in.LoadFromStreamPCX(s);
        EXPECT_FALSE(in.Aborting());
        // Blue equals the seed in every pixel, so 10 and then 90 show that the images came back in
        // the order saved.
        EXPECT_EQ(in.IEBitmap()->GetPixels(0, 0).b, seed);
    }
    // Each load has to consume exactly its header and its image, or the position would not land on
    // the end.
    EXPECT_EQ(s.Position(), s.Size());

    // The older tag: the image follows at offset 4 and runs to the end.
    TMemoryStream old;
    old.Write("PCX\0", 4);
    // The payload is the first saved image without its 12-byte header, so blue 10 is expected.
    old.Write(data.data() + 12, first);
    old.SetPosition(0);
    in.LoadFromStreamPCX(old);
    EXPECT_FALSE(in.Aborting());
    EXPECT_EQ(in.IEBitmap()->GetPixels(0, 0).b, 10);
    // Another tag: refused before reading.
    TMemoryStream wrong;
    wrong.Write("TIFF", 4);
    // Everything after the tag is a real headed stream, so only the tag can cause the refusal.
    wrong.Write(data.data() + 4, int64_t(data.size()) - 4);
    wrong.SetPosition(0);
    bool finished = false;
    // The handler is set only now, so it counts this refused load alone; the finish event still
    // fires on an abort.
    in.OnFinishWork = [&](TObject*) { finished = true; };
    in.LoadFromStreamPCX(wrong);
    EXPECT_TRUE(in.Aborting());
    EXPECT_TRUE(finished);
}

TEST_F(PcxIOTest, DcxSavedOverAStreamIsOnePage)
{
    TMemoryStream s;
    // The stream's position is at 5000 when the save starts.
    s.Write(std::string(5000, 'x').data(), 5000);
    TVivezUzIO io;
    Paletted(*io.IEBitmap(), 50);
    io.Params().DCX_IMAGEINDEX = 3;
    io.SaveToStream(s, ioDCX);
    EXPECT_FALSE(io.Aborting());
    s.SetPosition(0);
    EXPECT_EQ(IEDCXCountStream(s), 1);
    // A size below the 5000 bytes written first shows the old bytes did not stay, and the count of
    // one shows DCX_IMAGEINDEX 3 made no extra pages.
    EXPECT_LT(s.Size(), 5000);
    const std::string path = File("one.dcx");
    io.SaveToFile(path);
    EXPECT_EQ(IEGetFileFramesCount(path), 1);
    TVivezUzIO in;
    in.LoadFromFile(path);
    EXPECT_FALSE(in.Aborting());
    EXPECT_EQ(in.Params().FILETYPE, ioDCX);
    EXPECT_TRUE(in.IEBitmap()->GetPixels(4, 2) == io.IEBitmap()->GetPixels(4, 2));
}

TEST_F(PcxIOTest, PngAndTgaKeepTheAlphaChannel)
{
    for (const char* ext : {".png", ".tga"}) {
        SCOPED_TRACE(ext);
        TVivezUzIO io;
        io.IEBitmap()->Allocate(4, 3, ie24RGB);
        // The pixels get no alpha of their own, so (0,0) is expected to read back as 255, fully
        // opaque, while 0 at (2,0) checks that full transparency survives.
        io.IEBitmap()->Fill(0);
        io.IEBitmap()->SetAlpha(1, 1, 77);
        io.IEBitmap()->SetAlpha(2, 0, 0);
        io.SaveToFile(File(std::string("alpha") + ext));
        TVivezUzIO in;
        in.LoadFromFile(File(std::string("alpha") + ext));
        ASSERT_TRUE(in.IEBitmap()->GetHasAlphaChannel());
        EXPECT_EQ(in.IEBitmap()->GetAlpha(1, 1), 77);
        EXPECT_EQ(in.IEBitmap()->GetAlpha(2, 0), 0);
        EXPECT_EQ(in.IEBitmap()->GetAlpha(0, 0), 255);
    }
}

TEST_F(PcxIOTest, PngFileLoadHandsTheBackgroundToTheReader)
{
    TVivezUzIO out;
    out.IEBitmap()->Allocate(2, 2, ie24RGB);
    out.SaveToFile(File("bg.png"));
    TVivezUzIO in;
    // The background is set before the load; after it, PNG_BACKGROUND must equal that colour and
    // the background itself must not have changed.
    in.SetReBackground(TRGB2TColor(TRGB{30, 20, 10}));
    in.LoadFromFile(File("bg.png"));
    EXPECT_TRUE(in.Params().PNG_BACKGROUND == (TRGB{30, 20, 10}));
    EXPECT_EQ(in.GetReBackground(), TRGB2TColor(TRGB{30, 20, 10}));
}

TEST_F(PcxIOTest, AWidthThePcxLineCannotHoldIsAFailedSaveThatKeepsTheOldFile)
{
    const std::string name = File("wide.pcx");
    TVivezUzIO small;
    small.IEBitmap()->Allocate(3, 2, ie24RGB);
    small.SaveToFile(name);
    ASSERT_FALSE(small.Aborting());
    // The size of the small, valid file is the reference the failed save must not change.
    const auto before = std::filesystem::file_size(name);

    TVivezUzIO io;
    // By the test's name, a PCX line cannot hold 65535 pixels, so this save aborts.
    io.IEBitmap()->Allocate(65535, 1, ie24RGB);
    io.SaveToFile(name);
    EXPECT_TRUE(io.Aborting());
    // An unchanged size shows the failed save did not cut off or overwrite the earlier file.
    EXPECT_EQ(std::filesystem::file_size(name), before);
}
