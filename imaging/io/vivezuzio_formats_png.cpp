// PNG loading and saving: the codec's reader and writer in the component's
// frame. Saving leaves the image in its pixel format (the writer converts on
// a copy); the alpha channel travels as a mask.
#include "imaging/codecs/iecodecio.h"
#include "imaging/codecs/pngfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/pixel/vivezuzproc_helpers.h"

using iecodec::AlphaMaskOf;

void TVivezUzIO::LoadFromFilePNG(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { LoadFromFilePNG(FileName); }))
        return;
    LoadFileFrame(FileName, [this](TStream& s) {
        // Only file loads set PNG_BACKGROUND from the view's background before reading. A stream
        // load uses whatever value the parameters already hold.
        FParams->PNG_BACKGROUND = TColor2TRGB(GetReBackground());
        SyncLoadFromStreamPNG(s);
    });
}

void TVivezUzIO::LoadFromStreamPNG(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { LoadFromStreamPNG(*s); }))
        return;
    SyncLoadFromStreamPNG(Stream);
}

void TVivezUzIO::SyncLoadFromStreamPNG(TStream& Stream)
{
    LoadStreamFrame(Stream, ioPNG, true, [this](TStream& s, TProgressRec& p, std::unique_ptr<TIEMask>&) {
        ReadPNGStream(s, FIEBitmap, *FParams, p, false);
        // After the read, the background stored in PNG_BACKGROUND becomes the view's background,
        // for both file and stream loads.
        SetReBackground(TRGB2TColor(FParams->PNG_BACKGROUND));
    });
}

void TVivezUzIO::SaveToFilePNG(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { SaveToFilePNG(FileName); }))
        return;
    SaveFileFrame(FileName, iefcNone, [this](TStream& s, TProgressRec& p) {
        // The mask is built from the bitmap's alpha channel before writing. It is owned here and
        // lives until the writer returns, and the writer receives only a raw pointer to it.
        const std::unique_ptr<TIEMask> mask = AlphaMaskOf(FIEBitmap);
        WritePNGStream(s, FIEBitmap, *FParams, p, mask.get());
    });
}

void TVivezUzIO::SaveToStreamPNG(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { SaveToStreamPNG(*s); }))
        return;
    SaveStreamFrame(Stream, iefcNone, [this](TStream& s, TProgressRec& p) {
        // This mirrors the file save: the same mask step and the same iefcNone conversion.
        const std::unique_ptr<TIEMask> mask = AlphaMaskOf(FIEBitmap);
        WritePNGStream(s, FIEBitmap, *FParams, p, mask.get());
    });
}
