// Capability containers as a TWAIN source returns them: every capability is
// answered with the input's container type and bytes, and the settings read
// them all. Counts, indices and item types come from the input; the reader
// stays inside the block.
//
// Input: the container type (1 byte, taken as is when 3 to 6, else as
// TWON_ONEVALUE), then the container's bytes.
#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/acquire/imscan.h"
#include "imaging/format/ietwain_params.h"
#include "platform/scan/TwainMemory.h"

namespace {

std::vector<uint8_t> gContainer;
uint16_t gConType = TWON_ONEVALUE;

TW_UINT16 Entry(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF Data)
{
    if (DAT == DAT_CAPABILITY && MSG == MSG_GET && Data) {
        auto* cap = static_cast<TW_CAPABILITY*>(Data);
        cap->ConType = gConType;
        cap->hContainer = scan::GlobalAlloc(gContainer.size());
        if (!gContainer.empty())
            std::memcpy(scan::GlobalLock(cap->hContainer), gContainer.data(), gContainer.size());
        return TWRC_SUCCESS;
    }
    if (DAT == DAT_IDENTITY && MSG == MSG_GETFIRST)
        return TWRC_ENDOFLIST;
    if (DAT == DAT_STATUS && Data)
        static_cast<TW_STATUS*>(Data)->ConditionCode = TWCC_BUMMER;
    return DAT == DAT_IMAGELAYOUT ? TWRC_FAILURE : TWRC_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "twain_containers";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    static QApplication app(argc, argv);
    (void)offscreen;
    if (size < 1)
        return 0;
    gConType = data[0] >= TWON_ARRAY && data[0] <= TWON_RANGE ? data[0] : TWON_ONEVALUE;
    gContainer.assign(data + 1, data + size);
    IETW_InstallDriver();
    TIETWainParams params(nullptr);
    params.SetAcquireFrameEnabled(true);
    params.Shared()->ManagerModule = reinterpret_cast<void*>(&Entry);
    params.Shared()->ManagerEntry = reinterpret_cast<void*>(&Entry);
    params.GetFromScanner();
    params.Update();
    return 0;
}
