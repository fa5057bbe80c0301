// Analyses for scanned documents and templates: the skew of a page by a
// vote transform over its dark pixels (or its edges), a fine skew search by
// row-profile sharpness, and a grey template search over growing sizes.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/iedefs.h"
#include "platform/gui/Graphics.h"

class TIEBitmap;
class TObject;

// The skew of a 1-bit page in degrees (0: horizontal lines; the angle a
// counter-clockwise rotation by which straightens the page). precision is
// cut to tenths and must lie in 0.1 .. 1 (bins of 1 / round(1 / precision)
// degrees), range in 0 .. 180 (bins from -range/2 up); otherwise, and for
// other formats, 0. A page without black pixels gives -90.
double _iehough(TIEBitmap* bitmap, TProgressRec& progress, int32_t range, double precision);
// The same on an ie1g or ie24RGB bitmap, first resampled to resampleWidth
// (below 1 or the width: no resampling) and with edge detection through
// the Shen-Castan detector (always for 24-bit bitmaps at full size). Other
// formats give 0.
double _IESkewDetection(TIEBitmap* bitmap, int32_t resampleWidth, int32_t range, double precision, bool edgeDetect,
                        const TIEProgressEvent& progress = {}, TObject* sender = nullptr);
// start plus the offset (0, -step, -2 step, ..., then step, 2 step, ...,
// |offset| < range / 2) whose rotation of the page has the sharpest row
// profile; without fullResolution on a copy about width / 8 (at least 256)
// wide. A step that is not positive gives start.
double _IESkewDetectionFine(TIEBitmap* bitmap, double start, double step, int32_t range, bool fullResolution);

// A place where the pattern, grown by Growth pixels in each direction,
// scored at least the threshold.
struct TIEPatternCandidate {
    double Score;
    int32_t X, Y;
    int32_t Growth;
};
// Every such place, best first. Score: 1 - mean |image - pattern| / 255 of
// the grey pixels, 0 once the running mean passes 1 - threshold. Sizes:
// growth 0, then growth by L div steps while below L = the smaller room
// left by the pattern in width or height; steps 0 (or above L) is one pass.
std::vector<TIEPatternCandidate> _IEPatternCandidates(TIEBitmap* image, TIEBitmap* pattern, double threshold,
                                                      int32_t steps);
// _IEPatternCandidates, then every candidate outlined in red on the image
// (a grey one takes the canvas's nearest colour; formats a framework bitmap
// cannot hold get no marks). True with the best candidate's rectangle
// (right and bottom exclusive); false, rectangle empty, without one.
bool IEPatternSearch(TIEBitmap* image, TIEBitmap* pattern, TRect& rectangle, double threshold, int32_t steps);
