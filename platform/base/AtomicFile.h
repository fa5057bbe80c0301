// Saving a file so that a crash or a failed write never destroys the old one,
// and a lock that serialises read-modify-write cycles between processes.
#pragma once

#include <functional>
#include <string>

// Writes Data to a temporary file in FileName's folder, flushes it to disk and
// renames it over FileName. BeforeCommit, when set, runs between the complete
// temporary file and the rename (a test hook). Raises EFCreateError or
// EWriteError; the old file is then untouched and the temporary one removed.
void ReplaceFileContents(const std::string& FileName, const std::string& Data,
                         const std::function<void()>& BeforeCommit = {});

// Reads the whole file into Data. False when it does not exist, cannot be read
// or is larger than MaxSize (what a settings file never is).
bool ReadWholeFile(const std::string& FileName, std::string& Data, int64_t MaxSize);

// An exclusive flock on LockName (created with mode 0600), held for the
// object's lifetime. Raises EFOpenError when the lock file cannot be made.
class TFileLock {
public:
    explicit TFileLock(const std::string& LockName);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

private:
    int FHandle = -1;
};
