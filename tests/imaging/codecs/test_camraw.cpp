// The camera RAW reader: identification and the camera parameter table on
// synthetic files of each container, the four-colour split of the pattern,
// the output stage against an independent model (camraw_model.py), the
// reader's preview and geometry, the heap container's metadata against
// exiftool and its embedded JPEGs, and hostile, cut and bit-flipped files.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/codecs/camraw.h"
#include "imaging/codecs/camraw_state.h"
#include "imaging/codecs/jpegfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ietags.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"
#include "tests/imaging/codecs/CamRawFixtures.h"
#include "tests/platform/TestFiles.h"

using namespace camrawfix;

namespace {

// Pairs an abort flag with a progress record that points at it. The reader reports a refusal
// through this flag, and TRead reads it afterwards. std::atomic cannot be copied, so a TRun cannot
// be copied either, and the progress record never ends up pointing at another object's flag.
struct TRun {
    std::atomic<bool> Abort{false};
    TProgressRec Progress;
    TRun() { Progress.AbortFlag = &Abort; }
};

// Identification of the bytes; the state stays for inspection.
struct TIdentified {
    TStringStream Stream;
    // The state is created before the constructor body runs, and its source pointer is aimed at
    // Stream. A TIdentified must therefore outlive any use of St that reads from the source.
    std::unique_ptr<TCameraRawState> St = std::make_unique<TCameraRawState>();
    // 0 when identification accepted the bytes and 1 when it refused them, as the tests below
    // check.
    int32_t Result;
    explicit TIdentified(const std::string& bytes, bool fourColourRgb = false) : Stream(bytes)
    {
        St->source = &Stream;
        // The whole string is the file, so its size is the source size.
        St->source_size = Stream.Size();
        St->four_colour_rgb = fourColourRgb;
        // Each TIdentified makes exactly one identification call. Tests then read the fields it
        // left in St.
        Result = identify_camera(*St);
    }
};

std::string Zeros(size_t n)
{
    // The "size-" fixtures are all-zero files. Only their length is distinctive.
    return std::string(n, '\0');
}

std::string CanonEos1D(uint32_t next = 0)
{
    // A TIFF made of a first IFD with Make (271), Model (272), a SubIFDs entry (330) and
    // StripOffsets (273) at 4096. A second IFD holds the width and height (256, 257), compression
    // 6 and the CFA photometric value 32803. `next` is the next-IFD offset; the ifd-loop fixture
    // passes 8 and must still identify the same as without it.
    std::string s = Tiff({Text(271, "Canon"), Text(272, "Canon EOS-1D"), {330, 4, 1, 0, {}}, Long(273, 4096)},
                         {Long(256, 2496), Long(257, 1662), Long(259, 6), Long(262, 32803)}, next);
    s.resize(70000, '\0');
    return s;
}

std::string OlympusE20()
{
    // A single IFD stores height 1923, yet the table below expects identification to report 1924.
    std::string s = Tiff({Text(271, "OLYMPUS OPTICAL CO.,LTD"), Text(272, "E-20,E-20N,E-20P"), Long(256, 2576),
                          Long(257, 1923), Long(273, 8192)});
    s.resize(80000, '\0');
    return s;
}

std::string CiffG2()
{
    // Record 0x080A holds make and model as two NUL-terminated strings (25 bytes counted
    // explicitly, because of the embedded NULs). Record 0x1031 holds three little-endian 16-bit
    // values: 0, 2376 and 1728.
    const std::string sub = Heap({{0x080A, std::string("Canon\0Canon PowerShot G2\0", 25)},
                                  {0x1031, LE16(0) + LE16(2376) + LE16(1728)}});
    return HeapFile(Heap({{0x300A, sub}}), 64000);
}

std::string WithSoftware(const std::string& software)
{
    // The same Canon IFD with a Software tag (305) and no strip offset. RefusedFiles shows that
    // "Adobe Photoshop" is refused while "Canon EOS-1D Firmware" is kept.
    std::string s = Tiff({Text(271, "Canon"), Text(272, "Canon EOS-1D"), Text(305, software), {330, 4, 1, 0, {}}},
                         {Long(256, 2496), Long(257, 1662)});
    s.resize(70000, '\0');
    return s;
}

// Every synthetic file of these tests, by name; the fuzz corpus holds them.
std::vector<std::pair<std::string, std::string>> Fixtures()
{
    // FuzzCorpusHoldsEveryFixture compares each entry byte for byte with a corpus file. Changing
    // any builder here means the corpus has to be rewritten.
    return {
        {"tiff-canon-eos1d", CanonEos1D()},
        {"tiff-canon-ifd-loop", CanonEos1D(8)},
        {"tiff-nikon-d100", CameraTiff("NIKON CORPORATION", "NIKON D100 ", 3034, 2024, 34713, 32803, 90000, 100000)},
        {"tiff-nikon-d70", CameraTiff("NIKON CORPORATION", "NIKON D70", 3040, 2014, 34713, 32803, 0, 100000)},
        {"tiff-olympus-e20", OlympusE20()},
        {"tiff-kodak-dcs760c", CameraTiff("KODAK", "DCS760C", 3048, 2008, 0, 32803, 0, 100000)},
        {"tiff-kodak-bad-compression", CameraTiff("KODAK", "DCS760C", 3048, 2008, 12345, 32803, 0, 100000)},
        {"tiff-adobe-software", WithSoftware("Adobe Photoshop")},
        {"size-kodak-dc20", Zeros(62464)},
        {"size-creative-pccam600", Zeros(787456)},
        {"br-64x48", BRFile(64, 48)},
        {"br-3x3", BRFile(3, 3)},
        {"br-2x40", BRFile(2, 40)},
        {"br-huge-60000", BRFile(60000, 60000, {}, true)},
        {"bmp-bmq-2834", BmpFile(2834)},
        {"bmp-3780", BmpFile(3780)},
        {"phaseone-lightphase", PhaseOneFile(3200, 2060)},
        {"phaseone-short-rows", PhaseOneFile(3000, 2060)},
        {"foveon-sd10", FoveonFile(2304, 1531, "SIGMA", "SD10")},
        {"rollei-1316", RolleiFile(1316, 1035)},
        {"ciff-powershot-g2", CiffG2()},
        {"exif-jpeg-e950", ExifJpegFile("NIKON", "E950", false, 40000)},
        {"exif-jpeg-followed-by-ff", ExifJpegFile("NIKON", "E950", true, 40000)},
    };
}

std::string Fixture(const std::string& name)
{
    // Linear search that rebuilds every fixture on each call.
    for (const auto& [n, bytes] : Fixtures())
        if (n == name)
            return bytes;
    // An unknown name is a non-fatal failure. The empty result is then refused by identification
    // rather than crashing the test.
    ADD_FAILURE() << "no fixture " << name;
    return {};
}

// --- identification and the parameter table -------------------------------------------

struct TCameraCase {
    // Must match a name returned by Fixtures().
    const char* Fixture;
    const char* Make;
    const char* Model;
    // Height comes before width; Top and Left are the expected crop_top and crop_left.
    int32_t Height, Width, Top, Left;
    uint32_t Pattern;
    int32_t Colours;
    // Compared as a function pointer, so the row checks the decoding routine the table selected,
    // not just its parameters.
    TRawLoader Loader;
    // Expected channel_gain[0..3]. Three-colour cameras leave G1 and G3 at 1.
    float G0, G1, G2, G3;
    int32_t White, Black;
};

TEST(CameraRawIdentify, TablePicksEachCamerasParameters)
{
    // Two outliers are worth noting. Foveon gains are written as products and its pattern is 0.
    // The E950 and DC20 rows are four-colour, so all four gains differ from 1.
    const TCameraCase cases[] = {
        {"tiff-canon-eos1d", "Canon", "EOS-1D", 1662, 2496, 0, 0, 0x61616161, 3, lossless_huffman_load_raw, 1.976f,
         1, 1.282f, 1, 16384, 0},
        {"tiff-canon-ifd-loop", "Canon", "EOS-1D", 1662, 2496, 0, 0, 0x61616161, 3, lossless_huffman_load_raw,
         1.976f, 1, 1.282f, 1, 16384, 0},
        // The D100's 256 bytes at the data are zero: packed, and 3 more columns.
        {"tiff-nikon-d100", "NIKON", "D100", 2024, 3037, 0, 0, 0x61616161, 3, nikon_packed_load_raw, 2.374f, 1,
         1.677f, 1, 15632, 0},
        {"tiff-nikon-d70", "NIKON", "D70", 2014, 3040, 0, 0, 0x16161616, 3, nikon_compressed_load_raw, 2.043f, 1,
         1.625f, 1, 16384, 0},
        {"tiff-olympus-e20", "OLYMPUS", "E-20,E-20N,E-20P", 1924, 2576, 0, 0, 0x94949494, 3, unpacked_be2_load_raw,
         1.43f, 1, 1.77f, 1, 16384, 640},
        {"tiff-kodak-dcs760c", "KODAK", "DCS760C", 2008, 3048, 0, 0, 0x61616161, 3, kodak_easy_load_raw, 1.06f, 1,
         1.72f, 1, 16384, 0},
        {"size-kodak-dc20", "Kodak", "DC20", 242, 249, 0, 0, 0x8D8D8D8D, 4, kodak_easy_load_raw, 1, 1.179f, 1.209f,
         1.036f, 16384, 0},
        {"size-creative-pccam600", "Creative", "PC-CAM 600", 768, 1024, 0, 0, 0x49494949, 3, eight_bit_load_raw,
         1.14f, 1, 2.73f, 1, 16384, 0},
        {"br-64x48", "Nucore", "RAW", 48, 64, 0, 0, 0x61616161, 3, nucore_load_raw, 1, 1, 1, 1, 16384, 0},
        {"bmp-bmq-2834", "Nucore", "BMQ", 8, 8, 0, 0, 0x61616161, 3, nucore_load_raw, 1, 1, 1, 1, 16384, 0},
        {"phaseone-lightphase", "Phase One", "LightPhase", 2048, 3080, 5, 22, 0x94949494, 3,
         phase_one_keyed_load_raw, 1.331f, 1, 1.154f, 1, 65535, 0},
        {"foveon-sd10", "SIGMA", "SD10", 1514, 2271, 7, 17, 0, 3, foveon_diff_load_raw, 1.179f * 2.07f, 1,
         0.713f * 2.3f, 1, 5600, 0},
        {"rollei-1316", "Rollei", "d530flex", 1030, 1300, 1, 6, 0x16161616, 3, rollei_10bit_load_raw, 1.8f, 1, 1.3f,
         1, 16384, 0},
        {"ciff-powershot-g2", "Canon", "PowerShot G2", 1720, 2312, 6, 12, 0x94949494, 3, canon_compressed_load_raw,
         1.965f, 1, 1.208f, 1, 16384, 0},
        // Known only through Exif: the model's rule gives the geometry.
        {"exif-jpeg-e950", "NIKON", "E950", 1203, 1616, 0, 0, 0x4B4B4B4B, 4, coolpix_10bit_load_raw, 1.18193f, 1,
         1.16452f, 1.1725f, 16384, 0},
    };
    for (const TCameraCase& c : cases) {
        SCOPED_TRACE(c.Fixture);
        TIdentified id(Fixture(c.Fixture));
        // ASSERT inside the loop returns from the whole test, so one refused fixture hides the
        // rows after it.
        ASSERT_EQ(id.Result, 0);
        const TCameraRawState& st = *id.St;
        EXPECT_STREQ(st.make, c.Make);
        EXPECT_STREQ(st.model, c.Model);
        EXPECT_EQ(st.height, c.Height);
        EXPECT_EQ(st.width, c.Width);
        EXPECT_EQ(st.crop_top, c.Top);
        EXPECT_EQ(st.crop_left, c.Left);
        EXPECT_EQ(st.cfa_pattern, c.Pattern);
        EXPECT_EQ(st.colour_count, c.Colours);
        EXPECT_EQ(st.raw_loader, c.Loader);
        // EXPECT_FLOAT_EQ allows a few units in the last place, so products such as 1.179f * 2.07f
        // compare reliably.
        EXPECT_FLOAT_EQ(st.channel_gain[0], c.G0);
        EXPECT_FLOAT_EQ(st.channel_gain[1], c.G1);
        EXPECT_FLOAT_EQ(st.channel_gain[2], c.G2);
        EXPECT_FLOAT_EQ(st.channel_gain[3], c.G3);
        EXPECT_EQ(st.white_level, c.White);
        EXPECT_EQ(st.black_level, c.Black);
        // Identification leaves the stream at the raw data.
        EXPECT_EQ(id.Stream.Position(), st.raw_data_offset);
    }
}

TEST(CameraRawIdentify, RuleDetails)
{
    {
        TIdentified id(Fixture("tiff-canon-eos1d"));
        // The expected offset lies past the 70000 bytes of the file. Identification itself does
        // not read the data, so the offset is taken as stored.
        EXPECT_EQ(id.St->raw_data_offset, 288912);
    }
    {
        TIdentified id(Fixture("tiff-nikon-d100"));
        // Stored width 3034 becomes width 3037 in the table, and raw_width adds the same 3 again:
        // 3040.
        EXPECT_EQ(id.St->raw_width, 3040);  // the new width + 3
    }
    {
        // The smaller DC20 file: stored width 256, data after it.
        TIdentified id(Fixture("size-kodak-dc20"));
        EXPECT_EQ(id.St->raw_width, 256);
        EXPECT_EQ(id.St->raw_data_offset, 257);
        EXPECT_TRUE(id.St->has_colour_matrix);
        // Worked: 2.25 × 0.5 + 0.5 = 1.625.
        EXPECT_FLOAT_EQ(id.St->colour_matrix[0][0], 2.25f * 0.5f + 0.5f);
    }
    {
        TIdentified id(Fixture("foveon-sd10"));
        EXPECT_TRUE(id.St->foveon_sensor);
        EXPECT_EQ(id.St->row_repeat, 1);
        // The Foveon matrix is scaled by the gains of that moment.
        EXPECT_FLOAT_EQ(id.St->colour_matrix[0][0], 2.034395f * (1.179f * 2.07f));
    }
    {
        TIdentified id(Fixture("exif-jpeg-e950"));
        EXPECT_TRUE(id.St->has_colour_matrix);
        // The E950 has four colours, so its matrix has a fourth column; index 3 is read here.
        EXPECT_FLOAT_EQ(id.St->colour_matrix[0][3], 2.584324f);
    }
}

TEST(CameraRawIdentify, RefusedFiles)
{
    for (const char* name : {"tiff-kodak-bad-compression", "tiff-adobe-software", "bmp-3780", "br-huge-60000",
                             "phaseone-short-rows", "exif-jpeg-followed-by-ff"}) {
        SCOPED_TRACE(name);
        TIdentified id(Fixture(name));
        EXPECT_EQ(id.Result, 1);
        TStringStream s(Fixture(name));
        // The probe starts mid-stream at 5 and must leave the position at 5 even when it refuses.
        s.Seek(5, soBeginning);
        EXPECT_FALSE(IERAWTryStream(s));
        EXPECT_EQ(s.Position(), 5);
    }
    // Empty, one byte, and unknown content.
    for (const std::string& bytes : {std::string(), std::string("B"), std::string(1000, 'x')}) {
        TIdentified id(bytes);
        EXPECT_EQ(id.Result, 1);
    }
    // A software name that is not the converter's keeps the file.
    TIdentified kept(WithSoftware("Canon EOS-1D Firmware"));
    EXPECT_EQ(kept.Result, 0);
}

TEST(CameraRawIdentify, MakeAndModelClean_up)
{
    const struct {
        std::string make, model, wantMake, wantModel;
    } cases[] = {
        {"Canon Inc.", "Canon EOS-1D", "Canon", "EOS-1D"},        // make inside a longer text, prefix gone
        {"NIKON CORPORATION   ", "NIKON D70  ", "NIKON", "D70"},   // trailing blanks
        {"Konica Minolta Camera, Inc.", "DiMAGE A2", "Minolta", "DiMAGE A2"},  // later entries win
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.make);
        // Only make and model vary. Geometry and the other arguments follow the D70 fixture, so
        // the result depends only on the text clean-up.
        std::string s = CameraTiff(c.make, c.model, 3040, 2014, 34713, 32803, 0, 100000);
        TIdentified id(s);
        EXPECT_STREQ(id.St->make, c.wantMake.c_str());
        EXPECT_STREQ(id.St->model, c.wantModel.c_str());
    }
}

