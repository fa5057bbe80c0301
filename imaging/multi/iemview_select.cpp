// Selection (single and multiple), the mouse and the keyboard.
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

#include "imaging/multi/iemview.h"
#include "imaging/pixel/ievirtualimagelist.h"

// Keeps the selection of the multi-image view and turns mouse, drag and key input into selection
// changes. FMultiSelectedImages holds the selected indices in the order they were added, and
// FSelectedItem holds the current one. SetSelectedItemNU is the core step used by the setters,
// range selection and seeking; the NU variants leave repainting to their callers, which call
// UpdateEx. AddingToSelection and KeepOnReselect steer that step and are set around single steps,
// then restored. Select and deselect callbacks fire only while FUserAction is set, and the input
// handlers run their work inside AsUserAction.
bool TVivezUzMView::IsSelected(int32_t Index) const
{
    return std::find(FMultiSelectedImages.begin(), FMultiSelectedImages.end(), Index) != FMultiSelectedImages.end();
}

// Any N outside 0..count-1 answers -1.
int32_t TVivezUzMView::GetMultiSelectedImages(int32_t N) const
{
    return N >= 0 && N < MultiSelectedImagesCount() ? FMultiSelectedImages[N] : -1;
}

// After sorting, the last entry is the highest index rather than the last one added, and
// EndSelectImages takes that entry as the current item.
void TVivezUzMView::MultiSelectSortList()
{
    std::sort(FMultiSelectedImages.begin(), FMultiSelectedImages.end());
}

void TVivezUzMView::DoImageSelect(int32_t idx)
{
    if (FUserAction && OnImageSelect)
        OnImageSelect(this, idx);
}

void TVivezUzMView::DoImageDeselect(int32_t idx)
{
    if (FUserAction && !FDestroying && OnImageDeselect)
        OnImageDeselect(this, idx);
}

// FSelectionChanged is cleared first, so after an early return it tells the caller that nothing
// changed. The mouse release relies on this flag.
void TVivezUzMView::SetSelectedItemNU(int32_t Value)
{
    FSelectionChanged = false;
    if (Playing() || Value < 0 || Value >= GetImageCount())
        return;
    if (FSelectedItem >= 0)
        ForgetLentBitmap(true);
    if (FEnableMultiSelect) {
        if (!AddingToSelection) {
            // The list is moved out before the callbacks run, so each deselect callback already
            // sees an empty selection. clear() leaves the moved-from vector in a known empty
            // state.
            const std::vector<int32_t> old = std::move(FMultiSelectedImages);
            FMultiSelectedImages.clear();
            for (int32_t i : old)
                DoImageDeselect(i);
        } else if (!FBatchSelecting && IsSelected(Value)) {
            // IsSelected has just confirmed that Value is present, so find does not return end()
            // here.
            FMultiSelectedImages.erase(
                std::find(FMultiSelectedImages.begin(), FMultiSelectedImages.end(), Value));
            DoImageDeselect(Value);
            // Without KeepOnReselect, adding an item that is already selected toggles it off and
            // leaves no current item. With KeepOnReselect it falls through and is appended again
            // at the end, so it becomes the last one added.
            if (!KeepOnReselect) {
                FSelectionChanged = true;
                FSelectedItem = -1;
                return;
            }
        }
        FMultiSelectedImages.push_back(Value);
    }
    // While batching, no current item is set and no select callback fires; EndSelectImages chooses
    // the current item afterwards.
    if (FBatchSelecting) {
        FSelectedItem = -1;
    } else {
        FSelectedItem = Value;
        FSelectedBitmap = nullptr;
        CallBitmapChangeEvents();
        DoImageSelect(Value);
    }
    FSelectionChanged = true;
}

