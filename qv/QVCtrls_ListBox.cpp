/*
 * Implements two list widgets. TQvCustomListBox keeps its own items in FList (text, data, height,
 * selection) together with a caret (FItemIndex), an anchor, a top index and a horizontal offset.
 * It lays the items out in rows or in columns, paints them into an off-screen bitmap at device
 * resolution and copies that bitmap to the viewport. TQvListBoxStrings is the strings view over
 * that list: adding and inserting go through LbAddString and LbInsertString, and deleting and
 * clearing go through the virtual DeleteString and ResetContent, so a subclass sees every removal.
 * Setters that change the layout all end in SettingsChanged, which recomputes heights, column
 * width, extent and scroll bars, while scrollContentsBy reads user scrolling back into the fields.
 * TTextListBox is a separate QListWidget that sets its horizontal scroll range from the widest
 * item text, measured on a one-pixel bitmap.
 */
#include "qv/QVCtrls_ListBox.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "platform/gui/GraphicsQt.h"
#include "qv/qvVclutils_graphics.h"
#include "qv/qvVclutils_window.h"

namespace qv {

namespace {

// Every bounds check in this file reports through this function, and the message names the
// offending index.
[[noreturn]] void ListIndexError(int Index)
{
    throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
}

// Raised when the list answers an insertion with a negative position.
[[noreturn]] void InsertLineError()
{
    throw EOutOfResources(ResStr("Unable to insert a line"));
}

// The canvas takes the widget's font (face, pixel height, weight, slant),
// its height in the pixels of a device Ratio times denser.
void CanvasFontFromWidget(TCanvas* Canvas, const QWidget* W, double Ratio = 1.0)
{
    const QFont f = W->font();
    Canvas->Font.Name = f.family().toStdString();
    // A font given in points is converted at 96 pixels per inch, so 9 pt becomes 12 px.
    const int px = f.pixelSize() > 0 ? f.pixelSize() : static_cast<int>(std::lround(f.pointSizeF() * 96 / 72));
    // The height is stored as a negative number of magnitude at least 1; for example, 12 px at
    // Ratio 2.0 gives -24.
    Canvas->Font.Height = -std::max(1, Ratio == 1.0 ? px : static_cast<int>(std::lround(px * Ratio)));
    Canvas->Font.Style = (f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0);
}

// Text widths with tabs at multiples of Stop pixels.
int32_t TabbedExtent(TCanvas* Canvas, const std::string& Text, int32_t Stop)
{
    // The sum is kept in 64 bits, so a long text cannot overflow before the cap at INT32_MAX on
    // return.
    int64_t x = 0;
    size_t start = 0;
    for (;;) {
        const size_t tab = Text.find('\t', start);
        x += Canvas->TextWidth(Text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            break;
        // A tab moves x to the next multiple of Stop, and it always moves forward. With Stop 16,
        // both x = 35 and x = 32 become 48. When Stop is 0 or less, a tab adds nothing.
        x = Stop > 0 ? (x / Stop + 1) * Stop : x;
        start = tab + 1;
    }
    return static_cast<int32_t>(std::min<int64_t>(x, INT32_MAX));
}

// The system's dotted focus frame: every other pixel of the frame inverted.
void DrawFocusRect(TCanvas* Canvas, const TRect& R)
{
    if (R.IsEmpty())
        return;
    auto flip = [&](int x, int y) {
        const TColor c = Canvas->Pixels(x, y);
        // Pixels that read back as -1 are left alone.
        if (c != -1)
            Canvas->SetPixels(x, y, ~c & 0xFFFFFF);
    };
    // This loop covers the top and bottom edges at every other x. The bottom row is skipped for a
    // rect one pixel tall, because flipping the same pixel twice would undo it.
    for (int x = R.Left; x < R.Right; x += 2) {
        flip(x, R.Top);
        if (R.Bottom - 1 > R.Top)
            flip(x, R.Bottom - 1);
    }
    // The sides start at Top + 2 and stop before Bottom - 1, so the corner pixels already flipped
    // by the edge loop are not flipped back. The right side is skipped for a rect one pixel wide.
    for (int y = R.Top + 2; y < R.Bottom - 1; y += 2) {
        flip(R.Left, y);
        if (R.Right - 1 > R.Left)
            flip(R.Right - 1, y);
    }
}

// The rect is half-open: a point on the border shared by two adjacent item rects belongs to the
// lower or right one.
bool Contains(const TRect& R, QPoint P)
{
    return P.x() >= R.Left && P.x() < R.Right && P.y() >= R.Top && P.y() < R.Bottom;
}

}  // namespace

// The stop is a quarter of the width of "0" times TabWidth. With "0" 7 px wide and TabWidth 8, the
// stop is 14 px.
int32_t ListTabStopPixels(TCanvas* Canvas, int TabWidth)
{
    // A tab width from a form file can be anything: the stop is kept to the
    // coordinates a canvas takes.
    const double pixels = static_cast<double>(Canvas->TextWidth("0")) * TabWidth * 0.25;
    return static_cast<int32_t>(std::lround(std::clamp(pixels, -1.0e9, 1.0e9)));
}

int32_t ListItemTextWidth(TCanvas* Canvas, const std::string& Text, int TabWidth)
{
    // The appended "x" gives every measured width a trailing margin of one character; the
    // right-to-left drawing in DrawItem adds that width back.
    const std::string s = Text + "x";
    if (TabWidth <= 0)
        return Canvas->TextWidth(s);
    // With tabs, the width is measured segment by segment through TabbedExtent, using the stop
    // derived from TabWidth.
    return TabbedExtent(Canvas, s, ListTabStopPixels(Canvas, TabWidth)) & 0xFFFF;
}

// ---------------------------------------------------------------- TTextListBox

TTextListBox::TTextListBox(QWidget* Parent) : QListWidget(Parent)
{
    // This one-pixel bitmap serves only as a measuring canvas that carries the widget's font.
    FMeasure.SetSize(1, 1);
    CanvasFontFromWidget(FMeasure.Canvas(), this);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    ApplySelectionMode();
    QAbstractItemModel* m = model();
    // The maximum width can only grow on insertion, so only the new rows are measured.
    connect(m, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int First, int Last) {
        for (int i = First; i <= Last; i++)
            FMaxWidth = std::max(FMaxWidth, GetItemWidth(i));
        SetExtent();
    });
    // Widths are taken here, while the rows still exist. If a removed row is as wide as the
    // maximum, the new maximum is unknown: the view scrolls left and rowsRemoved recomputes
    // everything.
    connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int First, int Last) {
        for (int i = First; i <= Last; i++)
            if (GetItemWidth(i) >= FMaxWidth) {
                FRemovingWidest = true;
                horizontalScrollBar()->setValue(0);
            }
    });
    connect(m, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (FRemovingWidest)
            RecalcExtent();
        FRemovingWidest = false;
    });
    // A reset or a changed text can shrink the widest item, so every row is measured again.
    connect(m, &QAbstractItemModel::modelReset, this, [this] { RecalcExtent(); });
    connect(m, &QAbstractItemModel::dataChanged, this, [this] { RecalcExtent(); });
}

TTextListBox::~TTextListBox()
{
    // The list's own destructor empties the model after this part is gone.
    model()->disconnect(this);
}

