/*
 * Runs a Qt dialog in which the user tunes save parameters for JPEG, TIFF, GIF, BMP, PCX, PNG, TGA
 * and JPEG 2000 and compares the source view with a preview of the result. On each show,
 * FormActivate picks the tabs from ShownPages and Simplified, ReadParameters copies EditedParams
 * into the working Values, and ShowParameters loads the active page's Values into its controls.
 * Each control change reaches a per-format handler that reads the controls back into Values;
 * Changed then previews when Lock Preview is on and enables Apply, and ApplyAct writes only the
 * active page's Values back to EditedParams along with its FILETYPE. ControlsReady is the shared
 * guard: Quietly clears it while code sets controls, so the signals this fires return at once
 * instead of re-entering the handlers. The free functions convert between TIFF compressions and
 * list positions and between colour-list indices and sample layouts.
 */
#include "imaging/dialogs/ieiopreviews.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <type_traits>
#include <utility>

#include "imaging/core/iebitmap.h"
#include "imaging/core/vivezuzproc_helpers_colors.h"
#include "imaging/dialogs/iepalettedlg.h"
#include "imaging/format/vivezuzio_defs.h"
#include "imaging/view/vivezuz.h"
#include "platform/base/Numbers.h"

// Gives the position of a compression in the TIFF compression lists built by FillTIFFCompressions.
// LZW tells whether those lists hold an "LZW" entry, which shifts JPEG and PACKBITS by one.
// Example: JPEG is 6 with LZW and 5 without. Any compression not handled here yields 0, the
// UNCOMPRESSED entry.
int32_t IETIFFCompressionToIndex(TIOTIFFCompression Compression, bool LZW)
{
    switch (Compression) {
    case ioTIFF_UNCOMPRESSED:
    case ioTIFF_CCITT1D:
    case ioTIFF_G3FAX1D:
    case ioTIFF_G3FAX2D:
    case ioTIFF_G4FAX:
        // The first five enumerators are returned as their own positions; IETIFFIndexToCompression
        // casts 0 to 4 straight back, so the two functions agree on this range.
        return Compression;
    case ioTIFF_LZW:
        // Without LZW, an LZW compression gets position 6, which IETIFFIndexToCompression turns
        // into PACKBITS; ShowParameters stores that entry back into Values.
        return LZW ? 5 : 6;
    case ioTIFF_JPEG:
        return LZW ? 6 : 5;
    case ioTIFF_PACKBITS:
        return LZW ? 7 : 6;
    default:
        return 0;
    }
}

// Inverse of IETIFFCompressionToIndex for the same LZW flag. Any position outside 0 to 7,
// including -1 from an empty combo box, gives UNCOMPRESSED.
TIOTIFFCompression IETIFFIndexToCompression(int32_t Index, bool LZW)
{
    if (Index >= 0 && Index <= 4)
        return static_cast<TIOTIFFCompression>(Index);
    switch (Index) {
    case 5:
        return LZW ? ioTIFF_LZW : ioTIFF_JPEG;
    case 6:
        return LZW ? ioTIFF_JPEG : ioTIFF_PACKBITS;
    case 7:
        // Without LZW the list has only seven entries (0 to 6), so position 7 falls back to
        // UNCOMPRESSED.
        return LZW ? ioTIFF_PACKBITS : ioTIFF_UNCOMPRESSED;
    default:
        return ioTIFF_UNCOMPRESSED;
    }
}

// Scales two fixed sizes from 96 ppi to Ppi and truncates. Example: Ppi 96 gives {122, 360}; Ppi
// 120 gives {152, 450}, since 152.5 truncates to 152.
TIEPreviewsSimplifiedSizes IEPreviewsSimplifiedSizes(double Ppi)
{
    // Exact ratios of the 96-dpi design; the decimal factors once used for
    // them fell a pixel short.
    return {static_cast<int32_t>(std::trunc(Ppi * 122 / 96)), static_cast<int32_t>(std::trunc(Ppi * 3.75))};
}

namespace {

// (samples per pixel, bits per sample) of the colour lists' entries.
struct TLayout {
    // Samples per pixel and bits per sample that one colour-list entry stands for.
    int32_t Samples, Bits;
};
// One entry per ComboBox4 item in list order: B/W, 16, 256, 65536, 16M.
constexpr TLayout TIFFLayouts[] = {{1, 1}, {1, 4}, {1, 8}, {1, 16}, {3, 8}};
// One entry per ComboBox17 item: 2, 16, 256, 16777216 colours.
constexpr TLayout TIFF2Layouts[] = {{1, 1}, {1, 4}, {1, 8}, {3, 8}};
// One entry per ComboBox7 item; "16M" and "16M (32bit)" both give three 8-bit samples.
constexpr TLayout BMPLayouts[] = {{1, 1}, {1, 4}, {1, 8}, {3, 8}, {3, 8}};
// One entry per ComboBox9 item: B/W, 16, 256, 16M.
constexpr TLayout PCXLayouts[] = {{1, 1}, {1, 4}, {1, 8}, {3, 8}};
// One entry per ComboBox10 item; TGA's ComboBox14 has the same three items, so it uses this table
// too.
constexpr TLayout PNGLayouts[] = {{1, 1}, {1, 8}, {3, 8}};

// Reads Table at Index; an index outside the table, such as -1 from a combo box with no current
// item, yields the last entry. Example: LayoutOf(PNGLayouts, 5) gives {3, 8}.
template <size_t N> TLayout LayoutOf(const TLayout (&Table)[N], int32_t Index)
{
    return Table[Index >= 0 && static_cast<size_t>(Index) < N ? Index : N - 1];
}

// Named positions in ComboBox4. Position 3 (65536) has no name here and is written as a literal in
// ShowParameters.
constexpr int32_t tcBW = 0, tc16 = 1, tc256 = 2, tc16M = 4;  // TIFF colour list

// True for the two greyscale photometric interpretations, the first two entries of ComboBox3.
bool IsGrey(int32_t Photometric)
{
    return Photometric == ioTIFF_WHITEISZERO || Photometric == ioTIFF_BLACKISZERO;
}

// Parses Text as an integer after trimming blanks; empty or non-numeric text yields Default.
// Example: " 12 " gives 12, while "abc" gives Default.
int32_t IntOr(const QString& Text, int32_t Default)
{
    bool ok = false;
    const int32_t v = Text.trimmed().toInt(&ok);
    return ok ? v : Default;
}

// Sets Field to Value; true when that changed it.
template <class T>
bool Store(T& Field, const std::type_identity_t<T>& Value)
{
    // Uses !(==) so that T needs only operator==. Callers combine several Store calls with a
    // bitwise | rather than ||, so every field is written even after an earlier one reports a
    // change.
    const bool changed = !(Field == Value);
    Field = Value;
    return changed;
}

// Decimal text of V, used for every numeric edit field and for the size labels.
QString Num(int64_t V)
{
    return QString::number(V);
}

// A colour swatch that reports clicks.
class TColorPanel : public QFrame {
public:
    // Builds a fixed 40 by 20 sunken swatch whose background is filled from the palette's Window
    // role, which SetPanelColor sets.
    explicit TColorPanel(QWidget* Parent) : QFrame(Parent)
    {
        setFrameShape(QFrame::Panel);
        setFrameShadow(QFrame::Sunken);
        setAutoFillBackground(true);
        setFixedSize(40, 20);
        setCursor(Qt::PointingHandCursor);
    }
    // Run on a left-button release while the swatch is enabled; when left empty, clicks do
    // nothing.
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override
    {
        // Reacts to the release rather than the press. A disabled swatch, such as the GIF
        // transparent colour while transparency is off, ignores clicks.
        if (Event->button() == Qt::LeftButton && isEnabled() && OnClick)
            OnClick();
    }
};

// Shows C by setting the Window role of the panel's own palette; autoFillBackground makes that
// role visible.
void SetPanelColor(QFrame* Panel, const TRGB& C)
{
    QPalette pal = Panel->palette();
    pal.setColor(QPalette::Window, QColor(C.r, C.g, C.b));
    Panel->setPalette(pal);
}

// Reads the swatch colour back from the same Window role. The TRGB is filled in blue, green, red
// order, which matches how PickPanelColour builds one from the colour dialog's result.
TRGB PanelColor(const QFrame* Panel)
{
    const QColor c = Panel->palette().color(QPalette::Window);
    return TRGB{static_cast<uint8_t>(c.blue()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.red())};
}

}  // namespace

// Copies the six JPEG settings from Values into Params; ApplyAct uses it for both the normal and
// the simplified JPEG page.
void IEPreviewsPutJPEG(const TIEPreviewsValues& Values, TIOParamsVals& Params)
{
    Params.JPEG_QUALITY = Values.JPEG_QUALITY;
    Params.JPEG_COLORSPACE = Values.JPEG_COLORSPACE;
    Params.JPEG_DCTMETHOD = Values.JPEG_DCTMETHOD;
    Params.JPEG_OPTIMALHUFFMAN = Values.JPEG_OPTIMALHUFFMAN;
    Params.JPEG_SMOOTH = Values.JPEG_SMOOTH;
    Params.JPEG_PROGRESSIVE = Values.JPEG_PROGRESSIVE;
}

// Sets SAMPLESPERPIXEL and BITSPERSAMPLE from the colour choice of the given page. BMP, PCX, PNG
// and TGA look their index up in the matching table, with TGA using the PNG table. Any other page
// gets three 8-bit samples. Example: BMP_COLORS 4 ("16M (32bit)") gives {3, 8}.
void IEPreviewsPutLayout(TfIOPreviews::TPage Page, const TIEPreviewsValues& Values, TIOParamsVals& Params)
{
    TLayout l{3, 8};
    switch (Page) {
    case TfIOPreviews::pgBMP1: l = LayoutOf(BMPLayouts, Values.BMP_COLORS); break;
    case TfIOPreviews::pgPCX1: l = LayoutOf(PCXLayouts, Values.PCX_COLORS); break;
    case TfIOPreviews::pgPNG1: l = LayoutOf(PNGLayouts, Values.PNG_COLORS); break;
    case TfIOPreviews::pgTGA1: l = LayoutOf(PNGLayouts, Values.TGA_COLORS); break;
    default: break;
    }
    Params.SAMPLESPERPIXEL = l.Samples;
    Params.BITSPERSAMPLE = l.Bits;
}

