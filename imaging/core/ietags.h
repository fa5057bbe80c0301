// TIFF tags outside the TIFF reader proper. TIETagsAccess gives the typed
// getters over one IFD through the TIFF codec's tag functions;
// TIETagsHandler holds one IFD (for example the EXIF maker note) in a memory
// stream inside the parameters record, which the codecs fill before calling
// Update; TIETIFTagsReader reads the tags of one page, or of a sub-IFD, of a
// TIFF file or stream. The getters and the reader go through the TIFF codec's
// tag functions, so they are defined with it (imaging/codecs/ietags_tiff.cpp);
// the handler's own methods need no codec.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/tifffilt_env.h"
#include "platform/base/Object.h"
#include "platform/base/Streams.h"

class TIETagsAccess : public TObject {
public:
    // Inline ASCII (1 to 4 bytes, NULs kept), ASCII text, the raw value
    // bytes (count x type size), all integer values, value Index of a
    // SHORT or LONG tag, rational Index, the first rational, the single
    // value (0 when absent), the element count, presence.
    std::string GetMiniString(uint16_t Tag) const;
    std::string GetString(uint16_t Tag) const;
    std::vector<uint8_t> GetRawData(uint16_t Tag) const;
    int32_t GetIntegerArray(uint16_t Tag, std::vector<int32_t>& Values) const;
    int32_t GetIntegerIndexed(uint16_t Tag, int32_t Index) const;
    double GetRationalIndexed(uint16_t Tag, int32_t Index) const;
    double GetRational(uint16_t Tag) const;
    int32_t GetInteger(uint16_t Tag) const;
    int32_t TagLength(uint16_t Tag) const;
    bool TagExists(uint16_t Tag) const;

    int32_t GetTagsCount() const { return static_cast<int32_t>(FEnv.Tags.size()); }
    const TTIFFEnv& Env() const { return FEnv; }

protected:
    TTIFFEnv FEnv;
};

class TIETagsHandler : public TIETagsAccess {
public:
    TIETagsHandler();
    TIETagsHandler(const TIETagsHandler&) = delete;
    TIETagsHandler& operator=(const TIETagsHandler&) = delete;

    // At offset 0: a little-endian 16-bit entry count, the entries, then the
    // values longer than four bytes at offsets from the stream's start.
    TMemoryStream& Stream() { return FStream; }
    // Re-reads the entry table from the stream; entries the stream does not
    // hold in full are dropped.
    void Update();
    // Empties the stream and the table.
    void Clear();
    // The bytes of Source, then Update.
    void Assign(const TIETagsHandler* Source);

private:
    TMemoryStream FStream;
};

class TIETIFTagsReader : public TIETagsAccess {
public:
    // Page PageIndex of a file (opened read-only, owned) or of a caller's
    // stream at its position (not owned). A missing file, a stream that is
    // no TIFF or a missing page leave the reader without tags.
    TIETIFTagsReader(const std::string& FileName, int32_t PageIndex);
    TIETIFTagsReader(TStream& Stream, int32_t PageIndex);
    // The sub-IFD whose offset is the value of Tag in Parent (34665 EXIF,
    // 34853 GPS): Parent's stream and byte order.
    TIETIFTagsReader(const TIETIFTagsReader& Parent, uint16_t Tag);
    // Pages the TIFF reported (0 for a sub-IFD).
    int32_t GetPagesCount() const { return FPages; }

private:
    std::unique_ptr<TStream> FOwned;
    int32_t FPages = 0;
};
