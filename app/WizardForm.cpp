/*
 * A setup wizard of five pages (a welcome page and four steps) whose choices are written into the
 * options dialog's controls and its hot-key registration when Finish is pressed. The pages are
 * built in tab order, Navigate moves by tab index, and each step's Next or Finish button starts
 * disabled until one of its choices is turned on. FormCreate shows the wizard modally only when
 * the registry key WizardKey was missing, creating it first. ShowModal runs its own event loop
 * until the window is hidden; CloseWith sets the result and then hides it.
 */
#include "app/WizardForm.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/AutoStart.h"
#include "app/OptionsForm.h"
#include "app/OutputFormats.h"
#include "platform/base/Registry.h"

TFormWizard* FormWizard = nullptr;

namespace {

// Sets the object name and returns the same control, so creating, naming and assigning fit one
// expression.
template <class T>
T* Named(T* Control, const char* Name)
{
    Control->setObjectName(QString::fromLatin1(Name));
    return Control;
}

// Bold, two points above the label's own font size.
QLabel* Heading(const QString& Text, QWidget* Parent)
{
    auto* l = new QLabel(Text, Parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    l->setFont(f);
    return l;
}

// Back is optional (the welcome page has none); the buttons sit at the right after the stretch.
QHBoxLayout* Buttons(QPushButton* Back, QPushButton* Next)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    if (Back)
        row->addWidget(Back);
    row->addWidget(Next);
    return row;
}

QHBoxLayout* Recommended(QWidget* Control, const char* Label, QWidget* Parent)
{
    auto* row = new QHBoxLayout;
    row->addWidget(Control);
    row->addWidget(new QLabel(Label, Parent));
    row->addStretch();
    return row;
}

}  // namespace

