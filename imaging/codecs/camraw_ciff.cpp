// The heap (CIFF) container of some camera files: its text records and
// image size into the EXIF set, two camera-settings records as a maker-note
// IFD, and its embedded JPEGs (the smallest as the EXIF thumbnail, the
// largest as a quick preview). Only files with the heap signature are walked;
// every record lies inside its heap, sub-heaps are smaller than their
// parent and nest at most eight deep.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/camraw.h"
#include "imaging/codecs/jpegfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemeta_io.h"
#include "imaging/core/ietags.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"

namespace {

using iemeta::PutLE32;

constexpr int32_t kMaxDepth = 8;
constexpr int64_t kMaxExifRecords = 256;
constexpr int64_t kMaxRecords = 65535;

void PutLE16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

struct TCiffRecord {
    uint16_t type;  // the top two bits cleared
    int64_t pos;    // the data's position in the stream
    int64_t size;
};

class TCiffWalker {
public:
    TCiffWalker(TStream& s, bool bigEndian) : S(s), Big(bigEndian), Size(s.Size()) {}

    uint16_t Word()
    {
        uint8_t b[2] = {};
        S.Read(b, 2);
        return Big ? uint16_t(b[0] << 8 | b[1]) : uint16_t(b[0] | b[1] << 8);
    }
    uint32_t Dword()
    {
        uint8_t b[4] = {};
        S.Read(b, 4);
        return Big ? uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]
                   : uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }

    // Calls Visit for each record of the heap at [start, start + length) and
    // of its sub-heaps, at most MaxRecords a heap.
    void Walk(int64_t start, int64_t length, int64_t maxRecords, const std::function<void(const TCiffRecord&)>& Visit,
              int32_t depth = 0)
    {
        if (depth > kMaxDepth || start < 0 || length < 6 || start + length > Size)
            return;
        const int64_t end = start + length;
        S.Seek(end - 4, soBeginning);
        const int64_t dir = start + Dword();
        if (dir < start || dir + 2 > end)
            return;
        S.Seek(dir, soBeginning);
        int64_t n = Word();
        n = std::min({n, maxRecords, (end - dir - 2) / 10, Budget});
        Budget -= std::max<int64_t>(n, 1);
        for (int64_t k = 0; k < n; ++k) {
            const int64_t at = dir + 2 + 10 * k;
            S.Seek(at, soBeginning);
            const uint16_t rawType = Word();
            const int64_t size = Dword();
            const int64_t offset = Dword();
            TCiffRecord r{uint16_t(rawType & 0x3FFF), 0, 0};
            if (rawType >= 0x4000) {
                r.pos = at + 2;
                r.size = 8;
            } else {
                r.pos = start + offset;
                r.size = size;
                if (r.pos < start || r.pos + r.size > end)
                    continue;  // data outside the heap
            }
            if (IsSubHeap(r.type)) {
                if (rawType < 0x4000 && r.size < length)
                    Walk(r.pos, r.size, maxRecords, Visit, depth + 1);
            } else {
                Visit(r);
            }
        }
    }

    // Bytes up to a zero or the end of the record, from Pos; Pos moves past.
    std::string String(int64_t& pos, int64_t end)
    {
        std::string s;
        S.Seek(pos, soBeginning);
        while (pos < end) {
            uint8_t c = 0;
            if (S.Read(&c, 1) != 1)
                break;
            ++pos;
            if (!c)
                break;
            s.push_back(char(c));
        }
        return s;
    }

    static bool IsSubHeap(uint16_t t)
    {
        switch (t) {
        case 0x2800: case 0x2807: case 0x3000: case 0x3002: case 0x3003: case 0x3004: case 0x300A: case 0x300B:
            return true;
        default: return false;
        }
    }

    TStream& S;
    bool Big;
    // Records all heaps together may hold: sub-heaps that share their data
    // would otherwise multiply at every level.
    int64_t Budget = 65536;
    int64_t Size;
};

// The heap's byte order and extent, or false when the stream has no heap
// signature.
bool OpenHeap(TStream& Stream, bool& big, int64_t& base, int64_t& start, int64_t& length)
{
    base = Stream.Position();
    uint8_t h[14] = {};
    if (Stream.Read(h, 14) != 14 || std::memcmp(h + 6, "HEAPCCDR", 8) != 0)
        return false;
    big = h[0] == 'M' && h[1] == 'M';
    const uint32_t hlen = big ? uint32_t(h[2]) << 24 | uint32_t(h[3]) << 16 | uint32_t(h[4]) << 8 | h[5]
                              : uint32_t(h[2]) | uint32_t(h[3]) << 8 | uint32_t(h[4]) << 16 | uint32_t(h[5]) << 24;
    start = base + hlen;
    length = Stream.Size() - start;
    return hlen >= 14 && length > 0;
}

// The size of the JPEG at Pos, from its header; false when it has none.
bool JpegSize(TStream& Stream, int64_t Pos, int32_t& Width, int32_t& Height)
{
    Stream.Seek(Pos, soBeginning);
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    TIOParamsVals params;
    TIEBitmap dummy;
    ReadJPegStream(Stream, nullptr, &dummy, params, progress, true, false, false, false, false);
    Width = params.WIDTH;
    Height = params.HEIGHT;
    return !abort && Width > 0 && Height > 0;
}

