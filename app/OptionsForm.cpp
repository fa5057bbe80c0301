/*
 * Builds the options dialog: tab pages of print, save, hot-key and startup controls, their
 * persistence in the registry through a property storage, and the system-wide hot keys that are
 * registered against the main window. The constructor lays out the pages, then gives the storage a
 * fixed list of control paths and takes a snapshot of the controls before each load, so a load
 * that fails can roll them back. FormCreate runs after construction: it fills the printer list,
 * loads the stored values, adds one global atom per hot key and registers each key under that
 * atom, copying the atoms into the caller's array. Hot-key edits without Ctrl or Alt are undone,
 * and accepted edits re-register only that key. DoDestroy unregisters the keys and deletes the
 * atoms.
 */
#include "app/OptionsForm.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AutoStart.h"
#include "app/OutputFormats.h"
#include "app/WizardForm.h"
#include "platform/base/Atoms.h"
#include "platform/base/Streams.h"
#include "platform/gui/HotKeys.h"
#include "platform/gui/Printers.h"
#include "platform/gui/Shell.h"
#include "propstorage/PropStorage.h"
#include "propstorage/PropStorageMan.h"

// The single dialog instance the rest of the program reads; while it is null, readers such as
// ReadCaptureOptions fall back to defaults, and the destructor resets it.
TFormOptions* FormOptions = nullptr;

// The program's icons and texts live in a static library, whose resource
// object nothing else would pull in.
static const bool AppResourcesRegistered = [] {
    // The lambda runs once during static initialisation, before main, so the icons and the help
    // page resource are available when the first window is built.
    Q_INIT_RESOURCE(app);
    return true;
}();

// One row per hot key, in the order of the main window's HotKeyAtom array: the title (also the
// atom name), the control's object name, which must match the one in StoredPaths, and a default of
// Ctrl+Alt+digit. Index k is also the position in FHotKeys and FAtoms.
const THotKeyEntry HotKeyTable[HotKeyCount] = {
    {"Capture Desktop", "hkCaptureDesktop", scCtrl | scAlt | '1'},
    {"Speed Capture Desktop", "hkSpeedCaptureDesktop", scCtrl | scAlt | '2'},
    {"Capture Whole Screen", "hkCaptureWholeScreen", scCtrl | scAlt | '3'},
    {"Capture Active Window", "hkCaptureActiveWindow", scCtrl | scAlt | '4'},
    {"Capture Selection", "hkCaptureSelection", scCtrl | scAlt | '5'},
    {"Capture Object", "hkCaptureObject", scCtrl | scAlt | '6'},
    {"Capture Polygon", "hkCapturePolygon", scCtrl | scAlt | '7'},
    {"Capture Icon", "hkCaptureIcon", scCtrl | scAlt | '8'},
    {"Capture Specific Size Selection", "hkCaptureSpecificSizeSelection", scCtrl | scAlt | '9'},
    {"Capture Menu", "hkCaptureMenu", scCtrl | scAlt | '0'},
};

THotKeySystem& HotKeySystem()
{
    // Built on first use and shared. Callers test each function object before calling it, so a
    // member left empty turns that step into a no-op.
    static THotKeySystem calls{
        [](QWidget* Window, int Id, unsigned Modifiers, unsigned VirtualKey) {
            return ::RegisterHotKey(Window, Id, Modifiers, VirtualKey);
        },
        [](QWidget* Window, int Id) { return ::UnregisterHotKey(Window, Id); },
        [](const std::string& Name) { return static_cast<int>(::GlobalAddAtom(Name)); },
        [](int Atom) { ::GlobalDeleteAtom(static_cast<ATOM>(Atom)); },
    };
    return calls;
}

unsigned HotKeyModifiers(THotKey::THKModifiers Modifiers)
{
    // Maps the control's modifier flags to the system's MOD_ values; for example hkCtrl|hkAlt
    // gives MOD_CONTROL|MOD_ALT, and any other flag is dropped.
    unsigned m = 0;
    if (Modifiers & THotKey::hkShift)
        m |= MOD_SHIFT;
    if (Modifiers & THotKey::hkCtrl)
        m |= MOD_CONTROL;
    if (Modifiers & THotKey::hkAlt)
        m |= MOD_ALT;
    return m;
}

