// The image commands in the program's main window on the X session, driven
// by real keys and mouse through xdotool: a selection dragged with the mouse
// and copied where another program (xclip) reads it, another program's
// picture pasted, cut, crop, undo and redo through the menus, the tool bar
// and the shortcuts, the question before unsaved work closes, and opening and
// saving through the file dialogs, each file read by another program.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOption>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include <unistd.h>

#include "ChildPixels.h"
#include "app/ChildForm.h"
#include "app/MainForm.h"
#include "capture/ZOVCapture.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"
#include "imaging/dialogs/iefiledlg.h"
#include "imaging/dialogs/ieprnform.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_registry.h"
#include "imaging/multi/iemview.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/view/vivezuzview.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/GraphicsQt.h"
#include "platform/gui/Printers.h"
#include "tests/imaging/dialogs/FileDialogDrive.h"
#include "tests/platform/PrintedJobs.h"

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

    // Runs Script inside the next run of one of the main window's file
    // dialogs, once it is on screen.
    static void OnDialog(TOpenVivezUzDialog* D, std::function<void()> Script)
    {
        FileDialogDrive::OnShown(*D, PumpUntil, std::move(Script));
    }
    // Clicks the file's row in the running dialog's list.
    void ClickFile(QFileDialog* D, const QString& Name)
    {
        QWidget* viewport = nullptr;
        QPoint at;
        ASSERT_TRUE(FileDialogDrive::FileRowPoint(D, Name, PumpUntil, viewport, at)) << Name.toStdString();
        Click(viewport, at);
    }
    // Types Name over the running dialog's file name and presses Enter; the
    // dialog takes it.
    void EnterFileName(QFileDialog* D, const QString& Name)
    {
        auto* edit = D->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        Click(edit, QPoint(10, edit->height() / 2));
        Xdo({"key", "--clearmodifiers", "ctrl+a", "BackSpace"});
        Xdo({"type", "--delay", "15", Name});
        ASSERT_TRUE(PumpUntil([&] { return edit->text() == Name; }, 5000)) << edit->text().toStdString();
        Xdo({"key", "Return"});
        ASSERT_TRUE(PumpUntil([D] { return !D->isVisible(); }, 5000)) << "the dialog kept " << Name.toStdString();
    }
    // Picks entry Index (from 0) of the running dialog's file types from
    // their list with the mouse and keys.
    void ChooseFileType(QFileDialog* D, int Index)
    {
        auto* combo = D->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(combo, nullptr);
        Click(combo, combo->rect().center());
        ASSERT_TRUE(PumpUntil([combo] { return combo->view()->isVisible(); }, 5000));
        Xdo({"key", "Home"});
        if (Index > 0)
            Xdo({"key", "--repeat", QString::number(Index), "--delay", "20", "Down"});
        Xdo({"key", "Return"});
        ASSERT_TRUE(PumpUntil([combo, Index] { return combo->currentIndex() == Index && !combo->view()->isVisible(); },
                              5000))
            << combo->currentIndex();
    }
    // Pillow's reading of File (a GIF's first frame).
    static QImage ReadWithPillow(const QString& File)
    {
        const QByteArray png =
            RunTool("/usr/bin/python3", {"-c",
                                         "import sys\nfrom PIL import Image\n"
                                         "Image.open(sys.argv[1]).convert('RGB').save(sys.stdout.buffer, 'PNG')",
                                         File});
        return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
    }
    // The first page of a PostScript (Ghostscript) or PDF (pdftoppm) file of
    // PaperW x PaperH points, rendered at one pixel a point.
    QImage RenderPage(const QString& File, int PaperW, int PaperH)
    {
        const QString page = Dir.path() + "/page";
        if (File.endsWith(".pdf")) {
            RunTool("pdftoppm", {"-r", "72", "-singlefile", "-png", File, page});
        } else {
            RunTool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r72", "-dFIXEDMEDIA",
                           "-dDEVICEWIDTHPOINTS=" + QString::number(PaperW),
                           "-dDEVICEHEIGHTPOINTS=" + QString::number(PaperH), "-sOutputFile=" + page + ".png", File});
        }
        const QImage img(page + ".png");
        QFile::remove(page + ".png");
        return img.convertToFormat(QImage::Format_RGB32);
    }
    // The writers fit the picture to the paper at its top left corner: the
    // mean difference between Pixels and the centres of their cells there.
    static double PageDifference(const QImage& Page, const QImage& Pixels, int PaperW, int PaperH)
    {
        const double scale = std::min(double(PaperW) / Pixels.width(), double(PaperH) / Pixels.height());
        const double cellW = int(Pixels.width() * scale) / double(Pixels.width());
        const double cellH = int(Pixels.height() * scale) / double(Pixels.height());
        if (Page.width() < PaperW || Page.height() < PaperH)
            return 1e9;
        QImage cells(Pixels.size(), QImage::Format_RGB32);
        for (int y = 0; y < Pixels.height(); y++)
            for (int x = 0; x < Pixels.width(); x++)
                cells.setPixel(x, y, Page.pixel(int((x + 0.5) * cellW), int((y + 0.5) * cellH)));
        return MeanDifference(cells, Pixels);
    }
    // Our own reading of File, through a child of its own.
    QImage OpenedPixels(const QString& File)
    {
        TMDIChild* back = Main->CreateMDIChild(File.toStdString());
        EXPECT_TRUE(back->LoadError.empty()) << back->LoadError;
        const QImage img = ChildPixels(back);
        back->close();
        Pump(50);
        return img;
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

// File > Open through the open dialog: the file clicked in its list is
// previewed (a multi-frame file's frames in the panel's strip), and its name
// typed and entered opens a child showing it; a corrupt file shows the
// library's error and opens nothing.
TEST_F(ImageCommandsX11, OpenThroughTheDialogPreviewsAndOpensTheFile)
{
    const QString d = Dir.path();
    RunTool("/usr/bin/convert", {"-size", "40x30", "gradient:red-blue", "-depth", "8", d + "/one.png"});
    RunTool("/usr/bin/convert", {"-size", "40x30", "gradient:green-yellow", "-size", "40x30", "xc:navy", "-depth", "8",
                                 d + "/pages.tif"});
    RunTool("/usr/bin/convert", {"-delay", "20", "-size", "40x30", "xc:orange", "xc:purple", d + "/anim.gif"});
    QFile bad(d + "/bad.png");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\x89PNG\r\n\x1a\n garbage");
    bad.close();
    TOpenVivezUzDialog* dlg = Main->OpenVivezUzDialog;
    dlg->SetInitialDir(d.toStdString());
    const struct {
        const char* Name;
        int Frames;
    } files[] = {{"one.png", 1}, {"pages.tif", 2}, {"anim.gif", 2}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.Name);
        OnDialog(dlg, [&] {
            ClickFile(dlg->Dialog(), f.Name);
            if (f.Frames > 1) {
                EXPECT_TRUE(PumpUntil([&] {
                    return dlg->VivezUzMView->isVisible() && dlg->VivezUzMView->GetImageCount() == f.Frames;
                })) << dlg->VivezUzMView->GetImageCount();
            } else {
                EXPECT_TRUE(PumpUntil([&] {
                    return dlg->VivezUzView->isVisible() && dlg->VivezUzView->GetIEBitmap()->GetWidth() == 40;
                }));
            }
            EnterFileName(dlg->Dialog(), f.Name);
        });
        MenuClick("alt+f", Main->aOpen);
        const std::string path = (d + "/" + f.Name).toStdString();
        ASSERT_TRUE(PumpUntil([&] { return Main->ActiveMDIChild() && Main->ActiveMDIChild()->Caption() == path; }));
        EXPECT_EQ(ChildPixels(Main->ActiveMDIChild()), ReadWithImageMagick(d + "/" + f.Name));
    }
    EXPECT_TRUE(Messages.empty());
    const int children = Main->MDIChildCount();
    OnDialog(dlg, [&] { EnterFileName(dlg->Dialog(), "bad.png"); });
    MenuClick("alt+f", Main->aOpen);
    EXPECT_TRUE(PumpUntil([this] { return !Messages.empty(); }, 5000));
    Pump(200);
    EXPECT_EQ(Main->MDIChildCount(), children);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("bad.png"), std::string::npos) << Messages[0];
}

