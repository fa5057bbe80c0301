// The full-window print preview: a toolbar of the print dialog's settings
// above a large page preview, printing without closing.
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "imaging/dialogs/ieprnform.h"
#include "imaging/view/vivezuzview.h"
#include "platform/gui/Controls.h"

// The window is built in a fixed order: the menu bar, then the tool panel and preview in one
// column, then the starting size and maximized state, and finally the signal connections.
TfiePrnForm1::TfiePrnForm1(TVivezUzIO& IO, TIEDialogsMeasureUnit Unit, TMsgLanguage Language,
                           const std::string& TaskName, TIOPrintPreviewParams& Params, bool PrintAnnotations,
                           QWidget* Parent)
    : TIEPrnFormBase(IO, Unit, Language, TaskName, Params, PrintAnnotations, Parent)
{
    setObjectName("fiePrnForm1");
    // Qt::Window makes the form a top-level window even though it has a parent, with its own
    // title, system menu, minimize, maximize and close buttons.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    MakeControls();
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    // The logical DPI divided by 96, never below 1: at 144 DPI the starting size of 900 by 534
    // becomes 1350 by 801, and at 72 DPI it stays at 900 by 534.
    const double scale = std::max(1.0, logicalDpiY() / 96.0);

    auto* menu = new QMenuBar(this);
    QMenu* File1 = menu->addMenu("&File");
    Print1 = File1->addAction(q(Word(IEMSG_PRINT)));
    PrintSetup1 = File1->addAction(q(Word(IEMSG_PRINTSETUP) + "..."));
    File1->addSeparator();
    Exit1 = File1->addAction(q(Word(IEMSG_CLOSE2)));

    QWidget* Panel1 = MakeToolPanel(SpeedButton10, SpeedButton11, SpeedButton12);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // setMenuBar places the menu above the panel and outside the zero contents margins.
    layout->setMenuBar(menu);
    layout->addWidget(Panel1);
    layout->addWidget(VivezUzView1, 1);
    // The window may be made as small as the user likes; the preview then rests.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(0, 0);

    setWindowTitle(q(Word(IEMSG_PRINT)));
    ShowSizeControls(false);
    // The resize comes before the maximize, so this size is the one the window returns to when it
    // is restored.
    resize(static_cast<int>(900 * scale), static_cast<int>(534 * scale));
    setWindowState(windowState() | Qt::WindowMaximized);

    connect(SpeedButton11, &QToolButton::clicked, this, [this] { PrintNow(); });
    connect(Print1, &QAction::triggered, this, [this] { PrintNow(); });
    connect(SpeedButton10, &QToolButton::clicked, this, [this] { PrinterSetup(); });
    connect(PrintSetup1, &QAction::triggered, this, [this] { PrinterSetup(); });
    // Only this button calls SaveParameters before accept; the Close menu item accepts without
    // saving.
    connect(SpeedButton12, &QToolButton::clicked, this, [this] {
        SaveParameters();
        accept();
    });
    connect(Exit1, &QAction::triggered, this, &QDialog::accept);
}

bool TfiePrnForm1::CanPreview() const
{
    // Returns false when either side is below 100 pixels; a 99 by 500 window shows no preview.
    return width() >= 100 && height() >= 100;
}

void TfiePrnForm1::resizeEvent(QResizeEvent* Event)
{
    TIEPrnFormBase::resizeEvent(Event);
    // PrintPreview(false) only redraws the preview at the new size; PrintNow passes true to print.
    PrintPreview(false);
}

void TfiePrnForm1::PrintNow()
{
    // The window stays open, so a printer error is shown here.
    try {
        // Only std::exception is caught here; any other exception still propagates.
        PrintPreview(true);
    } catch (const std::exception& E) {
        ApplicationHandleException(E);
    }
}
