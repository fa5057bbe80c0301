/*
 * Builds the program's main window: an MDI area with one child window per image, menus, a tool bar
 * and a tray menu that share one set of QActions, and a status line showing the active image's
 * size. Capture commands from menus, tray or hot key messages go through RunCaptureCommand, which
 * blocks re-entry with FBusy, then CaptureInto makes a child, clears popups, grabs a bitmap
 * through ZOVScreenCapture and hands it to CaptureJob. UpdateActionStates recomputes enabled
 * commands after every event that can change them. Closing runs CloseQuery, which may minimise to
 * the tray instead, then CloseChildren.
 */
#include "app/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QMessageBox>
#include <QSessionManager>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolBar>

#include "app/ChildForm.h"
#include "app/DimentionsForm.h"
#include "app/MainFormLinks.h"
#include "app/PopupForm.h"
#include "capture/ZOVCapture.h"
#include "imaging/core/iebitmap.h"
#include "imaging/dialogs/iefiledlg.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Files.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/HotKeys.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Shell.h"

// Global pointer to the main window; the destructor resets it to null only while it still points
// at the instance being destroyed.
TFormMain* FormMain = nullptr;

namespace {

// Indexed by TCaptureKind value, so entry i must describe kind i; the action names, action
// captions and hot key slots 0 to 8 rely on the same order.
const char* const CaptureCaptions[9] = {
    "Capture Desktop",   "Speed Capture Desktop", "Capture Whole Screen",
    "Capture Active Window", "Capture Selection", "Capture Object",
    "Capture Polygon",   "Capture Icon",          "Capture Specific Size Selection"};

// Base names of the icon resources in the same kind order; AppIcon turns each into a path under
// :/app/icons/.
const char* const CaptureIconNames[9] = {"capturedesktop", "speedcapturedesktop", "capturewholescreen",
                                         "captureactivewindow", "captureselection", "captureobject",
                                         "capturepolygon", "captureicon", "capturespecificsize"};

// Loads a PNG from the Qt resource tree by name and falls back to a style icon when the resource
// is absent, so the action still gets an icon.
QIcon AppIcon(const char* Name, QStyle::StandardPixmap Fallback)
{
    QIcon icon(QString(":/app/icons/%1.png").arg(Name));
    // A QIcon built from a path that does not exist reports no available sizes, which is how a
    // missing resource is detected.
    if (icon.availableSizes().isEmpty())
        return QApplication::style()->standardIcon(Fallback);
    return icon;
}

} // namespace

// Kind must be one of the nine kinds, since it indexes the array directly.
const char* CaptureCaption(TCaptureKind Kind)
{
    return CaptureCaptions[Kind];
}

// All capture icons fall back to the same desktop style icon.
QIcon CaptureIcon(TCaptureKind Kind)
{
    return AppIcon(CaptureIconNames[Kind], QStyle::SP_DesktopIcon);
}

