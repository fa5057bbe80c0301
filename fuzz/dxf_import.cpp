// DXF drawings: any text imports or fails without a stray access, a hang,
// undefined arithmetic or a huge allocation.
#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/vect/ievect.h"
#include "imaging/vect/ievect_dxf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "dxf_import";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    static QApplication app(argc, argv);
    static TVivezUzVect* view = [] {
        auto* v = new TVivezUzVect;
        v->GetIEBitmap()->Allocate(640, 480, ie24RGB);
        return v;
    }();
    (void)offscreen;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    IEImportDXF(*view, in);
    view->RemoveAllObjects();
    return 0;
}
