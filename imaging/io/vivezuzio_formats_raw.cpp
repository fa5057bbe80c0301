// Camera RAW loading: the codec's reader in the component's frame, unless a
// plug-in has taken the "RAW" extension, which then reads the stream.
#include "imaging/codecs/camraw.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_registry.h"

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
