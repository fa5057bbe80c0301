/*
 * Builds the path for an automatic save. AutoSaveBaseName joins the caption, the zero-padded date
 * and time, the short date and the counter as the pattern index chooses. AutoSaveFileName puts the
 * folder before that name and the output format's extension after it. FreeFileName numbers a taken
 * path until Exists reports a free one.
 */
#include "app/AutoSave.h"

#include <QDir>

#include <cstdio>
#include <vector>

#include "app/OutputFormats.h"

std::string AutoSaveExtension(int FileFormat)
{
    const std::vector<TOutputFormat>& formats = OutputFormats();
    if (FileFormat < 0 || FileFormat >= static_cast<int>(formats.size()))
        return ".gif";
    return formats[static_cast<size_t>(FileFormat)].Extension;
}

std::string AutoSaveBaseName(const TAutoSaveNameParts& P)
{
    char date[32];
    char time[32];
    std::snprintf(date, sizeof date, "%04d%02d%02d", P.Year, P.Month, P.Day);
    std::snprintf(time, sizeof time, "%02d%02d%02d", P.Hour, P.Minute, P.Second);
    std::string n = std::to_string(P.Counter);
    std::string name;
    // Any pattern index other than 0, 1 or 2, negative ones included, gives the counter alone, so
    // Counter 4 gives the name "4".
    switch (P.Pattern) {
    case 0:
        name = P.Caption + "-" + date + "-" + time + "-" + n;
        break;
    case 1:
        name = P.Caption + "-" + date + "-" + time;
        break;
    case 2:
        name = P.ShortDate + "-" + time + "-" + n;
        break;
    default:
        name = n;
        break;
    }
    // Replacing these characters keeps a caption or a short date with slashes from naming
    // subfolders, and leaves the extension's dot as the only one.
    for (char& c : name)
        if (c == ':' || c == '.' || c == '/')
            c = '_';
    return name;
}

std::string AutoSaveFileName(const TAutoSaveNameParts& P)
{
    std::string folder = P.Folder;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + AutoSaveBaseName(P) + AutoSaveExtension(P.FileFormat);
}

std::string FreeFileName(const std::string& Path, const std::function<bool(const std::string&)>& Exists)
{
    if (!Exists(Path))
        return Path;
    size_t slash = Path.rfind('/');
    size_t dot = Path.rfind('.');
    // A dot before the last slash belongs to a folder, so the number goes at the very end:
    // dir.x/name becomes dir.x/name-2.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = Path.size();
    std::string stem = Path.substr(0, dot);
    std::string ext = Path.substr(dot);
    // The loop ends only when Exists returns false for a candidate.
    for (int i = 2;; i++) {
        std::string candidate = stem + "-" + std::to_string(i) + ext;
        if (!Exists(candidate))
            return candidate;
    }
}

std::string DefaultSaveFolder()
{
    return QDir::homePath().toStdString();
}
