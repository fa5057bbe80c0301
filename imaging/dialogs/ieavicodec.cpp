// The video compressor chooser of the AVI writer: a list of the encoders
// that have a four-character code, uncompressed frames first. Installed into
// the input/output component.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "imaging/io/vivezuzio.h"
#include "platform/media/MediaWriter.h"

namespace {

std::string ChooseVideoCodec()
{
    // A modal dialog on the stack, parented to the active window; the list and the buttons are its
    // children and go away with it.
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QObject::tr("Video Compression"));
    auto* list = new QListWidget(&dialog);
    auto* item = new QListWidgetItem(QObject::tr("Full Frames (Uncompressed)"), list);
    // The first row stands for uncompressed frames, with the code "DIB " whose space fills it out
    // to four characters.
    item->setData(Qt::UserRole, QStringLiteral("DIB "));
    for (const TMediaEncoderInfo& e : MediaVideoEncoders()) {
        item = new QListWidgetItem(QString::fromStdString(e.Name + " (" + e.FourCC + ")"), list);
        // Each row carries its bare code in UserRole, and that code is what gets returned; the
        // shown text adds the name.
        item->setData(Qt::UserRole, QString::fromStdString(e.FourCC));
    }
    // Row 0 is preselected, so OK without a choice returns "DIB ".
    list->setCurrentRow(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A double-click acts as OK.
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    // Cancel, or having no current row, gives an empty string.
    if (dialog.exec() != QDialog::Accepted || !list->currentItem())
        return "";
    return list->currentItem()->data(Qt::UserRole).toString().toStdString();
}

struct TAviCodecRegistrar {
    // A static object that installs the chooser into the dialog hooks during this file's static
    // initialization.
    TAviCodecRegistrar() { IEIODialogs().SelectVideoCodec = ChooseVideoCodec; }
} registrar;

} // namespace
