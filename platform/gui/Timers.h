// The framework's window timer and the system tick count, over a clock that
// tests can replace: while a TManualClock is installed, time stands still
// until the test advances it, and the timers fire in order as it does.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

class QTimer;
class TTimer;

// Milliseconds since some start, wrapping at 2^32.
uint32_t GetTickCount();
// Waits until Ms milliseconds have passed by the tick count (busy, as the
// system's callers do); on a manual clock the clock moves on by Ms.
void SpinWait(uint32_t Ms);

// A clock that moves only when told. Installing one (the constructor) makes
// every TTimer and the tick count follow it until it is destroyed.
class TManualClock {
public:
    TManualClock();
    ~TManualClock();
    TManualClock(const TManualClock&) = delete;
    TManualClock& operator=(const TManualClock&) = delete;

    static TManualClock* Current();
    uint32_t Now() const { return FNow; }
    // Moves the time on by Ms, firing each due timer at its own time.
    void Advance(uint32_t Ms);

private:
    friend class TTimer;
    void Arm(TTimer* Timer);
    void Disarm(TTimer* Timer);
    struct TArmed {
        TTimer* Timer;
        uint64_t Due;
    };
    uint64_t FTime = 0;
    uint32_t FNow = 0;
    std::vector<TArmed> FArmed;
};

// Fires OnTimer every Interval milliseconds while Enabled; the first tick
// comes one interval after it is enabled or its interval changes.
class TTimer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(unsigned Interval READ Interval WRITE SetInterval)

public:
    explicit TTimer(QObject* AOwner = nullptr);
    ~TTimer() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned Value);

    std::function<void(TTimer* Sender)> OnTimer;

private:
    friend class TManualClock;
    void UpdateTimer();
    void Tick();
    bool FEnabled = true;
    unsigned FInterval = 1000;
    QTimer* FTimer = nullptr;
};
