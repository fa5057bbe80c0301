// Global memory handles as the TWAIN protocol passes them: a handle is a
// block that knows its size; locking gives its bytes. Inline, so that a
// source manager built apart and the program agree on the layout. Blocks are
// zero-initialised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/scan/Twain.h"

namespace scan {

struct GlobalBlockHeader {
    uint64_t Magic;
    size_t Size;
};
constexpr uint64_t kGlobalBlockMagic = 0x44434d454d424c4bULL;

// Null when Size is too large to allocate.
inline TW_HANDLE GlobalAlloc(size_t Size)
{
    if (Size > (size_t(1) << 34))
        return nullptr;
    auto* h = static_cast<GlobalBlockHeader*>(std::calloc(1, sizeof(GlobalBlockHeader) + Size));
    if (!h)
        return nullptr;
    h->Magic = kGlobalBlockMagic;
    h->Size = Size;
    return h;
}

inline bool GlobalValid(TW_HANDLE H)
{
    return H && static_cast<GlobalBlockHeader*>(H)->Magic == kGlobalBlockMagic;
}

// 0 for an invalid handle.
inline size_t GlobalSize(TW_HANDLE H)
{
    return GlobalValid(H) ? static_cast<GlobalBlockHeader*>(H)->Size : 0;
}

inline void* GlobalLock(TW_HANDLE H)
{
    return GlobalValid(H) ? static_cast<GlobalBlockHeader*>(H) + 1 : nullptr;
}

inline void GlobalUnlock(TW_HANDLE) {}

inline void GlobalFree(TW_HANDLE H)
{
    if (GlobalValid(H)) {
        static_cast<GlobalBlockHeader*>(H)->Magic = 0;
        std::free(H);
    }
}

}  // namespace scan
