#include "imaging/core/ietags.h"

#include <algorithm>
#include <cstring>

namespace {

uint16_t LE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t LE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void TIETagsHandler::Update()
{
    FEntries.clear();
    const int64_t size = FStream.Size();
    if (size < 2)
        return;
    const auto* p = static_cast<const uint8_t*>(FStream.Memory());
    const int64_t fit = (size - 2) / 12;
    const int64_t count = std::min<int64_t>(LE16(p), fit);
    FEntries.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* e = p + 2 + i * 12;
        FEntries.push_back({LE16(e), LE16(e + 2), static_cast<int32_t>(LE32(e + 4)), LE32(e + 8)});
    }
}

void TIETagsHandler::Clear()
{
    FStream.Clear();
    FEntries.clear();
}

void TIETagsHandler::Assign(const TIETagsHandler* Source)
{
    if (Source == this)
        return;
    Clear();
    if (Source) {
        auto& src = const_cast<TMemoryStream&>(Source->FStream);
        if (src.Size() > 0)
            FStream.WriteBuffer(src.Memory(), src.Size());
        FStream.SetPosition(0);
    }
    Update();
}

bool TIETagsHandler::TagExists(uint16_t Tag) const
{
    return std::any_of(FEntries.begin(), FEntries.end(), [Tag](const TEntry& e) { return e.Tag == Tag; });
}

int32_t TIETagsHandler::TagLength(uint16_t Tag) const
{
    for (const TEntry& e : FEntries)
        if (e.Tag == Tag)
            return e.Count;
    return 0;
}
