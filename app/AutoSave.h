// Automatic save of a capture: the file name built from the options' pattern,
// the date, the time and the counter, and the free name that keeps an
// earlier capture of the same name.
#pragma once

#include <functional>
#include <string>

#include "platform/base/Files.h"

// What the name of one automatic save is made of.
struct TAutoSaveNameParts {
    std::string Caption;    // the child window's caption
    int Pattern = 0;        // cbSaveFileName's item index
    int FileFormat = 1;     // cbFileFormat's item index
    std::string Folder;     // eDefaultFolder's text
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0;
    std::string ShortDate;  // the date in the locale's short format
    int Counter = 0;        // child windows open, the new one included
};

// The extension of an output format index (".gif" for an unknown index).
std::string AutoSaveExtension(int FileFormat);
// The name without folder and extension, ":" "." and "/" replaced by "_".
std::string AutoSaveBaseName(const TAutoSaveNameParts& Parts);
// Folder + "/" (unless it ends with one) + base name + extension.
std::string AutoSaveFileName(const TAutoSaveNameParts& Parts);
// Path itself when Exists says it is free, else the first free one of
// "name-2.ext", "name-3.ext", ...
std::string FreeFileName(const std::string& Path, const std::function<bool(const std::string&)>& Exists);
// The user's home folder, the save folder after installation.
std::string DefaultSaveFolder();
