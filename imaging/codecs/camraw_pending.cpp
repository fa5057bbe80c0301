// Stand-ins for the sensor loaders and the development stages until they are
// built: a loader leaves the samples as they are (zero) and a stage does
// nothing, so identification, metadata and the output stage work end to end.
// Each definition goes when its real one comes.
#include "imaging/codecs/camraw_state.h"

// Each body differs, so that no two stand-ins share an address.
#define DC_CAMRAW_PENDING(name) \
    void name(TCameraRawState& st) { st.unused_cleared = __LINE__; }

DC_CAMRAW_PENDING(canon_ps600_load_raw)
DC_CAMRAW_PENDING(canon_10bit_load_raw)
DC_CAMRAW_PENDING(canon_compressed_load_raw)
DC_CAMRAW_PENDING(lossless_huffman_load_raw)
DC_CAMRAW_PENDING(nikon_compressed_load_raw)
DC_CAMRAW_PENDING(nikon_packed_load_raw)
DC_CAMRAW_PENDING(coolpix_12bit_load_raw)
DC_CAMRAW_PENDING(coolpix_10bit_load_raw)
DC_CAMRAW_PENDING(packed_12bit_load_raw)
DC_CAMRAW_PENDING(olympus_interlaced_load_raw)
DC_CAMRAW_PENDING(unpacked_be0_load_raw)
DC_CAMRAW_PENDING(unpacked_be2_load_raw)
DC_CAMRAW_PENDING(unpacked_bem2_load_raw)
DC_CAMRAW_PENDING(unpacked_bem4_load_raw)
DC_CAMRAW_PENDING(unpacked_le2_load_raw)
DC_CAMRAW_PENDING(eight_bit_load_raw)
DC_CAMRAW_PENDING(casio_10bit_load_raw)
DC_CAMRAW_PENDING(nucore_load_raw)
DC_CAMRAW_PENDING(fuji_s2pro_load_raw)
DC_CAMRAW_PENDING(fuji_rows1472_load_raw)
DC_CAMRAW_PENDING(fuji_rows2048_load_raw)
DC_CAMRAW_PENDING(fuji_dual_load_raw)
DC_CAMRAW_PENDING(kodak_easy_load_raw)
DC_CAMRAW_PENDING(kodak_block_load_raw)
DC_CAMRAW_PENDING(kodak_yuv_load_raw)
DC_CAMRAW_PENDING(kodak_predictive_load_raw)
DC_CAMRAW_PENDING(kodak_shifted_rows_load_raw)
DC_CAMRAW_PENDING(kodak_jpeg_load_raw)
DC_CAMRAW_PENDING(sony_pad_load_raw)
DC_CAMRAW_PENDING(phase_one_keyed_load_raw)
DC_CAMRAW_PENDING(imacon_load_raw)
DC_CAMRAW_PENDING(rollei_10bit_load_raw)
DC_CAMRAW_PENDING(foveon_diff_load_raw)
DC_CAMRAW_PENDING(apply_white_balance)
DC_CAMRAW_PENDING(vng_interpolate)
DC_CAMRAW_PENDING(colour_convert)
DC_CAMRAW_PENDING(derive_cmyg_matrix)
DC_CAMRAW_PENDING(foveon_interpolate)

void load_crw_tables(TCameraRawState&, int32_t) {}
