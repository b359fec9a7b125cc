#include "fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace layout = kevrane::layout;
using layout::Box;
using layout::Size;

std::string testName(std::string name)
{
    for (char &c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            c = '_';
        }
    }
    return name;
}

std::array<int, 4> sides(const Box &box)
{
    return {box.left, box.top, box.width, box.height};
}

std::array<int, 2> sides(const Size &size)
{
    return {size.width, size.height};
}

struct Need
{
    const layout::Control *control;
    Size size;
};

struct Placed
{
    const layout::Control *control;
    Box box;
};

// What fit() makes of the sizes some controls need (the others need nothing) in a room: the
// scale, the client area and the boxes of the controls that the row is about, worked out by
// hand from the twips, each edge rounded up.
struct FitRow
{
    const char *name;
    std::vector<Need> needs;
    std::optional<Size> room;
    double scale;
    Size client;
    std::vector<Placed> boxes;
    bool clipped = false; // the room is too small for what the controls need
};

std::ostream &operator<<(std::ostream &out, const FitRow &row)
{
    return out << row.name;
}

std::array<Size, layout::kControlCount> needed(const FitRow &row)
{
    std::array<Size, layout::kControlCount> sizes{};
    for (const Need &need : row.needs) {
        sizes.at(layout::indexOf(*need.control)) = need.size;
    }
    return sizes;
}

const Box &boxOf(const layout::Fitted &fitted, const layout::Control &control)
{
    return fitted.controls.at(layout::indexOf(control));
}

class Fit : public testing::TestWithParam<FitRow>
{};

TEST_P(Fit, ScalesAndPlacesTheControls)
{
    const FitRow &row = GetParam();
    const layout::Fitted fitted = layout::fit(needed(row), row.room);
    EXPECT_DOUBLE_EQ(fitted.scale, row.scale);
    EXPECT_EQ(sides(fitted.client), sides(row.client));
    EXPECT_EQ(fitted.clipped, row.clipped);
    for (const Placed &placed : row.boxes) {
        SCOPED_TRACE(placed.control->name);
        EXPECT_EQ(sides(boxOf(fitted, *placed.control)), sides(placed.box));
    }
}

TEST_P(Fit, KeepsTheLayoutWithinTheWindowAndTheRoom)
{
    const FitRow &row = GetParam();
    const std::array<Size, layout::kControlCount> sizes = needed(row);
    const layout::Fitted fitted = layout::fit(sizes, row.room);
    if (row.room) {
        // A room of nothing is taken as a pixel.
        EXPECT_LE(fitted.client.width, std::max(row.room->width, 1));
        EXPECT_LE(fitted.client.height, std::max(row.room->height, 1));
    }
    for (std::size_t i = 0; i < layout::kControlCount; ++i) {
        const Box &box = fitted.controls.at(i);
        SCOPED_TRACE(layout::kControls.at(i)->name);
        EXPECT_GE(box.left, 0);
        EXPECT_GE(box.top, 0);
        EXPECT_LE(box.left + box.width, fitted.client.width);
        EXPECT_LE(box.top + box.height, fitted.client.height);
        if (!row.clipped) {
            const int roomToTheRight = fitted.client.width - box.left;
            EXPECT_GE(box.width, layout::kControls.at(i)->growsRight
                                     ? std::min(sizes.at(i).width, roomToTheRight)
                                     : sizes.at(i).width);
            EXPECT_GE(box.height, sizes.at(i).height);
        }
    }
    // Edges that meet in twips meet in pixels: the captions end together, the values start
    // together, and each row shares its top.
    const auto right = [&](const layout::Control &c) {
        return boxOf(fitted, c).left + boxOf(fitted, c).width;
    };
    const auto left = [&](const layout::Control &c) {
        return boxOf(fitted, c).left;
    };
    const auto top = [&](const layout::Control &c) {
        return boxOf(fitted, c).top;
    };
    EXPECT_EQ(right(layout::kCountCaption), right(layout::kPercentageCaption));
    EXPECT_EQ(left(layout::kCount), left(layout::kPercentage));
    EXPECT_EQ(top(layout::kCountCaption), top(layout::kCount));
    EXPECT_EQ(top(layout::kPercentageCaption), top(layout::kPercentage));
    EXPECT_EQ(top(layout::kPercentSign), top(layout::kPercentage));
}

const std::vector<Placed> kDesignBoxes{{&layout::kButton, {80, 24, 273, 73}},
                                       {&layout::kCountCaption, {128, 136, 89, 25}},
                                       {&layout::kPercentageCaption, {8, 176, 209, 17}},
                                       {&layout::kCount, {232, 136, 41, 17}},
                                       {&layout::kPercentSign, {312, 176, 41, 17}},
                                       {&layout::kPercentage, {232, 176, 73, 17}}};

// A font twice the design's height: the percentage, 17 pixels high, needs 33 and the pixel
// that the rounding of its edges may cost. Three times: 50.
const Need kTwiceAsTall{&layout::kPercentage, {0, 33}};
const Need kThriceAsTall{&layout::kPercentage, {0, 50}};

