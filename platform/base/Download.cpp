/*
 * Fetches an http or https document into memory through libcurl, starting libcurl once per
 * process. Write appends each chunk through TSink into a local buffer. It sets TooLarge and
 * returns 0 once the running total would pass MaxBytes. Content receives the buffer only when the
 * whole transfer succeeds.
 */
#include "platform/base/Download.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

struct TSink {
    std::string* Content;
    int64_t MaxBytes;
    bool TooLarge = false;
};

size_t Write(char* Data, size_t Size, size_t Count, void* User)
{
    auto* sink = static_cast<TSink*>(User);
    const size_t n = Size * Count;
    // With the default 65536-byte cap, 65000 bytes held plus a 600-byte chunk makes 65600, which
    // ends the transfer.
    if (static_cast<int64_t>(sink->Content->size() + n) > sink->MaxBytes) {
        sink->TooLarge = true;
        return 0; // ends the transfer with an error
    }
    sink->Content->append(Data, n);
    return n;
}

} // namespace

bool DownloadToString(const std::string& Url, std::string& Content, const TDownloadLimits& Limits)
{
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Cleared first, so every false return leaves Content empty.
    Content.clear();
    if (Url.rfind("http://", 0) != 0 && Url.rfind("https://", 0) != 0)
        return false;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return false;
    std::string body;
    TSink sink{&body, Limits.MaxBytes};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, Url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // Lets the timeouts work without signals, as libcurl requires in threaded programs.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Limits.ConnectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(Limits.TotalTimeoutMs));
    // Refuses a transfer early when the server announces a larger size; Write still enforces the
    // cap otherwise.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Limits.MaxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    if (curl_easy_perform(c) != CURLE_OK || sink.TooLarge)
        return false;
    Content = std::move(body);
    return true;
}
