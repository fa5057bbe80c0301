// GIF frame editing: frames inserted, deleted and counted, the looping
// extension added and replaced, judged by ImageMagick (frame and loop counts)
// and Pillow (pixels, offsets and disposal per frame); failed edits leave the
// file byte for byte as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "imaging/codecs/giffilter.h"
#include "imaging/codecs/giffilter_edit.h"
#include "imaging/codecs/giflzw.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/format/vivezuzio_defs.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio_registry.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

void Solid(TIEBitmap& b, int32_t w, int32_t h, TRGB c)
{
    b.Allocate(w, h, ie24RGB);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixels_ie24RGB(x, y, c);
}

class GIFEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // optimize=False keeps every frame full size, which the expected boxes (0, 0, 20, 10) rely
        // on.
        IEIOInitialize();
        // Three 20 x 10 frames, red, green, blue, each with its graphic
        // control extension, a comment after frame 1 and the looping extension.
        ASSERT_TRUE(Python("frames = [Image.new('RGB', (20, 10), c) for c in ('red', 'lime', 'blue')]\n"
                           "frames[0].save('three.gif', save_all=True, append_images=frames[1:], loop=0, "
                           "duration=[100, 200, 300], disposal=1, optimize=False)\n"));
        // gtest builds a new fixture per test, so each test has its own Dir and may rewrite Three
        // freely.
        Three = File("three.gif");
    }
    void TearDown() override { IEIOInitialize(); }

    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    bool Python(const std::string& script) const
    {
        const std::string path = File("script.py");
        std::ofstream(path) << "import sys, os\nfrom PIL import Image\nos.chdir(sys.argv[1])\n" << script;
        return std::system(("/usr/bin/python3 " + path + " " + Dir.Path()).c_str()) == 0;
    }
    // Per frame, as Pillow sees it: "disposal box colour-at-(x,y)" where the
    // colour is of the composed frame.
    std::string PillowFrames(const std::string& file, int x = 0, int y = 0, bool disposal = true) const
    {
        const std::string out = File("frames.txt");
        // Removed first so that a failing script leaves no file and the comparison fails, instead
        // of matching an earlier call's output.
        std::remove(out.c_str());
        // Each line holds the disposal method or '-', the first tile's box (left, top, right,
        // bottom), and the composed RGB at (x, y). Lines are joined without a trailing newline.
        Python("im = Image.open('" + file + "')\nlines = []\n"
               "for i in range(im.n_frames):\n"
               "    im.seek(i)\n"
               "    lines.append('%s %s %s' % (im.disposal_method if " + (disposal ? "True" : "False") + " else '-', "
               "im.tile[0][1] if im.tile else '-', "
               "im.convert('RGB').getpixel((" + std::to_string(x) + ", " + std::to_string(y) + "))))\n"
               "open('frames.txt', 'w').write('\\n'.join(lines))\n");
        return ReadWhole(out);
    }
    // "frames iterations" as ImageMagick reports them.
    static std::string Identify(const std::string& file)
    {
        // identify prints one line per frame, so the line count is the frame count; std::atoi
        // skips wc's padding.
        const std::string frames = CommandOutput("/usr/bin/identify -format '%s\\n' " + file + " | wc -l");
        const std::string loop = CommandOutput("/usr/bin/identify -verbose " + file +
                                               " | sed -n 's/^ *Iterations: *//p' | head -1");
        // Only the first Iterations line is kept, with its newline cut.
        return std::to_string(std::atoi(frames.c_str())) + " " + loop.substr(0, loop.find('\n'));
    }

    TScratchDir Dir;
    std::string Three;
};

int32_t Insert(const std::string& file, TIEBitmap& b, TIOParamsVals& p, std::atomic<bool>& abort)
{
    TProgressRec progress;
    progress.AbortFlag = &abort;
    // Returns the new frame count on success. In the failing cases below it returns the old count
    // or 0, with the abort flag set.
    return _InsertGIFIm(file, &b, p, progress);
}

