#include "webadapters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using kevrane::Engine;

// The rows' waits are whole milliseconds short of a whole pause.
const double kPauseMilliseconds = std::round(Engine::kPauseSeconds * 1e3);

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
    const double deadline = wait.clock + Engine::kPauseSeconds;
    return timerMilliseconds(deadline - (wait.clock + wait.elapsed));
}

TEST(TimerMillisecondsTest, RoundsTheRemainderUpToWholeMillisecondsWithoutAddingOne)
{
    ASSERT_DOUBLE_EQ(kPauseMilliseconds / 1e3, Engine::kPauseSeconds);
    const double pause = Engine::kPauseSeconds;
    const std::vector<Wait> waits = {
        {"the same reading, a second after the load", 1.2345, 0, kPauseMilliseconds},
        {"the same reading, past 8 s", 8.3, 0, kPauseMilliseconds},
        {"the same reading, past 16 s", 21.7, 0, kPauseMilliseconds},
        {"the same reading, an hour on", 3600.25, 0, kPauseMilliseconds},
        {"the same reading, a month on", 2.6e6 + 0.1, 0, kPauseMilliseconds},
        {"100 us later (a coarsened clock's step)", 12.7, 0.0001, kPauseMilliseconds},
        {"a millisecond and a bit later", 12.7, 0.0012, kPauseMilliseconds - 1},
        {"100 us before the deadline", 12.7, pause - 0.0001, 1},
        {"at the deadline", 12.7, pause, 0},
        {"past the deadline", 12.7, pause + 0.02, 0},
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

} // namespace
