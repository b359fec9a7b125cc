#pragma once

#include <cstddef>
#include <string_view>

namespace kevrane::bench {

// The benchmark's record of what a program did, one line per event:
// "<CLOCK_MONOTONIC ns> <event> [<text>] [<number>]". The driver reads it while the program runs,
// up to the first NUL byte: the file is longer than what was written until the trace closes.
class Trace
{
public:
    // Says on stderr why, where the file cannot be opened and mapped.
    explicit Trace(const char *path);
    ~Trace();
    Trace(const Trace &) = delete;
    Trace &operator=(const Trace &) = delete;

    [[nodiscard]] bool isOpen() const { return data_ != nullptr; }
    void write(const char *event) { write(event, {}, 0, 0); }
    void write(const char *event, long long number) { write(event, {}, number, 1); }
    void write(const char *event, std::string_view text, long long number)
    {
        write(event, text, number, 2);
    }

private:
    void write(const char *event, std::string_view text, long long number, int fields);

    int fd_ = -1;
    char *data_ = nullptr;
    std::size_t used_ = 0;
};

// The traced programs' command line: [--pump NAME] [--start-after-ms N] TRACE-FILE.
struct Options
{
    const char *tracePath = nullptr;
    // How long after its first frame a program clicks its own button, on displays to which the
    // benchmark cannot send clicks; -1 for never.
    int startAfterMs = -1;
    const char *pump = nullptr; // only where the program takes --pump
};

// False for anything else, or for --pump where `takesPump` is false.
bool parseOptions(int argc, char **argv, bool takesPump, Options &options);

} // namespace kevrane::bench
