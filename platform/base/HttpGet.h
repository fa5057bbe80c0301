// A plain-HTTP GET into memory (libcurl) for the image loaders: one request
// to a host and port, optionally through a proxy, bounded in time and size,
// with progress and abort. Only the http scheme is spoken, also across
// redirects. Proxy credentials go to the proxy alone and appear in no error
// text.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct THttpLimits {
    int32_t ConnectTimeoutMs = 15000;  // to reach the server (or the proxy)
    int32_t IdleTimeoutS = 30;         // a transfer that moves no byte this long fails
    int32_t TotalTimeoutS = 600;       // the whole transfer; 0 for no bound
    int64_t MaxBytes = 256 << 20;      // a larger body is a failure
    int32_t MaxRedirects = 5;          // followed, to http addresses only
};

struct THttpGetRequest {
    std::string Host;
    int32_t Port = 80;
    std::string Object = "/";  // the path and query, sent as it stands
    std::string UserAgent;
    // Empty: a direct connection (the environment's proxy settings are not used).
    std::string ProxyAddress;
    std::string ProxyUser;
    std::string ProxyPassword;
    THttpLimits Limits;
    // After each block of the body: bytes so far and the announced length
    // (-1 when the server sent none).
    std::function<void(int64_t Received, int64_t Length)> OnData;
    // Raised by the caller to end the transfer (seen also while it waits).
    const std::atomic<bool>* AbortFlag = nullptr;
};

struct THttpGetResult {
    bool Ok = false;       // status 200 and the whole body
    bool Aborted = false;  // ended by AbortFlag
    int32_t Status = 0;    // the last response's HTTP status, 0 without one
    std::string ContentType;
    int64_t ContentLength = -1;
    std::string Body;
    std::string Error;  // why Ok is false
};

THttpGetResult HttpGet(const THttpGetRequest& Request);
