#include <gtest/gtest.h>

#include "imaging/core/ieblend.h"
#include "imaging/core/ieinit.h"

namespace {

TRGB Grey(uint8_t v)
{
    return TRGB{v, v, v};
}

struct TBlendCase {
    TIERenderOperation Op;
    uint8_t S, D, Expected;
};

}  // namespace

// Every channel-wise mode on two pixel pairs, plus the guarded divisions and
// the edges that the table singles out.
TEST(IEBlend, ChannelModesOnKnownPairs)
{
    IEInitialize();
    const int expected[31][2] = {
        {200, 60},  {255, 150}, {100, 30},  {0, 1},     {78, 21},   {236, 126}, {64, 24},   {172, 102},
        {200, 90},  {100, 60},  {150, 75},  {222, 130}, {210, 150}, {144, 108}, {156, 42},  {189, 42},
        {133, 59},  {134, 59},  {255, 118}, {57, 0},    {255, 93},  {115, 0},   {185, 59},  {156, 46},
        {181, 41},  {255, 21},  {135, 0},   {225, 0},   {44, 0},    {157, 52},  {244, 0},
    };
    const uint8_t pairs[2][2] = {{200, 100}, {60, 90}};
    for (int op = 0; op <= ielStamp; ++op)
        for (int p = 0; p < 2; ++p) {
            TRGB d = Grey(pairs[p][1]);
            IEBlend(Grey(pairs[p][0]), d, TIERenderOperation(op));
            EXPECT_EQ(d, Grey(uint8_t(expected[op][p]))) << "mode " << op << " pair " << p;
        }

    const TBlendCase edges[] = {
        {ielSub, 10, 30, 20},          {ielSub, 30, 10, 20},           {ielDiv, 0, 77, 77},
        {ielColorEdge, 255, 3, 255},   {ielColorEdge, 255, 0, 255},    {ielColorBurn, 0, 250, 0},
        {ielExclusion, 255, 255, 2},   {ielInterpolation, 255, 255, 255}, {ielInterpolation, 0, 0, 0},
        {ielInverseColorDodge, 9, 255, 255}, {ielInverseColorBurn, 9, 0, 0}, {ielReflect, 255, 1, 255},
        {ielGlow, 1, 255, 255},        {ielFreeze, 0, 200, 0},         {ielEat, 200, 0, 0},
        {ielSoftDodge, 255, 0, 255},   {ielSoftBurn, 0, 255, 255},
    };
    for (const TBlendCase& c : edges) {
        TRGB d = Grey(c.D);
        IEBlend(Grey(c.S), d, c.Op);
        EXPECT_EQ(d, Grey(c.Expected)) << "mode " << c.Op << " s " << int(c.S) << " d " << int(c.D);
    }
}

// No channel-wise mode divides by zero or leaves 0..255 anywhere: checked on
// the value before it is stored in a byte, where a wrap would go unseen. Each
// channel is blended with its own partner (soft light included).
TEST(IEBlend, ExhaustiveSweepStaysInRange)
{
    IEInitialize();
    for (int op = 0; op <= ielStamp; ++op) {
        const auto mode = TIERenderOperation(op);
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d) {
                const int v = IEBlendChannel(s, d, mode);
                ASSERT_TRUE(v >= 0 && v <= 255) << "mode " << op << " s " << s << " d " << d << ": " << v;
                // (blue, green, red): three different pairs in one pixel.
                TRGB out{uint8_t(d), uint8_t(255 - d), uint8_t(s ^ d)};
                IEBlend(TRGB{uint8_t(s), uint8_t(255 - s), uint8_t(d)}, out, mode);
                const TRGB expected{uint8_t(v), uint8_t(IEBlendChannel(255 - s, 255 - d, mode)),
                                    uint8_t(IEBlendChannel(d, s ^ d, mode))};
                ASSERT_EQ(out, expected) << "mode " << op << " s " << s << " d " << d;
            }
    }
}

TEST(IEBlend, SingleChannelAndColourSpaceModes)
{
    // (blue, green, red)
    const TRGB s{120, 150, 200}, d{160, 90, 40};
    const struct {
        TIERenderOperation Op;
        TRGB Expected;
    } cases[] = {
        {ielRed, TRGB{160, 90, 200}},     {ielGreen, TRGB{160, 150, 40}},  {ielBlue, TRGB{120, 90, 40}},
        {ielHue, TRGB{40, 85, 160}},      {ielSaturation, TRGB{142, 93, 58}}, {ielColor, TRGB{58, 89, 142}},
        // The source's hue with its lightness: the mode as it was defined.
        {ielLuminosity, TRGB{103, 146, 217}},
    };
    for (const auto& c : cases) {
        TRGB out = d;
        IEBlend(s, out, c.Op);
        EXPECT_EQ(out, c.Expected) << "mode " << c.Op;
    }
    TRGB red = TRGB{10, 20, 30};
    IEBlend(TRGB{1, 2, 3}, red, ielRed);
    EXPECT_EQ(red, (TRGB{10, 20, 3}));
}

TEST(IEBlend, RGBAKeepsBothAlphaBytesAndUnknownOpsChangeNothing)
{
    TRGBA d{10, 20, 30, 40};
    IEBlendRGBA(TRGBA{100, 100, 100, 200}, d, ielAdd);
    EXPECT_EQ(d.b, 110);
    EXPECT_EQ(d.g, 120);
    EXPECT_EQ(d.r, 130);
    EXPECT_EQ(d.a, 40);

    TRGB g = Grey(33);
    IEBlend(Grey(200), g, TIERenderOperation(38));
    EXPECT_EQ(g, Grey(33));
    IEBlend(Grey(200), g, TIERenderOperation(63));
    EXPECT_EQ(g, Grey(33));
}
