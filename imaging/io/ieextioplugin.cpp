/*
 * Makes formats from plug-in libraries available through the format registry. IEAddExtIOPlugin
 * loads a library once per format index, fills a TIEIOPlugin record with its exports, keeps the
 * record in a process-wide list and registers the probe, reader and writer adapters under the
 * record's id. Each adapter finds its record by id, fills a TCallbackContext with the stream, the
 * parameters and the progress event, and runs one plug-in operation inside a TPluginCall.
 * TPluginCall holds the format's lock and the plug-in context from Initialize to Finalize. The C
 * callbacks reach the TCallbackContext through the pointer the plug-in hands back, and an
 * exception they catch is raised only after the plug-in has returned.
 */
#include "imaging/io/ieextioplugin.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "imaging/codecs/camraw.h"
#include "imaging/codecs/ieexif.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/core/ieutils_streams.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio_registry.h"
#include "imaging/pixel/vivezuzproc_dib.h"
#include "platform/base/DynamicLibrary.h"
#include "platform/base/Files.h"
#include "platform/base/Streams.h"

namespace {

// Registration order; built and freed on the thread that adds the plug-ins.
std::vector<std::unique_ptr<TIEIOPlugin>>& Plugins()
{
    // A function-local static, created on first use; FormatId values are derived from its size,
    // and FreeExtIOPlugins empties it.
    static std::vector<std::unique_ptr<TIEIOPlugin>> list;
    return list;
}

// What the callbacks of one operation reach. An exception met inside a
// callback must not unwind through the plug-in's frames: it is kept and
// raised once the plug-in has returned.
struct TCallbackContext {
    TIEProgressEvent OnProgress;
    TObject* Sender = nullptr;
    TStream* Stream = nullptr;
    TIOParamsVals* Params = nullptr;  // none during a probe
    std::exception_ptr Failure;
};

TCallbackContext& Ctx(IEX_CallbackContext cb)
{
    // The pointer is the &Callbacks given to IEX_SetCallBacks in TPluginCall, so it is valid only
    // while that operation's TCallbackContext lives.
    return *static_cast<TCallbackContext*>(cb);
}

// Runs a callback's body; a failure is kept (the first one) and Fallback
// answered instead.
template <class F, class R>
R Guarded(IEX_CallbackContext cb, R Fallback, F body)
{
    TCallbackContext& c = Ctx(cb);
    // Once a failure is kept, every later callback skips its body and answers the fallback, so
    // reads report 0 bytes and the plug-in sees the stream end instead of further errors.
    if (c.Failure)
        return Fallback;
    try {
        return body(c);
    } catch (...) {
        c.Failure = std::current_exception();
        return Fallback;
    }
}

void CbProgress(intptr_t percent, IEX_CallbackContext cb)
{
    Guarded(cb, 0, [percent](TCallbackContext& c) {
        if (c.OnProgress)
            c.OnProgress(c.Sender, static_cast<int>(std::clamp<intptr_t>(percent, 0, 100)));
        return 0;
    });
}

intptr_t CbRead(void* buffer, intptr_t count, IEX_CallbackContext cb)
{
    return Guarded(cb, intptr_t(0), [=](TCallbackContext& c) -> intptr_t {
        // A null buffer or a count of 0 or less reads nothing and returns 0 without touching the
        // stream.
        return buffer && count > 0 ? static_cast<intptr_t>(c.Stream->Read(buffer, count)) : 0;
    });
}

intptr_t CbWrite(const void* buffer, intptr_t count, IEX_CallbackContext cb)
{
    return Guarded(cb, intptr_t(0), [=](TCallbackContext& c) -> intptr_t {
        return buffer && count > 0 ? static_cast<intptr_t>(c.Stream->Write(buffer, count)) : 0;
    });
}

void CbSetPosition(intptr_t position, IEX_CallbackContext cb)
{
    Guarded(cb, 0, [=](TCallbackContext& c) {
        c.Stream->SetPosition(position);
        return 0;
    });
}

intptr_t CbGetPosition(IEX_CallbackContext cb)
{
    return Guarded(cb, intptr_t(0), [](TCallbackContext& c) { return static_cast<intptr_t>(c.Stream->Position()); });
}

intptr_t CbGetSize(IEX_CallbackContext cb)
{
    return Guarded(cb, intptr_t(0), [](TCallbackContext& c) { return static_cast<intptr_t>(c.Stream->Size()); });
}

intptr_t CbGetParameter(const char* key, char* value, intptr_t valueSize, IEX_CallbackContext cb)
{
    return Guarded(cb, intptr_t(-1), [=](TCallbackContext& c) -> intptr_t {
        // -1 covers a probe, whose context has no Params, as well as unusable arguments; value is
        // then left alone.
        if (!c.Params || !key || !value || valueSize < 1)
            return -1;
        const std::string text = c.Params->GetProperty(key);
        // At most valueSize - 1 characters are copied, so the zero always fits. With the text "85"
        // and valueSize 2, value gets "8" and the result 2 tells the plug-in the text was cut.
        const size_t n = std::min(text.size(), static_cast<size_t>(valueSize) - 1);
        std::memcpy(value, text.data(), n);
        value[n] = '\0';
        return static_cast<intptr_t>(text.size());
    });
}

void CbSetParameter(const char* key, const char* value, IEX_CallbackContext cb)
{
    Guarded(cb, 0, [=](TCallbackContext& c) {
        if (c.Params && key && value)
            c.Params->SetProperty(key, value);
        return 0;
    });
}

// One operation on a plug-in format: its lock (unless thread-safe), a
// context from IEX_Initialize with the callbacks handed over, and
// IEX_Finalize and the unlock on the way out, also when an exception passes.
class TPluginCall {
public:
    TPluginCall(TIEIOPlugin& Plugin, TCallbackContext& Callbacks) : FPlugin(Plugin), FCallbacks(Callbacks)
    {
        // The lock is taken before Initialize and released after the destructor's Finalize, so a
        // format that is not thread-safe runs its whole sequence under it.
        if (Plugin.Lock)
            FLock = std::unique_lock<std::mutex>(*Plugin.Lock);
        FCtx = Plugin.Initialize(Plugin.Index);
        // The callbacks must be set before any Execute call; the last argument is what each
        // callback gets back.
        Plugin.SetCallBacks(FCtx, CbProgress, CbRead, CbWrite, CbSetPosition, CbGetPosition, CbGetSize,
                            CbGetParameter, CbSetParameter, &Callbacks);
    }
    // Finalize also runs when an exception leaves the scope. A kept callback failure is not raised
    // here, so callers must call Check or rethrow it themselves.
    ~TPluginCall() { FPlugin.Finalize(FCtx); }
    TPluginCall(const TPluginCall&) = delete;
    TPluginCall& operator=(const TPluginCall&) = delete;

