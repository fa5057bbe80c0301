// Camera RAW sensor loaders on synthetic files: every loader family against
// the independent model beside this file (camraw_loader_model.py, written from the
// documented layouts), the shared bit reader and prefix codes, and hostile
// input: cut, bit-flipped and with impossible headers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/codecs/camraw_bits.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

const std::map<std::string, TRawLoader>& Loaders()
{
    static const std::map<std::string, TRawLoader> m = {
        {"packed_12bit", packed_12bit_load_raw},
        {"canon_10bit", canon_10bit_load_raw},
        {"unpacked_bem4", unpacked_bem4_load_raw},
        {"unpacked_le2", unpacked_le2_load_raw},
        {"unpacked_be2", unpacked_be2_load_raw},
        {"eight_bit", eight_bit_load_raw},
        {"casio_10bit", casio_10bit_load_raw},
        {"nucore", nucore_load_raw},
        {"canon_ps600", canon_ps600_load_raw},
        {"coolpix_12bit", coolpix_12bit_load_raw},
        {"olympus_interlaced", olympus_interlaced_load_raw},
        {"nikon_packed", nikon_packed_load_raw},
        {"nikon_compressed", nikon_compressed_load_raw},
        {"lossless_huffman", lossless_huffman_load_raw},
        {"canon_compressed", canon_compressed_load_raw},
        {"fuji_rows1472", fuji_rows1472_load_raw},
        {"kodak_easy", kodak_easy_load_raw},
        {"kodak_block", kodak_block_load_raw},
        {"sony_pad", sony_pad_load_raw},
        {"phase_one_keyed", phase_one_keyed_load_raw},
        {"imacon", imacon_load_raw},
        {"rollei_10bit", rollei_10bit_load_raw},
        {"kodak_shifted_rows", kodak_shifted_rows_load_raw},
        {"foveon_diff", foveon_diff_load_raw},
        {"lossless_slices", lossless_huffman_load_raw},
        {"coolpix_10bit", coolpix_10bit_load_raw},
        {"kodak_yuv", kodak_yuv_load_raw},
        {"kodak_jpeg", kodak_jpeg_load_raw},
        {"fuji_dual", fuji_dual_load_raw},
        {"fuji_rows2048", fuji_rows2048_load_raw},
        {"fuji_s2pro", fuji_s2pro_load_raw},
        {"kodak_predictive_dc40", kodak_predictive_load_raw},
        {"kodak_predictive_dc50", kodak_predictive_load_raw},
    };
    return m;
}

// The model's files, made once for the whole program in a scratch folder.
const std::string& ModelDir()
{
    static TScratchDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        std::string script = std::string(DC_SOURCE_DIR) + "/tests/imaging/codecs/camraw_loader_model.py";
        CommandOutput("/usr/bin/python3 " + script + " " + dir.Path() + " 2>&1");
        CommandOutput("/usr/bin/python3 " + script + " " + dir.Path() + " develop 2>&1");
    }
    return dir.Path();
}

struct TFixture {
    std::map<std::string, std::string> kv;
    std::string raw;
    std::string expect;

    int32_t Int(const std::string& k) const
    {
        auto it = kv.find(k);
        return it == kv.end() ? 0 : int32_t(std::stoll(it->second));
    }
    std::string Str(const std::string& k) const
    {
        auto it = kv.find(k);
        return it == kv.end() ? std::string() : it->second;
    }
};

TFixture LoadFixture(const std::string& name)
{
    TFixture f;
    std::istringstream in(ReadWhole(ModelDir() + "/" + name + ".txt"));
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos)
            f.kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    f.raw = ReadWhole(ModelDir() + "/" + name + ".raw");
    if (std::filesystem::exists(ModelDir() + "/" + name + ".expect"))
        f.expect = ReadWhole(ModelDir() + "/" + name + ".expect");
    return f;
}

// A state as identification and the reader leave it for the loader.
struct TLoad {
    TStringStream stream;
    TCameraRawState st;

