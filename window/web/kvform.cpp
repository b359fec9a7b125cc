#include "kvform.h"

#include "fit.h"
#include "layout.h"
#include "placement.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <string>

namespace {

namespace layout = kevrane::layout;

// Every wait unwinds the whole stack into Asyncify's buffer, one nested run's frames after
// another, and the page aborts when they no longer fit: the nesting bound keeps them within it.
// A nested run with the dispatch of its press took about 150 bytes there in an optimised build
// (200 runs fitted in 32 KiB, 256 did not); a kilobyte leaves room for larger frames.
constexpr int kBytesPerRun = 1024;
constexpr int kUnwindReserve = 16 * 1024;
constexpr int kNestingBound = std::min(
    kevrane::Engine::kMaxDepth, (KEVRANE_ASYNCIFY_STACK_SIZE - kUnwindReserve) / kBytesPerRun);

// A text's size is nearly proportional to the font's, but not quite (glyphs snap to pixels):
// where the font scaled with the window leaves a text larger than its control, the font is made
// smaller by steps.
constexpr int kShrinkSteps = 8;
constexpr double kShrinkStep = 0.97;

} // namespace

KVform::KVform()
    : decimalSeparator_(page::decimalSeparator()),
      pump_([this](PageEvent event) { dispatch(event); }), countDisplay_(layout::kCount.name),
      percentageDisplay_(layout::kPercentage.name),
      engine_(clock_, pump_, countDisplay_, percentageDisplay_, decimalSeparator_, kNestingBound)
{
    placeControls();
}

KVform::~KVform()
{
    Form_Terminate();
}

void KVform::exec()
{
    while (!pump_.stopped()) {
        pump_.processEvents(clock_.now(), std::numeric_limits<double>::infinity());
    }
}

void KVform::dispatch(PageEvent event)
{
    switch (event) {
    case PageEvent::Press:
        cmdKV_Click();
        break;
    case PageEvent::End: {
        int Cancel = 0;
        Form_Unload(Cancel);
        break;
    }
    case PageEvent::Layout:
        placeControls();
        break;
    }
}

void KVform::placeControls()
{
    const auto measureAt = [this](double fontSize) {
        page::setFontSize(fontSize);
        return layout::measureAll(
            [](const layout::Control &control, const std::string &text) {
                return page::measure(control.kind(), text);
            },
            decimalSeparator_);
    };

    // The browser's own font, unless the page is too narrow for the window: then the window is
    // scaled down to the page's width, and the font with it, so that a phone shows all of it
    // without scrolling sideways and nothing is cut.
    double fontSize = page::defaultFontSize();
    layout::Fitted fitted = layout::fit(measureAt(fontSize), std::nullopt);
    const int room = std::max(page::roomWidth(), 1);
    if (fitted.client.width > room) {
        const layout::Size narrow{room, std::numeric_limits<int>::max()};
        fontSize *= static_cast<double>(room) / fitted.client.width;
        for (int step = 0;; ++step) {
            fitted = layout::fit(measureAt(fontSize), narrow);
            if (!fitted.clipped || step == kShrinkSteps) {
                break;
            }
            fontSize *= kShrinkStep;
        }
    }

    page::setClientSize(fitted.client);
    layout::putAll(fitted, [](const layout::Control &control, const layout::Box &box) {
        page::place(control.name, box);
    });
}

void KVform::cmdKV_Click()
{
    // A run-time error stops every run here, where it leaves the engine, and the page says so.
    try {
        engine_.run();
    } catch (const std::exception &error) {
        engine_.end();
        pump_.stop();
        page::fail(error.what());
    }
}

void KVform::Form_Unload(int &Cancel)
{
    Cancel = 0;
    Form_Terminate();
}

void KVform::Form_Terminate()
{
    // Every run returns as soon as the pump it waits in does, which is at once, without
    // showing another generation; exec() returns after them.
    engine_.end();
    pump_.stop();
}