// The Build calls must stay in page order: tab index 0 is the welcome page and Navigate steps
// through the pages by index.
TFormWizard::TFormWizard(QWidget* Parent) : TForm(Parent)
{
    setObjectName("FormWizard");
    SetCaption("Dolmarin Capture Setup Wizard");
    SetPosition(poScreenCenter);
    setWindowFlags(windowFlags() | Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto* layout = new QHBoxLayout(this);
    Logo = Named(new QLabel(this), "Logo");
    Logo->setPixmap(QIcon(":/app/icons/dolmarin.png").pixmap(96, 96));
    Logo->setAlignment(Qt::AlignTop);
    layout->addWidget(Logo);
    auto* right = new QVBoxLayout;
    layout->addLayout(right, 1);
    PageControl = Named(new TPageControl(this), "PageControl");
    PageControl->setDocumentMode(true);
    PageControl->tabBar()->setDrawBase(false);
    PageControl->setStyleSheet("QTabBar::tab { border: none; padding: 4px 10px; }"
                               "QTabBar::tab:selected { font-weight: bold; }");
    right->addWidget(PageControl);
    BuildWelcome();
    BuildStep1();
    BuildStep2();
    BuildStep3();
    BuildStep4();
    PageControl->SetTabIndex(0);
    bCancel = Named(new QPushButton("&Cancel", this), "bCancel");
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(bCancel);
    right->addLayout(bottom);
    SetCancelButton(bCancel);
    connect(bCancel, &QPushButton::clicked, this, [this] { Cancel(); });

    // Cancel keeps the wizard open when this returns true (Yes); tests can replace it.
    AskYesNo = [this](const std::string& Question) {
        return QMessageBox::question(this, "Dolmarin Capture", QString::fromStdString(Question),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    BrowseForFolder = BrowseForSaveFolder;
}

TFormWizard::~TFormWizard()
{
    // The global is cleared only when it still points to this wizard.
    Destroying();
    if (FormWizard == this)
        FormWizard = nullptr;
}

void TFormWizard::BuildWelcome()
{
    auto* page = Named(new TTabSheet(PageControl, "Welcome"), "tsWelcome");
    auto* v = new QVBoxLayout(page);
    rePage0 = Named(new QTextBrowser(page), "rePage0");
    // A clicked link is not followed inside the browser, so the welcome text stays on the page.
    rePage0->setOpenLinks(false);
    QPalette pal = rePage0->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    rePage0->setPalette(pal);
    v->addWidget(rePage0);
    bNext0 = Named(new QPushButton("&Next", page), "bNext0");
    v->addLayout(Buttons(nullptr, bNext0));
    connect(bNext0, &QPushButton::clicked, this, [this] { Navigate(1); });
}

void TFormWizard::BuildStep1()
{
    auto* page = Named(new TTabSheet(PageControl, "Step 1 of 4"), "tsStep1");
    auto* v = new QVBoxLayout(page);
    v->addWidget(Heading("Select Special key(s) for screen capture", page));
    rbSpecialKey1 = Named(new QRadioButton("Crtl + K - hold Ctrl key down and press K", page), "rbSpecialKey1");
    v->addLayout(Recommended(rbSpecialKey1, "(Recommended)", page));
    rbSpecialKey2 = Named(new QRadioButton("Crtl + 1 - hold Ctrl key down and press 1", page), "rbSpecialKey2");
    v->addWidget(rbSpecialKey2);
    rbSpecialKey3 = Named(new QRadioButton("Create my own combo keys:", page), "rbSpecialKey3");
    hkMyCombo = Named(new THotKey(page), "hkMyCombo");
    // Starts at Ctrl+K, the recommended choice; Finish reads hkMyCombo whichever radio is on.
    hkMyCombo->SetHotKey(scCtrl | 'K');
    // Keys without Ctrl or Alt are refused and the control keeps its key; nothing runs after an
    // accepted key.
    RefuseInvalidHotKeys(hkMyCombo, nullptr);
    auto* own = new QHBoxLayout;
    own->addWidget(rbSpecialKey3);
    own->addWidget(hkMyCombo);
    own->addStretch();
    v->addLayout(own);
    v->addWidget(Heading("What is this for?", page));
    v->addWidget(new QLabel("The special key will be your default key to be able to capture screen images at "
                            "anytime after Dolmarin \n"
                            "Capture is unstalled. Just hit special key to capture images. You cna change this "
                            "special key whenever \n"
                            "you want by going to the setup menu.",
                            page));
    v->addStretch();
    bBack1 = Named(new QPushButton("&Back", page), "bBack1");
    bNext1 = Named(new QPushButton("Next", page), "bNext1");
    // No radio starts checked, so Next stays disabled until a choice is made.
    bNext1->setEnabled(false);
    v->addLayout(Buttons(bBack1, bNext1));
    connect(bBack1, &QPushButton::clicked, this, [this] { Navigate(-1); });
    connect(bNext1, &QPushButton::clicked, this, [this] { Navigate(1); });
    // Choosing one of the two fixed keys overwrites whatever was typed into hkMyCombo; choosing
    // the own combination leaves it as it is.
    connect(rbSpecialKey1, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            hkMyCombo->SetHotKey(scCtrl | 'K');
    });
    connect(rbSpecialKey2, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            hkMyCombo->SetHotKey(scCtrl | '1');
    });
    // Next is only ever enabled here: once on, it stays on.
    for (QRadioButton* rb : {rbSpecialKey1, rbSpecialKey2, rbSpecialKey3})
        connect(rb, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                bNext1->setEnabled(true);
        });
}

