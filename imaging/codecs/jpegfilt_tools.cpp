/*
 * Rewrites and inspects JPEG streams at the marker level, without decoding pixels.
 * IEJpegInjectBlock walks the source's markers once. It copies or drops each segment as Decide
 * rules, and writes the new APP13 or APP1 block at the first segment that calls for it; the IPTC
 * and EXIF entry points only build that block first. IEJpegLosslessTransform reads the whole JPEG
 * into memory and hands it to TurboJPEG's transform, with any cut rounded to whole MCUs. When only
 * comments are to be kept, it puts the COM segments back itself. IEGetJpegQuality and
 * IEGetJpegLength are separate read-only walks over the same marker syntax.
 */
#include "imaging/codecs/jpegfilt_tools.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/ieexif.h"
#include "imaging/codecs/iejpeg.h"
#include "imaging/codecs/iereadcontext.h"
#include "imaging/codecs/jpegfilt.h"
#include "imaging/core/ieiptc.h"
#include "imaging/core/ieutils_streams.h"
#include "platform/base/Numbers.h"
#include "platform/base/Streams.h"
#include "platform/gui/Graphics.h"

namespace {

constexpr uint8_t kAPP0 = 0xE0, kAPP1 = 0xE1, kAPP13 = 0xED, kAPP14 = 0xEE, kCOM = 0xFE;

// Only a record that carries an abort flag is marked; without one, the failure leaves no trace in
// the record.
void SetAbort(TProgressRec& progress)
{
    if (progress.AbortFlag)
        progress.AbortFlag->store(true);
}

// Markers followed by a two-byte length: C0 to CF and DA to FE. The walks treat 00, 01 and D0 to
// D9 as standalone, while FF and 02 to BF fall outside both groups.
bool IsSegment(uint8_t m)
{
    return (m >= 0xC0 && m <= 0xCF) || (m >= 0xDA && m <= 0xFE);
}

// Compares the first six bytes of the segment data, after the length field, with the EXIF
// identifier; shorter data is never EXIF.
bool IsExif(const std::vector<uint8_t>& data)
{
    return data.size() >= 6 && std::memcmp(data.data(), "Exif\0\0", 6) == 0;
}

// What the walk does with one segment.
enum TAction { acCopy, acCopyThenBlock, acSkip, acSkipThenBlock };

// APP0 is always kept, with the block right after it. For IPTC, every APP13 is dropped, and the
// first one marks the place if nothing placed the block earlier. For EXIF, every EXIF APP1 is
// dropped and the first one marks the place; app1Seen is counted there but does not change the
// choice. Because putBlock acts only once, later ThenBlock answers only keep or drop their
// segment.
TAction Decide(TIEJpegInjectKind kind, uint8_t marker, const std::vector<uint8_t>& data, int32_t& app1Seen)
{
    if (marker == kAPP0)
        return acCopyThenBlock;
    if (kind == ijIPTC) {
        if (marker == kAPP1) {
            // The first APP1 stays with the block after it; later EXIF blocks
            // go, anything else (XMP) is the user's data and stays.
            if (app1Seen++ == 0)
                return acCopyThenBlock;
            return IsExif(data) ? acSkip : acCopy;
        }
        if (marker == kAPP13)
            return acSkipThenBlock;
        return acCopy;
    }
    if (marker == kAPP1) {
        ++app1Seen;
        return IsExif(data) ? acSkipThenBlock : acCopy;
    }
    return acCopy;
}

} // namespace

