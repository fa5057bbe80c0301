// The multi-page print preview, and its installation into the multi-image
// component.
#include "imaging/dialogs/ieprnform3.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "imaging/core/iebitmap.h"
#include "imaging/multi/iemio.h"
#include "imaging/multi/iemio_dialogs.h"
#include "imaging/multi/iemview.h"
#include "imaging/vect/ievect.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/GraphicsQt.h"
#include "platform/gui/Printers.h"

// One renderer is built for each form, so the starting Defaults of 6 by 4 apply afresh each time
// the form opens. The view input/output is installed once per process, the first time a renderer
// is made.
TIEPrnForm3Renderer::TIEPrnForm3Renderer()
{
    // The renderer prints through its own input/output component.
    if (!IEViewIOInstalled)
        IEInstallViewIO();
    Renderer = std::make_unique<TVivezUzVect>();
    Defaults.Width = 6;
    Defaults.Height = 4;
}

TIEPrnForm3Renderer::~TIEPrnForm3Renderer() = default;

// TIEPrnForm3Renderer is the first base, so it is built before TIEPrnFormBase. That order is what
// lets the base initializer dereference Renderer and pass Defaults.
TfiePrnForm3::TfiePrnForm3(TVivezUzMIO& MIO, TMsgLanguage Language, const std::string& TaskName,
                           bool PrintAnnotations, QWidget* Parent)
    : TIEPrnFormBase(*Renderer->GetVivezUzIO(), MIO.DialogsMeasureUnit, Language, TaskName, Defaults,
                     PrintAnnotations, Parent),
      FMIO(MIO)
{
    setObjectName("fiePrnForm3");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    MakeControls();
    const double scale = std::max(1.0, logicalDpiY() / 96.0);
    QWidget* Panel2 = MakeToolPanel(SpeedButton10, SpeedButton11, SpeedButton12);
    ComboBox2 = new QComboBox(Panel2);
    // The item order matters: PrintPage reads index 0 as "print all" and index 1 as "print
    // selected".
    ComboBox2->addItems({QString::fromStdString(Word(IEMSG_PRINTALL)),
                         QString::fromStdString(Word(IEMSG_PRINTSELECTED))});
    // The combo box goes just before the panel layout's last item. With four items it takes index
    // 3, and the old last item moves to index 4.
    static_cast<QHBoxLayout*>(Panel2->layout())->insertWidget(Panel2->layout()->count() - 1, ComboBox2);

    VivezUzMView1 = new TVivezUzMView(this);
    VivezUzMView1->StoreType = ietThumb;
    VivezUzMView1->SetThumbWidth(150);
    VivezUzMView1->SetThumbHeight(190);
    VivezUzMView1->SetStyle(iemsFlat);
    VivezUzMView1->SetThumbnailsBorderWidth(1);
    VivezUzMView1->SetThumbnailsBorderColor(clGray);
    VivezUzMView1->SetEnableMultiSelect(true);
    VivezUzMView1->FillThumbnail = false;
    VivezUzMView1->ThumbShadow.Enabled = true;
    VivezUzMView1->SetGradientEndColor(clGray);
    // Selecting a thumbnail loads that image into the renderer and redraws the page preview.
    VivezUzMView1->OnImageSelect = [this](TObject*, int32_t) { ImageSelect(); };
    // ActionsContextMenu turns the two actions added below into the thumbnail view's right-click
    // menu.
    VivezUzMView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    Add1 = new QAction("Zoom In", VivezUzMView1);
    Delete1 = new QAction("Zoom Out", VivezUzMView1);
    VivezUzMView1->addAction(Add1);
    VivezUzMView1->addAction(Delete1);

    auto* Splitter1 = new QSplitter(this);
    Splitter1->addWidget(VivezUzMView1);
    Splitter1->addWidget(VivezUzView1);
    // Extra width goes to widget 1, the page preview; the thumbnails keep their share of 200
    // scaled pixels.
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({static_cast<int>(200 * scale), static_cast<int>(680 * scale)});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel2);
    layout->addWidget(Splitter1, 1);

    setWindowTitle(QString::fromStdString(Word(IEMSG_PRINT)));
    ShowSizeControls(false);
    resize(static_cast<int>(898 * scale), static_cast<int>(626 * scale));

    connect(SpeedButton10, &QToolButton::clicked, this, [this] { PrinterSetup(); });
    connect(SpeedButton11, &QToolButton::clicked, this, [this] {
        // The form stays open, so a printer error is shown here.
        try {
            PrintPreview(true);
        } catch (const std::exception& E) {
            ApplicationHandleException(E);
        }
    });
    // Close accepts without calling SaveParameters.
    connect(SpeedButton12, &QToolButton::clicked, this, &QDialog::accept);
    connect(Add1, &QAction::triggered, this, [this] { ZoomIn(); });
    connect(Delete1, &QAction::triggered, this, [this] { ZoomOut(); });
}

