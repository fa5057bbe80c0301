// The EXIF block: a camera-like JPEG made by exiftool read into the
// parameters; blocks we write, and blocks we inject into a JPEG that also
// carries XMP, read back by exiftool; short and foreign buffers refused; the
// TIFF header search; the orientation table through the library's own
// rotations and flips.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "imaging/codecs/ieexif.h"
#include "imaging/codecs/jpegfilt.h"
#include "imaging/codecs/jpegfilt_tools.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemarkers.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

// Bundles an abort flag with a progress record whose AbortFlag points at that member. The tests
// read Abort after a call to see whether the codec raised it. std::atomic makes TRun non-copyable,
// so the pointer stays valid for the object's lifetime.
struct TRun {
    std::atomic<bool> Abort{false};
    TProgressRec Progress;
    TRun() { Progress.AbortFlag = &Abort; }
};

// Builds a 16 x 8 binary PPM (P6) in which pixel i has bytes i*2, 255-i and i, then encodes it
// with cjpeg at quality 90. It returns the path of the JPEG. For the last pixel, i = 127, the
// bytes are 254, 128 and 127, so every value fits in a byte.
std::string SmallJpeg(const TScratchDir& dir)
{
    const std::string ppm = dir.Path() + "/in.ppm", jpg = dir.Path() + "/in.jpg";
    std::string data = "P6\n16 8\n255\n";
    for (int i = 0; i < 16 * 8; ++i)
        data += std::string{char(i * 2), char(255 - i), char(i)};
    WriteWhole(ppm, data);
    CommandOutput("cjpeg -quality 90 '" + ppm + "' > '" + jpg + "'");
    return jpg;
}

