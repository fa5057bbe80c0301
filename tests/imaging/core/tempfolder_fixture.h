// A fresh DefTEMPPATH per test, so that a test can see every temporary file
// the library made and check that none is left behind.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "imaging/core/ieinit.h"
#include "imaging/format/vivezuzio_defs.h"

// Each test gets its own directory from mkdtemp as DefTEMPPATH. TearDown fails the test if
// anything is left in it, deletes what is left, and restores the saved settings.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so the template must be a writable array.
        char tmpl[] = "/tmp/dc-bitmap-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Folder = tmpl;
        FSavedTempPath = DefTEMPPATH;
        // IEDefMinFileSize is saved because tests may change it; TearDown puts it back.
        FSavedMinFileSize = IEDefMinFileSize;
        DefTEMPPATH = Folder + "/";
    }
    void TearDown() override
    {
        EXPECT_EQ(Files(), std::vector<std::string>{}) << "temporary files left behind";
        // The leftovers are removed so that rmdir, which only removes empty directories, can
        // succeed.
        for (const std::string& f : Files())
            unlink((Folder + "/" + f).c_str());
        rmdir(Folder.c_str());
        DefTEMPPATH = FSavedTempPath;
        IEDefMinFileSize = FSavedMinFileSize;
    }
    // Lists the entries other than . and ..; a folder that cannot be opened gives an empty list.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(Folder.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

    std::string Folder;

private:
    std::string FSavedTempPath;
    int32_t FSavedMinFileSize = -1;
};
