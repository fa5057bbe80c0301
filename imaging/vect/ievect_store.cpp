// The vector view's object store: the object array with its dead slots, the
// drawing order, the selection, the shared picture pool, the new-object
// template, the field accessors and copying between views.
#include <algorithm>
#include <cstring>

#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/proc/vivezuzproc_analysis.h"
#include "imaging/vect/ievect.h"
#include "platform/base/Numbers.h"

namespace {

// Arrays grow in steps of 512 elements, reallocated to count + 522 so that
// at least ten elements stay free above the count.
template <class V>
void GrowForAppend(V& v)
{
    // Capacity is reserved only when the size is a multiple of 512, including 0. An append at 512
    // elements therefore reserves room for 1034.
    if (v.size() % 512 == 0)
        v.reserve(v.size() + 522);
}

bool IsLineLike(TIEVObjectKind k)
{
    // For these kinds the two corners are endpoints whose order matters, so AddVObject does not
    // normalize them.
    return k == iekLINE || k == iekRULER || k == iekPOLYLINE || k == iekLINELABEL;
}

bool HasPoolPicture(const TIEVObject& o)
{
    // These are the objects that may hold a pool index: pictures, and memos marked as carrying a
    // picture.
    return o.Kind == iekBITMAP || (o.Kind == iekMEMO && o.MemoHasBitmap);
}

// Sorts the corners so (x1, y1) is the top-left. For example, (10,5)-(2,8) becomes (2,5)-(10,8).
void Normalize(TIEVObject& o)
{
    if (o.x1 > o.x2)
        std::swap(o.x1, o.x2);
    if (o.y1 > o.y2)
        std::swap(o.y1, o.y2);
}

}  // namespace

// ------------------------------------------------------------- handles

TIEVObject* TVivezUzVect::GetObj(int hobj)
{
    // Forwards to the const overload, so both overloads keep the same handle rules.
    return const_cast<TIEVObject*>(static_cast<const TVivezUzVect*>(this)->GetObj(hobj));
}

// Handle rules: -1 is the new-object template, -2 is the highest slot, and any other handle must
// index a live slot. Dead or out-of-range handles give null.
const TIEVObject* TVivezUzVect::GetObj(int hobj) const
{
    if (hobj == -1)
        return &FTemplate;
    // The highest slot can be a dead one left by an earlier removal, and then the result is null.
    // With no objects, -2 becomes -1 after the template check, so it also yields null rather than
    // the template.
    if (hobj == -2)
        hobj = ObjCount() - 1;
    if (hobj < 0 || hobj >= ObjCount() || !FObjLive[static_cast<size_t>(hobj)])
        return nullptr;
    return &FObjArray[static_cast<size_t>(hobj)];
}

// Every setter looks its object up through here, so setters accept the template -1 as well as live
// handles.
TIEVObject* TVivezUzVect::ObjForSet(int hobj)
{
    return GetObj(hobj);
}

// Template edits change no drawn object, so they skip the redraw.
void TVivezUzVect::UpdateUnlessTemplate(int hobj)
{
    if (hobj != -1)
        Update();
}

// ----------------------------------------------------- life and lookup

int TVivezUzVect::AddNewObject()
{
    // The new object starts as a copy of the template, cleaned the same way as any added record.
    int h = AddVObject(FTemplate);
    Update();
    return h;
}

int TVivezUzVect::AddVObject(const TIEVObject& Source)
{
    // The source may be a record of this very array, which the growth
    // moves: the copy is taken first.
    return AddVObject(TIEVObject(Source));
}

// Appends a cleaned copy as a new live slot at the front of the drawing order and returns its
// handle, which is the slot index. Cached drawn points and user data are never carried over.
int TVivezUzVect::AddVObject(TIEVObject&& Source)
{
    TIEVObject n = std::move(Source);
    // The record enters the array with no pool reference. The index is reattached below only
    // through SetObjBitmapIdxNU, which counts a new reference.
    const int32_t bitmapIdx = n.BitmapIdx;
    n.BitmapIdx = -1;
    n.DrawnPoints.clear();
    // User data is dropped in both of its forms: the raw pointer and the owned bytes.
    n.UserData = nullptr;
    n.UserDataLen = 0;
    n.UserDataBytes.clear();
    // Each kind keeps only what it owns.
    const TIEVObjectKind k = n.Kind;
    if (k != iekTEXT && k != iekLINELABEL)
        n.Curve.clear();
    // Text objects and line labels always end up with a text, empty if they had none. Memos keep
    // theirs as it is, and every other kind loses it.
    if (k == iekTEXT || k == iekLINELABEL)
        n.Text = n.Text.value_or("");
    else if (k != iekMEMO)
        n.Text.reset();
    // Only text-bearing kinds, rulers and angles keep a font.
    if (k != iekTEXT && k != iekLINELABEL && k != iekMEMO && k != iekRULER && k != iekANGLE)
        n.LogFont.reset();
    // A memo's character info is sized to its text length plus one. For example, text "abc" gives
    // 4 entries, with new entries zero-filled and the last forced to 0. Empty info, or any other
    // kind, clears both info and formats.
    if (k == iekMEMO && !n.MemoCharInfo.empty()) {
        // One entry per character and one more past the end.
        n.MemoCharInfo.resize(n.Text ? n.Text->size() + 1 : 1, 0);
        n.MemoCharInfo.back() = 0;
    } else {
        n.MemoCharInfo.clear();
        n.MemoFormats.clear();
    }
    // Name is never left unset on a stored object.
    n.Name = n.Name.value_or("");
    // Only non-line kinds are normalized, so a line drawn from (10,10) to (0,0) keeps its
    // direction.
    if (!IsLineLike(k))
        Normalize(n);
    if (k != iekPOLYLINE) {
        n.PolyPoints.clear();
        n.PolyBaseX1 = n.PolyBaseY1 = n.PolyBaseX2 = n.PolyBaseY2 = 0;
    }
    // Capacity is set ahead in steps of 512 for all three parallel arrays before anything is
    // appended.
    GrowForAppend(FZOrder);
    GrowForAppend(FObjArray);
    GrowForAppend(FObjLive);
    // The new handle is the current slot count, so dead slots below the top are never reused. A
    // removed last slot is popped, so its index is given out again.
    const int h = ObjCount();
    FObjArray.push_back(std::move(n));
    FObjLive.push_back(1);
    FZOrder.push_back(h);
    // Only kinds that can hold a picture take their index back. SetObjBitmapIdxNU refuses an index
    // that is not a live entry of this pool, and copies the picture into a private entry when
    // ShareBitmaps is off.
    if (HasPoolPicture(FObjArray.back()))
        SetObjBitmapIdxNU(h, bitmapIdx);
    return h;
}

