/*
 * Reads TIFF structure and pages. The header gives byte order and the first IFD offset.
 * TIFFReadIFD walks the IFD chain, counting pages and loading the 12-byte entries of one page into
 * Env.Tags. Typed accessors then take values from an entry's 4-byte field or from its offset past
 * StreamBase, after checking that the bytes lie in the stream. TIFFReadStream fills TIOParamsVals
 * from the page, EXIF sub-IFD and maker note, builds TTIFFVars and an optional alpha mask, hands
 * pixel decoding to TIFFDecodePage, then turns the page by its orientation. The probes restore the
 * stream position, and page counting reads with no bitmap.
 */
#include "imaging/codecs/tifffilt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "imaging/codecs/iecodecio.h"
#include "imaging/codecs/ieexif.h"
#include "imaging/codecs/iereadcontext.h"
#include "imaging/codecs/tifffilt_decode.h"
#include "imaging/core/ieannot.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieicc.h"
#include "imaging/core/ieiptc.h"
#include "imaging/core/iemask.h"
#include "imaging/core/ietags.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"

// Bytes per element of each TIFF field type 1..12; type 0 and unknown types (via IETagTypeSize)
// give 0, so such entries have no data.
const int32_t IETAGSIZE[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

int32_t IETagTypeSize(uint32_t Type)
{
    return Type < 13 ? IETAGSIZE[Type] : 0;
}

namespace {

// Upper bound on the count of string entries read by TIFFReadString and TIFFReadWideString.
constexpr int32_t kMaxText = 1048575;

// intel means little-endian ("II"); otherwise big-endian ("MM").
uint16_t Get16(const uint8_t* p, bool intel)
{
    return intel ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
}

uint32_t Get32(const uint8_t* p, bool intel)
{
    return intel ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                 : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// A tag value is one read: no buffer.
bool ReadAt(const TTIFFEnv& env, int64_t pos, void* buf, int64_t n)
{
    return TIEReadContext(*env.Stream, nullptr, 0).ReadAt(pos, buf, n);
}

// The 4 bytes of the value field in file order.
void ValueBytes(const TTIFFEnv& env, const TTIFFTAG& e, uint8_t out[4])
{
    // DataPos was read as a 32-bit integer in file byte order. Undoing that gives the field's
    // bytes as they lie in the file, so an inline value shorter than 4 bytes is found at the
    // start. For example, a big-endian SHORT 5 stored as 0x00050000 gives bytes 00 05 00 00.
    const uint32_t v = e.DataPos;
    if (env.Intel) {
        out[0] = uint8_t(v);
        out[1] = uint8_t(v >> 8);
        out[2] = uint8_t(v >> 16);
        out[3] = uint8_t(v >> 24);
    } else {
        out[0] = uint8_t(v >> 24);
        out[1] = uint8_t(v >> 16);
        out[2] = uint8_t(v >> 8);
        out[3] = uint8_t(v);
    }
}

// The value bytes of an entry (inline or at its offset); empty when they do
// not lie in the stream or exceed Limit bytes.
std::vector<uint8_t> EntryBytes(const TTIFFEnv& env, const TTIFFTAG& e, uint64_t limit = UINT64_MAX)
{
    // Size 0 (count 0 or an unknown type) gives empty. Values of 4 bytes or less come from the
    // field itself, larger ones from StreamBase + DataPos.
    const uint64_t size = TIFFEntryDataSize(e);
    if (size == 0 || size > limit || !TIFFEntryInStream(env, e))
        return {};
    std::vector<uint8_t> out(static_cast<size_t>(size));
    if (size <= 4) {
        uint8_t b[4];
        ValueBytes(env, e, b);
        std::memcpy(out.data(), b, size_t(size));
        return out;
    }
    if (!ReadAt(env, env.StreamBase + int64_t(e.DataPos), out.data(), int64_t(size)))
        return {};
    return out;
}

const TTIFFTAG* Find(const TTIFFEnv& env, uint16_t tag)
{
    // The first entry with the tag, or null.
    const int32_t i = TIFFFindTAG(tag, env);
    return i < 0 ? nullptr : &env.Tags[size_t(i)];
}

// Element i at p in the entry's type. Types not listed, LONG and SLONG among them, are read as
// 32-bit; the caller must supply enough bytes.
int32_t ValueAt(const uint8_t* p, uint16_t type, bool intel, int32_t i)
{
    switch (type) {
    case ttByte:
    case ttUndefined:
        return p[i];
    case ttSByte:
        return int8_t(p[i]);
    case ttShort:
        return Get16(p + 2 * i, intel);
    case ttSShort:
        return int16_t(Get16(p + 2 * i, intel));
    default:
        return int32_t(Get32(p + 4 * i, intel));
    }
}

bool IsIntegerType(uint16_t type)
{
    return type == ttByte || type == ttShort || type == ttLong || type == ttSByte || type == ttSShort ||
           type == ttSLong || type == ttUndefined;
}

// Each element is 8 bytes, numerator then denominator. A zero denominator counts as 1, so 72/0
// reads as 72. Wrong type, bad index, data outside the stream or a failed read give 0.
double RationalAt(const TTIFFEnv& env, const TTIFFTAG& e, int32_t i)
{
    if ((e.DataType != ttRational && e.DataType != ttSRational) || i < 0 || uint32_t(i) >= e.DataNum)
        return 0;
    if (!TIFFEntryInStream(env, e))
        return 0;
    uint8_t b[8];
    if (!ReadAt(env, env.StreamBase + int64_t(e.DataPos) + 8 * int64_t(i), b, 8))
        return 0;
    const uint32_t n = Get32(b, env.Intel);
    uint32_t d = Get32(b + 4, env.Intel);
    if (e.DataType == ttSRational)
        return double(int32_t(n)) / double(d ? int32_t(d) : 1);
    return double(n) / double(d ? d : 1);
}

}  // namespace

// --- tag layer ----------------------------------------------------------------------

uint64_t TIFFEntryDataSize(const TTIFFTAG& Entry)
{
    // 64-bit, so a count near 2^32 times 8 bytes cannot overflow.
    return uint64_t(Entry.DataNum) * uint64_t(IETagTypeSize(Entry.DataType));
}

bool TIFFEntryInStream(const TTIFFEnv& Env, const TTIFFTAG& Entry)
{
    const uint64_t size = TIFFEntryDataSize(Entry);
    // Inline values always count as present.
    if (size <= 4)
        return true;
    if (!Env.Stream)
        return false;
    const int64_t start = Env.StreamBase + int64_t(Entry.DataPos);
    return start >= 0 && uint64_t(start) + size <= uint64_t(Env.Stream->Size());
}

bool TIFFReadIFD(int32_t Index, int64_t IFDOffset, TTIFFEnv& Env, int32_t& NumIm)
{
    // Tags, ChainError and NumIm are reset, so a failure leaves an empty page.
    Env.Tags.clear();
    Env.ChainError = false;
    NumIm = 0;
    if (!Env.Stream)
        return false;
    TIEReadContext s(*Env.Stream, nullptr, 4096);
    const int64_t size = s.End();
    // Visited offsets detect a chain that loops; a repeat sets ChainError.
    std::unordered_set<int64_t> visited;
    std::vector<uint8_t> raw;
    int64_t current = IFDOffset;
    while (current != 0) {
        // Each stop condition below ends the walk quietly, keeping the pages counted so far: an
        // offset outside the stream, a count of 0, or entries past the end.
        const int64_t at = Env.StreamBase + current;
        if (current < 0 || at < 0 || at + 2 > size)
            break;
        if (!visited.insert(current).second) {
            Env.ChainError = true;
            break;
        }
        uint8_t b[4];
        if (!s.ReadAt(at, b, 2))
            break;
        const int32_t count = Get16(b, Env.Intel);
        if (count == 0)
            break;
        const int64_t entriesEnd = at + 2 + int64_t(count) * 12;
        if (entriesEnd > size)
            break;
        // Only page Index has its entries loaded; other IFDs are only counted and followed. Index
        // −1 just counts.
        if (NumIm == Index) {
            raw.resize(size_t(count) * 12);
            if (!s.ReadAt(at + 2, raw.data(), int64_t(raw.size())))
                break;
            Env.Tags.resize(size_t(count));
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* e = raw.data() + size_t(i) * 12;
                Env.Tags[size_t(i)] = {Get16(e, Env.Intel), Get16(e + 2, Env.Intel), Get32(e + 4, Env.Intel),
                                       Get32(e + 8, Env.Intel)};
            }
        }
        // A page whose next link cannot be read ends the walk before ++NumIm, so it is not
        // counted, even when its tags were loaded.
        if (entriesEnd >= size || !s.ReadAt(entriesEnd, b, 4))
            break;
        // Read as signed 32-bit, so links of 2^31 or more are negative and end the chain. A link
        // to itself, one inside the 8-byte header, or one past the end also ends it, without an
        // error.
        int64_t next = int32_t(Get32(b, Env.Intel));
        if (next == current)
            next = 0;
        if (next < 0 || next < 8 || Env.StreamBase + next >= size)
            next = 0;
        ++NumIm;
        current = next;
    }
    // True only when the requested page had at least one entry.
    return !Env.Tags.empty();
}

int32_t TIFFFindTAG(uint16_t Tag, const TTIFFEnv& Env)
{
    for (size_t i = 0; i < Env.Tags.size(); ++i)
        if (Env.Tags[i].IdTag == Tag)
            return int32_t(i);
    return -1;
}

int32_t TIFFGetDataLength(const TTIFFEnv& Env, uint16_t Tag)
{
    const TTIFFTAG* e = Find(Env, Tag);
    // Counts above INT32_MAX are clamped.
    return e ? int32_t(std::min<uint32_t>(e->DataNum, INT32_MAX)) : 0;
}

int32_t TIFFReadSingleValDef(const TTIFFEnv& Env, uint16_t Tag, int32_t Default)
{
    const TTIFFTAG* e = Find(Env, Tag);
    if (!e)
        return Default;
    // A SHORT is the half of DataPos that holds the field's first two file bytes: low half for
    // little-endian, high half for big-endian, as in 0x00050000 >> 16 = 5. A BYTE gives the
    // field's first byte. Any other type returns DataPos whole.
    if (e->DataType == ttShort)
        return int32_t(Env.Intel ? e->DataPos & 0xFFFF : e->DataPos >> 16);
    if (e->DataType == ttByte && e->DataNum <= 4) {
        uint8_t b[4];
        ValueBytes(Env, *e, b);
        return b[0];
    }
    return int32_t(e->DataPos);
}

double TIFFReadSingleRational(const TTIFFEnv& Env, uint16_t Tag)
{
    return TIFFReadRationalIndex(Env, Tag, 0);
}

double TIFFReadRationalIndex(const TTIFFEnv& Env, uint16_t Tag, int32_t Index)
{
    const TTIFFTAG* e = Find(Env, Tag);
    return e ? RationalAt(Env, *e, Index) : 0;
}

int32_t TIFFReadEntryIndexVal(const TTIFFEnv& Env, const TTIFFTAG& Entry, int32_t Index)
{
    // Negative or past-count indices and non-integer types give 0.
    if (Index < 0 || uint32_t(Index) >= Entry.DataNum || !IsIntegerType(Entry.DataType))
        return 0;
    const int32_t size = IETagTypeSize(Entry.DataType);
    if (TIFFEntryDataSize(Entry) <= 4) {
        uint8_t b[4];
        ValueBytes(Env, Entry, b);
        return ValueAt(b, Entry.DataType, Env.Intel, Index);
    }
    if (!TIFFEntryInStream(Env, Entry))
        return 0;
    uint8_t b[4];
    // Only the indexed element is read, at DataPos + Index × element size.
    if (!ReadAt(Env, Env.StreamBase + int64_t(Entry.DataPos) + int64_t(Index) * size, b, size))
        return 0;
    return ValueAt(b, Entry.DataType, Env.Intel, 0);
}

int32_t TIFFReadIndexValN(const TTIFFEnv& Env, uint16_t Tag, int32_t Index)
{
    const TTIFFTAG* e = Find(Env, Tag);
    return e ? TIFFReadEntryIndexVal(Env, *e, Index) : 0;
}

int32_t TIFFReadArrayIntegers(const TTIFFEnv& Env, std::vector<int32_t>& Values, uint16_t Tag)
{
    Values.clear();
    const TTIFFTAG* e = Find(Env, Tag);
    // On any failure Values ends up empty and 0 is returned; otherwise the count, bounded only by
    // the stream size.
    if (!e || !IsIntegerType(e->DataType) || e->DataNum == 0)
        return 0;
    const std::vector<uint8_t> bytes = EntryBytes(Env, *e);
    if (bytes.empty())
        return 0;
    Values.resize(e->DataNum);
    for (uint32_t i = 0; i < e->DataNum; ++i)
        Values[i] = ValueAt(bytes.data(), e->DataType, Env.Intel, int32_t(i));
    return int32_t(Values.size());
}

std::vector<uint8_t> TIFFReadRawData(const TTIFFEnv& Env, uint16_t Tag)
{
    const TTIFFTAG* e = Find(Env, Tag);
    return e ? EntryBytes(Env, *e) : std::vector<uint8_t>{};
}

std::string TIFFReadMiniString(const TTIFFEnv& Env, uint16_t Tag)
{
    const TTIFFTAG* e = Find(Env, Tag);
    // Only inline strings of 1..4 bytes, returned with any NUL bytes in them.
    if (!e || e->DataNum < 1 || e->DataNum > 4)
        return {};
    uint8_t b[4];
    ValueBytes(Env, *e, b);
    return std::string(reinterpret_cast<const char*>(b), e->DataNum);
}

std::string TIFFReadString(const TTIFFEnv& Env, uint16_t Tag)
{
    const TTIFFTAG* e = Find(Env, Tag);
    if (!e)
        return {};
    if (e->DataNum <= 4)
        return TIFFReadMiniString(Env, Tag);
    // The entry is rebuilt as BYTE, so the count is taken as a byte count whatever type is
    // declared.
    if (e->DataNum > uint32_t(kMaxText) || !TIFFEntryInStream(Env, {e->IdTag, ttByte, e->DataNum, e->DataPos}))
        return {};
    std::string s(e->DataNum, '\0');
    if (!ReadAt(Env, Env.StreamBase + int64_t(e->DataPos), s.data(), int64_t(s.size())))
        return {};
    // One trailing NUL is dropped; strings of 4 bytes or less keep theirs, since they come from
    // TIFFReadMiniString.
    if (!s.empty() && s.back() == '\0')
        s.pop_back();
    return s;
}

std::u16string TIFFReadWideString(const TTIFFEnv& Env, uint16_t Tag)
{
    const TTIFFTAG* e = Find(Env, Tag);
    if (!e || e->DataNum > uint32_t(kMaxText))
        return {};
    // The count is taken as bytes, read as little-endian pairs whatever the file's byte order; an
    // odd last byte is dropped.
    const std::vector<uint8_t> b = EntryBytes(Env, {e->IdTag, ttByte, e->DataNum, e->DataPos});
    std::u16string s(b.size() / 2, u'\0');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = char16_t(b[2 * i] | b[2 * i + 1] << 8);
    return s;
}

bool TIFFLoadTags(TStream& Stream, int32_t& NumIm, int32_t Index, TTIFFEnv& Env, bool Relative)
{
    Env = TTIFFEnv{};
    Env.Stream = &Stream;
    NumIm = 0;
    const int64_t pos = Stream.Position();
    // With Relative, every offset counts from where the header starts, so a TIFF embedded in
    // another stream reads correctly.
    Env.StreamBase = Relative ? pos : 0;
    uint8_t h[8];
    if (TIEReadContext(Stream, nullptr, 0).Read(h, 8) != 8)
        return false;
    if (!(h[0] == 'I' && h[1] == 'I') && !(h[0] == 'M' && h[1] == 'M'))
        return false;
    Env.Intel = h[0] == 'I';
    const int64_t first = int32_t(Get32(h + 4, Env.Intel));
    // A first IFD offset of 0 means no pages: false with NumIm 0.
    if (first == 0)
        return false;
    return TIFFReadIFD(Index, first, Env, NumIm);
}

void TIFFFreeTags(TTIFFEnv& Env)
{
    Env.Tags.clear();
    // Asks the vector to free its storage too; clear alone keeps the capacity.
    Env.Tags.shrink_to_fit();
}

// --- probes and counting ------------------------------------------------------------

bool IsTIFFStream(TStream& Stream)
{
    const int64_t pos = Stream.Position();
    const int64_t size = Stream.Size();
    bool result = false;
    uint8_t h[8];
    uint8_t b8 = 0;
    if (size > 8 && Stream.Read(h, 8) == 8) {
        // Byte 8 is taken from the start of the stream, not from pos.
        Stream.Seek(8, soBeginning);
        Stream.Read(&b8, 1);
        // The first IFD offset, read as signed, must lie below the stream size. Big-endian streams
        // are also rejected when byte 8 is 0xBA.
        if (h[0] == 'I' && h[1] == 'I')
            result = int64_t(int32_t(Get32(h + 4, true))) < size;
        else if (h[0] == 'M' && h[1] == 'M')
            result = int64_t(int32_t(Get32(h + 4, false))) < size && b8 != 0xBA;
    }
    Stream.SetPosition(pos);
    return result;
}

bool IsDNGStream(TStream& Stream)
{
    const int64_t pos = Stream.Position();
    TTIFFEnv env;
    int32_t n = 0;
    bool result = false;
    if (TIFFLoadTags(Stream, n, 0, env)) {
        const TTIFFTAG* dng = Find(env, tifftag::DNGVersion);
        const TTIFFTAG* photo = Find(env, tifftag::PhotometricInterpretation);
        // A DNG version entry of four bytes settles it. Otherwise either of two photometric values
        // does, and failing both, a SubIFDs entry plus tag 37398 on a first page under 200 pixels
        // each way.
        if (dng && dng->DataType == ttByte && dng->DataNum == 4)
            result = true;
        else if (photo && photo->DataType == ttShort && photo->DataNum == 1) {
            const int32_t v = TIFFReadSingleValDef(env, tifftag::PhotometricInterpretation, 0);
            result = v == 32803 || v == 34892;
        }
        if (!result && Find(env, tifftag::SubIFDs) && Find(env, 37398))
            result = TIFFReadSingleValDef(env, tifftag::ImageWidth, 0) < 200 &&
                     TIFFReadSingleValDef(env, tifftag::ImageLength, 0) < 200;
    }
    Stream.SetPosition(pos);
    return result;
}

int32_t _EnumTIFFImStream(TStream& Stream)
{
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    std::unique_ptr<TIEMask> alpha;
    int32_t n = 0;
    // With no bitmap and no params, TIFFReadStream stops once the chain is counted (index −1);
    // offsets count from the current position.
    TIFFReadStream(nullptr, Stream, n, nullptr, progress, false, alpha, true, true, false);
    // If the read set the abort flag, as for a bad header or a looped chain, the count is 0.
    return abort ? 0 : n;
}

int32_t EnumTIFFIm(const std::string& FileName)
{
    // A file that cannot be opened raises; one that cannot be read counts 0.
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    try {
        return _EnumTIFFImStream(f);
    } catch (...) {
        return 0;
    }
}

// --- reader -------------------------------------------------------------------------

namespace {

// The maker note of the EXIF sub-IFD, copied as one little-endian IFD into the
// handler's stream: entries whose values are not in the stream, or a type
// beyond 12, are left out, and the count written is that of the entries kept.
void TIFFReadMakerNote(const TTIFFEnv& exif, TIETagsHandler& handler)
{
    // The handler is updated on every path, left empty when the note is missing, too short, has
    // more than 256 entries, or has an entry type beyond 12.
    handler.Clear();
    const TTIFFTAG* e = Find(exif, tifftag::MakerNote);
    TStream& s = *exif.Stream;
    const int64_t size = s.Size();
    if (!e || exif.StreamBase + int64_t(e->DataPos) >= size) {
        handler.Update();
        return;
    }
    // The note's bytes are read as an IFD, whose value offsets count from the EXIF environment's
    // StreamBase like those of the file itself.
    const std::vector<uint8_t> data = EntryBytes(exif, {e->IdTag, ttByte, e->DataNum, e->DataPos});
    if (data.size() < 2) {
        handler.Update();
        return;
    }
    const int32_t n = Get16(data.data(), exif.Intel);
    if (n > 256 || data.size() < 2 + size_t(n) * 12) {
        handler.Update();
        return;
    }
    std::vector<uint8_t> entries;
    std::vector<uint8_t> values;
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* p = data.data() + 2 + size_t(i) * 12;
        TTIFFTAG t{Get16(p, exif.Intel), Get16(p + 2, exif.Intel), Get32(p + 4, exif.Intel), Get32(p + 8, exif.Intel)};
        if (t.DataType > 12) {
            handler.Clear();
            handler.Update();
            return;
        }
        const uint64_t bytes = TIFFEntryDataSize(t);
        // Values over 4 bytes are copied as they are into the value area; entries whose values
        // cannot be read are dropped, not written.
        if (bytes > 4) {
            if (!TIFFEntryInStream(exif, t) || bytes > uint64_t(size))
                continue;
            const std::vector<uint8_t> v = EntryBytes(exif, t);
            if (v.empty())
                continue;
            t.DataPos = uint32_t(values.size());  // relative to the value area for now
            values.insert(values.end(), v.begin(), v.end());
        } else if (!exif.Intel) {
            // Inline values to little-endian: element by element.
            uint8_t b[4];
            ValueBytes(exif, t, b);
            const int32_t sz = IETagTypeSize(t.DataType);
            uint8_t le[4] = {};
            // Swapped element by element within the 4 bytes. For two SHORTs stored as A B C D the
            // result is B A D C, so GetLE32 gives the field a little-endian reader expects.
            for (uint32_t k = 0; sz && k < t.DataNum && k * sz < 4; ++k)
                for (int32_t j = 0; j < sz; ++j)
                    le[k * sz + j] = b[k * sz + (sz - 1 - j)];
            t.DataPos = iemeta::GetLE32(le);
        }
        uint8_t out[12];
        iecodec::PutLE16(out, t.IdTag);
        iecodec::PutLE16(out + 2, t.DataType);
        iemeta::PutLE32(out + 4, t.DataNum);
        iemeta::PutLE32(out + 8, t.DataPos);
        entries.insert(entries.end(), out, out + 12);
        ++kept;
    }
    // Offsets of values move behind the entries.
    const uint32_t valueBase = uint32_t(2 + entries.size());
    for (int32_t i = 0; i < kept; ++i) {
        uint8_t* p = entries.data() + size_t(i) * 12;
        TTIFFTAG t{iecodec::GetLE16(p), iecodec::GetLE16(p + 2), iemeta::GetLE32(p + 4), iemeta::GetLE32(p + 8)};
        if (TIFFEntryDataSize(t) > 4)
            iemeta::PutLE32(p + 8, t.DataPos + valueBase);
    }
    uint8_t cnt[2];
    iecodec::PutLE16(cnt, uint32_t(kept));
    TMemoryStream& ms = handler.Stream();
    ms.WriteBuffer(cnt, 2);
    if (!entries.empty())
        ms.WriteBuffer(entries.data(), int64_t(entries.size()));
    if (!values.empty())
        ms.WriteBuffer(values.data(), int64_t(values.size()));
    // The stream is rewound so the handler reads the IFD from its start.
    ms.SetPosition(0);
    handler.Update();
}

void ReadEXIFFields(const TTIFFEnv& env, const TTIFFEnv* exif, TIOParamsVals& p)
{
    using namespace tifftag;
    p.EXIF_MAKE = TIFFReadString(env, Make);
    p.EXIF_MODEL = TIFFReadString(env, Model);
    p.EXIF_DATETIME = TIFFReadString(env, DateTime);
    p.EXIF_SOFTWARE = TIFFReadString(env, Software);
    p.EXIF_ARTIST = TIFFReadString(env, Artist);
    p.EXIF_COPYRIGHT = TIFFReadString(env, Copyright);
    p.EXIF_IMAGEDESCRIPTION = TIFFReadString(env, ImageDescription);
    p.EXIF_RESOLUTIONUNIT = TIFFReadSingleValDef(env, ResolutionUnit, 2);
    for (int i = 0; i < 2; ++i)
        p.SetEXIF_WhitePoint(i, TIFFReadRationalIndex(env, WhitePoint, i));
    for (int i = 0; i < 6; ++i)
        p.SetEXIF_PrimaryChromaticities(i, TIFFReadRationalIndex(env, PrimaryChromaticities, i));
    for (int i = 0; i < 3; ++i)
        p.SetEXIF_YCbCrCoefficients(i, TIFFReadRationalIndex(env, YCbCrCoefficients, i));
    for (int i = 0; i < 6; ++i)
        p.SetEXIF_ReferenceBlackWhite(i, TIFFReadRationalIndex(env, ReferenceBlackWhite, i));
    p.EXIF_YCBCRPOSITIONING = TIFFReadSingleValDef(env, YCbCrPositioning, 0);
    p.EXIF_XPTITLE = TIFFReadWideString(env, 40091);
    p.EXIF_XPCOMMENT = TIFFReadWideString(env, 40092);
    p.EXIF_XPAUTHOR = TIFFReadWideString(env, 40093);
    p.EXIF_XPKEYWORDS = TIFFReadWideString(env, 40094);
    p.EXIF_XPSUBJECT = TIFFReadWideString(env, 40095);
    if (!exif)
        return;
    const TTIFFEnv& x = *exif;
    p.EXIF_EXPOSURETIME = TIFFReadSingleRational(x, 33434);
    p.EXIF_FNUMBER = TIFFReadSingleRational(x, 33437);
    p.EXIF_EXPOSUREPROGRAM = TIFFReadSingleValDef(x, 34850, 0);
    p.SetEXIF_ISOSpeedRatings(0, TIFFReadIndexValN(x, 34855, 0));
    p.SetEXIF_ISOSpeedRatings(1, TIFFReadIndexValN(x, 34855, 1));
    p.EXIF_EXIFVERSION = TIFFReadMiniString(x, 36864);
    p.EXIF_DATETIMEORIGINAL = TIFFReadString(x, 36867);
    p.EXIF_DATETIMEDIGITIZED = TIFFReadString(x, 36868);
    p.EXIF_COMPRESSEDBITSPERPIXEL = TIFFReadSingleRational(x, 37122);
    p.EXIF_SHUTTERSPEEDVALUE = TIFFReadSingleRational(x, 37377);
    p.EXIF_APERTUREVALUE = TIFFReadSingleRational(x, 37378);
    p.EXIF_BRIGHTNESSVALUE = TIFFReadSingleRational(x, 37379);
    p.EXIF_EXPOSUREBIASVALUE = TIFFReadSingleRational(x, 37380);
    p.EXIF_MAXAPERTUREVALUE = TIFFReadSingleRational(x, 37381);
    p.EXIF_SUBJECTDISTANCE = TIFFReadSingleRational(x, 37382);
    p.EXIF_METERINGMODE = TIFFReadSingleValDef(x, 37383, 0);
    p.EXIF_LIGHTSOURCE = TIFFReadSingleValDef(x, 37384, 0);
    p.EXIF_FLASH = TIFFReadSingleValDef(x, 37385, 0);
    p.EXIF_FOCALLENGTH = TIFFReadSingleRational(x, 37386);
    // The first 8 bytes are the character code and the rest is the comment; with 8 bytes or fewer
    // the comment is empty.
    const std::vector<uint8_t> uc = TIFFReadRawData(x, 37510);
    if (uc.empty()) {
        p.EXIF_USERCOMMENT.clear();
        p.EXIF_USERCOMMENTCODE.clear();
    } else {
        const std::string s(uc.begin(), uc.end());
        p.EXIF_USERCOMMENTCODE = s.substr(0, 8);
        p.EXIF_USERCOMMENT = s.size() > 8 ? s.substr(8) : std::string();
    }
    p.EXIF_SUBSECTIME = TIFFReadString(x, 37520);
    p.EXIF_SUBSECTIMEORIGINAL = TIFFReadString(x, 37521);
    p.EXIF_SUBSECTIMEDIGITIZED = TIFFReadString(x, 37522);
    p.EXIF_FLASHPIXVERSION = TIFFReadMiniString(x, 40960);
    p.EXIF_COLORSPACE = TIFFReadSingleValDef(x, 40961, 0);
    p.EXIF_EXIFIMAGEWIDTH = TIFFReadSingleValDef(x, 40962, 0);
    p.EXIF_EXIFIMAGEHEIGHT = TIFFReadSingleValDef(x, 40963, 0);
    p.EXIF_RELATEDSOUNDFILE = TIFFReadString(x, 40964);
    p.EXIF_FOCALPLANEXRESOLUTION = TIFFReadSingleRational(x, 41486);
    p.EXIF_FOCALPLANEYRESOLUTION = TIFFReadSingleRational(x, 41487);
    p.EXIF_FOCALPLANERESOLUTIONUNIT = TIFFReadSingleValDef(x, 41488, 0);
    p.EXIF_EXPOSUREINDEX = TIFFReadSingleRational(x, 41493);
    p.EXIF_SENSINGMETHOD = TIFFReadSingleValDef(x, 41495, 0);
    p.EXIF_FILESOURCE = TIFFReadSingleValDef(x, 41728, 0);
    p.EXIF_SCENETYPE = TIFFReadSingleValDef(x, 41729, 0);
    TIFFReadMakerNote(x, *p.EXIF_TAGS);
}

TIOTIFFCompression CompressionOf(int32_t c, int32_t t4)
{
    switch (c) {
    case 1: return ioTIFF_UNCOMPRESSED;
    case 2: return ioTIFF_CCITT1D;
    // Bit 0 of T4Options picks two-dimensional G3.
    case 3: return (t4 & 1) ? ioTIFF_G3FAX2D : ioTIFF_G3FAX1D;
    case 4: return ioTIFF_G4FAX;
    case 5: return ioTIFF_LZW;
    case 6: return ioTIFF_OLDJPEG;
    case 7: return ioTIFF_JPEG;
    case 32773: return ioTIFF_PACKBITS;
    default: return ioTIFF_UNKNOWN;
    }
}

}  // namespace

