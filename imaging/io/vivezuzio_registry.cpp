#include "imaging/io/vivezuzio_registry.h"

#include <array>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_colors.h"
#include "imaging/io/vivezuzio_defs.h"
#include "platform/base/Files.h"
#include "platform/base/Streams.h"
#include "platform/base/Strings.h"

TIEDetectionProbes iegDetectionProbes;
TIEFrameCounters iegFrameCounters;

namespace {

constexpr size_t MaxShortString = 80;

struct TBuiltIn {
    int32_t Id;
    const char* FullName;
    const char* Extensions;
    TPreviewParams DialogPage;
};

// Registration order is the order the dialogs list the formats in.
constexpr std::array<TBuiltIn, 19> BuiltIns{{
    {ioTIFF, "TIFF Bitmap", "TIF;TIFF;FAX;G3N;G3F;XIF", IEPreviewPage(ppTIFF)},
    {ioGIF, "CompuServe Bitmap", "GIF", IEPreviewPage(ppGIF)},
    {ioJPEG, "JPEG Bitmap", "JPG;JPEG;JPE;JIF", IEPreviewPage(ppJPEG)},
    {ioPCX, "PaintBrush", "PCX", IEPreviewPage(ppPCX)},
    {ioBMP, "Windows Bitmap", "BMP;DIB;RLE", IEPreviewPage(ppBMP)},
    {ioICO, "Windows Icon", "ICO", 0},
    {ioCUR, "Windows Cursor", "CUR", 0},
    {ioPNG, "Portable Network Graphics", "PNG", IEPreviewPage(ppPNG)},
    {ioWMF, "Windows Metafile", "WMF", 0},
    {ioEMF, "Enhanced Windows Metafile", "EMF", 0},
    {ioTGA, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX", IEPreviewPage(ppTGA)},
    {ioPXM, "Portable Pixmap, GrayMap, BitMap", "PXM;PPM;PGM;PBM", 0},
    {ioWBMP, "Wireless Bitmap", "WBMP", 0},
    {ioJP2, "JPEG2000", "JP2", IEPreviewPage(ppJ2000)},
    {ioJ2K, "JPEG2000 Code Stream", "J2K;JPC;J2C", IEPreviewPage(ppJ2000)},
    {ioPS, "PostScript Level 2", "PS;EPS", 0},
    {ioPDF, "Adobe PDF", "PDF", 0},
    {ioDCX, "Multipage PCX", "DCX", 0},
    {ioRAW, "Camera RAW", "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR", 0},
}};

// The stream reader and writer each codec plugged into its built-in entry,
// kept apart from the entry so that IEUpdateGIFStatus can put them back.
struct TCodecSlot {
    TIEReadImageStream Read = nullptr;
    TIEWriteImageStream Write = nullptr;
};

struct TRegistry {
    std::vector<std::unique_ptr<TIEFileFormatInfo>> Entries;
    // Removed entries: callers may still hold pointers into them.
    std::vector<std::unique_ptr<TIEFileFormatInfo>> Retired;
    std::array<TCodecSlot, ioBMPRAW + 1> Codecs{};

    TRegistry() { FillBuiltIns(); }

    void FillBuiltIns()
    {
        Entries.clear();
        for (const TBuiltIn& b : BuiltIns) {
            auto e = std::make_unique<TIEFileFormatInfo>();
            e->FileType = b.Id;
            e->FullName = b.FullName;
            e->Extensions = b.Extensions;
            e->InternalFormat = true;
            e->DialogPage = b.DialogPage;
            e->ReadFunction = Codecs[b.Id].Read;
            e->WriteFunction = Codecs[b.Id].Write;
            // The built-in formats are detected by FindStreamFormat's own
            // steps, never through the entry's probe.
            e->TryFunction = nullptr;
            Entries.push_back(std::move(e));
        }
    }
};

TRegistry& Registry()
{
    static TRegistry r;
    return r;
}

bool IsBuiltInId(int32_t id)
{
    for (const TBuiltIn& b : BuiltIns)
        if (b.Id == id)
            return true;
    return false;
}

// The extension as the lookups compare it: lower case, one leading dot gone.
std::string NormalisedExt(std::string_view ext)
{
    std::string e = LowerCase(ext);
    if (!e.empty() && e[0] == '.')
        e.erase(0, 1);
    return e;
}

bool ListHasExt(const std::string& list, const std::string& ext)
{
    if (ext.empty())
        return false;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        if (LowerCase(std::string_view(list).substr(start, end - start)) == ext)
            return true;
        start = end + 1;
    }
    return false;
}

// Reads up to Count bytes at the current position into a zeroed buffer and
// puts the position back. Returns the count read.
int64_t Peek(TStream& s, void* buffer, int64_t count)
{
    std::memset(buffer, 0, static_cast<size_t>(count));
    const int64_t pos = s.Position();
    const int64_t n = s.Read(buffer, count);
    s.SetPosition(pos);
    return n < 0 ? 0 : n;
}

// The tag of a 12-byte stream header: up to five characters ending at the
// first zero byte.
bool HeaderTagIs(TStream& s, const char* tag)
{
    char h[12];
    if (Peek(s, h, 12) < 12)
        return false;
    char t[6] = {};
    std::memcpy(t, h, 5);
    return std::strcmp(t, tag) == 0;
}

// Runs a codec probe and puts the position back, whatever it answers.
template <typename Probe>
bool Try(TStream& s, Probe probe)
{
    if (!probe)
        return false;
    const int64_t pos = s.Position();
    bool r;
    if constexpr (std::is_same_v<Probe, int64_t (*)(TStream&)>)
        r = probe(s) >= 0;
    else
        r = probe(s);
    s.SetPosition(pos);
    return r;
}

int32_t DetectAt(TStream& s)
{
    const TIEDetectionProbes& p = iegDetectionProbes;
    const int64_t size = s.Size();
    uint8_t b[12];
    const int64_t got = Peek(s, b, 12);

    if (size > 12 && HeaderTagIs(s, "JFIF"))
        return ioJPEG;
    if (size > 13 && got >= 3 && std::memcmp(b, "GIF", 3) == 0)
        return ioGIF;
    if (size > 12 && HeaderTagIs(s, "PCX2"))
        return ioPCX;
    if (size > 4 && got >= 4 && std::memcmp(b, "PCX\0", 4) == 0)
        return ioPCX;
    if (size > 14 && got >= 2 && b[0] == 'B' && b[1] == 'M')
        return ioBMP;
    if (size > 128 && got >= 2 && b[0] == 0x0A && b[1] <= 5)
        return ioPCX;
    if (size > 12 && HeaderTagIs(s, "TIFF"))
        return ioTIFF;
    if (Try(s, p.IsTIFFStream) && !Try(s, p.IsDNGStream))
        return ioTIFF;
    if (size > 8 && Try(s, p.IsPNGStream))
        return ioPNG;
    if (Try(s, p.ICOTryStream))
        return ioICO;
    if (Try(s, p.CURTryStream))
        return ioCUR;
    if (Try(s, p.TryTGA))
        return ioTGA;
    if (Try(s, p.TryPXM))
        return ioPXM;
    if (Try(s, p.JpegTryStream))
        return ioJPEG;
    if (Try(s, p.J2KTryStreamJP2))
        return ioJP2;
    if (Try(s, p.J2KTryStreamJ2K))
        return ioJ2K;
    if (got >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "AVI ", 4) == 0)
        return ioAVI;
    if (Try(s, p.IEDCXTryStream))
        return ioDCX;
    if (Try(s, p.IEWMFTryStream))
        return ioWMF;
    if (Try(s, p.IEEMFTryStream))
        return ioEMF;
    // Plug-ins, in registration order. The list is copied first: a probe may
    // not change it under us.
    std::vector<std::pair<TIETryImageStream, int32_t>> probes;
    for (const auto& e : Registry().Entries)
        if (e->TryFunction)
            probes.emplace_back(e->TryFunction, e->FileType);
    for (const auto& [probe, id] : probes) {
        const int64_t pos = s.Position();
        const bool r = probe(s, id);
        s.SetPosition(pos);
        if (r)
            return id;
    }
    if (Try(s, p.IERAWTryStream))
        return ioRAW;
    return ioUnknown;
}

} // namespace