// Drops the object's pool reference and releases all owned data, leaving a bare record. The slot
// and its place in the drawing order are untouched here.
void TVivezUzVect::RemoveVObjData(TIEVObject& Obj)
{
    FreeBitmap(Obj.BitmapIdx);
    Obj.BitmapIdx = -1;
    Obj.Name.reset();
    Obj.LogFont.reset();
    Obj.Text.reset();
    Obj.MemoCharInfo = {};
    Obj.MemoFormats = {};
    Obj.Curve = {};
    Obj.PolyPoints = {};
    Obj.PolyBaseX1 = Obj.PolyBaseY1 = Obj.PolyBaseX2 = Obj.PolyBaseY2 = 0;
    Obj.DrawnPoints = {};
    Obj.SoftShadow = TIEVSoftShadow{false, 3.0, 0, 0};
    Obj.UserDataBytes = {};
    // The pointer is cleared only when the owned-bytes form was in use. A plain pointer set with
    // UserDataLen 0 stays in the record.
    if (Obj.UserDataLen > 0)
        Obj.UserData = nullptr;
    Obj.UserDataLen = 0;
}

// Takes a handle out of the drawing order only; the slot and its data stay. A handle that is not
// in the order is ignored.
void TVivezUzVect::RemoveVObject(int hobj)
{
    auto it = std::find(FZOrder.begin(), FZOrder.end(), hobj);
    if (it == FZOrder.end())
        return;
    std::vector<int> order;
    // The new order is built in a fresh vector with the same 522 spare as GrowForAppend.
    order.reserve(FZOrder.size() - 1 + 522);
    order.insert(order.end(), FZOrder.begin(), it);
    order.insert(order.end(), it + 1, FZOrder.end());
    FZOrder.swap(order);
}

// Removes a live object. It ends any interaction, saves undo if enabled, drops the object from the
// selection and the drawing order, frees its data and marks the slot dead. Only the highest slot
// is physically popped, so handles of other objects stay valid.
void TVivezUzVect::RemoveObject(int hobj)
{
    if (hobj == -2)
        hobj = ObjCount() - 1;
    // hobj < 0 also rejects the template -1, which GetObj would accept.
    if (hobj < 0 || !GetObj(hobj))
        return;
    CancelInteracts();
    if (ObjAutoUndo)
        ObjSaveUndo();
    // The object is unselected before it is freed, so the selection never holds a dead handle.
    UnSelObject(hobj);
    RemoveVObjData(FObjArray[static_cast<size_t>(hobj)]);
    RemoveVObject(hobj);
    FObjLive[static_cast<size_t>(hobj)] = 0;
    // With 5 slots, removing handle 4 shrinks the arrays to 4. Removing handle 2 leaves 5 slots
    // with slot 2 dead, and dead slots under a popped top stay in place.
    if (hobj == ObjCount() - 1) {
        FObjArray.pop_back();
        FObjLive.pop_back();
    }
    DoVectorialChanged();
    Update();
}

// Clears every object and the whole picture pool. Only the template survives, and it keeps its
// picture as the only pool entry.
void TVivezUzVect::RemoveAllObjects()
{
    CancelInteracts();
    if (ObjAutoUndo)
        ObjSaveUndo();
    // Each live object's data, including its pool reference, is released before the arrays are
    // dropped.
    for (int h : FZOrder)
        RemoveVObjData(FObjArray[static_cast<size_t>(h)]);
    FZOrder.clear();
    FSelList.clear();
    FObjArray.clear();
    FObjLive.clear();
    // The template keeps its picture: out of the pool and back in as entry 0.
    std::unique_ptr<TIEBitmap> kept;
    const int32_t ti = FTemplate.BitmapIdx;
    // The template's bitmap is moved out before the pool is cleared. SetObjBitmapNU then assigns a
    // copy into entry 0 of the empty pool with count 1, and the moved-out bitmap ends when kept
    // leaves scope.
    if (ti >= 0 && ti < BitmapPoolCount())
        kept = std::move(FBitmapPool[static_cast<size_t>(ti)].Bitmap);
    FBitmapPool.clear();
    // Cleared first, so SetObjBitmapNU finds no old index to free.
    FTemplate.BitmapIdx = -1;
    if (kept)
        SetObjBitmapNU(-1, kept.get());
    DoVectorialChanged();
    Update();
}

// Index is a position in the drawing order, where 0 is the back-most object (SetObjBackTo puts
// objects there). Out-of-range positions give -1.
int TVivezUzVect::GetObjFromIndex(int32_t Index) const
{
    if (Index < 0 || Index >= ObjectsCount())
        return -1;
    return FZOrder[static_cast<size_t>(Index)];
}

// Inverse of GetObjFromIndex by linear search. Dead slots, the template and unknown handles give
// -1.
int TVivezUzVect::GetObjPos(int hobj) const
{
    auto it = std::find(FZOrder.begin(), FZOrder.end(), hobj);
    return it == FZOrder.end() ? -1 : static_cast<int>(it - FZOrder.begin());
}

// Searches from the front-most object backward, so with duplicate names the topmost object wins.
// An object without a name compares as an empty name.
int TVivezUzVect::GetObjFromName(const std::string& Name) const
{
    for (auto it = FZOrder.rbegin(); it != FZOrder.rend(); ++it) {
        const TIEVObject& o = FObjArray[static_cast<size_t>(*it)];
        if (o.Name.value_or("") == Name)
            return *it;
    }
    return -1;
}

// Same front-to-back search, so duplicate IDs resolve to the topmost object.
int TVivezUzVect::GetObjFromID(int32_t ID) const
{
    for (auto it = FZOrder.rbegin(); it != FZOrder.rend(); ++it)
        if (FObjArray[static_cast<size_t>(*it)].ID == ID)
            return *it;
    return -1;
}

