/*
 * Holds a list of marker segments, each a type byte plus its own memory stream holding a copy of
 * the data. Adding, inserting and replacing limit the data to 0..65535 bytes, while Assign and
 * LoadFromStream copy any size. The stream form is a version byte and a 32-bit count, then for
 * each marker its type, a 32-bit length and the bytes.
 */
#include "imaging/core/iemarkers.h"

#include <string>

#include "imaging/core/iemeta_io.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

TIEMarkerList::TIEMarkerList() = default;

TIEMarkerList::~TIEMarkerList() = default;

// Range check shared by the getters, SetMarker and DeleteMarker; it raises EListError.
const TIEMarkerList::TItem& TIEMarkerList::Item(int32_t Index) const
{
    if (Index < 0 || Index >= GetCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FItems[static_cast<size_t>(Index)];
}

// Returns a fresh stream holding a copy of Length bytes, rewound to 0. A Length of 0 or less gives
// an empty stream without reading Data.
std::unique_ptr<TMemoryStream> TIEMarkerList::NewData(const void* Data, int64_t Length)
{
    auto stream = std::make_unique<TMemoryStream>();
    if (Length > 0)
        stream->WriteBuffer(Data, Length);
    stream->SetPosition(0);
    return stream;
}

static void CheckMarkerLength(int32_t Length)
{
    if (Length < 0 || Length > 65535)
        throw EInvalidArgument("Marker length out of range (" + std::to_string(Length) + ")");
}

uint8_t TIEMarkerList::GetMarkerType(int32_t Index) const
{
    return Item(Index).Type;
}

void* TIEMarkerList::GetMarkerData(int32_t Index) const
{
    // Points into memory the list owns; replacing, deleting or clearing the marker frees it.
    return Item(Index).Data->Memory();
}

int32_t TIEMarkerList::GetMarkerLength(int32_t Index) const
{
    return static_cast<int32_t>(Item(Index).Data->Size());
}

TMemoryStream* TIEMarkerList::GetMarkerStream(int32_t Index) const
{
    // Rewound on every call so readers start at the first byte; the list keeps ownership of the
    // stream.
    TMemoryStream* stream = Item(Index).Data.get();
    stream->SetPosition(0);
    return stream;
}

int32_t TIEMarkerList::IndexOf(uint8_t Type) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Type == Type)
            return static_cast<int32_t>(i);
    return -1;
}

void TIEMarkerList::AddMarker(uint8_t Type, const void* Data, int32_t Length)
{
    CheckMarkerLength(Length);
    FItems.push_back({Type, NewData(Data, Length)});
}

void TIEMarkerList::InsertMarker(int32_t Index, const void* Data, uint8_t Type, int32_t Length)
{
    if (Index < 0 || Index > GetCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    CheckMarkerLength(Length);
    FItems.insert(FItems.begin() + Index, TItem{Type, NewData(Data, Length)});
}

void TIEMarkerList::SetMarker(int32_t Index, uint8_t Type, const void* Data, int32_t Length)
{
    // The index is checked before the length, so a bad index raises EListError even when the
    // length is also bad. The old stream is freed when its item is replaced.
    Item(Index);
    CheckMarkerLength(Length);
    FItems[static_cast<size_t>(Index)] = TItem{Type, NewData(Data, Length)};
}

void TIEMarkerList::DeleteMarker(int32_t Index)
{
    Item(Index);
    FItems.erase(FItems.begin() + Index);
}

void TIEMarkerList::Clear()
{
    FItems.clear();
}

void TIEMarkerList::Assign(const TIEMarkerList* Source)
{
    if (Source == nullptr || Source == this)
        return;
    Clear();
    // Markers loaded from a stream may exceed a segment's 16-bit length, so
    // the copy does not go through AddMarker's check.
    for (const TItem& item : Source->FItems)
        FItems.push_back({item.Type, NewData(item.Data->Memory(), item.Data->Size())});
}

void TIEMarkerList::SaveToStream(TStream& Stream) const
{
    const uint8_t version = 0;
    Stream.WriteBuffer(&version, 1);
    iemeta::WriteInt32(Stream, GetCount());
    for (const TItem& item : FItems) {
        Stream.WriteBuffer(&item.Type, 1);
        iemeta::WriteInt32(Stream, static_cast<int32_t>(item.Data->Size()));
        if (item.Data->Size() > 0)
            Stream.WriteBuffer(item.Data->Memory(), item.Data->Size());
    }
}

void TIEMarkerList::LoadFromStream(TStream& Stream)
{
    Clear();
    uint8_t version;
    // The version byte is read and ignored. Each marker needs at least 5 bytes, its type and its
    // length.
    Stream.ReadBuffer(&version, 1);
    const int32_t count = iemeta::ReadInt32(Stream);
    iemeta::CheckStreamCount(Stream, count, 5);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t type;
        Stream.ReadBuffer(&type, 1);
        const int32_t length = iemeta::ReadInt32(Stream);
        iemeta::CheckStreamCount(Stream, length, 1);
        auto data = std::make_unique<TMemoryStream>();
        // Sized first so the data is read straight into the stream's memory.
        data->SetSize(length);
        if (length > 0)
            Stream.ReadBuffer(data->Memory(), length);
        FItems.push_back({type, std::move(data)});
    }
}