bool IEJpegInjectBlock(TStream& Source, TStream& Dest, TIEJpegInjectKind Kind, const std::vector<uint8_t>& Block,
                       TProgressRec& Progress)
{
    // The block plus its two length bytes must fit the 16-bit length field: 65533 + 2 = 65535.
    if (Block.size() > 65533)
        return false;
    const uint8_t blockMarker = Kind == ijIPTC ? kAPP13 : kAPP1;
    const int64_t start = Source.Position();
    // The bytes left from the start position are the base of the progress percentage; zero or less
    // turns progress reporting off.
    const int64_t span = Source.Size() - start;
    TIEReadContext in(Source, nullptr, 8192);
    TIEBufferedWriteStream out(&Dest, 65536);
    bool placed = false, valid = true;
    int32_t app1Seen = 0;
    int lastPercent = -1;
    // Writes the block once, at the first segment whose action asks for it. An empty block still
    // counts as placed, so the old APP13 or EXIF segments are removed and nothing replaces them.
    auto putBlock = [&] {
        if (placed)
            return;
        placed = true;
        if (Block.empty())
            return;
        const size_t len = Block.size() + 2;
        const uint8_t head[4] = {0xFF, blockMarker, uint8_t(len >> 8), uint8_t(len)};
        out.WriteBuffer(head, 4);
        out.WriteBuffer(Block.data(), int64_t(Block.size()));
    };
    // Percent of the remaining source consumed, e.g. 3000 of 12000 bytes gives 25; it is sent only
    // when it differs from the last value sent.
    auto progress = [&] {
        if (!Progress.OnProgress || span <= 0)
            return;
        const int p = static_cast<int>(Trunc(double(in.Pos() - start) * 100 / double(span)));
        if (p != lastPercent) {
            lastPercent = p;
            Progress.OnProgress(Progress.Sender, p);
        }
    };
    std::vector<uint8_t> data;
    // Bytes other than FF are copied as they come.
    while (in.SkipPast(0xFF, &out)) {
        uint8_t m;
        // An FF as the stream's last byte is kept, and the copy ends.
        if (!in.Next(m)) {
            const uint8_t ff = 0xFF;
            out.WriteBuffer(&ff, 1);
            break;
        }
        // Stuffed zero, TEM, the restart markers and SOI have no length and pass through as two
        // bytes.
        if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
            const uint8_t two[2] = {0xFF, m};
            out.WriteBuffer(two, 2);
        } else if (m == 0xD9) {
            const uint8_t two[2] = {0xFF, m};
            out.WriteBuffer(two, 2);
            uint8_t rest[8192];
            for (;;) {
                const int64_t before = in.Pos();
                const bool whole = in.Read(rest, sizeof(rest)) == int64_t(sizeof(rest));
                const int64_t n = in.Pos() - before;
                out.WriteBuffer(rest, n);
                if (!whole)
                    break;
            }
            progress();
            break;
        } else if (!IsSegment(m)) {
            valid = false;
            break;
        } else {
            // When the stream ends before the length, l stays zeroed and gotLength false, so the
            // check for a length below 2 applies only to a length actually read.
            uint8_t l[2] = {0, 0};
            const int64_t at = in.Pos();
            const bool gotLength = in.Read(l, 2) == 2;
            const int32_t length = l[0] << 8 | l[1];
            if (gotLength && length < 2) {
                valid = false;
                break;
            }
            // The data buffer is reused across segments and holds the length minus its own two
            // bytes, e.g. FF E1 00 10 carries 14 data bytes.
            data.resize(gotLength ? size_t(length - 2) : 0);
            const int64_t dataAt = in.Pos();
            const bool gotData = gotLength && in.Read(data.data(), int64_t(data.size())) == int64_t(data.size());
            if (!gotData) {
                // The stream ends inside the segment: what is there is copied.
                const uint8_t two[2] = {0xFF, m};
                out.WriteBuffer(two, 2);
                // dataAt - at is the number of length bytes read (0, 1 or 2), and in.Pos() -
                // dataAt the amount of segment data read.
                out.WriteBuffer(l, std::min<int64_t>(2, dataAt - at));
                out.WriteBuffer(data.data(), in.Pos() - dataAt);
                break;
            }
            const TAction a = Decide(Kind, m, data, app1Seen);
            // Kept segments are written back with their original length bytes.
            if (a == acCopy || a == acCopyThenBlock) {
                const uint8_t head[4] = {0xFF, m, l[0], l[1]};
                out.WriteBuffer(head, 4);
                out.WriteBuffer(data.data(), int64_t(data.size()));
            }
            // The block follows the kept segment, or stands in place of the dropped one.
            if (a == acCopyThenBlock || a == acSkipThenBlock)
                putBlock();
        }
        progress();
    }
    out.FlushData();
    // Also false when no segment asked for the block, e.g. a JPEG with no APP0, APP1 or APP13.
    return valid && placed;
}

bool IEJpegInjectIPTC(TStream& Source, TStream& Dest, const TIEIPTCInfoList& IPTC, TProgressRec& Progress)
{
    std::vector<uint8_t> block;
    // The IPTC list is flattened to its APP13 payload, then injected under the IPTC rules.
    IPTC.SaveToStandardBuffer(block, true);
    return IEJpegInjectBlock(Source, Dest, ijIPTC, block, Progress);
}

