#pragma once

#include "kevrane/engine.h"

#include <QSocketNotifier>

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
// The deadline's wake-up is a Linux timerfd in the event loop, armed to the nanosecond on every
// call: Qt's own timers round to whole milliseconds, which would stretch each 50 ms generation
// by up to two. Only the innermost pause ever waits, and each call arms the timer for its own
// deadline, so a pause resumed after a nested run has returned gets its deadline back, and a
// pause with no other event around it still wakes.
class QtEventPump final : public kevrane::EventPump
{
public:
    explicit QtEventPump(kevrane::Clock &clock);
    ~QtEventPump() override;
    QtEventPump(const QtEventPump &) = delete;
    QtEventPump &operator=(const QtEventPump &) = delete;

    void processEvents(double deadline) override;

private:
    kevrane::Clock &clock_;
    int timer_;
    QSocketNotifier wake_;
};
