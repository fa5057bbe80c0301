/*
 * Builds, resets and copies the image-file parameter record. Two field lists expanded by macros do
 * the bulk work: SetDefaultParams copies the plain list from one pristine record built from the
 * declarations, ResetEXIF clears the EXIF list, and Assign copies both. Fields with fan-out, owned
 * containers or owner callbacks are then handled by hand, after the lists. The fan-out setters
 * keep related fields equal and pass resolutions on to the owner, while the ICC profiles and
 * annotations are made on first request. GetFileTypeStr joins the registry's type name with a
 * detail read from the format's own fields.
 */
#include "imaging/format/vivezuzio_params.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "imaging/core/ieannot.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieicc.h"
#include "imaging/core/ieiptc.h"
#include "imaging/core/iemarkers.h"
#include "imaging/core/ietags.h"
#include "imaging/format/ieview_defaults.h"
#include "platform/base/Numbers.h"

namespace {

// Copies one listed field: built-in arrays such as ICO_SIZETABLE or the EXIF arrays cannot be
// assigned, so they are copied element by element, and everything else uses its own assignment.
template <typename T>
void CopyField(T& Dest, const T& Source)
{
    if constexpr (std::is_array_v<T>)
        std::copy(std::begin(Source), std::end(Source), std::begin(Dest));
    else
        Dest = Source;
}

// Returns one listed field to its value-initialised state: 0, false, empty text, or every array
// element zeroed, which is what ResetEXIF leaves behind.
template <typename T>
void ClearField(T& Field)
{
    if constexpr (std::is_array_v<T>)
        std::fill(std::begin(Field), std::end(Field), std::remove_extent_t<T>{});
    else
        Field = T{};
}

// Fields that the defaults take from the declarations and Assign copies as
// they are; those with fan-out, ownership or other rules are handled by hand.
#define IE_PARAMS_PLAIN_FIELDS(X)                                                                           \
    X(FILENAME) X(FILETYPE) X(BITSPERSAMPLE) X(SAMPLESPERPIXEL) X(IMAGECOUNT) X(GETTHUMBNAIL)                \
    X(TIFF_COMPRESSION) X(TIFF_IMAGECOUNT) X(TIFF_PHOTOMETINTEPRET) X(TIFF_PLANARCONF) X(TIFF_XPOS)         \
    X(TIFF_YPOS) X(TIFF_DOCUMENTNAME) X(TIFF_IMAGEDESCRIPTION) X(TIFF_PAGENAME) X(TIFF_PAGENUMBER)          \
    X(TIFF_PAGECOUNT) X(TIFF_ENABLEADJUSTORIENTATION) X(TIFF_JPEGQUALITY) X(TIFF_JPEGCOLORSPACE)            \
    X(TIFF_FILLORDER)                                                                                       \
    X(GIF_VERSION) X(GIF_IMAGECOUNT) X(GIF_XPOS) X(GIF_YPOS) X(GIF_DELAYTIME) X(GIF_TRANSPARENT)            \
    X(GIF_TRANSPCOLOR) X(GIF_INTERLACED) X(GIF_WINWIDTH) X(GIF_WINHEIGHT) X(GIF_BACKGROUND) X(GIF_RATIO)    \
    X(GIF_DISPOSAL) X(GIF_COMMENTLIST)                                                                      \
    X(JPEG_COLORSPACE) X(JPEG_QUALITY) X(JPEG_DCTMETHOD) X(JPEG_OPTIMALHUFFMAN) X(JPEG_SMOOTH)              \
    X(JPEG_PROGRESSIVE) X(JPEG_SCALE) X(JPEG_SCALE_USED) X(JPEG_ORIGINALWIDTH) X(JPEG_ORIGINALHEIGHT)       \
    X(JPEG_ENABLEADJUSTORIENTATION)                                                                         \
    X(J2000_COLORSPACE) X(J2000_RATE) X(J2000_SCALABLEBY)                                                   \
    X(PCX_VERSION) X(PCX_COMPRESSION) X(BMP_VERSION) X(BMP_COMPRESSION)                                     \
    X(ICO_BACKGROUND) X(CUR_BACKGROUND) X(CUR_XHOTSPOT) X(CUR_YHOTSPOT) X(ICO_SIZETABLE)                    \
    X(ICO_BITCOUNTTABLE)                                                                                    \
    X(PNG_INTERLACED) X(PNG_BACKGROUND) X(PNG_FILTER) X(PNG_COMPRESSION) X(PNG_TEXTKEYLIST)                 \
    X(PNG_TEXTVALUELIST)                                                                                    \
    X(TGA_XPOS) X(TGA_YPOS) X(TGA_COMPRESSED) X(TGA_DESCRIPTOR) X(TGA_AUTHOR) X(TGA_IMAGENAME)              \
    X(TGA_DATE) X(TGA_BACKGROUND) X(TGA_ASPECTRATIO) X(TGA_GAMMA) X(TGA_GRAYLEVEL)                          \
    X(PXM_COMMENTLIST)                                                                                      \
    X(PS_PAPERWIDTH) X(PS_PAPERHEIGHT) X(PS_COMPRESSION) X(PS_TITLE) X(PDF_PAPERWIDTH) X(PDF_PAPERHEIGHT)   \
    X(PDF_COMPRESSION) X(PDF_TITLE) X(PDF_AUTHOR) X(PDF_SUBJECT) X(PDF_KEYWORDS) X(PDF_CREATOR)             \
    X(PDF_PRODUCER)                                                                                         \
    X(RAW_HALFSIZE) X(RAW_GAMMA) X(RAW_BRIGHT) X(RAW_REDSCALE) X(RAW_BLUESCALE) X(RAW_QUICKINTERPOLATE)     \
    X(RAW_USEAUTOWB) X(RAW_USECAMERAWB) X(RAW_FOURCOLORRGB) X(RAW_CAMERA) X(RAW_GETEXIFTHUMBNAIL)           \
    X(RAW_AUTOADJUSTCOLORS)                                                                                 \
    X(RAWPIXELS_CHANNELORDER) X(RAWPIXELS_PLANES) X(RAWPIXELS_ROWALIGN) X(RAWPIXELS_HEADERSIZE)             \
    X(AVI_FRAMECOUNT) X(AVI_FRAMEDELAYTIME)

// The EXIF set: cleared by ResetEXIF, copied by Assign.
#define IE_PARAMS_EXIF_FIELDS(X)                                                                            \
    X(EXIF_HASEXIF) X(EXIF_IMAGEDESCRIPTION) X(EXIF_MAKE) X(EXIF_MODEL) X(EXIF_ORIENTATION)                 \
    X(EXIF_XRESOLUTION) X(EXIF_YRESOLUTION) X(EXIF_RESOLUTIONUNIT) X(EXIF_SOFTWARE) X(EXIF_ARTIST)          \
    X(EXIF_DATETIME) X(EXIF_WhitePoint) X(EXIF_PrimaryChromaticities) X(EXIF_YCbCrCoefficients)             \
    X(EXIF_YCBCRPOSITIONING) X(EXIF_ReferenceBlackWhite) X(EXIF_COPYRIGHT) X(EXIF_EXPOSURETIME)             \
    X(EXIF_FNUMBER) X(EXIF_EXPOSUREPROGRAM) X(EXIF_ISOSpeedRatings) X(EXIF_EXIFVERSION)                     \
    X(EXIF_DATETIMEORIGINAL) X(EXIF_DATETIMEDIGITIZED) X(EXIF_COMPRESSEDBITSPERPIXEL)                       \
    X(EXIF_SHUTTERSPEEDVALUE) X(EXIF_APERTUREVALUE) X(EXIF_BRIGHTNESSVALUE) X(EXIF_EXPOSUREBIASVALUE)       \
    X(EXIF_MAXAPERTUREVALUE) X(EXIF_SUBJECTDISTANCE) X(EXIF_METERINGMODE) X(EXIF_LIGHTSOURCE)               \
    X(EXIF_FLASH) X(EXIF_FOCALLENGTH) X(EXIF_SUBSECTIME) X(EXIF_SUBSECTIMEORIGINAL)                         \
    X(EXIF_SUBSECTIMEDIGITIZED) X(EXIF_FLASHPIXVERSION) X(EXIF_COLORSPACE) X(EXIF_EXIFIMAGEWIDTH)           \
    X(EXIF_EXIFIMAGEHEIGHT) X(EXIF_RELATEDSOUNDFILE) X(EXIF_FOCALPLANEXRESOLUTION)                          \
    X(EXIF_FOCALPLANEYRESOLUTION) X(EXIF_FOCALPLANERESOLUTIONUNIT) X(EXIF_EXPOSUREINDEX)                    \
    X(EXIF_SENSINGMETHOD) X(EXIF_FILESOURCE) X(EXIF_SCENETYPE) X(EXIF_USERCOMMENT) X(EXIF_USERCOMMENTCODE)  \
    X(EXIF_XPTITLE) X(EXIF_XPCOMMENT) X(EXIF_XPAUTHOR) X(EXIF_XPKEYWORDS) X(EXIF_XPSUBJECT)

// The JPEG APP1 marker code, the segment that carries EXIF data; ResetEXIF looks it up in
// JPEG_MARKERS.
constexpr uint8_t kAPP1 = 0xE1;

// The EXIF arrays' accessors: an index outside the array reads 0 and
// writes nothing.
template <typename T, size_t N>
T ArrayGet(const T (&Array)[N], int32_t Index)
{
    // Example: EXIF_WhitePoint has 2 entries, so index 2 or -1 returns 0.0.
    return Index >= 0 && static_cast<size_t>(Index) < N ? Array[Index] : T{};
}

template <typename T, size_t N>
void ArraySet(T (&Array)[N], int32_t Index, T Value)
{
    if (Index >= 0 && static_cast<size_t>(Index) < N)
        Array[Index] = Value;
}

}  // namespace

