// Painting: the background, each visible image in its cell with captions,
// frames, borders and the selection frame, the display cache, and the
// loading that painting asks for.
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_draw.h"
#include "imaging/core/ieutils_values.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/multi/iemview.h"
#include "imaging/pixel/iebitmap_convert_rows.h"
#include "imaging/pixel/ievirtualimagelist.h"
#include "imaging/pixel/vivezuzproc_resample.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_shadow.h"
#include "imaging/view/iepresetimages.h"
#include "platform/base/Numbers.h"
#include "platform/gui/GraphicsQt.h"
#include "platform/gui/WindowPixels.h"

std::string IEMShortenCaption(const std::string& Text, int32_t MaxWidth, TIEMTruncSide Side,
                              const std::function<int32_t(const std::string&)>& Width)
{
    std::string s = Text;
    const int32_t len = static_cast<int32_t>(Text.size());
    // Candidates: the first len-2, len-3, ... characters + "...", or "..." +
    // the text from its 2nd, 3rd, ... character; an empty cut part ends the
    // search with the last candidate.
    for (int32_t k = 1; Width(s) > MaxWidth && static_cast<int32_t>(s.size()) >= 2; ++k) {
        const int32_t keep = Side == iemtsLeft ? len - 1 - k : len - k;
        if (keep <= 0)
            break;
        s = Side == iemtsLeft ? Text.substr(0, keep) + "..." : "..." + Text.substr(len - keep);
    }
    return s;
}

