/*
 * Runs an image-processing preview dialog with one tab per effect. Each tab's controls write into
 * Values, a working copy of the owner's parameter record, through per-page Refresh closures that
 * push values back into the controls. The source view holds a copy of the image. The result view
 * shows the visible part of that copy at display size; FPlain keeps this unprocessed copy so each
 * preview restores it and applies the effect again. FReady gates the control handlers while pages
 * are filled. On OK the effect runs on the full-size copy, the loaded pages go back to the owner,
 * and the source is replaced.
 */
#include "imaging/dialogs/iepreviews.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/pixel/vivezuzproc_convert.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_filters.h"
#include "imaging/proc/vivezuzproc_ftimage.h"
#include "imaging/view/iehistogrambox.h"
#include "imaging/view/iehsvbox.h"
#include "imaging/view/ierulerbox.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Exceptions.h"
#include "platform/base/NumberText.h"
#include "platform/gui/GraphicsQt.h"

namespace {

// One tab, holding the effect it edits and its untranslated caption, used for tooltips and for tab
// visibility at show time.
struct TPageDef {
    TPreviewEffect Effect;
    const char* Caption;
};
// The page control's order.
const TPageDef kPages[] = {
    {peContrast, "Contrast"}, {peHSV, "HSV"},           {peHSL, "HSL"},     {peRGB, "RGB"},
    {peUserFilt, "User filter"}, {peEqualize, "Equalization"}, {peBumpMap, "Bump map"}, {peLens, "Lens"},
    {peWave, "Wave"},         {peMorph, "Morph filters"}, {peRotate, "Rotate"}, {peFFT, "FFT"},
    {peGamma, "Gamma Correction"}, {peSharpen, "Sharpen"},
};

// Pages whose values refer to the whole source: no zoom there.
bool WholeImagePage(TPreviewEffect e)
{
    // On these pages the source view can only scroll and is fitted to its box (see
    // UpdatePreviewZoom), because their values are in whole-image coordinates.
    return e == peBumpMap || e == peLens || e == peWave || e == peRotate || e == peFFT;
}

// The fields each page owns in the parameters record.
void CopyPage(TIPDialogParams& d, const TIPDialogParams& s, TPreviewEffect e)
{
    // Copies only page e's fields from s to d, so other pages stay untouched; peAll copies
    // nothing. FillPage uses it from the owner's record into Values, and GetIPParams uses it back.
    switch (e) {
    case peAll: break;
    case peContrast: d.CONTRAST_CONTRAST = s.CONTRAST_CONTRAST, d.CONTRAST_BRIGHTNESS = s.CONTRAST_BRIGHTNESS; break;
    case peHSV: d.HSV_H = s.HSV_H, d.HSV_S = s.HSV_S, d.HSV_V = s.HSV_V; break;
    case peHSL: d.HSL_H = s.HSL_H, d.HSL_S = s.HSL_S, d.HSL_L = s.HSL_L; break;
    case peRGB: d.RGB_R = s.RGB_R, d.RGB_G = s.RGB_G, d.RGB_B = s.RGB_B; break;
    case peUserFilt: d.USERFILTER = s.USERFILTER; break;
    case peEqualize:
        d.EQUALIZATION_THRESHOLDDOWN = s.EQUALIZATION_THRESHOLDDOWN;
        d.EQUALIZATION_THRESHOLDUP = s.EQUALIZATION_THRESHOLDUP;
        d.EQUALIZATION_EQDOWN = s.EQUALIZATION_EQDOWN;
        d.EQUALIZATION_EQUP = s.EQUALIZATION_EQUP;
        break;
    case peBumpMap:
        d.BUMPMAP_LEFT = s.BUMPMAP_LEFT, d.BUMPMAP_TOP = s.BUMPMAP_TOP;
        d.BUMPMAP_WIDTH = s.BUMPMAP_WIDTH, d.BUMPMAP_HEIGHT = s.BUMPMAP_HEIGHT;
        d.BUMPMAP_COL = s.BUMPMAP_COL, d.BUMPMAP_SRC = s.BUMPMAP_SRC;
        break;
    case peLens:
        d.LENS_LEFT = s.LENS_LEFT, d.LENS_TOP = s.LENS_TOP, d.LENS_WIDTH = s.LENS_WIDTH;
        d.LENS_HEIGHT = s.LENS_HEIGHT, d.LENS_REF = s.LENS_REF;
        break;
    case peWave:
        d.WAVE_AMPLITUDE = s.WAVE_AMPLITUDE, d.WAVE_WAVELENGTH = s.WAVE_WAVELENGTH;
        d.WAVE_PHASE = s.WAVE_PHASE, d.WAVE_REFLECT = s.WAVE_REFLECT;
        break;
    case peMorph: d.MORPH_FILTER = s.MORPH_FILTER, d.MORPH_WINSIZE = s.MORPH_WINSIZE; break;
    case peRotate: d.ROTATE_ANGLE = s.ROTATE_ANGLE; break;
    case peFFT:
        d.FFT_LEFT = s.FFT_LEFT, d.FFT_TOP = s.FFT_TOP, d.FFT_RIGHT = s.FFT_RIGHT, d.FFT_BOTTOM = s.FFT_BOTTOM;
        d.FFT_GRAYSCALE = s.FFT_GRAYSCALE;
        break;
    case peGamma: d.GAMMACORRECTION_VALUE = s.GAMMACORRECTION_VALUE; break;
    case peSharpen: d.SHARPEN_SHARPEN = s.SHARPEN_SHARPEN, d.SHARPEN_SIZE = s.SHARPEN_SIZE; break;
    }
}

// Short conversion used for every std::string shown in a widget.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The page texts before translation and the words that translate them.
struct TWordDef {
    // The exact English text a label or button has after BuildForm; a widget is remembered only
    // when its whole text matches.
    const char* Text;
    TMsgLanguageWords Word;
    // Appended to the translation. For example, "Hue (H):" becomes the IEMSG_HUE word followed by
    // " (H):".
    const char* Suffix;
};
// "Red" and "Red (R):", like "Window size" and "Window size:", are separate entries because
// matching compares whole texts.
const TWordDef kWords[] = {
    {"Contrast", IEMSG_CONTRAST, ""},
    {"Brightness:", IEMSG_BRIGHTNESS, ":"},
    {"Hue (H):", IEMSG_HUE, " (H):"},
    {"Saturation (S):", IEMSG_SATURATION, " (S):"},
    {"Value (V):", IEMSG_VALUE, " (V):"},
    {"Luminosity (L):", IEMSG_LUMINOSITY, " (L):"},
    {"Base color:", IEMSG_BASECOLOR, ":"},
    {"New color:", IEMSG_NEWCOLOR, ":"},
    {"Red (R):", IEMSG_RED, " (R):"},
    {"Green (G):", IEMSG_GREEN, " (G):"},
    {"Blue (B):", IEMSG_BLUE, " (B):"},
    {"Divisor", IEMSG_DIVISOR, ""},
    {"&Load", IEMSG_LOAD, ""},
    {"&Save", IEMSG_SAVE, ""},
    {"Threshold", IEMSG_THRESHOLD, ""},
    {"Equalization", IEMSG_EQUALIZATION, ""},
    {"Equalize", IEMSG_EQUALIZE, ""},
    {"Red", IEMSG_RED, ""},
    {"Green", IEMSG_GREEN, ""},
    {"Blue", IEMSG_BLUE, ""},
    {"Gray", IEMSG_GRAY, ""},
    {"Left:", IEMSG_LEFT, ":"},
    {"Top:", IEMSG_TOP, ":"},
    {"Width:", IEMSG_WIDTH, ":"},
    {"Height:", IEMSG_HEIGHT, ":"},
    {"Color:", IEMSG_COLOR, ":"},
    {"Source image quantity (%):", IEMSG_SOURCEIMAGEQUANTITY, " (%):"},
    {"Refraction:", IEMSG_REFRACTION, ":"},
    {"Amplitude", IEMSG_AMPLITUDE, ""},
    {"Wave length", IEMSG_WAVELENGTH, ""},
    {"Phase", IEMSG_PHASE, ""},
    {"Reflective", IEMSG_REFLECTIVE, ""},
    {"Filter:", IEMSG_FILTER, ":"},
    {"Window size:", IEMSG_WINDOWSIZE, ":"},
    {"Window size", IEMSG_WINDOWSIZE, ""},
    {"Rotate:", IEMSG_ROTATE, ":"},
    {"Horizontally", IEMSG_FLIPHOR, ""},
    {"Vertically", IEMSG_FLIPVER, ""},
    {"Clear", IEMSG_CLEAR, ""},
    {"Reset", IEMSG_RESET, ""},
    {"Gray scale", IEMSG_GRAYSCALE, ""},
    {"Gamma correction", IEMSG_GAMMACORRECTION, ""},
};

}  // namespace

