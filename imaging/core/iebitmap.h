// TIEBitmap: the image every part of the library passes around. Pixels live in
// one memory block (rows bottom-up, 32-byte aligned), in a temporary file (rows
// top-down, mapped a row at a time) or in a framework bitmap; GetScanLine(y)
// is always the y-th row from the top.
//
// Files: iebitmap.cpp (storage, rows, alpha, palette), iebitmap_storage.cpp
// (location and size changes, Assign), iebitmap_access.cpp (pixels, filling,
// resizing, analysis, masks), iebitmap_convert.cpp (pixel-format conversion
// and rectangle / framework-bitmap / DIB copies), iebitmap_render*.cpp
// (drawing into 24-bit targets with zoom, filters, alpha and blend modes),
// iebitmap_raw.cpp (the raw block: the whole bitmap as one "TIEBITMAPRAW"
// block of bytes).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/ieutils_types.h"
#include "platform/gui/Colors.h"

class TBitmap;
class TCanvas;
class TIEMask;
class TIEDibbitmap;
class TIEFileBuffer;
class TStream;
struct TRect;
struct TIERenderSpan;

// Frees a bitmap's memory block with the allocator it was taken from.
struct TIEBlockFree {
    TIEMemoryAllocator Allocator = iemaVCL;
    // Non-zero: a block of this many bytes from the pixel allocator.
    size_t PixelBytes = 0;
    void operator()(uint8_t* p) const;
};

// Sets a bitmap's Access for a loop and puts it back on the way out (a reader
// of a file-backed bitmap need not write rows back, a writer of whole rows
// need not read them first).
class TIEAccessScope {
public:
    TIEAccessScope(TIEBaseBitmap* bitmap, TIEDataAccess access) : FBitmap(bitmap), FOld(bitmap->Access)
    {
        bitmap->Access = access;
    }
    ~TIEAccessScope() { FBitmap->Access = FOld; }
    TIEAccessScope(const TIEAccessScope&) = delete;
    TIEAccessScope& operator=(const TIEAccessScope&) = delete;

private:
    TIEBaseBitmap* FBitmap;
    TIEDataAccess FOld;
};

class TIEBitmap : public TIEBaseBitmap {
public:
    // The empty bitmap.
    TIEBitmap();
    // TIEBitmap() followed by Allocate.
    TIEBitmap(int32_t width, int32_t height, TIEPixelFormat format);
    // The alpha-channel constructor: an ie8g image full of 255 at `location`
    // (ieTBitmap becomes ieMemory), IsAlphaChannel set.
    TIEBitmap(int32_t width, int32_t height, TIELocation location);
    ~TIEBitmap() override;
    TIEBitmap(const TIEBitmap&) = delete;
    TIEBitmap& operator=(const TIEBitmap&) = delete;

    // --- TIEBaseBitmap ---
    void* GetScanLine(int32_t row) override;
    int32_t GetBitCount() override;
    int32_t GetHeight() override;
    int32_t GetWidth() override;
    TIEPixelFormat GetPixelFormat() override;
    int32_t GetRowLen() override;
    // Black for an index outside the palette.
    TRGB GetPalette(int32_t index) override;
    void SetPalette(int32_t index, TRGB colour) override;
    int32_t GetPaletteLen() override;
    // Raises Exception when the image does not fit in memory or on disk; the
    // bitmap is then left as it was.
    void Allocate(int32_t width, int32_t height, TIEPixelFormat format) override;
    // From a TIEBitmap or a framework bitmap; any other object: nothing.
    void Assign(TObject* source) override;

    int32_t GetChannelCount();

    // --- storage ---
    void AllocateImage();
    void FreeImage(bool freeAlpha);
    bool IsEmpty();
    // Hands the whole storage to `target` and leaves this bitmap empty.
    void SwitchTo(TIEBitmap* target);
    TIELocation GetLocation() const { return FLocation; }
    void SetLocation(TIELocation location);
    // Move the image into a framework bitmap (raising for the formats it
    // cannot hold) and return it / its canvas.
    TBitmap* GetVclBitmap();
    TCanvas* GetCanvas();
    int32_t GetBitAlignment() const { return FBitAlignment; }
    void SetBitAlignment(int32_t bits);
    // Change one dimension keeping the content (new area undefined).
    void SetWidth(int32_t value);
    void SetHeight(int32_t value);
    // Wrap a caller's block (rows bottom-up, RowLen x Height bytes) or framework
    // bitmap without copying; neither is ever freed by the bitmap.
    void EncapsulateMemory(void* data, int32_t width, int32_t height, TIEPixelFormat format, bool freeOld);
    void EncapsulateTBitmap(TBitmap* bitmap, bool freeOld);
    // ieTBitmap only: re-derive size and format from the framework bitmap.
    void UpdateFromTBitmap();
    void BuildBitmapScanlines();
    void FreeBitmapScanlines();
    // Writes the palette into the framework bitmap's colour table (ieTBitmap).
    void UpdateTBitmapPalette();
    // Like Assign, but keeps this bitmap's alpha channel, BitAlignment and
    // DitherMethod.
    void AssignImage(TIEBitmap* source);

