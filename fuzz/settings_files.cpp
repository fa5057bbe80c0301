// The registry store and the INI file reading a damaged or hand-edited file:
// every read, then one write that keeps what could be read. Bad lines must be
// skipped, never crash or hang.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/Exceptions.h"
#include "platform/base/IniFiles.h"
#include "platform/base/Registry.h"
#include "platform/base/Strings.h"

namespace {

// A settings folder of the run's own, removed at exit.
struct TFolder {
    TFolder()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the template has to be a writable
        // array rather than a string literal.
        char Templ[] = "/tmp/dc-fuzz-settings-XXXXXX";
        // If mkdtemp fails, Path stays empty and the variable is still set, to an empty string.
        if (::mkdtemp(Templ))
            Path = Templ;
        ::setenv("DOLMARIN_CONFIG_DIR", Path.c_str(), 1);
    }
    ~TFolder()
    {
        // The error_code overload of remove_all reports failure instead of throwing, which matters
        // in a destructor that runs at exit.
        std::error_code Ec;
        std::filesystem::remove_all(Path, Ec);
    }
    std::string Path;
};

const std::string& Folder()
{
    // The function-local static creates the folder on the first call and destroys it at program
    // exit, so every run shares one folder.
    static const TFolder Dir;
    return Dir.Path;
}

void Put(const std::string& Name, const uint8_t* Data, size_t Size)
{
    // trunc matters because the files are reused: without it, a shorter input would leave the
    // previous run's trailing bytes in place.
    std::ofstream(Name, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(Data),
                                                                  static_cast<std::streamsize>(Size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string Dir = Folder();
    Put(Dir + "/user.reg", data, size);
    try {
        TRegistry Reg;
        for (const char* Key : {"\\Software\\Ok", "\\", "\\Software"}) {
            // Passing false means a key that is absent is skipped rather than created.
            if (!Reg.OpenKey(Key, false))
                continue;
            for (const auto& Name : Reg.GetValueNames()) {
                // Each value is read through the reader for its reported type, and any other type
                // is read as binary data.
                switch (Reg.GetDataType(Name)) {
                case rdString:
                case rdExpandString:
                    Reg.ReadString(Name);
                    break;
                case rdInteger:
                    Reg.ReadInteger(Name);
                    break;
                default:
                    Reg.ReadBinaryData(Name);
                }
            }
            Reg.GetKeyNames();
        }
        Reg.OpenKey("\\Software\\Ok", true);
        Reg.WriteString("New", "value");
    } catch (const Exception&) {
    }

    Put(Dir + "/f.ini", data, size);
    try {
        TIniFile Ini(Dir + "/f.ini");
        TStringList Sections;
        Ini.ReadSections(Sections);
        for (const auto& S : Sections) {
            TStringList Keys;
            Ini.ReadSection(S, Keys);
            for (const auto& K : Keys)
                Ini.ReadInteger(S, K, 0);
        }
        Ini.WriteString("S", "K", "v");
    } catch (const Exception&) {
    }
    return 0;
}