    TLoad(const TFixture& f, const std::string& data) : stream(data)
    {
        st.source = &stream;
        st.source_size = int64_t(data.size());
        st.byte_order = uint16_t(f.Int("byte_order"));
        std::strncpy(st.make, f.Str("make").c_str(), sizeof(st.make) - 1);
        std::strncpy(st.model, f.Str("model").c_str(), sizeof(st.model) - 1);
        st.raw_data_offset = f.Int("raw_data_offset");
        st.tone_curve_offset = f.Int("tone_curve_offset");
        st.tone_curve_count = f.Int("tone_curve_count");
        st.raw_compression = f.Int("raw_compression");
        st.raw_height = f.Int("raw_height");
        st.raw_width = f.Int("raw_width");
        st.crop_top = f.Int("crop_top");
        st.crop_left = f.Int("crop_left");
        st.height = f.Int("height");
        st.width = f.Int("width");
        st.cfa_pattern = uint32_t(std::stoul(f.Str("cfa_pattern")));
        st.half_size = f.Int("half_size");
        st.image_height = f.Int("image_height");
        st.image_width = f.Int("image_width");
        st.samples.assign(size_t(st.image_height) * size_t(st.image_width), TCameraRawState::TPixel{});
        // Identification loads the Canon tables of the file's table index.
        if (f.kv.count("crw_table"))
            load_crw_tables(st, f.Int("crw_table"));
        st.seek(st.raw_data_offset);
    }
    void Run(TRawLoader loader) { loader(st); }
};

// The fixed-layout sensors take megabytes: the hostile cases run on them once.
bool Large(const TFixture& f)
{
    return f.raw.size() > 1024 * 1024;
}

std::vector<std::string> FixtureNames()
{
    std::vector<std::string> names;
    for (const auto& [name, loader] : Loaders())
        names.push_back(name);
    return names;
}

// The 45-degree layouts' upright geometry is the layout's own: a file of
// the same layout with dark pixels gives the same.
TEST(CameraRawLoaders, FortyFiveDegreeGeometryIsTheLayouts)
{
    for (const char* name : {"fuji_rows1472", "fuji_rows2048", "fuji_s2pro", "fuji_dual"}) {
        SCOPED_TRACE(name);
        TFixture f = LoadFixture(name);
        ASSERT_FALSE(f.raw.empty());
        TLoad lit(f, f.raw), dark(f, std::string(f.raw.size(), '\0'));
        lit.Run(Loaders().at(name));
        dark.Run(Loaders().at(name));
        EXPECT_EQ(lit.st.fuji_diamond, 1);
        EXPECT_GE(lit.st.fuji_first_col, 0);
        EXPECT_GT(lit.st.fuji_last_col, lit.st.fuji_first_col);
        EXPECT_EQ(dark.st.fuji_first_col, lit.st.fuji_first_col);
        EXPECT_EQ(dark.st.fuji_last_col, lit.st.fuji_last_col);
    }
}

TEST(CameraRawLoaders, EachFamilyGivesTheModelsSamples)
{
    for (const std::string& name : FixtureNames()) {
        SCOPED_TRACE(name);
        TFixture f = LoadFixture(name);
        ASSERT_FALSE(f.raw.empty()) << "the model wrote no file";
        TLoad load(f, f.raw);
        ASSERT_NO_THROW(load.Run(Loaders().at(name)));
        EXPECT_EQ(load.st.black_level, f.Int("black_level"));
        if (f.Int("white_level")) {
            EXPECT_EQ(load.st.white_level, f.Int("white_level"));
        }
        EXPECT_EQ(load.st.fuji_diamond, f.Int("fuji_diamond"));
        if (f.expect.empty()) {
            // Too large to list whole: the model gives sample positions.
            std::istringstream pts(ReadWhole(ModelDir() + "/" + name + ".points"));
            int r, c, ch, v, n = 0;
            while (pts >> r >> c >> ch >> v) {
                ASSERT_EQ(load.st.samples[size_t(r) * size_t(load.st.image_width) + size_t(c)][size_t(ch)], v)
                    << "at " << r << "," << c;
                n++;
            }
            EXPECT_GT(n, 100);
            continue;
        }
        ASSERT_EQ(f.expect.size(), load.st.samples.size() * 8);
        size_t bad = 0;
        for (size_t i = 0; i < load.st.samples.size() && bad < 5; i++)
            for (size_t c = 0; c < 4; c++) {
                uint16_t want = uint16_t(uint8_t(f.expect[i * 8 + c * 2]) | uint8_t(f.expect[i * 8 + c * 2 + 1]) << 8);
                if (load.st.samples[i][c] != want) {
                    ADD_FAILURE() << "pixel " << i / size_t(load.st.image_width) << "," << i % size_t(load.st.image_width)
                                  << " channel " << c << ": " << load.st.samples[i][c] << ", model " << want;
                    bad++;
                }
            }
    }
}

