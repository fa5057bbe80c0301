// TVivezUzView: the single-image view. It shows the current TIEBitmap (and
// the layers above layer 0) zoomed and scrolled in its client area over a
// background, paints through a back buffer, keeps the selection, creates its
// processing and input/output components on first use and answers the
// library's window messages.
//
// Client coordinates are pixels of the viewport; bitmap coordinates are
// pixels of layer 0. The scroll origin (ViewX, ViewY) is in zoomed pixels.
// Geometry never needs a window: GetClientWidth / GetClientHeight are
// virtual and the clock is injectable.
//
// Files: vivezuzview.cpp (construction, scroll bars, Update, coordinates,
// locks, Qt glue), vivezuzview_zoom.cpp (zoom, fit, origin),
// vivezuzview_content.cpp (content, attached components, messages,
// navigator), vivezuzview_selection.cpp (selection model, the selection
// record), vivezuzview_mouse.cpp (mouse modes, wheel, keys, cursors),
// vivezuzview_layers.cpp (layers, painting and backgrounds, selection
// display).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ietiffpage.h"
#include "imaging/core/ieutils_sys.h"
#include "imaging/core/ieutils_types.h"
#include "imaging/view/ielayer.h"
#include "imaging/view/ieview.h"
#include "imaging/view/transitions.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ShiftState.h"

class QKeyEvent;
class QMouseEvent;
class QPainter;
class QRegion;
class QTimer;
class QWheelEvent;
class TIEBitmap;
class TIEMask;
class TMemoryStream;
class TStream;
class TVivezUzIO;
class TVivezUzProc;
class TVivezUzView;

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TIEScrollCommand { iescLineUp, iescLineDown, iescPageUp, iescPageDown, iescPosition, iescTop, iescBottom };


enum TIEBackgroundStyle {
    iebsSolid,
    iebsHorizontal,
    iebsVertical,
    iebsFDiagonal,
    iebsBDiagonal,
    iebsCross,
    iebsDiagCross,
    iebsChessboard,
    iebsDiagonals,
    iebsCropped,
    iebsCropShadow,
    iebsGradient,
};
enum TIEWallPaperStyle { iewoNormal, iewoStretch, iewoTile };

enum TIESelectionBase { iesbClientArea, iesbBitmap };
enum TIESelectionOption {
    iesoAnimated,
    iesoSizeable,
    iesoMoveable,
    iesoFilled,
    iesoCutBorders,
    iesoMarkOuter,
    iesoCanScroll,
    iesoSelectTranspLayers,
};
// A set of TIESelectionOption: bit n is option n.
using TIESelectionOptions = uint16_t;
constexpr TIESelectionOptions IESelOpt(TIESelectionOption o)
{
    return static_cast<TIESelectionOptions>(1u << o);
}
enum TIEMagicWandMode { iewInclusive, iewExclusive, iewGlobal };
enum TIESelOp { iespReplace, iespAdd };

enum TIEMouseInteractItem {
    miZoom,
    miScroll,
    miSelect,
    miSelectPolygon,
    miSelectCircle,
    miSelectZoom,
    miSelectMagicWand,
    miSelectLasso,
    miMoveLayers,
    miResizeLayers,
};
// A set of TIEMouseInteractItem: bit n is item n.
using TIEMouseInteract = uint16_t;
constexpr TIEMouseInteract IEMouseBit(TIEMouseInteractItem i)
{
    return static_cast<TIEMouseInteract>(1u << i);
}

// An animated polygon: the selection polygon is the first of a view's list.
// A point whose X is TIEMask::PolygonBreak separates two outlines.
struct TIEAnimPoly {
    intptr_t Handle = 0;  // opaque id, never an address
    std::vector<TPoint> Points;
    TColor Color1 = clBlack;
    TColor Color2 = clWhite;
    bool Animated = true;
    int32_t Phase = 0;        // 0..9
    int32_t DashCounter = 0;  // 0..7
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    bool Visible = true;
    bool Sizeable = true;
};

// Exactly four points forming an axis-parallel rectangle, sides alternating.
bool IEIsRectangularPolygon(const std::vector<TPoint>& Points);

struct TIEGripStyle {
    TColor PenColor = clBlack;
    TColor BrushColor = clWhite;
    TBrushStyle BrushStyle = bsSolid;
    int32_t Size = 5;
    bool Extended = true;
};

using TViewChangeEvent = std::function<void(TObject* Sender, int Change)>;
using TIEMouseInResizingGripEvent = std::function<void(TObject* Sender, TIEGrip Grip)>;
using TIEZoomEvent = std::function<void(TObject* Sender, double& NewZoom)>;
using TIELayerNotify = std::function<void(TObject* Sender, int Layer, TIELayerEvent Event)>;
using TIESpecialKeyEvent = std::function<void(TObject* Sender, uint16_t CharCode, bool& Handled)>;
using TIEOnDrawPolygon =
    std::function<void(TObject* Sender, intptr_t Polygon, int Point, TCanvas* Canvas, int X, int Y)>;
using TIEOnDrawBackground = std::function<void(TObject* Sender, TCanvas* ACanvas, TRect ARect, bool& Handled)>;
using TIEOnDrawCanvas = std::function<void(TObject* Sender, TCanvas* ACanvas, TRect ARect)>;
using TIEDrawLayerBoxEvent = std::function<void(TObject* Sender, TBitmap* ABitmap, int Layer)>;
using TIEDrawLayerGrip = std::function<void(TObject* Sender, TBitmap* ABitmap, int Layer, int Grip, TRect Rect)>;

// The view's background over (X, Y, Width, Height) of Canvas (and of Bitmap,
// when given, for the direct 24-bit chessboard); the image rectangle
// (ImgX1, ImgY1)-(ImgX2, ImgY2) is where the frame styles put their edge or
// shadow. WallPaper may be null or empty.
void IEDrawBackground(bool Designing, TCanvas* Canvas, TBitmap* Bitmap, TIEBackgroundStyle Style, TColor Color,
                      int32_t X, int32_t Y, int32_t Width, int32_t Height, int32_t ImgX1, int32_t ImgY1,
                      int32_t ImgX2, int32_t ImgY2, int32_t ChessboardSize, TBrushStyle ChessboardBrushStyle,
                      TColor GradientEndColor, TBitmap* WallPaper, TIEWallPaperStyle WallPaperStyle);
// Dest becomes a copy of Value; nullptr or an empty bitmap frees it.
void IEAssignWallPaper(std::unique_ptr<TBitmap>& Dest, const TBitmap* Value);
// A linear gradient from Color1 (left or top) to Color2 over Rect.
bool IEDrawGradient(const TRect& Rect, TCanvas* Canvas, TColor Color1, bool Vertical, TColor Color2);