namespace {

// The alpha samples stand in a mask of their own: turned the same way as the
// page, through a grey picture of them.
void TurnMaskLikeItsPage(TIEMask& Mask, int32_t Orientation)
{
    // The mask is assumed to hold one byte per pixel in rows of Width bytes; it is copied into an
    // ie8g bitmap for the turn.
    TIEBitmap grey;
    grey.Allocate(Mask.Width, Mask.Height, ie8g);
    for (int32_t y = 0; y < Mask.Height; ++y)
        std::memcpy(grey.GetScanLine(y), Mask.GetScanLine(y), size_t(Mask.Width));
    IEAdjustEXIFOrientation(&grey, Orientation);
    // Reallocated at the turned size, since width and height can swap.
    Mask.AllocateBits(grey.GetWidth(), grey.GetHeight(), 8);
    for (int32_t y = 0; y < Mask.Height; ++y)
        std::memcpy(Mask.GetScanLine(y), grey.GetScanLine(y), size_t(Mask.Width));
}

}  // namespace

void TIFFReadStream(TIEBitmap* Bitmap, TStream& Stream, int32_t& NumIm, TIOParamsVals* IOParams,
                    TProgressRec& Progress, bool Preview, std::unique_ptr<TIEMask>& AlphaChannel,
                    bool IgnoreAlpha, bool RelativeOffsets, bool Thumbnail)
{
    using namespace tifftag;
    NumIm = 0;
    TTIFFEnv env;
    env.Stream = &Stream;
    // With RelativeOffsets, offsets count from the current position.
    env.StreamBase = RelativeOffsets ? Stream.Position() : 0;
    Stream.Seek(env.StreamBase, soBeginning);
    TIEReadContext in(Stream, &Progress);
    uint8_t h[8];
    if (in.Read(h, 8) != 8 || !((h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M'))) {
        in.Fail("not a TIFF stream");
        return;
    }
    env.Intel = h[0] == 'I';
    const int64_t first = int32_t(Get32(h + 4, env.Intel));
    // No pages: returns with NumIm 0 and no failure.
    if (first == 0)
        return;
    // Without params, index −1 only counts pages.
    const int32_t index = IOParams ? IOParams->TIFF_IMAGEINDEX : -1;
    const bool found = TIFFReadIFD(index, first, env, NumIm);
    if (env.ChainError) {
        // A chain that loops back on itself: no page of it is trusted.
        in.Fail("pages chained in a loop");
        return;
    }
    if (!found || !IOParams)
        return;
    TIOParamsVals& p = *IOParams;

    TTIFFEnv exif;
    const int32_t exifOffset = TIFFReadSingleValDef(env, ExifIFD, 0);
    bool hasExif = false;
    if (exifOffset > 0) {
        exif.Stream = &Stream;
        exif.Intel = env.Intel;
        exif.StreamBase = env.StreamBase;
        int32_t n = 0;
        hasExif = TIFFReadIFD(0, exifOffset, exif, n);
        // Set once the offset is positive, even if the sub-IFD cannot be read; hasExif decides
        // whether its fields are read.
        p.EXIF_HASEXIF = true;
    }

    TTIFFVars v;
    v.Intel = env.Intel;
    v.Params = IOParams;
    v.IgnoreAlpha = IgnoreAlpha;
    v.Thumbnail = Thumbnail;
    // BitsPerSample: all values alike.
    {
        std::vector<int32_t> bits;
        TIFFReadArrayIntegers(env, bits, BitsPerSample);
        // BitsPerSample defaults to 1, and unequal values fail the read.
        v.BitsPerSample = bits.empty() ? 1 : bits[0];
        for (int32_t b : bits)
            if (b != v.BitsPerSample) {
                in.Fail("samples of different depths");
                return;
            }
    }
    v.ImageWidth = TIFFReadSingleValDef(env, ImageWidth, 0);
    v.ImageHeight = TIFFReadSingleValDef(env, ImageLength, 0);
    v.SamplesPerPixel = TIFFReadSingleValDef(env, SamplesPerPixel, 1);
    v.RowsPerStrip = TIFFReadSingleValDef(env, RowsPerStrip, v.ImageHeight);
    // A RowsPerStrip that reads as −1 (0xFFFFFFFF) means one strip for the whole image.
    if (v.RowsPerStrip == -1)
        v.RowsPerStrip = v.ImageHeight;
    v.TileWidth = TIFFReadSingleValDef(env, TileWidth, -1);
    v.TileLength = TIFFReadSingleValDef(env, TileLength, -1);
    v.PhotometricInterpretation = uint16_t(TIFFReadSingleValDef(env, PhotometricInterpretation, 2));
    v.PlanarConfiguration = uint16_t(TIFFReadSingleValDef(env, PlanarConfiguration, 1));
    v.Orientation = uint16_t(TIFFReadSingleValDef(env, Orientation, 1));
    v.Compression = uint16_t(TIFFReadSingleValDef(env, Compression, 1));
    v.Predictor = TIFFReadSingleValDef(env, Predictor, 1);
    const int32_t resUnit = TIFFReadSingleValDef(env, ResolutionUnit, 2);
    v.XResolution = TIFFReadSingleRational(env, XResolution);
    v.YResolution = TIFFReadSingleRational(env, YResolution);
    v.T4Options = TIFFReadSingleValDef(env, T4Options, 0);
    v.FillOrder = TIFFReadSingleValDef(env, FillOrder, 1);
    v.XPosition = TIFFReadSingleRational(env, XPosition);
    v.YPosition = TIFFReadSingleRational(env, YPosition);
    v.DocumentName = TIFFReadString(env, DocumentName);
    v.ImageDescription = TIFFReadString(env, ImageDescription);
    v.PageName = TIFFReadString(env, PageName);
    v.PageNumber[0] = TIFFReadIndexValN(env, PageNumber, 0);
    v.PageNumber[1] = TIFFReadIndexValN(env, PageNumber, 1);
    v.Software = TIFFReadString(env, Software);
    v.JPEGProc = TIFFReadSingleValDef(env, JPEGProc, 0);
    v.JPEGInterchangeFormat = TIFFReadSingleValDef(env, JPEGInterchangeFormat, 0);
    v.ExtraSamples = TIFFReadSingleValDef(env, ExtraSamples, 0);
    TIFFReadArrayIntegers(env, v.StripOffsets, StripOffsets);
    TIFFReadArrayIntegers(env, v.StripByteCounts, StripByteCounts);
    TIFFReadArrayIntegers(env, v.TileOffsets, TileOffsets);
    TIFFReadArrayIntegers(env, v.TileByteCounts, TileByteCounts);
    v.JPEGTables = TIFFReadRawData(env, JPEGTables);
    // A one-bit, one-sample page with compression 1..4 that claims photometric 2 is read as
    // photometric 0.
    if (v.SamplesPerPixel == 1 && v.BitsPerSample == 1 && v.Compression >= 1 && v.Compression <= 4 &&
        v.PhotometricInterpretation == 2)
        v.PhotometricInterpretation = 0;
    // ColorMap: 2^bits entries of three 16-bit planes, only for 16 bits or fewer.
    if (const TTIFFTAG* cm = Find(env, ColorMap); cm && v.BitsPerSample >= 1 && v.BitsPerSample <= 16) {
        // n = 2^bits entries, in planes red, then green, then blue; with fewer than 3n values
        // there is no palette.
        const uint32_t n = 1u << v.BitsPerSample;
        std::vector<int32_t> map;
        if (TIFFReadArrayIntegers(env, map, ColorMap) >= int32_t(3 * n)) {
            // If all values are below 256 they are taken as 8-bit; otherwise the top byte of each
            // 16-bit value is used, so 0xFFFF becomes 255 and 0x8000 becomes 128.
            const bool small = std::all_of(map.begin(), map.begin() + 3 * n, [](int32_t x) { return x < 256; });
            v.Palette.resize(n);
            for (uint32_t i = 0; i < n; ++i) {
                auto c = [&](uint32_t k) { return uint8_t(small ? map[k] : (map[k] & 0xFFFF) >> 8); };
                // TRGB is passed blue, green, red, from the third, second and first plane.
                v.Palette[i] = TRGB{c(2 * n + i), c(n + i), c(i)};
            }
        }
    }

    // Metadata.
    if (const std::vector<uint8_t> iptc = TIFFReadRawData(env, IPTC); !iptc.empty())
        p.IPTC_ITEMS->LoadFromStandardBuffer(iptc.data(), int64_t(iptc.size()));
    else
        p.IPTC_ITEMS->Clear();
    if (const std::vector<uint8_t> annot = TIFFReadRawData(env, ImagingAnnotations); !annot.empty())
        p.GetImagingAnnot()->LoadFromStandardBuffer(annot.data(), int64_t(annot.size()));
    if (const std::vector<uint8_t> icc = TIFFReadRawData(env, ICCProfile); !icc.empty() && icc.size() < INT32_MAX)
        p.GetInputICC()->LoadFromBuffer(icc.data(), int32_t(icc.size()));

    p.BITSPERSAMPLE = v.BitsPerSample;
    p.SAMPLESPERPIXEL = v.SamplesPerPixel;
    p.WIDTH = v.ImageWidth;
    p.HEIGHT = v.ImageHeight;
    p.SetImageCount(NumIm);
    p.SetTIFF_Orientation(v.Orientation);
    p.SetEXIF_Orientation(v.Orientation);
    p.TIFF_COMPRESSION = CompressionOf(v.Compression, v.T4Options);
    // Photometric 7, or any value above 8, leaves the parameter as it was; 8 becomes CIELAB.
    if (v.PhotometricInterpretation <= 8 && v.PhotometricInterpretation != 7)
        p.TIFF_PHOTOMETINTEPRET = v.PhotometricInterpretation == 8
                                      ? ioTIFF_CIELAB
                                      : TIOTIFFPhotometInterpret(v.PhotometricInterpretation);
    p.TIFF_PLANARCONF = v.PlanarConfiguration;
    p.TIFF_DOCUMENTNAME = v.DocumentName;
    p.TIFF_IMAGEDESCRIPTION = v.ImageDescription;
    p.TIFF_PAGENAME = v.PageName;
    p.TIFF_PAGENUMBER = v.PageNumber[0];
    p.TIFF_PAGECOUNT = v.PageNumber[1];
    p.TIFF_FILLORDER = v.FillOrder;
    ReadEXIFFields(env, hasExif ? &exif : nullptr, p);
    p.SetEXIF_XResolution(v.XResolution);
    p.SetEXIF_YResolution(v.YResolution);
    p.EXIF_RESOLUTIONUNIT = resUnit;
    if (!v.Palette.empty())
        p.SetColorMap(v.Palette.data(), int32_t(v.Palette.size()));
    else
        p.FreeColorMap();
    // Unit 3 is per centimetre, scaled by 2.54 to per inch. 118.11 per cm × 2.54 = 299.9994, which
    // truncates to 299.
    const double factor = resUnit == 3 ? 2.54 : 1.0;
    auto truncd = [](double x) {
        // Non-finite values and values of 2e9 or more become 0, so a missing or absurd resolution
        // falls back to the default DPI.
        return std::isfinite(x) && std::fabs(x) < 2e9 ? int32_t(std::trunc(x)) : 0;
    };
    const int32_t dpix = truncd(v.XResolution * factor);
    const int32_t dpiy = truncd(v.YResolution * factor);
    p.SetDpiX(dpix ? dpix : gDefaultDPIX);
    p.SetDpiY(dpiy ? dpiy : gDefaultDPIY);
    p.TIFF_XPOS = truncd(v.XPosition * factor);
    p.TIFF_YPOS = truncd(v.YPosition * factor);

    // A page without size fails unless only its thumbnail is wanted.
    if (!((v.ImageWidth > 0 && v.ImageHeight > 0) || Thumbnail)) {
        in.Fail("empty page");
        return;
    }
    if (v.Compression == 5) {
        // The decoder from the params takes precedence over the default one.
        v.LZWDecompFunc = p.TIFF_LZWDECOMP ? p.TIFF_LZWDECOMP : DefTIFF_LZWDECOMPFUNC;
        if (!v.LZWDecompFunc) {
            in.Fail("no LZW decoder");
            return;
        }
    }
    // Previews and calls without a bitmap end here, with every parameter already set.
    if (Preview || !Bitmap)
        return;
    // Alpha is expected for 4 samples with ExtraSamples 2, for 2 samples of 8 bits, or for 4
    // samples in RGB.
    if (!IgnoreAlpha && ((v.SamplesPerPixel == 4 && v.ExtraSamples == 2) ||
                         (v.SamplesPerPixel == 2 && v.BitsPerSample == 8) ||
                         (v.SamplesPerPixel == 4 && v.PhotometricInterpretation == 2)))
        if (!AlphaChannel)
            AlphaChannel = std::make_unique<TIEMask>();
    // The mask is used only when it fits what the stream can hold. It starts at 255, so pixels the
    // decoder does not reach stay opaque.
    if (AlphaChannel && !IgnoreAlpha && v.ImageWidth > 0 && v.ImageHeight > 0 &&
        in.Fits(uint64_t(v.ImageWidth), uint64_t(v.ImageHeight), 1, 4096, in.End())) {
        AlphaChannel->AllocateBits(v.ImageWidth, v.ImageHeight, 8);
        AlphaChannel->Fill(255);
        v.AlphaChannel = AlphaChannel.get();
    }
    TIFFDecodePage(env, in, v, Bitmap, Progress);
    if (p.TIFF_ENABLEADJUSTORIENTATION && !Bitmap->IsEmpty()) {
        IEAdjustEXIFOrientation(Bitmap, v.Orientation);
        if (v.AlphaChannel && AlphaChannel->Width > 0 && AlphaChannel->Height > 0)
            TurnMaskLikeItsPage(*AlphaChannel, v.Orientation);
    }
    // If no mask was set up, the caller's pointer is emptied, even one that came in non-null, so a
    // non-null result means decoded alpha.
    if (AlphaChannel && !v.AlphaChannel)
        AlphaChannel.reset();
    if (TIEICC* icc = p.InputICCIfAny(); icc && icc->HasTransform())
        icc->FreeTransform();
}

void TIFFReadImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                         bool Preview)
{
    std::unique_ptr<TIEMask> alpha;
    int32_t n = 0;
    // Offsets are relative to the current position, and alpha is not ignored.
    TIFFReadStream(Bitmap, Stream, n, &IOParams, Progress, Preview, alpha, false, true, false);
    // The page's alpha is copied into the bitmap's own alpha channel.
    if (alpha && Bitmap && !Preview)
        Bitmap->GetAlphaChannel()->CopyFromTIEMask(alpha.get());
}

bool TIFFTryStream(TStream& Stream, int32_t /*FileType*/)
{
    // The file type argument is not used.
    return IsTIFFStream(Stream);
}
