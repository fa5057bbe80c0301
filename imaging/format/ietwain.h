// Scanner acquisition through the TWAIN model: the identity record of the
// TWAIN standard, the state kept between calls, and the entry points that the
// settings object calls. The acquisition itself sits behind a replaceable
// driver table; until a driver is installed no source manager exists, and
// every entry point answers as on a machine without one (no sources, nothing
// loaded, nothing read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/scan/Twain.h"

class QWidget;
class TIETWainParams;
struct TIETWSourceCaps;

// ICAP_FILTER values.
constexpr uint16_t TWFT_RED = 0;
constexpr uint16_t TWFT_GREEN = 1;
constexpr uint16_t TWFT_BLUE = 2;
constexpr uint16_t TWFT_NONE = 3;
constexpr uint16_t TWFT_WHITE = 4;
constexpr uint16_t TWFT_CYAN = 5;
constexpr uint16_t TWFT_MAGENTA = 6;
constexpr uint16_t TWFT_YELLOW = 7;
constexpr uint16_t TWFT_BLACK = 8;

// What the TWAIN calls keep alive between acquisitions: the loaded source
// manager, its entry point and the hidden proxy window. All null while
// nothing is loaded.
struct TIETWainShared {
    void* ManagerModule = nullptr;
    void* ManagerEntry = nullptr;
    QWidget* ProxyWindow = nullptr;
};
using PIETWainShared = TIETWainShared*;

// The product name of an identity: at most 34 characters, cut at the first NUL.
std::string IETWProductName(const TW_IDENTITY& Identity);

// The acquisition layer. Each member may be empty: the entry point then does
// what it does without a source manager.
struct TIETWainDriver {
    std::function<void(std::vector<TW_IDENTITY>& List, TIETWainShared* Shared, QWidget* Window)> GetSourceList;
    std::function<std::string(TIETWainShared* Shared, QWidget* Window)> GetDefaultSource;
    std::function<void(TIETWainShared* Shared, QWidget* Window)> FreeResources;
    // Reads the selected source's capabilities into Caps; with Send, first
    // sends the values the user changed. True when the source could be
    // opened and read.
    std::function<bool(TIETWainParams& Params, TIETWSourceCaps& Caps, bool Send, TIETWainShared* Shared,
                       QWidget* Window)>
        GetCapabilities;
};

// The process's driver; empty members at start.
TIETWainDriver& IETWainDriver();

// Empties List, then one identity per source.
void IETW_GetSourceList(std::vector<TW_IDENTITY>& List, TIETWainShared* Shared, QWidget* Window);
// The default source's product name; empty when the manager cannot be reached.
std::string IETW_GetDefaultSource(TIETWainShared* Shared, QWidget* Window);
// Destroys the proxy window and unloads the source manager; nothing when
// neither exists.
void IETW_FreeResources(TIETWainShared* Shared, QWidget* Window);
// With SkipNegotiation set, turns FileTransfer on first.
bool IETW_GetCapabilities(TIETWainParams& Params, TIETWSourceCaps& Caps, bool Send, TIETWainShared* Shared,
                          QWidget* Window);
