#include "bench_trace.h"

#include "monotonic.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

namespace kevrane::bench {

namespace {

// Far more than any scenario writes; the file is sparse until written.
constexpr std::size_t kCapacity = std::size_t{256} << 20;

char *appendNumber(char *out, long long value)
{
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    auto magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                              : static_cast<unsigned long long>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) {
        *out++ = '-';
    }
    while (count > 0) {
        *out++ = digits[--count];
    }
    return out;
}

char *appendText(char *out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

} // namespace

Trace::Trace(const char *path)
{
    // Written into a shared mapping of the file rather than with write(): a system call a
    // generation, taken cold, would cost the traced program a tenth of what it is measured for.
    // Readers see each byte once it is stored; the rest of the file reads as zeros.
    fd_ = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        std::perror(path);
        return;
    }
    if (::ftruncate(fd_, static_cast<off_t>(kCapacity)) == 0) {
        void *mapped = ::mmap(nullptr, kCapacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (mapped != MAP_FAILED) {
            data_ = static_cast<char *>(mapped);
            return;
        }
    }
    std::perror(path); // before the close, which may change errno
    ::close(fd_);
    fd_ = -1;
}

Trace::~Trace()
{
    if (data_ != nullptr) {
        ::munmap(data_, kCapacity);
        (void)::ftruncate(fd_, static_cast<off_t>(used_));
        ::close(fd_);
    }
}

void Trace::write(const char *event, std::string_view text, long long number, int fields)
{
    char line[160];
    char *out = appendNumber(line, tools::monotonicNanoseconds());
    *out++ = ' ';
    out = appendText(out, std::string_view(event).substr(0, 32));
    if (fields >= 2) {
        *out++ = ' ';
        out = appendText(out, text.substr(0, 64));
    }
    if (fields >= 1) {
        *out++ = ' ';
        out = appendNumber(out, number);
    }
    *out++ = '\n';
    const auto size = static_cast<std::size_t>(out - line);
    if (data_ == nullptr || used_ + size > kCapacity) {
        return; // a full trace loses its tail; the benchmark then finds events missing
    }
    std::memcpy(data_ + used_, line, size);
    used_ += size;
}

namespace {

// -1 for anything but a count of milliseconds up to an hour.
int parseMilliseconds(const char *text)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 3'600'000) {
        return -1;
    }
    return static_cast<int>(value);
}

} // namespace

bool parseOptions(int argc, char **argv, bool takesPump, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (takesPump && argument == "--pump" && i + 1 < argc) {
            options.pump = argv[++i];
        } else if (argument == "--start-after-ms" && i + 1 < argc) {
            options.startAfterMs = parseMilliseconds(argv[++i]);
            if (options.startAfterMs < 0) {
                return false;
            }
        } else if (options.tracePath == nullptr && !argument.starts_with("-")) {
            options.tracePath = argv[i];
        } else {
            return false;
        }
    }
    return options.tracePath != nullptr;
}

} // namespace kevrane::bench