// --- the form ------------------------------------------------------------------------

TfIOPreviews::TfIOPreviews(QWidget* Parent) : QDialog(Parent)
{
    // Every control and connection is created before anything else touches the form.
    BuildForm();
    // Apply stays disabled until a change handler calls Changed.
    Button4->setEnabled(false);
}

TfIOPreviews::~TfIOPreviews() = default;

// Runs Body with ControlsReady false, so the change handlers that Body's control updates trigger
// return at once. std::exchange saves the previous state and restores it afterwards, which keeps
// nested Quietly calls from switching the guard back on too early.
template <typename F> void TfIOPreviews::Quietly(F Body)
{
    const bool ready = std::exchange(ControlsReady, false);
    Body();
    ControlsReady = ready;
}

// Creates every widget with the object name that SetLanguage later looks up with findChild, lays
// out the source and result views next to the format tabs, and connects all signals to their
// handlers. The tabs are added in TPage order, so a tab index equals its TPage value.
void TfIOPreviews::BuildForm()
{
    setWindowTitle("Parameters preview");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Uses 96 ppi when the application has no primary screen.
    const double ppi = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInch() : 96;
    // Scales the 527 by 425 design size to the screen. Example: at 144 ppi this gives 790 by 637,
    // after truncating 790.5 and 637.5.
    resize(static_cast<int>(527 * ppi / 96), static_cast<int>(425 * ppi / 96));

    // Small factories that name each new widget and parent it to the dialog, so the name passed
    // here is the one SetLanguage looks up.
    auto label = [this](const char* Name, const QString& Text) {
        auto* l = new QLabel(Text, this);
        l->setObjectName(Name);
        return l;
    };
    auto combo = [this](const char* Name, const QStringList& Items) {
        auto* c = new QComboBox(this);
        c->setObjectName(Name);
        c->addItems(Items);
        return c;
    };
    auto edit = [this](const char* Name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(Name);
        return e;
    };
    auto check = [this](const char* Name, const QString& Text) {
        auto* c = new QCheckBox(Text, this);
        c->setObjectName(Name);
        return c;
    };
    // A horizontal slider from 0 to Max with tick marks every Ticks steps.
    auto track = [this](const char* Name, int Max, int Ticks) {
        auto* t = new QSlider(Qt::Horizontal, this);
        t->setObjectName(Name);
        t->setRange(0, Max);
        t->setTickInterval(Ticks);
        t->setTickPosition(QSlider::TicksBelow);
        return t;
    };
    // Each swatch sends its clicks to PickPanelColour, which tells GIF, PNG and TGA swatches apart
    // by pointer.
    auto panel = [this](const char* Name) {
        auto* p = new TColorPanel(this);
        p->setObjectName(Name);
        p->OnClick = [this, p] { PickPanelColour(p); };
        return p;
    };
    // The group box is created without a parent and is reparented when it is added to a page's
    // grid.
    auto group = [](const char* Name, const QString& Text) {
        auto* g = new QGroupBox(Text);
        g->setObjectName(Name);
        return g;
    };

    // Source and result.
    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    auto* left = new QVBoxLayout(Panel2);
    left->setContentsMargins(0, 0, 0, 0);
    Label1 = label("Label1", "Source:");
    Label2 = label("Label2", "Result:");
    VivezUz1 = new TVivezUz(Panel2);
    VivezUz1->setObjectName("VivezUz1");
    VivezUz2 = new TVivezUz(Panel2);
    VivezUz2->setObjectName("VivezUz2");
    for (TVivezUz* v : {VivezUz1, VivezUz2}) {
        v->SetBackGround(clWhite);
        v->setMinimumSize(200, 120);
    }
    // Only the source view takes zoom and scroll input; OnViewChange copies its view onto the
    // result view.
    VivezUz1->SetMouseInteract(IEMouseBit(miZoom) | IEMouseBit(miScroll));
    ProgressBar1 = new QProgressBar(Panel2);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    left->addWidget(Label1);
    left->addWidget(VivezUz1, 1);
    left->addWidget(Label2);
    left->addWidget(VivezUz2, 1);
    left->addWidget(ProgressBar1);

    // Both views report progress into the same bar. The percent is divided by ProgressPhases and
    // shifted by ProgressOffset so that several passes can share one bar. Example: with 2 phases
    // and an offset of 50, a report of 40 shows 70.
    auto progress = [this](TObject*, int Percent) {
        ProgressBar1->setValue(static_cast<int>(Percent / ProgressPhases) + ProgressOffset);
    };
    VivezUz1->SetOnProgress(progress);
    VivezUz2->SetOnProgress(progress);
    // Keeps the result view at the same zoom and scroll position as the source. The paint lock
    // makes the result view repaint once instead of after each setter.
    VivezUz1->OnViewChange = [this](TObject*, int) {
        VivezUz2->LockPaint();
        VivezUz2->SetZoom(VivezUz1->Zoom());
        VivezUz2->SetViewXY(VivezUz1->ViewX(), VivezUz1->ViewY());
        VivezUz2->UnLockPaint();
    };

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    // Object names of the original-size and compressed-size labels of each page, in TPage order.
    const char* sizeNames[pgCount][2] = {{"Label4", "Label25"},  {"Label74", "Label76"}, {"Label11", "Label18"},
                                         {"Label78", "Label80"}, {"Label28", "Label30"}, {"Label84", "Label86"},
                                         {"Label40", "Label42"}, {"Label46", "Label48"}, {"Label51", "Label53"},
                                         {"Label59", "Label61"}, {"Label68", "Label70"}};
    const char* sheetNames[pgCount] = {"TabSheetJPEG1", "TabSheetJPEG2", "TabSheetTIFF1", "TabSheetTIFF2",
                                       "TabSheetGIF1",  "TabSheetGIF2",  "TabSheetBMP1",  "TabSheetPCX1",
                                       "TabSheetPNG1",  "TabSheetTGA1",  "TabSheetJ20001"};
    const char* captions[pgCount] = {"JPEG", "JPEG", "TIFF", "TIFF", "GIF", "GIF",
                                     "BMP",  "PCX",  "PNG",  "TGA",  "JPEG2000"};
    QGridLayout* grids[pgCount];
    // Each page gets a grid and its two size labels, which start as "---" until ShowSourceSize
    // fills one in.
    for (int i = 0; i < pgCount; ++i) {
        Sheets[i] = new QWidget;
        Sheets[i]->setObjectName(sheetNames[i]);
        grids[i] = new QGridLayout(Sheets[i]);
        PageControl1->addTab(Sheets[i], captions[i]);
        OriginalSize[i] = label(sizeNames[i][0], "---");
        CompressedSize[i] = label(sizeNames[i][1], "---");
    }
    // Rows of (caption, control) on a page; the size captions end each page.
    auto row = [](QGridLayout* g, QWidget* Caption, QWidget* Control, QWidget* Extra = nullptr) {
        const int r = g->rowCount();
        if (Caption)
            g->addWidget(Caption, r, 0);
        if (Control)
            g->addWidget(Control, r, 1);
        if (Extra)
            g->addWidget(Extra, r, 2);
    };
    // Ends a page with the two size rows. The captions carry the property ieSizeCaption (0 for
    // original, 1 for compressed), so SetLanguage can find them without object names. The stretch
    // row below them pushes the page's rows to the top.
    auto sizes = [&](int Page) {
        QGridLayout* g = grids[Page];
        auto* orig = label("", "Original size:");
        orig->setProperty("ieSizeCaption", 0);
        auto* comp = label("", "Compressed size:");
        comp->setProperty("ieSizeCaption", 1);
        const int r = g->rowCount();
        g->addWidget(orig, r, 0);
        g->addWidget(OriginalSize[Page], r, 1);
        g->addWidget(comp, r + 1, 0);
        g->addWidget(CompressedSize[Page], r + 1, 1);
        g->setRowStretch(r + 2, 1);
        g->setColumnStretch(1, 1);
    };
    auto sub = [](QGroupBox* Box) {
        auto* g = new QGridLayout(Box);
        return g;
    };

    // JPEG, normal.
    Edit22 = edit("Edit22");
    // Quality runs from 0 to 100; Edit22 beside the slider shows the same number and can also set
    // it.
    TrackBar13 = track("TrackBar13", 100, 5);
    row(grids[pgJPEG1], label("Label23", "Quality:"), TrackBar13, Edit22);
    ComboBox1 = combo("ComboBox1", {"ISLOW", "IFAST", "FLOAT"});
    Edit23 = edit("Edit23");
    ComboBox13 = combo("ComboBox13", {"RGB", "GrayScale", "YCbCr", "CMYK", "YCbCrK"});
    CheckBox2 = check("CheckBox2", "&Optimal Huffman");
    CheckBox3 = check("CheckBox3", "P&rogressive");
    {
        auto* box = group("GroupBox5", " Advanced ");
        auto* g = sub(box);
        row(g, label("Label26", "DCT method:"), ComboBox1);
        row(g, label("Label27", "Smoothing factor:"), Edit23);
        row(g, label("Label57", "Photometric:"), ComboBox13);
        row(g, CheckBox2, CheckBox3);
        grids[pgJPEG1]->addWidget(box, grids[pgJPEG1]->rowCount(), 0, 1, 3);
    }
    sizes(pgJPEG1);
    // JPEG, simplified.
    Edit16 = edit("Edit16");
    TrackBar2 = track("TrackBar2", 100, 5);
    row(grids[pgJPEG2], label("Label72", "Quality:"), TrackBar2, Edit16);
    sizes(pgJPEG2);

    // TIFF, normal.
    ComboBox2 = combo("ComboBox2", {});
    Edit1 = edit("Edit1");
    // The position of each entry is used directly as the photometric value, both when showing and
    // when reading it back.
    ComboBox3 = combo("ComboBox3", {"WHITEISZERO/Gray", "BLACKISZERO/Gray", "RGB", "RGBPALETTE", "TRANSPMASK", "CMYK",
                                    "YCBCR", "CIELAB"});
    // Positions match TIFFLayouts and the tcBW, tc16, tc256 and tc16M constants.
    ComboBox4 = combo("ComboBox4", {"B/W", "16", "256", "65536", "16M"});
    row(grids[pgTIFF1], label("Label5", "Compression:"), ComboBox2);
    row(grids[pgTIFF1], label("Label6", "Image index:"), Edit1);
    row(grids[pgTIFF1], label("Label7", "Photometric:"), ComboBox3);
    row(grids[pgTIFF1], label("Label19", "Colors:"), ComboBox4);
    Edit2 = edit("Edit2");
    Edit3 = edit("Edit3");
    Edit4 = edit("Edit4");
    Edit5 = edit("Edit5");
    Edit6 = edit("Edit6");
    Edit7 = edit("Edit7");
    Edit8 = edit("Edit8");
    {
        auto* box = group("GroupBox1", " Scanned document info ");
        auto* g = sub(box);
        row(g, label("Label8", "Horiz.position (inch):"), Edit2);
        row(g, label("Label10", "Vert.position (inch):"), Edit3);
        row(g, label("Label12", "Name:"), Edit4);
        row(g, label("Label13", "Description:"), Edit5);
        row(g, label("Label14", "Page name:"), Edit6);
        row(g, label("Label15", "Page number:"), Edit7);
        row(g, label("Label16", "o&f"), Edit8);
        grids[pgTIFF1]->addWidget(box, grids[pgTIFF1]->rowCount(), 0, 1, 3);
    }
    sizes(pgTIFF1);
    // TIFF, simplified.
    ComboBox16 = combo("ComboBox16", {});
    ComboBox17 = combo("ComboBox17", {"2", "16", "256", "16777216"});
    row(grids[pgTIFF2], label("Label81", "Compression:"), ComboBox16);
    row(grids[pgTIFF2], label("Label82", "Colors:"), ComboBox17);
    sizes(pgTIFF2);

    // GIF, normal.
    const QStringList gifColours = {"B/W", "4", "8", "16", "32", "64", "128", "256"};
    Edit9 = edit("Edit9");
    ComboBox5 = combo("ComboBox5", gifColours);
    // The check box shares its row with the transparent-colour caption and swatch, which GIFChange
    // enables only while it is checked.
    CheckBox4 = check("CheckBox4", "&Transparent:");
    Label34 = label("Label34", "Transparent color:");
    Panel3 = panel("Panel3");
    CheckBox5 = check("CheckBox5", "I&nterlaced:");
    Panel4 = panel("Panel4");
    row(grids[pgGIF1], label("Label20", "Image index:"), Edit9);
    row(grids[pgGIF1], label("Label21", "Colors:"), ComboBox5);
    row(grids[pgGIF1], CheckBox4, Label34, Panel3);
    row(grids[pgGIF1], CheckBox5, nullptr);
    row(grids[pgGIF1], label("Label35", "Background:"), Panel4);
    Edit12 = edit("Edit12");
    Edit10 = edit("Edit10");
    Edit11 = edit("Edit11");
    {
        auto* box = group("GroupBox2", " Advanced ");
        auto* g = sub(box);
        row(g, label("Label33", "Delay time:"), Edit12, label("Label39", "1/100 s"));
        row(g, label("Label31", "Horiz.position:"), Edit10);
        row(g, label("Label32", "Vert.position:"), Edit11);
        grids[pgGIF1]->addWidget(box, grids[pgGIF1]->rowCount(), 0, 1, 3);
    }
    sizes(pgGIF1);
    // GIF, simplified.
    ComboBox18 = combo("ComboBox18", gifColours);
    row(grids[pgGIF2], label("Label87", "Colors:"), ComboBox18);
    sizes(pgGIF2);

    // BMP and PCX.
    ComboBox6 = combo("ComboBox6", {"UNCOMPRESSED", "RLE"});
    ComboBox7 = combo("ComboBox7", {"B/W", "16", "256", "16M", "16M (32bit)"});
    row(grids[pgBMP1], label("Label37", "Compression:"), ComboBox6);
    row(grids[pgBMP1], label("Label38", "Colors:"), ComboBox7);
    sizes(pgBMP1);
    ComboBox8 = combo("ComboBox8", {"UNCOMPRESSED", "RLE"});
    ComboBox9 = combo("ComboBox9", {"B/W", "16", "256", "16M"});
    row(grids[pgPCX1], label("Label43", "Compression:"), ComboBox8);
    row(grids[pgPCX1], label("Label44", "Colors:"), ComboBox9);
    sizes(pgPCX1);

    // PNG.
    ComboBox10 = combo("ComboBox10", {"B/W", "256", "16M"});
    Label54 = label("Label54", "Background:");
    Panel1 = panel("Panel1");
    row(grids[pgPNG1], label("Label49", "Colors:"), ComboBox10);
    row(grids[pgPNG1], Label54, Panel1);
    ComboBox11 = combo("ComboBox11", {"None", "Sub", "Paeth"});
    CheckBox6 = check("CheckBox6", "I&nterlaced");
    // The position is the compression level: "None" is 0 and "Max" is 9, which is why
    // ShowParameters clamps the value to 0 to 9.
    ComboBox12 = combo("ComboBox12", {"None", "1", "2", "3", "4", "5", "6", "7", "8", "Max"});
    {
        auto* box = group("GroupBox3", " Advanced ");
        // Kept so that FormActivate can hide the advanced PNG options on simplified forms.
        GroupBox3 = box;
        auto* g = sub(box);
        row(g, label("Label55", "Filter:"), ComboBox11);
        row(g, CheckBox6, nullptr);
        row(g, label("Label56", "Compression:"), ComboBox12);
        grids[pgPNG1]->addWidget(box, grids[pgPNG1]->rowCount(), 0, 1, 3);
    }
    sizes(pgPNG1);

    // TGA.
    ComboBox14 = combo("ComboBox14", {"B/W", "256", "16M"});
    Label63 = label("Label63", "Background:");
    Panel5 = panel("Panel5");
    CheckBox1 = check("CheckBox1", "Compression:");
    Label64 = label("Label64", "Name:");
    Edit13 = edit("Edit13");
    Label65 = label("Label65", "Description:");
    Edit14 = edit("Edit14");
    row(grids[pgTGA1], label("Label62", "Colors:"), ComboBox14);
    row(grids[pgTGA1], Label63, Panel5);
    row(grids[pgTGA1], CheckBox1, nullptr);
    row(grids[pgTGA1], Label64, Edit13);
    row(grids[pgTGA1], Label65, Edit14);
    sizes(pgTGA1);

    // JPEG 2000.
    Edit15 = edit("Edit15");
    // Range 0 to 1000 stands for a rate of 0.0 to 1.0 in steps of 0.001.
    TrackBar1 = track("TrackBar1", 1000, 20);
    ComboBox15 = combo("ComboBox15", {"GrayScale", "RGB", "YCbCr"});
    Label71 = label("Label71", "Photometric:");
    row(grids[pgJ20001], label("Label66", "Rate:"), TrackBar1, Edit15);
    row(grids[pgJ20001], Label71, ComboBox15);
    sizes(pgJ20001);

    // Buttons.
    Button1 = new QPushButton("OK", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton("Cancel", this);
    Button2->setObjectName("Button2");
    Button3 = new QPushButton("&Preview", this);
    Button3->setObjectName("Button3");
    Button4 = new QPushButton("&Apply", this);
    Button4->setObjectName("Button4");
    // Only OK is the default button, so Enter in an edit field never previews, applies or cancels
    // by accident.
    for (QPushButton* b : {Button2, Button3, Button4})
        b->setAutoDefault(false);
    chkLockPreview = check("chkLockPreview", "Lock Preview");
    chkLockPreview->setToolTip("Automatically updates your preview with the changes you have selected");

    auto* top = new QHBoxLayout;
    top->addWidget(Panel2, 1);
    top->addWidget(PageControl1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkLockPreview);
    bottom->addWidget(Button3);
    bottom->addStretch(1);
    bottom->addWidget(Button4);
    bottom->addWidget(Button1);
    bottom->addWidget(Button2);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addLayout(bottom);

    // Handlers.
    connect(Button1, &QPushButton::clicked, this, [this] {
        ApplyAct();
        accept();
    });
    // Cancel closes without writing back; applied changes already in EditedParams stay.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, [this] { DoPreview(); });
    // Apply writes back and then disables itself until the next change.
    connect(Button4, &QPushButton::clicked, this, [this] {
        ApplyAct();
        Button4->setEnabled(false);
    });
    // While the preview is locked, changes refresh it automatically, so the Preview button is
    // disabled. Turning the lock on also previews at once.
    connect(chkLockPreview, &QCheckBox::toggled, this, [this](bool On) {
        Button3->setEnabled(!On);
        if (On)
            DoPreview();
    });
    // Tab changes made while ControlsReady is false, such as the ones FormActivate makes, do not
    // reload the page.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (ControlsReady)
            PageChanged();
    });

    // Generic helpers: Handler may be any callable, so each connection can capture its own
    // control.
    auto onEdit = [this](QLineEdit* E, auto Handler) {
        connect(E, &QLineEdit::textChanged, this, Handler);
    };
    auto onCombo = [this](QComboBox* C, auto Handler) {
        connect(C, &QComboBox::currentIndexChanged, this, Handler);
    };
    auto onCheck = [this](QCheckBox* C, auto Handler) {
        connect(C, &QCheckBox::toggled, this, Handler);
    };

    // Every normal-page JPEG control except the two edit fields goes through JPEGTrackChange,
    // which reads all of them at once.
    connect(TrackBar13, &QSlider::valueChanged, this, [this] { JPEGTrackChange(); });
    for (QComboBox* c : {ComboBox1, ComboBox13})
        onCombo(c, [this] { JPEGTrackChange(); });
    for (QCheckBox* c : {CheckBox2, CheckBox3})
        onCheck(c, [this] { JPEGTrackChange(); });
    // Both the quality and the smoothing edits go through JPEGEditChange, which passes the typed
    // quality to the slider first.
    for (QLineEdit* e : {Edit22, Edit23})
        onEdit(e, [this] { JPEGEditChange(); });
    // The flag tells JPEG2Change which of the two quality controls is the source of the change.
    connect(TrackBar2, &QSlider::valueChanged, this, [this] { JPEG2Change(false); });
    onEdit(Edit16, [this] { JPEG2Change(true); });

    connect(TrackBar1, &QSlider::valueChanged, this, [this] { J2000TrackChange(); });
    onCombo(ComboBox15, [this] { J2000TrackChange(); });
    onEdit(Edit15, [this] { J2000EditChange(); });

    // The sender is passed so that TIFFChange knows which of the photometric and colour lists to
    // keep consistent with the other.
    for (QComboBox* c : {ComboBox2, ComboBox3, ComboBox4})
        onCombo(c, [this, c] { TIFFChange(c); });
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8})
        onEdit(e, [this, e] { TIFFChange(e); });
    for (QComboBox* c : {ComboBox16, ComboBox17})
        onCombo(c, [this, c] { TIFF2Change(c); });

    // Both GIF colour lists share GIFChange; the simplified list is told apart by its pointer.
    for (QComboBox* c : {ComboBox5, ComboBox18})
        onCombo(c, [this, c] { GIFChange(c); });
    for (QCheckBox* c : {CheckBox4, CheckBox5})
        onCheck(c, [this, c] { GIFChange(c); });
    for (QLineEdit* e : {Edit9, Edit10, Edit11, Edit12})
        onEdit(e, [this, e] { GIFChange(e); });

    // BMPPCXChange decides from the active page whether the BMP or the PCX lists count.
    for (QComboBox* c : {ComboBox6, ComboBox7, ComboBox8, ComboBox9})
        onCombo(c, [this] { BMPPCXChange(); });
    for (QComboBox* c : {ComboBox10, ComboBox11, ComboBox12})
        onCombo(c, [this] { PNGChange(); });
    onCheck(CheckBox6, [this] { PNGChange(); });
    onCombo(ComboBox14, [this] { TGAChange(); });
    onCheck(CheckBox1, [this] { TGAChange(); });
    for (QLineEdit* e : {Edit13, Edit14})
        onEdit(e, [this] { TGAChange(); });
}

