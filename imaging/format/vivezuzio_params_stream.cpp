// The binary form of the parameters record. Each item belongs to the version
// that introduced it; a reader skips what the stream's version does not hold.
#include <cstring>
#include <vector>

#include "imaging/core/ieannot.h"
#include "imaging/core/ieicc.h"
#include "imaging/core/ieiptc.h"
#include "imaging/core/iemarkers.h"
#include "imaging/core/ieutils_lists.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

namespace {

// Writes a fixed little-endian layout whatever the host byte order. Integers take 4 bytes, doubles
// take their 8-byte bit pattern, and bools take one byte. The stream is borrowed, not owned.
class TParamsWriter {
public:
    explicit TParamsWriter(TStream& Stream) : S(Stream) {}
    void Int(int32_t v)
    {
        // Shifting the unsigned copy is well defined for negative values: -1 writes FF FF FF FF.
        const uint32_t u = static_cast<uint32_t>(v);
        // Least significant byte first, so 0x01020304 is written as 04 03 02 01.
        const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
        S.WriteBuffer(b, 4);
    }
    void Byte(uint8_t v) { S.WriteBuffer(&v, 1); }
    void Bool(bool v) { Byte(v ? 1 : 0); }
    void Double(double v)
    {
        uint64_t u;
        // memcpy copies the bit pattern without breaking aliasing rules.
        std::memcpy(&u, &v, 8);
        uint8_t b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = static_cast<uint8_t>(u >> (8 * i));
        S.WriteBuffer(b, 8);
    }
    // Writes the TRGB's first three bytes as they lie in memory. TParamsReader::Rgb reads them
    // back the same way.
    void Rgb(const TRGB& c) { S.WriteBuffer(&c, 3); }
    void Str(const std::string& s) { SaveStringToStream(S, s); }
    void List(const TStringList& l) { SaveStringListToStream(S, l); }

    TStream& S;
};

// Thrown when the stream ends before an item: the rest stays as it was.
struct TStreamEnded {};

// Mirrors TParamsWriter. Each fixed-size read first checks the bytes left and throws TStreamEnded
// if they run short; LoadFromStream catches that, so a short stream keeps whatever was read up to
// that point. A count that cannot fit raises EReadError instead, which LoadFromStream lets escape.
class TParamsReader {
public:
    explicit TParamsReader(TStream& Stream) : S(Stream) {}
    int64_t Left() { return S.Size() - S.Position(); }
    void Bytes(void* p, int64_t n)
    {
        // Checking first means ReadBuffer never runs past the end.
        if (Left() < n)
            throw TStreamEnded{};
        S.ReadBuffer(p, n);
    }
    int32_t Int()
    {
        uint8_t b[4];
        Bytes(b, 4);
        // Rebuilds the value from the little-endian bytes that TParamsWriter::Int writes.
        return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                    uint32_t(b[3]) << 24);
    }
    void Int(int32_t& v) { v = Int(); }
    uint8_t Byte()
    {
        uint8_t b;
        Bytes(&b, 1);
        return b;
    }
    template <typename E>
    void Enum(E& v)
    {
        // Only one-byte enums are allowed, matching the single byte the writer puts out for each.
        static_assert(sizeof(E) == 1);
        v = static_cast<E>(Byte());
    }
    // Any non-zero byte reads as true.
    void Bool(bool& v) { v = Byte() != 0; }
    void Double(double& v)
    {
        uint8_t b[8];
        Bytes(b, 8);
        uint64_t u = 0;
        // Starts from the highest byte, undoing the writer's order.
        for (int i = 7; i >= 0; --i)
            u = u << 8 | b[i];
        std::memcpy(&v, &u, 8);
    }
    void Rgb(TRGB& c) { Bytes(&c, 3); }
    void Str(std::string& s)
    {
        // Only the 4 bytes before the string's body are checked here. The rest is left to
        // LoadStringFromStream.
        if (Left() < 4)
            throw TStreamEnded{};
        LoadStringFromStream(S, s);
    }
    void List(TStringList& l)
    {
        if (Left() < 4)
            throw TStreamEnded{};
        LoadStringListFromStream(S, l);
    }
    // A count or byte length of Unit-byte elements: negative, or more than the
    // bytes left can hold, is refused before anything is allocated.
    int32_t Count(int64_t Unit, const char* What)
    {
        const int32_t n = Int();
        // For example, with 30 bytes left and Unit 3, at most 10 entries pass, so 11 is refused.
        if (n < 0 || n > Left() / Unit)
            throw EReadError(std::string("Invalid parameters stream: ") + What);
        return n;
    }
    void Skip(int64_t n)
    {
        if (Left() < n)
            throw TStreamEnded{};
        // soCurrent makes the seek relative to the current position.
        S.Seek(n, soCurrent);
    }

