// Headerless raw pixels: the caller describes the image in the parameters
// (WIDTH, HEIGHT, BITSPERSAMPLE, SAMPLESPERPIXEL and the RAWPIXELS_ layout).
// Loading neither checks nor adjusts the resolution, which the stream does
// not carry.
#include "imaging/codecs/bmpfilt_raw.h"
#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"

namespace {

TIEPixelFormat RawPixelFormat(int32_t BitsPerSample, int32_t SamplesPerPixel)
{
    // Samples and bits form one key: 3 samples of 8 bits give 308, which maps to ie24RGB. Any
    // combination not listed gives ienull, which the loader rejects.
    switch (SamplesPerPixel * 100 + BitsPerSample) {
    case 101: return ie1g;
    case 108: return ie8g;
    case 116: return ie16g;
    case 132: return ie32f;
    case 308: return ie24RGB;
    case 316: return ie48RGB;
    case 408: return ieCMYK;
    default: return ienull;
    }
}

} // namespace

void TVivezUzIO::LoadFromFileBMPRAW(const std::string& FileName)
{
    // An empty name returns quietly, with no abort flag and no finish call.
    if (FileName.empty())
        return;
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { LoadFromFileBMPRAW(FileName); }))
        return;
    LoadFileFrame(FileName, [this](TStream& s) { SyncLoadFromStreamBMPRAW(s); });
}

void TVivezUzIO::LoadFromStreamBMPRAW(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { LoadFromStreamBMPRAW(*s); }))
        return;
    SyncLoadFromStreamBMPRAW(Stream);
}

void TVivezUzIO::SyncLoadFromStreamBMPRAW(TStream& Stream)
{
    LoadStreamFrame(
        Stream, ioBMPRAW, false,
        [this](TStream& s, TProgressRec& p, std::unique_ptr<TIEMask>&) {
            // The image is sized entirely from the caller's parameters. A bad layout or a size
            // below 1 flags the abort, yet LoadStreamFrame still goes on to set FILETYPE and call
            // Update.
            const TIEPixelFormat format = RawPixelFormat(FParams->BITSPERSAMPLE, FParams->SAMPLESPERPIXEL);
            if (format == ienull || FParams->WIDTH < 1 || FParams->HEIGHT < 1) {
                SetAborting(true);
                return;
            }
            // The bitmap is allocated before the codec runs, so the reader fills an image that
            // already has the right size and pixel format.
            FIEBitmap->Allocate(FParams->WIDTH, FParams->HEIGHT, format);
            IERealRAWReadStream(s, FIEBitmap, *FParams, p);
        },
        false);
}

void TVivezUzIO::SaveToFileBMPRAW(const std::string& FileName)
{
    // As with loading, an empty name returns without flagging anything.
    if (FileName.empty())
        return;
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { SaveToFileBMPRAW(FileName); }))
        return;
    SaveFileFrame(FileName, iefcNone,
                  [this](TStream& s, TProgressRec& p) { IERealRAWWriteStream(s, FIEBitmap, *FParams, p); });
}

void TVivezUzIO::SaveToStreamBMPRAW(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { SaveToStreamBMPRAW(*s); }))
        return;
    SyncSaveToStreamBMPRAW(Stream);
}

void TVivezUzIO::SyncSaveToStreamBMPRAW(TStream& Stream)
{
    SaveStreamFrame(Stream, iefcNone,
                    [this](TStream& s, TProgressRec& p) { IERealRAWWriteStream(s, FIEBitmap, *FParams, p); });
}
