// The image commands on the main window's children, offscreen, with the
// main window's file dialogs and the component's print dialog answered in
// their place: save with and without a name, the question before unsaved
// work closes, opening unreadable files, the clipboard, crop, undo and redo.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "ChildPixels.h"
#include "app/ChildForm.h"
#include "app/MainForm.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"
#include "imaging/dialogs/iefiledlg.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Files.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Printers.h"

namespace {

// A main window whose message box, tray check and save question are replaced by recorders, so that
// commands run with no user present, and whose options come from Opts.
class TCommandsMain : public TFormMain {
public:
    TCaptureOptions Opts;
    std::vector<std::string> Messages;
    std::vector<int> Answers; // to the questions, in turn; Cancel once used up
    std::vector<std::string> Asked;

    TCommandsMain()
    {
        ShowMessage = [this](const std::string& Text) { Messages.push_back(Text); };
        TrayAvailable = [] { return false; };
        // Each question is logged, and answers are taken from the front of the list; once the list
        // is empty, every further question gets Cancel.
        AskSaveChanges = [this](const std::string& Text) {
            Asked.push_back(Text);
            if (Answers.empty())
                return int(QMessageBox::Cancel);
            const int a = Answers.front();
            Answers.erase(Answers.begin());
            return a;
        };
    }

protected:
    // Overriding Options lets each test set the capture options directly through Opts.
    TCaptureOptions Options() const override { return Opts; }
};

// A file dialog as the command runs it.
struct TDialogCall {
    bool Save;
    std::string FileName;
    int32_t FilterIndex;
};

class ImageCommandsTest : public ::testing::Test {
protected:
    // The imaging component is initialised once for the whole suite, before any child is created.
    static void SetUpTestSuite() { IEInitialize(); }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Main = std::make_unique<TCommandsMain>();
        // The global FormMain points at this window for the whole test, and TearDown clears it
        // only after the window is destroyed.
        FormMain = Main.get();
        // Each file dialog run is logged as save or open, with the name and filter it offered; an
        // empty DialogAnswer cancels, otherwise the answer becomes the chosen file name.
        Main->ExecuteFileDialog = [this](TOpenVivezUzDialog& Dialog) {
            Dialogs.push_back({dynamic_cast<TSaveVivezUzDialog*>(&Dialog) != nullptr, Dialog.FileName,
                               Dialog.FilterIndex});
            if (DialogAnswer.empty())
                return false;
            Dialog.FileName = DialogAnswer;
            return true;
        };
    }
    void TearDown() override
    {
        // The window is destroyed while FormMain still points to it, and FormMain is cleared only
        // afterwards.
        Main.reset();
        FormMain = nullptr;
    }

    // A child holding a fresh 24-bit capture of W x H, a gradient.
    TMDIChild* Capture(const std::string& Caption, int W = 12, int H = 8)
    {
        TMDIChild* c = Main->CreateMDIChild(Caption);
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(W, H);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                // Each pixel is three bytes, and the gradient makes neighbouring pixels differ, so
                // crops, cuts and copies can be checked by their content; for example the middle
                // byte runs 0, 17 and so on up to 187 across 12 columns.
                auto* p = static_cast<uint8_t*>(b.ScanLine(y)) + 3 * x;
                p[0] = uint8_t(0x40 + y * 9);
                p[1] = uint8_t(x * 17);
                p[2] = uint8_t(0xF0 - x * 5 - y * 3);
            }
        c->AssignPicture(b);
        return c;
    }
    std::string Path(const char* Name) const { return (Dir.path() + "/" + Name).toStdString(); }
    // Closes every child without a question.
    void Discard()
    {
        // Clearing Modified first keeps the close from asking anything, processEvents lets the
        // closes finish before the next step, and the questions log starts empty again.
        for (QMdiSubWindow* w : Main->MdiArea->subWindowList())
            qobject_cast<TMDIChild*>(w)->Modified = false;
        Main->MdiArea->closeAllSubWindows();
        QApplication::processEvents();
        Main->Asked.clear();
    }
    // The picture another program reads from the clipboard.
    static QImage ClipboardPng()
    {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        // Reads the PNG form another program would take and converts it to RGB32, so it compares
        // equal to ChildPixels images; with no clipboard data it returns a null image.
        return data ? QImage::fromData(data->data("image/png")).convertToFormat(QImage::Format_RGB32) : QImage();
    }
    std::vector<std::string> Captions() const
    {
        std::vector<std::string> r;
        for (QMdiSubWindow* w : Main->MdiArea->subWindowList())
            r.push_back(w->windowTitle().toStdString());
        return r;
    }

    QTemporaryDir Dir;
    std::vector<TDialogCall> Dialogs;
    std::string DialogAnswer;
    std::unique_ptr<TCommandsMain> Main;
};