class TVivezUzView : public TIEView, public TIETIFFPageSource {
    Q_OBJECT
    Q_PROPERTY(bool LegacyBitmap READ LegacyBitmap WRITE SetLegacyBitmap)
    Q_PROPERTY(bool DoubleBuffer MEMBER DoubleBuffer)
    Q_PROPERTY(int ZoomFilter READ ZoomFilterQ WRITE SetZoomFilterQ)
    Q_PROPERTY(int ScrollBars READ ScrollBarsQ WRITE SetScrollBarsQ)
    Q_PROPERTY(int SelectionOptions READ SelectionOptionsQ WRITE SetSelectionOptionsQ)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    Q_PROPERTY(int MouseInteract READ MouseInteractQ WRITE SetMouseInteractQ)
    Q_PROPERTY(bool AutoFit READ AutoFit WRITE SetAutoFit)
    Q_PROPERTY(int SelectionBase READ SelectionBaseQ WRITE SetSelectionBaseQ)
    Q_PROPERTY(int BackgroundStyle READ BackgroundStyleQ WRITE SetBackgroundStyleQ)
    Q_PROPERTY(bool DelayZoomFilter READ DelayZoomFilter WRITE SetDelayZoomFilter)
    Q_PROPERTY(bool EnableAlphaChannel READ EnableAlphaChannel WRITE SetEnableAlphaChannel)
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    Q_PROPERTY(bool AutoShrink READ AutoShrink WRITE SetAutoShrink)
    Q_PROPERTY(bool DrawVersion READ DrawVersion WRITE SetDrawVersion)
    Q_PROPERTY(QString VivezUzVersion READ VivezUzVersionQ WRITE SetVivezUzVersionQ)
    Q_PROPERTY(bool FlatScrollBars READ FlatScrollBars WRITE SetFlatScrollBars)

public:
    explicit TVivezUzView(QWidget* AParent = nullptr);
    ~TVivezUzView() override;

    // --- TIEView ---
    void SetBackGround(TColor Color) override;
    TBitmap* GetFBitmap() override { return FBitmap; }
    TIEBitmap* GetIEBitmap() override { return FIEBitmap; }
    TIEBitmap* GetAlphaChannel() override;
    bool GetHasAlphaChannel() override;
    // With Merge, a 24-bit image is first blended towards Background by its alpha.
    void RemoveAlphaChannel(bool Merge) override;
    void LockPaint() override;
    void UnLockPaint() override;
    void NPUnLockPaint() override;
    void ImageChange() override;
    void Update() override;
    // Invalidates the screen square around a bitmap pixel, r pixels out (zoomed).
    void RepaintBitmapArea(int32_t x, int32_t y, int32_t r) override;
    // Also points the navigator at the new bitmap before anyone else hears of it.
    void CallBitmapChangeEvents() override;

    // --- virtual operations introduced here, in their slot order ---
    virtual void SetScrollBars(TScrollStyle Value);
    virtual void SetMouseInteract(TIEMouseInteract Value);
    // Change: 0 after a scroll, 1 after a zoom.
    virtual void ViewChange(int Change);
    virtual void SubMouseMoveScroll(int32_t DX, int32_t DY);
    // The client size; 50 x 50 without a parent window.
    virtual int32_t GetClientWidth();
    virtual int32_t GetClientHeight();
    virtual bool HasParentWindow();
    bool TakesMessages() override { return HasParentWindow(); }
    virtual void SetOnProgress(TIEProgressEvent Event);
    virtual void SetOnFinishWork(TNotifyEvent Event);
    virtual TIEProgressEvent GetOnProgress() { return FOnProgress; }
    virtual TNotifyEvent GetOnFinishWork() { return FOnFinishWork; }
    // At most 1 x 1 pixels.
    virtual bool GetIsEmpty();
    // Whether a subclass draws over the image in PaintToEx: the frame then
    // never goes straight to the window and scrolls never move old pixels.
    virtual bool DrawsOverImage() { return false; }
    virtual void SetLayersCurrent(int32_t Index);
    virtual void SetLegacyBitmap(bool Value);
    virtual void CreateCoordConvLUT();
    virtual void CalcPaintCoords();
    virtual void UpdateLimits();
    virtual void DoLayerNotify(int32_t Layer, TIELayerEvent Event);
    // Renders background, layers, selection shading and grid into ABitmap;
    // ScanLines may be null, UpdRect null for all of it.
    virtual void PaintToEx(TBitmap* ABitmap, std::vector<uint8_t*>* ScanLines, const TRect* UpdRect);
    virtual void SetZoomNoUpdate(double Value);
    virtual void SetZoomXNoUpdate(double Value);
    virtual void SetZoomYNoUpdate(double Value);
    virtual void Select(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TIESelOp Op = iespReplace);
    virtual void AddSelPoint(int32_t X, int32_t Y);
    virtual void EndSelect();

    // --- content ---
    // nullptr clears; a view copies its image, background and resolution; a
    // framework bitmap is copied (made 24-bit unless it is 1-bit or 24-bit).
    void Assign(TObject* Source);
    void Clear();
    void Blank();
    // Shows ABitmap without copying or owning it; nullptr gives the current
    // layer an empty bitmap of its own. The callbacks fire in both cases.
    void SetExternalBitmap(TIEBitmap* ABitmap);
    bool LegacyBitmap() const { return FLegacyBitmap; }
    void ChangeResolution(int32_t DPI, TResampleFilter Filter);

    // --- attached components ---
    // Created on first use, owned by the view.
    TVivezUzProc* GetVivezUzProc();
    // Created on first use once the input/output unit has started
    // (IEViewIOInstalled); until then nullptr. Owned by the view, freed by
    // its destructor before the callbacks hear of the end.
    TVivezUzIO* GetVivezUzIO();
    // The image as a TIFF page, through the input/output component; false
    // while there is none.
    bool WriteTIFFPage(TStream& Stream) override;

    // --- zoom ---
    double Zoom() const { return FZoomX; }
    double ZoomX() const { return FZoomX; }
    double ZoomY() const { return FZoomY; }
    // Values <= 0 and the current zoom are ignored; the zoom is limited so
    // that the coordinate tables stay within CoordTableBudget.
    void SetZoom(double Value);
    void SetZoomX(double Value);
    void SetZoomY(double Value);
    void ZoomAt(int32_t X, int32_t Y, double ZoomVal, bool Center = true);
    void Fit();
    void Stretch();
    void FitToWidth();
    void FitToHeight();
    void CalcEdges(int32_t& EX, int32_t& EY, bool XFrame, bool YFrame);
    void GetFitValueXY(double& ZX, double& ZY);
    double GetFitValue();
    double GetIdealZoom();
    double GetOptimalZoom(int32_t W, int32_t H, int32_t AreaW, int32_t AreaH, bool Enlarge, bool Reduce);
    void DisplayImageRect(const TRect& R);
    TRect AdjustRectToAspectRatio(const TRect& R);
    void CenterImage();
    int32_t GetIdealComponentWidth();
    int32_t GetIdealComponentHeight();
    // Largest size of the four coordinate tables together, in bytes.
    static constexpr int64_t CoordTableBudget = 64ll * 1024 * 1024;
    int64_t CoordTableBytes() const;

