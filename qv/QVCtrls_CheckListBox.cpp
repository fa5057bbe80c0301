/*
 * Implements a list box with a check mark beside every item, drawn from one shared image built on
 * first use that holds three kinds of mark (box, circle, large tick) in three states, enabled and
 * disabled. An item's state, enabled flag and user data live in a check object created the first
 * time one of them is set and kept in the item's data slot; items without one read as unchecked,
 * enabled, data 0. Clicks on the mark, the space key and "+"/"-" change states through SetState,
 * which keeps radio mode to one checked item and raises OnStateChange. States are saved to an INI
 * file or registry key, through an INI link to a form placement, and in the form file as Strings
 * after InternalVersion.
 */
#include "qv/QVCtrls_CheckListBox.h"

#include <algorithm>

#include "platform/base/ComponentStream.h"
#include "platform/base/IniFiles.h"
#include "platform/base/RegIniFile.h"
#include "qv/qvVclutils_graphics.h"

namespace qv {

namespace {

// Colour that DrawBitmapTransparent in DrawCheck leaves out; CheckBitmap fills the whole image
// with it first, so any pixel DrawCell does not paint stays see-through.
constexpr TColor CheckTransparent = 0xFF00FF;
// One image cell: the 13 x 13 mark sits at offset 1 inside a 16 wide cell, leaving a blank column
// on each side.
constexpr int CellW = 16, CellH = 13;
constexpr TColor White = 0xFFFFFF, Silver = 0xC0C0C0, Grey = 0x808080, Black = 0x000000, Green = 0x008000;

// A tick of three-pixel strokes inside a 9 x 9 face whose top-left is (X, Y).
void DrawTick(TCanvas* C, int X, int Y, TColor Color)
{
    // Column i gets three pixels starting at Y + rows[i] - 2, so column 0 covers Y + 2 to Y + 4 at
    // X + 1 and column 2, the lowest, covers Y + 4 to Y + 6.
    static constexpr int rows[] = {4, 5, 6, 5, 4, 3, 2};  // top row of each column
    for (int i = 0; i < 7; i++)
        for (int d = 0; d < 3; d++)
            C->SetPixels(X + 1 + i, Y + rows[i] - 2 + d, Color);
}

// Alternates two colours by the parity of x + y, giving the one-pixel checker that marks a grayed
// state.
void FillChecker(TCanvas* C, const TRect& R)
{
    for (int y = R.Top; y < R.Bottom; y++)
        for (int x = R.Left; x < R.Right; x++)
            C->SetPixels(x, y, (x + y) % 2 ? Silver : White);
}

// Top and left edges take TopLeft, bottom and right take BottomRight; the two corner pixels set
// last give the top-right and bottom-left corners to BottomRight, so the shade splits on the
// diagonal.
void Frame(TCanvas* C, const TRect& R, TColor TopLeft, TColor BottomRight)
{
    for (int x = R.Left; x < R.Right; x++) {
        C->SetPixels(x, R.Top, TopLeft);
        C->SetPixels(x, R.Bottom - 1, BottomRight);
    }
    for (int y = R.Top; y < R.Bottom; y++) {
        C->SetPixels(R.Left, y, TopLeft);
        C->SetPixels(R.Right - 1, y, BottomRight);
    }
    C->SetPixels(R.Right - 1, R.Top, BottomRight);
    C->SetPixels(R.Left, R.Bottom - 1, BottomRight);
}

// Draws one cell with its top-left at (X, Y); State is the cell's column within its enabled or
// disabled half and Kind its row, as CheckBitmap lays them out.
void DrawCell(TCanvas* C, int Kind, int State, bool Enabled, int X, int Y)
{
    const TColor face = Enabled ? White : Silver;
    // Only the enabled state 1 gets a black mark; state 2 and every disabled cell get grey.
    const TColor mark = Enabled && State == 1 ? Black : Grey;
    // box is 13 x 13; inner is the 9 x 9 face inside the two-pixel double frame, the area DrawTick
    // expects.
    const TRect box{X + 1, Y, X + 14, Y + 13};
    const TRect inner{box.Left + 2, box.Top + 2, box.Right - 2, box.Bottom - 2};
    C->Pen.Style = psSolid;
    C->Brush.Style = bsSolid;
    switch (Kind) {
    case 0:  // a sunken box with a tick
        Frame(C, box, Grey, White);
        Frame(C, TRect{box.Left + 1, box.Top + 1, box.Right - 1, box.Bottom - 1}, Black, Silver);
        C->Brush.Color = face;
        C->FillRect(inner);
        // The checker is drawn only when enabled, so a disabled grayed cell differs from a
        // disabled checked one only by the grey tick.
        if (State == 2 && Enabled)
            FillChecker(C, inner);
        if (State != 0)
            DrawTick(C, inner.Left, inner.Top, mark);
        break;
    case 1:  // a sunken circle with a dot
        C->Pen.Color = Grey;
        C->Brush.Color = face;
        C->Ellipse(box.Left, box.Top, box.Left + 12, box.Top + 12);
        // The 6 x 6 checker covers the middle of the 12 x 12 circle; the 4 x 4 dot drawn next sits
        // inside it.
        if (State == 2 && Enabled)
            for (int y = box.Top + 3; y < box.Top + 9; y++)
                for (int x = box.Left + 3; x < box.Left + 9; x++)
                    C->SetPixels(x, y, (x + y) % 2 ? Silver : White);
        if (State != 0) {
            C->Pen.Color = mark;
            C->Brush.Color = mark;
            C->Ellipse(box.Left + 4, box.Top + 4, box.Left + 8, box.Top + 8);
        }
        break;
    default:  // a raised box with a large green tick
        Frame(C, box, White, Grey);
        C->Brush.Color = face;
        C->FillRect(TRect{box.Left + 1, box.Top + 1, box.Right - 1, box.Bottom - 1});
        if (State != 0)
            DrawTick(C, inner.Left, inner.Top, Enabled && State == 1 ? Green : Grey);
        break;
    }
}

// A stored state; values outside the three states have no meaning and read unchecked.
TQvCheckListBox::TCheckBoxState StoredState(int Value)
{
    return Value >= TQvCheckListBox::cbUnchecked && Value <= TQvCheckListBox::cbGrayed
               ? static_cast<TQvCheckListBox::TCheckBoxState>(Value)
               : TQvCheckListBox::cbUnchecked;
}

}  // namespace

// Built once and shared by every list for the life of the program: 96 x 39 pixels, row = kind,
// columns 0 to 2 enabled and 3 to 5 disabled, with column % 3 as the state.
TBitmap* CheckBitmap()
{
    static std::unique_ptr<TBitmap> images;
    if (!images) {
        images = std::make_unique<TBitmap>();
        images->SetSize(6 * CellW, 3 * CellH);
        TCanvas* c = images->Canvas();
        c->Brush.Color = CheckTransparent;
        c->FillRect(TRect{0, 0, 6 * CellW, 3 * CellH});
        for (int kind = 0; kind < 3; kind++)
            for (int col = 0; col < 6; col++)
                DrawCell(c, kind, col % 3, col < 3, col * CellW, kind * CellH);
    }
    return images.get();
}

TQvCheckListBox::TQvCheckListBox(QWidget* Parent) : TQvCustomListBox(Parent)
{
    SetAutoScroll(true);
    // Cell size follows from the image: 96 / 6 = 16 wide and 39 / 3 = 13 high.
    FCheckWidth = CheckBitmap()->Width() / 6;
    FCheckHeight = CheckBitmap()->Height() / 3;
    FCell.SetSize(FCheckWidth, FCheckHeight);
    // The link calls IniSave and IniLoad when the storage form placement saves or restores, once
    // SetIniStorage has joined it to one.
    FIniLink = std::make_unique<TIniLink>();
    FIniLink->OnSave = [this](TObject* Sender) { IniSave(Sender); };
    FIniLink->OnLoad = [this](TObject* Sender) { IniLoad(Sender); };
    // Sets the item height so rows are never shorter than the 13 pixel mark.
    SettingsChanged();
}

TQvCheckListBox::~TQvCheckListBox()
{
    // The link goes first so a storage can no longer call IniSave or IniLoad while the items are
    // torn down.
    FIniLink.reset();
    for (int i = ItemCount() - 1; i >= 0; i--) {
        delete FindCheckObject(i);
        // Clearing the slot after the delete leaves no freed pointer behind for FindCheckObject.
        LbSetItemData(i, 0);
    }
}

TQvCustomListBox::TCreateParams TQvCheckListBox::CreateParams() const
{
    TCreateParams p = TQvCustomListBox::CreateParams();
    // Owner drawing is forced unless the style already has some, since the mark is painted only in
    // DrawItem.
    if (!(p.Style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)))
        p.Style |= LBS_OWNERDRAWFIXED;
    return p;
}

