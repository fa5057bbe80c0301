// The program on the X session: the single instance, and captures saved by
// the hot key in each output format, checked against ImageMagick's picture
// of the same screen; the capture road in-process for the child's caption
// and its view's pixels; the help page handed to the desktop's opener.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QElapsedTimer>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <memory>

#include "app/ChildForm.h"
#include "app/DimentionsForm.h"
#include "app/MainForm.h"
#include "app/MainFormLinks.h"
#include "app/OptionsForm.h"
#include "app/PopupForm.h"
#include "app/WizardForm.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/NamedMutex.h"
#include "platform/base/Registry.h"
#include "propstorage/PropStorage.h"
#include "tests/platform/PrintedJobs.h"

namespace {

std::string RunTool(const QString& Program, const QStringList& Args)
{
    QProcess p;
    p.start(Program, Args);
    p.waitForFinished(60000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().toStdString();
}

// Waits until some process holds a lock on the file at Path (as the kernel's
// lock table lists it); false after Ms.
bool WaitLockHeld(const std::string& Path, int Ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms) {
        struct stat st {};
        if (::stat(Path.c_str(), &st) == 0) {
            // "1: FLOCK  ADVISORY  WRITE 1234 00:2a:5678 0 EOF"
            const std::string id = ":" + std::to_string(st.st_ino) + " ";
            std::ifstream locks("/proc/locks");
            for (std::string line; std::getline(locks, line);)
                if (line.find(" FLOCK ") != std::string::npos && line.find(id) != std::string::npos)
                    return true;
        }
        QThread::msleep(50);
    }
    return false;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Save = Dir.path() + "/shots";
        QDir().mkpath(Save);
        QDir().mkpath(Dir.path() + "/rt");
        QFile::setPermissions(Dir.path() + "/rt", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner);
        for (const char* v : {"DOLMARIN_CONFIG_DIR", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            Saved.push_back({v, std::getenv(v) ? std::getenv(v) : ""});
        ::setenv("DOLMARIN_CONFIG_DIR", (Dir.path() + "/cfg").toLocal8Bit().constData(), 1);
        ::setenv("XDG_CONFIG_HOME", (Dir.path() + "/xdg").toLocal8Bit().constData(), 1);
        ::setenv("XDG_RUNTIME_DIR", (Dir.path() + "/rt").toLocal8Bit().constData(), 1);
        // Root windows of few colours, so that the 8-bit formats keep them:
        // a fractal for the lossless formats, a smooth gradient for JPEG.
        Fractal = Dir.path() + "/fractal.png";
        RunTool("/usr/bin/convert",
                {"-size", "1920x1080", "-seed", "7", "plasma:fractal", "-colors", "64", "+dither", Fractal});
        Gradient = Dir.path() + "/gradient.png";
        RunTool("/usr/bin/convert", {"-size", "1920x1080", "gradient:navy-gold", "-colors", "64", "+dither", Gradient});
        SetRoot(Fractal);
    }
    static void SetRoot(const QString& Picture) { RunTool("/usr/bin/display", {"-window", "root", Picture}); }
    void TearDown() override
    {
        for (QProcess* p : Programs) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(5000);
            delete p;
        }
        // Other tests expect the bare black root window.
        QString black = Dir.path() + "/black.png";
        RunTool("/usr/bin/convert", {"-size", "8x8", "xc:black", black});
        SetRoot(black);
        for (auto& [name, value] : Saved) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
    }

    // Stored options as the options dialog saves them, and the wizard's key.
    void StoreOptions(const std::function<void(TFormOptions&)>& Set)
    {
        {
            TFormOptions f;
            f.cbStartMinimized->setChecked(true);
            f.cbSaveCaptured->setChecked(true);
            f.eDefaultFolder->setText(Save);
            f.cbSaveFileName->setCurrentIndex(3);
            Set(f);
            f.PropStorage->SaveProperties();
        }
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(WizardKey, true));
    }
    QProcess* Start()
    {
        auto* p = new QProcess();
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(DC_PROGRAM, {});
        EXPECT_TRUE(p->waitForStarted(10000));
        Programs.push_back(p);
        return p;
    }
    void Stop(QProcess* P)
    {
        P->terminate();
        P->waitForFinished(10000);
    }
    // Presses Keys until File appears (the program needs a moment before
    // its hot keys are grabbed).
    bool PressUntil(const char* Keys, const QString& File)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            RunTool("xdotool", {"key", Keys});
            for (int i = 0; i < 30; i++) {
                if (QFile::exists(File)) {
                    QThread::msleep(300);
                    return true;
                }
                QThread::msleep(100);
            }
        }
        return false;
    }
    // The tray strip at the bottom right (the session's trayer, 120 x 24)
    // shows the program's own icon, which may be redrawn while it captures:
    // a copy with that strip blacked out.
    static QString WithoutTray(const QString& File, const QString& Out)
    {
        QProcess p;
        p.start("/usr/bin/convert", {File, "-fill", "black", "-draw", "rectangle 1800,1056 1919,1079", Out});
        p.waitForFinished(60000);
        return Out;
    }

    // ImageMagick's comparison of two pictures without the tray strip:
    // differing pixels (AE) or the mean absolute difference in levels (MAE).
    static double Compare(const char* Metric, const QString& A0, const QString& B0)
    {
        // Both copies go beside the reference, out of the save folder.
        const QString A = WithoutTray(A0, A0 + ".a.png"), B = WithoutTray(B0, A0 + ".b.png");
        QProcess p;
        p.start("/usr/bin/compare", {"-metric", Metric, A, B, "null:"});
        p.waitForFinished(60000);
        QString out = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        if (std::string(Metric) == "MAE") // "<quantum> (<normalised>)": in 8-bit levels
            return out.section('(', 1).section(')', 0, 0).toDouble() * 255.0;
        return out.section(' ', 0, 0).toDouble();
    }

    QTemporaryDir Dir;
    QString Save;
    QString Fractal;
    QString Gradient;
    std::vector<QProcess*> Programs;
    std::vector<std::pair<std::string, std::string>> Saved;
};

} // namespace

