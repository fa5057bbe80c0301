// Files of the benchmarks that compare against command-line tools or file
// based peers: a scratch folder in memory-backed storage and whole-file reads.
#pragma once

#include <stdlib.h>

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
