// The virtual image list. Images are stored as their bottom-up rows with
// 32-bit aligned lengths; an image with alpha adds its alpha channel's full
// flag byte and its alpha rows. Only 1-bit and 24-bit images are stored, so
// every reader of the rows knows their length from the record alone.
#include "imaging/pixel/ievirtualimagelist.h"

#include <algorithm>
#include <cstring>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iefilebuffer.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/pixel/iedib.h"
#include "platform/base/Exceptions.h"
#include "platform/gui/Graphics.h"

namespace {

// The first file size and growth step, 256 KiB. FGrowStep only ever rises from this value.
constexpr int64_t kMinGrowStep = 262144;

// Bytes of one stored row, 32-bit aligned.
int64_t RowBytes(int64_t width, int64_t bits)
{
    // Rows are rounded up to whole 32-bit words. For example, width 10 takes (240+31)/32*4 = 32
    // bytes at 24 bits and 4 bytes at 1 bit.
    return (width * bits + 31) / 32 * 4;
}

int64_t ImageBytes(int64_t width, int64_t height, int64_t bits, bool alpha)
{
    int64_t size = height * RowBytes(width, bits);
    // Alpha adds one 8-bit row per image row plus the full-flag byte. For example, a 10x2 24-bit
    // image takes 2*32 + 2*12 + 1 = 89 bytes.
    if (alpha)
        size += height * RowBytes(width, 8) + 1;
    return size;
}

TIEPixelFormat FormatOfBits(int32_t bits)
{
    // Any count other than 1 is treated as 24-bit, which holds because only 1 and 24 are ever
    // stored.
    return bits == 1 ? ie1g : ie24RGB;
}

// The stored rows into or out of a bitmap, bottom row first.
void CopyRows(uint8_t* stored, int64_t rowLen, TIEBitmap* bitmap, bool toBitmap)
{
    const int32_t h = bitmap->GetHeight();
    // Each row copy is limited to the shorter of the two row lengths, so neither buffer is
    // overrun.
    const size_t n = static_cast<size_t>(std::min<int64_t>(rowLen, bitmap->GetRowLen()));
    if (h > 0 && bitmap->GetLocation() == ieMemory && bitmap->GetRowLen() == rowLen) {
        // A memory bitmap keeps its rows bottom-up in one block, as stored.
        auto* block = static_cast<uint8_t*>(bitmap->GetScanLine(h - 1));
        // The fast path needs the top row to sit exactly (h-1) rows above the bottom one, which
        // proves the rows form one contiguous block.
        if (block && static_cast<uint8_t*>(bitmap->GetScanLine(0)) == block + rowLen * (h - 1)) {
            const size_t total = static_cast<size_t>(rowLen * h);
            toBitmap ? std::memcpy(block, stored, total) : std::memcpy(stored, block, total);
            return;
        }
    }
    TIEAccessScope scope(bitmap, toBitmap ? iedWrite : iedRead);
    for (int32_t i = 0; i < h; ++i) {
        // Stored row i is bitmap row h-1-i, so the stored data starts with the bottom row.
        auto* row = static_cast<uint8_t*>(bitmap->GetScanLine(h - 1 - i));
        uint8_t* s = stored + rowLen * i;
        if (toBitmap)
            std::memcpy(row, s, n);
        else
            std::memcpy(s, row, n);
    }
}

}  // namespace

TIEVirtualImageList::TIEVirtualImageList(const std::string& Prefix)
    : FFileBuffer(std::make_unique<TIEFileBuffer>()), FFileSize(kMinGrowStep), FGrowStep(kMinGrowStep),
      FPrefix(Prefix)
{
    // The file is created here at kMinGrowStep bytes.
    ReAllocateBits();
}

TIEVirtualImageList::~TIEVirtualImageList()
{
    try {
        // Exceptions from the write-backs are swallowed so that the destructor never throws.
        FreeBits();
    } catch (const Exception&) {
        // The file is gone whatever the write-backs did.
    }
}