std::string Identify(const std::string& File)
{
    QProcess p;
    // identify prints the format and the width x height, as in "BMP3 10x6".
    p.start("/usr/bin/identify", {"-format", "%m %wx%h", QString::fromStdString(File)});
    p.waitForFinished(30000);
    return p.readAllStandardOutput().trimmed().toStdString();
}

// One line per page or frame of File, by ImageMagick: size, depth and the
// signature of its pixels.
std::vector<std::string> Pages(const std::string& File)
{
    QProcess p;
    // %z is the bit depth and %# the signature of the pixels, so an untouched frame keeps an
    // identical line.
    p.start("/usr/bin/identify", {"-format", "%wx%h %z %#\\n", QString::fromStdString(File)});
    p.waitForFinished(30000);
    std::vector<std::string> r;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            r.push_back(line.toStdString());
    return r;
}

QByteArray FileBytes(const std::string& File)
{
    QFile f(QString::fromStdString(File));
    // Returns an empty array when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(SaveAsFilter, PreselectsTheOptionsFormat)
{
    // Formats 0 to 4 map to entries 1 to 5, formats 5 and 6 map to entries 7 and 8, and values
    // outside the table, such as 9 and -1, give 0.
    const std::pair<int, int32_t> cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 7}, {6, 8}, {9, 0}, {-1, 0}};
    for (auto [format, entry] : cases)
        EXPECT_EQ(TFormMain::SaveAsFilterIndex(format), entry) << format;
}

TEST_F(ImageCommandsTest, SaveRewritesTheOpenedFileWithoutADialog)
{
    const std::string bmp = Path("x.bmp");
    QImage img(10, 6, QImage::Format_RGB32);
    img.fill(qRgb(200, 20, 90));
    ASSERT_TRUE(img.save(QString::fromStdString(bmp), "BMP"));
    TMDIChild* c = Main->CreateMDIChild(bmp);
    ASSERT_TRUE(c->LoadError.empty()) << c->LoadError;
    // The size after the crop is read back from the child rather than hard-coded, and it is then
    // compared with what identify reports for the saved file.
    c->VivezUzView->Select(2, 1, 7, 5);
    Main->CropCommand();
    const QSize cropped = ChildPixels(c).size();
    // The child came from a file of a type that can be written, so Save writes back to it with no
    // dialog and no message, and clears Modified.
    Main->SaveCommand();
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_TRUE(Main->Messages.empty());
    EXPECT_EQ(Identify(bmp), "BMP3 " + std::to_string(cropped.width()) + "x" + std::to_string(cropped.height()));
    EXPECT_FALSE(c->Modified);
}

TEST_F(ImageCommandsTest, SaveOfAnUnnamedCaptureAsksForAName)
{
    TMDIChild* c = Capture("Capture Desktop");
    // Cancelled: nothing written, the caption stays. The dialog offers the
    // caption in the options' format (PNG), which the name's extension selects.
    Main->Opts.FileFormat = 5;
    Main->SaveCommand();
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_TRUE(Dialogs[0].Save);
    // Filter 0 leaves the choice of type to the .png extension of the offered name.
    EXPECT_EQ(Dialogs[0].FilterIndex, 0);
    EXPECT_EQ(Dialogs[0].FileName, "Capture Desktop.png");
    EXPECT_EQ(c->Caption(), "Capture Desktop");
    EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files).isEmpty());
    // Named: written, and the child is named after the file.
    DialogAnswer = Path("shot.png");
    Main->SaveCommand();
    EXPECT_EQ(c->Caption(), DialogAnswer);
    EXPECT_FALSE(c->Modified);
    EXPECT_EQ(QImage(QString::fromStdString(DialogAnswer)), ChildPixels(c));
    // Save As preselects the options' format and starts from the child's
    // own file; another, new capture is offered a name of its own, never
    // the file saved last.
    DialogAnswer = "";
    Main->SaveAsCommand();
    // Entry 7 is what SaveAsFilterIndex gives for options format 5.
    EXPECT_EQ(Dialogs.back().FilterIndex, 7);
    EXPECT_EQ(Dialogs.back().FileName, Path("shot.png"));
    Capture("Capture Selection");
    Main->Opts.FileFormat = 0;
    Main->SaveAsCommand();
    // Format 0 gives entry 1 and a name with the .tif extension.
    EXPECT_EQ(Dialogs.back().FilterIndex, 1);
    EXPECT_EQ(Dialogs.back().FileName, "Capture Selection.tif");
}

