// The image open and save dialogs: Qt file dialogs (never the desktop's own,
// so that the preview panel can sit in their layout) with a filter built from
// the format registry, a preview of the selected file (iefiledlg_panel.cpp)
// and, for saving, the format's save-parameters dialog behind an Advanced
// button. The input/output component's ExecuteOpenDialog and
// ExecuteSaveDialog run them through the hook this area installs.
#pragma once

#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/iewords.h"
#include "imaging/io/vivezuzio_registry.h"
#include "imaging/view/vivezuzview.h"
#include "platform/gui/Component.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QWidget;
class TIOParamsVals;
class TVivezUzIO;
class TVivezUzMIO;
class TVivezUzMView;

// --- the filter text "description|patterns|description|patterns" ---

// The filter of an open (Save false) or save dialog from the registry, in
// Language; ExtendedFilters ("description|patterns|...") is added as given.
std::string IEBuildStrFilter(bool Save, const std::string& ExtendedFilters, TMsgLanguage Language);
// The 1-based entry whose text holds the name's extension (lower case); 1
// when none does.
int32_t IEFileName2FilterIndex(const std::string& Filter, const std::string& FileName);
// The patterns of the 1-based entry ("*.jpg;*.jpeg"); "" outside the list.
std::string IEFilterPatterns(const std::string& Filter, int32_t Index);
// The filter as Qt's list, one "description (*.a *.b)" per entry; a
// description that already ends with its patterns in brackets loses them.
QStringList IEFilterToQt(const std::string& Filter);
// FileName with the first extension of Patterns (".png" of "*.png;*.x")
// appended when the name part has no extension.
std::string IEAppendFilterExt(const std::string& FileName, const std::string& Patterns);
// Name's part up to its first "." with the first extension of Patterns.
std::string IEReplaceFilterExt(const std::string& Name, const std::string& Patterns);
// A folder without its trailing "/", except the root itself.
std::string IEInitialDirOf(const std::string& Dir);

// --- the preview panel's texts ---
struct TIEPreviewTexts {
    std::string Size;     // PicLabel1: "640 x 480 pixel , 2 frames"
    std::string Colors;   // PicLabel2: "16777216 Colors (24 bit)"
    std::string Dpi;      // PicLabel3: "72 x 72 dpi"
    std::string FileMem;  // InfoLabel2: "File: 3 KB   Mem: 900 KB"
    std::string Type;     // InfoLabel1: the format's description
};
// "n KB" from 1024 bytes on, "n byte" below.
std::string IEPreviewBytesText(int64_t Bytes);
TIEPreviewTexts IEPreviewTexts(const TIOParamsVals& Params, int64_t FileSize, int32_t FrameCount,
                               TMsgLanguage Language);

// Process-wide looks of the previews, set by a host before making dialogs.
extern TIEBackgroundStyle iegPreviewImageBackgroundStyle;
extern TColor iegPreviewImageBackgroundColor;

// The platform's open-file options, in their order.
enum TOpenOption {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofShowHelp,
    ofNoValidate,
    ofAllowMultiSelect,
    ofExtensionDifferent,
    ofPathMustExist,
    ofFileMustExist,
    ofCreatePrompt,
    ofShareAware,
    ofNoReadOnlyReturn,
    ofNoTestFileCreate,
    ofNoNetworkButton,
    ofNoLongNames,
    ofOldStyleDialog,
    ofNoDereferenceLinks,
    ofEnableIncludeNotify,
    ofEnableSizing,
    ofDontAddToRecent,
    ofForceShowHidden,
};
using TOpenOptions = uint32_t;
constexpr TOpenOptions IEOpenBit(TOpenOption o)
{
    return 1u << o;
}

enum TIEDBorderStyle { iepsDefault, iepsCropped, iepsCropShadow };
enum TIESaveDlgOptItem { sdShowPreview, sdShowAdvanced };
using TIESaveDlgOpt = uint8_t;
constexpr TIESaveDlgOpt IESaveBit(TIESaveDlgOptItem o)
{
    return static_cast<TIESaveDlgOpt>(1u << o);
}

class TIECommonDialog : public TComponent {
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(TObject* Sender)>;
    explicit TIECommonDialog(QObject* AOwner = nullptr);
    ~TIECommonDialog() override;

    bool Ctl3D = true;
    int32_t HelpContext = 0;
    TMsgLanguage MsgLanguage = msSystem;
    bool ShowPlacesBar = true;
    bool ExtendedDialog = true;
    TNotifyEvent OnClose;
    TNotifyEvent OnShow;

    // The running Qt dialog, nullptr outside Execute.
    QFileDialog* Dialog() const { return FDialog; }

protected:
    virtual void DoShow();
    virtual void DoClose();

    QFileDialog* FDialog = nullptr;
};

class TOpenVivezUzDialog : public TIECommonDialog {
    Q_OBJECT

public:
    using TCanCloseEvent = std::function<void(TObject* Sender, bool& CanClose)>;
    explicit TOpenVivezUzDialog(QObject* AOwner = nullptr);
    ~TOpenVivezUzDialog() override;

    virtual bool Execute();

