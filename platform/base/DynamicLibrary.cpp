#include "platform/base/DynamicLibrary.h"

#include <dlfcn.h>

void FreeLibrary(void* Module)
{
    if (Module)
        ::dlclose(Module);
}
