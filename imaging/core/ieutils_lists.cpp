/*
 * Implements the core containers declared alongside: fixed-size-item lists, a block-grown byte
 * array, a bucketed integer hash set, the length-prefixed string stream form and a stream that
 * only counts bytes. TIEList builds a new block through NewBlock on each change and moves it in
 * only after the copy succeeds, so a failed allocation leaves the list as it was. TIERangeList and
 * TIERecordList reuse that storage and set the item size. THash1 keeps each bucket in one of three
 * states and hands out positions that SetValue and GetValue use later. The string loaders check
 * each stored count against the bytes left before they allocate.
 */
#include "imaging/core/ieutils_lists.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/base/Exceptions.h"
#include "platform/base/Strings.h"

namespace {

// Out of memory raises the platform's error and leaves the caller's block alone.
std::unique_ptr<uint8_t[]> NewBlock(int64_t Bytes)
{
    // A zero-byte request gives a null block, so an empty list or array holds no storage; every
    // memcpy below is guarded by a nonzero size.
    if (Bytes <= 0)
        return nullptr;
    // The nothrow form routes failure through the platform's error, raised before the caller has
    // replaced its old block.
    auto* p = new (std::nothrow) uint8_t[static_cast<size_t>(Bytes)];
    if (!p)
        OutOfMemoryError();
    return std::unique_ptr<uint8_t[]>(p);
}

}  // namespace

// --- TIEList ---------------------------------------------------------------

TIEList::TIEList()
{
    // Only the base reset runs here, and it leaves FItemSize alone; derived constructors set the
    // item size themselves afterwards.
    TIEList::Clear();
}

void TIEList::Clear()
{
    // FItemSize is kept, so a record list keeps its record size across Clear; Changed is reset to
    // nothing rather than marked.
    FCount = 0;
    FData.reset();
    Changed = 0;
}

void TIEList::SetCount(int32_t N)
{
    // Negative counts become 0; the 64-bit products below cannot overflow for any 32-bit count and
    // size.
    N = std::max(N, 0);
    auto block = NewBlock(static_cast<int64_t>(N) * FItemSize);
    // Example: 5 items of 8 bytes shrunk to 3 copies 24 bytes; grown to 7 copies all 40 and leaves
    // the last 16 bytes unset.
    const int64_t keep = static_cast<int64_t>(std::min(FCount, N)) * FItemSize;
    if (keep > 0)
        std::memcpy(block.get(), FData.get(), static_cast<size_t>(keep));
    FData = std::move(block);
    FCount = N;
    Changed |= ielItems;
}

void TIEList::Delete(int32_t Index)
{
    if (Index < 0 || Index >= FCount)
        return;
    // The remaining items are copied around the removed one. Example: 4 items of 4 bytes, Index 1:
    // 4 bytes before, then 8 bytes taken from offset 8.
    auto block = NewBlock(static_cast<int64_t>(FCount - 1) * FItemSize);
    const size_t before = static_cast<size_t>(Index) * FItemSize;
    const size_t after = static_cast<size_t>(FCount - 1 - Index) * FItemSize;
    if (before)
        std::memcpy(block.get(), FData.get(), before);
    if (after)
        std::memcpy(block.get() + before, FData.get() + before + FItemSize, after);
    FData = std::move(block);
    --FCount;
    Changed |= ielItems;
}

void TIEList::InsertItem(int32_t Index, const void* Item)
{
    // Appending is handled first, so inserting at 0 into an empty list appends instead of being
    // refused as a negative index would be.
    if (Index >= FCount) {
        AddItem(Item);
        return;
    }
    if (Index < 0)
        return;
    auto block = NewBlock(static_cast<int64_t>(FCount + 1) * FItemSize);
    const size_t before = static_cast<size_t>(Index) * FItemSize;
    // Example: 3 items of 4 bytes, Index 1: 4 bytes kept, the new item at offset 4, the other 8
    // bytes moved to offset 8.
    const size_t after = static_cast<size_t>(FCount - Index) * FItemSize;
    if (before)
        std::memcpy(block.get(), FData.get(), before);
    if (FItemSize)
        std::memcpy(block.get() + before, Item, static_cast<size_t>(FItemSize));
    if (after)
        std::memcpy(block.get() + before + FItemSize, FData.get() + before, after);
    FData = std::move(block);
    ++FCount;
    Changed |= ielItems;
}

