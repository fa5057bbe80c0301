// Image transfers: the image information and the target bitmap, native,
// memory (strips) and file transfers, single images and pages.
#include <QFile>

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>

#include "imaging/acquire/imscan_context.h"
#include "imaging/codecs/bmpfilt.h"
#include "imaging/codecs/jpegfilt.h"
#include "imaging/codecs/pngfilt.h"
#include "imaging/codecs/tifffilt.h"
#include "imaging/core/vivezuzio_defs_temp.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/pixel/iebitmap_convert_rows.h"
#include "imaging/pixel/vivezuzproc_convert.h"
#include "imaging/pixel/vivezuzproc_dib.h"
#include "platform/base/Streams.h"
#include "platform/scan/TwainMemory.h"

namespace {

// Pages larger than this are refused as a source's error.
constexpr int64_t kMaxPixels = int64_t(1) << 28;
// Consecutive failed pages of a modeless acquisition before the pending
// transfers are reset.
constexpr int32_t kPageRetries = 3;
// Answers other than the defined ones, in a row, before a memory transfer
// gives up.
constexpr int kOtherAnswers = 1000;

// Grey levels as 0x00vvvvvv, for the table-driven row widening.
const uint32_t* GreyTable()
{
    // Built once, on the first call, as a function-local static; each entry repeats the grey byte
    // three times, so 0x80 gives 0x00808080.
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t v = 0; v < 256; ++v)
            t[v] = v * 0x010101u;
        return t;
    }();
    return table.data();
}

// Both ImageInfo, when it allocates, and IETW_CopyStrip, when it checks the target, use this
// mapping, so they agree on the bitmap's format. Without Native every depth but 1 becomes ie24RGB;
// with it 8, 16 and 48 bits keep their depth; 24 bits and unknown depths are always ie24RGB.
TIEPixelFormat FormatFor(int32_t BitsPerPixel, bool Native)
{
    switch (BitsPerPixel) {
    case 1: return ie1g;
    case 8: return Native ? ie8g : ie24RGB;
    case 16: return Native ? ie16g : ie24RGB;
    case 48: return Native ? ie48RGB : ie24RGB;
    default: return ie24RGB;
    }
}

// False when there is no progress record or it has no abort flag.
bool AbortRequested(const TIETWContext& C)
{
    return C.Progress && C.Progress->AbortFlag && C.Progress->AbortFlag->load();
}

void SetAbort(TIETWContext& C)
{
    if (C.Progress && C.Progress->AbortFlag)
        C.Progress->AbortFlag->store(true);
}

// Depths other than 1 to 8, 24 and 48 leave the sample fields as they were; the size and
// resolution are written in every case.
void WriteParams(TIOParamsVals* P, const TW_IMAGEINFO& Info, bool Native)
{
    if (!P)
        return;
    const int32_t bpp = Info.BitsPerPixel;
    if (bpp >= 1 && bpp <= 8) {
        P->BITSPERSAMPLE = bpp;
        P->SAMPLESPERPIXEL = 1;
    } else if (bpp == 24) {
        P->BITSPERSAMPLE = 8;
        P->SAMPLESPERPIXEL = 3;
    } else if (bpp == 48) {
        // What the bitmap holds: 16-bit samples natively, else 8-bit ones.
        P->BITSPERSAMPLE = Native ? 16 : 8;
        P->SAMPLESPERPIXEL = 3;
    }
    // Halves to the even neighbour.
    P->SetDpiX(int32_t(std::nearbyint(TwainFix32ToDouble(Info.XResolution))));
    P->SetDpiY(int32_t(std::nearbyint(TwainFix32ToDouble(Info.YResolution))));
    // Taken as the source reports them, so an image of undefined size stores negative values here
    // until the page is known.
    P->WIDTH = Info.ImageWidth;
    P->HEIGHT = Info.ImageLength;
    P->FreeColorMap();
}

