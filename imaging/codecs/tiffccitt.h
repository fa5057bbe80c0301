// Line coders for bilevel images after ITU-T T.4 and T.6: modified Huffman
// (one-dimensional, TIFF compression 2 and the one-dimensional G3 of
// compression 3), two-dimensional G3 and G4.
//
// Rows are packed 8 pixels a byte, the first pixel in the most significant
// bit. The decoders write 1 for white (the ie1g convention); the encoders
// read 0 as white and 1 as black. FillOrder 1 puts the first code bit in the
// most significant bit of a byte, 2 in the least significant. The decoders
// never read past Size bytes (bits beyond count as 0) and never write past
// the row: every span is clipped to 0..Width.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class TStream;

// --- decoders (each fills Row with white first) ---------------------------------------

// One line of one-dimensional code at BitPos; the new bit position.
int64_t _CCITTHuffmanGetLine(uint8_t* Row, const uint8_t* Data, int64_t Size, int32_t Width, int64_t BitPos,
                             int32_t FillOrder);
// One modified Huffman line from bit 0 of Data; the bytes it took (each line
// starts on a byte).
int64_t CCITTHuffmanGetLine(uint8_t* Row, const uint8_t* Data, int64_t Size, int32_t Width, int32_t FillOrder);
// One line of two-dimensional code against RefLine ((Width + 7) / 8 bytes,
// same polarity as Row, all white before the first line); with G3 the lines
// carry EOL codes and tag bits. The decoded row becomes the reference line.
int64_t CCITT3_2D_GetLine(uint8_t* Row, const uint8_t* Data, int64_t Size, int32_t Width, uint8_t* RefLine,
                          int64_t BitPos, int32_t FillOrder, bool G3);

// --- encoders -----------------------------------------------------------------------

// Appends a row's one-dimensional code to Buffer at bit BitCount (the buffer
// grows as needed; bits are kept most significant first, FillOrder is applied
// when bytes leave through the other encoders).
void _CCITTHuffmanPutLine(const uint8_t* Row, int32_t Width, std::vector<uint8_t>& Buffer, int64_t& BitCount);
// One modified Huffman line, padded with zero bits to a whole byte.
void CCITTHuffmanPutLine(const uint8_t* Row, int32_t Width, TStream& Stream, std::atomic<bool>* Abort,
                         int32_t FillOrder);
// One one-dimensional G3 line, not byte-aligned: whole bytes are written, the
// partial byte stays pending. With EOL each line begins with an EOL code
// (other readers synchronise on them). A null Row ends the strip: the pending
// bits go out padded with zeros.
void CCITTHuffmanPutLineG3(const uint8_t* Row, int32_t Width, TStream& Stream, uint8_t& PendingByte,
                           int32_t& PendingBits, std::atomic<bool>* Abort, int32_t FillOrder, bool EOL = false);
// One two-dimensional G3 line: EOL, tag bit 1 and the one-dimensional code
// for the first row of a strip (RefLine empty), EOL, tag bit 0 and the
// two-dimensional code after that. A null Row ends the strip with an EOL and
// the padded pending bits, and empties RefLine.
void CCITTHuffmanPutLineG32D(const uint8_t* Row, int32_t Width, TStream& Stream, uint8_t& PendingByte,
                             int32_t& PendingBits, std::vector<uint8_t>& RefLine, std::atomic<bool>* Abort,
                             int32_t FillOrder);
// One G4 line against RefLine (all white when empty). A null Row ends the
// strip with EOFB (two EOLs) and the padded pending bits, and empties RefLine.
void CCITTHuffmanPutLineG4(const uint8_t* Row, int32_t Width, TStream& Stream, uint8_t& PendingByte,
                           int32_t& PendingBits, std::vector<uint8_t>& RefLine, std::atomic<bool>* Abort,
                           int32_t FillOrder);
