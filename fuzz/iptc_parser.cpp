// IIM blocks from JPEG APP13 segments and TIFF IPTC tags, and the IPTC and
// marker lists of a parameters file: any bytes are read or refused without a
// stray access, and what a block yields survives a write and a second read.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/core/iemarkers.h"
#include "imaging/core/ieiptc.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

namespace {

struct TItem {
    int32_t Record, DataSet;
    std::string Data;
    bool operator==(const TItem&) const = default;
};

// What the standard buffer keeps: no 2:00 and no empty items.
std::vector<TItem> Written(const TIEIPTCInfoList& list)
{
    std::vector<TItem> items;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (!(list.GetRecordNumber(i) == 2 && list.GetDataSet(i) == 0) && !list.GetStrings(i).empty())
            items.push_back({list.GetRecordNumber(i), list.GetDataSet(i), list.GetStrings(i)});
    return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TIEIPTCInfoList list;
    list.LoadFromStandardBuffer(data, static_cast<int64_t>(size));
    for (bool header : {false, true}) {
        std::vector<uint8_t> buffer;
        list.SaveToStandardBuffer(buffer, header);
        TIEIPTCInfoList back;
        back.LoadFromStandardBuffer(buffer.data(), static_cast<int64_t>(buffer.size()));
        if (Written(back) != Written(list))
            std::abort();
    }

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        TStringStream s(bytes);
        TIEIPTCInfoList fromStream;
        fromStream.LoadFromStream(s);
    } catch (const EReadError&) {
    }
    try {
        TStringStream s(bytes);
        TIEMarkerList markers;
        markers.LoadFromStream(s);
    } catch (const EReadError&) {
    }
    return 0;
}
