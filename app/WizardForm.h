// The first-run wizard: four choices (a special hot key, the capture it
// starts, what happens to each capture, the output format) written straight
// into the options dialog's controls on Finish. It shows itself at the first
// start, marked by the registry key HKCU "\Software\RureziVodeduru\Wizard".
#pragma once

#include <QPointer>

#include <functional>
#include <string>

#include "platform/gui/Controls.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QTextBrowser;

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

// The first-run flag's key under HKEY_CURRENT_USER.
inline constexpr const char* WizardKey = "\\Software\\RureziVodeduru\\Wizard";

class TFormWizard : public TForm {
    Q_OBJECT

public:
    explicit TFormWizard(QWidget* Parent = nullptr);
    ~TFormWizard() override;

    // The creation handler: loads the welcome text and, when the first-run
    // key is missing, creates it and then shows the wizard modally. Finish
    // restores MainWindow.
    void FormCreate(QWidget* MainWindow);

    // Shows the wizard and runs its own loop until it closes; the result is
    // mrOk after Finish, else mrCancel.
    virtual int ShowModal();
    int ModalResult() const { return FModalResult; }

    void Finish();
    void Cancel();

    // The Cancel question; true for Yes.
    std::function<bool(const std::string& Question)> AskYesNo;
    // The folder browser, as in the options dialog.
    std::function<std::string(QWidget* Owner, const std::string& Current)> BrowseForFolder;

    QLabel* Logo;
    TPageControl* PageControl;
    QTextBrowser* rePage0;
    QPushButton* bNext0;
    QRadioButton* rbSpecialKey1;
    QRadioButton* rbSpecialKey2;
    QRadioButton* rbSpecialKey3;
    THotKey* hkMyCombo;
    QPushButton* bBack1;
    QPushButton* bNext1;
    QRadioButton* rbCaptureSelection;
    QRadioButton* rbCaptureActiveWindow;
    QRadioButton* rbCaptureDesktop;
    QPushButton* bBack2;
    QPushButton* bNext2;
    QRadioButton* rbSaveImage;
    QRadioButton* rbPrintImage;
    QRadioButton* rbPrintAndSaveImage;
    QRadioButton* rbLoadImage;
    TEdit* eDefaultFolder;
    QPushButton* bBrowse;
    QPushButton* bBack3;
    QPushButton* bNext3;
    QRadioButton* rbFileFormat[7];
    QPushButton* bBack4;
    QPushButton* bFinish;
    QPushButton* bCancel;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildWelcome();
    void BuildStep1();
    void BuildStep2();
    void BuildStep3();
    void BuildStep4();
    void Navigate(int Delta);
    void CloseWith(int Result);
    void RestoreMainWindow();

    QPointer<QWidget> FMainWindow;
    int FModalResult = mrNone;
};

extern TFormWizard* FormWizard;