TFormMain::TFormMain(QWidget* AParent) : QMainWindow(AParent)
{
    setObjectName("FormMain");
    setWindowTitle("Dolmarin Capture");
    setWindowIcon(AppIcon("dolmarin", QStyle::SP_ComputerIcon));
    // Its own size where the screen has room for it; on a small or scaled
    // screen it shrinks to the free area, leaving room for the frame.
    QSize initial(900, 650);
    // On a 1366x768 free area the bound is 1350x720, so 900x650 stays; on an 800x600 free area the
    // window becomes 784x552.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        initial = initial.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(initial);

    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName("MdiArea");
    setCentralWidget(MdiArea);
    // Mouse moves over the MDI viewport reach eventFilter, which re-evaluates command states;
    // mouse tracking makes moves arrive without a button held.
    MdiArea->viewport()->setMouseTracking(true);
    MdiArea->viewport()->installEventFilter(this);
    setMouseTracking(true);
    // The Edit commands and the status bar follow the active child.
    connect(MdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* Window) {
        // Only TMDIChild sub-windows update the status text; a null window means none is active,
        // and the label gets the single space StatusTextFor also uses for an empty image.
        if (auto* child = qobject_cast<TMDIChild*>(Window))
            ShowStatusText(child);
        else if (!Window)
            StatusText->setText(" ");
        UpdateActionStates();
    });

    // The label is created after the activation handler that writes to it; that order holds only
    // because no sub-window exists yet, so the handler cannot run before this line.
    StatusText = new QLabel(" ", this);
    StatusText->setObjectName("StatusText");
    // Stretch factor 1 lets the label take the free width of the status bar.
    statusBar()->addWidget(StatusText, 1);

    ZOVScreenCapture = new ZADUDezizaDozudav(this);
    ZOVScreenCapture->SetName("ZOVScreenCapture");
    // Automatic copy and cursor drawing start off, matching the unchecked aAutomatic and
    // aShowCursor toggles.
    ZOVScreenCapture->SetAuto(false);
    ZOVScreenCapture->SetShowCursor(false);
    // CaptureJob is built from this form and later puts each captured bitmap into its child window
    // in CaptureInto.
    CaptureJob = std::make_unique<TCaptureJob>(*this);
    OpenVivezUzDialog = new TOpenVivezUzDialog(this);
    SaveVivezUzDialog = new TSaveVivezUzDialog(this);
    // ExOptions is replaced outright, keeping only the preview option, whereas Options below is
    // or-ed so its existing flags stay.
    SaveVivezUzDialog->ExOptions = IESaveBit(sdShowPreview);
    // Choosing a file that exists asks before it is replaced.
    SaveVivezUzDialog->Options |= IEOpenBit(ofOverwritePrompt);
    // By default the callable only runs the dialog's own Execute and passes its result back.
    ExecuteFileDialog = [](TOpenVivezUzDialog& Dialog) { return Dialog.Execute(); };

    // Actions must exist before the menus, which only add them, and before the tray icon, which
    // takes TrayPopupMenu built in CreateMenus.
    CreateActions();
    CreateMenus();

    TrayIcon = new QSystemTrayIcon(windowIcon(), this);
    TrayIcon->setToolTip("Dolmarin Capture");
    TrayIcon->setContextMenu(TrayPopupMenu);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // Only a double click restores the window; other clicks are left to the tray's context
        // menu.
        if (r == QSystemTrayIcon::DoubleClick)
            RestoreFromTray();
    });

    // Warnings go through this callable; Message checks that it is set before calling it.
    ShowMessage = [this](const std::string& Text) {
        QMessageBox::warning(this, QApplication::applicationName(), QString::fromStdString(Text), QMessageBox::Ok);
    };
    // UpdateActionStates calls this to enable Paste only while the clipboard reports a bitmap
    // format.
    ClipboardHasBitmap = [] { return Clipboard()->HasFormat(CF_BITMAP); };
    // The answer is the chosen QMessageBox::StandardButton cast to int, with Yes as the default
    // button.
    AskSaveChanges = [this](const std::string& Text) {
        return static_cast<int>(QMessageBox::question(this, QApplication::applicationName(),
                                                      QString::fromStdString(Text),
                                                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                                      QMessageBox::Yes));
    };
    // Paste follows what another program puts on the clipboard.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateActionStates(); });
    // AppMinimize consults this before hiding the window into the tray.
    TrayAvailable = [] { return IsTrayAvailable(); };

    // When the desktop session asks programs to save before ending, CommitDataRequest decides
    // whether to cancel the logout.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TFormMain::CommitDataRequest);

    // The creation handler.
    UpdateActionStates();
    // The icon is shown only after the tray menu and its handler exist; AppMinimize moves the
    // window to the tray only while this icon is visible.
    TrayIcon->setVisible(true);
    // Stays false until an end-session message arrives, so until then a close may divert to the
    // tray.
    FCloseForReal = false;
}

TFormMain::~TFormMain()
{
    // The children that go with the frame activate nothing here any more.
    MdiArea->disconnect(this);
    // FormMain is cleared only if it refers to this window, so destroying another instance leaves
    // the global alone.
    if (FormMain == this)
        FormMain = nullptr;
}

// Actions are parented to the form, which owns and deletes them; the object name lets them be
// looked up by name.
QAction* TFormMain::NewAction(const char* Name, const char* Caption, const QIcon& Icon)
{
    auto* a = new QAction(Icon, QString::fromUtf8(Caption), this);
    a->setObjectName(Name);
    return a;
}

