/*
 * Loads the media libraries at run time with dlopen and fills TMediaLibraries with their
 * functions. Loaded builds one TLoaded on its first call, through the thread-safe initialisation
 * of a static local, and keeps it for the rest of the program; MediaLibrariesReady and Av both
 * read it, so a failure is found once and then reported to every caller without another attempt.
 */
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/media/MediaInternal.h"

namespace {

struct TLoaded {
    TMediaLibraries Functions;
    std::string Error;  // empty once everything is there
};

const TLoaded& Loaded()
{
    static const TLoaded loaded = [] {
        TLoaded l;
        // Each library by the major version its headers were compiled with.
        const std::string names[] = {
            "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR),
            "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR),
            "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
            "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR),
            "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR),
        };
        // No handle is ever closed, so the loaded function pointers stay valid for as long as the
        // program runs.
        void* handles[std::size(names)] = {};
        for (size_t i = 0; i < std::size(names); ++i) {
            handles[i] = dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handles[i]) {
                const char* why = dlerror();
                l.Error = "the media library " + names[i] + " cannot be loaded" + (why ? std::string(": ") + why : "");
                return l;
            }
        }
        // Each name is tried in every library in turn, because RTLD_LOCAL keeps their symbols out
        // of the global scope where a plain lookup would find them.
        auto find = [&](const char* name) -> void* {
            for (void* h : handles)
                if (void* p = dlsym(h, name))
                    return p;
            return nullptr;
        };
#define DC_MEDIA_LOAD(name)                                                             \
    l.Functions.name = reinterpret_cast<decltype(&::name)>(find(#name));                \
    if (!l.Functions.name) {                                                            \
        l.Error = "the media libraries have no " #name;                                 \
        return l;                                                                       \
    }
        // The first missing function ends the loading: Error names it, and Functions keeps only
        // the pointers found before it.
        DC_MEDIA_FUNCTIONS(DC_MEDIA_LOAD)
#undef DC_MEDIA_LOAD
        l.Functions.av_log_set_level(AV_LOG_ERROR);
        return l;
    }();
    return loaded;
}

} // namespace

bool MediaLibrariesReady(std::string& Error)
{
    const TLoaded& l = Loaded();
    Error = l.Error;
    return l.Error.empty();
}

const TMediaLibraries& Av()
{
    return Loaded().Functions;
}
