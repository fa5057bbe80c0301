// The single-instance mutex, global atoms, web addresses and the virtual-key
// table of the hot keys.
#include "platform/base/Atoms.h"
#include "platform/base/NamedMutex.h"
#include "platform/gui/HotKeys.h"
#include "platform/gui/InstanceBell.h"
#include "platform/gui/Shell.h"

#include <QApplication>
#include <QFileDialog>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each test points XDG_RUNTIME_DIR at a folder named after this process, so lock files and bell
// sockets land there and are removed with it; the previous value is restored afterwards.
class NamedMutexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FDir = std::filesystem::temp_directory_path() / ("dc-mutex-" + std::to_string(getpid()));
        std::filesystem::create_directories(FDir);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        FOld = old ? old : "";
        // FHadOld tells an unset variable apart from one set to an empty string, so TearDown can
        // put back whichever of the two it found.
        FHadOld = old != nullptr;
        setenv("XDG_RUNTIME_DIR", FDir.c_str(), 1);
    }
    void TearDown() override
    {
        if (FHadOld)
            setenv("XDG_RUNTIME_DIR", FOld.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        // Lock files made under the /tmp fallback are not inside FDir, so the tests that make them
        // remove them themselves.
        std::filesystem::remove_all(FDir);
    }
    // A child process that takes the mutex and waits to be killed.
    pid_t StartHolder(const std::string& Name)
    {
        // The pipe makes the parent wait until the child has tried to take the mutex, so the code
        // that follows finds it already held.
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            HANDLE h = CreateMutex(true, Name);
            // 'y' only when the child got a handle and was the first holder; ERROR_ALREADY_EXISTS
            // would mean a lock was still held by someone else.
            char c = (h != INVALID_HANDLE && GetLastError() == ERROR_SUCCESS) ? 'y' : 'n';
            if (write(fds[1], &c, 1) != 1)
                _exit(2);
            // The child keeps the lock by sleeping until a signal ends it; _exit skips the test
            // framework's cleanup in the forked copy.
            pause();
            _exit(0);
        }
        // With its own write end closed, the parent's read returns 0 instead of hanging if the
        // child dies before writing.
        close(fds[1]);
        char c = 0;
        EXPECT_EQ(read(fds[0], &c, 1), 1);
        close(fds[0]);
        EXPECT_EQ(c, 'y');
        return pid;
    }
    std::filesystem::path FDir;
    std::string FOld;
    bool FHadOld = false;
};

