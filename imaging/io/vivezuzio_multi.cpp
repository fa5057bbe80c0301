// Multi-image files: the component's inserts and replacements, and the free
// functions that count, delete and copy frames and pages. Every edit of a
// file goes to a copy beside it that replaces the file only when complete.
#include "imaging/io/vivezuzio_multi.h"

#include <algorithm>
#include <functional>

#include "imaging/codecs/giffilter_edit.h"
#include "imaging/codecs/iecodecio.h"
#include "imaging/codecs/pcxfilt.h"
#include "imaging/codecs/tifffilt.h"
#include "imaging/codecs/tifffilt_pages.h"
#include "imaging/codecs/tifffilt_write.h"
#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_registry.h"
#include "platform/base/Files.h"
#include "platform/base/SafeFileStream.h"

namespace {

using TEdit = std::function<int32_t(TStream& Stream, TProgressRec& Progress)>;

// The frame of the component's edits of a file: the bitmap check, Edit on a
// copy of the file (at position 0) with the component's progress, the copy
// in place of the file unless Aborting was raised, the finish event.
int32_t EditFrame(TVivezUzIO& IO, const std::string& FileName, const TEdit& Edit)
{
    IO.SetAborting(true);
    if (!IO.MakeConsistentBitmap({})) {
        IO.DoFinishWork();
        return 0;
    }
    int32_t result = 0;
    try {
        EditFileBeside(FileName, [&](TStream& s) {
            IO.SetAborting(false);
            TProgressRec progress = IO.ProgressRec();
            result = Edit(s, progress);
            return !IO.Aborting();
        });
    } catch (...) {
        IO.SetAborting(true);
        IO.DoFinishWork();
        throw;
    }
    IO.DoFinishWork();
    return result;
}

// Inserts the component's image at GIF_IMAGEINDEX (after deleting the frame
// there when Replace) and makes the file an animation whose logical screen
// covers the new frame.
int32_t InsertGIF(TVivezUzIO& IO, TStream& s, TProgressRec& progress, bool Replace)
{
    TIOParamsVals& p = IO.Params();
    TIEBitmap* bitmap = IO.IEBitmap();
    p.GIF_WINWIDTH = std::max(p.GIF_WINWIDTH, bitmap->GetWidth() + p.GIF_XPOS);
    p.GIF_WINHEIGHT = std::max(p.GIF_WINHEIGHT, bitmap->GetHeight() + p.GIF_YPOS);
    if (Replace) {
        const int64_t before = s.Size();
        if (_DeleteGIFImStream(s, p.GIF_IMAGEINDEX, true) == 0 && s.Size() == before) {
            iecodec::SetAbort(progress);  // no GIF, or damaged
            return 0;
        }
        s.SetPosition(0);
    }
    const int32_t frames = _InsertGIFImStream(s, bitmap, p, progress);
    // Not a GIF: nothing was inserted, which is no success.
    if (frames == 0)
        iecodec::SetAbort(progress);
    if (!iecodec::Aborted(progress)) {
        s.SetPosition(0);
        _GIFMakeAnimateStream(s, 0, p.GIF_WINWIDTH, p.GIF_WINHEIGHT);
    }
    return frames;
}

// Deletes page TIFF_IMAGEINDEX and inserts the image there.
int32_t ReplaceTIFF(TVivezUzIO& IO, TStream& s, TProgressRec& progress)
{
    TIOParamsVals& p = IO.Params();
    if (_EnumTIFFImStream(s) == 0) {
        iecodec::SetAbort(progress);
        return 0;
    }
    s.SetPosition(0);
    _DeleteTIFFImStream(s, p.TIFF_IMAGEINDEX);
    s.SetPosition(0);
    return TIFFWriteStream(s, true, IO.IEBitmap(), p, progress);
}

} // namespace

// --- the component's operations ------------------------------------------------------

int32_t TVivezUzIO::InsertToFileGIF(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFileRetInt, [this, FileName] { InsertToFileGIF(FileName); }))
        return -1;
    return EditFrame(*this, FileName, [this](TStream& s, TProgressRec& p) { return InsertGIF(*this, s, p, false); });
}

int32_t TVivezUzIO::ReplaceFileGIF(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFileRetInt, [this, FileName] { ReplaceFileGIF(FileName); }))
        return -1;
    return EditFrame(*this, FileName, [this](TStream& s, TProgressRec& p) { return InsertGIF(*this, s, p, true); });
}

int32_t TVivezUzIO::InsertToFileTIFF(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFileRetInt, [this, FileName] { InsertToFileTIFF(FileName); }))
        return -1;
    return EditFrame(*this, FileName,
                     [this](TStream& s, TProgressRec& p) { return TIFFWriteStream(s, true, FIEBitmap, *FParams, p); });
}

int32_t TVivezUzIO::ReplaceFileTIFF(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFileRetInt, [this, FileName] { ReplaceFileTIFF(FileName); }))
        return -1;
    return EditFrame(*this, FileName, [this](TStream& s, TProgressRec& p) { return ReplaceTIFF(*this, s, p); });
}