void TFormWizard::BuildStep2()
{
    auto* page = Named(new TTabSheet(PageControl, "Step 2 of 4"), "tsStep2");
    auto* v = new QVBoxLayout(page);
    v->addWidget(Heading("Choose how you want to capture screen images", page));
    // Finish maps these three choices to the hot keys at HotKeyTable positions 4, 3 and 0.
    rbCaptureSelection = Named(
        new QRadioButton("Capture Selection - Hold down mouse button and drag a square", page), "rbCaptureSelection");
    v->addLayout(Recommended(rbCaptureSelection, "(Recommended)", page));
    rbCaptureActiveWindow = Named(
        new QRadioButton("Capture Active Window - capture current activ application window", page),
        "rbCaptureActiveWindow");
    v->addWidget(rbCaptureActiveWindow);
    rbCaptureDesktop =
        Named(new QRadioButton("Capture Desktop - Capture everething on my desktop", page), "rbCaptureDesktop");
    v->addWidget(rbCaptureDesktop);
    v->addWidget(new QLabel("We recommend Capture Selection: it gives you the most control over what is captured.",
                            page));
    v->addStretch();
    bBack2 = Named(new QPushButton("&Back", page), "bBack2");
    bNext2 = Named(new QPushButton("&Next", page), "bNext2");
    bNext2->setEnabled(false);
    v->addLayout(Buttons(bBack2, bNext2));
    connect(bBack2, &QPushButton::clicked, this, [this] { Navigate(-1); });
    connect(bNext2, &QPushButton::clicked, this, [this] { Navigate(1); });
    for (QRadioButton* rb : {rbCaptureSelection, rbCaptureActiveWindow, rbCaptureDesktop})
        connect(rb, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                bNext2->setEnabled(true);
        });
}

void TFormWizard::BuildStep3()
{
    auto* page = Named(new TTabSheet(PageControl, "Step 3 of 4"), "tsStep3");
    auto* v = new QVBoxLayout(page);
    v->addWidget(Heading("What you want to do with the captured image?", page));
    rbSaveImage = Named(new QRadioButton("Save Image to a folder I choose.", page), "rbSaveImage");
    rbPrintImage = Named(new QRadioButton("Print image immediately after capture.", page), "rbPrintImage");
    rbPrintAndSaveImage = Named(new QRadioButton("Print and save image.", page), "rbPrintAndSaveImage");
    rbLoadImage = Named(new QRadioButton("Load the image in Dolmarin Capture and I will decide later.", page),
                        "rbLoadImage");
    for (QRadioButton* rb : {rbSaveImage, rbPrintImage, rbPrintAndSaveImage, rbLoadImage})
        v->addWidget(rb);
    v->addWidget(new QLabel("Default Folder:", page));
    eDefaultFolder = Named(new TEdit(page), "eDefaultFolder");
    // Only Browse changes the folder; it starts at the user's home directory, and Finish copies it
    // whichever choice is made.
    eDefaultFolder->setReadOnly(true);
    eDefaultFolder->SetText(QDir::homePath());
    eDefaultFolder->setEnabled(false);
    bBrowse = Named(new QPushButton("Browse", page), "bBrowse");
    bBrowse->setEnabled(false);
    auto* folder = new QHBoxLayout;
    folder->addWidget(eDefaultFolder, 1);
    folder->addWidget(bBrowse);
    v->addLayout(folder);
    v->addWidget(new QLabel("If you want to send the pictures by e-mail, save them to a folder: you will find "
                            "them there.",
                            page));
    v->addStretch();
    bBack3 = Named(new QPushButton("&Back", page), "bBack3");
    bNext3 = Named(new QPushButton("&Next", page), "bNext3");
    bNext3->setEnabled(false);
    v->addLayout(Buttons(bBack3, bNext3));
    connect(bBack3, &QPushButton::clicked, this, [this] { Navigate(-1); });
    connect(bNext3, &QPushButton::clicked, this, [this] { Navigate(1); });
    // Only the radio turned on decides: the toggled(false) of the one turned off returns at once,
    // so the folder controls follow the new choice and are enabled only for the two saving
    // choices.
    for (QRadioButton* rb : {rbSaveImage, rbPrintImage, rbPrintAndSaveImage, rbLoadImage})
        connect(rb, &QRadioButton::toggled, this, [this, rb](bool On) {
            if (!On)
                return;
            bNext3->setEnabled(true);
            const bool folder = rb == rbSaveImage || rb == rbPrintAndSaveImage;
            eDefaultFolder->setEnabled(folder);
            bBrowse->setEnabled(folder);
        });
    // A cancelled browse leaves the folder text as it was.
    connect(bBrowse, &QPushButton::clicked, this, [this] { BrowseIntoEdit(BrowseForFolder, this, eDefaultFolder); });
}