int32_t IEFileFormatCount()
{
    return static_cast<int32_t>(Registry().Entries.size());
}

PIEFileFormatInfo IEFileFormatByIndex(int32_t Index)
{
    auto& list = Registry().Entries;
    if (Index < 0 || Index >= static_cast<int32_t>(list.size()))
        return nullptr;
    return list[static_cast<size_t>(Index)].get();
}

PIEFileFormatInfo IEFileFormatGetInfo(int32_t FileType)
{
    for (const auto& e : Registry().Entries)
        if (e->FileType == FileType)
            return e.get();
    return nullptr;
}

PIEFileFormatInfo IEFileFormatGetInfo2(std::string_view Extension)
{
    const std::string ext = NormalisedExt(Extension);
    for (const auto& e : Registry().Entries)
        if (ListHasExt(e->Extensions, ext))
            return e.get();
    return nullptr;
}

std::string IEFileFormatGetExt(int32_t FileType, int32_t Index)
{
    const PIEFileFormatInfo e = IEFileFormatGetInfo(FileType);
    if (!e || Index < 0)
        return "";
    const std::string& list = e->Extensions;
    size_t start = 0;
    for (int32_t i = 0; start < list.size(); ++i) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        if (i == Index)
            return list.substr(start, end - start);
        start = end + 1;
    }
    return "";
}

int32_t IEFileFormatGetExtCount(int32_t FileType)
{
    int32_t n = 0;
    while (!IEFileFormatGetExt(FileType, n).empty())
        ++n;
    return n;
}

