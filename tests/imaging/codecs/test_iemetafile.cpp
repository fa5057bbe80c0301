// Metafiles: the size rule, the own size read from each kind of header, the
// refusal of damaged files and the playback of both kinds onto pixels.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <array>

#include <filesystem>
#include <vector>

#include "imaging/codecs/iemetafile.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"
#include "tests/imaging/codecs/metafile_fixtures.h"
#include "tests/platform/TestFiles.h"

namespace {

uint32_t GetLE32At(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(s[at + size_t(i)]);
    return v;
}

TEST(MetafileSizeRule, Table)
{
    struct Case {
        int32_t AskW, AskH, OwnW, OwnH;
        bool Drawn;
        int32_t W, H;
    } cases[] = {
        {400, -1, 1000, 500, true, 400, 200},
        {-1, 300, 1000, 500, true, 600, 300},
        {-1, -1, 1000, 500, true, 1000, 500},
        {70, 30, 1000, 500, true, 70, 30},  // both given: exactly that
        {0, 100, 1000, 500, false, 0, 0},
        {100, 0, 1000, 500, false, 0, 0},
        {0, -1, 1000, 500, false, 0, 0},
        {-1, -1, 0, 500, false, 0, 0},      // a drawing of size 0
        {-1, 100, 1000, 0, false, 0, 0},    // no division by a height of 0
        {100, -1, 0, 500, false, 0, 0},     // nor by a width of 0
        {1, -1, 1000, 1, false, 0, 0},      // 1 x 1 div 1000 rounds to 0
        {-1, -1, 40000, 10000, true, 16000, 4000},
        {-1, -1, 10000, 40000, true, 4000, 16000},
        {-1, -1, 16000, 16000, true, 16000, 16000},
        {-1, -1, 16001, 16001, true, 16000, 16000},
        {-1, -1, 1000000, 1, true, 16000, 1},  // the scaled side keeps 1 pixel
        // Declared sizes whose products overflow 32 bits.
        {-1, 2000000000, 2000000000, 3, true, 16000, 1},
        {2000000000, -1, 3, 2000000000, true, 1, 16000},
    };
    for (const Case& c : cases) {
        int32_t w = -7, h = -7;
        EXPECT_EQ(IEMetafileDrawingSize(c.AskW, c.AskH, c.OwnW, c.OwnH, w, h), c.Drawn)
            << c.AskW << "," << c.AskH << " of " << c.OwnW << "x" << c.OwnH;
        EXPECT_EQ(w, c.W) << c.AskW << "," << c.AskH << " of " << c.OwnW << "x" << c.OwnH;
        EXPECT_EQ(h, c.H) << c.AskW << "," << c.AskH << " of " << c.OwnW << "x" << c.OwnH;
    }
}

class MetafileFiles : public ::testing::Test {
protected:
    std::string Path(const std::string& Name) const { return (std::filesystem::path(FDir.Path()) / Name).string(); }
    TScratchDir FDir;
};

TEST_F(MetafileFiles, OwnSizeFromEachHeader)
{
    struct Case {
        const char* Name;
        bool Enhanced;
        TMetafileFixture Fixture;
        int32_t W, H;
    } cases[] = {
        {"a.wmf", false, {}, 1000, 500},
        {"b.wmf", false, {.Width = 300, .Height = 200, .UnitsPerInch = 1440}, 300, 200},
        {"c.wmf", false, {.Width = 40000, .Height = 10000, .UnitsPerInch = 12}, 40000, 10000},
        {"a.emf", true, {}, 1000, 500},
        {"c.emf", true, {.Width = 40000, .Height = 10000}, 40000, 10000},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.Enhanced ? WriteEmfFixture(Path(c.Name), c.Fixture) : WriteWmfFixture(Path(c.Name), c.Fixture));
        TIEMetafile mf;
        ASSERT_NO_THROW(mf.LoadFromFile(Path(c.Name))) << c.Name;
        EXPECT_EQ(mf.Enhanced(), c.Enhanced) << c.Name;
        EXPECT_EQ(mf.Width(), c.W) << c.Name;
        EXPECT_EQ(mf.Height(), c.H) << c.Name;
    }
    // Frames of size 0: a placeable header of 0 units per inch, an EMF
    // frame with no width.
    std::string wmf = ReadWhole(Path("a.wmf")), emf = ReadWhole(Path("a.emf"));
    wmf[14] = wmf[15] = 0;
    for (int i = 32; i < 36; ++i)
        emf[size_t(i)] = 0;
    WriteWhole(Path("zero.wmf"), wmf);
    WriteWhole(Path("zero.emf"), emf);
    for (const char* name : {"zero.wmf", "zero.emf"}) {
        TIEMetafile mf;
        ASSERT_NO_THROW(mf.LoadFromFile(Path(name))) << name;
        EXPECT_EQ(mf.Width(), 0) << name;
    }
}

