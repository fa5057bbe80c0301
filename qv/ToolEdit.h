// Single-line masked edits with a small button at their right edge: the
// combo edit with its drop-down pop-up window, the file-name and folder edits
// (the button opens the standard dialogs; files dropped from the desktop are
// taken) and the date edit (locale mask, a drop-down calendar or the date
// dialog, keys that step the date).
#pragma once

#include <QImage>
#include <QLineEdit>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Object.h"
#include "platform/gui/Colors.h"
#include "qv/DateUtil.h"
#include "qv/QvSpeedButton.h"

DC_EXCEPTION_KIND(EComboEditError, Exception)

namespace qv {

class TCustomComboEdit;
class TPopupCalendar;

// The framework's edit mask ("!99/99/9999;1; ") as a Qt input mask: "9" an
// optional digit, "0" a required one, "/" and ":" the locale's separators;
// the blank character after the second ";" is kept.
QString EditMaskToInputMask(const std::string& EditMask);

// Where a drop-down of PopupSize opens under an edit at EditRect (screen
// coordinates) on Screen: below the edit, or above it when there is no room
// below; aligned to the edit's right edge (AlignLeft false) or left edge,
// and kept on the screen.
QPoint ComboPopupOrigin(const QRect& EditRect, const QSize& PopupSize, const QRect& Screen, bool AlignLeft);

// The ellipsis glyph for a button ButtonWidth wide: three black 2 x 2 dots
// on white in a bitmap of max(1, ButtonWidth - 6) x 4.
QImage EllipsisGlyph(int ButtonWidth);

// The button at the right edge of a combo edit. A press that closes the
// edit's pop-up does not click (it would open the pop-up again).
class TEditButton : public TQvSpeedButton {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TEditButton")

public:
    explicit TEditButton(TCustomComboEdit* Edit, QWidget* Parent);

    // A strip of NumGlyphs images; the colour of the bottom-left pixel is
    // transparent.
    void SetGlyphImage(const QImage& Glyph, int NumGlyphs);
    const QImage& GlyphImage() const { return FGlyphImage; }
    void Click() override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    TCustomComboEdit* FEdit;
    QImage FGlyphImage;
    bool FNoAction = false;
};

// The drop-down window of a combo edit: a borderless window that never takes
// the activation from the form, placed on the screen by its editor.
class TPopupWindow : public QWidget, public TObject {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TPopupWindow")

public:
    using TCloseUpEvent = std::function<void(QObject* Sender, bool Accept)>;

    explicit TPopupWindow(QWidget* Editor);

    virtual QVariant GetValue() const = 0;
    virtual void SetValue(const QVariant& Value) = 0;
    virtual std::string GetPopupText() const { return {}; }
    virtual void CloseUp(bool Accept);
    // The editor's keys while the pop-up is shown.
    virtual void PopupKeyDown(QKeyEvent* Event) { (void)Event; }
    virtual void PopupKeyPress(QKeyEvent* Event) { (void)Event; }

    void Show(const QPoint& Origin);
    void Hide();
    QWidget* Editor() const { return FEditor; }

    TCloseUpEvent OnCloseUp;

protected:
    // A left-button release closes the pop-up, accepting when it lies inside.
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    QWidget* FEditor;
};

class TCustomComboEdit : public QLineEdit, public TObject {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TCustomComboEdit")
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(QString ButtonHint READ ButtonHint WRITE SetButtonHint)
    Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)
    Q_PROPERTY(int ClickKey READ ClickKey WRITE SetClickKey)
    Q_PROPERTY(bool DirectInput READ DirectInput WRITE SetDirectInput)
    Q_PROPERTY(QImage Glyph READ CustomGlyph WRITE SetGlyph)
    Q_PROPERTY(TGlyphKind GlyphKind READ GlyphKind WRITE SetGlyphKind)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QString EditMask READ EditMaskQ WRITE SetEditMaskQ)
    Q_PROPERTY(QString Text READ TextQ WRITE SetTextQ)

