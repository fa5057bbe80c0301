/*
 * Holds a TIFF file in memory as a list of pages, each a list of tags with their raw value bytes
 * in the file's byte order (FIntel). For the offsets tags of strips, tiles and the JPEG stream, a
 * page also keeps the data blocks themselves. Reading follows the IFD chain from the header under
 * a byte budget, and the header's byte order is shared by every page held. Tags are addressed by
 * page and index; indices change when tags are sorted on reading and writing, and when SetValueRAW
 * appends. WriteStream rebuilds the whole file and recomputes every offset from where the blocks
 * and values land.
 */
#include "imaging/io/ietiffhandler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include "imaging/codecs/tifffilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Files.h"
#include "platform/base/SafeFileStream.h"
#include "platform/base/Streams.h"

namespace {

// Standard TIFF tag codes: the three offsets tags whose targets are read as data blocks, their
// matching length tags, and Compression.
constexpr uint16_t kStripOffsets = 273, kStripByteCounts = 279, kTileOffsets = 324, kTileByteCounts = 325,
                   kJPEGIF = 513, kJPEGIFLength = 514, kCompression = 259;

bool IsDataTag(uint16_t code)
{
    return code == kStripOffsets || code == kTileOffsets || code == kJPEGIF;
}

// Pairs each offsets tag with its lengths tag. Any other code maps to JPEGInterchangeFormatLength,
// so callers pass only data tags.
uint16_t LengthTagOf(uint16_t code)
{
    return code == kStripOffsets ? kStripByteCounts : code == kTileOffsets ? kTileByteCounts : kJPEGIFLength;
}

// Bytes of one element as values are stored: types without a defined size
// (only SetValueRAW makes them) count as bytes.
size_t ElementSize(uint16_t type)
{
    // Example: type 3 (SHORT) is 2 bytes and type 5 (RATIONAL) is 8; a type with a size of 0
    // counts as 1.
    return size_t(std::max(IETagTypeSize(type), 1));
}

// Names that TagDescription returns, searched in order; the first matching code wins.
const std::pair<int32_t, const char*> kDescriptions[] = {
    {254, "NewSubfileType"},
    {255, "SubfileType"},
    {256, "ImageWidth"},
    {257, "ImageLength"},
    {258, "BitsPerSample"},
    {259, "Compression"},
    {262, "PhotometricInterpretation"},
    {263, "Thresholding"},
    {264, "CellWidth"},
    {265, "CellHeight"},
    {266, "FillOrder"},
    {269, "DocumentName"},
    {270, "ImageDescription"},
    {271, "Make"},
    {272, "Model"},
    {273, "StripOffsets"},
    {274, "Orientation"},
    {277, "SamplesPerPixel"},
    {278, "RowsPerStrip"},
    {279, "StripByteCounts"},
    {280, "MinSampleValue"},
    {281, "MaxSampleValue"},
    {282, "XResolution"},
    {283, "YResolution"},
    {284, "PlanarConfiguration"},
    {285, "PageName"},
    {286, "XPosition"},
    {287, "YPosition"},
    {288, "FreeOffsets"},
    {289, "FreeByteCounts"},
    {290, "GratResponseUnit"},
    {291, "GrayResponseCurve"},
    {292, "T4Options"},
    {293, "T6Options"},
    {296, "ResolutionUnit"},
    {297, "PageNumber"},
    {301, "TransferFunction"},
    {305, "Software"},
    {306, "DateTime"},
    {315, "Artist"},
    {316, "HostComputer"},
    {317, "Predictor"},
    {318, "WhitePoint"},
    {319, "PrimaryChromaticities"},
    {320, "ColorMap"},
    {321, "HalftoneHints"},
    {322, "TileWidth"},
    {323, "TileLength"},
    {324, "TileOffsets"},
    {325, "TileByteCounts"},
    {326, "BadFaxLines"},
    {327, "CleanFaxData"},
    {328, "ConsecutiveBadFaxLines"},
    {330, "SubIFDs"},
    {332, "InkSet"},
    {333, "InkNames"},
    {334, "NumberOfInks"},
    {336, "DotRange"},
    {337, "TargetPrinter"},
    {338, "ExtraSamples"},
    {339, "SampleFormat"},
    {340, "SMinSampleValue"},
    {341, "SMaxSampleValue"},
    {342, "TransferRange"},
    {347, "JPEGTables"},
    {512, "JPEGProc"},
    {513, "JPEGInterchangeFormat"},
    {514, "JPEGInterchangeFormatLength"},
    {515, "JPEGRestartInterval"},
    {517, "JPEGLosslessPredictors"},
    {518, "JPEGPointTransforms"},
    {519, "JPEGQTables"},
    {520, "JPEGDCTables"},
    {521, "JPEGACTables"},
    {529, "YCbCrCoefficients"},
    {530, "YCbCrSubSampling"},
    {531, "YCbCrPositioning"},
    {532, "ReferenceBlackWhite"},
    {700, "XMP"},
    {32932, "Imaging Wang annot."},
    {33432, "Copyright"},
    {33723, "IPTC info"},
    {34377, "PhotoshopTags"},
    {34665, "Sub EXIF"},
    {34675, "ICC Color Profile"},
    {34853, "GPS IFD"},
    {37398, "EP Standard"},
    {40965, "Interoperability IFD"},
    {50706, "DNGVersion"}
};

}  // namespace

