// The layer file, as another program or a damaged disk may hand it over: any
// bytes are loaded or refused with an error, never a stray access or an
// allocation beyond what the bytes justify; what loads is saved again and
// must load again to the same layers.
#include <cstdint>
#include <cstdlib>

#include "fuzz_view.h"
#include "imaging/core/ieutils_streams.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TVivezUzView* view = FuzzView("fuzz_layer_file");
    TIEMemStream in(const_cast<uint8_t*>(data), static_cast<int64_t>(size));
    bool loaded = false;
    try {
        loaded = view->LayersLoadFromStream(in);
    } catch (const EReadError&) {
        return 0;  // refused with a reason
    }
    if (!loaded)
        return 0;
    const int32_t count = view->GetLayersCount();
    TMemoryStream again;
    view->LayersSaveToStream(again, -1);
    again.SetPosition(0);
    if (!view->LayersLoadFromStream(again) || view->GetLayersCount() != count)
        std::abort();
    return 0;
}
