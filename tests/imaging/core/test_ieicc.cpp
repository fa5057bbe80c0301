/*
 * Checks the colour-profile wrapper against LittleCMS: loading and saving profile bytes, the
 * built-in sRGB profile, pixel transforms and their cache, and whole-bitmap application. A profile
 * is built in memory with LittleCMS, so the tests need no profile file. Its results are compared
 * with a transform that LittleCMS makes directly.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieicc.h"
#include "platform/base/Streams.h"

namespace {

// An RGB profile unlike sRGB (other primaries, gamma 1.8), as a file holds it.
std::vector<uint8_t> MakeFileProfile()
{
    cmsCIExyY white;
    // A white point from a 5000 K colour temperature, with the primaries below, keeps the profile
    // away from sRGB.
    cmsWhitePointFromTemp(&white, 5000);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    // The first call, with a null buffer, only reports the size; the second fills a vector of that
    // size.
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    // The profile is closed before the curve is freed; one curve serves all three channels.
    cmsFreeToneCurve(gamma);
    return bytes;
}

std::vector<uint8_t> ColourGrid()
{
    // Sixteen levels per channel (0, 17, ..., 255) give 4096 pixels, stored blue, green, red as
    // the BGR layout expects, with red changing slowest.
    std::vector<uint8_t> bgr;
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) {
                bgr.push_back(uint8_t(b));
                bgr.push_back(uint8_t(g));
                bgr.push_back(uint8_t(r));
            }
    return bgr;
}

TEST(ICC, BytesThatAreNoProfile)
{
    TIEICC icc;
    const uint8_t junk[200] = {1, 2, 3};
    // Bytes that LittleCMS cannot open as a profile fail the load.
    EXPECT_FALSE(icc.LoadFromBuffer(junk, sizeof junk));
    EXPECT_FALSE(icc.IsValid());
    // All 200 bytes are still kept, though no profile was made from them.
    EXPECT_EQ(icc.Raw().size(), sizeof junk);
    icc.Clear();
    EXPECT_TRUE(icc.Raw().empty());
    icc.Assign_XYZProfile();
    EXPECT_FALSE(icc.IsValid());
}

TEST(ICC, StreamForms)
{
    const std::vector<uint8_t> bytes = MakeFileProfile();
    TIEICC a;
    ASSERT_TRUE(a.LoadFromBuffer(bytes.data(), int32_t(bytes.size())));
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw);
        TMemoryStream ms;
        const uint8_t lead = 0x5A;
        ms.WriteBuffer(&lead, 1);  // the profile need not start the stream
        a.SaveToStream(ms, raw);
        // The non-raw form puts a 4-byte length ahead of the profile, so with the lead byte the
        // stream holds the profile size plus 5, or plus 1 when raw.
        EXPECT_EQ(ms.Size(), int64_t(bytes.size()) + 1 + (raw ? 0 : 4));
        // Reading starts after the lead byte, where the profile was written.
        ms.SetPosition(1);
        TIEICC b;
        EXPECT_TRUE(b.LoadFromStream(ms, raw));
        EXPECT_TRUE(b.IsValid());
        EXPECT_EQ(b.Raw(), bytes);
    }
    // A length beyond the stream's end is refused without reading.
    TMemoryStream cut;
    a.SaveToStream(cut, false);
    // Dropping 10 bytes leaves the stored length larger than what follows it.
    cut.SetSize(cut.Size() - 10);
    cut.SetPosition(0);
    TIEICC c;
    EXPECT_FALSE(c.LoadFromStream(cut, false));
    EXPECT_FALSE(c.IsValid());
}

TEST(ICC, BuiltInSRGBIsTheIdentityWithinOneLevel)
{
    TIEICC src, dst;
    ASSERT_TRUE(src.Assign_sRGBProfile());
    ASSERT_TRUE(dst.Assign_sRGBProfile());
    // The built-in profile keeps no raw bytes.
    EXPECT_TRUE(src.Raw().empty());
    const std::vector<uint8_t> in = ColourGrid();
    const std::vector<uint8_t> copy = in;
    std::vector<uint8_t> out(in.size());
    const int32_t n = int32_t(in.size() / 3);
    // n counts pixels, three bytes each.
    ASSERT_TRUE(src.Transform(&dst, iecmsBGR, iecmsBGR, 0, 0, in.data(), out.data(), n));
    EXPECT_EQ(in, copy);  // the source row is never reordered in place
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(out[i], in[i], 1) << i;
    EXPECT_TRUE(src.GetTransformed());
}

TEST(ICC, FileProfileAppliedAsLittleCMSAppliesIt)
{
    const std::vector<uint8_t> bytes = MakeFileProfile();
    TIEICC file, srgb;
    ASSERT_TRUE(file.LoadFromBuffer(bytes.data(), int32_t(bytes.size())));
    ASSERT_TRUE(srgb.Assign_sRGBProfile());
    const std::vector<uint8_t> in = ColourGrid();
    const int32_t n = int32_t(in.size() / 3);
    std::vector<uint8_t> out(in.size());
    ASSERT_TRUE(file.Transform(&srgb, iecmsBGR, iecmsBGR, 0, 0, in.data(), out.data(), n));

    // The same colours straight through LittleCMS in 16 bits.
    cmsHPROFILE p1 = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    cmsHPROFILE p2 = cmsCreate_sRGBProfile();
    // Perceptual intent with high-resolution precalculation, in 16 bits; the wrapper's 8-bit
    // output must equal these results with the low byte dropped.
    cmsHTRANSFORM t = cmsCreateTransform(p1, TYPE_RGB_16, p2, TYPE_RGB_16, INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC);
    std::vector<uint16_t> w(in.size()), o(in.size());
    for (int32_t i = 0; i < n; ++i) {
        // LittleCMS RGB takes red first, so each BGR pixel is reversed; multiplying by 257 maps
        // 0..255 onto 0..65535 (255 * 257 = 65535).
        w[size_t(i) * 3] = uint16_t(in[size_t(i) * 3 + 2] * 257);
        w[size_t(i) * 3 + 1] = uint16_t(in[size_t(i) * 3 + 1] * 257);
        w[size_t(i) * 3 + 2] = uint16_t(in[size_t(i) * 3] * 257);
    }
    cmsDoTransform(t, w.data(), o.data(), cmsUInt32Number(n));
    cmsDeleteTransform(t);
    cmsCloseProfile(p1);
    cmsCloseProfile(p2);
    int differing = 0;
    for (int32_t i = 0; i < n; ++i) {
        // The top byte of each 16-bit result is compared with the BGR output, with the channel
        // order reversed again.
        EXPECT_EQ(out[size_t(i) * 3 + 2], o[size_t(i) * 3] >> 8) << i;
        EXPECT_EQ(out[size_t(i) * 3 + 1], o[size_t(i) * 3 + 1] >> 8) << i;
        EXPECT_EQ(out[size_t(i) * 3], o[size_t(i) * 3 + 2] >> 8) << i;
        differing += out[size_t(i) * 3 + 1] != in[size_t(i) * 3 + 1];
    }
    EXPECT_GT(differing, n / 2);  // the profile really changes the colours
}

TEST(ICC, TransformCacheAndDestinations)
{
    TIEICC a, b;
    a.Assign_sRGBProfile();
    b.Assign_sRGBProfile();
    uint8_t px[3] = {1, 2, 3}, out[4] = {0, 0, 0, 0x77};
    EXPECT_TRUE(a.Transform(&b, iecmsBGR, iecmsBGR, 0, 0, px, out, 1));
    EXPECT_TRUE(a.Transform(&b, iecmsBGR, iecmsBGR, 0, 0, px, out, 1));
    // The same profiles and layouts reuse the transform made by the first call.
    EXPECT_EQ(a.TransformsMade(), 1);
    EXPECT_TRUE(a.Transform(&b, iecmsRGB, iecmsBGR, 0, 0, px, out, 1));
    EXPECT_EQ(a.TransformsMade(), 2);
    // Changing the first numeric argument also makes a new transform, the third.
    EXPECT_TRUE(a.Transform(&b, iecmsRGB, iecmsBGR, 1, 0, px, out, 1));
    EXPECT_EQ(a.TransformsMade(), 3);
    EXPECT_EQ(out[3], 0x77);  // three bytes a pixel
    // Destinations other than BGR are not written: reported as a failure.
    EXPECT_FALSE(a.Transform(&b, iecmsBGR, iecmsCMYK, 0, 0, px, out, 1));
    // A source layout the profile cannot take.
    EXPECT_FALSE(a.Transform(&b, iecmsCMYK, iecmsBGR, 0, 0, px, out, 1));
    a.FreeTransform();
    EXPECT_FALSE(a.HasTransform());
}

TEST(ICC, ApplyRowByRow)
{
    TIEICC a, b;
    a.Assign_sRGBProfile();
    b.Assign_sRGBProfile();
    TIEBitmap src(5, 4, ie24RGB), dst;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            src.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 50), uint8_t(y * 60), 200});
    // Apply writes into a separate bitmap that takes the source's size and pixel format.
    ASSERT_TRUE(a.Apply(&src, iecmsBGR, &dst, iecmsBGR, &b, 0, 0));
    ASSERT_EQ(dst.GetWidth(), 5);
    ASSERT_EQ(dst.GetPixelFormat(), ie24RGB);
    // Pixel (4, 3) was set to blue 200 and green 3 * 60 = 180; sRGB to sRGB keeps both within one
    // level.
    EXPECT_NEAR(dst.GetPixels_ie24RGB(4, 3).b, 200, 1);
    EXPECT_NEAR(dst.GetPixels_ie24RGB(4, 3).g, 180, 1);
    ASSERT_TRUE(a.Apply2(&src, iecmsBGR, iecmsBGR, &b, 0, 0));
    // Apply2 works in place: pixel (3, 2) had blue 3 * 50 = 150.
    EXPECT_NEAR(src.GetPixels_ie24RGB(3, 2).b, 150, 1);
    // A grey image cannot be widened to three bytes a pixel in its own rows.
    TIEBitmap grey(16, 2, ie8g);
    EXPECT_FALSE(a.Apply2(&grey, iecmsGray8, iecmsBGR, &b, 0, 0));
    TIEBitmap empty;
    // An empty source gives nothing to transform and fails.
    EXPECT_FALSE(a.Apply(&empty, iecmsBGR, &dst, iecmsBGR, &b, 0, 0));
}

}  // namespace
