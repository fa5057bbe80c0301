// Loading images when they come into view: synchronously (ID events, frames
// of multi-frame files, the selected image), or through the dispatcher
// thread and its background loaders. A loader works only on its own job: it
// decodes and makes the thumbnail, and tells the view through a queued call
// that invalidates the image's cell; the painting thread stores the result.
// Jobs refer to their image record, never to an index, so list operations
// while a load runs cannot send pixels to the wrong image.
#include <QMetaObject>
#include <QPainter>

#include <algorithm>
#include <chrono>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_values.h"
#include "imaging/format/vivezuzio_defs.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_registry.h"
#include "imaging/multi/iemio.h"
#include "imaging/multi/iemview.h"
#include "imaging/pixel/vivezuzproc_resample.h"
#include "platform/base/Files.h"

// ------------------------------------------------------------ pure helpers

bool IEMSplitFrameName(const std::string& Name, std::string& File, int32_t& Frame)
{
    // The name splits at the first "::", so "a.tif::12" gives file "a.tif" and frame 12. Without
    // "::" the whole name is the file, the frame is 0 and the result is false. With "::" the
    // result is true even if the frame part was not a number.
    const size_t p = Name.find("::");
    if (p == std::string::npos) {
        File = Name;
        Frame = 0;
        return false;
    }
    File = Name.substr(0, p);
    Frame = 0;
    const std::string rest = Name.substr(p + 2);
    // A frame number that is not a number loads frame 0.
    if (!rest.empty() && rest.size() <= 9 && std::all_of(rest.begin(), rest.end(), ::isdigit))
        Frame = std::stoi(rest);
    return true;
}

void IEMDropRanges(int32_t FirstVisible, int32_t LastVisible, int32_t Count, int32_t Distance,
                   std::vector<std::pair<int32_t, int32_t>>& Ranges)
{
    Ranges.clear();
    // Nothing is dropped when no image is visible, the distance is negative or the list is empty.
    if (FirstVisible < 0 || Distance < 0 || Count <= 0)
        return;
    // The ranges hold indexes farther than Distance from the visible span: visible 10..19,
    // Distance 3 and Count 100 give 0..6 and 23..99. A side that would be empty is left out.
    if (FirstVisible - Distance - 1 >= 0)
        Ranges.push_back({0, FirstVisible - Distance - 1});
    if (LastVisible + Distance + 1 <= Count - 1)
        Ranges.push_back({LastVisible + Distance + 1, Count - 1});
}

void IEMLookAheadRange(int32_t LastVisible, int32_t Count, int32_t LookAhead, int32_t& First, int32_t& Last)
{
    // The look-ahead covers up to LookAhead indexes after the last visible one, cut at the list
    // end: last visible 19, LookAhead 5 and Count 22 give 20..21.
    First = LastVisible + 1;
    Last = std::min(LastVisible + LookAhead, Count - 1);
    // An empty range is 0..-1, so a loop from First to Last runs zero times. Last visible 99 of
    // 100 gives First 100 past Last 99, hence empty.
    if (LastVisible < 0 || LookAhead <= 0 || First > Last) {
        First = 0;
        Last = -1;
    }
}

