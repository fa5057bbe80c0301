// TIOParamsVals: everything about one image file except its pixels. The
// common description, the per-format options that writers read and the facts
// that readers fill in, and the metadata containers. Fields carry their key
// names; the setters are the only places where one value fans out to several
// fields (a codec writing a field directly fans out nothing).
//
// Files: vivezuzio_params.cpp (construction, defaults, resets, copies, file
// type text), vivezuzio_params_keys.cpp (text key access),
// vivezuzio_params_stream.cpp (the versioned binary form).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/core/iedefs.h"
#include "imaging/format/vivezuzio_defs.h"
#include "platform/base/DateTime.h"
#include "platform/base/Object.h"
#include "platform/base/Strings.h"

class TIEBitmap;
class TIEICC;
class TIEIPTCInfoList;
class TIEImagingAnnot;
class TIEMarkerList;
class TIETagsHandler;
class TStream;

enum TIOTIFFCompression : uint8_t {
    ioTIFF_UNCOMPRESSED,
    ioTIFF_CCITT1D,
    ioTIFF_G3FAX1D,
    ioTIFF_G3FAX2D,
    ioTIFF_G4FAX,
    ioTIFF_LZW,
    ioTIFF_OLDJPEG,
    ioTIFF_JPEG,
    ioTIFF_PACKBITS,
    ioTIFF_UNKNOWN,
};
enum TIOTIFFPhotometInterpret : uint8_t {
    ioTIFF_WHITEISZERO,
    ioTIFF_BLACKISZERO,
    ioTIFF_RGB,
    ioTIFF_RGBPALETTE,
    ioTIFF_TRANSPMASK,
    ioTIFF_CMYK,
    ioTIFF_YCBCR,
    ioTIFF_CIELAB,
};
enum TIEGIFAction : uint8_t { ioGIF_None, ioGIF_DontRemove, ioGIF_DrawBackground, ioGIF_RestorePrev };
enum TIOJPEGColorspace : uint8_t { ioJPEG_RGB, ioJPEG_GRAYLEV, ioJPEG_YCbCr, ioJPEG_CMYK, ioJPEG_YCbCrK };
enum TIOJPEGDctMethod : uint8_t { ioJPEG_ISLOW, ioJPEG_IFAST, ioJPEG_FLOAT };
enum TIOJPEGScale : uint8_t { ioJPEG_AUTOCALC, ioJPEG_FULLSIZE, ioJPEG_HALF, ioJPEG_QUARTER, ioJPEG_EIGHTH };
enum TIOJ2000ColorSpace : uint8_t { ioJ2000_GRAYLEV, ioJ2000_RGB, ioJ2000_YCbCr };
enum TIOJ2000ScalableBy : uint8_t { ioJ2000_Rate, ioJ2000_Resolution };
enum TIOPCXCompression : uint8_t { ioPCX_UNCOMPRESSED, ioPCX_RLE };
enum TIOBMPVersion : uint8_t { ioBMP_BM, ioBMP_BM3, ioBMP_BMOS2V1, ioBMP_BMOS2V2 };
enum TIOBMPCompression : uint8_t { ioBMP_UNCOMPRESSED, ioBMP_RLE };
enum TIOPNGFilter : uint8_t { ioPNG_FILTER_NONE, ioPNG_FILTER_SUB, ioPNG_FILTER_PAETH };
enum TIOPSCompression : uint8_t { ioPS_RLE, ioPS_G4FAX, ioPS_G3FAX2D, ioPS_JPEG };
enum TIOPDFCompression : uint8_t {
    ioPDF_UNCOMPRESSED,
    ioPDF_RLE,
    ioPDF_G4FAX,
    ioPDF_G3FAX2D,
    ioPDF_JPEG,
    ioPDF_LZW,
};
enum TIOBMPRAWChannelOrder : uint8_t { coRGB, coBGR };
enum TIOBMPRAWPlanes : uint8_t { plInterleaved, plPlanar };

// Image sizes of an icon file (at most 16) and their bit depths.
struct TIOICOSize {
    int32_t cx = 0;
    int32_t cy = 0;
};
using TIOICOSizes = TIOICOSize[16];
using TIOICOBitCount = int32_t[16];