size_t Occurrences(const std::string& s, const std::string& what)
{
    size_t n = 0;
    // Restarting one byte after each match also counts overlapping matches.
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST_F(GIFEdit, InsertedFramesGoWhereAsked)
{
    EXPECT_EQ(Identify(Three), "3 0");
    EXPECT_EQ(EnumGIFIm(Three), 3);
    // Index -1 deletes nothing and answers the count 3; the file keeps all frames, which the
    // inserts below rely on.
    EXPECT_EQ(_DeleteGIFIm(Three, -1, false), 3);
    EXPECT_TRUE(_CheckGIFAnimate(Three));
    // A 10 x 5 yellow frame at (4, 2) that stays in place.
    TIEBitmap yellow;
    // TRGB lists blue first, so {0, 255, 255} is yellow, which Pillow reports as (255, 255, 0).
    Solid(yellow, 10, 5, TRGB{0, 255, 255});
    // The 10 x 5 frame at (4, 2) has box (4, 2, 14, 7). The sample point (5, 3) lies inside it,
    // while the other frames show their full-screen colour. Index 3 appends after the last frame.
    const struct {
        int32_t Index;
        const char* Frames;
    } cases[] = {
        {0, "1 (4, 2, 14, 7) (255, 255, 0)\n1 (0, 0, 20, 10) (255, 0, 0)\n1 (0, 0, 20, 10) (0, 255, 0)\n"
            "1 (0, 0, 20, 10) (0, 0, 255)"},
        {1, "1 (0, 0, 20, 10) (255, 0, 0)\n1 (4, 2, 14, 7) (255, 255, 0)\n1 (0, 0, 20, 10) (0, 255, 0)\n"
            "1 (0, 0, 20, 10) (0, 0, 255)"},
        {3, "1 (0, 0, 20, 10) (255, 0, 0)\n1 (0, 0, 20, 10) (0, 255, 0)\n1 (0, 0, 20, 10) (0, 0, 255)\n"
            "1 (4, 2, 14, 7) (255, 255, 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Index);
        const std::string file = File("insert" + std::to_string(c.Index) + ".gif");
        WriteWhole(file, ReadWhole(Three));
        TIOParamsVals p;
        p.GIF_IMAGEINDEX = c.Index;
        p.GIF_XPOS = 4;
        p.GIF_YPOS = 2;
        p.GIF_DISPOSAL = ioGIF_DontRemove;
        p.GIF_DELAYTIME = 50;
        std::atomic<bool> abort{false};
        EXPECT_EQ(Insert(file, yellow, p, abort), 4);
        EXPECT_FALSE(abort.load());
        EXPECT_EQ(Identify(file), "4 0");
        EXPECT_EQ(PillowFrames(file, 5, 3), c.Frames);
        // The frame's own delay came with it.
        TIOParamsVals q;
        q.GIF_IMAGEINDEX = c.Index;
        TFileStream s(file, fmOpenRead);
        TIEBitmap frame;
        std::unique_ptr<TIEMask> alpha;
        int32_t frames = 0;
        TProgressRec progress;
        // Reading the inserted frame back by its index shows that its delay of 50 and width of 10
        // were stored with it.
        ReadGIFStream(s, &frame, frames, q, progress, false, alpha, false);
        EXPECT_EQ(q.GIF_DELAYTIME, 50);
        EXPECT_EQ(frame.GetWidth(), 10);
    }
}

TEST_F(GIFEdit, DeletingAFrameTakesItsControlExtensionOnly)
{
    // A comment and an application extension of our own before frame 1.
    std::string data = ReadWhole(Three);
    // The first 0x21 0xF9 after the first image separator belongs to frame 1.
    const size_t second = data.find(std::string("\x21\xF9", 2), data.find('\x2C'));
    ASSERT_NE(second, std::string::npos);
    // Inserts a 9-byte comment (one sub-block "hello") and an 18-byte application extension
    // (11-byte identifier, one 2-byte sub-block, terminator), 27 bytes in all.
    data.insert(second, std::string("\x21\xFE\x05hello\x00\x21\xFF\x0B" "EXAMPLEAPP1\x02zz\x00", 27));
    WriteWhole(Three, data);
    ASSERT_EQ(Identify(Three), "3 0");

    EXPECT_EQ(_DeleteGIFIm(Three, 1, true), 2);
    const std::string after = ReadWhole(Three);
    // Only the deleted frame's control extension goes; the comment and application extension in
    // front of it stay.
    EXPECT_EQ(Occurrences(after, std::string("\x21\xF9", 2)), 2u);
    EXPECT_EQ(Occurrences(after, "hello"), 1u);
    EXPECT_EQ(Occurrences(after, "EXAMPLEAPP1"), 1u);
    EXPECT_EQ(Identify(Three), "2 0");
    EXPECT_EQ(PillowFrames(Three), "1 (0, 0, 20, 10) (255, 0, 0)\n1 (0, 0, 20, 10) (0, 0, 255)");
    EXPECT_EQ(EnumGIFIm(Three), 2);
}

TEST_F(GIFEdit, MakingAnAnimationReplacesTheLoopingExtension)
{
    // A looping extension with a buffering sub-block after the loop count.
    std::string data = ReadWhole(Three);
    // The looping extension starts 3 bytes before its identifier: 0x21, 0xFF and size 11.
    const size_t loop = data.find("NETSCAPE2.0") - 3;
    // At offset 14 (3 + 11) comes the loop sub-block: size 3, id 1, a zero loop count, then the
    // terminator.
    ASSERT_EQ(data.compare(loop + 14, 5, std::string("\x03\x01\x00\x00\x00", 5)), 0);
    // Inserts a 5-byte sub-block with id 2 at offset 18, after the loop count and before the
    // terminator.
    data.insert(loop + 18, std::string("\x05\x02\x00\x10\x00\x00", 6));
    WriteWhole(Three, data);

    // Sets loop count 3 and a logical screen of 40 x 30.
    _GIFMakeAnimate(Three, 3, 40, 30);
    const std::string after = ReadWhole(Three);
    EXPECT_EQ(after.substr(0, 6), "GIF89a");
    // The old extension, extra sub-block included, is replaced rather than joined by a second one.
    EXPECT_EQ(Occurrences(after, "NETSCAPE2.0"), 1u);
    // ImageMagick counts the first play as well; Pillow gives the field.
    EXPECT_EQ(Identify(Three), "3 4");
    ASSERT_TRUE(Python("open('loop.txt', 'w').write(str(Image.open('three.gif').info['loop']))\n"));
    EXPECT_EQ(ReadWhole(File("loop.txt")), "3");
    // %W %H report the page size, now 40 x 30, while the frames stay 20 x 10.
    EXPECT_EQ(CommandOutput("/usr/bin/identify -format '%W %H\\n' " + Three + " | head -1"), "40 30\n");
    EXPECT_EQ(PillowFrames(Three, 1, 1),
              "1 (0, 0, 20, 10) (255, 0, 0)\n1 (0, 0, 20, 10) (0, 255, 0)\n1 (0, 0, 20, 10) (0, 0, 255)");

    // A plain single frame with a comment first: the extension goes before it.
    TIEBitmap b;
    Solid(b, 8, 8, TRGB{0, 0, 255});
    TIOParamsVals p;
    p.GIF_VERSION = "GIF87a";
    const std::string single = File("single.gif");
    TStringStream s;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    WriteGIFStream(s, &b, p, progress);
    std::string plain = s.DataString();
    const size_t tableEnd = 13 + 3 * (size_t(2) << (plain[10] & 7));
    // Puts a 6-byte comment extension first, so the looping extension must go in front of it.
    plain.insert(tableEnd, std::string("\x21\xFE\x02hi\x00", 6));
    WriteWhole(single, plain);
    EXPECT_FALSE(_CheckGIFAnimate(single));
    _GIFMakeAnimate(single, 0, 8, 8);
    EXPECT_TRUE(_CheckGIFAnimate(single));
    // tableEnd + 3 skips 0x21, 0xFF and the size byte, so the extension starts exactly where the
    // table ends.
    EXPECT_EQ(ReadWhole(single).find("NETSCAPE2.0"), tableEnd + 3);
    EXPECT_EQ(Identify(single), "1 0");
}

// The writer's rules with their faults mended: a BITSPERSAMPLE left by an
// earlier file is clamped, and one bit asked for three colours keeps them.
TEST_F(GIFEdit, InsertedFramesKeepTheirColours)
{
    TIEBitmap three;
    three.Allocate(3, 1, ie24RGB);
    three.SetPixels_ie24RGB(0, 0, TRGB{200, 0, 0});
    three.SetPixels_ie24RGB(1, 0, TRGB{0, 200, 0});
    three.SetPixels_ie24RGB(2, 0, TRGB{0, 0, 200});
    // These values are left over from earlier work: 1 bit is too few for three colours, 24 too
    // many for a GIF, and 0 none. The insert must settle on 2 to 8 bits.
    for (int32_t bits : {1, 24, 0}) {
        SCOPED_TRACE(bits);
        WriteWhole(File("c.gif"), ReadWhole(Three));
        TIOParamsVals p;
        p.BITSPERSAMPLE = bits;
        p.GIF_IMAGEINDEX = 0;
        std::atomic<bool> abort{false};
        EXPECT_EQ(Insert(File("c.gif"), three, p, abort), 4);
        EXPECT_GE(p.BITSPERSAMPLE, 2);
        EXPECT_LE(p.BITSPERSAMPLE, 8);
        const auto firstFrame = [&](int x) {
            const std::string all = PillowFrames("c.gif", x, 0, false);
            return all.substr(0, all.find('\n'));
        };
        // Each pixel keeps its own colour; TRGB{200, 0, 0} reads as (0, 0, 200) in Pillow's
        // red-first order.
        EXPECT_EQ(firstFrame(0) + "|" + firstFrame(1) + "|" + firstFrame(2),
                  "- (0, 0, 3, 1) (0, 0, 200)|- (0, 0, 3, 1) (0, 200, 0)|- (0, 0, 3, 1) (200, 0, 0)");
    }
}

TEST_F(GIFEdit, AFrameWithoutControlExtensionTakesAnInsertAtItsPlace)
{
    // GIF87a: no extensions at all.
    TIEBitmap b;
    Solid(b, 8, 4, TRGB{0, 0, 255});
    TIOParamsVals p;
    TStringStream s;
    TProgressRec progress;
    WriteGIFStream(s, &b, p, progress);
    std::string plain = s.DataString();
    // The default writer's 8-byte control extension and the empty 3-byte comment before the
    // trailer are both cut, leaving no extensions.
    const size_t gce = plain.find(std::string("\x21\xF9", 2));
    plain.erase(gce, 8);
    const size_t comment = plain.find(std::string("\x21\xFE", 2), gce);
    plain.erase(comment, 3);
    TStringStream edit(plain);
    TIEBitmap green;
    Solid(green, 8, 4, TRGB{0, 255, 0});
    TIOParamsVals q;
    q.GIF_IMAGEINDEX = 0;
    std::atomic<bool> abort{false};
    progress.AbortFlag = &abort;
    EXPECT_EQ(_InsertGIFImStream(edit, &green, q, progress), 2);
    EXPECT_FALSE(abort.load());
    WriteWhole(File("two.gif"), edit.DataString());
    // The green frame comes first; the old frame, TRGB{0, 0, 255}, reads as (255, 0, 0).
    EXPECT_EQ(PillowFrames("two.gif", 0, 0, false), "- (0, 0, 8, 4) (0, 255, 0)\n- (0, 0, 8, 4) (255, 0, 0)");
}

// Every failing edit: the abort flag (or 0) and the file as it was.
TEST_F(GIFEdit, FailedEditsLeaveTheFileAsItWas)
{
    TIEBitmap b;
    Solid(b, 4, 4, TRGB{1, 2, 3});
    std::string cut = ReadWhole(Three);
    // Cutting 20 bytes past the last separator keeps the descriptor and only part of the image
    // data.
    cut.resize(cut.rfind('\x2C') + 20);  // the last image cut short
    const std::string notGif = "PNG not a gif at all";
    // A bad index still answers the count 3. Damaged data and a missing encoder answer 0 with
    // abort, and a non-GIF answers 0 without abort. The colour table case announces 768 bytes with
    // packed 0xF7 but holds 30.
    const struct {
        const char* Name;
        std::string Content;
        int32_t Index;
        bool NoEncoder;
        int32_t Result;
        bool Abort;
    } cases[] = {
        {"index past the frame count", ReadWhole(Three), 4, false, 3, true},
        {"negative index", ReadWhole(Three), -1, false, 3, true},
        {"image cut short", cut, 3, false, 0, true},
        {"colour table cut short", std::string("GIF89a\x14\x00\x0a\x00\xf7\x00\x00", 13) + std::string(30, 'x'), 0,
         false, 0, true},
        {"no encoder", ReadWhole(Three), 1, true, 0, true},
        {"not a GIF", notGif, 0, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = File("f.gif");
        WriteWhole(file, c.Content);
        // The default compressor is restored after each case so later cases and tests can encode.
        DefGIF_LZWCOMPFUNC = c.NoEncoder ? nullptr : GIFLZWCompress;
        TIOParamsVals p;
        p.GIF_IMAGEINDEX = c.Index;
        std::atomic<bool> abort{false};
        EXPECT_EQ(Insert(file, b, p, abort), c.Result);
        EXPECT_EQ(abort.load(), c.Abort);
        // The file must be byte for byte unchanged in every case.
        EXPECT_EQ(ReadWhole(file), c.Content);
        DefGIF_LZWCOMPFUNC = GIFLZWCompress;
    }
    // Deleting from a damaged file changes nothing either.
    WriteWhole(File("cut.gif"), cut);
    EXPECT_EQ(_DeleteGIFIm(File("cut.gif"), 0, true), 0);
    EXPECT_EQ(ReadWhole(File("cut.gif")), cut);
    // Index -1 with false only counts: the cut file still holds 2 whole frames before the damaged
    // third.
    EXPECT_EQ(_DeleteGIFIm(File("cut.gif"), -1, false), 2);  // the whole frames
    WriteWhole(File("not.gif"), notGif);
    EXPECT_EQ(_DeleteGIFIm(File("not.gif"), 0, true), 0);
    // Making a non-GIF animated leaves its bytes as they were.
    _GIFMakeAnimate(File("not.gif"), 0, 1, 1);
    EXPECT_EQ(ReadWhole(File("not.gif")), notGif);
    // Files that are not there raise; the counter answers 0.
    TIOParamsVals p;
    std::atomic<bool> abort{false};
    // Insert and delete raise EFOpenError for a missing file, while EnumGIFIm answers 0.
    EXPECT_THROW(Insert(File("missing.gif"), b, p, abort), EFOpenError);
    EXPECT_THROW(_DeleteGIFIm(File("missing.gif"), 0, true), EFOpenError);
    EXPECT_EQ(EnumGIFIm(File("missing.gif")), 0);
}
