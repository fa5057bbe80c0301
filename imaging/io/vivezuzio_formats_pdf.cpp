// PDF saving: one-page documents in the component's frame, and documents of
// several pages held in memory from CreatePDFFile and written to their file
// by ClosePDFFile.
#include "imaging/codecs/bmpfilt_pdf.h"
#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/SafeFileStream.h"

void TVivezUzIO::SaveToFilePDF(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { SaveToFilePDF(FileName); }))
        return;
    SaveFileFrame(FileName, iefcTo24Bit,
                  [this](TStream& s, TProgressRec& p) { IEPDFSaveOneStep(s, FIEBitmap, *FParams, p); });
}

void TVivezUzIO::SaveToStreamPDF(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { SaveToStreamPDF(*s); }))
        return;
    SyncSaveToStreamPDF(Stream);
}

void TVivezUzIO::SyncSaveToStreamPDF(TStream& Stream)
{
    SaveStreamFrame(Stream, iefcTo24Bit,
                    [this](TStream& s, TProgressRec& p) { IEPDFSaveOneStep(s, FIEBitmap, *FParams, p); });
}

void TVivezUzIO::CreatePDFFile(const std::string& FileName)
{
    SetAborting(false);
    ClosePDFFile();
    FPDFStream = std::make_unique<TSafeFileStream>(FileName);
    FPDFContext = IEPDFCreate(*FParams);
}

void TVivezUzIO::SaveToPDF()
{
    if (!PrepareDocumentPage())
        return;
    TProgressRec progress = ProgressRec();
    IEPDFSave(FPDFContext.get(), FIEBitmap, *FParams, progress);
}

void TVivezUzIO::ClosePDFFile()
{
    // Both go whatever happens; the file replaces an old one only when the
    // whole document was written.
    auto context = std::move(FPDFContext);
    auto stream = std::move(FPDFStream);
    if (!context || !stream)
        return;
    IEPDFClose(std::move(context), *stream, *FParams);
    stream->Commit();
}
