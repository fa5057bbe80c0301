// The format table: one row per format. The operations made from a codec's
// reader and writer, for the formats without operations of their own, are
// here too.
#include "imaging/io/vivezuzio_formattable.h"

#include <array>
#include <cstring>

#include "imaging/codecs/bmpfilt.h"
#include "imaging/codecs/bmpfilt_pdf.h"
#include "imaging/codecs/bmpfilt_ps.h"
#include "imaging/codecs/bmpfilt_pxm.h"
#include "imaging/codecs/bmpfilt_raw.h"
#include "imaging/codecs/camraw.h"
#include "imaging/codecs/giffilter.h"
#include "imaging/codecs/giflzw.h"
#include "imaging/codecs/icofilt.h"
#include "imaging/codecs/j2kfilt.h"
#include "imaging/codecs/jpegfilt.h"
#include "imaging/codecs/pcxfilt.h"
#include "imaging/codecs/pngfilt.h"
#include "imaging/codecs/tgafilt.h"
#include "imaging/codecs/tifffilt.h"
#include "imaging/codecs/tifffilt_write.h"
#include "imaging/codecs/tifflzw.h"
#include "imaging/core/iemask.h"
#include "imaging/format/vivezuzio_defs.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/proc/vivezuzproc_balance.h"
#include "platform/base/Streams.h"

namespace {

// --- the detector's own signature tests ---------------------------------------------

bool StartsWith(TStream& s, const char* signature, size_t length)
{
    // Reads exactly Length bytes and compares them. The 12-byte buffer bounds the signature, so a
    // longer Length answers false before anything is read, and a short read answers false too.
    char b[12] = {};
    return length <= sizeof b && s.Read(b, static_cast<int64_t>(length)) == static_cast<int64_t>(length) &&
           std::memcmp(b, signature, length) == 0;
}

// The tag of a 12-byte stream header: up to five characters ending at the
// first zero byte.
bool HeaderTagIs(TStream& s, const char* tag)
{
    char h[12] = {};
    // A stream of fewer than 12 bytes cannot carry the header, so the test fails there.
    if (s.Read(h, 12) < 12)
        return false;
    // Copying five bytes into six zeroed ones keeps t terminated at t[5] whatever follows. A
    // header starting "TIFF" then a zero gives "TIFF" and matches, while one starting "TIFFX"
    // gives "TIFFX" and matches nothing.
    char t[6] = {};
    std::memcpy(t, h, 5);
    return std::strcmp(t, tag) == 0;
}

bool JFIFHeader(TStream& s)
{
    return HeaderTagIs(s, "JFIF");
}
bool TIFFHeader(TStream& s)
{
    return HeaderTagIs(s, "TIFF");
}
bool PCX2Header(TStream& s)
{
    return HeaderTagIs(s, "PCX2");
}
bool PCXTag(TStream& s)
{
    // The length 4 takes in the zero byte after "PCX", so "PCXA" does not pass.
    return StartsWith(s, "PCX\0", 4);
}
bool GIFSignature(TStream& s)
{
    return StartsWith(s, "GIF", 3);
}
bool BMSignature(TStream& s)
{
    return StartsWith(s, "BM", 2);
}
// A PCX file without stream header: its manufacturer byte and a known version.
bool PCXSignature(TStream& s)
{
    uint8_t b[2] = {};
    // Both bytes must arrive, and a version byte of 6 or above fails.
    return s.Read(b, 2) == 2 && b[0] == 0x0A && b[1] <= 5;
}
bool AVISignature(TStream& s)
{
    char b[12] = {};
    // Bytes 4 to 7, between the "RIFF" tag and the "AVI " form type, are not looked at.
    return s.Read(b, 12) == 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "AVI ", 4) == 0;
}
bool JpegProbe(TStream& s)
{
    // Any non-negative answer of JpegTryStream counts as a match; only negative ones reject.
    return JpegTryStream(s) >= 0;
}