PIEVirtualImageInfo TIEVirtualImageList::GetImage(int32_t Index) const
{
    if (Index < 0 || Index >= GetImageCount())
        return nullptr;
    return FImages[size_t(Index)].get();
}

// --- storage ----------------------------------------------------------------------

void TIEVirtualImageList::ReAllocateBits()
{
    // Free ranges do not survive a reallocation, so their bytes are no longer reused.
    FFreeRanges.clear();
    if (FFileBuffer->IsAllocated()) {
        // The mapped images are heap copies of their ranges: a file that
        // grows keeps them valid, one that shrinks takes them back first.
        if (FFileSize < FFileBuffer->FileSize())
            DiscardAll();
        FFileBuffer->ReAllocateFile(FFileSize);
    } else {
        // With no file yet, any old image records are dropped before the file is created.
        FreeBits();
        FFileBuffer->AllocateFile(FFileSize, FPrefix);
    }
}

void TIEVirtualImageList::FreeBits()
{
    // Removing from the end avoids shifting the vector on each erase.
    while (!FImages.empty())
        RemoveImageInfo(GetImageCount() - 1);
    FMapped.clear();
    FFreeRanges.clear();
    FLent.clear();
    FFileBuffer->DeAllocate();
    FEnd = 0;
    FMappedCount = 0;
}

void TIEVirtualImageList::RemoveImageInfo(int32_t Index)
{
    PIEVirtualImageInfo image = GetImage(Index);
    if (!image)
        return;
    const int32_t lent = BmpToReleaseIndexOf(image);
    // Erasing the lent entry also destroys its bitmap, which the entry owns.
    if (lent >= 0)
        FLent.erase(FLent.begin() + lent);
    // The image goes: its bytes are not written back.
    DiscardImage(image, false);
    FImages.erase(FImages.begin() + Index);
}

void TIEVirtualImageList::DiscardImage(PIEVirtualImageInfo Image, bool WriteBack)
{
    if (!Image->Bits)
        return;
    uint8_t* bits = Image->Bits;
    // Bits is cleared before UnMap, so a throwing UnMap still leaves the image marked unmapped.
    Image->Bits = nullptr;
    FMapped.erase(std::remove(FMapped.begin(), FMapped.end(), Image), FMapped.end());
    --FMappedCount;
    FFileBuffer->UnMap(bits, WriteBack);
}

void TIEVirtualImageList::DiscardOne()
{
    // The front of FMapped is the least recently used image.
    if (!FMapped.empty())
        DiscardImage(FMapped.front());
}

void TIEVirtualImageList::DiscardAll()
{
    while (!FMapped.empty())
        DiscardImage(FMapped.front());
}

void TIEVirtualImageList::MapImage(PIEVirtualImageInfo Image, TIEDataAccess Access)
{
    // A mapping with different access is written back and dropped, so the remap below gets the new
    // access.
    if (Image->Bits && Image->Access != Access)
        DiscardImage(Image);
    if (Image->Bits) {
        // Already mapped so: now the most recently used.
        auto it = std::find(FMapped.begin(), FMapped.end(), Image);
        if (it != FMapped.end())
            std::rotate(it, it + 1, FMapped.end());
        return;
    }
    // Least recently used images are evicted until one more fits under FMaxMapped.
    while (FMappedCount + 1 > FMaxMapped && !FMapped.empty())
        DiscardOne();
    try {
        Image->Bits = static_cast<uint8_t*>(FFileBuffer->Map(Image->Position, Image->ReservedSize, Access));
    } catch (const Exception&) {
        Image->Bits = nullptr;  // no file, or a range it cannot give
    }
    if (Image->Bits) {
        ++FMappedCount;
        FMapped.push_back(Image);
    }
    // Access is recorded even when mapping failed, and Bits stays nullptr.
    Image->Access = Access;
}

