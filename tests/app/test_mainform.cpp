// The main window's roads, run offscreen with a fake capture operation: the
// capture road, automatic save names, the command enabling table, hot keys,
// the close and minimise policy, the capture menu and the size dialog.
#include <QApplication>
#include <QFontMetrics>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>

#include "app/AutoSave.h"
#include "app/ChildForm.h"
#include "app/DimentionsForm.h"
#include "app/MainForm.h"
#include "app/PopupForm.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/view/vivezuzview.h"
#include "platform/gui/Graphics.h"

namespace {

// The capture job, recording when its automatic save and print start.
class TLoggingJob : public TCaptureJob {
public:
    // Keeps a reference to the log, so the vector passed in must outlive the job; TTestMain passes
    // its own Log member.
    TLoggingJob(ICaptureWindow& Window, std::vector<std::string>& Log) : TCaptureJob(Window), FLog(Log) {}
    void AutoSaveImage() override
    {
        // Recorded before the base runs, so "save" comes before any "write:" or message entry that
        // the real save adds.
        FLog.push_back("save");
        TCaptureJob::AutoSaveImage();
    }
    void AutoPrintImage() override
    {
        // Likewise recorded before the base print runs; the tests check where this entry falls
        // relative to the save entries.
        FLog.push_back("print");
        TCaptureJob::AutoPrintImage();
    }

private:
    std::vector<std::string>& FLog;
};

// The main window with the capture operation, the options and the save
// replaced, recording the order of what happens.
class TTestMain : public TFormMain {
public:
    // Returned by the Options override, so a test changes how a capture behaves by writing these
    // fields before it runs a command.
    TCaptureOptions Opts;
    std::vector<std::string> Log;
    // Only the width decides: a zero width gives null whatever the height is.
    int32_t BitmapWidth = 0, BitmapHeight = 0; // 0: the operation is cancelled
    // While false, SaveChildImage only logs the path and reports success, so no file is written;
    // SaveCapturesAsPng turns it on.
    bool RealSave = false;
    // Called inside CaptureOperation after its log entry, so a test can look or act while a
    // capture is under way, for example by sending a hot key or checking the popup.
    std::function<void()> DuringCapture;

    TTestMain()
    {
        // Messages go to Log instead of a dialog, so a test can check where a message falls among
        // the save and print entries.
        ShowMessage = [this](const std::string& Text) { Log.push_back("message:" + Text); };
        ClipboardHasBitmap = [] { return false; };
        TrayAvailable = [] { return false; };
        // The captures' unsaved work is not the subject here.
        AskSaveChanges = [](const std::string&) { return int(QMessageBox::No); };
        // A fixed clock, so every automatic name built in these tests carries 20240305-140309.
        Now = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 3, 9)); };
        // Replaces the window's job so that the automatic save and print are logged.
        CaptureJob = std::make_unique<TLoggingJob>(*this, Log);
    }

protected:
    std::unique_ptr<TBitmap> CaptureOperation(TCaptureKind Kind, int32_t Width, int32_t Height) override
    {
        // The entry reads capture:Kind:WidthxHeight; for example, ckCaptureSelection with no size
        // asked logs "capture:4:0x0".
        Log.push_back("capture:" + std::to_string(Kind) + ":" + std::to_string(Width) + "x" + std::to_string(Height));
        if (DuringCapture)
            DuringCapture();
        if (BitmapWidth == 0)
            return nullptr;
        auto b = std::make_unique<TBitmap>();
        b->SetPixelFormat(pf32bit);
        b->SetSize(BitmapWidth, BitmapHeight);
        for (int32_t y = 0; y < BitmapHeight; y++)
            for (int32_t x = 0; x < BitmapWidth; x++)
                static_cast<uint32_t*>(b->ScanLine(y))[x] = uint32_t(x * 20) << 16 | uint32_t(y * 30) << 8 | 0x55;
        return b;
    }
    TCaptureOptions Options() const override { return Opts; }
    // The target path is logged before RealSave is checked, so tests see the name even when
    // nothing is written.
    bool SaveChildImage(ICaptureChild& Child, const std::string& Path) override
    {
        Log.push_back("write:" + Path);
        if (RealSave)
            return TFormMain::SaveChildImage(Child, Path);
        return true;
    }
};

