#include "stackroom.h"

#include "kevrane/engine.h"

#if defined(__linux__)
#include <pthread.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// A nested run with its click's dispatch measured 3.5 KB on X11 (4.6 KB under AddressSanitizer);
// four times that leaves room for heavier platform plugins and styles.
constexpr std::size_t kBytesPerRun = 16 * 1024;
// For what runs on top of the deepest run: a close, an error report, a signal's delivery.
constexpr std::size_t kReserve = 256 * 1024;
// Where the stack cannot be asked: the smallest main-thread stack a desktop system gives.
constexpr std::size_t kAssumedRoom = 1024 * 1024;

std::size_t roomLeft()
{
#if defined(__linux__)
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void *lowest = nullptr;
        std::size_t size = 0;
        const bool known = pthread_attr_getstack(&attributes, &lowest, &size) == 0;
        pthread_attr_destroy(&attributes);
        const char here = 0;
        const auto top = reinterpret_cast<std::uintptr_t>(&here);
        const auto bottom = reinterpret_cast<std::uintptr_t>(lowest);
        if (known && top > bottom) {
            return top - bottom;
        }
    }
#elif defined(_WIN32)
    // The stack's whole reservation, which grows on demand down to its lowest page: where the
    // region that holds this frame was reserved (what Windows 8's GetCurrentThreadStackLimits
    // reads, and Windows 7 has no such call).
    const char here = 0;
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(&here, &region, sizeof region) == sizeof region) {
        const auto top = reinterpret_cast<std::uintptr_t>(&here);
        const auto lowest = reinterpret_cast<std::uintptr_t>(region.AllocationBase);
        if (top > lowest) {
            return top - lowest;
        }
    }
#endif
    return kAssumedRoom;
}

} // namespace

int nestingBoundForThisStack()
{
    const std::size_t room = roomLeft();
    const std::size_t runs = room > kReserve ? (room - kReserve) / kBytesPerRun : 0;
    return static_cast<int>(
        std::clamp<std::size_t>(runs, 1, static_cast<std::size_t>(kevrane::Engine::kMaxDepth)));
}
