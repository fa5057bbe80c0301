// The camera RAW sensor loaders on any bytes and any geometry a header could
// claim, then white balance, the fill and colour conversion on what they
// stored: each ends normally or with the loaders' error, never with a stray
// access, a hang or an unbounded allocation.
//
// Input: a 48-byte state header (see below) followed by the file's bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/codecs/camraw_bits.h"
#include "platform/base/Streams.h"

namespace {

const TRawLoader kLoaders[] = {
    packed_12bit_load_raw,       canon_10bit_load_raw,      unpacked_bem4_load_raw,   unpacked_le2_load_raw,
    unpacked_be2_load_raw,       eight_bit_load_raw,        casio_10bit_load_raw,     nucore_load_raw,
    canon_ps600_load_raw,        coolpix_12bit_load_raw,    olympus_interlaced_load_raw, nikon_packed_load_raw,
    nikon_compressed_load_raw,   lossless_huffman_load_raw, canon_compressed_load_raw, fuji_rows1472_load_raw,
    kodak_easy_load_raw,         kodak_block_load_raw,      sony_pad_load_raw,        phase_one_keyed_load_raw,
    imacon_load_raw,             rollei_10bit_load_raw,     kodak_shifted_rows_load_raw, foveon_diff_load_raw,
    kodak_yuv_load_raw,          kodak_predictive_load_raw, coolpix_10bit_load_raw,   unpacked_be0_load_raw,
    unpacked_bem2_load_raw,      fuji_s2pro_load_raw,       fuji_rows2048_load_raw,   fuji_dual_load_raw,
    kodak_jpeg_load_raw,
};
constexpr size_t kHeader = 48;

uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Header: loader, flags (1 half size, 2 big-endian, 4 Canon tables), crw
// table, colour count, then 16-bit raw width, raw height, width, height, crop
// top, crop left, compression; 32-bit pattern, data offset, curve offset,
// curve count; 8-byte make and model.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeader)
        return 0;
    const uint8_t* h = data;
    TStringStream stream(std::string(reinterpret_cast<const char*>(data + kHeader), size - kHeader));
    TCameraRawState st;
    st.source = &stream;
    st.source_size = int64_t(size - kHeader);
    st.byte_order = (h[1] & 2) ? 0x4D4D : 0x4949;
    st.colour_count = 1 + h[3] % 4;
    st.raw_width = U16(h + 4);
    st.raw_height = U16(h + 6);
    st.width = U16(h + 8);
    st.height = U16(h + 10);
    st.crop_top = U16(h + 12);
    st.crop_left = U16(h + 14);
    st.raw_compression = U16(h + 16);
    st.cfa_pattern = U32(h + 18);
    st.raw_data_offset = int32_t(U32(h + 22) & 0x7FFFFFFF);
    st.tone_curve_offset = int32_t(U32(h + 26) & 0x7FFFFFFF);
    st.tone_curve_count = int32_t(U32(h + 30) & 0x7FFFFFFF);
    std::memcpy(st.make, h + 34, 7);
    std::memcpy(st.model, h + 41, 7);
    st.half_size = (h[1] & 1) && st.cfa_pattern ? 1 : 0;
    // The reader refuses sizes beyond what a fuzz run should allocate.
    st.image_height = (st.height + st.half_size) >> st.half_size;
    st.image_width = (st.width + st.half_size) >> st.half_size;
    if (uint64_t(st.image_height) * uint64_t(st.image_width) > (uint64_t(1) << 22))
        return 0;
    st.samples.assign(size_t(st.image_height) * size_t(st.image_width), TCameraRawState::TPixel{});
    try {
        if (h[1] & 4)
            load_crw_tables(st, h[2]);
        if (st.raw_data_offset <= st.source_size)
            st.seek(st.raw_data_offset);
        kLoaders[h[0] % (sizeof(kLoaders) / sizeof(kLoaders[0]))](st);
    } catch (const Exception&) {
        return 0;
    }
    st.height = st.image_height;
    st.width = st.image_width;
    st.white_level = 0x3FFF;
    st.use_auto_wb = 1;
    if (st.foveon_sensor || h[0] % (sizeof(kLoaders) / sizeof(kLoaders[0])) == 23) {
        foveon_interpolate(st);
    } else {
        apply_white_balance(st);
        if (st.half_size)
            st.cfa_pattern = 0;
        if (st.cfa_pattern) {
            st.border = 1;
            vng_interpolate(st);
        }
    }
    colour_convert(st);
    return 0;
}
