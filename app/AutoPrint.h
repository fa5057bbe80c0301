// The printing half of the automatic print of a capture: the options' print
// settings turned into one job on a printer object of its own.
#pragma once

#include <string>

#include "imaging/io/ieprint.h"

class TPrinter;
class TVivezUzIO;

struct TAutoPrintSettings {
    int PrinterIndex = -1;  // cbPrinters' item index; -1 the default printer
    int VerticalPos = 1;    // cbVerticalPos' item index
    int HorizontalPos = 1;  // cbHorizontalPos' item index
    int Size = 0;           // cbSize's item index
    int ImageWidth = 1024;  // cseImageWidth, hundredths of an inch
    int ImageHeight = 768;  // cseImageHeight, hundredths of an inch
    std::string JobName;    // the child window's caption
};

// The size mode of cbSize's index (iesNORMAL for an unknown one).
TIESize AutoPrintSize(int Index);

// Prints IO's image as one job: no margins, the options' position and size
// ("Specified size" is ImageWidth x ImageHeight hundredths of an inch), gamma
// 1.0. Printer is the printer object to use (a new one of its own when nil).
// Raises EPrinter (or another Exception) when the job cannot be made.
void AutoPrintIO(TVivezUzIO& IO, const TAutoPrintSettings& Settings, TPrinter* Printer = nullptr);
