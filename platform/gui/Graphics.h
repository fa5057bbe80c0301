// The framework's bitmap and canvas: a device-independent pixel buffer of
// 1, 4, 8, 15, 16, 24 or 32 bits per pixel with 32-bit aligned rows and a DIB
// colour table, and a canvas whose pixel rules are those of the system's
// drawing layer: lines leave out their end point, rectangles their right and
// bottom edges, pens and copies combine with raster operations, and drawing
// is clipped to a region. Lines, rectangles, polygons, regions and copies are
// drawn by our own integer rasteriser; curves and text are rendered by Qt
// into a coverage mask that the same rasteriser then applies.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/SystemInfo.h"
#include "platform/gui/Colors.h"
#include "platform/gui/GraphicsTypes.h"

// A rectangle as the framework stores it; Right and Bottom are exclusive
// wherever a drawing call takes one.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    // Saturated, so that extreme corners cannot overflow.
    int32_t Width() const { return Saturate(int64_t(Right) - Left); }
    int32_t Height() const { return Saturate(int64_t(Bottom) - Top); }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }

private:
    static int32_t Saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }
};

inline TRect Rect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom)
{
    return TRect{Left, Top, Right, Bottom};
}

inline TPoint Point(int32_t X, int32_t Y)
{
    return TPoint{X, Y};
}

inline bool operator==(const TRect& a, const TRect& b)
{
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

inline bool operator==(const TPoint& a, const TPoint& b)
{
    return a.X == b.X && a.Y == b.Y;
}

struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;
};

// A DIB colour-table entry (blue first) and a logical palette entry (red first).
struct TRGBQuad {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
};
struct TPaletteEntry {
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
};
static_assert(sizeof(TRGBQuad) == 4 && sizeof(TPaletteEntry) == 4);

// The header of a device-independent bitmap (40 bytes, little-endian fields
// in this order); its colour table follows it at biSize bytes.
#pragma pack(push, 1)
struct TBitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;  // negative: rows top-down
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(TBitmapInfoHeader) == 40);
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t DIB_RGB_COLORS = 0;

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// Binary raster operations of a pen against the destination, in the framework's order.
enum TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor,
};
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
// A set of TFontStyle: bit n is style n.
using TFontStyles = uint8_t;
constexpr TFontStyles FontStyleBit(TFontStyle s)
{
    return static_cast<TFontStyles>(1u << s);
}

// Ternary raster operations of a copy (source, destination and the brush as
// pattern), numbered as the system numbers them: bits 16..23 are the truth
// table indexed by pattern * 4 + source * 2 + destination.
using TCopyMode = uint32_t;
constexpr TCopyMode cmBlackness = 0x00000042;
constexpr TCopyMode cmDstInvert = 0x00550009;
constexpr TCopyMode cmMergeCopy = 0x00C000CA;
constexpr TCopyMode cmMergePaint = 0x00BB0226;
constexpr TCopyMode cmNotSrcCopy = 0x00330008;
constexpr TCopyMode cmNotSrcErase = 0x001100A6;
constexpr TCopyMode cmPatCopy = 0x00F00021;
constexpr TCopyMode cmPatInvert = 0x005A0049;
constexpr TCopyMode cmPatPaint = 0x00FB0A09;
constexpr TCopyMode cmSrcAnd = 0x008800C6;
constexpr TCopyMode cmSrcCopy = 0x00CC0020;
constexpr TCopyMode cmSrcErase = 0x00440328;
constexpr TCopyMode cmSrcInvert = 0x00660046;
constexpr TCopyMode cmSrcPaint = 0x00EE0086;
constexpr TCopyMode cmWhiteness = 0x00FF0062;

// Polygon fill rules and the stretch modes of a copy, with the system's numbers.
enum TPolyFillMode { ALTERNATE = 1, WINDING = 2 };
enum TStretchMode { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };

// Region combinations and the kinds a region operation reports.
enum TRegionCombine { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };
enum TRegionKind { RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };

// A set of pixels kept as bands of rows that share the same sorted, disjoint
// [x1, x2) spans. A value: copy it freely; selecting it as a clip region
// copies it as well.
class TRegion {
public:
    TRegion() = default;

