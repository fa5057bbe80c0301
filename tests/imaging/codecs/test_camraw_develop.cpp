// Camera RAW development: white balance (automatic, camera and default gains,
// black subtraction, clipping), the bilinear fill, colour conversion with its
// brightness histogram and the four-colour matrix; the whole chain against
// the independent model beside this file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/codecs/camraw_bits.h"
#include "tests/platform/TestFiles.h"

namespace {

constexpr uint32_t kRGGB = 0x94949494;  // rows R G / G B

// A small sensor image: every pixel holds value(row, col) in its own colour.
template <typename F>
void Fill(TCameraRawState& st, int32_t h, int32_t w, uint32_t pattern, int32_t colours, F value)
{
    st.height = st.image_height = h;
    st.width = st.image_width = w;
    st.cfa_pattern = pattern;
    st.colour_count = colours;
    // Each channel of each pixel starts at zero and the loop writes only through sample_at, so
    // channels no test fills read as zero later, as the border check after interpolation expects.
    st.samples.assign(size_t(h) * size_t(w), TCameraRawState::TPixel{});
    for (int32_t r = 0; r < h; r++)
        for (int32_t c = 0; c < w; c++)
            st.sample_at(r, c) = uint16_t(value(r, c, st.cfa_colour(r, c)));
}

// With black taken off, the means are red 1000, green 2000 and blue 500, so automatic balance
// gives 2000/1000 = 2, 2000/2000 = 1 and 2000/500 = 4, while the white sample's 300, 900 and 600
// give 900/300 = 3, 1 and 900/600 = 1.5.
TEST(CameraRawWhiteBalance, GainsByOption)
{
    // Channel means before balance: red 1000, green 2000, blue 500 (black 100
    // added to every sample); white 4195.
    auto flat = [](int32_t, int32_t, int c) { return 100 + (c == 0 ? 1000 : c == 2 ? 500 : 2000); };
    // Each case sets the balance options and camera gains in the state and lists the gains for
    // colours 0 to 2 that apply_white_balance must leave; channel_gain[3] is not checked here.
    struct TCase {
        const char* what;
        int32_t auto_wb, camera_wb;
        float camera_red, camera_blue;
        bool white_sample, matrix;
        float red_scale, blue_scale;
        float gain[3];
    } cases[] = {
        {"defaults times the scales", 0, 0, 0, 0, false, false, 2.0f, 0.5f, {2.0f, 1.0f, 0.5f}},
        {"with a matrix the scales stay out", 0, 0, 0, 0, false, true, 2.0f, 0.5f, {1.0f, 1.0f, 1.0f}},
        {"automatic: the largest mean over each", 1, 0, 0, 0, false, false, 1.0f, 1.0f, {2.0f, 1.0f, 4.0f}},
        {"camera asks for automatic with -1", 0, 1, -1, 0, false, false, 1.0f, 1.0f, {2.0f, 1.0f, 4.0f}},
        {"camera white sample", 0, 1, 1.5f, 1.25f, true, false, 1.0f, 1.0f, {3.0f, 1.0f, 1.5f}},
        {"camera gains when the white sample is zero", 0, 1, 1.5f, 1.25f, false, false, 1.0f, 1.0f,
         {1.5f, 1.0f, 1.25f}},
        {"no sample and no gains: the defaults", 0, 1, 0, 1.25f, false, false, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f}},
    };
    // Each case builds a fresh state, so no gain or level carries over from the case before.
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TCameraRawState st;
        Fill(st, 4, 6, kRGGB, 3, flat);
        st.black_level = 100;
        st.white_level = 4195;
        st.use_auto_wb = k.auto_wb;
        st.use_camera_wb = k.camera_wb;
        st.camera_red_gain = k.camera_red;
        st.camera_blue_gain = k.camera_blue;
        st.has_colour_matrix = k.matrix;
        st.red_scale = k.red_scale;
        st.blue_scale = k.blue_scale;
        // The white sample is indexed up to 8 by 8 and coloured with the image's own pattern
        // through cfa_colour, so each colour's mean comes from its own positions.
        if (k.white_sample)
            for (int r = 0; r < 8; r++)
                for (int c = 0; c < 8; c++) {
                    int col = st.cfa_colour(r, c);
                    // Means 300, 900 and 600 above black.
                    st.white_sample[r][c] = uint16_t(100 + (col == 0 ? 300 : col == 2 ? 600 : 900));
                }
        apply_white_balance(st);
        // The balanced white level is the old white minus black: 4195 - 100 = 4095.
        EXPECT_EQ(st.white_level, 4095);
        for (int c = 0; c < 3; c++)
            EXPECT_FLOAT_EQ(st.channel_gain[c], k.gain[c]) << c;
        // Every sample: (value - black) x gain, clipped to the reduced white.
        for (int32_t r = 0; r < 4; r++)
            for (int32_t c = 0; c < 6; c++) {
                int col = st.cfa_colour(r, c);
                // For example, blue under automatic balance gives (600 - 100) x 4 = 2000; in these
                // cases no product reaches 4095, so the clip never acts here.
                double want = std::min(std::trunc((flat(r, c, col) - 100) * double(k.gain[col])), 4095.0);
                EXPECT_EQ(st.samples[size_t(r) * 6 + size_t(c)][size_t(col)], uint16_t(want));
            }
    }
}

