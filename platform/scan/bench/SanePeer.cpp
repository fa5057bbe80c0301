// SANE's own open / start / read loop, the peer of the feeder benchmark.
// Built only into the benchmark, so that SANE stays inside this layer.
#include "platform/scan/bench/SanePeer.h"

#include <sane/sane.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

void SanePeerInit()
{
    SANE_Int version = 0;
    sane_init(&version, nullptr);
}

int SanePeerFeederBatch(const std::string& Device, int Dpi)
{
    SANE_Handle h = nullptr;
    if (sane_open(Device.c_str(), &h) != SANE_STATUS_GOOD)
        std::abort();
    SANE_Int count = 0;
    sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr);
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (!d || !d->name)
            continue;
        if (std::string(d->name) == "resolution") {
            SANE_Word v = d->type == SANE_TYPE_FIXED ? SANE_FIX(Dpi) : Dpi;
            sane_control_option(h, i, SANE_ACTION_SET_VALUE, &v, nullptr);
        } else if (std::string(d->name) == "source") {
            char v[64] = "Automatic Document Feeder";
            sane_control_option(h, i, SANE_ACTION_SET_VALUE, v, nullptr);
        }
    }
    int pages = 0;
    std::vector<uint8_t> page;
    while (sane_start(h) == SANE_STATUS_GOOD) {
        SANE_Parameters p;
        sane_get_parameters(h, &p);
        page.resize(size_t(p.bytes_per_line) * size_t(std::max(p.lines, 1)));
        size_t at = 0;
        SANE_Int len = 0;
        while (at < page.size() && sane_read(h, page.data() + at, SANE_Int(std::min<size_t>(page.size() - at, 1 << 20)), &len) == SANE_STATUS_GOOD)
            at += size_t(len);
        // Let the backend see the end of the page.
        while (sane_read(h, page.data(), 1, &len) == SANE_STATUS_GOOD) {
        }
        ++pages;
    }
    sane_close(h);
    return pages;
}

