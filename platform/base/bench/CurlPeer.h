// The internet loading benchmark's peer: libcurl fetching an address into
// memory, plainly.
#pragma once

#include <string>

void CurlPeerInit();
void CurlPeerDone();
// The body of a GET of Url (no proxy); what arrived when it fails.
std::string CurlPeerFetch(const std::string& Url);