TfPreviews::TfPreviews(TVivezUzProc& Owner, TPreviewEffects Effects, TIEBitmap& Source, QWidget* Parent)
    : QDialog(Parent), FOwner(Owner), FEffects(Effects), FSource(Source)
{
    setObjectName("fPreviews");
    BuildForm();
    // The check box default is the prppDefaultLockPreview bit of the owner's PreviewsParams. It is
    // applied to the check box in showEvent and written back by the registrar after OK.
    FLockPreview = (Owner.PreviewsParams >> prppDefaultLockPreview) & 1;
    SetLanguage(Owner.MsgLanguage);
    setFont(TFontToQFont(Owner.PreviewFont));
    // Values is a working copy. The owner's record changes only through GetIPParams when OK is
    // clicked.
    Values = Owner.IPDialogParams;
    Extras.Background = Owner.Background();
    VivezUz1->SetBackGround(Owner.Background());
    VivezUz2->SetBackGround(Owner.Background());
    // The source view works on its own copy; Source is assigned the result only in OkClick.
    VivezUz1->GetIEBitmap()->Assign(&Source);
    VivezUz1->Update();
    VivezUz2->GetVivezUzProc()->SetAutoUndo(false);
}

TfPreviews::~TfPreviews() = default;

// Adds a tab with a margin-padded grid and records in FPages both the widget and the grid that
// later Add calls append rows to.
QWidget* TfPreviews::NewPage(TPreviewEffect Effect, const char* Caption)
{
    auto* page = new QWidget;
    page->setObjectName(Caption);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(4, 4, 4, 4);
    PageControl1->addTab(page, Caption);
    FPages[Effect].Widget = page;
    FPages[Effect].Grid = grid;
    return page;
}

// Later controls of this page go into the group box, because Grid is replaced by the box's grid.
// The box's title is translated through FFrames.
QWidget* TfPreviews::NewPage(TPreviewEffect Effect, const char* Caption, TMsgLanguageWords Frame)
{
    QWidget* page = NewPage(Effect, Caption);
    QGroupBox* box = NewFrame(Frame);
    FPages[Effect].Grid->addWidget(box, 0, 0);
    FPages[Effect].Grid = new QGridLayout(box);
    return page;
}

QGroupBox* TfPreviews::NewFrame(TMsgLanguageWords Word)
{
    auto* box = new QGroupBox;
    FFrames.emplace_back(box, Word);
    return box;
}

