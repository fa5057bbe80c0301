// Hidden data: the bit layout, capacity, round trips at capacity, refusal
// of blocks that do not fit and of hostile headers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc.h"
#include "tests/imaging/proc/proc_op_fixture.h"

namespace {

class HiddenTest : public ProcOpTest {
protected:
    // A w x h image of varied levels, 255 and odd ones included.
    void Carrier(int w, int h)
    {
        image.Allocate(w, h, ie24RGB);
        for (int y = 0; y < h; ++y) {
            auto* p = static_cast<uint8_t*>(image.GetScanLine(y));
            for (int k = 0; k < 3 * w; ++k)
                p[k] = uint8_t((k * 37 + y * 101) % 256 == 0 ? 255 : (k * 37 + y * 101) % 256);
        }
    }
    // Carrier byte k (rows from the top, width x 3 bytes a row).
    uint8_t& At(int64_t k)
    {
        const int64_t row = 3 * int64_t(image.GetWidth());
        return static_cast<uint8_t*>(image.GetScanLine(int32_t(k / row)))[k % row];
    }
    // Writes stream bytes into the lowest bits directly, as another program might.
    void Plant(const std::vector<uint8_t>& stream)
    {
        for (size_t j = 0; j < stream.size(); ++j)
            for (int b = 0; b < 8; ++b) {
                uint8_t& c = At(int64_t(8 * j + b));
                c = uint8_t((c & ~1) | ((stream[j] >> b) & 1));
            }
    }
    static std::vector<uint8_t> Header(int32_t size)
    {
        const uint32_t u = uint32_t(size);
        return {0, 0, 0, 0, uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    }
};

TEST_F(HiddenTest, LayoutOfABC)
{
    Carrier(100, 100);
    EXPECT_EQ(proc.GetHiddenDataSpace(), 3742);
    TIEBitmap before;
    before.Assign(&image);
    ASSERT_EQ(proc.WriteHiddenText("abc"), 3);
    EXPECT_EQ(proc.GetUndoCaptions(0), "WriteHiddenData");
    const uint8_t stream[11] = {0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
    for (int k = 0; k < 88; ++k)
        ASSERT_EQ(At(k) & 1, (stream[k / 8] >> (k % 8)) & 1) << k;
    // Every channel moves by at most 1; a 255 carrying 0 becomes 254.
    int moved255 = 0;
    for (int y = 0; y < 100; ++y)
        for (int k = 0; k < 300; ++k) {
            const int old = static_cast<uint8_t*>(before.GetScanLine(y))[k];
            const int now = static_cast<uint8_t*>(image.GetScanLine(y))[k];
            ASSERT_LE(std::abs(now - old), 1);
            if (old == 255 && now == 254)
                ++moved255;
        }
    EXPECT_GT(moved255, 0);
    EXPECT_EQ(proc.ReadHiddenText(), "abc");
    EXPECT_EQ(proc.ReadHiddenData(nullptr, 0), 3);
    char two[2] = {'x', 'x'};
    EXPECT_EQ(proc.ReadHiddenData(two, 2), 3);  // up to the buffer's size
    EXPECT_EQ(std::string(two, 2), "ab");
    // Size -1 spoils the header: the image holds nothing.
    EXPECT_EQ(proc.WriteHiddenData(nullptr, -1), -1);
    EXPECT_EQ(proc.ReadHiddenText(), "");
    EXPECT_EQ(proc.ReadHiddenData(nullptr, 0), 0);
}

TEST_F(HiddenTest, RoundTripsAtCapacityAndRefusesOneByteMore)
{
    Carrier(41, 23);  // (41 x 23 x 3) div 8 - 8 = 345
    const int32_t space = proc.GetHiddenDataSpace();
    ASSERT_EQ(space, 345);
    std::vector<uint8_t> binary(static_cast<size_t>(space));
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = uint8_t(i * 131 + 7);
    binary[0] = 0;
    ASSERT_EQ(proc.WriteHiddenData(binary.data(), space), space);
    std::vector<uint8_t> back(size_t(space), 0xEE);
    ASSERT_EQ(proc.ReadHiddenData(back.data(), space), space);
    EXPECT_EQ(back, binary);
    std::string text(size_t(space), 'q');
    text[7] = '\n';
    ASSERT_EQ(proc.WriteHiddenText(text), space);
    EXPECT_EQ(proc.ReadHiddenText(), text);

    // One byte more is refused whole: nothing written, no undo entry, no event.
    TIEBitmap before;
    before.Assign(&image);
    const int undo = proc.GetUndoCount(), events = finished;
    std::vector<uint8_t> over(size_t(space) + 1, 0x5A);
    EXPECT_EQ(proc.WriteHiddenData(over.data(), space + 1), 0);
    EXPECT_EQ(proc.WriteHiddenData(over.data(), 2000000000), 0);
    EXPECT_EQ(proc.WriteHiddenData(over.data(), -2), 0);
    EXPECT_EQ(proc.GetUndoCount(), undo);
    EXPECT_EQ(finished, events);
    for (int y = 0; y < 23; ++y)
        ASSERT_EQ(std::memcmp(before.GetScanLine(y), image.GetScanLine(y), 41 * 3), 0);
    EXPECT_EQ(proc.ReadHiddenText(), text);
    // Clearing leaves an empty header.
    proc.ClearHiddenText();
    EXPECT_EQ(proc.ReadHiddenData(nullptr, 0), 0);
    EXPECT_EQ(proc.ReadHiddenText(), "");
}

TEST_F(HiddenTest, HostileHeadersHoldNothing)
{
    Carrier(30, 30);  // space 329
    struct Case {
        int32_t size;
        int32_t read;
    } cases[] = {{-1, 0}, {-5, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}, {2700, 0}, {330, 0}, {329, 329}, {0, 0}};
    for (const Case& c : cases) {
        Plant(Header(c.size));
        std::vector<uint8_t> buffer(400, 0xEE);
        EXPECT_EQ(proc.ReadHiddenData(buffer.data(), int32_t(buffer.size())), c.read) << c.size;
        EXPECT_EQ(buffer[329], 0xEE) << "nothing past the capacity is written";
        EXPECT_EQ(proc.ReadHiddenText().size(), size_t(c.read)) << c.size;
    }
    // A header without the zero marker is none.
    std::vector<uint8_t> h = Header(3);
    h[2] = 1;
    Plant(h);
    EXPECT_EQ(proc.ReadHiddenData(nullptr, 0), 0);
}

TEST_F(HiddenTest, SmallAndOtherFormats)
{
    // Too small for the header: no space, and writes are refused.
    Carrier(4, 4);
    EXPECT_EQ(proc.GetHiddenDataSpace(), 0);
    EXPECT_EQ(proc.WriteHiddenText(""), 0);
    EXPECT_EQ(proc.ReadHiddenText(), "");
    proc.ClearHiddenText();
    // A grey image is made 24-bit first.
    image.Allocate(20, 20, ie8g);
    image.Fill(128);
    EXPECT_EQ(proc.WriteHiddenText("grey"), 4);
    EXPECT_EQ(image.GetPixelFormat(), ie24RGB);
    EXPECT_EQ(proc.ReadHiddenText(), "grey");
    // Without conversion a grey image carries nothing, and the refused write
    // leaves nothing to undo.
    image.Allocate(20, 20, ie8g);
    proc.SetAutoConvertFormat(false);
    proc.SetAutoUndo(true);
    const int32_t undo = proc.GetUndoCount();
    EXPECT_EQ(proc.WriteHiddenText("x"), 0);
    EXPECT_EQ(proc.GetUndoCount(), undo);
    EXPECT_EQ(proc.GetHiddenDataSpace(), 0);
    EXPECT_EQ(proc.ReadHiddenData(nullptr, 0), 0);
}

}  // namespace