// Creates each command once, wires it and sets its hints; menus, tool bar and tray then add these
// same QAction objects, so enabling one enables it everywhere it appears.
void TFormMain::CreateActions()
{
    using SP = QStyle;
    aOpen = NewAction("aOpen", "&Open", AppIcon("open", SP::SP_DialogOpenButton));
    aClose = NewAction("aClose", "&Close", AppIcon("close", SP::SP_DialogCloseButton));
    aCloseAll = NewAction("aCloseAll", "Close All", AppIcon("closeall", SP::SP_DialogDiscardButton));
    aSave = NewAction("aSave", "&Save", AppIcon("save", SP::SP_DialogSaveButton));
    aSaveAs = NewAction("aSaveAs", "Save &As", AppIcon("saveas", SP::SP_DialogSaveButton));
    aPrintSetup = NewAction("aPrintSetup", "Print Setup", AppIcon("printsetup", SP::SP_FileDialogDetailedView));
    aPrintPreview = NewAction("aPrintPreview", "Print Preview", AppIcon("printpreview", SP::SP_FileDialogContentsView));
    aPrint = NewAction("aPrint", "&Print", AppIcon("print", SP::SP_FileDialogListView));
    aExit = NewAction("aExit", "E&xit", AppIcon("exit", SP::SP_TitleBarCloseButton));
    aUndo = NewAction("aUndo", "&Undo", AppIcon("undo", SP::SP_ArrowBack));
    aRedo = NewAction("aRedo", "aRedo", AppIcon("redo", SP::SP_ArrowForward));
    aCut = NewAction("aCut", "C&ut", AppIcon("cut", SP::SP_TrashIcon));
    aCopy = NewAction("aCopy", "&Copy", AppIcon("copy", SP::SP_FileIcon));
    aPaste = NewAction("aPaste", "&Paste", AppIcon("paste", SP::SP_FileLinkIcon));
    aCrop = NewAction("aCrop", "Cro&p", AppIcon("crop", SP::SP_ToolBarHorizontalExtensionButton));
    aUndo->setShortcut(QKeySequence("Ctrl+Z"));
    aRedo->setShortcut(QKeySequence("Ctrl+Y"));
    aCut->setShortcut(QKeySequence("Ctrl+X"));
    aCopy->setShortcut(QKeySequence("Ctrl+C"));
    aPaste->setShortcut(QKeySequence("Ctrl+V"));
    aCrop->setShortcut(QKeySequence("Ctrl+P"));

    // Object names and captions for the nine capture actions, in kind order, so action i runs
    // capture kind i.
    static const char* const Names[9] = {"aCaptureDesktop", "aSpeedCaptureDesktop", "aCaptureWholeScreen",
                                         "aCaptureActiveWindow", "aCaptureSelection", "aCaptureObject",
                                         "aCapturePolygon", "aCaptureIcon", "aCaptureSpecificSizeSelection"};
    static const char* const Captions[9] = {"Capture &Desktop", "&Speed Capture Desktop", "Capture &Whole Screen",
                                            "Caption &Active Window", "Capture &Selection", "Capture &Object",
                                            "Capture &Polygon", "Capture &Icon", "Capture Specific Si&ze Selection"};
    // Each lambda captures its own i by value, so each action keeps its own kind.
    for (int i = 0; i < 9; i++) {
        aCapture[i] = NewAction(Names[i], Captions[i], CaptureIcon(static_cast<TCaptureKind>(i)));
        connect(aCapture[i], &QAction::triggered, this, [this, i] { RunCaptureCommand(static_cast<TCaptureKind>(i)); });
    }
    // Named aliases for the same actions as the array, used where one particular capture is
    // wanted, as in the tool bar and hint list.
    aCaptureDesktop = aCapture[0];
    aSpeedCaptureDesktop = aCapture[1];
    aCaptureWholeScreen = aCapture[2];
    aCaptureActiveWindow = aCapture[3];
    aCaptureSelection = aCapture[4];
    aCaptureObject = aCapture[5];
    aCapturePolygon = aCapture[6];
    aCaptureIcon = aCapture[7];
    aCaptureSpecificSizeSelection = aCapture[8];

    aOptions = NewAction("aOptions", "Options", AppIcon("options", SP::SP_FileDialogInfoView));
    aOptions->setShortcut(QKeySequence(Qt::Key_F10));
    aCascade = NewAction("aCascade", "&Cascade");
    aTileHorizontally = NewAction("aTileHorizontally", "Tile &Horizontally");
    aTileVertically = NewAction("aTileVertically", "Tile &Vertically");
    aMinimize = NewAction("aMinimize", "&Minimize");
    aAutomatic = NewAction("aAutomatic", "&Automatic");
    aShowCursor = NewAction("aShowCursor", "&Show Cursor");
    aHelpTopics = NewAction("aHelpTopics", "&Help Topics", AppIcon("help", SP::SP_DialogHelpButton));
    aHelpTopics->setShortcut(QKeySequence(Qt::Key_F1));
    aUpdate = NewAction("aUpdate", "&Update");
    aAbout = NewAction("aAbout", "&About");
    // Only these three are toggles; their checked state is passed to ZOVScreenCapture by the
    // triggered handlers below.
    for (QAction* a : {aMinimize, aAutomatic, aShowCursor})
        a->setCheckable(true);
    aMinimize->setChecked(true);

    // Hints.
    aOpen->setStatusTip("Open saved image file");
    aSave->setStatusTip("Save current image");
    aSaveAs->setStatusTip("Save image under new name");
    aCloseAll->setStatusTip("Close all images");
    aPrintSetup->setStatusTip("Print captured image");
    aPrintPreview->setStatusTip("Set margin, size, print options, etc.");
    aExit->setStatusTip("Close Dolmarin Capture");
    aUndo->setStatusTip("Cancel recent action");
    aRedo->setStatusTip("Repeat last action");
    aCascade->setStatusTip("Display images in cascade style");
    aTileHorizontally->setStatusTip("Display images in a horizontal tile fashion");
    aTileVertically->setStatusTip("Display images in a vertical tile fashion");
    aMinimize->setStatusTip("Minimize program before capture");
    aAutomatic->setStatusTip("Automatically copy image to clipboard");
    aShowCursor->setStatusTip("Show cursor position in captured image");

    // File and edit commands go to member slots; the remaining commands use lambdas.
    connect(aOpen, &QAction::triggered, this, &TFormMain::OpenCommand);
    connect(aSave, &QAction::triggered, this, &TFormMain::SaveCommand);
    connect(aSaveAs, &QAction::triggered, this, &TFormMain::SaveAsCommand);
    connect(aPrintSetup, &QAction::triggered, this, &TFormMain::PrintSetupCommand);
    connect(aPrintPreview, &QAction::triggered, this, &TFormMain::PrintPreviewCommand);
    connect(aPrint, &QAction::triggered, this, &TFormMain::PrintCommand);
    connect(aCopy, &QAction::triggered, this, &TFormMain::CopyCommand);
    connect(aCut, &QAction::triggered, this, &TFormMain::CutCommand);
    connect(aPaste, &QAction::triggered, this, &TFormMain::PasteCommand);
    connect(aCrop, &QAction::triggered, this, &TFormMain::CropCommand);
    connect(aUndo, &QAction::triggered, this, &TFormMain::UndoCommand);
    connect(aRedo, &QAction::triggered, this, &TFormMain::RedoCommand);
    // States are refreshed at once because the number of remaining children decides which commands
    // stay enabled.
    connect(aClose, &QAction::triggered, this, [this] {
        MdiArea->closeActiveSubWindow();
        UpdateActionStates();
    });
    connect(aCloseAll, &QAction::triggered, this, &TFormMain::CloseAllCommand);
    // Exit ends the event loop only if CloseChildren allows it; it skips CloseQuery, so it never
    // diverts to the tray.
    connect(aExit, &QAction::triggered, this, [this] {
        if (CloseChildren())
            QApplication::exit(0);
    });
    connect(aOptions, &QAction::triggered, this, [] { ShowOptionsDialog(); });
    connect(aAbout, &QAction::triggered, this, [] { ShowOptionsDialog(); });
    connect(aCascade, &QAction::triggered, this, [this] { MdiArea->cascadeSubWindows(); });
    connect(aTileHorizontally, &QAction::triggered, this, [this] { TileChildren(Qt::Horizontal); });
    connect(aTileVertically, &QAction::triggered, this, [this] { TileChildren(Qt::Vertical); });
    // Each toggle reads its checked state after the toggle and passes it to the capture object.
    connect(aMinimize, &QAction::triggered, this, [this] { ZOVScreenCapture->SetMinimize(aMinimize->isChecked()); });
    connect(aAutomatic, &QAction::triggered, this, [this] { ZOVScreenCapture->SetAuto(aAutomatic->isChecked()); });
    connect(aShowCursor, &QAction::triggered, this,
            [this] { ZOVScreenCapture->SetShowCursor(aShowCursor->isChecked()); });
    // OpenHelpContents returns an empty string on success; any other text is shown as a warning
    // through Message.
    connect(aHelpTopics, &QAction::triggered, this, [this] {
        const std::string failure = OpenHelpContents();
        if (!failure.empty())
            Message(failure);
    });
    connect(aUpdate, &QAction::triggered, this, [] { RunVersionCheckCommand(); });
}

