/*
 * Tests the marker list, a list of typed byte segments, for index-checked access and a 65535-byte
 * limit on each segment's data. It also covers deep copying and a stream form whose loader must
 * reject counts and lengths that the bytes cannot back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/iemarkers.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

namespace {

std::string Data(const TIEMarkerList& list, int32_t i)
{
    // Copies a marker's bytes into a string using its stored length, so zero bytes inside the data
    // are kept.
    return std::string(static_cast<const char*>(list.GetMarkerData(i)), size_t(list.GetMarkerLength(i)));
}

}  // namespace

TEST(Markers, ListOperations)
{
    TIEMarkerList list;
    list.AddMarker(0xFE, "comment", 7);
    list.AddMarker(0xE1, "Exif", 4);
    // InsertMarker takes index, data, type and length in that order, unlike AddMarker.
    list.InsertMarker(0, "JFIF", 0xE0, 4);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.IndexOf(0xE1), 2);
    EXPECT_EQ(list.IndexOf(0xED), -1);
    EXPECT_EQ(Data(list, 1), "comment");

    list.SetMarker(1, 0xE2, "icc", 3);
    EXPECT_EQ(list.GetMarkerType(1), 0xE2);
    // SetMarker replaced the type as well as the data, so no 0xFE marker is left.
    EXPECT_EQ(list.IndexOf(0xFE), -1);
    TMemoryStream* s = list.GetMarkerStream(1);
    s->SetPosition(2);
    // Asking for the stream again gives one at position 0, whatever was done to the earlier one.
    EXPECT_EQ(list.GetMarkerStream(1)->Position(), 0);
    EXPECT_EQ(s->Size(), 3);

    // A null pointer with length 0 makes an empty marker.
    list.AddMarker(0xE3, nullptr, 0);
    EXPECT_EQ(list.GetMarkerLength(3), 0);
    list.DeleteMarker(0);
    EXPECT_EQ(list.GetMarkerType(0), 0xE2);

    // After the delete three markers remain, so index 3 is out of range.
    EXPECT_THROW(list.GetMarkerType(3), EListError);
    EXPECT_THROW(list.DeleteMarker(-1), EListError);
    EXPECT_THROW(list.InsertMarker(4, "x", 0xFE, 1), EListError);
    // A segment's data cannot exceed 16 bits of length.
    const std::vector<char> big(65536, 'b');
    EXPECT_THROW(list.AddMarker(0xFE, big.data(), 65536), EInvalidArgument);
    EXPECT_THROW(list.AddMarker(0xFE, big.data(), -1), EInvalidArgument);
    list.AddMarker(0xFE, big.data(), 65535);
    EXPECT_EQ(list.GetMarkerLength(3), 65535);

    TIEMarkerList copy;
    copy.AddMarker(0xE5, "old", 3);
    // Assign replaces the copy's old marker with copies of the source's data; clearing the source
    // afterwards leaves them intact.
    copy.Assign(&list);
    list.Clear();
    ASSERT_EQ(copy.GetCount(), 4);
    EXPECT_EQ(Data(copy, 1), "Exif");
    EXPECT_NE(copy.GetMarkerData(1), nullptr);
    copy.Assign(nullptr);
    EXPECT_EQ(copy.GetCount(), 4);
}

TEST(Markers, StreamForm)
{
    TIEMarkerList list;
    list.AddMarker(0xFE, "hi", 2);
    list.AddMarker(0xE0, nullptr, 0);
    TMemoryStream s;
    list.SaveToStream(s);
    const uint8_t* m = static_cast<const uint8_t*>(s.Memory());
    EXPECT_EQ(std::vector<uint8_t>(m, m + s.Size()),
              (std::vector<uint8_t>{0, 2, 0, 0, 0, 0xFE, 2, 0, 0, 0, 'h', 'i', 0xE0, 0, 0, 0, 0}));
    s.SetPosition(0);
    TIEMarkerList back;
    back.AddMarker(0xE9, "replaced", 8);
    back.LoadFromStream(s);
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(Data(back, 0), "hi");
    EXPECT_EQ(back.GetMarkerType(1), 0xE0);
    EXPECT_EQ(back.GetMarkerLength(1), 0);
}

TEST(Markers, HostileStreamsRaiseReadErrors)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"negative count", std::string("\0\xFF\xFF\xFF\xFF", 5)},
        {"count beyond the bytes", std::string("\0\0\0\0\x01", 5)},
        {"negative length", std::string("\0\x01\0\0\0\xFE\xFF\xFF\xFF\xFF", 10)},
        {"length beyond the bytes", std::string("\0\x01\0\0\0\xFE\x05\0\0\0abcd", 14)},
        {"cut short", std::string("\0\x01\0", 3)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Each case is a stream that is malformed in one way, read through a string-backed stream.
        TStringStream s(bytes);
        TIEMarkerList list;
        EXPECT_THROW(list.LoadFromStream(s), EReadError);
    }
}
