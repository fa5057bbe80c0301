// Processor time, in milliseconds: of this process, and of the children it
// has waited for (a peer run as its own program).
#pragma once

#include <sys/resource.h>
#include <time.h>

inline double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double ChildrenCpuMs()
{
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    auto ms = [](const timeval& v) { return double(v.tv_sec) * 1e3 + double(v.tv_usec) / 1e3; };
    return ms(r.ru_utime) + ms(r.ru_stime);
}
