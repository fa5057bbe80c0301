// The TIFF flavour of LZW (codes most significant bit first, 9 to 12 bits
// with the early width change, Clear 256, EndOfInformation 257) as two
// incremental coders whose state lives behind a handle the caller keeps for
// one strip. The codecs reach them only through the hooks of the parameters
// record (TTIFFLZWDecompFunc, TTIFFLZWCompFunc).
#pragma once

#include <cstdint>

class TStream;

// Handle empty: creates a decoder over the DataSize bytes at Data handing out
// Length bytes a call, and decodes the first Length bytes. Handle set and
// Data not null: the next Length bytes (Data, Length and DataSize are not
// looked at again). Data null: frees the decoder and returns null. Returns a
// buffer whose first Length bytes are the next decoded ones, or null once the
// code stream proved invalid. The end of the data counts as EndOfInformation;
// after it the buffer keeps whatever it held.
uint8_t* TIFFLZWDecompress(const uint8_t* Data, int32_t Length, int32_t DataSize, void*& Handle);

// Handle empty: creates an encoder, writes Clear and encodes Length bytes.
// Handle set and Data not null: encodes further bytes, carrying the current
// string over. Data null: writes the pending string and EndOfInformation,
// pads the last byte with zeros, flushes, frees the encoder and clears the
// handle. Fed row by row or at once, the code stream is the same.
void TIFFLZWCompress(const uint8_t* Data, int32_t Length, TStream& Stream, void*& Handle);