// The single pristine record, built on the first call as a function-local static and then shared
// read-only by every SetDefaultParams.
const TIOParamsVals& TIOParamsVals::Pristine()
{
    static const TIOParamsVals pristine(PristineTag{});
    return pristine;
}

// Keeps the declared initialisers and adds only the first icon entry (64 by 64, 8 bits), leaving
// the other 15 at zero. JPEG_MARKERS, EXIF_TAGS and IPTC_ITEMS stay null, so SetDefaultParams,
// ResetEXIF and Assign, which dereference them, must never run on this record.
TIOParamsVals::TIOParamsVals(PristineTag) : FOwner(nullptr)
{
    ICO_SIZETABLE[0] = {64, 64};
    ICO_BITCOUNTTABLE[0] = 8;
}

// The three owned containers are created before SetDefaultParams runs, because it clears them
// through their pointers.
TIOParamsVals::TIOParamsVals(TIOParamsOwner* Owner)
    : JPEG_MARKERS(std::make_unique<TIEMarkerList>()),
      EXIF_TAGS(std::make_unique<TIETagsHandler>()),
      IPTC_ITEMS(std::make_unique<TIEIPTCInfoList>()),
      FOwner(nullptr)
{
    // The owner builds its record in its own constructor: it has no view and
    // no framework bitmap yet, and is not asked for them half-built.
    SetDefaultParams();
    FOwner = Owner;
    if (FOwner) {
        // These are plain assignments: the owner is not notified, and EXIF_XRESOLUTION and
        // EXIF_YRESOLUTION keep the 0 that ResetEXIF gave them. A record without an owner keeps
        // DPIX and DPIY at 0.
        DPIX = gDefaultDPIX;
        DPIY = gDefaultDPIY;
    }
}

