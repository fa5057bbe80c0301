#include "app/ChildForm.h"

#include <QCloseEvent>
#include <QEvent>

#include <exception>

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
    Modified = true;
}

bool TMDIChild::SaveImage(const std::string& Path)
{
    return SaveImageTo(Path).empty();
}

std::string TMDIChild::SaveImageTo(const std::string& Path)
{
    const std::string failure = "Cannot save the image as \"" + Path + "\".";
    TVivezUzIO* io = VivezUzView->GetVivezUzIO();
    if (!io)
        return failure;
    try {
        io->SetAborting(false);
        io->SaveToFile(Path);
    } catch (const std::exception& E) {
        return E.what();
    }
    if (io->Aborting() || !FileExists(Path))
        return failure;
    Modified = false;
    return {};
}

std::string TMDIChild::LoadImage(const std::string& Path)
{
    const std::string failure = "Cannot open the image file \"" + Path + "\".";
    TVivezUzIO* io = VivezUzView->GetVivezUzIO();
    if (!io)
        return failure;
    try {
        io->SetAborting(false);
        io->LoadFromFile(Path);
    } catch (const std::exception& E) {
        return E.what();
    }
    // A reader that stopped part-way leaves no image worth showing.
    if (io->Aborting() || VivezUzView->GetIsEmpty())
        return failure;
    Modified = false;
    return {};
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

void TMDIChild::closeEvent(QCloseEvent* Event)
{
    if (OnCloseQuery && !OnCloseQuery(*this)) {
        Event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(Event);
}