    // The pixels (x, y) with Left <= x < Right and Top <= y < Bottom
    // (corners in any order).
    static TRegion FromRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
    // The pixels whose centres lie inside the closed polygon under the fill
    // rule; fewer than 3 points give an empty region. With Within, only the
    // part inside that rectangle is built.
    static TRegion FromPolygon(const TPoint* Points, int32_t Count, TPolyFillMode Mode,
                               const TRect* Within = nullptr);
    static TRegion Combine(const TRegion& A, const TRegion& B, TRegionCombine Mode);

    bool IsEmpty() const { return FBands.empty(); }
    TRegionKind Kind() const;
    // Smallest rectangle holding every pixel (all zero when empty).
    TRect Bounds() const;
    bool Contains(int32_t X, int32_t Y) const;
    void Offset(int32_t DX, int32_t DY);
    // The number of pixels (for tests and measurements).
    int64_t Area() const;

    struct TSpan {
        int32_t X1, X2;
    };
    // Spans of row Y, empty outside.
    const std::vector<TSpan>& Row(int32_t Y) const;
    int32_t Top() const { return FBands.empty() ? 0 : FBands.front().Top; }
    int32_t Bottom() const { return FBands.empty() ? 0 : FBands.back().Bottom; }

    // Collects spans while a region is being built (rows in any order);
    // Normalize merges them into bands. Reading a region with spans still
    // pending gives what was there before them.
    void AddSpan(int32_t Y, int32_t X1, int32_t X2);
    void Normalize();

private:
    struct TBand {
        int32_t Top, Bottom;
        std::vector<TSpan> Spans;
    };
    // Appends rows [Top, Bottom) with Spans below the last band, joining it
    // when the spans are the same.
    void AppendBand(int32_t Top, int32_t Bottom, std::vector<TSpan>&& Spans);

    std::vector<TBand> FBands;
    struct TPending {
        int32_t Y, X1, X2;
    };
    std::vector<TPending> FPending;
};

