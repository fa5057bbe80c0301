// Construction and destruction, the image records, the two image stores, the
// list operations with their change notification, and the accessors.
#include "imaging/multi/iemview.h"

#include <QScrollBar>

#include <algorithm>
#include <filesystem>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_values.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_registry.h"
#include "imaging/multi/iemio.h"
#include "imaging/pixel/ievirtualimagelist.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/view/transitions.h"
#include "platform/base/Exceptions.h"
#include "platform/gui/Graphics.h"

// ------------------------------------------------------------------ captions

TIEMText::TIEMText(TObject* AOwner, TIEMTextPos APosition) : Position(APosition), FOwner(AOwner)
{
    // Captions owned by a view start with the view's background colour; other owners keep the
    // default.
    if (auto* view = dynamic_cast<TVivezUzMView*>(AOwner))
        Background = view->Background();
}

void TIEMText::SetCaption(const std::string& Value)
{
    // The text is measured on a 1x1 scratch canvas with the caption's font, and the gaps only ever
    // grow: e.g. height 14 raises a smaller upper gap to 16, and a bottom gap below 16 becomes 18
    // in iemsACD style, otherwise 16.
    if (auto* view = dynamic_cast<TVivezUzMView*>(FOwner)) {
        TBitmap measure;
        measure.SetSize(1, 1);
        TCanvas canvas(&measure);
        canvas.Font.Assign(Font);
        const int32_t h = canvas.TextHeight(Value);
        if (Position == iemtpTop) {
            if (view->FUpperGap < h + 2)
                view->FUpperGap = h + 2;
        } else if (Position == iemtpBottom) {
            if (view->FBottomGap < h + 2)
                view->FBottomGap = view->FStyle == iemsACD ? h + 4 : h + 2;
        }
    }
    FCaption = Value;
}

// -------------------------------------------------------------- construction

TVivezUzMView::TVivezUzMView(QWidget* AParent) : TIEView(AParent)
{
    // FImageList holds the image pixels, with its mapped count capped by FImageCacheSize;
    // FCacheList is the second store, reached through each record's CacheHandle.
    FIO = std::make_unique<TVivezUzIO>();
    FImageList = std::make_unique<TIEVirtualImageList>("ILIST");
    FImageList->SetMaxMapped(FImageCacheSize);
    FCacheList = std::make_unique<TIEVirtualImageList>("ICACHE");

    // Bars of range 0..65535 with a floating scale, shown only when the
    // layout needs them.
    WireScrollBars();
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::ClickFocus);
    resize(180, 90);
}

TVivezUzMView::~TVivezUzMView()
{
    // Set before anything else is torn down, so code reached during destruction can see the view
    // is going.
    FDestroying = true;
    delete FProc;
    FProc = nullptr;
    FPlayTimer.stop();
    if (FTransitions)
        FTransitions->Stop();
    // Selection, background jobs and loaders are stopped before any storage is freed, so none of
    // them touches a record being deleted.
    DeselectNU();
    ClearThreadsAndRequests();
    StopLoaders();
    // The companion forgets the view through its destroying callback (the base destructor).
    for (int32_t i = GetImageCount() - 1; i >= 0; --i)
        FreeImageStorage(*FImageInfo[i]);
    FImageInfo.clear();
    FSelectedBitmap = nullptr;
}

// Paint locks nest as a counter: only the call that brings it to zero repaints, and a call at zero
// does nothing.
void TVivezUzMView::UnLockPaint()
{
    if (FLockPaint > 0) {
        --FLockPaint;
        if (FLockPaint == 0)
            Update();
    }
}

// Same count as UnLockPaint but never repaints, for callers that redraw themselves.
void TVivezUzMView::NPUnLockPaint()
{
    if (FLockPaint > 0)
        --FLockPaint;
}

void TVivezUzMView::SetBackGround(TColor Color)
{
    TIEView::SetBackGround(Color);
    Update();
}

void TVivezUzMView::CallBitmapChangeEvents()
{
    TIEView::CallBitmapChangeEvents();
    // The operation recorded by SetLastOp is visible only to handlers run during this call;
    // afterwards it reads iemopNone.
    FLastOp = iemopNone;
}