// --- captions ------------------------------------------------------------------------

void TfIOPreviews::SetLanguage(TMsgLanguage Language)
{
    // Looks up the translated word for W in the chosen language.
    auto word = [Language](TMsgLanguageWords W) { return QString::fromStdString(iemsg(W, Language)); };
    setWindowTitle(word(IEMSG_PARAMETERSPREVIEW));
    struct TEntry {
        TMsgLanguageWords Word;
        const char* Suffix;  // ":" or "" ; " " marks a group box (blank both sides)
        std::initializer_list<const char*> Names;
    };
    // Each entry gives one translated word to every listed widget; a word used on several pages
    // lists all of their widgets.
    const TEntry table[] = {
        {IEMSG_SOURCE, ":", {"Label1"}},
        {IEMSG_RESULT, ":", {"Label2"}},
        {IEMSG_CANCEL, "", {"Button2"}},
        {IEMSG_OK, "", {"Button1"}},
        {IEMSG_PREVIEW, "", {"Button3"}},
        {IEMSG_LOCKPREVIEW, "", {"chkLockPreview"}},
        {IEMSG_APPLY, "", {"Button4"}},
        {IEMSG_QUALITY, ":", {"Label23", "Label72"}},
        {IEMSG_DCTMETHOD, ":", {"Label26"}},
        {IEMSG_SMOOTHINGFACTOR, ":", {"Label27"}},
        {IEMSG_OPTIMALHUFFMAN, "", {"CheckBox2"}},
        {IEMSG_PROGRESSIVE, "", {"CheckBox3"}},
        {IEMSG_PHOTOMETRIC, ":", {"Label57", "Label71", "Label7"}},
        {IEMSG_ADVANCED, " ", {"GroupBox5", "GroupBox2", "GroupBox3"}},
        {IEMSG_RATE, ":", {"Label66"}},
        {IEMSG_COMPRESSION, ":", {"Label5", "Label81", "Label37", "Label43", "Label56", "CheckBox1"}},
        {IEMSG_COLORS, ":", {"Label19", "Label82", "Label21", "Label87", "Label38", "Label44", "Label49", "Label62"}},
        {IEMSG_IMAGEINDEX, ":", {"Label6", "Label20"}},
        {IEMSG_SCANNDEDDOCUMENTINFO, " ", {"GroupBox1"}},
        {IEMSG_NAME, ":", {"Label12", "Label64"}},
        {IEMSG_DESCRIPTION, ":", {"Label13", "Label65"}},
        {IEMSG_PAGENAME, ":", {"Label14"}},
        {IEMSG_PAGENUMBER, ":", {"Label15"}},
        {IEMSG_OF, "", {"Label16"}},
        {IEMSG_HORIZPOSITIONINCH, ":", {"Label8"}},
        {IEMSG_VERTPOSITIONINCH, ":", {"Label10"}},
        {IEMSG_TRANSPARENT, ":", {"CheckBox4"}},
        {IEMSG_TRANSPARENTCOLOR, ":", {"Label34"}},
        {IEMSG_INTERLACED, ":", {"CheckBox5"}},
        {IEMSG_INTERLACED, "", {"CheckBox6"}},
        {IEMSG_BACKGROUND, ":", {"Label35", "Label54", "Label63"}},
        {IEMSG_HORIZPOSITION, ":", {"Label31"}},
        {IEMSG_VERTPOSITION, ":", {"Label32"}},
        {IEMSG_DELAYTIME, ":", {"Label33"}},
        {IEMSG_FILTER, ":", {"Label55"}},
    };
    for (const TEntry& e : table) {
        // A suffix of a single blank marks a group-box title, which gets a blank on both sides.
        // Example: "Advanced" becomes " Advanced ", while "Quality" with suffix ":" becomes
        // "Quality:".
        const bool boxed = std::string(e.Suffix) == " ";
        const QString text = boxed ? " " + word(e.Word) + " " : word(e.Word) + e.Suffix;
        for (const char* name : e.Names) {
            // A name with no matching child gives null; every cast then fails and the name is
            // skipped. QLabel is tried first, then QAbstractButton, which covers both check boxes
            // and push buttons, and then QGroupBox.
            QWidget* w = findChild<QWidget*>(name);
            if (auto* l = qobject_cast<QLabel*>(w))
                l->setText(text);
            else if (auto* b = qobject_cast<QAbstractButton*>(w))
                b->setText(text);
            else if (auto* g = qobject_cast<QGroupBox*>(w))
                g->setTitle(text);
        }
    }
    // The size captions have no object names and are found by the property set in BuildForm
    // instead.
    for (QLabel* l : findChildren<QLabel*>()) {
        const QVariant which = l->property("ieSizeCaption");
        if (which.isValid())
            l->setText(word(which.toInt() == 0 ? IEMSG_ORIGINALSIZE : IEMSG_COMPRESSEDSIZE) + ":");
    }
    // Kept for the palette dialog that PickPanelColour opens; the leading "&" gives the button its
    // keyboard accelerator.
    CancelCaption = "&" + iemsg(IEMSG_CANCEL, Language);
}

