// TVivezUzVect: the image view with a layer of vector objects over it.
//
// Objects live in bitmap coordinates in one record each (TIEVObject), held
// by value in the view's object array and addressed by an integer handle:
//   >= 0  an object (slots of removed objects stay dead, so handles of the
//         other objects never change);
//   -1    the new-object template (AddNewObject copies it);
//   -2    the last slot of the object array;
//   -3    no object, or all objects where an operation accepts it;
//   -4    no object (a record read that added none).
// Beware: the lookups (GetObjFromIndex, GetObjFromName, GetObjFromID) answer
// -1 for "not found", which is also the template's handle. Passing such a
// result on to a setter edits the template; test for < 0 first.
//
// Files: ievect.cpp (construction, properties, notifications, the paint
// chain), ievect_store.cpp (the object store, accessors, selection, the
// picture pool, copying between views), ievect_render.cpp (drawing objects,
// burning them into images, pictures from the selection), ievect_rotate.cpp
// (rotation); ievect_interact.cpp (mouse, keys, hit test, grips),
// ievect_measure.cpp (units, measures, hint, rulers, angles),
// ievect_geom.cpp (polyline geometry), ievect_morph.cpp (morphing frames).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/view/vivezuzview.h"

class TIEBitmap;
class TStream;
class TVivezUzMView;
class TIEEdit;
class TIETextControl;
class QFocusEvent;
class QMouseEvent;

// --- enumerations: their ordinals are stored in object files ---

enum TIEVObjectKind : uint8_t {
    iekNONE,
    iekLINE,
    iekBOX,
    iekELLIPSE,
    iekARC,
    iekBITMAP,
    iekTEXT,
    iekRULER,
    iekPOLYLINE,
    iekANGLE,
    iekMEMO,
    iekLINELABEL,
};
enum TIEShape : uint8_t { iesNONE, iesINARROW, iesOUTARROW };
enum TIELabelPos : uint8_t { ielBegin, ielEnd };
enum TIEVStyleItem : uint8_t { ievsSelectable, ievsMoveable, ievsSizeable, ievsVisible };
// A set of TIEVStyleItem: bit n is item n.
using TIEVStyle = uint8_t;
constexpr TIEVStyle IEVStyleBit(TIEVStyleItem i)
{
    return static_cast<TIEVStyle>(1u << i);
}
constexpr TIEVStyle ievsAll = 0x0F;
enum TIEVRulerType : uint8_t { iertRULER, iertQUOTEBEGIN, iertQUOTECENTER, iertQUOTEEND };
enum TIEUnits : uint8_t {
    ieuPIXELS,
    ieuINCHES,
    ieuKM,
    ieuMETERS,
    ieuCENTIMETERS,
    ieuMILLIMETERS,
    ieuMICRONS,
    ieuNANOMETERS,
};
enum TIEAlignment : uint8_t { iejLeft, iejRight, iejCenter, iejJustify };
enum TIECurve : uint8_t { iecNone, iecEllipse, iecCosine, iecVertical, iecHorizontal, iecArc };
enum TIERotateCenter : uint8_t { ierObject, ierImage };

// The vector mouse modes, kept beside the image view's own.
enum TIEMouseInteractVtItems : uint8_t {
    miArea,
    miLineLen,
    miPutLine,
    miPutBox,
    miPutEllipse,
    miPutBitmap,
    miPutText,
    miObjectSelect,
    miDragLen,
    miPutRuler,
    miPutPolyLine,
    miPutAngle,
    miPutMemo,
    miPutLineLabel,
    miEditPolyline,
    miUnStampMode,
};
// A set of TIEMouseInteractVtItems: bit n is item n.
using TIEMouseInteractVt = uint16_t;
constexpr TIEMouseInteractVt IEMouseVtBit(TIEMouseInteractVtItems i)
{
    return static_cast<TIEMouseInteractVt>(1u << i);
}

struct TDPoint {
    double X = 0;
    double Y = 0;
};

// A memo's character format, kept as the 280 bytes the memo control and the
// object files use; the store only copies it.
struct TIECharInfo {
    uint8_t Bytes[280] = {};
};
static_assert(sizeof(TIECharInfo) == 280);

// Coordinates that mean "not set" and the empty bounding box that grows as
// points are added.
constexpr int32_t IEVUnsetCoord = -1000000;
constexpr int32_t IEVEmptyLow = 1000000;
constexpr int32_t IEVEmptyHigh = -1000000;