public:
    enum TGlyphKind { gkCustom, gkDefault, gkDropDown, gkEllipsis };
    Q_ENUM(TGlyphKind)
    enum TPopupAlign { epaRight, epaLeft };
    Q_ENUM(TPopupAlign)
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    using TNotifyEvent = std::function<void(TObject* Sender)>;

    explicit TCustomComboEdit(QWidget* Parent = nullptr);
    ~TCustomComboEdit() override;

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    QString ButtonHint() const;
    void SetButtonHint(const QString& Value);
    int ButtonWidth() const;
    void SetButtonWidth(int Value);
    int ClickKey() const { return FClickKey; }
    void SetClickKey(int Value) { FClickKey = static_cast<uint16_t>(Value); }
    bool DirectInput() const { return FDirectInput; }
    void SetDirectInput(bool Value);
    TGlyphKind GlyphKind() const { return FGlyphKind; }
    void SetGlyphKind(TGlyphKind Value);
    const QImage& Glyph() const;
    // Makes GlyphKind gkCustom.
    void SetGlyph(const QImage& Value);
    // The glyph when it is the control's own (gkCustom), else none: the
    // others are made again from GlyphKind and are not stored.
    QImage CustomGlyph() const { return FGlyphKind == gkCustom ? Glyph() : QImage(); }
    int NumGlyphs() const;
    void SetNumGlyphs(int Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    TPopupAlign PopupAlign() const { return FPopupAlign; }
    void SetPopupAlign(TPopupAlign Value) { FPopupAlign = Value; }

    // The framework's masked text: literals kept, empty places shown by the
    // mask's blank character.
    std::string Text() const;
    void SetText(const std::string& Value);
    std::string EditMask() const { return FEditMask; }
    void SetEditMask(const std::string& Value);

    bool PopupVisible() const;
    // Whether the form file keeps these properties (they differ from what
    // the rest of the edit implies).
    bool IsButtonWidthStored() const;
    virtual bool IsTextStored() const { return true; }
    TEditButton* Button() const { return FButton; }
    TPopupWindow* Popup() const { return FPopup; }

    // A click on the button (also the click key): ButtonClick unless ReadOnly.
    void DoClick();
    void PopupDropDown(bool DisableEdit);
    void PopupCloseUp(QObject* Sender, bool Accept);
    void SelectAll();
    int GetMinHeight() const;
    int GetTextHeight() const;

    TNotifyEvent OnButtonClick;
    TNotifyEvent OnChange;

protected:
    // The default glyph and its number of images (gkDefault); none here.
    virtual QImage GetDefaultBitmap() { return {}; }
    virtual void ShowPopup(const QPoint& Origin);
    virtual void HidePopup();
    virtual bool AcceptPopup(QVariant& Value);
    virtual void AcceptValue(const QVariant& Value);
    virtual void SetPopupValue(const QVariant& Value);
    virtual QVariant GetPopupValue() const;
    virtual void PopupChange() {}
    virtual bool GetReadOnly() const { return FReadOnly; }
    virtual void ButtonClick();
    virtual void Change();
    bool EditCanModify() const { return !FReadOnly; }

    // Takes Popup (owned by the descendant that made it); nullptr for none.
    void SetPopup(TPopupWindow* Popup);
    void SetDefNumGlyphs(int Value) { FDefNumGlyphs = Value; }
    void RecreateGlyph();
    bool PopupShownFlag() const { return FPopupVisible; }

    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    // The click key's virtual-key shortcut of a key event.
    static uint16_t ShortCutOf(const QKeyEvent* Event);

private:
    void UpdateBtnBounds();
    void SetEditRect();
    void ApplyReadOnly();
    QString TextQ() const { return QString::fromStdString(Text()); }
    void SetTextQ(const QString& Value) { SetText(Value.toStdString()); }
    QString EditMaskQ() const { return QString::fromStdString(FEditMask); }
    void SetEditMaskQ(const QString& Value) { SetEditMask(Value.toStdString()); }

    TEditButton* FButton;
    QWidget* FBtnControl;
    uint16_t FClickKey = 32808;
    bool FReadOnly = false;
    bool FDirectInput = true;
    TAlignment FAlignment = taLeftJustify;
    bool FPopupVisible = false;
    bool FFocused = false;
    bool FLosingFocus = false;
    TPopupAlign FPopupAlign = epaRight;
    TGlyphKind FGlyphKind = gkCustom;
    TPopupWindow* FPopup = nullptr;
    int FDefNumGlyphs = 1;
    bool FCreating = true;
    std::string FEditMask;
};

