// The print dialogs' common value handling, preview and printing, and the
// print dialog with a page preview.
#include "imaging/dialogs/ieprnform.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

#include "imaging/core/ieannot.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_misc.h"
#include "imaging/vect/ievect.h"
#include "imaging/vect/ievect_annot.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/NumberText.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/GraphicsQt.h"
#include "platform/gui/Printers.h"

namespace {

// Writes a value in general format with four significant digits, so the edits show 2.54 or 1
// rather than a long fixed-point tail.
std::string Number(double Value)
{
    return FloatToStrF(Value, ffGeneral, 4, 0);
}

// Reads an edit as a number. Text that does not parse gives Default, which is how an emptied or
// half-typed edit still yields a usable layout.
double ReadNumber(const TIEUpDownEdit* E, double Default)
{
    return IEStrToFloatDef(E->Text(), Default);
}

// A page with a dark block in the cell (Row, Column) of a 3 x 3 grid.
QIcon PositionGlyph(int Row, int Column)
{
    // The glyph is 18 pixels square with a 2-pixel inset and 5-pixel cells. For Row 2 and Column 2
    // the 4 x 4 block starts at (12, 12) and ends just inside the border drawn at 17.
    QPixmap glyph(18, 18);
    glyph.fill(Qt::white);
    QPainter p(&glyph);
    p.setPen(Qt::darkGray);
    p.drawRect(0, 0, 17, 17);
    p.fillRect(2 + Column * 5, 2 + Row * 5, 4, 4, Qt::black);
    return QIcon(glyph);
}

} // namespace

// --- TIEUpDownEdit -------------------------------------------------------------

TIEUpDownEdit::TIEUpDownEdit(QWidget* Parent) : QAbstractSpinBox(Parent)
{
    setAccelerated(false);
    setKeyboardTracking(true);
    // textChanged fires for typed text and for SetText alike, so every programmatic change also
    // reaches OnChange. The forms hold FBusy while they fill the edits to keep this from drawing a
    // preview for each value.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange();
    });
}

std::string TIEUpDownEdit::Text() const
{
    return text().toStdString();
}

void TIEUpDownEdit::SetText(const std::string& Value)
{
    lineEdit()->setText(QString::fromStdString(Value));
}

void TIEUpDownEdit::stepBy(int Steps)
{
    // Without a handler the arrows do nothing, because this box holds no value of its own.
    if (!OnStep)
        return;
    // A multi-step request is split into single steps. For example, -3 gives three calls of
    // OnStep(-1), and each step then changes the text on its own.
    for (int i = 0; i < std::abs(Steps); ++i)
        OnStep(Steps > 0 ? 1 : -1);
}

// --- TIEPrnFormBase ------------------------------------------------------------

TIEPrnFormBase::TIEPrnFormBase(TVivezUzIO& IO, TIEDialogsMeasureUnit Unit, TMsgLanguage Language,
                               const std::string& TaskName, TIOPrintPreviewParams& Params, bool PrintAnnotations,
                               QWidget* Parent)
    : QDialog(Parent), FIO(IO), FParams(Params), FLanguage(Language), FTaskName(TaskName),
      FPrintAnnotations(PrintAnnotations), FUnit(Unit)
{
}

double TIEPrnFormBase::XMult() const
{
    // Lengths are kept in inches inside the layout. Multiplying by this gives the unit the edits
    // show, and dividing converts back.
    return FUnit == ieduCm || FUnit == ieduSelectableDefCm ? 2.54 : 1.0;
}