// Save As through the program's save dialog (the preview panel, no Advanced
// button) into every format the library writes, chosen once from the
// dialog's type list with a bare name typed and once by the typed extension;
// each file read by another program: exact where the format keeps every
// pixel, close for JPEG, equal to our own reading where the format reduces
// the picture (the colours of GIF, read by Pillow, and WBMP; the icon's
// size), and PostScript and PDF rendered by
// Ghostscript and pdftoppm with the picture where the writers place it.
TEST_F(ImageCommandsX11, SaveAsWritesEveryFormatByTypeAndByExtension)
{
    TMDIChild* c = Picture();
    const QImage pixels = ChildPixels(c);
    const QString d = Dir.path();
    TSaveVivezUzDialog* dlg = Main->SaveVivezUzDialog;
    dlg->SetInitialDir(d.toStdString());
    const int32_t preselected = TFormMain::SaveAsFilterIndex(ReadCaptureOptions().FileFormat);
    bool shown = false;
    OnDialog(dlg, [&] {
        shown = true;
        EXPECT_TRUE(dlg->PicturePanel->isVisible());
        EXPECT_TRUE(dlg->PreviewCheck->isVisible());
        EXPECT_FALSE(dlg->AdvancedButton->isVisible());
        if (preselected > 0) {
            EXPECT_EQ(dlg->Dialog()->findChild<QComboBox*>("fileTypeCombo")->currentIndex(), preselected - 1);
        }
        Xdo({"key", "Escape"});
    });
    MenuClick("alt+f", Main->aSaveAs);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(QDir(d).entryList(QDir::Files).isEmpty());

    enum TReader { Exact, Jpeg, Reduced, Page };
    const std::map<QString, TReader> readers = {
        {"tif", Exact},   {"pcx", Exact}, {"bmp", Exact},   {"png", Exact}, {"tga", Exact},
        {"pxm", Exact},   {"jp2", Exact}, {"j2k", Exact},   {"dcx", Exact}, {"jpg", Jpeg},
        {"gif", Reduced}, {"ico", Reduced}, {"wbmp", Reduced}, {"ps", Page},  {"pdf", Page},
    };
    int formats = 0;
    for (int32_t i = 0; i < IEFileFormatCount(); i++) {
        const TIEFileFormatInfo* f = IEFileFormatByIndex(i);
        const QString ext = QString::fromStdString(f->Extensions).section(';', 0, 0).toLower();
        if (!f->WriteFunction || ext.isEmpty())
            continue;
        formats++;
        const auto reader = readers.find(ext);
        if (reader == readers.end()) {
            ADD_FAILURE() << "no other reader for ." << ext.toStdString();
            continue;
        }
        for (const bool byType : {true, false}) {
            const QString name = (byType ? "type_" : "typed_") + ext;
            const QString file = d + "/" + name + "." + ext;
            SCOPED_TRACE(file.toStdString());
            Main->MdiArea->setActiveSubWindow(c);
            OnDialog(dlg, [&] {
                if (byType) {
                    int entry = 1;
                    while (!QString::fromStdString(IEFilterPatterns(dlg->Filter, entry)).split(';').contains("*." + ext))
                        ASSERT_LT(entry++, 100);
                    ChooseFileType(dlg->Dialog(), entry - 1);
                    EnterFileName(dlg->Dialog(), name);
                } else {
                    EnterFileName(dlg->Dialog(), name + "." + ext);
                }
            });
            MenuClick("alt+f", Main->aSaveAs);
            if (!PumpUntil([&] { return QFile::exists(file); }, 5000)) {
                ADD_FAILURE() << "not written; " << QDir(d).entryList(QDir::Files).join(' ').toStdString() << " "
                              << Messages.size();
                continue;
            }
            EXPECT_EQ(c->Caption(), file.toStdString());
            switch (reader->second) {
            case Exact:
                EXPECT_EQ(ReadWithImageMagick(file), pixels);
                EXPECT_EQ(OpenedPixels(file), pixels);
                break;
            case Jpeg:
                EXPECT_LT(MeanDifference(ReadWithImageMagick(file), pixels), 3.0);
                break;
            case Reduced: {
                const QImage other = ext == "gif" ? ReadWithPillow(file) : ReadWithImageMagick(file);
                EXPECT_FALSE(other.isNull());
                EXPECT_EQ(other, OpenedPixels(file));
                break;
            }
            case Page: {
                const TIOParamsVals& p = c->VivezUzView->GetVivezUzIO()->Params();
                const int w = ext == "ps" ? p.PS_PAPERWIDTH : p.PDF_PAPERWIDTH;
                const int h = ext == "ps" ? p.PS_PAPERHEIGHT : p.PDF_PAPERHEIGHT;
                EXPECT_LT(PageDifference(RenderPage(file, w, h), pixels, w, h), 3.0);
                break;
            }
            }
        }
    }
    EXPECT_EQ(formats, int(readers.size()));
    EXPECT_TRUE(Messages.empty());
}