// Each row runs on a single one-colour pixel: 1064 with black 64 and gain 1.5 gives 1000 x 1.5 =
// 1500, and 4000 gives 3936 x 1.5 = 5904, held at 4095 - 64 = 4031.
TEST(CameraRawWhiteBalance, BlackClipZerosAndEmptyImages)
{
    struct TCase {
        int32_t sample, black, white;
        float gain;
        int32_t want;
    } cases[] = {
        {0, 64, 4095, 2.0f, 0},        // a zero is a missing sample and stays zero
        {50, 64, 4095, 1.0f, 0},       // below black: 0
        {64, 64, 4095, 3.0f, 0},
        {1064, 64, 4095, 1.5f, 1500},  // black subtracted before the gain
        {4000, 64, 4095, 1.5f, 4031},  // clipped to white - black
        {65535, 0, 65535, 1.0f, 65535},
        {1001, 0, 4095, 0.333f, 333},  // truncated
    };
    for (const TCase& k : cases) {
        TCameraRawState st;
        // Pattern 0 with one colour puts the sample in channel 0, and the gain written straight
        // into channel_gain[0] is the one applied, since no balance option is switched on.
        Fill(st, 1, 1, 0, 1, [&](int32_t, int32_t, int) { return k.sample; });
        st.black_level = k.black;
        st.white_level = k.white;
        st.channel_gain[0] = k.gain;
        apply_white_balance(st);
        EXPECT_EQ(st.samples[0][0], k.want) << k.sample << " " << k.black << " " << k.gain;
    }
    // All zero with automatic balance: nothing counted, gains kept, no NaN.
    TCameraRawState st;
    Fill(st, 4, 4, kRGGB, 3, [](int32_t, int32_t, int) { return 0; });
    st.white_level = 4095;
    st.use_auto_wb = 1;
    apply_white_balance(st);
    // All four gains are checked, the fourth included, to show that automatic balance with nothing
    // counted leaves each one at 1.
    for (int c = 0; c < 4; c++)
        EXPECT_EQ(st.channel_gain[c], 1.0f);
    // Interpolation and conversion also run on the all-zero image, so the chain must give zeros in
    // every channel, brightness included.
    vng_interpolate(st);
    colour_convert(st);
    for (const auto& p : st.samples)
        EXPECT_EQ(p, (TCameraRawState::TPixel{0, 0, 0, 0}));
    // The brightness histogram is indexed by brightness >> 3, so all 16 pixels of brightness 0
    // land in bin 0.
    EXPECT_EQ(st.luminance_histogram[0], 16u);
    // A sensor without a pattern never names channels 1 and 2 in the white
    // sample: their gains stay as they were instead of 0 / 0.
    TCameraRawState mono;
    // Pattern 0 with three colours: the white sample of 700 is only ever counted as channel 0, so
    // channels 1 and 2 have no mean to divide by.
    Fill(mono, 2, 2, 0, 3, [](int32_t, int32_t, int) { return 500; });
    mono.white_level = 4095;
    mono.use_camera_wb = 1;
    mono.camera_red_gain = 2.0f;
    mono.camera_blue_gain = 2.0f;
    for (auto& row : mono.white_sample)
        for (auto& v : row)
            v = 700;
    apply_white_balance(mono);
    for (int c = 0; c < 3; c++)
        EXPECT_FALSE(std::isnan(mono.channel_gain[c]));
    EXPECT_EQ(mono.channel_gain[1], 1.0f);
}