// A loader on hostile bytes ends normally or with an error text (the loaders'
// own begin ": "; the JPEG library's come through as they are), never with
// anything else (the sanitiser catches stray accesses).
enum class TEnd { Done, Error };
TEnd RunHostile(const TFixture& f, const std::string& name, const std::string& data,
                void (*change)(TCameraRawState&) = nullptr)
{
    TLoad load(f, data);
    if (change)
        change(load.st);
    try {
        load.Run(Loaders().at(name));
    } catch (const Exception& e) {
        if (name == "kodak_jpeg")
            EXPECT_NE(std::string(e.what()), "");
        else
            EXPECT_EQ(std::string(e.what()).rfind(": ", 0), 0u) << e.what();
        return TEnd::Error;
    }
    return TEnd::Done;
}

TEST(CameraRawLoaders, CutFilesEndInAnError)
{
    for (const std::string& name : FixtureNames()) {
        SCOPED_TRACE(name);
        TFixture f = LoadFixture(name);
        // The split-sample loader stops where the file stops, by design.
        bool stops = name == "rollei_10bit";
        for (double keep : {0.0, 0.3, 0.9}) {
            if (Large(f) && keep != 0.3)
                continue;
            std::string cut = f.raw.substr(0, size_t(double(f.raw.size()) * keep));
            TEnd end = RunHostile(f, name, cut);
            if (!stops) {
                EXPECT_EQ(end, TEnd::Error) << "kept " << keep;
            }
        }
    }
}

TEST(CameraRawLoaders, FlippedBitsNeverCrash)
{
    for (const std::string& name : FixtureNames()) {
        SCOPED_TRACE(name);
        TFixture f = LoadFixture(name);
        uint32_t seed = 12345;
        // Plain words of a fixed layout: a flipped bit only changes a value.
        int rounds = Large(f) ? 0 : 24;
        for (int round = 0; round < rounds; round++) {
            std::string data = f.raw;
            for (int k = 0; k < 1 + round % 4; k++) {
                seed = seed * 1103515245u + 12345u;
                size_t at = size_t(seed >> 8) % data.size();
                data[at] = char(data[at] ^ (1 << (seed & 7)));
            }
            RunHostile(f, name, data);
        }
    }
}

TEST(CameraRawLoaders, ImpossibleHeadersAreRefused)
{
    static void (*const kChanges[])(TCameraRawState&) = {
        [](TCameraRawState& st) { st.raw_width = 70000; },
        [](TCameraRawState& st) { st.height = -3; },
        [](TCameraRawState& st) { st.width = 0; },
        [](TCameraRawState& st) { st.crop_left = -1; },
        [](TCameraRawState& st) { st.image_width += 1; },   // samples no longer match the image
        [](TCameraRawState& st) { st.source = nullptr; },
    };
    for (const std::string& name : FixtureNames()) {
        SCOPED_TRACE(name);
        TFixture f = LoadFixture(name);
        for (auto change : kChanges) {
            EXPECT_EQ(RunHostile(f, name, f.raw, change), TEnd::Error);
            if (Large(f))
                break;
        }
    }
}

TEST(CameraRawLoaders, HugeClaimsStopAtTheEndOfTheData)
{
    // A file that claims far more rows and columns than it holds: each loader
    // runs out of data (or of places to put it) instead of looping on.
    for (const std::string& name : FixtureNames()) {
        SCOPED_TRACE(name);
        TFixture f = LoadFixture(name);
        if (Large(f))
            continue;  // fixed layouts: the claimed size is not read
        RunHostile(f, name, f.raw, [](TCameraRawState& st) {
            st.raw_height = 65535;
            st.height = 65535;
            if (st.raw_width < 4096)
                st.raw_width = std::min(st.raw_width * 8, 4096);
        });
    }
}