// Moves hobj to just in front of Ref, or to the very front when Ref is negative. For example,
// order [3,1,4] with SetObjFrontOf(3, 4) erases 3 to give [1,4], then inserts after 4 to give
// [1,4,3].
void TVivezUzVect::SetObjFrontOf(int hobj, int Ref)
{
    if (hobj == -2)
        hobj = ObjCount() - 1;
    // Handles not in the drawing order (dead slots, the template) are refused,
    // and so is a reference that is not there.
    if (GetObjPos(hobj) < 0 || (Ref >= 0 && (Ref == hobj || GetObjPos(Ref) < 0)))
        return;
    FZOrder.erase(FZOrder.begin() + GetObjPos(hobj));
    // Ref's position is looked up after the erase, because removing hobj can shift it down by one.
    const int pos = Ref < 0 ? ObjectsCount() : GetObjPos(Ref) + 1;
    FZOrder.insert(FZOrder.begin() + pos, hobj);
    Update();
}

// Moves hobj to just behind Ref, or to the very back when Ref is negative. For example, [3,1,4]
// with SetObjBackTo(4, 3) gives [4,3,1].
void TVivezUzVect::SetObjBackTo(int hobj, int Ref)
{
    if (hobj == -2)
        hobj = ObjCount() - 1;
    if (GetObjPos(hobj) < 0 || (Ref >= 0 && (Ref == hobj || GetObjPos(Ref) < 0)))
        return;
    FZOrder.erase(FZOrder.begin() + GetObjPos(hobj));
    // Inserting at Ref's own position pushes Ref up one and puts hobj right under it.
    const int pos = Ref < 0 ? 0 : GetObjPos(Ref);
    FZOrder.insert(FZOrder.begin() + pos, hobj);
    Update();
}

void TVivezUzVect::SetAllObjectsHidden(bool Value)
{
    // No redraw happens when the value is unchanged.
    if (Value == FAllObjectsHidden)
        return;
    FAllObjectsHidden = Value;
    Update();
}

// ------------------------------------------------------------- accessors

#define IEV_PLAIN_ACCESSOR(Type, Name, Field)          \
    Type TVivezUzVect::GetObj##Name(int hobj) const    \
    {                                                  \
        const TIEVObject* o = GetObj(hobj);            \
        return o ? o->Field : Type{};                  \
    }                                                  \
    void TVivezUzVect::SetObj##Name(int hobj, Type Value) \
    {                                                  \
        if (TIEVObject* o = ObjForSet(hobj)) {         \
            o->Field = Value;                          \
            UpdateUnlessTemplate(hobj);                \
        }                                              \
    }
// Each line defines a getter and a setter for one field. The getter returns the field, or a zero
// value for an unknown handle. The setter writes through ObjForSet, so the template can be
// changed, and redraws only for real objects.
IEV_PLAIN_ACCESSOR(TColor, PenColor, PenColor)
IEV_PLAIN_ACCESSOR(TPenStyle, PenStyle, PenStyle)
IEV_PLAIN_ACCESSOR(int32_t, PenWidth, PenWidth)
IEV_PLAIN_ACCESSOR(TColor, BrushColor, BrushColor)
IEV_PLAIN_ACCESSOR(TBrushStyle, BrushStyle, BrushStyle)
IEV_PLAIN_ACCESSOR(bool, BoxHighLight, BoxHighLight)
IEV_PLAIN_ACCESSOR(int32_t, Transparency, Transparency)
IEV_PLAIN_ACCESSOR(int32_t, ID, ID)
IEV_PLAIN_ACCESSOR(TColor, LabelBrushColor, LabelBrushColor)
IEV_PLAIN_ACCESSOR(TBrushStyle, LabelBrushStyle, LabelBrushStyle)
IEV_PLAIN_ACCESSOR(TIELabelPos, LabelPos, LabelPos)
IEV_PLAIN_ACCESSOR(TIEShape, BeginShape, BeginShape)
IEV_PLAIN_ACCESSOR(TIEShape, EndShape, EndShape)
IEV_PLAIN_ACCESSOR(int32_t, ShapeWidth, ShapeWidth)
IEV_PLAIN_ACCESSOR(int32_t, ShapeHeight, ShapeHeight)
IEV_PLAIN_ACCESSOR(TIEUnits, RulerUnit, RulerUnit)
IEV_PLAIN_ACCESSOR(TIEVRulerType, RulerType, RulerType)
IEV_PLAIN_ACCESSOR(bool, PolylineClosed, PolylineClosed)
IEV_PLAIN_ACCESSOR(bool, BitmapBorder, BitmapBorder)
IEV_PLAIN_ACCESSOR(bool, FontLocked, FontLocked)
IEV_PLAIN_ACCESSOR(TIEAlignment, TextAlign, TextAlign)
IEV_PLAIN_ACCESSOR(bool, TextAutoSize, TextAutoSize)
IEV_PLAIN_ACCESSOR(bool, TextEditable, TextEditable)
IEV_PLAIN_ACCESSOR(int32_t, MemoLineSpace, MemoLineSpace)
IEV_PLAIN_ACCESSOR(TColor, MemoBorderColor, MemoBorderColor)
IEV_PLAIN_ACCESSOR(TPenStyle, MemoBorderStyle, MemoBorderStyle)
IEV_PLAIN_ACCESSOR(bool, MemoHasBitmap, MemoHasBitmap)
IEV_PLAIN_ACCESSOR(double, ArcStartingAngle, ArcStartingAngle)
IEV_PLAIN_ACCESSOR(double, ArcEndingAngle, ArcEndingAngle)
IEV_PLAIN_ACCESSOR(double, MemoMarginLeft, MemoMarginLeft)
IEV_PLAIN_ACCESSOR(double, MemoMarginTop, MemoMarginTop)
IEV_PLAIN_ACCESSOR(double, MemoMarginRight, MemoMarginRight)
IEV_PLAIN_ACCESSOR(double, MemoMarginBottom, MemoMarginBottom)
#undef IEV_PLAIN_ACCESSOR

TIEVStyle TVivezUzVect::GetObjStyle(int hobj) const
{
    const TIEVObject* o = GetObj(hobj);
    return o ? o->Style : 0;
}

// Clearing the selectable bit also drops the object from the selection. This keeps FSelList in
// line with AddSelObjectNS, which admits only selectable objects.
void TVivezUzVect::SetObjStyle(int hobj, TIEVStyle Value)
{
    if (!ObjForSet(hobj))
        return;
    if (!(Value & IEVStyleBit(ievsSelectable)))
        UnSelObject(hobj);
    ObjForSet(hobj)->Style = Value;
    UpdateUnlessTemplate(hobj);
}

