// Runs a Python script (Debian's /usr/bin/python3, where Pillow lives) with
// one argument and reads the numbers it prints: the peer timings measured in
// the same run as ours.
#pragma once

#include <cstdio>
#include <string>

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
