#include "screenroom.h"

#include <QScreen>

#include <cmath>

namespace {

// In device pixels: a window manager's border and title bar.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;

} // namespace

std::optional<kevrane::layout::Size> windowRoom(const QScreen *screen)
{
    if (screen == nullptr) {
        return std::nullopt;
    }
    const double ratio = screen->devicePixelRatio();
    const auto allowance = [ratio](int pixels) {
        return ratio > 1.0 ? static_cast<int>(std::ceil(pixels / ratio)) : pixels;
    };
    // A ratio far below 1 can leave Qt with a screen too large to count, which it gives as
    // negative.
    const auto less = [](int available, int frame) {
        return available > frame ? available - frame : 0;
    };
    const QSize available = screen->availableSize();
    return kevrane::layout::Size{less(available.width(), allowance(kFrameWidth)),
                                 less(available.height(), allowance(kFrameHeight))};
}
