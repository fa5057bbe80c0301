// IEV object blocks and the object records of the clipboard block: any
// bytes load or raise EIEVError without a stray access, a hang or a huge
// allocation, and a block that loads writes and loads again the same.
#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/vect/ievect.h"
#include "imaging/vect/ievect_io.h"
#include "platform/base/Streams.h"

namespace {

TVivezUzVect* View()
{
    static int argc = 1;
    static char name[] = "iev_block";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    static QApplication app(argc, argv);
    static TVivezUzVect* view = new TVivezUzVect;
    (void)offscreen;
    return view;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TVivezUzVect* v = View();
    TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        if (size >= 3 && std::string(reinterpret_cast<const char*>(data), 3) == "IEV") {
            if (v->LoadFromStreamIEV(in)) {
                TStringStream again;
                v->SaveToStreamIEV(again);
                const int32_t count = v->ObjectsCount();
                again.SetPosition(0);
                if (!v->LoadFromStreamIEV(again) || v->ObjectsCount() != count)
                    std::abort();
            }
        } else {
            // Records as the clipboard block holds them, each picture after its record.
            v->RemoveAllObjects();
            while (in.Position() < in.Size()) {
                const int h = v->ReadObj(in, IEVVersion, false);
                const TIEVObject* o = v->GetObj(h);
                if (o && (o->Kind == iekBITMAP || (o->Kind == iekMEMO && o->MemoHasBitmap)))
                    IEVReadPicture(in);
            }
        }
    } catch (const EIEVError&) {
    }
    return 0;
}
