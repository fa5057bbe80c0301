/*
 * Builds a form whose page, group and control names, classes and start values match the stored
 * options listing, and hooks a TPropStorage to it with the paths from StoredPaths. The constructor
 * creates the controls, then flags the form and the storage as loading while the manager and paths
 * are set. FinishLoading clears the form's flag and calls Loaded, either at once or later when the
 * caller passes Finish as false. Snapshot reads every stored path back through the controls' Qt
 * properties, and ChangeAll moves each stored control off its start value, so tests can compare
 * states before and after a save or load.
 */
#include "FormOptionsFixture.h"

#include <QDir>

#include "platform/base/Strings.h"
#include "tests/propstorage/OptionsListing.h"

namespace {

// The stored text of the start values, one line per row; @FOLDER@ stands for
// the default save folder.
const char* const Listing = kStoredOptionsListing;

// Pairs with HotKeyDigits by index, so both arrays must keep the same length and order. The
// constructor loops over the size of this array and indexes HotKeyDigits with the same counter.
const char* const HotKeyNames[] = {
    "hkCaptureActiveWindow", "hkCaptureDesktop",   "hkCaptureIcon",      "hkCaptureMenu",
    "hkCaptureObject",       "hkCapturePolygon",   "hkCaptureSelection", "hkCaptureSpecificSizeSelection",
    "hkCaptureWholeScreen",  "hkSpeedCaptureDesktop",
};
// Ctrl+Alt plus a digit key, in the order above.
const int HotKeyDigits[] = {'4', '1', '8', '0', '6', '7', '5', '9', '3', '2'};

// Items are labelled "0" to Items-1 and are added before the index is set. With Items 0 and Index
// -1, as for cbPrinters, the result is an empty combo with no selection.
TComboBox* Combo(QWidget* Parent, const char* Name, int Items, int Index)
{
    auto* c = new TComboBox(Parent);
    c->setObjectName(Name);
    for (int i = 0; i < Items; ++i)
        c->addItem(QString::number(i));
    c->SetItemIndex(Index);
    return c;
}

TCheckBox* Check(QWidget* Parent, const char* Name, bool Checked)
{
    auto* c = new TCheckBox(Parent);
    c->setObjectName(Name);
    c->SetChecked(Checked);
    return c;
}

TCSpinEdit* Spin(QWidget* Parent, const char* Name, int Value)
{
    auto* s = new TCSpinEdit(Parent);
    s->setObjectName(Name);
    s->SetValue(Value);
    return s;
}

}  // namespace

// Both eDefaultFolder and the folder line of DefaultListing take this value, so a fresh form
// matches the listing built with it.
std::string DefaultFolder()
{
    return QDir::homePath().toStdString();
}

const std::vector<std::string>& StoredPaths()
{
    // Built once, on the first call, by a function-local static. Each path is the control's
    // position under the form, then ".<P>.", then the property name. The total is 36: 10 hot keys
    // times 2, plus 7 print, 4 save, 1 startup and 4 group paths.
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> p;
        for (const char* hk : HotKeyNames) {
            // Every hot key stores two properties, HotKey first, then Modifiers.
            p.push_back(std::string("PageControl.tsHotkeys.") + hk + ".<P>.HotKey");
            p.push_back(std::string("PageControl.tsHotkeys.") + hk + ".<P>.Modifiers");
        }
        for (const char* s : {"cbHorizontalPos.<P>.ItemIndex", "cbPrintCaptured.<P>.Checked", "cbPrinters.<P>.ItemIndex",
                              "cbSize.<P>.ItemIndex", "cbVerticalPos.<P>.ItemIndex", "cseImageHeight.<P>.Value",
                              "cseImageWidth.<P>.Value"})
            p.push_back(std::string("PageControl.tsPrintOptions.") + s);
        for (const char* s : {"cbFileFormat.<P>.ItemIndex", "cbSaveCaptured.<P>.Checked", "cbSaveFileName.<P>.ItemIndex",
                              "eDefaultFolder.<P>.Text"})
            p.push_back(std::string("PageControl.tsSaveOptions.") + s);
        // cseLastVersion sits directly on tsStartup and not inside GroupBox1, so it gets its own
        // path without the group segment.
        p.push_back("PageControl.tsStartup.cseLastVersion.<P>.Value");
        for (const char* s : {"cbClickClose.<P>.ItemIndex", "cbClickMinimize.<P>.ItemIndex",
                              "cbLoadAtStartup.<P>.Checked", "cbStartMinimized.<P>.Checked"})
            p.push_back(std::string("PageControl.tsStartup.GroupBox1.") + s);
        return p;
    }();
    return paths;
}

std::string DefaultListing(const std::string& Folder)
{
    // The marker is replaced first and the line ends are converted last, so a newline inside
    // Folder also becomes CR LF.
    std::string text = StringReplaceAll(Listing, "@FOLDER@", Folder);
    return StringReplaceAll(text, "\n", "\r\n");
}

