// TIEBitmap: state, allocation and the choice between memory and a temporary
// file, rows, wrapping of caller's storage, alpha channel and palette.
#include "imaging/core/iebitmap.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>

#include "imaging/core/iefilebuffer.h"
#include "imaging/core/ieinit.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/core/ieutils_streams.h"
#include "imaging/core/ieutils_values.h"
#include "platform/base/SystemInfo.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SystemInfo.h"
#include "platform/gui/Graphics.h"

namespace {

// Builds the "width x height" text used in error messages, e.g. "640 x 480".
std::string SizeText(int32_t width, int32_t height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

// The release must mirror how AllocateImage obtained the block: a nonzero PixelBytes means the
// pixel allocator with that same size, otherwise the system free for iemaSystem, otherwise
// delete[].
void TIEBlockFree::operator()(uint8_t* p) const
{
    if (PixelBytes) {
        TPixelAllocator<uint8_t>().deallocate(p, PixelBytes);
    } else if (Allocator == iemaSystem) {
        void* v = p;
        IESystemFree(v);
    } else {
        delete[] p;
    }
}

// --- construction ------------------------------------------------------------

TIEBitmap::TIEBitmap()
{
    Init();
}

TIEBitmap::TIEBitmap(int32_t width, int32_t height, TIEPixelFormat format)
{
    Init();
    Allocate(width, height, format);
}

TIEBitmap::TIEBitmap(int32_t width, int32_t height, TIELocation location)
{
    Init();
    // Set before Allocate so the fresh bitmap built there inherits the flag; a framework-bitmap
    // location is turned into memory, so alpha planes are always plain 8-bit gray buffers filled
    // with 255.
    IsAlphaChannel = true;
    FLocation = location == ieTBitmap ? ieMemory : location;
    Allocate(width, height, ie8g);
    Fill(255);
}

TIEBitmap::TIEBitmap(TBare) : MinFileSize(0)
{
    FFileBuffer = std::make_unique<TIEFileBuffer>();
}

TIEBitmap::~TIEBitmap()
{
    FreeImage(true);
}

void TIEBitmap::Init()
{
    // -1 selects automatic sizing: with 200 MB free the threshold becomes 100 MB; with nothing
    // reported free it falls back to 33554432 bytes.
    if (IEDefMinFileSize == -1) {
        // Half the free memory; IEGetFreeMemory is already clamped to 31 bits.
        int64_t half = static_cast<int64_t>(IEGetFreeMemory()) / 2;
        MinFileSize = half == 0 ? 33554432 : static_cast<int32_t>(half);
    } else {
        MinFileSize = IEDefMinFileSize;
    }
    FFileBuffer = std::make_unique<TIEFileBuffer>();
}

// --- storage -----------------------------------------------------------------

void TIEBitmap::RecomputeLayout()
{
    FBitCount = IEPixelFormatBitCount[FPixelFormat];
    FChannelCount = IEPixelFormatChannelCount[FPixelFormat];
    // The row length depends on width, bits per pixel and the alignment, which must be 8, 16 or
    // 32.
    FRowLen = IEBitmapRowLen(FWidth, FBitCount, FBitAlignment);
}

void TIEBitmap::Allocate(int32_t width, int32_t height, TIEPixelFormat format)
{
    // A caller's framework bitmap cannot be swapped out, so it is reformatted in place, and any
    // existing alpha plane is dropped rather than resized.
    if (FBitmapIsCallers && FBitmap) {
        // The caller's framework bitmap is resized and reformatted in place.
        if (FLocation == ieTBitmap)
            CheckTBitmapFormat(format);
        FAlphaChannel.reset();
        FWidth = width;
        FHeight = height;
        FPixelFormat = format;
        AllocateImage();
        return;
    }
    // Built aside and handed over only when it succeeded, so a failed
    // allocation leaves this bitmap as it was.
    TIEBitmap fresh(TBare::Bare);
    // Every setting that shapes storage is copied first, so AllocateImage in the scratch bitmap
    // decides exactly as this bitmap would.
    fresh.FLocation = FLocation;
    fresh.MinFileSize = MinFileSize;
    fresh.MemoryAllocator = MemoryAllocator;
    fresh.FBitAlignment = FBitAlignment;
    fresh.IsAlphaChannel = IsAlphaChannel;
    fresh.DitherMethod = DitherMethod;
    fresh.FWidth = width;
    fresh.FHeight = height;
    fresh.FPixelFormat = format;
    fresh.AllocateImage();
    // Frees this bitmap's old image and alpha plane only now, after the new storage exists.
    fresh.SwitchTo(this);
}

void TIEBitmap::CheckTBitmapFormat(TIEPixelFormat format) const
{
    switch (format) {
    case ie32f:
        throw Exception("ie32f pixel format not allowed when Location=ieTBitmap");
    case ieCMYK:
        throw Exception("ieCMYK pixel format not allowed when Location=ieTBitmap");
    case ie48RGB:
        throw Exception("ieRGB48 pixel format not allowed when Location=ieTBitmap");
    case ieCIELab:
        throw Exception("ieCIELab pixel format not allowed when Location=ieTBitmap");
    default:
        break;
    }
}

void TIEBitmap::AllocateImage()
{
    // A zero or negative size, or no format, quietly allocates nothing and leaves the layout
    // fields untouched.
    if (FWidth <= 0 || FHeight <= 0 || FPixelFormat == ienull)
        return;
    const int32_t bits = IEPixelFormatBitCount[FPixelFormat];
    // Guards the row length arithmetic: width times bits plus 31 padding bits must fit in 31 bits;
    // for example 50,000,000 pixels at 48 bits overflows.
    if (static_cast<int64_t>(FWidth) * bits + 31 > std::numeric_limits<int32_t>::max())
        throw EOutOfMemory("Image too large: " + SizeText(FWidth, FHeight));
    if (FBitAlignment != 8 && FBitAlignment != 16 && FBitAlignment != 32)
        throw EInvalidArgument("Invalid bit alignment " + std::to_string(FBitAlignment));

    if (FLocation == ieTBitmap) {
        CheckTBitmapFormat(FPixelFormat);
        // An existing palette is kept, so reformatting a framework bitmap to ie8p does not lose
        // colours already set.
        if (FPixelFormat == ie8p && !FPalette)
            FPalette.reset(new TRGB[256]());
        AllocateTBitmapStorage();
        FPaletteLen = FPixelFormat == ie8p ? 256 : 0;
        Full = false;
        return;
    }

    const int32_t rowLen = IEBitmapRowLen(FWidth, bits, FBitAlignment);
    const int64_t size = static_cast<int64_t>(rowLen) * FHeight;
    // A new palette is zeroed so that renders and saved files do not depend
    // on what the heap held.
    std::unique_ptr<TRGB[]> palette;
    if (FPixelFormat == ie8p)
        palette.reset(new TRGB[256]());

    // MinFileSize is a threshold in both directions: with 32 MiB, a 3,000,000-byte image requested
    // on file stays in memory, while a 40 MiB image requested in memory goes to a temporary file.
    TIELocation location = FLocation;
    if (location == ieFile && size < MinFileSize)
        location = ieMemory;
    else if (location == ieMemory && size > MinFileSize)
        location = ieFile;
    // If the temporary file cannot be created, the image falls back to memory instead of failing.
    if (location == ieFile && !FFileBuffer->AllocateFile(size, "IMG"))
        location = ieMemory;

    if (location == ieMemory) {
        // Refused before asking: a block larger than memory and swap together
        // cannot be used even where the system would promise it.
        const int64_t total = size + 32;
        const int64_t limit = TotalVirtualMemory();
        // A limit of zero or less means the total is unknown, and only the size_t range is
        // checked.
        if (static_cast<uint64_t>(total) > std::numeric_limits<size_t>::max() || (limit > 0 && total > limit))
            throw EOutOfMemory("Out of memory: a " + SizeText(FWidth, FHeight) + " image needs " +
                               std::to_string(size) + " bytes");
        // A screen-sized image takes a large pixel block: a fresh heap block
        // would fault in page by page on every capture.
        const size_t pixelBytes =
            MemoryAllocator == iemaVCL && static_cast<size_t>(total) >= kLargeBlockMin ? static_cast<size_t>(total) : 0;
        uint8_t* block = nullptr;
        if (pixelBytes) {
            try {
                block = TPixelAllocator<uint8_t>().allocate(pixelBytes);
            } catch (const std::bad_alloc&) {
                block = nullptr;
            }
        } else {
            block = MemoryAllocator == iemaSystem ? static_cast<uint8_t*>(IESystemAlloc(static_cast<size_t>(total)))
                                                  : new (std::nothrow) uint8_t[static_cast<size_t>(total)];
        }
        if (!block)
            throw EOutOfMemory("Out of memory: a " + SizeText(FWidth, FHeight) + " image needs " +
                               std::to_string(size) + " bytes");
        // The deleter records both the allocator and the pixel size, so the block is later
        // released the same way it was obtained.
        FMemory = std::unique_ptr<uint8_t, TIEBlockFree>(block, TIEBlockFree{MemoryAllocator, pixelBytes});
        FMemoryIsCallers = false;
        // Rounds up to the next multiple of 32: a block at 0x1004 starts its pixels at 0x1020,
        // using 28 of the 32 spare bytes.
        uintptr_t start = (reinterpret_cast<uintptr_t>(block) + 31) & ~static_cast<uintptr_t>(31);
        FMemoryStart = block + (start - reinterpret_cast<uintptr_t>(block));
    }
    // Committed only after storage succeeded; on the file path FMemory stays empty, since the
    // scratch bitmap never had any memory block.
    FLocation = location;
    FPalette = std::move(palette);
    FPaletteLen = FPixelFormat == ie8p ? 256 : 0;
    RecomputeLayout();
    Full = false;
}

void TIEBitmap::AllocateTBitmapStorage()
{
    if (!FBitmap) {
        FOwnedBitmap = std::make_unique<TBitmap>();
        FBitmap = FOwnedBitmap.get();
        FBitmapIsCallers = false;
    }
    FBitmap->SetSize(1, 1);
    FBitmap->SetPixelFormat(pfDevice);
    switch (FPixelFormat) {
    case ie1g:
        FBitmap->SetPixelFormat(pf1bit);
        break;
    case ie16g:
        // 16-bit gray has no framework counterpart and is stored as 8-bit gray; changing
        // FPixelFormat here makes the layout below describe what is actually stored.
        FPixelFormat = ie8g;
        [[fallthrough]];
    case ie8p:
    case ie8g:
        FBitmap->SetPixelFormat(pf8bit);
        break;
    default:
        FBitmap->SetPixelFormat(pf24bit);
        break;
    }
    FBitmap->SetSize(FWidth, FHeight);
    // 8-bit gray needs a gray-ramp palette in the framework bitmap; ie8p keeps whatever palette it
    // gets.
    if (FPixelFormat == ie8g)
        IESetGrayPalette(FBitmap);
    RecomputeLayout();
    // Rows of a framework bitmap are read through cached scanline pointers, so they must be
    // rebuilt after every resize.
    BuildBitmapScanlines();
}

void TIEBitmap::FreeImage(bool freeAlpha)
{
    if (freeAlpha)
        FAlphaChannel.reset();
    FPalette.reset();
    FPaletteLen = 0;
    FCurrentMap = nullptr;
    FRowMaps.clear();
    try {
        // The pixels are being thrown away: a failed write-back does not matter.
        FFileBuffer->DeAllocate();
    } catch (const Exception&) {
    }
    FMemory.reset();
    FMemoryStart = nullptr;
    FOwnedBitmap.reset();
    // A caller's framework bitmap is forgotten, never freed.
    FBitmap = nullptr;
    FScanlines.clear();
    FWidth = FHeight = FRowLen = FBitCount = FChannelCount = 0;
    Full = false;
    FMemoryIsCallers = false;
    FBitmapIsCallers = false;
}

bool TIEBitmap::IsEmpty()
{
    if (FLocation == ieTBitmap)
        UpdateFromTBitmap();
    // For a framework bitmap the size is refreshed first, so a bitmap resized by its owner is
    // judged by its current size.
    return FWidth == 0 || FHeight == 0 || FRowLen == 0 || FBitCount == 0;
}

void TIEBitmap::SwitchTo(TIEBitmap* target)
{
    if (!target || target == this)
        return;
    // The target's old image and alpha plane are discarded before it takes over these.
    target->FreeImage(true);
    target->FWidth = FWidth;
    target->FHeight = FHeight;
    target->FBitCount = FBitCount;
    target->FChannelCount = FChannelCount;
    target->FRowLen = FRowLen;
    target->FPixelFormat = FPixelFormat;
    target->FMemory = std::move(FMemory);
    target->FMemoryStart = FMemoryStart;
    target->FPalette = std::move(FPalette);
    target->FPaletteLen = FPaletteLen;
    target->FAlphaChannel = std::move(FAlphaChannel);
    target->IsAlphaChannel = IsAlphaChannel;
    target->FOwnedBitmap = std::move(FOwnedBitmap);
    target->FBitmap = FBitmap;
    target->FScanlines = std::move(FScanlines);
    target->FLocation = FLocation;
    target->Full = Full;
    target->FMemoryIsCallers = FMemoryIsCallers;
    target->FBitmapIsCallers = FBitmapIsCallers;
    target->FCurrentMap = FCurrentMap;
    // The file buffer moves with its mapped pixels; the source gets a new empty buffer below so it
    // stays usable.
    target->FFileBuffer = std::move(FFileBuffer);
    target->FRowMaps = std::move(FRowMaps);
    target->DitherMethod = DitherMethod;
    target->FBitAlignment = FBitAlignment;
    target->MemoryAllocator = MemoryAllocator;

    FWidth = FHeight = FBitCount = FChannelCount = FRowLen = 0;
    FPixelFormat = ienull;
    FMemory.reset();
    FMemoryStart = nullptr;
    FPalette.reset();
    FPaletteLen = 0;
    FOwnedBitmap.reset();
    FBitmap = nullptr;
    FScanlines.clear();
    Full = false;
    FMemoryIsCallers = false;
    FBitmapIsCallers = false;
    FCurrentMap = nullptr;
    FFileBuffer = std::make_unique<TIEFileBuffer>();
    FRowMaps.clear();
}

void TIEBitmap::EncapsulateMemory(void* data, int32_t width, int32_t height, TIEPixelFormat format, bool freeOld)
{
    // Without freeOld the previous storage fields are left as they were and only the pointer and
    // layout fields are replaced.
    if (freeOld)
        FreeImage(true);
    if (!data)
        return;
    FreeAllMaps();
    FWidth = width;
    FHeight = height;
    FPixelFormat = format;
    RecomputeLayout();
    FLocation = ieMemory;
    FMemoryIsCallers = true;
    // The caller keeps ownership and must provide at least FRowLen times height bytes, laid out
    // bottom-up as GetScanLine reads them.
    FMemoryStart = static_cast<uint8_t*>(data);
}

void TIEBitmap::EncapsulateTBitmap(TBitmap* bitmap, bool freeOld)
{
    if (freeOld)
        FreeImage(true);
    if (!bitmap)
        return;
    FreeAllMaps();
    // Re-encapsulating the same bitmap keeps its ownership; a different one releases any bitmap
    // owned here.
    if (FBitmap != bitmap)
        FOwnedBitmap.reset();
    FBitmap = bitmap;
    FBitmapIsCallers = true;
    FLocation = ieTBitmap;
    AdoptTBitmap();
}

void TIEBitmap::AdoptTBitmap()
{
    FWidth = FBitmap->Width();
    FHeight = FBitmap->Height();
    // Only 1-bit and 24-bit are decided here; 8-bit and other depths are settled by
    // UpdateFromTBitmap below.
    if (FBitmap->PixelFormat() == pf1bit)
        FPixelFormat = ie1g;
    else if (FBitmap->PixelFormat() == pf24bit)
        FPixelFormat = ie24RGB;
    RecomputeLayout();
    BuildBitmapScanlines();
    UpdateFromTBitmap();
}

void TIEBitmap::BuildBitmapScanlines()
{
    FScanlines.clear();
    if (!FBitmap)
        return;
    const int32_t h = FBitmap->Height();
    FScanlines.resize(static_cast<size_t>(std::max(h, 0)));
    for (int32_t y = 0; y < h; ++y)
        FScanlines[static_cast<size_t>(y)] = static_cast<uint8_t*>(FBitmap->ScanLine(y));
}

void TIEBitmap::FreeBitmapScanlines()
{
    FScanlines.clear();
}

void TIEBitmap::UpdateFromTBitmap()
{
    if (FLocation != ieTBitmap || !FBitmap)
        return;
    TIEPixelFormat format;
    switch (FBitmap->PixelFormat()) {
    case pf1bit:
        format = ie1g;
        break;
    case pf8bit:
        // An 8-bit framework bitmap counts as gray when this is an alpha plane or its palette is a
        // gray ramp, and as paletted otherwise.
        format = IsAlphaChannel || IEIsGrayPalette(FBitmap) ? ie8g : ie8p;
        break;
    case pf24bit:
        format = ie24RGB;
        break;
    default:
        // Rows of any other depth would be read as 24-bit rows: overruns.
        // Give the framework bitmap the depth its image is read with.
        FBitmap->SetPixelFormat(pf24bit);
        format = ie24RGB;
        break;
    }
    // The layout and scanline cache are rebuilt only when size or format changed, so the frequent
    // calls from the getters stay cheap.
    if (FBitmap->Width() != FWidth || FBitmap->Height() != FHeight || format != FPixelFormat) {
        FWidth = FBitmap->Width();
        FHeight = FBitmap->Height();
        FPixelFormat = format;
        RecomputeLayout();
        // Keeps an existing alpha plane the same size as the image after the owner resized the
        // framework bitmap.
        if (FAlphaChannel && (FAlphaChannel->FWidth != FWidth || FAlphaChannel->FHeight != FHeight))
            FAlphaChannel->Allocate(FWidth, FHeight, ie8g);
        BuildBitmapScanlines();
    }
    // The framework may have moved its pixels without changing size, which a changed first-row
    // pointer reveals.
    if (FHeight > 0 && (FScanlines.empty() || FScanlines[0] != FBitmap->ScanLine(0)))
        BuildBitmapScanlines();
    if (FPixelFormat == ie8p) {
        // Copied directly: IECopyTBitmapPaletteToTIEBitmap reads the format
        // (back here) and writes each entry back to the framework bitmap.
        if (!FPalette)
            FPalette.reset(new TRGB[256]());
        FPaletteLen = 256;
        TPaletteEntry entries[256];
        // Only the n entries returned are overwritten; any remaining palette entries keep their
        // previous values.
        int32_t n = FBitmap->GetPaletteEntries(0, 256, entries);
        for (int32_t i = 0; i < n; ++i)
            FPalette[static_cast<size_t>(i)] = TRGB{entries[i].peBlue, entries[i].peGreen, entries[i].peRed};
    } else {
        FPaletteLen = 0;
    }
}

int32_t TIEBitmap::GetWidth()
{
    // Each getter refreshes from a framework bitmap first, so a bitmap resized by its owner is
    // reported correctly.
    UpdateFromTBitmap();
    return FWidth;
}

int32_t TIEBitmap::GetHeight()
{
    UpdateFromTBitmap();
    return FHeight;
}

TIEPixelFormat TIEBitmap::GetPixelFormat()
{
    UpdateFromTBitmap();
    return FPixelFormat;
}

int32_t TIEBitmap::GetBitCount()
{
    UpdateFromTBitmap();
    return FBitCount;
}

int32_t TIEBitmap::GetRowLen()
{
    UpdateFromTBitmap();
    return FRowLen;
}

int32_t TIEBitmap::GetChannelCount()
{
    UpdateFromTBitmap();
    return FChannelCount;
}

// --- rows --------------------------------------------------------------------

void TIEBitmap::ReleaseCurrentMap()
{
    if (!FCurrentMap)
        return;
    void* map = FCurrentMap;
    // Cleared before unmapping, so a throwing UnMap cannot leave a pointer to a released view.
    FCurrentMap = nullptr;
    FFileBuffer->UnMap(map);
}

void* TIEBitmap::GetScanLine(int32_t row)
{
    switch (FLocation) {
    case ieMemory:
        if (!FMemoryStart)
            return nullptr;
        // Memory rows are bottom-up: with height 10, row 0 is at offset 9 × FRowLen and row 9 at
        // offset 0.
        return FMemoryStart + static_cast<ptrdiff_t>(FRowLen) * (FHeight - row - 1);
    case ieFile:
        if (!FFileBuffer->IsAllocated())
            return nullptr;
        if (row < 0 || row >= FHeight)
            throw EInvalidArgument("Row " + std::to_string(row) + " out of range");
        // Only one row view is kept this way, so the pointer from the previous call becomes
        // invalid when the next row is mapped.
        ReleaseCurrentMap();
        // The file keeps rows top-down: row r starts at r × FRowLen.
        FCurrentMap = FFileBuffer->Map(static_cast<int64_t>(row) * FRowLen, FRowLen, Access);
        return FCurrentMap;
    case ieTBitmap:
        if (row < 0 || static_cast<size_t>(row) >= FScanlines.size())
            return nullptr;
        return FScanlines[static_cast<size_t>(row)];
    }
    return nullptr;
}

void* TIEBitmap::GetRow(int32_t row)
{
    if (FLocation != ieFile)
        return GetScanLine(row);
    if (!FFileBuffer->IsAllocated())
        return nullptr;
    if (row < 0 || row >= FHeight)
        throw EInvalidArgument("Row " + std::to_string(row) + " out of range");
    void* block = FFileBuffer->Map(static_cast<int64_t>(row) * FRowLen, FRowLen, Access);
    // Each view stays mapped until FreeRow or FreeAllMaps; its index in FRowMaps is the order in
    // which GetRow mapped it.
    FRowMaps.push_back(block);
    return block;
}

void TIEBitmap::FreeRow(int32_t index)
{
    if (FLocation != ieFile || index < 0 || static_cast<size_t>(index) >= FRowMaps.size())
        return;
    void* block = FRowMaps[static_cast<size_t>(index)];
    // Erasing shifts every later view down by one index, so freeing index 0 twice releases the
    // first two rows mapped.
    FRowMaps.erase(FRowMaps.begin() + index);
    FFileBuffer->UnMap(block);
}

void TIEBitmap::FreeAllMaps()
{
    ReleaseCurrentMap();
    while (!FRowMaps.empty()) {
        void* block = FRowMaps.back();
        FRowMaps.pop_back();
        FFileBuffer->UnMap(block);
    }
}

// --- alpha channel -----------------------------------------------------------

TIEBitmap* TIEBitmap::GetAlphaChannel()
{
    // An alpha plane has no alpha plane of its own.
    if (IsAlphaChannel)
        return nullptr;
    if (!FAlphaChannel)
        FAlphaChannel = std::make_unique<TIEBitmap>(FWidth, FHeight, FLocation);
    return FAlphaChannel.get();
}

void TIEBitmap::RemoveAlphaChannel()
{
    // An alpha plane cannot drop itself; only its owner drops it.
    if (!IsAlphaChannel)
        FAlphaChannel.reset();
}

// --- palette -----------------------------------------------------------------

TRGB TIEBitmap::GetPalette(int32_t index)
{
    // Out-of-range indices, and bitmaps without a palette, read as black.
    if (index < 0 || index >= FPaletteLen || !FPalette)
        return TRGB{0, 0, 0};
    return FPalette[static_cast<size_t>(index)];
}

void TIEBitmap::SetPalette(int32_t index, TRGB colour)
{
    if (index < 0 || index >= FPaletteLen || !FPalette)
        return;
    FPalette[static_cast<size_t>(index)] = colour;
    // Mirrors each change into a framework bitmap's own palette, so both stay in step.
    UpdateTBitmapPalette();
}

int32_t TIEBitmap::GetPaletteLen()
{
    return FPaletteLen;
}

void TIEBitmap::UpdateTBitmapPalette()
{
    if (FLocation != ieTBitmap || FPaletteLen < 1 || !FBitmap || !FPalette)
        return;
    TPaletteEntry entries[256];
    // Caps the copy at 256 entries, the size of the local array.
    const int32_t n = std::min(FPaletteLen, 256);
    for (int32_t i = 0; i < n; ++i)
        entries[i] = TPaletteEntry{FPalette[static_cast<size_t>(i)].r, FPalette[static_cast<size_t>(i)].g,
                                   FPalette[static_cast<size_t>(i)].b, 0};
    FBitmap->SetPaletteEntries(0, n, entries);
}