// Detection tries tests by rank, so in the shipped table the JFIF header (10) is tried before the
// GIF signature (20) and the PCX tests (30, 40, 60). MoreThan skips a test on short streams: the
// PCX signature needs more than 128 bytes and the GIF one more than 13. Unless lets the TIFF probe
// (80) leave a DNG stream to later tests such as the RAW probe (220).
constexpr TIEFormatProbe Step(int32_t Rank, int64_t MoreThan, bool (*Holds)(TStream&),
                              bool (*Unless)(TStream&) = nullptr)
{
    return {Rank, MoreThan, Holds, Unless};
}
// The codec has no probe yet: its place in the order is kept.
constexpr TIEFormatProbe Place(int32_t Rank)
{
    // MoreThan -1 and no test: the rank stays taken in the order, but the step can never match.
    return {Rank, -1, nullptr, nullptr};
}

// --- the component's operations -------------------------------------------------------

template <auto Method>
bool OnFile(TVivezUzIO& io, const TIEFormatRow&, const std::string& FileName)
{
    (io.*Method)(FileName);
    // True says the operation exists and ran. Whatever the member returns, such as the page count
    // of LoadFromFileTIFF, is dropped, and the row is not consulted.
    return true;
}

// Stream twin of OnFile, with the same answer and the member's result dropped.
template <auto Method>
bool OnStream(TVivezUzIO& io, const TIEFormatRow&, TStream& Stream)
{
    (io.*Method)(Stream);
    return true;
}

// Each template argument is a member-function pointer, so every combination instantiates its own
// OnFile/OnStream functions. The bundle is a compile-time constant with all four slots filled.
template <auto LoadFile, auto LoadStream, auto SaveFile, auto SaveStream>
constexpr TIEFormatOperations Own{OnFile<LoadFile>, OnStream<LoadStream>, OnFile<SaveFile>, OnStream<SaveStream>};

// The formats with operations of their own (vivezuzio_formats_<format>.cpp).
using IO = TVivezUzIO;  // keeps the lines below short
// Full sets: loads and saves from both files and streams go to the component's own members, never
// through the row's Read and Write.
constexpr TIEFormatOperations TIFFOperations =
    Own<&IO::LoadFromFileTIFF, &IO::LoadFromStreamTIFF, &IO::SaveToFileTIFF, &IO::SaveToStreamTIFF>;
constexpr TIEFormatOperations GIFOperations =
    Own<&IO::LoadFromFileGIF, &IO::LoadFromStreamGIF, &IO::SaveToFileGIF, &IO::SaveToStreamGIF>;
constexpr TIEFormatOperations JpegOperations =
    Own<&IO::LoadFromFileJpeg, &IO::LoadFromStreamJpeg, &IO::SaveToFileJpeg, &IO::SaveToStreamJpeg>;
constexpr TIEFormatOperations PCXOperations =
    Own<&IO::LoadFromFilePCX, &IO::LoadFromStreamPCX, &IO::SaveToFilePCX, &IO::SaveToStreamPCX>;
constexpr TIEFormatOperations BMPOperations =
    Own<&IO::LoadFromFileBMP, &IO::LoadFromStreamBMP, &IO::SaveToFileBMP, &IO::SaveToStreamBMP>;
constexpr TIEFormatOperations PNGOperations =
    Own<&IO::LoadFromFilePNG, &IO::LoadFromStreamPNG, &IO::SaveToFilePNG, &IO::SaveToStreamPNG>;
constexpr TIEFormatOperations TGAOperations =
    Own<&IO::LoadFromFileTGA, &IO::LoadFromStreamTGA, &IO::SaveToFileTGA, &IO::SaveToStreamTGA>;
constexpr TIEFormatOperations DCXOperations =
    Own<&IO::LoadFromFileDCX, &IO::LoadFromStreamDCX, &IO::SaveToFileDCX, &IO::SaveToStreamDCX>;
constexpr TIEFormatOperations ICOOperations =
    Own<&IO::LoadFromFileICO, &IO::LoadFromStreamICO, &IO::SaveToFileICO, &IO::SaveToStreamICO>;
// Cursors and camera RAW (below) load only. Their save slots stay null, which means the format has
// no save at all rather than one not yet built.
constexpr TIEFormatOperations CUROperations{OnFile<&IO::LoadFromFileCUR>, OnStream<&IO::LoadFromStreamCUR>, nullptr,
                                            nullptr};
constexpr TIEFormatOperations PXMOperations =
    Own<&IO::LoadFromFilePXM, &IO::LoadFromStreamPXM, &IO::SaveToFilePXM, &IO::SaveToStreamPXM>;
