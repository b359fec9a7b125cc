#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The generation run: what one press of the start button does.
//
// A run counts N = 1, 2, 3, ... For each generation it advances its own reduction percentage
// (series.h), hands the count text and the percentage text to the two displays, then pauses
// 0.05 s. The pause polls the clock and, until the deadline comes, lets the event pump dispatch
// the window's pending events, so the window repaints and stays usable. Everything the window
// does during a run happens inside such a pause, on the same stack:
//
//   - a click on the button calls run() again: a nested run that starts at generation 1 and
//     owns the displays until it returns; the interrupted run then finishes its pause and goes
//     on with its own count and total;
//   - closing the window calls end(): every run, however deeply nested, returns at once
//     without computing or showing another generation, and later runs do nothing.
//
// The engine reaches the outside world only through Clock, EventPump and Display, so the window
// supplies Qt versions of them and tests supply fakes that script time and events.
namespace kevrane {

// Seconds on a clock that never goes backwards and never jumps.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual double now() = 0;
};

// Dispatches every pending event, running its handlers to completion. When nothing is pending
// it may wait, but only until the next event arrives or `deadline` (on the run's Clock) comes,
// whichever is first.
class EventPump
{
public:
    virtual ~EventPump() = default;
    virtual void processEvents(double deadline) = 0;
};

// A place that shows one text; each show() replaces the whole text shown before.
class Display
{
public:
    virtual ~Display() = default;
    virtual void show(std::string_view text) = 0;
};

// The system's monotonic clock.
class SteadyClock final : public Clock
{
public:
    double now() override;
};

class Engine
{
public:
    static constexpr std::int32_t kLastGeneration = 2'000'000'000;
    static constexpr double kPauseSeconds = 0.05;
    // A person never nests this deep; the bound only keeps an auto-clicker from exhausting the
    // stack. A nested run and the event dispatch around it take about 4 KB of the thread's stack
    // in the window (measured with real X11 clicks), so the bound costs 1 MB of the usual 8 MB.
    // Past it, a click restarts the innermost run at generation 1 instead, which shows exactly
    // what a nested run would.
    static constexpr int kMaxDepth = 256;

    Engine(Clock &clock, EventPump &pump, Display &countDisplay, Display &percentageDisplay,
           std::string decimalSeparator);
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // Counts from `firstGeneration` (the program always starts at 1) to kLastGeneration and
    // returns after the last pause, or as soon as end() has been called. Throws
    // ArithmeticError from the series; the depth stays right when it does.
    void run(std::int32_t firstGeneration = 1);

    // The program's end. Called from inside a pause; every run returns when the pump does.
    void end() noexcept { ended_ = true; }
    [[nodiscard]] bool ended() const noexcept { return ended_; }

    // How many runs are under way, nested inside one another.
    [[nodiscard]] int depth() const noexcept { return depth_; }

private:
    enum class PauseOutcome { Elapsed, Restart, End };
    PauseOutcome pause();

    Clock &clock_;
    EventPump &pump_;
    Display &countDisplay_;
    Display &percentageDisplay_;
    const std::string decimalSeparator_;

    int depth_ = 0;
    bool ended_ = false;
    bool restartInnermost_ = false;
};

} // namespace kevrane