TIOParamsVals::~TIOParamsVals() = default;

// Returns the record to its defaults. The listed plain fields come from Pristine(), the LZW hooks
// come from the process-wide Def hooks and the indices go to 0. The colour map, markers, IPTC
// items, EXIF set, annotations and both ICC profiles are emptied.
void TIOParamsVals::SetDefaultParams()
{
    const TIOParamsVals& d = Pristine();
#define IE_DEFAULT(F) CopyField(F, d.F);
    IE_PARAMS_PLAIN_FIELDS(IE_DEFAULT)
#undef IE_DEFAULT
    ISNATIVEPIXELFORMAT = false;
    // The hooks are taken from the globals, not from Pristine, whose hooks keep their null
    // initialisers; a registry that sets the globals later reaches only records that are reset
    // afterwards.
    TIFF_LZWDECOMP = DefTIFF_LZWDECOMPFUNC;
    TIFF_LZWCOMP = DefTIFF_LZWCOMPFUNC;
    GIF_LZWDECOMP = DefGIF_LZWDECOMPFUNC;
    GIF_LZWCOMP = DefGIF_LZWCOMPFUNC;
    // This is a plain copy, not SetTIFF_Orientation, so EXIF_ORIENTATION is left to ResetEXIF
    // below, which sets it to 0.
    TIFF_ORIENTATION = d.TIFF_ORIENTATION;
    JPEG_GETEXIFTHUMBNAIL = false;

    FreeColorMap();
    if (FOwner) {
        int32_t w, h;
        // Without a framework bitmap, WIDTH and HEIGHT keep whatever they held.
        if (FOwner->ParamsOwnerBitmapSize(w, h)) {
            WIDTH = w;
            HEIGHT = h;
        }
        // These calls notify the owner's view. ResetEXIF runs later and sets EXIF_XRESOLUTION and
        // EXIF_YRESOLUTION back to 0, so only DPIX and DPIY keep the default.
        SetDpiX(gDefaultDPIX);
        SetDpiY(gDefaultDPIY);
    }
    SetImageIndex(0);
    // The markers are cleared before ResetEXIF runs, so its search for an APP1 marker finds none
    // here.
    JPEG_MARKERS->Clear();
    IPTC_ITEMS->Clear();
    ResetEXIF();
    FImagingAnnot.reset();
    FInputICC.reset();
    FOutputICC.reset();
    // Replaces the pristine 0, copied with the plain fields, by the value of Date().
    TGA_DATE = Date();
}