// Damaged files are refused with the reason, before any library plays them.
TEST_F(MetafileFiles, DamagedFilesRaiseInvalidGraphic)
{
    ASSERT_TRUE(WriteWmfFixture(Path("w.wmf")));
    ASSERT_TRUE(WriteEmfFixture(Path("e.emf")));
    const std::string wmf = ReadWhole(Path("w.wmf")), emf = ReadWhole(Path("e.emf"));
    auto patched = [](std::string s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s[at + size_t(i)] = char(v >> (8 * i));
        return s;
    };
    const size_t firstWmfRecord = 22 + 18;
    struct Case {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "not a metafile at all, just some words"},
        {"wmf cut in its header", wmf.substr(0, 30)},
        {"wmf cut in a record", wmf.substr(0, wmf.size() - 20)},
        {"wmf without its end record", wmf.substr(0, wmf.size() - 6)},
        {"wmf record of 2^32-1 words", patched(wmf, firstWmfRecord, 0xFFFFFFFF)},
        {"wmf record of 0 words", patched(wmf, firstWmfRecord, 0)},
        {"emf cut in a record", emf.substr(0, emf.size() - 30)},
        {"emf header larger than the file", patched(emf, 4, 0x7FFFFFF0)},
        {"emf record size not a multiple of 4", patched(emf, size_t(GetLE32At(emf, 4)) + 4, 13)},
        {"emf record running past the end", patched(emf, size_t(GetLE32At(emf, 4)) + 4, 0x10000000)},
        {"emf record of size 0", patched(emf, size_t(GetLE32At(emf, 4)) + 4, 0)},
    };
    for (const Case& c : cases) {
        WriteWhole(Path("bad"), c.Bytes);
        TIEMetafile mf;
        EXPECT_THROW(mf.LoadFromFile(Path("bad")), EInvalidGraphic) << c.Name;
    }
}

QImage Played(const TIEMetafile& mf, int w, int h, QColor Background)
{
    QImage img(w, h, QImage::Format_BGR888);
    img.fill(Background);
    mf.Draw(img.bits(), int32_t(img.bytesPerLine()), w, h, w, h);
    return img;
}

// Both kinds put the fixture's shapes in their places and colours, over the
// pixels that were there (the background stays where nothing is drawn).
TEST_F(MetafileFiles, PlaysShapesInPlace)
{
    ASSERT_TRUE(WriteWmfFixture(Path("f.wmf")));
    ASSERT_TRUE(WriteEmfFixture(Path("f.emf")));
    // A header whose largest-record field asks for 3.6 GB plays the same:
    // the field is not what the player allocates by.
    std::string huge = ReadWhole(Path("f.wmf"));
    ASSERT_EQ(GetLE32At(huge, 0), 0x9AC6CDD7u);
    huge.replace(22 + 12, 4, std::string("\x00\x00\x00\x6C", 4));
    WriteWhole(Path("huge.wmf"), huge);
    for (const char* name : {"f.wmf", "f.emf", "huge.wmf"}) {
        TIEMetafile mf;
        mf.LoadFromFile(Path(name));
        for (const auto& [w, h] : {std::pair{1000, 500}, std::pair{400, 200}}) {
            const QImage img = Played(mf, w, h, QColor(3, 2, 1));
            auto at = [&](int x, int y) { return img.pixelColor(x * w / 1000, y * h / 500); };
            EXPECT_EQ(at(200, 150), QColor(220, 30, 30)) << name << " " << w << ": rectangle";
            EXPECT_EQ(at(600, 180), QColor(30, 160, 60)) << name << " " << w << ": ellipse";
            EXPECT_EQ(at(875, 250), QColor(20, 40, 220)) << name << " " << w << ": line";
            EXPECT_EQ(at(50, 150), QColor(0, 0, 0)) << name << " " << w << ": rectangle frame";
            EXPECT_EQ(at(10, 10), QColor(3, 2, 1)) << name << " " << w << ": background";
            EXPECT_EQ(at(600, 30), QColor(3, 2, 1)) << name << " " << w << ": background";
            // The text: some purple in the word's box, none outside it.
            int purple = 0;
            for (int y = 340 * h / 500; y < 440 * h / 500; ++y)
                for (int x = 60 * w / 1000; x < 400 * w / 1000; ++x)
                    purple += img.pixelColor(x, y) == QColor(90, 0, 140);
            EXPECT_GT(purple, 200 * w / 1000) << name << " " << w << ": text";
        }
    }
}

} // namespace

