// The program on the X screen (run it on a 1920 x 1080 display with a tray
// host), with a screenshot-like picture (windows, text, a photo, a colour
// ramp) as the root window's background, so that every capture holds a real
// desktop's variety and not a bare two-colour root: the time from the Speed
// Capture Desktop hot key to its automatically saved file, with the capture
// delay 0, in PNG against scrot and in GIF against ImageMagick's import
// saving the same screen, in alternating rounds. Our time starts when the
// key press goes to the X server (sent through XTest on a connection of the
// benchmark's own, as a keyboard would); the peers' times are their whole
// runs, process start included, as a hot-key daemon would start them. Then
// the time from launching
// the program to its main window mapped (no wizard, no network). Each figure
// is the median of its rounds; the ratios are ours / the peer's.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/DimentionsForm.h"
#include "app/MainForm.h"
#include "app/OptionsForm.h"
#include "app/PopupForm.h"
#include "app/WizardForm.h"
#include "bench_keyboard.h"
#include "bench_root_picture.h"
#include "capture/ZOVCapture.h"
#include "imaging/core/ieinit.h"
#include "platform/base/Registry.h"
#include "propstorage/PropStorage.h"

namespace {

constexpr int Rounds = 9;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void WaitEvents(int Milliseconds)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Milliseconds from the press of Ctrl+Alt+2's last key to File, the
// program's loop running.
double HotKeyToFile(TBenchKeyboard& Keyboard, const QString& File)
{
    QFile::remove(File);
    Keyboard.HoldCtrlAlt();
    QElapsedTimer t;
    t.start();
    Keyboard.PressDigit(2);
    Keyboard.ReleaseAll(2);
    while (!QFile::exists(File)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (t.elapsed() > 20000) {
            std::fprintf(stderr, "no file after the hot key: %s\n", qPrintable(File));
            std::exit(1);
        }
    }
    return t.nsecsElapsed() / 1e6;
}

double Command(const QString& Program, const QStringList& Args)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(Program, Args);
    p.waitForFinished(60000);
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(Program));
        std::exit(1);
    }
    return t.nsecsElapsed() / 1e6;
}

void StoreOptions(const QString& Folder, int Format, bool StartMinimized)
{
    {
        TFormOptions f;
        f.cbStartMinimized->setChecked(StartMinimized);
        f.cbSaveCaptured->setChecked(true);
        f.eDefaultFolder->setText(Folder);
        f.cbSaveFileName->setCurrentIndex(3);
        f.cbFileFormat->setCurrentIndex(Format);
        f.PropStorage->SaveProperties();
    }
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    reg.OpenKey(WizardKey, true);
}

bool MainWindowMapped()
{
    QProcess p;
    p.start("xdotool", {"search", "--onlyvisible", "--name", "^Dolmarin Capture$"});
    p.waitForFinished(5000);
    return p.exitCode() == 0 && !p.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    ::setenv("DOLMARIN_CONFIG_DIR", qPrintable(dir.path() + "/cfg"), 1);
    ::setenv("XDG_CONFIG_HOME", qPrintable(dir.path() + "/xdg"), 1);
    ::setenv("XDG_RUNTIME_DIR", qPrintable(dir.path()), 1);
    ::setenv("DOLMARIN_UPDATE_SERVER", "https://dolmarin-capture.invalid", 1);
    QApplication app(argc, argv);
    IEInitialize();
    TBenchRootPicture rootPicture;
    QString shots = dir.path() + "/shots";
    QDir().mkpath(shots);

    StoreOptions(shots, 5, true);
    FormMain = new TFormMain();
    FormDimentions = new TFormDimentions(FormMain);
    FormOptions = new TFormOptions();
    FormOptions->FormCreate(FormMain, FormMain->HotKeyAtom.data());
    FormPopup = new TFormPopup(FormMain);
    FormMain->ZOVScreenCapture->SetDelay(0);
    WaitEvents(1000);

    TBenchKeyboard keyboard;
    std::vector<double> ours, peer;
    // PNG: the counter names the file after the children open, one each.
    for (int r = 0; r < Rounds; r++) {
        ours.push_back(HotKeyToFile(keyboard, shots + "/" + QString::number(FormMain->MDIChildCount() + 1) + ".png"));
        WaitEvents(200);
        peer.push_back(Command("scrot", {"-o", dir.path() + "/scrot.png"}));
    }
    double pngOurs = Median(ours), pngPeer = Median(peer);
    FormOptions->cbFileFormat->setCurrentIndex(1);
    ours.clear();
    peer.clear();
    for (int r = 0; r < Rounds; r++) {
        ours.push_back(HotKeyToFile(keyboard, shots + "/" + QString::number(FormMain->MDIChildCount() + 1) + ".gif"));
        WaitEvents(200);
        peer.push_back(Command("/usr/bin/import", {"-window", "root", dir.path() + "/import.gif"}));
    }
    double gifOurs = Median(ours), gifPeer = Median(peer);
    delete FormPopup;
    delete FormOptions;
    delete FormMain;
    FormPopup = nullptr;
    FormOptions = nullptr;
    FormMain = nullptr;

    std::vector<double> launch;
#ifdef DC_PROGRAM
    StoreOptions(shots, 5, false);
    for (int r = 0; r < 5; r++) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(DC_PROGRAM, {});
        while (!MainWindowMapped() && t.elapsed() < 30000)
            QThread::msleep(5);
        launch.push_back(t.nsecsElapsed() / 1e6);
        p.terminate();
        p.waitForFinished(10000);
    }
#endif
    std::printf("hot key to saved PNG: ours %.1f ms, scrot %.1f ms, ratio %.2f\n", pngOurs, pngPeer, pngOurs / pngPeer);
    std::printf("hot key to saved GIF: ours %.1f ms, import %.1f ms, ratio %.2f\n", gifOurs, gifPeer, gifOurs / gifPeer);
    if (!launch.empty())
        std::printf("launch to main window mapped: %.1f ms\n", Median(launch));
    return 0;
}