    IEX_Context Context() const { return FCtx; }
    // An int32 info value; 0 when the plug-in has none.
    int32_t Int(intptr_t code) const
    {
        // memcpy reads the value without assuming that the plug-in's pointer is aligned for
        // int32_t.
        const void* p = FPlugin.GetInfo(FCtx, code);
        int32_t v = 0;
        if (p)
            std::memcpy(&v, p, sizeof v);
        return v;
    }
    // Raises what a callback met.
    void Check() const
    {
        if (FCallbacks.Failure)
            std::rethrow_exception(FCallbacks.Failure);
    }

private:
    TIEIOPlugin& FPlugin;
    TCallbackContext& FCallbacks;
    std::unique_lock<std::mutex> FLock;
    IEX_Context FCtx = nullptr;
};

bool ValidPixelFormat(int32_t f)
{
    // Only values strictly between ienull and IEPixelFormatCount pass, so the result can index
    // IEPixelFormatBitCount.
    return f > ienull && f < IEPixelFormatCount;
}

// BITSPERSAMPLE and SAMPLESPERPIXEL of a pixel format; others leave them.
void SetSampleLayout(TIOParamsVals& p, int32_t f)
{
    // Formats not listed here leave both fields at their earlier values.
    switch (f) {
    case ie1g: p.BITSPERSAMPLE = 1; p.SAMPLESPERPIXEL = 1; break;
    case ie8p:
    case ie8g: p.BITSPERSAMPLE = 8; p.SAMPLESPERPIXEL = 1; break;
    case ie16g: p.BITSPERSAMPLE = 16; p.SAMPLESPERPIXEL = 1; break;
    case ie24RGB: p.BITSPERSAMPLE = 8; p.SAMPLESPERPIXEL = 3; break;
    case ie32f: p.BITSPERSAMPLE = 32; p.SAMPLESPERPIXEL = 1; break;
    case ieCMYK: p.BITSPERSAMPLE = 8; p.SAMPLESPERPIXEL = 4; break;
    case ie48RGB: p.BITSPERSAMPLE = 16; p.SAMPLESPERPIXEL = 3; break;
    default: break;
    }
}

// The plug-in's rows (top-down, byte-padded, RGB order) into Target, which
// has the rows' size and format.
void CopyRowsIn(TIEBitmap& Target, const uint8_t* Rows, int32_t RowLen)
{
    const TIEPixelFormat f = Target.GetPixelFormat();
    const int32_t w = Target.GetWidth();
    // Target must already be allocated so that RowLen bytes fit in each scanline; write access is
    // held for the whole loop.
    TIEAccessScope access(&Target, iedWrite);
    for (int32_t y = 0; y < Target.GetHeight(); ++y) {
        auto* row = static_cast<uint8_t*>(Target.GetScanLine(y));
        std::memcpy(row, Rows + static_cast<size_t>(y) * static_cast<size_t>(RowLen), static_cast<size_t>(RowLen));
        // The plug-in's red-first 24-bit pixels are reordered in place into the bitmap's order.
        if (f == ie24RGB) {
            _BGR2RGB(reinterpret_cast<TRGB*>(row), w);
        } else if (f == ie48RGB) {
            // Each of the w x 3 16-bit words has its two bytes swapped, so a delivered 0x12 0x34
            // is stored as 0x34 0x12. Other formats are copied unchanged.
            for (int32_t i = 0; i < w * 3; ++i)
                std::swap(row[2 * i], row[2 * i + 1]);
        }
    }
}

// Step 5 of a read: the EXIF block inside the file, and the resolution it gives.
void ReadEmbeddedEXIF(TStream& s, int64_t start, TIOParamsVals& p)
{
    s.SetPosition(start);
    const int64_t at = IESearchEXIFInfo(s);
    if (at >= 0) {
        // The search's result is an offset from start, not an absolute position.
        s.SetPosition(start + at);
        if (IELoadEXIFFromTIFF(s, p)) {
            // EXIF resolution unit 3 means centimetres: 118 dots per centimetre becomes 299 dots
            // per inch after truncation.
            const double unit = p.EXIF_RESOLUTIONUNIT == 3 ? 2.54 : 1.0;
            p.SetDpiX(static_cast<int32_t>(p.EXIF_XRESOLUTION * unit));
            p.SetDpiY(static_cast<int32_t>(p.EXIF_YRESOLUTION * unit));
        }
    } else {
        // No TIFF-structured block: a camera's metadata heap, if the file has one.
        s.SetPosition(start);
        IECRWGetCIFFAsExif(s, p);
    }
    // Every path leaves the stream at start, where the plug-in begins decoding.
    s.SetPosition(start);
}

} // namespace

