// TIEVirtualImageList: many 1-bit and 24-bit images in one temporary file.
// Each image holds one byte range of the file (its rows bottom-up, then with
// alpha a full-flag byte and the alpha rows); at most ten images are mapped
// into memory at a time, the least recently used going first. An image can be
// lent out as a TIEBitmap and written back when returned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ieutils_types.h"

class TBitmap;
class TIEBitmap;
class TIEFileBuffer;

// One image of the list: the handle callers hold.
struct TIEVirtualImageInfo {
    int64_t Position = 0;
    int64_t Size = 0;
    int64_t ReservedSize = 0;
    uint8_t* Bits = nullptr;  // the mapped bytes, nullptr while unmapped
    bool Lent = false;
    int32_t OrigWidth = 0;
    int32_t OrigHeight = 0;
    bool HasAlpha = false;
    TIEDataAccess Access = 0;  // of the current mapping
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitCount = 0;
    TIEPixelFormat PixelFormat = ienull;
};
using PIEVirtualImageInfo = TIEVirtualImageInfo*;

class TIEVirtualImageList : public TObject {
public:
    // The file is made at once with Prefix in its name, one growth step long.
    explicit TIEVirtualImageList(const std::string& Prefix);
    // Frees the lent bitmaps and deletes the file.
    ~TIEVirtualImageList() override;
    TIEVirtualImageList(const TIEVirtualImageList&) = delete;
    TIEVirtualImageList& operator=(const TIEVirtualImageList&) = delete;

    // The adders answer nullptr when the file cannot take the image: a size
    // below 1, a bit count other than 1 and 24 (AddBitmapRect: a framework
    // bitmap of another format), or a range that cannot be mapped.
    // AddBlankImage's bytes are undefined. AddIEBitmap stores other pixel
    // formats as 24-bit RGB.
    PIEVirtualImageInfo AddBlankImage(int32_t Width, int32_t Height, int32_t BitCount, TIEPixelFormat PixelFormat,
                                      bool HasAlpha);
    PIEVirtualImageInfo AddIEBitmap(TIEBitmap* Bitmap);
    PIEVirtualImageInfo AddBitmap(TBitmap* Bitmap);
    PIEVirtualImageInfo AddBitmapRect(TBitmap* Bitmap, int32_t X, int32_t Y, int32_t Width, int32_t Height);

    // A bitmap holding the image, shared and counted while lent (nullptr when
    // the image cannot be mapped). Every GetBitmap needs a ReleaseBitmap; with
    // SaveChanges the bitmap is written back.
    TIEBitmap* GetBitmap(PIEVirtualImageInfo Image);
    void ReleaseBitmap(TIEBitmap* Bitmap, bool SaveChanges);
    void ReleaseBitmapByImage(PIEVirtualImageInfo Image, bool SaveChanges);
    // The image into Dest (the lent bitmap's content while lent); an alpha
    // that was all 255 comes back as no alpha channel.
    void CopyToIEBitmap(PIEVirtualImageInfo Image, TIEBitmap* Dest);
    void DirectCopyToBitmap(PIEVirtualImageInfo Image, TIEBitmap* Dest);
    // Source into the image, which takes a new range when its geometry changes.
    void CopyFromIEBitmap(PIEVirtualImageInfo Image, TIEBitmap* Source);
    // The image's range goes to the free ranges; deleting the last image
    // shrinks the file to one growth step.
    void Delete(PIEVirtualImageInfo Image);
    // Grows the file for Count more images of that size at once.
    void PrepareSpaceFor(int32_t Width, int32_t Height, int32_t BitCount, int32_t Count);

    int32_t GetImageCount() const { return static_cast<int32_t>(FImages.size()); }
    PIEVirtualImageInfo GetImage(int32_t Index) const;
    int32_t GetImageWidth(PIEVirtualImageInfo Image);
    int32_t GetImageHeight(PIEVirtualImageInfo Image);
    int32_t GetImageBitCount(PIEVirtualImageInfo Image);
    TIEPixelFormat GetImagePixelFormat(PIEVirtualImageInfo Image);
    int32_t GetImageOriginalWidth(PIEVirtualImageInfo Image) const { return Image->OrigWidth; }
    int32_t GetImageOriginalHeight(PIEVirtualImageInfo Image) const { return Image->OrigHeight; }
    void SetImageOriginalWidth(PIEVirtualImageInfo Image, int32_t Value) { Image->OrigWidth = Value; }
    void SetImageOriginalHeight(PIEVirtualImageInfo Image, int32_t Value) { Image->OrigHeight = Value; }
    // The image's rows, bottom row first; valid until another image is
    // mapped. nullptr when the image cannot be mapped.
    void* GetImageBits(PIEVirtualImageInfo Image);
    // The alpha rows, bottom row first; nullptr without alpha or when it is
    // all 255.
    void* GetAlphaBits(PIEVirtualImageInfo Image);

    int64_t FileSize() const { return FFileSize; }
    int64_t UsedEnd() const { return FEnd; }
    int32_t MappedCount() const { return FMappedCount; }
    int32_t MaxMapped() const { return FMaxMapped; }
    // The limit of images mapped at once (at least 1); takes effect at the next mapping.
    void SetMaxMapped(int32_t Value) { FMaxMapped = Value < 1 ? 1 : Value; }

    // --- the steps the operations above are made of ---
    void ReAllocateBits();
    void FreeBits();
    void RemoveImageInfo(int32_t Index);
    // Unmaps the image, writing its bytes back unless WriteBack is false.
    void DiscardImage(PIEVirtualImageInfo Image, bool WriteBack = true);
    void DiscardOne();
    void DiscardAll();
    void MapImage(PIEVirtualImageInfo Image, TIEDataAccess Access);
    bool AllocImage(PIEVirtualImageInfo Image, int32_t Width, int32_t Height, int32_t BitCount,
                    TIEPixelFormat PixelFormat, bool HasAlpha);
    int32_t BmpToReleaseIndexOf(PIEVirtualImageInfo Image) const;

private:
    struct TFreeRange {
        int64_t Position;
        int64_t Size;
    };
    struct TLent {
        PIEVirtualImageInfo Image;
        std::unique_ptr<TIEBitmap> Bitmap;
        int32_t Count;
    };

    PIEVirtualImageInfo Append(std::unique_ptr<TIEVirtualImageInfo> Image);
    // The bitmap lent for Image, nullptr when it is not lent.
    TIEBitmap* LentBitmap(PIEVirtualImageInfo Image) const;
    void WriteRows(PIEVirtualImageInfo Image, TIEBitmap* Source);

    std::unique_ptr<TIEFileBuffer> FFileBuffer;
    int64_t FFileSize;
    int64_t FEnd = 0;
    int64_t FGrowStep;
    int64_t FLastAppendedSize = 0;
    std::string FPrefix;
    std::vector<std::unique_ptr<TIEVirtualImageInfo>> FImages;
    std::vector<TFreeRange> FFreeRanges;
    std::vector<PIEVirtualImageInfo> FMapped;  // least recently used first
    int32_t FMaxMapped = 10;
    int32_t FMappedCount = 0;
    std::vector<TLent> FLent;
};