void TFormWizard::BuildStep4()
{
    auto* page = Named(new TTabSheet(PageControl, "Step 4 of 4"), "tsStep4");
    auto* v = new QVBoxLayout(page);
    v->addWidget(Heading("Great! You are almost finished.", page));
    v->addWidget(Heading("As last step. choose output image type.", page));
    // Button i shows format order[i]; when the list has fewer entries than rbFileFormat has
    // buttons, at() throws std::out_of_range during construction.
    const std::vector<int>& order = WizardOutputFormats();
    // The setup's text speaks of seven formats; the list has them.
    for (size_t i = 0; i < std::size(rbFileFormat); ++i) {
        const std::string name = "rbFileFormat" + std::to_string(i + 1);
        const QString text = QString::fromStdString(OutputFormats().at(static_cast<size_t>(order.at(i))).Text);
        rbFileFormat[i] = Named(new QRadioButton(text, page), name.c_str());
        // WizardOutputFormats puts the recommended format first, so only the first button gets the
        // label.
        if (i == 0)
            v->addLayout(Recommended(rbFileFormat[i], "(Recomended)", page));
        else
            v->addWidget(rbFileFormat[i]);
        // bFinish is assigned further down; the handler runs only on a later toggle, after
        // construction has set it.
        connect(rbFileFormat[i], &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                bFinish->setEnabled(true);
        });
    }
    v->addWidget(new QLabel("There are several image file types. Dolmarin Capture works with 7 types of output files "
                            "for the captured \n"
                            "images. If you are not sure, select JPG. It is an easy image format to view, edit, or "
                            "attach to an email.",
                            page));
    v->addStretch();
    bBack4 = Named(new QPushButton("&Back", page), "bBack4");
    bFinish = Named(new QPushButton("Finish", page), "bFinish");
    bFinish->setEnabled(false);
    v->addLayout(Buttons(bBack4, bFinish));
    connect(bBack4, &QPushButton::clicked, this, [this] { Navigate(-1); });
    connect(bFinish, &QPushButton::clicked, this, [this] { Finish(); });
}

void TFormWizard::Navigate(int Delta)
{
    // Moves by Delta pages; the buttons call it with +1 or -1 only from pages that have a
    // neighbour in that direction.
    PageControl->SetTabIndex(PageControl->TabIndex() + Delta);
    // The keyboard starts on the page's first choice.
    if (QWidget* page = PageControl->currentWidget())
        if (auto* first = page->findChild<QRadioButton*>())
            first->setFocus(Qt::TabFocusReason);
}

void TFormWizard::FormCreate(QWidget* MainWindow)
{
    FMainWindow = MainWindow;
    // The welcome text comes from the program's resources; when it cannot be opened the page stays
    // empty.
    QFile welcome(":/app/wizard_welcome.html");
    if (welcome.open(QIODevice::ReadOnly))
        rePage0->setHtml(QString::fromUtf8(welcome.readAll()));

    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    bool firstRun = false;
    // When KeyExists throws, firstRun stays false and the wizard is not shown; when only CreateKey
    // throws, the wizard shows and will show again at the next start.
    try {
        firstRun = !reg.KeyExists(WizardKey);
        // The flag is set before the wizard shows: a cancelled wizard is not
        // shown again.
        if (firstRun)
            reg.CreateKey(WizardKey);
    } catch (const std::exception& e) {
        qWarning("Wizard: %s", e.what());
    }
    if (firstRun)
        ShowModal();
}

