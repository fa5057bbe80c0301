/*
 * Implements the selection mask: a plane of 1-bit or 8-bit pixels, the bounding box of its set
 * pixels, and the Full hint, all held in the fields declared in the header. AllocateBits must come
 * first; every pixel routine then reads rows through GetScanLine, which stores row 0 last in
 * memory. Writers keep the box up to date through GrowBox, which clamps it to the plane, and clear
 * Full whenever a pixel drops below fully set. SyncRect and SyncFull rebuild the box and the flag
 * from the pixels. The polygon filler, translation, negation, alpha combination and masked copies
 * all build on these primitives.
 */
#include "imaging/core/iemask.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_geom.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SystemInfo.h"
#include "platform/gui/Graphics.h"

TIEMask::TIEMask() = default;
TIEMask::~TIEMask() = default;

// --- storage -----------------------------------------------------------------

void TIEMask::AllocateBits(int32_t width, int32_t height, int32_t bitsPerPixel)
{
    // Everything is reset before the size checks, so a zero or negative size, or a failed
    // allocation, leaves a mask with no plane, an empty box and Full false.
    FreeBits();
    SetEmptyBox();
    Full = false;
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0)
        return;
    // The check guards the row-length rounding against 32-bit overflow before IEBitmapRowLen pads
    // each row to a 32-bit boundary.
    if (static_cast<int64_t>(width) * bitsPerPixel + 31 > std::numeric_limits<int32_t>::max())
        throw EOutOfMemory("Mask too large: " + std::to_string(width) + " x " + std::to_string(height));
    const int32_t rowLen = IEBitmapRowLen(width, bitsPerPixel, 32);
    const int64_t size = static_cast<int64_t>(rowLen) * height;
    // A positive virtual-memory limit that the plane would exceed is treated like a failed
    // allocation. The nothrow new returns nullptr instead of throwing, and the trailing ()
    // zero-fills the plane.
    const int64_t limit = TotalVirtualMemory();
    uint8_t* bits = limit > 0 && size > limit ? nullptr : new (std::nothrow) uint8_t[static_cast<size_t>(size)]();
    if (!bits)
        OutOfMemoryError();
    // The size fields are written only after the plane exists, so a throw from OutOfMemoryError
    // leaves them at the zeros set by FreeBits.
    FBits.reset(bits);
    Width = width;
    Height = height;
    BitsPerPixel = bitsPerPixel;
    RowLen = rowLen;
}

void TIEMask::FreeBits()
{
    // The outline cache and its size are dropped too, so the next drawing call reallocates the
    // cache for whatever size it is asked for.
    FBits.reset();
    FOutlineCache.reset();
    FOutlineWidth = FOutlineHeight = 0;
    Width = Height = BitsPerPixel = RowLen = 0;
}

void TIEMask::Assign(const TIEMask* source)
{
    // AllocateBits would discard this mask's plane, so copying onto itself is skipped.
    if (!source || source == this)
        return;
    // AllocateBits clears the box and Full. They are therefore copied from the source after the
    // pixels, not before.
    AllocateBits(source->Width, source->Height, source->BitsPerPixel);
    if (FBits)
        std::memcpy(FBits.get(), source->FBits.get(), static_cast<size_t>(RowLen) * static_cast<size_t>(Height));
    X1 = source->X1;
    Y1 = source->Y1;
    X2 = source->X2;
    Y2 = source->Y2;
    Full = source->Full;
}

void TIEMask::Resize(int32_t newWidth, int32_t newHeight)
{
    // The new plane is built in a separate object, so a throw from AllocateBits leaves this mask
    // unchanged.
    TIEMask resized;
    resized.AllocateBits(newWidth, newHeight, BitsPerPixel);
    // Rows are matched by y and bytes from the left of each row. Resizing 100x50 to 60x80, for
    // example, copies rows 0..49 and keeps the shorter of the two row lengths.
    const int32_t rows = std::min(Height, resized.Height);
    const size_t n = static_cast<size_t>(std::min(RowLen, resized.RowLen));
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(resized.GetScanLine(y), GetScanLine(y), n);
    // Ownership of the plane moves here; the temporary is left holding nothing to free.
    FBits = std::move(resized.FBits);
    Width = resized.Width;
    Height = resized.Height;
    RowLen = resized.RowLen;
    // A zero new size leaves no plane, so BitsPerPixel is zeroed to match.
    if (!FBits)
        BitsPerPixel = 0;
    if (!IsEmpty()) {
        X1 = std::min(X1, newWidth - 1);
        X2 = std::min(X2, newWidth - 1);
        Y1 = std::min(Y1, newHeight - 1);
        Y2 = std::min(Y2, newHeight - 1);
    }
}

