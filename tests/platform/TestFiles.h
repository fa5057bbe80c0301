// Small file helpers for tests: whole-file reads, a scratch folder and the
// output of an oracle's command line.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Everything the command writes to its standard output.
inline std::string CommandOutput(const std::string& Command)
{
    std::string Out;
    FILE* P = ::popen(Command.c_str(), "r");
    if (!P)
        return Out;
    char Buf[65536];
    size_t N;
    while ((N = std::fread(Buf, 1, sizeof Buf, P)) > 0)
        Out.append(Buf, N);
    ::pclose(P);
    return Out;
}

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