// Returns mrOk only when Finish ran; Cancel, the frame's close button, or deletion of the wizard
// give mrCancel.
int TFormWizard::ShowModal()
{
    FModalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    // Detects deletion of the wizard during the loop: then it returns mrCancel without touching
    // its members.
    QPointer<TFormWizard> self(this);
    QEventLoop loop;
    // WaitForMoreEvents blocks until an event arrives instead of spinning; the loop ends as soon
    // as the window is hidden.
    while (self && isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    if (!self)
        return mrCancel;
    if (FModalResult == mrNone)
        FModalResult = mrCancel;
    return FModalResult;
}

void TFormWizard::CloseWith(int Result)
{
    // The result is set before hide(), because hiding ends the loop in ShowModal, which reads
    // FModalResult next.
    FModalResult = Result;
    hide();
}

void TFormWizard::closeEvent(QCloseEvent* Event)
{
    // The frame's close button ends the wizard like a Cancel answered No,
    // without the question.
    if (FModalResult == mrNone)
        FModalResult = mrCancel;
    TForm::closeEvent(Event);
}

void TFormWizard::RestoreMainWindow()
{
    if (FMainWindow)
        SetFormWindowState(FMainWindow, FMainWindow->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
}

void TFormWizard::Finish()
{
    TFormOptions* options = FormOptions;
    // Without the options dialog nothing is copied, but the wizard still closes with mrOk and
    // restores the main window.
    if (options) {
        // 1. Start with the session, whatever the box said.
        options->cbLoadAtStartup->SetChecked(true);
        // A failing start-up entry is reported and the remaining steps still run; the checkbox is
        // already checked.
        try {
            AddAppToStartup(StartupEntryName, ApplicationExeName());
        } catch (const std::exception& e) {
            ApplicationHandleException(e);
        }

        // 2. The special key takes over the chosen command's hot key.
        int k = -1;
        if (rbCaptureSelection->isChecked())
            k = 4;
        else if (rbCaptureActiveWindow->isChecked())
            k = 3;
        else if (rbCaptureDesktop->isChecked())
            k = 0;
        if (k >= 0) {
            QWidget* window = options->HotKeyWindow();
            // The id is unregistered first so it can be registered again with the new key; the
            // registration is not checked, so a key another program holds stays unregistered while
            // the control still shows it.
            if (HotKeySystem().UnregisterHotKey)
                HotKeySystem().UnregisterHotKey(window, options->HotKeyId(k));
            RegisterCaptureHotKey(window, options->HotKeyId(k), *hkMyCombo);
            // The options control takes the key too, so the dialog shows it and stores it with the
            // other settings.
            options->HotKeyControl(k)->SetHotKey(hkMyCombo->HotKey());
        }

        // 3. The folder, whatever was chosen.
        options->eDefaultFolder->SetText(eDefaultFolder->Text());

        // 4. Saving and printing are only ever switched on.
        if (rbSaveImage->isChecked() || rbPrintAndSaveImage->isChecked())
            options->cbSaveCaptured->SetChecked(true);
        if (rbPrintImage->isChecked() || rbPrintAndSaveImage->isChecked())
            options->cbPrintCaptured->SetChecked(true);

        // 5. The output format.
        for (size_t i = 0; i < std::size(rbFileFormat); ++i)
            if (rbFileFormat[i]->isChecked())
                options->cbFileFormat->SetItemIndex(WizardOutputFormats().at(i));
    }
    // 6. The main window comes up restored.
    CloseWith(mrOk);
    RestoreMainWindow();
}

void TFormWizard::Cancel()
{
    // An empty AskYesNo closes the wizard without asking; the options dialog is not touched on
    // cancel.
    const bool stay = AskYesNo && AskYesNo("You should really finish the setup wizard. It is fast and easy and will "
                                           "allow you to use Dolmarin Capture with a simple click of a button. Click "
                                           "Yes to continue to No to exit");
    if (stay)
        return;
    CloseWith(mrCancel);
    RestoreMainWindow();
}
