// What a server or a caller hands the internet loaders: an address split into
// host, port and object, and a content type made into a file extension. The
// address keeps every byte in one of its parts; the extension holds only
// letters and digits, at most 8 of them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/io/ieurl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 16))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TIEURL parts;
    if (IEParseURL(text, parts) == ieuOk) {
        const size_t kept = parts.Host.size() + parts.Object.size();
        if (parts.Object.empty() || parts.Object[0] != '/' || kept > text.size() - 7 ||
            parts.Host.find('/') != std::string::npos)
            std::abort();
    }
    const std::string ext = IEContentTypeExt(text);
    if (ext.size() > 8)
        std::abort();
    for (char c : ext)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            std::abort();
    return 0;
}
