#include "app/ChildForm.h"

#include <QCloseEvent>
#include <QEvent>

#include <algorithm>
#include <exception>
#include <fstream>

#include "app/MainFormLinks.h"
#include "imaging/codecs/jpegfilt.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_multi.h"
#include "imaging/io/vivezuzio_registry.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Files.h"
#include "platform/gui/Graphics.h"

TMDIChild* MDIChild = nullptr;

namespace {

// The JPEG and PNG readers keep the rows of a file whose data ends early.
// The JPEG reader says so in its warning; a complete PNG file has its IEND
// chunk near its end (some writers leave a little padding after it).
bool FileEndsEarly(const std::string& Path, const TIOParamsVals& Params)
{
    if (Params.FILETYPE == ioJPEG)
        return IEJpegEndedEarly(Params);
    if (Params.FILETYPE != ioPNG)
        return false;
    std::ifstream file(Path, std::ios::binary | std::ios::ate);
    const std::streamoff size = file ? std::streamoff(file.tellg()) : 0;
    std::string tail(size_t(std::min<std::streamoff>(size, 4096)), '\0');
    if (!file.seekg(-std::streamoff(tail.size()), std::ios::end) || !file.read(tail.data(), std::streamsize(tail.size())))
        return true;
    static const char IEnd[8] = {'I', 'E', 'N', 'D', '\xAE', '\x42', '\x60', '\x82'};
    return tail.find(std::string(IEnd, 8)) == std::string::npos;
}

} // namespace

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
    // Screen pictures are mostly flat areas and runs: the Sub row filter at
    // zlib level 3 makes their PNG files about a third smaller than unfiltered
    // rows at level 5, in about half the time. The save dialog's options can
    // still change both.
    if (TVivezUzIO* io = VivezUzView->GetVivezUzIO()) {
        io->Params().PNG_FILTER = ioPNG_FILTER_SUB;
        io->Params().PNG_COMPRESSION = 3;
    }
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
    bool refused = false;
    return SaveThrough(Path, [&Path](TVivezUzIO& IO) { IO.SaveToFile(Path); return true; }, refused);
}

std::string TMDIChild::SaveImageInPlace(const std::string& Path, bool& Refused)
{
    return SaveThrough(Path, [&Path](TVivezUzIO& IO) {
        // The view holds 8 bits a channel: deeper samples would be lost.
        return IO.Params().BITSPERSAMPLE <= 8 && SaveToFileKeepingPages(IO, Path);
    }, Refused);
}

std::string TMDIChild::SaveThrough(const std::string& Path, const std::function<bool(TVivezUzIO& IO)>& Save,
                                   bool& Refused)
{
    const std::string failure = "Cannot save the image as \"" + Path + "\".";
    Refused = false;
    TVivezUzIO* io = VivezUzView->GetVivezUzIO();
    if (!io)
        return failure;
    try {
        io->SetAborting(false);
        Refused = !Save(*io);
    } catch (const std::exception& E) {
        return E.what();
    }
    if (Refused || io->Aborting() || !FileExists(Path))
        return failure;
    Modified = false;
    return {};
}

std::string TMDIChild::LoadImage(const std::string& Path, int32_t ImageIndex)
{
    const std::string failure = "Cannot open the image file \"" + Path + "\".";
    TVivezUzIO* io = VivezUzView->GetVivezUzIO();
    if (!io)
        return failure;
    try {
        io->SetAborting(false);
        io->Params().SetImageIndex(ImageIndex);
        io->LoadFromFile(Path);
    } catch (const std::exception& E) {
        return E.what();
    }
    // A reader that stopped part-way leaves no image worth showing.
    if (io->Aborting() || VivezUzView->GetIsEmpty())
        return failure;
    // Readers that keep the rows of a file whose data ends early: refused
    // too, with the reason.
    if (FileEndsEarly(Path, io->Params()))
        return "Cannot open the image file \"" + Path + "\": the file is incomplete, its data ends early.";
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
