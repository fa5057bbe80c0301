/*
 * Fetches one http address into a string with libcurl's easy interface. HttpGet builds the address
 * from Host, Port and Object, sets every limit and the proxy on one handle, and runs the transfer.
 * libcurl calls Write and Progress back with a TTransfer that ties together the handle, the
 * request and the result's Body. Write grows the body and Progress polls the abort flag; both stop
 * the transfer through their return value and leave flags that HttpGet reads afterwards to pick
 * the error text, in a fixed order of precedence.
 */
#include "platform/base/HttpGet.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

// State one transfer shares with its callbacks; it lives on HttpGet's stack for the whole
// curl_easy_perform call.
struct TTransfer {
    CURL* Curl;
    const THttpGetRequest* Request;
    std::string* Body;
    bool TooLarge = false;
    bool Aborted = false;

    // Latches: once the caller's flag has been seen raised, Aborted stays true even if the flag is
    // lowered later.
    bool AbortRaised()
    {
        if (Request->AbortFlag && Request->AbortFlag->load())
            Aborted = true;
        return Aborted;
    }
};

// Returning anything other than the block's size makes libcurl end the transfer with a write
// error, which is how both an abort and the size bound stop it.
size_t Write(char* Data, size_t Size, size_t Count, void* User)
{
    auto* t = static_cast<TTransfer*>(User);
    const size_t n = Size * Count;
    if (t->AbortRaised())
        return 0;
    // The check covers the body so far plus this block: with MaxBytes 100, 90 bytes held and a
    // 20-byte block, 110 exceeds the bound and the block is not kept.
    if (static_cast<int64_t>(t->Body->size()) + static_cast<int64_t>(n) > t->Request->Limits.MaxBytes) {
        t->TooLarge = true;
        return 0;
    }
    // The announced length is asked for on every block; -1 stands for none sent, both in the
    // reserve test and in what OnData receives.
    curl_off_t length = -1;
    if (curl_easy_getinfo(t->Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        length = -1;
    // One allocation for a body of announced length.
    if (t->Body->empty() && length > 0 && length <= t->Request->Limits.MaxBytes)
        t->Body->reserve(static_cast<size_t>(length));
    t->Body->append(Data, n);
    if (t->Request->OnData)
        t->Request->OnData(static_cast<int64_t>(t->Body->size()), length);
    return n;
}

// Also called while nothing arrives, so that an abort ends a stalled transfer.
int Progress(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return makes libcurl end the transfer as aborted by the callback.
    return static_cast<TTransfer*>(User)->AbortRaised() ? 1 : 0;
}

using TCurl = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using TUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;
using THeaders = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

} // namespace

THttpGetResult HttpGet(const THttpGetRequest& Request)
{
    static std::once_flag init;
    // libcurl's global setup must not race with itself, so it runs once per process, before the
    // first handle is made.
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    THttpGetResult r;
    TCurl curl(curl_easy_init(), &curl_easy_cleanup);
    TUrl url(curl_url(), &curl_url_cleanup);
    if (!curl || !url) {
        r.Error = "the HTTP library cannot be started";
        return r;
    }
    // The address is put together from its parts, so that nothing in the host
    // or the object can change the scheme, add credentials or pick another host.
    const std::string port = std::to_string(Request.Port);
    // curl_url_set returns zero on success, so any nonzero part fails the whole address; the port
    // range is checked first, so 0 or 70000 never reaches libcurl.
    if (Request.Port < 1 || Request.Port > 65535 || curl_url_set(url.get(), CURLUPART_SCHEME, "http", 0) ||
        curl_url_set(url.get(), CURLUPART_HOST, Request.Host.c_str(), 0) ||
        curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0) ||
        curl_url_set(url.get(), CURLUPART_PATH, Request.Object.c_str(), 0)) {
        r.Error = "not a valid address";
        return r;
    }
    CURL* c = curl.get();
    TTransfer t{c, &Request, &r.Body};
    THeaders headers(curl_slist_append(nullptr, "Cache-Control: no-cache"), &curl_slist_free_all);
    if (headers)
        headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));
    const THttpLimits& l = Request.Limits;
    curl_easy_setopt(c, CURLOPT_CURLU, url.get());
    // Keeps "../" and "./" in Object as they are instead of letting libcurl fold them.
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, l.MaxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(l.MaxRedirects));
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, Request.UserAgent.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // Statuses of 400 and up end the transfer with CURLE_HTTP_RETURNED_ERROR instead of delivering
    // the error page as the body.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // Timeouts use no signals, which lets the call run on threads other than the main one.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(l.ConnectTimeoutMs));
    // Fewer than one byte per second for IdleTimeoutS seconds fails the transfer; this is the idle
    // timeout.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(l.IdleTimeoutS));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(l.TotalTimeoutS));
    // Lets libcurl refuse a body whose announced length is already too large before any of it
    // arrives; Write still bounds bodies of unannounced length.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(l.MaxBytes));
    // An empty proxy is a direct connection, whatever the environment says.
    curl_easy_setopt(c, CURLOPT_PROXY, Request.ProxyAddress.c_str());
    // The empty list leaves no host exempt from ProxyAddress.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "");
    if (!Request.ProxyAddress.empty() && !Request.ProxyUser.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, Request.ProxyUser.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, Request.ProxyPassword.c_str());
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // libcurl calls Progress only while the progress meter is on.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    // After redirects this is the last response's status; it stays 0 when no response came.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    r.Status = static_cast<int32_t>(status);
    const char* type = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        r.ContentType = type;
    curl_off_t length = -1;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        r.ContentLength = length;
    // The order decides which error wins: an abort is reported even when it surfaced as a write
    // error, and a too-large body likewise. A 204 or an unfollowed redirect reaches the status
    // branch because the transfer completed without a 200.
    r.Aborted = t.Aborted;
    if (t.Aborted)
        r.Error = "aborted";
    else if (t.TooLarge || code == CURLE_FILESIZE_EXCEEDED)
        r.Error = "the document is larger than " + std::to_string(l.MaxBytes) + " bytes";
    else if (code == CURLE_HTTP_RETURNED_ERROR || (code == CURLE_OK && status != 200))
        r.Error = "HTTP status " + std::to_string(status);
    else if (code != CURLE_OK)
        r.Error = curl_easy_strerror(code);
    r.Ok = r.Error.empty();
    // A failed transfer never hands back a partial body.
    if (!r.Ok)
        r.Body.clear();
    return r;
}
