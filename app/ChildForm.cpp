#include "app/ChildForm.h"

#include <QEvent>

#include "imaging/view/vivezuzview.h"

TMDIChild* MDIChild = nullptr;

TMDIChild::TMDIChild(QWidget* AParent) : QMdiSubWindow(AParent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    VivezUzView = new TVivezUzView(this);
    VivezUzView->setObjectName("VivezUzView");
    VivezUzView->SetMouseInteract(IEMouseBit(miSelect));
    VivezUzView->SetSelectionBase(iesbBitmap);
    VivezUzView->SetSelectionOptions(IESelOpt(iesoAnimated) | IESelOpt(iesoSizeable) | IESelOpt(iesoMoveable) |
                                     IESelOpt(iesoCutBorders) | IESelOpt(iesoCanScroll));
    VivezUzView->setMouseTracking(true);
    VivezUzView->installEventFilter(this);
    setWidget(VivezUzView);
    resize(480, 360);
}

TMDIChild::~TMDIChild() = default;

std::string TMDIChild::Caption() const
{
    return windowTitle().toStdString();
}

void TMDIChild::SetCaption(const std::string& Value)
{
    setWindowTitle(QString::fromStdString(Value));
}

bool TMDIChild::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == VivezUzView && Event->type() == QEvent::MouseMove && OnViewMouseMove)
        OnViewMouseMove();
    return QMdiSubWindow::eventFilter(Watched, Event);
}
