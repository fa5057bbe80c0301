/*
 * Moves EXIF data between a parameter set and two carriers: an "Exif" buffer (six prefix bytes,
 * then a TIFF) and a TIFF stream. Reading goes through the TIFF codec twice: first for the
 * directory's fields, into a temporary parameter set, then for a thumbnail page, decoded from the
 * same start. Each codec call gets its own abort flag, and the stream position is put back after
 * every pass. A loaded thumbnail is then turned upright by the EXIF orientation code.
 */
#include "imaging/codecs/ieexif.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "imaging/codecs/tifffilt.h"
#include "imaging/codecs/tifffilt_write.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/pixel/vivezuzproc_geom.h"
#include "platform/base/Streams.h"

namespace {

constexpr char kPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
// IESearchEXIFInfo scans at most this many bytes (128 KiB) past the position.
constexpr int64_t kSearchWindow = 131072;

// Gives each codec call a private abort flag, so a failed read is seen here without touching the
// caller's progress record; Rec points at this object's own Abort.
struct TLocalProgress {
    std::atomic<bool> Abort{false};
    TProgressRec Rec;
    TLocalProgress() { Rec.AbortFlag = &Abort; }
};

// Page Index of the TIFF at the position into Bitmap (a thumbnail of at most
// 400 x 400 pixels); false when the read aborted.
bool ReadThumbnailPage(TStream& s, TIEBitmap* bitmap, TIOParamsVals& tmp, int32_t index, bool relative)
{
    const int64_t pos = s.Position();
    tmp.SetImageIndex(index);
    TLocalProgress p;
    int32_t pages = 0;
    std::unique_ptr<TIEMask> alpha;
    TIFFReadStream(bitmap, s, pages, &tmp, p.Rec, false, alpha, true, relative, true);
    // Rewinds so the next pass starts from the same TIFF header.
    s.SetPosition(pos);
    // A page index at or past the page count counts as a failure, as does an abort.
    return !p.Abort.load() && index < pages;
}

// The EXIF fields of the TIFF directory at the stream's position into
// Params (through tmp, which keeps the directory's other fields for the
// thumbnail), with an empty thumbnail; the number of pages.
int32_t ReadEXIFDirectory(TStream& s, TIOParamsVals& Params, TIOParamsVals& tmp, bool relative)
{
    if (!Params.EXIF_THUMBNAIL)
        Params.EXIF_THUMBNAIL = std::make_unique<TIEBitmap>();
    // Emptied first, so a thumbnail from an earlier load does not survive when no thumbnail page
    // is read.
    Params.EXIF_THUMBNAIL->FreeImage(true);
    tmp.SetImageIndex(0);
    TLocalProgress p;
    int32_t pages = 0;
    std::unique_ptr<TIEMask> alpha;
    // With no bitmap, only the directory's fields are read.
    TIFFReadStream(nullptr, s, pages, &tmp, p.Rec, true, alpha, true, relative, false);
    IECopyEXIF(tmp, Params);
    Params.EXIF_HASEXIF = true;
    return pages;
}

}  // namespace

void SaveEXIFToStandardBuffer(TIOParamsVals& Params, std::vector<uint8_t>& Buffer)
{
    TMemoryStream ms;
    TLocalProgress p;
    // The first page carries the EXIF fields and no pixels; a non-empty thumbnail is then written
    // as page 1 (old-style JPEG, 72 dpi) into the same rewound stream.
    TIFFWriteStream(ms, false, nullptr, Params, p.Rec);
    if (Params.EXIF_THUMBNAIL && !Params.EXIF_THUMBNAIL->IsEmpty() && !p.Abort.load()) {
        TIOParamsVals tmp;
        tmp.SetImageIndex(1);
        tmp.TIFF_COMPRESSION = ioTIFF_OLDJPEG;
        tmp.DPIX = tmp.DPIY = 72;
        ms.SetPosition(0);
        TIFFWriteStream(ms, true, Params.EXIF_THUMBNAIL.get(), tmp, p.Rec);
    }
    // The buffer is the six prefix bytes followed by every byte of the TIFF.
    Buffer.assign(kPrefix, kPrefix + 6);
    const auto* data = static_cast<const uint8_t*>(ms.Memory());
    Buffer.insert(Buffer.end(), data, data + ms.Size());
}

void IECopyEXIF(TIOParamsVals& Source, TIOParamsVals& Target)
{
    Target.AssignEXIF(&Source);
}