// A solid rectangle straight into a 24-bit bitmap, clipped: the common
// background and cell fill, without the canvas's general rasteriser.
static void FillSolid24(TBitmap* B, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TColor Color)
{
    X1 = std::max(X1, 0);
    Y1 = std::max(Y1, 0);
    X2 = std::min(X2, B->Width());
    Y2 = std::min(Y2, B->Height());
    if (X1 >= X2 || Y1 >= Y2)
        return;
    if (B->PixelFormat() != pf24bit) {
        TCanvas* canvas = B->Canvas();
        canvas->Brush.Style = bsSolid;
        canvas->Brush.Color = Color;
        canvas->FillRect(TRect{X1, Y1, X2, Y2});
        return;
    }
    const TColor c = ColorToRGB(Color);
    const uint8_t px[3] = {uint8_t((c >> 16) & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t(c & 0xFF)};
    const int64_t rowLen = B->RowLen();
    auto* first = static_cast<uint8_t*>(B->ScanLine(Y1)) + X1 * 3;
    for (int32_t x = 0; x < X2 - X1; ++x)
        std::memcpy(first + x * 3, px, 3);
    for (int32_t y = 1; y < Y2 - Y1; ++y)
        std::memcpy(first + y * rowLen, first, size_t(X2 - X1) * 3);
}

// The canvas's one-pixel pen draws these same pixels; on a 24-bit bitmap
// without a clip region they are written directly, as a frame around every
// cell on every repaint goes through here.
static bool DirectPen(TBitmap* B)
{
    const TCanvas* canvas = B->Canvas();
    return B->PixelFormat() == pf24bit && canvas->Pen.Width <= 1 && !canvas->ClipRegion();
}

// Pixels X1..X2-1 of row Y.
static void HLine24(TBitmap* B, int32_t X1, int32_t X2, int32_t Y, TColor Color)
{
    FillSolid24(B, X1, Y, X2, Y + 1, Color);
}

// Pixels Y1..Y2-1 of column X.
static void VLine24(TBitmap* B, int32_t X, int32_t Y1, int32_t Y2, TColor Color)
{
    if (X < 0 || X >= B->Width())
        return;
    Y1 = std::max(Y1, 0);
    Y2 = std::min(Y2, B->Height());
    if (Y1 >= Y2)
        return;
    const TColor c = ColorToRGB(Color);
    const uint8_t px[3] = {uint8_t((c >> 16) & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t(c & 0xFF)};
    const int64_t rowLen = B->RowLen();
    auto* p = static_cast<uint8_t*>(B->ScanLine(Y1)) + X * 3;
    for (int32_t y = Y1; y < Y2; ++y, p += rowLen)
        std::memcpy(p, px, 3);
}

// IEDraw3DRect, leaving the canvas's pen as it leaves it.
static void Draw3DRect(TBitmap* B, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TColor TopLeft, TColor BottomRight)
{
    TCanvas* canvas = B->Canvas();
    if (!DirectPen(B) || X1 >= X2 || Y1 >= Y2) {
        IEDraw3DRect(canvas, X1, Y1, X2, Y2, TopLeft, BottomRight);
        return;
    }
    // The line from (X1, Y2) up to (X1, Y1) and on to (X2, Y1), end points
    // left out; then from (X1, Y2) to (X2, Y2) and up to (X2, Y1).
    VLine24(B, X1, Y1 + 1, Y2 + 1, TopLeft);
    HLine24(B, X1, X2, Y1, TopLeft);
    HLine24(B, X1, X2, Y2, BottomRight);
    VLine24(B, X2, Y1 + 1, Y2 + 1, BottomRight);
    canvas->Pen.Mode = pmCopy;
    canvas->Pen.Style = psSolid;
    canvas->Pen.Color = BottomRight;
    canvas->MoveTo(X2, Y1);
}

// The outline of Rectangle(X1, Y1, X2, Y2) drawn with a clear brush and a
// solid one-pixel pen of Color.
static void FrameRect1(TBitmap* B, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TColor Color)
{
    TCanvas* canvas = B->Canvas();
    canvas->Pen.Color = Color;
    canvas->Pen.Style = psSolid;
    canvas->Pen.Width = 1;
    canvas->Brush.Style = bsClear;
    if (!DirectPen(B) || canvas->Pen.Mode != pmCopy || X1 >= X2 || Y1 >= Y2) {
        canvas->Rectangle(X1, Y1, X2, Y2);
        return;
    }
    HLine24(B, X1, X2, Y1, Color);
    HLine24(B, X1, X2, Y2 - 1, Color);
    VLine24(B, X1, Y1, Y2, Color);
    VLine24(B, X2 - 1, Y1, Y2, Color);
}

void TVivezUzMView::DrawBackgroundRect(TBitmap* B, TIEBackgroundStyle Style, TColor Color, int32_t X, int32_t Y,
                                       int32_t W, int32_t H)
{
    if (Style == iebsSolid)
        FillSolid24(B, X, Y, X + W, Y + H, Color);
    else
        IEDrawBackground(false, B->Canvas(), B, Style, Color, X, Y, W, H, X, Y, X + W, Y + H, FChessboardSize,
                         FChessboardBrushStyle, FGradientEndColor, nullptr, iewoNormal);
}

void TVivezUzMView::CandidateRange(int32_t& First, int32_t& Last)
{
    const int32_t count = GetImageCount();
    First = 0;
    Last = count - 1;
    const int64_t pitchX = int64_t(FThumbWidth) + FHorizBorder, pitchY = int64_t(FThumbHeight) + FVertBorder;
    if (FDisplayMode != mdGrid || FThumbWidth <= 0 || FThumbHeight <= 0 || FHorizBorder < 0 || FVertBorder < 0)
        return;
    // Rows (and in a single row, columns) before r0 end above the control and
    // those after r1 start below it; IsVisible decides the rest.
    const int64_t r0 = std::max<int64_t>(0, FViewY / pitchY - 1), r1 = (int64_t(FViewY) + Height()) / pitchY + 1;
    const int32_t gw = ActualGridWidth();
    if (gw <= 0) {
        if (r0 > 0) {
            First = 0;
            Last = -1;
            return;
        }
        First = int32_t(std::min<int64_t>(std::max<int64_t>(0, FViewX / pitchX - 1), count));
        Last = int32_t(std::min<int64_t>((int64_t(FViewX) + Width()) / pitchX + 1, count - 1));
        return;
    }
    First = int32_t(std::min<int64_t>(r0 * gw, count));
    Last = int32_t(std::min<int64_t>((r1 + 1) * gw - 1, count - 1));
}

void TVivezUzMView::PaintBackground(TBitmap* B, int32_t CW, int32_t CH, int32_t Lo, int32_t Hi)
{
    const bool wallPaper = FWallPaper && !FWallPaper->Empty();
    if (wallPaper) {
        IEDrawBackground(false, B->Canvas(), B, FBackgroundStyle, Background(), 0, 0, CW, CH, 0, 0, CW, CH,
                         FChessboardSize, FChessboardBrushStyle, FGradientEndColor, FWallPaper.get(), FWallPaperStyle);
        return;
    }
    // Where the cell fill of a visible image will cover every pixel, the
    // background is not filled first.
    std::vector<TRect> cells;
    bool covered = FBackgroundStyle == iebsSolid && B->PixelFormat() == pf24bit && FillThumbnail &&
                   FThumbnailsBackgroundStyle == iebsSolid && !OnBeforeImageDraw && !OnBeforeImageDrawEx &&
                   !FPresetNormal;
    for (int32_t i = std::max(Lo, 0); covered && i <= Hi; ++i) {
        if (!IsVisible(i))
            continue;
        const TRect r{FImageInfo[i]->Left - FViewX, FImageInfo[i]->Top - FViewY, 0, 0};
        // Cells come in rows, left to right, each row below the last.
        if (!cells.empty()) {
            const TRect& p = cells.back();
            covered = r.Top == p.Top ? r.Left >= p.Left + FThumbWidth : r.Top >= p.Top + FThumbHeight;
        }
        cells.push_back(r);
    }
    if (!covered || cells.empty()) {
        DrawBackgroundRect(B, FBackgroundStyle, Background(), 0, 0, CW, CH);
        return;
    }
    // One row of the colour, copied into every span.
    FillSolid24(B, 0, 0, CW, 1, Background());
    const std::vector<uint8_t> pattern(static_cast<const uint8_t*>(B->ScanLine(0)),
                                       static_cast<const uint8_t*>(B->ScanLine(0)) + int64_t(CW) * 3);
    auto* base = static_cast<uint8_t*>(B->ScanLine(0));
    const int64_t rowLen = B->RowLen();
    auto fill = [&](int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
        X1 = std::max(X1, 0);
        X2 = std::min(X2, CW);
        for (int32_t y = std::max(Y1, 0); y < Y2 && X1 < X2; ++y)
            std::memcpy(base + y * rowLen + X1 * 3, pattern.data(), size_t(X2 - X1) * 3);
    };
    int32_t y = 1;
    for (size_t k = 0; k < cells.size();) {
        size_t e = k;
        while (e < cells.size() && cells[e].Top == cells[k].Top)
            ++e;
        const int32_t y1 = std::clamp(cells[k].Top, 0, CH), y2 = std::clamp(cells[k].Top + FThumbHeight, 0, CH);
        fill(0, y, CW, y1);
        int32_t x = 0;
        for (size_t j = k; j < e; ++j) {
            fill(x, y1, cells[j].Left, y2);
            x = std::max(x, cells[j].Left + FThumbWidth);
        }
        fill(x, y1, CW, y2);
        y = std::max(y, y2);
        k = e;
    }
    fill(0, y, CW, CH);
}

// A row of a display copy into the target. The target rows of a new screen
// are rarely in the cache: the whole cache lines inside the span are written
// with streaming stores, which do not read the lines first; the partial
// lines at its ends are shared with the cell's margins and go through the
// cache. The source rows of a newly shown screen are rarely cached either:
// they are fetched ahead. FinishRowCopies orders the streaming stores before
// anything reads the target.
static void CopyRow(uint8_t* D, const uint8_t* S, size_t N)
{
#if defined(__SSE2__)
    const size_t head = (64 - (reinterpret_cast<uintptr_t>(D) & 63)) & 63;
    if (N >= head + 64) {
        std::memcpy(D, S, head);
        D += head;
        S += head;
        N -= head;
        for (; N >= 64; N -= 64, D += 64, S += 64) {
            _mm_prefetch(reinterpret_cast<const char*>(S) + 4096, _MM_HINT_T0);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 48));
            _mm_stream_si128(reinterpret_cast<__m128i*>(D), a);
            _mm_stream_si128(reinterpret_cast<__m128i*>(D + 16), b);
            _mm_stream_si128(reinterpret_cast<__m128i*>(D + 32), c);
            _mm_stream_si128(reinterpret_cast<__m128i*>(D + 48), d);
        }
    }
#endif
    std::memcpy(D, S, N);
}