// --- pages ---------------------------------------------------------------------------

bool TfIOPreviews::SetPreviewParams(TPreviewParams Pages)
{
    // Stores the requested pages in ShownPages. When ppAUTO is set and EditedParams is present,
    // the page bit for its file type is added; ioJP2 and ioJ2K both select the JPEG 2000 page.
    // Returns false only when the result is the ppAUTO bit alone, for example ppAUTO with no
    // EditedParams or with a file type not listed here.
    ShownPages = Pages;
    if ((Pages & IEPreviewPage(ppAUTO)) && EditedParams) {
        switch (EditedParams->FILETYPE) {
        case ioTIFF: ShownPages |= IEPreviewPage(ppTIFF); break;
        case ioGIF: ShownPages |= IEPreviewPage(ppGIF); break;
        case ioJPEG: ShownPages |= IEPreviewPage(ppJPEG); break;
        case ioPCX: ShownPages |= IEPreviewPage(ppPCX); break;
        case ioBMP: ShownPages |= IEPreviewPage(ppBMP); break;
        case ioPNG: ShownPages |= IEPreviewPage(ppPNG); break;
        case ioTGA: ShownPages |= IEPreviewPage(ppTGA); break;
        case ioJP2:
        case ioJ2K: ShownPages |= IEPreviewPage(ppJ2000); break;
        default: break;
        }
    }
    return ShownPages != IEPreviewPage(ppAUTO);
}

// Maps the current tab index to TPage, which works because tabs were added in TPage order. With no
// current tab (-1) it falls back to pgJPEG1.
TfIOPreviews::TPage TfIOPreviews::ActivePage() const
{
    const int i = PageControl1->currentIndex();
    return i >= 0 && i < pgCount ? static_cast<TPage>(i) : pgJPEG1;
}

void TfIOPreviews::SetActivePage(TPage Page)
{
    PageControl1->setCurrentIndex(Page);
}

bool TfIOPreviews::PageVisible(TPage Page) const
{
    return PageControl1->isTabVisible(Page);
}