void TIEPrnFormBase::MakeControls()
{
    // The starting texts, in edit order: four margins of 1, width 6, height 4 and gamma 1.
    // LoadParameters replaces them once the form activates.
    static const char* const defaults[7] = {"1", "1", "1", "1", "6", "4", "1"};
    // The scale is never below 1. At 144 logical DPI it is 1.5, so the minimum width becomes 96
    // pixels.
    const double scale = std::max(1.0, logicalDpiX() / 96.0);
    for (int i = 0; i < 7; ++i) {
        auto* e = new TIEUpDownEdit(this);
        e->setMinimumWidth(static_cast<int>(64 * scale));
        e->SetText(defaults[i]);
        // Gamma, the last edit, steps by 0.1. The margins and sizes step by 0.01.
        const double step = i == 6 ? 0.1 : 0.01;
        e->OnStep = [this, e, step](int Direction) { IncDec(e, Direction, step); };
        // Every text change asks for a preview. PrintPreview ignores the request while FBusy is
        // set.
        e->OnChange = [this] { PrintPreview(false); };
        Edit[i] = e;
    }
    FPositions = new QButtonGroup(this);
    // The nine position buttons are exclusive, and each one's id equals its index. Layout and
    // SaveParameters read the checked id back as the position.
    FPositions->setExclusive(true);
    for (int i = 0; i < 9; ++i) {
        auto* b = new QToolButton(this);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setIcon(PositionGlyph(i / 3, i % 3));
        FPositions->addButton(b, i);
        SpeedButton[i] = b;
    }
    // The centre position is checked until LoadParameters sets the stored one.
    SpeedButton[4]->setChecked(true);
    connect(FPositions, &QButtonGroup::idClicked, this, [this] { PrintPreview(false); });
    ComboBox1 = new QComboBox(this);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        // Index 3 is "Specified size". Only that choice shows the width and height edits.
        ShowSizeControls(ComboBox1->currentIndex() == 3);
        PrintPreview(false);
    });
    VivezUzView1 = new TVivezUzView(this);
    VivezUzView1->SetBorderStyle(bsNone);
    VivezUzView1->SetBackgroundStyle(iebsCropShadow);
    VivezUzView1->SetCursor(crArrow);
    VivezUzView1->SetCenter(true);
    // The view only shows the rendered page image, so it needs no scroll bars and no border.
    VivezUzView1->SetScrollBars(ssNone);
}

QWidget* TIEPrnFormBase::MakeToolPanel(QToolButton*& Setup, QToolButton*& Print, QToolButton*& Close)
{
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    const double scale = std::max(1.0, logicalDpiY() / 96.0);
    auto* panel = new QWidget(this);
    panel->setFixedHeight(static_cast<int>(28 * scale));
    auto* bar = new QHBoxLayout(panel);
    bar->setContentsMargins(2, 0, 2, 0);
    bar->setSpacing(2);
    auto tool = [&](const std::string& Text, const std::string& Hint) {
        auto* b = new QToolButton(panel);
        b->setText(q(Text));
        b->setToolTip(q(Hint));
        b->setAutoRaise(true);
        return b;
    };
    // Both tool buttons carry their word as text and as tooltip. Set-up gets an ellipsis because
    // it opens a further dialog.
    Setup = tool(Word(IEMSG_PRINTSETUP) + "...", Word(IEMSG_PRINTSETUP));
    Print = tool(Word(IEMSG_PRINT), Word(IEMSG_PRINT));
    bar->addWidget(Setup);
    bar->addWidget(Print);
    const TMsgLanguageWords positionHints[9] = {IEMSG_TOPLEFT,     IEMSG_TOPCENTER,  IEMSG_TOPRIGHT,
                                                IEMSG_CENTERLEFT,  IEMSG_CENTER,     IEMSG_CENTERRIGHT,
                                                IEMSG_BOTTOMLEFT,  IEMSG_BOTTOMCENTER, IEMSG_BOTTOMRIGHT};
    for (int i = 0; i < 9; ++i) {
        // The buttons and edits made by MakeControls are moved from the form into the panel, so
        // the panel's layout places them.
        SpeedButton[i]->setParent(panel);
        SpeedButton[i]->setToolTip(q(Word(positionHints[i])));
        bar->addWidget(SpeedButton[i]);
    }
    const TMsgLanguageWords marginHints[4] = {IEMSG_TOPMARGIN, IEMSG_LEFTMARGIN, IEMSG_RIGHTMARGIN,
                                              IEMSG_BOTTOMMARGIN};
    for (int i = 0; i < 4; ++i)
        Edit[i]->setToolTip(q(Word(marginHints[i])));
    Edit[4]->setToolTip(q(Word(IEMSG_WIDTH)));
    Edit[5]->setToolTip(q(Word(IEMSG_HEIGHT)));
    Edit[6]->setToolTip(q(Word(IEMSG_GAMMACORRECTION)));
    ComboBox1->setToolTip(q(Word(IEMSG_LOCATIONSIZE)));
    // The size combo's items stay in English.
    {
        // The blocker keeps the item fill and the reset to no selection from firing
        // currentIndexChanged, which would preview and toggle the size controls too early.
        const QSignalBlocker quiet(ComboBox1);
        ComboBox1->addItems({"Normal", "Fit to page", "Stretch to page", "Specified size"});
        // No selection is left so that LoadParameters chooses the stored size. If it stays unset,
        // FormActivate falls back to "Fit to page".
        ComboBox1->setCurrentIndex(-1);
    }
    for (int i = 0; i < 4; ++i) {
        Edit[i]->setParent(panel);
        bar->addWidget(Edit[i]);
    }
    ComboBox1->setParent(panel);
    bar->addWidget(ComboBox1);
    for (int i = 4; i < 7; ++i) {
        Edit[i]->setParent(panel);
        bar->addWidget(Edit[i]);
    }
    for (TIEUpDownEdit* e : Edit)
        e->setFixedWidth(static_cast<int>(60 * scale));
    Close = tool(Word(IEMSG_CLOSE2), Word(IEMSG_CLOSE2));
    bar->addWidget(Close);
    bar->addStretch();
    return panel;
}