class TComboEdit : public TCustomComboEdit {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TComboEdit")

public:
    explicit TComboEdit(QWidget* Parent = nullptr) : TCustomComboEdit(Parent) {}
};

// The base of the file-name and folder edits: the folder glyph, files
// dropped from the desktop (text/uri-list), events around the dialog.
class TFileDirEdit : public TCustomComboEdit {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TFileDirEdit")
    Q_PROPERTY(bool AcceptFiles READ AcceptFiles WRITE SetAcceptFiles)

public:
    // Name is what the dialog starts with (before) or what it gave (after);
    // Action false vetoes the dialog or its result.
    using TExecOpenDialogEvent = std::function<void(TObject* Sender, std::string& Name, bool& Action)>;

    explicit TFileDirEdit(QWidget* Parent = nullptr);

    bool AcceptFiles() const { return FAcceptFiles; }
    void SetAcceptFiles(bool Value);
    std::string LongName() const { return GetLongName(); }
    std::string ShortName() const { return GetShortName(); }

    TNotifyEvent OnDropFiles;
    TExecOpenDialogEvent OnBeforeDialog;
    TExecOpenDialogEvent OnAfterDialog;

protected:
    QImage GetDefaultBitmap() override;
    virtual std::string GetLongName() const = 0;
    virtual std::string GetShortName() const = 0;
    virtual void ReceptFileDir(const std::string& AFileName) = 0;
    virtual void ClearFileList() {}
    virtual void DoBeforeDialog(std::string& FileName, bool& Action);
    virtual void DoAfterDialog(std::string& FileName, bool& Action);

    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

    bool FMultipleDirs = false;

private:
    bool FAcceptFiles = false;
};

class TFilenameEdit : public TFileDirEdit {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TFilenameEdit")
    Q_PROPERTY(TFileDialogKind DialogKind READ DialogKind WRITE SetDialogKind)
    Q_PROPERTY(QString DefaultExt READ DefaultExtQ WRITE SetDefaultExtQ)
    Q_PROPERTY(TFileEditStyle FileEditStyle READ FileEditStyle WRITE SetFileEditStyle)
    Q_PROPERTY(QString Filter READ FilterQ WRITE SetFilterQ)
    Q_PROPERTY(int FilterIndex READ FilterIndex WRITE SetFilterIndex)
    Q_PROPERTY(QString InitialDir READ InitialDirQ WRITE SetInitialDirQ)
    Q_PROPERTY(QStringList HistoryList READ HistoryList WRITE SetHistoryList)
    Q_PROPERTY(TOpenOptions DialogOptions READ DialogOptions WRITE SetDialogOptions)
    Q_PROPERTY(QString DialogTitle READ DialogTitleQ WRITE SetDialogTitleQ)

public:
    enum TFileDialogKind { dkOpen, dkSave, dkOpenPicture, dkSavePicture };
    Q_ENUM(TFileDialogKind)
    enum TFileEditStyle { fsEdit, fsComboBox };
    Q_ENUM(TFileEditStyle)
    enum TOpenOption {
        ofReadOnly = 0x1,
        ofOverwritePrompt = 0x2,
        ofHideReadOnly = 0x4,
        ofNoChangeDir = 0x8,
        ofShowHelp = 0x10,
        ofNoValidate = 0x20,
        ofAllowMultiSelect = 0x40,
        ofExtensionDifferent = 0x80,
        ofPathMustExist = 0x100,
        ofFileMustExist = 0x200,
        ofCreatePrompt = 0x400,
        ofShareAware = 0x800,
        ofNoReadOnlyReturn = 0x1000,
        ofNoTestFileCreate = 0x2000,
        ofNoNetworkButton = 0x4000,
        ofNoLongNames = 0x8000,
        ofOldStyleDialog = 0x10000,
        ofNoDereferenceLinks = 0x20000,
        ofEnableIncludeNotify = 0x40000,
        ofEnableSizing = 0x80000,
    };
    Q_DECLARE_FLAGS(TOpenOptions, TOpenOption)
    Q_FLAG(TOpenOptions)