// The image information before a transfer; sets up the target bitmap (for
// pages a new one).
bool ImageInfo(TIETWContext& C, bool Multi, TW_IMAGEINFO& Info, bool& Undefined)
{
    // Only the log prefix depends on Multi.
    const std::string name = Multi ? "IETW_XferReadyMulti.ImageInfo" : "IETW_XferReady.ImageInfo";
    IETW_Log(name);
    Undefined = false;
    try {
        // Cleared so any field the source leaves unset reads as zero.
        std::memset(&Info, 0, sizeof Info);
        // Without image information nothing can be sized, so the pending transfers are aborted and
        // the caller ends the run.
        if (!IETW_DS(C, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &Info)) {
            IETW_AbortAllPendingXfers(C);
            IETW_Log(name + " : not available!");
            return false;
        }
        // IETW_CopyStrip copies memory strips as plain uncompressed rows, so a pixel type past
        // RGB, planar data or compression switches the context to native transfer; file transfers
        // keep their mode because the file is decoded by its content. The switch stays for all
        // later images of this context.
        if (C.TransferMode != ietwFile && (Info.PixelType > TWPT_RGB || Info.Planar || Info.Compression != TWCP_NONE))
            C.TransferMode = ietwNative;
        // Pages get their parameters in IETW_XferReadyMulti, after the callback has seen the page.
        if (!Multi)
            WriteParams(dynamic_cast<TIOParamsVals*>(C.IOParams), Info, C.NativePixelFormat);
        // Each page gets a new bitmap owned by PageBitmap, with C.Bitmap pointing at it; the
        // multi-page loop destroys it after the callback.
        if (Multi) {
            C.PageBitmap = std::make_unique<TIEBitmap>();
            C.Bitmap = C.PageBitmap.get();
        }
        // A negative width or length means the size is not yet known: nothing is allocated, and
        // MemoryTransfer keeps the strips and asks again once the transfer is done.
        if (Info.ImageWidth < 0 || Info.ImageLength < 0) {
            Undefined = true;
            return true;
        }
        // Zero area fails, and so does an area above 2^28 pixels; 20000 by 20000 is 400 million,
        // which is more than 268,435,456, so it is refused.
        if (Info.ImageWidth == 0 || Info.ImageLength == 0 ||
            int64_t(Info.ImageWidth) * int64_t(Info.ImageLength) > kMaxPixels) {
            IETW_AbortAllPendingXfers(C);
            return false;
        }
        // Pages without native pixel format are either ie1g (1 bit) or ie24RGB; otherwise
        // FormatFor decides.
        const TIEPixelFormat pf = Multi && !C.NativePixelFormat ? (Info.BitsPerPixel == 1 ? ie1g : ie24RGB)
                                                                : FormatFor(Info.BitsPerPixel, C.NativePixelFormat);
        // The bitmap is reallocated only when its size or format differs, and nothing is allocated
        // when there is no bitmap.
        if (C.Bitmap && (C.Bitmap->GetWidth() != Info.ImageWidth || C.Bitmap->GetHeight() != Info.ImageLength ||
                         C.Bitmap->GetPixelFormat() != pf))
            C.Bitmap->Allocate(Info.ImageWidth, Info.ImageLength, pf);
        IETW_Log("  " + name + " : end");
        return true;
    } catch (...) {
        // Any exception ends the acquisition like a missing image information.
        IETW_Log("  " + name + " : exception!");
        IETW_AbortAllPendingXfers(C);
        return false;
    }
}

// Cancel stops the loop and leaves state 7, so the transfer is still ended with MSG_ENDXFER;
// failure goes back to state 6 with the source ready for the next image. With the source's
// interface hidden, either outcome also sets Done.
void FailedTransfer(TIETWContext& C, const std::string& Name, bool Cancel)
{
    if (Cancel) {
        IETW_Log("  " + Name + " : TWRC_CANCEL");
        C.StopLoop = true;
        C.State = 7;
    } else {
        IETW_Log("  " + Name + " : TWRC_FAILURE");
        C.State = 6;
    }
    if (C.HideUI)
        C.Done = true;
}

