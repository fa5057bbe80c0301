// TIETagsHandler: one TIFF IFD (for example the EXIF sub-IFD of a photograph)
// held in a memory stream inside the parameters record. The codecs fill the
// stream and call Update. For now it keeps the block and its entry table; the
// typed getters come with the TIFF tag readers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Streams.h"

class TIETagsHandler : public TObject {
public:
    // One 12-byte IFD entry, little-endian.
    struct TEntry {
        uint16_t Tag;
        uint16_t Type;
        int32_t Count;
        uint32_t ValueOrOffset;
    };

    TIETagsHandler() = default;
    TIETagsHandler(const TIETagsHandler&) = delete;
    TIETagsHandler& operator=(const TIETagsHandler&) = delete;

    // At offset 0: a 16-bit entry count, the entries, then the values longer
    // than four bytes at offsets from the stream's start.
    TMemoryStream& Stream() { return FStream; }
    // Re-reads the entry table from the stream; entries the stream does not
    // hold in full are dropped.
    void Update();
    // Empties the stream and the table.
    void Clear();
    // The bytes of Source, then Update.
    void Assign(const TIETagsHandler* Source);

    int32_t GetTagsCount() const { return static_cast<int32_t>(FEntries.size()); }
    bool TagExists(uint16_t Tag) const;
    // Element count of the tag; 0 when missing.
    int32_t TagLength(uint16_t Tag) const;

private:
    TMemoryStream FStream;
    std::vector<TEntry> FEntries;
};
