#include "platform/base/SystemInfo.h"

#include <cstdio>
#include <cstring>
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
