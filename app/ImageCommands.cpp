// The main window's commands on the active child's image: open, save, close,
// print, the clipboard, crop, undo and redo; and the question before a child
// with unsaved work closes.
#include <QDialogButtonBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>

#include <exception>

#include "app/ChildForm.h"
#include "app/MainForm.h"
#include "app/OutputFormats.h"
#include "imaging/dialogs/iefiledlg.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_formattable.h"
#include "imaging/io/vivezuzio_registry.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Printers.h"

namespace {

// The hourglass for the length of a command, also when it fails.
struct TBusyCursor {
    TBusyCursor() { SetScreenCursor(crHourGlass); }
    ~TBusyCursor() { SetScreenCursor(crDefault); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// The clipboard held open for the length of a copy or cut (the copies nest
// inside); Open is false while another thread holds it.
struct TClipboardHold {
    bool Open = Clipboard()->Open();
    TClipboardHold() = default;
    ~TClipboardHold()
    {
        if (Open)
            Clipboard()->Close();
    }
    TClipboardHold(const TClipboardHold&) = delete;
    TClipboardHold& operator=(const TClipboardHold&) = delete;
};

// The library can write the file type of Path's extension.
bool HasWriter(const std::string& Path)
{
    const std::string ext = LowerCase(ExtractFileExt(Path));
    if (ext.size() < 2)
        return false;
    const int32_t id = IESaveFormatOfExtension(ext);
    const TIEFileFormatInfo* info = id != ioUnknown ? IEFileFormatGetInfo(id) : IEFileFormatGetInfo2(ext);
    return info && info->WriteFunction;
}

// The active child and its processing or input/output component; nullptr
// when no child is active or it has none.
TVivezUzProc* ActiveProc(TFormMain& Main, TMDIChild*& Child)
{
    Child = Main.ActiveMDIChild();
    return Child ? Child->VivezUzView->GetVivezUzProc() : nullptr;
}

TVivezUzIO* ActiveIO(TFormMain& Main, TMDIChild*& Child)
{
    Child = Main.ActiveMDIChild();
    return Child ? Child->VivezUzView->GetVivezUzIO() : nullptr;
}

// Undo (or Redo) on the active child: the entry restored moves to the other
// store, so that Redo can bring the change back and a second Undo goes
// further back.
void StepHistory(TFormMain& Main, bool Undo)
{
    TMDIChild* child = nullptr;
    TVivezUzProc* proc = ActiveProc(Main, child);
    if (!proc)
        return;
    if (Undo && proc->GetUndoCount() > 0) {
        proc->SaveRedo(ieuImage);
        proc->Undo();
        proc->ClearUndo();
        child->Modified = true;
    } else if (!Undo && proc->GetRedoCount() > 0) {
        proc->SaveUndo(ieuImage);
        proc->Redo();
        proc->ClearRedo();
        child->Modified = true;
    }
    Main.ShowStatusText(child);
    child->VivezUzView->update();
    Main.UpdateActionStates();
}

// Runs the main window's save dialog with the filter entry FilterIndex (0:
// the entry of the name's extension), starting from FileName; the chosen
// name, or "".
std::string AskSaveName(TFormMain& Main, int32_t FilterIndex, const std::string& FileName)
{
    TSaveVivezUzDialog& dialog = *Main.SaveVivezUzDialog;
    dialog.FilterIndex = FilterIndex;
    dialog.FileName = FileName;
    return Main.ExecuteFileDialog && Main.ExecuteFileDialog(dialog) ? dialog.FileName : std::string();
}

// The name a save dialog offers for Child: the file it came from or was
// saved to, else its own caption with the extension of the options' output
// format (never the name of another image's file).
std::string OfferedName(const TMDIChild& Child, int FileFormat)
{
    const std::string caption = Child.Caption();
    if (caption.find('.') != std::string::npos)
        return caption;
    const std::vector<TOutputFormat>& formats = OutputFormats();
    return FileFormat >= 0 && FileFormat < static_cast<int>(formats.size())
               ? caption + formats[static_cast<size_t>(FileFormat)].Extension
               : caption;
}

} // namespace

int32_t TFormMain::SaveAsFilterIndex(int FileFormat)
{
    // The save dialog's entries: 1 TIFF, 2 GIF, 3 JPEG, 4 PCX, 5 BMP, 6 ICO,
    // 7 PNG, 8 TGA; the options offer all of them but ICO.
    static constexpr int32_t Entries[7] = {1, 2, 3, 4, 5, 7, 8};
    return FileFormat >= 0 && FileFormat < 7 ? Entries[FileFormat] : 0;
}

void TFormMain::OpenCommand()
{
    if (ExecuteFileDialog && ExecuteFileDialog(*OpenVivezUzDialog) && !OpenVivezUzDialog->FileName.empty()) {
        const std::string name = OpenVivezUzDialog->FileName;
        // The frame picked in the dialog's strip of a file of several.
        TMDIChild* child = CreateMDIChild(name, OpenVivezUzDialog->SelectedFrameIndex);
        const std::string failure = FileExists(name) ? child->LoadError : child->LoadImage(name);
        if (failure.empty()) {
            ShowStatusText(child);
        } else {
            // No empty window for a file that cannot be read.
            Message(failure);
            child->close();
        }
    }
    UpdateActionStates();
}

bool TFormMain::SaveChildTo(TMDIChild& Child, const std::string& Path)
{
    const std::string failure = Child.SaveImageTo(Path);
    if (!failure.empty()) {
        Message(failure);
        return false;
    }
    Child.SetCaption(Path);
    return true;
}

bool TFormMain::SaveChild(TMDIChild& Child)
{
    const std::string caption = Child.Caption();
    if (caption.find('.') != std::string::npos && HasWriter(caption)) {
        // Back into the file it came from, in place of its own page.
        bool refused = false;
        const std::string failure = Child.SaveImageInPlace(caption, refused);
        if (failure.empty())
            return true;
        if (!refused) {
            Message(failure);
            return false;
        }
    }
    std::string path;
    if (caption.find('.') == std::string::npos) {
        // A new capture or paste: its name is asked for, the options' format
        // offered through the name's extension.
        path = AskSaveName(*this, 0, OfferedName(Child, Options().FileFormat));
    } else {
        // A file type that can be read but not written, or a file of several
        // images that cannot take one back: saved as another, beside it.
        path = AskSaveName(*this, SaveAsFilterIndex(Options().FileFormat), ChangeFileExt(caption, ""));
    }
    return !path.empty() && SaveChildTo(Child, path);
}

void TFormMain::SaveCommand()
{
    if (TMDIChild* child = ActiveMDIChild())
        SaveChild(*child);
    UpdateActionStates();
}

void TFormMain::SaveAsCommand()
{
    TMDIChild* child = ActiveMDIChild();
    if (!child)
        return;
    const int format = Options().FileFormat;
    const std::string path = AskSaveName(*this, SaveAsFilterIndex(format), OfferedName(*child, format));
    if (!path.empty())
        SaveChildTo(*child, path);
    UpdateActionStates();
}

bool TFormMain::QueryCloseChild(TMDIChild& Child)
{
    if (!Child.Modified || Child.VivezUzView->GetIsEmpty() || !AskSaveChanges)
        return true;
    switch (AskSaveChanges("Save changes to \"" + Child.Caption() + "\"?")) {
    case QMessageBox::Yes:
        return SaveChild(Child);
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

bool TFormMain::CloseChildren()
{
    const QList<QMdiSubWindow*> list = MdiArea->subWindowList();
    for (qsizetype i = list.size() - 1; i >= 0; i--)
        if (!list[i]->close())
            return false;
    return true;
}

void TFormMain::CloseAllCommand()
{
    CloseChildren();
    UpdateActionStates();
}

void TFormMain::PrintSetupCommand()
{
    QPrintDialog dialog(Printer()->Handle(), this);
    dialog.setWindowTitle("Print Setup");
    // It chooses among the system's printers. Printing goes to the chosen
    // printer and never to a file, so offering one only made each later
    // print fail.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    // It only chooses; the print is made by Print.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText("OK");
    dialog.exec();
}

void TFormMain::PrintPreviewCommand()
{
    TMDIChild* child = nullptr;
    if (TVivezUzIO* io = ActiveIO(*this, child)) {
        // The printer keeps what Print Setup chose.
        io->ResetPrinterOnDialog = false;
        io->DoPrintPreviewDialog(iedtDialog, child->Caption(), false, "");
    }
}

void TFormMain::PrintCommand()
{
    TMDIChild* child = nullptr;
    TVivezUzIO* io = ActiveIO(*this, child);
    if (!io)
        return;
    try {
        // The dialog's OK prints the page on the chosen printer with the
        // choices it shows, busy while it makes the page; printing again here
        // would give a second copy, and Cancel prints nothing. The printer
        // keeps what Print Setup chose.
        io->ResetPrinterOnDialog = false;
        io->DoPrintPreviewDialog(iedtDialog, child->Caption(), false, "");
    } catch (const std::exception&) {
        Message("Error occured while printing.");
    }
}

void TFormMain::CopyCommand()
{
    TMDIChild* child = nullptr;
    TVivezUzProc* proc = ActiveProc(*this, child);
    if (!proc)
        return;
    {
        TBusyCursor busy;
        try {
            // Nothing to copy, or a clipboard that refuses it, is said.
            TClipboardHold clipboard;
            if (child->VivezUzView->GetIsEmpty() || !clipboard.Open)
                throw Exception("Cannot Copy Image");
            if (child->VivezUzView->Selected())
                proc->SelCopyToClip(true);
            else
                proc->CopyToClipboard(true);
        } catch (const std::exception&) {
            Message("Cannot Copy Image");
        }
    }
    child->VivezUzView->update();
    UpdateActionStates();
}

void TFormMain::CutCommand()
{
    TMDIChild* child = nullptr;
    TVivezUzProc* proc = ActiveProc(*this, child);
    if (!proc || !child->VivezUzView->Selected())
        return;
    {
        TBusyCursor busy;
        const int32_t undoCount = proc->GetUndoCount();
        try {
            TClipboardHold clipboard;
            if (!clipboard.Open)
                throw Exception("Cannot Cut Image");
            proc->SaveUndo(ieuImage);
            if (!proc->SelCutToClip(true))
                throw Exception("Cannot Cut Image");
            proc->ClearAllRedo();
            child->Modified = true;
        } catch (const std::exception&) {
            // A cut that did not happen leaves nothing to undo.
            while (proc->GetUndoCount() > undoCount)
                proc->ClearUndo();
            Message("Cannot Cut Image");
        }
    }
    child->VivezUzView->update();
    UpdateActionStates();
}

void TFormMain::PasteCommand()
{
    if (!ClipboardHasBitmap || !ClipboardHasBitmap())
        return;
    TMDIChild* child = CreateMDIChild("Untitled");
    if (TVivezUzProc* proc = child->VivezUzView->GetVivezUzProc())
        proc->PasteFromClipboard();
    child->Modified = !child->VivezUzView->GetIsEmpty();
    ShowStatusText(child);
    child->VivezUzView->update();
    UpdateActionStates();
}

void TFormMain::CropCommand()
{
    TMDIChild* child = nullptr;
    TVivezUzProc* proc = ActiveProc(*this, child);
    if (!proc)
        return;
    {
        TBusyCursor busy;
        try {
            if (child->VivezUzView->Selected()) {
                proc->SaveUndo(ieuImage);
                proc->CropSel();
                proc->ClearAllRedo();
                child->Modified = true;
            }
        } catch (const std::exception&) {
            Message("Cannot Crop Image");
        }
    }
    ShowStatusText(child);
    child->VivezUzView->update();
    UpdateActionStates();
}

void TFormMain::UndoCommand()
{
    StepHistory(*this, true);
}

void TFormMain::RedoCommand()
{
    StepHistory(*this, false);
}