int32_t TIEList::AddItem(const void* Item)
{
    // SetCount has already made room, so the last slot is valid for the copy.
    SetCount(FCount + 1);
    if (FItemSize)
        std::memcpy(BaseGetItem(FCount - 1), Item, static_cast<size_t>(FItemSize));
    Changed |= ielItems;
    return FCount - 1;
}

int32_t TIEList::IndexOfItem(const void* Item) const
{
    // Linear scan by bytes; with a zero item size the first item always matches when the list is
    // not empty.
    for (int32_t i = 0; i < FCount; ++i)
        if (std::memcmp(BaseGetItem(i), Item, static_cast<size_t>(FItemSize)) == 0)
            return i;
    return -1;
}

void TIEList::BaseSetItem(int32_t Index, const void* Item)
{
    if (Index < 0 || Index >= FCount)
        return;
    if (FItemSize)
        std::memcpy(BaseGetItem(Index), Item, static_cast<size_t>(FItemSize));
    Changed |= ielItems;
}

void TIEList::Assign(const TIEList* Source)
{
    // Assigning a list to itself changes nothing, not even Changed.
    if (!Source || Source == this)
        return;
    auto block = NewBlock(static_cast<int64_t>(Source->FCount) * Source->FItemSize);
    if (block)
        std::memcpy(block.get(), Source->FData.get(), static_cast<size_t>(Source->FCount) * Source->FItemSize);
    FData = std::move(block);
    FCount = Source->FCount;
    FItemSize = Source->FItemSize;
    // The source's change flags are copied, not merged with this list's.
    Changed = Source->Changed;
}

// --- TIERangeList ------------------------------------------------------------

template <typename T>
void TIERangeList<T>::Clear()
{
    TIEList::Clear();
    // A range list's item size is always sizeof(T), set again after each base reset.
    FItemSize = sizeof(T);
    FRangeMin = FRangeMax = FRangeStep = FCurrentValue = T{};
}

template <typename T>
void TIERangeList<T>::Assign(const TIEList* Source)
{
    if (!Source)
        return;
    // The type check runs before any field is touched, so a mismatched source, such as an integer
    // list into a double list, leaves this list unchanged.
    auto* src = dynamic_cast<const TIERangeList<T>*>(Source);
    if (!src)
        throw EInvalidCast("Invalid class typecast");
    TIEList::Assign(Source);
    FRangeMin = src->FRangeMin;
    FRangeMax = src->FRangeMax;
    FRangeStep = src->FRangeStep;
    FCurrentValue = src->FCurrentValue;
}

// These instantiations back the extern template declarations, so the two range lists are compiled
// only here.
template class TIERangeList<double>;
template class TIERangeList<int32_t>;

TIERecordList::TIERecordList(int32_t ItemSize)
{
    // A negative size becomes 0, making every record empty.
    FItemSize = std::max(ItemSize, 0);
}

// --- TIEByteArray ----------------------------------------------------------

TIEByteArray::TIEByteArray()
{
    Clear();
}

// Callers keep Keep within both the old and the new capacity.
void TIEByteArray::Reallocate(int64_t NewCapacity, int64_t Keep)
{
    auto block = NewBlock(NewCapacity);
    if (Keep > 0)
        std::memcpy(block.get(), FData.get(), static_cast<size_t>(Keep));
    FData = std::move(block);
    FCapacity = NewCapacity;
}

void TIEByteArray::SetSize(int64_t N)
{
    N = std::max<int64_t>(N, 0);
    // Size <= Capacity <= Size + BlockSize holds after every call. Growing reallocates only past
    // capacity, adding one block of slack. Example with 8192-byte blocks: size 0, capacity 8192,
    // SetSize(9000) gives capacity 17192; shrinking to 100 then gives capacity 8292.
    if (N > FSize) {
        if (N > FCapacity)
            Reallocate(N + FBlockSize, FSize);
    } else if (N < FCapacity - FBlockSize) {
        // Give back what a shrink left unused beyond one block.
        Reallocate(N + FBlockSize, N);
    }
    FSize = N;
}