int32_t TVivezUzIO::InsertToStreamTIFF(TStream& Stream)
{
    TStream* st = &Stream;
    if (StartedAsync(ieLoadSaveStreamRetInt, [this, st] { InsertToStreamTIFF(*st); }))
        return -1;
    SetAborting(true);
    if (!MakeConsistentBitmap({})) {
        DoFinishWork();
        return 0;
    }
    SetAborting(false);
    int32_t pages = 0;
    try {
        Stream.SetPosition(0);
        TProgressRec progress = ProgressRec();
        pages = TIFFWriteStream(Stream, true, FIEBitmap, *FParams, progress);
    } catch (...) {
        SetAborting(true);
        DoFinishWork();
        throw;
    }
    DoFinishWork();
    return pages;
}

void TVivezUzIO::InsertToFileDCX(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { InsertToFileDCX(FileName); }))
        return;
    EditFrame(*this, FileName, [this](TStream& s, TProgressRec& p) {
        IEDCXInsertStream(s, FIEBitmap, *FParams, p);
        return 0;
    });
}

// --- free functions ------------------------------------------------------------------

int32_t DeleteGIFIm(const std::string& FileName, int32_t Index)
{
    return _DeleteGIFIm(FileName, Index, true);
}

bool CheckAniGIF(const std::string& FileName)
{
    try {
        return _CheckGIFAnimate(FileName);
    } catch (...) {
        return false;
    }
}

int32_t DeleteTIFFImGroup(const std::string& FileName, const std::vector<int32_t>& Indexes)
{
    int32_t kept = 0;
    EditFileBeside(FileName, [&](TStream& s) {
        // A page count of 0 is a file the deletion left alone.
        if (_EnumTIFFImStream(s) == 0)
            return false;
        s.SetPosition(0);
        kept = _DeleteTIFFImStreamGroup(s, Indexes);
        return true;
    });
    return kept;
}

int32_t DeleteTIFFIm(const std::string& FileName, int32_t Index)
{
    return DeleteTIFFImGroup(FileName, {Index});
}

int32_t EnumTIFFStream(TStream& Stream)
{
    return _EnumTIFFImStream(Stream);
}

bool ExtractTIFFImageStream(TStream& Source, TStream& Destination, int32_t Index)
{
    return _ExtractTIFFImStream(Source, Index, Destination);
}

bool ExtractTIFFImageFile(const std::string& SourceFile, const std::string& DestinationFile, int32_t Index)
{
    TFileStream source(SourceFile, fmOpenRead | fmShareDenyWrite);
    TSafeFileStream destination(DestinationFile);
    if (!_ExtractTIFFImStream(source, Index, destination))
        return false;
    destination.Commit();
    return true;
}

int64_t InsertTIFFImageStream(TStream& Source, TStream& Inserted, TStream& Destination, int32_t Index)
{
    return _InsertTIFFImStream(Source, Inserted, Index, Destination);
}

int64_t InsertTIFFImageFile(const std::string& SourceFile, const std::string& InsertedFile,
                            const std::string& DestinationFile, int32_t Index)
{
    TFileStream source(SourceFile, fmOpenRead | fmShareDenyWrite);
    TFileStream inserted(InsertedFile, fmOpenRead | fmShareDenyWrite);
    TSafeFileStream destination(DestinationFile);
    const int64_t result = _InsertTIFFImStream(source, inserted, Index, destination);
    if (result >= 0)
        destination.Commit();
    return result;
}

void DeleteDCXIm(const std::string& FileName, int32_t Index)
{
    EditFileBeside(FileName, [&](TStream& s) {
        const int32_t pages = IEDCXTryStream(s) ? IEDCXCountStream(s) : 0;
        if (pages == 0)
            return false;
        IEDCXDeleteStream(s, Index);
        s.SetPosition(0);
        return IEDCXCountStream(s) == pages - 1;
    });
}

bool SaveToFileKeepingPages(TVivezUzIO& IO, const std::string& FileName)
{
    if (IEGetFileFramesCount(FileName) <= 1) {
        IO.SaveToFile(FileName);
        return true;
    }
    TIOParamsVals& p = IO.Params();
    switch (IEExtToFileFormat(ExtractFileExt(FileName))) {
    case ioTIFF:
        IO.ReplaceFileTIFF(FileName);
        return true;
    case ioGIF:
        // The frame was loaded composed over the ones before it: left in
        // place, it is what the next frames were drawn on.
        p.GIF_DISPOSAL = ioGIF_DontRemove;
        IO.ReplaceFileGIF(FileName);
        return true;
    case ioDCX:
        EditFrame(IO, FileName, [&IO, &p](TStream& s, TProgressRec& Progress) {
            IEDCXDeleteStream(s, p.DCX_IMAGEINDEX);
            s.SetPosition(0);
            IEDCXInsertStream(s, IO.IEBitmap(), p, Progress);
            return 0;
        });
        return true;
    default:
        return false;
    }
}
