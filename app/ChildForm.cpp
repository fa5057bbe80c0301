#include "app/ChildForm.h"

#include <QEvent>

#include "app/MainFormLinks.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Files.h"
#include "platform/gui/Graphics.h"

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

void TMDIChild::AssignPicture(TBitmap& Picture)
{
    VivezUzView->Assign(&Picture);
}

bool TMDIChild::SaveImage(const std::string& Path)
{
    TVivezUzIO* io = VivezUzView->GetVivezUzIO();
    if (!io)
        return false;
    io->SetAborting(false);
    io->SaveToFile(Path);
    return !io->Aborting() && FileExists(Path);
}

bool TMDIChild::PrintImage(const TCaptureOptions& Options)
{
    return PrintCapture(this, Options);
}

bool TMDIChild::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == VivezUzView && Event->type() == QEvent::MouseMove && OnViewMouseMove)
        OnViewMouseMove();
    return QMdiSubWindow::eventFilter(Watched, Event);
}