void TQvCheckListBox::SettingsChanged()
{
    TQvCustomListBox::SettingsChanged();
    ResetItemHeight();
}

void TQvCheckListBox::ResetItemHeight()
{
    // Only the standard style and owner-draw fixed without an OnDrawItem handler get a computed
    // height; other styles keep the height the user chose.
    if (Style() != lbStandard && !(Style() == lbOwnerDrawFixed && !OnDrawItem()))
        return;
    ApplyCanvasFont();
    // Example: text height 15 gives 15, text height 11 gives 13 from the mark; owner-draw fixed
    // then takes the set ItemHeightValue if that is larger still.
    int h = std::max(Canvas()->TextHeight("Wg"), FCheckHeight);
    if (Style() == lbOwnerDrawFixed)
        h = std::max(h, ItemHeightValue());
    LbSetItemHeight(0, h);
}

int TQvCheckListBox::GetItemHeight() const
{
    if (Style() == lbStandard || (Style() == lbOwnerDrawFixed && !OnDrawItem()))
        return WindowItemHeight();
    return ItemHeightValue();
}

int TQvCheckListBox::GetItemWidth(int Index)
{
    // The check strip is added so horizontal scrolling allows for the mark in front of the text.
    return TQvCustomListBox::GetItemWidth(Index) + GetCheckWidth();
}