void TFormMain::CreateMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    file->addActions({aOpen, aClose, aCloseAll, aSave, aSaveAs});
    file->addSeparator();
    file->addActions({aPrintSetup, aPrintPreview, aPrint});
    file->addSeparator();
    file->addAction(aExit);
    QMenu* edit = menuBar()->addMenu("&Edit");
    edit->addActions({aUndo, aRedo});
    edit->addSeparator();
    edit->addActions({aCut, aCopy, aPaste, aCrop});
    QMenu* capture = menuBar()->addMenu("&Capture");
    for (QAction* a : aCapture)
        capture->addAction(a);
    capture->addSeparator();
    capture->addAction(aOptions);
    // The Window menu is kept in a member because its contents are rebuilt on every opening.
    Window1 = menuBar()->addMenu("&Window");
    Window1->setObjectName("Window1");
    connect(Window1, &QMenu::aboutToShow, this, [this] {
        // Clearing deletes the per-window entries the menu itself created last time and removes
        // the shared arrangement actions without deleting them, since the form owns those.
        Window1->clear();
        Window1->addActions({aCascade, aTileHorizontally, aTileVertically});
        QList<QMdiSubWindow*> list = MdiArea->subWindowList();
        if (!list.isEmpty())
            Window1->addSeparator();
        for (qsizetype i = 0; i < list.size(); i++) {
            QMdiSubWindow* w = list[i];
            // Entries are numbered from 1 with an accelerator: the third window titled photo gives
            // "&3 photo".
            QAction* a = Window1->addAction(QString("&%1 %2").arg(i + 1).arg(w->windowTitle()));
            a->setCheckable(true);
            // Only the active child's entry is shown checked.
            a->setChecked(w == MdiArea->activeSubWindow());
            // The window pointer is held only until the next opening rebuilds the entries, so a
            // closed window's entry does not remain.
            connect(a, &QAction::triggered, this, [this, w] { MdiArea->setActiveSubWindow(w); });
        }
    });
    // This first filling gives the menu content before its first opening, when aboutToShow
    // rebuilds it.
    Window1->addActions({aCascade, aTileHorizontally, aTileVertically});
    QMenu* options = menuBar()->addMenu("&Options");
    options->addActions({aMinimize, aAutomatic, aShowCursor});
    QMenu* help = menuBar()->addMenu("&Help");
    help->addActions({aHelpTopics, aUpdate, aAbout});

    // The tray menu shares the capture actions, Options and Exit with the main menus.
    TrayPopupMenu = new QMenu(this);
    TrayPopupMenu->setObjectName("TrayPopupMenu");
    for (QAction* a : aCapture)
        TrayPopupMenu->addAction(a);
    TrayPopupMenu->addSeparator();
    TrayPopupMenu->addAction(aOptions);
    TrayPopupMenu->addSeparator();
    TrayPopupMenu->addAction(aExit);

    ToolBar = addToolBar("ToolBar");
    ToolBar->setObjectName("ToolBar");
    // Tool bar buttons use 32x32 icons.
    ToolBar->setIconSize(QSize(32, 32));
    ToolBar->addAction(aSaveAs);
    ToolBar->addSeparator();
    ToolBar->addAction(aCloseAll);
    ToolBar->addSeparator();
    ToolBar->addAction(aPrintSetup);
    ToolBar->addSeparator();
    for (QAction* a : {aCaptureDesktop, aCaptureActiveWindow, aCaptureSelection, aCapturePolygon, aCaptureIcon,
                       aCaptureSpecificSizeSelection})
        ToolBar->addAction(a);
    ToolBar->addSeparator();
    ToolBar->addActions({aCut, aCopy, aPaste, aCrop});
    ToolBar->addSeparator();
    ToolBar->addAction(aOptions);
    // A button's hint is its command's hint, or the tool bar's own below. They
    // are the commands' tool tips: a button takes its tip from its command
    // again whenever the command changes (enabled state), so a tip set on the
    // button alone would not last.
    for (QAction* a : ToolBar->actions())
        if (!a->statusTip().isEmpty())
            a->setToolTip(a->statusTip());
    // Tool tips set here replace those copied from the status tips for the listed buttons.
    struct Hint {
        QAction* Action;
        const char* Text;
    };
    for (const Hint& h : {Hint{aPrintSetup, "Printer setup"}, Hint{aCaptureDesktop, "Capture everything on your desktop"},
                          Hint{aCaptureActiveWindow, "Capture the active window on your desktop"},
                          Hint{aCaptureSelection, "Point mouse & Drag a rectangle around image"},
                          Hint{aCapturePolygon, "Trace around image and Lift it off the screen"},
                          Hint{aCaptureIcon, "Capture icon-sized images"},
                          Hint{aCaptureSpecificSizeSelection, "Capture using pre-determined size"},
                          Hint{aCut, "Cut selected image portion"}, Hint{aCopy, "Copy selected image portion"},
                          Hint{aPaste, "Paste selected image portion"}, Hint{aCrop, "Crop selected image portion"},
                          Hint{aOptions, "Change special key, output type, save folder, etc."}}) {
        h.Action->setToolTip(h.Text);
    }
}