// The source hands over a DIB in a global handle. On success it is copied into the bitmap, and the
// handle is freed whatever the copy's outcome. Acquired, once true, stays true.
bool NativeTransfer(TIETWContext& C, const std::string& Name)
{
    IETW_Log("  " + Name + " : Native transfer mode");
    TW_HANDLE dib = nullptr;
    // The call's result is not used; the outcome is read from the return code the call leaves in
    // the context.
    IETW_DS(C, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
    switch (C.ReturnCode) {
    case TWRC_XFERDONE: {
        IETW_Log("  " + Name + " : TWRC_XFERDONE");
        const void* p = scan::GlobalLock(dib);
        const bool ok = p && C.Bitmap && _CopyDIB2BitmapEx(p, scan::GlobalSize(dib), C.Bitmap) != 0;
        scan::GlobalFree(dib);
        C.State = 7;
        C.Acquired = C.Acquired || ok;
        return ok;
    }
    case TWRC_FAILURE: FailedTransfer(C, Name, false); return false;
    case TWRC_CANCEL: FailedTransfer(C, Name, true); return false;
    // Any other code returns to state 6 with nothing acquired.
    default: C.State = 6; return false;
    }
}

// Reads a transferred file by its content.
bool LoadByContent(const std::string& File, TIEBitmap* Bitmap)
{
    // The reader is chosen by the first bytes, not by the format negotiated for the transfer; a
    // file shorter than a signature, or with no known one, fails.
    if (!Bitmap)
        return false;
    try {
        TFileStream s(File, fmOpenRead);
        uint8_t head[8] = {};
        const int64_t n = s.Read(head, sizeof head);
        // Rewound so the chosen reader starts at the header it needs.
        s.SetPosition(0);
        TIOParamsVals params;
        // The readers report a failed decode through this flag, so the load counts as done only
        // while it stays false.
        std::atomic<bool> aborted{false};
        TProgressRec progress;
        progress.AbortFlag = &aborted;
        if (n >= 2 && head[0] == 'B' && head[1] == 'M')
            BMPReadImageStream(s, Bitmap, params, progress, false);
        else if (n >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0)
            PNGReadImageStream(s, Bitmap, params, progress, false);
        else if (n >= 2 && head[0] == 0xFF && head[1] == 0xD8)
            JpegReadImageStream(s, Bitmap, params, progress, false);
        else if (n >= 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0))
            TIFFReadImageStream(s, Bitmap, params, progress, false);
        else
            return false;
        return !aborted.load();
    } catch (...) {
        return false;
    }
}

