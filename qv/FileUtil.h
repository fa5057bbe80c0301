// File and folder functions for applications: path normalisation, folder
// creation, copying and moving with progress, deleting and clearing, file
// names, byte-range locks, the shell's file operations and the folder browser.
// Paths are POSIX paths; the folder separator is "/".
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/gui/Component.h"

namespace qv {

// File attributes as the system's attribute bits report them.
enum : int {
    faReadOnly = 0x01,  // the owner may not write it
    faHidden = 0x02,    // the name begins with "."
    faSysFile = 0x04,   // neither a regular file nor a folder
    faDirectory = 0x10,
    faArchive = 0x20,   // a regular file
    faSymLink = 0x40,
};

std::string NormalDir(const std::string& DirName);
std::string RemoveBackSlash(const std::string& DirName);
bool DirExists(const std::string& Name);
void ForceDirectories(const std::string& Dir);

// Progress of a copy: bytes copied so far and the size. Returning false
// cancels the copy (it raises EAbort and leaves the destination as it was).
using TCopyProgress = std::function<bool(int64_t Done, int64_t Size)>;

// Copies in 8192-byte blocks into a temporary file beside the destination,
// which replaces the destination only when the whole copy succeeded; a copy
// onto a folder goes into it under the source's name. Raises EFOpenError,
// EFCreateError (also for a read-only destination without OverwriteReadOnly),
// EReadError or EWriteError.
void CopyFileEx(const std::string& FileName, const std::string& DestName, bool OverwriteReadOnly,
                const TCopyProgress& Progress);
// The same reporting to a progress control (a class registered for progress
// reports): its maximum becomes the size, its position follows the bytes
// copied (sizes beyond 32 bits scaled down to fit) and goes back to 0 at the
// end. There is no shell progress dialog here: ShellDialog copies the same way.
void CopyFileEx(const std::string& FileName, const std::string& DestName, bool OverwriteReadOnly, bool ShellDialog,
                QObject* ProgressControl);
void CopyFile(const std::string& FileName, const std::string& DestName, QObject* ProgressControl = nullptr);
// Renames, or across file systems copies and deletes the source. False when
// the source cannot be read or a step fails; a read-only source keeps its
// attribute when the move fails.
bool MoveFile(const std::string& FileName, const std::string& DestName);
bool MoveFileEx(const std::string& FileName, const std::string& DestName, bool ShellDialog);

int64_t GetFileSize(const std::string& FileName);  // -1 for none or a folder
TDateTime FileDateTime(const std::string& FileName);  // NullDate for none
int FileGetAttr(const std::string& FileName);  // -1 when it cannot be read
bool HasAttr(const std::string& FileName, int Attr);
// Deletes the files (not folders) that match the mask's wildcards ("*", "?";
// "*.*" matches every name) in the mask's folder. False when nothing matched
// or a deletion failed (which stops the deleting).
bool DeleteFiles(const std::string& FileMask);
bool DeleteFilesEx(const std::vector<std::string>& FileMasks);
// Deletes everything in the folder, sub-folders recursively (symbolic links
// are removed, never followed); with Delete also the folder. False when the
// folder does not exist or anything could not be removed.
bool ClearDir(const std::string& Path, bool Delete);

std::string GetTempDir();     // with a trailing "/"
std::string GetWindowsDir();  // where bare settings file names live: the user's configuration folder
std::string GetSystemDir();   // the system's library folder

bool ValidFileName(const std::string& FileName);
// Advisory byte-range locks on an open file descriptor: 0 or the errno value.
int FileLock(int Handle, int64_t Offset, int64_t LockSize);
int FileUnlock(int Handle, int64_t Offset, int64_t LockSize);
// File systems here keep one name per entry: the name when the entry exists,
// else empty.
std::string ShortToLongFileName(const std::string& ShortName);
std::string LongToShortFileName(const std::string& LongName);
std::string ShortToLongPath(const std::string& ShortName);
std::string LongToShortPath(const std::string& LongName);

// The shell's list form: each ";" or "|" becomes a NUL and one more NUL ends
// it; an empty string gives an empty list.
std::string MakeShellFileList(const std::string& List);

enum TFileOperation { foCopy = 2, foDelete = 3, foMove = 1, foRename = 4 };
enum TFileOperFlag : int {
    flAllowUndo = 0x40,
    flConfirmMouse = 0x2,
    flFilesOnly = 0x80,
    flMultiDest = 0x1,
    flNoConfirmation = 0x10,
    flNoConfirmMkDir = 0x200,
    flRenameOnCollision = 0x8,
    flSilent = 0x4,
    flSimpleProgress = 0x100,
    flNoErrorUI = 0x400,
};
using TFileOperFlags = int;

// The shell's file operation on lists of names: copy, move and rename into a
// folder (or, with flMultiDest, onto one destination per source), delete into
// the trash with flAllowUndo and for good without it. Folders are copied
// whole. Execute is true when every item succeeded.
class TQvFileOperator : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Destination READ DestinationQ WRITE SetDestinationQ)
    Q_PROPERTY(QString Source READ SourceQ WRITE SetSourceQ)
    Q_PROPERTY(QString ProgressTitle READ ProgressTitleQ WRITE SetProgressTitleQ)

public:
    explicit TQvFileOperator(QObject* AOwner = nullptr) : TComponent(AOwner) {}
    virtual bool Execute();

    std::string Destination;
    TFileOperation Operation = foCopy;
    TFileOperFlags Options = flAllowUndo | flNoConfirmMkDir;
    std::string ProgressTitle;
    std::string Source;
    bool AnyAborted() const { return FAborted; }

private:
    QString DestinationQ() const { return QString::fromStdString(Destination); }
    void SetDestinationQ(const QString& V) { Destination = V.toStdString(); }
    QString SourceQ() const { return QString::fromStdString(Source); }
    void SetSourceQ(const QString& V) { Source = V.toStdString(); }
    QString ProgressTitleQ() const { return QString::fromStdString(ProgressTitle); }
    void SetProgressTitleQ(const QString& V) { ProgressTitle = V.toStdString(); }
    bool FAborted = false;
};

// The folder browser; Folder is the initial selection and the result.
bool BrowseDirectory(std::string& AFolderName, const std::string& DlgText, int AHelpContext);
// There is no network neighbourhood to browse here: always false.
bool BrowseComputer(std::string& ComputerName, const std::string& DlgText, int AHelpContext);

} // namespace qv