void TVivezUzMView::SetSelectedItem(int32_t Value)
{
    // Re-selecting the current item is ignored unless items are being added, because adding an
    // item that is already selected toggles it.
    if (Playing() || Value < 0 || Value >= GetImageCount() || (Value == FSelectedItem && !AddingToSelection))
        return;
    SetSelectedItemNU(Value);
    if (!FBatchSelecting)
        UpdateEx(false);
}

void TVivezUzMView::DeselectNU()
{
    ForgetLentBitmap(true);
    if (FEnableMultiSelect) {
        const std::vector<int32_t> old = std::move(FMultiSelectedImages);
        FMultiSelectedImages.clear();
        for (int32_t i : old)
            DoImageDeselect(i);
    } else if (FSelectedItem >= 0) {
        DoImageDeselect(FSelectedItem);
    }
    // Also empties the list in single-select mode.
    FMultiSelectedImages.clear();
    FSelectedItem = -1;
}

void TVivezUzMView::Deselect()
{
    DeselectNU();
    UpdateEx(false);
}

// Removes one index from the current item and from the list. UpdateEx runs even when the index is
// out of range.
void TVivezUzMView::UnSelectImage(int32_t Index)
{
    if (Index >= 0 && Index < GetImageCount()) {
        if (Index == FSelectedItem) {
            ForgetLentBitmap(true);
            ClearImageCache(Index);
            FSelectedItem = -1;
        }
        auto it = std::find(FMultiSelectedImages.begin(), FMultiSelectedImages.end(), Index);
        if (it != FMultiSelectedImages.end())
            FMultiSelectedImages.erase(it);
        DoImageDeselect(Index);
    }
    UpdateEx(false);
}

// Begin and End bracket a batch. Between them, SetSelectedItem appends without repainting and
// without select callbacks.
void TVivezUzMView::BeginSelectImages()
{
    DeselectNU();
    FBatchSelecting = true;
    AddingToSelection = true;
}

void TVivezUzMView::EndSelectImages()
{
    FBatchSelecting = false;
    AddingToSelection = false;
    if (!FMultiSelectedImages.empty()) {
        // With an empty list, FSelectedItem stays -1 from DeselectNU.
        FSelectedItem = FMultiSelectedImages.back();
        FSelectedBitmap = nullptr;
    }
    CallBitmapChangeEvents();
    UpdateEx(false);
}

// Indices up to count-2 are pushed directly, with no callbacks. The last index then goes through
// SetSelectedItemNU, so it becomes current and fires one select callback. For count 5 the list
// ends as [0,1,2,3,4] with 4 current. For count 0 the final call receives -1 and returns at once.
void TVivezUzMView::SelectAll()
{
    if (!FEnableMultiSelect)
        return;
    DeselectNU();
    const bool old = AddingToSelection;
    AddingToSelection = true;
    for (int32_t i = 0; i < GetImageCount() - 1; ++i)
        FMultiSelectedImages.push_back(i);
    SetSelectedItemNU(GetImageCount() - 1);
    AddingToSelection = old;
    UpdateEx(false);
}

