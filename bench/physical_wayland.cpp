// The physical floor on Wayland: the least a Wayland client does to show the two values, a pause
// apart. One xdg-shell toplevel drawn into shared-memory buffers (wl_shm) with a 5x7 bitmap font;
// each generation redraws the two boxes into a buffer the compositor has released, attaches it,
// damages the boxes and commits. What the compositor sent meanwhile (buffer releases, pings) is
// read at the same wake-up without waiting, so a generation wakes the program once.
//
//   kevrane-bench-wayland TRACE-FILE
//
// TRACE-FILE gets "paint" when the first frame is committed and "count N 1" for every
// generation. It runs until a signal ends it.
#include "bench_trace.h"
#include "physical_floor.h"
#include "xdg-shell-client-protocol.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <wayland-client.h>

namespace {

using kevrane::bench::PixelBox;

constexpr int kWidth = kevrane::bench::kClientWidth;
constexpr int kHeight = kevrane::bench::kClientHeight;
// Bytes per row, four to a pixel, with no padding: drawText steps from row to row by kWidth
// pixels, so the two must stay in step.
constexpr int kStride = kWidth * 4;
constexpr std::uint32_t kBackground = 0xffefefef;
constexpr std::uint32_t kInk = 0xff000000;

// One frame's worth of the shared memory. Its address is the listener's data, so a Buffer must not
// move once makeBuffers has run.
struct Buffer
{
    wl_buffer *buffer = nullptr;
    std::uint32_t *pixels = nullptr;
    // Set by show just before the commit that hands the buffer over, cleared by released. While it
    // is set the compositor may still be reading the pixels.
    bool busy = false;
};

// Three buffers: one the compositor shows, one it may still hold, one to draw into.
struct Client
{
    wl_compositor *compositor = nullptr;
    wl_shm *shm = nullptr;
    xdg_wm_base *wmBase = nullptr;
    // Set by the first configure event; xdg-shell forbids attaching a buffer before that.
    bool configured = false;
    std::array<Buffer, 3> buffers;
};

// Runs once for each global the compositor announces, inside main's roundtrip, and binds the three
// that are needed. One that isn't announced stays null, which main checks.
void global(void *data, wl_registry *registry, std::uint32_t name, const char *interface,
            std::uint32_t)
{
    auto &client = *static_cast<Client *>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        // Version 4, because wl_surface_damage_buffer came with it.
        client.compositor = static_cast<wl_compositor *>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        client.shm = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        client.wmBase =
            static_cast<xdg_wm_base *>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    }
}

void globalRemoved(void *, wl_registry *, std::uint32_t) {}

const wl_registry_listener kRegistry{global, globalRemoved};

// The pong is only queued here. During the generations readPending dispatches the ping, and the
// flush at the end of the following show sends the answer.
void ping(void *, xdg_wm_base *wmBase, std::uint32_t serial)
{
    xdg_wm_base_pong(wmBase, serial);
}

const xdg_wm_base_listener kWmBase{ping};

void surfaceConfigure(void *data, xdg_surface *surface, std::uint32_t serial)
{
    xdg_surface_ack_configure(surface, serial);
    static_cast<Client *>(data)->configured = true;
}

const xdg_surface_listener kSurface{surfaceConfigure};

// The window keeps its size whatever the compositor suggests, and a signal ends the program.
void toplevelConfigure(void *, xdg_toplevel *, std::int32_t, std::int32_t, wl_array *) {}
void toplevelClose(void *, xdg_toplevel *) {}
void toplevelBounds(void *, xdg_toplevel *, std::int32_t, std::int32_t) {}
void toplevelCapabilities(void *, xdg_toplevel *, wl_array *) {}

// In the order of the protocol's events. The last two belong to later versions than the 1 that
// wmBase is bound at; their entries fill the struct.
const xdg_toplevel_listener kToplevel{toplevelConfigure, toplevelClose, toplevelBounds,
                                      toplevelCapabilities};

void released(void *data, wl_buffer *)
{
    static_cast<Buffer *>(data)->busy = false;
}

const wl_buffer_listener kBuffer{released};

// Lays the buffers end to end in one memory file, buffer i at byte i * size, which the compositor
// maps too. False leaves errno for main's perror.
bool makeBuffers(Client &client)
{
    const int fd = memfd_create("kevrane-bench-wayland", MFD_CLOEXEC);
    const std::size_t size = std::size_t{kStride} * kHeight;
    const std::size_t poolSize = size * client.buffers.size();
    // A new memfd is empty, so it needs its length before anything is mapped or a pool is made
    // from it.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(poolSize)) != 0) {
        return false;
    }
    void *memory = mmap(nullptr, poolSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        return false;
    }
    wl_shm_pool *pool = wl_shm_create_pool(client.shm, fd, static_cast<std::int32_t>(poolSize));
    for (std::size_t i = 0; i < client.buffers.size(); ++i) {
        Buffer &buffer = client.buffers[i];
        buffer.pixels = reinterpret_cast<std::uint32_t *>(static_cast<char *>(memory) + i * size);
        buffer.buffer = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(i * size), kWidth,
                                                  kHeight, kStride, WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(buffer.buffer, &kBuffer, &buffer);
        // The whole frame is filled once in every buffer, since show redraws only the two boxes.
        std::fill(buffer.pixels, buffer.pixels + size / 4, kBackground);
    }
    // The buffers keep the pool's memory alive, the mapping outlasts its descriptor, and
    // libwayland has duplicated the descriptor for the request still queued.
    wl_shm_pool_destroy(pool);
    close(fd);
    return true;
}

