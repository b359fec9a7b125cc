#include "webadapters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

namespace {

struct Wait
{
    const char *what;
    double clock;   // seconds, the reading taken after the displays were updated
    double elapsed; // seconds from that reading to the one the wait is computed from
    double milliseconds;
};

// The deadline and the wait computed as the run and the pump compute them.
double timerFor(const Wait &wait)
{
    const double deadline = wait.clock + 0.05;
    return timerMilliseconds(deadline - (wait.clock + wait.elapsed));
}

TEST(TimerMillisecondsTest, RoundsTheRemainderUpToWholeMillisecondsWithoutAddingOne)
{
    const std::vector<Wait> waits = {
        {"the same reading, a second after the load", 1.2345, 0, 50},
        {"the same reading, past 8 s", 8.3, 0, 50},
        {"the same reading, past 16 s", 21.7, 0, 50},
        {"the same reading, an hour on", 3600.25, 0, 50},
        {"the same reading, a month on", 2.6e6 + 0.1, 0, 50},
        {"100 us later (a coarsened clock's step)", 12.7, 0.0001, 50},
        {"a millisecond and a bit later", 12.7, 0.0012, 49},
        {"49.9 ms later", 12.7, 0.0499, 1},
        {"at the deadline", 12.7, 0.05, 0},
        {"past the deadline", 12.7, 0.07, 0},
    };
    for (const Wait &wait : waits) {
        SCOPED_TRACE(wait.what);
        EXPECT_EQ(timerFor(wait), wait.milliseconds);
    }
}

TEST(TimerMillisecondsTest, AWaitWithoutDeadlineHasNoTimer)
{
    EXPECT_TRUE(std::isinf(timerMilliseconds(std::numeric_limits<double>::infinity())));
}

class NoDisplay final : public kevrane::Display
{
public:
    void show(std::string_view /*text*/) override {}
};

// Polls without waiting, as the page's pump does when its timer fires a hair early, and runs
// `onCall` at each call with the time left to the deadline on the clock's last reading.
class PollingPump final : public kevrane::EventPump
{
public:
    PollingPump(const PageClock &clock, std::function<void(int, double)> onCall)
        : clock_(clock), onCall_(std::move(onCall))
    {}
    void processEvents(double deadline) override { onCall_(calls_++, deadline - clock_.last()); }

private:
    const PageClock &clock_;
    std::function<void(int, double)> onCall_;
    int calls_ = 0;
};

// The pump waits from the clock's last reading: it must be the one the pause has just found
// short of its deadline, never one from before the pause began or from a nested run.
TEST(PageClockTest, TheLastReadingIsTheOneThePauseComparedWith)
{
    PageClock clock;
    NoDisplay count;
    NoDisplay percentage;
    kevrane::Engine *engine = nullptr;
    bool nested = false;
    PollingPump pump(clock, [&](int call, double left) {
        ASSERT_GT(left, 0.0) << "call " << call;
        ASSERT_LE(left, kevrane::Engine::kPauseSeconds) << "call " << call;
        if (call == 10) { // a press: a nested run of the last three generations
            nested = true;
            engine->run(kevrane::Engine::kLastGeneration - 2);
        }
    });
    kevrane::Engine run(clock, pump, count, percentage, ".");
    engine = &run;
    run.run(kevrane::Engine::kLastGeneration - 3); // four generations, each paused
    EXPECT_TRUE(nested);
}

} // namespace
