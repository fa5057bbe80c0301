// TIEMask: the selection mask. A 1-bit or 8-bit plane the size of an image
// (rows bottom-up, 32-bit aligned, 1-bit pixels most significant bit first),
// the bounding box of its set pixels (all edges inclusive; X1 = MaxInt means
// empty) and Full, a hint that every pixel is set.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "platform/base/Object.h"
#include "platform/gui/Colors.h"
#include "platform/gui/GraphicsTypes.h"

class TIEBitmap;
class TBitmap;
class TCanvas;

class TIEMask : public TObject {
public:
    // x of the point that separates sub-polygons in DrawPolygon.
    static constexpr int32_t PolygonBreak = 1048575;
    static constexpr int32_t EmptyBox = std::numeric_limits<int32_t>::max();

    TIEMask();
    ~TIEMask() override;
    TIEMask(const TIEMask&) = delete;
    TIEMask& operator=(const TIEMask&) = delete;

    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitsPerPixel = 0;
    int32_t RowLen = 0;
    int32_t X1 = EmptyBox;
    int32_t Y1 = EmptyBox;
    int32_t X2 = 0;
    int32_t Y2 = 0;
    bool Full = false;

    uint8_t* Bits() const { return FBits.get(); }

    // Zeroed rows, empty box, Full false. Raises EOutOfMemory when the plane
    // cannot be held.
    void AllocateBits(int32_t width, int32_t height, int32_t bitsPerPixel);
    // Frees the rows; box and Full stay.
    void FreeBits();
    void Assign(const TIEMask* source);
    // New size keeping rows from the top and columns from the left.
    void Resize(int32_t newWidth, int32_t newHeight);

    uint8_t* GetScanLine(int32_t y) const;
    // 0 outside; the byte, or the bit's weight for a 1-bit mask.
    int32_t GetPixel(int32_t x, int32_t y) const;
    bool IsPointInside(int32_t x, int32_t y) const { return GetPixel(x, y) != 0; }
    void SetPixel(int32_t x, int32_t y, int32_t value);
    // Clipped to the mask (a row outside draws nothing); the box is not
    // touched. Returns the number of pixels drawn.
    int32_t DrawHorizontalLine(int32_t value, int32_t xLeft, int32_t xRight, int32_t y);
    void Fill(int32_t value);
    void Empty();
    bool IsEmpty() const { return X1 == EmptyBox; }

    void SyncRect();
    void SyncFull();

    // Even-odd fill of each run of points between PolygonBreak points.
    void DrawPolygon(int32_t value, const TPoint* points, int32_t count);
    void DrawSinglePolygon(int32_t value, const TPoint* points, int32_t count);
    // Moves the selected content; dx and dy may be shortened.
    void TranslateBitmap(int32_t& dx, int32_t& dy, bool cutBorders);
    void Negative(int32_t value);
    // Lays an ie8g / ie8p alpha over the mask at (x, y): unselects where it is 0.
    void CombineWithAlpha(TIEBitmap* alpha, int32_t x, int32_t y, bool syncRectAfter);

    // The selected pixels of source into dest (same pixel format); a side
    // that is box-relative holds just the bounding box. Pixels outside either
    // bitmap are skipped.
    void CopyIEBitmap(TIEBitmap* dest, TIEBitmap* source, bool destBoxRelative, bool sourceBoxRelative,
                      bool copyAlpha);
    void CopyIEBitmapAlpha(TIEBitmap* dest, TIEBitmap* source, bool destBoxRelative, bool sourceBoxRelative);
    // The same for two framework bitmaps, both pf24bit or both pf1bit.
    void CopyBitmap(TBitmap* dest, TBitmap* source, bool destBoxRelative, bool sourceBoxRelative);

    // --- drawing over a zoomed, scrolled view (iemask_draw.cpp) ---
    // Each maps the source rectangle (mask pixels) onto the destination
    // rectangle and does nothing when either is empty or no pixel is set.
    // The border of the selection in dashes of four pixels along the
    // diagonals, Color2 first; Phase shifts the dashes.
    void DrawOutline(TCanvas* Canvas, int32_t DestX, int32_t DestY, int32_t DestWidth, int32_t DestHeight,
                     int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight, int32_t Phase, TColor Color1,
                     TColor Color2);
    // Every second unselected pixel of a pf24bit bitmap becomes grey (97, 97, 97).
    void DrawOuter(TBitmap* Bitmap, int32_t DestX, int32_t DestY, int32_t DestWidth, int32_t DestHeight,
                   int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight);
    // A 1-bit mask only: inverts the canvas under the selected pixels.
    void InvertCanvas(TCanvas* Canvas, int32_t DestX, int32_t DestY, int32_t DestWidth, int32_t DestHeight,
                      int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight);

private:
    // The scaled copy the drawing works on (one byte per pixel, row 0 first);
    // refilled on each call, reallocated only when the size changes.
    bool BuildOutlineCache(int32_t DestWidth, int32_t DestHeight, int32_t SrcX, int32_t SrcY, int32_t SrcWidth,
                           int32_t SrcHeight);
    std::unique_ptr<uint8_t[]> FOutlineCache;
    int32_t FOutlineWidth = 0;
    int32_t FOutlineHeight = 0;

    void GrowBox(int32_t x, int32_t y);
    void ClampBox();
    void SetEmptyBox();
    void ClearRows(int32_t y1, int32_t y2);

    std::unique_ptr<uint8_t[]> FBits;
};