void TIEPrnFormBase::ShowSizeControls(bool Show)
{
    // Only width and height follow the size choice. Gamma stays visible for every size.
    for (int i = 4; i < 6; ++i) {
        Edit[i]->setVisible(Show);
        Edit[i]->setEnabled(Show);
    }
}

void TIEPrnFormBase::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // The settings are loaded only on the first show. Later shows keep whatever the user has
    // edited.
    if (!FActivated)
        FormActivate();
}

void TIEPrnFormBase::FormActivate()
{
    FActivated = true;
    // FBusy stays set through loading, so the many change signals of the controls draw nothing.
    // The single preview comes at the end.
    FBusy = true;
    LoadParameters();
    // A stored size outside the four choices leaves no selection, and "Fit to page" is used
    // instead.
    if (ComboBox1->currentIndex() < 0)
        ComboBox1->setCurrentIndex(1);
    FBusy = false;
    PrintPreview(false);
}

void TIEPrnFormBase::LoadParameters()
{
    // The previous busy state is restored rather than cleared. This lets FormActivate call this
    // method without its own busy state ending early.
    const bool busy = FBusy;
    FBusy = true;
    Edit[0]->SetText(Number(FParams.MarginTop));
    Edit[1]->SetText(Number(FParams.MarginLeft));
    Edit[2]->SetText(Number(FParams.MarginRight));
    Edit[3]->SetText(Number(FParams.MarginBottom));
    const int position = static_cast<int>(FParams.Position);
    // A position outside the nine buttons leaves the current choice checked.
    if (position < 9)
        SpeedButton[position]->setChecked(true);
    const int size = static_cast<int>(FParams.Size);
    ComboBox1->setCurrentIndex(size < 4 ? size : -1);
    ShowSizeControls(FParams.Size == TIOPrintPreviewSize::psSpecifiedSize);
    // Unset sizes show the image's natural size at its resolution.
    TIEBitmap* image = FIO.IEBitmap();
    const double iw = image ? image->GetWidth() : 0, ih = image ? image->GetHeight() : 0;
    // Each resolution is held at 1 or more so that the natural size never divides by zero.
    const double dpix = std::max<int32_t>(1, FIO.Params().DPIX), dpiy = std::max<int32_t>(1, FIO.Params().DPIY);
    // An unset width shows the image's natural width. For example, 1200 pixels at 300 DPI gives 4
    // inches, shown as 10.16 in centimetre units.
    Edit[4]->SetText(Number(FParams.Width > 0 ? FParams.Width : iw / dpix * XMult()));
    Edit[5]->SetText(Number(FParams.Height > 0 ? FParams.Height : ih / dpiy * XMult()));
    Edit[6]->SetText(Number(FParams.Gamma));
    FBusy = busy;
}

