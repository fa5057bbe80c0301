// TIFF page editing without decoding pixels: deleting pages, extracting one
// page, inserting the pages of one file into another. Each kept IFD is copied
// with the data its entries point to (strips, tiles, values, the EXIF, GPS
// and interoperability sub-IFDs, an old-style JPEG stream) and its offsets
// relocated; every IFD keeps its byte order. The TIFF header is at stream
// position 0 and every offset counts from there.
//
// An IFD chain that comes back to an IFD already passed (a link to the IFD
// itself just ends it), or an IFD that does not fit in the stream, makes the
// operation fail without writing anything.
#pragma once

#include <cstdint>
#include <vector>

class TStream;

// Removes the pages listed (ascending 0-based indexes; the cursor advances
// only on a match) and rewrites the stream in place. Returns the pages kept;
// 0 with the stream unchanged when it is not "II"/"MM" or its chain is
// damaged.
int32_t _DeleteTIFFImStreamGroup(TStream& Stream, const std::vector<int32_t>& Pages);
int32_t _DeleteTIFFImStream(TStream& Stream, int32_t Page);

// Writes page Page of Source as a one-page TIFF at Target's position. False,
// with nothing written, when Source is no TIFF, its chain is damaged or the
// page is missing.
bool _ExtractTIFFImStream(TStream& Source, int32_t Page, TStream& Target);

// Writes to Target a file with the pages of First in which all pages of
// Second come before page Page of First (after the last page when Page is
// the page count; nothing is inserted for a larger Page). Every copied IFD
// gets bit 1 of NewSubfileType where it has that tag. Returns the position
// in Target of the last link written; -1, with nothing written, when a
// source is no TIFF or damaged, or the two differ in byte order.
int64_t _InsertTIFFImStream(TStream& First, TStream& Second, int32_t Page, TStream& Target);