std::unique_ptr<TIEBitmap> IEMMakeThumbnail(TIEBitmap* Source, const TIEMStoreSettings& S)
{
    const int32_t w = Source->GetWidth(), h = Source->GetHeight();
    // A null result tells the caller to store the source itself. That happens when storing full
    // images, when a source already within the thumb box is not to be resampled, or when the
    // fitted size equals the source size.
    if (S.StoreType == ietNormal || (!S.EnableResamplingOnMinor && w <= S.ThumbWidth && h <= S.ThumbHeight))
        return nullptr;
    int32_t tw = S.ThumbWidth, th = S.ThumbHeight;
    // IEFitResample fills tw and th from the source and the box; an empty source keeps the box
    // size.
    if (w > 0 && h > 0)
        IEFitResample(w, h, S.ThumbWidth, S.ThumbHeight, tw, th);
    if (tw == w && th == h)
        return nullptr;
    auto thumb = std::make_unique<TIEBitmap>(tw, th, ie24RGB);
    // Transparent pixels are mid grey under the thumbnail's own alpha.
    std::unique_ptr<TIEBitmap> greyed;
    TIEBitmap* src = Source;
    // The grey pass works on a copy, leaving the caller's bitmap untouched, and the copy lives
    // until the function returns.
    if (Source->GetHasAlphaChannel()) {
        greyed = std::make_unique<TIEBitmap>();
        greyed->Assign(Source);
        _IESetAlpha0Color(greyed.get(), TRGB{128, 128, 128});
        src = greyed.get();
    }
    const TIEPixelFormat pf = src->GetPixelFormat();
    if (pf == ie1g) {
        // One-bit images use the filtered subsampler over the whole source, with both corners
        // inclusive.
        _SubResample1bitFilteredEx(src, 0, 0, w - 1, h - 1, thumb.get());
    } else if (pf == ie24RGB) {
        if (S.ThumbStoreFilter == rfNone)
            _IEBmpStretchEx(src, thumb.get());
        else
            _ResampleEx(src, thumb.get(), S.ThumbStoreFilter);
    } else {
        // Other formats reallocate the thumbnail in their own pixel format, replacing the 24-bit
        // one, and are stretched.
        thumb->Allocate(tw, th, pf);
        _IEBmpStretchEx(src, thumb.get());
    }
    // The alpha comes from the original source, not the greyed copy. Without a filter it is
    // resampled fast-linear, and the Full flag carries over.
    if (Source->GetHasAlphaChannel()) {
        TIEBitmap* a = Source->GetAlphaChannel();
        _ResampleAlphaEx(a, thumb->GetAlphaChannel(), S.ThumbStoreFilter == rfNone ? rfFastLinear : S.ThumbStoreFilter);
        thumb->GetAlphaChannel()->Full = a->Full;
    }
    return thumb;
}

void IEMDrawWrongImage(TIEBitmap* Bitmap, int32_t Width, int32_t Height)
{
    // Sizes below 1 become 1, so neither the QImage nor the bitmap is ever empty.
    Width = std::max(Width, 1);
    Height = std::max(Height, 1);
    QImage img(Width, Height, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The painter lives only in this block, so it has ended before the pixels are copied out.
        QPainter p(&img);
        QFont font(QStringLiteral("Arial"));
        font.setBold(true);
        // Plain pixels: the picture is white, the shadow grey and the sign blue.
        font.setStyleStrategy(QFont::NoAntialias);
        // ThumbHeight points at the screen's 96 dpi.
        font.setPixelSize(std::max(1, Height * 96 / 72));
        p.setFont(font);
        const QFontMetrics fm(font);
        const int tw = fm.horizontalAdvance(QStringLiteral("?"));
        const int th = fm.height();
        // The sign is centred by its advance and the font height. drawText takes a baseline, hence
        // the ascent, and the shadow sits 3 pixels right and down.
        const int x = (Width - tw) / 2, y = (Height - th) / 2;
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawText(x + 3, y + 3 + fm.ascent(), QStringLiteral("?"));
        // $FF0000 is a BGR colour: pure blue.
        p.setPen(QColor(0, 0, 255));
        p.drawText(x, y + fm.ascent(), QStringLiteral("?"));
    }
    // Format_RGB32 scanlines are rows of QRgb words, copied one pixel at a time into the 24-bit
    // bitmap.
    Bitmap->Allocate(Width, Height, ie24RGB);
    for (int32_t y = 0; y < Height; ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int32_t x = 0; x < Width; ++x)
            Bitmap->SetPixels_ie24RGB(x, y, TRGB{static_cast<uint8_t>(qBlue(src[x])), static_cast<uint8_t>(qGreen(src[x])),
                                                 static_cast<uint8_t>(qRed(src[x]))});
    }
}

