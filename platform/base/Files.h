// File names, temporary files and safe replacement of files.
#pragma once

#include <cstdint>
#include <string>

bool FileExists(const std::string& FileName);
bool DirectoryExists(const std::string& Dir);
bool DeleteFile(const std::string& FileName);
bool RenameFile(const std::string& OldName, const std::string& NewName);
bool ForceDirectories(const std::string& Dir);
int64_t FileSizeOf(const std::string& FileName);  // -1 when absent or not a regular file
// Free bytes of the file system holding Path for an unprivileged writer; -1
// when unknown.
int64_t DiskFreeSpace(const std::string& Path);

std::string ExtractFilePath(const std::string& FileName);  // with the trailing "/"
std::string ExtractFileName(const std::string& FileName);
std::string ExtractFileExt(const std::string& FileName);  // with the dot
std::string ChangeFileExt(const std::string& FileName, const std::string& Ext);
std::string IncludeTrailingPathDelimiter(const std::string& Dir);

// The folder for temporary files: $TMPDIR when it names a folder, else /tmp;
// always with a trailing "/".
std::string GetTempPath();

// Creates `Name` exclusively (O_CREAT|O_EXCL, mode 0600). Returns false when
// it already exists or cannot be made; the new file is empty and closed.
bool CreateFileExclusive(const std::string& Name);

// A random 31-bit number for temporary names (seeded from the system's entropy).
uint32_t TempRandom();

// The user's home folder.
std::string HomeDir();
// The running program's file; empty when unknown.
std::string ExecutablePath();
// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path (relative values are ignored), else ~/.config; no trailing delimiter.
std::string UserConfigHome();