TEST(CameraRawIdentify, FourColourRgbSplitsTheSecondGreen)
{
    const struct {
        const char* fixture;
        uint32_t before, after;
        int secondGreenRow, secondGreenCol;
    } cases[] = {
        {"phaseone-lightphase", 0x94949494, 0xB4B4B4B4, 1, 0},
        {"tiff-canon-eos1d", 0x61616161, 0xE1E1E1E1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        TIdentified plain(Fixture(c.fixture));
        // The plain identification is checked first, so a change in `after` cannot hide a change
        // in the base pattern.
        EXPECT_EQ(plain.St->cfa_pattern, c.before);
        TIdentified id(Fixture(c.fixture), true);
        ASSERT_EQ(id.Result, 0);
        EXPECT_EQ(id.St->cfa_pattern, c.after);
        EXPECT_EQ(id.St->colour_count, 4);
        // The new fourth channel starts with the first green's gain.
        EXPECT_EQ(id.St->channel_gain[3], id.St->channel_gain[1]);
        // cfa_colour maps a position to a colour index. The split turns the second green from 1
        // into 3.
        EXPECT_EQ(id.St->cfa_colour(c.secondGreenRow, c.secondGreenCol), 3);
        EXPECT_EQ(plain.St->cfa_colour(c.secondGreenRow, c.secondGreenCol), 1);
        // Every row pair of the 8-row tile has the same four colours.
        for (int r = 0; r < 8; r += 2)
            EXPECT_EQ(id.St->cfa_colour(r + c.secondGreenRow, c.secondGreenCol), 3);
    }
}

TEST(CameraRawIdentify, SampleAtIgnoresPositionsOutsideTheImage)
{
    TCameraRawState st;
    st.image_width = 4;
    st.image_height = 3;
    // 4 × 3 pixels of four channels each, all zero.
    st.samples.assign(12, TCameraRawState::TPixel{});
    st.cfa_pattern = 0x94949494;
    // Worked: row 1 × width 4 + column 1 = pixel 5. The pattern gives colour 2 there, which is why
    // samples[5][2] is read.
    st.sample_at(1, 1) = 77;
    EXPECT_EQ(st.samples[5][2], 77);  // (odd row, odd col) is blue
    // Each position is outside the 4 × 3 image, including negative and very large ones. Writes
    // must go nowhere and reads must give 0.
    for (auto [r, c] : {std::pair{3, 0}, {0, 4}, {-1, 0}, {0, -1}, {1 << 20, 1 << 20}}) {
        st.sample_at(r, c) = 9;
        EXPECT_EQ(st.sample_at(r, c), 0);
    }
    // A stray write would have left a 9 somewhere, so every channel must be either 0 or the single
    // 77.
    for (const auto& p : st.samples)
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(p[size_t(k)] == 0 || p[size_t(k)] == 77);
    // Half size merges each 2x2 block into one pixel.
    st.half_size = 1;
    // Row 5 is outside a 3-row image at full size, but half size halves both coordinates. Worked:
    // (5 / 2) × 4 + 7 / 2 = 2 × 4 + 3 = pixel 11.
    st.sample_at(5, 7) = 5;
    EXPECT_EQ(st.samples[2 * 4 + 3][2], 5);
}

// --- the output stage ----------------------------------------------------------------------

uint16_t Sample(int r, int c, int k)
{
    // Channels 0–2 stay below 4096, and channel 3 goes up to 59999. The model receives only
    // dimensions and settings, so it must regenerate these same values from the same formulas.
    if (k < 3)
        return uint16_t((r * 613 + c * 271 + k * 1009) % 4096);
    return uint16_t((r * 4099 + c * 1543 + 7) % 60000);
}

TEST(CameraRawOutput, RowsEqualTheIndependentModel)
{
    const struct {
        int w, h, border, repeat;
        float bright, gamma;
        bool fuji, sixteen;
    } cases[] = {
        {6, 5, 1, 2, 1.0f, 0.6f, false, false},
        {7, 4, 0, 1, 1.7f, 0.45f, true, true},
        {9, 7, 1, 1, 0.5f, 1.0f, false, true},
        {12, 10, 1, 1, 3.0f, 0.6f, false, false},  // mostly clamped to 255
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.sixteen ? " 16-bit" : " 8-bit"));
        TCameraRawState st;
        // The make alone selects the Fujifilm path of the output stage.
        std::strcpy(st.make, c.fuji ? "FUJIFILM" : "Canon");
        st.width = st.image_width = c.w;
        st.height = st.image_height = c.h;
        st.border = c.border;
        st.row_repeat = c.repeat;
        st.brightness = c.bright;
        st.gamma = c.gamma;
        st.samples.resize(size_t(c.w * c.h));
        for (int r = 0; r < c.h; ++r)
            for (int col = 0; col < c.w; ++col) {
                auto& p = st.samples[size_t(r * c.w + col)];
                for (int k = 0; k < 4; ++k)
                    p[size_t(k)] = Sample(r, col, k);
                // The histogram bin is p[3] / 8. Worked: the largest value, 59999, falls in bin
                // 7499, inside the 8192 bins the white-point walk starts from.
                ++st.luminance_histogram[p[3] >> 3];
            }
        std::vector<double> table(65536);
        // The table maps each 16-bit sample value to an output value. It must be built after the
        // histogram is filled, because the white point is computed from it.
        camraw_output_table(st, camraw_white_point(st), c.sixteen, table.data());
        TIEBitmap b;
        TIOParamsVals params;
        if (c.sixteen)
            write_ppm16(st, &b, params, table.data());
        else
            write_ppm(st, &b, params, table.data());
        EXPECT_EQ(params.BITSPERSAMPLE, c.sixteen ? 16 : 8);
        ASSERT_EQ(b.GetPixelFormat(), c.sixteen ? ie48RGB : ie24RGB);
        // The border is dropped on every side and each row is emitted `repeat` times. Worked: 6 ×
        // 5 with border 1 and repeat 2 gives 4 wide and (5 − 2) × 2 = 6 tall.
        ASSERT_EQ(b.GetWidth(), c.w - 2 * c.border);
        ASSERT_EQ(b.GetHeight(), (c.h - 2 * c.border) * c.repeat);
        std::ostringstream got;
        for (int y = 0; y < b.GetHeight(); ++y) {
            for (int x = 0; x < b.GetWidth(); ++x) {
                char hex[16];
                if (c.sixteen) {
                    const TRGB48 p = b.GetPixels_ie48RGB(x, y);
                    for (uint16_t v : {p.r, p.g, p.b}) {
                        // Low byte first, the byte order the model prints for 16-bit output.
                        std::snprintf(hex, sizeof hex, "%02x%02x", v & 0xFF, v >> 8);
                        got << hex;
                    }
                } else {
                    const TRGB p = b.GetPixels_ie24RGB(x, y);
                    std::snprintf(hex, sizeof hex, "%02x%02x%02x", p.r, p.g, p.b);
                    got << hex;
                }
            }
            got << "\n";
        }
        std::ostringstream cmd;
        // DC_SOURCE_DIR is a string macro joined to the literal at compile time. The test needs
        // python3 at that path.
        cmd << "/usr/bin/python3 " DC_SOURCE_DIR "/tests/imaging/codecs/camraw_model.py output " << c.w << " " << c.h
            << " " << c.border << " " << c.repeat << " " << c.bright << " " << c.gamma << " " << (c.fuji ? 1 : 0)
            << " " << (c.sixteen ? 1 : 0);
        const std::string want = CommandOutput(cmd.str());
        // Empty output means the model did not run, so the comparison would be meaningless.
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(got.str(), want);
    }
}