class MainFormTest : public ::testing::Test {
protected:
    // Initialises the imaging library once for the whole suite, before any window builds a view.
    static void SetUpTestSuite() { IEInitialize(); }
    void SetUp() override
    {
        // Each test gets a new window, and the globals FormMain, FormDimentions and FormPopup are
        // pointed at it and at dialogs made on it, because the window's commands and the test
        // lambdas reach them through those globals.
        Main = std::make_unique<TTestMain>();
        FormMain = Main.get();
        FormDimentions = new TFormDimentions(Main.get());
        FormPopup = new TFormPopup(Main.get());
    }
    void TearDown() override
    {
        // Clearing the globals keeps the next test from reaching this test's forms; FormMain is
        // cleared only after the window is gone.
        FormDimentions = nullptr;
        FormPopup = nullptr;
        Main.reset();
        FormMain = nullptr;
    }
    // From here on, captures are Width x Height and really saved in Dir as
    // [Counter].png.
    void SaveCapturesAsPng(const QTemporaryDir& Dir, int32_t Width, int32_t Height)
    {
        Main->BitmapWidth = Width;
        Main->BitmapHeight = Height;
        Main->RealSave = true;
        Main->Opts.SaveCaptured = true;
        Main->Opts.DefaultFolder = Dir.path().toStdString();
        // Per the name table in PatternsFoldersAndReplacedCharacters, pattern 3 is the bare
        // counter and format 5 is the .png extension, so the first capture goes to Dir/1.png.
        Main->Opts.SaveFileName = 3;
        Main->Opts.FileFormat = 5;
    }
    std::vector<std::string> Captions() const
    {
        std::vector<std::string> r;
        // Captions come in the MDI area's window list order, which the tests read as creation
        // order.
        for (QMdiSubWindow* w : Main->MdiArea->subWindowList())
            r.push_back(w->windowTitle().toStdString());
        return r;
    }
    std::unique_ptr<TTestMain> Main;
};

} // namespace

TEST(AutoSaveName, PatternsFoldersAndReplacedCharacters)
{
    struct Case {
        int Pattern;
        int Format;
        std::string Folder;
        std::string Caption;
        std::string ShortDate;
        int Counter;
        std::string Expected;
    };
    // Each row traces one name. Pattern 0 gives caption, date, time and counter; pattern 1 drops
    // the counter; pattern 2 uses the short date with its separators turned into underscores;
    // pattern 3 and the other values tried (7 and -1) give the counter alone. The format picks the
    // extension, and a trailing slash on the folder is not doubled.
    const Case cases[] = {
        {0, 2, "/C/", "Capture Desktop", "", 1, "/C/Capture Desktop-20240305-140309-1.jpg"},
        {0, 2, "/D/shots", "Capture Desktop", "", 1, "/D/shots/Capture Desktop-20240305-140309-1.jpg"},
        {1, 0, "/t", "Capture Icon", "", 4, "/t/Capture Icon-20240305-140309.tif"},
        {2, 3, "/t", "x", "21.07.2006", 2, "/t/21_07_2006-140309-2.pcx"},
        {2, 4, "/t", "x", "7/21/06", 2, "/t/7_21_06-140309-2.bmp"},
        {3, 5, "/t", "x", "", 12, "/t/12.png"},
        {7, 6, "/t", "x", "", 3, "/t/3.tga"},
        {-1, 9, "/t", "x", "", 3, "/t/3.gif"},
        // A caption that is already a path: its separators and dots go.
        {1, 1, "/t", "/home/u/a.b:c", "", 1, "/t/_home_u_a_b_c-20240305-140309.gif"},
    };
    for (const Case& c : cases) {
        TAutoSaveNameParts p;
        p.Caption = c.Caption;
        p.Pattern = c.Pattern;
        p.FileFormat = c.Format;
        p.Folder = c.Folder;
        p.Year = 2024;
        p.Month = 3;
        p.Day = 5;
        p.Hour = 14;
        p.Minute = 3;
        p.Second = 9;
        p.ShortDate = c.ShortDate;
        p.Counter = c.Counter;
        // The date and time fields are the same in every row, so the trace names the pattern.
        EXPECT_EQ(AutoSaveFileName(p), c.Expected) << "pattern " << c.Pattern;
    }
}

