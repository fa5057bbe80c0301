// A file stream for saving a file without ever destroying the old one: the
// bytes go to a temporary file in the target's folder, which Commit renames
// over the target. Freed without Commit, the temporary file is removed and
// the target stays as it was.
#pragma once

#include <functional>
#include <string>

#include "platform/base/Streams.h"

class TSafeFileStream : public THandleStream {
public:
    // Raises EFCreateError "Cannot create file "%s". <reason>" when the
    // temporary file cannot be made in the target's folder.
    explicit TSafeFileStream(const std::string& FileName);
    ~TSafeFileStream() override;
    TSafeFileStream(const TSafeFileStream&) = delete;
    TSafeFileStream& operator=(const TSafeFileStream&) = delete;

    // Flushes and renames the temporary file over the target. Raises
    // EWriteError when that fails; the temporary file is then removed.
    void Commit();
    // Removes the temporary file now; later writes fail.
    void Discard();
    const std::string& FileName() const { return FFileName; }
    const std::string& TempName() const { return FTempName; }
    bool Committed() const { return FCommitted; }

private:
    std::string FFileName;
    std::string FTempName;
    bool FCommitted = false;
};

// Edits a file without ever leaving it half edited: Edit works on a copy made
// beside it (a TSafeFileStream at position 0), and the copy replaces the file
// only when Edit answers true. A file that cannot be opened raises the
// stream's exception, as do failed writes; the file is then unchanged.
void EditFileBeside(const std::string& FileName, const std::function<bool(TStream& Copy)>& Edit);
