#include "kevrane/engine.h"

#include "kevrane/series.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace kevrane {

namespace {

class DepthGuard
{
public:
    explicit DepthGuard(int &depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;

private:
    int &depth_;
};

} // namespace

double SteadyClock::now()
{
    using Seconds = std::chrono::duration<double>;
    return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Engine::Engine(Clock &clock, EventPump &pump, Display &countDisplay, Display &percentageDisplay,
               std::string decimalSeparator, int maxDepth)
    : clock_(clock), pump_(pump), countDisplay_(countDisplay),
      percentageDisplay_(percentageDisplay), decimalSeparator_(std::move(decimalSeparator)),
      maxDepth_(std::clamp(maxDepth, 1, kMaxDepth))
{}

void Engine::run(std::int32_t firstGeneration)
{
    if (ended_) {
        return;
    }
    if (depth_ >= maxDepth_) {
        // Only the innermost run is pumping events, so it is the one that sees this.
        restartInnermost_ = true;
        return;
    }
    const DepthGuard guard(depth_);

    std::int32_t n = firstGeneration;
    double total = 0.0;
    while (n <= kLastGeneration) {
        total = advance(n, total);
        countDisplay_.show(countText(n));
        percentageDisplay_.show(percentageText(total, decimalSeparator_));

        switch (pause()) {
        case PauseOutcome::End:
            return;
        case PauseOutcome::Restart:
            n = 1;
            total = 0.0;
            break;
        case PauseOutcome::Elapsed:
            n = nextGeneration(n);
            break;
        }
    }
}

Engine::PauseOutcome Engine::pause()
{
    // The deadline counts from a reading taken after the displays were updated, so a generation
    // never lasts less than the pause: at most twenty generations a second. The reading is a
    // double on a clock that never restarts: a single-precision time of day would end pauses
    // early late in the day and never end one begun just before midnight.
    const double deadline = clock_.now() + kPauseSeconds;
    for (double now = clock_.now(); now < deadline; now = clock_.now()) {
        pump_.processEvents(now, deadline);
        if (ended_) {
            return PauseOutcome::End;
        }
        if (std::exchange(restartInnermost_, false)) {
            return PauseOutcome::Restart;
        }
    }
    return PauseOutcome::Elapsed;
}

} // namespace kevrane