// The file loader of both paths: the prepared parameters, then by content.
bool IEMLoadFile(const std::string& FileName, TIEBitmap& Bitmap, TIOParamsVals& Params, TColor& Background,
                 const std::atomic<bool>* Cancel, TVivezUzIO*& Running, std::mutex* RunningLock)
{
    TVivezUzIO io;
    io.SetAttachedIEBitmap(&Bitmap);
    io.Params().Assign(&Params);
    io.SetReBackground(Background);
    // The cancel test and the publishing of Running share FLoadLock with CancelJobLocked. A cancel
    // therefore either comes first, and nothing loads, or finds Running and aborts this load.
    if (RunningLock) {
        std::lock_guard<std::mutex> lk(*RunningLock);
        if (Cancel && Cancel->load())
            return false;
        Running = &io;
    }
    bool failed = false;
    try {
        io.LoadFromFileAuto(FileName);
        // An aborted load and any exception both count as failure.
        failed = io.Aborting();
    } catch (...) {
        failed = true;
    }
    // Running is cleared before io is destroyed, so a later cancel never reaches a dead loader.
    if (RunningLock) {
        std::lock_guard<std::mutex> lk(*RunningLock);
        Running = nullptr;
    }
    // Parameters and background are written back even after a failure. An early cancel returns
    // before this point and leaves them as given.
    Params.Assign(&io.Params());
    Background = io.GetReBackground();
    return !failed;
}

// ---------------------------------------------------------------- the view

TIEMStoreSettings TVivezUzMView::StoreSettings() const
{
    // The loader thread gets this copy of the view's settings, so it never reads view fields.
    TIEMStoreSettings s;
    s.StoreType = StoreType;
    s.ThumbWidth = FThumbWidth;
    s.ThumbHeight = FThumbHeight;
    s.EnableResamplingOnMinor = FEnableResamplingOnMinor;
    s.ThumbStoreFilter = ThumbStoreFilter;
    return s;
}

void TVivezUzMView::PrepareLoaderParams(TIOParamsVals& Params) const
{
    // Storing thumbnails asks the decoder for the thumb size. Exif thumbnails are used only when
    // enabled and when both sides are at most 200.
    if (StoreType == ietThumb) {
        Params.JPEG_SCALE = ioJPEG_AUTOCALC;
        Params.WIDTH = FThumbWidth;
        Params.HEIGHT = FThumbHeight;
        const bool exif = UseExifThumbnails && FThumbWidth <= 200 && FThumbHeight <= 200;
        Params.SetJPEG_GetExifThumbnail(exif);
        Params.SetRAW_GetExifThumbnail(exif);
    } else {
        Params.JPEG_SCALE = ioJPEG_FULLSIZE;
    }
    Params.JPEG_ENABLEADJUSTORIENTATION = AutoOrientation;
    Params.TIFF_ENABLEADJUSTORIENTATION = AutoOrientation;
}

bool TVivezUzMView::IsOnDemand(const TIEImageInfo& Info) const
{
    // An ID counts only when some ID handler is set; a file name counts on its own.
    return (Info.ImageID >= 0 && (OnImageIDRequest || OnImageIDRequestEx)) || !Info.FileName.empty();
}

void TVivezUzMView::DoWrongImage(TIEBitmap* Bitmap, int32_t idx)
{
    // The handler gets a thumb-sized 24-bit bitmap. Unless it reports the image handled, the
    // standard placeholder is drawn over it at the same size.
    if (OnWrongImage) {
        Bitmap->Allocate(FThumbWidth, FThumbHeight, ie24RGB);
        bool handled = false;
        OnWrongImage(this, Bitmap, idx, handled);
        if (handled)
            return;
    }
    IEMDrawWrongImage(Bitmap, FThumbWidth, FThumbHeight);
}

void TVivezUzMView::StoreLoaded(int32_t Index, TIEBitmap* Bitmap, const TIOParamsVals& Params, TColor Background,
                                bool Thumbnailed)
{
    TIEImageInfo& info = *FImageInfo[Index];
    // Parameters go to FMIO only if it holds an entry for this index.
    if (FMIO && Index < FMIO->GetParamsCount())
        FMIO->Params(Index).Assign(&Params);
    info.BackColor = Background;
    if (Thumbnailed) {
        // Already fitted on the loader's thread: stored as it is.
        const TIEStoreType saved = StoreType;
        StoreType = ietNormal;
        SetIEBitmapEx(Index, Bitmap);
        StoreType = saved;
    } else {
        SetIEBitmapEx(Index, Bitmap);
    }
    // The original size is WIDTH and HEIGHT, or the JPEG_ORIGINAL values for a JPEG that reports
    // them. It is recorded only once storage exists and both sides are positive.
    int32_t ow = Params.WIDTH, oh = Params.HEIGHT;
    if (Params.FILETYPE == ioJPEG && Params.JPEG_ORIGINALWIDTH > 0) {
        ow = Params.JPEG_ORIGINALWIDTH;
        oh = Params.JPEG_ORIGINALHEIGHT;
    }
    if (info.StoreHandle && ow > 0 && oh > 0) {
        SetImageOriginalWidth(Index, ow);
        SetImageOriginalHeight(Index, oh);
    }
}

