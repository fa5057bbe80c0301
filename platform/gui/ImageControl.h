// The framework's image control: a widget that shows a picture at its
// top-left corner (stretched to the control with Stretch) and repaints when
// the picture changes.
#pragma once

#include <QWidget>

#include "platform/gui/Picture.h"

class TImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)

public:
    explicit TImage(QWidget* Owner = nullptr);
    ~TImage() override;

    TPicture* Picture() { return &FPicture; }
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TPicture FPicture;
    bool FStretch = false;
};
