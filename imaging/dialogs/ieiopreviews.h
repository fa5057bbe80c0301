// TfIOPreviews: the modal "Parameters preview" dialog. The user chooses how
// the image will be written in one of eight formats and sees the effect: the
// image is encoded with the chosen settings, the encoded size is shown beside
// the uncompressed size, and the second view shows the result. OK (or Apply)
// writes the choices and the file type of the page in use into the caller's
// parameters record; the dialog never writes a file.
//
// Files: ieiopreviews.cpp (form, captions, activation, reading, showing and
// writing back the values, change handlers), ieiopreviews_run.cpp (the live
// preview and the component's hook).
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "imaging/core/iedefs.h"
#include "imaging/core/ieutils_types.h"
#include "imaging/core/iewords.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio_registry.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QTabWidget;
class TVivezUz;
class TVivezUzIO;

// The TIFF compression list offers LZW only while the process-wide LZW
// encoder is set, which shifts the later entries; the list position of a
// compression and back.
int32_t IETIFFCompressionToIndex(TIOTIFFCompression Compression, bool LZW);
TIOTIFFCompression IETIFFIndexToCompression(int32_t Index, bool LZW);

// The heights the creator gives the simplified dialog at Ppi pixels per inch
// (122 and 360 at 96).
struct TIEPreviewsSimplifiedSizes {
    int32_t PageControlHeight;
    int32_t FormHeight;
};
TIEPreviewsSimplifiedSizes IEPreviewsSimplifiedSizes(double Ppi);

// The values being edited, one for each parameter the pages show, and the
// sample layouts and colour choices as list positions.
struct TIEPreviewsValues {
    int32_t JPEG_QUALITY = 80;
    TIOJPEGColorspace JPEG_COLORSPACE = ioJPEG_YCbCr;
    TIOJPEGDctMethod JPEG_DCTMETHOD = ioJPEG_ISLOW;
    bool JPEG_OPTIMALHUFFMAN = false;
    int32_t JPEG_SMOOTH = 0;
    bool JPEG_PROGRESSIVE = false;
    double J2000_RATE = 1.0;
    TIOJ2000ColorSpace J2000_COLORSPACE = ioJ2000_RGB;
    TIOTIFFCompression TIFF_COMPRESSION = ioTIFF_UNCOMPRESSED;
    int32_t TIFF_IMAGEINDEX = 0;
    TIOTIFFPhotometInterpret TIFF_PHOTOMETINTEPRET = ioTIFF_RGB;
    int32_t TIFF_XPOS = 0;
    int32_t TIFF_YPOS = 0;
    std::string TIFF_DOCUMENTNAME;
    std::string TIFF_IMAGEDESCRIPTION;
    std::string TIFF_PAGENAME;
    int32_t TIFF_PAGENUMBER = -1;
    int32_t TIFF_PAGECOUNT = -1;
    TTIFFLZWDecompFunc TIFF_LZWDECOMP = nullptr;
    TTIFFLZWCompFunc TIFF_LZWCOMP = nullptr;
    int32_t TIFF_SAMPLESPERPIXEL = 3;
    int32_t TIFF_BITSPERSAMPLE = 8;
    int32_t GIF_IMAGEINDEX = 0;
    int32_t GIF_XPOS = 0;
    int32_t GIF_YPOS = 0;
    int32_t GIF_DELAYTIME = 0;
    bool GIF_TRANSPARENT = false;
    TRGB GIF_TRANSPCOLOR{0, 0, 0};
    bool GIF_INTERLACED = false;
    TRGB GIF_BACKGROUND{0, 0, 0};
    int32_t GIF_BITS = 8;  // 1..8
    TIOBMPCompression BMP_COMPRESSION = ioBMP_UNCOMPRESSED;
    int32_t BMP_COLORS = 3;  // "B/W", "16", "256", "16M", "16M (32bit)"
    TIOPCXCompression PCX_COMPRESSION = ioPCX_RLE;
    int32_t PCX_COLORS = 3;  // "B/W", "16", "256", "16M"
    bool PNG_INTERLACED = false;
    TRGB PNG_BACKGROUND{0, 0, 0};
    TIOPNGFilter PNG_FILTER = ioPNG_FILTER_NONE;
    int32_t PNG_COMPRESSION = 5;
    int32_t PNG_COLORS = 2;  // "B/W", "256", "16M"
    TRGB TGA_BACKGROUND{0, 0, 0};
    bool TGA_COMPRESSED = true;
    std::string TGA_IMAGENAME;
    std::string TGA_DESCRIPTOR;
    int32_t TGA_COLORS = 2;  // "B/W", "256", "16M"
};

class TfIOPreviews : public QDialog {
    Q_OBJECT

public:
    // The pages, in the order of the page control.
    enum TPage {
        pgJPEG1,
        pgJPEG2,
        pgTIFF1,
        pgTIFF2,
        pgGIF1,
        pgGIF2,
        pgBMP1,
        pgPCX1,
        pgPNG1,
        pgTGA1,
        pgJ20001,
        pgCount
    };