// --- lossless transformations -----------------------------------------------------

namespace {

// Owns a TurboJPEG transform handle; a failed init leaves H null, which the caller checks before
// any use.
struct TTjHandle {
    tjhandle H = tjInitTransform();
    ~TTjHandle()
    {
        if (H)
            tjDestroy(H);
    }
};

// Owns the output buffer that tjTransform allocates, releasing it with tjFree when the scope ends.
struct TTjBuffer {
    unsigned char* P = nullptr;
    ~TTjBuffer() { tjFree(P); }
};

// The kept COM segments of the source, in file order, up to the first scan.
std::vector<std::vector<uint8_t>> Comments(const std::vector<uint8_t>& jpeg)
{
    std::vector<std::vector<uint8_t>> result;
    // Starts after SOI. The walk stops at the first byte that is not FF, at SOS or EOI, or at a
    // length below 2 or one that runs past the data.
    size_t p = 2;
    while (p + 4 <= jpeg.size() && jpeg[p] == 0xFF) {
        const uint8_t m = jpeg[p + 1];
        // A fill byte: move on one byte and look again.
        if (m == 0xFF) {
            ++p;
            continue;
        }
        const size_t len = size_t(jpeg[p + 2]) << 8 | jpeg[p + 3];
        if (len < 2 || p + 2 + len > jpeg.size() || m == 0xDA || m == 0xD9)
            break;
        // The whole segment is kept, marker and length included, so it can be inserted unchanged.
        if (m == kCOM)
            result.emplace_back(jpeg.begin() + long(p), jpeg.begin() + long(p + 2 + len));
        p += 2 + len;
    }
    return result;
}

// Inserts segments after the destination's own header (SOI, its JFIF APP0
// and Adobe APP14), where the library puts copied markers.
void InsertAfterHeader(std::vector<uint8_t>& jpeg, const std::vector<std::vector<uint8_t>>& segments)
{
    size_t p = 2;
    // Each leading APP0 or APP14 is skipped by its own length; a length running past the end is
    // clipped on the next line.
    while (p + 4 <= jpeg.size() && jpeg[p] == 0xFF && (jpeg[p + 1] == kAPP0 || jpeg[p + 1] == kAPP14))
        p += 2 + (size_t(jpeg[p + 2]) << 8 | jpeg[p + 3]);
    p = std::min(p, jpeg.size());
    // Inserting in reverse at one point keeps file order: for A then B, B goes in first and A
    // lands before it, giving A, B.
    for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        jpeg.insert(jpeg.begin() + long(p), it->begin(), it->end());
}

// One axis of the cut: the area is clipped to the image (false when nothing
// is left), then whole MCUs from the one holding its start, as many as it
// needs, never more than the image's whole MCUs and never past its end. No
// whole MCU at all keeps the axis as it is.
bool CutAxis(int32_t size, int32_t mcu, int32_t first, int32_t last, int& outStart, int& outSize)
{
    // Example: size 100, mcu 16, first 20, last 50 gives count = min(6, (4 + 31 + 15) / 16) = 3,
    // start 16 and size 48, covering 16 to 63. At the edge, first 90 and last 99 give count 2,
    // start 80 and size min(32, 20) = 20. A 10-pixel axis with 16-pixel MCUs has no whole MCU, so
    // it stays 0 to 10.
    first = std::max(first, 0);
    last = std::min(last, size - 1);
    if (last < first)
        return false;
    const int32_t count = std::min(size / mcu, (first % mcu + (last - first + 1) + mcu - 1) / mcu);
    if (count == 0) {
        outStart = 0;
        outSize = size;
        return true;
    }
    outStart = first / mcu * mcu;
    outSize = std::min(count * mcu, size - outStart);
    return true;
}

} // namespace

