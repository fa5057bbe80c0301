/*
 * Exercises the integer, double and record lists, the growable byte array, the integer hash and
 * the length-prefixed string streaming helpers. Each test builds a fresh object, drives it with a
 * fixed sequence of calls and checks its contents and change flags after each step. Items copies
 * an integer list into a std::vector so that whole contents compare in one assertion. The
 * streaming tests build raw byte sequences with Bytes, feed them through TStringStream, and check
 * that malformed input throws EReadError and leaves the target string as it was.
 */
#include "imaging/core/ieutils_lists.h"
#include "imaging/core/ieutils_streams.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Strings.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Reads Count once per loop test and copies each item in index order, so an empty list gives an
// empty vector.
std::vector<int32_t> Items(const TIEIntegerList& l)
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < l.Count(); ++i)
        v.push_back(l.GetItem(i));
    return v;
}

TEST(IntegerList, AddInsertDeleteAndChanges)
{
    TIEIntegerList l;
    EXPECT_EQ(l.ItemSize(), 4);
    EXPECT_EQ(l.Add(5), 0);
    EXPECT_EQ(l.Add(7), 1);
    l.Insert(0, 3);
    EXPECT_EQ(Items(l), (std::vector<int32_t>{3, 5, 7}));
    // Add and Insert both set the ielItems bit and nothing else.
    EXPECT_EQ(l.Changed, ielItems);
    // With three items the valid indices are 0 to 2, so both calls fall outside the range and
    // remove nothing.
    l.Delete(-1);
    l.Delete(3);
    EXPECT_EQ(Items(l), (std::vector<int32_t>{3, 5, 7}));
    l.Insert(10, 9);  // past the end appends
    l.Insert(-1, 1);  // ignored
    EXPECT_EQ(Items(l), (std::vector<int32_t>{3, 5, 7, 9}));
    l.Delete(1);
    EXPECT_EQ(Items(l), (std::vector<int32_t>{3, 7, 9}));
    // IndexOf returns the position of the first match, or -1 when no item equals the value.
    EXPECT_EQ(l.IndexOf(9), 2);
    EXPECT_EQ(l.IndexOf(5), -1);
    l.SetItem(5, 1);  // ignored
    l.SetItem(0, 4);
    EXPECT_EQ(Items(l), (std::vector<int32_t>{4, 7, 9}));

    // The range is set just before Clear so that the check below shows Clear resets the range as
    // well as the items.
    l.SetRangeMax(10);
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.Changed, 0);
    EXPECT_EQ(l.RangeMax(), 0);
    EXPECT_EQ(l.ItemSize(), 4);
    // Changed is a bit set that each setter ORs into. Clear has just zeroed it, so ielItems is
    // absent from the result.
    l.SetRangeMin(1);
    l.SetCurrentValue(2);
    EXPECT_EQ(l.Changed, ielRange | ielCurrentValue);
}

TEST(IntegerList, SetCountKeepsTheFirstItems)
{
    TIEIntegerList l;
    for (int v : {1, 2, 3, 4})
        l.Add(v);
    // Shrinking from 4 to 2 keeps the first two items. Growing to 3 adds one slot, which SetItem
    // then fills.
    l.SetCount(2);
    EXPECT_EQ(Items(l), (std::vector<int32_t>{1, 2}));
    l.SetCount(3);
    l.SetItem(2, 8);
    EXPECT_EQ(Items(l), (std::vector<int32_t>{1, 2, 8}));
}