bool FileTransfer(TIETWContext& C, const std::string& Name)
{
    IETW_Log("  " + Name + " : File transfer mode");
    TW_SETUPFILEXFER setup{};
    IETW_DS(C, DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &setup);
    // A file of our own, made with a name nobody else can take.
    std::string folder = DefTEMPPATH;
    // An empty configured path falls back to TMPDIR, then to /tmp.
    if (folder.empty()) {
        const char* t = getenv("TMPDIR");
        folder = t && *t ? t : "/tmp";
    }
    if (folder.back() != '/')
        folder += '/';
    // mkstemps replaces the six X characters and keeps the four-character suffix; it creates the
    // file exclusively, so the name is ours alone. The suffix stays .bmp whatever the format,
    // since the content decides how it is read.
    std::string path = folder + "vivezuztwainXXXXXX.bmp";
    const int fd = mkstemps(path.data(), 4);
    // The path and its terminating zero must fit FileName, so a path of exactly sizeof FileName
    // characters already fails; a file that was created is removed again.
    if (fd < 0 || path.size() >= sizeof setup.FileName) {
        if (fd >= 0) {
            close(fd);
            unlink(path.c_str());
        }
        FailedTransfer(C, Name, false);
        return false;
    }
    // Only the name is passed on; the source writes the file itself.
    close(fd);
    std::memset(setup.FileName, 0, sizeof setup.FileName);
    std::memcpy(setup.FileName, path.data(), path.size());
    // A format other than the four that LoadByContent reads is replaced by BMP.
    if (setup.Format != TWFF_TIFF && setup.Format != TWFF_BMP && setup.Format != TWFF_JFIF && setup.Format != TWFF_PNG)
        setup.Format = TWFF_BMP;
    setup.VRefNum = 0;
    IETW_DS(C, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup);
    // The transfer itself carries no data pointer; the image arrives in the named file.
    IETW_DS(C, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
    bool ok = false;
    switch (C.ReturnCode) {
    case TWRC_XFERDONE:
        IETW_Log("  " + Name + " : TWRC_XFERDONE");
        ok = LoadByContent(path, C.Bitmap);
        C.State = 7;
        C.Acquired = C.Acquired || ok;
        break;
    case TWRC_FAILURE: FailedTransfer(C, Name, false); break;
    case TWRC_CANCEL: FailedTransfer(C, Name, true); break;
    default: C.State = 6; break;
    }
    // The temporary file is removed in every outcome.
    unlink(path.c_str());
    return ok;
}

// A strip kept with its descriptor while the image size is undefined, and copied in once ImageInfo
// reports the size.
struct KeptStrip {
    TW_IMAGEMEMXFER Strip;
    std::vector<uint8_t> Bytes;
};

// Asks the source for strips until it reports the image done, fails, cancels or keeps giving other
// answers; each strip is copied into the bitmap, or kept while the size is undefined.
bool MemoryTransfer(TIETWContext& C, const std::string& Name, TW_IMAGEINFO& Info, bool Undefined, bool Multi)
{
    IETW_Log("  " + Name + " : buffered transfer mode");
    std::vector<KeptStrip> kept;
    // Percent per row: 2000 rows give 0.05. It stays 0 without a progress record or with an
    // undefined length.
    const double perRow = C.Progress && Info.ImageLength > 0 ? 100.0 / Info.ImageLength : 0;
    TW_SETUPMEMXFER setup{};
    IETW_Log(IETW_DS(C, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) ? "  " + Name + " : DAT_SETUPMEMXFER Ok"
                                                                        : "  " + Name + " : DAT_SETUPMEMXFER FAILED!");
    // The source's preferred size, 64 KiB when it gives none, limited to between 1 byte and 64
    // MiB; this one buffer is reused for every strip.
    const size_t preferred = std::clamp<size_t>(setup.Preferred ? setup.Preferred : 65536, 1, size_t(1) << 26);
    TW_HANDLE block = scan::GlobalAlloc(preferred);
    auto* memory = static_cast<uint8_t*>(scan::GlobalLock(block));
    if (!memory) {
        FailedTransfer(C, Name, false);
        return false;
    }
    // The buffer goes to the source either as a handle or as a locked pointer; the bytes are
    // always read through the pointer.
    const bool handle = C.Params->GetUseMemoryHandle();
    bool ok = false;
    bool first = true;
    int64_t yBase = 0;
    int others = 0;
    for (;;) {
        TW_IMAGEMEMXFER x;
        // Fields are reset on every request so the source fills each one; the application owns the
        // memory.
        x.Compression = 0xFFFF;
        x.BytesPerRow = x.Columns = x.Rows = x.XOffset = x.YOffset = x.BytesWritten = TWON_DONTCARE32;
        x.Memory.Length = uint32_t(preferred);
        x.Memory.Flags = TWMF_APPOWNS | (handle ? TWMF_HANDLE : TWMF_POINTER);
        x.Memory.TheMem = handle ? block : memory;
        const bool called = IETW_DS(C, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
        // XFERDONE is logged as a success even when the call itself reports otherwise.
        IETW_Log(called || C.ReturnCode == TWRC_XFERDONE ? "  " + Name + " : DAT_IMAGEMEMXFER Ok"
                                                         : "  " + Name + " : DAT_IMAGEMEMXFER FAILED! (image terminated?)");
        const uint16_t rc = C.ReturnCode;
        if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) {
            others = 0;
            IETW_Log("  " + Name + (rc == TWRC_SUCCESS ? " : TWRC_SUCCESS begin" : " : TWRC_XFERDONE begin"));
            // For pages the first strip's offset becomes the origin: if the first YOffset is 100,
            // a strip at 164 lands at row 64.
            if (Multi && first)
                yBase = x.YOffset;
            first = false;
            if (Undefined) {
                // No more is kept than the source wrote or the buffer holds.
                const size_t n = std::min<size_t>(x.BytesWritten, preferred);
                kept.push_back({x, std::vector<uint8_t>(memory, memory + n)});
            } else {
                IETW_CopyStrip(C.Bitmap, Info.BitsPerPixel, C.NativePixelFormat, x, memory, preferred, yBase);
            }
            // The last strip: the caption goes to the page or to the image's FILENAME, and the
            // image counts as acquired.
            if (rc == TWRC_XFERDONE) {
                std::string caption;
                if (!IETW_GetCapText(C, CAP_CAPTION, caption))
                    caption.clear();
                if (Multi)
                    C.PageCaption = caption;
                else if (auto* p = dynamic_cast<TIOParamsVals*>(C.IOParams))
                    p->FILENAME = caption;
                C.State = 7;
                ok = true;
                C.Acquired = true;
                // With an undefined size the transfer is ended first (state 6 when more images are
                // pending, else 5); ImageInfo then gives the real size and allocates, and the kept
                // strips are copied in. If the size is still unknown the result is false.
                if (Undefined) {
                    if (C.State == 7 && IETW_DS(C, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &C.PendingXfers))
                        C.State = C.PendingXfers.Count != 0 ? 6 : 5;
                    bool again = false;
                    if (ImageInfo(C, Multi, Info, again) && !again)
                        for (const KeptStrip& k : kept)
                            IETW_CopyStrip(C.Bitmap, Info.BitsPerPixel, C.NativePixelFormat, k.Strip, k.Bytes.data(),
                                           k.Bytes.size(), yBase);
                    else
                        ok = false;
                }
                break;
            }
            IETW_Log("  " + Name + " : TWRC_SUCCESS or TWRC_XFERDONE end");
        } else if (rc == TWRC_FAILURE) {
            FailedTransfer(C, Name, false);
            if (Multi)
                SetAbort(C);
            break;
        } else if (rc == TWRC_CANCEL) {
            FailedTransfer(C, Name, true);
            break;
        } else if (++others > kOtherAnswers) {
            // Only after more than 1000 answers in a row that are neither success, done, failure
            // nor cancel; a success resets the count.
            C.State = 6;
            break;
        }
        // The progress step.
        if (C.Progress && C.Progress->OnProgress && x.YOffset != TWON_DONTCARE32 && x.Rows != TWON_DONTCARE32)
            C.Progress->OnProgress(C.Progress->Sender, int32_t((int64_t(x.YOffset) - yBase + x.Rows) * perRow));
        // Only single images stop here on the abort flag, in state 7; pages check it in
        // IETW_XferReadyMulti before each page.
        if (!Multi && AbortRequested(C)) {
            C.State = 7;
            if (C.HideUI)
                C.Done = true;
            break;
        }
    }
    // The buffer is released on every exit from the loop.
    scan::GlobalUnlock(block);
    scan::GlobalFree(block);
    return ok;
}

bool Transfer(TIETWContext& C, const std::string& Name, TW_IMAGEINFO& Info, bool Undefined, bool Multi)
{
    // A page of undefined size gets its bitmap now for the transfers that
    // size it themselves.
    if (Undefined && !C.Bitmap && Multi) {
        C.PageBitmap = std::make_unique<TIEBitmap>();
        C.Bitmap = C.PageBitmap.get();
    }
    // Native is used for any mode other than memory or file.
    switch (C.TransferMode) {
    case ietwMemory: return MemoryTransfer(C, Name, Info, Undefined, Multi);
    case ietwFile: return FileTransfer(C, Name);
    default: return NativeTransfer(C, Name);
    }
}

}  // namespace

