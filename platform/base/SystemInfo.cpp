#include "platform/base/SystemInfo.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

int64_t AvailablePhysicalMemory()
{
    // MemAvailable counts reclaimable cache, as the system's "available physical" does.
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        long long kb = -1;
        while (std::fgets(line, sizeof line, f)) {
            if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1)
                break;
        }
        std::fclose(f);
        if (kb >= 0)
            return static_cast<int64_t>(kb) * 1024;
    }
    struct sysinfo si;
    if (::sysinfo(&si) == 0)
        return static_cast<int64_t>(si.freeram) * si.mem_unit;
    return 0;
}

int64_t TotalVirtualMemory()
{
    struct sysinfo si;
    if (::sysinfo(&si) != 0)
        return 0;
    return (static_cast<int64_t>(si.totalram) + static_cast<int64_t>(si.totalswap)) * si.mem_unit;
}

namespace {
size_t PageSize()
{
    static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}
}

// One header page in front of the block keeps the mapping's length.
void* PageAlloc(size_t Size)
{
    const size_t page = PageSize();
    if (Size > SIZE_MAX - 2 * page)
        return nullptr;
    size_t total = page + ((Size + page - 1) / page) * page;
    void* p = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    std::memcpy(p, &total, sizeof total);
    return static_cast<char*>(p) + page;
}

void PageFree(void* Ptr)
{
    if (!Ptr)
        return;
    char* base = static_cast<char*>(Ptr) - PageSize();
    size_t total;
    std::memcpy(&total, base, sizeof total);
    ::munmap(base, total);
}

namespace {
constexpr size_t kHugePage = size_t(2) << 20;

size_t LargeBlockLength(size_t Size)
{
    return (Size + kHugePage - 1) / kHugePage * kHugePage;
}

// A few freed blocks are kept for the next request of the same length: a
// capture frees and takes again buffers of the screen's size, and every new
// page costs the system a fault and a clearing.
constexpr size_t kKeptBlocks = 16;
constexpr size_t kKeptBytes = size_t(128) << 20;
// Nothing here has a destructor: a bitmap that lives in static storage may
// give its block back while the program's statics are being destroyed.
struct TKeptBlock {
    void* Block;
    size_t Length;
};
std::mutex gKeptMutex;
TKeptBlock gKept[kKeptBlocks];
size_t gKeptCount = 0;
size_t gKeptBytes = 0;
}

// A larger mapping is cut down to an aligned one, as mmap gives no alignment
// beyond a page.
void* LargeBlockAlloc(size_t Size)
{
    if (Size == 0 || Size > SIZE_MAX - 2 * kHugePage)
        return nullptr;
    const size_t length = LargeBlockLength(Size), span = length + kHugePage;
    {
        std::lock_guard<std::mutex> lock(gKeptMutex);
        for (size_t i = 0; i < gKeptCount; i++) {
            if (gKept[i].Length == length) {
                void* p = gKept[i].Block;
                gKeptBytes -= length;
                gKept[i] = gKept[--gKeptCount];
                return p;
            }
        }
    }
    void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<char*>(p);
    auto* block = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1));
    if (block > start)
        ::munmap(start, static_cast<size_t>(block - start));
    if (size_t tail = static_cast<size_t>(start + span - (block + length)))
        ::munmap(block + length, tail);
    // Advice only: without huge pages or the flag the block works the same.
    ::madvise(block, length, MADV_HUGEPAGE);
    ::madvise(block, length, MADV_DONTFORK);
    return block;
}

void LargeBlockFree(void* Ptr, size_t Size)
{
    if (!Ptr)
        return;
    const size_t length = LargeBlockLength(Size);
    {
        std::lock_guard<std::mutex> lock(gKeptMutex);
        if (gKeptCount < kKeptBlocks && gKeptBytes + length <= kKeptBytes) {
            gKept[gKeptCount++] = TKeptBlock{Ptr, length};
            gKeptBytes += length;
            return;
        }
    }
    ::munmap(Ptr, length);
}
