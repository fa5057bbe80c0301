// Loading from "http://host[:port]/object" addresses: the address rule, the
// download shared by the single- and multi-image components, and the file
// extension a server's content type gives.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/HttpGet.h"

struct TProgressRec;

enum TIEURLParse {
    ieuOk,
    ieuNotHttp,   // another scheme, or none: refused
    ieuNoObject,  // no "/" after the host: nothing to load
};

struct TIEURL {
    std::string Host;
    int32_t Port = 80;
    std::string Object;  // from the first "/" after the host, that "/" included
};

// The scheme is matched in any letter case; the port is the number after a
// ":" in the host part, 80 when that is not a number.
TIEURLParse IEParseURL(const std::string& URL, TIEURL& Parts);

// The leading letters and digits of the subtype of a content type ("jpeg" of
// "image/jpeg; charset=x"), up to 8 of them; "" when it has none or more.
// Text from the server becomes part of a local file name only through this.
std::string IEContentTypeExt(const std::string& ContentType);

// The bounds of every internet load in the process; a host may change them
// before use.
extern THttpLimits IEURLLimits;

struct TIEProxySettings {
    std::string Address;  // "" for a direct connection
    std::string User;
    std::string Password;
};

// Checks and downloads URL, reporting the percentage received to Progress
// when the server tells the length, and stopping when Progress's abort flag
// rises. False when there is nothing to load: with the abort flag raised for
// an address that is not http, a failed or aborted download; with it as it
// was for an address without object.
bool IEDownloadURL(const std::string& URL, const TIEProxySettings& Proxy, TProgressRec& Progress,
                   THttpGetResult& Result);
