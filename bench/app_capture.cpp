// The program as users get it, on the X screen (run it in a session like the
// tests': 1920 x 1080, a window manager and a tray host), with a
// screenshot-like picture (windows, text, a photo, a colour ramp) as the root
// window's background so that every capture holds a real desktop's variety.
// This process is only a small helper: it writes the program's stored
// options for the run (start minimised, every capture saved in a temporary
// folder under the counter's name, in PNG or GIF), starts the built program
// as its own process, presses the Speed Capture Desktop hot key through XTest
// as a keyboard would, and starts the peers, scrot for PNG and ImageMagick's
// import for GIF, on the same display for the same screen, as a hot-key
// daemon would. Ours is timed from the key press to the saved file complete
// under its name, a peer from its start to its file complete; the rounds
// alternate, each with the other side first, and the program's window, which
// each capture shows, is minimised again before a peer runs, so that both
// grab the same screen (the pictures are equal). The capture component's own
// wait before the grab (its Delay) is printed apart from the rest, and the
// ratio is the rest against the peer's time (the median of the rounds'
// ratios), beside the processor times and the files' sizes. Last, the time
// from starting the program to its main window mapped, for information.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/OptionsForm.h"
#include "app/WizardForm.h"
#include "bench_keyboard.h"
#include "bench_root_picture.h"
#include "capture/ZOVCapture.h"
#include "platform/base/Registry.h"
#include "propstorage/PropStorage.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Rounds = 9;
constexpr int PngFormat = 5, GifFormat = 1;  // the options' output format items

pid_t gProgram = 0;  // the program started, ended on a failure

[[noreturn]] void Fail(const std::string& Text)
{
    if (gProgram > 0)
        ::kill(gProgram, SIGTERM);
    std::fprintf(stderr, "app_capture: %s\n", Text.c_str());
    std::exit(1);
}

