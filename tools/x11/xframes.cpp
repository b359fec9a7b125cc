// Watches what a program draws into its X11 window, from outside it: writes to TRACE-FILE a line
// "<CLOCK_MONOTONIC ns> frame" for every report of new drawing in the window (the DAMAGE
// extension, reports of damage where there was none, re-armed after each), and flushes it at once.
// It runs until the window goes away or a signal ends it.
//
//   xframes WINDOW TRACE-FILE
//
// This is how the benchmark sees the pace of a program that writes no trace of its own, such as
// the Windows program under Wine: each generation repaints the two labels in one burst of
// drawing, a few reports within a millisecond, which the benchmark counts as one frame.
#include "monotonic.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct FreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WINDOW TRACE-FILE\n", argv[0]);
        return 2;
    }
    char *end = nullptr;
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], &end, 0));
    if (end == argv[1] || *end != '\0') {
        std::fprintf(stderr, "%s: not a window id: %s\n", argv[0], argv[1]);
        return 2;
    }
    std::FILE *trace = std::fopen(argv[2], "w");
    if (trace == nullptr) {
        std::perror(argv[2]);
        return 1;
    }

    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    const xcb_query_extension_reply_t *extension =
        xcb_get_extension_data(connection, &xcb_damage_id);
    if (extension == nullptr || extension->present == 0) {
        std::fprintf(stderr, "%s: the X server has no DAMAGE extension\n", argv[0]);
        return 1;
    }
    std::unique_ptr<xcb_damage_query_version_reply_t, FreeDeleter> version(
        xcb_damage_query_version_reply(connection,
                                       xcb_damage_query_version(connection,
                                                                XCB_DAMAGE_MAJOR_VERSION,
                                                                XCB_DAMAGE_MINOR_VERSION),
                                       nullptr));
    const xcb_damage_damage_t damage = xcb_generate_id(connection);
    std::unique_ptr<xcb_generic_error_t, FreeDeleter> error(xcb_request_check(
        connection,
        xcb_damage_create_checked(connection, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY)));
    if (version == nullptr || error != nullptr) {
        std::fprintf(stderr, "%s: cannot watch window %s\n", argv[0], argv[1]);
        return 1;
    }
    // The window's end ends the watch.
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection);

    const auto notify = static_cast<std::uint8_t>(extension->first_event + XCB_DAMAGE_NOTIFY);
    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        const std::unique_ptr<xcb_generic_event_t, FreeDeleter> owned(event);
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == XCB_DESTROY_NOTIFY) {
            break;
        }
        if (type == notify) {
            std::fprintf(trace, "%lld frame\n", kevrane::tools::monotonicNanoseconds());
            std::fflush(trace);
            xcb_damage_subtract(connection, damage, XCB_NONE, XCB_NONE);
            xcb_flush(connection);
        }
    }
    xcb_disconnect(connection);
    std::fclose(trace);
    return 0;
}