TEST_F(ImageCommandsTest, SaveKeepsTheFilesOtherPagesFramesAndDepth)
{
    struct Case {
        const char* Name;
        QStringList Make;
        const char* EditedPage;
    };
    // Each case makes a three-page file; after a crop and a save, only the first page changes, to
    // 8x6 at depth 8, and the other two keep their size, depth and signature.
    const Case cases[] = {
        {"three.tif",
         {"-size", "16x12", "gradient:red-blue", "gradient:lime-yellow", "gradient:white-black", "-depth", "8",
          "-compress", "lzw"},
         "8x6 8 "},
        {"anim.gif", {"-delay", "10", "-size", "16x12", "xc:red", "xc:lime", "xc:blue", "-loop", "0"}, "8x6 8 "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        const std::string file = Path(k.Name);
        ASSERT_EQ(QProcess::execute("/usr/bin/convert", k.Make + QStringList{QString::fromStdString(file)}), 0);
        const std::vector<std::string> before = Pages(file);
        ASSERT_EQ(before.size(), 3u);
        TMDIChild* c = Main->CreateMDIChild(file);
        ASSERT_TRUE(c->LoadError.empty()) << c->LoadError;
        // The corners (2,1) and (10,7) span 10 - 2 = 8 by 7 - 1 = 6 pixels, which gives the
        // expected "8x6".
        c->VivezUzView->Select(2, 1, 10, 7);
        Main->CropCommand();
        Main->SaveCommand();
        EXPECT_TRUE(Dialogs.empty());
        EXPECT_TRUE(Main->Messages.empty());
        EXPECT_FALSE(c->Modified);
        const std::vector<std::string> after = Pages(file);
        ASSERT_EQ(after.size(), 3u);
        // rfind with position 0 returning 0 is a starts-with test on the line for the first page.
        EXPECT_EQ(after[0].rfind(k.EditedPage, 0), 0u) << after[0];
        EXPECT_EQ(after[1], before[1]);
        EXPECT_EQ(after[2], before[2]);
        // Discarding the child leaves the next case's child alone in the window.
        Discard();
    }
    // A file of several images whose type cannot take one back, and a file
    // deeper than the view's 8 bits, are asked about as a type without a
    // writer, and stay as they were.
    const std::pair<const char*, QStringList> asked[] = {
        {"two.ico", {"-size", "16x16", "xc:red", "-size", "32x32", "xc:blue"}},
        {"deep.png", {"-size", "16x12", "gradient:red-blue", "-depth", "16"}},
    };
    // With options format 5, the dialog preselects entry 7.
    Main->Opts.FileFormat = 5;
    for (const auto& [name, make] : asked) {
        SCOPED_TRACE(name);
        const std::string file = Path(name);
        ASSERT_EQ(QProcess::execute("/usr/bin/convert", make + QStringList{QString::fromStdString(file)}), 0);
        const QByteArray bytes = FileBytes(file);
        TMDIChild* c = Main->CreateMDIChild(file);
        ASSERT_TRUE(c->LoadError.empty()) << c->LoadError;
        Dialogs.clear();
        Main->SaveCommand();
        ASSERT_EQ(Dialogs.size(), 1u);
        // The dialog offers the file's name without its extension, while the file's bytes stay
        // unchanged and no message appears.
        EXPECT_EQ(Dialogs[0].FileName, ChangeFileExt(file, ""));
        EXPECT_EQ(Dialogs[0].FilterIndex, 7);
        EXPECT_EQ(FileBytes(file), bytes);
        EXPECT_TRUE(Main->Messages.empty());
        Discard();
    }
}

TEST_F(ImageCommandsTest, SaveToATypeWithoutWriterIsNeverSilent)
{
    // Named after a file type that is read but not written: saved as another
    // type beside it, the options' format preselected.
    TMDIChild* c = Capture(Path("drawing.wmf"));
    Main->Opts.FileFormat = 2;
    Main->SaveCommand();
    ASSERT_EQ(Dialogs.size(), 1u);
    // The offered name drops the .wmf extension, and options format 2 preselects entry 3.
    EXPECT_EQ(Dialogs[0].FileName, Path("drawing"));
    EXPECT_EQ(Dialogs[0].FilterIndex, 3);
    EXPECT_FALSE(FileExists(Path("drawing.wmf")));
    // Typed in the dialog: reported, nothing written, the child unchanged.
    DialogAnswer = Path("other.wmf");
    // Naming such a type in Save As gives exactly one message, which names the file, and leaves
    // the caption and Modified as they were.
    Main->SaveAsCommand();
    ASSERT_EQ(Main->Messages.size(), 1u);
    EXPECT_NE(Main->Messages[0].find("other.wmf"), std::string::npos);
    EXPECT_FALSE(FileExists(DialogAnswer));
    EXPECT_EQ(c->Caption(), Path("drawing.wmf"));
    EXPECT_TRUE(c->Modified);
}

TEST_F(ImageCommandsTest, SaveIntoAFolderThatCannotBeWrittenReportsAndLosesNothing)
{
    QString folder = Dir.path() + "/locked";
    QDir().mkpath(folder);
    // With only read and execute permission for its owner, the folder refuses new files to an
    // ordinary user.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The superuser writes anywhere on a normal file system; /proc takes no file.
    if (::access(folder.toLocal8Bit().constData(), W_OK) == 0)
        folder = "/proc/self";
    TMDIChild* c = Capture("Capture Desktop");
    const QImage before = ChildPixels(c);
    DialogAnswer = (folder + "/shot.png").toStdString();
    // The failed write reports "Cannot create file" and leaves the child's caption, pixels and
    // Modified flag untouched.
    Main->SaveAsCommand();
    ASSERT_EQ(Main->Messages.size(), 1u);
    EXPECT_NE(Main->Messages[0].find("Cannot create file"), std::string::npos) << Main->Messages[0];
    EXPECT_FALSE(FileExists(DialogAnswer));
    EXPECT_EQ(c->Caption(), "Capture Desktop");
    EXPECT_TRUE(c->Modified);
    EXPECT_EQ(ChildPixels(c), before);
    // Closing still asks about the unsaved work.
    Main->Answers = {QMessageBox::Cancel};
    // Cancel to the save question keeps the child open, so close returns false.
    EXPECT_FALSE(c->close());
    // Write permission is given back so the temporary directory can remove the folder after the
    // test.
    QFile::setPermissions(Dir.path() + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner);
}

TEST_F(ImageCommandsTest, ClosingUnsavedWorkAsksFirst)
{
    const std::string png = Path("kept.png");
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(QString::fromStdString(png)));
    // An unchanged file and an empty child close without a question.
    Main->CreateMDIChild(png);
    Main->CreateMDIChild("Capture Selection");
    Main->CloseAllCommand();
    EXPECT_TRUE(Captions().empty());
    EXPECT_TRUE(Main->Asked.empty());

    struct Case {
        const char* Road;
        int Answer;
        std::string DialogAnswer;
        bool Closed;
        bool Saved;
    };
    // "box" closes the subwindow directly and "Close" triggers the action; Yes followed by a
    // cancelled dialog keeps the child, Yes with a name saves and closes, No closes without
    // saving, and Cancel keeps the child.
    const Case cases[] = {
        {"box", QMessageBox::Cancel, "", false, false},  {"box", QMessageBox::No, "", true, false},
        {"box", QMessageBox::Yes, "", false, false},     {"box", QMessageBox::Yes, "a.png", true, true},
        {"Close", QMessageBox::Cancel, "", false, false}, {"Close", QMessageBox::Yes, "b.png", true, true},
        {"Close", QMessageBox::No, "", true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.Road) + " " + std::to_string(k.Answer) + " " + k.DialogAnswer);
        Discard();
        TMDIChild* c = Capture("Capture Desktop");
        // The action states are updated for the new child before aClose is triggered.
        Main->UpdateActionStates();
        Main->Answers = {k.Answer};
        DialogAnswer = k.DialogAnswer.empty() ? "" : Path(k.DialogAnswer.c_str());
        if (std::string(k.Road) == "box")
            c->close();
        else
            Main->aClose->trigger();
        EXPECT_EQ(Main->Asked, std::vector<std::string>{"Save changes to \"Capture Desktop\"?"});
        EXPECT_EQ(Captions().empty(), k.Closed);
        if (k.Saved) {
            // The saved file has the capture's 12 x 8 size.
            EXPECT_EQ(QImage(QString::fromStdString(DialogAnswer)).size(), QSize(12, 8));
        }
    }
}