// Three patterns are run, so each colour arrangement is filled the same way.
TEST(CameraRawInterpolation, FlatFieldsAndRampsAreReproduced)
{
    // A uniform field per colour stays uniform, and a linear ramp (the same in
    // every colour) is reproduced exactly inside the border.
    for (uint32_t pattern : {kRGGB, 0x61616161u, 0x16161616u}) {
        TCameraRawState flat;
        Fill(flat, 9, 11, pattern, 3, [](int32_t, int32_t, int c) { return 1000 + 300 * c; });
        vng_interpolate(flat);
        TCameraRawState ramp;
        // The ramp rises by 7 per column and 13 per row, so a linear fill reproduces it exactly at
        // each interior pixel.
        Fill(ramp, 9, 11, pattern, 3, [](int32_t r, int32_t c, int) { return 100 + 7 * c + 13 * r; });
        vng_interpolate(ramp);
        // Rows 1 to 7 and columns 1 to 9 leave out the one-pixel border of the 9 by 11 image,
        // which the fill does not reach.
        for (int32_t r = 1; r < 8; r++)
            for (int32_t c = 1; c < 10; c++)
                for (int k = 0; k < 3; k++) {
                    // A flat field of 1000 + 300 x colour must come back as 1000, 1300 and 1600 in
                    // each interior pixel.
                    EXPECT_EQ(flat.samples[size_t(r) * 11 + size_t(c)][size_t(k)], 1000 + 300 * k) << r << "," << c;
                    EXPECT_EQ(ramp.samples[size_t(r) * 11 + size_t(c)][size_t(k)], 100 + 7 * c + 13 * r)
                        << r << "," << c;
                }
        // The border keeps only what it measured.
        EXPECT_EQ(flat.samples[0][size_t(flat.cfa_colour(0, 0) == 0 ? 1 : 0)], 0);
    }
    // Too small to have an inside: nothing happens.
    TCameraRawState tiny;
    // With two rows and two columns there are no rows from 1 to h - 2, so the fill has no interior
    // pixel to work on.
    Fill(tiny, 2, 2, kRGGB, 3, [](int32_t, int32_t, int) { return 9; });
    vng_interpolate(tiny);
    EXPECT_EQ(tiny.samples[0][1], 0);
}

// In every case the fourth output channel is half the length of the RGB vector, truncated: 300,
// 400, 1200 has length 1300, giving 650, and a grey 1000 gives 1732 / 2 = 866.
TEST(CameraRawColour, ConversionsAndBrightness)
{
    struct TCase {
        const char* what;
        int32_t colours;
        bool cmy, matrix;
        TCameraRawState::TPixel in;
        int32_t white;
        TCameraRawState::TPixel out;
    } cases[] = {
        {"RGB passes", 3, false, false, {300, 400, 1200, 0}, 4095, {300, 400, 1200, 650}},
        {"one channel is grey", 1, false, false, {1000, 0, 0, 0}, 4095, {1000, 1000, 1000, 866}},
        {"cyan-magenta-yellow", 3, true, false, {1000, 600, 300, 0}, 4095, {1300, 0, 700, 738}},
        {"clipped to white", 3, true, false, {3000, 3000, 100, 0}, 4095, {4095, 100, 100, 2048}},
        {"four colours merge the greens", 4, false, false, {100, 200, 300, 400}, 4095, {100, 300, 300, 217}},
        {"matrix", 3, false, true, {1000, 2000, 500, 0}, 4095, {1812, 1250, 750, 1162}},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TCameraRawState st;
        st.height = st.width = st.image_height = st.image_width = 1;
        st.samples.assign(1, k.in);
        st.colour_count = k.colours;
        st.cmy_sensor = k.cmy;
        st.has_colour_matrix = k.matrix;
        // The matrix is copied into every case but used only where has_colour_matrix is set: 1000,
        // 2000, 500 gives 1000 + 1000 - 187.5 = 1812, 250 + 1000 = 1250 and -125 + 500 + 375 =
        // 750, truncated.
        const float m[3][4] = {{1.0f, 0.5f, -0.375f, 0}, {0.25f, 0.5f, 0.0f, 0}, {-0.125f, 0.25f, 0.75f, 0}};
        std::memcpy(st.colour_matrix, m, sizeof(m));
        st.white_level = k.white;
        colour_convert(st);
        EXPECT_EQ(st.samples[0], k.out);
        // Each case starts from a fresh state, so the bin for brightness >> 3 must hold exactly
        // the one pixel.
        EXPECT_EQ(st.luminance_histogram[k.out[3] >> 3], 1u);
    }
}