// exiftool's numeric value of one tag.
std::string ExifTool(const std::string& file, const std::string& tag)
{
    // -n asks exiftool for numeric values and -s3 for the bare value. A tag with no group prefix
    // gets "EXIF:" put in front, so "Make" is read only from EXIF, while "XMP-dc:Title" or
    // "IFD1:Compression" pass unchanged. Errors are merged into the result, so a failed lookup
    // shows up as a mismatch.
    std::string out = CommandOutput("exiftool -n -s3 -" + std::string(tag.find(':') == std::string::npos ? "EXIF:" : "") + tag + " '" + file + "' 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Each value set here has its exiftool reading listed in kCameraTags, so the two must be changed
// together. The thumbnail test also depends on the orientation of 6 set below.
void FillCameraFields(TIOParamsVals& p)
{
    p.EXIF_HASEXIF = true;
    p.EXIF_MAKE = "Dolmarin Optics";
    p.EXIF_MODEL = "DX-100";
    p.EXIF_DATETIME = "2024:05:06 07:08:09";
    p.EXIF_DATETIMEORIGINAL = "2024:05:06 07:08:00";
    p.EXIF_SOFTWARE = "Capture 1.2";
    p.EXIF_ARTIST = "A. Photographer";
    p.EXIF_COPYRIGHT = "Public";
    p.EXIF_IMAGEDESCRIPTION = "A harbour at dusk";
    p.EXIF_EXPOSURETIME = 0.008;
    p.EXIF_FNUMBER = 5.6;
    p.EXIF_ISOSpeedRatings[0] = 200;
    p.EXIF_FOCALLENGTH = 35;
    p.EXIF_EXPOSUREBIASVALUE = -0.7;
    p.EXIF_BRIGHTNESSVALUE = -1.25;
    p.EXIF_FLASH = 16;
    p.EXIF_METERINGMODE = 5;
    p.EXIF_EXIFVERSION = "0230";
    p.EXIF_EXIFIMAGEWIDTH = 16;
    p.EXIF_EXIFIMAGEHEIGHT = 8;
    // The explicit length of 8 keeps the three trailing NULs, which a plain literal would cut off
    // at "ASCII".
    p.EXIF_USERCOMMENTCODE = std::string("ASCII\0\0\0", 8);
    p.EXIF_USERCOMMENT = "hello";
    p.EXIF_XPTITLE = u"Harbour";
    p.SetTIFF_Orientation(6);
    p.SetEXIF_XResolution(300);
    p.SetEXIF_YResolution(300);
}

// What exiftool reports for FillCameraFields.
const std::pair<const char*, const char*> kCameraTags[] = {
    {"Make", "Dolmarin Optics"},
    {"Model", "DX-100"},
    {"ModifyDate", "2024:05:06 07:08:09"},
    {"DateTimeOriginal", "2024:05:06 07:08:00"},
    {"Software", "Capture 1.2"},
    {"Artist", "A. Photographer"},
    {"Copyright", "Public"},
    {"ImageDescription", "A harbour at dusk"},
    {"ExposureTime", "0.008"},
    {"FNumber", "5.6"},
    {"ISO", "200"},
    {"FocalLength", "35"},
    {"ExposureCompensation", "-0.7"},
    {"BrightnessValue", "-1.25"},
    {"Flash", "16"},
    {"MeteringMode", "5"},
    {"Orientation", "6"},
    {"XResolution", "300"},
    {"ExifImageWidth", "16"},
    {"UserComment", "hello"},
    {"XPTitle", "Harbour"},
};

}  // namespace

TEST(EXIFBlock, CameraJpegFromExiftoolReadsTheValuesExiftoolReports)
{
    TScratchDir dir;
    const std::string jpg = SmallJpeg(dir);
    // A '#' after a tag name makes exiftool take the raw number: 1 for Flash, 2 for MeteringMode
    // and 8 for Orientation. The XMP title makes the file carry a second APP1 packet next to the
    // EXIF one.
    CommandOutput("exiftool -q -overwrite_original -EXIF:Make='Test Camera Co' -EXIF:Model='TC-9' "
                  "-EXIF:ExposureTime=1/250 -EXIF:FNumber=8 -EXIF:ISO=400 -EXIF:FocalLength=50 "
                  "-EXIF:ExposureCompensation=-1 -EXIF:Flash#=1 -EXIF:MeteringMode#=2 "
                  "-EXIF:DateTimeOriginal='2023:01:02 03:04:05' -EXIF:Orientation#=8 -EXIF:XResolution=72 "
                  "-EXIF:YResolution=72 -EXIF:ResolutionUnit=inches -EXIF:Software='Firmware 1.0' "
                  "-EXIF:Artist='Someone' "
                  "-XMP-dc:Title='kept' '" + jpg + "' 2>&1");
    const std::string bytes = ReadWhole(jpg);
    TStringStream s(bytes);
    TIEBitmap b;
    TIOParamsVals p;
    TRun run;
    ReadJPegStream(s, nullptr, &b, p, run.Progress, false, false, true, false, true);
    // A raised abort flag means the reader gave up, and the checks that follow would then be
    // meaningless.
    ASSERT_FALSE(run.Abort.load());
    ASSERT_TRUE(p.EXIF_HASEXIF);
    EXPECT_EQ(p.EXIF_MAKE, ExifTool(jpg, "Make"));
    EXPECT_EQ(p.EXIF_MODEL, ExifTool(jpg, "Model"));
    EXPECT_EQ(p.EXIF_SOFTWARE, ExifTool(jpg, "Software"));
    EXPECT_EQ(p.EXIF_ARTIST, ExifTool(jpg, "Artist"));
    EXPECT_EQ(p.EXIF_DATETIMEORIGINAL, ExifTool(jpg, "DateTimeOriginal"));
    EXPECT_DOUBLE_EQ(p.EXIF_EXPOSURETIME, std::stod(ExifTool(jpg, "ExposureTime")));
    EXPECT_DOUBLE_EQ(p.EXIF_FNUMBER, std::stod(ExifTool(jpg, "FNumber")));
    EXPECT_EQ(p.EXIF_ISOSpeedRatings[0], std::stoi(ExifTool(jpg, "ISO")));
    EXPECT_DOUBLE_EQ(p.EXIF_FOCALLENGTH, std::stod(ExifTool(jpg, "FocalLength")));
    // The bias is compared within 1e-9 rather than exactly.
    EXPECT_NEAR(p.EXIF_EXPOSUREBIASVALUE, std::stod(ExifTool(jpg, "ExposureCompensation")), 1e-9);
    EXPECT_EQ(p.EXIF_FLASH, std::stoi(ExifTool(jpg, "Flash")));
    EXPECT_EQ(p.EXIF_METERINGMODE, std::stoi(ExifTool(jpg, "MeteringMode")));
    EXPECT_EQ(p.EXIF_ORIENTATION, std::stoi(ExifTool(jpg, "Orientation")));
    // Orientation 8 has to reach both the EXIF and the TIFF orientation fields.
    EXPECT_EQ(p.TIFF_ORIENTATION, 8);
    EXPECT_DOUBLE_EQ(p.EXIF_XRESOLUTION, std::stod(ExifTool(jpg, "XResolution")));
    // ExifVersion was never set on the command line, so this compares against whatever exiftool
    // reports for the file.
    EXPECT_EQ(p.EXIF_EXIFVERSION, ExifTool(jpg, "ExifVersion"));
}

TEST(EXIFBlock, WrittenAndInjectedBlocksReadBackInExiftoolAndKeepXMP)
{
    TScratchDir dir;
    const std::string jpg = SmallJpeg(dir);
    // A camera EXIF block and an XMP packet that the injection must keep.
    CommandOutput("exiftool -q -overwrite_original -Make=Old -XMP-dc:Title='kept title' '" + jpg + "' 2>&1");
    ASSERT_EQ(ExifTool(jpg, "Make"), "Old");

    TIOParamsVals p;
    FillCameraFields(p);
    // Through the writer's marker list.
    {
        std::vector<uint8_t> block;
        SaveEXIFToStandardBuffer(p, block);
        // At least the 6-byte "Exif\0\0" prefix plus the 8-byte TIFF header.
        ASSERT_GT(block.size(), 14u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), 6), std::string("Exif\0\0", 6));
        TIEBitmap b(16, 8, ie24RGB);
        b.Fill(0x336699);
        TIOParamsVals w;
        // 0xE1 is the APP1 marker, which carries EXIF in JPEG.
        w.JPEG_MARKERS->AddMarker(0xE1, block.data(), int32_t(block.size()));
        TStringStream out;
        TRun run;
        WriteJPegStream(out, &b, w, run.Progress);
        const std::string written = dir.Path() + "/written.jpg";
        WriteWhole(written, out.DataString());
        for (const auto& [tag, value] : kCameraTags)
            EXPECT_EQ(ExifTool(written, tag), value) << "written " << tag;
        // -validate makes exiftool list structural problems. Only lines containing "Error" fail
        // the test; warnings are tolerated.
        const std::string warn = CommandOutput("exiftool -validate -warning -a '" + written + "' 2>&1");
        EXPECT_EQ(warn.find("Error"), std::string::npos) << warn;

        // Read back by our own reader.
        TStringStream in(out.DataString());
        TIOParamsVals r;
        TIEBitmap rb;
        TRun run2;
        ReadJPegStream(in, nullptr, &rb, r, run2.Progress, false, false, true, false, true);
        EXPECT_EQ(r.EXIF_MAKE, p.EXIF_MAKE);
        // Stored terminators stay part of the texts read.
        EXPECT_STREQ(r.EXIF_USERCOMMENT.c_str(), p.EXIF_USERCOMMENT.c_str());
        EXPECT_NEAR(r.EXIF_BRIGHTNESSVALUE, -1.25, 1e-9);
        EXPECT_EQ(std::u16string(r.EXIF_XPTITLE.c_str()), p.EXIF_XPTITLE);
        EXPECT_EQ(r.TIFF_ORIENTATION, 6);
    }
    // Through the injection.
    {
        TStringStream src(ReadWhole(jpg)), dst;
        TRun run;
        // The injection takes the picture from src and writes it with p's EXIF block into dst.
        EXPECT_TRUE(IEJpegInjectEXIF(src, dst, p, run.Progress));
        const std::string injected = dir.Path() + "/injected.jpg";
        WriteWhole(injected, dst.DataString());
        for (const auto& [tag, value] : kCameraTags)
            EXPECT_EQ(ExifTool(injected, tag), value) << "injected " << tag;
        EXPECT_EQ(ExifTool(injected, "XMP-dc:Title"), "kept title");
        // One EXIF block only.
        const std::string all = CommandOutput("exiftool -a -G1 -s -Make '" + injected + "'");
        EXPECT_EQ(all.find("Make", all.find("Make") + 1), std::string::npos) << all;
    }
}