TEST_F(ImageCommandsTest, CloseAllAndQuittingStopAtCancel)
{
    Capture("one");
    Capture("two");
    Capture("three");
    Main->UpdateActionStates();
    // From the last: three is discarded, two is kept by Cancel, one is not asked.
    Main->Answers = {QMessageBox::No, QMessageBox::Cancel};
    Main->aCloseAll->trigger();
    EXPECT_EQ(Main->Asked.size(), 2u);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(Main->aSave->isEnabled());
    // Quitting (the close policy lets the window close): Cancel keeps both and
    // the program.
    Main->Asked.clear();
    Main->Opts.ClickClose = 0;
    Main->show();
    Main->Answers = {QMessageBox::Cancel};
    EXPECT_FALSE(Main->close());
    EXPECT_EQ(Captions().size(), 2u);
    // Close All answered No twice leaves every command that needs a child off.
    Main->Answers = {QMessageBox::No, QMessageBox::No};
    Main->aCloseAll->trigger();
    EXPECT_TRUE(Captions().empty());
    // Once the last child is closed, every command that needs a child is disabled, and Open stays
    // enabled.
    for (QAction* a : {Main->aSave, Main->aSaveAs, Main->aPrintPreview, Main->aPrint, Main->aClose,
                       Main->aCloseAll, Main->aCascade, Main->aTileVertically, Main->aTileHorizontally,
                       Main->aCopy, Main->aCut, Main->aCrop, Main->aUndo, Main->aRedo})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(Main->aOpen->isEnabled());
}

