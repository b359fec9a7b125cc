#include "resourcelimits.h"

#include "appinfo.h"
#include "commandline.h"
#include "stackroom.h"

#include <QtGlobal>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>

namespace kevrane::startup {

namespace {

using Kib = unsigned long long;

// What the window takes besides its threads' stacks, with the window shown and 256 runs nested,
// a quarter above the larger of the peaks measured on Debian 12 (Qt 6.4) and 13 (Qt 6.8). The
// address space's (VmPeak): 91 and 85 MiB on X11; 259 and 86 MiB on Wayland, where Qt 6.4 maps
// EGL and Mesa's libraries (llvmpipe's, with LLVM) as it opens, and 6.8 does not. The data's (the
// lowest data limit that starts the window, less the threads' stacks): at most 15 MiB on X11 and
// 16 on Wayland. The quarter is for what a desktop adds to the test machines: the caches of many
// more fonts, a real GPU's driver, a screen reader's bus.
struct Needs
{
    Kib addressSpace;
    Kib data;
    Kib threads; // the display's reader (two on Wayland), D-Bus's, two of Qt's pool
};
constexpr Needs kX11{114000, 20000, 4};
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
constexpr Needs kWayland{323000, 20000, 5};
#else
constexpr Needs kWayland{114000, 20000, 5}; // no more than X11's
#endif

// The main thread's stack below main() at the lowest limit that starts the window, 84 KiB on
// either release and platform (fontconfig parses its configuration in deep recursion), with a
// quarter more.
constexpr Kib kStack = 108;

constexpr Kib kibibytes(Kib bytes)
{
    return (bytes + 1023) / 1024;
}

struct Platform
{
    std::string name;
    const Needs &needs;
};

// Which platform Qt opens, as far as it can be told before: the last -platform NAME, else
// QT_QPA_PLATFORM, else Wayland where its display is set. Any but xcb has Wayland's needs, the
// larger.
Platform platformToOpen(const commandline::Parsed &commandLine)
{
    const auto given = commandLine.toolkitValues.find("platform");
    const char *asked = given != commandLine.toolkitValues.end() ? given->second.c_str()
                                                                 : std::getenv("QT_QPA_PLATFORM");
    if (asked == nullptr || *asked == '\0') {
        return std::getenv("WAYLAND_DISPLAY") != nullptr ? Platform{"Wayland", kWayland}
                                                         : Platform{"X11", kX11};
    }
    const std::string_view name = asked;
    if (name.starts_with("xcb")) {
        return {"X11", kX11};
    }
    if (name.starts_with("wayland")) {
        return {"Wayland", kWayland};
    }
    return {"the Qt platform \"" + std::string(name) + '"', kWayland};
}

// Each thread's stack, as the C library gives it to a thread made without a size: the stack
// limit's, or its own default where there is none.
Kib threadStack()
{
    pthread_attr_t defaults;
    std::size_t size = 0;
    if (pthread_getattr_default_np(&defaults) == 0) {
        pthread_attr_getstacksize(&defaults, &size);
        pthread_attr_destroy(&defaults);
    }
    return kibibytes(size);
}

[[noreturn]] void refuse(const char *what, const char *option, Kib limit, Kib needed,
                         const std::string &platform)
{
    std::fprintf(stderr,
                 "%s: %s: the limit is %llu KiB (ulimit %s), and the window needs %llu KiB on "
                 "%s\n",
                 appinfo::kExecutable, what, limit, option, needed, platform.c_str());
    std::_Exit(EXIT_FAILURE);
}

} // namespace

void refuseLimitsBelowTheWindowsNeeds(const commandline::Parsed &commandLine)
{
    // Each thread of Qt's would otherwise reserve an arena of 64 MiB of address space at its
    // first allocation, or fail to, so that the address space that the window needs would
    // depend on the order in which its threads start.
    mallopt(M_ARENA_MAX, 1);

    const Platform platform = platformToOpen(commandLine);
    const Needs &needs = platform.needs;
    const Kib stacks = needs.threads * threadStack();
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        kibibytes(limit.rlim_cur) < needs.addressSpace + stacks) {
        refuse("too little address space", "-v", limit.rlim_cur / 1024, needs.addressSpace + stacks,
               platform.name);
    }
    if (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        kibibytes(limit.rlim_cur) < needs.data + stacks) {
        refuse("too little room for data", "-d", limit.rlim_cur / 1024, needs.data + stacks,
               platform.name);
    }
    // The environment and the arguments above main() count against the limit too.
    const char here = 0;
    const std::optional<StackSpan> stack = thisThreadsStack();
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && stack) {
        const Kib needed = kStack + kibibytes(stack->end - reinterpret_cast<std::uintptr_t>(&here));
        if (kibibytes(limit.rlim_cur) < needed) {
            refuse("too small a stack", "-s", limit.rlim_cur / 1024, needed, platform.name);
        }
    }
}

} // namespace kevrane::startup
