// The child image window: one capture or picture in the main window's frame,
// shown by an image view with rectangle selection.
#pragma once

#include <QMdiSubWindow>

#include <functional>
#include <string>

#include "app/CaptureJob.h"

class TVivezUzView;

class TMDIChild : public QMdiSubWindow, public ICaptureChild {
    Q_OBJECT
public:
    explicit TMDIChild(QWidget* AParent = nullptr);
    ~TMDIChild() override;

    TVivezUzView* VivezUzView = nullptr;
    // A mouse movement over the view (the main window recomputes its commands).
    std::function<void()> OnViewMouseMove;

    std::string Caption() const override;
    void SetCaption(const std::string& Value) override;
    void AssignPicture(TBitmap& Picture) override;
    bool SaveImage(const std::string& Path) override;
    bool PrintImage(const TCaptureOptions& Options) override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// The child created last; a closed child is not cleared from it.
extern TMDIChild* MDIChild;