TEST(CameraRawOutput, WhitePointFromTheHistogram)
{
    // Worked by hand: n = Trunc(f x w x h); walk from 8191 down, stop where
    // the running total first exceeds n.
    const struct {
        int w, h;
        const char* make;
        std::vector<std::pair<int, uint32_t>> counts;
        int32_t want;
    } worked[] = {
        {10, 10, "Canon", {}, 1},
        {10, 10, "Canon", {{0, 100}}, 1},
        {10, 10, "Canon", {{100, 2}}, 1600},          // n = 1, total 2 at 100
        {10, 10, "Canon", {{100, 1}, {50, 5}}, 800},  // 1 is not above 1; 6 at 50
        {20, 10, "FUJIFILM", {{100, 1}, {50, 5}}, 800},  // n = 1 as well
        {20, 10, "Canon", {{100, 2}, {50, 5}}, 800},     // n = 2
        {8, 8, "Canon", {{8191, 3}}, 8191 * 16},
    };
    for (const auto& c : worked) {
        TCameraRawState st;
        // The make chooses the fraction f. At 200 pixels Fujifilm gets n = 1 and Canon n = 2.
        std::strcpy(st.make, c.make);
        st.width = c.w;
        st.height = c.h;
        for (auto [i, n] : c.counts)
            st.luminance_histogram[i] = n;
        // The result is the stopping bin × 16, as in 100 → 1600. A histogram with no bin above n
        // gives 1.
        EXPECT_EQ(camraw_white_point(st), c.want) << c.make << " " << c.w << "x" << c.h;
    }
}