TEST_F(ImageCommandsTest, OpenShowsTheFileOrTheErrorAndNoChild)
{
    const std::string good = Path("good.png");
    QImage img(9, 5, QImage::Format_RGB32);
    img.fill(qRgb(1, 2, 3));
    ASSERT_TRUE(img.save(QString::fromStdString(good)));
    QFile f(QString::fromStdString(good));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    auto write = [&](const char* Name, const QByteArray& Data) {
        QFile o(QString::fromStdString(Path(Name)));
        EXPECT_TRUE(o.open(QIODevice::WriteOnly));
        o.write(Data);
        return Path(Name);
    };
    DialogAnswer = good;
    Main->OpenCommand();
    ASSERT_EQ(Captions(), std::vector<std::string>{good});
    EXPECT_EQ(ChildPixels(Main->ActiveMDIChild()), img);
    EXPECT_FALSE(Main->ActiveMDIChild()->Modified);
    // The status text starts with a space and gives the height before the width.
    EXPECT_EQ(Main->StatusText->text().toStdString(), " Height : 5 pixels Width : 9 pixels");
    // Truncated, garbage, empty, unknown-extension and missing files must each give one message
    // naming the file, and no new child.
    for (const std::string& bad : {write("truncated.png", bytes.left(bytes.size() / 2)),
                                   write("garbage.png", QByteArray(300, 'x')), write("empty.png", {}),
                                   write("unknown.zzz", bytes), Path("missing.png")}) {
        SCOPED_TRACE(bad);
        Main->Messages.clear();
        DialogAnswer = bad;
        Main->OpenCommand();
        // Pending events are processed so that any child made and closed on the failure is gone
        // before the captions are counted.
        QApplication::processEvents();
        EXPECT_EQ(Captions(), std::vector<std::string>{good});
        ASSERT_EQ(Main->Messages.size(), 1u);
        EXPECT_NE(Main->Messages[0].find(bad), std::string::npos) << Main->Messages[0];
    }
    // Cancelled: nothing.
    DialogAnswer = "";
    Main->OpenCommand();
    EXPECT_EQ(Captions().size(), 1u);
}

