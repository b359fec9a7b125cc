#pragma once

#include <functional>
#include <string>

// How a child process ended: its exit status, or -1 when a signal ended it; and what it wrote to
// its standard output and error.
struct ChildOutcome
{
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `body` in a child process with its standard output and error in files of their own, and
// ends it with the status that `body` gives, unless it has ended otherwise by then. A child that
// has not ended within a minute is killed: a hang fails the test rather than the suite.
ChildOutcome inAChild(const std::function<int()> &body);