// Ctrl or Shift forces adding for this call only. The return value is the flag as it was before
// the call, not whether anything was selected.
bool TVivezUzMView::SelectAtPos(int32_t X, int32_t Y, Qt::KeyboardModifiers Shift)
{
    const bool saved = AddingToSelection;
    if (Shift & (Qt::ControlModifier | Qt::ShiftModifier))
        AddingToSelection = true;
    const int32_t i = ImageAtPos(X, Y);
    if (i >= 0) {
        const int32_t s = FSelectedItem;
        if ((Shift & Qt::ShiftModifier) && (i != s || (AddingToSelection && FEnableMultiSelect))) {
            // Region mode selects the rectangle of grid rows and columns between the current and
            // the clicked item. With no current item the corner is row 0, column 0.
            if (MultiSelectionOptions & IEMBit(iemoRegion)) {
                const int32_t sRow = s >= 0 ? FImageInfo[s]->GridRow : 0;
                const int32_t sCol = s >= 0 ? FImageInfo[s]->GridCol : 0;
                const TIEImageInfo& ii = *FImageInfo[i];
                for (int32_t r = std::min(sRow, ii.GridRow); r <= std::max(sRow, ii.GridRow); ++r)
                    for (int32_t c = std::min(sCol, ii.GridCol); c <= std::max(sCol, ii.GridCol); ++c) {
                        const int32_t k = ImageAtGridPos(r, c);
                        // Items already selected are skipped because adding them again would
                        // toggle them off. Both ends are left out here, and i is selected last.
                        if (k != s && k != i && !IsSelected(k))
                            SetSelectedItemNU(k);
                    }
            } else if (i != s) {
                const int32_t step = i > s ? 1 : -1;
                for (int32_t k = s + step; k != i; k += step)
                    if (!IsSelected(k))
                        SetSelectedItemNU(k);
            }
        }
        // The clicked item goes last so that it becomes FSelectedItem.
        SetSelectedItemNU(i);
        if (FVisibleSelection)
            UpdateEx(false);
        CallBitmapChangeEvents();
    }
    AddingToSelection = saved;
    // The restore makes the forced adding above last only for this call.
    return saved;
}

void TVivezUzMView::SelectSeek(TIESeek Seek)
{
    const int32_t count = GetImageCount();
    if (count == 0)
        return;
    const int32_t gw = ActualGridWidth();
    // A page is the grid width times the number of whole rows that fit. With gw 4, a client 620
    // high, a border of 10 and a pitch of 150, (620-10)/150 = 4 rows, so a page is 16 items.
    const int32_t page = gw * ((GetClientHeight() - FVertBorder) / IEMPitch(FThumbHeight, FVertBorder));
    const int32_t s = FSelectedItem;
    // info reads FSelectedItem when it is called, so after SetSelectedItem it describes the new
    // item. The callers check FSelectedItem >= 0 first.
    auto info = [this] { return FImageInfo[FSelectedItem].get(); };
    auto full = [this] { return GetImageVisibility(FSelectedItem) == 2; };
    // back brings the item's top edge plus border to the top of the view and moves X only if that
    // still leaves it partly hidden. forward does the same for the bottom and right edges.
    auto back = [&] {
        if (full())
            return;
        SetViewY(info()->Top - FVertBorder);
        if (!full())
            SetViewX(info()->Left - FHorizBorder);
    };
    auto forward = [&] {
        if (full())
            return;
        SetViewY(info()->Top + FThumbHeight + FVertBorder - GetClientHeight());
        if (!full())
            SetViewX(info()->Left + FThumbWidth + FHorizBorder - GetClientWidth());
    };
    switch (Seek) {
    case iskLeft:
        if (s < 0)
            return;
        // At index 0 this asks for -1, which SetSelectedItem ignores, and the view then only
        // scrolls to keep item 0 in sight.
        SetSelectedItem(s - 1);
        if (FSelectedItem >= 0 && !full())
            SetViewXY(info()->Left - FHorizBorder, info()->Top - FVertBorder);
        break;
    case iskRight:
        // With no current item, s + 1 selects item 0. Past the last item the request is ignored.
        SetSelectedItem(s + 1);
        if (FSelectedItem >= 0 && !full())
            SetViewXY(info()->Left + FThumbWidth + FHorizBorder - GetClientWidth(),
                      info()->Top + FThumbHeight + FVertBorder - GetClientHeight());
        break;
    case iskUp:
        if (s < 0)
            return;
        // With FGridWidth 0 the step is one item; otherwise it is one grid row, clamped at 0.
        SetSelectedItem(FGridWidth == 0 ? s - 1 : std::max(s - gw, 0));
        if (FSelectedItem >= 0)
            back();
        break;
    case iskDown:
        SetSelectedItem(FGridWidth == 0 ? s + 1 : std::min(s + gw, count - 1));
        if (FSelectedItem >= 0)
            forward();
        break;
    case iskFirst:
        SetSelectedItem(0);
        if (FSelectedItem >= 0 && !full())
            SetViewXY(0, 0);
        break;
    case iskLast:
        SetSelectedItem(count - 1);
        if (FSelectedItem >= 0)
            forward();
        break;
    case iskPagDown:
        SetSelectedItem(std::min(s + page, count - 1));
        if (FSelectedItem >= 0)
            forward();
        break;
    case iskPagUp:
        if (s < 0)
            return;
        SetSelectedItem(std::max(s - page, 0));
        if (FSelectedItem >= 0)
            back();
        break;
    }
}

