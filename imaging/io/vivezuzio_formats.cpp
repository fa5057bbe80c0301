// The frame every load and save operation of the component runs in, the
// calls from format ids to the operations the format table gives, and the
// stream headers.
//
// A format whose codec's reader and writer are enough needs nothing here: its
// row in the format table (vivezuzio_formattable.cpp) makes its operations. A
// format with more to do (stream headers, several frames, settings passed to
// the codec) has its own operations in vivezuzio_formats_<format>.cpp, built
// on the frame below, and names them in its row:
//       void TVivezUzIO::LoadFromFileXYZ(const std::string& FileName)
//       {
//           if (StartedAsync(ieLoadSaveFile, [this, FileName] { LoadFromFileXYZ(FileName); }))
//               return;
//           LoadFileFrame(FileName, [this](TStream& s) {
//               LoadStreamFrame(s, ioXYZ, true, [this](TStream& st, TProgressRec& p, std::unique_ptr<TIEMask>& alpha) {
//                   XYZReadStream(st, FIEBitmap, *FParams, p, alpha);
//               });
//           });
//       }
//     and alike with SaveFileFrame, SaveStreamFrame and ieLoadSaveStream.
#include <cstring>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/SafeFileStream.h"

// --- dispatch from format ids ------------------------------------------------------

bool TVivezUzIO::LoadInternalFile(int32_t FileType, const std::string& FileName)
{
    const auto op = IEFormatOperationsOf(FileType).LoadFile;
    return op && op(*this, *IEFormatRow(FileType), FileName);
}

bool TVivezUzIO::LoadInternalStream(int32_t FileType, TStream& Stream)
{
    const auto op = IEFormatOperationsOf(FileType).LoadStream;
    return op && op(*this, *IEFormatRow(FileType), Stream);
}

bool TVivezUzIO::SaveInternalFile(int32_t FileType, const std::string& FileName)
{
    const auto op = IEFormatOperationsOf(FileType).SaveFile;
    return op && op(*this, *IEFormatRow(FileType), FileName);
}

bool TVivezUzIO::SaveInternalStream(int32_t FileType, TStream& Stream)
{
    const auto op = IEFormatOperationsOf(FileType).SaveStream;
    return op && op(*this, *IEFormatRow(FileType), Stream);
}

// The parameter-only reads go through the registry's readers.
bool TVivezUzIO::ParamsInternalStream(int32_t /*FileType*/, TStream& /*Stream*/, TProgressRec& /*Progress*/)
{
    return false;
}

// --- the frame ------------------------------------------------------------------------

bool TVivezUzIO::StartedAsync(TIEIOMethodTypes MethodType, std::function<void()> Operation)
{
    if (!RunsAsyncHere())
        return false;
    StartWorker(MethodType, std::move(Operation));
    return true;
}

void TVivezUzIO::LoadFileFrame(const std::string& FileName, const std::function<void(TStream& Stream)>& Body)
{
    SetAborting(true);
    std::unique_ptr<TFileStream> stream;
    try {
        stream = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    } catch (...) {
        DoFinishWork();
        throw;
    }
    Body(*stream);
    stream.reset();
    FParams->FILENAME = FileName;
}

void TVivezUzIO::LoadStreamFrame(TStream& Stream, int32_t FileType, bool ViewDPI, const TIEFrameReader& Reader,
                                 bool FixDPI)
{
    SetAborting(false);
    if (!MakeConsistentBitmap({})) {
        DoFinishWork();
        return;
    }
    try {
        FParams->ResetInfo();
        TProgressRec progress = ProgressRec();
        FIEBitmap->RemoveAlphaChannel();
        std::unique_ptr<TIEMask> alpha;
        Reader(Stream, progress, alpha);
        if (alpha)
            FIEBitmap->GetAlphaChannel()->CopyFromTIEMask(alpha.get());
        if (FixDPI) {
            CheckDPI();
            if (FAutoAdjustDPI)
                AdjustDPI();
        }
        FParams->FILENAME.clear();
        FParams->FILETYPE = FileType;
        if (ViewDPI)
            PassDPIToView();
        Update();
    } catch (...) {
        SetAborting(true);
        DoFinishWork();
        throw;
    }
    DoFinishWork();
}

namespace {

void ConvertForWriter(TIEBitmap* bitmap, TIEFrameConversion conversion)
{
    if (conversion != iefcTo24Bit)
        return;
    const TIEPixelFormat f = bitmap->GetPixelFormat();
    if (f != ie24RGB && f != ie1g)
        bitmap->ConvertToPixelFormat(ie24RGB);
}

} // namespace

void TVivezUzIO::SaveFileFrame(const std::string& FileName, TIEFrameConversion Conversion,
                               const TIEFrameWriter& Writer)
{
    SetAborting(true);
    if (!MakeConsistentBitmap({})) {
        DoFinishWork();
        return;
    }
    ConvertForWriter(FIEBitmap, Conversion);
    std::unique_ptr<TSafeFileStream> stream;
    try {
        stream = std::make_unique<TSafeFileStream>(FileName);
    } catch (...) {
        DoFinishWork();
        throw;
    }
    SetAborting(false);
    try {
        TProgressRec progress = ProgressRec();
        Writer(*stream, progress);
        if (!Aborting())
            stream->Commit();
    } catch (...) {
        SetAborting(true);
        stream.reset();
        DoFinishWork();
        throw;
    }
    stream.reset();
    FParams->FILENAME = FileName;
    DoFinishWork();
}

void TVivezUzIO::SaveStreamFrame(TStream& Stream, TIEFrameConversion Conversion, const TIEFrameWriter& Writer)
{
    SetAborting(false);
    if (!MakeConsistentBitmap({})) {
        DoFinishWork();
        return;
    }
    ConvertForWriter(FIEBitmap, Conversion);
    try {
        TProgressRec progress = ProgressRec();
        Writer(Stream, progress);
    } catch (...) {
        SetAborting(true);
        DoFinishWork();
        throw;
    }
    DoFinishWork();
}

// --- stream headers -------------------------------------------------------------------

bool IEReadStreamHeader(TStream& Stream, std::string& Tag, int32_t& Length)
{
    const int64_t pos = Stream.Position();
    uint8_t h[12];
    if (Stream.Read(h, 12) != 12) {
        Stream.SetPosition(pos);
        return false;
    }
    Tag.assign(reinterpret_cast<const char*>(h), strnlen(reinterpret_cast<const char*>(h), 5));
    Length = static_cast<int32_t>(uint32_t(h[8]) | uint32_t(h[9]) << 8 | uint32_t(h[10]) << 16 | uint32_t(h[11]) << 24);
    return true;
}

int64_t IEReserveStreamHeader(TStream& Stream)
{
    const int64_t pos = Stream.Position();
    const uint8_t zeros[12] = {};
    Stream.WriteBuffer(zeros, 12);
    return pos;
}

void IEFillStreamHeader(TStream& Stream, int64_t HeaderPos, const std::string& Tag)
{
    const int64_t end = Stream.Position();
    const int64_t length = end - (HeaderPos + 12);
    uint8_t h[12] = {};
    std::memcpy(h, Tag.data(), std::min<size_t>(Tag.size(), 5));
    for (int i = 0; i < 4; ++i)
        h[8 + i] = static_cast<uint8_t>(static_cast<uint64_t>(length) >> (8 * i));
    Stream.SetPosition(HeaderPos);
    Stream.WriteBuffer(h, 12);
    Stream.SetPosition(end);
}