// LZW is offered only when an LZW compression function is set in DefTIFF_LZWCOMPFUNC.
bool TfIOPreviews::LZWOffered() const
{
    return DefTIFF_LZWCOMPFUNC != nullptr;
}

// Rebuilds both TIFF compression lists in the order IETIFFCompressionToIndex and
// IETIFFIndexToCompression expect. FLZW stores the flag those two functions are later called with,
// so the list and the conversions stay in step. Quietly keeps clear and addItems from running the
// TIFF handlers.
void TfIOPreviews::FillTIFFCompressions()
{
    FLZW = LZWOffered();
    QStringList items = {"UNCOMPRESSED", "CCITT1D", "G3FAX1D", "G3FAX2D", "G4FAX"};
    if (FLZW)
        items << "LZW";
    items << "JPEG" << "PACKBITS";
    Quietly([&] {
        for (QComboBox* c : {ComboBox2, ComboBox16}) {
            c->clear();
            c->addItems(items);
        }
    });
}

// The form is prepared each time it is shown, after Qt has shown it.
void TfIOPreviews::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FormActivate();
}

// Prepares the form for display in a fixed order: lock state, tab visibility and active tab, TIFF
// compression lists, Values read from EditedParams, controls filled, layout sized, source fitted
// and a first preview run.
void TfIOPreviews::FormActivate()
{
    // Set first, so that Quietly below restores it to true after each quiet section.
    ControlsReady = true;
    // DefaultLockPreview is applied quietly; its toggled handler would otherwise preview before
    // any parameters were read.
    Quietly([&] { chkLockPreview->setChecked(DefaultLockPreview); });
    Button3->setEnabled(!chkLockPreview->isChecked());

    // The tab widget stays hidden while its tabs are switched on and off, and is shown again
    // below.
    PageControl1->hide();
    // The file type's DialogPage gives the format whose tab opens first; with no EditedParams or
    // no format info there is none.
    const PIEFileFormatInfo info = EditedParams ? IEFileFormatGetInfo(EditedParams->FILETYPE) : nullptr;
    const TPreviewParams initial = info ? info->DialogPage : 0;
    struct TOffer {
        TPreviewParam Param;
        TPage Normal, Simple;
    };
    // BMP, PCX, PNG, TGA and JPEG 2000 have a single page, used in both normal and simplified
    // mode.
    const TOffer offers[] = {{ppJPEG, pgJPEG1, pgJPEG2}, {ppTIFF, pgTIFF1, pgTIFF2}, {ppGIF, pgGIF1, pgGIF2},
                             {ppBMP, pgBMP1, pgBMP1},    {ppPCX, pgPCX1, pgPCX1},    {ppPNG, pgPNG1, pgPNG1},
                             {ppTGA, pgTGA1, pgTGA1},    {ppJ2000, pgJ20001, pgJ20001}};
    int active = -1;
    Quietly([&] {
        for (int i = 0; i < pgCount; ++i)
            PageControl1->setTabVisible(i, false);
        for (const TOffer& o : offers) {
            const TPage page = Simplified ? o.Simple : o.Normal;
            // ppALL shows every format; otherwise only the formats whose bits are in ShownPages
            // are shown.
            const bool visible = (ShownPages & IEPreviewPage(ppALL)) || (ShownPages & IEPreviewPage(o.Param));
            PageControl1->setTabVisible(page, visible);
            // If several visible formats match the initial bits, the last one in offers wins.
            if (visible && (initial & IEPreviewPage(o.Param)))
                active = page;
        }
        // With no match, the first visible tab in TPage order is made current.
        if (active < 0)
            for (int i = 0; i < pgCount && active < 0; ++i)
                if (PageControl1->isTabVisible(i))
                    active = i;
        if (active >= 0)
            PageControl1->setCurrentIndex(active);
        // The simplified pages leave out what only the full ones offer.
        for (QWidget* w : std::initializer_list<QWidget*>{Label54, Panel1, GroupBox3, Label63, Panel5, Label64,
                                                           Edit13, Label65, Edit14, Label71, ComboBox15})
            w->setVisible(!Simplified);
    });

    // Runs on every show, so a change of DefTIFF_LZWCOMPFUNC since the last show is picked up.
    FillTIFFCompressions();
    VivezUz1->SetChessboardStyle(12, bsSolid);
    VivezUz2->SetChessboardStyle(12, bsSolid);

    PageControl1->show();
    // ReadParameters must come before ShowParameters, which fills the controls from Values.
    ReadParameters();
    ShowParameters();
    // The views get their sizes before the source is fitted into its own;
    // no events are run here, so nothing the caller queued runs half-shown.
    layout()->activate();
    // Fits the source image into its view now that the layout has given the view its size.
    VivezUz1->Fit();
    // PageChanged reads and shows the parameters again for the page that is current now, and
    // leaves Apply disabled.
    PageChanged();
    Activated = true;
    // The first preview always runs, whether or not Lock Preview is on.
    DoPreview();
}

// Runs when the user switches tabs. Values are reloaded from EditedParams, the new page's controls
// are filled, and the preview is refreshed if locked. Apply is disabled because nothing has been
// changed on the new page yet.
void TfIOPreviews::PageChanged()
{
    ControlsReady = true;
    // Unapplied choices of the page left behind are dropped.
    ReadParameters();
    ShowParameters();
    PreviewIfLocked();
    Button4->setEnabled(false);
}

void TfIOPreviews::PreviewIfLocked()
{
    // Repaints the result view at once instead of waiting for the event loop.
    if (chkLockPreview->isChecked()) {
        DoPreview();
        VivezUz2->repaint();
    }
}

// Called by every change handler. Preview is the handler's report of whether a setting that
// affects the result changed. Apply is enabled either way, so editing a text field such as a TIFF
// page name enables Apply without a new preview.
void TfIOPreviews::Changed(bool Preview)
{
    if (Preview)
        PreviewIfLocked();
    Button4->setEnabled(true);
}

// --- reading and showing -----------------------------------------------------------------

void TfIOPreviews::ReadParameters()
{
    // Without EditedParams, Values keeps what it held before.
    if (!EditedParams)
        return;
    const TIOParamsVals& p = *EditedParams;
    TIEPreviewsValues& v = Values;
    v.JPEG_QUALITY = p.JPEG_QUALITY;
    v.JPEG_COLORSPACE = p.JPEG_COLORSPACE;
    // Only DCT methods up to FLOAT, the three entries of ComboBox1, are taken; for any other value
    // Values keeps its previous method.
    if (p.JPEG_DCTMETHOD <= ioJPEG_FLOAT)
        v.JPEG_DCTMETHOD = p.JPEG_DCTMETHOD;
    v.JPEG_OPTIMALHUFFMAN = p.JPEG_OPTIMALHUFFMAN;
    v.JPEG_SMOOTH = p.JPEG_SMOOTH;
    v.JPEG_PROGRESSIVE = p.JPEG_PROGRESSIVE;
    v.J2000_RATE = p.J2000_RATE;
    v.J2000_COLORSPACE = p.J2000_COLORSPACE;
    v.TIFF_COMPRESSION = p.TIFF_COMPRESSION;
    v.TIFF_IMAGEINDEX = p.TIFF_IMAGEINDEX;
    v.TIFF_PHOTOMETINTEPRET = p.TIFF_PHOTOMETINTEPRET;
    v.TIFF_XPOS = p.TIFF_XPOS;
    v.TIFF_YPOS = p.TIFF_YPOS;
    v.TIFF_DOCUMENTNAME = p.TIFF_DOCUMENTNAME;
    v.TIFF_IMAGEDESCRIPTION = p.TIFF_IMAGEDESCRIPTION;
    v.TIFF_PAGENAME = p.TIFF_PAGENAME;
    v.TIFF_PAGENUMBER = p.TIFF_PAGENUMBER;
    v.TIFF_PAGECOUNT = p.TIFF_PAGECOUNT;
    v.TIFF_LZWDECOMP = p.TIFF_LZWDECOMP;
    v.TIFF_LZWCOMP = p.TIFF_LZWCOMP;
    v.TIFF_SAMPLESPERPIXEL = p.SAMPLESPERPIXEL;
    v.TIFF_BITSPERSAMPLE = p.BITSPERSAMPLE;
    v.GIF_IMAGEINDEX = p.GIF_IMAGEINDEX;
    v.GIF_XPOS = p.GIF_XPOS;
    v.GIF_YPOS = p.GIF_YPOS;
    v.GIF_DELAYTIME = p.GIF_DELAYTIME;
    v.GIF_TRANSPARENT = p.GIF_TRANSPARENT;
    v.GIF_TRANSPCOLOR = p.GIF_TRANSPCOLOR;
    v.GIF_INTERLACED = p.GIF_INTERLACED;
    v.GIF_BACKGROUND = p.GIF_BACKGROUND;
    // GIF bits come from the common bits-per-sample value, limited to 1 to 8. Example: 16 gives 8,
    // which shows as "256" colours.
    v.GIF_BITS = std::clamp(p.BITSPERSAMPLE, 1, 8);
    v.BMP_COMPRESSION = p.BMP_COMPRESSION;
    v.PCX_COMPRESSION = p.PCX_COMPRESSION;
    v.PNG_INTERLACED = p.PNG_INTERLACED;
    v.PNG_BACKGROUND = p.PNG_BACKGROUND;
    v.PNG_FILTER = p.PNG_FILTER;
    v.PNG_COMPRESSION = p.PNG_COMPRESSION;
    v.TGA_BACKGROUND = p.TGA_BACKGROUND;
    v.TGA_COMPRESSED = p.TGA_COMPRESSED;
    v.TGA_IMAGENAME = p.TGA_IMAGENAME;
    v.TGA_DESCRIPTOR = p.TGA_DESCRIPTOR;

    const int32_t spp = p.SAMPLESPERPIXEL, bps = p.BITSPERSAMPLE;
    // Converts the common sample layout into a BMP colour-list position. Layouts not listed, such
    // as 4 samples, leave BMP_COLORS unchanged; 3 samples of 5 bits count as 16M.
    if (spp == 1 && bps == 1)
        v.BMP_COLORS = 0;
    else if (spp == 1 && bps == 4)
        v.BMP_COLORS = 1;
    else if (spp == 1 && bps == 8)
        v.BMP_COLORS = 2;
    else if (spp == 3 && (bps == 5 || bps == 8))
        v.BMP_COLORS = 3;
    // As for BMP, but any three-sample layout counts as 16M, whatever its bit depth.
    if (spp == 1 && bps == 1)
        v.PCX_COLORS = 0;
    else if (spp == 1 && bps == 4)
        v.PCX_COLORS = 1;
    else if (spp == 1 && bps == 8)
        v.PCX_COLORS = 2;
    else if (spp == 3)
        v.PCX_COLORS = 3;
    // One sample of 1 bit gives B/W (0), any other single sample gives 256 (1), and more samples
    // give 16M (2). TGA uses the same three-entry list.
    v.PNG_COLORS = spp == 1 ? (bps == 1 ? 0 : 1) : 2;
    v.TGA_COLORS = v.PNG_COLORS;
}

