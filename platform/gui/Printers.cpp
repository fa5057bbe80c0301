/*
 * TPrinter drives a QPrinter. The constructor lists the available printer names, and SetupPrinter
 * builds a fresh QPrinter for the chosen index, or for the system default at -1. BeginDoc opens a
 * QPainter on it; NewPage and EndDoc require a running job, Abort cancels one, and the printer
 * index cannot change during a job. When OutputFileName is set, the job goes to a PDF file instead
 * of a device.
 */
#include "platform/gui/Printers.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

TPrinter::TPrinter()
{
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        FPrinters.push_back(name.toStdString());
    SetupPrinter();
}

TPrinter::~TPrinter()
{
    if (Printing())
        Abort();
}

void TPrinter::SetupPrinter()
{
    // A new QPrinter is built, so settings from the previous device do not carry over.
    FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (FPrinterIndex >= 0)
        FPrinter->setPrinterName(QString::fromStdString(FPrinters[static_cast<size_t>(FPrinterIndex)]));
    else
        FPrinter->setPrinterName(QPrinterInfo::defaultPrinterName());
}

void TPrinter::SetPrinterIndex(int Index)
{
    if (Printing())
        throw EPrinter("Printing in progress");
    // -1 is accepted and selects the system default printer.
    if (Index < -1 || Index >= static_cast<int>(FPrinters.size()))
        throw EPrinter("Printer index out of range");
    FPrinterIndex = Index;
    SetupPrinter();
}

void TPrinter::BeginDoc()
{
    if (Printing())
        throw EPrinter("Printing in progress");
    FAborted = false;
    // A file name takes precedence over the device, and the output becomes PDF.
    if (!OutputFileName.empty()) {
        FPrinter->setOutputFormat(QPrinter::PdfFormat);
        FPrinter->setOutputFileName(QString::fromStdString(OutputFileName));
    } else if (FPrinter->printerName().isEmpty()) {
        throw EPrinter("There is no default printer currently selected");
    }
    FPrinter->setDocName(QString::fromStdString(Title));
    auto painter = std::make_unique<QPainter>();
    // The painter stays local until begin succeeds, so a failed start leaves no painter behind.
    if (!painter->begin(FPrinter.get()))
        throw EPrinter("Printer selected is not valid");
    FPainter = std::move(painter);
}

void TPrinter::NewPage()
{
    if (!Printing())
        throw EPrinter("Printer is not currently printing");
    FPrinter->newPage();
}

void TPrinter::EndDoc()
{
    if (!Printing())
        throw EPrinter("Printer is not currently printing");
    const bool ok = FPainter->end();
    // The painter is released even when end fails, so a failed job does not stay open.
    FPainter.reset();
    if (!ok)
        throw EPrinter("The print job could not be sent");
}

void TPrinter::Abort()
{
    // Unlike NewPage and EndDoc, this does nothing when no job is running.
    if (!Printing())
        return;
    FPrinter->abort();
    FPainter->end();
    FPainter.reset();
    FAborted = true;
}

void TPrinter::ResetSettings()
{
    if (Printing())
        return;
    // The device the set-up dialog chose stays; only its settings go.
    const QString name = FPrinter->printerName();
    FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    FPrinter->setPrinterName(name);
}

int TPrinter::GetDeviceCaps(int Index) const
{
    // This is the paint rectangle without margins, in pixels at the printer's resolution.
    const QRect page = FPrinter->pageLayout().paintRectPixels(FPrinter->resolution());
    const QRectF pageMm = FPrinter->pageLayout().paintRect(QPageLayout::Millimeter);
    switch (Index) {
    case HORZRES: return page.width();
    case VERTRES: return page.height();
    // Millimetres are truncated toward zero, so 199.9 mm gives 199.
    case HORZSIZE: return static_cast<int>(pageMm.width());
    case VERTSIZE: return static_cast<int>(pageMm.height());
    case LOGPIXELSX: return FPrinter->logicalDpiX();
    case LOGPIXELSY: return FPrinter->logicalDpiY();
    // Any other index gives 0.
    default: return 0;
    }
}

TPrinter* Printer()
{
    // This instance is never deleted, so its destructor, and the Abort it would make, never runs.
    static TPrinter* printer = new TPrinter; // the program's, kept to the end
    return printer;
}
