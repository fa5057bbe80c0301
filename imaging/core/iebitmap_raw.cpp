// The raw block: a whole TIEBitmap (palette, geometry, pixel format, display
// settings, rows and alpha channel) as one little-endian, unpadded block that
// begins with "TIEBITMAPRAW". It is the private clipboard payload and the
// bitmap storage of the layer file, so the reader takes it as outside data:
// every field is checked and every byte is counted before the bitmap changes.
#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemeta_io.h"
#include "imaging/core/ieutils_geom.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

namespace {

constexpr char kMagic[12] = {'T', 'I', 'E', 'B', 'I', 'T', 'M', 'A', 'P', 'R', 'A', 'W'};
// Magic, version and palette count.
constexpr int64_t kHeadSize = 20;
// Width to BitAlignment.
constexpr int64_t kGeometrySize = 55;

// Row length of `width` pixels of `bits` at `alignment` bits, without the
// 32-bit wrap: -1 when it would not fit a bitmap's row.
int64_t RowLength(int64_t width, int64_t bits, int64_t alignment)
{
    const int64_t rowBits = width * bits;
    if (rowBits + 31 > std::numeric_limits<int32_t>::max())
        return -1;
    return (rowBits + alignment - 1) / alignment * (alignment / 8);
}

// Sequential little-endian fields into a buffer or a stream.
class TRawWriter {
public:
    TRawWriter(uint8_t* buffer, TStream* stream) : FBuffer(buffer), FStream(stream) {}
    void Bytes(const void* data, int64_t count)
    {
        if (count <= 0)
            return;
        if (FBuffer) {
            std::memcpy(FBuffer, data, static_cast<size_t>(count));
            FBuffer += count;
        } else {
            FStream->WriteBuffer(data, count);
        }
    }
    void Byte(uint8_t v) { Bytes(&v, 1); }
    void Int32(int32_t v)
    {
        uint8_t b[4];
        iemeta::PutLE32(b, static_cast<uint32_t>(v));
        Bytes(b, 4);
    }
    void Double(double v)
    {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        uint8_t b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = static_cast<uint8_t>(u >> (8 * i));
        Bytes(b, 8);
    }

private:
    uint8_t* FBuffer;
    TStream* FStream;
};

// The block's bytes in order: straight from the buffer, or read from the
// stream in pieces so that a header that claims more than the stream holds
// costs no more memory than the stream gives.
class TRawSource {
public:
    TRawSource(const uint8_t* buffer, size_t size, TStream* stream) : FBuffer(buffer), FSize(size), FStream(stream)
    {
        if (!buffer && stream) {
            try {
                const int64_t size = stream->Size();
                const int64_t pos = stream->Position();
                FLeft = size >= pos ? size - pos : 0;
            } catch (const Exception&) {
                FLeft = -1;  // a stream that cannot tell its size
            }
        }
    }

    // The next `count` bytes, valid while the source lives; nullptr when
    // fewer are left.
    const uint8_t* Take(int64_t count)
    {
        if (count < 0)
            return nullptr;
        if (FBuffer) {
            if (static_cast<uint64_t>(count) > FSize - FPos)
                return nullptr;
            const uint8_t* p = FBuffer + FPos;
            FPos += static_cast<size_t>(count);
            return p;
        }
        if (!FStream || (FLeft >= 0 && count > FLeft))
            return nullptr;
        constexpr int64_t kPiece = int64_t(1) << 20;
        std::vector<uint8_t>& held = FHeld.emplace_back();
        while (static_cast<int64_t>(held.size()) < count) {
            const int64_t have = static_cast<int64_t>(held.size());
            const int64_t piece = std::min(kPiece, count - have);
            held.resize(static_cast<size_t>(have + piece));
            if (FStream->Read(held.data() + have, piece) != piece)
                return nullptr;
        }
        if (FLeft >= 0)
            FLeft -= count;
        static const uint8_t none = 0;
        return held.empty() ? &none : held.data();
    }

private:
    const uint8_t* FBuffer;
    size_t FSize;
    size_t FPos = 0;
    TStream* FStream;
    int64_t FLeft = -1;
    std::deque<std::vector<uint8_t>> FHeld;
};

int32_t LE32(const uint8_t* p)
{
    return static_cast<int32_t>(iemeta::GetLE32(p));
}

double LEDouble(const uint8_t* p)
{
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i)
        u = u << 8 | p[i];
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

// Every byte of `rows` rows of `rowLen` bytes is 255.
bool AllFull(const uint8_t* rows, int64_t rowLen, int64_t height)
{
    for (int64_t i = 0; i < rowLen * height; ++i)
        if (rows[i] != 255)
            return false;
    return true;
}

}  // namespace

int64_t TIEBitmap::CalcRAWSize()
{
    int64_t size = 3 * int64_t(GetPaletteLen()) + int64_t(GetRowLen()) * GetHeight() + 76;
    if (FAlphaChannel)
        size += int64_t(FAlphaChannel->GetRowLen()) * FAlphaChannel->GetHeight() + 1;
    return size;
}