// Shows the source bitmap's size as row length times height, or 0 with no bitmap. Example: 100
// rows of 300 bytes show "30000 bytes". Only the active page's label is updated.
void TfIOPreviews::ShowSourceSize()
{
    TIEBitmap* b = VivezUz1->GetIEBitmap();
    const int64_t bytes = b ? static_cast<int64_t>(b->GetRowLen()) * b->GetHeight() : 0;
    OriginalSize[ActivePage()]->setText(Num(bytes) + " bytes");
}

void TfIOPreviews::ShowParameters()
{
    TIEPreviewsValues& v = Values;
    // Everything runs quietly so that setting the controls does not feed back into Values through
    // the change handlers.
    Quietly([&] {
        switch (ActivePage()) {
        case pgJPEG1:
            Edit22->setText(Num(v.JPEG_QUALITY));
            TrackBar13->setValue(v.JPEG_QUALITY);
            ComboBox1->setCurrentIndex(v.JPEG_DCTMETHOD);
            Edit23->setText(Num(v.JPEG_SMOOTH));
            ComboBox13->setCurrentIndex(v.JPEG_COLORSPACE);
            CheckBox2->setChecked(v.JPEG_OPTIMALHUFFMAN);
            CheckBox3->setChecked(v.JPEG_PROGRESSIVE);
            break;
        case pgJPEG2:
            Edit16->setText(Num(v.JPEG_QUALITY));
            TrackBar2->setValue(v.JPEG_QUALITY);
            break;
        case pgJ20001: {
            // The rate is shown in thousandths, rounded. Example: 0.25 shows as 250 in both the
            // edit and the slider.
            const int32_t r = static_cast<int32_t>(Round(v.J2000_RATE * 1000));
            Edit15->setText(Num(r));
            TrackBar1->setValue(r);
            ComboBox15->setCurrentIndex(v.J2000_COLORSPACE);
            break;
        }
        case pgTIFF1: {
            // The list position comes from the compression, and the compression is then read back
            // from that position.
            ComboBox2->setCurrentIndex(IETIFFCompressionToIndex(v.TIFF_COMPRESSION, FLZW));
            // A compression the list cannot offer is shown and kept as the
            // entry that stands in its place.
            v.TIFF_COMPRESSION = IETIFFIndexToCompression(ComboBox2->currentIndex(), FLZW);
            Edit1->setText(Num(v.TIFF_IMAGEINDEX));
            ComboBox3->setCurrentIndex(v.TIFF_PHOTOMETINTEPRET);
            const int32_t spp = v.TIFF_SAMPLESPERPIXEL, bps = v.TIFF_BITSPERSAMPLE;
            // First picks the colour entry from the sample layout. Example: 1 sample of 8 bits
            // gives tc256, and 1 sample of 16 bits gives position 3 (65536).
            int colours = -1;
            if (spp == 1 && bps == 1)
                colours = tcBW;
            else if (spp == 1 && bps >= 2 && bps <= 4)
                colours = tc16;
            else if (spp == 1 && bps >= 5 && bps <= 8)
                colours = tc256;
            else if (spp == 1 && bps == 16)
                colours = 3;
            else if (spp == 3 && bps == 8)
                colours = tc16M;
            // The photometric interpretation then overrides that choice. CMYK, YCbCr and CIELAB
            // always show 16M. Greyscale shows B/W at 1 bit and 256 otherwise, so 4-bit grey shows
            // as 256. Any other photometric with a B/W or unmatched layout shows 16M; example: RGB
            // at 1 bit shows 16M.
            const int ph = v.TIFF_PHOTOMETINTEPRET;
            if (ph == ioTIFF_CMYK || ph == ioTIFF_YCBCR || ph == ioTIFF_CIELAB)
                colours = tc16M;
            else if (IsGrey(ph))
                colours = bps == 1 ? tcBW : tc256;
            else if (colours == tcBW || colours < 0)
                colours = tc16M;
            ComboBox4->setCurrentIndex(colours);
            Edit2->setText(Num(v.TIFF_XPOS));
            Edit3->setText(Num(v.TIFF_YPOS));
            Edit4->setText(QString::fromStdString(v.TIFF_DOCUMENTNAME));
            Edit5->setText(QString::fromStdString(v.TIFF_IMAGEDESCRIPTION));
            Edit6->setText(QString::fromStdString(v.TIFF_PAGENAME));
            Edit7->setText(Num(v.TIFF_PAGENUMBER));
            Edit8->setText(Num(v.TIFF_PAGECOUNT));
            break;
        }
        case pgTIFF2: {
            // Fax compressions force one 1-bit sample, and JPEG forces three 8-bit samples, before
            // the colour list is chosen.
            if (v.TIFF_COMPRESSION >= ioTIFF_CCITT1D && v.TIFF_COMPRESSION <= ioTIFF_G4FAX) {
                v.TIFF_SAMPLESPERPIXEL = 1;
                v.TIFF_BITSPERSAMPLE = 1;
            } else if (v.TIFF_COMPRESSION == ioTIFF_JPEG) {
                v.TIFF_SAMPLESPERPIXEL = 3;
                v.TIFF_BITSPERSAMPLE = 8;
            }
            ComboBox16->setCurrentIndex(IETIFFCompressionToIndex(v.TIFF_COMPRESSION, FLZW));
            v.TIFF_COMPRESSION = IETIFFIndexToCompression(ComboBox16->currentIndex(), FLZW);
            const int32_t spp = v.TIFF_SAMPLESPERPIXEL, bps = v.TIFF_BITSPERSAMPLE;
            // Layouts not matched below, such as 4 samples for CMYK, show position 3 (16777216
            // colours).
            int colours = 3;
            if (spp == 1 && bps == 1)
                colours = 0;
            else if (spp == 1 && bps >= 2 && bps <= 4)
                colours = 1;
            else if (spp == 1 && bps >= 5 && bps <= 8)
                colours = 2;
            ComboBox17->setCurrentIndex(colours);
            break;
        }
        case pgGIF1:
        case pgGIF2:
            (ActivePage() == pgGIF1 ? ComboBox5 : ComboBox18)->setCurrentIndex(v.GIF_BITS - 1);
            Edit9->setText(Num(v.GIF_IMAGEINDEX));
            CheckBox4->setChecked(v.GIF_TRANSPARENT);
            Label34->setEnabled(v.GIF_TRANSPARENT);
            Panel3->setEnabled(v.GIF_TRANSPARENT);
            SetPanelColor(Panel3, v.GIF_TRANSPCOLOR);
            CheckBox5->setChecked(v.GIF_INTERLACED);
            SetPanelColor(Panel4, v.GIF_BACKGROUND);
            Edit12->setText(Num(v.GIF_DELAYTIME));
            Edit10->setText(Num(v.GIF_XPOS));
            Edit11->setText(Num(v.GIF_YPOS));
            break;
        case pgBMP1:
            // Any BMP compression other than uncompressed shows as RLE, position 1.
            ComboBox6->setCurrentIndex(v.BMP_COMPRESSION == ioBMP_UNCOMPRESSED ? 0 : 1);
            ComboBox7->setCurrentIndex(v.BMP_COLORS);
            break;
        case pgPCX1:
            ComboBox8->setCurrentIndex(v.PCX_COMPRESSION == ioPCX_UNCOMPRESSED ? 0 : 1);
            ComboBox9->setCurrentIndex(v.PCX_COLORS);
            break;
        case pgPNG1:
            ComboBox10->setCurrentIndex(v.PNG_COLORS);
            SetPanelColor(Panel1, v.PNG_BACKGROUND);
            ComboBox11->setCurrentIndex(v.PNG_FILTER);
            CheckBox6->setChecked(v.PNG_INTERLACED);
            // Levels outside 0 to 9 show as the nearest end of the list.
            ComboBox12->setCurrentIndex(std::clamp(v.PNG_COMPRESSION, 0, 9));
            break;
        case pgTGA1:
            ComboBox14->setCurrentIndex(v.TGA_COLORS);
            SetPanelColor(Panel5, v.TGA_BACKGROUND);
            CheckBox1->setChecked(v.TGA_COMPRESSED);
            Edit13->setText(QString::fromStdString(v.TGA_IMAGENAME));
            Edit14->setText(QString::fromStdString(v.TGA_DESCRIPTOR));
            break;
        default:
            break;
        }
        // The original size is refreshed for every page, including the default case.
        ShowSourceSize();
    });
}

// --- change handlers ----------------------------------------------------------------------