// The geometry is the layout's, whatever the pixels show: a dark first row
// turns upright as a lit one does; a layout without a corner is left alone.
TEST(CameraRawOutput, DiamondGeometryComesFromTheLayout)
{
    TIEBitmap black(12, 10, ie24RGB);
    for (int y = 0; y < 10; ++y)
        std::memset(black.GetScanLine(y), 0, 36);
    // Corner columns of −1 mean no corner, and the bitmap must keep its 12 × 10 size.
    fuji_diamond_to_grid(&black, -1, -1);
    EXPECT_EQ(black.GetWidth(), 12);
    EXPECT_EQ(black.GetHeight(), 10);

    // A first row filled from column 3 to 5: 2 x 5 columns, 2 x (12 - 3) - 4
    // rows, lit or dark.
    for (bool lit : {true, false}) {
        TIEBitmap d(12, 10, ie48RGB);
        for (int y = 0; y < 10; ++y)
            std::memset(d.GetScanLine(y), 0, 72);
        // `&& lit` skips the fill, so the dark pass keeps an all-zero first row.
        for (int x = 3; x <= 5 && lit; ++x)
            d.SetPixels_ie48RGB(x, 0, TRGB48{1000, 2000, 3000});
        // The corner is given as columns 3 and 5. Worked: width 2 × 5 = 10, height 2 × (12 − 3) −
        // 4 = 14, whether the row is lit or dark.
        fuji_diamond_to_grid(&d, 3, 5);
        EXPECT_EQ(d.GetWidth(), 10);
        EXPECT_EQ(d.GetHeight(), 14);
        EXPECT_EQ(d.GetPixelFormat(), ie48RGB);
    }
}

