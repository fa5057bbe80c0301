// Shared by the multi-image view tests: the codecs' hooks and the format
// registry set up as the program does at start, and a bounded wait that
// keeps the event loop running.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <functional>

#include "imaging/io/vivezuzio_registry.h"

class TMViewIOEnv : public ::testing::Environment {
public:
    void SetUp() override { IEIOInitialize(); }
};
inline const auto* const gMViewIOInit = ::testing::AddGlobalTestEnvironment(new TMViewIOEnv);

// True once Done holds; false after Ms milliseconds.
inline bool WaitFor(const std::function<bool()>& Done, int Ms)
{
    QElapsedTimer t;
    t.start();
    while (!Done()) {
        if (t.elapsed() > Ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

inline void Pause(int Ms)
{
    WaitFor([] { return false; }, Ms);
}

// Runs Program to its end with the event loop going on; false when it fails
// or takes longer than the bound.
inline bool Tool(const QString& Program, const QStringList& Args)
{
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForStarted(5000))
        return false;
    const bool done = WaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000);
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// xdotool with the event loop running; the last events are let in.
inline bool Xdo(const QStringList& Args)
{
    const bool ok = Tool("/usr/bin/xdotool", Args);
    Pause(150);
    return ok;
}
