#include "imaging/core/ieutils_sys.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <vector>

#include "platform/base/Exceptions.h"

bool IEDirectoryExists(const std::string& Name)
{
    struct stat st;
    return !Name.empty() && stat(Name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void IEForceDirectories(const std::string& Dir)
{
    if (Dir.empty())
        throw Exception("Cannot Create Directory");
    // Walk up to the first folder that exists (the root always does), then
    // create the missing ones downwards. A single relative name is created in
    // the current folder.
    std::vector<std::string> missing;
    std::string d = Dir;
    if (d.back() == '/')
        d.pop_back();
    while (!d.empty() && !IEDirectoryExists(d)) {
        missing.push_back(d);
        size_t slash = d.rfind('/');
        if (slash == std::string::npos)
            break;
        d.resize(slash);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        mkdir(it->c_str(), 0777);
}

int64_t _getfilesize(const std::string& FileName)
{
    struct stat st;
    if (FileName.empty() || stat(FileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool IEMMXSupported()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("mmx");
#else
    return false;
#endif
}
