// TVivezUzIO: the input/output component. It loads images into, and saves
// them out of, one image held elsewhere (a view's bitmap, a caller's
// TIEBitmap or framework bitmap) or a bitmap of its own, owns the parameters
// record of the current image, and reports progress and the end of each
// operation through its events or, from a worker thread, through the
// library's messages posted to the attached view.
//
// Files: vivezuzio.cpp (state, attachment, progress and finish reporting,
// resolution fix-ups), vivezuzio_threads.cpp (worker threads),
// vivezuzio_dispatch.cpp (load and save by extension, content and id, as the
// format table of vivezuzio_formattable.h says), vivezuzio_formats.cpp (the
// frame of the per-format operations, the stream headers) and
// vivezuzio_formats_<format>.cpp (the operations of the formats that need
// more than their codec's reader and writer in the frame).
#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/core/iedefs.h"
#include "imaging/core/ietiffpage.h"
#include "imaging/core/ieutils_types.h"
#include "imaging/core/iewords.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/ieprint.h"
#include "imaging/io/vivezuzio_formattable.h"
#include "imaging/io/vivezuzio_registry.h"
#include "imaging/io/vivezuzio_viewlink.h"
#include "imaging/proc/vivezuzproc.h"
#include "platform/gui/Component.h"
#include "platform/gui/Graphics.h"

class QPainter;
class TIEBitmap;
class TIEMask;
class TPrinter;
class TIETWainParams;
class TIEWia;
class TMediaFile;
class TMediaWriter;
struct TIEPDFContext;
struct TIEPSContext;
class TSafeFileStream;
class TStream;
class TVivezUzIO;

// The acquisition interfaces.
enum TIEAcquireApi : int { ieaTWain, ieaWIA };
// An acquired page; Handled keeps it away from the component's image.
using TIEAcquireBitmapEvent = std::function<void(TObject* Sender, TIEBitmap* Bitmap, bool& Handled)>;

// Options of the save-parameters dialog; a TIOPreviewsParams holds bit 1 << option.
enum TIOPreviewsParam { ioppDefaultLockPreview, ioppApplyButton };
using TIOPreviewsParams = uint8_t;

// The print dialogs' unit; the selectable ones let the user switch, starting
// from inches or centimetres.
enum TIEDialogsMeasureUnit { ieduInches, ieduCm, ieduSelectableDefInches, ieduSelectableDefCm };

// The layouts of SaveToText.
enum TIETextFormat { ietfPascal, ietfHEX, ietfBase64, ietfASCIIArt };

// What CaptureFromScreen grabs.
enum TIECSSource : uint8_t { iecsScreen, iecsForegroundWindow, iecsForegroundWindowClient };

// (sender, handled): the owner opens its own save-parameters dialog.
using TIEDoPreviewsEvent = std::function<void(TObject* Sender, bool& Handled)>;
using TIEIOPreviewEvent = std::function<void(TObject* Sender, QObject* Dialog)>;

// The component's dialogs live above it (imaging/dialogs) and install
// themselves here when the program links them; an empty entry makes its call
// answer false or "".
struct TIEIODialogs {
    // The save-parameters dialog with the pages Pages.
    std::function<bool(TVivezUzIO& IO, TPreviewParams Pages)> Previews;
    // The open (Save false) or save file dialog; the chosen name or "".
    std::function<std::string(TVivezUzIO& IO, bool Save, const std::string& InitialDir,
                              const std::string& InitialFileName, bool AlwaysAnimate, int32_t FilterIndex,
                              const std::string& ExtendedFilters)>
        FileDialog;
    // A print preview dialog; true when it closed with OK.
    std::function<bool(TVivezUzIO& IO, TIEDialogType DialogType, const std::string& TaskName,
                       bool PrintAnnotations, const std::string& Caption)>
        PrintPreview;
    // The video compressor chooser: the chosen four-character code, "DIB "
    // for uncompressed frames, "" when cancelled.
    std::function<std::string()> SelectVideoCodec;
};
TIEIODialogs& IEIODialogs();

// The operations a worker can run, in the system's order.
enum TIEIOMethodTypes {
    ieLoadSaveFile,
    ieLoadSaveStream,
    ieLoadSaveFileRetInt,
    ieRetBool,
    ieLoadSaveStreamRetInt,
    ieLoadSaveFileFormat,
    ieLoadSaveStreamFormat,
    ieCaptureFromScreen,
    ieLoadSaveIndex,
    ieImportMetaFile,
    ieLoadFromURL,
    ieAcquire,
};

// One worker: runs one operation of its component on a thread of its own,
// then takes itself out of the component's list and ends. The operation
// (with its arguments bound) replaces the system's method pointer per type.
class TIEIOThread {
public:
    TIEIOThread(TVivezUzIO* Owner, TIEIOMethodTypes MethodType, std::function<void()> Method);
    TIEIOThread(const TIEIOThread&) = delete;
    TIEIOThread& operator=(const TIEIOThread&) = delete;

    TIEIOMethodTypes MethodType() const { return FMethodType; }
    // The id of the thread running Execute; a default id until it starts.
    std::thread::id ThreadId() const { return FThreadId.load(); }

private:
    friend class TVivezUzIO;
    void Execute();

