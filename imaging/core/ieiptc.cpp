/*
 * Keeps a list of IPTC datasets, each a record number, a dataset number and raw bytes, and
 * converts it to and from two forms. The private stream form writes every item as 32-bit
 * little-endian fields. The standard IIM form carries a Photoshop resource header or a
 * record-version dataset in front. On reading it, FindIPTCResource first narrows a Photoshop block
 * to its IPTC resource, and datasets are then parsed from the first 0x1C byte. Changes made
 * through the list set Edited, and only a standard load clears it.
 */
#include "imaging/core/ieiptc.h"

#include <cstring>

#include "imaging/core/iemeta_io.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

namespace {

// "Photoshop 3.0", 0, "8BIM", resource 0x0404 (IPTC), empty name, then the
// 4-byte big-endian size at offset 22.
constexpr uint8_t PhotoshopHeader[22] = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3',
                                         '.', '0', 0,   '8', 'B', 'I', 'M', 4,   4,   0,   0};
// Dataset 2:00, record version 2: what TIFF readers expect in front.
constexpr uint8_t RecordVersion[7] = {0x1C, 2, 0, 0, 2, 0, 2};

// Most significant byte first: 0x00000105 gives 00 00 01 05.
void PutBE32(std::vector<uint8_t>& Buffer, uint32_t Value)
{
    Buffer.push_back(uint8_t(Value >> 24));
    Buffer.push_back(uint8_t(Value >> 16));
    Buffer.push_back(uint8_t(Value >> 8));
    Buffer.push_back(uint8_t(Value));
}

// Narrows a Photoshop APP13 block to the data of its IPTC resource, so that a
// 0x1C byte in the resource size or in an earlier resource (a thumbnail, say)
// is not taken for the first dataset. Anything else is left to the scan.
void FindIPTCResource(const uint8_t*& Data, int64_t& Length)
{
    // Only the signature and its terminating zero are compared; a block without them is scanned
    // whole.
    if (Length < 14 || std::memcmp(Data, PhotoshopHeader, 14) != 0)
        return;
    int64_t pos = 14;
    // Each resource needs at least 12 bytes: the signature, the id, the shortest padded name and
    // the size.
    while (Length - pos >= 12) {
        if (std::memcmp(Data + pos, "8BIM", 4) != 0)
            return;
        const uint32_t id = uint32_t(Data[pos + 4]) << 8 | Data[pos + 5];
        // A Pascal name padded to an even length, then the 32-bit size.
        const int64_t header = 6 + ((1 + int64_t(Data[pos + 6]) + 1) & ~int64_t(1));
        // Example: an empty name gives header 6 + ((1 + 0 + 1) & ~1) = 8, and a 3-character name
        // gives 6 + 4 = 10. The size follows at pos + header.
        if (Length - pos < header + 4)
            return;
        const int64_t size = iemeta::GetBE32(Data + pos + header);
        const int64_t start = pos + header + 4;
        if (size > Length - start)
            return;
        if (id == 0x0404) {
            Data += start;
            Length = size;
            return;
        }
        // An odd size is followed by one pad byte, so a 5-byte resource whose data starts at 30 is
        // followed by the next resource at 36.
        pos = start + size + (size & 1);
    }
}

}  // namespace