// Creates and activates a child window titled Name and loads an image from Name only when such a
// file exists; a capture passes its caption, so its child starts empty. LoadError keeps
// LoadImage's result.
TMDIChild* TFormMain::CreateMDIChild(const std::string& Name, int32_t ImageIndex)
{
    auto* child = new TMDIChild();
    child->setWindowIcon(windowIcon());
    // MDIChild tracks the most recently created child, not necessarily the active one.
    MDIChild = child;
    child->SetCaption(Name);
    child->OnViewMouseMove = [this] { UpdateActionStates(); };
    child->OnCloseQuery = [this](TMDIChild& Child) { return QueryCloseChild(Child); };
    // Cut and Crop follow the selection as soon as the mouse lets it go.
    child->VivezUzView->OnSelectionChange = [this](TObject*) { UpdateActionStates(); };
    // The new child is made active so the Edit commands and status bar apply to it.
    MdiArea->addSubWindow(child);
    child->show();
    MdiArea->setActiveSubWindow(child);
    if (FileExists(Name))
        child->LoadError = child->LoadImage(Name, ImageIndex);
    return child;
}

// Null when no sub-window is active or the active one is not a TMDIChild.
TMDIChild* TFormMain::ActiveMDIChild() const
{
    return qobject_cast<TMDIChild*>(MdiArea->activeSubWindow());
}