TEST_F(NamedMutexTest, SecondHolderRefusedUntilTheFirstProcessDies)
{
    const std::string name = "some_big_big_unique_mutex_name";
    // The lock file is the name plus ".lock" inside XDG_RUNTIME_DIR.
    EXPECT_EQ(MutexLockPath(name), (FDir / (name + ".lock")).string());
    pid_t holder = StartHolder(name);

    // While another process holds it, CreateMutex still returns a usable handle but reports
    // ERROR_ALREADY_EXISTS and gives no ownership.
    HANDLE second = CreateMutex(true, name);
    ASSERT_NE(second, INVALID_HANDLE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(ReleaseMutex(second)); // never owned
    EXPECT_TRUE(CloseHandle(second));

    // A killed holder cannot release anything itself: the lock goes with it.
    kill(holder, SIGKILL);
    int status = 0;
    // Reaping the child makes sure it is gone before the next attempt; without the wait the lock
    // could still be held.
    waitpid(holder, &status, 0);
    HANDLE third = CreateMutex(true, name);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Now this process holds it, and another one is refused.
    pid_t child = fork();
    if (child == 0) {
        HANDLE h = CreateMutex(true, name);
        _exit(h != INVALID_HANDLE && GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 1);
    }
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(ReleaseMutex(third));
    // A second release fails because ownership went with the first one; a second close fails
    // because the handle is no longer valid.
    EXPECT_FALSE(ReleaseMutex(third));
    EXPECT_TRUE(CloseHandle(third));
    EXPECT_FALSE(CloseHandle(third));
}

// A second start rings the running instance, which answers only while it
// listens; the socket is the user's alone and goes with the listener.
TEST_F(NamedMutexTest, ASecondStartRingsTheRunningInstance)
{
    const std::string name = "dc-bell";
    // With nobody listening on the socket, ringing returns false.
    EXPECT_FALSE(RingRunningInstance(name));
    int rings = 0;
    {
        TInstanceBell bell(name);
        ASSERT_TRUE(bell.Listening());
        bell.OnRing = [&] { ++rings; };
        // The socket is the name plus ".bell" in the same folder as the locks, readable and
        // writable by its owner only.
        const std::filesystem::path socket = FDir / "dc-bell.bell";
        EXPECT_EQ(std::filesystem::status(socket).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_TRUE(RingRunningInstance(name));
        EXPECT_TRUE(RingRunningInstance(name));
        // Rings arrive through the event loop, so events are processed for up to 500 rounds of 20
        // ms until both have been counted.
        for (int i = 0; i < 500 && rings < 2; ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        EXPECT_EQ(rings, 2);
        // A socket left by an instance that ended without cleaning up is taken over.
        TInstanceBell next(name);
        EXPECT_TRUE(next.Listening());
    }
    // Once both bells are destroyed, nothing answers again.
    EXPECT_FALSE(RingRunningInstance(name));
}

TEST_F(NamedMutexTest, NamesStayInsideTheFolderAndFallBackToTmp)
{
    // Slashes become underscores and a leading dot gets an underscore in front, so a name cannot
    // leave the folder or make a hidden file.
    EXPECT_EQ(MutexLockPath("a/../b"), (FDir / "a_.._b.lock").string());
    EXPECT_EQ(MutexLockPath(".hidden"), (FDir / "_.hidden.lock").string());
    unsetenv("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR the file goes into /tmp, with the user id added to the name.
    EXPECT_EQ(MutexLockPath("m"), "/tmp/m-" + std::to_string(getuid()) + ".lock");
    // The process id in the name keeps parallel runs from sharing one file in /tmp.
    HANDLE h = CreateMutex(false, "dc-test-" + std::to_string(getpid()));
    EXPECT_NE(h, INVALID_HANDLE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_FALSE(ReleaseMutex(h)); // not taken without initial ownership
    CloseHandle(h);
    std::filesystem::remove(MutexLockPath("dc-test-" + std::to_string(getpid())));
}

TEST(GlobalAtoms, CountedCaseBlindNames)
{
    // Atoms made from names start at 0xC000; adding a name again, in any case, returns the same
    // atom and adds a reference, and the first spelling is kept.
    const ATOM a = GlobalAddAtom("Capture Desktop");
    ASSERT_GE(a, 0xC000);
    EXPECT_EQ(GlobalAddAtom("capture desktop"), a);
    EXPECT_EQ(GlobalGetAtomName(a), "Capture Desktop");
    const ATOM b = GlobalAddAtom("Capture Menu");
    EXPECT_NE(b, a);
    EXPECT_NE(b, 0);
    // GlobalDeleteAtom returns 0 on success; the atom was added twice, so it takes two deletes to
    // drop it.
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtom("Capture Desktop"), a); // one reference left
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtom("Capture Desktop"), 0);
    EXPECT_EQ(GlobalDeleteAtom(a), a); // gone: the atom comes back as the failure
    EXPECT_EQ(GlobalGetAtomName(a), "");
    EXPECT_EQ(GlobalDeleteAtom(b), 0);
    // Names must be 1 to 255 characters long: both an empty name and a 256-character name give 0.
    EXPECT_EQ(GlobalAddAtom(""), 0);
    EXPECT_EQ(GlobalAddAtom(std::string(256, 'x')), 0);
    EXPECT_NE(GlobalAddAtom(std::string(255, 'x')), 0);
    // Atoms are shared by the whole process, so the test drops the one it made.
    GlobalDeleteAtom(GlobalFindAtom(std::string(255, 'x')));
}

TEST(Shell, OnlyWebAddressesAreOpened)
{
    struct Case {
        const char* address;
        bool web;
    };
    const Case cases[] = {
        {"http://h/x", true},
        {"HTTPS://example.invalid/get", true},
        {"https://", false},
        {"http:/h", false},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://h/x", false},
        {"http://h/a b", false},
        {"http://h/\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // Only the failing addresses are handed to OpenURL, so the test starts no program.
        EXPECT_EQ(IsWebAddress(c.address), c.web) << c.address;
        if (!c.web) {
            EXPECT_FALSE(OpenURL(c.address)) << c.address;
        }
    }
}

TEST(HotKeys, VirtualKeysToKeySyms)
{
    struct Case {
        unsigned vk;
        unsigned long sym;
    };
    // Digit and letter codes map to the lower-case key symbols, codes from 0x70 to F1 through F24,
    // and from 0x60 to the keypad; codes with no key and codes above 0xFF give 0.
    const Case cases[] = {
        {0x31, XK_1},       {0x30, XK_0},     {0x39, XK_9},        {'A', XK_a},         {'Z', XK_z},
        {0x70, XK_F1},      {0x87, XK_F24},   {0x60, XK_KP_0},     {0x2C, XK_Print},    {0x20, XK_space},
        {0x1B, XK_Escape},  {0x2E, XK_Delete}, {0xBD, XK_minus},   {0xDE, XK_apostrophe}, {0x00, 0},
        {0x07, 0},          {0xFF, 0},        {0x131, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyToKeySym(c.vk), c.sym) << std::hex << c.vk;
}

TEST(HotKeys, NothingIsRegisteredWithoutAnXDisplay)
{
    QObject window;
    // This test runs without an X display, so registering and unregistering both fail, and a null
    // window is refused as well.
    EXPECT_FALSE(RegisterHotKey(&window, 1, MOD_CONTROL | MOD_ALT, '1'));
    EXPECT_FALSE(UnregisterHotKey(&window, 1));
    EXPECT_FALSE(RegisterHotKey(nullptr, 1, MOD_ALT, '1'));
}

// Answers the next modal folder dialog: its title is recorded, then it is
// cancelled or the given folder is chosen.
void AnswerFolderDialog(std::string& Title, const std::string& Choose)
{
    // The dialog runs its own modal loop, so the answer comes from a timer inside it; until a
    // folder dialog is the active modal widget, the function schedules itself again. Title is
    // captured by reference and must outlive the dialog.
    QTimer::singleShot(50, [&Title, Choose] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            AnswerFolderDialog(Title, Choose);
            return;
        }
        Title = dialog->windowTitle().toStdString();
        // An empty Choose means the dialog is cancelled.
        if (Choose.empty()) {
            dialog->reject();
        } else {
            dialog->setDirectory(QString::fromStdString(Choose));
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
        }
    });
}

TEST(Shell, FolderBrowser)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("dc-browse-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "shots");
    std::string title, folder = dir.string();
    // The answer is armed before BrowseForFolder is called, because that call blocks until the
    // dialog closes.
    AnswerFolderDialog(title, "");
    EXPECT_FALSE(BrowseForFolder(nullptr, "Please specify a directory", folder));
    EXPECT_EQ(title, "Please specify a directory");
    EXPECT_EQ(folder, dir.string()); // cancelled: unchanged

    AnswerFolderDialog(title, (dir / "shots").string());
    EXPECT_TRUE(BrowseForFolder(nullptr, "Please specify a directory", folder));
    // On acceptance the chosen folder replaces the string that was passed in.
    EXPECT_EQ(folder, (dir / "shots").string());
    std::filesystem::remove_all(dir);
}

TEST(Shell, NoTrayWithoutADisplay)
{
    // Without a display there is no tray to find.
    EXPECT_FALSE(IsTrayAvailable());
}

} // namespace
