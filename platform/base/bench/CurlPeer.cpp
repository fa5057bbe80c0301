// libcurl's plain fetch into memory, the peer of the internet loading
// benchmark. Built only into the benchmark, so that libcurl stays inside
// this layer.
#include "platform/base/bench/CurlPeer.h"

#include <curl/curl.h>

namespace {

size_t Append(char* Data, size_t Size, size_t Count, void* User)
{
    static_cast<std::string*>(User)->append(Data, Size * Count);
    return Size * Count;
}

} // namespace

void CurlPeerInit()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

void CurlPeerDone()
{
    curl_global_cleanup();
}

std::string CurlPeerFetch(const std::string& Url)
{
    std::string body;
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, Url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_perform(c);
    curl_easy_cleanup(c);
    return body;
}
