// QV list boxes. TTextListBox is the framework's list box (a QListWidget)
// whose horizontal scroll range follows its widest item. TQvCustomListBox is
// a list box of its own: items kept by the control with an integer of data
// each, standard and owner-drawn (fixed and variable) styles, columns, tab
// stops, an automatic horizontal scroll range, a grey selection while the
// focus is elsewhere and dragging of the selected items. It paints every
// item through its framework canvas into a back buffer.
#pragma once

#include <QAbstractScrollArea>
#include <QListWidget>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Strings.h"
#include "platform/gui/Colors.h"
#include "platform/gui/Graphics.h"

class QMimeData;

namespace qv {

class TQvCustomListBox;

// The width an item counts with in the scroll range: its text followed by
// "x"; with TabWidth above 0 (dialog units of a quarter "0") the low 16 bits
// of its extent with tabs expanded to multiples of one tab stop.
int32_t ListItemTextWidth(TCanvas* Canvas, const std::string& Text, int TabWidth);
// The pixels of one tab stop: round(width of "0" x TabWidth x 0.25).
int32_t ListTabStopPixels(TCanvas* Canvas, int TabWidth);

// The framework's list box with a horizontal scroll range as wide as its
// widest item.
class TTextListBox : public QListWidget, public TObject {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TTextListBox")
    Q_PROPERTY(QStringList Items READ ItemsQ WRITE SetItemsQ)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
    Q_PROPERTY(bool ExtendedSelect READ ExtendedSelect WRITE SetExtendedSelect)
    Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
    Q_PROPERTY(int TabWidth READ TabWidth WRITE SetTabWidth)

public:
    explicit TTextListBox(QWidget* Parent = nullptr);
    ~TTextListBox() override;

    QStringList ItemsQ() const;
    void SetItemsQ(const QStringList& Value);
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool Value);
    bool ExtendedSelect() const { return FExtendedSelect; }
    void SetExtendedSelect(bool Value);
    bool Sorted() const { return isSortingEnabled(); }
    void SetSorted(bool Value);
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int Value);

    // The widest item width in pixels, which is the horizontal scroll range.
    int MaxWidth() const { return FMaxWidth; }
    int GetItemWidth(int Index);

protected:
    void changeEvent(QEvent* Event) override;
    void updateGeometries() override;

private:
    void RecalcExtent();
    void SetExtent();
    void ApplySelectionMode();
    TBitmap FMeasure;
    int FMaxWidth = 0;
    int FTabWidth = 0;
    bool FMultiSelect = false;
    bool FExtendedSelect = true;
    bool FRemovingWidest = false;
};

// The item list of a TQvCustomListBox: keeps no strings, every operation goes
// to the list box. Index errors raise EStringListError "List index out of
// bounds (n)"; a failed insertion EOutOfResources "Unable to insert a line".
class TQvListBoxStrings : public TObject {
public:
    explicit TQvListBoxStrings(TQvCustomListBox* ListBox) : FListBox(ListBox) {}

    TQvCustomListBox* ListBox() const { return FListBox; }
    int Count() const;
    std::string Strings(int Index) const;
    void SetString(int Index, const std::string& S);
    intptr_t Objects(int Index) const;
    void PutObject(int Index, intptr_t Object);
    int Add(const std::string& S);
    int AddObject(const std::string& S, intptr_t Object);
    void Insert(int Index, const std::string& S);
    void Delete(int Index);
    void Clear();
    // Items travel with their data (a check list's states included).
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);
    int IndexOf(const std::string& S) const;
    // Lines closed by line breaks, as the framework's string list.
    std::string Text() const;
    void SetText(const std::string& Value);
    // Repaints once at the end of the outermost update.
    void BeginUpdate();
    void EndUpdate();

private:
    TQvCustomListBox* FListBox;
    int FUpdateCount = 0;
};

class TQvCustomListBox : public QAbstractScrollArea, public TObject {
    Q_OBJECT
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)

