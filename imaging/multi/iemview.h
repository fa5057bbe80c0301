// TVivezUzMView: the multi-image view. It keeps an ordered list of images,
// whole or as fitted thumbnails, in a file-backed store ("ILIST") with a
// second store of display-size copies ("ICACHE"), lays them out as a grid,
// a strip or a single cell, scrolls, paints thumbnails with captions and
// frames, loads images named by file or frame when they come into view, and
// lets the user select one or many.
//
// Files: iemview.cpp (records, storage, list operations, accessors),
// iemview_layout.cpp (cells, scrolling, hit tests), iemview_paint.cpp
// (painting), iemview_load.cpp (loading), iemview_select.cpp (selection,
// mouse and keyboard).
#pragma once

#include <QBasicTimer>
#include <QPoint>
#include <QPointF>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/view/ieview.h"
#include "imaging/view/vivezuzview.h"

class QDrag;
class QImage;
class TIEBaseBitmap;
class TIEBitmap;
class TIOParamsVals;
class TStream;
struct TIEMJob;
class TIEVirtualImageList;
class TVivezUzIO;
class TVivezUzMIO;
class TVivezUzProc;
class TVivezUzMView;
struct TIEVirtualImageInfo;

enum TIEStoreType { ietNormal, ietThumb };
enum TIEMDisplayMode { mdGrid, mdSingle };
enum TIEMStyle { iemsFlat, iemsACD };
enum TIESStyle { iessAround, iessACD };
enum TIEMTextPos { iemtpTop, iemtpBottom, iemtpInfo };
enum TIEMTruncSide { iemtsLeft, iemtsRight };
enum TIESeek { iskLeft, iskRight, iskUp, iskDown, iskPagUp, iskPagDown, iskFirst, iskLast };

// Sets as bit masks, bit n for item n.
enum TIEMMouseInteractItem { mmiScroll, mmiSelect };
using TIEMMouseInteract = uint8_t;
enum TIEMKeyInteractItem { mkiMoveSelected };
using TIEMKeyInteract = uint8_t;
enum TIEMultiSelectionOption { iemoRegion, iemoSelectOnMouseUp };
using TIEMultiSelectionOptions = uint8_t;
constexpr uint8_t IEMBit(int Item)
{
    return static_cast<uint8_t>(1u << Item);
}

// The last structural change, as listeners read it.
enum TIEMLastOp { iemopNone = 0, iemopInsert = 1, iemopDelete = 2, iemopMove = 3, iemopSwap = 4 };

// One caption of an image.
class TIEMText : public TObject {
public:
    TIEMText(TObject* AOwner, TIEMTextPos APosition);

    const std::string& Caption() const { return FCaption; }
    // Measures the text in Font first and widens the view's effective gap
    // for a top or bottom caption (no layout, no repaint).
    void SetCaption(const std::string& Value);

    TFont Font;
    TColor Background = clBtnFace;
    TBrushStyle BrushStyle = bsSolid;
    TIEMTextPos Position;
    TIEMTruncSide TruncSide = iemtsRight;
    TObject* Owner() const { return FOwner; }

private:
    TObject* FOwner;
    std::string FCaption;
};

// One image of the view.
struct TIEImageInfo {
    TVivezUzMView* Owner = nullptr;
    TIEVirtualImageInfo* StoreHandle = nullptr;  // nullptr: the image is not present
    TIEVirtualImageInfo* CacheHandle = nullptr;  // the display-size copy
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t GridRow = 0;
    int32_t GridCol = 0;
    TColor BackColor = clBtnFace;
    std::string FileName;  // a file, or a file, "::" and a frame number
    int32_t ImageID = -1;
    int32_t DelayTime = 0;
    std::unique_ptr<TIEMText> TopText;
    std::unique_ptr<TIEMText> BottomText;
    std::unique_ptr<TIEMText> InfoText;
    TRect ImageRect;  // where painting put the image inside its thumbnail
};
using PIEImageInfo = TIEImageInfo*;

// The cells of a list of images: what UpdateCoords computes, usable without
// a window.
struct TIEMLayoutParams {
    int32_t ThumbWidth = 100;
    int32_t ThumbHeight = 100;
    int32_t HorizBorder = 4;
    int32_t VertBorder = 4;
    int32_t GridWidth = 0;  // -1: as many columns as the client width holds
    TIEMDisplayMode DisplayMode = mdGrid;
    int32_t ClientWidth = 0;
};
struct TIEMCell {
    int32_t Left, Top, Row, Col;
};
// A cell plus its border, at least 1 whatever the published sizes say, so
// that it can divide.
inline int32_t IEMPitch(int32_t Thumb, int32_t Border)
{
    return Thumb + Border > 1 ? Thumb + Border : 1;
}
// The grid width actually used: 0 or less puts everything in one row.
int32_t IEMGridWidth(const TIEMLayoutParams& P);
// Fills Cells (one per image) and the content extent.
void IEMLayout(const TIEMLayoutParams& P, int32_t Count, std::vector<TIEMCell>& Cells, int32_t& ContentWidth,
               int32_t& ContentHeight);
