// Camera RAW loading: the codec's reader in the component's frame, unless a
// plug-in has taken the "RAW" extension, which then reads the stream.
#include <exception>

#include "imaging/codecs/camraw.h"
#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_registry.h"
#include "platform/base/Streams.h"

void TVivezUzIO::LoadFromFileRAW(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { LoadFromFileRAW(FileName); }))
        return;
    LoadFileFrame(FileName, [this](TStream& s) { SyncLoadFromStreamRAW(s); });
}

void TVivezUzIO::LoadFromStreamRAW(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { LoadFromStreamRAW(*s); }))
        return;
    SyncLoadFromStreamRAW(Stream);
}

void TVivezUzIO::SyncLoadFromStreamRAW(TStream& Stream)
{
    const int32_t plugIn = IEExtToFileFormat("RAW");
    if (plugIn != ioRAW && plugIn != ioUnknown) {
        LoadFromStreamFormat(Stream, plugIn);
        return;
    }
    LoadStreamFrame(Stream, ioRAW, true, [this](TStream& s, TProgressRec& p, std::unique_ptr<TIEMask>&) {
        IEReadCameraRAWStream(s, FIEBitmap, *FParams, p, false);
    });
}

void TVivezUzIO::LoadJpegFromFileCRW(const std::string& FileName)
{
    if (FileName.empty())
        return;
    // On the calling thread: this load never goes to a worker.
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    SetAborting(false);
    if (!MakeConsistentBitmap({})) {
        DoFinishWork();
        return;
    }
    FParams->ResetInfo();
    FIEBitmap->RemoveAlphaChannel();
    bool damaged = false;
    try {
        IECRWGetJpeg(FIEBitmap, stream, &damaged);
    } catch (const std::exception&) {
        damaged = true;
    }
    FParams->FILENAME = FileName;
    FParams->FILETYPE = ioRAW;
    // A damaged embedded JPEG ends as every failed load does: the finish
    // event with the abort flag up.
    SetAborting(damaged);
    Update();
    DoFinishWork();
}
