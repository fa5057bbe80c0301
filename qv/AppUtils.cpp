/*
 * Saves and restores window and settings state through TIniObject, which wraps either a
 * registry-backed INI object or an INI file; each Ini helper uses the registry object when
 * present, else the file, else does nothing or returns the default. Form placement is kept as
 * ShowCmd, PixelsPerInch and NormPos values, positions also stored per screen resolution. Grid
 * column widths, the list of open MDI children and line-break escaping build on the same helpers.
 * Classes given to RegisterFormClass let RestoreMDIChildren recreate children by class name, and
 * FindOrCreateShowForm reuses an open form before creating one.
 */
#include "qv/AppUtils.h"

#include <QApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTableView>

#include <cmath>
#include <memory>

#include "platform/base/Exceptions.h"
#include "platform/base/Files.h"
#include "platform/base/IniFiles.h"
#include "platform/base/RegIniFile.h"
#include "platform/base/Registry.h"
#include "platform/base/Strings.h"
#include "platform/gui/Controls.h"
#include "platform/gui/TypInfo.h"
#include "qv/FileUtil.h"
#include "qv/QvStrUtils.h"
#include "qv/qvVclutils_graphics.h"

namespace qv {

// When set, replaces the executable-based default INI name.
std::function<std::string()> OnGetDefaultIniName;
std::string DefCompanyName;
bool RegUseAppTitle = false;
// Null makes every form count as the main form.
TForm* ApplicationMainForm = nullptr;

namespace {

// Length limit in characters for StrToIniStr and IniStrToStr, checked before and after conversion.
constexpr size_t MaxIniLine = 4096;

// The show commands of a window placement.
enum { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3 };

std::string ScreenResolutionSuffix()
{
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return "(0x0)";
    // Physical pixels: a 1920x1080 logical screen at ratio 2 gives "(3840x2160)".
    QSize size = s->size() * s->devicePixelRatio();
    return "(" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + ")";
}

int ScreenPixelsPerInch()
{
    QScreen* s = QGuiApplication::primaryScreen();
    // Falls back to 96 without a primary screen.
    return s ? static_cast<int>(std::lround(s->logicalDotsPerInch())) : 96;
}

void WritePlacementValue(TIniObject IniFile, const std::string& Section, const std::string& Ident,
                         const std::string& Value)
{
    // Written under the resolution-tagged key and the plain one, so a screen of another resolution
    // still finds the last value.
    IniWriteString(IniFile, Section, Ident + ScreenResolutionSuffix(), Value);
    IniWriteString(IniFile, Section, Ident, Value);
}

std::string ReadPlacementValue(TIniObject IniFile, const std::string& Section, const std::string& Ident)
{
    // Prefers the value saved at the current resolution.
    std::string v = IniReadString(IniFile, Section, Ident + ScreenResolutionSuffix(), "");
    return v.empty() ? IniReadString(IniFile, Section, Ident, "") : v;
}

// The words of a placement value, separated by blanks or commas; 0 for a
// word that is not a number.
void ReadInts(const std::string& Text, int* Values, int Count)
{
    static const TCharSet delims = CharSet(" ,");
    // ExtractWord counts from 1; missing words also give 0.
    for (int i = 0; i < Count; ++i)
        Values[i] = StrToIntDef(ExtractWord(i + 1, Text, delims), 0);
}

std::string FourInts(int A, int B, int C, int D)
{
    return std::to_string(A) + "," + std::to_string(B) + "," + std::to_string(C) + "," + std::to_string(D);
}

bool IsMainForm(const TForm* Form)
{
    return !ApplicationMainForm || ApplicationMainForm == Form;
}

// A form of fixed size has a dialog border: it cannot be sized.
bool IsSizeable(const TForm* Form)
{
    return Form->minimumSize() != Form->maximumSize();
}

} // namespace

// A form TMainForm gives "TMainForm", a widget Grid1 inside it "TMainFormGrid1", a widget with no
// form ancestor its parent widget's name plus its own, and a non-widget owned by a form
// "TMainForm.Name".
std::string GetDefaultSection(const QObject* Component)
{
    if (!Component)
        return {};
    if (dynamic_cast<const TForm*>(Component))
        return TComponent::ClassNameOf(Component);
    if (auto* w = qobject_cast<const QWidget*>(Component)) {
        std::string name = ComponentName(w);
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (dynamic_cast<TForm*>(p))
                return TComponent::ClassNameOf(p) + name;
        if (w->parentWidget())
            return ComponentName(w->parentWidget()) + name;
        return name;
    }
    std::string name = ComponentName(Component);
    if (QObject* owner = ComponentOwner(Component); owner && dynamic_cast<TForm*>(owner))
        return TComponent::ClassNameOf(owner) + "." + name;
    return name;
}

std::string GetDefaultIniName()
{
    if (OnGetDefaultIniName)
        return OnGetDefaultIniName();
    // An executable "tool" gives "tool.INI".
    return ChangeFileExt(ExtractFileName(ExecutablePath()), ".INI");
}

// With DefCompanyName "Co", no title in use and executable "tool", the result is
// "Software\Co\tool".
std::string GetDefaultIniRegKey()
{
    std::string app;
    if (RegUseAppTitle)
        app = QGuiApplication::applicationDisplayName().toStdString();
    if (app.empty())
        app = ChangeFileExt(ExtractFileName(ExecutablePath()), "");
    if (!DefCompanyName.empty())
        app = DefCompanyName + "\\" + app;
    return "Software\\" + app;
}

std::string IniFilePath(const std::string& FileName)
{
    std::string name = FileName;
    // Matching outer quotes are stripped, and a name without '/' goes under ConfigDirectory:
    // "'a.ini'" becomes ConfigDirectory() + "a.ini".
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
        name = name.substr(1, name.size() - 2);
    if (!name.empty() && name.find('/') == std::string::npos)
        name = ConfigDirectory() + name;
    return name;
}

std::string IniReadString(TIniObject IniFile, const std::string& Section, const std::string& Ident,
                          const std::string& Default)
{
    // The registry object wins when both are set.
    if (IniFile.Reg())
        return IniFile.Reg()->ReadString(Section, Ident, Default);
    if (IniFile.Ini())
        return IniFile.Ini()->ReadString(Section, Ident, Default);
    return Default;
}

void IniWriteString(TIniObject IniFile, const std::string& Section, const std::string& Ident, const std::string& Value)
{
    if (IniFile.Reg())
        IniFile.Reg()->WriteString(Section, Ident, Value);
    else if (IniFile.Ini()) {
        // A value enclosed in matching quotes gets one more pair of double quotes: 'x' is written
        // as "'x'".
        bool quoted = Value.size() >= 2 && (Value.front() == '"' || Value.front() == '\'') &&
                      Value.back() == Value.front();
        // A lone quote character counts as beginning and ending with one.
        quoted = quoted || Value == "\"" || Value == "'";
        IniFile.Ini()->WriteString(Section, Ident, quoted ? "\"" + Value + "\"" : Value);
    }
}

int IniReadInteger(TIniObject IniFile, const std::string& Section, const std::string& Ident, int Default)
{
    if (IniFile.Reg())
        return IniFile.Reg()->ReadInteger(Section, Ident, Default);
    if (IniFile.Ini())
        return IniFile.Ini()->ReadInteger(Section, Ident, Default);
    return Default;
}

void IniWriteInteger(TIniObject IniFile, const std::string& Section, const std::string& Ident, int Value)
{
    if (IniFile.Reg())
        IniFile.Reg()->WriteInteger(Section, Ident, Value);
    else if (IniFile.Ini())
        IniFile.Ini()->WriteInteger(Section, Ident, Value);
}

bool IniReadBool(TIniObject IniFile, const std::string& Section, const std::string& Ident, bool Default)
{
    if (IniFile.Reg())
        return IniFile.Reg()->ReadBool(Section, Ident, Default);
    if (IniFile.Ini())
        return IniFile.Ini()->ReadBool(Section, Ident, Default);
    return Default;
}

void IniWriteBool(TIniObject IniFile, const std::string& Section, const std::string& Ident, bool Value)
{
    if (IniFile.Reg())
        IniFile.Reg()->WriteBool(Section, Ident, Value);
    else if (IniFile.Ini())
        IniFile.Ini()->WriteBool(Section, Ident, Value);
}

void IniEraseSection(TIniObject IniFile, const std::string& Section)
{
    if (IniFile.Reg())
        IniFile.Reg()->EraseSection(Section);
    else if (IniFile.Ini())
        IniFile.Ini()->EraseSection(Section);
}

void IniDeleteKey(TIniObject IniFile, const std::string& Section, const std::string& Ident)
{
    if (IniFile.Reg())
        IniFile.Reg()->DeleteKey(Section, Ident);
    else if (IniFile.Ini())
        IniFile.Ini()->DeleteKey(Section, Ident);
}

void IniReadSections(TIniObject IniFile, TStringList& Strings)
{
    if (IniFile.Reg())
        IniFile.Reg()->ReadSections(Strings);
    else if (IniFile.Ini())
        IniFile.Ini()->ReadSections(Strings);
}

std::string StrToIniStr(const std::string& Str)
{
    if (Str.size() > MaxIniLine)
        throw Exception("Line too long");
    std::string r;
    // Each line break, CR, LF, CRLF or LFCR, becomes a backslash followed by n; two equal breaks
    // in a row, such as CR CR, stay two.
    for (size_t i = 0; i < Str.size(); ++i) {
        char c = Str[i];
        if (c == '\r' || c == '\n') {
            if (i + 1 < Str.size() && (Str[i + 1] == '\r' || Str[i + 1] == '\n') && Str[i + 1] != c)
                ++i;
            r += "\\n";
        } else
            r += c;
    }
    // Lone breaks double in size: the result is bounded as the input is.
    if (r.size() > MaxIniLine)
        throw Exception("Line too long");
    return r;
}

std::string IniStrToStr(const std::string& Str)
{
    if (Str.size() > MaxIniLine)
        throw Exception("Line too long");
    std::string r;
    for (size_t i = 0; i < Str.size(); ++i) {
        // Each backslash-n becomes CRLF, so a line break escaped from a lone LF comes back as
        // CRLF.
        if (Str[i] == '\\' && i + 1 < Str.size() && Str[i + 1] == 'n') {
            r += "\r\n";
            ++i;
        } else
            r += Str[i];
    }
    return r;
}

void WriteFormPlacement(TForm* Form, TIniObject IniFile, const std::string& Section)
{
    int showCmd = SW_SHOWNORMAL;
    if (IsFormMinimized(Form))
        showCmd = SW_SHOWMINIMIZED;
    else if (Form->WindowState() == TForm::wsMaximized)
        showCmd = SW_SHOWMAXIMIZED;
    // NormPos holds left, top, right, bottom: bounds at 10,20 of 300x200 give "10,20,310,220";
    // MinMaxPos is always four -1 values and Flags 0.
    QRect r = Form->NormalBounds();
    IniWriteInteger(IniFile, Section, "Flags", 0);
    IniWriteInteger(IniFile, Section, "ShowCmd", showCmd);
    IniWriteInteger(IniFile, Section, "PixelsPerInch", ScreenPixelsPerInch());
    WritePlacementValue(IniFile, Section, "MinMaxPos", FourInts(-1, -1, -1, -1));
    WritePlacementValue(IniFile, Section, "NormPos",
                        FourInts(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()));
}

void ReadFormPlacement(TForm* Form, TIniObject IniFile, const std::string& Section, bool LoadState, bool LoadPosition)
{
    if (!Form || (!LoadState && !LoadPosition))
        return;
    if (LoadPosition) {
        QRect cur = Form->NormalBounds();
        // Starts from the current bounds, so missing values keep them.
        int norm[4] = {cur.left(), cur.top(), cur.left() + cur.width(), cur.top() + cur.height()};
        bool found = false;
        std::string v = ReadPlacementValue(IniFile, Section, "MinMaxPos");
        if (!v.empty()) {
            int minMax[4];
            ReadInts(v, minMax, 4);  // the system's minimised and maximised places: nothing to apply here
            found = true;
        }
        v = ReadPlacementValue(IniFile, Section, "NormPos");
        if (!v.empty()) {
            ReadInts(v, norm, 4);
            found = true;
        }
        // A placement saved at another DPI is discarded.
        if (IniReadInteger(IniFile, Section, "PixelsPerInch", ScreenPixelsPerInch()) != ScreenPixelsPerInch())
            found = false;
        if (found) {
            // A form that cannot be sized keeps its size and takes only the stored position.
            if (!IsSizeable(Form)) {
                norm[2] = norm[0] + cur.width();
                norm[3] = norm[1] + cur.height();
            }
            // Needs a positive width; a centring position is switched to designed before the
            // stored bounds are set.
            if (norm[2] > norm[0]) {
                if (Form->Position() == TForm::poScreenCenter || Form->Position() == TForm::poDesktopCenter)
                    Form->SetPosition(TForm::poDesigned);
                Form->SetNormalBounds(norm[0], norm[1], norm[2] - norm[0], norm[3] - norm[1]);
            }
        }
    }
    if (LoadState) {
        // Used when ShowCmd is missing, read as SW_HIDE, or unknown: maximised for a main form at
        // default position, otherwise normal.
        TForm::TWindowState state = IsMainForm(Form) && Form->Position() == TForm::poDefault ? TForm::wsMaximized
                                                                                             : TForm::wsNormal;
        switch (IniReadInteger(IniFile, Section, "ShowCmd", SW_HIDE)) {
        case 1: case 5: case 9: state = TForm::wsNormal; break;
        case 2: case 6: case 7: state = TForm::wsMinimized; break;
        case 3: state = TForm::wsMaximized; break;
        default: break;
        }
        // Deferred until the event loop runs; the QPointer skips it when the form is gone by then.
        if (state == TForm::wsMinimized && IsMainForm(Form)) {
            // The main form minimises once the event loop runs, as the
            // system's minimise command would.
            QPointer<TForm> form(Form);
            QMetaObject::invokeMethod(
                Form, [form] { if (form) form->SetWindowState(TForm::wsMinimized); }, Qt::QueuedConnection);
        } else
            Form->SetWindowState(state);
    }
    Form->update();
}

void SaveFormPlacement(TForm* Form, const std::string& IniFileName, bool UseRegistry)
{
    // One section per form class, so forms of one class share a placement.
    std::string section = TComponent::ClassNameOf(Form);
    if (UseRegistry) {
        TRegIniFile reg(IniFileName);
        WriteFormPlacement(Form, &reg, section);
    } else {
        TIniFile ini(IniFilePath(IniFileName));
        WriteFormPlacement(Form, &ini, section);
    }
}

void RestoreFormPlacement(TForm* Form, const std::string& IniFileName, bool UseRegistry)
{
    std::string section = TComponent::ClassNameOf(Form);
    if (UseRegistry) {
        TRegIniFile reg(IniFileName, HKEY_CURRENT_USER, true);
        ReadFormPlacement(Form, &reg, section, true, true);
    } else {
        TIniFile ini(IniFilePath(IniFileName));
        ReadFormPlacement(Form, &ini, section, true, true);
    }
}

void InternalSaveGridLayout(QTableView* Grid, TIniObject IniFile, const std::string& Section)
{
    int n = Grid->horizontalHeader()->count();
    for (int i = 0; i < n; ++i)
        IniWriteInteger(IniFile, Section, "Item" + std::to_string(i), Grid->columnWidth(i));
}

void InternalRestoreGridLayout(QTableView* Grid, TIniObject IniFile, const std::string& Section)
{
    int n = Grid->horizontalHeader()->count();
    for (int i = 0; i < n; ++i)
        Grid->setColumnWidth(i, std::max(0, IniReadInteger(IniFile, Section, "Item" + std::to_string(i),
                                                           Grid->columnWidth(i))));
}

void SaveGridLayout(QTableView* Grid, TIniObject IniFile)
{
    InternalSaveGridLayout(Grid, IniFile, GetDefaultSection(Grid));
}

void RestoreGridLayout(QTableView* Grid, TIniObject IniFile)
{
    InternalRestoreGridLayout(Grid, IniFile, GetDefaultSection(Grid));
}

namespace {

struct TFormClass {
    const QMetaObject* Class;
    std::function<TForm*()> Create;
};

std::vector<TFormClass>& FormClasses()
{
    static std::vector<TFormClass> classes;
    return classes;
}

QMdiArea* MDIClient(TForm* MainForm)
{
    QMdiArea* area = MainForm ? MainForm->findChild<QMdiArea*>() : nullptr;
    // Throws when the main form has no MDI area, which saving and restoring children need.
    if (!area)
        throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
    return area;
}

const char* const MDISection = "MDI Children";

} // namespace

void RegisterFormClass(const QMetaObject* FormClass, std::function<TForm*()> Create)
{
    FormClasses().push_back({FormClass, std::move(Create)});
}

void SaveMDIChildren(TForm* MainForm, TIniObject IniFile)
{
    QList<QMdiSubWindow*> children = MDIClient(MainForm)->subWindowList();
    // Erased first so children closed since the last save vanish; with none open Count is not
    // written and reads back as 0.
    IniEraseSection(IniFile, MDISection);
    if (children.isEmpty())
        return;
    IniWriteInteger(IniFile, MDISection, "Count", static_cast<int>(children.size()));
    for (qsizetype i = 0; i < children.size(); ++i)
        IniWriteString(IniFile, MDISection, "Item" + std::to_string(i),
                       children[i]->widget() ? TComponent::ClassNameOf(children[i]->widget()) : std::string());
}

void RestoreMDIChildren(TForm* MainForm, TIniObject IniFile)
{
    // Called only to throw before StartWait when there is no MDI area.
    MDIClient(MainForm);
    StartWait();
    // StopWait runs on every exit, also when creating a form throws.
    struct TStop {
        ~TStop() { StopWait(); }
    } stop;
    int count = IniReadInteger(IniFile, MDISection, "Count", 0);
    for (int k = 0; k < count; ++k) {
        // Items are read last first: with Count 3 the order is Item2, Item1, Item0.
        std::string name = IniReadString(IniFile, MDISection, "Item" + std::to_string(count - 1 - k), "");
        for (const TFormClass& c : FormClasses())
            if (!name.empty() && SameText(c.Class->className(), name)) {
                FindOrCreateShowForm(c.Class, c.Create, "", false);
                break;
            }
    }
}

namespace {

// The screen's forms: the top-level ones, each followed by the forms inside
// it (MDI children).
std::vector<TForm*> ScreenForms()
{
    std::vector<TForm*> forms;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* f = dynamic_cast<TForm*>(w))
            forms.push_back(f);
        // findChildren searches all descendants, so nested forms follow their top-level window.
        for (TForm* inner : w->findChildren<TForm*>())
            forms.push_back(inner);
    }
    return forms;
}

} // namespace