// Returns the item texts in row order.
QStringList TTextListBox::ItemsQ() const
{
    QStringList l;
    for (int i = 0; i < count(); i++)
        l << item(i)->text();
    return l;
}

// clear() fires modelReset and addItems fires rowsInserted, and those two handlers rebuild the
// extent.
void TTextListBox::SetItemsQ(const QStringList& Value)
{
    clear();
    addItems(Value);
}

int TTextListBox::GetItemWidth(int Index)
{
    // The width includes the "x" margin and follows the current tab width.
    return ListItemTextWidth(FMeasure.Canvas(), item(Index)->text().toStdString(), FTabWidth);
}

void TTextListBox::RecalcExtent()
{
    FMaxWidth = 0;
    for (int i = 0; i < count(); i++)
        FMaxWidth = std::max(FMaxWidth, GetItemWidth(i));
    SetExtent();
}

void TTextListBox::SetExtent()
{
    updateGeometries();
}

void TTextListBox::updateGeometries()
{
    // The base class sets its own horizontal range first; this override replaces it with a pixel
    // range. For example, a widest item of 300 px in a 200 px viewport gives a range of 0 to 100
    // with a page step of 200.
    QListWidget::updateGeometries();
    QScrollBar* bar = horizontalScrollBar();
    bar->setPageStep(viewport()->width());
    bar->setRange(0, std::max(0, FMaxWidth - viewport()->width()));
}

void TTextListBox::changeEvent(QEvent* Event)
{
    QListWidget::changeEvent(Event);
    // Every width depends on the font, so the measuring canvas takes the new font before
    // everything is remeasured.
    if (Event->type() == QEvent::FontChange) {
        CanvasFontFromWidget(FMeasure.Canvas(), this);
        RecalcExtent();
    }
}

void TTextListBox::SetMultiSelect(bool Value)
{
    FMultiSelect = Value;
    ApplySelectionMode();
}

void TTextListBox::SetExtendedSelect(bool Value)
{
    FExtendedSelect = Value;
    ApplySelectionMode();
}

void TTextListBox::ApplySelectionMode()
{
    // Without MultiSelect the mode is single selection; with MultiSelect and ExtendedSelect it is
    // extended selection; with MultiSelect alone, each click toggles an item.
    setSelectionMode(!FMultiSelect      ? SingleSelection
                     : FExtendedSelect ? ExtendedSelection
                                       : MultiSelection);
}

void TTextListBox::SetSorted(bool Value)
{
    setSortingEnabled(Value);
    // Turning sorting off leaves the items in their current order.
    if (Value)
        sortItems();
}

void TTextListBox::SetTabWidth(int Value)
{
    // Negative tab widths become 0, and a value equal to the current one causes no remeasuring.
    Value = std::max(0, Value);
    if (Value != FTabWidth) {
        FTabWidth = Value;
        RecalcExtent();
    }
}

// ---------------------------------------------------------------- TQvListBoxStrings

int TQvListBoxStrings::Count() const
{
    return FListBox->ItemCount();
}

std::string TQvListBoxStrings::Strings(int Index) const
{
    return FListBox->ItemText(Index);
}

void TQvListBoxStrings::SetString(int Index, const std::string& S)
{
    // The framework's put: the item is replaced, its object kept.
    BeginUpdate();
    // The object is read first, because Delete drops the item's data; its bounds check also throws
    // before anything is deleted. The update bracket makes the delete and the insert repaint once.
    const intptr_t object = Objects(Index);
    Delete(Index);
    Insert(Index, S);
    PutObject(Index, object);
    EndUpdate();
}

intptr_t TQvListBoxStrings::Objects(int Index) const
{
    if (Index < 0 || Index >= Count())
        ListIndexError(Index);
    // GetItemData is virtual, and TQvCheckListBox overrides it.
    return FListBox->GetItemData(Index);
}

void TQvListBoxStrings::PutObject(int Index, intptr_t Object)
{
    // This method does no index check of its own; that is left to SetItemData.
    FListBox->SetItemData(Index, Object);
}

int TQvListBoxStrings::Add(const std::string& S)
{
    // In a sorted list the returned position can differ from the end of the list.
    const int index = FListBox->LbAddString(S);
    if (index < 0)
        InsertLineError();
    return index;
}

int TQvListBoxStrings::AddObject(const std::string& S, intptr_t Object)
{
    const int index = Add(S);
    // The object is stored at the index that Add returned, since a sorted insertion need not land
    // last.
    PutObject(index, Object);
    return index;
}

void TQvListBoxStrings::Insert(int Index, const std::string& S)
{
    // An Index of -1 appends. Any other index outside 0..Count() fails with EOutOfResources.
    // Sorting is not applied here, so the string goes exactly where it is asked to.
    if (FListBox->LbInsertString(Index, S) < 0)
        InsertLineError();
}

void TQvListBoxStrings::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        ListIndexError(Index);
    // The removal goes through the virtual DeleteString, so TQvCheckListBox sees each one.
    FListBox->DeleteString(Index);
}

void TQvListBoxStrings::Clear()
{
    // Clearing goes through the virtual ResetContent.
    FListBox->ResetContent();
}

void TQvListBoxStrings::Exchange(int Index1, int Index2)
{
    const int n = Count();
    if (Index1 < 0 || Index1 >= n)
        ListIndexError(Index1);
    if (Index2 < 0 || Index2 >= n)
        ListIndexError(Index2);
    // The whole entries swap, including text, data, height and selection. The caret and the anchor
    // stay at their positions. The set of widths is unchanged, so the extent needs no
    // recalculation.
    std::swap(FListBox->FList[Index1], FListBox->FList[Index2]);
    FListBox->viewport()->update();
}

void TQvListBoxStrings::Move(int CurIndex, int NewIndex)
{
    const int n = Count();
    if (CurIndex < 0 || CurIndex >= n)
        ListIndexError(CurIndex);
    if (NewIndex < 0 || NewIndex >= n)
        ListIndexError(NewIndex);
    auto& l = FListBox->FList;
    // NewIndex is a position in the final list: Move(0, 2) on A, B, C gives B, C, A.
    auto item = std::move(l[CurIndex]);
    l.erase(l.begin() + CurIndex);
    l.insert(l.begin() + NewIndex, std::move(item));
    FListBox->viewport()->update();
}

int TQvListBoxStrings::IndexOf(const std::string& S) const
{
    // The comparison ignores case, and the first match wins; -1 means the string is absent.
    for (int i = 0; i < Count(); i++)
        if (SameText(Strings(i), S))
            return i;
    return -1;
}

std::string TQvListBoxStrings::Text() const
{
    std::string s;
    // Every string, the last included, is followed by sLineBreak.
    for (int i = 0; i < Count(); i++)
        s += Strings(i) + sLineBreak;
    return s;
}

void TQvListBoxStrings::SetText(const std::string& Value)
{
    TStringList l;
    l.SetText(Value);
    BeginUpdate();
    Clear();
    // Each line goes through Add, so a sorted list places each one at its sorted position.
    for (const std::string& s : l)
        Add(s);
    EndUpdate();
}

void TQvListBoxStrings::BeginUpdate()
{
    // Update brackets nest, and only the outermost one turns viewport painting off.
    if (FUpdateCount++ == 0)
        FListBox->viewport()->setUpdatesEnabled(false);
}