// The same child through its ICaptureChild interface, null in the same cases.
ICaptureChild* TFormMain::ActiveCaptureChild() const
{
    return ActiveMDIChild();
}

int TFormMain::MDIChildCount() const
{
    return static_cast<int>(MdiArea->subWindowList().size());
}

// Commands tied to an open image are first set on the child count alone, then Undo, Redo, Crop and
// Cut are narrowed for one child: Undo and Redo need history in the view's processor, Crop and Cut
// need a selection. Copy stays enabled whenever any child exists.
void TFormMain::UpdateActionStates()
{
    int n = MDIChildCount();
    for (QAction* a : {aSave, aSaveAs, aPrintPreview, aPrint, aClose, aCloseAll, aCascade, aTileVertically,
                       aTileHorizontally, aCopy, aCut, aCrop, aUndo, aRedo})
        a->setEnabled(n > 0);
    // The callable is checked first, since it may be unset.
    aPaste->setEnabled(ClipboardHasBitmap && ClipboardHasBitmap());
    if (n > 0) {
        TMDIChild* child = ActiveMDIChild();
        // With no active child, for example while the main window lacks focus, the last sub-window
        // is used; the list's default order is creation order, so that is the newest.
        if (!child && !MdiArea->subWindowList().isEmpty())
            child = qobject_cast<TMDIChild*>(MdiArea->subWindowList().last());
        if (child) {
            TVivezUzView* view = child->VivezUzView;
            TVivezUzProc* proc = view->GetVivezUzProc();
            // A null processor leaves both Undo and Redo disabled.
            aUndo->setEnabled(proc && proc->GetUndoCount() > 0);
            aRedo->setEnabled(proc && proc->GetRedoCount() > 0);
            aCrop->setEnabled(view->Selected());
            aCut->setEnabled(view->Selected());
        }
    }
}

// Height comes before Width: 640 wide and 480 high gives " Height : 480 pixels Width : 640
// pixels". An empty image gives a single space, not an empty string.
std::string TFormMain::StatusTextFor(int32_t Width, int32_t Height, bool Empty)
{
    if (Empty)
        return " ";
    return " Height : " + std::to_string(Height) + " pixels" + " Width : " + std::to_string(Width) + " pixels";
}

void TFormMain::ShowStatusText(TMDIChild* Child)
{
    TVivezUzView* view = Child->VivezUzView;
    TIEBitmap* bmp = view->GetIEBitmap();
    // A missing bitmap counts as an empty view, so sizes are never read through a null pointer.
    bool empty = view->GetIsEmpty() || !bmp;
    StatusText->setText(QString::fromStdString(
        StatusTextFor(empty ? 0 : bmp->GetWidth(), empty ? 0 : bmp->GetHeight(), empty)));
}

// Width and Height are used only by the specific-size capture; other kinds ignore them. A kind
// outside the switch gives null.
std::unique_ptr<TBitmap> TFormMain::CaptureOperation(TCaptureKind Kind, int32_t Width, int32_t Height)
{
    ZADUDezizaDozudav* c = ZOVScreenCapture;
    switch (Kind) {
    case ckCaptureDesktop:
        return c->CaptureDesktop();
    case ckSpeedCaptureDesktop:
        return c->SpeedCaptureDesktop();
    case ckCaptureWholeScreen:
        return c->CaptureWholeDesktop();
    case ckCaptureActiveWindow:
        return c->CaptureActiveWindow();
    case ckCaptureSelection:
        return c->CaptureSelection();
    case ckCaptureObject:
        return c->CaptureObject();
    case ckCapturePolygon:
        return c->CapturePolygon();
    case ckCaptureIcon:
        return c->CaptureIcon();
    case ckCaptureSpecificSizeSelection:
        return c->CaptureSpecificSizeSelection(Width, Height);
    }
    return nullptr;
}