// --- pixels ------------------------------------------------------------------

uint8_t* TIEMask::GetScanLine(int32_t y) const
{
    // Rows are bottom-up: with Height 10 and RowLen 4, y = 0 is at byte offset 36. There is no
    // bounds check, so callers must clip y first.
    return FBits.get() + static_cast<ptrdiff_t>(RowLen) * (Height - 1 - y);
}

int32_t TIEMask::GetPixel(int32_t x, int32_t y) const
{
    // Reads outside the plane, and planes that are neither 1-bit nor 8-bit, both return 0.
    if (x < 0 || y < 0 || x >= Width || y >= Height)
        return 0;
    const uint8_t* row = GetScanLine(y);
    if (BitsPerPixel == 8)
        return row[x];
    if (BitsPerPixel == 1)
        return row[x >> 3] & iebitmask1[x & 7];
    return 0;
}

void TIEMask::SetEmptyBox()
{
    // X2 and Y2 start at 0 so that the first GrowBox makes the box exactly that point: X1 =
    // min(MaxInt, x) = x and X2 = max(0, x) = x.
    X1 = Y1 = EmptyBox;
    X2 = Y2 = 0;
}

void TIEMask::ClampBox()
{
    if (IsEmpty())
        return;
    // std::max keeps the upper bound at 0 for a plane of zero width or height, which std::clamp
    // needs.
    X1 = std::clamp(X1, 0, std::max(Width - 1, 0));
    X2 = std::clamp(X2, 0, std::max(Width - 1, 0));
    Y1 = std::clamp(Y1, 0, std::max(Height - 1, 0));
    Y2 = std::clamp(Y2, 0, std::max(Height - 1, 0));
}

void TIEMask::GrowBox(int32_t x, int32_t y)
{
    // The box only ever widens here. Shrinking it takes SyncRect.
    X1 = std::min(X1, x);
    Y1 = std::min(Y1, y);
    X2 = std::max(X2, x);
    Y2 = std::max(Y2, y);
    ClampBox();
}

void TIEMask::SetPixel(int32_t x, int32_t y, int32_t value)
{
    if (x < 0 || y < 0 || x >= Width || y >= Height || (BitsPerPixel != 1 && BitsPerPixel != 8))
        return;
    // Writing 0 never shrinks the box, so after clearing pixels the box may be larger than the
    // selection until SyncRect runs.
    if (value != 0)
        GrowBox(x, y);
    uint8_t* row = GetScanLine(y);
    if (BitsPerPixel == 8) {
        // Full is only ever cleared here, never set; SyncFull is what sets it.
        if (Full && value != 255)
            Full = false;
        row[x] = static_cast<uint8_t>(value);
    } else {
        if (Full && value == 0)
            Full = false;
        if (value != 0)
            row[x >> 3] |= iebitmask1[x & 7];
        else
            row[x >> 3] &= static_cast<uint8_t>(~iebitmask1[x & 7]);
    }
}

int32_t TIEMask::DrawHorizontalLine(int32_t value, int32_t xLeft, int32_t xRight, int32_t y)
{
    // A span above or below the mask belongs to no row of it.
    if (y < 0 || y >= Height || (BitsPerPixel != 1 && BitsPerPixel != 8))
        return 0;
    // The span is clipped to the row. For example, with Width 10, the span -5..3 becomes 0..3 and
    // the call returns 4.
    xLeft = std::max(xLeft, 0);
    xRight = std::min(xRight, Width - 1);
    if (xRight < xLeft)
        return 0;
    uint8_t* row = GetScanLine(y);
    if (BitsPerPixel == 8) {
        std::memset(row + xLeft, static_cast<uint8_t>(value), static_cast<size_t>(xRight - xLeft + 1));
        if (value != 255)
            Full = false;
    } else {
        // On a 1-bit plane every pixel in the span is set whatever value is, and Full is left
        // untouched.
        for (int32_t x = xLeft; x <= xRight; ++x)
            row[x >> 3] |= iebitmask1[x & 7];
    }
    return xRight - xLeft + 1;
}

