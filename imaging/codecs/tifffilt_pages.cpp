/*
 * Rebuilds TIFF files page by page without decoding pixels. WalkChain lists a source's IFD
 * offsets, CopyIFD writes one IFD with all the data its entries point to into a TOutput memory
 * stream, and CopyPages links the copies in order by patching each previous next-link. The three
 * public operations build the whole result in memory and write it out only after every read has
 * succeeded, so a TBadChain thrown anywhere leaves the target untouched. Values and offsets keep
 * the source's byte order, read and rewritten through TSource. All data is placed before the IFD
 * that refers to it, each piece at an even position.
 */
#include "imaging/codecs/tifffilt_pages.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "imaging/codecs/tifffilt.h"
#include "platform/base/Streams.h"

namespace {

// A damaged source: the edit is given up.
struct TBadChain {};

// Nesting is tracked through CopyIFD's depth argument; a sub-IFD pointer met at this depth or
// deeper is dropped, which also bounds the recursion when sub-IFDs point at one another.
constexpr int kMaxSubIFDDepth = 3;

bool IsSubIFDTag(uint16_t tag)
{
    // Only these three pointer tags have their single target IFD copied along with the page.
    return tag == tifftag::ExifIFD || tag == tifftag::GPSIFD || tag == 40965;  // interoperability
}

// One source stream, bounded reads in its byte order.
class TSource {
public:
    // Size is taken once, at construction, and every bound check uses it.
    TSource(TStream& s, bool intel) : S(s), Intel(intel), Size(s.Size()) {}

    TStream& S;
    bool Intel;
    int64_t Size;

    // True when [off, off + n) lies inside the stream; the subtraction is only reached once off <=
    // Size, so it cannot go negative. Example: Size 100, off 96 fits n 4 but not n 5.
    bool Fits(int64_t off, uint64_t n) const { return off >= 0 && uint64_t(off) <= uint64_t(Size) && n <= uint64_t(Size - off); }

    std::vector<uint8_t> Read(int64_t off, uint64_t n)
    {
        // Bounds are checked before the buffer is allocated, so a damaged count cannot ask for a
        // huge buffer; a short read also throws.
        if (!Fits(off, n))
            throw TBadChain{};
        std::vector<uint8_t> b(static_cast<size_t>(n));
        S.SetPosition(off);
        if (n && S.Read(b.data(), int64_t(n)) != int64_t(n))
            throw TBadChain{};
        return b;
    }

    uint32_t Get16(const uint8_t* p) const { return Intel ? uint32_t(p[0] | p[1] << 8) : uint32_t(p[0] << 8 | p[1]); }
    uint32_t Get32(const uint8_t* p) const
    {
        return Intel ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                     : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
    }
    // Put16 and Put32 write in the same byte order that Get16 and Get32 read, so entries patched
    // for the output keep the source's byte order.
    void Put16(uint8_t* p, uint32_t v) const
    {
        if (Intel) {
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
        } else {
            p[0] = uint8_t(v >> 8);
            p[1] = uint8_t(v);
        }
    }
    void Put32(uint8_t* p, uint32_t v) const
    {
        if (Intel) {
            for (int i = 0; i < 4; ++i)
                p[i] = uint8_t(v >> (8 * i));
        } else {
            for (int i = 0; i < 4; ++i)
                p[3 - i] = uint8_t(v >> (8 * i));
        }
    }
    // Reads a 4-byte IFD link at an absolute offset; throws when it lies outside the stream.
    uint32_t Link(int64_t at) { return Get32(Read(at, 4).data()); }
};

// One 12-byte entry as in the file, with its decoded fields.
struct TEntry {
    // Raw holds the entry's bytes in source byte order; CopyIFD patches its type and value fields
    // there and writes Raw out as it stands.
    uint8_t Raw[12];
    uint16_t Tag, Type;
    uint32_t Count;
};

// The output under construction (a memory stream until the edit succeeded).
class TOutput {
public:
    // Every output position counts from the start of this stream, which becomes the header of the
    // result.
    TMemoryStream M;