TVivezUzIO* TVivezUzMView::GetOnDemandIO(const std::string& File)
{
    // There is one loader per file, found by FILENAME, so a file's frames share it and a video
    // stays open between frames. The loaders live until FreeOnDemandLoaders.
    for (auto& io : FOnDemandIO)
        if (io->Params().FILENAME == File)
            return io.get();
    FOnDemandIO.push_back(std::make_unique<TVivezUzIO>());
    FOnDemandIO.back()->Params().FILENAME = File;
    return FOnDemandIO.back().get();
}

void TVivezUzMView::FreeOnDemandLoaders()
{
    FOnDemandIO.clear();
}

int32_t TVivezUzMView::LoadMultiOnDemand(TVivezUzIO* IO, int32_t Frame)
{
    const std::string file = IO->Params().FILENAME;
    const PIEFileFormatInfo entry = IEFileFormatGetInfo2(ExtractFileExt(file));
    // Unknown formats and AVI go through the media path, which is opened once per loader; an open
    // that fails aborts and returns 0.
    if (!entry || entry->FileType == ioUnknown || entry->FileType == ioAVI) {
        // A video file, opened once for all its frames.
        if (!IO->IsOpenMediaFile() && IO->OpenMediaFile(file) <= 0) {
            IO->SetAborting(true);
            return 0;
        }
        IO->LoadFromMediaFile(Frame);
        // FILENAME is set back after loading because GetOnDemandIO finds this loader by it.
        IO->Params().FILENAME = file;
        // The result is the format's frame delay times ten; formats other than GIF and media give
        // 0.
        return IO->Params().MEDIAFILE_FRAMEDELAYTIME * 10;
    }
    IO->Params().SetImageIndex(Frame);
    IO->LoadFromFileAuto(file);
    IO->Params().FILENAME = file;
    return IO->Params().FILETYPE == ioGIF ? IO->Params().GIF_DELAYTIME * 10 : 0;
}

bool TVivezUzMView::ObtainImageNow(int32_t Index)
{
    // FThreadCS is recursive, so a handler called below may call back into code that takes it on
    // the same thread.
    std::lock_guard<std::recursive_mutex> guard(FThreadCS);
    TIEImageInfo& info = CheckedInfo(Index);
    // ID handlers come first. A handler that returns no bitmap leaves the image unchanged, and the
    // result is still true.
    if (info.ImageID >= 0 && OnImageIDRequest) {
        TBitmap* bmp = nullptr;
        OnImageIDRequest(this, info.ImageID, bmp);
        if (bmp)
            SetImageEx(Index, bmp);
        return true;
    }
    if (info.ImageID >= 0 && OnImageIDRequestEx) {
        TIEBitmap* bmp = nullptr;
        OnImageIDRequestEx(this, info.ImageID, bmp);
        if (bmp)
            SetIEBitmapEx(Index, bmp);
        return true;
    }
    if (info.FileName.empty())
        return true;
    std::string file;
    int32_t frame = 0;
    const bool multi = IEMSplitFrameName(info.FileName, file, frame);
    // Frame names use the per-file loader; plain files use the shared FIO.
    TVivezUzIO* io = multi ? GetOnDemandIO(file) : FIO.get();
    TIEBitmap bitmap;
    io->SetAttachedIEBitmap(&bitmap);
    io->SetReBackground(info.BackColor);
    PrepareLoaderParams(io->Params());
    io->OnProgress = OnIOProgress;
    int32_t delay = 0;
    try {
        if (multi)
            delay = LoadMultiOnDemand(io, frame);
        else
            io->LoadFromFileAuto(file);
    } catch (...) {
        io->SetAborting(true);
    }
    bool ok = true;
    // A failed load stores the placeholder and returns false; the frame delay is kept only on
    // success.
    if (io->Aborting()) {
        DoWrongImage(&bitmap, Index);
        ok = false;
    }
    if (multi && ok)
        info.DelayTime = delay;
    StoreLoaded(Index, &bitmap, io->Params(), io->GetReBackground(), false);
    // The loader is detached because the bitmap is local.
    io->SetAttachedIEBitmap(nullptr);
    return ok;
}

