/*
 * Turns the automatic-print settings into one print job. AutoPrintSize maps the size combo's index
 * to a size mode, and Position maps each position combo's index to its enum. AutoPrintIO then uses
 * the given printer, or one it creates and owns until it returns, to open a document, draw the
 * image through the IO object and close the document.
 */
#include "app/AutoPrint.h"

#include <memory>

#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "platform/gui/Printers.h"

TIESize AutoPrintSize(int Index)
{
    switch (Index) {
    case 1: return iesFITTOPAGE;
    case 2: return iesFITTOPAGESTRETCH;
    case 3: return iesSPECIFIEDSIZE;
    default: return iesNORMAL;
    }
}

namespace {

template <class T>
T Position(int Index)
{
    // The combo boxes have three items; anything else is the first.
    return Index >= 0 && Index <= 2 ? static_cast<T>(Index) : static_cast<T>(0);
}

} // namespace

void AutoPrintIO(TVivezUzIO& IO, const TAutoPrintSettings& Settings, TPrinter* Printer)
{
    std::unique_ptr<TPrinter> own;
    if (!Printer) {
        own = std::make_unique<TPrinter>();
        Printer = own.get();
    }
    const TIESize size = AutoPrintSize(Settings.Size);
    double width = 0, height = 0;
    // Specified size turns hundredths of an inch into inches, so the default 1024 x 768 becomes
    // 10.24 x 7.68.
    if (size == iesSPECIFIEDSIZE) {
        width = Settings.ImageWidth / 100.0;
        height = Settings.ImageHeight / 100.0;
    } else if (TIEBitmap* b = IO.IEBitmap()) {
        // Passed as the system does; the other modes do not use them.
        width = b->GetWidth();
        height = b->GetHeight();
    }
    Printer->Title = Settings.JobName;
    Printer->SetPrinterIndex(Settings.PrinterIndex);
    Printer->BeginDoc();
    // If PrintImage throws, the job is aborted and the exception passes on, so EndDoc is never
    // reached for that document.
    try {
        IO.PrintImage(Printer->Canvas(), 0, 0, 0, 0, Position<TIEVerticalPos>(Settings.VerticalPos),
                      Position<TIEHorizontalPos>(Settings.HorizontalPos), size, width, height, 1.0);
    } catch (...) {
        Printer->Abort();
        throw;
    }
    Printer->EndDoc();
}