// Builds an unsigned value from 1 to 4 bytes in the file's byte order. The bytes 01 02 read as
// 0x0201 when FIntel is set and as 0x0102 otherwise.
uint32_t TIETIFFHandler::Get(const uint8_t* p, int bytes) const
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[FIntel ? i : bytes - 1 - i]) << (8 * i);
    return v;
}

// Inverse of Get: writes the low bytes of v in the file's byte order.
void TIETIFFHandler::Put(uint8_t* p, uint32_t v, int bytes) const
{
    for (int i = 0; i < bytes; ++i)
        p[FIntel ? i : bytes - 1 - i] = static_cast<uint8_t>(v >> (8 * i));
}

bool TIETIFFHandler::ReadFile(const std::string& FileName)
{
    if (!FileExists(FileName))
        return false;
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return ReadStream(f);
}

bool TIETIFFHandler::ReadStream(TStream& Stream)
{
    FreeData();
    return InsertTIFFStream(Stream, 0);
}

bool TIETIFFHandler::ReadHeader(TStream& Stream, uint32_t& FirstIFD, int64_t& Base)
{
    // Base is where the header starts in the stream. Every file offset is added to it, so a TIFF
    // that follows other data in the stream still reads correctly.
    Base = Stream.Position();
    uint8_t h[8];
    if (Stream.Read(h, 8) != 8)
        return false;
    bool intel;
    if (h[0] == 'I' && h[1] == 'I')
        intel = true;
    else if (h[0] == 'M' && h[1] == 'M')
        intel = false;
    else
        return false;
    // The values of the pages held stay in their byte order: a stream of
    // the other order cannot join them.
    if (!FPages.empty() && intel != FIntel)
        return false;
    FIntel = intel;
    // The first IFD offset is header bytes 4 to 7.
    FirstIFD = Get(h + 4, 4);
    return true;
}

bool TIETIFFHandler::InsertTIFFStream(TStream& Stream, int32_t Page)
{
    uint32_t first;
    int64_t base;
    if (!ReadHeader(Stream, first, base))
        return false;
    // Page is clamped to the range from 0 to the page count: -3 inserts at the front and a large
    // value appends. Each IFD read goes in at the next position, so the file's page order is kept.
    Page = std::clamp(Page, 0, GetPagesCount());
    // The chain is followed while it names IFDs not read before.
    std::set<uint32_t> seen;
    const int64_t size = Stream.Size();
    // A sound file holds each IFD, value and strip once; overlapping ones
    // could otherwise make a small file fill the memory many times over.
    // Each page also pays for its own bookkeeping.
    uint64_t budget = 4 * uint64_t(std::max<int64_t>(size, 0)) + 65536;
    constexpr uint64_t kPageCost = 32;
    // The chain stops at an offset of 0, at an offset already visited, or when the IFD's 2-byte
    // entry count would lie past the end of the stream.
    for (uint32_t at = first; at != 0 && seen.insert(at).second && base + int64_t(at) + 2 <= size; ++Page) {
        if (budget < kPageCost)
            break;
        budget -= kPageCost;
        Stream.SetPosition(base + at);
        uint8_t c[2];
        if (Stream.Read(c, 2) != 2)
            break;
        // The next-IFD link follows the 12-byte entries. An IFD at 8 with 10 entries has its link
        // at base + 8 + 2 + 120 = base + 130.
        const int64_t linkAt = base + at + 2 + int64_t(Get(c, 2)) * 12;
        // ReadIFD inserts a page even when it reads no tags, so Page advances once per IFD.
        ReadIFD(Stream, base, at, Page, budget);
        uint8_t l[4];
        Stream.SetPosition(linkAt);
        if (linkAt + 4 > size || Stream.Read(l, 4) != 4)
            break;
        at = Get(l, 4);
    }
    // True once the header reads, whether or not any IFD could be read.
    return true;
}