    explicit TfIOPreviews(QWidget* Parent = nullptr);
    ~TfIOPreviews() override;

    // Stores the pages to offer, with ppAUTO adding the page of EditedParams'
    // FILETYPE; false when nothing is left to show.
    bool SetPreviewParams(TPreviewParams Pages);
    void SetLanguage(TMsgLanguage Language);
    // What showing the form runs: picks the pages and the active one, reads
    // and shows the values, then runs the preview.
    void FormActivate();
    // Encodes the source with the edited values and shows the result.
    void DoPreview();
    // OK without closing: the edited values of the active page and its file
    // type go into EditedParams.
    void ApplyAct();

    TPage ActivePage() const;
    void SetActivePage(TPage Page);
    bool PageVisible(TPage Page) const;

    TIOParamsVals* EditedParams = nullptr;  // the caller's, not owned
    TPreviewParams ShownPages = 0;
    bool Simplified = false;
    bool DefaultLockPreview = false;
    TIEDitherMethod DialogDitherMethod = ieThreshold;
    bool ControlsReady = false;
    bool Activated = false;
    std::string CancelCaption = "&Cancel";
    int32_t ProgressPhases = 1;
    int32_t ProgressOffset = 0;
    TIEPreviewsValues Values;

    // The form's controls, named as the form always named them.
    QPushButton *Button1, *Button2, *Button3, *Button4;
    QCheckBox* chkLockPreview;
    QWidget* Panel2;
    QLabel *Label1, *Label2;
    TVivezUz *VivezUz1, *VivezUz2;
    QProgressBar* ProgressBar1;
    QTabWidget* PageControl1;
    QWidget* Sheets[pgCount];
    QLabel* OriginalSize[pgCount];    // the values under "Original size:"
    QLabel* CompressedSize[pgCount];  // the values under "Compressed size:"
    // JPEG
    QLineEdit *Edit22, *Edit23, *Edit16;
    QSlider *TrackBar13, *TrackBar2;
    QComboBox *ComboBox1, *ComboBox13;
    QCheckBox *CheckBox2, *CheckBox3;
    // TIFF
    QComboBox *ComboBox2, *ComboBox3, *ComboBox4, *ComboBox16, *ComboBox17;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8;
    // GIF
    QLineEdit *Edit9, *Edit10, *Edit11, *Edit12;
    QComboBox *ComboBox5, *ComboBox18;
    QCheckBox *CheckBox4, *CheckBox5;
    QLabel* Label34;
    QFrame *Panel3, *Panel4;
    // BMP, PCX
    QComboBox *ComboBox6, *ComboBox7, *ComboBox8, *ComboBox9;
    // PNG
    QComboBox *ComboBox10, *ComboBox11, *ComboBox12;
    QCheckBox* CheckBox6;
    QLabel* Label54;
    QFrame* Panel1;
    QWidget* GroupBox3;
    // TGA
    QComboBox* ComboBox14;
    QCheckBox* CheckBox1;
    QLineEdit *Edit13, *Edit14;
    QLabel *Label63, *Label64, *Label65;
    QFrame* Panel5;
    // JPEG 2000
    QLineEdit* Edit15;
    QSlider* TrackBar1;
    QComboBox* ComboBox15;
    QLabel* Label71;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void BuildForm();
    void ReadParameters();
    void ShowParameters();
    void ShowSourceSize();
    void FillTIFFCompressions();
    bool LZWOffered() const;
    void PageChanged();
    void Changed(bool Preview);
    void PreviewIfLocked();
    // Runs Body with the change handlers quiet.
    template <typename F> void Quietly(F Body);

    // Change handlers, one per group of controls.
    void JPEGTrackChange();
    void JPEGEditChange();
    void JPEG2Change(bool FromEdit);
    void J2000TrackChange();
    void J2000EditChange();
    void TIFFChange(QObject* Sender);
    void TIFF2Change(QObject* Sender);
    void GIFChange(QObject* Sender);
    void BMPPCXChange();
    void PNGChange();
    void TGAChange();
    void PickPanelColour(QFrame* Panel);

    // The result's colour map for the palette dialog (COLORMAP of the
    // result's parameters), nullptr when it has none.
    const TRGB* ResultColorMap(int32_t& Count);

    int32_t FEditSource = 0;  // the edit being typed in, so handlers do not rewrite it
    bool FLZW = false;
};

// The six JPEG values into Params.
void IEPreviewsPutJPEG(const TIEPreviewsValues& Values, TIOParamsVals& Params);
// The sample layout that the colour choice of the BMP, PCX, PNG or TGA page
// stands for, into Params.
void IEPreviewsPutLayout(TfIOPreviews::TPage Page, const TIEPreviewsValues& Values, TIOParamsVals& Params);