// Adds a row of label, slider and spin box sharing Min to Max, bound to *Field. The Key names the
// slider and, with "_EDIT", the spin box, and Control looks it up.
void TfPreviews::AddSlider(TPreviewEffect Effect, const std::string& Key, const std::string& Label, int32_t Min,
                           int32_t Max, int32_t* Field)
{
    auto* grid = FPages[Effect].Grid;
    const int row = grid->rowCount();
    auto* label = new QLabel(Q(Label));
    auto* slider = new QSlider(Qt::Horizontal);
    auto* edit = new QSpinBox;
    slider->setObjectName(Q(Key));
    edit->setObjectName(Q(Key + "_EDIT"));
    slider->setRange(Min, Max);
    edit->setRange(Min, Max);
    grid->addWidget(label, row, 0);
    grid->addWidget(slider, row, 1);
    grid->addWidget(edit, row, 2);
    // The slider drives the pair: it sets the spin box and stores. A spin box change only moves
    // the slider, whose signal then stores, so each user change is stored through one path.
    connect(slider, &QSlider::valueChanged, this, [this, edit, Field](int v) {
        edit->setValue(v);
        Store(Field, int32_t(v));
    });
    connect(edit, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    // Field to slider, then spin box from the slider's value, so both show the clamped value. For
    // example, a field of 150 on a range of -100 to 100 shows 100 in both.
    FPages[Effect].Refresh.push_back([slider, edit, Field] {
        slider->setValue(*Field);
        edit->setValue(slider->value());
    });
    FPages[Effect].Controls.emplace_back(Key, slider);
}

// Adds a label and spin box row with its own step. Each value change is stored into *Field.
void TfPreviews::AddSpin(TPreviewEffect Effect, const std::string& Key, const std::string& Label, int32_t Min,
                         int32_t Max, int32_t Step, int32_t* Field)
{
    auto* grid = FPages[Effect].Grid;
    const int row = grid->rowCount();
    auto* label = new QLabel(Q(Label));
    auto* edit = new QSpinBox;
    edit->setObjectName(Q(Key));
    edit->setRange(Min, Max);
    edit->setSingleStep(Step);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    connect(edit, &QSpinBox::valueChanged, this, [this, Field](int v) {
        Store(Field, int32_t(v));
    });
    FPages[Effect].Refresh.push_back([edit, Field] { edit->setValue(*Field); });
    FPages[Effect].Controls.emplace_back(Key, edit);
}

void TfPreviews::AddCheck(TPreviewEffect Effect, const std::string& Key, const std::string& Label, bool* Field)
{
    auto* grid = FPages[Effect].Grid;
    auto* box = new QCheckBox(Q(Label));
    box->setObjectName(Q(Key));
    // The check box spans all three grid columns, below the rows already added.
    grid->addWidget(box, grid->rowCount(), 0, 1, 3);
    connect(box, &QCheckBox::toggled, this, [this, Field](bool on) { Store(Field, on); });
    FPages[Effect].Refresh.push_back([box, Field] { box->setChecked(*Field); });
    FPages[Effect].Controls.emplace_back(Key, box);
}

// Returns the first control registered under Key on that page, or null. Callers cast it to the
// type they registered.
QWidget* TfPreviews::Control(TPreviewEffect Effect, const std::string& Key) const
{
    for (const auto& c : FPages[Effect].Controls)
        if (c.first == Key)
            return c.second;
    return nullptr;
}

// Builds every page whatever FEffects says; which tabs are visible is decided in showEvent. Labels
// use English texts that the remember pass at the end maps to translatable words.
void TfPreviews::BuildForm()
{
    setWindowTitle("Previews");
    setFixedSize(528, 394);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    auto* top = new QHBoxLayout;
    root->addLayout(top);
    // One column: a caption above a fixed 191 × 135 view, appended to the top row.
    auto viewColumn = [&](QLabel*& label, const char* text, TVivezUzView*& view) {
        auto* col = new QVBoxLayout;
        label = new QLabel(text);
        view = new TVivezUzView;
        view->setFixedSize(191, 135);
        col->addWidget(label);
        col->addWidget(view);
        top->addLayout(col);
    };
    viewColumn(FSourceLabel, "Source:", VivezUz1);
    VivezUz1->setObjectName("VivezUz1");
    VivezUz1->SetLegacyBitmap(false);
    CopyButton = new QPushButton("<<");
    CopyButton->setObjectName("CopyButton");
    CopyButton->setToolTip("Copy Result to Source");
    CopyButton->setFixedWidth(28);
    viewColumn(FResultLabel, "Result:", VivezUz2);
    // Placed at index 1, between the source column and the result column.
    top->insertWidget(1, CopyButton);
    VivezUz2->setObjectName("VivezUz2");
    VivezUz2->SetLegacyBitmap(false);
    auto* buttons = new QVBoxLayout;
    OkButton = new QPushButton("OK");
    OkButton->setDefault(true);
    CancelButton = new QPushButton("Cancel");
    PreviewButton = new QPushButton("&Preview");
    OkButton->setObjectName("OkButton");
    CancelButton->setObjectName("CancelButton");
    PreviewButton->setObjectName("PreviewButton");
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(PreviewButton);
    buttons->addStretch();
    top->addLayout(buttons);

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName("PageControl1");
    PageControl1->setUsesScrollButtons(true);
    root->addWidget(PageControl1, 1);
    LockPreview = new QCheckBox("Lock Preview");
    LockPreview->setObjectName("LockPreview");
    LockPreview->setToolTip("Automatically updates your preview with the changes you have selected");
    root->addWidget(LockPreview);

    TIPDialogParams& v = Values;
    NewPage(peContrast, "Contrast");
    AddSlider(peContrast, "CONTRAST_CONTRAST", "Contrast", -100, 100, &v.CONTRAST_CONTRAST);
    AddSlider(peContrast, "CONTRAST_BRIGHTNESS", "Brightness:", -100, 100, &v.CONTRAST_BRIGHTNESS);
    NewPage(peHSV, "HSV");
    AddSlider(peHSV, "HSV_H", "Hue (H):", -180, 180, &v.HSV_H);
    AddSlider(peHSV, "HSV_S", "Saturation (S):", -100, 100, &v.HSV_S);
    AddSlider(peHSV, "HSV_V", "Value (V):", -100, 100, &v.HSV_V);
    {
        auto* grid = FPages[peHSV].Grid;
        auto* boxes = new QHBoxLayout;
        grid->addLayout(boxes, grid->rowCount(), 0, 1, 3);
        // Two hue/saturation/value boxes. Changing either one recomputes the three HSV sliders as
        // the difference New minus Base in HSVBoxChange.
        for (THSVBox** box : {&BaseColorBox, &NewColorBox}) {
            auto* label = new QLabel(box == &BaseColorBox ? "Base color:" : "New color:");
            *box = new THSVBox;
            (*box)->setObjectName(box == &BaseColorBox ? "BaseColorBox" : "NewColorBox");
            (*box)->setFixedSize(90, 56);
            (*box)->OnChange = [this](THSVBox*) { HSVBoxChange(); };
            boxes->addWidget(label);
            boxes->addWidget(*box);
        }
    }
    NewPage(peHSL, "HSL");
    AddSlider(peHSL, "HSL_H", "Hue (H):", -180, 180, &v.HSL_H);
    AddSlider(peHSL, "HSL_S", "Saturation (S):", -100, 100, &v.HSL_S);
    AddSlider(peHSL, "HSL_L", "Luminosity (L):", -100, 100, &v.HSL_L);
    NewPage(peRGB, "RGB");
    AddSlider(peRGB, "RGB_R", "Red (R):", -255, 255, &v.RGB_R);
    AddSlider(peRGB, "RGB_G", "Green (G):", -255, 255, &v.RGB_G);
    AddSlider(peRGB, "RGB_B", "Blue (B):", -255, 255, &v.RGB_B);

    {
        NewPage(peUserFilt, "User filter");
        auto* grid = FPages[peUserFilt].Grid;
        QGroupBox* values = NewFrame(IEMSG_FILTERVALUES);
        auto* kernel = new QGridLayout(values);
        grid->addWidget(values, 0, 0);
        // Tags 0 to 8 are kernel cells at row tag / 3 and column tag % 3; tag 9 is the divisor.
        // For example, tag 5 sits at row 1, column 2 and is named USERFILTER_VALUES12.
        for (int tag = 0; tag <= 9; ++tag) {
            auto* edit = new QSpinBox;
            edit->setRange(-100, 100);
            const std::string key = tag < 9 ? "USERFILTER_VALUES" + std::to_string(tag / 3) + std::to_string(tag % 3)
                                            : std::string("USERFILTER_DIVISOR");
            edit->setObjectName(Q(key));
            if (tag < 9)
                kernel->addWidget(edit, tag / 3, tag % 3);
            else {
                kernel->addWidget(new QLabel("Divisor"), 3, 0);
                kernel->addWidget(edit, 3, 1);
            }
            int32_t* field = tag < 9 ? &v.USERFILTER.Values[tag / 3][tag % 3] : &v.USERFILTER.Divisor;
            connect(edit, &QSpinBox::valueChanged, this, [this, field](int value) { Store(field, int32_t(value)); });
            FPages[peUserFilt].Refresh.push_back([edit, field] { edit->setValue(*field); });
            FPages[peUserFilt].Controls.emplace_back(key, edit);
        }
        QGroupBox* presets = NewFrame(IEMSG_PRESETS);
        auto* side = new QVBoxLayout(presets);
        grid->addWidget(presets, 0, 1);
        Presets = new QListWidget;
        Presets->setObjectName("Presets");
        side->addWidget(Presets);
        auto* load = new QPushButton("&Load");
        auto* save = new QPushButton("&Save");
        load->setObjectName("LoadButton");
        save->setObjectName("SaveButton");
        side->addWidget(load);
        side->addWidget(save);
        // Choosing a preset replaces the whole kernel and divisor. The choice is ignored while
        // FReady is false.
        connect(Presets, &QListWidget::currentRowChanged, this, [this](int row) {
            if (!FReady || row < 0 || row >= IEGetFiltersCount())
                return;
            Values.USERFILTER = *IEGetFilter(row);
            // LoadFilt shows the new kernel in the spin boxes with handlers muted, and
            // ValueChanged then previews once if the preview is locked.
            LoadFilt();
            ValueChanged();
        });
        // A file that cannot be read or written is said, under the dialog's title.
        connect(load, &QPushButton::clicked, this, [this] {
            const QString title = Q(iemsg(IEMSG_LOADFILTER, FOwner.MsgLanguage));
            // Starts in the owner's FilterFolder. A cancelled dialog gives an empty name and
            // changes nothing.
            const QString name = QFileDialog::getOpenFileName(this, title, Q(FOwner.FilterFolder), "Filter (*.flt)",
                                                              nullptr, QFileDialog::DontUseNativeDialog);
            if (name.isEmpty())
                return;
            const std::string failure = LoadFilterFile(name.toStdString());
            if (!failure.empty())
                QMessageBox::warning(this, title, Q(failure));
        });
        connect(save, &QPushButton::clicked, this, [this] {
            const QString title = Q(iemsg(IEMSG_SAVEFILTER, FOwner.MsgLanguage));
            QFileDialog d(this, title, Q(FOwner.FilterFolder), "Filter (*.flt)");
            d.setOption(QFileDialog::DontUseNativeDialog);
            d.setAcceptMode(QFileDialog::AcceptSave);
            // A name typed without an extension is saved with ".flt".
            d.setDefaultSuffix("flt");
            if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
                return;
            try {
                SaveFilterToFile(d.selectedFiles().front().toStdString(), Values.USERFILTER);
            } catch (const Exception& E) {
                QMessageBox::warning(this, title, Q(E.Message()));
            }
        });
    }

    {
        NewPage(peEqualize, "Equalization");
        auto* grid = FPages[peEqualize].Grid;
        // The histogram with the two rulers under its plot; the rulers are
        // placed by hand so that their scale lines up with the plot.
        QGroupBox* frame = NewFrame(IEMSG_HISTOGRAM);
        auto* plot = new QWidget;
        plot->setFixedSize(180, 112);
        (new QVBoxLayout(frame))->addWidget(plot);
        // The histogram fills the top 76 pixels of the 112-pixel plot, and the two 18-pixel rulers
        // sit at 76 and 94: 76 + 2 × 18 = 112.
        HistogramBox = new THistogramBox(plot);
        HistogramBox->setObjectName("HistogramBox");
        HistogramBox->setGeometry(0, 0, 180, 76);
        HistogramBox->SetHistogramKind(hkGray);
        grid->addWidget(frame, 0, 0, 5, 1);
        struct TLevels {
            TRulerBox** Ruler;
            const char* Name;
            const char* Label;
            TRGB* Low;
            TRGB* High;
        };
        // Each ruler edits a pair of colours in Values: the threshold bounds and the equalization
        // bounds.
        const TLevels levels[] = {
            {&ThresholdRuler, "ThresholdRuler", "Threshold", &v.EQUALIZATION_THRESHOLDDOWN, &v.EQUALIZATION_THRESHOLDUP},
            {&EqualizeRuler, "EqualizeRuler", "Equalization", &v.EQUALIZATION_EQDOWN, &v.EQUALIZATION_EQUP}};
        for (int r = 0; r < 2; ++r) {
            const TLevels& l = levels[r];
            auto* ruler = new TRulerBox(plot);
            *l.Ruler = ruler;
            ruler->setObjectName(l.Name);
            ruler->setGeometry(0, 76 + r * 18, 180, 18);
            ruler->SetRuler(false);
            ruler->SetGripBaseDim(10);
            ruler->SetGripsCount(2);
            ruler->SetViewMin(0);
            ruler->SetViewMax(255);
            ruler->SetFitInView(true);
            for (int g = 0; g < 2; ++g)
                ruler->SetGripsCol(g, 0x808080);
            if (ruler == ThresholdRuler)
                for (int g = 0; g < 2; ++g)
                    ruler->SetGripsKind(g, gkArrow2);
            auto* values = new QLabel;
            values->setObjectName(QString(l.Name) + "Values");
            grid->addWidget(new QLabel(l.Label), r * 2, 1);
            grid->addWidget(values, r * 2 + 1, 1);
            // Pointers into Values, copied into the Refresh closure below.
            TRGB* colours[] = {l.Low, l.High};
            ruler->OnRulerPosChange = [this, values, low = l.Low, high = l.High](TRulerBox* sender, int32_t grip) {
                // The second grip never goes left of the first: the one moved
                // drags the other along (that move comes back here and finds
                // the grips in order).
                const double p0 = sender->GetGripsPos(0), p1 = sender->GetGripsPos(1);
                if (p1 < p0) {
                    if (grip == 0)
                        sender->SetGripsPos(1, p0);
                    else
                        sender->SetGripsPos(0, p1);
                    return;
                }
                // Positions are truncated and then clamped to a byte. For example, 37.9 gives 37
                // and -3 gives 0.
                const auto b0 = static_cast<uint8_t>(std::clamp(std::trunc(p0), 0.0, 255.0));
                const auto b1 = static_cast<uint8_t>(std::clamp(std::trunc(p1), 0.0, 255.0));
                values->setText(QString("%1 - %2").arg(b0).arg(b1));
                // The range label always follows the grips; Values changes only when FReady is
                // true.
                if (!FReady)
                    return;
                // The ticked channels take the grips (all three for Gray).
                const bool gray = EqualizeChannels[3]->isChecked();
                bool changed = false;
                for (int c = 0; c < 3; ++c) {
                    if (!gray && !EqualizeChannels[c]->isChecked())
                        continue;
                    uint8_t* lo[] = {&low->r, &low->g, &low->b};
                    uint8_t* hi[] = {&high->r, &high->g, &high->b};
                    // A preview runs only when a ticked channel's bound actually differs, so grip
                    // moves made by Refresh, which carry the same values, do not preview.
                    changed |= *lo[c] != b0 || *hi[c] != b1;
                    *lo[c] = b0, *hi[c] = b1;
                }
                if (changed)
                    ValueChanged();
            };
            // Only the red component of each bound positions the grips.
            FPages[peEqualize].Refresh.push_back([ruler, colours] {
                ruler->SetGripsPos(0, colours[0]->r);
                ruler->SetGripsPos(1, colours[1]->r);
            });
            FPages[peEqualize].Controls.emplace_back(l.Name, ruler);
        }
        const char* names[] = {"Red", "Green", "Blue", "Gray"};
        auto* channels = new QHBoxLayout;
        for (int i = 0; i < 4; ++i) {
            EqualizeChannels[i] = new QCheckBox(names[i]);
            EqualizeChannels[i]->setObjectName(QString("EQUALIZE_") + names[i]);
            channels->addWidget(EqualizeChannels[i]);
            // The histogram shows the union of the ticked channels. For example, Red and Blue give
            // hkRed | hkBlue, and none ticked gives 0. The rulers are then realigned to the new
            // plot.
            connect(EqualizeChannels[i], &QCheckBox::toggled, this, [this] {
                THistogramKind kind = 0;
                const THistogramKind kinds[] = {hkRed, hkGreen, hkBlue, hkGray};
                for (int c = 0; c < 4; ++c)
                    if (EqualizeChannels[c]->isChecked())
                        kind = static_cast<THistogramKind>(kind | kinds[c]);
                HistogramBox->SetHistogramKind(kind);
                HistogramBox->Update();
                AlignRulers();
            });
        }
        grid->addLayout(channels, 5, 0, 1, 2);
        // Each page load leaves only Gray ticked, so the grips act on all three channels.
        FPages[peEqualize].Refresh.push_back([this] {
            for (int c = 0; c < 4; ++c)
                EqualizeChannels[c]->setChecked(c == 3);
        });
        EqualizeButton = new QPushButton("Equalize");
        EqualizeButton->setObjectName("EqualizeButton");
        EqualizeButton->setCheckable(true);
        grid->addWidget(EqualizeButton, 4, 1);
        // AutoEqualize lives in Extras, not Values, so it is never saved to the owner. FillPage
        // clears it on each load of the page.
        connect(EqualizeButton, &QPushButton::toggled, this, [this](bool on) {
            Extras.AutoEqualize = on;
            if (FReady)
                ValueChanged();
        });
        FPages[peEqualize].Refresh.push_back([this] { EqualizeButton->setChecked(false); });
    }

    NewPage(peBumpMap, "Bump map", IEMSG_LIGHT);
    AddSpin(peBumpMap, "BUMPMAP_LEFT", "Left:", 0, 32767, 10, &v.BUMPMAP_LEFT);
    AddSpin(peBumpMap, "BUMPMAP_TOP", "Top:", 0, 32767, 10, &v.BUMPMAP_TOP);
    AddSpin(peBumpMap, "BUMPMAP_WIDTH", "Width:", 0, 32767, 10, &v.BUMPMAP_WIDTH);
    AddSpin(peBumpMap, "BUMPMAP_HEIGHT", "Height:", 0, 32767, 10, &v.BUMPMAP_HEIGHT);
    AddSpin(peBumpMap, "BUMPMAP_SRC", "Source image quantity (%):", 0, 100, 10, &v.BUMPMAP_SRC);
    {
        auto* grid = FPages[peBumpMap].Grid;
        LightColorBox = new THSVBox;
        LightColorBox->setObjectName("BUMPMAP_COL");
        LightColorBox->setFixedSize(90, 56);
        const int row = grid->rowCount();
        grid->addWidget(new QLabel("Color:"), row, 0);
        grid->addWidget(LightColorBox, row, 1);
        // The colour is stored and previewed only when FReady is true; Refresh sets the box with
        // handlers muted.
        LightColorBox->OnChange = [this](THSVBox* box) {
            if (!FReady)
                return;
            Values.BUMPMAP_COL = TRGB{box->Blue(), box->Green(), box->Red()};
            ValueChanged();
        };
        FPages[peBumpMap].Refresh.push_back([this] {
            LightColorBox->SetRGB(Values.BUMPMAP_COL.r, Values.BUMPMAP_COL.g, Values.BUMPMAP_COL.b);
        });
        FPages[peBumpMap].Controls.emplace_back("BUMPMAP_COL", LightColorBox);
    }

    NewPage(peLens, "Lens", IEMSG_LENS);
    AddSpin(peLens, "LENS_LEFT", "Left:", 0, 32767, 10, &v.LENS_LEFT);
    AddSpin(peLens, "LENS_TOP", "Top:", 0, 32767, 10, &v.LENS_TOP);
    AddSpin(peLens, "LENS_WIDTH", "Width:", 0, 32767, 10, &v.LENS_WIDTH);
    AddSpin(peLens, "LENS_HEIGHT", "Height:", 0, 32767, 10, &v.LENS_HEIGHT);
    {
        // The edit shows trunc(r x 10 - 10); refraction = value / 10 + 1.
        auto* grid = FPages[peLens].Grid;
        auto* edit = new QSpinBox;
        edit->setRange(0, 32767);
        edit->setObjectName("LENS_REF");
        const int row = grid->rowCount();
        grid->addWidget(new QLabel("Refraction:"), row, 0);
        grid->addWidget(edit, row, 1);
        // The inverse of the shown value: an edit of 7 gives 7 / 10 + 1 = 1.7.
        connect(edit, &QSpinBox::valueChanged, this, [this](int value) { Store(&Values.LENS_REF, value / 10.0 + 1); });
        FPages[peLens].Refresh.push_back([this, edit] {
            // A non-finite stored refraction is shown as 1.7, which gives trunc(17 - 10) = 7.
            const double r = std::isfinite(Values.LENS_REF) ? Values.LENS_REF : 1.7;
            edit->setValue(static_cast<int>(std::clamp(std::trunc(r * 10 - 10), 0.0, 32767.0)));
        });
        FPages[peLens].Controls.emplace_back("LENS_REF", edit);
    }

    NewPage(peWave, "Wave", IEMSG_WAVE);
    AddSpin(peWave, "WAVE_AMPLITUDE", "Amplitude", 0, 32767, 1, &v.WAVE_AMPLITUDE);
    AddSpin(peWave, "WAVE_WAVELENGTH", "Wave length", 0, 32767, 1, &v.WAVE_WAVELENGTH);
    AddSpin(peWave, "WAVE_PHASE", "Phase", 0, 359, 1, &v.WAVE_PHASE);
    AddCheck(peWave, "WAVE_REFLECT", "Reflective", &v.WAVE_REFLECT);

    {
        NewPage(peMorph, "Morph filters", IEMSG_MORPHFILTER);
        auto* grid = FPages[peMorph].Grid;
        auto* list = new QListWidget;
        list->setObjectName("MORPH_FILTER");
        list->addItems({"Maximum", "Minimum", "Open", "Close"});
        grid->addWidget(new QLabel("Filter:"), 0, 0);
        grid->addWidget(list, 0, 1);
        // The row is the filter code, in the order Maximum, Minimum, Open, Close. Row -1, given
        // when the list has no current row, is ignored.
        connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row >= 0)
                Store(&Values.MORPH_FILTER, int32_t(row));
        });
        FPages[peMorph].Refresh.push_back(
            [this, list] { list->setCurrentRow(std::clamp(Values.MORPH_FILTER, 0, 3)); });
        FPages[peMorph].Controls.emplace_back("MORPH_FILTER", list);
        AddSpin(peMorph, "MORPH_WINSIZE", "Window size:", 1, 64, 1, &v.MORPH_WINSIZE);
    }

    {
        NewPage(peRotate, "Rotate");
        auto* grid = FPages[peRotate].Grid;
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setObjectName("ROTATE_ANGLE");
        // Hundredths of a degree: -18000 to 18000 is -180° to 180°. For example, position 4550
        // stores 45.5.
        slider->setRange(-18000, 18000);
        slider->setTickInterval(500);
        slider->setTickPosition(QSlider::TicksBelow);
        auto* edit = new QLabel;
        edit->setObjectName("ROTATE_ANGLE_EDIT");
        grid->addWidget(new QLabel("Rotate:"), 0, 0);
        grid->addWidget(slider, 0, 1);
        grid->addWidget(edit, 0, 2);
        connect(slider, &QSlider::valueChanged, this, [this, edit](int pos) {
            const double angle = pos / 100.0;
            edit->setText(Q(FloatToStr(angle, FormatSettings())));
            Store(&Values.ROTATE_ANGLE, angle);
        });
        FPages[peRotate].Refresh.push_back([this, slider, edit] {
            const double a = std::isfinite(Values.ROTATE_ANGLE) ? Values.ROTATE_ANGLE : 0;
            // Degrees to slider position. For example, 12.345 gives trunc(1234.5) = 1234, and a
            // non-finite angle gives 0.
            slider->setValue(static_cast<int>(std::clamp(std::trunc(a * 100), -18000.0, 18000.0)));
            edit->setText(Q(FloatToStr(Values.ROTATE_ANGLE, FormatSettings())));
        });
        FPages[peRotate].Controls.emplace_back("ROTATE_ANGLE", slider);
        QGroupBox* flip = NewFrame(IEMSG_FLIP);
        auto* flips = new QVBoxLayout(flip);
        grid->addWidget(flip, 1, 0, 1, 3);
        for (int vertical = 0; vertical < 2; ++vertical) {
            auto* box = new QCheckBox(vertical ? "Vertically" : "Horizontally");
            box->setObjectName(vertical ? "FLIP_VERTICAL" : "FLIP_HORIZONTAL");
            flips->addWidget(box);
            // The flips live in Extras, are not saved to the owner, and are cleared each time the
            // page loads.
            bool* field = vertical ? &Extras.FlipVertical : &Extras.FlipHorizontal;
            connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
                *field = on;
                if (FReady)
                    ValueChanged();
            });
            FPages[peRotate].Refresh.push_back([box, field] {
                box->setChecked(false);
                *field = false;
            });
            FPages[peRotate].Controls.emplace_back(vertical ? "FLIP_VERTICAL" : "FLIP_HORIZONTAL", box);
        }
    }

    {
        NewPage(peFFT, "FFT", IEMSG_SELECTTHEREGIONTOCLEAR);
        auto* grid = FPages[peFFT].Grid;
        SpectrumView = new TVivezUzView;
        SpectrumView->setObjectName("SpectrumView");
        SpectrumView->setFixedSize(128, 128);
        // Selections are in bitmap coordinates, so the mask corners index the transform directly.
        SpectrumView->SetMouseInteract(static_cast<TIEMouseInteract>(IEMouseBit(miZoom) | IEMouseBit(miSelect)));
        SpectrumView->SetSelectionBase(iesbBitmap);
        grid->addWidget(SpectrumView, 0, 0, 4, 1);
        auto* clear = new QPushButton("Clear");
        auto* reset = new QPushButton("Reset");
        clear->setObjectName("FftClear");
        reset->setObjectName("FftReset");
        grid->addWidget(clear, 0, 1);
        grid->addWidget(reset, 1, 1);
        connect(clear, &QPushButton::clicked, this, [this] { FftClear(); });
        connect(reset, &QPushButton::clicked, this, [this] {
            // -1 means no zone. The copy redraws the result; the changed zone makes applyAct
            // redraw the spectrum uncleared.
            Values.FFT_LEFT = Values.FFT_TOP = Values.FFT_RIGHT = Values.FFT_BOTTOM = -1;
            SpectrumView->DeSelect();
            CopyOrg();
        });
        auto* gray = new QCheckBox("Gray scale");
        gray->setObjectName("FFT_GRAYSCALE");
        grid->addWidget(gray, 2, 1);
        connect(gray, &QCheckBox::toggled, this, [this](bool on) {
            if (!FReady || Values.FFT_GRAYSCALE == on)
                return;
            Values.FFT_GRAYSCALE = on;
            // Dropping the transform makes CopyOrg rebuild it in the new mode, since CopyOrg
            // builds one whenever the FFT page has none.
            FFt.reset();
            CopyOrg();
        });
        FPages[peFFT].Refresh.push_back([this, gray] { gray->setChecked(Values.FFT_GRAYSCALE); });
        FPages[peFFT].Controls.emplace_back("FFT_GRAYSCALE", gray);
        FftProgress = new QProgressBar;
        FftProgress->setObjectName("FftProgress");
        FftProgress->setRange(0, 100);
        FftProgress->setValue(0);
        grid->addWidget(FftProgress, 3, 1);
        // The spectrum view's component reports the transforms' progress.
        SpectrumView->GetVivezUzProc()->OnProgress = [this](TObject*, int per) {
            FftProgress->setValue(std::clamp(per, 0, 100));
        };
    }

    {
        NewPage(peGamma, "Gamma Correction");
        auto* grid = FPages[peGamma].Grid;
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setObjectName("GAMMACORRECTION_VALUE");
        // Slider 1 to 100 maps to gamma 0.1 to 10.0. For example, 22 gives 2.2.
        slider->setRange(1, 100);
        auto* edit = new QLabel;
        grid->addWidget(new QLabel("Gamma correction"), 0, 0);
        grid->addWidget(slider, 0, 1);
        grid->addWidget(edit, 0, 2);
        connect(slider, &QSlider::valueChanged, this, [this, edit](int pos) {
            const double g = pos / 10.0;
            edit->setText(Q(FloatToStr(g, FormatSettings())));
            DrawGammaGraph(g);
            Store(&Values.GAMMACORRECTION_VALUE, g);
        });
        FPages[peGamma].Refresh.push_back([this, slider] {
            const double g = std::isfinite(Values.GAMMACORRECTION_VALUE) ? Values.GAMMACORRECTION_VALUE : 1;
            slider->setValue(static_cast<int>(std::clamp(std::trunc(g * 10), 1.0, 100.0)));
            DrawGammaGraph(slider->value() / 10.0);
        });
        FPages[peGamma].Controls.emplace_back("GAMMACORRECTION_VALUE", slider);
        const char* names[] = {"Red", "Green", "Blue"};
        const TIEChannels bits[] = {iecRed, iecGreen, iecBlue};
        for (int i = 0; i < 3; ++i) {
            auto* box = new QCheckBox(names[i]);
            box->setObjectName(QString("GAMMA_") + names[i]);
            grid->addWidget(box, 1 + i, 0);
            const TIEChannels bit = bits[i];
            // Each box adds or removes its channel bit in GammaChannels. FillPage sets iecAll, and
            // Refresh ticks all three boxes.
            connect(box, &QCheckBox::toggled, this, [this, bit](bool on) {
                Extras.GammaChannels = static_cast<TIEChannels>(on ? Extras.GammaChannels | bit
                                                                   : Extras.GammaChannels & ~bit);
                if (FReady)
                    ValueChanged();
            });
            FPages[peGamma].Refresh.push_back([box] { box->setChecked(true); });
        }
        GammaGraph = new TVivezUzView;
        GammaGraph->setObjectName("GammaGraph");
        GammaGraph->setFixedSize(100, 100);
        grid->addWidget(GammaGraph, 1, 1, 3, 2);
    }

    NewPage(peSharpen, "Sharpen");
    AddSlider(peSharpen, "SHARPEN_SHARPEN", "Amplitude", 1, 50, &v.SHARPEN_SHARPEN);
    AddSpin(peSharpen, "SHARPEN_SIZE", "Window size", 1, 64, 1, &v.SHARPEN_SIZE);

    // Tooltips keep the untranslated captions from kPages.
    for (const TPageDef& p : kPages)
        PageControl1->setTabToolTip(PageControl1->indexOf(FPages[p.Effect].Widget), p.Caption);

    connect(OkButton, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(PreviewButton, &QPushButton::clicked, this, [this] { UpdatePreview(); });
    // While locked there is no Preview button. Ticking the box previews at once, and so does
    // unticking it.
    connect(LockPreview, &QCheckBox::toggled, this, [this](bool on) {
        PreviewButton->setEnabled(!on);
        PreviewButton->setVisible(!on);
        UpdatePreview();
    });
    // Applies the effect to the full source copy, adds the page caption followed by a comma,
    // forgets every loaded page so each one re-reads the owner's stored values, and rebuilds the
    // result from the new source.
    connect(CopyButton, &QPushButton::clicked, this, [this] {
        CopyModToOrg();
        FCaption += std::string(IEPreviewPageCaption(IEPreviewPageTag(ActiveEffect()))) + ",";
        ResetParameters(true);
        CopyOrg();
    });
    // During BuildForm the first addTab emits this signal while the dialog is neither ready nor
    // visible, so no page work happens before show.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (FReady || isVisible())
            PageChanged();
    });
    // The page texts SetLanguage translates.
    auto remember = [this](QWidget* w, const QString& text) {
        for (const TWordDef& d : kWords)
            if (text == d.Text)
                FTexts.push_back({w, d.Word, d.Suffix});
    };
    // Only widgets inside the page control are matched; SetLanguage sets the top-row texts
    // directly.
    for (QLabel* l : PageControl1->findChildren<QLabel*>())
        remember(l, l->text());
    for (QAbstractButton* b : PageControl1->findChildren<QAbstractButton*>())
        remember(b, b->text());
    // Clicks on the result view are caught in eventFilter to pick colours and positions.
    VivezUz2->viewport()->installEventFilter(this);
    // Scrolling or zooming the source view recopies its visible part, so the result view tracks
    // it.
    VivezUz1->OnViewChange = [this](TObject*, int) {
        if (FReady)
            CopyOrg();
    };
}