// Clears only descriptive metadata; dimensions, resolution, format options, the colour map and the
// output profile are left as they are.
void TIOParamsVals::ResetInfo()
{
    IPTC_ITEMS->Clear();
    FImagingAnnot.reset();
    JPEG_MARKERS->Clear();
    ResetEXIF();
    GIF_COMMENTLIST.Clear();
    PNG_TEXTKEYLIST.Clear();
    PNG_TEXTVALUELIST.Clear();
    PXM_COMMENTLIST.Clear();
    TIFF_DOCUMENTNAME.clear();
    TIFF_IMAGEDESCRIPTION.clear();
    TIFF_PAGENAME.clear();
    TGA_DESCRIPTOR.clear();
    TGA_AUTHOR.clear();
    TGA_IMAGENAME.clear();
    FInputICC.reset();
}

// Every field of the EXIF list goes to 0 or empty, including EXIF_HASEXIF, EXIF_ORIENTATION and
// both EXIF resolutions, while TIFF_ORIENTATION, DPIX and DPIY are left untouched.
void TIOParamsVals::ResetEXIF()
{
#define IE_CLEAR(F) ClearField(F);
    IE_PARAMS_EXIF_FIELDS(IE_CLEAR)
#undef IE_CLEAR
    EXIF_THUMBNAIL.reset();
    EXIF_TAGS->Clear();
    EXIF_TAGS->Update();
    // A later JPEG write must not repeat the old EXIF block.
    const int32_t app1 = JPEG_MARKERS->IndexOf(kAPP1);
    if (app1 >= 0)
        JPEG_MARKERS->DeleteMarker(app1);
}

// Does nothing for a null Source or for this record itself. Example of the setter-then-restore
// order below: a source resolution of 72.5 sets DPIX to Trunc32(72.5) and tells the owner, then
// EXIF_XRESOLUTION is set back to 72.5. EXIF_THUMBNAIL is not copied here.
void TIOParamsVals::AssignEXIF(const TIOParamsVals* Source)
{
    if (!Source || Source == this)
        return;
    const TIOParamsVals& s = *Source;
    // Saved first so that the list copy below cannot change this record's presence flag.
    const bool has = EXIF_HASEXIF;
#define IE_COPY(F) CopyField(F, s.F);
    IE_PARAMS_EXIF_FIELDS(IE_COPY)
#undef IE_COPY
    EXIF_HASEXIF = has;
    EXIF_IMAGEDESCRIPTION = s.TIFF_IMAGEDESCRIPTION;
    // This also sets TIFF_ORIENTATION to the source's EXIF orientation.
    SetEXIF_Orientation(s.EXIF_ORIENTATION);
    SetEXIF_XResolution(s.EXIF_XRESOLUTION);
    SetEXIF_YResolution(s.EXIF_YRESOLUTION);
    EXIF_XRESOLUTION = s.EXIF_XRESOLUTION;
    EXIF_YRESOLUTION = s.EXIF_YRESOLUTION;
    EXIF_TAGS->Assign(s.EXIF_TAGS.get());
}

