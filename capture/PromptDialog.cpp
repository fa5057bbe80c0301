#include "capture/PromptDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

TfrmPosition* frmPosition = nullptr;

TfrmPosition::TfrmPosition(QWidget* Parent)
    : QDialog(Parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
{
    setWindowTitle(QStringLiteral("Position Mouse"));
    // Above the overlay, which the window manager does not stack; so a
    // frame of our own.
    setStyleSheet(QStringLiteral("TfrmPosition { border: 1px solid palette(shadow); }"));
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    Label1 = new QLabel(QStringLiteral("Position the mouse cursor then click the left mouse button to capture an "
                                       "image of the the desktop and the cursor."),
                        this);
    Label1->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    setFixedSize(280, 72);
}

TfrmPosition::~TfrmPosition()
{
    if (frmPosition == this)
        frmPosition = nullptr;
}

void TfrmPosition::keyPressEvent(QKeyEvent* Event)
{
    // Escape, or any key that types a character, puts the prompt away.
    if (Event->key() == Qt::Key_Escape || !Event->text().isEmpty())
        hide();
    else
        QDialog::keyPressEvent(Event);
}
