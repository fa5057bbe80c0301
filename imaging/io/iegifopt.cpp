#include "imaging/io/iegifopt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "imaging/codecs/giffilter.h"
#include "imaging/codecs/giffilter_edit.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/format/vivezuzio_defs.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio_gifcanvas.h"
#include "platform/base/SafeFileStream.h"
#include "platform/base/Streams.h"

namespace {

// A frame as it is written.
struct TOutFrame {
    std::unique_ptr<TIEBitmap> Bitmap;
    int32_t X = 0, Y = 0;
    int32_t Delay = 0;
    TIEGIFAction Disposal = ioGIF_DrawBackground;
    // One byte a pixel, set where the frame shows what the frame before left
    // there: such pixels may be written transparent. Empty for frames not
    // drawn over the one before.
    std::vector<uint8_t> Same;
};

// A 24-bit copy of the composed frame; its alpha channel only when some
// pixel is not opaque.
std::unique_ptr<TIEBitmap> Snapshot(TIEBitmap& picture)
{
    auto b = std::make_unique<TIEBitmap>();
    b->SetLocation(ieMemory);
    b->Assign(&picture);
    if (b->GetPixelFormat() != ie24RGB)
        b->ConvertToPixelFormat(ie24RGB);
    if (b->GetHasAlphaChannel()) {
        TIEBitmap* a = b->GetAlphaChannel();
        bool opaque = true;
        for (int32_t y = 0; y < a->GetHeight() && opaque; ++y) {
            const auto* row = static_cast<const uint8_t*>(a->GetScanLine(y));
            opaque = std::all_of(row, row + a->GetWidth(), [](uint8_t v) { return v == 255; });
        }
        if (opaque)
            b->RemoveAlphaChannel();
    }
    return b;
}

// Row y of the alpha channel, or null for an opaque bitmap.
const uint8_t* AlphaRow(TIEBitmap& b, int32_t y)
{
    return b.GetHasAlphaChannel() ? static_cast<const uint8_t*>(b.GetAlphaChannel()->GetScanLine(y)) : nullptr;
}

// The inclusive box of pixels that differ from Previous; false when the
// frame cannot be drawn over Previous (sizes differ, or a pixel turns
// transparent) or nothing differs beyond row and column 0.
bool DifferenceBox(TIEBitmap& frame, TIEBitmap& previous, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2)
{
    if (frame.GetWidth() != previous.GetWidth() || frame.GetHeight() != previous.GetHeight())
        return false;
    x1 = y1 = 1000000;
    x2 = y2 = 0;
    const int32_t w = frame.GetWidth(), h = frame.GetHeight();
    for (int32_t y = 0; y < h; ++y) {
        const auto* a = static_cast<const TRGB*>(frame.GetScanLine(y));
        const auto* b = static_cast<const TRGB*>(previous.GetScanLine(y));
        const uint8_t* fa = AlphaRow(frame, y);
        const uint8_t* pa = AlphaRow(previous, y);
        for (int32_t x = 0; x < w; ++x) {
            bool differs = std::memcmp(&a[x], &b[x], 3) != 0;
            if (fa || pa) {
                const uint8_t f = fa ? fa[x] : 255, q = pa ? pa[x] : 255;
                // A frame drawn over the one before cannot clear a pixel.
                if (f == 0 && q != 0)
                    return false;
                // A pixel that appears differs even in the background's colour.
                differs = differs || f != q;
            }
            if (differs) {
                x1 = std::min(x1, x);
                y1 = std::min(y1, y);
                x2 = std::max(x2, x);
                y2 = std::max(y2, y);
            }
        }
    }
    return x1 < 1000000 && y1 < 1000000 && x2 > 0 && y2 > 0;
}

std::unique_ptr<TIEBitmap> Crop(TIEBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const int32_t w = x2 - x1 + 1, h = y2 - y1 + 1;
    auto c = std::make_unique<TIEBitmap>();
    c->SetLocation(ieMemory);
    c->Allocate(w, h, ie24RGB);
    b.CopyRectTo(c.get(), x1, y1, 0, 0, w, h);
    if (b.GetHasAlphaChannel())
        b.GetAlphaChannel()->CopyRectTo(c->GetAlphaChannel(), x1, y1, 0, 0, w, h);
    return c;
}

// The pixels of the box (x1, y1) of Frame that are opaque and of the colour
// Previous shows there.
std::vector<uint8_t> SamePixels(TIEBitmap& frame, TIEBitmap& previous, int32_t x1, int32_t y1, int32_t w, int32_t h)
{
    std::vector<uint8_t> same(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y) {
        const TRGB* a = static_cast<const TRGB*>(frame.GetScanLine(y1 + y)) + x1;
        const TRGB* b = static_cast<const TRGB*>(previous.GetScanLine(y1 + y)) + x1;
        const uint8_t* fa = AlphaRow(frame, y1 + y);
        const uint8_t* pa = AlphaRow(previous, y1 + y);
        uint8_t* s = same.data() + size_t(y) * w;
        for (int32_t x = 0; x < w; ++x)
            s[x] = (!fa || fa[x1 + x] == 255) && (!pa || pa[x1 + x] == 255) && a[x] == b[x];
    }
    return same;
}

// The fewest bits whose table holds every colour of the frame (beside the
// transparent entry), so small frames carry small tables; 8 when more colours
// than a GIF holds are there.
int32_t BitsFor(TIEBitmap& b)
{
    const int32_t reserved = b.GetHasAlphaChannel() ? 1 : 0;
    std::unordered_set<uint32_t> colours;
    for (int32_t y = 0; y < b.GetHeight(); ++y) {
        const auto* row = static_cast<const TRGB*>(b.GetScanLine(y));
        const uint8_t* a = AlphaRow(b, y);
        uint32_t last = 0xFFFFFFFF;
        for (int32_t x = 0; x < b.GetWidth(); ++x) {
            if (a && a[x] < 255)
                continue;
            const uint32_t c = uint32_t(row[x].r) << 16 | uint32_t(row[x].g) << 8 | row[x].b;
            if (c == last)
                continue;
            last = c;
            colours.insert(c);
            if (colours.size() > 256)
                return 8;
        }
    }
    int32_t bits = 1;
    while (bits < 8 && (int64_t(1) << bits) - reserved < int64_t(colours.size()))
        ++bits;
    return bits;
}

uint32_t Key(TRGB c)
{
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

int32_t BitsOfCount(int64_t n)
{
    int32_t bits = 1;
    while (bits < 8 && (int64_t(1) << bits) < n)
        ++bits;
    return bits;
}

void PutWord(std::string& out, int32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void PutTable(std::string& out, const std::vector<TRGB>& colours, int32_t bits)
{
    for (int32_t i = 0; i < (1 << bits); ++i) {
        const TRGB c = size_t(i) < colours.size() ? colours[size_t(i)] : TRGB{0, 0, 0};
        out += static_cast<char>(c.r);
        out += static_cast<char>(c.g);
        out += static_cast<char>(c.b);
    }
}

enum TKeying { ieKeyNone, ieKeyAll, ieKeyRuns };

// Gives each run of transparent Indices whose Colour is one and the same
// index that colour, where the index before or after the run has it too.
void FillRuns(uint8_t* indices, const std::vector<int16_t>& colour, size_t n, int32_t transparent)
{
    for (size_t i = 0; i < n;) {
        if (colour[i] < 0 || indices[i] != transparent) {
            ++i;
            continue;
        }
        const int16_t c = colour[i];
        bool one = true;
        size_t j = i;
        for (; j < n && colour[j] >= 0 && indices[j] == transparent; ++j)
            one = one && colour[j] == c;
        if (one && ((i > 0 && indices[i - 1] == c) || (j < n && indices[j] == c)))
            std::fill(indices + i, indices + j, uint8_t(c));
        i = j;
    }
}

// Codes a frame's indices as an image descriptor with its optional local
// table, after a graphic control extension.
std::string FrameBlock(const TOutFrame& f, int32_t w, int32_t h, int32_t transparentIndex,
                       const std::vector<TRGB>* table, std::vector<uint8_t>& indices, int32_t bits,
                       TGIFLZWCompFunc encode)
{
    std::string block;
    block.append("\x21\xF9\x04", 3);
    block += static_cast<char>((transparentIndex >= 0 ? 1 : 0) | (int32_t(f.Disposal) & 7) << 2);
    PutWord(block, f.Delay);
    block += static_cast<char>(std::max(transparentIndex, 0));
    block += '\0';
    block += '\x2C';
    PutWord(block, f.X);
    PutWord(block, f.Y);
    PutWord(block, w);
    PutWord(block, h);
    if (table) {
        block += static_cast<char>(0x80 | (bits - 1));
        PutTable(block, *table, bits);
    } else {
        block += '\0';
    }
    TStringStream data;
    encode(data, h, w, false, indices.data(), bits);
    return block + data.DataString();
}

// The whole animation with one global colour table, when every colour of
// every frame fits in it: the colours most frames have come first (then
// those of most pixels), so that a small frame's colours tend to lie among
// the first entries. Each frame is coded against that table and against a
// local table of its own colours, and, where it has pixels that show what
// is already there, with those pixels transparent too; the smallest coding
// is kept. False when the colours do not fit, or without an encoder.
bool WriteShared(std::vector<TOutFrame>& frames, int32_t screenW, int32_t screenH, std::string& out)
{
    const TGIFLZWCompFunc encode = DefGIF_LZWCOMPFUNC;
    if (!encode)
        return false;
    bool anyClear = false;  // some frame has transparent pixels, or may have
    std::unordered_map<uint32_t, int32_t> index;
    std::vector<TRGB> global;
    std::vector<int64_t> pixels, users;
    std::vector<size_t> lastUser;
    for (size_t fi = 0; fi < frames.size(); ++fi) {
        TIEBitmap& b = *frames[fi].Bitmap;
        anyClear = anyClear || b.GetHasAlphaChannel() || !frames[fi].Same.empty();
        // Pixels that may be left transparent count for no frame's use of
        // their colour.
        const uint8_t* same = frames[fi].Same.empty() ? nullptr : frames[fi].Same.data();
        for (int32_t y = 0; y < b.GetHeight(); ++y) {
            const auto* row = static_cast<const TRGB*>(b.GetScanLine(y));
            const uint8_t* a = AlphaRow(b, y);
            const uint8_t* s = same ? same + size_t(y) * b.GetWidth() : nullptr;
            uint32_t lastKey = 0xFFFFFFFF;
            size_t c = 0;
            for (int32_t x = 0; x < b.GetWidth(); ++x) {
                if (a && a[x] < 255)
                    continue;
                const uint32_t k = Key(row[x]);
                if (k != lastKey) {
                    lastKey = k;
                    const auto [at, added] = index.emplace(k, int32_t(global.size()));
                    c = size_t(at->second);
                    if (added) {
                        global.push_back(row[x]);
                        pixels.push_back(0);
                        users.push_back(0);
                        lastUser.push_back(fi);
                        if (global.size() > 256)
                            return false;
                    }
                }
                if (s && s[x])
                    continue;
                ++pixels[c];
                if (users[c] == 0 || lastUser[c] != fi) {
                    ++users[c];
                    lastUser[c] = fi;
                }
            }
        }
    }
    std::vector<int32_t> order(global.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int32_t(i);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return users[size_t(a)] != users[size_t(b)] ? users[size_t(a)] > users[size_t(b)]
                                                    : pixels[size_t(a)] > pixels[size_t(b)];
    });
    {
        std::vector<TRGB> sorted;
        for (size_t i = 0; i < order.size(); ++i) {
            sorted.push_back(global[size_t(order[i])]);
            index[Key(sorted.back())] = int32_t(i);
        }
        global = std::move(sorted);
    }
    // An entry beyond the colours is kept for frames that use every one of
    // them and still need a transparent index, where the table has room.
    const int32_t globalBits = BitsOfCount(std::min<int64_t>(256, int64_t(global.size()) + (anyClear ? 1 : 0)));

    out = "GIF89a";
    PutWord(out, screenW);
    PutWord(out, screenH);
    out += static_cast<char>(0x80 | ((globalBits - 1) << 4) | (globalBits - 1));
    out += '\0';  // background: entry 0
    out += '\0';
    PutTable(out, global, globalBits);
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // looping for ever

    std::vector<uint8_t> indices;
    std::vector<uint8_t> used(256);
    std::unordered_map<uint32_t, int32_t> local;
    std::vector<TRGB> own;
    std::vector<int16_t> colour;  // of each pixel that may stay transparent, or -1
    for (TOutFrame& f : frames) {
        TIEBitmap& b = *f.Bitmap;
        const int32_t w = b.GetWidth(), h = b.GetHeight();
        indices.resize(size_t(w) * h + 9);
        int32_t globalCodeBits = 9;  // of the last coding against the global table
        // Pixels left transparent: those the frame clears, and with Keyed
        // those that show what is already there: all of them (ieKeyAll), or
        // (ieKeyRuns) all but runs of them of one colour that lengthen the
        // run of that colour before or after them in the code stream.
        const auto code = [&](bool useGlobal, TKeying keyed) -> std::string {
            const bool alpha = b.GetHasAlphaChannel();
            const auto skipped = [&](const uint8_t* a, int32_t x, int32_t y) {
                return (a && a[x] < 255) || (keyed != ieKeyNone && f.Same[size_t(y) * w + x]);
            };
            std::fill(used.begin(), used.end(), 0);
            local.clear();
            own.clear();
            bool anySkipped = false;
            for (int32_t y = 0; y < h; ++y) {
                const auto* row = static_cast<const TRGB*>(b.GetScanLine(y));
                const uint8_t* a = AlphaRow(b, y);
                uint32_t lastKey = 0xFFFFFFFF;
                for (int32_t x = 0; x < w; ++x) {
                    if (skipped(a, x, y)) {
                        anySkipped = true;
                        continue;
                    }
                    const uint32_t k = Key(row[x]);
                    if (k == lastKey)
                        continue;
                    lastKey = k;
                    if (useGlobal)
                        used[size_t(index[k])] = 1;
                    else if (local.emplace(k, int32_t(own.size())).second)
                        own.push_back(row[x]);
                }
            }
            // The transparent index: the first entry no shown pixel uses.
            int32_t transparent = -1, top = 0;
            if (useGlobal) {
                for (int32_t i = 0; i < 256; ++i)
                    if (used[size_t(i)])
                        top = i;
                if (anySkipped || alpha) {
                    transparent = int32_t(std::find(used.begin(), used.end(), 0) - used.begin());
                    if (transparent >= (1 << globalBits))
                        return {};
                    top = std::max(top, transparent);
                }
            } else {
                top = int32_t(own.size()) - 1;
                if (anySkipped || alpha) {
                    if (own.size() >= 256)
                        return {};
                    transparent = int32_t(own.size());
                    top = transparent;
                }
            }
            const int32_t bits = BitsOfCount(int64_t(top) + 1);
            // Codes differ only in their indices' width and the table:
            // a local table of no fewer bits cannot be smaller.
            if (useGlobal)
                globalCodeBits = bits;
            else if (bits >= globalCodeBits)
                return {};
            const auto& map = useGlobal ? index : local;
            if (keyed == ieKeyRuns)
                colour.assign(size_t(w) * h, -1);
            for (int32_t y = 0; y < h; ++y) {
                const auto* row = static_cast<const TRGB*>(b.GetScanLine(y));
                const uint8_t* a = AlphaRow(b, y);
                uint8_t* o = indices.data() + size_t(y) * w;
                uint32_t lastKey = 0xFFFFFFFF;
                uint8_t last = 0;
                for (int32_t x = 0; x < w; ++x) {
                    if (skipped(a, x, y)) {
                        o[x] = static_cast<uint8_t>(transparent);
                        if (keyed == ieKeyRuns && !(a && a[x] < 255)) {
                            const auto at = map.find(Key(row[x]));
                            if (at != map.end() && at->second < (1 << bits))
                                colour[size_t(y) * w + x] = int16_t(at->second);
                        }
                        continue;
                    }
                    const uint32_t k = Key(row[x]);
                    if (k != lastKey) {
                        lastKey = k;
                        last = static_cast<uint8_t>(map.at(k));
                    }
                    o[x] = last;
                }
            }
            if (keyed == ieKeyRuns)
                FillRuns(indices.data(), colour, size_t(w) * h, transparent);
            return FrameBlock(f, w, h, transparent, useGlobal ? nullptr : &own, indices, bits, encode);
        };
        std::string best;
        for (const TKeying keyed : {ieKeyNone, ieKeyAll, ieKeyRuns}) {
            if (keyed != ieKeyNone && f.Same.empty())
                continue;
            globalCodeBits = 9;
            for (const bool useGlobal : {true, false}) {
                std::string coded = code(useGlobal, keyed);
                if (!coded.empty() && (best.empty() || coded.size() < best.size()))
                    best = std::move(coded);
            }
        }
        // A frame of 256 colours and transparent pixels has no index left
        // for them in either table.
        if (best.empty())
            return false;
        out += best;
        f.Bitmap.reset();
    }
    out += '\x3B';
    return true;
}

} // namespace

bool IEOptimizeGIF(const std::string& InputFile, const std::string& OutputFile)
{
    TMemoryStream in;
    {
        TFileStream f(InputFile, fmOpenRead | fmShareDenyWrite);
        in.LoadFromStream(f);
    }
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    TIOParamsVals p;
    p.ISNATIVEPIXELFORMAT = false;
    TIEGIFCanvas canvas(in.Size() * 2731 + (int64_t(1) << 22));
    std::vector<TOutFrame> frames;
    std::unique_ptr<TIEBitmap> previous;  // the composed frame before, whole
    int32_t count = 0;
    for (int32_t i = 0; i == 0 || i < count; ++i) {
        in.SetPosition(0);
        p.SetImageIndex(i);
        p.GIF_COMMENTLIST.Clear();  // the reader adds every frame's comments again
        TIEBitmap frame;
        frame.SetLocation(ieMemory);
        std::unique_ptr<TIEMask> alpha;
        ReadGIFStream(in, &frame, count, p, progress, false, alpha, false);
        // An unreadable frame ends the animation where it is.
        if (abort || i >= count)
            break;
        if (alpha)
            frame.GetAlphaChannel()->CopyFromTIEMask(alpha.get());
        std::unique_ptr<TIEBitmap> composed = Snapshot(count > 1 ? canvas.Draw(frame, p) : frame);

        TOutFrame out;
        out.Delay = p.GIF_DELAYTIME;
        int32_t x1, y1, x2, y2;
        if (i == 0) {
            out.Disposal = ioGIF_DontRemove;
            out.Bitmap = std::make_unique<TIEBitmap>();
            out.Bitmap->Assign(composed.get());
        } else if (DifferenceBox(*composed, *previous, x1, y1, x2, y2)) {
            out.Bitmap = Crop(*composed, x1, y1, x2, y2);
            out.Same = SamePixels(*composed, *previous, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
            out.X = x1;
            out.Y = y1;
            out.Disposal = ioGIF_DontRemove;
        } else {
            out.Bitmap = std::make_unique<TIEBitmap>();
            out.Bitmap->Assign(composed.get());
            out.Disposal = ioGIF_DrawBackground;
            // The frame before is cleared before this one is drawn: it must
            // cover the whole screen, or pixels this frame leaves transparent
            // would show what was there before it.
            TOutFrame& before = frames.back();
            if (composed->GetHasAlphaChannel() && (before.X != 0 || before.Y != 0 ||
                                                   before.Bitmap->GetWidth() != previous->GetWidth() ||
                                                   before.Bitmap->GetHeight() != previous->GetHeight())) {
                before.Bitmap = std::move(previous);
                before.X = before.Y = 0;
                before.Same.clear();
            }
        }
        frames.push_back(std::move(out));
        previous = std::move(composed);
    }
    if (frames.empty())
        return false;

    // A frame's disposal says what happens to it when the next is drawn.
    for (size_t i = 0; i + 1 < frames.size(); ++i)
        frames[i].Disposal = frames[i + 1].Disposal;

    int32_t screenW = 0, screenH = 0;
    for (const TOutFrame& f : frames) {
        screenW = std::max(screenW, f.X + f.Bitmap->GetWidth());
        screenH = std::max(screenH, f.Y + f.Bitmap->GetHeight());
    }
    std::string shared;
    if (WriteShared(frames, screenW, screenH, shared)) {
        TSafeFileStream file(OutputFile);
        file.WriteBuffer(shared.data(), int64_t(shared.size()));
        file.Commit();
        return true;
    }

    // More colours than one table holds: each frame quantized on its own.
    TMemoryStream out;
    abort = false;
    for (size_t i = 0; i < frames.size() && !abort; ++i) {
        TOutFrame& f = frames[i];
        TIOParamsVals w;
        w.BITSPERSAMPLE = BitsFor(*f.Bitmap);
        w.GIF_DELAYTIME = f.Delay;
        w.GIF_DISPOSAL = f.Disposal;
        w.GIF_XPOS = f.X;
        w.GIF_YPOS = f.Y;
        w.GIF_TRANSPARENT = false;
        w.GIF_IMAGEINDEX = static_cast<int32_t>(i);
        out.SetPosition(0);
        if (i == 0)
            WriteGIFStream(out, f.Bitmap.get(), w, progress);
        else
            _InsertGIFImStream(out, f.Bitmap.get(), w, progress);
        f.Bitmap.reset();
    }
    if (abort)
        return false;
    out.SetPosition(0);
    _GIFMakeAnimateStream(out, 0, screenW, screenH);
    TSafeFileStream file(OutputFile);
    file.WriteBuffer(out.Memory(), out.Size());
    file.Commit();
    return true;
}
