// The component's own load and save operations for the built-in formats: the
// frame every one of them runs in, the dispatch from format ids to them, the
// stream headers, and the codecs' registration.
//
// How a format plugs in (say XYZ, id ioXYZ):
//  1. Its codec lives in imaging/codecs/ with a stream reader and writer.
//  2. Declare LoadFromFileXYZ, LoadFromStreamXYZ, SaveToFileXYZ,
//     SaveToStreamXYZ (and a SyncLoadFromStreamXYZ stream body where the file
//     operation opens the file and hands it to the body) in vivezuzio.h, and
//     define them in vivezuzio_formats_xyz.cpp:
//       void TVivezUzIO::LoadFromFileXYZ(const std::string& FileName)
//       {
//           if (StartedAsync(ieLoadSaveFile, [this, FileName] { LoadFromFileXYZ(FileName); }))
//               return;
//           LoadFileFrame(FileName, [this](TStream& s) { SyncLoadFromStreamXYZ(s); });
//       }
//       void TVivezUzIO::SyncLoadFromStreamXYZ(TStream& Stream)
//       {
//           LoadStreamFrame(Stream, ioXYZ, true, [this](TStream& s, TProgressRec& p, std::unique_ptr<TIEMask>& alpha) {
//               XYZReadStream(s, FIEBitmap, *FParams, p, alpha);
//           });
//       }
//       void TVivezUzIO::SaveToFileXYZ(const std::string& FileName)
//       {
//           if (StartedAsync(ieLoadSaveFile, [this, FileName] { SaveToFileXYZ(FileName); }))
//               return;
//           SaveFileFrame(FileName, iefcNone, [this](TStream& s, TProgressRec& p) {
//               XYZWriteStream(s, FIEBitmap, *FParams, p);
//           });
//       }
//     The stream operations use ieLoadSaveStream and SaveStreamFrame alike.
//  3. Add one case per operation to the four switches below, and register the
//     codec's registry reader and writer in IEInstallFormatCodecs.
#include <cstring>

#include "imaging/codecs/bmpfilt.h"
#include "imaging/codecs/giffilter.h"
#include "imaging/codecs/giflzw.h"
#include "imaging/codecs/pcxfilt.h"
#include "imaging/codecs/pngfilt.h"
#include "imaging/codecs/tgafilt.h"
#include "imaging/codecs/tifffilt.h"
#include "imaging/codecs/tifffilt_write.h"
#include "imaging/codecs/tifflzw.h"
#include "imaging/codecs/jpegfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/SafeFileStream.h"

// --- dispatch from format ids ------------------------------------------------------

bool TVivezUzIO::LoadInternalFile(int32_t FileType, const std::string& FileName)
{
    switch (FileType) {
    case ioTIFF:
        LoadFromFileTIFF(FileName);
        return true;
    case ioGIF:
        LoadFromFileGIF(FileName);
        return true;
    case ioBMP:
        LoadFromFileBMP(FileName);
        return true;
    case ioPNG:
        LoadFromFilePNG(FileName);
        return true;
    case ioPCX:
        LoadFromFilePCX(FileName);
        return true;
    case ioDCX:
        LoadFromFileDCX(FileName);
        return true;
    case ioTGA:
        LoadFromFileTGA(FileName);
        return true;
    case ioJPEG:
        LoadFromFileJpeg(FileName);
        return true;
    default:
        return false;
    }
}

bool TVivezUzIO::LoadInternalStream(int32_t FileType, TStream& Stream)
{
    switch (FileType) {
    case ioTIFF:
        LoadFromStreamTIFF(Stream);
        return true;
    case ioGIF:
        LoadFromStreamGIF(Stream);
        return true;
    case ioBMP:
        LoadFromStreamBMP(Stream);
        return true;
    case ioPNG:
        LoadFromStreamPNG(Stream);
        return true;
    case ioPCX:
        LoadFromStreamPCX(Stream);
        return true;
    case ioDCX:
        LoadFromStreamDCX(Stream);
        return true;
    case ioTGA:
        LoadFromStreamTGA(Stream);
        return true;
    case ioJPEG:
        LoadFromStreamJpeg(Stream);
        return true;
    default:
        return false;
    }
}

