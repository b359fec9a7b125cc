#include "child.h"
#include "closingsignals.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <initializer_list>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using kevrane::startup::handleClosingSignals;
using kevrane::startup::watchClosingSignals;

// What a child gives as its status when it has gone on where a signal should have ended it, when
// it had no pipe, and when the requests to close were not what the row expects (that plus their
// number).
constexpr int kWentOn = 3;
constexpr int kNoPipe = 4;
constexpr int kRequestsWrong = 10;

std::string describe(int status)
{
    switch (status) {
    case 0:
        return "ended by a signal";
    case kWentOn:
        return "went on";
    case kNoPipe:
        return "had no pipe";
    default:
        return status >= kRequestsWrong
                   ? std::to_string(status - kRequestsWrong) + " requests to close waited"
                   : "ended otherwise, with " + std::to_string(status);
    }
}

// The grace is a second; ten are a hang.
int waitForTheEnd()
{
    std::this_thread::sleep_for(std::chrono::seconds(10));
    return kWentOn;
}

// The requests to close that wait in the pipe.
int requestsWaiting(int closeRequests)
{
    int count = 0;
    for (char byte = 0; ::read(closeRequests, &byte, 1) == 1;) {
        ++count;
    }
    return count;
}

struct SignalRow
{
    const char *name;
    std::vector<int> inheritedIgnored;
    bool watched;
    std::vector<int> raised;
    int requests; // the requests to close that the raised signals leave, once watched
    int status;   // 0 when a signal ends the program, at once or after the grace
};

void PrintTo(const SignalRow &row, std::ostream *out)
{
    *out << row.name;
}

class ClosingSignals : public testing::TestWithParam<SignalRow>
{};

TEST_P(ClosingSignals, EndTheProgramOrAskForTheClose)
{
    const SignalRow &row = GetParam();
    const ChildOutcome outcome = inAChild([&row] {
        for (const int number : row.inheritedIgnored) {
            ::signal(number, SIG_IGN);
        }
        handleClosingSignals();
        const int closeRequests = row.watched ? watchClosingSignals() : -1;
        if (row.watched && closeRequests < 0) {
            return kNoPipe;
        }
        for (const int number : row.raised) {
            ::raise(number);
        }
        if (row.watched) {
            if (const int requests = requestsWaiting(closeRequests); requests != row.requests) {
                return kRequestsWrong + requests;
            }
        }
        return row.status == kWentOn ? kWentOn : waitForTheEnd();
    });
    EXPECT_EQ(describe(outcome.status), describe(row.status));
}

const std::initializer_list<int> kAll{SIGTERM, SIGHUP, SIGINT};

INSTANTIATE_TEST_SUITE_P(
    Signals, ClosingSignals,
    testing::Values(
        SignalRow{"SigtermBeforeTheWindowIsWatchedEndsItAtOnce", {}, false, {SIGTERM}, 0, 0},
        SignalRow{"SighupBeforeTheWindowIsWatchedEndsItAtOnce", {}, false, {SIGHUP}, 0, 0},
        SignalRow{"SigintBeforeTheWindowIsWatchedEndsItAtOnce", {}, false, {SIGINT}, 0, 0},
        SignalRow{"WatchedOneAsksForTheCloseAndTheGraceEndsIt", {}, true, {SIGTERM}, 1, 0},
        SignalRow{"WatchedASecondDuringTheGraceChangesNothing", {}, true, kAll, 1, 0},
        SignalRow{"AnInheritedIgnoreStays", {SIGHUP}, false, {SIGHUP}, 0, kWentOn},
        SignalRow{"AnInheritedIgnoreStaysOnceWatched", {SIGINT}, true, {SIGINT}, 0, kWentOn},
        SignalRow{"AllInheritedIgnoredNothingEndsIt", kAll, true, kAll, 0, kWentOn},
        // The grace's timer raises a signal that the program handles.
        SignalRow{"TheGraceEndsItWithSigtermIgnored", {SIGTERM}, true, {SIGINT}, 1, 0},
        SignalRow{"TheGraceEndsItWithSigintAlone", {SIGTERM, SIGHUP}, true, {SIGINT}, 1, 0}),
    [](const testing::TestParamInfo<SignalRow> &row) { return std::string(row.param.name); });

TEST(ClosingSignals, WithoutAPipeASignalStillEndsTheProgramAtOnce)
{
    const ChildOutcome outcome = inAChild([] {
        handleClosingSignals();
        // No descriptor left for the pipe.
        rlimit none{0, 0};
        ::getrlimit(RLIMIT_NOFILE, &none);
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_NOFILE, &none);
        if (watchClosingSignals() != -1) {
            return 1; // a pipe after all
        }
        ::raise(SIGTERM);
        return kWentOn;
    });
    EXPECT_EQ(describe(outcome.status), describe(0));
}

// A write to a peer that has gone fails with EPIPE rather than ending the program.
TEST(ClosingSignals, SigpipeIsIgnored)
{
    const ChildOutcome outcome = inAChild([] {
        handleClosingSignals();
        int ends[2];
        if (::pipe(ends) != 0) {
            return 1;
        }
        ::close(ends[0]);
        const char byte = 0;
        return ::write(ends[1], &byte, 1) == -1 && errno == EPIPE ? 0 : 2;
    });
    EXPECT_EQ(outcome.status, 0);
}

} // namespace