void IEJpegLosslessTransform(TStream& Source, TStream& Dest, TProgressRec& Progress, int32_t Transform,
                             bool GrayScale, int32_t CopyMarkers, const TRect& Crop)
{
    // The JPEG may start a few bytes in; the search restores the position, so it is set to the
    // found start below.
    const int64_t start = JpegTryStream(Source);
    if (start < 0 || Transform < jtNone || Transform > jtRotate270) {
        SetAbort(Progress);
        return;
    }
    Source.SetPosition(start);
    const int64_t size = Source.Size() - start;
    // The whole JPEG is read into memory and passed to TurboJPEG as an unsigned long length, so it
    // is capped at 2^31 bytes.
    if (size <= 0 || size > int64_t(1) << 31) {
        SetAbort(Progress);
        return;
    }
    std::vector<uint8_t> src(static_cast<size_t>(size));
    if (Source.Read(src.data(), size) != size) {
        SetAbort(Progress);
        return;
    }
    TTjHandle tj;
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    // The header supplies the subsampling, which picks the MCU size for the cut; values outside
    // the library's range are rejected before they index tjMCUWidth.
    if (!tj.H ||
        tjDecompressHeader3(tj.H, src.data(), static_cast<unsigned long>(size), &width, &height, &subsamp,
                            &colorspace) != 0 ||
        subsamp < 0 || subsamp >= TJ_NUMSAMP) {
        SetAbort(Progress);
        return;
    }
    // As for decoding: a small file cannot claim a huge image.
    const int64_t pixels = int64_t(width) * height;
    // Above 16,777,216 pixels, at least one byte per 1024 pixels is required: 20000 × 20000 =
    // 400,000,000 pixels needs 390,625 bytes or more.
    if (pixels > (int64_t(1) << 24) && pixels / 1024 > size) {
        SetAbort(Progress);
        return;
    }
    tjtransform t{};
    // Indexed by TIEJpegTransform: jtNone and jtCut both map to no flip or rotation, since the cut
    // is done by the crop option alone.
    static const int kOps[] = {TJXOP_NONE,  TJXOP_NONE,       TJXOP_HFLIP, TJXOP_VFLIP, TJXOP_TRANSPOSE,
                               TJXOP_TRANSVERSE, TJXOP_ROT90, TJXOP_ROT180, TJXOP_ROT270};
    t.op = kOps[Transform];
    // Trimming drops the partial edge blocks that flips and rotations cannot move losslessly.
    t.options = TJXOPT_TRIM;
    if (GrayScale)
        t.options |= TJXOPT_GRAY;
    // Only jcCopyAll lets the library copy markers; for jcCopyComments, the COM segments are put
    // back by hand below.
    if (CopyMarkers != jcCopyAll)
        t.options |= TJXOPT_COPYNONE;
    if (Transform == jtCut) {
        t.options |= TJXOPT_CROP;
        // Crop's Right and Bottom are the last included column and row.
        if (!CutAxis(width, tjMCUWidth[subsamp], Crop.Left, Crop.Right, t.r.x, t.r.w) ||
            !CutAxis(height, tjMCUHeight[subsamp], Crop.Top, Crop.Bottom, t.r.y, t.r.h)) {
            SetAbort(Progress);
            return;
        }
    }
    TTjBuffer out;
    unsigned long outSize = 0;
    // One transform: the library allocates out.P and sets outSize.
    if (tjTransform(tj.H, src.data(), static_cast<unsigned long>(size), 1, &out.P, &outSize, &t, 0) != 0) {
        SetAbort(Progress);
        return;
    }
    std::vector<uint8_t> result(out.P, out.P + outSize);
    // The comments come from the untransformed source and go after the destination's SOI, APP0 and
    // APP14.
    if (CopyMarkers == jcCopyComments)
        InsertAfterHeader(result, Comments(src));
    // A short write sets the abort flag, and Dest keeps what was written.
    if (Dest.Write(result.data(), int64_t(result.size())) != int64_t(result.size()))
        SetAbort(Progress);
}

// --- quality and length -------------------------------------------------------------