// -------------------------------------------------------------------- mouse

void TVivezUzMView::ShiftRangeFromAnchor(int32_t X, int32_t Y, int32_t Anchor)
{
    // Rebuilds the whole selection as the range from Anchor to the point. The anchor is first made
    // the only selected item, and SelectAtPos with Shift then adds the range.
    const bool savedAdding = AddingToSelection, savedKeep = KeepOnReselect;
    // The range is rebuilt from the anchor: both flags are set for the step
    // and restored after it.
    AddingToSelection = false;
    KeepOnReselect = true;
    DeselectNU();
    // When there is no anchor (-1), the range starts at item 0.
    SetSelectedItemNU(Anchor >= 0 ? Anchor : 0);
    AddingToSelection = savedAdding;
    SelectAtPos(X, Y, Qt::ShiftModifier);
    KeepOnReselect = savedKeep;
    // Tells the release not to select a second time in select-on-mouse-up mode.
    FRangeSelected = true;
}

void TVivezUzMView::mousePressEvent(QMouseEvent* Event)
{
    TIEView::mousePressEvent(Event);
    AsUserAction([&] {
        // The flag is set by mouseDoubleClickEvent and cleared here, so the press after it acts
        // normally.
        if (FDoubleClicked) {
            FDoubleClicked = false;
            return;
        }
        if (focusPolicy() != Qt::NoFocus)
            setFocus(Qt::MouseFocusReason);
        const QPoint p = ToDevice(Event->position());
        // The press point and the view origin are the fixed reference for scrolling by dragging in
        // move and release.
        FPressPoint = p;
        FPressViewX = FViewX;
        FPressViewY = FViewY;
        FPressedImage = ImageAtPos(p.x(), p.y());
        FLastDragged = FPressedImage;
        FRangeSelected = false;
        FPressedInside = true;
        FSelectionChanged = false;
        // In select-on-mouse-up mode, for buttons other than left, or when mouse selection is off,
        // the press only records its state.
        if ((MultiSelectionOptions & IEMBit(iemoSelectOnMouseUp)) || Event->button() != Qt::LeftButton ||
            !(MouseInteract & IEMBit(mmiSelect)))
            return;
        if (Event->modifiers() & Qt::ShiftModifier) {
            ShiftRangeFromAnchor(p.x(), p.y(), FAnchor);
        } else if (FPressedImage >= 0 && IsSelected(FPressedImage)) {
            FAnchor = FPressedImage;
        } else {
            FAnchor = FPressedImage;
            SelectAtPos(p.x(), p.y(), Event->modifiers());
        }
    });
}