bool TIEVirtualImageList::AllocImage(PIEVirtualImageInfo Image, int32_t Width, int32_t Height, int32_t BitCount,
                                     TIEPixelFormat PixelFormat, bool HasAlpha)
{
    const int64_t size = ImageBytes(Width, Height, BitCount, HasAlpha);
    bool reused = false;
    // First fit: the first free range large enough is taken, whatever its excess.
    for (size_t i = 0; i < FFreeRanges.size(); ++i) {
        if (FFreeRanges[i].Size >= size) {
            Image->Position = FFreeRanges[i].Position;
            FFreeRanges.erase(FFreeRanges.begin() + ptrdiff_t(i));
            reused = true;
            break;
        }
    }
    if (!reused) {
        if (size > FGrowStep)
            FGrowStep = size + FLastAppendedSize;
        FLastAppendedSize = size;
        // FGrowStep is at least size here and FEnd never passes FFileSize, so growing by one step
        // is enough.
        if (FEnd + size > FFileSize) {
            FFileSize += FGrowStep;
            ReAllocateBits();
        }
        Image->Position = FEnd;
        // The range belongs to this image even when it cannot be mapped now,
        // so no later image shares its bytes.
        FEnd += size;
    }
    Image->Size = size;
    Image->ReservedSize = size;
    Image->Bits = nullptr;
    Image->Lent = false;
    Image->OrigWidth = Width;
    Image->OrigHeight = Height;
    Image->Width = Width;
    Image->Height = Height;
    Image->HasAlpha = HasAlpha;
    Image->BitCount = BitCount;
    Image->PixelFormat = PixelFormat;
    // The image is mapped for writing at once. If that fails Bits stays nullptr, and Append frees
    // the range.
    MapImage(Image, iedWrite);
    // AllocImage always answers true, and callers tell success by Bits.
    return true;
}

int32_t TIEVirtualImageList::BmpToReleaseIndexOf(PIEVirtualImageInfo Image) const
{
    for (size_t i = 0; i < FLent.size(); ++i)
        if (FLent[i].Image == Image)
            return static_cast<int32_t>(i);
    return -1;
}

// --- adding ----------------------------------------------------------------------

PIEVirtualImageInfo TIEVirtualImageList::Append(std::unique_ptr<TIEVirtualImageInfo> Image)
{
    // Bits is nullptr only when the mapping in AllocImage failed.
    if (!Image->Bits) {
        // The file cannot take it; its range stays reserved but free.
        FFreeRanges.push_back({Image->Position, Image->ReservedSize});
        return nullptr;
    }
    FImages.push_back(std::move(Image));
    return FImages.back().get();
}

PIEVirtualImageInfo TIEVirtualImageList::AddBlankImage(int32_t Width, int32_t Height, int32_t BitCount,
                                                       TIEPixelFormat PixelFormat, bool HasAlpha)
{
    // Rejects sizes below 1 and bit counts other than 1 and 24, before any file space is taken.
    if (Width <= 0 || Height <= 0 || (BitCount != 1 && BitCount != 24))
        return nullptr;
    auto image = std::make_unique<TIEVirtualImageInfo>();
    AllocImage(image.get(), Width, Height, BitCount, PixelFormat, HasAlpha);
    return Append(std::move(image));
}

void TIEVirtualImageList::WriteRows(PIEVirtualImageInfo Image, TIEBitmap* Source)
{
    const int64_t rowLen = RowBytes(Image->Width, Image->BitCount);
    CopyRows(Image->Bits, rowLen, Source, false);
    if (!Image->HasAlpha)
        return;
    TIEBitmap* alpha = Source->GetAlphaChannel();
    // The alpha section starts right after the colour rows: one flag byte, then 8-bit rows.
    uint8_t* a = Image->Bits + rowLen * Image->Height;
    *a = alpha->Full ? 1 : 0;
    CopyRows(a + 1, RowBytes(Image->Width, 8), alpha, false);
}

