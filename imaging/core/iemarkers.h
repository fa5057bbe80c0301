// TIEMarkerList: the JPEG markers (COM and APPn segments) that the JPEG reader
// keeps and the JPEG writer writes back, with a private stream form for the
// parameters record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/Object.h"

class TStream;
class TMemoryStream;

class TIEMarkerList : public TObject {
public:
    TIEMarkerList();
    ~TIEMarkerList() override;
    TIEMarkerList(const TIEMarkerList&) = delete;
    TIEMarkerList& operator=(const TIEMarkerList&) = delete;

    int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
    // Indices outside the list raise EListError.
    uint8_t GetMarkerType(int32_t Index) const;
    // The data bytes (nullptr for an empty marker).
    void* GetMarkerData(int32_t Index) const;
    int32_t GetMarkerLength(int32_t Index) const;
    // The list keeps owning the stream; it is positioned at 0.
    TMemoryStream* GetMarkerStream(int32_t Index) const;
    // First index with that type byte, -1 when none.
    int32_t IndexOf(uint8_t Type) const;

    // A marker segment holds at most 65535 bytes: Length outside 0..65535
    // raises EInvalidArgument. The data are copied.
    void AddMarker(uint8_t Type, const void* Data, int32_t Length);
    void InsertMarker(int32_t Index, const void* Data, uint8_t Type, int32_t Length);
    void SetMarker(int32_t Index, uint8_t Type, const void* Data, int32_t Length);
    void DeleteMarker(int32_t Index);
    void Clear();
    // Nothing for nullptr; otherwise a copy of every marker of Source, in order.
    void Assign(const TIEMarkerList* Source);

    // Version byte 0, a 32-bit count, then type byte, 32-bit length and data
    // per marker (little-endian). Loading clears first; a negative count or a
    // length beyond the bytes left raises EReadError.
    void SaveToStream(TStream& Stream) const;
    void LoadFromStream(TStream& Stream);

private:
    struct TItem {
        uint8_t Type;
        std::unique_ptr<TMemoryStream> Data;
    };
    const TItem& Item(int32_t Index) const;
    static std::unique_ptr<TMemoryStream> NewData(const void* Data, int64_t Length);
    std::vector<TItem> FItems;
};
