// TGA loading and saving: the codec's reader and writer in the component's
// frame. Saving makes the image 24-bit unless it is 1-bit; the alpha channel
// travels as a mask.
#include "imaging/codecs/iecodecio.h"
#include "imaging/codecs/tgafilt.h"
#include "imaging/io/vivezuzio.h"

using iecodec::AlphaMaskOf;

// When StartedAsync takes the call, a worker later runs this same method with the captured name
// and the caller gets control back at once; otherwise LoadFileFrame opens the file and reads it
// with ViewDPI true.
void TVivezUzIO::LoadFromFileTGA(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { LoadFromFileTGA(FileName); }))
        return;
    LoadFileFrame(FileName, [this](TStream& s) { SyncLoadFromStreamTGA(s, true); });
}

void TVivezUzIO::LoadFromStreamTGA(TStream& Stream)
{
    // The lambda holds the stream's address, not a copy, so the caller's stream must stay alive
    // until a deferred load has run.
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { LoadFromStreamTGA(*s); }))
        return;
    // Stream loads pass ViewDPI false, while file loads pass true.
    SyncLoadFromStreamTGA(Stream, false);
}

void TVivezUzIO::SyncLoadFromStreamTGA(TStream& Stream, bool ViewDPI)
{
    LoadStreamFrame(Stream, ioTGA, ViewDPI, [this](TStream& s, TProgressRec& p, std::unique_ptr<TIEMask>& alpha) {
        ReadTGAStream(s, FIEBitmap, *FParams, p, false, alpha, false);
    });
}

void TVivezUzIO::SaveToFileTGA(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { SaveToFileTGA(FileName); }))
        return;
    SaveFileFrame(FileName, iefcTo24Bit, [this](TStream& s, TProgressRec& p) {
        // The mask is owned here and freed when the lambda returns; the writer only borrows it.
        const std::unique_ptr<TIEMask> mask = AlphaMaskOf(FIEBitmap);
        WriteTGAStream(s, FIEBitmap, *FParams, p, mask.get());
    });
}

void TVivezUzIO::SaveToStreamTGA(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { SaveToStreamTGA(*s); }))
        return;
    SaveStreamFrame(Stream, iefcTo24Bit, [this](TStream& s, TProgressRec& p) {
        const std::unique_ptr<TIEMask> mask = AlphaMaskOf(FIEBitmap);
        WriteTGAStream(s, FIEBitmap, *FParams, p, mask.get());
    });
}