    TVivezUzIO* FOwner;
    TIEIOMethodTypes FMethodType;
    std::function<void()> FMethod;
    std::atomic<std::thread::id> FThreadId{};
};

class TVivezUzIO : public TComponent, public TIOParamsOwner, public TIETIFFPageSource {
    Q_OBJECT
    Q_PROPERTY(bool AutoAdjustDPI READ AutoAdjustDPI WRITE SetAutoAdjustDPI)
    Q_PROPERTY(bool FilteredAdjustDPI READ FilteredAdjustDPI WRITE SetFilteredAdjustDPI)
    Q_PROPERTY(bool StreamHeaders READ StreamHeaders WRITE SetStreamHeaders)
    Q_PROPERTY(bool SimplifiedParamsDialogs READ SimplifiedParamsDialogs WRITE SetSimplifiedParamsDialogs)
    Q_PROPERTY(bool NativePixelFormat READ GetNativePixelFormat WRITE SetNativePixelFormat)
    Q_PROPERTY(int Background READ GetReBackground WRITE SetReBackground)

public:
    using TNotifyEvent = std::function<void(TObject* Sender)>;

    explicit TVivezUzIO(QObject* AOwner = nullptr);
    // Waits for the workers (without aborting them) before anything goes.
    ~TVivezUzIO() override;

    // --- attachment: nothing (own bitmap), a view, a TIEBitmap or a framework bitmap ---
    TIEIOViewLink* AttachedVivezUz() const { return FView; }
    void SetAttachedVivezUz(TIEIOViewLink* View);
    TIEBitmap* AttachedIEBitmap() const { return FIEBitmap; }
    void SetAttachedIEBitmap(TIEBitmap* Bitmap);
    TBitmap* AttachedBitmap() const { return FAttachedBitmap; }
    void SetAttachedBitmap(TBitmap* Bitmap);
    // A framework image control: the current bitmap wraps its picture's
    // bitmap, and Update marks that bitmap modified so that the control
    // repaints. Nil frees the current bitmap's pixels.
    TImage* AttachedTImage() const { return FTImage; }
    void SetTImage(TImage* Image);
    // The image every operation reads or replaces.
    TIEBitmap* IEBitmap() const { return FIEBitmap; }
    // Works on Bitmap without owning it; forgets a framework bitmap.
    void SetIEBitmap(TIEBitmap* Bitmap);
    // The framework bitmap inside the current bitmap, else the remembered one.
    virtual TBitmap* GetBitmap();
    // Only remembers and wraps the framework bitmap.
    void SetBitmap(TBitmap* Bitmap);
    bool OwnsBitmap() const { return FOwnsBitmap; }
    // The callback registered with the attached view.
    void OnBitmapChange(TObject* Sender, bool Destroying);

    // --- settings ---
    TIOParamsVals& Params() { return *FParams; }
    // Scanner settings, owned from construction to destruction.
    TIETWainParams& TWainParams() { return *FTWainParams; }
    bool AutoAdjustDPI() const { return FAutoAdjustDPI; }
    void SetAutoAdjustDPI(bool Value) { FAutoAdjustDPI = Value; }
    bool FilteredAdjustDPI() const { return FFilteredAdjustDPI; }
    void SetFilteredAdjustDPI(bool Value) { FFilteredAdjustDPI = Value; }
    bool StreamHeaders() const { return FStreamHeaders; }
    void SetStreamHeaders(bool Value) { FStreamHeaders = Value; }
    bool SimplifiedParamsDialogs() const { return FSimplifiedParamsDialogs; }
    void SetSimplifiedParamsDialogs(bool Value) { FSimplifiedParamsDialogs = Value; }
    // Kept in the parameters' ISNATIVEPIXELFORMAT.
    bool GetNativePixelFormat() const;
    void SetNativePixelFormat(bool Value);
    // The attached view's background, else the component's own colour.
    TColor GetReBackground() const;
    void SetReBackground(TColor Value);
    TIEDitherMethod DefaultDitherMethod() const { return FDefaultDitherMethod; }
    // Also the current bitmap's dither method.
    void SetDefaultDitherMethod(TIEDitherMethod Value);
    TIOPreviewsParams GetIOPreviewParams() const { return FPreviewsParams; }
    void SetIOPreviewParams(TIOPreviewsParams Value) { FPreviewsParams = Value; }
    const TFont& PreviewFont() const { return FPreviewFont; }
    void SetPreviewFont(const TFont& Font) { FPreviewFont.Assign(Font); }

    TMsgLanguage MsgLanguage = msSystem;
    TIEDialogsMeasureUnit DialogsMeasureUnit = ieduInches;
    TResampleFilter PrintResampleFilter = rfFastLinear;
    bool ResetPrinterOnDialog = true;
    std::string ProxyAddress;
    std::string ProxyUser;
    std::string ProxyPassword;
    TIEDoPreviewsEvent OnDoPreviews;
    TIEIOPreviewEvent OnIOPreview;
    TIEProgressEvent OnProgress;
    TNotifyEvent OnFinishWork;