    // --- scroll origin ---
    int32_t ViewX() const { return FViewX; }
    int32_t ViewY() const { return FViewY; }
    void SetViewXY(int32_t X, int32_t Y);
    void SetViewX(int32_t X);
    void SetViewY(int32_t Y);
    void GetMaxViewXY(int32_t& MaxX, int32_t& MaxY);
    bool RequiresScrollBars();

    // --- scroll bars ---
    TScrollStyle ScrollBars() const { return FScrollBars; }
    bool ScrollBarsAlwaysVisible() const { return FScrollBarsAlwaysVisible; }
    void SetScrollBarsAlwaysVisible(bool Value);
    bool FlatScrollBars() const { return FFlatScrollBars; }
    void SetFlatScrollBars(bool Value);
    void HideHorizScrollBar();
    void HideVertScrollBar();
    bool HScrollShown() const { return FHScrollShown; }
    bool VScrollShown() const { return FVScrollShown; }
    double HScale() const { return FHScale; }
    double VScale() const { return FVScale; }
    // The system's scroll messages: Code is SB_*, Pos the 16-bit thumb position.
    void WMHScroll(int Code, int32_t Pos);
    void WMVScroll(int Code, int32_t Pos);
    void DoHorizScroll(TIEScrollCommand Command, int32_t Value);
    void DoVertScroll(TIEScrollCommand Command, int32_t Value);
    TIEScrollBarParams* HScrollBarParams() { return FHScrollBarParams.get(); }
    TIEScrollBarParams* VScrollBarParams() { return FVScrollBarParams.get(); }
    TIEMouseWheelParams* MouseWheelParams() { return FMouseWheelParams.get(); }

    // --- coordinates ---
    // The screen-to-bitmap table windows (one entry per client column / row
    // of the image area, from OffX / OffY), the renderer's maps for layer 0;
    // nullptr when there are no tables.
    const int32_t* XScr2BmpMap() const;
    const int32_t* YScr2BmpMap() const;
    int32_t XScr2Bmp(int32_t X);
    int32_t YScr2Bmp(int32_t Y);
    int32_t XBmp2Scr(int32_t BX);
    int32_t YBmp2Scr(int32_t BY);
    int32_t QuantizeViewX(int32_t V);
    int32_t QuantizeViewY(int32_t V);
    void GetRenderRectangles(int32_t& XDst, int32_t& YDst, int32_t& WDst, int32_t& HDst, int32_t& XSrc,
                             int32_t& YSrc, int32_t& WSrc, int32_t& HSrc);
    void CalcPaintCoordsEx(int32_t& SrcX, int32_t& SrcY, int32_t& ExtX, int32_t& ExtY, int32_t& SrcW, int32_t& SrcH,
                           int32_t ViewX, int32_t ViewY);
    int32_t OffX() const { return FOffX; }
    int32_t OffY() const { return FOffY; }
    int32_t ExtW() const { return FExtW; }
    int32_t ExtH() const { return FExtH; }
    int32_t ExtX() const { return FExtX; }
    int32_t ExtY() const { return FExtY; }
    int32_t SrcX() const { return FSrcX; }
    int32_t SrcY() const { return FSrcY; }
    int32_t SrcW() const { return FSrcW; }
    int32_t SrcH() const { return FSrcH; }
    int32_t ZoomedWidth() const { return FZoomedWidth; }
    int32_t ZoomedHeight() const { return FZoomedHeight; }
    int32_t BitmapWidth() const { return FBitmapWidth; }
    int32_t BitmapHeight() const { return FBitmapHeight; }

    // --- locks and recomputation ---
    void LockUpdate();
    void UnLockUpdate();
    void UpdateNoPaint();
    int32_t PaintLockCount() const { return FPaintLock; }
    bool Center() const { return FCenter; }
    void SetCenter(bool Value);
    void SetAutoFit(bool Value);
    void SetAutoStretch(bool Value);
    void SetAutoShrink(bool Value);
    bool AutoFit() const { return FAutoFit; }
    bool AutoStretch() const { return FAutoStretch; }
    bool AutoShrink() const { return FAutoShrink; }
    // Set while the view is being loaded: Update then does nothing.
    void SetLoading(bool Value) { FLoading = Value; }

    // --- layers (vivezuzview_layers.cpp) ---
    int32_t GetLayersCount() const { return static_cast<int32_t>(FLayers.size()); }
    TIELayer* GetLayer(int32_t Index) const;
    TIELayer* GetCurrentLayer() const { return FCurrentLayer; }
    int32_t LayersCurrent() const;
    int32_t LayersAdd();
    void LayersInsert(int32_t Index);
    void LayersRemove(int32_t Index);
    void LayersClear();
    void LayersMove(int32_t CurIndex, int32_t NewIndex);
    // Re-wraps a framework bitmap a caller may have resized, writes the
    // current bitmap back into the current layer, refreshes BitmapWidth /
    // BitmapHeight and, with LayersSync, brings every layer to one size.
    void DoLayersSync();
    bool LayersSync() const { return FLayersSync; }
    void SetLayersSync(bool Value);
    bool LayersDrawBox() const { return FLayersDrawBox; }
    void SetLayersDrawBox(bool Value);
    int32_t FindLayerAt(int32_t X, int32_t Y);
    int32_t FindLayerGrip(int32_t X, int32_t Y);
    void CalcLayerGripCoords(int32_t Index, TRect (&Rects)[8]);
    int32_t LayersCreateFromSelection();
    // Layers Index1 and Index2 (and the mask above the upper one) flattened
    // into Dest through the zoom filter and the background (IELayersMerge).
    void LayersMergeTo(int32_t Index1, int32_t Index2, TIEBitmap* Dest);
    // The two layers replaced by their merge at the lower one's place, made
    // current; the upper one (with its mask) stays unless RemoveUpper.
    void LayersMerge(int32_t Index1, int32_t Index2, bool RemoveUpper);