// One vector object. Copying a record copies everything it owns except its
// pool picture, which is shared through BitmapIdx (see the view's pool).
struct TIEVObject {
    int32_t x1 = 0, y1 = 0, x2 = 63, y2 = 63;
    TIEVObjectKind Kind = iekNONE;
    int32_t Transparency = 255;
    // Caller's data. With UserDataLen > 0 the store keeps its own copy of
    // the bytes (UserDataBytes) and UserData is not used.
    void* UserData = nullptr;
    int32_t UserDataLen = 0;
    std::vector<uint8_t> UserDataBytes;
    TIEShape BeginShape = iesNONE, EndShape = iesNONE;
    int32_t ShapeWidth = 10, ShapeHeight = 20;
    TColor LabelBrushColor = clWhite;
    TBrushStyle LabelBrushStyle = bsSolid;
    TIELabelPos LabelPos = ielEnd;
    TColor PenColor = clWindowText;
    TPenStyle PenStyle = psSolid;
    int32_t PenWidth = 1;
    TColor BrushColor = clWhite;
    TBrushStyle BrushStyle = bsClear;
    bool BoxHighLight = false;
    double ArcStartingAngle = 0;
    double ArcEndingAngle = 6.283185307179586;
    int32_t BitmapIdx = -1;
    bool BitmapBorder = false;
    std::optional<std::string> Text;  // nullopt: none
    std::optional<TLogFont> LogFont;  // nullopt: none
    TIEAlignment TextAlign = iejLeft;
    bool TextAutoSize = false;
    bool FontLocked = true;
    std::vector<TDPoint> Curve;  // empty: straight text
    int32_t CurveCharRot = -10;
    bool TextEditable = true;
    std::vector<int32_t> MemoCharInfo;
    std::vector<TIECharInfo> MemoFormats;
    int32_t MemoLineSpace = 0;
    TColor MemoBorderColor = clWhite;
    TPenStyle MemoBorderStyle = psSolid;
    int32_t MemoFixedHeight = 0;
    bool MemoHasBitmap = false;
    double MemoMarginLeft = 0, MemoMarginTop = 0, MemoMarginRight = 0, MemoMarginBottom = 0;
    std::optional<std::string> Name;
    int32_t ID = 0;
    TIEVStyle Style = ievsAll;
    TIEUnits RulerUnit = ieuPIXELS;
    TIEVRulerType RulerType = iertQUOTECENTER;
    std::vector<TPoint> PolyPoints;  // base coordinates
    int32_t PolyBaseX1 = 0, PolyBaseY1 = 0, PolyBaseX2 = 0, PolyBaseY2 = 0;
    bool PolylineClosed = false;
    std::vector<TPoint> DrawnPoints;  // target coordinates of the last drawing
    TPoint AnglePoints[3] = {{0, 0}, {50, 0}, {50, 50}};
    TRect MoveStartRect;
    TRect DrawnRect;  // inclusive extent of the last drawing, target coordinates
    int32_t DrawnPenWidth = 0;
    TIEVSoftShadow SoftShadow{false, 3.0, 0, 0};

    int32_t CurveCount() const { return static_cast<int32_t>(Curve.size()); }
    int32_t PolyPointsCount() const { return static_cast<int32_t>(PolyPoints.size()); }
    int32_t DrawnPointsCount() const { return static_cast<int32_t>(DrawnPoints.size()); }
};

// One entry of the picture pool; a free entry has no bitmap.
struct TIEVBitmap {
    std::unique_ptr<TIEBitmap> Bitmap;
    int32_t RefCount = 0;
};

// The format at the caret of a memo being edited.
struct TIEMemoEditCharInfo {
    TFont Font;
    TIEAlignment Align = iejLeft;
};

// The unit names shown after measured values, indexed by TIEUnits.
extern const char* const IEUnitNames[8];
// The clipboard format of vector objects (a MIME type of that name).
extern const char* const IEVectClipboardFormat;
// Its id, registered once for the process.
uint32_t IEVectClipboardFormatId();

using TIEVMeasureHintEvent = std::function<void(TObject* Sender, std::string& Text, double Value)>;
using TIEVDragLenEndEvent = std::function<void(TObject* Sender, double Value)>;
using TIEVNewObject = std::function<void(TObject* Sender, int hobj)>;
using TIEVObjectMoveResizeEvent =
    std::function<void(TObject* Sender, int hobj, int Grip, int& OffsetX, int& OffsetY)>;
using TIEVObjectClickEvent = std::function<void(TObject* Sender, int hobj)>;
using TIEVKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TIEDrawObjectEvent = std::function<void(TObject* Sender, int hobj, TBitmap* Destination,
                                              const TRect& DestRect, bool DrawingAlpha, bool& Handled)>;

class TVivezUzVect : public TVivezUzView {
    Q_OBJECT
    Q_PROPERTY(int MUnit READ MUnitQ WRITE SetMUnitQ)
    Q_PROPERTY(int FloatDigits READ FloatDigits WRITE SetFloatDigits)
    Q_PROPERTY(int FloatPrecision READ FloatPrecision WRITE SetFloatPrecision)
    Q_PROPERTY(bool ShareBitmaps MEMBER ShareBitmaps)
    Q_PROPERTY(bool ZoomObjectsWidth READ ZoomObjectsWidth WRITE SetZoomObjectsWidth)
    Q_PROPERTY(int BitmapResampleFilter READ BitmapResampleFilterQ WRITE SetBitmapResampleFilterQ)
    Q_PROPERTY(int ObjUndoLimit MEMBER ObjUndoLimit)
    Q_PROPERTY(bool ObjAutoUndo MEMBER ObjAutoUndo)
    Q_PROPERTY(bool ObjAntialias READ ObjAntialias WRITE SetObjAntialias)
    Q_PROPERTY(bool SelectOnMouseDown MEMBER SelectOnMouseDown)

public:
    explicit TVivezUzVect(QWidget* AParent = nullptr);
    ~TVivezUzVect() override;