public:
    enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual, lbVirtualOwnerDraw };
    Q_ENUM(TListBoxStyle)
    enum TBorderStyle { bsNone, bsSingle };
    Q_ENUM(TBorderStyle)
    enum TDragMode { dmManual, dmAutomatic };
    Q_ENUM(TDragMode)
    enum TOwnerDrawStateFlag { odSelected = 0x1, odGrayed = 0x2, odDisabled = 0x4, odChecked = 0x8, odFocused = 0x10 };
    using TOwnerDrawState = int;

    using TNotifyEvent = std::function<void(TObject* Sender)>;
    using TDrawItemEvent = std::function<void(TObject* Control, int Index, TRect Rect, TOwnerDrawState State)>;
    using TMeasureItemEvent = std::function<void(TObject* Control, int Index, int& Height)>;
    using TGetItemWidthEvent = std::function<void(TObject* Control, int Index, int& Width)>;
    // The drag carries the selected items; the default runs a Qt drag.
    using TDragRunner = std::function<void(TQvCustomListBox* Sender, QMimeData* Data)>;

    // The window's style bits for the settings (the list box style table).
    struct TCreateParams {
        uint32_t Style = 0;
        uint32_t ExStyle = 0;
    };
    static constexpr uint32_t LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_MULTIPLESEL = 0x8, LBS_OWNERDRAWFIXED = 0x10,
                              LBS_OWNERDRAWVARIABLE = 0x20, LBS_HASSTRINGS = 0x40, LBS_USETABSTOPS = 0x80,
                              LBS_NOINTEGRALHEIGHT = 0x100, LBS_MULTICOLUMN = 0x200, LBS_EXTENDEDSEL = 0x800,
                              WS_BORDER = 0x800000, WS_VSCROLL = 0x200000, WS_HSCROLL = 0x100000,
                              WS_EX_CLIENTEDGE = 0x200;

    explicit TQvCustomListBox(QWidget* Parent = nullptr);
    ~TQvCustomListBox() override;

    TQvListBoxStrings* Items() const { return FItems.get(); }
    virtual void SetItems(const TQvListBoxStrings& Value);
    void SetItems(const TStringList& Value);
    void Clear() { FItems->Clear(); }

    bool AutoScroll() const { return FAutoScroll && FColumns == 0; }
    void SetAutoScroll(bool Value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    int Columns() const { return FColumns; }
    void SetColumns(int Value);
    bool ExtendedSelect() const { return FExtendedSelect; }
    void SetExtendedSelect(bool Value);
    bool GraySelection() const { return FGraySelection; }
    void SetGraySelection(bool Value);
    bool IntegralHeight() const { return FIntegralHeight; }
    void SetIntegralHeight(bool Value);
    int ItemHeight() const { return GetItemHeight(); }
    void SetItemHeight(int Value);
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool Value);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    TListBoxStyle Style() const { return FStyle; }
    void SetStyle(TListBoxStyle Value);
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool TabStop() const;
    void SetTabStop(bool Value);
    TDragMode DragMode() const { return FDragMode; }
    void SetDragMode(TDragMode Value) { FDragMode = Value; }
    bool RightToLeft() const { return layoutDirection() == Qt::RightToLeft; }

    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int Value);
    int TopIndex() const { return FTopIndex; }
    void SetTopIndex(int Value);
    // -1 for a single-selection list.
    int SelCount() const;
    bool Selected(int Index) const;
    void SetSelected(int Index, bool Value);
    // The canvas items are drawn and measured on (the back buffer's).
    TCanvas* Canvas();
    // The back buffer of the last paint, in the screen's device pixels: at a
    // device pixel ratio f it is the viewport's size times f, and DrawItem
    // and OnDrawItem get the item's rectangle and the canvas's font in those
    // pixels (see ToDevice).
    const TBitmap& BackBuffer() const { return FBuffer; }
    // A length or position in the pixels being painted: times the device
    // pixel ratio, rounded, while a paint runs; as it is otherwise.
    int ToDevice(int Value) const;

    int ItemAtPos(QPoint Pos, bool Existing);
    TRect ItemRect(int Index);
    // The horizontal scroll range in pixels (0 unless AutoScroll).
    int HorizontalExtent() const { return FHorizontalExtent; }
    int ColumnWidth() const { return FColumnWidth; }
    // Paints the items from the top index down into Dest as the list box
    // paints into a given device context (printing, copying).
    void PaintTo(TCanvas* Dest);
    TCreateParams CreateParamsStyle() const;
    // Dragging: true from the start of a drag to its end.
    bool Dragging() const { return FDragging; }
    void BeginDrag(bool Immediate);

    TDrawItemEvent OnDrawItem() const { return FOnDrawItem; }
    void SetOnDrawItem(TDrawItemEvent Value);
    TMeasureItemEvent OnMeasureItem;
    TGetItemWidthEvent OnGetItemWidth() const { return FOnGetItemWidth; }
    void SetOnGetItemWidth(TGetItemWidthEvent Value);
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnStartDrag;
    std::function<void(TObject* Sender, bool Dropped)> OnEndDrag;
    TDragRunner DragRunner;

    // The window's list: text, item data, add, insert, delete and reset.
    int ItemCount() const { return static_cast<int>(FList.size()); }
    std::string ItemText(int Index) const;
    virtual intptr_t GetItemData(int Index);
    virtual void SetItemData(int Index, intptr_t Data);