TFormOptions::TFormOptions(TPropStorageManager* Manager, bool Finish)
{
    setObjectName("FormOptions");
    PageControl = new TPageControl(this);
    PageControl->setObjectName("PageControl");

    // Pages in the dialog's own order, which is not the stored order.
    auto* tsSaveOptions = new TTabSheet(PageControl, "Save");
    tsSaveOptions->setObjectName("tsSaveOptions");
    auto* tsPrintOptions = new TTabSheet(PageControl, "Print");
    tsPrintOptions->setObjectName("tsPrintOptions");
    auto* tsHotkeys = new TTabSheet(PageControl, "Hotkeys");
    tsHotkeys->setObjectName("tsHotkeys");
    auto* tsStartup = new TTabSheet(PageControl, "Startup");
    tsStartup->setObjectName("tsStartup");

    for (size_t i = 0; i < std::size(HotKeyNames); ++i) {
        auto* hk = new THotKey(tsHotkeys);
        hk->setObjectName(HotKeyNames[i]);
        // Each hot key differs only in its digit. For example, hkCaptureDesktop with '1' is stored
        // as 49201 and hkCaptureActiveWindow with '4' as 49204; the gap of 3 equals '4' minus '1'.
        hk->SetHotKey(scCtrl | scAlt | HotKeyDigits[i]);
    }

    Combo(tsPrintOptions, "cbHorizontalPos", 3, 1);
    Check(tsPrintOptions, "cbPrintCaptured", false);
    // No items and index -1, which the listing stores as ItemIndex = -1.
    Combo(tsPrintOptions, "cbPrinters", 0, -1);
    Combo(tsPrintOptions, "cbSize", 3, 0);
    Combo(tsPrintOptions, "cbVerticalPos", 3, 1);
    Spin(tsPrintOptions, "cseImageHeight", 768);
    Spin(tsPrintOptions, "cseImageWidth", 1024);

    Combo(tsSaveOptions, "cbFileFormat", 7, 1);
    Check(tsSaveOptions, "cbSaveCaptured", false);
    Combo(tsSaveOptions, "cbSaveFileName", 3, 0);
    auto* folder = new TEdit(tsSaveOptions);
    folder->setObjectName("eDefaultFolder");
    folder->SetText(QString::fromStdString(DefaultFolder()));

    Spin(tsStartup, "cseLastVersion", 120);
    // GroupBox1 is the parent of the four controls below it, so their stored paths run through
    // tsStartup.GroupBox1.
    auto* group = new TGroupBox(tsStartup, "On start");
    group->setObjectName("GroupBox1");
    Combo(group, "cbClickClose", 2, 1);
    Combo(group, "cbClickMinimize", 2, 0);
    Check(group, "cbLoadAtStartup", false);
    Check(group, "cbStartMinimized", true);

    // As the form resource leaves it: paths read while loading, then Loaded.
    PropStorage = new TPropStorage(this);
    PropStorage->setObjectName("PropStorage");
    // Reproduces the state of a form resource being read. Both objects are flagged as loading
    // while the manager is set and the paths are added, and Loaded comes afterwards.
    SetComponentStateFlag(TComponent::csLoading, true);
    PropStorage->SetComponentStateFlag(TComponent::csLoading, true);
    PropStorage->SetStorageManager(Manager);
    for (const std::string& p : StoredPaths())
        PropStorage->StoredProps().Add(p);
    // Passing Finish as false lets a test act between adding the paths and the call to Loaded.
    if (Finish)
        FinishLoading();
}

void TFormOptions::FinishLoading()
{
    // The form's loading flag is cleared before the storage's Loaded runs.
    SetComponentStateFlag(TComponent::csLoading, false);
    PropStorage->Loaded();
}

std::string TFormOptions::Snapshot() const
{
    std::string s;
    for (const std::string& path : StoredPaths()) {
        // Worked example: for "PageControl.tsStartup.GroupBox1.cbClickClose.<P>.ItemIndex", p is
        // the position of ".<P>.". The rfind finds the dot just before cbClickClose, so control is
        // "cbClickClose", and prop is the text after the five marker characters, "ItemIndex".
        const size_t p = path.find(".<P>.");
        const std::string control = path.substr(path.rfind('.', p - 1) + 1, p - path.rfind('.', p - 1) - 1);
        const std::string prop = path.substr(p + 5);
        // findChild searches the whole object tree by name, so control names must be unique on the
        // form. A name that is not found is written as "?".
        QObject* o = findChild<QObject*>(QString::fromStdString(control));
        s += path + "=" + (o ? o->property(prop.c_str()).toString().toStdString() : "?");
        // For a hot key's Modifiers, the integer value of Modifiers() is appended after the
        // property text, so a change of modifiers shows up in the snapshot.
        if (auto* hk = qobject_cast<THotKey*>(o); hk && prop == "Modifiers")
            s += std::to_string(int(hk->Modifiers()));
        s += "\n";
    }
    return s;
}

void TFormOptions::ChangeAll()
{
    for (size_t i = 0; i < std::size(HotKeyNames); ++i) {
        auto* hk = Control<THotKey>(HotKeyNames[i]);
        // Shift replaces Ctrl+Alt, and the key is 0x70 plus the index, so each hot key gets a
        // different value and none keeps its start value.
        hk->SetHotKey(scShift | (0x70 + static_cast<int>(i)));
    }
    for (TComboBox* c : findChildren<TComboBox*>())
        c->SetItemIndex(c->count() - 1 == c->ItemIndex() ? 0 : c->count() - 1);
    for (TCheckBox* c : findChildren<TCheckBox*>())
        c->SetChecked(!c->Checked());
    for (TCSpinEdit* s : findChildren<TCSpinEdit*>())
        s->SetValue(s->Value() + 7);
    // A fixed folder that differs from the home folder used at start.
    Control<TEdit>("eDefaultFolder")->SetText("/tmp/elsewhere");
}