void TfPreviews::SetLanguage(TMsgLanguage L)
{
    // Builds the text as pre + word + suf from the message table.
    auto t = [L](TMsgLanguageWords w, const char* pre = "", const char* suf = "") {
        return Q(pre + iemsg(w, L) + suf);
    };
    setWindowTitle(t(IEMSG_PREVIEW));
    PreviewButton->setText(t(IEMSG_PREVIEW));
    FSourceLabel->setText(t(IEMSG_SOURCE, "", ":"));
    FResultLabel->setText(t(IEMSG_RESULT, "", ":"));
    OkButton->setText(t(IEMSG_OK));
    CancelButton->setText(t(IEMSG_CANCEL));
    LockPreview->setText(t(IEMSG_LOCKPREVIEW));
    LockPreview->setToolTip(t(IEMSG_LOCKPREVIEWHINT));
    CopyButton->setToolTip(t(IEMSG_COPYRESULTTOSOURCE));
    const std::pair<TPreviewEffect, TMsgLanguageWords> pages[] = {
        {peContrast, IEMSG_CONTRAST}, {peUserFilt, IEMSG_USERFILTER}, {peEqualize, IEMSG_EQUALIZATION},
        {peBumpMap, IEMSG_BUMPMAP},   {peLens, IEMSG_LENS},           {peWave, IEMSG_WAVE},
        {peMorph, IEMSG_MORPHFILTER}, {peRotate, IEMSG_ROTATE},
    };
    // Only these eight tabs are renamed. The HSV, HSL, RGB, FFT, Gamma and Sharpen tabs keep their
    // English captions.
    for (const auto& p : pages)
        PageControl1->setTabText(PageControl1->indexOf(FPages[p.first].Widget), t(p.second));
    for (const auto& [frame, word] : FFrames)
        frame->setTitle(t(word, " ", " "));
    for (const TWordText& w : FTexts) {
        const QString text = t(w.Word, "", w.Suffix);
        if (auto* l = qobject_cast<QLabel*>(w.Widget))
            l->setText(text);
        else if (auto* b = qobject_cast<QAbstractButton*>(w.Widget))
            b->setText(text);
    }
    if (auto* list = PageControl1->findChild<QListWidget*>("MORPH_FILTER")) {
        const TMsgLanguageWords ops[] = {IEMSG_MAXIMUM, IEMSG_MINIMUM, IEMSG_OPEN, IEMSG_CLOSE};
        // Bounded by the list's count as well as by the four words.
        for (int i = 0; i < 4 && i < list->count(); ++i)
            list->item(i)->setText(t(ops[i]));
    }
}