bool TVivezUzMView::SetImageFromFile(int32_t Index, const std::string& FileName)
{
    return SetImageFromStreamOrFile(Index, nullptr, FileName);
}

bool TVivezUzMView::SetImageFromStream(int32_t Index, TStream& Stream)
{
    return SetImageFromStreamOrFile(Index, &Stream, std::string());
}

bool TVivezUzMView::SetImageFromStreamOrFile(int32_t Index, TStream* Stream, const std::string& FileName)
{
    // An index out of range returns false and loads nothing.
    if (Index >= GetImageCount() || Index < 0)
        return false;
    TIEBitmap bitmap;
    FIO->SetAttachedIEBitmap(&bitmap);
    FIO->SetReBackground(FImageInfo[Index]->BackColor);
    PrepareLoaderParams(FIO->Params());
    FIO->OnProgress = OnIOProgress;
    try {
        if (Stream)
            FIO->LoadFromStream(*Stream);
        else
            FIO->LoadFromFileAuto(FileName);
    } catch (...) {
        FIO->SetAborting(true);
    }
    // Content of no known format loads nothing without aborting: that is a failure too.
    if (bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0)
        FIO->SetAborting(true);
    bool ok = true;
    if (FIO->Aborting()) {
        DoWrongImage(&bitmap, Index);
        ok = false;
    }
    StoreLoaded(Index, &bitmap, FIO->Params(), FIO->GetReBackground(), false);
    FIO->SetAttachedIEBitmap(nullptr);
    // The cache is cleared and the layout redone so the new pixels show.
    ClearImageCache(Index);
    UpdateEx(false);
    return ok;
}

void TVivezUzMView::LoadFromFileOnDemand(const std::string& FileName)
{
    Clear();
    // Each frame gets one empty entry named "file::frame", which ObtainImageNow loads through the
    // per-file loader when needed. The inserts run between LockPaint and UnLockPaint.
    const int32_t frames = IEGetFileFramesCount(FileName);
    LockPaint();
    for (int32_t i = 0; i < frames; ++i) {
        InsertImageEx(i);
        SetImageFileName(i, FileName + "::" + std::to_string(i));
    }
    UnLockPaint();
}

void TVivezUzMView::ReloadImage(int32_t Index)
{
    const PIEImageInfo info = ImageInfo(Index);
    // Only on-demand images are freed, since only they have a source to load from again.
    if (!info || !IsOnDemand(*info))
        return;
    if (info->StoreHandle) {
        FreeImageStorage(*info);
    }
    Update();
}

// ------------------------------------------------------- background loading

struct TIEMJob {
    TIEImageInfo* Info = nullptr;  // compared only; never read off the painting thread
    std::string FileName;
    TIEMStoreSettings Settings;
    // When Load is empty, RunJob uses IEMLoadFile.
    TIEMLoadFunction Load;
    // PrepareLoaderParams fills these before queuing; after that the loader thread reads and
    // writes them.
    std::unique_ptr<TIOParamsVals> Params = std::make_unique<TIOParamsVals>();
    TColor Background = clBtnFace;
    // This flag is atomic because the loader reads it without FLoadLock.
    std::atomic<bool> Cancelled{false};
    TVivezUzIO* Running = nullptr;  // under TVivezUzMView::FLoadLock
    // Results, under FLoadLock.
    bool Done = false;
    bool Failed = false;
    bool Thumbnailed = false;
    std::unique_ptr<TIEBitmap> Result;
    // The dispatcher starts this thread. When done, the job moves the handle into FFinishedThreads
    // for the dispatcher to join, unless StopLoaders has already taken it.
    std::thread Thread;
};