void TIEPrnFormBase::SaveParameters()
{
    // Stored as typed, in the unit the form shows.
    FParams.MarginTop = ReadNumber(Edit[0], 1.0);
    // Unparsable margins and gamma are stored as 1.
    FParams.MarginLeft = ReadNumber(Edit[1], 1.0);
    FParams.MarginRight = ReadNumber(Edit[2], 1.0);
    FParams.MarginBottom = ReadNumber(Edit[3], 1.0);
    FParams.Gamma = ReadNumber(Edit[6], 1.0);
    const int position = FPositions->checkedId();
    // With no button checked, the stored position is kept.
    if (position >= 0)
        FParams.Position = static_cast<TIOPrintPreviewPosition>(position);
    if (ComboBox1->currentIndex() >= 0)
        FParams.Size = static_cast<TIOPrintPreviewSize>(ComboBox1->currentIndex());
    // A specified size is kept even when none was stored before, so that a
    // later print from the settings prints what this one did.
    const bool specified = FParams.Size == TIOPrintPreviewSize::psSpecifiedSize;
    // A stored width or height of 0 stays 0 under the other sizes, so the next load again derives
    // the image's natural size.
    if (specified || FParams.Width > 0)
        FParams.Width = ReadNumber(Edit[4], 6.0);
    if (specified || FParams.Height > 0)
        FParams.Height = ReadNumber(Edit[5], 4.0);
}

TIEPrnFormLayout TIEPrnFormBase::Layout() const
{
    TIEPrnFormLayout L;
    // With no button checked, the centre is used. Ids run row by row, so id 5 gives centre
    // vertically and, since 5 % 3 == 2, right horizontally.
    const int position = FPositions->checkedId() < 0 ? 4 : FPositions->checkedId();
    L.VerticalPos = position >= 6 ? ievpBOTTOM : position < 3 ? ievpTOP : ievpCENTER;
    L.HorizontalPos = position % 3 == 0 ? iehpLEFT : position % 3 == 2 ? iehpRIGHT : iehpCENTER;
    static const TIESize sizes[4] = {iesNORMAL, iesFITTOPAGE, iesFITTOPAGESTRETCH, iesSPECIFIEDSIZE};
    const int size = ComboBox1->currentIndex();
    // Any index outside the four items falls back to fit to page. This matches what FormActivate
    // selects when the combo is unset.
    L.Size = size >= 0 && size < 4 ? sizes[size] : iesFITTOPAGE;
    const double f = XMult();
    // The shown unit is divided back to inches. For example, a 2.54 cm margin gives 1 inch.
    L.MarginLeft = ReadNumber(Edit[1], 0) / f;
    L.MarginTop = ReadNumber(Edit[0], 0) / f;
    L.MarginRight = ReadNumber(Edit[2], 0) / f;
    L.MarginBottom = ReadNumber(Edit[3], 0) / f;
    L.Width = ReadNumber(Edit[4], 1) / f;
    L.Height = ReadNumber(Edit[5], 1) / f;
    // A zero size becomes a thousandth of an inch instead of an empty extent.
    if (L.Width == 0)
        L.Width = 0.001;
    if (L.Height == 0)
        L.Height = 0.001;
    L.Gamma = ReadNumber(Edit[6], 1);
    return L;
}

namespace {

// What the dialog prints from: the component itself or, when annotations are
// to be printed and the image has some, a component over a 24-bit copy of
// its image with the annotations burnt in.
class TPrintSource {
public:
    TPrintSource(TVivezUzIO& IO, bool Annotations) : FUse(&IO)
    {
        // The source stays the caller's component unless annotations are requested, exist, are
        // non-empty and there is an image to draw them on.
        TIEImagingAnnot* annot = IO.Params().ImagingAnnotIfAny();
        TIEBitmap* image = IO.IEBitmap();
        if (!Annotations || !annot || annot->GetObjectsCount() == 0 || !image)
            return;
        FView = std::make_unique<TVivezUzVect>();
        TIEBitmap* copy = FView->GetIEBitmap();
        copy->Assign(image);
        // The copy is made 24-bit before the annotation objects are copied in and burnt into the
        // background.
        copy->SetPixelFormat(ie24RGB);
        CopyToTVivezUzVect(*annot, FView.get());
        FView->CopyObjectsToBack(false);
        // After burning, the objects are removed, so the copy's pixels alone carry the
        // annotations.
        FView->RemoveAllObjects();
        FIO = std::make_unique<TVivezUzIO>();
        FIO->SetAttachedIEBitmap(copy);
        // Resolution and resample filter are copied so that the copy prints at the same natural
        // size and quality as the original.
        FIO->Params().DPIX = IO.Params().DPIX;
        FIO->Params().DPIY = IO.Params().DPIY;
        FIO->PrintResampleFilter = IO.PrintResampleFilter;
        FUse = FIO.get();
    }
    TVivezUzIO& IO() { return *FUse; }

private:
    // The view owns the bitmap the component is attached to. It is declared before FIO, so FIO is
    // destroyed first while the bitmap still exists.
    std::unique_ptr<TVivezUzVect> FView;
    std::unique_ptr<TVivezUzIO> FIO;
    TVivezUzIO* FUse;
};

}  // namespace

