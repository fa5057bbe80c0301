// Loading an image from an internet address.
#include "imaging/io/ieurl.h"

#include "imaging/core/iedefs.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Streams.h"
#include "platform/base/Strings.h"

// Copied into every request that IEDownloadURL builds, so a change applies to downloads started
// after it.
THttpLimits IEURLLimits;

TIEURLParse IEParseURL(const std::string& URL, TIEURL& Parts)
{
    Parts = TIEURL();
    if (LowerCase(URL.substr(0, 7)) != "http://")
        return ieuNotHttp;
    const std::string rest = URL.substr(7);
    const size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return ieuNoObject;
    Parts.Host = rest.substr(0, slash);
    Parts.Object = rest.substr(slash);
    const size_t colon = Parts.Host.find(':');
    if (colon != std::string::npos) {
        Parts.Port = StrToIntDef(Parts.Host.substr(colon + 1), 80);
        Parts.Host.resize(colon);
    }
    return ieuOk;
}

// Takes the letters and digits after the first slash, stopping at the first other character, and
// drops results longer than 8. Examples: "image/jpeg; q" gives "jpeg", "image/svg+xml" gives
// "svg", and "text" gives "".
std::string IEContentTypeExt(const std::string& ContentType)
{
    const size_t slash = ContentType.find('/');
    if (slash == std::string::npos)
        return {};
    std::string ext;
    for (size_t i = slash + 1; i < ContentType.size(); ++i) {
        const char c = ContentType[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            break;
        ext += c;
    }
    return ext.size() <= 8 ? ext : std::string();
}

bool IEDownloadURL(const std::string& URL, const TIEProxySettings& Proxy, TProgressRec& Progress,
                   THttpGetResult& Result)
{
    // Raises the caller's abort flag, when there is one, before answering false.
    auto fail = [&Progress] {
        if (Progress.AbortFlag)
            Progress.AbortFlag->store(true);
        return false;
    };
    TIEURL parts;
    switch (IEParseURL(URL, parts)) {
    case ieuNotHttp: return fail();
    // A URL with no object answers false without raising the abort flag.
    case ieuNoObject: return false;
    case ieuOk: break;
    }
    THttpGetRequest request;
    request.Host = parts.Host;
    request.Port = parts.Port;
    request.Object = parts.Object;
    request.UserAgent = "Mozilla/4.*";
    request.ProxyAddress = Proxy.Address;
    request.ProxyUser = Proxy.User;
    request.ProxyPassword = Proxy.Password;
    request.Limits = IEURLLimits;
    request.AbortFlag = Progress.AbortFlag;
    request.OnData = [&Progress](int64_t Received, int64_t Length) {
        // The percentage is reported only when the length is known: 512 of 2048 bytes gives 25.
        if (Length > 0 && Progress.OnProgress)
            Progress.OnProgress(Progress.Sender, static_cast<int>(Received * 100 / Length));
    };
    Result = HttpGet(request);
    return Result.Ok || fail();
}

void TVivezUzIO::LoadFromURL(const std::string& URL)
{
    if (StartedAsync(ieLoadFromURL, [this, URL] { LoadFromURL(URL); }))
        return;
    SetAborting(false);
    TProgressRec progress = ProgressRec();
    THttpGetResult download;
    // A failed download still ends the work through DoFinishWork, and nothing is loaded.
    if (!IEDownloadURL(URL, {ProxyAddress, ProxyUser, ProxyPassword}, progress, download)) {
        DoFinishWork();
        return;
    }
    TStringStream stream(std::move(download.Body));
    LoadFromStream(stream);
}