    // --- printing (ieprint.cpp); lengths in inches from the printable page's
    // top-left corner. A nil painter is the current printer's page; the
    // caller opens and closes the job. No image (a side below 1 pixel)
    // prints nothing. ---
    TIOPrintPreviewParams PrintPreviewParams;
    void PrintImage(QPainter* Canvas, double MarginLeft, double MarginTop, double MarginRight, double MarginBottom,
                    TIEVerticalPos VerticalPos, TIEHorizontalPos HorizontalPos, TIESize Size, double SpecWidth,
                    double SpecHeight, double GammaCorrection);
    void PrintImageEx(QPainter* Canvas, int32_t DeviceDpiX, int32_t DeviceDpiY, double PageWidth, double PageHeight,
                      double MarginLeft, double MarginTop, double MarginRight, double MarginBottom,
                      TIEVerticalPos VerticalPos, TIEHorizontalPos HorizontalPos, TIESize Size, double SpecWidth,
                      double SpecHeight, double GammaCorrection);
    void PrintImageEx(TCanvas* Canvas, int32_t DeviceDpiX, int32_t DeviceDpiY, double PageWidth, double PageHeight,
                      double MarginLeft, double MarginTop, double MarginRight, double MarginBottom,
                      TIEVerticalPos VerticalPos, TIEHorizontalPos HorizontalPos, TIESize Size, double SpecWidth,
                      double SpecHeight, double GammaCorrection);
    void PrintImagePos(QPainter* Canvas, double X, double Y, double Width, double Height, double GammaCorrection);
    void PrintImagePosEx(QPainter* Canvas, int32_t DeviceDpiX, int32_t DeviceDpiY, double X, double Y, double Width,
                         double Height, double GammaCorrection);
    void PrintImagePosEx(TCanvas* Canvas, int32_t DeviceDpiX, int32_t DeviceDpiY, double X, double Y, double Width,
                         double Height, double GammaCorrection);
    // The page of Printer (nil: the current one) scaled into DestBitmap.
    void PreviewPrintImage(TBitmap* DestBitmap, int32_t MaxBitmapWidth, int32_t MaxBitmapHeight, TPrinter* Printer,
                           double MarginLeft, double MarginTop, double MarginRight, double MarginBottom,
                           TIEVerticalPos VerticalPos, TIEHorizontalPos HorizontalPos, TIESize Size,
                           double SpecWidth, double SpecHeight, double GammaCorrection);

    // --- the running operation ---
    bool Aborting() const { return FAborting.load(); }
    void SetAborting(bool Value) { FAborting.store(Value); }
    // Run operations on worker threads (only while the bitmap is not owned).
    bool AsyncMode() const { return FAsyncMode.load(); }
    void SetAsyncMode(bool Value) { FAsyncMode.store(Value); }
    // Live workers, counted under the list lock.
    int32_t GetThreadsCount();
    int32_t GetAsyncRunning() { return GetThreadsCount(); }
    // Until no worker is left; with Abort, raises Aborting first.
    void WaitThreads(bool Abort);
    // True on one of this component's workers.
    bool IsInsideAsyncThreads();

    // --- the frame of every operation ---
    // False without a current bitmap, or when Allowed is not empty and lacks
    // its format; a remembered framework bitmap is wrapped again first.
    bool MakeConsistentBitmap(TIEPixelFormatSet Allowed);
    // Brings the attached target up to date after the image changed.
    void Update();
    virtual void DoIntProgress(TObject* Sender, int Percent);
    // Reports 100 percent, then OnFinishWork.
    virtual void DoFinishWork();
    // Resolutions below 2 become the library default.
    void CheckDPI();
    // Resamples the current bitmap to square pixels.
    void AdjustDPI();
    // Copies the parameters of a TVivezUzIO or a TIOParamsVals; other objects are ignored.
    void AssignParams(TObject* Source);
    // The save-parameters dialog. OnDoPreviews may take its place.
    virtual bool DoPreviews(TPreviewParams Pages);
    // The file dialogs: the chosen file name, or "" when cancelled.
    std::string ExecuteOpenDialog(const std::string& InitialDir = "", const std::string& InitialFileName = "",
                                  bool AlwaysAnimate = false, int32_t FilterIndex = 0,
                                  const std::string& ExtendedFilters = "");
    std::string ExecuteSaveDialog(const std::string& InitialDir = "", const std::string& InitialFileName = "",
                                  bool AlwaysAnimate = false, int32_t FilterIndex = 0,
                                  const std::string& ExtendedFilters = "");
    // The print preview dialog of DialogType; true when it closed with OK.
    bool DoPrintPreviewDialog(TIEDialogType DialogType = iedtDialog, const std::string& TaskName = "",
                              bool PrintAnnotations = false, const std::string& Caption = "");
    // A progress record reporting through DoIntProgress, with Aborting as its flag.
    TProgressRec ProgressRec();

