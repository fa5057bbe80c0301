/*
 * Checks SafeStreamWrite's sticky abort flag, IEStrToFloatDef under both decimal separators, the
 * emulated system version queries, and 64-bit add, compare and multiply on 32-bit halves.
 * StrToFloatDef switches the process-wide format settings for each parameter and restores them
 * afterwards.
 */
#include "imaging/core/ieutils_misc.h"

#include <gtest/gtest.h>

#include "platform/base/NumberText.h"
#include "platform/base/Streams.h"

namespace {

// Accepts at most `room` bytes in all, like a disk that fills up.
class TLimitedStream : public TMemoryStream {
public:
    explicit TLimitedStream(int64_t room) : FRoom(room) {}
    int64_t Write(const void* Buffer, int64_t Count) override
    {
        // A write is clipped to the room left, so the caller sees a short count once the room runs
        // out.
        int64_t n = Count < FRoom ? Count : FRoom;
        FRoom -= n;
        return TMemoryStream::Write(Buffer, n);
    }
    void Grow(int64_t more) { FRoom += more; }

private:
    int64_t FRoom;
};

TEST(MiscFunctions, SafeStreamWriteKeepsTheAbortFlag)
{
    const char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    TLimitedStream s(10);
    bool aborting = false;
    // The first 8 bytes fit into the room of 10.
    SafeStreamWrite(s, aborting, data, 8);
    EXPECT_FALSE(aborting);
    SafeStreamWrite(s, aborting, data, 8);  // only 2 of 8 fit
    EXPECT_TRUE(aborting);
    s.Grow(100);
    SafeStreamWrite(s, aborting, data, 8);
    EXPECT_TRUE(aborting) << "a later good write must not clear the flag";
    // 8 + 2 + 8 = 18: the third write still reached the stream even though the flag was already
    // set.
    EXPECT_EQ(s.Size(), 18);
}

class StrToFloatDef : public ::testing::TestWithParam<char> {
protected:
    void SetUp() override
    {
        // The global settings are saved, and the thousand separator is set to whichever of '.' and
        // ',' is not the decimal one. TearDown puts the saved settings back for later tests.
        FSaved = FormatSettings();
        FormatSettings().DecimalSeparator = GetParam();
        FormatSettings().ThousandSeparator = GetParam() == ',' ? '.' : ',';
    }
    void TearDown() override { FormatSettings() = FSaved; }

private:
    TFormatSettings FSaved;
};

TEST_P(StrToFloatDef, ReadsEitherSeparator)
{
    const std::pair<const char*, double> cases[] = {
        {"1,5", 1.5}, {"1.5", 1.5}, {"-0.25", -0.25}, {"3", 3}, {" 2,5 ", 2.5},
        {"", -7},     {"x", -7},    {"1.2.3", -7},    {"1,2,3", -7}, {"1,5e2", 150},
    };
    // Either character is accepted as the decimal point, spaces around the text are ignored, and
    // more than one separator gives the default -7.
    for (auto [text, value] : cases)
        EXPECT_DOUBLE_EQ(IEStrToFloatDef(text, -7), value) << '"' << text << "\" with " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Separators, StrToFloatDef, ::testing::Values('.', ','));

TEST(MiscFunctions, EmulatedSystemVersion)
{
    EXPECT_TRUE(IEIs_XP());
    EXPECT_TRUE(IEIs_Win2000_ME_XP());
    EXPECT_FALSE(IEIs_98());
}

TEST(MiscFunctions, Arithmetic64)
{
    struct Row {
        uint32_t al, ah, bl, bh, rl, rh;
        bool carry;
    };
    // Each row is a = ah:al plus b = bh:bl, with the expected 64-bit result rh:rl and the carry
    // out of bit 63. The last row adds 2^63 twice, giving 0 with a carry.
    const Row rows[] = {
        {0xFFFFFFFF, 0xFFFFFFFF, 1, 0, 0, 0, true},
        {0xFFFFFFFF, 0, 1, 0, 0, 1, false},  // carry into the high half
        {5, 7, 10, 20, 15, 27, false},
        {0, 0x80000000, 0, 0x80000000, 0, 0, true},
    };
    for (const Row& r : rows) {
        uint32_t lo = 123, hi = 456;
        EXPECT_EQ(IEAdd64(r.al, r.ah, r.bl, r.bh, lo, hi), r.carry);
        EXPECT_EQ(lo, r.rl);
        EXPECT_EQ(hi, r.rh);
    }

    EXPECT_FALSE(IEGreater64(7, 9, 7, 9));
    // The high halves decide first: 0x1_00000000 is greater than 0x0_FFFFFFFF.
    EXPECT_TRUE(IEGreater64(0, 1, 0xFFFFFFFF, 0));
    EXPECT_FALSE(IEGreater64(0xFFFFFFFF, 0, 0, 1));
    EXPECT_TRUE(IEGreater64(8, 9, 7, 9));

    uint32_t lo, hi;
    // (2^32 - 1)^2 = 2^64 - 2^33 + 1, so the high half is 0xFFFFFFFE and the low half is 1.
    IEMul64(0xFFFFFFFF, 0xFFFFFFFF, lo, hi);
    EXPECT_EQ(lo, 1u);
    EXPECT_EQ(hi, 0xFFFFFFFEu);
    IEMul64(0x10000, 0x10000, lo, hi);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 1u);
}

}  // namespace
