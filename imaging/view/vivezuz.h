// TVivezUz: an image view that comes with its input/output and processing
// components already made.
#pragma once

#include "imaging/view/vivezuzview.h"

class TVivezUz : public TVivezUzView {
    Q_OBJECT

public:
    explicit TVivezUz(QWidget* AParent = nullptr);
};
