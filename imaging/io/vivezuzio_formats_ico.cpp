// Icon and cursor loading, icon saving: the codec's readers and writer in the
// component's frame. The view takes the resolution of files only; saving
// makes the image 24-bit unless it is 1-bit.
#include "imaging/codecs/icofilt.h"
#include "imaging/io/vivezuzio.h"

void TVivezUzIO::LoadFromFileICO(const std::string& FileName)
{
    // When StartedAsync returns true, the work is handed to the lambda, which calls this same
    // method again, so nothing more is done on this pass.
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { LoadFromFileICO(FileName); }))
        return;
    // File loads pass true for ViewDPI and stream loads pass false, so only a file's resolution
    // reaches the view.
    LoadFileFrame(FileName, [this](TStream& s) { SyncLoadFromStreamICO(s, ioICO, true); });
}

void TVivezUzIO::LoadFromStreamICO(TStream& Stream)
{
    TStream* s = &Stream;
    // The lambda holds only a pointer to Stream, so the caller's stream has to stay alive until
    // the lambda runs.
    if (StartedAsync(ieLoadSaveStream, [this, s] { LoadFromStreamICO(*s); }))
        return;
    SyncLoadFromStreamICO(Stream, ioICO, false);
}

void TVivezUzIO::LoadFromFileCUR(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { LoadFromFileCUR(FileName); }))
        return;
    // CUR shares the ICO path and differs only in the file type handed down, which picks the
    // reader below.
    LoadFileFrame(FileName, [this](TStream& s) { SyncLoadFromStreamICO(s, ioCUR, true); });
}

void TVivezUzIO::LoadFromStreamCUR(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { LoadFromStreamCUR(*s); }))
        return;
    SyncLoadFromStreamICO(Stream, ioCUR, false);
}

// ICO and CUR loads from both files and streams pass through here. FileType is passed to
// LoadStreamFrame and also decides which reader runs. The alpha mask the frame supplies is handed
// to the reader to fill.
void TVivezUzIO::SyncLoadFromStreamICO(TStream& Stream, int32_t FileType, bool ViewDPI)
{
    LoadStreamFrame(Stream, FileType, ViewDPI,
                    [this, FileType](TStream& s, TProgressRec& p, std::unique_ptr<TIEMask>& alpha) {
                        // Any FileType other than ioCUR, not only ioICO, goes to the ICO reader.
                        if (FileType == ioCUR)
                            CURReadStream(s, FIEBitmap, *FParams, false, p, alpha, false);
                        else
                            ICOReadStream(s, FIEBitmap, *FParams, false, p, alpha, false);
                    });
}

void TVivezUzIO::SaveToFileICO(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { SaveToFileICO(FileName); }))
        return;
    // The writer is given the frame's stream, the current bitmap and the shared parameters.
    SaveFileFrame(FileName, iefcTo24Bit,
                  [this](TStream& s, TProgressRec& p) { ICOWriteImageStream(s, FIEBitmap, *FParams, p); });
}

void TVivezUzIO::SaveToStreamICO(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { SaveToStreamICO(*s); }))
        return;
    SaveStreamFrame(Stream, iefcTo24Bit,
                    [this](TStream& s, TProgressRec& p) { ICOWriteImageStream(s, FIEBitmap, *FParams, p); });
}
