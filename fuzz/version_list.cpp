// The version list downloaded from the update server: any text must be read
// or refused; a list that reads gives a number and one address of bounded
// length taken from the text, and only a web address from it is ever
// offered to the desktop, by either check.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/VersionCheck.h"
#include "platform/gui/Shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    TVersionList list;
    if (ParseVersionList(text, list) &&
        (list.Address.empty() || list.Address.size() > MaxVersionAddress || text.find(list.Address) == std::string::npos))
        std::abort();

    TVersionCheckHooks hooks;
    hooks.Download = [&text](const std::string&, std::string& Text) {
        Text = text;
        return true;
    };
    hooks.AskYesNo = [](const std::string&) { return true; };
    hooks.Inform = [](const std::string&) {};
    hooks.OpenAddress = [&text](const std::string& Address) {
        if (!IsWebAddress(Address) || text.find(Address) == std::string::npos)
            std::abort();
        return true;
    };
    hooks.Terminate = [] {};
    int last = 0;
    CheckVersionAtStartup(last, hooks);
    CheckVersionOnDemand(0, hooks);
    return 0;
}