bool TIETIFFHandler::InsertTIFFFile(const std::string& FileName, int32_t Page)
{
    if (!FileExists(FileName))
        return false;
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return InsertTIFFStream(f, Page);
}

// The source writes a whole TIFF into memory, which is then parsed like a file. Its IFDs become
// pages starting at Page.
bool TIETIFFHandler::InsertPageAsImage(TIETIFFPageSource& Source, int32_t Page)
{
    TMemoryStream ms;
    if (!Source.WriteTIFFPage(ms) || ms.Size() == 0)
        return false;
    ms.SetPosition(0);
    return InsertTIFFStream(ms, Page);
}

bool TIETIFFHandler::InsertPageAsStream(TStream& Stream, int32_t Page)
{
    TVivezUzIO io;
    io.LoadFromStream(Stream);
    // A load that aborts or gives an empty bitmap inserts nothing. Otherwise the component itself
    // is the page source.
    return !io.Aborting() && io.IEBitmap() && !io.IEBitmap()->IsEmpty() && InsertPageAsImage(io, Page);
}

bool TIETIFFHandler::InsertPageAsFile(const std::string& FileName, int32_t Page)
{
    if (!FileExists(FileName))
        return false;
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return InsertPageAsStream(f, Page);
}

void TIETIFFHandler::ReadIFD(TStream& Stream, int64_t Base, uint32_t Offset, int32_t Page, uint64_t& Budget)
{
    const int64_t size = Stream.Size();
    // Reads n bytes at off only when they lie wholly inside the stream and fit the remaining
    // budget. The budget is charged before reading. On a range or budget failure, out is left
    // empty.
    auto readAt = [&](int64_t off, uint64_t n, std::vector<uint8_t>& out) {
        out.clear();
        if (off < 0 || off > size || n > uint64_t(size - off) || n > Budget)
            return false;
        Budget -= n;
        out.resize(static_cast<size_t>(n));
        Stream.SetPosition(off);
        return n == 0 || Stream.Read(out.data(), int64_t(n)) == int64_t(n);
    };
    std::vector<uint8_t> head;
    TPage page;
    if (readAt(Base + Offset, 2, head)) {
        const uint32_t n = Get(head.data(), 2);
        std::vector<uint8_t> raw;
        // Each entry is 12 bytes: code (2), type (2), count (4), then the value itself or its
        // offset (4).
        if (readAt(Base + Offset + 2, uint64_t(n) * 12, raw)) {
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t* e = &raw[size_t(i) * 12];
                TTag t;
                t.Code = static_cast<uint16_t>(Get(e, 2));
                t.Type = static_cast<uint16_t>(Get(e + 2, 2));
                t.Count = Get(e + 4, 4);
                const int32_t ts = IETagTypeSize(t.Type);
                // An entry of an unknown type is skipped, because its byte length cannot be known.
                if (ts == 0)
                    continue;  // no defined size
                // Values of 4 bytes or fewer are stored in the entry. A SHORT with a count of 2 is
                // 4 bytes and stays in the entry; a count of 3 is 6 bytes and is read at the
                // offset.
                const uint64_t bytes = uint64_t(t.Count) * uint64_t(ts);
                if (bytes <= 4)
                    t.Value.assign(e + 8, e + 8 + bytes);
                else if (!readAt(Base + Get(e + 8, 4), bytes, t.Value))
                    continue;  // values outside the stream
                page.Tags.push_back(std::move(t));
            }
        }
    }
    auto find = [&](uint16_t code) -> const TTag* {
        for (const TTag& t : page.Tags)
            if (t.Code == code)
                return &t;
        return nullptr;
    };
    // 0 for an element the entry does not hold (a count of 0, say).
    auto element = [&](const TTag& t, uint32_t i) -> uint32_t {
        // Element i of a SHORT (3) or LONG (4) entry, read in the file's byte order; any other
        // type gives 0.
        const size_t ts = size_t(IETagTypeSize(t.Type)), at = size_t(i) * ts;
        return (t.Type == 3 || t.Type == 4) && at + ts <= t.Value.size() ? Get(&t.Value[at], int(ts)) : 0;
    };
    // The data blocks; a page whose lengths are missing or do not match
    // loses its data instead of reading wherever they point. Only the first
    // entry of each offsets tag has data: a second one is dropped.
    std::vector<bool> drop(page.Tags.size(), false);
    std::set<uint16_t> tried;
    // Each offsets tag is replaced by its blocks. For example, StripOffsets with 3 strips needs a
    // StripByteCounts of count 3 and reads 3 blocks, each at base + offset[i] with length
    // count[i].
    for (size_t k = 0; k < page.Tags.size(); ++k) {
        TTag& t = page.Tags[k];
        if (!IsDataTag(t.Code))
            continue;
        // The tag is marked as dropped first, so a second tag with the same code, which fails the
        // tried check, is removed.
        drop[k] = true;
        if (!tried.insert(t.Code).second)
            continue;
        const TTag* lengths = find(LengthTagOf(t.Code));
        bool ok = lengths && lengths->Count == t.Count && (t.Type == 3 || t.Type == 4) &&
                  (lengths->Type == 3 || lengths->Type == 4);
        TBlocks blocks;
        // One failed block discards the whole tag. The blocks read before it have already used
        // budget.
        for (uint32_t i = 0; ok && i < t.Count; ++i) {
            std::vector<uint8_t> b;
            ok = readAt(Base + element(t, i), element(*lengths, i), b);
            blocks.push_back(std::move(b));
        }
        drop[k] = !ok;
        if (ok) {
            page.Data[t.Code] = std::move(blocks);
            // The kept tag becomes LONG with zeroed values; WriteStream later writes the real
            // offsets from where the blocks land. The lengths tags keep the values they were read
            // with, which equal the block sizes.
            t.Type = 4;
            t.Value.assign(size_t(t.Count) * 4, 0);
        }
    }
    // Compacts the tags in place, moving each kept tag down over dropped ones while keeping their
    // order; [A, dropped, B] becomes [A, B].
    size_t kept = 0;
    for (size_t k = 0; k < page.Tags.size(); ++k)
        if (!drop[k] && kept++ != k)
            page.Tags[kept - 1] = std::move(page.Tags[k]);
    page.Tags.resize(kept);
    // Compression 6 (old-style JPEG) with both StripOffsets and JPEGInterchangeFormat: the strips
    // and tags 519 to 521 are removed. WriteStream then adds a StripOffsets that points into the
    // JPEG stream.
    if (const TTag* c = find(kCompression); c && element(*c, 0) == 6 && find(kStripOffsets) && find(kJPEGIF)) {
        page.Tags.erase(std::remove_if(page.Tags.begin(), page.Tags.end(),
                                       [](const TTag& t) {
                                           return t.Code == kStripOffsets || (t.Code >= 519 && t.Code <= 521);
                                       }),
                        page.Tags.end());
        page.Data.erase(kStripOffsets);
    }
    // A stable sort by code keeps tags with the same code in file order.
    std::stable_sort(page.Tags.begin(), page.Tags.end(), [](const TTag& a, const TTag& b) { return a.Code < b.Code; });
    // Page stays within the range from 0 to the page count, because the caller clamped it and adds
    // one page per IFD.
    FPages.insert(FPages.begin() + Page, std::move(page));
}