void TIEMask::Fill(int32_t value)
{
    // The whole plane is written, row padding included. The box is left as it is; Empty resets it.
    if (FBits)
        std::memset(FBits.get(), static_cast<uint8_t>(value), static_cast<size_t>(RowLen) * static_cast<size_t>(Height));
    Full = value == 255;
}

void TIEMask::Empty()
{
    Fill(0);
    SetEmptyBox();
}

// --- box and flag ------------------------------------------------------------

void TIEMask::SyncRect()
{
    // The box is rebuilt from nothing: each row contributes its first and last set pixel. The scan
    // touches every pixel.
    SetEmptyBox();
    for (int32_t y = 0; y < Height; ++y) {
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < Width; ++x)
            if (GetPixel(x, y) != 0) {
                if (first < 0)
                    first = x;
                last = x;
            }
        if (first >= 0) {
            GrowBox(first, y);
            GrowBox(last, y);
        }
    }
}

void TIEMask::SyncFull()
{
    // Full is cleared first, so every early return reports the plane as not full.
    Full = false;
    if (!FBits || (BitsPerPixel != 1 && BitsPerPixel != 8))
        return;
    for (int32_t y = 0; y < Height; ++y) {
        const uint8_t* row = GetScanLine(y);
        if (BitsPerPixel == 8) {
            if (!std::all_of(row, row + Width, [](uint8_t b) { return b == 255; }))
                return;
        } else {
            // Whole bytes are compared at once, then the tail bits one by one, so padding bits
            // never count. With Width 13, byte 0 is compared whole and bits 8..12 are checked
            // singly.
            const int32_t whole = Width / 8;
            if (!std::all_of(row, row + whole, [](uint8_t b) { return b == 255; }))
                return;
            for (int32_t x = whole * 8; x < Width; ++x)
                if (!(row[x >> 3] & iebitmask1[x & 7]))
                    return;
        }
    }
    Full = true;
}

// --- shapes ------------------------------------------------------------------

void TIEMask::DrawPolygon(int32_t value, const TPoint* points, int32_t count)
{
    // A null array is drawn as an empty polygon.
    if (!points)
        count = 0;
    int32_t start = 0;
    for (int32_t i = 0; i <= count; ++i) {
        // Each run of points up to a PolygonBreak point, or up to the end, is filled on its own,
        // and the break point itself is skipped. A, B, C, break, D, E, F gives two triangles.
        if (i == count || points[i].X == PolygonBreak) {
            DrawSinglePolygon(value, points + start, i - start);
            start = i + 1;
        }
    }
    // DrawHorizontalLine can clear Full but never sets it, so Full is recomputed from the pixels.
    SyncFull();
}

namespace {

// The half-open row range means a vertex shared by two edges is counted only once in a row's
// crossings.
struct TEdge {
    int32_t YStart;  // upper end
    int32_t YEnd;    // lower end (the edge is active for YStart <= y < YEnd)
    int64_t X;       // x at the upper end
    int64_t DX;
    int64_t DY;      // > 0
};

// x of an edge after `steps` rows of the incremental walk: x advances by
// DX div DY a row, and the error term 2 (DX mod DY) adds one more step
// whenever it passes DY.
int64_t EdgeX(const TEdge& e, int64_t steps)
{
    // Integer division truncates toward zero, so r takes the sign of DX, and only its magnitude
    // feeds the error term.
    const int64_t q = e.DX / e.DY;
    const int64_t r = e.DX - q * e.DY;
    // 128 bits: steps and the remainder each reach 2^32 for edges far outside.
    const auto c = static_cast<int64_t>((2 * static_cast<__int128>(steps) * (r < 0 ? -r : r) + e.DY - 1) /
                                        (2 * static_cast<__int128>(e.DY)));
    // For example, with DX 3, DY 4 and steps 2: q = 0, r = 3 and c = (12 + 3) / 8 = 1, so x = X +
    // 1. The sign of DX is applied to c at the end.
    return e.X + steps * q + (e.DX > 0 ? c : -c);
}

}  // namespace