TEST(EXIFBlock, ShortAndForeignBuffersAreRefused)
{
    TIOParamsVals p;
    std::vector<uint8_t> good;
    FillCameraFields(p);
    // This is a well-formed block; the loop at the end feeds it in truncated pieces.
    SaveEXIFToStandardBuffer(p, good);
    const std::string cases[] = {
        std::string("Exif\0\0", 6),              // no TIFF header
        std::string("Exif\0\0II*\0", 10),         // a header cut short
        std::string("Exif\x01\0II*\0\x08\0\0\0", 14),  // a nonzero byte after "Exif"
        std::string("Exi", 3),
    };
    for (const std::string& c : cases) {
        TIOParamsVals q;
        // A refused buffer must also leave EXIF_HASEXIF unset.
        EXPECT_FALSE(LoadEXIFFromStandardBuffer(c.data(), int64_t(c.size()), q)) << c.size();
        EXPECT_FALSE(q.EXIF_HASEXIF);
    }
    TIOParamsVals q;
    // A null pointer is refused even when a nonzero length is given.
    EXPECT_FALSE(LoadEXIFFromStandardBuffer(nullptr, 100, q));
    // Every cut of a good block is read without a fault.
    for (size_t n = 0; n <= good.size(); n += 7) {
        TIOParamsVals r;
        LoadEXIFFromStandardBuffer(good.data(), int64_t(n), r);
    }
}

