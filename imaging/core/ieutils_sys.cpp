/*
 * Thin wrappers over the platform's folder and file-size routines, plus a test of the running
 * processor for the MMX instruction set.
 */
#include "imaging/core/ieutils_sys.h"

#include "platform/base/Exceptions.h"
#include "platform/base/Files.h"

bool IEDirectoryExists(const std::string& Name)
{
    return DirectoryExists(Name);
}

void IEForceDirectories(const std::string& Dir)
{
    if (Dir.empty())
        throw Exception("Cannot Create Directory");
    // A failure shows in whether the folder exists afterwards.
    ForceDirectories(Dir);
}

int64_t _getfilesize(const std::string& FileName)
{
    return FileSizeOf(FileName);
}

bool IEMMXSupported()
{
#if defined(__x86_64__) || defined(__i386__)
    // A compiler builtin that asks the processor at run time; other architectures report false.
    return __builtin_cpu_supports("mmx");
#else
    return false;
#endif
}
