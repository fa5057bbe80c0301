/*
 * A panel widget that, while active, hides its visible child widgets and scrolls its text lines
 * horizontally or vertically inside an inner rectangle, with an optional glyph beside them.
 * UpdateMemoryImage measures the lines, lays out the glyph and text rectangles through
 * RecalcDrawRect and sizes an off-screen image. Each timer tick runs TimerExpired, which advances
 * the scroll count and redraws the text into that image through PaintText. paintEvent then
 * composes bevels, background, glyph and image through PaintTo. With asynchronous drawing the
 * timer event is not synchronised, so lines, scroll state, layout and the image are accessed under
 * FMemLock, and the repaint request is posted back as a queued call.
 */
#include "qv/QvSecretPanel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "platform/gui/DrawText.h"
#include "platform/gui/GraphicsQt.h"
#include "qv/QvBtnGlyph.h"
#include "qv/QvTimer.h"
#include "qv/qvVclutils_graphics.h"

namespace qv {

using namespace QvCtrlTypes;

namespace {

// Gap is the number of pixels left between the frame, the glyph and the text.
constexpr int Gap = 3;

bool IsBlank(const std::string& S)
{
    // Any character at or below a space counts as blank, so an empty line or a line of spaces and
    // tabs is blank.
    return std::all_of(S.begin(), S.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

}  // namespace

TSecretPanel::TSecretPanel(QWidget* Parent)
    : QWidget(Parent), FTimer(std::make_unique<TQvTimer>()), FGlyph(std::make_unique<TBitmap>())
{
    // The timer starts disabled; SetActive turns it on.
    FTimer->SetEnabled(false);
    FTimer->SetInterval(30);
    FTimer->SetSyncEvent(false);
    FTimer->SetOnTimer([this](TObject*) { TimerExpired(); });
    // The glyph's size moves the text rectangle, so a glyph change rebuilds the layout.
    FGlyph->OnChange = [this](TObject*) { RebuildWhenActive(); };
}

TSecretPanel::~TSecretPanel()
{
    // Deactivating first stops the timer, frees the image and shows the hidden children again
    // while all members are still intact.
    SetActive(false);
    // The timer's thread is joined before anything it may touch goes away.
    FTimer.reset();
    // OnChange is cleared so that changes to the glyph during teardown no longer call back into
    // the panel.
    FGlyph->OnChange = nullptr;
}

void TSecretPanel::SetAsyncDrawing(bool Value)
{
    FAsyncDrawing = Value;
    // Asynchronous drawing means the timer event is not synchronised.
    FTimer->SetSyncEvent(!Value);
}

unsigned TSecretPanel::Interval() const
{
    return FTimer->Interval();
}

void TSecretPanel::SetInterval(unsigned Value)
{
    FTimer->SetInterval(Value);
}

void TSecretPanel::SetAlignment(QvCtrlTypes::TAlignment Value)
{
    if (Value != FAlignment) {
        FAlignment = Value;
        // Alignment is only used when PaintText next draws the lines, so no rebuild is needed.
        if (FActive)
            update();
    }
}

void TSecretPanel::SetGlyphLayout(TGlyphLayout Value)
{
    if (Value != FGlyphLayout) {
        FGlyphLayout = Value;
        RebuildWhenActive();
    }
}

void TSecretPanel::SetScrollDirection(TScrollDirection Value)
{
    if (Value != FDirection) {
        FDirection = Value;
        if (FActive) {
            std::lock_guard lock(FMemLock);
            // The scroll range differs by direction, so a direction change restarts the scroll
            // from 0.
            FScrollCnt = 0;
        }
        RebuildWhenActive();
    }
}

void TSecretPanel::SetTextStyle(TBevelCut Value)
{
    if (Value != FTextStyle) {
        FTextStyle = Value;
        RebuildWhenActive();
    }
}

void TSecretPanel::SetBevelInner(TBevelCut Value)
{
    if (Value != FBevelInner) {
        FBevelInner = Value;
        RebuildWhenActive();
        // Frames and background are drawn even while inactive, so the widget repaints whether or
        // not the panel is active.
        update();
    }
}

void TSecretPanel::SetBevelOuter(TBevelCut Value)
{
    if (Value != FBevelOuter) {
        FBevelOuter = Value;
        RebuildWhenActive();
        update();
    }
}

void TSecretPanel::SetBevelWidth(int Value)
{
    // Bevel widths of zero or less are ignored, while a border width of 0 is accepted.
    if (Value != FBevelWidth && Value > 0) {
        FBevelWidth = Value;
        RebuildWhenActive();
        update();
    }
}

void TSecretPanel::SetBorderWidth(int Value)
{
    if (Value != FBorderWidth && Value >= 0) {
        FBorderWidth = Value;
        RebuildWhenActive();
        update();
    }
}

void TSecretPanel::SetColor(TColor Value)
{
    if (Value != FColor) {
        FColor = Value;
        RebuildWhenActive();
        update();
    }
}

QStringList TSecretPanel::Lines() const
{
    std::lock_guard lock(FMemLock);
    QStringList l;
    for (const std::string& s : FLines)
        l << QString::fromStdString(s);
    return l;
}

void TSecretPanel::SetLines(const QStringList& Value)
{
    {
        std::lock_guard lock(FMemLock);
        // The lines are replaced under the lock because PaintText reads them from the timer
        // callback.
        FLines.clear();
        for (const QString& s : Value)
            FLines.push_back(s.toStdString());
    }
    LinesChanged();
}

void TSecretPanel::LinesChanged()
{
    if (FActive) {
        std::lock_guard lock(FMemLock);
        // New lines restart the scroll.
        FScrollCnt = 0;
    }
    RebuildWhenActive();
}

void TSecretPanel::SetGlyph(const TBitmap* Value)
{
    FGlyph->Assign(Value);
}

void TSecretPanel::RebuildWhenActive()
{
    if (FActive) {
        UpdateMemoryImage();
        update();
    }
}

int TSecretPanel::ScrollCount() const
{
    std::lock_guard lock(FMemLock);
    return FScrollCnt;
}

int TSecretPanel::ScrollLength() const
{
    std::lock_guard lock(FMemLock);
    return FMaxScroll;
}

int TSecretPanel::LineHeight() const
{
    std::lock_guard lock(FMemLock);
    return FTxtDivider;
}

int TSecretPanel::FirstLine() const
{
    std::lock_guard lock(FMemLock);
    return FFirstLine;
}

TRect TSecretPanel::TextRect() const
{
    std::lock_guard lock(FMemLock);
    return FTxtRect;
}

void TSecretPanel::CopyMemoryImage(TBitmap& Dest) const
{
    std::lock_guard lock(FMemLock);
    Dest.Assign(FMemoryImage.get());
}

int TSecretPanel::GetInflateWidth() const
{
    // For example, border 2 with both bevels present at width 1 gives 4.
    return FBorderWidth + (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
}

void TSecretPanel::RecalcDrawRect()
{
    const int w = GetInflateWidth();
    const TRect client{0, 0, width(), height()};
    FPaintRect = TRect{client.Left + w, client.Top + w, client.Right - w, client.Bottom - w};
    // FPaintRect is the area inside the frames, and the text rectangle is inset from it by Gap on
    // every side.
    TRect t{client.Left + w + Gap, client.Top + w + Gap, client.Right - w - Gap, client.Bottom - w - Gap};
    const int gw = FGlyph->Width(), gh = FGlyph->Height();
    TPoint& g = FGlyphOrigin;
    switch (FGlyphLayout) {
    case glGlyphLeft:
    case glGlyphRight:
        // The glyph is centred vertically but never above the top edge. For example, top 7, bottom
        // 57 and glyph height 20 give (7+57-20)/2 = 22.
        g.Y = std::max(t.Top, (t.Top + t.Bottom - gh) / 2);
        if (FGlyphLayout == glGlyphLeft) {
            g.X = t.Left;
            if (gw > 0) {
                g.X += Gap;
                // With left top 7 ... for example, left edge 7, glyph width 16 and w 4 put the
                // glyph at 10 and the text's left edge at 10+16+4+3 = 33.
                t.Left = g.X + gw + w + Gap;
            }
        } else {
            g.X = t.Right - gw;
            if (gw > 0) {
                // A right-side glyph is never placed left of the text rectangle's left edge.
                g.X = std::max(g.X - Gap, t.Left);
                t.Right = g.X - w - Gap;
            }
        }
        break;
    case glGlyphTop:
    case glGlyphBottom:
        g.X = std::max(t.Left, (t.Left + t.Right - gw) / 2);
        if (FGlyphLayout == glGlyphTop) {
            g.Y = t.Top;
            if (gh > 0) {
                g.Y += Gap;
                // The top and bottom layouts leave two Gaps between glyph and text.
                t.Top = g.Y + gh + w + 2 * Gap;
            }
        } else {
            g.Y = t.Bottom - gh;
            if (gh > 0) {
                g.Y = std::max(g.Y - Gap, t.Top);
                t.Bottom = g.Y - w - 2 * Gap;
            }
        }
        break;
    }
    if (FDirection == sdHorizontal) {
        // The block of lines, trailing blanks left out, centred vertically.
        int last = static_cast<int>(FLines.size()) - 1;
        // Trailing blank lines are left out of the block's height.
        while (last >= FFirstLine && last >= 0 && IsBlank(FLines[static_cast<size_t>(last)]))
            last--;
        const int n = std::max(0, last - FFirstLine + 1);
        // For example, a text height of 100 with 3 lines of 20 leaves h = 40, so the top moves
        // down by 20 and the bottom up by 20.
        const int h = (t.Bottom - t.Top) - n * FTxtDivider;
        if (h > 0) {
            t.Top += h / 2;
            t.Bottom -= h / 2;
        }
    }
    // A degenerate rectangle is emptied so that PaintText and PaintTo skip drawing text.
    if (t.Right - t.Left <= 0 || t.Bottom - t.Top <= 0)
        t = TRect{};
    FTxtRect = t;
}

void TSecretPanel::UpdateMemoryImage()
{
    std::lock_guard lock(FMemLock);
    if (!FMemoryImage) {
        FMemoryImage = std::make_unique<TBitmap>();
        FMemoryImage->SetPixelFormat(pf32bit);
    }
    FFirstLine = 0;
    // Leading blank lines are skipped. If every line is blank, FFirstLine equals the line count
    // and nothing is drawn.
    while (FFirstLine < static_cast<int>(FLines.size()) && IsBlank(FLines[static_cast<size_t>(FFirstLine)]))
        FFirstLine++;
    const QFontMetrics metrics(font());
    // The line pitch is the font height plus the font's leading, plus one pixel when a text style
    // is set, since raised and lowered text also draws a copy shifted by one pixel.
    FTxtDivider = metrics.height() + std::max(0, metrics.leading()) + (FTextStyle != bvNone ? 1 : 0);
    RecalcDrawRect();
    TCanvas* c = FMemoryImage->Canvas();
    QFontToTFont(font(), c->Font);
    c->Font.Color = clWindowText;
    if (FDirection == sdHorizontal) {
        int widest = 0;
        for (size_t i = static_cast<size_t>(FFirstLine); i < FLines.size(); i++)
            widest = std::max(widest, c->TextWidth(FLines[i].substr(0, 255)));
        // The count runs from the text entering at one edge until it leaves at the other. For
        // example, text width 200 and a widest line of 300 give 500: in left-to-right layout the
        // line starts at x 200 and ends with its left edge at -300.
        FMaxScroll = widest + FTxtRect.Width();
    } else {
        // The vertical length is the text height plus every line from the first non-blank one, so
        // the last line scrolls out past the top.
        FMaxScroll = FTxtRect.Height() + (static_cast<int>(FLines.size()) - FFirstLine) * FTxtDivider;
    }
    FMemoryImage->SetSize(FTxtRect.Width(), FTxtRect.Height());
    c->Brush.Color = FColor;
    c->Brush.Style = bsClear;
    FRightToLeft = layoutDirection() == Qt::RightToLeft;
}

void TSecretPanel::TimerExpired()
{
    bool stop = false;
    {
        std::lock_guard lock(FMemLock);
        // The count grows by one per tick up to FMaxScroll, then wraps to 0 when cycling or
        // otherwise stops the panel.
        if (FScrollCnt < FMaxScroll)
            FScrollCnt++;
        else if (FCycled)
            FScrollCnt = 0;
        else
            stop = true;
    }
    if (stop) {
        FTimer->Synchronize([this] { Stop(); });
        return;
    }
    std::lock_guard lock(FMemLock);
    if (FMemoryImage)
        PaintText();
}

void TSecretPanel::PaintText()
{
    std::lock_guard lock(FMemLock);
    if (FLines.empty() || FTxtRect.IsEmpty() || !FMemoryImage)
        return;
    TCanvas* c = FMemoryImage->Canvas();
    const int tw = FTxtRect.Width(), th = FTxtRect.Height();
    // The background as the panel has it around the text.
    c->Brush.Color = FColor;
    c->Brush.Style = bsSolid;
    // This is the background rectangle in image coordinates. For example, FPaintRect (4,4,196,96)
    // and FTxtRect (7,7,193,93) give (-3,-3,189,89), so a custom OnPaintClient pattern lines up
    // with the one around the text.
    PaintClient(c, TRect{FPaintRect.Left - FTxtRect.Left, FPaintRect.Top - FTxtRect.Top,
                         FPaintRect.Right - FTxtRect.Left, FPaintRect.Bottom - FTxtRect.Top});
    c->Brush.Style = bsClear;
    TRect r{0, 0, tw, th};
    if (FDirection == sdVertical) {
        // Vertically, the first line starts at the image's bottom and rises one pixel per tick.
        r.Top = th - FScrollCnt;
    } else if (FRightToLeft) {
        // In right-to-left layout the right edge equals the count, so text enters from the left.
        // The rectangle's width is FMaxScroll minus the text width, which is the widest line.
        r.Right = FScrollCnt;
        r.Left = r.Right + tw - FMaxScroll;
    } else {
        // In left-to-right layout the text starts at the right edge and moves left.
        r.Left = tw - FScrollCnt;
        r.Right = r.Left + FMaxScroll - tw;
    }
    r.Bottom = r.Top + FTxtDivider;
    uint32_t flags = DT_SINGLELINE | DT_EXPANDTABS | DT_NOCLIP | DT_NOPREFIX | AlignmentFlag(FAlignment);
    if (FRightToLeft)
        flags |= DT_RTLREADING;
    const TColor fontColor = c->Font.Color;
    for (size_t i = static_cast<size_t>(FFirstLine); i < FLines.size(); i++) {
        // Drawing stops at the first line below the image; lines still above it are skipped but
        // still advance the rectangle.
        if (r.Top >= th)
            break;
        if (r.Bottom > 0) {
            const std::string line = FLines[i].substr(0, 255);
            if (FTextStyle == bvLowered || FTextStyle == bvRaised) {
                // Lowered text draws a highlight copy shifted one pixel down and right, raised
                // text one pixel up and left.
                const int d = FTextStyle == bvLowered ? 1 : -1;
                TRect copy{r.Left + d, r.Top + d, r.Right + d, r.Bottom + d};
                c->Font.Color = clBtnHighlight;
                DrawText(c, line, -1, copy, flags);
                c->Font.Color = fontColor;
            }
            DrawText(c, line, -1, r, flags);
        }
        r = TRect{r.Left, r.Top + FTxtDivider, r.Right, r.Bottom + FTxtDivider};
    }
    // The panel shows the new image at its next paint, on its own thread.
    const QRect area(FTxtRect.Left, FTxtRect.Top, tw, th);
    // A queued call runs in the widget's own thread, not in the timer callback.
    QMetaObject::invokeMethod(this, [this, area] { update(area); }, Qt::QueuedConnection);
}

void TSecretPanel::PaintClient(TCanvas* Canvas, const TRect& Rect)
{
    if (OnPaintClient)
        OnPaintClient(this, Canvas, Rect);
    else
        Canvas->FillRect(Rect);
}

void TSecretPanel::StartPlay()
{
    if (OnStartPlay)
        OnStartPlay(this);
}

void TSecretPanel::StopPlay()
{
    if (OnStopPlay)
        OnStopPlay(this);
}

void TSecretPanel::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    FActive = Value;
    if (Value) {
        {
            std::lock_guard lock(FMemLock);
            FScrollCnt = 0;
        }
        UpdateMemoryImage();
        try {
            FTimer->SetEnabled(true);
            StartPlay();
        } catch (...) {
            // If enabling the timer or OnStartPlay throws, the panel goes back to inactive with
            // the timer off before rethrowing, and no child has been hidden yet.
            FActive = false;
            FTimer->SetEnabled(false);
            throw;
        }
        // The children make room for the text; the visible ones come back at the end.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Only children visible now are recorded, so deactivation shows just those. A child
            // deleted in the meantime leaves a null QPointer and is skipped.
            if (!child->isHidden())
                FHiddenList.emplace_back(child);
            child->hide();
        }
    } else {
        {
            std::lock_guard lock(FMemLock);
            // The timer is stopped under the lock, so a tick that is painting finishes first, and
            // a tick that takes the lock afterwards finds no image.
            FTimer->SetEnabled(false);
            FScrollCnt = 0;
            FMemoryImage.reset();
        }
        StopPlay();
        for (const QPointer<QWidget>& child : FHiddenList)
            if (child) {
                child->show();
                child->update();
            }
        FHiddenList.clear();
    }
    update();
}

void TSecretPanel::PaintTo(TBitmap& Dest)
{
    Dest.SetPixelFormat(pf32bit);
    Dest.SetSize(width(), height());
    TCanvas* c = Dest.Canvas();
    TRect r{0, 0, width(), height()};
    auto bevel = [&](TBevelCut Cut) {
        if (Cut == bvLowered)
            Frame3D(c, r, clBtnShadow, clBtnHighlight, FBevelWidth);
        else
            Frame3D(c, r, clBtnHighlight, clBtnShadow, FBevelWidth);
    };
    if (FBevelOuter != bvNone)
        bevel(FBevelOuter);
    Frame3D(c, r, FColor, FColor, FBorderWidth);
    if (FBevelInner != bvNone)
        bevel(FBevelInner);
    // The background fill is clipped to the area left inside the frames.
    const TRegion clip = TRegion::FromRect(r.Left, r.Top, r.Right, r.Bottom);
    c->SetClipRegion(&clip);
    c->Brush.Color = FColor;
    c->Brush.Style = bsSolid;
    PaintClient(c, r);
    c->SetClipRegion(nullptr);
    // An inactive panel shows only its frame and background; the glyph and text appear only while
    // it is active.
    if (!FActive)
        return;
    std::lock_guard lock(FMemLock);
    if (!FGlyph->Empty()) {
        RecalcDrawRect();
        // The glyph's bottom-left pixel supplies the transparent colour.
        const TColor transparent = FGlyph->PixelColor(0, FGlyph->Height() - 1) & ~0x02000000;
        DrawBitmapTransparent(c, FGlyphOrigin.X, FGlyphOrigin.Y, FGlyph.get(), transparent);
    }
    if (FMemoryImage && !FTxtRect.IsEmpty())
        BitBlt(c, FTxtRect.Left, FTxtRect.Top, FTxtRect.Width(), FTxtRect.Height(), FMemoryImage->Canvas(), 0, 0,
               cmSrcCopy);
}

void TSecretPanel::paintEvent(QPaintEvent*)
{
    // The whole panel is rendered into a fresh bitmap on each paint.
    TBitmap image;
    PaintTo(image);
    QPainter p(this);
    p.drawImage(0, 0, TBitmapToQImage(image));
}

void TSecretPanel::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // A size change moves both the glyph and text rectangles, so the image is rebuilt.
    RebuildWhenActive();
}

void TSecretPanel::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    // Font and palette changes alter the line pitch, the widths or the colours used by the image.
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::PaletteChange)
        RebuildWhenActive();
}

}  // namespace qv
