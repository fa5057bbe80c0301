// The framework's progress bar: a QProgressBar publishing Max, Min and
// Position under the framework's names.
#pragma once

#include <QProgressBar>

class TProgressBar : public QProgressBar {
    Q_OBJECT
    Q_PROPERTY(int Max READ maximum WRITE setMaximum)
    Q_PROPERTY(int Min READ minimum WRITE setMinimum)
    Q_PROPERTY(int Position READ value WRITE setValue)

public:
    explicit TProgressBar(QWidget* Parent = nullptr) : QProgressBar(Parent) { setRange(0, 100); }
};
