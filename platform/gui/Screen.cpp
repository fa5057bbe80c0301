// The screen in use, the monitor choice and cursor drawing: the parts of the
// screen layer that do not talk to the display.
#include "platform/gui/Screen.h"

#include <algorithm>
#include <limits>

namespace {

// The screen set by SetScreen; while it is null, Screen() falls back to the X11 screen.
IScreen* gScreenOverride = nullptr;

// Squared distance from P to the nearest pixel of R.
int64_t DistanceSquared(const TRect& R, TPoint P)
{
    // Distance along one axis from v to the half-open range [lo, hi): 0 inside it, e.g. lo 0, hi
    // 100, v 105 gives 105 - 99 = 6; an empty range measures only from lo.
    auto axis = [](int64_t v, int64_t lo, int64_t hi) -> int64_t {
        if (v < lo)
            return lo - v;
        if (hi > lo && v > hi - 1)
            return v - (hi - 1);
        return 0;
    };
    int64_t dx = axis(P.X, R.Left, R.Right), dy = axis(P.Y, R.Top, R.Bottom);
    return dx * dx + dy * dy;
}

}  // namespace

// The X11 screen is made once, at the first call without an override; if CreateX11Screen throws,
// x11 stays empty and the next call tries again.
IScreen& Screen()
{
    if (gScreenOverride)
        return *gScreenOverride;
    static std::unique_ptr<IScreen> x11;
    if (!x11)
        x11 = CreateX11Screen();
    return *x11;
}

IScreen* SetScreen(IScreen* Value)
{
    IScreen* old = gScreenOverride;
    gScreenOverride = Value;
    return old;
}

int32_t ChooseMonitor(const std::vector<TMonitor>& Monitors, int32_t Index, TPoint P)
{
    if (Monitors.empty())
        return -1;
    // A valid index wins whatever P is.
    if (Index >= 0 && Index < static_cast<int32_t>(Monitors.size()))
        return Index;
    // The strict comparison keeps the earliest monitor on ties; a monitor holding P has distance
    // 0, so it is taken unless an earlier one also holds P.
    int32_t best = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < Monitors.size(); i++) {
        int64_t d = DistanceSquared(Monitors[i].BoundsRect, P);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

TMonitor MonitorNearest(const std::vector<TMonitor>& Monitors, TPoint P)
{
    int32_t i = ChooseMonitor(Monitors, -1, P);
    // An empty list gives a default TMonitor rather than indexing.
    return i < 0 ? TMonitor{} : Monitors[static_cast<size_t>(i)];
}

TRect MonitorsUnion(const std::vector<TMonitor>& Monitors)
{
    if (Monitors.empty())
        return TRect{};
    // Starting from the first monitor, not from an empty rectangle, keeps (0, 0) out of the union
    // when no monitor reaches it.
    TRect r = Monitors.front().BoundsRect;
    for (const TMonitor& m : Monitors) {
        r.Left = std::min(r.Left, m.BoundsRect.Left);
        r.Top = std::min(r.Top, m.BoundsRect.Top);
        r.Right = std::max(r.Right, m.BoundsRect.Right);
        r.Bottom = std::max(r.Bottom, m.BoundsRect.Bottom);
    }
    return r;
}

void DrawCursorImage(TBitmap& Dest, int32_t X, int32_t Y, const TCursorImage& Image, int32_t Width, int32_t Height)
{
    // A pixel vector shorter than Width x Height would be read past its end, so such an image is
    // not drawn.
    if (Image.Width <= 0 || Image.Height <= 0 ||
        Image.Pixels.size() < static_cast<size_t>(Image.Width) * static_cast<size_t>(Image.Height))
        return;
    if (Dest.PixelFormat() != pf32bit && Dest.PixelFormat() != pfDevice)
        return;
    int32_t w = Width > 0 ? Width : Image.Width;
    int32_t h = Height > 0 ? Height : Image.Height;
    // Clipped to Dest in 64 bits, so X + w cannot overflow.
    int64_t x1 = std::max<int64_t>(0, X), y1 = std::max<int64_t>(0, Y);
    int64_t x2 = std::min<int64_t>(Dest.Width(), int64_t(X) + w);
    int64_t y2 = std::min<int64_t>(Dest.Height(), int64_t(Y) + h);
    for (int64_t y = y1; y < y2; y++) {
        // Nearest source pixel when the cursor is stretched.
        int64_t sy = (y - Y) * Image.Height / h;
        auto* row = static_cast<uint32_t*>(Dest.ScanLine(static_cast<int32_t>(y)));
        const uint32_t* src = Image.Pixels.data() + sy * Image.Width;
        for (int64_t x = x1; x < x2; x++) {
            uint32_t s = src[(x - X) * Image.Width / w];
            uint32_t a = s >> 24;
            if (a == 0)
                continue;
            // Fully opaque: the colour is copied and the top byte cleared, as the fully blended
            // path also leaves it.
            if (a == 255) {
                row[x] = s & 0xFFFFFF;
                continue;
            }
            // Premultiplied colour over what is there.
            uint32_t d = row[x], out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                // Each channel is source plus destination scaled by (255 - a) / 255, rounded; e.g.
                // a 128, source 100, destination 200: (200 * 127 + 127) / 255 = 100, so 200; the
                // clamp holds sums above 255.
                uint32_t c = ((s >> shift) & 255) + (((d >> shift) & 255) * (255 - a) + 127) / 255;
                out |= std::min<uint32_t>(c, 255) << shift;
            }
            row[x] = out;
        }
    }
}
