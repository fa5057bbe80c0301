// The stored-property reader over arbitrary bytes: a stored value read back
// into the options form of the tests, with a component holding a collection,
// a reference and unpublished properties. Bad data must end in an exception,
// never a crash or a hang.
#include <QApplication>

#include <cstdint>
#include <cstdlib>

#include "FormOptionsFixture.h"
#include "platform/base/Streams.h"
#include "propstorage/PropFiler.h"

namespace {

TFormOptions& Form()
{
    // Statics end in reverse order: the form goes before the application.
    static int argc = 1;
    static char name[] = "fuzz_component_binary";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    static QApplication app(argc, argv);
    static TFormOptions form;
    static TGrid* grid = [] {
        auto* g = new TGrid(&form);
        g->SetName("Grid");
        g->Columns()->Add();
        return g;
    }();
    (void)offscreen;
    (void)grid;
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