void TIETIFFHandler::WriteFile(const std::string& FileName)
{
    // WriteStream fills the file stream, and Commit runs only after it returns.
    TSafeFileStream f(FileName);
    WriteStream(f);
    f.Commit();
}

void TIETIFFHandler::WriteStream(TStream& Stream)
{
    // The file is built in memory with offsets counted from 0 and then copied to Stream at base.
    // So the offsets are relative to the header wherever it lands.
    const int64_t base = Stream.Position();
    TMemoryStream out;
    // II or MM from FIntel, then 42, then the first IFD at 8, right after the header, or 0 when
    // there are no pages.
    uint8_t h[8] = {uint8_t(FIntel ? 'I' : 'M'), uint8_t(FIntel ? 'I' : 'M')};
    Put(h + 2, 42, 2);
    Put(h + 4, FPages.empty() ? 0 : 8, 4);
    out.WriteBuffer(h, 8);
    for (size_t p = 0; p < FPages.size(); ++p) {
        // Sorting reorders the held page itself, so tag indices taken before writing can change.
        SortTags(int32_t(p));
        const std::vector<TTag>& tags = FPages[p].Tags;
        // An old-style JPEG page's strip is the scan inside its JPEG stream.
        const int32_t jpegAt = FindTag(int32_t(p), kJPEGIF);
        // jpeg holds only when the page has JPEGInterchangeFormat with its blocks. Its
        // StripOffsets entries are then left out and one new entry is added.
        const bool jpeg = jpegAt >= 0 && BlocksOf(int32_t(p), tags[size_t(jpegAt)]);
        size_t n = 0;
        for (const TTag& t : tags)
            n += !(jpeg && t.Code == kStripOffsets);
        n += jpeg ? 1 : 0;
        const int64_t ifd = out.Position();
        // The IFD space is reserved with zeros right away. It is written again at the same place
        // once every value and block that follows has been written.
        std::vector<uint8_t> entries(2 + n * 12 + 4, 0);
        Put(entries.data(), uint32_t(n), 2);
        out.WriteBuffer(entries.data(), int64_t(entries.size()));
        size_t written = 0;
        int64_t sos = -1;
        for (const TTag& t : tags) {
            if (jpeg && t.Code == kStripOffsets)
                continue;
            uint16_t type = t.Type;
            std::vector<uint8_t> positions;
            const std::vector<uint8_t>* value = &t.Value;
            // Blocks are written one after another, and the tag's value becomes their positions as
            // LONGs. Example: strips of 100 and 50 bytes starting at 200 give offsets 200 and 300.
            if (const TBlocks* blocks = BlocksOf(int32_t(p), t)) {
                std::vector<uint32_t> at;
                for (const std::vector<uint8_t>& b : *blocks) {
                    at.push_back(uint32_t(out.Position()));
                    if (!b.empty())
                        out.WriteBuffer(b.data(), int64_t(b.size()));
                    // For the JPEG stream, the strip offset is the first FF DA pair, the
                    // start-of-scan marker. If there is none, it is the end of the block.
                    if (t.Code == kJPEGIF) {
                        sos = at.back() + int64_t(b.size());
                        for (size_t i = 0; i + 1 < b.size(); ++i)
                            if (b[i] == 0xFF && b[i + 1] == 0xDA) {
                                sos = at.back() + int64_t(i);
                                break;
                            }
                    }
                }
                positions.assign(at.size() * 4, 0);
                for (size_t i = 0; i < at.size(); ++i)
                    Put(&positions[i * 4], at[i], 4);
                value = &positions;
                type = 4;
            }
            uint8_t e[12] = {};
            Put(e, t.Code, 2);
            Put(e + 2, type, 2);
            Put(e + 4, t.Count, 4);
            // Up to 4 bytes go in the entry; an empty value leaves its slot zero.
            if (value->size() <= 4) {
                if (!value->empty())  // an empty value has no buffer to copy from
                    std::memcpy(e + 8, value->data(), value->size());
            } else {
                // Larger values are written at the current end, and the entry holds that position.
                Put(e + 8, uint32_t(out.Position()), 4);
                out.WriteBuffer(value->data(), int64_t(value->size()));
            }
            std::memcpy(&entries[2 + written++ * 12], e, 12);
        }
        // The added StripOffsets is LONG with a count of 1, pointing at the scan found above. It
        // fills the last slot of the table.
        if (jpeg) {
            uint8_t e[12] = {};
            Put(e, kStripOffsets, 2);
            Put(e + 2, 4, 2);
            Put(e + 4, 1, 4);
            Put(e + 8, uint32_t(std::max<int64_t>(sos, 0)), 4);
            std::memcpy(&entries[2 + written * 12], e, 12);
        }
        const int64_t end = out.Position();
        // The next IFD starts where this page's writing ended. The last page links to 0.
        Put(&entries[entries.size() - 4], p + 1 < FPages.size() ? uint32_t(end) : 0, 4);
        out.SetPosition(ifd);
        out.WriteBuffer(entries.data(), int64_t(entries.size()));
        out.SetPosition(end);
    }
    Stream.SetPosition(base);
    Stream.WriteBuffer(out.Memory(), out.Size());
}