void TIEMask::DrawSinglePolygon(int32_t value, const TPoint* points, int32_t count)
{
    // The box is saved here so it can be restored if the polygon draws no pixel.
    const int32_t oldX1 = X1, oldY1 = Y1, oldX2 = X2, oldY2 = Y2;
    if (value != 0)
        for (int32_t i = 0; i < count; ++i) {
            X1 = std::min(X1, points[i].X);
            // The right and bottom vertex coordinates are exclusive, like the spans below, so the
            // box reaches one less than the largest vertex coordinate.
            if (points[i].X > X2)
                X2 = points[i].X - 1;
            Y1 = std::min(Y1, points[i].Y);
            if (points[i].Y > Y2)
                Y2 = points[i].Y - 1;
        }
    ClampBox();

    std::vector<TEdge> edges;
    // With no points, yMin 0 and yMax -1 leave no rows to walk.
    int64_t yMin = 0, yMax = -1;
    for (int32_t i = 0; i < count; ++i) {
        const TPoint a = points[i];
        // The modulo closes the polygon with an edge from the last point back to the first.
        const TPoint b = points[(i + 1) % count];
        if (i == 0 || a.Y < yMin)
            yMin = a.Y;
        if (i == 0 || a.Y > yMax)
            yMax = a.Y;
        // Horizontal edges add no crossings, so they are skipped.
        if (a.Y == b.Y)
            continue;
        const TPoint& up = a.Y < b.Y ? a : b;
        const TPoint& down = a.Y < b.Y ? b : a;
        edges.push_back(TEdge{up.Y, down.Y, up.X, static_cast<int64_t>(down.X) - up.X,
                              static_cast<int64_t>(down.Y) - up.Y});
    }

    // Only the rows of the mask are walked; edges that start above it are
    // taken at the x they have reached.
    int64_t drawn = 0;
    // Only the rows that lie in both the polygon's vertical range and the mask are walked.
    const int64_t first = std::max<int64_t>(yMin, 0);
    const int64_t last = std::min<int64_t>(yMax, static_cast<int64_t>(Height) - 1);
    // Edges are sorted by start row, so that "next" only ever advances and each edge enters the
    // live list once.
    std::sort(edges.begin(), edges.end(), [](const TEdge& a, const TEdge& b) { return a.YStart < b.YStart; });
    size_t next = 0;  // the first edge not yet started
    std::vector<const TEdge*> live;
    std::vector<std::pair<int64_t, const TEdge*>> active;
    for (int64_t y = first; y <= last; ++y) {
        while (next < edges.size() && edges[next].YStart <= y)
            live.push_back(&edges[next++]);
        // An edge is retired at its lower end, which follows from the half-open range.
        std::erase_if(live, [y](const TEdge* e) { return e->YEnd <= y; });
        active.clear();
        for (const TEdge* e : live)
            active.emplace_back(EdgeX(*e, y - e->YStart), e);
        // By x; at equal x the flatter-to-the-left edge first.
        std::stable_sort(active.begin(), active.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first)
                return a.first < b.first;
            // The slopes DX/DY are compared by cross-multiplying in 128 bits, which avoids both
            // division and overflow.
            return static_cast<__int128>(a.second->DX) * b.second->DY <
                   static_cast<__int128>(b.second->DX) * a.second->DY;
        });
        // Even-odd rule: crossings pair up as (0,1), (2,3) and so on, and each span stops one
        // pixel short of its right crossing. Crossings at 2 and 6 fill 2..5. An unpaired last
        // crossing draws nothing.
        for (size_t i = 0; i + 1 < active.size(); i += 2) {
            const int64_t left = active[i].first;
            const int64_t right = active[i + 1].first - 1;
            if (right >= left && right >= 0 && left < Width)
                drawn += DrawHorizontalLine(value, static_cast<int32_t>(std::max<int64_t>(left, 0)),
                                            static_cast<int32_t>(std::min<int64_t>(right, Width - 1)),
                                            static_cast<int32_t>(y));
        }
    }
    // A polygon that draws nothing (degenerate, empty, or outside the mask)
    // leaves the box as it was rather than hiding what is selected.
    if (drawn == 0) {
        X1 = oldX1;
        Y1 = oldY1;
        X2 = oldX2;
        Y2 = oldY2;
    }
}