constexpr TIEFormatOperations WBMPOperations =
    Own<&IO::LoadFromFileWBMP, &IO::LoadFromStreamWBMP, &IO::SaveToFileWBMP, &IO::SaveToStreamWBMP>;
constexpr TIEFormatOperations BMPRAWOperations =
    Own<&IO::LoadFromFileBMPRAW, &IO::LoadFromStreamBMPRAW, &IO::SaveToFileBMPRAW, &IO::SaveToStreamBMPRAW>;
constexpr TIEFormatOperations JP2Operations =
    Own<&IO::LoadFromFileJP2, &IO::LoadFromStreamJP2, &IO::SaveToFileJP2, &IO::SaveToStreamJP2>;
constexpr TIEFormatOperations J2KOperations =
    Own<&IO::LoadFromFileJ2K, &IO::LoadFromStreamJ2K, &IO::SaveToFileJ2K, &IO::SaveToStreamJ2K>;
constexpr TIEFormatOperations RAWOperations{OnFile<&IO::LoadFromFileRAW>, OnStream<&IO::LoadFromStreamRAW>, nullptr,
                                            nullptr};
// PostScript and PDF are the reverse: they only save.
constexpr TIEFormatOperations PSOperations{nullptr, nullptr, OnFile<&IO::SaveToFilePS>, OnStream<&IO::SaveToStreamPS>};
constexpr TIEFormatOperations PDFOperations{nullptr, nullptr, OnFile<&IO::SaveToFilePDF>,
                                            OnStream<&IO::SaveToStreamPDF>};

// Operations a format has whose codec is not in the library yet: the format
// then loads and saves as one without reader or writer. A row drops these
// when its codec comes.
bool NotBuiltFile(TVivezUzIO&, const TIEFormatRow&, const std::string&)
{
    return false;
}
bool NotBuiltStream(TVivezUzIO&, const TIEFormatRow&, TStream&)
{
    return false;
}
// The three sets differ only in which slots are filled: all four, the two loads, or the two saves.
// An empty slot still means no such operation.
constexpr TIEFormatOperations NotBuilt{NotBuiltFile, NotBuiltStream, NotBuiltFile, NotBuiltStream};
constexpr TIEFormatOperations NotBuiltLoad{NotBuiltFile, NotBuiltStream, nullptr, nullptr};
constexpr TIEFormatOperations NotBuiltSave{nullptr, nullptr, NotBuiltFile, NotBuiltStream};
// Metafiles are imported from files only, at their own size, transparent
// where the drawing leaves the background.
bool MetafileLoadFile(TVivezUzIO& io, const TIEFormatRow&, const std::string& FileName)
{
    // Metafiles have no stream load, so only the LoadFile slot below is set. The answer is true
    // whatever the import does.
    io.ImportMetafile(FileName, -1, -1, true);
    return true;
}
constexpr TIEFormatOperations MetafileOperations{MetafileLoadFile, nullptr, nullptr, nullptr};

constexpr TPreviewParams Page(TPreviewParam p)
{
    // A row's save-dialog page is the IEPreviewPage of the given preview parameter.
    return IEPreviewPage(p);
}