    // --- the layer file (vivezuzview_layerfile.cpp) ---
    // Every layer with its settings and image: Compression -1 stores each
    // image as a deflated raw block, otherwise in that registered file format
    // (1 is written as 8). The stream must be seekable. Raises
    // EInvalidArgument for a format that cannot be written.
    void LayersSaveToStream(TStream& Stream, int32_t Compression = -1);
    void LayersSaveToFile(const std::string& FileName, int32_t Compression = -1);
    // False, with the view unchanged, when the stream is no layer file (or of
    // a version above the one written); EReadError, again with the view
    // unchanged, when it is truncated or damaged. Otherwise the view holds
    // exactly the file's layers, the last one current.
    bool LayersLoadFromStream(TStream& Stream);
    bool LayersLoadFromFile(const std::string& FileName);

    // --- painting and backgrounds (vivezuzview_layers.cpp) ---
    virtual void Paint();
    void PaintRect(const TRect& R);
    void DrawTo(TCanvas* Canvas);
    void DrawBackgroundToCanvas(TCanvas* Canvas);
    void UpdateRect(const TRect& R);
    TIEBackgroundStyle BackgroundStyle() const { return FBackgroundStyle; }
    void SetBackgroundStyle(TIEBackgroundStyle Value);
    void SetGradientEndColor(TColor Value);
    void SetWallPaper(const TBitmap* Value);
    void SetWallPaperStyle(TIEWallPaperStyle Value);
    void SetEnableAlphaChannel(bool Value);
    void SetDisplayGrid(bool Value);
    void SetDrawVersion(bool Value);
    TResampleFilter ZoomFilter() const { return FZoomFilter; }
    void SetZoomFilter(TResampleFilter Value);
    bool DelayZoomFilter() const { return FDelayZoomFilter; }
    void SetDelayZoomFilter(bool Value) { FDelayZoomFilter = Value; }
    bool EnableAlphaChannel() const { return FEnableAlphaChannel; }
    bool DrawVersion() const { return FDrawVersion; }
    void SetChessboardStyle(int32_t Size, TBrushStyle BrushStyle);
    static std::string GetVivezUzVersion() { return "2.2.3"; }
    // The back buffer, brought up to date first when a paint went straight
    // to the window without it.
    TBitmap* BackBuffer() const;

    // --- selection display (vivezuzview_layers.cpp) ---
    intptr_t AnimPolygonNew(TColor Color1, TColor Color2, bool Sizeable, bool Animated);
    // Handles not in the list, and the selection polygon's, are ignored.
    void AnimPolygonDel(intptr_t Handle);
    void AnimPolygonAddPt(intptr_t Handle, int32_t X, int32_t Y);
    void AnimPolygonAddPtEx(intptr_t Handle, int32_t X, int32_t Y);
    void AnimPolygonAddBreak(intptr_t Handle);
    void AnimPolygonClear(intptr_t Handle);
    void AnimPolygonRemoveLast(intptr_t Handle);
    void AnimPolygonRemoveLastPoint(intptr_t Handle);
    void AnimPolygonMove(intptr_t Handle, int32_t DX, int32_t DY, int32_t Width, int32_t Height, bool CutBorders);
    void AnimPolygonEnabled(intptr_t Handle, bool Value);
    void SetSelColor1(TColor Color);
    void SetSelColor2(TColor Color);
    void SetSelectionGripStyle(TColor PenColor, TColor BrushColor, TBrushStyle BrushStyle, int32_t Size,
                               bool Extended);
    void SetDelayTimer(int32_t Value);
    int32_t GetDelayTimer() const { return FDelayTimer; }
    void TimerEvent();
    void AniPolyFunc(TObject* Sender, bool HonourCanvasLock);
    void DoOnDrawPolygon(intptr_t Polygon, int32_t Point, TCanvas* Canvas, int32_t X, int32_t Y);
    void PolyDraw1();
    void PaintSelection(TBitmap* ABitmap);
    QTimer* SelectionTimer() const { return FSelectionTimer; }
    bool VisibleSelection() const { return FVisibleSelection; }
    // Milliseconds of a steady clock, and the mouse position in client
    // coordinates; tests replace them.
    std::function<int64_t()> TickCount;
    std::function<TPoint()> CursorPos;

