// TIFF saving: the writer in the component's frame, as a new one-page file.
// The image keeps its pixel format (the writer converts a copy of its own).
#include "imaging/codecs/tifffilt_write.h"
#include "imaging/io/vivezuzio.h"

void TVivezUzIO::SaveToFileTIFF(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { SaveToFileTIFF(FileName); }))
        return;
    SaveFileFrame(FileName, iefcNone,
                  [this](TStream& s, TProgressRec& p) { TIFFWriteStream(s, false, FIEBitmap, *FParams, p); });
}

void TVivezUzIO::SaveToStreamTIFF(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { SaveToStreamTIFF(*s); }))
        return;
    SaveStreamFrame(Stream, iefcNone, [this](TStream& st, TProgressRec& p) {
        const int64_t header = FStreamHeaders ? IEReserveStreamHeader(st) : -1;
        TIFFWriteStream(st, false, FIEBitmap, *FParams, p);
        // Filled in even when the write failed, as stored streams have it.
        if (header >= 0)
            IEFillStreamHeader(st, header, "TIFF");
    });
}