// Copies one strip of rows into the bitmap, clipped to the bitmap's size and to the bytes
// available. Nothing is copied when the bitmap's format differs from FormatFor's, or for a depth
// other than 1, 8, 16, 24 or 48 bits.
void IETW_CopyStrip(TIEBitmap* Bitmap, int32_t BitsPerPixel, bool NativePixelFormat, const TW_IMAGEMEMXFER& Strip,
                    const uint8_t* Data, size_t DataLen, int64_t YBase)
{
    IETW_Log("CopyBuffer compression=" + std::to_string(Strip.Compression) + " BytesPerRow=" +
             std::to_string(Strip.BytesPerRow) + " Columns=" + std::to_string(Strip.Columns) + " Rows=" +
             std::to_string(Strip.Rows) + " XOffset=" + std::to_string(Strip.XOffset) + " YOffset=" +
             std::to_string(Strip.YOffset) + " BytesWritten=" + std::to_string(Strip.BytesWritten));
    if (!Bitmap || !Data)
        return;
    const TIEPixelFormat want = FormatFor(BitsPerPixel, NativePixelFormat);
    int64_t sourceBytes;  // per pixel, 1-bit counted apart
    switch (BitsPerPixel) {
    case 1: sourceBytes = 0; break;
    case 8: sourceBytes = 1; break;
    case 16: sourceBytes = 2; break;
    case 24: sourceBytes = 3; break;
    case 48: sourceBytes = 6; break;
    default: return;
    }
    if (Bitmap->GetPixelFormat() != want)
        return;
    const int64_t width = Bitmap->GetWidth(), height = Bitmap->GetHeight();
    const int64_t bpr = Strip.BytesPerRow;
    const int64_t x0 = Strip.XOffset;
    // Needs a positive row length, a first column inside the bitmap and a known row count.
    if (bpr <= 0 || x0 >= width || Strip.Rows == TWON_DONTCARE32)
        return;
    // Columns within the bitmap and within a source row.
    int64_t cols = std::min<int64_t>(Strip.Columns, width - x0);
    // For 24 bits, 1000 columns at offset 0 into a bitmap 800 wide with 2400-byte rows gives 800;
    // 1-bit rows of 100 bytes allow at most 800 columns.
    cols = std::min(cols, sourceBytes ? bpr / sourceBytes : bpr * 8);
    if (cols <= 0)
        return;
    // Bytes needed per source row: 13 one-bit columns need 2 bytes.
    const int64_t need = sourceBytes ? cols * sourceBytes : (cols + 7) / 8;
    // A row whose bytes do not all lie within this limit ends the copy.
    const size_t avail = std::min<size_t>(DataLen, Strip.BytesWritten);
    for (int64_t r = 0; r < int64_t(Strip.Rows); ++r) {
        // Rows above the origin are skipped and rows past the bitmap's end stop the copy.
        const int64_t y = int64_t(Strip.YOffset) - YBase + r;
        if (y < 0)
            continue;
        if (y >= height)
            break;
        const uint64_t offset = uint64_t(r) * uint64_t(bpr);
        if (offset + uint64_t(need) > avail)
            break;
        const uint8_t* src = Data + offset;
        auto* dst = static_cast<uint8_t*>(Bitmap->GetScanLine(int32_t(y)));
        switch (BitsPerPixel) {
        case 1: _CopyBits(dst, src, int32_t(x0), 0, int32_t(cols), int32_t(need)); break;
        case 8:
            // Native 8 bits copy grey bytes as they are; otherwise IEPaletteRow8 widens through
            // the grey table, and the loop repeats each remaining byte three times from the count
            // it returns.
            if (NativePixelFormat) {
                std::memcpy(dst + x0, src, size_t(cols));
            } else {
                uint8_t* d = dst + x0 * 3;
                for (int64_t i = IEPaletteRow8(src, d, int32_t(cols), GreyTable()); i < cols; ++i)
                    std::memset(d + i * 3, src[i], 3);
            }
            break;
        // Native 16 bits copy the samples; otherwise the second byte of each two-byte sample
        // becomes a grey RGB pixel.
        case 16:
            if (NativePixelFormat)
                std::memcpy(dst + x0 * 2, src, size_t(cols) * 2);
            else
                for (int64_t i = 0; i < cols; ++i)
                    std::memset(dst + (x0 + i) * 3, src[i * 2 + 1], 3);
            break;
        // The source's RGB order is swapped into the bitmap's blue-first order.
        case 24: IESwapRedBlueRow24(src, dst + x0 * 3, int32_t(cols)); break;
        case 48:
            // Native 48 bits copy the samples; otherwise the loop finishes from the count
            // IEHighBytesRow48 returns, taking bytes 5, 3 and 1 of each six-byte pixel into the
            // three bitmap bytes.
            if (NativePixelFormat)
                std::memcpy(dst + x0 * 6, src, size_t(cols) * 6);
            else
                for (int64_t i = IEHighBytesRow48(src, dst + x0 * 3, int32_t(cols)); i < cols; ++i) {
                    dst[(x0 + i) * 3] = src[i * 6 + 5];
                    dst[(x0 + i) * 3 + 1] = src[i * 6 + 3];
                    dst[(x0 + i) * 3 + 2] = src[i * 6 + 1];
                }
            break;
        }
    }
    IETW_Log("CopyBuffer : Ok");
}