unsigned HotKeyVirtualKey(const THotKey& Control)
{
    // HotKey() packs the modifiers together with the key code. Clearing scShift, scCtrl and scAlt
    // and keeping the low 16 bits leaves only the key, so the default scCtrl|scAlt|'1' yields '1'.
    return static_cast<unsigned>(Control.HotKey() & ~(scShift | scCtrl | scAlt) & 0xFFFF);
}

void RegisterCaptureHotKey(QWidget* Window, int Id, const THotKey& Control)
{
    // An empty register function makes this a no-op, and the registration's result is not used
    // here.
    if (HotKeySystem().RegisterHotKey)
        HotKeySystem().RegisterHotKey(Window, Id, HotKeyModifiers(Control.Modifiers()), HotKeyVirtualKey(Control));
}

namespace {

// Each entry names one stored property as page, control, <P>, property. The control segments must
// equal the object names given through Named, and only these properties are written to and read
// from the registry, so a newly stored control needs a line here.
const char* const StoredPaths[] = {
    "PageControl.tsHotkeys.hkCaptureDesktop.<P>.HotKey",
    "PageControl.tsHotkeys.hkCaptureDesktop.<P>.Modifiers",
    "PageControl.tsHotkeys.hkSpeedCaptureDesktop.<P>.HotKey",
    "PageControl.tsHotkeys.hkSpeedCaptureDesktop.<P>.Modifiers",
    "PageControl.tsHotkeys.hkCaptureWholeScreen.<P>.HotKey",
    "PageControl.tsHotkeys.hkCaptureWholeScreen.<P>.Modifiers",
    "PageControl.tsHotkeys.hkCaptureActiveWindow.<P>.HotKey",
    "PageControl.tsHotkeys.hkCaptureActiveWindow.<P>.Modifiers",
    "PageControl.tsHotkeys.hkCaptureSelection.<P>.HotKey",
    "PageControl.tsHotkeys.hkCaptureSelection.<P>.Modifiers",
    "PageControl.tsHotkeys.hkCaptureObject.<P>.HotKey",
    "PageControl.tsHotkeys.hkCaptureObject.<P>.Modifiers",
    "PageControl.tsHotkeys.hkCapturePolygon.<P>.HotKey",
    "PageControl.tsHotkeys.hkCapturePolygon.<P>.Modifiers",
    "PageControl.tsHotkeys.hkCaptureIcon.<P>.HotKey",
    "PageControl.tsHotkeys.hkCaptureIcon.<P>.Modifiers",
    "PageControl.tsHotkeys.hkCaptureSpecificSizeSelection.<P>.HotKey",
    "PageControl.tsHotkeys.hkCaptureSpecificSizeSelection.<P>.Modifiers",
    "PageControl.tsHotkeys.hkCaptureMenu.<P>.HotKey",
    "PageControl.tsHotkeys.hkCaptureMenu.<P>.Modifiers",
    "PageControl.tsPrintOptions.cbHorizontalPos.<P>.ItemIndex",
    "PageControl.tsPrintOptions.cbPrintCaptured.<P>.Checked",
    "PageControl.tsPrintOptions.cbPrinters.<P>.ItemIndex",
    "PageControl.tsPrintOptions.cbSize.<P>.ItemIndex",
    "PageControl.tsPrintOptions.cbVerticalPos.<P>.ItemIndex",
    "PageControl.tsPrintOptions.cseImageHeight.<P>.Value",
    "PageControl.tsPrintOptions.cseImageWidth.<P>.Value",
    "PageControl.tsSaveOptions.cbFileFormat.<P>.ItemIndex",
    "PageControl.tsSaveOptions.cbSaveCaptured.<P>.Checked",
    "PageControl.tsSaveOptions.cbSaveFileName.<P>.ItemIndex",
    "PageControl.tsSaveOptions.eDefaultFolder.<P>.Text",
    "PageControl.tsStartup.cseLastVersion.<P>.Value",
    "PageControl.tsStartup.GroupBox1.cbClickClose.<P>.ItemIndex",
    "PageControl.tsStartup.GroupBox1.cbClickMinimize.<P>.ItemIndex",
    "PageControl.tsStartup.GroupBox1.cbLoadAtStartup.<P>.Checked",
    "PageControl.tsStartup.GroupBox1.cbStartMinimized.<P>.Checked",
};

// Sets the object name that the stored paths rely on, and returns the control so it can be created
// and named in one expression.
template <class T>
T* Named(T* Control, const char* Name)
{
    Control->setObjectName(QString::fromLatin1(Name));
    return Control;
}

TComboBox* Combo(QWidget* Parent, const char* Name, std::initializer_list<const char*> Items, int Index)
{
    auto* c = Named(new TComboBox(Parent), Name);
    for (const char* item : Items)
        c->addItem(QString::fromUtf8(item));
    // The index chosen here is the default until the stored settings override it.
    c->SetItemIndex(Index);
    return c;
}

TCSpinEdit* Spin(QWidget* Parent, const char* Name, int Min, int Max, int Value)
{
    auto* s = Named(new TCSpinEdit(Parent), Name);
    s->SetMinValue(Min);
    s->SetMaxValue(Max);
    s->SetValue(Value);
    return s;
}

// Notes a hot-key control's value before each key press.
class THotKeyGuard : public QObject {
public:
    // The guard is parented to the control, so it is deleted along with it. Assigning OnChange
    // replaces any handler that was set on the control before.
    THotKeyGuard(THotKey* Control, std::function<void()> OnAccepted)
        : QObject(Control), FControl(Control), FOnAccepted(std::move(OnAccepted))
    {
        Control->installEventFilter(this);
        Control->OnChange = [this](TObject*) { Change(); };
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        // The filter sees the key before the control handles it, so FBefore holds the value from
        // just before this key's edit; returning false passes the key on.
        if (Event->type() == QEvent::KeyPress)
            FBefore = FControl->HotKey();
        return false;
    }

private:
    void Change()
    {
        // A hot key needs Ctrl or Alt: a bare key or Shift alone is refused.
        if (!(FControl->Modifiers() & (THotKey::hkCtrl | THotKey::hkAlt)) || FControl->Key() == 0) {
            FControl->SetHotKey(FBefore);
            return;
        }
        // Only accepted values reach the callback, which the hot-keys page uses to re-register
        // that one key.
        if (FOnAccepted)
            FOnAccepted();
    }

