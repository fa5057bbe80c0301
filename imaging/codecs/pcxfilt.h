// The PCX codec (one picture: 1, 4 or 8 bits in one plane, 4 planes of 1 bit,
// 3 planes of 8 bits; raw or run-length coded) and the DCX container (a table
// of page offsets followed by PCX pictures). Bad data sets the abort flag of
// the progress record; nothing here raises for it.
#pragma once

#include <cstdint>
#include <string>

class TIEBitmap;
class TIOParamsVals;
class TStream;
struct TProgressRec;

// Reads the picture at the stream's position; DataLength is its size with
// the header (0 or more than the stream holds: up to the stream's end).
// Preview fills the parameters only. Lines are read through a buffer that
// holds a whole row whatever the header's bytes per line say, the 256-colour
// palette only when the data holds one (else a grey ramp), and data that
// ends early leaves the remaining rows black.
void ReadPcxStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, int64_t DataLength,
                   TProgressRec& Progress, bool Preview);
void ReadPcx(const std::string& FileName, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);

// Writes BITSPERSAMPLE x SAMPLESPERPIXEL bits per pixel: 1, 4, 8 or 24 (other
// products are written as the next of these, 24 above 8). A 1-bit file of an
// ie1g bitmap gets a black-and-white palette. The parameters receive what was
// written.
void WritePcxStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);
// Through a temporary file that replaces the old one only on success.
void WritePcx(const std::string& FileName, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);

// The DCX functions expect the container to start at position 0.
// True when the magic is there and every table offset lies inside the stream.
bool IEDCXTryStream(TStream& Stream);
// Pages in the table (at most 1024); the position comes back.
int32_t IEDCXCountStream(TStream& Stream);
// Page DCX_IMAGEINDEX (limited to the pages there are, and stored back).
void IEDCXReadStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                     bool Preview);
// Inserts Bitmap as page DCX_IMAGEINDEX (an empty stream has no pages); the
// stream's content is replaced by the new container.
void IEDCXInsertStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);
// Takes page Index (limited to the pages there are) out.
void IEDCXDeleteStream(TStream& Stream, int32_t Index);
// Pages of a DCX file; 0 when it cannot be read. A file that cannot be
// opened raises the stream's exception.
int32_t EnumDCXIm(const std::string& FileName);

// The registry's forms. The PCX reader takes the rest of the stream; the DCX
// writer makes the stream a one-page container.
void PCXReadImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                        bool Preview);
void DCXWriteImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);

// One line of n bytes run-length coded, padded with a 0 byte to an even
// length; returns the bytes written to Out (at least 2 * n + 2 bytes).
int32_t IEPCXEncodeLine(const uint8_t* Line, int32_t n, uint8_t* Out);