// What the record needs of the input/output component that owns it. The
// component implements this; a free-standing record has no owner.
class TIOParamsOwner {
public:
    // The size of the owner's framework bitmap; false when it has none.
    virtual bool ParamsOwnerBitmapSize(int32_t& Width, int32_t& Height) = 0;
    // Passes a resolution on to the owner's attached view, if any.
    virtual void ParamsOwnerSetDPIX(int32_t Value) = 0;
    virtual void ParamsOwnerSetDPIY(int32_t Value) = 0;

protected:
    ~TIOParamsOwner() = default;
};

// The version SaveToStream writes.
constexpr int32_t IEPARAMS_STREAM_VERSION = 26;

// The registry's full name and first extension of a file type ("TIFF Bitmap
// (TIF)"), empty for an unknown one. The format registry installs it
// (imaging/io/vivezuzio_registry.cpp); without a registry no type has a name.
using TIEFileTypeNameFunc = std::string (*)(int32_t FileType);
extern TIEFileTypeNameFunc IEFileTypeName;

class TIOParamsVals : public TObject {
public:
    explicit TIOParamsVals(TIOParamsOwner* Owner = nullptr);
    ~TIOParamsVals() override;
    TIOParamsVals(const TIOParamsVals&) = delete;
    TIOParamsVals& operator=(const TIOParamsVals&) = delete;

    TIOParamsOwner* Owner() const { return FOwner; }

    void SetDefaultParams();
    // Clears the descriptive metadata a reader is about to fill.
    void ResetInfo();
    void ResetEXIF();
    // The EXIF set of Source: EXIF_IMAGEDESCRIPTION from its
    // TIFF_IMAGEDESCRIPTION, the orientation and resolutions through their
    // setters, the EXIF tag handler's data; the presence flag stays.
    void AssignEXIF(const TIOParamsVals* Source);
    void Assign(const TIOParamsVals* Source);
    void AssignCompressionInfo(const TIOParamsVals* Source);

    // Fan-out setters.
    void SetDpiX(int32_t Value);
    void SetDpiY(int32_t Value);
    void SetDpi(int32_t Value);
    void SetEXIF_XResolution(double Value);
    void SetEXIF_YResolution(double Value);
    void SetImageIndex(int32_t Value);
    void SetImageCount(int32_t Value);
    void SetGetThumbnail(bool Value);
    void SetJPEG_GetExifThumbnail(bool Value);
    void SetRAW_GetExifThumbnail(bool Value);
    void SetTIFF_Orientation(int32_t Value);
    void SetEXIF_Orientation(int32_t Value);

    // EXIF arrays. An index outside the array reads 0 and writes nothing.
    int32_t GetEXIF_ISOSpeedRatings(int32_t Index) const;
    void SetEXIF_ISOSpeedRatings(int32_t Index, int32_t Value);
    double GetEXIF_ReferenceBlackWhite(int32_t Index) const;
    void SetEXIF_ReferenceBlackWhite(int32_t Index, double Value);
    double GetEXIF_WhitePoint(int32_t Index) const;
    void SetEXIF_WhitePoint(int32_t Index, double Value);
    double GetEXIF_PrimaryChromaticities(int32_t Index) const;
    void SetEXIF_PrimaryChromaticities(int32_t Index, double Value);
    double GetEXIF_YCbCrCoefficients(int32_t Index) const;
    void SetEXIF_YCbCrCoefficients(int32_t Index, double Value);

    // Created on first request: the input profile empty, the output profile
    // with the built-in sRGB profile, the annotations empty.
    TIEICC* GetInputICC();
    TIEICC* GetOutputICC();
    TIEImagingAnnot* GetImagingAnnot();
    // Without creating anything; null when there is none.
    TIEICC* InputICCIfAny() const { return FInputICC.get(); }
    TIEICC* OutputICCIfAny() const { return FOutputICC.get(); }
    TIEImagingAnnot* ImagingAnnotIfAny() const { return FImagingAnnot.get(); }
    void FreeInputICC();
    void FreeOutputICC();
    void FreeImagingAnnot();

    // The registry's name and first extension of FILETYPE, then a detail of
    // the encoding ("TIFF Bitmap (TIF) LZW").
    std::string GetFileTypeStr() const;

    // Access by key (control characters removed, any case). An unknown key
    // reads "INVALID PROPERTY" and is ignored on writing.
    std::string GetProperty(const std::string& Prop) const;
    void SetProperty(const std::string& Prop, const std::string& Value);

