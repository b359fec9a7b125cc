#pragma once

#include "kevrane/engine.h"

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
// Each call arms its own single-shot timer for its deadline, so a nested pause never takes the
// wake-up of the pause it interrupted, and a pause with no other event around still wakes.
class QtEventPump final : public kevrane::EventPump
{
public:
    explicit QtEventPump(kevrane::Clock &clock) : clock_(clock) {}
    void processEvents(double deadline) override;

private:
    kevrane::Clock &clock_;
};
