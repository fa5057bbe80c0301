// AVI files read and written frame by frame, and frames of any video file,
// through the media layer (platform/media). Frames come and go as 24-bit BGR
// rows; an AVI may also be written as 8-bit frames with a palette each.
#include <algorithm>
#include <cmath>

#include "imaging/core/iebitmap.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/pixel/vivezuzproc_resample.h"
#include "platform/base/Exceptions.h"
#include "platform/media/MediaFile.h"
#include "platform/media/MediaWriter.h"

namespace {

// Top row and row step of a 24-bit image held in memory; false when its rows
// do not lie evenly in one block.
bool RowsOf(TIEBitmap& Bitmap, uint8_t*& Top, ptrdiff_t& Stride)
{
    // The row step is the signed distance from row 0 to row 1, or the row length when there is a
    // single row. The last row is then checked against that step: for rows at 1000 and 1012 of a
    // 4-row image, row 3 must sit at 1036. Two rows or fewer always pass, because the step already
    // spans them.
    const int32_t h = Bitmap.GetHeight();
    Top = static_cast<uint8_t*>(Bitmap.GetScanLine(0));
    Stride = h > 1 ? static_cast<uint8_t*>(Bitmap.GetScanLine(1)) - Top : Bitmap.GetRowLen();
    return h <= 2 || static_cast<uint8_t*>(Bitmap.GetScanLine(h - 1)) == Top + Stride * (h - 1);
}

// Decodes with Read (given a top row and a row step) into Bitmap, made a
// 24-bit image of Width x Height.
bool ReadInto(TIEBitmap& Bitmap, int32_t Width, int32_t Height,
              const std::function<bool(uint8_t* Top, ptrdiff_t Stride)>& Read)
{
    uint8_t* top = nullptr;
    ptrdiff_t stride = 0;
    // Straight into an image of the right kind (the frames of a video after
    // the first).
    if (Bitmap.GetLocation() == ieMemory && Bitmap.GetPixelFormat() == ie24RGB && Bitmap.GetWidth() == Width &&
        Bitmap.GetHeight() == Height && RowsOf(Bitmap, top, stride))
        return Read(top, stride);
    // Fallback path: the new memory image takes the decoded rows, and Bitmap is replaced only at
    // the end.
    TIEBitmap frame;
    frame.SetLocation(ieMemory);
    frame.Allocate(Width, Height, ie24RGB);
    bool ok;
    if (RowsOf(frame, top, stride)) {
        ok = Read(top, stride);
    } else {
        // A packed buffer of Width*3 bytes per row. For 640x480 that is 921600 bytes, decoded in
        // one go and then copied row by row into the frame.
        std::vector<uint8_t> rows(static_cast<size_t>(Width) * 3 * Height);
        ok = Read(rows.data(), Width * 3);
        for (int32_t y = 0; ok && y < Height; ++y)
            std::memcpy(frame.GetScanLine(y), rows.data() + static_cast<size_t>(y) * Width * 3,
                        static_cast<size_t>(Width) * 3);
    }
    // On this path a failed read leaves Bitmap as it was. The direct path above has already
    // decoded into Bitmap itself.
    if (ok)
        Bitmap.AssignImage(&frame);
    return ok;
}

} // namespace

// D is the source's duration, F its frame count, and A its average time per frame. Without a
// usable D or F, r is returned as default-constructed.
TIEMediaFrames IEMediaFrames(int64_t D, int64_t F, int64_t A)
{
    TIEMediaFrames r;
    if (D <= 0 || F <= 0)
        return r;
    if (F == D) {
        // The source counts no frames: positions are times, a frame apart.
        if (A <= 0)
            return r;
        // Worked example in time mode: D=50000000 and A=400000 give 125 frames, each positioned
        // 400000 apart. If D is smaller than A, F becomes 0 and the check below rejects it.
        F = D / A;
        r.PosStep = A;
        r.ByTime = true;
    }
    if (F <= 0)
        return r;
    r.Count = F;
    // The delay is D/10000000/F*100. For D=50000000 and F=125 this is 5/125*100 = 4.
    r.Delay = static_cast<double>(D) / 10000000.0 / static_cast<double>(F) * 100.0;
    return r;
}

std::string IEAVISelectCodec()
{
    auto& chooser = IEIODialogs().SelectVideoCodec;
    // With no chooser installed, the four-character code "DIB " is used. An empty string from the
    // chooser is taken as cancellation by CreateAVIFile.
    return chooser ? chooser() : std::string("DIB ");
}

// --- reading AVI files ----------------------------------------------------------