    // The versioned binary form. Loading reads what the stream's version
    // holds and leaves later fields alone; a stream that ends early leaves
    // the rest unread. A negative or oversized count or length raises
    // EReadError, with the fields read so far kept.
    void SaveToStream(TStream& Stream);
    void LoadFromStream(TStream& Stream);
    // Written through a temporary file beside Name, renamed over it.
    void SaveToFile(const std::string& Name);
    void LoadFromFile(const std::string& Name);

    // Palette as found in the file; COLORMAP holds COLORMAPCOUNT entries.
    void SetColorMap(const TRGB* Colors, int32_t Count);
    void FreeColorMap();

    // --- Common ---
    std::string FILENAME;
    int32_t FILETYPE = 0;
    int32_t BITSPERSAMPLE = 8;
    int32_t SAMPLESPERPIXEL = 3;
    int32_t WIDTH = 0;
    int32_t HEIGHT = 0;
    int32_t DPIX = 0;
    int32_t DPIY = 0;
    int32_t COLORMAPCOUNT = 0;
    std::unique_ptr<TRGB[]> COLORMAP;
    int32_t IMAGEINDEX = 0;
    int32_t IMAGECOUNT = 0;
    bool GETTHUMBNAIL = false;
    bool ISNATIVEPIXELFORMAT = false;

    // --- TIFF ---
    TIOTIFFCompression TIFF_COMPRESSION = ioTIFF_UNCOMPRESSED;
    int32_t TIFF_IMAGEINDEX = 0;
    int32_t TIFF_IMAGECOUNT = 0;
    TIOTIFFPhotometInterpret TIFF_PHOTOMETINTEPRET = ioTIFF_RGB;
    int32_t TIFF_PLANARCONF = 1;
    int32_t TIFF_XPOS = 0;
    int32_t TIFF_YPOS = 0;
    std::string TIFF_DOCUMENTNAME;
    std::string TIFF_IMAGEDESCRIPTION;
    std::string TIFF_PAGENAME;
    int32_t TIFF_PAGENUMBER = -1;
    int32_t TIFF_PAGECOUNT = -1;
    int32_t TIFF_ORIENTATION = 1;
    bool TIFF_ENABLEADJUSTORIENTATION = false;
    int32_t TIFF_JPEGQUALITY = 80;
    TIOJPEGColorspace TIFF_JPEGCOLORSPACE = ioJPEG_YCbCr;
    int32_t TIFF_FILLORDER = 1;
    TTIFFLZWDecompFunc TIFF_LZWDECOMP = nullptr;
    TTIFFLZWCompFunc TIFF_LZWCOMP = nullptr;
    int32_t DCX_IMAGEINDEX = 0;

    // --- GIF ---
    std::string GIF_VERSION = "GIF89a";
    int32_t GIF_IMAGEINDEX = 0;
    int32_t GIF_IMAGECOUNT = 0;
    int32_t GIF_XPOS = 0;
    int32_t GIF_YPOS = 0;
    int32_t GIF_DELAYTIME = 0;
    bool GIF_TRANSPARENT = false;
    TRGB GIF_TRANSPCOLOR{0, 0, 0};
    bool GIF_INTERLACED = false;
    int32_t GIF_WINWIDTH = 0;
    int32_t GIF_WINHEIGHT = 0;
    TRGB GIF_BACKGROUND{0, 0, 0};
    int32_t GIF_RATIO = 0;
    TStringList GIF_COMMENTLIST;
    TIEGIFAction GIF_DISPOSAL = ioGIF_DrawBackground;
    TGIFLZWDecompFunc GIF_LZWDECOMP = nullptr;
    TGIFLZWCompFunc GIF_LZWCOMP = nullptr;

    // --- JPEG ---
    TIOJPEGColorspace JPEG_COLORSPACE = ioJPEG_YCbCr;
    int32_t JPEG_QUALITY = 80;
    TIOJPEGDctMethod JPEG_DCTMETHOD = ioJPEG_ISLOW;
    bool JPEG_OPTIMALHUFFMAN = false;
    int32_t JPEG_SMOOTH = 0;
    bool JPEG_PROGRESSIVE = false;
    TIOJPEGScale JPEG_SCALE = ioJPEG_FULLSIZE;
    int32_t JPEG_SCALE_USED = 1;
    int32_t JPEG_WARNINGTOT = 0;
    int32_t JPEG_WARNINGCODE = 0;
    int32_t JPEG_ORIGINALWIDTH = 0;
    int32_t JPEG_ORIGINALHEIGHT = 0;
    bool JPEG_ENABLEADJUSTORIENTATION = false;
    bool JPEG_GETEXIFTHUMBNAIL = false;
    std::unique_ptr<TIEMarkerList> JPEG_MARKERS;