// File > Save by its keys on a capture never saved asks for a name: Cancel
// keeps it unsaved and changed, a bare name typed saves it under the first
// type's extension.
TEST_F(ImageCommandsX11, SaveOfAnUnsavedCaptureAsksForItsName)
{
    TMDIChild* c = Picture();
    const QString d = Dir.path();
    TSaveVivezUzDialog* dlg = Main->SaveVivezUzDialog;
    dlg->SetInitialDir(d.toStdString());
    QMenu* file = nullptr;
    for (QObject* o : Main->aSave->associatedObjects())
        if (auto* m = qobject_cast<QMenu*>(o); m && m != Main->TrayPopupMenu)
            file = m;
    ASSERT_NE(file, nullptr);
    auto saveByKeys = [&] {
        Keys("alt+f");
        ASSERT_TRUE(PumpUntil([file] { return file->isVisible(); }));
        Xdo({"key", "s"});
        Pump(200);
    };
    bool asked = false;
    OnDialog(dlg, [&] {
        asked = true;
        Xdo({"key", "Escape"});
        EXPECT_TRUE(PumpUntil([&] { return !dlg->Dialog()->isVisible(); }, 5000));
    });
    saveByKeys();
    EXPECT_TRUE(asked);
    EXPECT_EQ(c->Caption(), "Capture Desktop");
    EXPECT_TRUE(c->Modified);
    EXPECT_TRUE(QDir(d).entryList(QDir::Files).isEmpty());

    // The dialog offers the caption in the options' output format (GIF by
    // default).
    QString offered;
    OnDialog(dlg, [&] {
        offered = dlg->Dialog()->findChild<QLineEdit*>("fileNameEdit")->text();
        EnterFileName(dlg->Dialog(), "shot.tif");
    });
    saveByKeys();
    EXPECT_EQ(offered.toStdString(), "Capture Desktop.gif");
    const QString saved = d + "/shot.tif";
    ASSERT_TRUE(PumpUntil([&] { return QFile::exists(saved); }, 5000)) << QDir(d).entryList().join(' ').toStdString();
    EXPECT_EQ(c->Caption(), saved.toStdString());
    EXPECT_FALSE(c->Modified);
    EXPECT_EQ(ReadWithImageMagick(saved), ChildPixels(c));
    EXPECT_TRUE(Messages.empty());
}