// Registration order is the order the dialogs list the formats in. Detection
// order is the tests' ranks (the plug-ins' probes at IEPlugInProbeRank).
constexpr std::array Table{
    TIEFormatRow{.Id = ioTIFF, .Name = "TIFF Bitmap", .Extensions = "TIF;TIFF;FAX;G3N;G3F;XIF",
                 .DialogPage = Page(ppTIFF), .Signatures = {Step(70, 12, TIFFHeader)},
                 .Probe = Step(80, -1, IsTIFFStream, IsDNGStream), .Read = TIFFReadImageStream,
                 .Write = TIFFWriteImageStream, .CountFrames = EnumTIFFIm, .Operations = &TIFFOperations,
                 .SaveExtensions = "TIF;TIFF;FAX;G3F;G3N"},
    TIEFormatRow{.Id = ioGIF, .Name = "CompuServe Bitmap", .Extensions = "GIF", .DialogPage = Page(ppGIF),
                 .Signatures = {Step(20, 13, GIFSignature)}, .Read = GIFReadImageStream, .Write = WriteGIFStream,
                 .CountFrames = EnumGIFIm, .Operations = &GIFOperations},
    TIEFormatRow{.Id = ioJPEG, .Name = "JPEG Bitmap", .Extensions = "JPG;JPEG;JPE;JIF", .DialogPage = Page(ppJPEG),
                 .Signatures = {Step(10, 12, JFIFHeader)}, .Probe = Step(140, -1, JpegProbe),
                 .Read = JpegReadImageStream, .Write = JpegWriteImageStream, .Operations = &JpegOperations},
    TIEFormatRow{.Id = ioPCX, .Name = "PaintBrush", .Extensions = "PCX", .DialogPage = Page(ppPCX),
                 .Signatures = {Step(30, 12, PCX2Header), Step(40, 4, PCXTag), Step(60, 128, PCXSignature)},
                 .Read = PCXReadImageStream, .Write = WritePcxStream, .Operations = &PCXOperations},
    TIEFormatRow{.Id = ioBMP, .Name = "Windows Bitmap", .Extensions = "BMP;DIB;RLE", .DialogPage = Page(ppBMP),
                 .Signatures = {Step(50, 14, BMSignature)}, .Read = BMPReadImageStream, .Write = BMPWriteImageStream,
                 .Operations = &BMPOperations},
    TIEFormatRow{.Id = ioICO, .Name = "Windows Icon", .Extensions = "ICO", .Probe = Step(100, -1, ICOTryStream),
                 .Read = ICOReadImageStream, .Write = ICOWriteImageStream, .CountFrames = EnumICOIm,
                 .Operations = &ICOOperations},
    TIEFormatRow{.Id = ioCUR, .Name = "Windows Cursor", .Extensions = "CUR", .Probe = Step(110, -1, CURTryStream),
                 .Read = CURReadImageStream, .Operations = &CUROperations},
    TIEFormatRow{.Id = ioPNG, .Name = "Portable Network Graphics", .Extensions = "PNG", .DialogPage = Page(ppPNG),
                 .Probe = Step(90, 8, IsPNGStream), .Read = PNGReadImageStream, .Write = PNGWriteImageStream,
                 .Operations = &PNGOperations},
    TIEFormatRow{.Id = ioWMF, .Name = "Windows Metafile", .Extensions = "WMF",
                 .Probe = Step(190, -1, IEWMFTryStream), .Operations = &MetafileOperations},
    TIEFormatRow{.Id = ioEMF, .Name = "Enhanced Windows Metafile", .Extensions = "EMF",
                 .Probe = Step(200, -1, IEEMFTryStream), .Operations = &MetafileOperations},
    TIEFormatRow{.Id = ioTGA, .Name = "Targa Bitmap", .Extensions = "TGA;TARGA;VDA;ICB;VST;PIX",
                 .DialogPage = Page(ppTGA), .Probe = Step(120, -1, TryTGA), .Read = TGAReadImageStream,
                 .Write = TGAWriteImageStream, .Operations = &TGAOperations,
                 .SaveExtensions = "TGA;TARGA;VDA;ICB;VST;WIN"},
    TIEFormatRow{.Id = ioPXM, .Name = "Portable Pixmap, GrayMap, BitMap", .Extensions = "PXM;PPM;PGM;PBM",
                 .Probe = Step(130, -1, TryPXM), .Read = PXMReadStream, .Write = PXMWriteStream,
                 .Operations = &PXMOperations, .ViewDPIFile = false, .ViewDPIStream = false},
    TIEFormatRow{.Id = ioWBMP, .Name = "Wireless Bitmap", .Extensions = "WBMP", .Read = WBMPReadStream,
                 .Write = WBMPWriteStream, .Operations = &WBMPOperations, .SaveConversion = iefcTo24Bit,
                 .ViewDPIFile = false, .ViewDPIStream = false},
    TIEFormatRow{.Id = ioJP2, .Name = "JPEG2000", .Extensions = "JP2", .DialogPage = Page(ppJ2000),
                 .Probe = Step(150, -1, J2KTryStreamJP2), .Read = J2KReadStream, .Write = JP2WriteImageStream,
                 .Operations = &JP2Operations, .SaveConversion = iefcTo24Bit},
    TIEFormatRow{.Id = ioJ2K, .Name = "JPEG2000 Code Stream", .Extensions = "J2K;JPC;J2C",
                 .DialogPage = Page(ppJ2000), .Probe = Step(160, -1, J2KTryStreamJ2K), .Read = J2KReadStream,
                 .Write = J2KWriteImageStream, .Operations = &J2KOperations, .SaveConversion = iefcTo24Bit},
    TIEFormatRow{.Id = ioPS, .Name = "PostScript Level 2", .Extensions = "PS;EPS", .Write = IEPostScriptSaveOneStep,
                 .Operations = &PSOperations, .SaveConversion = iefcTo24Bit},
    TIEFormatRow{.Id = ioPDF, .Name = "Adobe PDF", .Extensions = "PDF", .Write = IEPDFSaveOneStep,
                 .Operations = &PDFOperations, .SaveConversion = iefcTo24Bit},
    TIEFormatRow{.Id = ioDCX, .Name = "Multipage PCX", .Extensions = "DCX", .Probe = Step(180, -1, IEDCXTryStream),
                 .Read = IEDCXReadStream, .Write = DCXWriteImageStream, .CountFrames = EnumDCXIm,
                 .Operations = &DCXOperations},
    TIEFormatRow{.Id = ioRAW, .Name = "Camera RAW", .Extensions = "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR",
                 .Probe = Step(220, -1, IERAWTryStream), .Read = IEReadCameraRAWStream,
                 .Operations = &RAWOperations},
    // Video files are found by content and opened by the media layer; they
    // have no registry entry.
    TIEFormatRow{.Id = ioAVI, .Name = "AVI", .InRegistry = false, .Signatures = {Step(170, -1, AVISignature)}},
    // Headerless pixels say nothing of themselves: the caller describes them
    // and names the format; no registry entry, no test.
    TIEFormatRow{.Id = ioBMPRAW, .Name = "Raw pixels", .InRegistry = false, .Operations = &BMPRAWOperations},
};