// Shared range check. Setters and DeleteItem call it so that a bad index raises EListError before
// anything changes.
TIEIPTCInfoList::TItem& TIEIPTCInfoList::Item(int32_t Index)
{
    if (Index < 0 || Index >= GetCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FItems[static_cast<size_t>(Index)];
}

const TIEIPTCInfoList::TItem& TIEIPTCInfoList::Item(int32_t Index) const
{
    // The non-const overload only reads, so calling it on a const object changes nothing.
    return const_cast<TIEIPTCInfoList*>(this)->Item(Index);
}

int32_t TIEIPTCInfoList::GetRecordNumber(int32_t Index) const
{
    return Item(Index).Record;
}

void TIEIPTCInfoList::SetRecordNumber(int32_t Index, int32_t Value)
{
    Item(Index).Record = Value;
    Edited = true;
}

int32_t TIEIPTCInfoList::GetDataSet(int32_t Index) const
{
    return Item(Index).DataSet;
}

void TIEIPTCInfoList::SetDataSet(int32_t Index, int32_t Value)
{
    Item(Index).DataSet = Value;
    Edited = true;
}

std::string TIEIPTCInfoList::GetStrings(int32_t Index) const
{
    if (Index < 0 || Index >= GetCount())
        return {};
    return FItems[static_cast<size_t>(Index)].Data;
}

void TIEIPTCInfoList::SetStrings(int32_t Index, const std::string& Text)
{
    Item(Index).Data = Text;
    Edited = true;
}

int32_t TIEIPTCInfoList::AddStringItem(int32_t Record, int32_t DataSet, const std::string& Text)
{
    FItems.push_back({Record, DataSet, Text});
    Edited = true;
    return GetCount() - 1;
}

int32_t TIEIPTCInfoList::AddBufferItem(int32_t Record, int32_t DataSet, const void* Buffer, int32_t Length)
{
    std::string data;
    // A zero or negative Length gives an empty item without reading Buffer.
    if (Length > 0)
        data.assign(static_cast<const char*>(Buffer), static_cast<size_t>(Length));
    return AddStringItem(Record, DataSet, data);
}

void TIEIPTCInfoList::InsertStringItem(int32_t Index, int32_t Record, int32_t DataSet, const std::string& Text)
{
    if (Index < 0 || Index > GetCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    FItems.insert(FItems.begin() + Index, TItem{Record, DataSet, Text});
    Edited = true;
}

int32_t TIEIPTCInfoList::IndexOf(int32_t Record, int32_t DataSet) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Record == Record && FItems[i].DataSet == DataSet)
            return static_cast<int32_t>(i);
    return -1;
}

void TIEIPTCInfoList::DeleteItem(int32_t Index)
{
    // Called only for its range check, before erase.
    Item(Index);
    FItems.erase(FItems.begin() + Index);
    Edited = true;
}

void TIEIPTCInfoList::Clear()
{
    FItems.clear();
    Edited = true;
}

void TIEIPTCInfoList::Assign(const TIEIPTCInfoList* Source)
{
    if (Source == nullptr)
        return;
    if (Source != this)
        FItems = Source->FItems;
    // Edited is set even when Source is this list and nothing is copied.
    Edited = true;
}

void TIEIPTCInfoList::SaveToStream(TStream& Stream) const
{
    iemeta::WriteInt32(Stream, 0);
    iemeta::WriteInt32(Stream, GetCount());
    for (const TItem& item : FItems) {
        iemeta::WriteInt32(Stream, item.Record);
        iemeta::WriteInt32(Stream, item.DataSet);
        iemeta::WriteInt32(Stream, static_cast<int32_t>(item.Data.size()));
        Stream.WriteBuffer(item.Data.data(), static_cast<int64_t>(item.Data.size()));
    }
}

void TIEIPTCInfoList::LoadFromStream(TStream& Stream)
{
    Clear();
    // The version is read and ignored. The count check assumes at least 12 bytes per item, its
    // three 32-bit fields.
    iemeta::ReadInt32(Stream);  // version
    const int32_t count = iemeta::ReadInt32(Stream);
    iemeta::CheckStreamCount(Stream, count, 12);
    for (int32_t i = 0; i < count; ++i) {
        TItem item;
        item.Record = iemeta::ReadInt32(Stream);
        item.DataSet = iemeta::ReadInt32(Stream);
        const int32_t length = iemeta::ReadInt32(Stream);
        // An exception raised here leaves the items read so far in the list.
        iemeta::CheckStreamCount(Stream, length, 1);
        item.Data.resize(static_cast<size_t>(length));
        Stream.ReadBuffer(item.Data.data(), length);
        FItems.push_back(std::move(item));
    }
    // A stream load counts as a change, so the JPEG writer rewrites the block afterwards.
    Edited = true;
}

