/*
 * Connects the main window to the options dialog, the version check, the bundled help page and the
 * printer. ReadCaptureOptions copies the dialog's current control values into a TCaptureOptions;
 * when the dialog does not exist it returns the struct's defaults plus the default save folder.
 * PrintCapture turns such options into print settings for one child's image. ShowFormModal runs a
 * local event loop until the form is hidden or destroyed, so ShowOptionsDialog returns only after
 * the dialog has closed.
 */
#include "app/MainFormLinks.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QPointer>

#include "app/AutoPrint.h"
#include "app/AutoSave.h"
#include "app/ChildForm.h"
#include "app/MainForm.h"
#include "app/OptionsForm.h"
#include "app/VersionCheck.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/view/vivezuzview.h"
#include "platform/gui/Shell.h"

TCaptureOptions ReadCaptureOptions()
{
    // The default folder is set before the null check, so even without the dialog the options name
    // a save folder; an existing dialog overrides it with its edit's text.
    TCaptureOptions o;
    o.DefaultFolder = DefaultSaveFolder();
    TFormOptions* f = FormOptions;
    if (!f)
        return o;
    o.SaveCaptured = f->cbSaveCaptured->Checked();
    o.SaveFileName = f->cbSaveFileName->ItemIndex();
    o.FileFormat = f->cbFileFormat->ItemIndex();
    o.DefaultFolder = f->eDefaultFolder->Text().toStdString();
    o.PrintCaptured = f->cbPrintCaptured->Checked();
    o.Printer = f->cbPrinters->ItemIndex();
    o.VerticalPos = f->cbVerticalPos->ItemIndex();
    o.HorizontalPos = f->cbHorizontalPos->ItemIndex();
    o.Size = f->cbSize->ItemIndex();
    o.ImageWidth = f->cseImageWidth->Value();
    o.ImageHeight = f->cseImageHeight->Value();
    o.ClickClose = f->cbClickClose->ItemIndex();
    o.ClickMinimize = f->cbClickMinimize->ItemIndex();
    return o;
}

void ShowFormModal(QWidget* Form)
{
    // The QPointer turns null if the form is destroyed while it is shown, and the loop condition
    // then ends the wait instead of reading a deleted widget.
    QPointer<QWidget> form(Form);
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
    form->raise();
    form->activateWindow();
    QEventLoop loop;
    // WaitForMoreEvents blocks between events instead of spinning; the loop ends on the first pass
    // where the form is gone or hidden.
    while (form && form->isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

void ShowOptionsDialog()
{
    if (FormOptions)
        ShowFormModal(FormOptions);
}

void RunVersionCheckCommand()
{
    UpdateVersionCheck();
}

// The help page comes with the program as a resource; the browser needs a file.
std::string OpenHelpContents()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString path = dir + "/DOLMARINCAPTURE.html";
    // Each of the three steps below can fail, and every one of them returns this same message
    // naming the target file.
    const std::string failure = "Cannot open the help file " + path.toStdString() + ".";
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return failure;
    // QFile::copy does not overwrite an existing file, so a copy left by an earlier run is removed
    // first.
    QFile::remove(path);
    if (!QFile::copy(":/app/help/DOLMARINCAPTURE.html", path))
        return failure;
    // A file copied out of the resource system keeps its read-only permission; owner read and
    // write lets the next run remove and replace it.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return OpenLocalFile(path.toStdString()) ? std::string() : failure;
}

bool PrintCapture(TMDIChild* Child, const TCaptureOptions& Options)
{
    TVivezUzIO* io = Child->VivezUzView->GetVivezUzIO();
    // If the child's view has no IO object there is nothing to print; otherwise true means only
    // that the settings were handed to AutoPrintIO.
    if (!io)
        return false;
    TAutoPrintSettings s;
    s.PrinterIndex = Options.Printer;
    s.VerticalPos = Options.VerticalPos;
    s.HorizontalPos = Options.HorizontalPos;
    s.Size = Options.Size;
    s.ImageWidth = Options.ImageWidth;
    s.ImageHeight = Options.ImageHeight;
    // The child's caption names the print job.
    s.JobName = Child->Caption();
    AutoPrintIO(*io, s);
    return true;
}
