// Load and save dispatch: by extension, by content, by format id, from
// buffers, and the parameter-only readers.
#include <QMetaObject>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_streams.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"

namespace {

// Set while an operation must stay on the calling thread: a stream that lives
// only as long as the call (LoadFromBuffer's wrapper) may not reach a worker.
thread_local int tSyncOnly = 0;

// A per-thread counter rather than a flag, so scopes can nest; while any scope is alive on a
// thread, RunsAsyncHere returns false on that thread.
struct TSyncOnlyScope {
    TSyncOnlyScope() { ++tSyncOnly; }
    ~TSyncOnlyScope() { --tSyncOnly; }
    TSyncOnlyScope(const TSyncOnlyScope&) = delete;
    TSyncOnlyScope& operator=(const TSyncOnlyScope&) = delete;
};

} // namespace

// --- shared steps ---------------------------------------------------------------

bool TVivezUzIO::RunsAsyncHere()
{
    return tSyncOnly == 0 && RunsAsync();
}

// The DPI adjustment, when enabled, runs before the values are passed on, so the view receives the
// adjusted values.
void TVivezUzIO::AfterRead()
{
    if (FAutoAdjustDPI)
        AdjustDPI();
    PassDPIToView();
}

void TVivezUzIO::PassDPIToView()
{
    if (!FView)
        return;
    const int32_t x = FParams->DPIX;
    const int32_t y = FParams->DPIY;
    // On a worker thread the view is updated through a queued call on its view object's thread,
    // with x and y captured as they are now.
    if (!IsInsideAsyncThreads()) {
        FView->SetDPI(x, y);
        return;
    }
    TIEIOViewLink* view = FView;
    QMetaObject::invokeMethod(view->ViewObject(), [view, x, y] { view->SetDPI(x, y); }, Qt::QueuedConnection);
}

bool TVivezUzIO::BeginRegistryRead(const TIEFileFormatInfo* Entry)
{
    // Filename, type and info are cleared before the reader check; with no ReadFunction the
    // operation is marked aborted, finished, and false is returned.
    FParams->FILENAME.clear();
    FParams->FILETYPE = ioUnknown;
    FParams->ResetInfo();
    if (Entry->ReadFunction)
        return true;
    SetAborting(true);
    DoFinishWork();
    return false;
}

void TVivezUzIO::RegistryReadFile(const TIEFileFormatInfo* Entry, const std::string& FileName, bool ByFormat)
{
    const int32_t id = Entry->FileType;
    // In asynchronous mode the public entry point is queued to a worker and this call returns at
    // once.
    if (RunsAsyncHere()) {
        if (ByFormat)
            StartWorker(ieLoadSaveFileFormat, [this, FileName, id] { LoadFromFileFormat(FileName, id); });
        else
            StartWorker(ieLoadSaveFile, [this, FileName] { LoadFromFile(FileName); });
        return;
    }
    if (!BeginRegistryRead(Entry))
        return;
    const TIEReadImageStream reader = Entry->ReadFunction;
    // Aborting stays set until the file is open, so a failed bitmap preparation or a failed open
    // leaves the operation reported as aborted.
    SetAborting(true);
    if (!MakeConsistentBitmap({})) {
        // Only the by-format path finishes the work when the bitmap cannot be prepared.
        if (ByFormat)
            DoFinishWork();
        return;
    }
    std::unique_ptr<TFileStream> stream;
    try {
        // If the file cannot be opened, the work is finished and the exception is rethrown to the
        // caller.
        stream = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    } catch (...) {
        DoFinishWork();
        throw;
    }
    SetAborting(false);
    TProgressRec progress = ProgressRec();
    FParams->FILENAME = FileName;
    FParams->FILETYPE = id;
    try {
        reader(*stream, FIEBitmap, *FParams, progress, false);
    } catch (...) {
        SetAborting(true);
        if (ByFormat) {
            stream.reset();
            DoFinishWork();
            throw;
        }
    }
    // The by-extension path skips the DPI steps after a failure; the by-format path runs them
    // whenever the reader returned, even if it set Aborting without throwing.
    if (ByFormat || !Aborting())
        AfterRead();
    Update();
    stream.reset();
    DoFinishWork();
}

