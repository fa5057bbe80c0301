// The codecs' input context: reads past the end, the size check's overflow
// and its bound by the stream.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "imaging/codecs/iereadcontext.h"
#include "imaging/core/iedefs.h"
#include "platform/base/Streams.h"

namespace {

std::string Digits(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += char('0' + i % 10);
    return s;
}

}  // namespace

TEST(ReadContext, ReadsPastTheEndGiveZerosAndTheShortFlag)
{
    // Without a buffer, through a small one and through the usual one: the
    // same bytes, whichever way a read is served.
    for (int32_t buffer : {0, 3, TIEReadContext::DefaultBuffer}) {
        SCOPED_TRACE(buffer);
        TStringStream s(Digits(20));
        s.SetPosition(2);
        {
            TIEReadContext in(s, nullptr, buffer, 12);  // a window of bytes 2 .. 11
            EXPECT_EQ(in.Left(), 10);
            EXPECT_EQ(in.Byte(), '2');
            char b[4];
            EXPECT_EQ(in.Read(b, 4), 4);
            EXPECT_EQ(std::string(b, 4), "3456");
            EXPECT_FALSE(in.Short());
            EXPECT_TRUE(in.ReadAt(10, b, 2));
            EXPECT_EQ(std::string(b, 2), "01");
            EXPECT_FALSE(in.ReadAt(11, b, 2));
            in.Seek(7, soBeginning);
            char tail[8];
            EXPECT_EQ(in.Read(tail, 8), 5);  // 7 .. 11, then the end of the window
            EXPECT_EQ(std::string(tail, 8), std::string("78901") + std::string(3, '\0'));
            EXPECT_TRUE(in.Short());
            EXPECT_EQ(in.Left(), 0);
            EXPECT_EQ(in.Byte(), 0);
            uint8_t next = 1;
            EXPECT_FALSE(in.Next(next));
            in.Seek(4, soBeginning);
            in.Skip(3);
            EXPECT_EQ(in.Pos(), 7);
            in.Seek(100, soBeginning);
            EXPECT_EQ(in.Pos(), 12);
        }
        // The source is left right after the last byte taken.
        EXPECT_EQ(s.Position(), 12);
    }
}

TEST(ReadContext, SkipPastCopiesTheBytesBefore)
{
    TStringStream s(std::string(10000, 'a') + "\xFF" + "bc");
    TStringStream copy;
    TIEReadContext in(s, nullptr, 4096);
    ASSERT_TRUE(in.SkipPast(0xFF, &copy));
    EXPECT_EQ(copy.DataString(), std::string(10000, 'a'));
    EXPECT_EQ(in.Byte(), 'b');
    EXPECT_FALSE(in.SkipPast(0xFF));
    EXPECT_EQ(in.Left(), 0);
}

TEST(ReadContext, SizeCheckCatchesOverflowAndKeepsToTheStream)
{
    TStringStream s(std::string(1000, 'x'));
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    TIEReadContext in(s, &progress);
    // The allowance lets small pictures through whatever the stream holds.
    const uint64_t allowance = uint64_t(1) << 20;
    struct TCase {
        uint64_t W, H, Bpp, Ratio;
        int64_t Stored;
        bool Fits;
    } cases[] = {
        {1000, 1, 1, 1, -1, true},
        {1000 + allowance, 1, 1, 1, -1, true},
        {1001 + allowance, 1, 1, 1, -1, false},
        {2000 + allowance, 1, 1, 2, -1, true},
        {2001 + allowance, 1, 1, 2, -1, false},
        {100 + allowance, 1, 1, 1, 100, true},
        {101 + allowance, 1, 1, 1, 100, false},
        {uint64_t(1) << 40, 1, 1, 0, -1, true},  // no bound from the format: only overflow
        {uint64_t(1) << 32, uint64_t(1) << 32, 1, 0, -1, false},
        {uint64_t(1) << 31, uint64_t(1) << 31, 4, 0, -1, false},
        {UINT64_MAX, 1, 1, 1, -1, false},
        {3, 5, 0, 1, -1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " x " << c.Bpp << " ratio " << c.Ratio);
        EXPECT_EQ(in.Fits(c.W, c.H, c.Bpp, c.Ratio, c.Stored), c.Fits);
        EXPECT_FALSE(abort.load());
    }

    EXPECT_EQ(in.Reason(), nullptr);
    EXPECT_FALSE(in.CheckSize(uint64_t(1) << 32, uint64_t(1) << 32, 3, 0));
    EXPECT_TRUE(abort.load());
    EXPECT_STREQ(in.Reason(), "image size overflows");
    EXPECT_STREQ(IELastReadFailure(), "image size overflows");

    abort = false;
    EXPECT_FALSE(in.CheckSize(4096, 4000, 3, 2));
    EXPECT_TRUE(abort.load());
    EXPECT_STREQ(in.Reason(), "image larger than its data");
}