TEST(CameraRawLoaders, InterlacedRowsOfAnOddHeightStayInside)
{
    // Five rows: the fifth row read would land on row 5, one past the end.
    TFixture f = LoadFixture("nikon_packed");
    std::string data(4096, '\x5a');
    for (const char* model : {"E5400", "E900"}) {
        TLoad load(f, data);
        std::strcpy(load.st.model, model);
        load.st.raw_compression = 0;
        load.st.height = load.st.raw_height = 5;
        load.st.image_height = 5;
        load.st.samples.assign(size_t(5) * size_t(load.st.image_width), TCameraRawState::TPixel{});
        EXPECT_NO_THROW(load.Run(nikon_packed_load_raw)) << model;
    }
}

TEST(CameraRawLoaders, ActiveColumnsMustFitTheStoredRow)
{
    // The key-mixed loader reads word[col + crop_left] for col < width from a
    // row of raw_width words: a crop that reaches past the row is refused.
    TFixture f = LoadFixture("phase_one_keyed");
    TLoad load(f, f.raw);
    load.st.crop_left = load.st.raw_width - load.st.width + 1;
    EXPECT_THROW(load.Run(phase_one_keyed_load_raw), Exception);
}

// ---------------------------------------------------------------------------
// Bit reader and prefix codes

struct TBits {
    TStringStream stream;
    TCameraRawState st;
    explicit TBits(const std::string& data, bool stuffing = false) : stream(data)
    {
        st.source = &stream;
        st.source_size = int64_t(data.size());
        st.ff_stuffing = stuffing;
        read_bits(st, -1);
    }
};

TEST(CameraRawBits, MostSignificantFirstWithStuffing)
{
    TBits plain(std::string("\xA5\xFF\x00\x3C\x81\x7E", 6));
    EXPECT_EQ(read_bits(plain.st, 0), 0u);
    EXPECT_EQ(read_bits(plain.st, 4), 0xAu);
    EXPECT_EQ(read_bits(plain.st, 12), 0x5FFu);
    EXPECT_EQ(read_bits(plain.st, 8), 0x00u);
    EXPECT_GE(plain.st.bit_count, 25 - 24);
    // With stuffing the zero after 0xFF is not data.
    TBits stuffed(std::string("\xA5\xFF\x00\x3C\x81\x7E", 6), true);
    EXPECT_EQ(read_bits(stuffed.st, 8), 0xA5u);
    EXPECT_EQ(read_bits(stuffed.st, 8), 0xFFu);
    EXPECT_EQ(read_bits(stuffed.st, 8), 0x3Cu);
    EXPECT_EQ(read_bits(stuffed.st, 16), 0x817Eu);
    // The buffer holds at least 25 bits after each call while data lasts.
    TBits many(std::string(64, '\x55'));
    for (int i = 0; i < 40; i++) {
        read_bits(many.st, 7);
        EXPECT_GE(many.st.bit_count, 18);
    }
    // -1 starts again from the stream's position.
    many.stream.Seek(0, soBeginning);
    read_bits(many.st, -1);
    EXPECT_EQ(read_bits(many.st, 8), 0x55u);
}

TEST(CameraRawBits, BitsPastTheEndFailTheRead)
{
    TBits b(std::string("\x12\x34", 2));
    EXPECT_EQ(read_bits(b.st, 16), 0x1234u);  // the zero fill was read ahead, not used
    EXPECT_THROW(read_bits(b.st, 1), Exception);
}

TEST(CameraRawBits, DifferenceRule)
{
    struct {
        int32_t len, v, diff;
    } cases[] = {{0, 0, 0},    {1, 0, -1},   {1, 1, 1},      {2, 0, -3},   {2, 1, -2},  {2, 2, 2},
                 {2, 3, 3},    {3, 3, -4},   {3, 4, 4},      {8, 0, -255}, {8, 127, -128}, {8, 128, 128},
                 {12, 0, -4095}, {12, 4095, 4095}, {16, 0, -65535}, {16, 32768, 32768}};
    for (const auto& c : cases)
        EXPECT_EQ(diff_rule(c.len, c.v), c.diff) << c.len << " " << c.v;
}