void TQvListBoxStrings::EndUpdate()
{
    // An unmatched EndUpdate is ignored. The outermost one turns painting back on and repaints
    // once.
    if (FUpdateCount > 0 && --FUpdateCount == 0) {
        FListBox->viewport()->setUpdatesEnabled(true);
        FListBox->viewport()->update();
    }
}

// ---------------------------------------------------------------- TQvCustomListBox

TQvCustomListBox::TQvCustomListBox(QWidget* Parent) : QAbstractScrollArea(Parent)
{
    resize(121, 97);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The strings object keeps a pointer back to this list box.
    FItems = std::make_unique<TQvListBoxStrings>(this);
    // Until the first paint, the one-pixel buffer serves as the measuring canvas. ApplyCanvasFont
    // sets FFontHeight, which becomes the first fixed row height.
    FBuffer.SetSize(1, 1);
    ApplyCanvasFont();
    FFixedHeight = FFontHeight;
    ApplyBorder();
}

TQvCustomListBox::~TQvCustomListBox() = default;

bool TQvCustomListBox::TabStop() const
{
    // Tab stops are read from the focus policy. SetTabStop switches between strong focus and click
    // focus, so a click gives focus either way.
    return focusPolicy() & Qt::TabFocus;
}

void TQvCustomListBox::SetTabStop(bool Value)
{
    setFocusPolicy(Value ? Qt::StrongFocus : Qt::ClickFocus);
}

TCanvas* TQvCustomListBox::Canvas()
{
    // One canvas serves both measuring and painting; during a paint its font is scaled to device
    // pixels.
    return FBuffer.Canvas();
}

void TQvCustomListBox::ApplyCanvasFont()
{
    CanvasFontFromWidget(FBuffer.Canvas(), this);
    // The height of "Wy" (at least 1) is the row height of lists that are not owner-drawn.
    FFontHeight = std::max(1, FBuffer.Canvas()->TextHeight("Wy"));
}