    // --- rows ---
    // A row that stays valid until FreeRow; several may be held at once.
    void* GetRow(int32_t row);
    // Releases the index-th block still held from GetRow (in the order taken;
    // not a row number). Only ieFile images hold blocks.
    void FreeRow(int32_t index);
    void FreeAllMaps();

    // --- alpha channel ---
    // Created full (all 255) on first use; none on an alpha channel itself.
    TIEBitmap* GetAlphaChannel();
    bool GetHasAlphaChannel() const { return FAlphaChannel != nullptr; }
    void RemoveAlphaChannel();

    // --- pixels (no bounds checks: 0 <= x < Width, 0 <= y < Height) ---
    bool GetPixels_ie1g(int32_t x, int32_t y);
    void SetPixels_ie1g(int32_t x, int32_t y, bool value);
    uint8_t GetPixels_ie8(int32_t x, int32_t y);
    void SetPixels_ie8(int32_t x, int32_t y, uint8_t value);
    uint16_t GetPixels_ie16g(int32_t x, int32_t y);
    void SetPixels_ie16g(int32_t x, int32_t y, uint16_t value);
    float GetPixels_ie32f(int32_t x, int32_t y);
    void SetPixels_ie32f(int32_t x, int32_t y, float value);
    TCMYK GetPixels_ieCMYK(int32_t x, int32_t y);
    void SetPixels_ieCMYK(int32_t x, int32_t y, TCMYK value);
    TCIELab GetPixels_ieCIELab(int32_t x, int32_t y);
    void SetPixels_ieCIELab(int32_t x, int32_t y, TCIELab value);
    TRGB GetPixels_ie24RGB(int32_t x, int32_t y);
    void SetPixels_ie24RGB(int32_t x, int32_t y, TRGB value);
    TRGB48 GetPixels_ie48RGB(int32_t x, int32_t y);
    void SetPixels_ie48RGB(int32_t x, int32_t y, const TRGB48& value);
    TRGB* GetPPixels_ie24RGB(int32_t x, int32_t y);
    TRGB48* GetPPixels_ie48RGB(int32_t x, int32_t y);
    // The colour of any pixel.
    TRGB GetPixels(int32_t x, int32_t y);
    uint8_t GetAlpha(int32_t x, int32_t y);
    void SetAlpha(int32_t x, int32_t y, uint8_t value);

