// PostScript saving: one-page documents in the component's frame, and
// documents of several pages built page by page on a file kept open from
// CreatePSFile to ClosePSFile.
#include "imaging/codecs/bmpfilt_ps.h"
#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/SafeFileStream.h"

void TVivezUzIO::SaveToFilePS(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { SaveToFilePS(FileName); }))
        return;
    SaveFileFrame(FileName, iefcTo24Bit,
                  [this](TStream& s, TProgressRec& p) { IEPostScriptSaveOneStep(s, FIEBitmap, *FParams, p); });
}

void TVivezUzIO::SaveToStreamPS(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { SaveToStreamPS(*s); }))
        return;
    SyncSaveToStreamPS(Stream);
}

void TVivezUzIO::SyncSaveToStreamPS(TStream& Stream)
{
    SaveStreamFrame(Stream, iefcTo24Bit,
                    [this](TStream& s, TProgressRec& p) { IEPostScriptSaveOneStep(s, FIEBitmap, *FParams, p); });
}

void TVivezUzIO::CreatePSFile(const std::string& FileName)
{
    SetAborting(false);
    ClosePSFile();
    auto stream = std::make_unique<TSafeFileStream>(FileName);
    FPSContext = IEPostScriptCreate(*stream, *FParams);
    FPSStream = std::move(stream);
}

bool TVivezUzIO::PrepareDocumentPage()
{
    if (!MakeConsistentBitmap({}))
        return false;
    const TIEPixelFormat f = FIEBitmap->GetPixelFormat();
    if (f != ie24RGB && f != ie1g)
        FIEBitmap->ConvertToPixelFormat(ie24RGB);
    SetAborting(false);
    return true;
}

void TVivezUzIO::SaveToPS()
{
    if (!PrepareDocumentPage())
        return;
    TProgressRec progress = ProgressRec();
    if (!FPSStream) {
        SetAborting(true);  // no document open
        return;
    }
    IEPostScriptSave(FPSContext.get(), *FPSStream, FIEBitmap, *FParams, progress);
}

void TVivezUzIO::ClosePSFile()
{
    // Both go whatever happens; the file replaces an old one only when
    // the trailer was written.
    auto context = std::move(FPSContext);
    auto stream = std::move(FPSStream);
    if (!context || !stream)
        return;
    IEPostScriptClose(std::move(context), *stream);
    stream->Commit();
}