// A capture from the menu with Minimize off never shows the menu it came
// from: the shot's pixels where the menu was are not the menu's.
TEST_F(ImageCommandsX11, CaptureFromTheMenuLeavesTheMenuOutOfThePicture)
{
    Main->aMinimize->setChecked(false);
    Main->ZOVScreenCapture->SetMinimize(false);
    QMenu* menu = nullptr;
    for (QObject* o : Main->aCaptureDesktop->associatedObjects())
        if (auto* m = qobject_cast<QMenu*>(o); m && m != Main->TrayPopupMenu)
            menu = m;
    ASSERT_NE(menu, nullptr);
    Keys("alt+c");
    ASSERT_TRUE(PumpUntil([menu] { return menu->isVisible(); }));
    Pump(200);
    const QRect where = menu->geometry();
    const QImage menuPixels = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Click(menu, menu->actionGeometry(Main->aCaptureDesktop).center());
    TMDIChild* c = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        c = Main->ActiveMDIChild();
        return c && !c->VivezUzView->GetIsEmpty();
    }, 20000));
    const QImage shot = ChildPixels(c);
    ASSERT_TRUE(shot.rect().contains(where)) << shot.width() << "x" << shot.height();
    EXPECT_GT(MeanDifference(shot.copy(where), menuPixels.scaled(where.size())), 8.0);
}

// After a capture that minimised the program, the main window comes back
// where it was, also with another window over it.
TEST_F(ImageCommandsX11, MainWindowComesBackWhereItWasAfterACapture)
{
    Main->showNormal();
    Main->move(150, 110);
    ASSERT_TRUE(PumpUntil([this] { return Main->pos() == QPoint(150, 110); }));
    QWidget over;
    over.setWindowTitle("Over");
    over.setGeometry(Main->geometry().adjusted(60, 60, 60, 60));
    over.show();
    ASSERT_TRUE(PumpUntil([&over] { return over.isVisible() && over.windowHandle()->isExposed(); }));
    Main->aMinimize->setChecked(true);
    Main->ZOVScreenCapture->SetMinimize(true);
    const QPoint before = Main->pos();
    Main->aCaptureDesktop->trigger();
    ASSERT_TRUE(PumpUntil([this] {
        return Main->isVisible() && !Main->isMinimized() && Main->windowHandle()->isExposed() && Main->ActiveMDIChild();
    }, 20000));
    Pump(500);
    EXPECT_EQ(Main->pos(), before);
}