// User data has two forms. When UserDataLen is above 0, the store owns a byte block and its
// address is returned. Otherwise the caller's raw pointer is returned as it was set.
void* TVivezUzVect::GetObjUserData(int hobj) const
{
    const TIEVObject* o = GetObj(hobj);
    if (!o)
        return nullptr;
    return o->UserDataLen > 0 ? const_cast<uint8_t*>(o->UserDataBytes.data()) : o->UserData;
}

// Setting a pointer switches back to the caller-owned form and drops any owned bytes.
void TVivezUzVect::SetObjUserData(int hobj, void* Value)
{
    if (TIEVObject* o = ObjForSet(hobj)) {
        o->UserData = Value;
        o->UserDataLen = 0;
        o->UserDataBytes.clear();
        UpdateUnlessTemplate(hobj);
    }
}

int32_t TVivezUzVect::GetObjUserDataLength(int hobj) const
{
    const TIEVObject* o = GetObj(hobj);
    return o ? o->UserDataLen : 0;
}

// Switches to an owned, zero-filled block of Value bytes. Old owned bytes are kept up to the new
// length, or the caller's block is copied in, so growing from 4 to 8 keeps the first 4 bytes. A
// length of 0 or less frees the owned bytes and stores 0.
void TVivezUzVect::SetObjUserDataLength(int hobj, int32_t Value)
{
    TIEVObject* o = ObjForSet(hobj);
    if (!o)
        return;
    if (Value > 0) {
        // The caller's block holds at least Value bytes; a block kept
        // already keeps what fits.
        std::vector<uint8_t> bytes(static_cast<size_t>(Value), 0);
        if (o->UserDataLen > 0)
            std::copy_n(o->UserDataBytes.begin(), std::min(bytes.size(), o->UserDataBytes.size()), bytes.begin());
        else if (o->UserData)
            std::memcpy(bytes.data(), o->UserData, bytes.size());
        o->UserDataBytes.swap(bytes);
        o->UserData = nullptr;
    } else {
        o->UserDataBytes.clear();
    }
    o->UserDataLen = std::max(Value, 0);
    UpdateUnlessTemplate(hobj);
}

int32_t TVivezUzVect::GetObjMemoFixedHeight(int hobj) const
{
    const TIEVObject* o = GetObj(hobj);
    return o ? o->MemoFixedHeight : 0;
}

// Unlike most setters here, this one triggers no redraw.
void TVivezUzVect::SetObjMemoFixedHeight(int hobj, int32_t Value)
{
    if (TIEVObject* o = ObjForSet(hobj))
        o->MemoFixedHeight = Value;
}

// Hands out a pointer into the object record. Appending to or popping the object array can move or
// end that record, so it is held only briefly.
TIEVSoftShadow* TVivezUzVect::GetObjSoftShadow(int hobj)
{
    TIEVObject* o = GetObj(hobj);
    return o ? &o->SoftShadow : nullptr;
}

TIEVObjectKind TVivezUzVect::GetObjKind(int hobj) const
{
    const TIEVObject* o = GetObj(hobj);
    return o ? o->Kind : iekNONE;
}

// Switching to a kind that draws text gives the object the template's font when it has none, and
// text kinds get an empty text. Nothing owned by the old kind is cleared.
void TVivezUzVect::SetObjKind(int hobj, TIEVObjectKind Value)
{
    TIEVObject* o = ObjForSet(hobj);
    if (!o)
        return;
    o->Kind = Value;
    if ((Value == iekTEXT || Value == iekLINELABEL || Value == iekRULER || Value == iekANGLE || Value == iekMEMO) &&
        !o->LogFont)
        o->LogFont = FTemplate.LogFont;
    if ((Value == iekTEXT || Value == iekLINELABEL) && !o->Text)
        o->Text = std::string();
    UpdateUnlessTemplate(hobj);
}

TRect TVivezUzVect::GetObjRect(int hobj) const
{
    const TIEVObject* o = GetObj(hobj);
    return o ? Rect(o->x1, o->y1, o->x2, o->y2) : TRect{};
}

void TVivezUzVect::SetObjRect(int hobj, const TRect& Value)
{
    if (TIEVObject* o = ObjForSet(hobj)) {
        o->x1 = Value.Left;
        o->y1 = Value.Top;
        o->x2 = Value.Right;
        o->y2 = Value.Bottom;
        UpdateUnlessTemplate(hobj);
    }
}

int32_t TVivezUzVect::GetObjLeft(int hobj) const
{
    const TIEVObject* o = GetObj(hobj);
    return o ? o->x1 : 0;
}

// Moves the object rather than resizing it: x2 shifts by the same amount, so 10..30 set to 50
// gives 50..70.
void TVivezUzVect::SetObjLeft(int hobj, int32_t Value)
{
    if (TIEVObject* o = ObjForSet(hobj)) {
        o->x2 += Value - o->x1;
        o->x1 = Value;
        UpdateUnlessTemplate(hobj);
    }
}

int32_t TVivezUzVect::GetObjTop(int hobj) const
{
    const TIEVObject* o = GetObj(hobj);
    return o ? o->y1 : 0;
}

void TVivezUzVect::SetObjTop(int hobj, int32_t Value)
{
    if (TIEVObject* o = ObjForSet(hobj)) {
        o->y2 += Value - o->y1;
        o->y1 = Value;
        UpdateUnlessTemplate(hobj);
    }
}

// Width counts both corner columns, so x1 10 and x2 30 give 21.
int32_t TVivezUzVect::GetObjWidth(int hobj) const
{
    const TIEVObject* o = GetObj(hobj);
    return o ? o->x2 - o->x1 + 1 : 0;
}

// Inverse of GetObjWidth: a width of 21 at x1 10 puts x2 at 30.
void TVivezUzVect::SetObjWidth(int hobj, int32_t Value)
{
    if (TIEVObject* o = ObjForSet(hobj)) {
        o->x2 = o->x1 + Value - 1;
        UpdateUnlessTemplate(hobj);
    }
}

int32_t TVivezUzVect::GetObjHeight(int hobj) const
{
    const TIEVObject* o = GetObj(hobj);
    return o ? o->y2 - o->y1 + 1 : 0;
}

void TVivezUzVect::SetObjHeight(int hobj, int32_t Value)
{
    if (TIEVObject* o = ObjForSet(hobj)) {
        o->y2 = o->y1 + Value - 1;
        UpdateUnlessTemplate(hobj);
    }
}