int32_t TVivezUzMView::GetJobsRunning()
{
    std::lock_guard<std::mutex> lk(FLoadLock);
    // Only jobs not yet Done count; queued requests are counted by GetJobsWaiting.
    return static_cast<int32_t>(std::count_if(FJobs.begin(), FJobs.end(), [](const auto& j) { return !j->Done; }));
}

int32_t TVivezUzMView::GetJobsWaiting()
{
    std::lock_guard<std::mutex> lk(FLoadLock);
    return static_cast<int32_t>(FRequests.size());
}

int32_t TVivezUzMView::GetLiveLoaderThreads()
{
    std::lock_guard<std::mutex> lk(FLoadLock);
    int32_t n = 0;
    // The count is threads still held by jobs plus finished threads not yet joined.
    for (const auto& j : FJobs)
        n += j->Thread.joinable() ? 1 : 0;
    return n + static_cast<int32_t>(FFinishedThreads.size());
}

bool TVivezUzMView::IsLookAhead(int32_t Index) const
{
    const PIEImageInfo info = ImageInfo(Index);
    // FLookAhead holds image records, so the index is turned into its record first.
    return info && std::find(FLookAhead.begin(), FLookAhead.end(), info) != FLookAhead.end();
}

bool TVivezUzMView::IsWanted(TIEImageInfo* Info, const std::vector<TIEImageInfo*>& Wanted)
{
    return std::find(Wanted.begin(), Wanted.end(), Info) != Wanted.end();
}

std::vector<TIEImageInfo*> TVivezUzMView::WantedImages()
{
    // The result holds look-ahead and visible records, sorted by address so PruneLoads can use
    // binary_search. Every image is tested for visibility.
    std::vector<TIEImageInfo*> wanted = FLookAhead;
    for (int32_t i = 0; i < GetImageCount(); ++i)
        if (IsVisible(i))
            wanted.push_back(FImageInfo[i].get());
    std::sort(wanted.begin(), wanted.end());
    return wanted;
}

void TVivezUzMView::PruneLoads(const std::vector<TIEImageInfo*>& Wanted)
{
    auto wanted = [&](TIEImageInfo* i) { return std::binary_search(Wanted.begin(), Wanted.end(), i); };
    std::lock_guard<std::mutex> lk(FLoadLock);
    // Queued requests for unwanted images are dropped. Running ones are cancelled but still end as
    // Done, and StoreFinishedJobs then discards their results.
    FRequests.erase(std::remove_if(FRequests.begin(), FRequests.end(),
                                   [&](const std::shared_ptr<TIEMJob>& j) { return !wanted(j->Info); }),
                    FRequests.end());
    for (auto& j : FJobs)
        if (!j->Done && !wanted(j->Info))
            CancelJobLocked(*j);
}

void TVivezUzMView::CancelJobLocked(TIEMJob& Job)
{
    // The caller holds FLoadLock. Running is set and cleared only under that lock, so the loader
    // it names is alive.
    Job.Cancelled = true;
    if (Job.Running)
        Job.Running->SetAborting(true);
}

void TVivezUzMView::ViewScrolled()
{
    // Without a dispatcher nothing is queued, so there is nothing to prune.
    if (FDispatcher.joinable())
        PruneLoads(WantedImages());
}

bool TVivezUzMView::ObtainImageThreaded(int32_t Index)
{
    TIEImageInfo& info = *FImageInfo[Index];
    // False tells the caller to load synchronously, as for frame names, ID images and entries with
    // no file. True means the pixels are stored or a load is pending.
    if (info.FileName.find("::") != std::string::npos)
        return false;
    if (info.StoreHandle)
        return true;
    const std::vector<TIEImageInfo*> wanted = WantedImages();
    PruneLoads(wanted);
    {
        std::lock_guard<std::mutex> lk(FLoadLock);
        for (const auto& j : FRequests)
            if (j->Info == &info)
                return true;
        // A cancelled running job does not count, so an image that scrolls back into view gets a
        // fresh job.
        for (const auto& j : FJobs)
            if (j->Info == &info && !j->Cancelled)
                return true;
    }
    if ((info.ImageID >= 0 && (OnImageIDRequest || OnImageIDRequestEx)) || info.FileName.empty())
        return false;
    auto job = std::make_shared<TIEMJob>();
    job->Info = &info;
    job->FileName = info.FileName;
    job->Settings = StoreSettings();
    job->Load = LoadFunction;
    job->Background = info.BackColor;
    PrepareLoaderParams(*job->Params);
    StartDispatcher();
    {
        std::lock_guard<std::mutex> lk(FLoadLock);
        // The pool size is read at each request and is at least 1.
        FPoolSize = std::max(ThreadPoolSize, 1);
        FRequests.push_back(std::move(job));
    }
    FLoadCV.notify_all();
    return true;
}

