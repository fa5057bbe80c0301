// The options dialog. Its controls are the program's settings: the main
// window, the automatic save and print and the wizard read and write them
// directly. A property storage keeps 36 of their properties in the registry
// value HKCU "\Software\RureziVodeduru" "TFormOptions"; the dialog also keeps
// the ten global hot keys of the capture commands registered on the main
// window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QPointer>

#include "platform/gui/Controls.h"

class QLabel;
class QPushButton;
class TPropStorage;
class TRegPropStorageMan;

// The system calls behind the hot keys and their ids. The program uses the
// platform's; tests put recording fakes in their place.
struct THotKeySystem {
    std::function<bool(QWidget* Window, int Id, unsigned Modifiers, unsigned VirtualKey)> RegisterHotKey;
    std::function<bool(QWidget* Window, int Id)> UnregisterHotKey;
    std::function<int(const std::string& Name)> GlobalAddAtom;
    std::function<void(int Atom)> GlobalDeleteAtom;
};
THotKeySystem& HotKeySystem();

// RegisterHotKey's modifier flags.
inline constexpr unsigned HotKeyModAlt = 1;
inline constexpr unsigned HotKeyModControl = 2;
inline constexpr unsigned HotKeyModShift = 4;

// The registration's modifier flags for a control's modifier set (the
// extended-key flag has none) and its virtual key.
unsigned HotKeyModifiers(THotKey::THKModifiers Modifiers);
unsigned HotKeyVirtualKey(const THotKey& Control);
// Registers the control's key for Window under Id; the result is not
// checked: a key another program holds stays unregistered, silently.
void RegisterCaptureHotKey(QWidget* Window, int Id, const THotKey& Control);

// The folder browser of the options dialog and the wizard: the chosen
// folder, empty when cancelled.
using TBrowseForFolder = std::function<std::string(QWidget* Owner, const std::string& Current)>;
std::string BrowseForSaveFolder(QWidget* Owner, const std::string& Current);
// Browse from Edit's folder; a chosen folder replaces its text, a cancel
// leaves it.
void BrowseIntoEdit(const TBrowseForFolder& Browse, QWidget* Owner, TEdit* Edit);

// Makes Control refuse a key without Ctrl or Alt (a bare key, Shift alone,
// clearing): the control keeps the key it had. OnAccepted runs after each
// key it takes.
void RefuseInvalidHotKeys(THotKey* Control, std::function<void()> OnAccepted);

// The ten hot keys in the order of the main window's HotKeyAtom: the atom
// name (the command's name), the control's name and its default shortcut.
struct THotKeyEntry {
    const char* AtomName;
    const char* ControlName;
    int Default;
};
inline constexpr int HotKeyCount = 10;
extern const THotKeyEntry HotKeyTable[HotKeyCount];

// The name of the program's start-up entry.
inline constexpr const char* StartupEntryName = "DolmarinCapture";

class TFormOptions : public TForm {
    Q_OBJECT

public:
    explicit TFormOptions(QWidget* Parent = nullptr);
    ~TFormOptions() override;

    // The creation handler: fills the printer list, loads the stored
    // settings, adds the ten atoms into HotKeyAtom (ten entries) and
    // registers the hot keys on MainWindow under them, runs VersionCheck and
    // minimises MainWindow when "Start Minimized" is checked. A stored value
    // that cannot be read leaves the defaults and does not stop it.
    void FormCreate(QWidget* MainWindow, int32_t* HotKeyAtom);

    // Loads the stored settings; when the stored value cannot be read the
    // controls get back the values they had and false is returned. The
    // value is then replaced at the next save.
    bool LoadStoredSettings();

    // The id hot key k is registered under (entry k of HotKeyAtom).
    int HotKeyId(int k) const { return FAtoms[k]; }
    QWidget* HotKeyWindow() const { return FMainWindow; }
    // Hot-key control k (HotKeyTable order).
    THotKey* HotKeyControl(int k) const { return FHotKeys[k]; }
    // Unregisters hot key k on the main window and registers it again from
    // its control.
    void ReRegisterHotKey(int k);

    // The folder browser ("Please specify a directory").
    TBrowseForFolder BrowseForFolder = BrowseForSaveFolder;
    // The system's printer names, for cbPrinters.
    std::function<std::vector<std::string>()> PrinterNames;
    // The start-up version check, run at creation step 4.
    std::function<void()> VersionCheck;
    // Shows the wizard modally (the wizard button).
    std::function<void()> ShowWizard;

    TPropStorage* PropStorage;
    TRegPropStorageMan* RegPropStorageMan;
    TPageControl* PageControl;
    TTabSheet* tsAbout;
    TTabSheet* tsPrintOptions;
    TTabSheet* tsSaveOptions;
    TTabSheet* tsHotkeys;
    TTabSheet* tsStartup;

    TCheckBox* cbPrintCaptured;
    TComboBox* cbPrinters;
    TComboBox* cbHorizontalPos;
    TComboBox* cbVerticalPos;
    TComboBox* cbSize;
    TCSpinEdit* cseImageWidth;
    TCSpinEdit* cseImageHeight;

    TCheckBox* cbSaveCaptured;
    TComboBox* cbSaveFileName;
    TComboBox* cbFileFormat;
    TEdit* eDefaultFolder;
    QPushButton* bBrowse;

    THotKey* hkCaptureDesktop;
    THotKey* hkSpeedCaptureDesktop;
    THotKey* hkCaptureWholeScreen;
    THotKey* hkCaptureActiveWindow;
    THotKey* hkCaptureSelection;
    THotKey* hkCaptureObject;
    THotKey* hkCapturePolygon;
    THotKey* hkCaptureIcon;
    THotKey* hkCaptureSpecificSizeSelection;
    THotKey* hkCaptureMenu;

    TGroupBox* GroupBox1;
    TCheckBox* cbLoadAtStartup;
    TCheckBox* cbStartMinimized;
    TComboBox* cbClickClose;
    TComboBox* cbClickMinimize;
    TCSpinEdit* cseLastVersion;
    TCSpinEdit* cseOwnVersion;

    QPushButton* bClose;
    QPushButton* bWizard;
    QPushButton* bDevelopers;

protected:
    void DoDestroy() override;

private:
    void BuildAboutPage();
    void BuildPrintPage();
    void BuildSavePage();
    void BuildHotkeysPage();
    void BuildStartupPage();
    void DevelopersClick();
    void LoadAtStartupClick();
    // The stored properties' values as a component stream, and back.
    std::string SnapshotStored();
    void RestoreStored(const std::string& Snapshot);

    // The main window may go first at the end of the program.
    QPointer<QWidget> FMainWindow;
    int FAtoms[HotKeyCount] = {};
    THotKey* FHotKeys[HotKeyCount] = {};
    bool FHotKeysRegistered = false;
    // Set by the storage's before-load event and cleared by its after-load
    // event: still set after a load means the load failed.
    bool FLoadPending = false;
    std::string FLoadSnapshot;
};

extern TFormOptions* FormOptions;