    // --- filling, canvas size, regions ---
    // ie24RGB, ieCMYK, ie48RGB, ieCIELab take `value` as a framework colour.
    void Fill(double value);
    // Clipped; never changes Full; the value is truncated for every format.
    void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double value);
    void Resize(int32_t newWidth, int32_t newHeight, int32_t background, int32_t alphaFill, TIEHAlign hAlign,
                TIEVAlign vAlign);
    void MoveRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dstX, int32_t dstY, int32_t fill);

    // --- analysis ---
    void SyncFull();
    bool IsAllBlack();
    bool IsGrayScale();
    void AutoCalcBWValues();
    void SetChannelOffset(int32_t index, int32_t value);
    int32_t GetChannelOffset(int32_t index) const;
    bool GetEnableChannelOffset() const { return FEnableChannelOffset; }

    // --- masks ---
    void CopyToTIEMask(TIEMask* mask);
    void CopyFromTIEMask(TIEMask* mask);
    // The pixels inside the mask into a bitmap of the mask's bounding box.
    void CopyWithMask1(TIEBitmap* dest, TIEMask* mask, TColor background);
    // The way back: a box-sized bitmap into `dest` through the mask.
    void CopyWithMask2(TIEBitmap* dest, TIEMask* mask);

    // --- pixel-format conversion and copies (iebitmap_convert.cpp) ---
    void SetPixelFormat(TIEPixelFormat format);
    void ConvertToPixelFormat(TIEPixelFormat format);
    void CopyAndConvertFormat(TIEBitmap* source);
    void CopyRectTo(TIEBitmap* dest, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY, int32_t width,
                    int32_t height);
    void MergeAlphaRectTo(TIEBitmap* dest, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY, int32_t width,
                          int32_t height);
    void CopyToTBitmap(TBitmap* bitmap);
    void CopyFromTBitmap(TBitmap* bitmap);
    void CopyFromTDibBitmap(TIEDibbitmap* dib);
    void MergeFromTDibBitmap(TIEDibbitmap* dib, int32_t x, int32_t y);
    void CopyToTDibBitmap(TIEDibbitmap* dib, int32_t x, int32_t y, int32_t width, int32_t height);

    // --- the raw block (iebitmap_raw.cpp) ---
    // The block's size in bytes for the bitmap as it is now.
    int64_t CalcRAWSize();
    // Writes the block into `buffer` (at least CalcRAWSize bytes) when it is
    // given, else to `stream` at its position (EWriteError when a write falls
    // short); with neither, nothing.
    void SaveRAWToBufferOrStream(void* buffer, TStream* stream);
    // Reads a block from `buffer` (bufferSize bytes) when it is given, else
    // from `stream` at its position. False, with the bitmap untouched, when the
    // bytes are not a whole, sound block: wrong magic, negative version, a
    // palette count other than 0 or 256, a pixel-format ordinal above 9, a
    // negative or unallocatable size, an alignment other than 8, 16 or 32, or
    // fewer bytes than the header says. Rows are read at their stored length.
    bool LoadRAWFromBufferOrStream(const void* buffer, size_t bufferSize, TStream* stream);

    // --- rendering into 24-bit targets (iebitmap_render*.cpp) ---
    // Draws the source rectangle (xSrc, ySrc, dxSrc, dySrc) scaled into the
    // destination rectangle (xDst, yDst, dxDst, dyDst) of an ie24RGB bitmap
    // whose rows stay put while it is drawn (ieMemory or ieTBitmap). Both
    // rectangles are clipped: to the destination, to the update rectangle
    // (inclusive Left..Right, Top..Bottom; nullptr for none) and to this
    // bitmap, where a part of the source rectangle outside it draws nothing.
    // rowTable (one address per destination row), xMap and yMap (source
    // column / row of every destination column / row, entry 0 for xDst and
    // yDst after clipping) are caches: an empty vector asks the call to build
    // one, which is handed back unless freeCaches is set; a filled one is used
    // as it is, and a cache that no longer fits the call is ignored.
    // transparency 0..255 weights the whole source; op is the blend mode.
    void RenderToTIEBitmap(TIEBitmap* dest, std::vector<void*>& rowTable, std::vector<int32_t>& xMap,
                           std::vector<int32_t>& yMap, const TRect* updateRect, int32_t xDst, int32_t yDst,
                           int32_t dxDst, int32_t dyDst, int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc,
                           bool enableAlpha, bool repeatRows, int32_t transparency, TResampleFilter filter,
                           bool freeCaches, TIERenderOperation op);
    // The same into a 24-bit framework bitmap, wrapped for the call.
    void RenderToTBitmap(TBitmap* dest, std::vector<void*>& rowTable, std::vector<int32_t>& xMap,
                         std::vector<int32_t>& yMap, const TRect* updateRect, int32_t xDst, int32_t yDst,
                         int32_t dxDst, int32_t dyDst, int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc,
                         bool enableAlpha, bool repeatRows, int32_t transparency, TResampleFilter filter,
                         bool freeCaches, TIERenderOperation op);
    // One-shot forms: no caches, no update rectangle, alpha enabled.
    void RenderToTIEBitmapEx(TIEBitmap* dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                             int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc, int32_t transparency,
                             TResampleFilter filter, TIERenderOperation op);
    void RenderToTBitmapEx(TBitmap* dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst, int32_t xSrc,
                           int32_t ySrc, int32_t dxSrc, int32_t dySrc, int32_t transparency, TResampleFilter filter,
                           TIERenderOperation op);
    // A scaled copy into an ie24RGB bitmap that also writes the destination's
    // alpha channel (created when missing): the source alpha limited to
    // `transparency`, or `transparency` itself. Both rectangles are clipped.
    void StretchRectTo(TIEBitmap* dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst, int32_t xSrc,
                       int32_t ySrc, int32_t dxSrc, int32_t dySrc, TResampleFilter filter, int32_t transparency);
    // Draws the whole image into (x, y, width, height) of a canvas through
    // packed DIBs, in bands of at most MinFileSize bytes when filtered or
    // gamma-corrected.
    void RenderToCanvas(TCanvas* canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                        TResampleFilter filter, double gamma);
    void DrawToCanvas(TCanvas* canvas, int32_t x, int32_t y);

    // --- settings (plain fields) ---
    // Image byte size above which allocation goes to a temporary file.
    int32_t MinFileSize;
    TIEMemoryAllocator MemoryAllocator = iemaVCL;
    TIEDitherMethod DitherMethod = ieThreshold;
    int32_t PaletteColors = 256;     // colour count of conversions to ie8p
    double BlackValue = 0;           // display range of grey images
    double WhiteValue = 0;
    int32_t Contrast = 0;
    bool IsAlphaChannel = false;     // this bitmap is another's alpha channel
    // True guarantees every byte of every row (padding included) is 255.
    bool Full = false;

    // The file behind an ieFile image (for whole-file copies and tests).
    TIEFileBuffer* FileBuffer() const { return FFileBuffer.get(); }
    // Number of blocks held through GetRow.
    int32_t HeldRowCount() const { return static_cast<int32_t>(FRowMaps.size()); }

