// JPEG 2000 loading and saving: the codec's reader and writer in the
// component's frame, one body for the JP2 file format and the code stream.
#include "imaging/codecs/j2kfilt.h"
#include "imaging/io/vivezuzio.h"

// The file and stream loads of both JPEG 2000 kinds share this body, and FileType (ioJP2 or ioJ2K)
// is only handed to the frame. ViewDPI is always true here, so a stream's resolution reaches the
// view too, unlike the ICO and CUR stream loads.
void TVivezUzIO::LoadFromStreamJ2000(TStream& Stream, int32_t FileType)
{
    LoadStreamFrame(Stream, FileType, true, [this](TStream& s, TProgressRec& p, std::unique_ptr<TIEMask>&) {
        J2KReadStream(s, FIEBitmap, *FParams, p, false);
    });
}

// Kind is passed straight to the writer as the container choice: J2KFormatJP2 for the file format
// or J2KFormatJ2K for the bare code stream.
void TVivezUzIO::SaveToStreamJ2000(TStream& Stream, int32_t Kind)
{
    SaveStreamFrame(Stream, iefcTo24Bit, [this, Kind](TStream& s, TProgressRec& p) {
        J2KWriteStream(s, FIEBitmap, *FParams, p, Kind);
    });
}

void TVivezUzIO::LoadFromFileJP2(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { LoadFromFileJP2(FileName); }))
        return;
    // The file frame opens the file and hands its stream to the shared body with ioJP2.
    LoadFileFrame(FileName, [this](TStream& s) { LoadFromStreamJ2000(s, ioJP2); });
}

void TVivezUzIO::LoadFromStreamJP2(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { LoadFromStreamJP2(*s); }))
        return;
    // Called directly here, so this single async check covers the load.
    LoadFromStreamJ2000(Stream, ioJP2);
}

void TVivezUzIO::SaveToFileJP2(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { SaveToFileJP2(FileName); }))
        return;
    // The file save calls the writer itself with J2KFormatJP2, which matches what
    // SaveToStreamJ2000 does for streams, and it uses the same iefcTo24Bit conversion.
    SaveFileFrame(FileName, iefcTo24Bit, [this](TStream& s, TProgressRec& p) {
        J2KWriteStream(s, FIEBitmap, *FParams, p, J2KFormatJP2);
    });
}

void TVivezUzIO::SaveToStreamJP2(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { SaveToStreamJP2(*s); }))
        return;
    // The stream save goes through the shared helper and its iefcTo24Bit conversion.
    SaveToStreamJ2000(Stream, J2KFormatJP2);
}

void TVivezUzIO::LoadFromFileJ2K(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { LoadFromFileJ2K(FileName); }))
        return;
    // This is the same path as JP2, with only the file type ioJ2K changed.
    LoadFileFrame(FileName, [this](TStream& s) { LoadFromStreamJ2000(s, ioJ2K); });
}

void TVivezUzIO::LoadFromStreamJ2K(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { LoadFromStreamJ2K(*s); }))
        return;
    LoadFromStreamJ2000(Stream, ioJ2K);
}

void TVivezUzIO::SaveToFileJ2K(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { SaveToFileJ2K(FileName); }))
        return;
    SaveFileFrame(FileName, iefcTo24Bit, [this](TStream& s, TProgressRec& p) {
        // J2KFormatJ2K writes the bare code stream instead of the JP2 container.
        J2KWriteStream(s, FIEBitmap, *FParams, p, J2KFormatJ2K);
    });
}

void TVivezUzIO::SaveToStreamJ2K(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { SaveToStreamJ2K(*s); }))
        return;
    // This is the stream counterpart of SaveToFileJ2K, using the same format constant.
    SaveToStreamJ2000(Stream, J2KFormatJ2K);
}