    // ================================================= the view (ievect.cpp)
    // nullptr removes every object; another vector view gives its objects
    // and scale; any other source only what the image view takes. Assigning
    // the view to itself does nothing.
    void Assign(TObject* Source);
    void Update() override;
    void Paint() override;
    void PaintToEx(TBitmap* ABitmap, std::vector<uint8_t*>* ScanLines, const TRect* UpdRect) override;
    void ViewChange(int Change) override;
    void SubMouseMoveScroll(int32_t DX, int32_t DY) override;
    void SetDPIX(int32_t Value) override;
    void SetDPIY(int32_t Value) override;
    void SetMouseInteract(TIEMouseInteract Value) override;
    void Select(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TIESelOp Op = iespReplace) override;
    void AddSelPoint(int32_t X, int32_t Y) override;
    // Objects, grips and polyline points are drawn over the image.
    bool DrawsOverImage() override { return !FZOrder.empty() || !FSelList.empty() || PutKind != iekNONE; }

    void CancelInteracts();
    bool IsEditMode() const { return ObjTextEditMode >= 0; }
    TIEMouseInteractVt GetMouseInteract() const { return FMouseInteractVt; }
    virtual void DoVectorialChanged();
    virtual void DoBeforeVectorialChange();
    virtual void DoObjectMoveResize(int hobj, int Grip, int& OffsetX, int& OffsetY);
    virtual void DoObjectClick(int hobj);
    virtual void DoObjectDblClick(int hobj);
    virtual void DoObjectOver(int hobj);
    virtual void DoNewObject(int hobj);
    virtual void SetObjGraphicRender(bool Value);
    bool ObjGraphicRender() const { return FObjGraphicRender; }
    void SetObjAntialias(bool Value);
    bool ObjAntialias() const { return FObjAntialias; }
    // Counted: objects, grips and polyline points are hidden while the count
    // is above 0. Neither call repaints.
    void ObjLockPaint() { ++FObjPaintLock; }
    void ObjUnLockPaint() { --FObjPaintLock; }
    int32_t ObjPaintLockCount() const { return FObjPaintLock; }
    // The object nearest to the client point, -3 when none.
    int FindObjectAt(int32_t X, int32_t Y, double& Distance);
    // Bitmap to target coordinates: with Screen the view's conversion, else
    // the coordinate itself; times Factor (the supersampling factor).
    int32_t VXBmp2Scr(int32_t X, bool Screen, int32_t Factor);
    int32_t VYBmp2Scr(int32_t Y, bool Screen, int32_t Factor);

    // =========================================== the store (ievect_store.cpp)
    int AddNewObject();
    // Appends a deep copy of Source (which may be a record of this view).
    int AddVObject(const TIEVObject& Source);
    // The same, taking over what Source owns.
    int AddVObject(TIEVObject&& Source);
    void RemoveObject(int hobj);
    void RemoveAllObjects();
    int32_t ObjectsCount() const { return static_cast<int32_t>(FZOrder.size()); }
    // Slots of the object array, dead ones included.
    int32_t ObjCount() const { return static_cast<int32_t>(FObjArray.size()); }
    // Capacity of the object array and of the drawing order.
    int32_t ObjArrayCapacity() const { return static_cast<int32_t>(FObjArray.capacity()); }
    int32_t ZOrderCapacity() const { return static_cast<int32_t>(FZOrder.capacity()); }
    // -1 (the template's handle) when absent; see the header comment.
    int GetObjFromIndex(int32_t Index) const;
    int GetObjPos(int hobj) const;
    int GetObjFromName(const std::string& Name) const;
    int GetObjFromID(int32_t ID) const;
    void SetObjFrontOf(int hobj, int Ref);
    void SetObjBackTo(int hobj, int Ref);
    void SetAllObjectsHidden(bool Value);
    bool AllObjectsHidden() const { return FAllObjectsHidden; }
    // The record of a handle; nullptr for -3, -4, dead slots and anything
    // out of range.
    TIEVObject* GetObj(int hobj);
    const TIEVObject* GetObj(int hobj) const;
    bool IsValidObj(int hobj) const { return GetObj(hobj) != nullptr; }
    TIEVObject& NewObjTemplate() { return FTemplate; }

