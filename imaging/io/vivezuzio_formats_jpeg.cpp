// JPEG loading and saving: the codec's reader and writer in the component's
// frame, the "JFIF" stream header, and the IPTC list written into the marker
// list before a save.
#include <cstring>
#include <vector>

#include "imaging/codecs/ieexif.h"
#include "imaging/codecs/jpegfilt.h"
#include "imaging/core/ieiptc.h"
#include "imaging/core/iemarkers.h"
#include "imaging/core/iemask.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Streams.h"

namespace {

constexpr uint8_t kAPP1 = 0xE1, kAPP13 = 0xED;

// An edited IPTC list (or one with items while there are no markers to carry
// them) replaces the APP13 marker; an empty block removes it. The EXIF set,
// when present, is written as the APP1 block.
void PutIPTCIntoMarkers(TIOParamsVals& params)
{
    TIEIPTCInfoList& iptc = *params.IPTC_ITEMS;
    TIEMarkerList& markers = *params.JPEG_MARKERS;
    if (iptc.Edited || (iptc.GetCount() > 0 && markers.GetCount() == 0)) {
        std::vector<uint8_t> block;
        iptc.SaveToStandardBuffer(block, true);
        const int32_t i = markers.IndexOf(kAPP13);
        if (!block.empty()) {
            if (i >= 0)
                markers.SetMarker(i, kAPP13, block.data(), static_cast<int32_t>(block.size()));
            else
                markers.AddMarker(kAPP13, block.data(), static_cast<int32_t>(block.size()));
        } else if (i >= 0) {
            markers.DeleteMarker(i);
        }
    }
    // The EXIF block replaces the first APP1 holding one, or comes new.
    if (params.EXIF_HASEXIF) {
        std::vector<uint8_t> exif;
        SaveEXIFToStandardBuffer(params, exif);
        int32_t at = -1;
        for (int32_t k = 0; k < markers.GetCount() && at < 0; ++k)
            if (markers.GetMarkerType(k) == kAPP1 && markers.GetMarkerLength(k) >= 6 &&
                std::memcmp(markers.GetMarkerData(k), "Exif", 4) == 0)
                at = k;
        if (exif.size() <= 65533) {
            if (at >= 0)
                markers.SetMarker(at, kAPP1, exif.data(), static_cast<int32_t>(exif.size()));
            else
                markers.AddMarker(kAPP1, exif.data(), static_cast<int32_t>(exif.size()));
        }
    }
}

void ReadJpeg(TStream& s, TIEBitmap* bitmap, TIOParamsVals& params, TProgressRec& progress)
{
    ReadJPegStream(s, nullptr, bitmap, params, progress, false, false, true, false, true);
}

} // namespace

void TVivezUzIO::LoadFromFileJpeg(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { LoadFromFileJpeg(FileName); }))
        return;
    LoadFileFrame(FileName, [this](TStream& s) {
        LoadStreamFrame(s, ioJPEG, true, [this](TStream& st, TProgressRec& p, std::unique_ptr<TIEMask>&) {
            ReadJpeg(st, FIEBitmap, *FParams, p);
        });
    });
}

void TVivezUzIO::LoadFromStreamJpeg(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { LoadFromStreamJpeg(*s); }))
        return;
    LoadStreamFrame(Stream, ioJPEG, true, [this](TStream& st, TProgressRec& p, std::unique_ptr<TIEMask>&) {
        // A "JFIF" stream header is taken whatever StreamHeaders says.
        const int64_t pos = st.Position();
        std::string tag;
        int32_t length = 0;
        const bool header = IEReadStreamHeader(st, tag, length) && tag == "JFIF";
        if (!header)
            st.SetPosition(pos);
        const int64_t end = st.Position() + length;
        ReadJpeg(st, FIEBitmap, *FParams, p);
        if (header)
            st.SetPosition(end);
    });
}

void TVivezUzIO::SaveToFileJpeg(const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileName] { SaveToFileJpeg(FileName); }))
        return;
    SaveFileFrame(FileName, iefcTo24Bit, [this](TStream& s, TProgressRec& p) {
        PutIPTCIntoMarkers(*FParams);
        WriteJPegStream(s, FIEBitmap, *FParams, p);
    });
}

void TVivezUzIO::SaveToStreamJpeg(TStream& Stream)
{
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, s] { SaveToStreamJpeg(*s); }))
        return;
    SaveStreamFrame(Stream, iefcTo24Bit, [this](TStream& st, TProgressRec& p) {
        PutIPTCIntoMarkers(*FParams);
        const int64_t header = FStreamHeaders ? IEReserveStreamHeader(st) : -1;
        WriteJPegStream(st, FIEBitmap, *FParams, p);
        if (header >= 0)
            IEFillStreamHeader(st, header, "JFIF");
    });
}
