// Text access to the parameters record by key.
#include <QDate>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "imaging/core/ieutils_misc.h"
#include "imaging/core/ieutils_values.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Strings.h"

namespace {

// Each kind fixes how GetProperty formats and SetProperty parses the member a key points at. The
// pointer is cast without any check, so the member's type must match the kind: Int is int32_t,
// Byte is uint8_t, both bool kinds are bool, Color is TRGB, Double is double, Str is std::string
// and Date is TDateTime.
enum class TKeyKind : uint8_t {
    Int,       // decimal; text that is no number gives the key's own default
    Byte,      // the low byte of the number
    BoolNum,   // 0 or 1; anything else leaves the field alone
    BoolText,  // "1", "TRUE" or "T" in any case; anything else is false
    Color,     // "r,g,b"
    // Text that is no number gives 0.
    Double,
    // Stored as given, once control characters are removed.
    Str,
    // Text that does not parse leaves the field as it was.
    Date,      // the user's short date format
};

// One row per key. Name must be upper case, because the incoming key is upper-cased before it is
// compared. Field maps a record to the address of the member the key reads and writes.
struct TKeyDef {
    const char* Name;
    TKeyKind Kind;
    void* (*Field)(TIOParamsVals&);
    // What Int and Byte keys store when the text is no number. For example, WIDTH set to "abc"
    // becomes 1.
    int32_t BadDefault = 0;
    // SetProperty ignores read-only keys, while GetProperty still reports them.
    bool ReadOnly = false;
    // The fan-out setter for the keys that have one.
    void (*SetInt)(TIOParamsVals&, int32_t) = nullptr;
    // Used only by BoolText rows. Likewise SetInt is used only by Int rows and SetDouble only by
    // Double rows, so a setter on a row of another kind would never be called.
    void (*SetBool)(TIOParamsVals&, bool) = nullptr;
    void (*SetDouble)(TIOParamsVals&, double) = nullptr;
};

// The lambda captures nothing, so it converts to the plain function pointer that TKeyDef::Field
// needs.
#define IE_FIELD(F) [](TIOParamsVals& p) -> void* { return &p.F; }
// #F turns the member name into the key text, so a key's name and its member's name are always the
// same.
#define IE_KEY(F, Kind) TKeyDef{#F, TKeyKind::Kind, IE_FIELD(F)}
#define IE_INT(F, Default) TKeyDef{#F, TKeyKind::Int, IE_FIELD(F), Default}
// Read-only rows. They keep BadDefault at 0 because SetProperty never reaches them.
#define IE_GET(F, Kind) TKeyDef{#F, TKeyKind::Kind, IE_FIELD(F), 0, true}
// The setter replaces the direct store. Several keys share SetImageIndex, so IMAGEINDEX,
// TIFF_IMAGEINDEX, GIF_IMAGEINDEX, DCX_IMAGEINDEX, ICO_IMAGEINDEX and CUR_IMAGEINDEX all go
// through it.
#define IE_INT_SET(F, Default, Setter) \
    TKeyDef{#F, TKeyKind::Int, IE_FIELD(F), Default, false, [](TIOParamsVals& p, int32_t v) { p.Setter(v); }}
#define IE_BOOL_SET(F, Setter)                                                          \
    TKeyDef{#F, TKeyKind::BoolText, IE_FIELD(F), 0, false, nullptr,                    \
            [](TIOParamsVals& p, bool v) { p.Setter(v); }}
#define IE_DOUBLE_SET(F, Setter)                                                        \
    TKeyDef{#F, TKeyKind::Double, IE_FIELD(F), 0, false, nullptr, nullptr,             \
            [](TIOParamsVals& p, double v) { p.Setter(v); }}

// In the order of comparison; palette entries are checked between DPIY and
// COLORMAPCOUNT.
const TKeyDef kKeys[] = {
    IE_GET(FILENAME, Str),
    IE_GET(FILETYPE, Int),
    IE_INT(BITSPERSAMPLE, 8),
    IE_INT(SAMPLESPERPIXEL, 8),
    IE_INT(WIDTH, 1),
    IE_INT(HEIGHT, 1),
    IE_INT_SET(DPIX, 1, SetDpiX),
    IE_INT_SET(DPIY, 1, SetDpiY),
    IE_GET(COLORMAPCOUNT, Int),
    IE_INT_SET(IMAGEINDEX, 0, SetImageIndex),
    IE_INT_SET(IMAGECOUNT, 0, SetImageCount),
    IE_BOOL_SET(GETTHUMBNAIL, SetGetThumbnail),
    IE_KEY(ISNATIVEPIXELFORMAT, BoolText),

    IE_KEY(TIFF_COMPRESSION, Byte),
    IE_INT_SET(TIFF_IMAGEINDEX, 0, SetImageIndex),
    IE_GET(TIFF_IMAGECOUNT, Int),
    IE_KEY(TIFF_PHOTOMETINTEPRET, Byte),
    IE_KEY(TIFF_PLANARCONF, Int),
    IE_KEY(TIFF_XPOS, Int),
    IE_KEY(TIFF_YPOS, Int),
    IE_KEY(TIFF_DOCUMENTNAME, Str),
    IE_KEY(TIFF_IMAGEDESCRIPTION, Str),
    IE_KEY(TIFF_PAGENAME, Str),
    IE_KEY(TIFF_PAGENUMBER, Int),
    IE_KEY(TIFF_PAGECOUNT, Int),
    IE_INT_SET(TIFF_ORIENTATION, 1, SetTIFF_Orientation),
    IE_KEY(TIFF_ENABLEADJUSTORIENTATION, BoolText),
    IE_KEY(TIFF_JPEGQUALITY, Int),
    IE_KEY(TIFF_JPEGCOLORSPACE, Byte),
    IE_INT(TIFF_FILLORDER, 1),
    IE_INT_SET(DCX_IMAGEINDEX, 0, SetImageIndex),

    IE_KEY(GIF_VERSION, Str),
    IE_INT_SET(GIF_IMAGEINDEX, 0, SetImageIndex),
    IE_GET(GIF_IMAGECOUNT, Int),
    IE_KEY(GIF_XPOS, Int),
    IE_KEY(GIF_YPOS, Int),
    IE_KEY(GIF_DELAYTIME, Int),
    IE_KEY(GIF_TRANSPARENT, BoolNum),
    IE_KEY(GIF_TRANSPCOLOR, Color),
    IE_KEY(GIF_INTERLACED, BoolNum),
    IE_KEY(GIF_WINWIDTH, Int),
    IE_KEY(GIF_WINHEIGHT, Int),
    IE_KEY(GIF_BACKGROUND, Color),
    IE_KEY(GIF_RATIO, Int),

    IE_KEY(JPEG_COLORSPACE, Byte),
    IE_KEY(JPEG_QUALITY, Int),
    IE_KEY(JPEG_DCTMETHOD, Byte),
    IE_KEY(JPEG_OPTIMALHUFFMAN, BoolNum),
    IE_KEY(JPEG_SMOOTH, Int),
    IE_KEY(JPEG_PROGRESSIVE, BoolNum),
    IE_KEY(JPEG_SCALE, Byte),
    IE_KEY(JPEG_SCALE_USED, Int),
    IE_KEY(JPEG_WARNINGTOT, Int),
    IE_KEY(JPEG_WARNINGCODE, Int),
    IE_KEY(JPEG_ORIGINALWIDTH, Int),
    IE_KEY(JPEG_ORIGINALHEIGHT, Int),
    IE_KEY(JPEG_ENABLEADJUSTORIENTATION, BoolText),
    IE_BOOL_SET(JPEG_GETEXIFTHUMBNAIL, SetJPEG_GetExifThumbnail),

    IE_KEY(J2000_COLORSPACE, Byte),
    IE_KEY(J2000_RATE, Double),
    IE_KEY(J2000_SCALABLEBY, Byte),

    IE_KEY(PCX_VERSION, Int),
    IE_KEY(PCX_COMPRESSION, Byte),
    IE_KEY(BMP_VERSION, Byte),
    IE_KEY(BMP_COMPRESSION, Byte),

    IE_INT_SET(ICO_IMAGEINDEX, 0, SetImageIndex),
    IE_INT_SET(CUR_IMAGEINDEX, 0, SetImageIndex),
    IE_KEY(ICO_BACKGROUND, Color),
    IE_KEY(CUR_BACKGROUND, Color),
    IE_KEY(CUR_XHOTSPOT, Int),
    IE_KEY(CUR_YHOTSPOT, Int),

    IE_KEY(PNG_INTERLACED, BoolNum),
    IE_KEY(PNG_BACKGROUND, Color),
    IE_KEY(PNG_FILTER, Byte),
    IE_INT(PNG_COMPRESSION, 1),

    IE_KEY(TGA_XPOS, Int),
    IE_KEY(TGA_YPOS, Int),
    IE_KEY(TGA_COMPRESSED, BoolNum),
    IE_KEY(TGA_DESCRIPTOR, Str),
    IE_KEY(TGA_AUTHOR, Str),
    IE_KEY(TGA_DATE, Date),
    IE_KEY(TGA_IMAGENAME, Str),
    IE_KEY(TGA_BACKGROUND, Color),
    IE_KEY(TGA_ASPECTRATIO, Double),
    IE_KEY(TGA_GAMMA, Double),
    IE_KEY(TGA_GRAYLEVEL, BoolNum),

    IE_INT(PS_PAPERWIDTH, 595),
    IE_INT(PS_PAPERHEIGHT, 842),
    IE_KEY(PS_COMPRESSION, Byte),
    IE_KEY(PS_TITLE, Str),
    IE_INT(PDF_PAPERWIDTH, 595),
    IE_INT(PDF_PAPERHEIGHT, 842),
    IE_KEY(PDF_COMPRESSION, Byte),
    IE_KEY(PDF_TITLE, Str),
    IE_KEY(PDF_AUTHOR, Str),
    IE_KEY(PDF_SUBJECT, Str),
    IE_KEY(PDF_KEYWORDS, Str),
    IE_KEY(PDF_CREATOR, Str),
    IE_KEY(PDF_PRODUCER, Str),

    IE_KEY(RAW_HALFSIZE, BoolText),
    IE_KEY(RAW_GAMMA, Double),
    IE_KEY(RAW_BRIGHT, Double),
    IE_KEY(RAW_REDSCALE, Double),
    IE_KEY(RAW_BLUESCALE, Double),
    IE_KEY(RAW_QUICKINTERPOLATE, BoolText),
    IE_KEY(RAW_USEAUTOWB, BoolText),
    IE_KEY(RAW_USECAMERAWB, BoolText),
    IE_KEY(RAW_FOURCOLORRGB, BoolText),
    IE_KEY(RAW_CAMERA, Str),
    IE_BOOL_SET(RAW_GETEXIFTHUMBNAIL, SetRAW_GetExifThumbnail),
    IE_KEY(RAW_AUTOADJUSTCOLORS, BoolText),

    IE_KEY(MEDIAFILE_FRAMECOUNT, Int),
    IE_KEY(MEDIAFILE_FRAMEDELAYTIME, Int),

    IE_KEY(EXIF_HASEXIF, BoolText),
    IE_KEY(EXIF_IMAGEDESCRIPTION, Str),
    IE_KEY(EXIF_MAKE, Str),
    IE_KEY(EXIF_MODEL, Str),
    IE_INT_SET(EXIF_ORIENTATION, 0, SetEXIF_Orientation),
    IE_DOUBLE_SET(EXIF_XRESOLUTION, SetEXIF_XResolution),
    IE_DOUBLE_SET(EXIF_YRESOLUTION, SetEXIF_YResolution),
    IE_KEY(EXIF_RESOLUTIONUNIT, Int),
    IE_KEY(EXIF_SOFTWARE, Str),
    IE_KEY(EXIF_DATETIME, Str),
    IE_KEY(EXIF_COPYRIGHT, Str),
    IE_KEY(EXIF_EXPOSURETIME, Double),
    IE_KEY(EXIF_FNUMBER, Double),
    IE_KEY(EXIF_EXPOSUREPROGRAM, Int),
    IE_KEY(EXIF_EXIFVERSION, Str),
    IE_KEY(EXIF_DATETIMEORIGINAL, Str),
    IE_KEY(EXIF_DATETIMEDIGITIZED, Str),
    IE_KEY(EXIF_COMPRESSEDBITSPERPIXEL, Double),
    IE_KEY(EXIF_SHUTTERSPEEDVALUE, Double),
    IE_KEY(EXIF_APERTUREVALUE, Double),
    IE_KEY(EXIF_BRIGHTNESSVALUE, Double),
    IE_KEY(EXIF_EXPOSUREBIASVALUE, Double),
    IE_KEY(EXIF_MAXAPERTUREVALUE, Double),
    IE_KEY(EXIF_SUBJECTDISTANCE, Double),
    IE_KEY(EXIF_METERINGMODE, Int),
    IE_KEY(EXIF_LIGHTSOURCE, Int),
    IE_KEY(EXIF_FLASH, Int),
    IE_KEY(EXIF_FOCALLENGTH, Double),
    IE_KEY(EXIF_SUBSECTIME, Str),
    IE_KEY(EXIF_SUBSECTIMEORIGINAL, Str),
    IE_KEY(EXIF_SUBSECTIMEDIGITIZED, Str),
    IE_KEY(EXIF_FLASHPIXVERSION, Str),
    IE_KEY(EXIF_COLORSPACE, Int),
    IE_KEY(EXIF_EXIFIMAGEWIDTH, Int),
    IE_KEY(EXIF_EXIFIMAGEHEIGHT, Int),
    IE_KEY(EXIF_RELATEDSOUNDFILE, Str),
    IE_KEY(EXIF_FOCALPLANEXRESOLUTION, Double),
    IE_KEY(EXIF_FOCALPLANEYRESOLUTION, Double),
    IE_KEY(EXIF_FOCALPLANERESOLUTIONUNIT, Int),
    IE_KEY(EXIF_EXPOSUREINDEX, Double),
    IE_KEY(EXIF_SENSINGMETHOD, Int),
    IE_KEY(EXIF_FILESOURCE, Int),
    IE_KEY(EXIF_SCENETYPE, Int),
    IE_KEY(EXIF_USERCOMMENT, Str),
    IE_KEY(EXIF_USERCOMMENTCODE, Str),
};

#undef IE_FIELD
#undef IE_KEY
#undef IE_INT
#undef IE_GET
#undef IE_INT_SET
#undef IE_BOOL_SET
#undef IE_DOUBLE_SET

// The prefix of palette keys. The rest of the key is the entry number.
constexpr std::string_view kColorMapItem = "COLORMAPITEM";
// What GetProperty returns for a key that is neither in the table, nor FILETYPESTR, nor a palette
// key.
constexpr const char* kInvalidProperty = "INVALID PROPERTY";

// A linear scan that returns the first row whose name equals the key, so a duplicate name would
// hide any later row. The key must already be normalized, and the pointer refers into the static
// table.
const TKeyDef* FindKey(const std::string& Key)
{
    for (const TKeyDef& k : kKeys)
        if (Key == k.Name)
            return &k;
    return nullptr;
}

std::string NormalizedKey(const std::string& Key)
{
    // Control characters are dropped before upper-casing, so "Width" and "WIDTH" find the same
    // row.
    return UpperCase(IERemoveCtrlChars(Key));
}

// The palette entry a "COLORMAPITEMn" key names, or -1 when the key is no
// such key. The number reads 0 when it is no number.
int32_t ColorMapItemIndex(const std::string& Key)
{
    // compare returns 0 only when the key begins with the whole prefix; a key shorter than the
    // prefix compares unequal. For example, "COLORMAPITEM12" gives 12, "COLORMAPITEM" gives 0, and
    // "COLORMAPITEM-4" is clamped by max to 0.
    if (Key.compare(0, kColorMapItem.size(), kColorMapItem) != 0)
        return -1;
    return std::max(0, StrToIntDef(std::string_view(Key).substr(kColorMapItem.size()), 0));
}

// "r,g,b": parts trimmed; a part that is no number reads 0, a missing part
// stays 0; each keeps its low byte.
TRGB TextToColor(const std::string& Text)
{
    // Starts at zero, so a part the text never reaches stays 0.
    int32_t v[3] = {0, 0, 0};
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t comma = Text.find(',', start);
        // With no further comma, the part runs to the end of the text.
        const std::string part = Text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // For example, " 10, 20 ,30" gives 10, 20, 30, and "255,x" gives 255, 0, 0.
        v[i] = StrToIntDef(Trim(part), 0);
        // The last part has been read. Text after a third comma is never looked at, so "1,2,3,4"
        // reads as 1, 2, 3.
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // The parts fill TRGB's members in reverse order, third part first. The cast keeps only the
    // low byte, so 256 becomes 0 and -1 becomes 255.
    return TRGB{static_cast<uint8_t>(v[2]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[0])};
}

// The locale's short date form, with a four-digit year so that the text reads
// back as the same date.
QString ShortDateFormat()
{
    // Uses the default locale, the same one that DateToText and TextToDate format and parse with.
    QString f = QLocale().dateFormat(QLocale::ShortFormat);
    // A two-digit year pattern is widened, so "M/d/yy" becomes "M/d/yyyy" and the century is not
    // lost when the text is parsed back.
    if (!f.contains(QLatin1String("yyyy")))
        f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return f;
}

// The day the conversions below count from: a TDateTime's whole part is the number of days after
// it.
const QDate kDateBase(1899, 12, 30);

std::string DateToText(TDateTime D)
{
    // floor drops the time of day and rounds negative values toward the earlier day. For example,
    // 2.75 gives 1 Jan 1900, and -0.5 gives 29 Dec 1899.
    const QDate d = kDateBase.addDays(static_cast<qint64>(std::floor(D)));
    return QLocale().toString(d, ShortDateFormat()).toStdString();
}

bool TextToDate(const std::string& Text, TDateTime& D)
{
    // Parses with the same format DateToText writes, so text it produced reads back as the same
    // day.
    const QDate d = QLocale().toDate(QString::fromStdString(Trim(Text)), ShortDateFormat());
    // D is left untouched on failure.
    if (!d.isValid())
        return false;
    // Stores whole days only, so any time part becomes 0. For example, 2 Jan 1900 gives 3.
    D = static_cast<double>(kDateBase.daysTo(d));
    return true;
}

}  // namespace

// Lookup order: FILETYPESTR first, then the table, then palette keys, and finally
// kInvalidProperty.
std::string TIOParamsVals::GetProperty(const std::string& Prop) const
{
    const std::string key = NormalizedKey(Prop);
    // Field takes a non-const record. The pointer it returns is only read here.
    auto& self = const_cast<TIOParamsVals&>(*this);
    // FILETYPESTR has no table row. It is computed by GetFileTypeStr and cannot be set.
    if (key == "FILETYPESTR")
        return GetFileTypeStr();
    if (const TKeyDef* k = FindKey(key)) {
        void* f = k->Field(self);
        switch (k->Kind) {
        case TKeyKind::Int: return IntToStr(*static_cast<int32_t*>(f));
        // Shown unsigned, from 0 to 255.
        case TKeyKind::Byte: return IntToStr(*static_cast<uint8_t*>(f));
        case TKeyKind::BoolNum:
        // Both bool kinds are reported the same way. They differ only in how SetProperty parses
        // them.
        case TKeyKind::BoolText: return IEbool2str(*static_cast<bool*>(f));
        case TKeyKind::Color: return IErgb2str(*static_cast<TRGB*>(f));
        case TKeyKind::Double: return IEFloatToStr(*static_cast<double*>(f));
        case TKeyKind::Str: return *static_cast<std::string*>(f);
        case TKeyKind::Date: return DateToText(*static_cast<TDateTime*>(f));
        }
    }
    // Reached only when no row matched, so a key named in the table never counts as a palette key.
    const int32_t item = ColorMapItemIndex(key);
    if (item >= 0)
        return item < COLORMAPCOUNT && COLORMAP ? IErgb2str(COLORMAP[item]) : std::string();
    return kInvalidProperty;
}

// Keys that are unknown, read-only, or refer to palette entries past the end are ignored without
// error.
void TIOParamsVals::SetProperty(const std::string& Prop, const std::string& Value)
{
    const std::string key = NormalizedKey(Prop);
    // Control characters are dropped from the value as well as the key.
    const std::string value = IERemoveCtrlChars(Value);
    const TKeyDef* k = FindKey(key);
    if (!k) {
        const int32_t item = ColorMapItemIndex(key);
        // Only writes an existing entry; the palette never grows here.
        if (item >= 0 && item < COLORMAPCOUNT && COLORMAP)
            COLORMAP[item] = TextToColor(value);
        return;
    }
    if (k->ReadOnly)
        return;
    void* f = k->Field(*this);
    switch (k->Kind) {
    case TKeyKind::Int: {
        // For example, DPIX set to "abc" passes 1 to SetDpiX.
        const int32_t v = StrToIntDef(value, k->BadDefault);
        if (k->SetInt)
            k->SetInt(*this, v);
        else
            *static_cast<int32_t*>(f) = v;
        break;
    }
    case TKeyKind::Byte:
        *static_cast<uint8_t*>(f) = static_cast<uint8_t>(StrToIntDef(value, k->BadDefault));
        break;
    case TKeyKind::BoolNum: {
        int32_t v;
        // Only exactly 0 or 1 changes the field. "2" and "yes" leave it as it was.
        if (TryStrToInt(value, v) && (v == 0 || v == 1))
            *static_cast<bool*>(f) = v == 1;
        break;
    }
    case TKeyKind::BoolText: {
        const bool v = IEstr2bool(value);
        if (k->SetBool)
            k->SetBool(*this, v);
        else
            *static_cast<bool*>(f) = v;
        break;
    }
    case TKeyKind::Color: *static_cast<TRGB*>(f) = TextToColor(value); break;
    case TKeyKind::Double: {
        // Unlike Int keys, there is no per-key default here.
        const double v = IEStrToFloatDef(value, 0);
        if (k->SetDouble)
            k->SetDouble(*this, v);
        else
            *static_cast<double*>(f) = v;
        break;
    }
    case TKeyKind::Str: *static_cast<std::string*>(f) = value; break;
    // A date that does not parse leaves the field unchanged; the return value is not checked.
    case TKeyKind::Date: TextToDate(value, *static_cast<TDateTime*>(f)); break;
    }
}