    // --- JPEG 2000 ---
    TIOJ2000ColorSpace J2000_COLORSPACE = ioJ2000_RGB;
    double J2000_RATE = 1.0;
    TIOJ2000ScalableBy J2000_SCALABLEBY = ioJ2000_Rate;

    // --- PCX, BMP ---
    int32_t PCX_VERSION = 5;
    TIOPCXCompression PCX_COMPRESSION = ioPCX_RLE;
    TIOBMPVersion BMP_VERSION = ioBMP_BM3;
    TIOBMPCompression BMP_COMPRESSION = ioBMP_UNCOMPRESSED;

    // --- Icons and cursors ---
    int32_t ICO_IMAGEINDEX = 0;
    int32_t CUR_IMAGEINDEX = 0;
    TRGB ICO_BACKGROUND{255, 255, 255};
    TRGB CUR_BACKGROUND{255, 255, 255};
    int32_t CUR_XHOTSPOT = 0;
    int32_t CUR_YHOTSPOT = 0;
    TIOICOSizes ICO_SIZETABLE{};
    TIOICOBitCount ICO_BITCOUNTTABLE{};

    // --- PNG ---
    bool PNG_INTERLACED = false;
    TRGB PNG_BACKGROUND{0, 0, 0};
    TIOPNGFilter PNG_FILTER = ioPNG_FILTER_NONE;
    int32_t PNG_COMPRESSION = 5;
    TStringList PNG_TEXTKEYLIST;
    TStringList PNG_TEXTVALUELIST;

    // --- TGA ---
    int32_t TGA_XPOS = 0;
    int32_t TGA_YPOS = 0;
    bool TGA_COMPRESSED = true;
    std::string TGA_DESCRIPTOR;
    std::string TGA_AUTHOR;
    std::string TGA_IMAGENAME;
    TDateTime TGA_DATE = 0;
    TRGB TGA_BACKGROUND{0, 0, 0};
    double TGA_ASPECTRATIO = 1.0;
    double TGA_GAMMA = 2.2;
    bool TGA_GRAYLEVEL = false;

    // --- PBM, PGM, PPM: header comments without their "#" ---
    TStringList PXM_COMMENTLIST;

    // --- PostScript, PDF ---
    int32_t PS_PAPERWIDTH = 595;
    int32_t PS_PAPERHEIGHT = 842;
    TIOPSCompression PS_COMPRESSION = ioPS_G4FAX;
    std::string PS_TITLE = "No Title";
    int32_t PDF_PAPERWIDTH = 595;
    int32_t PDF_PAPERHEIGHT = 842;
    TIOPDFCompression PDF_COMPRESSION = ioPDF_G4FAX;
    std::string PDF_TITLE;
    std::string PDF_AUTHOR;
    std::string PDF_SUBJECT;
    std::string PDF_KEYWORDS;
    std::string PDF_CREATOR;
    std::string PDF_PRODUCER;

    // --- Camera RAW ---
    bool RAW_HALFSIZE = false;
    double RAW_GAMMA = 0.6;
    double RAW_BRIGHT = 1.0;
    double RAW_REDSCALE = 1.0;
    double RAW_BLUESCALE = 1.0;
    bool RAW_QUICKINTERPOLATE = true;
    bool RAW_USEAUTOWB = false;
    bool RAW_USECAMERAWB = false;
    bool RAW_FOURCOLORRGB = false;
    std::string RAW_CAMERA;
    bool RAW_GETEXIFTHUMBNAIL = false;
    bool RAW_AUTOADJUSTCOLORS = false;

    // --- Headerless pixel data ---
    TIOBMPRAWChannelOrder RAWPIXELS_CHANNELORDER = coRGB;
    TIOBMPRAWPlanes RAWPIXELS_PLANES = plInterleaved;
    int32_t RAWPIXELS_ROWALIGN = 8;  // bits
    int32_t RAWPIXELS_HEADERSIZE = 0;