QWidget* TfPreviews::Page(TPreviewEffect Effect) const
{
    // Null for peAll and any value outside the page range.
    return Effect >= peContrast && Effect <= peSharpen ? FPages[Effect].Widget : nullptr;
}

TPreviewEffect TfPreviews::ActiveEffect() const
{
    QWidget* current = PageControl1->currentWidget();
    for (int e = peContrast; e <= peSharpen; ++e)
        if (FPages[e].Widget == current)
            return static_cast<TPreviewEffect>(e);
    // peAll when the page control has no current page.
    return peAll;
}

void TfPreviews::SetActiveEffect(TPreviewEffect Effect)
{
    if (QWidget* w = Page(Effect))
        PageControl1->setCurrentWidget(w);
}

void TfPreviews::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FFinal = false;
    // FReady is set before ResetParameters, which mutes handlers itself while it fills a page and
    // then restores true.
    FReady = true;
    ResetParameters(true);
    LockPreview->setChecked(FLockPreview);
    PreviewButton->setEnabled(!FLockPreview);
    PreviewButton->setVisible(!FLockPreview);
    // The peAll bit makes every tab visible. Otherwise only tabs whose effect bit is set are
    // shown, and the first of them becomes current.
    const bool all = FEffects & IEPreviewBit(peAll);
    int first = -1;
    for (const TPageDef& p : kPages) {
        const int index = PageControl1->indexOf(FPages[p.Effect].Widget);
        const bool shown = all || (FEffects & IEPreviewBit(p.Effect));
        PageControl1->setTabVisible(index, shown);
        if (shown && first < 0)
            first = index;
    }
    VivezUz1->SetBackgroundStyle(iebsChessboard);
    VivezUz2->SetBackgroundStyle(iebsChessboard);
    VivezUz1->SetChessboardStyle(12, bsSolid);
    VivezUz2->SetChessboardStyle(12, bsSolid);
    VivezUz1->Fit();
    {
        // Signals are blocked so that refilling the list does not pick a preset and overwrite the
        // kernel.
        const QSignalBlocker block(Presets);
        Presets->clear();
        for (int32_t i = 0; i < IEGetFiltersCount(); ++i)
            Presets->addItem(Q(IEGetFilterName(i)));
    }
    if (first >= 0) {
        // Setting the index that is already current emits no change signal, so PageChanged is
        // called directly.
        const bool same = PageControl1->currentIndex() == first;
        PageControl1->setCurrentIndex(first);
        if (same)
            PageChanged();
    }
}

