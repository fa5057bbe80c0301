// The image view's selection record (undo store, saved selections): any
// bytes are loaded or refused; what loads is saved again, loads again, is
// merged, and its outline is painted.
#include <QApplication>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Streams.h"

namespace {

TVivezUzView* SetUp()
{
    static int argc = 1;
    static char name[] = "fuzz_selection_record";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    static QApplication app(argc, argv);
    static QWidget host;
    static TVivezUzView* view = [] {
        host.resize(64, 48);
        auto* v = new TVivezUzView(&host);
        v->setGeometry(0, 0, 64, 48);
        v->GetIEBitmap()->Allocate(40, 30, ie24RGB);
        v->GetIEBitmap()->Fill(0x808080);
        v->Update();
        return v;
    }();
    (void)offscreen;
    return view;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TVivezUzView* view = SetUp();
    view->DeSelect();
    TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
    if (!view->LoadSelectionFromStreamEx(in))
        return 0;
    (void)view->viewport()->grab();  // the outline from the loaded points or mask
    TStringStream out;
    view->SaveSelectionToStream(out);
    out.SetPosition(0);
    if (!view->LoadSelectionFromStreamEx(out))
        std::abort();
    TStringStream again(std::string(reinterpret_cast<const char*>(data), size));
    if (!view->MergeSelectionFromStream(again))
        std::abort();
    (void)view->viewport()->grab();
    return 0;
}
