// Small file helpers for tests: whole-file reads and a scratch folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadWhole(const std::filesystem::path& Path)
{
    std::ifstream f(Path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void WriteWhole(const std::filesystem::path& Path, const std::string& Data)
{
    std::ofstream f(Path, std::ios::binary);
    f << Data;
}

// A fresh folder, removed with everything in it at the end. Memory-backed
// (/dev/shm) when asked and available, for tests that flush many files.
class TScratchDir {
public:
    explicit TScratchDir(bool InMemory = false)
    {
        std::string Templ = InMemory && std::filesystem::is_directory("/dev/shm") ? "/dev/shm/dc-test-XXXXXX"
                                                                                   : "/tmp/dc-test-XXXXXX";
        if (::mkdtemp(Templ.data()))
            FPath = Templ;
    }
    ~TScratchDir()
    {
        std::error_code Ec;
        if (!FPath.empty())
            std::filesystem::remove_all(FPath, Ec);
    }
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;

    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};