    uint32_t Pos()
    {
        const int64_t p = M.Position();
        // TIFF offsets are 32-bit: an output past 4 GB cannot be described, so the whole edit
        // fails.
        if (p > 0xFFFFFFFFLL)
            throw TBadChain{};
        return static_cast<uint32_t>(p);
    }
    void AlignEven()
    {
        if (M.Position() & 1) {
            const uint8_t z = 0;
            M.WriteBuffer(&z, 1);
        }
    }
    void Write(const void* p, size_t n)
    {
        if (n)
            M.WriteBuffer(p, int64_t(n));
    }
    // Copies what lies of [off, off + n) inside the source.
    void CopyFrom(TSource& src, int64_t off, uint64_t n)
    {
        // An offset outside the source copies nothing and a length past its end is cut there; the
        // position the caller recorded still stands, so such a strip comes out short or empty.
        if (off < 0 || off >= src.Size)
            return;
        n = std::min<uint64_t>(n, uint64_t(src.Size - off));
        src.S.SetPosition(off);
        M.CopyFrom(src.S, int64_t(n));
    }
    void Patch(uint32_t at, const uint8_t* b4)
    {
        // The write position is restored, so appending continues right after the data already
        // written.
        const int64_t keep = M.Position();
        M.SetPosition(at);
        M.WriteBuffer(b4, 4);
        M.SetPosition(keep);
    }
};

// Values of a SHORT or LONG entry (inline or at their offset).
std::vector<uint32_t> ReadValues(TSource& src, const TEntry& e)
{
    std::vector<uint32_t> v;
    // Other types give no values; callers treat an empty result as unusable.
    const int32_t sz = e.Type == ttShort ? 2 : e.Type == ttLong ? 4 : 0;
    if (!sz)
        return v;
    const uint64_t bytes = uint64_t(e.Count) * sz;
    std::vector<uint8_t> data;
    // Up to four bytes sit in the value field itself, e.g. Count 2 of SHORT; a longer array that
    // does not fit in the source gives nothing.
    if (bytes <= 4)
        data.assign(e.Raw + 8, e.Raw + 8 + bytes);
    else if (src.Fits(src.Get32(e.Raw + 8), bytes))
        data = src.Read(src.Get32(e.Raw + 8), bytes);
    else
        return v;
    v.resize(e.Count);
    for (uint32_t i = 0; i < e.Count; ++i)
        v[i] = sz == 2 ? src.Get16(&data[size_t(i) * 2]) : src.Get32(&data[size_t(i) * 4]);
    return v;
}

// Copies the IFD at Offset with its data; returns the new IFD's position and
// the position of its next link (0 written there). NextOut receives the
// source's next link.
uint32_t CopyIFD(TSource& src, uint32_t offset, TOutput& out, bool multiPage, uint32_t& linkAt, uint32_t& nextOut,
                 int depth = 0)
{
    // Only the top-level IFD has its next link read after the entries; sub-IFDs are read without
    // one and report nextOut 0.
    const std::vector<uint8_t> head = src.Read(offset, 2);
    const uint32_t n = src.Get16(head.data());
    const std::vector<uint8_t> raw = src.Read(int64_t(offset) + 2, uint64_t(n) * 12 + (depth == 0 ? 4 : 0));
    nextOut = depth == 0 ? src.Get32(&raw[size_t(n) * 12]) : 0;

    std::vector<TEntry> entries;
    std::vector<uint32_t> byteCounts;
    // Byte counts are collected in this first pass because StripOffsets (273) sorts before
    // StripByteCounts (279), and the counts must be known when the offsets are handled in the
    // second loop.
    for (uint32_t i = 0; i < n; ++i) {
        TEntry e;
        std::memcpy(e.Raw, &raw[size_t(i) * 12], 12);
        e.Tag = static_cast<uint16_t>(src.Get16(e.Raw));
        e.Type = static_cast<uint16_t>(src.Get16(e.Raw + 2));
        e.Count = src.Get32(e.Raw + 4);
        entries.push_back(e);
        if (e.Tag == tifftag::StripByteCounts || e.Tag == tifftag::TileByteCounts)
            byteCounts = ReadValues(src, e);
    }
    uint32_t jpegLength = 0;
    // Same reason: JPEGInterchangeFormat (513) comes before its length (514).
    for (const TEntry& e : entries)
        if (e.Tag == tifftag::JPEGInterchangeFormatLength)
            jpegLength = ReadValues(src, e).empty() ? 0 : ReadValues(src, e)[0];

    std::vector<TEntry> kept;
    // Each entry is taken by value so its Raw can be patched for the output.
    for (TEntry e : entries) {
        const uint32_t value = src.Get32(e.Raw + 8);
        if (IsSubIFDTag(e.Tag) && (e.Type == ttLong || e.Type == 13) && e.Count == 1) {
            // The sub-IFD goes along; a deeper nesting than any real file has
            // is dropped.
            if (depth >= kMaxSubIFDDepth || !src.Fits(value, 2))
                continue;
            uint32_t subLink, subNext;
            // The sub-IFD and its data are written now, ahead of the parent IFD, and the parent
            // entry is pointed at the copy.
            const uint32_t at = CopyIFD(src, value, out, false, subLink, subNext, depth + 1);
            src.Put32(e.Raw + 8, at);
            kept.push_back(e);
            continue;
        }
        if (e.Tag == tifftag::SubIFDs)
            continue;  // their targets are not carried over
        const int32_t tsize = IETagTypeSize(e.Type);
        if (tsize == 0)
            continue;  // unknown type: no defined size
        const uint64_t bytes = uint64_t(e.Count) * uint64_t(tsize);
        if (e.Tag == tifftag::StripOffsets || e.Tag == tifftag::TileOffsets) {
            // Offsets are relocated only when all Count values could be read; otherwise the entry
            // is dropped and its strips are not copied.
            std::vector<uint32_t> offs = ReadValues(src, e);
            if (offs.size() != e.Count)
                continue;
            std::vector<uint32_t> moved(offs.size());
            for (size_t i = 0; i < offs.size(); ++i) {
                out.AlignEven();
                moved[i] = out.Pos();
                // A strip without a matching byte count copies up to the end of the source.
                const uint64_t count = i < byteCounts.size() ? byteCounts[i] : uint64_t(src.Size);
                out.CopyFrom(src, offs[i], count);
            }
            // New offsets that no longer fit in SHORTs are stored as LONGs.
            const bool asLong = e.Type == ttLong || std::any_of(moved.begin(), moved.end(), [](uint32_t v) { return v > 0xFFFF; });
            const int sz = asLong ? 4 : 2;
            // The type field is rewritten as well: e.g. two SHORT offsets moved to 70000 and 80000
            // become two LONGs, 8 bytes, stored out of line.
            src.Put16(e.Raw + 2, asLong ? ttLong : ttShort);
            std::vector<uint8_t> b(moved.size() * sz);
            for (size_t i = 0; i < moved.size(); ++i) {
                if (asLong)
                    src.Put32(&b[i * 4], moved[i]);
                else
                    src.Put16(&b[i * 2], moved[i]);
            }
            // Zeroing first keeps the unused bytes of an inline value defined, e.g. one SHORT
            // offset fills two of the four bytes.
            if (b.size() <= 4) {
                std::memset(e.Raw + 8, 0, 4);
                std::memcpy(e.Raw + 8, b.data(), b.size());
            } else {
                out.AlignEven();
                src.Put32(e.Raw + 8, out.Pos());
                out.Write(b.data(), b.size());
            }
            kept.push_back(e);
            continue;
        }
        if (e.Tag == tifftag::JPEGInterchangeFormat && e.Count == 1) {
            // The stream needs the length found in the first pass; one that does not fit in the
            // source drops the entry.
            if (!src.Fits(value, jpegLength))
                continue;
            out.AlignEven();
            src.Put32(e.Raw + 8, out.Pos());
            out.CopyFrom(src, value, jpegLength);
            kept.push_back(e);
            continue;
        }
        // Inserted pages get bit 1 (value 2) when the value is inline, so a LONG 0 becomes 2.
        if (e.Tag == tifftag::NewSubfileType && multiPage && bytes <= 4) {
            if (e.Type == ttLong)
                src.Put32(e.Raw + 8, value | 2);
            else if (e.Type == ttShort)
                src.Put16(e.Raw + 8, src.Get16(e.Raw + 8) | 2);
        }
        if (bytes > 4) {
            // Values outside the source are dropped with their entry.
            if (!src.Fits(value, bytes))
                continue;
            out.AlignEven();
            src.Put32(e.Raw + 8, out.Pos());
            out.CopyFrom(src, value, bytes);
        }
        kept.push_back(e);
    }

    // The IFD itself goes last: count, the kept entries in their original order, then a zero link
    // that CopyPages patches later.
    out.AlignEven();
    const uint32_t at = out.Pos();
    uint8_t cnt[2];
    src.Put16(cnt, static_cast<uint32_t>(kept.size()));
    out.Write(cnt, 2);
    for (const TEntry& e : kept)
        out.Write(e.Raw, 12);
    linkAt = out.Pos();
    const uint8_t zero[4] = {};
    out.Write(zero, 4);
    return at;
}

// Reads the header; false unless "II" or "MM".
bool ReadHeader(TStream& s, uint8_t head[4], bool& intel)
{
    // Reads from position 0 whatever the caller's position was; only the two order bytes are
    // checked, and the other two header bytes are copied as found.
    s.SetPosition(0);
    if (s.Read(head, 4) != 4)
        return false;
    if (head[0] == 'I' && head[1] == 'I')
        intel = true;
    else if (head[0] == 'M' && head[1] == 'M')
        intel = false;
    else
        return false;
    return true;
}

// The IFD offsets of the chain in order. A link to the IFD itself, 0, or a
// link outside the stream ends it; a link back to an earlier IFD is damage.
std::vector<uint32_t> WalkChain(TSource& src)
{
    // Example: header link 8, IFD 8 links to 200 and IFD 200 links back to 8: the second visit to
    // 8 throws, while a link from 200 to 200 simply ends the chain with two pages.
    std::vector<uint32_t> ifds;
    std::set<uint32_t> seen;
    uint32_t link = src.Link(4);
    while (link != 0 && src.Fits(link, 2)) {
        if (!ifds.empty() && link == ifds.back())
            break;
        if (!seen.insert(link).second)
            throw TBadChain{};
        ifds.push_back(link);
        const uint32_t n = src.Get16(src.Read(link, 2).data());
        // The next link follows the 2-byte count and 12 bytes per entry; e.g. 5 entries at 8 put
        // it at 70.
        const int64_t next = int64_t(link) + 2 + int64_t(n) * 12;
        if (!src.Fits(next, 4))
            throw TBadChain{};
        link = src.Link(next);
    }
    return ifds;
}

// Appends the pages of src to out, chaining from the link at *linkAt.
void CopyPages(TSource& src, const std::vector<uint32_t>& ifds, size_t from, size_t to, TOutput& out, bool multiPage,
               uint32_t& linkAt)
{
    // Each new IFD is hooked onto the previous link, the header's first; its own link then
    // receives the next page, and the last one stays 0.
    for (size_t i = from; i < to; ++i) {
        uint32_t newLink, next;
        const uint32_t at = CopyIFD(src, ifds[i], out, multiPage, newLink, next);
        uint8_t b[4];
        src.Put32(b, at);
        out.Patch(linkAt, b);
        linkAt = newLink;
    }
}

void WriteHeader(TOutput& out, const uint8_t head[4], uint32_t& linkAt)
{
    out.Write(head, 4);
    // Position 4 holds the first IFD offset, which the first CopyPages patches.
    linkAt = out.Pos();
    const uint8_t zero[4] = {};
    out.Write(zero, 4);
}

}  // namespace

