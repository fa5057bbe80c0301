// Hidden data: one bit in the lowest bit of every channel byte of a 24-bit
// image, rows from the top, width x 3 bytes a row (padding never carries
// data). The stream is an 8-byte header (four zero bytes, then the size as a
// signed 32-bit little-endian value) followed by the data, each byte least
// significant bit first.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc.h"

namespace {

// Carrier bytes of the image: (width x height x 3) in 64 bits.
int64_t CarrierBytes(TIEBitmap* b)
{
    return int64_t(std::max(b->GetWidth(), 0)) * std::max(b->GetHeight(), 0) * 3;
}

// Data bytes that fit behind the header; negative when not even the header fits.
int64_t RawSpace(TIEBitmap* b)
{
    return CarrierBytes(b) / 8 - 8;
}

// Walks the carrier bytes in order, one row mapped at a time.
class TCarrier {
public:
    explicit TCarrier(TIEBitmap* b) : FBitmap(b), FRowBytes(3 * b->GetWidth()), FHeight(b->GetHeight()) {}
    ~TCarrier() { FBitmap->FreeAllMaps(); }
    // The next carrier byte, or nullptr at the end of the image.
    uint8_t* Next()
    {
        if (FRowBytes <= 0)
            return nullptr;
        if (!FRow || FAt == FRowBytes) {
            if (FY + 1 >= FHeight)
                return nullptr;
            FRow = static_cast<uint8_t*>(FBitmap->GetScanLine(++FY));
            FAt = 0;
        }
        return FRow + FAt++;
    }

private:
    TIEBitmap* FBitmap;
    int32_t FRowBytes, FHeight;
    int32_t FY = -1, FAt = 0;
    uint8_t* FRow = nullptr;
};

// Puts the stream's bits into the carrier; stops at the end of the image.
void WriteStream(TIEBitmap* b, const std::vector<uint8_t>& stream)
{
    TCarrier carrier(b);
    for (uint8_t byte : stream)
        for (int bit = 0; bit < 8; ++bit) {
            uint8_t* p = carrier.Next();
            if (!p)
                return;
            const bool one = (byte >> bit) & 1;
            if (one && !(*p & 1))
                ++*p;
            else if (!one && (*p & 1))
                *p = *p == 255 ? 254 : uint8_t(*p + 1);
        }
}

// The header's size when the header is valid (zero marker, size from 0 to
// the image's real capacity), else -1; up to bufferSize data bytes go to
// buffer.
int32_t ReadStream(TIEBitmap* b, uint8_t* buffer, int32_t bufferSize)
{
    TCarrier carrier(b);
    auto nextByte = [&](uint8_t& out) {
        out = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const uint8_t* p = carrier.Next();
            if (!p)
                return false;
            out = uint8_t(out | (*p & 1) << bit);
        }
        return true;
    };
    uint8_t header[8];
    for (uint8_t& h : header)
        if (!nextByte(h))
            return -1;
    const int32_t size =
        int32_t(uint32_t(header[4]) | uint32_t(header[5]) << 8 | uint32_t(header[6]) << 16 | uint32_t(header[7]) << 24);
    // A negative size, or one beyond what the image can hold, is no header.
    if (header[0] || header[1] || header[2] || header[3] || size < 0 || size > RawSpace(b))
        return -1;
    const int32_t take = buffer ? std::min(size, std::max(bufferSize, 0)) : 0;
    for (int32_t i = 0; i < take; ++i)
        if (!nextByte(buffer[i]))
            break;
    return size;
}

}  // namespace

int32_t TVivezUzProc::WriteHiddenData(const void* data, int32_t size)
{
    // A block that does not fit is refused whole, rather than cut short
    // under a header that promises all of it.
    if (!FIEBitmap || size < -1 || (size > 0 && !data) || (size >= 0 && size > RawSpace(FIEBitmap)))
        return 0;
    // An image the format check will refuse: refused here, before the undo
    // entry is recorded for a write that never happens.
    if (FIEBitmap->GetPixelFormat() != ie24RGB && !FAutoConvertFormat)
        return 0;
    std::vector<uint8_t> stream;
    if (size == -1) {
        stream.assign(7, 0xFF);
    } else {
        stream.assign(size_t(size) + 8, 0);
        const uint32_t u = uint32_t(size);
        for (int i = 0; i < 4; ++i)
            stream[size_t(4 + i)] = uint8_t(u >> (8 * i));
        if (size > 0)
            std::memcpy(stream.data() + 8, data, size_t(size));
    }
    if (!RunOperation({ie24RGB}, "WriteHiddenData", iepsImage,
                      [&](const TIEProcArea& a) { WriteStream(a.Bitmap, stream); }))
        return 0;
    return size;
}

int32_t TVivezUzProc::WriteHiddenText(const std::string& text)
{
    if (text.size() > size_t(INT32_MAX))
        return 0;
    return WriteHiddenData(text.data(), int32_t(text.size()));
}

int32_t TVivezUzProc::ReadHiddenData(void* buffer, int32_t bufferSize)
{
    if (!MakeConsistentBitmap({ie24RGB}))
        return 0;
    const int32_t size = ReadStream(FIEBitmap, static_cast<uint8_t*>(buffer), bufferSize);
    DoFinishWork();
    return size < 0 ? 0 : size;
}

std::string TVivezUzProc::ReadHiddenText()
{
    const int32_t n = ReadHiddenData(nullptr, 0);
    if (n <= 0)
        return {};
    std::string text(size_t(n), '\0');
    ReadHiddenData(text.data(), n);
    return text;
}

void TVivezUzProc::ClearHiddenText()
{
    const int32_t n = GetHiddenDataSpace();
    const std::vector<uint8_t> zeros(static_cast<size_t>(n));
    WriteHiddenData(zeros.data(), n);
    WriteHiddenData(zeros.data(), 0);
    DoFinishWork();
}

int32_t TVivezUzProc::GetHiddenDataSpace()
{
    if (!MakeConsistentBitmap({ie24RGB}))
        return 0;
    return int32_t(std::clamp<int64_t>(RawSpace(FIEBitmap), 0, INT32_MAX));
}