TEST(DoubleList, AssignCopiesItemsRangeAndChangesOfTheSameClassOnly)
{
    TIEDoubleList a;
    a.Add(1.5);
    a.Add(-0.0);
    a.SetRangeStep(0.25);
    a.SetCurrentValue(1.5);
    TIEDoubleList b;
    b.Add(9);
    // Assign replaces b's own item 9 instead of appending to it, and it takes over a's range,
    // current value and change flags.
    b.Assign(&a);
    EXPECT_EQ(b.Count(), 2);
    EXPECT_EQ(b.GetItem(0), 1.5);
    EXPECT_EQ(b.RangeStep(), 0.25);
    EXPECT_EQ(b.CurrentValue(), 1.5);
    EXPECT_EQ(b.Changed, ielItems | ielRange | ielCurrentValue);
    // IndexOf compares the stored bytes, not the double values, so 0.0 does not find the -0.0
    // stored at index 1.
    EXPECT_EQ(b.IndexOf(0.0), -1);  // bytes differ from -0.0
    EXPECT_EQ(b.IndexOf(-0.0), 1);
    // A null source leaves the list as it was.
    b.Assign(nullptr);
    EXPECT_EQ(b.Count(), 2);

    TIEIntegerList i;
    // Assigning a double list to an integer list is refused with EInvalidCast, and the target
    // stays empty.
    EXPECT_THROW(i.Assign(&a), EInvalidCast);
    EXPECT_EQ(i.Count(), 0);
}

TEST(RecordList, RecordsOfTheGivenSize)
{
    struct Rec {
        char name[6];
        int16_t v;
    };
    // Each record is copied into the list as sizeof(Rec) raw bytes.
    TIERecordList l(sizeof(Rec));
    const Rec a{"one", 1}, b{"two", 2}, c{"zero", 0};
    l.Add(&a);
    l.Add(&b);
    l.Insert(0, &c);
    l.Clear();
    EXPECT_EQ(l.ItemSize(), int32_t(sizeof(Rec)));  // kept by Clear
    l.Add(&a);
    l.Add(&b);
    // After the Clear the order is a, c, b, so c sits at index 1 and b at index 2.
    l.Insert(1, &c);
    EXPECT_EQ(l.IndexOf(&c), 1);
    // GetItem returns a pointer into the list's storage, which is cast back to Rec to read the
    // field.
    EXPECT_EQ(static_cast<Rec*>(l.GetItem(2))->v, 2);
    // The copy starts with an item size of 1, and Assign adopts the source's record size.
    TIERecordList copy(1);
    copy.Assign(&l);
    EXPECT_EQ(copy.ItemSize(), int32_t(sizeof(Rec)));
    // The three records lie back to back, so one memcmp over the whole block checks them all.
    EXPECT_EQ(std::memcmp(copy.Data(), l.Data(), 3 * sizeof(Rec)), 0);
}

TEST(ByteArray, GrowsInBlocksAndShrinksBack)
{
    TIEByteArray a;
    // An empty array starts with one block of 8192 bytes.
    EXPECT_EQ(a.Capacity(), 8192);
    for (int i = 0; i < 8193; ++i)
        a.AddByte(static_cast<uint8_t>(i));
    EXPECT_EQ(a.Size(), 8193);
    // Byte 8193 does not fit, so the capacity becomes the needed size plus one block: 8193 + 8192
    // = 16385.
    EXPECT_EQ(a.Capacity(), 16385);
    EXPECT_EQ(a.Data()[8192], static_cast<uint8_t>(8192));
    a.SetSize(8193 + 100);  // fits
    EXPECT_EQ(a.Capacity(), 16385);
    a.SetSize(9000);  // not below Capacity - BlockSize
    EXPECT_EQ(a.Capacity(), 16385);
    // 100 is below 16385 - 8192 = 8193, so the capacity shrinks to 100 + 8192 = 8292, and the
    // first 100 bytes are kept.
    a.SetSize(100);
    EXPECT_EQ(a.Capacity(), 8292);
    EXPECT_EQ(a.Data()[99], 99);
    a.Clear();
    EXPECT_EQ(a.Size(), 0);
    EXPECT_EQ(a.Capacity(), 8192);
}

TEST(ByteArray, AppendFromStreamTakesWhatIsThere)
{
    TIEByteArray a;
    a.AddByte('<');
    TStringStream s("..0123456789");
    s.SetPosition(2);
    // The stream has 10 bytes left after position 2, so the request for 100000 yields 10, appended
    // after the '<'.
    EXPECT_EQ(a.AppendFromStream(s, 100000), 10);
    EXPECT_EQ(a.Size(), 11);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a.Data()), 11), "<0123456789");
    EXPECT_EQ(a.Capacity(), 8192);  // no growth for bytes the stream does not have
    // At the end of the stream nothing is read, and a negative count also gives 0.
    EXPECT_EQ(a.AppendFromStream(s, 5), 0);
    EXPECT_EQ(a.AppendFromStream(s, -5), 0);
    EXPECT_EQ(a.Size(), 11);
}