TEST(AutoSaveName, ATakenNameGetsTheNextFreeSuffix)
{
    std::set<std::string> taken;
    auto exists = [&](const std::string& p) { return taken.count(p) > 0; };
    // A free name comes back unchanged, while a taken one gets -2, -3 and so on before the
    // extension until a name is free; with 1.png, 1-2.png and 1-3.png taken, the answer is
    // 1-4.png.
    EXPECT_EQ(FreeFileName("/t/1.png", exists), "/t/1.png");
    taken = {"/t/1.png"};
    EXPECT_EQ(FreeFileName("/t/1.png", exists), "/t/1-2.png");
    taken = {"/t/1.png", "/t/1-2.png", "/t/1-3.png"};
    EXPECT_EQ(FreeFileName("/t/1.png", exists), "/t/1-4.png");
    // A dot in a folder name is not the extension.
    taken = {"/t.d/name"};
    EXPECT_EQ(FreeFileName("/t.d/name", exists), "/t.d/name-2");
}

TEST_F(MainFormTest, CancelledCaptureLeavesOneEmptyChildAndNothingElse)
{
    Main->Opts.SaveCaptured = true;
    Main->Opts.PrintCaptured = true;
    // BitmapWidth is 0, so the capture is cancelled: a child is still made with the command's
    // caption, but neither the save nor the print is logged.
    Main->RunCaptureCommand(ckCaptureSelection);
    EXPECT_EQ(Captions(), std::vector<std::string>{"Capture Selection"});
    EXPECT_EQ(Main->Log, std::vector<std::string>{"capture:4:0x0"});
    EXPECT_TRUE(Main->ActiveMDIChild()->VivezUzView->GetIsEmpty());
}

TEST_F(MainFormTest, CaptureShowsItsSizeThenSavesThenPrints)
{
    Main->BitmapWidth = 10;
    Main->BitmapHeight = 7;
    Main->Opts.SaveCaptured = true;
    Main->Opts.DefaultFolder = "/tmp/x";
    Main->Opts.FileFormat = 5;
    Main->RunCaptureCommand(ckSpeedCaptureDesktop);
    // The status text puts the height before the width.
    EXPECT_EQ(Main->StatusText->text().toStdString(), " Height : 7 pixels Width : 10 pixels");
    TIEBitmap* b = Main->ActiveMDIChild()->VivezUzView->GetIEBitmap();
    ASSERT_EQ(b->GetWidth(), 10);
    // The 32-bit capture is held as 24-bit RGB in the view.
    EXPECT_EQ(b->GetPixelFormat(), ie24RGB);
    // The name uses the default pattern (caption, fixed date and time, counter 1) and format 5's
    // .png.
    std::vector<std::string> expected = {"capture:1:0x0", "save",
                                         "write:/tmp/x/Speed Capture Desktop-20240305-140309-1.png", "print"};
    EXPECT_EQ(Main->Log, expected);
    // The saved path becomes the caption.
    EXPECT_EQ(Captions(), std::vector<std::string>{"/tmp/x/Speed Capture Desktop-20240305-140309-1.png"});
    // With zero sizes and the flag true, the status text is a single space.
    EXPECT_EQ(TFormMain::StatusTextFor(0, 0, true), " ");
}

TEST_F(MainFormTest, EmptyFolderFailsTheSaveAndPrintingStillRuns)
{
    Main->BitmapWidth = 4;
    Main->BitmapHeight = 4;
    Main->Opts.SaveCaptured = true;
    // An empty folder makes the automatic save fail before any write, so the message takes the
    // write's place in the log and printing follows anyway.
    Main->Opts.DefaultFolder = "";
    Main->Opts.PrintCaptured = true;
    Main->RunCaptureCommand(ckCaptureDesktop);
    ASSERT_GE(Main->Log.size(), 4u);
    EXPECT_EQ(Main->Log[1], "save");
    EXPECT_EQ(Main->Log[2], "message:Cannot AutoSave Image.");
    EXPECT_EQ(Main->Log[3], "print");
    // The failed save leaves the command's caption on the child.
    EXPECT_EQ(Captions(), std::vector<std::string>{"Capture Desktop"});
}