// The model's files for the chain and the four-colour matrix.
std::string ModelOutput(const std::string& name)
{
    // The scratch folder and the flag are static, so the model runs once per test program and
    // later calls only read its files.
    static TScratchDir dir;
    static bool made = false;
    if (!made) {
        // The flag is set before the run, so a run that fails is not started again by later calls.
        made = true;
        CommandOutput("/usr/bin/python3 " + std::string(DC_SOURCE_DIR) + "/tests/imaging/codecs/camraw_loader_model.py " +
                      dir.Path() + " develop 2>&1");
    }
    return ReadWhole(dir.Path() + "/" + name);
}

TEST(CameraRawColour, FourColourMatrixMatchesTheModel)
{
    std::istringstream in(ModelOutput("cmyg.txt"));
    TCameraRawState st;
    // The derived matrix must match the model's twelve values in row order, and each row must sum
    // to 1.
    derive_cmyg_matrix(st);
    EXPECT_EQ(st.has_colour_matrix, 1);
    for (int r = 0; r < 3; r++) {
        double sum = 0;
        for (int g = 0; g < 4; g++) {
            double want = 0;
            // ASSERT stops the test if the model's file holds fewer than twelve numbers.
            ASSERT_TRUE(in >> want);
            EXPECT_NEAR(st.colour_matrix[r][g], want, 1e-5) << r << "," << g;
            sum += st.colour_matrix[r][g];
        }
        EXPECT_NEAR(sum, 1.0, 1e-5);
    }
}

TEST(CameraRawColour, ChainMatchesTheModelWithinOneLevel)
{
    std::istringstream txt(ModelOutput("develop.txt"));
    std::string input = ModelOutput("develop.in"), expect = ModelOutput("develop.expect");
    int32_t h = 0, w = 0, black = 0, white = 0;
    uint32_t pattern = 0;
    float gains[4] = {}, matrix[12] = {};
    std::string line;
    // Lines read as key=value; a line without '=' makes the key the whole line and matches
    // nothing, and unknown keys are ignored.
    while (std::getline(txt, line)) {
        auto eq = line.find('=');
        std::string k = line.substr(0, eq);
        std::istringstream v(line.substr(eq + 1));
        if (k == "height") v >> h;
        else if (k == "width") v >> w;
        else if (k == "cfa_pattern") v >> pattern;
        else if (k == "black_level") v >> black;
        else if (k == "white_level") v >> white;
        else if (k == "gains") for (float& g : gains) v >> g;
        else if (k == "matrix") for (float& m : matrix) v >> m;
    }
    ASSERT_GT(h, 0);
    // Both the input and the model's result hold four 16-bit channels per pixel, 8 bytes each.
    ASSERT_EQ(input.size(), size_t(h) * size_t(w) * 8);
    ASSERT_EQ(expect.size(), input.size());
    TCameraRawState st;
    st.height = st.image_height = h;
    st.width = st.image_width = w;
    st.cfa_pattern = pattern;
    st.colour_count = 3;
    st.black_level = black;
    st.white_level = white;
    std::memcpy(st.channel_gain, gains, sizeof(gains));
    std::memcpy(st.colour_matrix, matrix, sizeof(matrix));
    st.has_colour_matrix = 1;
    st.samples.resize(size_t(h) * size_t(w));
    // The input bytes go straight into the pixel storage, while the result is decoded below as
    // little-endian words.
    std::memcpy(st.samples.data(), input.data(), input.size());
    apply_white_balance(st);
    vng_interpolate(st);
    st.border = 1;
    colour_convert(st);
    // Word i is channel i % 4 of pixel i / 4, low byte first.
    auto word = [&](size_t i) { return int32_t(uint8_t(expect[i * 2]) | uint8_t(expect[i * 2 + 1]) << 8); };
    // Only interior pixels are compared, since the fill leaves the one-pixel border with only its
    // measured channel.
    for (int32_t r = 1; r < h - 1; r++)
        for (int32_t c = 1; c < w - 1; c++)
            for (int k = 0; k < 4; k++) {
                size_t i = (size_t(r) * size_t(w) + size_t(c)) * 4 + size_t(k);
                EXPECT_NEAR(st.samples[size_t(r) * size_t(w) + size_t(c)][size_t(k)], word(i), 1)
                    << r << "," << c << " channel " << k;
            }
}

