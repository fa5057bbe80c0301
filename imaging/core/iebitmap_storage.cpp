// TIEBitmap: moving the pixels to another storage place, changing one
// dimension or the row alignment keeping the content, and whole-image copies.
// Every rebuild parks the storage in a temporary bitmap, allocates again and
// copies the rows back; a failed allocation puts the parked storage back.
#include <algorithm>
#include <cstring>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iefilebuffer.h"
#include "platform/base/Exceptions.h"
#include "platform/gui/Graphics.h"

// Copies the overlap of the two images: the smaller height, and per row the shorter row length in
// bytes, so a grown or shrunk bitmap keeps its top-left content. Both bitmaps hold their access
// scopes for the whole copy.
void TIEBitmap::CopyRowsFrom(TIEBitmap* source)
{
    const int32_t rows = std::min(FHeight, source->FHeight);
    TIEAccessScope reading(source, iedRead);
    TIEAccessScope writing(this, iedWrite);
    if (source->FPixelFormat == ie16g && FPixelFormat == ie8g) {
        // A framework bitmap holds ie16g as ie8g: keep the high byte of each value.
        const int32_t w = std::min(FWidth, source->FWidth);
        for (int32_t y = 0; y < rows; ++y) {
            const auto* s = static_cast<const uint8_t*>(source->GetScanLine(y));
            auto* d = static_cast<uint8_t*>(GetScanLine(y));
            for (int32_t x = 0; x < w; ++x) {
                uint16_t v;
                std::memcpy(&v, s + 2 * x, 2);
                // Example: the 16-bit value 0x1234 becomes the byte 0x12.
                d[x] = static_cast<uint8_t>(v >> 8);
            }
        }
    } else {
        // Whole rows are copied byte for byte, padding included, up to the shorter row.
        const size_t n = static_cast<size_t>(std::min(FRowLen, source->FRowLen));
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(GetScanLine(y), source->GetScanLine(y), n);
    }
    // Maps opened while copying are released in both bitmaps once the rows are written.
    FreeAllMaps();
    source->FreeAllMaps();
}

// Order matters: the pixels move to parked before the new location and alignment are set, so
// Allocate builds fresh storage with them; if it throws, parked.SwitchTo(this) hands the old
// storage back and the exception propagates.
void TIEBitmap::Rebuild(TIEBitmap& parked, int32_t width, int32_t height, TIELocation location, int32_t alignment)
{
    SwitchTo(&parked);
    FLocation = location;
    FBitAlignment = alignment;
    try {
        Allocate(width, height, parked.FPixelFormat);
    } catch (...) {
        parked.SwitchTo(this);
        throw;
    }
    CopyRowsFrom(&parked);
    // Palette entries are copied for the shorter of the two palette lengths.
    const int32_t n = std::min(FPaletteLen, parked.FPaletteLen);
    for (int32_t i = 0; i < n; ++i)
        FPalette[static_cast<size_t>(i)] = parked.FPalette[static_cast<size_t>(i)];
    UpdateTBitmapPalette();
    // The alpha channel moves over at its old size; ResizeStorage resizes it afterwards.
    FAlphaChannel = std::move(parked.FAlphaChannel);
}

void TIEBitmap::SetLocation(TIELocation location)
{
    if (location == FLocation)
        return;
    if (location == ieTBitmap && !IsEmpty())
        CheckTBitmapFormat(FPixelFormat);  // refused before anything moves
    TIEBitmap parked(TBare::Bare);
    Rebuild(parked, FWidth, FHeight, location, FBitAlignment);
}

TBitmap* TIEBitmap::GetVclBitmap()
{
    // The pixels are moved into framework storage first; a TBitmap is created and owned here only
    // if none is attached.
    SetLocation(ieTBitmap);
    if (!FBitmap) {
        FOwnedBitmap = std::make_unique<TBitmap>();
        FBitmap = FOwnedBitmap.get();
    }
    return FBitmap;
}

TCanvas* TIEBitmap::GetCanvas()
{
    return GetVclBitmap()->Canvas();
}

void TIEBitmap::SetBitAlignment(int32_t bits)
{
    // Alignment applies only to memory storage; a request in any other location is ignored without
    // an error.
    if (bits == FBitAlignment || FLocation != ieMemory)
        return;
    if (bits != 8 && bits != 16 && bits != 32)
        throw EInvalidArgument("Invalid bit alignment " + std::to_string(bits));
    TIEBitmap parked(TBare::Bare);
    Rebuild(parked, FWidth, FHeight, FLocation, bits);
    // The content is unchanged by a realignment, so Full carries over from the parked storage.
    Full = parked.Full;
}

