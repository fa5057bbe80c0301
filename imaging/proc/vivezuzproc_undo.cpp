// TVivezUzProc: the undo and redo stores. Image entries are TIEBitmaps with
// minimum file size 0, so at the default undo location each lives in a
// temporary file of its own, removed when the entry is freed.
#include <algorithm>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "imaging/proc/vivezuzproc.h"
#include "platform/base/Streams.h"

// The limit is clamped to at least 1, so 0 or -5 becomes 1 and a save always keeps the entry it
// has just made.
void TVivezUzProc::SetUndoLimit(int32_t value)
{
    FUndoLimit = std::max(1, value);
}

// Adds one entry to the given store, which holds entries oldest first with a caption at the same
// index. An image source deep-copies the current bitmap into a new TIEBitmap placed at
// FUndoLocation. A selection source serialises the view's selection into a memory stream. An
// unknown source, a missing selection, or a bitmap that is not consistent or is smaller than 2×2
// leaves the store untouched.
void TVivezUzProc::SaveEntry(TStore& store, TIEUndoSource source)
{
    TEntry entry;
    if (source == ieuImage) {
        if (!MakeConsistentBitmap({}) || FIEBitmap->GetWidth() < 2 || FIEBitmap->GetHeight() < 2)
            return;
        auto image = std::make_unique<TIEBitmap>();
        image->MinFileSize = 0;
        image->SetLocation(FUndoLocation);
        image->Assign(FIEBitmap);
        entry.Image = std::move(image);
    } else if (source == ieuSelection) {
        if (!FView || !FView->HasSelection())
            return;
        auto stream = std::make_unique<TMemoryStream>();
        FView->SaveSelectionToStream(*stream);
        entry.Selection = std::move(stream);
    } else {
        return;
    }
    // The copy is made before anything is dropped: a failed copy leaves the
    // store as it was.
    while (!store.Entries.empty() && static_cast<int32_t>(store.Entries.size()) >= FUndoLimit) {
        store.Entries.erase(store.Entries.begin());
        store.Captions.erase(store.Captions.begin());
    }
    store.Entries.push_back(std::move(entry));
    // The caption starts empty; SaveCaptioned fills it in when the save actually added an entry.
    store.Captions.emplace_back();
}

// The store argument must be the one that the redo flag routes to: FRedo when redo is true, FUndo
// otherwise. The caption is written only if the newest entry's payload address changed across the
// save, so a save that was refused leaves the previous caption alone.
void TVivezUzProc::SaveCaptioned(TStore& store, const std::string& caption, TIEUndoSource source, bool redo)
{
    // This checks the bitmap even for a selection save, so a selection is only stored while a
    // consistent bitmap of at least 2×2 exists.
    if (!MakeConsistentBitmap({}) || FIEBitmap->GetWidth() < 2 || FIEBitmap->GetHeight() < 2)
        return;
    // The new entry exists while the newest one is still alive, so a
    // different address means something was added.
    const TEntry* last = store.Entries.empty() ? nullptr : &store.Entries.back();
    // An empty store yields null here, so any entry the save adds compares as different.
    const void* newest = last ? (last->Image ? static_cast<const void*>(last->Image.get()) : last->Selection.get())
                              : nullptr;
    if (redo)
        SaveRedo(source);
    else
        SaveUndo(source);
    if (store.Entries.empty())
        return;
    const TEntry& added = store.Entries.back();
    if ((added.Image ? static_cast<const void*>(added.Image.get()) : added.Selection.get()) != newest)
        store.Captions.back() = caption;
}

void TVivezUzProc::SaveUndo(TIEUndoSource source)
{
    SaveEntry(FUndo, source);
}

void TVivezUzProc::SaveUndoCaptioned(const std::string& caption, TIEUndoSource source)
{
    SaveCaptioned(FUndo, caption, source, false);
}

void TVivezUzProc::SaveRedo(TIEUndoSource source)
{
    SaveEntry(FRedo, source);
}

void TVivezUzProc::SaveRedoCaptioned(const std::string& caption, TIEUndoSource source)
{
    SaveCaptioned(FRedo, caption, source, true);
}

// Position counts back from the newest entry: 0 is the last element. With 3 entries, position 1
// maps to index 1. The entry stays in the store after it is applied. An image entry is copied back
// into the working bitmap and repainted. A selection entry is applied only while the view already
// has a selection.
void TVivezUzProc::RestoreEntry(TStore& store, int32_t position)
{
    const int32_t count = static_cast<int32_t>(store.Entries.size());
    if (!MakeConsistentBitmap({}) || position < 0 || position >= count)
        return;
    TEntry& entry = store.Entries[static_cast<size_t>(count - 1 - position)];
    if (entry.Image) {
        FIEBitmap->Assign(entry.Image.get());
        Update();
    } else if (entry.Selection) {
        // The stream is rewound because it was left at its end after it was written or after an
        // earlier restore.
        entry.Selection->SetPosition(0);
        if (FView && FView->HasSelection())
            FView->LoadSelectionFromStream(*entry.Selection);
    }
}

