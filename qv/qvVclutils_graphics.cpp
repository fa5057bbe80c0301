/*
 * Drawing helpers over the framework canvas and bitmap. The transparent bitmap calls, except
 * DrawTransparentBitmap, pass through StretchTransparentWorker, which settles the clNone,
 * clDefault and monochrome cases. It then calls StretchBltTransparent, which builds a mask and a
 * blacked-out copy of the source and combines them with the destination by AND, then OR, on a
 * scratch bitmap. WriteText draws a single unwrapped line straight to the canvas when it can.
 * Otherwise it lays the text out with LayoutLines on the shared GTextBitmap, which only
 * FreeWriteTextBitmap releases. StartWait and StopWait share GWaitCount and GSavedCursor, so they
 * nest.
 */
#include "qv/qvVclutils_graphics.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/Numbers.h"
#include "platform/base/Strings.h"
#include "platform/gui/GraphicsQt.h"
#include "platform/gui/ScreenInvert.h"
#include "qv/QvConst.h"

namespace qv {

// Read only by the outermost StartWait, so a change made while a wait is running shows at the next
// outermost call.
TCursor WaitCursor = crHourGlass;

namespace {

// Nesting depth of StartWait; StopWait never takes it below zero, so extra StopWait calls are
// ignored.
int GWaitCount = 0;
// The screen cursor in place when the outermost StartWait ran; StopWait puts it back when the
// depth returns to zero.
TCursor GSavedCursor = crDefault;
// Scratch bitmap of WriteText's bitmap path: created on first use, grown to the largest rectangle
// seen, never shrunk.
std::unique_ptr<TBitmap> GTextBitmap;

// Every scratch bitmap is 24-bit, so the ColorToPixel and SetPixelValue calls below all work on
// one pixel format.
std::unique_ptr<TBitmap> NewBitmap(int32_t Width, int32_t Height)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(Width, Height);
    return b;
}

// Keeps the low 24 bits, the same masking applied to the transparent and outline colours before
// they are compared with it.
TColor RGBOf(const TBitmap& B, int32_t X, int32_t Y)
{
    return B.PixelColor(X, Y) & 0xFFFFFF;
}

// Detaches a bitmap's change handler while it is drawn from, and gives it back.
class TChangeHandlerOff {
public:
    // The handler is moved out, not copied, and comes back in the destructor, so it returns even
    // when the drawing throws; the object must not outlive the bitmap it refers to.
    explicit TChangeHandlerOff(TBitmap& B) : FBitmap(B), FSaved(std::move(B.OnChange)) { B.OnChange = nullptr; }
    ~TChangeHandlerOff() { FBitmap.OnChange = std::move(FSaved); }

private:
    TBitmap& FBitmap;
    std::function<void(TObject*)> FSaved;
};

// The transparent-bitmap worker.
void StretchTransparentWorker(TCanvas* Dest, TBitmap* Bitmap, TColor TransparentColor, int32_t DstX, int32_t DstY,
                              int32_t DstW, int32_t DstH, int32_t SrcX, int32_t SrcY, int32_t SrcW, int32_t SrcH)
{
    // An empty bitmap draws nothing.
    if (!Dest || !Bitmap || Bitmap->Empty())
        return;
    // A destination size below 1 means the bitmap's own size, so the draw calls pass without
    // stretching.
    if (DstW < 1)
        DstW = Bitmap->Width();
    if (DstH < 1)
        DstH = Bitmap->Height();
    // If either source size is below 1, the whole bitmap from its origin is used.
    if (SrcW < 1 || SrcH < 1) {
        SrcX = SrcY = 0;
        SrcW = Bitmap->Width();
        SrcH = Bitmap->Height();
    }
    // Monochrome bitmaps keep the canvas's current stretch mode.
    if (!Bitmap->Monochrome())
        Dest->StretchMode = COLORONCOLOR;
    // Held until the function returns, so it covers both blit paths.
    TChangeHandlerOff off(*Bitmap);
    // clNone draws opaque with the destination's own copy mode.
    if (TransparentColor == clNone) {
        StretchBlt(Dest, DstX, DstY, DstW, DstH, Bitmap->Canvas(), SrcX, SrcY, SrcW, SrcH, Dest->CopyMode);
        return;
    }
    if (TransparentColor == clDefault)
        TransparentColor = Bitmap->PixelColor(0, Bitmap->Height() - 1);
    // Monochrome overrides any colour, including the pixel taken for clDefault; otherwise
    // ColorToRGB turns a system colour into plain RGB.
    TransparentColor = Bitmap->Monochrome() ? clWhite : ColorToRGB(TransparentColor);
    StretchBltTransparent(Dest, DstX, DstY, DstW, DstH, Bitmap->Canvas(), SrcX, SrcY, SrcW, SrcH, TransparentColor);
}

// Lines of text laid out in Width pixels: hard breaks always, and at blanks
// when wrapping.
std::vector<std::string> LayoutLines(TCanvas* Canvas, const std::string& Text, int32_t Width, bool WordWrap)
{
    std::vector<std::string> lines;
    // Tabs become eight blanks before anything is measured.
    std::string expanded = StringReplaceAll(Text, "\t", "        ");
    size_t start = 0;
    // The <= lets text that ends in a break yield a final empty line: "a\n" gives "a" and "".
    while (start <= expanded.size()) {
        size_t end = expanded.find_first_of("\r\n", start);
        std::string line = expanded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!WordWrap) {
            lines.push_back(line);
        } else {
            std::string current;
            size_t i = 0;
            while (i <= line.size()) {
                // Words are split at single blanks, so "a  b" yields the words "a", "" and "b",
                // and rejoining them keeps both blanks.
                size_t blank = line.find(' ', i);
                std::string word = line.substr(i, blank == std::string::npos ? std::string::npos : blank - i);
                std::string trial = current.empty() ? word : current + " " + word;
                // A break happens only when the line already holds a word, so a single word wider
                // than Width is never split and gets a line of its own. With Width 50, "abc" at 30
                // pixels and "abc def" at 70 pushes "abc" and starts over with "def".
                if (!current.empty() && Canvas->TextWidth(trial) > Width) {
                    lines.push_back(current);
                    current = word;
                } else {
                    current = trial;
                }
                if (blank == std::string::npos)
                    break;
                i = blank + 1;
            }
            // Pushed even when empty, so a blank source line stays a blank line.
            lines.push_back(current);
        }
        if (end == std::string::npos)
            break;
        // CR LF counts as one break; a lone CR or LF counts as one.
        start = end + (expanded[end] == '\r' && end + 1 < expanded.size() && expanded[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

TAlignment Mirrored(TAlignment A)
{
    // Only left and right swap; centred text stays centred.
    return A == taLeftJustify ? taRightJustify : A == taRightJustify ? taLeftJustify : A;
}

}  // namespace

void ResourceNotFound(const std::string& ResID)
{
    throw EResNotFound("Resource " + ResID + " not found");
}

std::unique_ptr<TBitmap> MakeBitmap(const std::string& ResName)
{
    // Qt resource path; a missing or unreadable image gives a null QImage and so nullptr.
    QImage image(QStringLiteral(":/bitmaps/%1.png").arg(QString::fromStdString(ResName)));
    if (image.isNull())
        return nullptr;
    auto bitmap = std::make_unique<TBitmap>();
    QImageToTBitmap(image, *bitmap);
    return bitmap;
}

std::unique_ptr<TBitmap> MakeBitmapID(uint16_t ResID)
{
    // The number is turned into a name with IntToStr and looked up like a named bitmap.
    return MakeBitmap(IntToStr(ResID));
}

TCursor DefineCursor(const std::string& Identifier)
{
    QCursor cursor;
    // The program's cursor resources are tried first, then LoadQvCursor.
    if (!LoadCursorResource(Identifier, cursor) && !LoadQvCursor(Identifier, cursor))
        ResourceNotFound(Identifier);
    // A number counts as free when its cursor equals the crDefault cursor, so a number
    // deliberately set to the default cursor is reused as well.
    const QCursor unused = Cursors(crDefault);
    for (TCursor i = 100; i <= 32767; i++)
        if (Cursors(i) == unused) {
            SetCursors(i, cursor);
            return i;
        }
    throw EOutOfResources("Out of system resources");
}

void StartWait()
{
    // Only the outermost call saves and switches the cursor.
    if (GWaitCount == 0) {
        GSavedCursor = ScreenCursor();
        SetScreenCursor(WaitCursor);
    }
    GWaitCount++;
}

void StopWait()
{
    // The cursor comes back only when the last nested call ends.
    if (GWaitCount > 0 && --GWaitCount == 0)
        SetScreenCursor(GSavedCursor);
}

void StretchBltTransparent(TCanvas* DstCanvas, int32_t DstX, int32_t DstY, int32_t DstW, int32_t DstH,
                           TCanvas* SrcCanvas, int32_t SrcX, int32_t SrcY, int32_t SrcW, int32_t SrcH,
                           TColor TransparentColor)
{
    // A null canvas or any size at or below zero draws nothing.
    if (!DstCanvas || !SrcCanvas || DstW <= 0 || DstH <= 0 || SrcW <= 0 || SrcH <= 0)
        return;
    // Masked like RGBOf so the per-pixel comparison is exact.
    const TColor transparent = ColorToRGB(TransparentColor) & 0xFFFFFF;
    // The source (D) with its transparent pixels black, and the mask (B as
    // colours): white where the source is transparent, black elsewhere.
    auto source = NewBitmap(SrcW, SrcH);
    // The source rectangle is copied to a scratch bitmap at its origin, so the loops below index
    // from zero.
    BitBlt(source->Canvas(), 0, 0, SrcW, SrcH, SrcCanvas, SrcX, SrcY, cmSrcCopy);
    auto mask = NewBitmap(SrcW, SrcH);
    for (int32_t y = 0; y < SrcH; y++)
        for (int32_t x = 0; x < SrcW; x++) {
            // A pixel of the transparent colour becomes white in the mask and black in the source;
            // any other pixel is black in the mask and keeps its colour.
            bool clear = RGBOf(*source, x, y) == transparent;
            mask->SetPixelValue(x, y, mask->ColorToPixel(clear ? clWhite : clBlack));
            if (clear)
                source->SetPixelValue(x, y, source->ColorToPixel(clBlack));
        }
    // The destination survives under the mask; the source is ORed over it.
    auto work = NewBitmap(DstW, DstH);
    // The scratch starts as a copy of the destination area, so the result can go back in one blit.
    BitBlt(work->Canvas(), 0, 0, DstW, DstH, DstCanvas, DstX, DstY, cmSrcCopy);
    // Stretched mask pixels are dropped rather than blended, so the mask stays pure black and
    // white.
    work->Canvas()->StretchMode = COLORONCOLOR;
    // ANDing with white keeps the destination; ANDing with black clears it to zero where the
    // source is opaque.
    StretchBlt(work->Canvas(), 0, 0, DstW, DstH, mask->Canvas(), 0, 0, SrcW, SrcH, cmSrcAnd);
    // ORing black changes nothing, so transparent pixels keep the destination; elsewhere the
    // destination is zero and the source shows unchanged.
    StretchBlt(work->Canvas(), 0, 0, DstW, DstH, source->Canvas(), 0, 0, SrcW, SrcH, cmSrcPaint);
    // The destination receives only the finished picture, never the intermediate steps.
    BitBlt(DstCanvas, DstX, DstY, DstW, DstH, work->Canvas(), 0, 0, cmSrcCopy);
}

void DrawTransparentBitmap(TCanvas* Dest, TBitmap* Bitmap, int32_t DstX, int32_t DstY, TColor TransparentColor)
{
    if (!Dest || !Bitmap)
        return;
    // Goes to StretchBltTransparent directly, so the clNone, clDefault and monochrome rules of the
    // worker do not apply here.
    StretchBltTransparent(Dest, DstX, DstY, Bitmap->Width(), Bitmap->Height(), Bitmap->Canvas(), 0, 0,
                          Bitmap->Width(), Bitmap->Height(), TransparentColor);
}

void StretchBitmapRectTransparent(TCanvas* Dest, int32_t DstX, int32_t DstY, int32_t DstW, int32_t DstH,
                                  const TRect& SrcRect, TBitmap* Bitmap, TColor TransparentColor)
{
    // An empty SrcRect makes the worker use the whole bitmap; destination sizes below 1 make it
    // draw at the source's size.
    StretchTransparentWorker(Dest, Bitmap, TransparentColor, DstX, DstY, DstW, DstH, SrcRect.Left, SrcRect.Top,
                             WidthOf(SrcRect), HeightOf(SrcRect));
}

void DrawBitmapRectTransparent(TCanvas* Dest, int32_t DstX, int32_t DstY, const TRect& SrcRect, TBitmap* Bitmap,
                               TColor TransparentColor)
{
    // The destination takes the source rectangle's size, so nothing is stretched.
    StretchTransparentWorker(Dest, Bitmap, TransparentColor, DstX, DstY, WidthOf(SrcRect), HeightOf(SrcRect),
                             SrcRect.Left, SrcRect.Top, WidthOf(SrcRect), HeightOf(SrcRect));
}

void DrawBitmapTransparent(TCanvas* Dest, int32_t DstX, int32_t DstY, TBitmap* Bitmap, TColor TransparentColor)
{
    if (!Bitmap)
        return;
    StretchTransparentWorker(Dest, Bitmap, TransparentColor, DstX, DstY, Bitmap->Width(), Bitmap->Height(), 0, 0,
                             Bitmap->Width(), Bitmap->Height());
}

void AssignBitmapCell(TBitmap* Source, TBitmap* Dest, int32_t Cols, int32_t Rows, int32_t Index)
{
    if (!Source || !Dest)
        return;
    // Counts below 1 and negative indices are raised to 1 and 0.
    Cols = std::max(Cols, 1);
    Rows = std::max(Rows, 1);
    Index = std::max(Index, 0);
    // Integer division drops leftover pixels at the right and bottom edges.
    int32_t cw = Source->Width() / Cols, ch = Source->Height() / Rows;
    Dest->SetSize(cw, ch);
    // Cells run left to right, then top to bottom: a 64 x 32 source with Cols 4, Rows 2 and Index
    // 5 gives 16 x 16 cells, with cell 5 at (16, 16).
    int32_t x = Index % Cols * cw, y = Index / Cols * ch;
    Dest->Canvas()->CopyRect(Rect(0, 0, cw, ch), Source->Canvas(), Rect(x, y, x + cw, y + ch));
}

std::unique_ptr<TBitmap> ChangeBitmapColor(TBitmap* Bitmap, TColor OldColor, TColor NewColor)
{
    if (!Bitmap)
        return nullptr;
    auto result = NewBitmap(Bitmap->Width(), Bitmap->Height());
    const TColor oldRGB = ColorToRGB(OldColor) & 0xFFFFFF;
    // Converted once for the copy's format, not once per pixel.
    const uint32_t newValue = result->ColorToPixel(NewColor);
    BitBlt(result->Canvas(), 0, 0, Bitmap->Width(), Bitmap->Height(), Bitmap->Canvas(), 0, 0, cmSrcCopy);
    for (int32_t y = 0; y < Bitmap->Height(); y++)
        for (int32_t x = 0; x < Bitmap->Width(); x++)
            if (RGBOf(*Bitmap, x, y) == oldRGB)
                result->SetPixelValue(x, y, newValue);
    return result;
}

std::unique_ptr<TBitmap> CreateDisabledBitmapEx(TBitmap* FOriginal, TColor OutlineColor, TColor BackColor,
                                                TColor HighlightColor, TColor ShadowColor, bool DrawHighlight)
{
    if (!FOriginal)
        return nullptr;
    const int32_t w = FOriginal->Width(), h = FOriginal->Height();
    // The mask: pixels of the outline colour (white on a monochrome glyph).
    const TColor outline = FOriginal->Monochrome() ? clWhite : ColorToRGB(OutlineColor) & 0xFFFFFF;
    // Row-major: the pixel (x, y) is at y * w + x. It is taken from the original before the result
    // is drawn.
    std::vector<bool> mask(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            mask[static_cast<size_t>(y) * w + x] = RGBOf(*FOriginal, x, y) == outline;
    auto result = NewBitmap(w, h);
    TCanvas* c = result->Canvas();
    c->Brush.Color = BackColor;
    c->Brush.Style = bsSolid;
    c->FillRect(Rect(0, 0, w, h));
    // Shifts the mask by (dx, dy); pixels pushed past the right or bottom edge are dropped.
    auto paint = [&](int32_t dx, int32_t dy, TColor color) {
        uint32_t value = result->ColorToPixel(color);
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++)
                if (mask[static_cast<size_t>(y) * w + x] && x + dx < w && y + dy < h)
                    result->SetPixelValue(x + dx, y + dy, value);
    };
    // The highlight is painted first and the shadow over it, so only the highlight's lower-right
    // fringe stays visible: an outline pixel at (2, 2) gives shadow at (2, 2) and highlight at (3,
    // 3).
    if (DrawHighlight)
        paint(1, 1, HighlightColor);
    paint(0, 0, ShadowColor);
    return result;
}

std::unique_ptr<TBitmap> CreateDisabledBitmap(TBitmap* FOriginal, TColor OutlineColor)
{
    // Uses the system button face, highlight and shadow colours, with the highlight drawn.
    return CreateDisabledBitmapEx(FOriginal, OutlineColor, clBtnFace, clBtnHighlight, clBtnShadow, true);
}

void ImageListDrawDisabled(TImageList* Images, TCanvas* Canvas, int32_t X, int32_t Y, int32_t Index,
                           TColor HighlightColor, TColor GrayColor, bool DrawHighlight)
{
    // Any index outside the list draws nothing.
    if (!Images || !Canvas || Index < 0 || Index >= Images->Count())
        return;
    // Writes canvas pixels one by one; the highlight pass goes first so the gray pass covers it
    // where they overlap.
    auto paint = [&](int32_t dx, int32_t dy, TColor color) {
        for (int32_t y = 0; y < Images->Height(); y++)
            for (int32_t x = 0; x < Images->Width(); x++)
                if (!Images->IsTransparent(Index, x, y))
                    Canvas->SetPixels(X + dx + x, Y + dy + y, color);
    };
    if (DrawHighlight)
        paint(1, 1, HighlightColor);
    paint(0, 0, GrayColor);
}

std::unique_ptr<TBitmap> CreateTwoColorsBrushPattern(TColor Color1, TColor Color2)
{
    auto result = NewBitmap(8, 8);
    uint32_t c1 = result->ColorToPixel(Color1), c2 = result->ColorToPixel(Color2);
    for (int32_t y = 0; y < 8; y++)
        for (int32_t x = 0; x < 8; x++)
            result->SetPixelValue(x, y, (x % 2) == (y % 2) ? c2 : c1);
    return result;
}

bool PointInRect(const TPoint& P, const TRect& R)
{
    // Right and Bottom are inclusive, so a rectangle with WidthOf 10 from x 0 accepts x values 0
    // to 10.
    return P.X >= R.Left && P.X <= R.Right && P.Y >= R.Top && P.Y <= R.Bottom;
}

bool PointInPolyRgn(const TPoint& P, std::span<const TPoint> Points)
{
    // The region is built anew on each call.
    TRegion region = CreatePolygonRgn(Points.data(), static_cast<int32_t>(Points.size()), WINDING);
    return PtInRegion(region, P.X, P.Y);
}

int32_t PaletteColor(TColor Color)
{
    // ColorToRGB first resolves a system colour to RGB.
    return ColorToRGB(Color) | 0x02000000;
}

TLogFont CreateRotatedFont(const TFont& Font, int32_t Angle)
{
    TLogFont lf;
    lf.lfHeight = Font.Height;
    lf.lfWidth = 0;
    // The escapement is in tenths of a degree, so Angle 90 gives 900; orientation stays 0.
    lf.lfEscapement = Angle * 10;
    lf.lfOrientation = 0;
    // Standard weights: 700 for bold, 400 for normal.
    lf.lfWeight = Font.Style & FontStyleBit(fsBold) ? 700 : 400;
    lf.lfItalic = Font.Style & FontStyleBit(fsItalic) ? 1 : 0;
    lf.lfUnderline = Font.Style & FontStyleBit(fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = Font.Style & FontStyleBit(fsStrikeOut) ? 1 : 0;
    lf.lfCharSet = 1;  // the default character set
    // The name "Default" in any case is replaced by the face of a freshly constructed TFont.
    std::string face = SameText(Font.Name, "Default") ? TFont().Name : Font.Name;
    // At most one byte less than the field is copied, leaving room for the terminator.
    std::strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
    return lf;
}

void GradientFillRect(TCanvas* Canvas, const TRect& ARect, TColor StartColor, TColor EndColor,
                      TFillDirection Direction, uint8_t Colors)
{
    if (!Canvas || ARect.IsEmpty())
        return;
    // Every return path puts this brush back.
    const TBrush saved = Canvas->Brush;
    Canvas->Brush.Style = bsSolid;
    // Fewer than two colours means a single solid fill of StartColor.
    if (Colors < 2) {
        Canvas->Brush.Color = StartColor;
        Canvas->FillRect(ARect);
        Canvas->Brush = saved;
        return;
    }
    const auto start = static_cast<uint32_t>(ColorToRGB(StartColor));
    const auto end = static_cast<uint32_t>(ColorToRGB(EndColor));
    const bool reversed = Direction == fdBottomToTop || Direction == fdRightToLeft;
    // Reversed directions swap the endpoints, so band 0 is always at the top or left edge.
    const uint32_t base = reversed ? end : start, other = reversed ? start : end;
    int32_t delta[3], channel[3];
    for (int k = 0; k < 3; k++) {
        // One byte per channel, low byte first; a delta can be negative.
        channel[k] = static_cast<int32_t>((base >> (8 * k)) & 255);
        delta[k] = static_cast<int32_t>((other >> (8 * k)) & 255) - channel[k];
    }
    const bool vertical = Direction == fdTopToBottom || Direction == fdBottomToTop;
    const int32_t length = vertical ? HeightOf(ARect) : WidthOf(ARect);
    // The band count lies between 2 and the length: length 100 with Colors 64 gives 64 bands of 1
    // pixel and 36 pixels left over.
    const int32_t n = std::max(2, std::min<int32_t>(Colors, length));
    const int32_t band = length / n;
    Canvas->Pen.Style = psSolid;
    Canvas->Pen.Mode = pmCopy;
    auto part = [&](int32_t from, int32_t size) {
        return vertical ? Rect(ARect.Left, ARect.Top + from, ARect.Right, ARect.Top + from + size)
                        : Rect(ARect.Left + from, ARect.Top, ARect.Left + from + size, ARect.Bottom);
    };
    // When the length is below the band count, band is 0 and the remainder fill below covers the
    // whole rectangle.
    if (band > 0)
        for (int32_t i = 0; i < n; i++) {
            TColor c = 0;
            for (int k = 0; k < 3; k++)
                c |= (channel[k] + MulDiv(i, delta[k], n - 1)) << (8 * k);
            Canvas->Brush.Color = c;
            Canvas->FillRect(part(i * band, band));
        }
    if (length % n != 0) {
        // The leftover strip lies at the far edge and takes that edge's colour, matching the last
        // band.
        Canvas->Brush.Color = reversed ? StartColor : EndColor;
        Canvas->FillRect(part(n * band, length - n * band));
    }
    Canvas->Brush = saved;
}

void WriteText(TCanvas* ACanvas, const TRect& ARect, int32_t DX, int32_t DY, const std::string& Text,
               TAlignment Format, bool WordWrap, bool ARightToLeft)
{
    if (!ACanvas)
        return;
    // Created as 0 x 0 and sized on demand below.
    if (!GTextBitmap)
        GTextBitmap = NewBitmap(0, 0);
    TBitmap* target = ACanvas->Bitmap();
    const TColor brush = ColorToRGB(ACanvas->Brush.Color);
    // The direct path needs a canvas backed by a bitmap whose pixel format holds the brush colour
    // exactly; otherwise the bitmap path is used.
    const bool exact = target && target->PixelValueToColor(target->ColorToPixel(brush)) == brush;
    if (!WordWrap && exact && Text.find('\r') == std::string::npos && Text.find('\n') == std::string::npos) {
        int32_t width = ACanvas->TextWidth(Text), x;
        switch (Format) {
        // On the direct path, right-aligned text sits 3 pixels from the right edge and centred
        // text ignores DX. ARightToLeft applies only on the bitmap path.
        case taRightJustify: x = ARect.Right - width - 3; break;
        case taCenter: x = ARect.Left + (ARect.Right - ARect.Left) / 2 - width / 2; break;
        default: x = ARect.Left + DX; break;
        }
        // A clear brush leaves the rectangle unfilled on this path.
        if (ACanvas->Brush.Style != bsClear)
            ACanvas->FillRect(ARect);
        ACanvas->TextRect(ARect, x, ARect.Top + DY, Text);
        return;
    }
    // The bitmap path: laid out off-screen, then copied whole.
    const int32_t w = WidthOf(ARect), h = HeightOf(ARect);
    if (w <= 0 || h <= 0)
        return;
    TBitmap& b = *GTextBitmap;
    // Grows only, so the bitmap keeps the largest size any call has needed.
    if (b.Width() < w || b.Height() < h)
        b.SetSize(std::max(b.Width(), w), std::max(b.Height(), h));
    TCanvas* c = b.Canvas();
    c->Font.Assign(ACanvas->Font);
    c->Brush.Color = ACanvas->Brush.Color;
    c->Brush.Style = bsSolid;
    // Only the top-left w x h part is used; the bitmap may be larger.
    c->FillRect(Rect(0, 0, w, h));
    // A clear brush keeps TextRect from painting a background behind each line.
    c->Brush.Style = bsClear;
    if (ARightToLeft)
        Format = Mirrored(Format);
    // The last usable column; lines wrap to the width between DX and it.
    const int32_t right = w - 1;
    int32_t y = DY;
    for (const std::string& line : LayoutLines(c, Text, right - DX, WordWrap)) {
        int32_t lw = c->TextWidth(line), x = DX;
        if (Format == taRightJustify)
            x = right - lw;
        else if (Format == taCenter)
            x = DX + (right - DX - lw) / 2;
        // Each line is clipped to the area from (DX, DY) to (right, h - 1).
        c->TextRect(Rect(DX, DY, right, h - 1), x, y, line);
        // An empty line advances by the height of "W", so blank lines keep their space.
        y += c->TextHeight(line.empty() ? "W" : line);
        // Lines that would start on or below the last row are not drawn.
        if (y >= h - 1)
            break;
    }
    // The whole filled area is copied, so this path paints the brush colour even when the canvas
    // brush is clear.
    BitBlt(ACanvas, ARect.Left, ARect.Top, w, h, c, 0, 0, cmSrcCopy);
}

void DrawCellTextEx(TCanvas* Canvas, int32_t /*ACol*/, int32_t /*ARow*/, const std::string& S, const TRect& ARect,
                    TAlignment Align, TVertAlignment VertAlign, bool WordWrap, bool ARightToLeft)
{
    if (!Canvas)
        return;
    // Top alignment starts 2 pixels down.
    int32_t dy = 2;
    // The spare height, measured with one line of "W": a cell 20 high with text 14 high gives 6,
    // so centring starts at 3 and bottom alignment at 6.
    int32_t room = HeightOf(ARect) - Canvas->TextHeight("W");
    if (VertAlign == TVertAlignment::vaCenter)
        dy = std::max(1, room / 2);
    else if (VertAlign == TVertAlignment::vaBottomJustify)
        dy = std::max(2, room);
    WriteText(Canvas, ARect, 2, dy, S, Align, WordWrap, ARightToLeft);
}

void DrawCellText(TCanvas* Canvas, int32_t ACol, int32_t ARow, const std::string& S, const TRect& ARect,
                  TAlignment Align, TVertAlignment VertAlign, bool ARightToLeft)
{
    DrawCellTextEx(Canvas, ACol, ARow, S, ARect, Align, VertAlign, Align == taCenter, ARightToLeft);
}

void DrawCellBitmap(TCanvas* Canvas, int32_t /*ACol*/, int32_t /*ARow*/, TBitmap* Graphic, const TRect& Rect)
{
    if (!Canvas || !Graphic)
        return;
    // Centred in the cell; odd spare pixels go to the right and bottom.
    Canvas->Draw((Rect.Left + Rect.Right - Graphic->Width()) / 2, (Rect.Top + Rect.Bottom - Graphic->Height()) / 2,
                 Graphic);
}

std::string MinimizeText(const std::string& Text, TCanvas* Canvas, int32_t MaxWidth)
{
    std::string result = Text;
    const auto len = static_cast<int32_t>(Text.size());
    // Two characters go at the first step, then one per step: "abcdef" becomes "abcd...", "abc..."
    // and so on, down to "..." at the least. An empty text comes back unchanged.
    for (int32_t i = 1; i <= len && Canvas->TextWidth(result) > MaxWidth;) {
        i++;
        result = Text.substr(0, static_cast<size_t>(std::max(0, len - i))) + "...";
    }
    return result;
}

TPoint GetAveCharSize(TCanvas* Canvas)
{
    TSize ext = Canvas->TextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The width is the average over the 52 letters, truncated; the height is the extent's height.
    return Point(ext.cx / 52, ext.cy);
}

void PaintInverseRect(const TPoint& RectOrg, const TPoint& RectEnd)
{
    InvertScreenRect(RectOrg.X, RectOrg.Y, RectEnd.X, RectEnd.Y);
}

void DrawInvertFrame(const TRect& ScreenRect, int32_t Width)
{
    // Inverting the same pixels twice restores them, which is why a second call erases the frame.
    InvertScreenPoints(InvertFramePoints(ScreenRect, Width));
}

std::vector<TPoint> InvertFramePoints(const TRect& ScreenRect, int32_t Width)
{
    std::vector<TPoint> points;
    TRect r = ScreenRect;
    auto add = [&](int32_t x, int32_t y) {
        // Parity uses absolute coordinates, so the dots line up from one ring to the next and a
        // second call picks the same pixels.
        if ((x + y) % 2 == 0)
            points.push_back(Point(x, y));
    };
    // Stops after Width rings, or sooner when the rectangle has no area left.
    for (int32_t i = 0; i < Width && r.Right > r.Left && r.Bottom > r.Top; i++) {
        // A ring one pixel thick; a ring one pixel wide or high counts its pixels once.
        for (int32_t x = r.Left; x < r.Right; x++) {
            add(x, r.Top);
            if (r.Bottom - 1 > r.Top)
                add(x, r.Bottom - 1);
        }
        for (int32_t y = r.Top + 1; y < r.Bottom - 1; y++) {
            add(r.Left, y);
            if (r.Right - 1 > r.Left)
                add(r.Right - 1, y);
        }
        // Right and Bottom are exclusive, so each ring shrinks by one on every side.
        r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    }
    return points;
}

void ShadeRect(TCanvas* Canvas, const TRect& Rect)
{
    if (!Canvas)
        return;
    TBitmap& b = *Canvas->Bitmap();
    const TRegion* clip = Canvas->ClipRegion();
    // The rows $11, $22, $44, $88 of the pattern, ANDed: black on the diagonals.
    for (int32_t y = std::max(0, Rect.Top); y < std::min(b.Height(), Rect.Bottom); y++)
        for (int32_t x = std::max(0, Rect.Left); x < std::min(b.Width(), Rect.Right); x++)
            if ((x + y) % 4 == 3 && (!clip || clip->Contains(x, y)))
                b.SetPixelValue(x, y, 0);
    // Pixels were written straight to the bitmap, so the canvas is told of the change by hand.
    Canvas->Changed();
}

void CopyParentImage(QWidget* Control, TCanvas* Dest)
{
    if (!Control || !Dest || !Control->parentWidget())
        return;
    QWidget* parent = Control->parentWidget();
    const QRect bounds = Control->geometry();
    // The image is the control's size; white shows wherever neither the parent nor a sibling
    // paints.
    QImage image(bounds.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // Only the parent's background is drawn, limited to the control's area.
        parent->render(&painter, QPoint(), QRegion(bounds), QWidget::DrawWindowBackground);
        // The siblings below the control, in their stacking order.
        for (QObject* child : parent->children()) {
            // Later children lie above the control and are left out.
            if (child == Control)
                break;
            auto* sibling = qobject_cast<QWidget*>(child);
            if (!sibling || !sibling->isVisibleTo(parent) || sibling->isWindow() || !sibling->geometry().intersects(bounds))
                continue;
            // The offset puts each sibling where it sits relative to the control.
            sibling->render(&painter, sibling->pos() - bounds.topLeft());
        }
    }
    // The painter has ended by this point, so the image is complete before it is converted.
    TBitmap copy;
    QImageToTBitmap(image, copy);
    // Drawn at the canvas origin, not at the control's position.
    BitBlt(Dest, 0, 0, copy.Width(), copy.Height(), copy.Canvas(), 0, 0, cmSrcCopy);
}

void FreeWriteTextBitmap()
{
    // The next bitmap-path WriteText creates a new one.
    GTextBitmap.reset();
}

}  // namespace qv