TEST_F(ProgramTest, SecondStartBringsTheFirstForwardAndExits)
{
    // The first starts hidden in the tray.
    StoreOptions([](TFormOptions&) {});
    QProcess* first = Start();
    // The first holds the single-instance lock once it is up: looked up in
    // the kernel's lock table, as a probe of our own would take the lock.
    ASSERT_TRUE(WaitLockHeld(MutexLockPath("some_big_big_unique_mutex_name"), 30000))
        << "the first instance did not take its lock";
    ASSERT_EQ(first->state(), QProcess::Running);
    // The second ends by itself, without waiting for anything.
    QProcess second;
    second.start(DC_PROGRAM, {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The first comes forward (a bound for a slow, loaded machine).
    QElapsedTimer shown;
    shown.start();
    while (RunTool("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^Dolmarin Capture$"}).empty() &&
           shown.elapsed() < 60000)
        QThread::msleep(100);
    EXPECT_LT(shown.elapsed(), 60000) << "the running program stayed hidden";
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ProgramTest, HotKeyCaptureIsSavedInEachFormatWithTheScreensPixels)
{
    const char* const Extensions[7] = {".tif", ".gif", ".jpg", ".pcx", ".bmp", ".png", ".tga"};
    for (int format = 0; format < 7; format++) {
        SCOPED_TRACE(Extensions[format]);
        StoreOptions([format](TFormOptions& f) { f.cbFileFormat->setCurrentIndex(format); });
        SetRoot(format == 2 ? Gradient : Fractal);
        QProcess* p = Start();
        QThread::msleep(1500);
        // The program waits in the tray: the screen stays as it is.
        QString reference = Dir.path() + "/reference.png";
        RunTool("/usr/bin/import", {"-window", "root", reference});
        ASSERT_LE(QString::fromStdString(RunTool("/usr/bin/identify", {"-format", "%k", reference})).toInt(), 256);
        QString file = Save + "/1" + Extensions[format];
        ASSERT_TRUE(PressUntil("ctrl+alt+2", file));
        Stop(p);
        if (format == 2)
            EXPECT_LT(Compare("MAE", reference, file), 3.0);
        else
            EXPECT_EQ(Compare("AE", reference, file), 0.0);
    }
    // A second capture of the same name, after a restart: the first file stays.
    QString first = Save + "/1.png";
    QByteArray before;
    {
        QFile f(first);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        before = f.readAll();
    }
    StoreOptions([](TFormOptions& f) { f.cbFileFormat->setCurrentIndex(5); });
    QProcess* p = Start();
    ASSERT_TRUE(PressUntil("ctrl+alt+2", Save + "/1-2.png"));
    Stop(p);
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(ProgramTest, PrintedCaptureArrivesAsAPdfPageFittedAndCentred)
{
    // The queue names a job after its title and may never have printed here:
    // its folder comes with the first job.
    const std::filesystem::path out = CupsPdfFolder();
    const auto ours = [](const std::string& Name) {
        return Name.find("Speed_Capture_Desktop") != std::string::npos ||
               Name.find("Speed Capture Desktop") != std::string::npos;
    };
    RemovePrintedJobs(out, ours);
    QString red = Dir.path() + "/red.png";
    RunTool("/usr/bin/convert", {"-size", "8x8", "xc:red", red});
    SetRoot(red);
    StoreOptions([](TFormOptions& f) {
        f.cbSaveCaptured->setChecked(false);
        f.cbPrintCaptured->setChecked(true);
        f.cbSize->setCurrentIndex(1);         // fit to page
        f.cbHorizontalPos->setCurrentIndex(1); // centred
        f.cbVerticalPos->setCurrentIndex(0);   // top
    });
    QProcess* p = Start();
    // The program needs a moment before its hot keys are grabbed: the key
    // again every five seconds until a job comes.
    QElapsedTimer t;
    t.start();
    qint64 pressed = -5000;
    const QString pdf = QString::fromStdString(WaitForPrintedJob(out, ours, 60000, [&] {
                                                   if (t.elapsed() - pressed >= 5000) {
                                                       pressed = t.elapsed();
                                                       RunTool("xdotool", {"key", "ctrl+alt+2"});
                                                   }
                                               }).string());
    Stop(p);
    ASSERT_FALSE(pdf.isEmpty()) << "no job in " << out << " within a minute";
    QString page = Dir.path() + "/page";
    RunTool("pdftoppm", {"-r", "30", "-singlefile", "-png", pdf, page});
    QImage img(page + ".png");
    ASSERT_FALSE(img.isNull());
    QRect box;
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++) {
            QRgb c = img.pixel(x, y);
            if (qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60)
                box = box.united(QRect(x, y, 1, 1));
        }
    ASSERT_FALSE(box.isEmpty());
    // Fitted to the printable width, centred across, at the top, 16:9.
    EXPECT_GT(box.width(), img.width() * 8 / 10);
    EXPECT_NEAR(box.left(), img.width() - 1 - box.right(), 3);
    EXPECT_LT(box.top(), img.height() / 8);
    EXPECT_NEAR(double(box.width()) / box.height(), 1920.0 / 1080.0, 0.1);
    RemovePrintedJobs(out, ours);
}

TEST_F(ProgramTest, CaptureRoadInProcessShowsTheScreenInTheSavedChild)
{
    IEInitialize();
    StoreOptions([](TFormOptions& f) { f.cbFileFormat->setCurrentIndex(5); });
    FormMain = new TFormMain();
    FormDimentions = new TFormDimentions(FormMain);
    FormOptions = new TFormOptions();
    FormOptions->FormCreate(FormMain, FormMain->HotKeyAtom.data());
    FormPopup = new TFormPopup(FormMain);
    // The tray icon settles in the tray host before the screen is taken.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QString reference = Dir.path() + "/reference.png";
    RunTool("/usr/bin/import", {"-window", "root", reference});
    QString file = Save + "/1.png";
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(file) && t.elapsed() < 20000) {
        if (t.elapsed() % 3000 < 20)
            RunTool("xdotool", {"key", "ctrl+alt+2"});
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    ASSERT_TRUE(QFile::exists(file));
    ASSERT_EQ(FormMain->MDIChildCount(), 1);
    TMDIChild* child = FormMain->ActiveMDIChild();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Caption(), file.toStdString());
    EXPECT_EQ(FormMain->StatusText->text().toStdString(), " Height : 1080 pixels Width : 1920 pixels");
    TIEBitmap* b = child->VivezUzView->GetIEBitmap();
    QImage ref(reference);
    ASSERT_EQ(b->GetWidth(), ref.width());
    ASSERT_EQ(b->GetHeight(), ref.height());
    int64_t differing = 0;
    for (int y = 0; y < ref.height(); y++)
        for (int x = 0; x < ref.width(); x++) {
            TRGB* px = b->GetPPixels_ie24RGB(x, y);
            QRgb r = ref.pixel(x, y);
            if (px->r != qRed(r) || px->g != qGreen(r) || px->b != qBlue(r))
                differing++;
        }
    EXPECT_EQ(differing, 0);
    delete FormPopup;
    FormPopup = nullptr;
    delete FormOptions;
    FormOptions = nullptr;
    delete FormMain;
    FormMain = nullptr;
    FormDimentions = nullptr;
}

