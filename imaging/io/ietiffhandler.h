// TIETIFFHandler: a TIFF file editor. Every page is loaded with all its tags
// and its strip, tile or JPEG data into memory; tags are found, read, set,
// renamed and deleted; pages are inserted from other TIFF streams and
// deleted; a new TIFF is written. All pages share the byte order of the file
// read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "imaging/core/ietiffpage.h"
#include "platform/base/Object.h"

class TStream;

using TIETIFFValue = std::variant<std::monostate, int64_t, double, std::string>;

class TIETIFFHandler : public TObject {
public:
    // False when the file does not exist or is no TIFF.
    bool ReadFile(const std::string& FileName);
    // Clears the handler, then reads every page; false unless "II" or "MM".
    bool ReadStream(TStream& Stream);
    // The pages of Stream go before page Page (after the last when Page is
    // the page count). False unless "II" or "MM", or when the handler holds
    // pages of the other byte order.
    bool InsertTIFFStream(TStream& Stream, int32_t Page);
    bool InsertTIFFFile(const std::string& FileName, int32_t Page);
    // Any image (format found by content) loaded, written as TIFF and
    // inserted; false when it does not load or the file is missing.
    bool InsertPageAsStream(TStream& Stream, int32_t Page);
    bool InsertPageAsFile(const std::string& FileName, int32_t Page);
    // The image of an input/output component or of a view written as TIFF
    // with its parameters, inserted; false when the source has no image.
    bool InsertPageAsImage(TIETIFFPageSource& Source, int32_t Page);
    // A new TIFF at the stream's position; offsets count from there.
    void WriteStream(TStream& Stream);
    // Through a temporary file, so a failed write leaves the old file.
    void WriteFile(const std::string& FileName);

    int32_t GetPagesCount() const { return static_cast<int32_t>(FPages.size()); }
    int32_t GetTagsCount(int32_t Page) const;
    void DeletePage(int32_t Page);
    void FreeData() { FPages.clear(); }

    int32_t FindTag(int32_t Page, uint16_t Tag) const;
    void SortTags(int32_t Page);
    // -1, 0, 0, 0 for a missing page or tag.
    int32_t GetTagCode(int32_t Page, int32_t TagIndex) const;
    int32_t GetTagType(int32_t Page, int32_t TagIndex) const;
    int32_t GetTagLength(int32_t Page, int32_t TagIndex) const;
    int32_t GetTagLengthInBytes(int32_t Page, int32_t TagIndex) const;
    void ChangeTagCode(int32_t Page, int32_t TagIndex, uint16_t NewCode);

    // Element ElementIndex of the value, in the file's byte order, and the
    // entry's type (0 for a missing entry). For StripOffsets, TileOffsets and
    // JPEGInterchangeFormat while the page holds their data, the start of
    // data block ElementIndex instead (its length is the matching byte-count
    // element). Null for a missing page, entry or element, or an empty block.
    // The pointer lives until the entry changes.
    uint8_t* GetValueRAWEx(int32_t Page, int32_t TagIndex, int32_t ElementIndex, uint16_t& Type);
    const uint8_t* GetValueRAWEx(int32_t Page, int32_t TagIndex, int32_t ElementIndex, uint16_t& Type) const;
    uint8_t* GetValueRAW(int32_t Page, int32_t TagIndex, int32_t ElementIndex);
    const uint8_t* GetValueRAW(int32_t Page, int32_t TagIndex, int32_t ElementIndex) const;

    // Bytes, ASCII and undefined unsigned; SHORTs unsigned; LONGs 32-bit;
    // SBYTE sign-extended; other types 0.
    int64_t GetInteger(int32_t Page, int32_t TagIndex, int32_t ElementIndex) const;
    int64_t GetIntegerByCode(int32_t Page, uint16_t Tag, int32_t ElementIndex) const;
    // Rationals (a denominator 0 counts as 1), floats and doubles; else 0.
    double GetFloat(int32_t Page, int32_t TagIndex, int32_t ElementIndex) const;
    // All the value's bytes as characters, the terminating 0 included.
    std::string GetString(int32_t Page, int32_t TagIndex) const;
    TIETIFFValue GetValue(int32_t Page, int32_t TagIndex, int32_t ElementIndex) const;
    // Replaces the tag with one value: ASCII texts take their length + 1,
    // rationals are stored over 10,000. Unknown and undefined types need
    // SetValueRAW.
    void SetValue(int32_t Page, uint16_t Tag, uint16_t Type, const TIETIFFValue& Value);
    // Count elements of Data (zeros when Data is null), in the file's order.
    void SetValueRAW(int32_t Page, uint16_t Tag, uint16_t Type, uint32_t Count, const void* Data);
    // Also frees the page's data blocks when the entry is an offsets tag.
    void DeleteTag(int32_t Page, int32_t TagIndex);
    // Only the entry: the page keeps an offsets tag's data blocks, which an
    // entry of the same code and element count set later writes again.
    void SimpleDeleteTag(int32_t Page, int32_t TagIndex);
    // Writes the data blocks of an offsets tag in order (while the page holds
    // them), else the value's count x size bytes. Nothing for a missing entry.
    void SaveTagToFile(int32_t Page, int32_t TagIndex, const std::string& FileName) const;

    // The English name of the entry's tag, "Unknown" for others.
    std::string GetTagDescription(int32_t Page, int32_t TagIndex) const;
    static std::string TagDescription(int32_t Code);

    bool BigEndian() const { return !FIntel; }

private:
    struct TTag {
        uint16_t Code = 0;
        uint16_t Type = 0;
        uint32_t Count = 0;
        std::vector<uint8_t> Value;  // count x size bytes, file order
    };
    using TBlocks = std::vector<std::vector<uint8_t>>;
    struct TPage {
        std::vector<TTag> Tags;
        // The strips, tiles or JPEG stream, by the code of their offsets tag.
        // Kept apart from the entry so that SimpleDeleteTag can leave them.
        std::map<uint16_t, TBlocks> Data;
    };

    bool ReadHeader(TStream& Stream, uint32_t& FirstIFD, int64_t& Base);
    // Budget: bytes the reads of one stream may still copy into memory.
    void ReadIFD(TStream& Stream, int64_t Base, uint32_t Offset, int32_t Page, uint64_t& Budget);
    const TTag* TagAt(int32_t Page, int32_t TagIndex) const;
    // The page's data blocks of T when T is an offsets tag with as many
    // elements as there are blocks; else null.
    const TBlocks* BlocksOf(int32_t Page, const TTag& T) const;
    // Element ElementIndex of T's values; null when T has no such element.
    const uint8_t* ElementAt(const TTag* T, int32_t ElementIndex) const;
    uint32_t Get(const uint8_t* p, int bytes) const;
    void Put(uint8_t* p, uint32_t v, int bytes) const;

    bool FIntel = true;
    std::vector<TPage> FPages;
};
