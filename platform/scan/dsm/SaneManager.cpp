// The TWAIN source manager over SANE: a shared object whose DSM_Entry offers
// the SANE devices as TWAIN sources. $DOLMARIN_TWAIN_DEFAULT names the
// default source (else the first device).
#include <cstdlib>

#include "platform/scan/dsm/SourceManager.h"

namespace {

class SaneProvider final : public scan::DeviceProvider {
public:
    scan::Status List(std::vector<scan::DeviceInfo>& Out) override { return scan::ListDevices(Out); }
    scan::Status Open(const std::string& Name, std::unique_ptr<scan::Device>& Out) override
    {
        return scan::OpenDevice(Name, Out);
    }
};

scan::SourceManager& Manager()
{
    static SaneProvider provider;
    static scan::SourceManager manager(provider);
    return manager;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest,
                                                                       TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                                                       TW_MEMREF pData)
{
    scan::SourceManager& m = Manager();
    if (const char* name = std::getenv("DOLMARIN_TWAIN_DEFAULT"))
        m.DefaultName = name;
    return m.Entry(pOrigin, pDest, DG, DAT, MSG, pData);
}
