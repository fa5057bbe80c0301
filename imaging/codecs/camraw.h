// The camera RAW reader: develops the undeveloped sensor data of a camera
// file (identification, loading, white balance, interpolation, colour
// conversion, white point and gamma) into a 24-bit or 48-bit bitmap, and
// recognises such files by content. Also the metadata and embedded JPEGs of
// heap-structured (CIFF) camera files.
#pragma once

#include <cstdint>

#include "imaging/core/iedefs.h"

class TIEBitmap;
class TIOParamsVals;
class TStream;
struct TCameraRawState;

// Reads the file that begins at position 0 of Stream. Preview fills the
// parameters only ("RAW_CAMERA", "WIDTH"/"HEIGHT" = active size - 2, the
// default resolution, the EXIF set). An unsupported or hostile file sets the
// abort flag; allocation failures raise ": Out of memory in ...".
void IEReadCameraRAWStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                           bool Preview);
// True when identification accepts the stream; decodes nothing. The
// position comes back.
bool IERAWTryStream(TStream& Stream);

// The heap's make, model, description, software, image size and two camera
// settings records (as a maker-note IFD) into the EXIF set, and its smallest
// embedded JPEG as the EXIF thumbnail. Reads from the stream's position (the
// file start). Always false; a stream without the heap signature is left
// alone.
bool IECRWGetCIFFAsExif(TStream& Stream, TIOParamsVals& IOParams);
// The heap's largest embedded JPEG into Bitmap (left as it was when there is
// none). Always false; Damaged, when given, tells whether that JPEG's read
// failed.
bool IECRWGetJpeg(TIEBitmap* Bitmap, TStream& Stream, bool* Damaged = nullptr);

// Matches the developed image's colours to the embedded thumbnail
// ("RAW_AUTOADJUSTCOLORS"); the processing layer installs it. Null: skipped.
using TIECameraRawAdjustColors = void (*)(TIEBitmap* Reference, TIEBitmap* Target);
extern TIECameraRawAdjustColors IECameraRawAdjustColors;

// --- stages of the reader, for the tests ---

// 0 when the camera is supported (the state complete, the stream at
// raw_data_offset), 1 otherwise. Reads through st.source.
int32_t identify_camera(TCameraRawState& st);
// The second half of identification: the camera parameter table and the
// final step. head is the first 32 bytes of the file, fsize its size.
int32_t identify_camera_parameters(TCameraRawState& st, const uint8_t* head, int64_t fsize);
// Sets the colour matrix of the named fixed matrices.
void coolpix_matrix(TCameraRawState& st);
void sony_matrix(TCameraRawState& st);
void foveon_matrix(TCameraRawState& st);
void dc20_matrix(TCameraRawState& st, float j);

// The output stage: the white point from the histogram (at least 1), the
// 65,536-entry table, and the rows into Bitmap (ie24RGB, or ie48RGB when
// Sixteen is set), each written row_repeat times.
int32_t camraw_white_point(const TCameraRawState& st);
void camraw_output_table(const TCameraRawState& st, int32_t WhitePoint, bool Sixteen, double* Table);
void write_ppm(TCameraRawState& st, TIEBitmap* Bitmap, TIOParamsVals& IOParams, const double* Table);
void write_ppm16(TCameraRawState& st, TIEBitmap* Bitmap, TIOParamsVals& IOParams, const double* Table);
// Turns the 45-degree layout upright, with the geometry of the layout's
// first row (the columns the loader fills, never what the pixels show);
// leaves the bitmap unchanged when that row holds no diamond corner.
void fuji_diamond_to_grid(TIEBitmap* Bitmap, int32_t FirstCol, int32_t LastCol);