std::string TVivezUzVect::GetObjText(int hobj) const
{
    const TIEVObject* o = GetObj(hobj);
    return o && o->Text ? *o->Text : std::string();
}

// Replacing the text resets memo character info and formats, whose entries follow character
// positions. Carriage returns are stripped, so "a\r\nb" is stored as "a\nb".
void TVivezUzVect::SetObjText(int hobj, const std::string& Value)
{
    TIEVObject* o = ObjForSet(hobj);
    if (!o)
        return;
    // An open editor would write its text back over this one.
    if (o == GetObj(ObjTextEditMode))
        CancelInteracts();
    o->MemoCharInfo.clear();
    o->MemoFormats.clear();
    std::string t;
    t.reserve(Value.size());
    for (char c : Value)
        if (c != '\r')
            t += c;
    o->Text = std::move(t);
    UpdateUnlessTemplate(hobj);
}

std::string TVivezUzVect::GetObjName(int hobj) const
{
    const TIEVObject* o = GetObj(hobj);
    return o && o->Name ? *o->Name : std::string();
}

void TVivezUzVect::SetObjName(int hobj, const std::string& Value)
{
    if (TIEVObject* o = ObjForSet(hobj)) {
        o->Name = Value;
        UpdateUnlessTemplate(hobj);
    }
}

// Builds a log font from a toolkit font. Height is copied, bold maps to weight 700 and anything
// else to 400, and the face name is cut to leave room for a terminator. The font colour becomes
// the pen colour.
void TVivezUzVect::SetObjFont(int hobj, const TFont& Font)
{
    TIEVObject* o = ObjForSet(hobj);
    if (!o)
        return;
    TLogFont lf;
    lf.lfHeight = Font.Height;
    lf.lfWeight = (Font.Style & FontStyleBit(fsBold)) ? 700 : 400;
    lf.lfItalic = (Font.Style & FontStyleBit(fsItalic)) ? 1 : 0;
    lf.lfUnderline = (Font.Style & FontStyleBit(fsUnderline)) ? 1 : 0;
    lf.lfStrikeOut = (Font.Style & FontStyleBit(fsStrikeOut)) ? 1 : 0;
    lf.lfCharSet = 1;  // DEFAULT_CHARSET
    std::strncpy(lf.lfFaceName, Font.Name.c_str(), sizeof(lf.lfFaceName) - 1);
    o->LogFont = lf;
    o->PenColor = Font.Color;
    UpdateUnlessTemplate(hobj);
}

int32_t TVivezUzVect::GetObjFontHeight(int hobj) const
{
    const TIEVObject* o = GetObj(hobj);
    return o && o->LogFont ? o->LogFont->lfHeight : 0;
}

// Without a font nothing changes, but a redraw still follows.
void TVivezUzVect::SetObjFontHeight(int hobj, int32_t Value)
{
    TIEVObject* o = ObjForSet(hobj);
    if (!o)
        return;
    if (o->LogFont)
        o->LogFont->lfHeight = Value;
    UpdateUnlessTemplate(hobj);
}

std::string TVivezUzVect::GetObjFontName(int hobj) const
{
    const TIEVObject* o = GetObj(hobj);
    if (!o || !o->LogFont)
        return {};
    // Reads up to the whole array even when no terminator is present.
    return std::string(o->LogFont->lfFaceName, strnlen(o->LogFont->lfFaceName, sizeof(o->LogFont->lfFaceName)));
}

// Zeroes the whole name, then copies at most 31 bytes. An object without a font is left alone.
void TVivezUzVect::SetObjFontName(int hobj, const std::string& Value)
{
    TIEVObject* o = ObjForSet(hobj);
    if (!o || !o->LogFont)
        return;
    std::memset(o->LogFont->lfFaceName, 0, sizeof(o->LogFont->lfFaceName));
    std::memcpy(o->LogFont->lfFaceName, Value.data(), std::min<size_t>(Value.size(), 31));
    UpdateUnlessTemplate(hobj);
}

TFontStyles TVivezUzVect::GetObjFontStyles(int hobj) const
{
    const TIEVObject* o = GetObj(hobj);
    if (!o || !o->LogFont)
        return 0;
    TFontStyles s = 0;
    // Any weight of 700 or above reads as bold. Setting styles rewrites it as exactly 700 or 400.
    if (o->LogFont->lfWeight >= 700)
        s |= FontStyleBit(fsBold);
    if (o->LogFont->lfItalic)
        s |= FontStyleBit(fsItalic);
    if (o->LogFont->lfUnderline)
        s |= FontStyleBit(fsUnderline);
    if (o->LogFont->lfStrikeOut)
        s |= FontStyleBit(fsStrikeOut);
    return s;
}

void TVivezUzVect::SetObjFontStyles(int hobj, TFontStyles Value)
{
    TIEVObject* o = ObjForSet(hobj);
    if (!o || !o->LogFont)
        return;
    o->LogFont->lfWeight = (Value & FontStyleBit(fsBold)) ? 700 : 400;
    o->LogFont->lfItalic = (Value & FontStyleBit(fsItalic)) ? 1 : 0;
    o->LogFont->lfUnderline = (Value & FontStyleBit(fsUnderline)) ? 1 : 0;
    o->LogFont->lfStrikeOut = (Value & FontStyleBit(fsStrikeOut)) ? 1 : 0;
    UpdateUnlessTemplate(hobj);
}

double TVivezUzVect::GetObjFontAngle(int hobj) const
{
    const TIEVObject* o = GetObj(hobj);
    return o && o->LogFont ? o->LogFont->lfEscapement / 10.0 : 0.0;
}

// The angle is stored in tenths of a degree, so 12.34° becomes 123 and reads back as 12.3.
void TVivezUzVect::SetObjFontAngle(int hobj, double Value)
{
    TIEVObject* o = ObjForSet(hobj);
    if (!o || !o->LogFont)
        return;
    o->LogFont->lfEscapement = Trunc32(Value * 10);
    UpdateUnlessTemplate(hobj);
}

// Curve character rotation uses the same tenths scale.
double TVivezUzVect::GetObjTextCurveCharRot(int hobj) const
{
    const TIEVObject* o = GetObj(hobj);
    return o ? o->CurveCharRot / 10.0 : 0.0;
}

