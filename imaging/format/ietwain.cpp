/*
 * Each TWAIN entry point is forwarded to the matching member of a single process-wide driver
 * table. When that member is empty, the entry point returns an empty list, an empty name, or
 * false. IETWProductName turns the identity's fixed-size name field into a string.
 */
#include "imaging/format/ietwain.h"

#include <cstring>

#include "imaging/format/ietwain_params.h"

std::string IETWProductName(const TW_IDENTITY& Identity)
{
    const char* name = Identity.ProductName;
    // strnlen is capped at the size of the array, so a name that fills the whole field without a
    // NUL is still read within bounds.
    return std::string(name, strnlen(name, sizeof(Identity.ProductName)));
}

TIETWainDriver& IETWainDriver()
{
    // A function-local static is created on the first call and shared by every caller.
    static TIETWainDriver driver;
    return driver;
}

void IETW_GetSourceList(std::vector<TW_IDENTITY>& List, TIETWainShared* Shared, QWidget* Window)
{
    List.clear();
    if (IETWainDriver().GetSourceList)
        IETWainDriver().GetSourceList(List, Shared, Window);
}

std::string IETW_GetDefaultSource(TIETWainShared* Shared, QWidget* Window)
{
    return IETWainDriver().GetDefaultSource ? IETWainDriver().GetDefaultSource(Shared, Window) : std::string();
}

void IETW_FreeResources(TIETWainShared* Shared, QWidget* Window)
{
    // Nothing was loaded: the common case, and it must cost nothing.
    if (!Shared || (!Shared->ManagerModule && !Shared->ProxyWindow))
        return;
    if (IETWainDriver().FreeResources)
        IETWainDriver().FreeResources(Shared, Window);
}

bool IETW_GetCapabilities(TIETWainParams& Params, TIETWSourceCaps& Caps, bool Send, TIETWainShared* Shared,
                          QWidget* Window)
{
    // FileTransfer is switched on even when no driver is installed and false is returned.
    if (Params.SkipNegotiation)
        Params.SetFileTransfer(true);
    if (!IETWainDriver().GetCapabilities)
        return false;
    return IETWainDriver().GetCapabilities(Params, Caps, Send, Shared, Window);
}