// The help command writes the help page out of the program and hands it to
// the desktop's opener, here a stand-in on the PATH that records its
// argument.
TEST(ProgramHelp, HelpOpensTheHelpPage)
{
    QTemporaryDir dir;
    const QString record = dir.path() + "/opened";
    {
        QFile opener(dir.path() + "/xdg-open");
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + record + ".part' && mv '" + record + ".part' '" + record +
                      "'\n")
                         .toUtf8());
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH"), cache = qgetenv("XDG_CACHE_HOME");
    qputenv("PATH", dir.path().toUtf8() + ":" + path);
    qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
    OpenHelpContents();
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(record) && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    qputenv("PATH", path);
    if (cache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", cache);

    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly)) << "the opener was not started";
    const QUrl url(QString::fromUtf8(opened.readAll()));
    ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    const QString page = url.toLocalFile();
    EXPECT_TRUE(page.startsWith(dir.path() + "/cache/")) << page.toStdString();
    EXPECT_TRUE(page.endsWith("/DOLMARINCAPTURE.html")) << page.toStdString();
    EXPECT_EQ(QFile::permissions(page) & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup |
                                          QFileDevice::WriteGroup),
              QFileDevice::Permissions());
    QFile html(page);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QByteArray text = html.readAll();
    EXPECT_TRUE(text.contains("<title>Dolmarin Capture Help</title>"));
    EXPECT_TRUE(text.contains("Capture Desktop"));
}