TEST(Hash1, ChainsKeepTheirValuesApart)
{
    THash1 h(1);
    // One bit of key gives 2^1 = 2 buckets.
    EXPECT_EQ(h.BucketCount(), 2);
    EXPECT_FALSE(h.IterateBegin());
    int32_t idx;
    THash1Item* item;
    ASSERT_TRUE(h.Insert2(1, idx, item));
    EXPECT_EQ(idx, 1);
    // The first key in a bucket is stored in the bucket itself, so no chain item is returned.
    EXPECT_EQ(item, nullptr);
    h.SetValue(idx, item, 10);

    ASSERT_TRUE(h.Insert2(3, idx, item));
    // Key 3 falls into key 1's bucket and gets a chain item of its own.
    ASSERT_NE(item, nullptr);
    THash1Item* three = item;
    h.SetValue(idx, item, 30);
    // A second Insert2 of an existing key returns false and hands back the same item, so its value
    // can be read.
    EXPECT_FALSE(h.Insert2(3, idx, item));
    EXPECT_EQ(item, three);
    EXPECT_EQ(h.GetValue(idx, item), 30);
    EXPECT_FALSE(h.Insert2(1, idx, item));  // now the chain's head
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(h.GetValue(idx, item), 10);

    ASSERT_TRUE(h.Insert2(5, idx, item));
    h.SetValue(idx, item, 50);
    ASSERT_TRUE(h.Insert2(2, idx, item));
    EXPECT_EQ(idx, 0);
    h.SetValue(idx, item, 20);
    // Insert reports false for a key that is already present, and Count stays at 4.
    EXPECT_FALSE(h.Insert(5));
    EXPECT_EQ(h.Count(), 4);
    EXPECT_TRUE(h.KeyPresent(5));
    EXPECT_FALSE(h.KeyPresent(7));
    EXPECT_FALSE(h.KeyPresent(4));

    std::vector<int32_t> values;
    for (bool more = h.IterateBegin(); more; more = h.IterateNext())
        values.push_back(h.IterateGetValue());
    // Iteration walks bucket 0 (key 2) first, then bucket 1 in the order 1, 3, 5.
    EXPECT_EQ(values, (std::vector<int32_t>{20, 10, 30, 50}));
    // Once iteration has ended, further IterateNext calls keep returning false.
    EXPECT_FALSE(h.IterateNext());
}

TEST(Hash1, NegativeKeysAndBitRange)
{
    // 13 bits give 8192 buckets. 8191 is 2^13 - 1, whose low 13 bits are all set, as are those of
    // -1 in two's complement.
    THash1 h(13);
    EXPECT_TRUE(h.Insert(-1));
    EXPECT_TRUE(h.KeyPresent(-1));
    EXPECT_FALSE(h.KeyPresent(8191));
    EXPECT_TRUE(h.Insert(8191));  // same bucket as -1
    // Bit counts of 31 and -1 are both refused with EInvalidArgument.
    EXPECT_THROW(THash1(31), EInvalidArgument);
    EXPECT_THROW(THash1(-1), EInvalidArgument);
}

// Each int becomes one char, so values from 0x80 to 0xFF stand for raw high bytes.
std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b)
        s += static_cast<char>(v);
    return s;
}

