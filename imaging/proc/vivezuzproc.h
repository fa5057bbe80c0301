// TVivezUzProc: the image-processing component. Every operation runs in one
// frame, RunOperation: an undo snapshot (when AutoUndo is on), the
// pixel-format check, the narrowing to the attached view's selection, the
// worker, the copy back through the selection mask, the refresh and the
// finish-work event. The undo and redo stores keep image snapshots in
// temporary files.
//
// Files: vivezuzproc.cpp (frame and attachment), vivezuzproc_undo.cpp (undo
// and redo stores), vivezuzproc_formatops.cpp (format-conversion operations),
// vivezuzproc_resample_ops.cpp (Resample, ResampleTo), vivezuzproc_clipboard.cpp
// (cut, copy, paste, erase and crop of the selection).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ieutils_types.h"
#include "imaging/core/iewords.h"
#include "imaging/pixel/vivezuzproc_geom.h"
#include "imaging/proc/ieipdialogparams.h"
#include "imaging/proc/iepreviewops.h"
#include "imaging/proc/vivezuzproc_ftimage.h"
#include "imaging/proc/vivezuzproc_median.h"
#include "imaging/proc/vivezuzproc_tone.h"
#include "imaging/proc/vivezuzproc_analysis.h"
#include "platform/base/Streams.h"
#include "platform/gui/Component.h"
#include "platform/gui/Graphics.h"

class TIEBitmap;
class TIEMask;
class TImage;
struct TGraphFilter;

// A set of pixel formats; the frame reads the empty set as "any format".
class TIEPixelFormatSet {
public:
    constexpr TIEPixelFormatSet() = default;
    constexpr TIEPixelFormatSet(std::initializer_list<TIEPixelFormat> formats)
    {
        for (TIEPixelFormat f : formats)
            FBits = static_cast<uint16_t>(FBits | 1u << f);
    }
    constexpr bool Contains(TIEPixelFormat f) const { return (FBits >> f) & 1u; }
    constexpr bool IsEmpty() const { return FBits == 0; }

private:
    uint16_t FBits = 0;
};

// Where an operation of the frame works: the attached view's selection (a
// copy of its bounding box, copied back through the mask; the whole image
// when nothing is selected), or the whole image, with or without an undo
// entry.
enum TIEProcScope { iepsSelection, iepsImage, iepsImageNoUndo };

// What the frame hands an operation: the bitmap to change and the rectangle
// to change in it (x2, y2 exclusive), which is all of that bitmap.
struct TIEProcArea {
    TIEBitmap* Bitmap = nullptr;
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};
using TIEProcOperation = std::function<void(const TIEProcArea& area)>;

// The kind of an undo or redo entry.
enum TIEUndoSource { ieuUnknown, ieuImage, ieuSelection };

// The name of the private clipboard format that carries the raw bitmap block,
// and its id, registered at start-up.
extern const char* const IERAWCLIPFORMAT_NAME;
extern const uint32_t IERAWCLIPFORMAT;

// Fills the pixels of the bitmap inside the mask with the colour (an 8-bit
// mask blends it by its value).
void _ClearSelMaskEx(TIEBitmap* bitmap, TIEMask* mask, TColor colour);

// (sender, destroying): the view replaced its bitmap, or is being destroyed.
using TIEBitmapChangeEvent = std::function<void(TObject* Sender, bool Destroying)>;

// What the processing component uses of an image view. The view classes
// implement it; a view without a selection (not an image view proper)
// answers false to HasSelection and is never asked for one.
class TIEProcViewLink {
public:
    virtual ~TIEProcViewLink() = default;
    // The view as a component, for free notification.
    virtual TComponent* ViewComponent() = 0;
    // The framework bitmap the view shows, or nullptr.
    virtual TBitmap* GetFBitmap() = 0;
    // The view's current TIEBitmap, or nullptr when it has none.
    virtual TIEBitmap* GetIEBitmap() = 0;
    // Recompute after the image changed, then tell that it changed.
    virtual void Update() = 0;
    virtual void ImageChange() = 0;
    virtual TColor GetBackground() = 0;
    virtual void SetBackGround(TColor colour) = 0;
    // The handle is never negative; a negative or unknown one is ignored.
    virtual intptr_t RegisterBitmapChangeEvent(TIEBitmapChangeEvent event) = 0;
    virtual void RemoveBitmapChangeEvent(intptr_t handle) = 0;

