#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

// The window's controls as every front-end builds them: names, what each is, design-time texts
// and places in twips (1/1440 inch, 15 to a pixel at 96 dpi) relative to the client area, in tab
// order. Each front-end scales the twips to the font in use with layout::place() (placement.h).
namespace kevrane::layout {

struct Box
{
    int left;
    int top;
    int width;
    int height;
};

// What a control is for, which decides how it is made, drawn and read to the user.
enum class Role {
    Button,  // the push button, the one control that takes the focus
    Caption, // a fixed text that names a value
    Value,   // a display that the runs write, labelled by its caption
    Sign,    // a fixed text beside a value, read as a text of its own
};
// What a toolkit makes of a control.
enum class Kind { Button, Label };
enum class Align { Left, Right, Centre };

struct Control
{
    const char *name;
    Role role;
    const char *text; // UTF-8
    Box twips;
    Align align;
    // For a value: the caption that labels it, on the screen and to screen readers.
    const Control *caption = nullptr;
    // For a value: the widest text it ever shows, written with the decimal separator; without
    // it, its design-time text is the widest.
    std::string (*widest)(std::string_view decimalSeparator) = nullptr;
    // Nothing stands to its right, so a text wider than its box widens the box instead of the
    // whole layout.
    bool growsRight = false;

    [[nodiscard]] constexpr Kind kind() const
    {
        return role == Role::Button ? Kind::Button : Kind::Label;
    }
};

// The widest texts that a run shows in the two values.
[[nodiscard]] std::string widestCount(std::string_view decimalSeparator);
[[nodiscard]] std::string widestPercentage(std::string_view decimalSeparator);

inline constexpr double kTwipsPerPixel = 15.0;
inline constexpr int kClientWidth = 6525;
inline constexpr int kClientHeight = 3225;

inline constexpr Control kButton{
    .name = "cmdKV",
    .role = Role::Button,
    .text = "Find Kevrane Reduction Percentage Per Generation",
    .twips = {1200, 360, 4095, 1095},
    .align = Align::Centre,
};
inline constexpr Control kCountCaption{
    .name = "Label1",
    .role = Role::Caption,
    .text = "N is currently:",
    .twips = {1920, 2040, 1335, 375},
    .align = Align::Right,
};
inline constexpr Control kPercentageCaption{
    .name = "Label2",
    .role = Role::Caption,
    .text = "Kevrane Reduction Percentage is currently:",
    .twips = {120, 2640, 3135, 255},
    .align = Align::Right,
};
inline constexpr Control kCount{
    .name = "lblN",
    .role = Role::Value,
    .text = "0",
    .twips = {3480, 2040, 615, 255},
    .align = Align::Left,
    .caption = &kCountCaption,
    .widest = widestCount,
    .growsRight = true,
};
inline constexpr Control kPercentSign{
    .name = "Label3",
    .role = Role::Sign,
    .text = "%",
    .twips = {4680, 2640, 615, 255},
    .align = Align::Left,
};
inline constexpr Control kPercentage{
    .name = "lblKVpercent",
    .role = Role::Value,
    .text = "00.00000000",
    .twips = {3480, 2640, 1095, 255},
    .align = Align::Left,
    .caption = &kPercentageCaption,
    .widest = widestPercentage,
};

// Every control, in tab order; fit() takes and gives one entry for each, in this order.
inline constexpr std::array kControls{&kButton, &kCountCaption, &kPercentageCaption,
                                      &kCount,  &kPercentSign,  &kPercentage};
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

// Every value is labelled by a caption of the table, and every caption labels one value: the
// front-ends tie them up by these links alone.
constexpr bool captionsLabelValues()
{
    for (const Control *control : kControls) {
        const Control *caption = control->caption;
        const bool labelled = caption != nullptr && indexOf(*caption) < kControlCount &&
                              caption->role == Role::Caption;
        const auto labels =
            std::count_if(kControls.begin(), kControls.end(),
                          [control](const Control *other) { return other->caption == control; });
        if (labelled != (control->role == Role::Value) ||
            labels != (control->role == Role::Caption ? 1 : 0)) {
            return false;
        }
    }
    return true;
}
// GCC's null-pointer sanitizer keeps every test of these addresses from being a constant; the
// builds without it hold the table to this.
#ifndef KEVRANE_SANITIZE
static_assert(captionsLabelValues());
#endif

} // namespace kevrane::layout