// foveon_shr divides by 2 to the power n, rounding toward zero: -9 gives -1 where an arithmetic
// shift would give -2, and 2 to the 40th shifted by 14 gives 2 to the 26th.
TEST(CameraRawFoveon, ShiftAndCurveLookups)
{
    struct {
        int64_t v;
        int n;
        int32_t want;
    } shr[] = {{0, 3, 0}, {7, 3, 0}, {8, 3, 1}, {-7, 3, 0}, {-8, 3, -1}, {-9, 3, -1}, {-65536, 16, -1},
               {int64_t(1) << 40, 14, 1 << 26}};
    for (const auto& k : shr)
        EXPECT_EQ(foveon_shr(k.v, k.n), k.want) << k.v << " >> " << k.n;
    // Curve c[1..4] = 0 3 5 9: v <= -4 gives -10, -4 < v < 0 gives -c[1 - v],
    // 0 <= v < 4 gives c[v + 1], v >= 4 gives 10.
    const int16_t curve[4] = {0, 3, 5, 9};
    struct {
        int32_t v, want;
    } cur[] = {{-100, -10}, {-4, -10}, {-3, -9}, {-1, -3}, {0, 0}, {1, 3}, {3, 9}, {4, 10}, {1000, 10}};
    // Inside the table the curve is odd, f(-v) = -f(v): -3 gives -c[4] = -9 and 3 gives c[4] = 9.
    for (const auto& k : cur)
        EXPECT_EQ(foveon_curve(k.v, curve, 4), k.want) << k.v;
}

TEST(CameraRawFoveon, ReconstructionMatchesTheModel)
{
    // Gradients with noise (and one bright outlier) at 9 x 11, 8 x 8, 6 x 4
    // (narrower than 5: no sharpening or smoothing) and 5 x 13 (not
    // multiples of 4 at the edges): every stage exact.
    std::istringstream in(ModelOutput("foveon.cases"));
    // Each case in the model's file is a height and width, then h x w x 3 input values, then as
    // many expected values.
    int32_t h, w, cases = 0;
    while (in >> h >> w) {
        SCOPED_TRACE(std::to_string(h) + "x" + std::to_string(w));
        TCameraRawState st;
        // Fill with pattern 0 only sizes the state; the samples are overwritten from the file.
        Fill(st, h, w, 0, 3, [](int32_t, int32_t, int) { return 0; });
        for (auto& p : st.samples)
            for (int c = 0; c < 3; c++) {
                int v;
                in >> v;
                p[size_t(c)] = uint16_t(v);
            }
        foveon_interpolate(st);
        int bad = 0;
        for (size_t i = 0; i < st.samples.size(); i++)
            for (int c = 0; c < 3; c++) {
                int want;
                in >> want;
                // Only the first five mismatching values of a case are reported, so a wholly wrong
                // image does not flood the log.
                if (st.samples[i][size_t(c)] != want && bad++ < 5)
                    ADD_FAILURE() << "pixel " << i / size_t(w) << "," << i % size_t(w) << " channel " << c << ": "
                                  << st.samples[i][size_t(c)] << ", model " << want;
            }
        cases++;
    }
    // Exactly four cases must be read; a cut file ends the loop early and fails here.
    EXPECT_EQ(cases, 4);
}

TEST(CameraRawFoveon, SmallAndOddImagesStayInside)
{
    // Narrower than 5, heights and widths that are not multiples of 4, and a
    // single pixel: the reconstruction runs without touching anything outside.
    for (auto [h, w] : {std::pair{1, 1}, std::pair{3, 4}, std::pair{4, 3}, std::pair{7, 9}, std::pair{9, 6}}) {
        TCameraRawState st;
        Fill(st, h, w, 0, 3, [](int32_t, int32_t, int) { return 0; });
        for (size_t i = 0; i < st.samples.size(); i++)
            st.samples[i] = {uint16_t(800 + i * 37 % 400), uint16_t(900 + i * 53 % 300), uint16_t(700 + i * 11 % 500), 0};
        foveon_interpolate(st);
        for (const auto& p : st.samples)
            for (int c = 0; c < 3; c++)
                EXPECT_LE(p[size_t(c)], 24000 + 64) << h << "x" << w;
    }
}

}  // namespace