void TIEBitmap::ResizeStorage(int32_t width, int32_t height)
{
    // Three cases: framework storage is resized in place, memory or file storage holding pixels is
    // rebuilt, and a bitmap without pixels only records the new numbers.
    if (FLocation == ieTBitmap) {
        if (!FBitmap) {
            FOwnedBitmap = std::make_unique<TBitmap>();
            FBitmap = FOwnedBitmap.get();
        }
        FBitmap->SetSize(width, height);  // keeps the top-left content
        FWidth = FBitmap->Width();
        FHeight = FBitmap->Height();
        RecomputeLayout();
        BuildBitmapScanlines();
    } else if (FPixelFormat != ienull && FHeight > 0 && FWidth > 0) {
        TIEBitmap parked(TBare::Bare);
        Rebuild(parked, width, height, FLocation, FBitAlignment);
        Full = false;
    } else {
        // No pixels yet: only the numbers.
        FWidth = width;
        FHeight = height;
        RecomputeLayout();
        return;
    }
    // Reached only by the first two cases; the alpha channel follows the new size.
    if (FAlphaChannel)
        FAlphaChannel->ResizeStorage(width, height);
}

void TIEBitmap::SetWidth(int32_t value)
{
    if (value != FWidth)
        ResizeStorage(value, FHeight);
}

void TIEBitmap::SetHeight(int32_t value)
{
    if (value != FHeight)
        ResizeStorage(FWidth, value);
}

void TIEBitmap::Assign(TObject* source)
{
    // Self-assignment and null are ignored, as is any source that is neither a TIEBitmap nor a
    // framework TBitmap.
    if (source == this || !source)
        return;
    if (auto* bitmap = dynamic_cast<TIEBitmap*>(source))
        AssignFrom(bitmap, true);
    else if (auto* framework = dynamic_cast<TBitmap*>(source))
        CopyFromTBitmap(framework);
}

void TIEBitmap::AssignImage(TIEBitmap* source)
{
    // Unlike Assign, an empty source is ignored here, and whole=false keeps this bitmap's alpha
    // channel, alignment and dither method.
    if (!source || source == this || source->IsEmpty())
        return;
    AssignFrom(source, false);
}

void TIEBitmap::AssignFrom(TIEBitmap* source, bool whole)
{
    const bool sourceEmpty = source->IsEmpty();
    if (FLocation == ieTBitmap) {
        if (sourceEmpty)
            return;
        // The format check may throw, and it runs before this bitmap's maps or sizes are touched.
        CheckTBitmapFormat(source->FPixelFormat);
        FreeAllMaps();
        FWidth = source->FWidth;
        FHeight = source->FHeight;
        FPixelFormat = source->FPixelFormat;
        if (whole)
            FBitAlignment = source->FBitAlignment;
        AllocateImage();
        Full = whole ? source->Full : false;
    } else {
        // For a partial copy the own alpha channel is taken aside so Allocate cannot drop it, and
        // it is put back whether Allocate succeeds or throws.
        std::unique_ptr<TIEBitmap> keptAlpha;
        if (!whole)
            keptAlpha = std::move(FAlphaChannel);
        const int32_t oldAlignment = FBitAlignment;
        if (whole)
            FBitAlignment = source->FBitAlignment;
        try {
            Allocate(source->FWidth, source->FHeight, source->FPixelFormat);
        } catch (...) {
            FBitAlignment = oldAlignment;
            if (!whole)
                FAlphaChannel = std::move(keptAlpha);
            throw;
        }
        if (!whole)
            FAlphaChannel = std::move(keptAlpha);
    }
    if (!sourceEmpty) {
        // Two file-backed bitmaps with the same row length and height can be copied as one block
        // of RowLen x Height bytes; both sides' maps are freed first.
        if (FLocation == ieFile && source->FLocation == ieFile && FRowLen == source->FRowLen &&
            FHeight == source->FHeight) {
            FreeAllMaps();
            source->FreeAllMaps();
            source->FFileBuffer->CopyTo(FFileBuffer.get(), 0, static_cast<int64_t>(FRowLen) * FHeight);
        } else {
            CopyRowsFrom(source);
        }
    }
    // An alpha channel bitmap never gets its own alpha; otherwise this bitmap's alpha follows the
    // source, copied or removed.
    if (whole && !IsAlphaChannel) {
        if (source->FAlphaChannel)
            GetAlphaChannel()->Assign(source->FAlphaChannel.get());
        else
            RemoveAlphaChannel();
    }
    // Entries are copied up to this bitmap's palette length, read through the source's GetPalette.
    for (int32_t i = 0; i < FPaletteLen; ++i)
        FPalette[static_cast<size_t>(i)] = source->GetPalette(i);
    UpdateTBitmapPalette();
    if (whole)
        DitherMethod = source->DitherMethod;
}
