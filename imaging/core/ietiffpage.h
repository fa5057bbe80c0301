// TIETIFFPageSource: an image that can write itself as a one-page TIFF. The
// TIFF file editor inserts such pages; the input/output component and the
// image view (through its input/output component) give them, so the editor
// needs to know neither.
#pragma once

class TStream;

class TIETIFFPageSource {
public:
    virtual ~TIETIFFPageSource() = default;
    // Writes the image with its parameters at the stream's position, without
    // a stream header, and returns once it is written. False when there is no
    // image or the write failed.
    virtual bool WriteTIFFPage(TStream& Stream) = 0;
};