// --- the reader ----------------------------------------------------------------------------

struct TRead {
    TIEBitmap Bitmap;
    TIOParamsVals Params;
    TRun Run;
    bool Ok = false;
    // The setter runs before reading, so options such as half size, native pixel format or the
    // thumbnail shortcut are in place when the reader looks at them.
    explicit TRead(const std::string& bytes, bool preview, const std::function<void(TIOParamsVals&)>& set = {})
    {
        if (set)
            set(Params);
        TStringStream s(bytes);
        IEReadCameraRAWStream(s, &Bitmap, Params, Run.Progress, preview);
        // The reader signals refusal through the abort flag, not a return value, so Ok is just
        // that flag negated.
        Ok = !Run.Abort.load();
    }
};

TEST(CameraRawReader, PreviewFillsTheParameters)
{
    // DPI 17 is set beforehand so the test can show the reader resets it to the defaults.
    TRead r(Fixture("br-64x48"), true, [](TIOParamsVals& p) { p.SetDpi(17); });
    ASSERT_TRUE(r.Ok);
    // 64 × 48 less a one-pixel border on each side gives 62 × 46.
    EXPECT_EQ(r.Params.WIDTH, 62);
    EXPECT_EQ(r.Params.HEIGHT, 46);
    // Make, a space, model and a trailing space.
    EXPECT_EQ(r.Params.RAW_CAMERA, "Nucore RAW ");
    EXPECT_EQ(r.Params.DPIX, gDefaultDPIX);
    EXPECT_EQ(r.Params.DPIY, gDefaultDPIY);
    // A preview fills the parameters only; no pixels are decoded.
    EXPECT_TRUE(r.Bitmap.IsEmpty());
}

TEST(CameraRawReader, AllZeroSensorGivesBlackImageOfActiveSizeLessBorder)
{
    const struct {
        bool sixteen, half;
        TIEPixelFormat format;
        int w, h;
    } cases[] = {
        {false, false, ie24RGB, 62, 46},
        {true, false, ie48RGB, 62, 46},
        {false, true, ie24RGB, 32, 24},  // half size: no pattern left, no border
    };
    for (const auto& c : cases) {
        TRead r(Fixture("br-64x48"), false, [&](TIOParamsVals& p) {
            p.ISNATIVEPIXELFORMAT = c.sixteen;
            p.RAW_HALFSIZE = c.half;
        });
        ASSERT_TRUE(r.Ok);
        ASSERT_EQ(r.Bitmap.GetPixelFormat(), c.format);
        ASSERT_EQ(r.Bitmap.GetWidth(), c.w);
        ASSERT_EQ(r.Bitmap.GetHeight(), c.h);
        // WIDTH reports the full-size output even in half size.
        EXPECT_EQ(r.Params.WIDTH, 62);
        EXPECT_EQ(r.Params.BITSPERSAMPLE, c.sixteen ? 16 : 8);
        // Three bytes per pixel at 8 bits and six at 16 bits. Each byte of an all-zero sensor must
        // come out 0.
        const int rowBytes = c.w * (c.sixteen ? 6 : 3);
        for (int y = 0; y < c.h; ++y) {
            const auto* row = static_cast<const uint8_t*>(r.Bitmap.GetScanLine(y));
            for (int i = 0; i < rowBytes; ++i)
                ASSERT_EQ(row[i], 0) << "row " << y;
        }
    }
}