void TIEByteArray::AddByte(uint8_t B)
{
    SetSize(FSize + 1);
    // SetSize comes first so the new last index exists.
    FData[static_cast<size_t>(FSize - 1)] = B;
}

void TIEByteArray::Clear()
{
    // A fresh block even when the old one had that size; earlier contents are dropped.
    FData = NewBlock(FBlockSize);
    FSize = 0;
    FCapacity = FBlockSize;
}

int64_t TIEByteArray::AppendFromStream(TStream& Stream, int64_t N)
{
    // A count taken from a damaged file must not make us allocate what the
    // stream cannot deliver.
    N = std::min(N, Stream.Size() - Stream.Position());
    if (N <= 0)
        return 0;
    const int64_t old = FSize;
    SetSize(old + N);
    // The array grows to the full request first; a negative Read result counts as nothing, and the
    // size falls back to the bytes really read. Example: 10 bytes left, N 100: N becomes 10; if 6
    // arrive, the size grows by 6.
    const int64_t got = std::max<int64_t>(Stream.Read(FData.get() + old, N), 0);
    SetSize(old + got);
    return got;
}

// --- THash1 ----------------------------------------------------------------

THash1::THash1(int32_t Bits) : FBits(Bits)
{
    // 30 keeps 1 << Bits a positive 32-bit count; Bits 0 gives one bucket that every key shares.
    if (Bits < 0 || Bits > 30)
        throw EInvalidArgument("THash1: bits out of range");
    // A power-of-two count lets HashFunc mask the low bits: with Bits 4, key 0x123 goes to bucket
    // 3, and negative keys also land in 0 .. 15.
    FBucketCount = int32_t(1) << Bits;
    Keys.assign(static_cast<size_t>(FBucketCount), 0);
    States.assign(static_cast<size_t>(FBucketCount), 0);
    Values.assign(static_cast<size_t>(FBucketCount), 0);
    Heads.assign(static_cast<size_t>(FBucketCount), nullptr);
}

THash1Item* THash1::NewItem(int32_t Key, int32_t Value)
{
    // The deque keeps earlier items in place as it grows, so chain links stay valid.
    THash1Item& item = FItems.emplace_back();
    item.Key = Key;
    item.Value = Value;
    return &item;
}

bool THash1::Insert2(int32_t Key, int32_t& Index, THash1Item*& Item)
{
    Item = nullptr;
    Index = HashFunc(Key);
    const size_t b = static_cast<size_t>(Index);
    // State 0 takes the key inline; state 1 with another key becomes a chain whose head carries
    // the old inline key and value, followed by the new item; state 2 walks the chain and appends
    // at its tail. Buckets never return to a lower state.
    switch (States[b]) {
    case 0:
        States[b] = 1;
        Keys[b] = Key;
        break;
    case 1: {
        if (Keys[b] == Key)
            return false;
        Item = NewItem(Key, 0);
        THash1Item* head = NewItem(Keys[b], Values[b]);
        head->Next = Item;
        Heads[b] = head;
        States[b] = 2;
        break;
    }
    default: {
        THash1Item* p = Heads[b];
        for (;;) {
            if (p->Key == Key) {
                Item = p;
                return false;
            }
            if (!p->Next)
                break;
            p = p->Next;
        }
        Item = NewItem(Key, 0);
        p->Next = Item;
        break;
    }
    }
    // Reached only for a new key, so FCount counts distinct keys.
    ++FCount;
    return true;
}

bool THash1::Insert(int32_t Key)
{
    int32_t index;
    THash1Item* item;
    return Insert2(Key, index, item);
}

bool THash1::KeyPresent(int32_t Key) const
{
    const size_t b = static_cast<size_t>(HashFunc(Key));
    switch (States[b]) {
    case 0: return false;
    case 1: return Keys[b] == Key;
    default:
        for (const THash1Item* p = Heads[b]; p; p = p->Next)
            if (p->Key == Key)
                return true;
        return false;
    }
}

void THash1::SetValue(int32_t Index, THash1Item* Item, int32_t Value)
{
    // A null-Item position from Insert2 stays valid only until a later insert chains that bucket;
    // after that the value is read from the head item, not from Values.
    if (Item)
        Item->Value = Value;
    else
        Values[static_cast<size_t>(Index)] = Value;
}