TEST_F(MainFormTest, ShortDateComesFromTheLocale)
{
    Main->BitmapWidth = 2;
    Main->BitmapHeight = 2;
    Main->Opts.SaveCaptured = true;
    Main->Opts.DefaultFolder = "/s";
    Main->Opts.SaveFileName = 2;
    // The window takes its short date from this locale; the expected name is built the same way,
    // so only the day-and-month start is pinned to locale data.
    Main->Locale = QLocale(QLocale::German, QLocale::Germany);
    Main->RunCaptureCommand(ckCaptureDesktop);
    std::string date = QLocale(QLocale::German, QLocale::Germany)
                           .toString(QDate(2024, 3, 5), QLocale::ShortFormat)
                           .replace('.', '_')
                           .toStdString();
    // Log[0] is the capture and Log[1] the save; FileFormat is left at its default, which yields
    // .gif here.
    EXPECT_EQ(Main->Log[2], "write:/s/" + date + "-140309-1.gif");
    EXPECT_EQ(date.substr(0, 6), "05_03_");
}

TEST_F(MainFormTest, SavedCaptureNeverOverwritesAnEarlierFile)
{
    QTemporaryDir dir;
    SaveCapturesAsPng(dir, 10, 7);
    Main->RunCaptureCommand(ckCaptureDesktop);
    std::string first = dir.path().toStdString() + "/1.png";
    ASSERT_TRUE(FileExists(first));
    QImage img(QString::fromStdString(first));
    ASSERT_EQ(img.size(), QSize(10, 7));
    // Pixel (3,2) is red 60, green 60 and blue 0x55, from the fake capture's formula.
    EXPECT_EQ(img.pixel(3, 2) & 0xFFFFFF, 0x3C3C55u);
    // Closing the child brings the counter back to 1: the name is taken.
    Main->MdiArea->closeAllSubWindows();
    QApplication::processEvents();
    Main->BitmapWidth = 5;
    Main->RunCaptureCommand(ckCaptureDesktop);
    // The first file still holds the 10-pixel-wide image, and the new capture went to 1-2.png.
    EXPECT_EQ(QImage(QString::fromStdString(first)).width(), 10);
    EXPECT_EQ(QImage(dir.path() + "/1-2.png").width(), 5);
    EXPECT_EQ(Captions().back(), dir.path().toStdString() + "/1-2.png");
    // A folder that does not exist: the message, the caption stays.
    Main->Opts.DefaultFolder = dir.path().toStdString() + "/missing";
    Main->Log.clear();
    Main->RunCaptureCommand(ckCaptureDesktop);
    std::vector<std::string> tail(Main->Log.end() - 3, Main->Log.end());
    EXPECT_EQ(tail[1], "message:Cannot AutoSave Image.");
    // The caption keeps the command's name because nothing was saved.
    EXPECT_EQ(Captions().back(), "Capture Desktop");
}

