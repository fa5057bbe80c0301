// Shared by the multi-image view tests: the codecs' hooks and the format
// registry set up as the program does at start, and a bounded wait that
// keeps the event loop running.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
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
