// PBM, PGM, PPM and WBMP loading and saving: the codecs' readers and writers
// in the component's frame. Neither format hands its resolution to the view.
#include "imaging/codecs/bmpfilt_pxm.h"
#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"

void TVivezUzIO::LoadFromFilePXM(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { LoadFromFilePXM(FileName); }))
        return;
    LoadFileFrame(FileName, [this](TStream& s) {
        // Passing false keeps the view's resolution untouched, as for every load in this file.
        LoadStreamFrame(s, ioPXM, false, [this](TStream& st, TProgressRec& p, std::unique_ptr<TIEMask>&) {
            PXMReadStream(st, FIEBitmap, *FParams, p, false);
        });
    });
}

void TVivezUzIO::LoadFromStreamPXM(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { LoadFromStreamPXM(*s); }))
        return;
    // The stream load calls the same reader in the same frame, without a separate synchronous
    // helper.
    LoadStreamFrame(Stream, ioPXM, false, [this](TStream& st, TProgressRec& p, std::unique_ptr<TIEMask>&) {
        PXMReadStream(st, FIEBitmap, *FParams, p, false);
    });
}

void TVivezUzIO::SaveToFilePXM(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { SaveToFilePXM(FileName); }))
        return;
    // A file keeps 16 bits a sample.
    SaveFileFrame(FileName, iefcNone, [this](TStream& s, TProgressRec& p) {
        // The check runs inside the frame, just before writing, instead of through a frame
        // conversion. For example, ie48RGB, ie24RGB and ie1g pass unchanged, while ie8g or ie32RGB
        // becomes ie24RGB.
        const TIEPixelFormat f = FIEBitmap->GetPixelFormat();
        if (f != ie24RGB && f != ie1g && f != ie48RGB)
            FIEBitmap->ConvertToPixelFormat(ie24RGB);
        PXMWriteStream(s, FIEBitmap, *FParams, p);
    });
}

void TVivezUzIO::SaveToStreamPXM(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { SaveToStreamPXM(*s); }))
        return;
    // Unlike the file save, the stream save uses the frame's iefcTo24Bit conversion rather than
    // the check that keeps ie48RGB.
    SaveStreamFrame(Stream, iefcTo24Bit,
                    [this](TStream& st, TProgressRec& p) { PXMWriteStream(st, FIEBitmap, *FParams, p); });
}

void TVivezUzIO::LoadFromFileWBMP(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { LoadFromFileWBMP(FileName); }))
        return;
    LoadFileFrame(FileName, [this](TStream& s) {
        LoadStreamFrame(s, ioWBMP, false, [this](TStream& st, TProgressRec& p, std::unique_ptr<TIEMask>&) {
            // WBMP loads use the same frame as PXM loads, with ioWBMP and ViewDPI false.
            WBMPReadStream(st, FIEBitmap, *FParams, p, false);
        });
    });
}

void TVivezUzIO::LoadFromStreamWBMP(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { LoadFromStreamWBMP(*s); }))
        return;
    LoadStreamFrame(Stream, ioWBMP, false, [this](TStream& st, TProgressRec& p, std::unique_ptr<TIEMask>&) {
        // This is the same call as in the file load, reading from the caller's stream.
        WBMPReadStream(st, FIEBitmap, *FParams, p, false);
    });
}

void TVivezUzIO::SaveToFileWBMP(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { SaveToFileWBMP(FileName); }))
        return;
    // WBMP saves use iefcTo24Bit for both files and streams, so the file save and the stream save
    // convert the image the same way.
    SaveFileFrame(FileName, iefcTo24Bit,
                  [this](TStream& s, TProgressRec& p) { WBMPWriteStream(s, FIEBitmap, *FParams, p); });
}

void TVivezUzIO::SaveToStreamWBMP(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { SaveToStreamWBMP(*s); }))
        return;
    // This is the stream counterpart of the file save above, with the same conversion and writer.
    SaveStreamFrame(Stream, iefcTo24Bit,
                    [this](TStream& st, TProgressRec& p) { WBMPWriteStream(st, FIEBitmap, *FParams, p); });
}