static void FinishRowCopies()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// ------------------------------------------------------------------- events

void TVivezUzMView::EnsureBackBuffer()
{
    const int32_t cw = std::max(GetClientWidth(), 1), ch = std::max(GetClientHeight(), 1);
    if (!FBackBuffer)
        FBackBuffer = std::make_unique<TBitmap>();
    if (FBackBuffer->Width() != cw || FBackBuffer->Height() != ch || FBackBuffer->PixelFormat() != pf24bit) {
        FBackBuffer->SetPixelFormat(pf24bit);
        FBackBuffer->SetSize(cw, ch);
    }
}

// The buffer's rows converted straight into a scaled screen's window image,
// one buffer pixel to one device pixel; false for any other device.
static bool BlitDevicePixels(QPainter& Painter, const TBitmap& Buffer, double Ratio)
{
    TWindowPixels px;
    const QRect all(0, 0, Buffer.Width(), Buffer.Height());
    if (Buffer.PixelFormat() != pf24bit || !PainterWindowPixels(Painter, all, px, Ratio))
        return false;
    for (const QRect& r : px.Region)
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto* src = static_cast<const uint8_t*>(Buffer.ScanLine(y - px.DY)) + 3 * size_t(r.left() - px.DX);
            IEOpaqueRow24To32(src, reinterpret_cast<uint32_t*>(px.Bits + px.Stride * y) + r.left(), r.width());
        }
    return true;
}

