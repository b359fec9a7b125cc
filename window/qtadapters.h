#pragma once

#include "kevrane/engine.h"

#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <memory>

class QLabel;

// The engine's outside world, made of Qt: labels as displays, Qt's event processing as the pump.

class LabelDisplay final : public kevrane::Display
{
public:
    explicit LabelDisplay(QLabel *label) : label_(label) {}
    void show(std::string_view text) override;

private:
    QLabel *label_;
};

// Dispatches what is pending; when nothing is, sleeps until the next event or the deadline.
//
// Only the innermost pause ever waits, and each call arms the wake-up for its own deadline, so
// a pause resumed after a nested run has returned gets its deadline back, and a pause with no
// other event around it still wakes.
class QtEventPump : public kevrane::EventPump
{
public:
    explicit QtEventPump(kevrane::Clock &clock) : clock_(clock) {}
    void processEvents(double deadline) final;

protected:
    // Dispatches events, waiting for the next one for at most `delay`.
    virtual void dispatchWaitingAtMost(std::chrono::nanoseconds delay) = 0;

private:
    kevrane::Clock &clock_;
};

// The wake-up is a precise Qt timer. Qt's timers count whole milliseconds, so it wakes up to a
// millisecond early; the pause's last fraction of a millisecond is slept without dispatching,
// which costs an event at most that long a wait and spares spinning through it.
class TimerEventPump final : public QtEventPump
{
public:
    explicit TimerEventPump(kevrane::Clock &clock);

protected:
    void dispatchWaitingAtMost(std::chrono::nanoseconds delay) override;

private:
    QTimer wake_;
};

#ifdef Q_OS_LINUX
// The wake-up is a Linux timerfd in the event loop, armed to the nanosecond, so each 50 ms
// generation lasts 50 ms and the process wakes once for it.
class TimerfdEventPump final : public QtEventPump
{
public:
    explicit TimerfdEventPump(kevrane::Clock &clock);
    ~TimerfdEventPump() override;
    TimerfdEventPump(const TimerfdEventPump &) = delete;
    TimerfdEventPump &operator=(const TimerfdEventPump &) = delete;

protected:
    void dispatchWaitingAtMost(std::chrono::nanoseconds delay) override;

private:
    int timer_;
    QSocketNotifier wake_;
};
#endif

// The pump this build's window uses: the timerfd one on Linux, unless the build asks for the
// portable one.
std::unique_ptr<QtEventPump> makeEventPump(kevrane::Clock &clock);