// False when the JPEG is damaged: refused, or decoded over corrupt data.
bool LoadJpeg(TStream& Stream, int64_t Pos, TIEBitmap* Bitmap)
{
    Stream.Seek(Pos, soBeginning);
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    TIOParamsVals params;
    ReadJPegStream(Stream, nullptr, Bitmap, params, progress, false, false, false, false, false);
    return !abort.load() && params.JPEG_WARNINGTOT == 0;
}

} // namespace

bool IECRWGetCIFFAsExif(TStream& Stream, TIOParamsVals& IOParams)
{
    bool big = false;
    int64_t base = 0, start = 0, length = 0;
    if (!OpenHeap(Stream, big, base, start, length))
        return false;
    TCiffWalker w(Stream, big);
    struct TKept {
        uint16_t tag;
        std::vector<uint8_t> data;
    };
    std::vector<TKept> kept;
    int64_t bestPos = 0;
    int32_t bestW = 2147483646, bestH = 2147483646;
    w.Walk(start, length, kMaxExifRecords, [&](const TCiffRecord& r) {
        int64_t pos = r.pos;
        const int64_t end = r.pos + r.size;
        switch (r.type) {
        case 0x0805: IOParams.EXIF_IMAGEDESCRIPTION = w.String(pos, end); break;
        case 0x080A:
            IOParams.EXIF_MAKE = w.String(pos, end);
            IOParams.EXIF_MODEL = w.String(pos, end);
            break;
        case 0x080B: IOParams.EXIF_SOFTWARE = w.String(pos, end); break;
        case 0x102A:
        case 0x102D: {
            TKept k{uint16_t(r.type == 0x102A ? 4 : 1), std::vector<uint8_t>(size_t(r.size))};
            Stream.Seek(r.pos, soBeginning);
            if (Stream.Read(k.data.data(), r.size) == r.size)
                kept.push_back(std::move(k));
            break;
        }
        case 0x1810:
            Stream.Seek(r.pos, soBeginning);
            IOParams.EXIF_EXIFIMAGEWIDTH = int32_t(w.Dword());
            IOParams.EXIF_EXIFIMAGEHEIGHT = int32_t(w.Dword());
            break;
        case 0x2007:
        case 0x2008: {
            int32_t jw = 0, jh = 0;
            if (r.pos >= 1 && JpegSize(Stream, r.pos, jw, jh) && jw < bestW && jh < bestH) {
                bestPos = r.pos;
                bestW = jw;
                bestH = jh;
            }
            break;
        }
        default: break;
        }
    });

    if (!IOParams.EXIF_THUMBNAIL)
        IOParams.EXIF_THUMBNAIL = std::make_unique<TIEBitmap>();
    IOParams.EXIF_THUMBNAIL->FreeImage(true);
    if (bestPos >= 1)
        LoadJpeg(Stream, bestPos, IOParams.EXIF_THUMBNAIL.get());

    // The maker note: entry count, 12-byte entries of type 3, then the data
    // in entry order; little-endian like every block of the tag handler.
    std::vector<uint8_t> block(2 + 12 * kept.size());
    PutLE16(block.data(), uint16_t(kept.size()));
    uint32_t dataAt = uint32_t(block.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        uint8_t* e = block.data() + 2 + 12 * i;
        PutLE16(e, kept[i].tag);
        PutLE16(e + 2, 3);
        PutLE32(e + 4, uint32_t(kept[i].data.size() / 2));
        PutLE32(e + 8, dataAt);
        dataAt += uint32_t(kept[i].data.size());
    }
    for (const TKept& k : kept)
        block.insert(block.end(), k.data.begin(), k.data.end());
    if (!IOParams.EXIF_TAGS)
        IOParams.EXIF_TAGS = std::make_unique<TIETagsHandler>();
    IOParams.EXIF_TAGS->Clear();
    IOParams.EXIF_TAGS->Stream().Write(block.data(), int64_t(block.size()));
    IOParams.EXIF_TAGS->Update();
    return false;
}

bool IECRWGetJpeg(TIEBitmap* Bitmap, TStream& Stream, bool* Damaged)
{
    if (Damaged)
        *Damaged = false;
    bool big = false;
    int64_t base = 0, start = 0, length = 0;
    if (!OpenHeap(Stream, big, base, start, length))
        return false;
    TCiffWalker w(Stream, big);
    int64_t bestPos = 0;
    int32_t bestW = 0, bestH = 0;
    w.Walk(start, length, kMaxRecords, [&](const TCiffRecord& r) {
        if (r.type != 0x2007 && r.type != 0x2008)
            return;
        int32_t jw = 0, jh = 0;
        if (r.pos >= 1 && JpegSize(Stream, r.pos, jw, jh) && jw > bestW && jh > bestH) {
            bestPos = r.pos;
            bestW = jw;
            bestH = jh;
        }
    });
    if (bestPos >= 1 && !LoadJpeg(Stream, bestPos, Bitmap) && Damaged)
        *Damaged = true;
    return false;
}
