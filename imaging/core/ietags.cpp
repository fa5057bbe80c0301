/*
 * Keeps one IFD as raw bytes in a memory stream and derives the entry table in FEnv from them. The
 * stream is the source of truth, so after writing to Stream() a caller must call Update before
 * reading tags. Clear and Assign both leave the table matching the stream.
 */
#include "imaging/core/ietags.h"

#include <algorithm>


TIETagsHandler::TIETagsHandler()
{
    // Little-endian byte order with offsets counted from the stream's start, matching the layout
    // Update parses.
    FEnv.Intel = true;
    FEnv.Stream = &FStream;
    FEnv.StreamBase = 0;
}

void TIETagsHandler::Update()
{
    FEnv.Tags.clear();
    const int64_t size = FStream.Size();
    if (size < 2)
        return;
    const auto* p = static_cast<const uint8_t*>(FStream.Memory());
    const int64_t fit = (size - 2) / 12;
    // The stored count is capped by the whole 12-byte entries that fit after the 2-byte count. For
    // example, a 26-byte stream fits (26 - 2) / 12 = 2 entries, so a claimed count of 5 yields 2
    // entries.
    const int64_t count = std::min<int64_t>(p[0] | p[1] << 8, fit);
    auto le32 = [](const uint8_t* b) {
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    };
    FEnv.Tags.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* e = p + 2 + i * 12;
        TTIFFTAG t;
        t.IdTag = static_cast<uint16_t>(e[0] | e[1] << 8);
        t.DataType = static_cast<uint16_t>(e[2] | e[3] << 8);
        t.DataNum = le32(e + 4);
        t.DataPos = le32(e + 8);
        FEnv.Tags.push_back(t);
    }
}

void TIETagsHandler::Clear()
{
    FStream.Clear();
    FEnv.Tags.clear();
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