void TIEMask::ClearRows(int32_t y1, int32_t y2)
{
    // Whole rows are zeroed, with the range clipped to the plane.
    for (int32_t y = std::max(y1, 0); y <= std::min(y2, Height - 1); ++y)
        std::memset(GetScanLine(y), 0, static_cast<size_t>(RowLen));
}

void TIEMask::TranslateBitmap(int32_t& dx, int32_t& dy, bool cutBorders)
{
    if (IsEmpty() || !FBits || (BitsPerPixel != 1 && BitsPerPixel != 8))
        return;
    // The box rows from before any cutting are kept for clearing the 1-bit plane.
    const int32_t boxY1 = Y1, boxY2 = Y2;
    int32_t bx1 = X1, by1 = Y1, bx2 = X2, by2 = Y2;
    if (cutBorders) {
        // With cutBorders the box is trimmed to the part that stays inside after the move. For
        // example, with Width 10, X2 8 and dx 3, bx2 becomes 8 - 2 = 6, which lands on 9.
        if (bx1 + dx < 0)
            bx1 += -(bx1 + dx);
        if (by1 + dy < 0)
            by1 += -(by1 + dy);
        if (bx2 + dx >= Width)
            bx2 -= (bx2 + dx) - Width + 1;
        if (by2 + dy >= Height)
            by2 -= (by2 + dy) - Height + 1;
    } else {
        // Without cutBorders the move itself is shortened instead. For example, X1 2 with dx -5
        // makes dx -2. A box wider than the plane in that direction leaves dx as the last test
        // sets it.
        if (bx1 + dx < 0)
            dx = -bx1;
        if (bx2 + dx >= Width)
            dx = Width - 1 - bx2;
        if (by1 + dy < 0)
            dy = -by1;
        if (by2 + dy >= Height)
            dy = Height - 1 - by2;
    }
    // The trimmed box is stored even when the move turns out to be zero.
    X1 = bx1;
    Y1 = by1;
    X2 = bx2;
    Y2 = by2;
    if (dx == 0 && dy == 0)
        return;
    // Trimming can leave nothing, and then no pixel is carried over.
    const bool moved = bx1 <= bx2 && by1 <= by2;
    if (BitsPerPixel == 1) {
        const int32_t w = moved ? bx2 - bx1 + 1 : 0;
        const int32_t h = moved ? by2 - by1 + 1 : 0;
        // The selected pixels are saved one byte each, so that the source and target areas may
        // overlap.
        std::vector<uint8_t> saved(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                saved[static_cast<size_t>(y) * w + x] = GetPixel(bx1 + x, by1 + y) != 0;
        // Every row the selection held before it was cut, so nothing stays
        // behind outside the new box.
        ClearRows(boxY1, boxY2);
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = GetScanLine(by1 + y + dy);
            for (int32_t x = 0; x < w; ++x)
                if (saved[static_cast<size_t>(y) * w + x]) {
                    const int32_t tx = bx1 + x + dx;
                    row[tx >> 3] |= iebitmask1[tx & 7];
                }
        }
    } else {
        // The 8-bit path saves the whole plane and zeros it. Only box pixels whose target lies in
        // the plane are then written back.
        const size_t total = static_cast<size_t>(RowLen) * static_cast<size_t>(Height);
        std::unique_ptr<uint8_t[]> saved(new uint8_t[total]);
        std::memcpy(saved.get(), FBits.get(), total);
        std::memset(FBits.get(), 0, total);
        if (moved)
            for (int32_t y = by1; y <= by2; ++y) {
                const uint8_t* src = saved.get() + static_cast<ptrdiff_t>(RowLen) * (Height - 1 - y);
                const int32_t ty = y + dy;
                if (ty < 0 || ty >= Height)
                    continue;
                uint8_t* dst = GetScanLine(ty);
                for (int32_t x = bx1; x <= bx2; ++x) {
                    const int32_t tx = x + dx;
                    if (tx >= 0 && tx < Width)
                        dst[tx] = src[x];
                }
            }
    }
    // When nothing survived, the plane has already been cleared, so only the box is left to reset.
    if (!moved) {
        SetEmptyBox();
        return;
    }
    X1 = bx1 + dx;
    Y1 = by1 + dy;
    X2 = bx2 + dx;
    Y2 = by2 + dy;
    ClampBox();
}