    TStream& S;
};

// Reads a byte count, checked against the bytes left, then that many bytes, and passes them to the
// profile. A count of 0 passes an empty buffer of length 0.
void ReadProfile(TParamsReader& r, TIEICC* Profile, const char* What)
{
    const int32_t n = r.Count(1, What);
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    r.Bytes(bytes.data(), n);
    Profile->LoadFromBuffer(bytes.data(), n);
}

}  // namespace

// Always writes IEPARAMS_STREAM_VERSION, followed by every item in one fixed order. LoadFromStream
// reads the same order and gates each item on a version check, so an item added here must be read
// at the same position under a matching check.
void TIOParamsVals::SaveToStream(TStream& Stream)
{
    TParamsWriter w(Stream);
    w.Int(IEPARAMS_STREAM_VERSION);
    w.Str(FILENAME);
    w.Int(FILETYPE);
    w.Int(BITSPERSAMPLE);
    w.Int(SAMPLESPERPIXEL);
    w.Int(WIDTH);
    w.Int(HEIGHT);
    w.Int(DPIX);
    w.Int(DPIY);
    // A missing palette writes a count of 0, even when COLORMAPCOUNT is non-zero.
    const int32_t colors = COLORMAP && COLORMAPCOUNT > 0 ? COLORMAPCOUNT : 0;
    w.Int(colors);
    if (colors > 0)
        Stream.WriteBuffer(COLORMAP.get(), int64_t(colors) * 3);
    w.Int(IMAGEINDEX);
    w.Int(IMAGECOUNT);
    w.Bool(GETTHUMBNAIL);
    w.Byte(TIFF_COMPRESSION);
    w.Int(TIFF_IMAGEINDEX);
    w.Byte(TIFF_PHOTOMETINTEPRET);
    w.Int(TIFF_PLANARCONF);
    w.Int(TIFF_XPOS);
    w.Int(TIFF_YPOS);
    w.Str(TIFF_DOCUMENTNAME);
    w.Str(TIFF_IMAGEDESCRIPTION);
    w.Str(TIFF_PAGENAME);
    w.Int(TIFF_PAGENUMBER);
    w.Int(TIFF_PAGECOUNT);
    w.Int(TIFF_IMAGECOUNT);
    w.Int(TIFF_ORIENTATION);
    w.Int(TIFF_JPEGQUALITY);
    w.Byte(TIFF_JPEGCOLORSPACE);
    w.Int(TIFF_FILLORDER);
    w.Str(GIF_VERSION);
    w.Int(GIF_IMAGEINDEX);
    w.Int(GIF_XPOS);
    w.Int(GIF_YPOS);
    w.Int(GIF_DELAYTIME);
    w.Bool(GIF_TRANSPARENT);
    w.Rgb(GIF_TRANSPCOLOR);
    w.Bool(GIF_INTERLACED);
    w.Int(GIF_WINWIDTH);
    w.Int(GIF_WINHEIGHT);
    w.Rgb(GIF_BACKGROUND);
    w.Int(GIF_RATIO);
    w.Int(GIF_IMAGECOUNT);
    w.List(GIF_COMMENTLIST);
    w.Byte(GIF_DISPOSAL);
    w.Byte(JPEG_COLORSPACE);
    w.Int(JPEG_QUALITY);
    w.Byte(JPEG_DCTMETHOD);
    w.Bool(JPEG_OPTIMALHUFFMAN);
    w.Int(JPEG_SMOOTH);
    w.Bool(JPEG_PROGRESSIVE);
    w.Byte(JPEG_SCALE);
    // The markers, IPTC items, annotations and profiles are written by their own classes in their
    // own formats.
    JPEG_MARKERS->SaveToStream(Stream);
    w.Int(JPEG_ORIGINALWIDTH);
    w.Int(JPEG_ORIGINALHEIGHT);
    w.Bool(JPEG_ENABLEADJUSTORIENTATION);
    w.Bool(JPEG_GETEXIFTHUMBNAIL);
    w.Byte(J2000_COLORSPACE);
    w.Double(J2000_RATE);
    w.Byte(J2000_SCALABLEBY);
    w.Int(PCX_VERSION);
    w.Byte(PCX_COMPRESSION);
    w.Byte(BMP_VERSION);
    w.Byte(BMP_COMPRESSION);
    w.Int(ICO_IMAGEINDEX);
    w.Rgb(ICO_BACKGROUND);
    // The loops write the whole fixed tables. The reader loops over the same tables, so their
    // sizes must agree.
    for (const TIOICOSize& s : ICO_SIZETABLE) {
        w.Int(s.cx);
        w.Int(s.cy);
    }
    for (int32_t b : ICO_BITCOUNTTABLE)
        w.Int(b);
    w.Int(CUR_IMAGEINDEX);
    w.Int(CUR_XHOTSPOT);
    w.Int(CUR_YHOTSPOT);
    w.Rgb(CUR_BACKGROUND);
    w.Bool(PNG_INTERLACED);
    w.Rgb(PNG_BACKGROUND);
    w.Byte(PNG_FILTER);
    w.Int(PNG_COMPRESSION);
    w.List(PNG_TEXTKEYLIST);
    w.List(PNG_TEXTVALUELIST);
    w.Int(TGA_XPOS);
    w.Int(TGA_YPOS);
    w.Bool(TGA_COMPRESSED);
    w.Str(TGA_DESCRIPTOR);
    w.Str(TGA_AUTHOR);
    w.Double(TGA_DATE);
    w.Str(TGA_IMAGENAME);
    w.Rgb(TGA_BACKGROUND);
    w.Double(TGA_ASPECTRATIO);
    w.Double(TGA_GAMMA);
    w.Bool(TGA_GRAYLEVEL);
    IPTC_ITEMS->SaveToStream(Stream);
    w.List(PXM_COMMENTLIST);
    w.Int(AVI_FRAMECOUNT);
    w.Int(AVI_FRAMEDELAYTIME);
    w.Int(PS_PAPERWIDTH);
    w.Int(PS_PAPERHEIGHT);
    w.Byte(PS_COMPRESSION);
    w.Str(PS_TITLE);
    w.Int(PDF_PAPERWIDTH);
    w.Int(PDF_PAPERHEIGHT);
    w.Byte(PDF_COMPRESSION);
    w.Str(PDF_TITLE);
    w.Str(PDF_AUTHOR);
    w.Str(PDF_SUBJECT);
    w.Str(PDF_KEYWORDS);
    w.Str(PDF_CREATOR);
    w.Str(PDF_PRODUCER);
    w.Int(DCX_IMAGEINDEX);
    GetImagingAnnot()->SaveToStream(Stream);
    GetInputICC()->SaveToStream(Stream, false);
    GetOutputICC()->SaveToStream(Stream, false);
    w.Bool(RAW_HALFSIZE);
    w.Double(RAW_GAMMA);
    w.Double(RAW_BRIGHT);
    w.Double(RAW_REDSCALE);
    w.Double(RAW_BLUESCALE);
    w.Bool(RAW_QUICKINTERPOLATE);
    w.Bool(RAW_USEAUTOWB);
    w.Bool(RAW_USECAMERAWB);
    w.Bool(RAW_FOURCOLORRGB);
    w.Str(RAW_CAMERA);
    w.Bool(RAW_GETEXIFTHUMBNAIL);
    w.Bool(RAW_AUTOADJUSTCOLORS);
    w.Int(MEDIAFILE_FRAMECOUNT);
    w.Int(MEDIAFILE_FRAMEDELAYTIME);
    w.Byte(RAWPIXELS_CHANNELORDER);
    w.Byte(RAWPIXELS_PLANES);
    w.Int(RAWPIXELS_ROWALIGN);
    w.Int(RAWPIXELS_HEADERSIZE);
}

