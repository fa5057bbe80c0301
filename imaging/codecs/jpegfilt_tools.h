// Work on JPEG streams without decoding pixels: IPTC injection by a marker
// walk, lossless transformations on the DCT coefficients, the quality
// estimate and the length of the JPEG data.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/iedefs.h"

class TIEIPTCInfoList;
class TIOParamsVals;
class TStream;
struct TRect;

enum TIEJpegTransform {
    jtNone,
    jtCut,
    jtHorizFlip,
    jtVertFlip,
    jtTranspose,
    jtTransverse,
    jtRotate90,
    jtRotate180,
    jtRotate270,
};

enum TIEJpegCopyMarkers { jcCopyNone, jcCopyComments, jcCopyAll };

// Copies the JPEG from the source position to the destination with the
// list's IPTC block (APP13) in place of the APP13 segments: after APP0, else
// after the first APP1, else where the first APP13 was. APP1 segments after
// the first are dropped when they hold EXIF and kept otherwise (XMP). True
// when the block was placed and no invalid marker (FF FF fill included) or
// segment length below 2 was met; the destination keeps what was written.
bool IEJpegInjectIPTC(TStream& Source, TStream& Dest, const TIEIPTCInfoList& IPTC, TProgressRec& Progress);

// The same with the parameters' EXIF block as APP1, after APP0 or in place
// of the first EXIF APP1; later EXIF APP1 segments go, XMP ones stay.
bool IEJpegInjectEXIF(TStream& Source, TStream& Dest, TIOParamsVals& Params, TProgressRec& Progress);

// Walks the markers like IEJpegInjectIPTC with any block: Marker is the
// block's segment type. The policy decides per segment (IPTC or EXIF rules).
enum TIEJpegInjectKind { ijIPTC, ijEXIF };
bool IEJpegInjectBlock(TStream& Source, TStream& Dest, TIEJpegInjectKind Kind, const std::vector<uint8_t>& Block,
                       TProgressRec& Progress);

// Writes the transformed JPEG to Dest. Partial edge blocks are trimmed. The
// cut keeps whole MCUs around Crop (inclusive corners), clipped to the image.
// GrayScale keeps the luminance only. Failures set the abort flag.
void IEJpegLosslessTransform(TStream& Source, TStream& Dest, TProgressRec& Progress, int32_t Transform,
                             bool GrayScale, int32_t CopyMarkers, const TRect& Crop);

// The estimated quality of each table of the first DQT segment (at most 15
// values, tables 2 and above counting none) into Values; returns how many.
int32_t IEGetJpegQuality(TStream& Stream, std::unique_ptr<int32_t[]>& Values);

// Bytes from the position to the end of the first end-of-image marker (or to
// the end of the stream). The position is restored.
int64_t IEGetJpegLength(TStream& Stream);
