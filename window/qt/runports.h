#pragma once

#include "kevrane/engine.h"

#include <functional>
#include <memory>

// What the window's generation runs talk to: the pump that waits for and dispatches events, and
// the displays of the count and of the percentage. The window makes the standard ones; the tests
// and the benchmark hand it a RunPortsHook that wraps or replaces them.
struct RunPorts
{
    std::unique_ptr<kevrane::EventPump> pump;
    std::unique_ptr<kevrane::Display> countDisplay;
    std::unique_ptr<kevrane::Display> percentageDisplay;
};

struct RunPortsHook
{
    std::function<RunPorts(RunPorts standard)> replace;
};
