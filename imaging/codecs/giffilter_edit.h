// Editing animated GIF files block by block, without decoding the frames that
// stay: inserting a bitmap as a frame, deleting a frame, adding or replacing
// the looping extension (with the logical screen size), testing for it.
//
// Each edit rebuilds the content in memory. The stream forms work on the GIF
// from the stream's position to its end and write the new content back there
// (the stream ends right after it); the file forms build the new file beside
// the old one and rename it over the old one only when the edit succeeded, so
// a failed edit leaves the file byte for byte as it was. Opening a file that
// is not there raises the stream's exception.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/core/iedefs.h"

class TIEBitmap;
class TIOParamsVals;
class TStream;

// The looping extension with Iterations (0: for ever) as the first block,
// replacing one that is there; the header becomes "89a" with a logical
// screen of Width x Height (clamped to 0..65535). False, with nothing
// changed, when the content is not a GIF or its colour table is cut short.
bool _GIFMakeAnimateStream(TStream& Stream, uint16_t Iterations, int32_t Width, int32_t Height);
void _GIFMakeAnimate(const std::string& FileName, uint16_t Iterations, int32_t Width, int32_t Height);

// The first block after the global colour table is the looping extension.
bool _CheckGIFAnimateStream(TStream& Stream);
bool _CheckGIFAnimate(const std::string& FileName);

// Drops frame Index (its image and the graphic control extension before it;
// comments and application extensions stay) and answers the frames kept.
// With Save false nothing is written: Index -1 then counts the frames (a
// frame cut short is not counted). Not a GIF: 0. With Save, a damaged file (a
// kept image or the colour table cut short) answers 0 and stays unchanged.
int32_t _DeleteGIFImStream(TStream& Stream, int32_t Index, bool Save);
int32_t _DeleteGIFIm(const std::string& FileName, int32_t Index, bool Save);

// Inserts Bitmap as frame GIF_IMAGEINDEX, encoded as the GIF writer encodes
// (its keys, its BITSPERSAMPLE rule; one bit asked for more than two colours
// gives 8 bits), with a local colour table. Answers the frame count after the
// insertion. Not a GIF: 0, nothing changed, no abort. An index past the
// frame count, a damaged file, a missing encoder or an abort through the
// progress record: the abort flag, nothing changed.
int32_t _InsertGIFImStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);
int32_t _InsertGIFIm(const std::string& FileName, TIEBitmap* Bitmap, TIOParamsVals& IOParams,
                     TProgressRec& Progress);
