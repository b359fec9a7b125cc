// The physical floor on X11: the least an X client does to show the two values, a pause apart.
// Core Xlib, the server's own font, one window; each generation clears the two boxes, draws the
// two texts with XDrawString and flushes, and what the server sent meanwhile (exposures) is read
// at the same wake-up, so a generation wakes the program once.
//
//   kevrane-bench-xlib TRACE-FILE
//
// TRACE-FILE gets "paint" when the window is first drawn and "count N 1" for every generation.
// It runs until a signal ends it.
#include "bench_trace.h"
#include "physical_floor.h"

#include <X11/Xlib.h>
#include <cstdio>
#include <string>

namespace {

using kevrane::bench::PixelBox;

void drawText(Display *display, Window window, GC gc, const XFontStruct *font, const PixelBox &box,
              const std::string &text)
{
    XClearArea(display, window, box.left, box.top, static_cast<unsigned>(box.width),
               static_cast<unsigned>(box.height), False);
    XDrawString(display, window, gc, box.left, box.top + font->ascent, text.data(),
                static_cast<int>(text.size()));
}

void drawTexts(Display *display, Window window, GC gc, const XFontStruct *font,
               const std::string &count, const std::string &percentage)
{
    drawText(display, window, gc, font, kevrane::bench::kCountBox, count);
    drawText(display, window, gc, font, kevrane::bench::kPercentageBox, percentage);
    XFlush(display);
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
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "%s: cannot open the X display\n", argv[0]);
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(
        display, RootWindow(display, screen), 0, 0, kevrane::bench::kClientWidth,
        kevrane::bench::kClientHeight, 0, BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "Kevrane benchmark floor: Xlib");
    XSelectInput(display, window, ExposureMask);
    const GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, BlackPixel(display, screen));
    XFontStruct *font = XQueryFont(display, XGContextFromGC(gc));
    if (font == nullptr) {
        std::fprintf(stderr, "%s: the server has no default font\n", argv[0]);
        return 1;
    }
    XMapWindow(display, window);

    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != Expose);
    drawTexts(display, window, gc, font, kevrane::layout::kCount.text,
              kevrane::layout::kPercentage.text);
    trace.write("paint");

    kevrane::bench::runGenerations(
        trace,
        [&] {
            // An exposure needs nothing of its own: the server clears it to the background, and
            // the generation draws both texts.
            while (XPending(display) > 0) {
                XNextEvent(display, &event);
            }
        },
        [&](const std::string &count, const std::string &percentage) {
            drawTexts(display, window, gc, font, count, percentage);
        });
}
