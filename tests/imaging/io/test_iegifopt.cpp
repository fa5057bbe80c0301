// Animated GIF optimisation: the rectangle each frame keeps, its offset and
// the disposals, judged by Pillow; the optimised file shows the same composed
// frames as its input, to Pillow and to our own loader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "imaging/codecs/giffilter.h"
#include "imaging/codecs/giffilter_edit.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/io/iegifopt.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

using TPaint = std::function<void(TIEBitmap& b, int32_t frame)>;

class GIFOptimise : public ::testing::Test {
protected:
    void SetUp() override { IEIOInitialize(); }
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }

    // An animation of whole 40 x 40 frames of few enough colours to keep them
    // exactly, each cleared before the next.
    std::string Animation(const std::string& name, int32_t frames, const TPaint& paint) const
    {
        TMemoryStream s;
        std::atomic<bool> abort{false};
        TProgressRec progress;
        progress.AbortFlag = &abort;
        for (int32_t i = 0; i < frames; ++i) {
            TIEBitmap b;
            b.Allocate(40, 40, ie24RGB);
            for (int32_t y = 0; y < 40; ++y)
                for (int32_t x = 0; x < 40; ++x)
                    b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x / 5 * 30), uint8_t(y / 5 * 30), 90});
            paint(b, i);
            TIOParamsVals p;
            p.GIF_IMAGEINDEX = i;
            p.GIF_DELAYTIME = 10 + i;
            s.SetPosition(0);
            if (i == 0)
                WriteGIFStream(s, &b, p, progress);
            else
                _InsertGIFImStream(s, &b, p, progress);
        }
        EXPECT_FALSE(abort.load());
        s.SetPosition(0);
        _GIFMakeAnimateStream(s, 0, 40, 40);
        s.SaveToFile(File(name));
        return File(name);
    }

    // Pillow's view of each frame: "disposal box" lines, and a digest of the
    // composed RGBA pixels (colour ignored where alpha is 0).
    std::string Pillow(const std::string& file, std::string& composed) const
    {
        const std::string script = File("p.py"), out = File("p.txt"), pix = File("pix.txt");
        std::ofstream(script)
            << "import sys, hashlib\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nlines, digest = [], []\n"
               "for i in range(im.n_frames):\n"
               "    im.seek(i)\n"
               "    lines.append('%s %s' % (im.disposal_method, im.dispose_extent))\n"
               "    px = [p if p[3] else (0, 0, 0, 0) for p in im.convert('RGBA').getdata()]\n"
               "    digest.append(hashlib.md5(repr(px).encode()).hexdigest())\n"
               "open(sys.argv[2], 'w').write('\\n'.join(lines))\nopen(sys.argv[3], 'w').write(' '.join(digest))\n";
        std::remove(out.c_str());
        std::remove(pix.c_str());
        EXPECT_EQ(std::system(("/usr/bin/python3 " + script + " " + file + " " + out + " " + pix).c_str()), 0);
        composed = ReadWhole(pix);
        return ReadWhole(out);
    }

    // Every composed frame as our loader gives it.
    static std::vector<std::string> Frames(const std::string& file)
    {
        std::vector<std::string> frames;
        for (int32_t i = 0;; ++i) {
            TVivezUzIO io;
            io.Params().GIF_IMAGEINDEX = i;
            const int32_t count = io.LoadFromFileGIF(file);
            if (io.Aborting() || i >= count)
                break;
            TIEBitmap& b = *io.IEBitmap();
            b.ConvertToPixelFormat(ie24RGB);
            std::string pixels;
            for (int32_t y = 0; y < b.GetHeight(); ++y) {
                const auto* row = static_cast<const uint8_t*>(b.GetScanLine(y));
                const uint8_t* a = b.GetHasAlphaChannel() ? static_cast<const uint8_t*>(b.GetAlphaChannel()->GetScanLine(y))
                                                          : nullptr;
                for (int32_t x = 0; x < b.GetWidth(); ++x) {
                    const bool shown = !a || a[x] != 0;
                    pixels += shown ? std::string(reinterpret_cast<const char*>(row + 3 * x), 3) : std::string(3, '\0');
                    pixels += char(a ? a[x] : 255);
                }
            }
            frames.push_back(pixels);
        }
        return frames;
    }

    // Optimises, and checks the output shows what the input showed. Pillow
    // clears a frame without transparent colour to an opaque background
    // colour (taken through that frame's own table), where we and browsers
    // clear to transparent: frames that show what such a clearing left are
    // compared with our loader only.
    std::string Optimise(const std::string& input, bool PillowCompares = true)
    {
        const std::string output = input + ".opt.gif";
        EXPECT_TRUE(IEOptimizeGIF(input, output));
        std::string before, after;
        Pillow(input, before);
        const std::string layout = Pillow(output, after);
        if (PillowCompares) {
            EXPECT_EQ(after, before);
        }
        const auto ours = Frames(input);
        EXPECT_TRUE(Frames(output) == ours);
        EXPECT_FALSE(ours.empty());
        return layout;
    }

    TScratchDir Dir;
};

} // namespace