// Save As onto a file that exists asks first; No leaves the file as it was.
TEST_F(ImageCommandsX11, SaveAsOntoAnExistingFileAsksFirst)
{
    TMDIChild* c = Picture();
    const QString d = Dir.path();
    const QString existing = d + "/kept.png";
    QImage old(7, 5, QImage::Format_RGB32);
    old.fill(Qt::red);
    ASSERT_TRUE(old.save(existing));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    TSaveVivezUzDialog* dlg = Main->SaveVivezUzDialog;
    dlg->SetInitialDir(d.toStdString());
    QString question;
    OnDialog(dlg, [&] {
        // The question runs its own modal loop: answered from a timer.
        QTimer timer;
        timer.setInterval(100);
        QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isActiveWindow() || !question.isEmpty())
                return;
            question = box->text();
            QProcess::startDetached("xdotool", {"key", "--clearmodifiers", "Escape"});
        });
        timer.start();
        auto* edit = dlg->Dialog()->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        Click(edit, QPoint(10, edit->height() / 2));
        Xdo({"key", "--clearmodifiers", "ctrl+a", "BackSpace"});
        Xdo({"type", "--delay", "15", "kept.png"});
        ASSERT_TRUE(PumpUntil([&] { return edit->text() == "kept.png"; }, 5000));
        Xdo({"key", "Return"});
        ASSERT_TRUE(PumpUntil([&] { return !question.isEmpty() && QApplication::activeModalWidget() == dlg->Dialog(); },
                              15000));
        // No: back in the dialog, which is then cancelled.
        EXPECT_TRUE(dlg->Dialog()->isVisible());
        Xdo({"key", "Escape"});
        EXPECT_TRUE(PumpUntil([&] { return !dlg->Dialog()->isVisible(); }, 5000));
    });
    Main->aSaveAs->trigger();
    EXPECT_TRUE(question.contains("kept.png")) << question.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    EXPECT_EQ(c->Caption(), "Capture Desktop");
    EXPECT_TRUE(c->Modified);
    EXPECT_TRUE(Messages.empty());
}

// Save As into a folder that cannot be written: the error, and nothing lost:
// the child still changed and named as before, the file already there
// untouched and no other file left beside it.
TEST_F(ImageCommandsX11, SaveIntoAFolderThatCannotBeWrittenLosesNothing)
{
    const QString folder = Dir.path() + "/locked";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString old = folder + "/shot.png";
    QImage oldImage(8, 8, QImage::Format_RGB32);
    oldImage.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(oldImage.save(old));
    QFile oldFile(old);
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
    const QByteArray oldBytes = oldFile.readAll();
    oldFile.close();
    // The superuser writes anywhere but into an immutable folder.
    struct TLock {
        QString Folder;
        bool Immutable = false;
        explicit TLock(const QString& F) : Folder(F)
        {
            QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            if (::access(Folder.toLocal8Bit().constData(), W_OK) == 0) {
                RunTool("chattr", {"+i", Folder});
                Immutable = true;
            }
        }
        ~TLock()
        {
            if (Immutable)
                RunTool("chattr", {"-i", Folder});
            QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    } lock(folder);
    if (::access(folder.toLocal8Bit().constData(), W_OK) == 0)
        GTEST_SKIP() << "no folder here that cannot be written";

    TMDIChild* c = Picture();
    const QImage before = ChildPixels(c);
    TSaveVivezUzDialog* dlg = Main->SaveVivezUzDialog;
    dlg->SetInitialDir(folder.toStdString());
    // Replacing the file there is confirmed.
    OnDialog(dlg, [&] {
        AnswerNextBox("alt+y");
        EnterFileName(dlg->Dialog(), "shot.png");
    });
    MenuClick("alt+f", Main->aSaveAs);
    ASSERT_TRUE(PumpUntil([this] { return !Messages.empty(); }, 5000));
    EXPECT_NE(Messages[0].find("Cannot create file"), std::string::npos) << Messages[0];
    EXPECT_EQ(c->Caption(), "Capture Desktop");
    EXPECT_TRUE(c->Modified);
    EXPECT_EQ(ChildPixels(c), before);
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(oldFile.readAll(), oldBytes);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"shot.png"});
}

