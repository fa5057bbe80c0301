// The input/output component's print dialogs: TfiePrnForm2, the print
// dialog with a page preview, and TfiePrnForm1, the full-window preview that
// prints without closing. Both edit the component's print-preview settings;
// their common value handling, preview and printing is TIEPrnFormBase.
#pragma once

#include <QAbstractSpinBox>
#include <QDialog>

#include <exception>
#include <functional>
#include <string>

#include "imaging/core/iewords.h"
#include "imaging/io/ieprint.h"
#include "imaging/io/vivezuzio.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class TVivezUzView;

// A number edit with up and down arrows (mouse, arrow keys, wheel) whose steps
// are left to OnStep; any text may be typed.
class TIEUpDownEdit : public QAbstractSpinBox {
public:
    explicit TIEUpDownEdit(QWidget* Parent = nullptr);
    std::string Text() const;
    void SetText(const std::string& Value);
    // +1 for up, -1 for down, per step.
    std::function<void(int Direction)> OnStep;
    std::function<void()> OnChange;
    void stepBy(int Steps) override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    QValidator::State validate(QString& /*Input*/, int& /*Pos*/) const override { return QValidator::Acceptable; }
};

// What the dialogs print or preview: lengths in inches.
struct TIEPrnFormLayout {
    double MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
    TIEVerticalPos VerticalPos = ievpCENTER;
    TIEHorizontalPos HorizontalPos = iehpCENTER;
    TIESize Size = iesFITTOPAGE;
    double Width = 0, Height = 0;
    double Gamma = 1;
};

class TIEPrnFormBase : public QDialog {
public:
    // Params is edited in place; TaskName is the print job's title.
    // PrintAnnotations burns the imaging annotations of the component's
    // parameters into a copy of the image that is printed.
    TIEPrnFormBase(TVivezUzIO& IO, TIEDialogsMeasureUnit Unit, TMsgLanguage Language, const std::string& TaskName,
                   TIOPrintPreviewParams& Params, bool PrintAnnotations, QWidget* Parent);

    // Margins top, left, right, bottom, then width, height and gamma.
    TIEUpDownEdit* Edit[7] = {};
    // Shown while a page is made, moved by the printed component's progress.
    QProgressBar* PrintProgress = nullptr;
    // The nine positions, row by row from the top left.
    QToolButton* SpeedButton[9] = {};
    // "Normal", "Fit to page", "Stretch to page", "Specified size".
    QComboBox* ComboBox1 = nullptr;
    TVivezUzView* VivezUzView1 = nullptr;

    TIEDialogsMeasureUnit MeasureUnit() const { return FUnit; }
    // 2.54 for the centimetre units, else 1.
    double XMult() const;
    // Loads the settings into the controls and draws the preview; runs once,
    // when the form first shows.
    void FormActivate();
    void LoadParameters();
    void SaveParameters();
    // The layout the controls show, in inches.
    TIEPrnFormLayout Layout() const;
    // Draws the page preview, or with Print prints the page.
    void PrintPreview(bool Print);
    // A printer error of the last print, for the caller of the dialog.
    std::exception_ptr PrintError;

protected:
    // One page on the current printer, titled with the task name.
    virtual void PrintPage(const TIEPrnFormLayout& L);
    // Whether the form may draw its preview (or print) now.
    virtual bool CanPreview() const { return true; }
    // Shows and enables the size controls exactly for "Specified size".
    virtual void ShowSizeControls(bool Show);
    void showEvent(QShowEvent* Event) override;
    // The number edits, up-downs, position buttons and size combo, with
    // their handlers; the forms place them.
    void MakeControls();
    // The tool bar of the full-window forms: printer set-up and print, the
    // positions, margins, size, width, height and gamma, then close.
    QWidget* MakeToolPanel(QToolButton*& Setup, QToolButton*& Print, QToolButton*& Close);
    // Step 0.01 (margins, width, height) or 0.1 (gamma); never below 0.
    void IncDec(TIEUpDownEdit* E, int Direction, double Step);
    void PrinterSetup();
    void SetUnit(TIEDialogsMeasureUnit Unit) { FUnit = Unit; }
    std::string Word(TMsgLanguageWords W) const { return iemsg(W, FLanguage); }

    TVivezUzIO& FIO;
    TIOPrintPreviewParams& FParams;
    TMsgLanguage FLanguage;
    std::string FTaskName;
    bool FPrintAnnotations;
    // Previews wait until the form has loaded its values.
    bool FBusy = true;
    QButtonGroup* FPositions = nullptr;

private:
    TIEDialogsMeasureUnit FUnit;
    bool FActivated = false;
};

// The print dialog: OK stores the settings and prints one page.
class TfiePrnForm2 : public TIEPrnFormBase {
public:
    TfiePrnForm2(TVivezUzIO& IO, TIEDialogsMeasureUnit Unit, TMsgLanguage Language, const std::string& TaskName,
                 TIOPrintPreviewParams& Params, bool PrintAnnotations, QWidget* Parent = nullptr);

    QGroupBox* GroupBox1 = nullptr; // margins
    QGroupBox* GroupBox6 = nullptr; // units
    QComboBox* ComboBox2 = nullptr; // "Inches", "cm"
    QLabel* SizeLabel[4] = {};      // width, height and their two unit labels
    QPushButton* Button1 = nullptr; // OK
    QPushButton* Button2 = nullptr; // Cancel
    QPushButton* Button4 = nullptr; // printer set-up

    void ComboBox2Change();

protected:
    void ShowSizeControls(bool Show) override;

private:
    void Button1Click();
    void SetLanguageUnits();
};

// The full-window preview: prints without closing; the toolbar's Close
// stores the settings, the menu's Close does not.
class TfiePrnForm1 : public TIEPrnFormBase {
public:
    TfiePrnForm1(TVivezUzIO& IO, TIEDialogsMeasureUnit Unit, TMsgLanguage Language, const std::string& TaskName,
                 TIOPrintPreviewParams& Params, bool PrintAnnotations, QWidget* Parent = nullptr);

    QToolButton* SpeedButton10 = nullptr; // printer set-up
    QToolButton* SpeedButton11 = nullptr; // print
    QToolButton* SpeedButton12 = nullptr; // close, storing
    QAction* Print1 = nullptr;
    QAction* PrintSetup1 = nullptr;
    QAction* Exit1 = nullptr; // close, not storing

protected:
    bool CanPreview() const override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void PrintNow();
};
