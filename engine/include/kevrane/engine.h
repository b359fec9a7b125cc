#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The generation run: what one press of the start button does. Everything the window does
// during a run happens inside the run's pauses, on the same stack: a click there starts a nested
// run, which owns the displays until it returns, and the end makes every run return at once
// without showing another generation. The engine reaches the outside world only through Clock,
// EventPump and Display, so that tests can script time and events.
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
//
// `now` is the reading of the run's Clock that the pause took right before this call, and found
// short of the deadline (now < deadline). A wait may count from it until a handler runs in this
// call; a handler may take any time (a nested run runs inside it), so a wait after one reads the
// clock afresh.
class EventPump
{
public:
    virtual ~EventPump() = default;
    virtual void processEvents(double now, double deadline) = 0;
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
    // stack, and the window lowers it to fit the stack it has. Past it, a click restarts the
    // innermost run at generation 1 instead, which shows exactly what a nested run would.
    static constexpr int kMaxDepth = 256;

    // `maxDepth` is clamped to 1 .. kMaxDepth.
    Engine(Clock &clock, EventPump &pump, Display &countDisplay, Display &percentageDisplay,
           std::string decimalSeparator, int maxDepth = kMaxDepth);
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // Counts from `firstGeneration` (the program always starts at 1) to kLastGeneration and
    // returns after the last pause, or as soon as end() has been called. Throws
    // ArithmeticError from the series; the depth stays right when it does.
    void run(std::int32_t firstGeneration = 1);

    // The program's end. Called from inside a pause; every run returns when the pump does.
    void end() noexcept { ended_ = true; }
    [[nodiscard]] bool ended() const noexcept { return ended_; }

    // How many runs are under way, nested inside one another, and how many may be.
    [[nodiscard]] int depth() const noexcept { return depth_; }
    [[nodiscard]] int maxDepth() const noexcept { return maxDepth_; }

private:
    enum class PauseOutcome { Elapsed, Restart, End };
    PauseOutcome pause();

    Clock &clock_;
    EventPump &pump_;
    Display &countDisplay_;
    Display &percentageDisplay_;
    const std::string decimalSeparator_;
    const int maxDepth_;

    int depth_ = 0;
    bool ended_ = false;
    bool restartInnermost_ = false;
};

} // namespace kevrane