bool IEIsExtIOPluginLoaded(const std::string& FileName)
{
    // Only the name without its folder is compared, so a library with the same file name in
    // another folder counts as loaded.
    const std::string name = ExtractFileName(FileName);
    for (const auto& p : Plugins())
        if (ExtractFileName(p->FileName) == name)
            return true;
    return false;
}

TIEIOPlugin* FindExtIOPlugin(int32_t FormatId)
{
    for (const auto& p : Plugins())
        if (p->FormatId == FormatId)
            return p.get();
    return nullptr;
}

int32_t IEAddExtIOPlugin(const std::string& FileName)
{
    if (IEIsExtIOPluginLoaded(FileName))
        return 0;
    int32_t result = 0;
    // Each format index gets its own load of the library, and that format's record owns the
    // module.
    for (int32_t index = 0;; ++index) {
        void* module = LoadLibrary(FileName);
        if (!module)
            break;
        auto p = std::make_unique<TIEIOPlugin>();
        p->Module = module;
        auto sym = [module](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(GetProcAddress(module, name));
            return fn != nullptr;
        };
        // Using & instead of && runs every lookup, so every pointer field is assigned even after
        // one lookup fails.
        const bool complete = sym(p->ExecuteRead, "IEX_ExecuteRead") & sym(p->ExecuteWrite, "IEX_ExecuteWrite") &
                              sym(p->ExecuteTry, "IEX_ExecuteTry") & sym(p->AddParameter, "IEX_AddParameter") &
                              sym(p->SetCallBacks, "IEX_SetCallBacks") & sym(p->Initialize, "IEX_Initialize") &
                              sym(p->Finalize, "IEX_Finalize") & sym(p->GetInfo, "IEX_GetInfo") &
                              sym(p->SetInfo, "IEX_SetInfo");
        if (!complete) {
            // Only this round's load is released. Formats registered in earlier rounds stay, and
            // result keeps the last id.
            FreeLibrary(module);
            break;
        }
        // This context serves only the info reads below and is finalised after the entry is added.
        IEX_Context ctx = p->Initialize(index);
        auto info = [&](intptr_t code) { return p->GetInfo(ctx, code); };
        auto number = [&](intptr_t code) {
            int32_t v = 0;
            if (const void* at = info(code))
                std::memcpy(&v, at, sizeof v);
            return v;
        };
        auto text = [&](intptr_t code) {
            const auto* at = static_cast<const char*>(info(code));
            // strnlen bounds the read at 80 bytes, the ABI's limit on the text.
            return at ? std::string(at, strnlen(at, 80)) : std::string();
        };
        // Each format's own context answers the count, and the loop's end test uses the latest
        // answer.
        const int32_t count = number(IEX_INFO_FORMATCOUNT);
        // The id is ioUSER plus the number of records already listed: with two formats registered
        // before, the next one gets ioUSER + 2.
        p->FormatId = ioUSER + static_cast<int32_t>(Plugins().size());
        p->Index = index;
        p->FileName = FileName;
        p->Flags = number(IEX_INFO_FLAGS);
        TIEFileFormatInfo entry;
        entry.FileType = p->FormatId;
        entry.FullName = text(IEX_INFO_NAME);
        entry.Extensions = text(IEX_INFO_EXTENSIONS);
        entry.InternalFormat = false;
        entry.DialogPage = 0;
        // A format without the read flag gets no reader or probe, and one without the write flag
        // gets no writer.
        if (p->Flags & IEX_FLAG_READ) {
            entry.ReadFunction = ExtIOPluginRead;
            entry.TryFunction = ExtIOPluginTry;
        }
        if (p->Flags & IEX_FLAG_WRITE)
            entry.WriteFunction = ExtIOPluginWrite;
        // A format that is not thread-safe gets a mutex, which TPluginCall holds for each of its
        // operations.
        if (!(p->Flags & IEX_FLAG_THREADSAFE))
            p->Lock = std::make_unique<std::mutex>();
        result = p->FormatId;
        // The reference is taken before the move empties p; the record keeps its address inside
        // the list.
        TIEIOPlugin& added = *p;
        Plugins().push_back(std::move(p));
        IEFileFormatAdd(entry);
        // With a count of 3, rounds 0, 1 and 2 run, and the test below ends the loop after index
        // 2.
        added.Finalize(ctx);
        // Format 0 is registered whatever the count says; a count below 1
        // ends the loop there.
        if (index + 1 >= count)
            break;
    }
    return result;
}

