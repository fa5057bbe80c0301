/*
 * Wraps dlopen, dlsym and dlclose, giving nullptr or doing nothing for an empty name or null
 * handle.
 */
#include "platform/base/DynamicLibrary.h"

#include <dlfcn.h>

void* LoadLibrary(const std::string& FileName)
{
    if (FileName.empty())
        return nullptr;
    return ::dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* GetProcAddress(void* Module, const char* Name)
{
    return Module && Name ? ::dlsym(Module, Name) : nullptr;
}

void FreeLibrary(void* Module)
{
    if (Module)
        ::dlclose(Module);
}
