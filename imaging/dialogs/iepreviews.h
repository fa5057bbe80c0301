// TfPreviews: the processing component's preview dialog. A source view
// shows a copy of the selection at full resolution, a result view the
// visible part of it with the active page's effect; "<<" commits the effect
// to the source copy so that effects chain, OK applies the page at full
// resolution. The component's DoPreviews shows it through IEProcDialogs().
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "imaging/core/iewords.h"
#include "imaging/proc/ieipdialogparams.h"
#include "imaging/proc/iepreviewops.h"

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QWidget;
class THistogramBox;
class THSVBox;
class TRulerBox;
class TIEBitmap;
class TIEFtImage;
class TVivezUzProc;
class TVivezUzView;

class TfPreviews : public QDialog {
    Q_OBJECT

public:
    TfPreviews(TVivezUzProc& Owner, TPreviewEffects Effects, TIEBitmap& Source, QWidget* Parent = nullptr);
    ~TfPreviews() override;

    void SetLanguage(TMsgLanguage Language);
    // Fills the active page from the dialog parameters the first time it is
    // shown (all: forget which pages were filled).
    void ResetParameters(bool All);
    // The active page's effect over the whole bitmap of View.
    void applyAct(TVivezUzView* View);
    // Rebuilds the preview from the visible part of the source view.
    void CopyOrg();
    // "<<": the page's effect into the source copy at full resolution.
    void CopyModToOrg();
    void UpdatePreviewZoom();
    // Restores the plain preview and applies the page again.
    void UpdatePreview();
    // Writes the pages filled during this showing back to the parameters.
    void GetIPParams();
    // The kernel into the user filter's edits.
    void LoadFilt();
    // Loads a filter file as "&Load" does; a file that gives no kernel
    // leaves the current one. Empty when loaded, else why not.
    std::string LoadFilterFile(const std::string& FileName);
    void DrawGammaGraph(double Gamma);

    // The page showing `Effect` and the effect of the active page.
    QWidget* Page(TPreviewEffect Effect) const;
    TPreviewEffect ActiveEffect() const;
    void SetActiveEffect(TPreviewEffect Effect);
    // The accumulated undo caption.
    const std::string& Caption() const { return FCaption; }
    bool LockPreviewResult() const { return FLockPreview; }
    // The Fourier page's transform of the reduced source (null before it).
    const TIEFtImage* FourierImage() const { return FFt.get(); }
    // The preview before the page's effect (null before the first build).
    TIEBitmap* PlainPreview() const { return FPlain.get(); }

    // The current values of every page.
    TIPDialogParams Values;
    TIEPreviewExtras Extras;

    TVivezUzView* VivezUz1 = nullptr;  // source
    TVivezUzView* VivezUz2 = nullptr;  // result
    TVivezUzView* SpectrumView = nullptr;
    QProgressBar* FftProgress = nullptr;  // the spectrum view's progress
    TVivezUzView* GammaGraph = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* PreviewButton = nullptr;
    QPushButton* CopyButton = nullptr;
    QCheckBox* LockPreview = nullptr;
    QPushButton* EqualizeButton = nullptr;
    QListWidget* Presets = nullptr;
    THistogramBox* HistogramBox = nullptr;
    THSVBox* BaseColorBox = nullptr;  // HSV page
    THSVBox* NewColorBox = nullptr;
    THSVBox* LightColorBox = nullptr;  // bump map page
    // The equalization page's channels: red, green, blue, gray.
    QCheckBox* EqualizeChannels[4] = {};
    // Under the histogram's plot: the threshold's low and high limits and
    // the equalization's range, each as a ruler of two grips over 0 .. 255.
    TRulerBox* ThresholdRuler = nullptr;
    TRulerBox* EqualizeRuler = nullptr;

    // The value controls of a page, by the record's key.
    QWidget* Control(TPreviewEffect Effect, const std::string& Key) const;

    // A click in the result view at (X, Y) of its client area: on the HSV
    // page the base colour takes that pixel, on the bump map and lens pages
    // the light or lens moves there.
    void ResultClick(int32_t X, int32_t Y);

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TPageState {
        QWidget* Widget = nullptr;
        QGridLayout* Grid = nullptr;  // where the page's controls go
        bool Loaded = false;
        std::vector<std::function<void()>> Refresh;  // values into the controls
        std::vector<std::pair<std::string, QWidget*>> Controls;
    };

    void BuildForm();
    QWidget* NewPage(TPreviewEffect Effect, const char* Caption);
    // A page whose controls sit in one frame titled by the word.
    QWidget* NewPage(TPreviewEffect Effect, const char* Caption, TMsgLanguageWords Frame);
    // A frame whose title SetLanguage fills with the word between spaces.
    QGroupBox* NewFrame(TMsgLanguageWords Word);
    // An integer field with a track bar (and edit), or an edit with up-down.
    void AddSlider(TPreviewEffect Effect, const std::string& Key, const std::string& Label, int32_t Min, int32_t Max,
                   int32_t* Field);
    void AddSpin(TPreviewEffect Effect, const std::string& Key, const std::string& Label, int32_t Min, int32_t Max,
                 int32_t Step, int32_t* Field);
    void AddCheck(TPreviewEffect Effect, const std::string& Key, const std::string& Label, bool* Field);
    // A value changed: re-apply when locked.
    void ValueChanged();
    // A control's new value into its field, then ValueChanged; nothing while
    // the controls are being filled or when the value is the same.
    template <class T>
    void Store(T* Field, T Value)
    {
        if (!FReady || *Field == Value)
            return;
        *Field = Value;
        ValueChanged();
    }
    void PageChanged();
    void FillPage(TPreviewEffect Effect);
    void PrepareFourier();
    void FftClear();
    void HSVBoxChange();
    void UpdateHistogram();
    // Lines the rulers up with the histogram's plot.
    void AlignRulers();
    void OkClick();
    void SetControlsReady(bool Ready) { FReady = Ready; }

    TVivezUzProc& FOwner;
    TPreviewEffects FEffects;
    TIEBitmap& FSource;
    TPageState FPages[peSharpen + 1];
    std::string FCaption;
    bool FReady = false;
    bool FLockPreview = false;
    bool FFinal = false;
    std::unique_ptr<TIEFtImage> FFt;
    std::unique_ptr<TIEBitmap> FPlain;
    const TIEFtImage* FSpectrumOf = nullptr;  // what the spectrum view shows
    std::array<int32_t, 4> FSpectrumZone{};
    int32_t FFtRefSize = 0;
    // Labels and buttons with their word, prefix and suffix for SetLanguage.
    struct TWordText {
        QWidget* Widget;
        TMsgLanguageWords Word;
        const char* Suffix;
    };
    std::vector<TWordText> FTexts;
    std::vector<std::pair<QGroupBox*, TMsgLanguageWords>> FFrames;
    QLabel* FSourceLabel = nullptr;
    QLabel* FResultLabel = nullptr;
};
