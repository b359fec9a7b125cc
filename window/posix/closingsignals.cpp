#include "closingsignals.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <time.h>

namespace kevrane::startup {

namespace {

// All that the handler touches: the pipe to the event loop, whether the window is watched yet,
// whether the grace has begun, and the timer that ends it.
int signalPipeWrite = -1;
volatile sig_atomic_t watching = 0;
volatile sig_atomic_t graceBegun = 0;
timer_t graceTimer{};
bool haveGraceTimer = false;

// Longer than any close by the event loop takes, a few milliseconds even on a busy machine, and
// far shorter than a session manager or a service manager waits before it kills.
constexpr timespec kGrace{1, 0};

constexpr std::array<int, 3> kClosingSignals{SIGTERM, SIGHUP, SIGINT};

// The grace timer raises the first of them that is handled, marked as the timer's.
void onSignal(int, siginfo_t *info, void *)
{
    // Ending with _exit() is sound here: the program keeps nothing that an exit would save or
    // flush (it writes no files, and nothing is left in its output streams), and the window
    // system frees the window when the connection closes with the process.
    if (watching == 0 || info->si_code == SI_TIMER) {
        ::_exit(EXIT_SUCCESS);
    }
    if (graceBegun != 0) {
        return; // the close under way is enough
    }
    graceBegun = 1;
    const int savedErrno = errno;
    const char byte = 1;
    // Non-blocking: a full pipe already says enough.
    [[maybe_unused]] const auto written = ::write(signalPipeWrite, &byte, 1);
    if (haveGraceTimer) {
        const itimerspec once{{0, 0}, kGrace};
        ::timer_settime(graceTimer, 0, &once, nullptr);
    }
    errno = savedErrno;
}

} // namespace

void handleClosingSignals()
{
    // A write to a display connection that has closed fails instead, and the window system's
    // library reports the broken connection as it does any other.
    ::signal(SIGPIPE, SIG_IGN);

    using SignalAction = struct sigaction; // the type, not the function of the same name
    SignalAction action{};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    int handled = 0;
    for (const int number : kClosingSignals) {
        SignalAction inherited{};
        // A signal that the parent set to be ignored (nohup, a shell's background job) stays so.
        if (::sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(number, &action, nullptr);
        handled = handled == 0 ? number : handled;
    }
    if (handled == 0) {
        return;
    }

    sigevent expiry{};
    expiry.sigev_notify = SIGEV_SIGNAL;
    expiry.sigev_signo = handled;
    // Without the timer a signal still closes the window, only with no bound on how long it takes.
    haveGraceTimer = ::timer_create(CLOCK_MONOTONIC, &expiry, &graceTimer) == 0;
}

int watchClosingSignals()
{
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return -1;
    }
    signalPipeWrite = ends[1];
    watching = 1;
    return ends[0];
}

} // namespace kevrane::startup
