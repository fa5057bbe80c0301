/*
 * Provides a tick count and window timers that run either on the steady clock with QTimer or on a
 * TManualClock reached through the file-wide GManualClock pointer. Each TTimer setting change goes
 * through UpdateTimer. With a manual clock, UpdateTimer arms or disarms the timer in the clock's
 * list; otherwise it starts or stops a QTimer created on first use. Both paths end in Tick, which
 * calls OnTimer. Constructing a clock replaces whichever is installed; destroying it clears the
 * pointer only if it is still the current one.
 */
#include "platform/gui/Timers.h"

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {
TManualClock* GManualClock = nullptr;
}

uint32_t GetTickCount()
{
    if (GManualClock)
        return GManualClock->Now();
    using namespace std::chrono;
    // Truncating to 32 bits makes the count wrap, so callers compare ticks by unsigned
    // subtraction.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SpinWait(uint32_t Ms)
{
    if (GManualClock) {
        GManualClock->Advance(Ms);
        return;
    }
    const uint32_t start = GetTickCount();
    // Unsigned subtraction stays right across a wrap. For example, a start of 0xFFFFFFF0 and a
    // current tick of 0x10 give 0x20 elapsed.
    while (GetTickCount() - start < Ms) {
    }
}

TManualClock::TManualClock()
{
    GManualClock = this;
}

TManualClock::~TManualClock()
{
    if (GManualClock == this)
        GManualClock = nullptr;
}

TManualClock* TManualClock::Current()
{
    return GManualClock;
}

void TManualClock::Arm(TTimer* Timer)
{
    Disarm(Timer);
    // The max(1u, ...) puts every due time strictly after FTime, so Advance cannot fire the same
    // timer forever at one instant.
    FArmed.push_back(TArmed{Timer, FTime + std::max(1u, Timer->Interval())});
}

void TManualClock::Disarm(TTimer* Timer)
{
    std::erase_if(FArmed, [Timer](const TArmed& A) { return A.Timer == Timer; });
}

void TManualClock::Advance(uint32_t Ms)
{
    // FTime is 64 bits wide so due times never wrap; FNow is its truncated copy, served as the
    // tick count.
    const uint64_t end = FTime + Ms;
    for (;;) {
        // The earliest due timer, the first armed among equals.
        auto next = std::min_element(FArmed.begin(), FArmed.end(),
                                     [](const TArmed& A, const TArmed& B) { return A.Due < B.Due; });
        if (next == FArmed.end() || next->Due > end)
            break;
        TTimer* timer = next->Timer;
        // Each tick sees Now at its own due time. With interval 300, Advance(1000) from 0 fires at
        // 300, 600 and 900, and then the clock stops at 1000.
        FTime = next->Due;
        FNow = static_cast<uint32_t>(FTime);
        // Re-armed before the tick, which may change or stop it.
        next->Due = FTime + std::max(1u, timer->Interval());
        // Tick may arm or disarm timers, which changes FArmed, so next is not used after this call
        // and is looked up afresh on each pass.
        timer->Tick();
    }
    FTime = end;
    FNow = static_cast<uint32_t>(FTime);
}

TTimer::TTimer(QObject* AOwner) : QObject(AOwner)
{
    UpdateTimer();
}

TTimer::~TTimer()
{
    // Removing the entry keeps Advance from ticking a destroyed timer.
    if (GManualClock)
        GManualClock->Disarm(this);
}

void TTimer::SetEnabled(bool Value)
{
    if (Value != FEnabled) {
        FEnabled = Value;
        UpdateTimer();
    }
}

void TTimer::SetInterval(unsigned Value)
{
    if (Value != FInterval) {
        FInterval = Value;
        UpdateTimer();
    }
}

void TTimer::UpdateTimer()
{
    const bool run = FEnabled && FInterval != 0;
    if (GManualClock) {
        if (run)
            GManualClock->Arm(this);
        else
            GManualClock->Disarm(this);
        return;
    }
    if (!run) {
        if (FTimer)
            FTimer->stop();
        return;
    }
    if (!FTimer) {
        FTimer = new QTimer(this);
        connect(FTimer, &QTimer::timeout, this, [this] { Tick(); });
    }
    // QTimer takes an int, so intervals above INT_MAX milliseconds are clamped.
    FTimer->start(static_cast<int>(std::min(FInterval, 0x7FFFFFFFu)));
}

void TTimer::Tick()
{
    if (OnTimer)
        OnTimer(this);
}