    // --- the selection of an image view ---
    virtual bool HasSelection() = 0;
    virtual bool Selected() = 0;
    virtual TIEMask* SelectionMask() = 0;
    // Polygon points, x = TIEMask::PolygonBreak separating sub-polygons.
    virtual const TPoint* GetPolySelArray() = 0;
    virtual int32_t GetPolySelCount() = 0;
    virtual void SaveSelectionToStream(TStream& stream) = 0;
    // A point in the coordinates the view gives selections in, as a pixel
    // of the image; a view whose selections are in image coordinates keeps it.
    virtual TPoint SelectionPointToBitmap(TPoint point) { return point; }
    // Reads a selection back and repaints.
    virtual void LoadSelectionFromStream(TStream& stream) = 0;
    // Repaints the view's part that shows the square of radius r around the
    // pixel (x, y); a view that shows no bitmap ignores it.
    virtual void RepaintBitmapArea(int32_t x, int32_t y, int32_t r) { (void)x, (void)y, (void)r; }
};

class TVivezUzProc;

// The component's preview dialog lives above it (imaging/dialogs) and
// installs itself here when the program links it. Previews shows the pages
// of `effects` over `source` (a 24-bit copy of the selection's box) and
// answers true for OK, with `source` holding the final result and `caption`
// the undo caption; without it DoPreviews answers false.
struct TIEProcDialogs {
    std::function<bool(TVivezUzProc& Proc, TPreviewEffects Effects, TIEBitmap& Source, std::string& Caption)>
        Previews;
};
TIEProcDialogs& IEProcDialogs();

class TVivezUzProc : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool AutoUndo READ AutoUndo WRITE SetAutoUndo)
    Q_PROPERTY(int Background READ Background WRITE SetBackground)
    Q_PROPERTY(int MsgLanguage READ MsgLanguageOrdinal WRITE SetMsgLanguageOrdinal)
    Q_PROPERTY(int PreviewsParams READ PreviewsParamsOrdinal WRITE SetPreviewsParamsOrdinal)
    Q_PROPERTY(int UndoLimit READ UndoLimit WRITE SetUndoLimit)
    Q_PROPERTY(bool AutoConvertFormat READ AutoConvertFormat WRITE SetAutoConvertFormat)