bool TVivezUzIO::SaveInternalFile(int32_t FileType, const std::string& FileName)
{
    switch (FileType) {
    case ioGIF:
        SaveToFileGIF(FileName);
        return true;
    case ioBMP:
        SaveToFileBMP(FileName);
        return true;
    case ioPNG:
        SaveToFilePNG(FileName);
        return true;
    case ioPCX:
        SaveToFilePCX(FileName);
        return true;
    case ioDCX:
        SaveToFileDCX(FileName);
        return true;
    case ioTGA:
        SaveToFileTGA(FileName);
        return true;
    case ioJPEG:
        SaveToFileJpeg(FileName);
        return true;
    case ioTIFF:
        SaveToFileTIFF(FileName);
        return true;
    default:
        return false;
    }
}

bool TVivezUzIO::SaveInternalStream(int32_t FileType, TStream& Stream)
{
    switch (FileType) {
    case ioGIF:
        SaveToStreamGIF(Stream);
        return true;
    case ioBMP:
        SaveToStreamBMP(Stream);
        return true;
    case ioPNG:
        SaveToStreamPNG(Stream);
        return true;
    case ioPCX:
        SaveToStreamPCX(Stream);
        return true;
    case ioDCX:
        SaveToStreamDCX(Stream);
        return true;
    case ioTGA:
        SaveToStreamTGA(Stream);
        return true;
    case ioJPEG:
        SaveToStreamJpeg(Stream);
        return true;
    case ioTIFF:
        SaveToStreamTIFF(Stream);
        return true;
    default:
        return false;
    }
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

void TVivezUzIO::LoadStreamFrame(TStream& Stream, int32_t FileType, bool ViewDPI, const TIEFrameReader& Reader)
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
        CheckDPI();
        if (FAutoAdjustDPI)
            AdjustDPI();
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

// --- registration ---------------------------------------------------------------------

void IEInstallFormatCodecs()
{
    DefGIF_LZWDECOMPFUNC = GIFLZWDecompress;
    DefGIF_LZWCOMPFUNC = GIFLZWCompress;
    IERegisterBuiltInCodec(ioGIF, GIFReadImageStream, WriteGIFStream);
    IERegisterBuiltInCodec(ioBMP, BMPReadImageStream, BMPWriteImageStream);
    IERegisterBuiltInCodec(ioPNG, PNGReadImageStream, PNGWriteImageStream);
    IERegisterBuiltInCodec(ioPCX, PCXReadImageStream, WritePcxStream);
    IERegisterBuiltInCodec(ioDCX, IEDCXReadStream, DCXWriteImageStream);
    IERegisterBuiltInCodec(ioTGA, TGAReadImageStream, TGAWriteImageStream);
    iegDetectionProbes.IsPNGStream = IsPNGStream;
    iegDetectionProbes.TryTGA = TryTGA;
    iegDetectionProbes.IEDCXTryStream = IEDCXTryStream;
    iegFrameCounters.EnumDCXIm = EnumDCXIm;
    IERegisterBuiltInCodec(ioJPEG, JpegReadImageStream, JpegWriteImageStream);
    iegDetectionProbes.JpegTryStream = JpegTryStream;
    iegFrameCounters.EnumGIFIm = EnumGIFIm;
    DefTIFF_LZWDECOMPFUNC = TIFFLZWDecompress;
    DefTIFF_LZWCOMPFUNC = TIFFLZWCompress;
    IERegisterBuiltInCodec(ioTIFF, TIFFReadImageStream, TIFFWriteImageStream);
    iegDetectionProbes.IsTIFFStream = IsTIFFStream;
    iegDetectionProbes.IsDNGStream = IsDNGStream;
    iegFrameCounters.EnumTIFFIm = EnumTIFFIm;
}