int32_t TIETIFFHandler::GetTagsCount(int32_t Page) const
{
    // An invalid page gives 0, which makes every index-based accessor return its empty result.
    return Page >= 0 && Page < GetPagesCount() ? static_cast<int32_t>(FPages[size_t(Page)].Tags.size()) : 0;
}

void TIETIFFHandler::DeletePage(int32_t Page)
{
    if (Page >= 0 && Page < GetPagesCount())
        FPages.erase(FPages.begin() + Page);
}

// Returns the first index with this code, or -1 for a missing tag or an invalid page.
int32_t TIETIFFHandler::FindTag(int32_t Page, uint16_t Tag) const
{
    for (int32_t i = 0; i < GetTagsCount(Page); ++i)
        if (FPages[size_t(Page)].Tags[size_t(i)].Code == Tag)
            return i;
    return -1;
}

void TIETIFFHandler::SortTags(int32_t Page)
{
    if (Page >= 0 && Page < GetPagesCount())
        std::stable_sort(FPages[size_t(Page)].Tags.begin(), FPages[size_t(Page)].Tags.end(),
                         [](const TTag& a, const TTag& b) { return a.Code < b.Code; });
}

const TIETIFFHandler::TTag* TIETIFFHandler::TagAt(int32_t Page, int32_t TagIndex) const
{
    return TagIndex >= 0 && TagIndex < GetTagsCount(Page) ? &FPages[size_t(Page)].Tags[size_t(TagIndex)] : nullptr;
}

