// Small containers of the library core: typed value lists, a growable byte
// array, a hash set of integer keys, the length-prefixed string stream form,
// and a stream that only measures.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Streams.h"

class TStringList;

// What changed in a list since its owner last looked (a set of these bits).
enum TIEListChange : uint8_t { ielItems = 1, ielRange = 2, ielCurrentValue = 4 };
using TIEListChanges = uint8_t;

// Items of ItemSize bytes in one heap block, copied in and out by value. The
// block is reallocated on every change: these lists hold a few dozen values.
class TIEList : public TObject {
public:
    TIEList();
    TIEList(const TIEList&) = delete;
    TIEList& operator=(const TIEList&) = delete;

    int32_t Count() const { return FCount; }
    int32_t ItemSize() const { return FItemSize; }
    void* Data() const { return FData.get(); }
    TIEListChanges Changed = 0;

    // Keeps the first min(Count, N) items; added items are undefined until set.
    virtual void SetCount(int32_t N);
    // An index outside 0 .. Count-1 is ignored.
    virtual void Delete(int32_t Index);
    virtual void Clear();
    // Copies count, item size, changes and items; nothing when Source is null.
    virtual void Assign(const TIEList* Source);

    // Index at or beyond Count appends; a negative index is ignored.
    void InsertItem(int32_t Index, const void* Item);
    int32_t AddItem(const void* Item);
    // First item with the same bytes, or -1.
    int32_t IndexOfItem(const void* Item) const;
    // Unchecked: the caller keeps to 0 .. Count-1.
    void* BaseGetItem(int32_t Index) const { return FData.get() + static_cast<int64_t>(Index) * FItemSize; }
    // An index outside 0 .. Count-1 is ignored.
    void BaseSetItem(int32_t Index, const void* Item);

protected:
    int32_t FCount = 0;
    int32_t FItemSize = 0;
    std::unique_ptr<uint8_t[]> FData;
};

// A list of T with a range (minimum, maximum, step) and a current value;
// the shape shared by TIEDoubleList and TIEIntegerList.
template <typename T>
class TIERangeList : public TIEList {
public:
    TIERangeList() { TIERangeList::Clear(); }

    void Clear() override;
    // The source must be of the same class (EInvalidCast otherwise).
    void Assign(const TIEList* Source) override;

    int32_t Add(T Value) { return AddItem(&Value); }
    T GetItem(int32_t Index) const { return *static_cast<const T*>(BaseGetItem(Index)); }
    void SetItem(int32_t Index, T Value) { BaseSetItem(Index, &Value); }
    void Insert(int32_t Index, T Value) { InsertItem(Index, &Value); }
    // Byte comparison: for doubles -0.0 and 0.0 differ.
    int32_t IndexOf(T Value) const { return IndexOfItem(&Value); }

    T RangeMin() const { return FRangeMin; }
    T RangeMax() const { return FRangeMax; }
    T RangeStep() const { return FRangeStep; }
    T CurrentValue() const { return FCurrentValue; }
    void SetRangeMin(T v) { FRangeMin = v; Changed |= ielRange; }
    void SetRangeMax(T v) { FRangeMax = v; Changed |= ielRange; }
    void SetRangeStep(T v) { FRangeStep = v; Changed |= ielRange; }
    void SetCurrentValue(T v) { FCurrentValue = v; Changed |= ielCurrentValue; }

private:
    T FRangeMin{}, FRangeMax{}, FRangeStep{}, FCurrentValue{};
};

extern template class TIERangeList<double>;
extern template class TIERangeList<int32_t>;

class TIEDoubleList : public TIERangeList<double> {};
class TIEIntegerList : public TIERangeList<int32_t> {};

// Records of a size fixed at construction.
class TIERecordList : public TIEList {
public:
    explicit TIERecordList(int32_t ItemSize);
    void* GetItem(int32_t Index) const { return BaseGetItem(Index); }
    void SetItem(int32_t Index, const void* Record) { BaseSetItem(Index, Record); }
    int32_t Add(const void* Record) { return AddItem(Record); }
    void Insert(int32_t Index, const void* Record) { InsertItem(Index, Record); }
    int32_t IndexOf(const void* Record) const { return IndexOfItem(Record); }
};

