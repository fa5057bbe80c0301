// Device and logical pixels under Qt's scale factors: rectangles of windows
// placed on device areas, and repaints of device areas.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gui/ScreenScale.h"

namespace {

// Where Qt puts a window of logical rectangle L on a screen at Origin with
// factor F: the corner rounded from its offset, the size rounded on its own.
TRect QtDeviceRect(const QRect& L, const QPoint& Origin, double F)
{
    const int32_t x = Origin.x() + int32_t(std::llround((L.x() - Origin.x()) * F));
    const int32_t y = Origin.y() + int32_t(std::llround((L.y() - Origin.y()) * F));
    return TRect{x, y, x + int32_t(std::llround(L.width() * F)), y + int32_t(std::llround(L.height() * F))};
}

}  // namespace

TEST(ScreenScale, WindowsCoverTheirDeviceAreaFromItsCorner)
{
    const struct {
        TRect Device;
        QPoint Origin;
        double Ratio;
    } cases[] = {
        {{0, 0, 1920, 1080}, {0, 0}, 1},      {{0, 0, 1920, 1080}, {0, 0}, 2},
        {{0, 0, 1920, 1080}, {0, 0}, 1.5},    {{0, 0, 1366, 768}, {0, 0}, 1.5},  // 910.67 logical
        {{1920, 0, 3286, 768}, {1920, 0}, 1.5}, {{-1280, -7, 0, 1017}, {-1280, -7}, 1.25},
        {{0, 0, 1, 1}, {0, 0}, 3},            {{0, 0, 1921, 1081}, {0, 0}, 1.75},
    };
    for (const auto& c : cases) {
        const QRect logical = DeviceToLogical(c.Device, c.Origin, c.Ratio);
        const TRect placed = QtDeviceRect(logical, c.Origin, c.Ratio);
        SCOPED_TRACE(testing::Message() << c.Device.Left << "," << c.Device.Top << " " << c.Device.Width() << "x"
                                        << c.Device.Height() << " at " << c.Ratio);
        // A screen's corner is always reachable: the window starts there.
        EXPECT_EQ(placed.Left, c.Device.Left);
        EXPECT_EQ(placed.Top, c.Device.Top);
        // All of it is covered, by less than one logical pixel more.
        EXPECT_GE(placed.Right, c.Device.Right);
        EXPECT_GE(placed.Bottom, c.Device.Bottom);
        EXPECT_LT(placed.Right - c.Device.Right, c.Ratio);
        EXPECT_LT(placed.Bottom - c.Device.Bottom, c.Ratio);
    }
}

TEST(ScreenScale, RepaintsHoldTheirDevicePixels)
{
    for (double f : {1.0, 1.25, 1.5, 2.0, 3.0})
        for (int32_t d = -5; d < 2000; d++) {
            const QRect r = LocalToLogical(QRect(d, d, 1, 1), f);
            ASSERT_LE(r.left() * f, d) << f;
            ASSERT_GE((r.left() + r.width()) * f, d + 1) << f;
        }
    EXPECT_TRUE(LocalToLogical(QRect(), 1.5).isEmpty());
}
