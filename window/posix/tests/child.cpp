/*
 * Forks to run a test body and gathers its status and output. Two temporary files opened before
 * the fork are shared by both processes, so the parent reads them after the child has ended.
 */
#include "child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

std::string contentsOf(std::FILE *file)
{
    std::string text;
    // The child's writes moved the file offset, which the fork made common to both processes.
    std::rewind(file);
    std::array<char, 4096> buffer{};
    for (std::size_t got = 0; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
        text.append(buffer.data(), got);
    }
    std::fclose(file);
    return text;
}

} // namespace

ChildOutcome inAChild(const std::function<int()> &body)
{
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    if (out == nullptr || err == nullptr) {
        return {-1, {}, "no temporary file"};
    }
    // The child must not write again what the test's own streams still hold.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    // The child leaves through _exit(), which flushes no stdio buffer: a body must flush what it
    // wants to be seen.
    if (child == 0) {
        ::dup2(::fileno(out), STDOUT_FILENO);
        ::dup2(::fileno(err), STDERR_FILENO);
        ::_exit(body());
    }
    if (child < 0) {
        return {-1, {}, "no child process"};
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (pid_t ended = 0; ended != child;) {
        ended = ::waitpid(child, &status, WNOHANG);
        if (ended < 0 && errno != EINTR) {
            return {-1, {}, "the child was lost"};
        }
        if (ended == 0 && std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            // This blocking wait reaps the killed child; if a signal interrupts it, the loop goes
            // round again.
            ended = ::waitpid(child, &status, 0);
        } else if (ended != child) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, contentsOf(out), contentsOf(err)};
}
