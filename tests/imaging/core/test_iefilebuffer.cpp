/*
 * Exercises the file-backed buffer: it allocates a private temporary file in the fixture's folder,
 * maps ranges of it with read or write access, writes maps back on unmap and copies between
 * buffers. Each test allocates first, since maps and copies need a live file. Files are then
 * released through DeAllocate or when the buffer goes away.
 */
#include "imaging/core/iefilebuffer.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/base/Exceptions.h"
#include "tempfolder_fixture.h"

namespace {

using FileBuffer = TempFolderTest;

// Reads the whole file as bytes, so the tests see what reached disk rather than what a map still
// holds.
std::string Contents(const std::string& name)
{
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST_F(FileBuffer, PrivateFileRemovedWhenReleased)
{
    TIEFileBuffer b;
    EXPECT_FALSE(b.DeAllocate());  // never allocated: nothing deleted
    ASSERT_TRUE(b.AllocateFile(100, "IMG"));
    const std::string name = b.FileName();
    // The name must begin with the temporary folder, a slash, the prefix and a dash; rfind at
    // position 0 checks only the start.
    EXPECT_EQ(name.rfind(Folder + "/IMG-", 0), 0u) << name;
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    // Only the permission bits are compared: the file is readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 100);
    EXPECT_TRUE(b.DeAllocate());
    EXPECT_FALSE(b.IsAllocated());
    EXPECT_NE(stat(name.c_str(), &st), 0);
}

TEST_F(FileBuffer, RefusedFileLeavesNothing)
{
    // A folder that does not exist makes creation fail; the path is put back before the next call,
    // so only the size causes the second refusal.
    DefTEMPPATH = Folder + "/missing/";
    TIEFileBuffer b;
    EXPECT_FALSE(b.AllocateFile(10, "IMG"));
    DefTEMPPATH = Folder + "/";
    // More than any disk holds.
    EXPECT_FALSE(b.AllocateFile(int64_t(1) << 60, "IMG"));
    EXPECT_FALSE(b.IsAllocated());
}

TEST_F(FileBuffer, WriteBackFollowsAccess)
{
    TIEFileBuffer b;
    ASSERT_TRUE(b.AllocateFile(8, "IMG"));
    auto* w = static_cast<uint8_t*>(b.Map(0, 4, iedWrite));
    std::memcpy(w, "abcd", 4);
    auto* r = static_cast<uint8_t*>(b.Map(4, 4, iedRead));
    std::memcpy(r, "zzzz", 4);  // read-only: never written back
    EXPECT_EQ(b.MapCount(), 2);
    // Unmapping writes back only the write map, so bytes 4..7 stay zero.
    b.UnMapAll();
    EXPECT_EQ(Contents(b.FileName()), std::string("abcd\0\0\0\0", 8));
    // The range 2..5 overlaps the earlier write, so the new map shows what was written back.
    auto* rw = static_cast<uint8_t*>(b.Map(2, 4, iedRead | iedWrite));
    EXPECT_EQ(std::memcmp(rw, "cd\0\0", 4), 0);
    rw[3] = 'x';
    // After UnMapAll this is the only live map, hence index 0.
    EXPECT_EQ(b.IndexOf(rw), 0);
    b.UnMap(rw);
    EXPECT_EQ(Contents(b.FileName()), std::string("abcd\0x\0\0", 8));
    // A range no longer wanted goes without its write.
    auto* gone = static_cast<uint8_t*>(b.Map(0, 2, iedWrite));
    std::memcpy(gone, "qq", 2);
    b.UnMap(gone, false);
    EXPECT_EQ(Contents(b.FileName()), std::string("abcd\0x\0\0", 8));
    int other;
    EXPECT_THROW(b.UnMap(&other), EListError);
    // Offset 6 plus 4 bytes runs past the 8-byte file.
    EXPECT_THROW(b.Map(6, 4, iedRead), EReadError);  // past the end
}

TEST_F(FileBuffer, CopyToWholeAndPart)
{
    TIEFileBuffer a, b, none;
    ASSERT_TRUE(a.AllocateFile(3 << 20, "IMG"));
    ASSERT_TRUE(b.AllocateFile(3 << 20, "IMG"));
    std::string data(3 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 4096);
    auto* p = a.Map(0, static_cast<int64_t>(data.size()), iedWrite);
    std::memcpy(p, data.data(), data.size());
    b.Map(0, 1, iedWrite);  // live maps of both are released first
    a.CopyTo(&b, 0, static_cast<int64_t>(data.size()));
    EXPECT_EQ(a.MapCount(), 0);
    EXPECT_EQ(b.MapCount(), 0);
    EXPECT_TRUE(a.IsAllocated() && b.IsAllocated());
    EXPECT_TRUE(Contents(b.FileName()) == data);

    // A part goes in chunks to the same position.
    TIEFileBuffer c;
    ASSERT_TRUE(c.AllocateFile(3 << 20, "IMG"));
    a.CopyTo(&c, 1000, (1 << 20) + 5000);
    std::string expect(3 << 20, '\0');
    expect.replace(1000, (1 << 20) + 5000, data.substr(1000, (1 << 20) + 5000));
    EXPECT_TRUE(Contents(c.FileName()) == expect);

    a.CopyTo(&none, 0, 10);  // an unallocated side: nothing
    EXPECT_FALSE(none.IsAllocated());
}

}  // namespace
