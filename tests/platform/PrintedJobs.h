// Jobs printed on the CUPS PDF queue: the folder the queue writes them into,
// and a bounded wait for a finished one. The folder exists only after the
// user's first job, so it may be missing when a test starts.
#pragma once

#include <QImage>
#include <QRect>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The folder of this user's jobs as the queue's backend finds it: the Out
// setting of its configuration, where ${HOME} and ${USER} come from the
// password database of the job's user (not from $HOME, which tests change).
inline std::filesystem::path CupsPdfFolder(const std::string& Conf = "/etc/cups/cups-pdf.conf")
{
    std::string out = "/var/spool/cups-pdf/${USER}"; // the backend's own default
    std::ifstream in(Conf);
    for (std::string line; std::getline(in, line);) {
        const size_t key = line.find_first_not_of(" \t");
        if (key == std::string::npos || line.compare(key, 3, "Out") != 0 || key + 3 >= line.size() ||
            (line[key + 3] != ' ' && line[key + 3] != '\t'))
            continue;
        const size_t from = line.find_first_not_of(" \t", key + 3);
        const size_t to = line.find_last_not_of(" \t\r");
        if (from != std::string::npos && to >= from)
            out = line.substr(from, to - from + 1);
    }
    const passwd* pw = ::getpwuid(::getuid());
    const std::pair<std::string, std::string> vars[] = {{"${HOME}", pw ? pw->pw_dir : ""},
                                                         {"${USER}", pw ? pw->pw_name : ""}};
    for (const auto& [var, value] : vars)
        for (size_t at; (at = out.find(var)) != std::string::npos;)
            out.replace(at, var.size(), value);
    return out;
}

// The finished PDF files in Folder whose names pass Match; none while the
// folder does not exist. A job is finished once its last bytes hold the
// end-of-file marker: the backend writes the file in place.
inline std::vector<std::filesystem::path> PrintedJobs(const std::filesystem::path& Folder,
                                                      const std::function<bool(const std::string&)>& Match)
{
    std::vector<std::filesystem::path> jobs;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path p = it->path();
        if (p.extension() != ".pdf" || !Match(p.filename().string()))
            continue;
        std::ifstream f(p, std::ios::binary | std::ios::ate);
        const std::streamoff size = f ? static_cast<std::streamoff>(f.tellg()) : 0;
        if (size < 16)
            continue;
        const std::streamoff tail = std::min<std::streamoff>(size, 64);
        std::string last(static_cast<size_t>(tail), '\0');
        f.seekg(size - tail);
        f.read(last.data(), tail);
        if (f && last.find("%%EOF") != std::string::npos)
            jobs.push_back(p);
    }
    return jobs;
}

// Removes the jobs in Folder whose names pass Match (left by an earlier run).
inline void RemovePrintedJobs(const std::filesystem::path& Folder, const std::function<bool(const std::string&)>& Match)
{
    std::error_code ec;
    std::vector<std::filesystem::path> old;
    for (std::filesystem::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec))
        if (Match(it->path().filename().string()))
            old.push_back(it->path());
    for (const auto& p : old)
        std::filesystem::remove(p, ec);
}

// Waits up to TimeoutMs for a finished job whose name passes Match, calling
// Poll (when given) between looks; the first one found, or an empty path.
inline std::filesystem::path WaitForPrintedJob(const std::filesystem::path& Folder,
                                               const std::function<bool(const std::string&)>& Match,
                                               int TimeoutMs = 60000, const std::function<void()>& Poll = {})
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        const auto jobs = PrintedJobs(Folder, Match);
        if (!jobs.empty())
            return jobs.front();
        if (std::chrono::steady_clock::now() >= until)
            return {};
        if (Poll)
            Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// The bounding box of the pixels of a rendered page close to Colour (each
// channel within 60); empty when none.
inline QRect ColourBox(const QImage& Image, QRgb Colour)
{
    int l = Image.width(), t = Image.height(), r = -1, b = -1;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x) {
            const QRgb p = Image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(Colour)) < 60 && std::abs(qGreen(p) - qGreen(Colour)) < 60 &&
                std::abs(qBlue(p) - qBlue(Colour)) < 60) {
                l = std::min(l, x);
                t = std::min(t, y);
                r = std::max(r, x);
                b = std::max(b, y);
            }
        }
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}
