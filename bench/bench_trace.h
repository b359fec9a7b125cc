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

// The N of "--start-after-ms N": how long after its first frame a program clicks its own button,
// on displays to which the benchmark cannot send clicks. -1 for anything but a count of
// milliseconds.
int parseMilliseconds(const char *text);

} // namespace kevrane::bench
