#pragma once

// What the physical floors share: the two values' boxes in pixels at 96 dpi, a tiny bitmap font
// for their texts, and the generations themselves, counted and paced as the window counts and
// paces them (the engine's pause from a reading taken after each update).

#include "bench_trace.h"
#include "kevrane/series.h"
#include "layout.h"
#include "pause_deadline.h"

#include <cstdint>
#include <string>
#include <time.h>

namespace kevrane::bench {

struct PixelBox
{
    int left;
    int top;
    int width;
    int height;
};

constexpr PixelBox pixelsOf(const layout::Box &twips)
{
    const auto pixels = [](int value) {
        return static_cast<int>(value / layout::kTwipsPerPixel);
    };
    return {pixels(twips.left), pixels(twips.top), pixels(twips.width), pixels(twips.height)};
}

inline constexpr int kClientWidth = static_cast<int>(layout::kClientWidth / layout::kTwipsPerPixel);
inline constexpr int kClientHeight =
    static_cast<int>(layout::kClientHeight / layout::kTwipsPerPixel);
inline constexpr PixelBox kCountBox = pixelsOf(layout::kCount.twips);
inline constexpr PixelBox kPercentageBox = pixelsOf(layout::kPercentage.twips);

// A 5x7 font of the digits, the full stop and the comma, one row a byte (bit 4 the leftmost
// column), drawn 6 pixels apart.
inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 6;

inline const std::uint8_t *glyphRows(char character)
{
    static constexpr std::uint8_t kDigits[10][kGlyphHeight] = {
        {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}, {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e},
        {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}, {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e},
        {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}, {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e},
        {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}, {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
        {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}, {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c}};
    static constexpr std::uint8_t kStop[kGlyphHeight] = {0, 0, 0, 0, 0, 0x0c, 0x0c};
    static constexpr std::uint8_t kComma[kGlyphHeight] = {0, 0, 0, 0, 0x0c, 0x04, 0x08};
    if (character >= '0' && character <= '9') {
        return kDigits[character - '0'];
    }
    return character == ',' ? kComma : kStop;
}

// Generation 1, 2, ... for ever: `show(count, percentage)` puts the texts on the screen, then
// the program sleeps until a pause after a reading taken once they are there. `beforeShow` reads
// what the display server sent in the meantime, so that a generation wakes the program once.
template <typename BeforeShow, typename Show>
[[noreturn]] void runGenerations(Trace &trace, BeforeShow beforeShow, Show show)
{
    double total = 0;
    for (std::int32_t n = 1;; n = nextGeneration(n)) {
        beforeShow();
        total = advance(n, total);
        const std::string count = countText(n);
        trace.write("count", count, 1);
        show(count, percentageText(total, "."));
        timespec shown{};
        clock_gettime(CLOCK_MONOTONIC, &shown);
        sleepUntil(onePauseAfter(shown));
    }
}

} // namespace kevrane::bench
