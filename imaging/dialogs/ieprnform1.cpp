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

TfiePrnForm1::TfiePrnForm1(TVivezUzIO& IO, TIEDialogsMeasureUnit Unit, TMsgLanguage Language,
                           const std::string& TaskName, TIOPrintPreviewParams& Params, bool PrintAnnotations,
                           QWidget* Parent)
    : TIEPrnFormBase(IO, Unit, Language, TaskName, Params, PrintAnnotations, Parent)
{
    setObjectName("fiePrnForm1");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    MakeControls();
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    const double scale = std::max(1.0, logicalDpiY() / 96.0);

    auto* menu = new QMenuBar(this);
    QMenu* File1 = menu->addMenu("&File");
    Print1 = File1->addAction(q(Word(IEMSG_PRINT)));
    PrintSetup1 = File1->addAction(q(Word(IEMSG_PRINTSETUP) + "..."));
    File1->addSeparator();
    Exit1 = File1->addAction(q(Word(IEMSG_CLOSE2)));

    auto* Panel1 = new QWidget(this);
    Panel1->setFixedHeight(static_cast<int>(28 * scale));
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(2, 0, 2, 0);
    bar->setSpacing(2);
    auto tool = [&](const std::string& Text, const std::string& Hint) {
        auto* b = new QToolButton(Panel1);
        b->setText(q(Text));
        b->setToolTip(q(Hint));
        b->setAutoRaise(true);
        return b;
    };
    SpeedButton10 = tool(Word(IEMSG_PRINTSETUP) + "...", Word(IEMSG_PRINTSETUP));
    SpeedButton11 = tool(Word(IEMSG_PRINT), Word(IEMSG_PRINT));
    bar->addWidget(SpeedButton10);
    bar->addWidget(SpeedButton11);
    const TMsgLanguageWords positionHints[9] = {IEMSG_TOPLEFT,     IEMSG_TOPCENTER,  IEMSG_TOPRIGHT,
                                                IEMSG_CENTERLEFT,  IEMSG_CENTER,     IEMSG_CENTERRIGHT,
                                                IEMSG_BOTTOMLEFT,  IEMSG_BOTTOMCENTER, IEMSG_BOTTOMRIGHT};
    for (int i = 0; i < 9; ++i) {
        SpeedButton[i]->setParent(Panel1);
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
        const QSignalBlocker quiet(ComboBox1);
        ComboBox1->addItems({"Normal", "Fit to page", "Stretch to page", "Specified size"});
        ComboBox1->setCurrentIndex(-1);
    }
    for (int i = 0; i < 4; ++i) {
        Edit[i]->setParent(Panel1);
        bar->addWidget(Edit[i]);
    }
    ComboBox1->setParent(Panel1);
    bar->addWidget(ComboBox1);
    for (int i = 4; i < 7; ++i) {
        Edit[i]->setParent(Panel1);
        bar->addWidget(Edit[i]);
    }
    for (TIEUpDownEdit* e : Edit)
        e->setFixedWidth(static_cast<int>(60 * scale));
    SpeedButton12 = tool(Word(IEMSG_CLOSE2), Word(IEMSG_CLOSE2));
    bar->addWidget(SpeedButton12);
    bar->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menu);
    layout->addWidget(Panel1);
    layout->addWidget(VivezUzView1, 1);
    // The window may be made as small as the user likes; the preview then rests.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(0, 0);

    setWindowTitle(q(Word(IEMSG_PRINT)));
    ShowSizeControls(false);
    resize(static_cast<int>(900 * scale), static_cast<int>(534 * scale));
    setWindowState(windowState() | Qt::WindowMaximized);

    connect(SpeedButton11, &QToolButton::clicked, this, [this] { PrintNow(); });
    connect(Print1, &QAction::triggered, this, [this] { PrintNow(); });
    connect(SpeedButton10, &QToolButton::clicked, this, [this] { PrinterSetup(); });
    connect(PrintSetup1, &QAction::triggered, this, [this] { PrinterSetup(); });
    connect(SpeedButton12, &QToolButton::clicked, this, [this] {
        SaveParameters();
        accept();
    });
    connect(Exit1, &QAction::triggered, this, &QDialog::accept);
}

bool TfiePrnForm1::CanPreview() const
{
    return width() >= 100 && height() >= 100;
}

void TfiePrnForm1::resizeEvent(QResizeEvent* Event)
{
    TIEPrnFormBase::resizeEvent(Event);
    PrintPreview(false);
}

void TfiePrnForm1::PrintNow()
{
    // The window stays open, so a printer error is shown here.
    try {
        PrintPreview(true);
    } catch (const std::exception& E) {
        ApplicationHandleException(E);
    }
}