// A byte array that grows in steps of BlockSize, for bytes appended one at a time.
class TIEByteArray : public TObject {
public:
    TIEByteArray();
    TIEByteArray(const TIEByteArray&) = delete;
    TIEByteArray& operator=(const TIEByteArray&) = delete;

    int64_t Size() const { return FSize; }
    int64_t Capacity() const { return FCapacity; }
    int64_t BlockSize() const { return FBlockSize; }
    uint8_t* Data() const { return FData.get(); }

    void SetSize(int64_t N);
    void AddByte(uint8_t B);
    void Clear();
    // Appends up to N bytes read from Stream; returns how many were read.
    int64_t AppendFromStream(TStream& Stream, int64_t N);

private:
    void Reallocate(int64_t NewCapacity, int64_t Keep);
    int64_t FSize = 0;
    int64_t FCapacity = 0;
    int64_t FBlockSize = 8192;
    std::unique_ptr<uint8_t[]> FData;
};

class THash1Item : public TObject {
public:
    int32_t Key = 0;
    THash1Item* Next = nullptr;
    int32_t Value = 0;
};

// A set of 32-bit keys, each with one 32-bit value, in 2^Bits buckets that
// never grow; keys that share a bucket form a chain. A one-key bucket keeps
// its key and value in Keys and Values; a chained bucket keeps its chain's
// head in Heads (never in a 32-bit slot).
class THash1 : public TObject {
public:
    // Bits from 0 to 30.
    explicit THash1(int32_t Bits);
    THash1(const THash1&) = delete;
    THash1& operator=(const THash1&) = delete;

    int32_t Bits() const { return FBits; }
    int32_t BucketCount() const { return FBucketCount; }
    int32_t Count() const { return FCount; }

    int32_t HashFunc(int32_t Key) const { return Key & (FBucketCount - 1); }
    // True when Key was added, false when present. Either way Index is its
    // bucket and Item its chain item (null in a one-key bucket).
    bool Insert2(int32_t Key, int32_t& Index, THash1Item*& Item);
    bool Insert(int32_t Key);
    bool KeyPresent(int32_t Key) const;
    // The value of the key at a position that Insert2 gave.
    void SetValue(int32_t Index, THash1Item* Item, int32_t Value);
    int32_t GetValue(int32_t Index, const THash1Item* Item) const;

    // Bucket by bucket in index order, each chain in chain order.
    bool IterateBegin();
    bool IterateNext();
    int32_t IterateGetValue() const;

    // Per bucket: the key of a one-key bucket; the state (0 empty, 1 one key,
    // 2 chain); the value of a one-key bucket; the chain head.
    std::vector<int32_t> Keys;
    std::vector<uint8_t> States;
    std::vector<int32_t> Values;
    std::vector<THash1Item*> Heads;

private:
    THash1Item* NewItem(int32_t Key, int32_t Value);
    bool SeekBucket(int32_t From);
    int32_t FBits;
    int32_t FBucketCount;
    int32_t FCount = 0;
    int32_t FIterBucket = 0;
    THash1Item* FIterItem = nullptr;
    std::deque<THash1Item> FItems;  // owns every chain item; addresses stay put
};

// A string: its byte length as a little-endian 32-bit signed integer, then
// the bytes. A list: the count the same way, then each string.
void SaveStringToStream(TStream& Stream, const std::string& S);
// Raises EReadError when the stored length is negative or beyond the bytes
// left; nothing is allocated then.
void LoadStringFromStream(TStream& Stream, std::string& S);
void SaveStringListToStream(TStream& Stream, const TStringList& List);
// Clears List first. Raises EReadError on a negative count, or a count that
// the bytes left cannot hold (every string takes at least 4).
void LoadStringListFromStream(TStream& Stream, TStringList& List);

// Stores nothing; it only counts, so writing a whole file format into it
// measures the bytes the format takes.
//
// Seek from the end counts back (Size - Offset), the opposite of TStream's
// soEnd; Seek(0, soEnd) gives the size either way.
class TNulStream : public TStream {
public:
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override { return FSize; }

private:
    int64_t FPosition = 0;
    int64_t FSize = 0;
};