TEST(EXIFBlock, HeaderSearch)
{
    std::string data(64, 'x');
    // "II" with an IFD offset beyond the stream is skipped; "MM" at 10 is
    // taken.
    data.replace(2, 8, std::string("II*\0\xff\0\0\0", 8));
    // At offset 10 is a big-endian header whose first IFD sits 8 bytes in, inside the stream.
    data.replace(10, 8, std::string("MM\0*\0\0\0\x08", 8));
    TStringStream s(data);
    s.SetPosition(0);
    EXPECT_EQ(IESearchEXIFInfo(s), 10);
    // The search puts the stream back where it found it.
    EXPECT_EQ(s.Position(), 0);
    TStringStream none(std::string(100, 'y'));
    // A stream with no header yields -1.
    EXPECT_EQ(IESearchEXIFInfo(none), -1);
}

TEST(EXIFOrientation, EveryValueTurnsTheStoredPictureUpright)
{
    // Where upright pixel (x, y) comes from in a stored W x H picture, as
    // EXIF defines the eight orientations.
    struct TCase {
        // For orientations 5 to 8 the upright picture exchanges width and height. SrcX and SrcY
        // map an upright pixel back to its stored coordinates.
        int Orientation;
        bool Swaps;
        int (*SrcX)(int x, int y, int w, int h);
        int (*SrcY)(int x, int y, int w, int h);
    };
    const TCase cases[] = {
        {1, false, [](int x, int, int, int) { return x; }, [](int, int y, int, int) { return y; }},
        {2, false, [](int x, int, int w, int) { return w - 1 - x; }, [](int, int y, int, int) { return y; }},
        {3, false, [](int x, int, int w, int) { return w - 1 - x; }, [](int, int y, int, int h) { return h - 1 - y; }},
        {4, false, [](int x, int, int, int) { return x; }, [](int, int y, int, int h) { return h - 1 - y; }},
        {5, true, [](int, int y, int, int) { return y; }, [](int x, int, int, int) { return x; }},
        {6, true, [](int, int y, int, int) { return y; }, [](int x, int, int, int h) { return h - 1 - x; }},
        {7, true, [](int, int y, int w, int) { return w - 1 - y; }, [](int x, int, int, int h) { return h - 1 - x; }},
        {8, true, [](int, int y, int w, int) { return w - 1 - y; }, [](int x, int, int, int) { return x; }},
    };
    // Unequal sides make a missing or wrong swap visible in the size checks.
    constexpr int W = 2, H = 3;
    for (const TCase& c : cases) {
        TIEBitmap b(W, H, ie24RGB);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(10 + x), uint8_t(20 + y), 30});
        IEAdjustEXIFOrientation(&b, c.Orientation);
        // Example for orientation 6: the result is 3 x 2. Upright (0, 0) comes from stored (y,
        // h-1-x) = (0, 2), so it should read b = 10 and g = 22.
        const int ow = c.Swaps ? H : W, oh = c.Swaps ? W : H;
        ASSERT_EQ(b.GetWidth(), ow) << c.Orientation;
        ASSERT_EQ(b.GetHeight(), oh) << c.Orientation;
        for (int y = 0; y < oh; ++y)
            for (int x = 0; x < ow; ++x) {
                const TRGB got = b.GetPixels_ie24RGB(x, y);
                EXPECT_EQ(got.b, 10 + c.SrcX(x, y, W, H)) << "orientation " << c.Orientation << " at " << x << "," << y;
                EXPECT_EQ(got.g, 20 + c.SrcY(x, y, W, H)) << "orientation " << c.Orientation << " at " << x << "," << y;
            }
    }
}

