// Windows metafiles (WMF, EMF) as drawings: loaded and checked here, played
// by Debian's libraries. A classic metafile is played by libwmf onto our own
// device layer, which draws with QPainter; an enhanced one becomes SVG
// through libemf2svg and is drawn by Qt's SVG renderer. Both draw over the
// pixels already in the target, so a caller can draw on a background or
// over an image.
//
// Every record is walked and checked against the file before a library sees
// it: a file that is not a whole, well-formed metafile raises EInvalidGraphic
// with the reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TStream;

// The drawing's own size is counted at the screen's 96 pixels per inch:
// from the placeable header's frame of a WMF (the frame of the played
// records when there is none) and from the 0.01 mm frame of an EMF.
constexpr int32_t IEMetafilePixelsPerInch = 96;
// No side of a drawing is larger; a larger one is scaled down, keeping its
// proportions.
constexpr int32_t IEMetafileMaxSide = 16000;
// Files above this are refused before they are read.
constexpr int64_t IEMetafileMaxFileSize = 64 << 20;

// The size a drawing is made at from the asked width and height (above 0:
// that size; below 0: kept in proportion to the other side, or the drawing's
// own size when both are) and the drawing's own size. False when a side
// comes out 0 (also for an own size of 0 where a proportion needs it); the
// 16,000 cap keeps a side at least 1.
bool IEMetafileDrawingSize(int32_t AskedWidth, int32_t AskedHeight, int32_t OwnWidth, int32_t OwnHeight,
                           int32_t& Width, int32_t& Height);

class TIEMetafile {
public:
    TIEMetafile();
    ~TIEMetafile();
    TIEMetafile(const TIEMetafile&) = delete;
    TIEMetafile& operator=(const TIEMetafile&) = delete;

    // Reads and checks a whole metafile; raises EInvalidGraphic, or the
    // stream's error when the file cannot be opened.
    void LoadFromFile(const std::string& FileName);
    // From the stream's position to its end.
    void LoadFromStream(TStream& Stream);

    bool Enhanced() const { return FEnhanced; }
    // The drawing's own size in pixels (0 when it declares none).
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }

    // Plays the drawing scaled to DrawWidth x DrawHeight pixels from the
    // top-left corner of Width x Height 24-bit pixels in blue-green-red order
    // (rows top-down, RowLen bytes apart), clipped to them and without
    // clearing them first. Raises EInvalidGraphic when the library refuses
    // the drawing.
    void Draw(uint8_t* Bits, int32_t RowLen, int32_t Width, int32_t Height, int32_t DrawWidth,
              int32_t DrawHeight) const;

private:
    struct TData;
    std::unique_ptr<TData> FData;
    bool FEnhanced = false;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
};