void TIEIPTCInfoList::SaveToStandardBuffer(std::vector<uint8_t>& Buffer, bool WithPhotoshopHeader) const
{
    Buffer.clear();
    if (FItems.empty())
        return;
    if (WithPhotoshopHeader) {
        // 22 header bytes plus a 4-byte size placeholder make the 26-byte resource header, so the
        // IIM data starts at offset 26.
        Buffer.assign(PhotoshopHeader, PhotoshopHeader + sizeof PhotoshopHeader);
        PutBE32(Buffer, 0);  // patched below
    } else {
        Buffer.assign(RecordVersion, RecordVersion + sizeof RecordVersion);
    }
    const size_t iimStart = Buffer.size();
    for (const TItem& item : FItems) {
        if ((item.Record == 2 && item.DataSet == 0) || item.Data.empty())
            continue;
        Buffer.push_back(0x1C);
        // Record and dataset numbers are written as single bytes, so values above 255 keep only
        // their low byte.
        Buffer.push_back(uint8_t(item.Record));
        Buffer.push_back(uint8_t(item.DataSet));
        const size_t length = item.Data.size();
        // A standard length uses 15 bits with the high bit clear: 300 bytes give 01 2C.
        if (length < 0x8000) {
            Buffer.push_back(uint8_t(length >> 8));
            Buffer.push_back(uint8_t(length));
        } else {
            // Extended dataset: the length of the length (4) with the high bit set.
            Buffer.push_back(0x80);
            Buffer.push_back(0x04);
            PutBE32(Buffer, static_cast<uint32_t>(length));
        }
        Buffer.insert(Buffer.end(), item.Data.begin(), item.Data.end());
    }
    if (WithPhotoshopHeader) {
        // The size counts only the datasets after the header and leaves out the pad byte added
        // below. It is written big-endian at offsets 22 to 25.
        const uint32_t size = static_cast<uint32_t>(Buffer.size() - iimStart);
        Buffer[22] = uint8_t(size >> 24);
        Buffer[23] = uint8_t(size >> 16);
        Buffer[24] = uint8_t(size >> 8);
        Buffer[25] = uint8_t(size);
    }
    if (Buffer.size() % 2 != 0)
        Buffer.push_back(0);
}

void TIEIPTCInfoList::LoadFromStandardBuffer(const void* Buffer, int64_t Length)
{
    Clear();
    if (Buffer == nullptr || Length <= 0)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(Buffer);
    // Both the pointer and Length may be narrowed to the IPTC resource.
    FindIPTCResource(p, Length);
    const void* first = std::memchr(p, 0x1C, static_cast<size_t>(Length));
    if (first == nullptr)
        return;
    int64_t i = static_cast<const uint8_t*>(first) - p;
    while (i < Length) {
        // Stops at any byte that does not start a dataset, or when fewer than six bytes remain
        // from i.
        if (p[i] != 0x1C || i + 5 >= Length)
            break;
        const int32_t record = p[i + 1];
        const int32_t dataSet = p[i + 2];
        int64_t length;
        int64_t start;
        // Example: the standard header 1C 02 78 00 05 gives record 2, dataset 120 and 5 data bytes
        // starting at i + 5. An extended header takes its length from bytes i + 5 to i + 8.
        if (p[i + 3] & 0x80) {
            // Extended dataset; the length of the length is not looked at.
            if (i + 9 > Length)
                break;
            length = iemeta::GetBE32(p + i + 5);
            start = i + 9;
        } else {
            length = int64_t(p[i + 3]) << 8 | p[i + 4];
            start = i + 5;
        }
        // The length is unsigned and compared in 64 bits, so no value can
        // turn negative or wrap past the end of the block.
        if (length > Length - start || length > INT32_MAX)
            break;
        AddBufferItem(record, dataSet, p + start, static_cast<int32_t>(length));
        i = start + length;
    }
    // Clear and AddBufferItem set Edited, so a standard load resets it here, even after stopping
    // at damage.
    Edited = false;
}