void TVivezUzMView::mouseMoveEvent(QMouseEvent* Event)
{
    TIEView::mouseMoveEvent(Event);
    if (!(Event->buttons() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)) || !FPressedInside)
        return;
    // The drag starts once the Manhattan distance from the drag start reaches the threshold in
    // device pixels. For example, with a threshold of 10, a move of (6,5) gives 11 and starts it.
    if (FDragArmed && (ToDevice(Event->position()) - FDragStart).manhattanLength() >= ToDevice(FDragThreshold)) {
        RunDrag();
        return;
    }
    AsUserAction([&] {
        const QPoint p = ToDevice(Event->position());
        if ((MouseInteract & IEMBit(mmiSelect)) && FEnableMultiSelect) {
            const int32_t i = ImageAtPos(p.x(), p.y());
            // The range is rebuilt only when the pointer reaches a different item, not on every
            // move within one item. The range is anchored at the pressed image.
            if (i >= 0 && i != FLastDragged) {
                FLastDragged = i;
                ShiftRangeFromAnchor(p.x(), p.y(), FPressedImage);
            }
        }
        if (MouseInteract & IEMBit(mmiScroll)) {
            // The view moves against the pointer: with the view X at 100 at the press and the
            // pointer moved from 50 to 30, the view X becomes 120.
            SetViewXY(FPressViewX + FPressPoint.x() - p.x(), FPressViewY + FPressPoint.y() - p.y());
            ViewChange(0);
        }
    });
}

void TVivezUzMView::mouseReleaseEvent(QMouseEvent* Event)
{
    TIEView::mouseReleaseEvent(Event);
    AsUserAction([&] {
        if (!FPressedInside)
            return;
        FPressedInside = false;
        if (FDragArmed) {
            // Released before the drag began: it ends without a drop.
            FDragArmed = false;
            FDraggingImages = false;
            return;
        }
        if (FDraggingImages || Playing() || Event->button() != Qt::LeftButton)
            return;
        const QPoint p = ToDevice(Event->position());
        // In select-on-mouse-up mode the selection happens here unless a drag range was already
        // built. Otherwise the release selects only when the press changed nothing, as after
        // pressing an already selected item.
        if (MultiSelectionOptions & IEMBit(iemoSelectOnMouseUp)) {
            if (!FRangeSelected && (MouseInteract & IEMBit(mmiSelect)))
                SelectAtPos(p.x(), p.y(), Event->modifiers());
        } else if (!FSelectionChanged) {
            SelectAtPos(p.x(), p.y(), Event->modifiers());
        }
        if (MouseInteract & IEMBit(mmiScroll))
            SetViewXY(FPressViewX + FPressPoint.x() - p.x(), FPressViewY + FPressPoint.y() - p.y());
    });
}

bool TVivezUzMView::IEBeginDrag(bool Immediate, int32_t Threshold)
{
    FDraggingImages = true;
    // A negative threshold takes the platform's start-drag distance.
    FDragThreshold = Threshold < 0 ? QApplication::startDragDistance() : Threshold;
    FDragStart = FPressedInside ? FPressPoint : ToDevice(QPointF(viewport()->mapFromGlobal(QCursor::pos())));
    FDragArmed = true;
    // The drag runs its own event loop: it starts after the caller's handler
    // has returned, or when the mouse has moved by the threshold.
    if (Immediate || FDragThreshold == 0)
        QMetaObject::invokeMethod(this, [this] { RunDrag(); }, Qt::QueuedConnection);
    // On a hidden view the drag is neither started nor armed and false is returned. A queued
    // RunDrag then finds FDragArmed false and does nothing.
    FDraggingImages = isVisible();
    FDragArmed = FDragArmed && FDraggingImages;
    return FDraggingImages;
}

void TVivezUzMView::IEEndDrag()
{
    // Clearing the flag also makes a RunDrag that is still queued do nothing.
    FDragArmed = false;
    // Qt cannot force a drop on the target under the mouse: a running drag is cancelled.
    if (FDrag)
        QDrag::cancel();
    FDraggingImages = false;
}

