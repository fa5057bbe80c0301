/*
 * Turns one scanned page into either a bottom-up DIB (a 40-byte info header, a grey palette when
 * needed, then padded pixel rows) or a JPEG compressed into memory by libjpeg. Both encoders first
 * check the page layout with Valid and return an empty vector when it fails. Rows are read through
 * Row8, which narrows every sample to 8 bits; only the 1-bit DIB path copies packed bits directly.
 * A libjpeg error jumps back to a cleanup branch that frees everything and returns an empty
 * result.
 */
#include "platform/scan/WiaSaneEncode.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace wia {
namespace {

bool Valid(const WiaScanPage& p)
{
    // Only 1-bit grey and 8- or 16-bit grey or RGB layouts pass.
    if (p.Width <= 0 || p.Height <= 0 || !p.Data || (p.Channels != 1 && p.Channels != 3))
        return false;
    if (p.Depth != 8 && p.Depth != 16 && !(p.Depth == 1 && p.Channels == 1))
        return false;
    // Width 100, RGB, depth 16 needs (100*3*16+7)/8 = 600 bytes a row, so BytesPerLine must be at
    // least 600 and BytesPerLine*Height at most 1 GiB.
    const int64_t need = (static_cast<int64_t>(p.Width) * p.Channels * p.Depth + 7) / 8;
    return p.BytesPerLine >= need && static_cast<int64_t>(p.BytesPerLine) * p.Height <= (int64_t(1) << 30);
}

// One row as 8-bit samples (grey, or RGB in that order).
void Row8(const WiaScanPage& p, int32_t y, uint8_t* out)
{
    const uint8_t* src = p.Data + static_cast<int64_t>(y) * p.BytesPerLine;
    // out must hold Width*Channels bytes.
    const int32_t n = p.Width * p.Channels;
    if (p.Depth == 8) {
        std::memcpy(out, src, static_cast<size_t>(n));
    } else if (p.Depth == 16) {
        for (int32_t i = 0; i < n; ++i) {
            uint16_t s;
            std::memcpy(&s, src + 2 * i, 2);
            // A 16-bit sample read in the machine's order keeps only its high byte.
            out[i] = static_cast<uint8_t>(s >> 8);
        }
    } else {
        for (int32_t i = 0; i < n; ++i)
            out[i] = (src[i >> 3] & (0x80 >> (i & 7))) ? 0 : 255;
    }
}

// Both write the value in the machine's byte order at the given offset of an already sized vector.
void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) { std::memcpy(v.data() + at, &x, 2); }
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { std::memcpy(v.data() + at, &x, 4); }

struct JpegError {
    // mgr is the first member, so libjpeg's error pointer can be cast back to the whole struct to
    // reach jump.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

}  // namespace