QStringList TQvCheckListBox::ItemsQ() const
{
    QStringList l;
    for (int i = 0; i < ItemCount(); i++)
        l << QString::fromStdString(ItemText(i));
    return l;
}

// Rebuilt inside one BeginUpdate/EndUpdate pair so the list repaints once, not per line.
void TQvCheckListBox::SetItemsQ(const QStringList& Value)
{
    Items()->BeginUpdate();
    Items()->Clear();
    for (const QString& s : Value)
        Items()->Add(s.toStdString());
    Items()->EndUpdate();
}

// ---- check objects

TCheckListBoxItem* TQvCheckListBox::FindCheckObject(int Index)
{
    // The item data is 0 or the check object this list hung on the item.
    return reinterpret_cast<TCheckListBoxItem*>(LbGetItemData(Index));
}

TCheckListBoxItem* TQvCheckListBox::GetCheckObject(int Index)
{
    // Creates the check object lazily; a new one starts with the object's own defaults, and the
    // list owns it until DeleteString, ResetContent or the destructor deletes it.
    TCheckListBoxItem* item = FindCheckObject(Index);
    if (!item) {
        item = new TCheckListBoxItem;
        LbSetItemData(Index, reinterpret_cast<intptr_t>(item));
    }
    return item;
}

intptr_t TQvCheckListBox::GetItemData(int Index)
{
    // User data is kept in the check object because the item's own data slot already holds the
    // object's address.
    const TCheckListBoxItem* item = FindCheckObject(Index);
    return item ? item->Data : 0;
}

void TQvCheckListBox::SetItemData(int Index, intptr_t Data)
{
    GetCheckObject(Index)->Data = Data;
}

void TQvCheckListBox::DeleteString(int Index)
{
    // The object is freed and the slot cleared before the base class removes the item, while Index
    // still names it.
    delete FindCheckObject(Index);
    LbSetItemData(Index, 0);
    TQvCustomListBox::DeleteString(Index);
}

void TQvCheckListBox::ResetContent()
{
    // Walks from the last item down, freeing every check object before the base class empties the
    // list.
    for (int i = ItemCount() - 1; i >= 0; i--) {
        delete FindCheckObject(i);
        LbSetItemData(i, 0);
    }
    TQvCustomListBox::ResetContent();
}

// ---- states

TQvCheckListBox::TCheckBoxState TQvCheckListBox::State(int Index)
{
    const TCheckListBoxItem* item = FindCheckObject(Index);
    // A radio list reports only checked or unchecked, so a grayed state stored while in check-box
    // mode reads as unchecked.
    const auto state = item ? static_cast<TCheckBoxState>(item->State) : cbUnchecked;
    if (FCheckKind == ckRadioButtons && state != cbChecked)
        return cbUnchecked;
    return state;
}

