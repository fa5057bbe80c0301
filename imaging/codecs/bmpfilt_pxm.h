// The portable bitmap family and wireless bitmaps. The portable forms "P1" to
// "P6" (bitmap, greymap and pixmap, plain text and raw) are read and probed;
// the raw forms "P4", "P5" and "P6" are written, with the header comments of
// PXM_COMMENTLIST. WBMP type 0 is read and written; it has no probe. Bad data
// sets the abort flag of the progress record; nothing here raises.
#pragma once

class TIEBitmap;
class TIOParamsVals;
class TStream;
struct TProgressRec;

// The text at the position starts with a portable magic, a width and a
// height (at most 501 tokens, comments included, are looked at); the
// position comes back.
bool TryPXM(TStream& Stream);

// Reads the image at the stream's position into an ie1g (P1, P4) or ie24RGB
// bitmap (ie48RGB for 16-bit pixmaps with ISNATIVEPIXELFORMAT). Samples of a
// maximum value other than 255 are scaled to 0..255 (0..65535 for ie48RGB),
// samples above the maximum count as the maximum, and a maximum of 0 is
// refused. Header comments go to PXM_COMMENTLIST. A raster that ends early
// leaves the rest of the image as allocated (missing text samples are 0);
// a header that claims far more than the stream could hold is refused.
void PXMReadStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                   bool Preview);

// Writes "P4" (BITSPERSAMPLE 1 and SAMPLESPERPIXEL 1, or an ie1g bitmap),
// "P5" (8 bits, 1 sample), "P6" at 16 bits (16 bits and 3 samples, or an
// ie48RGB bitmap) or "P6" at 8 bits. Rows of other depths are reduced on a
// copy; the bitmap itself is never changed. A short write sets the abort flag.
void PXMWriteStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);

// Reads a type 0 WBMP at the stream's position into an ie1g bitmap, whatever
// its size.
void WBMPReadStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                    bool Preview);

// Writes a type 0 WBMP; bitmaps other than ie1g are converted on a copy. The
// parameters are not consulted. An image wider or taller than 255 pixels is
// cut to its top-left part, its longer side made 255 and the other reduced in
// proportion (300 x 100 gives 255 x 85): the writer keeps the size limit of
// the small devices the format was made for, though its header could say
// more. A short write sets the abort flag.
void WBMPWriteStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);