namespace {

// The example tables of the JPEG standard (Annex K), in zigzag order.
const uint8_t kLuminance[64] = {16, 11, 12, 14, 12, 10, 16, 14, 13, 14, 18, 17, 16, 19, 24, 40,
                                26, 24, 22, 22, 24, 49, 35, 37, 29, 40, 58, 51, 61, 60, 57, 51,
                                56, 55, 64, 72, 92, 78, 64, 68, 87, 69, 55, 56, 80, 109, 81, 87,
                                95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};
const uint8_t kChrominance[64] = {17, 18, 18, 24, 21, 24, 47, 26, 26, 47, 99, 66, 56, 66, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

} // namespace

int32_t IEGetJpegQuality(TStream& Stream, std::unique_ptr<int32_t[]>& Values)
{
    // A fresh zeroed array of 15 on every call, so unused slots read 0 even when nothing is found.
    Values.reset(new int32_t[15]());
    TIEReadContext in(Stream, nullptr, 8192);
    while (in.SkipPast(0xFF)) {
        uint8_t m;
        // Fill bytes: FF FF is followed by the marker.
        do {
            if (!in.Next(m))
                return 0;
        } while (m == 0xFF);
        // EOI before any DQT means no quantisation tables, so the count is 0.
        if (m == 0xD9)
            return 0;
        // Standalone markers, such as stuffed 00 and restarts inside the entropy data, are passed
        // over.
        if (!IsSegment(m))
            continue;
        uint8_t l[2];
        if (in.Read(l, 2) != 2)
            return 0;
        const int32_t length = l[0] << 8 | l[1];
        if (length < 2)
            return 0;
        if (m != 0xDB) {
            // SOS is included: its header is skipped, and the scan data is then searched for FF
            // like any other bytes.
            in.Skip(length - 2);
            continue;
        }
        std::vector<uint8_t> seg(size_t(length - 2));
        const int64_t at = in.Pos();
        // A short read trims seg to the bytes actually there, so a truncated DQT yields only its
        // whole tables.
        in.Read(seg.data(), int64_t(seg.size()));
        seg.resize(size_t(in.Pos() - at));
        int32_t count = 0;
        size_t p = 0;
        while (p < seg.size() && count < 15) {
            // Each table opens with one byte: the precision in the high nibble (non-zero means
            // 16-bit values, 128 bytes) and the table number in the low nibble.
            const bool wide = (seg[p] >> 4) != 0;
            const int32_t table = seg[p] & 15;
            ++p;
            const size_t need = wide ? 128 : 64;
            if (p + need > seg.size())
                break;
            uint32_t v[64];
            for (int i = 0; i < 64; ++i)
                v[i] = wide ? uint32_t(seg[p + 2 * i]) << 8 | seg[p + 2 * i + 1] : seg[p + i];
            p += need;
            // Tables 2 and above are consumed to reach any later tables, but produce no value.
            if (table > 1)
                continue;
            const uint8_t* ref = table == 0 ? kLuminance : kChrominance;
            bool allOnes = true;
            double sum = 0;
            for (int i = 0; i < 64; ++i) {
                allOnes = allOnes && v[i] == 1;
                sum += double(v[i]) * 100 / ref[i];
            }
            // a is the table's average percentage of the standard table, and the scaling is
            // inverted: a = 100 gives 50, a = 50 gives 75, a = 200 gives 25, and a table of all
            // ones gives 100.
            const double a = sum / 64;
            double q;
            if (allOnes)
                q = 100;
            else if (a > 100)
                q = 5000 / a;
            else
                q = (200 - a) / 2;
            Values[count++] = static_cast<int32_t>(Round(q));
        }
        // Only the first DQT segment is measured, even when later segments hold more tables.
        return count;
    }
    return 0;
}

int64_t IEGetJpegLength(TStream& Stream)
{
    // The walk treats SOS like any other segment, then scans the entropy data for FF; the first
    // EOI ends it, with its two bytes included.
    const int64_t start = Stream.Position();
    const int64_t size = Stream.Size();
    int64_t end;
    {
        // The read context gets its own scope, so it is gone before the position is restored.
        TIEReadContext in(Stream, nullptr, 8192);
        while (in.SkipPast(0xFF)) {
            uint8_t m;
            if (!in.Next(m) || m == 0xD9)
                break;
            if (!IsSegment(m))
                continue;
            uint8_t l[2];
            if (in.Read(l, 2) != 2)
                break;
            // Skipping may pass the stream's end; end is clamped to the size below.
            in.Skip((l[0] << 8 | l[1]) - 2);
        }
        end = std::min(in.Pos(), size);
    }
    Stream.SetPosition(start);
    return end - start;
}

bool IEJpegInjectEXIF(TStream& Source, TStream& Dest, TIOParamsVals& Params, TProgressRec& Progress)
{
    std::vector<uint8_t> block;
    // The EXIF block comes from the parameters and is injected under the EXIF rules.
    SaveEXIFToStandardBuffer(Params, block);
    return IEJpegInjectBlock(Source, Dest, ijEXIF, block, Progress);
}