    // field accessors; setters repaint unless hobj is the template (-1)
    TIEVObjectKind GetObjKind(int hobj) const;
    void SetObjKind(int hobj, TIEVObjectKind Value);
    TRect GetObjRect(int hobj) const;  // x1, y1, x2, y2 in Left, Top, Right, Bottom
    void SetObjRect(int hobj, const TRect& Value);
    int32_t GetObjLeft(int hobj) const;
    void SetObjLeft(int hobj, int32_t Value);
    int32_t GetObjTop(int hobj) const;
    void SetObjTop(int hobj, int32_t Value);
    int32_t GetObjWidth(int hobj) const;
    void SetObjWidth(int hobj, int32_t Value);
    int32_t GetObjHeight(int hobj) const;
    void SetObjHeight(int hobj, int32_t Value);
#define IEV_PLAIN_ACCESSOR(Type, Name)      \
    Type GetObj##Name(int hobj) const;      \
    void SetObj##Name(int hobj, Type Value);
    IEV_PLAIN_ACCESSOR(TColor, PenColor)
    IEV_PLAIN_ACCESSOR(TPenStyle, PenStyle)
    IEV_PLAIN_ACCESSOR(int32_t, PenWidth)
    IEV_PLAIN_ACCESSOR(TColor, BrushColor)
    IEV_PLAIN_ACCESSOR(TBrushStyle, BrushStyle)
    IEV_PLAIN_ACCESSOR(bool, BoxHighLight)
    IEV_PLAIN_ACCESSOR(int32_t, Transparency)
    IEV_PLAIN_ACCESSOR(int32_t, ID)
    IEV_PLAIN_ACCESSOR(TColor, LabelBrushColor)
    IEV_PLAIN_ACCESSOR(TBrushStyle, LabelBrushStyle)
    IEV_PLAIN_ACCESSOR(TIELabelPos, LabelPos)
    IEV_PLAIN_ACCESSOR(TIEShape, BeginShape)
    IEV_PLAIN_ACCESSOR(TIEShape, EndShape)
    IEV_PLAIN_ACCESSOR(int32_t, ShapeWidth)
    IEV_PLAIN_ACCESSOR(int32_t, ShapeHeight)
    IEV_PLAIN_ACCESSOR(TIEUnits, RulerUnit)
    IEV_PLAIN_ACCESSOR(TIEVRulerType, RulerType)
    IEV_PLAIN_ACCESSOR(bool, PolylineClosed)
    IEV_PLAIN_ACCESSOR(bool, BitmapBorder)
    IEV_PLAIN_ACCESSOR(bool, FontLocked)
    IEV_PLAIN_ACCESSOR(TIEAlignment, TextAlign)
    IEV_PLAIN_ACCESSOR(bool, TextAutoSize)
    IEV_PLAIN_ACCESSOR(bool, TextEditable)
    IEV_PLAIN_ACCESSOR(int32_t, MemoLineSpace)
    IEV_PLAIN_ACCESSOR(TColor, MemoBorderColor)
    IEV_PLAIN_ACCESSOR(TPenStyle, MemoBorderStyle)
    IEV_PLAIN_ACCESSOR(bool, MemoHasBitmap)
    IEV_PLAIN_ACCESSOR(double, ArcStartingAngle)
    IEV_PLAIN_ACCESSOR(double, ArcEndingAngle)
    IEV_PLAIN_ACCESSOR(double, MemoMarginLeft)
    IEV_PLAIN_ACCESSOR(double, MemoMarginTop)
    IEV_PLAIN_ACCESSOR(double, MemoMarginRight)
    IEV_PLAIN_ACCESSOR(double, MemoMarginBottom)
    IEV_PLAIN_ACCESSOR(void*, UserData)
    IEV_PLAIN_ACCESSOR(TIEVStyle, Style)  // the setter first unselects an object losing ievsSelectable
#undef IEV_PLAIN_ACCESSOR
    // With a length above 0 the store copies that many bytes from UserData
    // and keeps them (the copy is freed with the object and written to files).
    int32_t GetObjUserDataLength(int hobj) const;
    void SetObjUserDataLength(int hobj, int32_t Value);
    int32_t GetObjMemoFixedHeight(int hobj) const;
    void SetObjMemoFixedHeight(int hobj, int32_t Value);  // never repaints
    TIEVSoftShadow* GetObjSoftShadow(int hobj);
    std::string GetObjText(int hobj) const;
    // Carriage returns are dropped; a memo's formats are freed.
    void SetObjText(int hobj, const std::string& Value);
    std::string GetObjName(int hobj) const;
    void SetObjName(int hobj, const std::string& Value);
    // The font's logical record and, as PenColor, its colour.
    void SetObjFont(int hobj, const TFont& Font);
    int32_t GetObjFontHeight(int hobj) const;
    void SetObjFontHeight(int hobj, int32_t Value);
    std::string GetObjFontName(int hobj) const;
    void SetObjFontName(int hobj, const std::string& Value);  // 31 characters at most
    TFontStyles GetObjFontStyles(int hobj) const;
    void SetObjFontStyles(int hobj, TFontStyles Value);
    double GetObjFontAngle(int hobj) const;  // degrees
    void SetObjFontAngle(int hobj, double Value);
    double GetObjTextCurveCharRot(int hobj) const;
    void SetObjTextCurveCharRot(int hobj, double Value);
    // The object's pool picture (shared with every object that refers to
    // it), nullptr without one.
    TIEBitmap* GetObjBitmap(int hobj);
    void SetObjBitmap(int hobj, TIEBitmap* Bitmap);
    TIEBitmap* GetObjBitmapAlpha(int hobj);
    void SetObjBitmapAlpha(int hobj, TIEBitmap* Alpha);
    void ObjSetTBitmap(int hobj, TBitmap* Bitmap);
    // The built-in picture stands for the system icon of that id.
    void SetObjBitmapICO(int hobj, int32_t IconId, int32_t Width, int32_t Height);
    bool SetObjBitmapFromFile(int hobj, const std::string& FileName);
    int32_t GetObjPolylinePointsCount(int hobj) const;
    // Point Index mapped onto the object's rectangle; (0, 0) outside the points.
    TPoint GetObjPolylinePoints(int hobj, int32_t Index) const;
    void SetObjPolylinePoints(int hobj, std::span<const TPoint> Points);
    void AddPolyLinePoint(int hobj, int32_t X, int32_t Y);