void TVivezUzMView::RunDrag()
{
    // Guards against a drag that is not armed and against a second drag while one is running.
    if (!FDragArmed || FDrag)
        return;
    FDragArmed = false;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    // The dragged images' indices; a target in this program reads the view
    // itself through the drop event's source.
    QByteArray list;
    // The indices are separated by spaces and trimmed: the selection [3,7] gives "3 7" and a
    // single selection of 5 gives "5". With no selection the data is empty.
    if (FEnableMultiSelect && !FMultiSelectedImages.empty()) {
        for (const int32_t i : FMultiSelectedImages)
            list += QByteArray::number(i) + ' ';
    } else if (FSelectedItem >= 0) {
        list = QByteArray::number(FSelectedItem);
    }
    mime->setData(QStringLiteral("application/x-dolmarin-mview-images"), list.trimmed());
    drag->setMimeData(mime);
    FDrag = drag;
    // exec runs a nested event loop in which the view can be destroyed. The QPointer then reads
    // null and no member is touched.
    const QPointer<TVivezUzMView> self(this);
    drag->exec(Qt::CopyAction | Qt::MoveAction);
    if (!self)
        return;
    FDrag = nullptr;
    FDraggingImages = false;
    drag->deleteLater();
}

void TVivezUzMView::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // The press of a double click changes nothing.
    FDoubleClicked = true;
    // The forwarded press still reaches the base class. Only this view's own handling is skipped.
    mousePressEvent(Event);
}

// ----------------------------------------------------------------- keyboard

static bool IsSeekKey(int Key)
{
    // These are the eight keys that keyPressEvent maps to seeks. event uses the same test, so the
    // shortcut override and the key press agree.
    switch (Key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: return true;
    default: return false;
    }
}

bool TVivezUzMView::event(QEvent* Event)
{
    // The page, home, end and arrow keys belong to the view, not to a
    // dialog's navigation or shortcuts.
    if (Event->type() == QEvent::ShortcutOverride && IsSeekKey(static_cast<QKeyEvent*>(Event)->key())) {
        Event->accept();
        return true;
    }
    const bool handled = TIEView::event(Event);
    // On a screen of another scale the client counts other device pixels.
    if (Event->type() == QEvent::ScreenChangeInternal)
        UpdateEx(false);
    return handled;
}

void TVivezUzMView::keyPressEvent(QKeyEvent* Event)
{
    if (!IsSeekKey(Event->key())) {
        TIEView::keyPressEvent(Event);
        return;
    }
    // Seek keys are accepted even when ignored (while playing, or when key selection is off), so
    // they are not passed on.
    Event->accept();
    if (Playing() || !(KeyInteract & IEMBit(mkiMoveSelected)))
        return;
    AsUserAction([&] {
        const bool savedAdding = AddingToSelection, savedKeep = KeepOnReselect;
        // With Shift or Ctrl in multi-select mode, each step adds to the selection, and reaching
        // an item that is already selected keeps it instead of toggling it off.
        if (FEnableMultiSelect && (Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
            AddingToSelection = KeepOnReselect = true;
        // Only seek keys get here, so the initial value is always replaced by the switch.
        TIESeek seek = iskFirst;
        switch (Event->key()) {
        case Qt::Key_PageUp: seek = iskPagUp; break;
        case Qt::Key_PageDown: seek = iskPagDown; break;
        case Qt::Key_End: seek = iskLast; break;
        case Qt::Key_Home: seek = iskFirst; break;
        case Qt::Key_Left: seek = iskLeft; break;
        case Qt::Key_Up: seek = iskUp; break;
        case Qt::Key_Right: seek = iskRight; break;
        case Qt::Key_Down: seek = iskDown; break;
        default: break;
        }
        SelectSeek(seek);
        ViewChange(0);
        // The flags are restored before the repaint, so the next input starts from the caller's
        // settings.
        AddingToSelection = savedAdding;
        KeepOnReselect = savedKeep;
        UpdateEx(false);
    });
}

void TVivezUzMView::focusInEvent(QFocusEvent* Event)
{
    TIEView::focusInEvent(Event);
    // The whole viewport is scheduled for repaint on focus gain and on focus loss.
    viewport()->update();
}

void TVivezUzMView::focusOutEvent(QFocusEvent* Event)
{
    TIEView::focusOutEvent(Event);
    viewport()->update();
}