void TIEMask::Negative(int32_t value)
{
    // A mask whose box is empty is left as it is.
    if (IsEmpty() || (BitsPerPixel != 1 && BitsPerPixel != 8))
        return;
    Full = false;
    // The box is rebuilt from the pixels that become selected, and Full stays false.
    SetEmptyBox();
    for (int32_t y = 0; y < Height; ++y) {
        uint8_t* row = GetScanLine(y);
        for (int32_t x = 0; x < Width; ++x) {
            if (BitsPerPixel == 8) {
                // On an 8-bit plane any nonzero byte becomes 0 and a zero byte becomes value.
                if (row[x] != 0) {
                    row[x] = 0;
                } else {
                    row[x] = static_cast<uint8_t>(value);
                    GrowBox(x, y);
                }
            } else {
                const uint8_t bit = iebitmask1[x & 7];
                if (row[x >> 3] & bit) {
                    row[x >> 3] &= static_cast<uint8_t>(~bit);
                } else {
                    // On a 1-bit plane a clear pixel is set only when value is nonzero.
                    if (value != 0)
                        row[x >> 3] |= bit;
                    GrowBox(x, y);
                }
            }
        }
    }
}

void TIEMask::CombineWithAlpha(TIEBitmap* alpha, int32_t x, int32_t y, bool syncRectAfter)
{
    if (!alpha || !FBits || (BitsPerPixel != 1 && BitsPerPixel != 8))
        return;
    const TIEPixelFormat format = alpha->GetPixelFormat();
    if (format != ie8g && format != ie8p)
        return;
    const int32_t aw = alpha->GetWidth();
    const int32_t ah = alpha->GetHeight();
    // The ranges keep both alpha and mask indices in bounds. For example, with x = -3, aw 10 and
    // Width 5, ax runs 3..7 and mx runs 0..4.
    const int32_t ay1 = std::max(0, -y), ay2 = std::min(ah, Height - y);
    const int32_t ax1 = std::max(0, -x), ax2 = std::min(aw, Width - x);
    for (int32_t ay = ay1; ay < ay2; ++ay) {
        const auto* src = static_cast<const uint8_t*>(alpha->GetScanLine(ay));
        uint8_t* row = GetScanLine(ay + y);
        for (int32_t ax = ax1; ax < ax2; ++ax) {
            const int32_t mx = ax + x;
            // This is an intersection: an 8-bit mask keeps the smaller of mask and alpha, while a
            // 1-bit mask loses only the pixels where alpha is 0.
            if (BitsPerPixel == 8)
                row[mx] = std::min(row[mx], src[ax]);
            else if (src[ax] == 0)
                row[mx >> 3] &= static_cast<uint8_t>(~iebitmask1[mx & 7]);
        }
    }
    // The box is never enlarged by this call; it shrinks only when syncRectAfter asks for a
    // rescan. Full is always recomputed.
    if (syncRectAfter)
        SyncRect();
    SyncFull();
}

// --- copies through the mask -------------------------------------------------