PIEVirtualImageInfo TIEVirtualImageList::AddIEBitmap(TIEBitmap* Bitmap)
{
    if (!Bitmap || Bitmap->IsEmpty())
        return nullptr;
    // Only 1-bit and 24-bit rows are stored: other formats go in as 24-bit.
    std::unique_ptr<TIEBitmap> converted;
    TIEBitmap* source = Bitmap;
    if (Bitmap->GetPixelFormat() != ie1g && Bitmap->GetPixelFormat() != ie24RGB) {
        converted = std::make_unique<TIEBitmap>();
        converted->Assign(Bitmap);
        converted->ConvertToPixelFormat(ie24RGB);
        // A conversion that does not reach 24-bit RGB adds nothing.
        if (converted->GetPixelFormat() != ie24RGB)
            return nullptr;
        source = converted.get();
    }
    const bool alpha = source->GetHasAlphaChannel();
    // After conversion the bit count is 1 or 24, which AddBlankImage accepts.
    PIEVirtualImageInfo image = AddBlankImage(source->GetWidth(), source->GetHeight(), source->GetBitCount(),
                                              source->GetPixelFormat(), alpha);
    if (image)
        WriteRows(image, source);
    return image;
}

PIEVirtualImageInfo TIEVirtualImageList::AddBitmap(TBitmap* Bitmap)
{
    if (!Bitmap)
        return nullptr;
    // The wrapper lives only for this call, and the rows are copied before it goes.
    TIEBitmap wrapped;
    wrapped.EncapsulateTBitmap(Bitmap, false);
    return AddIEBitmap(&wrapped);
}

PIEVirtualImageInfo TIEVirtualImageList::AddBitmapRect(TBitmap* Bitmap, int32_t X, int32_t Y, int32_t Width,
                                                       int32_t Height)
{
    if (!Bitmap || X < 0 || Y < 0)
        return nullptr;
    const int32_t bits = _Pixelformat2BitCount(Bitmap->PixelFormat());
    // Framework bitmaps of other formats are refused rather than converted.
    if (bits != 1 && bits != 24)
        return nullptr;
    PIEVirtualImageInfo image = AddBlankImage(Width, Height, bits, IEVCLPixelFormat2VivezUzPixelFormat(Bitmap->PixelFormat()),
                                              false);
    if (image)
        IEBitmapMapXCopy(image->Bits, uint32_t(RowBytes(Width, bits)), uint32_t(bits), Bitmap, 0, 0, uint32_t(X),
                         uint32_t(Y), uint32_t(Width), uint32_t(Height), 1);
    return image;
}

// --- lending and copying ----------------------------------------------------------

TIEBitmap* TIEVirtualImageList::GetBitmap(PIEVirtualImageInfo Image)
{
    if (!Image)
        return nullptr;
    // Mapping comes first, so an image that cannot be mapped is never lent.
    MapImage(Image, iedRead);
    if (!Image->Bits)
        return nullptr;
    const int32_t i = BmpToReleaseIndexOf(Image);
    // An image already lent hands out the same bitmap and adds to its count.
    if (i >= 0) {
        ++FLent[size_t(i)].Count;
        return FLent[size_t(i)].Bitmap.get();
    }
    // In memory, so that its rows lie bottom-up in one block as the stored
    // ones do (GetImageBits answers with them while the image is lent).
    auto bitmap = std::make_unique<TIEBitmap>();
    bitmap->SetLocation(ieMemory);
    DirectCopyToBitmap(Image, bitmap.get());
    TIEBitmap* result = bitmap.get();
    FLent.push_back({Image, std::move(bitmap), 1});
    Image->Lent = true;
    return result;
}

void TIEVirtualImageList::ReleaseBitmap(TIEBitmap* Bitmap, bool SaveChanges)
{
    if (!Bitmap)
        return;
    // A bitmap that was not lent by this list is ignored.
    auto it = std::find_if(FLent.begin(), FLent.end(), [Bitmap](const TLent& l) { return l.Bitmap.get() == Bitmap; });
    if (it == FLent.end())
        return;
    // A bitmap wrapping a framework bitmap is synced from it before it is written back.
    if (Bitmap->GetLocation() == ieTBitmap)
        Bitmap->UpdateFromTBitmap();
    --it->Count;
    PIEVirtualImageInfo image = it->Image;
    if (SaveChanges) {
        // Written as a bitmap of its own, not lent, whatever the count.
        image->Lent = false;
        CopyFromIEBitmap(image, Bitmap);
        // AllocImage clears Lent when the geometry changed, so it is set again while the entry
        // stays in FLent.
        image->Lent = true;
    }
    // The last release drops the entry, which destroys the lent bitmap.
    if (it->Count <= 0) {
        image->Lent = false;
        FLent.erase(it);
    }
}