    explicit TFilenameEdit(QWidget* Parent = nullptr);

    TFileDialogKind DialogKind() const { return FDialogKind; }
    // Another kind of dialog; the dialog's settings stay.
    void SetDialogKind(TFileDialogKind Value) { FDialogKind = Value; }
    std::string DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const std::string& Value) { FDefaultExt = Value; }
    TFileEditStyle FileEditStyle() const { return FFileEditStyle; }
    void SetFileEditStyle(TFileEditStyle Value) { FFileEditStyle = Value; }
    std::string Filter() const { return FFilter; }
    void SetFilter(const std::string& Value) { FFilter = Value; }
    int FilterIndex() const { return FFilterIndex; }
    void SetFilterIndex(int Value) { FFilterIndex = Value; }
    std::string InitialDir() const { return FInitialDir; }
    void SetInitialDir(const std::string& Value) { FInitialDir = Value; }
    QStringList HistoryList() const { return FHistoryList; }
    void SetHistoryList(const QStringList& Value) { FHistoryList = Value; }
    TOpenOptions DialogOptions() const { return FOptions; }
    void SetDialogOptions(TOpenOptions Value);
    std::string DialogTitle() const { return FTitle; }
    void SetDialogTitle(const std::string& Value) { FTitle = Value; }
    // The dialog's file name (the last one chosen or dropped).
    std::string DialogFileName() const { return FDialogFileName; }
    bool IsFilterStored() const;
    bool IsTitleStored() const;

    // The text clipped to a file name: the text when such a file exists,
    // else its program part as a command line.
    std::string FileName() const;
    // Raises EComboEditError for a name that is no valid file name; a name
    // with blanks is written in double quotes.
    void SetFileName(const std::string& Value);
    const std::vector<std::string>& DialogFiles() const { return FFiles; }

protected:
    void ButtonClick() override;
    std::string GetLongName() const override;
    std::string GetShortName() const override;
    void ReceptFileDir(const std::string& AFileName) override;
    void ClearFileList() override { FFiles.clear(); }

private:
    QString DefaultExtQ() const { return QString::fromStdString(FDefaultExt); }
    void SetDefaultExtQ(const QString& V) { FDefaultExt = V.toStdString(); }
    QString FilterQ() const { return QString::fromStdString(FFilter); }
    void SetFilterQ(const QString& V) { FFilter = V.toStdString(); }
    QString InitialDirQ() const { return QString::fromStdString(FInitialDir); }
    void SetInitialDirQ(const QString& V) { FInitialDir = V.toStdString(); }
    QString DialogTitleQ() const { return QString::fromStdString(FTitle); }
    void SetDialogTitleQ(const QString& V) { FTitle = V.toStdString(); }

    TFileDialogKind FDialogKind = dkOpen;
    std::string FDefaultExt;
    TFileEditStyle FFileEditStyle = fsEdit;
    std::string FFilter;
    int FFilterIndex = 1;
    std::string FInitialDir;
    QStringList FHistoryList;
    TOpenOptions FOptions = ofHideReadOnly;
    std::string FTitle;
    std::string FDialogFileName;
    std::vector<std::string> FFiles;
};