void TFormMain::RunCaptureCommand(TCaptureKind Kind)
{
    // A capture (or the capture menu) runs its own modal loop: a hot key that
    // arrives meanwhile must not start a second capture inside the first.
    if (FBusy)
        return;
    // The guard clears FBusy on every return path below, including the early ones.
    FBusy = true;
    struct Guard {
        bool& Flag;
        ~Guard() { Flag = false; }
    } guard{FBusy};
    // All kinds except the specific-size one start at once, with the plain caption as the child's
    // title.
    if (Kind != ckCaptureSpecificSizeSelection) {
        CaptureInto(Kind, CaptureCaption(Kind));
        return;
    }
    // Without the size dialog the command does nothing.
    if (!FormDimentions)
        return;
    // Each run starts the dialog at 100 by 100 rather than its previous values.
    FormDimentions->UpDownWidth->setValue(100);
    FormDimentions->UpDownHeight->setValue(100);
    if (FormDimentions->exec() != QDialog::Accepted)
        return;
    // The spin values are cut to 16 bits before being widened back to int32_t; a value of 70000
    // would become 4464.
    auto w = static_cast<uint16_t>(FormDimentions->UpDownWidth->value());
    auto h = static_cast<uint16_t>(FormDimentions->UpDownHeight->value());
    // The count is taken before the new child exists: with two children open the title ends in "
    // 2".
    std::string caption = std::string(CaptureCaption(Kind)) + " " + std::to_string(MDIChildCount());
    CaptureInto(Kind, caption, w, h);
}