INSTANTIATE_TEST_SUITE_P(
    Needs, Fit,
    testing::Values(
        FitRow{"the design size", {}, std::nullopt, 1.0, {435, 215}, kDesignBoxes},
        FitRow{"texts a pixel inside their boxes",
               {{&layout::kButton, {272, 72}},
                {&layout::kCountCaption, {88, 24}},
                {&layout::kPercentageCaption, {208, 16}},
                {&layout::kPercentSign, {40, 16}},
                {&layout::kPercentage, {72, 16}}},
               std::nullopt,
               1.0,
               {435, 215},
               kDesignBoxes},
        FitRow{"a text as wide as its box",
               {{&layout::kPercentageCaption, {209, 0}}},
               std::nullopt,
               210.0 / 209.0,
               {438, 217},
               {{&layout::kPercentageCaption, {9, 177, 210, 17}},
                {&layout::kButton, {81, 25, 274, 73}}}},
        FitRow{
            "a font twice as tall",
            {kTwiceAsTall},
            std::nullopt,
            2.0,
            {870, 430},
            {{&layout::kButton, {160, 48, 546, 146}}, {&layout::kPercentSign, {624, 352, 82, 34}}}},
        // At 1.2 the edges fall between pixels: rounded to the nearest, the caption would lose
        // a pixel (250 wide); rounded down, every control would move a pixel to the left.
        FitRow{"edges rounded up",
               {{&layout::kCountCaption, {0, 29}}},
               std::nullopt,
               1.2,
               {522, 258},
               {{&layout::kButton, {96, 29, 328, 88}},
                {&layout::kPercentageCaption, {10, 212, 251, 20}}}},
        FitRow{"a long count grows right",
               {{&layout::kCount, {100, 16}}},
               std::nullopt,
               1.0,
               {435, 215},
               {{&layout::kCount, {232, 136, 100, 17}}}},
        FitRow{"a count grows no further than the window",
               {{&layout::kCount, {500, 16}}},
               std::nullopt,
               1.0,
               {435, 215},
               {{&layout::kCount, {232, 136, 203, 17}}}},
        FitRow{"a tall count scales the window",
               {{&layout::kCount, {0, 33}}},
               std::nullopt,
               2.0,
               {870, 430},
               {{&layout::kCount, {464, 272, 82, 34}}}},
        FitRow{
            "a room larger than the window", {}, Size{1920, 1080}, 1.0, {435, 215}, kDesignBoxes},
        FitRow{"a room as large as the font asks",
               {kTwiceAsTall},
               Size{870, 430},
               2.0,
               {870, 430},
               {{&layout::kPercentSign, {624, 352, 82, 34}}}},
        // The pixel that each box is given for the rounding of its edges holds the texts at a
        // scale a hair below theirs: nothing is cut, so the window need not take the whole room.
        FitRow{
            "a room a hair too narrow for the font's scale",
            {kTwiceAsTall},
            Size{869, 1000},
            869 * 15.0 / 6525,
            {869, 430},
            {{&layout::kButton, {160, 48, 546, 146}}, {&layout::kPercentage, {464, 352, 146, 34}}}},
        FitRow{"a room too narrow for the font",
               {kTwiceAsTall},
               Size{600, 300},
               600 * 15.0 / 6525,
               {600, 297},
               {{&layout::kButton, {111, 34, 376, 100}}},
               true},
        FitRow{"a room too low for the font",
               {kTwiceAsTall},
               Size{870, 200},
               200 * 15.0 / 3225,
               {405, 200},
               {{&layout::kPercentageCaption, {8, 164, 194, 16}}},
               true},
        FitRow{"a room narrower than the design",
               {},
               Size{300, 215},
               300 * 15.0 / 6525,
               {300, 149},
               {{&layout::kButton, {56, 17, 188, 50}}}},
        // Rooms whose scale, in doubles, makes their own side a hair more than they are.
        FitRow{"a room 874 wide",
               {kThriceAsTall},
               Size{874, 1000},
               874 * 15.0 / 6525,
               {874, 432},
               {},
               true},
        FitRow{"a room 432 high",
               {kThriceAsTall},
               Size{2000, 432},
               432 * 15.0 / 3225,
               {875, 432},
               {},
               true},
        FitRow{"no room at all", {}, Size{0, 0}, 15.0 / 6525, {1, 1}, {}}),
    [](const testing::TestParamInfo<FitRow> &row) { return testName(row.param.name); });

// Rooms in which a window fitted to them does or does not show its button: below that it would
// be a blank square, which the program refuses to show.
struct ButtonRoom
{
    const char *name;
    kevrane::layout::Size room;
    bool shown;
};

std::ostream &operator<<(std::ostream &out, const ButtonRoom &row)
{
    return out << row.name;
}

class ShowsTheButton : public testing::TestWithParam<ButtonRoom>
{};

TEST_P(ShowsTheButton, AsTheRoomAllows)
{
    EXPECT_EQ(kevrane::layout::showsTheButton(GetParam().room), GetParam().shown);
}

// The rooms of the large ratios are those of a 1280x800 screen less the frame, in device-
// independent pixels.
INSTANTIATE_TEST_SUITE_P(
    Rooms, ShowsTheButton,
    testing::Values(ButtonRoom{"the design size", {435, 215}, true},
                    ButtonRoom{"a ratio of 50", {25, 15}, true},
                    ButtonRoom{"a font DPI of 10000", {11, 6}, true},
                    ButtonRoom{"a ratio of 700", {1, 1}, false},
                    ButtonRoom{"no room at all", {0, 0}, false},
                    ButtonRoom{"no height", {435, 0}, false},
                    ButtonRoom{"Qt's count of a screen it cannot count", {-2147483647, 10}, false}),
    [](const testing::TestParamInfo<ButtonRoom> &row) { return testName(row.param.name); });

} // namespace