namespace {

std::string LE16s(int v)
{
    return {char(v & 255), char((v >> 8) & 255)};
}
std::string LE32s(uint32_t v)
{
    return LE16s(int(v & 0xFFFF)) + LE16s(int(v >> 16));
}

struct TWmfRecord {
    uint16_t Function;
    std::vector<int> Params;
};

// A classic metafile of the given records in a placeable frame of 100 x 100
// units at 96 an inch: 100 x 100 pixels.
std::string Wmf(const std::vector<TWmfRecord>& Records)
{
    std::string body;
    uint32_t largest = 3;
    for (const TWmfRecord& r : Records) {
        const uint32_t words = 3 + uint32_t(r.Params.size());
        largest = std::max(largest, words);
        body += LE32s(words) + LE16s(r.Function);
        for (int p : r.Params)
            body += LE16s(p);
    }
    body += LE32s(3) + LE16s(0);
    const uint32_t total = uint32_t(18 + body.size()) / 2;
    std::string placeable = LE32s(0x9AC6CDD7) + LE16s(0) + LE16s(0) + LE16s(0) + LE16s(100) + LE16s(100) +
                            LE16s(96) + LE32s(0);
    int sum = 0;
    for (size_t i = 0; i < 20; i += 2)
        sum ^= uint8_t(placeable[i]) | uint8_t(placeable[i + 1]) << 8;
    placeable += LE16s(sum);
    return placeable + LE16s(1) + LE16s(9) + LE16s(0x300) + LE32s(total) + LE16s(4) + LE32s(largest) + LE16s(0) +
           body;
}

// A red brush and no pen, in a y-down window of 100 x 100 unless Window
// says otherwise (origin x, y, extent x, y).
std::vector<TWmfRecord> RedNoPen(std::array<int, 4> Window = {0, 0, 100, 100})
{
    return {
        {0x0103, {8}},                              // SetMapMode(MM_ANISOTROPIC)
        {0x020B, {Window[1], Window[0]}},           // SetWindowOrg
        {0x020C, {Window[3], Window[2]}},           // SetWindowExt
        {0x02FC, {0, 0x00FF, 0, 0}},                // CreateBrushIndirect: solid red
        {0x012D, {0}},                              // SelectObject
        {0x02FA, {5, 0, 0, 0, 0}},                  // CreatePenIndirect: PS_NULL
        {0x012D, {1}},                              // SelectObject
    };
}

QImage PlayedBytes(const std::string& Path, const std::string& Bytes)
{
    WriteWhole(Path, Bytes);
    TIEMetafile mf;
    mf.LoadFromFile(Path);
    return Played(mf, 100, 100, QColor(255, 255, 255));
}

} // namespace

