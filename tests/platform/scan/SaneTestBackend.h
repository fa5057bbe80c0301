// Points SANE at its virtual "test" backend only, through a configuration
// folder of the test's own (made once per process, removed at exit).
#pragma once

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <string>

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