    // --- acquisition from scanners and cameras (vivezuzio_acquire.cpp) ---
    // The source dialog of Api; a choice (never a cancel) selects that source.
    bool SelectAcquireSource(TIEAcquireApi Api);
    // One image into the current bitmap. Always on the calling thread: the
    // device dialogs are widgets. True at once while AcquireOpen's
    // acquisition is open.
    bool Acquire(TIEAcquireApi Api);
    // A modeless TWAIN acquisition delivering pages through TWMultiCallBack;
    // false when one is open or no view is attached.
    bool AcquireOpen();
    void AcquireClose();
    void* AcquireSession() const { return FAcquireSession; }
    virtual void TWMultiCallBack(TIEBitmap* Bitmap, TObject*& IOParams);
    virtual void TWCloseCallBack();
    virtual void DoAcquireBitmap(TIEBitmap* Bitmap, bool& Handled);
    // Created on first use, reporting its progress through WiaOnProgress.
    TIEWia* GetWIAParams();
    // False (stop) once Aborting is set.
    bool WiaOnProgress(int32_t Percent);
    TIEAcquireBitmapEvent OnAcquireBitmap;

    // --- load and save dispatch ---
    virtual void LoadFromFile(const std::string& FileName);
    virtual void LoadFromFileAuto(const std::string& FileName);
    virtual void LoadFromFileFormat(const std::string& FileName, int32_t FileFormat);
    virtual void LoadFromBuffer(void* Buffer, int32_t BufferSize, int32_t Format);
    virtual void LoadFromStream(TStream& Stream);
    virtual void LoadFromStreamFormat(TStream& Stream, int32_t FileFormat);
    virtual void SaveToFile(const std::string& FileName);
    virtual void SaveToStream(TStream& Stream, int32_t FileType);
    virtual void ParamsFromFile(const std::string& FileName);
    virtual void ParamsFromFileFormat(const std::string& FileName, int32_t Format);
    virtual void ParamsFromStream(TStream& Stream);
    virtual void ParamsFromStreamFormat(TStream& Stream, int32_t Format);
    // Downloads an "http://" address (any letter case) into memory through
    // the proxy settings and loads it by content (vivezuzio_url.cpp). Another
    // scheme, a failed download (no connection, an HTTP status other than
    // 200, a body cut short or over the size bound, a time-out) or an abort
    // loads nothing and finishes with Aborting set; an address without an
    // object after the host finishes with Aborting clear.
    void LoadFromURL(const std::string& URL);