TEST(CameraRawReader, ReportsProgressInOrder)
{
    std::vector<int> reports;
    TIEBitmap b;
    TIOParamsVals p;
    TRun run;
    // Records every percentage in order of arrival.
    run.Progress.OnProgress = [&](TObject*, int per) { reports.push_back(per); };
    TStringStream s(Fixture("br-3x3"));
    IEReadCameraRAWStream(s, &b, p, run.Progress, false);
    ASSERT_FALSE(run.Abort.load());
    // A 3 × 3 sensor less a border of 1 on each side leaves one column.
    EXPECT_EQ(b.GetWidth(), 1);
    ASSERT_GE(reports.size(), 4u);
    // Only the last four reports are fixed; earlier stages may report any number of times.
    EXPECT_EQ(std::vector<int>(reports.end() - 4, reports.end()), (std::vector<int>{70, 85, 90, 100}));
}

TEST(CameraRawReader, HostileGeometryIsRefusedBeforeAllocating)
{
    // 60,000 x 60,000, a side below 3 and unknown content: the abort flag.
    for (const char* name : {"br-huge-60000", "br-2x40", "bmp-3780"}) {
        TRead r(Fixture(name), false);
        EXPECT_FALSE(r.Ok) << name;
        EXPECT_TRUE(r.Bitmap.IsEmpty()) << name;
    }
    // 60,000 x 60,000 with the bytes an unpacked sensor of that size would need
    // is still refused by the size limit.
    std::string big = BRFile(60000, 60000, {}, true);
    TIdentified id(big);
    // Refused at identification already, which the reader runs before any pixel buffer is made.
    EXPECT_EQ(id.Result, 1);
}

TEST(CameraRawReader, ThumbnailShortcutReturnsTheEmbeddedJpeg)
{
    TIEBitmap small(16, 12, ie24RGB);
    for (int y = 0; y < 12; ++y)
        std::memset(small.GetScanLine(y), 0x80, 48);
    TIOParamsVals jp;
    TRun run;
    TStringStream js;
    WriteJPegStream(js, &small, jp, run.Progress);
    const std::string sub = Heap({{0x080A, std::string("Canon\0Canon PowerShot G2\0", 25)},
                                  {0x1031, LE16(0) + LE16(2376) + LE16(1728)},
                                  {0x2008, js.DataString()}});
    const std::string file = HeapFile(Heap({{0x300A, sub}}), 64000);
    // With RAW_GETEXIFTHUMBNAIL the read returns the embedded JPEG's size instead of the sensor's.
    TRead r(file, false, [](TIOParamsVals& p) { p.RAW_GETEXIFTHUMBNAIL = true; });
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Bitmap.GetWidth(), 16);
    EXPECT_EQ(r.Bitmap.GetHeight(), 12);
    EXPECT_TRUE(r.Params.RAW_GETEXIFTHUMBNAIL);
}

TEST(CameraRawReader, ProbeAnswers)
{
    for (const char* name : {"br-64x48", "ciff-powershot-g2", "tiff-canon-eos1d", "foveon-sd10", "rollei-1316",
                             "phaseone-lightphase", "size-kodak-dc20"}) {
        TStringStream s(Fixture(name));
        EXPECT_TRUE(IERAWTryStream(s)) << name;
    }
    // A 72-dpi BMP dump is taken as a sensor; any other resolution is not.
    TStringStream bmq(BmpFile(2834)), bmp(BmpFile(3780));
    EXPECT_TRUE(IERAWTryStream(bmq));
    // The two BMP dumps differ only in the argument to BmpFile; the fixture names tie 2834 to the
    // BMQ form.
    EXPECT_FALSE(IERAWTryStream(bmp));
}

// --- the heap container ----------------------------------------------------------------

std::string Jpeg(int w, int h)
{
    TIEBitmap b(w, h, ie24RGB);
    // Each row is a flat grey of y × 7. memset keeps only the low byte, so taller images wrap.
    for (int y = 0; y < h; ++y)
        std::memset(b.GetScanLine(y), y * 7, size_t(w) * 3);
    TIOParamsVals p;
    TRun run;
    TStringStream s;
    WriteJPegStream(s, &b, p, run.Progress);
    return s.DataString();
}

// Eight 16-bit values, 16 bytes. Kept in the maker note as tag 4.
const std::string kShotInfo = LE16(1) + LE16(2) + LE16(3) + LE16(4) + LE16(5) + LE16(6) + LE16(7) + LE16(8);
// Six 16-bit values, 12 bytes. Kept as tag 1.
const std::string kSettings = LE16(10) + LE16(20) + LE16(30) + LE16(40) + LE16(50) + LE16(60);

// A heap with JPEGs of 64x48 (the preview), 16x12 (the thumbnail), 8x80 and
// 96x40 (each larger than a winner in one dimension only), and the text,
// size and kept records in a sub-heap.
std::string MetadataHeap()
{
    // The sub-heap holds description, make/model, firmware, the two kept records, a 0x1810 record
    // of four 32-bit values and the 0x1031 size record.
    const std::string exif =
        Heap({{0x0805, std::string("A test description\0", 19)},
              {0x080A, std::string("Canon\0Canon PowerShot G2\0", 25)},
              {0x080B, std::string("Firmware Version 1.00\0", 22)},
              {0x102A, kShotInfo},
              {0x102D, kSettings},
              {0x1810, LE32(2312) + LE32(1720) + LE32(0x3F800000) + LE32(0)},
              {0x1031, LE16(0) + LE16(2376) + LE16(1728)}});
    // The 16 × 12 image is the only one in 0x2008. 8 × 80 is taller than the thumbnail, and 96 ×
    // 40 is wider but shorter than the preview. The test expects neither to win, so only an image
    // that is larger in both dimensions replaces the current choice.
    return HeapFile(Heap({{0x2007, Jpeg(64, 48)},
                          {0x2008, Jpeg(16, 12)},
                          {0x2007, Jpeg(8, 80)},
                          {0x2007, Jpeg(96, 40)},
                          {0x300A, Heap({{0x300B, exif}})}}));
}