// Clears the box, then draws the text from its left edge. Pixels past the right edge are dropped,
// but nothing clips at the bottom: the box must be at least 9 rows high, 2 of margin and 7 of
// glyph.
void drawText(std::uint32_t *pixels, const PixelBox &box, const std::string &text)
{
    for (int y = box.top; y < box.top + box.height; ++y) {
        std::fill(pixels + y * kWidth + box.left, pixels + y * kWidth + box.left + box.width,
                  kBackground);
    }
    int left = box.left;
    for (const char character : text) {
        const std::uint8_t *rows = kevrane::bench::glyphRows(character);
        for (int row = 0; row < kevrane::bench::kGlyphHeight; ++row) {
            for (int column = 0; column < kevrane::bench::kGlyphWidth; ++column) {
                const int x = left + column;
                // Column 0 tests bit 4 and column 4 tests bit 0.
                if ((rows[row] >> (kevrane::bench::kGlyphWidth - 1 - column) & 1) != 0 &&
                    x < box.left + box.width) {
                    pixels[(box.top + 2 + row) * kWidth + x] = kInk;
                }
            }
        }
        left += kevrane::bench::kGlyphAdvance;
    }
}

// Reads and handles what the compositor has sent, without waiting for more.
void readPending(wl_display *display)
{
    // Fails as long as events are queued, so they are dispatched until the queue is empty. Once it
    // succeeds, a read must follow.
    while (wl_display_prepare_read(display) != 0) {
        wl_display_dispatch_pending(display);
    }
    // Only moves events from the socket to the queue; the call after it runs the listeners.
    wl_display_read_events(display);
    wl_display_dispatch_pending(display);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TRACE-FILE\n", argv[0]);
        return 2;
    }
    kevrane::bench::Trace trace(argv[1]);
    if (!trace.isOpen()) {
        return 1;
    }
    wl_display *display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "%s: cannot connect to the Wayland display\n", argv[0]);
        return 1;
    }
    Client client;
    wl_registry_add_listener(wl_display_get_registry(display), &kRegistry, &client);
    // The globals arrive during this wait, so the client's pointers mean nothing before it.
    wl_display_roundtrip(display);
    if (client.compositor == nullptr || client.shm == nullptr || client.wmBase == nullptr) {
        std::fprintf(stderr, "%s: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n",
                     argv[0]);
        return 1;
    }
    if (!makeBuffers(client)) {
        std::perror("shared memory");
        return 1;
    }
    xdg_wm_base_add_listener(client.wmBase, &kWmBase, nullptr);
    wl_surface *surface = wl_compositor_create_surface(client.compositor);
    xdg_surface *shellSurface = xdg_wm_base_get_xdg_surface(client.wmBase, surface);
    xdg_surface_add_listener(shellSurface, &kSurface, &client);
    xdg_toplevel *toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &kToplevel, nullptr);
    xdg_toplevel_set_title(toplevel, "Kevrane benchmark floor: Wayland");
    // A first commit without a buffer, which asks the compositor for the configure event awaited
    // below.
    wl_surface_commit(surface);
    while (!client.configured) {
        if (wl_display_dispatch(display) < 0) {
            std::fprintf(stderr, "%s: the compositor closed the connection\n", argv[0]);
            return 1;
        }
    }

    // Takes the first buffer that isn't busy and blocks in dispatch only when all three are, until
    // a release comes in.
    const auto show = [&](const std::string &count, const std::string &percentage) {
        Buffer *free = nullptr;
        while (free == nullptr) {
            for (Buffer &buffer : client.buffers) {
                if (!buffer.busy) {
                    free = &buffer;
                    break;
                }
            }
            if (free == nullptr && wl_display_dispatch(display) < 0) {
                std::fprintf(stderr, "%s: the compositor closed the connection\n", argv[0]);
                std::exit(1);
            }
        }
        // The buffer may hold the texts of an older generation, so both boxes are redrawn even if
        // one text is unchanged. Outside them all buffers are alike, and damaging the boxes is
        // enough.
        for (const auto &[box, text] : {std::pair{kevrane::bench::kCountBox, &count},
                                        std::pair{kevrane::bench::kPercentageBox, &percentage}}) {
            drawText(free->pixels, box, *text);
            wl_surface_damage_buffer(surface, box.left, box.top, box.width, box.height);
        }
        free->busy = true;
        wl_surface_attach(surface, free->buffer, 0, 0);
        wl_surface_commit(surface);
        // The program sleeps next without touching the connection, so an unflushed commit would
        // wait in the client for a later flush.
        wl_display_flush(display);
    };
    // Pending until the commit in show, so the first frame is damaged as a whole and not just in
    // its boxes.
    wl_surface_damage_buffer(surface, 0, 0, kWidth, kHeight);
    show(kevrane::layout::kCount.text, kevrane::layout::kPercentage.text);
    trace.write("paint");
    const auto readWhatCame = [&] {
        readPending(display);
    };
    // Reading first lets releases clear busy flags before show looks for a buffer.
    kevrane::bench::runGenerations(trace, readWhatCame, show);
}