int32_t TVivezUzIO::OpenAVIFile(const std::string& FileName)
{
    SetAborting(false);
    // CloseAVIFile closes the writer when one exists and then leaves the reader alone, so the
    // reader is only replaced once the new file opens. FILENAME is set even when the open fails.
    CloseAVIFile();
    FParams->AVI_FRAMECOUNT = 0;
    FParams->FILENAME = FileName;
    FParams->FILETYPE = 0;
    auto reader = std::make_unique<TMediaFile>();
    // The frame count must fit the 32-bit AVI_FRAMECOUNT. A return of 0 signals failure, but an
    // empty file also returns 0.
    if (!reader->Open(FileName, TMediaFile::mdAviFrameReader) || reader->StatedFrameCount() > INT32_MAX) {
        SetAborting(true);
        return 0;
    }
    FAviReader = std::move(reader);
    FParams->AVI_FRAMECOUNT = static_cast<int32_t>(FAviReader->StatedFrameCount());
    FParams->AVI_FRAMEDELAYTIME = 0;
    return FParams->AVI_FRAMECOUNT;
}

bool TVivezUzIO::IsOpenAVI() const
{
    return FAviReader != nullptr;
}

void TVivezUzIO::LoadFromAVI(int32_t Index)
{
    // When the call is handed to a worker, this returns at once and the worker runs the same call
    // again.
    if (StartedAsync(ieLoadSaveIndex, [this, Index] { LoadFromAVI(Index); }))
        return;
    SetAborting(false);
    if (!MakeConsistentBitmap({})) {
        DoFinishWork();
        return;
    }
    const int32_t count = FAviReader ? static_cast<int32_t>(FAviReader->StatedFrameCount()) : 0;
    // The unsigned compare rejects negative indices too: -1 becomes 4294967295. An index out of
    // range loads nothing and sets no abort flag.
    if (FAviReader && static_cast<uint32_t>(Index) < static_cast<uint32_t>(count)) {
        TMediaFile& avi = *FAviReader;
        FParams->AVI_FRAMECOUNT = count;
        FParams->AVI_FRAMEDELAYTIME = MediaFrameDelayMs(avi.Rate(), avi.Scale());
        const bool read = ReadInto(*FIEBitmap, avi.Width(), avi.Height(), [&](uint8_t* Top, ptrdiff_t Stride) {
            return avi.ReadFrame(Index, Top, Stride);
        });
        if (read) {
            FParams->BITSPERSAMPLE = 8;
            FParams->SAMPLESPERPIXEL = 3;
            FParams->SetDpiX(gDefaultDPIX);
            FParams->SetDpiY(gDefaultDPIY);
            FParams->WIDTH = avi.Width();
            FParams->HEIGHT = avi.Height();
            FParams->FreeColorMap();
            Update();
        } else {
            SetAborting(true);  // the frame is damaged
        }
    }
    DoFinishWork();
}

void TVivezUzIO::CloseAVIFile()
{
    if (FAviWriter) {
        const bool ok = FAviWriter->Close();
        FAviWriter.reset();
        if (!ok)
            SetAborting(true);
    } else {
        FAviReader.reset();
    }
}

// --- writing AVI files ----------------------------------------------------------

void TVivezUzIO::CreateAVIFile(const std::string& FileName, int32_t Rate, const std::string& Codec)
{
    SetAborting(false);
    std::string codec = Codec;
    if (codec.empty()) {
        codec = IEAVISelectCodec();
        if (codec.empty()) {
            SetAborting(true);  // the user cancelled
            return;
        }
    }
    FAviWriter.reset();
    // An 8-bit, one-sample image makes an 8-bit AVI with palettes; anything else makes a 24-bit
    // AVI. WIDTH and HEIGHT must describe the frames before this call, since they fix the file's
    // frame size. The codec is cut to four characters.
    const int32_t bits = FParams->BITSPERSAMPLE == 8 && FParams->SAMPLESPERPIXEL == 1 ? 8 : 24;
    auto writer = std::make_unique<TMediaWriter>();
    // The old writer was already reset above, so on failure no writer is left.
    if (!writer->Create(FileName, "avi", Rate, 1, FParams->WIDTH, FParams->HEIGHT, bits, codec.substr(0, 4)))
        throw EInvalidGraphic("unable to create AVI file");
    FAviWriter = std::move(writer);
}

