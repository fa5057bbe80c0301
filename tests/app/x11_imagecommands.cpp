// The image commands in the program's main window on the X session, driven
// by real keys and mouse through xdotool: a selection dragged with the mouse
// and copied where another program (xclip) reads it, another program's
// picture pasted, cut, crop, undo and redo through the menus, the tool bar
// and the shortcuts, and the question before unsaved work closes.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStyle>
#include <QStyleOption>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <functional>

#include "ChildPixels.h"
#include "app/ChildForm.h"
#include "app/MainForm.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_registry.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/view/vivezuzview.h"
#include "platform/gui/Graphics.h"

namespace {

// Runs a tool to its end while this process keeps serving its windows (the
// tool may talk to them through the X server); its standard output.
QByteArray RunTool(const QString& Program, const QStringList& Args, const QByteArray& Input = {})
{
    QProcess p;
    p.start(Program, Args);
    if (!Input.isEmpty()) {
        p.write(Input);
        p.closeWriteChannel();
    }
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        p.waitForFinished(10);
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    }
    return p.readAllStandardOutput();
}

void Xdo(const QStringList& Args)
{
    RunTool("xdotool", Args);
}

// Serves the windows until Done holds; false after Ms.
bool PumpUntil(const std::function<bool()>& Done, int Ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!Done()) {
        if (t.elapsed() > Ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void Pump(int Ms)
{
    QElapsedTimer t;
    t.start();
    PumpUntil([&] { return t.elapsed() >= Ms; }, Ms + 1000);
}

// Another program's reading of the first page or frame of File.
QImage ReadWithImageMagick(const QString& File)
{
    const QStringList size =
        QString::fromLocal8Bit(RunTool("/usr/bin/identify", {"-format", "%w %h\\n", File + "[0]"})).split(' ');
    if (size.size() < 2)
        return {};
    const int w = size[0].toInt(), h = size[1].trimmed().toInt();
    const QByteArray rgb = RunTool("/usr/bin/convert", {File + "[0]", "-depth", "8", "rgb:-"});
    if (w <= 0 || h <= 0 || rgb.size() != qsizetype(w) * h * 3)
        return {};
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const auto* p = reinterpret_cast<const uint8_t*>(rgb.constData()) + (qsizetype(y) * w + x) * 3;
            img.setPixel(x, y, qRgb(p[0], p[1], p[2]));
        }
    return img;
}

// The mean difference of two pictures of one size, in levels.
double MeanDifference(const QImage& A, const QImage& B)
{
    if (A.size() != B.size() || A.isNull())
        return 1e9;
    double sum = 0;
    for (int y = 0; y < A.height(); y++)
        for (int x = 0; x < A.width(); x++) {
            const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    return sum / (3.0 * A.width() * A.height());
}

class ImageCommandsX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { IEInitialize(); }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Main = std::make_unique<TFormMain>();
        FormMain = Main.get();
        Main->ShowMessage = [this](const std::string& Text) { Messages.push_back(Text); };
        Main->show();
        ASSERT_TRUE(PumpUntil([this] { return Main->isActiveWindow(); }));
    }
    void TearDown() override
    {
        // Nothing left to ask about, and the clipboard taken back from xclip
        // so that it ends.
        for (QMdiSubWindow* w : Main->MdiArea->subWindowList())
            qobject_cast<TMDIChild*>(w)->Modified = false;
        QApplication::clipboard()->setText("done");
        // Nor owned by this process, which stops serving it when other tests
        // wait for the program: the program's clipboard queries would stall.
        QApplication::clipboard()->clear();
        Main.reset();
        FormMain = nullptr;
        Pump(100);
        if (Owner > 0 && ::kill(pid_t(Owner), 0) == 0) {
            Pump(1000);
            ::kill(pid_t(Owner), SIGTERM);
        }
    }

    // A child showing a picture of W x H with distinct pixels, as a capture.
    TMDIChild* Picture(bool Maximized = true, int W = 60, int H = 40)
    {
        TMDIChild* c = Main->CreateMDIChild("Capture Desktop");
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(W, H);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                auto* p = static_cast<uint8_t*>(b.ScanLine(y)) + 3 * x;
                p[0] = uint8_t(y * 6);
                p[1] = uint8_t(x * 4);
                p[2] = uint8_t(255 - x * 2 - y);
            }
        c->AssignPicture(b);
        if (Maximized)
            c->showMaximized();
        Main->UpdateActionStates();
        Pump(200);
        return c;
    }
    std::string Window() const { return std::to_string(Main->winId()); }
    // Real keys to the main window.
    void Keys(const char* K)
    {
        if (!Main->isActiveWindow())
            Xdo({"windowactivate", "--sync", QString::fromStdString(Window())});
        Xdo({"key", "--clearmodifiers", K});
        Pump(150);
    }
    // A click on the screen point of Widget's point P.
    void Click(QWidget* Widget, QPoint P)
    {
        // (--sync would wait for ever when the pointer is already there.)
        const QPoint g = Widget->mapToGlobal(P);
        Xdo({"mousemove", QString::number(g.x()), QString::number(g.y())});
        Pump(50);
        Xdo({"click", "1"});
        Pump(150);
    }
    // Opens a menu by its key and clicks A in it.
    void MenuClick(const char* MenuKey, QAction* A)
    {
        QMenu* menu = nullptr;
        for (QObject* o : A->associatedObjects())
            if (auto* m = qobject_cast<QMenu*>(o); m && m != Main->TrayPopupMenu)
                menu = m;
        ASSERT_NE(menu, nullptr);
        Keys(MenuKey);
        ASSERT_TRUE(PumpUntil([menu] { return menu->isVisible(); }));
        Click(menu, menu->actionGeometry(A).center());
    }
    // A click on the close box in the child's title bar.
    void ClickCloseBox(TMDIChild* C)
    {
        QStyleOptionTitleBar opt;
        opt.initFrom(C);
        opt.titleBarFlags = C->windowFlags();
        opt.titleBarState = int(C->windowState());
        opt.subControls = QStyle::SC_TitleBarCloseButton;
        opt.rect = QRect(0, 0, C->width(), C->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, C));
        const QRect box = C->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarCloseButton, C);
        Click(C, box.center());
    }
    void ClickTool(QAction* A)
    {
        QWidget* b = Main->ToolBar->widgetForAction(A);
        ASSERT_NE(b, nullptr);
        Click(b, b->rect().center());
    }
    // A mouse drag over the view from bitmap point A to bitmap point B.
    void Drag(TMDIChild* C, QPoint A, QPoint B)
    {
        TVivezUzView* v = C->VivezUzView;
        const QPoint a = v->mapToGlobal(QPoint(v->XBmp2Scr(A.x()), v->YBmp2Scr(A.y())));
        const QPoint b = v->mapToGlobal(QPoint(v->XBmp2Scr(B.x()), v->YBmp2Scr(B.y())));
        Xdo({"mousemove", "--sync", QString::number(a.x()), QString::number(a.y())});
        Xdo({"mousedown", "1"});
        Pump(50);
        for (int i = 1; i <= 4; i++) {
            const QPoint m = a + (b - a) * i / 4;
            Xdo({"mousemove", "--sync", QString::number(m.x()), QString::number(m.y())});
            Pump(30);
        }
        Xdo({"mouseup", "1"});
        Pump(200);
    }
    static QRect Selection(TMDIChild* C)
    {
        TVivezUzView* v = C->VivezUzView;
        return QRect(QPoint(v->GetSelX1(), v->GetSelY1()), QPoint(v->GetSelX2(), v->GetSelY2()));
    }
    // Answers the next question box with real keys, from inside its modal run.
    void AnswerNextBox(const char* K)
    {
        auto* timer = new QTimer(Main.get());
        timer->setInterval(100);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, K] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isActiveWindow())
                return;
            timer->stop();
            timer->deleteLater();
            QProcess::startDetached("xdotool", {"key", "--clearmodifiers", K});
        });
        timer->start();
    }

    QTemporaryDir Dir;
    std::unique_ptr<TFormMain> Main;
    std::vector<std::string> Messages;
    qint64 Owner = 0; // the xclip left serving the clipboard
};

} // namespace

