// The floor for the window's pace: a process that only sleeps, waking one of the engine's pauses
// after its previous wake-up (absolute deadlines on CLOCK_MONOTONIC), as the window's pause
// counts from a reading taken after each generation. No Qt, no display: what is left of a
// generation's length beyond the pause here is the kernel's and the machine's.
//
//   kevrane-bench-sleeper TRACE-FILE
//
// TRACE-FILE gets "<CLOCK_MONOTONIC ns> count N 1" for every wake-up, as the window writes its
// count. It runs until a signal ends it.
#include "bench_trace.h"
#include "pause_deadline.h"

#include <cstdio>
#include <string>
#include <time.h>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TRACE-FILE\n", argv[0]);
        return 2;
    }
    kevrane::bench::Trace trace(argv[1]);
    if (!trace.isOpen()) {
        return 1;
    }
    for (long long n = 1;; ++n) {
        timespec woke{};
        clock_gettime(CLOCK_MONOTONIC, &woke);
        trace.write("count", std::to_string(n), 1);
        kevrane::bench::sleepUntil(kevrane::bench::onePauseAfter(woke));
    }
}