protected:
    friend class TQvListBoxStrings;
    virtual TCreateParams CreateParams() const;
    virtual int GetItemHeight() const;
    virtual int GetItemWidth(int Index);
    virtual void DrawItem(int Index, TRect Rect, TOwnerDrawState State);
    virtual void MeasureItem(int Index, int& Height);
    virtual void ResetContent();
    virtual void DeleteString(int Index);
    virtual void KeyPress(QChar& Key);
    virtual void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint Pos);
    virtual void Click();
    virtual void DblClick();
    virtual void DragCanceled();
    // The owner-draw step of one item: colours by state, then DrawItem.
    virtual void DrawItemMessage(int Index, TRect Rect, TOwnerDrawState State);
    // The default drawing of an item with OnDrawItem left out.
    void DrawItemWithoutEvent(int Index, TRect Rect, TOwnerDrawState State);
    int ItemHeightValue() const { return FItemHeight; }
    // The window's height of item 0.
    int WindowItemHeight() const { return RowHeight(0); }
    // Draws the text as the default drawing does.
    void DefaultDrawText(int X, int Y, const std::string& Text);
    // After the settings of the window changed (the window's re-creation).
    virtual void SettingsChanged();
    // The window's list messages.
    int LbAddString(const std::string& S);
    int LbInsertString(int Index, const std::string& S);
    intptr_t LbGetItemData(int Index) const;
    void LbSetItemData(int Index, intptr_t Data);
    void LbDeleteString(int Index);
    void LbResetContent();
    void LbSetItemHeight(int Index, int Height);
    bool LbGetItemRect(int Index, TRect& R);
    void ApplyCanvasFont();
    void InvalidateRect(const TRect& R);
    void RecalcExtent();
    void ScrollToLeft();

    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;

    TColor FColor = clWindow;

private:
    struct TItem {
        std::string Text;
        intptr_t Data = 0;
        bool Selected = false;
        int Height = 16;
    };
    bool OwnerDrawn() const;
    int RowHeight(int Index) const;
    int RowsPerColumn() const;
    void InsertItem(int Index, const std::string& S);
    void SetExtent();
    void UpdateScrollBars();
    void UpdateColumnWidth();
    void ApplyBorder();
    // The selection press of the list: selects by the modifiers.
    void SelectPress(int Index, Qt::KeyboardModifiers Shift);
    void MoveCaret(int Index, Qt::KeyboardModifiers Shift);
    void SelectRange(int From, int To, bool Clear);
    void SetCaretAndNotify(int Index, bool Changed);
    void EnsureVisible(int Index);
    void StartDragging();

    std::unique_ptr<TQvListBoxStrings> FItems;
    std::vector<TItem> FList;
    TBitmap FBuffer;
    double FPaintRatio = 1.0;
    TBorderStyle FBorderStyle = bsSingle;
    int FColumns = 0;
    int FColumnWidth = 0;
    int FItemHeight = 16;
    TListBoxStyle FStyle = lbStandard;
    bool FIntegralHeight = false;
    bool FMultiSelect = false;
    bool FSorted = false;
    bool FExtendedSelect = true;
    int FTabWidth = 0;
    bool FAutoScroll = false;
    bool FGraySelection = false;
    int FMaxWidth = 0;
    int FHorizontalExtent = 0;
    int FHScroll = 0;
    int FItemIndex = -1;
    int FAnchor = -1;
    int FTopIndex = 0;
    int FFontHeight = 16;   // the text height of the font
    int FFixedHeight = 16;  // the window's item height (fixed styles)
    TDragMode FDragMode = dmManual;
    bool FDragPending = false;
    bool FDragging = false;
    bool FTracking = false;
    QPoint FDragStart;
    QPoint FCursorPos;  // the mouse's last position in the list
    TDrawItemEvent FOnDrawItem;
    TGetItemWidthEvent FOnGetItemWidth;
};

}  // namespace qv
