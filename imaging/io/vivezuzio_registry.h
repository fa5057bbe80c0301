// The file-format registry and detection by content. One process-wide list of
// the formats the library knows, filled with the nineteen built-in formats and
// extended by plug-ins; each entry carries its id, display name, extensions,
// dialog page and its reader, writer and probe. The built-in entries come from
// the format table (vivezuzio_formattable.h), and so does the detector's order
// of signature tests and codec probes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "imaging/core/iedefs.h"

class TStream;
class TIEBitmap;
class TIOParamsVals;

// Built-in format ids. 15 (AVI) and 21 (headerless raw pixels) have no
// registry entry; plug-in formats take ids from 4096 upwards.
constexpr int32_t ioUnknown = 0;
constexpr int32_t ioTIFF = 1;
constexpr int32_t ioGIF = 2;
constexpr int32_t ioJPEG = 3;
constexpr int32_t ioPCX = 4;
constexpr int32_t ioBMP = 5;
constexpr int32_t ioICO = 6;
constexpr int32_t ioCUR = 7;
constexpr int32_t ioPNG = 8;
constexpr int32_t ioWMF = 9;
constexpr int32_t ioEMF = 10;
constexpr int32_t ioTGA = 11;
constexpr int32_t ioPXM = 12;
constexpr int32_t ioJP2 = 13;
constexpr int32_t ioJ2K = 14;
constexpr int32_t ioAVI = 15;
constexpr int32_t ioWBMP = 16;
constexpr int32_t ioPS = 17;
constexpr int32_t ioPDF = 18;
constexpr int32_t ioDCX = 19;
constexpr int32_t ioRAW = 20;
constexpr int32_t ioBMPRAW = 21;
constexpr int32_t ioUSER = 4096;

// Pages of the save-parameters dialog; a TPreviewParams holds bit 1 << page.
enum TPreviewParam { ppALL, ppAUTO, ppJPEG, ppTIFF, ppGIF, ppBMP, ppPCX, ppPNG, ppTGA, ppJ2000 };
using TPreviewParams = uint16_t;
constexpr TPreviewParams IEPreviewPage(TPreviewParam p)
{
    return static_cast<TPreviewParams>(1u << p);
}

// Reader: fills Bitmap and IOParams; with Preview only IOParams. Failures set
// *Progress.AbortFlag.
using TIEReadImageStream = void (*)(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams,
                                    TProgressRec& Progress, bool Preview);
using TIEWriteImageStream = void (*)(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams,
                                     TProgressRec& Progress);
// True when the content at the current position is of format FileType.
using TIETryImageStream = bool (*)(TStream& Stream, int32_t FileType);

struct TIEFileFormatInfo {
    int32_t FileType = ioUnknown;
    std::string FullName;    // at most 80 characters
    std::string Extensions;  // upper case, no dots, separated by ";"; at most 80 characters
    bool InternalFormat = false;  // the component has operations of its own for the id
    TPreviewParams DialogPage = 0;
    TIEReadImageStream ReadFunction = nullptr;
    TIEWriteImageStream WriteFunction = nullptr;
    TIETryImageStream TryFunction = nullptr;
};
using PIEFileFormatInfo = TIEFileFormatInfo*;

// The registry, in registration order. Filled on first use (or by
// IEIOInitialize); changed only on the user-interface thread, read by workers.
int32_t IEFileFormatCount();
PIEFileFormatInfo IEFileFormatByIndex(int32_t Index);

// The first entry with that id; nullptr when none.
PIEFileFormatInfo IEFileFormatGetInfo(int32_t FileType);
// By extension: lower-cased, one leading "." removed, compared with each
// entry's extensions without case; nullptr when none.
PIEFileFormatInfo IEFileFormatGetInfo2(std::string_view Extension);
// The Index-th (from 0) extension of the id as stored; "" past the last.
std::string IEFileFormatGetExt(int32_t FileType, int32_t Index);
int32_t IEFileFormatGetExtCount(int32_t FileType);
// Appends a copy of Info (names cut to 80 characters); returns its index.
int32_t IEFileFormatAdd(const TIEFileFormatInfo& Info);
// Takes the entry with that id out of the list. Pointers handed out earlier
// stay valid until the library ends.
void IEFileFormatRemove(int32_t FileType);
int32_t IEExtToFileFormat(std::string_view Extension);
bool IEIsInternalFormat(std::string_view Extension);
// The entry of the file name's extension exists and has a reader.
bool IsKnownFormat(const std::string& FileName);

// Where a codec plugs its stream reader and writer into a built-in row and
// its entry (nullptr removes them); returns false for an id without built-in
// entry. The dialogs and the dispatch see a built-in format as readable or
// writable exactly while these are set.
bool IERegisterBuiltInCodec(int32_t FileType, TIEReadImageStream Read, TIEWriteImageStream Write);
// GIF is offered for reading only while DefGIF_LZWDECOMPFUNC is set, and for
// writing only while DefGIF_LZWCOMPFUNC is set.
void IEUpdateGIFStatus();

// The format id of the content at the current position, 0 when nothing
// matches: the tests of the format table by rank (see vivezuzio_formattable.h),
// the plug-ins' probes among them. The position is the same on return; a
// probe that raises ends detection with 0.
int32_t FindStreamFormat(TStream& Stream);
// Detection on the file's content; with Verify the result must agree with the
// extension (icons and cursors take the extension's id). 0 when the file
// cannot be read.
int32_t FindFileFormat(const std::string& FileName, bool Verify);
// Pages or frames of the file, by its extension, through the format's
// counter; other registered formats count 1 without opening the file. AVI
// and unregistered extensions are counted as video files (0 when they are
// none).
int32_t IEGetFileFramesCount(const std::string& FileName);

// Start and end of the input/output unit (the registry with its nineteen
// built-in entries, the unit's globals). IEInitialize and IEFinalize call them.
void IEIOInitialize();
void IEIOFinalize();
