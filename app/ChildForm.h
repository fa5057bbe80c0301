// The child image window: one capture or picture in the main window's frame,
// shown by an image view with rectangle selection.
#pragma once

#include <QMdiSubWindow>

#include <functional>
#include <string>

#include "app/CaptureJob.h"

class TVivezUzIO;
class TVivezUzView;

class TMDIChild : public QMdiSubWindow, public ICaptureChild {
    Q_OBJECT
public:
    explicit TMDIChild(QWidget* AParent = nullptr);
    ~TMDIChild() override;

    TVivezUzView* VivezUzView = nullptr;
    // A mouse movement over the view (the main window recomputes its commands).
    std::function<void()> OnViewMouseMove;
    // Asked before the child closes; false keeps it open.
    std::function<bool(TMDIChild& Child)> OnCloseQuery;
    // The image changed since it was loaded or last saved, or was never saved.
    bool Modified = false;
    // Why the file named at creation could not be loaded; empty when it was.
    std::string LoadError;

    std::string Caption() const override;
    void SetCaption(const std::string& Value) override;
    void AssignPicture(TBitmap& Picture) override;
    bool SaveImage(const std::string& Path) override;
    // Saves through the component's safe save (the old file stays when it
    // fails); empty when saved, else why not.
    std::string SaveImageTo(const std::string& Path);
    // Saves into Path, the file the picture came from, in place of its own
    // page or frame, keeping the others. Refused is set, with nothing
    // written, when the file holds several images that its type cannot
    // replace one by one, or samples deeper than the view's 8 bits.
    std::string SaveImageInPlace(const std::string& Path, bool& Refused);
    // Loads image ImageIndex (page or frame) of Path into the view; empty
    // when loaded, else why not.
    std::string LoadImage(const std::string& Path, int32_t ImageIndex = 0);
    bool PrintImage(const TCaptureOptions& Options) override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    // Runs Save (false: refused, nothing written) and tells why the file was
    // not written; empty when it was.
    std::string SaveThrough(const std::string& Path, const std::function<bool(TVivezUzIO& IO)>& Save,
                            bool& Refused);
};

// The child created last; a closed child is not cleared from it.
extern TMDIChild* MDIChild;
