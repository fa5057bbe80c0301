// The child image window: one capture or picture in the main window's frame,
// shown by an image view with rectangle selection.
#pragma once

#include <QMdiSubWindow>

#include <functional>
#include <string>

class TVivezUzView;

class TMDIChild : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit TMDIChild(QWidget* AParent = nullptr);
    ~TMDIChild() override;

    TVivezUzView* VivezUzView = nullptr;
    // A mouse movement over the view (the main window recomputes its commands).
    std::function<void()> OnViewMouseMove;

    std::string Caption() const;
    void SetCaption(const std::string& Value);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// The child created last; a closed child is not cleared from it.
extern TMDIChild* MDIChild;