namespace {

int32_t BytesPerPixel(TIEPixelFormat format)
{
    return IEPixelFormatBitCount[format] / 8;
}

// d + floor((s - d) m / 256): m = 255 takes d to within one level of s.
inline uint8_t Blend(uint8_t s, uint8_t d, int32_t m)
{
    // (m * 1024) >> 18 equals m / 256. For example, s 200, d 100, m 128 gives 150, and m 255 gives
    // 199. The shift floors negative differences.
    return static_cast<uint8_t>(d + (((static_cast<int32_t>(s) - d) * (m * 1024)) >> 18));
}

// Copies the selected pixels of one mask row: source pixel x - sx0 to
// destination pixel x - dx0 for x in x1..x2, skipping pixels outside either
// row (widths sw, dw). bpp 0 means 1-bit rows.
void CopyMaskedRow(const uint8_t* mrow, int32_t maskBits, int32_t x1, int32_t x2, const uint8_t* srow, int32_t sx0,
                   int32_t sw, uint8_t* drow, int32_t dx0, int32_t dw, int32_t bpp)
{
    for (int32_t x = x1; x <= x2; ++x) {
        const int32_t sx = x - sx0, dx = x - dx0;
        if (sx < 0 || sx >= sw || dx < 0 || dx >= dw)
            continue;
        // An 8-bit mask weighs each pixel by its byte, while a 1-bit mask returns the bit's
        // weight.
        const int32_t m = maskBits == 8 ? mrow[x] : (mrow[x >> 3] & iebitmask1[x & 7]);
        if (m == 0)
            continue;
        // 1-bit rows copy the exact bit, set or clear, whatever the mask weight.
        if (bpp == 0) {
            if (srow[sx >> 3] & iebitmask1[sx & 7])
                drow[dx >> 3] |= iebitmask1[dx & 7];
            else
                drow[dx >> 3] &= static_cast<uint8_t>(~iebitmask1[dx & 7]);
        } else if (maskBits == 8) {
            // An 8-bit mask blends each byte by its weight; a 1-bit mask (the else branch) copies
            // the pixel unchanged.
            for (int32_t c = 0; c < bpp; ++c)
                drow[dx * bpp + c] = Blend(srow[sx * bpp + c], drow[dx * bpp + c], m);
        } else {
            std::memcpy(drow + static_cast<ptrdiff_t>(dx) * bpp, srow + static_cast<ptrdiff_t>(sx) * bpp,
                        static_cast<size_t>(bpp));
        }
    }
}

}  // namespace

void TIEMask::CopyIEBitmap(TIEBitmap* dest, TIEBitmap* source, bool destBoxRelative, bool sourceBoxRelative,
                           bool copyAlpha)
{
    if (!dest || !source || IsEmpty() || !FBits || X2 < X1 || Y2 < Y1)
        return;
    const TIEPixelFormat format = source->GetPixelFormat();
    // An 8-bit mask blends byte by byte, so it is limited to formats whose channels are whole
    // bytes. A 1-bit mask copies pixels of any matching format.
    if (format == dest->GetPixelFormat() && format != ienull && (BitsPerPixel == 1 || BitsPerPixel == 8) &&
        (BitsPerPixel == 1 || format == ie24RGB || format == ie8g || format == ie8p || format == ie1g)) {
        // A box-relative side starts at the box corner. With X1 10, for example, source column 0
        // stands for mask column 10.
        const int32_t sx0 = sourceBoxRelative ? X1 : 0, sy0 = sourceBoxRelative ? Y1 : 0;
        const int32_t dx0 = destBoxRelative ? X1 : 0, dy0 = destBoxRelative ? Y1 : 0;
        const int32_t sw = source->GetWidth(), sh = source->GetHeight();
        const int32_t dw = dest->GetWidth(), dh = dest->GetHeight();
        const int32_t bpp = format == ie1g ? 0 : BytesPerPixel(format);
        for (int32_t y = Y1; y <= Y2; ++y) {
            const int32_t sy = y - sy0, dy = y - dy0;
            if (sy < 0 || sy >= sh || dy < 0 || dy >= dh)
                continue;
            // Held apart from the destination's current row: the two may be
            // one file-backed bitmap.
            const auto* srow = static_cast<const uint8_t*>(source->GetRow(sy));
            auto* drow = static_cast<uint8_t*>(dest->GetScanLine(dy));
            CopyMaskedRow(GetScanLine(y), BitsPerPixel, X1, X2, srow, sx0, sw, drow, dx0, dw, bpp);
            // The row fetched with GetRow is released before the next one is fetched.
            source->FreeRow(0);
        }
        dest->FreeAllMaps();
        dest->Full = false;
    }
    // The alpha copy runs even when the pixel copy was skipped for a format mismatch.
    if (copyAlpha)
        CopyIEBitmapAlpha(dest, source, destBoxRelative, sourceBoxRelative);
}