TEST_F(ImageCommandsTest, CutCropUndoRedoChangeThePixels)
{
    TMDIChild* c = Capture("Capture Desktop");
    TVivezUzView* v = c->VivezUzView;
    TVivezUzProc* proc = v->GetVivezUzProc();
    const QImage original = ChildPixels(c);
    // Without a selection Cut does nothing and records nothing.
    c->Modified = false;
    Main->CutCommand();
    // The undo count stays at 0, so the undo list remains empty.
    EXPECT_EQ(proc->GetUndoCount(), 0);
    EXPECT_EQ(ChildPixels(c), original);
    EXPECT_FALSE(c->Modified);
    // Copy without a selection takes the whole image.
    Main->CopyCommand();
    EXPECT_EQ(ClipboardPng(), original);
    // Cut: the selection goes to the clipboard and its place is cleared.
    v->Select(2, 1, 6, 4);
    // Select's far corner is exclusive, so (2,1) to (6,4) covers the 4 x 3 rectangle at (2,1).
    const QRect sel(2, 1, 4, 3);
    Main->CutCommand();
    EXPECT_EQ(ClipboardPng(), original.copy(sel));
    const QImage cut = ChildPixels(c);
    EXPECT_NE(cut, original);
    // Rows 5 to 7 lie below the selection, so they keep their original pixels.
    EXPECT_EQ(cut.copy(0, 5, 12, 3), original.copy(0, 5, 12, 3));
    // Opposite corners of the cleared area share one fill colour, while the gradient had made them
    // differ.
    EXPECT_EQ(cut.pixel(2, 1), cut.pixel(5, 3));
    EXPECT_TRUE(c->Modified);
    EXPECT_TRUE(Main->aUndo->isEnabled());
    Main->UndoCommand();
    EXPECT_EQ(ChildPixels(c), original);
    EXPECT_TRUE(Main->aRedo->isEnabled());
    Main->RedoCommand();
    EXPECT_EQ(ChildPixels(c), cut);
    // Crop to the selection, undone and redone.
    Main->UndoCommand();
    v->Select(3, 2, 10, 7);
    Main->CropCommand();
    EXPECT_EQ(ChildPixels(c), original.copy(3, 2, 7, 5));
    EXPECT_EQ(Main->StatusText->text().toStdString(), " Height : 5 pixels Width : 7 pixels");
    Main->UndoCommand();
    EXPECT_EQ(ChildPixels(c), original);
    Main->RedoCommand();
    EXPECT_EQ(ChildPixels(c), original.copy(3, 2, 7, 5));
    EXPECT_TRUE(Main->Messages.empty());
}

TEST_F(ImageCommandsTest, PasteMakesAnUntitledChildWithTheClipboardsPicture)
{
    QImage img(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++)
            img.setPixel(x, y, qRgb(x * 50, y * 80, 7));
    QApplication::clipboard()->setImage(img);
    // The action states are updated after the clipboard changes, since Paste is enabled only while
    // the clipboard holds a picture.
    Main->UpdateActionStates();
    EXPECT_TRUE(Main->aPaste->isEnabled());
    Main->PasteCommand();
    // The pasted picture opens as a child titled "Untitled" and counts as unsaved work.
    ASSERT_EQ(Captions(), std::vector<std::string>{"Untitled"});
    EXPECT_EQ(ChildPixels(Main->ActiveMDIChild()), img);
    EXPECT_TRUE(Main->ActiveMDIChild()->Modified);
    // Nothing usable on the clipboard: no child.
    QApplication::clipboard()->setText("text");
    Main->UpdateActionStates();
    // Plain text on the clipboard disables Paste, and PasteCommand then makes no child.
    EXPECT_FALSE(Main->aPaste->isEnabled());
    Main->PasteCommand();
    EXPECT_EQ(Captions().size(), 1u);
}

