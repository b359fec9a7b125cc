#pragma once

#include "layout.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The one rule by which the front-ends turn the twips of layout.h into pixels for the font in
// use: a single scale for the whole window, just large enough for every control's longest text.
namespace kevrane::layout {

struct Size
{
    int width;
    int height;
};

// The longest text that `control` ever shows: its design-time text, or for a value the widest it
// ever shows, written with `decimalSeparator`.
[[nodiscard]] std::string longestText(const Control &control, std::string_view decimalSeparator);

struct Fitted
{
    double scale; // pixels per twip-pixel: 1 at 96 dpi with a font that fits
    Size client;
    std::array<Box, kControlCount> controls; // in pixels, in the order of kControls
    // The room is too small for the texts: some control is smaller than its text needs (but for
    // the width of one that grows to the right). The window then takes the whole room, its
    // controls clipped at the top left, rather than a corner of it. Without a room it never is.
    bool clipped;
};

// `needed`: each control's size in pixels for its longest text, in the order of kControls.
// `room`: the most that the client area may take, when known; a font too large for it is
// clipped rather than the window made larger.
[[nodiscard]] Fitted fit(const std::array<Size, kControlCount> &needed, std::optional<Size> room);

// Whether a window fitted into `room` shows at least a pixel of its button, whatever the font:
// below that, the window would be a blank square.
[[nodiscard]] bool showsTheButton(Size room);

} // namespace kevrane::layout
