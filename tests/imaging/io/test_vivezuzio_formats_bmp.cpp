// BMP through the input/output component: detection, every load and save
// entry (synchronous and on workers), the alpha channel, the pixel format a
// save leaves, the old file a failed save keeps, the parameters-only read.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>

#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

// A 5 x 3 picture with an alpha channel.
void Picture(TIEBitmap& b)
{
    // Each channel follows its own formula, so a swapped or shifted pixel shows: at (4, 2) red is
    // 160, green 180, blue 200 - 8 = 192 and alpha 4 * 50 + 2 = 202, all within a byte.
    b.Allocate(5, 3, ie24RGB);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 40), uint8_t(y * 90), uint8_t(200 - x * y)});
            b.SetAlpha(x, y, uint8_t(x * 50 + y));
        }
}

bool SameAsPicture(TIEBitmap& b)
{
    // The reference is rebuilt on every call from the same formulas, so each check compares
    // against identical values.
    TIEBitmap p;
    Picture(p);
    // Size and the alpha flag are checked first, so an image that came back without alpha fails
    // before any pixel is compared.
    if (b.GetWidth() != 5 || b.GetHeight() != 3 || !b.GetHasAlphaChannel())
        return false;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            if (!(b.GetPixels(x, y) == p.GetPixels(x, y)) || b.GetAlpha(x, y) != p.GetAlpha(x, y))
                return false;
    return true;
}

// Finish events are counted under a mutex because in async mode the handler can run on a worker
// thread while the test reads Finished.
struct TCounter {
    std::mutex M;
    int Finished = 0;
    void Hook(TVivezUzIO& io)
    {
        // This replaces any handler already on io, and the lambda captures this, so the counter
        // must stay alive until io's work ends, which the tests reach by calling WaitThreads
        // before checking.
        io.OnFinishWork = [this](TObject*) {
            std::lock_guard<std::mutex> l(M);
            ++Finished;
        };
    }
};

class BmpIOTest : public ::testing::Test {
protected:
    // IEIOInitialize is called before every test, ahead of any use of the component.
    void SetUp() override { IEIOInitialize(); }
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    // Each test gets its own scratch directory, so names such as pic.bmp never collide between
    // tests.
    TScratchDir Dir;
};

} // namespace

TEST_F(BmpIOTest, DetectedByContent)
{
    TIEBitmap p;
    Picture(p);
    TVivezUzIO io;
    io.IEBitmap()->Assign(&p);
    // Three bytes go in before the image so detection is tested at a non-zero offset;
    // FindStreamFormat must find BMP from position 3 and leave the position there.
    TMemoryStream s;
    s.Write("xyz", 3);
    io.SaveToStream(s, ioBMP);
    s.SetPosition(3);
    EXPECT_EQ(FindStreamFormat(s), ioBMP);
    EXPECT_EQ(s.Position(), 3);
    // Saved under .dib, then found as ioBMP by the checks below.
    io.SaveToFile(File("a.dib"));
    // The copy has an extension no format uses, so only its content can yield ioBMP.
    std::filesystem::copy_file(File("a.dib"), File("a.xyz"));
    EXPECT_EQ(FindFileFormat(File("a.xyz"), false), ioBMP);
    EXPECT_EQ(FindFileFormat(File("a.dib"), true), ioBMP);
}