void TIEPrnFormBase::PrintPreview(bool Print)
{
    // FBusy suppresses previews while controls are filled. CanPreview lets a form defer them, for
    // example until it has a size.
    if (FBusy)
        return;
    if (!CanPreview())
        return;
    // The layout is read from the controls, not from FParams, so the preview and the print show
    // unsaved edits too.
    const TIEPrnFormLayout L = Layout();
    if (Print) {
        PrintPage(L);
        return;
    }
    TBitmap page;
    // The annotation copy is rebuilt for each preview, so it always reflects the component's
    // current image and annotations.
    TPrintSource source(FIO, FPrintAnnotations);
    // The page is rendered at the preview view's current pixel size.
    source.IO().PreviewPrintImage(&page, VivezUzView1->width(), VivezUzView1->height(), nullptr, L.MarginLeft,
                                  L.MarginTop, L.MarginRight, L.MarginBottom, L.VerticalPos, L.HorizontalPos, L.Size,
                                  L.Width, L.Height, L.Gamma);
    VivezUzView1->Assign(&page);
}

namespace {

// The form's busy state while a page is made, which takes seconds for a large
// image with the event loop waiting: the hourglass, the controls off and the
// printed component's progress in the bar, each step painted at once. All of
// it, and the component's own progress event, come back at the end.
class TPrintingState {
public:
    TPrintingState(QDialog& Form, QProgressBar* Bar, TVivezUzIO& Printed, TVivezUzIO& Caller)
        : FForm(Form), FBar(Bar), FPrinted(Printed), FPrevious(Printed.OnProgress)
    {
        // Without a progress bar, the busy state is only the hourglass cursor.
        SetScreenCursor(crHourGlass);
        if (!FBar)
            return;
        // Only direct children that are enabled now are disabled and remembered. Children that
        // were already disabled stay disabled at the end.
        for (QWidget* w : Form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != FBar && w->isEnabled()) {
                w->setEnabled(false);
                FDisabled.push_back(w);
            }
        FBar->setRange(0, 100);
        FBar->setValue(0);
        FBar->show();
        Paint();
        // The caller's own handler still hears the progress.
        FPrinted.OnProgress = [this, caller = Caller.OnProgress](TObject* Sender, int Percent) {
            // Percent is clamped so that stray values cannot move the bar outside 0 .. 100.
            FBar->setValue(std::clamp(Percent, 0, 100));
            Paint();
            if (caller)
                caller(Sender, Percent);
        };
    }
    ~TPrintingState()
    {
        if (FBar) {
            FPrinted.OnProgress = FPrevious;
            FBar->hide();
            for (QWidget* w : FDisabled)
                w->setEnabled(true);
        }
        SetScreenCursor(crDefault);
    }
    // Copying is deleted because the progress handler captures this object's address.
    TPrintingState(const TPrintingState&) = delete;
    TPrintingState& operator=(const TPrintingState&) = delete;

private:
    void Paint()
    {
        // The event loop is not running while the page is made. Activating the layout gives the
        // newly shown bar its geometry before the synchronous repaint.
        if (FForm.layout())
            FForm.layout()->activate();
        FForm.repaint();
    }
    QDialog& FForm;
    QProgressBar* FBar;
    TVivezUzIO& FPrinted;
    TIEProgressEvent FPrevious;
    std::vector<QWidget*> FDisabled;
};

} // namespace

void TIEPrnFormBase::PrintPage(const TIEPrnFormLayout& L)
{
    TPrintSource source(FIO, FPrintAnnotations);
    // The busy state is constructed after the source, so it is destroyed first. It restores the
    // progress handler while the printed component still exists.
    const TPrintingState busy(*this, PrintProgress, source.IO(), FIO);
    TPrinter* printer = Printer();
    printer->Title = FTaskName;
    printer->BeginDoc();
    // If printing throws, the document is aborted rather than left open, and the error goes on to
    // the caller. EndDoc runs only after a complete page.
    try {
        source.IO().PrintImage(printer->Canvas(), L.MarginLeft, L.MarginTop, L.MarginRight, L.MarginBottom,
                               L.VerticalPos, L.HorizontalPos, L.Size, L.Width, L.Height, L.Gamma);
    } catch (...) {
        printer->Abort();
        throw;
    }
    printer->EndDoc();
}