// Transfers a single image into C.Bitmap. Whether or not the transfer succeeds, the loop is
// stopped afterwards and any pending transfers are aborted, so only one image is taken.
void IETW_XferReady(TIETWContext& C)
{
    IETW_Log("IETW_XferReady");
    TW_IMAGEINFO info;
    bool undefined = false;
    if (!ImageInfo(C, false, info, undefined)) {
        C.Done = true;
        IETW_Log("IETW_XferReady : ABORTED, image info not available!");
        return;
    }
    Transfer(C, "IETW_XferReady", info, undefined, false);
    C.StopLoop = true;
    IETW_AbortAllPendingXfers(C);
    IETW_Log("  IETW_XferReady : end");
}

void IETW_XferReadyMulti(TIETWContext& C)
{
    IETW_Log("IETW_XferReadyMulti");
    // The caption is cleared so a page without one does not inherit the last page's.
    C.PageCaption.clear();
    for (;;) {
        IETW_Log("  IETW_XferReadyMulti : getting another image");
        // The abort flag is honoured between pages; within a page only a failed memory transfer
        // sets it.
        if (AbortRequested(C)) {
            IETW_AbortAllPendingXfers(C);
            break;
        }
        TW_IMAGEINFO info;
        bool undefined = false;
        // Each page starts without a bitmap, and ImageInfo creates a new one.
        C.Bitmap = nullptr;
        C.PageBitmap.reset();
        if (!ImageInfo(C, true, info, undefined)) {
            IETW_Log("IETW_XferReadyMulti : ABORTED, image info not available!");
            C.Done = true;
            break;
        }
        const bool ok = Transfer(C, "IETW_XferReadyMulti", info, undefined, true);
        if (ok && C.Bitmap) {
            // Failures are counted over consecutive pages: the fourth in a row (more than
            // kPageRetries) while in state 6 aborts the pending transfers, and any successful page
            // resets the count.
            C.FailedPages = 0;
            // With InvertedBlackWhite set, 1-bit pages are inverted before the callback sees them.
            if (C.Bitmap->GetPixelFormat() == ie1g && C.InvertedBlackWhite)
                _Negative1BitEx(C.Bitmap);
            // Only a page that arrived reaches the callback.
            if (C.CallBack)
                C.CallBack(C.Bitmap, C.IOParams);
            // The parameters are rewritten after the callback from the page itself; only depths 1
            // to 8 and 24 set the sample fields here.
            if (auto* p = dynamic_cast<TIOParamsVals*>(C.IOParams)) {
                const int32_t bpp = info.BitsPerPixel;
                if (bpp >= 1 && bpp <= 8) {
                    p->BITSPERSAMPLE = bpp;
                    p->SAMPLESPERPIXEL = 1;
                } else if (bpp == 24) {
                    p->BITSPERSAMPLE = 8;
                    p->SAMPLESPERPIXEL = 3;
                }
                p->SetDpiX(int32_t(std::nearbyint(TwainFix32ToDouble(info.XResolution))));
                p->SetDpiY(int32_t(std::nearbyint(TwainFix32ToDouble(info.YResolution))));
                p->WIDTH = C.Bitmap->GetWidth();
                p->HEIGHT = C.Bitmap->GetHeight();
                p->FreeColorMap();
                p->FILENAME = C.PageCaption;
            }
        } else if (++C.FailedPages > kPageRetries && C.State == 6) {
            // A page that keeps failing ends the batch.
            IETW_AbortAllPendingXfers(C);
        }
        // The page bitmap is destroyed here, so a callback must copy whatever it keeps.
        C.Bitmap = nullptr;
        C.PageBitmap.reset();
        // A transfer left in state 7 is ended; the pending count then chooses state 6 for another
        // page or 5 for none.
        if (C.State == 7 && IETW_DS(C, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &C.PendingXfers))
            C.State = C.PendingXfers.Count != 0 ? 6 : 5;
        // Any state other than 6 ends the batch.
        if (C.State != 6) {
            C.StopLoop = true;
            IETW_AbortAllPendingXfers(C);
            IETW_Log("  IETW_XferReadyMulti : end");
            break;
        }
    }
}