// Copies the whole record except the owner, ISNATIVEPIXELFORMAT, JPEG_WARNINGTOT, JPEG_WARNINGCODE
// and the MEDIAFILE fields; a null Source or this record itself does nothing. The plain and EXIF
// lists are copied first, then the fields handled by hand, whose setters may overwrite values just
// copied from the lists.
void TIOParamsVals::Assign(const TIOParamsVals* Source)
{
    if (!Source || Source == this)
        return;
    const TIOParamsVals& s = *Source;
#define IE_COPY(F) CopyField(F, s.F);
    IE_PARAMS_PLAIN_FIELDS(IE_COPY)
    IE_PARAMS_EXIF_FIELDS(IE_COPY)
#undef IE_COPY
    WIDTH = s.WIDTH;
    HEIGHT = s.HEIGHT;
    TIFF_LZWDECOMP = s.TIFF_LZWDECOMP;
    TIFF_LZWCOMP = s.TIFF_LZWCOMP;
    GIF_LZWDECOMP = s.GIF_LZWDECOMP;
    GIF_LZWCOMP = s.GIF_LZWCOMP;

    // A deep copy of COLORMAPCOUNT entries; a source without a map frees this record's map.
    SetColorMap(s.COLORMAP.get(), s.COLORMAPCOUNT);
    // Each container copies into the one this record already owns, so pointers to it that callers
    // hold stay pointing at this record's container.
    JPEG_MARKERS->Assign(s.JPEG_MARKERS.get());
    IPTC_ITEMS->Assign(s.IPTC_ITEMS.get());
    EXIF_TAGS->Assign(s.EXIF_TAGS.get());

    // The view follows the resolution; the EXIF values then keep their
    // fractions.
    SetDpiX(s.DPIX);
    SetDpiY(s.DPIY);
    EXIF_XRESOLUTION = s.EXIF_XRESOLUTION;
    EXIF_YRESOLUTION = s.EXIF_YRESOLUTION;
    // This also overwrites the EXIF_ORIENTATION just copied with the source's TIFF_ORIENTATION.
    SetTIFF_Orientation(s.TIFF_ORIENTATION);
    // Once per format, as the original order did: every index ends at the
    // cursor's.
    SetImageIndex(s.TIFF_IMAGEINDEX);
    SetImageIndex(s.GIF_IMAGEINDEX);
    SetImageIndex(s.DCX_IMAGEINDEX);
    SetImageIndex(s.ICO_IMAGEINDEX);
    SetImageIndex(s.CUR_IMAGEINDEX);
    // This sets GETTHUMBNAIL as well, so GETTHUMBNAIL ends equal to the source's
    // JPEG_GETEXIFTHUMBNAIL rather than to the source's own GETTHUMBNAIL.
    SetJPEG_GetExifThumbnail(s.JPEG_GETEXIFTHUMBNAIL);

    // Annotations and profiles follow the source's presence: present ones are made here if needed
    // and then filled, and absent ones are freed. A profile made here starts as a plain TIEICC,
    // not through GetOutputICC, so no sRGB profile is loaded before the copy.
    if (s.FImagingAnnot)
        GetImagingAnnot()->Assign(s.FImagingAnnot.get());
    else
        FImagingAnnot.reset();
    if (s.FInputICC) {
        if (!FInputICC)
            FInputICC = std::make_unique<TIEICC>();
        FInputICC->Assign(s.FInputICC.get());
    } else {
        FInputICC.reset();
    }
    if (s.FOutputICC) {
        if (!FOutputICC)
            FOutputICC = std::make_unique<TIEICC>();
        FOutputICC->Assign(s.FOutputICC.get());
    } else {
        FOutputICC.reset();
    }
    // Unlike the other containers, a source without a thumbnail leaves this record's thumbnail in
    // place.
    if (s.EXIF_THUMBNAIL) {
        if (!EXIF_THUMBNAIL)
            EXIF_THUMBNAIL = std::make_unique<TIEBitmap>();
        EXIF_THUMBNAIL->Assign(s.EXIF_THUMBNAIL.get());
    }
}