// The cell index under a content point from the grid alone (before the cell test).
int32_t IEMGridIndex(const TIEMLayoutParams& P, int32_t X, int32_t Y);

// The back buffer as the screen gets it: as it is, or dithered for a screen
// of fewer than 24 bits outside a remote session. A 24-bit buffer is wrapped,
// not copied: it must outlive the answer.
QImage IEMScreenImage(const TBitmap& Buffer);

// "..." + tail or head + "..." so that Width(Text) fits MaxWidth; a text of
// one character is never shortened.
std::string IEMShortenCaption(const std::string& Text, int32_t MaxWidth, TIEMTruncSide Side,
                              const std::function<int32_t(const std::string&)>& Width);

// What makes a stored image out of a loaded one.
struct TIEMStoreSettings {
    TIEStoreType StoreType = ietNormal;
    int32_t ThumbWidth = 100;
    int32_t ThumbHeight = 100;
    bool EnableResamplingOnMinor = true;
    TResampleFilter ThumbStoreFilter = rfFastLinear;
};
// The fitted 24-bit thumbnail of Source, or nullptr when Source is stored as
// it is. Safe on any thread.
std::unique_ptr<TIEBitmap> IEMMakeThumbnail(TIEBitmap* Source, const TIEMStoreSettings& S);
// The "?" picture of an image that could not be loaded.
void IEMDrawWrongImage(TIEBitmap* Bitmap, int32_t Width, int32_t Height);
// Splits "file::frame"; false (and frame 0) without "::".
bool IEMSplitFrameName(const std::string& Name, std::string& File, int32_t& Frame);
// Index ranges (inclusive) of on-demand images to drop: more than Distance
// before the first or after the last visible one; none for FirstVisible -1
// or a negative distance.
void IEMDropRanges(int32_t FirstVisible, int32_t LastVisible, int32_t Count, int32_t Distance,
                   std::vector<std::pair<int32_t, int32_t>>& Ranges);
// The images requested ahead after LastVisible (First > Last: none).
void IEMLookAheadRange(int32_t LastVisible, int32_t Count, int32_t LookAhead, int32_t& First, int32_t& Last);
// A background load: fills Bitmap and Params from the file, true on success;
// Cancel tells that the result is no longer wanted.
using TIEMLoadFunction = std::function<bool(const std::string& FileName, TIEBitmap& Bitmap, TIOParamsVals& Params,
                                            const std::atomic<bool>& Cancel)>;

class TVivezUzMView : public TIEView {
    Q_OBJECT
    Q_PROPERTY(int ThumbWidth READ ThumbWidth WRITE SetThumbWidth)
    Q_PROPERTY(int ThumbHeight READ ThumbHeight WRITE SetThumbHeight)
    Q_PROPERTY(int HorizBorder READ HorizBorder WRITE SetHorizBorder)
    Q_PROPERTY(int VertBorder READ VertBorder WRITE SetVertBorder)
    Q_PROPERTY(int BottomGap READ BottomGap WRITE SetBottomGap)
    Q_PROPERTY(int UpperGap READ UpperGap WRITE SetUpperGap)
    Q_PROPERTY(int GridWidth READ GridWidth WRITE SetGridWidth)
    Q_PROPERTY(int SelectionWidth READ SelectionWidth WRITE SetSelectionWidth)
    Q_PROPERTY(bool VisibleSelection READ VisibleSelection WRITE SetVisibleSelection)
    Q_PROPERTY(bool EnableMultiSelect READ EnableMultiSelect WRITE SetEnableMultiSelect)
    Q_PROPERTY(bool RemoveCorrupted READ RemoveCorrupted WRITE SetRemoveCorrupted)
    Q_PROPERTY(int ImageCacheSize READ ImageCacheSize WRITE SetImageCacheSize)
    Q_PROPERTY(int ThreadPoolSize MEMBER ThreadPoolSize)

public:
    using TViewChangeEvent = std::function<void(TObject* Sender, int32_t Change)>;
    using TIEImageSelectEvent = std::function<void(TObject* Sender, int32_t idx)>;
    using TIEImageIDRequestEvent = std::function<void(TObject* Sender, int32_t ID, TBitmap*& Bitmap)>;
    using TIEImageIDRequestExEvent = std::function<void(TObject* Sender, int32_t ID, TIEBitmap*& Bitmap)>;
    using TIEImageDrawEvent = std::function<void(TObject* Sender, int32_t idx, int32_t Left, int32_t Top, TCanvas* Canvas)>;
    using TIEImageDrawEventEx =
        std::function<void(TObject* Sender, int32_t idx, int32_t Left, int32_t Top, TBitmap* Dest, TRect& ThumbRect)>;
    using TIEWrongImageEvent = std::function<void(TObject* Sender, TIEBitmap* OutBitmap, int32_t idx, bool& Handled)>;
    using TIEMProgressEvent = std::function<void(TObject* Sender, int32_t per, int32_t idx)>;
    using TNotifyEvent = std::function<void(TObject* Sender)>;
    using TIEVivezUzMViewSortCompare = std::function<int32_t(int32_t Index1, int32_t Index2)>;

