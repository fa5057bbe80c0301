// Multi-image files: counting, deleting and copying the frames of GIF files
// and the pages of TIFF and DCX files by name or on streams. The component's
// own inserts and replacements are members of TVivezUzIO (vivezuzio.h).
//
// Every function that changes a file builds the new file beside it and
// renames it over the old one only when the edit succeeded, so a failed edit
// leaves the old file as it was. A file that cannot be opened raises the
// stream's exception, except for EnumGIFIm (giffilter.h) and CheckAniGIF,
// which answer 0 and false.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TStream;
class TVivezUzIO;

// Frames kept; 0 when the file is no GIF or damaged (then unchanged).
int32_t DeleteGIFIm(const std::string& FileName, int32_t Index);
// The file starts with the looping extension.
bool CheckAniGIF(const std::string& FileName);

// Pages kept; 0 when the file is no TIFF or its chain is damaged.
int32_t DeleteTIFFIm(const std::string& FileName, int32_t Index);
// The pages listed, ascending, in one pass.
int32_t DeleteTIFFImGroup(const std::string& FileName, const std::vector<int32_t>& Indexes);
int32_t EnumTIFFStream(TStream& Stream);
// Page Index of Source as a new one-page TIFF at Destination's position;
// false, with nothing written, when there is no such page.
bool ExtractTIFFImageStream(TStream& Source, TStream& Destination, int32_t Index);
bool ExtractTIFFImageFile(const std::string& SourceFile, const std::string& DestinationFile, int32_t Index);
// Writes Source with every page of Inserted placed before page Index (after
// the last page when Index is the page count). Answers the position of the
// last link written; -1, with nothing written, when an input is no TIFF, is
// damaged or differs in byte order.
int64_t InsertTIFFImageStream(TStream& Source, TStream& Inserted, TStream& Destination, int32_t Index);
// DestinationFile may be SourceFile.
int64_t InsertTIFFImageFile(const std::string& SourceFile, const std::string& InsertedFile,
                            const std::string& DestinationFile, int32_t Index);

// Takes page Index (limited to the pages there are) out.
void DeleteDCXIm(const std::string& FileName, int32_t Index);

// Saves IO's image back into FileName, the file it was loaded from, without
// losing what else the file holds: in a TIFF, GIF or DCX file of several
// images it takes the place of its own page or frame (the parameters' image
// index) and the others stay as they were; a file of one image (or none yet)
// is written whole by SaveToFile. False, with nothing written, when the file
// holds several images of a format whose images cannot be replaced one by
// one; otherwise IO's Aborting tells whether the save succeeded.
bool SaveToFileKeepingPages(TVivezUzIO& IO, const std::string& FileName);
