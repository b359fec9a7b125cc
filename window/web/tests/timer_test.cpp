#include "webadapters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

} // namespace
