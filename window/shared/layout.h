#pragma once

#include <array>

// The window's controls as both front-ends build them: names, design-time texts and places in
// twips (1/1440 inch, 15 to a pixel at 96 dpi) relative to the client area, in tab order. Each
// front-end scales the twips to the font in use with layout::fit() (fit.h).
namespace kevrane::layout {

struct Box
{
    int left;
    int top;
    int width;
    int height;
};

enum class Kind { Button, Label };
enum class Align { Left, Right, Centre };

struct Control
{
    const char *name;
    Kind kind;
    const char *text; // UTF-8
    Box twips;
    Align align;
    // Nothing stands to its right, so a text wider than its box widens the box instead of the
    // whole layout.
    bool growsRight = false;
};

inline constexpr double kTwipsPerPixel = 15.0;
inline constexpr int kClientWidth = 6525;
inline constexpr int kClientHeight = 3225;

inline constexpr Control kButton{"cmdKV",
                                 Kind::Button,
                                 "Find Kevrane Reduction Percentage Per Generation",
                                 {1200, 360, 4095, 1095},
                                 Align::Centre};
inline constexpr Control kCountCaption{
    "Label1", Kind::Label, "N is currently:", {1920, 2040, 1335, 375}, Align::Right};
inline constexpr Control kPercentageCaption{"Label2",
                                            Kind::Label,
                                            "Kevrane Reduction Percentage is currently:",
                                            {120, 2640, 3135, 255},
                                            Align::Right};
inline constexpr Control kCount{"lblN",      Kind::Label, "0", {3480, 2040, 615, 255},
                                Align::Left, true};
inline constexpr Control kPercentSign{
    "Label3", Kind::Label, "%", {4680, 2640, 615, 255}, Align::Left};
inline constexpr Control kPercentage{
    "lblKVpercent", Kind::Label, "00.00000000", {3480, 2640, 1095, 255}, Align::Left};

// Every control, in tab order; fit() takes and gives one entry for each, in this order.
inline constexpr std::array<const Control *, 6> kControls{
    &kButton, &kCountCaption, &kPercentageCaption, &kCount, &kPercentSign, &kPercentage};
inline constexpr std::size_t kControlCount = kControls.size();

// Where `control`, one of the entries above, stands in kControls.
constexpr std::size_t indexOf(const Control &control)
{
    std::size_t index = 0;
    while (index < kControlCount && kControls[index] != &control) {
        ++index;
    }
    return index;
}

} // namespace kevrane::layout