int32_t THash1::GetValue(int32_t Index, const THash1Item* Item) const
{
    return Item ? Item->Value : Values[static_cast<size_t>(Index)];
}

bool THash1::SeekBucket(int32_t From)
{
    FIterItem = nullptr;
    for (FIterBucket = From; FIterBucket < FBucketCount; ++FIterBucket) {
        // A chained bucket starts at its head; a one-key bucket leaves FIterItem null so the value
        // is read from Values. At the end FIterBucket equals FBucketCount.
        const uint8_t state = States[static_cast<size_t>(FIterBucket)];
        if (state == 2)
            FIterItem = Heads[static_cast<size_t>(FIterBucket)];
        if (state != 0)
            return true;
    }
    return false;
}

bool THash1::IterateBegin()
{
    return SeekBucket(0);
}

bool THash1::IterateNext()
{
    if (FIterBucket >= FBucketCount)
        return false;
    if (FIterItem && FIterItem->Next) {
        FIterItem = FIterItem->Next;
        return true;
    }
    return SeekBucket(FIterBucket + 1);
}

int32_t THash1::IterateGetValue() const
{
    // 0 once iteration has ended, which is indistinguishable from a stored 0.
    if (FIterBucket < 0 || FIterBucket >= FBucketCount)
        return 0;
    return GetValue(FIterBucket, FIterItem);
}

// --- String streaming ------------------------------------------------------

namespace {

void WriteInt32LE(TStream& Stream, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    // Low byte first whatever the host's byte order.
    const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    Stream.WriteBuffer(b, 4);
}

int32_t ReadInt32LE(TStream& Stream)
{
    uint8_t b[4];
    Stream.ReadBuffer(b, 4);
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

int64_t BytesLeft(TStream& Stream)
{
    return std::max<int64_t>(Stream.Size() - Stream.Position(), 0);
}

}  // namespace

void SaveStringToStream(TStream& Stream, const std::string& S)
{
    // The length must fit the signed 32-bit prefix.
    if (S.size() > 0x7FFFFFFF)
        throw EWriteError("String too long to store");
    WriteInt32LE(Stream, static_cast<int32_t>(S.size()));
    Stream.WriteBuffer(S.data(), static_cast<int64_t>(S.size()));
}

void LoadStringFromStream(TStream& Stream, std::string& S)
{
    const int32_t len = ReadInt32LE(Stream);
    // Checked before resizing, so a damaged length cannot force a large allocation: length 1000
    // with 10 bytes left throws.
    if (len < 0 || len > BytesLeft(Stream))
        throw EReadError("Invalid string length");
    S.resize(static_cast<size_t>(len));
    Stream.ReadBuffer(S.data(), len);
}

void SaveStringListToStream(TStream& Stream, const TStringList& List)
{
    WriteInt32LE(Stream, List.Count());
    for (const std::string& s : List)
        SaveStringToStream(Stream, s);
}

void LoadStringListFromStream(TStream& Stream, TStringList& List)
{
    List.Clear();
    const int32_t count = ReadInt32LE(Stream);
    // Each string needs at least its 4-byte prefix: 40 bytes left allow at most 10. A failure on a
    // later string leaves the list holding those read so far.
    if (count < 0 || count > BytesLeft(Stream) / 4)
        throw EReadError("Invalid string count");
    std::string s;
    for (int32_t i = 0; i < count; ++i) {
        LoadStringFromStream(Stream, s);
        List.Add(s);
    }
}

// --- TNulStream ------------------------------------------------------------

int64_t TNulStream::Read(void*, int64_t Count)
{
    // A read counts like a write and leaves the buffer untouched.
    return Write(nullptr, Count);
}

int64_t TNulStream::Write(const void*, int64_t Count)
{
    if (Count <= 0)
        return 0;
    FPosition += Count;
    FSize = std::max(FSize, FPosition);
    return Count;
}

int64_t TNulStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    switch (Origin) {
    case soBeginning: FPosition = Offset; break;
    case soCurrent: FPosition += Offset; break;
    // Counts back from the end and leaves the size as it is: size 100, Seek(10, soEnd) gives 90.
    case soEnd: return FPosition = FSize - Offset;
    }
    // Moving past the end extends the size, as a write there would.
    FSize = std::max(FSize, FPosition);
    return FPosition;
}