// --- operations made from a codec -------------------------------------------------------

bool CodecLoadFile(TVivezUzIO& io, const TIEFormatRow& Row, const std::string& FileName)
{
    // Passes only the row's id; the member looks the row up again itself, possibly after a worker
    // has started. It answers true because IEFormatOperationsOf installs these only for a row with
    // a reader or writer.
    io.LoadFromFileCodec(Row.Id, FileName);
    return true;
}
bool CodecLoadStream(TVivezUzIO& io, const TIEFormatRow& Row, TStream& Stream)
{
    io.LoadFromStreamCodec(Row.Id, Stream);
    return true;
}
bool CodecSaveFile(TVivezUzIO& io, const TIEFormatRow& Row, const std::string& FileName)
{
    // Likewise for saves, which are installed only when the row has Write.
    io.SaveToFileCodec(Row.Id, FileName);
    return true;
}
bool CodecSaveStream(TVivezUzIO& io, const TIEFormatRow& Row, TStream& Stream)
{
    io.SaveToStreamCodec(Row.Id, Stream);
    return true;
}

} // namespace

std::span<const TIEFormatRow> IEFormatTable()
{
    // The span views the constexpr array, so it stays valid for the whole program and is unchanged
    // by rows swapped in the registry.
    return Table;
}

TIEFormatOperations IEFormatOperationsOf(int32_t FileType)
{
    // Looks up the row in use, not the shipped table, so a swapped reader or writer decides which
    // codec operations appear.
    const TIEFormatRow* row = IEFormatRow(FileType);
    if (!row)
        return {};
    // Own operations are copied whole and win over Read and Write; a null slot in them is not
    // filled from the codec.
    if (row->Operations)
        return *row->Operations;
    // As shipped, the AVI row has no operations, no reader and no writer, so all four slots come
    // back null. A row with only Read would get the two loads.
    TIEFormatOperations ops;
    if (row->Read) {
        ops.LoadFile = CodecLoadFile;
        ops.LoadStream = CodecLoadStream;
    }
    if (row->Write) {
        ops.SaveFile = CodecSaveFile;
        ops.SaveStream = CodecSaveStream;
    }
    return ops;
}