    // selection
    void AddSelObjectNS(int hobj);
    void AddSelObjectEx(int hobj);
    void AddSelObject(int hobj);
    bool IsSelObject(int hobj) const;
    void UnSelObject(int hobj);
    void UnSelAllObjectsNU();
    void UnSelAllObjects();
    void SelAllObjects();
    int32_t SelObjectsCount() const { return static_cast<int32_t>(FSelList.size()); }
    // 0 for an index outside the selection.
    int GetSelObjects(int32_t Index) const;

    // the picture pool
    int32_t AllocBitmap();
    void FreeBitmap(int32_t Index);
    int32_t FindBitmap(TIEBitmap* Bitmap);
    TIEBitmap* GetBitmap(int32_t Index);
    TIEBitmap* GetBitmapAlpha(int32_t Index);
    void SetObjBitmapNU(int hobj, TIEBitmap* Bitmap);
    // An index outside the pool, or of a free entry, is stored as -1.
    void SetObjBitmapIdxNU(int hobj, int32_t Index);
    void PackBMP();
    int32_t BitmapPoolCount() const { return static_cast<int32_t>(FBitmapPool.size()); }
    int32_t BitmapPoolRefCount(int32_t Index) const;

    // copying between views (pictures go into the destination's pool)
    int CopyObjectTo(int hobj, TVivezUzVect* Dest);
    void CopyAllObjectsTo(TVivezUzVect* Dest);
    void CopySelectedObjectsTo(TVivezUzVect* Dest);

    // ========================= object files (ievect_io.cpp, ievect_file.cpp)
    // One IEV block at the stream's position. Loading returns false, with
    // the view unchanged, for a wrong magic or version; damaged data raises
    // EIEVError, again with the view unchanged.
    void SaveToStreamIEV(TStream& Stream);
    bool LoadFromStreamIEV(TStream& Stream);
    void SaveToFileIEV(const std::string& FileName);
    bool LoadFromFileIEV(const std::string& FileName);
    // The record of one object (-3: all in drawing order; the template and
    // -2 write nothing). Objects of kind iekNONE are never written.
    void SaveObj(TStream& Stream, int hobj);
    // Reads one record of that version and adds its object; KeepIndex false
    // drops the picture index. -4 for a container record.
    int ReadObj(TStream& Stream, char Version, bool KeepIndex);
    // The block as the raw BYTE value of a private tag of one TIFF page; the
    // file is rewritten through a temporary file. False (file untouched) for
    // a file that is not a TIFF or a page it does not have.
    bool SaveObjectsToTIFF(const std::string& FileName, int32_t Page);
    // False, objects unchanged, when the file, page or tag is missing.
    bool LoadObjectsFromTIFF(const std::string& FileName, int32_t Page);
    // The layers, then the objects; the leading offset counts from the
    // stream's start.
    void SaveToStreamAll(TStream& Stream, int32_t LayerFormat = -1);
    bool LoadFromStreamAll(TStream& Stream);
    void SaveToFileAll(const std::string& FileName, int32_t LayerFormat = -1);
    bool LoadFromFileAll(const std::string& FileName);
    // Object undo: whole IEV snapshots, newest last, at most ObjUndoLimit.
    void ObjSaveUndo();
    void ObjUndo() { ObjUndoAt(0); }
    void ObjUndoAt(int32_t Index);  // 0: the newest step
    void ObjClearUndo();
    void ObjClearAllUndo();
    bool GetObjCanUndo() const { return !FObjUndoList.empty(); }
    int32_t GetObjUndoCount() const { return static_cast<int32_t>(FObjUndoList.size()); }
    // The selected objects under IEVectClipboardFormat.
    void ObjCopyToClipboard();
    void ObjCutToClipboard();
    void ObjPasteFromClipboard(int32_t DX, int32_t DY);
    // Lines, circles and arcs of a DXF drawing, fitted to the image; false
    // when the file cannot be read or is damaged (the objects added so far
    // stay).
    bool ImportDXF(const std::string& FileName);