class TDirectoryEdit : public TFileDirEdit {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TDirectoryEdit")
    Q_PROPERTY(TDirDialogKind DialogKind READ DialogKind WRITE SetDialogKind)
    Q_PROPERTY(QString DialogText READ DialogTextQ WRITE SetDialogTextQ)
    Q_PROPERTY(TSelectDirOpts DialogOptions READ DialogOptions WRITE SetDialogOptions)
    Q_PROPERTY(QString InitialDir READ InitialDirQ WRITE SetInitialDirQ)
    Q_PROPERTY(bool MultipleDirs READ MultipleDirs WRITE SetMultipleDirs)

public:
    enum TDirDialogKind { dkVCL, dkWin32 };
    Q_ENUM(TDirDialogKind)
    enum TSelectDirOpt { sdAllowCreate = 0x1, sdPerformCreate = 0x2, sdPrompt = 0x4 };
    Q_DECLARE_FLAGS(TSelectDirOpts, TSelectDirOpt)
    Q_FLAG(TSelectDirOpts)

    explicit TDirectoryEdit(QWidget* Parent = nullptr);

    TDirDialogKind DialogKind() const { return FDialogKind; }
    void SetDialogKind(TDirDialogKind Value) { FDialogKind = Value; }
    std::string DialogText() const { return FDialogText; }
    void SetDialogText(const std::string& Value) { FDialogText = Value; }
    TSelectDirOpts DialogOptions() const { return FOptions; }
    void SetDialogOptions(TSelectDirOpts Value) { FOptions = Value; }
    std::string InitialDir() const { return FInitialDir; }
    void SetInitialDir(const std::string& Value) { FInitialDir = Value; }
    bool MultipleDirs() const { return FMultipleDirs; }
    void SetMultipleDirs(bool Value) { FMultipleDirs = Value; }

protected:
    void ButtonClick() override;
    std::string GetLongName() const override;
    std::string GetShortName() const override;
    void ReceptFileDir(const std::string& AFileName) override;

private:
    std::string ConvertNames(bool Long) const;
    QString DialogTextQ() const { return QString::fromStdString(FDialogText); }
    void SetDialogTextQ(const QString& V) { FDialogText = V.toStdString(); }
    QString InitialDirQ() const { return QString::fromStdString(FInitialDir); }
    void SetInitialDirQ(const QString& V) { FInitialDir = V.toStdString(); }

    TDirDialogKind FDialogKind = dkVCL;
    std::string FDialogText;
    TSelectDirOpts FOptions;
    std::string FInitialDir;
};

// Value, or Default when Value is NullDate.
TDateTime DateOrDefault(TDateTime Value, TDateTime Default);

class TCustomDateEdit : public TCustomComboEdit {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TCustomDateEdit")
    Q_PROPERTY(int BlanksChar READ BlanksChar WRITE SetBlanksChar)
    Q_PROPERTY(QStringList CalendarHints READ CalendarHints WRITE SetCalendarHints)
    Q_PROPERTY(TCalendarStyle CalendarStyle READ CalendarStyle WRITE SetCalendarStyle)
    Q_PROPERTY(bool CheckOnExit READ CheckOnExit WRITE SetCheckOnExit)
    Q_PROPERTY(bool DefaultToday READ DefaultToday WRITE SetDefaultToday)
    Q_PROPERTY(QString DialogTitle READ DialogTitleQ WRITE SetDialogTitleQ)
    Q_PROPERTY(TPopupAlign PopupAlign READ PopupAlign WRITE SetPopupAlign)
    Q_PROPERTY(int PopupColor READ PopupColor WRITE SetPopupColor)
    Q_PROPERTY(int StartOfWeek READ StartOfWeekQ WRITE SetStartOfWeekQ)
    Q_PROPERTY(int Weekends READ Weekends WRITE SetWeekends)
    Q_PROPERTY(int WeekendColor READ WeekendColor WRITE SetWeekendColor)
    Q_PROPERTY(TYearDigits YearDigits READ YearDigits WRITE SetYearDigits)

public:
    enum TCalendarStyle { csPopup, csDialog };
    Q_ENUM(TCalendarStyle)
    enum TYearDigits { dyDefault, dyFour, dyTwo };
    Q_ENUM(TYearDigits)

