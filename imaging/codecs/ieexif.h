// The EXIF block: the parameters' EXIF set to and from the payload of a JPEG
// APP1 segment ("Exif", two zero bytes, then a little-endian TIFF whose page
// 0 carries the tags and whose page 1, when there is a thumbnail, is the
// thumbnail as old-style JPEG); the search for an embedded TIFF header; the
// EXIF set read straight from a TIFF stream; turning a bitmap upright.
#pragma once

#include <cstdint>
#include <vector>

class TIEBitmap;
class TIOParamsVals;
class TStream;

// The whole APP1 payload.
void SaveEXIFToStandardBuffer(TIOParamsVals& Params, std::vector<uint8_t>& Buffer);
// False, with Params unchanged, unless the buffer starts with "Exif" and a
// 0 byte and holds at least a TIFF header after the six-byte prefix.
// Otherwise reads the block into Params (EXIF_HASEXIF set) and answers true,
// also when the TIFF data are damaged (whatever was read stays).
bool LoadEXIFFromStandardBuffer(const void* Buffer, int64_t Length, TIOParamsVals& Params);
// Copies the EXIF set (the presence flag apart) from Source into Target.
void IECopyEXIF(TIOParamsVals& Source, TIOParamsVals& Target);
// Offset from the position of the first TIFF-like header within the next
// 131,072 bytes, -1 when there is none; the position comes back.
int64_t IESearchEXIFInfo(TStream& Stream);
// The EXIF set and a thumbnail from the TIFF at the position; the position
// comes back. Always true.
bool IELoadEXIFFromTIFF(TStream& Stream, TIOParamsVals& Params);
// Turns Bitmap upright for an EXIF orientation (2..8; others do nothing).
void IEAdjustEXIFOrientation(TIEBitmap* Bitmap, int32_t Orientation);