bool ExtIOPluginTry(TStream& Stream, int32_t FileType)
{
    TIEIOPlugin* plugin = FindExtIOPlugin(FileType);
    if (!plugin)
        return false;
    // Params stays null, so during a probe the parameter callbacks answer -1 or do nothing.
    TCallbackContext callbacks;
    callbacks.Stream = &Stream;
    bool found;
    {
        // The inner scope finalises and unlocks before a callback failure is rethrown.
        TPluginCall call(*plugin, callbacks);
        found = plugin->ExecuteTry(call.Context()) != 0;
    }
    if (callbacks.Failure)
        std::rethrow_exception(callbacks.Failure);
    return found;
}

void ExtIOPluginRead(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress,
                     bool Preview)
{
    TIEIOPlugin* plugin = FindExtIOPlugin(Params.FILETYPE);
    if (!plugin)
        return;
    // The thumbnail pass and the EXIF search both return the stream to this position.
    const int64_t start = Stream.Position();
    if (Params.GETTHUMBNAIL) {
        if (Params.EXIF_THUMBNAIL)
            Params.EXIF_THUMBNAIL->FreeImage(true);
        // The nested call is a preview with GETTHUMBNAIL off, so it does not recurse again; the
        // flag is restored on both the normal and the exception path.
        Params.SetGetThumbnail(false);
        try {
            ExtIOPluginRead(Stream, Bitmap, Params, Progress, true);
        } catch (...) {
            Params.SetGetThumbnail(true);
            throw;
        }
        Params.SetGetThumbnail(true);
        // A thumbnail left by the preview pass becomes the result; otherwise the stream is rewound
        // and a full read follows.
        if (Params.EXIF_THUMBNAIL && !Params.EXIF_THUMBNAIL->IsEmpty()) {
            if (Bitmap)
                Bitmap->Assign(Params.EXIF_THUMBNAIL.get());
            return;
        }
        Stream.SetPosition(start);
    }

    // From here on, every callback and the EXIF search go through this buffered wrapper of Stream.
    TIEBufferedReadStream buffered(&Stream, 8192);
    // The abort flag starts cleared; only a full read that delivers no usable image sets it below.
    if (Progress.AbortFlag)
        *Progress.AbortFlag = false;
    TCallbackContext callbacks;
    callbacks.OnProgress = Progress.OnProgress;
    callbacks.Sender = Progress.Sender;
    callbacks.Stream = &buffered;
    callbacks.Params = &Params;
    {
        TPluginCall call(*plugin, callbacks);
        // The EXIF search runs under the plug-in's lock and before ExecuteRead, and it leaves the
        // stream at start.
        if (call.Int(IEX_INFO_SEARCHEXIF) != 0)
            ReadEmbeddedEXIF(buffered, start, Params);
        // Its result is ignored; success is judged from the info values read afterwards.
        plugin->ExecuteRead(call.Context(), Preview ? -1 : 0);
        // A callback failure is raised before any result is used, and unwinding finalises the
        // context.
        call.Check();

        const int32_t width = call.Int(IEX_INFO_WIDTH);
        const int32_t height = call.Int(IEX_INFO_HEIGHT);
        const int32_t format = call.Int(IEX_INFO_PIXELFORMAT);
        // The rows belong to the plug-in's context, so they are copied before this block ends and
        // Finalize runs.
        const auto* rows = static_cast<const uint8_t*>(plugin->GetInfo(call.Context(), IEX_INFO_ROWS));
        Params.WIDTH = width;
        Params.HEIGHT = height;
        SetSampleLayout(Params, format);
        Params.FreeColorMap();
        // A preview, or a read without a bitmap, stops here with only WIDTH, HEIGHT and the sample
        // layout set.
        if (Preview || !Bitmap)
            return;
        // A decode that delivers no image (a damaged file) or rows of a
        // format the library does not have is a failed read: the bitmap
        // stays as it was and the caller is told.
        if (!rows || width <= 0 || height <= 0 || !ValidPixelFormat(format)) {
            if (Progress.AbortFlag)
                *Progress.AbortFlag = true;
            return;
        }
        const auto pf = static_cast<TIEPixelFormat>(format);
        // The row length of the ABI block: width 10 at 1 bit gives ceil(10 / 8) = 2 bytes.
        const int32_t rowLen = IEBitmapRowLen(width, IEPixelFormatBitCount[pf], 8);
        // 1-bit and 24-bit images, and any format when the native pixel format is asked for, are
        // kept as delivered. Every other format is built in a temporary bitmap and converted to
        // 24-bit RGB.
        if (Params.ISNATIVEPIXELFORMAT || pf == ie1g || pf == ie24RGB) {
            Bitmap->Allocate(width, height, pf);
            CopyRowsIn(*Bitmap, rows, rowLen);
        } else {
            TIEBitmap delivered(width, height, pf);
            CopyRowsIn(delivered, rows, rowLen);
            Bitmap->Allocate(width, height, ie24RGB);
            Bitmap->CopyAndConvertFormat(&delivered);
        }
    }
}