public:
    using TNotifyEvent = std::function<void(TObject* Sender)>;

    explicit TVivezUzProc(QObject* AOwner = nullptr);
    ~TVivezUzProc() override;

    // --- published settings ---
    bool AutoUndo() const { return FAutoUndo; }
    void SetAutoUndo(bool value) { FAutoUndo = value; }
    bool AutoConvertFormat() const { return FAutoConvertFormat; }
    void SetAutoConvertFormat(bool value) { FAutoConvertFormat = value; }
    // The attached view's background, else the component's own.
    TColor Background() const;
    void SetBackground(TColor value);
    TMsgLanguage MsgLanguage = msSystem;
    uint8_t PreviewsParams = 0;
    TFont PreviewFont;
    std::string FilterFolder;
    TIEProgressEvent OnProgress;
    TNotifyEvent OnFinishWork;
    // (component, form): the preview dialog just before it is shown.
    std::function<void(TObject* Sender, QObject* PreviewForm)> OnPreview;
    // The preview dialog's page values, carried from one showing to the next.
    TIPDialogParams IPDialogParams;
    uint8_t GetPRPreviewParams() const { return PreviewsParams; }
    void SetPRPreviewParams(uint8_t value) { PreviewsParams = value; }
    void SetPreviewFont(const TFont& font) { PreviewFont = font; }

    // --- attachment: one of own bitmap, view, bare TIEBitmap, framework bitmap ---
    TIEProcViewLink* AttachedVivezUz() const { return FView; }
    void SetAttachedVivezUz(TIEProcViewLink* view);
    TIEBitmap* AttachedIEBitmap() const { return FIEBitmap; }
    void SetAttachedIEBitmap(TIEBitmap* bitmap);
    TBitmap* AttachedBitmap() const { return FAttachedBitmap; }
    void SetAttachedBitmap(TBitmap* bitmap);
    // A framework image control: the working bitmap wraps its picture's
    // bitmap, and Update marks that bitmap modified so that the control
    // repaints. Nil frees the working bitmap's pixels.
    TImage* AttachedTImage() const { return FTImage; }
    void SetTImage(TImage* image);
    // Works on `bitmap` (not owned) and forgets an attached framework bitmap.
    void SetIEBitmap(TIEBitmap* bitmap);
    // The image every operation edits; nullptr after the attached view died.
    TIEBitmap* IEBitmap() const { return FIEBitmap; }

    // --- the frame ---
    // False without a working bitmap; re-wraps an attached framework bitmap
    // (the host may have changed it), then CheckFormat.
    bool MakeConsistentBitmap(TIEPixelFormatSet allowed);
    // True when the format is allowed (or the set is empty); otherwise, with
    // AutoConvertFormat on, converts to the first allowed candidate.
    bool CheckFormat(TIEPixelFormatSet allowed);
    // The rectangle to work on (x2, y2 exclusive), and the view's selection.
    // False without a selected image view.
    virtual bool GetReSel(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const TPoint*& polygon,
                          int32_t& polygonCount, TIEMask*& mask);
    // Undo snapshot, format check, selection: `work` is the working bitmap, or
    // a copy of the selection's bounding box; the rectangle is all of `work`.
    bool BeginImageProcessing(TIEPixelFormatSet allowed, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2,
                              const std::string& operationName, TIEBitmap*& work, TIEMask*& mask);
    // Copies a box copy back through the mask (alpha too when it is not all
    // 255), frees it, and refreshes.
    void EndImageProcessing(TIEBitmap* work, TIEMask* mask);
    // BeginImageProcessing without the undo snapshot.
    bool BeginImageAnalysis(TIEPixelFormatSet allowed, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2,
                            TIEBitmap*& work, TIEMask*& mask);
    // Frees a box copy; nothing else.
    void EndImageAnalysis(TIEBitmap* work);
    // Runs an editing operation in the frame: the undo snapshot captioned
    // `undoCaption` under AutoUndo (before the format check, so that Undo
    // gives back the image as it was before any automatic conversion), the
    // format check against `allowed`, for iepsSelection the narrowing to the
    // selection's box; then `operation`; then the copy back through the mask,
    // the refresh and DoFinishWork. False, with nothing run and no event,
    // when there is no image or its format is refused.
    bool RunOperation(TIEPixelFormatSet allowed, const std::string& undoCaption, TIEProcScope scope,
                      const TIEProcOperation& operation);
    // The same, without DoFinishWork when finishWork is false.
    bool RunOperation(TIEPixelFormatSet allowed, const std::string& undoCaption, TIEProcScope scope,
                      const TIEProcOperation& operation, bool finishWork);
    // A progress record reporting through OnProgress with this component.
    TProgressRec ProgressRec();
    void Update();
    // OnProgress(100), then OnFinishWork.
    virtual void DoFinishWork();

    // --- undo and redo (positions count from the newest, peeks from the oldest) ---
    virtual void SaveUndo(TIEUndoSource source = ieuImage);
    void SaveUndoCaptioned(const std::string& caption, TIEUndoSource source = ieuImage);
    virtual void SaveRedo(TIEUndoSource source = ieuImage);
    void SaveRedoCaptioned(const std::string& caption, TIEUndoSource source = ieuImage);
    // Restore an entry, keeping it.
    virtual void Undo();
    virtual void UndoAt(int32_t position);
    virtual void Redo();
    virtual void RedoAt(int32_t position);
    // Restores the inclusive rectangle (corners in any order) from the newest
    // undo entry when that is an image.
    void UndoRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    TIEUndoSource UndoPeekAt(int32_t position) const;
    TIEUndoSource RedoPeekAt(int32_t position) const;
    void ClearUndo();
    virtual void ClearRedo();
    void ClearUndoAt(int32_t position);
    void ClearAllUndo();
    void ClearAllRedo();
    bool GetCanUndo() const { return !FUndo.Entries.empty(); }
    bool GetCanRedo() const { return !FRedo.Entries.empty(); }
    int32_t GetUndoCount() const { return static_cast<int32_t>(FUndo.Entries.size()); }
    int32_t GetRedoCount() const { return static_cast<int32_t>(FRedo.Entries.size()); }
    std::string GetUndoCaptions(int32_t position) const;
    std::string GetRedoCaptions(int32_t position) const;
    void SetUndoCaptions(int32_t position, const std::string& caption);
    int32_t UndoLimit() const { return FUndoLimit; }
    // Kept at least 1; stores are trimmed at the next save.
    void SetUndoLimit(int32_t value);
    // Where new image snapshots keep their pixels (ieFile by default).
    TIELocation UndoLocation() const { return FUndoLocation; }
    void SetUndoLocation(TIELocation value) { FUndoLocation = value; }

    // --- the preview dialog (vivezuzproc_previews.cpp) ---
    // Shows the pages of `effects` over the selection; true when the user
    // confirmed and the image changed (one undo entry under AutoUndo).
    bool DoPreviews(TPreviewEffects effects = IEPreviewBit(peAll));
    // The final result of the dialog into the image: the selection's box
    // through the mask, or, without a (partial) selection, the whole image
    // replaced by `result`. False, with no undo entry left, when the image
    // cannot take a 24-bit result.
    bool ApplyPreviewResult(TIEBitmap& result, const std::string& caption, int32_t x1, int32_t y1, int32_t x2,
                            int32_t y2, TIEMask* mask);

    // --- pixel-format conversion ---
    // colours < 3: black and white by `dither`; 3..1024: reduced through the
    // quantizer (staying 24-bit); more: nothing.
    void ConvertTo(int32_t colours, TIEDitherMethod dither);
    // As ConvertTo, also filling `palette` (colours entries).
    void ConvertToPalette(int32_t colours, TRGB* palette, TIEDitherMethod dither);
    void ConvertToBWOrdered();
    void ConvertToBWThreshold(int32_t threshold);
    void ConvertToBW_FloydSteinberg();
    // A 1-bit image to 24 bits; any other image is left as it is.
    void ConvertTo24Bit();
    // `colours` entries of the quantizer's palette for the image.
    void CalcImagePalette(TRGB* palette, int32_t colours);

    // --- resampling (vivezuzproc_resample_ops.cpp) ---
    // Resamples the whole image in place (no selection). A size of -1 keeps
    // the aspect ratio from the other argument, 0 keeps the current size;
    // both negative leave the image as it is.
    void Resample(int32_t newWidth, int32_t newHeight, TResampleFilter filter);
    // The resampled image into dest; the image keeps its size.
    void ResampleTo(TIEBitmap* dest, int32_t newWidth, int32_t newHeight, TResampleFilter filter);

    // --- colour and tone, in the selection (vivezuzproc_tone.cpp) ---
    // Hue in degrees (any value, taken round the circle), saturation and
    // lightness in percent / HSV units.
    void HSLvar(int32_t hue, int32_t saturation, int32_t lightness);
    void HSVvar(int32_t hue, int32_t saturation, int32_t value);
    // Contrast around the whole image's mean colour: 0 none, -100 flat.
    void Contrast(int32_t amount);
    // Brightness equalisation with an exponent (0 about none, 1 full).
    void Contrast2(double amount);
    void Contrast3(int32_t change, int32_t midpoint, bool red = true, bool green = true, bool blue = true);
    // Percent each; contrast past 99 is taken as 99.
    void AdjustBrightnessContrastSaturation(int32_t brightness, int32_t contrast, int32_t saturation);
    void IntensityRGBall(int32_t red, int32_t green, int32_t blue);
    // A tent of `amount` levels between the levels low and high.
    void Intensity(int32_t low, int32_t high, int32_t amount, bool luminance = false, bool red = true,
                   bool green = true, bool blue = true);
    // Any format passes; only 24-bit images change.
    void GammaCorrect(double gamma, TIEChannels channels = iecAll);
    // Every format; a paletted image without a selection has its palette
    // inverted, with one it is inverted as 24 bits.
    void Negative();
    void ConvertToGray();

    // --- geometry of the whole image, no selection (vivezuzproc_rotate.cpp,
    // vivezuzproc_geom.cpp) ---
    // Counter-clockwise by `angle` degrees; the canvas grows and the corners
    // take `background` (-1: Background), transparent in the alpha channel.
    // antialias with ierBilinear / ierBicubic interpolates 24-bit images.
    void Rotate(double angle, bool antialias = true, TIEAntialiasMode antialiasMode = ierFast,
                TColor background = -1);
    void Flip(TFlipDir direction);
    // The canvas to newWidth x newHeight, the image placed by the alignments,
    // new area in Background (alpha 255). Sizes below 1: nothing.
    void ImageResize(int32_t newWidth, int32_t newHeight, TIEHAlign hAlign = iehLeft, TIEVAlign vAlign = ievTop);
    // The inclusive rectangle (corners in any order, clipped to the image).
    void Crop(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Crops away the border whose colour is within `tolerance` of `colour`.
    void AutoCrop(int32_t tolerance, TRGB colour);
    // The image repeated across and down; no undo entry.
    void MakeTile(int32_t countAcross, int32_t countDown);

    // --- blur, sharpen and edges (vivezuzproc_blur.cpp) ---
    // Gaussian of standard deviation `radius` (ie8g, ie24RGB), in the selection.
    void Blur(double radius);
    // Pushes each pixel away from the mean of its neighbourhood (ie24RGB).
    void Sharpen(int32_t intensity = 10, int32_t neighbourhood = 4);
    // The whole image becomes a 1-bit edge map, black edges on white.
    // smoothing must lie in (0, 1).
    void EdgeDetect_ShenCastan(double ratio = 0.99, double smoothing = 0.9, int32_t windowSize = 7,
                               int32_t thinFactor = 0, bool doHysteresis = true);

    // --- convolution and Fourier operations (vivezuzproc_filters.cpp) ---
    // 3 x 3 convolution in the selection (ie24RGB); unlike the other
    // operations it raises no finish event.
    void ApplyFilter(const TGraphFilter& filter);
    // With the preset at `index` (EListError outside the list).
    void ApplyFilterPreset(int32_t index);
    // The transform of the image, or of a NewWidth x NewHeight copy (one
    // negative side follows the aspect ratio, both negative: the image
    // itself); no undo entry. Null when the image cannot be had in 24 bits
    // or the size comes to less than 1.
    std::unique_ptr<TIEFtImage> FTCreateImage(TIEFtImageType ImageType, int32_t NewWidth, int32_t NewHeight);
    // The image becomes the inverse transform / the spectrum of `ft`.
    void FTConvertFrom(TIEFtImage* ft);
    void FTDisplayFrom(TIEFtImage* ft);

    // --- morphology and noise removal (vivezuzproc_morph.cpp) ---
    // WinSize is a radius on 24-bit images (window 2 WinSize + 1) and a
    // window side on 1-bit ones, whose black areas grow (Maximum) or shrink;
    // other formats are left alone. Opening and Closing make two passes on
    // both.
    void Maximum(int32_t WinSize);
    void Minimum(int32_t WinSize);
    void Opening(int32_t WinSize);
    void Closing(int32_t WinSize);
    // 1-bit: pixels of the colour with at most MaxCount of it in their 3 x 3
    // block change colour; MaxCount 0 does nothing at all.
    void RemoveIsolatedPixels(int32_t Color, int32_t MaxCount);
    // 1-bit kFill in the selection: white specks (black ones with Invert)
    // first; Iterations 0 does nothing.
    void RemoveNoise(int32_t Iterations, bool Invert);

    // --- median and Wallis filters (vivezuzproc_median.cpp) ---
    void MedianFilter(int32_t WinWidth, int32_t WinHeight, int32_t Brightness, int32_t EdgeAmount,
                      int32_t SharpenAmount, int32_t Threshold, TIEMedFilType FilterType);
    void WallisFilter(int32_t WinWidth, int32_t WinHeight, int32_t Mean, int32_t StdDev, int32_t Gain,
                      int32_t MeanWeight, int32_t MaxStdDev, bool BlackWhite);

    // --- clipboard and selection editing (vivezuzproc_clipboard.cpp) ---
    // Each works with the clipboard open and does nothing when it cannot be
    // opened. Copies put a DIB and, when raw, the raw bitmap block; pastes
    // prefer the raw block, and read nothing that is not a sound block or DIB.
    void CopyToClipboard(bool raw = true);
    // The selection's box (unselected pixels in Background for the DIB, black
    // and transparent in the raw block); without a selection the whole image.
    void SelCopyToClip(bool raw = true);
    // SelCopyToClip, then the selection erased with Background (under
    // AutoUndo with an undo entry first). True when it cut; nothing is erased
    // without a selection or when the copy did not happen.
    bool SelCutToClip(bool raw = true);
    // The clipboard's image replaces the working image.
    void PasteFromClipboard();
    // The clipboard's image laid over the working image with its top-left at
    // (x, y) (client coordinates for a view whose SelectionBase is the client
    // area); with mergeAlpha its transparent pixels leave the image alone.
    void PointPasteFromClip(int32_t x, int32_t y, bool mergeAlpha = false);
    // The clipboard's image stretched to the selection's box and copied in
    // through the mask; without a selection, PasteFromClipboard.
    void SelPasteFromClip(bool mergeAlpha = false);
    // The same, except that a DIB fills the whole box whatever the mask.
    void SelPasteFromClipStretch(bool mergeAlpha = false);
    // The whole image / the selected pixels filled with Background.
    void Clear();
    void ClearSel();
    // The image becomes the selection's box, unselected pixels Background and
    // transparent; without a selection it stays, with an undo entry all the same.
    void CropSel();

    // --- measurements, no undo (vivezuzproc_analysis.cpp) ---
    // The histogram of the selection (the mask's pixels) or the whole image,
    // made 24-bit first; no events.
    void GetHistogram(THistogram* histogram);
    // Distinct colours in the selection's box: 2 for 1-bit images, 0 for
    // formats other than 24-bit; no events.
    int32_t CalcImageNumColors();
    // Difference statistics against `other` (both 24-bit, same size): PSNR,
    // MSE, RMSE, peak and mean absolute error, each minimum and maximum over
    // the channels. True when equal; the values stay as they were when the
    // images cannot be compared.
    bool ComputeImageEquality(TIEBitmap* other, double& psnrMin, double& psnrMax, double& mseMin, double& mseMax,
                              double& rmseMin, double& rmseMax, double& peakMin, double& peakMax, double& maeMin,
                              double& maeMax);
    // Grey similarity 0..1; `map` (when given) becomes the ie8g difference map.
    double CompareWith(TIEBitmap* other, TIEBitmap* map = nullptr);
    // The most frequent colour and its share in percent; -1 without one.
    double GetDominantColor(TRGB& colour);
    // Grey density per row and per column of the selection's box, scaled to
    // rowScale and columnScale; the arrays hold one entry per row / column.
    void CalcDensityHistogram(int32_t* rows, int32_t* columns, int32_t rowScale, int32_t columnScale);
    // 90 when the image's text runs vertically, else 0.
    int32_t CalcOrientation();
    // The skew of the page (or the selection's box), ie1g or ie24RGB, by
    // _IESkewDetection / refined by _IESkewDetectionFine
    // (vivezuzproc_skew.cpp); 0 and no event without an image.
    double SkewDetection(int32_t resampleWidth, int32_t angleRange, double precision, bool edgeDetect);
    double SkewDetectionFine(double startAngle, double step, int32_t range, bool fullResolution);

    // --- thresholds and equalisation, in the selection (vivezuzproc_levels.cpp) ---
    void Threshold(TRGB lowLimit, TRGB highLimit, TRGB lowValue, TRGB highValue);
    void Threshold2(int32_t lowerLevel, int32_t upperLevel, bool red = true, bool green = true, bool blue = true);
    void CastColorRange(TRGB firstColour, TRGB lastColour, TRGB castColour);
    void HistEqualize(TRGB lowColour, TRGB highColour);
    void HistAutoEqualize();

    // --- channels (vivezuzproc_channels.cpp) ---
    // Extraction reads the whole image (made 24-bit) and leaves it alone:
    // 0 blue, 1 green, 2 red (above 2: red); HSV 0 hue, 1 saturation, 2
    // value. New bitmaps are the caller's; nullptr when the image is not 24-bit.
    TIEBitmap* GetRGBChannel(int32_t channel);
    TIEBitmap* GetHSVChannel(int32_t channel);
    void GetRGBChannelAll(TIEBitmap* red, TIEBitmap* green, TIEBitmap* blue);
    void GetHSVChannelAll(TIEBitmap* hue, TIEBitmap* saturation, TIEBitmap* value);
    // "BGR" keeps the pixels, "RGB" swaps red and blue; a position without a
    // B, G or R keeps its byte.
    void DisposeChannels(const std::string& order);
    // Moves one channel by (dx, dy); fill -1 repeats the edge, else the byte.
    void ShiftChannel(int32_t dx, int32_t dy, int32_t channel, int32_t fill);
    // Pixels between the two colours get `alpha` in the alpha channel.
    void SetTransparentColors(TRGB firstColour, TRGB lastColour, int32_t alpha);
    void Colorize(int32_t hue, int32_t saturation, double luminosity);

    // --- white balance and colour (vivezuzproc_balance.cpp) ---
    void WhiteBalance_coef(double red, double green, double blue);
    void WhiteBalance_GrayWorld();
    // (x, y) in image coordinates; a point outside the selection's box (or
    // the image) changes nothing.
    void WhiteBalance_WhiteAt(int32_t x, int32_t y);
    void WhiteBalance_AutoWhite();
    void AdjustGainOffset();
    void RemoveRedEyes();
    // -100 grey .. 0 unchanged .. above 0 more saturated.
    void AdjustSaturation(int32_t amount);
    void AdjustTint(int32_t degrees);
    void AdjustLumSatHistogram(double saturationExponent, double brightnessExponent);

    // --- automatic enhancement (vivezuzproc_enhance.cpp) ---
    // Colour equalisation on a copy about reducedWidth wide (at least 1),
    // carried back through a local lookup of +-window columns.
    void AutoVivezUzhance1(int32_t reducedWidth, int32_t slopeAngle, int32_t limitPercent, int32_t window);
    // Multi-scale Retinex; scaleCount at least 1, and scale above 2 for modes
    // 0 and 1 with more than two scales.
    void AutoVivezUzhance2(int32_t scaleCount, int32_t scaleMode, double dynamic, int32_t scale, bool luminanceOnly);
    void AutoSharp(int32_t intensity, double rate);

    // --- hidden data in the lowest bits of a 24-bit image (vivezuzproc_hidden.cpp) ---
    // Hides `size` bytes behind an 8-byte header; returns size, or 0 when the
    // image cannot carry them (format, or more than GetHiddenDataSpace).
    // Size -1 spoils the header, so the image holds nothing.
    int32_t WriteHiddenData(const void* data, int32_t size);
    int32_t WriteHiddenText(const std::string& text);
    // Copies up to bufferSize hidden bytes; the stored size, or 0 without a
    // valid header.
    int32_t ReadHiddenData(void* buffer, int32_t bufferSize);
    std::string ReadHiddenText();
    void ClearHiddenText();
    // (width x height x 3) div 8 - 8; 0 when the format check fails.
    int32_t GetHiddenDataSpace();

    // --- distortion effects, in the selection (vivezuzproc_distort.cpp) ---
    // Coordinates are in the pixels of the bitmap the effect sees: the image,
    // or the selection's box.
    void Lens(int32_t cx, int32_t cy, int32_t width, int32_t height, double refraction);
    void Wave(int32_t amplitude, int32_t wavelength, int32_t phase, bool reflective);
    // a, b, c, d for red, then green, then blue.
    void RadialStretch(double ra, double rb, double rc, double rd, double ga, double gb, double gc, double gd,
                       double ba, double bb, double bc, double bd);
    void BumpMapping(int32_t lx, int32_t ly, int32_t lw, int32_t lh, int32_t share, TRGB colour);

    // --- shadows and rounded corners (vivezuzproc_shadow.cpp) ---
    // The whole image, every format.
    void AddSoftShadow(double radius, int32_t ox, int32_t oy, bool adaptSize, TColor colour);
    void AddInnerShadow(double radius, int32_t ox, int32_t oy, TColor colour);
    // In the selection, every format.
    void RoundImage(int32_t rx, int32_t ry);

    // --- merge, fill and marks, in the selection (vivezuzproc_paint.cpp) ---
    // percentage of the image kept; the caption is "Merge " and the number.
    void MergeIEBitmap(TIEBitmap* other, int32_t percentage);
    // The framework bitmap through MergeIEBitmap; the finish event fires twice.
    void Merge(TBitmap* other, int32_t percentage);
    void Fill(TRGB colour);
    void PaintMark(int32_t spacing, TRGB colour);
    // Recolours the pixels within the tolerance of matchColour on circles up
    // to size / 2 around (x, y); no undo entry, no finish event.
    void PaintPenMarker(int32_t x, int32_t y, int32_t size, TColor colour, TColor matchColour, int32_t tolerance);
    void CastColor(int32_t x, int32_t y, TRGB colour, int32_t tolerance);
    void CastAlpha(int32_t x, int32_t y, int32_t alpha, int32_t tolerance);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    // An image snapshot or a selection snapshot.
    struct TEntry {
        std::unique_ptr<TIEBitmap> Image;
        std::unique_ptr<TMemoryStream> Selection;
    };
    struct TStore {
        std::vector<TEntry> Entries;  // oldest first
        std::vector<std::string> Captions;
    };

    int MsgLanguageOrdinal() const { return MsgLanguage; }
    void SetMsgLanguageOrdinal(int value) { MsgLanguage = static_cast<TMsgLanguage>(value); }
    int PreviewsParamsOrdinal() const { return PreviewsParams; }
    void SetPreviewsParamsOrdinal(int value) { PreviewsParams = static_cast<uint8_t>(value); }

    // Working-bitmap ownership.
    void FreeOwnBitmap();
    void TakeOwnBitmap();
    void Unregister();
    void OnBitmapChange(TObject* Sender, bool destroying);
    // Forgets the image control (its bitmap too, when that is the attached one).
    void ForgetTImage();
    bool NarrowToSelection(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, TIEBitmap*& work, TIEMask*& mask);

    // The selection (the rectangle, or the mask's box through the mask) onto
    // the open clipboard; false when there was nothing to put.
    bool PutSelection(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TIEMask* mask, bool raw);
    void SelPasteInto(bool stretch, bool mergeAlpha);

    void SaveEntry(TStore& store, TIEUndoSource source);
    // Calls the virtual save (undo or redo), then captions what it added.
    void SaveCaptioned(TStore& store, const std::string& caption, TIEUndoSource source, bool redo);
    void RestoreEntry(TStore& store, int32_t position);
    static TIEUndoSource PeekEntry(const TStore& store, int32_t position);
    static void ClearEntry(TStore& store, int32_t position);
    static void ClearStore(TStore& store);

    bool FAutoUndo = true;
    bool FAutoConvertFormat = true;
    TColor FBackground = 0;
    TIEProcViewLink* FView = nullptr;
    TComponent* FViewComponent = nullptr;  // compared only: the view may be dying
    intptr_t FChangeHandle = -1;
    TIEBitmap* FIEBitmap = nullptr;
    std::unique_ptr<TIEBitmap> FOwnBitmap;  // FIEBitmap when the component owns it
    TBitmap* FAttachedBitmap = nullptr;
    TImage* FTImage = nullptr;
    QMetaObject::Connection FTImageGone;
    std::unique_ptr<TIEBitmap> FWorkCopy;  // a selection's box between Begin and End
    TStore FUndo;
    TStore FRedo;
    int32_t FUndoLimit = 1;
    TIELocation FUndoLocation = ieFile;
};