TEST_F(GIFOptimise, FramesKeepTheRectangleThatChanged)
{
    const struct {
        const char* Name;
        TPaint Paint;
        const char* Layout;
    } cases[] = {
        {"identical frames", [](TIEBitmap&, int32_t) {},
         "2 (0, 0, 40, 40)\n2 (0, 0, 40, 40)\n2 (0, 0, 40, 40)"},
        {"a change inside (10, 20)-(19, 29)",
         [](TIEBitmap& b, int32_t i) {
             if (i == 1)
                 for (int32_t y = 20; y < 30; ++y)
                     for (int32_t x = 10; x < 20; ++x)
                         if (x == 10 || y == 20 || x == 19 || y == 29)
                             b.SetPixels_ie24RGB(x, y, TRGB{255, 255, 255});
         },
         "1 (0, 0, 40, 40)\n1 (10, 20, 20, 30)\n1 (10, 20, 20, 30)"},
        // Documented: the box's maximum starts at 0.
        {"a change in row 0 only",
         [](TIEBitmap& b, int32_t i) {
             if (i == 1)
                 b.SetPixels_ie24RGB(5, 0, TRGB{255, 255, 255});
         },
         "2 (0, 0, 40, 40)\n2 (0, 0, 40, 40)\n2 (0, 0, 40, 40)"},
        {"a moving square",
         [](TIEBitmap& b, int32_t i) {
             for (int32_t y = 5; y < 12; ++y)
                 for (int32_t x = 5 + 4 * i; x < 12 + 4 * i; ++x)
                     b.SetPixels_ie24RGB(x, y, TRGB{0, 0, 255});
         },
         "1 (0, 0, 40, 40)\n1 (5, 5, 16, 12)\n1 (9, 5, 20, 12)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Optimise(Animation("in.gif", 3, c.Paint)), c.Layout);
    }
}

// Inside the changed rectangle, pixels that show what the frame before left
// there are written transparent, so the frame codes as runs; the composed
// frames stay as they were (Optimise compares them).
TEST_F(GIFOptimise, UnchangedPixelsInsideTheRectangleAreTransparent)
{
    // Two corners change: the rectangle spans the pattern between them.
    const std::string input = Animation("corners.gif", 2, [](TIEBitmap& b, int32_t i) {
        if (i == 1) {
            b.SetPixels_ie24RGB(2, 2, TRGB{255, 255, 255});
            b.SetPixels_ie24RGB(37, 37, TRGB{255, 255, 255});
        }
    });
    EXPECT_EQ(Optimise(input), "1 (0, 0, 40, 40)\n1 (2, 2, 38, 38)");
    TFileStream f(input + ".opt.gif", fmOpenRead);
    TIOParamsVals p;
    p.GIF_IMAGEINDEX = 1;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    TIEBitmap frame;
    std::unique_ptr<TIEMask> alpha;
    int32_t count = 0;
    ReadGIFStream(f, &frame, count, p, progress, false, alpha, false);
    ASSERT_EQ(count, 2);
    ASSERT_TRUE(alpha);
    ASSERT_EQ(frame.GetWidth(), 36);
    EXPECT_EQ(alpha->GetPixel(0, 0), 255);
    EXPECT_EQ(alpha->GetPixel(35, 35), 255);
    EXPECT_EQ(alpha->GetPixel(1, 0), 0);
    EXPECT_EQ(alpha->GetPixel(17, 20), 0);
}

// More colours than one table holds: each frame takes a table of its own.
TEST_F(GIFOptimise, FramesOfManyColoursKeepThemAll)
{
    const std::string input = Animation("many.gif", 3, [](TIEBitmap& b, int32_t i) {
        for (int32_t k = 0; k < 150 && i > 0; ++k)
            b.SetPixels_ie24RGB(2 + k % 15 + 20 * (i - 1), 2 + k / 15,
                                TRGB{uint8_t(k), uint8_t(i * 100), uint8_t(255 - k)});
    });
    EXPECT_EQ(Optimise(input), "1 (0, 0, 40, 40)\n1 (2, 2, 17, 12)\n1 (2, 2, 37, 12)");
}

// A pixel that turns transparent cannot be drawn over the frame before: the
// frame stays whole, and so does the one before it, which is cleared first.
TEST_F(GIFOptimise, APixelTurningTransparentKeepsTheFrameWhole)
{
    const std::string input = Animation("alpha.gif", 3, [](TIEBitmap& b, int32_t i) {
        if (i == 1)
            b.SetPixels_ie24RGB(30, 30, TRGB{255, 255, 255});
        if (i == 2) {
            b.GetAlphaChannel()->Fill(255);
            static_cast<uint8_t*>(b.GetAlphaChannel()->GetScanLine(3))[3] = 0;
        }
    });
    EXPECT_EQ(Optimise(input, false), "1 (0, 0, 40, 40)\n2 (0, 0, 40, 40)\n2 (0, 0, 40, 40)");
}

// An animation of Pillow's own, with frames it cropped itself and a
// transparent colour.
TEST_F(GIFOptimise, PillowAnimationsShowTheSameAfterwards)
{
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image, ImageDraw\n"
                           "frames = []\n"
                           "for i in range(6):\n"
                           "    im = Image.new('RGB', (60, 30), (20, 40, 60))\n"
                           "    d = ImageDraw.Draw(im)\n"
                           "    d.rectangle((5 + 7 * i, 5, 15 + 7 * i, 20), fill=(250, 200, 0))\n"
                           "    d.text((2, 2), str(i), fill=(255, 255, 255))\n"
                           "    frames.append(im)\n"
                           "frames[0].save('" +
                           File("pil.gif") +
                           "', save_all=True, append_images=frames[1:], duration=80, loop=0)\n\"")
                              .c_str()),
              0);
    const std::string layout = Optimise(File("pil.gif"));
    EXPECT_EQ(std::count(layout.begin(), layout.end(), '\n'), 5);
}

// Black-and-white frames load as 1-bit bitmaps: compared as colours all the
// same.
TEST_F(GIFOptimise, BlackAndWhiteFrames)
{
    ASSERT_EQ(std::system(("/usr/bin/convert -size 24x10 pattern:checkerboard -monochrome " + File("bw.gif") +
                           " && /usr/bin/convert -size 24x10 pattern:checkerboard pattern:gray50 -monochrome " +
                           File("bw2.gif"))
                              .c_str()),
              0);
    EXPECT_EQ(Optimise(File("bw.gif")), "1 (0, 0, 24, 10)");
    EXPECT_EQ(Optimise(File("bw2.gif")), "1 (0, 0, 24, 10)\n1 (0, 0, 24, 10)");
}

TEST_F(GIFOptimise, InputsWithoutFramesWriteNothing)
{
    WriteWhole(File("text.gif"), "not a GIF");
    WriteWhole(File("out.gif"), "old");
    EXPECT_FALSE(IEOptimizeGIF(File("text.gif"), File("out.gif")));
    EXPECT_EQ(ReadWhole(File("out.gif")), "old");
    EXPECT_THROW(IEOptimizeGIF(File("missing.gif"), File("out.gif")), EFOpenError);
}
