// The record that every camera RAW routine shares for one read or probe:
// the input, what identification found, the sensor samples, the development
// settings and the decoders' work areas. It lives for one call; nothing in
// the camera RAW code is global.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/iedefs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"
#include "platform/base/SystemInfo.h"

struct TCameraRawState;

// A sensor loader: reads the raw samples from the position identification
// left the stream at and stores them with sample_at.
using TRawLoader = void (*)(TCameraRawState& st);

// One node of the decoder's prefix-code pool. Children are pool indexes; a
// node is inner when branch0 is set (the root, index 0 of a build, is never a
// child, so 0 means "none").
struct TRawHuffNode {
    int32_t branch0 = 0;
    int32_t branch1 = 0;
    int32_t leaf = 0;
};

// Limits that hostile headers must pass before anything is allocated.
constexpr int32_t kCameraRawMaxSide = 65535;
constexpr int64_t kCameraRawMaxPixels = int64_t(1) << 27;  // 1 GiB of samples
constexpr int32_t kCameraRawPoolSize = 2048;
constexpr int32_t kCameraRawHistogramSize = 8192;

struct TCameraRawState {
    using TPixel = std::array<uint16_t, 4>;

    // image_height x image_width pixels of four channels, zero-filled. A
    // large sensor takes hundreds of megabytes: the pixel allocator's
    // huge-page blocks make first touching them cheap.
    std::vector<TPixel, TPixelAllocator<TPixel>> samples;
    TStream* source = nullptr;  // not owned; positions are file offsets
    uint16_t byte_order = 0x4949;
    char make[64] = {};
    char model[64] = {};
    char model2[64] = {};
    int32_t timestamp = 0;
    int32_t unused_cleared = 0;
    int32_t raw_data_offset = 0;
    int32_t tone_curve_offset = 0;
    int32_t tone_curve_count = 0;
    int32_t raw_compression = 0;
    int32_t raw_photometric = 0;
    int32_t raw_height = 0;
    int32_t raw_width = 0;
    int32_t crop_top = 0;
    int32_t crop_left = 0;
    int32_t height = 0;
    int32_t width = 0;
    int32_t colour_count = 0;
    int32_t black_level = 0;
    int32_t white_level = 0;
    int32_t image_height = 0;
    int32_t image_width = 0;
    int32_t half_size = 0;
    int32_t canon_camera = 0;
    int32_t cmy_sensor = 0;
    int32_t foveon_sensor = 0;
    int32_t has_colour_matrix = 0;
    int32_t border = 0;
    int32_t orientation = 0;  // read from the file, never applied
    int32_t col_repeat = 1;
    int32_t row_repeat = 1;
    int32_t ff_stuffing = 0;
    uint32_t cfa_pattern = 0;
    uint16_t white_sample[8][8] = {};
    TRawLoader raw_loader = nullptr;
    float gamma = 0.6f;
    float brightness = 1.0f;
    float red_scale = 1.0f;
    float blue_scale = 1.0f;
    int32_t four_colour_rgb = 0;
    int32_t document_mode = 0;
    int32_t quick_interpolate = 1;
    int32_t use_auto_wb = 0;
    int32_t use_camera_wb = 0;
    int32_t fuji_second_frame = 0;
    float camera_red_gain = 0;   // 0: none recorded; -1: use automatic
    float camera_blue_gain = 0;
    float channel_gain[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float colour_matrix[3][4] = {};
    uint32_t luminance_histogram[kCameraRawHistogramSize] = {};

    // Decoder work areas.
    uint32_t sony_pad[128] = {};
    int32_t sony_pad_index = 0;
    uint32_t bit_buffer = 0;
    int32_t bit_count = 0;
    int32_t bit_fill = 0;  // zero bytes the bit reader took past the end
    int32_t huff_leaf_counter = 0;
    int32_t radc_roots[18] = {};
    int32_t radc_cursor[2] = {};
    uint8_t jpeg_fill_buffer[4096] = {};

    // Prefix-code node pool: two trees may be built back to back.
    TRawHuffNode huff_pool[kCameraRawPoolSize] = {};
    int32_t second_tree = 0;
    int32_t huff_next = 0;

    uint8_t fuji_diamond = 0;
    // The output's first-row columns a 45-degree layout fills (-1: none),
    // whatever the pixel values: the upright conversion's geometry.
    int32_t fuji_first_col = -1;
    int32_t fuji_last_col = -1;
    TProgressRec progress;

    // Bytes in the source, taken when the state is prepared; reads and
    // offsets are checked against it.
    int64_t source_size = 0;

    // Bounds-checked pixel storage: a (row, col) outside the image writes to
    // and reads from a scratch word that reads back as 0, so loaders that
    // derive positions from file values can never write outside samples.
    uint16_t sample_sink = 0;

    int cfa_colour(int row, int col) const {
        return int((cfa_pattern >> ((((row << 1) & 14) + (col & 1)) << 1)) & 3);
    }
    // The pixel at (row, col) of samples, or null outside it.
    TPixel* pixel_at(int row, int col) {
        if (row < 0 || col < 0 || row >= image_height || col >= image_width)
            return nullptr;
        return &samples[size_t(row) * size_t(image_width) + size_t(col)];
    }
    // The sensor sample at (row, col): the channel cfa_colour gives, in the
    // pixel that half-size decoding merges it into.
    uint16_t& sample_at(int row, int col) {
        if (row < 0 || col < 0) {
            sample_sink = 0;
            return sample_sink;
        }
        TPixel* p = pixel_at(row >> half_size, col >> half_size);
        if (!p) {
            sample_sink = 0;
            return sample_sink;
        }
        return (*p)[size_t(cfa_colour(row, col))];
    }

    // Stream access in byte_order. At the end of the data a read gives what
    // it can, zero-filled; read_byte answers -1 there.
    int64_t tell() { return source->Position(); }
    void seek(int64_t pos) { source->Seek(pos, soBeginning); }
    int64_t read_bytes(void* dest, int64_t count) {
        return count > 0 ? source->Read(dest, count) : 0;
    }
    int32_t read_byte() {
        uint8_t b = 0;
        return source->Read(&b, 1) == 1 ? int32_t(b) : -1;
    }
    uint16_t read_word() {
        uint8_t b[2] = {0, 0};
        source->Read(b, 2);
        return byte_order == 0x4949 ? uint16_t(b[0] | (b[1] << 8)) : uint16_t((b[0] << 8) | b[1]);
    }
    uint32_t read_dword() {
        uint8_t b[4] = {0, 0, 0, 0};
        source->Read(b, 4);
        if (byte_order == 0x4949)
            return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
    }

    // Loaders report Trunc(row x 100 / rows / 2) for each row they decode.
    void report_progress(int32_t per) {
        if (progress.OnProgress)
            progress.OnProgress(progress.Sender, per);
    }
    void report_row(int64_t row, int64_t rows) {
        if (rows > 0)
            report_progress(int32_t(row * 100 / rows / 2));
    }
};

// Allocation failures of the camera RAW routines: ": Out of memory in " and
// the routine's name with its parentheses.
[[noreturn]] inline void camraw_out_of_memory(const char* routine) {
    throw Exception(std::string(": Out of memory in ") + routine);
}

// The sensor loaders, chosen by the camera parameter table.
void canon_ps600_load_raw(TCameraRawState& st);
void canon_10bit_load_raw(TCameraRawState& st);
void canon_compressed_load_raw(TCameraRawState& st);
void lossless_huffman_load_raw(TCameraRawState& st);
void nikon_compressed_load_raw(TCameraRawState& st);
void nikon_packed_load_raw(TCameraRawState& st);
void coolpix_12bit_load_raw(TCameraRawState& st);
void coolpix_10bit_load_raw(TCameraRawState& st);
void packed_12bit_load_raw(TCameraRawState& st);
void olympus_interlaced_load_raw(TCameraRawState& st);
void unpacked_be0_load_raw(TCameraRawState& st);
void unpacked_be2_load_raw(TCameraRawState& st);
void unpacked_bem2_load_raw(TCameraRawState& st);
void unpacked_bem4_load_raw(TCameraRawState& st);
void unpacked_le2_load_raw(TCameraRawState& st);
void eight_bit_load_raw(TCameraRawState& st);
void casio_10bit_load_raw(TCameraRawState& st);
void nucore_load_raw(TCameraRawState& st);
void fuji_s2pro_load_raw(TCameraRawState& st);
void fuji_rows1472_load_raw(TCameraRawState& st);
void fuji_rows2048_load_raw(TCameraRawState& st);
void fuji_dual_load_raw(TCameraRawState& st);
void kodak_easy_load_raw(TCameraRawState& st);
void kodak_block_load_raw(TCameraRawState& st);
void kodak_yuv_load_raw(TCameraRawState& st);
void kodak_predictive_load_raw(TCameraRawState& st);
void kodak_shifted_rows_load_raw(TCameraRawState& st);
void kodak_jpeg_load_raw(TCameraRawState& st);
void sony_pad_load_raw(TCameraRawState& st);
void phase_one_keyed_load_raw(TCameraRawState& st);
void imacon_load_raw(TCameraRawState& st);
void rollei_10bit_load_raw(TCameraRawState& st);
void foveon_diff_load_raw(TCameraRawState& st);

// Canon's two prefix-code trees of table set index (above 2 taken as 2); the
// second root goes to second_tree. Called by identification for CIFF files.
void load_crw_tables(TCameraRawState& st, int32_t index);

// The development stages the reader runs after loading.
void apply_white_balance(TCameraRawState& st);
void vng_interpolate(TCameraRawState& st);
void colour_convert(TCameraRawState& st);
void derive_cmyg_matrix(TCameraRawState& st);
void foveon_interpolate(TCameraRawState& st);
