// TIFF saving: the writer in the component's frame, as a new one-page file.
// The image keeps its pixel format (the writer converts a copy of its own).
#include "imaging/codecs/tifffilt_write.h"
#include "imaging/core/iebitmap.h"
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

bool TVivezUzIO::WriteTIFFPage(TStream& Stream)
{
    if (!FIEBitmap || FIEBitmap->IsEmpty())
        return false;
    const int64_t start = Stream.Position();
    const bool headers = FStreamHeaders;
    FStreamHeaders = false;
    // The caller reads the stream as soon as this returns.
    const bool async = RunsAsyncHere();
    SaveToStreamTIFF(Stream);
    if (async)
        WaitThreads(false);
    FStreamHeaders = headers;
    return !Aborting() && Stream.Size() > start;
}