TEST_F(ImageCommandsTest, PrintGoesThroughTheDialogOnce)
{
    int runs = 0;
    std::string task;
    bool fail = false;
    // Replaces the component's print dialog: it counts each run, records the task name, checks
    // that the dialog runs without annotations and with an empty caption, and throws when fail is
    // set.
    IEIODialogs().PrintPreview = [&](TVivezUzIO&, TIEDialogType Type, const std::string& TaskName, bool Annotations,
                                     const std::string& Caption) {
        ++runs;
        task = TaskName;
        EXPECT_EQ(Type, iedtDialog);
        EXPECT_FALSE(Annotations);
        EXPECT_EQ(Caption, "");
        if (fail)
            throw std::runtime_error("no printer");
        return true;
    };
    Capture("Capture Desktop");
    Main->PrintCommand();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(task, "Capture Desktop");
    EXPECT_TRUE(Main->Messages.empty());
    fail = true;
    Main->PrintCommand();
    // The thrown error becomes a single message, and the cursor goes back to the default.
    EXPECT_EQ(Main->Messages, std::vector<std::string>{"Error occured while printing."});
    EXPECT_EQ(ScreenCursor(), crDefault);
}

TEST_F(ImageCommandsTest, CopyAndCutThatCannotHappenAreSaidAndLeaveNoUndo)
{
    // Nothing to copy in an empty child.
    Main->CreateMDIChild("Capture Selection");
    // An empty child has nothing to copy, which gives the message.
    Main->CopyCommand();
    EXPECT_EQ(Main->Messages, std::vector<std::string>{"Cannot Copy Image"});
    Discard();
    Main->Messages.clear();
    // The clipboard held open by another thread refuses both.
    TMDIChild* c = Capture("Capture Desktop");
    TVivezUzProc* proc = c->VivezUzView->GetVivezUzProc();
    c->VivezUzView->Select(2, 1, 6, 4);
    c->Modified = false;
    const QImage before = ChildPixels(c);
    std::promise<void> held, release;
    // The thread opens the clipboard and holds it until release; the main thread waits for held,
    // so both commands run while the clipboard is held open, and release lets the thread close it.
    std::thread holder([&] {
        Clipboard()->Open();
        held.set_value();
        release.get_future().wait();
        Clipboard()->Close();
    });
    held.get_future().wait();
    Main->CopyCommand();
    Main->CutCommand();
    release.set_value();
    holder.join();
    EXPECT_EQ(Main->Messages, (std::vector<std::string>{"Cannot Copy Image", "Cannot Cut Image"}));
    // A refused cut records no undo step and leaves the pixels and the Modified flag as they were.
    EXPECT_EQ(proc->GetUndoCount(), 0);
    EXPECT_FALSE(Main->aUndo->isEnabled());
    EXPECT_EQ(ChildPixels(c), before);
    EXPECT_FALSE(c->Modified);
    EXPECT_EQ(ScreenCursor(), crDefault);
}

TEST_F(ImageCommandsTest, PrintsKeepPrintSetupsChoicesAndAreNotBusyInTheDialog)
{
    QPrinter* printer = Printer()->Handle();
    // Landscape A5 is set on the shared printer before both print commands run.
    printer->setPageOrientation(QPageLayout::Landscape);
    printer->setPageSize(QPageSize(QPageSize::A5));
    std::vector<std::pair<QPageLayout::Orientation, QPageSize::PageSizeId>> seen;
    std::vector<TCursor> cursors;
    IEIODialogs().PrintPreview = [&](TVivezUzIO&, TIEDialogType, const std::string&, bool, const std::string&) {
        // Records the printer's orientation and page size as seen inside the dialog, together with
        // the cursor, which must not be the busy one.
        seen.emplace_back(Printer()->Handle()->pageLayout().orientation(), Printer()->Handle()->pageLayout().pageSize().id());
        cursors.push_back(ScreenCursor());
        return true;
    };
    Capture("Capture Desktop");
    Main->PrintCommand();
    Main->PrintPreviewCommand();
    printer->setPageOrientation(QPageLayout::Portrait);
    IEIODialogs().PrintPreview = nullptr;
    const std::pair<QPageLayout::Orientation, QPageSize::PageSizeId> chosen{QPageLayout::Landscape, QPageSize::A5};
    EXPECT_EQ(seen, (std::vector{chosen, chosen}));
    EXPECT_EQ(cursors, (std::vector<TCursor>{crDefault, crDefault}));
    // Print Setup's confirm button says what it does.
    QString ok;
    QTimer timer;
    timer.setInterval(20);
    // Every 20 ms the timer looks for a modal dialog with a button box, reads the text of its OK
    // button and rejects the dialog, so PrintSetupCommand returns.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        auto* buttons = w ? w->findChild<QDialogButtonBox*>() : nullptr;
        if (!buttons)
            return;
        ok = buttons->button(QDialogButtonBox::Ok)->text();
        qobject_cast<QDialog*>(w)->reject();
    });
    timer.start();
    Main->PrintSetupCommand();
    EXPECT_EQ(ok, "OK");
}