void TVivezUzMView::StartDispatcher()
{
    if (FDispatcher.joinable())
        return;
    // FTerminate is reset before the thread starts, so an earlier StopLoaders does not end the new
    // dispatcher at once.
    FTerminate = false;
    FDispatcher = std::thread([this] { DispatcherLoop(); });
}

void TVivezUzMView::DispatcherLoop()
{
    std::unique_lock<std::mutex> lk(FLoadLock);
    for (;;) {
        // A request or a finished job made while this thread was busy is
        // seen here under the lock, so no wake-up is lost.
        FLoadCV.wait(lk, [this] {
            return FTerminate || !FFinishedThreads.empty() ||
                   (!FRequests.empty() && RunningLocked() < FPoolSize);
        });
        // Finished threads are joined first. The lock is released meanwhile, so other loaders can
        // finish and new requests can queue.
        if (!FFinishedThreads.empty()) {
            std::vector<std::thread> done = std::move(FFinishedThreads);
            FFinishedThreads.clear();
            lk.unlock();
            for (auto& t : done)
                t.join();
            lk.lock();
            FLoadCV.notify_all();
            continue;
        }
        // Termination is tested only after pending joins, so threads already finished are joined
        // before the dispatcher returns.
        if (FTerminate)
            return;
        while (!FRequests.empty() && RunningLocked() < FPoolSize) {
            std::shared_ptr<TIEMJob> job = std::move(FRequests.front());
            FRequests.pop_front();
            FJobs.push_back(job);
            // The handle is stored while the dispatcher holds FLoadLock, and RunJob takes that
            // lock before touching it, so a loader always finds its own handle set.
            job->Thread = std::thread([this, job] { RunJob(job); });
        }
    }
}

int32_t TVivezUzMView::RunningLocked() const
{
    int32_t n = 0;
    // The caller holds FLoadLock.
    for (const auto& j : FJobs)
        n += j->Done ? 0 : 1;
    return n;
}

void TVivezUzMView::RunJob(const std::shared_ptr<TIEMJob>& Job)
{
    auto bitmap = std::make_unique<TIEBitmap>();
    bool ok = false;
    // A job cancelled before it starts skips loading and ends as failed.
    if (!Job->Cancelled) {
        if (Job->Load)
            ok = Job->Load(Job->FileName, *bitmap, *Job->Params, Job->Cancelled);
        else
            ok = IEMLoadFile(Job->FileName, *bitmap, *Job->Params, Job->Background, &Job->Cancelled, Job->Running,
                             &FLoadLock);
    }
    std::unique_ptr<TIEBitmap> thumb;
    // Thumbnailing runs here, off the painting thread; failed and cancelled loads skip it.
    if (ok && !Job->Cancelled)
        thumb = IEMMakeThumbnail(bitmap.get(), Job->Settings);
    TIEImageInfo* info = Job->Info;
    {
        std::lock_guard<std::mutex> lk(FLoadLock);
        Job->Failed = !ok;
        Job->Thumbnailed = thumb != nullptr;
        // Result holds the thumbnail when one was made, and the loaded bitmap otherwise.
        Job->Result = thumb ? std::move(thumb) : std::move(bitmap);
        Job->Done = true;
        // This thread is joined by the dispatcher, never by itself.
        auto it = std::find_if(FJobs.begin(), FJobs.end(), [&](const auto& j) { return j.get() == Job.get(); });
        // If StopLoaders already moved the handle out, it is no longer joinable, and StopLoaders
        // joins it.
        if (it != FJobs.end() && Job->Thread.joinable())
            FFinishedThreads.push_back(std::move(Job->Thread));
        if (!Job->Cancelled)
            QMetaObject::invokeMethod(this, [this, info] { JobFinished(info); }, Qt::QueuedConnection);
    }
    // This wakes the dispatcher to join this thread and start the next request, and it wakes
    // ClearThreadsAndRequests while it waits for Done.
    FLoadCV.notify_all();
}

