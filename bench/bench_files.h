// Files of the benchmarks that compare against command-line tools or file
// based peers: a scratch folder in memory-backed storage and whole-file reads.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// A new folder under /dev/shm (else /tmp); the caller removes it.
inline std::string BenchFolder()
{
    std::string t = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/dc-bench-XXXXXX" : "/tmp/dc-bench-XXXXXX";
    return ::mkdtemp(t.data()) ? t : std::string("/tmp");
}

inline std::string BenchFileBytes(const std::string& Name)
{
    std::ifstream f(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The resident set of this process in MB.
inline double BenchResidentMB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