void TVivezUzVect::SetObjTextCurveCharRot(int hobj, double Value)
{
    if (TIEVObject* o = ObjForSet(hobj)) {
        o->CurveCharRot = Trunc32(Value * 10);
        UpdateUnlessTemplate(hobj);
    }
}

// ------------------------------------------------------------- pictures

TIEBitmap* TVivezUzVect::GetObjBitmap(int hobj)
{
    // Resolves through the pool, giving null for an unknown handle or an object without a picture.
    const TIEVObject* o = GetObj(hobj);
    return o ? GetBitmap(o->BitmapIdx) : nullptr;
}

void TVivezUzVect::SetObjBitmap(int hobj, TIEBitmap* Bitmap)
{
    SetObjBitmapNU(hobj, Bitmap);
    UpdateUnlessTemplate(hobj);
}

TIEBitmap* TVivezUzVect::GetObjBitmapAlpha(int hobj)
{
    const TIEVObject* o = GetObj(hobj);
    return o ? GetBitmapAlpha(o->BitmapIdx) : nullptr;
}

// Only overwrites an existing alpha channel in place. Nothing happens when the picture has no
// alpha, Alpha is null, or both are the same bitmap. A shared pool entry shows the change in every
// object using it.
void TVivezUzVect::SetObjBitmapAlpha(int hobj, TIEBitmap* Alpha)
{
    TIEBitmap* a = GetObjBitmapAlpha(hobj);
    if (a && Alpha && a != Alpha) {
        a->Assign(Alpha);
        UpdateUnlessTemplate(hobj);
    }
}

// The wrapper is temporary. SetObjBitmap either finds an equal pool entry or stores its own copy,
// so the wrapper can end on return.
void TVivezUzVect::ObjSetTBitmap(int hobj, TBitmap* Bitmap)
{
    if (!Bitmap)
        return SetObjBitmap(hobj, nullptr);
    TIEBitmap wrap;
    wrap.EncapsulateTBitmap(Bitmap, true);
    SetObjBitmap(hobj, &wrap);
}

// Gives the object the drawn default picture at the requested size, stored in the pool like any
// other picture.
void TVivezUzVect::SetObjBitmapICO(int hobj, int32_t, int32_t Width, int32_t Height)
{
    auto picture = DefaultObjectPicture(Width, Height);
    SetObjBitmapNU(hobj, picture.get());
    UpdateUnlessTemplate(hobj);
}

std::unique_ptr<TIEBitmap> TVivezUzVect::DefaultObjectPicture(int32_t Width, int32_t Height)
{
    // Drawn here rather than taken from the desktop theme, so that files
    // holding it are the same on every machine: a red disc with a white
    // cross on white.
    Width = std::clamp(Width, 1, 4096);
    // Both sizes are clamped to 1..4096 before allocation, so 0 x 5000 becomes 1 x 4096.
    Height = std::clamp(Height, 1, 4096);
    auto b = std::make_unique<TIEBitmap>(Width, Height, ie24RGB);
    b->Fill(clWhite);
    TBitmap tb;
    tb.SetPixelFormat(pf24bit);
    tb.SetSize(Width, Height);
    TCanvas* c = tb.Canvas();
    c->Brush.Color = clWhite;
    c->FillRect(Rect(0, 0, Width, Height));
    c->Pen.Color = 0x000080;
    c->Brush.Color = 0x0000E0;
    c->Ellipse(Width / 16, Height / 16, Width - Width / 16, Height - Height / 16);
    c->Pen.Color = clWhite;
    // The stroke scales with the width: 64 gives 6 pixels, and anything under 20 gives 1.
    c->Pen.Width = std::max(1, Width / 10);
    // The cross spans 5/16 to 11/16 of each side, so at 64 x 64 it runs from (20,20) to (44,44)
    // and from (44,20) to (20,44).
    c->MoveTo(Width * 5 / 16, Height * 5 / 16);
    c->LineTo(Width * 11 / 16, Height * 11 / 16);
    c->MoveTo(Width * 11 / 16, Height * 5 / 16);
    c->LineTo(Width * 5 / 16, Height * 11 / 16);
    b->CopyFromTBitmap(&tb);
    return b;
}

// Loads into a temporary picture. An exception, an abort or an empty image returns false and
// leaves the object unchanged. On success the pool holds its own copy or a shared equal entry, and
// no redraw follows.
bool TVivezUzVect::SetObjBitmapFromFile(int hobj, const std::string& FileName)
{
    if (!ObjForSet(hobj))
        return false;
    TIEBitmap picture;
    TVivezUzIO io;
    io.SetAttachedIEBitmap(&picture);
    try {
        io.LoadFromFile(FileName);
    } catch (const std::exception&) {
        return false;
    }
    if (io.Aborting() || picture.GetWidth() <= 0 || picture.GetHeight() <= 0)
        return false;
    SetObjBitmapNU(hobj, &picture);
    return true;
}

// Reuses the lowest empty pool entry, or appends one. Callers fill the bitmap and set the count
// themselves.
int32_t TVivezUzVect::AllocBitmap()
{
    for (size_t i = 0; i < FBitmapPool.size(); ++i)
        if (!FBitmapPool[i].Bitmap)
            return static_cast<int32_t>(i);
    FBitmapPool.emplace_back();
    return BitmapPoolCount() - 1;
}

// Drops one reference, and the last one frees the bitmap. The entry itself stays, so other indices
// keep their meaning and AllocBitmap can reuse it. Out-of-range indices, -1 included, are ignored.
void TVivezUzVect::FreeBitmap(int32_t Index)
{
    if (Index < 0 || Index >= BitmapPoolCount())
        return;
    TIEVBitmap& e = FBitmapPool[static_cast<size_t>(Index)];
    if (e.RefCount <= 1) {
        e.Bitmap.reset();
        e.RefCount = 0;
    } else {
        --e.RefCount;
    }
}

// Searches from the newest entry down and matches by identity or by _BitmapCompareXEx, so a second
// equal picture can share an existing entry.
int32_t TVivezUzVect::FindBitmap(TIEBitmap* Bitmap)
{
    for (int32_t i = BitmapPoolCount() - 1; i >= 0; --i) {
        TIEBitmap* b = FBitmapPool[static_cast<size_t>(i)].Bitmap.get();
        if (b && (b == Bitmap || _BitmapCompareXEx(b, Bitmap)))
            return i;
    }
    return -1;
}

