#include "fit.h"

#include <algorithm>
#include <cmath>

namespace kevrane::layout {

std::string longestText(const Control &control, std::string_view decimalSeparator)
{
    return control.widest != nullptr ? control.widest(decimalSeparator) : control.text;
}

Fitted fit(const std::array<Size, kControlCount> &needed, std::optional<Size> room)
{
    // Edges are scaled rather than sizes, so that edges which meet in twips meet in pixels; that
    // can cost a box a pixel, which the scale allows for.
    double scale = 1.0;
    for (std::size_t i = 0; i < kControlCount; ++i) {
        const Control &control = *kControls[i];
        if (!control.growsRight) {
            scale = std::max(scale, (needed[i].width + 1) * kTwipsPerPixel / control.twips.width);
        }
        scale = std::max(scale, (needed[i].height + 1) * kTwipsPerPixel / control.twips.height);
    }
    if (room) {
        scale = std::min({scale, std::max(room->width, 1) * kTwipsPerPixel / kClientWidth,
                          std::max(room->height, 1) * kTwipsPerPixel / kClientHeight});
    }
    // A scale taken from the room makes that side exactly the room, but in doubles it can land a
    // hair above the whole pixel, which rounded up would be a pixel beyond the room. An edge that
    // truly passes a whole pixel does so by at least 1/6525: every scale is a ratio of twips.
    constexpr double kHair = 1e-6;
    const auto pixels = [scale](int twips) {
        return static_cast<int>(std::ceil(twips * scale / kTwipsPerPixel - kHair));
    };

    Fitted fitted{scale, {pixels(kClientWidth), pixels(kClientHeight)}, {}, false};
    for (std::size_t i = 0; i < kControlCount; ++i) {
        const Control &control = *kControls[i];
        const Box &box = control.twips;
        const int left = pixels(box.left);
        const int top = pixels(box.top);
        int width = pixels(box.left + box.width) - left;
        if (control.growsRight) {
            width = std::clamp(needed[i].width, width, fitted.client.width - left);
        }
        const int height = pixels(box.top + box.height) - top;
        fitted.controls[i] = {left, top, width, height};
        // The width that a control growing to the right lacks does not count: the scale does
        // not answer to it, so neither does the room.
        fitted.clipped = fitted.clipped || (!control.growsRight && needed[i].width > width) ||
                         needed[i].height > height;
    }
    return fitted;
}

bool showsTheButton(Size room)
{
    // The smallest texts ask for nothing, so the room alone sets the scale; in a room too small
    // for a pixel of it (fit() takes each side as at least 1) the button has no height or width.
    static_assert(kControls.front() == &kButton);
    const Box button = fit({}, room).controls.front();
    return button.width > 0 && button.height > 0;
}

} // namespace kevrane::layout
