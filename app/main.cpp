// The program's entry: one running instance, the application object, the
// forms in their fixed order (their creation handlers are the start-up), the
// message loop.
#include <QApplication>
#include <QMessageBox>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "app/DimentionsForm.h"
#include "app/MainForm.h"
#include "app/OptionsForm.h"
#include "app/PopupForm.h"
#include "app/VersionCheck.h"
#include "app/WizardForm.h"
#include "imaging/core/ieinit.h"
#include "platform/base/NamedMutex.h"
#include "platform/gui/Controls.h"
#include "platform/gui/InstanceBell.h"
#include "qv/QvInit.h"

namespace {

const char* const ApplicationTitle = "Dolmarin Capture";
const char* const HelpFile = "DOLMARINCAPTURE.HLP";
const char* const InstanceName = "some_big_big_unique_mutex_name";

void ShowException(const std::string& Message)
{
    QMessageBox::critical(nullptr, ApplicationTitle, QString::fromStdString(Message), QMessageBox::Ok);
}

// Exceptions that escape an event handler are shown and the loop goes on.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* Receiver, QEvent* Event) override
    {
        try {
            return QApplication::notify(Receiver, Event);
        } catch (const std::exception& e) {
            ShowException(e.what());
        } catch (...) {
            ShowException("");
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    HANDLE mutex = CreateMutex(true, InstanceName);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // The running program comes forward instead, also from the tray. One
        // that is still starting has its lock before its bell: the ring is
        // tried again for a while.
        for (int i = 0; i < 300 && !RingRunningInstance(InstanceName); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return 0;
    }
    TApplication app(argc, argv);
    TInstanceBell bell(InstanceName);
    bell.OnRing = [] {
        if (FormMain)
            FormMain->RestoreFromTray();
    };
    app.setProperty("HelpFile", HelpFile);
    app.setApplicationName(ApplicationTitle);
    app.setQuitOnLastWindowClosed(false);
    SetApplicationExceptionHandler([](const std::exception& E) { ShowException(E.what()); });
    IEInitialize();
    qv::QvInitialize();
    int result = 0;
    try {
        FormMain = new TFormMain();
        FormDimentions = new TFormDimentions(FormMain);
        FormOptions = new TFormOptions();
        FormOptions->VersionCheck = StartupVersionCheck;
        FormOptions->FormCreate(FormMain, FormMain->HotKeyAtom.data());
        FormPopup = new TFormPopup(FormMain);
        FormWizard = new TFormWizard();
        FormWizard->FormCreate(FormMain);
        if (FormMain->windowState() & Qt::WindowMinimized) {
            FormMain->showMinimized();
            FormMain->AppMinimize();
        } else {
            FormMain->show();
        }
        result = app.exec();
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("");
    }
    // The newest first: the capture menu, the options dialog (which stores
    // its settings and lets go of the hot keys), the size dialog, the main
    // window with its children.
    delete FormWizard;
    FormWizard = nullptr;
    delete FormPopup;
    FormPopup = nullptr;
    delete FormOptions;
    FormOptions = nullptr;
    delete FormMain;
    FormMain = nullptr;
    qv::QvFinalize();
    IEFinalize();
    (void)result;
    if (mutex != INVALID_HANDLE) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
    return 0;
}
