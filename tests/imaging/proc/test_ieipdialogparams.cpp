/*
 * Checks the dialog parameter block byte for byte: a new object must save a fixed 221-byte block,
 * and each key set by text must change only its own field and read back in a known text form.
 * Local helpers turn a saved block into hex text, so a mismatch shows where the bytes differ.
 * Further cases cover kernel keys that must be refused, doubles read under a comma decimal
 * separator, and loads from streams and files, including a stream shorter than the block.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "imaging/proc/ieipdialogparams.h"
#include "platform/base/Exceptions.h"
#include "platform/base/NumberText.h"
#include "platform/base/Streams.h"

namespace {

std::string Hex(const std::string& bytes)
{
    // Two lowercase digits per byte, high nibble first; iterating as unsigned char keeps the shift
    // and mask within 0..15.
    static const char* digits = "0123456789abcdef";
    std::string h;
    for (unsigned char c : bytes)
        h += digits[c >> 4], h += digits[c & 15];
    return h;
}

std::string Saved(const TIPDialogParams& p)
{
    // The stream starts empty, so DataString returns exactly the bytes SaveToStream wrote.
    TStringStream s{std::string()};
    p.SaveToStream(s);
    return s.DataString();
}

// The block of a new object, written out from the field table by hand.
const std::string kNewBlock =
    "0000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000001000000"
    "0000000000000000000000000000000000000000000000ffffff000000ffffff"
    "00000000000000009600000096000000ffffff00000000000100000000000000"
    "000000009600000096000000333333333333fb3f010000000a0000000a000000"
    "0000000000000000000000000100000000000000000000000000000000000000"
    "0000f03f0100000004000000ffffffffffffffffffffffffffffffff01";

}  // namespace

TEST(IPDialogParams, NewObjectWritesTheGoldenBlock)
{
    TIPDialogParams p;
    const std::string block = Saved(p);
    // The size is checked before the hex comparison, so a wrong length gives its own failure
    // instead of a long hex diff.
    ASSERT_EQ(block.size(), 221u);
    EXPECT_EQ(Hex(block), kNewBlock);
}

// Each key lands at its offset in the block with its text form.
TEST(IPDialogParams, KeysOffsetsAndTextForms)
{
    struct Case {
        const char* key;
        const char* value;
        size_t offset;
        const char* bytes;  // hex of the field after the set
        const char* text;   // GetProperty afterwards
    };
    // Unparsable numbers behave differently: "x" for an integer gives 0, and "nonsense" for
    // LENS_REF keeps the default 1.7. Booleans take "true" and "t" as 1 and "f", "0" and "yes" as
    // 0. Triples fill empty parts with 0 and cap values at 255; their bytes appear in reverse
    // order of the text. Kernel keys fit the offsets as row times 3 plus column: "21" is entry 7,
    // at 44 + 4 * 7. The last case shows control characters in the key and value being skipped.
    const Case cases[] = {
        {"CONTRAST_CONTRAST", "-3", 0, "fdffffff", "-3"},
        {"hsl_l", "7", 28, "07000000", "7"},
        {"RGB_B", "x", 40, "00000000", "0"},
        {"USERFILTER_VALUES21", "-2", 44 + 4 * 7, "feffffff", "-2"},
        {"USERFILTER_VALUES", "5", 44, "05000000", "5"},
        {"USERFILTER_VALUESx2", "6", 44 + 8, "06000000", "6"},
        {"USERFILTER_DIVISOR", "9", 80, "09000000", "9"},
        {"EQUALIZATION_THRESHOLDUP", "1,2,3", 87, "030201", "1,2,3"},
        {"EQUALIZATION_EQDOWN", "10,,300", 90, "ff000a", "10,0,255"},
        {"BUMPMAP_COL", "255,0,128", 112, "8000ff", "255,0,128"},
        {"BUMPMAP_AUTO", "f", 120, "00", "0"},
        {"LENS_REF", "2.5", 140, "0000000000000440", "2.5"},
        {"LENS_REF", "nonsense", 140, "333333333333fb3f", "1.7"},
        {"LENS_AUTO", "0", 148, "00", "0"},
        {"WAVE_REFLECT", "true", 164, "01", "1"},
        {"WAVE_REFLECT", "yes", 164, "00", "0"},
        {"WAVE_REFLECT", "t", 164, "01", "1"},
        {"MORPH_WINSIZE", "3", 172, "03000000", "3"},
        {"ROTATE_ANGLE", "bad", 180, "0000000000000000", "0"},
        {"GAMMACORRECTION_VALUE", "0.5", 188, "000000000000e03f", "0.5"},
        {"SHARPEN_SIZE", "12", 200, "0c000000", "12"},
        {"FFT_BOTTOM", "40", 216, "28000000", "40"},
        {"FFT_GRAYSCALE", "0", 220, "00", "0"},
        {"wave_\x01phase", "\x02" "90", 160, "5a000000", "90"},
    };
    for (const Case& c : cases) {
        TIPDialogParams p;
        p.SetProperty(c.key, c.value);
        const std::string block = Hex(Saved(p));
        const size_t n = std::strlen(c.bytes);
        // The field's slice of the hex text starts at twice its byte offset, because each byte is
        // two hex digits.
        EXPECT_EQ(block.substr(2 * c.offset, n), c.bytes) << c.key << " = " << c.value;
        // Nothing else in the block moved.
        EXPECT_EQ(block.substr(0, 2 * c.offset) + block.substr(2 * c.offset + n),
                  kNewBlock.substr(0, 2 * c.offset) + kNewBlock.substr(2 * c.offset + n))
            << c.key;
        EXPECT_EQ(p.GetProperty(c.key), c.text) << c.key;
    }
}

TEST(IPDialogParams, NewObjectTextForms)
{
    TIPDialogParams p;
    // Keys are matched regardless of case, as the lowercase lookup shows.
    EXPECT_EQ(p.GetProperty("lens_ref"), "1.7");
    EXPECT_EQ(p.GetProperty("FFT_LEFT"), "-1");
    EXPECT_EQ(p.GetProperty("BUMPMAP_COL"), "255,255,255");
    EXPECT_EQ(p.GetProperty("USERFILTER_VALUES11"), "1");
    EXPECT_EQ(p.GetProperty("FFT_GRAYSCALE"), "1");
    EXPECT_EQ(p.GetProperty("NOSUCHKEY"), "INVALID PROPERTY");
}

// Kernel digits beyond 2 would address the fields after the kernel: they
// are no key, and setting them leaves the whole block alone.
TEST(IPDialogParams, KernelKeysOutsideTheKernelAreRefused)
{
    for (const char* key : {"USERFILTER_VALUES93", "USERFILTER_VALUES39", "USERFILTER_VALUES99", "NOSUCHKEY"}) {
        TIPDialogParams p;
        // The rows 9 and 3 would address bytes past the nine kernel entries; the whole block is
        // compared, so a write anywhere would fail the test.
        p.SetProperty(key, "-7");
        EXPECT_EQ(Hex(Saved(p)), kNewBlock) << key;
        EXPECT_EQ(p.GetProperty(key), "INVALID PROPERTY") << key;
    }
}

TEST(IPDialogParams, DoublesParseUnderACommaDecimalSeparator)
{
    // The separator is global, so the old settings are put back before any assertion can stop the
    // test.
    TFormatSettings& fs = FormatSettings();
    const TFormatSettings saved = fs;
    fs.DecimalSeparator = ',';
    TIPDialogParams p;
    p.SetProperty("ROTATE_ANGLE", "12,5");
    p.SetProperty("GAMMACORRECTION_VALUE", "2.25");
    fs = saved;
    EXPECT_DOUBLE_EQ(p.ROTATE_ANGLE, 12.5);
    EXPECT_DOUBLE_EQ(p.GAMMACORRECTION_VALUE, 2.25);
    // With the period separator restored, the text form uses a period again.
    EXPECT_EQ(p.GetProperty("ROTATE_ANGLE"), "12.5");
}

// Padding bytes survive a load and save, through a stream and a file.
TEST(IPDialogParams, StreamAndFileRoundTripsKeepEveryByte)
{
    std::string block(221, '\0');
    // The char cast wraps i * 37 + 11 modulo 256, so the bytes differ from one neighbour to the
    // next.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 37 + 11);
    // i & 1 is 0 at each of these even offsets, so each boolean byte is already in the 0-or-1 form
    // a save writes back.
    for (size_t i : {120u, 148u, 164u, 220u})  // the booleans as 0 or 1
        block[i] = static_cast<char>(i & 1);

    TIPDialogParams a;
    TStringStream in(block);
    a.LoadFromStream(in);
    EXPECT_EQ(Hex(Saved(a)), Hex(block));

    char name[] = "/tmp/ipdialogparamsXXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    a.SaveToFile(name);
    TIPDialogParams b;
    b.LoadFromFile(name);
    std::remove(name);
    EXPECT_EQ(Hex(Saved(b)), Hex(block));
    // A path below a regular file cannot be opened, and the load throws EFOpenError.
    EXPECT_THROW(b.LoadFromFile(std::string(name) + "/missing"), EFOpenError);
}

TEST(IPDialogParams, AShortStreamFillsOnlyTheLeadingBytes)
{
    TIPDialogParams p;
    p.SetProperty("FFT_GRAYSCALE", "0");
    p.SetProperty("LENS_REF", "3");
    // 144 bytes: everything up to the first half of LENS_REF.
    std::string head(144, '\x05');
    // Every other byte is 5; here a value of 1 is used, because a boolean byte is saved back as 0
    // or 1 and 5 would not round-trip.
    head[120] = 1;  // a boolean byte is written back as 0 or 1
    TStringStream in(head);
    p.LoadFromStream(in);
    const std::string block = Saved(p);
    EXPECT_EQ(block.substr(0, 144), head);
    TIPDialogParams expect;
    expect.SetProperty("FFT_GRAYSCALE", "0");
    expect.SetProperty("LENS_REF", "3");
    // The bytes after the short stream compare equal to an object given the same two sets, so
    // fields past the end keep the values they had before the load.
    EXPECT_EQ(Hex(block.substr(144)), Hex(Saved(expect).substr(144)));
    // Four 0x05 bytes read as one 32-bit field give 0x05050505.
    EXPECT_EQ(p.RGB_R, 0x05050505);
    EXPECT_EQ(p.BUMPMAP_WIDTH, 0x05050505);
}
