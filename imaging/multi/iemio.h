// TVivezUzMIO: the input/output component of the multi-image view. It keeps
// one parameters record per image of its attached view, following the
// view's inserts, deletes, moves and swaps; loads every frame or page of a
// multi-frame file (animated GIF composed frame by frame, TIFF, ICO, DCX,
// AVI and any video file) into the view at its selected image, and writes
// all the view's images into one file (animated GIF, TIFF, DCX, PostScript,
// PDF, AVI). Aborting is the only failure report of loads and saves.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/iedefs.h"
#include "imaging/core/ieutils_types.h"
#include "imaging/io/vivezuzio.h"
#include "platform/gui/Colors.h"
#include "platform/gui/Component.h"

class TIEBitmap;
class TIETWainParams;
class TIEWia;
class TIOParamsVals;
class TStream;
class TVivezUzMView;
enum TIEAcquireApi : int;

class TVivezUzMIO : public TComponent {
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(TObject* Sender)>;

    explicit TVivezUzMIO(QObject* AOwner = nullptr);
    ~TVivezUzMIO() override;

    TVivezUzMView* AttachedMView() const { return FView; }
    // Registers with the view and appends records until there is one per
    // image it holds.
    void SetAttachedMView(TVivezUzMView* View);

    int32_t GetParamsCount() const { return static_cast<int32_t>(FParams.size()); }
    // Raises EListError outside the list.
    TIOParamsVals& Params(int32_t Index);
    // Nil outside the list.
    TIOParamsVals* GetParams(int32_t Index);

    // The list's own edits, which the view's changes are mirrored by. A new
    // record takes the compression settings of the one at Index (of the
    // last when Index is past the end).
    void InsertIOParam(int32_t Index);
    void RemoveIOParam(int32_t Index);
    void MoveIOParams(int32_t Index, int32_t NewIndex);
    void SwapIOParams(int32_t Index1, int32_t Index2);
    // Records 1 on get record 0's compression settings.
    void DuplicateCompressionInfo();
    // The view repaints with its new images.
    void Update();
    // Resolutions below 2 become the library default.
    static void CheckDPI(TIOParamsVals& Params);
    // Progress 100, then OnFinishWork.
    void DoFinishWork();

    bool Aborting() const { return FAborting.load(); }
    void SetAborting(bool Value) { FAborting.store(Value); }
    bool AutoAdjustDPI = false;
    bool FilteredAdjustDPI = false;
    TIEDitherMethod DefaultDitherMethod = ieThreshold;
    TIEProgressEvent OnProgress;
    TNotifyEvent OnFinishWork;

    // --- internet addresses (iemio_url.cpp) ---
    // Downloads an "http://" address as TVivezUzIO::LoadFromURL does; TIFF,
    // GIF, ICO and DCX data load every frame from memory, anything else
    // through a temporary file named after the content type's subtype.
    void LoadFromURL(const std::string& URL);
    std::string ProxyAddress;
    std::string ProxyUser;
    std::string ProxyPassword;

    // --- dialogs (iemio_dialogs.cpp); they live in imaging/dialogs and
    // install themselves in IEMIODialogs ---
    // The save-parameters dialog on the record of image max(Index, 0) with a
    // copy of the selected image (image 0 is selected when none is); with
    // Index < 0 every record then takes record 0's compression settings.
    bool DoPreviews(int32_t Index, TPreviewParams Pages);
    // The chosen file name, or "" when cancelled.
    std::string ExecuteOpenDialog(const std::string& InitialDir = "", const std::string& InitialFileName = "",
                                  bool AlwaysAnimate = false, int32_t FilterIndex = 0,
                                  const std::string& ExtendedFilters = "");
    std::string ExecuteSaveDialog(const std::string& InitialDir = "", const std::string& InitialFileName = "",
                                  bool AlwaysAnimate = false, int32_t FilterIndex = 0,
                                  const std::string& ExtendedFilters = "");
    // The multi-page print preview; true when it closed with OK.
    bool DoPrintPreviewDialog(const std::string& TaskName = "", bool PrintAnnotations = false,
                              const std::string& Caption = "");
    TMsgLanguage MsgLanguage = msSystem;
    TIOPreviewsParams PreviewsParams = 0;
    TFont PreviewFont;
    bool SimplifiedParamsDialogs = true;
    TIEDialogsMeasureUnit DialogsMeasureUnit = ieduInches;
    bool ResetPrinterOnPreview = true;
    TResampleFilter PrintResampleFilter = rfFastLinear;
    TIEDoPreviewsEvent OnDoPreviews;