bool LoadEXIFFromStandardBuffer(const void* Buffer, int64_t Length, TIOParamsVals& Params)
{
    // The prefix, then at least a TIFF header.
    if (!Buffer || Length < 6 + 8 || std::memcmp(Buffer, "Exif", 4) != 0 ||
        static_cast<const uint8_t*>(Buffer)[4] != 0)
        return false;
    TMemoryStream ms;
    ms.WriteBuffer(static_cast<const uint8_t*>(Buffer) + 6, Length - 6);
    ms.SetPosition(0);
    TIOParamsVals tmp(Params.Owner());
    // More than one page means a thumbnail page follows the EXIF directory; it is read from the
    // TIFF's start as page 1.
    if (ReadEXIFDirectory(ms, Params, tmp, false) > 1) {
        ms.SetPosition(0);
        if (!ReadThumbnailPage(ms, Params.EXIF_THUMBNAIL.get(), tmp, 1, false))
            Params.EXIF_THUMBNAIL->FreeImage(true);
    }
    // EXIF_THUMBNAIL is never null here, because ReadEXIFDirectory creates it.
    if (!Params.EXIF_THUMBNAIL->IsEmpty())
        IEAdjustEXIFOrientation(Params.EXIF_THUMBNAIL.get(), Params.TIFF_ORIENTATION);
    return true;
}

int64_t IESearchEXIFInfo(TStream& Stream)
{
    const int64_t pos = Stream.Position();
    const int64_t size = Stream.Size();
    // The window is clamped to what remains, e.g. position 100 in a 50-byte stream gives an empty
    // buffer and no read.
    std::vector<uint8_t> buf(static_cast<size_t>(std::clamp<int64_t>(size - pos, 0, kSearchWindow)));
    const int64_t got = buf.empty() ? 0 : Stream.Read(buf.data(), static_cast<int64_t>(buf.size()));
    Stream.SetPosition(pos);
    // Each candidate needs 8 bytes: byte order, magic and first directory offset.
    for (int64_t i = 0; i + 8 <= got; ++i) {
        const uint8_t* b = &buf[size_t(i)];
        const bool ii = b[0] == 'I' && b[1] == 'I', mm = b[0] == 'M' && b[1] == 'M';
        if (!ii && !mm)
            continue;
        // For example, "II", 2A 00, 08 00 00 00 gives magic 42 and directory offset 8, so i is
        // returned; the result is relative to the starting position, not absolute.
        const uint32_t magic = ii ? uint32_t(b[2] | b[3] << 8) : uint32_t(b[2] << 8 | b[3]);
        const uint32_t ifd = ii ? uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24
                                : uint32_t(b[7]) | uint32_t(b[6]) << 8 | uint32_t(b[5]) << 16 | uint32_t(b[4]) << 24;
        if ((magic == 42 || magic == 0x4F52 || magic == 0x5352) && ifd < 0x80000000u && int64_t(ifd) < size)
            return i;
    }
    return -1;
}

bool IELoadEXIFFromTIFF(TStream& Stream, TIOParamsVals& Params)
{
    const int64_t pos = Stream.Position();
    TIOParamsVals tmp(Params.Owner());
    ReadEXIFDirectory(Stream, Params, tmp, true);
    Stream.SetPosition(pos);

    TIEBitmap* thumb = Params.EXIF_THUMBNAIL.get();
    // Page 0 is tried, then page 1; an empty or all-black result is rejected, and if both fail the
    // thumbnail is left empty while the function still returns true.
    if (!ReadThumbnailPage(Stream, thumb, tmp, 0, true) || thumb->IsEmpty() || thumb->IsAllBlack()) {
        thumb->FreeImage(true);
        if (!ReadThumbnailPage(Stream, thumb, tmp, 1, true) || thumb->IsEmpty() || thumb->IsAllBlack())
            thumb->FreeImage(true);
    }
    Stream.SetPosition(pos);
    return true;
}

void IEAdjustEXIFOrientation(TIEBitmap* Bitmap, int32_t Orientation)
{
    if (!Bitmap || Bitmap->IsEmpty())
        return;
    const TRGB black{0, 0, 0};
    switch (Orientation) {
    case 2:
        _FlipEx(Bitmap, fdHorizontal);
        break;
    // Both flips together amount to a half turn.
    case 3:
        _FlipEx(Bitmap, fdVertical);
        _FlipEx(Bitmap, fdHorizontal);
        break;
    case 4:
        _FlipEx(Bitmap, fdVertical);
        break;
    case 5:
        // The transpose: a quarter turn clockwise, then a left-right mirror.
        _RotateEx(Bitmap, -90, false, black);
        _FlipEx(Bitmap, fdHorizontal);
        break;
    case 6:
        _RotateEx(Bitmap, -90, false, black);
        break;
    case 7:
        // The transverse: a quarter turn anticlockwise, then the mirror.
        _RotateEx(Bitmap, 90, false, black);
        _FlipEx(Bitmap, fdHorizontal);
        break;
    case 8:
        _RotateEx(Bitmap, 90, false, black);
        break;
    // Orientation 1 and unknown codes leave the bitmap as it is.
    default:
        break;
    }
}