void TfIOPreviews::JPEGTrackChange()
{
    // Reads every normal-page JPEG control into Values and reports whether any of them changed.
    if (!ControlsReady)
        return;
    TIEPreviewsValues& v = Values;
    const int32_t q = TrackBar13->value();
    // FEditSource 22 means the change started in Edit22; its text is not rewritten then, which
    // would disturb the user's typing.
    if (FEditSource != 22)
        Quietly([&] { Edit22->setText(Num(q)); });
    // max(0, …) turns a missing selection (-1) into the first entry.
    const auto cs = static_cast<TIOJPEGColorspace>(std::max(0, ComboBox13->currentIndex()));
    const auto dct = static_cast<TIOJPEGDctMethod>(std::max(0, ComboBox1->currentIndex()));
    const bool huff = CheckBox2->isChecked(), prog = CheckBox3->isChecked();
    const int32_t smooth = IntOr(Edit23->text(), 0);
    Changed(Store(v.JPEG_QUALITY, q) | Store(v.JPEG_COLORSPACE, cs) | Store(v.JPEG_DCTMETHOD, dct) |
            Store(v.JPEG_OPTIMALHUFFMAN, huff) | Store(v.JPEG_SMOOTH, smooth) | Store(v.JPEG_PROGRESSIVE, prog));
}

// Handles typing in the quality or smoothing edit. Unparsable quality text counts as 50. The
// slider is moved quietly, and JPEGTrackChange then reads everything. The slider keeps its value
// within 0 to 100, so a typed 150 stores 100 while the edit keeps "150".
void TfIOPreviews::JPEGEditChange()
{
    if (!ControlsReady)
        return;
    const int32_t q = IntOr(Edit22->text(), 50);
    const int32_t smooth = IntOr(Edit23->text(), 0);
    // Both edits route here, so the smoothing value is compared as well; if neither value differs
    // from Values, nothing runs.
    if (q == Values.JPEG_QUALITY && smooth == Values.JPEG_SMOOTH)
        return;
    FEditSource = 22;
    Quietly([&] { TrackBar13->setValue(q); });
    JPEGTrackChange();
    FEditSource = 0;
}

// Keeps the simplified JPEG page's slider and edit in step and stores the quality taken from the
// slider. Typed text that does not parse counts as 50, and text equal to the current quality does
// nothing.
void TfIOPreviews::JPEG2Change(bool FromEdit)
{
    if (!ControlsReady)
        return;
    if (FromEdit) {
        const int32_t q = IntOr(Edit16->text(), 50);
        if (q == Values.JPEG_QUALITY)
            return;
        Quietly([&] { TrackBar2->setValue(q); });
    } else {
        Quietly([&] { Edit16->setText(Num(TrackBar2->value())); });
    }
    const int32_t q = TrackBar2->value();
    // The value is always taken from the slider, so typed text outside 0 to 100 is stored as the
    // slider's clamped value.
    Changed(Store(Values.JPEG_QUALITY, q));
}

// Converts the slider's thousandths into a rate, for example 250 into 0.25, and stores it with the
// colour space. Values are stored before the edit is updated, so the edit shows the stored rate.
void TfIOPreviews::J2000TrackChange()
{
    if (!ControlsReady)
        return;
    const double rate = TrackBar1->value() / 1000.0;
    const auto cs = static_cast<TIOJ2000ColorSpace>(std::max(0, ComboBox15->currentIndex()));
    const bool changed = Store(Values.J2000_RATE, rate) | Store(Values.J2000_COLORSPACE, cs);
    // FEditSource 15 means the change came from Edit15, whose text is then left as typed.
    if (FEditSource != 15)
        Quietly([&] { Edit15->setText(Num(static_cast<int64_t>(Round(rate * 1000)))); });
    Changed(changed);
}

// Text that does not parse counts as 1000, a rate of 1.0. The typed number is truncated and
// clamped to 0 to 1000 for the slider; example: "312.7" moves the slider to 312.
void TfIOPreviews::J2000EditChange()
{
    if (!ControlsReady)
        return;
    bool ok = false;
    double value = Edit15->text().trimmed().toDouble(&ok);
    if (!ok)
        value = 1000;
    // The typed value divided by 1000 is compared with the stored rate by exact equality; when
    // they match, nothing runs.
    if (value / 1000 == Values.J2000_RATE)
        return;
    FEditSource = 15;
    Quietly([&] { TrackBar1->setValue(static_cast<int>(std::clamp(std::trunc(value), 0.0, 1000.0))); });
    J2000TrackChange();
    FEditSource = 0;
}

// Keeps the TIFF photometric and colour lists consistent, depending on which one the user changed,
// then stores all TIFF controls in Values. The cross-updates run quietly so that they do not call
// this handler again.
void TfIOPreviews::TIFFChange(QObject* Sender)
{
    if (!ControlsReady)
        return;
    TIEPreviewsValues& v = Values;
    Quietly([&] {
        const int ph = ComboBox3->currentIndex();
        if (Sender == ComboBox3) {
            // For greyscale, any colour choice other than B/W becomes 256.
            if (IsGrey(ph)) {
                if (ComboBox4->currentIndex() != tcBW)
                    ComboBox4->setCurrentIndex(tc256);
            } else if (ph == ioTIFF_RGB || ph == ioTIFF_CMYK || ph == ioTIFF_YCBCR || ph == ioTIFF_CIELAB) {
                ComboBox4->setCurrentIndex(tc16M);
            } else if (ph == ioTIFF_RGBPALETTE) {
                ComboBox4->setCurrentIndex(tc256);
            }
        } else if (Sender == ComboBox4) {
            const int colours = ComboBox4->currentIndex();
            // B/W requires greyscale, so any other photometric becomes BLACKISZERO. Choosing 16
            // colours selects the palette photometric, and so does 256 with RGB or any
            // interpretation listed after RGBPALETTE.
            if (colours == tcBW && !IsGrey(ph))
                ComboBox3->setCurrentIndex(ioTIFF_BLACKISZERO);
            else if (colours == tc16)
                ComboBox3->setCurrentIndex(ioTIFF_RGBPALETTE);
            else if (colours == tc256 && (ph == ioTIFF_RGB || ph > ioTIFF_RGBPALETTE))
                ComboBox3->setCurrentIndex(ioTIFF_RGBPALETTE);
        }
    });
    const auto comp = IETIFFIndexToCompression(ComboBox2->currentIndex(), FLZW);
    const auto ph = static_cast<TIOTIFFPhotometInterpret>(std::max(0, ComboBox3->currentIndex()));
    // The layout follows the colour list, except that CMYK always uses four 8-bit samples.
    TLayout layout = LayoutOf(TIFFLayouts, ComboBox4->currentIndex());
    if (ph == ioTIFF_CMYK)
        layout = {4, 8};
    // Only compression, photometric and layout decide whether a preview is due; the text fields
    // below are stored without counting as a change.
    const bool changed = Store(v.TIFF_COMPRESSION, comp) | Store(v.TIFF_PHOTOMETINTEPRET, ph) |
                         Store(v.TIFF_SAMPLESPERPIXEL, layout.Samples) | Store(v.TIFF_BITSPERSAMPLE, layout.Bits);
    // Numeric fields that do not parse are stored as 0.
    v.TIFF_IMAGEINDEX = IntOr(Edit1->text(), 0);
    v.TIFF_XPOS = IntOr(Edit2->text(), 0);
    v.TIFF_YPOS = IntOr(Edit3->text(), 0);
    v.TIFF_DOCUMENTNAME = Edit4->text().toStdString();
    v.TIFF_IMAGEDESCRIPTION = Edit5->text().toStdString();
    v.TIFF_PAGENAME = Edit6->text().toStdString();
    v.TIFF_PAGENUMBER = IntOr(Edit7->text(), 0);
    v.TIFF_PAGECOUNT = IntOr(Edit8->text(), 0);
    Changed(changed);
}

// Keeps the simplified TIFF page's compression and colour lists consistent, then stores
// compression and layout. Fax compressions force B/W with BLACKISZERO, and JPEG forces 16M with
// YCbCr. Picking colours that the current compression cannot carry resets the compression to the
// first entry. Example: G3FAX1D with "256" chosen goes back to UNCOMPRESSED.
void TfIOPreviews::TIFF2Change(QObject* Sender)
{
    if (!ControlsReady)
        return;
    TIEPreviewsValues& v = Values;
    Quietly([&] {
        const auto comp = IETIFFIndexToCompression(ComboBox16->currentIndex(), FLZW);
        if (Sender == ComboBox16) {
            if (comp >= ioTIFF_CCITT1D && comp <= ioTIFF_G4FAX) {
                ComboBox17->setCurrentIndex(0);
                v.TIFF_PHOTOMETINTEPRET = ioTIFF_BLACKISZERO;
            } else if (comp == ioTIFF_JPEG) {
                ComboBox17->setCurrentIndex(3);
                v.TIFF_PHOTOMETINTEPRET = ioTIFF_YCBCR;
            }
        } else {
            const TLayout l = LayoutOf(TIFF2Layouts, ComboBox17->currentIndex());
            // The first test also matches UNCOMPRESSED itself; setting position 0 when it is
            // already current changes nothing.
            if ((l.Bits > 1 && comp <= ioTIFF_G4FAX) || (comp == ioTIFF_JPEG && (l.Bits != 8 || l.Samples != 3)))
                ComboBox16->setCurrentIndex(0);
        }
    });
    const TLayout l = LayoutOf(TIFF2Layouts, ComboBox17->currentIndex());
    const auto comp = IETIFFIndexToCompression(ComboBox16->currentIndex(), FLZW);
    v.TIFF_COMPRESSION = comp;
    v.TIFF_SAMPLESPERPIXEL = l.Samples;
    v.TIFF_BITSPERSAMPLE = l.Bits;
    // Always counted as a change, so the preview refreshes whenever the lock is on.
    Changed(true);
}

