// JPEG through the input/output component: the 24-bit conversion of a save,
// "JFIF" stream headers one after another, the IPTC list written into the
// file (read back by exiftool) and markers kept from load to save.
#include <gtest/gtest.h>

#include <cstdio>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieiptc.h"
#include "imaging/core/iemarkers.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

// x * 4 and y * 4 fit a byte only while w and h are at most 64, and every caller here stays within
// that.
void Picture(TIEBitmap& b, int32_t w, int32_t h)
{
    b.Allocate(w, h, ie24RGB);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 4), uint8_t(y * 4), 128});
}

class JpegIOTest : public ::testing::Test {
protected:
    void SetUp() override { IEIOInitialize(); }
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    TScratchDir Dir;
};

} // namespace

TEST_F(JpegIOTest, SavingConvertsThePaletteImageTo24Bits)
{
    TVivezUzIO io;
    // Saving the 16 x 8 ie8p image leaves the caller's own bitmap in ie24RGB.
    io.IEBitmap()->Allocate(16, 8, ie8p);
    io.SaveToFile(File("p.jpg"));
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie24RGB);
    TMemoryStream s;
    // The grey ie8g format is converted as well, this time by a stream save.
    io.IEBitmap()->Allocate(16, 8, ie8g);
    io.SaveToStream(s, ioJPEG);
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie24RGB);
}

TEST_F(JpegIOTest, StreamHeadersOneAfterAnother)
{
    TVivezUzIO out;
    // With stream headers on, each JPEG is preceded by an 8-byte tag and a 4-byte length, so
    // several images can follow one another in one stream.
    out.SetStreamHeaders(true);
    TMemoryStream s;
    Picture(*out.IEBitmap(), 40, 20);
    out.SaveToStreamJpeg(s);
    // The position after the first save is where the second image's header starts.
    const int64_t second = s.Position();
    Picture(*out.IEBitmap(), 24, 30);
    out.SaveToStreamJpeg(s);
    const std::string bytes(static_cast<const char*>(s.Memory()), size_t(s.Size()));
    EXPECT_EQ(bytes.substr(0, 8), std::string("JFIF\0\0\0\0", 8));
    // The length is assembled low byte first, and the top byte is cast to uint32_t before the
    // shift by 24 so the shift does not overflow a signed int.
    const uint32_t length = uint8_t(bytes[8]) | uint8_t(bytes[9]) << 8 | uint8_t(bytes[10]) << 16 | uint32_t(uint8_t(bytes[11])) << 24;
    // The 12 header bytes plus the length must land exactly on the second header; for example, a
    // length of 1000 puts it at 1012.
    EXPECT_EQ(int64_t(length) + 12, second);
    EXPECT_EQ(bytes.substr(12, 3), "\xFF\xD8\xFF");

    // Headers are taken whatever StreamHeaders says.
    TVivezUzIO in;
    s.SetPosition(0);
    in.LoadFromStreamJpeg(s);
    EXPECT_FALSE(in.Aborting());
    EXPECT_EQ(in.IEBitmap()->GetWidth(), 40);
    // Each load consumes exactly one header and its image, leaving the stream at the next one.
    EXPECT_EQ(s.Position(), second);
    in.LoadFromStreamJpeg(s);
    EXPECT_EQ(in.IEBitmap()->GetWidth(), 24);
    EXPECT_EQ(s.Position(), s.Size());

    // A headerless stream loads as well.
    TVivezUzIO plain;
    TMemoryStream p;
    Picture(*plain.IEBitmap(), 10, 10);
    plain.SaveToStreamJpeg(p);
    p.SetPosition(0);
    // Headers are switched on for a stream that has none, and the plain JPEG still loads.
    in.SetStreamHeaders(true);
    in.LoadFromStreamJpeg(p);
    EXPECT_FALSE(in.Aborting());
    EXPECT_EQ(in.IEBitmap()->GetWidth(), 10);
}

TEST_F(JpegIOTest, EditedIptcIsWrittenAndReadBack)
{
    const std::string path = File("iptc.jpg");
    TVivezUzIO io;
    Picture(*io.IEBitmap(), 32, 32);
    // A comment marker added before the save must reach the file alongside the IPTC items.
    io.Params().JPEG_MARKERS->AddMarker(0xFE, "kept comment", 12);
    // Record 2, datasets 120 and 80, are the caption and by-line that exiftool reads back below.
    io.Params().IPTC_ITEMS->AddStringItem(2, 120, "A caption");
    io.Params().IPTC_ITEMS->AddStringItem(2, 80, "The author");
    io.SaveToFile(path);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(CommandOutput("/usr/bin/exiftool -s -s -s -IPTC:Caption-Abstract -IPTC:By-line -Comment '" + path + "'"),
              "A caption\nThe author\nkept comment\n");

    TVivezUzIO in;
    in.LoadFromFile(path);
    ASSERT_FALSE(in.Aborting());
    const TIEIPTCInfoList& iptc = *in.Params().IPTC_ITEMS;
    ASSERT_EQ(iptc.GetCount(), 2);
    EXPECT_EQ(iptc.GetStrings(iptc.IndexOf(2, 120)), "A caption");
    // A list that was just loaded is not marked as edited.
    EXPECT_FALSE(iptc.Edited);

    // Saved again unchanged: the same block; emptied: no block at all.
    in.SaveToFile(File("again.jpg"));
    // Saved unchanged, the file carries the same caption again.
    EXPECT_EQ(CommandOutput("/usr/bin/exiftool -s -s -s -IPTC:Caption-Abstract '" + File("again.jpg") + "'"), "A caption\n");
    in.Params().IPTC_ITEMS->Clear();
    // Edited is set explicitly after Clear so the emptied list is saved as no IPTC block, while
    // the comment marker loaded from the file is still written.
    in.Params().IPTC_ITEMS->Edited = true;
    in.SaveToFile(File("none.jpg"));
    EXPECT_EQ(CommandOutput("/usr/bin/exiftool -s -s -s -IPTC:All '" + File("none.jpg") + "'"), "");
    EXPECT_EQ(CommandOutput("/usr/bin/exiftool -s -s -s -Comment '" + File("none.jpg") + "'"), "kept comment\n");
}
