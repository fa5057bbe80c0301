// Graphics helpers of the QV library over the framework canvas and bitmap:
// cursors from resources, the wait cursor, bitmaps drawn with one colour
// transparent, disabled (embossed) glyphs, patterns, gradients, text in a
// rectangle or grid cell, rotated fonts, shaded rectangles and a control's
// parent background.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImgList.h"
#include "qv/QvCtrlTypes.h"

class QWidget;

namespace qv {

DC_EXCEPTION_KIND(EResNotFound, Exception)
DC_EXCEPTION_KIND(EOutOfResources, Exception)

enum TFillDirection { fdTopToBottom, fdBottomToTop, fdLeftToRight, fdRightToLeft };
// Scoped: the Pro library has a vertical alignment with a vaCenter of its own.
enum class TVertAlignment { vaTopJustify, vaCenter, vaBottomJustify };
// The controls' published alignment, with its value names.
using TAlignment = QvCtrlTypes::TAlignment;
using enum QvCtrlTypes::TAlignment;

// Raises EResNotFound "Resource <name> not found".
[[noreturn]] void ResourceNotFound(const std::string& ResID);
// A bitmap of the program's resources (":/bitmaps/<name>.png"); nullptr when
// there is none.
std::unique_ptr<TBitmap> MakeBitmap(const std::string& ResName);
std::unique_ptr<TBitmap> MakeBitmapID(uint16_t ResID);
// Installs the cursor resource at the first free cursor number from 100 and
// returns the number. Raises EResNotFound for a missing resource and
// EOutOfResources "Out of system resources" when no number is free.
TCursor DefineCursor(const std::string& Identifier);

// The cursor StartWait shows.
extern TCursor WaitCursor;
// Nested: the screen cursor comes back at the last StopWait.
void StartWait();
void StopWait();

// Copies the source rectangle onto the destination rectangle, stretched,
// leaving the destination where the source has TransparentColor.
void StretchBltTransparent(TCanvas* DstCanvas, int32_t DstX, int32_t DstY, int32_t DstW, int32_t DstH,
                           TCanvas* SrcCanvas, int32_t SrcX, int32_t SrcY, int32_t SrcW, int32_t SrcH,
                           TColor TransparentColor);
void DrawTransparentBitmap(TCanvas* Dest, TBitmap* Bitmap, int32_t DstX, int32_t DstY, TColor TransparentColor);
// For the three below: clNone draws the bitmap opaque, clDefault takes the
// colour of its bottom-left pixel, a monochrome bitmap has white transparent.
void StretchBitmapRectTransparent(TCanvas* Dest, int32_t DstX, int32_t DstY, int32_t DstW, int32_t DstH,
                                  const TRect& SrcRect, TBitmap* Bitmap, TColor TransparentColor);
void DrawBitmapRectTransparent(TCanvas* Dest, int32_t DstX, int32_t DstY, const TRect& SrcRect, TBitmap* Bitmap,
                               TColor TransparentColor);
void DrawBitmapTransparent(TCanvas* Dest, int32_t DstX, int32_t DstY, TBitmap* Bitmap, TColor TransparentColor);
// Dest becomes cell Index of Source cut into Cols x Rows cells.
void AssignBitmapCell(TBitmap* Source, TBitmap* Dest, int32_t Cols, int32_t Rows, int32_t Index);
// A copy with the pixels of OldColor in NewColor.
std::unique_ptr<TBitmap> ChangeBitmapColor(TBitmap* Bitmap, TColor OldColor, TColor NewColor);

// The embossed look of a glyph: pixels of OutlineColor (white for a
// monochrome glyph) in ShadowColor, with HighlightColor one pixel down and
// right when DrawHighlight; all else BackColor.
std::unique_ptr<TBitmap> CreateDisabledBitmapEx(TBitmap* FOriginal, TColor OutlineColor, TColor BackColor,
                                                TColor HighlightColor, TColor ShadowColor, bool DrawHighlight);
std::unique_ptr<TBitmap> CreateDisabledBitmap(TBitmap* FOriginal, TColor OutlineColor);
// The silhouette of image Index of the list: its opaque pixels in
// HighlightColor one pixel down and right (when DrawHighlight), then in
// GrayColor at (X, Y); transparent pixels leave the canvas alone.
void ImageListDrawDisabled(TImageList* Images, TCanvas* Canvas, int32_t X, int32_t Y, int32_t Index,
                           TColor HighlightColor, TColor GrayColor, bool DrawHighlight);
// 8 x 8: Color2 where x and y are both even or both odd, else Color1.
std::unique_ptr<TBitmap> CreateTwoColorsBrushPattern(TColor Color1, TColor Color2);

inline int32_t WidthOf(const TRect& R)
{
    return R.Right - R.Left;
}
inline int32_t HeightOf(const TRect& R)
{
    return R.Bottom - R.Top;
}
// All four edges count as inside.
bool PointInRect(const TPoint& P, const TRect& R);
// Winding fill.
bool PointInPolyRgn(const TPoint& P, std::span<const TPoint> Points);
// The colour as RGB marked palette-relative ($02000000).
int32_t PaletteColor(TColor Color);
// The logical font of Font turned by Angle degrees.
TLogFont CreateRotatedFont(const TFont& Font, int32_t Angle);
// ColorCount bands from StartColor to EndColor (rounded per channel); the
// rows or columns left over get the end colour (start colour when reversed).
void GradientFillRect(TCanvas* Canvas, const TRect& ARect, TColor StartColor, TColor EndColor,
                      TFillDirection Direction, uint8_t Colors);

// Text at (DX, DY) inside ARect, the rectangle filled with the canvas brush.
void WriteText(TCanvas* ACanvas, const TRect& ARect, int32_t DX, int32_t DY, const std::string& Text,
               TAlignment Format, bool WordWrap, bool ARightToLeft = false);
void DrawCellTextEx(TCanvas* Canvas, int32_t ACol, int32_t ARow, const std::string& S, const TRect& ARect,
                    TAlignment Align, TVertAlignment VertAlign, bool WordWrap, bool ARightToLeft = false);
// Word wrap exactly when centred.
void DrawCellText(TCanvas* Canvas, int32_t ACol, int32_t ARow, const std::string& S, const TRect& ARect,
                  TAlignment Align, TVertAlignment VertAlign, bool ARightToLeft = false);
void DrawCellBitmap(TCanvas* Canvas, int32_t ACol, int32_t ARow, TBitmap* Graphic, const TRect& Rect);
// Shortened with "..." until it fits MaxWidth ("..." alone at the least).
std::string MinimizeText(const std::string& Text, TCanvas* Canvas, int32_t MaxWidth);
TPoint GetAveCharSize(TCanvas* Canvas);

// Screen drawing by inverting pixels, over every window, in device pixels
// of the desktop: drawn again, it goes away.
void PaintInverseRect(const TPoint& RectOrg, const TPoint& RectEnd);
// Width dotted focus frames, each one pixel inside the last.
void DrawInvertFrame(const TRect& ScreenRect, int32_t Width);
// The pixels DrawInvertFrame inverts: every other pixel of each ring (those
// with x + y even), each once.
std::vector<TPoint> InvertFramePoints(const TRect& ScreenRect, int32_t Width);

// Black where (x + y) mod 4 = 3, the rest of the rectangle left alone.
void ShadeRect(TCanvas* Canvas, const TRect& Rect);
// Paints into the canvas what lies under the control on its parent: the
// parent's background and the siblings before it.
void CopyParentImage(QWidget* Control, TCanvas* Dest);

// Frees the shared bitmap of WriteText (the library's shutdown).
void FreeWriteTextBitmap();

}  // namespace qv
