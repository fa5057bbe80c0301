// The multi-image component's dialogs: save parameters, open and save, and
// the multi-page print preview.
#include <algorithm>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_ui.h"
#include "imaging/multi/iemio.h"
#include "imaging/multi/iemio_dialogs.h"
#include "imaging/multi/iemview.h"

TIEMIODialogs& IEMIODialogs()
{
    // Function-local static: one shared table, built on first call, whose entries stay empty until
    // something installs them.
    static TIEMIODialogs dialogs;
    return dialogs;
}

bool TVivezUzMIO::DoPreviews(int32_t Index, TPreviewParams Pages)
{
    // A handler that sets handled replaces the whole preview and makes the call succeed.
    if (OnDoPreviews) {
        bool handled = false;
        OnDoPreviews(this, handled);
        if (handled)
            return true;
    }
    if (!FView)
        return false;
    // With images but no selection, the first is selected so GetIEBitmap below has an image to
    // return.
    if (FView->GetImageCount() > 0 && FView->SelectedImage() < 0)
        FView->SetSelectedItem(0);
    TIEBitmap* image = FView->GetIEBitmap();
    // A negative Index edits record 0's parameters, and afterwards DuplicateCompressionInfo is
    // called on the result.
    TIOParamsVals* params = GetParams(std::max(Index, 0));
    if (!image || !params || !IEMIODialogs().Previews)
        return false;
    // The dialog works on a copy: the view's image stays as it is.
    TIEBitmap copy;
    // The dialog gets a copy, so the view's stored image stays untouched whatever the dialog does
    // to its picture.
    copy.Assign(image);
    const bool result = IEMIODialogs().Previews(*this, *params, copy, Pages);
    if (Index < 0)
        DuplicateCompressionInfo();
    Update();
    return result;
}

std::string TVivezUzMIO::ExecuteOpenDialog(const std::string& InitialDir, const std::string& InitialFileName,
                                           bool AlwaysAnimate, int32_t FilterIndex,
                                           const std::string& ExtendedFilters)
{
    auto& dialog = IEMIODialogs().FileDialog;
    // The same installed callback serves both dialogs; the second argument is false here for open
    // and true in ExecuteSaveDialog.
    return dialog ? dialog(*this, false, InitialDir, InitialFileName, AlwaysAnimate, FilterIndex, ExtendedFilters)
                  : std::string();
}

std::string TVivezUzMIO::ExecuteSaveDialog(const std::string& InitialDir, const std::string& InitialFileName,
                                           bool AlwaysAnimate, int32_t FilterIndex,
                                           const std::string& ExtendedFilters)
{
    auto& dialog = IEMIODialogs().FileDialog;
    return dialog ? dialog(*this, true, InitialDir, InitialFileName, AlwaysAnimate, FilterIndex, ExtendedFilters)
                  : std::string();
}

bool TVivezUzMIO::DoPrintPreviewDialog(const std::string& TaskName, bool PrintAnnotations,
                                       const std::string& Caption)
{
    if (ResetPrinterOnPreview)
        IEResetPrinter();
    auto& dialog = IEMIODialogs().PrintPreview;
    return dialog ? dialog(*this, TaskName, PrintAnnotations, Caption) : false;
}
