// The QV check list box: a QV list box with a check image in front of every
// item in one of three kinds (boxes, radio buttons, marks) and three states,
// items enabled one by one, the radio kind keeping exactly one item checked,
// the items with their states in the form file ("InternalVersion",
// "Strings") and the states in settings ("Count", "Item<n>") through a form
// placement's link.
#pragma once

#include <QStringList>

#include <memory>

#include "platform/gui/Persistent.h"
#include "qv/AppUtils.h"
#include "qv/Placemnt.h"
#include "qv/QVCtrls_ListBox.h"

class TIniFile;
class TReader;
class TWriter;
class TRegIniFile;

namespace qv {


// The shared check images: a 96 x 39 grid of 6 x 3 cells of 16 x 13 on
// $FF00FF (its transparent colour). Rows: boxes, radio buttons, marks;
// columns: unchecked, checked, grayed, then the same disabled.
TBitmap* CheckBitmap();

// The state and flag of one item, hung on it as its item data; the program's
// own item data lives inside.
class TCheckListBoxItem : public TObject {
public:
    intptr_t Data = 0;
    int State = 0;  // TQvCheckListBox::TCheckBoxState
    bool Enabled = true;
};

class TQvCheckListBox : public TQvCustomListBox, public IDefineProperties {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TQvCheckListBox")
    Q_PROPERTY(bool AllowGrayed READ AllowGrayed WRITE SetAllowGrayed)
    Q_PROPERTY(TCheckKind CheckKind READ CheckKind WRITE SetCheckKind)
    Q_PROPERTY(int CheckedIndex READ GetCheckedIndex WRITE SetCheckedIndex)
    Q_PROPERTY(qv::TFormPlacement* IniStorage READ IniStorage WRITE SetIniStorage)
    Q_PROPERTY(bool AutoScroll READ AutoScroll WRITE SetAutoScroll)
    Q_PROPERTY(qv::TQvCustomListBox::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
    Q_PROPERTY(qv::TQvCustomListBox::TDragMode DragMode READ DragMode WRITE SetDragMode)
    Q_PROPERTY(bool ExtendedSelect READ ExtendedSelect WRITE SetExtendedSelect)
    Q_PROPERTY(bool GraySelection READ GraySelection WRITE SetGraySelection)
    Q_PROPERTY(bool IntegralHeight READ IntegralHeight WRITE SetIntegralHeight)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)
    Q_PROPERTY(QStringList Items READ ItemsQ WRITE SetItemsQ STORED false)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
    Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
    Q_PROPERTY(qv::TQvCustomListBox::TListBoxStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(int TabWidth READ TabWidth WRITE SetTabWidth)

public:
    enum TCheckKind { ckCheckBoxes, ckRadioButtons, ckCheckMarks };
    Q_ENUM(TCheckKind)
    enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
    Q_ENUM(TCheckBoxState)

    using TChangeStateEvent = std::function<void(TObject* Sender, int Index)>;

    // The form-file format this version writes.
    static constexpr int CheckListVersion = 202;

    explicit TQvCheckListBox(QWidget* Parent = nullptr);
    ~TQvCheckListBox() override;

    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool Value);
    // AllowGrayed for the kinds that have a grayed state.
    bool GetAllowGrayed() const { return FAllowGrayed && FCheckKind != ckRadioButtons; }
    TCheckKind CheckKind() const { return FCheckKind; }
    void SetCheckKind(TCheckKind Value);
    int GetCheckedIndex();
    void SetCheckedIndex(int Value);
    TFormPlacement* IniStorage() const;
    void SetIniStorage(TFormPlacement* Value);
    QStringList ItemsQ() const;
    void SetItemsQ(const QStringList& Value);

    TCheckBoxState State(int Index);
    void SetState(int Index, TCheckBoxState Value);
    bool Checked(int Index);
    void SetChecked(int Index, bool Value);
    bool ItemEnabled(int Index);
    void SetItemEnabled(int Index, bool Value);
    int GetCheckWidth() const { return FCheckWidth + 2; }
    int CheckHeight() const { return FCheckHeight; }

    // Every item (every enabled one) of a box or mark list gets the state.
    void ApplyState(TCheckBoxState AState, bool EnabledOnly);
    // The radio kind keeps one checked item.
    void UpdateCheckStates();
    void ToggleClickCheck(int Index);
    void InvalidateCheck(int Index);
    void InvalidateItem(int Index);

    void SaveStates(TIniFile* IniFile);
    void RestoreStates(TIniFile* IniFile);
    void SaveStatesReg(TRegIniFile* IniFile);
    void RestoreStatesReg(TRegIniFile* IniFile);
    void InternalSaveStates(TIniObject IniFile, const std::string& Section);
    void InternalRestoreStates(TIniObject IniFile, const std::string& Section);

    // After the component has been read.
    void Loaded();
    void DefineProperties(TFiler& Filer) override;
    void SetItems(const TQvListBoxStrings& Value) override;
    using TQvCustomListBox::SetItems;

    intptr_t GetItemData(int Index) override;
    void SetItemData(int Index, intptr_t Data) override;

    TNotifyEvent OnClickCheck;
    TChangeStateEvent OnStateChange;

protected:
    TCreateParams CreateParams() const override;
    int GetItemHeight() const override;
    int GetItemWidth(int Index) override;
    void DrawItem(int Index, TRect Rect, TOwnerDrawState State) override;
    void DrawItemMessage(int Index, TRect Rect, TOwnerDrawState State) override;
    void ResetContent() override;
    void DeleteString(int Index) override;
    void KeyPress(QChar& Key) override;
    void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint Pos) override;
    void SettingsChanged() override;
    virtual void ClickCheck();
    virtual void ChangeItemState(int Index);
    void DrawCheck(const TRect& R, TCheckBoxState AState, bool Enabled);
    // The check cell of an item rectangle.
    TRect CheckRect(const TRect& ItemRect) const;

private:
    TCheckListBoxItem* FindCheckObject(int Index);
    TCheckListBoxItem* GetCheckObject(int Index);
    void ResetItemHeight();
    void IniSave(TObject* Sender);
    void IniLoad(TObject* Sender);
    bool IsStringsStored(TFiler& Filer);
    void ReadStrings(TReader& Reader);
    void WriteStrings(TWriter& Writer);

    bool FAllowGrayed = false;
    TCheckKind FCheckKind = ckCheckBoxes;
    TBitmap FCell;
    int FCheckWidth = 16;
    int FCheckHeight = 13;
    int FSaveFormatVersion = 0;
    bool FInUpdateStates = false;
    bool FReading = false;
    std::unique_ptr<TIniLink> FIniLink;
};

}  // namespace qv
