// Fetching a document by its web address into memory (libcurl), bounded in
// time and size so that a slow or hostile server can neither hold the
// program nor fill its memory.
#pragma once

#include <cstdint>
#include <string>

struct TDownloadLimits {
    int32_t ConnectTimeoutMs = 2000; // to reach the server
    int32_t TotalTimeoutMs = 3000;   // for the whole transfer
    int64_t MaxBytes = 64 * 1024;    // a larger document is a failure
};

// Fetches Url (http:// or https:// only; redirects only to those) into
// Content. False on any failure: no connection, a time-out, an HTTP error
// status, a document over the size limit, another scheme.
bool DownloadToString(const std::string& Url, std::string& Content, const TDownloadLimits& Limits = {});