    std::string DefaultExt;
    std::string FileName;  // see GetFileName while the dialog runs
    std::string Filter;
    int32_t FilterIndex = 1;
    TOpenOptions Options = IEOpenBit(ofHideReadOnly);
    std::string Title;
    TCanCloseEvent OnCanClose;
    TNotifyEvent OnFolderChange;
    TNotifyEvent OnSelectionChange;
    TNotifyEvent OnTypeChange;
    bool AutoSetFilter = true;
    bool AutoAdjustDPI = false;
    bool FilteredAdjustDPI = false;
    bool ShowAllFrames = true;
    std::vector<std::string> Files;
    std::string ExtendedFilters;
    int32_t SelectedFrameIndex = 0;

    const std::string& InitialDir() const { return FInitialDir; }
    void SetInitialDir(const std::string& Value) { FInitialDir = IEInitialDirOf(Value); }
    bool AlwaysAnimate() const { return FAlwaysAnimate; }
    // True also sets ShowAllFrames.
    void SetAlwaysAnimate(bool Value);
    TIEDBorderStyle PreviewBorderStyle() const { return FPreviewBorderStyle; }
    void SetPreviewBorderStyle(TIEDBorderStyle Value);
    TResampleFilter ZoomFilter() const { return FZoomFilter; }
    void SetZoomFilter(TResampleFilter Value);

    // The path selected in the running dialog, else FileName.
    std::string GetFileName() const;
    // The filter chosen in the running dialog, else FilterIndex.
    int32_t GetFilterIndex() const;
    int32_t FileName2FilterIndex(const std::string& Name) const { return IEFileName2FilterIndex(Filter, Name); }
    virtual std::string BuildStrFilter() const { return IEBuildStrFilter(false, ExtendedFilters, MsgLanguage); }

    // --- the preview panel (iefiledlg_panel.cpp) ---
    void DoSelectionChange();
    void ShowIOParams(const TIOParamsVals* Params);
    void SetZoom();
    void PlayClick();
    void PreviewClick();
    void DoCheckPreview();
    void OnMViewSelect(TObject* Sender, int32_t Index);
    void DoAllDisplayed(TObject* Sender);
    void VivezUzIOProgress(TObject* Sender, int Percent);
    void SetLang();
    // The panel's controls while the dialog runs (named as their objects).
    QWidget* InfoPanel = nullptr;
    QLabel* InfoLabel1 = nullptr;
    QLabel* InfoLabel2 = nullptr;
    QPushButton* AdvancedButton = nullptr;
    QCheckBox* PreviewCheck = nullptr;
    QWidget* PicturePanel = nullptr;
    QLabel* PicLabel1 = nullptr;
    QLabel* PicLabel2 = nullptr;
    QLabel* PicLabel3 = nullptr;
    QComboBox* ZoomCombo = nullptr;
    QToolButton* PreviewButton = nullptr;
    QToolButton* PlayButton = nullptr;
    TVivezUzView* VivezUzView = nullptr;
    TVivezUzMView* VivezUzMView = nullptr;
    QProgressBar* ProgressBar = nullptr;
    // The preview window of PreviewClick while it is open.
    QWidget* PreviewForm() const { return FPreviewForm; }

protected:
    // Runs the Qt dialog in Mode (open or save); true when a file was chosen.
    bool DoExecute(bool Save);
    void DoShow() override;
    void DoClose() override;
    virtual void DoFolderChange();
    virtual void DoTypeChange();
    virtual bool DoCanClose();
    void GetFileNames();
    // Builds the panel's controls into the running dialog.
    void CreatePanel(bool Save);
    void ClearPanel();
    void ApplyBorderStyle();

    bool FPreviewEnabled = true;
    bool FSave = false;
    bool FInSelChange = false;
    int64_t FFileSize = 0;
    int32_t FFrames = 0;
    std::string FSelected;  // the last selected path
    std::string FFilterPattern;
    int32_t FLastFilterIndex = 1;

private:
    std::string FInitialDir;
    bool FAlwaysAnimate = false;
    TIEDBorderStyle FPreviewBorderStyle = iepsDefault;
    bool FBorderStyleSet = false;
    TResampleFilter FZoomFilter = rfFastLinear;
    QWidget* FPreviewForm = nullptr;
};

class TSaveVivezUzDialog : public TOpenVivezUzDialog {
    Q_OBJECT

public:
    explicit TSaveVivezUzDialog(QObject* AOwner = nullptr);
    ~TSaveVivezUzDialog() override;

    bool Execute() override;
    std::string BuildStrFilter() const override { return IEBuildStrFilter(true, ExtendedFilters, MsgLanguage); }

    TIESaveDlgOpt ExOptions = IESaveBit(sdShowPreview) | IESaveBit(sdShowAdvanced);
    // A TVivezUzIO, TVivezUzMIO, TVivezUzMView or TVivezUzView; anything
    // else is ignored. Forgotten when that object goes.
    QObject* AttachedVivezUzIO() const { return FAttached.data(); }
    void SetAttachedVivezUzIO(QObject* Value);

    // The save-parameters pages and format of the current name, else of
    // DefaultExt, else of the selected filter.
    TPreviewParams GetAdvancedType(int32_t& FileType) const;
    void EnableDisableAdvanced();
    void DoAdvanced();

protected:
    void DoShow() override;
    void DoTypeChange() override;

private:
    // The parameters record the dialog works on, or nullptr (and Empty set
    // when a multi-image component holds no frame).
    TIOParamsVals* AttachedParams(bool& Empty) const;
    TVivezUzIO* AttachedIO() const;
    TVivezUzMIO* AttachedMIO() const;

    QPointer<QObject> FAttached;
    std::unique_ptr<TIOParamsVals> FSavedParams;
    QTimer* FWatchTimer = nullptr;
};