TEST(StringStreaming, ListRoundTripWithEmptyStrings)
{
    TStringList list;
    for (const char* s : {"", "a", "", "zwei\nzeilen", ""})
        list.Add(s);
    TStringStream st;
    SaveStringListToStream(st, list);
    // The first 4 bytes are the count of 5, little-endian. The next 4 are the zero length of the
    // first, empty string.
    EXPECT_EQ(st.DataString().substr(0, 8), Bytes({5, 0, 0, 0, 0, 0, 0, 0}));
    st.SetPosition(0);
    TStringList back;
    back.Add("stale");
    // Loading replaces the stale entry rather than appending, so the count is 5, not 6.
    LoadStringListFromStream(st, back);
    EXPECT_EQ(back.Text(), list.Text());
    EXPECT_EQ(back.Count(), 5);
    // The load consumes every byte that was saved.
    EXPECT_EQ(st.Position(), st.Size());

    TStringStream empty;
    SaveStringListToStream(empty, TStringList());
    EXPECT_EQ(empty.DataString(), Bytes({0, 0, 0, 0}));
}

TEST(StringStreaming, LengthIsLittleEndian)
{
    TStringStream st;
    // 258 is 0x0102, so the low byte 2 comes first.
    SaveStringToStream(st, std::string(258, 'q'));
    EXPECT_EQ(st.DataString().substr(0, 4), Bytes({2, 1, 0, 0}));
}

TEST(StringStreaming, HostileLengthsAndCountsAreRefused)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool list;
    };
    // Each case has a 4-byte little-endian length or count that is negative, exceeds the bytes
    // that follow, or is cut short. For example, the "count one too many" case holds count 2 and
    // one empty string, then only 3 bytes where the second length should be.
    const Case cases[] = {
        {"negative length", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a'}), false},
        {"length beyond the bytes", Bytes({0x00, 0x00, 0x00, 0x7F, 'a', 'b'}), false},
        {"length one too many", Bytes({3, 0, 0, 0, 'a', 'b'}), false},
        {"short header", Bytes({1, 0}), false},
        {"negative count", Bytes({0, 0, 0, 0x80}), true},
        {"count beyond bytes", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}), true},
        {"count one too many", Bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true},
        {"bad string in list", Bytes({1, 0, 0, 0, 9, 0, 0, 0, 'x'}), true},
    };
    for (const Case& c : cases) {
        TStringStream st(c.bytes);
        if (c.list) {
            TStringList l;
            EXPECT_THROW(LoadStringListFromStream(st, l), EReadError) << c.what;
        } else {
            // s is preset so the check below shows a refused load leaves it untouched.
            std::string s = "keep";
            EXPECT_THROW(LoadStringFromStream(st, s), EReadError) << c.what;
            EXPECT_EQ(s, "keep") << c.what;
        }
    }
    // Exactly the bytes left is fine, also through the buffered reader.
    TStringStream src(Bytes({2, 0, 0, 0, 'o', 'k'}));
    // A 2-byte buffer forces the 2-byte payload to be read through the buffer refill path.
    TIEBufferedReadStream br(&src, 2);
    std::string s;
    LoadStringFromStream(br, s);
    EXPECT_EQ(s, "ok");
}

TEST(NulStream, MeasuresWithoutStoring)
{
    TNulStream n;
    EXPECT_EQ(n.Position(), 0);
    EXPECT_EQ(n.Size(), 0);
    char buf[10] = {};
    // Nothing is stored: Write only advances the position and raises Size to the furthest position
    // reached.
    EXPECT_EQ(n.Write(buf, 10), 10);
    EXPECT_EQ(n.Seek(4, soBeginning), 4);
    EXPECT_EQ(n.Write(buf, 2), 2);
    EXPECT_EQ(n.Position(), 6);
    EXPECT_EQ(n.Size(), 10);
    EXPECT_EQ(n.Seek(0, soEnd), 10);
    EXPECT_EQ(n.Seek(3, soEnd), 7);  // counts back from the end
    EXPECT_EQ(n.Size(), 10);
    // Seeking past the end to 12 raises Size to 12 even without a write.
    EXPECT_EQ(n.Seek(5, soCurrent), 12);
    EXPECT_EQ(n.Size(), 12);
    EXPECT_EQ(n.Read(buf, 3), 3);
    // Read also reports the full count and moves Size to 15.
    EXPECT_EQ(n.Size(), 15);
}

}  // namespace
