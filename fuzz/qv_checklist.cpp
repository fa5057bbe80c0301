// The check list box's items, states and settings read from a form file over
// arbitrary bytes (binary component streams, or form text converted first),
// then painted. Bad data must end in an exception, never a crash, a hang or
// an allocation beyond what the stream holds.
#include <QApplication>

#include <cstdint>
#include <cstdlib>

#include "platform/base/ComponentStream.h"
#include "platform/base/Streams.h"
#include "platform/gui/Controls.h"
#include "propstorage/PropFiler.h"
#include "qv/QVCtrls_CheckListBox.h"

namespace {

TForm& Form()
{
    // Statics end in reverse order: the form goes before the application.
    static int argc = 1;
    static char name[] = "fuzz_qv_checklist";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    static QApplication app(argc, argv);
    static TForm form;
    static qv::TQvCheckListBox* list = [] {
        form.setObjectName("F");
        auto* l = new qv::TQvCheckListBox(&form);
        l->setObjectName("List");
        return l;
    }();
    (void)offscreen;
    (void)list;
    return form;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Form();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TForm& form = Form();
    std::string input(reinterpret_cast<const char*>(data), size);
    try {
        if (input.compare(0, 4, "TPF0") != 0) {
            TStringStream text(input), binary;
            ObjectTextToBinary(text, binary);
            input = binary.DataString();
        }
        TStringStream stream(input);
        TPropReader reader(stream, 1024);
        reader.ReadOwnerProperties(&form);
    } catch (const Exception&) {
    }
    // Whatever was read must also paint.
    form.findChild<qv::TQvCheckListBox*>()->viewport()->grab();
    return 0;
}