void TQvCheckListBox::SetState(int Index, TCheckBoxState Value)
{
    // FInUpdateStates lets UpdateCheckStates re-check an already checked item so the loop below
    // still unchecks every other one.
    if (Value == State(Index) && !FInUpdateStates)
        return;
    // A radio item is unchecked only by checking another.
    if (FCheckKind == ckRadioButtons && Value != cbChecked && State(Index) == cbChecked)
        return;
    GetCheckObject(Index)->State = Value;
    // Checking a radio item clears each other checked item directly, without OnStateChange for
    // them; only Index raises it.
    if (FCheckKind == ckRadioButtons && Value == cbChecked)
        for (int i = ItemCount() - 1; i >= 0; i--)
            if (i != Index && State(i) == cbChecked) {
                GetCheckObject(i)->State = cbUnchecked;
                InvalidateCheck(i);
            }
    InvalidateCheck(Index);
    // While the form file is being read, state changes raise no OnStateChange.
    if (!FReading)
        ChangeItemState(Index);
}

bool TQvCheckListBox::Checked(int Index)
{
    return State(Index) == cbChecked;
}

void TQvCheckListBox::SetChecked(int Index, bool Value)
{
    SetState(Index, Value ? cbChecked : cbUnchecked);
}

bool TQvCheckListBox::ItemEnabled(int Index)
{
    const TCheckListBoxItem* item = FindCheckObject(Index);
    // An item without a check object counts as enabled.
    return !item || item->Enabled;
}

void TQvCheckListBox::SetItemEnabled(int Index, bool Value)
{
    // The object is created only when the flag actually changes, so enabling an untouched item
    // allocates nothing.
    if (Value != ItemEnabled(Index)) {
        GetCheckObject(Index)->Enabled = Value;
        InvalidateItem(Index);
    }
}

void TQvCheckListBox::SetAllowGrayed(bool Value)
{
    if (Value != FAllowGrayed) {
        FAllowGrayed = Value;
        viewport()->update();
    }
}

void TQvCheckListBox::SetCheckKind(TCheckKind Value)
{
    if (Value != FCheckKind) {
        FCheckKind = Value;
        // Switching to radio buttons leaves only the first checked item checked, or checks item 0
        // when none was.
        UpdateCheckStates();
        viewport()->update();
    }
}

int TQvCheckListBox::GetCheckedIndex()
{
    // Returns the first checked item in radio mode; -1 for an empty radio list or in check-box
    // mode.
    if (FCheckKind == ckRadioButtons)
        for (int i = 0; i < ItemCount(); i++)
            if (State(i) == cbChecked)
                return i;
    return -1;
}

void TQvCheckListBox::SetCheckedIndex(int Value)
{
    // A negative value checks item 0; in check-box mode or on an empty list nothing happens.
    if (FCheckKind == ckRadioButtons && ItemCount() > 0)
        SetState(std::max(Value, 0), cbChecked);
}

void TQvCheckListBox::ApplyState(TCheckBoxState AState, bool EnabledOnly)
{
    // Radio lists ignore bulk changes, since setting every item would leave only the last one
    // checked.
    if (FCheckKind == ckRadioButtons)
        return;
    for (int i = 0; i < ItemCount(); i++)
        if (!EnabledOnly || ItemEnabled(i))
            SetState(i, AState);
}

void TQvCheckListBox::UpdateCheckStates()
{
    if (FCheckKind != ckRadioButtons || ItemCount() == 0)
        return;
    // Clears FInUpdateStates on leaving, even when SetState throws.
    struct TFlag {
        bool& F;
        ~TFlag() { F = false; }
    } flag{FInUpdateStates};
    FInUpdateStates = true;
    // Keeps the first checked item, or item 0 when none is checked, and SetState unchecks the
    // rest.
    SetState(std::max(GetCheckedIndex(), 0), cbChecked);
}

void TQvCheckListBox::Loaded()
{
    // Runs after the component is streamed in, when items and kind are both known, to settle the
    // radio state.
    UpdateCheckStates();
}