// Blocks are returned only for a data tag whose count matches the number of blocks. After
// SetValueRAW replaces an offsets tag, the blocks have been erased, so the new values are written
// as given.
const TIETIFFHandler::TBlocks* TIETIFFHandler::BlocksOf(int32_t Page, const TTag& T) const
{
    if (!IsDataTag(T.Code) || Page < 0 || Page >= GetPagesCount())
        return nullptr;
    const auto& data = FPages[size_t(Page)].Data;
    const auto it = data.find(T.Code);
    return it != data.end() && it->second.size() == T.Count ? &it->second : nullptr;
}

int32_t TIETIFFHandler::GetTagCode(int32_t Page, int32_t TagIndex) const
{
    const TTag* t = TagAt(Page, TagIndex);
    return t ? t->Code : -1;
}

int32_t TIETIFFHandler::GetTagType(int32_t Page, int32_t TagIndex) const
{
    const TTag* t = TagAt(Page, TagIndex);
    return t ? t->Type : 0;
}

int32_t TIETIFFHandler::GetTagLength(int32_t Page, int32_t TagIndex) const
{
    const TTag* t = TagAt(Page, TagIndex);
    return t ? static_cast<int32_t>(t->Count) : 0;
}

// Count times the type's size; a type with no defined size gives 0 bytes.
int32_t TIETIFFHandler::GetTagLengthInBytes(int32_t Page, int32_t TagIndex) const
{
    const TTag* t = TagAt(Page, TagIndex);
    return t ? static_cast<int32_t>(t->Count * uint32_t(IETagTypeSize(t->Type))) : 0;
}

void TIETIFFHandler::ChangeTagCode(int32_t Page, int32_t TagIndex, uint16_t NewCode)
{
    // Only the code changes. Blocks stay under the old code in Data, and the order of the tags is
    // unchanged until SortTags or a write.
    if (TagAt(Page, TagIndex))
        FPages[size_t(Page)].Tags[size_t(TagIndex)].Code = NewCode;
}

const uint8_t* TIETIFFHandler::ElementAt(const TTag* T, int32_t ElementIndex) const
{
    if (!T || ElementIndex < 0 || uint32_t(ElementIndex) >= T->Count)
        return nullptr;
    const size_t es = ElementSize(T->Type);
    // The element must lie wholly inside the value bytes; a tag whose count is larger than its
    // bytes gives null past the end.
    if ((size_t(ElementIndex) + 1) * es > T->Value.size())
        return nullptr;
    return &T->Value[size_t(ElementIndex) * es];
}

const uint8_t* TIETIFFHandler::GetValueRAWEx(int32_t Page, int32_t TagIndex, int32_t ElementIndex,
                                             uint16_t& Type) const
{
    const TTag* t = TagAt(Page, TagIndex);
    Type = t ? t->Type : 0;
    if (!t)
        return nullptr;
    // For a data tag, an element is a whole block. Element 1 of StripOffsets points at the first
    // byte of the second strip, and an empty block gives null.
    if (const TBlocks* blocks = BlocksOf(Page, *t)) {
        if (ElementIndex < 0 || size_t(ElementIndex) >= blocks->size())
            return nullptr;
        const std::vector<uint8_t>& b = (*blocks)[size_t(ElementIndex)];
        return b.empty() ? nullptr : b.data();
    }
    return ElementAt(t, ElementIndex);
}

