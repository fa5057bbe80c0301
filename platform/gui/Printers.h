// The framework's printer object over Qt PrintSupport (CUPS): the list of the
// system's printers, the choice of one by index, the job name, and a canvas on
// the page in device pixels with the device's resolution and page size.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Exceptions.h"

class QPainter;
class QPrinter;

DC_EXCEPTION_KIND(EPrinter, Exception)

// GetDeviceCaps indexes.
constexpr int HORZSIZE = 4;    // page width in millimetres
constexpr int VERTSIZE = 6;    // page height in millimetres
constexpr int HORZRES = 8;     // page width in device pixels
constexpr int VERTRES = 10;    // page height in device pixels
constexpr int LOGPIXELSX = 88; // device pixels per inch across
constexpr int LOGPIXELSY = 90; // device pixels per inch down

class TPrinter {
public:
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // The system's printers by name, as listed when the object was made.
    const std::vector<std::string>& Printers() const { return FPrinters; }
    // -1 is the system's default printer.
    int PrinterIndex() const { return FPrinterIndex; }
    // Raises EPrinter for an index outside the list (other than -1) and
    // while a job is open.
    void SetPrinterIndex(int Index);

    // The job's name as the print queue shows it.
    std::string Title;
    // When set, the job is written as a PDF file of this name instead of going
    // to a printer.
    std::string OutputFileName;

    // Opens the job and its first page; raises EPrinter when the printer
    // cannot start one.
    void BeginDoc();
    void NewPage();
    // Closes the job and sends it.
    void EndDoc();
    // Drops the job.
    void Abort();
    // Selects the current printer again with its driver's default settings,
    // dropping what a set-up dialog changed (page, orientation, copies).
    // Does nothing while a job is open.
    void ResetSettings();
    bool Printing() const { return FPainter != nullptr; }
    bool Aborted() const { return FAborted; }

    // The painter on the page, origin at the top-left of the printable area,
    // one unit per device pixel; nullptr outside a job.
    QPainter* Canvas() const { return FPainter.get(); }
    // Device capabilities (the indexes above) of the chosen printer; 0 for an
    // index it does not know.
    int GetDeviceCaps(int Index) const;
    int PageWidth() const { return GetDeviceCaps(HORZRES); }
    int PageHeight() const { return GetDeviceCaps(VERTRES); }

    QPrinter* Handle() const { return FPrinter.get(); }

private:
    void SetupPrinter();
    std::vector<std::string> FPrinters;
    int FPrinterIndex = -1;
    bool FAborted = false;
    std::unique_ptr<QPrinter> FPrinter;
    std::unique_ptr<QPainter> FPainter;
};

// The program's current printer (made at first use).
TPrinter* Printer();
