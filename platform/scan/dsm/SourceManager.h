// A TWAIN source manager and its sources over scan::Device: what the shared
// objects loaded as source managers run behind their DSM_Entry. Sources are
// the provider's devices (product name = device name, manufacturer = vendor,
// family = type); capabilities come from the device's options (a range
// constraint answers as a range, a word or string list as an enumeration, a
// Boolean as one value; what has no option fails with TWCC_CAPUNSUPPORTED).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scan/ScanDevice.h"
#include "platform/scan/Twain.h"

namespace scan {

// The private message a source posts to its application's window; wParam
// carries MSG_XFERREADY or MSG_CLOSEDSREQ, lParam the source's Id.
constexpr uint32_t kSourceMessage = 0x8000 + 0x3A1;

class DeviceProvider {
public:
    virtual ~DeviceProvider();
    virtual Status List(std::vector<DeviceInfo>& Out) = 0;
    virtual Status Open(const std::string& Name, std::unique_ptr<Device>& Out) = 0;
    // SANE answers 1-bit data with 1 as black.
    virtual bool OneIsBlack() const { return true; }
};

class SourceManager {
public:
    explicit SourceManager(DeviceProvider& Provider);
    ~SourceManager();
    TW_UINT16 Entry(TW_IDENTITY* Origin, TW_IDENTITY* Dest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                    TW_MEMREF Data);

    // MSG_USERSELECT's chooser: the index chosen among the names, or -1 when
    // cancelled. Empty: a list dialog.
    std::function<int(const std::vector<std::string>& Names)> Chooser;
    // MSG_ENABLEDS with ShowUI: true to scan, false to cancel. Empty: a
    // dialog with Scan and Cancel.
    std::function<bool(const std::string& Source)> ScanDialog;
    // The source MSG_GETDEFAULT and an empty MSG_OPENDS name; empty: the first.
    std::string DefaultName;

private:
    struct Impl;
    std::unique_ptr<Impl> D;
};

}  // namespace scan