// Copies only the encoding choices (sample layout, compression, quality, colour space, interlacing
// and the LZW hooks); dimensions, resolution, metadata and indices stay as they are. A null Source
// or this record itself does nothing.
void TIOParamsVals::AssignCompressionInfo(const TIOParamsVals* Source)
{
    if (!Source || Source == this)
        return;
    const TIOParamsVals& s = *Source;
    BITSPERSAMPLE = s.BITSPERSAMPLE;
    SAMPLESPERPIXEL = s.SAMPLESPERPIXEL;
    TIFF_COMPRESSION = s.TIFF_COMPRESSION;
    TIFF_PHOTOMETINTEPRET = s.TIFF_PHOTOMETINTEPRET;
    TIFF_PLANARCONF = s.TIFF_PLANARCONF;
    // This also sets EXIF_ORIENTATION.
    SetTIFF_Orientation(s.TIFF_ORIENTATION);
    TIFF_LZWDECOMP = s.TIFF_LZWDECOMP;
    TIFF_LZWCOMP = s.TIFF_LZWCOMP;
    TIFF_ENABLEADJUSTORIENTATION = s.TIFF_ENABLEADJUSTORIENTATION;
    TIFF_JPEGQUALITY = s.TIFF_JPEGQUALITY;
    TIFF_JPEGCOLORSPACE = s.TIFF_JPEGCOLORSPACE;
    TIFF_FILLORDER = s.TIFF_FILLORDER;
    GIF_INTERLACED = s.GIF_INTERLACED;
    GIF_LZWDECOMP = s.GIF_LZWDECOMP;
    GIF_LZWCOMP = s.GIF_LZWCOMP;
    JPEG_COLORSPACE = s.JPEG_COLORSPACE;
    JPEG_QUALITY = s.JPEG_QUALITY;
    JPEG_DCTMETHOD = s.JPEG_DCTMETHOD;
    JPEG_OPTIMALHUFFMAN = s.JPEG_OPTIMALHUFFMAN;
    JPEG_SMOOTH = s.JPEG_SMOOTH;
    JPEG_PROGRESSIVE = s.JPEG_PROGRESSIVE;
    J2000_COLORSPACE = s.J2000_COLORSPACE;
    J2000_RATE = s.J2000_RATE;
    J2000_SCALABLEBY = s.J2000_SCALABLEBY;
    PCX_VERSION = s.PCX_VERSION;
    PCX_COMPRESSION = s.PCX_COMPRESSION;
    BMP_VERSION = s.BMP_VERSION;
    BMP_COMPRESSION = s.BMP_COMPRESSION;
    PNG_INTERLACED = s.PNG_INTERLACED;
    PNG_FILTER = s.PNG_FILTER;
    PNG_COMPRESSION = s.PNG_COMPRESSION;
    TGA_COMPRESSED = s.TGA_COMPRESSED;
    TGA_GRAYLEVEL = s.TGA_GRAYLEVEL;
}

// --- Fan-out setters ---------------------------------------------------------

void TIOParamsVals::SetDpiX(int32_t Value)
{
    // EXIF_XRESOLUTION loses any fraction here; callers that copy an exact EXIF value restore it
    // afterwards.
    DPIX = Value;
    EXIF_XRESOLUTION = Value;
    if (FOwner)
        FOwner->ParamsOwnerSetDPIX(Value);
}

void TIOParamsVals::SetDpiY(int32_t Value)
{
    DPIY = Value;
    EXIF_YRESOLUTION = Value;
    if (FOwner)
        FOwner->ParamsOwnerSetDPIY(Value);
}

void TIOParamsVals::SetDpi(int32_t Value)
{
    SetDpiX(Value);
    SetDpiY(Value);
}

// Trunc32 of Value becomes DPIX through SetDpiX, so reading EXIF_XRESOLUTION back gives that
// integer, not Value.
void TIOParamsVals::SetEXIF_XResolution(double Value)
{
    SetDpiX(Trunc32(Value));
}

void TIOParamsVals::SetEXIF_YResolution(double Value)
{
    SetDpiY(Trunc32(Value));
}

