#include "webadapters.h"

#include <array>
#include <emscripten/emscripten.h>
#include <stdexcept>

// Each of these is a function of the page's script (page.js), which the module is given as
// Module.page. They take the runtime's string functions from Module too, which holds them only
// as the link names them (CMakeLists.txt), on every emscripten alike. clang-format would spell a
// body's ===, !== and => apart, so they have none.
EM_JS(int, kevrane_take_event, (), { return Module.page.takeEvent(); });
// The wait suspends the module (an Asyncify import, named in CMakeLists.txt) until the page calls
// back, straight from its timer or its handler, with no promise in between.
EM_JS(void, kevrane_wait, (double milliseconds),
      { Asyncify.handleSleep(function(wakeUp) { Module.page.wait(milliseconds, wakeUp); }); });
EM_JS(int, kevrane_set_text, (const char *id, const char *text, int length), {
    return Module.page.setText(Module.UTF8ToString(id), Module.UTF8ToString(text, length)) ? 1 : 0;
});
EM_JS(void, kevrane_decimal_separator, (char *buffer, int size),
      { Module.stringToUTF8(Module.page.decimalSeparator(), buffer, size); });
EM_JS(double, kevrane_default_font_size, (), { return Module.page.defaultFontSize(); });
EM_JS(int, kevrane_room_width, (), { return Module.page.roomWidth(); });
EM_JS(void, kevrane_set_font_size, (double pixels), { Module.page.setFontSize(pixels); });
EM_JS(void, kevrane_measure, (int button, const char *text, int *size), {
    const measured = Module.page.measure(button, Module.UTF8ToString(text));
    HEAP32[size >> 2] = measured.width;
    HEAP32[(size >> 2) + 1] = measured.height;
});
EM_JS(void, kevrane_place, (const char *id, int left, int top, int width, int height),
      { Module.page.place(Module.UTF8ToString(id), left, top, width, height); });
EM_JS(void, kevrane_set_client_size, (int width, int height),
      { Module.page.setClientSize(width, height); });
EM_JS(void, kevrane_fail, (const char *text), { Module.page.fail(Module.UTF8ToString(text)); });

void ElementDisplay::show(std::string_view text)
{
    if (kevrane_set_text(id_.c_str(), text.data(), static_cast<int>(text.size())) == 0) {
        throw std::runtime_error("The page has no element \"" + id_ + "\" to show " +
                                 std::string(text) + " in.");
    }
}

void PagePump::processEvents(double now, double deadline)
{
    if (stopped_) {
        return;
    }
    // With nothing queued, the wait ends at the next event or at the deadline; no handler has
    // run, so the pause's own reading is still the one to wait from, and each generation
    // crosses into the page's script once less.
    if (!dispatchQueued() && !stopped_) {
        kevrane_wait(timerMilliseconds(deadline - now));
        dispatchQueued();
    }
}

bool PagePump::dispatchQueued()
{
    bool dispatched = false;
    while (!stopped_) {
        const int event = kevrane_take_event();
        if (event == 0) {
            break;
        }
        dispatched = true;
        dispatch_(static_cast<PageEvent>(event));
    }
    return dispatched;
}

namespace page {

std::string decimalSeparator()
{
    std::array<char, 32> buffer{};
    kevrane_decimal_separator(buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

double defaultFontSize()
{
    return kevrane_default_font_size();
}

int roomWidth()
{
    return kevrane_room_width();
}

void setFontSize(double pixels)
{
    kevrane_set_font_size(pixels);
}

kevrane::layout::Size measure(kevrane::layout::Kind kind, const std::string &text)
{
    std::array<int, 2> size{};
    kevrane_measure(kind == kevrane::layout::Kind::Button ? 1 : 0, text.c_str(), size.data());
    return {size[0], size[1]};
}

void place(const char *id, const kevrane::layout::Box &box)
{
    kevrane_place(id, box.left, box.top, box.width, box.height);
}

void setClientSize(const kevrane::layout::Size &size)
{
    kevrane_set_client_size(size.width, size.height);
}

void fail(const std::string &text)
{
    kevrane_fail(text.c_str());
}

} // namespace page