    // --- per-format operations (vivezuzio_formats_<format>.cpp) ---
    // GIF: loading composes the frames of an animation up to GIF_IMAGEINDEX
    // and answers the file's frame count (-1 when a worker was started).
    int32_t LoadFromFileGIF(const std::string& FileName);
    int32_t LoadFromStreamGIF(TStream& Stream);
    int32_t SyncLoadFromStreamGIF(TStream& Stream);
    void SaveToFileGIF(const std::string& FileName);
    void SaveToStreamGIF(TStream& Stream);
    // BMP: the image keeps its pixel format when saved.
    void LoadFromFileBMP(const std::string& FileName);
    void LoadFromStreamBMP(TStream& Stream);
    void SyncLoadFromStreamBMP(TStream& Stream);
    void SaveToFileBMP(const std::string& FileName);
    void SaveToStreamBMP(TStream& Stream);
    void SyncSaveToStreamBMP(TStream& Stream);
    // PNG: the image keeps its pixel format when saved; loading a file
    // hands Background to the reader as PNG_BACKGROUND.
    void LoadFromFilePNG(const std::string& FileName);
    void LoadFromStreamPNG(TStream& Stream);
    void SyncLoadFromStreamPNG(TStream& Stream);
    void SaveToFilePNG(const std::string& FileName);
    void SaveToStreamPNG(TStream& Stream);
    // PCX: saving makes the image 24-bit (unless 1-bit). The stream body
    // reads a stream header first when WithHeader is set.
    void LoadFromFilePCX(const std::string& FileName);
    void LoadFromStreamPCX(TStream& Stream);
    void SyncLoadFromStreamPCX(TStream& Stream, bool WithHeader);
    void SaveToFilePCX(const std::string& FileName);
    void SaveToStreamPCX(TStream& Stream);
    // DCX: page DCX_IMAGEINDEX; a save writes a one-page container.
    void LoadFromFileDCX(const std::string& FileName);
    void LoadFromStreamDCX(TStream& Stream);
    void SyncLoadFromStreamDCX(TStream& Stream);
    void SaveToFileDCX(const std::string& FileName);
    void SaveToStreamDCX(TStream& Stream);
    void SyncSaveToStreamDCX(TStream& Stream);
    // TGA: saving makes the image 24-bit (unless 1-bit); the view takes the
    // resolution of files only.
    void LoadFromFileTGA(const std::string& FileName);
    void LoadFromStreamTGA(TStream& Stream);
    void SyncLoadFromStreamTGA(TStream& Stream, bool ViewDPI);
    void SaveToFileTGA(const std::string& FileName);
    void SaveToStreamTGA(TStream& Stream);
    // TIFF: page TIFF_IMAGEINDEX; the loads answer the file's page count
    // (-1 when a worker was started). The stream body reads a "TIFF" stream
    // header first when WithHeader is set.
    int32_t LoadFromFileTIFF(const std::string& FileName);
    int32_t LoadFromStreamTIFF(TStream& Stream);
    int32_t SyncLoadFromStreamTIFF(TStream& Stream, bool WithHeader);
    // Saving writes a new one-page file and leaves the image's format; the
    // stream operation's "TIFF" header is filled in even after a failure.
    void SaveToFileTIFF(const std::string& FileName);
    void SaveToStreamTIFF(TStream& Stream);
    // --- TIETIFFPageSource: SaveToStreamTIFF without a stream header, waited for ---
    bool WriteTIFFPage(TStream& Stream) override;
    // JPEG: saving converts the image to 24 bits and writes the IPTC list
    // into the APP13 marker first; the stream operations take a "JFIF" stream
    // header when one is there.
    void LoadFromFileJpeg(const std::string& FileName);
    void LoadFromStreamJpeg(TStream& Stream);
    void SaveToFileJpeg(const std::string& FileName);
    void SaveToStreamJpeg(TStream& Stream);
    // ICO: image ICO_IMAGEINDEX; the view takes the resolution of files
    // only. Saving makes the image 24-bit (unless 1-bit) and writes one image
    // per leading ICO_SIZETABLE entry whose width is above 0.
    void LoadFromFileICO(const std::string& FileName);
    void LoadFromStreamICO(TStream& Stream);
    void SaveToFileICO(const std::string& FileName);
    void SaveToStreamICO(TStream& Stream);
    // CUR: image CUR_IMAGEINDEX and its hot spot; load only.
    void LoadFromFileCUR(const std::string& FileName);
    void LoadFromStreamCUR(TStream& Stream);
    // The body of both: FileType ioICO or ioCUR picks the reader.
    void SyncLoadFromStreamICO(TStream& Stream, int32_t FileType, bool ViewDPI);
    // PBM, PGM and PPM: a file save keeps 1-bit, 24-bit and 48-bit images
    // and makes others 24-bit; a stream save keeps 1-bit and makes others
    // 24-bit. The view keeps its resolution.
    void LoadFromFilePXM(const std::string& FileName);
    void LoadFromStreamPXM(TStream& Stream);
    void SaveToFilePXM(const std::string& FileName);
    void SaveToStreamPXM(TStream& Stream);
    // WBMP: saving makes the image 24-bit (unless 1-bit); the view keeps its
    // resolution.
    void LoadFromFileWBMP(const std::string& FileName);
    void LoadFromStreamWBMP(TStream& Stream);
    void SaveToFileWBMP(const std::string& FileName);
    void SaveToStreamWBMP(TStream& Stream);
    // Headerless raw pixels, laid out as the RAWPIXELS_ parameters say. A load
    // makes the image WIDTH x HEIGHT in the pixel format of BITSPERSAMPLE and
    // SAMPLESPERPIXEL (1 x 1 ie1g, 8 x 1 ie8g, 16 x 1 ie16g, 32 x 1 ie32f,
    // 8 x 3 ie24RGB, 16 x 3 ie48RGB, 8 x 4 ieCMYK; others abort) and fills it;
    // the resolution is left alone. A save keeps the pixel format. An empty
    // file name does nothing.
    void LoadFromFileBMPRAW(const std::string& FileName);
    void LoadFromStreamBMPRAW(TStream& Stream);
    void SyncLoadFromStreamBMPRAW(TStream& Stream);
    void SaveToFileBMPRAW(const std::string& FileName);
    void SaveToStreamBMPRAW(TStream& Stream);
    void SyncSaveToStreamBMPRAW(TStream& Stream);
    // Camera RAW: load only. When the registry gives the "RAW" extension to a
    // plug-in, the plug-in reads the stream instead.
    void LoadFromFileRAW(const std::string& FileName);
    void LoadFromStreamRAW(TStream& Stream);
    void SyncLoadFromStreamRAW(TStream& Stream);
    // The largest JPEG embedded in a camera heap file as the image (left as
    // it was when there is none), on the calling thread; FILETYPE is ioRAW.
    void LoadJpegFromFileCRW(const std::string& FileName);
    // PostScript and PDF: save only. A save makes the image 24-bit (unless
    // 1-bit) and writes a one-page document.
    void SaveToFilePS(const std::string& FileName);
    void SaveToStreamPS(TStream& Stream);
    void SyncSaveToStreamPS(TStream& Stream);
    void SaveToFilePDF(const std::string& FileName);
    void SaveToStreamPDF(TStream& Stream);
    void SyncSaveToStreamPDF(TStream& Stream);
    // Documents of several pages: create one (a file that cannot be made
    // raises), add the image as a page any number of times (24-bit unless
    // 1-bit; no finish event), close it. The file replaces an old one only
    // at the close; destruction closes an open document. Adding a page
    // without an open document sets Aborting.
    void CreatePSFile(const std::string& FileName);
    void SaveToPS();
    void ClosePSFile();
    void CreatePDFFile(const std::string& FileName);
    void SaveToPDF();
    void ClosePDFFile();