void TQvCheckListBox::ToggleClickCheck(int Index)
{
    // Out-of-range indexes, including -1 for no selection, and disabled items are ignored and
    // raise no OnClickCheck.
    if (Index < 0 || Index >= ItemCount() || !ItemEnabled(Index))
        return;
    // Cycle with grayed allowed: unchecked, grayed, checked, unchecked; without it unchecked and
    // checked alternate.
    switch (State(Index)) {
    case cbUnchecked:
        SetState(Index, GetAllowGrayed() ? cbGrayed : cbChecked);
        break;
    case cbChecked:
        SetState(Index, cbUnchecked);
        break;
    case cbGrayed:
        SetState(Index, cbChecked);
        break;
    }
    // OnClickCheck fires even when SetState refused the change, as when clicking the checked radio
    // item.
    ClickCheck();
}

void TQvCheckListBox::ClickCheck()
{
    if (OnClickCheck)
        OnClickCheck(this);
}

void TQvCheckListBox::ChangeItemState(int Index)
{
    if (OnStateChange)
        OnStateChange(this, Index);
}

void TQvCheckListBox::KeyPress(QChar& Key)
{
    TQvCustomListBox::KeyPress(Key);
    // The base handler sees the key first; space then toggles the selected item and is consumed so
    // the list does no more with it.
    if (Key == ' ') {
        ToggleClickCheck(ItemIndex());
        Key = QChar();
    } else if (Key == '+' || Key == '-') {
        // "+" or "-" sets every enabled item and raises OnClickCheck once for the whole batch.
        ApplyState(Key == '+' ? cbChecked : cbUnchecked, true);
        ClickCheck();
    }
}

void TQvCheckListBox::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint Pos)
{
    TQvCustomListBox::MouseDown(Button, Shift, Pos);
    if (Button != Qt::LeftButton)
        return;
    const int index = ItemAtPos(Pos, true);
    if (index < 0)
        return;
    const TRect r = ItemRect(index);
    const int cw = GetCheckWidth();
    // Left to right: a hit when x is within cw of the item's left edge, so with cw 16 and Left 0,
    // x from 0 to 15 toggles. Right to left: x must lie strictly inside the last cw pixels.
    const bool inCheck = RightToLeft() ? Pos.x() - (r.Right - cw) > 0 && Pos.x() - (r.Right - cw) < cw
                                       : Pos.x() - r.Left < cw;
    if (inCheck)
        ToggleClickCheck(index);
}

// ---- drawing

TRect TQvCheckListBox::CheckRect(const TRect& ItemRect) const
{
    const int cw = GetCheckWidth();
    return RightToLeft() ? TRect{ItemRect.Right - cw, ItemRect.Top, ItemRect.Right, ItemRect.Bottom}
                         : TRect{ItemRect.Left, ItemRect.Top, ItemRect.Left + cw, ItemRect.Bottom};
}

void TQvCheckListBox::InvalidateCheck(int Index)
{
    InvalidateRect(CheckRect(ItemRect(Index)));
}

void TQvCheckListBox::InvalidateItem(int Index)
{
    InvalidateRect(ItemRect(Index));
}

void TQvCheckListBox::DrawItemMessage(int Index, TRect Rect, TOwnerDrawState State)
{
    // The text area is narrowed by the strip before drawing; DrawItem rebuilds the check rectangle
    // outside the narrowed Rect, so both must move by the same device width.
    if (RightToLeft())
        Rect.Right -= ToDevice(GetCheckWidth());
    else
        Rect.Left += ToDevice(GetCheckWidth());
    TQvCustomListBox::DrawItemMessage(Index, Rect, State);
}

void TQvCheckListBox::DrawItem(int Index, TRect Rect, TOwnerDrawState DrawState)
{
    // The guard keeps State and ItemEnabled from being asked about an index past the last item.
    if (Index < ItemCount()) {
        const int cw = ToDevice(GetCheckWidth());
        const TRect check = RightToLeft() ? TRect{Rect.Right, Rect.Top, Rect.Right + cw, Rect.Bottom}
                                          : TRect{Rect.Left - cw, Rect.Top, Rect.Left, Rect.Bottom};
        DrawCheck(check, State(Index), ItemEnabled(Index));
        // Disabled items draw their text in a dimmed colour, chosen by whether the row is
        // selected.
        if (!ItemEnabled(Index))
            Canvas()->Font.Color = DrawState & odSelected ? clInactiveCaptionText : clGrayText;
    }
    if (Style() == lbStandard)
        DrawItemWithoutEvent(Index, Rect, DrawState);
    else
        TQvCustomListBox::DrawItem(Index, Rect, DrawState);
}