void TVivezUzMView::paintEvent(QPaintEvent*)
{
    RefreshDeviceRatio();
    const int32_t cw = GetClientWidth(), ch = GetClientHeight();
    if (cw <= 0 || ch <= 0)
        return;
    // While painting is locked (a transition runs on the buffer) the buffer
    // is shown as it is.
    if (FLockPaint > 0 && !FBackBuffer)
        return;
    if (FLockPaint == 0) {
        EnsureBackBuffer();
        PaintTo(FBackBuffer.get());
    }
    QPainter painter(viewport());
    // Into the window image the buffer's rows are converted as they are
    // copied; other devices, and a screen of few colours, take the image.
    // The buffer holds device pixels: one buffer pixel is one screen pixel.
    const double ratio = DeviceRatio();
    const bool fewColors = gSystemColors < 24 && !gIsRemoteSession;
    const bool blitted = ratio == 1.0 ? IEBlitToScreenImage(painter, *FBackBuffer, viewport()->rect())
                                      : BlitDevicePixels(painter, *FBackBuffer, ratio);
    if (fewColors || !blitted) {
        QImage image = IEMScreenImage(*FBackBuffer);
        if (ratio != 1.0)
            image.setDevicePixelRatio(ratio);
        painter.drawImage(0, 0, image);
    }
}

QImage IEMScreenImage(const TBitmap& Buffer)
{
    if (Buffer.PixelFormat() != pf24bit || Buffer.Empty())
        return TBitmapToQImage(Buffer);
    // The rows are wrapped as they lie: the painter converts them once.
    const QImage rows(static_cast<const uchar*>(Buffer.ScanLine(0)), Buffer.Width(), Buffer.Height(),
                      Buffer.RowLen(), QImage::Format_BGR888);
    if (gSystemColors < 24 && !gIsRemoteSession)
        return rows.convertToFormat(QImage::Format_RGB16, Qt::OrderedDither | Qt::PreferDither);
    return rows;
}

