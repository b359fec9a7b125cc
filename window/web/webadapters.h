#pragma once

#include "fit.h"
#include "kevrane/engine.h"
#include "layout.h"

#include <algorithm>
#include <cmath>
#include <emscripten/emscripten.h>
#include <functional>
#include <string>
#include <string_view>

// The engine's outside world, made of the page: elements as displays, and as the pump a queue
// that the page's script fills (presses, the page's end, a new layout) and that only the pump
// empties. The script never calls into the module: while a pause waits, the module is
// suspended (Asyncify unwinds its stack into a buffer), and a call into it then would run on a
// stack that is not there. So a handler of the page only queues its event and wakes the wait.

enum class PageEvent { Press = 1, End = 2, Layout = 3 };

// The element with the id `id`, whose text is the display's.
class ElementDisplay final : public kevrane::Display
{
public:
    explicit ElementDisplay(std::string id) : id_(std::move(id)) {}
    // Throws std::runtime_error when the page has no such element.
    void show(std::string_view text) override;

private:
    std::string id_;
};

// The browser's monotonic clock (performance.now()), in seconds.
class PageClock final : public kevrane::Clock
{
public:
    double now() override { return emscripten_get_now() / 1000; }
};

// The page's timer for a wait of `seconds`: whole milliseconds, rounded up, so that it never
// ends a pause early. The wait is the difference of two clock readings whose floating-point
// error (a few femtoseconds) would, rounded up directly, add a millisecond to most waits of a
// whole pause once the clock has passed a few seconds; so it is first rounded to the
// microsecond, finer than any browser's clock. A wait that then ends a hair early only costs
// another poll of the clock.
inline double timerMilliseconds(double seconds)
{
    return std::max(0.0, std::ceil(std::round(seconds * 1e6) / 1e3));
}

// Dispatches every queued event through `dispatch`; with none queued, waits until the next
// one or the deadline, whichever comes first, with the browser free to draw and to run the
// page's handlers meanwhile. After stop() it dispatches nothing more and never waits.
class PagePump final : public kevrane::EventPump
{
public:
    explicit PagePump(std::function<void(PageEvent)> dispatch) : dispatch_(std::move(dispatch)) {}

    void processEvents(double now, double deadline) override;

    void stop() noexcept { stopped_ = true; }
    [[nodiscard]] bool stopped() const noexcept { return stopped_; }

private:
    bool dispatchQueued();

    std::function<void(PageEvent)> dispatch_;
    bool stopped_ = false;
};

// What the page's script tells of and does to the page.
namespace page {

// The decimal separator of the browser's language, in UTF-8.
std::string decimalSeparator();
// The font size that the user set as the browser's default, in CSS pixels.
double defaultFontSize();
// The width the window may take without the page scrolling sideways, in CSS pixels.
int roomWidth();
void setFontSize(double pixels);
// The size that `text` takes on one line in a control of `kind`, margins and border included,
// at the font size set.
kevrane::layout::Size measure(kevrane::layout::Kind kind, const std::string &text);
void place(const char *id, const kevrane::layout::Box &box);
void setClientSize(const kevrane::layout::Size &size);
// Shows `text` as the one message that the program has stopped, and takes no more events.
void fail(const std::string &text);

} // namespace page