void TVivezUzIO::SaveToAVI()
{
    if (!FAviWriter) {
        SetAborting(true);
        return;
    }
    // A failure here returns without setting the abort flag.
    if (!MakeConsistentBitmap({}))
        return;
    if (FIEBitmap->GetPixelFormat() != ie24RGB && FIEBitmap->GetPixelFormat() != ie1g)
        FIEBitmap->ConvertToPixelFormat(ie24RGB);
    // A copy in memory, 24-bit (or 8-bit with its palette for palette files)
    // and of the file's frame size.
    const int32_t w = FParams->WIDTH, h = FParams->HEIGHT;
    TIEBitmap copy;
    copy.SetLocation(ieMemory);
    copy.Assign(FIEBitmap);
    copy.ConvertToPixelFormat(ie24RGB);
    // Frames of another size are resampled to the file's size, for example 320x240 up to 640x480.
    // The max with 1 keeps a zero size from allocating an empty image.
    if (copy.GetWidth() != w || copy.GetHeight() != h) {
        TIEBitmap fitted;
        fitted.SetLocation(ieMemory);
        fitted.Allocate(std::max(w, 1), std::max(h, 1), ie24RGB);
        _IEQResample(&copy, &fitted, 1);
        copy.AssignImage(&fitted);
    }
    // This mirrors the choice in CreateAVIFile, so each frame matches the format the file was
    // created with.
    const bool pal = FParams->BITSPERSAMPLE == 8 && FParams->SAMPLESPERPIXEL == 1;
    // 256 entries of 4 bytes each, stored blue, green, red, with the fourth byte left 0.
    uint8_t palette[1024] = {};
    if (pal) {
        copy.ConvertToPixelFormat(ie8p);
        for (int32_t i = 0; i < 256; ++i) {
            const TRGB c = copy.GetPalette(i);
            palette[4 * i] = c.b;
            palette[4 * i + 1] = c.g;
            palette[4 * i + 2] = c.r;
        }
    }
    uint8_t* top = nullptr;
    ptrdiff_t stride = 0;
    std::vector<uint8_t> rows;
    if (!RowsOf(copy, top, stride)) {
        // The packed fallback uses one byte per pixel for palette frames and three otherwise. A
        // 100-pixel-wide palette frame gives 100-byte rows.
        const size_t len = static_cast<size_t>(copy.GetWidth()) * (pal ? 1 : 3);
        rows.resize(len * copy.GetHeight());
        for (int32_t y = 0; y < copy.GetHeight(); ++y)
            std::memcpy(rows.data() + y * len, copy.GetScanLine(y), len);
        top = rows.data();
        stride = static_cast<ptrdiff_t>(len);
    }
    if (!FAviWriter->WriteFrame(top, stride, pal ? palette : nullptr))
        SetAborting(true);
}

// --- frames of any video file ---------------------------------------------------

int32_t TVivezUzIO::OpenMediaFile(const std::string& FileName)
{
    CloseMediaFile();
    // The failure flag is set first, so every early return of 0 reports failure; it is cleared
    // only once a frame count is found. The media object stays open even when counting fails.
    SetAborting(true);
    FMediaFile = std::make_unique<TMediaFile>();
    if (!FMediaFile->Open(FileName))
        return 0;
    const int64_t d = FMediaFile->Duration();
    const int64_t stated = FMediaFile->StatedFrameCount();
    // With no stated count, the duration is passed as the count, which sends IEMediaFrames into
    // time mode.
    const TIEMediaFrames frames = IEMediaFrames(d, stated > 0 ? stated : d, FMediaFile->AverageTimePerFrame());
    if (frames.Count <= 0 || frames.Count > INT32_MAX)
        return 0;
    FMediaPosStep = frames.PosStep;
    FMediaByTime = frames.ByTime;
    FMediaFrameDelay = frames.Delay;
    SetAborting(false);
    FParams->MEDIAFILE_FRAMECOUNT = static_cast<int32_t>(frames.Count);
    FParams->FILETYPE = 0;
    FParams->FILENAME = FileName;
    FParams->WIDTH = FMediaFile->Width();
    FParams->HEIGHT = FMediaFile->Height();
    return FParams->MEDIAFILE_FRAMECOUNT;
}

void TVivezUzIO::LoadFromMediaFile(int32_t FrameIndex)
{
    // When no file is open, this returns without setting the abort flag.
    if (!FMediaFile || !FMediaFile->IsOpen() || !MakeConsistentBitmap({}))
        return;
    FParams->SetImageIndex(FrameIndex);
    TMediaFile& m = *FMediaFile;
    // In time mode the step is the average frame time: frame 3 with a step of 400000 reads at
    // position 1200000.
    const int64_t pos = static_cast<int64_t>(FrameIndex) * FMediaPosStep;
    // A frame that cannot be had leaves the image and says so.
    if (!ReadInto(*FIEBitmap, m.Width(), m.Height(), [&](uint8_t* Top, ptrdiff_t Stride) {
            return FMediaByTime ? m.ReadFrameAtTime(pos, Top, Stride) : m.ReadFrame(pos, Top, Stride);
        }))
        SetAborting(true);
    // The delay is rounded, and Update runs even when the frame could not be read.
    FParams->MEDIAFILE_FRAMEDELAYTIME = static_cast<int32_t>(std::lround(FMediaFrameDelay));
    Update();
}

void TVivezUzIO::CloseMediaFile()
{
    FMediaFile.reset();
}

bool TVivezUzIO::IsOpenMediaFile() const
{
    return FMediaFile != nullptr;
}