void TIEPrnFormBase::IncDec(TIEUpDownEdit* E, int Direction, double Step)
{
    // A value that does not parse counts as 0, and the result never drops below 0. For example,
    // 0.00 stepped down stays 0.
    const double v = std::max(0.0, ReadNumber(E, 0) + Direction * Step);
    E->SetText(Number(v));
}

void TIEPrnFormBase::PrinterSetup()
{
    QPageSetupDialog dialog(Printer()->Handle(), this);
    dialog.exec();
    // The paper or printer may have changed, so the preview is redrawn.
    PrintPreview(false);
}

// --- TfiePrnForm2 ---------------------------------------------------------------

TfiePrnForm2::TfiePrnForm2(TVivezUzIO& IO, TIEDialogsMeasureUnit Unit, TMsgLanguage Language,
                           const std::string& TaskName, TIOPrintPreviewParams& Params, bool PrintAnnotations,
                           QWidget* Parent)
    : TIEPrnFormBase(IO, Unit, Language, TaskName, Params, PrintAnnotations, Parent)
{
    setObjectName("fiePrnForm2");
    // A dialog border without a system menu or a close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    const double scale = std::max(1.0, logicalDpiY() / 96.0);
    MakeControls();
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    // Frame titles are padded with spaces, as SetLanguageUnits does for the margins frame.
    auto group = [&](TMsgLanguageWords W) { return new QGroupBox(q(" " + Word(W) + " "), this); };

    GroupBox1 = new QGroupBox(this);
    auto* margins = new QGridLayout(GroupBox1);
    const TMsgLanguageWords marginWords[4] = {IEMSG_TOP, IEMSG_LEFT, IEMSG_RIGHT, IEMSG_BOTTOM};
    for (int i = 0; i < 4; ++i) {
        margins->addWidget(new QLabel(q(Word(marginWords[i])), GroupBox1), i, 0);
        margins->addWidget(Edit[i], i, 1);
    }

    auto* GroupBox2 = group(IEMSG_POSITION);
    auto* positions = new QGridLayout(GroupBox2);
    for (int i = 0; i < 9; ++i)
        positions->addWidget(SpeedButton[i], i / 3, i % 3);

    auto* GroupBox3 = group(IEMSG_SIZE);
    auto* size = new QGridLayout(GroupBox3);
    {
        // Here the size items are translated, unlike on the tool panel. The blocker again keeps
        // the fill from previewing.
        const QSignalBlocker quiet(ComboBox1);
        for (TMsgLanguageWords w : {IEMSG_NORMAL, IEMSG_FITTOPAGE, IEMSG_STRETCHTOPAGE, IEMSG_SPECIFIEDSIZE})
            ComboBox1->addItem(q(Word(w)));
        ComboBox1->setCurrentIndex(-1);
    }
    size->addWidget(ComboBox1, 0, 0, 1, 3);
    SizeLabel[0] = new QLabel(q(Word(IEMSG_WIDTH)), GroupBox3);
    SizeLabel[1] = new QLabel(q(Word(IEMSG_HEIGHT)), GroupBox3);
    // These two labels show the unit and are filled by SetLanguageUnits.
    SizeLabel[2] = new QLabel(GroupBox3);
    SizeLabel[3] = new QLabel(GroupBox3);
    for (int i = 0; i < 2; ++i) {
        size->addWidget(SizeLabel[i], i + 1, 0);
        size->addWidget(Edit[4 + i], i + 1, 1);
        size->addWidget(SizeLabel[2 + i], i + 1, 2);
    }

    auto* GroupBox4 = group(IEMSG_GAMMACORRECTION);
    auto* gamma = new QHBoxLayout(GroupBox4);
    gamma->addWidget(new QLabel(q(Word(IEMSG_VALUE2)), GroupBox4));
    gamma->addWidget(Edit[6]);

    GroupBox6 = group(IEMSG_MEASUREUNITS);
    auto* units = new QHBoxLayout(GroupBox6);
    units->addWidget(new QLabel(q(Word(IEMSG_UNITS)), GroupBox6));
    ComboBox2 = new QComboBox(GroupBox6);
    ComboBox2->addItems({q(Word(IEMSG_INCHES)), "cm"});
    units->addWidget(ComboBox2);

    auto* GroupBox5 = group(IEMSG_PREVIEW);
    auto* preview = new QVBoxLayout(GroupBox5);
    preview->setContentsMargins(2, 2, 2, 2);
    preview->addWidget(VivezUzView1);

    Button1 = new QPushButton(q(Word(IEMSG_OK)), this);
    Button1->setDefault(true);
    Button2 = new QPushButton(q(Word(IEMSG_CANCEL)), this);
    Button4 = new QPushButton(q(Word(IEMSG_PRINTSETUP) + "..."), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(GroupBox1, 0, 0);
    grid->addWidget(GroupBox2, 0, 1);
    grid->addWidget(GroupBox3, 1, 0, 1, 2);
    grid->addWidget(GroupBox4, 2, 0);
    grid->addWidget(GroupBox6, 2, 1);
    // The preview frame spans all three rows of the last column. Column 2 gets the stretch, so the
    // preview takes any extra width.
    grid->addWidget(GroupBox5, 0, 2, 3, 1);
    PrintProgress = new QProgressBar(this);
    PrintProgress->setRange(0, 100);
    PrintProgress->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button4);
    buttons->addStretch();
    buttons->addWidget(PrintProgress, 1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    grid->addLayout(buttons, 3, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(1, 1);

    setWindowTitle(q(Word(IEMSG_PRINT)));
    SetLanguageUnits();
    ShowSizeControls(false);
    resize(static_cast<int>(664 * scale), static_cast<int>(356 * scale));

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button4, &QPushButton::clicked, this, [this] { PrinterSetup(); });
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox2Change(); });

    // Only the selectable units show the selector.
    const bool selectable = Unit == ieduSelectableDefInches || Unit == ieduSelectableDefCm;
    // Fixed units hide the selector, and the unit given to the constructor stays in force.
    GroupBox6->setVisible(selectable);
    // Setting the start index must not convert the edits' values, so the change signal is blocked
    // until the constructor ends.
    const QSignalBlocker block(ComboBox2);
    ComboBox2->setCurrentIndex(Unit == ieduSelectableDefCm ? 1 : 0);
}