double Ms(Clock::duration D)
{
    return std::chrono::duration<double, std::milli>(D).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Starts Args[0] (found on the PATH) as a process of its own; its output
// goes to Log (nothing when empty).
pid_t Spawn(const std::vector<std::string>& Args, const std::string& Log)
{
    std::vector<char*> argv;
    for (const std::string& a : Args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* out = Log.empty() ? "/dev/null" : Log.c_str();
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        Fail("cannot start " + Args[0] + ": " + std::strerror(error));
    return pid;
}

// The processor time of all threads of a running process, in milliseconds.
double ProcessCpuMs(pid_t Pid)
{
    double ns = 0;
    const std::string tasks = "/proc/" + std::to_string(Pid) + "/task";
    for (const QString& t : QDir(QString::fromStdString(tasks)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream f(tasks + "/" + t.toStdString() + "/schedstat");
        double run = 0;
        if (f >> run)
            ns += run;
    }
    return ns / 1e6;
}

bool Alive(pid_t Pid)
{
    return ::waitpid(Pid, nullptr, WNOHANG) == 0;
}

// Waits until the process has used no processor time for Quiet, at most Bound.
void WaitIdle(pid_t Pid, Clock::duration Quiet, Clock::duration Bound)
{
    const auto end = Clock::now() + Bound;
    double last = ProcessCpuMs(Pid);
    auto since = Clock::now();
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!Alive(Pid))
            Fail("the program ended");
        const double now = ProcessCpuMs(Pid);
        if (now - last > 0.05) {
            last = now;
            since = Clock::now();
        } else if (now > 0 && Clock::now() - since >= Quiet) {
            return;
        }
    }
}

// Files completed in one folder: closed after writing, or renamed into it.
class TFolderWatch {
public:
    explicit TFolderWatch(const std::string& Folder)
    {
        FFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (FFd < 0 || inotify_add_watch(FFd, Folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
            Fail("cannot watch " + Folder);
    }
    ~TFolderWatch() { ::close(FFd); }
    TFolderWatch(const TFolderWatch&) = delete;
    TFolderWatch& operator=(const TFolderWatch&) = delete;

    // The time of the last completion of Name seen by now or within Wait; a
    // zero time point when there was none.
    Clock::time_point Completed(const std::string& Name, Clock::duration Wait)
    {
        Clock::time_point last{};
        const auto end = Clock::now() + Wait;
        do {
            pollfd p{FFd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (::poll(&p, 1, last != Clock::time_point{} ? 0 : int(std::max<long long>(0, left))) <= 0)
                break;
            const auto at = Clock::now();
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(FFd, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + i);
                if (e->len > 0 && Name == e->name)
                    last = at;
                i += ssize_t(sizeof(inotify_event) + e->len);
            }
        } while (Clock::now() < end);
        return last;
    }

private:
    int FFd = -1;
};

struct TRun {
    double Ms = 0, CpuMs = 0;
    long long Bytes = 0;
};

long long FileBytes(const std::string& Path)
{
    struct stat st {};
    return ::stat(Path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Width x height from a PNG's header or a GIF's logical screen.
std::string PictureSize(const std::string& Path)
{
    unsigned char h[24] = {};
    std::ifstream f(Path, std::ios::binary);
    f.read(reinterpret_cast<char*>(h), sizeof h);
    unsigned w = 0, ht = 0;
    if (std::memcmp(h, "\x89PNG", 4) == 0) {
        w = (h[16] << 24) | (h[17] << 16) | (h[18] << 8) | h[19];
        ht = (h[20] << 24) | (h[21] << 16) | (h[22] << 8) | h[23];
    } else if (std::memcmp(h, "GIF8", 4) == 0) {
        w = h[6] | (h[7] << 8);
        ht = h[8] | (h[9] << 8);
    }
    return std::to_string(w) + "x" + std::to_string(ht);
}

// The exit status of a command, its output discarded.
int Run(const std::vector<std::string>& Args)
{
    int status = 0;
    ::waitpid(Spawn(Args, ""), &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program with its stored options, resident as a user runs it.
class TProgram {
public:
    explicit TProgram(const std::string& Dir) : FDir(Dir)
    {
        FPid = gProgram = Spawn({DC_PROGRAM}, Dir + "/program.log");
        // Its start-up (forms, stored options, hot keys) is over when it
        // rests in its loop.
        WaitIdle(FPid, std::chrono::milliseconds(500), std::chrono::seconds(60));
    }
    ~TProgram()
    {
        ::kill(FPid, SIGTERM);
        ::waitpid(FPid, nullptr, 0);
        gProgram = 0;
    }
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // The hot key of Speed Capture Desktop (Ctrl+Alt+2), timed to Name
    // complete in the watched folder.
    TRun Capture(TBenchKeyboard& Keyboard, TFolderWatch& Watch, const std::string& Folder, const std::string& Name)
    {
        const double cpu = ProcessCpuMs(FPid);
        Keyboard.HoldCtrlAlt();
        const auto t0 = Clock::now();
        Keyboard.PressDigit(2);
        Keyboard.ReleaseAll(2);
        const auto done = Watch.Completed(Name, std::chrono::seconds(30));
        if (done == Clock::time_point{})
            Fail("no " + Name + " after the hot key");
        TRun r{Ms(done - t0), ProcessCpuMs(FPid) - cpu, FileBytes(Folder + "/" + Name)};
        // What the program does after the save (the child window shown)
        // ends before the next side runs.
        WaitIdle(FPid, std::chrono::milliseconds(150), std::chrono::seconds(10));
        return r;
    }

    // The program shows its window with the new capture; the peers grab the
    // screen as the program did, without it.
    void HideWindows()
    {
        const auto end = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            const std::string ids = FDir + "/windows";
            ::unlink(ids.c_str());
            ::waitpid(Spawn({"xdotool", "search", "--onlyvisible", "--name", "^Dolmarin Capture"}, ids), nullptr, 0);
            std::ifstream f(ids);
            std::string id;
            bool any = false;
            while (f >> id) {
                any = true;
                Run({"xdotool", "windowminimize", id});
            }
            if (!any)
                break;
            if (Clock::now() > end)
                Fail("the program's window stays on the screen");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        WaitIdle(FPid, std::chrono::milliseconds(150), std::chrono::seconds(10));
    }

    pid_t Pid() const { return FPid; }

private:
    std::string FDir;
    pid_t FPid = 0;
};

// A peer started for one capture, timed from its start to its file complete.
TRun Peer(std::vector<std::string> Args, TFolderWatch& Watch, const std::string& Folder, const std::string& Name)
{
    Args.push_back(Folder + "/" + Name);
    const auto t0 = Clock::now();
    const pid_t pid = Spawn(Args, "");
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail(Args[0] + " failed");
    const auto done = Watch.Completed(Name, std::chrono::seconds(5));
    if (done == Clock::time_point{})
        Fail(Args[0] + " wrote no " + Name);
    const double cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return {Ms(done - t0), cpu, FileBytes(Folder + "/" + Name)};
}

void StoreOptions(const QString& Folder, int Format, bool StartMinimized)
{
    {
        TFormOptions f;
        f.cbStartMinimized->setChecked(StartMinimized);
        f.cbSaveCaptured->setChecked(true);
        f.eDefaultFolder->setText(Folder);
        f.cbSaveFileName->setCurrentIndex(3);  // "[Counter]"
        f.cbFileFormat->setCurrentIndex(Format);
        f.PropStorage->SaveProperties();
    }
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    reg.OpenKey(WizardKey, true);  // no first-run wizard
}

struct TSide {
    std::vector<double> Ms, CpuMs, Bytes;
    void Add(const TRun& R)
    {
        Ms.push_back(R.Ms);
        CpuMs.push_back(R.CpuMs);
        Bytes.push_back(double(R.Bytes));
    }
};

void CompareFormat(const char* Format, int FormatIndex, const std::vector<std::string>& PeerArgs,
                   const std::string& Dir, TBenchKeyboard& Keyboard, int Delay)
{
    const std::string ext = FormatIndex == PngFormat ? ".png" : ".gif";
    const std::string shots = Dir + "/shots-" + Format, peerDir = Dir + "/peer-" + Format;
    QDir().mkpath(QString::fromStdString(shots));
    QDir().mkpath(QString::fromStdString(peerDir));
    StoreOptions(QString::fromStdString(shots), FormatIndex, true);
    TFolderWatch oursWatch(shots), peerWatch(peerDir);
    TProgram program(Dir);
    TSide ours, peer;
    std::vector<double> ratios;
    std::string oursSize, peerSize;
    // The files are named by the counter: the child windows open, one a capture.
    for (int i = 0; i <= Rounds; i++) {
        const std::string name = std::to_string(i + 1) + ext, peerName = "peer-" + std::to_string(i) + ext;
        TRun o, p;
        if (i % 2 == 0) {
            o = program.Capture(Keyboard, oursWatch, shots, name);
            program.HideWindows();
            p = Peer(PeerArgs, peerWatch, peerDir, peerName);
        } else {
            p = Peer(PeerArgs, peerWatch, peerDir, peerName);
            o = program.Capture(Keyboard, oursWatch, shots, name);
            program.HideWindows();
        }
        if (i == 0) {  // warming up
            oursSize = PictureSize(shots + "/" + name);
            peerSize = PictureSize(peerDir + "/" + peerName);
            continue;
        }
        ours.Add(o);
        peer.Add(p);
        ratios.push_back((o.Ms - Delay) / p.Ms);
    }
    const double o = Median(ours.Ms), p = Median(peer.Ms);
    std::printf("hot key to saved %s: ours %.1f ms = Delay %d ms + %.1f ms (processor %.1f ms, %s); %s %.1f ms "
                "(processor %.1f ms, %s); after the Delay ours/%s %.2f\n",
                Format, o, Delay, o - Delay, Median(ours.CpuMs), oursSize.c_str(), PeerArgs[0].c_str(), p,
                Median(peer.CpuMs), peerSize.c_str(), PeerArgs[0].c_str(), Median(ratios));
    const double ob = Median(ours.Bytes), pb = Median(peer.Bytes);
    std::printf("%s file size: ours %.0f bytes, %s %.0f bytes, ours/%s %.2f\n", Format, ob, PeerArgs[0].c_str(), pb,
                PeerArgs[0].c_str(), ob / pb);
    std::fflush(stdout);
}

bool MainWindowMapped()
{
    const std::string out = "/tmp/app_capture_xdotool." + std::to_string(::getpid());
    int status = 0;
    ::waitpid(Spawn({"xdotool", "search", "--onlyvisible", "--name", "^Dolmarin Capture$"}, out), &status, 0);
    const bool found = WIFEXITED(status) && WEXITSTATUS(status) == 0 && FileBytes(out) > 0;
    ::unlink(out.c_str());
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY"))
        Fail("no DISPLAY");
    QTemporaryDir tmp;
    const std::string dir = tmp.path().toStdString();
    if (std::getenv("APP_CAPTURE_KEEP")) {  // the files, to look at
        tmp.setAutoRemove(false);
        std::printf("files in %s\n", dir.c_str());
    }
    // The program's settings, instance lock and saves stay in the temporary
    // folder; no network.
    ::setenv("DOLMARIN_CONFIG_DIR", (dir + "/cfg").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir + "/xdg").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    ::setenv("DOLMARIN_UPDATE_SERVER", "https://dolmarin-capture.invalid", 1);
    // This helper's own forms (the options it stores) need no screen; the
    // program runs on the X display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    const int delay = ZADUDezizaDozudav(nullptr).Delay();
    TBenchRootPicture rootPicture;
    TBenchKeyboard keyboard;

    CompareFormat("PNG", PngFormat, {"scrot"}, dir, keyboard, delay);
    CompareFormat("GIF", GifFormat, {"/usr/bin/import", "-window", "root"}, dir, keyboard, delay);

    StoreOptions(QString::fromStdString(dir + "/shots"), PngFormat, false);
    std::vector<double> launch;
    for (int r = 0; r < 5; r++) {
        const auto t0 = Clock::now();
        const pid_t pid = Spawn({DC_PROGRAM}, dir + "/program.log");
        while (!MainWindowMapped() && Clock::now() - t0 < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        launch.push_back(Ms(Clock::now() - t0));
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    std::printf("start to main window mapped: %.1f ms\n", Median(launch));
    return 0;
}
