// TIFF loading: the codec's reader in the component's frame. Page
// TIFF_IMAGEINDEX is read and the file's page count answered (-1 when a
// worker was started). A stream may carry a "TIFF" stream header; offsets
// inside the TIFF always count from its own header, wherever it sits.
#include <algorithm>

#include "imaging/codecs/tifffilt.h"
#include "imaging/core/iemask.h"
#include "imaging/io/vivezuzio.h"

int32_t TVivezUzIO::LoadFromFileTIFF(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFileRetInt, [this, FileName] { LoadFromFileTIFF(FileName); }))
        return -1;
    int32_t pages = 0;
    LoadFileFrame(FileName, [this, &pages](TStream& s) { pages = SyncLoadFromStreamTIFF(s, false); });
    return pages;
}

int32_t TVivezUzIO::LoadFromStreamTIFF(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStreamRetInt, [this, s] { LoadFromStreamTIFF(*s); }))
        return -1;
    return SyncLoadFromStreamTIFF(Stream, FStreamHeaders);
}

int32_t TVivezUzIO::SyncLoadFromStreamTIFF(TStream& Stream, bool WithHeader)
{
    int64_t after = -1;
    if (WithHeader) {
        const int64_t start = Stream.Position();
        std::string tag;
        int32_t length = 0;
        if (!IEReadStreamHeader(Stream, tag, length) || tag != "TIFF") {
            SetAborting(true);
            DoFinishWork();
            return 0;
        }
        after = start + 12 + std::max(length, 0);
    }
    int32_t pages = 0;
    LoadStreamFrame(Stream, ioTIFF, true, [this, &pages](TStream& s, TProgressRec& p, std::unique_ptr<TIEMask>& alpha) {
        TIFFReadStream(FIEBitmap, s, pages, FParams.get(), p, false, alpha, false, true, false);
    });
    if (after >= 0)
        Stream.SetPosition(after);
    return pages;
}