    // ADate may be changed; Action false rejects the date.
    using TExecDateDialog = std::function<void(TObject* Sender, TDateTime& ADate, bool& Action)>;

    explicit TCustomDateEdit(QWidget* Parent = nullptr);
    ~TCustomDateEdit() override;

    TDateTime Date() const;
    void SetDate(TDateTime Value);
    std::string DateFormat() const { return FDateFormat; }

    int BlanksChar() const { return static_cast<unsigned char>(FBlanksChar); }
    void SetBlanksChar(int Value);
    QStringList CalendarHints() const { return FCalendarHints; }
    // Lines beyond four are dropped.
    void SetCalendarHints(const QStringList& Value);
    TCalendarStyle CalendarStyle() const { return Popup() ? csPopup : csDialog; }
    void SetCalendarStyle(TCalendarStyle Value);
    bool CheckOnExit() const { return FCheckOnExit; }
    void SetCheckOnExit(bool Value) { FCheckOnExit = Value; }
    bool DefaultToday() const { return FDefaultToday; }
    void SetDefaultToday(bool Value) { FDefaultToday = Value; }
    std::string DialogTitle() const { return FTitle; }
    void SetDialogTitle(const std::string& Value) { FTitle = Value; }
    TColor PopupColor() const;
    void SetPopupColor(TColor Value);
    TDayOfWeekName StartOfWeek() const { return FStartOfWeek; }
    void SetStartOfWeek(TDayOfWeekName Value);
    TDaysOfWeek Weekends() const { return FWeekends; }
    void SetWeekends(int Value);
    TColor WeekendColor() const { return FWeekendColor; }
    void SetWeekendColor(int Value);
    TYearDigits YearDigits() const { return FYearDigits; }
    void SetYearDigits(TYearDigits Value);

    // The format and mask again from the locale (also on a locale change).
    virtual void UpdateMask();
    // Raises EConvertError for text that is no date (the edit keeps the
    // focus); rewrites a date in the edit's format.
    void CheckValidDate();
    // Text holding more than blanks and separators.
    bool IsTextStored() const override;
    bool IsDialogTitleStored() const;

    TExecDateDialog OnAcceptDate;

protected:
    QImage GetDefaultBitmap() override;
    bool AcceptPopup(QVariant& Value) override;
    void AcceptValue(const QVariant& Value) override;
    void SetPopupValue(const QVariant& Value) override;
    void ButtonClick() override;
    void Change() override;
    virtual void ApplyDate(TDateTime Value);

    void keyPressEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    bool FourDigitYear() const;
    void UpdateFormat();
    void UpdatePopup();
    void CreatePopup();
    QString DialogTitleQ() const { return QString::fromStdString(FTitle); }
    void SetDialogTitleQ(const QString& V) { FTitle = V.toStdString(); }
    int StartOfWeekQ() const { return static_cast<int>(FStartOfWeek); }
    void SetStartOfWeekQ(int V);

    std::string FTitle;
    bool FDefaultToday = false;
    TColor FPopupColor = clBtnFace;
    bool FCheckOnExit = false;
    char FBlanksChar = ' ';
    QStringList FCalendarHints;
    TDayOfWeekName FStartOfWeek = TDayOfWeekName::Mon;
    TDaysOfWeek FWeekends = 1 << static_cast<int>(TDayOfWeekName::Sun);
    TColor FWeekendColor = clRed;
    TYearDigits FYearDigits = dyDefault;
    std::string FDateFormat;
    bool FFormatting = false;
    TPopupCalendar* FCalendar = nullptr;
};

class TDateEdit : public TCustomDateEdit {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TDateEdit")

public:
    explicit TDateEdit(QWidget* Parent = nullptr);
};

// Every date edit of the application takes the locale's date settings again.
void DateFormatChanged();

}  // namespace qv

Q_DECLARE_OPERATORS_FOR_FLAGS(qv::TFilenameEdit::TOpenOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(qv::TDirectoryEdit::TSelectDirOpts)