void TIEVirtualImageList::ReleaseBitmapByImage(PIEVirtualImageInfo Image, bool SaveChanges)
{
    const int32_t i = BmpToReleaseIndexOf(Image);
    if (i >= 0)
        ReleaseBitmap(FLent[size_t(i)].Bitmap.get(), SaveChanges);
}

void TIEVirtualImageList::CopyToIEBitmap(PIEVirtualImageInfo Image, TIEBitmap* Dest)
{
    if (!Image || !Dest)
        return;
    MapImage(Image, iedRead);
    if (!Image->Bits)
        return;
    // While lent, Dest gets the lent bitmap, whose content may be newer than the stored bytes.
    if (TIEBitmap* lent = LentBitmap(Image))
        Dest->Assign(lent);
    else
        DirectCopyToBitmap(Image, Dest);
}

void TIEVirtualImageList::DirectCopyToBitmap(PIEVirtualImageInfo Image, TIEBitmap* Dest)
{
    if (!Image || !Dest)
        return;
    MapImage(Image, iedRead);
    if (!Image->Bits)
        return;
    const TIEPixelFormat format = FormatOfBits(Image->BitCount);
    // Dest is reallocated only when its format or size differs.
    if (Dest->GetPixelFormat() != format || Dest->GetWidth() != Image->Width || Dest->GetHeight() != Image->Height)
        Dest->Allocate(Image->Width, Image->Height, format);
    const int64_t rowLen = RowBytes(Image->Width, Image->BitCount);
    CopyRows(Image->Bits, rowLen, Dest, true);
    const uint8_t* full = Image->HasAlpha ? Image->Bits + rowLen * Image->Height : nullptr;
    // No alpha, or a set full flag, leaves Dest with no alpha channel.
    if (!full || *full) {
        Dest->RemoveAlphaChannel();
        return;
    }
    TIEBitmap* alpha = Dest->GetAlphaChannel();
    alpha->Full = false;
    CopyRows(Image->Bits + rowLen * Image->Height + 1, RowBytes(Image->Width, 8), alpha, true);
}

void TIEVirtualImageList::CopyFromIEBitmap(PIEVirtualImageInfo Image, TIEBitmap* Source)
{
    if (!Image || !Source || Source->IsEmpty())
        return;
    std::unique_ptr<TIEBitmap> converted;
    if (Source->GetPixelFormat() != ie1g && Source->GetPixelFormat() != ie24RGB) {
        converted = std::make_unique<TIEBitmap>();
        converted->Assign(Source);
        converted->ConvertToPixelFormat(ie24RGB);
        if (converted->GetPixelFormat() != ie24RGB)
            return;
        Source = converted.get();
    }
    // Read-write access makes MapImage remap an image mapped read-only.
    MapImage(Image, iedRead | iedWrite);
    if (!Image->Bits)
        return;
    const bool alpha = Source->GetHasAlphaChannel();
    if (Source->GetWidth() != Image->Width || Source->GetHeight() != Image->Height ||
        Source->GetBitCount() != Image->BitCount || alpha != Image->HasAlpha) {
        // The current bytes are written back before the image leaves its range.
        DiscardImage(Image);
        // The old range is free again once the image has a new one.
        const TFreeRange old{Image->Position, Image->ReservedSize};
        const int32_t origW = Image->OrigWidth, origH = Image->OrigHeight;
        AllocImage(Image, Source->GetWidth(), Source->GetHeight(), Source->GetBitCount(), Source->GetPixelFormat(),
                   alpha);
        // AllocImage resets the original size to the new one, so the saved values are restored.
        Image->OrigWidth = origW;
        Image->OrigHeight = origH;
        FFreeRanges.push_back(old);
        MapImage(Image, iedRead | iedWrite);
        if (!Image->Bits)
            return;
    }
    WriteRows(Image, Source);
}