TfiePrnForm3::~TfiePrnForm3() = default;

void TfiePrnForm3::FillThumbnails()
{
    // The flag is set first, so showEvent fills the thumbnails only on the first show.
    FFilled = true;
    TVivezUzMView* source = FMIO.AttachedMView();
    // When no view is attached the count is 0: the thumbnails stay empty, nothing is selected and
    // no page is loaded.
    const int32_t count = source ? source->GetImageCount() : 0;
    // Painting is locked while all the images are appended, then redrawn once at UnLockPaint.
    VivezUzMView1->LockPaint();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t idx = VivezUzMView1->AppendImage();
        if (TIEBitmap* b = source->GetTIEBitmap(i)) {
            VivezUzMView1->SetIEBitmap(idx, b);
            // Each bitmap is released right after it is copied; an image with no bitmap still gets
            // a thumbnail and a caption.
            source->ReleaseBitmap(i);
        }
        // Captions start at 1: source index 0 shows "Image 1".
        VivezUzMView1->GetImageTopText(idx)->SetCaption("Image " + std::to_string(i + 1));
        if (FPrintAnnotations)
            if (TIOParamsVals* p = FMIO.GetParams(i))
                VivezUzMView1->GetVivezUzMIO()->Params(idx).Assign(p);
    }
    VivezUzMView1->UnLockPaint();
    if (count > 0)
        VivezUzMView1->SetSelectedItem(0);
    {
        // QSignalBlocker stops ComboBox1 from emitting a change signal while it is set to 1.
        const QSignalBlocker quiet(ComboBox1);
        ComboBox1->setCurrentIndex(1);
    }
    // Each fill resets the print range to "print all".
    ComboBox2->setCurrentIndex(0);
    if (count > 0)
        GetPage(0);
}

void TfiePrnForm3::GetPage(int32_t Index)
{
    TVivezUzMView* source = FMIO.AttachedMView();
    // A missing view or an out-of-range index leaves the renderer holding its current page.
    if (!source || Index < 0 || Index >= source->GetImageCount())
        return;
    // The imaging annotations of a frame are not burnt in: this library does
    // not turn them into vector objects.
    source->CopyToIEBitmap(Index, Renderer->GetIEBitmap());
    // Update follows the copy so that the renderer shows the new bitmap.
    Renderer->Update();
}

void TfiePrnForm3::ImageSelect()
{
    const int32_t selected = VivezUzMView1->SelectedImage();
    // With no thumbnail selected (a negative index) no page is loaded, but the preview is still
    // redrawn with what the renderer holds.
    if (selected >= 0)
        GetPage(selected);
    PrintPreview(false);
}

void TfiePrnForm3::ZoomIn()
{
    // There is no upper limit: 150 by 190 becomes 200 by 240.
    VivezUzMView1->SetThumbWidth(VivezUzMView1->ThumbWidth() + 50);
    VivezUzMView1->SetThumbHeight(VivezUzMView1->ThumbHeight() + 50);
}

