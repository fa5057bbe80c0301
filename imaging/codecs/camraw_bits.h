// Shared pieces of the camera RAW sensor loaders: checked reads, the bit
// reader, the prefix-code pool and the tone curve. Every loader stops with a
// clear error instead of using bytes the file does not have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/codecs/camraw_state.h"

// Raises the loaders' error; the text follows the library's ": reason" style.
[[noreturn]] void camraw_fail(const char* reason);

// The stored and active sizes must be sane before a loader sizes a buffer or
// a loop by them; samples must hold the image the reader allocated.
void camraw_check_geometry(TCameraRawState& st);

// Count bytes, failing when the file ends first.
void camraw_read_exact(TCameraRawState& st, void* dest, int64_t count);
uint8_t camraw_byte(TCameraRawState& st);
uint16_t camraw_word(TCameraRawState& st);   // in byte_order
uint32_t camraw_dword(TCameraRawState& st);  // in byte_order
// A zero-filled row buffer; failing to get it raises the routine's
// out-of-memory error.
std::vector<uint8_t> camraw_row_buffer(size_t bytes, const char* routine);
// Moves to pos, which must lie inside the file.
void camraw_seek(TCameraRawState& st, int64_t pos);

// Sums that 32-bit decoders let wrap, done without signed overflow.
inline int32_t wrap_add(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}
inline int32_t wrap_mul(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) * uint32_t(b));
}

// The bit reader: n = 0 gives 0, n = -1 empties and refills, otherwise the
// next n bits (n <= 25), most significant first. Bytes past the end of the
// file refill it as zeros; using any of them fails the read.
uint32_t read_bits(TCameraRawState& st, int32_t n);

// The prefix-code pool.
void huff_clear(TCameraRawState& st);
// Builds one tree at the next free node from a table source of 16 counts and
// the leaf values (at most avail bytes); returns the bytes it used. Counts
// that claim more values than the source holds fail the read.
size_t huff_build(TCameraRawState& st, const uint8_t* source, size_t avail);
// One symbol from the tree at root; a tree that takes no bit per symbol is
// refused (it could never end a stream).
int32_t huff_decode(TCameraRawState& st, int32_t root);
// The difference that follows a length symbol (the lossless JPEG rule).
int32_t huff_diff(TCameraRawState& st, int32_t len);
// The difference rule alone, for len bits of value v.
inline int32_t diff_rule(int32_t len, int32_t v)
{
    if (len == 0)
        return 0;
    if ((v & (1 << (len - 1))) == 0)
        return v - (1 << len) + 1;
    return v;
}

// The 4,096-entry tone curve (identity unless the maker keeps one); leaves the
// stream at raw_data_offset.
void kodak_tone_curve(TCameraRawState& st, uint16_t* curve);
bool crw_has_low_bits(TCameraRawState& st);

// XORs count 32-bit words (in memory order) with the scrambling pad; start
// sets the pad up from key, otherwise it continues where the last call ended.
void sony_pad_xor(TCameraRawState& st, uint8_t* words, size_t count, uint32_t key, bool start);

// The three-layer sensor's arithmetic: a right shift toward zero and the
// lookup in a curve of n entries beyond whose ends it keeps growing by one.
inline int32_t foveon_shr(int64_t v, int n)
{
    return int32_t(v < 0 ? -((-v) >> n) : v >> n);
}
int32_t foveon_curve(int32_t v, const int16_t* curve, int32_t n);
