/*
 * Builds the fixed-size dialog for the selection's width and height. Both spin boxes share one
 * context menu of step sizes, and SetIncrement applies a chosen step to both boxes at once. OK and
 * Cancel close the dialog through accept and reject.
 */
#include "app/DimentionsForm.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

TFormDimentions* FormDimentions = nullptr;

TFormDimentions::TFormDimentions(QWidget* AParent) : QDialog(AParent)
{
    setObjectName("FormDimentions");
    setWindowTitle("Selection Dimentions");
    // The fixed-size hint only affects Windows; elsewhere the fixed layout constraint below keeps
    // the size.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto* group = new QGroupBox("Selection Dimentions", this);
    auto* form = new QFormLayout(group);
    UpDownWidth = new QSpinBox(group);
    UpDownWidth->setObjectName("eWidth");
    UpDownWidth->setRange(0, 1600);
    UpDownWidth->setWrapping(false);
    UpDownWidth->setSingleStep(1);
    UpDownHeight = new QSpinBox(group);
    UpDownHeight->setObjectName("eHeight");
    UpDownHeight->setRange(0, 1200);
    UpDownHeight->setWrapping(false);
    UpDownHeight->setSingleStep(1);
    form->addRow("Width:", UpDownWidth);
    form->addRow("Height:", UpDownHeight);

    PopupMenuIncrement = new QMenu(this);
    QMenu* increment = PopupMenuIncrement->addMenu("Increment");
    // Each step is captured by value in its lambda, so the item 20 sets both steps to 20.
    for (int step : {1, 2, 5, 10, 20, 50, 100})
        connect(increment->addAction(QString::number(step)), &QAction::triggered, this,
                [this, step] { SetIncrement(step); });
    // Both boxes show the same menu at the point of the right-click, mapped from the box's
    // coordinates to the screen's.
    for (QSpinBox* spin : {UpDownWidth, UpDownHeight}) {
        spin->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(spin, &QWidget::customContextMenuRequested, this,
                [this, spin](const QPoint& p) { PopupMenuIncrement->exec(spin->mapToGlobal(p)); });
    }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Wide enough for its title beside the frame's buttons.
    group->setMinimumWidth(QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle()) +
                           4 * style()->pixelMetric(QStyle::PM_TitleBarHeight));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    // SetFixedSize makes the dialog take its layout's size hint and keeps the user from resizing
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Only the step changes; the values already in the boxes stay as they are.
void TFormDimentions::SetIncrement(int Step)
{
    UpDownWidth->setSingleStep(Step);
    UpDownHeight->setSingleStep(Step);
}