void TVivezUzMView::PaintTo(TBitmap* B)
{
    if (!B || GetClientWidth() <= 0 || GetClientHeight() <= 0)
        return;
    // The target may be smaller than the client (a transition frame).
    const int32_t cw = std::min(GetClientWidth(), B->Width()), ch = std::min(GetClientHeight(), B->Height());
    StoreFinishedJobs();
    // Without a progress event the images that cannot be visible are skipped
    // whole: a long list repaints in the time of its visible cells.
    const bool ranged = !OnDrawProgress && !Playing() && FDisplayMode == mdGrid;
    int32_t lo = 0, hi = GetImageCount() - 1;
    if (ranged)
        CandidateRange(lo, hi);
    PaintBackground(B, cw, ch, ranged ? lo : 0, ranged ? hi : -1);
    // A screen of display copies stays in memory, so that a repaint only copies.
    FCacheList->SetMaxMapped(std::max(10, 2 * ((cw / std::max(FThumbWidth + FHorizBorder, 1) + 2) *
                                               (ch / std::max(FThumbHeight + FVertBorder, 1) + 2))));
    int32_t firstVisible = -1, lastVisible = -1;
    bool wasAll = FAllDisplayed;
    for (bool restart = true; restart;) {
        restart = false;
        const int32_t count = GetImageCount();
        const int32_t n = FDisplayMode == mdSingle ? std::min(count, 1) : count;
        int32_t idx = 0;
        if (Playing() || FDisplayMode == mdSingle)
            idx = std::clamp(FVisibleFrame, 0, std::max(count - 1, 0));
        FAllDisplayed = true;
        firstVisible = -1;
        lastVisible = count - 1;
        int32_t kFirst = 0, kLast = n - 1;
        if (ranged) {
            // Every image past hi is invisible: hi + 1 is the only one of them
            // that can end the visible run.
            kFirst = std::max(lo, 0);
            kLast = std::min(hi + 1, n - 1);
            idx = kFirst;
        }
        for (int32_t k = kFirst; k <= kLast; ++k, idx = (idx + 1) % count) {
            if (OnDrawProgress && n > 1)
                OnDrawProgress(this, Trunc32(static_cast<double>(k) / n * 100), idx);
            if (IsVisible(idx)) {
                if (firstVisible < 0)
                    firstVisible = idx;
                TIEImageInfo& info = *FImageInfo[idx];
                if (!info.StoreHandle && !info.CacheHandle) {
                    wasAll = false;
                    const bool sync = idx == FSelectedItem || ThreadPoolSize <= 0 || !ObtainImageThreaded(idx);
                    if (sync && !ObtainImageNow(idx) && FRemoveCorrupted) {
                        DeleteImageNU(idx);
                        UpdateCoords();
                        if (ranged)
                            CandidateRange(lo, hi);
                        PaintBackground(B, cw, ch, 0, -1);
                        restart = true;
                        break;
                    }
                    if (!info.StoreHandle && !info.CacheHandle)
                        FAllDisplayed = false;
                }
                const bool selected = (idx == FSelectedItem || (FEnableMultiSelect && IsSelected(idx))) &&
                                      FVisibleSelection && FDisplayMode == mdGrid;
                DrawImage(B, info, idx, selected);
            } else if (firstVisible >= 0 && lastVisible == count - 1) {
                lastVisible = idx - 1;
            }
        }
    }
    const int32_t count = GetImageCount();
    if (firstVisible < 0)
        lastVisible = -1;
    // Look-ahead requests after the visible images.
    if (LookAheadCount > 0 && ThreadPoolSize > 0 && lastVisible >= 0 && lastVisible + 1 < count) {
        int32_t first = 0, last = -1;
        IEMLookAheadRange(lastVisible, count, LookAheadCount, first, last);
        FLookAhead.clear();
        for (int32_t i = first; i <= last; ++i)
            if (!FImageInfo[i]->StoreHandle && !FImageInfo[i]->CacheHandle) {
                FLookAhead.push_back(FImageInfo[i].get());
                ObtainImageThreaded(i);
            }
    }
    // On-demand images far from the view give their stored pixels back,
    // except those a caller has borrowed with GetTIEBitmap.
    if (OnDemandDropDistance >= 0 && FHadSources) {
        std::vector<std::pair<int32_t, int32_t>> ranges;
        IEMDropRanges(firstVisible, lastVisible, count, std::max(LookAheadCount, OnDemandDropDistance), ranges);
        for (const auto& r : ranges)
            for (int32_t i = r.first; i <= r.second; ++i) {
                TIEImageInfo& info = *FImageInfo[i];
                if (info.StoreHandle && IsOnDemand(info) && i != FSelectedItem && !info.StoreHandle->Lent) {
                    FImageList->Delete(info.StoreHandle);
                    info.StoreHandle = nullptr;
                }
            }
    }
    if (OnDrawProgress && count > 1 && FDisplayMode != mdSingle)
        OnDrawProgress(this, 100, 0);
    if (FAllDisplayed && !wasAll && OnAllDisplayed)
        OnAllDisplayed(this);
}

// --------------------------------------------------------------- one cell

static void RenderAt(TIEBitmap* Source, TBitmap* B, int32_t X, int32_t Y, int32_t W, int32_t H, bool EnableAlpha)
{
    std::vector<void*> rows;
    std::vector<int32_t> xm, ym;
    Source->RenderToTBitmap(B, rows, xm, ym, nullptr, X, Y, W, H, 0, 0, Source->GetWidth(), Source->GetHeight(),
                            EnableAlpha, false, 255, rfNone, true, ielNormal);
}

// The display-size picture of a stored image, fw x fh.
static std::unique_ptr<TIEBitmap> DisplayCopy(TIEBitmap* Source, int32_t fw, int32_t fh, TResampleFilter Filter)
{
    auto target = std::make_unique<TIEBitmap>();
    const bool oneBitShrunk = Source->GetPixelFormat() == ie1g &&
                              (fw < Source->GetWidth() || fh < Source->GetHeight());
    if (oneBitShrunk) {
        target->Allocate(fw, fh, ie24RGB);
        _IEResampleIEBitmap(Source, target.get(), rfFastLinear);
    } else if (Filter == rfNone) {
        target->Allocate(fw, fh, Source->GetPixelFormat());
        _IEBmpStretchEx(Source, target.get());
        if (Source->GetHasAlphaChannel()) {
            _IEBmpStretchEx(Source->GetAlphaChannel(), target->GetAlphaChannel());
            target->GetAlphaChannel()->Full = Source->GetAlphaChannel()->Full;
        }
    } else {
        target->Allocate(fw, fh, Source->GetPixelFormat());
        _IEResampleIEBitmap(Source, target.get(), Filter);
    }
    return target;
}