// Loads the page on its first visit, sets the source view's zoom mode, and rebuilds the result.
void TfPreviews::PageChanged()
{
    ResetParameters(false);
    UpdatePreviewZoom();
    CopyOrg();
}

// Restores page e's values from the owner's stored record, derives automatic values, and then runs
// the page's Refresh closures. The callers hold FReady false during this.
void TfPreviews::FillPage(TPreviewEffect e)
{
    const TIPDialogParams& stored = FOwner.IPDialogParams;
    CopyPage(Values, stored, e);
    const int32_t w = FSource.GetWidth(), h = FSource.GetHeight();
    switch (e) {
    case peContrast:
        // The per-channel means are taken from the source view's copy and kept in Extras for the
        // contrast effect.
        _GetMediaContrastRGB(VivezUz1->GetIEBitmap(), Extras.MeanRed, Extras.MeanGreen, Extras.MeanBlue);
        break;
    case peUserFilt:
        break;
    case peBumpMap:
        if (stored.BUMPMAP_AUTO) {
            // Automatic placement centres the light on the image. For example, 640 × 480 gives
            // left 320, top 240, and width and height of max(640, 480) / 2 = 320.
            Values.BUMPMAP_LEFT = w / 2, Values.BUMPMAP_TOP = h / 2;
            Values.BUMPMAP_WIDTH = Values.BUMPMAP_HEIGHT = std::max(w, h) / 2;
        }
        break;
    case peLens:
        if (stored.LENS_AUTO) {
            Values.LENS_LEFT = w / 2, Values.LENS_TOP = h / 2;
            Values.LENS_WIDTH = Values.LENS_HEIGHT = std::max(w, h) / 2;
        }
        break;
    case peGamma:
        Extras.GammaChannels = iecAll;
        break;
    case peEqualize:
        Extras.AutoEqualize = false;
        break;
    default:
        break;
    }
    for (auto& refresh : FPages[e].Refresh)
        refresh();
    // The first preset is highlighted without its signal, so the kernel just restored from the
    // owner is kept.
    if (e == peUserFilt && Presets->count() > 0) {
        const QSignalBlocker block(Presets);
        Presets->setCurrentRow(0);
    }
}

// With All true every page is forgotten. Only the active page is filled now; others fill when they
// are first shown.
void TfPreviews::ResetParameters(bool All)
{
    if (All)
        for (TPageState& p : FPages)
            p.Loaded = false;
    // FReady is saved and restored, so a caller that was muted stays muted.
    const bool ready = FReady;
    FReady = false;
    const TPreviewEffect e = ActiveEffect();
    if (e != peAll && !FPages[e].Loaded) {
        FillPage(e);
        FPages[e].Loaded = true;
    }
    FReady = ready;
}