// --- Printing from the File menu, on the CUPS PDF queue (the default printer).

namespace {

// Each test's jobs go by its child's caption, a title of the test's own.
class ImageCommandsX11Print : public ImageCommandsX11 {
protected:
    void SetUp() override
    {
        ImageCommandsX11::SetUp();
        ASSERT_FALSE(Printer()->Printers().empty())
            << "no printer: CUPS with the PDF queue must run (scripts/cups.sh)";
        Title = std::string("dcprint") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                std::to_string(::getpid());
        Ours = [this](const std::string& Name) { return Name.rfind(Title, 0) == 0; };
        RemovePrintedJobs(Folder, Ours);
    }
    void TearDown() override
    {
        if (Ours)
            RemovePrintedJobs(Folder, Ours);
        ImageCommandsX11::TearDown();
    }

    // A child of W x H pixels, left half red and right half blue, captioned
    // with the title as a capture is.
    TMDIChild* Halves(int W, int H)
    {
        TMDIChild* c = Main->CreateMDIChild(Title);
        QImage img(W, H, QImage::Format_RGB32);
        img.fill(Qt::red);
        QPainter(&img).fillRect(W / 2, 0, W - W / 2, H, Qt::blue);
        TBitmap b;
        QImageToTBitmap(img, b);
        b.SetPixelFormat(pf24bit);
        c->AssignPicture(b);
        c->showMaximized();
        Main->UpdateActionStates();
        Pump(200);
        return c;
    }

    // Runs Script once on the modal dialog of type T (and of class Class when
    // given) that shows next, from inside its modal run; the dialog is
    // cancelled should Script leave it open. Scripts counts the runs.
    template <class T>
    void OnNextDialog(std::function<void(T&)> Script, const char* Class = nullptr)
    {
        auto* timer = new QTimer(Main.get());
        timer->setInterval(100);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, Script, Class] {
            auto* d = dynamic_cast<T*>(QApplication::activeModalWidget());
            if (!d || !d->isActiveWindow() || !d->windowHandle() || !d->windowHandle()->isExposed() ||
                (Class && std::strcmp(d->metaObject()->className(), Class) != 0))
                return;
            timer->stop();
            timer->deleteLater();
            Pump(300);
            Script(*d);
            Scripts++;
            if (d->isVisible() && !PumpUntil([d] { return !d->isVisible(); }, 5000)) {
                ADD_FAILURE() << "the dialog stayed open";
                d->reject();
            }
        });
        timer->start();
    }
    // A click on the middle of W; typing Text over what an edit holds.
    void Press(QWidget* W) { Click(W, W->rect().center()); }
    void Type(QWidget* W, const QString& Text)
    {
        Press(W);
        Xdo({"key", "--clearmodifiers", "ctrl+a", "type", "--delay", "30", Text});
        Pump(100);
    }
    // Picks item Key ("Home", "End") of a drop-down list.
    void Pick(QComboBox* C, const char* Key)
    {
        Press(C);
        Xdo({"key", Key, "Return"});
        Pump(100);
    }
    // File > Print by its keys.
    void PrintByKeys()
    {
        QMenu* file = Main->menuBar()->actions().first()->menu();
        Keys("alt+f");
        ASSERT_TRUE(PumpUntil([file] { return file->isVisible(); }));
        Xdo({"key", "p"});
        Pump(300);
    }

    // This test's finished jobs once at least Count arrived (within a minute)
    // and the queue holds nothing more of anybody's, so that no late copy
    // is missed.
    std::vector<std::filesystem::path> Jobs(size_t Count)
    {
        PumpUntil([&] { return PrintedJobs(Folder, Ours).size() >= Count; }, 60000);
        PumpUntil([] { return RunTool("lpstat", {"-o", "PDF"}).trimmed().isEmpty(); }, 30000);
        auto jobs = PrintedJobs(Folder, Ours);
        std::sort(jobs.begin(), jobs.end(), [](const auto& A, const auto& B) {
            return std::filesystem::last_write_time(A) < std::filesystem::last_write_time(B);
        });
        return jobs;
    }
    // A job's page as another program renders it, one pixel a point.
    QImage Page(const std::filesystem::path& Pdf) { return RenderPage(QString::fromStdString(Pdf.string()), 0, 0); }
    // Where the red and blue halves lie on Page, in inches from the paper's
    // top-left corner, with their order checked.
    static QRectF PrintedAt(const QImage& Page)
    {
        const QRect red = ColourBox(Page, qRgb(255, 0, 0)), blue = ColourBox(Page, qRgb(0, 0, 255));
        EXPECT_FALSE(red.isNull() || blue.isNull()) << "the image is not on the page";
        EXPECT_NEAR(red.right() + 1, blue.left(), 2) << "red left of blue";
        const QRect all = red.united(blue);
        return QRectF(all.left() / 72.0, all.top() / 72.0, all.width() / 72.0, all.height() / 72.0);
    }
    // The printable area of the current printer on its paper, in inches.
    static QRectF Printable() { return Printer()->Handle()->pageLayout().paintRect(QPageLayout::Inch); }

    std::string Title;
    std::function<bool(const std::string&)> Ours;
    std::filesystem::path Folder = CupsPdfFolder();
    int Scripts = 0;
};