void TVivezUzIO::RegistryReadStream(const TIEFileFormatInfo* Entry, TStream& Stream, bool ByFormat)
{
    const int32_t id = Entry->FileType;
    if (RunsAsyncHere()) {
        // The stream is captured by pointer, so it must outlive the worker; LoadFromBuffer keeps
        // its temporary stream off this path with TSyncOnlyScope.
        TStream* s = &Stream;
        if (ByFormat)
            StartWorker(ieLoadSaveStreamFormat, [this, s, id] { LoadFromStreamFormat(*s, id); });
        else
            StartWorker(ieLoadSaveStream, [this, s] { LoadFromStream(*s); });
        return;
    }
    if (!BeginRegistryRead(Entry))
        return;
    const TIEReadImageStream reader = Entry->ReadFunction;
    // Unlike the file path, Aborting is cleared before the bitmap is prepared, since there is no
    // file to open.
    SetAborting(false);
    if (!MakeConsistentBitmap({})) {
        DoFinishWork();
        return;
    }
    FParams->FILETYPE = id;
    TProgressRec progress = ProgressRec();
    try {
        reader(Stream, FIEBitmap, *FParams, progress, false);
    } catch (...) {
        SetAborting(true);
        DoFinishWork();
        throw;
    }
    AfterRead();
    Update();
    DoFinishWork();
}

void TVivezUzIO::RegistryWriteFile(const TIEFileFormatInfo* Entry, const std::string& FileName)
{
    // No writer: nothing is written and nothing reports success.
    if (!Entry || !Entry->WriteFunction) {
        SetAborting(true);
        return;
    }
    if (RunsAsyncHere()) {
        // The worker calls SaveToFile again, which looks the format up from the extension once
        // more.
        StartWorker(ieLoadSaveFile, [this, FileName] { SaveToFile(FileName); });
        return;
    }
    const TIEWriteImageStream writer = Entry->WriteFunction;
    const int32_t id = Entry->FileType;
    SaveFileFrame(FileName, iefcTo24Bit, [this, writer, id, &FileName](TStream& s, TProgressRec& progress) {
        // Filename and type are set inside the frame's callback, just before the writer gets the
        // stream.
        FParams->FILENAME = FileName;
        FParams->FILETYPE = id;
        writer(s, FIEBitmap, *FParams, progress);
    });
}

void TVivezUzIO::RegistryWriteStream(const TIEFileFormatInfo* Entry, TStream& Stream)
{
    if (!Entry || !Entry->WriteFunction) {
        SetAborting(true);
        return;
    }
    if (RunsAsyncHere()) {
        TStream* s = &Stream;
        const int32_t id = Entry->FileType;
        // The worker calls SaveToStream again with the same format id.
        StartWorker(ieLoadSaveStreamFormat, [this, s, id] { SaveToStream(*s, id); });
        return;
    }
    const TIEWriteImageStream writer = Entry->WriteFunction;
    const int32_t id = Entry->FileType;
    SaveStreamFrame(Stream, iefcTo24Bit, [this, writer, id](TStream& s, TProgressRec& progress) {
        FParams->FILETYPE = id;
        writer(s, FIEBitmap, *FParams, progress);
    });
}

// --- loading --------------------------------------------------------------------

