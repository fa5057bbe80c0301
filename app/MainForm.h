// The main window: a frame of child image windows with its menus, tool bar,
// status bar and tray icon; the command table and its enabling rules; the
// nine capture commands; the minimise and close policy; the hot keys.
#pragma once

#include <QIcon>
#include <QLocale>
#include <QMainWindow>
#include <QDateTime>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/CaptureJob.h"

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QSessionManager;
class QSystemTrayIcon;
class QToolBar;
class TBitmap;
class TMDIChild;
class TOpenVivezUzDialog;
class TSaveVivezUzDialog;
class ZADUDezizaDozudav;

// The nine capture commands, in the order of the command table, the tray
// menu, the capture menu and the first nine hot keys.
enum TCaptureKind {
    ckCaptureDesktop,
    ckSpeedCaptureDesktop,
    ckCaptureWholeScreen,
    ckCaptureActiveWindow,
    ckCaptureSelection,
    ckCaptureObject,
    ckCapturePolygon,
    ckCaptureIcon,
    ckCaptureSpecificSizeSelection,
};
// The child caption of a capture ("Capture Desktop" ...).
const char* CaptureCaption(TCaptureKind Kind);
QIcon CaptureIcon(TCaptureKind Kind);

constexpr int WM_ENDSESSION = 0x16;

// The capture options read from FormOptions' controls (the defaults while it
// does not exist).
TCaptureOptions ReadCaptureOptions();

class TFormMain : public QMainWindow, public ICaptureWindow {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* AParent = nullptr);
    ~TFormMain() override;

    // --- components ---
    QMdiArea* MdiArea = nullptr;
    QLabel* StatusText = nullptr;
    QToolBar* ToolBar = nullptr;
    QSystemTrayIcon* TrayIcon = nullptr;
    QMenu* TrayPopupMenu = nullptr;
    QMenu* Window1 = nullptr;
    ZADUDezizaDozudav* ZOVScreenCapture = nullptr;
    // The image commands' file dialogs; the save dialog shows the preview
    // panel without the Advanced button.
    TOpenVivezUzDialog* OpenVivezUzDialog = nullptr;
    TSaveVivezUzDialog* SaveVivezUzDialog = nullptr;

    // --- commands ---
    QAction *aOpen, *aClose, *aCloseAll, *aSave, *aSaveAs, *aPrintSetup, *aPrintPreview, *aPrint, *aExit;
    QAction *aUndo, *aRedo, *aCut, *aCopy, *aPaste, *aCrop;
    std::array<QAction*, 9> aCapture{};
    QAction *aCaptureDesktop, *aSpeedCaptureDesktop, *aCaptureWholeScreen, *aCaptureActiveWindow,
        *aCaptureSelection, *aCaptureObject, *aCapturePolygon, *aCaptureIcon, *aCaptureSpecificSizeSelection;
    QAction *aOptions, *aCascade, *aTileHorizontally, *aTileVertically;
    QAction *aMinimize, *aAutomatic, *aShowCursor, *aHelpTopics, *aUpdate, *aAbout;

    // The ten hot-key identifiers the options dialog registered, in the order
    // Capture Desktop .. Capture Specific Size Selection, Capture Menu.
    std::array<int32_t, 10> HotKeyAtom{};
    bool FCloseForReal = false;

    // A new active child captioned Name, showing the file of that name (its
    // image ImageIndex) when there is one.
    TMDIChild* CreateMDIChild(const std::string& Name, int32_t ImageIndex = 0);
    TMDIChild* ActiveMDIChild() const;
    int MDIChildCount() const override;

    void UpdateActionStates();
    // " Height : h pixels Width : w pixels", or " " for an empty image.
    void ShowStatusText(TMDIChild* Child);
    static std::string StatusTextFor(int32_t Width, int32_t Height, bool Empty);

    // The capture commands; Capture Specific Size Selection asks for its size.
    void RunCaptureCommand(TCaptureKind Kind);
    // The road of a capture into a new child captioned Caption; the capture
    // job does the work after the capture operation.
    void CaptureInto(TCaptureKind Kind, const std::string& Caption, int32_t Width = 0, int32_t Height = 0);
    // Closes open menus and waits until they are off the screen and what
    // they covered is painted again, so that a grab never shows them.
    void ClearMenusFromScreen();

    // --- the image commands on the active child ---
    void OpenCommand();
    void SaveCommand();
    void SaveAsCommand();
    void CloseAllCommand();
    void PrintSetupCommand();
    void PrintPreviewCommand();
    void PrintCommand();
    void CopyCommand();
    void CutCommand();
    void PasteCommand();
    void CropCommand();
    void UndoCommand();
    void RedoCommand();
    // The save dialog's entry preselected for the options' output format
    // (cbFileFormat's index); 0 lets the dialog choose by the file name.
    static int32_t SaveAsFilterIndex(int FileFormat);
    // Saves Child under its own name, or under a name asked for when it has
    // none or no writer; false when nothing was saved.
    bool SaveChild(TMDIChild& Child);
    // Saves Child under Path and names the child after it; failures are
    // reported. False when nothing was saved.
    bool SaveChildTo(TMDIChild& Child, const std::string& Path);
    // Asks whether a child with unsaved work may close (Yes saves, No
    // discards, Cancel keeps it); true when it may.
    bool QueryCloseChild(TMDIChild& Child);
    // Closes the children from the last one down; false when one stays open.
    bool CloseChildren();

    void WMHotKey(int32_t Id);
    void WMEndSession();
    // The close policy's answer: false means minimise instead of ending.
    bool CloseQuery();
    void AppMinimize();
    void AppRestore() {}
    // Restores the program from the tray or the task bar and brings it forward.
    void RestoreFromTray();
    // The capture menu, brought forward, shown modally.
    void ShowCaptureMenu();

    // --- seams (tests inject them) ---
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    QLocale Locale = QLocale::system();
    std::function<void(const std::string& Text)> ShowMessage;
    std::function<bool()> ClipboardHasBitmap;
    std::function<bool()> TrayAvailable;
    // The question before a changed child closes; answers QMessageBox::Yes,
    // No or Cancel.
    std::function<int(const std::string& Text)> AskSaveChanges;
    // Runs OpenVivezUzDialog or SaveVivezUzDialog; true when a file was chosen.
    std::function<bool(TOpenVivezUzDialog& Dialog)> ExecuteFileDialog;
    // The work after each capture; it calls back through ICaptureWindow.
    std::unique_ptr<TCaptureJob> CaptureJob;

protected:
    // The capture operation of the component; nullptr when cancelled.
    virtual std::unique_ptr<TBitmap> CaptureOperation(TCaptureKind Kind, int32_t Width, int32_t Height);
    TCaptureOptions Options() const override { return ReadCaptureOptions(); }
    bool SaveChildImage(ICaptureChild& Child, const std::string& Path) override;
    ICaptureChild* ActiveCaptureChild() const override;
    QDateTime CaptureTime() const override { return Now(); }
    QLocale CaptureLocale() const override { return Locale; }
    void CaptureMessage(const std::string& Text) override { Message(Text); }

    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QAction* NewAction(const char* Name, const char* Caption, const QIcon& Icon = QIcon());
    void CreateActions();
    void CreateMenus();
    void TileChildren(Qt::Orientation Orientation);
    void CommitDataRequest(QSessionManager& Manager);
    void HelpTopics();
    void Message(const std::string& Text);

    bool FBusy = false;
};

extern TFormMain* FormMain;
