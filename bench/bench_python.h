// Runs a Python script (Debian's /usr/bin/python3, where Pillow lives) with
// one argument and reads the numbers it prints: the peer timings measured in
// the same run as ours.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

inline bool PythonNumbers(const std::string& Script, const std::string& Argument, double* Out, int Count)
{
    const std::string command = "/usr/bin/python3 -c \"" + Script + "\" " + Argument;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return false;
    int got = 0;
    while (got < Count && std::fscanf(p, "%lf", &Out[got]) == 1)
        ++got;
    return ::pclose(p) == 0 && got == Count;
}

// A Python process that stays: it runs `Script` with `Arguments`, reads one
// request a line and answers each with a number (the peer's own timing),
// so that rounds of ours and the peer's can alternate.
class TPythonPeer {
public:
    TPythonPeer(const std::string& Script, const std::vector<std::string>& Arguments)
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>("-c"),
                                   const_cast<char*>(Script.c_str())};
        for (const std::string& a : Arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const bool spawned = posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        FTo = ::fdopen(in[1], "w");
        FFrom = ::fdopen(out[0], "r");
        if (!spawned)
            FPid = 0;
    }
    ~TPythonPeer()
    {
        if (FTo)
            std::fclose(FTo);
        if (FFrom)
            std::fclose(FFrom);
        int status;
        if (FPid > 0)
            ::waitpid(FPid, &status, 0);
    }
    TPythonPeer(const TPythonPeer&) = delete;
    TPythonPeer& operator=(const TPythonPeer&) = delete;

    // The answer to one request, or a negative number when the peer failed.
    double Ask(const std::string& Request)
    {
        double v = -1;
        if (FPid <= 0 || !FTo || !FFrom || std::fprintf(FTo, "%s\n", Request.c_str()) < 0 ||
            std::fflush(FTo) != 0 || std::fscanf(FFrom, "%lf", &v) != 1)
            return -1;
        return v;
    }

private:
    pid_t FPid = 0;
    FILE* FTo = nullptr;
    FILE* FFrom = nullptr;
};