void TIEMask::CopyIEBitmapAlpha(TIEBitmap* dest, TIEBitmap* source, bool destBoxRelative, bool sourceBoxRelative)
{
    if (!dest || !source || IsEmpty() || !FBits || X2 < X1 || Y2 < Y1)
        return;
    // Without a destination alpha channel there is nothing to write.
    TIEBitmap* destAlpha = dest->GetAlphaChannel();
    if (!destAlpha)
        return;
    TIEBitmap* sourceAlpha = source->GetHasAlphaChannel() ? source->GetAlphaChannel() : nullptr;
    const int32_t sx0 = sourceBoxRelative ? X1 : 0, sy0 = sourceBoxRelative ? Y1 : 0;
    const int32_t dx0 = destBoxRelative ? X1 : 0, dy0 = destBoxRelative ? Y1 : 0;
    const int32_t dw = destAlpha->GetWidth(), dh = destAlpha->GetHeight();
    const int32_t sw = sourceAlpha ? sourceAlpha->GetWidth() : 0, sh = sourceAlpha ? sourceAlpha->GetHeight() : 0;
    for (int32_t y = Y1; y <= Y2; ++y) {
        const int32_t sy = y - sy0, dy = y - dy0;
        if (dy < 0 || dy >= dh)
            continue;
        const uint8_t* srow = nullptr;
        if (sourceAlpha && sy >= 0 && sy < sh)
            srow = static_cast<const uint8_t*>(sourceAlpha->GetRow(sy));
        auto* drow = static_cast<uint8_t*>(destAlpha->GetScanLine(dy));
        const uint8_t* mrow = GetScanLine(y);
        for (int32_t x = X1; x <= X2; ++x) {
            const int32_t sx = x - sx0, dx = x - dx0;
            if (dx < 0 || dx >= dw)
                continue;
            // A 1-bit mask counts as fully opaque (255) wherever its bit is set.
            int32_t m = BitsPerPixel == 8 ? mrow[x] : ((mrow[x >> 3] & iebitmask1[x & 7]) ? 255 : 0);
            if (m == 0) {
                // Unlike the pixel copy, box pixels that are not selected are made transparent in
                // the destination.
                drow[dx] = 0;
                continue;
            }
            // A source without alpha counts as opaque, so the mask weight alone decides. For
            // example, a mask of 128 over a source alpha of 200 gives 128.
            const int32_t a = srow && sx >= 0 && sx < sw ? srow[sx] : 255;
            drow[dx] = static_cast<uint8_t>(std::min(a, m));
        }
        if (srow)
            sourceAlpha->FreeRow(0);
    }
    destAlpha->FreeAllMaps();
    destAlpha->Full = false;
}

void TIEMask::CopyBitmap(TBitmap* dest, TBitmap* source, bool destBoxRelative, bool sourceBoxRelative)
{
    if (!dest || !source || IsEmpty() || !FBits || X2 < X1 || Y2 < Y1)
        return;
    const TPixelFormat format = source->PixelFormat();
    // Only matching pf24bit or pf1bit bitmaps are copied; any other pair is left untouched.
    if (format != dest->PixelFormat() || (format != pf24bit && format != pf1bit))
        return;
    const int32_t sx0 = sourceBoxRelative ? X1 : 0, sy0 = sourceBoxRelative ? Y1 : 0;
    const int32_t dx0 = destBoxRelative ? X1 : 0, dy0 = destBoxRelative ? Y1 : 0;
    for (int32_t y = Y1; y <= Y2; ++y) {
        const int32_t sy = y - sy0, dy = y - dy0;
        if (sy < 0 || sy >= source->Height() || dy < 0 || dy >= dest->Height())
            continue;
        const auto* srow = static_cast<const uint8_t*>(source->ScanLine(sy));
        auto* drow = static_cast<uint8_t*>(dest->ScanLine(dy));
        // pf24bit rows take 3 bytes per pixel, and pf1bit rows go through CopyMaskedRow's bit path
        // (bpp 0).
        CopyMaskedRow(GetScanLine(y), BitsPerPixel, X1, X2, srow, sx0, source->Width(), drow, dx0, dest->Width(),
                      format == pf1bit ? 0 : 3);
    }
    dest->Changed();
}