// The automatic PNG save of a capture filters its rows (Sub) and reads back
// equal; unfiltered, the same picture's file is larger.
TEST_F(MainFormTest, SavedPngCaptureIsRowFilteredAndSmaller)
{
    QTemporaryDir dir;
    SaveCapturesAsPng(dir, 64, 48);
    Main->RunCaptureCommand(ckCaptureDesktop);
    QFile file(dir.path() + "/1.png");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    QByteArray idat;
    // Walks the PNG chunks after the 8-byte signature. Each chunk is a 4-byte big-endian length, a
    // 4-byte type, the data and a 4-byte CRC, hence the step of 12 + n; the data of every IDAT
    // chunk are joined into one zlib stream.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const auto n = qsizetype(qFromBigEndian<quint32>(png.constData() + at));
        if (png.mid(at + 4, 4) == "IDAT")
            idat += png.mid(at + 8, n);
        at += 12 + n;
    }
    // Each decoded row is one filter-type byte followed by 64 pixels of 3 bytes, 193 bytes in all,
    // and there are 48 rows.
    const quint32 rowBytes = 1 + 64 * 3;
    QByteArray sized(4, '\0');
    // qUncompress expects the uncompressed size as a 4-byte big-endian prefix before the zlib
    // data, so one is built from 193 * 48 = 9264.
    qToBigEndian<quint32>(rowBytes * 48, sized.data());
    const QByteArray raw = qUncompress(sized + idat);
    ASSERT_EQ(raw.size(), qsizetype(rowBytes * 48));
    for (int y = 0; y < 48; y++)
        EXPECT_EQ(raw[qsizetype(y * rowBytes)], 1) << "row " << y;
    const QImage img(dir.path() + "/1.png");
    ASSERT_EQ(img.size(), QSize(64, 48));
    for (int y = 0; y < 48; y += 7)
        for (int x = 0; x < 64; x += 9)
            EXPECT_EQ(img.pixel(x, y) & 0xFFFFFF, (uint32_t(x * 20) << 16 | uint32_t(y * 30) << 8 | 0x55) & 0xFFFFFF);

    auto* child = qobject_cast<TMDIChild*>(Main->MdiArea->subWindowList().back());
    ASSERT_TRUE(child);
    TIOParamsVals& params = child->VivezUzView->GetVivezUzIO()->Params();
    // The same child, saved again with no row filter at compression level 5, must give a larger
    // file than the automatic save.
    params.PNG_FILTER = ioPNG_FILTER_NONE;
    params.PNG_COMPRESSION = 5;
    ASSERT_TRUE(child->SaveImage(dir.path().toStdString() + "/plain.png"));
    EXPECT_LT(png.size(), QFileInfo(dir.path() + "/plain.png").size());
}

TEST_F(MainFormTest, SpecificSizeCaptionsCountTheChildrenBefore)
{
    Main->CreateMDIChild("Capture Desktop");
    for (int i = 0; i < 2; i++) {
        // The single shot fires once the size dialog's modal loop is running: it checks the
        // offered width of 100, sets 321 and accepts, which lets RunCaptureCommand go on.
        QTimer::singleShot(0, FormDimentions, [] {
            EXPECT_EQ(FormDimentions->UpDownWidth->value(), 100);
            FormDimentions->UpDownWidth->setValue(321);
            FormDimentions->accept();
        });
        Main->RunCaptureCommand(ckCaptureSpecificSizeSelection);
    }
    // The suffix counts the children open before the capture: one before gives 1, two before give
    // 2.
    std::vector<std::string> expected = {"Capture Desktop", "Capture Specific Size Selection 1",
                                         "Capture Specific Size Selection 2"};
    EXPECT_EQ(Captions(), expected);
    // The height stays at its offered 100.
    EXPECT_EQ(Main->Log[0], "capture:8:321x100");
    // Cancelled: no child.
    QTimer::singleShot(0, FormDimentions, [] { FormDimentions->reject(); });
    Main->RunCaptureCommand(ckCaptureSpecificSizeSelection);
    EXPECT_EQ(Captions().size(), 3u);
}

TEST_F(MainFormTest, UpdateActionStatesTable)
{
    auto enabled = [](QAction* a) { return a->isEnabled(); };
    // All 16 combinations of child count, selection, clipboard content and undo state are tried,
    // each starting from a window with no children.
    for (int n : {0, 1})
        for (bool selection : {false, true})
            for (bool clip : {false, true})
                for (int undo : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << n << selection << clip << undo);
                    Main->MdiArea->closeAllSubWindows();
                    // Lets the closed children be deleted before the states are worked out again.
                    QApplication::processEvents();
                    Main->ClipboardHasBitmap = [clip] { return clip; };
                    if (n > 0) {
                        Main->BitmapWidth = 8;
                        Main->BitmapHeight = 8;
                        Main->RunCaptureCommand(ckCaptureDesktop);
                        TVivezUzView* v = Main->ActiveMDIChild()->VivezUzView;
                        if (selection)
                            v->Select(1, 1, 5, 5);
                        if (undo)
                            v->GetVivezUzProc()->SaveUndo(ieuImage);
                    }
                    Main->UpdateActionStates();
                    for (QAction* a : {Main->aSave, Main->aSaveAs, Main->aPrintPreview, Main->aPrint, Main->aClose,
                                       Main->aCloseAll, Main->aCascade, Main->aTileVertically,
                                       Main->aTileHorizontally, Main->aCopy})
                        EXPECT_EQ(enabled(a), n > 0) << a->objectName().toStdString();
                    EXPECT_EQ(enabled(Main->aPaste), clip);
                    EXPECT_EQ(enabled(Main->aCut), n > 0 && selection);
                    EXPECT_EQ(enabled(Main->aCrop), n > 0 && selection);
                    EXPECT_EQ(enabled(Main->aUndo), n > 0 && undo == 1);
                    EXPECT_FALSE(enabled(Main->aRedo));
                    for (QAction* a : Main->aCapture)
                        EXPECT_TRUE(a->isEnabled());
                    EXPECT_TRUE(Main->aExit->isEnabled());
                    EXPECT_TRUE(Main->aOptions->isEnabled());
                    EXPECT_TRUE(Main->aOpen->isEnabled());
                    EXPECT_TRUE(Main->aPrintSetup->isEnabled());
                }
}