TEST(EXIFBlock, ThumbnailsTravelAsASecondOldStyleJpegPage)
{
    TScratchDir dir;
    // A camera thumbnail made by exiftool loads into the thumbnail bitmap.
    const std::string jpg = SmallJpeg(dir);
    const std::string thumbPpm = dir.Path() + "/t.ppm", thumb = dir.Path() + "/t.jpg";
    // The thumbnail's source is an 8 x 6 PPM, 48 pixels, small enough to fit in an EXIF block.
    std::string ppm = "P6\n8 6\n255\n";
    for (int i = 0; i < 48; ++i)
        ppm += std::string{char(200), char(i * 5), char(40)};
    WriteWhole(thumbPpm, ppm);
    CommandOutput("cjpeg '" + thumbPpm + "' > '" + thumb + "'");
    // '-ThumbnailImage<=file' makes exiftool take the thumbnail bytes from that file.
    CommandOutput("exiftool -q -overwrite_original -EXIF:Make=Cam '-ThumbnailImage<=" + thumb + "' '" + jpg + "'");
    TStringStream s(ReadWhole(jpg));
    TIEBitmap b;
    TIOParamsVals p;
    TRun run;
    ReadJPegStream(s, nullptr, &b, p, run.Progress, false, false, true, false, true);
    // The reader must have made a thumbnail bitmap for the camera's thumbnail.
    ASSERT_TRUE(p.EXIF_THUMBNAIL);
    EXPECT_EQ(p.EXIF_THUMBNAIL->GetWidth(), 8);
    EXPECT_EQ(p.EXIF_THUMBNAIL->GetHeight(), 6);
    // Asked for the thumbnail, the reader gives it instead of the picture.
    {
        TStringStream again(ReadWhole(jpg));
        TIEBitmap t;
        TIOParamsVals q;
        // With this flag set, the bitmap gets the 8 x 6 thumbnail in place of the 16 x 8 picture.
        q.SetJPEG_GetExifThumbnail(true);
        TRun r;
        ReadJPegStream(again, nullptr, &t, q, r.Progress, false, false, true, false, true);
        EXPECT_EQ(t.GetWidth(), 8);
        EXPECT_EQ(t.GetHeight(), 6);
        EXPECT_TRUE(q.JPEG_GETEXIFTHUMBNAIL);
    }

    // Without a thumbnail the block holds one page, with one two; exiftool
    // finds the thumbnail we wrote.
    TIOParamsVals w;
    FillCameraFields(w);
    std::vector<uint8_t> one, two;
    SaveEXIFToStandardBuffer(w, one);
    // Adding a thumbnail to w makes the writer emit a second IFD.
    w.EXIF_THUMBNAIL = std::make_unique<TIEBitmap>(16, 12, ie24RGB);
    w.EXIF_THUMBNAIL->Fill(0x2080C0);
    SaveEXIFToStandardBuffer(w, two);
    for (const auto* block : {&one, &two}) {
        const std::string tiff = dir.Path() + "/block.tif";
        // The 6-byte "Exif\0\0" prefix is dropped so tiffdump sees a bare TIFF.
        WriteWhole(tiff, std::string(reinterpret_cast<const char*>(block->data()) + 6, block->size() - 6));
        const std::string info = CommandOutput("tiffdump '" + tiff + "' 2>&1");
        size_t dirs = 0;
        // tiffdump prints one "Directory " line per IFD, so the count is the number of pages.
        for (size_t at = 0; (at = info.find("Directory ", at)) != std::string::npos; ++at)
            ++dirs;
        EXPECT_EQ(dirs, block == &one ? 1u : 2u) << info;
    }
    TIEBitmap pic(16, 8, ie24RGB);
    pic.Fill(0x336699);
    w.JPEG_MARKERS->AddMarker(0xE1, two.data(), int32_t(two.size()));
    TStringStream out;
    TRun run2;
    WriteJPegStream(out, &pic, w, run2.Progress);
    const std::string written = dir.Path() + "/withthumb.jpg";
    WriteWhole(written, out.DataString());
    // TIFF compression 6 is the old-style JPEG scheme, in which the thumbnail travels.
    EXPECT_EQ(ExifTool(written, "IFD1:Compression"), "6");
    const std::string extracted = dir.Path() + "/thumb-out.jpg";
    CommandOutput("exiftool -b -ThumbnailImage '" + written + "' > '" + extracted + "'");
    // The thumbnail that exiftool extracts must decode at the 16 x 12 size it was written with.
    EXPECT_EQ(CommandOutput("/usr/bin/identify -format '%wx%h' '" + extracted + "' 2>&1"), "16x12");
    // And our reader takes it back.
    TStringStream in(out.DataString());
    TIOParamsVals r;
    TIEBitmap rb;
    TRun run3;
    ReadJPegStream(in, nullptr, &rb, r, run3.Progress, false, false, true, false, true);
    ASSERT_TRUE(r.EXIF_THUMBNAIL);
    // The expectation is 12 because w carries orientation 6 and the test expects the thumbnail
    // read back to be turned by it. For any other orientation it expects 16.
    EXPECT_EQ(r.EXIF_THUMBNAIL->GetWidth(), w.TIFF_ORIENTATION == 6 ? 12 : 16);
}