// The bytes exiftool's verbose listing shows for a tag ("Tag 0x102a").
std::string ExiftoolTagBytes(const std::string& listing, const std::string& tag)
{
    // Finds the line naming the tag, then collects the hex pairs between ": " and '[' on each
    // following line. It stops at the first line without both. An absent tag gives an empty
    // string, and only the first block found is read.
    std::istringstream in(listing);
    std::string line, bytes;
    bool inTag = false;
    while (std::getline(in, line)) {
        if (line.find("- Tag " + tag + " ") != std::string::npos) {
            inTag = true;
            continue;
        }
        if (!inTag)
            continue;
        const size_t colon = line.find(": ");
        // colon < 4 rejects a ": " too early in the line to follow an offset column.
        if (colon == std::string::npos || colon < 4 || line.find('[') == std::string::npos)
            break;
        std::istringstream hex(line.substr(colon + 2, line.find('[') - colon - 2));
        std::string h;
        while (hex >> h)
            bytes.push_back(char(std::stoi(h, nullptr, 16)));
    }
    return bytes;
}

TEST(CameraRawHeap, MetadataEqualsExiftool)
{
    TScratchDir dir;
    const std::string path = dir.Path() + "/meta.crw";
    const std::string file = MetadataHeap();
    WriteWhole(path, file);

    TIOParamsVals params;
    TStringStream s(file);
    // Only the return value is fixed here: the test expects false. Everything else is judged by
    // the parameters filled.
    EXPECT_FALSE(IECRWGetCIFFAsExif(s, params));

    // -s3 prints bare values, one per line, in the order requested, and -n keeps numbers
    // unformatted. The getline calls below must follow that order.
    const std::string values = CommandOutput("exiftool -s3 -n -Make -Model -UserComment -CanonFirmwareVersion "
                                             "-CanonRaw:ImageWidth -CanonRaw:ImageHeight '" + path + "'");
    std::istringstream lines(values);
    std::string make, model, description, software, width, height;
    std::getline(lines, make);
    std::getline(lines, model);
    std::getline(lines, description);
    std::getline(lines, software);
    std::getline(lines, width);
    std::getline(lines, height);
    // An empty make means exiftool printed nothing; its output is shown and the test stops.
    ASSERT_FALSE(make.empty()) << "exiftool gave: " << values;
    EXPECT_EQ(params.EXIF_MAKE, make);
    EXPECT_EQ(params.EXIF_MODEL, model);
    EXPECT_EQ(params.EXIF_IMAGEDESCRIPTION, description);
    EXPECT_EQ(params.EXIF_SOFTWARE, software);
    // Compared as text because exiftool's output is text.
    EXPECT_EQ(std::to_string(params.EXIF_EXIFIMAGEWIDTH), width);
    EXPECT_EQ(std::to_string(params.EXIF_EXIFIMAGEHEIGHT), height);

    // The maker-note entries hold the records' raw bytes as exiftool lists them.
    const std::string listing = CommandOutput("exiftool -v3 '" + path + "'");
    const std::string shot = ExiftoolTagBytes(listing, "0x102a");
    const std::string settings = ExiftoolTagBytes(listing, "0x102d");
    ASSERT_EQ(shot, kShotInfo);
    ASSERT_EQ(settings, kSettings);
    TIETagsHandler& tags = *params.EXIF_TAGS;
    // Only the two kept records become maker-note tags: 0x102A as tag 4 and 0x102D as tag 1.
    ASSERT_EQ(tags.GetTagsCount(), 2);
    const std::vector<uint8_t> t4 = tags.GetRawData(4), t1 = tags.GetRawData(1);
    EXPECT_EQ(std::string(t4.begin(), t4.end()), shot);
    EXPECT_EQ(std::string(t1.begin(), t1.end()), settings);

    // The block itself, byte for byte: count, two entries, data in order.
    std::string want = LE16(2);
    // Worked offsets: the 2-byte count plus two 12-byte entries put the first data at 26. Tag 4
    // holds 8 values there; tag 1 holds 6 values at 26 + 16 = 42.
    want += LE16(4) + LE16(3) + LE32(8) + LE32(26);
    want += LE16(1) + LE16(3) + LE32(6) + LE32(26 + 16);
    want += kShotInfo + kSettings;
    // The handler's stream is the whole maker-note block. It is rewound before reading because its
    // position is not known.
    TMemoryStream& block = tags.Stream();
    std::string got(size_t(block.Size()), '\0');
    block.Seek(0, soBeginning);
    block.Read(got.data(), block.Size());
    EXPECT_EQ(got, want);
}

TEST(CameraRawHeap, SmallestJpegIsTheThumbnailLargestThePreview)
{
    const std::string file = MetadataHeap();
    TIOParamsVals params;
    TStringStream s(file);
    // The return value is not checked; only the thumbnail chosen matters here.
    IECRWGetCIFFAsExif(s, params);
    ASSERT_TRUE(params.EXIF_THUMBNAIL);
    EXPECT_EQ(params.EXIF_THUMBNAIL->GetWidth(), 16);
    EXPECT_EQ(params.EXIF_THUMBNAIL->GetHeight(), 12);

    TIEBitmap preview;
    TStringStream s2(file);
    // The largest image by both dimensions, 64 × 48, becomes the preview.
    EXPECT_FALSE(IECRWGetJpeg(&preview, s2));
    EXPECT_EQ(preview.GetWidth(), 64);
    EXPECT_EQ(preview.GetHeight(), 48);
}

