/*
 * Reads and writes JPEG through the libjpeg API, using the source, destination and error managers
 * from iejpeg. JpegTryStream finds the start-of-image marker. IEGetJpegICC makes a separate pass
 * over the segments to join the APP2 profile chunks. ReadJPegStream then reads the header, picks
 * the output colour space and pixel format, decodes row by row, and afterwards keeps the saved
 * markers, IPTC and EXIF. WriteJPegStream turns the bitmap into 24-bit rows, sets the encoder
 * parameters, writes the stored markers and then the rows. Library calls go through IEJpegCall,
 * and failures caught around it set the progress record's abort flag.
 */
#include "imaging/codecs/jpegfilt.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "imaging/codecs/ieexif.h"
#include "imaging/codecs/iejpeg.h"
#include "imaging/codecs/iereadcontext.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieicc.h"
#include "imaging/core/ieiptc.h"
#include "imaging/core/iemarkers.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/pixel/vivezuzio_colors.h"
#include "platform/base/Numbers.h"
#include "platform/base/Streams.h"

namespace {

// Huffman-coded scans spend at least one bit on each 8 x 8 block's DC
// value: 512 pixels a byte at best, so a tiny hostile header cannot ask for
// gigabytes. Arithmetic coding gives no such bound.
constexpr uint64_t kMaxPixelsPerByte = 1024;
// The library's own ceiling for coefficient buffers and work memory.
constexpr long kMaxLibraryMemory = 1L << 30;

// The abort flag is optional; without one, nothing records the failure.
void SetAbort(TProgressRec& progress)
{
    if (progress.AbortFlag)
        progress.AbortFlag->store(true);
}

// With no flag this is always false, so loops run to their natural end.
bool Aborted(const TProgressRec& progress)
{
    return progress.AbortFlag && progress.AbortFlag->load();
}

// Both library records begin with the common fields, so this cast gives the pointer that the error
// manager and IEJpegCall take.
j_common_ptr Common(jpeg_decompress_struct& c)
{
    return reinterpret_cast<j_common_ptr>(&c);
}

j_common_ptr Common(jpeg_compress_struct& c)
{
    return reinterpret_cast<j_common_ptr>(&c);
}

// Any value other than the two listed falls back to the accurate integer transform, JDCT_ISLOW.
J_DCT_METHOD DctMethod(int32_t m)
{
    switch (m) {
    case ioJPEG_IFAST:
        return JDCT_IFAST;
    case ioJPEG_FLOAT:
        return JDCT_FLOAT;
    default:
        return JDCT_ISLOW;
    }
}

// Destroys the record and frees the source manager whatever happened.
struct TDecompressGuard {
    jpeg_decompress_struct* Info;
    bool Created = false;
    ~TDecompressGuard()
    {
        // Created is set only after jpeg_create_decompress has returned, so a failed create skips
        // the destroy.
        if (Created)
            jpeg_destroy_decompress(Info);
        IEJpegReleaseSource(Info);
    }
};

// The writing counterpart: it destroys only a created record, then releases the destination
// manager.
struct TCompressGuard {
    jpeg_compress_struct* Info;
    bool Created = false;
    ~TCompressGuard()
    {
        if (Created)
            jpeg_destroy_compress(Info);
        IEJpegReleaseDest(Info);
    }
};

// Copies the markers the library saved into the record's list, leaving out
// the first APP0 (the JFIF header the writer makes again).
void KeepMarkers(jpeg_decompress_struct& info, TIOParamsVals& params)
{
    // Clearing first keeps a second read into the same record from piling up markers.
    params.JPEG_MARKERS->Clear();
    bool firstApp0 = true;
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
        // Only the first APP0 is dropped; any later APP0 segments are kept.
        if (m->marker == JPEG_APP0 && firstApp0) {
            firstApp0 = false;
            continue;
        }
        params.JPEG_MARKERS->AddMarker(m->marker, m->data, static_cast<int32_t>(m->data_length));
    }
}