    // --- selection model (vivezuzview_selection.cpp) ---
    // Shapes take coordinates in SelectionBase space: client coordinates
    // converted through the current layer, or bitmap coordinates.
    bool HasSelection() override { return true; }
    bool Selected() override { return FSelected; }
    TIEMask* SelectionMask() override { return FSelectionMask.get(); }
    const TPoint* GetPolySelArray() override;
    int32_t GetPolySelCount() override;
    // The point, (0, 0) outside 0 .. count - 1; a break as stored.
    TPoint GetPolySel(int32_t Index);
    // A rectangle: Square makes it square (free aspect ratio only),
    // KeepInside shifts it into the bitmap keeping its size.
    void SelectEx(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TIESelOp Op, bool Square, bool KeepInside);
    void SelectEllipse(int32_t CX, int32_t CY, int32_t W, int32_t H, TIESelOp Op = iespReplace);
    void SelectRoundRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, int32_t RW, int32_t RH,
                         TIESelOp Op = iespReplace);
    // The region of colours similar to the pixel at (X, Y), by MagicWandMode.
    void SelectMagicWand(int32_t X, int32_t Y, TIESelOp Op = iespReplace);
    // After a caller wrote the mask itself.
    void SelectCustom();
    void AddSelPointEx(int32_t X, int32_t Y);
    void AddSelBreak();
    void AddSelBreakEx();
    // Removes the selection: polygon and mask emptied, outline hidden, Update.
    void DeSelect();
    void InvertSelection();
    // Resizes a rectangular selection by a grip dragged to (X, Y); returns
    // the grip to use from now on (it flips when the box turns over).
    TIEGrip SelectResizeEx(TIEGrip Grip, int32_t X, int32_t Y, bool KeepAspect);
    // Moves the selection by (DX, DY) bitmap pixels; returns State.
    int32_t SelectMoveEx(int32_t State, int32_t DX, int32_t DY);
    void MoveSelection(int32_t DX, int32_t DY);
    int32_t SelectionMaskDepth() const { return FSelectionMaskDepth; }
    // 1 or 8; removes the selection.
    void SetSelectionMaskDepth(int32_t Depth);
    int32_t SelectionIntensity() const { return FSelectionIntensity; }
    void SetSelectionIntensity(int32_t Value);
    // Gaussian feathering of an 8-bit mask.
    void MakeSelectionFeather(double Radius);
    bool IsPointInsideSelection(int32_t X, int32_t Y);
    // The selection's bounds (inclusive): the polygon's while a shape is being
    // dragged, else the mask's box.
    int32_t GetSelX1();
    int32_t GetSelY1();
    int32_t GetSelX2();
    int32_t GetSelY2();
    void SetSelectionAspectRatio(double Value);
    intptr_t SelectionPolygon() const { return FSelectionPolygon; }
    TIESelectionOptions SelectionOptions() const { return FSelectionOptions; }
    void SetSelectionOptions(TIESelectionOptions Value);
    TIESelectionBase SelectionBase() const { return FSelectionBase; }
    // Also what the events see while a mouse handler works in client coordinates.
    void SetSelectionBase(TIESelectionBase Value) { FSelectionBase = FSavedSelectionBase = Value; }
    bool GetVisibleSelection() const { return FVisibleSelection; }
    void SetVisibleSelection(bool Value);
    void ShowSelectionEx(bool DrawNow);
    void HideSelectionEx(bool DoPaint);
    bool MovingRectSelection() const { return FMovingRectSelection; }
    // The events, fired with SelectionBase swapped back to the user's setting.
    void DoSelectionChanging();
    void DoBeforeSelectionChange();
    void DoSelectionChange();
    void SwapSelectionBase();

    // --- copying and painting through the selection ---
    // The current bitmap through the mask into Dest, Background outside.
    void CopySelectionToIEBitmap(TIEBitmap* Dest);
    void CopySelectionToBitmap(TBitmap* Dest);
    // A view gets the image or the selection; a framework bitmap likewise.
    void AssignSelTo(TObject* Dest);
    void CopyToBitmapWithAlpha(TBitmap* Dest, int32_t X, int32_t Y);
    void SetSelectedPixelsColor(TRGB Color);
    void SetAlphaRangePixelsColor(int32_t Min, int32_t Max, TRGB Color);
    void SetSelectedAreaAlpha(int32_t Alpha);
    void CopyFromPolygon(TBitmap* Source, const TPoint* Points, int32_t Count, TPoint Position);
    void CopyToPolygon(TBitmap* Dest, const TPoint* Points, int32_t Count, TPoint Position);

    // --- the selection record and the saved-selection stack ---
    void SaveSelectionToStream(TStream& Stream) override;
    TPoint SelectionPointToBitmap(TPoint Point) override;
    // A record that is short, damaged or out of range is refused and leaves
    // the selection as it was.
    void LoadSelectionFromStream(TStream& Stream) override;
    bool LoadSelectionFromStreamEx(TStream& Stream);
    bool MergeSelectionFromStream(TStream& Stream);
    void SaveSelection();
    bool RestoreSelection();
    bool DiscardSavedSelection();
    int32_t GetSavedSelectionsCount() const { return static_cast<int32_t>(FSavedSelections.size()); }

    // --- mouse, wheel, keys and cursors (vivezuzview_mouse.cpp) ---
    TIEMouseInteract MouseInteract() const { return FMouseInteract; }
    // The framework's mouse and key handlers; X, Y are client coordinates.
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseMove(TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    virtual void KeyDown(uint16_t& Key, TShiftState Shift);
    virtual void KeyUp(uint16_t& Key, TShiftState Shift);
    virtual void KeyPress(char& Key);
    // Ends a polygon drawn point by point.
    void DoDoubleClickEx(TShiftState Shift);
    // The want-special-key notification: true claims the key.
    bool CMWantSpecialKey(uint16_t CharCode, TShiftState Shift);
    void DoMouseWheelScroll(int32_t Delta, int32_t X, int32_t Y, bool Ctrl);
    // One step of scrolling towards the pointer when it is outside the image
    // area; while it keeps scrolling, a timer repeats the drag's move at the
    // pointer until it comes back or the image edge is reached.
    bool MouseMoveScroll();
    void MouseSelectRectangle(int32_t X, int32_t Y, TShiftState Shift);
    void MouseSelectCircle(int32_t X, int32_t Y, TShiftState Shift);
    void MouseResizeLayer(int32_t X, int32_t Y, bool KeepAspect);
    TIEGrip GetGripAt(int32_t X, int32_t Y);
    TIEGrip GetResizingGrip(int32_t X, int32_t Y, TShiftState Shift);
    int32_t GetMovingGrip(int32_t X, int32_t Y, TShiftState Shift);
    void ZoomSelection(bool KeepAspect);
    void DoZoomIn(double& Zoom);
    void DoZoomOut(double& Zoom);
    void DoMouseInResizingGrip(TIEGrip Grip);
    void DoMouseInSel();
    // The Cursor property: the default and shown cursor.
    TCursor Cursor() const { return FDefaultCursor; }
    TCursor ShownCursor() const { return FShownCursor; }
    void SetCursor(TCursor Value);
    void SetTempCursor(TCursor Value);
    void RestoreCursor();
    QTimer* AutoScrollTimer() const { return FAutoScrollTimer; }
    // The view cursors' numbers and resource names, and their installation
    // (done by every view's constructor; later calls do nothing).
    struct TIEViewCursor {
        TCursor Id;
        const char* Resource;
    };
    static const TIEViewCursor ViewCursors[33];
    static void RegisterViewCursors();
    // The zoom levels of a zoom click below 100 %.
    static const double ZoomSteps[8];

    // --- transitions (the engine in transitions.h) ---
    // The engine's frames sized to the client area, the view painted into the start frame.
    void PrepareTransition();
    // After PrepareTransition and a change of picture: the new picture into
    // the end frame and the run started (Duration <= 0 gives 1 ms).
    void RunTransition(TIETransitionType Effect, int32_t Duration);
    // Frame-by-frame rendering from StartBitmap to EndBitmap (one size).
    void PrepareTransitionBitmap(const TBitmap* StartBitmap, const TBitmap* EndBitmap, TIETransitionType Effect);
    void CreateTransitionBitmapFrame(int32_t Position, TBitmap* Bitmap);
    bool GetTransitionRunning() const;
    void AbortTransition();
    TIETransitionEffects* Transitions() const { return FTransitions.get(); }
    void SetOnTransitionStop(TNotifyEvent Event);
    TNotifyEvent GetOnTransitionStop() const;
    void SetTransitionTiming(TIETransitionTiming Value);
    TIETransitionTiming GetTransitionTiming() const;
    // The pan-zoom's rectangles of the bitmap, fitted to the client area's
    // proportions while TransitionRectMaintainAspectRatio is set.
    void SetTransitionStartRect(const TRect& R);
    void SetTransitionEndRect(const TRect& R);
    TRect GetTransitionStartRect() const;
    TRect GetTransitionEndRect() const;
    void SetTransitionRectMaintainAspectRatio(bool Value);
    // The back buffer, where transitions draw their frames.
    TCanvas* GetCanvas() override;
    void CanvasPainted(const TRect& R) override;

    // --- navigator ---
    TVivezUzView* Navigator() const { return FNavigator; }
    void SetNavigator(TVivezUzView* View);
    void SetNavigatorRect();
    void NavigatorSelectionChanging(TObject* Sender);
    // The navigator shows the current bitmap without a copy: it must never be
    // left on one the view has let go of.
    void SyncNavigatorBitmap();

    // --- library messages ---
    void IEMUpdate();
    void IEMProgress(int32_t Percent);
    void IEMFinishWork();
    void DShowNewFrame(intptr_t LParam);
    void DShowEvent(intptr_t LParam);

    // --- events ---
    TNotifyEvent OnImageChange;
    TViewChangeEvent OnViewChange;
    TNotifyEvent OnPaint;
    TIEMouseInResizingGripEvent OnMouseInResizingGrip;
    TIEZoomEvent OnZoomIn;
    TIEZoomEvent OnZoomOut;
    TNotifyEvent OnDrawBackBuffer;
    TIELayerNotify OnLayerNotify;
    TIESpecialKeyEvent OnSpecialKey;
    TIEOnDrawPolygon OnDrawPolygon;
    TNotifyEvent OnDShowNewFrame;
    TNotifyEvent OnDShowEvent;
    TIEOnDrawBackground OnDrawBackground;
    TIEOnDrawCanvas OnDrawCanvas;
    TIEDrawLayerBoxEvent OnDrawLayerBox;
    TIEDrawLayerGrip OnDrawLayerGrip;
    TNotifyEvent OnSelectionChanging;
    TNotifyEvent OnSelectionChange;
    TNotifyEvent OnBeforeSelectionChange;
    TNotifyEvent OnMouseInSel;

    // --- plain settings the Parts read as fields ---
    bool UseDrawDib = false;
    bool DoubleBuffer = true;
    bool AutoInvalidate = true;
    bool SkipOutlineWhileScrolling = true;
    bool ZoomBoxKeepsAspect = true;
    double MouseScrollRate = 1.0;
    int32_t MinLayerSize = 2;
    int32_t FilterDelayTicks = 4;
    int32_t OutlineSkipTicks = 2;
    double SelectionAspectRatio = -1.0;
    int32_t SelectionAbsWidth = 100;
    int32_t SelectionAbsHeight = 100;
    bool MagicWandMaxFilter = false;
    int32_t MagicWandTolerance = 15;
    TIEMagicWandMode MagicWandMode = iewInclusive;
    bool ForceAltKey = false;
    bool EnableShiftKey = true;
    bool TransitionRectMaintainAspectRatio = true;
    int32_t TransitionDuration = 1000;
    TIETransitionType TransitionEffect = iettNone;

private:
    // Published properties as Qt sees them.
    int ZoomFilterQ() const { return FZoomFilter; }
    void SetZoomFilterQ(int Value) { SetZoomFilter(static_cast<TResampleFilter>(Value)); }
    int ScrollBarsQ() const { return FScrollBars; }
    void SetScrollBarsQ(int Value) { SetScrollBars(static_cast<TScrollStyle>(Value)); }
    int SelectionOptionsQ() const { return FSelectionOptions; }
    void SetSelectionOptionsQ(int Value) { SetSelectionOptions(static_cast<TIESelectionOptions>(Value)); }
    int MouseInteractQ() const { return FMouseInteract; }
    void SetMouseInteractQ(int Value) { SetMouseInteract(static_cast<TIEMouseInteract>(Value)); }
    int SelectionBaseQ() const { return FSelectionBase; }
    void SetSelectionBaseQ(int Value) { SetSelectionBase(static_cast<TIESelectionBase>(Value)); }
    int BackgroundStyleQ() const { return FBackgroundStyle; }
    void SetBackgroundStyleQ(int Value) { SetBackgroundStyle(static_cast<TIEBackgroundStyle>(Value)); }
    QString VivezUzVersionQ() const { return QString::fromStdString(GetVivezUzVersion()); }
    void SetVivezUzVersionQ(const QString&) {}

protected:
    // --- Qt glue ---
    bool viewportEvent(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void scrollContentsBy(int DX, int DY) override;
    bool event(QEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    // Claims the arrow and page keys before shortcuts and focus moves see
    // them (from event()); true when the event was handled.
    bool SpecialKeyEvent(QEvent* Event);
    // The timer's step of automatic scrolling.
    void AutoScrollTick();
    // The mouse point clamped into the current layer's client box.
    TPoint ClampToLayerBox(int32_t X, int32_t Y);
    // WM_SIZE: unless inside Update, DoSize.
    void DoSize();
    // The copy of a back-buffer rectangle to the screen: drawn at once inside
    // a paint event, otherwise requested with an update of that rectangle.
    void BlitBackBuffer(const TRect& R);
    // Draws what the Parts draw "on the screen" after the back-buffer copy
    // (selection outline and grips, rubber band, version text) onto the
    // viewport's painter; called from paintEvent.
    void DrawScreenOverlays(QPainter& Painter);
    // After a scroll at 100 % with the image covering the whole buffer, moves
    // the back buffer's pixels by (DX, DY) and leaves only the band that
    // scrolled in stale (FStaleBand). False when a full render is needed.
    bool ScrollBackBuffer(int32_t DX, int32_t DY);
    // Whether a scroll by (DX, DY) is a plain translation of what is shown:
    // 1:1, one axis, the opaque image covering the whole client area, no
    // magnifier, nothing locked.
    bool ScrollIsTranslation(int32_t DX, int32_t DY);
    // The same when the window holds the current frame and the back buffer
    // does not: moves the window's pixels; Qt then asks for a paint of the
    // band that scrolled in only. False when a full render is needed.
    bool ScrollScreen(int32_t DX, int32_t DY);
    // Whether the frame can be rendered straight into the window: one pass
    // of the layers' renderer with nothing drawn over the rendered pixels in
    // the back buffer (selection shading, grid, layer boxes, magnifier, mask
    // layers, filters, background showing, host drawing, screen overlays).
    bool DirectPaintable();
    // Renders the client rectangle R straight into the window image behind
    // Painter, a band of rows at a time through a small 24-bit scratch;
    // false, with nothing done, when the device or the frame does not allow
    // it. Whole: the paint covered the whole client area.
    bool PaintToScreen(QPainter& Painter, const TRect& R, bool& Whole);
    // Renders the back buffer whole when a paint to the window left it behind.
    void EnsureBackBuffer();
    // Builds the back buffer's row table for its current size.
    void BuildBackBufferRows();
    // Nested pass of Update.
    void UpdateEx();
    void ApplyScrollBar(bool Horizontal, int32_t Max);
    void ArmDelayCounters(bool FilterAxisNotAt100);
    // The zoom limited to what the coordinate tables may hold for this axis.
    double LimitZoom(double Value, int32_t BitmapSize, int32_t ClientSize) const;
    void RecalcZoomFactors();
    void FreeCoordTables();
    void ScrollBarMessage(bool Horizontal, int Code, int32_t Pos) override;
    int32_t ScrollBarPosition(bool Horizontal) override;
    // WMHScroll / WMVScroll and DoHorizScroll / DoVertScroll for either axis.
    void ScrollMessage(bool Horizontal, int Code, int32_t Pos);
    void DoScroll(bool Horizontal, TIEScrollCommand Command, int32_t Value);
    // The common steps of SetZoom, SetZoomX and SetZoomY for the axes given.
    void ApplyZoom(double Value, bool X, bool Y);
    // Hands OnProgress and OnFinishWork to the components that exist.
    void PassEventsOn();
    // The live grabber a media message names, when its graph exists.
    static bool GrabberReady(intptr_t LParam);
    void DoMessage(int Msg, intptr_t WParam, intptr_t LParam);

    // --- layers, painting and selection display (vivezuzview_layers.cpp,
    // vivezuzview_paint.cpp, vivezuzview_selshow.cpp) ---
    int32_t IndexOfLayer(const TIELayer* Layer) const;
    // The current bitmap into the current layer object.
    void WriteBackCurrentLayer();
    // Forgets the current layer and selects Layer again (layer 0 when it is gone).
    void ReselectLayer(const TIELayer* Layer);
    TResampleFilter LayerFilter(const TIELayer* Layer) const;
    // The background under the first layer drawn (nullptr: no layer drawn).
    void DrawBackgroundBefore(TBitmap* ABitmap, const TRect* UpdRect, TIELayer* FirstLayer);
    void ApplyMaskLayer(TIELayer* Layer, TIELayer* Mask, TIEBitmap& Saved, bool& HadAlpha);
    void DrawLayer(int32_t Index, TBitmap* ABitmap, std::vector<void*>& Rows, const TRect* UpdRect,
                   bool SolidBackground);
    // Where layer Index goes on the screen (X, Y, DW, DH) and the part of its
    // bitmap drawn there (SX, SY, SW, SH).
    struct TLayerPlace {
        int32_t X = 0, Y = 0, DW = 0, DH = 0, SX = 0, SY = 0, SW = 0, SH = 0;
    };
    // Places layer Index (its magnifier drawn first onto ABitmap), sets its
    // ClientAreaBox and Draw* fields and, for a layer drawn through the
    // view's geometry, fills the screen-to-bitmap maps (left empty otherwise).
    // A visible layer with a bitmap of at least MinLayerSize on one side.
    bool LayerDrawn(const TIELayer* Layer) const;
    // The mask layer just above layer Index, or null.
    TIELayer* MaskAbove(int32_t Index) const;
    TLayerPlace PlaceLayer(int32_t Index, TBitmap* ABitmap, std::vector<int32_t>& XMap, std::vector<int32_t>& YMap);
    // PaintToScreen's way for a lone opaque 24-bit layer drawn as it is:
    // straight from the layer's rows into the window image's Bits, within
    // Region (image coordinates, client + (DX, DY)). False, with nothing
    // done, for any other layer.
    bool PaintPlainLayer(TIELayer* Layer, const TLayerPlace& P, const std::vector<int32_t>& XMap,
                         const std::vector<int32_t>& YMap, uint8_t* Bits, ptrdiff_t Stride, const QRegion& Region,
                         int DX, int DY);
    void CropLayer(TIELayer* Layer, int32_t& X, int32_t& Y, int32_t& DW, int32_t& DH, int32_t& SX, int32_t& SY,
                   int32_t& SW, int32_t& SH);
    void DrawMagnifier(TIELayer* Layer, TBitmap* ABitmap);
    void DrawLayerBox(TBitmap* ABitmap, int32_t Index);
    void DrawLayerGrips(TBitmap* ABitmap, int32_t Index);
    void DrawLayerOuter(TBitmap* ABitmap, TIELayer* Layer);
    void PaintGrid(TBitmap* ABitmap);
    void DoDrawVersion(TCanvas* Canvas);
    bool ShapeDragInProgress() const;
    // Asks for a repaint of the viewport, where the outlines are drawn.
    void RepaintOutlines();
    bool OutlinesShown();
    void DrawOutlines(TCanvas* Canvas);
    void DrawDashedPolygon(TCanvas* Canvas, TIEAnimPoly* P, bool Selection, bool Rectangle);
    void PolyDraw1On(TCanvas* Canvas);

    // --- selection model (vivezuzview_selection.cpp) ---
    // The selection polygon record (the first of the list).
    TIEAnimPoly* SelPoly();
    int32_t SelBmpWidth() const;
    int32_t SelBmpHeight() const;
    // A coordinate in SelectionBase space to the current layer's bitmap.
    int32_t SelConvX(int32_t X) const;
    int32_t SelConvY(int32_t Y) const;
    // Back buffer flagged stale, then Paint.
    void StaleAndPaint();
    // Runs F with SelectionBase swapped back to the user's setting.
    void WithUserSelectionBase(const std::function<void()>& F);

    // current image
    bool FLegacyBitmap = true;
    TBitmap* FBitmap = nullptr;      // the framework bitmap FIEBitmap wraps, or null
    TIEBitmap* FIEBitmap = nullptr;  // the current layer's bitmap
    std::vector<std::unique_ptr<TIELayer>> FLayers;
    TIELayer* FCurrentLayer = nullptr;  // tracked by identity
    int32_t FBitmapWidth = 0;
    int32_t FBitmapHeight = 0;
    int32_t FLastBitmapWidth = 0;
    int32_t FLastBitmapHeight = 0;
    bool FLayersSync = false;
    bool FLayersDrawBox = false;

    // zoom and origin
    double FZoomX = 100.0, FZoomY = 100.0;
    double FZoomXF = 1.0, FZoomXI = 1.0, FZoomYF = 1.0, FZoomYI = 1.0;
    int32_t FViewX = 0, FViewY = 0;
    int32_t FOffX = 0, FOffY = 0;
    int32_t FExtW = 0, FExtH = 0;
    int32_t FZoomedWidth = 0, FZoomedHeight = 0;
    int32_t FSrcX = 0, FSrcY = 0, FSrcW = 0, FSrcH = 0;
    int32_t FExtX = 0, FExtY = 0;
    bool FCenter = true;
    bool FAutoFit = false, FAutoStretch = false, FAutoShrink = false;

    // scroll bars
    TScrollStyle FScrollBars = ssBoth;
    bool FScrollBarsAlwaysVisible = false;
    bool FFlatScrollBars = false;
    bool FHScrollShown = false, FVScrollShown = false;
    double FHScale = 1.0, FVScale = 1.0;
    std::unique_ptr<TIEScrollBarParams> FHScrollBarParams;
    std::unique_ptr<TIEScrollBarParams> FVScrollBarParams;
    std::unique_ptr<TIEMouseWheelParams> FMouseWheelParams;

    // coordinate tables: screen-to-bitmap (s2b) and bitmap-to-screen (b2s)
    // per axis, a window start into each, and the window lengths
    std::vector<int32_t> FS2BX, FS2BY, FB2SX, FB2SY;
    int32_t FS2BXStart = 0, FS2BYStart = 0, FB2SXStart = 0, FB2SYStart = 0;
    int32_t FS2BXLen = 0, FS2BYLen = 0, FB2SXLen = 0, FB2SYLen = 0;
    double FLutZoomX = -1.0, FLutZoomY = -1.0;
    int32_t FLutExtX = -1, FLutExtY = -1, FLutBmpW = -1, FLutBmpH = -1;

    // locks and guards
    int32_t FPaintLock = 0;
    int32_t FUpdateLock = 0;
    bool FInUpdate = false;
    bool FInNestedUpdate = false;
    bool FUpdateNoInvalidate = false;
    bool FLoading = false;
    bool FDestroying = false;

    // painting
    std::unique_ptr<TBitmap> FBackBuffer;
    std::vector<uint8_t*> FBackBufferRows;
    bool FBackBufferStale = true;
    bool FRepaintAll = true;
    // After a scroll, the only part of the back buffer still to render, in
    // the inclusive form PaintToEx's UpdRect takes. ScrollBackBuffer sets
    // it, PaintRect renders just that while FBandOnly is set and clears the
    // flag, and SetViewXY clears it after its own Paint.
    bool FBandOnly = false;
    TRect FStaleBand;
    // The last paints went straight into the window (PaintToScreen): the
    // back buffer is behind and is rendered again when it is read.
    bool FBackBufferBehind = false;
    // The window shows the current frame over the whole client area (set by
    // a full direct paint, cleared by a partial one of changed content).
    bool FScreenCurrent = false;
    // A screen scroll waits for the paint of its band.
    bool FScreenScrollPending = false;
    std::vector<uint8_t> FBandScratch;
    std::vector<void*> FBandRows;
    QPainter* FScreenPainter = nullptr;  // the viewport's painter during paintEvent
    TRect FPaintEventRect;
    TIEBackgroundStyle FBackgroundStyle = iebsSolid;
    TColor FGradientEndColor = clBlue;
    std::unique_ptr<TBitmap> FWallPaper;
    TIEWallPaperStyle FWallPaperStyle = iewoNormal;
    int32_t FChessboardSize = 16;
    TBrushStyle FChessboardBrushStyle = bsSolid;
    TResampleFilter FZoomFilter = rfNone;
    TResampleFilter FSavedZoomFilter = rfNone;
    bool FDelayZoomFilter = false;
    int32_t FFilterDelayCount = 0;
    int32_t FOutlineSkipCount = 0;
    bool FEnableAlphaChannel = false;
    bool FDisplayGrid = false;
    bool FDrawVersion = false;
    // the renderer's caches (row table, x and y maps)
    std::vector<void*> FRenderRows;
    std::vector<int32_t> FRenderXMap;
    std::vector<int32_t> FRenderYMap;
    // the screen as a paint event leaves it, where the outlines are drawn
    std::unique_ptr<TBitmap> FScreenCopy;
    // set when the selection timer asked for the repaint under way
    bool FTimerRepaint = false;

    // selection
    bool FSelected = false;
    std::unique_ptr<TIEMask> FSelectionMask;
    int32_t FSelectionMaskDepth = 1;
    int32_t FSelectionIntensity = 1;
    TIESelectionBase FSelectionBase = iesbClientArea;
    TIESelectionBase FSavedSelectionBase = iesbClientArea;
    TIESelectionOptions FSelectionOptions =
        IESelOpt(iesoAnimated) | IESelOpt(iesoSizeable) | IESelOpt(iesoMoveable) | IESelOpt(iesoCanScroll);
    bool FMovingRectSelection = false;
    std::vector<std::unique_ptr<TIEAnimPoly>> FAnimPolys;
    intptr_t FSelectionPolygon = 0;
    intptr_t FNextPolyHandle = 1;
    QTimer* FSelectionTimer = nullptr;  // child object
    int32_t FDelayTimer = -20;
    int32_t FOutlinePhase = 0;
    TColor FSelColor1 = clBlack;
    TColor FSelColor2 = clWhite;
    TIEGripStyle FGripStyle;
    bool FVisibleSelection = true;

    // mouse state (drags, grips, layer moves)
    TIEMouseInteract FMouseInteract = 0;
    bool FRectResizing = false;  // rectangle drag
    bool FPolyDrawing = false;   // polygon drawn point by point
    bool FLassoDrawing = false;
    bool FCircleResizing = false;
    TIEGrip FResizingGrip = ieNone;
    int32_t FMovingGrip = -1;
    int32_t FMovingLayer = -1;
    uint8_t FResizingLayerGrip = 0;
    bool FAutoScrolling = false;
    TPoint FMouseDown, FMouseLast, FMouseMovePrev, FMouseMoveRaw;
    int32_t FViewAtDownX = 0, FViewAtDownY = 0;
    bool FHasOwner = false;
    int32_t FPolygonCountAtDown = 0;
    TRect FSelBoxAtDown;    // selection bounds when a grip drag starts
    TRect FLayerBoxAtDown;  // current layer's client box when a layer resize starts
    TCursor FDefaultCursor = 1785;
    TCursor FShownCursor = 1785;
    // A button is held (Qt grabs the mouse meanwhile), and the shift state
    // of the last mouse event, for the automatic-scroll timer.
    bool FMouseCaptured = false;
    TShiftState FLastShift = 0;
    QTimer* FAutoScrollTimer = nullptr;  // child object, single shot
    std::vector<std::unique_ptr<TMemoryStream>> FSavedSelections;

    // attached components and messages
    TIEProgressEvent FOnProgress;
    TNotifyEvent FOnFinishWork;
    TVivezUzProc* FProc = nullptr;  // child object, created on first use
    TVivezUzIO* FIO = nullptr;
    TVivezUzView* FNavigator = nullptr;
    QMetaObject::Connection FNavigatorGone;
    bool FInNavigator = false;

    // transitions
    std::unique_ptr<TIETransitionEffects> FTransitions;
};