void TfIOPreviews::GIFChange(QObject* Sender)
{
    if (!ControlsReady)
        return;
    TIEPreviewsValues& v = Values;
    // The simplified list only sets the bit count, at position + 1; example: "256" at position 7
    // gives 8 bits.
    if (Sender == ComboBox18) {
        const int32_t bits = ComboBox18->currentIndex() + 1;
        Changed(Store(v.GIF_BITS, bits));
        return;
    }
    const int32_t bits = ComboBox5->currentIndex() + 1;
    const bool interlaced = CheckBox5->isChecked();
    // Only the bit count and interlacing decide whether a preview is due; the numeric fields and
    // the transparency flag are stored without counting as a change.
    const bool changed = Store(v.GIF_BITS, bits) | Store(v.GIF_INTERLACED, interlaced);
    v.GIF_IMAGEINDEX = IntOr(Edit9->text(), 0);
    v.GIF_XPOS = IntOr(Edit10->text(), 0);
    v.GIF_YPOS = IntOr(Edit11->text(), 0);
    v.GIF_DELAYTIME = IntOr(Edit12->text(), 0);
    v.GIF_TRANSPARENT = CheckBox4->isChecked();
    // The transparent-colour caption and swatch are enabled only while transparency is on.
    Label34->setEnabled(v.GIF_TRANSPARENT);
    Panel3->setEnabled(v.GIF_TRANSPARENT);
    Changed(changed);
}

void TfIOPreviews::BMPPCXChange()
{
    if (!ControlsReady)
        return;
    TIEPreviewsValues& v = Values;
    // Any position after the first means RLE.
    const auto bmpComp = ComboBox6->currentIndex() > 0 ? ioBMP_RLE : ioBMP_UNCOMPRESSED;
    const auto pcxComp = ComboBox8->currentIndex() > 0 ? ioPCX_RLE : ioPCX_UNCOMPRESSED;
    // Both formats' lists share this handler; the active page decides which pair is stored.
    if (ActivePage() == pgBMP1)
        Changed(Store(v.BMP_COLORS, ComboBox7->currentIndex()) | Store(v.BMP_COMPRESSION, bmpComp));
    else
        Changed(Store(v.PCX_COLORS, ComboBox9->currentIndex()) | Store(v.PCX_COMPRESSION, pcxComp));
}

// Stores the PNG colours, interlacing, filter and compression level; the background colour is
// stored by PickPanelColour instead.
void TfIOPreviews::PNGChange()
{
    if (!ControlsReady)
        return;
    TIEPreviewsValues& v = Values;
    const int32_t colours = ComboBox10->currentIndex(), level = ComboBox12->currentIndex();
    const bool interlaced = CheckBox6->isChecked();
    const auto filter = static_cast<TIOPNGFilter>(std::max(0, ComboBox11->currentIndex()));
    Changed(Store(v.PNG_COLORS, colours) | Store(v.PNG_INTERLACED, interlaced) | Store(v.PNG_FILTER, filter) |
            Store(v.PNG_COMPRESSION, level));
}

// Only colours and the compression flag count as a change; name and description are stored
// quietly.
void TfIOPreviews::TGAChange()
{
    if (!ControlsReady)
        return;
    TIEPreviewsValues& v = Values;
    const int32_t colours = ComboBox14->currentIndex();
    const bool compressed = CheckBox1->isChecked();
    const bool changed = Store(v.TGA_COLORS, colours) | Store(v.TGA_COMPRESSED, compressed);
    v.TGA_IMAGENAME = Edit13->text().toStdString();
    v.TGA_DESCRIPTOR = Edit14->text().toStdString();
    Changed(changed);
}

// Lets the user pick a colour for one of the four swatches and stores it in the matching field of
// Values. GIF swatches may only take a colour from the result's colour map, so a preview is run to
// build one if it is missing; if there is still none, nothing is picked. Other swatches use the
// palette dialog when a map exists and the standard colour dialog otherwise.
void TfIOPreviews::PickPanelColour(QFrame* Panel)
{
    const bool gif = Panel == Panel3 || Panel == Panel4;
    int32_t count = 0;
    const TRGB* map = ResultColorMap(count);
    if (gif && !map) {
        DoPreview();
        map = ResultColorMap(count);
    }
    TRGB chosen = PanelColor(Panel);
    bool picked = false;
    if (map) {
        if (gif)
            count = std::min(count, 1 << Values.GIF_BITS);
        TVivezUzPaletteDialog dlg(this);
        dlg.CancelButton->setText(QString::fromStdString(CancelCaption));
        dlg.SetPalette(map, count);
        if ((picked = dlg.Execute()))
            chosen = TColor2TRGB(dlg.SelectedColor);
    } else if (!gif) {
        const QColor c = QColorDialog::getColor(QColor(chosen.r, chosen.g, chosen.b), this);
        if ((picked = c.isValid()))
            chosen = TRGB{static_cast<uint8_t>(c.blue()), static_cast<uint8_t>(c.green()),
                          static_cast<uint8_t>(c.red())};
    }
    // A cancelled dialog leaves the swatch and Values unchanged.
    if (!picked)
        return;
    SetPanelColor(Panel, chosen);
    // Any swatch other than the three named ones is taken as the TGA background.
    TRGB* target = Panel == Panel3   ? &Values.GIF_TRANSPCOLOR
                   : Panel == Panel4 ? &Values.GIF_BACKGROUND
                   : Panel == Panel1 ? &Values.PNG_BACKGROUND
                                     : &Values.TGA_BACKGROUND;
    *target = chosen;
    // A new colour enables Apply but does not start a preview.
    Changed(false);
}

// --- writing back ------------------------------------------------------------------------

void TfIOPreviews::ApplyAct()
{
    // Writes the active page's Values into EditedParams and sets FILETYPE to that page's format;
    // other formats' fields in EditedParams are not written. Without EditedParams nothing is
    // written.
    if (!EditedParams)
        return;
    TIOParamsVals& p = *EditedParams;
    const TIEPreviewsValues& v = Values;
    auto layout = [&p](TLayout L) {
        p.SAMPLESPERPIXEL = L.Samples;
        p.BITSPERSAMPLE = L.Bits;
    };
    switch (ActivePage()) {
    case pgJPEG1:
    case pgJPEG2:
        IEPreviewsPutJPEG(v, p);
        p.FILETYPE = ioJPEG;
        break;
    case pgTIFF1:
    case pgTIFF2:
        p.TIFF_COMPRESSION = v.TIFF_COMPRESSION;
        // The TIFF and GIF pages set the image index through SetImageIndex rather than a field.
        p.SetImageIndex(v.TIFF_IMAGEINDEX);
        p.TIFF_PHOTOMETINTEPRET = v.TIFF_PHOTOMETINTEPRET;
        p.TIFF_XPOS = v.TIFF_XPOS;
        p.TIFF_YPOS = v.TIFF_YPOS;
        p.TIFF_DOCUMENTNAME = v.TIFF_DOCUMENTNAME;
        p.TIFF_IMAGEDESCRIPTION = v.TIFF_IMAGEDESCRIPTION;
        p.TIFF_PAGENAME = v.TIFF_PAGENAME;
        p.TIFF_PAGENUMBER = v.TIFF_PAGENUMBER;
        p.TIFF_PAGECOUNT = v.TIFF_PAGECOUNT;
        layout({v.TIFF_SAMPLESPERPIXEL, v.TIFF_BITSPERSAMPLE});
        p.FILETYPE = ioTIFF;
        break;
    case pgGIF1:
    case pgGIF2:
        p.SetImageIndex(v.GIF_IMAGEINDEX);
        p.GIF_XPOS = v.GIF_XPOS;
        p.GIF_YPOS = v.GIF_YPOS;
        p.GIF_DELAYTIME = v.GIF_DELAYTIME;
        p.GIF_TRANSPARENT = v.GIF_TRANSPARENT;
        p.GIF_TRANSPCOLOR = v.GIF_TRANSPCOLOR;
        p.GIF_INTERLACED = v.GIF_INTERLACED;
        p.GIF_BACKGROUND = v.GIF_BACKGROUND;
        // GIF writes only the bit count; SAMPLESPERPIXEL is left as it was.
        p.BITSPERSAMPLE = v.GIF_BITS;
        p.FILETYPE = ioGIF;
        break;
    case pgBMP1:
        p.BMP_COMPRESSION = v.BMP_COMPRESSION;
        IEPreviewsPutLayout(pgBMP1, v, p);
        p.FILETYPE = ioBMP;
        break;
    case pgPCX1:
        p.PCX_COMPRESSION = v.PCX_COMPRESSION;
        IEPreviewsPutLayout(pgPCX1, v, p);
        p.FILETYPE = ioPCX;
        break;
    case pgPNG1:
        IEPreviewsPutLayout(pgPNG1, v, p);
        p.PNG_BACKGROUND = v.PNG_BACKGROUND;
        p.PNG_INTERLACED = v.PNG_INTERLACED;
        p.PNG_FILTER = v.PNG_FILTER;
        p.PNG_COMPRESSION = v.PNG_COMPRESSION;
        p.FILETYPE = ioPNG;
        break;
    case pgTGA1:
        IEPreviewsPutLayout(pgTGA1, v, p);
        p.TGA_BACKGROUND = v.TGA_BACKGROUND;
        p.TGA_COMPRESSED = v.TGA_COMPRESSED;
        p.TGA_IMAGENAME = v.TGA_IMAGENAME;
        p.TGA_DESCRIPTOR = v.TGA_DESCRIPTOR;
        p.FILETYPE = ioTGA;
        break;
    case pgJ20001:
        // JPEG 2000 takes its layout from the colour space: greyscale gives one 8-bit sample, and
        // every other space gives three.
        if (v.J2000_COLORSPACE == ioJ2000_GRAYLEV)
            layout({1, 8});
        else
            layout({3, 8});
        p.J2000_COLORSPACE = v.J2000_COLORSPACE;
        p.J2000_RATE = v.J2000_RATE;
        // The JPEG 2000 page always writes the ioJ2K type, even when EditedParams held ioJP2.
        p.FILETYPE = ioJ2K;
        break;
    default:
        break;
    }
}