// The system's region calls over TRegion values.
TRegion CreateRectRgn(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
TRegion CreatePolygonRgn(const TPoint* Points, int32_t Count, TPolyFillMode Mode);
// A rectangle with corners rounded by quarters of an EllipseWidth x
// EllipseHeight ellipse (each limited to the rectangle's side). The corners
// are polygons close to the ellipse, so an edge pixel may differ by one.
TRegion CreateRoundRectRgn(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, int32_t EllipseWidth,
                           int32_t EllipseHeight);
TRegionKind CombineRgn(TRegion& Dest, const TRegion& A, const TRegion& B, TRegionCombine Mode);
bool PtInRegion(const TRegion& Region, int32_t X, int32_t Y);

class TPen {
public:
    TColor Color = clBlack;
    int32_t Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
};

class TBrush {
public:
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

class TFont {
public:
    std::string Name = "Sans Serif";
    TColor Color = clBlack;
    TFontStyles Style = 0;
    // Negative: the character height in pixels; positive: the cell height.
    int32_t Height = -11;
    int32_t PixelsPerInch = 96;

    // In points, from and to Height at PixelsPerInch.
    int32_t Size() const;
    void SetSize(int32_t Points);
    void Assign(const TFont& Source);
};

// The system's logical font record (face name in 8-bit characters).
struct TLogFont {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char lfFaceName[32] = {};
};
static_assert(sizeof(TLogFont) == 60);

class TBitmap;
class TStream;
class TCanvasDrawer;

class TCanvas : public TObject {
public:
    explicit TCanvas(TBitmap* Bitmap);
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen Pen;
    TBrush Brush;
    TFont Font;
    TCopyMode CopyMode = cmSrcCopy;
    TPolyFillMode PolyFillMode = ALTERNATE;
    TStretchMode StretchMode = COLORONCOLOR;

    TBitmap* Bitmap() const { return FBitmap; }

    TPoint PenPos() const { return FPenPos; }
    void MoveTo(int32_t X, int32_t Y);
    // Draws from the pen position to (X, Y) without (X, Y) itself.
    void LineTo(int32_t X, int32_t Y);
    // Connected lines; the last point is left out.
    void Polyline(const TPoint* Points, int32_t Count);
    // Filled with the brush under PolyFillMode, outlined with the pen.
    void Polygon(const TPoint* Points, int32_t Count);
    // Outlined with the pen and filled with the brush; Right and Bottom are
    // outside the figure.
    void Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    void Rectangle(const TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
    // The brush over R, Right and Bottom left out; the pen is not used.
    void FillRect(const TRect& R);
    // A one-pixel frame in the brush's colour along the inside of R.
    void FrameRect(const TRect& R);
    // The ellipse inscribed in the rectangle, Right and Bottom left out.
    void Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    void Ellipse(const TRect& R) { Ellipse(R.Left, R.Top, R.Right, R.Bottom); }

    // The colour of a pixel; -1 (the system's invalid colour) outside the bitmap.
    TColor Pixels(int32_t X, int32_t Y) const;
    // Sets one pixel to the nearest colour the bitmap holds (clip region applies).
    void SetPixels(int32_t X, int32_t Y, TColor Color);

    // Copies Source of SourceCanvas into Dest with CopyMode, stretching by
    // StretchMode when the sizes differ; negative sizes mirror.
    void CopyRect(const TRect& Dest, TCanvas* SourceCanvas, const TRect& Source);
    void Draw(int32_t X, int32_t Y, TBitmap* Graphic);
    void StretchDraw(const TRect& Dest, TBitmap* Graphic);

    // Text at (X, Y) (the top-left of its cell) in Font; the brush fills the
    // cell behind it unless its style is bsClear. Moves the pen to its end.
    void TextOut(int32_t X, int32_t Y, const std::string& Text);
    // Text clipped to R.
    void TextRect(const TRect& R, int32_t X, int32_t Y, const std::string& Text);
    TSize TextExtent(const std::string& Text);
    int32_t TextWidth(const std::string& Text) { return TextExtent(Text).cx; }
    int32_t TextHeight(const std::string& Text) { return TextExtent(Text).cy; }

    // The clip region (a copy is kept); nullptr removes it.
    void SetClipRegion(const TRegion* Region);
    const TRegion* ClipRegion() const { return FHasClip ? &FClip : nullptr; }
    // The bounds of what may be drawn: the bitmap, narrowed by the clip region.
    TRect ClipRect() const;

    std::function<void(TObject* Sender)> OnChange;
    void Changed();

private:
    friend class TCanvasDrawer;
    TBitmap* FBitmap;
    TPoint FPenPos;
    bool FHasClip = false;
    TRegion FClip;
};

// The system's calls on a canvas's clip region and copies between canvases.
TRegionKind SelectClipRgn(TCanvas* Canvas, const TRegion* Region);
bool BitBlt(TCanvas* Dest, int32_t X, int32_t Y, int32_t Width, int32_t Height, TCanvas* Source, int32_t XSrc,
            int32_t YSrc, TCopyMode Rop);
bool StretchBlt(TCanvas* Dest, int32_t X, int32_t Y, int32_t Width, int32_t Height, TCanvas* Source, int32_t XSrc,
                int32_t YSrc, int32_t WidthSrc, int32_t HeightSrc, TCopyMode Rop);
// Fills the rectangle with the canvas's brush combined by Rop (pattern and destination only).
bool PatBlt(TCanvas* Dest, int32_t X, int32_t Y, int32_t Width, int32_t Height, TCopyMode Rop);

// Draws the source rectangle of a DIB given as header (colour table after
// it) and bits into the destination rectangle with Rop, stretched by the
// canvas's StretchMode. Uncompressed 1, 4, 8, 24 and 32 bits and 16 bits as
// 5-5-5 are drawn; other kinds draw nothing and return 0. For a bottom-up
// DIB YSrc counts from the bottom row, as the system does. Returns the
// number of source rows (0 on failure).
int32_t StretchDIBits(TCanvas* Dest, int32_t XDest, int32_t YDest, int32_t DestWidth, int32_t DestHeight,
                      int32_t XSrc, int32_t YSrc, int32_t SrcWidth, int32_t SrcHeight, const void* Bits,
                      const TBitmapInfoHeader* Header, uint32_t Usage, TCopyMode Rop);

enum TBitmapHandleType { bmDIB, bmDDB };

// The framework bitmap. Rows are aligned to 32 bits and ScanLine(y) is the
// y-th row from the top. pfDevice and pfCustom hold 32 bits per pixel. 1-, 4-
// and 8-bit bitmaps have a colour table of 2, 16 and 256 entries; pf16bit is
// 5-6-5 and pf15bit 5-5-5, low bits blue.
class TBitmap : public TObject {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    // Keeps the top-left content; new pixels are white. Raises EOutOfMemory
    // (leaving the bitmap as it was) when the size cannot be held.
    void SetWidth(int32_t Value);
    void SetHeight(int32_t Value);
    void SetSize(int32_t NewWidth, int32_t NewHeight);
    bool Empty() const { return FWidth == 0 || FHeight == 0; }

    TPixelFormat PixelFormat() const { return FPixelFormat; }
    // Converts the pixels to the new format (nearest colour of the colour table
    // when it has one).
    void SetPixelFormat(TPixelFormat Value);
    int32_t BitsPerPixel() const;
    int32_t RowLen() const { return FRowLen; }

    void* ScanLine(int32_t Row);
    const void* ScanLine(int32_t Row) const;

    // True for a 1-bit bitmap. Setting it true makes a black-and-white 1-bit
    // bitmap; false makes it pfDevice.
    bool Monochrome() const { return FPixelFormat == pf1bit; }
    void SetMonochrome(bool Value);

    TBitmapHandleType HandleType() const { return FHandleType; }
    // Kept as a flag: both kinds hold the same pixels here.
    void SetHandleType(TBitmapHandleType Value) { FHandleType = Value; }

    // The colour table: 2, 16 or 256 entries for 1, 4 and 8 bits, none above.
    // Get and set clip the range to the table and return the entries handled.
    int32_t ColorTableSize() const { return static_cast<int32_t>(FColorTable.size()); }
    int32_t GetDIBColorTable(int32_t Start, int32_t Count, TRGBQuad* Colors) const;
    int32_t SetDIBColorTable(int32_t Start, int32_t Count, const TRGBQuad* Colors);
    int32_t GetPaletteEntries(int32_t Start, int32_t Count, TPaletteEntry* Entries) const;
    int32_t SetPaletteEntries(int32_t Start, int32_t Count, const TPaletteEntry* Entries);

    // Size, format, colour table and pixels of Source; nullptr empties.
    void Assign(const TBitmap* Source);

    // The bitmap as a BMP file: uncompressed rows at its own depth (pf16bit
    // with its bit masks, pfDevice and pfCustom as 32 bits); nothing at all
    // for an empty bitmap.
    void SaveToStream(TStream& Stream) const;
    // The BMP file from the stream's position to its end; no bytes give an
    // empty bitmap. Uncompressed 1, 4, 8, 16, 24 and 32 bits are read, 16 and
    // 32 bits also with the usual bit masks; anything else raises
    // EInvalidGraphic and leaves the bitmap as it was.
    void LoadFromStream(TStream& Stream);
    // The form-file form: the file's length in 4 bytes, then the file.
    void ReadData(TStream& Stream);
    void WriteData(TStream& Stream) const;

    TCanvas* Canvas();

    // The colour of pixel (X, Y), no range check; and the value a colour takes
    // in this bitmap's format (nearest colour-table index for 1 to 8 bits).
    TColor PixelColor(int32_t X, int32_t Y) const;
    uint32_t ColorToPixel(TColor Color) const;
    uint32_t GetPixelValue(int32_t X, int32_t Y) const;
    void SetPixelValue(int32_t X, int32_t Y, uint32_t Value);
    TColor PixelValueToColor(uint32_t Value) const;

    std::function<void(TObject* Sender)> OnChange;
    // Also marks the bitmap modified.
    void Changed();
    // Set by every Changed; setting it true announces a change (an image
    // control holding the bitmap repaints).
    bool Modified() const { return FModified; }
    void SetModified(bool Value);

private:
    void Reallocate(int32_t NewWidth, int32_t NewHeight, TPixelFormat NewFormat, bool KeepContent);
    static void DefaultColorTable(TPixelFormat Format, std::vector<TRGBQuad>& Table);

    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TPixelFormat FPixelFormat = pfDevice;
    TBitmapHandleType FHandleType = bmDIB;
    int32_t FRowLen = 0;
    std::vector<uint8_t, TPixelAllocator<uint8_t>> FBits;
    std::vector<TRGBQuad> FColorTable;
    std::unique_ptr<TCanvas> FCanvas;
    bool FModified = false;
};

// Bits per pixel of a framework pixel format as stored here.
int32_t PixelFormatBits(TPixelFormat Format);
