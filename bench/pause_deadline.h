#pragma once

// The engine's pause as the Linux floors keep it: absolute deadlines on CLOCK_MONOTONIC, one
// pause after a reading, as the window's pause counts from a reading taken after each update.

#include "kevrane/engine.h"

#include <cerrno>
#include <time.h>

namespace kevrane::bench {

inline constexpr long kPauseNanoseconds = static_cast<long>(Engine::kPauseSeconds * 1e9 + 0.5);
static_assert(kPauseNanoseconds > 0);

inline timespec onePauseAfter(timespec reading)
{
    constexpr long kSecond = 1'000'000'000;
    reading.tv_sec += kPauseNanoseconds / kSecond;
    reading.tv_nsec += kPauseNanoseconds % kSecond;
    if (reading.tv_nsec >= kSecond) {
        reading.tv_nsec -= kSecond;
        ++reading.tv_sec;
    }
    return reading;
}

// However many signals come meanwhile.
inline void sleepUntil(const timespec &deadline)
{
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

} // namespace kevrane::bench