TEST_F(MainFormTest, HotKeysRunTheirCommandsAndTheLastShowsTheMenu)
{
    // The window's hot key ids are set by hand, so 0xC000 + k is the id of hot key k.
    for (int k = 0; k < 10; k++)
        Main->HotKeyAtom[k] = 0xC000 + k;
    // A hook that is set but does nothing.
    Main->DuringCapture = [] {};
    for (int k = 0; k < 8; k++) {
        Main->Log.clear();
        Main->WMHotKey(0xC000 + k);
        // Hot keys 0 to 7 run capture kinds 0 to 7 with no size, and each makes a child captioned
        // as CaptureCaption gives.
        EXPECT_EQ(Main->Log, std::vector<std::string>{"capture:" + std::to_string(k) + ":0x0"}) << k;
        EXPECT_EQ(Captions().back(), CaptureCaption(static_cast<TCaptureKind>(k)));
    }
    Main->Log.clear();
    // Hot key 8 opens the size dialog; accepting it unchanged captures at the offered 100x100.
    QTimer::singleShot(0, FormDimentions, [] { FormDimentions->accept(); });
    Main->WMHotKey(0xC008);
    EXPECT_EQ(Main->Log, std::vector<std::string>{"capture:8:100x100"});
    // The capture menu: its button hides it before the capture starts, and
    // the modal run ends after the command returned.
    Main->Log.clear();
    bool popupVisibleDuringCapture = true;
    Main->DuringCapture = [&] { popupVisibleDuringCapture = FormPopup->isVisible(); };
    // Runs while the popup for hot key 9 is shown modally. The hot key sent here must not start a
    // capture, and clicking the ckCaptureSelection button must run that capture with the popup
    // already hidden.
    QTimer::singleShot(0, FormPopup, [this] {
        EXPECT_TRUE(FormPopup->isVisible());
        Main->WMHotKey(0xC000); // ignored while the menu is up
        FormPopup->Buttons[ckCaptureSelection]->click();
    });
    Main->WMHotKey(0xC009);
    // Only the button's capture ran; the ignored hot key added nothing.
    EXPECT_EQ(Main->Log, std::vector<std::string>{"capture:4:0x0"});
    EXPECT_FALSE(popupVisibleDuringCapture);
    EXPECT_FALSE(FormPopup->isVisible());
    // An unknown id runs nothing; a hot key inside a running capture is ignored.
    Main->Log.clear();
    Main->WMHotKey(0x1234);
    // The hot key sent from inside the kind 0 capture must add no second entry.
    Main->DuringCapture = [&] { Main->WMHotKey(0xC001); };
    Main->WMHotKey(0xC000);
    EXPECT_EQ(Main->Log, std::vector<std::string>{"capture:0:0x0"});
}

TEST_F(MainFormTest, ClosePolicyMatrix)
{
    for (int clickClose : {0, 1})
        for (bool forReal : {false, true}) {
            Main->Opts.ClickClose = clickClose;
            Main->FCloseForReal = forReal;
            // Closing is allowed unless ClickClose is 1 and the close is not marked real;
            // ClickClose 1 with FCloseForReal false refuses.
            EXPECT_EQ(Main->CloseQuery(), clickClose == 0 || forReal) << clickClose << forReal;
        }
    Main->FCloseForReal = false;
    // Ending the session marks the close as real, so a later CloseQuery accepts.
    Main->WMEndSession();
    EXPECT_TRUE(Main->FCloseForReal);
}