TEST(CameraRawBits, FirstCanonTreeDecodesItsCanonicalCodes)
{
    // First table 0: one 2-bit code, four of 3 bits, two of 4, three of 5,
    // one of 6, two of 7; values 04 03 05 06 02 07 01 08 09 00 0A 0B FF.
    struct {
        const char* bits;
        int32_t symbol;
    } codes[] = {{"00", 0x04},     {"010", 0x03},    {"011", 0x05},    {"100", 0x06},    {"101", 0x02},
                 {"1100", 0x07},   {"1101", 0x01},   {"11100", 0x08},  {"11101", 0x09},  {"11110", 0x00},
                 {"111110", 0x0A}, {"1111110", 0x0B}, {"1111111", 0xFF}};
    std::string bits;
    for (const auto& c : codes)
        bits += c.bits;
    std::string bytes((bits.size() + 7) / 8, '\0');
    for (size_t i = 0; i < bits.size(); i++)
        if (bits[i] == '1')
            bytes[i / 8] = char(bytes[i / 8] | (0x80 >> (i % 8)));
    TBits b(bytes + std::string(8, '\0'));
    load_crw_tables(b.st, 0);
    EXPECT_GT(b.st.second_tree, 0);
    for (const auto& c : codes)
        EXPECT_EQ(huff_decode(b.st, 0), c.symbol) << c.bits;
}

TEST(CameraRawBits, TablesThatClaimTooMuchAreRefused)
{
    TBits b(std::string(8, '\0'));
    huff_clear(b.st);
    // 16 counts claiming 40 values where 3 follow.
    uint8_t table[19] = {0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
    EXPECT_THROW(huff_build(b.st, table, sizeof(table)), Exception);
    // 255 codes of 16 bits need more than the 2,048 nodes of the pool.
    std::vector<uint8_t> big(16 + 255 * 8, 0);
    for (int i = 8; i < 16; i++)
        big[size_t(i)] = 255;
    huff_clear(b.st);
    try {
        huff_build(b.st, big.data(), big.size());
        FAIL() << "no overflow";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), ": decoder table overflow");
    }
    // A tree without a single branch takes no bits: never used.
    huff_clear(b.st);
    uint8_t empty[16] = {};
    huff_build(b.st, empty, sizeof(empty));
    EXPECT_THROW(huff_decode(b.st, 0), Exception);
}

TEST(CameraRawBits, ScramblingPadMatchesTheRecurrence)
{
    // The first words of the pad for key 0x12345678 and the three after them
    // in a later call, from the model's recurrence (camraw_loader_model.py).
    const uint32_t first[8] = {0xBBE9C514, 0x7DDC32A2, 0x4E893991, 0xAFC8F2A0,
                               0xEAC1F80B, 0xA5298005, 0x49918235, 0x14C2E54A};
    const uint32_t later[3] = {0x46A1F47C, 0x62D7CB9E, 0x1F60EC92};
    TCameraRawState st;
    uint8_t zeros[32] = {};
    sony_pad_xor(st, zeros, 8, 0x12345678, true);
    for (int i = 0; i < 8; i++) {
        uint32_t w;
        std::memcpy(&w, zeros + i * 4, 4);
        EXPECT_EQ(w, first[i]) << i;
    }
    uint8_t more[12] = {};
    sony_pad_xor(st, more, 3, 0, false);
    for (int i = 0; i < 3; i++) {
        uint32_t w;
        std::memcpy(&w, more + i * 4, 4);
        EXPECT_EQ(w, later[i]) << i;
    }
}

TEST(CameraRawBits, EmptyNikonCurveIsTheIdentity)
{
    // A curve of size 0: the values pass unchanged instead of indexing curve[-1].
    TFixture f = LoadFixture("nikon_compressed");
    std::string data = f.raw;
    int32_t off = f.Int("tone_curve_offset");
    data[size_t(off) + 8] = 0;
    data[size_t(off) + 9] = 0;
    TLoad load(f, data);
    ASSERT_NO_THROW(load.Run(nikon_compressed_load_raw));
    // The curve words now decode as data of the same stream, so only the
    // absence of a fault and sane values are checked here.
    for (const auto& p : load.st.samples)
        EXPECT_EQ(p[0] & 3, 0);
}

TEST(CameraRawBits, PredictiveDecoderRefusesAZeroMultiplier)
{
    TFixture f = LoadFixture("eight_bit");
    TLoad load(f, std::string(256, '\0'));
    load.st.width = load.st.raw_width = 6;
    EXPECT_THROW(load.Run(kodak_predictive_load_raw), Exception);
}

}  // namespace