void TVivezUzProc::Undo()
{
    UndoAt(0);
}

void TVivezUzProc::UndoAt(int32_t position)
{
    RestoreEntry(FUndo, position);
}

void TVivezUzProc::Redo()
{
    RedoAt(0);
}

void TVivezUzProc::RedoAt(int32_t position)
{
    RestoreEntry(FRedo, position);
}

// Copies back only the given rectangle from the newest undo entry, and does nothing if that entry
// holds a selection. The corners are ordered by OrdCor and are inclusive, so x1 = 10 and x2 = 19
// copy 10 columns.
void TVivezUzProc::UndoRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!MakeConsistentBitmap({}) || FUndo.Entries.empty())
        return;
    TIEBitmap* image = FUndo.Entries.back().Image.get();
    if (!image)
        return;
    OrdCor(x1, y1, x2, y2);
    const int32_t w = x2 - x1 + 1, h = y2 - y1 + 1;
    image->CopyRectTo(FIEBitmap, x1, y1, x1, y1, w, h);
    if (image->GetHasAlphaChannel()) {
        TIEBitmap* source = image->GetAlphaChannel();
        TIEBitmap* alpha = FIEBitmap->GetAlphaChannel();
        source->CopyRectTo(alpha, x1, y1, x1, y1, w, h);
        // The target alpha keeps its Full flag only if the source alpha's flag is set as well.
        alpha->Full = alpha->Full && source->Full;
    }
    Update();
}

// Unlike RestoreEntry and ClearEntry, position here indexes Entries directly, so 0 is the oldest
// entry. Out-of-range positions report ieuUnknown.
TIEUndoSource TVivezUzProc::PeekEntry(const TStore& store, int32_t position)
{
    if (position < 0 || position >= static_cast<int32_t>(store.Entries.size()))
        return ieuUnknown;
    const TEntry& entry = store.Entries[static_cast<size_t>(position)];
    return entry.Image ? ieuImage : entry.Selection ? ieuSelection : ieuUnknown;
}

TIEUndoSource TVivezUzProc::UndoPeekAt(int32_t position) const
{
    return PeekEntry(FUndo, position);
}

TIEUndoSource TVivezUzProc::RedoPeekAt(int32_t position) const
{
    return PeekEntry(FRedo, position);
}

// Position counts back from the newest entry, as in RestoreEntry. Freeing the entry's bitmap
// releases its temporary file, and the caption at the same index goes with it.
void TVivezUzProc::ClearEntry(TStore& store, int32_t position)
{
    const int32_t count = static_cast<int32_t>(store.Entries.size());
    if (position < 0 || position >= count)
        return;
    const auto at = static_cast<ptrdiff_t>(count - 1 - position);
    store.Entries.erase(store.Entries.begin() + at);
    store.Captions.erase(store.Captions.begin() + at);
}

// Releases each payload in store order before the vectors are emptied.
void TVivezUzProc::ClearStore(TStore& store)
{
    // Oldest first, as the entries were made.
    for (TEntry& entry : store.Entries) {
        entry.Image.reset();
        entry.Selection.reset();
    }
    store.Entries.clear();
    store.Captions.clear();
}

void TVivezUzProc::ClearUndo()
{
    // Removes only the newest undo entry; ClearAllUndo empties the whole store.
    ClearEntry(FUndo, 0);
}

void TVivezUzProc::ClearRedo()
{
    ClearEntry(FRedo, 0);
}

void TVivezUzProc::ClearUndoAt(int32_t position)
{
    ClearEntry(FUndo, position);
}

void TVivezUzProc::ClearAllUndo()
{
    ClearStore(FUndo);
}

void TVivezUzProc::ClearAllRedo()
{
    ClearStore(FRedo);
}

// Position 0 is the newest caption; an out-of-range position yields an empty string.
std::string TVivezUzProc::GetUndoCaptions(int32_t position) const
{
    const int32_t count = static_cast<int32_t>(FUndo.Captions.size());
    return position >= 0 && position < count ? FUndo.Captions[static_cast<size_t>(count - 1 - position)] : "";
}

std::string TVivezUzProc::GetRedoCaptions(int32_t position) const
{
    const int32_t count = static_cast<int32_t>(FRedo.Captions.size());
    return position >= 0 && position < count ? FRedo.Captions[static_cast<size_t>(count - 1 - position)] : "";
}

// An out-of-range position is ignored.
void TVivezUzProc::SetUndoCaptions(int32_t position, const std::string& caption)
{
    const int32_t count = static_cast<int32_t>(FUndo.Captions.size());
    if (position >= 0 && position < count)
        FUndo.Captions[static_cast<size_t>(count - 1 - position)] = caption;
}