    // --- multi-image files (vivezuzio_multi.cpp) ---
    // Each edit builds the new file beside the old one, which it replaces
    // only when the edit succeeded (Aborting clear). The inserts put the image
    // at GIF_IMAGEINDEX, TIFF_IMAGEINDEX or DCX_IMAGEINDEX and answer the
    // frame or page count after it (-1 when a worker was started). A file
    // that cannot be opened raises the stream's exception.
    // GIF: the logical screen is widened to cover the frame and the file
    // becomes an animation looping for ever.
    int32_t InsertToFileGIF(const std::string& FileName);
    int32_t InsertToFileTIFF(const std::string& FileName);
    // In place, on the stream from position 0.
    int32_t InsertToStreamTIFF(TStream& Stream);
    void InsertToFileDCX(const std::string& FileName);
    // Deletes the image at the index, inserts the current image there: one edit.
    int32_t ReplaceFileTIFF(const std::string& FileName);
    int32_t ReplaceFileGIF(const std::string& FileName);

    // --- AVI and other video files (vivezuzio_formats_avi.cpp) ---
    // One AVI open for reading: the frame count (0, with Aborting set, when
    // it cannot be read by the AVI frame reader). LoadFromAVI reads frame
    // Index into the image (24-bit) and finishes the work; an index past the
    // frames or no open file changes nothing and does not abort.
    int32_t OpenAVIFile(const std::string& FileName);
    void LoadFromAVI(int32_t Index);
    void CloseAVIFile();
    bool IsOpenAVI() const;
    // One AVI open for writing, frames WIDTH x HEIGHT (8-bit palette frames
    // when BITSPERSAMPLE is 8 and SAMPLESPERPIXEL 1, else 24-bit) at Rate
    // frames a second, compressed by the encoder of the four-character Codec
    // ("DIB " for none; "" asks the user, and a cancel sets Aborting). A file
    // that cannot be made raises EInvalidGraphic. The old file of that name
    // is replaced at CloseAVIFile. SaveToAVI appends the image as the next
    // frame, fitted to the file's size; without a file it sets Aborting.
    void CreateAVIFile(const std::string& FileName, int32_t Rate = 15, const std::string& Codec = "DIB ");
    void SaveToAVI();
    // Any video file the media layer plays: the frame count (0, with
    // Aborting set, when it cannot tell). LoadFromMediaFile grabs frame
    // FrameIndex as a 24-bit image and sets MEDIAFILE_FRAMEDELAYTIME.
    int32_t OpenMediaFile(const std::string& FileName);
    void LoadFromMediaFile(int32_t FrameIndex);
    void CloseMediaFile();
    bool IsOpenMediaFile() const;
    // The open media file's frame delay in hundredths of a second.
    double MediaFrameDelay() const { return FMediaFrameDelay; }

    // JPEG 2000: the JP2 file format and the bare code stream share their
    // bodies; saving makes the image 24-bit unless it is 1-bit.
    void LoadFromFileJP2(const std::string& FileName);
    void LoadFromStreamJP2(TStream& Stream);
    void SaveToFileJP2(const std::string& FileName);
    void SaveToStreamJP2(TStream& Stream);
    void LoadFromFileJ2K(const std::string& FileName);
    void LoadFromStreamJ2K(TStream& Stream);
    void SaveToFileJ2K(const std::string& FileName);
    void SaveToStreamJ2K(TStream& Stream);
    // FileType: ioJP2 or ioJ2K; Kind: 0 JP2 file, 1 code stream.
    void LoadFromStreamJ2000(TStream& Stream, int32_t FileType);
    void SaveToStreamJ2000(TStream& Stream, int32_t Kind);

    // --- JPEG files without decoding (vivezuzio_jpegtools.cpp) ---
    // The IPTC list or the EXIF block of Params written into the JPEG file;
    // the file is replaced only when the whole new file is written, else it
    // stays as it was. False when the file is not a JPEG the injection takes.
    bool InjectJpegIPTC(const std::string& FileName);
    bool InjectJpegEXIF(const std::string& FileName);
    // The same between the caller's streams, at their positions.
    bool InjectJpegIPTCStream(TStream& InStream, TStream& OutStream);
    bool InjectJpegEXIFStream(TStream& InStream, TStream& OutStream);

    // --- screen grab (vivezuzio_capture.cpp) ---
    // The desktop, the foreground window (with its frame) or its client area
    // into the image as ie24RGB at the screen's resolution, with the mouse
    // pointer drawn unless the cursor number MouseCursor is crNone (-1).
    // Without a foreground window the image stays as it was; the finish
    // event fires either way.
    void CaptureFromScreen(TIECSSource Source, int32_t MouseCursor);

    // --- metafiles (vivezuzio_formats_metafile.cpp) ---
    // The drawing as the new image, at the size the metafile size rule gives
    // (iemetafile.h; a side of 0 aborts and leaves the image), on the
    // component's background; WithAlpha makes what the drawing leaves
    // transparent. A file that is no metafile raises EInvalidGraphic after
    // the finish event.
    void ImportMetafile(const std::string& FileName, int32_t Width, int32_t Height, bool WithAlpha);
    // The drawing over the image at (X, Y), on the calling thread; it
    // changes at most (drawing width - 1) x (drawing height - 1) pixels of a
    // 24-bit image. Params stay as they were.
    void MergeMetafile(const std::string& FileName, int32_t X, int32_t Y, int32_t Width, int32_t Height);

