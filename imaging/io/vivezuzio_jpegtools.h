// Free functions of the input/output component that work on JPEG files
// without decoding them: lossless rotations, flips and cuts on the DCT
// coefficients, and the estimate of the quality a JPEG was saved with.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/codecs/jpegfilt_tools.h"

class TStream;
struct TRect;

// The transformed JPEG from the source position to the destination; false
// when the codec refused it.
bool JpegLosslessTransformStream(TStream& Source, TStream& Dest, TIEJpegTransform Transform, bool GrayScale,
                                 TIEJpegCopyMarkers CopyMarkers, const TRect& CutRect);
// The same between files. The destination is replaced only by a complete
// result: after a failure an existing destination is as it was. False when a
// file cannot be opened or created, or the transform fails.
bool JpegLosslessTransform(const std::string& SourceFile, const std::string& DestFile, TIEJpegTransform Transform,
                           bool GrayScale, TIEJpegCopyMarkers CopyMarkers, const TRect& CutRect);
// Transforms a file in place through a backup beside it (the name with the
// first free number appended: photo.jpg0, photo.jpg1 ...). After a failure
// the file is as it was and no backup is left.
bool JpegLosslessTransform2(const std::string& FileName, TIEJpegTransform Transform, bool GrayScale,
                            TIEJpegCopyMarkers CopyMarkers, const TRect& CutRect);

// The mean (integer division) of the quality estimates of the quantisation
// tables; 0 when the stream holds none.
int32_t IECalcJpegStreamQuality(TStream& Stream);
// The same for a file; raises when it cannot be opened.
int32_t IECalcJpegFileQuality(const std::string& FileName);
