/*
 * Tests for the file helpers: path normalising, name checks, copying with a progress callback or a
 * progress bar, moving, deleting by masks, clearing folders, and a file-operation object that
 * copies lists and moves deleted files into the freedesktop trash under XDG_DATA_HOME. Each
 * fixture test works in its own temporary folder, Dir, which ends in a slash. Checks that rely on
 * permission refusals run only when the process is not root, because root is not refused.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/Exceptions.h"
#include "platform/base/Files.h"
#include "platform/gui/ProgressBar.h"
#include "qv/FileUtil.h"

using namespace qv;

namespace {

std::string ReadAll(const std::string& Name)
{
    std::ifstream f(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Truncates any existing file before writing the bytes.
void WriteAll(const std::string& Name, const std::string& Data)
{
    std::ofstream(Name, std::ios::binary) << Data;
}

struct FileUtilTest : ::testing::Test {
    QTemporaryDir Tmp;
    std::string Dir = Tmp.path().toStdString() + "/";
};

} // namespace

TEST(FileUtilNames, PathHelpersAndValidNames)
{
    struct {
        const char* In;
        const char* Normal;
        const char* Removed;
    } cases[] = {{"", "", ""}, {"/", "/", "/"}, {"/tmp", "/tmp/", "/tmp"}, {"/tmp/", "/tmp/", "/tmp"}, {"a", "a/", "a"}};
    for (auto& c : cases) {
        EXPECT_EQ(NormalDir(c.In), c.Normal) << c.In;
        EXPECT_EQ(RemoveBackSlash(c.In), c.Removed) << c.In;
    }
    // Colon and star are accepted; pipe, angle bracket and the empty name are rejected.
    EXPECT_TRUE(ValidFileName("a:b"));
    EXPECT_TRUE(ValidFileName("a*b"));
    EXPECT_FALSE(ValidFileName("a|b"));
    EXPECT_FALSE(ValidFileName(""));
    EXPECT_FALSE(ValidFileName("a<b"));
    // Both ';' and '|' separate names in a NUL-separated list ending in two NULs; the length is
    // given explicitly because a char pointer would stop at the first NUL.
    EXPECT_EQ(MakeShellFileList("a;b"), std::string("a\0b\0\0", 5));
    EXPECT_EQ(MakeShellFileList("a|b"), std::string("a\0b\0\0", 5));
    EXPECT_EQ(MakeShellFileList(""), "");
}

TEST_F(FileUtilTest, CopyWithProgressIntoFolderKeepsTime)
{
    std::string src = Dir + "src.bin", sub = Dir + "sub";
    WriteAll(src, std::string(8192, 'x'));
    // Sets both access and modification time to the same fixed second count, which the copy must
    // carry over.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);

    std::vector<int64_t> seen;
    // The destination is a folder, so the file is copied inside it under its own name; returning
    // true lets the copy go on.
    CopyFileEx(src, sub, false, [&](int64_t Done, int64_t Size) {
        EXPECT_EQ(Size, 8192);
        seen.push_back(Done);
        return true;
    });
    // Opening 0, two reads (the second of 0 bytes) and the reset to 0.
    EXPECT_EQ(seen, (std::vector<int64_t>{0, 8192, 8192, 0}));
    std::string dst = sub + "/src.bin";
    EXPECT_EQ(ReadAll(dst), std::string(8192, 'x'));
    struct stat st;
    ASSERT_EQ(::stat(dst.c_str(), &st), 0);
    // The modification time is kept to the second.
    EXPECT_EQ(st.st_mtime, 1000000000);
    EXPECT_EQ(FileDateTime(dst), FileDateTime(src));
    EXPECT_GT(FileDateTime(dst), 36892.0);  // after 2001
    EXPECT_EQ(GetFileSize(dst), 8192);

    // A progress bar follows the copy and ends at 0.
    WriteAll(src, std::string(20000, 'y'));
    TProgressBar bar;
    std::vector<int> values;
    QObject::connect(&bar, &QProgressBar::valueChanged, [&](int V) { values.push_back(V); });
    // With a bar the maximum becomes the file size and values step in 8192-byte chunks, 0, 8192,
    // 16384, 20000, then back to 0.
    CopyFileEx(src, dst, false, false, &bar);
    EXPECT_EQ(bar.maximum(), 20000);
    EXPECT_EQ(values, (std::vector<int>{0, 8192, 16384, 20000, 0}));
    // A folder has no size and reports -1; a missing file has date 0.
    EXPECT_EQ(GetFileSize(sub), -1);
    EXPECT_EQ(FileDateTime(Dir + "none"), 0.0);
}

TEST_F(FileUtilTest, FailedOrCancelledCopyKeepsTheOldDestination)
{
    std::string src = Dir + "big", dst = Dir + "old";
    WriteAll(src, std::string(100000, 'n'));
    WriteAll(dst, "old contents");
    // The callback returns false once 20000 bytes are done, which aborts with EAbort and leaves
    // the destination unchanged.
    EXPECT_THROW(CopyFileEx(src, dst, false, [](int64_t Done, int64_t) { return Done < 20000; }), EAbort);
    EXPECT_EQ(ReadAll(dst), "old contents");
    std::vector<std::string> left;
    for (auto& e : std::filesystem::directory_iterator(Dir))
        left.push_back(e.path().filename().string());
    // Only src and dst may remain, so the partial copy must have been cleaned up.
    EXPECT_EQ(left.size(), 2u) << "a temporary file was left behind";

    try {
        CopyFile(Dir + "missing", dst);
        FAIL();
    } catch (const EFOpenError& e) {
        // The message names the missing source path.
        EXPECT_EQ(e.Message(), "Cannot open file " + Dir + "missing");
    }
    if (::geteuid() != 0) {
        ::chmod(dst.c_str(), 0444);
        try {
            CopyFile(src, dst);
            FAIL();
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message(), "Cannot create file " + dst);
        }
        EXPECT_EQ(ReadAll(dst), "old contents");
        EXPECT_TRUE(HasAttr(dst, faReadOnly | faArchive));
    }
    // With the flag set to true the copy succeeds over the file made read-only above.
    CopyFileEx(src, dst, true, {});
    EXPECT_EQ(ReadAll(dst), std::string(100000, 'n'));
}

TEST_F(FileUtilTest, MoveDeleteAndClear)
{
    WriteAll(Dir + "a.txt", "a");
    EXPECT_TRUE(MoveFile(Dir + "a.txt", Dir + "b.txt"));
    EXPECT_EQ(ReadAll(Dir + "b.txt"), "a");
    EXPECT_FALSE(FileExists(Dir + "a.txt"));
    // Moving a missing file returns false instead of throwing.
    EXPECT_FALSE(MoveFile(Dir + "none", Dir + "c.txt"));

    WriteAll(Dir + "x.log", "1");
    WriteAll(Dir + "y.log", "2");
    // Masks in order; the first that matches nothing stops the rest.
    EXPECT_FALSE(DeleteFilesEx({Dir + "*.none", Dir + "*.log"}));
    EXPECT_TRUE(FileExists(Dir + "x.log"));
    EXPECT_TRUE(DeleteFilesEx({Dir + "*.log"}));
    EXPECT_FALSE(FileExists(Dir + "x.log") || FileExists(Dir + "y.log"));
    EXPECT_TRUE(FileExists(Dir + "b.txt"));
    // An empty mask list counts as success.
    EXPECT_TRUE(DeleteFilesEx({}));

    // A link to a folder outside the tree is removed, never followed.
    std::string tree = Dir + "tree", outside = Dir + "outside";
    qv::ForceDirectories(tree + "/deep/er");
    qv::ForceDirectories(outside);
    WriteAll(outside + "/keep", "k");
    WriteAll(tree + "/deep/er/f", "f");
    WriteAll(tree + "/ro", "r");
    ::chmod((tree + "/ro").c_str(), 0444);
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/link").c_str()), 0);
    // The folder itself stays, and with false emptied sub-folders are kept.
    EXPECT_TRUE(ClearDir(tree, false));
    EXPECT_TRUE(DirExists(tree));
    EXPECT_TRUE(FileExists(outside + "/keep"));
    EXPECT_TRUE(DirExists(tree + "/deep/er"));  // without the flag emptied sub-folders stay
    EXPECT_FALSE(FileExists(tree + "/deep/er/f") || FileExists(tree + "/ro"));
    // A missing folder gives false.
    EXPECT_FALSE(ClearDir(Dir + "none", true));

    if (::geteuid() != 0) {
        qv::ForceDirectories(tree + "/locked");
        WriteAll(tree + "/locked/f", "f");
        WriteAll(tree + "/other", "o");
        ::chmod((tree + "/locked").c_str(), 0555);
        EXPECT_FALSE(ClearDir(tree, true));
        EXPECT_TRUE(DirExists(tree));
        EXPECT_FALSE(FileExists(tree + "/other"));
        ::chmod((tree + "/locked").c_str(), 0755);
    }
    // With true the tree folder itself is removed as well.
    EXPECT_TRUE(ClearDir(tree, true));
    EXPECT_FALSE(DirExists(tree));
}

TEST_F(FileUtilTest, FileOperatorCopiesListsAndDeletesIntoTheTrash)
{
    std::string data = Dir + "data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    WriteAll(Dir + "one", "1");
    WriteAll(Dir + "two", "2");
    qv::ForceDirectories(Dir + "to");
    TQvFileOperator op;
    // Names are separated by ';'; a copy into the destination folder is what runs before Operation
    // is set.
    op.Source = Dir + "one;" + Dir + "two";
    op.Destination = Dir + "to";
    EXPECT_TRUE(op.Execute());
    EXPECT_EQ(ReadAll(Dir + "to/one") + ReadAll(Dir + "to/two"), "12");

    op.Operation = foDelete;
    op.Source = Dir + "one";
    EXPECT_TRUE(op.Execute());
    EXPECT_FALSE(FileExists(Dir + "one"));
    EXPECT_EQ(ReadAll(data + "/Trash/files/one"), "1");
    std::string info = ReadAll(data + "/Trash/info/one.trashinfo");
    // rfind at position 0 checks that the info file starts with the header, the original path and
    // a DeletionDate line.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + Dir + "one\nDeletionDate=", 0), 0u) << info;

    // A second file of the same name gets a name of its own in the trash.
    WriteAll(Dir + "one", "again");
    EXPECT_TRUE(op.Execute());
    // The name already taken in the trash gets a ".1" suffix, and the first copy stays.
    EXPECT_EQ(ReadAll(data + "/Trash/files/one.1"), "again");
    EXPECT_EQ(ReadAll(data + "/Trash/files/one"), "1");

    // With Options cleared a folder source is removed as well.
    op.Options = 0;
    op.Source = Dir + "to";
    EXPECT_TRUE(op.Execute());
    EXPECT_FALSE(DirExists(Dir + "to"));
    op.Source = Dir + "gone";
    // A missing source makes Execute return false.
    EXPECT_FALSE(op.Execute());
    ::unsetenv("XDG_DATA_HOME");
}
