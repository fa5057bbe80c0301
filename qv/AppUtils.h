// Application utilities: default names for settings (INI file, registry key,
// section), settings access over an INI file or a registry object, window
// placements and grid layouts saved to and read from them, forms found or
// created, unique file names.
#pragma once

#include <QMetaObject>

#include <functional>
#include <string>

class QObject;
class QTableView;
class TForm;
class TIniFile;
class TRegIniFile;
class TStringList;

namespace qv {

// Supplies the default INI file name when set.
extern std::function<std::string()> OnGetDefaultIniName;
// Put between "Software\" and the application's part of the default key.
extern std::string DefCompanyName;
// The default key uses the application's title (when it has one).
extern bool RegUseAppTitle;
// The application's main form (the program sets it); none means every form
// is treated as a main form.
extern TForm* ApplicationMainForm;

// A settings object: an INI file, a registry object or none. Reads from none
// give the default, writes to none do nothing.
class TIniObject {
public:
    TIniObject(std::nullptr_t = nullptr) {}
    TIniObject(TIniFile* Ini) : FIni(Ini) {}
    TIniObject(TRegIniFile* Reg) : FReg(Reg) {}
    TIniFile* Ini() const { return FIni; }
    TRegIniFile* Reg() const { return FReg; }

private:
    TIniFile* FIni = nullptr;
    TRegIniFile* FReg = nullptr;
};

std::string GetDefaultSection(const QObject* Component);
std::string GetDefaultIniName();
std::string GetDefaultIniRegKey();
// A bare INI name lives in the user's configuration folder (where the system
// kept them in its own folder); one enclosing pair of quotes is dropped.
std::string IniFilePath(const std::string& FileName);

std::string IniReadString(TIniObject IniFile, const std::string& Section, const std::string& Ident,
                          const std::string& Default);
// INI files strip one pair of enclosing quotes on reading: a quoted value is
// written inside one more pair of double quotes so that it reads back as it
// was given. Registry values are written unchanged.
void IniWriteString(TIniObject IniFile, const std::string& Section, const std::string& Ident, const std::string& Value);
int IniReadInteger(TIniObject IniFile, const std::string& Section, const std::string& Ident, int Default);
void IniWriteInteger(TIniObject IniFile, const std::string& Section, const std::string& Ident, int Value);
bool IniReadBool(TIniObject IniFile, const std::string& Section, const std::string& Ident, bool Default);
void IniWriteBool(TIniObject IniFile, const std::string& Section, const std::string& Ident, bool Value);
void IniEraseSection(TIniObject IniFile, const std::string& Section);
void IniDeleteKey(TIniObject IniFile, const std::string& Section, const std::string& Ident);
void IniReadSections(TIniObject IniFile, TStringList& Strings);

// Line breaks (CR LF, LF CR, CR, LF) to "\n" and back to CR LF. Raise
// Exception "Line too long" for an input or a result over 4096 characters.
std::string StrToIniStr(const std::string& Str);
std::string IniStrToStr(const std::string& Str);

// Window placement: "Flags", "ShowCmd", "PixelsPerInch", "MinMaxPos" and
// "NormPos", the last two also under the key qualified by the primary
// screen's size ("NormPos(1024x768)"), which reading prefers.
void WriteFormPlacement(TForm* Form, TIniObject IniFile, const std::string& Section);
void ReadFormPlacement(TForm* Form, TIniObject IniFile, const std::string& Section, bool LoadState, bool LoadPosition);
void SaveFormPlacement(TForm* Form, const std::string& IniFileName, bool UseRegistry);
void RestoreFormPlacement(TForm* Form, const std::string& IniFileName, bool UseRegistry);

// Column widths under "Item%d" in the grid's section.
void InternalSaveGridLayout(QTableView* Grid, TIniObject IniFile, const std::string& Section);
void InternalRestoreGridLayout(QTableView* Grid, TIniObject IniFile, const std::string& Section);
void SaveGridLayout(QTableView* Grid, TIniObject IniFile);
void RestoreGridLayout(QTableView* Grid, TIniObject IniFile);

// Form classes by name, for the forms restored from stored lists: Create
// makes a new form of the class.
void RegisterFormClass(const QMetaObject* FormClass, std::function<TForm*()> Create);

// The open MDI child windows of the main form (a form holding a QMdiArea) by
// class name under "MDI Children": "Count" and "Item0", "Item1", ...; they
// are restored last item first, each class found or created once. Both raise
// EInvalidOperation "Cannot create form. No MDI forms are currently active"
// without such a main form.
void SaveMDIChildren(TForm* MainForm, TIniObject IniFile);
void RestoreMDIChildren(TForm* MainForm, TIniObject IniFile);

// The first top-level form of the class or a descendant, or none.
TForm* FindForm(const QMetaObject* FormClass);
// The first such form with that caption (any when empty), else a new one from
// Create; shown, brought to the front and, with Restore, out of the
// minimised state.
TForm* FindOrCreateShowForm(const QMetaObject* FormClass, const std::function<TForm*()>& Create,
                            const std::string& Caption, bool Restore);

// The first name Format(Mask, i), i = 0, 1, ..., with no file of that name in
// Path; empty when the names run out or the mask stops giving new names.
std::string GetUniqueFileNameInDir(const std::string& Path, const std::string& FileNameMask);

} // namespace qv