void TIEBitmap::SaveRAWToBufferOrStream(void* buffer, TStream* stream)
{
    if (!buffer && !stream)
        return;
    TRawWriter w(static_cast<uint8_t*>(buffer), stream);
    w.Bytes(kMagic, sizeof kMagic);
    w.Int32(0);
    const int32_t paletteLen = GetPaletteLen();
    w.Int32(paletteLen);
    for (int32_t i = 0; i < paletteLen; ++i) {
        const TRGB c = GetPalette(i);
        w.Bytes(&c, 3);
    }
    w.Int32(GetWidth());
    w.Int32(GetHeight());
    w.Byte(static_cast<uint8_t>(GetPixelFormat()));
    w.Byte(Full ? 1 : 0);
    w.Int32(PaletteColors);
    w.Double(BlackValue);
    w.Double(WhiteValue);
    for (int32_t offset : FChannelOffset)
        w.Int32(offset);
    w.Byte(FEnableChannelOffset ? 1 : 0);
    w.Int32(Contrast);
    w.Int32(FBitAlignment);
    {
        TIEAccessScope scope(this, iedRead);
        for (int32_t y = 0; y < GetHeight(); ++y)
            w.Bytes(GetScanLine(y), GetRowLen());
    }
    w.Byte(FAlphaChannel ? 1 : 0);
    if (FAlphaChannel) {
        TIEBitmap* alpha = FAlphaChannel.get();
        TIEAccessScope scope(alpha, iedRead);
        for (int32_t y = 0; y < alpha->GetHeight(); ++y)
            w.Bytes(alpha->GetScanLine(y), alpha->GetRowLen());
        w.Byte(alpha->Full ? 1 : 0);
    }
}

bool TIEBitmap::LoadRAWFromBufferOrStream(const void* buffer, size_t bufferSize, TStream* stream)
{
    if (!buffer && !stream)
        return false;
    TRawSource src(static_cast<const uint8_t*>(buffer), bufferSize, stream);

    const uint8_t* head = src.Take(kHeadSize);
    if (!head || std::memcmp(head, kMagic, sizeof kMagic) != 0 || LE32(head + 12) < 0)
        return false;
    const int32_t paletteCount = LE32(head + 16);
    if (paletteCount != 0 && paletteCount != 256)
        return false;
    const uint8_t* palette = src.Take(3 * int64_t(paletteCount));
    const uint8_t* g = src.Take(kGeometrySize);
    if (!palette || !g)
        return false;
    int32_t width = LE32(g), height = LE32(g + 4);
    const uint8_t format = g[8];
    const int32_t alignment = LE32(g + 51);
    if (width < 0 || height < 0 || format >= IEPixelFormatCount || (alignment != 8 && alignment != 16 && alignment != 32))
        return false;
    const int64_t rowLen = RowLength(width, IEPixelFormatBitCount[format], alignment);
    if (rowLen < 0)
        return false;
    // A geometry without pixels (no width, no height or no pixel format) is
    // an empty bitmap, however many empty rows it claims.
    if (rowLen == 0 || height == 0)
        width = height = 0;
    const uint8_t* rows = height > 0 ? src.Take(rowLen * height) : nullptr;
    const uint8_t* alphaFlag = (height == 0 || rows) ? src.Take(1) : nullptr;
    if (!alphaFlag)
        return false;
    const uint8_t* alphaRows = nullptr;
    int64_t alphaRowLen = 0;
    bool alphaFull = false;
    if (*alphaFlag) {
        // The alpha channel is an ie8g image at the default alignment.
        alphaRowLen = RowLength(width, 8, 32);
        alphaRows = height > 0 ? src.Take(alphaRowLen * height) : nullptr;
        const uint8_t* full = (height == 0 || alphaRows) ? src.Take(1) : nullptr;
        if (!full)
            return false;
        alphaFull = *full != 0;
    }

    // Sound from here on: the bitmap changes.
    SetBitAlignment(alignment);
    Allocate(width, height, static_cast<TIEPixelFormat>(format));
    for (int32_t i = 0; i < paletteCount && i < GetPaletteLen(); ++i)
        SetPalette(i, TRGB{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]});
    if (paletteCount > 0)
        UpdateTBitmapPalette();
    PaletteColors = LE32(g + 10);
    BlackValue = LEDouble(g + 14);
    WhiteValue = LEDouble(g + 22);
    for (int i = 0; i < 4; ++i)
        FChannelOffset[i] = LE32(g + 30 + 4 * i);
    FEnableChannelOffset = g[46] != 0;
    Contrast = LE32(g + 47);
    {
        TIEAccessScope scope(this, iedWrite);
        const int64_t copy = std::min<int64_t>(rowLen, GetRowLen());
        for (int32_t y = 0; y < height && copy > 0; ++y)
            std::memcpy(GetScanLine(y), rows + rowLen * y, static_cast<size_t>(copy));
        FreeAllMaps();
    }
    // A stored full flag is kept only when the rows bear it out.
    Full = g[9] != 0 && GetRowLen() == rowLen && AllFull(rows, rowLen, height);
    if (*alphaFlag) {
        TIEBitmap* alpha = GetAlphaChannel();
        if (alpha) {
            TIEAccessScope scope(alpha, iedWrite);
            const int64_t copy = std::min<int64_t>(alphaRowLen, alpha->GetRowLen());
            for (int32_t y = 0; y < height && copy > 0; ++y)
                std::memcpy(alpha->GetScanLine(y), alphaRows + alphaRowLen * y, static_cast<size_t>(copy));
            alpha->FreeAllMaps();
            alpha->Full = alphaFull && alpha->GetRowLen() == alphaRowLen && AllFull(alphaRows, alphaRowLen, height);
        }
    }
    return true;
}