void TIEVirtualImageList::Delete(PIEVirtualImageInfo Image)
{
    auto it = std::find_if(FImages.begin(), FImages.end(), [Image](const auto& p) { return p.get() == Image; });
    if (it == FImages.end())
        return;
    // The range is freed before the record goes, while Image is still valid.
    FFreeRanges.push_back({Image->Position, Image->ReservedSize});
    RemoveImageInfo(static_cast<int32_t>(it - FImages.begin()));
    if (FImages.empty()) {
        // With no images left, the file goes back to one growth step. ReAllocateBits also clears
        // the free ranges just added.
        FFileSize = FGrowStep;
        FEnd = 0;
        ReAllocateBits();
    }
}

void TIEVirtualImageList::PrepareSpaceFor(int32_t Width, int32_t Height, int32_t BitCount, int32_t Count)
{
    if (Width <= 0 || Height <= 0 || Count <= 0 || (BitCount != 1 && BitCount != 24))
        return;
    // Counts colour rows only: space for alpha is not included.
    FFileSize += int64_t(Height) * RowBytes(Width, BitCount) * Count;
    ReAllocateBits();
}

// --- queries ----------------------------------------------------------------------

TIEBitmap* TIEVirtualImageList::LentBitmap(PIEVirtualImageInfo Image) const
{
    const int32_t i = BmpToReleaseIndexOf(Image);
    return i >= 0 ? FLent[size_t(i)].Bitmap.get() : nullptr;
}

int32_t TIEVirtualImageList::GetImageWidth(PIEVirtualImageInfo Image)
{
    TIEBitmap* lent = LentBitmap(Image);
    // While lent, the size comes from the lent bitmap, which the borrower may have resized.
    return lent ? lent->GetWidth() : Image->Width;
}

int32_t TIEVirtualImageList::GetImageHeight(PIEVirtualImageInfo Image)
{
    TIEBitmap* lent = LentBitmap(Image);
    return lent ? lent->GetHeight() : Image->Height;
}

int32_t TIEVirtualImageList::GetImageBitCount(PIEVirtualImageInfo Image)
{
    TIEBitmap* lent = LentBitmap(Image);
    return lent ? lent->GetBitCount() : Image->BitCount;
}

TIEPixelFormat TIEVirtualImageList::GetImagePixelFormat(PIEVirtualImageInfo Image)
{
    TIEBitmap* lent = LentBitmap(Image);
    return lent ? lent->GetPixelFormat() : Image->PixelFormat;
}

void* TIEVirtualImageList::GetImageBits(PIEVirtualImageInfo Image)
{
    // While lent, the answer is the lent bitmap's bottom row, whose rows lie bottom-up in one
    // block as GetBitmap arranged.
    if (Image->Lent) {
        TIEBitmap* b = LentBitmap(Image);
        return b && b->GetHeight() > 0 ? b->GetScanLine(b->GetHeight() - 1) : nullptr;
    }
    MapImage(Image, iedRead);
    return Image->Bits;
}

void* TIEVirtualImageList::GetAlphaBits(PIEVirtualImageInfo Image)
{
    if (!Image->HasAlpha)
        return nullptr;
    if (Image->Lent) {
        TIEBitmap* b = LentBitmap(Image);
        if (!b || !b->GetHasAlphaChannel() || b->GetHeight() <= 0)
            return nullptr;
        return b->GetAlphaChannel()->GetScanLine(b->GetHeight() - 1);
    }
    MapImage(Image, iedRead);
    if (!Image->Bits)
        return nullptr;
    uint8_t* full = Image->Bits + RowBytes(Image->Width, Image->BitCount) * Image->Height;
    // A nonzero flag byte means the alpha is all 255, so no rows are returned.
    return *full ? nullptr : full + 1;
}