TEST_F(BmpIOTest, EveryLoadAndSaveEntrySyncAndOnAWorker)
{
    // The file every load reads.
    {
        // A fresh component saves synchronously, and these bytes are both what every load reads
        // and what every save below must reproduce exactly.
        TVivezUzIO io;
        Picture(*io.IEBitmap());
        io.SaveToFile(File("pic.bmp"));
        ASSERT_FALSE(io.Aborting());
    }
    const std::string bytes = ReadWhole(File("pic.bmp"));
    using TOp = std::function<void(TVivezUzIO&, TMemoryStream&)>;
    // Each stream case first fills the test's memory stream with the file's bytes and rewinds to
    // 0; without the rewind the load would start past the data.
    const auto loadStream = [&](const std::function<void(TVivezUzIO&, TStream&)>& call) {
        // call is captured by value because the caller's argument is a temporary that dies when
        // loadStream returns, while bytes outlives the table and is captured by reference.
        return [&bytes, call](TVivezUzIO& io, TMemoryStream& s) {
            s.Write(bytes.data(), int64_t(bytes.size()));
            s.SetPosition(0);
            call(io, s);
        };
    };
    const struct {
        const char* Name;
        TOp Load;
    } loads[] = {
        {"LoadFromFile", [&](TVivezUzIO& io, TMemoryStream&) { io.LoadFromFile(File("pic.bmp")); }},
        {"LoadFromFileAuto", [&](TVivezUzIO& io, TMemoryStream&) { io.LoadFromFileAuto(File("pic.bmp")); }},
        {"LoadFromFileFormat", [&](TVivezUzIO& io, TMemoryStream&) { io.LoadFromFileFormat(File("pic.bmp"), ioBMP); }},
        {"LoadFromFileBMP", [&](TVivezUzIO& io, TMemoryStream&) { io.LoadFromFileBMP(File("pic.bmp")); }},
        {"LoadFromStream", loadStream([](TVivezUzIO& io, TStream& s) { io.LoadFromStream(s); })},
        {"LoadFromStreamFormat", loadStream([](TVivezUzIO& io, TStream& s) { io.LoadFromStreamFormat(s, ioBMP); })},
        {"LoadFromStreamBMP", loadStream([](TVivezUzIO& io, TStream& s) { io.LoadFromStreamBMP(s); })},
    };
    // Every entry runs twice, synchronously and then in async mode, each time with a fresh
    // component, target and counter.
    for (bool async : {false, true})
        for (const auto& c : loads) {
            SCOPED_TRACE(std::string(c.Name) + (async ? " async" : ""));
            TIEBitmap target;
            TVivezUzIO io;
            TCounter done;
            done.Hook(io);
            // The load writes into target instead of the component's own bitmap, which is why
            // SameAsPicture checks target.
            io.SetAttachedIEBitmap(&target);
            io.SetAsyncMode(async);
            TMemoryStream s;
            c.Load(io, s);
            // In async mode the checks below only see the finished load because of this wait.
            io.WaitThreads(false);
            EXPECT_FALSE(io.Aborting());
            // Exactly one finish event per load, whichever entry and mode.
            EXPECT_EQ(done.Finished, 1);
            EXPECT_TRUE(SameAsPicture(target));
            EXPECT_EQ(io.Params().FILETYPE, ioBMP);
            EXPECT_EQ(io.Params().BITSPERSAMPLE, 8);
            // 8 bits with 4 samples: the alpha is kept in the file as a fourth sample.
            EXPECT_EQ(io.Params().SAMPLESPERPIXEL, 4);
        }

    const struct {
        const char* Name;
        std::function<std::string(TVivezUzIO&)> Save;
    } saves[] = {
        {"SaveToFile .bmp", [&](TVivezUzIO& io) { io.SaveToFile(File("s.bmp")); io.WaitThreads(false); return ReadWhole(File("s.bmp")); }},
        {"SaveToFile .rle", [&](TVivezUzIO& io) { io.SaveToFile(File("s.rle")); io.WaitThreads(false); return ReadWhole(File("s.rle")); }},
        {"SaveToFileBMP", [&](TVivezUzIO& io) { io.SaveToFileBMP(File("t")); io.WaitThreads(false); return ReadWhole(File("t")); }},
        {"SaveToStream", [&](TVivezUzIO& io) {
             TMemoryStream s;
             io.SaveToStream(s, ioBMP);
             // The stream is copied out only after the wait, so an async save has finished
             // writing.
             io.WaitThreads(false);
             return std::string(static_cast<char*>(s.Memory()), size_t(s.Size()));
         }},
        {"SaveToStreamBMP", [&](TVivezUzIO& io) {
             TMemoryStream s;
             io.SaveToStreamBMP(s);
             io.WaitThreads(false);
             return std::string(static_cast<char*>(s.Memory()), size_t(s.Size()));
         }},
    };
    // Every save entry, including the .rle name and the extensionless t, must write byte for byte
    // what the first SaveToFile wrote.
    for (bool async : {false, true})
        for (const auto& c : saves) {
            SCOPED_TRACE(std::string(c.Name) + (async ? " async" : ""));
            TIEBitmap source;
            Picture(source);
            TVivezUzIO io;
            TCounter done;
            done.Hook(io);
            io.SetAttachedIEBitmap(&source);
            io.SetAsyncMode(async);
            EXPECT_EQ(c.Save(io), bytes);
            EXPECT_FALSE(io.Aborting());
            EXPECT_EQ(done.Finished, 1);
        }
}

TEST_F(BmpIOTest, SaveKeepsThePixelFormatAndAFailedSaveTheOldFile)
{
    TVivezUzIO io;
    TIEBitmap& b = *io.IEBitmap();
    b.Allocate(4, 4, ie8p);
    for (int i = 0; i < 256; ++i)
        b.SetPalette(i, TRGB{uint8_t(i), uint8_t(255 - i), 7});
    // Pixel (2, 3) gets index 2 * 60 + 3 = 123, the value read back after the reload.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            b.SetPixels_ie8(x, y, uint8_t(x * 60 + y));
    // Asking for 8 bits and 1 sample writes a palette file, and the image keeps ie8p after the
    // save.
    io.Params().BITSPERSAMPLE = 8;
    io.Params().SAMPLESPERPIXEL = 1;
    io.SaveToFile(File("p.bmp"));
    EXPECT_EQ(b.GetPixelFormat(), ie8p);
    const std::string good = ReadWhole(File("p.bmp"));
    ASSERT_GT(good.size(), size_t(1078));

    // An empty image cannot be written: the file stays as it was.
    b.Allocate(0, 0, ie24RGB);
    // An empty image makes the save abort, and p.bmp must still hold the good bytes.
    io.SaveToFile(File("p.bmp"));
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(ReadWhole(File("p.bmp")), good);

    // The palette's colours come back, and the parameters alone read the same.
    TVivezUzIO back;
    // With this set, the load keeps the file's own pixel format, so the image comes back as ie8p.
    back.Params().ISNATIVEPIXELFORMAT = true;
    back.LoadFromFile(File("p.bmp"));
    EXPECT_EQ(back.IEBitmap()->GetPixelFormat(), ie8p);
    // Index 123 survives the round trip, and its palette entry is checked against what the loop
    // above set for 123.
    EXPECT_EQ(back.IEBitmap()->GetPixels_ie8(2, 3), 123);
    EXPECT_EQ(back.IEBitmap()->GetPalette(123).b, 123);
    TVivezUzIO params;
    // Only the parameters are read: type, width and the 256-entry colour map come back while the
    // bitmap stays empty with width 0.
    params.ParamsFromFile(File("p.bmp"));
    EXPECT_EQ(params.Params().FILETYPE, ioBMP);
    EXPECT_EQ(params.Params().WIDTH, 4);
    EXPECT_EQ(params.Params().COLORMAPCOUNT, 256);
    EXPECT_EQ(params.IEBitmap()->GetWidth(), 0);
}
