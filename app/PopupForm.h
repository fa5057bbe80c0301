// The capture menu: nine buttons, each hiding the menu and then running the
// main window's capture command of its name.
#pragma once

#include <QDialog>

#include <array>

class QPushButton;

class TFormPopup : public QDialog {
    Q_OBJECT
public:
    explicit TFormPopup(QWidget* AParent = nullptr);

    // In the order of the capture commands (Capture Desktop .. Capture
    // Specific Size Selection).
    std::array<QPushButton*, 9> Buttons{};

    // Hides the menu, runs capture command Index, then ends the modal run.
    void ButtonClick(int Index);
};

extern TFormPopup* FormPopup;