    // --- Video and media files (frame delay in milliseconds) ---
    int32_t AVI_FRAMECOUNT = 0;
    int32_t AVI_FRAMEDELAYTIME = 0;
    int32_t MEDIAFILE_FRAMECOUNT = 0;
    int32_t MEDIAFILE_FRAMEDELAYTIME = 0;

    // --- EXIF (all cleared by ResetEXIF) ---
    bool EXIF_HASEXIF = false;
    std::unique_ptr<TIEBitmap> EXIF_THUMBNAIL;
    std::string EXIF_IMAGEDESCRIPTION;
    std::string EXIF_MAKE;
    std::string EXIF_MODEL;
    int32_t EXIF_ORIENTATION = 0;
    double EXIF_XRESOLUTION = 0;
    double EXIF_YRESOLUTION = 0;
    int32_t EXIF_RESOLUTIONUNIT = 0;
    std::string EXIF_SOFTWARE;
    std::string EXIF_ARTIST;
    std::string EXIF_DATETIME;
    double EXIF_WhitePoint[2] = {};
    double EXIF_PrimaryChromaticities[6] = {};
    double EXIF_YCbCrCoefficients[3] = {};
    int32_t EXIF_YCBCRPOSITIONING = 0;
    double EXIF_ReferenceBlackWhite[6] = {};
    std::string EXIF_COPYRIGHT;
    double EXIF_EXPOSURETIME = 0;
    double EXIF_FNUMBER = 0;
    int32_t EXIF_EXPOSUREPROGRAM = 0;
    int32_t EXIF_ISOSpeedRatings[2] = {};
    std::string EXIF_EXIFVERSION;
    std::string EXIF_DATETIMEORIGINAL;
    std::string EXIF_DATETIMEDIGITIZED;
    double EXIF_COMPRESSEDBITSPERPIXEL = 0;
    double EXIF_SHUTTERSPEEDVALUE = 0;
    double EXIF_APERTUREVALUE = 0;
    double EXIF_BRIGHTNESSVALUE = 0;
    double EXIF_EXPOSUREBIASVALUE = 0;
    double EXIF_MAXAPERTUREVALUE = 0;
    double EXIF_SUBJECTDISTANCE = 0;
    int32_t EXIF_METERINGMODE = 0;
    int32_t EXIF_LIGHTSOURCE = 0;
    int32_t EXIF_FLASH = 0;
    double EXIF_FOCALLENGTH = 0;
    std::string EXIF_SUBSECTIME;
    std::string EXIF_SUBSECTIMEORIGINAL;
    std::string EXIF_SUBSECTIMEDIGITIZED;
    std::string EXIF_FLASHPIXVERSION;
    int32_t EXIF_COLORSPACE = 0;
    int32_t EXIF_EXIFIMAGEWIDTH = 0;
    int32_t EXIF_EXIFIMAGEHEIGHT = 0;
    std::string EXIF_RELATEDSOUNDFILE;
    double EXIF_FOCALPLANEXRESOLUTION = 0;
    double EXIF_FOCALPLANEYRESOLUTION = 0;
    int32_t EXIF_FOCALPLANERESOLUTIONUNIT = 0;
    double EXIF_EXPOSUREINDEX = 0;
    int32_t EXIF_SENSINGMETHOD = 0;
    int32_t EXIF_FILESOURCE = 0;
    int32_t EXIF_SCENETYPE = 0;
    std::string EXIF_USERCOMMENT;
    std::string EXIF_USERCOMMENTCODE;
    std::u16string EXIF_XPTITLE;
    std::u16string EXIF_XPCOMMENT;
    std::u16string EXIF_XPAUTHOR;
    std::u16string EXIF_XPKEYWORDS;
    std::u16string EXIF_XPSUBJECT;
    std::unique_ptr<TIETagsHandler> EXIF_TAGS;

    // --- Other metadata ---
    std::unique_ptr<TIEIPTCInfoList> IPTC_ITEMS;

private:
    struct PristineTag {};
    // The declared values, untouched by SetDefaultParams: the source of the
    // defaults. It holds no containers.
    explicit TIOParamsVals(PristineTag);
    static const TIOParamsVals& Pristine();

    TIOParamsOwner* FOwner;
    std::unique_ptr<TIEImagingAnnot> FImagingAnnot;
    std::unique_ptr<TIEICC> FInputICC;
    std::unique_ptr<TIEICC> FOutputICC;
};