TEST_F(ImageCommandsX11, CopiedSelectionIsReadByAnotherProgram)
{
    TMDIChild* c = Picture();
    const QImage original = ChildPixels(c);
    Drag(c, QPoint(10, 8), QPoint(35, 30));
    ASSERT_TRUE(c->VivezUzView->Selected());
    const QRect sel = Selection(c);
    ASSERT_GT(sel.width(), 10);
    Keys("ctrl+c");
    const QImage read = QImage::fromData(RunTool("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}));
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), original.copy(sel));
}

TEST_F(ImageCommandsX11, AnotherProgramsPictureIsPastedIntoANewChild)
{
    QImage img(23, 17, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++)
            img.setPixel(x, y, qRgb(x * 11, y * 15, 99));
    const QString file = Dir.path() + "/in.png";
    ASSERT_TRUE(img.save(file));
    // xclip stays as the clipboard's owner until the clipboard is taken back.
    QProcess xclip;
    xclip.setProgram("xclip");
    xclip.setArguments({"-selection", "clipboard", "-t", "image/png", "-i", file});
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.setStandardErrorFile(QProcess::nullDevice());
    ASSERT_TRUE(xclip.startDetached(&Owner));
    ASSERT_TRUE(PumpUntil([this] {
        Main->UpdateActionStates();
        return Main->aPaste->isEnabled();
    }));
    Keys("ctrl+v");
    ASSERT_TRUE(PumpUntil([this] { return Main->MDIChildCount() == 1; }));
    TMDIChild* c = Main->ActiveMDIChild();
    EXPECT_EQ(c->Caption(), "Untitled");
    EXPECT_EQ(ChildPixels(c), img);
}