void TQvCustomListBox::ApplyBorder()
{
    setFrameStyle(FBorderStyle == bsSingle ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
}

TQvCustomListBox::TCreateParams TQvCustomListBox::CreateParams() const
{
    // These style bits are read back (by OwnerDrawn, SettingsChanged, RowHeight and InsertItem) to
    // choose how heights are kept, and TQvCheckListBox overrides this method.
    TCreateParams p;
    p.Style = WS_HSCROLL | WS_VSCROLL | LBS_HASSTRINGS | LBS_NOTIFY;
    // The table is indexed by FStyle, which must be 0 to 4. Entry 0 adds no owner-draw bit,
    // entries 1 and 3 mean fixed owner-drawn heights, and entries 2 and 4 mean variable ones.
    static constexpr uint32_t styles[] = {0, LBS_OWNERDRAWFIXED, LBS_OWNERDRAWVARIABLE, LBS_OWNERDRAWFIXED,
                                          LBS_OWNERDRAWVARIABLE};
    p.Style |= styles[FStyle];
    if (FSorted)
        p.Style |= LBS_SORT;
    if (FMultiSelect)
        p.Style |= FExtendedSelect ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
    if (!FIntegralHeight)
        p.Style |= LBS_NOINTEGRALHEIGHT;
    if (FColumns != 0)
        p.Style |= LBS_MULTICOLUMN;
    if (FTabWidth != 0)
        p.Style |= LBS_USETABSTOPS;
    if (FBorderStyle == bsSingle) {
        // New-style controls: a sunken client edge in place of the border.
        p.ExStyle |= WS_EX_CLIENTEDGE;
    }
    return p;
}

TQvCustomListBox::TCreateParams TQvCustomListBox::CreateParamsStyle() const
{
    return CreateParams();
}

bool TQvCustomListBox::OwnerDrawn() const
{
    // Because the answer comes from CreateParams, a subclass's style bits decide it.
    return CreateParams().Style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
}

void TQvCustomListBox::SettingsChanged()
{
    ApplyBorder();
    // Owner-drawn fixed lists ask for their item height once (the measure
    // request); variable ones ask per item as they are added.
    const uint32_t style = CreateParams().Style;
    // The window keeps item heights of 1 to 255 pixels.
    FFixedHeight = std::min(style & LBS_OWNERDRAWFIXED ? FItemHeight : FFontHeight, 255);
    if (style & LBS_OWNERDRAWVARIABLE) {
        // Each item is measured again, starting from FItemHeight, and the result is clamped to
        // 1..255.
        for (int i = 0; i < ItemCount(); i++) {
            int h = FItemHeight;
            MeasureItem(i, h);
            FList[i].Height = std::clamp(h, 1, 255);
        }
    }
    // The column width must come first, because the column layout in UpdateScrollBars divides by
    // it.
    UpdateColumnWidth();
    RecalcExtent();
    UpdateScrollBars();
    viewport()->update();
}

int TQvCustomListBox::RowHeight(int Index) const
{
    const uint32_t style = CreateParams().Style;
    // An index outside the list, such as 0 in an empty list, falls back to FItemHeight capped at
    // 255. Every row of a fixed list has FFixedHeight.
    if (style & LBS_OWNERDRAWVARIABLE)
        return Index >= 0 && Index < ItemCount() ? FList[Index].Height : std::min(FItemHeight, 255);
    return FFixedHeight;
}

int TQvCustomListBox::GetItemHeight() const
{
    // The standard style reports WindowItemHeight; the other styles report FItemHeight.
    if (FStyle == lbStandard)
        return WindowItemHeight();
    return FItemHeight;
}

int TQvCustomListBox::RowsPerColumn() const
{
    // The first row's height divides the viewport, with at least one row: 100 px at 16 px per row
    // gives 6.
    return std::max(1, viewport()->height() / std::max(1, RowHeight(0)));
}

void TQvCustomListBox::SetItemHeight(int Value)
{
    // Zero, negative and unchanged heights are ignored.
    if (Value > 0 && Value != FItemHeight) {
        FItemHeight = Value;
        SettingsChanged();
    }
}

void TQvCustomListBox::LbSetItemHeight(int Index, int Height)
{
    // In variable lists only the given item changes, and an index outside the list is ignored. In
    // fixed lists the index is ignored and the shared height is set.
    Height = std::clamp(Height, 1, 255);
    if (CreateParams().Style & LBS_OWNERDRAWVARIABLE) {
        if (Index >= 0 && Index < ItemCount())
            FList[Index].Height = Height;
    } else {
        FFixedHeight = Height;
    }
    UpdateScrollBars();
    viewport()->update();
}

void TQvCustomListBox::SetAutoScroll(bool Value)
{
    // While AutoScroll is off, RecalcExtent leaves FMaxWidth at 0, so the horizontal range
    // collapses.
    if (Value != FAutoScroll) {
        FAutoScroll = Value;
        ScrollToLeft();
        RecalcExtent();
    }
}

void TQvCustomListBox::SetOnDrawItem(TDrawItemEvent Value)
{
    // Only a change between set and unset matters, because GetItemWidth uses the event only while
    // both it and OnDrawItem are set.
    const bool changed = bool(Value) != bool(FOnDrawItem);
    FOnDrawItem = std::move(Value);
    if (changed) {
        ScrollToLeft();
        RecalcExtent();
    }
}

void TQvCustomListBox::SetOnGetItemWidth(TGetItemWidthEvent Value)
{
    const bool changed = bool(Value) != bool(FOnGetItemWidth);
    FOnGetItemWidth = std::move(Value);
    if (changed) {
        ScrollToLeft();
        RecalcExtent();
    }
}

void TQvCustomListBox::SetBorderStyle(TBorderStyle Value)
{
    if (Value != FBorderStyle) {
        FBorderStyle = Value;
        SettingsChanged();
    }
}

void TQvCustomListBox::SetColumns(int Value)
{
    // Negative counts become 0, which means a single column of rows. The top index and the offset
    // reset because positions change meaning between the two layouts.
    Value = std::max(0, Value);
    if (Value != FColumns) {
        FColumns = Value;
        FTopIndex = 0;
        FHScroll = 0;
        SettingsChanged();
    }
}

void TQvCustomListBox::SetExtendedSelect(bool Value)
{
    if (Value != FExtendedSelect) {
        FExtendedSelect = Value;
        SettingsChanged();
    }
}

void TQvCustomListBox::SetGraySelection(bool Value)
{
    if (Value != FGraySelection) {
        FGraySelection = Value;
        // A gray selection shows only while the list is unfocused, so only then is a repaint
        // needed.
        if (!hasFocus())
            viewport()->update();
    }
}

void TQvCustomListBox::SetIntegralHeight(bool Value)
{
    if (Value != FIntegralHeight) {
        FIntegralHeight = Value;
        SettingsChanged();
    }
}

void TQvCustomListBox::SetMultiSelect(bool Value)
{
    if (Value != FMultiSelect) {
        FMultiSelect = Value;
        // The new window starts with the current item as the only selection.
        for (auto& item : FList)
            item.Selected = false;
        if (FItemIndex >= 0)
            FList[FItemIndex].Selected = true;
        // The anchor moves to the caret, so later Shift ranges start there.
        FAnchor = FItemIndex;
        SettingsChanged();
    }
}

void TQvCustomListBox::SetSorted(bool Value)
{
    if (Value != FSorted) {
        FSorted = Value;
        // The sort is stable and ignores case, so equal texts keep their order. Turning sorting
        // off keeps the current order.
        if (FSorted)
            std::stable_sort(FList.begin(), FList.end(),
                             [](const TItem& a, const TItem& b) { return CompareText(a.Text, b.Text) < 0; });
        SettingsChanged();
    }
}

void TQvCustomListBox::SetStyle(TListBoxStyle Value)
{
    if (Value != FStyle) {
        FStyle = Value;
        SettingsChanged();
    }
}

void TQvCustomListBox::SetTabWidth(int Value)
{
    Value = std::max(0, Value);
    if (Value != FTabWidth) {
        FTabWidth = Value;
        SettingsChanged();
    }
}

void TQvCustomListBox::SetColor(TColor Value)
{
    if (Value != FColor) {
        FColor = Value;
        viewport()->update();
    }
}

void TQvCustomListBox::SetItems(const TQvListBoxStrings& Value)
{
    // Assigning the list to itself is skipped, since clearing FItems would also empty the source.
    if (&Value == FItems.get())
        return;
    FItems->BeginUpdate();
    FItems->Clear();
    for (int i = 0; i < Value.Count(); i++)
        FItems->AddObject(Value.Strings(i), Value.Objects(i));
    FItems->EndUpdate();
}

void TQvCustomListBox::SetItems(const TStringList& Value)
{
    FItems->BeginUpdate();
    FItems->Clear();
    // This overload copies texts only; no objects are added.
    for (const std::string& s : Value)
        FItems->Add(s);
    FItems->EndUpdate();
}

// ---- the window's list

std::string TQvCustomListBox::ItemText(int Index) const
{
    if (Index < 0 || Index >= ItemCount())
        ListIndexError(Index);
    return FList[Index].Text;
}

intptr_t TQvCustomListBox::LbGetItemData(int Index) const
{
    if (Index < 0 || Index >= ItemCount())
        ListIndexError(Index);
    return FList[Index].Data;
}

void TQvCustomListBox::LbSetItemData(int Index, intptr_t Data)
{
    if (Index < 0 || Index >= ItemCount())
        ListIndexError(Index);
    FList[Index].Data = Data;
}

// These virtual entry points let TQvCheckListBox hang its own record on each item, while the Lb*
// calls reach the raw data.
intptr_t TQvCustomListBox::GetItemData(int Index)
{
    return LbGetItemData(Index);
}

void TQvCustomListBox::SetItemData(int Index, intptr_t Data)
{
    LbSetItemData(Index, Data);
}

void TQvCustomListBox::InsertItem(int Index, const std::string& S)
{
    // Callers pass an Index in 0..count.
    TItem item;
    item.Text = S;
    FList.insert(FList.begin() + Index, std::move(item));
    if (CreateParams().Style & LBS_OWNERDRAWVARIABLE) {
        int h = FItemHeight;
        MeasureItem(Index, h);
        FList[Index].Height = std::clamp(h, 1, 255);
    }
    // The caret and the anchor stay on their items: a caret at 3, with an insertion at 3, moves to
    // 4. An anchor of -1 is left alone.
    if (FItemIndex >= Index)
        ++FItemIndex;
    if (FAnchor >= Index)
        ++FAnchor;
    // The maximum can only grow here, so only the new item is measured.
    if (AutoScroll()) {
        FMaxWidth = std::max(FMaxWidth, GetItemWidth(Index));
        SetExtent();
    }
    UpdateScrollBars();
    viewport()->update();
}

int TQvCustomListBox::LbAddString(const std::string& S)
{
    int index = ItemCount();
    // upper_bound with a case-insensitive comparison puts a new string after any equal ones.
    // Adding "b" to a, B, c lands at index 2, after "B".
    if (FSorted)
        index = static_cast<int>(
            std::upper_bound(FList.begin(), FList.end(), S,
                             [](const std::string& s, const TItem& b) { return CompareText(s, b.Text) < 0; }) -
            FList.begin());
    InsertItem(index, S);
    return index;
}

int TQvCustomListBox::LbInsertString(int Index, const std::string& S)
{
    // -1 appends. Any other index outside 0..count returns -1 and changes nothing.
    if (Index == -1)
        Index = ItemCount();
    if (Index < 0 || Index > ItemCount())
        return -1;
    InsertItem(Index, S);
    return Index;
}

void TQvCustomListBox::LbDeleteString(int Index)
{
    if (Index < 0 || Index >= ItemCount())
        ListIndexError(Index);
    // The width must be measured before the item is erased. If the widest item goes, the view
    // scrolls left and the extent is recomputed after the erase.
    const bool widest = AutoScroll() && GetItemWidth(Index) >= FMaxWidth;
    if (widest)
        ScrollToLeft();
    FList.erase(FList.begin() + Index);
    // A caret on the deleted item is cleared, and a caret after it moves up one. The anchor moves
    // up one but never below -1.
    if (FItemIndex == Index)
        FItemIndex = -1;
    else if (FItemIndex > Index)
        --FItemIndex;
    if (FAnchor >= Index)
        FAnchor = std::max(-1, FAnchor - 1);
    if (widest)
        RecalcExtent();
    // The top index is kept on an existing item, or at 0 in an empty list.
    FTopIndex = std::clamp(FTopIndex, 0, std::max(0, ItemCount() - 1));
    UpdateScrollBars();
    viewport()->update();
}

void TQvCustomListBox::LbResetContent()
{
    // The extent is cleared before the items, and every index goes back to its empty-list value.
    FMaxWidth = 0;
    SetExtent();
    ScrollToLeft();
    FList.clear();
    FItemIndex = -1;
    FAnchor = -1;
    FTopIndex = 0;
    UpdateScrollBars();
    viewport()->update();
}

void TQvCustomListBox::DeleteString(int Index)
{
    LbDeleteString(Index);
}

void TQvCustomListBox::ResetContent()
{
    LbResetContent();
}

// ---- widths and the scroll range

int TQvCustomListBox::GetItemWidth(int Index)
{
    // The width event is used only for owner-drawn styles that also have a draw event. Otherwise,
    // the text is measured on the canvas.
    if (FStyle != lbStandard && FOnGetItemWidth && FOnDrawItem) {
        int w = 0;
        FOnGetItemWidth(this, Index, w);
        return w;
    }
    return ListItemTextWidth(Canvas(), ItemText(Index), FTabWidth);
}

void TQvCustomListBox::RecalcExtent()
{
    FMaxWidth = 0;
    // With AutoScroll off, FMaxWidth stays 0.
    if (AutoScroll())
        for (int i = 0; i < ItemCount(); i++)
            FMaxWidth = std::max(FMaxWidth, GetItemWidth(i));
    SetExtent();
}

void TQvCustomListBox::SetExtent()
{
    FHorizontalExtent = AutoScroll() ? FMaxWidth : 0;
    UpdateScrollBars();
}

void TQvCustomListBox::ScrollToLeft()
{
    FHScroll = 0;
    // In the column layout the horizontal bar scrolls by columns, so the top index resets as well.
    if (FColumns > 0)
        FTopIndex = 0;
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void TQvCustomListBox::UpdateColumnWidth()
{
    if (FColumns > 0)
        FColumnWidth = static_cast<int>((int64_t(width()) + FColumns - 3) / FColumns);
}

void TQvCustomListBox::UpdateScrollBars()
{
    const int vh = viewport()->height();
    const int vw = viewport()->width();
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    // Blocking the bars' signals keeps setRange and setValue from reaching scrollContentsBy, which
    // would otherwise overwrite FTopIndex and FHScroll in the middle of the update.
    const QSignalBlocker bv(v), bh(h);
    if (FColumns > 0) {
        // In the column layout the vertical bar is disabled and the horizontal bar counts columns.
        // For example, 25 items at 6 rows give 5 columns; with 2 columns visible, the range is 0
        // to 3.
        const int rows = RowsPerColumn();
        const int cols = (ItemCount() + rows - 1) / rows;
        const int visible = std::max(1, vw / std::max(1, FColumnWidth));
        v->setRange(0, 0);
        h->setRange(0, std::max(0, cols - visible));
        h->setPageStep(visible);
        h->setValue(FTopIndex / rows);
        return;
    }
    // The last top index that still fills the view.
    int last = ItemCount();
    int room = vh;
    // Rows are walked back from the end while they still fit. In a 50 px view with 16 px rows,
    // three rows fit, so 10 items give a maximum top index of 7.
    while (last > 0 && room - RowHeight(last - 1) >= 0)
        room -= RowHeight(--last);
    v->setRange(0, last);
    v->setPageStep(std::max(1, vh / std::max(1, RowHeight(0))));
    v->setValue(FTopIndex);
    h->setRange(0, std::max(0, FHorizontalExtent - vw));
    h->setPageStep(std::max(1, vw));
    // The offset is pulled inside a shrunken range before it is written back.
    FHScroll = std::min(FHScroll, h->maximum());
    h->setValue(FHScroll);
}

void TQvCustomListBox::scrollContentsBy(int, int)
{
    // Scrolling by the user comes in here and is read from the bars. dx and dy are unused, because
    // the whole viewport repaints from the buffer.
    if (FColumns > 0)
        FTopIndex = horizontalScrollBar()->value() * RowsPerColumn();
    else {
        FTopIndex = verticalScrollBar()->value();
        FHScroll = horizontalScrollBar()->value();
    }
    viewport()->update();
}

// ---- positions

bool TQvCustomListBox::LbGetItemRect(int Index, TRect& R)
{
    // Index 0 is accepted even in an empty list, so the first row always has a rect.
    if (Index < 0 || (Index >= ItemCount() && Index != 0))
        return false;
    if (FColumns > 0) {
        const int rows = RowsPerColumn();
        const int h = RowHeight(0);
        const int rel = Index - FTopIndex;
        // Columns are counted from the top item, with floor division for items before it: with 6
        // rows, rel = -1 gives column -1 and row 5.
        const int col = rel >= 0 ? rel / rows : -((-rel + rows - 1) / rows);
        const int row = rel - col * rows;
        R = TRect{col * FColumnWidth, row * h, (col + 1) * FColumnWidth, (row + 1) * h};
        return true;
    }
    // Row heights are summed down from the top item, or subtracted for items above it. The rect
    // spans the wider of the viewport and the extent, shifted by the horizontal offset.
    int y = 0;
    if (Index >= FTopIndex)
        for (int i = FTopIndex; i < Index; i++)
            y += RowHeight(i);
    else
        for (int i = Index; i < FTopIndex; i++)
            y -= RowHeight(i);
    R = TRect{-FHScroll, y, std::max(viewport()->width(), FHorizontalExtent) - FHScroll, y + RowHeight(Index)};
    return true;
}

TRect TQvCustomListBox::ItemRect(int Index)
{
    TRect r;
    const int count = ItemCount();
    // Index == count (past the end of a non-empty list) gives the slot just below the last item,
    // shifted by that item's height; any other out-of-range index gives a default TRect.
    if (Index == 0 || (Index >= 0 && Index < count)) {
        LbGetItemRect(Index, r);
    } else if (Index == count) {
        LbGetItemRect(Index - 1, r);
        const int h = r.Height();
        r.Top += h;
        r.Bottom += h;
    }
    return r;
}

int TQvCustomListBox::ItemAtPos(QPoint Pos, bool Existing)
{
    const QRect client = viewport()->rect();
    // A point outside the viewport yields -1, even when Existing is false.
    if (!client.contains(Pos))
        return -1;
    for (int i = FTopIndex; i < ItemCount(); i++) {
        TRect r;
        LbGetItemRect(i, r);
        if (Contains(r, Pos))
            return i;
        // The scan stops at the first rect that starts past the client area, so items out of view
        // are never tested. When Existing is false, a miss returns the item count.
        if (r.Top >= client.height() || r.Left >= client.width())
            break;
    }
    return Existing ? -1 : ItemCount();
}

// ---- selection

int TQvCustomListBox::SelCount() const
{
    // A single-select list reports -1 here.
    if (!FMultiSelect)
        return -1;
    return static_cast<int>(std::count_if(FList.begin(), FList.end(), [](const TItem& i) { return i.Selected; }));
}

bool TQvCustomListBox::Selected(int Index) const
{
    if (Index < 0 || Index >= ItemCount())
        ListIndexError(Index);
    // In a single-select list, the caret is the selection.
    return FMultiSelect ? FList[Index].Selected : Index == FItemIndex;
}

void TQvCustomListBox::SetSelected(int Index, bool Value)
{
    if (FMultiSelect) {
        if (Index < 0 || Index >= ItemCount())
            ListIndexError(Index);
        FList[Index].Selected = Value;
        viewport()->update();
    } else if (Value) {
        // In single selection, clearing an item only has an effect when that item is the caret.
        SetItemIndex(Index);
    } else if (Index == FItemIndex) {
        SetItemIndex(-1);
    }
}

void TQvCustomListBox::SetItemIndex(int Value)
{
    // Equality is checked before normalizing, so any out-of-range value becomes -1. Only
    // single-select lists scroll to the new caret.
    if (Value == FItemIndex)
        return;
    if (Value < -1 || Value >= ItemCount())
        Value = -1;
    FItemIndex = Value;
    if (!FMultiSelect && Value >= 0)
        EnsureVisible(Value);
    viewport()->update();
}

void TQvCustomListBox::SetTopIndex(int Value)
{
    // Out-of-range values are ignored; in an empty list, 0 is still allowed.
    if (Value == FTopIndex || Value < 0 || Value >= std::max(1, ItemCount()))
        return;
    // In the column layout the top index rounds down to the start of a column: 6 rows and a value
    // of 14 give 12.
    FTopIndex = FColumns > 0 ? Value - Value % RowsPerColumn() : Value;
    UpdateScrollBars();
    viewport()->update();
}

void TQvCustomListBox::EnsureVisible(int Index)
{
    if (Index < 0 || Index >= ItemCount())
        return;
    // An item above the view becomes the new top.
    if (Index < FTopIndex) {
        SetTopIndex(Index);
        return;
    }
    for (;;) {
        TRect r;
        LbGetItemRect(Index, r);
        // The top advances one row (or one column) until the item no longer runs past the edge. An
        // item that starts at the edge, or at the top, ends the loop, so an item taller than the
        // view stays on top. The loop also stops when the top index cannot move.
        const bool below = FColumns > 0 ? r.Right > viewport()->width() && r.Left > 0
                                        : r.Bottom > viewport()->height() && r.Top > 0;
        if (!below || FTopIndex >= Index)
            break;
        const int old = FTopIndex;
        SetTopIndex(FTopIndex + (FColumns > 0 ? RowsPerColumn() : 1));
        if (FTopIndex == old)
            break;
    }
}

void TQvCustomListBox::SelectRange(int From, int To, bool ClearOthers)
{
    // Without an anchor (-1), the range is just To. The range is inclusive, and ClearOthers
    // deselects everything outside it.
    if (From < 0)
        From = To;
    const int lo = std::min(From, To), hi = std::max(From, To);
    for (int i = 0; i < ItemCount(); i++)
        if (i >= lo && i <= hi)
            FList[i].Selected = true;
        else if (ClearOthers)
            FList[i].Selected = false;
}

void TQvCustomListBox::SetCaretAndNotify(int Index, bool Changed)
{
    // The caret is set directly, without the clamping in SetItemIndex, so callers pass a valid
    // index.
    FItemIndex = Index;
    EnsureVisible(Index);
    viewport()->update();
    if (Changed)
        Click();
}

void TQvCustomListBox::SelectPress(int Index, Qt::KeyboardModifiers Shift)
{
    if (Index < 0)
        return;
    if (!FMultiSelect) {
        SetCaretAndNotify(Index, Index != FItemIndex);
        return;
    }
    // A snapshot of the selection lets the code tell afterwards whether anything changed.
    std::vector<bool> before;
    before.reserve(FList.size());
    for (const TItem& item : FList)
        before.push_back(item.Selected);
    // In a multi-select list without extended selection, a click toggles the item. With extended
    // selection, Shift selects from the anchor (adding Ctrl keeps the other items), Ctrl toggles
    // the item, and a plain click selects only that item. Shift leaves the anchor where it was.
    if (!FExtendedSelect) {
        FList[Index].Selected = !FList[Index].Selected;
        FAnchor = Index;
    } else if (Shift & Qt::ShiftModifier) {
        SelectRange(FAnchor, Index, !(Shift & Qt::ControlModifier));
    } else if (Shift & Qt::ControlModifier) {
        FList[Index].Selected = !FList[Index].Selected;
        FAnchor = Index;
    } else {
        SelectRange(Index, Index, true);
        FAnchor = Index;
    }
    // A click that leaves the selection as it was is no change.
    bool changed = Index != FItemIndex;
    for (size_t i = 0; i < FList.size() && !changed; i++)
        changed = FList[i].Selected != before[i];
    SetCaretAndNotify(Index, changed);
}

void TQvCustomListBox::MoveCaret(int Index, Qt::KeyboardModifiers Shift)
{
    if (ItemCount() == 0)
        return;
    // The target is clamped into the list.
    Index = std::clamp(Index, 0, ItemCount() - 1);
    if (!FMultiSelect) {
        SetCaretAndNotify(Index, Index != FItemIndex);
        return;
    }
    // Without extended selection, or with Ctrl alone, only the caret moves; the selection stays
    // and no click is reported.
    if (!FExtendedSelect || (Shift & Qt::ControlModifier && !(Shift & Qt::ShiftModifier))) {
        SetCaretAndNotify(Index, false);
        return;
    }
    if (Shift & Qt::ShiftModifier) {
        // Shift replaces the selection with the range from the anchor. Without Shift, the item
        // alone is selected and becomes the anchor.
        SelectRange(FAnchor, Index, true);
    } else {
        SelectRange(Index, Index, true);
        FAnchor = Index;
    }
    SetCaretAndNotify(Index, true);
}

void TQvCustomListBox::Click()
{
    if (OnClick)
        OnClick(this);
}

void TQvCustomListBox::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

// ---- mouse and keys

void TQvCustomListBox::MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {}

void TQvCustomListBox::mousePressEvent(QMouseEvent* Event)
{
    // Other mouse buttons reach only the MouseDown hook.
    if (Event->button() != Qt::LeftButton) {
        MouseDown(Event->button(), Event->modifiers(), Event->position().toPoint());
        return;
    }
    if (focusPolicy() & Qt::ClickFocus)
        setFocus(Qt::MouseFocusReason);
    const QPoint pos = Event->position().toPoint();
    FCursorPos = pos;
    const Qt::KeyboardModifiers shift = Event->modifiers();
    const bool shiftHeld = shift & Qt::ShiftModifier, ctrlHeld = shift & Qt::ControlModifier;
    FDragStart = pos;
    // With automatic dragging in a multi-select list (Shift held only with Ctrl), a press on a
    // selected item leaves the selection as it is and starts a pending drag.
    if (FDragMode == dmAutomatic && FMultiSelect && (!shiftHeld || ctrlHeld)) {
        const int index = ItemAtPos(pos, true);
        if (index >= 0 && FList[index].Selected) {
            // Pressed on the selection: it stays as it is and goes along.
            BeginDrag(false);
            return;
        }
    }
    FTracking = true;
    SelectPress(ItemAtPos(pos, true), shift);
    MouseDown(Qt::LeftButton, shift, pos);
    // In automatic mode every other press also starts a pending drag after selecting, except with
    // modifiers in a multi-select list. Tracking is turned off so the later mouse moves drag
    // instead of selecting.
    if (FDragMode == dmAutomatic && !(FMultiSelect && (shiftHeld || ctrlHeld))) {
        FTracking = false;
        BeginDrag(false);
    }
}

void TQvCustomListBox::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint pos = Event->position().toPoint();
    FCursorPos = pos;
    // A pending drag starts once the mouse has moved the platform's drag distance (Manhattan
    // length). Until then, moves select nothing.
    if (FDragPending) {
        if ((pos - FDragStart).manhattanLength() >= QApplication::startDragDistance())
            StartDragging();
        return;
    }
    // Drag-selecting works only in single-select or extended lists. It moves the caret and, in a
    // multi-select list, selects from the anchor.
    if (FTracking && (Event->buttons() & Qt::LeftButton) && (!FMultiSelect || FExtendedSelect)) {
        const int index = ItemAtPos(pos, true);
        if (index >= 0 && index != FItemIndex) {
            if (FMultiSelect)
                SelectRange(FAnchor, index, !(Event->modifiers() & Qt::ControlModifier));
            SetCaretAndNotify(index, true);
        }
    }
}

void TQvCustomListBox::mouseReleaseEvent(QMouseEvent* Event)
{
    FCursorPos = Event->position().toPoint();
    FTracking = false;
    if (FDragPending) {
        // Released before the mouse moved far enough: no drag.
        FDragPending = false;
        if (OnEndDrag)
            OnEndDrag(this, false);
        // DragCanceled then applies the selection for the press that the pending drag had held
        // back.
        DragCanceled();
    }
}

void TQvCustomListBox::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton)
        DblClick();
}

