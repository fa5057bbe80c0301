/*
 * Builds the capture menu as a fixed-size, always-on-top dialog of nine buttons whose captions and
 * icons come from their capture kind; every click goes through ButtonClick to the main window.
 */
#include "app/PopupForm.h"

#include <QGridLayout>
#include <QPushButton>

#include "app/MainForm.h"

TFormPopup* FormPopup = nullptr;

TFormPopup::TFormPopup(QWidget* AParent) : QDialog(AParent)
{
    setObjectName("FormPopup");
    setWindowTitle("Capture Menu");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    static const char* const Names[9] = {
        "bbCaptureDesktop",   "bbSpeedCaptureDesktop", "bbCaptureWholeScreen",
        "bbCaptureActiveWindow", "bbCaptureSelection", "bbCaptureObject",
        "bbCapturePolygon",   "bbCaptureIcon",         "bbCaptureSpecificSizeSelection"};
    auto* grid = new QGridLayout(this);
    // Button i stands for TCaptureKind i, so Names must stay in that order. The first eight fill a
    // four-by-two grid (row i/2, column i%2); the ninth spans both columns of row 4.
    for (int i = 0; i < 9; i++) {
        auto* b = new QPushButton(QString::fromUtf8(CaptureCaption(static_cast<TCaptureKind>(i))), this);
        b->setObjectName(Names[i]);
        b->setIcon(CaptureIcon(static_cast<TCaptureKind>(i)));
        b->setIconSize(QSize(32, 32));
        b->setMinimumHeight(56);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { ButtonClick(i); });
        Buttons[i] = b;
        if (i < 8)
            grid->addWidget(b, i / 2, i % 2);
        else
            grid->addWidget(b, 4, 0, 1, 2);
    }
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormPopup::ButtonClick(int Index)
{
    // With no main window the click only closes the menu.
    hide();
    if (FormMain)
        FormMain->RunCaptureCommand(static_cast<TCaptureKind>(Index));
    done(QDialog::Accepted);
}