void TVivezUzMView::SetLastOp(int32_t Op, int32_t Idx, int32_t P1)
{
    FLastOp = Op;
    FLastOpIdx = Idx;
    FLastOpP1 = P1;
}

TVivezUzMIO* TVivezUzMView::GetVivezUzMIO()
{
    // Created on first use and owned by the view; it takes the current progress handler, and
    // SetOnProgress keeps it in step afterwards.
    if (!FMIO) {
        FMIO = new TVivezUzMIO(this);
        FMIO->SetAttachedMView(this);
        FMIO->OnProgress = FOnProgress;
    }
    return FMIO;
}

TVivezUzProc* TVivezUzMView::GetVivezUzProc()
{
    if (!FProc) {
        // Created on first use; the destructor deletes it.
        FProc = new TVivezUzProc(this);
        FProc->SetAttachedVivezUz(this);
        FProc->OnProgress = FOnProgress;
    }
    return FProc;
}

void TVivezUzMView::SetOnProgress(TIEProgressEvent Event)
{
    FOnProgress = std::move(Event);
    if (FMIO)
        FMIO->OnProgress = FOnProgress;
    if (FProc)
        FProc->OnProgress = FOnProgress;
}

// ------------------------------------------------------------------ records

TIEImageInfo& TVivezUzMView::CheckedInfo(int32_t Index) const
{
    // The throwing lookup; ImageInfo below returns nullptr for the same bad index instead.
    if (Index < 0 || Index >= GetImageCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return *FImageInfo[Index];
}

PIEImageInfo TVivezUzMView::ImageInfo(int32_t Index) const
{
    return Index >= 0 && Index < GetImageCount() ? FImageInfo[Index].get() : nullptr;
}

bool TVivezUzMView::IsImagePresent(int32_t Index) const
{
    const PIEImageInfo info = ImageInfo(Index);
    // A record can exist with no pixels stored yet; that counts as absent.
    return info && info->StoreHandle;
}

std::unique_ptr<TIEImageInfo> TVivezUzMView::NewImageInfo()
{
    auto info = std::make_unique<TIEImageInfo>();
    info->Owner = this;
    // Each new record starts with the view's current background colour and its own three captions,
    // so they measure against this view.
    info->BackColor = Background();
    info->TopText = std::make_unique<TIEMText>(this, iemtpTop);
    info->BottomText = std::make_unique<TIEMText>(this, iemtpBottom);
    info->InfoText = std::make_unique<TIEMText>(this, iemtpInfo);
    return info;
}

void TVivezUzMView::FreeImageStorage(TIEImageInfo& Info)
{
    // Pending jobs for the record are cancelled before its storage goes, so none of them writes
    // into a deleted entry.
    CancelJobsFor(&Info);
    if (Info.StoreHandle) {
        // If the lent bitmap belongs to this record it is released without saving before its store
        // entry is deleted, so FSelectedBitmap never points into freed storage.
        if (FSelectedBitmap && FSelectedItem >= 0 && FSelectedItem < GetImageCount() &&
            FImageInfo[FSelectedItem].get() == &Info)
            ForgetLentBitmap(false);
        FImageList->Delete(Info.StoreHandle);
        Info.StoreHandle = nullptr;
    }
    if (Info.CacheHandle) {
        FCacheList->Delete(Info.CacheHandle);
        Info.CacheHandle = nullptr;
    }
}

void TVivezUzMView::ForgetLentBitmap(bool SaveChanges)
{
    if (!FSelectedBitmap)
        return;
    // The store takes the bitmap back, keeping edits only when SaveChanges is true.
    FImageList->ReleaseBitmap(FSelectedBitmap, SaveChanges);
    FSelectedBitmap = nullptr;
}

// ---------------------------------------------------------- list building

void TVivezUzMView::DoInsert(int32_t Index, bool Select)
{
    StopPlaying();
    // Out-of-range indices are clamped, e.g. -3 becomes 0 and 99 with 4 images becomes 4, an
    // append.
    const int32_t at = std::clamp(Index, 0, GetImageCount());
    FImageInfo.insert(FImageInfo.begin() + at, NewImageInfo());
    // Indices at and after the new image move up one.
    for (int32_t& m : FMultiSelectedImages)
        if (m >= at)
            ++m;
    // Without Select, the selected image keeps its place by moving up with the others; with Select
    // the new image becomes the selection.
    if (FSelectedItem >= at && !Select)
        ++FSelectedItem;
    if (Select)
        SetSelectedItemNU(at);
    // The op records the clamped index only when selecting; otherwise the caller's Index is
    // recorded as given.
    SetLastOp(iemopInsert, Select ? at : Index, 0);
    CallBitmapChangeEvents();
    UpdateEx(false);
}

void TVivezUzMView::InsertImage(int32_t Index)
{
    DoInsert(Index, true);
}

void TVivezUzMView::InsertImageEx(int32_t Index)
{
    DoInsert(Index, false);
}

int32_t TVivezUzMView::AppendImage()
{
    InsertImage(GetImageCount());
    return GetImageCount() - 1;
}

int32_t TVivezUzMView::AppendImage2(int32_t Width, int32_t Height, TIEPixelFormat PixelFormat)
{
    const int32_t idx = AppendImage();
    TIEBitmap blank(Width, Height, PixelFormat);
    SetIEBitmap(idx, &blank);
    return idx;
}

bool TVivezUzMView::DeleteImageNU(int32_t Index)
{
    StopPlaying();
    // An index past the end returns false quietly, while a negative one throws through
    // CheckedInfo.
    if (Index >= GetImageCount())
        return false;
    CheckedInfo(Index);
    const int32_t s = FSelectedItem;
    DeselectNU();
    FreeImageStorage(*FImageInfo[Index]);
    FImageInfo.erase(FImageInfo.begin() + Index);
    int32_t sel = s;
    // The selection follows its image, e.g. 3 images with 2 selected: deleting 2 selects 1,
    // deleting 0 selects 1, and deleting 1 keeps 1, now the former image 2.
    if (s >= 0) {
        if (Index == s && Index >= GetImageCount())
            sel = GetImageCount() - 1;
        else if (Index < s)
            sel = s - 1;
    }
    if (sel >= 0)
        SetSelectedItemNU(sel);
    SetLastOp(iemopDelete, Index, 0);
    CallBitmapChangeEvents();
    return true;
}

void TVivezUzMView::DeleteImage(int32_t Index)
{
    // Only a deletion that happened repaints.
    if (DeleteImageNU(Index))
        UpdateEx(false);
}

void TVivezUzMView::DeleteSelectedImages()
{
    // Indices are sorted, made unique and deleted from the highest down, so each lower index stays
    // valid: {3,1,3} deletes 3 and then 1.
    std::vector<int32_t> list = FMultiSelectedImages;
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        DeleteImageNU(*it);
    UpdateEx(false);
}

void TVivezUzMView::MoveImage(int32_t Index, int32_t NewIndex)
{
    // Out-of-range or equal indices do nothing; a NewIndex past the end is clamped after removal.
    if (Index < 0 || Index >= GetImageCount() || NewIndex < 0 || Index == NewIndex)
        return;
    StopPlaying();
    const int32_t s = FSelectedItem;
    DeselectNU();
    auto rec = std::move(FImageInfo[Index]);
    FImageInfo.erase(FImageInfo.begin() + Index);
    // e.g. 4 images, moving 1 to 9: after the erase 3 remain, so the image lands at 3, the end.
    const int32_t at = std::min(NewIndex, GetImageCount());
    FImageInfo.insert(FImageInfo.begin() + at, std::move(rec));
    SetLastOp(iemopMove, Index, NewIndex);
    CallBitmapChangeEvents();
    // A moved selected image stays selected at its new place; any other selection keeps its index,
    // which may now show a different image.
    SetSelectedItemNU(s == Index ? at : s);
    UpdateEx(false);
}

void TVivezUzMView::SwapImages(int32_t Index1, int32_t Index2)
{
    // Both indices are checked before anything changes, so a bad one throws with the list intact.
    CheckedInfo(Index1);
    CheckedInfo(Index2);
    // The lent bitmap belongs to the image, which leaves the selected index.
    if (FSelectedItem == Index1 || FSelectedItem == Index2)
        ForgetLentBitmap(true);
    std::swap(FImageInfo[Index1], FImageInfo[Index2]);
    SetLastOp(iemopSwap, Index1, Index2);
    CallBitmapChangeEvents();
}

void TVivezUzMView::Sort(const TIEVivezUzMViewSortCompare& Compare)
{
    if (GetImageCount() == 0)
        return;
    StopPlaying();
    const int32_t s = FSelectedItem;
    DeselectNU();
    // IEQuickSort moves images only through SwapImages, so each swap records its op and raises
    // change events.
    IEQuickSort(GetImageCount(), Compare, [this](int32_t a, int32_t b) { SwapImages(a, b); });
    // The selection is restored by index, not by image, so after sorting it may show a different
    // picture.
    SetSelectedItemNU(s);
    UpdateEx(false);
}

void TVivezUzMView::Clear()
{
    SetSelectedItem(-1);
    DeselectNU();
    ClearThreadsAndRequests();
    // Images are deleted from the end so the remaining indices stay valid; the two stores are then
    // replaced by fresh empty ones.
    for (int32_t i = GetImageCount() - 1; i >= 0; --i)
        DeleteImageNU(i);
    FSelectedBitmap = nullptr;
    FImageList = std::make_unique<TIEVirtualImageList>("ILIST");
    FImageList->SetMaxMapped(FImageCacheSize);
    FCacheList = std::make_unique<TIEVirtualImageList>("ICACHE");
    FreeOnDemandLoaders();
    // FHadSources goes back to false only here; the file-name and ID setters only ever set it.
    FHadSources = false;
    Update();
}

void TVivezUzMView::FillFromDirectory(const std::string& Directory)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    // Any error while listing ends the loop quietly with the names gathered so far; entries that
    // are not regular files are skipped.
    for (fs::directory_iterator it(Directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        if (it->is_regular_file(ec2))
            names.push_back(it->path().filename().string());
    }
    // Directory order is unspecified here; the listing is by name.
    std::sort(names.begin(), names.end());
    // The paint lock covers the whole loop; UnLockPaint repaints once at the end when it brings
    // the count to zero.
    LockPaint();
    for (const std::string& name : names) {
        // A separator is added only when needed, e.g. "/pics" and "a.png" give "/pics/a.png", and
        // an empty Directory gives "a.png".
        const std::string full = Directory + (Directory.empty() || Directory.back() == '/' ? "" : "/") + name;
        if (!IsKnownFormat(full))
            continue;
        // Only files of a known format get a record, holding the full path and the bare name as
        // caption; no pixels are stored here.
        const int32_t idx = AppendImage();
        SetImageFileName(idx, full);
        FImageInfo[idx]->BottomText->SetCaption(name);
    }
    UnLockPaint();
}

// ------------------------------------------------------------------- pixels

void TVivezUzMView::SetIEBitmapEx(int32_t Index, TIEBaseBitmap* Bitmap)
{
    // Null bitmaps and bad indices are ignored quietly; the record's old storage is freed before
    // the new image goes in.
    if (!Bitmap || Index < 0 || Index >= GetImageCount())
        return;
    TIEImageInfo& info = *FImageInfo[Index];
    FreeImageStorage(info);
    auto* ieSource = dynamic_cast<TIEBitmap*>(Bitmap);
    const int32_t w = Bitmap->GetWidth();
    const int32_t h = Bitmap->GetHeight();
    std::unique_ptr<TIEBitmap> copy;  // a plain copy of a bitmap that is not a TIEBitmap
    // A bitmap that is not a TIEBitmap is copied row by row, each row cut to the shorter of the
    // two row lengths.
    if (!ieSource) {
        copy = std::make_unique<TIEBitmap>();
        copy->Allocate(w, h, Bitmap->GetPixelFormat());
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(copy->GetScanLine(y), Bitmap->GetScanLine(y),
                        std::min(copy->GetRowLen(), Bitmap->GetRowLen()));
        ieSource = copy.get();
    }
    const std::unique_ptr<TIEBitmap> thumb = IEMMakeThumbnail(ieSource, StoreSettings());
    // IEMMakeThumbnail may give nothing, and the source is stored as it is; the original size is
    // recorded from the source either way, so it survives a reduction.
    info.StoreHandle = FImageList->AddIEBitmap(thumb ? thumb.get() : ieSource);
    if (info.StoreHandle) {
        FImageList->SetImageOriginalWidth(info.StoreHandle, w);
        FImageList->SetImageOriginalHeight(info.StoreHandle, h);
    }
    // The next GetIEBitmap then fetches the new image, and listeners hear the selected image
    // changed.
    if (Index == FSelectedItem) {
        FSelectedBitmap = nullptr;
        CallBitmapChangeEvents();
    }
}

void TVivezUzMView::SetIEBitmap(int32_t Index, TIEBaseBitmap* Bitmap)
{
    // Unlike SetIEBitmapEx, this also drops the image's cache entry and repaints.
    if (!Bitmap)
        return;
    SetIEBitmapEx(Index, Bitmap);
    if (Index >= 0 && Index < GetImageCount())
        ClearImageCache(Index);
    UpdateEx(false);
}

void TVivezUzMView::SetImageEx(int32_t Index, TBitmap* Bitmap)
{
    if (!Bitmap)
        return;
    TIEBitmap wrap;
    wrap.EncapsulateTBitmap(Bitmap, true);
    SetIEBitmapEx(Index, &wrap);
}

void TVivezUzMView::SetImage(int32_t Index, TBitmap* Bitmap)
{
    if (!Bitmap)
        return;
    SetImageEx(Index, Bitmap);
    if (Index >= 0 && Index < GetImageCount())
        ClearImageCache(Index);
    UpdateEx(false);
}

void TVivezUzMView::SetImageRect(int32_t Index, TBitmap* Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // A missing bitmap, a bad index or a bitmap smaller than 1x1 stores nothing.
    if (!Bitmap || Index < 0 || Index >= GetImageCount() || Bitmap->Width() < 1 || Bitmap->Height() < 1)
        return;
    // Corners in order and inside the bitmap; an empty rectangle stores nothing.
    const int32_t lastX = Bitmap->Width() - 1, lastY = Bitmap->Height() - 1;
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    // A rectangle wholly outside is ignored; otherwise it is clipped, e.g. on 100x50,
    // (120,10)-(30,60) becomes x 30..99, y 10..49, storing 70x40 while the original size is
    // recorded as 100x50.
    if (x2 < 0 || y2 < 0 || x1 > lastX || y1 > lastY)
        return;
    x1 = std::clamp(x1, 0, lastX);
    x2 = std::clamp(x2, 0, lastX);
    y1 = std::clamp(y1, 0, lastY);
    y2 = std::clamp(y2, 0, lastY);
    TIEImageInfo& info = *FImageInfo[Index];
    FreeImageStorage(info);
    info.StoreHandle = FImageList->AddBitmapRect(Bitmap, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
    if (info.StoreHandle) {
        FImageList->SetImageOriginalWidth(info.StoreHandle, Bitmap->Width());
        FImageList->SetImageOriginalHeight(info.StoreHandle, Bitmap->Height());
    }
    if (Index == FSelectedItem) {
        FSelectedBitmap = nullptr;
        CallBitmapChangeEvents();
    }
    ClearImageCache(Index);
    UpdateEx(false);
}

void TVivezUzMView::CopyToIEBitmap(int32_t Index, TIEBitmap* Dest)
{
    TIEImageInfo& info = CheckedInfo(Index);
    // An image not yet present is obtained first; if that still leaves no storage, Dest is left
    // unchanged.
    if (!info.StoreHandle)
        ObtainImageNow(Index);
    if (info.StoreHandle && Dest)
        FImageList->CopyToIEBitmap(info.StoreHandle, Dest);
}

TIEBitmap* TVivezUzMView::GetTIEBitmap(int32_t Index)
{
    TIEImageInfo& info = CheckedInfo(Index);
    if (!info.StoreHandle)
        ObtainImageNow(Index);
    // Returns nullptr when the image could not be obtained.
    return info.StoreHandle ? FImageList->GetBitmap(info.StoreHandle) : nullptr;
}

TBitmap* TVivezUzMView::GetBitmap(int32_t Index)
{
    TIEBitmap* bmp = GetTIEBitmap(Index);
    return bmp ? bmp->GetVclBitmap() : nullptr;
}

void TVivezUzMView::ReleaseBitmap(int32_t Index)
{
    TIEImageInfo& info = CheckedInfo(Index);
    // The store keeps any changes made through the bitmap, and the cache entry is dropped.
    if (info.StoreHandle)
        FImageList->ReleaseBitmapByImage(info.StoreHandle, true);
    ClearImageCache(Index);
}

void TVivezUzMView::PrepareSpaceFor(int32_t Width, int32_t Height, int32_t BitCount, int32_t ImageCount)
{
    FImageList->PrepareSpaceFor(Width, Height, BitCount, ImageCount);
}

void TVivezUzMView::ClearImageCache(int32_t Index)
{
    // Throws for a bad index, unlike ClearCache, which walks every record.
    TIEImageInfo& info = CheckedInfo(Index);
    if (info.CacheHandle) {
        FCacheList->Delete(info.CacheHandle);
        info.CacheHandle = nullptr;
    }
}

void TVivezUzMView::ClearCache()
{
    for (auto& info : FImageInfo)
        if (info->CacheHandle) {
            FCacheList->Delete(info->CacheHandle);
            info->CacheHandle = nullptr;
        }
}

TBitmap* TVivezUzMView::GetFBitmap()
{
    TIEBitmap* bmp = GetIEBitmap();
    return bmp ? bmp->GetVclBitmap() : nullptr;
}

TIEBitmap* TVivezUzMView::GetIEBitmap()
{
    // The selected image's bitmap is fetched once and reused until SetIEBitmapEx, FreeImageStorage
    // or ForgetLentBitmap clears it.
    if (FSelectedItem < 0 || FSelectedItem >= GetImageCount())
        return nullptr;
    if (!FSelectedBitmap)
        FSelectedBitmap = GetTIEBitmap(FSelectedItem);
    return FSelectedBitmap;
}

// ---------------------------------------------------------------- accessors

int32_t TVivezUzMView::GetImageWidth(int32_t Index)
{
    const PIEImageInfo i = ImageInfo(Index);
    // Sizes read as 0 for a bad index or an image with no stored pixels.
    return i && i->StoreHandle ? FImageList->GetImageWidth(i->StoreHandle) : 0;
}

int32_t TVivezUzMView::GetImageHeight(int32_t Index)
{
    const PIEImageInfo i = ImageInfo(Index);
    return i && i->StoreHandle ? FImageList->GetImageHeight(i->StoreHandle) : 0;
}

int32_t TVivezUzMView::GetImageOriginalWidth(int32_t Index)
{
    const PIEImageInfo i = ImageInfo(Index);
    if (!i)
        return 0;
    // The original size comes from the main store when there are pixels, otherwise from the cache
    // entry, and otherwise is 0.
    if (i->StoreHandle)
        return FImageList->GetImageOriginalWidth(i->StoreHandle);
    return i->CacheHandle ? FCacheList->GetImageOriginalWidth(i->CacheHandle) : 0;
}

int32_t TVivezUzMView::GetImageOriginalHeight(int32_t Index)
{
    const PIEImageInfo i = ImageInfo(Index);
    if (!i)
        return 0;
    if (i->StoreHandle)
        return FImageList->GetImageOriginalHeight(i->StoreHandle);
    return i->CacheHandle ? FCacheList->GetImageOriginalHeight(i->CacheHandle) : 0;
}

void TVivezUzMView::SetImageOriginalWidth(int32_t Index, int32_t Value)
{
    const PIEImageInfo i = ImageInfo(Index);
    if (i && i->StoreHandle)
        FImageList->SetImageOriginalWidth(i->StoreHandle, Value);
}

void TVivezUzMView::SetImageOriginalHeight(int32_t Index, int32_t Value)
{
    const PIEImageInfo i = ImageInfo(Index);
    if (i && i->StoreHandle)
        FImageList->SetImageOriginalHeight(i->StoreHandle, Value);
}

int32_t TVivezUzMView::GetImageBitCount(int32_t Index)
{
    const PIEImageInfo i = ImageInfo(Index);
    if (!i)
        return 0;
    if (i->StoreHandle)
        return FImageList->GetImageBitCount(i->StoreHandle);
    return i->CacheHandle ? FCacheList->GetImageBitCount(i->CacheHandle) : 0;
}

int32_t TVivezUzMView::GetImageX(int32_t Index) const
{
    const PIEImageInfo i = ImageInfo(Index);
    return i ? i->Left : 0;
}

int32_t TVivezUzMView::GetImageY(int32_t Index) const
{
    const PIEImageInfo i = ImageInfo(Index);
    return i ? i->Top : 0;
}

int32_t TVivezUzMView::GetImageRow(int32_t Index) const
{
    const PIEImageInfo i = ImageInfo(Index);
    return i ? i->GridRow : 0;
}

int32_t TVivezUzMView::GetImageCol(int32_t Index) const
{
    const PIEImageInfo i = ImageInfo(Index);
    return i ? i->GridCol : 0;
}

std::string TVivezUzMView::GetImageFileName(int32_t Index) const
{
    const PIEImageInfo i = ImageInfo(Index);
    return i ? i->FileName : std::string();
}

void TVivezUzMView::SetImageFileName(int32_t Index, const std::string& Value)
{
    // A record has a file name or an ID, not both: setting one clears the other.
    if (const PIEImageInfo i = ImageInfo(Index)) {
        i->FileName = Value;
        i->ImageID = -1;
        // A non-empty name or a non-negative ID in SetImageID sets FHadSources, which only Clear
        // resets.
        FHadSources = FHadSources || !Value.empty();
    }
}

int32_t TVivezUzMView::GetImageID(int32_t Index) const
{
    const PIEImageInfo i = ImageInfo(Index);
    return i ? i->ImageID : -1;
}

void TVivezUzMView::SetImageID(int32_t Index, int32_t Value)
{
    if (const PIEImageInfo i = ImageInfo(Index)) {
        i->ImageID = Value;
        i->FileName.clear();
        FHadSources = FHadSources || Value >= 0;
    }
}

TColor TVivezUzMView::GetImageBackground(int32_t Index) const
{
    const PIEImageInfo i = ImageInfo(Index);
    return i ? i->BackColor : 0;
}

void TVivezUzMView::SetImageBackground(int32_t Index, TColor Value)
{
    if (const PIEImageInfo i = ImageInfo(Index)) {
        i->BackColor = Value;
        // The image's cache entry is dropped and the view repainted.
        ClearImageCache(Index);
        UpdateEx(false);
    }
}

int32_t TVivezUzMView::GetImageDelayTime(int32_t Index) const
{
    const PIEImageInfo i = ImageInfo(Index);
    return i ? i->DelayTime : 0;
}

void TVivezUzMView::SetImageDelayTime(int32_t Index, int32_t Value)
{
    // Stored only; no repaint.
    if (const PIEImageInfo i = ImageInfo(Index))
        i->DelayTime = Value;
}

TIEMText* TVivezUzMView::GetImageTopText(int32_t Index) const
{
    const PIEImageInfo i = ImageInfo(Index);
    return i ? i->TopText.get() : nullptr;
}

TIEMText* TVivezUzMView::GetImageBottomText(int32_t Index) const
{
    const PIEImageInfo i = ImageInfo(Index);
    return i ? i->BottomText.get() : nullptr;
}

TIEMText* TVivezUzMView::GetImageInfoText(int32_t Index) const
{
    const PIEImageInfo i = ImageInfo(Index);
    return i ? i->InfoText.get() : nullptr;
}

// --------------------------------------------------------------- properties

#define DC_MVIEW_SETTER(Name, Type, Field)      \
    void TVivezUzMView::Set##Name(Type Value)   \
    {                                           \
        Field = Value;                          \
        UpdateEx(false);                        \
    }
// The plain setter always repaints, while this one returns early when the value is unchanged.
#define DC_MVIEW_SETTER_CHANGED(Name, Type, Field) \
    void TVivezUzMView::Set##Name(Type Value)      \
    {                                              \
        if (Field == Value)                        \
            return;                                \
        Field = Value;                             \
        UpdateEx(false);                           \
    }

// Setters from HorizBorder to GradientEndColor always repaint; those from Style on repaint only on
// a real change.
DC_MVIEW_SETTER(HorizBorder, int32_t, FHorizBorder)
DC_MVIEW_SETTER(VertBorder, int32_t, FVertBorder)
DC_MVIEW_SETTER(VisibleSelection, bool, FVisibleSelection)
DC_MVIEW_SETTER(GridWidth, int32_t, FGridWidth)
DC_MVIEW_SETTER(SelectionWidth, int32_t, FSelectionWidth)
DC_MVIEW_SETTER(SelectionColor, TColor, FSelectionColor)
DC_MVIEW_SETTER(RemoveCorrupted, bool, FRemoveCorrupted)
DC_MVIEW_SETTER(DrawImageBackground, bool, FDrawImageBackground)
DC_MVIEW_SETTER(EnableAlphaChannel, bool, FEnableAlphaChannel)
DC_MVIEW_SETTER(BackgroundStyle, TIEBackgroundStyle, FBackgroundStyle)
DC_MVIEW_SETTER(ThumbnailsBackgroundStyle, TIEBackgroundStyle, FThumbnailsBackgroundStyle)
DC_MVIEW_SETTER(EnableResamplingOnMinor, bool, FEnableResamplingOnMinor)
DC_MVIEW_SETTER(GradientEndColor, TColor, FGradientEndColor)
DC_MVIEW_SETTER_CHANGED(Style, TIEMStyle, FStyle)
DC_MVIEW_SETTER_CHANGED(SelectionStyle, TIESStyle, FSelectionStyle)
DC_MVIEW_SETTER_CHANGED(EnableMultiSelect, bool, FEnableMultiSelect)
DC_MVIEW_SETTER_CHANGED(ThumbnailsBorderWidth, int32_t, FThumbnailsBorderWidth)
DC_MVIEW_SETTER_CHANGED(ThumbnailsBorderColor, TColor, FThumbnailsBorderColor)
DC_MVIEW_SETTER_CHANGED(ThumbnailsInternalBorder, bool, FThumbnailsInternalBorder)
DC_MVIEW_SETTER_CHANGED(ThumbnailsInternalBorderColor, TColor, FThumbnailsInternalBorderColor)

#undef DC_MVIEW_SETTER
#undef DC_MVIEW_SETTER_CHANGED

void TVivezUzMView::SetThumbWidth(int32_t Value)
{
    FThumbWidth = Value;
    // Every cache entry is dropped before the repaint; SetThumbHeight does the same.
    ClearCache();
    Update();
}

void TVivezUzMView::SetThumbHeight(int32_t Value)
{
    FThumbHeight = Value;
    ClearCache();
    Update();
}

void TVivezUzMView::SetBottomGap(int32_t Value)
{
    // Sets the user's gap as well as the current one; SetCaption may later raise FBottomGap but
    // leaves FUserBottomGap alone.
    FBottomGap = FUserBottomGap = Value;
    UpdateEx(false);
}

void TVivezUzMView::SetUpperGap(int32_t Value)
{
    FUpperGap = FUserUpperGap = Value;
    UpdateEx(false);
}

void TVivezUzMView::SetDisplayMode(TIEMDisplayMode Value)
{
    // While playing, the mode is only kept in FSaveDM and is not applied now.
    if (Playing()) {
        FSaveDM = Value;
        return;
    }
    FDisplayMode = Value;
    UpdateEx(false);
}

void TVivezUzMView::SetImageCacheSize(int32_t Value)
{
    FImageCacheSize = Value;
    // Clear also reads FImageCacheSize when it builds a fresh store.
    FImageList->SetMaxMapped(Value);
}

void TVivezUzMView::SetEnableImageCaching(bool Value)
{
    FEnableImageCaching = Value;
    // Turning caching off drops every cache entry and repaints; turning it on only sets the flag.
    if (!Value) {
        ClearCache();
        Update();
    }
}

void TVivezUzMView::SetChessboardStyle(int32_t Size, TBrushStyle BrushStyle)
{
    // Stored only; no repaint.
    FChessboardSize = Size;
    FChessboardBrushStyle = BrushStyle;
}

void TVivezUzMView::SetWallPaper(const TBitmap* Value)
{
    IEAssignWallPaper(FWallPaper, Value);
    Update();
}

void TVivezUzMView::SetWallPaperStyle(TIEWallPaperStyle Value)
{
    // The same style does nothing; a new one repaints.
    if (Value == FWallPaperStyle)
        return;
    FWallPaperStyle = Value;
    Update();
}
