// BMP loading and saving: the codec's reader and writer in the component's
// frame. Saving leaves the image in its pixel format; the writer converts
// what it needs on a copy of its own.
#include "imaging/codecs/bmpfilt.h"
#include "imaging/core/iemask.h"
#include "imaging/io/vivezuzio.h"

void TVivezUzIO::LoadFromFileBMP(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { LoadFromFileBMP(FileName); }))
        return;
    LoadFileFrame(FileName, [this](TStream& s) { SyncLoadFromStreamBMP(s); });
}

void TVivezUzIO::LoadFromStreamBMP(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { LoadFromStreamBMP(*s); }))
        return;
    SyncLoadFromStreamBMP(Stream);
}

void TVivezUzIO::SyncLoadFromStreamBMP(TStream& Stream)
{
    LoadStreamFrame(Stream, ioBMP, true, [this](TStream& s, TProgressRec& p, std::unique_ptr<TIEMask>& alpha) {
        BMPReadStream(s, FIEBitmap, 0, *FParams, p, false, false, alpha, false);
    });
}

void TVivezUzIO::SaveToFileBMP(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { SaveToFileBMP(FileName); }))
        return;
    SaveFileFrame(FileName, iefcNone,
                  [this](TStream& s, TProgressRec& p) { BMPWriteStream(s, FIEBitmap, *FParams, p); });
}

void TVivezUzIO::SaveToStreamBMP(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { SaveToStreamBMP(*s); }))
        return;
    SyncSaveToStreamBMP(Stream);
}

void TVivezUzIO::SyncSaveToStreamBMP(TStream& Stream)
{
    SaveStreamFrame(Stream, iefcNone,
                    [this](TStream& s, TProgressRec& p) { BMPWriteStream(s, FIEBitmap, *FParams, p); });
}
