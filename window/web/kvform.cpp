#include "kvform.h"

#include "fit.h"
#include "layout.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>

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

// The most times the font is made smaller for a narrow page; the text's width is nearly
// proportional to the font's size, so one step usually suffices.
constexpr int kShrinkSteps = 4;

} // namespace

KVform::KVform()
    : decimalSeparator_(page::decimalSeparator()),
      pump_(clock_, [this](PageEvent event) { dispatch(event); }),
      countDisplay_(layout::kCount.name), percentageDisplay_(layout::kPercentage.name)
{
    placeControls();
    engine_.emplace(clock_, pump_, countDisplay_, percentageDisplay_, decimalSeparator_,
                    kNestingBound);
}

KVform::~KVform()
{
    Form_Terminate();
}

void KVform::exec()
{
    while (!pump_.stopped()) {
        pump_.processEvents(std::numeric_limits<double>::infinity());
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
    // The browser's own font at first; smaller where the page is too narrow for the window, so
    // that a phone shows all of it without scrolling sideways and nothing is cut.
    const int room = std::max(page::roomWidth(), 1);
    double fontSize = page::defaultFontSize();
    layout::Fitted fitted{};
    std::array<layout::Size, layout::kControlCount> needed{};
    for (int step = 0; step <= kShrinkSteps; ++step) {
        page::setFontSize(fontSize);
        for (std::size_t i = 0; i < layout::kControlCount; ++i) {
            const layout::Control &control = *layout::kControls[i];
            needed[i] =
                page::measure(control.kind, layout::longestText(control, decimalSeparator_));
        }
        fitted = layout::fit(needed, std::nullopt);
        if (fitted.client.width <= room) {
            break;
        }
        fontSize *= static_cast<double>(room) / fitted.client.width;
    }
    if (fitted.client.width > room) {
        fitted = layout::fit(needed, layout::Size{room, std::numeric_limits<int>::max()});
    }
    page::setClientSize(fitted.client);
    for (std::size_t i = 0; i < layout::kControlCount; ++i) {
        page::place(layout::kControls[i]->name, fitted.controls[i]);
    }
}

void KVform::cmdKV_Click()
{
    // A run-time error stops every run here, where it leaves the engine, and the page says so.
    try {
        engine_->run();
    } catch (const std::exception &error) {
        engine_->end();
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
    if (engine_) {
        engine_->end();
    }
    pump_.stop();
}
