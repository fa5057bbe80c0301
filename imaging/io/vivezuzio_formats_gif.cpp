// GIF loading and saving. Loading replays the frames of an animation onto a
// canvas of the logical screen, so frame n comes back as it looks on screen
// after frame n, with its transparency in the alpha channel.
#include <algorithm>

#include "imaging/codecs/giffilter.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_gifcanvas.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "platform/base/Numbers.h"

int32_t TVivezUzIO::LoadFromFileGIF(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFileRetInt, [this, FileName] { LoadFromFileGIF(FileName); }))
        return -1;
    int32_t frames = 0;
    LoadFileFrame(FileName, [this, &frames](TStream& s) { frames = SyncLoadFromStreamGIF(s); });
    return frames;
}

int32_t TVivezUzIO::LoadFromStreamGIF(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStreamRetInt, [this, s] { LoadFromStreamGIF(*s); }))
        return -1;
    return SyncLoadFromStreamGIF(Stream);
}

namespace {

// Draws a frame onto the 24-bit canvas at (x0, y0), clipped. Opaque pixels
// are copied as they are: a GIF's alpha is 0 or 255, and blending at 255
// would take one level off every colour.
void DrawFrame(TIEBitmap& canvas, TIEBitmap& frame, int32_t x0, int32_t y0)
{
    if (frame.GetPixelFormat() != ie24RGB)
        frame.ConvertToPixelFormat(ie24RGB);
    TIEBitmap* alpha = frame.GetHasAlphaChannel() ? frame.GetAlphaChannel() : nullptr;
    const int32_t xs = std::max(0, -x0), xe = std::min(frame.GetWidth(), canvas.GetWidth() - x0);
    const int32_t ys = std::max(0, -y0), ye = std::min(frame.GetHeight(), canvas.GetHeight() - y0);
    for (int32_t y = ys; y < ye; ++y) {
        const auto* src = static_cast<const TRGB*>(frame.GetScanLine(y));
        const auto* a = alpha ? static_cast<const uint8_t*>(alpha->GetScanLine(y)) : nullptr;
        auto* dst = static_cast<TRGB*>(canvas.GetScanLine(y0 + y)) + x0;
        for (int32_t x = xs; x < xe; ++x) {
            const int32_t k = a ? a[x] : 255;
            if (k == 255) {
                dst[x] = src[x];
            } else if (k > 0) {
                const auto mix = [k](uint8_t d, uint8_t c) { return uint8_t(d + ((k * (int32_t(c) - d)) >> 8)); };
                dst[x] = TRGB{mix(dst[x].b, src[x].b), mix(dst[x].g, src[x].g), mix(dst[x].r, src[x].r)};
            }
        }
    }
}

} // namespace

TIEBitmap& TIEGIFCanvas::Draw(TIEBitmap& Frame, const TIOParamsVals& p)
{
    const int32_t fw = Frame.GetWidth(), fh = Frame.GetHeight();
    int32_t screenW = std::max(p.GIF_WINWIDTH, fw);
    int32_t screenH = std::max(p.GIF_WINHEIGHT, fh);
    // A logical screen far larger than the data could ever fill is cut to
    // the frame.
    if (int64_t(screenW) * screenH > FMaxPixels) {
        screenW = fw;
        screenH = fh;
    }
    const TColor background = TRGB2TColor(p.GIF_BACKGROUND);
    if (FPrevDisposal == ioGIF_DrawBackground && FPrevRect.Width > 0 && FPrevRect.Height > 0) {
        const int32_t x2 = FPrevRect.X + FPrevRect.Width - 1, y2 = FPrevRect.Y + FPrevRect.Height - 1;
        FCanvas.FillRect(FPrevRect.X, FPrevRect.Y, x2, y2, background);
        FCanvas.GetAlphaChannel()->FillRect(FPrevRect.X, FPrevRect.Y, x2, y2, 0);
    }
    if (FCanvas.IsEmpty() || FCanvas.GetWidth() < 1) {
        FCanvas.Allocate(screenW, screenH, ie24RGB);
        FCanvas.Fill(background);
        FCanvas.GetAlphaChannel()->Fill(0);
    } else if (FCanvas.GetPixelFormat() != ie24RGB) {
        FCanvas.ConvertToPixelFormat(ie24RGB);
    }
    // Frames of different shapes must not add up to a canvas larger than
    // either could justify.
    const int32_t newW = std::max(FCanvas.GetWidth(), screenW);
    const int32_t newH = std::max(FCanvas.GetHeight(), screenH);
    if ((newW > FCanvas.GetWidth() || newH > FCanvas.GetHeight()) && int64_t(newW) * newH <= FMaxPixels)
        FCanvas.Resize(newW, newH, background, 255, iehLeft, ievTop);
    if (fw > 0 && fh > 0) {
        DrawFrame(FCanvas, Frame, p.GIF_XPOS, p.GIF_YPOS);
        Frame.MergeAlphaRectTo(&FCanvas, 0, 0, p.GIF_XPOS, p.GIF_YPOS, fw, fh);
        FCanvas.GetAlphaChannel()->Full = false;
    }
    FPrevRect = {p.GIF_XPOS, p.GIF_YPOS, fw, fh};
    FPrevDisposal = p.GIF_DISPOSAL;
    return FCanvas;
}