void TQvCustomListBox::BeginDrag(bool Immediate)
{
    // Without Immediate, the drag only becomes pending, and mouseMoveEvent starts it.
    FDragPending = true;
    if (Immediate)
        StartDragging();
}

void TQvCustomListBox::StartDragging()
{
    FDragPending = false;
    FDragging = true;
    if (OnStartDrag)
        OnStartDrag(this);
    auto* data = new QMimeData;
    // The drag carries the texts of the selected items, joined by newlines.
    QStringList lines;
    for (int i = 0; i < ItemCount(); i++)
        if (Selected(i))
            lines << QString::fromStdString(FList[i].Text);
    data->setText(lines.join('\n'));
    bool dropped = false;
    // A DragRunner replaces the system drag: the data is freed afterwards and the drag counts as
    // dropped. Otherwise QDrag takes ownership of the data, and exec blocks until the drag ends.
    if (DragRunner) {
        DragRunner(this, data);
        delete data;
        dropped = true;
    } else {
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        dropped = drag->exec(Qt::CopyAction | Qt::MoveAction) != Qt::IgnoreAction;
    }
    FDragging = false;
    if (OnEndDrag)
        OnEndDrag(this, dropped);
    // When nothing was dropped, the press that began the drag is handled as a plain click.
    if (!dropped)
        DragCanceled();
}