TEST_F(ImageCommandsX11, CutCropUndoRedoByMenuToolBarAndKeys)
{
    TMDIChild* c = Picture();
    const QImage original = ChildPixels(c);
    // Cut by its key, undone from the Edit menu, redone by its key.
    Drag(c, QPoint(5, 5), QPoint(25, 20));
    const QRect sel = Selection(c);
    ASSERT_GT(sel.width(), 5);
    Keys("ctrl+x");
    const QImage cut = ChildPixels(c);
    EXPECT_EQ(cut.size(), original.size());
    EXPECT_NE(cut.copy(sel), original.copy(sel));
    EXPECT_EQ(cut.pixel(sel.left(), sel.top()), cut.pixel(sel.right(), sel.bottom()));
    EXPECT_EQ(cut.copy(0, sel.bottom() + 1, 60, 40 - sel.bottom() - 1),
              original.copy(0, sel.bottom() + 1, 60, 40 - sel.bottom() - 1));
    MenuClick("alt+e", Main->aUndo);
    EXPECT_EQ(ChildPixels(c), original);
    Keys("ctrl+y");
    EXPECT_EQ(ChildPixels(c), cut);
    // Undone by its key; crop from the tool bar, undone by the key, redone
    // from the menu.
    Keys("ctrl+z");
    EXPECT_EQ(ChildPixels(c), original);
    Drag(c, QPoint(12, 6), QPoint(48, 33));
    const QRect crop = Selection(c);
    ASSERT_GT(crop.width(), 10);
    ClickTool(Main->aCrop);
    EXPECT_EQ(ChildPixels(c), original.copy(crop));
    Keys("ctrl+z");
    EXPECT_EQ(ChildPixels(c), original);
    MenuClick("alt+e", Main->aRedo);
    EXPECT_EQ(ChildPixels(c), original.copy(crop));
    // Cut from the tool bar and crop by its key on the cropped picture.
    const QImage cropped = ChildPixels(c);
    Drag(c, QPoint(2, 2), QPoint(12, 10));
    const QRect sel2 = Selection(c);
    ClickTool(Main->aCut);
    EXPECT_NE(ChildPixels(c).copy(sel2), cropped.copy(sel2));
    const QImage cut2 = ChildPixels(c);
    Drag(c, QPoint(1, 1), QPoint(20, 15));
    const QRect crop2 = Selection(c);
    Keys("ctrl+p");
    EXPECT_EQ(ChildPixels(c), cut2.copy(crop2));
    EXPECT_TRUE(Messages.empty());
}

TEST_F(ImageCommandsX11, ClosingUnsavedWorkAsksAndCancelKeepsIt)
{
    TMDIChild* first = Picture(false);
    TMDIChild* second = Picture(false);
    first->setGeometry(0, 0, 300, 200);
    second->setGeometry(320, 0, 300, 200);
    Pump(200);
    // File > Close answered Cancel: both stay.
    AnswerNextBox("Escape");
    MenuClick("alt+f", Main->aClose);
    ASSERT_TRUE(PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    Pump(200);
    EXPECT_EQ(Main->MDIChildCount(), 2);
    // Exit answered Cancel: the program and its children stay.
    AnswerNextBox("Escape");
    MenuClick("alt+f", Main->aExit);
    ASSERT_TRUE(PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    Pump(200);
    EXPECT_EQ(Main->MDIChildCount(), 2);
    EXPECT_TRUE(Main->isVisible());
    // The close box answered No: it closes without a file.
    AnswerNextBox("alt+n");
    ClickCloseBox(second);
    ASSERT_TRUE(PumpUntil([this] { return Main->MDIChildCount() == 1; }));
    EXPECT_EQ(Main->ActiveMDIChild(), first);
    EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files).isEmpty());
}