    THotKey* FControl;
    std::function<void()> FOnAccepted;
    // Stays 0 until the first key press is seen.
    int FBefore = 0;
};

}  // namespace

void RefuseInvalidHotKeys(THotKey* Control, std::function<void()> OnAccepted)
{
    // The guard is owned by Control, its Qt parent, so nothing keeps the returned pointer.
    new THotKeyGuard(Control, std::move(OnAccepted));
}

TFormOptions::TFormOptions(QWidget* Parent) : TForm(Parent)
{
    setObjectName("FormOptions");
    SetCaption("Options");
    SetPosition(poScreenCenter);
    setWindowFlags(windowFlags() | Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setWindowModality(Qt::ApplicationModal);

    auto* layout = new QVBoxLayout(this);
    PageControl = Named(new TPageControl(this), "PageControl");
    layout->addWidget(PageControl);
    tsAbout = Named(new TTabSheet(PageControl, "&About"), "tsAbout");
    tsPrintOptions = Named(new TTabSheet(PageControl, "&Print Options"), "tsPrintOptions");
    tsSaveOptions = Named(new TTabSheet(PageControl, "&Save Options"), "tsSaveOptions");
    tsHotkeys = Named(new TTabSheet(PageControl, "&Hotkeys Options"), "tsHotkeys");
    tsStartup = Named(new TTabSheet(PageControl, "Start&up Options"), "tsStartup");
    // These builders create every control that the stored paths and FormCreate refer to, including
    // the FHotKeys entries.
    BuildAboutPage();
    BuildPrintPage();
    BuildSavePage();
    BuildHotkeysPage();
    BuildStartupPage();
    PageControl->SetTabIndex(0);

    auto* buttons = new QHBoxLayout;
    bWizard = Named(new QPushButton("Dolmarin Capture Setup Wizard", this), "bWizard");
    bDevelopers = Named(new QPushButton("Developers", this), "bDevelopers");
    bClose = Named(new QPushButton("&Close", this), "bClose");
    buttons->addWidget(bWizard);
    buttons->addWidget(bDevelopers);
    buttons->addStretch();
    buttons->addWidget(bClose);
    layout->addLayout(buttons);
    SetCancelButton(bClose);
    connect(bClose, &QPushButton::clicked, this, [this] { close(); });
    connect(bWizard, &QPushButton::clicked, this, [this] {
        if (ShowWizard)
            ShowWizard();
    });
    connect(bDevelopers, &QPushButton::clicked, this, [this] { DevelopersClick(); });

    // Both are replaceable function objects. By default, PrinterNames asks the printer object for
    // its names and is called only from FormCreate, and ShowWizard shows the wizard form when it
    // exists.
    PrinterNames = [] { return Printer()->Printers(); };
    ShowWizard = [] {
        if (FormWizard)
            FormWizard->ShowModal();
    };

    // A load that fails (also the one of every showing) gives the controls
    // back the values they had before it. The storage chains to this show
    // handler after its load.
    OnShow = [this](TObject*) {
        // The pending flag is still set only when BeforeLoadProps ran and AfterLoadProps did not,
        // which means the load threw; the snapshot taken before that load is then written back.
        if (FLoadPending) {
            FLoadPending = false;
            RestoreStored(FLoadSnapshot);
        }
    };

    // The storage as the form resource leaves it: the paths are read while
    // the form loads, then Loaded hooks the storage to the form's show,
    // close and destroy.
    RegPropStorageMan = Named(new TRegPropStorageMan(this), "RegPropStorageMan");
    RegPropStorageMan->SetKey(HKEY_CURRENT_USER);
    RegPropStorageMan->SetPath("\\Software\\RureziVodeduru");
    PropStorage = Named(new TPropStorage(this), "PropStorage");
    SetComponentStateFlag(TComponent::csLoading, true);
    PropStorage->SetComponentStateFlag(TComponent::csLoading, true);
    PropStorage->SetStorageManager(RegPropStorageMan);
    for (const char* path : StoredPaths)
        PropStorage->StoredProps().Add(path);
    SetComponentStateFlag(TComponent::csLoading, false);
    PropStorage->Loaded();
    // The load hooks are set after Loaded, and from then on every load, including
    // LoadStoredSettings and the one made on each showing, takes a snapshot first.
    PropStorage->BeforeLoadProps = [this](TObject*) {
        // The snapshot is the storage's own serialisation of the stored controls, so RestoreStored
        // can read it back along the same paths.
        FLoadSnapshot = SnapshotStored();
        FLoadPending = true;
    };
    PropStorage->AfterLoadProps = [this](TObject*) { FLoadPending = false; };
}

TFormOptions::~TFormOptions()
{
    Destroying();
    // The global is cleared only when it still points to this instance, so a different instance
    // that is registered there stays registered.
    if (FormOptions == this)
        FormOptions = nullptr;
}

void TFormOptions::BuildAboutPage()
{
    auto* grid = new QGridLayout(tsAbout);
    auto* picture = new QLabel(tsAbout);
    picture->setPixmap(QIcon(":/app/icons/dolmarin.png").pixmap(64, 64));
    grid->addWidget(picture, 0, 0, 3, 1, Qt::AlignTop);
    auto* title = new QLabel("Dolmarin Capture", tsAbout);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    title->setFont(f);
    grid->addWidget(title, 0, 1);
    grid->addWidget(new QLabel("version 1.2", tsAbout), 1, 1);
    grid->addWidget(new QLabel("Capture the screen, a window or any part of it with one key.\n"
                               "Save, print or edit each capture as you like.",
                               tsAbout),
                    2, 1);
    grid->setRowStretch(3, 1);
}

void TFormOptions::BuildPrintPage()
{
    QWidget* p = tsPrintOptions;
    auto* grid = new QGridLayout(p);
    cbPrintCaptured = Named(new TCheckBox(p, "Print Captured Images"), "cbPrintCaptured");
    grid->addWidget(cbPrintCaptured, 0, 0, 1, 2);
    cbPrinters = Named(new TComboBox(p), "cbPrinters");
    grid->addWidget(new QLabel("Default Printer", p), 1, 0);
    grid->addWidget(cbPrinters, 1, 1);
    cbHorizontalPos = Combo(p, "cbHorizontalPos",
                            {"The image is left aligned", "The image is center aligned",
                             "The image is right aligned\t\t"},
                            1);
    grid->addWidget(new QLabel("Horizontal Position", p), 2, 0);
    grid->addWidget(cbHorizontalPos, 2, 1);
    cbVerticalPos = Combo(p, "cbVerticalPos",
                          {"The image is top aligned", "The image is center aligned", "The image is bottom aligned"}, 1);
    grid->addWidget(new QLabel("Vertical Position", p), 3, 0);
    grid->addWidget(cbVerticalPos, 3, 1);
    cbSize = Combo(p, "cbSize",
                   {"Normal - the size is determined by original image DPI",
                    "Fit to page - stretch the image to fit the page respecting the proportions",
                    "Fit to page stretch - stretch the image to fit the page",
                    "Specified size - specify absolute sizes below"},
                   0);
    grid->addWidget(new QLabel("Size", p), 4, 0);
    grid->addWidget(cbSize, 4, 1);
    // Defaults are 1024 by 768, within 0..1600 and 0..1200; ReadCaptureOptions passes both values
    // to the print settings.
    cseImageWidth = Spin(p, "cseImageWidth", 0, 1600, 1024);
    grid->addWidget(new QLabel("Image Width", p), 5, 0);
    grid->addWidget(cseImageWidth, 5, 1);
    cseImageHeight = Spin(p, "cseImageHeight", 0, 1200, 768);
    grid->addWidget(new QLabel("Image Height", p), 6, 0);
    grid->addWidget(cseImageHeight, 6, 1);
    grid->setRowStretch(7, 1);
}

void TFormOptions::BuildSavePage()
{
    QWidget* p = tsSaveOptions;
    auto* grid = new QGridLayout(p);
    cbSaveCaptured = Named(new TCheckBox(p, "Save Captured Images to Disk"), "cbSaveCaptured");
    grid->addWidget(cbSaveCaptured, 0, 0, 1, 3);
    cbSaveFileName = Combo(p, "cbSaveFileName",
                           {"[Caption]-[Date]-[Tima]-[Counter]", "[Caption]-[Date]-[Time]", "[Date]-[Time]-[Counter]",
                            "[Counter]"},
                           0);
    grid->addWidget(new QLabel("File Name", p), 1, 0);
    grid->addWidget(cbSaveFileName, 1, 1, 1, 2);
    cbFileFormat = Named(new TComboBox(p), "cbFileFormat");
    // There is one entry per output format, in OutputFormats' order, so the chosen index is what
    // the main window maps to a save filter. Index 1 is the default.
    for (const TOutputFormat& f : OutputFormats())
        cbFileFormat->addItem(QString::fromStdString(f.Text));
    cbFileFormat->SetItemIndex(1);
    grid->addWidget(new QLabel("File Format", p), 2, 0);
    grid->addWidget(cbFileFormat, 2, 1, 1, 2);
    eDefaultFolder = Named(new TEdit(p), "eDefaultFolder");
    // The user can change the folder only through Browse, not by typing; the home folder stays the
    // default until a stored value is loaded.
    eDefaultFolder->setReadOnly(true);
    eDefaultFolder->SetText(QDir::homePath());
    bBrowse = Named(new QPushButton("Browse", p), "bBrowse");
    grid->addWidget(new QLabel("Default Folder", p), 3, 0);
    grid->addWidget(eDefaultFolder, 3, 1);
    grid->addWidget(bBrowse, 3, 2);
    grid->setRowStretch(4, 1);
    // A browse that returns an empty string leaves the edit as it was; see BrowseIntoEdit.
    connect(bBrowse, &QPushButton::clicked, this, [this] { BrowseIntoEdit(BrowseForFolder, this, eDefaultFolder); });
}

void TFormOptions::BuildHotkeysPage()
{
    QWidget* p = tsHotkeys;
    auto* grid = new QGridLayout(p);
    // Addresses of the named members in HotKeyTable's order, so one loop can fill them and
    // FHotKeys together.
    THotKey** members[HotKeyCount] = {&hkCaptureDesktop,      &hkSpeedCaptureDesktop, &hkCaptureWholeScreen,
                                      &hkCaptureActiveWindow, &hkCaptureSelection,    &hkCaptureObject,
                                      &hkCapturePolygon,      &hkCaptureIcon,         &hkCaptureSpecificSizeSelection,
                                      &hkCaptureMenu};
    for (int k = 0; k < HotKeyCount; ++k) {
        auto* hk = Named(new THotKey(p), HotKeyTable[k].ControlName);
        hk->SetHotKey(HotKeyTable[k].Default);
        // k is captured by value, so each control re-registers only its own key.
        RefuseInvalidHotKeys(hk, [this, k] { ReRegisterHotKey(k); });
        *members[k] = hk;
        FHotKeys[k] = hk;
        // Two columns of five keys, each label above its control. For k = 7: 7 % 5 * 2 gives label
        // row 4, the control goes on row 5, and 7 / 5 gives column 1.
        grid->addWidget(new QLabel(HotKeyTable[k].AtomName, p), k % 5 * 2, k / 5);
        grid->addWidget(hk, k % 5 * 2 + 1, k / 5);
    }
    // Row 10 is the first row below the ten that are in use (0..9).
    grid->setRowStretch(10, 1);
}

void TFormOptions::BuildStartupPage()
{
    QWidget* p = tsStartup;
    auto* layout = new QVBoxLayout(p);
    GroupBox1 = Named(new TGroupBox(p, "Startup Options"), "GroupBox1");
    layout->addWidget(GroupBox1);
    auto* grid = new QGridLayout(GroupBox1);
    cbLoadAtStartup = Named(new TCheckBox(GroupBox1, "Load at Startup"), "cbLoadAtStartup");
    cbStartMinimized = Named(new TCheckBox(GroupBox1, "Start Minimized"), "cbStartMinimized");
    // Start Minimized is on by default; FormCreate reads it after the stored values have been
    // loaded.
    cbStartMinimized->SetChecked(true);
    grid->addWidget(cbLoadAtStartup, 0, 0, 1, 2);
    grid->addWidget(cbStartMinimized, 1, 0, 1, 2);
    cbClickClose = Combo(GroupBox1, "cbClickClose", {"Terminate Program", "Minimize to Tray"}, 1);
    grid->addWidget(new QLabel("When I click close:", GroupBox1), 2, 0);
    grid->addWidget(cbClickClose, 2, 1);
    cbClickMinimize = Combo(GroupBox1, "cbClickMinimize", {"Minimize to Tray", "Minimize to Task Bar"}, 0);
    grid->addWidget(new QLabel("When I click minimize:", GroupBox1), 3, 0);
    grid->addWidget(cbClickMinimize, 3, 1);

    // The version numbers: the newest one offered so far (stored) and this
    // build's own (not stored); neither is shown.
    cseLastVersion = Spin(p, "cseLastVersion", -2000000000, 2000000000, 120);
    cseOwnVersion = Spin(p, "cseOwnVersion", -2000000000, 2000000000, 120);
    auto* lLast = new QLabel("Latest Skiped Version", p);
    auto* lOwn = new QLabel("My own Version", p);
    for (QWidget* w : {static_cast<QWidget*>(cseLastVersion), static_cast<QWidget*>(cseOwnVersion),
                       static_cast<QWidget*>(lLast), static_cast<QWidget*>(lOwn)})
        w->hide();
    layout->addStretch();

    // Loading the stored state runs this like a user's click, so while the
    // option is on the entry is written again at every start.
    connect(cbLoadAtStartup, &QCheckBox::toggled, this, [this] {
        try {
            LoadAtStartupClick();
        } catch (const std::exception& e) {
            ApplicationHandleException(e);
        }
    });
}

void TFormOptions::LoadAtStartupClick()
{
    // Checked writes the entry under StartupEntryName, pointing at this program's executable;
    // unchecked removes it.
    if (cbLoadAtStartup->Checked())
        AddAppToStartup(StartupEntryName, ApplicationExeName());
    else
        RemoveAppFromStartup(StartupEntryName);
}

std::string BrowseForSaveFolder(QWidget* Owner, const std::string& Current)
{
    // Copied because BrowseForFolder writes the chosen folder into its argument; when nothing is
    // chosen the result is empty, which BrowseIntoEdit treats as no change.
    std::string folder = Current;
    return ::BrowseForFolder(Owner, "Please specify a directory", folder) ? folder : std::string();
}

void BrowseIntoEdit(const TBrowseForFolder& Browse, QWidget* Owner, TEdit* Edit)
{
    // An empty browse function leaves the edit untouched.
    if (!Browse)
        return;
    const std::string folder = Browse(Owner, Edit->Text().toStdString());
    if (!folder.empty())
        Edit->SetText(QString::fromStdString(folder));
}

void TFormOptions::DevelopersClick()
{
    QMessageBox::information(this, "Developers",
                             "Programmer - Ilmari Vesterholm\n"
                             "Illustrations - Oona Lindqvist\n"
                             "Beta-Tester - Teodor Brannlund");
}

void TFormOptions::ReRegisterHotKey(int k)
{
    // Runs only after FormCreate has registered the keys, and only for an index in range. Before
    // that, edits (including those made by loading) change the controls but not the system
    // registration.
    if (!FHotKeysRegistered || k < 0 || k >= HotKeyCount)
        return;
    // The key keeps its atom as its id, so after unregistering it is registered again with the
    // control's new value, and the main window's HotKeyAtom entry stays valid.
    if (HotKeySystem().UnregisterHotKey)
        HotKeySystem().UnregisterHotKey(FMainWindow, FAtoms[k]);
    RegisterCaptureHotKey(FMainWindow, FAtoms[k], *FHotKeys[k]);
}

std::string TFormOptions::SnapshotStored()
{
    TStringStream stream;
    // The storage writes the values at its stored paths into the stream; the resulting string is
    // the snapshot.
    PropStorage->WritePropValues(stream);
    return stream.DataString();
}

void TFormOptions::RestoreStored(const std::string& Snapshot)
{
    // A failed restore is only logged, because this runs from the show handler and from cleanup
    // after a failed load.
    try {
        TStringStream stream(Snapshot);
        PropStorage->ReadPropValues(stream);
    } catch (const std::exception& e) {
        qWarning("Options: %s", e.what());
    }
}

bool TFormOptions::LoadStoredSettings()
{
    try {
        // On success the AfterLoadProps hook has already cleared the pending flag.
        PropStorage->LoadProperties();
        return true;
    } catch (const std::exception& e) {
        // A damaged value must not keep the program from starting: keep the
        // defaults; the next save writes a good value over it.
        qWarning("Options: the stored settings cannot be read: %s", e.what());
    }
    // Reached only when the load threw. If its BeforeLoadProps hook had run, the controls go back
    // to the snapshot taken then.
    if (FLoadPending) {
        FLoadPending = false;
        RestoreStored(FLoadSnapshot);
    }
    return false;
}

void TFormOptions::FormCreate(QWidget* MainWindow, int32_t* HotKeyAtom)
{
    // The list is rebuilt on each call; a printer query that throws is logged and can leave the
    // list partly or fully empty.
    cbPrinters->clear();
    if (PrinterNames) {
        try {
            for (const std::string& name : PrinterNames())
                cbPrinters->addItem(QString::fromStdString(name));
        } catch (const std::exception& e) {
            qWarning("Options: %s", e.what());
        }
    }
    // No printer is preselected. The list is filled before the load so that the stored cbPrinters
    // index refers to an entry that exists.
    cbPrinters->SetItemIndex(-1);

    // The result is ignored: a failed load keeps the defaults and startup carries on.
    LoadStoredSettings();

    FMainWindow = MainWindow;
    // Registration uses the hot-key values just loaded, which is why it comes after
    // LoadStoredSettings.
    for (int k = 0; k < HotKeyCount; ++k) {
        // The atom returned for each name becomes that key's hot-key id; with no atom function,
        // every id is 0.
        FAtoms[k] = HotKeySystem().GlobalAddAtom ? HotKeySystem().GlobalAddAtom(HotKeyTable[k].AtomName) : 0;
        // HotKeyAtom, when given, needs room for HotKeyCount entries, and it receives the same ids
        // in table order.
        if (HotKeyAtom)
            HotKeyAtom[k] = FAtoms[k];
        RegisterCaptureHotKey(FMainWindow, FAtoms[k], *FHotKeys[k]);
    }
    // Set only after every key is registered; it enables ReRegisterHotKey and the cleanup in
    // DoDestroy.
    FHotKeysRegistered = true;

    // VersionCheck is an optional function object; when it is empty, no check runs at start.
    if (VersionCheck)
        VersionCheck();

    if (cbStartMinimized->Checked() && FMainWindow)
        FMainWindow->setWindowState((FMainWindow->windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
}

void TFormOptions::DoDestroy()
{
    // The storage's own destroy handler (chained from OnDestroy) has saved
    // the settings by now unless they were saved since the last load.
    TForm::DoDestroy();
    // There is nothing to undo if FormCreate never ran, and clearing the flag below keeps a second
    // call from unregistering twice.
    if (!FHotKeysRegistered)
        return;
    for (int k = 0; k < HotKeyCount; ++k) {
        if (HotKeySystem().UnregisterHotKey)
            HotKeySystem().UnregisterHotKey(FMainWindow, FAtoms[k]);
        // Each key is unregistered before its atom is deleted, because the atom serves as its id.
        if (HotKeySystem().GlobalDeleteAtom)
            HotKeySystem().GlobalDeleteAtom(FAtoms[k]);
    }
    FHotKeysRegistered = false;
}