    explicit TVivezUzMView(QWidget* AParent = nullptr);
    ~TVivezUzMView() override;

    // --- TIEView ---
    TIEBitmap* GetAlphaChannel() override { return nullptr; }
    bool GetHasAlphaChannel() override { return false; }
    void RemoveAlphaChannel(bool) override {}
    void LockPaint() override { ++FLockPaint; }
    void UnLockPaint() override;
    void NPUnLockPaint() override;
    void SetBackGround(TColor Color) override;
    TBitmap* GetFBitmap() override;
    TIEBitmap* GetIEBitmap() override;
    void CallBitmapChangeEvents() override;

    // --- companions ---
    TVivezUzMIO* GetVivezUzMIO();
    // The processing component, attached to the view, made on first use.
    TVivezUzProc* GetVivezUzProc();
    // Stored, and given to the input/output and processing components.
    void SetOnProgress(TIEProgressEvent Event);
    TIEProgressEvent GetOnProgress() const { return FOnProgress; }
    TVivezUzIO* OwnIO() { return FIO.get(); }

    // --- list building ---
    void InsertImage(int32_t Index);
    void InsertImageEx(int32_t Index);
    int32_t AppendImage();
    int32_t AppendImage2(int32_t Width, int32_t Height, TIEPixelFormat PixelFormat);
    bool DeleteImageNU(int32_t Index);
    void DeleteImage(int32_t Index);
    void DeleteSelectedImages();
    void MoveImage(int32_t Index, int32_t NewIndex);
    void SwapImages(int32_t Index1, int32_t Index2);
    void Sort(const TIEVivezUzMViewSortCompare& Compare);
    void Clear();
    // Regular files of known formats, sorted by name, bare names as captions.
    void FillFromDirectory(const std::string& Directory);

