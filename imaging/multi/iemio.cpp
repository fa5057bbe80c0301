/*
 * Keeps one parameters record for each image of an attached multi-image view, and moves images
 * between that view and multi-frame files. The view's change callback calls InsertIOParam,
 * RemoveIOParam, MoveIOParams and SwapIOParams so that record k describes image k. File loads open
 * a stream in LoadFileWith and give LoadFrames a per-format frame reader; LoadFrames inserts one
 * image per frame at InsertionPos while the view's painting is locked. Videos go through
 * LoadVideoFrames instead. Saves write into a TSafeFileStream through SaveFileWith, whose format
 * writer runs SaveFrames over every image, and failures are reported only by setting the Aborting
 * flag.
 */
#include "imaging/multi/iemio.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "imaging/codecs/bmpfilt_pdf.h"
#include "imaging/codecs/bmpfilt_ps.h"
#include "imaging/codecs/giffilter.h"
#include "imaging/codecs/giffilter_edit.h"
#include "imaging/codecs/icofilt.h"
#include "imaging/codecs/pcxfilt.h"
#include "imaging/codecs/tifffilt.h"
#include "imaging/codecs/tifffilt_write.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/core/vivezuzproc_helpers_colors.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_gifcanvas.h"
#include "imaging/io/vivezuzio_registry.h"
#include "imaging/multi/iemview.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Files.h"
#include "platform/base/SafeFileStream.h"
#include "platform/base/Strings.h"

namespace {

// The largest composed GIF screen a damaged header may ask for.
constexpr int64_t kMaxGIFScreen = int64_t{1} << 26;

// Runs Done when it goes, however the scope is left.
struct TAtExit {
    // Every use here sets Done. Calling an empty std::function throws, and a throw from this
    // destructor would end the program.
    std::function<void()> Done;
    // Used right after LockPaint, so UnLockPaint and DoFinishWork also run when a reader or writer
    // throws.
    ~TAtExit() { Done(); }
};

// .xif counts only when Loading is true, so SaveToFile sends a .xif name to its final branch,
// which sets Aborting and writes nothing.
bool IsTIFFExt(const std::string& Ext, bool Loading)
{
    return Ext == ".tif" || Ext == ".tiff" || Ext == ".fax" || Ext == ".g3f" || Ext == ".g3n" ||
           (Loading && Ext == ".xif");
}

} // namespace

TVivezUzMIO::TVivezUzMIO(QObject* AOwner) : TComponent(AOwner) {}

TVivezUzMIO::~TVivezUzMIO()
{
    // AcquireClose runs first, while FView is still set; Detach then drops the change callback.
    AcquireClose();
    Detach();
}

// --- the records, one per image ---------------------------------------------------

void TVivezUzMIO::Detach()
{
    // The handle is -1 when nothing is registered, or after the view announced its own
    // destruction. In that case the view is not touched.
    if (FView && FChangeHandle >= 0)
        FView->RemoveBitmapChangeEvent(FChangeHandle);
    FView = nullptr;
    FChangeHandle = -1;
}

void TVivezUzMIO::SetAttachedMView(TVivezUzMView* View)
{
    // Setting the same view again does nothing, so its callback is never registered twice.
    if (View == FView)
        return;
    Detach();
    FView = View;
    if (!View)
        return;
    // The lambda captures this. Detach in the destructor removes it, so the view is not left
    // calling a destroyed component.
    FChangeHandle = View->RegisterBitmapChangeEvent(
        [this](TObject* Sender, bool Destroying) { OnBitmapChange(Sender, Destroying); });
    // Only appends; extra records past the view's count are kept. For example, with 2 records and
    // 5 images this inserts at 2, 3 and 4, and each new record copies compression settings from
    // the last record.
    while (GetParamsCount() < View->GetImageCount())
        InsertIOParam(GetParamsCount());
}