void TQvCheckListBox::DrawCheck(const TRect& R, TCheckBoxState AState, bool Enabled)
{
    // The image's pixels grow whole with the device pixel ratio.
    const int w = ToDevice(FCheckWidth), h = ToDevice(FCheckHeight);
    // Centred in R: a 16 x 17 rectangle with a 16 x 13 mark gives offsets 0 and 2.
    const int x = R.Left + (R.Width() - w) / 2;
    const int y = R.Top + (R.Height() - h) / 2;
    // Index = row * 6 + column with row = kind and column = state, plus 3 when disabled; a
    // disabled grayed radio cell is 1 * 6 + 2 + 3 = 11, row 1, column 5.
    AssignBitmapCell(CheckBitmap(), &FCell, 6, 3, FCheckKind * 6 + AState + 3 * (Enabled ? 0 : 1));
    TBitmap scaled;
    TBitmap* cell = &FCell;
    // Only when the device pixel ratio changes the size is a stretched copy made; otherwise FCell
    // is drawn as it is.
    if (w != FCheckWidth || h != FCheckHeight) {
        scaled.SetPixelFormat(FCell.PixelFormat());
        scaled.SetSize(w, h);
        scaled.Canvas()->StretchDraw(TRect{0, 0, w, h}, &FCell);
        cell = &scaled;
    }
    TCanvas* c = Canvas();
    // The canvas brush colour is put back on return, so item drawing after this keeps its own
    // colour.
    struct TBrushKeep {
        TCanvas* C;
        TColor Color;
        ~TBrushKeep() { C->Brush.Color = Color; }
    } keep{c, c->Brush.Color};
    // The transparent colour of the images becomes the list's colour.
    c->Brush.Color = FColor;
    c->FillRect(TRect{x, y, x + w, y + h});
    DrawBitmapTransparent(c, x, y, cell, CheckTransparent & ~0x02000000);
}

// ---- settings

void TQvCheckListBox::InternalSaveStates(TIniObject IniFile, const std::string& Section)
{
    // Erasing first removes ItemN keys left from a longer list that was saved earlier.
    IniEraseSection(IniFile, Section);
    IniWriteInteger(IniFile, Section, "Count", ItemCount());
    for (int i = 0; i < ItemCount(); i++)
        IniWriteInteger(IniFile, Section, "Item" + std::to_string(i), State(i));
}

void TQvCheckListBox::InternalRestoreStates(TIniObject IniFile, const std::string& Section)
{
    // Restores no more items than both the stored Count and the list hold: Count 5 with 3 items
    // restores items 0 to 2.
    const int n = std::min(IniReadInteger(IniFile, Section, "Count", 0), ItemCount());
    for (int i = 0; i < n; i++) {
        const int stored = IniReadInteger(IniFile, Section, "Item" + std::to_string(i), 0);
        SetState(i, StoredState(stored));
        // In radio mode the first stored checked item wins and later ones are not read.
        if (FCheckKind == ckRadioButtons && stored == cbChecked)
            break;
    }
}

void TQvCheckListBox::SaveStates(TIniFile* IniFile)
{
    // These four use the component's default section with no root prefix, unlike IniSave and
    // IniLoad.
    InternalSaveStates(TIniObject(IniFile), GetDefaultSection(this));
}

void TQvCheckListBox::RestoreStates(TIniFile* IniFile)
{
    InternalRestoreStates(TIniObject(IniFile), GetDefaultSection(this));
}

void TQvCheckListBox::SaveStatesReg(TRegIniFile* IniFile)
{
    InternalSaveStates(TIniObject(IniFile), GetDefaultSection(this));
}

void TQvCheckListBox::RestoreStatesReg(TRegIniFile* IniFile)
{
    InternalRestoreStates(TIniObject(IniFile), GetDefaultSection(this));
}

TFormPlacement* TQvCheckListBox::IniStorage() const
{
    return FIniLink->Storage();
}

void TQvCheckListBox::SetIniStorage(TFormPlacement* Value)
{
    FIniLink->SetStorage(Value);
}

void TQvCheckListBox::IniSave(TObject*)
{
    const TIniObject ini = FIniLink->GetIniObject();
    // Nothing is saved for an unnamed component or when the storage has no settings object open.
    if (!objectName().isEmpty() && (ini.Ini() || ini.Reg()))
        InternalSaveStates(ini, FIniLink->GetRootSection() + GetDefaultSection(this));
}