    // --- pixels ---
    void SetIEBitmapEx(int32_t Index, TIEBaseBitmap* Bitmap);
    void SetIEBitmap(int32_t Index, TIEBaseBitmap* Bitmap);
    void SetImageEx(int32_t Index, TBitmap* Bitmap);
    void SetImage(int32_t Index, TBitmap* Bitmap);
    void SetImageRect(int32_t Index, TBitmap* Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    bool SetImageFromFile(int32_t Index, const std::string& FileName);
    // Loads the image from the stream's position; false (and the "?" picture)
    // when it cannot be read.
    bool SetImageFromStream(int32_t Index, TStream& Stream);
    void CopyToIEBitmap(int32_t Index, TIEBitmap* Dest);
    // Lent until ReleaseBitmap; nullptr when the image cannot be had.
    TIEBitmap* GetTIEBitmap(int32_t Index);
    TBitmap* GetBitmap(int32_t Index);
    void ReleaseBitmap(int32_t Index);
    void PrepareSpaceFor(int32_t Width, int32_t Height, int32_t BitCount, int32_t ImageCount);
    void ClearImageCache(int32_t Index);
    void ClearCache();

    // --- per-image accessors ---
    int32_t GetImageCount() const { return static_cast<int32_t>(FImageInfo.size()); }
    int32_t GetImageWidth(int32_t Index);
    int32_t GetImageHeight(int32_t Index);
    int32_t GetImageOriginalWidth(int32_t Index);
    int32_t GetImageOriginalHeight(int32_t Index);
    void SetImageOriginalWidth(int32_t Index, int32_t Value);
    void SetImageOriginalHeight(int32_t Index, int32_t Value);
    int32_t GetImageBitCount(int32_t Index);
    int32_t GetImageX(int32_t Index) const;
    int32_t GetImageY(int32_t Index) const;
    int32_t GetImageRow(int32_t Index) const;
    int32_t GetImageCol(int32_t Index) const;
    std::string GetImageFileName(int32_t Index) const;
    void SetImageFileName(int32_t Index, const std::string& Value);
    int32_t GetImageID(int32_t Index) const;
    void SetImageID(int32_t Index, int32_t Value);
    TColor GetImageBackground(int32_t Index) const;
    void SetImageBackground(int32_t Index, TColor Value);
    int32_t GetImageDelayTime(int32_t Index) const;
    void SetImageDelayTime(int32_t Index, int32_t Value);
    TIEMText* GetImageTopText(int32_t Index) const;
    TIEMText* GetImageBottomText(int32_t Index) const;
    TIEMText* GetImageInfoText(int32_t Index) const;
    // The record itself (nullptr outside the list).
    PIEImageInfo ImageInfo(int32_t Index) const;
    // True when the image's pixels are in the store.
    bool IsImagePresent(int32_t Index) const;

    // --- change notification ---
    int32_t GetLastOp() const { return FLastOp; }
    int32_t GetLastOpIdx() const { return FLastOpIdx; }
    int32_t GetLastOpP1() const { return FLastOpP1; }

    // --- layout and scrolling ---
    void UpdateCoords();
    void UpdateEx(bool ClearCache);
    void Update() override { UpdateEx(true); }
    int32_t ViewX() const { return FViewX; }
    int32_t ViewY() const { return FViewY; }
    void SetViewX(int32_t Value);
    void SetViewY(int32_t Value);
    void SetViewXY(int32_t X, int32_t Y);
    void GetMaxViewXY(int32_t& MaxX, int32_t& MaxY);
    int32_t GetMaximumViewX();
    int32_t GetMaximumViewY();
    int32_t ContentWidth() const { return FContentWidth; }
    int32_t ContentHeight() const { return FContentHeight; }
    // Layout, painting, hit tests and scrolling count device pixels: the
    // client size, the cells, the view's origin and the points given here.
    int32_t GetClientWidth();
    int32_t GetClientHeight();
    // The viewport's device pixel ratio as of the last layout update or paint.
    double DeviceRatio() const { return FDeviceRatio; }
    // A logical length or point of the viewport in device pixels.
    int32_t ToDevice(int32_t Length) const;
    QPoint ToDevice(const QPointF& P) const;
    int32_t ActualGridWidth();
    int32_t ImageAtGridPos(int32_t Row, int32_t Col);
    int32_t ImageAtPos(int32_t X, int32_t Y);
    int32_t InsertingPoint(int32_t X, int32_t Y);
    bool IsVisible(int32_t Index);
    int32_t GetImageVisibility(int32_t Index);
    void UpdateImage(int32_t Index);
    void CenterSelected();
    virtual void ViewChange(int32_t Change);
    virtual void SetScrollBars(TScrollStyle Value);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    bool GetScrollBarsAlwaysVisible() const { return FScrollBarsAlwaysVisible; }
    void SetScrollBarsAlwaysVisible(bool Value);
    bool FlatScrollBars() const { return FFlatScrollBars; }
    void SetFlatScrollBars(bool Value);
    double HScrollScale() const { return FHScrollScale; }
    double VScrollScale() const { return FVScrollScale; }
    // The system's scroll messages: Code is SB_*, Pos the 16-bit thumb position.
    void WMHScroll(int Code, int32_t Pos);
    void WMVScroll(int Code, int32_t Pos);
    TIEScrollBarParams HorzScrollParams;
    TIEScrollBarParams VertScrollParams;

    // --- selection ---
    int32_t SelectedImage() const { return FSelectedItem; }
    int32_t GetMultiSelectedImages(int32_t N) const;
    void Deselect();
    // Selects the image at a client point; answers the AddingToSelection it restores.
    bool SelectAtPos(int32_t X, int32_t Y, Qt::KeyboardModifiers Shift);
    void SelectSeek(TIESeek Seek);
    bool AddingToSelection = false;
    bool KeepOnReselect = false;
    bool BatchSelecting() const { return FBatchSelecting; }
    bool SelectionChanged() const { return FSelectionChanged; }
    bool RangeSelected() const { return FRangeSelected; }
    void SetSelectedItem(int32_t Value);
    // Deselects without a repaint.
    void DeselectNU();
    void SetSelectedItemNU(int32_t Value);
    // Indices of the multi-selection, in the order they were selected.
    const std::vector<int32_t>& MultiSelectedImages() const { return FMultiSelectedImages; }
    int32_t MultiSelectedImagesCount() const { return static_cast<int32_t>(FMultiSelectedImages.size()); }
    bool IsSelected(int32_t Index) const;
    void SelectAll();
    void DeselectAll();
    void UnSelectImage(int32_t Index);
    void MultiSelectSortList();
    void BeginSelectImages();
    void EndSelectImages();
    // Starts dragging the selected images at once, or once the mouse has
    // moved Threshold pixels (-1: the system's distance); false when no drag
    // can run (a hidden view).
    bool IEBeginDrag(bool Immediate, int32_t Threshold = -1);
    // Ends the drag and clears DraggingImages.
    void IEEndDrag();
    bool DraggingImages() const { return FDraggingImages; }
    virtual void DoImageSelect(int32_t idx);
    virtual void DoImageDeselect(int32_t idx);

    // --- properties ---
    int32_t ThumbWidth() const { return FThumbWidth; }
    void SetThumbWidth(int32_t Value);
    int32_t ThumbHeight() const { return FThumbHeight; }
    void SetThumbHeight(int32_t Value);
    int32_t HorizBorder() const { return FHorizBorder; }
    void SetHorizBorder(int32_t Value);
    int32_t VertBorder() const { return FVertBorder; }
    void SetVertBorder(int32_t Value);
    int32_t BottomGap() const { return FBottomGap; }
    void SetBottomGap(int32_t Value);
    int32_t UpperGap() const { return FUpperGap; }
    void SetUpperGap(int32_t Value);
    int32_t UserBottomGap() const { return FUserBottomGap; }
    int32_t UserUpperGap() const { return FUserUpperGap; }
    bool VisibleSelection() const { return FVisibleSelection; }
    void SetVisibleSelection(bool Value);
    TIEMDisplayMode DisplayMode() const { return FDisplayMode; }
    void SetDisplayMode(TIEMDisplayMode Value);
    int32_t GridWidth() const { return FGridWidth; }
    void SetGridWidth(int32_t Value);
    int32_t SelectionWidth() const { return FSelectionWidth; }
    void SetSelectionWidth(int32_t Value);
    TColor SelectionColor() const { return FSelectionColor; }
    void SetSelectionColor(TColor Value);
    bool RemoveCorrupted() const { return FRemoveCorrupted; }
    void SetRemoveCorrupted(bool Value);
    bool DrawImageBackground() const { return FDrawImageBackground; }
    void SetDrawImageBackground(bool Value);
    int32_t ImageCacheSize() const { return FImageCacheSize; }
    void SetImageCacheSize(int32_t Value);
    TIEMStyle Style() const { return FStyle; }
    void SetStyle(TIEMStyle Value);
    TIESStyle SelectionStyle() const { return FSelectionStyle; }
    void SetSelectionStyle(TIESStyle Value);
    bool EnableMultiSelect() const { return FEnableMultiSelect; }
    void SetEnableMultiSelect(bool Value);
    int32_t ThumbnailsBorderWidth() const { return FThumbnailsBorderWidth; }
    void SetThumbnailsBorderWidth(int32_t Value);
    TColor ThumbnailsBorderColor() const { return FThumbnailsBorderColor; }
    void SetThumbnailsBorderColor(TColor Value);
    bool ThumbnailsInternalBorder() const { return FThumbnailsInternalBorder; }
    void SetThumbnailsInternalBorder(bool Value);
    TColor ThumbnailsInternalBorderColor() const { return FThumbnailsInternalBorderColor; }
    void SetThumbnailsInternalBorderColor(TColor Value);
    bool EnableAlphaChannel() const { return FEnableAlphaChannel; }
    void SetEnableAlphaChannel(bool Value);
    TIEBackgroundStyle BackgroundStyle() const { return FBackgroundStyle; }
    void SetBackgroundStyle(TIEBackgroundStyle Value);
    TIEBackgroundStyle ThumbnailsBackgroundStyle() const { return FThumbnailsBackgroundStyle; }
    void SetThumbnailsBackgroundStyle(TIEBackgroundStyle Value);
    bool EnableResamplingOnMinor() const { return FEnableResamplingOnMinor; }
    void SetEnableResamplingOnMinor(bool Value);
    bool EnableImageCaching() const { return FEnableImageCaching; }
    void SetEnableImageCaching(bool Value);
    TColor GradientEndColor() const { return FGradientEndColor; }
    void SetGradientEndColor(TColor Value);
    void SetChessboardStyle(int32_t Size, TBrushStyle BrushStyle);
    // A copy of Value is kept; nullptr or an empty bitmap removes it.
    void SetWallPaper(const TBitmap* Value);
    TBitmap* WallPaper() const { return FWallPaper.get(); }
    TIEWallPaperStyle WallPaperStyle() const { return FWallPaperStyle; }
    void SetWallPaperStyle(TIEWallPaperStyle Value);
    int32_t ChessboardSize() const { return FChessboardSize; }
    TBrushStyle ChessboardBrushStyle() const { return FChessboardBrushStyle; }

    TIEStoreType StoreType = ietNormal;
    TIEMMouseInteract MouseInteract = IEMBit(mmiSelect);
    TIEMKeyInteract KeyInteract = IEMBit(mkiMoveSelected);
    TIEMultiSelectionOptions MultiSelectionOptions = 0;
    TIETransitionType TransitionEffect = iettNone;
    int32_t TransitionDuration = 1000;
    TColor ThumbnailsBackground = clBtnFace;
    int32_t ThreadPoolSize = 5;
    bool ShowText = true;
    bool FillThumbnail = true;
    int32_t SelectionWidthNoFocus = 1;
    TResampleFilter ThumbStoreFilter = rfFastLinear;
    TResampleFilter ThumbDisplayFilter = rfNone;
    int32_t RoundCornersDivisor = 0;
    TIEVSoftShadow ThumbShadow;
    bool AutoOrientation = false;
    bool UseExifThumbnails = true;
    int32_t LookAheadCount = 0;
    int32_t OnDemandDropDistance = 15;
    bool LoopPlaying = true;

    // --- events ---
    TViewChangeEvent OnViewChange;
    TIEImageIDRequestEvent OnImageIDRequest;
    TIEImageIDRequestExEvent OnImageIDRequestEx;
    TIEImageDrawEvent OnBeforeImageDraw;
    TIEImageDrawEvent OnImageDraw;
    // Moves or resizes the thumbnail's rectangle before it is drawn; no
    // selection frame is drawn while it is set.
    TIEImageDrawEventEx OnBeforeImageDrawEx;
    TIEImageSelectEvent OnImageSelect;
    TIEImageSelectEvent OnImageDeselect;
    TIEProgressEvent OnIOProgress;
    TIEMProgressEvent OnDrawProgress;
    TIEWrongImageEvent OnWrongImage;
    TNotifyEvent OnAllDisplayed;

    // The image store and the display cache (tests and the loaders read them).
    TIEVirtualImageList* ImageList() const { return FImageList.get(); }
    TIEVirtualImageList* CacheList() const { return FCacheList.get(); }
    bool Destroying() const { return FDestroying; }
    bool UserAction() const { return FUserAction; }

    // --- playing ---
    bool Playing() const { return FPlaying; }
    // Starting remembers the display mode and the selection; stopping gives them back.
    void SetPlaying(bool Value);
    // Shows the current frame and arms the timer for the next.
    void PlayFrame();
    // The period the play timer was last armed with; 0 while it is off.
    int32_t PlayTimerInterval() const { return FPlayTimer.isActive() ? FPlayInterval : 0; }
    int32_t VisibleFrame() const { return FVisibleFrame; }
    // Shows another frame, through TransitionEffect when one is set.
    void SetVisibleFrame(int32_t Index);
    bool GetTransitionRunning() const;
    void CenterFrame();
    TCanvas* GetCanvas() override;
    void CanvasPainted(const TRect& R) override;

    // --- painting ---
    // The whole client area into B (of the client size, 24-bit).
    virtual void PaintTo(TBitmap* B);
    void DrawImage(TBitmap* B, TIEImageInfo& R, int32_t i, bool Selected);
    void SetPresetThumbnailFrame(int32_t Index, TColor NormalColor, TColor SelectedColor);
    bool AllDisplayed() const { return FAllDisplayed; }

    // --- loading ---
    // Loads image Index now, on this thread; false when it could not be had.
    bool ObtainImageNow(int32_t Index);
    // Drops every waiting request and cancels every running load.
    virtual void ClearThreadsAndRequests();
    // Queues a background load; false: load it synchronously instead.
    bool ObtainImageThreaded(int32_t Index);
    bool IsOnDemand(const TIEImageInfo& Info) const;
    bool IsLookAhead(int32_t Index) const;
    void ReloadImage(int32_t Index);
    // One image per frame of the file, named "file::n", loaded when shown.
    void LoadFromFileOnDemand(const std::string& FileName);
    TVivezUzIO* GetOnDemandIO(const std::string& File);
    // Loads frame Frame of the loader's file; the frame delay in ms.
    int32_t LoadMultiOnDemand(TVivezUzIO* IO, int32_t Frame);
    virtual void DoWrongImage(TIEBitmap* Bitmap, int32_t idx);
    int32_t GetJobsRunning();
    int32_t GetJobsWaiting();
    // Loader threads not yet joined (0 once all loading has ended).
    int32_t GetLiveLoaderThreads();
    // Stores the results of finished background loads (painting does it).
    void StoreFinishedJobs();
    // The background loader; empty: decode the file with the library.
    TIEMLoadFunction LoadFunction;

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int, int) override {}
    void wheelEvent(QWheelEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    // Clears the selection and selects from Anchor (image 0 for none) to the point.
    void ShiftRangeFromAnchor(int32_t X, int32_t Y, int32_t Anchor);
    // The scroll position changed: loads far from the view are dropped.
    void ViewScrolled();
    // Loads for Info no longer needed (it is being freed).
    void CancelJobsFor(TIEImageInfo* Info);
    // Joins the loader threads; nothing runs afterwards.
    void StopLoaders();
    void FreeOnDemandLoaders();
    TIEMStoreSettings StoreSettings() const;
    void PrepareLoaderParams(TIOParamsVals& Params) const;
    bool SetImageFromStreamOrFile(int32_t Index, TStream* Stream, const std::string& FileName);
    void StoreLoaded(int32_t Index, TIEBitmap* Bitmap, const TIOParamsVals& Params, TColor Background,
                     bool Thumbnailed);
    static bool IsWanted(TIEImageInfo* Info, const std::vector<TIEImageInfo*>& Wanted);
    // The visible and look-ahead records, sorted.
    std::vector<TIEImageInfo*> WantedImages();
    void PruneLoads(const std::vector<TIEImageInfo*>& Wanted);
    void CancelJobLocked(TIEMJob& Job);
    void StartDispatcher();
    void DispatcherLoop();
    int32_t RunningLocked() const;
    void RunJob(const std::shared_ptr<TIEMJob>& Job);
    void JobFinished(TIEImageInfo* Info);

    std::unique_ptr<TBitmap> FBackBuffer;
    bool FAllDisplayed = false;
    int32_t FVisibleFrame = 0;
    std::unique_ptr<TIEBitmap> FPresetNormal;
    std::unique_ptr<TIEBitmap> FPresetSelected;
    TRect FPresetInner;
    int32_t FPoolSize = 5;  // ThreadPoolSize as the dispatcher reads it, under FLoadLock

    std::recursive_mutex FThreadCS;
    std::mutex FLoadLock;  // requests, jobs and the finished threads
    std::condition_variable FLoadCV;
    std::deque<std::shared_ptr<TIEMJob>> FRequests;
    std::vector<std::shared_ptr<TIEMJob>> FJobs;
    std::vector<std::thread> FFinishedThreads;
    std::thread FDispatcher;
    bool FTerminate = false;
    std::vector<TIEImageInfo*> FLookAhead;
    std::vector<std::unique_ptr<TVivezUzIO>> FOnDemandIO;

    // Runs Body with the user-action flag set (mouse, wheel and key handlers).
    template <class F>
    void AsUserAction(F&& Body)
    {
        const bool old = FUserAction;
        FUserAction = true;
        Body();
        FUserAction = old;
    }

    void SetLastOp(int32_t Op, int32_t Idx, int32_t P1);
    // The image at Index, checked; raises the list's index error.
    TIEImageInfo& CheckedInfo(int32_t Index) const;
    void FreeImageStorage(TIEImageInfo& Info);
    std::unique_ptr<TIEImageInfo> NewImageInfo();
    void DoInsert(int32_t Index, bool Select);
    void ForgetLentBitmap(bool SaveChanges);
    bool HasParentWindow();
    // Reads the viewport's device pixel ratio again.
    void RefreshDeviceRatio();
    // Repaints the viewport's part that shows the device rectangle.
    void UpdateDeviceRect(int32_t X, int32_t Y, int32_t W, int32_t H);
    void ApplyScrollBar(bool Horizontal, int32_t Max);
    void ScrollMessage(bool Horizontal, int Code, int32_t Pos);
    void ScrollBarMessage(bool Horizontal, int Code, int32_t Pos) override { ScrollMessage(Horizontal, Code, Pos); }
    int32_t ScrollBarPosition(bool Horizontal) override;
    void StopPlaying() { SetPlaying(false); }
    void timerEvent(QTimerEvent* Event) override;
    // Runs the drag armed by IEBeginDrag until it is dropped or cancelled.
    void RunDrag();
    void EnsureBackBuffer();
    // The indices that may be visible, from the grid alone (IsVisible decides).
    void CandidateRange(int32_t& First, int32_t& Last);
    // The control's background and wallpaper over B; Lo..Hi: the images
    // about to be painted (none when Lo > Hi).
    void PaintBackground(TBitmap* B, int32_t CW, int32_t CH, int32_t Lo, int32_t Hi);
    // The background of a rectangle of B in Style (solid ones filled directly).
    void DrawBackgroundRect(TBitmap* B, TIEBackgroundStyle Style, TColor Color, int32_t X, int32_t Y, int32_t W,
                            int32_t H);

    std::vector<std::unique_ptr<TIEImageInfo>> FImageInfo;
    std::unique_ptr<TIEVirtualImageList> FImageList;
    std::unique_ptr<TIEVirtualImageList> FCacheList;
    std::unique_ptr<TVivezUzIO> FIO;
    TVivezUzMIO* FMIO = nullptr;  // a child QObject of the view
    TVivezUzProc* FProc = nullptr;  // likewise, freed before the view goes
    TIEProgressEvent FOnProgress;
    double FDeviceRatio = 1.0;
    std::vector<int32_t> FMultiSelectedImages;
    int32_t FSelectedItem = -1;
    TIEBitmap* FSelectedBitmap = nullptr;  // lent from ILIST while the selection lasts
    int32_t FLastOp = 0;
    int32_t FLastOpIdx = 0;
    int32_t FLastOpP1 = 0;
    int32_t FLockPaint = 0;
    // An image was given a file name or an ID since the last Clear: only
    // then can there be on-demand pixels to drop.
    bool FHadSources = false;
    bool FDestroying = false;
    bool FUpdating = false;
    bool FUserAction = false;
    bool FBatchSelecting = false;
    bool FSelectionChanged = false;
    bool FRangeSelected = false;
    bool FDoubleClicked = false;
    bool FPressedInside = false;
    QPoint FPressPoint;
    int32_t FPressViewX = 0;
    int32_t FPressViewY = 0;
    int32_t FPressedImage = -1;
    int32_t FLastDragged = -1;
    int32_t FAnchor = -1;
    bool FDraggingImages = false;
    bool FDragArmed = false;
    int32_t FDragThreshold = 0;
    QPoint FDragStart;
    QDrag* FDrag = nullptr;  // the running drag, owned by Qt
    bool FPlaying = false;
    bool FPlayFrameBusy = false;
    int32_t FSaveSelected = -1;
    QBasicTimer FPlayTimer;
    int32_t FPlayInterval = 0;
    std::unique_ptr<TIETransitionEffects> FTransitions;
    TIEMDisplayMode FSaveDM = mdGrid;

    int32_t FViewX = 0;
    int32_t FViewY = 0;
    int32_t FContentWidth = 0;
    int32_t FContentHeight = 0;
    double FHScrollScale = 1;
    double FVScrollScale = 1;
    TScrollStyle FScrollBars = ssBoth;
    bool FScrollBarsAlwaysVisible = false;
    bool FFlatScrollBars = false;

    int32_t FThumbWidth = 100;
    int32_t FThumbHeight = 100;
    int32_t FHorizBorder = 4;
    int32_t FVertBorder = 4;
    int32_t FBottomGap = 0;
    int32_t FUpperGap = 0;
    int32_t FUserBottomGap = 0;
    int32_t FUserUpperGap = 0;
    bool FVisibleSelection = true;
    TIEMDisplayMode FDisplayMode = mdGrid;
    int32_t FGridWidth = 0;
    int32_t FSelectionWidth = 3;
    TColor FSelectionColor = clRed;
    bool FRemoveCorrupted = false;
    bool FDrawImageBackground = false;
    int32_t FImageCacheSize = 10;
    TIEMStyle FStyle = iemsACD;
    TIESStyle FSelectionStyle = iessAround;
    bool FEnableMultiSelect = false;
    int32_t FThumbnailsBorderWidth = 0;
    TColor FThumbnailsBorderColor = clBtnFace;
    bool FThumbnailsInternalBorder = false;
    TColor FThumbnailsInternalBorderColor = clBlack;
    bool FEnableAlphaChannel = true;
    TIEBackgroundStyle FBackgroundStyle = iebsSolid;
    TIEBackgroundStyle FThumbnailsBackgroundStyle = iebsSolid;
    bool FEnableResamplingOnMinor = true;
    bool FEnableImageCaching = true;
    TColor FGradientEndColor = 0xFF0000;
    int32_t FChessboardSize = 16;
    TBrushStyle FChessboardBrushStyle = bsSolid;
    std::unique_ptr<TBitmap> FWallPaper;
    TIEWallPaperStyle FWallPaperStyle = iewoNormal;

    friend class TIEMText;
};