// The file dialogs are the component's; here they answer with a name as the
// user would choose it, and the commands run from the File menu.
TEST_F(ImageCommandsX11, OpenAndSaveAsThroughTheFileMenu)
{
    TIEIODialogs saved = IEIODialogs();
    std::string answer;
    int32_t filterIndex = -1;
    IEIODialogs().FileDialog = [&](TVivezUzIO&, bool, const std::string&, const std::string&, bool, int32_t Index,
                                   const std::string&) {
        filterIndex = Index;
        return answer;
    };
    const QString d = Dir.path();
    RunTool("/usr/bin/convert", {"-size", "40x30", "gradient:red-blue", "-depth", "8", d + "/one.png"});
    RunTool("/usr/bin/convert", {"-size", "40x30", "gradient:green-yellow", "-size", "40x30", "xc:navy", "-depth", "8",
                                 d + "/pages.tif"});
    RunTool("/usr/bin/convert", {"-delay", "20", "-size", "40x30", "xc:orange", "xc:purple", d + "/anim.gif"});
    for (const char* name : {"one.png", "pages.tif", "anim.gif"}) {
        SCOPED_TRACE(name);
        answer = (d + "/" + name).toStdString();
        MenuClick("alt+f", Main->aOpen);
        ASSERT_TRUE(PumpUntil([&] { return Main->ActiveMDIChild() && Main->ActiveMDIChild()->Caption() == answer; }));
        EXPECT_EQ(ChildPixels(Main->ActiveMDIChild()), ReadWithImageMagick(d + "/" + name));
    }
    EXPECT_TRUE(Messages.empty());
    // A corrupt file: the error, and no child.
    const int children = Main->MDIChildCount();
    QFile bad(d + "/bad.png");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\x89PNG\r\n\x1a\n garbage");
    bad.close();
    answer = (d + "/bad.png").toStdString();
    MenuClick("alt+f", Main->aOpen);
    Pump(300);
    EXPECT_EQ(Main->MDIChildCount(), children);
    ASSERT_EQ(Messages.size(), 1u);
    Messages.clear();

    // Save As of a capture into every format the library writes, each file
    // read by another program.
    TMDIChild* c = Picture();
    const QImage pixels = ChildPixels(c);
    int formats = 0;
    for (int32_t i = 0; i < IEFileFormatCount(); i++) {
        const TIEFileFormatInfo* f = IEFileFormatByIndex(i);
        const QString ext = QString::fromStdString(f->Extensions).section(';', 0, 0).toLower();
        if (!f->WriteFunction || ext.isEmpty())
            continue;
        SCOPED_TRACE(ext.toStdString());
        const QString file = d + "/saved." + ext;
        answer = file.toStdString();
        Main->MdiArea->setActiveSubWindow(c);
        MenuClick("alt+f", Main->aSaveAs);
        ASSERT_TRUE(PumpUntil([&] { return QFile::exists(file); })) << Messages.size();
        EXPECT_EQ(c->Caption(), answer);
        formats++;
        if (ext == "ps" || ext == "pdf") {
            const QString page = d + "/page";
            if (ext == "pdf") {
                RunTool("pdftoppm", {"-r", "72", "-singlefile", "-png", file, page});
            } else {
                RunTool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r72",
                               "-sOutputFile=" + page + ".png", file});
            }
            EXPECT_FALSE(QImage(page + ".png").isNull());
            QFile::remove(page + ".png");
            continue;
        }
        const QImage other = ReadWithImageMagick(file);
        if (other.isNull())
            continue; // a format the other reader does not know (raw pixels)
        if (ext == "jpg") {
            EXPECT_LT(MeanDifference(other, pixels), 3.0);
        } else if (ext == "tif" || ext == "png" || ext == "bmp" || ext == "pcx" || ext == "tga" || ext == "ppm") {
            EXPECT_EQ(other, pixels);
        }
        // Whatever the format reduced, our own reading of the file agrees.
        TMDIChild* back = Main->CreateMDIChild(answer);
        ASSERT_TRUE(back->LoadError.empty()) << back->LoadError;
        if (ext != "jpg" && ext != "jp2" && ext != "j2k") {
            EXPECT_EQ(ChildPixels(back), other);
        }
        back->close();
        Pump(50);
    }
    EXPECT_GE(formats, 8);
    // The options' format is preselected.
    EXPECT_EQ(filterIndex, TFormMain::SaveAsFilterIndex(ReadCaptureOptions().FileFormat));
    EXPECT_TRUE(Messages.empty());
    IEIODialogs() = saved;
}