// Pushes Values.USERFILTER into the kernel spin boxes with handlers muted, so nothing is stored or
// previewed per cell.
void TfPreviews::LoadFilt()
{
    const bool ready = FReady;
    FReady = false;
    for (auto& refresh : FPages[peUserFilt].Refresh)
        refresh();
    FReady = ready;
}

// Returns an empty string on success. Otherwise it returns the loader's message.
std::string TfPreviews::LoadFilterFile(const std::string& FileName)
{
    TGraphFilter f;
    try {
        f = LoadFilterFromFile(FileName);
    } catch (const Exception& E) {
        // Not a filter file: the kernel stays as it is.
        return E.Message();
    }
    Values.USERFILTER = f;
    LoadFilt();
    ValueChanged();
    return {};
}

void TfPreviews::UpdatePreviewZoom()
{
    TIEMouseInteract mi = IEMouseBit(miScroll);
    // Zoom is allowed only on pages whose values are not whole-image coordinates; scrolling is
    // always allowed.
    if (!WholeImagePage(ActiveEffect()))
        mi = static_cast<TIEMouseInteract>(mi | IEMouseBit(miZoom));
    VivezUz1->SetMouseInteract(mi);
    if (WholeImagePage(ActiveEffect()))
        VivezUz1->Fit();
}

// Builds the transform from a copy of the source reduced so its longer side is 128. For example,
// 400 × 300 becomes 128 × 96, 300 × 400 becomes 96 × 128, and 10 × 1000 becomes 1 × 128. An empty
// source builds nothing.
void TfPreviews::PrepareFourier()
{
    TIEBitmap* src = VivezUz1->GetIEBitmap();
    const int32_t w = src->GetWidth(), h = src->GetHeight();
    if (w < 1 || h < 1)
        return;
    const int32_t longer = std::max(w, h);
    const int32_t nw = w >= h ? 128 : std::max(1, w * 128 / longer);
    const int32_t nh = h > w ? 128 : std::max(1, h * 128 / longer);
    TIEBitmap small;
    small.SetLocation(ieMemory);
    small.Allocate(nw, nh, ie24RGB);
    src->StretchRectTo(&small, 0, 0, nw, nh, 0, 0, w, h, rfTriangle, 255);
    FFt = std::make_unique<TIEFtImage>();
    // Cleared so the spectrum view is redrawn for the new transform.
    FSpectrumOf = nullptr;
    FFt->OnProgress = SpectrumView->GetVivezUzProc()->OnProgress;
    FFt->BuildFT(&small, Values.FFT_GRAYSCALE ? ieitGrayscale : ieitRGB);
    FftProgress->setValue(0);
    // The reduced transform's width, handed to the full-size application so a zone chosen on it
    // can be related to the full image.
    FFtRefSize = FFt->ComplexWidth();
}

// Copies the part of the source that the source view shows into the result at display size, saves
// it as FPlain, and applies the active effect.
void TfPreviews::CopyOrg()
{
    TIEBitmap* src = VivezUz1->GetIEBitmap();
    TIEBitmap* dst = VivezUz2->GetIEBitmap();
    int32_t xd, yd, wd, hd, xs, ys, ws, hs;
    VivezUz1->GetRenderRectangles(xd, yd, wd, hd, xs, ys, ws, hs);
    // When the view reports no visible rectangle, the whole source is copied at its own size. An
    // empty source leaves the result untouched.
    if (wd < 1 || hd < 1 || ws < 1 || hs < 1) {
        xs = ys = 0, ws = wd = src->GetWidth(), hs = hd = src->GetHeight();
        if (wd < 1 || hd < 1)
            return;
    }
    VivezUz2->LockPaint();
    dst->Allocate(wd, hd, ie24RGB);
    src->StretchRectTo(dst, 0, 0, wd, hd, xs, ys, ws, hs, rfNone, 255);
    // The result keeps the source's alpha, or none, so it draws with the same transparency.
    if (src->GetHasAlphaChannel())
        dst->GetAlphaChannel()->Full = src->GetAlphaChannel()->Full;
    else
        dst->RemoveAlphaChannel();
    VivezUz2->Update();
    // The plain preview, restored before each re-application.
    if (!FPlain) {
        FPlain = std::make_unique<TIEBitmap>();
        FPlain->SetLocation(ieMemory);
    }
    FPlain->Assign(dst);
    // The transform is built lazily, only on the FFT page and only when none exists.
    if (ActiveEffect() == peFFT && !FFt)
        PrepareFourier();
    applyAct(VivezUz2);
    VivezUz2->UnLockPaint();
    UpdateHistogram();
}

void TfPreviews::UpdateHistogram()
{
    // Only on the equalization page; the histogram is of the result, not the source.
    if (HistogramBox && ActiveEffect() == peEqualize) {
        HistogramBox->SetAttachedVivezUzProc(VivezUz2->GetVivezUzProc());
        HistogramBox->Update();
        AlignRulers();
    }
}

void TfPreviews::AlignRulers()
{
    // The plot runs from PlotLeft to the box's right edge; before the first
    // drawing of a plot PlotLeft is still 0 and the rulers span the box.
    const int32_t left = std::clamp(HistogramBox->PlotLeft(), HistogramBox->x(),
                                    HistogramBox->x() + HistogramBox->width() - 1);
    // For example, a box at x 0 with width 180 and PlotLeft 30 gives rulers at 30 with width 150.
    const int32_t width = HistogramBox->x() + HistogramBox->width() - left;
    for (TRulerBox* r : {ThresholdRuler, EqualizeRuler})
        if (r->x() != left || r->width() != width)
            r->setGeometry(left, r->y(), width, r->height());
}

void TfPreviews::HSVBoxChange()
{
    if (!FReady)
        return;
    // The hue difference the short way round the circle.
    int32_t dh = NewColorBox->Hue() - BaseColorBox->Hue();
    if (dh > 180)
        dh -= 360;
    else if (dh < -180)
        dh += 360;
    // Moving the sliders stores and previews through their own handlers.
    static_cast<QSlider*>(Control(peHSV, "HSV_H"))->setValue(dh);
    static_cast<QSlider*>(Control(peHSV, "HSV_S"))->setValue(NewColorBox->Sat() - BaseColorBox->Sat());
    static_cast<QSlider*>(Control(peHSV, "HSV_V"))->setValue(NewColorBox->Val() - BaseColorBox->Val());
}

