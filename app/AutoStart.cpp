/*
 * Manages the XDG autostart entry that starts the program with the session. The entry's path is
 * the user config folder plus autostart and the name. DesktopExecValue quotes and escapes the
 * program path for the Exec key. AddAppToStartup creates the folder and replaces the file's
 * contents, and RemoveAppFromStartup deletes the file.
 */
#include "app/AutoStart.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/base/AtomicFile.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Files.h"

std::string AutoStartDirectory()
{
    return UserConfigHome() + "/autostart";
}

std::string AutoStartFileName(const std::string& Name)
{
    return AutoStartDirectory() + "/" + Name + ".desktop";
}

std::string DesktopExecValue(const std::string& Path)
{
    // Inside the double quotes of an Exec argument ", `, $ and \ take a
    // backslash; the value itself then escapes each backslash once more, and
    // "%" is a field code unless doubled.
    std::string quoted = "\"";
    for (char c : Path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // The second pass escapes for the key's value: the path /a b/$x becomes "/a b/\$x" after the
    // first pass and "/a b/\\$x" in the file.
    std::string value;
    for (char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else if (c == '\n')
            value += "\\n";
        else if (c == '\r')
            value += "\\r";
        else
            value += c;
    }
    return value;
}

void AddAppToStartup(const std::string& Name, const std::string& Path)
{
    const std::string dir = AutoStartDirectory();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The error names the entry's file rather than the folder, since the entry is what could not
    // be made.
    if (ec)
        throw EFCreateError("Cannot create file \"" + AutoStartFileName(Name) + "\". " + ec.message());
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Dolmarin Capture\n"
                              "Exec=" + DesktopExecValue(Path) + "\n"
                              "Terminal=false\n";
    ReplaceFileContents(AutoStartFileName(Name), entry);
}

void RemoveAppFromStartup(const std::string& Name)
{
    const std::string file = AutoStartFileName(Name);
    // A missing entry (ENOENT) counts as removed, so removing twice does not raise.
    if (std::remove(file.c_str()) != 0 && errno != ENOENT)
        throw EWriteError("Cannot remove \"" + file + "\".");
}

std::string ApplicationExeName()
{
    return ExecutablePath();
}
