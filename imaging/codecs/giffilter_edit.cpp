#include "imaging/codecs/giffilter_edit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/giffilter_frame.h"
#include "imaging/codecs/iecodecio.h"
#include "imaging/format/vivezuzio_defs.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/SafeFileStream.h"
#include "platform/base/Streams.h"

namespace {

using iecodec::Aborted;
using iecodec::Report;
using iecodec::SetAbort;

constexpr char kLoopId[] = "NETSCAPE2.0";

// The GIF from the stream's position to its end, and where it started.
struct TSource {
    int64_t Start = 0;
    std::string Bytes;
    size_t TableEnd = 0;  // after the header and the global colour table

    uint8_t At(size_t i) const { return static_cast<uint8_t>(Bytes[i]); }
    size_t Size() const { return Bytes.size(); }
};

// Reads the rest of the stream and checks the header. False (the position
// back where it was) when it is not a GIF; Damaged when the colour table is
// cut short.
bool Load(TStream& Stream, TSource& src, bool& Damaged)
{
    src.Start = Stream.Position();
    const int64_t n = std::max<int64_t>(Stream.Size() - src.Start, 0);
    src.Bytes.resize(static_cast<size_t>(n));
    const int64_t got = Stream.Read(src.Bytes.data(), n);
    src.Bytes.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
    Stream.SetPosition(src.Start);
    if (src.Size() < 13 || src.Bytes.compare(0, 3, "GIF") != 0)
        return false;
    src.TableEnd = 13;
    if (src.At(10) & 0x80)
        src.TableEnd += size_t(3) << ((src.At(10) & 7) + 1);
    Damaged = src.TableEnd > src.Size();
    return true;
}

// Header with the version "89a" and the global colour table.
std::string Head(const TSource& src)
{
    std::string out = src.Bytes.substr(0, std::min(src.TableEnd, src.Size()));
    out.replace(3, 3, "89a");
    return out;
}

// Moves past the sub-blocks at pos up to and including the zero length,
// copying them to out when given. A sub-block that runs past the end counts
// up to the end; false then.
bool SubBlocks(const TSource& src, size_t& pos, std::string* out)
{
    while (pos < src.Size()) {
        const size_t len = src.At(pos);
        const size_t take = std::min(len + 1, src.Size() - pos);
        if (out)
            out->append(src.Bytes, pos, take);
        pos += take;
        if (len == 0)
            return true;
        if (take < len + 1)
            return false;
    }
    return false;
}

// An image block at pos (its introducer): descriptor, local table, code
// size and data. False when it runs past the end.
bool Image(const TSource& src, size_t& pos, std::string* out)
{
    const size_t start = pos;
    size_t end = pos + 10;
    if (end <= src.Size() && (src.At(pos + 9) & 0x80))
        end += size_t(3) << ((src.At(pos + 9) & 7) + 1);
    ++end;  // minimum code size
    const bool whole = end <= src.Size();
    pos = std::min(end, src.Size());
    if (out)
        out->append(src.Bytes, start, pos - start);
    return whole && SubBlocks(src, pos, out);
}

// An extension at pos (its introducer): label and sub-blocks.
bool Extension(const TSource& src, size_t& pos, std::string* out)
{
    const size_t take = std::min<size_t>(2, src.Size() - pos);
    if (out)
        out->append(src.Bytes, pos, take);
    pos += take;
    return take == 2 && SubBlocks(src, pos, out);
}

// The looping extension starts at pos.
bool IsLoopExtension(const TSource& src, size_t pos)
{
    return pos + 14 <= src.Size() && src.At(pos) == 0x21 && src.At(pos + 1) == 0xFF && src.At(pos + 2) == 11 &&
           src.Bytes.compare(pos + 3, 11, kLoopId) == 0;
}

// The new content from the source's start on; the stream ends after it.
void WriteBack(TStream& Stream, const TSource& src, const std::string& content)
{
    Stream.SetPosition(src.Start);
    Stream.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
    Stream.SetSize(src.Start + static_cast<int64_t>(content.size()));
}

void PutWord(std::string& out, int32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

} // namespace

bool _GIFMakeAnimateStream(TStream& Stream, uint16_t Iterations, int32_t Width, int32_t Height)
{
    TSource src;
    bool damaged = false;
    if (!Load(Stream, src, damaged) || damaged)
        return false;
    std::string out = Head(src);
    const auto put16 = [&out](size_t at, int32_t v) {
        v = std::clamp(v, 0, 65535);
        out[at] = static_cast<char>(v & 0xFF);
        out[at + 1] = static_cast<char>(v >> 8);
    };
    put16(6, Width);
    put16(8, Height);
    size_t pos = std::min(src.TableEnd, src.Size());
    // An old looping extension goes whole, whatever sub-blocks it carries.
    if (IsLoopExtension(src, pos))
        Extension(src, pos, nullptr);
    out.append("\x21\xFF\x0B", 3);
    out.append(kLoopId, 11);
    out.append("\x03\x01", 2);
    PutWord(out, Iterations);
    out += '\0';
    out.append(src.Bytes, pos, std::string::npos);
    WriteBack(Stream, src, out);
    return true;
}

void _GIFMakeAnimate(const std::string& FileName, uint16_t Iterations, int32_t Width, int32_t Height)
{
    EditFileBeside(FileName, [&](TStream& s) { return _GIFMakeAnimateStream(s, Iterations, Width, Height); });
}

bool _CheckGIFAnimateStream(TStream& Stream)
{
    TSource src;
    bool damaged = false;
    return Load(Stream, src, damaged) && IsLoopExtension(src, src.TableEnd);
}

bool _CheckGIFAnimate(const std::string& FileName)
{
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return _CheckGIFAnimateStream(f);
}

int32_t _DeleteGIFImStream(TStream& Stream, int32_t Index, bool Save)
{
    TSource src;
    bool damaged = false;
    if (!Load(Stream, src, damaged))
        return 0;
    if (damaged)
        return 0;
    std::string out = Head(src);
    int32_t i = 0, kept = 0;
    size_t pos = src.TableEnd;
    while (pos < src.Size()) {
        const uint8_t intro = src.At(pos);
        if (intro == 0x3B)
            break;
        if (intro == 0x21) {
            const bool drop = i == Index && pos + 1 < src.Size() && src.At(pos + 1) == 0xF9;
            // An extension cut short would swallow the trailer written after it.
            if (!Extension(src, pos, drop ? nullptr : &out)) {
                damaged = true;
                break;
            }
        } else if (intro == 0x2C) {
            const bool drop = i == Index;
            if (!Image(src, pos, drop ? nullptr : &out) && !drop) {
                damaged = true;
                break;
            }
            if (!drop)
                ++kept;
            ++i;
        } else {
            ++pos;  // stray bytes between blocks
        }
    }
    if (!Save)
        return kept;
    if (damaged)
        return 0;
    out += '\x3B';
    WriteBack(Stream, src, out);
    return kept;
}

int32_t _DeleteGIFIm(const std::string& FileName, int32_t Index, bool Save)
{
    int32_t kept = 0;
    EditFileBeside(FileName, [&](TStream& s) {
        const int64_t before = s.Size();
        kept = _DeleteGIFImStream(s, Index, Save);
        // Unchanged content needs no new file.
        return Save && (kept > 0 || s.Size() != before);
    });
    return kept;
}

int32_t _InsertGIFImStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    Report(Progress, 0);
    if (Aborted(Progress))
        return 0;
    TSource src;
    bool damaged = false;
    if (!Load(Stream, src, damaged))
        return 0;
    if (damaged || !Bitmap) {
        SetAbort(Progress);
        return 0;
    }
    std::string out = Head(src);