uint8_t* TIETIFFHandler::GetValueRAWEx(int32_t Page, int32_t TagIndex, int32_t ElementIndex, uint16_t& Type)
{
    // Reuses the const lookup. The pointer refers into the handler's own vectors, so it stays
    // valid only while that page and tag are unchanged.
    return const_cast<uint8_t*>(std::as_const(*this).GetValueRAWEx(Page, TagIndex, ElementIndex, Type));
}

const uint8_t* TIETIFFHandler::GetValueRAW(int32_t Page, int32_t TagIndex, int32_t ElementIndex) const
{
    uint16_t type;
    return GetValueRAWEx(Page, TagIndex, ElementIndex, type);
}

uint8_t* TIETIFFHandler::GetValueRAW(int32_t Page, int32_t TagIndex, int32_t ElementIndex)
{
    uint16_t type;
    return GetValueRAWEx(Page, TagIndex, ElementIndex, type);
}

int64_t TIETIFFHandler::GetInteger(int32_t Page, int32_t TagIndex, int32_t ElementIndex) const
{
    const TTag* t = TagAt(Page, TagIndex);
    const uint8_t* p = ElementAt(t, ElementIndex);
    if (!p)
        return 0;
    // Types 1, 2 and 7 read unsigned, and type 6 is sign-extended, so FF gives -1. Type 9 reads
    // FFFFFFFF as -1.
    switch (t->Type) {
    case 1: case 2: case 7: return p[0];
    case 6: return int8_t(p[0]);
    case 3: case 8: return Get(p, 2);
    case 4: return Get(p, 4);
    case 9: return int32_t(Get(p, 4));
    default: return 0;
    }
}

int64_t TIETIFFHandler::GetIntegerByCode(int32_t Page, uint16_t Tag, int32_t ElementIndex) const
{
    return GetInteger(Page, FindTag(Page, Tag), ElementIndex);
}