protected:
    // Per-format drawing of one clipped span (see TIERenderSpan); the _alpha
    // forms weight each pixel by the transparency and the alpha channel.
    virtual void Render_ie24RGB(const TIERenderSpan& span);
    virtual void Render_ie24RGB_alpha(const TIERenderSpan& span);
    virtual void Render_ie1g(const TIERenderSpan& span);
    virtual void Render_ie1g_alpha(const TIERenderSpan& span);
    virtual void Render_ie8g(const TIERenderSpan& span);
    virtual void Render_ie8g_alpha(const TIERenderSpan& span);
    virtual void Render_ie8p(const TIERenderSpan& span);
    virtual void Render_ie8p_alpha(const TIERenderSpan& span);
    virtual void Render_ie16g(const TIERenderSpan& span);
    virtual void Render_ie16g_alpha(const TIERenderSpan& span);
    virtual void Render_ie32f(const TIERenderSpan& span);
    virtual void Render_ie32f_alpha(const TIERenderSpan& span);
    virtual void Render_ieCMYK(const TIERenderSpan& span);
    virtual void Render_ieCMYK_alpha(const TIERenderSpan& span);
    virtual void Render_ieCIELab(const TIERenderSpan& span);
    virtual void Render_ieCIELab_alpha(const TIERenderSpan& span);
    virtual void Render_ie48RGB(const TIERenderSpan& span);
    virtual void Render_ie48RGB_alpha(const TIERenderSpan& span);

private:
    // A bitmap for parking or building storage: no threshold of its own.
    enum class TBare { Bare };
    explicit TIEBitmap(TBare);

    void Init();
    void RecomputeLayout();
    void AllocateTBitmapStorage();
    void CheckTBitmapFormat(TIEPixelFormat format) const;
    void ReleaseCurrentMap();
    // Copies min(RowLen) bytes of min(Height) rows from the top (ie16g into
    // ie8g keeps the high bytes).
    void CopyRowsFrom(TIEBitmap* source);
    // SetWidth / SetHeight: the new size keeping the top-left content.
    void ResizeStorage(int32_t width, int32_t height);
    // Parks the storage in `parked`, allocates again at this size, location
    // and alignment and copies rows, palette and alpha channel back; a failed
    // allocation puts the parked storage (and settings) back.
    void Rebuild(TIEBitmap& parked, int32_t width, int32_t height, TIELocation location, int32_t alignment);
    // Size, format and row table from the framework bitmap now held.
    void AdoptTBitmap();
    // Assign (whole) and AssignImage (keeping alpha and settings).
    void AssignFrom(TIEBitmap* source, bool whole);

    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TIEPixelFormat FPixelFormat = ienull;
    int32_t FBitCount = 0;
    int32_t FChannelCount = 0;
    int32_t FRowLen = 0;
    TIELocation FLocation = ieFile;
    int32_t FBitAlignment = 32;
    int32_t FChannelOffset[4] = {0, 0, 0, 0};
    bool FEnableChannelOffset = false;

    std::unique_ptr<TIEBitmap> FAlphaChannel;
    std::unique_ptr<TRGB[]> FPalette;  // room for 256 entries
    int32_t FPaletteLen = 0;

    // ieMemory
    std::unique_ptr<uint8_t, TIEBlockFree> FMemory;  // none when wrapped
    uint8_t* FMemoryStart = nullptr;               // top of the bottom row
    bool FMemoryIsCallers = false;

    // ieFile
    std::unique_ptr<TIEFileBuffer> FFileBuffer;
    void* FCurrentMap = nullptr;
    std::vector<void*> FRowMaps;

    // ieTBitmap
    std::unique_ptr<TBitmap> FOwnedBitmap;
    TBitmap* FBitmap = nullptr;  // FOwnedBitmap or the caller's
    bool FBitmapIsCallers = false;
    std::vector<uint8_t*> FScanlines;
};

// CIE L*a*b* of a colour and back (l is L* x 2.55, a and b signed).
TCIELab IERGB2CIELAB(TRGB colour);
TRGB IECIELAB2RGB(const TCIELab& lab);