int32_t _DeleteTIFFImStreamGroup(TStream& Stream, const std::vector<int32_t>& Pages)
{
    // The position is kept to restore it on failure; the rebuilt file replaces the stream from
    // there.
    const int64_t start = Stream.Position();
    uint8_t head[4];
    bool intel;
    if (!ReadHeader(Stream, head, intel)) {
        Stream.SetPosition(start);
        return 0;
    }
    TOutput out;
    int32_t kept = 0;
    try {
        TSource src(Stream, intel);
        const std::vector<uint32_t> ifds = WalkChain(src);
        uint32_t linkAt;
        WriteHeader(out, head, linkAt);
        size_t j = 0;
        // Pages must be ascending: {2, 0} deletes only page 2, because j waits at 2 and never goes
        // back to 0; a duplicate such as {1, 1} deletes page 1 once.
        for (size_t i = 0; i < ifds.size(); ++i) {
            if (j < Pages.size() && Pages[j] == int32_t(i)) {
                ++j;
                continue;
            }
            CopyPages(src, ifds, i, i + 1, out, false, linkAt);
            ++kept;
        }
    } catch (const TBadChain&) {
        Stream.SetPosition(start);
        return 0;
    }
    // Truncating first drops any old bytes past the new end. Deleting every page leaves a header
    // with a 0 link and returns 0, the same value a failure returns.
    Stream.SetSize(start);
    Stream.SetPosition(start);
    Stream.WriteBuffer(out.M.Memory(), out.M.Size());
    return kept;
}

