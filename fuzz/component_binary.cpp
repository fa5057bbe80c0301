// The stored-property reader over arbitrary bytes: a stored value read back
// into a form with every kind of stored control, a collection and the form's
// own bounds. Bad data must end in an exception, never a crash or a hang.
#include <QApplication>

#include <cstdint>
#include <cstdlib>

#include "platform/base/Streams.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Persistent.h"
#include "propstorage/PropFiler.h"

namespace {

class TFuzzColumn : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)

public:
    int Width() const { return FWidth; }
    void SetWidth(int v) { FWidth = v; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& v) { FTitle = v; }

private:
    int FWidth = 0;
    QString FTitle;
};

class TFuzzGrid : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TCollection* Columns READ Columns WRITE SetColumns)
    Q_PROPERTY(QWidget* Focus READ Focus WRITE SetFocus)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)

public:
    explicit TFuzzGrid(QObject* Owner) : TComponent(Owner), FColumns([] { return new TFuzzColumn; }, this) {}
    TCollection* Columns() { return &FColumns; }
    void SetColumns(TCollection*) {}
    QWidget* Focus() const { return FFocus; }
    void SetFocus(QWidget* v) { FFocus = v; }
    double Ratio() const { return FRatio; }
    void SetRatio(double v) { FRatio = v; }

private:
    TCollection FColumns;
    QWidget* FFocus = nullptr;
    double FRatio = 0;
};

class TFormOptions : public TForm {
    Q_OBJECT

public:
    TFormOptions()
    {
        setObjectName("FormOptions");
        auto* pages = new TPageControl(this);
        pages->setObjectName("PageControl");
        auto* sheet = new TTabSheet(pages, "Hotkeys");
        sheet->setObjectName("tsHotkeys");
        auto* hk = new THotKey(sheet);
        hk->setObjectName("hkCaptureDesktop");
        auto* combo = new TComboBox(sheet);
        combo->setObjectName("cbSize");
        combo->addItems({"a", "b", "c"});
        auto* check = new TCheckBox(sheet);
        check->setObjectName("cbSaveCaptured");
        auto* edit = new TEdit(sheet);
        edit->setObjectName("eDefaultFolder");
        auto* group = new TGroupBox(sheet);
        group->setObjectName("GroupBox1");
        auto* spin = new TCSpinEdit(group);
        spin->setObjectName("cseLastVersion");
        auto* grid = new TFuzzGrid(this);
        grid->SetName("Grid");
        grid->Columns()->Add();
    }
    ~TFormOptions() override { Destroying(); }
};

TFormOptions& Form()
{
    // Statics end in reverse order: the form goes before the application.
    static int argc = 1;
    static char name[] = "fuzz_component_binary";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    static QApplication app(argc, argv);
    static TFormOptions form;
    (void)offscreen;
    return form;
}

}  // namespace

// Qt and its font set-up allocate for good on first use; do that before the
// fuzzer starts counting leaks.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Form();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFormOptions& form = Form();
    TStringStream stream(std::string(reinterpret_cast<const char*>(data), size));
    try {
        TPropReader reader(stream, 1024);
        reader.ReadOwnerProperties(&form);
    } catch (const Exception&) {
    }
    return 0;
}

#include "component_binary.moc"
