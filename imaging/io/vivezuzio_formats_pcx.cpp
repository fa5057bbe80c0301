// PCX and DCX loading and saving: the codec's reader and writer in the
// component's frame. A PCX save makes the image 24-bit unless it is 1-bit; a
// DCX save writes a one-page container and leaves the image as it is. PCX
// streams may carry the "PCX2" stream header (or the older "PCX" tag).
#include <algorithm>

#include "imaging/codecs/pcxfilt.h"
#include "imaging/io/vivezuzio.h"

void TVivezUzIO::LoadFromFilePCX(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { LoadFromFilePCX(FileName); }))
        return;
    // Files never carry a stream header, so false is passed whatever FStreamHeaders says.
    LoadFileFrame(FileName, [this](TStream& s) { SyncLoadFromStreamPCX(s, false); });
}

void TVivezUzIO::LoadFromStreamPCX(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { LoadFromStreamPCX(*s); }))
        return;
    // A stream carries a header only when FStreamHeaders is set, so the same flag decides whether
    // one is read.
    SyncLoadFromStreamPCX(Stream, FStreamHeaders);
}

// The length handed to the reader and the position left afterwards both depend on the header. A
// "PCX2" header bounds the image exactly, an old "PCX" tag only skips its bytes, and with no
// header the reader gets the rest of the stream.
void TVivezUzIO::SyncLoadFromStreamPCX(TStream& Stream, bool WithHeader)
{
    // By default the length is the bytes from the current position to the end of the stream.
    int64_t length = Stream.Size() - Stream.Position();
    // A value of -1 means the position is left wherever the reader stops.
    int64_t after = -1;
    if (WithHeader) {
        const int64_t start = Stream.Position();
        std::string tag;
        int32_t headerLength = 0;
        // The tag is accepted when it is "PCX" followed by anything, so both "PCX" and "PCX2"
        // pass. A failed header read or any other tag ends the load as aborted, before the frame
        // runs and with nothing loaded.
        if (!IEReadStreamHeader(Stream, tag, headerLength) || tag.compare(0, 3, "PCX") != 0) {
            SetAborting(true);
            DoFinishWork();
            return;
        }
        if (tag == "PCX2") {
            // A negative header length is clamped to 0. The header occupies 12 bytes, so with
            // start 100 and length 500 the image ends at 612.
            length = std::max(headerLength, 0);
            after = start + 12 + length;
        } else {
            // The old tag takes 4 bytes, so the image starts right after them. The length then
            // becomes the whole stream size, not only what remains.
            Stream.SetPosition(start + 4);
            length = Stream.Size();
        }
    }
    LoadStreamFrame(Stream, ioPCX, true, [this, length](TStream& s, TProgressRec& p, std::unique_ptr<TIEMask>&) {
        ReadPcxStream(s, FIEBitmap, *FParams, length, p, false);
    });
    // Only after a "PCX2" header is the stream moved to the recorded end, so a following item
    // starts at the right place however much the reader consumed.
    if (after >= 0)
        Stream.SetPosition(after);
}

void TVivezUzIO::SaveToFilePCX(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { SaveToFilePCX(FileName); }))
        return;
    SaveFileFrame(FileName, iefcTo24Bit,
                  [this](TStream& s, TProgressRec& p) { WritePcxStream(s, FIEBitmap, *FParams, p); });
}

void TVivezUzIO::SaveToStreamPCX(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { SaveToStreamPCX(*s); }))
        return;
    SaveStreamFrame(Stream, iefcTo24Bit, [this](TStream& s, TProgressRec& p) {
        // With no stream headers, the stream receives the plain PCX data.
        if (!FStreamHeaders) {
            WritePcxStream(s, FIEBitmap, *FParams, p);
            return;
        }
        // The header says "PCX2" and the length only when the image is whole.
        const int64_t header = IEReserveStreamHeader(s);
        // The header space is reserved before the image is written, so the header can be filled in
        // afterwards.
        WritePcxStream(s, FIEBitmap, *FParams, p);
        // An aborted write leaves the reserved header unfilled.
        if (!Aborting())
            IEFillStreamHeader(s, header, "PCX2");
    });
}

// --- DCX ------------------------------------------------------------------------------

void TVivezUzIO::LoadFromFileDCX(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { LoadFromFileDCX(FileName); }))
        return;
    LoadFileFrame(FileName, [this](TStream& s) { SyncLoadFromStreamDCX(s); });
}

void TVivezUzIO::LoadFromStreamDCX(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { LoadFromStreamDCX(*s); }))
        return;
    SyncLoadFromStreamDCX(Stream);
}

void TVivezUzIO::SyncLoadFromStreamDCX(TStream& Stream)
{
    LoadStreamFrame(Stream, ioDCX, true, [this](TStream& s, TProgressRec& p, std::unique_ptr<TIEMask>&) {
        IEDCXReadStream(s, FIEBitmap, *FParams, p, false);
    });
}

void TVivezUzIO::SaveToFileDCX(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { SaveToFileDCX(FileName); }))
        return;
    // With iefcNone the image keeps its pixel format, and the DCX writer gets it as it is.
    SaveFileFrame(FileName, iefcNone,
                  [this](TStream& s, TProgressRec& p) { DCXWriteImageStream(s, FIEBitmap, *FParams, p); });
}

void TVivezUzIO::SaveToStreamDCX(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { SaveToStreamDCX(*s); }))
        return;
    SyncSaveToStreamDCX(Stream);
}

void TVivezUzIO::SyncSaveToStreamDCX(TStream& Stream)
{
    // Stream saves reach this body directly from SaveToStreamDCX after its async check.
    SaveStreamFrame(Stream, iefcNone,
                    [this](TStream& s, TProgressRec& p) { DCXWriteImageStream(s, FIEBitmap, *FParams, p); });
}