    // The new frame: graphic control, descriptor, local table, image data.
    std::string frame;
    {
        TGIFFrameCode code(Bitmap, IOParams, true);
        const std::vector<uint8_t> gce = code.ControlExtension(IOParams);
        frame.assign(gce.begin(), gce.end());
        frame += '\x2C';
        PutWord(frame, IOParams.GIF_XPOS);
        PutWord(frame, IOParams.GIF_YPOS);
        PutWord(frame, code.Width);
        PutWord(frame, code.Height);
        frame += static_cast<char>(0x80 | (IOParams.GIF_INTERLACED ? 0x40 : 0) | (code.Bits - 1));
        const std::vector<uint8_t> table = code.FileTable();
        frame.append(table.begin(), table.end());
        const TGIFLZWCompFunc encode = IOParams.GIF_LZWCOMP ? IOParams.GIF_LZWCOMP : DefGIF_LZWCOMPFUNC;
        if (!encode) {
            SetAbort(Progress);
            return 0;
        }
        TStringStream data;
        encode(data, code.Height, code.Width, IOParams.GIF_INTERLACED, code.Indices.data(), code.Bits);
        frame += data.DataString();
    }
    Report(Progress, 30);
    if (Aborted(Progress))
        return 0;

    int32_t target = IOParams.GIF_IMAGEINDEX;
    int32_t i = 0;
    bool inserted = false;
    const auto insertHere = [&] {
        out += frame;
        target = -1;
        inserted = true;
        ++i;
    };
    size_t pos = src.TableEnd;
    for (;;) {
        const uint8_t intro = pos < src.Size() ? src.At(pos) : 0x3B;  // the end counts as the trailer
        if (intro == 0x3B) {
            if (i == target)
                insertHere();
            out += '\x3B';
            break;
        }
        if (intro == 0x21) {
            if (i == target && pos + 1 < src.Size() && src.At(pos + 1) == 0xF9)
                insertHere();
            // A frame after an extension cut short would land inside it.
            if (!Extension(src, pos, &out)) {
                SetAbort(Progress);
                return 0;
            }
        } else if (intro == 0x2C) {
            // A frame without graphic control extension is inserted before
            // at its image.
            if (i == target)
                insertHere();
            if (!Image(src, pos, &out)) {
                SetAbort(Progress);
                return 0;
            }
            ++i;
            if (i == target) {
                Report(Progress, 70);
                if (Aborted(Progress))
                    return 0;
                insertHere();
            }
        } else {
            ++pos;
        }
    }
    if (!inserted) {
        // No place for the frame: an index past the frame count.
        SetAbort(Progress);
        return i;
    }
    WriteBack(Stream, src, out);
    Report(Progress, 100);
    return i;
}

int32_t _InsertGIFIm(const std::string& FileName, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    // A flag of our own tells a failure apart when the caller gave none.
    std::atomic<bool> own{false};
    TProgressRec progress = Progress;
    if (!progress.AbortFlag)
        progress.AbortFlag = &own;
    int32_t frames = 0;
    EditFileBeside(FileName, [&](TStream& s) {
        frames = _InsertGIFImStream(s, Bitmap, IOParams, progress);
        return frames > 0 && !Aborted(progress);
    });
    return frames;
}
