// TIEIPTCInfoList: the IPTC items of an image (IIM datasets), read from and
// written to the IIM block that JPEG files carry in APP13 and TIFF files in
// their IPTC tag, with a private stream form for the parameters record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Object.h"

class TStream;

class TIEIPTCInfoList : public TObject {
public:
    TIEIPTCInfoList() = default;
    ~TIEIPTCInfoList() override = default;
    TIEIPTCInfoList(const TIEIPTCInfoList&) = delete;
    TIEIPTCInfoList& operator=(const TIEIPTCInfoList&) = delete;

    int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
    // Indices outside the list raise EListError, except GetStrings, which
    // answers the empty string.
    int32_t GetRecordNumber(int32_t Index) const;
    void SetRecordNumber(int32_t Index, int32_t Value);
    int32_t GetDataSet(int32_t Index) const;
    void SetDataSet(int32_t Index, int32_t Value);
    // The item's data bytes as they are (not necessarily text).
    std::string GetStrings(int32_t Index) const;
    void SetStrings(int32_t Index, const std::string& Text);

    // Append an item with a copy of the data; answer its index.
    int32_t AddStringItem(int32_t Record, int32_t DataSet, const std::string& Text);
    int32_t AddBufferItem(int32_t Record, int32_t DataSet, const void* Buffer, int32_t Length);
    void InsertStringItem(int32_t Index, int32_t Record, int32_t DataSet, const std::string& Text);
    // First matching item, -1 when none.
    int32_t IndexOf(int32_t Record, int32_t DataSet) const;
    void DeleteItem(int32_t Index);
    void Clear();
    // Nothing for nullptr; otherwise a copy of every item of Source, in order.
    void Assign(const TIEIPTCInfoList* Source);

    // Version 0, count, then record, dataset, length and data per item, all
    // 32-bit little-endian. Loading clears first; a negative count or a length
    // beyond the bytes left raises EReadError.
    void SaveToStream(TStream& Stream) const;
    void LoadFromStream(TStream& Stream);

    // The IIM block: with the 26-byte APP13 resource header (JPEG) or with the
    // record-version dataset 2:00 in front (TIFF); items 2:00 and empty items
    // are left out; padded to an even length. An empty list gives an empty
    // buffer.
    void SaveToStandardBuffer(std::vector<uint8_t>& Buffer, bool PhotoshopHeader) const;
    // Replaces the list by the datasets found from the first 0x1C byte on.
    // A damaged block keeps the items before the damage; nothing is reported.
    void LoadFromStandardBuffer(const void* Buffer, int64_t Length);

    // Set by every change through the list, cleared by a successful
    // LoadFromStandardBuffer: the JPEG writer rewrites the block only then.
    bool Edited = false;

private:
    struct TItem {
        int32_t Record;
        int32_t DataSet;
        std::string Data;
    };
    TItem& Item(int32_t Index);
    const TItem& Item(int32_t Index) const;
    std::vector<TItem> FItems;
};