void TQvCustomListBox::DragCanceled()
{
    // The press that began the drag is handled now, as the list box's own.
    SelectPress(ItemAtPos(FCursorPos, true), Qt::NoModifier);
}

void TQvCustomListBox::KeyPress(QChar&) {}

void TQvCustomListBox::keyPressEvent(QKeyEvent* Event)
{
    const Qt::KeyboardModifiers shift = Event->modifiers();
    // A page is the number of rows in view minus one, with at least 1: a 100 px view of 16 px rows
    // gives 5.
    const int page = std::max(1, viewport()->height() / std::max(1, RowHeight(0)) - 1);
    const int caret = std::max(0, FItemIndex);
    switch (Event->key()) {
    case Qt::Key_Up:
        // Without a caret, Up and Down go to the first item. Left and Right step one column in the
        // column layout, or one item otherwise. MoveCaret clamps every target.
        MoveCaret(FItemIndex < 0 ? 0 : caret - 1, shift);
        return;
    case Qt::Key_Down:
        MoveCaret(FItemIndex < 0 ? 0 : caret + 1, shift);
        return;
    case Qt::Key_Left:
        MoveCaret(caret - (FColumns > 0 ? RowsPerColumn() : 1), shift);
        return;
    case Qt::Key_Right:
        MoveCaret(caret + (FColumns > 0 ? RowsPerColumn() : 1), shift);
        return;
    case Qt::Key_PageUp:
        MoveCaret(caret - page, shift);
        return;
    case Qt::Key_PageDown:
        MoveCaret(caret + page, shift);
        return;
    case Qt::Key_Home:
        MoveCaret(0, shift);
        return;
    case Qt::Key_End:
        MoveCaret(ItemCount() - 1, shift);
        return;
    default:
        break;
    }
    const QString text = Event->text();
    // Keys without exactly one printable character go to the base class.
    if (text.size() != 1 || !text[0].isPrint()) {
        QAbstractScrollArea::keyPressEvent(Event);
        return;
    }
    QChar key = text[0];
    // The KeyPress hook receives the character by reference and may change it before the Space
    // check.
    KeyPress(key);
    // In a plain multi-select list, Space toggles the caret's item.
    if (key == ' ' && FMultiSelect && !FExtendedSelect && FItemIndex >= 0) {
        FList[FItemIndex].Selected = !FList[FItemIndex].Selected;
        SetCaretAndNotify(FItemIndex, true);
    }
}