// A soft shadow around Target at its own size; answers where the image lies in it.
static TRect AddThumbShadow(std::unique_ptr<TIEBitmap>& Target, const TIEVSoftShadow& Shadow)
{
    const int32_t fw = Target->GetWidth(), fh = Target->GetHeight();
    TIEBitmap shadowed;
    shadowed.Assign(Target.get());
    if (shadowed.GetPixelFormat() != ie24RGB)
        shadowed.ConvertToPixelFormat(ie24RGB);
    _IEAddSoftShadow(&shadowed, Shadow.Radius, Shadow.OffsetX, Shadow.OffsetY, true, TRGB{0, 0, 0});
    // The shadowed picture is squeezed back into the thumbnail's size; the
    // image proper is the middle of it.
    const int32_t sw = shadowed.GetWidth(), sh = shadowed.GetHeight();
    Target = DisplayCopy(&shadowed, fw, fh, rfNone);
    const double sx = double(fw) / sw, sy = double(fh) / sh;
    const int32_t ex = (sw - fw) / 2, ey = (sh - fh) / 2;
    return TRect{Trunc32(ex * sx), Trunc32(ey * sy), Trunc32((fw + ex) * sx) + 1, Trunc32((fh + ey) * sy) + 1};
}

void TVivezUzMView::DrawImage(TBitmap* B, TIEImageInfo& R, int32_t i, bool Selected)
{
    std::lock_guard<std::recursive_mutex> guard(FThreadCS);
    TCanvas* canvas = B->Canvas();
    const int32_t top = ShowText ? FUpperGap : FUserUpperGap;
    const int32_t bottom = ShowText ? FBottomGap : FUserBottomGap;
    int32_t x = R.Left - FViewX, y = R.Top - FViewY, w = FThumbWidth, h = FThumbHeight;
    if (OnBeforeImageDraw)
        OnBeforeImageDraw(this, i, x, y, canvas);
    const bool preset = FPresetNormal != nullptr;
    if (preset) {
        TIEBitmap* frame = i == FSelectedItem ? FPresetSelected.get() : FPresetNormal.get();
        RenderAt(frame, B, x, y, w, h, false);
        x += FPresetInner.Left;
        y += FPresetInner.Top;
        w = FPresetInner.Right - FPresetInner.Left;
        h = FPresetInner.Bottom - FPresetInner.Top;
    }
    if (OnBeforeImageDrawEx) {
        TRect thumb{0, 0, w, h};
        OnBeforeImageDrawEx(this, i, x, y, B, thumb);
        x += thumb.Left;
        y += thumb.Top;
        w = thumb.Right - thumb.Left;
        h = thumb.Bottom - thumb.Top;
    }
    TIEMText* info = R.InfoText.get();
    const int32_t infoH = ShowText && !info->Caption().empty() ? [&] {
        canvas->Font.Assign(info->Font);
        return canvas->TextHeight(info->Caption());
    }()
                                                                : 0;
    const int32_t ah = h - bottom - top - infoH;
    const TColor c = Selected && FSelectionStyle == iessACD ? clHighlight
                     : FDrawImageBackground                 ? R.BackColor
                                                            : ThumbnailsBackground;
    int32_t dx = x, dy = y + top, fw = 0, fh = 0;
    bool drawn = false;
    // An opaque display copy inside the cell is copied over the fill, and the
    // margins around it are filled afterwards: the fill under it is left out.
    bool opaqueCopy = false;
    if (FillThumbnail && FThumbnailsBackgroundStyle == iebsSolid && R.CacheHandle && B->PixelFormat() == pf24bit &&
        FCacheList->GetImageBitCount(R.CacheHandle) == 24 && !FCacheList->GetAlphaBits(R.CacheHandle)) {
        const int32_t cw = FCacheList->GetImageWidth(R.CacheHandle), ch = FCacheList->GetImageHeight(R.CacheHandle);
        const int32_t cx = x + std::abs(w - cw) / 2, cy = y + top + std::abs(ah - ch) / 2;
        opaqueCopy = cx >= x && cy >= y && cx + cw <= x + w && cy + ch <= y + h;
    }
    if (FillThumbnail && !opaqueCopy)
        DrawBackgroundRect(B, FThumbnailsBackgroundStyle, c, x, y, w, h);
    auto place = [&](int32_t w0, int32_t h0) {
        if (FEnableResamplingOnMinor || w0 > w || h0 > ah) {
            fw = w0;
            fh = h0;
            IEFitResample(w0, h0, w, std::max(ah, 1), fw, fh);
        } else {
            fw = w0;
            fh = h0;
        }
        dx = x + std::abs(w - fw) / 2;
        dy = y + top + std::abs(ah - fh) / 2;
    };
    if (!R.CacheHandle && R.StoreHandle) {
        const int32_t w0 = FImageList->GetImageWidth(R.StoreHandle), h0 = FImageList->GetImageHeight(R.StoreHandle);
        place(w0, h0);
        drawn = true;
        if (w0 >= 1 && h0 > 0 && fw > 0 && fh > 0) {
            if (TIEBitmap* src = FImageList->GetBitmap(R.StoreHandle)) {
                std::unique_ptr<TIEBitmap> target = DisplayCopy(src, fw, fh, ThumbDisplayFilter);
                FImageList->ReleaseBitmap(src, false);
                if (RoundCornersDivisor > 0) {
                    const int32_t radius = std::min(w, h) / RoundCornersDivisor;
                    _IERoundImage(target.get(), radius, radius);
                }
                R.ImageRect = TRect{0, 0, fw, fh};
                if (ThumbShadow.Enabled)
                    R.ImageRect = AddThumbShadow(target, ThumbShadow);
                RenderAt(target.get(), B, dx, dy, fw, fh, FEnableAlphaChannel);
                if (FEnableImageCaching && (target->GetPixelFormat() == ie24RGB || target->GetPixelFormat() == ie1g)) {
                    R.CacheHandle = FCacheList->AddIEBitmap(target.get());
                    if (R.CacheHandle) {
                        FCacheList->SetImageOriginalWidth(R.CacheHandle, FImageList->GetImageOriginalWidth(R.StoreHandle));
                        FCacheList->SetImageOriginalHeight(R.CacheHandle,
                                                           FImageList->GetImageOriginalHeight(R.StoreHandle));
                    }
                }
            }
        }
    } else if (R.CacheHandle) {
        fw = FCacheList->GetImageWidth(R.CacheHandle);
        fh = FCacheList->GetImageHeight(R.CacheHandle);
        dx = x + std::abs(w - fw) / 2;
        dy = y + top + std::abs(ah - fh) / 2;
        drawn = true;
        const uint8_t* bits = FCacheList->GetImageBitCount(R.CacheHandle) == 24 && !FCacheList->GetAlphaBits(R.CacheHandle)
                                  ? static_cast<const uint8_t*>(FCacheList->GetImageBits(R.CacheHandle))
                                  : nullptr;
        if (opaqueCopy && !bits)
            DrawBackgroundRect(B, iebsSolid, c, x, y, w, h);  // the copy could not be mapped
        if (bits && B->PixelFormat() == pf24bit) {
            // Rows stored bottom-up with 32-bit aligned length: copied as they are.
            const int32_t rowLen = (fw * 24 + 31) / 32 * 4;
            const int32_t x1 = std::max(dx, 0), x2 = std::min(dx + fw, B->Width());
            const int32_t r1 = std::max(0, -dy), r2 = std::min(fh, B->Height() - dy);
            if (x1 < x2 && r1 < r2) {
                auto* target = static_cast<uint8_t*>(B->ScanLine(0)) + x1 * 3;
                const int64_t targetLen = B->RowLen();
                // The stored rows in memory order, the last one first.
                for (int32_t r = r2 - 1; r >= r1; --r)
                    CopyRow(target + (dy + r) * targetLen, bits + int64_t(fh - 1 - r) * rowLen + (x1 - dx) * 3,
                            size_t(x2 - x1) * 3);
                FinishRowCopies();
            }
        } else if (TIEBitmap* src = FCacheList->GetBitmap(R.CacheHandle)) {
            RenderAt(src, B, dx, dy, fw, fh, FEnableAlphaChannel);
            FCacheList->ReleaseBitmap(src, false);
        }
    }
    if (drawn) {
        if (FThumbnailsInternalBorder) {
            FrameRect1(B, R.ImageRect.Left + dx, R.ImageRect.Top + dy, R.ImageRect.Right + dx,
                       R.ImageRect.Bottom + dy, FThumbnailsInternalBorderColor);
        }
        if (FillThumbnail) {
            const TColor m = ColorToRGB(c);
            FillSolid24(B, x, y, dx, y + h, m);
            FillSolid24(B, dx + fw, y, x + w, y + h, m);
            FillSolid24(B, dx, y, dx + fw, dy, m);
            FillSolid24(B, dx, dy + fh, dx + fw, y + h, m);
        }
    }

    int32_t u = 0;
    if (ShowText) {
        auto prepare = [&](TIEMText* t) {
            canvas->Font.Assign(t->Font);
            canvas->Brush.Style = t->BrushStyle;
            if (Selected && FSelectionStyle == iessACD) {
                canvas->Font.Color = clHighlightText;
                if (t->BrushStyle != bsClear)
                    canvas->Brush.Color = clHighlight;
            } else if (t->BrushStyle != bsClear) {
                canvas->Brush.Color = t->Background;
            }
            return IEMShortenCaption(t->Caption(), w, t->TruncSide,
                                     [canvas](const std::string& s) { return canvas->TextWidth(s); });
        };
        if (!R.TopText->Caption().empty()) {
            const std::string s = prepare(R.TopText.get());
            const TSize sz = canvas->TextExtent(s);
            if (FStyle == iemsFlat && canvas->Brush.Style == bsSolid)
                canvas->FillRect(TRect{x, y, x + w, y + sz.cy});
            canvas->TextOut(x + (w - sz.cx) / 2, y, s);
        }
        if (!info->Caption().empty()) {
            const std::string s = prepare(info);
            const TSize sz = canvas->TextExtent(s);
            const int32_t b = y + h - bottom;
            if (FStyle == iemsFlat && canvas->Brush.Style == bsSolid)
                canvas->FillRect(TRect{x, b - infoH, x + w, b});
            canvas->TextOut(x + (w - sz.cx) / 2, b - infoH, s);
        }
        if (!R.BottomText->Caption().empty()) {
            const std::string s = prepare(R.BottomText.get());
            const TSize sz = canvas->TextExtent(s);
            u = sz.cy;
            if (canvas->Brush.Style == bsSolid)
                canvas->FillRect(TRect{x, y + h - u - 1, x + w, y + h});
            canvas->TextOut(x + 1 + (w - sz.cx - 2) / 2, y + h - u - 1, s);
            u += 3;
        }
    }
    if (FStyle == iemsACD) {
        if (drawn)
            Draw3DRect(B, dx, dy, dx + fw - 1, dy + fh - 1, 0x808080, clWhite);
        if (top + bottom > 0 || (ShowText && !info->Caption().empty()))
            Draw3DRect(B, x, y, x + w - 1, y + h - u - 1, clWhite, clBlack);
        if (ShowText && !R.BottomText->Caption().empty())
            Draw3DRect(B, x, y + h - u + 2, x + w - 1, y + h - 1, 0x808080, clWhite);
    }
    if (OnImageDraw)
        OnImageDraw(this, i, x, y, canvas);
    auto rings = [&](int32_t count, TColor color) {
        for (int32_t k = 1; k <= count; ++k)
            FrameRect1(B, x - k, y - k, x + w + k, y + h + k, color);
    };
    rings(FThumbnailsBorderWidth, FThumbnailsBorderColor);
    if (Selected && FSelectionStyle != iessACD && !OnBeforeImageDrawEx && !preset)
        rings(hasFocus() ? FSelectionWidth : SelectionWidthNoFocus, FSelectionColor);
}