int32_t ScaleDivisor(const jpeg_decompress_struct& info, const TIOParamsVals& params)
{
    // Maps JPEG_SCALE to d in libjpeg's 1/d output scaling.
    switch (params.JPEG_SCALE) {
    case ioJPEG_HALF:
        return 2;
    case ioJPEG_QUARTER:
        return 4;
    case ioJPEG_EIGHTH:
        return 8;
    case ioJPEG_AUTOCALC:
        // Picks the largest of 8, 4 and 2 whose scaled size still covers WIDTH x HEIGHT. For a
        // 4000 x 3000 file and a request of 800 x 600, 4000/8 = 500 is too small, while 4000/4 =
        // 1000 and 3000/4 = 750 both fit, so the result is 4.
        if (params.WIDTH > 0 && params.HEIGHT > 0) {
            for (int32_t d : {8, 4, 2})
                if (int64_t(info.image_width / d) >= params.WIDTH && int64_t(info.image_height / d) >= params.HEIGHT)
                    return d;
        }
        // With no requested size the image is read at full size.
        return 1;
    default:
        return 1;
    }
}

} // namespace

// Returns the absolute position of the first FF D8 FF within the first 100 bytes, or -1, and
// always restores the position.
int64_t JpegTryStream(TStream& Stream)
{
    const int64_t start = Stream.Position();
    int64_t result = -1;
    // One read covers the 100 positions and the two bytes after the last.
    uint8_t b[102];
    const int64_t got = Stream.Read(b, sizeof(b));
    // p + 2 < got keeps the three-byte test inside what was read, so a stream of fewer than three
    // bytes gives -1.
    for (int64_t p = 0; p < 100 && p + 2 < got; ++p)
        if (b[p] == 0xFF && b[p + 1] == 0xD8 && b[p + 2] == 0xFF) {
            result = start + p;
            break;
        }
    Stream.SetPosition(start);
    return result;
}

void IEGetJpegICC(TStream& Stream, TIOParamsVals& IOParams)
{
    const int64_t start = Stream.Position();
    // Chunk number (from 1) to its profile bytes.
    std::map<int32_t, std::vector<uint8_t>> chunks;
    // Holds the chunk count from the most recent valid chunk.
    int32_t expected = 0;
    bool any = false;
    {
        TIEReadContext r(Stream, nullptr, 8192);
        while (r.SkipPast(0xFF)) {
            uint8_t marker = 0;
            // FF fill bytes may come before a marker.
            while (r.Next(marker) && marker == 0xFF) {
            }
            // The end-of-image marker stops the scan. So does running out of data after fill
            // bytes, which leaves marker at FF.
            if (marker == 0xD9 || marker == 0xFF)
                break;
            // Only these markers carry a length. RSTn, SOI and the other standalone codes are
            // passed over. Inside scan data, a stuffed FF 00 gives marker 0 and the search simply
            // resumes.
            const bool segment = (marker >= 0xC0 && marker <= 0xCF) || (marker >= 0xDA && marker <= 0xFE);
            if (!segment)
                continue;
            uint8_t l[2];
            if (r.Read(l, 2) != 2)
                break;
            const int32_t length = l[0] << 8 | l[1];
            // The length counts its own two bytes, so a value under 2 cannot be valid.
            if (length < 2)
                break;
            if (marker != 0xE2) {
                r.Skip(length - 2);
                continue;
            }
            std::vector<uint8_t> data(size_t(length - 2));
            if (r.Read(data.data(), int64_t(data.size())) != int64_t(data.size()))
                break;
            // "ICC_PROFILE\0", chunk number, chunk count, then the bytes.
            if (data.size() < 14 || std::memcmp(data.data(), "ICC_PROFILE", 12) != 0)
                continue;
            const int32_t number = data[12], count = data[13];
            // Chunk number 0, or a number above the count, is ignored. A repeated number replaces
            // the earlier chunk.
            if (number < 1 || number > count)
                continue;
            chunks[number].assign(data.begin() + 14, data.end());
            any = true;
            expected = count;
            // Stops as soon as there are as many distinct chunks as the count; for example, chunks
            // 1, 2 and 3 of 3.
            if (int32_t(chunks.size()) >= expected)
                break;
        }
    }
    if (any) {
        std::vector<uint8_t> profile;
        // std::map walks the keys in order, so the chunks join as 1, 2, 3 whatever their order in
        // the file.
        for (const auto& [number, bytes] : chunks)
            profile.insert(profile.end(), bytes.begin(), bytes.end());
        IOParams.GetInputICC()->LoadFromBuffer(profile.data(), static_cast<int32_t>(profile.size()));
    }
    Stream.SetPosition(start);
}