std::vector<uint8_t> WiaEncodeDib(const WiaScanPage& p)
{
    if (!Valid(p))
        return {};
    // Depth 1 stays 1 bit, RGB becomes 24 bits, and grey at 8 or 16 bits becomes 8 bits with a
    // 256-entry palette.
    const int bits = p.Depth == 1 ? 1 : p.Channels == 3 ? 24 : 8;
    const int colours = bits == 1 ? 2 : bits == 8 ? 256 : 0;
    // Rows are padded to 4 bytes: width 100 gives 300 bytes at 24 bits and 16 bytes at 1 bit.
    const int64_t rowLen = ((static_cast<int64_t>(p.Width) * bits + 31) / 32) * 4;
    const size_t headLen = 40 + static_cast<size_t>(colours) * 4;
    std::vector<uint8_t> out(headLen + static_cast<size_t>(rowLen * p.Height), 0);
    // Header fields: size 40, width, positive height meaning bottom-up rows, one plane, bit count;
    // compression at offset 16 stays 0 (uncompressed). Then image size, resolution and palette
    // size follow.
    Put32(out, 0, 40);
    Put32(out, 4, static_cast<uint32_t>(p.Width));
    Put32(out, 8, static_cast<uint32_t>(p.Height));
    Put16(out, 12, 1);
    Put16(out, 14, static_cast<uint16_t>(bits));
    Put32(out, 20, static_cast<uint32_t>(rowLen * p.Height));
    // Converts dots per inch to pixels per metre; 300 dpi gives 3000000/254 = 11811.
    const uint32_t ppm = static_cast<uint32_t>(p.Dpi > 0 ? p.Dpi * 10000 / 254 : 0);
    Put32(out, 24, ppm);
    Put32(out, 28, ppm);
    Put32(out, 32, static_cast<uint32_t>(colours));
    for (int i = 0; i < colours; ++i) {
        // The 1-bit palette is black then white; the 8-bit palette is an identity grey ramp. Each
        // entry's fourth byte stays zero.
        const uint8_t g = static_cast<uint8_t>(bits == 1 ? i * 255 : i);
        uint8_t* e = out.data() + 40 + 4 * i;
        e[0] = e[1] = e[2] = g;
    }
    std::vector<uint8_t> row(static_cast<size_t>(p.Width) * p.Channels);
    for (int32_t y = 0; y < p.Height; ++y) {
        // Source row y lands at row Height-1-y, so the first scanned row is stored last.
        uint8_t* dst = out.data() + headLen + static_cast<size_t>(rowLen) * (p.Height - 1 - y);
        if (bits == 1) {
            // A set SANE bit is black, palette entry 0.
            const uint8_t* src = p.Data + static_cast<int64_t>(y) * p.BytesPerLine;
            // Only the bytes covering Width are copied, and they are inverted; the row's padding
            // bytes stay zero.
            const int32_t bytes = (p.Width + 7) / 8;
            for (int32_t i = 0; i < bytes; ++i)
                dst[i] = static_cast<uint8_t>(~src[i]);
            continue;
        }
        Row8(p, y, row.data());
        if (bits == 8) {
            std::memcpy(dst, row.data(), row.size());
        } else {
            // Swaps RGB into the blue-green-red order of a 24-bit DIB.
            for (int32_t x = 0; x < p.Width; ++x) {
                dst[3 * x] = row[3 * x + 2];
                dst[3 * x + 1] = row[3 * x + 1];
                dst[3 * x + 2] = row[3 * x];
            }
        }
    }
    return out;
}

std::vector<uint8_t> WiaEncodeJpeg(const WiaScanPage& p, int Quality)
{
    if (!Valid(p))
        return {};
    const int comps = p.Channels;
    jpeg_compress_struct c{};
    JpegError err{};
    c.err = jpeg_std_error(&err.mgr);
    // A captureless lambda converts to libjpeg's function pointer; it jumps back to the setjmp
    // below instead of letting libjpeg exit.
    err.mgr.error_exit = [](j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); };
    unsigned char* mem = nullptr;
    unsigned long memLen = 0;
    std::vector<uint8_t> row(static_cast<size_t>(p.Width) * comps);
    // setjmp returns nonzero only after a libjpeg error; the compressor and any memory output are
    // released and an empty vector is returned.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        std::free(mem);
        return {};
    }
    jpeg_create_compress(&c);
    // libjpeg allocates mem and sets memLen as the output grows; it is released with free at the
    // end.
    jpeg_mem_dest(&c, &mem, &memLen);
    c.image_width = static_cast<JDIMENSION>(p.Width);
    c.image_height = static_cast<JDIMENSION>(p.Height);
    c.input_components = comps;
    c.in_color_space = comps == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, Quality, TRUE);
    // Density is written in dots per inch only when dpi fits the 16-bit field.
    if (p.Dpi > 0 && p.Dpi <= 65535) {
        c.density_unit = 1;
        c.X_density = c.Y_density = static_cast<UINT16>(p.Dpi);
    }
    jpeg_start_compress(&c, TRUE);
    for (int32_t y = 0; y < p.Height; ++y) {
        // Rows go one at a time through Row8, so 16-bit pages are cut to 8 bits and 1-bit pages
        // become 0/255 grey.
        Row8(p, y, row.data());
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    // The output is copied out before the libjpeg buffer is freed.
    std::vector<uint8_t> out(mem, mem + memLen);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

}  // namespace wia