    // --- text export (vivezuzio_text.cpp) ---
    // The image as text in FileName (created or emptied, CR LF line ends):
    // the bytes of its encoding in the format ImageFormat (SaveToStream) as a
    // Pascal byte-array constant named after the file name with its first "."
    // made "_" (a path stays in the name), as "0x" hexadecimal bytes, or as
    // Base64 in lines of 76 characters; or, with ietfASCIIArt, a ie24RGB image
    // drawn one character per pixel (any other pixel format: an empty file).
    // An id that cannot be written gives an empty encoding. A file that cannot
    // be created raises.
    void SaveToText(const std::string& FileName, int32_t ImageFormat, TIETextFormat TextFormat);

    // A format without operations of its own: its codec's reader or writer
    // in the common frame, with the settings of its row in the format table.
    void LoadFromFileCodec(int32_t FileType, const std::string& FileName);
    void LoadFromStreamCodec(int32_t FileType, TStream& Stream);
    void SaveToFileCodec(int32_t FileType, const std::string& FileName);
    void SaveToStreamCodec(int32_t FileType, TStream& Stream);

    // --- TIOParamsOwner ---
    bool ParamsOwnerBitmapSize(int32_t& Width, int32_t& Height) override;
    void ParamsOwnerSetDPIX(int32_t Value) override;
    void ParamsOwnerSetDPIY(int32_t Value) override;

protected:
    // The component's operations for the built-in formats, by id, as the
    // format table gives them. Each answers false when the format has no
    // such operation or its codec is not part of the library; the dispatch
    // then treats the format as one without reader or writer.
    virtual bool LoadInternalFile(int32_t FileType, const std::string& FileName);
    virtual bool LoadInternalStream(int32_t FileType, TStream& Stream);
    virtual bool SaveInternalFile(int32_t FileType, const std::string& FileName);
    virtual bool SaveInternalStream(int32_t FileType, TStream& Stream);
    virtual bool ParamsInternalStream(int32_t FileType, TStream& Stream, TProgressRec& Progress);

    // The asynchronous rule: the bitmap is not owned, AsyncMode is on and the
    // caller is not one of this component's workers.
    bool RunsAsync();
    // RunsAsync, unless the calling operation must stay on this thread.
    bool RunsAsyncHere();
    // Starts a worker running Method; returns at once.
    void StartWorker(TIEIOMethodTypes MethodType, std::function<void()> Method);

    // --- the frame of the per-format operations (vivezuzio_formats.cpp) ---
    // A reader fills the current bitmap and Params; it may hand back a
    // transparency mask, which becomes the bitmap's alpha channel.
    using TIEFrameReader =
        std::function<void(TStream& Stream, TProgressRec& Progress, std::unique_ptr<TIEMask>& Alpha)>;
    using TIEFrameWriter = std::function<void(TStream& Stream, TProgressRec& Progress)>;
    // The asynchronous rule: true when a worker now runs Operation.
    bool StartedAsync(TIEIOMethodTypes MethodType, std::function<void()> Operation);
    // Opens the file (Aborting set until it is open) and runs the stream body
    // on it, which finishes the work; then FILENAME. A file that cannot be
    // opened finishes the work and raises.
    void LoadFileFrame(const std::string& FileName, const std::function<void(TStream& Stream)>& Body);
    // The load frame on a stream: bitmap check, parameter reset, alpha
    // channel, resolution fix-ups (unless FixDPI is false), FILETYPE, the
    // view's resolution (ViewDPI), Update and the finish event, which also
    // runs when the reader raises.
    void LoadStreamFrame(TStream& Stream, int32_t FileType, bool ViewDPI, const TIEFrameReader& Reader,
                         bool FixDPI = true);
    // The save frames: the file one writes through a temporary file that
    // replaces the target only when the writer finished without abort.
    void SaveFileFrame(const std::string& FileName, TIEFrameConversion Conversion, const TIEFrameWriter& Writer);
    void SaveStreamFrame(TStream& Stream, TIEFrameConversion Conversion, const TIEFrameWriter& Writer);
    // Hands DPIX and DPIY to the attached view (on its thread).
    void PassDPIToView();
    // Before a page of a PostScript or PDF document: the bitmap check (false
    // when it fails), then 24 bits unless 1-bit, and Aborting cleared.
    bool PrepareDocumentPage();

