// Pages read from a scanner, turned into the bytes a banded transfer sends:
// a bottom-up DIB without file header, or a JFIF file.
#pragma once

#include <cstdint>
#include <vector>

namespace wia {

// One scanned page as SANE delivers it: rows top-down, BytesPerLine each,
// Depth bits a sample (1, 8 or 16, 16-bit samples in the machine's order),
// Channels 1 (grey; at depth 1 a set bit is black) or 3 (RGB).
struct WiaScanPage {
    int32_t Width;
    int32_t Height;
    int32_t BytesPerLine;
    int32_t Depth;
    int32_t Channels;
    int32_t Dpi;
    const uint8_t* Data;  // Height * BytesPerLine bytes
};

// Empty when the page's layout is not one of the above or does not fit.
// 1-bit pages stay 1-bit, grey pages become 8-bit with a grey palette, colour
// pages 24-bit; 16-bit samples keep their high byte.
std::vector<uint8_t> WiaEncodeDib(const WiaScanPage& Page);
std::vector<uint8_t> WiaEncodeJpeg(const WiaScanPage& Page, int Quality = 90);

}  // namespace wia
