// Installs the print dialogs into the input/output component.
#include <QApplication>

#include <memory>

#include "imaging/dialogs/ieprnform.h"
#include "platform/gui/GraphicsQt.h"

namespace {

bool ExecutePrintPreview(TVivezUzIO& IO, TIEDialogType DialogType, const std::string& TaskName,
                         bool PrintAnnotations, const std::string& Caption)
{
    QWidget* parent = QApplication::activeWindow();
    std::unique_ptr<TIEPrnFormBase> form;
    // iedtDialog opens TfiePrnForm2 and iedtMaxi opens TfiePrnForm1 at the screen's top-left
    // corner. Any other type returns false and shows nothing.
    if (DialogType == iedtDialog) {
        form = std::make_unique<TfiePrnForm2>(IO, IO.DialogsMeasureUnit, IO.MsgLanguage, TaskName,
                                              IO.PrintPreviewParams, PrintAnnotations, parent);
    } else if (DialogType == iedtMaxi) {
        form = std::make_unique<TfiePrnForm1>(IO, IO.DialogsMeasureUnit, IO.MsgLanguage, TaskName,
                                              IO.PrintPreviewParams, PrintAnnotations, parent);
        form->move(0, 0);
    } else {
        return false;
    }
    form->setFont(TFontToQFont(IO.PreviewFont()));
    if (!Caption.empty())
        form->setWindowTitle(QString::fromStdString(Caption));
    if (IO.OnIOPreview)
        IO.OnIOPreview(&IO, form.get());
    const int result = form->exec();
    if (form->PrintError)
        std::rethrow_exception(form->PrintError);
    return result == QDialog::Accepted;
}

struct TPrnFormRegistrar {
    // A static object installs ExecutePrintPreview as the component's print preview when the
    // program starts.
    TPrnFormRegistrar() { IEIODialogs().PrintPreview = ExecutePrintPreview; }
} registrar;

} // namespace
