// Printing of the input/output component's image: the page layout in inches
// (margins, position, size mode), drawing on a printer page or a framework
// canvas, and the page preview. The print-preview settings record lives here
// too. The component's operations themselves (TVivezUzIO::PrintImage and its
// companions) are in ieprint.cpp.
#pragma once

#include <cstdint>
#include <string>

class TStream;

// Layout arguments of the print operations.
enum TIEVerticalPos { ievpTOP, ievpCENTER, ievpBOTTOM };
enum TIEHorizontalPos { iehpLEFT, iehpCENTER, iehpRIGHT };
enum TIESize { iesNORMAL, iesFITTOPAGE, iesFITTOPAGESTRETCH, iesSPECIFIEDSIZE };
enum TIEDialogType { iedtDialog, iedtMaxi };

// The stored forms of the same layout (the preview dialogs keep these).
enum class TIOPrintPreviewPosition : uint8_t {
    ppTopLeft,
    ppTop,
    ppTopRight,
    ppLeft,
    ppCenter,
    ppRight,
    ppBottomLeft,
    ppBottom,
    ppBottomRight
};
enum class TIOPrintPreviewSize : uint8_t { psNormal, psFitToPage, psStretchToPage, psSpecifiedSize };

// The print-preview settings: lengths in inches.
class TIOPrintPreviewParams {
public:
    double MarginTop = 1.0;
    double MarginLeft = 1.0;
    double MarginRight = 1.0;
    double MarginBottom = 1.0;
    TIOPrintPreviewPosition Position = TIOPrintPreviewPosition::ppCenter;
    TIOPrintPreviewSize Size = TIOPrintPreviewSize::psFitToPage;
    double Width = -1.0; // -1: not set
    double Height = -1.0;
    double Gamma = 1.0;

    // Keys "MARGINTOP", "MARGINLEFT", "MARGINRIGHT", "MARGINBOTTOM",
    // "POSITION", "SIZE", "WIDTH", "HEIGHT", "GAMMA" (case and control
    // characters ignored). Unknown keys read empty and are ignored on write;
    // numbers that do not read are 0.
    std::string GetProperty(const std::string& Key) const;
    void SetProperty(const std::string& Key, const std::string& Value);

    // 58 bytes, little-endian: the four margins, Position and Size as one
    // byte each, Width, Height, Gamma.
    static constexpr int StreamSize = 58;
    void SaveToStream(TStream& Stream) const;
    // Raises EReadError when the stream holds fewer than 58 bytes; an
    // ordinal outside its enumeration reads as the first value.
    void LoadFromStream(TStream& Stream);
    void SaveToFile(const std::string& FileName) const;
    void LoadFromFile(const std::string& FileName);
};

// Where the layout puts the image, in inches from the top-left of the
// printable page.
struct TIEPrintPlacement {
    double X = 0, Y = 0, Width = 0, Height = 0;
};

// The layout: an image of ImageWidth x ImageHeight pixels at ImageDpiX x
// ImageDpiY (a value of 1 or less is taken as the device's) on a page of
// PageWidth x PageHeight inches of a device of DeviceDpiX x DeviceDpiY.
// False when nothing is to be printed: no image (a side below 1 pixel), no
// device resolution, or margins that leave no room on the page.
bool IEPrintLayout(int32_t ImageWidth, int32_t ImageHeight, int32_t ImageDpiX, int32_t ImageDpiY,
                   int32_t DeviceDpiX, int32_t DeviceDpiY, double PageWidth, double PageHeight, double MarginLeft,
                   double MarginTop, double MarginRight, double MarginBottom, TIEVerticalPos VerticalPos,
                   TIEHorizontalPos HorizontalPos, TIESize Size, double SpecWidth, double SpecHeight,
                   TIEPrintPlacement& Placement);

// The page preview's scale: the smaller of (MaxWidth - 5) / PageWidth and
// (MaxHeight - 5) / PageHeight, taken as a whole percentage and divided by
// 100. 0 when the page has no size or the maximum leaves no room.
double IEPreviewScale(int32_t MaxBitmapWidth, int32_t MaxBitmapHeight, int32_t PageWidth, int32_t PageHeight);