int32_t TVivezUzIO::SyncLoadFromStreamGIF(TStream& Stream)
{
    SetAborting(false);
    if (!MakeConsistentBitmap({})) {
        DoFinishWork();
        return 0;
    }
    int32_t frameCount = 0;
    try {
        TIOParamsVals& p = *FParams;
        p.ResetInfo();
        FIEBitmap->RemoveAlphaChannel();
        const int64_t start = Stream.Position();
        const int64_t dataBytes = std::max<int64_t>(Stream.Size() - start, 0);
        const int64_t maxCanvas = dataBytes * 2731 + (int64_t(1) << 22);
        TIEGIFCanvas canvas(maxCanvas);
        const int32_t wanted = p.GIF_IMAGEINDEX;
        // Past the first frame progress goes by frames, not by the reader.
        TProgressRec progress = ProgressRec();
        if (wanted > 0)
            progress.OnProgress = nullptr;

        for (int32_t i = 0;; ++i) {
            // The first frame goes straight into the current bitmap (which
            // the reader only touches when the frame decoded): a file of one
            // frame then needs no copy.
            std::unique_ptr<TIEBitmap> owned;
            if (i > 0)
                owned = std::make_unique<TIEBitmap>();
            TIEBitmap* const frame = i > 0 ? owned.get() : FIEBitmap;
            Stream.SetPosition(start);
            p.SetImageIndex(i);
            std::unique_ptr<TIEMask> alpha;
            ReadGIFStream(Stream, frame, frameCount, p, progress, false, alpha, false);
            const TIEPixelFormat frameFormat = frame->GetPixelFormat();
            CheckDPI();
            if (Aborting())
                break;
            if (alpha)
                frame->GetAlphaChannel()->CopyFromTIEMask(alpha.get());

            TIEBitmap* picture = frame;
            if (frameCount > 1) {
                picture = &canvas.Draw(*frame, p);
                p.GIF_DISPOSAL = ioGIF_DrawBackground;
                p.GIF_XPOS = 0;
                p.GIF_YPOS = 0;
            }
            if (frameCount >= 1 && picture != FIEBitmap) {
                FIEBitmap->Assign(picture);
                if (FIEBitmap->GetPixelFormat() != frameFormat && frameFormat != ienull)
                    FIEBitmap->ConvertToPixelFormat(frameFormat);
            }
            owned.reset();
            // A file without frames has nothing to report progress on.
            if (frameCount > 0)
                DoIntProgress(this, static_cast<int>(Trunc(i * 100.0 / frameCount)));
            if (Aborting() || i + 1 >= frameCount || i == wanted)
                break;
        }
        // A GIF with no image in it is no picture: a failure, not an empty success.
        if (frameCount == 0)
            SetAborting(true);
        p.SetImageIndex(wanted);
        if (FAutoAdjustDPI)
            AdjustDPI();
        SetReBackground(TRGB2TColor(p.GIF_TRANSPARENT ? p.GIF_TRANSPCOLOR : p.GIF_BACKGROUND));
        p.FILETYPE = ioGIF;
        p.FILENAME.clear();
        Update();
    } catch (...) {
        SetAborting(true);
        DoFinishWork();
        throw;
    }
    DoFinishWork();
    return frameCount;
}

void TVivezUzIO::SaveToFileGIF(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { SaveToFileGIF(FileName); }))
        return;
    // The codec writes the file by name, through its own temporary file.
    SetAborting(false);
    if (!MakeConsistentBitmap({})) {
        DoFinishWork();
        return;
    }
    try {
        TProgressRec progress = ProgressRec();
        WriteGIF(FileName, FIEBitmap, *FParams, progress);
    } catch (...) {
        SetAborting(true);
        DoFinishWork();
        throw;
    }
    FParams->FILENAME = FileName;
    DoFinishWork();
}

void TVivezUzIO::SaveToStreamGIF(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { SaveToStreamGIF(*s); }))
        return;
    SaveStreamFrame(Stream, iefcNone,
                    [this](TStream& st, TProgressRec& progress) { WriteGIFStream(st, FIEBitmap, *FParams, progress); });
}