TIEBitmap* TVivezUzVect::GetBitmap(int32_t Index)
{
    if (Index < 0 || Index >= BitmapPoolCount())
        return nullptr;
    return FBitmapPool[static_cast<size_t>(Index)].Bitmap.get();
}

TIEBitmap* TVivezUzVect::GetBitmapAlpha(int32_t Index)
{
    TIEBitmap* b = GetBitmap(Index);
    return b ? b->GetAlphaChannel() : nullptr;
}

int32_t TVivezUzVect::BitmapPoolRefCount(int32_t Index) const
{
    if (Index < 0 || Index >= BitmapPoolCount())
        return 0;
    return FBitmapPool[static_cast<size_t>(Index)].RefCount;
}

// Gives the object a picture. Null releases its reference. Otherwise, with ShareBitmaps on, a
// matching entry gains one reference; if there is none, a copy goes into a new or reused entry
// with count 1. The caller keeps Bitmap, and no redraw follows.
void TVivezUzVect::SetObjBitmapNU(int hobj, TIEBitmap* Bitmap)
{
    TIEVObject* o = ObjForSet(hobj);
    if (!o)
        return;
    const int32_t old = o->BitmapIdx;
    if (!Bitmap) {
        FreeBitmap(old);
        o->BitmapIdx = -1;
        return;
    }
    // The new reference is taken before the old one goes: Bitmap may be the
    // object's own picture.
    int32_t idx = ShareBitmaps ? FindBitmap(Bitmap) : -1;
    if (idx >= 0) {
        ++FBitmapPool[static_cast<size_t>(idx)].RefCount;
    } else {
        auto copy = std::make_unique<TIEBitmap>();
        copy->Assign(Bitmap);
        idx = AllocBitmap();
        FBitmapPool[static_cast<size_t>(idx)].Bitmap = std::move(copy);
        FBitmapPool[static_cast<size_t>(idx)].RefCount = 1;
    }
    // Suppose the object holds entry 2 with count 1 and is given that same bitmap. FindBitmap
    // returns 2, the count rises to 2, and this free brings it back to 1. Freeing first would have
    // destroyed Bitmap before the search.
    FreeBitmap(old);
    o->BitmapIdx = idx;
}

// Works like SetObjBitmapNU but takes a pool index. With sharing, the entry's count grows; without
// it, the entry is copied into a new one. An index that is not a live entry leaves the object with
// no picture.
void TVivezUzVect::SetObjBitmapIdxNU(int hobj, int32_t Index)
{
    TIEVObject* o = ObjForSet(hobj);
    if (!o)
        return;
    const int32_t old = o->BitmapIdx;
    // Indices come from files and clipboard records: only a live entry of
    // this pool is taken.
    if (!GetBitmap(Index)) {
        FreeBitmap(old);
        o->BitmapIdx = -1;
        return;
    }
    int32_t idx = Index;
    if (ShareBitmaps) {
        ++FBitmapPool[static_cast<size_t>(idx)].RefCount;
    } else {
        auto copy = std::make_unique<TIEBitmap>();
        copy->Assign(GetBitmap(Index));
        idx = AllocBitmap();
        FBitmapPool[static_cast<size_t>(idx)].Bitmap = std::move(copy);
        FBitmapPool[static_cast<size_t>(idx)].RefCount = 1;
    }
    FreeBitmap(old);
    o->BitmapIdx = idx;
}

// Compacts the pool by dropping empty entries, then renumbers the indices held by the template and
// live objects. For example, entries [A, empty, B] become [A, B], and an object at 2 moves to 1.
// Counts travel with their entries.
void TVivezUzVect::PackBMP()
{
    std::vector<int32_t> map(FBitmapPool.size(), -1);
    std::vector<TIEVBitmap> pool;
    for (size_t i = 0; i < FBitmapPool.size(); ++i)
        if (FBitmapPool[i].Bitmap) {
            map[i] = static_cast<int32_t>(pool.size());
            pool.push_back(std::move(FBitmapPool[i]));
        }
    FBitmapPool.swap(pool);
    auto remap = [&](TIEVObject& o) {
        if (o.BitmapIdx >= 0)
            o.BitmapIdx = o.BitmapIdx < static_cast<int32_t>(map.size()) ? map[static_cast<size_t>(o.BitmapIdx)] : -1;
    };
    remap(FTemplate);
    for (int h : FZOrder)
        remap(FObjArray[static_cast<size_t>(h)]);
}

// ------------------------------------------------------------- polylines

void TVivezUzVect::CalcZxZyPolyline(const TIEVObject& Obj, double& Zx, double& Zy) const
{
    // Scale from the base rectangle, where the points were recorded, to the current corners. A
    // base of zero width or height gives scale 1, and a base of 0..100 with corners 0..50 gives Zx
    // 0.5.
    const int64_t bw = int64_t(Obj.PolyBaseX2) - Obj.PolyBaseX1;
    const int64_t bh = int64_t(Obj.PolyBaseY2) - Obj.PolyBaseY1;
    Zx = bw == 0 ? 1.0 : double(int64_t(Obj.x2) - Obj.x1) / double(bw);
    Zy = bh == 0 ? 1.0 : double(int64_t(Obj.y2) - Obj.y1) / double(bh);
}

int32_t TVivezUzVect::GetObjPolylinePointsCount(int hobj) const
{
    const TIEVObject* o = GetObj(hobj);
    return o ? o->PolyPointsCount() : 0;
}

// Maps a stored point to current coordinates: its base-relative offset times the scale, plus the
// top-left corner. With base x 0..100, corners 20..70 and point x 40, the result is 20 + 40*0.5 =
// 40.
TPoint TVivezUzVect::GetObjPolylinePoints(int hobj, int32_t Index) const
{
    const TIEVObject* o = GetObj(hobj);
    if (!o || Index < 0 || Index >= o->PolyPointsCount())
        return {};
    double zx, zy;
    CalcZxZyPolyline(*o, zx, zy);
    const TPoint& p = o->PolyPoints[static_cast<size_t>(Index)];
    return {Round32((double(p.X) - o->PolyBaseX1) * zx) + o->x1, Round32((double(p.Y) - o->PolyBaseY1) * zy) + o->y1};
}

