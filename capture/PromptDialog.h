// The small "Position Mouse" prompt shown over the desktop overlay.
#pragma once

#include <QDialog>

class QLabel;

class TfrmPosition : public QDialog {
    Q_OBJECT

public:
    explicit TfrmPosition(QWidget* Parent = nullptr);
    ~TfrmPosition() override;

    QLabel* Label1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};

extern TfrmPosition* frmPosition;