// ------------------------------------------------------------ preset frames

void TVivezUzMView::SetPresetThumbnailFrame(int32_t Index, TColor NormalColor, TColor SelectedColor)
{
    const auto& presets = iegPresetImages();
    if (Index < 0 || Index >= static_cast<int32_t>(presets.size()))
        return;
    SetEnableAlphaChannel(true);
    FillThumbnail = false;
    SetSelectionWidth(0);
    ShowText = false;
    SetStyle(iemsFlat);
    SetDrawImageBackground(false);
    const TIEPresetImage& p = presets[Index];
    FPresetNormal = std::make_unique<TIEBitmap>();
    {
        TVivezUzIO io;
        io.SetAttachedIEBitmap(FPresetNormal.get());
        io.LoadFromBuffer(const_cast<uint8_t*>(p.Data), p.DataSize, p.FileType);
    }
    FPresetInner = p.InnerRect;
    FPresetSelected = std::make_unique<TIEBitmap>();
    FPresetSelected->Assign(FPresetNormal.get());
    // The white parts of the frame take the colour.
    auto tint = [](TIEBitmap* bmp, TColor color) {
        TVivezUzProc proc;
        proc.SetAttachedIEBitmap(bmp);
        proc.SetAutoUndo(false);
        const TColor rgb = ColorToRGB(color);
        proc.IntensityRGBall(int32_t(rgb & 0xFF) - 255, int32_t((rgb >> 8) & 0xFF) - 255,
                             int32_t((rgb >> 16) & 0xFF) - 255);
    };
    tint(FPresetSelected.get(), SelectedColor);
    tint(FPresetNormal.get(), NormalColor);
    FThumbWidth = FPresetNormal->GetWidth();
    FThumbHeight = FPresetNormal->GetHeight();
    Update();
}
