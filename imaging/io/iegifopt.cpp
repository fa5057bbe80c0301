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

// The whole animation with one global colour table, when every colour of
// every frame fits in it: the colours most frames have come first (then
// those of most pixels), so that a small frame's colours tend to lie among
// the first entries. A frame whose colours need more bits there than on
// their own is also coded with a local table of its own colours, and the
// smaller coding kept. False when the colours do not fit, or without an
// encoder.
bool WriteShared(std::vector<TOutFrame>& frames, int32_t screenW, int32_t screenH, std::string& out)
{
    const TGIFLZWCompFunc encode = DefGIF_LZWCOMPFUNC;
    if (!encode)
        return false;
    bool anyAlpha = false;
    std::unordered_map<uint32_t, int32_t> index;
    std::vector<TRGB> global;
    std::vector<int64_t> pixels, users;
    std::vector<size_t> lastUser;
    for (size_t fi = 0; fi < frames.size(); ++fi) {
        TIEBitmap& b = *frames[fi].Bitmap;
        anyAlpha = anyAlpha || b.GetHasAlphaChannel();
        for (int32_t y = 0; y < b.GetHeight(); ++y) {
            const auto* row = static_cast<const TRGB*>(b.GetScanLine(y));
            const uint8_t* a = AlphaRow(b, y);
            uint32_t lastKey = 0xFFFFFFFF;
            size_t c = 0;
            for (int32_t x = 0; x < b.GetWidth(); ++x) {
                if (a && a[x] < 255)
                    continue;
                const uint32_t k = Key(row[x]);
                if (k == lastKey) {
                    ++pixels[c];
                    continue;
                }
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
    const int32_t transparent = int32_t(global.size());
    if (transparent + (anyAlpha ? 1 : 0) > 256)
        return false;
    const int32_t globalBits = BitsOfCount(transparent + (anyAlpha ? 1 : 0));

    out = "GIF89a";
    PutWord(out, screenW);
    PutWord(out, screenH);
    out += static_cast<char>(0x80 | ((globalBits - 1) << 4) | (globalBits - 1));
    out += '\0';  // background: entry 0
    out += '\0';
    PutTable(out, global, globalBits);
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // looping for ever

    std::vector<uint8_t> indices;
    for (TOutFrame& f : frames) {
        TIEBitmap& b = *f.Bitmap;
        const int32_t w = b.GetWidth(), h = b.GetHeight();
        const bool alpha = b.GetHasAlphaChannel();
        // The frame's own colours in the order met, and the largest global
        // index among them.
        std::unordered_map<uint32_t, int32_t> local;
        std::vector<TRGB> own;
        int32_t maxGlobal = 0;
        indices.assign(size_t(w) * h + 9, 0);
        for (int32_t y = 0; y < h; ++y) {
            const auto* row = static_cast<const TRGB*>(b.GetScanLine(y));
            const uint8_t* a = AlphaRow(b, y);
            uint32_t lastKey = 0xFFFFFFFF;
            for (int32_t x = 0; x < w; ++x) {
                if (a && a[x] < 255)
                    continue;
                const uint32_t k = Key(row[x]);
                if (k == lastKey)
                    continue;
                lastKey = k;
                if (local.emplace(k, int32_t(own.size())).second)
                    own.push_back(row[x]);
                maxGlobal = std::max(maxGlobal, index[k]);
            }
        }
        const int32_t ownTransparent = int32_t(own.size());
        const int32_t ownBits = BitsOfCount(ownTransparent + (alpha ? 1 : 0));
        const int32_t globalFrameBits = BitsOfCount(std::max(maxGlobal + 1, alpha ? transparent + 1 : 0));
        // Codes against either table: one a frame at a time.
        const auto code = [&](bool useGlobal) {
            const auto& map = useGlobal ? index : local;
            const int32_t clear = useGlobal ? transparent : ownTransparent;
            for (int32_t y = 0; y < h; ++y) {
                const auto* row = static_cast<const TRGB*>(b.GetScanLine(y));
                const uint8_t* a = AlphaRow(b, y);
                uint8_t* o = indices.data() + size_t(y) * w;
                uint32_t lastKey = 0xFFFFFFFF;
                uint8_t last = 0;
                for (int32_t x = 0; x < w; ++x) {
                    if (a && a[x] < 255) {
                        o[x] = static_cast<uint8_t>(clear);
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
            std::string block;
            block.append("\x21\xF9\x04", 3);
            block += static_cast<char>((alpha ? 1 : 0) | (int32_t(f.Disposal) & 7) << 2);
            PutWord(block, f.Delay);
            block += static_cast<char>(alpha ? clear : 0);
            block += '\0';
            block += '\x2C';
            PutWord(block, f.X);
            PutWord(block, f.Y);
            PutWord(block, w);
            PutWord(block, h);
            if (useGlobal) {
                block += '\0';
            } else {
                block += static_cast<char>(0x80 | (ownBits - 1));
                PutTable(block, own, ownBits);
            }
            TStringStream data;
            encode(data, h, w, false, indices.data(), useGlobal ? globalFrameBits : ownBits);
            return block + data.DataString();
        };
        // The global table costs nothing when the frame's indices need no
        // more bits there; otherwise the smaller of the two codings.
        std::string frame = code(true);
        if (globalFrameBits > ownBits) {
            std::string withTable = code(false);
            if (withTable.size() < frame.size())
                frame = std::move(withTable);
        }
        out += frame;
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