TIOParamsVals& TVivezUzMIO::Params(int32_t Index)
{
    if (Index < 0 || Index >= GetParamsCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return *FParams[Index];
}

TIOParamsVals* TVivezUzMIO::GetParams(int32_t Index)
{
    return Index >= 0 && Index < GetParamsCount() ? FParams[Index].get() : nullptr;
}

// The settings source is the record now at Index, which is then shifted up, or the last record
// when Index is outside the list. With an empty list the record keeps its defaults. Index -3 with
// 4 records copies from record 3 and inserts at 0; Index 10 appends.
void TVivezUzMIO::InsertIOParam(int32_t Index)
{
    auto rec = std::make_unique<TIOParamsVals>();
    const int32_t count = GetParamsCount();
    if (count > 0)
        rec->AssignCompressionInfo(FParams[Index >= 0 && Index < count ? Index : count - 1].get());
    FParams.insert(FParams.begin() + std::clamp(Index, 0, count), std::move(rec));
}

// An index outside the list is ignored.
void TVivezUzMIO::RemoveIOParam(int32_t Index)
{
    if (Index >= 0 && Index < GetParamsCount())
        FParams.erase(FParams.begin() + Index);
}

void TVivezUzMIO::MoveIOParams(int32_t Index, int32_t NewIndex)
{
    const int32_t count = GetParamsCount();
    // A negative target, a bad source or a move onto itself is ignored.
    if (Index < 0 || Index >= count || NewIndex < 0 || Index == NewIndex)
        return;
    auto rec = std::move(FParams[Index]);
    FParams.erase(FParams.begin() + Index);
    // The target is clamped after the erase. For example, with 4 records, MoveIOParams(1, 9)
    // erases record 1 and reinserts it at min(9, 3) = 3, the new end.
    FParams.insert(FParams.begin() + std::min(NewIndex, count - 1), std::move(rec));
}

void TVivezUzMIO::SwapIOParams(int32_t Index1, int32_t Index2)
{
    const int32_t count = GetParamsCount();
    // Swaps only when both indexes are inside the list.
    if (Index1 >= 0 && Index1 < count && Index2 >= 0 && Index2 < count)
        std::swap(FParams[Index1], FParams[Index2]);
}

void TVivezUzMIO::DuplicateCompressionInfo()
{
    // Record 0 keeps its own settings. A single-record list changes nothing.
    if (FParams.empty())
        return;
    // The settings go through a separate record, so every later record receives them from the same
    // source.
    TIOParamsVals first;
    first.AssignCompressionInfo(FParams[0].get());
    for (size_t i = 1; i < FParams.size(); ++i)
        FParams[i]->AssignCompressionInfo(&first);
}

void TVivezUzMIO::OnBitmapChange(TObject*, bool Destroying)
{
    if (Destroying) {
        // The view is going: its callback list goes with it.
        FChangeHandle = -1;
        // With FChangeHandle at -1, Detach will not call into the vanished view.
        FView = nullptr;
        return;
    }
    if (!FView)
        return;
    // Read when the callback fires, so they describe the change that triggered it. P1 is the
    // target index for moves and swaps.
    const int32_t idx = FView->GetLastOpIdx();
    const int32_t p1 = FView->GetLastOpP1();
    switch (FView->GetLastOp()) {
    case iemopInsert: InsertIOParam(idx); break;
    case iemopDelete: RemoveIOParam(idx); break;
    case iemopMove: MoveIOParams(idx, p1); break;
    case iemopSwap: SwapIOParams(idx, p1); break;
    // Any other operation leaves the records as they are.
    default: break;
    }
}

void TVivezUzMIO::Update()
{
    // Does nothing without a view.
    if (FView) {
        FView->Update();
        FView->ImageChange();
    }
}

void TVivezUzMIO::CheckDPI(TIOParamsVals& Params)
{
    // 0 and 1 count as unset. For example, DPIX 1 becomes gDefaultDPIX, while DPIX 72 stays.
    if (Params.DPIX < 2)
        Params.SetDpiX(gDefaultDPIX);
    if (Params.DPIY < 2)
        Params.SetDpiY(gDefaultDPIY);
}

void TVivezUzMIO::DoFinishWork()
{
    // Reports 100 before the finish event.
    if (OnProgress)
        OnProgress(this, 100);
    if (OnFinishWork)
        OnFinishWork(this);
}

TProgressRec TVivezUzMIO::ProgressRec()
{
    TProgressRec r;
    r.OnProgress = OnProgress;
    r.Sender = this;
    // Points at this component's flag, so the record must not outlive the component. A codec that
    // sets it stops the load and save loops at their Aborting checks.
    r.AbortFlag = &FAborting;
    return r;
}

int32_t TVivezUzMIO::InsertionPos() const
{
    const int32_t sel = FView ? FView->SelectedImage() : -1;
    // Returns the selected index when valid, otherwise the image count (an append), or 0 without a
    // view. For example, with 5 images and none selected (-1), this gives 5.
    return sel >= 0 && sel < FView->GetImageCount() ? sel : (FView ? FView->GetImageCount() : 0);
}

// --- loading --------------------------------------------------------------------

void TVivezUzMIO::LoadFromFile(const std::string& FileName)
{
    // A blank or whitespace-only name sets Aborting without calling DoFinishWork.
    if (Trim(FileName).empty()) {
        SetAborting(true);
        return;
    }
    if (LowerCase(FileName.substr(0, 7)) == "http://") {
        LoadFromURL(FileName);
        return;
    }
    // Cleared before dispatch, so an earlier failure does not carry over.
    SetAborting(false);
    const std::string ext = LowerCase(ExtractFileExt(FileName));
    if (ext == ".gif")
        LoadFromFileGIF(FileName);
    else if (IsTIFFExt(ext, true))
        LoadFromFileTIFF(FileName);
    else if (ext == ".avi")
        LoadFromFileAVI(FileName);
    else if (ext == ".ico")
        LoadFromFileICO(FileName);
    else if (ext == ".dcx")
        LoadFromFileDCX(FileName);
    else if (IsKnownFormat(FileName)) {
        // Without a view, a single-image format loads nothing and Aborting stays false.
        if (!FView)
            return;
        const int32_t p = InsertionPos();
        // One empty slot is inserted at the insertion point, then filled from the file.
        FView->InsertImageEx(p);
        FView->SetImageFromFile(p, FileName);
    } else
        LoadFromMediaFile(FileName);
}

void TVivezUzMIO::LoadFromFileAuto(const std::string& FileName)
{
    const int32_t id = FindFileFormat(FileName, false);
    // FindFileFormat decides by content. When it returns ioUnknown, the extension decides instead.
    if (id != ioUnknown)
        LoadFromFileFormat(FileName, id);
    else
        LoadFromFile(FileName);
}

void TVivezUzMIO::LoadFromFileFormat(const std::string& FileName, int32_t FileType)
{
    switch (FileType) {
    case ioTIFF: LoadFromFileTIFF(FileName); break;
    case ioGIF: LoadFromFileGIF(FileName); break;
    case ioICO: LoadFromFileICO(FileName); break;
    case ioAVI: LoadFromFileAVI(FileName); break;
    case ioDCX: LoadFromFileDCX(FileName); break;
    // Any other id is ignored, and the file goes through extension dispatch.
    default: LoadFromFile(FileName);
    }
}

void TVivezUzMIO::LoadFileWith(const std::string& FileName, void (TVivezUzMIO::*Load)(TStream&))
{
    SetAborting(false);
    std::unique_ptr<TFileStream> s;
    try {
        // fmShareDenyWrite lets other readers open the file while it loads.
        s = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    } catch (const Exception&) {
        // An unopenable file sets Aborting and reports finish. Otherwise the stream loader reports
        // finish itself.
        SetAborting(true);
        DoFinishWork();
        return;
    }
    (this->*Load)(*s);
}

void TVivezUzMIO::LoadFrames(TStream& Stream, int32_t FileType, bool FixDPI, bool AdjustDPI,
                             const TFrameReader& Reader)
{
    SetAborting(false);
    // Without a view this returns before locking, so DoFinishWork is not called.
    if (!FView)
        return;
    FView->LockPaint();
    // Update runs only when the loop ended normally. After an exception, the exit handler still
    // unlocks painting and reports finish.
    bool done = false;
    TAtExit atExit{[&] {
        if (done)
            Update();
        FView->UnLockPaint();
        DoFinishWork();
    }};
    TProgressRec progress = ProgressRec();
    // Every frame is read from this same start; the reader picks the frame by the record's image
    // index.
    const int64_t start = Stream.Position();
    int32_t p = InsertionPos();
    TFrameInfo info;  // the count is known after the first read
    // The bound is read again on each pass, because the first read sets info.Count. For example, a
    // GIF reporting 3 frames runs i = 0, 1, 2.
    for (int32_t i = 0; i < info.Count; ++i) {
        // The slot is inserted first. Params(p) throws unless the record list has followed the
        // view's insert through OnBitmapChange.
        FView->InsertImageEx(p);
        TIOParamsVals& rec = Params(p);
        Stream.SetPosition(start);
        // The reader gets the frame number in the file; at the end the record is given its view
        // position p.
        rec.SetImageIndex(i);
        TIEBitmap bitmap;
        bool ok = false;
        try {
            ok = Reader(Stream, bitmap, rec, progress, info);
        } catch (...) {
            FView->DeleteImage(p);
            throw;
        }
        if (FixDPI)
            CheckDPI(rec);
        TIEBitmap* stored = &bitmap;
        std::unique_ptr<TIEBitmap> adjusted;
        // Adjusts only when the caller asks for it, AutoAdjustDPI is on, and the frame was read.
        if (AdjustDPI && AutoAdjustDPI && !Aborting() && ok) {
            stored = IEAdjustDPI(&bitmap, rec, FilteredAdjustDPI);
            // IEAdjustDPI may return the bitmap itself or a new one. A new one is owned here and
            // freed at the end of the pass.
            if (stored != &bitmap)
                adjusted.reset(stored);
        }
        rec.SetImageIndex(p);
        rec.FILETYPE = FileType;
        rec.FILENAME.clear();
        // A failed or aborted frame leaves no slot, while earlier frames stay loaded.
        if (Aborting() || !ok) {
            FView->DeleteImage(p);
            break;
        }
        // A reader reporting zero frames gets its slot deleted, and the loop condition then ends
        // the load.
        if (info.Count > 0) {
            FView->SetIEBitmapEx(p, stored);
            FView->SetImageDelayTime(p, info.Delay);
            if (info.HasBackground)
                FView->SetImageBackground(p, info.Background);
        } else {
            FView->DeleteImage(p);
        }
        if (progress.OnProgress && info.Count > 0)
            progress.OnProgress(this, static_cast<int>(int64_t{i} * 100 / info.Count));
        if (Aborting())
            break;
        // The next frame goes after this one, so file order is kept.
        ++p;
    }
    done = true;
}

void TVivezUzMIO::LoadFromFileGIF(const std::string& FileName)
{
    LoadFileWith(FileName, &TVivezUzMIO::LoadFromStreamGIF);
}

void TVivezUzMIO::LoadFromStreamGIF(TStream& Stream)
{
    // Lives for the whole load and is captured by reference, so each frame is drawn over the
    // screen left by the frames before it.
    TIEGIFCanvas canvas(kMaxGIFScreen);
    LoadFrames(Stream, ioGIF, false, true,
               [&](TStream& s, TIEBitmap& b, TIOParamsVals& rec, TProgressRec& progress, TFrameInfo& info) {
                   std::unique_ptr<TIEMask> alpha;
                   // The frame count reaches info.Count through this call.
                   ReadGIFStream(s, &b, info.Count, rec, progress, false, alpha, false);
                   if (b.IsEmpty())
                       return false;
                   if (alpha)
                       b.GetAlphaChannel()->CopyFromTIEMask(alpha.get());
                   if (info.Count > 1) {
                       // The whole screen as it looks after this frame.
                       b.Assign(&canvas.Draw(b, rec));
                       // The stored bitmap is already the whole screen, so its record no longer
                       // describes an offset sub-image.
                       rec.GIF_DISPOSAL = ioGIF_DrawBackground;
                       rec.GIF_XPOS = 0;
                       rec.GIF_YPOS = 0;
                   }
                   // A frame without delay keeps the one before (100 ms first).
                   if (rec.GIF_DELAYTIME >= 1)
                       info.Delay = rec.GIF_DELAYTIME * 10;
                   // info persists across frames, so the delay and background of one frame carry
                   // over when the next does not set them.
                   info.HasBackground = true;
                   info.Background = TRGB2TColor(rec.GIF_BACKGROUND);
                   return true;
               });
}

void TVivezUzMIO::LoadFromFileTIFF(const std::string& FileName)
{
    LoadFileWith(FileName, &TVivezUzMIO::LoadFromStreamTIFF);
}

void TVivezUzMIO::LoadFromStreamTIFF(TStream& Stream)
{
    // TIFF resolutions below 2 are replaced with the defaults.
    LoadFrames(Stream, ioTIFF, true, true,
               [](TStream& s, TIEBitmap& b, TIOParamsVals& rec, TProgressRec& progress, TFrameInfo& info) {
                   std::unique_ptr<TIEMask> alpha;
                   TIFFReadStream(&b, s, info.Count, &rec, progress, false, alpha, false, false, false);
                   // The mask is copied only onto a bitmap that was read.
                   if (alpha && !b.IsEmpty())
                       b.GetAlphaChannel()->CopyFromTIEMask(alpha.get());
                   return !b.IsEmpty();
               });
}

void TVivezUzMIO::LoadFromFileICO(const std::string& FileName)
{
    LoadFileWith(FileName, &TVivezUzMIO::LoadFromStreamICO);
}

void TVivezUzMIO::LoadFromStreamICO(TStream& Stream)
{
    const int64_t start = Stream.Position();
    // The icon count comes from a prescan. The stream is then rewound, so each frame read starts
    // where the file does.
    const int32_t icons = _EnumICOImStream(Stream);
    Stream.SetPosition(start);
    // A file without icons is not an abort; the load only reports finish.
    if (icons <= 0) {
        SetAborting(false);
        DoFinishWork();
        return;
    }
    // Neither DPI fix nor DPI adjustment applies to icons.
    LoadFrames(Stream, ioICO, false, false,
               [icons](TStream& s, TIEBitmap& b, TIOParamsVals& rec, TProgressRec& progress, TFrameInfo& info) {
                   // The prescanned count is set on every read, keeping the loop bound fixed.
                   info.Count = icons;
                   std::unique_ptr<TIEMask> alpha;
                   ICOReadStream(s, &b, rec, false, progress, alpha, false);
                   if (alpha && !b.IsEmpty())
                       b.GetAlphaChannel()->CopyFromTIEMask(alpha.get());
                   return !b.IsEmpty();
               });
}

void TVivezUzMIO::LoadFromFileDCX(const std::string& FileName)
{
    LoadFileWith(FileName, &TVivezUzMIO::LoadFromStreamDCX);
}

void TVivezUzMIO::LoadFromStreamDCX(TStream& Stream)
{
    const int64_t start = Stream.Position();
    // Pages are counted first and the stream is rewound, as for icons.
    const int32_t pages = IEDCXCountStream(Stream);
    Stream.SetPosition(start);
    if (pages <= 0) {
        SetAborting(false);
        DoFinishWork();
        return;
    }
    LoadFrames(Stream, ioDCX, true, true,
               [pages](TStream& s, TIEBitmap& b, TIOParamsVals& rec, TProgressRec& progress, TFrameInfo& info) {
                   info.Count = pages;
                   IEDCXReadStream(s, &b, rec, progress, false);
                   return !b.IsEmpty();
               });
}

// --- video ----------------------------------------------------------------------

namespace {

// Frames of a video through a component that has it open: Read(k) puts frame
// k into the component's image. Each frame goes in at P + k with its record;
// the store is grown for the rest after the first.
void LoadVideoFrames(TVivezUzMIO& MIO, TVivezUzMView& View, TVivezUzIO& IO, int32_t Count, int32_t Delay,
                     const std::string& FileName, int32_t P, const std::function<bool(int32_t)>& Read)
{
    TProgressRec progress;
    for (int32_t k = 0; k < Count; ++k) {
        // A frame that cannot be read sets Aborting, and frames already inserted stay.
        if (!Read(k)) {
            MIO.SetAborting(true);
            break;
        }
        TIEBitmap* frame = IO.IEBitmap();
        View.InsertImageEx(P);
        View.SetIEBitmapEx(P, frame);
        // After the first frame, space is reserved for the remaining Count - 1, at thumbnail size
        // or at the frame's size, 24 bits. For example, a 100-frame video reserves 99.
        if (k == 0 && Count > 1) {
            if (View.StoreType == ietThumb)
                View.PrepareSpaceFor(View.ThumbWidth(), View.ThumbHeight(), 24, Count - 1);
            else
                View.PrepareSpaceFor(frame->GetWidth(), frame->GetHeight(), 24, Count - 1);
        }
        View.SetImageDelayTime(P, Delay);
        // Params(P) throws unless the record list followed the view's insert.
        TIOParamsVals& rec = MIO.Params(P);
        rec.GIF_DELAYTIME = Delay;
        rec.BITSPERSAMPLE = 8;
        rec.SAMPLESPERPIXEL = 3;
        rec.SetImageIndex(P);
        rec.SetDpiX(gDefaultDPIX);
        rec.SetDpiY(gDefaultDPIY);
        rec.WIDTH = frame->GetWidth();
        rec.HEIGHT = frame->GetHeight();
        rec.FILENAME = FileName;
        // 0 rather than a format id, since the frames come from a video.
        rec.FILETYPE = 0;
        rec.FreeColorMap();
        if (MIO.OnProgress)
            MIO.OnProgress(&MIO, static_cast<int>(int64_t{k} * 100 / Count));
        if (MIO.Aborting())
            break;
        ++P;
    }
}

} // namespace

void TVivezUzMIO::LoadFromFileAVI(const std::string& FileName)
{
    // Without a view this returns before clearing Aborting or reporting finish.
    if (!FView)
        return;
    SetAborting(false);
    // A file that cannot be opened for reading sets Aborting and reports finish.
    if (!std::ifstream(FileName, std::ios::binary)) {
        SetAborting(true);
        DoFinishWork();
        return;
    }
    TVivezUzIO io;
    const int32_t count = io.OpenAVIFile(FileName);
    if (io.Aborting()) {
        // No frame reader for this video: the media path takes over.
        LoadFromMediaFile(FileName);
        return;
    }
    FView->LockPaint();
    TAtExit atExit{[&] {
        FView->UnLockPaint();
        DoFinishWork();
    }};
    const int32_t p = InsertionPos();
    int32_t delay = 0;
    // Delay 0 goes in first. The lambda records the stream's delay on each read, for the loop
    // below.
    LoadVideoFrames(*this, *FView, io, count, 0, FileName, p, [&](int32_t k) {
        io.LoadFromAVI(k);
        delay = io.Params().AVI_FRAMEDELAYTIME;
        return !io.Aborting();
    });
    // Every frame has the stream's delay, known once the first is read.
    for (int32_t k = p; k < FView->GetImageCount() && k < p + count; ++k) {
        FView->SetImageDelayTime(k, delay);
        Params(k).GIF_DELAYTIME = delay;
    }
    // Update runs here, outside the exit handler, so it is skipped if a read throws.
    io.CloseAVIFile();
    Update();
}

void TVivezUzMIO::LoadFromMediaFile(const std::string& FileName)
{
    if (!FView)
        return;
    SetAborting(false);
    FView->LockPaint();
    TAtExit atExit{[&] {
        FView->UnLockPaint();
        DoFinishWork();
    }};
    TVivezUzIO io;
    const int32_t count = io.OpenMediaFile(FileName);
    // Nothing to load sets Aborting. The exit handler still unlocks painting and reports finish.
    if (count <= 0) {
        SetAborting(true);
        return;
    }
    // Whole hundredths of a second a frame, as milliseconds.
    const int32_t delay = 10 * static_cast<int32_t>(io.MediaFrameDelay());
    LoadVideoFrames(*this, *FView, io, count, delay, FileName, InsertionPos(), [&](int32_t k) {
        io.LoadFromMediaFile(k);
        // A frame counts as read only when the component holds a non-empty bitmap.
        return io.IEBitmap() && !io.IEBitmap()->IsEmpty();
    });
    io.CloseMediaFile();
    Update();
}

// --- saving ---------------------------------------------------------------------

void TVivezUzMIO::SaveToFile(const std::string& FileName)
{
    // Only an empty name is rejected here, and DoFinishWork is not called.
    if (FileName.empty()) {
        SetAborting(true);
        return;
    }
    SetAborting(false);
    const std::string ext = LowerCase(ExtractFileExt(FileName));
    if (ext == ".gif")
        SaveToFileGIF(FileName);
    else if (IsTIFFExt(ext, false))
        SaveToFileTIFF(FileName);
    else if (ext == ".avi")
        SaveToFileAVI(FileName, "");
    else if (ext == ".ps" || ext == ".eps")
        SaveToFilePS(FileName);
    else if (ext == ".pdf")
        SaveToFilePDF(FileName);
    else if (ext == ".dcx")
        SaveToFileDCX(FileName);
    else
        SetAborting(true);  // no multi-image writer for it: nothing written
}

bool TVivezUzMIO::SaveFileWith(const std::string& FileName, void (TVivezUzMIO::*Save)(TStream&))
{
    SetAborting(false);
    std::unique_ptr<TSafeFileStream> s;
    try {
        // Writes go to the safe stream. The target file changes only at Commit.
        s = std::make_unique<TSafeFileStream>(FileName);
    } catch (const Exception&) {
        SetAborting(true);
        DoFinishWork();
        return false;
    }
    (this->*Save)(*s);
    // Without Commit, the stream's writes never reach the target file.
    if (Aborting() || !FView || FView->GetImageCount() == 0)
        return false;  // the old file stays
    if (Save == &TVivezUzMIO::SaveToStreamGIF) {
        // The file form loops for ever over a screen holding every frame.
        int32_t w = 0, h = 0;
        // The screen size is the largest width and height over all images. For example, images of
        // 100x50 and 80x120 give 100x120.
        for (int32_t i = 0; i < FView->GetImageCount(); ++i) {
            w = std::max(w, FView->GetImageOriginalWidth(i));
            h = std::max(h, FView->GetImageOriginalHeight(i));
        }
        // The header is rewritten from position 0 after every frame is in place.
        s->SetPosition(0);
        _GIFMakeAnimateStream(*s, 0, w, h);
    }
    try {
        // A failed commit sets Aborting and leaves the old file.
        s->Commit();
    } catch (const Exception&) {
        SetAborting(true);
        return false;
    }
    return true;
}

void TVivezUzMIO::SaveFrames(TStream& Stream, bool ResetIndex, const TPageWriter& Writer,
                             const std::function<void(TStream&)>& Finish)
{
    SetAborting(false);
    // Nothing to write: this reports finish, and SaveFileWith then commits nothing.
    if (!FView || FView->GetImageCount() == 0) {
        DoFinishWork();
        return;
    }
    TProgressRec progress = ProgressRec();
    const int64_t start = Stream.Position();
    const int32_t count = FView->GetImageCount();
    for (int32_t i = 0; i < count; ++i) {
        TIOParamsVals spare;
        // With fewer records than images, a default record serves for the extra images. Its
        // changes are not kept.
        TIOParamsVals& rec = i < GetParamsCount() ? Params(i) : spare;
        // The GIF, TIFF and DCX writers seek back to the start and get the image number.
        // PostScript and PDF write on sequentially.
        if (ResetIndex) {
            rec.SetImageIndex(i);
            Stream.SetPosition(start);
        }
        TIEBitmap bitmap;
        // A copy, so dithering or conversions in the writer leave the view's image as it is.
        FView->CopyToIEBitmap(i, &bitmap);
        bitmap.DitherMethod = DefaultDitherMethod;
        Writer(Stream, i, bitmap, rec, progress);
        if (OnProgress)
            OnProgress(this, static_cast<int>(int64_t{i} * 100 / count));
        if (Aborting())
            break;
    }
    // Runs even after an abort, so a document opened on page 0 gets closed.
    if (Finish)
        Finish(Stream);
    DoFinishWork();
}

void TVivezUzMIO::SaveToFileGIF(const std::string& FileName)
{
    SaveFileWith(FileName, &TVivezUzMIO::SaveToStreamGIF);
}

void TVivezUzMIO::SaveToStreamGIF(TStream& Stream)
{
    SaveFrames(Stream, true, [](TStream& s, int32_t i, TIEBitmap& b, TIOParamsVals& rec, TProgressRec& progress) {
        // The first frame creates the GIF; later frames are inserted into it.
        if (i == 0)
            WriteGIFStream(s, &b, rec, progress);
        else
            _InsertGIFImStream(s, &b, rec, progress);
    });
}

void TVivezUzMIO::SaveToFileTIFF(const std::string& FileName)
{
    SaveFileWith(FileName, &TVivezUzMIO::SaveToStreamTIFF);
}

void TVivezUzMIO::SaveToStreamTIFF(TStream& Stream)
{
    SaveFrames(Stream, true, [](TStream& s, int32_t i, TIEBitmap& b, TIOParamsVals& rec, TProgressRec& progress) {
        // The second argument makes every frame after the first an added page.
        TIFFWriteStream(s, i > 0, &b, rec, progress);
    });
}

void TVivezUzMIO::SaveToFileDCX(const std::string& FileName)
{
    SaveFileWith(FileName, &TVivezUzMIO::SaveToStreamDCX);
}

void TVivezUzMIO::SaveToStreamDCX(TStream& Stream)
{
    SaveFrames(Stream, true, [](TStream& s, int32_t, TIEBitmap& b, TIOParamsVals& rec, TProgressRec& progress) {
        IEDCXInsertStream(s, &b, rec, progress);
    });
}

void TVivezUzMIO::SaveToFilePS(const std::string& FileName)
{
    SaveFileWith(FileName, &TVivezUzMIO::SaveToStreamPS);
}

void TVivezUzMIO::SaveToStreamPS(TStream& Stream)
{
    std::unique_ptr<TIEPSContext> doc;
    SaveFrames(
        Stream, false,
        [&](TStream& s, int32_t i, TIEBitmap& b, TIOParamsVals& rec, TProgressRec& progress) {
            // The document is created on the first page and handed to the close step in Finish.
            if (i == 0)
                doc = IEPostScriptCreate(s, rec);
            IEPostScriptSave(doc.get(), s, &b, rec, progress);
        },
        [&](TStream& s) { IEPostScriptClose(std::move(doc), s); });
}

void TVivezUzMIO::SaveToFilePDF(const std::string& FileName)
{
    SaveFileWith(FileName, &TVivezUzMIO::SaveToStreamPDF);
}

void TVivezUzMIO::SaveToStreamPDF(TStream& Stream)
{
    std::unique_ptr<TIEPDFContext> doc;
    SaveFrames(
        Stream, false,
        [&](TStream&, int32_t i, TIEBitmap& b, TIOParamsVals& rec, TProgressRec& progress) {
            if (i == 0)
                doc = IEPDFCreate(rec);
            IEPDFSave(doc.get(), &b, rec, progress);
        },
        [&](TStream& s) {
            // Without record 0, the document is only released, not written.
            if (TIOParamsVals* first = GetParams(0))
                IEPDFClose(std::move(doc), s, *first);
        });
}

void TVivezUzMIO::SaveToFileAVI(const std::string& FileName, const std::string& Codec)
{
    // Without a view or images this returns with Aborting unchanged, and reports no finish.
    if (!FView || FView->GetImageCount() == 0)
        return;
    SetAborting(false);
    TIEBitmap frame;
    TVivezUzIO io;  // goes before the frame it works on
    FView->CopyToIEBitmap(0, &frame);
    // Bit depth and sample count come from record 0 when it exists; the size comes from image 0.
    if (const TIOParamsVals* first = GetParams(0)) {
        io.Params().BITSPERSAMPLE = first->BITSPERSAMPLE;
        io.Params().SAMPLESPERPIXEL = first->SAMPLESPERPIXEL;
    }
    io.Params().WIDTH = frame.GetWidth();
    io.Params().HEIGHT = frame.GetHeight();
    // At least one frame a second, also for delays above a second.
    const int32_t rate = std::max(1, 1000 / std::max(FView->GetImageDelayTime(0), 1));
    try {
        // Creation can fail by throwing or by setting the component's abort flag; both set
        // Aborting.
        io.CreateAVIFile(FileName, rate, Codec);
    } catch (const Exception&) {
        SetAborting(true);
        return;
    }
    if (io.Aborting()) {
        SetAborting(true);
        return;
    }
    const int32_t count = FView->GetImageCount();
    for (int32_t i = 0; i < count; ++i) {
        // A copy: the conversions of a frame must not change the view's image.
        if (i > 0)
            FView->CopyToIEBitmap(i, &frame);
        io.SetIEBitmap(&frame);
        io.SaveToAVI();
        // A failed frame write carries the component's abort into this one.
        if (io.Aborting())
            SetAborting(true);
        if (OnProgress)
            OnProgress(this, static_cast<int>(int64_t{i} * 100 / count));
        if (Aborting())
            break;
    }
    // The file is closed even after an abort; a failed close also sets Aborting.
    io.CloseAVIFile();
    if (io.Aborting())
        SetAborting(true);
}