void TfiePrnForm2::ShowSizeControls(bool Show)
{
    TIEPrnFormBase::ShowSizeControls(Show);
    // The width and height labels and their unit labels follow the edits.
    for (QLabel* l : SizeLabel) {
        l->setVisible(Show);
        l->setEnabled(Show);
    }
}

void TfiePrnForm2::SetLanguageUnits()
{
    const bool cm = MeasureUnit() == ieduCm || MeasureUnit() == ieduSelectableDefCm;
    const std::string unit = cm ? "cm" : Word(IEMSG_INCHES);
    GroupBox1->setTitle(QString::fromStdString(" " + Word(IEMSG_MARGINS) + " (" + unit + ") "));
    SizeLabel[2]->setText(QString::fromStdString(unit));
    SizeLabel[3]->setText(QString::fromStdString(unit));
}

void TfiePrnForm2::ComboBox2Change()
{
    const TIEDialogsMeasureUnit unit = ComboBox2->currentIndex() == 1 ? ieduSelectableDefCm : ieduSelectableDefInches;
    // The factors before and after the switch scale the six lengths. Going from inches to cm turns
    // 1 into 2.54.
    const double before = XMult();
    SetUnit(unit);
    const double after = XMult();
    if (before != after) {
        // The lengths follow the unit; gamma has none.
        const bool busy = FBusy;
        // The six edits are rewritten without a preview for each one. One preview follows once all
        // of them agree.
        FBusy = true;
        for (int i = 0; i < 6; ++i)
            Edit[i]->SetText(Number(ReadNumber(Edit[i], 0) * after / before));
        FBusy = busy;
    }
    // The unit labels are updated even when the factor does not change.
    SetLanguageUnits();
    PrintPreview(false);
}

void TfiePrnForm2::Button1Click()
{
    // The settings are stored before printing, so they are kept even when the print fails.
    SaveParameters();
    try {
        PrintPreview(true);
    } catch (...) {
        // Handed to the caller of the dialog once it has closed.
        PrintError = std::current_exception();
        reject();
        return;
    }
    accept();
}
