// The framework bitmap as a BMP file, and its form-file form (the file's
// length, then the file).
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"
#include "platform/gui/Graphics.h"

namespace {

// These are the fixed sizes of the file header and of the smallest info header that is accepted
// and the only one written.
constexpr int64_t FileHeaderSize = 14;
constexpr int64_t InfoHeaderSize = 40;
// Larger headers (up to the version-5 one of 124 bytes) only add fields we
// do not use; anything beyond this is not a bitmap header.
constexpr uint32_t MaxInfoHeaderSize = 1024;

// Every read failure throws EInvalidGraphic, with the reason after a common prefix.
[[noreturn]] void Invalid(const char* What)
{
    throw EInvalidGraphic(std::string("Bitmap image is not valid: ") + What);
}

// Values are read little-endian.
uint32_t Get32(const uint8_t* P)
{
    return uint32_t{P[0]} | uint32_t{P[1]} << 8 | uint32_t{P[2]} << 16 | uint32_t{P[3]} << 24;
}

uint16_t Get16(const uint8_t* P)
{
    return static_cast<uint16_t>(P[0] | P[1] << 8);
}

// Values are appended little-endian.
void Put32(std::string& Out, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        Out.push_back(static_cast<char>(V >> (8 * i)));
}

void Put16(std::string& Out, uint16_t V)
{
    Out.push_back(static_cast<char>(V));
    Out.push_back(static_cast<char>(V >> 8));
}

// Rows are padded to four bytes, as in the framework bitmap, with the width taken as 64-bit.
int64_t RowBytes(int64_t Width, int32_t Bits)
{
    return (Width * Bits + 31) / 32 * 4;
}

// The pixel format that holds a file's pixels as they are.
TPixelFormat FormatOf(uint32_t Bits, uint32_t Compression, uint32_t R, uint32_t G, uint32_t B)
{
    // Uncompressed 16-bit files are read as pf15bit, the layout BI_RGB implies.
    if (Compression == BI_RGB) {
        switch (Bits) {
        case 1: return pf1bit;
        case 4: return pf4bit;
        case 8: return pf8bit;
        case 16: return pf15bit;
        case 24: return pf24bit;
        case 32: return pf32bit;
        default: Invalid("bits per pixel");
        }
    }
    if (Compression != BI_BITFIELDS)
        Invalid("compressed or embedded pictures are not read");
    // Only these three exact mask sets match a pixel format; any other masks are refused.
    if (Bits == 16 && R == 0x7C00 && G == 0x03E0 && B == 0x001F)
        return pf15bit;
    if (Bits == 16 && R == 0xF800 && G == 0x07E0 && B == 0x001F)
        return pf16bit;
    if (Bits == 32 && R == 0x00FF0000 && G == 0x0000FF00 && B == 0x000000FF)
        return pf32bit;
    Invalid("bit masks");
}

}  // namespace

void TBitmap::SaveToStream(TStream& Stream) const
{
    // An empty bitmap writes no bytes at all; ReadData and LoadFromStream read that back as an
    // empty bitmap.
    if (Empty())
        return;
    const int32_t bits = BitsPerPixel();
    // Only pf16bit writes masks and BI_BITFIELDS; pf15bit is saved as plain 16-bit BI_RGB.
    const bool masks = FPixelFormat == pf16bit;
    // For example, a 10 x 2 pf8bit bitmap has 1024 table bytes and 12-byte rows, so offBits is
    // 1078 and the file is 1102 bytes.
    const int64_t tableBytes = int64_t{ColorTableSize()} * 4 + (masks ? 12 : 0);
    const int64_t rowLen = RowBytes(FWidth, bits);
    const int64_t offBits = FileHeaderSize + InfoHeaderSize + tableBytes;
    const int64_t fileSize = offBits + rowLen * FHeight;
    if (fileSize > std::numeric_limits<uint32_t>::max())
        throw EInvalidGraphic("Bitmap image is too large for a bitmap file");

    std::string head;
    head += "BM";
    Put32(head, static_cast<uint32_t>(fileSize));
    // The reserved field is written as zero; so are the two resolution fields and the
    // important-colour count below.
    Put32(head, 0);
    Put32(head, static_cast<uint32_t>(offBits));
    Put32(head, InfoHeaderSize);
    Put32(head, static_cast<uint32_t>(FWidth));
    Put32(head, static_cast<uint32_t>(FHeight));  // bottom-up rows
    Put16(head, 1);
    Put16(head, static_cast<uint16_t>(bits));
    Put32(head, masks ? BI_BITFIELDS : BI_RGB);
    Put32(head, static_cast<uint32_t>(rowLen * FHeight));
    Put32(head, 0);
    Put32(head, 0);
    Put32(head, static_cast<uint32_t>(ColorTableSize()));
    Put32(head, 0);
    if (masks) {
        Put32(head, 0xF800);
        Put32(head, 0x07E0);
        Put32(head, 0x001F);
    }
    for (const TRGBQuad& q : FColorTable) {
        head.push_back(static_cast<char>(q.rgbBlue));
        head.push_back(static_cast<char>(q.rgbGreen));
        head.push_back(static_cast<char>(q.rgbRed));
        head.push_back(0);
    }
    // All headers, the masks and the table go out in one write.
    Stream.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
    // Our rows are aligned as the file's; only their order differs.
    for (int32_t y = FHeight - 1; y >= 0; --y)
        Stream.WriteBuffer(ScanLine(y), rowLen);
}

