// How a second start of the program reaches the running one: the running
// instance listens on a local socket beside its single-instance lock
// (MutexLockPath, with ".bell" in place of ".lock"); a second start rings it
// and ends. Only the same user can ring: the socket is made mode 0600.
#pragma once

#include <QObject>

#include <functional>
#include <string>

class QSocketNotifier;

// Rings the instance listening under Name; false when none answers.
bool RingRunningInstance(const std::string& Name);

class TInstanceBell : public QObject {
public:
    // Listens under Name (an old socket left by an ended instance is
    // replaced); Listening() tells whether that worked.
    explicit TInstanceBell(const std::string& Name, QObject* Parent = nullptr);
    ~TInstanceBell() override;
    bool Listening() const { return FFd >= 0; }

    // Runs on the listening thread at each ring.
    std::function<void()> OnRing;

private:
    void Accept();

    std::string FPath;
    int FFd = -1;
    QSocketNotifier* FNotifier = nullptr;
};
