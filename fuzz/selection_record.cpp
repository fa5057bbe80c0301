// The image view's selection record (undo store, saved selections): any
// bytes are loaded or refused; what loads is saved again, loads again, is
// merged, and its outline is painted.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_view.h"
#include "imaging/core/iebitmap.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Streams.h"

namespace {

TVivezUzView* SetUp()
{
    static TVivezUzView* view = [] {
        TVivezUzView* v = FuzzView("fuzz_selection_record");
        v->GetIEBitmap()->Allocate(40, 30, ie24RGB);
        v->GetIEBitmap()->Fill(0x808080);
        v->Update();
        return v;
    }();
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