// Closes every open popup, then lets pending events run with user input held back so no click can
// start another command before the grab.
void TFormMain::ClearMenusFromScreen()
{
    // Loops until closing has left no active popup.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    // The unmapped menu uncovers windows that must paint themselves again
    // before the grab: the server takes the unmap, this program repaints.
    const bool x11 = QGuiApplication::platformName() == "xcb";
    // Two passes let the exposures from the closed popup be delivered and then the repaints they
    // queue run.
    for (int i = 0; i < 2; i++) {
        if (x11)
            Screen().Flush();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // On X11 a last Flush follows the final processing pass, before the grab starts.
    if (x11)
        Screen().Flush();
}

void TFormMain::CaptureInto(TCaptureKind Kind, const std::string& Caption, int32_t Width, int32_t Height)
{
    TMDIChild* child = CreateMDIChild(Caption);
    ClearMenusFromScreen();
    // A minimised and restored window is placed anew by the window manager:
    // the main window goes back where it was.
    const QPoint where = pos();
    // The position is restored only if the window was shown before the capture and is still shown
    // after, so a window sent to the tray is not moved.
    const bool shown = isVisible() && !isMinimized();
    std::unique_ptr<TBitmap> bitmap = CaptureOperation(Kind, Width, Height);
    if (shown && isVisible() && pos() != where)
        move(where);
    // The callback refreshes the status line from the captured image, repaints the child's view
    // and re-evaluates commands.
    CaptureJob->Run(std::move(bitmap), *child, [this, child] {
        ShowStatusText(child);
        child->VivezUzView->update();
        UpdateActionStates();
    });
}

void TFormMain::Message(const std::string& Text)
{
    if (ShowMessage)
        ShowMessage(Text);
}

bool TFormMain::SaveChildImage(ICaptureChild& Child, const std::string& Path)
{
    // Returns the child's own save result unchanged.
    return Child.SaveImage(Path);
}

// Splits the viewport evenly and gives the remainder to the last window: three windows in a
// 1000-pixel-high viewport get 333, 333 and 334. Horizontal stacks full-width rows; Vertical
// places full-height columns.
void TFormMain::TileChildren(Qt::Orientation Orientation)
{
    QList<QMdiSubWindow*> list = MdiArea->subWindowList();
    if (list.isEmpty())
        return;
    QRect r = MdiArea->viewport()->rect();
    int n = static_cast<int>(list.size());
    for (int i = 0; i < n; i++) {
        QMdiSubWindow* w = list[i];
        // showNormal first so maximised or minimised children take the new geometry.
        w->showNormal();
        if (Orientation == Qt::Horizontal) {
            int h = r.height() / n;
            w->setGeometry(0, i * h, r.width(), i == n - 1 ? r.height() - i * h : h);
        } else {
            int wd = r.width() / n;
            w->setGeometry(i * wd, 0, i == n - 1 ? r.width() - i * wd : wd, r.height());
        }
    }
}

// Does nothing without the popup form, during a capture or while it is already open; otherwise
// brings the main window back and runs the popup modally.
void TFormMain::ShowCaptureMenu()
{
    if (!FormPopup || FBusy || FormPopup->isVisible())
        return;
    RestoreFromTray();
    FormPopup->exec();
}

void TFormMain::WMHotKey(int32_t Id)
{
    // Ignored while a capture, the size dialog or the capture menu runs its
    // own modal loop.
    if (FBusy || (FormPopup && FormPopup->isVisible()))
        return;
    // Ten slots: 0 to 8 run the capture kind of the same value, slot 9 opens the capture menu. A
    // zero atom marks an unused slot, so Id 0 matches nothing.
    for (int k = 0; k < 10; k++) {
        if (HotKeyAtom[k] == 0 || HotKeyAtom[k] != Id)
            continue;
        if (k < 9)
            RunCaptureCommand(static_cast<TCaptureKind>(k));
        else
            ShowCaptureMenu();
    }
    // Focus only when there is a window to take it (hidden in the tray: none).
    if (isVisible() && !isMinimized())
        setFocus();
}

void TFormMain::WMEndSession()
{
    // Lets CloseQuery allow the close instead of diverting to the tray.
    FCloseForReal = true;
}

bool TFormMain::CloseQuery()
{
    // With ClickClose at 1 and no session ending, closing minimises and refuses; any other value
    // lets the close go on.
    if (!FCloseForReal && Options().ClickClose == 1) {
        showMinimized();
        AppMinimize();
        return false;
    }
    return true;
}

void TFormMain::AppMinimize()
{
    // Any nonzero ClickMinimize leaves the minimised window where it is.
    if (Options().ClickMinimize != 0)
        return;
    // The tray takes the program out of the task bar; without a tray host
    // the window stays minimised in the task bar.
    if (TrayAvailable && TrayAvailable() && TrayIcon->isVisible())
        HideMinimizedForm(this);
}

void TFormMain::RestoreFromTray()
{
    // Only the minimised bit is cleared, so a window maximised before comes back maximised; show,
    // raise and activate then bring it forward even if it was hidden.
    if (IsFormMinimized(this))
        SetFormWindowState(this, windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TFormMain::CommitDataRequest(QSessionManager& Manager)
{
    // The questions about unsaved work need the session's leave to ask.
    if (!CloseQuery() || (Manager.allowsInteraction() && !CloseChildren()))
        Manager.cancel();
}

void TFormMain::closeEvent(QCloseEvent* Event)
{
    // Ignoring the event keeps the window open both when closing diverts to the tray and when a
    // child refuses.
    if (!CloseQuery() || !CloseChildren()) {
        Event->ignore();
        return;
    }
    // On acceptance the tray icon is hidden, then the event loop ends.
    TrayIcon->hide();
    Event->accept();
    QApplication::exit(0);
}

void TFormMain::changeEvent(QEvent* Event)
{
    QMainWindow::changeEvent(Event);
    // Base handling runs first; then any state change that leaves the window minimised, from the
    // title bar or from CloseQuery, goes through AppMinimize.
    if (Event->type() == QEvent::WindowStateChange && isMinimized())
        AppMinimize();
}

bool TFormMain::event(QEvent* Event)
{
    // Native hot key and end-session messages arrive as TMessageEvent and are consumed here;
    // WParam carries the hot key id.
    if (auto* m = dynamic_cast<TMessageEvent*>(Event)) {
        if (m->Msg == WM_HOTKEY) {
            WMHotKey(static_cast<int32_t>(m->WParam));
            return true;
        }
        if (m->Msg == WM_ENDSESSION) {
            WMEndSession();
            return true;
        }
    }
    // Mouse moves over the frame itself refresh command states as well, then still reach
    // QMainWindow.
    if (Event->type() == QEvent::MouseMove)
        UpdateActionStates();
    return QMainWindow::event(Event);
}

bool TFormMain::eventFilter(QObject* Watched, QEvent* Event)
{
    // Mouse moves over the MDI viewport refresh command states but are not swallowed; the base
    // filter decides the result.
    if (Event->type() == QEvent::MouseMove)
        UpdateActionStates();
    return QMainWindow::eventFilter(Watched, Event);
}
