#include "stackroom.h"

#include "kevrane/engine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

namespace {

// A nested run with its click's dispatch measured 3.5 KB on X11 (4.6 KB under AddressSanitizer);
// four times that leaves room for heavier platform plugins and styles.
constexpr std::size_t kBytesPerRun = 16 * 1024;
// For what runs on top of the deepest run: a close, an error report, a signal's delivery.
constexpr std::size_t kReserve = 256 * 1024;
// Where the stack cannot be asked: the smallest main-thread stack a desktop system gives.
constexpr std::size_t kAssumedRoom = 1024 * 1024;

} // namespace

std::optional<StackSpan> thisThreadsStack()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return std::nullopt;
    }
    void *lowest = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &lowest, &size) == 0;
    pthread_attr_destroy(&attributes);
    if (!known) {
        return std::nullopt;
    }
    const auto bottom = reinterpret_cast<std::uintptr_t>(lowest);
    return StackSpan{bottom, bottom + size};
}

int nestingBoundForThisStack()
{
    const char here = 0;
    const auto top = reinterpret_cast<std::uintptr_t>(&here);
    const std::optional<StackSpan> stack = thisThreadsStack();
    const std::size_t room = stack && top > stack->lowest ? top - stack->lowest : kAssumedRoom;
    const std::size_t runs = room > kReserve ? (room - kReserve) / kBytesPerRun : 0;
    return static_cast<int>(
        std::clamp<std::size_t>(runs, 1, static_cast<std::size_t>(kevrane::Engine::kMaxDepth)));
}