void TVivezUzIO::LoadFromFile(const std::string& FileName)
{
    if (!FIEBitmap)
        return;
    if (LowerCase(FileName.substr(0, 7)) == "http://") {
        LoadFromURL(FileName);
        return;
    }
    const std::string ext = LowerCase(ExtractFileExt(FileName));
    // An empty name is tested only after the URL check; it marks the operation aborted and
    // finishes it.
    if (FileName.empty()) {
        SetAborting(true);
        DoFinishWork();
        return;
    }
    if (ext == ".avi") {
        // On this thread even in asynchronous mode: the file is closed at once.
        TSyncOnlyScope sync;
        // A zero return with Aborting set counts as a failed open; otherwise the frame at
        // IMAGEINDEX is loaded, the file is closed, and only then are FILENAME and FILETYPE set.
        if (OpenAVIFile(FileName) == 0 && Aborting()) {
            DoFinishWork();  // not readable: the failure stays reported
            return;
        }
        LoadFromAVI(FParams->IMAGEINDEX);
        CloseAVIFile();
        FParams->FILENAME = FileName;
        FParams->FILETYPE = ioAVI;
        return;
    }
    // When no format claims the extension, the call returns without touching Aborting or calling
    // DoFinishWork.
    const PIEFileFormatInfo entry = IEFileFormatGetInfo2(ext);
    if (!entry)
        return;  // an extension no format claims: nothing at all
    // Internal formats are tried first; if LoadInternalFile returns false, the registry reader is
    // used as a fallback.
    if (entry->InternalFormat && LoadInternalFile(entry->FileType, FileName))
        return;
    RegistryReadFile(entry, FileName, false);
}

void TVivezUzIO::LoadFromFileAuto(const std::string& FileName)
{
    // Detection by content comes first, and the extension is used only when the content gives
    // ioUnknown.
    const int32_t id = FindFileFormat(FileName, false);
    if (id != ioUnknown)
        LoadFromFileFormat(FileName, id);
    else
        LoadFromFile(FileName);
}

void TVivezUzIO::LoadFromFileFormat(const std::string& FileName, int32_t FileFormat)
{
    const PIEFileFormatInfo entry = IEFileFormatGetInfo(FileFormat);
    if (!entry)
        return;
    if (entry->InternalFormat) {
        // An internal format with no file loader goes through the extension path instead.
        if (!IEFormatOperationsOf(FileFormat).LoadFile) {
            LoadFromFile(FileName);
            return;
        }
        if (LoadInternalFile(FileFormat, FileName))
            return;
    }
    RegistryReadFile(entry, FileName, true);
}

void TVivezUzIO::LoadFromStream(TStream& Stream)
{
    // The position is saved before detection and restored afterwards, so the reader starts where
    // the image begins; on an unknown format the call returns without restoring it.
    const int64_t pos = Stream.Position();
    const int32_t id = FindStreamFormat(Stream);
    const PIEFileFormatInfo entry = IEFileFormatGetInfo(id);
    if (id == ioUnknown || !entry)
        return;
    Stream.SetPosition(pos);
    if (entry->InternalFormat) {
        if (!IEFormatOperationsOf(id).LoadStream)
            return;  // metafiles and the write-only formats: nothing
        if (LoadInternalStream(id, Stream))
            return;
    }
    RegistryReadStream(entry, Stream, false);
}

void TVivezUzIO::LoadFromStreamFormat(TStream& Stream, int32_t FileFormat)
{
    const PIEFileFormatInfo entry = IEFileFormatGetInfo(FileFormat);
    if (!entry)
        return;
    if (entry->InternalFormat) {
        if (!IEFormatOperationsOf(FileFormat).LoadStream)
            return;
        if (LoadInternalStream(FileFormat, Stream))
            return;
    }
    RegistryReadStream(entry, Stream, true);
}

void TVivezUzIO::LoadFromBuffer(void* Buffer, int32_t BufferSize, int32_t Format)
{
    TSyncOnlyScope sync;
    // A null buffer or a size of zero or less gives an empty stream (for example, BufferSize -1
    // gives length 0); the scope keeps the load on this thread because the stream is destroyed at
    // return.
    TIEMemStream stream(Buffer, Buffer && BufferSize > 0 ? BufferSize : 0);
    if (Format != ioUnknown)
        LoadFromStreamFormat(stream, Format);
    else
        LoadFromStream(stream);
}

// --- saving ---------------------------------------------------------------------

