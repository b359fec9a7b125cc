// Pokes an X11 window the way a user would, and prints, for each poke, the CLOCK_MONOTONIC time
// in nanoseconds at which it left for the server. (The close box is window/tests/xclose.py.)
//
//   xpoke click WINDOW X Y [COUNT [GAP-US]] left clicks at X,Y in the window, through XTEST;
//                                           a COUNT of 0 only moves the pointer there
//   xpoke button WIDTH HEIGHT               prints "X Y", the button's centre in a client area
//                                           of WIDTH x HEIGHT pixels (needs no display)
#include "layout.h"
#include "monotonic.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace {

using kevrane::tools::monotonicNanoseconds;

// Returns once the server has handled every request sent before.
void waitForServer(xcb_connection_t *connection)
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Sends what is queued and prints the moment it left; false when the connection failed.
bool flushAndStamp(xcb_connection_t *connection)
{
    const long long sent = monotonicNanoseconds();
    if (xcb_flush(connection) <= 0) {
        return false;
    }
    std::printf("%lld\n", sent);
    return true;
}

int click(xcb_connection_t *connection, xcb_window_t window, int x, int y, long count,
          long gapMicroseconds)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_translate_coordinates_reply_t *where = xcb_translate_coordinates_reply(
        connection,
        xcb_translate_coordinates(connection, window, screen->root, static_cast<std::int16_t>(x),
                                  static_cast<std::int16_t>(y)),
        nullptr);
    if (where == nullptr) {
        std::fprintf(stderr, "xpoke: no window %u\n", window);
        return 1;
    }
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root,
                        where->dst_x, where->dst_y, 0);
    std::free(where);
    waitForServer(connection); // the pointer's move must arrive before the first press

    for (long i = 0; i < count; ++i) {
        xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (!flushAndStamp(connection)) {
            return 1;
        }
        if (gapMicroseconds > 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(gapMicroseconds));
        }
    }
    waitForServer(connection); // every click has reached the server
    return 0;
}

int button(int width, int height)
{
    constexpr kevrane::layout::Box box = kevrane::layout::kButton.twips;
    std::printf("%d %d\n", width * (2 * box.left + box.width) / (2 * kevrane::layout::kClientWidth),
                height * (2 * box.top + box.height) / (2 * kevrane::layout::kClientHeight));
    return 0;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: xpoke click WINDOW X Y [COUNT [GAP-US]] | xpoke button WIDTH HEIGHT\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        return usage();
    }
    const std::string_view command = argv[1];
    if (command == "button") {
        return argc == 4 ? button(std::atoi(argv[2]), std::atoi(argv[3])) : usage();
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0));

    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "xpoke: cannot open the display\n");
        return 1;
    }
    int status = 0;
    if (command == "click" && argc >= 5 && argc <= 7) {
        status = click(connection, window, std::atoi(argv[3]), std::atoi(argv[4]),
                       argc > 5 ? std::atol(argv[5]) : 1, argc > 6 ? std::atol(argv[6]) : 0);
    } else {
        status = usage();
    }
    std::fflush(stdout);
    xcb_disconnect(connection);
    return status;
}