    // ================================== rendering (ievect_render.cpp)
    // Every visible object (hobj -1) or one object onto Target. Source is
    // what box highlights copy from on the off-screen path.
    void DrawObjectAll(TIEBitmap* Source, bool BitmapCoords, TBitmap* Target, bool Antialias, int hobj);
    bool DrawObject(TIEVObject& Obj, int hobj, TBitmap* Target, bool Clip, bool Screen, TIEBitmap* AlphaTarget,
                    int32_t Factor, bool DrawingAlpha);
    // A line end shape at (X1, Y1) for the line towards (X2, Y2); Extent
    // grows by its corners.
    void DrawLineShape(TIEVObject& Obj, TCanvas* Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                       TIEShape Shape, int32_t W, int32_t L, TRect& Extent);
    void DrawBitmapObject(TBitmap* Target, TIEVObject& Obj, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                          TIEBitmap* AlphaTarget, int32_t FrameWidth);
    void DrawObjectsToBitmapEx(TIEBitmap* Bitmap, bool Antialias, int hobj);
    void DrawObjectsToBitmap(TIEBitmap* Bitmap, bool Antialias) { DrawObjectsToBitmapEx(Bitmap, Antialias, -1); }
    void DrawOneObjectToBitmap(int hobj, TIEBitmap* Bitmap, bool Antialias)
    {
        DrawObjectsToBitmapEx(Bitmap, Antialias, hobj);
    }
    void CopyObjectsToBack(bool Antialias);
    void CopyObjectToBack(int hobj, bool Antialias);
    int CreateImageFromSelectedArea(int32_t Feather, bool Smooth);
    // The zoomed pen width; a bitmap object's X2, Y2 reach its last target
    // pixels (X3, Y3 are the targets of x2 + 1, y2 + 1).
    int32_t AdjustCoords(const TIEVObject& Obj, int32_t& X1, int32_t& Y1, int32_t& X2, int32_t& Y2, int32_t& X3,
                         int32_t& Y3, double Zx, double Zy);
    // The off-screen cache (nullptr until the off-screen path first ran).
    TIEBitmap* RenderCache() const { return FRenderCache.get(); }

    // ================================== rotation (ievect_rotate.cpp)
    void RotateObject(int hobj, double Angle, TIERotateCenter Center);
    void RotateAllObjects(double Angle, TIERotateCenter Center);
    // False (nothing to do) for an image centre of an angle other than 90,
    // 180 or 270.
    bool CalcRotateValues(const TIEVObject& Obj, double Angle, TIERotateCenter Center, int32_t& Cx, int32_t& Cy,
                          double& Sine, double& Cosine);
    void RotateObjectEx(TIEVObject& Obj, double Angle, double Sine, double Cosine, int32_t Cx, int32_t Cy);