void TQvCheckListBox::IniLoad(TObject*)
{
    const TIniObject ini = FIniLink->GetIniObject();
    if (!objectName().isEmpty() && (ini.Ini() || ini.Reg()))
        InternalRestoreStates(ini, FIniLink->GetRootSection() + GetDefaultSection(this));
}

// ---- the form file

void TQvCheckListBox::SetItems(const TQvListBoxStrings& Value)
{
    // The update count is ended on every exit, including an exception from the copy.
    Items()->BeginUpdate();
    struct TEnd {
        TQvListBoxStrings* L;
        ~TEnd() { L->EndUpdate(); }
    } end{Items()};
    TQvCustomListBox::SetItems(Value);
    // States and enabled flags are copied only from another check list box, for as many items as
    // both lists hold.
    if (auto* other = dynamic_cast<TQvCheckListBox*>(Value.ListBox()))
        for (int i = 0; i < std::min(Value.Count(), ItemCount()); i++) {
            SetState(i, other->State(i));
            SetItemEnabled(i, other->ItemEnabled(i));
        }
}

bool TQvCheckListBox::IsStringsStored(TFiler& Filer)
{
    auto* ancestor = dynamic_cast<TQvCheckListBox*>(Filer.Ancestor());
    const int n = ItemCount();
    // With no ancestor or a different item count, the list is stored whenever it has items.
    if (!ancestor || ancestor->ItemCount() != n)
        return n > 0;
    // Text compares without case; any difference in text, state or enabled flag makes the list
    // stored.
    for (int i = 0; i < n; i++)
        if (!SameText(ItemText(i), ancestor->ItemText(i)) || State(i) != ancestor->State(i) ||
            ItemEnabled(i) != ancestor->ItemEnabled(i))
            return true;
    return false;
}

void TQvCheckListBox::DefineProperties(TFiler& Filer)
{
    // The version is written only without an ancestor and, being defined before Strings, is read
    // first, so ReadStrings knows the layout of the entries that follow.
    Filer.DefineProperty(
        "InternalVersion", [this](TReader& Reader) { FSaveFormatVersion = Reader.ReadInteger(); },
        [](TWriter& Writer) { Writer.WriteInteger(CheckListVersion); }, Filer.Ancestor() == nullptr);
    Filer.DefineProperty(
        "Strings", [this](TReader& Reader) { ReadStrings(Reader); },
        [this](TWriter& Writer) { WriteStrings(Writer); }, IsStringsStored(Filer));
}

void TQvCheckListBox::WriteStrings(TWriter& Writer)
{
    // The current layout: for each item its text, its state as an integer and its enabled flag.
    Writer.WriteListBegin();
    for (int i = 0; i < ItemCount(); i++) {
        Writer.WriteString(ItemText(i));
        Writer.WriteInteger(State(i));
        Writer.WriteBoolean(ItemEnabled(i));
    }
    Writer.WriteListEnd();
}

void TQvCheckListBox::ReadStrings(TReader& Reader)
{
    Items()->BeginUpdate();
    // FReading is cleared and the update ended even if the reader throws part way.
    struct TEnd {
        TQvCheckListBox* L;
        ~TEnd()
        {
            L->FReading = false;
            L->Items()->EndUpdate();
        }
    } end{this};
    FReading = true;
    Reader.ReadListBegin();
    Items()->Clear();
    while (!Reader.EndOfList()) {
        const std::string text = Reader.ReadString();
        int state = cbUnchecked;
        bool enabled = true;
        // Older layout: a checked boolean, then the enabled flag, then from version 1 on an
        // integer state that overrides the boolean.
        if (FSaveFormatVersion >= CheckListVersion) {
            state = Reader.ReadInteger();
            enabled = Reader.ReadBoolean();
        } else {
            state = Reader.ReadBoolean() ? cbChecked : cbUnchecked;
            enabled = Reader.ReadBoolean();
            if (FSaveFormatVersion > 0)
                state = Reader.ReadInteger();
        }
        const int index = Items()->Add(text);
        // StoredState turns out-of-range numbers into unchecked.
        SetState(index, StoredState(state));
        SetItemEnabled(index, enabled);
    }
    Reader.ReadListEnd();
    // Settles radio lists once every item is read, since SetState calls during reading saw only
    // part of the list.
    UpdateCheckStates();
}

}  // namespace qv