    // --- loading: frames go in before the selected image, or at the end ---
    // By extension: GIF, TIFF (.tif .tiff .fax .g3f .g3n .xif), AVI, ICO,
    // DCX; another format the registry reads as one image; anything else as
    // a video file. An empty name sets Aborting; an internet address goes to
    // LoadFromURL.
    void LoadFromFile(const std::string& FileName);
    // By content, falling back to the name.
    void LoadFromFileAuto(const std::string& FileName);
    void LoadFromFileFormat(const std::string& FileName, int32_t FileType);
    void LoadFromFileGIF(const std::string& FileName);
    void LoadFromStreamGIF(TStream& Stream);
    void LoadFromFileTIFF(const std::string& FileName);
    void LoadFromStreamTIFF(TStream& Stream);
    void LoadFromFileICO(const std::string& FileName);
    void LoadFromStreamICO(TStream& Stream);
    void LoadFromFileDCX(const std::string& FileName);
    void LoadFromStreamDCX(TStream& Stream);
    // Through the AVI frame reader, else as any video file.
    void LoadFromFileAVI(const std::string& FileName);
    void LoadFromMediaFile(const std::string& FileName);

    // --- saving every image into one file ---
    // By extension: .gif, .tif/.tiff/.fax/.g3f/.g3n, .avi (the compressor
    // asked for), .ps/.eps, .pdf, .dcx; any other sets Aborting and writes
    // nothing. A file replaces an old one only when it was written whole.
    void SaveToFile(const std::string& FileName);
    void SaveToFileGIF(const std::string& FileName);
    void SaveToStreamGIF(TStream& Stream);
    void SaveToFileTIFF(const std::string& FileName);
    void SaveToStreamTIFF(TStream& Stream);
    void SaveToFileDCX(const std::string& FileName);
    void SaveToStreamDCX(TStream& Stream);
    void SaveToFilePS(const std::string& FileName);
    void SaveToStreamPS(TStream& Stream);
    void SaveToFilePDF(const std::string& FileName);
    void SaveToStreamPDF(TStream& Stream);
    // At 1000 / image 0's delay frames a second (at least 1); Codec as
    // TVivezUzIO::CreateAVIFile takes it.
    void SaveToFileAVI(const std::string& FileName, const std::string& Codec);

    // --- acquisition: pages go in at AcquirePosition (iemio_acquire.cpp) ---
    // The source dialog of Api; a choice (never a cancel) selects that source.
    bool SelectAcquireSource(TIEAcquireApi Api);
    // Every page of the source (with a feeder, all of them) into the view,
    // from its selected image on (at the end when none is selected).
    bool Acquire(TIEAcquireApi Api);
    // A modeless TWAIN acquisition; false when one is open or no view is attached.
    bool AcquireOpen();
    void AcquireClose();
    void* AcquireSession() const { return FAcquireSession; }
    // One page: inserted at AcquirePosition unless OnAcquireBitmap handles
    // it; IOParams receives the new image's record.
    virtual void TWMultiCallBack(TIEBitmap* Bitmap, TObject*& IOParams);
    virtual void TWCloseCallBack();
    TIEWia* GetWIAParams();
    TIETWainParams& TWainParams();
    int32_t AcquirePosition = 0;
    bool NativePixelFormat = false;
    std::function<void(TObject* Sender, TIEBitmap* Bitmap, bool& Handled)> OnAcquireBitmap;

private:
    void OnBitmapChange(TObject* Sender, bool Destroying);
    void Detach();
    int32_t InsertionPos() const;
    TProgressRec ProgressRec();
    // What a reader tells of the frame it read besides its pixels.
    struct TFrameInfo {
        int32_t Count = 1;  // frames in the file
        int32_t Delay = 100;
        bool HasBackground = false;
        TColor Background = 0;
    };
    // Reads the frame the record's image index names into the bitmap,
    // filling the record; false when there is none.
    using TFrameReader = std::function<bool(TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params,
                                            TProgressRec& Progress, TFrameInfo& Info)>;
    void LoadFrames(TStream& Stream, int32_t FileType, bool FixDPI, bool AdjustDPI, const TFrameReader& Reader);
    void LoadFileWith(const std::string& FileName, void (TVivezUzMIO::*Load)(TStream&));
    using TPageWriter = std::function<void(TStream& Stream, int32_t Index, TIEBitmap& Bitmap, TIOParamsVals& Params,
                                           TProgressRec& Progress)>;
    void SaveFrames(TStream& Stream, bool ResetIndex, const TPageWriter& Writer,
                    const std::function<void(TStream&)>& Finish = {});
    bool SaveFileWith(const std::string& FileName, void (TVivezUzMIO::*Save)(TStream&));

    TVivezUzMView* FView = nullptr;
    intptr_t FChangeHandle = -1;
    std::atomic<bool> FAborting{false};
    std::vector<std::unique_ptr<TIOParamsVals>> FParams;
    void* FAcquireSession = nullptr;
    // The record a modeless session writes into lives until it has closed.
    std::shared_ptr<TIOParamsVals> FSessionParams;
    std::shared_ptr<TIETWainParams> FTWainParams;
    std::shared_ptr<TIEWia> FWIAParams;
};