void TQvCustomListBox::focusInEvent(QFocusEvent* Event)
{
    QAbstractScrollArea::focusInEvent(Event);
    // The focus frame and the gray selection depend on focus, so the view repaints.
    viewport()->update();
}

void TQvCustomListBox::focusOutEvent(QFocusEvent* Event)
{
    QAbstractScrollArea::focusOutEvent(Event);
    viewport()->update();
}

void TQvCustomListBox::changeEvent(QEvent* Event)
{
    QAbstractScrollArea::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) {
        // The canvas font and the font height are refreshed first, since SettingsChanged derives
        // row heights from them.
        ApplyCanvasFont();
        SettingsChanged();
    }
}

void TQvCustomListBox::resizeEvent(QResizeEvent* Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    // The column width follows the widget's width, and the scroll ranges follow the viewport's
    // size.
    UpdateColumnWidth();
    UpdateScrollBars();
}

// ---- drawing

void TQvCustomListBox::InvalidateRect(const TRect& R)
{
    // R is in logical viewport coordinates.
    viewport()->update(QRect(R.Left, R.Top, R.Width(), R.Height()));
}

int TQvCustomListBox::ToDevice(int Value) const
{
    // Outside a paint the ratio is 1, so values pass through unchanged.
    return FPaintRatio == 1.0 ? Value : static_cast<int>(std::lround(Value * FPaintRatio));
}