// Every per-format index moves together; a codec that writes one of them directly leaves the
// others behind.
void TIOParamsVals::SetImageIndex(int32_t Value)
{
    IMAGEINDEX = Value;
    TIFF_IMAGEINDEX = Value;
    DCX_IMAGEINDEX = Value;
    GIF_IMAGEINDEX = Value;
    ICO_IMAGEINDEX = Value;
    CUR_IMAGEINDEX = Value;
}

// MEDIAFILE_FRAMECOUNT is included, but MEDIAFILE_FRAMEDELAYTIME is not touched.
void TIOParamsVals::SetImageCount(int32_t Value)
{
    IMAGECOUNT = Value;
    TIFF_IMAGECOUNT = Value;
    AVI_FRAMECOUNT = Value;
    GIF_IMAGECOUNT = Value;
    MEDIAFILE_FRAMECOUNT = Value;
}

// Drives all three thumbnail switches; SetJPEG_GetExifThumbnail leaves the RAW switch alone, and
// SetRAW_GetExifThumbnail changes only the RAW switch.
void TIOParamsVals::SetGetThumbnail(bool Value)
{
    GETTHUMBNAIL = Value;
    JPEG_GETEXIFTHUMBNAIL = Value;
    RAW_GETEXIFTHUMBNAIL = Value;
}

void TIOParamsVals::SetJPEG_GetExifThumbnail(bool Value)
{
    GETTHUMBNAIL = Value;
    JPEG_GETEXIFTHUMBNAIL = Value;
}

void TIOParamsVals::SetRAW_GetExifThumbnail(bool Value)
{
    RAW_GETEXIFTHUMBNAIL = Value;
}

// Keeps TIFF_ORIENTATION and EXIF_ORIENTATION equal; both orientation setters end here.
void TIOParamsVals::SetTIFF_Orientation(int32_t Value)
{
    TIFF_ORIENTATION = Value;
    EXIF_ORIENTATION = Value;
}

void TIOParamsVals::SetEXIF_Orientation(int32_t Value)
{
    SetTIFF_Orientation(Value);
}

// --- EXIF arrays -------------------------------------------------------------

int32_t TIOParamsVals::GetEXIF_ISOSpeedRatings(int32_t Index) const { return ArrayGet(EXIF_ISOSpeedRatings, Index); }
void TIOParamsVals::SetEXIF_ISOSpeedRatings(int32_t Index, int32_t Value) { ArraySet(EXIF_ISOSpeedRatings, Index, Value); }
double TIOParamsVals::GetEXIF_ReferenceBlackWhite(int32_t Index) const { return ArrayGet(EXIF_ReferenceBlackWhite, Index); }
void TIOParamsVals::SetEXIF_ReferenceBlackWhite(int32_t Index, double Value) { ArraySet(EXIF_ReferenceBlackWhite, Index, Value); }
double TIOParamsVals::GetEXIF_WhitePoint(int32_t Index) const { return ArrayGet(EXIF_WhitePoint, Index); }
void TIOParamsVals::SetEXIF_WhitePoint(int32_t Index, double Value) { ArraySet(EXIF_WhitePoint, Index, Value); }
double TIOParamsVals::GetEXIF_PrimaryChromaticities(int32_t Index) const { return ArrayGet(EXIF_PrimaryChromaticities, Index); }
void TIOParamsVals::SetEXIF_PrimaryChromaticities(int32_t Index, double Value) { ArraySet(EXIF_PrimaryChromaticities, Index, Value); }
double TIOParamsVals::GetEXIF_YCbCrCoefficients(int32_t Index) const { return ArrayGet(EXIF_YCbCrCoefficients, Index); }
void TIOParamsVals::SetEXIF_YCbCrCoefficients(int32_t Index, double Value) { ArraySet(EXIF_YCbCrCoefficients, Index, Value); }

// --- Containers made on demand -----------------------------------------------

TIEICC* TIOParamsVals::GetInputICC()
{
    // The profile is created empty on the first request; later calls return the same object until
    // FreeInputICC or a reset frees it.
    if (!FInputICC)
        FInputICC = std::make_unique<TIEICC>();
    return FInputICC.get();
}

