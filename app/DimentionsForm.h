// The selection-size dialog of Capture Specific Size Selection.
#pragma once

#include <QDialog>

class QMenu;
class QSpinBox;

class TFormDimentions : public QDialog {
    Q_OBJECT
public:
    explicit TFormDimentions(QWidget* AParent = nullptr);

    // The width and height edits with their spin arrows.
    QSpinBox* UpDownWidth = nullptr;
    QSpinBox* UpDownHeight = nullptr;
    QMenu* PopupMenuIncrement = nullptr;

    // What the "Increment" items do: both steps := Step.
    void SetIncrement(int Step);
};

extern TFormDimentions* FormDimentions;