// Three rasteriser pixels.
constexpr double Near = 3 / 72.0;

} // namespace

// The print dialog's choices place the image; Cancel prints nothing and OK
// prints one page.
TEST_F(ImageCommandsX11Print, PrintFromTheFileMenuPrintsOnceWhereTheDialogPlacesIt)
{
    TMDIChild* c = Halves(600, 300);
    TVivezUzIO* io = c->VivezUzView->GetVivezUzIO();
    const TIOPrintPreviewParams before = io->PrintPreviewParams;
    // Chosen and then cancelled with the mouse: nothing stored, nothing sent.
    OnNextDialog<TfiePrnForm2>([this](TfiePrnForm2& F) {
        Press(F.SpeedButton[0]);
        Type(F.Edit[0], "3");
        Press(F.Button2);
    });
    MenuClick("alt+f", Main->aPrint);
    ASSERT_EQ(Scripts, 1) << "no print dialog";
    EXPECT_EQ(io->PrintPreviewParams.Position, before.Position);
    EXPECT_EQ(io->PrintPreviewParams.MarginTop, before.MarginTop);

    // By the keys: bottom right at the natural size inside a right margin of
    // half an inch and a bottom one of 1.25.
    OnNextDialog<TfiePrnForm2>([this](TfiePrnForm2& F) {
        Press(F.SpeedButton[8]);
        Pick(F.ComboBox1, "Home");
        EXPECT_EQ(F.ComboBox1->currentIndex(), 0);
        Type(F.Edit[2], "0.5");
        Type(F.Edit[3], "1.25");
        Press(F.Button1);
    });
    PrintByKeys();
    ASSERT_EQ(Scripts, 2) << "no print dialog";
    const auto jobs = Jobs(1);
    ASSERT_EQ(jobs.size(), 1u) << "in " << Folder << ": OK prints one page, Cancel none";
    const QImage page = Page(jobs[0]);
    ASSERT_FALSE(page.isNull());
    const QRectF area = Printable(), at = PrintedAt(page);
    EXPECT_NEAR(at.right(), area.right() - 0.5, Near);
    EXPECT_NEAR(at.bottom(), area.bottom() - 1.25, Near);
    EXPECT_NEAR(at.width(), 600.0 / c->VivezUzView->DPIX(), Near);
    EXPECT_NEAR(at.height(), 300.0 / c->VivezUzView->DPIY(), Near);
    EXPECT_TRUE(Messages.empty());
}