void TfiePrnForm3::ZoomOut()
{
    // Thumbnails need a size; below 10 pixels the command does nothing.
    if (VivezUzMView1->ThumbWidth() - 10 < 10 || VivezUzMView1->ThumbHeight() - 10 < 10)
        return;
    // If either side would drop below 10, both stay as they are: a width of 19 blocks the step,
    // while 150 by 190 becomes 140 by 180.
    VivezUzMView1->SetThumbWidth(VivezUzMView1->ThumbWidth() - 10);
    VivezUzMView1->SetThumbHeight(VivezUzMView1->ThumbHeight() - 10);
}

bool TfiePrnForm3::CanPreview() const
{
    return width() >= 100 && height() >= 100;
}

void TfiePrnForm3::showEvent(QShowEvent* Event)
{
    // The thumbnails are filled before the base handles the show, so the first preview already has
    // image 0.
    if (!FFilled)
        FillThumbnails();
    TIEPrnFormBase::showEvent(Event);
}

void TfiePrnForm3::resizeEvent(QResizeEvent* Event)
{
    TIEPrnFormBase::resizeEvent(Event);
    PrintPreview(false);
}

void TfiePrnForm3::PrintPage(const TIEPrnFormLayout& L)
{
    std::vector<int32_t> pages;
    // "Print selected" uses the multi-selection in its order; if that is empty, it falls back to
    // the single selected thumbnail.
    if (ComboBox2->currentIndex() == 1) {
        pages = VivezUzMView1->MultiSelectedImages();
        if (pages.empty() && VivezUzMView1->SelectedImage() >= 0)
            pages.push_back(VivezUzMView1->SelectedImage());
    } else if (TVivezUzMView* source = FMIO.AttachedMView()) {
        for (int32_t i = 0; i < source->GetImageCount(); ++i)
            pages.push_back(i);
    }
    // An empty page list returns before the cursor changes or a document starts.
    if (pages.empty())
        return;
    SetScreenCursor(crHourGlass);
    // The destructor of restore sets the cursor back on every exit, including a throw out of
    // printing.
    struct TRestore {
        ~TRestore() { SetScreenCursor(crDefault); }
    } restore;
    // The multi-image component's resample filter is copied into FIO, which does the printing.
    FIO.PrintResampleFilter = FMIO.PrintResampleFilter;
    TPrinter* printer = Printer();
    printer->Title = FTaskName;
    printer->BeginDoc();
    try {
        for (size_t i = 0; i < pages.size(); ++i) {
            // NewPage runs only between pages, so three images make exactly three pages.
            if (i > 0)
                printer->NewPage();
            // Each page is loaded into the renderer first, then printed with the same layout L.
            GetPage(pages[i]);
            FIO.PrintImage(printer->Canvas(), L.MarginLeft, L.MarginTop, L.MarginRight, L.MarginBottom,
                           L.VerticalPos, L.HorizontalPos, L.Size, L.Width, L.Height, L.Gamma);
        }
    } catch (...) {
        printer->Abort();
        ImageSelect();
        throw;
    }
    printer->EndDoc();
    ImageSelect();
}

namespace {

bool ExecuteMultiPrintPreview(TVivezUzMIO& MIO, const std::string& TaskName, bool PrintAnnotations,
                              const std::string& Caption)
{
    // The form lives on the stack only for this call, with the active window as its parent.
    TfiePrnForm3 form(MIO, MIO.MsgLanguage, TaskName, PrintAnnotations, QApplication::activeWindow());
    form.setFont(TFontToQFont(MIO.PreviewFont));
    if (!Caption.empty())
        form.setWindowTitle(QString::fromStdString(Caption));
    // True only when the form is accepted; closing it another way gives false.
    return form.exec() == QDialog::Accepted;
}

struct TPrnForm3Registrar {
    // A static object, so its constructor stores the function at static initialization; linking
    // this unit is enough to install the multi-image preview.
    TPrnForm3Registrar() { IEMIODialogs().PrintPreview = ExecuteMultiPrintPreview; }
} registrar;

} // namespace