TEST_F(MainFormTest, MinimiseToTrayOnlyWithATrayHost)
{
    Main->show();
    Main->Opts.ClickMinimize = 0;
    Main->TrayAvailable = [] { return false; };
    // With no tray host, minimising leaves the window visible rather than hiding it.
    Main->showMinimized();
    QApplication::processEvents();
    EXPECT_TRUE(Main->isVisible());
    Main->RestoreFromTray();
    Main->TrayAvailable = [] { return true; };
    // The icon is shown so that AppMinimize has somewhere to hide the window to.
    Main->TrayIcon->setVisible(true);
    Main->AppMinimize();
    EXPECT_FALSE(Main->isVisible());
    Main->RestoreFromTray();
    EXPECT_TRUE(Main->isVisible());
    // From the tray icon: a single click leaves the window hidden, a double
    // click brings it back.
    Main->AppMinimize();
    // A single-click activation does not bring the window back.
    emit Main->TrayIcon->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(Main->isVisible());
    emit Main->TrayIcon->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(Main->isVisible());
    // With ClickMinimize at 1, AppMinimize leaves the window shown even with a tray host.
    Main->Opts.ClickMinimize = 1;
    Main->AppMinimize();
    EXPECT_TRUE(Main->isVisible());
}

TEST_F(MainFormTest, ChildLoadsAnExistingFileAndNamesStayEmpty)
{
    QTemporaryDir dir;
    QString path = dir.path() + "/pic.bmp";
    QImage img(6, 4, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(img.save(path, "BMP"));
    // A name that is an existing image file is loaded into the new child, which also becomes the
    // global MDIChild and the active child.
    TMDIChild* c = Main->CreateMDIChild(path.toStdString());
    EXPECT_EQ(MDIChild, c);
    EXPECT_EQ(c->VivezUzView->GetIEBitmap()->GetWidth(), 6);
    EXPECT_EQ(Main->ActiveMDIChild(), c);
    // A name that is not a file gives an empty view and becomes the caption.
    TMDIChild* e = Main->CreateMDIChild("Capture Desktop");
    EXPECT_TRUE(e->VivezUzView->GetIsEmpty());
    EXPECT_EQ(e->Caption(), "Capture Desktop");
}

TEST(DimentionsForm, IncrementSetsBothStepsAndKeepsThem)
{
    TFormDimentions f;
    // The spin boxes stop at 1600 by 1200 and do not wrap, so stepping past the maximum clamps.
    EXPECT_EQ(f.UpDownWidth->maximum(), 1600);
    EXPECT_EQ(f.UpDownHeight->maximum(), 1200);
    EXPECT_FALSE(f.UpDownWidth->wrapping());
    // The first entry of the context menu is a submenu of step sizes.
    QMenu* inc = f.PopupMenuIncrement->actions().at(0)->menu();
    ASSERT_NE(inc, nullptr);
    QStringList items;
    for (QAction* a : inc->actions())
        items << a->text();
    EXPECT_EQ(items.join(","), "1,2,5,10,20,50,100");
    // The sixth item, 50, sets the step of both spin boxes: 100 + 50 = 150 and 100 - 50 = 50.
    inc->actions().at(5)->trigger();
    f.UpDownWidth->setValue(100);
    f.UpDownHeight->setValue(100);
    f.UpDownWidth->stepUp();
    f.UpDownHeight->stepDown();
    EXPECT_EQ(f.UpDownWidth->value(), 150);
    EXPECT_EQ(f.UpDownHeight->value(), 50);
    f.UpDownWidth->setValue(1590);
    // 1590 + 50 would be 1640; without wrapping, the value stops at 1600.
    f.UpDownWidth->stepUp();
    EXPECT_EQ(f.UpDownWidth->value(), 1600);
    // Its title is not cut short: the title in bold beside three frame
    // buttons fits its width.
    f.adjustSize();
    QFont bold = QApplication::font();
    bold.setBold(true);
    // 24 pixels are allowed for each of the three frame buttons.
    EXPECT_GE(f.width(), QFontMetrics(bold).horizontalAdvance(f.windowTitle()) + 3 * 24);
}
