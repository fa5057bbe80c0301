// Start-up and shutdown of the library: they start the input/output unit,
// so they sit with it; the defaults they reset live in the core.
#include <cmath>
#include <numbers>

#include "imaging/core/iedefs.h"
#include "imaging/core/ieinit.h"
#include "imaging/core/iewords.h"
#include "imaging/io/vivezuzio_registry.h"
#include "platform/base/DynamicLibrary.h"
#include "platform/base/Numbers.h"

namespace {

void FillCosTable()
{
    for (int i = 0; i < 256; ++i)
        IECosTable[i] = static_cast<int32_t>(Round(64.0 - 64.0 * std::cos(i * std::numbers::pi / 255.0)));
}

}  // namespace

// The steps keep the order in which the library's units used to start: the
// definitions first, then the utilities, which install the message words.
void IEInitialize()
{
    gThreadCS();  // created here, before any thread can race for it
    gRedToGrayCoef = 21;
    gGreenToGrayCoef = 71;
    gBlueToGrayCoef = 8;

    IESetDefaultTranslationWords();
    IEDefDialogCenter = nullptr;
    IEDefMinFileSize = -1;
    IECMSModule = nullptr;
    FillCosTable();
    IEIOInitialize();
}

// Reverse order of IEInitialize. The lock and the message table live until the
// process ends; the input/output unit and the colour-management library are
// released.
void IEFinalize()
{
    IEIOFinalize();
    FreeLibrary(IECMSModule);
    IECMSModule = nullptr;
}