void TVivezUzIO::SaveToFile(const std::string& FileName)
{
    if (FileName.empty())
        return;
    const std::string ext = LowerCase(ExtractFileExt(FileName));
    // A format found by extension is first tried with the internal saver and, if that returns
    // false, with the registry writer for that id; otherwise the registry entry for the extension
    // is used, and a missing entry marks the operation aborted.
    const int32_t id = IESaveFormatOfExtension(ext);
    if (id != ioUnknown) {
        if (!SaveInternalFile(id, FileName))
            RegistryWriteFile(IEFileFormatGetInfo(id), FileName);
        return;
    }
    RegistryWriteFile(IEFileFormatGetInfo2(ext), FileName);
}

void TVivezUzIO::SaveToStream(TStream& Stream, int32_t FileType)
{
    // Formats whose operations can save to a stream try the internal saver first and fall back to
    // the registry writer.
    if (IEFormatOperationsOf(FileType).SaveStream) {
        if (!SaveInternalStream(FileType, Stream))
            RegistryWriteStream(IEFileFormatGetInfo(FileType), Stream);
        return;
    }
    RegistryWriteStream(IEFileFormatGetInfo(FileType), Stream);
}

// --- parameters only --------------------------------------------------------------

void TVivezUzIO::ParamsFromFileFormat(const std::string& FileName, int32_t Format)
{
    // Parameter reads always run on the calling thread.
    TSyncOnlyScope sync;
    FParams->FILETYPE = Format;
    std::unique_ptr<TFileStream> stream;
    try {
        FParams->ResetInfo();
        // Aborting stays set while the file is opened, so a throwing open leaves it set and the
        // type unknown; the progress record's abort flag lets the reader see abort requests.
        SetAborting(true);
        TProgressRec progress;
        progress.AbortFlag = &FAborting;
        stream = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
        SetAborting(false);
        ReadParams(Format, *stream, progress);
    } catch (...) {
        FParams->FILETYPE = ioUnknown;
    }
    // A reader that sets Aborting without throwing also leaves the type unknown; FILENAME is
    // recorded in every case.
    if (Aborting())
        FParams->FILETYPE = ioUnknown;
    FParams->FILENAME = FileName;
    stream.reset();
    DoFinishWork();
}

void TVivezUzIO::ParamsFromStreamFormat(TStream& Stream, int32_t Format)
{
    TSyncOnlyScope sync;
    FParams->FILETYPE = Format;
    SetAborting(false);
    try {
        FParams->ResetInfo();
        TProgressRec progress;
        progress.AbortFlag = &FAborting;
        ReadParams(Format, Stream, progress);
    } catch (...) {
        FParams->FILETYPE = ioUnknown;
    }
    if (Aborting())
        FParams->FILETYPE = ioUnknown;
    DoFinishWork();
}

void TVivezUzIO::ReadParams(int32_t Format, TStream& Stream, TProgressRec& Progress)
{
    // An internal parameter reader is tried first; otherwise the registry reader is called with
    // its last flag true, unlike the loading paths, which pass false.
    if (ParamsInternalStream(Format, Stream, Progress))
        return;
    const PIEFileFormatInfo entry = IEFileFormatGetInfo(Format);
    // Nothing to read with: the parameters describe no file.
    if (!entry || !entry->ReadFunction) {
        SetAborting(true);
        return;
    }
    entry->ReadFunction(Stream, FIEBitmap, *FParams, Progress, true);
}

void TVivezUzIO::ParamsFromFile(const std::string& FileName)
{
    try {
        // An exception from format detection, or one that escapes the reader, leaves the type as
        // ioUnknown instead of reaching the caller.
        ParamsFromFileFormat(FileName, FindFileFormat(FileName, true));
    } catch (...) {
        FParams->FILETYPE = ioUnknown;
    }
}

void TVivezUzIO::ParamsFromStream(TStream& Stream)
{
    try {
        ParamsFromStreamFormat(Stream, FindStreamFormat(Stream));
    } catch (...) {
        FParams->FILETYPE = ioUnknown;
    }
}