void TBitmap::LoadFromStream(TStream& Stream)
{
    // Everything from the current position to the end is taken as the file.
    const int64_t available = Stream.Size() - Stream.Position();
    if (available <= 0) {
        Assign(nullptr);
        return;
    }
    if (available < FileHeaderSize + InfoHeaderSize)
        Invalid("the file is cut short");
    std::string file(static_cast<size_t>(available), '\0');
    Stream.ReadBuffer(file.data(), available);
    const auto* p = reinterpret_cast<const uint8_t*>(file.data());
    if (p[0] != 'B' || p[1] != 'M')
        Invalid("no bitmap file signature");
    const uint32_t offBits = Get32(p + 10);
    const uint8_t* info = p + FileHeaderSize;
    const uint32_t infoSize = Get32(info);
    if (infoSize < InfoHeaderSize || infoSize > MaxInfoHeaderSize || FileHeaderSize + infoSize > available)
        Invalid("header size");
    const int32_t width = static_cast<int32_t>(Get32(info + 4));
    const int32_t rawHeight = static_cast<int32_t>(Get32(info + 8));
    const uint16_t planes = Get16(info + 12);
    const uint16_t bits = Get16(info + 14);
    const uint32_t compression = Get32(info + 16);
    const uint32_t colorsUsed = Get32(info + 32);
    // A height of INT32_MIN is refused because negating it would overflow; a negative height means
    // rows stored top first.
    if (width <= 0 || rawHeight == 0 || rawHeight == std::numeric_limits<int32_t>::min() || planes != 1)
        Invalid("dimensions");
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;

    // Bit masks sit in the larger headers, or follow the 40-byte one.
    int64_t tablePos = FileHeaderSize + infoSize;
    uint32_t masks[3] = {0, 0, 0};
    if (compression == BI_BITFIELDS) {
        // Info headers of at least 52 bytes hold the masks at offset 40 of themselves. After the
        // 40-byte header the masks follow it and move the table 12 bytes on.
        const int64_t maskPos = infoSize >= 52 ? FileHeaderSize + InfoHeaderSize : tablePos;
        if (maskPos + 12 > available)
            Invalid("the file is cut short");
        for (int i = 0; i < 3; ++i)
            masks[i] = Get32(p + maskPos + 4 * i);
        if (infoSize < 52)
            tablePos += 12;
    }
    const TPixelFormat format = FormatOf(bits, compression, masks[0], masks[1], masks[2]);

    uint32_t tableSize = 0;
    if (bits <= 8) {
        // A count of zero means the full 2^bits entries, so 16 for 4 bits; a larger count is
        // refused.
        tableSize = colorsUsed == 0 ? 1u << bits : colorsUsed;
        if (tableSize > 1u << bits)
            Invalid("colour count");
        if (tablePos + int64_t{tableSize} * 4 > available)
            Invalid("the file is cut short");
    }
    const int64_t rowLen = RowBytes(width, bits);
    // The rows must start at or after the end of the table.
    if (offBits < tablePos + int64_t{tableSize} * 4)
        Invalid("the rows start inside the headers");
    if (offBits + rowLen * height > available)
        Invalid("the file is cut short");

    // Made apart, so that a failure leaves this bitmap as it was.
    TBitmap result;
    // The format is set first so that the resize allocates in the file's format. The default table
    // is then partly overwritten by the file's entries.
    result.SetPixelFormat(format);
    result.SetSize(width, height);
    if (tableSize > 0) {
        std::vector<TRGBQuad> table(tableSize);
        for (uint32_t i = 0; i < tableSize; ++i) {
            const uint8_t* q = p + tablePos + 4 * int64_t{i};
            table[i].rgbBlue = q[0];
            table[i].rgbGreen = q[1];
            table[i].rgbRed = q[2];
        }
        // Reserved bytes are zeroed on the way in, and entries past a shorter file table keep the
        // defaults.
        result.SetDIBColorTable(0, static_cast<int32_t>(tableSize), table.data());
    }
    for (int32_t y = 0; y < height; ++y) {
        // For a bottom-up file, row y comes from file row height - 1 - y.
        const int64_t fileRow = topDown ? y : height - 1 - y;
        std::memcpy(result.ScanLine(y), p + offBits + fileRow * rowLen, static_cast<size_t>(rowLen));
    }
    // Assign copies the result in and calls Changed once.
    Assign(&result);
}

void TBitmap::ReadData(TStream& Stream)
{
    uint8_t size[4];
    Stream.ReadBuffer(size, 4);
    // A four-byte little-endian length precedes the file bytes. It is checked against what the
    // stream still holds before the buffer is made.
    const uint32_t n = Get32(size);
    if (n > static_cast<uint64_t>(Stream.Size() - Stream.Position()))
        Invalid("the data is cut short");
    std::string bytes(n, '\0');
    Stream.ReadBuffer(bytes.data(), n);
    // The bytes are wrapped in their own stream, so LoadFromStream sees exactly one file and reads
    // nothing past it.
    TStringStream file(std::move(bytes));
    LoadFromStream(file);
}

void TBitmap::WriteData(TStream& Stream) const
{
    TMemoryStream file;
    // The file is saved to memory first so its length can be written ahead of it. An empty bitmap
    // writes a length of 0 and nothing else.
    SaveToStream(file);
    const int64_t n = file.Size();
    uint8_t size[4];
    for (int i = 0; i < 4; ++i)
        size[i] = static_cast<uint8_t>(static_cast<uint64_t>(n) >> (8 * i));
    Stream.WriteBuffer(size, 4);
    Stream.WriteBuffer(file.Memory(), n);
}
