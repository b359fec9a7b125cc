#include "placement.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace layout = kevrane::layout;

std::array<int, 4> sides(const layout::Box &box)
{
    return {box.left, box.top, box.width, box.height};
}

// A font in which every character is 7 pixels wide and a line 16 high: a control measured
// with another's text gets another's size.
layout::Size sizeInAFixedFont(const std::string &text)
{
    return {7 * static_cast<int>(text.size()), 16};
}

// The longest texts of the values, written with the separator given; every other control's
// is its design-time text.
const std::map<std::string, std::string> kWidestValues{
    {"lblN", "2000000000"},
    {"lblKVpercent", "50,000000000"},
};

std::string longestText(const layout::Control &control)
{
    const auto widest = kWidestValues.find(control.name);
    return widest != kWidestValues.end() ? widest->second : control.text;
}

class Place : public testing::TestWithParam<std::optional<layout::Size>>
{};

TEST_P(Place, MeasuresEachLongestTextAndPutsEachControlInItsFittedBox)
{
    const std::optional<layout::Size> room = GetParam();
    std::vector<std::pair<std::string, std::string>> measured;
    std::vector<std::pair<std::string, std::array<int, 4>>> put;
    const layout::Fitted placed = layout::place(
        [&measured](const layout::Control &control, const std::string &text) {
            measured.emplace_back(control.name, text);
            return sizeInAFixedFont(text);
        },
        [&put](const layout::Control &control, const layout::Box &box) {
            put.emplace_back(control.name, sides(box));
        },
        room, ",");

    // Each control once, in tab order.
    ASSERT_EQ(measured.size(), layout::kControlCount);
    std::array<layout::Size, layout::kControlCount> needed{};
    for (std::size_t i = 0; i < layout::kControlCount; ++i) {
        const layout::Control &control = *layout::kControls.at(i);
        SCOPED_TRACE(control.name);
        EXPECT_EQ(measured[i].first, control.name);
        EXPECT_EQ(measured[i].second, longestText(control));
        needed.at(i) = sizeInAFixedFont(longestText(control));
    }

    const layout::Fitted fitted = layout::fit(needed, room);
    EXPECT_DOUBLE_EQ(placed.scale, fitted.scale);
    EXPECT_EQ(placed.clipped, fitted.clipped);
    EXPECT_EQ(placed.clipped, room.has_value()) << "the font needs more than 300x200";
    ASSERT_EQ(put.size(), layout::kControlCount);
    for (std::size_t i = 0; i < layout::kControlCount; ++i) {
        SCOPED_TRACE(layout::kControls.at(i)->name);
        EXPECT_EQ(put[i].first, layout::kControls.at(i)->name);
        EXPECT_EQ(put[i].second, sides(fitted.controls.at(i)));
    }
}

// Without a room, and in one too small for the font.
INSTANTIATE_TEST_SUITE_P(Rooms, Place, testing::Values(std::nullopt, layout::Size{300, 200}),
                         [](const auto &row) { return row.param ? "clipped" : "unbounded"; });

} // namespace