void TVivezUzMView::JobFinished(TIEImageInfo* Info)
{
    // The record may have been removed since; only a record still in the list is repainted.
    for (int32_t i = 0; i < GetImageCount(); ++i)
        if (FImageInfo[i].get() == Info) {
            UpdateDeviceRect(Info->Left - FViewX, Info->Top - FViewY, FThumbWidth, FThumbHeight);
            return;
        }
}

void TVivezUzMView::StoreFinishedJobs()
{
    // Done jobs are moved out under the lock and stored outside it, on the calling thread.
    std::vector<std::shared_ptr<TIEMJob>> done;
    {
        std::lock_guard<std::mutex> lk(FLoadLock);
        for (auto it = FJobs.begin(); it != FJobs.end();) {
            if ((*it)->Done) {
                done.push_back(std::move(*it));
                it = FJobs.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& job : done) {
        if (job->Cancelled)
            continue;
        int32_t index = -1;
        for (int32_t i = 0; i < GetImageCount(); ++i)
            if (FImageInfo[i].get() == job->Info) {
                index = i;
                break;
            }
        // The image went away, or got its pixels another way, meanwhile.
        if (index < 0 || FImageInfo[index]->StoreHandle)
            continue;
        // A failed job draws the placeholder into its own result, then stores it like any other
        // load.
        if (job->Failed) {
            DoWrongImage(job->Result.get(), index);
            StoreLoaded(index, job->Result.get(), *job->Params, job->Background, false);
        } else {
            StoreLoaded(index, job->Result.get(), *job->Params, job->Background, job->Thumbnailed);
        }
    }
}

void TVivezUzMView::CancelJobsFor(TIEImageInfo* Info)
{
    // Every queued request for the record is dropped, and every job loading it is cancelled.
    std::lock_guard<std::mutex> lk(FLoadLock);
    FRequests.erase(std::remove_if(FRequests.begin(), FRequests.end(),
                                   [&](const std::shared_ptr<TIEMJob>& j) { return j->Info == Info; }),
                    FRequests.end());
    for (auto& j : FJobs)
        if (j->Info == Info)
            CancelJobLocked(*j);
}

void TVivezUzMView::ClearThreadsAndRequests()
{
    std::unique_lock<std::mutex> lk(FLoadLock);
    // Look-ahead, queue and running jobs are all dropped or cancelled. wait_for releases the lock
    // for up to one second so loaders can set Done.
    FLookAhead.clear();
    FRequests.clear();
    for (auto& j : FJobs)
        CancelJobLocked(*j);
    // Cancelled jobs are dropped: their results can never land.
    FLoadCV.wait_for(lk, std::chrono::seconds(1), [this] { return RunningLocked() == 0; });
    // Jobs still running after that second stay in FJobs, cancelled, and StoreFinishedJobs erases
    // them once they are Done.
    FJobs.erase(std::remove_if(FJobs.begin(), FJobs.end(), [](const auto& j) { return j->Done; }), FJobs.end());
}

void TVivezUzMView::StopLoaders()
{
    std::vector<std::thread> threads;
    {
        // FTerminate, the cancels and the taking of handles happen under the lock. The joins below
        // run without it because each loader takes FLoadLock as it finishes.
        std::lock_guard<std::mutex> lk(FLoadLock);
        FTerminate = true;
        for (auto& j : FJobs) {
            CancelJobLocked(*j);
            if (j->Thread.joinable())
                threads.push_back(std::move(j->Thread));
        }
    }
    FLoadCV.notify_all();
    // The dispatcher is joined first, so it cannot start another job.
    if (FDispatcher.joinable())
        FDispatcher.join();
    // Every loader is joined before anything it writes into goes away.
    for (auto& t : threads)
        t.join();
    std::lock_guard<std::mutex> lk(FLoadLock);
    // These threads have already left their locked section, so joining them while holding the lock
    // cannot block on it.
    for (auto& t : FFinishedThreads)
        t.join();
    FFinishedThreads.clear();
    FJobs.clear();
    FRequests.clear();
}