int32_t _DeleteTIFFImStream(TStream& Stream, int32_t Page)
{
    // One page is deleted as a one-element group.
    return _DeleteTIFFImStreamGroup(Stream, {Page});
}

bool _ExtractTIFFImStream(TStream& Source, int32_t Page, TStream& Target)
{
    uint8_t head[4];
    bool intel;
    if (!ReadHeader(Source, head, intel))
        return false;
    TOutput out;
    try {
        TSource src(Source, intel);
        const std::vector<uint32_t> ifds = WalkChain(src);
        if (Page < 0 || size_t(Page) >= ifds.size())
            return false;
        uint32_t linkAt;
        WriteHeader(out, head, linkAt);
        CopyPages(src, ifds, size_t(Page), size_t(Page) + 1, out, false, linkAt);
    } catch (const TBadChain&) {
        return false;
    }
    // The output's offsets count from its header: it goes to a stream start.
    Target.WriteBuffer(out.M.Memory(), out.M.Size());
    return true;
}

int64_t _InsertTIFFImStream(TStream& First, TStream& Second, int32_t Page, TStream& Target)
{
    uint8_t head[4], head2[4];
    bool intel, intel2;
    // The output reuses First's header, so both sources must share a byte order: IFDs are copied
    // without converting it.
    if (!ReadHeader(First, head, intel) || !ReadHeader(Second, head2, intel2) || intel != intel2)
        return -1;
    TOutput out;
    uint32_t linkAt = 0;
    try {
        TSource a(First, intel), b(Second, intel2);
        const std::vector<uint32_t> ia = WalkChain(a), ib = WalkChain(b);
        WriteHeader(out, head, linkAt);
        // A negative Page is turned into a position past the end, so Second is left out and First
        // is copied alone.
        const size_t at = Page < 0 ? ia.size() + 1 : size_t(Page);
        if (at <= ia.size()) {
            // Pages of First before Page, then all of Second, then the rest of First: Page 1 with
            // pages A0 A1 A2 and B0 B1 gives A0 B0 B1 A1 A2.
            CopyPages(a, ia, 0, at, out, true, linkAt);
            CopyPages(b, ib, 0, ib.size(), out, true, linkAt);
            CopyPages(a, ia, at, ia.size(), out, true, linkAt);
        } else {
            CopyPages(a, ia, 0, ia.size(), out, true, linkAt);
        }
    } catch (const TBadChain&) {
        return -1;
    }
    const int64_t base = Target.Position();
    Target.WriteBuffer(out.M.Memory(), out.M.Size());
    // linkAt counts from the output's start, so the target's starting position is added.
    return base + linkAt;
}