void ExtIOPluginWrite(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress)
{
    TIEIOPlugin* plugin = FindExtIOPlugin(Params.FILETYPE);
    if (!plugin || !Bitmap)
        return;
    TCallbackContext callbacks;
    callbacks.OnProgress = Progress.OnProgress;
    callbacks.Sender = Progress.Sender;
    callbacks.Stream = &Stream;
    callbacks.Params = &Params;
    if (Progress.AbortFlag)
        *Progress.AbortFlag = false;
    int32_t width = Bitmap->GetWidth();
    int32_t height = Bitmap->GetHeight();
    const TIEPixelFormat pf = Bitmap->GetPixelFormat();
    // The ABI passes only the low 7 bits of the library's pixel format.
    int32_t format = pf & 0x7F;
    // The rows outlive the plug-in's context: they are handed over by address.
    const size_t rowLen = static_cast<size_t>(IEBitmapRowLen(width, IEPixelFormatBitCount[pf], 8));
    // A negative height counts as 0 rows and gives an empty block.
    std::vector<uint8_t> rows(rowLen * static_cast<size_t>(std::max(height, 0)));
    {
        TIEAccessScope access(Bitmap, iedRead);
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* dst = rows.data() + static_cast<size_t>(y) * rowLen;
            std::memcpy(dst, Bitmap->GetScanLine(y), rowLen);
            // Only the copy is reordered to red first; the bitmap keeps its own order.
            if (pf == ie24RGB)
                _BGR2RGB(reinterpret_cast<TRGB*>(dst), width);
            // The bits past the last pixel are whatever the bitmap held.
            else if (pf == ie1g && width % 8 != 0)
                dst[rowLen - 1] &= static_cast<uint8_t>(0xFF00u >> (width % 8));
        }
    }
    // call is declared after rows, width, height and format, so Finalize runs before any of them
    // is destroyed.
    TPluginCall call(*plugin, callbacks);
    plugin->SetInfo(call.Context(), IEX_INFO_WIDTH, &width);
    plugin->SetInfo(call.Context(), IEX_INFO_HEIGHT, &height);
    plugin->SetInfo(call.Context(), IEX_INFO_PIXELFORMAT, &format);
    plugin->SetInfo(call.Context(), IEX_INFO_ROWS, rows.data());
    plugin->ExecuteWrite(call.Context());
    // A callback failure is raised here; the writer's own result is ignored.
    call.Check();
}

void FreeExtIOPlugins()
{
    auto& list = Plugins();
    for (auto& p : list) {
        // Each format leaves the registry first; then its lock and module are released and the
        // record is freed.
        IEFileFormatRemove(p->FormatId);
        p->Lock.reset();
        FreeLibrary(p->Module);
        p.reset();
    }
    // The list now holds only nulls and is cleared, so ids assigned later start from ioUSER again.
    list.clear();
}