TForm* FindForm(const QMetaObject* FormClass)
{
    // First match in ScreenForms order; forms of subclasses match too.
    for (TForm* f : ScreenForms())
        if (f->metaObject()->inherits(FormClass))
            return f;
    return nullptr;
}

TForm* FindOrCreateShowForm(const QMetaObject* FormClass, const std::function<TForm*()>& Create,
                            const std::string& Caption, bool Restore)
{
    TForm* form = nullptr;
    for (TForm* f : ScreenForms())
        if (f->metaObject()->inherits(FormClass) && (Caption.empty() || f->Caption().toStdString() == Caption)) {
            form = f;
            break;
        }
    if (!form) {
        form = Create();
        if (!Caption.empty())
            form->SetCaption(QString::fromStdString(Caption));
    }
    // An existing minimised form is restored before being shown and raised.
    if (Restore && IsFormMinimized(form))
        SetFormWindowState(form, Qt::WindowNoState);
    form->show();
    form->raise();
    return form;
}

namespace {

// The mask with each "%d" (with optional "-", width and ".precision") as N
// and "%%" as "%"; any other specifier is kept as it stands.
std::string FormatNumber(const std::string& Mask, int N)
{
    // With N 7, "f%3d" gives "f  7", "%.3d" gives "007" and "%-3d" gives "7  ". Reading width or
    // precision digits stops once the value reaches 1000.
    std::string r;
    for (size_t i = 0; i < Mask.size(); ++i) {
        if (Mask[i] != '%') {
            r += Mask[i];
            continue;
        }
        if (i + 1 < Mask.size() && Mask[i + 1] == '%') {
            r += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool left = j < Mask.size() && Mask[j] == '-';
        if (left)
            ++j;
        size_t width = 0, prec = 0;
        for (; j < Mask.size() && std::isdigit(static_cast<unsigned char>(Mask[j])) && width < 1000; ++j)
            width = width * 10 + static_cast<size_t>(Mask[j] - '0');
        if (j < Mask.size() && Mask[j] == '.')
            for (++j; j < Mask.size() && std::isdigit(static_cast<unsigned char>(Mask[j])) && prec < 1000; ++j)
                prec = prec * 10 + static_cast<size_t>(Mask[j] - '0');
        // Not a d conversion: only the '%' is copied, and the following characters are copied as
        // plain text on later passes.
        if (j >= Mask.size() || (Mask[j] != 'd' && Mask[j] != 'D')) {
            r += Mask[i];
            continue;
        }
        std::string digits = std::to_string(N);
        if (digits.size() < prec)
            digits.insert(0, prec - digits.size(), '0');
        if (digits.size() < width)
            digits.insert(left ? digits.size() : 0, width - digits.size(), ' ');
        r += digits;
        i = j;
    }
    return r;
}

} // namespace

std::string GetUniqueFileNameInDir(const std::string& Path, const std::string& FileNameMask)
{
    std::string previous;
    for (int i = 0; i >= 0; ++i) {
        std::string name = FormatNumber(FileNameMask, i);
        // A mask without a d conversion gives the same name for 1 as for 0, so the search ends
        // with an empty result instead of looping.
        if (i > 0 && name == previous)
            return {};  // the mask gives no new names
        // Tries 0, 1, 2 and on; a name taken by a file or a directory is skipped.
        if (!FileExists(NormalDir(Path) + name) && !DirExists(NormalDir(Path) + name))
            return name;
        previous = name;
    }
    return {};
}

} // namespace qv
