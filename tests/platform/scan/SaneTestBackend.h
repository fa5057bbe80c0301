// Points SANE at its virtual "test" backend only, through a configuration
// folder of the test's own (made once per process, removed at exit).
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

inline const std::string& UseSaneTestBackend()
{
    static QTemporaryDir dir;
    static const std::string path = [] {
        const std::string p = dir.path().toStdString();
        std::ofstream(p + "/dll.conf") << "test\n";
        std::ifstream src("/etc/sane.d/test.conf");
        std::ofstream(p + "/test.conf") << src.rdbuf();
        setenv("SANE_CONFIG_DIR", p.c_str(), 1);
        return p;
    }();
    return path;
}

// scanimage's PNM output for Device without its header (empty on failure).
inline std::vector<uint8_t> ScanimagePixels(const QString& Device, const QStringList& Args)
{
    UseSaneTestBackend();
    QProcess p;
    p.start("scanimage", QStringList{"-d", Device, "--format=pnm"} + Args);
    if (!p.waitForFinished(120000))
        return {};
    const QByteArray out = p.readAllStandardOutput();
    // The magic, comment lines, the size and (but for PBM) the maximum.
    int lines = 0, pos = 0;
    const int needed = out.startsWith("P4") ? 2 : 3;
    while (lines < needed && pos < out.size()) {
        const int nl = out.indexOf('\n', pos);
        if (nl < 0)
            return {};
        if (out[pos] != '#')
            ++lines;
        pos = nl + 1;
    }
    return std::vector<uint8_t>(out.begin() + pos, out.end());
}