TIEICC* TIOParamsVals::GetOutputICC()
{
    // The built-in sRGB profile is loaded only when the profile is created here; a profile made by
    // Assign is filled from the source instead.
    if (!FOutputICC) {
        FOutputICC = std::make_unique<TIEICC>();
        FOutputICC->Assign_sRGBProfile();
    }
    return FOutputICC.get();
}

TIEImagingAnnot* TIOParamsVals::GetImagingAnnot()
{
    if (!FImagingAnnot)
        FImagingAnnot = std::make_unique<TIEImagingAnnot>();
    return FImagingAnnot.get();
}

void TIOParamsVals::FreeInputICC()
{
    FInputICC.reset();
}

void TIOParamsVals::FreeOutputICC()
{
    FOutputICC.reset();
}

void TIOParamsVals::FreeImagingAnnot()
{
    FImagingAnnot.reset();
}

// Null Colors or a count of 0 or less frees the map. Otherwise Colors must hold Count entries; the
// copy is built before COLORMAP is replaced, so Colors may point into the current map.
void TIOParamsVals::SetColorMap(const TRGB* Colors, int32_t Count)
{
    if (!Colors || Count <= 0) {
        FreeColorMap();
        return;
    }
    auto map = std::make_unique<TRGB[]>(static_cast<size_t>(Count));
    std::copy(Colors, Colors + Count, map.get());
    COLORMAP = std::move(map);
    COLORMAPCOUNT = Count;
}

void TIOParamsVals::FreeColorMap()
{
    COLORMAP.reset();
    COLORMAPCOUNT = 0;
}

// --- File type text ----------------------------------------------------------

TIEFileTypeNameFunc IEFileTypeName = nullptr;

// Starts with IEFileTypeName's text, or empty text when none is installed, then appends one detail
// for some file type codes. Example: case 1 with TIFF_COMPRESSION set to ioTIFF_LZW (5) appends
// kTIFF[5], " LZW".
std::string TIOParamsVals::GetFileTypeStr() const
{
    std::string result = IEFileTypeName ? IEFileTypeName(FILETYPE) : std::string();
    switch (FILETYPE) {
    case 1: {
        static const char* const kTIFF[] = {" Uncompressed", " Huffman",  " Group 3 Fax", " Group 3 Fax 2D",
                                            " Group 4 Fax",  " LZW",      " Jpeg v.5",    " Jpeg",
                                            " PackBits RLE"};
        // ioTIFF_UNKNOWN (9) equals the table size, so it adds nothing.
        if (TIFF_COMPRESSION < std::size(kTIFF))
            result += kTIFF[TIFF_COMPRESSION];
        break;
    }
    case 2:
        if (GIF_INTERLACED)
            result += " Interlaced";
        break;
    case 3: {
        // ioJPEG_RGB (0) maps to the empty entry, so RGB adds no detail.
        static const char* const kJPEG[] = {"", " Gray level", " YCbCr", " CMYK", " YCbCrK"};
        if (JPEG_COLORSPACE < std::size(kJPEG))
            result += kJPEG[JPEG_COLORSPACE];
        break;
    }
    case 4:
        // Only the uncompressed case is named; RLE adds nothing.
        if (PCX_COMPRESSION == ioPCX_UNCOMPRESSED)
            result += " Uncompressed";
        break;
    case 5: {
        // Example: ioBMP_BM3 (1) appends " ver.3".
        static const char* const kBMP[] = {" ver.1", " ver.3", " OS/2 v.1", " OS/2 v.2"};
        if (BMP_VERSION < std::size(kBMP))
            result += kBMP[BMP_VERSION];
        break;
    }
    case 8:
        if (PNG_INTERLACED)
            result += " Interlaced";
        break;
    case 11:
        result += TGA_COMPRESSED ? " Compressed" : " Uncompressed";
        break;
    case 13:
    case 14: {
        static const char* const kJ2K[] = {" Gray level", " RGB", " YCbCr"};
        if (J2000_COLORSPACE < std::size(kJ2K))
            result += kJ2K[J2000_COLORSPACE];
        break;
    }
    case 20:
        // The camera text is wrapped in parentheses even when RAW_CAMERA is empty.
        result += " (" + RAW_CAMERA + ")";
        break;
    // Other type codes get the name alone.
    default:
        break;
    }
    return result;
}
