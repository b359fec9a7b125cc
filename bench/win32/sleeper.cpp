// The floor for the Windows program's pace under Wine: a process that only sleeps, waking one of
// the engine's pauses after its previous wake-up, as the program's pause counts from a reading
// taken after each generation. It sleeps as the pause does, on a high-resolution waitable timer
// (a plain one at a 1 ms timer period where there is none), so that what is left of a
// generation's length beyond the pause here is Windows' (or Wine's) and the machine's.
//
//   kevrane-bench-win32-sleeper TRACE-FILE
//
// TRACE-FILE gets "<QueryPerformanceCounter in ns> count N 1" for every wake-up. It runs until it
// is ended from outside.

// It needs <windows.h> before it.
// clang-format off
#include <windows.h>
#include <timeapi.h>
// clang-format on

#include "kevrane/engine.h"

#include <cstdio>

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

long long nanoseconds(LONGLONG ticks, LONGLONG frequency)
{
    // In two parts, since ticks times 10^9 overflows after some days of uptime.
    return ticks / frequency * 1'000'000'000LL + ticks % frequency * 1'000'000'000LL / frequency;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    if (__argc != 2) {
        return 2;
    }
    const HANDLE trace = CreateFileW(__wargv[1], GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
    if (timer == nullptr) {
        timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        timeBeginPeriod(1);
    }
    if (trace == INVALID_HANDLE_VALUE || timer == nullptr) {
        return 1;
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const auto pause = static_cast<LONGLONG>(
        static_cast<double>(frequency.QuadPart) * kevrane::Engine::kPauseSeconds + 0.5);
    for (long long n = 1;; ++n) {
        LARGE_INTEGER woke;
        QueryPerformanceCounter(&woke);
        char line[64];
        const int length = std::snprintf(line, sizeof line, "%lld count %lld 1\n",
                                         nanoseconds(woke.QuadPart, frequency.QuadPart), n);
        DWORD written = 0;
        WriteFile(trace, line, static_cast<DWORD>(length), &written, nullptr);

        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        const LONGLONG remaining = woke.QuadPart + pause - now.QuadPart;
        LARGE_INTEGER due;
        // In 100 ns units; negative for a time relative to now.
        due.QuadPart = -(remaining > 0 ? remaining * 10'000'000LL / frequency.QuadPart : 0) - 1;
        SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
        WaitForSingleObject(timer, INFINITE);
    }
}