bool TfPreviews::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == VivezUz2->viewport() &&
        (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonRelease)) {
        auto* m = static_cast<QMouseEvent*>(Event);
        const TPreviewEffect e = ActiveEffect();
        // HSV reacts only to the left button. Bump map and lens react to any button, on both press
        // and release.
        if ((e == peHSV && m->button() == Qt::LeftButton) || e == peBumpMap || e == peLens) {
            const QPoint p = m->position().toPoint();
            ResultClick(p.x(), p.y());
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfPreviews::ResultClick(int32_t X, int32_t Y)
{
    const TPreviewEffect e = ActiveEffect();
    if (e == peHSV) {
        // The pixel as the result view shows it, from its bitmap rather than
        // the screen.
        TIEBitmap* b = VivezUz2->GetIEBitmap();
        const int32_t bx = VivezUz2->XScr2Bmp(X), by = VivezUz2->YScr2Bmp(Y);
        if (bx < 0 || by < 0 || bx >= b->GetWidth() || by >= b->GetHeight())
            return;
        const TRGB c = b->GetPixels_ie24RGB(bx, by);
        BaseColorBox->SetRGB(c.r, c.g, c.b);
        HSVBoxChange();
        return;
    }
    if (e != peBumpMap && e != peLens)
        return;
    // Screen to source pixel through the source view's zoom and scroll, which the result view
    // mirrors. For example, zoom 200, X 50, OffX 10 and ViewX 30 give 100 / 200 × 40 + 30 = 50. A
    // zoom of 0 or less counts as 100.
    const double zoom = VivezUz1->Zoom() > 0 ? VivezUz1->Zoom() : 100;
    const auto x = static_cast<int32_t>(std::clamp(std::trunc(100 / zoom * (X - VivezUz1->OffX())), -1e6, 1e6)) +
                   VivezUz1->ViewX();
    const auto y = static_cast<int32_t>(std::clamp(std::trunc(100 / zoom * (Y - VivezUz1->OffY())), -1e6, 1e6)) +
                   VivezUz1->ViewY();
    const bool bump = e == peBumpMap;
    // Setting the spin boxes stores the position and previews through their handlers.
    static_cast<QSpinBox*>(Control(e, bump ? "BUMPMAP_LEFT" : "LENS_LEFT"))->setValue(x);
    static_cast<QSpinBox*>(Control(e, bump ? "BUMPMAP_TOP" : "LENS_TOP"))->setValue(y);
}

// Applies the active effect to View's bitmap in place, so callers restore FPlain first when they
// preview.
void TfPreviews::applyAct(TVivezUzView* View)
{
    TIEBitmap* b = View->GetIEBitmap();
    if (!b || b->GetWidth() < 1 || b->GetHeight() < 1)
        return;
    TIEPreviewExtras x = Extras;
    TProgressRec progress;
    // For the source copy: full scale, origin 0, no cached transform, and the owner's progress
    // only on the final OK run.
    if (View == VivezUz1) {
        x.Zoom = 100, x.OriginX = x.OriginY = 0;
        if (FFinal) {
            progress.OnProgress = FOwner.OnProgress;
            progress.Sender = &FOwner;
        }
        x.Ft = nullptr;
        x.FtRefSize = FFtRefSize;
    } else {
        // For the result: the source view's zoom and scroll, so position-based effects line up
        // with what is shown, plus the cached reduced transform.
        x.Zoom = VivezUz1->Zoom();
        x.OriginX = VivezUz1->ViewX(), x.OriginY = VivezUz1->ViewY();
        x.Ft = FFt.get();
        x.FtRefSize = 0;
    }
    const TPreviewEffect e = ActiveEffect();
    const std::array<int32_t, 4> zone{Values.FFT_LEFT, Values.FFT_TOP, Values.FFT_RIGHT, Values.FFT_BOTTOM};
    // The spectrum is redrawn only when the transform or the zone changed.
    if (e == peFFT && View == VivezUz2 && FFt && SpectrumView &&
        (FSpectrumOf != FFt.get() || FSpectrumZone != zone)) {
        // The spectrum of the cleared transform in the spectrum view, drawn
        // again only when the transform or the zone changed.
        FSpectrumOf = FFt.get();
        FSpectrumZone = zone;
        TIEFtImage copy;
        copy.Assign(*FFt);
        if (Values.FFT_LEFT >= 0)
            copy.ClearZone(Values.FFT_LEFT, Values.FFT_TOP, Values.FFT_RIGHT, Values.FFT_BOTTOM);
        copy.GetFTImage(SpectrumView->GetIEBitmap());
        SpectrumView->Update();
        // The zone cleared (a stored one too) shown selected, as the live
        // selection that Clear and OK take.
        SpectrumView->Fit();
        if (Values.FFT_LEFT >= 0)
            SpectrumView->Select(Values.FFT_LEFT, Values.FFT_TOP, Values.FFT_RIGHT + 1, Values.FFT_BOTTOM + 1);
    }
    if (e == peFFT && View == VivezUz1 && FFtRefSize == 0 && Values.FFT_LEFT >= 0) {
        // The rectangle was chosen on the reduced transform.
        PrepareFourier();
        x.FtRefSize = FFtRefSize;
    }
    // For FFT the progress bar is reset after each application.
    IEApplyPreviewPage(b, e, Values, x, progress);
    if (e == peFFT)
        FftProgress->setValue(0);
    View->Update();
}

// Restoring from FPlain first keeps applications from piling up: each preview is the plain copy
// with the effect applied once.
void TfPreviews::UpdatePreview()
{
    // The restore and the re-application recompute the view once.
    VivezUz2->LockUpdate();
    if (FPlain)
        VivezUz2->GetIEBitmap()->Assign(FPlain.get());
    applyAct(VivezUz2);
    VivezUz2->UnLockUpdate();
    VivezUz2->viewport()->repaint();
}

void TfPreviews::ValueChanged()
{
    // With the preview unlocked, value changes wait for the Preview button.
    if (LockPreview->isChecked())
        UpdatePreview();
}

void TfPreviews::CopyModToOrg()
{
    // The effect now lives in the source, so the transform made from the old source is dropped and
    // its reference size cleared before the result is rebuilt.
    applyAct(VivezUz1);
    VivezUz1->Update();
    VivezUz1->viewport()->repaint();
    FFt.reset();
    FFtRefSize = 0;
    CopyOrg();
}

void TfPreviews::FftClear()
{
    // Nothing happens without a non-empty selection. The corners become the FFT zone and the
    // result is previewed.
    if (!SpectrumView->Selected())
        return;
    TIEMask* m = SpectrumView->SelectionMask();
    if (!m || m->IsEmpty())
        return;
    Values.FFT_LEFT = m->X1, Values.FFT_TOP = m->Y1, Values.FFT_RIGHT = m->X2, Values.FFT_BOTTOM = m->Y2;
    UpdatePreview();
}

void TfPreviews::GetIPParams()
{
    // The FFT page keeps the spectrum's selection, or none.
    if (FPages[peFFT].Loaded && SpectrumView) {
        TIEMask* m = SpectrumView->Selected() ? SpectrumView->SelectionMask() : nullptr;
        if (m && !m->IsEmpty())
            Values.FFT_LEFT = m->X1, Values.FFT_TOP = m->Y1, Values.FFT_RIGHT = m->X2, Values.FFT_BOTTOM = m->Y2;
        else
            Values.FFT_LEFT = Values.FFT_TOP = Values.FFT_RIGHT = Values.FFT_BOTTOM = -1;
    }
    // Only pages that were loaded are written back, so unvisited pages keep the owner's stored
    // values.
    for (int e = peContrast; e <= peSharpen; ++e)
        if (FPages[e].Loaded)
            CopyPage(FOwner.IPDialogParams, Values, static_cast<TPreviewEffect>(e));
}

void TfPreviews::OkClick()
{
    // FFinal routes progress to the owner's handler during the full-size application.
    FFinal = true;
    applyAct(VivezUz1);
    VivezUz1->Update();
    // The caption gets the active page's caption with no trailing comma, after any pages copied to
    // the source.
    FCaption += IEPreviewPageCaption(IEPreviewPageTag(ActiveEffect()));
    GetIPParams();
    FLockPreview = LockPreview->isChecked();
    // The caller's bitmap takes the processed copy only here; a cancel leaves it untouched.
    FSource.Assign(VivezUz1->GetIEBitmap());
    accept();
}

// Plots 255 × (i / 255)^(1 / Gamma) against i. For example, on a 100 × 100 graph with gamma 2, i =
// 64 gives v = 128 and the point (25, 49).
void TfPreviews::DrawGammaGraph(double Gamma)
{
    if (!GammaGraph)
        return;
    TIEBitmap* b = GammaGraph->GetIEBitmap();
    const int32_t w = std::max(1, GammaGraph->width()), h = std::max(1, GammaGraph->height());
    b->Allocate(w, h, ie24RGB);
    b->Fill(0xC0C0C0);
    auto point = [&](int i) {
        const int32_t x = std::clamp(static_cast<int32_t>(std::trunc(i / 255.0 * w)), 0, w - 1);
        const double v = std::clamp(std::nearbyint(255 * std::pow(i / 255.0, 1 / Gamma)), 0.0, 255.0);
        const int32_t y = std::clamp(static_cast<int32_t>(std::trunc((255 - v) / 255 * h)), 0, h - 1);
        return std::pair<int32_t, int32_t>(x, y);
    };
    // Black line segments between consecutive points, from (0, height).
    int32_t px = 0, py = h;
    // Each segment is stepped over its longer side, and points outside the bitmap are skipped. The
    // start at (0, height) lies below the last row.
    for (int i = 0; i <= 255; ++i) {
        const auto [x, y] = point(i);
        const int32_t steps = std::max({std::abs(x - px), std::abs(y - py), 1});
        for (int32_t s = 0; s < steps; ++s) {
            const int32_t sx = px + (x - px) * s / steps, sy = py + (y - py) * s / steps;
            if (sx >= 0 && sy >= 0 && sx < w && sy < h)
                b->SetPixels_ie24RGB(sx, sy, TRGB{0, 0, 0});
        }
        px = x, py = y;
    }
    GammaGraph->Update();
}

namespace {

// Installs the dialog into the processing component.
struct TPreviewsRegistrar {
    // A static object whose constructor installs the dialog into IEProcDialogs when the program
    // initializes.
    TPreviewsRegistrar()
    {
        IEProcDialogs().Previews = [](TVivezUzProc& proc, TPreviewEffects effects, TIEBitmap& source,
                                      std::string& caption) {
            TfPreviews form(proc, effects, source);
            // The owner's hook sees the dialog before it runs.
            if (proc.OnPreview)
                proc.OnPreview(&proc, &form);
            if (form.exec() != QDialog::Accepted)
                return false;
            caption = form.Caption();
            // The dialog's final lock state is written back to the prppDefaultLockPreview bit, so
            // the next dialog opens the same way.
            if (form.LockPreviewResult())
                proc.PreviewsParams = static_cast<uint8_t>(proc.PreviewsParams | 1u << prppDefaultLockPreview);
            else
                proc.PreviewsParams = static_cast<uint8_t>(proc.PreviewsParams & ~(1u << prppDefaultLockPreview));
            return true;
        };
    }
} registrar;

}  // namespace