TEST(CameraRawHeap, WithoutKeptRecordsOrSignatureOrWithSelfReference)
{
    // No kept records: a maker note of no entries.
    TIOParamsVals params;
    // A heap with only a firmware-string record.
    TStringStream s(HeapFile(Heap({{0x080B, std::string("x\0", 2)}})));
    IECRWGetCIFFAsExif(s, params);
    EXPECT_EQ(params.EXIF_SOFTWARE, "x");
    // An empty maker note is just its 2-byte count of zero. The thumbnail exists but is empty.
    EXPECT_EQ(params.EXIF_TAGS->Stream().Size(), 2);
    EXPECT_TRUE(params.EXIF_THUMBNAIL->IsEmpty());

    // A byte-order mark without the signature is no heap.
    TIOParamsVals untouched;
    untouched.EXIF_MAKE = "kept";
    std::string tiff = Fixture("tiff-canon-eos1d");
    TStringStream t(tiff);
    // The TIFF fixture has a byte-order mark but no heap signature. The parameters are left as
    // they were, with no thumbnail made.
    IECRWGetCIFFAsExif(t, untouched);
    EXPECT_EQ(untouched.EXIF_MAKE, "kept");
    EXPECT_FALSE(untouched.EXIF_THUMBNAIL);

    // A sub-heap record whose data is its own heap, and one pointing at the
    // root: walked once, no recursion without end.
    std::string inner = Heap({{0x080B, std::string("loop\0", 5)}, {0x300A, std::string(40, '\0')}});
    // Make the 0x300A record cover the whole inner heap (offset 0).
    const size_t dirAt = inner.size() - 4 - 2 - 20;
    // Skips the count and the first record, then the tag: the second record's size becomes the
    // whole inner heap.
    Put32(inner, dirAt + 2 + 10 + 2, uint32_t(inner.size()));
    // Its offset becomes 0, so the sub-heap record covers its own heap.
    Put32(inner, dirAt + 2 + 10 + 6, 0);
    // Two shapes: the looping heap as the root, and the same heap nested under a root record.
    for (const std::string& file : {HeapFile(inner), HeapFile(Heap({{0x300A, inner}}))}) {
        TIOParamsVals p;
        TStringStream h(file);
        IECRWGetCIFFAsExif(h, p);
        EXPECT_EQ(p.EXIF_SOFTWARE, "loop");
        TIEBitmap b;
        TStringStream h2(file);
        IECRWGetJpeg(&b, h2);
        EXPECT_TRUE(b.IsEmpty());
        TIdentified id(file);
        // Heaps like these are refused by identification too.
        EXPECT_EQ(id.Result, 1);
    }
}

// --- robustness ------------------------------------------------------------------------------

// Probe, preview, full read and the heap functions; exceptions of the
// library are a clear error, anything else fails the test.
void Survive(const std::string& bytes, bool full)
{
    {
        TStringStream s(bytes);
        // The probe answer is ignored; it only has to return.
        IERAWTryStream(s);
    }
    for (bool preview : {true, false}) {
        // Without `full` only the preview runs.
        if (!preview && !full)
            continue;
        TIEBitmap b;
        TIOParamsVals p;
        TRun run;
        TStringStream s(bytes);
        try {
            IEReadCameraRAWStream(s, &b, p, run.Progress, preview);
        } catch (const Exception&) {
        }
    }
    try {
        TIOParamsVals p;
        TStringStream s(bytes);
        // Both heap functions run on every file, heap or not. An exception from the first one
        // skips the second.
        IECRWGetCIFFAsExif(s, p);
        TIEBitmap b;
        TStringStream s2(bytes);
        IECRWGetJpeg(&b, s2);
    } catch (const Exception&) {
    }
}

TEST(CameraRawRobustness, CutFlippedAndHostileFilesEndCleanly)
{
    std::vector<std::pair<std::string, std::string>> files = Fixtures();
    files.emplace_back("heap-metadata", MetadataHeap());
    // One seed runs across all files, so each file's flips depend on the order of the fixtures.
    uint32_t seed = 12345;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        // Files over 8000 bytes get the probe, the preview and the heap functions, but no full
        // decode.
        const bool full = bytes.size() <= 8000;
        // Cuts at 13/14 and 31/32 fall on both sides of a boundary. Any cut not shorter than the
        // file is skipped.
        for (size_t cut : {size_t(0), size_t(1), size_t(13), size_t(14), size_t(31), size_t(32), bytes.size() / 2,
                           bytes.size() - 1})
            if (cut < bytes.size())
                Survive(bytes.substr(0, cut), full);
        // Flips in the first 1 KB, where the headers and directories are.
        for (int i = 0; i < 16; ++i) {
            std::string flipped = bytes;
            // A linear congruential step that wraps modulo 2³², because seed is unsigned 32-bit.
            seed = seed * 1103515245 + 12345;
            // The position lies in the first 1024 bytes, or in the whole file when it is shorter.
            const size_t at = (seed >> 8) % std::min<size_t>(flipped.size(), 1024);
            // Bits 4–6 of the seed pick which single bit of that byte is flipped.
            flipped[at] = char(flipped[at] ^ (1 << ((seed >> 4) & 7)));
            Survive(flipped, full);
        }
        // Every dword of the first 64 bytes made huge.
        for (size_t at = 0; at + 4 <= std::min<size_t>(bytes.size(), 64); at += 4) {
            std::string hostile = bytes;
            Put32(hostile, at, 0xFFFFFFF0);
            Survive(hostile, full);
        }
    }
}

TEST(CameraRawRobustness, FuzzCorpusHoldsEveryFixture)
{
    // The corpus file names are the fixture names, with no extension.
    const std::string corpus = DC_SOURCE_DIR "/fuzz/corpus/camera_raw_reader/";
    std::vector<std::pair<std::string, std::string>> files = Fixtures();
    files.emplace_back("heap-metadata", MetadataHeap());
    // DC_CAMRAW_WRITE_CORPUS=1 writes them (after a change to the fixtures).
    if (std::getenv("DC_CAMRAW_WRITE_CORPUS")) {
        std::filesystem::create_directories(corpus);
        for (const auto& [name, bytes] : files)
            WriteWhole(corpus + name, bytes);
    }
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(ReadWhole(corpus + name), bytes) << name;
}

} // namespace