double TIETIFFHandler::GetFloat(int32_t Page, int32_t TagIndex, int32_t ElementIndex) const
{
    const TTag* t = TagAt(Page, TagIndex);
    const uint8_t* p = ElementAt(t, ElementIndex);
    if (!p)
        return 0;
    switch (t->Type) {
    // RATIONAL is numerator over denominator: 3/2 gives 1.5. A zero denominator divides by 1, so
    // 7/0 reads 7.
    case 5: {
        const uint32_t d = Get(p + 4, 4);
        return double(Get(p, 4)) / double(d ? d : 1);
    }
    case 10: {
        const int32_t d = int32_t(Get(p + 4, 4));
        return double(int32_t(Get(p, 4))) / double(d ? d : 1);
    }
    case 11: {
        const uint32_t bits = Get(p, 4);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    case 12: {
        // The two 32-bit halves are read in file order: the low half comes first with Intel order
        // and the high half first otherwise.
        const uint64_t bits = uint64_t(Get(FIntel ? p : p + 4, 4)) | uint64_t(Get(FIntel ? p + 4 : p, 4)) << 32;
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    default:
        return 0;
    }
}

std::string TIETIFFHandler::GetString(int32_t Page, int32_t TagIndex) const
{
    const TTag* t = TagAt(Page, TagIndex);
    // The raw value bytes, including any terminating zero byte stored with them.
    return t ? std::string(t->Value.begin(), t->Value.end()) : std::string();
}

TIETIFFValue TIETIFFHandler::GetValue(int32_t Page, int32_t TagIndex, int32_t ElementIndex) const
{
    // A missing tag has type 0 and so gives an empty variant.
    switch (GetTagType(Page, TagIndex)) {
    case 2: return GetString(Page, TagIndex);
    case 5: case 10: case 11: case 12: return GetFloat(Page, TagIndex, ElementIndex);
    case 0: return std::monostate{};
    default: return GetInteger(Page, TagIndex, ElementIndex);
    }
}

void TIETIFFHandler::SetValue(int32_t Page, uint16_t Tag, uint16_t Type, const TIETIFFValue& Value)
{
    // A double truncates toward zero: 2.9 gives 2 and -2.9 gives -2. A string gives 0.
    auto asInt = [&]() -> int64_t {
        if (const auto* i = std::get_if<int64_t>(&Value))
            return *i;
        if (const auto* d = std::get_if<double>(&Value))
            return int64_t(std::trunc(*d));
        return 0;
    };
    auto asDouble = [&]() -> double {
        if (const auto* d = std::get_if<double>(&Value))
            return *d;
        return double(asInt());
    };
    std::vector<uint8_t> v;
    uint32_t count = 1;
    switch (Type) {
    case 2: {
        const std::string* s = std::get_if<std::string>(&Value);
        const std::string text = s ? *s : std::string();
        v.assign(text.begin(), text.end());
        // The string is stored with a terminating zero, and the count includes it: "abc" becomes 4
        // bytes with a count of 4.
        v.push_back(0);
        count = uint32_t(v.size());
        break;
    }
    case 1: case 6: v = {uint8_t(asInt())}; break;
    case 3: case 8: v.resize(2); Put(v.data(), uint32_t(asInt()), 2); break;
    case 4: case 9: v.resize(4); Put(v.data(), uint32_t(asInt()), 4); break;
    case 5: case 10:
        v.resize(8);
        // Rationals get a fixed denominator of 10000. For example, 0.5 becomes 5000/10000, and
        // digits past the fourth decimal are truncated away.
        Put(v.data(), uint32_t(int32_t(std::trunc(asDouble() * 10000))), 4);
        Put(v.data() + 4, 10000, 4);
        break;
    case 11: {
        const float f = float(asDouble());
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        v.resize(4);
        Put(v.data(), bits, 4);
        break;
    }
    case 12: {
        const double d = asDouble();
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        v.resize(8);
        Put(FIntel ? v.data() : v.data() + 4, uint32_t(bits), 4);
        Put(FIntel ? v.data() + 4 : v.data(), uint32_t(bits >> 32), 4);
        break;
    }
    default:
        // An unsupported type sets nothing.
        return;
    }
    SetValueRAW(Page, Tag, Type, count, v.data());
}

void TIETIFFHandler::SetValueRAW(int32_t Page, uint16_t Tag, uint16_t Type, uint32_t Count, const void* Data)
{
    if (Page < 0 || Page >= GetPagesCount())
        return;
    // Every tag with this code is deleted first, blocks included. The new tag is appended at the
    // end of the index order until SortTags or a write.
    for (int32_t i; (i = FindTag(Page, Tag)) >= 0;)
        DeleteTag(Page, i);
    TTag t;
    t.Code = Tag;
    t.Type = Type;
    t.Count = Count;
    // Count times the element size; Data must hold that many bytes. A null Data leaves them zero.
    const size_t bytes = size_t(Count) * ElementSize(Type);
    t.Value.assign(bytes, 0);
    if (Data && bytes)
        std::memcpy(t.Value.data(), Data, bytes);
    FPages[size_t(Page)].Tags.push_back(std::move(t));
}

void TIETIFFHandler::DeleteTag(int32_t Page, int32_t TagIndex)
{
    // DeleteTag also erases an offsets tag's blocks. SimpleDeleteTag removes only the entry, so
    // any blocks stay in Data under that code.
    if (const TTag* t = TagAt(Page, TagIndex); t && IsDataTag(t->Code))
        FPages[size_t(Page)].Data.erase(t->Code);
    SimpleDeleteTag(Page, TagIndex);
}

void TIETIFFHandler::SimpleDeleteTag(int32_t Page, int32_t TagIndex)
{
    if (TagAt(Page, TagIndex))
        FPages[size_t(Page)].Tags.erase(FPages[size_t(Page)].Tags.begin() + TagIndex);
}

void TIETIFFHandler::SaveTagToFile(int32_t Page, int32_t TagIndex, const std::string& FileName) const
{
    const TTag* t = TagAt(Page, TagIndex);
    if (!t)
        return;
    TSafeFileStream f(FileName);
    // For a data tag, the blocks are written one after another, for example all the strips in
    // order. Otherwise the value bytes are written as stored, in the file's byte order.
    if (const TBlocks* blocks = BlocksOf(Page, *t)) {
        for (const std::vector<uint8_t>& b : *blocks)
            if (!b.empty())
                f.WriteBuffer(b.data(), int64_t(b.size()));
    } else if (!t->Value.empty()) {
        f.WriteBuffer(t->Value.data(), int64_t(t->Value.size()));
    }
    f.Commit();
}

// Looks up the code alone. Codes missing from the table, and the -1 that GetTagCode returns for a
// bad index, give "Unknown".
std::string TIETIFFHandler::TagDescription(int32_t Code)
{
    for (const auto& [code, text] : kDescriptions)
        if (code == Code)
            return text;
    return "Unknown";
}

std::string TIETIFFHandler::GetTagDescription(int32_t Page, int32_t TagIndex) const
{
    return TagDescription(GetTagCode(Page, TagIndex));
}
