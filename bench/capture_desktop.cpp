// Grabbing the whole 1920 x 1080 desktop with SpeedCaptureDesktop (Delay 0,
// Minimize false, Auto false) against xwd reading the root window into
// /dev/null, timed in the same run: xwd's process time minus that of
// "xwd -version", so that starting a process is not counted against it.
// Prints "ratio xwd/ours" (1 or more means ours takes at most xwd's time).
// Runs on $DISPLAY; without one it starts its own Xvfb at 1920x1080x24.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "capture/ZOVCapture.h"
#include "bench_reporter.h"

extern char** environ;

namespace {

ZADUDezizaDozudav* gCapture = nullptr;

void BM_SpeedCaptureDesktop(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<TBitmap> b = gCapture->SpeedCaptureDesktop();
        benchmark::DoNotOptimize(b->ScanLine(0));
    }
}
BENCHMARK(BM_SpeedCaptureDesktop)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// Starts a program with its output to /dev/null; returns its pid (0 on failure).
pid_t Start(std::vector<std::string> Args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : Args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

// Median wall time of a program from start to exit, in milliseconds.
double MedianRun(const std::vector<std::string>& Args, int Runs)
{
    std::vector<double> times;
    for (int i = 0; i < Runs; i++) {
        auto t0 = std::chrono::steady_clock::now();
        pid_t pid = Start(Args);
        if (pid == 0)
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return -1;
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A private Xvfb when there is no display; its pid, or 0.
pid_t StartXvfb()
{
    int n = 140;
    while (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0 ||
           access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0)
        n++;
    std::string display = ":" + std::to_string(n);
    pid_t pid = Start({"Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "+extension", "MIT-SHM"});
    if (pid == 0)
        return 0;
    setenv("DISPLAY", display.c_str(), 1);
    for (int i = 0; i < 100; i++) {
        if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0)
            return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pid;
}

}  // namespace

int main(int argc, char** argv)
{
    pid_t xvfb = 0;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        xvfb = StartXvfb();
    unsetenv("QT_QPA_PLATFORM");
    int rc = 0;
    {
        QApplication app(argc, argv);
        ZADUDezizaDozudav capture;
        capture.SetDelay(0);
        capture.SetMinimize(false);
        capture.SetAuto(false);
        gCapture = &capture;
        std::unique_ptr<TBitmap> first = capture.SpeedCaptureDesktop();
        std::printf("desktop %d x %d on %s\n", first->Width(), first->Height(), std::getenv("DISPLAY"));

        benchmark::Initialize(&argc, argv);
        TMedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();

        double full = MedianRun({"sh", "-c", "xwd -root -silent > /dev/null"}, 9);
        double start = MedianRun({"sh", "-c", "xwd -version > /dev/null"}, 9);
        if (full < 0 || start < 0) {
            std::fprintf(stderr, "xwd run failed\n");
            rc = 1;
        } else {
            double xwd = full - start;
            std::printf("ours %.2f ms; xwd %.2f ms (%.2f ms run minus %.2f ms start)\n", reporter.Median, xwd, full,
                        start);
            std::printf("ratio xwd/ours: %.2f\n", xwd / reporter.Median);
        }
    }
    if (xvfb) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return rc;
}
