#pragma once

#include "fit.h"
#include "layout.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// How a front-end lays its window out by the table and the fit rule: it gives a measure and a
// put callback in its toolkit's terms, and takes the client area (and whether the room clipped
// the layout) from what place() returns.
namespace kevrane::layout {

// The size in pixels that `control` needs to show `text` on one line: for a button, with its
// frame and margins.
using Measure = std::function<Size(const Control &control, const std::string &text)>;
// Moves and sizes `control` to `box`, in pixels relative to the client area.
using Put = std::function<void(const Control &control, const Box &box)>;

// What each control needs for the longest text it ever shows, in the order of kControls.
[[nodiscard]] std::array<Size, kControlCount> measureAll(const Measure &measure,
                                                         std::string_view decimalSeparator);
// Puts every control in its box of `fitted`.
void putAll(const Fitted &fitted, const Put &put);

// Measures the controls, fits them into `room` (fit()) and puts each in its box.
Fitted place(const Measure &measure, const Put &put, std::optional<Size> room,
             std::string_view decimalSeparator);

} // namespace kevrane::layout
