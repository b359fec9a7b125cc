#pragma once

#include <chrono>

namespace kevrane::tools {

// CLOCK_MONOTONIC in nanoseconds: the one time base that the traced window, the X11 tools and
// the benchmark's driver (Python's time.monotonic_ns) share.
inline long long monotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace kevrane::tools
