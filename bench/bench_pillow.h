// A Python process (Debian's /usr/bin/python3, where Pillow lives) running a
// script that answers each request line with one number: the peer's time
// measured inside Python. Asking request by request lets rounds of ours and
// the peer's alternate in one run.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

class TPythonPeer {
public:
    TPythonPeer() = default;
    TPythonPeer(const TPythonPeer&) = delete;
    TPythonPeer& operator=(const TPythonPeer&) = delete;
    // The script gets `arguments` as sys.argv[1:].
    bool Start(const std::string& script, const std::vector<std::string>& arguments = {})
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string text = script;
        std::vector<std::string> words = arguments;
        std::vector<char*> argv = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>("-c"), text.data()};
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&FPid, "/usr/bin/python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        FTo = ::fdopen(in[1], "w");
        FFrom = ::fdopen(out[0], "r");
        return rc == 0 && FTo && FFrom;
    }
    // The answer to the request, or a negative number on failure.
    double Ask(const std::string& request)
    {
        double ms = -1;
        if (std::fprintf(FTo, "%s\n", request.c_str()) < 0 || std::fflush(FTo) != 0 ||
            std::fscanf(FFrom, "%lf", &ms) != 1)
            return -1;
        return ms;
    }
    // An answer of two numbers; false on failure.
    bool Ask(const std::string& request, double& first, double& second)
    {
        return std::fprintf(FTo, "%s\n", request.c_str()) >= 0 && std::fflush(FTo) == 0 &&
               std::fscanf(FFrom, "%lf %lf", &first, &second) == 2;
    }
    ~TPythonPeer()
    {
        if (FTo)
            std::fclose(FTo);
        if (FFrom)
            std::fclose(FFrom);
        if (FPid > 0)
            ::waitpid(FPid, nullptr, 0);
    }

private:
    pid_t FPid = -1;
    FILE* FTo = nullptr;
    FILE* FFrom = nullptr;
};
