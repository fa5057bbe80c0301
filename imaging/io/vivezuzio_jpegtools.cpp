// JPEG files without decoding: lossless transformations, the quality
// estimate, and the component's injection of IPTC and EXIF blocks.
#include "imaging/io/vivezuzio_jpegtools.h"

#include <atomic>
#include <memory>

#include "imaging/codecs/jpegfilt_tools.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Files.h"
#include "platform/base/SafeFileStream.h"
#include "platform/base/Streams.h"
#include "platform/gui/Graphics.h"

bool JpegLosslessTransformStream(TStream& Source, TStream& Dest, TIEJpegTransform Transform, bool GrayScale,
                                 TIEJpegCopyMarkers CopyMarkers, const TRect& CutRect)
{
    // A fresh flag is the only way IEJpegLosslessTransform reports back here: the answer is true
    // exactly when nothing raised it during the transform.
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    IEJpegLosslessTransform(Source, Dest, progress, Transform, GrayScale, CopyMarkers, CutRect);
    return !abort.load();
}

bool JpegLosslessTransform(const std::string& SourceFile, const std::string& DestFile, TIEJpegTransform Transform,
                           bool GrayScale, TIEJpegCopyMarkers CopyMarkers, const TRect& CutRect)
{
    std::unique_ptr<TFileStream> source;
    std::unique_ptr<TSafeFileStream> dest;
    try {
        // A failure to open either stream throws, and both failures answer false before any
        // transform runs.
        source = std::make_unique<TFileStream>(SourceFile, fmOpenRead | fmShareDenyWrite);
        dest = std::make_unique<TSafeFileStream>(DestFile);
    } catch (const Exception&) {
        return false;
    }
    if (!JpegLosslessTransformStream(*source, *dest, Transform, GrayScale, CopyMarkers, CutRect))
        return false;
    try {
        // Commit is reached only after a transform that kept the flag down; a throw from it also
        // answers false.
        dest->Commit();
    } catch (const Exception&) {
        return false;
    }
    return true;
}

bool JpegLosslessTransform2(const std::string& FileName, TIEJpegTransform Transform, bool GrayScale,
                            TIEJpegCopyMarkers CopyMarkers, const TRect& CutRect)
{
    if (!FileExists(FileName))
        return false;
    std::string backup;
    // Tries FileName plus 0, 1, 2 and so on, for example "a.jpg0" if free, else "a.jpg1", stopping
    // at the first name with no file.
    for (int64_t n = 0;; ++n) {
        backup = FileName + std::to_string(n);
        if (!FileExists(backup))
            break;
    }
    // Without the backup in place the file itself is all there is: nothing
    // may be done to it.
    if (!RenameFile(FileName, backup))
        return false;
    // The transform writes the file's name only when it completes.
    if (JpegLosslessTransform(backup, FileName, Transform, GrayScale, CopyMarkers, CutRect)) {
        // On success the transformed file now has the name, and the backup is deleted.
        DeleteFile(backup);
        return true;
    }
    // On failure the backup is renamed back to FileName.
    RenameFile(backup, FileName);
    return false;
}

int32_t IECalcJpegStreamQuality(TStream& Stream)
{
    std::unique_ptr<int32_t[]> values;
    // IEGetJpegQuality fills values and answers their count; a count of zero or less gives 0.
    const int32_t count = IEGetJpegQuality(Stream, values);
    if (count <= 0)
        return 0;
    // Integer mean, truncated: values 75 and 80 sum to 155, which gives 77.
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i)
        sum += values[size_t(i)];
    return static_cast<int32_t>(sum / count);
}

int32_t IECalcJpegFileQuality(const std::string& FileName)
{
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return IECalcJpegStreamQuality(f);
}

// --- injection ---------------------------------------------------------------------------

namespace {

enum TInjectWhat { iwIPTC, iwEXIF };

bool Inject(TInjectWhat What, TStream& In, TStream& Out, TIOParamsVals& Params, TProgressRec& Progress)
{
    // IPTC takes only the item list of the parameters, while EXIF takes the whole parameter set.
    return What == iwIPTC ? IEJpegInjectIPTC(In, Out, *Params.IPTC_ITEMS, Progress)
                          : IEJpegInjectEXIF(In, Out, Params, Progress);
}

// The whole file in memory, injected into a new file beside it that replaces
// it only when complete: a failure midway leaves the old file whole.
bool InjectFile(TVivezUzIO& IO, TInjectWhat What, const std::string& FileName)
{
    IO.SetAborting(false);
    TProgressRec progress = IO.ProgressRec();
    TMemoryStream in;
    in.LoadFromFile(FileName);
    in.SetPosition(0);
    TMemoryStream out;
    // Out starts as large as the input and is then cut to the bytes written, so the result ends at
    // its real size.
    out.SetSize(in.Size());
    out.SetPosition(0);
    bool ok = Inject(What, in, out, IO.Params(), progress);
    out.SetSize(out.Position());
    // The file is rewritten only when the injection succeeded. A failed injection leaves the file
    // untouched and answers false.
    if (ok) {
        try {
            TSafeFileStream f(FileName);
            out.SaveToStream(f);
            f.Commit();
        } catch (...) {
            // The finish event fires on a failed write too, before the exception goes on to the
            // caller.
            IO.DoFinishWork();
            throw;
        }
    }
    IO.DoFinishWork();
    return ok;
}

} // namespace

bool TVivezUzIO::InjectJpegIPTC(const std::string& FileName)
{
    return InjectFile(*this, iwIPTC, FileName);
}

bool TVivezUzIO::InjectJpegEXIF(const std::string& FileName)
{
    return InjectFile(*this, iwEXIF, FileName);
}

bool TVivezUzIO::InjectJpegIPTCStream(TStream& InStream, TStream& OutStream)
{
    // The stream variants use a blank progress record, not the component's. They neither reset the
    // abort flag nor fire the finish event.
    TProgressRec progress;
    return Inject(iwIPTC, InStream, OutStream, *FParams, progress);
}

bool TVivezUzIO::InjectJpegEXIFStream(TStream& InStream, TStream& OutStream)
{
    TProgressRec progress;
    return Inject(iwEXIF, InStream, OutStream, *FParams, progress);
}