    // The registry read and write frames for a format without operations of
    // its own.
    void RegistryReadFile(const TIEFileFormatInfo* Entry, const std::string& FileName, bool ByFormat);
    void RegistryReadStream(const TIEFileFormatInfo* Entry, TStream& Stream, bool ByFormat);
    void RegistryWriteFile(const TIEFileFormatInfo* Entry, const std::string& FileName);
    void RegistryWriteStream(const TIEFileFormatInfo* Entry, TStream& Stream);
    // Clears the file's description; without a reader, aborts and finishes
    // (false).
    bool BeginRegistryRead(const TIEFileFormatInfo* Entry);
    // After a read: AdjustDPI when asked, the resolution to the view.
    void AfterRead();
    // The preview read of the parameter-only readers.
    void ReadParams(int32_t Format, TStream& Stream, TProgressRec& Progress);

private:
    friend class TIEIOThread;
    // The image's resolution for printing: the attached view's, else the record's.
    void ImageDpi(int32_t& DpiX, int32_t& DpiY) const;
    template <class TTarget>
    void PrintImageExOn(TTarget* Canvas, int32_t DeviceDpiX, int32_t DeviceDpiY, double PageWidth, double PageHeight,
                        double MarginLeft, double MarginTop, double MarginRight, double MarginBottom,
                        TIEVerticalPos VerticalPos, TIEHorizontalPos HorizontalPos, TIESize Size, double SpecWidth,
                        double SpecHeight, double GammaCorrection);
    void UnregisterFromView();
    // Forgets the image control.
    void ForgetTImage();
    void ReplaceOwnedBitmap(TIEBitmap* Bitmap, bool Owned);
    bool ViewTakesMessages();
    void RemoveWorker(TIEIOThread* Worker);

    // The worker list, its lock, and the signal that a worker left it.
    std::vector<TIEIOThread*> FThreads;
    std::mutex FThreadsLock;
    std::condition_variable FThreadsChanged;
    TBitmap* FAttachedBitmap = nullptr;  // the framework bitmap the current bitmap wraps; not owned
    TIEBitmap* FIEBitmap = nullptr;
    bool FOwnsBitmap = true;
    TIEIOViewLink* FView = nullptr;
    intptr_t FBitmapChangeHandle = -1;
    TImage* FTImage = nullptr;
    QMetaObject::Connection FTImageGone;
    TColor FBackground = clBlack;
    TIOPreviewsParams FPreviewsParams = 0;
    bool FSimplifiedParamsDialogs = true;
    bool FBackgroundChangeAllowed = false;  // nothing sets it
    bool FStreamHeaders = false;
    TFont FPreviewFont;
    bool FAutoAdjustDPI = false;
    bool FFilteredAdjustDPI = false;
    TIEDitherMethod FDefaultDitherMethod = ieThreshold;
    std::atomic<bool> FAborting{false};
    std::atomic<bool> FAsyncMode{false};
    // Last: the parameters record asks the component for its bitmap and view
    // while it is being built.
    std::unique_ptr<TIOParamsVals> FParams;
    std::unique_ptr<TIETWainParams> FTWainParams;
    void* FAcquireSession = nullptr;
    std::shared_ptr<TIEWia> FWIAParams;
    // The AVI files open for reading and writing, and the media file with
    // its frame delay (hundredths of a second), position step and unit.
    std::unique_ptr<TMediaFile> FAviReader;
    std::unique_ptr<TMediaWriter> FAviWriter;
    std::unique_ptr<TMediaFile> FMediaFile;
    double FMediaFrameDelay = 0;
    int64_t FMediaPosStep = 1;
    bool FMediaByTime = false;
    // The open PostScript and PDF documents.
    std::unique_ptr<TIEPSContext> FPSContext;
    std::unique_ptr<TSafeFileStream> FPSStream;
    std::unique_ptr<TIEPDFContext> FPDFContext;
    std::unique_ptr<TSafeFileStream> FPDFStream;
};

// The square-pixel rule as a free function: a new bitmap owned by the caller,
// or Source itself when there is nothing to do.
TIEBitmap* IEAdjustDPI(TIEBitmap* Source, TIOParamsVals& Params, bool Filtered);

// The 12-byte header that precedes an encoded image in a stream when
// StreamHeaders is set: a tag of up to five characters padded with zero
// bytes, three zero bytes, the length of the image that follows as a
// little-endian int32.
// Reads one; false when fewer than 12 bytes are left (the position then
// stays). Tag ends at its first zero byte.
bool IEReadStreamHeader(TStream& Stream, std::string& Tag, int32_t& Length);
// Writes 12 zero bytes for a header and answers where they start.
int64_t IEReserveStreamHeader(TStream& Stream);
// Fills a reserved header with Tag and the bytes written after it, then goes
// back to where the stream was.
void IEFillStreamHeader(TStream& Stream, int64_t HeaderPos, const std::string& Tag);

// The frames of a video whose graph reports the duration D in 100-nanosecond
// units, the duration F in frames (equal to D when it cannot count frames)
// and A units a frame: the frame count (0 when it cannot be known: D, A or
// the count 0), the position step a frame (A when positions are times, else
// 1), and the delay a frame in hundredths of a second.
struct TIEMediaFrames {
    int64_t Count = 0;
    int64_t PosStep = 1;
    bool ByTime = false;
    double Delay = 0;
};
TIEMediaFrames IEMediaFrames(int64_t D, int64_t F, int64_t A);
// The compressor chooser of IEIODialogs: "DIB " when none is installed.
std::string IEAVISelectCodec();

// Makes every TVivezUzView create its TVivezUzIO on first use (IEIOInitialize
// calls it); until then a view has none.
void IEInstallViewIO();
extern bool IEViewIOInstalled;