// Reads the version and then the items in SaveToStream's order, skipping any item the version does
// not hold, so those fields keep their current values. A negative version or a count that cannot
// fit throws EReadError out of the call. A stream that ends early stops quietly.
void TIOParamsVals::LoadFromStream(TStream& Stream)
{
    TParamsReader r(Stream);
    try {
        const int32_t ver = r.Int();
        // Nothing limits versions from above. A newer stream is read with the current layout, and
        // its remaining bytes are left unread.
        if (ver < 0)
            throw EReadError("Invalid parameters stream: version");
        r.Str(FILENAME);
        // Versions 0 and 1 stored the file type as a single byte.
        if (ver < 2)
            FILETYPE = r.Byte();
        else
            r.Int(FILETYPE);
        r.Int(BITSPERSAMPLE);
        r.Int(SAMPLESPERPIXEL);
        r.Int(WIDTH);
        r.Int(HEIGHT);
        r.Int(DPIX);
        r.Int(DPIY);
        // The count is checked before the old palette is freed, so an invalid count keeps it. A
        // count of 0 still frees it.
        const int32_t colors = r.Count(3, "palette count");
        FreeColorMap();
        if (colors > 0) {
            auto map = std::make_unique<TRGB[]>(static_cast<size_t>(colors));
            // Count has already guaranteed these bytes are present, so this read cannot end the
            // stream.
            r.Bytes(map.get(), int64_t(colors) * 3);
            COLORMAP = std::move(map);
            COLORMAPCOUNT = colors;
        }
        // Streams before version 25 leave these three fields as they were.
        if (ver >= 25) {
            r.Int(IMAGEINDEX);
            r.Int(IMAGECOUNT);
            r.Bool(GETTHUMBNAIL);
        }
        r.Enum(TIFF_COMPRESSION);
        r.Int(TIFF_IMAGEINDEX);
        r.Enum(TIFF_PHOTOMETINTEPRET);
        r.Int(TIFF_PLANARCONF);
        r.Int(TIFF_XPOS);
        r.Int(TIFF_YPOS);
        r.Str(TIFF_DOCUMENTNAME);
        r.Str(TIFF_IMAGEDESCRIPTION);
        r.Str(TIFF_PAGENAME);
        r.Int(TIFF_PAGENUMBER);
        r.Int(TIFF_PAGECOUNT);
        if (ver >= 4)
            r.Int(TIFF_IMAGECOUNT);
        if (ver >= 6)
            r.Int(TIFF_ORIENTATION);
        if (ver >= 10)
            r.Int(TIFF_JPEGQUALITY);
        if (ver >= 16)
            r.Enum(TIFF_JPEGCOLORSPACE);
        if (ver >= 26)
            r.Int(TIFF_FILLORDER);
        r.Str(GIF_VERSION);
        r.Int(GIF_IMAGEINDEX);
        r.Int(GIF_XPOS);
        r.Int(GIF_YPOS);
        r.Int(GIF_DELAYTIME);
        r.Bool(GIF_TRANSPARENT);
        r.Rgb(GIF_TRANSPCOLOR);
        r.Bool(GIF_INTERLACED);
        r.Int(GIF_WINWIDTH);
        r.Int(GIF_WINHEIGHT);
        r.Rgb(GIF_BACKGROUND);
        r.Int(GIF_RATIO);
        if (ver >= 4)
            r.Int(GIF_IMAGECOUNT);
        if (ver >= 9)
            r.List(GIF_COMMENTLIST);
        if (ver >= 12)
            r.Enum(GIF_DISPOSAL);
        r.Enum(JPEG_COLORSPACE);
        r.Int(JPEG_QUALITY);
        r.Enum(JPEG_DCTMETHOD);
        r.Bool(JPEG_OPTIMALHUFFMAN);
        r.Int(JPEG_SMOOTH);
        r.Bool(JPEG_PROGRESSIVE);
        if (ver >= 1)
            r.Enum(JPEG_SCALE);
        if (ver >= 4) {
            // Stops cleanly at the end of the stream instead of calling the markers' loader with
            // nothing left. The same guard precedes the IPTC items.
            if (r.Left() < 1)
                throw TStreamEnded{};
            JPEG_MARKERS->LoadFromStream(Stream);
        }
        if (ver >= 7) {
            r.Int(JPEG_ORIGINALWIDTH);
            r.Int(JPEG_ORIGINALHEIGHT);
        }
        if (ver >= 20) {
            r.Bool(JPEG_ENABLEADJUSTORIENTATION);
            r.Bool(JPEG_GETEXIFTHUMBNAIL);
        }
        if (ver >= 8) {
            r.Enum(J2000_COLORSPACE);
            r.Double(J2000_RATE);
            r.Enum(J2000_SCALABLEBY);
        }
        r.Int(PCX_VERSION);
        r.Enum(PCX_COMPRESSION);
        r.Enum(BMP_VERSION);
        r.Enum(BMP_COMPRESSION);
        if (ver >= 1) {
            r.Int(ICO_IMAGEINDEX);
        } else {
            r.Skip(8);
            ICO_IMAGEINDEX = 0;
        }
        if (ver >= 3)
            r.Rgb(ICO_BACKGROUND);
        if (ver >= 11) {
            // The tables are filled in place. Their fixed sizes decide how many values are read.
            for (TIOICOSize& size : ICO_SIZETABLE) {
                r.Int(size.cx);
                r.Int(size.cy);
            }
            for (int32_t& bits : ICO_BITCOUNTTABLE)
                r.Int(bits);
        }
        if (ver >= 1) {
            r.Int(CUR_IMAGEINDEX);
            r.Int(CUR_XHOTSPOT);
            r.Int(CUR_YHOTSPOT);
        } else {
            r.Skip(8);
            CUR_IMAGEINDEX = CUR_XHOTSPOT = CUR_YHOTSPOT = 0;
        }
        if (ver >= 3)
            r.Rgb(CUR_BACKGROUND);
        r.Bool(PNG_INTERLACED);
        r.Rgb(PNG_BACKGROUND);
        r.Enum(PNG_FILTER);
        r.Int(PNG_COMPRESSION);
        if (ver >= 23) {
            r.List(PNG_TEXTKEYLIST);
            r.List(PNG_TEXTVALUELIST);
        }
        if (ver >= 3) {
            r.Int(TGA_XPOS);
            r.Int(TGA_YPOS);
            r.Bool(TGA_COMPRESSED);
            r.Str(TGA_DESCRIPTOR);
            r.Str(TGA_AUTHOR);
            r.Double(TGA_DATE);
            r.Str(TGA_IMAGENAME);
            r.Rgb(TGA_BACKGROUND);
            r.Double(TGA_ASPECTRATIO);
            r.Double(TGA_GAMMA);
            r.Bool(TGA_GRAYLEVEL);
        }
        if (ver >= 4) {
            if (r.Left() < 1)
                throw TStreamEnded{};
            IPTC_ITEMS->LoadFromStream(Stream);
        }
        if (ver >= 5)
            r.List(PXM_COMMENTLIST);
        if (ver >= 6) {
            r.Int(AVI_FRAMECOUNT);
            r.Int(AVI_FRAMEDELAYTIME);
        }
        if (ver >= 14) {
            r.Int(PS_PAPERWIDTH);
            r.Int(PS_PAPERHEIGHT);
            r.Enum(PS_COMPRESSION);
            r.Str(PS_TITLE);
            r.Int(PDF_PAPERWIDTH);
            r.Int(PDF_PAPERHEIGHT);
            r.Enum(PDF_COMPRESSION);
        }
        if (ver >= 15) {
            r.Str(PDF_TITLE);
            r.Str(PDF_AUTHOR);
            r.Str(PDF_SUBJECT);
            r.Str(PDF_KEYWORDS);
            r.Str(PDF_CREATOR);
            r.Str(PDF_PRODUCER);
        }
        if (ver >= 18)
            r.Int(DCX_IMAGEINDEX);
        if (ver >= 13)
            GetImagingAnnot()->LoadFromStream(Stream);
        // Each profile is a byte count followed by that many bytes. The count is checked against
        // the bytes left.
        if (ver >= 17) {
            ReadProfile(r, GetInputICC(), "input profile length");
            ReadProfile(r, GetOutputICC(), "output profile length");
        }
        if (ver >= 18) {
            r.Bool(RAW_HALFSIZE);
            r.Double(RAW_GAMMA);
            r.Double(RAW_BRIGHT);
            r.Double(RAW_REDSCALE);
            r.Double(RAW_BLUESCALE);
            r.Bool(RAW_QUICKINTERPOLATE);
            r.Bool(RAW_USEAUTOWB);
            r.Bool(RAW_USECAMERAWB);
            r.Bool(RAW_FOURCOLORRGB);
            r.Str(RAW_CAMERA);
            r.Bool(RAW_GETEXIFTHUMBNAIL);
        }
        if (ver >= 22)
            r.Bool(RAW_AUTOADJUSTCOLORS);
        if (ver >= 21) {
            r.Int(MEDIAFILE_FRAMECOUNT);
            r.Int(MEDIAFILE_FRAMEDELAYTIME);
        }
        // Version 23 added these fields together with the PNG text lists read above.
        if (ver >= 23) {
            r.Enum(RAWPIXELS_CHANNELORDER);
            r.Enum(RAWPIXELS_PLANES);
            r.Int(RAWPIXELS_ROWALIGN);
            r.Int(RAWPIXELS_HEADERSIZE);
        }
    } catch (const TStreamEnded&) {
        // A short stream: what it did not hold stays as it was.
    }
}

// Builds the whole stream in memory first, so the file is only handed to ReplaceFileContents once
// every byte exists.
void TIOParamsVals::SaveToFile(const std::string& Name)
{
    TStringStream data;
    SaveToStream(data);
    ReplaceFileContents(Name, data.DataString());
}

void TIOParamsVals::LoadFromFile(const std::string& Name)
{
    // The file is opened for reading while writes by others are refused. Errors from opening it
    // reach the caller.
    TFileStream file(Name, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}