void TQvCustomListBox::DrawItemMessage(int Index, TRect Rect, TOwnerDrawState State)
{
    TCanvas* c = Canvas();
    // The canvas font is scaled to the paint ratio, so text matches the device-pixel rects.
    CanvasFontFromWidget(c, this, FPaintRatio);
    c->Font.Color = clWindowText;
    c->Brush.Color = FColor;
    c->Brush.Style = bsSolid;
    if (Index >= 0 && (State & odSelected)) {
        // A selected item gets highlight colors while the list has focus or GraySelection is off.
        // Otherwise it gets the button face, and the text color changes only when it would match
        // the face.
        if (!FGraySelection || hasFocus()) {
            c->Brush.Color = clHighlight;
            c->Font.Color = clHighlightText;
        } else {
            c->Brush.Color = clBtnFace;
            if (ColorToRGB(c->Font.Color) == ColorToRGB(clBtnFace))
                c->Font.Color = clBtnText;
        }
    }
    // A negative index only fills the rect. Owner-drawn lists go through the virtual DrawItem, and
    // the others go through DrawItemWithoutEvent. The focus frame is drawn last, over the item.
    if (Index < 0)
        c->FillRect(Rect);
    else if (OwnerDrawn())
        DrawItem(Index, Rect, State);
    else
        DrawItemWithoutEvent(Index, Rect, State);
    if (State & odFocused)
        DrawFocusRect(c, Rect);
}

void TQvCustomListBox::DrawItemWithoutEvent(int Index, TRect Rect, TOwnerDrawState State)
{
    // The standard look: the default drawing, never the event.
    TDrawItemEvent event = std::move(FOnDrawItem);
    FOnDrawItem = nullptr;
    try {
        TQvCustomListBox::DrawItem(Index, Rect, State);
    } catch (...) {
        FOnDrawItem = std::move(event);
        throw;
    }
    FOnDrawItem = std::move(event);
}

void TQvCustomListBox::DrawItem(int Index, TRect Rect, TOwnerDrawState State)
{
    // A set draw event replaces the default drawing entirely.
    if (FOnDrawItem) {
        FOnDrawItem(this, Index, Rect, State);
        return;
    }
    TCanvas* c = Canvas();
    c->FillRect(Rect);
    // An index past the end only gets the fill.
    if (Index < ItemCount()) {
        const std::string& text = FList[Index].Text;
        // Text is centered vertically but never starts above the rect: a rect from 0 to 20 with a
        // text height of 14 gives y = 3.
        const int y = std::max(Rect.Top, (Rect.Top + Rect.Bottom - c->TextHeight("Wy")) / 2);
        // Right-to-left text ends 2 units from the right edge. The width of "x" is added back
        // because ListItemTextWidth counts it.
        const int x = RightToLeft() ? Rect.Right - ToDevice(2) - ListItemTextWidth(c, text, FTabWidth) +
                                          c->TextWidth("x")
                                    : Rect.Left + ToDevice(2);
        DefaultDrawText(x, y, text);
    }
}

void TQvCustomListBox::DefaultDrawText(int X, int Y, const std::string& Text)
{
    TCanvas* c = Canvas();
    const TBrushStyle style = c->Brush.Style;
    // A clear brush keeps the text from painting over the background that is already filled; the
    // caller's brush style is restored at the end.
    c->Brush.Style = bsClear;
    if (FTabWidth == 0 || Text.find('\t') == std::string::npos) {
        c->TextOut(X, Y, Text);
    } else {
        const int stop = ListTabStopPixels(c, FTabWidth);
        size_t start = 0;
        int x = X;
        for (;;) {
            const size_t tab = Text.find('\t', start);
            const std::string part = Text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
            c->TextOut(x, Y, part);
            x += c->TextWidth(part);
            if (tab == std::string::npos)
                break;
            // Stops are measured from X, so a segment ending 20 px in with a 14 px stop makes the
            // next segment start at X + 28.
            if (stop > 0)
                x = X + ((x - X) / stop + 1) * stop;
            start = tab + 1;
        }
    }
    c->Brush.Style = style;
}

void TQvCustomListBox::MeasureItem(int Index, int& Height)
{
    if (OnMeasureItem)
        OnMeasureItem(this, Index, Height);
}

void TQvCustomListBox::paintEvent(QPaintEvent*)
{
    // The buffer holds the screen's own pixels, so nothing is scaled (and
    // blurred) on the way: item rectangles, fonts and margins are taken to
    // device pixels while the paint runs.
    const double ratio = viewport()->devicePixelRatioF();
    FPaintRatio = ratio > 0 ? ratio : 1.0;
    // This guard resets the ratio and the canvas font when the paint ends, even on an exception,
    // so measuring outside a paint uses logical pixels.
    struct TRestore {
        TQvCustomListBox* L;
        ~TRestore()
        {
            L->FPaintRatio = 1.0;
            CanvasFontFromWidget(L->Canvas(), L);
        }
    } restore{this};
    const int w = std::max(1, viewport()->width()), h = std::max(1, viewport()->height());
    // The buffer is sized in device pixels, rounded up: a viewport 100 px wide at ratio 1.5 needs
    // 150.
    const int dw = std::max(1, static_cast<int>(std::ceil(w * FPaintRatio))),
              dh = std::max(1, static_cast<int>(std::ceil(h * FPaintRatio)));
    if (FBuffer.Width() != dw || FBuffer.Height() != dh)
        FBuffer.SetSize(dw, dh);
    TCanvas* c = Canvas();
    c->SetClipRegion(nullptr);
    c->Brush.Color = FColor;
    c->Brush.Style = bsSolid;
    c->FillRect(TRect{0, 0, dw, dh});
    for (int i = FTopIndex; i < ItemCount(); i++) {
        TRect r;
        LbGetItemRect(i, r);
        // The loop stops at the first rect that starts past the viewport, in logical coordinates,
        // before the rect is converted to device pixels.
        if (r.Top >= h || r.Left >= w)
            break;
        TOwnerDrawState state = 0;
        if (Selected(i))
            state |= odSelected;
        if (i == FItemIndex && hasFocus())
            state |= odFocused;
        if (!isEnabled())
            state |= odDisabled;
        DrawItemMessage(i, TRect{ToDevice(r.Left), ToDevice(r.Top), ToDevice(r.Right), ToDevice(r.Bottom)}, state);
    }
    QImage image = TBitmapToQImage(FBuffer);
    // The ratio tagged on the image makes QPainter draw it at logical size, one buffer pixel per
    // screen pixel.
    image.setDevicePixelRatio(FPaintRatio);
    QPainter p(viewport());
    p.drawImage(0, 0, image);
}

void TQvCustomListBox::PaintTo(TCanvas* Dest)
{
    // The whole widget is rendered at its own size with no device ratio; the buffer is resized,
    // and the next paint sizes it back.
    const int w = width(), h = height();
    if (FBuffer.Width() != w || FBuffer.Height() != h)
        FBuffer.SetSize(std::max(1, w), std::max(1, h));
    int y = 0;
    // Rows are stacked from the top item, each at least 1 px high, until the height is filled or
    // the last item is drawn.
    for (int i = FTopIndex; y < h; i++) {
        // The measure request, then the draw request of one item.
        int height = FItemHeight;
        if (CreateParams().Style & LBS_OWNERDRAWVARIABLE)
            MeasureItem(i, height);
        DrawItemMessage(i, TRect{0, y, w, y + height}, 0);
        y += std::max(1, height);
        if (i >= ItemCount() - 1)
            break;
    }
    Dest->CopyRect(TRect{0, 0, w, h}, Canvas(), TRect{0, 0, w, h});
}

}  // namespace qv