    // ============================ mouse and keys (ievect_interact.cpp)
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void WMSize();
    void WMKillFocus();
    void WMSetFocus();
    TIEMouseInteractVt MouseInteractVt() const { return FMouseInteractVt; }
    void SetMouseInteractVt(TIEMouseInteractVt Value);
    bool ZoomObjectsWidth() const { return FZoomObjectsWidth; }
    void SetZoomObjectsWidth(bool Value);
    TResampleFilter BitmapResampleFilter() const { return FBitmapResampleFilter; }
    void SetBitmapResampleFilter(TResampleFilter Value);
    // x, y bitmap coordinates; -3 when none.
    int FindNearObj(int32_t X, int32_t Y, bool SelectableOnly, double& Dist);
    double CalcDistPtObj(const TIEVObject& Obj, int32_t X, int32_t Y);
    int FindSelGrip(int32_t X, int32_t Y, int& Grip);
    bool InGrip(int32_t GX, int32_t GY, int32_t X, int32_t Y) const;
    void DrawGrip(TCanvas* Canvas, int32_t X, int32_t Y, int GripKind);
    void DrawObjectGrips(TCanvas* Canvas, const TIEVObject& Obj);
    void DrawSelGrips(TCanvas* Canvas);
    void MouseSelect(TShiftState Shift, int32_t X, int32_t Y, bool OnDown);
    void SelInRect(int hobj, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    void TraslateObject(int hobj, int32_t DX, int32_t DY);
    void ChangeObjectCoor(int hobj, int32_t DLeft, int32_t DTop, int32_t DRight, int32_t DBottom, bool KeepAspect,
                          int Grip);
    int FindPolylinePoint(int32_t X, int32_t Y);
    int FindPolylineIntraPoint(int32_t X, int32_t Y);
    TRect GetSelectedObjectsRect();
    TRect GetObjectsExtents();
    void DrawLineInserting(TCanvas* Canvas);
    void DrawBoxInserting(TCanvas* Canvas);
    void DrawEllipseInserting(TCanvas* Canvas);
    void DrawRulerInserting(TCanvas* Canvas);
    void DrawAngleInserting(TCanvas* Canvas);

    // ============================= measurement (ievect_measure.cpp)
    void CalcCoef(double& Cx, double& Cy, TIEUnits Unit);
    TIEUnits MUnit() const { return FMUnit; }
    void SetMUnit(TIEUnits Value);
    double Scale() const { return FScale; }
    void SetScale(double Value);
    void SetScaleFromPixels(int32_t Pixels, double Value);
    void SetScaleFromSelectionLen(double Value);
    int32_t FloatDigits() const { return FFloatDigits; }
    void SetFloatDigits(int32_t Value);
    int32_t FloatPrecision() const { return FFloatPrecision; }
    void SetFloatPrecision(int32_t Value);
    double CoefX() const { return FCoefX; }
    double CoefY() const { return FCoefY; }
    double GetSelectionLen();
    double GetSelectionArea();
    TPoint GetSelectionCentroid();
    double GetPolylineLen(int hobj);
    double GetPolylineArea(int hobj);
    TPoint GetPolylineCentroid(int hobj);
    double GetObjDiagLen(int hobj);
    double GetAngleValue(int hobj);
    int32_t CountAnglePoints(const TPoint* Points, int32_t High) const;
    void HintShow(int32_t X, int32_t Y);
    void HintRestore();
    void UpdateHint(int32_t X, int32_t Y);
    void DrawRuler(TCanvas* Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TIEUnits Unit, TColor Color,
                   int32_t PenWidth, TIEVRulerType RulerType, double Zx, double Zy, TRect& R,
                   const TLogFont* LogFont);
    void DrawAngle(TCanvas* Canvas, const TPoint* Points, TColor Color, int32_t PenWidth, TRect& R, bool Screen,
                   int32_t Factor, double Zx, double Zy, const TLogFont* LogFont);

    // ================================ polylines (ievect_geom.cpp)
    void CalcZxZyPolyline(const TIEVObject& Obj, double& Zx, double& Zy) const;
    void RecalcPolylineBox(TIEVObject& Obj);
    void DrawPolylinePoints(TCanvas* Canvas);
    int CreatePolygonFromEdge(int32_t X, int32_t Y, bool MaxFilter, int32_t Tolerance);
    void SimplifyPolygon(int hobj, int32_t MaxPoints);
    bool RemovePolygonJaggedEdges(int hobj);

    // ========== text, memos, labels and in-place editing (ievect_text.cpp)
    // A memo's Text holds 8-bit characters (code page 1252), one for each
    // entry of MemoCharInfo; the other kinds' texts are UTF-8.
    void DrawObjectText(TCanvas* Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TIEVObject& Obj, int hobj,
                        double Zx, double Zy, bool DrawingAlpha, TRect& Extent);
    void DrawObjectLineLabel(TCanvas* Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TIEVObject& Obj,
                             double Zx, double Zy, TRect& Extent);
    void SetObjTextEditMode(int hobj);
    int GetObjTextEditMode() const { return ObjTextEditMode; }
    virtual void UpdateTextEdit();
    void RemoveTextEdit();
    void ActivateTextEdit();
    TIEMemoEditCharInfo MemoEditingGetCharInfo();
    void MemoEditingSetCharInfo(const TIEMemoEditCharInfo& Info);
    // The memo's text in its laid-out lines, an LF between lines.
    std::string GetMemoFormattedString(int hobj);
    void SetObjTextCurve(int hobj, double X, double Y);
    void SetObjTextCurveShape(int hobj, TIECurve Curve, int32_t Phase, bool Inverted);
    void SetObjTextCurveFromPolyline(int hobj, int hpoly);
    // The editors (nullptr until first used).
    TIEEdit* TextEditor() const { return FTextEdit; }
    TIETextControl* MemoEditor() const { return FMemoEdit; }

    // --- public state ---
    bool ShareBitmaps = true;
    int32_t ObjUndoLimit = 1;
    bool ObjAutoUndo = false;
    bool SelectOnMouseDown = true;
    bool MeasureTrack = true;
    int32_t MaxSelectionDistance = -1;
    int32_t GripSize = 4;
    TPen GripPen;
    TBrush GripBrush{clBlack, bsSolid};
    bool MoveByCenterGrip = false;
    bool CenterNewObjects = false;
    bool MoveOutsideImage = true;
    bool RectangleSelection = true;
    bool EditNewText = true;
    int ObjTextEditMode = -1;

    // --- events ---
    TNotifyEvent OnSelectObject;
    TIEVMeasureHintEvent OnMeasureHint;
    TNotifyEvent OnVectorialChanged;
    TNotifyEvent OnBeforeVectorialChanged;
    TIEVDragLenEndEvent OnDragLenEnd;
    TIEVNewObject OnNewObject;
    TIEVObjectMoveResizeEvent OnObjectMoveResize;
    TIEVObjectClickEvent OnObjectClick;
    TIEVObjectClickEvent OnObjectDblClick;
    TIEVObjectClickEvent OnObjectOver;
    TIEVKeyEvent OnTextKeyDown;
    TNotifyEvent OnActivateTextEdit;
    TNotifyEvent OnDeactivateTextEdit;
    TNotifyEvent OnTextEditCursorMoved;
    TIEDrawObjectEvent OnBeforeDrawObject;
    TIEDrawObjectEvent OnAfterDrawObject;

protected:
    // The second press of a double click, as a press with ssDouble.
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    // Draws the objects, the grips and the polyline points onto a buffer in
    // screen coordinates (the paint chain's second step).
    void VPaintTo(TBitmap* Buffer);
    // The record of a handle for a setter, with -2 resolved; nullptr when none.
    TIEVObject* ObjForSet(int hobj);
    // Repaints unless hobj is the template.
    void UpdateUnlessTemplate(int hobj);
    // Frees what a record owns and releases its picture; the slot is dead.
    void RemoveVObjData(TIEVObject& Obj);
    void RemoveVObject(int hobj);
    // The built-in 64 x 64 picture of the template (and of SetObjBitmapICO).
    static std::unique_ptr<TIEBitmap> DefaultObjectPicture(int32_t Width, int32_t Height);

    // the store
    std::vector<TIEVObject> FObjArray;
    std::vector<uint8_t> FObjLive;  // one flag per slot of FObjArray
    std::vector<int> FZOrder;
    std::vector<int> FSelList;
    std::vector<TIEVBitmap> FBitmapPool;
    TIEVObject FTemplate;
    std::vector<std::string> FObjUndoList;  // IEV blocks, oldest first
    bool FAllObjectsHidden = false;

    // view state
    int32_t FObjPaintLock = 0;
    bool FObjGraphicRender = false;
    bool FObjAntialias = false;
    bool FZoomObjectsWidth = true;
    TResampleFilter FBitmapResampleFilter = rfNone;
    bool FChangeAnnounced = false;
    bool FVectDestroying = false;
    std::unique_ptr<TIEBitmap> FRenderCache;
    TBitmap FAlphaDraw;  // where the off-screen path's coverage pass draws

    // measurement
    TIEUnits FMUnit = ieuPIXELS;
    double FScale = 1.0;
    double FCoefX = 1.0, FCoefY = 1.0;
    int32_t FFloatDigits = 2;
    int32_t FFloatPrecision = 15;
    bool FHintActive = false;
    TPoint FHintPos;
    double FLastMeasure = 0;
    std::unique_ptr<TBitmap> FHintSaved;  // the screen under the hint box
    TFont MeasureHintFont;
    TBrush MeasureHintBrush{static_cast<TColor>(0x0060FFFF), bsSolid};
    TColor MeasureHintBorder1 = clWhite;
    TColor MeasureHintBorder2 = clGray;

    // mouse interaction
    TIEMouseInteractVt FMouseInteractVt = 0;
    TIEVObjectKind PutKind = iekNONE;
    int DragGrip = 0;
    int PolyInProgress = -1;
    TPoint PolyLastPoint;
    int AngleInProgress = -1;
    int EditPointIndex = -1;
    int InsertSegmentIndex = -1;
    TPoint LastMouse;
    TPoint RawMouse;
    TPoint DragTotal;
    bool ChangedSinceDown = false;
    bool DownOnSelected = false;
    bool DoubleClickDown = false;
    bool NeedsRepaint = false;

    // in-place editing
    void TextEditOnChange();
    void TextEditKeyDown(uint16_t& Key, TShiftState Shift);
    void MemoEditKeyDown(uint16_t& Key, TShiftState Shift);
    TIEEdit* FTextEdit = nullptr;
    TIETextControl* FMemoEdit = nullptr;
    TFont FTextEditFont;       // the single-line editor's font, for measuring
    TIEVObjectKind FEditKind = iekNONE;  // the kind whose editor is open
    int FFormattedMemo = -1;   // the memo whose laid-out text is wanted
    std::string FLastFormattedText;

private:
    int MUnitQ() const { return FMUnit; }
    void SetMUnitQ(int Value) { SetMUnit(static_cast<TIEUnits>(Value)); }
    int BitmapResampleFilterQ() const { return FBitmapResampleFilter; }
    void SetBitmapResampleFilterQ(int Value) { SetBitmapResampleFilter(static_cast<TResampleFilter>(Value)); }
};