void IEInstallCodecHooks()
{
    // Assigns the global function pointers that the GIF and TIFF codecs use for LZW, plus the
    // camera RAW code's colour adjustment hook. Running it twice just assigns the same values
    // again.
    DefGIF_LZWDECOMPFUNC = GIFLZWDecompress;
    DefGIF_LZWCOMPFUNC = GIFLZWCompress;
    DefTIFF_LZWDECOMPFUNC = TIFFLZWDecompress;
    DefTIFF_LZWCOMPFUNC = TIFFLZWCompress;
    IECameraRawAdjustColors = IEAdjustColors;
}

// A format's row gives the reader, the writer and the frame's settings. A
// row swapped away under a worker leaves nothing to do.

void TVivezUzIO::LoadFromFileCodec(int32_t FileType, const std::string& FileName)
{
    // A deferred call re-enters with the same id and name, and the row is looked up only after
    // that, so the worker sees the row in use when it runs.
    if (StartedAsync(ieLoadSaveFile, [this, FileType, FileName] { LoadFromFileCodec(FileType, FileName); }))
        return;
    const TIEFormatRow* row = IEFormatRow(FileType);
    // An unknown id or a row without Read returns at once, before any file is opened or any frame
    // is entered.
    if (!row || !row->Read)
        return;
    // The reader and the flag are copied so that the lambdas need not hold the row pointer.
    const TIEReadImageStream read = row->Read;
    const bool viewDPI = row->ViewDPIFile;
    // The stream frame runs inside the file frame, with ViewDPIFile deciding whether the
    // resolution goes to the view. The frame's alpha mask argument is ignored because codec
    // readers take none.
    LoadFileFrame(FileName, [this, FileType, read, viewDPI](TStream& s) {
        LoadStreamFrame(s, FileType, viewDPI, [this, read](TStream& st, TProgressRec& p, std::unique_ptr<TIEMask>&) {
            read(st, FIEBitmap, *FParams, p, false);
        });
    });
}

void TVivezUzIO::LoadFromStreamCodec(int32_t FileType, TStream& Stream)
{
    TStream* s = &Stream;
    // The deferred call carries the id, so the row is resolved when the worker runs.
    if (StartedAsync(ieLoadSaveStream, [this, FileType, s] { LoadFromStreamCodec(FileType, *s); }))
        return;
    const TIEFormatRow* row = IEFormatRow(FileType);
    if (!row || !row->Read)
        return;
    const TIEReadImageStream read = row->Read;
    // Streams use ViewDPIStream instead; the PXM and WBMP rows set both flags false.
    LoadStreamFrame(Stream, FileType, row->ViewDPIStream,
                    [this, read](TStream& st, TProgressRec& p, std::unique_ptr<TIEMask>&) {
                        read(st, FIEBitmap, *FParams, p, false);
                    });
}

void TVivezUzIO::SaveToFileCodec(int32_t FileType, const std::string& FileName)
{
    if (StartedAsync(ieLoadSaveFile, [this, FileType, FileName] { SaveToFileCodec(FileType, FileName); }))
        return;
    const TIEFormatRow* row = IEFormatRow(FileType);
    // With no Write in the row in use, the call ends without a frame.
    if (!row || !row->Write)
        return;
    const TIEWriteImageStream write = row->Write;
    // SaveConversion picks what the frame does to the image first. Rows such as WBMP, JP2, J2K,
    // PostScript and PDF ask for iefcTo24Bit, and the default is iefcNone.
    SaveFileFrame(FileName, row->SaveConversion,
                  [this, write](TStream& s, TProgressRec& p) { write(s, FIEBitmap, *FParams, p); });
}

void TVivezUzIO::SaveToStreamCodec(int32_t FileType, TStream& Stream)
{
    // Same address capture as the other stream entries: the stream must outlive a deferred save.
    TStream* s = &Stream;
    if (StartedAsync(ieLoadSaveStream, [this, FileType, s] { SaveToStreamCodec(FileType, *s); }))
        return;
    const TIEFormatRow* row = IEFormatRow(FileType);
    if (!row || !row->Write)
        return;
    const TIEWriteImageStream write = row->Write;
    SaveStreamFrame(Stream, row->SaveConversion,
                    [this, write](TStream& st, TProgressRec& p) { write(st, FIEBitmap, *FParams, p); });
}