// Appends raw coordinates, skipping a repeat of the last point. The corners grow to include the
// point and the base is reset to them, so the scale stays 1 while the line is built. No redraw
// follows.
void TVivezUzVect::AddPolyLinePoint(int hobj, int32_t X, int32_t Y)
{
    TIEVObject* o = ObjForSet(hobj);
    if (!o)
        return;
    if (!o->PolyPoints.empty() && o->PolyPoints.back() == Point(X, Y))
        return;
    o->PolyPoints.push_back(Point(X, Y));
    o->x1 = std::min(o->x1, X);
    o->y1 = std::min(o->y1, Y);
    o->x2 = std::max(o->x2, X);
    o->y2 = std::max(o->y2, Y);
    o->PolyBaseX1 = o->x1;
    o->PolyBaseY1 = o->y1;
    o->PolyBaseX2 = o->x2;
    o->PolyBaseY2 = o->y2;
}

// Rebuilds the line from scratch. Points and base are cleared, the corners are reset to the empty
// markers, and each point is re-added through AddPolyLinePoint. An empty span leaves the markers
// as corners.
void TVivezUzVect::SetObjPolylinePoints(int hobj, std::span<const TPoint> Points)
{
    TIEVObject* o = ObjForSet(hobj);
    if (!o)
        return;
    o->PolyPoints.clear();
    o->PolyBaseX1 = o->PolyBaseY1 = o->PolyBaseX2 = o->PolyBaseY2 = 0;
    o->x1 = o->y1 = IEVEmptyLow;
    o->x2 = o->y2 = IEVEmptyHigh;
    for (const TPoint& p : Points)
        AddPolyLinePoint(hobj, p.X, p.Y);
    Update();
}

// ------------------------------------------------------------- selection

void TVivezUzVect::AddSelObjectNS(int hobj)
{
    // Appends the handle without a duplicate check or a redraw. Only live, selectable objects are
    // admitted, never the template.
    if (hobj == -2)
        hobj = ObjCount() - 1;
    const TIEVObject* o = hobj >= 0 ? GetObj(hobj) : nullptr;
    if (!o || !(o->Style & IEVStyleBit(ievsSelectable)))
        return;
    FSelList.push_back(hobj);
}

// Listeners are notified even when the object was refused.
void TVivezUzVect::AddSelObjectEx(int hobj)
{
    AddSelObjectNS(hobj);
    if (OnSelectObject)
        OnSelectObject(this);
}

// Already selected objects are skipped, so this path adds no duplicates.
void TVivezUzVect::AddSelObject(int hobj)
{
    if (!IsSelObject(hobj)) {
        AddSelObjectEx(hobj);
        Update();
    }
}

bool TVivezUzVect::IsSelObject(int hobj) const
{
    if (hobj == -2)
        hobj = ObjCount() - 1;
    return std::find(FSelList.begin(), FSelList.end(), hobj) != FSelList.end();
}

// Removes the first match, releases spare capacity and notifies listeners only when something was
// removed.
void TVivezUzVect::UnSelObject(int hobj)
{
    if (hobj == -2)
        hobj = ObjCount() - 1;
    auto it = std::find(FSelList.begin(), FSelList.end(), hobj);
    if (it == FSelList.end())
        return;
    FSelList.erase(it);
    FSelList.shrink_to_fit();
    if (OnSelectObject)
        OnSelectObject(this);
}

// Notifies listeners even when nothing was selected; no redraw follows.
void TVivezUzVect::UnSelAllObjectsNU()
{
    FSelList.clear();
    FSelList.shrink_to_fit();
    if (OnSelectObject)
        OnSelectObject(this);
}

void TVivezUzVect::UnSelAllObjects()
{
    UnSelAllObjectsNU();
    Update();
}

// Listeners are notified when the selection is cleared and again after the new selection is made.
void TVivezUzVect::SelAllObjects()
{
    UnSelAllObjects();
    SelInRect(-3, 0, 0, 1000000, 1000000);
    if (OnSelectObject)
        OnSelectObject(this);
    Update();
}

// Positions follow the order of selection. An out-of-range position gives 0.
int TVivezUzVect::GetSelObjects(int32_t Index) const
{
    if (Index < 0 || Index >= SelObjectsCount())
        return 0;
    return FSelList[static_cast<size_t>(Index)];
}

// ---------------------------------------------------- copying between views

int TVivezUzVect::CopyObjectTo(int hobj, TVivezUzVect* Dest)
{
    // Copies one live object into Dest and returns its new handle there, or -1. The template is
    // refused. The record goes through Dest's AddVObject, so the same cleaning applies and user
    // data is not carried.
    const TIEVObject* o = hobj >= -2 && hobj != -1 ? GetObj(hobj) : nullptr;
    if (!o || !Dest)
        return -1;
    // The copy takes what is being typed.
    if (o == GetObj(ObjTextEditMode))
        CancelInteracts();
    // A local copy lets the pool index be cleared without touching the source object.
    TIEVObject rec = *o;
    TIEBitmap* picture = HasPoolPicture(rec) ? GetBitmap(rec.BitmapIdx) : nullptr;
    rec.BitmapIdx = -1;
    const int h = Dest->AddVObject(rec);
    // The picture is copied afresh with count 1, even when Dest is this view. An index from this
    // pool would name the wrong entry in Dest's pool.
    if (picture) {
        // Always a new entry of its own in the destination's pool.
        auto copy = std::make_unique<TIEBitmap>();
        copy->Assign(picture);
        const int32_t idx = Dest->AllocBitmap();
        Dest->FBitmapPool[static_cast<size_t>(idx)].Bitmap = std::move(copy);
        Dest->FBitmapPool[static_cast<size_t>(idx)].RefCount = 1;
        Dest->FObjArray[static_cast<size_t>(h)].BitmapIdx = idx;
    }
    Dest->Update();
    return h;
}

void TVivezUzVect::CopyAllObjectsTo(TVivezUzVect* Dest)
{
    if (!Dest)
        return;
    // Iterates over a snapshot, because copying into this same view appends to FZOrder during the
    // loop.
    const std::vector<int> order = FZOrder;
    for (int h : order)
        CopyObjectTo(h, Dest);
    Dest->Update();
}

void TVivezUzVect::CopySelectedObjectsTo(TVivezUzVect* Dest)
{
    // Pictures travel with the objects: the source's pool indices mean
    // nothing in the destination's pool.
    if (!Dest)
        return;
    // The selection is snapshotted for the same reason, and the new copies are not selected.
    const std::vector<int> sel = FSelList;
    for (int h : sel)
        CopyObjectTo(h, Dest);
    Dest->Update();
}