// Arcs, pies and chords run counter-clockwise from the start radial to the
// end radial; a y-up window (negative extent) flips the mapping.
TEST_F(MetafileFiles, ArcsRunCounterClockwiseAndNegativeExtentsFlip)
{
    const QColor red(255, 0, 0), white(255, 255, 255);
    struct Case {
        const char* Name;
        std::array<int, 4> Window;
        TWmfRecord Shape;
        std::vector<std::pair<QPoint, QColor>> Expected;
    } cases[] = {
        // From east to north: the top-right quarter.
        {"pie east to north", {0, 0, 100, 100}, {0x081A, {10, 50, 50, 90, 90, 90, 10, 10}},
         {{{70, 30}, red}, {{30, 30}, white}, {{30, 70}, white}, {{70, 70}, white}}},
        // From north to east: three quarters, all but the top-right one.
        {"pie north to east", {0, 0, 100, 100}, {0x081A, {50, 90, 10, 50, 90, 90, 10, 10}},
         {{{70, 30}, white}, {{30, 30}, red}, {{30, 70}, red}, {{70, 70}, red}}},
        // A chord from west to south closes over the bottom-left.
        {"chord west to south", {0, 0, 100, 100}, {0x0830, {90, 50, 50, 10, 90, 90, 10, 10}},
         {{{25, 75}, red}, {{75, 25}, white}}},
        // A y-up window: logical (10, 90)-(40, 60) is the top-left square.
        {"rectangle in a y-up window", {0, 100, 100, -100}, {0x041B, {60, 40, 90, 10}},
         {{{25, 25}, red}, {{25, 75}, white}, {{75, 25}, white}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TWmfRecord> records = RedNoPen(c.Window);
        records.push_back(c.Shape);
        const QImage img = PlayedBytes(Path("shape.wmf"), Wmf(records));
        for (const auto& [at, colour] : c.Expected)
            EXPECT_EQ(img.pixelColor(at), colour) << at.x() << "," << at.y();
    }
}

namespace {

// An enhanced metafile of the given records (type, then the rest of the
// record as 32-bit values) on a 100 x 100 frame.
std::string Emf(const std::vector<std::vector<uint32_t>>& Records)
{
    std::string body;
    for (const auto& r : Records) {
        body += LE32s(r[0]) + LE32s(uint32_t(4 * (r.size() + 1)));
        for (size_t i = 1; i < r.size(); ++i)
            body += LE32s(r[i]);
    }
    body += LE32s(14) + LE32s(20) + LE32s(0) + LE32s(16) + LE32s(20);  // end record
    const uint32_t bytes = uint32_t(88 + body.size());
    std::string h = LE32s(1) + LE32s(88);
    for (uint32_t v : {0u, 0u, 99u, 99u, 0u, 0u, 2645u, 2645u})
        h += LE32s(v);
    h += LE32s(0x464D4520) + LE32s(0x10000) + LE32s(bytes) + LE32s(uint32_t(Records.size() + 2)) + LE16s(1) +
         LE16s(0) + LE32s(0) + LE32s(0) + LE32s(0) + LE32s(1000) + LE32s(1000) + LE32s(264) + LE32s(264);
    return h + body;
}

} // namespace

// A drawing whose records give no finite position fails with the reason
// instead of playing as an empty picture.
TEST_F(MetafileFiles, EnhancedDrawingAtNoFinitePositionFails)
{
    const std::vector<uint32_t> rectangle = {43, 10, 10, 90, 90};
    const std::vector<uint32_t> brush = {39, 1, 0, 0x0000FF, 0};  // EMR_CREATEBRUSHINDIRECT: solid red
    const std::vector<uint32_t> select = {37, 1};
    // A plain rectangle plays.
    WriteWhole(Path("plain.emf"), Emf({brush, select, rectangle}));
    TIEMetafile plain;
    plain.LoadFromFile(Path("plain.emf"));
    EXPECT_EQ(Played(plain, 100, 100, QColor(255, 255, 255)).pixelColor(50, 50), QColor(255, 0, 0));

    const uint32_t nan = 0x7FC00000;
    struct Case {
        const char* Name;
        std::vector<std::vector<uint32_t>> Records;
    } cases[] = {
        {"window of no extent", {{17, 8}, {9, 0, 0}, {11, 100, 100}, brush, select, rectangle}},
        {"transform of NaN", {{35, nan, nan, nan, nan, nan, nan}, brush, select, rectangle}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteWhole(Path("bad.emf"), Emf(c.Records));
        TIEMetafile mf;
        mf.LoadFromFile(Path("bad.emf"));
        EXPECT_THROW(Played(mf, 100, 100, QColor(255, 255, 255)), EInvalidGraphic);
    }
}