void ReadJPegStream(TStream& Stream, TStream* Tables, TIEBitmap* Bitmap, TIOParamsVals& IOParams,
                    TProgressRec& Progress, bool Preview, bool KeepRaw, bool LoadMetadata, bool InvertCMYK,
                    bool DropICCMarkers)
{
    // The EXIF thumbnail in place of the picture, when the file has one.
    if (IOParams.JPEG_GETEXIFTHUMBNAIL && Bitmap) {
        // The inner call gets Preview true and LoadMetadata true, with the thumbnail flag cleared.
        // It only parses the header and metadata, and clearing the flag keeps it from recursing
        // again.
        const int64_t at = Stream.Position();
        if (IOParams.EXIF_THUMBNAIL)
            IOParams.EXIF_THUMBNAIL->FreeImage(true);
        IOParams.SetJPEG_GetExifThumbnail(false);
        ReadJPegStream(Stream, Tables, Bitmap, IOParams, Progress, true, KeepRaw, true, InvertCMYK, DropICCMarkers);
        IOParams.SetJPEG_GetExifThumbnail(true);
        // Rewinds so that the full read can start over when no thumbnail turns up.
        Stream.SetPosition(at);
        if (IOParams.EXIF_THUMBNAIL && !IOParams.EXIF_THUMBNAIL->IsEmpty()) {
            // A thumbnail replaces the picture. IOParams keep what the header pass read, and the
            // main image is never decoded.
            Bitmap->Assign(IOParams.EXIF_THUMBNAIL.get());
            return;
        }
    }
    // Reset so that the warnings describe this read only.
    IOParams.JPEG_WARNINGTOT = 0;
    IOParams.JPEG_WARNINGCODE = 0;
    // start may lie up to 99 bytes past the current position.
    const int64_t start = JpegTryStream(Stream);
    if (start < 0) {
        SetAbort(Progress);
        return;
    }
    Stream.SetPosition(start);
    // The ICC pass reads the stream on its own and rewinds, so it has to run before libjpeg starts
    // consuming input.
    IEGetJpegICC(Stream, IOParams);
    TIEICC* icc = IOParams.InputICCIfAny();
    // When true, rows go through the buffer and IEConvertColorFunction instead of straight into
    // the bitmap.
    const bool applyICC = iegEnableCMS && icc && icc->IsValid();

    // The source manager has a buffer of its own.
    TIEReadContext in(Stream, &Progress, 0);
    jpeg_decompress_struct info{};
    TIEJpegErrorMgr err;
    // The error manager is installed before create, so a failure inside jpeg_create_decompress is
    // already handled by it.
    IEJpegInitErrorMgr(err, Progress.AbortFlag, Common(info));
    TDecompressGuard guard{&info};
    IEJpegCall(Common(info), [&] { jpeg_create_decompress(&info); });
    guard.Created = true;
    // Caps libjpeg's memory at 1 GiB.
    info.mem->max_memory_to_use = kMaxLibraryMemory;

    // A separate tables-only stream is read with require_image FALSE, and its tables stay in the
    // record for the image that follows. A failure here sets the abort flag and is rethrown to the
    // caller.
    if (Tables && Tables != &Stream) {
        IEJpegAttachSource(&info, Tables, Progress.AbortFlag);
        try {
            IEJpegCall(Common(info), [&] { jpeg_read_header(&info, FALSE); });
        } catch (...) {
            SetAbort(Progress);
            throw;
        }
    }
    // Attaching again replaces the tables source with the image source; tables already loaded are
    // kept.
    IEJpegAttachSource(&info, &in, Progress.AbortFlag);
    if (Aborted(Progress))
        return;

    bool headerRead = false, ok = true;
    J_COLOR_SPACE out = JCS_UNKNOWN;
    try {
        IEJpegCall(Common(info), [&] {
            // COM and all sixteen APPn segments are saved, up to 0xFFFF bytes each, for
            // KeepMarkers and the IPTC and EXIF steps.
            jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
            for (int i = 0; i < 16; ++i)
                jpeg_save_markers(&info, JPEG_APP0 + i, 0xFFFF);
            jpeg_read_header(&info, TRUE);
        });
        // Marks that markers can be kept later even if decoding fails.
        headerRead = true;
    } catch (...) {
        ok = false;
    }
    ok = ok && !Aborted(Progress);

    TIEPixelFormat format = ienull;
    // The size check takes the bytes from start to the end of the stream. The per-byte pixel bound
    // is 0 for arithmetic coding, which has no such limit.
    ok = ok && in.CheckSize(info.image_width, info.image_height, 1, info.arith_code ? 0 : kMaxPixelsPerByte,
                            in.End() - start);
    if (ok) {
        IOParams.BITSPERSAMPLE = 8;
        const bool native = IOParams.ISNATIVEPIXELFORMAT;
        // Grey stays one byte per pixel only for native formats; otherwise libjpeg expands it to
        // BGR. YCCK is decoded to CMYK by libjpeg.
        switch (info.jpeg_color_space) {
        case JCS_GRAYSCALE:
            IOParams.JPEG_COLORSPACE = ioJPEG_GRAYLEV;
            IOParams.SAMPLESPERPIXEL = 1;
            out = native ? JCS_GRAYSCALE : JCS_EXT_BGR;
            break;
        case JCS_RGB:
            IOParams.JPEG_COLORSPACE = ioJPEG_RGB;
            IOParams.SAMPLESPERPIXEL = 3;
            out = JCS_EXT_BGR;
            break;
        case JCS_YCbCr:
            IOParams.JPEG_COLORSPACE = ioJPEG_YCbCr;
            IOParams.SAMPLESPERPIXEL = 3;
            out = JCS_EXT_BGR;
            break;
        case JCS_CMYK:
            IOParams.JPEG_COLORSPACE = ioJPEG_CMYK;
            IOParams.SAMPLESPERPIXEL = 4;
            out = JCS_CMYK;
            break;
        case JCS_YCCK:
            IOParams.JPEG_COLORSPACE = ioJPEG_YCbCrK;
            IOParams.SAMPLESPERPIXEL = 4;
            out = JCS_CMYK;
            break;
        default:
            out = JCS_UNKNOWN;
            break;
        }
        // Raw components: no conversion at all, whatever the file calls its
        // three components; the caller knows what they are.
        if (KeepRaw && info.num_components == 3) {
            info.jpeg_color_space = JCS_UNKNOWN;
            out = JCS_UNKNOWN;
        }
        info.out_color_space = out;
        info.dct_method = DctMethod(IOParams.JPEG_DCTMETHOD);

        // Unit 0 (aspect ratio only) and unit 1 (dots per inch) copy the values as they stand, so
        // a 1:1 aspect gives 1 x 1, which the EXIF step treats as unset. Unit 2 is dots per
        // centimetre: 72 × 2.54 = 182.88, truncated to 182.
        switch (info.density_unit) {
        case 0:
        case 1:
            IOParams.DPIX = info.X_density;
            IOParams.DPIY = info.Y_density;
            break;
        case 2:
            IOParams.DPIX = static_cast<int32_t>(Trunc(info.X_density * 2.54));
            IOParams.DPIY = static_cast<int32_t>(Trunc(info.Y_density * 2.54));
            break;
        default:
            break;
        }
        IOParams.FreeColorMap();
        IOParams.JPEG_PROGRESSIVE = info.progressive_mode != 0;
        IOParams.JPEG_ORIGINALWIDTH = static_cast<int32_t>(info.image_width);
        IOParams.JPEG_ORIGINALHEIGHT = static_cast<int32_t>(info.image_height);
        // The scale must be set before jpeg_start_decompress, which then reports the scaled size
        // in output_width and output_height.
        const int32_t d = ScaleDivisor(info, IOParams);
        info.scale_num = 1;
        info.scale_denom = static_cast<unsigned>(d);
        IOParams.JPEG_SCALE_USED = d;

        // Data of a colour space we cannot show gives no image at all.
        if (out == JCS_UNKNOWN && !(KeepRaw && info.num_components == 3))
            ok = false;
    }
    if (ok) {
        try {
            IEJpegCall(Common(info), [&] { jpeg_start_decompress(&info); });
        } catch (...) {
            ok = false;
        }
        ok = ok && !Aborted(Progress);
    }
    // Records that jpeg_start_decompress succeeded, which is the condition for calling
    // jpeg_finish_decompress later.
    bool decoding = ok;
    if (ok) {
        // WIDTH and HEIGHT are the scaled output size; JPEG_ORIGINALWIDTH and JPEG_ORIGINALHEIGHT
        // keep the size in the file.
        IOParams.WIDTH = static_cast<int32_t>(info.output_width);
        IOParams.HEIGHT = static_cast<int32_t>(info.output_height);
        // A preview stops here, with IOParams filled and no bitmap allocated.
        if (!Preview) {
            format = ie24RGB;
            if (IOParams.ISNATIVEPIXELFORMAT) {
                if (out == JCS_GRAYSCALE)
                    format = ie8g;
                else if (out == JCS_CMYK)
                    format = ieCMYK;
            }
            Bitmap->Allocate(static_cast<int32_t>(info.output_width), static_cast<int32_t>(info.output_height),
                             format);
        }
    }
    if (ok && !Preview) {
        const int32_t width = static_cast<int32_t>(info.output_width);
        // Four bytes per pixel fits the widest row, which is CMYK.
        std::vector<uint8_t> buffer(size_t(width) * 4);
        const double factor = 100.0 / info.output_height;
        // Straight into the bitmap's row unless a conversion comes between.
        const bool direct = (format == ie24RGB && out == JCS_EXT_BGR && !applyICC) ||
                            (format == ie24RGB && out == JCS_UNKNOWN) || (format == ie8g && out == JCS_GRAYSCALE) ||
                            (format == ieCMYK && out == JCS_CMYK);
        int32_t counter = 0;
        // Also bounded by the bitmap's height, so no row past what Allocate gave is ever written.
        while (info.output_scanline < info.output_height && int64_t(info.output_scanline) < Bitmap->GetHeight()) {
            auto* dst = static_cast<uint8_t*>(Bitmap->GetScanLine(static_cast<int32_t>(info.output_scanline)));
            JSAMPROW row = direct ? dst : buffer.data();
            JDIMENSION n = 0;
            try {
                n = IEJpegCall(Common(info), [&] { return jpeg_read_scanlines(&info, &row, 1); });
            } catch (...) {
                ok = false;
                break;
            }
            if (!direct) {
                if (out == JCS_CMYK) {
                    // Flips each ink byte to 255 minus its value before conversion.
                    // JpegReadImageStream always passes false here.
                    if (InvertCMYK)
                        for (size_t i = 0; i < size_t(width) * 4; ++i)
                            buffer[i] = static_cast<uint8_t>(255 - buffer[i]);
                    IEConvertColorFunction(buffer.data(), iecmsCMYK, dst, iecmsBGR, width, &IOParams);
                } else {
                    IEConvertColorFunction(buffer.data(), iecmsBGR, dst, iecmsBGR, width, &IOParams);
                }
            }
            counter += static_cast<int32_t>(n);
            if (Progress.OnProgress)
                Progress.OnProgress(Progress.Sender, static_cast<int>(Trunc(counter * factor)));
            // n of 0 means the library returned no row; the loop stops instead of spinning.
            if (Aborted(Progress) || n == 0)
                break;
        }
        // Any row left unread counts as a failure and sets the abort flag.
        if (ok && info.output_scanline < info.output_height)
            ok = false;
    }
    if (!ok)
        SetAbort(Progress);

    // Markers are kept whenever the header was read, even after a failed decode.
    if (headerRead)
        KeepMarkers(info, IOParams);
    // Once the profile's transform has been used, it is freed and every APP2 marker, ICC or not,
    // is removed from the list. Walking backwards keeps the deletions from shifting indices still
    // to be visited.
    if (DropICCMarkers && applyICC && icc->HasTransform()) {
        icc->FreeTransform();
        for (int32_t i = IOParams.JPEG_MARKERS->GetCount() - 1; i >= 0; --i)
            if (IOParams.JPEG_MARKERS->GetMarkerType(i) == JPEG_APP0 + 2)
                IOParams.JPEG_MARKERS->DeleteMarker(i);
    }
    if (decoding && !Aborted(Progress) && !Preview) {
        // The flag is detached from the error manager, and the errors are swallowed, so a problem
        // in the trailing finish step cannot abort an image already read.
        err.AbortFlag = nullptr;
        try {
            IEJpegCall(Common(info), [&] { jpeg_finish_decompress(&info); });
        } catch (...) {
        }
    }
    if (err.WarningCount > 0) {
        IOParams.JPEG_WARNINGTOT = err.WarningCount;
        // A short file is the warning that matters most to a caller.
        IOParams.JPEG_WARNINGCODE = err.EndedEarly ? int32_t(JWRN_JPEG_EOF) : err.Pub.msg_code;
    }

    if (LoadMetadata) {
        // IPTC comes from the first APP13 marker, 0xED.
        const int32_t app13 = IOParams.JPEG_MARKERS->IndexOf(0xED);
        if (app13 >= 0)
            IOParams.IPTC_ITEMS->LoadFromStandardBuffer(IOParams.JPEG_MARKERS->GetMarkerData(app13),
                                                        IOParams.JPEG_MARKERS->GetMarkerLength(app13));
        // The first APP1 that holds an EXIF block (XMP also travels in APP1).
        TIEMarkerList& markers = *IOParams.JPEG_MARKERS;
        for (int32_t i = 0; i < markers.GetCount(); ++i) {
            if (markers.GetMarkerType(i) != 0xE1)
                continue;
            // The JFIF values are saved because the EXIF load may overwrite DPIX and DPIY.
            const int32_t dpix = IOParams.DPIX, dpiy = IOParams.DPIY;
            if (!LoadEXIFFromStandardBuffer(markers.GetMarkerData(i), markers.GetMarkerLength(i), IOParams))
                continue;
            // EXIF resolution is used only when JFIF gave 1 x 1. Unit 3 is centimetres, so 72
            // becomes 182 after × 2.54 and truncation; otherwise the JFIF values are restored.
            if (dpix == 1 && dpiy == 1) {
                const double f = IOParams.EXIF_RESOLUTIONUNIT == 3 ? 2.54 : 1.0;
                IOParams.SetDpiX(static_cast<int32_t>(Trunc(IOParams.EXIF_XRESOLUTION * f)));
                IOParams.SetDpiY(static_cast<int32_t>(Trunc(IOParams.EXIF_YRESOLUTION * f)));
            } else {
                IOParams.DPIX = dpix;
                IOParams.DPIY = dpiy;
            }
            // Orientation is applied only on a full read into a bitmap.
            if (IOParams.JPEG_ENABLEADJUSTORIENTATION && !Preview && Bitmap)
                IEAdjustEXIFOrientation(Bitmap, IOParams.EXIF_ORIENTATION);
            break;
        }
    }
}

void WriteJPegStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    // A missing or empty bitmap sets the abort flag and writes nothing.
    if (!Bitmap || Bitmap->GetWidth() < 1 || Bitmap->GetHeight() < 1) {
        SetAbort(Progress);
        return;
    }
    // The library takes 24-bit rows only; anything else goes through a copy.
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* source = Bitmap;
    if (Bitmap->GetPixelFormat() != ie24RGB) {
        copy = std::make_unique<TIEBitmap>();
        copy->Assign(Bitmap);
        copy->ConvertToPixelFormat(ie24RGB);
        source = copy.get();
    }
    const int32_t width = source->GetWidth(), height = source->GetHeight();

    jpeg_compress_struct info{};
    TIEJpegErrorMgr err;
    IEJpegInitErrorMgr(err, Progress.AbortFlag, Common(info));
    TCompressGuard guard{&info};
    IEJpegCall(Common(info), [&] { jpeg_create_compress(&info); });
    guard.Created = true;
    IEJpegAttachDest(&info, &Stream, Progress.AbortFlag);
    if (Aborted(Progress))
        return;

    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    // Rows go to libjpeg as three bytes in BGR order. For CMYK and YCbCrK, each row is first
    // converted into a four-byte CMYK buffer.
    info.in_color_space = JCS_EXT_BGR;
    info.input_components = 3;
    J_COLOR_SPACE space = JCS_RGB;
    bool cmyk = false;
    switch (IOParams.JPEG_COLORSPACE) {
    case ioJPEG_GRAYLEV:
        space = JCS_GRAYSCALE;
        break;
    case ioJPEG_YCbCr:
        space = JCS_YCbCr;
        break;
    case ioJPEG_CMYK:
        space = JCS_CMYK;
        cmyk = true;
        break;
    case ioJPEG_YCbCrK:
        space = JCS_YCCK;
        cmyk = true;
        break;
    default:
        break;
    }
    if (cmyk) {
        info.in_color_space = JCS_CMYK;
        info.input_components = 4;
    }
    const int32_t quality = IOParams.JPEG_QUALITY;
    const int32_t smooth = std::clamp(IOParams.JPEG_SMOOTH, 0, 100);
    // Order matters. jpeg_set_defaults resets everything, so the settings that follow must come
    // after it. jpeg_set_quality builds the tables, with force_baseline TRUE.
    // jpeg_simple_progression depends on the component count set by jpeg_set_colorspace.
    // jpeg_start_compress comes last and writes the headers.
    IEJpegCall(Common(info), [&] {
        jpeg_set_defaults(&info);
        jpeg_set_colorspace(&info, space);
        info.density_unit = 1;
        // A DPI of 0 falls back to the global default.
        info.X_density = static_cast<UINT16>(IOParams.DPIX ? IOParams.DPIX : gDefaultDPIX);
        info.Y_density = static_cast<UINT16>(IOParams.DPIY ? IOParams.DPIY : gDefaultDPIY);
        info.dct_method = DctMethod(IOParams.JPEG_DCTMETHOD);
        info.optimize_coding = IOParams.JPEG_OPTIMALHUFFMAN ? TRUE : FALSE;
        info.smoothing_factor = smooth;
        jpeg_set_quality(&info, quality, TRUE);
        // Forces a JFIF header, which libjpeg otherwise writes only for grey and YCbCr.
        if (IOParams.JPEG_COLORSPACE == ioJPEG_CMYK)
            info.write_JFIF_header = TRUE;
        if (IOParams.JPEG_PROGRESSIVE)
            jpeg_simple_progression(&info);
        jpeg_start_compress(&info, TRUE);
    });
    // Markers must follow jpeg_start_compress and precede the first row. APP14 is skipped because
    // libjpeg writes its own Adobe marker for CMYK and YCCK.
    const TIEMarkerList& markers = *IOParams.JPEG_MARKERS;
    for (int32_t i = 0; i < markers.GetCount(); ++i) {
        const uint8_t type = markers.GetMarkerType(i);
        if (type == JPEG_APP0 + 14)
            continue;
        const auto* data = static_cast<const JOCTET*>(markers.GetMarkerData(i));
        const auto length = static_cast<unsigned>(markers.GetMarkerLength(i));
        IEJpegCall(Common(info), [&] { jpeg_write_marker(&info, type, data, length); });
    }

    std::vector<uint8_t> buffer(cmyk ? size_t(width) * 4 : 0);
    const double factor = 100.0 / height;
    for (int32_t y = 0; y < height; ++y) {
        auto* src = static_cast<uint8_t*>(source->GetScanLine(y));
        JSAMPROW row = src;
        if (cmyk) {
            // No IOParams are passed, so the conversion gets no profile.
            IEConvertColorFunction(src, iecmsBGR, buffer.data(), iecmsCMYK, width, nullptr);
            row = buffer.data();
        }
        IEJpegCall(Common(info), [&] { jpeg_write_scanlines(&info, &row, 1); });
        if (Progress.OnProgress)
            Progress.OnProgress(Progress.Sender, static_cast<int>(Trunc((y + 1) * factor)));
        // Returning early skips jpeg_finish_compress; the guard destroys the record, and the
        // stream keeps whatever was written so far.
        if (Aborted(Progress))
            return;
    }
    IEJpegCall(Common(info), [&] { jpeg_finish_compress(&info); });
}

// Reads with no tables stream, no raw mode and no CMYK inversion, loading metadata and dropping
// used ICC markers. Only EIEJpegException is caught here; it sets the abort flag.
void JpegReadImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                         bool Preview)
{
    try {
        ReadJPegStream(Stream, nullptr, Bitmap, IOParams, Progress, Preview, false, true, false, true);
    } catch (const EIEJpegException&) {
        SetAbort(Progress);
    }
}

void JpegWriteImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    WriteJPegStream(Stream, Bitmap, IOParams, Progress);
}

// True after a read that ran out of data, because ReadJPegStream prefers JWRN_JPEG_EOF as the
// reported code even when there are other warnings.
bool IEJpegEndedEarly(const TIOParamsVals& IOParams)
{
    return IOParams.JPEG_WARNINGTOT > 0 && IOParams.JPEG_WARNINGCODE == JWRN_JPEG_EOF;
}
