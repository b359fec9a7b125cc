#pragma once

#include "kevrane/engine.h"

#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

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
// There is one wake-up for all pauses. Each call arms it for its own deadline, and gives it back
// to the call it interrupted when it returns, so that a pause still waiting in the event loop
// below a nested run wakes on time, and a pause with no other event around it still wakes.
class QtEventPump : public kevrane::EventPump
{
public:
    explicit QtEventPump(kevrane::Clock &clock) : clock_(clock) {}
    void processEvents(double now, double deadline) final;

protected:
    // Makes the event loop wake after `delay`, replacing the wake-up before. False when the
    // wake-up cannot be that brief; the pump then sleeps the delay out itself.
    virtual bool wakeAfter(std::chrono::nanoseconds delay) = 0;

private:
    kevrane::Clock &clock_;
    std::optional<double> waitingUntil_; // the deadline of the call in progress, if any
};

// The wake-up is a precise Qt timer. Qt's timers count whole milliseconds, so it wakes up to a
// millisecond early; the pause's last fraction of a millisecond is slept without dispatching,
// which delays an event by at most that much and spares spinning through it.
class TimerEventPump final : public QtEventPump
{
public:
    explicit TimerEventPump(kevrane::Clock &clock);

protected:
    bool wakeAfter(std::chrono::nanoseconds delay) override;

private:
    QTimer wake_;
};

// The wake-up is a Linux timerfd in the event loop, armed to the nanosecond, so a generation
// lasts its pause and the process wakes once for it.
class TimerfdEventPump final : public QtEventPump
{
public:
    explicit TimerfdEventPump(kevrane::Clock &clock);
    ~TimerfdEventPump() override;
    TimerfdEventPump(const TimerfdEventPump &) = delete;
    TimerfdEventPump &operator=(const TimerfdEventPump &) = delete;

protected:
    bool wakeAfter(std::chrono::nanoseconds delay) override;

private:
    int timer_;
    QSocketNotifier wake_;
};

// The pump this build's window uses: the timerfd one, unless the build asks for the portable one.
std::unique_ptr<QtEventPump> makeEventPump(kevrane::Clock &clock);