int32_t IEFileFormatAdd(const TIEFileFormatInfo& Info)
{
    auto e = std::make_unique<TIEFileFormatInfo>(Info);
    if (e->FullName.size() > MaxShortString)
        e->FullName.resize(MaxShortString);
    if (e->Extensions.size() > MaxShortString)
        e->Extensions.resize(MaxShortString);
    auto& list = Registry().Entries;
    list.push_back(std::move(e));
    return static_cast<int32_t>(list.size()) - 1;
}

void IEFileFormatRemove(int32_t FileType)
{
    TRegistry& r = Registry();
    for (auto it = r.Entries.begin(); it != r.Entries.end(); ++it) {
        if ((*it)->FileType == FileType) {
            r.Retired.push_back(std::move(*it));
            r.Entries.erase(it);
            return;
        }
    }
}

int32_t IEExtToFileFormat(std::string_view Extension)
{
    const PIEFileFormatInfo e = IEFileFormatGetInfo2(LowerCase(Extension));
    return e ? e->FileType : ioUnknown;
}

bool IEIsInternalFormat(std::string_view Extension)
{
    const PIEFileFormatInfo e = IEFileFormatGetInfo2(Extension);
    return e && e->InternalFormat;
}

bool IsKnownFormat(const std::string& FileName)
{
    const PIEFileFormatInfo e = IEFileFormatGetInfo2(ExtractFileExt(FileName));
    return e && e->ReadFunction;
}

bool IERegisterBuiltInCodec(int32_t FileType, TIEReadImageStream Read, TIEWriteImageStream Write)
{
    if (!IsBuiltInId(FileType))
        return false;
    TRegistry& r = Registry();
    r.Codecs[static_cast<size_t>(FileType)] = {Read, Write};
    if (const PIEFileFormatInfo e = IEFileFormatGetInfo(FileType)) {
        e->ReadFunction = Read;
        e->WriteFunction = Write;
    }
    if (FileType == ioGIF)
        IEUpdateGIFStatus();
    return true;
}

void IEUpdateGIFStatus()
{
    const PIEFileFormatInfo e = IEFileFormatGetInfo(ioGIF);
    if (!e)
        return;
    const TCodecSlot& c = Registry().Codecs[ioGIF];
    e->ReadFunction = DefGIF_LZWDECOMPFUNC ? c.Read : nullptr;
    e->WriteFunction = DefGIF_LZWCOMPFUNC ? c.Write : nullptr;
}

int32_t FindStreamFormat(TStream& Stream)
{
    int64_t pos = -1;
    try {
        pos = Stream.Position();
        const int32_t id = DetectAt(Stream);
        Stream.SetPosition(pos);
        return id;
    } catch (...) {
        try {
            if (pos >= 0)
                Stream.SetPosition(pos);
        } catch (...) {
        }
        return ioUnknown;
    }
}

int32_t FindFileFormat(const std::string& FileName, bool Verify)
{
    if (FileName.empty())
        return ioUnknown;
    int32_t result = ioUnknown;
    try {
        TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
        result = FindStreamFormat(f);
    } catch (...) {
        result = ioUnknown;
    }
    const PIEFileFormatInfo e = IEFileFormatGetInfo2(ExtractFileExt(FileName));
    // Camera raw files are TIFF containers.
    if (result == ioTIFF && e && e->FileType == ioRAW)
        result = ioRAW;
    if (Verify && result != ioUnknown) {
        if (!e)
            result = ioUnknown;
        else if (result == ioICO || result == ioCUR)
            result = e->FileType;  // icons and cursors share their layout
        else if (e->FileType != result)
            result = ioUnknown;
    }
    return result;
}

int32_t IEGetFileFramesCount(const std::string& FileName)
{
    const PIEFileFormatInfo e = IEFileFormatGetInfo2(ExtractFileExt(FileName));
    if (!e || e->FileType == ioAVI)
        return 0;
    int32_t (*counter)(const std::string&) = nullptr;
    switch (e->FileType) {
    case ioTIFF:
        counter = iegFrameCounters.EnumTIFFIm;
        break;
    case ioGIF:
        counter = iegFrameCounters.EnumGIFIm;
        break;
    case ioICO:
        counter = iegFrameCounters.EnumICOIm;
        break;
    case ioDCX:
        counter = iegFrameCounters.EnumDCXIm;
        break;
    default:
        break;
    }
    if (counter)
        return counter(FileName);
    return e->FileType != ioUnknown ? 1 : 0;
}

void IEIOInitialize()
{
    DefTEMPPATH.clear();
    TRegistry& r = Registry();
    r.FillBuiltIns();
    IEUpdateGIFStatus();
    iegTWainLogName.clear();
    IEConvertColorFunction = IEDefaultConvertColorFunction;
    iegEnableCMS = false;
    IEInstallFormatCodecs();
    IEInstallViewIO();
}

void IEIOFinalize()
{
    TRegistry& r = Registry();
    r.Entries.clear();
    r.Retired.clear();
    iegTWainLogFile.reset();
    iegTWainLogName.clear();
    DefTEMPPATH.clear();
}
