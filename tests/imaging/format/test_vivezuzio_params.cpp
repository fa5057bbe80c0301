/*
 * Checks the image I/O parameter record: its defaults read back through the text property
 * interface, how SetProperty parses each family of keys, setters that fan one value out to related
 * fields, the reset calls, the copy rules of Assign and AssignCompressionInfo, and the binary
 * stream format. The stream tests save a record filled by FillStreamed and check several things.
 * The record must round-trip, and an independent Python reader must walk its layout. Hand-built
 * older-version streams from Bytes and Head must load only the items their version holds. Patched
 * counts and lengths must be refused. FakeOwner plays the owning component, reporting a fixed
 * bitmap size and recording the resolution pushed back to it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLocale>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieicc.h"
#include "imaging/core/ieiptc.h"
#include "imaging/core/iemarkers.h"
#include "imaging/core/ieutils_lists.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio_registry.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exceptions.h"
#include "platform/base/NumberText.h"
#include "platform/base/Streams.h"

namespace {

// Always writes 640 x 480 but returns HasBitmap, so a test can make the owner report no bitmap.
// The resolution fields hold the last value pushed, with -1 meaning the owner was never called.
struct FakeOwner : TIOParamsOwner {
    bool HasBitmap = true;
    int32_t LastDPIX = -1, LastDPIY = -1;
    bool ParamsOwnerBitmapSize(int32_t& W, int32_t& H) override
    {
        W = 640;
        H = 480;
        return HasBitmap;
    }
    void ParamsOwnerSetDPIX(int32_t V) override { LastDPIX = V; }
    void ParamsOwnerSetDPIY(int32_t V) override { LastDPIY = V; }
};

// Serialises into memory, so two records can be compared byte for byte.
std::string Saved(TIOParamsVals& p)
{
    TStringStream s;
    p.SaveToStream(s);
    return s.DataString();
}

// Errors from the loader reach the test, so the hostile-stream cases can expect EReadError.
void Load(TIOParamsVals& p, const std::string& bytes)
{
    TStringStream s(bytes);
    p.LoadFromStream(s);
}

// Little-endian pieces for hand-made streams.
struct Bytes {
    std::string b;
    // Low byte first, through uint32_t so that negatives keep their two's-complement bytes:
    // Int(258) appends 02 01 00 00, and Int(-1) appends four FF bytes.
    Bytes& Int(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b += char(uint32_t(v) >> (8 * i));
        return *this;
    }
    Bytes& Byte(uint8_t v)
    {
        b += char(v);
        return *this;
    }
    // A 4-byte length followed by the bytes, with no terminator. This is the same shape the Python
    // reader's s() takes apart.
    Bytes& Str(const std::string& s)
    {
        Int(int32_t(s.size()));
        b += s;
        return *this;
    }
    Bytes& Raw(size_t n, char c = 0)
    {
        b.append(n, c);
        return *this;
    }
    // Copies the host's 8-byte representation, which matches the saved stream only on a
    // little-endian host like the other pieces.
    Bytes& Double(double d)
    {
        char c[8];
        std::memcpy(c, &d, 8);
        b.append(c, 8);
        return *this;
    }
};

// Items 1 to 5 of every version: version, name, type, six ints, no palette.
Bytes Head(int32_t version)
{
    // Versions 0 and 1 store the file type as one byte and later ones as a 4-byte int. The six
    // ints that follow end with the two resolutions, which is why the version-3 load reads DPIY as
    // 96.
    Bytes b;
    b.Int(version).Str("a.tif");
    if (version < 2)
        b.Byte(1);
    else
        b.Int(1);
    b.Int(8).Int(3).Int(10).Int(20).Int(72).Int(96);
    return b;
}

TEST(ParamsDefaults, FreeStandingRecordAsTable)
{
    // Built without an owner, so both resolutions read 0 instead of the 300 an owned record gets.
    TIOParamsVals p;
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {"FILENAME", ""},           {"FILETYPE", "0"},
        {"BITSPERSAMPLE", "8"},     {"SAMPLESPERPIXEL", "3"},
        {"WIDTH", "0"},             {"HEIGHT", "0"},
        {"DPIX", "0"},              {"DPIY", "0"},
        {"COLORMAPCOUNT", "0"},     {"IMAGEINDEX", "0"},
        {"GETTHUMBNAIL", "0"},      {"ISNATIVEPIXELFORMAT", "0"},
        {"TIFF_COMPRESSION", "0"},  {"TIFF_PHOTOMETINTEPRET", "2"},
        {"TIFF_PLANARCONF", "1"},   {"TIFF_PAGENUMBER", "-1"},
        {"TIFF_PAGECOUNT", "-1"},   {"TIFF_ORIENTATION", "1"},
        {"TIFF_JPEGQUALITY", "80"}, {"TIFF_JPEGCOLORSPACE", "2"},
        {"TIFF_FILLORDER", "1"},    {"GIF_VERSION", "GIF89a"},
        {"GIF_TRANSPCOLOR", "0,0,0"}, {"GIF_BACKGROUND", "0,0,0"},
        {"JPEG_COLORSPACE", "2"},   {"JPEG_QUALITY", "80"},
        {"JPEG_DCTMETHOD", "0"},    {"JPEG_SCALE", "1"},
        {"JPEG_SCALE_USED", "1"},   {"J2000_COLORSPACE", "1"},
        {"J2000_RATE", "1"},        {"J2000_SCALABLEBY", "0"},
        {"PCX_VERSION", "5"},       {"PCX_COMPRESSION", "1"},
        {"BMP_VERSION", "1"},       {"BMP_COMPRESSION", "0"},
        {"ICO_BACKGROUND", "255,255,255"}, {"CUR_BACKGROUND", "255,255,255"},
        {"CUR_XHOTSPOT", "0"},      {"CUR_YHOTSPOT", "0"},
        {"PNG_INTERLACED", "0"},    {"PNG_FILTER", "0"},
        {"PNG_COMPRESSION", "5"},   {"TGA_COMPRESSED", "1"},
        {"TGA_ASPECTRATIO", "1"},   {"TGA_GAMMA", "2.2"},
        {"PS_PAPERWIDTH", "595"},   {"PS_PAPERHEIGHT", "842"},
        {"PS_COMPRESSION", "1"},    {"PS_TITLE", "No Title"},
        {"PDF_PAPERWIDTH", "595"},  {"PDF_PAPERHEIGHT", "842"},
        {"PDF_COMPRESSION", "2"},   {"PDF_TITLE", ""},
        {"RAW_GAMMA", "0.6"},       {"RAW_BRIGHT", "1"},
        {"RAW_QUICKINTERPOLATE", "1"}, {"RAW_USEAUTOWB", "0"},
        {"EXIF_HASEXIF", "0"},      {"EXIF_ORIENTATION", "0"},
        {"EXIF_XRESOLUTION", "0"},  {"EXIF_MAKE", ""},
    };
    // Colours read back as "r,g,b" and flags as 0 or 1.
    for (const auto& c : cases)
        EXPECT_EQ(p.GetProperty(c.key), c.text) << c.key;

    // Only the first icon slot is filled by default; the other 15 slots are all zero.
    EXPECT_EQ(p.ICO_SIZETABLE[0].cx, 64);
    EXPECT_EQ(p.ICO_SIZETABLE[0].cy, 64);
    EXPECT_EQ(p.ICO_BITCOUNTTABLE[0], 8);
    for (int i = 1; i < 16; ++i)
        EXPECT_TRUE(p.ICO_SIZETABLE[i].cx == 0 && p.ICO_SIZETABLE[i].cy == 0 && p.ICO_BITCOUNTTABLE[i] == 0);
    EXPECT_EQ(p.GIF_DISPOSAL, ioGIF_DrawBackground);
    EXPECT_EQ(p.RAWPIXELS_ROWALIGN, 8);
    EXPECT_EQ(p.TGA_DATE, Date());
    EXPECT_EQ(p.COLORMAP, nullptr);
    EXPECT_EQ(p.EXIF_THUMBNAIL, nullptr);
    EXPECT_EQ(p.JPEG_MARKERS->GetCount(), 0);
    EXPECT_EQ(p.IPTC_ITEMS->GetCount(), 0);
}

TEST(ParamsDefaults, OwnedRecordTakesBitmapSizeAndDefaultResolution)
{
    FakeOwner owner;
    // The resolution starts at 300, but the bitmap size is not taken from the owner until
    // SetDefaultParams.
    TIOParamsVals p(&owner);
    // Built inside the owner's constructor: the owner is not called then.
    EXPECT_EQ(owner.LastDPIX, -1);
    EXPECT_EQ(p.DPIX, 300);
    EXPECT_EQ(p.DPIY, 300);
    EXPECT_EQ(p.WIDTH, 0);

    // Pulls 640 x 480 from the owner and pushes 300 back through both setters.
    p.SetDefaultParams();
    EXPECT_EQ(p.WIDTH, 640);
    EXPECT_EQ(p.HEIGHT, 480);
    EXPECT_EQ(p.DPIX, 300);
    // The EXIF set is cleared after the resolution is set.
    EXPECT_EQ(p.EXIF_XRESOLUTION, 0.0);
    EXPECT_EQ(owner.LastDPIX, 300);
    EXPECT_EQ(owner.LastDPIY, 300);

    // Without a framework bitmap the size stays, the resolution still resets.
    owner.HasBitmap = false;
    // With no bitmap reported, this width survives the next reset.
    p.WIDTH = 7;
    // SetDpi pushes the value to the owner at once, before any reset.
    p.SetDpi(72);
    EXPECT_EQ(owner.LastDPIX, 72);
    p.SetDefaultParams();
    EXPECT_EQ(p.WIDTH, 7);
    EXPECT_EQ(p.DPIX, 300);

    // Kept across defaults.
    p.JPEG_WARNINGTOT = 3;
    // These two are left out of SetDefaultParams, so they keep 3 and 40.
    p.MEDIAFILE_FRAMEDELAYTIME = 40;
    p.SetDefaultParams();
    EXPECT_EQ(p.JPEG_WARNINGTOT, 3);
    EXPECT_EQ(p.MEDIAFILE_FRAMEDELAYTIME, 40);
}

TEST(ParamsKeys, SetAndGetEdgeCases)
{
    TIOParamsVals p;
    // Every row runs on the same record, so each sees the state left by the rows before it. "2"
    // and "yes" on GIF_INTERLACED leave the 1 set by the first row, and a bad number leaves the
    // previous value or a key-specific fallback. Writing EXIF_XRESOLUTION 72.9 sets DPIX to 72,
    // and the EXIF field then reads back as 72 too.
    const struct {
        const char* key;
        const char* value;
        const char* readKey;
        const char* expect;
    } cases[] = {
        // The numeric Boolean family: only 0 and 1 change the field.
        {"gif_interlaced", "1", "GIF_INTERLACED", "1"},
        {"GIF_INTERLACED", "2", "GIF_INTERLACED", "1"},
        {"GIF_INTERLACED", "yes", "GIF_INTERLACED", "1"},
        {"GIF_INTERLACED", "0", "GIF_INTERLACED", "0"},
        // The text Boolean family: anything but 1/TRUE/T is false.
        {"EXIF_HASEXIF", "true", "EXIF_HASEXIF", "1"},
        {"EXIF_HASEXIF", "yes", "EXIF_HASEXIF", "0"},
        {"RAW_HALFSIZE", "t", "RAW_HALFSIZE", "1"},
        {"GIF_TRANSPCOLOR", "255", "GIF_TRANSPCOLOR", "255,0,0"},
        {"PNG_BACKGROUND", " 10 , 20 ,30", "PNG_BACKGROUND", "10,20,30"},
        {"PNG_BACKGROUND", "256,x,-1", "PNG_BACKGROUND", "0,0,255"},
        {"J2000_RATE", "0,5", "J2000_RATE", "0.5"},
        {"J2000_RATE", "0.5", "J2000_RATE", "0.5"},
        {"J2000_RATE", "abc", "J2000_RATE", "0"},
        {"EXIF_XRESOLUTION", "72.9", "DPIX", "72"},
        {"EXIF_XRESOLUTION", "72.9", "EXIF_XRESOLUTION", "72"},
        {"PS_PAPERWIDTH", "", "PS_PAPERWIDTH", "595"},
        {"PDF_PAPERHEIGHT", "tall", "PDF_PAPERHEIGHT", "842"},
        {"WIDTH", "x", "WIDTH", "1"},
        {"BITSPERSAMPLE", "?", "BITSPERSAMPLE", "8"},
        {"PNG_COMPRESSION", "-", "PNG_COMPRESSION", "1"},
        {"JPEG_QUALITY", "q", "JPEG_QUALITY", "0"},
        {"TIFF_COMPRESSION", "261", "TIFF_COMPRESSION", "5"},
        {"TIFF_COMPRESSION", "-1", "TIFF_COMPRESSION", "255"},
        {"TIFF_DOCUMENTNAME", "a\tb\x7f" "c", "TIFF_DOCUMENTNAME", "abc"},
        {"TIFF_ORIENTATION", "6", "EXIF_ORIENTATION", "6"},
        {"EXIF_ORIENTATION", "3", "TIFF_ORIENTATION", "3"},
        // Read-only keys ignore writes.
        {"FILETYPE", "5", "FILETYPE", "0"},
        {"FILENAME", "x.png", "FILENAME", ""},
        {"TIFF_IMAGECOUNT", "9", "TIFF_IMAGECOUNT", "0"},
        // Control characters are stripped from the key.
        {"JPEG_Quality\r\n", "77", "jpeg_quality\t", "77"},
    };
    // The read key may differ from the written one, so aliases such as TIFF_ORIENTATION and
    // EXIF_ORIENTATION go through the same loop.
    for (const auto& c : cases) {
        p.SetProperty(c.key, c.value);
        EXPECT_EQ(p.GetProperty(c.readKey), c.expect) << c.key << " = " << c.value;
    }
    // An unknown key reads as a marker text instead of throwing.
    EXPECT_EQ(p.GetProperty("NOSUCHKEY"), "INVALID PROPERTY");
    p.SetProperty("NOSUCHKEY", "1");  // ignored, no failure
}

TEST(ParamsKeys, DoublesUnderCommaLocale)
{
    // The separator setting is global, so it is saved and restored. Both "0,5" and "1.25" parse
    // under it, while the text written back always uses a point.
    TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = ',';
    TIOParamsVals p;
    p.SetProperty("TGA_GAMMA", "0,5");
    EXPECT_EQ(p.TGA_GAMMA, 0.5);
    p.SetProperty("TGA_GAMMA", "1.25");
    EXPECT_EQ(p.TGA_GAMMA, 1.25);
    EXPECT_EQ(p.GetProperty("TGA_GAMMA"), "1.25");
    FormatSettings() = saved;
}

TEST(ParamsKeys, FanOutSettersAndPalette)
{
    TIOParamsVals p;
    // One index write reaches the general index and every per-format index.
    p.SetProperty("GIF_IMAGEINDEX", "3");
    for (int32_t v : {p.IMAGEINDEX, p.TIFF_IMAGEINDEX, p.DCX_IMAGEINDEX, p.GIF_IMAGEINDEX, p.ICO_IMAGEINDEX,
                      p.CUR_IMAGEINDEX})
        EXPECT_EQ(v, 3);
    // The count fans out in the same way to the general count and the per-format counts.
    p.SetProperty("IMAGECOUNT", "4");
    for (int32_t v : {p.IMAGECOUNT, p.TIFF_IMAGECOUNT, p.AVI_FRAMECOUNT, p.GIF_IMAGECOUNT, p.MEDIAFILE_FRAMECOUNT})
        EXPECT_EQ(v, 4);
    // The general flag sets both format flags. Clearing the JPEG flag clears the general one but
    // leaves the RAW flag set.
    p.SetProperty("GETTHUMBNAIL", "1");
    EXPECT_TRUE(p.JPEG_GETEXIFTHUMBNAIL && p.RAW_GETEXIFTHUMBNAIL);
    p.SetProperty("JPEG_GETEXIFTHUMBNAIL", "0");
    EXPECT_FALSE(p.GETTHUMBNAIL);
    EXPECT_TRUE(p.RAW_GETEXIFTHUMBNAIL);
    p.SetProperty("RAW_GETEXIFTHUMBNAIL", "0");
    EXPECT_FALSE(p.RAW_GETEXIFTHUMBNAIL);

    // Palette entries: in range only.
    EXPECT_EQ(p.GetProperty("COLORMAPITEM0"), "");
    // With no palette the write is dropped and the read stays empty.
    p.SetProperty("COLORMAPITEM0", "1,2,3");
    const TRGB pal[6] = {};
    p.SetColorMap(pal, 6);
    p.SetProperty("colormapitem5", "1,2,3");
    // Without digits the entry index is 0. With a count of 6, index 6 is past the end.
    p.SetProperty("COLORMAPITEMx", "9,9,9");  // no number: entry 0
    p.SetProperty("COLORMAPITEM6", "4,4,4");  // past the end: ignored
    EXPECT_EQ(p.GetProperty("COLORMAPITEM5"), "1,2,3");
    EXPECT_EQ(p.GetProperty("COLORMAPITEM0"), "9,9,9");
    EXPECT_EQ(p.GetProperty("COLORMAPITEM6"), "");
    EXPECT_EQ(p.GetProperty("COLORMAPCOUNT"), "6");
}

TEST(ParamsKeys, DateInShortFormatReadsBack)
{
    QLocale saved;
    // The default locale is fixed to US English so the short date reads month/day/year. An
    // unparsable text leaves the date as it was.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TIOParamsVals p;
    p.TGA_DATE = EncodeDate(2023, 12, 24);
    const std::string text = p.GetProperty("TGA_DATE");
    EXPECT_EQ(text, "12/24/2023");
    p.TGA_DATE = 0;
    p.SetProperty("TGA_DATE", text);
    EXPECT_EQ(p.TGA_DATE, EncodeDate(2023, 12, 24));
    p.SetProperty("TGA_DATE", "no date");
    EXPECT_EQ(p.TGA_DATE, EncodeDate(2023, 12, 24));
    QLocale::setDefault(saved);
}

TEST(ParamsKeys, FileTypeText)
{
    TIOParamsVals p;
    // File type 0 gives an empty text.
    EXPECT_EQ(p.GetFileTypeStr(), "");
    p.FILETYPE = 1;
    p.TIFF_COMPRESSION = ioTIFF_LZW;
    EXPECT_EQ(p.GetProperty("FILETYPESTR"), "TIFF Bitmap (TIF) LZW");
    p.TIFF_COMPRESSION = ioTIFF_UNKNOWN;
    EXPECT_EQ(p.GetFileTypeStr(), "TIFF Bitmap (TIF)");
    const struct {
        int32_t type;
        const char* detail;
    } details[] = {{5, " OS/2 v.2"}, {11, " Uncompressed"}, {13, " YCbCr"}, {3, " CMYK"}, {20, " (Cam)"}};
    p.BMP_VERSION = ioBMP_BMOS2V2;
    p.TGA_COMPRESSED = false;
    p.J2000_COLORSPACE = ioJ2000_YCbCr;
    p.JPEG_COLORSPACE = ioJPEG_CMYK;
    p.RAW_CAMERA = "Cam";
    for (const auto& d : details) {
        p.FILETYPE = d.type;
        const PIEFileFormatInfo info = IEFileFormatGetInfo(d.type);
        ASSERT_NE(info, nullptr) << d.type;
        EXPECT_EQ(p.GetFileTypeStr(),
                  info->FullName + " (" + IEFileFormatGetExt(d.type, 0) + ")" + d.detail);
    }
    // No registry entry: the detail alone.
    p.FILETYPE = 21;
    EXPECT_EQ(p.GetFileTypeStr(), "");
}

TEST(ParamsResets, ResetInfoDropsMarkersResetEXIFOnlyFirstAPP1)
{
    TIOParamsVals p;
    const char data[] = "x";
    // Adds APP0, APP1, APP13 and a second APP1 marker, in that order.
    auto fill = [&] {
        p.JPEG_MARKERS->Clear();
        p.JPEG_MARKERS->AddMarker(0xE0, data, 1);
        p.JPEG_MARKERS->AddMarker(0xE1, data, 1);
        p.JPEG_MARKERS->AddMarker(0xED, data, 1);
        p.JPEG_MARKERS->AddMarker(0xE1, data, 1);
    };
    fill();
    p.EXIF_HASEXIF = true;
    p.EXIF_MAKE = "M";
    p.EXIF_ISOSpeedRatings[1] = 100;
    p.EXIF_XPTITLE = u"t";
    p.EXIF_THUMBNAIL = std::make_unique<TIEBitmap>(2, 2, ie24RGB);
    // Besides the EXIF fields and thumbnail, only the first APP1 marker is removed, leaving 0xE0,
    // 0xED, 0xE1.
    p.ResetEXIF();
    EXPECT_FALSE(p.EXIF_HASEXIF);
    EXPECT_EQ(p.EXIF_MAKE, "");
    EXPECT_EQ(p.EXIF_ISOSpeedRatings[1], 0);
    EXPECT_EQ(p.EXIF_XPTITLE, u"");
    EXPECT_EQ(p.EXIF_THUMBNAIL, nullptr);
    ASSERT_EQ(p.JPEG_MARKERS->GetCount(), 3);
    EXPECT_EQ(p.JPEG_MARKERS->GetMarkerType(1), 0xED);
    EXPECT_EQ(p.JPEG_MARKERS->GetMarkerType(2), 0xE1);

    fill();
    p.IPTC_ITEMS->AddStringItem(2, 5, "t");
    p.GIF_COMMENTLIST.Add("c");
    p.TGA_AUTHOR = "a";
    p.JPEG_QUALITY = 50;
    // Both profiles are made on demand here. ResetInfo frees the input one, keeps the output one
    // and leaves encoding settings such as JPEG_QUALITY alone.
    p.GetInputICC();
    p.GetOutputICC();
    p.ResetInfo();
    EXPECT_EQ(p.JPEG_MARKERS->GetCount(), 0);
    EXPECT_EQ(p.IPTC_ITEMS->GetCount(), 0);
    EXPECT_EQ(p.GIF_COMMENTLIST.Count(), 0);
    EXPECT_EQ(p.TGA_AUTHOR, "");
    EXPECT_EQ(p.JPEG_QUALITY, 50);
    EXPECT_EQ(p.InputICCIfAny(), nullptr);
    EXPECT_NE(p.OutputICCIfAny(), nullptr);
}

TEST(ParamsAssign, DeepCopyWithItsRules)
{
    TIOParamsVals src, dst;
    src.TIFF_IMAGEINDEX = 1;
    src.GIF_IMAGEINDEX = 2;
    src.CUR_IMAGEINDEX = 5;
    src.SetDpiX(150);
    src.EXIF_XRESOLUTION = 150.5;
    src.SetTIFF_Orientation(6);
    src.JPEG_GETEXIFTHUMBNAIL = true;
    src.ISNATIVEPIXELFORMAT = true;
    src.JPEG_WARNINGTOT = 9;
    src.MEDIAFILE_FRAMECOUNT = 9;
    src.PNG_TEXTKEYLIST.Add("k");
    src.EXIF_ReferenceBlackWhite[5] = 2.5;
    src.ICO_SIZETABLE[3] = {16, 16};
    const TRGB pal[2] = {{1, 2, 3}, {4, 5, 6}};
    src.SetColorMap(pal, 2);
    src.JPEG_MARKERS->AddMarker(0xFE, "c", 1);
    src.IPTC_ITEMS->AddStringItem(2, 120, "caption");
    src.GetInputICC();
    dst.EXIF_THUMBNAIL = std::make_unique<TIEBitmap>(3, 3, ie24RGB);
    dst.GetOutputICC();

    // Every image index takes the source's CUR_IMAGEINDEX of 5, not its TIFF or GIF value.
    // ISNATIVEPIXELFORMAT, JPEG_WARNINGTOT and MEDIAFILE_FRAMECOUNT end at their defaults rather
    // than the source's 9s. The palette is a separate copy, and the destination's output profile
    // is dropped because the source has none.
    dst.Assign(&src);
    for (int32_t v : {dst.IMAGEINDEX, dst.TIFF_IMAGEINDEX, dst.GIF_IMAGEINDEX, dst.DCX_IMAGEINDEX,
                      dst.ICO_IMAGEINDEX, dst.CUR_IMAGEINDEX})
        EXPECT_EQ(v, 5);
    EXPECT_EQ(dst.DPIX, 150);
    EXPECT_EQ(dst.EXIF_XRESOLUTION, 150.5);
    EXPECT_EQ(dst.EXIF_ORIENTATION, 6);
    EXPECT_TRUE(dst.GETTHUMBNAIL);
    EXPECT_FALSE(dst.ISNATIVEPIXELFORMAT);
    EXPECT_EQ(dst.JPEG_WARNINGTOT, 0);
    EXPECT_EQ(dst.MEDIAFILE_FRAMECOUNT, 0);
    EXPECT_EQ(dst.PNG_TEXTKEYLIST.Count(), 1);
    EXPECT_EQ(dst.EXIF_ReferenceBlackWhite[5], 2.5);
    EXPECT_EQ(dst.ICO_SIZETABLE[3].cx, 16);
    ASSERT_EQ(dst.COLORMAPCOUNT, 2);
    EXPECT_NE(dst.COLORMAP.get(), src.COLORMAP.get());
    EXPECT_EQ(dst.COLORMAP[1], (TRGB{4, 5, 6}));
    EXPECT_EQ(dst.JPEG_MARKERS->GetCount(), 1);
    EXPECT_EQ(dst.IPTC_ITEMS->GetStrings(0), "caption");
    EXPECT_NE(dst.InputICCIfAny(), nullptr);
    EXPECT_EQ(dst.OutputICCIfAny(), nullptr);
    // The source has no thumbnail: this record keeps its own.
    ASSERT_NE(dst.EXIF_THUMBNAIL, nullptr);
    EXPECT_EQ(dst.EXIF_THUMBNAIL->GetWidth(), 3);

    // A source thumbnail replaces the destination's, and a freed source palette clears the
    // destination's palette and count.
    src.EXIF_THUMBNAIL = std::make_unique<TIEBitmap>(5, 4, ie24RGB);
    src.FreeColorMap();
    dst.Assign(&src);
    EXPECT_EQ(dst.EXIF_THUMBNAIL->GetWidth(), 5);
    EXPECT_EQ(dst.COLORMAP, nullptr);
    EXPECT_EQ(dst.COLORMAPCOUNT, 0);

    TIOParamsVals enc;
    // Orientation reaches both of its fields, but the resolution stays at 0.
    enc.AssignCompressionInfo(&src);
    EXPECT_EQ(enc.TIFF_ORIENTATION, 6);
    EXPECT_EQ(enc.EXIF_ORIENTATION, 6);
    EXPECT_EQ(enc.DPIX, 0);
}

TEST(ParamsAssign, ExifArrayAccessorsAreBounded)
{
    TIOParamsVals p;
    // The white point has indices 0 and 1 only, so writes to 2 and to -1 are dropped and every
    // read out of range gives 0.
    p.SetEXIF_WhitePoint(1, 0.3);
    p.SetEXIF_WhitePoint(2, 9);
    p.SetEXIF_ISOSpeedRatings(-1, 9);
    EXPECT_EQ(p.GetEXIF_WhitePoint(1), 0.3);
    EXPECT_EQ(p.GetEXIF_WhitePoint(2), 0);
    EXPECT_EQ(p.GetEXIF_ISOSpeedRatings(-1), 0);
    EXPECT_EQ(p.GetEXIF_PrimaryChromaticities(6), 0);
    EXPECT_EQ(p.GetEXIF_YCbCrCoefficients(3), 0);
    EXPECT_EQ(p.GetEXIF_ReferenceBlackWhite(100000), 0);
}

// A record with every streamed field away from its default.
void FillStreamed(TIOParamsVals& p)
{
    p.FILENAME = "/tmp/x.tif";
    p.FILETYPE = 1;
    p.BITSPERSAMPLE = 4;
    p.SAMPLESPERPIXEL = 1;
    p.WIDTH = 33;
    p.HEIGHT = 44;
    p.DPIX = 123;
    p.DPIY = 321;
    const TRGB pal[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    p.SetColorMap(pal, 3);
    p.IMAGEINDEX = 2;
    p.IMAGECOUNT = 3;
    p.GETTHUMBNAIL = true;
    p.TIFF_COMPRESSION = ioTIFF_PACKBITS;
    p.TIFF_IMAGEINDEX = 4;
    p.TIFF_PHOTOMETINTEPRET = ioTIFF_CMYK;
    p.TIFF_PLANARCONF = 2;
    p.TIFF_XPOS = 5;
    p.TIFF_YPOS = 6;
    p.TIFF_DOCUMENTNAME = "doc";
    p.TIFF_IMAGEDESCRIPTION = "desc";
    p.TIFF_PAGENAME = "page";
    p.TIFF_PAGENUMBER = 7;
    p.TIFF_PAGECOUNT = 8;
    p.TIFF_IMAGECOUNT = 9;
    p.TIFF_ORIENTATION = 5;
    p.TIFF_JPEGQUALITY = 55;
    p.TIFF_JPEGCOLORSPACE = ioJPEG_CMYK;
    p.TIFF_FILLORDER = 2;
    p.GIF_VERSION = "GIF87a";
    p.GIF_IMAGEINDEX = 10;
    p.GIF_XPOS = 11;
    p.GIF_YPOS = 12;
    p.GIF_DELAYTIME = 13;
    p.GIF_TRANSPARENT = true;
    p.GIF_TRANSPCOLOR = {10, 20, 30};
    p.GIF_INTERLACED = true;
    p.GIF_WINWIDTH = 14;
    p.GIF_WINHEIGHT = 15;
    p.GIF_BACKGROUND = {40, 50, 60};
    p.GIF_RATIO = 16;
    p.GIF_IMAGECOUNT = 17;
    p.GIF_COMMENTLIST.Add("one");
    // An empty entry checks that zero-length strings survive the stream.
    p.GIF_COMMENTLIST.Add("");
    p.GIF_DISPOSAL = ioGIF_RestorePrev;
    p.JPEG_COLORSPACE = ioJPEG_GRAYLEV;
    p.JPEG_QUALITY = 66;
    p.JPEG_DCTMETHOD = ioJPEG_FLOAT;
    p.JPEG_OPTIMALHUFFMAN = true;
    p.JPEG_SMOOTH = 18;
    p.JPEG_PROGRESSIVE = true;
    p.JPEG_SCALE = ioJPEG_EIGHTH;
    p.JPEG_MARKERS->AddMarker(0xFE, "comment", 7);
    // A marker with no data checks a zero-length block.
    p.JPEG_MARKERS->AddMarker(0xE2, "", 0);
    p.JPEG_ORIGINALWIDTH = 19;
    p.JPEG_ORIGINALHEIGHT = 20;
    p.JPEG_ENABLEADJUSTORIENTATION = true;
    p.JPEG_GETEXIFTHUMBNAIL = true;
    p.J2000_COLORSPACE = ioJ2000_YCbCr;
    p.J2000_RATE = 0.25;
    p.J2000_SCALABLEBY = ioJ2000_Resolution;
    p.PCX_VERSION = 3;
    p.PCX_COMPRESSION = ioPCX_UNCOMPRESSED;
    p.BMP_VERSION = ioBMP_BMOS2V1;
    p.BMP_COMPRESSION = ioBMP_RLE;
    p.ICO_IMAGEINDEX = 21;
    p.ICO_BACKGROUND = {1, 1, 1};
    p.ICO_SIZETABLE[15] = {256, 128};
    p.ICO_BITCOUNTTABLE[15] = 32;
    p.CUR_IMAGEINDEX = 22;
    p.CUR_XHOTSPOT = 23;
    p.CUR_YHOTSPOT = 24;
    p.CUR_BACKGROUND = {2, 2, 2};
    p.PNG_INTERLACED = true;
    p.PNG_BACKGROUND = {3, 3, 3};
    p.PNG_FILTER = ioPNG_FILTER_PAETH;
    p.PNG_COMPRESSION = 9;
    p.PNG_TEXTKEYLIST.Add("Title");
    p.PNG_TEXTVALUELIST.Add("Value");
    p.TGA_XPOS = 25;
    p.TGA_YPOS = 26;
    p.TGA_COMPRESSED = false;
    p.TGA_DESCRIPTOR = "d";
    p.TGA_AUTHOR = "a";
    // A fractional date checks that the full double is stored.
    p.TGA_DATE = 45000.5;
    p.TGA_IMAGENAME = "n";
    p.TGA_BACKGROUND = {4, 4, 4};
    p.TGA_ASPECTRATIO = 1.5;
    p.TGA_GAMMA = 1.8;
    p.TGA_GRAYLEVEL = true;
    p.IPTC_ITEMS->AddStringItem(2, 5, "title");
    p.PXM_COMMENTLIST.Add("made here");
    p.AVI_FRAMECOUNT = 27;
    p.AVI_FRAMEDELAYTIME = 28;
    p.PS_PAPERWIDTH = 612;
    p.PS_PAPERHEIGHT = 792;
    p.PS_COMPRESSION = ioPS_JPEG;
    p.PS_TITLE = "ps";
    p.PDF_PAPERWIDTH = 100;
    p.PDF_PAPERHEIGHT = 200;
    p.PDF_COMPRESSION = ioPDF_LZW;
    p.PDF_TITLE = "t";
    p.PDF_AUTHOR = "au";
    p.PDF_SUBJECT = "s";
    p.PDF_KEYWORDS = "k";
    p.PDF_CREATOR = "c";
    p.PDF_PRODUCER = "p";
    p.DCX_IMAGEINDEX = 29;
    const uint8_t profile[] = {1, 2, 3, 4, 5};
    // Five bytes, so the stream holds a length of 5 followed by them, which the hostile-stream
    // test looks for.
    p.GetInputICC()->LoadFromBuffer(profile, sizeof(profile));
    p.RAW_HALFSIZE = true;
    p.RAW_GAMMA = 0.45;
    p.RAW_BRIGHT = 1.1;
    p.RAW_REDSCALE = 1.2;
    p.RAW_BLUESCALE = 1.3;
    p.RAW_QUICKINTERPOLATE = false;
    p.RAW_USEAUTOWB = true;
    p.RAW_USECAMERAWB = true;
    p.RAW_FOURCOLORRGB = true;
    p.RAW_CAMERA = "cam";
    p.RAW_GETEXIFTHUMBNAIL = true;
    p.RAW_AUTOADJUSTCOLORS = true;
    p.MEDIAFILE_FRAMECOUNT = 30;
    p.MEDIAFILE_FRAMEDELAYTIME = 31;
    p.RAWPIXELS_CHANNELORDER = coBGR;
    p.RAWPIXELS_PLANES = plPlanar;
    p.RAWPIXELS_ROWALIGN = 32;
    p.RAWPIXELS_HEADERSIZE = 33;
}

TEST(ParamsStream, RoundTripIntoFreshRecord)
{
    TIOParamsVals a;
    FillStreamed(a);
    const std::string bytes = Saved(a);
    TIOParamsVals b;
    Load(b, bytes);
    // Every streamed field: writing the copy gives the same bytes.
    EXPECT_EQ(Saved(b), bytes);
    EXPECT_EQ(b.TIFF_FILLORDER, 2);
    EXPECT_EQ(b.GIF_COMMENTLIST.Count(), 2);
    EXPECT_EQ(b.JPEG_MARKERS->GetCount(), 2);
    EXPECT_EQ(b.IPTC_ITEMS->GetStrings(0), "title");
    EXPECT_EQ(b.GetInputICC()->Raw().size(), 5u);
    EXPECT_EQ(b.COLORMAP[2], (TRGB{7, 8, 9}));
    EXPECT_EQ(b.RAWPIXELS_HEADERSIZE, 33);
    // Not streamed: keeps its own value.
    b.ISNATIVEPIXELFORMAT = true;
    // Loading sets only the streamed fields.
    Load(b, bytes);
    EXPECT_TRUE(b.ISNATIVEPIXELFORMAT);
}

TEST(ParamsStream, LayoutReadByAnIndependentReader)
{
    TIOParamsVals a;
    FillStreamed(a);
    // The file is made and closed first; SaveToFile then rewrites it by name.
    char name[] = "/tmp/dc-params-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    a.SaveToFile(name);
    // The reader walks the whole layout on its own and asserts it ended exactly at the file's end,
    // so a field added, dropped or resized on either side makes Python exit non-zero.
    const std::string script = R"PY(
import struct, sys
d = open(sys.argv[1], 'rb').read(); p = 0
def take(f):
    global p; v = struct.unpack_from('<' + f, d, p); p += struct.calcsize('<' + f); return v
def s():
    n, = take('i'); global p; v = d[p:p+n]; p += n; return v.decode()
def lst(): n, = take('i'); return [s() for _ in range(n)]
out = []
ver, = take('i'); out.append(ver); out.append(s()); out += take('7i')
n, = take('i'); out.append(n); out += take('%dB' % (3*n))
out += take('iiB'); out += take('BiBiii'); out += [s(), s(), s()]; out += take('iiiiiBi')
out.append(s()); out += take('4iB3BBii3Bii'); out.append(lst()); out += take('B')
out += take('BiBBiBB')
take('B'); n, = take('i')
for _ in range(n): t, ln = take('Bi'); out.append((t, d[p:p+ln])); p += ln
out += take('ii') + take('BB') + take('BdB') + take('iBBB') + take('i3B') + take('48i') + take('iii3B')
out += take('B3BBi'); out += [lst(), lst()]
out += take('iiB'); out += [s(), s()]; out += take('d'); out.append(s()); out += take('3BddB')
take('i'); n, = take('i')
for _ in range(n): r, ds, ln = take('iii'); out.append((r, ds, d[p:p+ln])); p += ln
out.append(lst()); out += take('ii'); out += take('iiB'); out.append(s()); out += take('iiB')
out += [s() for _ in range(6)]; out += take('i')
for _ in range(2): n, = take('i'); out.append(d[p:p+n]); p += n
out += take('BddddBBBB'); out.append(s()); out += take('BB'); out += take('ii'); out += take('BBii')
assert p == len(d), (p, len(d))
print(out[0], out[1], out[8], out[-1], out[-18], repr(out[-19]))
)PY";
    std::ofstream(std::string(name) + ".py") << script;
    // Needs python3 at /usr/bin; the script's output is read through a pipe.
    const std::string cmd = "/usr/bin/python3 " + std::string(name) + ".py " + name;
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buf[512] = {};
    // Reads at most 511 bytes, which is enough for the single printed line.
    const size_t got = fread(buf, 1, sizeof(buf) - 1, pipe);
    EXPECT_EQ(pclose(pipe), 0);
    unlink(name);
    unlink((std::string(name) + ".py").c_str());
    // Version, name, DPIY, RAWPIXELS_HEADERSIZE, RAW_HALFSIZE and the output
    // profile (empty: the built-in sRGB keeps no bytes).
    EXPECT_EQ(std::string(buf, got), "26 /tmp/x.tif 321 33 1 b''\n");
}

TEST(ParamsStream, Version3LeavesLaterFieldsAlone)
{
    // Items of versions 0 to 3 only.
    Bytes b = Head(3);
    // The palette count goes right after the head.
    b.Int(0);  // no palette
    // Each chained line writes one format's items in stream order, ending with the TGA items, the
    // last a version-3 stream holds. The values checked below were chosen to differ from the
    // defaults.
    b.Byte(ioTIFF_LZW).Int(0).Byte(ioTIFF_RGB).Int(1).Int(0).Int(0).Str("").Str("").Str("").Int(-1).Int(-1);
    b.Str("GIF89a").Int(0).Int(0).Int(0).Int(0).Byte(0).Raw(3).Byte(0).Int(0).Int(0).Raw(3).Int(0);
    b.Byte(ioJPEG_YCbCr).Int(42).Byte(0).Byte(0).Int(0).Byte(0);
    b.Byte(ioJPEG_HALF);
    b.Int(5).Byte(1).Byte(1).Byte(0);
    b.Int(2).Raw(3, char(255));
    b.Int(3).Int(4).Int(5).Raw(3, char(255));
    b.Byte(0).Raw(3).Byte(0).Int(5);
    b.Int(1).Int(2).Byte(1).Str("").Str("author").Double(40000).Str("").Raw(3).Double(1).Double(2.2).Byte(0);

    TIOParamsVals p;
    Load(p, b.b);
    EXPECT_EQ(p.DPIY, 96);
    EXPECT_EQ(p.TIFF_COMPRESSION, ioTIFF_LZW);
    EXPECT_EQ(p.JPEG_QUALITY, 42);
    EXPECT_EQ(p.JPEG_SCALE, ioJPEG_HALF);
    EXPECT_EQ(p.CUR_YHOTSPOT, 5);
    EXPECT_EQ(p.TGA_AUTHOR, "author");
    EXPECT_EQ(p.TGA_DATE, 40000);
    TIOParamsVals fresh;
    // Later items stay at the defaults, and the profiles are not made.
    EXPECT_EQ(p.PNG_TEXTKEYLIST.Count(), 0);
    EXPECT_EQ(p.PS_TITLE, "No Title");
    EXPECT_EQ(p.PDF_PAPERWIDTH, 595);
    EXPECT_EQ(p.RAW_GAMMA, fresh.RAW_GAMMA);
    EXPECT_EQ(p.RAW_QUICKINTERPOLATE, true);
    EXPECT_EQ(p.InputICCIfAny(), nullptr);
    EXPECT_EQ(p.OutputICCIfAny(), nullptr);
    EXPECT_EQ(p.TIFF_FILLORDER, 1);
    EXPECT_EQ(p.TIFF_JPEGQUALITY, 80);
}

TEST(ParamsStream, Version0ByteTypeAndSkippedIconFields)
{
    // At version 0 the head stores the file type as a single byte.
    Bytes b = Head(0);
    b.Int(0);
    b.Byte(0).Int(0).Byte(2).Int(1).Int(0).Int(0).Str("").Str("").Str("").Int(-1).Int(-1);
    b.Str("GIF89a").Int(0).Int(0).Int(0).Int(0).Byte(0).Raw(3).Byte(0).Int(0).Int(0).Raw(3).Int(0);
    b.Byte(2).Int(80).Byte(0).Byte(0).Int(0).Byte(0);
    b.Int(5).Byte(1).Byte(1).Byte(0);
    b.Raw(8, char(0x7F));  // old icon bytes
    b.Raw(8, char(0x7F));  // old cursor bytes
    // The PNG items: interlaced on and compression 7.
    b.Byte(1).Raw(3).Byte(0).Int(7);

    TIOParamsVals p;
    // Preset to 9 to show that a version-0 load sets the icon index and cursor hotspot to 0 and
    // does not take them from the skipped 0x7F bytes.
    p.ICO_IMAGEINDEX = p.CUR_XHOTSPOT = 9;
    Load(p, b.b);
    EXPECT_EQ(p.FILETYPE, 1);
    EXPECT_EQ(p.ICO_IMAGEINDEX, 0);
    EXPECT_EQ(p.CUR_XHOTSPOT, 0);
    EXPECT_TRUE(p.PNG_INTERLACED);
    EXPECT_EQ(p.PNG_COMPRESSION, 7);
}

TEST(ParamsStream, TruncatedStreamKeepsTheRest)
{
    TIOParamsVals a;
    FillStreamed(a);
    const std::string bytes = Saved(a);
    // Cut inside the fixed-size items after the GIF strings.
    TIOParamsVals b;
    b.JPEG_QUALITY = 11;
    b.RAW_CAMERA = "mine";
    // Six bytes of "GIF87a" and then 9 more cover the image index, the x position 11 and one byte
    // of the y position. Loading stops there without an error, and later fields keep this record's
    // values.
    const size_t cut = bytes.find("GIF87a") + 6 + 9;
    EXPECT_NO_THROW(Load(b, bytes.substr(0, cut)));
    EXPECT_EQ(b.GIF_VERSION, "GIF87a");
    EXPECT_EQ(b.GIF_XPOS, 11);
    EXPECT_EQ(b.JPEG_QUALITY, 11);
    EXPECT_EQ(b.RAW_CAMERA, "mine");
    EXPECT_NO_THROW(Load(b, ""));
}

TEST(ParamsStream, HostileCountsAndLengthsRefused)
{
    const std::string good = [] {
        TIOParamsVals a;
        FillStreamed(a);
        return Saved(a);
    }();
    // Overwrites the four bytes at the given offset with v, low byte first.
    auto patched = [&](size_t at, int32_t v) {
        std::string s = good;
        for (int i = 0; i < 4; ++i)
            s[at + i] = char(uint32_t(v) >> (8 * i));
        return s;
    };
    // The name length sits right after the 4-byte version.
    const size_t nameLen = 4;
    // Version 4 + name length 4 + "/tmp/x.tif" 10 + file type 4 + six ints 24 = 46.
    const size_t paletteCount = 4 + 4 + 10 + 4 + 24;
    // The length prefix is the four bytes before the first "doc".
    const size_t docName = good.find("doc") - 4;
    // Found as a length of 5 followed by the first two profile bytes.
    const size_t profileLen = good.find(std::string("\x05\0\0\0\x01\x02", 6));
    ASSERT_NE(profileLen, std::string::npos);
    // The comment list count of 2 is followed by the first string's length of 3 and "one".
    const size_t comments = good.find(std::string("\x02\0\0\0\x03\0\0\0one", 10));
    ASSERT_NE(comments, std::string::npos);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"negative version", patched(0, -1)},
        {"negative name length", patched(nameLen, -5)},
        {"name past the end", patched(nameLen, 0x7FFFFFFF)},
        {"huge palette", patched(paletteCount, 0x40000000)},
        {"negative palette", patched(paletteCount, -1)},
        {"string past the end", patched(docName, int32_t(good.size()))},
        {"huge list count", patched(comments, 0x7FFFFFF0)},
        {"negative profile length", patched(profileLen, -2)},
        {"profile past the end", patched(profileLen, 0x10000000)},
    };
    // A fresh record per case; each patched stream must raise EReadError.
    for (const auto& c : cases) {
        TIOParamsVals p;
        EXPECT_THROW(Load(p, c.bytes), EReadError) << c.what;
    }
}

TEST(ParamsStream, FileSaveAndLoad)
{
    char dir[] = "/tmp/dc-params-dir-XXXXXX";
    // A private folder keeps the missing-file and missing-subfolder paths under the test's
    // control.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string name = std::string(dir) + "/p.bin";
    TIOParamsVals a;
    FillStreamed(a);
    a.SaveToFile(name);
    TIOParamsVals b;
    b.LoadFromFile(name);
    EXPECT_EQ(Saved(b), Saved(a));
    // A missing file throws EFOpenError.
    EXPECT_THROW(b.LoadFromFile(std::string(dir) + "/missing.bin"), EFOpenError);
    // A save that cannot happen leaves nothing half-written behind.
    EXPECT_THROW(a.SaveToFile(std::string(dir) + "/no/such/folder/p.bin"), Exception);
    unlink(name.c_str());
    rmdir(dir);
}

}  // namespace