TEST_F(ImageCommandsTest, OpenShowsTheFramePickedInTheDialog)
{
    const std::string file = Path("pages.tif");
    ASSERT_EQ(QProcess::execute("/usr/bin/convert", {"-size", "16x12", "xc:red", "-size", "10x7", "xc:lime", "-size",
                                                     "5x3", "xc:blue", QString::fromStdString(file)}),
              0);
    // The dialog answer picks frame 1 of the three frames, which is 10 x 7.
    Main->ExecuteFileDialog = [&](TOpenVivezUzDialog& Dialog) {
        Dialog.FileName = file;
        Dialog.SelectedFrameIndex = 1;
        return true;
    };
    Main->OpenCommand();
    ASSERT_NE(Main->ActiveMDIChild(), nullptr);
    EXPECT_EQ(ChildPixels(Main->ActiveMDIChild()).size(), QSize(10, 7));
    EXPECT_EQ(Main->StatusText->text().toStdString(), " Height : 7 pixels Width : 10 pixels");
}

TEST_F(ImageCommandsTest, EditCommandsAndStatusFollowTheActiveChild)
{
    TMDIChild* a = Capture("one", 12, 8);
    a->VivezUzView->Select(2, 1, 6, 4);
    TMDIChild* b = Capture("two", 20, 5);
    const struct {
        TMDIChild* Active;
        bool Selection;
        const char* Status;
    } steps[] = {{a, true, " Height : 8 pixels Width : 12 pixels"},
                 {b, false, " Height : 5 pixels Width : 20 pixels"},
                 {a, true, " Height : 8 pixels Width : 12 pixels"}};
    for (const auto& s : steps) {
        // Switching the active subwindow has to update Cut, Crop and the status text to match that
        // child's selection and size.
        Main->MdiArea->setActiveSubWindow(s.Active);
        EXPECT_EQ(Main->aCut->isEnabled(), s.Selection) << s.Active->Caption();
        EXPECT_EQ(Main->aCrop->isEnabled(), s.Selection) << s.Active->Caption();
        EXPECT_EQ(Main->StatusText->text().toStdString(), s.Status);
    }
    Discard();
    // With no child, the status text is a single space.
    EXPECT_EQ(Main->StatusText->text().toStdString(), " ");
}

TEST_F(ImageCommandsTest, FilesWhoseDataEndEarlyAreRefusedWithTheReason)
{
    QImage img(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++)
            img.setPixel(x, y, qRgb(x * 3 ^ y, (x * y) & 255, (x + 5 * y) & 255));
    // Whole files with bytes after their end (padding, appended data) open.
    for (const char* name : {"cut.png", "cut.jpg", "whole.png", "whole.jpg", "trailer.png", "trailer.jpg"}) {
        SCOPED_TRACE(name);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(img.save(&buffer, QString(name).endsWith("png") ? "PNG" : "JPEG"));
        const bool cut = QString(name).startsWith("cut");
        // The trailer bytes are 100 for PNG and 20000 for JPEG, appended after a complete file.
        if (QString(name).startsWith("trailer"))
            bytes += QByteArray(QString(name).endsWith("png") ? 100 : 20000, '\x5A');
        QFile f(QString::fromStdString(Path(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A "cut" file keeps only the first three quarters of its bytes.
        f.write(cut ? bytes.left(bytes.size() * 3 / 4) : bytes);
        f.close();
        Main->Messages.clear();
        DialogAnswer = Path(name);
        Main->OpenCommand();
        QApplication::processEvents();
        if (cut) {
            EXPECT_TRUE(Captions().empty());
            ASSERT_EQ(Main->Messages.size(), 1u);
            // A refused file gives one message containing "incomplete", and no child is created.
            EXPECT_NE(Main->Messages[0].find("incomplete"), std::string::npos) << Main->Messages[0];
        } else {
            EXPECT_EQ(Captions(), std::vector<std::string>{Path(name)});
            EXPECT_TRUE(Main->Messages.empty());
            Discard();
        }
    }
}