// Print Preview opens the same print dialog: its OK stores the choices (and
// prints, as the dialog's OK does), its Cancel stores nothing, and the next
// Print starts from what was stored.
TEST_F(ImageCommandsX11Print, PrintPreviewChoicesReachTheNextPrint)
{
    Halves(600, 300);
    // Top right, stretched to 3 x 1 inches.
    OnNextDialog<TfiePrnForm2>([this](TfiePrnForm2& F) {
        Press(F.SpeedButton[2]);
        Pick(F.ComboBox1, "End");
        Type(F.Edit[4], "3");
        Type(F.Edit[5], "1");
        Press(F.Button1);
    });
    MenuClick("alt+f", Main->aPrintPreview);
    // Changed again and cancelled.
    OnNextDialog<TfiePrnForm2>([this](TfiePrnForm2& F) {
        Press(F.SpeedButton[6]);
        Type(F.Edit[1], "2");
        Press(F.Button2);
    });
    MenuClick("alt+f", Main->aPrintPreview);
    // Print opens on what the first OK stored and prints it unchanged.
    OnNextDialog<TfiePrnForm2>([this](TfiePrnForm2& F) {
        EXPECT_TRUE(F.SpeedButton[2]->isChecked());
        EXPECT_EQ(F.ComboBox1->currentIndex(), 3);
        EXPECT_EQ(F.Edit[1]->Text(), "1");
        EXPECT_EQ(F.Edit[4]->Text(), "3");
        EXPECT_EQ(F.Edit[5]->Text(), "1");
        Press(F.Button1);
    });
    PrintByKeys();
    ASSERT_EQ(Scripts, 3) << "a dialog did not show";
    const auto jobs = Jobs(2);
    ASSERT_EQ(jobs.size(), 2u) << "in " << Folder;
    const QRectF area = Printable();
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.string());
        const QImage page = Page(job);
        ASSERT_FALSE(page.isNull());
        const QRectF at = PrintedAt(page);
        EXPECT_NEAR(at.right(), area.right() - 1, Near);
        EXPECT_NEAR(at.top(), area.top() + 1, Near);
        EXPECT_NEAR(at.width(), 3, Near);
        EXPECT_NEAR(at.height(), 1, Near);
    }
    EXPECT_TRUE(Messages.empty());
}

// Print Setup offers the system's printers only. What else it sets (here the
// orientation) reaches the next print; the dialog's own printer set-up
// reaches its page.
TEST_F(ImageCommandsX11Print, PrintSetupChoicesAndTheDialogsOwnSetUp)
{
    Halves(600, 300);
    const auto okOf = [](QDialog& D) {
        auto* box = D.findChild<QDialogButtonBox*>();
        return box ? box->button(QDialogButtonBox::Ok) : nullptr;
    };
    const auto landscape = [this, okOf](QDialog& D) {
        auto* r = D.findChild<QRadioButton*>("landscape");
        ASSERT_NE(r, nullptr);
        // On its round: the rest of its row takes no clicks.
        QStyleOptionButton opt;
        opt.initFrom(r);
        Click(r, r->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, r).center());
        EXPECT_TRUE(r->isChecked());
        QPushButton* ok = okOf(D);
        ASSERT_NE(ok, nullptr);
        Press(ok);
    };
    OnNextDialog<QPrintDialog>([this, okOf, landscape](QPrintDialog& D) {
        auto* printers = D.findChild<QComboBox*>("printers");
        ASSERT_NE(printers, nullptr);
        const auto& system = Printer()->Printers();
        for (int i = 0; i < printers->count(); i++) {
            const std::string item = printers->itemText(i).toStdString();
            EXPECT_TRUE(item.empty() || std::find(system.begin(), system.end(), item) != system.end())
                << "offered " << item << ", which no print goes to";
        }
        auto* properties = D.findChild<QPushButton*>("properties");
        QPushButton* ok = okOf(D);
        ASSERT_TRUE(properties && ok);
        OnNextDialog<QDialog>(landscape, "QPrintPropertiesDialog");
        Press(properties);
        Press(ok);
    });
    ClickTool(Main->aPrintSetup);
    ASSERT_EQ(Scripts, 2) << "a dialog did not show";
    EXPECT_EQ(Printer()->Handle()->pageLayout().orientation(), QPageLayout::Landscape);

    OnNextDialog<TfiePrnForm2>([this](TfiePrnForm2& F) { Press(F.Button1); });
    PrintByKeys();
    OnNextDialog<TfiePrnForm2>([this, landscape](TfiePrnForm2& F) {
        OnNextDialog<QPageSetupDialog>(landscape);
        Press(F.Button4);
        Press(F.Button1);
    });
    PrintByKeys();
    ASSERT_EQ(Scripts, 5) << "a dialog did not show";
    const auto jobs = Jobs(2);
    ASSERT_EQ(jobs.size(), 2u) << "in " << Folder;
    // The queue turns a landscape page's content onto a portrait sheet: the
    // first print has Print Setup's orientation, the second the dialog's own.
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.string());
        const QImage turned = Page(job);
        const QRect red = ColourBox(turned, qRgb(255, 0, 0)), blue = ColourBox(turned, qRgb(0, 0, 255));
        ASSERT_FALSE(red.isNull() || blue.isNull());
        EXPECT_TRUE(red.bottom() < blue.top() || blue.bottom() < red.top()) << "printed upright";
    }
    EXPECT_TRUE(Messages.empty());
}
